/*
 * Checks how a quotation becomes a sales order, first through plain functions and then through the
 * real dialog. The function tests pass in their own lines, quantities and a fixed date, so they
 * need neither widgets nor a database. The dialog tests put one quotation both in the database and
 * in the view's builder, set a role, open the dialog and judge the outcome by widgets, toasts and
 * SQL. The role has to be set before the dialog is asked for, because it decides whether the
 * dialog opens at all.
 */
#include "ui/quote_builder/dialogs/convert_so_dialog.h"
#include "ui/quote_builder/builder_ui/header_bar.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "dialog_test_support.h"
#include "ui/common/toast.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::find_dialog;
using testing::OrderDialogTest;
using testing::settle;
using testing::toast_texts;

// VAT and unit are fixed here because later expectations rest on them: totals are 1.1 times the
// net price, and a fraction of a "Cái" is refused.
QuoteItem qline(std::int64_t id, double qty, std::int64_t price, SourcingStatus s = SourcingStatus::Ready) {
    QuoteItem l;
    l.id = id;
    l.item_name = "Hàng " + std::to_string(id);
    l.unit = "Cái";
    l.quantity = qty;
    l.unit_price = price;
    l.vat_percent = 10;
    l.sourcing_status = s;
    return l;
}

TEST(ConvertSoFigures, OpeningRefusalsInOrder) {
    Quote q;
    q.id = 3;
    q.status = QuoteStatus::Sent;
    q.valid_until = "2025-12-31";
    q.approved_by = "Quản lý Bình";  // a seller converts prices someone approved
    const std::vector<QuoteItem> lines = {qline(1, 2, 100), qline(2, 1, 50)};
    // The defaults describe a quotation that a seller may convert, so a case names just what
    // differs from it. Designated initializers must follow the order of declaration, which is why
    // approved_by comes last in the cases that set it.
    struct Case {
        const char* name;
        UserRole role = UserRole::Sales;
        std::int64_t quote_id = 3;
        bool no_lines = false;
        bool dirty = false;
        std::string valid_until = "2025-12-31";
        OrderedQtyMap ordered{};
        bool all_pending = false;
        QuoteStatus status = QuoteStatus::Sent;
        std::string expected;  // empty: opens
        std::string approved_by = "Quản lý Bình";
    };
    // Cases with two reasons to refuse pin which one is reported. Ordered quantities of 2 and 1
    // use up both lines, and that message wins over the Superseded status; a quotation that is
    // both unapproved and waiting for approval is refused for its status. The expired case ends on
    // 2025-03-06, one day before the date passed in below.
    const Case cases[] = {
        {.name = "opens", .expected = ""},
        {.name = "role", .role = UserRole::Purchasing, .expected = "Vai trò hiện tại không có quyền chốt Đơn hàng (SO)."},
        {.name = "unsaved quotation", .quote_id = 0, .expected = "Vui lòng lưu báo giá có hạng mục trước khi chốt đơn."},
        {.name = "no lines", .no_lines = true, .expected = "Vui lòng lưu báo giá có hạng mục trước khi chốt đơn."},
        {.name = "unsaved edits", .dirty = true,
         .expected = "Báo giá có thay đổi chưa lưu. Vui lòng bấm \"Lưu báo giá\" trước khi chốt đơn."},
        {.name = "expired", .valid_until = "2025-03-06",
         .expected = "Báo giá đã hết hiệu lực. Vui lòng gia hạn hoặc tạo phiên bản mới trước khi chốt Đơn hàng."},
        {.name = "fully ordered beats the status", .ordered = {{1, 2.0}, {2, 1.0}}, .status = QuoteStatus::Superseded,
         .expected = "Báo giá này đã được chốt đủ 100% số lượng sang Đơn hàng (SO)."},
        {.name = "nothing eligible", .all_pending = true, .expected = "Không thể chốt Đơn hàng (SO): "},
        {.name = "status", .status = QuoteStatus::PendingApproval,
         .expected = "Không thể chốt Đơn hàng từ báo giá ở trạng thái Chờ duyệt giá."},
        // A seller holds no costs: prices nobody approved are refused by the
        // conversion, so before the dialog; other refusals are named first.
        {.name = "a seller's prices nobody approved", .expected = kSalesConversionNeedsApproval, .approved_by = ""},
        {.name = "a manager converts unapproved prices", .role = UserRole::Manager, .expected = "", .approved_by = ""},
        {.name = "unapproved and waiting for approval", .status = QuoteStatus::PendingApproval,
         .expected = "Không thể chốt Đơn hàng từ báo giá ở trạng thái Chờ duyệt giá.", .approved_by = ""},
    };
    for (const auto& c : cases) {
        Quote quote = q;
        quote.id = c.quote_id;
        quote.valid_until = c.valid_until;
        quote.status = c.status;
        quote.approved_by = c.approved_by;
        std::vector<QuoteItem> ls = c.no_lines ? std::vector<QuoteItem>{} : lines;
        if (c.all_pending)
            for (auto& l : ls) l.sourcing_status = SourcingStatus::PendingSourcing;
        // The current day is an argument, so the expiry cases give the same result whenever the
        // tests run.
        const auto r = convert_opening_refusal(c.role, quote, ls, c.ordered, c.dirty, "2025-03-07");
        // An empty expectation needs its own branch: every string starts with the empty string, so
        // the prefix check below would accept any refusal.
        if (c.expected.empty()) {
            EXPECT_FALSE(r.has_value()) << c.name << ": " << r.value_or("");
        } else {
            ASSERT_TRUE(r.has_value()) << c.name;
            // A prefix is compared because the "nothing eligible" case gives just the opening
            // words of its message.
            EXPECT_TRUE(r->starts_with(c.expected)) << c.name << ": " << *r;
        }
    }
}

