#pragma once
// The finance view's e-invoice, supplier-invoice and credit-terms actions:
// each passes the Online guard with its label, runs its operation as the
// acting user (which checks the role itself) and asks for one sync when it
// succeeds. Free of widgets; the modals run them on the pool.
#include <cstdint>
#include <string>
#include <vector>

#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::ui::finance {

struct RecordEinvoiceRequest {
    std::vector<std::int64_t> dn_ids;
    std::string einvoice_no;
    std::string einvoice_date;  // "YYYY-MM-DD"
};
// The number of notes locked.
Result<std::size_t> record_einvoice_number_task(const db::SharedDatabase& shared, const Actor& actor,
                                                const RecordEinvoiceRequest& request);

struct UnlockEinvoiceRequest {
    std::int64_t dn_id = 0;
    std::string reason;
};
Status unlock_einvoice_task(const db::SharedDatabase& shared, const Actor& actor, const UnlockEinvoiceRequest& request);

struct SupplierInvoiceRequest {
    std::int64_t po_id = 0;
    std::string vendor_invoice_no;  // may be empty (clears)
    std::string ap_due_date;        // "YYYY-MM-DD" or empty (clears)
};
Status update_supplier_invoice_task(const db::SharedDatabase& shared, const Actor& actor,
                                    const SupplierInvoiceRequest& request);

struct CreditTermsRequest {
    std::int64_t customer_id = 0;
    std::int64_t credit_limit = 0;  // 0: no cap
    std::int32_t payment_terms_days = 0;
};
Status update_customer_credit_terms_task(const db::SharedDatabase& shared, const Actor& actor,
                                         const CreditTermsRequest& request);

}  // namespace zarem::ui::finance
