#include "ui/voucher_form/form_utils.h"

#include <QString>

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "utils/vn_currency.h"
#include "utils/clock.h"
#include "utils/numbers.h"

namespace zarem::ui {

namespace {

bool all_ascii_digits(std::string_view s) {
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
        if (v > limit) return std::nullopt;
    }
    return static_cast<int>(v);
}

std::optional<std::chrono::year_month_day> make_date(int y, int m, int d) {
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
    int y = std::stoi(iso->substr(0, 4)), m = std::stoi(iso->substr(5, 2)),
        d = std::stoi(iso->substr(8, 2));
    return make_date(y, m, d);
}

std::string right_trimmed(std::string_view text) {
    QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    qsizetype end = q.size();
    while (end > 0 && q.at(end - 1).isSpace()) --end;
    return q.left(end).toStdString();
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
    if (parts[0].size() == 4) {
        ys = parts[0], ms = parts[1], ds = parts[2];
    } else if (parts[2].size() == 4) {
        ds = parts[0], ms = parts[1], ys = parts[2];
    } else {
        return std::nullopt;
    }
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
    constexpr std::int64_t kMaxDays = 7'304'484;
    if (days > kMaxDays || days < -kMaxDays) return format_ymd(*start);
    using namespace std::chrono;
    const sys_days moved = sys_days(*start) + std::chrono::days(days);
    const year_month_day result(moved);
    const int y = static_cast<int>(result.year());
    if (y < 0 || y > 9999) return format_ymd(*start);
    return format_ymd(result);
}

std::vector<PagerItem> pager_page_items(std::size_t current, std::size_t n) {
    std::vector<PagerItem> items;
    if (n < 8) {
        for (std::size_t p = 0; p < n; ++p) items.push_back(PagerItem::at(p));
        return items;
    }
    const std::size_t c = std::min(current, n - 1);
    items.push_back(PagerItem::at(0));
    std::size_t start, end;
    if (c < 3) {
        start = 1;
        end = 3;
    } else if (c < n - 3) {
        start = c - 1;
        end = c + 1;
    } else {
        start = n - 4;
        end = n - 2;
    }
    if (start > 2) {
        items.push_back(PagerItem::gap());
    } else if (start < 2) {
        items.push_back(PagerItem::at(1));
        start = 2;
    } else {
        items.push_back(PagerItem::at(1));
    }
    for (std::size_t p = start; p <= end; ++p) items.push_back(PagerItem::at(p));
    if (end + 2 < n - 1)
        items.push_back(PagerItem::gap());
    else if (end + 2 == n - 1)
        items.push_back(PagerItem::at(n - 2));
    items.push_back(PagerItem::at(n - 1));
    return items;
}

std::pair<std::string, bool> split_required_marker(std::string_view caption, bool required) {
    std::string text = right_trimmed(caption);
    if (!text.empty() && text.back() == '*') {
        text.pop_back();
        return {right_trimmed(text), true};
    }
    return {text, required};
}

int dialog_scroll_body_max_height(int window_height) {
    return std::min(520, std::max(260, window_height - 240));
}

std::string amount_preview_text(std::string_view money_input) {
    std::int64_t amount = parse_money_input(money_input).value_or(0);
    if (amount < 0) amount = 0;
    return "= " + format_thousands_dot(amount) + " đ";
}

std::optional<std::string> list_truncation_note_text(std::size_t shown, std::size_t total,
                                                     std::string_view noun) {
    if (shown >= total) return std::nullopt;
    return fmt::format("Hiển thị {} / {} {} khớp đầu tiên — gõ thêm từ khóa để thu hẹp.", shown, total,
                       trimmed_or_default(noun, "mục"));
}

std::string contact_card_detail_line(std::string_view phone, std::string_view email) {
    std::string line;
    std::string p = trim_text(phone), e = trim_text(email);
    if (!p.empty()) line = "SĐT: " + p;
    if (!e.empty()) {
        if (!line.empty()) line += "  ·  ";
        line += "Email: " + e;
    }
    return line;
}

std::string contact_card_name(std::string_view name) {
    return trimmed_or_default(name, "(Chưa ghi tên)");
}

std::string lower_case_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

std::optional<std::size_t> next_text_matching_query(std::span<const std::string> texts,
                                                    std::string_view lower_query,
                                                    std::size_t start) {
    for (std::size_t i = start; i < texts.size(); ++i)
        if (lower_query.empty() || lower_case_text(texts[i]).find(lower_query) != std::string::npos)
            return i;
    return std::nullopt;
}

std::vector<VatMenuEntry> quote_line_vat_menu(std::int32_t current_percent) {
    std::vector<std::int32_t> rates = {0, 5, 8, 10};
    if (std::find(rates.begin(), rates.end(), current_percent) == rates.end()) {
        rates.push_back(current_percent);
        std::sort(rates.begin(), rates.end());
    }
    std::vector<VatMenuEntry> entries;
    for (std::int32_t r : rates) {
        const bool cur = r == current_percent;
        entries.push_back({r, cur ? fmt::format("VAT {}% (đang chọn)", r) : fmt::format("VAT {}%", r), cur});
    }
    return entries;
}

double ease_out_quint(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return 1.0 - std::pow(1.0 - t, 5);
}

std::optional<std::string_view> payment_direction_code(std::uint8_t filter) {
    switch (filter) {
        case 1: return "ar";
        case 2: return "ap";
        case 3: return "expense";
        case 4: return "ar_refund";
        default: return std::nullopt;
    }
}

}  // namespace zarem::ui
