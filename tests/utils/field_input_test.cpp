/*
 * Runs tables of typed and pasted text through the form-field readers and compares the outcome row
 * by row. A row holds either the value the reader must return or none for a refusal, and refusals
 * are mostly checked by searching the message for the field's label or for words that tell one
 * reason from another. The later tests join functions together: written text goes back through its
 * reader, a changed field is checked against its old text, and preview values are held to the
 * readers' verdict. The tests share only a constant label and a constant list of blanks, so they
 * can run in any order.
 */
#include "utils/field_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zarem {
namespace {

// Every kind of blank a pasted or typed text may carry around a figure.
const std::vector<std::string>& blanks_around() {
    // The blanks outside ASCII are spelled as UTF-8 bytes, since typed directly they would look
    // alike or not show at all. The list is static because callers receive a reference that must
    // outlive the call. A blank added here is at once tried around the rows of the money, quantity
    // and percent tables and in the trim test.
    static const std::vector<std::string> all = {
        " ",        "\t",       "\n",           "\xC2\xA0" /* no-break */, "\xE2\x80\x83" /* em */,
        "\xE2\x80\x89" /* thin */, "\xE2\x80\xAF" /* narrow no-break */, "\xE3\x80\x80" /* ideographic */,
        "\xE2\x80\x8B" /* zero width */, "\xEF\xBB\xBF" /* BOM */, "\xE2\x81\xA0" /* word joiner */,
        "\xE2\x80\xA8" /* line separator */,
    };
    return all;
}

// Messages must contain this text unchanged. The blank and limit test spells the same words out
// inside whole expected sentences, so changing the label means changing those too.
constexpr const char* kLabel = "Tiền cọc";

TEST(FieldInput, MoneyTable) {
    struct Case {
        std::string input;
        std::optional<std::int64_t> expected;  // none: refused
        // Tells the reasons for refusal apart: not an amount, negative, fractional or above the
        // limit. Accepted rows leave it out, as it is read only after a refusal.
        std::string message_part = {};
    };
    // Points, commas and blanks may all group thousands. The limit is inclusive: 1000000000000
    // passes and one more is refused. The long run of nines does not fit in 64 bits, yet must be
    // reported as above the limit, not as unreadable. A fraction of zeros is no fraction, so
    // "1.500.000,00" gives 1500000, and "-0" is plain 0, not a negative amount. The literal with
    // thin spaces is split because a hex escape would otherwise swallow the zeros after it.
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
        // Runs one round more than there are blanks: round 0 uses the bare text and round b puts
        // blank b-1 on both sides. "blank #4" in a failure trace is therefore the fourth entry,
        // the no-break space. For the blank row the padding itself is the whole input, which must
        // still read as 0.
        for (std::size_t b = 0; b <= blanks_around().size(); ++b) {
            const std::string pad = b == 0 ? std::string() : blanks_around()[b - 1];
            const std::string input = pad + c.input + pad;
            const auto got = read_money_field(input, kLabel);
            SCOPED_TRACE("input [" + c.input + "] blank #" + std::to_string(b));
            if (c.expected) {
                // ASSERT leaves the test on failure, so the value below is not taken from a
                // refused result. It also means that the first wrong row ends the table.
                ASSERT_TRUE(got.has_value()) << got.error().message;
                EXPECT_EQ(*got, *c.expected);
            } else {
                ASSERT_FALSE(got.has_value()) << *got;
                // A form shows several boxes, so the message has to name the one it is about.
                EXPECT_NE(got.error().message.find(kLabel), std::string::npos) << got.error().message;
                EXPECT_NE(got.error().message.find(c.message_part), std::string::npos) << got.error().message;
            }
        }
    }
}

