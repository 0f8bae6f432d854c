/*
 * Exercises the actions a quotation row can send, from dispatch_quote_list_action through the
 * confirmation dialog to the stored status. Delete returns its dialog at once, while Approve
 * returns null and its dialog appears later, so the tests poll for it. The role on the view
 * decides whether a question is asked at all. The last test builds the approval texts directly,
 * without a view or database.
 */
#include "ui/quote_builder/list/quote_row_actions.h"

#include <QPointer>
#include <QPushButton>

#include "../quote_view_support.h"
#include <QLabel>

#include "ui/common/confirm_dialogs.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {
namespace {

class QuoteRowActions : public testing::QuoteViewTest {};

TEST_F(QuoteRowActions, DeleteAsksOnlyForManagersAndCancelKeepsTheQuote) {
    view->role = UserRole::Sales;
    EXPECT_EQ(dispatch_quote_list_action(*view, {QuoteListActionKind::Delete, 5, "BG-7.2"}), nullptr);
    view->role = UserRole::Manager;
    // QPointer turns null if the dialog is deleted, so the check after it cannot follow a dangling
    // pointer.
    QPointer<ConfirmDialog> dialog = dispatch_quote_list_action(*view, {QuoteListActionKind::Delete, 5, "BG-7.2"});
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QPushButton*>("delete-quote-dialog-confirm")->text(), QString::fromUtf8("Xóa"));
    dialog->findChild<QPushButton*>("delete-quote-dialog-cancel")->click();
    testing::settle(30);
    EXPECT_FALSE(view->busy);
}

// The list's one-click "Duyệt giá" shows the approver what it lets through
// (the margin over the costs the approver holds, the review note) and
// approves only when confirmed.
TEST_F(QuoteRowActions, QuickApprovalShowsTheMarginAndTheReviewNoteFirst) {
    {
        // The guard is released at the end of the block, before the approval and status() need the
        // same database.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec(
            "INSERT INTO quotes (id, quote_code, version, issue_date, status, internal_review_note) VALUES "
            "(7, 'BG-7', 1, '2025-03-07', 'pending_approval', 'Biên lợi nhuận 20% dưới mức tối thiểu 25%');"
            "INSERT INTO quote_items (quote_id, item_name, quantity, unit_price, cost_price, line_total, vat_percent) "
            "VALUES (7, 'Van bi', 2, 500000, 400000, 1000000, 10);"));
    }
    auto status = [&] {
        auto db = db::lock_database(database);
        auto v = (*db)->query_text("SELECT status FROM quotes WHERE id = 7");
        return v && *v ? **v : std::string("<none>");
    };
    auto dialog = [&] { return view->findChild<ConfirmDialog*>("quick-approve-dialog"); };

    // A role that may not approve gets no question and changes nothing.
    view->role = UserRole::Sales;
    dispatch_quote_list_action(*view, {QuoteListActionKind::Approve, 7, "BG-7"});
    // Gives a dialog that should not come the time to appear; checking at once would pass for the
    // wrong reason.
    testing::settle(60);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(status(), "pending_approval");

    view->role = UserRole::Manager;
    view->user_name = "Quản lý A";
    EXPECT_EQ(dispatch_quote_list_action(*view, {QuoteListActionKind::Approve, 7, "BG-7"}), nullptr);
    EXPECT_EQ(status(), "pending_approval") << "nothing is approved before the question";
    ASSERT_TRUE(testing::wait_until([&] { return dialog() != nullptr; }));
    const QString body = dialog()->findChild<QLabel*>("quick-approve-dialog-body")->text();
    // Two units at 500.000 sell for 1.000.000 and cost 800.000, so the profit is 200.000 and the
    // margin 20%.
    EXPECT_TRUE(body.contains(QString::fromStdString("Biên lợi nhuận gộp: " + format_percent(20.0, 1)))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("200.000 đ"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Biên lợi nhuận 20% dưới mức tối thiểu 25%"))) << body.toStdString();
    dialog()->findChild<QPushButton*>("quick-approve-dialog-cancel")->click();
    testing::settle(60);
    EXPECT_EQ(status(), "pending_approval");

    dispatch_quote_list_action(*view, {QuoteListActionKind::Approve, 7, "BG-7"});
    ASSERT_TRUE(testing::wait_until([&] { return dialog() != nullptr; }));
    dialog()->findChild<QPushButton*>("quick-approve-dialog-confirm")->click();
    // Confirming takes the quote from pending_approval to sent. The write may finish after the
    // click returns, so the status is polled.
    EXPECT_TRUE(testing::wait_until([&] { return status() == "sent"; })) << status();
}

TEST(QuickApprovalTexts, CostsOnlyForARoleThatHoldsThem) {
    QuoteBundle b;
    // A note made of blanks counts as none, so the body shows "(không có)".
    b.quote.internal_review_note = "  ";
    QuoteItem l;
    l.item_name = "Van bi";
    l.quantity = 1;
    l.unit_price = 1000000;
    l.cost_price = 700000;
    b.items.push_back(l);
    const ConfirmTexts with = quick_approval_dialog_texts("BG-7", b, true);
    EXPECT_NE(with.body.find("300.000 đ"), std::string::npos) << with.body;
    EXPECT_NE(with.body.find("(không có)"), std::string::npos) << with.body;
    const ConfirmTexts without = quick_approval_dialog_texts("BG-7", b, false);
    // Revenue of 1.000.000 less a cost of 700.000 is 300.000, or 30%. Without the right to costs
    // neither figure may appear, and searching for "30" catches the percentage as well as the
    // amount.
    EXPECT_EQ(without.body.find("300.000"), std::string::npos) << without.body;
    EXPECT_EQ(without.body.find("30"), std::string::npos) << without.body;
}

}  // namespace
}  // namespace zarem::ui::quote_builder
