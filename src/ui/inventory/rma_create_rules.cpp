/*
 * Prepares the choices for a new return or warranty ticket and checks the entered form before a
 * request is made from it. rma_source_options builds the list of goods to pick from, and
 * check_warranty_ticket later resolves the chosen index against that list. check_commercial_return
 * works on the lines of one delivery note instead and prices each through
 * commercial_return_unit_refund. Both checks return either a filled request or a message for the
 * user, and stop at the first problem.
 */
#include "ui/inventory/rma_create_rules.h"

#include <cmath>

#include <fmt/format.h>

#include "models/json_columns.h"
#include "ui/inventory/dn_rules.h"
#include "models/money.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem::ui::inventory {

// Entries come in a fixed order: delivery lines, quarantined stock, then the remaining catalogue.
// A stored source index is a position in this list, so the same list must be handed to
// check_warranty_ticket. Each catalogue item lands in exactly one of the last two groups, and may
// also appear under its deliveries.
std::vector<RmaSourceEntry> rma_source_options(std::span<const ReturnableDeliveryNote> notes,
                                               std::span<const CatalogItem> items) {
    std::vector<RmaSourceEntry> out;
    for (const ReturnableDeliveryNote& n : notes) {
        for (const DeliveryNoteItem& d : n.items) {
            // Delivered 5 and returned 2 leaves 3; a line returned beyond its delivery is clamped
            // to 0 and dropped below.
            const double left = std::max(d.delivered_qty - d.returned_qty, 0.0);
            // Written as a negated comparison so that a NaN quantity is skipped too; the tolerance
            // drops rounding remainders.
            if (!(left > 1e-6)) continue;
            RmaSourceEntry e;
            e.label = fmt::format("{} · {} · {} {} ({})", n.dn_code, n.customer_name, d.sku, d.item_name,
                                  format_quantity(left));
            e.sku = d.sku;
            e.item_name = d.item_name;
            e.unit = d.unit;
            e.catalog_item_id = d.catalog_item_id;
            e.dn_id = n.dn_id;
            e.so_id = n.so_id;
            e.customer_id = n.customer_id;
            e.max_qty = left;
            // Proposes one unit, or the whole remainder when less is left: 3 gives 1, 0.5 gives
            // 0.5.
            e.default_qty = std::min(left, 1.0);
            e.qty_text = format_quantity_box(e.default_qty);
            const std::vector<std::string> serials = parse_json_text_list(d.serial_numbers);
            // Only the first serial of the line is offered, even when several were delivered.
            if (!serials.empty()) e.serial = serials.front();
            out.push_back(std::move(e));
        }
    }
    for (const CatalogItem& it : items) {
        if (!(it.warranty_hold_qty > 1e-9)) continue;
        RmaSourceEntry e;
        e.label = fmt::format("Kho cách ly BH · {} · {} (Cách ly: {})", it.sku, it.name, format_quantity(it.warranty_hold_qty));
        e.sku = it.sku;
        e.item_name = it.name;
        e.unit = it.unit;
        e.catalog_item_id = it.id;
        // Together with max_qty, this flag limits a later vendor return to the quantity held in
        // quarantine.
        e.quarantined = true;
        e.max_qty = it.warranty_hold_qty;
        e.default_qty = std::min(it.warranty_hold_qty, 1.0);
        e.qty_text = format_quantity_box(e.default_qty);
        out.push_back(std::move(e));
    }
    for (const CatalogItem& it : items) {
        // The same threshold as in the loop above, so no item is listed both as quarantined and as
        // plain catalogue.
        if (it.warranty_hold_qty > 1e-9) continue;
        RmaSourceEntry e;
        e.label = fmt::format("Danh mục · {} · {}", it.sku, it.name);
        e.sku = it.sku;
        e.item_name = it.name;
        e.unit = it.unit;
        e.catalog_item_id = it.id;
        // No maximum or delivery note is set, so the quantity bounds in check_warranty_ticket do
        // not apply to such an entry.
        out.push_back(std::move(e));
    }
    return out;
}

// Without a linked order line, the line's own unit refund is used and `qty` plays no part.
// Otherwise the refund is worked out from the order line's quantity, total and prices for the
// quantity being returned.
std::int64_t commercial_return_unit_refund(const CommercialReturnLine& l, double qty) {
    if (!l.so_item) return l.unit_gross_refund;
    b2b::ReturnedOrderLinePrice price;
    price.ordered_qty = l.so_item->ordered_qty;
    price.line_total = l.so_item->line_total;
    price.net_unit_price = l.so_item->net_unit_price;
    price.unit_price = l.so_item->unit_price;
    price.vat_percent = static_cast<std::int32_t>(l.vat_percent);
    return b2b::sales_return_line_refund(0, qty, price).unit_refund_price;
}

