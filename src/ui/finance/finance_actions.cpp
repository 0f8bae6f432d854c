/*
 * Runs each finance write through the same sequence: the online guard, the b2b operation, then a
 * request for a cloud sync. ZTRY leaves the function at the first step that fails, so a refused or
 * failed write schedules no sync. The functions touch no widget and keep no state between calls,
 * which lets them run off the UI thread.
 */
#include "ui/finance/finance_actions.h"

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/b2b_ops/einvoice_lock.h"
#include "db/b2b_ops/purchase_orders.h"
#include "db/imports/import_access.h"

namespace zarem::ui::finance {
namespace {

// Loads the session anew for each action instead of keeping one, so the verdict follows the
// session as it stands at that call.
Status online_guard(const char* label) {
    return imports::ensure_signed_in_for_import(cloud::online_access_of(cloud::load_cloud_session()), label);
}

}  // namespace

Result<std::size_t> record_einvoice_number_task(const db::SharedDatabase& shared, const Actor& actor,
                                                const RecordEinvoiceRequest& request) {
    ZTRY(online_guard("ghi nhận số hóa đơn điện tử"));
    const std::size_t n =
        ZTRY(b2b::record_einvoice_number(shared, actor, {request.dn_ids, request.einvoice_no, request.einvoice_date}));
    cloud::schedule_cloud_auto_sync();
    return n;
}

Status unlock_einvoice_task(const db::SharedDatabase& shared, const Actor& actor, const UnlockEinvoiceRequest& request) {
    // The reason is what the note keeps of why a recorded invoice was
    // reopened; a caller without the dialog is held to it too.
    if (trim_text(request.reason).empty()) return fail("Vui lòng nhập lý do mở khóa HĐĐT.");
    ZTRY(online_guard("mở khóa hóa đơn điện tử"));
    // The reason goes on as typed: trimming above only decides whether it is blank, so "   " is
    // refused and " sai số " keeps its spaces.
    ZTRY(b2b::unlock_einvoice(shared, actor, request.dn_id, request.reason));
    cloud::schedule_cloud_auto_sync();
    return {};
}

Status update_supplier_invoice_task(const db::SharedDatabase& shared, const Actor& actor,
                                    const SupplierInvoiceRequest& request) {
    ZTRY(online_guard("cập nhật hóa đơn nhà cung cấp"));
    // Empty texts are not refused here, because an empty number or due date is a valid request to
    // clear it.
    ZTRY(b2b::update_po_vendor_invoice(shared, actor, request.po_id, request.vendor_invoice_no, request.ap_due_date));
    cloud::schedule_cloud_auto_sync();
    return {};
}

Status update_customer_credit_terms_task(const db::SharedDatabase& shared, const Actor& actor,
                                         const CreditTermsRequest& request) {
    ZTRY(online_guard("cập nhật hạn mức công nợ khách hàng"));
    ZTRY(b2b::update_customer_credit_terms(shared, actor, request.customer_id, request.credit_limit,
                                           request.payment_terms_days));
    cloud::schedule_cloud_auto_sync();
    return {};
}

}  // namespace zarem::ui::finance