TEST(ConvertSoFigures, EstimateWithAPartialLineAndADiscount) {
    // 2 × 1.000.000 and 1 × 500.000; 10 % off spread as 200.000 and 50.000.
    const auto lines = convert_lines({qline(1, 2, 1'000'000), qline(2, 1, 500'000)}, {}, "2025-03-07");
    struct Case {
        const char* name;
        std::vector<bool> selected;
        std::vector<std::string> qty;
        // Holds the total with VAT, then the number of lines that count towards it. A line that is
        // unticked, unreadable or zero adds to neither, and the estimate reports no error for it;
        // refusing bad input is left to read_convert_selection.
        ConvertEstimate expected;
    };
    const Case cases[] = {
        {"everything", {true, true}, {"2", "1"}, {1'980'000 + 495'000, 2}},
        {"half of line 1", {true, true}, {"1", "1"}, {990'000 + 495'000, 2}},
        {"line 2 unselected", {true, false}, {"2", "1"}, {1'980'000, 1}},
        {"unreadable counts nothing", {true, true}, {"abc", "0"}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert_estimate(lines, c.selected, c.qty, false, 10), c.expected) << c.name;
}

TEST(ConvertSoFigures, SubmitChecks) {
    const auto lines =
        convert_lines({qline(1, 2, 100), qline(2, 1, 100, SourcingStatus::NoSource), qline(3, 4, 100)}, {{3, 1.0}},
                      "2025-03-07");
    EXPECT_FALSE(lines[1].eligible);
    EXPECT_DOUBLE_EQ(lines[2].remaining, 3.0);
    auto over = read_convert_selection(lines, {true, true, true}, {"1", "1", "4"});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "SL chốt dòng #3 (4) vượt quá SL còn lại có thể chốt (3).");
    auto none = read_convert_selection(lines, {true, true, true}, {"0", "5", ""});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "Vui lòng chọn ít nhất 1 dòng có SL > 0.");
    // A ticked line that does not read is refused by its number.
    for (const char* typed : {"abc", "2 cái", "-1"}) {
        auto refused = read_convert_selection(lines, {true, true, true}, {typed, "5", "1"});
        ASSERT_FALSE(refused) << typed;
        EXPECT_TRUE(refused.error().message.starts_with("SL chốt dòng #1")) << refused.error().message;
    }
    // The lines count "Cái": half a piece is refused by its line (it used to be taken).
    auto half = read_convert_selection(lines, {true, true, true}, {"1,5", "", ""});
    ASSERT_FALSE(half);
    EXPECT_EQ(half.error().message, "SL chốt dòng #1 phải là số nguyên với đơn vị \"Cái\" (vd: 5).");
    // 3.0000005 passes both as a whole number and as no more than the remaining 3, so the
    // comparison allows a tiny rounding difference. The 9 on the blocked line is ignored.
    auto ok = read_convert_selection(lines, {true, true, true}, {"2", "9", "3.0000005"});
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->size(), 2u) << "the blocked line is never sent";
    EXPECT_EQ((*ok)[1].quote_item_id, 3);
}

// Provides quotation 7 with a single line of 2 x 1,000,000 plus 10 % VAT, so 2,200,000 in all. No
// approver is set, which is why Sales is turned away while a Manager gets the dialog.
class ConvertDialogTest : public OrderDialogTest {
protected:
    // The base SetUp has to run first, since exec and the builder calls below use its database and
    // view.
    void SetUp() override {
        OrderDialogTest::SetUp();
        exec(
            "INSERT INTO customers (id, name) VALUES (1, 'Công ty Minh Long');"
            "INSERT INTO quotes (id, quote_code, version, customer_id, issue_date, valid_until, status) VALUES "
            "  (7, 'BG-007', 1, 1, '2025-03-01', '2025-12-31', 'sent');"
            "INSERT INTO quote_items (id, quote_id, item_name, unit, quantity, unit_price, vat_percent, line_total) "
            "  VALUES (1, 7, 'Công lắp đặt', 'Gói', 2, 1000000, 10, 2000000);");
        change_open_quote(view->builder(), [&](Quote& q) { q.id = 7; });
        view->builder().set_quote_code("BG-007");
        view->builder().set_status(QuoteStatus::Sent);
        change_open_quote(view->builder(), [&](Quote& q) { q.valid_until = "2025-12-31"; });
        view->builder().set_saved_status(QuoteStatus::Sent);
        view->builder().set_lines({qline(1, 2, 1'000'000)});
        change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) { l[0].item_name = "Công lắp đặt"; });
        // Comes after the edits above, so the quotation counts as saved whatever they did to the
        // flag. With unsaved changes the conversion would be refused before the dialog opens.
        view->builder().set_dirty(false);
    }
};

// A seller holds no costs, so the conversion refuses prices nobody
// approved: the refusal comes when the seller asks, not after the dialog
// was filled in and confirmed, and it names no margin.
TEST_F(ConvertDialogTest, SalesIsRefusedUnapprovedPricesBeforeTheDialog) {
    set_quotes_view_role(*view, UserRole::Sales);
    open_convert_so_dialog(*view);
    settle();
    EXPECT_EQ(find_dialog(kConvertSoDialogId), nullptr);
    EXPECT_EQ(text("SELECT count(*) FROM sales_orders"), "0");
    const auto toasts = toast_texts(view.get());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], kSalesConversionNeedsApproval);
    EXPECT_EQ(toasts[0].find("biên lợi nhuận"), std::string::npos) << "margins stay hidden from Sales";
}

