/*
 * Pins how typed text, the program's own stored text and numbers on display turn into one another.
 * Nearly every test walks a local table of inputs and expected results, so no state passes from
 * one test to the next. Readers of typed text accept "." and "," in either role and mostly report
 * unreadable input as an empty optional, while formatters go the other way and have their output
 * fed back to the readers. Further tests hold long input to a CPU limit and tie the field bounds
 * to a shared JSON file.
 */
#include "utils/numbers.h"
#include "utils/field_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/bounded_run.h"
#include "zarem_source_dir.h"

namespace zarem {

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// LocalizedNumber. Moved into the unnamed namespace below, it would no longer be found and
// failures would lose this readable form.
void PrintTo(const LocalizedNumber& n, std::ostream* os) {
    *os << n.integer << (n.fraction ? " fraction " + *n.fraction : std::string(" no fraction"));
}

namespace {

TEST(Numbers, LocalizedNumberForms) {
    struct Case {
        const char* input;
        std::optional<LocalizedNumber> expected;
    };
    // Two levels of optional meet here: leaving out f means a number without a fraction, while a
    // bare std::nullopt in the table means the whole text is refused.
    const auto n = [](const char* i, std::optional<std::string> f = std::nullopt) {
        return std::optional<LocalizedNumber>(LocalizedNumber{i, f});
    };
    const Case cases[] = {
        {"1.234", n("1234")},
        {"1,234", n("1234")},
        {"1,5", n("1", "5")},
        {"1.5", n("1", "5")},
        {"0,500", n("0", "500")},
        {"0.500", n("0", "500")},
        {"1234,567", n("1234", "567")},
        {"12.345.678", n("12345678")},
        {"1.234.567,89", n("1234567", "89")},
        {"1,234,567.89", n("1234567", "89")},
        {"1 234 567", n("1234567")},
        {"1_000_000", n("1000000")},
        {"1 234,5", n("1234", "5")},
        {"1\u00A0234\u202F567", n("1234567")},
        {"12 345.25", n("12345", "25")},
        {"  42  ", n("42")},
        {"+5", n("5")},
        {"007", n("007")},
        {"1.2345", n("1", "2345")},
        {"1.23", n("1", "23")},
        {"1234.567", n("1234", "567")},
        {"1  234", std::nullopt},
        {"_100", std::nullopt},
        {"100_", std::nullopt},
        {"1.2.3", std::nullopt},
        {"01.234.567", std::nullopt},
        {"12,34,567", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"-5", std::nullopt},
        {"+", std::nullopt},
        {"+.5", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"12a", std::nullopt},
        {"5%", std::nullopt},
        {"1\t234", std::nullopt},
        {"1 23", std::nullopt},
        {"0 500", std::nullopt},
        {"1 234,5,6", std::nullopt},
        {"1 234.", std::nullopt},
        {"1 2345", std::nullopt},
        {"1.234,5.6", std::nullopt},
        {"1.234.5,6", std::nullopt},
        {"1,234.567.8", std::nullopt},
        {"1.234,", std::nullopt},
        {",5.1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_localized_number(c.input), c.expected) << c.input;
}

TEST(Numbers, NumberInput) {
    struct Case {
        const char* input;
        std::optional<double> expected;
    };
    // A leading plus is accepted and a minus is not, so a negative never comes out of this reader.
    // Currency marks are refused too; only the money reader strips them.
    const Case cases[] = {
        {"1,5", 1.5},       {"1.234,5", 1234.5}, {"abc", std::nullopt}, {"100đ", std::nullopt},
        {"0", 0.0},         {"-1", std::nullopt}, {"+2,25", 2.25},      {"1 000", 1000.0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_number_input(c.input), c.expected) << c.input;

    // 400 digits do not fit a double; 400 zeros after the point are just 0.
    EXPECT_EQ(parse_number_input(std::string(400, '9')), std::nullopt);
    EXPECT_EQ(parse_number_input("0," + std::string(400, '0') + "1"), 0.0);
    // No document holds more than kQuantityMax of anything.
    EXPECT_EQ(parse_number_input("1 000 000 000 000"), kQuantityMax);
    // The bound applies to the full value, not just its whole part: half a unit above the maximum
    // is already refused.
    EXPECT_EQ(parse_number_input("1000000000000,5"), std::nullopt);
    // 1 followed by 308 zeros still fits a double, unlike the 400 nines above, so this row depends
    // on the quantity bound and not on overflow.
    EXPECT_EQ(parse_number_input("1" + std::string(308, '0')), std::nullopt);
}

TEST(Numbers, MoneyInput) {
    struct Case {
        std::string input;
        std::optional<std::int64_t> expected;
    };
    // Fractions round half up to a whole amount: "1,5" gives 2, "1,49" gives 1. The largest 64-bit
    // value must come back exactly, which a detour through double would not allow, and adding ",5"
    // to it would round past the range, so that is refused. Leading zeros do not count towards
    // overflow. A currency mark may stand before, after or on both sides.
    const Case cases[] = {
        {"1.500.000 VNĐ", 1500000},
        {"1.500.000đ", 1500000},
        {"₫1.500.000", 1500000},
        {"VND 1.500.000", 1500000},
        {"1,500,000 vnd", 1500000},
        {"1.500.000 vnđ", 1500000},
        {"Vnđ 200", 200},
        {"đ 200 ₫", 200},
        {"đ 200 VNĐ", 200},
        {"1,5", 2},
        {"1,4", 1},
        {"0,5", 1},
        {"1,49", 1},
        {"12", 12},
        {"-100", std::nullopt},
        {"100k", std::nullopt},
        {"", std::nullopt},
        {"đ", std::nullopt},
        {"VNĐ", std::nullopt},
        {"100 dong", std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9.223.372.036.854.775.807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775807,5", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999999999999999999999999", std::nullopt},
        {"0000000000000000000000000000000000000000042", 42},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_money_input(c.input), c.expected) << c.input;
    // The positive reading: what does not read, and 0, give 0.
    for (const auto& c : cases)
        EXPECT_EQ(parse_positive_vnd_amount(c.input), c.expected.value_or(0)) << c.input;
    // Zero, an amount that rounds down to zero and unreadable text all give the same 0, so a
    // caller cannot tell them apart from this result.
    EXPECT_EQ(parse_positive_vnd_amount("0"), 0);
    EXPECT_EQ(parse_positive_vnd_amount("0,4"), 0);
    EXPECT_EQ(parse_positive_vnd_amount("abc"), 0);
}

TEST(Numbers, DiscountInput) {
    struct Case {
        const char* input;
        bool is_amount;
        std::int64_t expected;
    };
    // There is no failure value: unreadable or negative text gives 0. Percentages round half up,
    // "12.5%" to 13, and are capped, "150" to 100; amounts follow the money rules, so 50.000đ
    // passes the percent cap untouched.
    const Case cases[] = {
        {"12.5%", false, 13}, {"0.4", false, 0},   {"150", false, 100},      {"abc", false, 0},
        {" 10 %% ", false, 10}, {"0,5", false, 1}, {"100", false, 100},      {"-5", false, 0},
        {"0", true, 0},       {"abc", true, 0},    {"50.000đ", true, 50000}, {"1,5", true, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_discount_input(c.input, c.is_amount), c.expected)
            << c.input << (c.is_amount ? " (amount)" : " (percent)");
}

// The machine form prefilled into input boxes and written to files.
TEST(Numbers, FormatQuantityInput) {
    struct Case {
        double value;
        const char* expected;
    };
    // Values are rounded to two decimals and trailing zeros dropped, so 1.10 becomes "1.1". A
    // value that rounds to zero loses its minus sign. Non-finite values print as "0", and huge
    // ones stop at the 64-bit integer limits.
    const Case cases[] = {
        {3.0, "3"},
        {2.9999995, "3"},
        {2.5, "2.5"},
        {1.10, "1.1"},
        {0.001, "0"},
        {-0.001, "0"},
        {-0.0, "0"},
        {1.004, "1"},
        {12.3456, "12.35"},
        {-2.5, "-2.5"},
        {100.001, "100"},
        {0.125, "0.12"},  // exact tie goes to the even hundredth
        {std::nan(""), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {1e30, "9223372036854775807"},
        {-1e30, "-9223372036854775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_quantity_input(c.value), c.expected) << c.value;
}

// A box the user reads and edits beside labels saying "1,5 Cái" shows the
// decimal comma too, never the "1.5" files and peers carry.
TEST(Numbers, QuantityBoxesWriteTheDecimalComma) {
    struct Case {
        double value;
        const char* expected;
    };
    // Only the decimal mark differs from the machine form; thousands stay ungrouped, so 1500 is
    // "1500" here and "1.500" in format_quantity.
    const Case cases[] = {{4.5, "4,5"}, {1.5, "1,5"}, {0.5, "0,5"}, {1500, "1500"}, {1234.25, "1234,25"},
                          {-2.5, "-2,5"}, {3, "3"}, {std::nan(""), "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(format_quantity_box(c.value), c.expected) << c.value;
        const auto back = read_quantity_field(format_quantity_box(c.value), "Số lượng");
        // Only finite, non-negative rows are compared on the way back. NaN is shown as "0" and
        // could never equal itself.
        if (c.value >= 0 && std::isfinite(c.value)) {
            // ASSERT leaves the test here, so the dereference on the next line never touches an
            // empty result.
            ASSERT_TRUE(back) << c.value;
            EXPECT_DOUBLE_EQ(*back, c.value);
        }
    }
}

// What a reader sees: thousands with ".", decimals with ",", as money is, so
// "4,5" beside "1.738.490" is never read as four thousand five hundred.
TEST(Numbers, FormatQuantityForReaders) {
    struct Case {
        double value;
        const char* expected;
    };
    // At most two decimals are written, so the comma is never followed by three digits, which a
    // reader could take for a thousands group. Grouping ignores the sign: -1500 is "-1.500".
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {4.5, "4,5"},
        {80.5, "80,5"},
        {999.0, "999"},
        {1500.0, "1.500"},
        {1234.25, "1.234,25"},
        {12.3456, "12,35"},
        {100000.5, "100.000,5"},
        {1e12, "1.000.000.000.000"},
        {-2.5, "-2,5"},
        {-1500.0, "-1.500"},
        {-1234567.75, "-1.234.567,75"},
        {0.001, "0"},
        {-0.001, "0"},
        {0.01, "0,01"},
        {2.9999995, "3"},
        {std::nan(""), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {1e30, "9.223.372.036.854.775.807"},
        {-1e30, "-9.223.372.036.854.775.808"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_quantity(c.value), c.expected) << c.value;
}

// Whatever a reader sees, the box it is typed back into reads the same
// quantity.
TEST(Numbers, QuantityShownReadsBackAsTheSameQuantity) {
    for (double v : {0.0, 1.0, 4.5, 80.5, 1500.0, 1234.25, 999999.99, 1e12}) {
        EXPECT_EQ(parse_number_input(format_quantity(v)), parse_number_input(format_quantity_input(v))) << v;
        // The comparison above would also hold if both texts were unreadable, since two empty
        // optionals are equal. This rules that out and guards the dereference below.
        ASSERT_TRUE(parse_number_input(format_quantity_input(v))) << v;
        EXPECT_NEAR(*parse_number_input(format_quantity_input(v)), v, 1e-9) << v;
    }
}

TEST(Numbers, FormatPercent) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // Unlike quantities, percentages keep their trailing zeros: 0.0 with one decimal is "0,0%".
    // The sign is settled after rounding, so -0.04 shows no minus.
    const Case cases[] = {
        {20.8, 1, "20,8%"},
        {18.75, 1, "18,8%"},
        {0.0, 1, "0,0%"},
        {-0.0, 1, "0,0%"},
        {-0.04, 1, "0,0%"},
        {-12.5, 1, "-12,5%"},
        {100.0, 1, "100,0%"},
        {1000.0, 0, "1.000%"},
        {1234.5, 2, "1.234,50%"},
        {33.333, 2, "33,33%"},
        {62.4, 0, "62%"},
        // Three decimals would write "1,500%", a thousands group to every reader.
        {1.5, 3, "1,50%"},
        {12.3456, 3, "12,35%"},
        {1e12, 0, "1.000.000.000.000%"},
        {std::nan(""), 1, "0,0%"},
        {std::numeric_limits<double>::infinity(), 1, "0,0%"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_percent(c.value, c.decimals), c.expected) << c.value;
}

}  // namespace
}  // namespace zarem

namespace zarem {
namespace {

// Each currency word taken off cost the whole text again: 80,000 "₫" took
// most of a minute.
TEST(Numbers, LongMoneyTextIsNoAmountAtOnce) {
    std::string signs;
    // The sign takes three bytes in UTF-8, so 80,000 of them make 240,000 bytes, the same scale as
    // the other long cases.
    for (int i = 0; i < 80'000; ++i) signs += "\xE2\x82\xAB";
    // The shapes differ on purpose: marks alone, marks after a digit, digits alone, and a word
    // separated from its digit by a huge gap.
    const std::string cases[] = {signs, "1" + signs, std::string(240'000, '1'), "vnd" + std::string(240'000, ' ') + "5"};
    const double cpu_start = test::thread_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& text : cases) EXPECT_EQ(parse_money_input(text), std::nullopt);
    // The limit covers all four texts together and is set on thread CPU seconds; wall time only
    // appears in the failure message.
    EXPECT_LT(test::thread_cpu_seconds() - cpu_start, 1.0)
        << "wall " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s";

    // Up to the cap an amount with its words still reads.
    std::string padded = "1.250.000" + std::string(50, ' ') + "VNĐ";
    // 9 bytes of amount, 50 spaces and 4 bytes for the word, since Đ takes two, add up to 63.
    EXPECT_EQ(parse_money_input(padded), 1'250'000);
    EXPECT_EQ(parse_money_input("  " + std::string(64, '1') + "  "), std::nullopt);  // overflows, not too long
    EXPECT_EQ(parse_money_input(std::string(65, '1')), std::nullopt);
}

// The server bounds every stored quantity by tests/cases/number_bounds.json
// (the schema suite reads it); the figure there must be what a user may type
// here, or the cloud would keep rows no installation takes, or refuse ones
// it makes.
TEST(Numbers, TheServersQuantityBoundIsTheProgramsOwn) {
    std::ifstream in(std::filesystem::path(ZAREM_SOURCE_DIR) / "tests" / "cases" / "number_bounds.json");
    // Stops before the parser, which would throw on a stream that never opened.
    ASSERT_TRUE(in) << "tests/cases/number_bounds.json";
    const nlohmann::json bounds = nlohmann::json::parse(in);
    const double max = bounds.at("quantity_max").get<double>();
    EXPECT_EQ(max, kQuantityMax);
    EXPECT_EQ(parse_number_input("1000000000000"), max);
    EXPECT_EQ(parse_number_input("1000000000000,5"), std::nullopt);
    EXPECT_EQ(parse_number_input("1e44"), std::nullopt);
    EXPECT_EQ(bounds.at("percent_max").get<double>(), 100.0);
    // Amounts: whole đồng up to what a money box takes.
    EXPECT_EQ(bounds.at("money_max").get<std::int64_t>(), kMoneyFieldMax);
    // The field limit is much tighter than that of parse_money_input, which reads up to the 64-bit
    // maximum. This pair checks both sides of it, one đồng apart.
    EXPECT_TRUE(read_money_field("1.000.000.000.000", "Số tiền").has_value());
    EXPECT_FALSE(read_money_field("1.000.000.000.001", "Số tiền").has_value());
    EXPECT_TRUE(read_whole_percent_field("100", "VAT").has_value());
    EXPECT_FALSE(read_whole_percent_field("101", "VAT").has_value());
    // Fields refuse what is out of range, whereas parse_discount_input quietly lowers a percentage
    // above 100 to 100.
    EXPECT_FALSE(read_discount_field("101", false, "Chiết khấu").has_value());
    EXPECT_FALSE(read_discount_field("1.000.000.000.001", true, "Chiết khấu").has_value());
}

// The program's own texts: the whole text is the number, in C notation,
// whatever the process locale; a user's way of writing is not taken here.
TEST(Numbers, StoredTextReaders) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> integer;
        std::optional<std::uint64_t> whole;
        std::optional<double> number;
    };
    // "1.500" is 1.5 here but 1500 to the readers of typed text, so the two families must not be
    // swapped. 9223372036854775808 is one past the signed range yet fits the unsigned one. As
    // doubles the last two rows are the same number.
    const Case cases[] = {
        {"42", 42, 42u, 42.0},
        {"-7", -7, std::nullopt, -7.0},
        {"0", 0, 0u, 0.0},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {" 42", std::nullopt, std::nullopt, std::nullopt},
        {"42 ", std::nullopt, std::nullopt, std::nullopt},
        {"+42", std::nullopt, std::nullopt, std::nullopt},
        {"4.5", std::nullopt, std::nullopt, 4.5},
        {"4,5", std::nullopt, std::nullopt, std::nullopt},
        {"1.500", std::nullopt, std::nullopt, 1.5},
        {"2e-3", std::nullopt, std::nullopt, 0.002},
        {"12abc", std::nullopt, std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt, std::nullopt},
        {"1e309", std::nullopt, std::nullopt, std::nullopt},
        {"9223372036854775807", INT64_MAX, 9223372036854775807u, 9223372036854775807.0},
        {"9223372036854775808", std::nullopt, 9223372036854775808u, 9223372036854775808.0},
    };
    for (const Case& c : cases) {
        // The brackets make leading and trailing spaces visible in a failure.
        SCOPED_TRACE(std::string("[") + c.text + "]");
        EXPECT_EQ(read_stored_integer(c.text), c.integer);
        EXPECT_EQ(read_stored_unsigned(c.text), c.whole);
        EXPECT_EQ(read_stored_number(c.text), c.number);
    }
    // read_stored_number gives the same empty result for overflow and for malformed text; this
    // function tells them apart. Overflow of either sign counts, while a tiny 1e-400 or trailing
    // garbage does not.
    EXPECT_TRUE(stored_number_too_large("1e309"));
    EXPECT_TRUE(stored_number_too_large("-1e400"));
    EXPECT_FALSE(stored_number_too_large("1e-400"));
    EXPECT_FALSE(stored_number_too_large("1e308"));
    EXPECT_FALSE(stored_number_too_large("1e309x"));
}

TEST(Numbers, LineNumberInOurOwnMessage) {
    struct Case {
        const char* message;
        std::optional<std::size_t> line;
    };
    // Digits are read straight after "dòng #" and end at the first other character, so "#12:"
    // gives 12. Zero, a minus sign and a number too large for the type all give no line instead of
    // a wrong one.
    const Case cases[] = {
        {"Số lượng dòng #3 phải lớn hơn 0.", 3},
        {"SL chốt dòng #12: vượt quá", 12},
        {"dòng #0 không có", std::nullopt},
        {"dòng #", std::nullopt},
        {"dòng #-2", std::nullopt},
        {"Không có số dòng", std::nullopt},
        {"dòng #99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(read_line_number_in_message(c.message), c.line) << c.message;
}

}  // namespace
}  // namespace zarem