// Lines left blank or at zero are skipped, so a partial return needs only the returned lines
// filled in. At least one positive line must remain.
Result<b2b::NewSalesReturn> check_commercial_return(std::optional<std::size_t> selected,
                                                    std::span<const ReturnableDeliveryNote> notes,
                                                    std::span<const CommercialReturnLine> lines,
                                                    const std::string& note) {
    if (!selected || *selected >= notes.size())
        return fail("Vui lòng chọn Phiếu xuất kho (DN) để lập phiếu trả hàng thương mại.");
    const ReturnableDeliveryNote& dn = notes[*selected];
    b2b::NewSalesReturn req;
    req.dn_id = dn.dn_id;
    req.so_id = dn.so_id;
    req.customer_id = dn.customer_id;
    req.note = trim_text(note);
    for (const CommercialReturnLine& l : lines) {
        const std::string text = trim_text(l.qty_text);
        if (text.empty()) continue;
        const std::optional<double> qty = parse_typed_quantity(text);
        if (!qty || !std::isfinite(*qty)) return fail(fmt::format("Số lượng trả không hợp lệ cho \"{}\".", l.item_name));
        // Must precede the zero test below, which would otherwise drop a typed -2 silently instead
        // of reporting it. Values within 1e-9 of zero count as zero.
        if (*qty < -1e-9) return fail(fmt::format("Số lượng trả không được âm cho \"{}\".", l.item_name));
        if (*qty <= 1e-9) continue;
        ZTRY(check_whole_unit_quantity(*qty, l.unit, fmt::format("Số lượng trả của \"{}\"", l.item_name)));
        // The tolerance absorbs rounding: against a maximum of 3, 3.0000005 passes and 3.01 fails.
        if (*qty > l.max_qty + 1e-6)
            return fail(fmt::format("\"{}\" vượt SL còn có thể trả trên DN ({} > {}).", l.item_name,
                                    format_quantity(*qty), format_quantity(l.max_qty)));
        // The values are matched to the line's fields by position, so their order must follow that
        // struct's declaration.
        req.lines.push_back({l.dn_item_id, l.catalog_item_id, l.sku, l.item_name, l.unit, l.condition, "", *qty,
                             commercial_return_unit_refund(l, *qty)});
    }
    if (req.lines.empty()) return fail("Vui lòng nhập SL trả > 0 cho ít nhất 1 dòng hàng trên phiếu DN.");
    return req;
}

// The source index is only a hint: the typed SKU and name decide whether the entry still applies.
// Without a source the ticket is a free entry, with no links to a delivery, order or customer.
Result<b2b::NewRmaTicket> check_warranty_ticket(const WarrantyTicketInput& in, std::span<const RmaSourceEntry> sources) {
    const std::string sku = trim_text(in.sku);
    const std::string name = trim_text(in.item_name);
    // Either of the two is enough to identify the goods.
    if (sku.empty() && name.empty()) return fail("Vui lòng chọn dòng DN hoặc nhập Tên hàng / SKU.");
    const std::optional<double> qty = parse_typed_quantity(in.qty_text);
    if (!qty || !std::isfinite(*qty)) return fail("Số lượng RMA không hợp lệ.");
    if (*qty <= 1e-9) return fail("Số lượng RMA phải lớn hơn 0.");
    const RmaSourceEntry* source = nullptr;
    // An edited SKU or name means a free entry; only the letter case may differ.
    if (in.source_index && *in.source_index < sources.size()) {
        const RmaSourceEntry& e = sources[*in.source_index];
        // Typing "abc-1" for "ABC-1" keeps the source if the name matches as well; any other
        // change leaves `source` null, and with it go the limits and ids taken from it.
        if (equals_ignore_ascii_case(trim_text(e.sku), sku) && equals_ignore_ascii_case(trim_text(e.item_name), name))
            source = &e;
    }
    // Applies only to goods picked from quarantine; a vendor return of a delivery line is bounded
    // by the next check instead.
    if (in.ticket_type == "rtv" && source && source->quarantined && source->max_qty &&
        *qty > *source->max_qty + 1e-6)
        return fail(fmt::format("Số lượng trả NCC ({}) vượt quá SL đang cách ly bảo hành ({}).", format_quantity(*qty),
                                format_quantity(*source->max_qty)));
    // A claim on a delivery line covers what was delivered and not taken
    // back, the bound the commercial return holds its lines to.
    if (source && source->dn_id && source->max_qty && *qty > *source->max_qty + 1e-6)
        return fail(fmt::format("Số lượng RMA vượt SL còn trên DN ({} > {}).", format_quantity(*qty),
                                format_quantity(*source->max_qty)));
    // The whole-unit rule needs the source's unit, so a free entry is not tested, and vendor
    // returns are exempt.
    if (source && in.ticket_type != "rtv") ZTRY(check_whole_unit_quantity(*qty, source->unit, "Số lượng RMA"));
    b2b::NewRmaTicket req;
    req.ticket_type = in.ticket_type;
    // Copied only for a vendor return, as the swap serial below is only for a hot swap, so a value
    // left in the form from another ticket type is not passed on.
    if (in.ticket_type == "rtv") req.supplier_id = in.supplier_id;
    if (source) {
        req.catalog_item_id = source->catalog_item_id;
        req.dn_id = source->dn_id;
        req.so_id = source->so_id;
        req.customer_id = source->customer_id;
    }
    // Keeps the SKU and name as typed, including letter case, even when a source matched.
    req.sku = sku;
    req.item_name = name;
    req.serial_no = trim_text(in.serial);
    if (in.ticket_type == "hot_swap") req.swap_serial_no = trim_text(in.swap_serial);
    req.note = trim_text(in.note);
    req.qty = *qty;
    return req;
}

Result<std::int64_t> rma_amount_to_hand_on(std::string_view text) {
    return read_money_field(text, kRmaAmountLabel);
}

}  // namespace zarem::ui::inventory
