/*
 * Folds text for searching, matches query words against the fields of a row and works out pages of
 * results. Folding lowers letters, removes Vietnamese accents and reduces blanks to single ones,
 * and matching works on that folded form. The matching table runs through both the direct call and
 * the prepared row and query, which must agree. The paging helpers take a zero-based page index
 * and treat one past the end as the last page.
 */
#include "utils/search.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "utils/text.h"

namespace zarem {
namespace {

TEST(SearchFold, FoldsVietnameseCaseAndBlanks) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // The byte escapes spell combining marks, such as \xCC\x82 for U+0302. "İ" lowers to an i
    // followed by U+0307, and that mark is kept. The byte \xFF comes out as U+FFFD; its literal is
    // split because a following B would be read as another hex digit.
    const Case cases[] = {
        {"blank runs", "Nguyễn  Văn   Đức", "nguyen van duc"},
        {"capitals", "ĐƠN GIÁ", "don gia"},
        {"combining marks", "Nguye\xCC\x82\xCC\x83n Va\xCC\x86n", "nguyen van"},
        {"tabs and new lines", "a\tb\n\r c", "a b c"},
        {"no-break and narrow spaces", "1\u00A0234\u202F567", "1 234 567"},
        {"only blanks", "  \t ", ""},
        {"edges trimmed", "  Ống nhựa  ", "ong nhua"},
        {"blank before a combining mark stays one blank", "a \xCC\x81 b", "a b"},
        {"letters outside the table only lowered", "ÄÇ", "äç"},
        {"full lower-case mapping", "İ", "i\xCC\x87"},
        {"every a form", "ÀÁÂÃàáâãĂăẠặ", "aaaaaaaaaaaa"},
        {"o and u horns", "ƠơỢợƯưỰự", "oooouuuu"},
        {"y forms", "ÝýỲỹ", "yyyy"},
        {"ascii punctuation kept", "ABC-123/x", "abc-123/x"},
        {"malformed utf-8 does not stop the walk", "a\xFF" "B", "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(fold_search_text(c.input), c.expected) << c.name;
}

TEST(SearchFold, PrecomposedAndDecomposedFoldAlike) {
    EXPECT_EQ(fold_search_text("Tiếng Việt"), fold_search_text("Tie\xCC\x82\xCC\x81ng Vie\xCC\xA3\xCC\x82t"));
}

TEST(SearchMatch, QueryCases) {
    struct Case {
        const char* name;
        std::vector<std::string> fields;
        std::string query;
        bool expected;
    };
    // Each query word has to be found in the row. A word not found as written is tried against
    // single fields with their separators removed, so "ABC123" finds "ABC-123", but "ongnhua" does
    // not span two fields and "A-1" is too short to be tried. A query without words matches any
    // row, even one without fields.
    const Case cases[] = {
        {"empty query", {"x"}, "", true},
        {"blank query", {"x"}, "   ", true},
        {"blank query, no fields", {}, " ", true},
        {"word order free", {"Nguyễn Văn Đức"}, "duc nguyen", true},
        {"accent-free finds accented", {"Đặng Thị Hồng"}, "dang hong", true},
        {"accented query finds accented", {"Máy bơm"}, "MÁY BƠM", true},
        {"missing word", {"Nguyễn Văn Đức"}, "duc tran", false},
        {"any field", {"BG-001", "Công ty An Bình"}, "an binh bg-001", true},
        {"compact word", {"ABC-123"}, "ABC123", true},
        {"compact word too short", {"A1"}, "A-1", false},
        {"phone prefix", {"0901 234 567"}, "0901", true},
        {"phone across groups via compact", {"0901 234 567"}, "234567", true},
        {"first pass across fields", {"Ống", "nhựa"}, "ong nhua", true},
        {"compact never across fields", {"Ống", "nhựa"}, "ongnhua", false},
        {"empty fields skipped in join", {"ong", "", "nhua"}, "ong nhua", true},
        {"no fields, a word", {}, "a", false},
        {"one failing word fails all", {"ABC-123", "kho"}, "abc123 zzz", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(search_text_matches(std::span<const std::string>(c.fields), c.query), c.expected)
            << c.name;
        // The same expectation is held against the prepared form, so a rule changed in only one of
        // the two paths fails here.
        const auto row = prepare_search_row(std::span<const std::string>(c.fields));
        EXPECT_EQ(prepared_row_matches(row, prepare_search_query(c.query)), c.expected)
            << c.name << " (prepared)";
    }
}

TEST(SearchMatch, InitializerListAndWords) {
    EXPECT_TRUE(search_text_matches({"SO-20250307-001", "Khách lẻ"}, "khach so-2025"));
    // This call takes words that are already folded; "abc123" finds "ABC 123" through its form
    // without blanks. An empty word list matches.
    const std::vector<std::string> words = {"abc123"};
    EXPECT_TRUE(search_tokens_match_fields({"x", "ABC 123"}, words));
    EXPECT_TRUE(search_tokens_match_fields({"x"}, std::vector<std::string>{}));
    EXPECT_EQ(search_query_words("  Máy   BƠM  "), (std::vector<std::string>{"may", "bom"}));
}

TEST(SearchPaging, RowRangeAndPageNumbers) {
    struct Case {
        // `range` is half-open and `number` is the one-based page with the page count. For page 5,
        // size 20 and 45 rows there are three pages, so the index drops to 2: rows 40 to 45, page
        // 3 of 3. Size 0 counts as 1, so page 1 of 5 rows gives rows 1 to 2, page 2 of 5.
        size_t page, size, rows;
        std::pair<size_t, size_t> range;
        std::pair<size_t, size_t> number;
    };
    // At this limit sums such as rows + size - 1 would wrap around to a small number, so the page
    // count has to be worked out without them.
    constexpr size_t kMax = std::numeric_limits<size_t>::max();
    const Case cases[] = {
        {0, 20, 0, {0, 0}, {1, 1}},
        {5, 20, 45, {40, 45}, {3, 3}},
        {9, 20, 45, {40, 45}, {3, 3}},
        {1, 0, 5, {1, 2}, {2, 5}},
        {0, 20, 40, {0, 20}, {1, 2}},
        {1, 20, 40, {20, 40}, {2, 2}},
        {2, 20, 40, {20, 40}, {2, 2}},
        {kMax, kMax, kMax, {0, kMax}, {1, 1}},
        {1, kMax - 1, kMax, {kMax - 1, kMax}, {2, 2}},
    };
    for (const auto& c : cases) {
        const auto label = testing::Message() << "page " << c.page << " size " << c.size << " rows " << c.rows;
        EXPECT_EQ(page_row_range(c.page, c.size, c.rows), c.range) << label;
        EXPECT_EQ(page_number_and_count(c.page, c.size, c.rows), c.number) << label;
    }
}

TEST(SearchPaging, ClampLowersToLastPage) {
    // With 45 rows at 20 a page the last index is 2, so 9 is lowered to it and 1 is left alone. No
    // rows at all give index 0.
    Pager p{9, 20};
    clamp_page_index(p, 45);
    EXPECT_EQ(p.page, 2u);
    clamp_page_index(p, 0);
    EXPECT_EQ(p.page, 0u);
    Pager q{1, 20};
    clamp_page_index(q, 45);
    EXPECT_EQ(q.page, 1u);
    size_t page = 7;
    // This overload takes the size before the row count. Size 0 counts as 1, so 5 rows give 5
    // pages and the last index is 4.
    clamp_page_index(page, 0, 5);
    EXPECT_EQ(page, 4u);
}

}  // namespace
}  // namespace zarem
