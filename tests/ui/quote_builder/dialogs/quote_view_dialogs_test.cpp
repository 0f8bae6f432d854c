/*
 * Checks what happens when the user opens a quotation from the list while the builder holds
 * unsaved edits. The fixture fills the list through stub loaders, makes the builder dirty and
 * counts how often a quotation is really loaded. The test then presses the same list button twice,
 * answering the question first with cancel and then with confirm, and compares the count and the
 * builder's state after each answer.
 */
#include "ui/quote_builder/dialogs/quote_view_dialogs.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "../quote_view_support.h"
#include "ui/common/confirm_dialogs.h"
#include "ui/quote_builder/list/list_tabs.h"
#include "ui/quote_builder/list/quote_list_panel.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::QuoteViewTest;
using testing::settle;

class UnsavedQuestionTest : public QuoteViewTest {
protected:
    // The base SetUp comes first because the lines after it use the view. The stub loaders must be
    // in place before reload_quote_list runs, since that call is what fills the row the test
    // clicks.
    void SetUp() override {
        QuoteViewTest::SetUp();
        install_quote_view_dialogs(*view);
        view->loaders.quote_list = [](const db::SharedDatabase&, UserRole, const std::string&) {
            Quote q;
            q.id = 5;
            q.quote_code = "BG-005";
            q.version = 1;
            q.customer_name = "Công ty Minh Long";
            return Result<std::vector<Quote>>(std::vector<Quote>{q});
        };
        view->loaders.open_quote = [this](const db::SharedDatabase&, UserRole, std::int64_t id,
                                          bool) -> Result<std::optional<OpenQuoteLoad>> {
            // This count shows whether an open went ahead: it has to stay 0 after cancel and be
            // exactly 1 after confirm.
            ++opened;
            OpenQuoteLoad load;
            load.bundle.quote.id = id;
            load.bundle.quote.quote_code = "BG-005";
            load.bundle.quote.version = 1;
            load.settings = default_company_settings();
            return std::optional<OpenQuoteLoad>(std::move(load));
        };
        view->show();
        reload_quote_list(*view);
        settle();
        // Unsaved edits on a new quotation, typed by the user.
        view->builder().notes_input()->setPlainText("Giao trong tuần");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the question is never
        // tested against a clean builder.
        ASSERT_TRUE(view->builder().dirty());
    }
    // Requires visibility as well as the name, so a dialog that is closed but not yet deleted
    // counts as gone. Returns null when no such dialog is showing.
    QWidget* dialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("unsaved-quote-dialog") && w->isVisible()) return w;
        return nullptr;
    }
    void open_from_list() {
        quote_list_panel_of(*view)->findChild<QPushButton*>("open-q-0")->click();
        settle();
    }
    int opened = 0;
};

TEST_F(UnsavedQuestionTest, CancelKeepsTheEditsAndConfirmOpensTheOtherQuotationOnce) {
    open_from_list();
    QWidget* asked = dialog();
    ASSERT_NE(asked, nullptr);
    asked->findChild<QPushButton*>("unsaved-quote-dialog-cancel")->click();
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(view->builder().dirty());
    EXPECT_EQ(view->builder().notes_input()->toPlainText(), QString::fromUtf8("Giao trong tuần"));

    open_from_list();
    // Looked up afresh, because the pointer from the first round belongs to a dialog that has
    // already been closed.
    asked = dialog();
    ASSERT_NE(asked, nullptr);
    QPushButton* confirm = asked->findChild<QPushButton*>("unsaved-quote-dialog-confirm");
    confirm->click();
    settle();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(view->builder().quote().id, 5);
    EXPECT_FALSE(view->builder().dirty());
    EXPECT_EQ(view->tab, kBuilderTab);
    EXPECT_EQ(dialog(), nullptr);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
