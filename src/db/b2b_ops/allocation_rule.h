#pragma once
// What a voucher may carry as allocations, for allocations that arrive from
// elsewhere (the cloud's pull, another installation's data file) rather
// than from the voucher dialog, which refuses the same before it writes:
// receipts ("ar") pay sales orders and supplier payments ("ap") purchase
// orders, an order of the voucher's partner when both name one, no amount
// below 0, and the voucher's allocations together at most its amount. The
// paid figures are computed from the allocations, so an allocation that
// breaks one of these would make an order read paid beyond the cash.
#include <cstdint>
#include <string_view>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::b2b {

// Whether an allocation of `amount` from the local voucher `payment_id` to
// the local order (`ref_type`, `order_id`) fits the voucher, taking its
// other allocations as they are stored (one already held for the same
// order is the one this replaces). An allocation of 0 fits: it moves no
// money. False when the voucher is not here.
Result<bool> allocation_fits_voucher(db::Connection& conn, std::int64_t payment_id, std::string_view ref_type,
                                     std::int64_t order_id, std::int64_t amount);

}  // namespace zarem::b2b
