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
#include <utility>
#include <vector>

#include "models/business_records.h"

namespace zarem {

// One batch of a note that covers several: its key (the receipts' batch
// code, else the receipt code), the name it is printed under and its
// landed cost.
struct GoodsReceiptNoteBatch {
    std::string key, name;
    std::int64_t landed_cost = 0;
};

struct GoodsReceiptBatchLine {
    std::string sku, item_name, unit;  // "Cái" when neither line nor item has a unit
    double ordered_qty = 0;            // the item's, else accepted + rejected
    double accepted_qty = 0, rejected_qty = 0;  // 0 when negative or not finite
    std::int64_t unit_cost = 0;        // the line's, else the item's, else 0
    std::int64_t line_value = 0;       // the line's, else unit cost x accepted
    std::int32_t vat_percent = 0;      // the item's within 0..100, 0 without one
    bool has_item = false;
    // On a note of several batches, the batch the line came in ("DOT-2"),
    // so that an item received twice reads as two deliveries; else empty.
    std::string batch;
    // The ordered quantity is the item's, once: a later line of the same
    // item (its second batch) shows none, so that the column adds up to
    // what was ordered.
    bool shows_ordered = true;
};

// Names the batches of a note, given oldest first by key and landed cost.
// A batch is named by its batch code; one received without a code (its key
// is a receipt code, which reads as a document, not a delivery) is named by
// its place: "DOT-1", "DOT-2", ...
std::vector<GoodsReceiptNoteBatch> name_goods_receipt_batches(
    std::span<const std::pair<std::string, std::int64_t>> keys_and_costs, std::span<const GoodsReceipt> receipts);
// The name of the batch with that key, among `batches`; the key itself when
// none has it.
std::string goods_receipt_batch_name(std::span<const GoodsReceiptNoteBatch> batches, std::string_view key);

// The lines of all receipts in order; a receipt without loaded lines
// contributes its stored JSON (a text that does not parse contributes
// nothing). Each is matched to its purchase-order item by id, else by SKU.
// On a note of several `batches`, each line is labelled with its batch.
std::vector<GoodsReceiptBatchLine> goods_receipt_batch_lines(std::span<const PurchaseOrderItem> items,
                                                             std::span<const GoodsReceipt> receipts,
                                                             std::span<const GoodsReceiptNoteBatch> batches = {});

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
