/*
 * Checks how whole đồng amounts are shown: digits grouped with dots, amounts spelled out in
 * Vietnamese, and deductions with a minus sign. Each test runs a table of amounts and exact texts,
 * and prints the amount when a row fails. The tables include the ends of the 64-bit range, where
 * handling the sign is hardest.
 */
#include "utils/vn_currency.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace zarem {
namespace {

// The magnitude of kMin is one more than kMax, so it can't be negated within std::int64_t; a
// formatter has to take the absolute value another way, such as in an unsigned type.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(VnCurrency, ThousandsDot) {
    struct Case {
        std::int64_t amount;
        const char* expected;
    };
    const Case cases[] = {{0, "0"},           {999, "999"},           {1000, "1.000"},
                          {1234567, "1.234.567"}, {-45000, "-45.000"}, {-1, "-1"},
                          {100000, "100.000"}, {kMax, "9.223.372.036.854.775.807"},
                          {kMin, "-9.223.372.036.854.775.808"}};
    // Groups are counted from the right and the sign takes no part: -45000 gives -45.000, and 999
    // gets no dot.
    for (const auto& c : cases) EXPECT_EQ(format_thousands_dot(c.amount), c.expected) << c.amount;
}

TEST(VnCurrency, AmountInWords) {
    struct Case {
        std::int64_t amount;
        const char* expected;
    };
    // The closing "chẵn" goes with amounts divisible by 1000, zero included: 1500000 has it, 200
    // and 1500 don't. After a higher group, a lower one is read in full, so 21005 ends in "không
    // trăm linh năm", while a group of zeros is skipped. Digits change by place: 11 ends in "một"
    // but 21 in "mốt", 14 in "bốn" but 24 in "tư".
    const Case cases[] = {
        {0, "Không đồng chẵn."},
        {1, "Một đồng."},
        {5, "Năm đồng."},
        {10, "Mười đồng."},
        {11, "Mười một đồng."},
        {14, "Mười bốn đồng."},
        {15, "Mười lăm đồng."},
        {20, "Hai mươi đồng."},
        {21, "Hai mươi mốt đồng."},
        {24, "Hai mươi tư đồng."},
        {25, "Hai mươi lăm đồng."},
        {31, "Ba mươi mốt đồng."},
        {105, "Một trăm linh năm đồng."},
        {101, "Một trăm linh một đồng."},
        {104, "Một trăm linh bốn đồng."},
        {111, "Một trăm mười một đồng."},
        {115, "Một trăm mười lăm đồng."},
        {200, "Hai trăm đồng."},
        {1000, "Một nghìn đồng chẵn."},
        {1500, "Một nghìn năm trăm đồng."},
        {21005, "Hai mươi mốt nghìn không trăm linh năm đồng."},
        {1000000, "Một triệu đồng chẵn."},
        {1005000, "Một triệu không trăm linh năm nghìn đồng chẵn."},
        {1500000, "Một triệu năm trăm nghìn đồng chẵn."},
        {1000005, "Một triệu không trăm linh năm đồng."},
        {1000021, "Một triệu không trăm hai mươi mốt đồng."},
        {1000000000, "Một tỷ đồng chẵn."},
        {1000005000, "Một tỷ không trăm linh năm nghìn đồng chẵn."},
        {999999999999, "Chín trăm chín mươi chín tỷ chín trăm chín mươi chín triệu chín trăm chín "
                       "mươi chín nghìn chín trăm chín mươi chín đồng."},
        {1000000000000, "Một nghìn tỷ đồng chẵn."},
        {1500000000000, "Một nghìn năm trăm tỷ đồng chẵn."},
        {1005000000000, "Một nghìn không trăm linh năm tỷ đồng chẵn."},
        {1000000000001, "Một nghìn tỷ không trăm linh một đồng."},
        {1000000000000000, "Một triệu tỷ đồng chẵn."},
        {1000000000000000000, "Một tỷ tỷ đồng chẵn."},
        {-1500, "Âm một nghìn năm trăm đồng."},
        {-1000, "Âm một nghìn đồng chẵn."},
        {kMax, "Chín tỷ hai trăm hai mươi ba triệu ba trăm bảy mươi hai nghìn không trăm ba mươi "
               "sáu tỷ tám trăm năm mươi tư triệu bảy trăm bảy mươi lăm nghìn tám trăm linh bảy "
               "đồng."},
        {kMin, "Âm chín tỷ hai trăm hai mươi ba triệu ba trăm bảy mươi hai nghìn không trăm ba "
               "mươi sáu tỷ tám trăm năm mươi tư triệu bảy trăm bảy mươi lăm nghìn tám trăm linh "
               "tám đồng."},
    };
    // Above a tỷ, the count of tỷ is itself read as a number: 1005000000000 is 1005 tỷ, and 10^18
    // becomes "Một tỷ tỷ".
    for (const auto& c : cases) EXPECT_EQ(amount_in_vietnamese_words(c.amount), c.expected) << c.amount;
}

TEST(VnCurrency, DeductionsCarryASignOnlyWhenNotZero) {
    // The sign marks a deduction, not the sign of the input: 1250000 and -5000 both show one
    // minus, and zero shows none.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"}, {1, "-1"}, {1'250'000, "-1.250.000"}, {-5'000, "-5.000"}};
    for (const auto& [amount, text] : cases) EXPECT_EQ(format_deduction_dot(amount), text) << amount;
}

}  // namespace
}  // namespace zarem
