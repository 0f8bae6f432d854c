/*
 * Builds the texts and rounded amounts that documents show, without keeping state between calls.
 * For an amount in words, the magnitude is split at a thousand billion, then into groups of three
 * digits, and each step appends words to one shared vector that is joined with spaces at the end.
 * Extreme 64-bit values are handled by unsigned magnitudes or by saturation.
 */
#include "export/export_text.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "utils/text.h"

namespace zarem::export_text {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

constexpr const char* kDigitWords[10] = {"không", "một", "hai", "ba", "bốn",
                                         "năm", "sáu", "bảy", "tám", "chín"};
// Indexed by the position of a three-digit group, counted from the right.
constexpr const char* kScaleWords[4] = {"", "nghìn", "triệu", "tỷ"};

// Words of one group of three digits. `leading` is true only for the first
// group of the whole sentence, which drops its empty hundreds ("mười lăm",
// not "không trăm mười lăm").
void append_group_words(unsigned f, bool leading, std::vector<std::string>& out) {
    // `e` is the last two digits, `t` the tens and `u` the units: 105 gives e = 5 and reads "một
    // trăm linh năm".
    const unsigned h = f / 100, e = f % 100, t = e / 10, u = f % 10;
    if (leading && f < 10) {
        out.emplace_back(kDigitWords[u]);
        return;
    }
    // A later group speaks its hundreds even when they are zero: 1005 reads "một nghìn không trăm
    // linh năm".
    if (!(leading && f < 100)) {
        out.emplace_back(kDigitWords[h]);
        out.emplace_back("trăm");
        if (e == 0) return;
        if (e < 10) {
            out.emplace_back("linh");
            out.emplace_back(kDigitWords[u]);
            return;
        }
    }
    if (e < 20) {
        out.emplace_back("mười");
        if (u == 5)
            out.emplace_back("lăm");
        else if (u != 0)
            out.emplace_back(kDigitWords[u]);
        return;
    }
    out.emplace_back(kDigitWords[t]);
    out.emplace_back("mươi");
    // Some units change their word after a tens word: 21 ends in "mốt", 24 in "tư", 25 in "lăm".
    switch (u) {
        case 0: break;
        case 1: out.emplace_back("mốt"); break;
        case 4: out.emplace_back("tư"); break;
        case 5: out.emplace_back("lăm"); break;
        default: out.emplace_back(kDigitWords[u]); break;
    }
}

// Groups of a value below one thousand billion (at most four groups).
void append_small_words(std::uint64_t v, bool leading, std::vector<std::string>& out) {
    unsigned groups[4] = {};
    // Stays -1 for zero, so no words are added; 2 000 000 000 000 thus reads "hai nghìn tỷ" with
    // nothing after it.
    int top = -1;
    for (int i = 0; i < 4; ++i) {
        groups[i] = static_cast<unsigned>(v % 1000);
        v /= 1000;
        if (groups[i] != 0) top = i;
    }
    for (int i = top; i >= 0; --i) {
        // An empty group drops its scale word too: 1 000 005 reads "một triệu không trăm linh
        // năm".
        if (groups[i] == 0) continue;
        append_group_words(groups[i], leading && i == top, out);
        if (i > 0) out.emplace_back(kScaleWords[i]);
    }
}

void append_words(std::uint64_t v, bool leading, std::vector<std::string>& out) {
    constexpr std::uint64_t kThousandBillion = 1'000'000'000'000ULL;
    constexpr std::uint64_t kBillion = 1'000'000'000ULL;
    if (v >= kThousandBillion) {
        // A 64-bit value divided by a billion is below the split limit, so the recursion goes one
        // level deep.
        append_words(v / kBillion, leading, out);
        out.emplace_back("tỷ");
        append_small_words(v % kBillion, false, out);
        return;
    }
    append_small_words(v, leading, out);
}

std::string capitalize_first(std::string s) {
    // The first word is always one of our own lower-case words; only its
    // first letter changes, and those are ASCII or the two-byte "â"/"ă"/...
    // sequences of the digit words ("một", "năm", "bốn"... all start ASCII).
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

}  // namespace

std::string format_thousands_dot(std::int64_t amount) {
    // Negating in unsigned arithmetic also works for the most negative value, whose magnitude does
    // not fit in int64.
    std::uint64_t mag = amount < 0 ? (~static_cast<std::uint64_t>(amount) + 1)
                                   : static_cast<std::uint64_t>(amount);
    std::string digits = std::to_string(mag);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (amount < 0) out.push_back('-');
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes where the digits left are a multiple of three: in 1234567 before "2" and "5".
        // The test on `i` prevents a leading dot in "123".
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
        out.push_back(digits[i]);
    }
    return out;
}

