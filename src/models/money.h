#pragma once
// Money arithmetic shared by every document: whole đồng in signed 64-bit
// integers, quantities in doubles. Pure functions; nothing here touches the
// database.
//
// Money rounding: a double is rounded half away from zero (2.5 -> 3,
// -2.5 -> -3); NaN gives 0; values beyond the 64-bit range saturate.
#include <concepts>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "models/codes.h"
#include "models/company_settings.h"

namespace zarem {

std::int64_t round_money(double value);

// Saturating sums: a total never wraps round into a nonsense sign.
std::int64_t add_money_saturating(std::int64_t a, std::int64_t b);
std::int64_t sub_money_saturating(std::int64_t a, std::int64_t b);

// amount x min(percent, 100) / 100, exact, rounded half away from zero;
// 0 when the amount is 0 or the percent is below 1. VAT of an amount.
std::int64_t percent_of_amount_rounded(std::int64_t amount, std::int64_t percent);

// Largest-remainder split of `amount` over `weights`: weights of 0 or less
// get 0, the amount is clamped into 0..sum of the positive weights, no share
// exceeds its weight and the shares sum to the clamped amount. Ties go to the
// larger weight, then to the earlier line.
std::vector<std::int64_t> apportion_amount_by_weights(std::span<const std::int64_t> weights,
                                                      std::int64_t amount);
inline std::vector<std::int64_t> apportion_amount_by_weights(
    const std::vector<std::int64_t>& weights, std::int64_t amount) {
    return apportion_amount_by_weights(std::span<const std::int64_t>(weights), amount);
}

// The money summary of a quote or order.
struct QuoteTotals {
    // (rate 0..100, VAT of that rate), one per distinct rate, ascending;
    // a rate whose VAT is 0 keeps its pair.
    std::vector<std::pair<std::int32_t, std::int64_t>> vat_lines;
    std::int64_t subtotal = 0;
    std::int64_t discount_amount = 0;
    std::int64_t net_amount = 0;
    std::int64_t vat_total = 0;
    std::int64_t grand_total = 0;
    std::int64_t cost_total = 0;
    std::int64_t gross_profit = 0;
    double margin_pct = 0.0;  // gross_profit / net_amount x 100 when net_amount > 0
    bool operator==(const QuoteTotals&) const = default;
};

// The fields of a quote line that the money rules read. Quote lines of any
// record type are viewed through it by the templates below.
struct PricingLine {
    double quantity = 0.0;
    std::int64_t unit_price = 0;
    std::int64_t cost_price = 0;
    std::int64_t floor_price = 0;
    std::int32_t vat_percent = 0;
    std::string_view item_name;
    std::string_view sku;
};

template <class Line>
concept PricedQuoteLine = requires(const Line& l) {
    l.quantity;
    l.unit_price;
    l.cost_price;
    l.floor_price;
    l.vat_percent;
    l.item_name;
    l.sku;
};

template <PricedQuoteLine Line>
PricingLine pricing_line_of(const Line& l) {
    return PricingLine{static_cast<double>(l.quantity),       static_cast<std::int64_t>(l.unit_price),
                       static_cast<std::int64_t>(l.cost_price), static_cast<std::int64_t>(l.floor_price),
                       static_cast<std::int32_t>(l.vat_percent), std::string_view(l.item_name),
                       std::string_view(l.sku)};
}

// `discount_is_amount`: `is_amount_discount_type` of quotes.discount_type.
// `discount_value`: VND for an amount discount, whole percent otherwise.
QuoteTotals compute_quote_totals(std::span<const PricingLine> lines, bool discount_is_amount,
                                 std::int64_t discount_value);

// None when the lines respect the policy; otherwise the messages in the
// order floor-price messages by line, discount cap, margin floor. Only
// min_margin_pct and sales_max_discount_pct of the policy are read.
std::optional<std::vector<std::string>> check_pricing_policy(std::span<const PricingLine> lines,
                                                             bool discount_is_amount,
                                                             std::int64_t discount_value,
                                                             const SalesPolicy& policy);

template <class Lines>
    requires(!std::is_convertible_v<const Lines&, std::span<const PricingLine>>) &&
            requires(const Lines& ls) {
                { pricing_line_of(*std::begin(ls)) } -> std::same_as<PricingLine>;
            }
std::vector<PricingLine> pricing_lines_of(const Lines& lines) {
    std::vector<PricingLine> out;
    for (const auto& l : lines) out.push_back(pricing_line_of(l));
    return out;
}

template <class Lines>
    requires requires(const Lines& ls) { pricing_lines_of(ls); }
QuoteTotals compute_quote_totals(const Lines& lines, bool discount_is_amount,
                                 std::int64_t discount_value) {
    auto view = pricing_lines_of(lines);
    return compute_quote_totals(std::span<const PricingLine>(view), discount_is_amount, discount_value);
}

template <class Lines>
    requires requires(const Lines& ls) { pricing_lines_of(ls); }
std::optional<std::vector<std::string>> check_pricing_policy(const Lines& lines,
                                                             bool discount_is_amount,
                                                             std::int64_t discount_value,
                                                             const SalesPolicy& policy) {
    auto view = pricing_lines_of(lines);
    return check_pricing_policy(std::span<const PricingLine>(view), discount_is_amount,
                                discount_value, policy);
}

inline constexpr const char* kMaskedCostViolationMessage =
    "Đơn hàng cần Quản lý duyệt chính sách giá bán trước khi xác nhận.";
// The same notice on a quotation, which is sent to the customer, not
// confirmed: a seller reading of an order on a quotation looks for one.
inline constexpr const char* kMaskedQuoteCostViolationMessage =
    "Báo giá cần Quản lý duyệt chính sách giá bán trước khi gửi khách hàng.";

// The document a pricing message is about.
enum class PricedDocument { Order, Quotation };

// For Sales, messages that reveal a margin or a cost are hidden: the first
// becomes the approval notice of `document` at its place, later ones are
// dropped. Other roles see the messages unchanged.
std::vector<std::string> mask_cost_violations_for_role(UserRole role, std::vector<std::string> messages,
                                                       PricedDocument document = PricedDocument::Order);
// One of the two approval notices above.
bool is_masked_cost_violation_message(std::string_view message);

// The messages as one clause inside a longer sentence: joined with "; ",
// each without its own closing full stop (the sentence supplies one).
std::string join_policy_messages(const std::vector<std::string>& messages);

// The money fields of a sales-order line that the value rule reads.
struct SoLineAmounts {
    double ordered_qty = 0.0;
    std::int64_t unit_price = 0;
    std::int64_t net_unit_price = 0;
    std::int64_t line_total = 0;
};

// Value of `qty` units of a sales-order line, never negative: the whole
// line_total for the whole ordered quantity (within 1e-6), else the share of
// line_total, else qty x net (or list) price. 0 when excluded or when qty is
// not above 1e-9 or not finite.
std::int64_t so_item_value_for_qty(const SoLineAmounts& line, double qty, bool excluded);

template <class Line>
    requires(!std::is_same_v<Line, SoLineAmounts>) && requires(const Line& l) {
        l.ordered_qty;
        l.unit_price;
        l.net_unit_price;
        l.line_total;
    }
std::int64_t so_item_value_for_qty(const Line& line, double qty, bool excluded) {
    return so_item_value_for_qty(
        SoLineAmounts{static_cast<double>(line.ordered_qty), static_cast<std::int64_t>(line.unit_price),
                      static_cast<std::int64_t>(line.net_unit_price),
                      static_cast<std::int64_t>(line.line_total)},
        qty, excluded);
}

// The catalog key of an item: its trimmed SKU, or for an item without one
// "AUTO-" and the first ten upper-case hex digits of the SHA-256 of its
// trimmed, lower-cased name. Stable for the same name, so catalog matching,
// import and sync agree on items without SKU.
std::string catalog_sku_or_auto_code(std::string_view sku, std::string_view name);
template <class Item>
    requires requires(const Item& i) {
        i.sku;
        i.name;
    }
std::string catalog_sku_or_auto_code(const Item& item) {
    return catalog_sku_or_auto_code(std::string_view(item.sku), std::string_view(item.name));
}

// 0xRRGGBB of an export accent colour; 0x0F172A for anything that is not six
// hex digits after blanks and leading '#' are removed.
std::uint32_t parse_hex_color_rgb(std::string_view text);

}  // namespace zarem
