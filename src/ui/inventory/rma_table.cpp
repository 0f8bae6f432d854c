/*
 * Turns a return ticket and the user's role into the texts, badges, menu entries and button flags
 * that the table and the detail show. Nothing here touches widgets or the database, and no state
 * is kept between calls. For a table row, rma_row_rights comes first and its result feeds the
 * processing test and the menu; the detail functions take the role directly instead. Status and
 * type codes are matched as text, and an unknown code falls through to a neutral answer.
 */
#include "ui/inventory/rma_table.h"

#include <fmt/format.h>

#include "models/money.h"
#include "models/permissions.h"
#include "utils/vn_currency.h"
#include "ui/inventory/rma_codes.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem::ui::inventory {

namespace {
std::string lowered(std::string_view text) { return ascii_lower(trim_text(text)); }
}  // namespace

// The rights belong to a ticket, not to the role alone, because the export right depends on the
// type: Sales may export a "hot_swap" ticket but not one typed " RTV ", which is lowered to "rtv"
// before the comparison. The other three follow from the role's permissions.
RmaRowRights rma_row_rights(UserRole role, std::string_view ticket_type) {
    const InventoryPermissions p = inventory_permissions_for_role(role);
    RmaRowRights r;
    r.see_suppliers = p.can_view_full_ledger;
    r.process_any = p.can_create_rma;
    r.process_money = p.can_record_einvoices;
    r.export_voucher = p.can_export_rma_voucher && !(role == UserRole::Sales && lowered(ticket_type) == "rtv");
    return r;
}

RmaTypeBadge rma_type_badge(std::string_view t) {
    if (t == "sales_return_good") return {"Trả hàng tốt", BadgeTone::Success};
    if (t == "sales_return_defective") return {"Trả hàng lỗi", BadgeTone::Danger};
    if (t == "warranty_repair") return {"Bảo hành 0đ", BadgeTone::Info};
    if (t == "hot_swap") return {"Đổi nóng 0đ", BadgeTone::Info};
    if (t == "rtv") return {"Trả NCC (RTV)", BadgeTone::Accent};
    return {"Khác", BadgeTone::Neutral};
}

// Joins who the ticket concerns with the document it came from. The customer wins over the
// supplier, and the order code over the delivery note. With no customer, supplier "ABC" and only
// note "DN-5", the cell reads "NCC: ABC · DN-5"; without the right to see suppliers it reads just
// "DN-5".
std::string rma_partner_cell_text(const RmaTicket& t, bool see_suppliers) {
    std::string first = trim_text(t.customer_name);
    if (first.empty() && see_suppliers && !trim_text(t.supplier_name).empty())
        first = fmt::format("NCC: {}", trim_text(t.supplier_name));
    std::string second = trim_text(t.so_code);
    if (second.empty()) second = trim_text(t.dn_code);
    if (first.empty() && second.empty()) return "—";
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + " · " + second;
}

std::string rma_item_cell_text(const RmaTicket& t) {
    const std::string sku = trim_text(t.sku);
    return fmt::format("{}{} (SL: {})", sku.empty() ? std::string() : "[" + sku + "] ", t.item_name,
                       format_quantity(t.qty));
}

// A final status refuses every role before the rights are looked at. The money right then opens
// just the two sales returns and "rtv", so a warranty repair or hot swap needs process_any.
bool rma_row_may_process(const RmaTicket& t, const RmaRowRights& r) {
    if (rma_status_is_final(t.status)) return false;
    if (r.process_any) return true;
    const std::string type = lowered(t.ticket_type);
    return r.process_money && (type == "sales_return_good" || type == "sales_return_defective" || type == "rtv");
}

std::vector<RmaRowMenuItem> rma_row_menu(const RmaTicket& t, const RmaRowRights& r) {
    std::vector<RmaRowMenuItem> out;
    // Detail is listed here just for rows that may be processed, since their main button opens the
    // progress dialog. Other rows reach the detail through the main button itself.
    if (rma_row_may_process(t, r)) out.push_back({RmaRowEntry::Detail, "Xem chi tiết RMA"});
    if (r.export_voucher) {
        if (t.ticket_type != "rtv") {
            out.push_back({RmaRowEntry::CustomerPdf, "In Phiếu RMA — Giao Khách (PDF)"});
            out.push_back({RmaRowEntry::CustomerExcel, "Phiếu RMA — Giao Khách (Excel)"});
        }
        // Vendor copies need both the export right and sight of suppliers; the customer copies
        // above need the export right and a type other than "rtv".
        if (r.see_suppliers) {
            out.push_back({RmaRowEntry::VendorPdf, "In Phiếu RMA — Gửi Hãng/NCC (PDF)"});
            out.push_back({RmaRowEntry::VendorExcel, "Phiếu RMA — Gửi Hãng/NCC (Excel)"});
        }
    }
    if (!trim_text(t.so_code).empty()) out.push_back({RmaRowEntry::OpenOrder, "Mở Đơn hàng SO"});
    if (!trim_text(t.dn_code).empty()) out.push_back({RmaRowEntry::OpenNote, "Mở Phiếu xuất DN"});
    return out;
}