TEST_F(ConvertDialogTest, ConvertsPartOfTheQuotationAndOffersTheNextStep) {
    set_quotes_view_role(*view, UserRole::Manager);
    open_convert_so_dialog(*view);
    QWidget* d = find_dialog(kConvertSoDialogId);
    ASSERT_NE(d, nullptr);
    auto* qty = d->findChild<QLineEdit*>("so-conv-qty-0");
    EXPECT_EQ(qty->text(), QStringLiteral("2"));
    qty->setText("1");
    // QLineEdit::setText does not emit textEdited, which stands for typing by the user, so the
    // signal is sent by hand.
    Q_EMIT qty->textEdited(qty->text());
    // The deposit follows the edited quantity, not the quoted one: 1 x 1,000,000 plus 10 % VAT is
    // 1,100,000.
    d->findChild<QPushButton*>("so-conv-dep-pct-100")->click();
    EXPECT_EQ(d->findChild<QLineEdit*>("so-conv-deposit")->text(), QStringLiteral("1.100.000"));
    d->findChild<QPushButton*>("so-conv-ok")->click();
    settle();
    EXPECT_EQ(find_dialog(kConvertSoDialogId), nullptr);
    EXPECT_EQ(text("SELECT count(*) FROM sales_orders"), "1");
    EXPECT_EQ(text("SELECT ordered_qty FROM sales_order_items"), "1.0");
    EXPECT_EQ(text("SELECT deposit_required FROM sales_orders"), "1100000");
    const auto toasts = toast_texts(view.get());
    ASSERT_EQ(toasts.size(), 1u);
    // The order code is read back from the stored row, so the check does not depend on how codes
    // are numbered.
    EXPECT_EQ(toasts[0], "Đã chốt Đơn hàng " + text("SELECT so_code FROM sales_orders") + ".");
    QPushButton* next = next_step_button();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->text().startsWith(QString::fromUtf8("Lập Phiếu xuất (DN)")));
    EXPECT_EQ(view->tab, kSalesOrderTab);

    // The other half is still there to convert.
    view->builder().set_status(QuoteStatus::Approved);
    open_convert_so_dialog(*view);
    d = find_dialog(kConvertSoDialogId);
    ASSERT_NE(d, nullptr);
    // The box opens on what remains, 2 quoted less 1 ordered, rather than on the quoted 2.
    EXPECT_EQ(d->findChild<QLineEdit*>("so-conv-qty-0")->text(), QStringLiteral("1"));
}

