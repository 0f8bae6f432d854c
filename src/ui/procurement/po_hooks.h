#pragma once
// The purchase-order actions that other dialogs and document jobs bring: an
// empty entry leaves its button or menu entry out.
#include <functional>

#include "db/b2b_ops/purchase_orders.h"
#include "db/b2b_ops/vat_reports.h"

namespace zarem::ui::procurement {

struct PoActionHooks {
    std::function<void(const b2b::PurchaseOrderBundle&)> open_goods_receipt_dialog;
    std::function<void(const b2b::PurchaseOrderBundle&)> open_ap_invoice_payment_dialog;
    std::function<void(const b2b::PurchaseOrderBundle&, bool pdf)> start_purchase_order_export;
    std::function<void(const b2b::PurchaseOrderBundle&, bool pdf)> start_goods_receipt_export;
    std::function<void(const b2b::PurchaseOrderBundle&, const b2b::GoodsReceiptBatch&, bool pdf)>
        start_grn_batch_export;
    std::function<void(const b2b::PurchaseOrderBundle&)> open_edit_po_meta_dialog;
    std::function<void(const b2b::PurchaseOrderBundle&)> open_edit_draft_po_dialog;
    std::function<void(const b2b::PurchaseOrderBundle&, bool close_short)> open_close_short_or_cancel_po_dialog;
};

}  // namespace zarem::ui::procurement
