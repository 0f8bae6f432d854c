/*
 * Checks sending quotation lines for price sourcing at four levels: the tick rules alone, the
 * dialog over a builder fixture, the send task called directly, and the full shell driven by
 * clicks. The fixture tests build an unsaved quotation, open the dialog from the button or by a
 * direct call, and press its buttons by object name. They then compare three places that must
 * agree: the builder's state, the toasts and the database rows. Sending finishes some time after
 * the click, so a test waits for the dialog to close or show an error before it reads results.
 */
#include "ui/quote_builder/dialogs/quote_sourcing_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "../builder_ui/builder_test_support.h"
#include "db/b2b_ops/sourcing_requests.h"
#include "db/quotes.h"
#include "dialog_test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/quote_builder/builder_ui/line_row.h"
#include "ui/quote_builder/dialogs/quote_view_dialogs.h"
#include "ui/quote_builder/quote_rights.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::BuilderUiTest;
using testing::find_dialog;
using testing::settle;
using testing::store_session;
using testing::toast_texts;
using testing::wait_until;

// Sets what the tick rules depend on. A price of 0 stands for no price, and an empty catalog id
// for an item off the catalog.
QuoteItem item(SourcingStatus status, std::int64_t price, std::optional<std::int64_t> catalog, double qty) {
    QuoteItem l;
    l.item_name = "Hàng";
    l.sourcing_status = status;
    l.unit_price = price;
    l.catalog_item_id = catalog;
    l.quantity = qty;
    return l;
}

