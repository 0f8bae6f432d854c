/*
 * Turns an order and its linked records into amounts, short Vietnamese labels and tones, with no
 * stored state and no database access of its own. Quantities are doubles and are compared through
 * one shared tolerance, while money stays in whole integers and remainders stop at zero. The step
 * and badge functions test their cases in order and return at the first match, so moving a test
 * changes what the user reads. The whole-order discount flag worked out with the figures is also
 * an input of the line cells.
 */
#include "ui/quote_builder/dialogs/so_detail_figures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "models/money.h"
#include "models/permissions.h"
#include "ui/quote_builder/helpers.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

namespace {

// Quantities at or below this count as none, so that rounding left over from adding and
// subtracting doubles does not show as stock still to deliver or still held.
constexpr double kZeroQty = 1e-9;

bool is_cancelled(const SalesOrder& o) { return o.status == "cancelled"; }

// Makes " Paid " and "paid" compare equal; the badge functions match on this form, not on the raw
// text.
std::string status_key(std::string_view s) { return ascii_lower(trim_text(s)); }

}  // namespace

// Example: total 1000, one live return credited 200 and 500 paid leave 300 to collect; with 900
// paid the sum is -100 and the result is 0.
SoDetailFigures so_detail_figures(const SalesOrder& o, const std::vector<RmaTicket>& tickets) {
    SoDetailFigures f;
    f.cancelled = is_cancelled(o);
    for (const RmaTicket& t : tickets) {
        if (t.status == "cancelled") continue;
        // Other ticket types carry no credit towards what the customer owes.
        if (t.ticket_type != "sales_return_good" && t.ticket_type != "sales_return_defective") continue;
        // A negative credit counts as 0, so it cannot raise the debt, and the sum stops at the
        // integer limit instead of wrapping.
        f.returns_credit = add_money_saturating(f.returns_credit, std::max<std::int64_t>(t.credit_note_amount, 0));
    }
    // A cancelled order keeps the default remainder of 0, whatever was paid; the deposit and
    // delivery figures below are still worked out for it.
    if (!f.cancelled) {
        const std::int64_t owed = o.total_amount - f.returns_credit - o.paid_amount;
        f.receivable_remainder = std::max<std::int64_t>(owed, 0);
    }
    f.deposit_remainder = std::max<std::int64_t>(o.deposit_required - o.deposit_paid, 0);
    f.left_to_deliver = std::max(o.tot_ord - o.tot_del, 0.0);
    f.something_to_deliver = f.left_to_deliver > kZeroQty;
    // The subtotal must be at least 1, otherwise an order with subtotal 0 and discount 0 would
    // count as fully discounted.
    f.whole_order_discount = o.subtotal >= 1 && o.discount_amount >= o.subtotal;
    return f;
}

// A quote code wins as the label; a quote id without a code gets the general label. Either one
// marks the step as done.
SoFlowStep so_quote_step(const SalesOrder& o) {
    const std::string code = trim_text(o.quote_code);
    const bool linked = o.quote_id && *o.quote_id >= 1;
    SoFlowStep s;
    s.text = !code.empty() ? code : linked ? std::string("Báo giá gốc") : std::string("Đơn trực tiếp");
    s.state = linked || !code.empty() ? FlowStepState::Done : FlowStepState::Skipped;
    return s;
}

SoFlowStep so_order_step(const SalesOrder& o) {
    FlowStepState state = FlowStepState::Current;
    if (is_cancelled(o)) state = FlowStepState::Attention;
    else if (o.status == "delivered" || o.status == "completed") state = FlowStepState::Done;
    return {o.so_code, state};
}

