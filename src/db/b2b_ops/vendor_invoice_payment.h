#pragma once
// The supplier's input invoice and one payment against a purchase order,
// saved together: the invoice number and AP due date, and optionally a
// payment voucher. Both commit or neither does, so a refused payment never
// leaves the invoice fields changed behind a reported failure.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.h"
#include "models/actor.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::b2b {

struct VendorInvoiceApPaymentInput {
    std::int64_t po_id = 0;
    std::string vendor_invoice_no;  // stored trimmed; blank clears it
    std::string ap_due_date;        // YYYY-MM-DD or blank (clears it)
    std::int64_t amount = 0;        // below 1: no payment, only the invoice fields
    std::string payment_date;       // YYYY-MM-DD; blank means today
    std::string method;             // blank means "bank_transfer"
    std::string bank_ref;
    std::string note;
};

// One immediate transaction: the invoice update, then (with an amount) the
// AP payment on the order with the actor's name as the confirmer, under the
// checks and texts of the two single writes. Returns the payment as stored,
// or none when only the invoice fields were saved.
Result<std::optional<PaymentRecord>> save_vendor_invoice_and_ap_payment(const db::SharedDatabase& shared,
                                                                        const Actor& actor,
                                                                        const VendorInvoiceApPaymentInput& input);

}  // namespace zarem::b2b
