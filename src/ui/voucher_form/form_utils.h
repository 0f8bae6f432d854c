#pragma once
// The logic under the shared form widgets, free of widgets so that it can be
// tested on its own: typed dates, date arithmetic, pager entries, captions
// with a required star, page slices, the small filters and texts the forms
// share.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/search.h"
#include "utils/text.h"
// Typed dates and date arithmetic live in the core: parse_user_date_input,
// add_days_to_date_text.
#include "utils/user_dates.h"

namespace zarem::ui {

// ---------------------------------------------------------------------------
// Pager

struct PagerItem {
    enum class Kind : std::uint8_t { Page, Gap };
    Kind kind = Kind::Page;
    std::size_t page = 0;  // zero-based; unused for a gap
    static PagerItem at(std::size_t p) { return {Kind::Page, p}; }
    static PagerItem gap() { return {Kind::Gap, 0}; }
    bool operator==(const PagerItem&) const = default;
};

// Page buttons with gaps: every page below 8 pages, else the first, a window
// around the current page and the last.
std::vector<PagerItem> pager_page_items(std::size_t current, std::size_t page_count);

// The rows of one page (page size 0 counts as 1; a page past the end is the
// last page; no rows give an empty page).
template <class Row>
std::vector<Row> slice_page_rows(std::size_t page_index, std::size_t page_size,
                                 const std::vector<Row>& rows) {
    auto [first, end] = page_row_range(page_index, page_size, rows.size());
    return std::vector<Row>(rows.begin() + static_cast<std::ptrdiff_t>(first),
                            rows.begin() + static_cast<std::ptrdiff_t>(end));
}
// The catalog and stock lists, and the customer list.
template <class Row>
std::vector<Row> slice_catalog_page_rows(std::size_t page_index, std::size_t page_size,
                                         const std::vector<Row>& rows) {
    return slice_page_rows(page_index, page_size, rows);
}
template <class Row>
std::vector<Row> slice_customer_page_rows(std::size_t page_index, std::size_t page_size,
                                          const std::vector<Row>& rows) {
    return slice_page_rows(page_index, page_size, rows);
}

// ---------------------------------------------------------------------------
// Captions and texts

// (caption, required): a caption ending in "*" (blanks around it ignored)
// loses the star and counts as required whatever the flag says.
std::pair<std::string, bool> split_required_marker(std::string_view caption, bool required);
// The same rule under the name the form rows use.
inline std::pair<std::string, bool> split_required_caption(std::string_view caption,
                                                           bool required) {
    return split_required_marker(caption, required);
}

// min(520, max(260, window_height − 240)).
int dialog_scroll_body_max_height(int window_height);

// "= 1.234.000 đ"; "= 0 đ" for text that is not a positive amount.
std::string amount_preview_text(std::string_view money_input);

// "Hiển thị 50 / 51 khách hàng khớp đầu tiên — gõ thêm từ khóa để thu hẹp."
// ("mục" when the noun is blank); none when every row is shown.
std::optional<std::string> list_truncation_note_text(std::size_t shown, std::size_t total,
                                                     std::string_view noun);

// Second line of a contact card: "SĐT: …  ·  Email: …" of the non-blank
// parts; empty when there is neither.
std::string contact_card_detail_line(std::string_view phone, std::string_view email);
// "(Chưa ghi tên)" for a blank name.
std::string contact_card_name(std::string_view name);

// The next text, from `start` on, that contains the lower-case query after
// lower-casing; an empty query matches every text. Returns its index.
std::optional<std::size_t> next_text_matching_query(std::span<const std::string> texts,
                                                    std::string_view lower_query,
                                                    std::size_t start = 0);

// Unicode lower case (Vietnamese capitals included).
std::string lower_case_text(std::string_view text);

// The same over bank rows (any record with short_name, full_name, bin and
// search_words texts).
template <class Bank>
std::optional<std::size_t> next_bank_matching_query(std::span<const Bank> banks,
                                                    std::string_view lower_query,
                                                    std::size_t start = 0) {
    auto contains = [&](std::string_view field) {
        return lower_case_text(field).find(lower_query) != std::string::npos;
    };
    for (std::size_t i = start; i < banks.size(); ++i) {
        const Bank& b = banks[i];
        if (lower_query.empty() || contains(b.short_name) || contains(b.full_name) ||
            contains(b.bin) || contains(b.search_words))
            return i;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Small shared pieces

// VAT menu of a quotation line: 0, 5, 8 and 10 percent plus the current rate
// when it is none of them, ascending; the current one labelled "(đang chọn)".
struct VatMenuEntry {
    std::int32_t percent = 0;
    std::string label;
    bool current = false;
    bool operator==(const VatMenuEntry&) const = default;
};
std::vector<VatMenuEntry> quote_line_vat_menu(std::int32_t current_percent);

// 1 − (1 − t)^5, for the sidebar animation.
double ease_out_quint(double t);

// Finance view's direction filter: 1 "ar", 2 "ap", 3 "expense", 4 "ar_refund";
// anything else (0 = all) gives no code.
std::optional<std::string_view> payment_direction_code(std::uint8_t filter);

}  // namespace zarem::ui
