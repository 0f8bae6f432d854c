/*
 * Holds the rules of the purchase-order dialogs from the first line to the submit. Lines come from
 * a stored order through po_dialog_lines_of or from catalog items through the add functions, and
 * keep quantity and cost as typed text. po_dialog_line_amounts and po_dialog_totals read that text
 * leniently for live figures, while po_dialog_submit_lines reads it strictly and stops at the
 * first bad input. The caller owns the line vector and the next_key counter and passes the same
 * pair to each add, so that keys stay unique.
 */
#include "ui/procurement/logic/po_change_rules.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "models/money.h"
#include "ui/procurement/logic/po_tab_logic.h"
#include "ui/procurement/logic/procurement_helpers.h"
#include "ui/procurement/logic/supplier_rules.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/user_dates.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

// Slack for doubles, so that a difference left by arithmetic such as 0.3 - 0.1 - 0.2 counts as
// zero.
constexpr double kQtyTolerance = 1e-9;

std::int32_t clamp_rate(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 100)); }

std::string unit_or_default(std::string_view unit) {
    std::string u = trim_text(unit);
    return u.empty() ? std::string("Cái") : u;
}

// Fills what the add functions share; qty_text and unit_cost_text stay empty for the caller, whose
// rules for them differ.
PoDialogLine catalog_line(const CatalogItem& item, std::uint64_t key, std::int32_t vat) {
    PoDialogLine l;
    l.catalog_item_id = item.id;
    l.sku = item.sku;
    l.item_name = item.name;
    l.unit = unit_or_default(item.unit);
    l.key = key;
    l.available_qty = catalog_available_qty(item);
    l.min_stock_qty = item.min_stock_qty;
    l.vat_percent = clamp_rate(vat);
    return l;
}

// A line without a catalog id never matches, so it does not block an add.
bool listed(const std::vector<PoDialogLine>& lines, std::int64_t catalog_item_id) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const PoDialogLine& l) { return l.catalog_item_id && *l.catalog_item_id == catalog_item_id; });
}

}  // namespace

PoLineAmounts po_dialog_line_amounts(const PoDialogLine& line) {
    const double qty = quantity_field_value(line.qty_text).value_or(0.0);
    const std::int64_t cost = money_field_value(line.unit_cost_text).value_or(0);
    PoLineAmounts a;
    a.net = round_money(qty * static_cast<double>(cost));
    // VAT is taken from the rounded net, so the three amounts are whole đồng that add up: 3 at
    // 12.000 and 10 percent give 36.000, 3.600 and 39.600.
    a.vat = percent_of_amount_rounded(a.net, clamp_rate(line.vat_percent));
    a.gross = add_money_saturating(a.net, a.vat);
    return a;
}

PoDialogTotals po_dialog_totals(const std::vector<PoDialogLine>& lines) {
    PoDialogTotals t;
    for (const PoDialogLine& l : lines) {
        const PoLineAmounts a = po_dialog_line_amounts(l);
        t.goods = add_money_saturating(t.goods, a.net);
        // Summed from the rounded line amounts, so the total matches the line figures; saturating
        // adds hold a huge order at the limit where a plain sum would overflow.
        t.total = add_money_saturating(t.total, a.gross);
        if (!quantity_field_value(l.qty_text) || !money_field_value(l.unit_cost_text)) ++t.unread_lines;
    }
    return t;
}

PoCatalogIndex build_po_catalog_index(const std::vector<CatalogItem>& items) {
    PoCatalogIndex index;
    index.rows.reserve(items.size());
    // One row per item in the same order: the positions match_po_catalog returns are indexes into
    // items as well, and hold only while that list is unchanged.
    for (const CatalogItem& item : items)
        index.rows.push_back(prepare_search_row({std::string_view(item.sku), std::string_view(item.name),
                                                 std::string_view(item.category)}));
    return index;
}

PoCatalogMatches match_po_catalog(const PoCatalogIndex& index, std::string_view query, std::size_t limit) {
    PoCatalogMatches out;
    const PreparedSearchQuery q = prepare_search_query(query);
    for (std::size_t i = 0; i < index.rows.size(); ++i) {
        if (!prepared_row_matches(index.rows[i], q)) continue;
        if (out.shown.size() < limit) out.shown.push_back(i);
        // Counted past the limit too, so 45 hits with a limit of 30 give 30 positions and matched
        // 45.
        ++out.matched;
    }
    return out;
}

