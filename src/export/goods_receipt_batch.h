#pragma once
// The values of one receiving batch of a purchase order as every goods
// receipt document prints them: the receipt and batch codes, the note and
// the received lines matched to their purchase-order items. The PDF and the
// workbook of a batch read the same figures from here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/business_records.h"

namespace zarem {

struct GoodsReceiptBatchLine {
    std::string sku, item_name, unit;  // "Cái" when neither line nor item has a unit
    double ordered_qty = 0;            // the item's, else accepted + rejected
    double accepted_qty = 0, rejected_qty = 0;  // 0 when negative or not finite
    std::int64_t unit_cost = 0;        // the line's, else the item's, else 0
    std::int64_t line_value = 0;       // the line's, else unit cost x accepted
    std::int32_t vat_percent = 0;      // the item's within 0..100, 0 without one
    bool has_item = false;
};

// The lines of all receipts in order; a receipt without loaded lines
// contributes its stored JSON (a text that does not parse contributes
// nothing). Each is matched to its purchase-order item by id, else by SKU.
std::vector<GoodsReceiptBatchLine> goods_receipt_batch_lines(std::span<const PurchaseOrderItem> items,
                                                             std::span<const GoodsReceipt> receipts);

// The first receipt's own code; else the batch code when it reads as a
// receipt code, "GRN-{po}-{batch}" or "GRN-{po}".
std::string goods_receipt_batch_code(std::span<const GoodsReceipt> receipts, std::string_view given_batch_code,
                                     std::string_view po_code);
// The batch label shown beside the receipt code; empty when it would repeat it.
std::string goods_receipt_batch_label(std::span<const GoodsReceipt> receipts, std::string_view given_batch_code,
                                      std::string_view receipt_code);
// The receipts' notes joined with "; ", else the purchase order's note.
std::string goods_receipt_batch_note(std::span<const GoodsReceipt> receipts, std::string_view po_note);

}  // namespace zarem
