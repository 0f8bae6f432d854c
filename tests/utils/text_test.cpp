/*
 * Runs the text helpers over tables of inputs and exact expected outputs: trimming, dates, letter
 * case, voucher codes, colours, keys, file names and word splitting. The tests stand alone; the
 * trimming cases come from a shared case file, and the inventory date test sets its own clock. For
 * input they cannot read, some helpers give the text back unchanged and others return a fixed
 * default, and the tables pin which does what.
 */
#include "utils/text.h"

#include <gtest/gtest.h>

#include "support/shared_cases.h"
#include "support/test_support.h"

#include <string>
#include <string_view>
#include <vector>

namespace zarem {
namespace {

// The trim the server applies to every document code reads the same cases
// (tests/cases/code_trim.json): each blank at either end, both ends, alone
// and doubled goes, and stays inside a code; the kept characters (the letters
// of "\v", "\t", ...) stay at both ends; and a second trim changes nothing.
TEST(Text, TrimTakesEveryBlankFromBothEndsAndNothingElse) {
    const nlohmann::json file = test::shared_cases("code_trim.json");
    struct Case {
        std::string name, input, trimmed;
    };
    std::vector<Case> cases;
    // A missing list becomes an empty array instead of an exception, so it is the count check
    // after the loops that notices a case file without its content.
    for (const auto& c : file.value("cases", nlohmann::json::array()))
        cases.push_back({c.at("name"), c.at("input"), c.at("trimmed")});
    const std::string code = "PX-1";
    for (const auto& b : file.value("blanks", nlohmann::json::array())) {
        const std::string name = b.at("name"), ch = b.at("char");
        cases.push_back({name + " before", ch + code, code});
        cases.push_back({name + " after", code + ch, code});
        cases.push_back({name + " around, twice", ch + ch + code + ch + ch, code});
        cases.push_back({name + " alone", ch, ""});
        cases.push_back({name + " twice alone", ch + ch, ""});
        cases.push_back({name + " inside", "PX" + ch + "1", "PX" + ch + "1"});
        cases.push_back({name + " around an inner one", ch + "PX" + ch + "1" + ch, "PX" + ch + "1"});
    }
    for (const auto& k : file.value("kept", nlohmann::json::array())) {
        const std::string name = k.at("name"), ch = k.at("char");
        cases.push_back({name + " at both ends", ch + code + ch, ch + code + ch});
        cases.push_back({name + " alone", ch, ch});
        // Blanks of two kinds, a plain one and U+00A0, surround the character, and only they may
        // go.
        cases.push_back({name + " inside blanks", " " + ch + "\u00a0", ch});
    }
    // Stops the test when too few cases were built, since the loop below would pass on an empty
    // list.
    ASSERT_GT(cases.size(), 200u);
    for (const auto& c : cases) {
        EXPECT_EQ(trim_text(c.input), c.trimmed) << c.name;
        EXPECT_EQ(trim_text(trim_text(c.input)), trim_text(c.input)) << c.name << ": a second trim changed it";
        // Ties the two helpers together: a text is blank exactly when trimming leaves nothing of
        // it.
        EXPECT_EQ(is_blank(c.input), c.trimmed.empty()) << c.name;
    }
}

// A malformed byte at an end is no blank: it stays, and so does every byte
// inside (nothing is re-encoded on the way).
TEST(Text, TrimKeepsMalformedBytesAsTheyAre) {
    // \xE3\x80 is the start of the three-byte ideographic space U+3000; with its last byte cut off
    // it is no blank and has to stay. In the last case the whole U+3000 at each end goes, while
    // the \xFF inside is left alone.
    const struct {
        const char* name;
        std::string input, trimmed;
    } cases[] = {
        {"stray continuation byte at the end", " PX-1\x80 ", "PX-1\x80"},
        {"cut sequence at the start", "\xE2\x80PX-1\t", "\xE2\x80PX-1"},
        {"cut blank at the end", "PX-1\xE3\x80", "PX-1\xE3\x80"},
        {"invalid byte inside", "\u3000A\xFF" "B\u3000", "A\xFF" "B"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_text(c.input), c.trimmed) << c.name;
}

TEST(Text, FormatDateDmy) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // The parts are rearranged without asking whether the date exists, so "2024-13-45" gives
    // "45/13/2024". One-digit months and days are padded, and a time after a blank or a T is
    // dropped. Text without a four-digit year followed by exactly two parts of one or two digits
    // comes back as it is.
    const Case cases[] = {
        {"2024-05-03", "03/05/2024"},
        {"2024-5-3 08:00", "03/05/2024"},
        {"2024-05-03T10:00:00Z", "03/05/2024"},
        {" 2024-13-45 ", "45/13/2024"},
        {"03/05/2024", "03/05/2024"},
        {"24-05-03", "24-05-03"},
        {"2024-05", "2024-05"},
        {"2024-05-03-01", "2024-05-03-01"},
        {"2024-005-03", "2024-005-03"},
        {"2024-0a-03", "2024-0a-03"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(format_date_dmy(c.input), c.expected) << c.input;
}

TEST(Text, AsciiCaseLeavesOtherLettersAlone) {
    // Only a to z change. The bytes of đ and ồ pass through untouched, so these helpers do not
    // raise or lower Vietnamese letters.
    EXPECT_EQ(ascii_upper("grn-đồ 1a"), "GRN-đồ 1A");
    EXPECT_EQ(ascii_lower("GRN-ĐỒ 1A"), "grn-ĐỒ 1a");
    EXPECT_EQ(ascii_upper(""), "");
}

TEST(Text, PaymentVoucherCode) {
    struct Case {
        const char* direction;
        const char* expected;
    };
    // The direction is compared as a whole word, with blanks trimmed and case ignored: " AP "
    // gives PC, while "ap_x" is unknown and falls back to PT, as an empty one does.
    const Case cases[] = {{" AP ", "PC-7"},       {"ar", "PT-7"},     {"Expense", "CP-7"},
                          {"AR_REFUND", "HT-7"}, {"", "PT-7"},       {"ap_x", "PT-7"}};
    for (const auto& c : cases) EXPECT_EQ(payment_voucher_code(c.direction, 7), c.expected) << c.direction;
    // A negative number keeps its sign after the dash, hence the two dashes.
    EXPECT_EQ(payment_voucher_code("ap", -3), "PC--3");
}

TEST(Text, ContrastTextColor) {
    struct Case {
        std::uint32_t fill;
        std::uint32_t expected;
    };
    // The channels do not weigh alike: 0xFF0000 gets the dark text and 0x0000FF the white one,
    // though both have a single full channel. A plain average of the three would fail one of them.
    const Case cases[] = {{0xFFFFFF, 0x0F172A}, {0x000000, 0xFFFFFF}, {0x00FF00, 0x0F172A},
                          {0x0000FF, 0xFFFFFF}, {0xFF0000, 0x0F172A}, {0x0F172A, 0xFFFFFF}};
    for (const auto& c : cases) EXPECT_EQ(contrast_text_color(c.fill), c.expected) << std::hex << c.fill;
}

TEST(Text, NormalizeHexColor) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // Leading # signs are dropped, then exactly six hex digits have to remain. Short forms such as
    // "#fff" are not expanded but give the default "#0f172a".
    const Case cases[] = {{" #ABCDEF ", "#abcdef"}, {"##112233", "#112233"}, {"a1b2c3", "#a1b2c3"},
                          {"#fff", "#0f172a"},      {"red", "#0f172a"},      {"#11223344", "#0f172a"},
                          {"", "#0f172a"},          {"#12345g", "#0f172a"},  {"#12 345", "#0f172a"}};
    for (const auto& c : cases) EXPECT_EQ(normalize_hex_color(c.input), c.expected) << c.input;
}

TEST(Text, CustomColumnKeyFromLabel) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // Letters are folded, and each run of other characters becomes one underscore, with none left
    // at the ends. In "Größe" neither ö nor ß has a base letter here, so the pair becomes a single
    // underscore: "gr_e". When nothing usable is left the key is "custom_col".
    const Case cases[] = {{"Ghi chú", "ghi_chu"},         {"Đơn giá (VNĐ)", "don_gia_vnd"},
                          {"  Mã--SP  ", "ma_sp"},        {"***", "custom_col"},
                          {"", "custom_col"},             {"__Bảo hành 12T", "bao_hanh_12t"},
                          {"Größe", "gr_e"},              {"ỨNG DỤNG", "ung_dung"}};
    for (const auto& c : cases) EXPECT_EQ(custom_column_key_from_label(c.input), c.expected) << c.input;
}

TEST(Text, BaseLetterTableCoversBothCases) {
    const std::u32string a_forms = U"ÀÁÂÃàáâãĂăẠạẢảẤấẦầẨẩẪẫẬậẮắẰằẲẳẴẵẶặ";
    // The cast prints the code point as a number, as C++20 does not allow a char32_t to be written
    // to a narrow stream.
    for (char32_t c : a_forms) EXPECT_EQ(vietnamese_base_letter(c), 'a') << static_cast<uint32_t>(c);
    for (char32_t c : std::u32string(U"ƠơỢợỌọ")) EXPECT_EQ(vietnamese_base_letter(c), 'o');
    for (char32_t c : std::u32string(U"ƯưỰựŨũ")) EXPECT_EQ(vietnamese_base_letter(c), 'u');
    EXPECT_EQ(vietnamese_base_letter(U'Đ'), 'd');
    EXPECT_EQ(vietnamese_base_letter(U'đ'), 'd');
    // Zero means that the table has no entry. That holds for a plain "a" too, so a caller has to
    // keep the character itself when it gets 0.
    for (char32_t c : std::u32string(U"ÄçÿÅa")) EXPECT_EQ(vietnamese_base_letter(c), 0) << static_cast<uint32_t>(c);
}

}  // namespace
}  // namespace zarem

