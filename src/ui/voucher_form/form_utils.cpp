/*
 * Turns plain values into the texts, page lists and menu entries that form widgets show. Each
 * function works from its arguments alone and keeps no state, so calls need no order. Captions,
 * searches and lower-casing go through QString because Vietnamese letters take several bytes in
 * UTF-8. Where there is nothing to show or find, the optional results are empty and the caller
 * decides what that means.
 */
#include "ui/voucher_form/form_utils.h"

#include <QString>

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui {

namespace {

// Blanks are judged on decoded characters, so Unicode spaces go too and no multi-byte letter is
// cut. Leading blanks stay.
std::string right_trimmed(std::string_view text) {
    QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    qsizetype end = q.size();
    while (end > 0 && q.at(end - 1).isSpace()) --end;
    return q.left(end).toStdString();
}

}  // namespace

// With n = 20 and current = 10 the result is 0, gap, 9, 10, 11, gap, 19. No pages give an empty
// list.
std::vector<PagerItem> pager_page_items(std::size_t current, std::size_t n) {
    std::vector<PagerItem> items;
    if (n < 8) {
        for (std::size_t p = 0; p < n; ++p) items.push_back(PagerItem::at(p));
        return items;
    }
    // A current page past the end counts as the last; n is at least 8 here, so n - 1 cannot wrap.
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
    // A gap stands for at least two hidden pages. At c = 4 it replaces 1 and 2; at c = 3 only page
    // 1 would be hidden, so its button is shown instead.
    if (start > 2) {
        items.push_back(PagerItem::gap());
    } else if (start < 2) {
        items.push_back(PagerItem::at(1));
        start = 2;
    } else {
        items.push_back(PagerItem::at(1));
    }
    for (std::size_t p = start; p <= end; ++p) items.push_back(PagerItem::at(p));
    // The same rule on the right: with n = 10 and c = 6 the window ends at 7, and page 8 is shown
    // rather than a gap.
    if (end + 2 < n - 1)
        items.push_back(PagerItem::gap());
    else if (end + 2 == n - 1)
        items.push_back(PagerItem::at(n - 2));
    items.push_back(PagerItem::at(n - 1));
    return items;
}

// Trims again after dropping the star, so "Tên * " gives "Tên" and true. Only one star is removed.
std::pair<std::string, bool> split_required_marker(std::string_view caption, bool required) {
    std::string text = right_trimmed(caption);
    if (!text.empty() && text.back() == '*') {
        text.pop_back();
        return {right_trimmed(text), true};
    }
    return {text, required};
}

// A window of 700 gives 460; below 500 the floor of 260 holds, and from 760 up the cap of 520.
int dialog_scroll_body_max_height(int window_height) {
    return std::min(520, std::max(260, window_height - 240));
}

std::string amount_preview_text(std::string_view money_input) {
    // What the form will refuse is never previewed as an amount of 0.
    const Result<std::int64_t> amount = read_money_field(money_input, "Số tiền");
    if (!amount) return "= ? — không đọc được số tiền";
    return "= " + format_thousands_dot(*amount) + " đ";
}

std::optional<std::string> list_truncation_note_text(std::size_t shown, std::size_t total,
                                                     std::string_view noun) {
    if (shown >= total) return std::nullopt;
    return fmt::format("Hiển thị {} / {} {} khớp đầu tiên — gõ thêm từ khóa để thu hẹp.", format_count(shown), format_count(total),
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

// Only the texts are lower-cased, so a query with capitals finds nothing. The search does not wrap
// round, and a start past the end gives no match.
std::optional<std::size_t> next_text_matching_query(std::span<const std::string> texts,
                                                    std::string_view lower_query,
                                                    std::size_t start) {
    for (std::size_t i = start; i < texts.size(); ++i)
        if (lower_query.empty() || lower_case_text(texts[i]).find(lower_query) != std::string::npos)
            return i;
    return std::nullopt;
}

// A current rate of 7 gives 0, 5, 7, 8, 10; the sort is needed because the extra rate is appended
// last.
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

// Clamping keeps a late or early animation tick within 0 to 1. Half way, t = 0.5 already gives
// 0.96875.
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