TEST(QuoteSourcingRules, TicksByNeedOrTheOneLineAsked) {
    // Catalog item id to available quantity. Item 3 is left out on purpose, for the last case.
    const AvailableStockMap stock = {{1, 5.0}, {2, 5.0}};
    struct Case {
        const char* name;
        QuoteItem line;
        bool ticked;
    };
    // The order matters, because the row at index 4 is picked by number further down. The pending
    // row also has no price and no catalog id, so it shows that a pending status outweighs every
    // reason to tick. The two stock rows sit on either side of the limit: 5 wanted of 5 is
    // covered, 5.001 of 5 is short.
    const Case cases[] = {
        {"pending is never ticked", item(SourcingStatus::PendingSourcing, 0, std::nullopt, 9), false},
        {"no source", item(SourcingStatus::NoSource, 1000, 1, 1), true},
        {"no price", item(SourcingStatus::Ready, 0, 1, 1), true},
        {"off the catalog", item(SourcingStatus::Ready, 1000, std::nullopt, 1), true},
        {"covered by stock", item(SourcingStatus::Ready, 1000, 1, 5), false},
        {"short of stock", item(SourcingStatus::Ready, 1000, 2, 5.001), true},
        {"item missing from the map", item(SourcingStatus::Priced, 1000, 3, 0.5), true},
    };
    std::vector<QuoteItem> lines;
    for (const Case& c : cases) lines.push_back(c.line);
    const std::vector<bool> ticks = initial_sourcing_ticks(lines, stock, std::nullopt);
    // A hard stop, since the loop below indexes ticks by the size of lines.
    ASSERT_EQ(ticks.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(ticks[i], cases[i].ticked) << cases[i].name;

    // Index 4 is the row covered by stock, which the need rules left unticked, so its tick here
    // can come from nothing but the request.
    const std::vector<bool> single = initial_sourcing_ticks(lines, stock, 4);
    EXPECT_EQ(std::count(single.begin(), single.end(), true), 1);
    EXPECT_TRUE(single[4]) << "only the line asked, even when others need sourcing";
    // With seven lines, 99 falls back to ticking by need instead of ticking nothing.
    EXPECT_EQ(initial_sourcing_ticks(lines, stock, 99), ticks) << "an index past the end counts as none";

    QuoteItem l = item(SourcingStatus::Ready, 1, 2, 1);
    l.unit = "Cái";
    EXPECT_EQ(sourcing_line_availability_text(l, stock), "Khả dụng: 5 Cái");
    // Without a catalog id there is no stock to look up, so the text changes even though the unit
    // is still set.
    l.catalog_item_id.reset();
    EXPECT_EQ(sourcing_line_availability_text(l, stock), "Hàng mới ngoài danh mục");
}

// Runs the dialog over the builder view as a salesperson. Helpers that return a value cannot use
// ASSERT macros, so they report with EXPECT and return a null or marker value for the test to
// check.
class QuoteSourcingDialogTest : public BuilderUiTest {
protected:
    void SetUp() override {
        BuilderUiTest::SetUp();
        // Offline, so a send is not refused for lack of a signed-in cloud user. The redaction test
        // turns the first flag on to get that refusal.
        store_session(false, false);
        install_quote_view_dialogs(*view);
        // The id u-7 is what the stored requests must carry in requested_by_id.
        sign_in(UserRole::Sales, "u-7", "Kinh doanh");
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave its dialog open. It is closed here while
        // the view and database of the base fixture still exist.
        if (QWidget* d = dialog()) {
            settle(50);
            d->close();
        }
        BuilderUiTest::TearDown();
    }
    // Looks the dialog up afresh on each call, so a null result is how tests see that it has
    // closed.
    static QWidget* dialog() { return find_dialog(kQuoteSourcingDialogId); }

    // A new quotation with `count` unsaved lines off the catalog.
    void new_quote(std::size_t count) {
        set_lines(count, 0);
        change_open_quote(view->builder(), [&](Quote& q) { q.created_by_id.clear(); });
        // No saved status marks the quotation as never stored, which is what makes the send save
        // it first.
        view->builder().set_saved_status(std::nullopt);
        // Typed into the field and not set on the quote, so the dialog must pick up the text as
        // the user left it.
        view->builder().code_input()->setText(QStringLiteral("BG-20250307-001"));
        view->builder().set_dirty(true);
        frame();
    }
    QWidget* open_all() {
        frame();
        auto* b = find<QPushButton>("send-sourcing-btn");
        EXPECT_TRUE(b && b->isVisible());
        if (!b) return nullptr;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
        return dialog();
    }
    template <class W = QWidget>
    static W* in(QWidget* d, const std::string& id) {
        // Null when the dialog is missing, or when no child has both this name and type W.
        return d ? d->findChild<W*>(QString::fromStdString(id)) : nullptr;
    }
    // The ASSERT leaves this helper only. The calling test carries on after the failure is
    // recorded.
    static void press(QWidget* d, const char* id) {
        auto* b = in<QAbstractButton>(d, id);
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    static QString error_of(QWidget* d) {
        auto* e = in<QLabel>(d, std::string(kQuoteSourcingDialogId) + "-error");
        // Tests isHidden and not isVisible, because a label that was never hidden itself still
        // counts as not visible while a parent is not shown. No label and a hidden label both give
        // an empty string.
        return e && !e->isHidden() ? e->text() : QString();
    }
    std::int64_t count(const std::string& sql) {
        auto db = db::lock_database(database);
        EXPECT_TRUE(db);
        auto v = (*db)->query_i64(sql);
        EXPECT_TRUE(v) << sql;
        // A failed query or a NULL gives -1, which no real count can equal, so the comparison
        // fails too.
        return v && *v ? **v : -1;
    }
    std::string text(const std::string& sql) {
        auto db = db::lock_database(database);
        auto v = (*db)->query_text(sql);
        return v && *v ? **v : std::string("<none>");
    }
};

TEST_F(QuoteSourcingDialogTest, ANeverSavedQuotationIsSavedFirstAndItsNewLinesSent) {
    new_quote(2);
    // Picked in the builder but not stored. The checks after the send rely on this gap between the
    // picked and the stored status.
    pick_quote_status(*view, QuoteStatus::Sent);
    ASSERT_EQ(view->builder().quote().status, QuoteStatus::Sent);
    QWidget* d = open_all();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->width(), 640);
    EXPECT_TRUE(in<QCheckBox>(d, "src-line-chk-0")->isChecked());
    EXPECT_TRUE(in<QCheckBox>(d, "src-line-chk-1")->isChecked());
    EXPECT_EQ(in<QLabel>(d, "src-lines-heading")->text(), QString::fromUtf8("Danh sách hạng mục (2/2 dòng đã chọn)"));

    // Well formed, but February has no 31st. The refusal has to come before any write, hence the
    // count of 0 quotes below.
    in<QLineEdit>(d, "quote-sr-needed")->setText("31/02/2025");
    press(d, "src-confirm");
    EXPECT_EQ(error_of(d), QString::fromUtf8("Hạn cần phản hồi: Ngày không hợp lệ (hỗ trợ DD/MM/YYYY hoặc YYYY-MM-DD)."));
    EXPECT_EQ(count("SELECT count(*) FROM quotes"), 0);
    // The preset fills the field day first, as 14/03/2025. The query after the send finds the same
    // day stored as 2025-03-14.
    press(d, "quote-sr-needed-date-7d");
    EXPECT_EQ(in<QLineEdit>(d, "quote-sr-needed")->text(), QStringLiteral("14/03/2025"));
    EXPECT_TRUE(error_of(d).isEmpty()) << "a new date clears the refusal";
    // The label is found by its text: the typed code with ".1" added.
    bool label = false;
    for (QLabel* l : d->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("BG-20250307-001.1")) label = true;
    EXPECT_TRUE(label) << "the code as typed in the builder";
    // Writes a picture only when the variable names a folder, and does so before the confirm below
    // closes the dialog.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        QDir().mkpath(QString::fromUtf8(out));
        d->grab().save(QDir(QString::fromUtf8(out)).filePath(QStringLiteral("quote-sourcing-dialog.png")));
    }
    press(d, "src-confirm");
    ASSERT_TRUE(wait_until([&] { return dialog() == nullptr; }));
    settle();

    EXPECT_EQ(count("SELECT count(*) FROM quotes"), 1);
    EXPECT_EQ(text("SELECT status FROM quotes"), "draft") << "the picked status is not stored";
    EXPECT_EQ(count("SELECT count(*) FROM sourcing_requests WHERE needed_by = '2025-03-14' AND requested_by_id = 'u-7'"),
              2);
    EXPECT_EQ(count("SELECT count(*) FROM quote_items WHERE sourcing_status = 'pending_sourcing'"), 2);
    // The builder must take over the ids given by the save. With ids still at 0, its next save
    // would have no stored row to update.
    EXPECT_GT(view->builder().quote().id, 0);
    ASSERT_EQ(view->builder().lines().size(), 2u);
    EXPECT_GT(view->builder().lines()[0].id, 0);
    EXPECT_EQ(view->builder().lines()[1].sourcing_status, SourcingStatus::PendingSourcing);
    EXPECT_EQ(view->builder().sourcing_by_line().size(), 2u);
    EXPECT_EQ(view->builder().quote().status, QuoteStatus::Sent) << "the pick stays for the builder's save";
    // Still dirty because the picked Sent status was not stored. In the failed request test no
    // status is picked, and there the save leaves the builder unchanged.
    EXPECT_TRUE(view->builder().dirty());
    const auto toasts = toast_texts(view->window());
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back(), "Đã gửi 2 dòng hỏi giá sang bộ phận Mua hàng.");
}

