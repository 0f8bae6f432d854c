/*
 * Turns the typed texts of a direct sales order into totals, a request or quotation lines without
 * touching a widget. Two ways of reading live side by side: the running totals and the escalation
 * lines put a substitute in place of a field that can't be read, while the request and the
 * escalation check stop at the first bad field and name its input for the focus. Both work on the
 * same vector of lines, whose positions give the row numbers in messages and input names, so its
 * order must match the rows on screen. The presets and the opening load supply the starting
 * values.
 */
#include "ui/quote_builder/dialogs/standalone_so_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "db/catalog.h"
#include "db/customers.h"
#include "models/money.h"
#include "ui/quote_builder/helpers.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {

namespace {

// The whole-unit check and the stored line both take their unit from here, so a quantity is
// checked against the very unit that is saved, also when the field was left blank.
std::string unit_or_default(std::string_view unit) {
    std::string u = trim_text(unit);
    return u.empty() ? std::string("Cái") : u;
}

// A typed quantity for the totals: unreadable, infinite or negative counts as 0.
double typed_quantity(std::string_view text) {
    const double q = quantity_field_value(text).value_or(0.0);
    return std::isfinite(q) && q > 0.0 ? q : 0.0;
}

// round(price x quantity): 0 when not a number, saturated above, never below 0.
std::int64_t line_value(std::int64_t price, double quantity) {
    const double v = static_cast<double>(price) * quantity;
    if (std::isnan(v) || v <= 0.0) return 0;
    // The limit turned into a double rounds up to 2^63, one more than the integer holds, so the
    // test must be >= and must come before the value is rounded back to an integer. A price of
    // 12500 at quantity 2.5 is far below it and goes on as 31250.
    if (v >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return std::max<std::int64_t>(round_money(v), 0);
}

// substr stops at the end of the text, so a text shorter than the prefix compares unequal instead
// of failing.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

StandaloneSoLine standalone_so_line_from_order_item(const SalesOrderItem& item) {
    StandaloneSoLine l;
    l.catalog_item_id = item.catalog_item_id;
    l.sku = item.sku;
    l.name = item.item_name;
    l.unit = unit_or_default(item.unit);
    l.qty = format_quantity_box(std::max(item.ordered_qty, 1.0));
    l.price = format_thousands_dot(item.unit_price < 1 ? 0 : item.unit_price);
    l.vat = std::to_string(item.vat_percent);
    return l;
}

StandaloneSoLine standalone_so_catalog_line(const CatalogItem& item, std::int32_t default_vat, bool can_view_cost) {
    StandaloneSoLine l;
    l.catalog_item_id = item.id;
    l.sku = item.sku;
    l.name = item.name;
    l.unit = unit_or_default(item.unit);
    l.qty = "1";
    l.price = format_thousands_dot(item.sell_price);
    l.vat = std::to_string(default_vat);
    l.cost_price = can_view_cost ? item.cost_price : 0;
    return l;
}

StandaloneSoLine standalone_so_free_line(std::int32_t default_vat) {
    StandaloneSoLine l;
    l.unit = "Cái";
    l.qty = "1";
    l.price = "0";
    l.vat = std::to_string(default_vat);
    l.free_line = true;
    return l;
}

// Works in two passes, because the VAT of a line depends on its share of the discount and the
// shares need all line values first. Lines of 100000 and 300000 with 10 percent off give a
// subtotal of 400000 and a discount of 40000, split 10000 and 30000. At 10 percent VAT the nets of
// 90000 and 270000 add 9000 and 27000, so the total is 360000 + 36000 = 396000.
StandaloneSoTotals standalone_so_totals(const std::vector<StandaloneSoLine>& lines, std::string_view discount_text,
                                        bool discount_is_amount, std::int32_t default_vat) {
    StandaloneSoTotals t;
    std::vector<std::int32_t> rates;
    for (const StandaloneSoLine& l : lines) {
        const std::int64_t value = line_value(money_field_value(l.price).value_or(0), typed_quantity(l.qty));
        t.line_values.push_back(value);
        // Kept by position for the second pass, where rates[i] must belong to line_values[i].
        rates.push_back(parse_percent_clamped(l.vat, default_vat));
        t.subtotal = add_money_saturating(t.subtotal, value);
    }
    // A discount the save would refuse takes nothing off the figures shown.
    const std::int64_t d = read_discount_field(discount_text, discount_is_amount, "Chiết khấu").value_or(0);
    if (discount_is_amount) {
        // An amount above the subtotal is cut down to it: 500000 off a subtotal of 400000 takes
        // 400000, and the net part of the total stays at 0.
        t.discount = std::clamp<std::int64_t>(d, 0, t.subtotal);
    } else {
        const std::int64_t p = std::clamp<std::int64_t>(d, 0, 100);
        t.discount = std::clamp<std::int64_t>(
            round_money(static_cast<double>(p) / 100.0 * static_cast<double>(t.subtotal)), 0, t.subtotal);
    }
    t.discount_shares = apportion_amount_by_weights(t.line_values, t.discount);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A split shorter than the lines counts as share 0 for the rest, so the index is never
        // read past its end.
        const std::int64_t share = i < t.discount_shares.size() ? t.discount_shares[i] : 0;
        const std::int64_t net = std::max<std::int64_t>(t.line_values[i] - share, 0);
        t.vat = add_money_saturating(t.vat, percent_of_amount_rounded(net, rates[i]));
    }
    t.total = add_money_saturating(std::max<std::int64_t>(sub_money_saturating(t.subtotal, t.discount), 0), t.vat);
    return t;
}

namespace {

// The refusal, with the input it is about named for the dialog.
std::unexpected<Error> refused_at(std::string* at_fault, std::string field, Error error) {
    // Written on a refusal alone: after a success the caller's string still holds whatever it held
    // before.
    if (at_fault) *at_fault = std::move(field);
    return std::unexpected(std::move(error));
}
// The index in the name counts from 0 and the number in the message from 1: a bad quantity in the
// second row reads "dòng #2" and names "sso-line-qty-1".
std::string line_field(const char* name, std::size_t i) { return fmt::format("{}-{}", name, i); }

}  // namespace

namespace {

// Checks name, quantity, unit rule, price and VAT in that order and stops at the first that fails,
// so a row with several faults reports them one at a time. Both the order's save and the
// escalation check read through here, which keeps their verdicts on a line the same.
Result<b2b::DirectSalesOrderLine> read_standalone_so_line(const StandaloneSoLine& l, std::size_t i,
                                                          std::int32_t default_vat, std::string* at_fault) {
    const std::string name = trim_text(l.name);
    if (name.empty())
        return refused_at(at_fault, line_field("sso-line-name", i),
                          Error(fmt::format("Vui lòng nhập Tên hàng hóa ở dòng #{}.", i + 1)));
    const std::optional<double> qty = parse_positive_amount(trim_text(l.qty));
    if (!qty)
        return refused_at(at_fault, line_field("sso-line-qty", i),
                          Error(fmt::format("Số lượng dòng #{} phải lớn hơn 0.", i + 1)));
    if (auto whole = check_whole_unit_quantity(*qty, unit_or_default(l.unit), fmt::format("Số lượng dòng #{}", i + 1));
        !whole)
        return refused_at(at_fault, line_field("sso-line-qty", i), std::move(whole).error());
    b2b::DirectSalesOrderLine r;
    r.catalog_item_id = l.catalog_item_id;
    r.sku = l.sku;
    r.item_name = name;
    r.unit = unit_or_default(l.unit);
    r.quantity = *qty;
    auto price = read_money_field(l.price, fmt::format("Đơn giá dòng #{}", i + 1));
    if (!price) return refused_at(at_fault, line_field("sso-line-price", i), std::move(price).error());
    r.unit_price = *price;
    r.cost_price = l.cost_price;
    // A blank VAT means the order's default, but a text that can't be read is refused here,
    // whereas the live totals clamp it or use the default.
    if (is_blank(l.vat)) {
        r.vat_percent = default_vat;
    } else {
        auto vat = read_whole_percent_field(l.vat, fmt::format("VAT dòng #{}", i + 1));
        if (!vat) return refused_at(at_fault, line_field("sso-line-vat", i), std::move(vat).error());
        r.vat_percent = *vat;
    }
    return r;
}

}  // namespace

Result<std::vector<b2b::DirectSalesOrderLine>> read_standalone_so_lines(const std::vector<StandaloneSoLine>& lines,
                                                                        std::int32_t default_vat,
                                                                        std::string* at_fault) {
    // This refusal is about no single input, so `at_fault` is left untouched.
    if (lines.empty()) return fail("Vui lòng thêm ít nhất 1 dòng hàng hóa.");
    std::vector<b2b::DirectSalesOrderLine> out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out.push_back(ZTRY(read_standalone_so_line(lines[i], i, default_vat, at_fault)));
    return out;
}

// The lines read here are thrown away, since what counts is whether the reading succeeds. It is
// the strict counterpart of standalone_so_escalation_lines(), which can't refuse anything.
Status check_standalone_so_escalation(const std::vector<StandaloneSoLine>& lines, std::int32_t default_vat,
                                      std::string_view discount_text, bool discount_is_amount,
                                      std::string* at_fault) {
    // A line without a name is left behind, as the quotation takes only named lines.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!trim_text(lines[i].name).empty()) ZTRY(read_standalone_so_line(lines[i], i, default_vat, at_fault));
    auto discount = read_discount_field(discount_text, discount_is_amount, "Chiết khấu");
    if (!discount) return refused_at(at_fault, "sso-discount", std::move(discount).error());
    return {};
}

// Lines are read first, then the deposit, then the discount, and the first refusal ends it, so the
// focus goes to the earliest fault in that order. A request comes back either complete or not at
// all.
Result<b2b::DirectSalesOrderRequest> read_standalone_so_request(const std::vector<StandaloneSoLine>& lines,
                                                                const StandaloneSoForm& form,
                                                                std::string* at_fault) {
    b2b::DirectSalesOrderRequest r;
    r.lines = ZTRY(read_standalone_so_lines(lines, form.default_vat, at_fault));
    if (form.customer) {
        r.customer_id = form.customer->id;
        r.customer_name = customer_display_name(*form.customer);
    } else {
        // Without a chosen customer the request carries this name and `customer_id` is not set.
        r.customer_name = kWalkInCustomerName;
    }
    r.customer_po_no = trim_text(form.po);
    r.note = trim_text(form.note);
    auto deposit = read_money_field(form.deposit, "Tiền cọc yêu cầu");
    if (!deposit) return refused_at(at_fault, "sso-deposit", std::move(deposit).error());
    r.deposit_amount = *deposit;
    auto discount = read_discount_field(form.discount, form.discount_is_amount, "Chiết khấu");
    if (!discount) return refused_at(at_fault, "sso-discount", std::move(discount).error());
    r.discount_value = *discount;
    r.discount_is_amount = form.discount_is_amount;
    r.vat_percent = form.default_vat;
    return r;
}

// Never fails: an unreadable quantity becomes 1, an unreadable price 0, and the VAT is clamped.
// check_standalone_so_escalation() applies the strict reading to the same named lines, so after it
// has passed the quantity and price fallbacks stay out of play.
std::vector<QuoteItem> standalone_so_escalation_lines(const std::vector<StandaloneSoLine>& lines,
                                                      std::int32_t default_vat, bool can_view_cost) {
    std::vector<QuoteItem> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const StandaloneSoLine& l = lines[i];
        const std::string name = trim_text(l.name);
        if (name.empty()) continue;
        QuoteItem q;
        q.catalog_item_id = l.catalog_item_id;
        q.sku = l.sku;
        q.item_name = name;
        q.unit = unit_or_default(l.unit);
        q.quantity = parse_positive_amount(trim_text(l.qty)).value_or(1.0);
        q.unit_price = money_field_value(l.price).value_or(0);
        q.vat_percent = parse_percent_clamped(l.vat, default_vat);
        // Taken from the row in the dialog, not from the lines kept: if the second of three rows
        // has no name, the others get 1 and 3. The order holds, the numbers may have gaps.
        q.sort_order = static_cast<std::int32_t>(i + 1);
        q.line_total = line_total_for(q.unit_price, q.quantity);
        q.cost_price = can_view_cost ? l.cost_price : 0;
        out.push_back(std::move(q));
    }
    return out;
}

