#pragma once
// What has been paid on an order, and what one customer owes, computed from
// the vouchers every time rather than kept in a counter that could drift.
//
// A voucher counts when it is live and moves money: its status is not
// "voided" and its method is neither "offset" nor "cn_offset" (ASCII case
// ignored). A voucher with allocations pays exactly the documents of its
// allocations; one without pays the document of its own reference. All three
// run on a connection the caller holds under the lock; they write nothing.
#include <cstdint>
#include <string_view>

#include "db/sqlite.h"
#include "models/result.h"

namespace zarem::b2b {

// The rule above as a condition on a payment_records row named `p`, for
// every statement that sums vouchers. The status is compared trimmed and
// without case, as the lists tell a voided voucher. The stored texts the
// program writes are tested first as they are: the calls to LOWER and TRIM
// on every voucher were most of a whole-table sum's time, and a text equal
// to 'posted' or to a plain method gives the same answer as the full test.
inline constexpr std::string_view kVoucherCountsSql =
    "(p.status = 'posted' OR LOWER(TRIM(COALESCE(p.status, 'posted'))) <> 'voided') AND "
    "(p.method IN ('bank_transfer', 'cash') OR LOWER(COALESCE(p.method, '')) NOT IN ('offset', 'cn_offset'))";

// Net money received on a sales order: allocated receipts, plus receipts
// without allocations that name the order, minus the refunds that name it.
// Never below 0.
Result<std::int64_t> sum_so_ar_receipts(db::Connection& conn, std::int64_t so_id);

// Money paid to the supplier on a purchase order, the same way. Never below 0.
Result<std::int64_t> sum_po_ap_payments(db::Connection& conn, std::int64_t po_id);

// Receivable balance of one customer: the value (VAT included) of what was
// delivered on notes that stand, minus receipts, plus refunds, minus the
// credit notes of sales returns. Negative when the customer paid ahead.
Result<std::int64_t> compute_customer_ar_balance(db::Connection& conn, std::int64_t customer_id);

}  // namespace zarem::b2b
