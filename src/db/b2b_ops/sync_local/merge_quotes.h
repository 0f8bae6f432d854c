#pragma once
// The quotation half of the master-data merge: pulled quotations written
// into `quotes` and `quote_items` inside the merge's open transaction, after
// the customers and the catalog. A quotation is the local row of the same
// trimmed code and version (a version below 1 counts as 1); the later
// `updated_at` wins, equal times going to the pulled row.
//
// A winning pull updates the local lines in place instead of replacing
// them: sales-order lines and sourcing requests point at quotation lines by
// id, and a line rewritten on every pull would lose those links. A pulled
// line takes the first untaken local line of the same SKU, else of the same
// name, else the untaken line at its own position; local lines no pulled line
// took are deleted, pulled lines left over are inserted.
//
// A local quotation not yet on the cloud whose creator is another user than
// the pulled one's is a different document that happens to carry the same
// code (codes are numbered per installation): the pull leaves it alone, and
// the next push gives it a free number.
#include <cstdint>
#include <vector>

#include "db/sqlite.h"
#include "db/b2b_ops/sync_local/merge_master.h"
#include "models/quote_records.h"
#include "models/result.h"
#include "models/set_aside_row.h"

namespace zarem::db {

// Inside the merge's transaction. `customers` resolves the pulled customers
// and learns the ones the quotations bring. Answers how many quotations were
// processed (a blank code or a guarded local quotation is not counted).
// A local quotation linked to a cloud row is that row alone: the same code
// and version pulled under another cloud id is set aside into `set_aside`,
// as is one whose writes break a key of this database (rolled back alone).
Result<std::uint64_t> merge_pulled_quotes(Connection& db, CustomerMatchIndex& customers,
                                          const std::vector<QuoteBundle>& quotes, bool restrict_to_sales,
                                          SetAsideRows* set_aside = nullptr);

}  // namespace zarem::db
