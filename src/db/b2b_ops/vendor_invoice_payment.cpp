/*
 * Writes the invoice fields of a purchase order and, for an amount of at least 1, an AP payment
 * under one lock and one transaction. Any step that fails returns before the commit.
 */
#include "db/b2b_ops/vendor_invoice_payment.h"

#include "db/b2b_ops/ap_transaction_writes.h"
#include "db/b2b_ops/document_payments.h"
#include "db/b2b_ops/purchase_orders.h"
#include "utils/text.h"

namespace zarem::b2b {

Result<std::optional<PaymentRecord>> save_vendor_invoice_and_ap_payment(const db::SharedDatabase& shared,
                                                                        const Actor& actor,
                                                                        const VendorInvoiceApPaymentInput& input) {
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    // Like the payment write below, this variant works inside the open transaction. Calling one
    // that locks or commits on its own would break the all-or-nothing rule.
    ZTRY(update_po_vendor_invoice_in_transaction(*db, actor, input.po_id, input.vendor_invoice_no,
                                                 input.ap_due_date));
    std::optional<PaymentRecord> payment;
    if (input.amount >= 1) {
        DocumentPaymentInput p;
        p.direction = "ap";
        p.ref_type = "po";
        p.ref_id = input.po_id;
        p.amount = input.amount;
        p.payment_date = input.payment_date;
        p.method = input.method;
        p.bank_ref = input.bank_ref;
        p.note = input.note;
        p.confirmed_by = trim_text(actor.name);
        payment = ZTRY(record_document_payment_in_transaction(*db, actor, p));
    }
    ZTRY(tx.commit());
    return payment;
}

}  // namespace zarem::b2b
