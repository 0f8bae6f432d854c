#pragma once
// The dialogs that change a purchase order: its header, its lines, close
// short or cancel, and the stock-replenishment order. Each opener checks the
// role the view holds and the order's state, and its submit runs the
// database action in the view's frame.
#include <QString>

#include "db/b2b_ops/purchase_orders.h"

class QDialog;

namespace zarem::ui::procurement {

class ProcurementView;

// Fills the view's purchase-order hooks and its stock-order opener.
void install_po_change_actions(ProcurementView& view);

// Each gives the dialog, or nullptr when the role or the order refuses it.
QDialog* open_edit_po_meta_dialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po);
QDialog* open_edit_draft_po_dialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po);
QDialog* open_close_short_or_cancel_po_dialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po,
                                              bool close_short);
QDialog* open_standalone_po_dialog(ProcurementView& view);

}  // namespace zarem::ui::procurement
