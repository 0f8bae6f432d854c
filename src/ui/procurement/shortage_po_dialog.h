#pragma once
// The purchase order made from the ticked shortage lines: the opener, its
// dialog and the creation in the view's action frame.
#include "db/b2b_ops/purchase_orders.h"
#include "models/result.h"

class QDialog;

namespace zarem::ui::procurement {

class ProcurementView;

// Fills the view's "Tạo PO" hook.
void install_backorder_actions(ProcurementView& view);
// Refusals become warnings; otherwise the dialog opens on the window.
QDialog* open_create_po_from_shortage(ProcurementView& view);
// The completion on the UI thread: the selection emptied, a reload and the
// toast that opens the new order; a failure stays in the dialog.
void finish_create_po_from_shortage(ProcurementView& view, QDialog* dialog,
                                    const Result<b2b::PurchaseOrderBundle>& result);

}  // namespace zarem::ui::procurement