// Linked purchase orders decide the step first; stock is looked at when there are none. One order
// still open is enough for "đang mua", and the number shown counts the whole list, not just the
// open ones.
SoFlowStep so_purchase_step(const SalesOrder& o, const std::vector<b2b::PurchaseOrderWithItems>& pos) {
    if (!pos.empty()) {
        const bool buying = std::any_of(pos.begin(), pos.end(), [](const auto& p) {
            const std::string& st = p.order.status;
            return st != "received" && st != "closed_short" && st != "closed";
        });
        if (buying) return {fmt::format("{} PO đang mua", format_count(pos.size())), FlowStepState::Current};
        return {fmt::format("{} PO đã nhận", format_count(pos.size())), FlowStepState::Done};
    }
    // Example: 10 ordered, 4 delivered and 3 reserved leave 3 uncovered, which asks for attention;
    // with 6 reserved the order is covered from stock.
    if (!is_cancelled(o) && o.tot_ord > o.tot_del + o.tot_res + kZeroQty) return {"Thiếu hàng", FlowStepState::Attention};
    return {"Sẵn kho", FlowStepState::Skipped};
}

// Notes waiting for dispatch are counted apart from those that went out, and cancelled notes in
// neither. The order's own totals decide full delivery; the note counts fill the label and tell a
// partial delivery from a waiting one.
SoFlowStep so_delivery_step(const SalesOrder& o, const std::vector<b2b::DeliveryNoteWithItems>& notes) {
    std::size_t done = 0, waiting = 0;
    for (const auto& n : notes) {
        if (n.note.status == "pending_dispatch") ++waiting;
        else if (n.note.status != "cancelled") ++done;
    }
    if (is_cancelled(o)) return {"Đã hủy", FlowStepState::Skipped};
    // An order with nothing ordered must not pass as delivered merely because 0 covers 0.
    if (o.tot_ord > kZeroQty && o.tot_del + kZeroQty >= o.tot_ord)
        return {fmt::format("Đã giao ({} DN)", done), FlowStepState::Done};
    if (o.tot_del > kZeroQty || done != 0) return {fmt::format("Giao 1 phần ({} DN)", done), FlowStepState::Current};
    if (waiting != 0) return {fmt::format("Chờ xuất ({} YC)", waiting), FlowStepState::Attention};
    return {"Chưa xuất kho", FlowStepState::Pending};
}

// Payment in full is not enough for Done: what was delivered must be invoiced too. With 5
// delivered and 3 invoiced a paid order stays Current; with 5 invoiced it is Done. A total below 1
// never counts as paid in full.
SoFlowStep so_receivable_step(const SalesOrder& o) {
    const bool cancelled = is_cancelled(o);
    if (cancelled) return {"Đã hủy", FlowStepState::Skipped};
    if (o.total_amount >= 1 && o.paid_amount >= o.total_amount) {
        if (o.tot_del > kZeroQty && o.tot_inv + kZeroQty >= o.tot_del) return {"Đã thu & HĐĐT", FlowStepState::Done};
        return {"Đã thu đủ", FlowStepState::Current};
    }
    if (o.paid_amount >= 1 || o.tot_inv > kZeroQty) return {"Đang thu / HĐ", FlowStepState::Current};
    return {"Chờ thu / HĐ", FlowStepState::Pending};
}

SoBadge so_deposit_badge(std::string_view deposit_status) {
    const std::string s = status_key(deposit_status);
    if (s == "not_required") return {"Không yêu cầu cọc", BadgeTone::Neutral};
    if (s == "unpaid") return {"Chưa cọc", BadgeTone::Danger};
    if (s == "partial") return {"Cọc 1 phần", BadgeTone::Warning};
    if (s == "paid") return {"Đã đủ cọc", BadgeTone::Success};
    if (s == "overridden") return {"Ngoại lệ công nợ", BadgeTone::Info};
    return {"Chưa xác định", BadgeTone::Neutral};
}

// An end time that cannot be formatted gives no badge, the same as a blank one. The caller passes
// the current time, so the urgency follows from the arguments.
std::optional<SoBadge> so_reservation_badge(const SalesOrder& o, Instant now) {
    if (is_cancelled(o) || o.tot_res <= kZeroQty || is_blank(o.reservation_expires_at)) return std::nullopt;
    auto shown = format_timestamp_vn_at(o.reservation_expires_at, now);
    if (!shown) return std::nullopt;
    switch (shown->urgency) {
        case TimeUrgency::Later: return SoBadge{fmt::format("Hạn giữ chỗ: {}", shown->text), BadgeTone::Neutral};
        case TimeUrgency::WithinDay:
            return SoBadge{fmt::format("Sắp hết giữ chỗ: {}", shown->text), BadgeTone::Warning};
        case TimeUrgency::Due: return SoBadge{fmt::format("Quá hạn giữ chỗ: {}", shown->text), BadgeTone::Danger};
    }
    return std::nullopt;
}

