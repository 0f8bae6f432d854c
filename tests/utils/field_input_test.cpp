#include "utils/field_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zarem {
namespace {

// Every kind of blank a pasted or typed text may carry around a figure.
const std::vector<std::string>& blanks_around() {
    static const std::vector<std::string> all = {
        " ",        "\t",       "\n",           "\xC2\xA0" /* no-break */, "\xE2\x80\x83" /* em */,
        "\xE2\x80\x89" /* thin */, "\xE2\x80\xAF" /* narrow no-break */, "\xE3\x80\x80" /* ideographic */,
        "\xE2\x80\x8B" /* zero width */, "\xEF\xBB\xBF" /* BOM */, "\xE2\x81\xA0" /* word joiner */,
        "\xE2\x80\xA8" /* line separator */,
    };
    return all;
}

constexpr const char* kLabel = "Tiền cọc";

TEST(FieldInput, MoneyTable) {
    struct Case {
        std::string input;
        std::optional<std::int64_t> expected;  // none: refused
        std::string message_part = {};
    };
    const Case cases[] = {
        {"", 0},
        {"0", 0},
        {"1.000.000", 1'000'000},
        {"1000000", 1'000'000},
        {"1,000,000", 1'000'000},
        {"1 000 000", 1'000'000},
        {"1\xE2\x80\x89" "000\xE2\x80\x89" "000", 1'000'000},  // thin spaces between groups
        {"1.500", 1'500},
        {"1.500.000 đ", 1'500'000},
        {"VNĐ 2.000", 2'000},
        {"₫5000", 5'000},
        {"5tr", std::nullopt, "không phải số tiền"},
        {"1tr2", std::nullopt, "không phải số tiền"},
        {"-1000000", std::nullopt, "không được âm"},
        {"\xE2\x88\x92" "500000", std::nullopt, "không được âm"},
        {"-0", 0},
        {"abc", std::nullopt, "không phải số tiền"},
        {"abc-5000000", std::nullopt, "không phải số tiền"},
        {"mười triệu", std::nullopt, "không phải số tiền"},
        {"10 ngày", std::nullopt, "không phải số tiền"},
        {"3,2trieu", std::nullopt, "không phải số tiền"},
        {"99.999.999.999.999.999", std::nullopt, "vượt quá 1.000.000.000.000 đ"},
        {"1000000000000", 1'000'000'000'000},
        {"1.000.000.000.000", 1'000'000'000'000},
        {"1000000000001", std::nullopt, "vượt quá"},
        {"99999999999999999999999", std::nullopt, "vượt quá"},
        // Money is whole đồng: a fraction is refused, never rounded to 5 đ.
        {"4,5", std::nullopt, "phần lẻ"},
        {"4.5", std::nullopt, "phần lẻ"},
        {"1.500.000,25", std::nullopt, "phần lẻ"},
        {"0,4", std::nullopt, "phần lẻ"},
        {"4,5 đ", std::nullopt, "phần lẻ"},
        {"1.500.000,00", 1'500'000},
    };
    for (const Case& c : cases) {
        for (std::size_t b = 0; b <= blanks_around().size(); ++b) {
            const std::string pad = b == 0 ? std::string() : blanks_around()[b - 1];
            const std::string input = pad + c.input + pad;
            const auto got = read_money_field(input, kLabel);
            SCOPED_TRACE("input [" + c.input + "] blank #" + std::to_string(b));
            if (c.expected) {
                ASSERT_TRUE(got.has_value()) << got.error().message;
                EXPECT_EQ(*got, *c.expected);
            } else {
                ASSERT_FALSE(got.has_value()) << *got;
                EXPECT_NE(got.error().message.find(kLabel), std::string::npos) << got.error().message;
                EXPECT_NE(got.error().message.find(c.message_part), std::string::npos) << got.error().message;
            }
        }
    }
}

TEST(FieldInput, BlankAndLimitRules) {
    EXPECT_EQ(read_money_field("  ", kLabel, BlankField::Refused).error().message, "Vui lòng nhập Tiền cọc.");
    EXPECT_EQ(read_money_field("5.000", kLabel, BlankField::Zero, 4'000).error().message,
              "Tiền cọc vượt quá 4.000 đ.");
    EXPECT_EQ(*read_money_field("4.000", kLabel, BlankField::Zero, 4'000), 4'000);
    EXPECT_FALSE(read_quantity_field("", "Số lượng", BlankField::Refused));
    EXPECT_FALSE(read_percent_field("", "VAT", BlankField::Refused));
    // The typed text is quoted short: a pasted paragraph does not flood the form.
    const auto long_text = read_money_field(std::string(60, 'x'), kLabel);
    ASSERT_FALSE(long_text);
    EXPECT_NE(long_text.error().message.find("…"), std::string::npos);
}

TEST(FieldInput, QuantityTable) {
    // One separator followed by exactly three digits groups thousands (as
    // every quantity box read it before); any other single separator, comma
    // or point, is the decimal one.
    struct Case {
        std::string input;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"", 0.0},          {"0", 0.0},           {"5", 5.0},           {"4,5", 4.5},
        {"4.5", 4.5},       {"0,25", 0.25},       {"0,500", 0.5},       {"1.500", 1500.0},
        {"1,500", 1500.0},  {"1.500,5", 1500.5},  {"1 500", 1500.0},    {"12,345", 12345.0},
        {"+3", 3.0},        {"-2", std::nullopt}, {"abc", std::nullopt}, {"5 cái", std::nullopt},
        {"4,5,6", std::nullopt}, {"1e3", std::nullopt}, {"1000000000000", 1e12},
        {"1000000000001", std::nullopt},
    };
    for (const Case& c : cases) {
        for (std::size_t b = 0; b <= blanks_around().size(); ++b) {
            const std::string pad = b == 0 ? std::string() : blanks_around()[b - 1];
            SCOPED_TRACE("input [" + c.input + "] blank #" + std::to_string(b));
            const auto got = read_quantity_field(pad + c.input + pad, "Số lượng");
            if (c.expected) {
                ASSERT_TRUE(got.has_value()) << got.error().message;
                EXPECT_DOUBLE_EQ(*got, *c.expected);
            } else {
                ASSERT_FALSE(got.has_value());
                EXPECT_TRUE(got.error().message.starts_with("Số lượng")) << got.error().message;
            }
        }
    }
}

TEST(FieldInput, PercentTable) {
    struct Case {
        std::string input;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"", 0.0},          {"0", 0.0},           {"10", 10.0},        {"10%", 10.0},
        {"10 %", 10.0},     {"12,5", 12.5},       {"12.5%", 12.5},     {"0,5", 0.5},
        {"100", 100.0},     {"100,1", std::nullopt}, {"1,500", std::nullopt}, {"-5", std::nullopt},
        {"abc", std::nullopt}, {"%", std::nullopt}, {"10%%", 10.0},     {"mười", std::nullopt},
        {"8 phần trăm", std::nullopt},
    };
    for (const Case& c : cases) {
        for (std::size_t b = 0; b <= blanks_around().size(); ++b) {
            const std::string pad = b == 0 ? std::string() : blanks_around()[b - 1];
            SCOPED_TRACE("input [" + c.input + "] blank #" + std::to_string(b));
            const auto got = read_percent_field(pad + c.input + pad, "Thuế VAT");
            if (c.expected) {
                ASSERT_TRUE(got.has_value()) << got.error().message;
                EXPECT_DOUBLE_EQ(*got, *c.expected);
            } else {
                ASSERT_FALSE(got.has_value());
                EXPECT_TRUE(got.error().message.starts_with("Thuế VAT")) << got.error().message;
            }
        }
    }
}

// A VAT rate and a percentage discount are whole percents: a fraction is
// refused, not rounded to a rate the user did not type, and no message of
// theirs offers "12,5" as an example of what to type.
TEST(FieldInput, WholePercentAndDiscountTable) {
    struct Case {
        std::string input;
        bool is_amount;
        std::optional<std::int64_t> expected;
        std::string message_part = {};
    };
    const Case cases[] = {
        {"", false, 0},
        {"10", false, 10},
        {"10%", false, 10},
        {" 8 % ", false, 8},
        {"100", false, 100},
        {"12,5", false, std::nullopt, "phải là số nguyên"},
        {"4,5", false, std::nullopt, "phải là số nguyên"},
        {"0,5", false, std::nullopt, "phải là số nguyên"},
        {"abc", false, std::nullopt, "không phải phần trăm"},
        {"5tr", false, std::nullopt, "không phải phần trăm"},
        {"1e9", false, std::nullopt, "không phải phần trăm"},
        {"1.500", false, std::nullopt, "từ 0 đến 100"},
        {"999999999999999", false, std::nullopt, "từ 0 đến 100"},
        {"-5", false, std::nullopt, "không được âm"},
        {"1.500.000", true, 1'500'000},
        {"4,5", true, std::nullopt, "phần lẻ"},
        {"5tr", true, std::nullopt, "không phải số tiền"},
        {"999999999999999", true, std::nullopt, "vượt quá"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("input [" + c.input + "]" + (c.is_amount ? " amount" : " percent"));
        const auto got = read_discount_field(c.input, c.is_amount, "Chiết khấu");
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << got.error().message;
            EXPECT_EQ(*got, *c.expected);
            continue;
        }
        ASSERT_FALSE(got.has_value()) << *got;
        EXPECT_TRUE(got.error().message.starts_with("Chiết khấu")) << got.error().message;
        EXPECT_NE(got.error().message.find(c.message_part), std::string::npos) << got.error().message;
        EXPECT_EQ(got.error().message.find("12,5"), std::string::npos) << got.error().message;
        if (!c.is_amount) {
            const auto vat = read_whole_percent_field(c.input, "VAT (%)");
            ASSERT_FALSE(vat.has_value());
            EXPECT_EQ(vat.error().message.find("12,5"), std::string::npos) << vat.error().message;
        }
    }
}

TEST(FieldInput, TaxCodeTable) {
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", ""},
        {"0312345678", "0312345678"},
        {" 0312345678 ", "0312345678"},
        {"0101234567-001", "0101234567-001"},
        {"0101234567001", "0101234567001"},
        {"001234567890", "001234567890"},  // a person's 12-digit identity number
        {"03123ABC45", std::nullopt},
        {"031234567", std::nullopt},
        {"03123456789", std::nullopt},
        {"0101234567-01", std::nullopt},
        {"010123-4567001", std::nullopt},
        {"0101234567--001", std::nullopt},
        {"0101234567-001-", std::nullopt},
        {"0312 345 678", std::nullopt},
        {"-0312345678", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("input [" + c.input + "]");
        const auto got = read_tax_code_field(c.input, "Mã số thuế");
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << got.error().message;
            EXPECT_EQ(*got, *c.expected);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_TRUE(got.error().message.starts_with("Mã số thuế không hợp lệ")) << got.error().message;
        }
    }
}

TEST(FieldInput, BankAccountTable) {
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", ""},
        {"19035551234011", "19035551234011"},
        {"1903-5551-234011", "19035551234011"},
        {"1903 5551 234011", "19035551234011"},
        {"\xC2\xA0" "0123456789" "\xE2\x80\x8B", "0123456789"},
        {"1903ab4567-89", std::nullopt},
        {"abc", std::nullopt},
        {"12345678901234567890", std::nullopt},  // 20 digits: beyond any bank's numbers
        {"1234567890123456789", "1234567890123456789"},
        {"0123.456.789", std::nullopt},
        // A dash only between groups: "-5" is no account, nor one digit.
        {"-5", std::nullopt},
        {"5", std::nullopt},
        {"12345", std::nullopt},
        {"123456", "123456"},
        {"-0071000123", std::nullopt},
        {"0071000123-", std::nullopt},
        {"0071--000123", std::nullopt},
        {"0071\xC2\xA0" "000\xC2\xA0" "123", "0071000123"},  // grouped with no-break spaces
        {"0071\xE2\x80\xAF" "000\xE2\x80\xAF" "123", "0071000123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("input [" + c.input + "]");
        const auto got = read_bank_account_field(c.input, "Số tài khoản");
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << got.error().message;
            EXPECT_EQ(*got, *c.expected);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_TRUE(got.error().message.starts_with("Số tài khoản không hợp lệ")) << got.error().message;
        }
    }
}

TEST(FieldInput, PhoneTable) {
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", ""},
        {"0901234567", "0901234567"},
        {"090 123 4567", "090 123 4567"},
        {"0901.234.567", "0901.234.567"},
        {"+84 901 234 567", "+84 901 234 567"},
        {"(028) 3812 3456", "(028) 3812 3456"},
        {"\xE2\x80\x83" "0901234567\t", "0901234567"},
        {"abc", std::nullopt},
        {"0901abc567", std::nullopt},
        {"1234567", std::nullopt},
        {"1234567890123456", std::nullopt},
        {"09+01234567", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("input [" + c.input + "]");
        const auto got = read_phone_field(c.input, "Số điện thoại");
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << got.error().message;
            EXPECT_EQ(*got, *c.expected);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_TRUE(got.error().message.starts_with("Số điện thoại không hợp lệ")) << got.error().message;
        }
    }
}

TEST(FieldInput, AccountHolderIsCapitalsWithoutAccents) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"cong ty abc", "CONG TY ABC"},
        {"Công ty TNHH Đức Thành", "CONG TY TNHH DUC THANH"},
        {"  nguyễn   văn   an  ", "NGUYEN VAN AN"},
        {"Nguye\xCC\x82\xCC\x83n", "NGUYEN"},  // accents as combining marks
        {"đặng thị ngọc ánh", "DANG THI NGOC ANH"},
        {"CONG TY ABC", "CONG TY ABC"},
    };
    for (const Case& c : cases) EXPECT_EQ(bank_account_holder_text(c.input), c.expected) << c.input;
}

TEST(FieldInput, TrimFieldText) {
    for (const std::string& b : blanks_around()) {
        EXPECT_EQ(trim_field_text(b + "a b" + b + b), "a b");
        EXPECT_EQ(trim_field_text(b + b), "");
    }
}

}  // namespace
}  // namespace zarem