TEST_F(QuoteSourcingDialogTest, OneLineFromItsRowAndUntickingDisablesTheSend) {
    new_quote(3);
    // All three lines are off the catalog and would be ticked by need, so a single tick shows that
    // the row's request narrows the choice.
    send_line_for_sourcing(*view, 1);
    settle();
    QWidget* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(in<QCheckBox>(d, "src-line-chk-0")->isChecked());
    EXPECT_TRUE(in<QCheckBox>(d, "src-line-chk-1")->isChecked());
    EXPECT_FALSE(in<QCheckBox>(d, "src-line-chk-2")->isChecked());
    in<QCheckBox>(d, "src-line-chk-1")->setChecked(false);
    EXPECT_FALSE(in<QPushButton>(d, "src-confirm")->isEnabled());
    EXPECT_EQ(in<QLabel>(d, "src-lines-heading")->text(), QString::fromUtf8("Danh sách hạng mục (0/3 dòng đã chọn)"));
    // The same count appears in a second label. The heading is left out of the search, as it would
    // match by itself.
    bool figure = false;
    for (QLabel* l : d->findChildren<QLabel*>())
        if (l->text().contains(QString::fromUtf8("0/3 dòng")) && l != in<QLabel>(d, "src-lines-heading")) figure = true;
    EXPECT_TRUE(figure) << "the header's figure follows";
    // Asking for one line sets just the starting ticks; another line can still be chosen.
    in<QCheckBox>(d, "src-line-chk-2")->setChecked(true);
    EXPECT_TRUE(in<QPushButton>(d, "src-confirm")->isEnabled());
    press(d, "src-cancel");
    EXPECT_EQ(dialog(), nullptr);
    // Opening and cancelling must not save the quotation, although it has never been stored.
    EXPECT_EQ(count("SELECT count(*) FROM quotes"), 0);
}