SoDetailRights so_detail_rights(UserRole role) {
    const auto p = quote_builder_permissions_for_role(role);
    SoDetailRights r;
    r.not_sales = role != UserRole::Sales;
    r.not_purchasing = role != UserRole::Purchasing;
    r.view_cost = p.can_view_internal_cost;
    r.warehouse = role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Purchasing;
    r.edit_order = p.can_create_sales_order;
    // Either permission is enough to extend the hold, so this can be true where edit_order is
    // false.
    r.extend = p.can_create_sales_order || p.can_release_reservation;
    r.record_receipt = p.can_record_receipt;
    r.request_dispatch = role == UserRole::Sales;
    return r;
}

// The net price is worked back from the line value so that the two cells agree: a value of 1000
// for 3 units shows 333. Without an ordered quantity there is nothing to divide by, and the stored
// prices are used.
SoDetailLineCells so_detail_line_cells(const SalesOrderItem& line, bool whole_order_discount) {
    SoDetailLineCells c;
    c.value = so_item_value_for_qty(line, line.ordered_qty, whole_order_discount);
    if (line.ordered_qty > kZeroQty) {
        const double per_unit = std::round(static_cast<double>(c.value) / line.ordered_qty);
        // Converting NaN or an out-of-range double to an integer is undefined in C++, so both are
        // caught first. The limit itself rounds up to 2^63 as a double, hence >= and not >.
        if (std::isnan(per_unit)) c.net_price = 0;
        else if (per_unit >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
            c.net_price = std::numeric_limits<std::int64_t>::max();
        else c.net_price = static_cast<std::int64_t>(per_unit);
    } else if (whole_order_discount) {
        c.net_price = 0;
    } else {
        // A stored net price below 1 counts as not set and gives way to the list price.
        c.net_price = line.net_unit_price >= 1 ? line.net_unit_price : line.unit_price;
    }
    return c;
}

// Cancelled and waiting notes are settled before the invoice test, so an invoice number on them
// does not change the label. On other notes a filled number is enough to show them as invoiced,
// whatever the status says.
SoBadge so_delivery_note_badge(const DeliveryNote& n) {
    const std::string s = status_key(n.status);
    if (s == "cancelled") return {"Đã hủy", dn_status_tone("cancelled")};
    if (s == "pending_dispatch") return {"Chờ Thủ kho xuất", dn_status_tone("pending_dispatch")};
    if (s == "invoiced" || !is_blank(n.einvoice_no)) return {"Đã xuất HĐĐT", dn_status_tone("invoiced")};
    return {"Đã xuất kho", dn_status_tone(n.status)};
}

SoBadge so_purchase_order_badge(std::string_view status) {
    const std::string s = status_key(status);
    // Stays as the label for a status that matches none of the cases below.
    std::string label = "Đang xử lý";
    if (s == "draft") label = "Nháp";
    else if (s == "ordered") label = "Đã đặt NCC";
    else if (s == "partially_received") label = "Nhận 1 phần";
    else if (s == "received") label = "Đã nhận đủ";
    else if (s == "closed" || s == "closed_short") label = "Đóng ngắn";
    else if (s == "cancelled") label = "Đã hủy";
    return {label, po_status_tone(status)};
}

BadgeTone so_rma_status_tone(std::string_view status) {
    const std::string s = status_key(status);
    if (s == "cancelled") return BadgeTone::Danger;
    if (s == "completed" || s == "closed" || s == "resolved") return BadgeTone::Success;
    return BadgeTone::Warning;
}

}  // namespace zarem::ui::quote_builder
