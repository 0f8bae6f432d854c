/*
 * Translates the stored codes of return and warranty tickets into labels, tones and yes/no rules,
 * and condenses a ticket's amounts into one badge. The status label builds on rma_status_tone and
 * overrides it in a single case. The accounting badge first settles which vendor amount may be
 * shown, then picks wording by ticket type. All functions work only from their arguments and
 * change no ticket.
 */
#include "ui/inventory/rma_codes.h"

#include <fmt/format.h>

#include "export/export_labels.h"
#include "ui/inventory/inventory_rules.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::inventory {

namespace {

std::string lowered(std::string_view text) { return ascii_lower(trim_text(text)); }
// Only `text` is normalised, so `code` must be written in lower case without outer spaces.
bool same_code(std::string_view text, std::string_view code) { return lowered(text) == code; }

}  // namespace

// Compares the raw code, so "RTV" or " rtv" yields "Khác" here although
// rma_ticket_visible_for_role takes both for a vendor return.
std::string_view rma_ticket_type_label(std::string_view t) {
    if (t == "sales_return_good") return "Trả hàng thương mại — Hàng nguyên vẹn";
    if (t == "sales_return_defective") return "Trả hàng thương mại — Hàng lỗi";
    if (t == "warranty_repair") return "Bảo hành sửa chữa (0đ)";
    if (t == "hot_swap") return "Đổi nóng bảo hành (0đ)";
    if (t == "rtv") return "Trả hàng NCC (RTV)";
    return "Khác";
}

// The result points at a string literal, not into the local `o`, so it stays valid after the
// return.
std::string_view rma_resolution_label(std::string_view outcome) {
    const std::string o = lowered(outcome);
    if (o == "return_repaired_to_customer") return "Trả máy đã sửa cho khách";
    if (o == "vendor_replace_to_stock") return "Hãng đổi mới nhập kho";
    if (o == "vendor_ap_credit") return "Hãng đối trừ công nợ AP";
    if (o == "scrap_writeoff") return "Thanh lý / Hủy";
    return "";
}

// Several spellings of a stage share a tone, such as "sent_to_vendor" and "sent_vendor". An
// unknown status stays neutral.
BadgeTone rma_status_tone(std::string_view status) {
    const std::string s = lowered(status);
    if (s == "open" || s == "pending" || s == "received") return BadgeTone::Warning;
    if (s == "inspecting") return BadgeTone::Info;
    if (s == "sent_to_vendor" || s == "sent_vendor" || s == "in_progress" || s == "processing")
        return BadgeTone::Accent;
    if (s == "resolved" || s == "closed" || s == "completed") return BadgeTone::Success;
    if (s == "cancelled" || s == "rejected") return BadgeTone::Danger;
    return BadgeTone::Neutral;
}

// A resolved hot swap whose hold is not released still waits to go to the manufacturer, so it
// shows as a warning. This test must come first, since the plain status "resolved" would give the
// success tone.
RmaStatusLabel rma_status_label_and_tone(const RmaTicket& t) {
    if (same_code(t.ticket_type, "hot_swap") && same_code(t.status, "resolved") && t.hold_released == 0)
        return {"Đã đổi / Chờ gửi hãng", BadgeTone::Warning};
    return {rma_status_label(t.status), rma_status_tone(t.status)};
}

// "resolved" is not final, although it shares the success tone with "closed".
bool rma_status_is_final(std::string_view status) {
    const std::string s = lowered(status);
    return s == "closed" || s == "cancelled";
}

// An intact sales return, an unknown type or a cancellation needs no outcome.
bool rma_needs_closure_outcome(std::string_view ticket_type, std::string_view target_status) {
    const std::string t = lowered(ticket_type);
    const std::string s = lowered(target_status);
    const bool settling_type = t == "warranty_repair" || t == "rtv" || t == "sales_return_defective" || t == "hot_swap";
    return settling_type && (s == "resolved" || s == "closed");
}

// The branches run from vendor return to warranty claim to customer credit, and the first that
// applies decides.
RmaAccountingBadge rma_accounting_badge(const RmaTicket& t, bool unmasked) {
    const bool vendor_credit = same_code(t.closure_outcome, "vendor_ap_credit");
    const bool rtv = same_code(t.ticket_type, "rtv");
    // Stays 0 for a masked role, so the vendor amount cannot reach its badge. The explicit vendor
    // credit wins; the credit note amount stands in only for a vendor return or a vendor credit
    // outcome. A "rtv" ticket with no vendor credit and a credit note of 500 therefore has ap =
    // 500.
    std::int64_t ap = 0;
    if (unmasked) {
        if (t.vendor_ap_credit_amount > 0)
            ap = t.vendor_ap_credit_amount;
        else if (rtv || vendor_credit)
            ap = t.credit_note_amount;
    }
    // Handled before the customer credit branch, so a vendor return's credit note amount is never
    // shown as AR.
    if (rtv) {
        if (!unmasked) return {"Đổi trả nội bộ", "neutral"};
        if (ap > 0) return {fmt::format("AP -{} đ", format_thousands_dot(ap)), "green"};
        return {"AP: 0 đ", "neutral"};
    }
    // A credit note amount alone does not alter the warranty badge; only a vendor credit does.
    if (is_warranty_claim_ticket_type(t.ticket_type)) {
        if (unmasked && ap > 0 && (vendor_credit || t.vendor_ap_credit_amount > 0))
            return {fmt::format("AP -{} đ", format_thousands_dot(ap)), "green"};
        return {"Bảo hành 0đ", "blue"};
    }
    // A masked role sees the customer side alone, even when the ticket also carries a vendor
    // credit.
    if (t.credit_note_amount > 0) {
        if (unmasked && t.vendor_ap_credit_amount > 0)
            return {fmt::format("AR -{} · AP -{}", format_thousands_dot(t.credit_note_amount),
                                format_thousands_dot(t.vendor_ap_credit_amount)),
                    "green"};
        return {fmt::format("AR -{} đ", format_thousands_dot(t.credit_note_amount)), "green"};
    }
    if (unmasked && vendor_credit && ap > 0) return {fmt::format("AP -{} đ", format_thousands_dot(ap)), "green"};
    return {"CN: 0 đ", "neutral"};
}

bool rma_ticket_visible_for_role(std::string_view ticket_type, bool unmasked) {
    return unmasked || !equals_ignore_ascii_case(trim_text(ticket_type), "rtv");
}

// The text is returned unfolded, unlike ledger_search_haystack, so it must not be compared
// directly with folded words. Spaces keep neighbouring fields from merging into one word.
std::string rma_ticket_search_haystack(const RmaTicket& t, std::span<const RmaTicketItem> lines) {
    std::string h = t.rma_code;
    for (const std::string* f : {&t.serial_no, &t.swap_serial_no, &t.dn_code, &t.so_code, &t.customer_name, &t.sku,
                                 &t.item_name, &t.note}) {
        h += ' ';
        h += *f;
    }
    for (const RmaTicketItem& l : lines) {
        h += ' ';
        h += l.sku;
        h += ' ';
        h += l.item_name;
    }
    return h;
}

bool rma_ticket_matches_search(const RmaTicket& t, std::span<const RmaTicketItem> lines, std::string_view query) {
    // A blank query matches every ticket without building the haystack.
    if (trim_text(query).empty()) return true;
    return folded_text_contains_all_words(rma_ticket_search_haystack(t, lines), query);
}

}  // namespace zarem::ui::inventory
