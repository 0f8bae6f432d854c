#pragma once
// Reads of the finance view that no other module needs.
#include <cstdint>
#include <set>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::b2b {

// The delivery notes already e-invoiced (status "invoiced" or an e-invoice
// number) that have a live sales-return ticket: each needs a reducing
// adjustment invoice. One statement under the lock.
Result<std::set<std::int64_t>> list_return_adjust_dn_ids(const db::SharedDatabase& shared);

}  // namespace zarem::b2b
