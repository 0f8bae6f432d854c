#pragma once
// Money against one business document: a customer's receipt on one sales
// order or a payment to a supplier on one purchase order, the void that
// takes any voucher back, and the readers of the cash book.
//
// Paid amounts are never adjusted by increments: every write here recomputes
// them from the vouchers with the one rule of paid_amounts.h, so a payment
// followed by its void leaves an order's figures exactly as they were (the
// note line and updated_at are the only traces). A void keeps the row and its
// allocations; the voided status alone takes them out of every sum.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/actor.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::b2b {

// Refusal texts of the role checks.
inline constexpr const char* kVoidVoucherNotAllowedMessage =
    "Tài khoản hiện tại không có quyền hủy phiếu thu/chi.";
inline constexpr const char* kVoidReasonMissingMessage = "Vui lòng nhập lý do hủy chứng từ.";

struct DocumentPaymentInput {
    std::string direction;     // "ar" or "ap" (blanks and ASCII case ignored)
    std::string ref_type;      // "so" with "ar", "po" with "ap"
    std::string payment_date;  // YYYY-MM-DD; blank means today
    std::string method;        // blank means "bank_transfer"
    std::string bank_ref;
    std::string note;
    std::string confirmed_by;
    std::int64_t ref_id = 0;  // the sales order or purchase order
    std::int64_t amount = 0;  // đồng, at least 1
};

// The cash-book filter; blank texts and absent codes filter nothing.
struct PaymentRecordFilter {
    std::string date_from;  // compared on its first ten characters
    std::string date_to;
    std::string search;  // folded words over code, partner, bank ref, note, people
    std::optional<std::string> direction;
    std::optional<std::string> method;  // "offset" selects both offset methods
};

// Records one receipt ("ar"/"so") or supplier payment ("ap"/"po") and
// recomputes the order's paid figures in the same immediate transaction.
// Refusals, in this order: the role (Admin, Manager, Accountant), an amount
// below 1, a pairing other than AR/SO or AP/PO, an unknown method, a date
// that is not a calendar day (all before the database is touched); then a
// missing order, a cancelled sales order or a draft or cancelled purchase
// order, and an amount above what the order still has open. A payment by
// "offset" or "cn_offset" is stored but moves no paid amount. Returns the
// row as stored.
Result<PaymentRecord> record_document_payment(const db::SharedDatabase& shared, const Actor& actor,
                                              const DocumentPaymentInput& input);

// Voids one voucher: status "voided" with the reason, the actor's name
// (actor.name trimmed, "system" when blank) and the instant, queued for the
// next push; then every sales order and purchase order named by its
// allocations or its own reference is recomputed and gets the line
// "[Hủy chứng từ PT-id - amount đ] (actor) reason" in its note (voided_voucher_note_line).
// Admin and Accountant only; a blank reason and a voucher voided before are
// refused. The dialogs ask for the reason too, but the audit trail must not
// depend on every caller remembering to.
Status void_payment_record_local(const db::SharedDatabase& shared, const Actor& actor,
                                 std::int64_t payment_id, std::string_view reason);

// One voucher as the file holds it now, or nothing when no row has the id.
Result<std::optional<PaymentRecord>> find_payment_record(const db::SharedDatabase& shared, std::int64_t payment_id);

// The vouchers touching one order ("so" or "po"), newest first: those whose
// own reference is the order and those with an allocation on it. A voucher
// reaching the order through allocations shows the order's code and only
// its share. Voided vouchers are included. Another type gives no rows.
Result<std::vector<PaymentRecord>> list_payments_for_document(const db::SharedDatabase& shared,
                                                              std::string_view ref_type,
                                                              std::int64_t ref_id);

// The cash book: vouchers by payment date, newest first (then id), voided
// ones included, narrowed by the filter.
Result<std::vector<PaymentRecord>> list_payment_records_filtered(const db::SharedDatabase& shared,
                                                                 const PaymentRecordFilter& filter);

// The first `limit` vouchers of that same list and how many the whole list
// holds, read without the rest: on a large file the cash book shows its
// first page from this while the whole list still loads. A filter with a
// search gives nothing (its matching is not SQL's); the caller then waits
// for the whole list.
struct PaymentRecordsGlance {
    std::vector<PaymentRecord> first;
    std::size_t total = 0;
};
Result<std::optional<PaymentRecordsGlance>> glance_payment_records_filtered(const db::SharedDatabase& shared,
                                                                            const PaymentRecordFilter& filter,
                                                                            std::size_t limit);

// The allocation rows of one voucher in id order.
Result<std::vector<PaymentAllocation>> list_payment_allocations_for_payment(
    const db::SharedDatabase& shared, std::int64_t payment_id);

}  // namespace zarem::b2b
