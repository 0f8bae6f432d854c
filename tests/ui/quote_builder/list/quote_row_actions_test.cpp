#include "ui/quote_builder/list/quote_row_actions.h"

#include <QPointer>
#include <QPushButton>

#include "../quote_view_support.h"
#include "ui/common/confirm_dialogs.h"

namespace zarem::ui::quote_builder {
namespace {

class QuoteRowActions : public testing::QuoteViewTest {};

TEST_F(QuoteRowActions, DeleteAsksOnlyForManagersAndCancelKeepsTheQuote) {
    view->role = UserRole::Sales;
    EXPECT_EQ(dispatch_quote_list_action(*view, {QuoteListActionKind::Delete, 5, "BG-7.2"}), nullptr);
    view->role = UserRole::Manager;
    QPointer<ConfirmDialog> dialog = dispatch_quote_list_action(*view, {QuoteListActionKind::Delete, 5, "BG-7.2"});
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QPushButton*>("delete-quote-dialog-confirm")->text(), QString::fromUtf8("Xóa"));
    dialog->findChild<QPushButton*>("delete-quote-dialog-cancel")->click();
    testing::settle(30);
    EXPECT_FALSE(view->busy);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
