/*
 * Turns the receipts of a purchase order into what a goods receipt document prints: batch names,
 * merged lines, a receipt code, a batch label and a note. Batches are named first, and the
 * resulting list is handed to the line builder, which looks up each receipt's name by the same
 * key, batch code or else receipt code. The line builder then joins each received line to an order
 * item and fills blank fields from that item. The functions keep no state between calls, and their
 * results own their text.
 */
#include "export/goods_receipt_batch.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "db/b2b_ops/note_markers.h"
#include "models/json_columns.h"
#include "models/money.h"
#include "utils/text.h"

namespace zarem {
namespace {

// NaN, both infinities and negative values all become 0, so sums and products of quantities stay
// finite in ordinary use.
double non_negative(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

// This must give the same key the caller passes to name_goods_receipt_batches; otherwise the
// lookup finds no batch and the raw key is printed.
std::string batch_key_of(const GoodsReceipt& r) {
    std::string key = trim_text(r.batch_code);
    return key.empty() ? trim_text(r.grn_code) : key;
}

}  // namespace

std::vector<GoodsReceiptNoteBatch> name_goods_receipt_batches(
    std::span<const std::pair<std::string, std::int64_t>> keys_and_costs, std::span<const GoodsReceipt> receipts) {
    std::vector<GoodsReceiptNoteBatch> out;
    for (const auto& [given_key, cost] : keys_and_costs) {
        const std::string key = trim_text(given_key);
        // Only a receipt without a batch code can mark the key as a receipt code. A key equal to
        // the code of a receipt that does have a batch code keeps its own text.
        const bool receipt_code = std::any_of(receipts.begin(), receipts.end(), [&](const GoodsReceipt& r) {
            return is_blank(r.batch_code) && equals_ignore_ascii_case(trim_text(r.grn_code), key);
        });
        // The number is the place among all batches, named ones included: keys "A" and "GRN-7",
        // the latter a receipt code, give "A" and "DOT-2".
        const std::string name = key.empty() || receipt_code ? fmt::format("DOT-{}", out.size() + 1) : key;
        out.push_back({key, name, std::max<std::int64_t>(cost, 0)});
    }
    return out;
}

std::string goods_receipt_batch_name(std::span<const GoodsReceiptNoteBatch> batches, std::string_view key) {
    const std::string k = trim_text(key);
    // The comparison is exact, case included, and the first of several equal keys wins.
    for (const auto& b : batches)
        if (b.key == k) return b.name;
    return k;
}

std::vector<GoodsReceiptBatchLine> goods_receipt_batch_lines(std::span<const PurchaseOrderItem> items,
                                                             std::span<const GoodsReceipt> receipts,
                                                             std::span<const GoodsReceiptNoteBatch> batches) {
    // Each line with the batch of its receipt.
    const bool several = batches.size() >= 2;
    // These two vectors run in parallel: batch_of[n] is the batch name of snapshots[n]. Whatever
    // adds to one must add as many entries to the other.
    std::vector<GoodsReceiptLineSnapshot> snapshots;
    std::vector<std::string> batch_of;
    for (const auto& receipt : receipts) {
        const std::size_t before = snapshots.size();
        if (!receipt.lines.empty()) {
            snapshots.insert(snapshots.end(), receipt.lines.begin(), receipt.lines.end());
        } else if (!is_blank(receipt.lines_json)) {
            if (auto parsed = parse_goods_receipt_lines_json(receipt.lines_json))
                snapshots.insert(snapshots.end(), parsed->begin(), parsed->end());
        }
        // With fewer than two batches the name stays empty, since there is nothing to tell apart.
        const std::string name = several ? goods_receipt_batch_name(batches, batch_key_of(receipt)) : std::string();
        // One copy of the name for each line this receipt just added; a receipt that added none
        // adds no name.
        batch_of.insert(batch_of.end(), snapshots.size() - before, name);
    }

    std::unordered_map<std::int64_t, const PurchaseOrderItem*> by_id;
    // The map points into `items`, and emplace keeps the first item when an id repeats.
    for (const auto& item : items) by_id.emplace(item.id, &item);

    std::vector<GoodsReceiptBatchLine> out;
    out.reserve(snapshots.size());
    // Items already met on earlier lines, compared by address, so a match by id and one by SKU
    // count as the same item.
    std::vector<const PurchaseOrderItem*> seen;
    for (std::size_t n = 0; n < snapshots.size(); ++n) {
        const GoodsReceiptLineSnapshot& line = snapshots[n];
        const PurchaseOrderItem* item = nullptr;
        if (auto it = by_id.find(line.po_item_id); it != by_id.end()) item = it->second;
        const std::string line_sku = trim_text(line.sku);
        // The SKU is tried only when the id finds nothing. A blank SKU is skipped, as it would
        // otherwise match the first item that has none.
        if (!item && !line_sku.empty()) {
            for (const auto& candidate : items) {
                if (equals_ignore_ascii_case(trim_text(candidate.sku), line_sku)) {
                    item = &candidate;
                    break;
                }
            }
        }
        GoodsReceiptBatchLine b;
        b.has_item = item != nullptr;
        b.accepted_qty = non_negative(line.received_qty);
        b.rejected_qty = non_negative(line.rejected_qty);
        // A cost below 1 counts as missing, on the line and on the item alike.
        b.unit_cost = line.unit_cost >= 1 ? line.unit_cost : (item && item->unit_cost >= 1) ? item->unit_cost : 0;
        // A line without an item that has 8 accepted and 2 rejected shows 10 ordered.
        b.ordered_qty = item ? item->ordered_qty : b.accepted_qty + b.rejected_qty;
        b.unit = trim_text(line.unit);
        if (b.unit.empty() && item) b.unit = trim_text(item->unit);
        if (b.unit.empty()) b.unit = "Cái";
        b.sku = line_sku;
        if (b.sku.empty() && item) b.sku = trim_text(item->sku);
        b.item_name = trim_text(line.item_name);
        if (b.item_name.empty() && item) b.item_name = trim_text(item->item_name);
        b.line_value = line.line_value;
        // A value below 1 is worked out from accepted goods only: a unit cost of 12500 and 4
        // accepted give 50000. Rejected goods add nothing.
        if (b.line_value < 1) {
            b.line_value = round_money(static_cast<double>(b.unit_cost) * b.accepted_qty);
            if (b.line_value < 1) b.line_value = 0;
        }
        b.vat_percent = item ? std::clamp<std::int32_t>(item->vat_percent, 0, 100) : 0;
        b.batch = batch_of[n];
        // The search must come before the push, or the item would find itself and no line would
        // show its ordered quantity. Lines without an item keep the default true and show their
        // own sum.
        if (item) {
            b.shows_ordered = std::find(seen.begin(), seen.end(), item) == seen.end();
            seen.push_back(item);
        }
        out.push_back(std::move(b));
    }
    return out;
}

std::string goods_receipt_batch_code(std::span<const GoodsReceipt> receipts, std::string_view given_batch_code,
                                     std::string_view po_code) {
    // The first receipt with a code decides, even if later receipts carry other codes.
    for (const auto& r : receipts)
        if (!is_blank(r.grn_code)) return trim_text(r.grn_code);
    const std::string batch = trim_text(given_batch_code);
    const std::string po = trim_text(po_code);
    // The prefix test ignores case but the code is returned as typed: "grn-5" stays "grn-5", while
    // batch "B2" of order "PO1" becomes "GRN-PO1-B2".
    if (!batch.empty())
        return ascii_upper(batch).rfind("GRN", 0) == 0 ? batch : fmt::format("GRN-{}-{}", po, batch);
    return fmt::format("GRN-{}", po);
}

std::string goods_receipt_batch_label(std::span<const GoodsReceipt> receipts, std::string_view given_batch_code,
                                      std::string_view receipt_code) {
    std::string batch;
    bool found = false;
    for (const auto& r : receipts)
        if (!is_blank(r.batch_code)) {
            batch = trim_text(r.batch_code);
            found = true;
            break;
        }
    // The given code is a fallback for when no receipt has a batch code; it does not override one.
    if (!found) batch = trim_text(given_batch_code);
    if (equals_ignore_ascii_case(batch, trim_text(receipt_code))) batch.clear();
    return batch;
}

std::string goods_receipt_batch_note(std::span<const GoodsReceipt> receipts, std::string_view po_note) {
    std::string note;
    for (const auto& r : receipts) {
        const std::string mine = b2b::printable_note(r.note);
        // Skipping empty notes keeps stray separators out. Equal notes on two receipts are both
        // printed.
        if (mine.empty()) continue;
        if (!note.empty()) note += "; ";
        note += mine;
    }
    return note.empty() ? b2b::printable_note(po_note) : note;
}

}  // namespace zarem
