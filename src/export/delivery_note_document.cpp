/*
 * Gathers a delivery note, its sales order and the order's other notes, then works out the
 * quantities its documents print. Loading and computing are separate: load_delivery_note_sources
 * does the reading, and build_delivery_note_document works from the loaded record alone. The
 * builder sums the notes that count per sales-order line id, then looks up each line of the
 * printed note in that sum.
 */
#include "export/delivery_note_document.h"

#include "db/b2b_ops/note_markers.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/company_settings_store.h"
#include "models/json_strict.h"
#include "utils/text.h"

namespace zarem {
namespace {

// NaN and infinite quantities count as nothing here and in finite_floored, so one bad stored value
// cannot spread into the totals.
bool counts_as_positive(double v) { return std::isfinite(v) && v > 0; }
double finite_floored(double v) { return std::isfinite(v) ? std::max(v, 0.0) : 0.0; }

// The cancelled test comes first, so a cancelled note does not count even for itself; the builder
// makes up for that by never going below the line's own quantity.
bool note_counts(const DeliveryNote& note, const DeliveryNote& other) {
    const std::string status = ascii_lower(trim_text(other.status));
    if (status == "cancelled") return false;
    if (status == "pending_dispatch" && other.id != note.id) return false;
    if (note.id > 0) return other.id <= note.id;
    if (note.id == 0) return equals_ignore_ascii_case(other.dn_code, note.dn_code);
    return true;
}

}  // namespace

std::map<std::int64_t, double> cumulative_delivered_by_so_line(const DeliveryNote& note,
                                                               const std::vector<b2b::DeliveryNoteWithItems>& notes) {
    std::map<std::int64_t, double> delivered;
    for (const auto& other : notes) {
        if (!note_counts(note, other.note)) continue;
        for (const auto& line : other.items)
            if (counts_as_positive(line.delivered_qty)) delivered[line.so_item_id] += line.delivered_qty;
    }
    return delivered;
}

// One element that is not a text makes the whole stored text come back, so no serial is dropped
// silently.
std::string delivery_serials_display(std::string_view serial_numbers) {
    const std::string text = trim_text(serial_numbers);
    if (text.empty() || text == "[]") return {};
    const auto parsed = parse_json_within_depth(text);
    if (parsed.is_discarded() || !parsed.is_array()) return text;
    std::string out;
    for (const auto& element : parsed) {
        if (!element.is_string()) return text;
        const std::string serial = trim_text(element.get_ref<const std::string&>());
        if (serial.empty()) continue;
        if (!out.empty()) out += ", ";
        out += serial;
    }
    return out;
}

DeliveryNoteDocument build_delivery_note_document(const DeliveryNoteSources& sources) {
    DeliveryNoteDocument doc;
    doc.settings = sources.settings;
    doc.note = sources.note.note;
    doc.order = sources.order.order;
    doc.customer = sources.order.customer;
    doc.so_code = trim_text(doc.note.so_code);
    if (doc.so_code.empty()) doc.so_code = trim_text(doc.order.so_code);

    std::unordered_map<std::int64_t, const SalesOrderItem*> so_lines;
    // emplace keeps the first line when an id occurs twice. The pointers refer into sources, which
    // outlives the map.
    for (const auto& item : sources.order.items) so_lines.emplace(item.id, &item);
    const auto cumulative = cumulative_delivered_by_so_line(doc.note, sources.order_notes);

    for (const auto& item : sources.note.items) {
        const SalesOrderItem* so_line = nullptr;
        if (auto it = so_lines.find(item.so_item_id); it != so_lines.end()) so_line = it->second;

        DeliveryNoteDocumentLine line;
        line.sku = trim_text(item.sku);
        line.item_name = item.item_name;
        line.unit = item.unit;
        // The quantity kept on the note wins; the order line serves only when that is zero,
        // negative or not finite.
        if (counts_as_positive(item.ordered_qty))
            line.ordered = item.ordered_qty;
        else if (so_line && std::isfinite(so_line->ordered_qty))
            line.ordered = std::max(so_line->ordered_qty, 0.0);
        line.delivered = finite_floored(item.delivered_qty);
        if (!sources.order_notes.empty()) {
            const auto it = cumulative.find(item.so_item_id);
            // Ordered 10, an earlier note of 4 and this one of 3 give 7 to date and 3 remaining.
            // If this note is cancelled, the sum holds only 4, and the larger of 4 and 3 is
            // printed.
            line.delivered_to_date = std::max(it == cumulative.end() ? 0.0 : it->second, line.delivered);
        } else if (so_line && std::isfinite(so_line->delivered_qty)) {
            // Without the order's notes, the delivered quantity stored on the order line stands in
            // for the sum.
            line.delivered_to_date = std::max(so_line->delivered_qty, line.delivered);
        } else {
            line.delivered_to_date = line.delivered;
        }
        line.remaining = std::max(line.ordered - line.delivered_to_date, 0.0);
        line.serials = delivery_serials_display(item.serial_numbers);
        doc.total_delivered += line.delivered;
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

Result<DeliveryNoteSources> load_delivery_note_sources(const db::SharedDatabase& shared,
                                                       const b2b::DeliveryNoteBundle& note, std::int64_t so_id) {
    DeliveryNoteSources sources;
    // Settings and sibling notes have fallbacks, so failing to read them does not stop the
    // document; the order has none.
    sources.settings = load_company_settings(shared).value_or(default_company_settings());
    auto order = ZTRY(b2b::load_sales_order_with_customer_locked(shared, so_id));
    if (!order) return fail(fmt::format(fmt::runtime(kDeliveryNoteOrderMissingFormat), so_id));
    sources.order = std::move(*order);
    sources.order_notes = b2b::list_delivery_notes_for_sales_order(shared, so_id)
                              .value_or(std::vector<b2b::DeliveryNoteWithItems>{});
    sources.note = note;
    return sources;
}

Result<DeliveryNoteDocument> prepare_delivery_note_document(const db::SharedDatabase& shared,
                                                            const b2b::DeliveryNoteBundle& note,
                                                            std::int64_t so_id) {
    return build_delivery_note_document(ZTRY(load_delivery_note_sources(shared, note, so_id)));
}

// A note carries one of two markers, depending on how it was cancelled; the second is tried only
// when the first gives no reason.
std::string delivery_note_void_reason(const DeliveryNote& note) {
    std::string reason = b2b::marker_line_reason(note.note, b2b::kNoteMarkerDeliveryCancelled);
    if (reason.empty()) reason = b2b::marker_line_reason(note.note, b2b::kNoteMarkerPendingDeliveryCancelled);
    return reason;
}

}  // namespace zarem
