/*
 * Turns priced lines into document totals, tests those totals against the sales policy and words
 * what breaks it; smaller helpers value part of an order line, derive catalog codes and read
 * colours. Data runs one way: line values give the subtotal, the subtotal bounds the discount, the
 * discount is split back over the lines, and VAT is taken on what each line has left. The policy
 * check starts from the same totals and repeats the same split, so its figures agree with the
 * document. Its messages can then be masked for a role and joined, in that order, because masking
 * judges each message separately. Nothing is kept between calls.
 */
#include "models/money.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include <QString>
#include <fmt/format.h>
#include <openssl/evp.h>

#include "utils/text.h"

namespace zarem {
namespace {

// A 128-bit integer holds the product of any two 64-bit values, so the exact steps below can
// multiply first and divide afterwards. It is not an ISO C++ type; __extension__ keeps pedantic
// builds from warning about it.
__extension__ typedef __int128 i128;

constexpr std::int64_t kMaxMoney = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinMoney = std::numeric_limits<std::int64_t>::min();

// Sums and differences must be formed in 128 bits before they come here: clamping a 64-bit result
// would be too late, as it would already have overflowed.
std::int64_t clamp_i128(i128 v) {
    if (v > static_cast<i128>(kMaxMoney)) return kMaxMoney;
    if (v < static_cast<i128>(kMinMoney)) return kMinMoney;
    return static_cast<std::int64_t>(v);
}

// Line value and line cost: price x quantity in doubles, then money rounding.
std::int64_t price_times_qty(std::int64_t price, double qty) {
    return round_money(static_cast<double>(price) * qty);
}

// The label a policy message gives a line: its name, else its SKU, else its
// position. Name and SKU are shown as stored.
std::string line_label(const PricingLine& line, std::size_t position) {
    if (!is_blank(line.item_name)) return std::string(line.item_name);
    if (!is_blank(line.sku)) return std::string(line.sku);
    return fmt::format("Dòng {}", position);
}

// A policy percentage as the messages show it: two decimals after a
// decimal comma. The ratio is taken exactly in whole hundredths of a percent
// and rounded half away from zero, as the server rounds its exact numbers
// (a double 12.345 would print "12,34" here and "12,35" there).
std::string policy_ratio_percent(std::int64_t part, std::int64_t whole) {
    // An empty base shows as zero percent instead of dividing by zero.
    if (whole == 0) return format_percent(0.0, 2);
    i128 num = static_cast<i128>(part) * 10000;
    i128 den = whole;
    // The sign moves to the numerator because the rounding below needs a positive denominator.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // (2n + d) / 2d is n / d rounded half up on the magnitude, without leaving integers. For 2469
    // of 20000, n is 24690000 and d is 20000, so 49400000 / 40000 = 1235 hundredths, shown as
    // 12,35.
    const i128 magnitude = ((num < 0 ? -num : num) * 2 + den) / (den * 2);
    const i128 hundredths = num < 0 ? -magnitude : magnitude;
    return format_percent(static_cast<double>(hundredths) / 100.0, 2);
}

// A percentage of the company's policy, rounded to hundredths the same way.
std::string policy_limit_percent(double percent) {
    return format_percent(static_cast<double>(round_money(percent * 100.0)) / 100.0, 2);
}

}  // namespace

std::int64_t round_money(double value) {
    // NaN has to be caught first: it compares false with both limits below and would reach the
    // integer cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    const double r = std::round(value);  // half away from zero
    // 2^63 is the first double past the 64-bit range.
    if (r >= 9223372036854775808.0) return kMaxMoney;
    // -2^63 itself fits in 64 bits, so this test is strict while the upper one is not. Infinities
    // end at these two limits as well.
    if (r < -9223372036854775808.0) return kMinMoney;
    return static_cast<std::int64_t>(r);
}

std::int64_t add_money_saturating(std::int64_t a, std::int64_t b) {
    return clamp_i128(static_cast<i128>(a) + b);
}

std::int64_t sub_money_saturating(std::int64_t a, std::int64_t b) {
    return clamp_i128(static_cast<i128>(a) - b);
}

std::int64_t percent_of_amount_rounded(std::int64_t amount, std::int64_t percent) {
    if (amount == 0 || percent < 1) return 0;
    // Capping the percent at 100 keeps the result no larger in magnitude than the amount, so the
    // final cast cannot overflow. For -250 at 1 percent the product is -250, (50 + 250) / 100 = 3,
    // and the result is -3.
    const i128 product = static_cast<i128>(amount) * std::min<std::int64_t>(percent, 100);
    // The magnitude is rounded half up and the sign put back: half away from zero.
    const i128 result = product >= 0 ? (product + 50) / 100 : -((50 - product) / 100);
    return static_cast<std::int64_t>(result);
}

// Gives each line its rounded-down share, then hands the missing units out one by one. Weights
// 100, 50, 50 and amount 33: the floors are 16, 8, 8 with remainders 100, 50, 50, so one unit is
// left and goes to the first line, giving 17, 8, 8.
std::vector<std::int64_t> apportion_amount_by_weights(std::span<const std::int64_t> weights,
                                                      std::int64_t amount) {
    std::vector<std::int64_t> shares(weights.size(), 0);
    if (weights.empty()) return shares;

    i128 total_weight = 0;
    for (std::int64_t w : weights) total_weight += std::max<std::int64_t>(w, 0);
    // The total is a sum of non-negative weights, so the bounds are in order. The upper bound is
    // what keeps a share from exceeding its weight.
    const i128 a = std::clamp<i128>(amount, 0, total_weight);
    // Also keeps the division by total_weight below from meeting zero.
    if (a == 0 || total_weight < 1) return shares;

    // Each share starts at floor(w x A / W). The quotient is taken exactly in
    // 128 bits rather than in doubles: with amounts of a few hundred million
    // đồng the double product loses its last digits, and the shares would
    // then no longer add up to the amount.
    struct Candidate {
        i128 remainder;  // fraction = remainder / W, so remainders compare as fractions
        std::int64_t weight;
        std::size_t position;
    };
    std::vector<Candidate> candidates;
    i128 distributed = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const std::int64_t f = std::max<std::int64_t>(weights[i], 0);
        const i128 scaled = static_cast<i128>(f) * a;
        const i128 base = std::clamp<i128>(scaled / total_weight, 0, f);
        shares[i] = static_cast<std::int64_t>(base);
        distributed += base;
        // Only a line with room for one more unit may receive one. A weight of zero or less has
        // base 0 and never gets in.
        if (base < weights[i]) candidates.push_back({scaled - base * total_weight, f, i});
    }

