#pragma once
// Puts the goods-receipt and the vendor-invoice/AP dialogs behind the
// purchase-order actions of the view.
namespace zarem::ui::procurement {

class ProcurementView;

void install_receipt_and_ap_hooks(ProcurementView& view);

}  // namespace zarem::ui::procurement