namespace zarem {
namespace {

TEST(InventoryText, FormatInventoryDateDisplay) {
    // Local time UTC+7: a zoned stamp is read as the instant it names.
    const test::TestClock clock("2025-03-07 10:00:00", std::chrono::hours(7));
    struct Case {
        const char* stored;
        const char* shown;
    };
    // A stamp with a zone is moved to local time, which can change the day and the year: 20:30Z on
    // 31 December is shown as 03:30 on 1 January. One without a zone is taken as local already.
    // Seconds are cut, a short time such as "9:5" is not padded, text in another form stays as it
    // is, and blank text becomes a dash.
    const Case cases[] = {
        {"2025-03-07T14:05:09+07:00", "07/03/2025 14:05"},
        {"2025-03-07 14:05:09", "07/03/2025 14:05"},
        {"2025-03-07T14:05:09Z", "07/03/2025 21:05"},
        {"2027-01-04T13:00:37Z", "04/01/2027 20:00"},
        {"2025-12-31T20:30:00.250Z", "01/01/2026 03:30"},
        {"2025-03-07T14:05:09+00:00", "07/03/2025 21:05"},
        {"2025-3-7", "07/03/2025"},
        {"  2025-12-31  ", "31/12/2025"},
        {"2025-03-07 9:5", "07/03/2025 9:5"},
        {"07/03/2025", "07/03/2025"},
        {"07/03/2025 14:05:09", "07/03/2025 14:05:09"},
        {"25-03-07", "25-03-07"},
        {"2025-03-07-01", "2025-03-07-01"},
        {"", "—"},
        {"   ", "—"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_inventory_date_display(c.stored), c.shown) << c.stored;
}

TEST(InventoryText, FormatCalendarDate) {
    using namespace std::chrono;
    EXPECT_EQ(format_calendar_date(year{2024} / February / day{29}), "2024-02-29");
    // The year is padded to four digits, so 987 becomes "0987".
    EXPECT_EQ(format_calendar_date(year{987} / January / day{5}), "0987-01-05");
}

TEST(InventoryText, SafeFileNamePart) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // Each forbidden character is replaced by its own dash, so the six after "01" give six dashes.
    // Control characters are removed without a dash: "DN\n001\t" becomes "DN001". The fallback is
    // used when nothing is left.
    const Case cases[] = {
        {"A/B:C", "A-B-C"},
        {"  PX-2025\\01*?\"<>|  ", "PX-2025-01------"},
        {"DN\n001\t", "DN001"},
        {"   ", "fallback"},
        {"\n\r", "fallback"},
        {"Phiếu xuất kho", "Phiếu xuất kho"},
    };
    for (const Case& c : cases) EXPECT_EQ(safe_file_name_part(c.text, "fallback"), c.shown) << c.text;
}

TEST(Text, SplitsOnSpaceDashDotUnderscore) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string_view> expected;
    };
    // A run of separators counts as one break, and those at the ends give no empty words.
    const std::vector<Case> cases = {
        {"four words", "  Nguyễn--Văn.An_Bình \t", {"Nguyễn", "Văn", "An", "Bình"}},
        {"empty", "", {}},
        {"separators only", " -._\u00a0\u3000", {}},
        {"a non-breaking space", "Trần\u00a0Hoa", {"Trần", "Hoa"}},
        {"an ideographic space", "Lê\u3000Minh", {"Lê", "Minh"}},
        {"one word", "zarem", {"zarem"}},
        {"other punctuation stays", "a,b+c", {"a,b+c"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> got;
        // The words point into `c.text` and are good only while that string lives; `cases` keeps
        // it alive through the checks below.
        for (std::string_view word : split_on_space_dash_dot_underscore(c.text)) got.push_back(word);
        EXPECT_EQ(got, c.expected) << c.name;
        // Views into the text itself, not copies.
        for (std::string_view word : got)
            EXPECT_TRUE(word.data() >= c.text.data() && word.data() + word.size() <= c.text.data() + c.text.size())
                << c.name;
    }
}

}  // namespace
}  // namespace zarem
