/*
 * Checks the summary text for chat, the VAT and profit wording, and the panel that shows totals,
 * discount, VAT rate and bank details. The rule tests call the functions directly with hand-made
 * inputs. The page tests sign in a role, change lines or settings in view->builder(), draw a frame
 * and then read labels, clipboard and toasts. Amounts on the page are mostly compared with the
 * builder's own totals, so those tests cover how a total is shown rather than how it is computed.
 */
#include "ui/quote_builder/builder_ui/document_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "builder_test_support.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::BuilderUiTest;
using testing::settle;
using testing::toast_texts;

TEST(DocumentPanelRules, ChatSummaryLines) {
    ChatSummaryInputs in;
    in.reference = "BG-20250307-001.2";
    in.customer_name = "Công ty ABC";
    in.grand_total = 12345000;
    in.valid_until_text = "22/03/2025";
    in.bank_line = "Vietcombank - 0123456789 (CONG TY XYZ)";
    // The reference appears twice, as the heading and as the transfer text, so that a payment can
    // be matched to its quotation.
    EXPECT_EQ(build_chat_summary(in),
              "BÁO GIÁ: BG-20250307-001.2\n"
              "Khách hàng: Công ty ABC\n"
              "Tổng cộng (đã gồm VAT): 12.345.000 đ\n"
              "Hiệu lực đến: 22/03/2025\n"
              "Thanh toán CK: Vietcombank - 0123456789 (CONG TY XYZ)\n"
              "Nội dung CK: BG-20250307-001.2");

    // Spaces alone count as blank for the reference and the customer, and both get default
    // wording. A negative total is shown as 0. The validity and transfer lines are left out when
    // they have nothing to say, which leaves three lines.
    ChatSummaryInputs bare;
    bare.reference = "  ";
    bare.customer_name = " ";
    bare.grand_total = -500;
    EXPECT_EQ(build_chat_summary_lines(bare),
              (std::vector<std::string>{"BÁO GIÁ: Báo giá mới", "Khách hàng: Quý khách hàng",
                                        "Tổng cộng (đã gồm VAT): 0 đ"}));
    // An ISO date is turned into day/month/year, while the date already in that form above passed
    // through unchanged.
    bare.valid_until_text = "2025-03-22";
    bare.bank_line = "TK 123";
    // One bank line brings two lines of text, the account and the transfer content, so the last
    // line is the transfer content. The validity sits at index 3, after the three lines that were
    // there without it.
    EXPECT_EQ(build_chat_summary_lines(bare).back(), "Nội dung CK: Báo giá mới");
    EXPECT_EQ(build_chat_summary_lines(bare)[3], "Hiệu lực đến: 22/03/2025");
}

TEST(DocumentPanelRules, CommonVatRateAndProfitText) {
    std::vector<QuoteItem> lines(2);
    // With no lines the fallback rate is used. Lines that agree give their own rate whatever the
    // fallback is, and mixed rates give no value, so no single rate can be claimed.
    EXPECT_EQ(common_vat_rate({}, 10), 10);
    lines[0].vat_percent = 8;
    lines[1].vat_percent = 8;
    EXPECT_EQ(common_vat_rate(lines, 10), 8);
    lines[1].vat_percent = 10;
    EXPECT_EQ(common_vat_rate(lines, 10), std::nullopt);
    QuoteTotals t;
    t.gross_profit = -1250000;
    // One decimal, rounded and written with a comma: -12.46 becomes -12,5.
    t.margin_pct = -12.46;
    EXPECT_EQ(gross_profit_text(t), "Lợi nhuận gộp: -1.250.000 đ (-12,5%)");
    // The code is trimmed and the version added after a dot. A default Quote is at version 1.
    EXPECT_EQ(builder_quote_reference(Quote{}, " BG-7 "), "BG-7.1");
}

using DocumentPanel = BuilderUiTest;

