/*
 * Turns lines short of stock into a purchase order in two stages. The proposal filters the
 * selected lines, applies the deposit gate, and picks a supplier, a VAT rate and a starting unit
 * cost per line; the validation later reads the typed form back into an order ready to be stored.
 * Between the two, the amount and total helpers compute figures from the same texts without
 * refusing anything. The functions share no state: lines, inputs, costs and VAT rates are tied
 * together by index alone, so the caller must keep these lists in the same order.
 */
#include "ui/procurement/logic/shortage_po_rules.h"

#include "ui/procurement/logic/po_change_rules.h"

#include "utils/field_input.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "models/money.h"
#include "ui/procurement/logic/backorder_rules.h"
#include "ui/procurement/logic/option_chip_rules.h"
#include "ui/procurement/logic/procurement_helpers.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/user_dates.h"
#include "utils/vn_currency.h"

namespace zarem::ui::procurement {
namespace {

// Comparison key: trimmed and lowercased byte by byte, so " ab-1 " and "AB-1" match. The unsigned
// char parameter matters, since tolower on a negative char, as in UTF-8 text, is undefined.
std::string key_of(std::string_view s) {
    std::string out = trim_text(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Tries catalog id, then SKU, then name, and any one match is enough. Differing ids do not rule a
// request out; the SKU or name can still match. Blank keys are skipped, otherwise two records
// without a SKU would count as the same item.
bool request_concerns(const SourcingRequest& r, const b2b::StockShortageLine& l) {
    if (r.catalog_item_id && l.catalog_item_id && *r.catalog_item_id == *l.catalog_item_id) return true;
    const std::string sku = key_of(l.sku);
    if (!sku.empty() && sku == key_of(r.sku)) return true;
    const std::string name = key_of(l.item_name);
    return !name.empty() && name == key_of(r.item_name);
}

// The id wins; an id absent from the catalog falls through to the SKU. The SKU is compared trimmed
// but case-sensitively, unlike in request_concerns. The pointer refers into the caller's vector
// and lasts only as long as that stays unchanged.
const CatalogItem* catalog_item_of(const b2b::StockShortageLine& l, const std::vector<CatalogItem>& catalog) {
    if (l.catalog_item_id)
        for (const auto& c : catalog)
            if (c.id == *l.catalog_item_id) return &c;
    const std::string sku = trim_text(l.sku);
    if (sku.empty()) return nullptr;
    for (const auto& c : catalog)
        if (trim_text(c.sku) == sku) return &c;
    return nullptr;
}

const Supplier* supplier_of(std::int64_t id, const std::vector<Supplier>& suppliers) {
    for (const auto& s : suppliers)
        if (s.id == id) return &s;
    return nullptr;
}

// A date typed by the user: blank stays blank, else YYYY-MM-DD or none.
std::optional<std::string> stored_date(std::string_view text) {
    const std::string t = trim_text(text);
    // An engaged optional holding "" means no date was given, while nullopt means unreadable text,
    // so callers testing for nullopt let a blank date through.
    if (t.empty()) return std::string();
    return parse_user_date_input(t);
}

}  // namespace

// An unknown supplier id is treated like no supplier: both give 10.
std::int32_t proposed_vat_percent(std::optional<std::int64_t> supplier_id, const std::vector<Supplier>& suppliers) {
    if (supplier_id)
        if (const Supplier* s = supplier_of(*supplier_id, suppliers)) return clamp_vat_percent(s->default_vat_percent);
    return 10;
}

Result<ShortagePoProposal> propose_po_from_shortage(const std::vector<b2b::StockShortageLine>& lines,
                                                    const std::set<std::int64_t>& selected,
                                                    std::int64_t tolerance_vnd,
                                                    const std::vector<SourcingRequest>& requests,
                                                    const std::vector<CatalogItem>& catalog,
                                                    const std::vector<Supplier>& suppliers) {
    ShortagePoProposal p;
    // Walking the lines rather than the selected ids keeps the list's order and ignores ids that
    // no longer have a line.
    for (const auto& l : lines)
        if (selected.contains(l.so_item_id)) p.lines.push_back(l);
    if (p.lines.empty()) return fail("Vui lòng chọn ít nhất 1 dòng thiếu tồn để tạo Đơn mua hàng (PO).");
    // Order codes are collected once each, in first-seen order, so an order with three failing
    // lines is named once. One failing line refuses the whole proposal.
    std::vector<std::string> blocked;
    for (const auto& l : p.lines)
        if (!backorder_line_passes_deposit_gate(l, tolerance_vnd) &&
            std::find(blocked.begin(), blocked.end(), l.so_code) == blocked.end())
            blocked.push_back(l.so_code);
    if (!blocked.empty()) {
        std::string names;
        for (const auto& c : blocked) names += (names.empty() ? "" : ", ") + c;
        return fail(fmt::format("Cổng Tài chính chặn tạo PO: Đơn hàng {} chưa đủ tiền cọc và chưa có duyệt ngoại lệ. "
                                "Cần Kế toán xác nhận thu cọc hoặc Quản lý/Admin bấm \"Duyệt ngoại lệ đặt hàng\".",
                                names));
    }
    if (suppliers.empty())
        return fail("Chưa có Nhà cung cấp nào. Vui lòng thêm ít nhất 1 Nhà cung cấp ở mục \"Nhà cung cấp\" trước khi "
                    "tạo PO.");
    for (const auto& l : p.lines) {
        for (const auto& r : requests) {
            if (r.status != SourcingStatus::Ready && r.status != SourcingStatus::Priced) continue;
            if (!r.supplier_id || !request_concerns(r, l)) continue;
            p.supplier_id = r.supplier_id;
            p.supplier_from_sourcing = true;
            break;
        }
        if (p.supplier_id) break;
    }
    // Preferred suppliers are consulted only when sourcing named none, again in line order. One
    // missing from the supplier list is passed over and the next line is tried.
    if (!p.supplier_id)
        for (const auto& l : p.lines)
            if (const CatalogItem* c = catalog_item_of(l, catalog);
                c && c->preferred_supplier_id && supplier_of(*c->preferred_supplier_id, suppliers)) {
                p.supplier_id = c->preferred_supplier_id;
                break;
            }
    // Without a sourcing answer or a preferred supplier nothing names one:
    // the first of the list would send the order to it on one click.
    if (!p.supplier_id && suppliers.size() == 1) p.supplier_id = suppliers.front().id;
    // Must follow the supplier choice, because the rate comes from that supplier's default.
    p.vat_percent = proposed_vat_percent(p.supplier_id, suppliers);
    // Adds exactly one cost per line, 0 included, so unit_costs stays parallel to p.lines. The
    // line's own estimate comes first, then the catalog's latest sourcing cost, then its cost
    // price with negatives raised to 0.
    for (const auto& l : p.lines) {
        std::int64_t cost = 0;
        if (l.estimated_cost_price >= 1) cost = l.estimated_cost_price;
        else if (const CatalogItem* c = catalog_item_of(l, catalog))
            cost = c->latest_sourcing_cost >= 1 ? c->latest_sourcing_cost : std::max<std::int64_t>(c->cost_price, 0);
        p.unit_costs.push_back(cost);
    }
    return p;
}

// Unreadable or non-positive quantities count as 0 here, as does an unreadable cost; refusing them
// is left to validate_shortage_po_form.
ShortagePoLineAmounts shortage_po_line_amounts(std::string_view qty_text, std::string_view cost_text,
                                               std::int32_t vat_percent) {
    ShortagePoLineAmounts a;
    const auto qty = quantity_field_value(qty_text);
    a.qty = qty && std::isfinite(*qty) && *qty > 0 ? *qty : 0.0;
    a.unit_cost = money_field_value(cost_text).value_or(0);
    // Net is rounded to a whole amount before VAT is taken from it: 2.5 × 10001 = 25002.5 becomes
    // 25003.
    const double net = std::round(static_cast<double>(a.unit_cost) * a.qty);
    // Converting a double outside the int64 range is undefined, so the bound 9.2e18, just under
    // 2^63, is tested before the cast.
    if (!std::isfinite(net) || std::isnan(net) || net <= 0) a.net = 0;
    else if (net >= 9.2e18) a.net = std::numeric_limits<std::int64_t>::max();
    else a.net = static_cast<std::int64_t>(net);
    a.vat = percent_of_amount_rounded(a.net, clamp_vat_percent(vat_percent));
    if (__builtin_add_overflow(a.net, a.vat, &a.gross)) a.gross = std::numeric_limits<std::int64_t>::max();
    return a;
}

std::string shortage_po_amount_text(const ShortagePoLineAmounts& a, std::int32_t vat_percent) {
    // The amount wraps in a narrow column: a figure keeps its "đ" and "Net"
    // its figure on one line (no-break spaces).
    if (vat_percent < 1) return fmt::format("Thành tiền: {}\u00A0đ", format_thousands_dot(a.net));
    return fmt::format("Gồm VAT: {}\u00A0đ (Net\u00A0{})", format_thousands_dot(a.gross), format_thousands_dot(a.net));
}

ShortagePoTotals shortage_po_totals(const std::vector<ShortagePoLineInput>& inputs,
                                    const std::vector<std::int32_t>& vat_percents) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    auto add = [](std::int64_t& sum, std::int64_t v) {
        // The builtin leaves a wrapped value in sum on overflow, which is then replaced by the
        // maximum; later positive amounts overflow again and keep it there.
        if (__builtin_add_overflow(sum, v, &sum)) sum = kMax;
    };
    ShortagePoTotals t;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::int32_t vat = i < vat_percents.size() ? vat_percents[i] : 0;
        const ShortagePoLineAmounts a = shortage_po_line_amounts(inputs[i].qty_text, inputs[i].cost_text, vat);
        add(t.net, a.net);
        add(t.vat, a.vat);
        add(t.gross, a.gross);
    }
    return t;
}

std::string shortage_po_supplier_subtitle(std::optional<std::int64_t> chosen_id,
                                          std::optional<std::int64_t> auto_chosen_id,
                                          const std::vector<Supplier>& suppliers) {
    // An id not in the list reads the same as no choice. A non-null s also guarantees that
    // chosen_id is set, which the dereference below relies on.
    const Supplier* s = chosen_id ? supplier_of(*chosen_id, suppliers) : nullptr;
    if (!s) return "NCC: Chọn Nhà cung cấp bên dưới";
    std::string out = "NCC: " + supplier_display_name(*s);
    if (auto_chosen_id && *auto_chosen_id == *chosen_id) out += " (Tự động chọn từ kết quả hỏi giá)";
    return out;
}

Result<b2b::NewPurchaseOrder> validate_shortage_po_form(const ShortagePoForm& form,
                                                        const std::vector<b2b::StockShortageLine>& lines,
                                                        std::string* at_fault) {
    // The only place that writes at_fault. The missing-supplier refusal bypasses it, so the
    // caller's string stays as it was, as it does on success.
    const auto refused = [&](std::string field, std::string message) -> Result<b2b::NewPurchaseOrder> {
        if (at_fault) *at_fault = std::move(field);
        return fail(std::move(message));
    };
    if (!form.supplier_id) return fail("Vui lòng chọn Nhà cung cấp.");
    b2b::NewPurchaseOrder order;
    order.supplier_id = *form.supplier_id;
    const auto expected = stored_date(form.expected_date);
    if (!expected)
        return refused("po-create-expected", "Ngày dự kiến về kho phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.");
    const auto due = stored_date(form.due_date);
    if (!due) return refused("po-create-due", "Hạn thanh toán NCC phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.");
    order.expected_date = *expected;
    order.ap_due_date = *due;
    order.note = trim_text(form.note);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const b2b::StockShortageLine& l = lines[i];
        // A form with fewer inputs than lines yields a default input instead of a read past the
        // end.
        const ShortagePoLineInput in = i < form.inputs.size() ? form.inputs[i] : ShortagePoLineInput{};
        // Read by the field readers: "1e9", "5tr" or 10^15 is no quantity.
        const auto qty = read_quantity_field(in.qty_text, "Số lượng đặt mua");
        if (!qty)
            return refused(fmt::format("po-line-qty-{}", i),
                           fmt::format("Số lượng đặt mua không hợp lệ cho \"{}\".", l.item_name));
        // Zero, negatives and anything up to 1e-9 stop here; a fraction such as 0.5 goes on to the
        // whole-unit check, where the unit decides.
        if (*qty <= 1e-9)
            return refused(fmt::format("po-line-qty-{}", i),
                           fmt::format("Số lượng đặt mua phải > 0 cho \"{}\".", l.item_name));
        // A blank unit is checked as "Cái", but the order line below still stores the unit as it
        // came.
        if (auto whole = check_whole_unit_quantity(*qty, is_blank(l.unit) ? std::string_view("Cái") : std::string_view(l.unit),
                                                   fmt::format("Số lượng đặt mua của \"{}\"", l.item_name));
            !whole)
            return refused(fmt::format("po-line-qty-{}", i), whole.error().message);
        // A cleared cost is no free line and a typo is no 0 nor a fraction
        // rounded: the reader's reason, or the blank named.
        const auto cost_read = read_po_line_cost(in.cost_text, l.item_name);
        if (!cost_read) return refused(fmt::format("po-line-cost-{}", i), cost_read.error().message);
        const std::int64_t cost = *cost_read;
        b2b::NewPurchaseOrderLine line;
        line.sales_order_item_id = l.so_item_id;
        line.catalog_item_id = l.catalog_item_id;
        line.sku = l.sku;
        line.item_name = l.item_name;
        line.unit = l.unit;
        line.ordered_qty = *qty;
        line.unit_cost = cost;
        line.vat_percent = i < form.vat_percents.size() ? clamp_vat_percent(form.vat_percents[i]) : 0;
        order.lines.push_back(std::move(line));
    }
    return order;
}

}  // namespace zarem::ui::procurement