TEST(FieldInput, BlankAndLimitRules) {
    // Blank means blank after trimming: two spaces are refused just as an empty box would be. The
    // whole sentence is compared, so a change of wording shows up here.
    EXPECT_EQ(read_money_field("  ", kLabel, BlankField::Refused).error().message, "Vui lòng nhập Tiền cọc.");
    // A limit given by the caller replaces the default one and appears in the message with its
    // thousands grouped. It is inclusive as well: with 4000 as the limit, "5.000" is refused and
    // "4.000" on the next check passes.
    EXPECT_EQ(read_money_field("5.000", kLabel, BlankField::Zero, 4'000).error().message,
              "Tiền cọc vượt quá 4.000 đ.");
    EXPECT_EQ(*read_money_field("4.000", kLabel, BlankField::Zero, 4'000), 4'000);
    // The quantity and percent readers honour the same switch. Without it, their tables below
    // expect 0 for an empty box.
    EXPECT_FALSE(read_quantity_field("", "Số lượng", BlankField::Refused));
    EXPECT_FALSE(read_percent_field("", "VAT", BlankField::Refused));
    // The typed text is quoted short: a pasted paragraph does not flood the form.
    const auto long_text = read_money_field(std::string(60, 'x'), kLabel);
    ASSERT_FALSE(long_text);
    // The ellipsis is the sign that the sixty letters were cut short in the quotation.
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
    // "1.500" and "1,500" both give 1500 and "12,345" gives 12345, while "4,5" and "4.5" both give
    // 4.5. "0,500" is the exception to the three-digit rule: a lone zero cannot be the first group
    // of a thousands figure, so it reads as a half. With both separators present, as in "1.500,5",
    // the last one is the decimal. "4,5,6" fits neither pattern and is refused. Exponents are
    // refused too, and the limit of 1e12 is inclusive.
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
            // No BlankField is passed, so the default applies, which takes a blank box as 0.
            const auto got = read_quantity_field(pad + c.input + pad, "Số lượng");
            if (c.expected) {
                ASSERT_TRUE(got.has_value()) << got.error().message;
                EXPECT_DOUBLE_EQ(*got, *c.expected);
            } else {
                ASSERT_FALSE(got.has_value());
                // The label has to open the message here, which is stricter than the money table,
                // where it may stand anywhere.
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
    // The percent sign is optional, may follow a blank and may even be doubled, but alone it is no
    // figure. The range ends at 100 inclusive, so "100,1" is refused. "1,500" is refused as well:
    // it must not slip through as one and a half percent when the quantity reader takes the same
    // text for 1500.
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
        // Chooses how the same text is read: true as an amount of money, false as a whole percent.
        // "4,5" is refused both ways but with different words, "phần lẻ" for money and "phải là số
        // nguyên" for a percent.
        bool is_amount;
        std::optional<std::int64_t> expected;
        std::string message_part = {};
    };
    // "1.500" is read as 1500 and so fails on the range, not as a fraction. "999999999999999"
    // fails on the range of 0 to 100 as a percent and on the money limit as an amount. Blanks are
    // not looped over here; the row " 8 % " stands for them.
    const Case cases[] = {
        {"", false, 0},
        {"10", false, 10},
        {"10%", false, 10},
        {" 8 % ", false, 8},
        {"100", false, 100},
        {"12,5", false, std::nullopt, "phải là số nguyên"},
        {"4,5", false, std::nullopt, "phải là số nguyên"},
        {"0,5", false, std::nullopt, "phải là số nguyên"},
        // Three decimals: the percent reader's own words would offer "12,5".
        {"12,3456", false, std::nullopt, "phải là số nguyên"},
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
        // This covers the row whose input is "12,5" too, so the refusal of a fraction must not
        // quote the typed text back.
        EXPECT_EQ(got.error().message.find("12,5"), std::string::npos) << got.error().message;
        // Refused percent rows are run again through the VAT reader, which must refuse the same
        // texts and keep to the same rule about the example. Amount rows are left out because they
        // follow the money rules.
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
    // Accepted are 10, 12 or 13 digits, or 10 digits, one dash and 3 digits. 9 and 11 digits fall
    // between and are refused. Apart from the blanks around it the text is returned as typed:
    // "0101234567-001" keeps its dash and stays different from "0101234567001". Blanks inside are
    // refused, unlike in a bank account number.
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
        // Text and not a number, because leading zeros belong to the code.
        std::optional<std::string> expected;
    };
    // Here grouping is dropped from the result, so "1903-5551-234011" and its spaced form give the
    // same 14 digits. From 6 to 19 digits are accepted: "12345" is too short and 20 digits are too
    // many. One dash between digits may have blanks beside it, as in "123 - 456", but points are
    // not accepted as grouping. No-break spaces count as blanks between groups, as they do in
    // pasted numbers.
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
        // Two dashes with blanks or a line break between them are no grouping.
        {"123- -456", std::nullopt},
        {"123-\n-456", std::nullopt},
        {"123 - - 456", std::nullopt},
        {"123 - 456", "123456"},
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
    // The number is checked by its digits but returned with its own grouping, only trimmed. The
    // accepted rows carry 10 or 11 digits; 7 and 16 are refused. A plus is accepted in front, as
    // in "+84 901 234 567", and refused between digits.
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

// This function has no refusal: it returns a converted text whatever the input, so the rows hold
// only the expected string.
TEST(FieldInput, AccountHolderIsCapitalsWithoutAccents) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Accents may arrive inside a letter or as separate combining marks after it, and both forms
    // must give the same capitals: "e" followed by two marks ends up as a plain "E". The crossed đ
    // needs its own mapping to D, because Unicode does not decompose it into a letter and a mark.
    // Runs of blanks shrink to one and those at the ends disappear.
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
        // The doubled blank at the end shows that a whole run is removed, not just one character,
        // while the space between the letters stays.
        EXPECT_EQ(trim_field_text(b + "a b" + b + b), "a b");
        // A text made of blanks alone must become empty, the case in which trimming from both ends
        // meets.
        EXPECT_EQ(trim_field_text(b + b), "");
    }
}

// Every reader/writer pair the module lists: a value written into its box
// reads back as itself (within the writer's rounding) and writes the same
// text again; a text the reader takes survives being written back. A pair
// whose writer keeps fewer decimals than its reader takes, or writes a
// fraction the reader takes for thousands, fails here.
TEST(FieldInput, EveryReaderWriterPairRoundTrips) {
    // Mixes fractions finer than two decimals, values that could be mistaken for thousands once
    // written, the edge at 100 and 101 and the one at 1e12 and 2e12. A value may lie above the
    // limit of one pair and within that of another.
    const double values[] = {0,    0.001, 0.005, 0.01,   0.1,    0.125, 0.25,    0.5,    1,    1.5,
                             4.5,  12.5,  33.33, 99.99,  100,    101,   1234.25, 1500,   1e6,  123456789.5,
                             1e12, 2e12};
    // Different spellings of equal or nearly equal figures, among them extra zeros in front and
    // behind and fractions too small to be kept.
    const char* typed[] = {"0,001", "0,005", "0,01", "0,125", "0,5",   "0,500", "1,500", "1.500", "1,50",
                           "12,5",  "4,5",   "4.5",  "100",   "99,99", "1 500", "0001",  "1,5000", "0,1250", "3,0000005", "0,0000000001"};
    // With an empty list the loops below would check nothing and the test would pass.
    ASSERT_FALSE(number_field_pairs().empty());
    for (const NumberFieldPair& pair : number_field_pairs()) {
        for (double v : values) {
            const std::string text = pair.write(v);
            SCOPED_TRACE(std::string(pair.name) + ": " + std::to_string(v) + " written [" + text + "]");
            const std::optional<double> back = pair.read(text);
            // The writer may be given a value that its reader must refuse. For a pair whose max is
            // 100, the text written for 101 must not read back, while 100 itself still must.
            if (v > pair.max) {
                EXPECT_FALSE(back.has_value()) << *back;
                continue;
            }
            ASSERT_TRUE(back.has_value()) << "a value in range must read back from its own text";
            // Half a unit is the most that a writer of whole numbers can shift a value: 12.5
            // written as "13" reads back 0.5 away. The tiny addition absorbs floating-point error.
            EXPECT_LE(std::abs(*back - v), 0.5 + 1e-9);
            // Rounding may happen once only. If the second text differed from the first, a form
            // saved repeatedly without an edit could drift.
            EXPECT_EQ(pair.write(*back), text);
        }
        for (const char* t : typed) {
            SCOPED_TRACE(std::string(pair.name) + ": typed [" + t + "]");
            const std::optional<double> took = pair.read(t);
            // Pairs differ in what they accept, so a refusal is no failure here; only texts that a
            // reader takes have to survive.
            if (!took) continue;
            // The writer may drop a tail that the reader kept. "3,0000005" written as 3 would be
            // 5e-7 away, inside the 1e-6 allowed below.
            const std::string written = pair.write(*took);
            const std::optional<double> again = pair.read(written);
            ASSERT_TRUE(again.has_value()) << "written [" << written << "]";
            // Within the tolerance quantities are judged by, and stable from then on.
            EXPECT_LE(std::abs(*again - *took), 1e-6) << "written [" << written << "]";
            EXPECT_EQ(pair.write(*again), written);
        }
    }
}

// The edges the fuzzer found: decimals beyond the two kept, zeros in front,
// and tabs or line breaks between digits.
TEST(FieldInput, ReaderEdges) {
    struct Case {
        // Shown in the trace in place of the input, which may hold tabs, line breaks or 64 zeros.
        const char* name;
        std::string input;
        char kind;  // q quantity, p percent, m money
        // One type for all three kinds. Money comes back as a 64-bit integer and is converted,
        // which is exact for the small amounts in these rows.
        std::optional<double> expected;
        const char* message_part = "";
    };
    // Makes a figure very long but small in value, so a limit on the number of digits must not
    // count zeros in front.
    const std::string zeros64(64, '0');
    // More than two decimals are refused unless rounding hardly changes the value. "0,0101" is
    // 0.0001 away from 0.01 and is refused; "3,0000005" is only 5e-7 away from 3 and is kept
    // unrounded. "1,125" has three digits after the comma and means 1125, whereas "1,2500" has
    // four, so it is a decimal with idle zeros, 1.25. Tabs and line breaks are trimmed at the ends
    // but refused between digits, where a plain or no-break space still groups thousands.
    const Case cases[] = {
        {"quantity of three decimals", "0,001", 'q', std::nullopt, "tối đa 2 chữ số thập phân"},
        {"quantity 0,005", "0,005", 'q', std::nullopt, "tối đa 2 chữ số thập phân"},
        {"quantity 1,125 groups thousands", "1,125", 'q', 1125.0},
        {"quantity 0,500 is a half", "0,500", 'q', 0.5},
        {"quantity 1,2500 is kept", "1,2500", 'q', 1.25},
        {"quantity 0,25", "0,25", 'q', 0.25},
        {"quantity within the tolerance", "3,0000005", 'q', 3.0000005},
        {"quantity 0,0101 is more than the two kept", "0,0101", 'q', std::nullopt, "tối đa 2 chữ số thập phân"},
        {"percent 0,125", "0,125", 'p', std::nullopt, "tối đa 2 chữ số thập phân"},
        {"percent 12,50", "12,50", 'p', 12.5},
        {"money, 64 zeros then 1", zeros64 + "1", 'm', 1.0},
        {"quantity, 64 zeros then 1", zeros64 + "1", 'q', 1.0},
        {"percent, 64 zeros then 5", zeros64 + "5", 'p', 5.0},
        {"money 0001.500", "0001.500", 'm', 1500.0},
        {"money with a tab inside", "1\t500", 'm', std::nullopt, "tab hoặc xuống dòng"},
        {"money with a line break inside", "1\n500", 'm', std::nullopt, "tab hoặc xuống dòng"},
        {"money with a line separator inside", "1\xE2\x80\xA8" "500", 'm', std::nullopt, "tab hoặc xuống dòng"},
        {"quantity with a tab inside", "1\t500", 'q', std::nullopt, "tab hoặc xuống dòng"},
        {"percent with a line break inside", "1\n5", 'p', std::nullopt, "tab hoặc xuống dòng"},
        {"money with a blank inside", "1 500", 'm', 1500.0},
        {"money with a no-break space inside", "1\xC2\xA0" "500", 'm', 1500.0},
        {"money with a tab around", "\t1 500\n", 'm', 1500.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<double> got;
        std::string message;
        // Generic because the readers return results of different types. It copies out either the
        // value or the message, as the result itself is gone once the call ends.
        auto take = [&](auto r) {
            if (r) got = static_cast<double>(*r);
            else message = r.error().message;
        };
        if (c.kind == 'q') take(read_quantity_field(c.input, "Số lượng"));
        if (c.kind == 'p') take(read_percent_field(c.input, "Chiết khấu"));
        if (c.kind == 'm') take(read_money_field(c.input, "Đơn giá"));
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << message;
            EXPECT_DOUBLE_EQ(*got, *c.expected);
        } else {
            ASSERT_FALSE(got.has_value()) << *got;
            EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
        }
    }
}

TEST(FieldInput, EmailAndBinTables) {
    // Each text goes through both readers, so a row also shows that what suits one field is
    // refused by the other. Only the empty text suits both.
    struct Case {
        std::string input;
        bool email_ok, bin_ok;
    };
    // An address needs one @ with text before it, and a domain of at least two parts with none of
    // them empty, so "a@b", "a@congty..vn" and a trailing point are refused. A BIN is exactly six
    // digits: five, seven, or a letter O in place of a zero fail. The literal with \x85 is split
    // because the "ba" after it would be read as more hex digits.
    const Case cases[] = {
        {"", true, true},
        {"banhang@congty.vn", true, false},
        {" a.b+c@mail.example.com ", true, false},
        {"abc", false, false},
        {"a@b", false, false},
        {"@congty.vn", false, false},
        {"a@@congty.vn", false, false},
        {"a b@congty.vn", false, false},
        {"a@congty..vn", false, false},
        {"a@congty.vn.", false, false},
        {"a@.vn", false, false},
        // Next line and the line and paragraph separators are breaks.
        {"ten\xC2\x85" "ban@cty.vn", false, false},
        {"ten@cty\xE2\x80\xA8.vn", false, false},
        {"ten\xE2\x80\xA9@cty.vn", false, false},
        {"970436", false, true},
        {"97043", false, false},
        {"9704366", false, false},
        {"97O436", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.input + "]");
        const auto email = read_email_field(c.input, "Email");
        EXPECT_EQ(email.has_value(), c.email_ok);
        // The message exists only for a refusal, so it is looked at only then.
        if (!email) {
            EXPECT_TRUE(email.error().message.starts_with("Email không hợp lệ")) << email.error().message;
        }
        const auto bin = read_bank_bin_field(c.input, "Mã ngân hàng (BIN)");
        EXPECT_EQ(bin.has_value(), c.bin_ok);
    }
}

// A save compares a coded field with what is stored: an unchanged old value
// passes, a changed one must read; every kind has a reader that refuses "abc".
TEST(FieldInput, ChangedTextFieldsMustRead) {
    // Walks the list of kinds itself, so a kind added to that list has to meet the same four
    // expectations.
    for (TextFieldKind kind : kTextFieldKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_FALSE(read_text_field(kind, "abc", "Trường"));
        EXPECT_TRUE(read_text_field(kind, "", "Trường"));
        // The two texts differ only in the blanks around them, which counts as unchanged. It
        // passes although the reader has just refused "abc", so a record with an old malformed
        // value can still be saved.
        EXPECT_TRUE(check_changed_text_field(kind, " abc ", "abc", "Trường"));
        // Once the texts differ, the exemption ends and the refusal comes through with the label
        // in front.
        const auto changed = check_changed_text_field(kind, "abc", "xyz", "Trường");
        ASSERT_FALSE(changed);
        EXPECT_TRUE(changed.error().message.starts_with("Trường không hợp lệ")) << changed.error().message;
    }
}

TEST(FieldInput, PieceUnitsCountWhole) {
    // Neither capitals nor blanks around the name matter, accented letters included.
    for (const char* unit : {"Cái", "cái", " Chiếc ", "Bộ", "Máy", "PCS", "Hộp", "đôi"})
        EXPECT_TRUE(unit_counts_whole(unit)) << unit;
    // Measured units, a blank unit and a name that is not recognised all give false, so whole
    // counting applies only to units known to need it.
    for (const char* unit : {"m", "Mét", "kg", "lít", "", "Gói cước?"}) EXPECT_FALSE(unit_counts_whole(unit)) << unit;
}

TEST(FieldInput, WholeNumberTable) {
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::int64_t> expected;  // none: refused
        const char* message_part = "";
    };
    // The limit of 3650 comes from the call and is inclusive. "4.000" is grouped thousands and
    // fails on the range, whereas "4,5" and "12.5" fail as fractions; "30,00" has a zero fraction
    // and passes as 30. A figure of 22 digits must also give the range message, so overflow may
    // not turn it into "not a number". "30 ngày" is refused even though the field counts days.
    const Case cases[] = {
        {"blank is 0", "", 0},
        {"every blank is 0", "\xC2\xA0\xE2\x80\x8B", 0},
        {"plain", " 30 ", 30},
        {"the limit", "3650", 3650},
        {"zeros in front", "0030", 30},
        {"a zero fraction", "30,00", 30},
        {"minus zero", "-0", 0},
        {"above the limit", "3651", std::nullopt, "từ 0 đến 3.650"},
        {"thousands grouped, above", "4.000", std::nullopt, "từ 0 đến 3.650"},
        {"thousands grouped", "1.500", 1500},
        {"a fraction", "4,5", std::nullopt, "số nguyên"},
        {"a point fraction", "12.5", std::nullopt, "số nguyên"},
        {"negative", "-5", std::nullopt, "không được âm"},
        {"a word", "abc", std::nullopt, "không phải số"},
        {"shorthand", "5tr", std::nullopt, "không phải số"},
        {"days in words", "30 ngày", std::nullopt, "không phải số"},
        {"exponent", "1e3", std::nullopt, "không phải số"},
        {"far too many digits", "1000000000000000000000", std::nullopt, "từ 0 đến 3.650"},
        {"two cells run together", "1\t5", std::nullopt, "tab hoặc xuống dòng"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<std::int64_t> r = read_whole_number_field(c.input, "Số ngày công nợ", 3650);
        if (c.expected) {
            ASSERT_TRUE(r.has_value()) << r.error().message;
            EXPECT_EQ(*r, *c.expected);
        } else {
            ASSERT_FALSE(r.has_value()) << *r;
            EXPECT_NE(r.error().message.find(c.message_part), std::string::npos) << r.error().message;
            EXPECT_NE(r.error().message.find("Số ngày công nợ"), std::string::npos) << r.error().message;
        }
    }
    // The default reads a blank as 0, as the first rows show; a field that must be filled in has
    // to ask for the refusal.
    EXPECT_FALSE(read_whole_number_field(" ", "Số ngày", 10, BlankField::Refused).has_value());
}

// A live total reads a box as its save does: a text the save refuses shows
// no figure, never the part of it a raw parser would take.
TEST(FieldInput, PreviewValuesAreTheReadersValues) {
    struct Case {
        std::string input;
        std::optional<double> quantity;
        std::optional<std::int64_t> money;
        // Whether the text is a number at all, which is separate from whether a reader accepts it.
        // "0,001" and "999999999999999" are numbers that both readers refuse, while an empty box
        // has the value 0 in both and yet is no number.
        bool a_number;
    };
    // Quantity and money part ways on some rows: "4,5" is a quantity but no amount, and "350.000
    // đ" is an amount but no quantity. "-0" counts as a number and gives 0, while "-5" and "-0,5"
    // are turned down by all three functions.
    const Case cases[] = {
        {"", 0.0, 0, false},
        {"4,5", 4.5, std::nullopt, true},
        {"1.500", 1500.0, 1500, true},
        {" 2.500.000 ", 2'500'000.0, 2'500'000, true},
        {"abc", std::nullopt, std::nullopt, false},
        {"-5", std::nullopt, std::nullopt, false},
        {"-0", 0.0, 0, true},
        {"-0,5", std::nullopt, std::nullopt, false},
        {"5tr", std::nullopt, std::nullopt, false},
        {"1e9", std::nullopt, std::nullopt, false},
        {"0,001", std::nullopt, std::nullopt, true},
        {"999999999999999", std::nullopt, std::nullopt, true},
        {"1\t500", std::nullopt, std::nullopt, false},
        {"350.000 đ", std::nullopt, 350'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.input + "]");
        // Compares the optionals as a whole, so an absent value matches only none. Exact equality
        // of doubles is enough, since 4.5 and the whole figures in the table have exact binary
        // forms.
        EXPECT_EQ(quantity_field_value(c.input), c.quantity);
        EXPECT_EQ(money_field_value(c.input), c.money);
        EXPECT_EQ(field_text_is_number(c.input), c.a_number);
        // The preview agrees with the reader the save calls.
        EXPECT_EQ(money_field_value(c.input).has_value(), read_money_field(c.input, "Số tiền").has_value());
        EXPECT_EQ(quantity_field_value(c.input).has_value(), read_quantity_field(c.input, "Số lượng").has_value());
    }
}

}  // namespace
}  // namespace zarem