PoSupplierMatches match_po_suppliers(const std::vector<Supplier>& suppliers, std::string_view query,
                                     std::size_t limit) {
    PoSupplierMatches out;
    for (const Supplier& s : suppliers) {
        if (!supplier_matches_search(s, query)) continue;
        if (out.shown.size() < limit) out.shown.push_back(s);
        ++out.matched;
    }
    return out;
}

double catalog_available_qty(const CatalogItem& item) { return std::max(item.stock_qty - item.reserved_qty, 0.0); }

// An item exactly at its minimum counts: minimum 10 with 10 available is true, minimum 0 is false
// whatever the stock.
bool catalog_item_below_minimum(const CatalogItem& item) {
    return item.min_stock_qty > kQtyTolerance && item.min_stock_qty + kQtyTolerance >= catalog_available_qty(item);
}

double suggested_replenish_qty(const CatalogItem& item) {
    const double available = catalog_available_qty(item);
    // Minimum 10 with 4 available suggests 6; with 9.6 available the missing 0.4 is raised to 1.
    if (item.min_stock_qty > available + kQtyTolerance) return std::max(item.min_stock_qty - available, 1.0);
    return 1.0;
}

// A cost below 1 becomes an empty box, which read_po_line_cost refuses at submit, so the user has
// to type a cost or an explicit 0.
std::string unit_cost_input_text(std::int64_t cost) { return cost >= 1 ? format_thousands_dot(cost) : std::string(); }

std::uint64_t add_catalog_item_to_draft_po(std::vector<PoDialogLine>& lines, std::uint64_t& next_key,
                                           const CatalogItem& item, std::int32_t vat_percent) {
    PoDialogLine l = catalog_line(item, next_key++, vat_percent);
    l.qty_text = "1";
    l.unit_cost_text = unit_cost_input_text(item.cost_price >= 1 ? item.cost_price : item.latest_sourcing_cost);
    lines.push_back(std::move(l));
    return lines.back().key;
}

StandaloneAddResult add_catalog_item_to_standalone_po(std::vector<PoDialogLine>& lines, std::uint64_t& next_key,
                                                      const CatalogItem& item, std::int32_t vat_percent) {
    // Tested before the key is taken, so a refused add changes neither lines nor next_key.
    if (listed(lines, item.id))
        return {false, fmt::format("Vật tư \"{}\" đã có trong danh sách dòng PO bên dưới.", item.name)};
    PoDialogLine l = catalog_line(item, next_key++, vat_percent);
    l.qty_text = format_quantity_box(suggested_replenish_qty(item));
    l.unit_cost_text = unit_cost_input_text(item.cost_price);
    lines.push_back(std::move(l));
    return {true, {}};
}

std::pair<std::size_t, std::string> add_below_minimum_items_to_standalone_po(std::vector<PoDialogLine>& lines,
                                                                             std::uint64_t& next_key,
                                                                             const std::vector<CatalogItem>& items,
                                                                             std::int32_t vat_percent) {
    std::size_t added = 0;
    for (const CatalogItem& item : items) {
        // listed also sees the lines this loop has appended, so an item id that occurs twice in
        // items is added once.
        if (!catalog_item_below_minimum(item) || listed(lines, item.id)) continue;
        PoDialogLine l = catalog_line(item, next_key++, vat_percent);
        l.qty_text = format_quantity_box(std::max(item.min_stock_qty - catalog_available_qty(item), 1.0));
        l.unit_cost_text = unit_cost_input_text(item.cost_price);
        lines.push_back(std::move(l));
        ++added;
    }
    if (added > 0) return {added, fmt::format("Đã tự động thêm {} vật tư dưới định mức tồn tối thiểu.", format_count(added))};
    return {0,
            "Không có vật tư mới nào dưới định mức tồn tối thiểu (tồn khả dụng chạm hoặc thấp hơn định mức đã cấu "
            "hình)."};
}

void remove_po_dialog_line(std::vector<PoDialogLine>& lines, std::uint64_t key) {
    // The other keys stay as they are, so a key held elsewhere still finds its line; an unknown
    // key removes nothing.
    std::erase_if(lines, [key](const PoDialogLine& l) { return l.key == key; });
}