TEST_F(DocumentPanel, CopyPutsTheSummaryOnTheClipboard) {
    sign_in(UserRole::Manager);
    set_lines(2);
    {
        CompanySettings settings = view->builder().settings();
        settings.bank_account_no = "0123456789";
        settings.bank_bin = "970436";
        settings.bank_account_holder = "CONG TY XYZ";
        view->builder().set_settings(std::move(settings));
    }
    view->builder().code_input()->setText(QStringLiteral("BG-77"));
    view->builder().valid_until_input()->setText(QStringLiteral("22/03/2025"));
    change_open_quote(view->builder(), [&](Quote& q) { q.customer_name = "Khách lẻ"; });
    frame();
    // The bank text comes from the same function the page can use, so the test does not fix its
    // wording. The assertion below keeps an empty text from slipping into the expected summary.
    const std::string bank = company_bank_line_text(view->builder().settings());
    ASSERT_FALSE(bank.empty());
    find<QPushButton>("copy-zalo-summary-btn")->click();
    const QString expected = QString::fromStdString(fmt::format(
        "BÁO GIÁ: BG-77.1\nKhách hàng: Khách lẻ\nTổng cộng (đã gồm VAT): {} đ\nHiệu lực đến: 22/03/2025\n"
        "Thanh toán CK: {}\nNội dung CK: BG-77.1",
        format_thousands_dot(view->builder().totals().grand_total), bank));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    EXPECT_EQ(toast_texts(view.get()).back(), "Đã sao chép tóm tắt báo giá BG-77.1 để dán Zalo.");
    EXPECT_EQ(label_text("doc-bank-line").toStdString(), fmt::format("TK: {} • CK: BG-77.1", bank));
}

TEST_F(DocumentPanel, SalesMayNotCopyAQuotationWaitingForApproval) {
    sign_in(UserRole::Sales);
    saved_quote(QuoteStatus::PendingApproval);
    frame();
    // A known text goes onto the clipboard first. Finding it still there after the click proves
    // that the refused copy wrote nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("trước đó"));
    find<QPushButton>("copy-zalo-summary-btn")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("trước đó"));
    EXPECT_EQ(toast_texts(view.get()).back(), kCopyPendingApprovalMessage);

    // The quotation stays the same and only the role changes, so the refusal depends on who is
    // asking.
    sign_in(UserRole::Manager);
    frame();
    find<QPushButton>("copy-zalo-summary-btn")->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("BÁO GIÁ: ")));
}

TEST_F(DocumentPanel, WithoutBankAccountTheHintAndFourLinesAtMost) {
    {
        CompanySettings settings = view->builder().settings();
        // All the account fields are emptied, so no leftover part can still produce a bank line.
        settings.bank_account.clear();
        settings.bank_account_no.clear();
        settings.bank_bin.clear();
        settings.bank_account_holder.clear();
        view->builder().set_settings(std::move(settings));
    }
    frame();
    EXPECT_EQ(label_text("doc-bank-line"),
              QStringLiteral("Chưa cấu hình tài khoản ngân hàng thụ hưởng trong Cài đặt."));
    EXPECT_EQ(page->document_panel()->summary().find("Thanh toán CK"), std::string::npos);
    // Three line breaks make four lines: heading, customer, total and validity. Both transfer
    // lines are gone.
    EXPECT_EQ(
        std::count(page->document_panel()->summary().begin(), page->document_panel()->summary().end(), '\n'),
        3);
}

TEST_F(DocumentPanel, ProfitCardOnlyForRolesThatSeeCostsAndDangerWhenNegative) {
    sign_in(UserRole::Sales);
    set_lines(1);
    EXPECT_FALSE(shown("internal-profit-card"));
    sign_in(UserRole::Accountant);
    // above the price of 1.000
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        // The one line has quantity 1 and price 1.000, so a cost of 5.000 gives a loss of 4.000
        // and the card takes the danger background.
        l[0].cost_price = 5000;
    });
    frame();
    ASSERT_TRUE(shown("internal-profit-card"));
    EXPECT_LT(view->builder().totals().gross_profit, 0);
    EXPECT_EQ(label_text("profit-cost-total").toStdString(),
              fmt::format("Tổng giá vốn: {} đ", format_thousands_dot(view->builder().totals().cost_total)));
    EXPECT_TRUE(find("internal-profit-card")
                    ->styleSheet()
                    .contains(theme_tone_colors(BadgeTone::Danger).background.css()));
    // zero profit is not a loss
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        // Cost equal to price gives exactly 0. This guards the boundary: the danger tone needs a
        // profit below zero.
        l[0].cost_price = 1000;
    });
    frame();
    EXPECT_EQ(view->builder().totals().gross_profit, 0);
    EXPECT_FALSE(find("internal-profit-card")
                     ->styleSheet()
                     .contains(theme_tone_colors(BadgeTone::Danger).background.css()));
}