// Maps a status to the five step marks. "received" gives 0, 1, 2, 2, 2: the first step done, the
// second current, three to come. "inspecting" and "sent_vendor" share the third step as current. A
// cancelled ticket also gets its own last label, and an unknown status shows two steps done and
// none current.
RmaDetailStrip rma_detail_strip(std::string_view status) {
    const std::string s = lowered(status);
    RmaDetailStrip out;
    out.last_label = "Đóng phiếu";
    if (s == "received") out.states = {0, 1, 2, 2, 2};
    else if (s == "inspecting") out.states = {0, 0, 1, 2, 2};
    else if (s == "sent_vendor") out.states = {0, 0, 1, 2, 2};
    else if (s == "resolved") out.states = {0, 0, 0, 1, 2};
    else if (s == "closed") out.states = {0, 0, 0, 0, 0};
    else if (s == "cancelled") {
        out.states = {0, 3, 4, 4, 3};
        out.last_label = "Đã hủy";
    } else out.states = {0, 0, 2, 2, 2};
    return out;
}

std::vector<std::string> rma_detail_fact_lines(const RmaTicket& t, const std::optional<std::string>& vendor_name,
                                               UserRole role) {
    const bool sales = role == UserRole::Sales;
    std::vector<std::string> out;
    const std::string sku = trim_text(t.sku);
    if (!trim_text(t.item_name).empty() || !sku.empty())
        out.push_back(fmt::format("{}{} · SL: {}", sku.empty() ? std::string() : "[" + sku + "] ", t.item_name,
                                  format_quantity(t.qty)));
    // The blank test trims, but the value is printed as stored. fmt::runtime is needed because the
    // pattern arrives as a parameter, which the compile-time format check cannot accept.
    auto add = [&](const char* pattern, const std::string& value) {
        if (!trim_text(value).empty()) out.push_back(fmt::format(fmt::runtime(pattern), value));
    };
    add("Khách hàng: {}", t.customer_name);
    add("Serial nhận: {}", t.serial_no);
    add("Serial đổi nóng: {}", t.swap_serial_no);
    if (!sales) {
        add("Liên kết RTV NCC: {}", t.supplier_name);
        if (vendor_name && !trim_text(*vendor_name).empty()) {
            std::string line = "Gửi hãng / NCC: " + *vendor_name;
            if (!trim_text(t.vendor_sent_date).empty()) line += " (" + format_date_dmy(t.vendor_sent_date) + ")";
            if (!trim_text(t.vendor_tracking_note).empty()) line += " · " + t.vendor_tracking_note;
            out.push_back(line);
        }
        if (t.vendor_ap_credit_amount >= 1)
            out.push_back(fmt::format("Hãng đối trừ công nợ AP: {} đ", format_thousands_dot(t.vendor_ap_credit_amount)));
    }
    add("Ghi chú: {}", t.note);
    return out;
}

// The product is formed in double and rounded once at the end, so a fractional quantity keeps its
// share: 1.5 × 15001 is 22501.5 and gives 22502.
std::int64_t rma_line_amount(double qty, std::int64_t unit_refund_price) {
    return round_money(qty * static_cast<double>(unit_refund_price));
}

std::string rma_detail_line_text(const RmaTicketItem& l) {
    return fmt::format("SL: {} {} · Đơn giá hoàn: {} đ", format_quantity(l.qty),
                       trim_text(l.unit).empty() ? std::string("Cái") : l.unit,
                       format_thousands_dot(l.unit_refund_price));
}

std::string_view rma_detail_type_tone_name(std::string_view t) {
    if (t == "sales_return_good") return "green";
    if (t == "sales_return_defective") return "red";
    if (t == "warranty_repair" || t == "hot_swap") return "blue";
    if (t == "rtv") return "accent";
    return "neutral";
}

RmaDetailButtons rma_detail_buttons(const RmaTicket& t, UserRole role) {
    RmaDetailButtons b;
    const std::string type = lowered(t.ticket_type);
    const bool money = type == "sales_return_good" || type == "sales_return_defective" || type == "rtv";
    // Works from the role itself rather than RmaRowRights. An Accountant may advance an "rtv"
    // ticket but not a "warranty_repair" one, and a final status turns the button off for
    // everyone.
    b.advance = !rma_status_is_final(t.status) &&
                (role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Purchasing ||
                 (role == UserRole::Accountant && money));
    b.customer_copy = t.ticket_type != "rtv";
    b.vendor_copy = role != UserRole::Sales;
    b.open_order = !trim_text(t.so_code).empty();
    b.open_note = !trim_text(t.dn_code).empty();
    return b;
}

}  // namespace zarem::ui::inventory