std::vector<PoDialogLine> po_dialog_lines_of(const b2b::PurchaseOrderBundle& po) {
    std::vector<PoDialogLine> out;
    // Numbering starts afresh at 1 here, so three items get keys 1 to 3 and a next_key used for
    // later adds has to start at 4 or above.
    std::uint64_t key = 1;
    for (const PurchaseOrderItem& item : po.items) {
        PoDialogLine l;
        l.sales_order_item_id = item.sales_order_item_id;
        l.catalog_item_id = item.catalog_item_id;
        l.sku = item.sku;
        l.item_name = item.item_name;
        l.unit = item.unit;
        l.qty_text = format_quantity_box(item.ordered_qty);
        // A stored 0 is a gift line someone typed: it shows as the 0 it is,
        // so the refusal of a blank cost never stops an edit of another line.
        l.unit_cost_text = item.unit_cost >= 1 ? unit_cost_input_text(item.unit_cost) : std::string("0");
        l.key = key++;
        l.vat_percent = clamp_rate(item.vat_percent);
        out.push_back(std::move(l));
    }
    return out;
}

std::int32_t po_default_vat(const std::optional<Supplier>& supplier) {
    return supplier ? clamp_rate(supplier->default_vat_percent) : 10;
}

bool po_supplier_locked(const b2b::PurchaseOrderBundle& po, const std::vector<GoodsReceipt>* receipts) {
    // One condition is enough. With receipts null, the received and rejected quantities on the
    // lines still reveal a delivery.
    return po.order.status != "draft" || po.order.ap_paid_amount > 0 || po_lines_have_receipts(po.items) ||
           (receipts && !receipts->empty());
}

std::optional<std::string> optional_user_date(std::string_view text) {
    const std::string t = trim_text(text);
    if (t.empty()) return std::string();
    return parse_user_date_input(t);
}

Result<std::int64_t> read_po_line_cost(std::string_view text, std::string_view item_name) {
    if (is_blank(text))
        return fail(fmt::format("Chưa nhập đơn giá vốn cho \"{}\" (nhập 0 nếu NCC tặng hàng, không tính tiền).",
                                item_name));
    return read_money_field(text, fmt::format("Đơn giá vốn của \"{}\"", item_name));
}

// All or nothing: lines are checked in order, each for quantity, whole units and then cost, and
// the first refusal drops those already converted. An empty list succeeds with an empty result.
Result<std::vector<b2b::NewPurchaseOrderLine>> po_dialog_submit_lines(const std::vector<PoDialogLine>& lines,
                                                                      bool stock, PoLineRefusal* where) {
    std::vector<b2b::NewPurchaseOrderLine> out;
    out.reserve(lines.size());
    auto refused = [&](const PoDialogLine& l, bool qty, std::string message) {
        // Written on refusal only, so its content says nothing after a success.
        if (where) *where = {l.key, qty};
        return fail(std::move(message));
    };
    for (const PoDialogLine& l : lines) {
        const std::optional<double> qty =
            is_blank(l.qty_text) ? std::nullopt : quantity_field_value(l.qty_text);
        if (!qty)
            return refused(l, true, fmt::format(fmt::runtime(stock ? "Số lượng đặt nhập không hợp lệ cho \"{}\"."
                                                                   : "Số lượng không hợp lệ cho \"{}\"."),
                                                l.item_name));
        if (*qty <= kQtyTolerance)
            return refused(l, true, fmt::format(fmt::runtime(stock ? "Số lượng đặt nhập phải > 0 cho \"{}\"."
                                                                   : "Số lượng phải > 0 cho \"{}\"."),
                                                l.item_name));
        // A blank unit is checked as "Cái", the default unit_or_default gives catalog lines.
        if (auto whole = check_whole_unit_quantity(*qty, is_blank(l.unit) ? std::string_view("Cái") : std::string_view(l.unit),
                                                   fmt::format("Số lượng của \"{}\"", l.item_name));
            !whole)
            return refused(l, true, whole.error().message);
        const Result<std::int64_t> cost_read = read_po_line_cost(l.unit_cost_text, l.item_name);
        if (!cost_read) return refused(l, false, cost_read.error().message);
        const std::int64_t cost = *cost_read;
        b2b::NewPurchaseOrderLine n;
        // A stock order is not tied to a sales order, so the link is left empty even when the line
        // has one.
        if (!stock) n.sales_order_item_id = l.sales_order_item_id;
        n.catalog_item_id = l.catalog_item_id;
        n.sku = l.sku;
        n.item_name = l.item_name;
        n.unit = l.unit;
        // Same clamp as in po_dialog_line_amounts, so the submitted rate is the one the live
        // amounts used.
        n.vat_percent = clamp_rate(l.vat_percent);
        n.ordered_qty = *qty;
        n.unit_cost = cost;
        out.push_back(std::move(n));
    }
    return out;
}

}  // namespace zarem::ui::procurement