TEST_F(DocumentPanel, VatChipsFollowTheLinesAndSetThemAll) {
    sign_in(UserRole::Admin);
    // With no lines there is no common rate to read, so the chip follows the quotation's own rate.
    set_lines(0);
    EXPECT_TRUE(find<QPushButton>("vat-10")->isChecked()) << "a new quotation's own rate";
    set_lines(2);
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        l[0].vat_percent = 8;
        l[1].vat_percent = 10;
    });
    frame();
    // Lines at 8 and 10 have no common rate. A checked chip would misstate one of them, so none is
    // checked, and each rate gets its own VAT row.
    for (const char* id : {"vat-0", "vat-5", "vat-8", "vat-10"})
        EXPECT_FALSE(find<QPushButton>(id)->isChecked()) << id;
    EXPECT_TRUE(shown("doc-vat-row-8"));
    EXPECT_TRUE(shown("doc-vat-row-10"));
    find<QPushButton>("vat-10")->click();
    settle();
    // The chip sets the rate on the lines as well as on the quotation. The first line moves from 8
    // to 10, which is why the row for 8 is gone further down.
    EXPECT_EQ(view->builder().lines()[0].vat_percent, 10);
    EXPECT_EQ(view->builder().quote().vat_percent, 10);
    EXPECT_TRUE(view->builder().dirty());
    EXPECT_TRUE(find<QPushButton>("vat-10")->isChecked());
    EXPECT_EQ(find("doc-vat-row-8"), nullptr);
}

TEST_F(DocumentPanel, DiscountModeSwitchResetsTheValueWithoutTyping) {
    sign_in(UserRole::Admin);
    set_lines(3);
    view->builder().discount_input()->setText(QStringLiteral("12"));
    frame();
    EXPECT_EQ(view->builder().quote().discount_value, 12);
    EXPECT_TRUE(find<QPushButton>("disc-pct")->isChecked());
    view->builder().set_dirty(false);
    find<QPushButton>("disc-pct")->click();  // the current mode: nothing
    settle();
    EXPECT_FALSE(view->builder().dirty());
    // The value goes back to 0 with the mode, otherwise 12 percent would turn into 12 đ. The
    // input, the quotation and the checked chip all have to change together.
    find<QPushButton>("disc-amt")->click();
    settle();
    EXPECT_TRUE(view->builder().quote().discount_is_amount);
    EXPECT_EQ(view->builder().discount_input()->text(), QStringLiteral("0"));
    EXPECT_EQ(view->builder().quote().discount_value, 0);
    EXPECT_TRUE(view->builder().dirty());
    EXPECT_TRUE(find<QPushButton>("disc-amt")->isChecked());
    EXPECT_FALSE(find<QPushButton>("disc-pct")->isChecked());
    EXPECT_EQ(label_text("doc-discount-amount"), QStringLiteral("0 đ"));
    EXPECT_EQ(label_text("doc-grand-total").toStdString(),
              fmt::format("{} đ", format_thousands_dot(view->builder().totals().grand_total)));
    EXPECT_EQ(label_text("doc-total-words").toStdString(),
              "Bằng chữ: " + amount_in_vietnamese_words(view->builder().totals().grand_total));
}

TEST_F(DocumentPanel, ReadOnlyDisablesInputsAndChips) {
    sign_in(UserRole::Purchasing);
    frame();
    EXPECT_FALSE(view->builder().notes_input()->isEnabled());
    EXPECT_FALSE(view->builder().terms_input()->isEnabled());
    EXPECT_FALSE(view->builder().discount_input()->isEnabled());
    EXPECT_FALSE(find<QPushButton>("disc-amt")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("vat-5")->isEnabled());
    // Called directly, past the disabled chip. The function has to refuse a read-only role by
    // itself, and the rate stays at 10.
    set_quote_vat_rate(*view, 5);
    EXPECT_EQ(view->builder().quote().vat_percent, 10);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
