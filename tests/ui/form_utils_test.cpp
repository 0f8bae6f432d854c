/*
 * Checks the small pure helpers behind the forms, mostly as tables of input and expected output
 * that a loop runs through. The helpers are called directly with plain values, so no window or
 * database is opened. The one outside input is today's date, which the day-adding test fixes with
 * a test clock. Pager items are first flattened to a string, so that a row of the table shows the
 * whole pager at once. Most loops print their input on failure, which tells the rows apart.
 */
#include "ui/voucher_form/form_utils.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::ui {
namespace {

// Three parts are read day first unless the year leads, so 5/3/2025 is 5 March. A time after a
// space or a T is dropped. The year needs four digits: 05-03-25 and 5/3/20250 give nothing. Days
// are checked against the month and leap year, so 29/02 passes in 2024 and fails in 2025.
TEST(FormUtils, TypedDatesBecomeIsoDatesOrNothing) {
    struct Case {
        const char* typed;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"5/3/2025", "2025-03-05"},
        {"2025.3.5", "2025-03-05"},
        {"2025-03-05", "2025-03-05"},
        {"  2025-03-05 10:30  ", "2025-03-05"},
        {"2025-03-05T10:30:00Z", "2025-03-05"},
        {"05-03-2025", "2025-03-05"},
        {"29/02/2024", "2024-02-29"},
        {"005/03/2025", "2025-03-05"},
        {"0005/03/2025", std::nullopt},
        {"31/12/9999", "9999-12-31"},
        {"1/1/0000", "0000-01-01"},
        {"05-03-25", std::nullopt},
        {"2025/13/01", std::nullopt},
        {"29/02/2025", std::nullopt},
        {"31/04/2025", std::nullopt},
        {"0/1/2025", std::nullopt},
        {"5/3", std::nullopt},
        {"5/3/2025/1", std::nullopt},
        {"5a/3/2025", std::nullopt},
        {"128/1/2025", std::nullopt},
        {"5//2025", std::nullopt},
        {"20250305", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+5/3/2025", std::nullopt},
        {"5/3/20250", std::nullopt},
    };
    // The quotes in the failure text make the empty and all-blank inputs visible.
    for (const auto& c : cases) EXPECT_EQ(parse_user_date_input(c.typed), c.expected) << '"' << c.typed << '"';
}

TEST(FormUtils, AddingDaysStartsFromTheTypedDateOrToday) {
    // The first two rows have no readable start, so they count from this fixed day: 7 March plus 7
    // is 14 March, minus 7 is 28 February.
    test::TestClock clock("2025-03-07 10:00:00");
    struct Case {
        const char* start;
        std::int64_t days;
        const char* expected;
    };
    // A result outside the years 0000 to 9999 leaves the start date as it was: 9999-12-31 plus 1
    // stays 9999-12-31. Huge day counts in either direction behave the same way.
    const Case cases[] = {
        {"", 7, "2025-03-14"},
        {"not a date", -7, "2025-02-28"},
        {"31/01/2025", 1, "2025-02-01"},
        {"2024-02-28", 1, "2024-02-29"},
        {"2025-03-05", 0, "2025-03-05"},
        {"2025-03-05", 7'304'485, "2025-03-05"},
        {"2025-03-05", -7'304'485, "2025-03-05"},
        {"9999-12-31", 1, "9999-12-31"},
        {"0000-01-01", -1, "0000-01-01"},
        {"2025-03-05", -7'304'484, "2025-03-05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(add_days_to_date_text(c.start, c.days), c.expected) << c.start << " + " << c.days;
}

// Joins the items with spaces and writes a gap as "…". Page numbers stay zero-based, as the helper
// returns them.
std::string pager_text(std::size_t current, std::size_t pages) {
    std::string out;
    for (const auto& item : pager_page_items(current, pages)) {
        if (!out.empty()) out += ' ';
        out += item.kind == PagerItem::Kind::Gap ? std::string("…") : std::to_string(item.page);
    }
    return out;
}

TEST(FormUtils, PagerShowsAWindowAroundTheCurrentPage) {
    struct Case {
        std::size_t current, pages;
        const char* expected;
    };
    // Seven pages are listed in full; from eight on, gaps appear. Page 5 of 10 keeps both ends and
    // one neighbour on each side. In these rows a gap hides at least two pages: at page 3 of 10,
    // page 1 is written out. A current page past the end counts as the last, so 42 of 10 reads
    // like 9 of 10.
    const Case cases[] = {
        {0, 0, ""},
        {0, 1, "0"},
        {3, 7, "0 1 2 3 4 5 6"},
        {0, 10, "0 1 2 3 … 9"},
        {3, 10, "0 1 2 3 4 … 9"},
        {5, 10, "0 … 4 5 6 … 9"},
        {6, 10, "0 … 5 6 7 8 9"},
        {9, 10, "0 … 6 7 8 9"},
        {42, 10, "0 … 6 7 8 9"},
        {7, 8, "0 … 4 5 6 7"},
        {0, 8, "0 1 2 3 … 7"},
        {4, 8, "0 … 3 4 5 6 7"},
        {3, 8, "0 1 2 3 4 … 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pager_text(c.current, c.pages), c.expected) << c.current << " of " << c.pages;
}

TEST(FormUtils, RequiredStarAtTheEndOfACaption) {
    struct Case {
        const char* caption;
        bool flag;
        const char* text;
        bool required;
    };
    // One star at the end is removed together with the blanks around it, so "Giá **" keeps its
    // first star. A star inside the caption is plain text. The flag makes a field required without
    // any star.
    const Case cases[] = {
        {"Tên hàng hóa / dịch vụ *", false, "Tên hàng hóa / dịch vụ", true},
        {"Tên hàng hóa / dịch vụ", true, "Tên hàng hóa / dịch vụ", true},
        {"Ghi chú", false, "Ghi chú", false},
        {"Số lượng*   ", false, "Số lượng", true},
        {"*", false, "", true},
        {"Mã * khách", false, "Mã * khách", false},
        {"Giá **", false, "Giá *", true},
    };
    for (const auto& c : cases) {
        auto [text, required] = split_required_marker(c.caption, c.flag);
        EXPECT_EQ(text, c.text) << c.caption;
        EXPECT_EQ(required, c.required) << c.caption;
    }
}

TEST(FormUtils, SmallTextsOfTheForms) {
    // The height is held between 260 and 520: 300 gives the floor, 2000 the cap, and 700 lands
    // between them at 460.
    for (auto [h, expected] : {std::pair{820, 520}, {700, 460}, {400, 260}, {300, 260}, {2000, 520}})
        EXPECT_EQ(dialog_scroll_body_max_height(h), expected) << h;

    // No note is due when everything is shown. Otherwise the noun is trimmed, and a blank one
    // becomes "mục".
    EXPECT_EQ(list_truncation_note_text(50, 50, "khách hàng"), std::nullopt);
    EXPECT_EQ(list_truncation_note_text(50, 51, " khách hàng "),
              "Hiển thị 50 / 51 khách hàng khớp đầu tiên — gõ thêm từ khóa để thu hẹp.");
    EXPECT_EQ(list_truncation_note_text(3, 9, "  "),
              "Hiển thị 3 / 9 mục khớp đầu tiên — gõ thêm từ khóa để thu hẹp.");

    EXPECT_EQ(amount_preview_text(""), "= 0 đ");
    // Negative and oversized amounts get the same text as letters do; the last value is refused
    // although it would fit in 64 bits.
    for (const char* unreadable : {"abc", "5tr", "-1000000", "99.999.999.999.999.999"})
        EXPECT_EQ(amount_preview_text(unreadable), "= ? — không đọc được số tiền") << unreadable;
    EXPECT_EQ(amount_preview_text("1234567"), "= 1.234.567 đ");

    EXPECT_EQ(contact_card_name("  "), "(Chưa ghi tên)");
    EXPECT_EQ(contact_card_detail_line(" ", ""), "");
    EXPECT_EQ(contact_card_detail_line(" 0901 ", "a@b.vn"), "SĐT: 0901  ·  Email: a@b.vn");
    EXPECT_EQ(contact_card_detail_line("", "a@b.vn"), "Email: a@b.vn");

    std::vector<std::string> texts = {"Vietcombank", "BIDV", "Techcombank"};
    EXPECT_EQ(next_text_matching_query(texts, "combank"), 0u);
    // The third argument is the index to start from, so the match at 0 is passed over and 2 is
    // found.
    EXPECT_EQ(next_text_matching_query(texts, "combank", 1), 2u);
    EXPECT_EQ(next_text_matching_query(texts, "bidv"), 1u);
    EXPECT_EQ(next_text_matching_query(texts, "acb"), std::nullopt);
    EXPECT_EQ(next_text_matching_query(texts, ""), 0u);

    // The bank search is a template over the row type, so a local struct with these members will
    // do.
    struct Bank {
        std::string bin, short_name, full_name, search_words;
    };
    std::vector<Bank> banks = {{"970436", "VCB", "Ngân hàng Ngoại thương", "vietcombank"},
                               {"970418", "BIDV", "Ngân hàng Đầu tư", "bidv"}};
    EXPECT_EQ(next_bank_matching_query<Bank>(banks, "đầu tư"), 1u);
    EXPECT_EQ(next_bank_matching_query<Bank>(banks, "970436"), 0u);

    EXPECT_EQ(payment_direction_code(0), std::nullopt);
    EXPECT_EQ(payment_direction_code(4), "ar_refund");
    EXPECT_EQ(payment_direction_code(9), std::nullopt);
    EXPECT_DOUBLE_EQ(ease_out_quint(0), 0);
    EXPECT_DOUBLE_EQ(ease_out_quint(1), 1);
    // One minus the fifth power of the remaining half: 1 - 0.5^5 = 1 - 1/32.
    EXPECT_DOUBLE_EQ(ease_out_quint(0.5), 1 - 1.0 / 32);
}

TEST(FormUtils, VatMenuOffersTheCurrentRate) {
    // 7 is not among the four standard rates, so it is added in numeric order and marked. 8
    // already is, so the list below stays at four entries.
    auto menu = quote_line_vat_menu(7);
    std::vector<std::string> labels;
    for (const auto& e : menu) labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"VAT 0%", "VAT 5%", "VAT 7% (đang chọn)", "VAT 8%", "VAT 10%"}));
    auto standard = quote_line_vat_menu(8);
    ASSERT_EQ(standard.size(), 4u);
    EXPECT_TRUE(standard[2].current);
    EXPECT_EQ(standard[2].label, "VAT 8% (đang chọn)");
}

TEST(FormUtils, PageSlicesClampToTheLastPage) {
    // Pages count from zero. Five rows in twos end at page 2, so page 9 gives that page's single
    // row. A page size of 0 works as 1, which makes page 1 the second row.
    std::vector<int> rows = {1, 2, 3, 4, 5};
    EXPECT_EQ(slice_catalog_page_rows(0, 2, rows), (std::vector<int>{1, 2}));
    EXPECT_EQ(slice_customer_page_rows(2, 2, rows), (std::vector<int>{5}));
    EXPECT_EQ(slice_customer_page_rows(9, 2, rows), (std::vector<int>{5}));
    EXPECT_EQ(slice_catalog_page_rows(1, 0, rows), (std::vector<int>{2}));
    EXPECT_TRUE(slice_catalog_page_rows(3, 2, std::vector<int>{}).empty());
}

}  // namespace
}  // namespace zarem::ui