TEST_F(QuoteSourcingDialogTest, AFailedRequestStepKeepsTheSavedIdsSoTheNextSaveUpdates) {
    new_quote(1);
    // Replaces the request step alone. The save before it still runs for real, which leaves a
    // stored quotation without requests.
    view->jobs.request_sourcing = [](const db::SharedDatabase&, const Actor&, std::int64_t,
                                     const std::vector<std::int64_t>&, std::string_view, std::string_view,
                                     std::string_view) -> Result<std::vector<SourcingRequest>> {
        return fail("Mất kết nối");
    };
    QWidget* d = open_all();
    ASSERT_NE(d, nullptr);
    press(d, "src-confirm");
    // Waits for the error text, since on failure the dialog does not close.
    ASSERT_TRUE(wait_until([&] { return !error_of(d).isEmpty(); }));
    EXPECT_EQ(error_of(d), QString::fromUtf8("Lỗi gửi hỏi giá: Mất kết nối"));
    EXPECT_EQ(dialog(), d) << "the dialog stays open";
    EXPECT_GT(view->builder().quote().id, 0);
    EXPECT_GT(view->builder().lines()[0].id, 0);
    EXPECT_FALSE(view->builder().dirty());
    press(d, "src-cancel");

    // A second save from the builder. If the ids had been lost it would insert again, giving two
    // quotes and two items in place of one each.
    apply_selected_quote_status(*view);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    EXPECT_EQ(count("SELECT count(*) FROM quotes"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM quote_items"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM sourcing_requests"), 0);
}

TEST_F(QuoteSourcingDialogTest, NothingOpensWithoutTheRightOrWithoutLines) {
    new_quote(0);
    open_quote_sourcing_dialog(*view, false, 0);
    settle();
    EXPECT_EQ(dialog(), nullptr);
    const auto toasts = toast_texts(view->window());
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back(), "Báo giá chưa có hạng mục nào để gửi hỏi giá.");
    sign_in(UserRole::Accountant);
    // Gives the quotation lines, so the role is the one reason left for the dialog not to open.
    new_quote(2);
    open_quote_sourcing_dialog(*view, false, 0);
    settle();
    EXPECT_EQ(dialog(), nullptr);
}

// The task on a stored quotation: the reloaded requests as the role may see them.
TEST_F(QuoteSourcingDialogTest, ReloadedRequestsAreRedactedForSales) {
    const Actor sales{UserRole::Sales, "u-7", "Kinh doanh", "kd@cty.vn"};
    const Actor manager{UserRole::Manager, "u-2", "Quản lý", "ql@cty.vn"};
    const Actor purchasing{UserRole::Purchasing, "u-3", "Mua hàng", "mh@cty.vn"};
    b2b::SaveQuoteInput save;
    save.header.quote_code = "BG-7";
    save.header.created_by_id = "u-7";
    save.lines = {item(SourcingStatus::Ready, 0, std::nullopt, 2), item(SourcingStatus::Ready, 0, std::nullopt, 1)};
    auto saved = b2b::save_quote_with_price_check(database, sales, save);
    ASSERT_TRUE(saved) << saved.error().message;
    // Requests the first line only; the second is left for the task under test.
    auto first = b2b::create_sourcing_requests_from_quote(database, sales, saved->saved_id, {saved->lines[0].id}, "",
                                                          "KD", "u-7");
    ASSERT_TRUE(first);
    {
        b2b::SourcingResponse r;
        r.request_id = first->front().id;
        r.cost_price = 80000;
        r.supplier_name = "NCC Hoàng Long";
        r.suggested_sell_price = 100000;
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto tx = db::Transaction::immediate(**db);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(b2b::respond_sourcing_requests(**db, purchasing, r));
        ASSERT_TRUE(tx->commit());
    }
    auto bundle = db::load_quote_with_customer_and_items(database, saved->saved_id);
    ASSERT_TRUE(bundle && *bundle);
    struct Case {
        const Actor* actor;
        bool hide;
        std::int64_t cost;
        const char* supplier;
    };
    // The stored cost is 80000 in both cases. Sales must get 0 and an empty supplier, while the
    // manager sees the real values. Both passes send the same line from the same bundle, and each
    // reports one request written.
    const Case cases[] = {{&sales, true, 0, ""}, {&manager, false, 80000, "NCC Hoàng Long"}};
    for (const Case& c : cases) {
        QuoteSourcingInput input;
        input.header = (*bundle)->quote;
        input.lines = (*bundle)->items;
        input.ticked = {1};
        input.requester_name = c.actor->name;
        input.requester_id = c.actor->user_id;
        input.hide_costs = c.hide;
        const QuoteSourcingOutcome out = send_quote_lines_for_sourcing(database, *c.actor, input, QuoteBuilderJobs{});
        ASSERT_FALSE(out.error) << *out.error;
        EXPECT_FALSE(out.saved) << "nothing unsaved, nothing saved";
        EXPECT_EQ(out.written, 1u);
        ASSERT_TRUE(out.bundle);
        // The outcome lists the quotation's earlier requests as well as the new one, so the priced
        // one is searched for by status.
        const auto priced = std::find_if(out.sourcing.begin(), out.sourcing.end(),
                                         [](const SourcingRequest& r) { return r.status == SourcingStatus::Priced; });
        ASSERT_NE(priced, out.sourcing.end());
        EXPECT_EQ(priced->cost_price, c.cost) << user_role_code(c.actor->role);
        EXPECT_EQ(priced->supplier_name, c.supplier) << user_role_code(c.actor->role);
    }

    // Online without a signed-in user: refused before anything is written.
    store_session(true, false);
    QuoteSourcingInput input;
    input.header = (*bundle)->quote;
    input.lines = (*bundle)->items;
    input.ticked = {0};
    const QuoteSourcingOutcome out = send_quote_lines_for_sourcing(database, sales, input, QuoteBuilderJobs{});
    ASSERT_TRUE(out.error);
    // Looks for the action's label inside the message, leaving the rest of the wording free.
    EXPECT_NE(out.error->find(kQuoteSourcingActionLabel), std::string::npos) << *out.error;
}