std::string format_quantity(double value) {
    if (!std::isfinite(value)) return "0";
    const double rounded = std::round(value);
    if (std::fabs(value - rounded) < 0.000001) {
        // As a double this literal is 2^63, one past the largest int64, so equality must saturate
        // too; converting it would be undefined.
        if (rounded >= 9223372036854775807.0) return std::to_string(kMax);
        if (rounded <= -9223372036854775808.0) return std::to_string(kMin);
        const auto whole = static_cast<std::int64_t>(rounded);
        return std::to_string(whole);  // a rounded -0.0 converts to 0
    }
    // Values here have a fraction, which limits their size, so the buffer suffices. The point
    // stops the zero stripping: "10.00" becomes "10", not "1".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    while (!s.empty() && s.back() == '.') s.pop_back();
    // A small negative such as -0.001 prints as "-0.00" and is stripped to "-0".
    if (s.empty() || s == "-0") return "0";
    return s;
}

std::string amount_in_vietnamese_words(std::int64_t amount) {
    // Zero needs its own text because the group split yields no words for it.
    if (amount == 0) return "Không đồng chẵn.";
    const std::uint64_t mag = amount < 0 ? (~static_cast<std::uint64_t>(amount) + 1)
                                         : static_cast<std::uint64_t>(amount);
    std::vector<std::string> pieces;
    append_words(mag, true, pieces);
    std::string text;
    for (const auto& p : pieces) {
        if (!text.empty()) text.push_back(' ');
        text += p;
    }
    text = amount < 0 ? "Âm " + text : capitalize_first(std::move(text));
    // "chẵn" is added when the last three digits are zero: 1500 goes without it, 2000 gets it.
    text += (mag % 1000 == 0) ? " đồng chẵn." : " đồng.";
    return text;
}

std::string normalize_hex_color(std::string_view text) {
    std::string t = trim_text(text);
    std::string_view v = t;
    while (!v.empty() && v.front() == '#') v.remove_prefix(1);
    // Three-digit shorthand is not expanded and yields the default colour.
    if (v.size() != 6) return "#0f172a";
    std::string out = "#";
    for (char c : v) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return "#0f172a";
        out.push_back(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

std::string payment_voucher_code(std::string_view direction, std::int64_t id) {
    const std::string d = ascii_lower(trim_text(direction));
    const char* prefix = "PT-";
    if (d == "ap")
        prefix = "PC-";
    else if (d == "expense")
        prefix = "CP-";
    else if (d == "ar_refund")
        prefix = "HT-";
    return prefix + std::to_string(id);
}

std::int64_t percent_of_amount_rounded(std::int64_t amount, std::int32_t percent) {
    if (amount == 0 || percent < 1) return 0;
    // amount = 100·h + l with |l| < 100, so amount·p/100 = h·p + l·p/100 and
    // nothing overflows for p <= 100.
    const std::int64_t p = percent > 100 ? 100 : percent;
    const std::int64_t h = amount / 100, l = amount % 100;
    std::int64_t q = h * p + (l * p) / 100;
    // Division truncates toward zero, so the remainder has the amount's sign. For -150 at 33
    // percent: h = -1, l = -50, q = -33 - 16 = -49, r = -50, giving -50.
    const std::int64_t r = (l * p) % 100;
    if (r >= 50) ++q;
    if (r <= -50) --q;
    return q;
}

bool is_voided_status(std::string_view status) {
    return equals_ignore_ascii_case(trim_text(status), "voided");
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    // Addition overflows only when both operands have the same sign, so the sign of `b` tells
    // which limit was crossed.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
    return r;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    // Subtracting a negative can only overflow upward, a positive only downward.
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
    return r;
}

std::int64_t round_to_i64(double value) {
    // NaN fails both range tests below and would reach the integer conversion, which is undefined
    // for it.
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    if (r >= 9223372036854775807.0) return kMax;
    if (r <= -9223372036854775808.0) return kMin;
    return static_cast<std::int64_t>(r);
}

}  // namespace zarem::export_text
