// The quotations view's list tabs in the running shell, over a seeded
// database: what the sidebar and the shell's routes show.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/quote_builder/list/list_tabs.h"
#include "ui/quote_builder/list/quote_list_panel.h"
#include "ui/quote_builder/list/so_list_panel.h"
#include "ui/quote_builder/list/sourcing_list_panel.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::app {
namespace {

namespace qb = zarem::ui::quote_builder;

// Runs the event loop until the predicate holds or ms has passed, since results of background work
// reach the widgets through that loop. The predicate is called again and again, so it must be
// cheap and free of side effects. It is asked once more after the loop, so a condition that comes
// true right at the deadline still counts.
template <class Pred>
bool wait_until(Pred done, int ms = 4000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// The predicate is constantly false, so each wait_until simply pumps events for 30 ms. The first
// lets pending events start their background jobs. waitForDone then blocks for up to 3 s without
// pumping, so the second is needed to deliver what the jobs queued for this thread.
void settle() {
    wait_until([] { return false; }, 30);
    ui::background_pool().waitForDone(3000);
    wait_until([] { return false; }, 30);
}

class QuotesTabsTest : public ::testing::Test {
protected:
    // The rows are inserted before the window opens, so the first load of each list already finds
    // them. The tests count on these numbers: three quotations, two of them for customer 2, two
    // sales orders and three sourcing requests.
    void SetUp() override {
        exec(
            "INSERT INTO customers (id, name) VALUES (1, 'Công ty Minh Long'), (2, 'Công ty Hòa Phát');"
            "INSERT INTO quotes (id, quote_code, customer_id, issue_date, valid_until, status) VALUES "
            "(1, 'BG-001', 1, '2026-03-01', '2099-12-31', 'draft'),"
            "(2, 'BG-002', 2, '2026-03-02', '2099-12-31', 'sent'),"
            "(3, 'BG-003', 2, '2026-03-03', '2099-12-31', 'approved');"
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status) VALUES "
            "(1, 'SO-001', 1, 'Công ty Minh Long', 'confirmed'),"
            "(2, 'SO-002', 2, 'Công ty Hòa Phát', 'delivered');"
            "INSERT INTO sourcing_requests (id, quote_id, item_name, sku, status) VALUES "
            "(1, NULL, 'Máy bơm chìm', 'MB-1', 'priced'),"
            "(2, NULL, 'Van điện từ', 'VAN-24', 'pending_sourcing'),"
            "(3, 1, 'Ống thép', 'OT-9', 'no_source');");
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. Were it also deleted on close, the reset in TearDown
        // would delete it a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        // A child's isVisible() is true only while its window is shown, and click() as well as the
        // panel checks depend on it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Views are made on their first visit: go to the quotations once.
        shell->controller().open_route_guarded(ShellRoute::of(ShellRoute::Kind::QuoteList));
        quotes = window->findChild<qb::QuotesView*>();
        ASSERT_NE(quotes, nullptr);
        // Leaves the quotations again, so each test starts from the dashboard and its first
        // navigation is a real switch.
        click("nav-dashboard");
    }
    // Jobs still running may deliver to the views, so they are finished and their events handled
    // while the window exists.
    void TearDown() override {
        settle();
        window.reset();
    }
    void exec(std::string_view sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto done = (*db)->exec(sql);
        ASSERT_TRUE(done) << done.error().full_text();
    }
    // Finds the button by object name and requires it to be visible, as a user could not press a
    // hidden one. It settles afterwards, so callers can check the result at once.
    void click(const char* id) {
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    QWidget* visible_tab() const { return quotes->tab_stack->currentWidget(); }
    void sourcing_entry() {
        shell->controller().views().quotes->navigate({.tab = QuotesTab::Sourcing});
        settle();
    }

    // The order matters: members are destroyed in reverse, so the window goes before the database
    // and the database before its directory. The two raw pointers below belong to the window's
    // side and own nothing.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<MainWindow> window;
    AppShell* shell = nullptr;
    qb::QuotesView* quotes = nullptr;
};

TEST_F(QuotesTabsTest, EachListTabShowsItsPanelWithRows) {
    click("nav-sales-quotes");
    EXPECT_EQ(visible_tab()->objectName(), QStringLiteral("quotes-tab-list"));
    qb::QuoteListPanel* quote_panel = qb::quote_list_panel_of(*quotes);
    ASSERT_NE(quote_panel, nullptr);
    EXPECT_TRUE(quote_panel->isVisible());
    // Rows may arrive after the tab is shown, so the count is waited for; the label and filter
    // checks below rely on it.
    ASSERT_TRUE(wait_until([&] { return quote_panel->model().rowCount() == 3; }));
    EXPECT_EQ(quote_panel->findChild<QAbstractButton*>("f-all")->text(), QString::fromUtf8("Tất cả (3)"));
    EXPECT_EQ(quotes->quote_list().filtered_count(), 3u);

    click("nav-sales-orders");
    EXPECT_EQ(visible_tab()->objectName(), QStringLiteral("quotes-tab-orders"));
    qb::SoListPanel* so_panel = qb::so_list_panel_of(*quotes);
    ASSERT_TRUE(so_panel->isVisible());
    ASSERT_TRUE(wait_until([&] { return so_panel->model().rowCount() == 2; }));

    // The sidebar offers this tab to Sales only (an Offline shell is Admin):
    // its entry, through the shell's port of the view.
    sourcing_entry();
    EXPECT_EQ(visible_tab()->objectName(), QStringLiteral("quotes-tab-sourcing"));
    qb::SourcingListPanel* sourcing = qb::sourcing_list_panel_of(*quotes);
    ASSERT_TRUE(sourcing->isVisible());
    // All three seeded requests are listed, whatever their status and whether or not they belong
    // to a quotation.
    ASSERT_TRUE(wait_until([&] { return sourcing->filtered().size() == 3; }));
    auto* first = window->findChild<QWidget*>("my-sr-row-0");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());

    // A new request reaches the tab when the sidebar shows it again.
    exec("INSERT INTO sourcing_requests (id, item_name, status) VALUES (4, 'Bơm định lượng', 'priced');");
    // Moves to another tab first, so that the next call shows the sourcing tab anew instead of
    // staying on it.
    click("nav-sales-quotes");
    sourcing_entry();
    EXPECT_TRUE(wait_until([&] { return sourcing->filtered().size() == 4; }));
}

TEST_F(QuotesTabsTest, ShellRoutesWithASearchShowItInTheVisibleBox) {
    struct Case {
        std::function<void()> route;
        std::string search;
        const char* tab;
        std::function<QLineEdit*()> input;
        std::function<std::size_t()> shown;
    };
    // The route is captured by value, because the returned function runs later, in the loop, when
    // the parameter is gone.
    auto route = [&](ShellRoute r) { return [this, r] { shell->controller().on_route_event(r); }; };
    const std::vector<Case> cases = {
        {route(ShellRoute::of(ShellRoute::Kind::QuoteList, "hòa phát")), "hòa phát", "quotes-tab-list",
         [&] { return quotes->quote_list().search_input(); },
         [&] { return static_cast<std::size_t>(qb::quote_list_panel_of(*quotes)->model().rowCount()); }},
        {route(ShellRoute::of(ShellRoute::Kind::SalesOrders, "SO-001")), "SO-001", "quotes-tab-orders",
         [&] { return quotes->sales_orders().search_input(); },
         [&] { return static_cast<std::size_t>(qb::so_list_panel_of(*quotes)->model().rowCount()); }},
        // The price-request route of a Sales user ends here.
        {[this] { shell->controller().views().quotes->navigate({.tab = QuotesTab::Sourcing, .search = "van"}); }, "van",
         "quotes-tab-sourcing", [&] { return quotes->sourcing_requests().search_input(); },
         [&] { return qb::sourcing_list_panel_of(*quotes)->filtered().size(); }},
    };
    // In the order of the cases: "hòa phát" finds BG-002 and BG-003 through their customer despite
    // the lower case, "SO-001" finds one order, and "van" only the item "Van điện từ".
    const std::size_t expected[] = {2, 1, 1};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        c.route();
        settle();
        EXPECT_EQ(visible_tab()->objectName(), QString::fromLatin1(c.tab)) << c.tab;
        QLineEdit* input = c.input();
        EXPECT_TRUE(input->isVisible()) << c.tab;
        EXPECT_EQ(input->text().toStdString(), c.search) << c.tab;
        EXPECT_TRUE(wait_until([&] { return c.shown() == expected[i]; })) << c.tab << ": " << c.shown();

        // Ctrl+F puts the cursor into that same box.
        window->setFocus();
        // The focus was just given to the window itself, so finding it in the box afterwards shows
        // that the shortcut moved it there.
        QTest::keyClick(shell, Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(input->hasFocus()) << c.tab;
    }
}

}  // namespace
}  // namespace zarem::app
