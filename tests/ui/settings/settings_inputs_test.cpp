/*
 * Runs tables of typed text through the settings form's parsers and compares each result with the
 * expected value or the exact Vietnamese error message. In the three parser tests an empty
 * optional marks text that must be refused, so one loop serves both outcomes. The last test covers
 * helpers that report no error: they answer yes or no, or fall back to a default. Nothing here
 * needs a window or a database, and no test depends on another.
 */
#include "ui/settings/settings_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zarem::ui::settings {
namespace {

constexpr const char* kLabel = "Biên lợi nhuận tối thiểu (%)";
// Begins with the text of kLabel word for word, since the label is handed to the parser and the
// message names the field. Change the two together.
const std::string kPercentError = "Biên lợi nhuận tối thiểu (%) không hợp lệ (vui lòng nhập số từ 0 đến 100%).";
const std::string kHoursError = "Thời gian giữ hàng mặc định phải là số nguyên từ 1 đến 720 giờ (vd: 48 hoặc 72).";
// The bounds in this text match the cases below: 5.000.000 is accepted and 5.000.001 is refused.
const std::string kToleranceError =
    "Dung sai phí chuyển khoản phải là số nguyên từ 0 đến 5.000.000 đ (mặc định 50.000 đ).";

TEST(SettingsInputs, Percentages) {
    struct Case {
        const char* text;
        std::optional<double> value;  // none: refused
    };
    // Blank text counts as 0, and both comma and point work as the decimal mark. The form matters
    // as well as the value: "1e2" would be 100 and "1.500" could be read as 1.5, both in range,
    // yet both are refused. "100,01" is just past the upper end.
    const std::vector<Case> cases = {
        {"", 0},        {"   ", 0},     {"12,5 %", 12.5}, {" 7,25% ", 7.25}, {"1_0", {}},   {"100", 100},
        {"0", 0},       {"100.001", {}}, {"100,01", {}},  {"-1", {}},        {"-0.5", {}},  {"abc", {}},
        {"12.5.1", {}}, {"%", {}},      {"inf", {}},      {"nan", {}},       {"1e2", {}},   {"1e3", {}},
        {"4,5", 4.5},   {"1.500", {}},  {"5tr", {}},
    };
    for (const Case& c : cases) {
        auto r = parse_percent_input(c.text, kLabel);
        if (c.value) {
            // ASSERT leaves the test on failure, so the value below is never read from a refused
            // result. The first such mismatch therefore hides the cases after it.
            ASSERT_TRUE(r.has_value()) << c.text;
            EXPECT_DOUBLE_EQ(*r, *c.value) << c.text;
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error().message, kPercentError) << c.text;
        }
    }
}

TEST(SettingsInputs, ReservationHours) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // Blank text gives the default of 72 hours, not 0. 1 and 720 are the accepted ends, with 0 and
    // 721 just outside them. A fraction or a unit, as in "12.5" and "72h", is refused rather than
    // cut down to a number.
    for (const Case& c : std::vector<Case>{{"", 72},
                                           {"  ", 72},
                                           {"1", 1},
                                           {" 48 ", 48},
                                           {"360", 360},
                                           {"720", 720},
                                           {"0", {}},
                                           {"721", {}},
                                           {"10000", {}},
                                           {"-5", {}},
                                           {"12.5", {}},
                                           {"72h", {}}}) {
        auto r = parse_reservation_hours_input(c.text);
        if (c.value) {
            ASSERT_TRUE(r.has_value()) << c.text;
            EXPECT_EQ(*r, *c.value) << c.text;
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error().message, kHoursError) << c.text;
        }
    }
}

TEST(SettingsInputs, BankFeeTolerance) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // Point, comma, blank and underscore all pass as group marks here, so "1_000Đ" gives 1000
    // although the percent parser refuses "1_0". Blank text is 0, but "VND" with no digits is
    // refused.
    for (const Case& c : std::vector<Case>{{"", 0},
                                           {"50.000 đ", 50000},
                                           {"50,000VND", 50000},
                                           {"  50000 ₫  ", 50000},
                                           {"30.000vnđ", 30000},
                                           {"25 000 VNĐ", 25000},
                                           {"1_000Đ", 1000},
                                           {"0", 0},
                                           {"5.000.000", 5000000},
                                           {"5.000.001", {}},
                                           {"-7", {}},
                                           {"abc", {}},
                                           {"VND", {}},
                                           // Currency words around the amount are the money
                                           // box's own to ignore; a fraction is not.
                                           {"50000 VND VND", 50000},
                                           {"4,5", {}},
                                           {"5tr", {}},
                                           {"1e9", {}}}) {
        auto r = parse_bank_fee_tolerance_input(c.text);
        if (c.value) {
            ASSERT_TRUE(r.has_value()) << c.text;
            EXPECT_EQ(*r, *c.value) << c.text;
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error().message, kToleranceError) << c.text;
        }
    }
}

TEST(SettingsInputs, HexColoursModesNumbersPrefixesAndSvg) {
    struct Hex {
        const char* text;
        bool valid;
    };
    // A valid colour is six hex digits in either case, once outer blanks and leading # signs are
    // set aside; even "##a1b2c3" passes. Five or seven digits fail, and so does empty text.
    for (const Hex& c : std::vector<Hex>{{"#0f172a", true},
                                         {"0F172A", true},
                                         {"  #ABCDEF ", true},
                                         {"##a1b2c3", true},
                                         {"#12345", false},
                                         {"1234567", false},
                                         {"#ggg000", false},
                                         {"", false}})
        EXPECT_EQ(is_valid_hex_color(c.text), c.valid) << c.text;

    // Case and outer blanks are ignored, but the whole word must match: "strictly" falls back to
    // "soft", as empty text does.
    EXPECT_EQ(credit_control_mode_from_text(" STRICT "), "strict");
    EXPECT_EQ(credit_control_mode_from_text("Strict"), "strict");
    EXPECT_EQ(credit_control_mode_from_text("strictly"), "soft");
    EXPECT_EQ(credit_control_mode_from_text(""), "soft");

    struct Num {
        double value;
        const char* text;
    };
    // At most two decimals are kept and trailing zeros dropped: 33.333 becomes "33.33", and
    // 2.9999999 rounds to 3.00 and shows as "3". Negative, NaN and infinite values show as "0".
    for (const Num& c : std::vector<Num>{{12.5, "12.5"},
                                         {15, "15"},
                                         {0, "0"},
                                         {-3, "0"},
                                         {0.1, "0.1"},
                                         {7.25, "7.25"},
                                         {2.9999999, "3"},
                                         {33.333, "33.33"},
                                         {std::nan(""), "0"},
                                         {INFINITY, "0"}})
        EXPECT_EQ(format_number_for_input(c.value), c.text) << c.value;

    // A prefix of blanks alone counts as not given; otherwise the typed prefix wins, trimmed.
    EXPECT_EQ(prefix_input_or_default("  ", "SO-"), "SO-");
    EXPECT_EQ(prefix_input_or_default(" DH- ", "SO-"), "DH-");
    EXPECT_TRUE(is_svg_path(" /tmp/logo.SVG "));
    EXPECT_TRUE(is_svg_path("C:/a/b.svg"));
    EXPECT_FALSE(is_svg_path("/tmp/logo.png"));
    // The ending must include the dot, so a file merely called svg does not count.
    EXPECT_FALSE(is_svg_path("/tmp/svg"));
}

}  // namespace
}  // namespace zarem::ui::settings