// `position` is the caller's cursor: start it at 0 and pass it back unchanged. For "Giao
// sáng\n[Hủy đơn] hết hàng\nGọi trước" the calls give "Giao sáng", then "Gọi trước", then none.
std::optional<std::string> first_user_note_line(std::string_view note, std::size_t& position) {
    while (position < note.size()) {
        const std::size_t end = std::min(note.find('\n', position), note.size());
        const std::string line = trim_text(note.substr(position, end - position));
        // One past the line break, which for a last line without a break lies beyond the end; the
        // loop condition catches that on the next call.
        position = end + 1;
        if (line.empty() || starts_with(line, "[Hủy đơn") || starts_with(line, "Đặt lại từ đơn")) continue;
        return line;
    }
    position = note.size();
    return std::nullopt;
}

StandaloneSoPreset blank_standalone_so_preset(std::optional<std::int64_t> customer_id) {
    StandaloneSoPreset p;
    p.customer_id = customer_id;
    return p;
}

StandaloneSoPreset reorder_standalone_so_preset(const b2b::SalesOrderBundle& bundle) {
    const SalesOrder& o = bundle.order;
    StandaloneSoPreset p;
    p.customer_id = o.customer_id;
    p.customer = bundle.customer;
    p.discount_is_amount = o.discount_amount > 0;
    p.discount_value = p.discount_is_amount ? std::max<std::int64_t>(o.discount_amount, 0) : 0;
    // The first line's rate becomes the default even where the lines differ: rates of 8, 10 and 10
    // give 8.
    p.default_vat = bundle.items.empty() ? kStandaloneSoDefaultVat : bundle.items.front().vat_percent;
    // The wording must keep the prefix that first_user_note_line() skips. Otherwise a reorder of a
    // reorder would carry the old heading along as if the user had written it.
    const std::string heading = fmt::format("Đặt lại từ đơn {}", trim_text(o.so_code));
    std::vector<std::string> kept;
    std::size_t at = 0;
    while (auto line = first_user_note_line(o.note, at)) kept.push_back(std::move(*line));
    p.note = heading;
    if (!kept.empty()) {
        std::string joined = kept.front();
        for (std::size_t i = 1; i < kept.size(); ++i) joined += "\n" + kept[i];
        p.note = fmt::format("{}\n{}", heading, joined);
    }
    p.lines = bundle.items;
    p.title = fmt::format("Đặt lại đơn từ {}", o.so_code);
    return p;
}

StandaloneSoLoad load_standalone_so_data(const db::SharedDatabase& shared, UserRole role, const std::string& user_id) {
    StandaloneSoLoad out;
    if (auto customers = db::list_customers(shared)) out.customers = std::move(*customers);
    // Starts as an empty success, so for Purchasing, where neither branch runs, the map simply
    // stays empty.
    Result<std::vector<b2b::CustomerCreditSummary>> summaries = std::vector<b2b::CustomerCreditSummary>{};
    if (role == UserRole::Sales) {
        // Only the user's own orders count; a Sales session without an id sees none.
        summaries = b2b::load_customer_credit_summaries_for_role(shared, role, user_id);
    } else if (role != UserRole::Purchasing) {
        summaries = b2b::load_customer_credit_summaries_all(shared);
    }
    if (summaries)
        for (auto& s : *summaries) out.credit_summaries.emplace(s.customer_id, std::move(s));
    if (auto items = db::list_catalog_items(shared)) out.catalog_items = std::move(*items);
    return out;
}

}  // namespace zarem::ui::quote_builder
