#pragma once
// What a purchase order owes its supplier. The payable is measured against
// what was received (value of the goods receipts with VAT), not against what
// was ordered: a supplier is owed for goods in the warehouse.
#include <cstdint>
#include <span>

#include "db/b2b_ops/purchase_orders.h"
#include "models/business_records.h"

namespace zarem::b2b {

struct PoApFigures {
    std::int64_t po_total = 0;        // the stored total, at least 0
    std::int64_t received_value = 0;  // goods received, VAT included
    std::int64_t ap_paid = 0;         // at least 0
    // received − paid; 0 for a cancelled order or when that is below 1.
    std::int64_t ap_remaining = 0;
    bool operator==(const PoApFigures&) const = default;
};

// Pure. A receipt's frozen lines are valued at their line value (or
// quantity × unit cost when that is below 1) plus the VAT rate of the order
// line they came from (by line id, else by SKU, else the order's weighted
// rate); a receipt without usable lines counts its stored total plus the
// weighted rate; without receipts the order lines' received quantities are
// valued at their unit cost. Every sum saturates.
PoApFigures compute_po_received_value_with_vat(const PurchaseOrderBundle& po,
                                               std::span<const GoodsReceipt> receipts);

}  // namespace zarem::b2b
