/*
 * Turns typed text into numbers and numbers back into text. Typed text is trimmed and reduced to
 * ASCII digits, blanks, underscores, points and commas, then one of two grouping parsers splits it
 * into integer and fraction digits. The money and quantity readers both convert those digits, so
 * the meaning of a separator is decided in one place; money stays in integers while quantities
 * become doubles. The formatters share one plain form, which the grouped and comma forms rewrite.
 * The readers for stored text skip the separator rules and demand that the whole text parse.
 */
#include "utils/numbers.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "utils/text.h"

namespace zarem {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text as well, so callers test for emptiness or an exact length themselves.
bool all_digits(std::string_view s) {
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// A first thousands group: 1 to 3 digits, not starting with 0 ("0.500" is
// half, never five hundred).
bool is_first_group(std::string_view s) {
    return !s.empty() && s.size() <= 3 && all_digits(s) && s.front() != '0';
}

bool is_full_group(std::string_view s) { return s.size() == 3 && all_digits(s); }

// Keeps empty parts: "1..234" gives "1", "" and "234", and the group check then refuses the empty
// one. There is at least one part even without a separator, so callers may read the front.
std::vector<std::string_view> split_at(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

// Integer text of thousands groups, or none when the grouping is wrong.
std::optional<std::string> join_thousands_groups(std::string_view s, char sep) {
    const auto groups = split_at(s, sep);
    if (!is_first_group(groups.front())) return std::nullopt;
    std::string joined(groups.front());
    for (size_t i = 1; i < groups.size(); ++i) {
        if (!is_full_group(groups[i])) return std::nullopt;
        joined += groups[i];
    }
    return joined;
}

// Groups written with blanks or "_": 1 234 567, 1_000_000, 1 234,5.
std::optional<LocalizedNumber> parse_blank_grouped(std::string_view s) {
    if (s.front() == '_' || s.back() == '_') return std::nullopt;
    std::vector<std::string_view> groups;
    size_t start = 0;
    // Runs one step past the end to close the last group. Two separators in a row leave an empty
    // group, which is refused below.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == ' ' || s[i] == '_') {
            groups.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    if (groups.size() < 2) return std::nullopt;
    for (auto g : groups)
        if (g.empty()) return std::nullopt;
    if (!is_first_group(groups.front())) return std::nullopt;
    std::string integer(groups.front());
    for (size_t i = 1; i + 1 < groups.size(); ++i) {
        if (!is_full_group(groups[i])) return std::nullopt;
        integer += groups[i];
    }
    // Only the last group may carry a fraction. For "1 234,5" it is "234,5", giving the integer
    // "1234" and the fraction "5"; "1 23,5" is refused because "23" is not a full group. Blanks
    // already show the grouping, so "1 234,567" has the fraction "567".
    const std::string_view last = groups.back();
    if (is_full_group(last)) return LocalizedNumber{integer + std::string(last), std::nullopt};
    const size_t sep = last.find_first_of(".,");
    if (sep == std::string_view::npos || last.find_first_of(".,", sep + 1) != std::string_view::npos)
        return std::nullopt;
    const std::string_view before = last.substr(0, sep);
    const std::string_view after = last.substr(sep + 1);
    if (!is_full_group(before) || after.empty() || !all_digits(after)) return std::nullopt;
    integer += before;
    return LocalizedNumber{integer, std::string(after)};
}

std::optional<LocalizedNumber> parse_point_comma(std::string_view s) {
    const size_t dots = std::count(s.begin(), s.end(), '.');
    const size_t commas = std::count(s.begin(), s.end(), ',');
    if (dots == 0 && commas == 0) return LocalizedNumber{std::string(s), std::nullopt};
    if (dots == 0 || commas == 0) {
        const char sep = dots ? '.' : ',';
        if (dots + commas == 1) {
            const size_t at = s.find(sep);
            const std::string_view left = s.substr(0, at);
            const std::string_view right = s.substr(at + 1);
            if (left.empty() || right.empty() || !all_digits(left) || !all_digits(right))
                return std::nullopt;
            // A lone separator is ambiguous, and three digits after a possible first group decide
            // for thousands: "1.500" is 1500. "0.500" and "1234.500" stay decimals because their
            // left side cannot be a first group, and so does "1.50" with its two digits.
            if (right.size() == 3 && is_first_group(left))
                return LocalizedNumber{std::string(left) + std::string(right), std::nullopt};
            return LocalizedNumber{std::string(left), std::string(right)};
        }
        // A separator written more than once can only group: "1.234.567" gives 1234567, while
        // "1.23.456" gives none.
        auto joined = join_thousands_groups(s, sep);
        if (!joined) return std::nullopt;
        return LocalizedNumber{*joined, std::nullopt};
    }
    // Both kinds: whichever comes last first is the decimal separator.
    const char decimal = s.find(',') > s.find('.') ? ',' : '.';
    // The first positions are compared: in "1.234.567,5" the point is at 1 and the comma at 9, so
    // the comma is the decimal separator and the points group.
    const char thousands = decimal == ',' ? '.' : ',';
    const size_t at = s.find(decimal);
    // The decimal separator may occur once, so "1.234,5,6" is refused.
    if (s.find(decimal, at + 1) != std::string_view::npos) return std::nullopt;
    const std::string_view before = s.substr(0, at);
    const std::string_view after = s.substr(at + 1);
    if (before.empty() || after.empty() || !all_digits(after)) return std::nullopt;
    auto joined = join_thousands_groups(before, thousands);
    if (!joined) return std::nullopt;
    return LocalizedNumber{*joined, std::string(after)};
}

// Adds `digits` to `value` (decimal, no sign); false on overflow.
bool accumulate_u64(std::string_view digits, std::uint64_t& value) {
    value = 0;
    for (char c : digits) {
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned arithmetic wraps silently. The right side is
        // the largest value for which `value * 10 + d` still fits. Expects digits only; the
        // parsers have checked that.
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
        value = value * 10 + d;
    }
    return true;
}

void trim_ascii_in_place(std::string& s) { s = trim_text(s); }

bool strip_suffix(std::string& s, std::string_view suffix) {
    if (!s.ends_with(suffix)) return false;
    s.erase(s.size() - suffix.size());
    trim_ascii_in_place(s);
    return true;
}

bool strip_prefix(std::string& s, std::string_view prefix) {
    if (!s.starts_with(prefix)) return false;
    s.erase(0, prefix.size());
    trim_ascii_in_place(s);
    return true;
}

constexpr std::string_view kSmallDStroke = "\xC4\x91";    // đ
constexpr std::string_view kCapitalDStroke = "\xC4\x90";  // Đ
constexpr std::string_view kDongSign = "\xE2\x82\xAB";    // ₫

// One pass of currency-word stripping; true when it changed the text.
bool strip_currency_words_once(std::string& s) {
    // The combined words must go before the single signs: taking "đ" off "100 VNĐ" first would
    // leave "100 VN", which no step here removes. Case is ignored for the ASCII letters only, so
    // both forms of đ are tried.
    const std::string before = s;
    for (auto d_stroke : {kSmallDStroke, kCapitalDStroke}) {
        if (s.size() >= d_stroke.size() + 2 && s.ends_with(d_stroke) &&
            equals_ignore_ascii_case(std::string_view(s).substr(s.size() - d_stroke.size() - 2, 2),
                                     "vn")) {
            s.erase(s.size() - d_stroke.size() - 2);
            trim_ascii_in_place(s);
            break;
        }
    }
    if (ends_with_ignore_ascii_case(s, "vnd")) {
        s.erase(s.size() - 3);
        trim_ascii_in_place(s);
    }
    if (starts_with_ignore_ascii_case(s, "vn")) {
        const std::string_view rest = std::string_view(s).substr(2);
        // Byte length of the letter after "VN": two for either form of đ, one for a plain d, and 0
        // when the word is not there and the text stays. `rest` views `s`, so it must not be read
        // after the erase.
        size_t letter = 0;
        if (rest.starts_with(kSmallDStroke) || rest.starts_with(kCapitalDStroke))
            letter = kSmallDStroke.size();
        else if (!rest.empty() && (rest.front() == 'd' || rest.front() == 'D'))
            letter = 1;
        if (letter) {
            s.erase(0, 2 + letter);
            trim_ascii_in_place(s);
        }
    }
    for (auto word : {kDongSign, kSmallDStroke, kCapitalDStroke}) {
        strip_suffix(s, word);
        strip_prefix(s, word);
    }
    // A true result means the text became shorter, so the loop in `parse_money_input` must end.
    return s != before;
}

}  // namespace

std::optional<LocalizedNumber> parse_localized_number(std::string_view input) {
    const std::string trimmed = trim_text(input);
    std::string_view s = trimmed;
    if (s.empty()) return std::nullopt;
    if (s.front() == '+') {
        s.remove_prefix(1);
        // A digit must follow the plus directly: "+ 5" and "+" alone give none.
        if (s.empty() || !is_digit(s.front())) return std::nullopt;
    }
    // Down to ASCII: the no-break spaces that office programs put between
    // groups count as blanks; any other non-ASCII character refuses the text.
    std::string ascii;
    ascii.reserve(s.size());
    bool has_blank_or_underscore = false;
    for (size_t pos = 0; pos < s.size();) {
        // The decoder moves `pos` on, which is why the loop has no step of its own.
        const char32_t c = decode_utf8_at(s, pos);
        if (c == 0x00A0 || c == 0x202F || c == ' ') {
            ascii += ' ';
            has_blank_or_underscore = true;
        } else if (c == '_') {
            ascii += '_';
            has_blank_or_underscore = true;
        } else if ((c >= '0' && c <= '9') || c == ',' || c == '.') {
            ascii += static_cast<char>(c);
        } else {
            return std::nullopt;
        }
    }
    // `ascii` holds at least one character here, since `s` was not empty and each accepted
    // character adds one. Both parsers rely on that, and texts such as ".5" or "_1" stop here.
    if (!is_digit(ascii.front())) return std::nullopt;
    if (has_blank_or_underscore) return parse_blank_grouped(ascii);
    return parse_point_comma(ascii);
}

std::optional<double> parse_number_input(std::string_view text) {
    const auto number = parse_localized_number(text);
    if (!number) return std::nullopt;
    std::string decimal = number->integer;
    // Rebuilt with a point because `from_chars` knows no other decimal separator, whatever the
    // locale: "1.234,5" becomes "1234.5".
    if (number->fraction) decimal += "." + *number->fraction;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
    // The same error code covers too large and too small, so a nonzero integer digit tells which
    // it was.
    if (ec == std::errc::result_out_of_range) {
        // Too large is not a number we can hold; a vanishing fraction of
        // hundreds of zeros is simply 0.
        if (number->integer.find_first_not_of('0') != std::string::npos) return std::nullopt;
        return 0.0;
    }
    if (ec != std::errc() || ptr != decimal.data() + decimal.size()) return std::nullopt;
    if (!std::isfinite(value) || value > kQuantityMax) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parse_money_input(std::string_view text) {
    std::string s = trim_text(text);
    // The longest amount with its currency words is far shorter; a longer
    // text is no amount, and the stripping passes below would cost its
    // length once for every word taken off.
    std::size_t chars = 0;
    // UTF-8 continuation bytes are skipped, so the limit counts characters and "đ" counts once.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80 && ++chars > kMoneyInputMaxChars) return std::nullopt;
    // One pass may uncover another word: "100 VND đ" loses "đ" first and "VND" in the second pass,
    // and the third changes nothing.
    while (strip_currency_words_once(s)) {
    }
    const auto number = parse_localized_number(s);
    if (!number) return std::nullopt;
    std::uint64_t value = 0;
    if (!accumulate_u64(number->integer, value)) return std::nullopt;
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (value > kMax) return std::nullopt;
    // The parsers never return an empty fraction, so `front()` is valid. "1.234,5" gives 1235 and
    // "1.234,49" gives 1234. At the maximum a rise would leave the signed range, so that is
    // refused before the cast.
    if (number->fraction && number->fraction->front() >= '5') {
        if (value == kMax) return std::nullopt;
        ++value;
    }
    return static_cast<std::int64_t>(value);
}

std::int64_t parse_discount_input(std::string_view text, bool is_amount) {
    if (is_amount) {
        const auto amount = parse_money_input(text);
        return amount && *amount > 0 ? *amount : 0;
    }
    std::string s = trim_text(text);
    while (!s.empty() && s.back() == '%') s.pop_back();
    // "12 %" still ends in a blank here; the number parser trims again.
    const auto value = parse_number_input(s);
    if (!value) return 0;
    const double rounded = std::round(*value);
    // Limits apply after rounding: "0,5" becomes 1, "0,4" gives 0 and "250" gives 100.
    if (rounded < 1.0) return 0;
    if (rounded > 100.0) return 100;
    return static_cast<std::int64_t>(rounded);
}

std::string format_quantity_input(double value) {
    if (!std::isfinite(value)) return "0";
    const double rounded = std::round(value);
    // Absorbs floating-point residue: 2.9999999 shows as "3". A tiny negative value also ends
    // here, and the integer cast drops the sign of its zero.
    if (std::fabs(value - rounded) < 0.000001) {
        // 2^63 is the first double beyond the signed range.
        if (rounded >= 9223372036854775808.0)
            return fmt::format("{}", std::numeric_limits<std::int64_t>::max());
        if (rounded <= -9223372036854775808.0)
            return fmt::format("{}", std::numeric_limits<std::int64_t>::min());
        return fmt::format("{}", static_cast<std::int64_t>(rounded));
    }
    // Two decimals are written first, so a point is there to stop the zero stripping: 10.001 goes
    // "10.00", "10.", "10", and 4.5 ends as "4.5". A value such as -0.001 comes down to "-0",
    // which the last check turns into "0".
    std::string text = fmt::format("{:.2f}", value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    if (text.empty() || text == "-0") return "0";
    return text;
}

std::string format_quantity(double value) { return group_digits_vietnamese(format_quantity_input(value)); }

// At most two digits follow the comma, so `parse_number_input` reads the text back as a decimal
// and not as a thousands group.
std::string format_quantity_box(double value) {
    std::string text = format_quantity_input(value);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// Unreadable text and a typed zero both give 0; a caller that must tell them apart needs
// `parse_money_input`.
std::int64_t parse_positive_vnd_amount(std::string_view text) {
    const std::optional<std::int64_t> amount = parse_money_input(text);
    return amount && *amount > 0 ? *amount : 0;
}

std::optional<std::int64_t> read_stored_integer(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // `from_chars` stops at the first character that does not fit, so "12a" parses as 12 and only
    // the end check refuses it. A value outside the range sets the error code and gives none too.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> read_stored_unsigned(std::string_view text) {
    if (text.empty() || text.front() == '-') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::size_t> read_line_number_in_message(std::string_view message) {
    constexpr std::string_view kMarker = "dòng #";
    const std::size_t at = message.find(kMarker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = message.substr(at + kMarker.size());
    std::size_t n = 0;
    while (n < rest.size() && is_digit(rest[n])) ++n;
    // "dòng #12:" passes on "12"; with no digit after the marker the empty text reads as none.
    const std::optional<std::uint64_t> line = read_stored_unsigned(rest.substr(0, n));
    // The upper bound is tested before the cast, which could otherwise cut the number short where
    // `size_t` is narrower than 64 bits.
    if (!line || *line < 1 || *line > std::numeric_limits<std::size_t>::max() / 2) return std::nullopt;
    return static_cast<std::size_t>(*line);
}

bool stored_number_too_large(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc::result_out_of_range || end != text.data() + text.size()) return false;
    // Overflow and underflow share one error code, so a minus after the "e" marks the number as
    // too small, not too large.
    const std::size_t e = text.find_first_of("eE");
    return !(e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-');
}

std::optional<double> read_stored_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // `from_chars` also accepts "inf" and "nan", hence the separate finite check.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace zarem
