/*
 * Turns purchase order items into line amounts, VAT and order totals. Each item is cleaned into
 * usable quantities, reduced to the quantity still owed for and priced; the order pass then sums
 * those finished lines without pricing anything again. Sums saturate instead of overflowing. The
 * remaining helpers supply fallbacks for blank or absent text, and nothing is kept between calls.
 */
#include "export/purchase_order_document.h"

#include <algorithm>
#include <cmath>

#include "db/b2b_ops/note_markers.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem {
namespace {

// Quantities are doubles, so amounts or differences up to this size count as zero.
constexpr double kQtyEpsilon = 1e-9;

// The loop relies on decode_utf8_at moving pos past the character it reads.
std::string lower_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) append_lowercase(out, decode_utf8_at(text, pos));
    return out;
}

}  // namespace

std::string trim_dash_placeholder(std::string_view text) {
    std::string t = trim_text(text);
    if (t == "-" || t == "—") t.clear();
    return t;
}

double po_document_quantity(double value) { return std::isfinite(value) && value > 0 ? value : 0.0; }

PoDocumentLine value_po_document_line(const PurchaseOrderItem& item) {
    PoDocumentLine line;
    line.ordered = po_document_quantity(item.ordered_qty);
    line.received = po_document_quantity(item.received_qty);
    line.rejected = po_document_quantity(item.rejected_qty);
    line.touched = line.received > kQtyEpsilon || line.rejected > kQtyEpsilon;
    // Ordered 10, received 4, rejected 2 gives max(4, 10 - 2) = 8: the 4 still to come stay owed,
    // the 2 rejected do not. Receiving 12 of 10 gives 12.
    line.effective_qty =
        line.touched ? std::max(std::max(line.received, line.ordered - line.rejected), 0.0) : line.ordered;
    const double unit_cost = static_cast<double>(std::max<std::int64_t>(item.unit_cost, 0));
    const bool revalued = line.touched && std::abs(line.effective_qty - line.ordered) > kQtyEpsilon;
    // Must come before the stored total. With ordered 0 and rejected 3 the effective quantity
    // equals the ordered one, so revalued is false and a stored total would otherwise be used.
    if (line.touched && line.effective_qty <= kQtyEpsilon)
        line.amount = 0;
    else if (item.line_total >= 1 && !revalued)
        line.amount = item.line_total;
    else
        line.amount = round_money(line.effective_qty * unit_cost);
    line.vat_rate = std::clamp<std::int32_t>(item.vat_percent, 0, 100);
    line.vat = (line.amount < 1 || item.vat_percent < 1) ? 0 : percent_of_amount_rounded(line.amount, line.vat_rate);
    return line;
}

PoDocumentTotals value_purchase_order_document(const PurchaseOrder& order, std::span<const PurchaseOrderItem> items) {
    PoDocumentTotals t;
    t.lines.reserve(items.size());
    for (const auto& item : items) {
        PoDocumentLine line = value_po_document_line(item);
        // Lines below 1 carry no VAT, so skipping them here keeps the groups adding up to
        // vat_total while nothing saturates.
        if (line.amount >= 1) {
            t.subtotal = add_money_saturating(t.subtotal, line.amount);
            t.vat_groups[line.vat_rate] = add_money_saturating(t.vat_groups[line.vat_rate], line.vat);
        }
        t.vat_total = add_money_saturating(t.vat_total, line.vat);
        t.touched = t.touched || line.touched;
        t.lines.push_back(line);
    }
    const std::int64_t sum = add_money_saturating(t.subtotal, t.vat_total);
    // A touched order keeps its computed sum even at 0, so a fully rejected order does not fall
    // back to the stored total.
    if (t.touched)
        t.grand_total = std::max<std::int64_t>(sum, 0);
    else if (t.subtotal < 1)
        t.grand_total = std::max<std::int64_t>(order.total_amount, 0);
    else
        t.grand_total = sum;
    return t;
}

// Start pos at groups.begin() and leave the map unchanged between calls. On return pos is already
// past the group handed out. A rate of 8 with amount 0 is still returned; rate 0 with amount 0 is
// not.
std::optional<PoVatGroupLine> next_po_pdf_vat_group(const PoVatGroups& groups, PoVatGroups::const_iterator& pos) {
    while (pos != groups.end()) {
        const auto [rate, amount] = *pos++;
        if (rate < 1 && amount < 1) continue;
        return PoVatGroupLine{rate, amount};
    }
    return std::nullopt;
}

Supplier po_document_supplier_or_default(const std::optional<Supplier>& supplier, const PurchaseOrder& order) {
    if (supplier) return *supplier;
    Supplier s;
    s.name = order.supplier_name;
    s.company_name = order.supplier_name;
    return s;
}

std::optional<std::string> first_nonblank_grn_note(std::span<const GoodsReceipt> receipts) {
    for (const auto& r : receipts)
        if (std::string note = b2b::printable_note(r.note); !note.empty()) return note;
    return std::nullopt;
}

std::string po_lines_receipt_date_source(const PurchaseOrder& order) {
    if (!is_blank(order.updated_at)) return trim_text(order.updated_at);
    if (!is_blank(order.order_date)) return trim_text(order.order_date);
    return today_date_text();
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) { return lower_text(a) == lower_text(b); }

}  // namespace zarem
