/*
 * Checks the text side of bank transfers: the table of banks, the printed bank line, the clean-up
 * of account numbers, the checksum and the VietQR payload. A payload is a chain of fields, each a
 * two-digit tag, a two-digit length and a value, closed by a CRC over what stands before it.
 * build_vietqr_payload cleans the account and shortens the purpose, and refuses input that does
 * not fit by returning no value. Expected payloads are written out in full, so a change in one
 * field also changes the last four characters.
 */
#include "utils/bank_qr.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zarem {
namespace {

TEST(BankQr, BankTable) {
    const auto banks = vietqr_banks();
    // ASSERT, because the lines below index into the table.
    ASSERT_EQ(banks.size(), 37u);
    EXPECT_EQ(banks.front().short_name, "Vietcombank");
    EXPECT_EQ(banks[9].bin, "970403");
    EXPECT_EQ(banks.back().short_name, "Ubank");
    // A bin listed twice would leave the set smaller than the table; the lookup by bin needs them
    // unique. The set holds views, so the table must outlive it.
    std::set<std::string_view> bins;
    for (const auto& b : banks) {
        EXPECT_EQ(b.bin.size(), 6u) << b.short_name;
        bins.insert(b.bin);
    }
    EXPECT_EQ(bins.size(), banks.size());

    // Blanks around the bin are ignored, but it must match whole: "97043", the start of a listed
    // bin, finds nothing.
    EXPECT_EQ(find_vietqr_bank_by_bin(" 970436 ")->short_name, "Vietcombank");
    EXPECT_EQ(find_vietqr_bank_by_bin("546035")->full_name, "Ngân hàng số Ubank by VPBank");
    for (const char* missing : {"", "   ", "123456", "97043"})
        EXPECT_FALSE(find_vietqr_bank_by_bin(missing)) << missing;
}

// The full form is "bank - account (holder) — note", and an empty part takes its separators with
// it: a holder alone prints without brackets, and an unknown bin leaves just the account. The
// known bank's name is taken off the front of the note, together with the dash or comma after it,
// but only as a whole word: "VietcombankPlus HCM" stays as it is.
TEST(BankQr, CompanyBankLine) {
    struct Case {
        const char* name;
        CompanySettings settings;
        const char* expected;
    };
    const auto s = [](const char* bin, const char* account, const char* holder, const char* free) {
        CompanySettings c;
        c.bank_bin = bin;
        c.bank_account_no = account;
        c.bank_account_holder = holder;
        c.bank_account = free;
        return c;
    };
    const Case cases[] = {
        {"bank and account", s("970436", "0123456789", "", ""), "Vietcombank - 0123456789"},
        {"everything", s(" 970436", "0123456789 ", "CONG TY ABC", "CN Ha Noi"),
         "Vietcombank - 0123456789 (CONG TY ABC) — CN Ha Noi"},
        {"unknown bin", s("111111", "0123456789", "", ""), "0123456789"},
        {"bank alone", s("970436", "", "", ""), "Vietcombank"},
        {"nothing", s("", "", "", ""), ""},
        {"holder only", s("", "", "CONG TY ABC", ""), "CONG TY ABC"},
        {"free text only", s("", "", "", "  VCB 0123 "), "VCB 0123"},
        // A branch note that starts with the bank's name does not print it twice.
        {"branch repeats the bank", s("970436", "0071001234567", "CONG TY ABC", "Vietcombank — CN Kỳ Đồng"),
         "Vietcombank - 0071001234567 (CONG TY ABC) — CN Kỳ Đồng"},
        {"branch repeats the bank in small letters", s("970436", "0071001234567", "", "vietcombank - CN Kỳ Đồng"),
         "Vietcombank - 0071001234567 — CN Kỳ Đồng"},
        {"branch repeats the bank with a comma", s("970436", "0071001234567", "", "Vietcombank, CN Kỳ Đồng"),
         "Vietcombank - 0071001234567 — CN Kỳ Đồng"},
        {"branch is the bank alone", s("970436", "0071001234567", "", " Vietcombank "),
         "Vietcombank - 0071001234567"},
        {"a branch whose name only begins like the bank", s("970436", "1", "", "VietcombankPlus HCM"),
         "Vietcombank - 1 — VietcombankPlus HCM"},
        // The official name with the short one in brackets: neither prints again.
        {"branch repeats the official name and the short one",
         s("970436", "0071000123456", "CONG TY ABC", "Ngân hàng TMCP Ngoại thương Việt Nam (Vietcombank) — CN Tân Bình"),
         "Vietcombank - 0071000123456 (CONG TY ABC) — CN Tân Bình"},
        {"the short name again in brackets", s("970436", "1", "", "Vietcombank (vietcombank) CN Tân Bình"),
         "Vietcombank - 1 — CN Tân Bình"},
        {"a bracket that only begins like the bank stays", s("970436", "1", "", "Vietcombank (VietcombankPlus) HCM"),
         "Vietcombank - 1 — (VietcombankPlus) HCM"},
        {"without a known bank the note stays whole", s("", "1", "", "Vietcombank — CN Kỳ Đồng"),
         "1 — Vietcombank — CN Kỳ Đồng"},
    };
    for (const auto& c : cases) EXPECT_EQ(company_bank_line_text(c.settings), c.expected) << c.name;
}

// Blanks and hyphens are dropped, and any other character refuses the whole number instead of
// being skipped, since "0071A00" without its letter would be a different account. An empty input
// is valid and gives an empty string, which is not the same as nullopt.
TEST(BankQr, AccountNumbersHoldDigitsOnly) {
    struct Case {
        const char* typed;
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {"0071000123456", "0071000123456"},
        {" 0071 000-123 456 ", "0071000123456"},
        {"", ""},
        {"   ", ""},
        {"0071A00", std::nullopt},
        {"0071.000", std::nullopt},
        {"０７１", std::nullopt},  // full-width digits are not digits to a bank
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_bank_account_no(c.typed), c.stored) << "'" << c.typed << "'";
}

TEST(BankQr, CrcCheckValue) {
    // The published check value of this CRC variant. The empty text returns the start value, as no
    // byte has been mixed in.
    EXPECT_EQ(crc16_ccitt_false("123456789"), 0x29B1);
    EXPECT_EQ(crc16_ccitt_false(""), 0xFFFF);
}

TEST(BankQr, Payloads) {
    struct Case {
        const char* name;
        const char* bin;
        const char* account;
        bool with_amount;
        std::int64_t amount;
        const char* text;
        std::optional<std::string> expected;
    };
    // Field 38 holds 54 characters: 14 for the identifier, 28 for the beneficiary (4 of tag and
    // length, 10 for the bin, 14 for the account) and 12 for the service. The last four are the
    // CRC.
    const std::string static_vcb =
        "00020101021138540010A00000072701240006970436011001234567890208QRIBFTTA53037045802VN63046A15";
    // With an amount above 0 and the flag set, "010211" becomes "010212" and field 54 appears;
    // otherwise the result is the static payload, also for 0 and negative amounts. The purpose is
    // folded to ASCII and cut to 25 characters, so field 62 is 4 + 25 = 29 long. An account that
    // cleans to nothing is refused here, though normalize_bank_account_no accepts it.
    const Case cases[] = {
        {"static, account cleaned", "970436", "0123-456 789", false, 0, "", static_vcb},
        {"dynamic with purpose cut to 25", "970436", "0123456789", true, 1500000,
         "Đặt cọc đơn hàng tháng năm",
         "00020101021238540010A00000072701240006970436011001234567890208QRIBFTTA5303704540715000005802"
         "VN62290825Dat coc don hang thang na63043E01"},
        {"zero amount is static", " 970436 ", "0123456789", true, 0, "", static_vcb},
        {"negative amount is static", "970436", "0123456789", true, -5, "", static_vcb},
        {"amount ignored without flag", "970436", "0123456789", false, 1500000, "", static_vcb},
        {"14 digits", "970436", "0123456789", true, 10000000000000, "", std::nullopt},
        {"dot in account", "970436", "0123.456", false, 0, "", std::nullopt},
        {"slash in account", "970436", "0123/456", false, 0, "", std::nullopt},
        {"letters in account", "970436", "0123ABC456", false, 0, "", std::nullopt},
        {"one letter after digits", "970436", "0123456789a", false, 0, "", std::nullopt},
        {"non-ASCII bin", "97043Đ", "0123456789", false, 0, "", std::nullopt},
        {"empty bin", "", "0123456789", false, 0, "", std::nullopt},
        {"account of blanks", "970436", " \t- ", false, 0, "", std::nullopt},
        {"empty account", "970436", "", false, 0, "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build_vietqr_payload(c.bin, c.account, c.with_amount, c.amount, c.text), c.expected)
            << c.name;
    }
    // The largest amount accepted: 13 digits, written as tag 54, length 13 and the number,
    // directly followed by the country field. One more digit is refused in the table above.
    const auto thirteen = build_vietqr_payload("970436", "0123456789", true, 9999999999999, "");
    ASSERT_TRUE(thirteen);
    EXPECT_NE(thirteen->find("54139999999999999" "5802VN"), std::string::npos) << *thirteen;

    // The three refusals go from the inside out: 100 digits do not fit a two-digit length, 86
    // overflow the beneficiary, 56 overflow the merchant information. 55 is the longest that fits,
    // at 44 + 55 = 99.
    EXPECT_FALSE(build_vietqr_payload("970436", std::string(100, '1'), false, 0, ""));
    // Beneficiary objects must stay below 100 characters: 6 + 8 + 86 = 100 refuses.
    EXPECT_FALSE(build_vietqr_payload("970436", std::string(86, '1'), false, 0, ""));
    // The merchant information (GUID, beneficiary, service: 44 + account)
    // must stay below 100 as well.
    EXPECT_FALSE(build_vietqr_payload("970436", std::string(56, '1'), false, 0, ""));
    EXPECT_TRUE(build_vietqr_payload("970436", std::string(55, '1'), false, 0, ""));
}

TEST(BankQr, PayloadEndsWithItsCrc) {
    const auto payload = build_vietqr_payload("970415", "1234", true, 42, "Thanh toán PO-1");
    ASSERT_TRUE(payload);
    // The CRC covers its own tag and length, "6304", so the text to check is the payload without
    // its last four characters.
    const std::string body = payload->substr(0, payload->size() - 4);
    ASSERT_TRUE(body.ends_with("6304"));
    // Four hex digits and the closing zero. The format pads with zeros, as a shorter CRC would
    // contradict the length of 4.
    char crc[5];
    std::snprintf(crc, sizeof crc, "%04X", crc16_ccitt_false(body));
    EXPECT_EQ(payload->substr(payload->size() - 4), crc);
    // The folded purpose has 15 characters; with its tag and length that makes the 19 of field 62.
    EXPECT_NE(payload->find("62190815Thanh toan PO-1"), std::string::npos) << *payload;
}

// Accents are folded with the letter case kept, and characters without an ASCII form are dropped,
// as are "#" and "/", while "_", "-" and "." stay. Blanks left at either end are trimmed: "日本 ok"
// gives "ok". The limit of 25 counts characters of the result, and a blank that lands on place 25
// goes too.
TEST(BankQr, PurposeText) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"Cọc #12/2024", "Coc 122024"},
        {"  ĐẶT CỌC  ", "DAT COC"},
        {"Ơn Ưu ỷ", "On Uu y"},
        {"a_b-c.d", "a_b-c.d"},
        {"日本 ok", "ok"},
        {"1234567890123456789012345 6", "1234567890123456789012345"},
        {"123456789012345678901234 6", "123456789012345678901234"},  // trailing blank trimmed
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(vietqr_purpose_text(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace zarem
