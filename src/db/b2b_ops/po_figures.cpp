/*
 * Values what a supplier delivered, VAT included, and derives what is still owed. The rates of the
 * order's lines are gathered once and then used to price every receipt; an order without receipts
 * is valued from its own lines instead. Rates are held to 0–100 and sums saturate, so odd stored
 * figures cannot wrap a total around.
 */
#include "db/b2b_ops/po_figures.h"

#include "db/b2b_ops/po_vat_rates.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

#include "models/json_columns.h"
#include "models/money.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

// Tested before clamping because std::clamp hands NaN back unchanged; an infinite rate becomes 0,
// not 100.
double clamped_rate(double rate) {
    if (!std::isfinite(rate)) return 0.0;
    return std::clamp(rate, 0.0, 100.0);
}

std::int64_t value_with_vat(std::int64_t value, std::int64_t rate) {
    return add_money_saturating(value, percent_of_amount_rounded(value, rate));
}

std::string sku_key(std::string_view sku) { return ascii_lower(trim_text(sku)); }

// Up to this many lines an order's rates are looked through, not hashed.
constexpr std::size_t kFewLines = 8;

}  // namespace

PoVatRates po_vat_rates(std::span<const PurchaseOrderItem> items) {
    PoVatRates rates;
    if (!items.empty()) {
        double weighted = 0.0;
        double weights = 0.0;
        for (const auto& item : items) {
            // A negative line total weighs nothing, so it cannot push the average outside the
            // lines' rates.
            const double w = static_cast<double>(std::max<std::int64_t>(item.line_total, 0));
            weighted += clamped_rate(item.vat_percent) * w;
            weights += w;
        }
        // Lines of 1,000,000 at 10% and 3,000,000 at 8% give 8.5. When no line has a value, the
        // division by zero is avoided by taking the first line's rate.
        rates.weighted = weights > 1e-6 ? weighted / weights : clamped_rate(items.front().vat_percent);
    }
    rates.default_rate = round_money(rates.weighted);
    // Only one pair of containers is filled and the other stays empty, which is why the lookups
    // below can try both in turn.
    const bool few = items.size() <= kFewLines;
    if (few) {
        rates.few_by_line.reserve(items.size());
        rates.few_by_sku.reserve(items.size());
    }
    for (const auto& item : items) {
        const std::int64_t rate = round_money(clamped_rate(item.vat_percent));
        std::string key = sku_key(item.sku);
        if (few) {
            // Looked up first match first, so the first line keeps a SKU.
            if (item.id > 0) rates.few_by_line.emplace_back(item.id, rate);
            if (!key.empty()) rates.few_by_sku.emplace_back(std::move(key), rate);
        } else {
            if (item.id > 0) rates.by_line.emplace(item.id, rate);
            if (!key.empty()) rates.by_sku.emplace(std::move(key), rate);  // the first line keeps a SKU
        }
    }
    return rates;
}

namespace {

// Ids of 0 or less were never stored, so a receipt line without an order line finds nothing here
// and goes on to its SKU.
std::optional<std::int64_t> rate_of_line(const PoVatRates& rates, std::int64_t id) {
    for (const auto& [line, rate] : rates.few_by_line)
        if (line == id) return rate;
    if (auto it = rates.by_line.find(id); it != rates.by_line.end()) return it->second;
    return std::nullopt;
}

std::optional<std::int64_t> rate_of_sku(const PoVatRates& rates, const std::string& key) {
    for (const auto& [sku, rate] : rates.few_by_sku)
        if (sku == key) return rate;
    if (auto it = rates.by_sku.find(key); it != rates.by_sku.end()) return it->second;
    return std::nullopt;
}

}  // namespace

std::int64_t goods_receipt_value_with_vat(const PoVatRates& rates, const GoodsReceipt& receipt) {
    // Declared outside the block below because `lines` may point to it until the end of the loop.
    std::vector<GoodsReceiptLineSnapshot> parsed;
    const std::vector<GoodsReceiptLineSnapshot>* lines = &receipt.lines;
    if (lines->empty()) {
        if (auto from_json = parse_goods_receipt_lines_json(receipt.lines_json)) {
            parsed = std::move(*from_json);
            lines = &parsed;
        }
    }
    std::int64_t line_sum = 0;
    bool usable = false;
    for (const auto& line : *lines) {
        // Lines with nothing received are skipped and do not make the receipt usable.
        if (!(std::isfinite(line.received_qty) && line.received_qty > 1e-9)) continue;
        usable = true;
        std::int64_t v = line.line_value;
        // No frozen value, so it is rebuilt: 3 units at 20,000 give 60,000.
        if (v < 1)
            v = round_money(line.received_qty * static_cast<double>(std::max<std::int64_t>(line.unit_cost, 0)));
        std::int64_t rate = rates.default_rate;
        if (auto by_line = rate_of_line(rates, line.po_item_id)) {
            rate = *by_line;
        } else if (auto by_sku = rate_of_sku(rates, sku_key(line.sku))) {
            rate = *by_sku;
        }
        rate = std::clamp<std::int64_t>(rate, 0, 100);
        // VAT is rounded line by line, so the sum can differ slightly from VAT taken on the whole
        // receipt.
        line_sum = add_money_saturating(line_sum, value_with_vat(v, rate));
    }
    if (usable && line_sum >= 1) return line_sum;
    const std::int64_t t = std::max<std::int64_t>(receipt.total_received_value, 0);
    // Uses the unrounded rate: 1,000,000 at 8.5% gives 1,085,000, where the rounded default of 9
    // would give 1,090,000.
    return add_money_saturating(t, round_money(static_cast<double>(t) * rates.weighted / 100.0));
}

PoApFigures compute_po_received_value_with_vat(const PurchaseOrderBundle& po,
                                               std::span<const GoodsReceipt> receipts) {
    std::int64_t received = 0;
    // Without receipts each order line is priced at its own rate, so no lookup is needed.
    if (receipts.empty()) {
        for (const auto& item : po.items) {
            const double qty = std::isfinite(item.received_qty) ? std::max(item.received_qty, 0.0) : 0.0;
            const std::int64_t v =
                round_money(static_cast<double>(std::max<std::int64_t>(item.unit_cost, 0)) * qty);
            received = add_money_saturating(
                received, value_with_vat(v, round_money(clamped_rate(item.vat_percent))));
        }
    } else {
        // Built once for the order, not again for each receipt.
        const PoVatRates rates = po_vat_rates(po.items);
        for (const auto& receipt : receipts)
            received = add_money_saturating(received, goods_receipt_value_with_vat(rates, receipt));
    }

    PoApFigures f;
    f.po_total = std::max<std::int64_t>(po.order.total_amount, 0);
    f.received_value = received;
    f.ap_paid = std::max<std::int64_t>(po.order.ap_paid_amount, 0);
    const std::int64_t diff = sub_money_saturating(f.received_value, f.ap_paid);
    const bool cancelled = equals_ignore_ascii_case(trim_text(po.order.status), "cancelled");
    // 1,080,000 received and 1,000,000 paid leaves 80,000. An overpaid order shows 0, not a
    // credit, and a cancelled one owes nothing whatever was received.
    f.ap_remaining = cancelled || diff < 1 ? 0 : diff;
    return f;
}

}  // namespace zarem::b2b
