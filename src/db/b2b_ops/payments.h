#pragma once
// Receipt, payment, expense and refund vouchers. A receipt or a supplier
// payment may settle several orders at once; the split is kept as rows of
// payment_allocations, chosen by the user or, when none are given, oldest
// order first. Whatever is left stays on the voucher as an advance
// ("TAM-UNG").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/actor.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::b2b {

// The reference a voucher keeps when it settled no order: an advance, to be
// allocated later. It names no document, so nothing prints it as one.
inline constexpr std::string_view kAdvanceVoucherRef = "TAM-UNG";
bool is_advance_voucher_ref(std::string_view ref_code);
// The reference as a voucher document prints it: empty for an advance.
std::string printed_voucher_ref(std::string_view ref_code);
// The same where a cell must say something (a list, a book of vouchers):
// "—" where the voucher names no document, an advance included.
std::string printed_voucher_ref_or_dash(std::string_view ref_code);
// What a printed voucher says it was for when it is an advance, by its
// direction ("ar" or "ap"); empty for the other directions.
std::string advance_voucher_description(std::string_view direction);

struct VoucherAllocationInput {
    std::string ref_type{};  // "so" or "po", any ASCII case; blank: the type of the direction
    std::int64_t ref_id = 0;
    std::int64_t amount = 0;
};

struct PaymentVoucherInput {
    std::string direction{};  // "ar", "ap", "expense", "ar_refund" (any ASCII case, blanks allowed)
    std::optional<std::int64_t> partner_id{};  // customer (ar, ar_refund) or supplier (ap)
    std::string partner_name{};                  // looked up from the partner when blank
    std::int64_t amount = 0;
    std::string payment_date{};  // YYYY-MM-DD; blank means today
    std::string method{};        // blank means "bank_transfer"
    std::string bank_ref{};
    std::string note{};
    std::string confirmed_by{};
    std::string expense_category{};
    std::vector<VoucherAllocationInput> allocations{};  // empty: oldest open orders first
};

// The voucher as written, with its allocations in id order.
struct RecordedPaymentVoucher {
    PaymentRecord record{};
    std::vector<PaymentAllocation> allocations{};
    // On the Online file a voucher is numbered by the cloud when the sync
    // sends it; until then its number is this installation's and may change.
    bool number_provisional = false;
};

// One allocation as the exports show it.
struct PaymentAllocationRef {
    std::string ref_type{};
    std::string ref_code{};  // the order code, or "SO#<id>" / "PO#<id>" / "#<id>" when gone
    std::int64_t allocated_amount = 0;
    bool operator==(const PaymentAllocationRef&) const = default;
};

// Validates the input (before touching the database), then in one BEGIN
// IMMEDIATE transaction writes the voucher, its allocations and the paid
// amounts of the orders it pays, and reads them back. Admin, Manager and
// Accountant only. A refusal writes nothing.
Result<RecordedPaymentVoucher> record_payment_voucher_with_allocations(
    const db::SharedDatabase& shared, const Actor& actor, const PaymentVoucherInput& input);

// The customer's receipts and refunds, newest first. For Sales only those
// that touch the user's own orders, a shared receipt showing only the codes
// and the allocated amount of those orders; a Sales user with a blank id
// gets nothing.
Result<std::vector<PaymentRecord>> list_customer_ar_payments_for_role(
    const db::SharedDatabase& shared, std::int64_t customer_id, UserRole role,
    std::string_view user_id);

// The allocations of one voucher with the codes of their documents.
Result<std::vector<PaymentAllocationRef>> list_payment_allocations_with_refs(
    const db::SharedDatabase& shared, std::int64_t payment_id);

}  // namespace zarem::b2b