    // The units left equal the sum of the dropped fractions, each below 1, so there are fewer of
    // them than candidates and one pass places them all.
    i128 rest = a - distributed;
    if (rest <= 0) return shares;
    // Larger fraction first; equal fractions to the larger weight; equal
    // weights to the earlier line.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        if (x.remainder != y.remainder) return x.remainder > y.remainder;
        if (x.weight != y.weight) return x.weight > y.weight;
        return x.position < y.position;
    });
    for (const Candidate& c : candidates) {
        if (rest <= 0) break;
        shares[c.position] += 1;
        --rest;
    }
    return shares;
}

QuoteTotals compute_quote_totals(std::span<const PricingLine> lines, bool discount_is_amount,
                                 std::int64_t discount_value) {
    QuoteTotals t;
    std::vector<std::int64_t> values;
    values.reserve(lines.size());
    for (const auto& line : lines) {
        const std::int64_t value = price_times_qty(line.unit_price, line.quantity);
        values.push_back(value);
        t.subtotal = add_money_saturating(t.subtotal, value);
        t.cost_total = add_money_saturating(t.cost_total, price_times_qty(line.cost_price, line.quantity));
    }

    // A negative discount counts as none, so it can never raise the price.
    const std::int64_t d = std::max<std::int64_t>(discount_value, 0);
    std::int64_t discount = d;
    if (!discount_is_amount)
        discount = round_money(static_cast<double>(t.subtotal) *
                               static_cast<double>(std::min<std::int64_t>(d, 100)) / 100.0);
    // With a negative subtotal the upper bound becomes 0 and there is no discount; without the
    // inner max the clamp bounds would be reversed, which is undefined.
    t.discount_amount = std::clamp<std::int64_t>(discount, 0, std::max<std::int64_t>(t.subtotal, 0));

    // Two lines of 1000 at 10 and 8 percent VAT with a 10 percent discount: the discount of 200
    // splits into 100 and 100, VAT is 90 + 72 = 162, and the grand total is 1800 + 162 = 1962.
    const auto shares = apportion_amount_by_weights(values, t.discount_amount);
    // The map's key order puts the VAT lines in ascending rate.
    std::map<std::int32_t, std::int64_t> vat_by_rate;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::int32_t rate = std::clamp<std::int32_t>(lines[i].vat_percent, 0, 100);
        // A line of negative value has share 0, so its whole value lowers the VAT of its rate.
        const std::int64_t base = sub_money_saturating(values[i], shares[i]);
        auto& slot = vat_by_rate[rate];
        // VAT is rounded per line and then summed: two bases of 5 at 10 percent give 1 + 1 = 2,
        // where one base of 10 would give 1. Summing the bases first would change totals.
        slot = add_money_saturating(slot, percent_of_amount_rounded(base, rate));
    }
    for (const auto& [rate, vat] : vat_by_rate) {
        t.vat_lines.emplace_back(rate, vat);
        t.vat_total = add_money_saturating(t.vat_total, vat);
    }

    t.net_amount = sub_money_saturating(t.subtotal, t.discount_amount);
    t.grand_total = add_money_saturating(t.net_amount, t.vat_total);
    t.gross_profit = sub_money_saturating(t.net_amount, t.cost_total);
    t.margin_pct = t.net_amount > 0
                       ? static_cast<double>(t.gross_profit) / static_cast<double>(t.net_amount) * 100.0
                       : 0.0;
    return t;
}

