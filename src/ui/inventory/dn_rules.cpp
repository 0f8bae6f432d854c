/*
 * Works out which stock each sales order line may take and judges what the user typed before a
 * delivery note is written. Order lines and catalog items become rows, and those rows supply the
 * detail text, the fill quantity and the limits of the final check. The deposit rule is written
 * once and shared by the gate label, the picker suffix and that check, so the three agree for the
 * same order and tolerance. The picker works in two steps: folded search texts are built first,
 * then matched by position against the typed words. No state is kept between calls; results depend
 * on the arguments alone.
 */
#include "ui/inventory/dn_rules.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "models/json_columns.h"
#include "ui/inventory/inventory_rules.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/user_dates.h"
#include "utils/vn_currency.h"

namespace zarem::ui::inventory {
namespace {

// Folds only A to Z, byte by byte, so accented Vietnamese letters must match exactly: "abc" equals
// "ABC", but "đ" does not equal "Đ". The length test comes first because the loop indexes both
// strings with one counter.
bool equal_ascii_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// Tries the id, then the SKU, then the name, each over the whole list, so an id match later in the
// list beats an SKU match earlier in it. An id that is no longer in the catalog falls through to
// the SKU. The result points into `items` and holds only while that vector stays unchanged;
// nullptr means no match.
const CatalogItem* find_catalog_item_for_order_line(const SalesOrderItem& line, const std::vector<CatalogItem>& items) {
    if (line.catalog_item_id)
        for (const auto& it : items)
            if (it.id == *line.catalog_item_id) return &it;
    // A blank SKU skips this pass; otherwise it would match the first catalog item that also has
    // none.
    const std::string sku = trim_text(line.sku);
    if (!sku.empty())
        for (const auto& it : items)
            if (equal_ascii_ci(trim_text(it.sku), sku)) return &it;
    const std::string name = trim_text(line.item_name);
    if (!name.empty())
        for (const auto& it : items)
            if (equal_ascii_ci(trim_text(it.name), name)) return &it;
    return nullptr;
}

// Keeps two running balances per catalog item: physical stock and stock nobody has reserved.
// Example: stock 10, reserved 4, line A needs 6 and holds the 4, line B needs 5 and holds none. A
// may take 10 and opens with 6, which leaves 4 in stock and 4 free. B may then take 4 and opens
// with 4, not 5.
std::vector<DnCreateLineRow> build_delivery_note_line_rows(const std::vector<SalesOrderItem>& lines,
                                                           const std::vector<CatalogItem>& items) {
    std::unordered_map<std::int64_t, double> stock_left, free_left;
    std::vector<DnCreateLineRow> rows;
    for (const auto& line : lines) {
        // An over-delivered line counts as 0 left. The small threshold also drops lines whose
        // remainder is only floating-point residue.
        const double remaining = std::max(line.ordered_qty - line.delivered_qty, 0.0);
        if (remaining <= 0.000001) continue;
        DnCreateLineRow row;
        row.sku = line.sku;
        row.item_name = line.item_name;
        row.unit = trim_text(line.unit).empty() ? std::string("Cái") : line.unit;
        row.so_item_id = line.id;
        row.ordered_qty = line.ordered_qty;
        row.delivered_qty = line.delivered_qty;
        row.reserved_qty = line.reserved_qty;
        row.remaining_qty = remaining;
        if (const CatalogItem* item = find_catalog_item_for_order_line(line, items)) {
            // try_emplace sets a balance only for the first line of an item; later lines get what
            // the earlier ones left. The map references stay valid because nothing is inserted
            // into the same map while they are in use.
            auto [s, fresh_s] = stock_left.try_emplace(item->id, std::max(item->stock_qty, 0.0));
            auto [f, fresh_f] = free_left.try_emplace(item->id, std::max(item->stock_qty - item->reserved_qty, 0.0));
            const double own = std::max(line.reserved_qty, 0.0);
            const double with_own = f->second + own;
            // A line may use the free stock plus its own reservation, but not more than is
            // physically there. With stock 3 and a reservation of 5, free is 0, the line could
            // claim 5, and the cap brings it to 3.
            const double available = std::max(std::isnan(s->second) ? with_own : std::min(with_own, s->second), 0.0);
            const double def = std::max(std::min(remaining, available), 0.0);
            // The free balance already excludes this line's reservation, so only the part of the
            // default beyond it is charged here. Charging the whole default would count the
            // reserved part twice and starve later lines of the item.
            f->second = std::max(f->second - std::max(def - std::min(def, own), 0.0), 0.0);
            s->second = std::max(s->second - def, 0.0);
            row.has_catalog_item = true;
            row.available_qty = available;
            const std::string bin = trim_text(item->bin_location);
            if (!bin.empty()) row.bin_location = bin;
            row.default_qty = def;
        } else {
            // Without a catalog item there is no stock to compare with, so the row opens with the
            // full remainder.
            row.default_qty = remaining;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Uses the same formula as the row builder's default, so for rows built there it brings back the
// opening quantity. It does not react to what has since been typed into other rows of the same
// item.
double fill_available_qty(const DnCreateLineRow& row) {
    return row.has_catalog_item ? std::max(std::min(row.available_qty, row.remaining_qty), 0.0) : row.remaining_qty;
}

// Writes `danger` on each call when the pointer is given, so an earlier value never lingers. A row
// without a catalog item gets no availability part and no danger.
std::string dn_line_detail_text(const DnCreateLineRow& row, bool* danger) {
    std::string avail;
    bool out = false;
    if (row.has_catalog_item) {
        if (row.available_qty > 0.000000001) {
            avail = fmt::format(" · Có thể xuất: {}", format_quantity(row.available_qty));
        } else {
            avail = " · Hết tồn khả dụng (0)";
            out = true;
        }
    }
    if (danger) *danger = out;
    return fmt::format("Đặt: {} · Đã giao: {} · Còn giao: {} {} · Đang giữ: {}{}", format_quantity(row.ordered_qty),
                       format_quantity(row.delivered_qty), format_quantity(row.remaining_qty), row.unit,
                       format_quantity(row.reserved_qty), avail);
}

// Spaces around the word and ASCII case do not matter, so " Soft " counts. Any other value, blank
// included, is not soft mode.
bool is_soft_credit_mode(std::string_view mode) { return equal_ascii_ci(trim_text(mode), "soft"); }

// A recorded override lifts the gate whatever was paid, and an order that requires no deposit
// never waits. Otherwise the tolerance is added to the payment: 9,999,500 paid of 10,000,000 with
// a tolerance of 1,000 gives 10,000,500, so the order does not wait.
bool order_awaits_deposit(const SalesOrder& order, std::int64_t tolerance) {
    if (!trim_text(order.credit_override_by).empty()) return false;
    if (order.deposit_required < 1) return false;
    const std::int64_t t = std::max<std::int64_t>(tolerance, 0);
    // Stops at the largest 64-bit value instead of overflowing. Clamping a negative tolerance to 0
    // beforehand also keeps the subtraction in this test within range.
    const std::int64_t paid = order.deposit_paid > INT64_MAX - t ? INT64_MAX : order.deposit_paid + t;
    return paid < order.deposit_required;
}

std::string dn_gate_label(const SalesOrder& order, std::int64_t tolerance) {
    const std::string override_by = trim_text(order.credit_override_by);
    if (!override_by.empty()) return fmt::format("Ngoại lệ ({})", override_by);
    if (order_awaits_deposit(order, tolerance))
        return fmt::format("Thiếu cọc {}/{} đ", format_thousands_dot(order.deposit_paid),
                           format_thousands_dot(order.deposit_required));
    return "Đủ điều kiện";
}

// Each non-empty suffix brings its own separator, so it can be appended directly to a label. An
// order with nothing to report adds nothing.
std::string dn_gate_suffix(const SalesOrder& order, std::int64_t tolerance) {
    if (!trim_text(order.credit_override_by).empty()) return " · Ngoại lệ CN";
    if (order_awaits_deposit(order, tolerance)) return " · Chờ cọc";
    return {};
}

// Recognizes a gate refusal by its wording, as an exact, case-sensitive part of the text. If the
// messages raised at the gate are reworded, these phrases must change with them, or the refusal is
// treated as an ordinary error.
bool is_dispatch_gate_block_message(std::string_view text) {
    for (std::string_view phrase : {"Cổng Tài chính chặn xuất kho", "Cổng Tín dụng chặn xuất kho",
                                    "Cổng Tài chính chặn thực xuất", "Cổng Tín dụng chặn thực xuất"})
        if (text.find(phrase) != std::string_view::npos) return true;
    return false;
}

// Entry i belongs to order i, so the result must be rebuilt when the order list changes. Spaces
// between the fields keep the end of one from joining the start of the next into a false match.
std::vector<std::string> dn_picker_haystacks(const std::vector<b2b::SalesOrderBundle>& orders) {
    std::vector<std::string> out;
    out.reserve(orders.size());
    for (const auto& o : orders) {
        std::string joined = fmt::format("{} {} {} {} {}", o.order.so_code, o.order.quote_code, o.order.customer_name,
                                         o.order.customer_po_no, o.order.note);
        for (const auto& l : o.items) {
            joined += ' ';
            joined += l.sku;
            joined += ' ';
            joined += l.item_name;
        }
        out.push_back(fold_vietnamese_letters(joined));
    }
    return out;
}

// Returns positions in ascending order, usable as indexes into the order list the haystacks came
// from. A query without words matches all of them, and the list is not cut to kDnPickerMaxRows
// here.
std::vector<std::size_t> dn_picker_matches(const std::vector<std::string>& haystacks, std::string_view query) {
    const std::vector<std::string> words = folded_query_words(query);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < haystacks.size(); ++i)
        if (words.empty() || folded_haystack_contains_words(haystacks[i], words)) out.push_back(i);
    return out;
}

std::string dn_picker_row_label(const b2b::SalesOrderBundle& o, std::int64_t tolerance) {
    const std::string po = trim_text(o.order.customer_po_no);
    return fmt::format("{} · {}{} · Còn giao: {}{}", o.order.so_code, o.order.customer_name,
                       po.empty() ? std::string() : fmt::format(" · PO KH: {}", po),
                       format_quantity(remaining_undelivered_qty(o.items)), dn_gate_suffix(o.order, tolerance));
}

// The customer's own name goes in first, so the limit of six can only push out extra contacts.
// Duplicates are compared as finished text: one name with two phone numbers gives two entries. A
// phone without a name is dropped.
std::vector<std::string> dn_quick_receivers(const std::optional<Customer>& customer) {
    std::vector<std::string> out;
    if (!customer) return out;
    auto add = [&](const std::string& name, const std::string& phone) {
        const std::string n = trim_text(name), p = trim_text(phone);
        if (n.empty()) return;
        std::string text = p.empty() ? n : fmt::format("{} ({})", n, p);
        if (std::find(out.begin(), out.end(), text) == out.end() && out.size() < 6) out.push_back(std::move(text));
    };
    add(customer->name, customer->phone);
    for (const auto& c : parse_customer_contacts_json(customer->extra_contacts)) add(c.name, c.phone);
    return out;
}

// Empty text, a lone minus and unreadable input all give nullopt, so a caller that treats blank as
// "skip" has to test for it first.
std::optional<double> parse_typed_quantity(std::string_view text) {
    const std::string t = trim_field_text(text);
    if (t.empty()) return std::nullopt;
    // The sign is read here so that a negative quantity gets its own message.
    if (t.starts_with('-')) {
        const std::string rest = trim_field_text(std::string_view(t).substr(1));
        if (rest.empty()) return std::nullopt;
        const std::optional<double> v = quantity_field_value(rest);
        if (!v) return std::nullopt;
        return -*v;
    }
    return quantity_field_value(t);
}

// `qty_texts` is matched to `rows` by position, and a missing entry counts as blank. Nothing is
// written here; the caller gets either the first refusal or the checked lines and date.
CreateDnCheck check_create_delivery_note(const SalesOrder& order, const std::vector<DnCreateLineRow>& rows,
                                         const std::vector<std::string>& qty_texts, std::string_view date_text,
                                         bool soft_mode, bool soft_confirmed, std::int64_t tolerance,
                                         const std::string& today) {
    if (order_awaits_deposit(order, tolerance)) {
        const std::string paid = format_thousands_dot(order.deposit_paid);
        const std::string required = format_thousands_dot(order.deposit_required);
        if (!soft_mode)
            return fail(fmt::format("Đơn hàng {} chưa thu đủ tiền cọc ({}/{} đ) và chưa có duyệt ngoại lệ công nợ.",
                                    order.so_code, paid, required));
        if (!soft_confirmed)
            return fail(fmt::format("Đơn hàng {} chưa đủ tiền cọc ({}/{} đ). Bật công tắc \"Xác nhận vẫn xuất kho "
                                    "(Mềm)\" bên dưới để tiếp tục.",
                                    order.so_code, paid, required));
    }
    CreateDnChecked out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DnCreateLineRow& r = rows[i];
        const std::string text = i < qty_texts.size() ? trim_text(qty_texts[i]) : std::string();
        if (text.empty()) continue;
        const std::optional<double> qty = parse_typed_quantity(text);
        if (!qty || !std::isfinite(*qty)) return fail(fmt::format("Số lượng giao không hợp lệ cho \"{}\".", r.item_name));
        // Values within 1e-9 of zero count as zero on both sides, so the line is skipped instead
        // of refused.
        if (*qty < -1e-9) return fail(fmt::format("Số lượng giao không được âm cho \"{}\".", r.item_name));
        if (*qty <= 1e-9) continue;
        ZTRY(check_whole_unit_quantity(*qty, r.unit, fmt::format("Số lượng giao của \"{}\"", r.item_name)));
        // The limit is the order's remainder, with a small allowance for rounding; available_qty
        // plays no part in this check.
        if (*qty > r.remaining_qty + 1e-6)
            return fail(fmt::format("\"{}\" vượt SL còn phải giao ({} > {}).", r.item_name, format_quantity(*qty),
                                    format_quantity(r.remaining_qty)));
        out.lines.emplace_back(r.so_item_id, *qty);
    }
    if (out.lines.empty()) return fail("Vui lòng nhập SL xuất giao > 0 cho ít nhất 1 dòng hàng.");
    const std::string date = trim_text(date_text);
    if (date.empty()) {
        // `today` is passed on unparsed, so it must already be in YYYY-MM-DD form.
        out.delivery_date = today;
    } else if (auto parsed = parse_user_date_input(date)) {
        out.delivery_date = *parsed;
    } else {
        return fail("Ngày xuất kho không hợp lệ (nhập DD/MM/YYYY hoặc YYYY-MM-DD).");
    }
    return out;
}

// Busy wins over the other two flags. The soft wording needs both soft mode and the confirmation,
// so a confirmation flag left set in strict mode changes nothing.
std::string create_dn_confirm_label(bool busy, bool soft_mode, bool soft_confirmed) {
    if (busy) return "Đang lập phiếu xuất...";
    if (soft_mode && soft_confirmed) return "Xác nhận Xuất kho (Cảnh báo mềm)";
    return "Xác nhận Xuất kho (DN)";
}

}  // namespace zarem::ui::inventory