// From the real shell: a new quotation, a blank line, the toolbar's button.
TEST(QuoteSourcingInShell, SendsTheNewQuotationsLines) {
    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Offline;
    // Stored before the window opens, so that the shell starts from an offline session.
    ASSERT_TRUE(cloud::save_cloud_session(s));
    auto opened = app::open_main_window(database, StorageMode::Offline);
    ASSERT_TRUE(opened);
    std::unique_ptr<app::MainWindow> window(*opened);
    // The unique_ptr owns the window. Deleting on close as well would destroy it twice. Being
    // declared after the database and the folder, the window is also destroyed before them.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_NE(app::install_app_shell(*window), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto click = [](QWidget* in, const char* id) {
        auto* b = in->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        // Finding the button is not enough, because a widget on a page that is not showing can
        // still be found by name.
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    };
    click(window.get(), "nav-sales-quotes");
    click(window.get(), "new-quote-btn");
    ASSERT_TRUE(wait_until([&] {
        auto* b = window->findChild<QAbstractButton*>("add-blank-row-btn");
        return b && b->isVisible();
    }));
    click(window.get(), "add-blank-row-btn");
    QWidget* line = nullptr;
    // The condition also stores the pointer, so line is set once the wait succeeds.
    ASSERT_TRUE(wait_until([&] { return (line = find_dialog("edit-row-dialog")) != nullptr; }));
    line->findChild<QLineEdit*>("row-name")->setText(QString::fromUtf8("Biến tần 7.5kW"));
    click(line, "edit-row-ok");
    ASSERT_TRUE(wait_until([&] {
        auto* b = window->findChild<QAbstractButton*>("send-sourcing-btn");
        return b && b->isVisible();
    }));
    click(window.get(), "send-sourcing-btn");
    QWidget* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = find_dialog(kQuoteSourcingDialogId)) != nullptr; }));
    // Only a name was typed, so the line has no catalog item and is ticked by need.
    EXPECT_TRUE(d->findChild<QCheckBox*>("src-line-chk-0")->isChecked());
    click(d, "src-confirm");
    ASSERT_TRUE(wait_until([&] { return find_dialog(kQuoteSourcingDialogId) == nullptr; }));
    settle();
    // Locked only after the dialog has closed, because the send needs the same database.
    auto db = db::lock_database(database);
    ASSERT_TRUE(db);
    // A failed query becomes an empty optional, which never equals 1. The single quote in the next
    // check was stored by the send itself, as the test never clicks a save button.
    EXPECT_EQ((*db)->query_i64("SELECT count(*) FROM sourcing_requests").value_or(std::nullopt), 1);
    EXPECT_EQ((*db)->query_i64("SELECT count(*) FROM quotes").value_or(std::nullopt), 1);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