std::optional<std::vector<std::string>> check_pricing_policy(std::span<const PricingLine> lines,
                                                             bool discount_is_amount,
                                                             std::int64_t discount_value,
                                                             const SalesPolicy& policy) {
    const QuoteTotals totals = compute_quote_totals(lines, discount_is_amount, discount_value);
    std::vector<std::int64_t> weights;
    weights.reserve(lines.size());
    for (const auto& line : lines)
        weights.push_back(std::max<std::int64_t>(price_times_qty(line.unit_price, line.quantity), 0));
    // Negative values were raised to 0 above, which the split does anyway, so these shares match
    // those used for the VAT.
    const auto shares = apportion_amount_by_weights(weights, totals.discount_amount);

    std::vector<std::string> messages;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const PricingLine& line = lines[i];
        // A line without a floor price is not checked. The negated comparison also skips a NaN
        // quantity, and the division by quantity below relies on it.
        if (line.floor_price <= 0 || !(line.quantity > 0.0)) continue;
        const std::int64_t net = std::max<std::int64_t>(weights[i] - shares[i], 0);
        const std::int64_t floor_total = price_times_qty(line.floor_price, line.quantity);
        // Whole lines are compared, not unit prices, so no rounding per unit can decide the
        // result.
        if (net >= floor_total) continue;
        // Rounded down so the message does not contradict itself: a net of 299 for 3 units against
        // a floor of 100 shows 99, where rounding to nearest would show 100 as below 100.
        const std::int64_t net_unit =
            round_money(std::floor(static_cast<double>(net) / line.quantity));
        messages.push_back(fmt::format(
            "Dòng #{}: \"{}\" có giá net sau CK ({} đ) thấp hơn giá sàn ({} đ)", i + 1,
            line_label(line, i + 1), format_thousands_dot(net_unit), format_thousands_dot(line.floor_price)));
    }

    // A cap of 0 or less switches this check off.
    if (policy.sales_max_discount_pct > 0.0 && totals.subtotal > 0) {
        const double effective = static_cast<double>(totals.discount_amount) /
                                 static_cast<double>(totals.subtotal) * 100.0;
        // The small tolerance keeps double noise from reporting a discount that sits exactly on
        // the cap.
        if (effective > policy.sales_max_discount_pct + 1e-6)
            messages.push_back(fmt::format("Chiết khấu thực tế ({}) vượt trần cho phép ({})",
                                           policy_ratio_percent(totals.discount_amount, totals.subtotal),
                                           policy_limit_percent(policy.sales_max_discount_pct)));
    }

    // Without any cost the margin would read as 100 percent and say nothing, so such a quote is
    // not checked.
    if (policy.min_margin_pct > 0.0 && totals.cost_total > 0) {
        // The totals leave margin_pct at 0 when the net amount is not positive; here that case
        // counts as a full loss, and the message shows the same -100 percent through the ratio -1
        // to 1.
        const double margin = totals.net_amount > 0 ? totals.margin_pct : -100.0;
        if (policy.min_margin_pct > margin + 1e-6)
            messages.push_back(fmt::format(
                "Biên lợi nhuận gộp ({}) thấp hơn mức tối thiểu ({})",
                totals.net_amount > 0 ? policy_ratio_percent(totals.gross_profit, totals.net_amount)
                                      : policy_ratio_percent(-1, 1),
                policy_limit_percent(policy.min_margin_pct)));
    }

    if (messages.empty()) return std::nullopt;
    return messages;
}

// The match is exact, closing full stop included, so a notice must be tested before
// join_policy_messages strips that stop.
bool is_masked_cost_violation_message(std::string_view message) {
    return message == kMaskedCostViolationMessage || message == kMaskedQuoteCostViolationMessage;
}

