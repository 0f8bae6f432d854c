#include "ui/procurement/receipt_ap_hooks.h"

#include "ui/procurement/ap_payment_dialog.h"
#include "ui/procurement/goods_receipt_dialog.h"
#include "ui/procurement/procurement_view.h"

namespace zarem::ui::procurement {

void install_receipt_and_ap_hooks(ProcurementView& view) {
    // The view owns its hooks, so `view` outlives every call of them.
    view.po_hooks.open_goods_receipt_dialog = [&view](const b2b::PurchaseOrderBundle& po) {
        open_goods_receipt_dialog(view, po);
    };
    view.po_hooks.open_ap_invoice_payment_dialog = [&view](const b2b::PurchaseOrderBundle& po) {
        open_ap_invoice_payment_dialog(view, po);
    };
}

}  // namespace zarem::ui::procurement
