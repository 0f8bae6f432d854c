#pragma once
// The local half of the document pull: the suppliers, sourcing requests and
// the later document groups pulled in one run written into this database in
// one BEGIN IMMEDIATE transaction, each pulled row tied to the local row that
// stands for it. The first failing statement rolls every group back; a
// pulled row that names something this database does not hold yet is
// skipped and taken up by a later run.
#include <cstdint>

#include "db/connection.h"
#include "models/cloud_documents.h"
#include "models/result.h"
#include "models/set_aside_row.h"

namespace zarem::db {

// `restrict_to_sales`: costs, supplier links and supplier-side rows of the
// pulled documents are not taken. `include_purchasing`: suppliers, the
// catalog's preferred suppliers and the purchasing documents are merged.
// The run passes them as opposites; each is tested on its own. The result
// counts the pulled header rows processed (inserted, updated or left as
// the newer local row was), lines not counted. A pulled row this database
// cannot take (its key belongs to another local row) is not written and,
// with `set_aside`, named there; the rest lands.
Result<std::uint64_t> merge_cloud_documents_into_local(const SharedDatabase& shared,
                                                       const CloudDocumentTables& pulled, bool restrict_to_sales,
                                                       bool include_purchasing, SetAsideRows* set_aside = nullptr);

}  // namespace zarem::db
