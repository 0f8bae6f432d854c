/*
 * Turns typed dates into YYYY-MM-DD text and moves them by a number of days. Parsing trims, cuts
 * off a time, splits at one separator and checks the calendar. The day arithmetic reads its input
 * through that same parser, so both accept the same spellings. A bad date gives an empty optional
 * there, while the arithmetic falls back to today or to the unmoved start.
 */
#include "utils/user_dates.h"

#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "utils/clock.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem {
namespace {

bool all_ascii_digits(std::string_view s) {
    // "5//2026" splits into an empty middle part, which must not be read as 0.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The value of a digit run, or none above `limit` (leading zeros allowed).
std::optional<int> digits_value(std::string_view s, int limit) {
    long long v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        // Testing after each digit keeps v small, so a digit run of any length cannot overflow.
        if (v > limit) return std::nullopt;
    }
    return static_cast<int>(v);
}

std::optional<std::chrono::year_month_day> make_date(int y, int m, int d) {
    // The range test comes before the casts to unsigned; ok() then rejects days the month lacks,
    // such as 31 April.
    if (y < 0 || y > 9999 || m < 1 || m > 12 || d < 1) return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                    std::chrono::day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return std::nullopt;
    return ymd;
}

std::string format_ymd(const std::chrono::year_month_day& ymd) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

std::optional<std::chrono::year_month_day> parse_date_parts(std::string_view text) {
    auto iso = parse_user_date_input(text);
    if (!iso) return std::nullopt;
    // The reader above wrote YYYY-MM-DD itself.
    const auto y = read_stored_integer(std::string_view(*iso).substr(0, 4));
    const auto m = read_stored_integer(std::string_view(*iso).substr(5, 2));
    const auto d = read_stored_integer(std::string_view(*iso).substr(8, 2));
    if (!y || !m || !d) return std::nullopt;
    return make_date(static_cast<int>(*y), static_cast<int>(*m), static_cast<int>(*d));
}

}  // namespace

std::optional<std::string> parse_user_date_input(std::string_view text) {
    std::string t = trim_text(text);
    if (t.empty()) return std::nullopt;
    // A date followed by a time keeps its date.
    std::size_t cut = t.size();
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 'T') {
            cut = i;
            break;
        }
    }
    t = trim_text(std::string_view(t).substr(0, cut));
    char sep = 0;
    // The first candidate present wins, not the leftmost: "1-2/3/2026" splits at "/" into "1-2",
    // "3" and "2026", and the digit test refuses it.
    for (char candidate : {'/', '-', '.'}) {
        if (t.find(candidate) != std::string::npos) {
            sep = candidate;
            break;
        }
    }
    if (!sep) return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view rest = t;
    while (true) {
        auto at = rest.find(sep);
        parts.push_back(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + 1);
    }
    if (parts.size() != 3) return std::nullopt;
    for (auto p : parts)
        if (!all_ascii_digits(p)) return std::nullopt;
    std::string_view ys, ms, ds;
    // The four-digit part decides the order: "5/3/2026" is 5 March and gives "2026-03-05".
    if (parts[0].size() == 4) {
        ys = parts[0], ms = parts[1], ds = parts[2];
    } else if (parts[2].size() == 4) {
        ds = parts[0], ms = parts[1], ys = parts[2];
    } else {
        return std::nullopt;
    }
    // 127 only bounds the numbers; make_date applies the real month and day ranges.
    auto y = digits_value(ys, 9999), m = digits_value(ms, 127), d = digits_value(ds, 127);
    if (!y || !m || !d) return std::nullopt;
    auto ymd = make_date(*y, *m, *d);
    if (!ymd) return std::nullopt;
    return format_ymd(*ymd);
}

std::string add_days_to_date_text(std::string_view text, std::int64_t days) {
    auto start = parse_date_parts(text);
    if (!start) start = parse_date_parts(today_date_text());
    if (!start) return today_date_text();
    // Just under 20,000 years. From a start in 0..9999 the moved year stays within what
    // std::chrono::year can hold, so the test of y below sees a true value.
    constexpr std::int64_t kMaxDays = 7'304'484;
    if (days > kMaxDays || days < -kMaxDays) return format_ymd(*start);
    using namespace std::chrono;
    const sys_days moved = sys_days(*start) + std::chrono::days(days);
    const year_month_day result(moved);
    const int y = static_cast<int>(result.year());
    if (y < 0 || y > 9999) return format_ymd(*start);
    return format_ymd(result);
}

}  // namespace zarem
