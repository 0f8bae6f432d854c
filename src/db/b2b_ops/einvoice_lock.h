#pragma once
// The e-invoice lock of delivery notes. A note that carries an e-invoice
// number (or the status "invoiced") is locked: it takes no second number
// and cannot be cancelled until it is unlocked here. Recording and
// unlocking each run in one IMMEDIATE transaction and recompute the
// invoiced quantity of the touched sales-order lines from every invoiced
// note (net of returns, never negative, capped at the ordered quantity).
#include <cstdint>
#include <string>
#include <vector>

#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::b2b {

inline constexpr const char* kFinanceActionNotAllowedMessage = "Vai trò hiện tại không có quyền thực hiện thao tác này.";
inline constexpr const char* kUnlockEinvoiceNotAllowedMessage =
    "Tài khoản hiện tại không có quyền mở khóa hóa đơn điện tử.";

struct RecordEinvoiceInput {
    std::vector<std::int64_t> dn_ids;  // in the order they are locked
    std::string einvoice_no;
    std::string einvoice_date;  // "YYYY-MM-DD"; empty: today
};

// Locks every note of the input with the number and date, or none. Notes of
// one invoice must belong to one customer (its id, else its name in Unicode
// lower case). Returns the number of notes. Needs the finance record right.
Result<std::size_t> record_einvoice_number(const db::SharedDatabase& shared, const Actor& actor,
                                           const RecordEinvoiceInput& input);

// Clears the number and date, puts the note back to "delivered" and keeps
// an audit tag with the old number and the reason in its note. Returns the
// note's code. Needs the unlock right.
Result<std::string> unlock_einvoice(const db::SharedDatabase& shared, const Actor& actor, std::int64_t dn_id,
                                    const std::string& reason);

// Only the credit limit, the payment terms and the sync stamp of one
// customer, so that a change made meanwhile to its other fields survives.
// Needs the finance record right.
Status update_customer_credit_terms(const db::SharedDatabase& shared, const Actor& actor, std::int64_t customer_id,
                                    std::int64_t credit_limit, std::int32_t payment_terms_days);

}  // namespace zarem::b2b