// The header's figure is the order's total with VAT (2 x 1,000,000 + 10%):
// not labelled as the builder's pre-VAT subtotal.
TEST_F(ConvertDialogTest, TheHeaderNamesTheFigureAsTheTotalWithVat) {
    set_quotes_view_role(*view, UserRole::Manager);
    open_convert_so_dialog(*view);
    QWidget* d = find_dialog(kConvertSoDialogId);
    ASSERT_NE(d, nullptr);
    QStringList chips;
    // The chips share object names, so each value is looked up through its own label's parent.
    // Searching from the dialog would return the same first value for every label.
    for (QLabel* label : d->findChildren<QLabel*>(QStringLiteral("meta-label"))) {
        const auto* value = label->parentWidget()->findChild<QLabel*>(QStringLiteral("meta-value"));
        if (label->isVisibleTo(d) && value) chips << label->text() + QStringLiteral(" ") + value->text();
    }
    EXPECT_TRUE(chips.contains(QStringLiteral("Tổng gồm VAT: ~2.200.000 đ"))) << chips.join(u" | ").toStdString();
    for (const QString& chip : chips) EXPECT_FALSE(chip.startsWith(QStringLiteral("Tạm tính"))) << chip.toStdString();
}

// A customer near the credit limit: a quantity typed past it brings the
// credit warning, one typed back takes it away. Its room is there from the
// first frame, so neither grows the dialog nor moves "Xác nhận Chốt SO".
TEST_F(ConvertDialogTest, TheCreditWarningComingAndGoingMovesNothing) {
    set_quotes_view_role(*view, UserRole::Manager);
    Customer c;
    c.id = 1;
    c.name = "Công ty Minh Long";
    view->builder().set_customer(c);
    b2b::CustomerCreditSummary credit;
    credit.customer_id = 1;
    credit.credit_limit = 3'000'000;  // the opened 2 x 1.100.000 đ is within it, 3 x is not
    view->builder().set_customer_credit(credit);
    open_convert_so_dialog(*view);
    auto* d = qobject_cast<QDialog*>(find_dialog(kConvertSoDialogId));
    ASSERT_NE(d, nullptr);
    settle();
    auto* qty = d->findChild<QLineEdit*>("so-conv-qty-0");
    auto* ok = d->findChild<QPushButton*>("so-conv-ok");
    ASSERT_NE(qty, nullptr);
    ASSERT_NE(ok, nullptr);
    // Searches afresh on each call and tests visibility, so it works whether the warning is hidden
    // or removed.
    const auto warned = [&] {
        for (QWidget* w : d->findChildren<QWidget*>(QStringLiteral("so-credit-warning")))
            if (w->isVisibleTo(d)) return true;
        return false;
    };
    ASSERT_FALSE(warned());
    const QSize size = d->size();
    // Measured relative to the dialog, so a move of the whole window does not count as a move of
    // the button.
    const QPoint ok_at = ok->mapTo(d, QPoint(0, 0));
    struct Case {
        const char* typed;
        bool warning;
    };
    // Each entry starts from the state the one before left, so the warning comes and goes twice. 3
    // pieces cost 3,300,000 against a limit of 3,000,000, while 2 cost 2,200,000. 30 still warns
    // although just 2 pieces remain to be ordered.
    for (const Case& k : {Case{"3", true}, Case{"2", false}, Case{"30", true}, Case{"1", false}}) {
        SCOPED_TRACE(k.typed);
        qty->setFocus();
        // With the old text selected, the first key replaces it. Real key events emit textEdited
        // themselves, so no signal is sent by hand here.
        qty->selectAll();
        QTest::keyClicks(qty, QString::fromLatin1(k.typed));
        settle();
        EXPECT_EQ(warned(), k.warning);
        EXPECT_EQ(d->size(), size) << "the dialog grew";
        EXPECT_EQ(ok->mapTo(d, QPoint(0, 0)), ok_at) << "the confirm button moved";
    }
}

TEST_F(ConvertDialogTest, TheBuilderButtonOpensIt) {
    set_quotes_view_role(*view, UserRole::Manager);
    switch_quotes_view_tab(*view, kBuilderTab);
    view->request_redraw();
    settle();
    auto* b = view->findChild<QPushButton*>("convert-to-so-btn");
    ASSERT_NE(b, nullptr);
    // click() does nothing on a disabled button, so this check tells a disabled button from one
    // that fails to open the dialog.
    ASSERT_TRUE(b->isEnabled());
    b->click();
    settle();
    EXPECT_NE(find_dialog(kConvertSoDialogId), nullptr);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
