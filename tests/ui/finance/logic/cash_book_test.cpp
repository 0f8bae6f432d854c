/*
 * Pins the arithmetic and the Vietnamese display texts of the cash book. Payment records built by
 * rec go through compute_cash_book_totals for the sums, and through cash_book_row_look for what a
 * single entry shows, while payment_voucher_title is given bare direction texts. Each test builds
 * its own records, so the tests share no state and may run in any order. Expected texts are
 * compared exactly, down to dots, signs and accents.
 */
#include "ui/finance/logic/cash_book.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarem::ui::finance {
namespace {

// The defaults give a posted bank transfer, so a case spells out method or status just where it
// departs from that.
PaymentRecord rec(std::int64_t id, std::string direction, std::int64_t amount, std::string method = "bank_transfer",
                  std::string status = "posted") {
    PaymentRecord r;
    r.id = id;
    r.direction = std::move(direction);
    r.amount = amount;
    r.method = std::move(method);
    r.status = std::move(status);
    return r;
}

TEST(CashBookTotals, VoidedOffsetNegativeAndMethodSplit) {
    const std::vector<PaymentRecord> entries = {
        rec(1, "ar", 5'000'000, "bank_transfer", "voided"),
        rec(2, "ar", 2'000'000),
        rec(3, " AR ", 1'000'000, "cash"),
        rec(4, "ar", 700'000, "tien_mat"),
        rec(5, "ap", 300'000, "Tiền mặt"),
        rec(6, "expense", 200'000),
        rec(7, "ar_refund", -50'000, "cash"),
        rec(8, "ar", 9'000'000, "CN_OFFSET"),
        rec(9, "ap", 9'000'000, "offset"),
        rec(10, "other", 1'000),
    };
    // Ten entries less one voided and two offsets leave 7 live ones. Money in is 2.000.000 +
    // 1.000.000 + 700.000 = 3.700.000, with "tien_mat" taken as cash. Money out is 300.000 +
    // 200.000: the refund of -50.000 adds nothing, and "other" counts as live yet enters neither
    // side.
    const CashBookTotals t = compute_cash_book_totals(entries);
    EXPECT_EQ(t.voided_count, 1);
    EXPECT_EQ(t.live_count, 7);
    EXPECT_EQ(t.total_in, 3'700'000);
    EXPECT_EQ(t.cash_in, 1'700'000);
    EXPECT_EQ(t.bank_in, 2'000'000);
    EXPECT_EQ(t.total_out, 500'000);
    EXPECT_EQ(t.cash_out, 300'000);
    EXPECT_EQ(t.bank_out, 200'000);
    EXPECT_EQ(t.net, 3'200'000);
    EXPECT_EQ(t.cash_net, 1'400'000);
    EXPECT_EQ(t.bank_net, 1'800'000);
}

TEST(CashBookTotals, SignedAmountTexts) {
    EXPECT_EQ(signed_money_text(1), "+1 đ");
    // Zero carries no sign, unlike the positive amounts around it.
    EXPECT_EQ(signed_money_text(0), "0 đ");
    EXPECT_EQ(signed_money_text(-2'500'000), "-2.500.000 đ");
    EXPECT_EQ(signed_money_text(1'500'000), "+1.500.000 đ");
}

TEST(CashBookRows, LookByDirectionStatusAndMethod) {
    struct Case {
        const char* name;
        PaymentRecord record;
        const char* code;
        const char* label;
        BadgeTone tone;
        const char* amount;
        // Empty where the amount shows neither sign nor tone, as for voided and offset entries:
        // 600 reads "600 đ", not "-600 đ".
        std::optional<BadgeTone> amount_tone;
    };
    const std::vector<Case> cases = {
        {"receipt", rec(12, "ar", 1'500'000), "PT-12", "Thu AR", BadgeTone::Success, "+1.500.000 đ", BadgeTone::Success},
        {"upper-case receipt", rec(13, " AR ", 100), "PT-13", "Thu AR", BadgeTone::Success, "+100 đ", BadgeTone::Success},
        {"supplier payment", rec(14, "ap", 200), "PC-14", "Chi AP", BadgeTone::Info, "-200 đ", BadgeTone::Danger},
        {"expense", rec(15, "expense", 300), "CP-15", "Chi phí", BadgeTone::Warning, "-300 đ", BadgeTone::Danger},
        {"refund", rec(16, "ar_refund", 400), "HT-16", "Hoàn tiền", BadgeTone::Accent, "-400 đ", BadgeTone::Danger},
        {"unknown direction", rec(17, "x", 500), "PT-17", "Thu AR", BadgeTone::Neutral, "+500 đ", BadgeTone::Success},
        {"voided payment", rec(18, "ap", 600, "cash", " Voided "), "PC-18", "Đã hủy", BadgeTone::Danger, "600 đ",
         std::nullopt},
        {"offset", rec(19, "ar", 700, "cn_offset"), "PT-19", "Thu AR", BadgeTone::Neutral, "700 đ", std::nullopt},
    };
    for (const auto& c : cases) {
        // An unknown direction takes the receipt's code, label and plus sign but a neutral badge.
        // A void replaces label and tone, while the code keeps its PC prefix.
        const CashBookRowLook look = cash_book_row_look(c.record);
        EXPECT_EQ(look.code, c.code) << c.name;
        EXPECT_EQ(look.kind_label, c.label) << c.name;
        EXPECT_EQ(look.kind_tone, c.tone) << c.name;
        EXPECT_EQ(look.amount_text, c.amount) << c.name;
        EXPECT_EQ(look.amount_tone, c.amount_tone) << c.name;
    }
}

TEST(CashBookRows, DetailsAndVoidLines) {
    PaymentRecord r = rec(1, "expense", 100);
    r.expense_category = " Vận chuyển ";
    r.bank_ref = "FT123";
    r.note = "Phí ship";
    r.confirmed_by = "Lan";
    EXPECT_EQ(cash_book_row_look(r).details, "Nhóm: Vận chuyển · GD: FT123 · Phí ship · XN: Lan");
    EXPECT_TRUE(cash_book_row_look(r).void_line.empty());

    r.status = "voided";
    r.void_reason = "nhập sai";
    r.voided_by = "Rur";
    r.voided_at = "2025-03-05T10:00:00Z";
    EXPECT_EQ(cash_book_row_look(r).void_line, "Lý do hủy: nhập sai · Bởi: Rur · 05/03/2025");
    // With reason, person and date all blank, the line falls back to a fixed text; it is empty for
    // an entry that is not voided.
    r.void_reason = "  ";
    r.voided_by.clear();
    r.voided_at.clear();
    EXPECT_EQ(cash_book_row_look(r).void_line, "Đã hủy (Void)");
}

TEST(CashBookRows, VoidTitles) {
    EXPECT_EQ(payment_voucher_title("ap"), "PHIẾU CHI AP");
    EXPECT_EQ(payment_voucher_title(" EXPENSE"), "PHIẾU CHI PHÍ");
    EXPECT_EQ(payment_voucher_title("ar_refund"), "PHIẾU HOÀN TIỀN");
    EXPECT_EQ(payment_voucher_title("ar"), "PHIẾU THU AR");
    EXPECT_EQ(payment_voucher_title(""), "PHIẾU THU AR");
}

}  // namespace
}  // namespace zarem::ui::finance