std::vector<std::string> mask_cost_violations_for_role(UserRole role, std::vector<std::string> messages,
                                                       PricedDocument document) {
    if (role != UserRole::Sales) return messages;
    // These are searched for in folded text, so a new entry must be spelled the way
    // fold_search_text writes it. The wording of the margin message in check_pricing_policy has to
    // keep matching one of them, or Sales would see it.
    static constexpr std::string_view kCostWords[] = {"bien loi nhuan", "gia von", "margin",
                                                      "cost_price"};
    std::vector<std::string> out;
    out.reserve(messages.size());
    bool notice_given = false;
    for (auto& message : messages) {
        const std::string folded = fold_search_text(message);
        const bool reveals_cost = std::any_of(std::begin(kCostWords), std::end(kCostWords),
                                              [&](std::string_view w) {
                                                  return folded.find(w) != std::string::npos;
                                              });
        if (!reveals_cost) {
            out.push_back(std::move(message));
        } else if (!notice_given) {
            out.emplace_back(document == PricedDocument::Quotation ? kMaskedQuoteCostViolationMessage
                                                                   : kMaskedCostViolationMessage);
            notice_given = true;
        }
    }
    return out;
}

std::int64_t so_item_value_for_qty(const SoLineAmounts& line, double qty, bool excluded) {
    if (excluded || !std::isfinite(qty) || !(qty > 1e-9)) return 0;
    // The net price wins; the list price stands in only when the net price is below 1.
    const std::int64_t price =
        line.net_unit_price >= 1 ? line.net_unit_price : (line.unit_price >= 1 ? line.unit_price : 0);
    // Guards the division by ordered_qty below.
    const bool ordered_usable = std::isfinite(line.ordered_qty) && line.ordered_qty > 1e-9;
    double x = 0.0;
    if (line.line_total >= 1 && ordered_usable) {
        // The whole line is worth exactly its stored total, whatever qty x price says.
        if (std::fabs(qty - line.ordered_qty) <= 1e-6) return line.line_total;
        // Each part is rounded by itself: with 3 ordered for a total of 100, one unit is worth 33,
        // so three single units add up to 99 while asking for all 3 returns 100.
        x = qty / line.ordered_qty * static_cast<double>(line.line_total);
    } else {
        x = qty * static_cast<double>(price);
    }
    return std::max<std::int64_t>(round_money(x), 0);
}

std::string catalog_sku_or_auto_code(std::string_view sku, std::string_view name) {
    std::string trimmed_sku = trim_text(sku);
    if (!trimmed_sku.empty()) return trimmed_sku;

    const std::string trimmed_name = trim_text(name);
    // QString lowers accented letters such as Đ too, which a bytewise conversion would miss. Any
    // change to the trimming, the lowering or the number of digest bytes gives existing names new
    // codes, and they would stop matching stored ones.
    const QByteArray lowered =
        QString::fromUtf8(trimmed_name.data(), static_cast<qsizetype>(trimmed_name.size()))
            .toLower()
            .toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_len = 0;
    // The minimum of 5 is the number of digest bytes formatted into the code.
    if (EVP_Digest(lowered.constData(), static_cast<std::size_t>(lowered.size()), digest, &digest_len,
                   EVP_sha256(), nullptr) != 1 ||
        digest_len < 5) {
        // OpenSSL without SHA-256 is a broken installation, not a user error.
        throw std::runtime_error("SHA-256 không khả dụng");
    }
    return fmt::format("AUTO-{:02X}{:02X}{:02X}{:02X}{:02X}", digest[0], digest[1], digest[2],
                       digest[3], digest[4]);
}

std::uint32_t parse_hex_color_rgb(std::string_view text) {
    const std::string normalized = normalize_hex_color(text);
    std::uint32_t value = 0;
    // Skips the one leading character that normalize_hex_color is relied on to supply; substr(1)
    // would throw on an empty string. Upper-case digits are not accepted here, so lowering them is
    // also left to that call.
    for (char c : std::string_view(normalized).substr(1)) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return 0x0F172A;
        value = value * 16 + digit;
    }
    return value;
}

std::string join_policy_messages(const std::vector<std::string>& messages) {
    std::string joined;
    // Taken by value because the trimming below edits it; the caller's messages stay whole.
    for (std::string m : messages) {
        while (!m.empty() && (m.back() == '.' || m.back() == ' ')) m.pop_back();
        // A message of only stops and blanks leaves no empty clause: "A.", " . ", "B." become "A;
        // B".
        if (m.empty()) continue;
        if (!joined.empty()) joined += "; ";
        joined += m;
    }
    return joined;
}

}  // namespace zarem
