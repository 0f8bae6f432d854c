/*
 * Drives the application shell in real windows over a temporary database: the first-launch
 * chooser, the sidebar, shortcuts, deep links, storage switching and the shell's dialogs. Two
 * fixtures split the work: one opens the main window with its real views, the other puts recording
 * ports behind plain widgets, so that dialog decisions show up as logged calls. Input goes in as
 * clicks, keys, controller calls or panel signals, and the results are read from the controller
 * state, the widgets, the saved session and the attached database file. Effects that arrive
 * through the event loop or the background pool are polled for, while the others are checked
 * straight after the call.
 */
#include "ui/app/app_shell.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "ui/common/background_task.h"

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/first_launch.h"
#include "ui/app/main_window.h"
#include "ui/app/quick_jump_dialog.h"
#include "ui/app/shell_fakes.h"
#include "ui/app/sidebar.h"
#include "ui/catalog/catalog_view.h"
#include "ui/cloud_panel/cloud_panel_view.h"
#include "ui/common/toast.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/finance/finance_view.h"
#include "ui/inventory/inventory_view.h"
#include "ui/procurement/procurement_view.h"

namespace zarem::app {
namespace {

// Polls the condition while turning the event loop by hand, since no exec() runs in these tests
// and queued signals, timers and posted results would otherwise never arrive. The condition is
// evaluated once more at the end, so one that became true during the last pass still counts. The
// timeout is a bound and not a fixed delay: a condition that already holds returns at once.
template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// Takes the messages from the toast host of the given window, so it sees what is held there at the
// moment of the call and not earlier toasts that have gone.
QStringList toast_texts(QWidget* window) {
    QStringList out;
    for (auto* t : ui::ToastHost::for_window(window)->toasts()) out << t->message();
    return out;
}

// Fixture for the shell as the program builds it. Nothing is opened in a SetUp(), so a test can
// first put rows in the database or choose what session is saved, and then call open().
class AppShellTest : public ::testing::Test {
protected:
    // With a mode, a session carrying it is saved before the window is made, and the shell starts
    // past the chooser; with nullopt no session is saved and the chooser comes up. The database
    // itself is opened Offline in both cases. An ASSERT that fails in here ends this helper and
    // not the test that called it.
    void open(std::optional<StorageMode> mode) {
        if (mode) {
            cloud::CloudSession s;
            s.storage_mode = mode;
            ASSERT_TRUE(cloud::save_cloud_session(s));
        }
        auto opened = open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window, so a close must not delete it as well.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QString current_view() const { return shell->content()->currentWidget()->objectName(); }
    // A click as the user makes it: only on something shown.
    void click(const char* id) {
        // The search goes through the whole window, so the id may belong to the sidebar, the
        // chooser or a view. The visibility check matters because a simulated click could
        // otherwise reach a button that no user could press.
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The key goes to the shell widget itself, whichever child has the focus.
    void ctrl(Qt::Key key) { QTest::keyClick(shell, key, Qt::ControlModifier); }
    // Loads the views started are still on the pool: they end before the
    // database and its folder go.
    void TearDown() override {
        // The order counts: the window goes first so that its views start no further loads, then
        // the pool is drained, and last the deferred deletions are flushed, which no running event
        // loop would do here. The database and folder members are destroyed only after this
        // returns.
        window.reset();
        ui::background_pool().waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Members are destroyed in reverse order, so the folder is declared first and outlives the
    // database opened inside it.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<MainWindow> window;
    // Null until open() has run, and not to be used after the window is reset.
    AppShell* shell = nullptr;
};

TEST_F(AppShellTest, FirstLaunchChooserThenTheWorkingLayout) {
    // No mode is saved, which is what makes this a first launch.
    open(std::nullopt);
    EXPECT_EQ(shell->objectName(), QStringLiteral("app-shell-root"));
    EXPECT_TRUE(shell->first_launch_screen()->isVisible());
    EXPECT_FALSE(shell->sidebar()->isVisible());
    // No shortcut works on the chooser.
    ctrl(Qt::Key_K);
    EXPECT_EQ(shell->quick_jump_dialog(), nullptr);

    click("first-launch-mode-offline-button");
    EXPECT_FALSE(shell->first_launch_screen()->isVisible());
    EXPECT_TRUE(shell->sidebar()->isVisible());
    EXPECT_EQ(current_view(), QStringLiteral("dashboard-view"));
    // The choice must be in the saved session and not just on the screen, since a later start
    // reads it from there.
    EXPECT_EQ(cloud::load_cloud_session().storage_mode, StorageMode::Offline);
    EXPECT_TRUE(toast_texts(window.get()).contains(
        QStringLiteral("Đã chuyển sang Chế độ Offline (Cục bộ rovuda.db) — Đã tắt hoàn toàn đồng bộ Cloud.")));
}

TEST_F(AppShellTest, StartsOnTheDashboardWithItsFiguresAndTheSidebarBadges) {
    {
        // The rows go in before the shell exists, so its first load already finds them. The inner
        // block releases the database guard before open() needs the same database.
        auto g = db::lock_database(database);
        ASSERT_TRUE(g);
        ASSERT_TRUE((*g)->exec(
            "INSERT INTO quotes (quote_code, status, issue_date, total_amount) "
            "  VALUES ('BG-7', 'pending_approval', '2025-03-01', 1500000);"
            "INSERT INTO rma_tickets (rma_code, ticket_type) VALUES ('R-1', 'warranty');"
            "INSERT INTO rma_tickets (rma_code, ticket_type) VALUES ('R-2', 'hot_swap');"));
    }
    open(StorageMode::Offline);
    EXPECT_EQ(current_view(), QStringLiteral("dashboard-view"));
    auto* dashboard = qobject_cast<ui::dashboard::DashboardView*>(shell->content()->currentWidget());
    ASSERT_NE(dashboard, nullptr) << "the real dashboard, not a placeholder";
    EXPECT_EQ(dashboard->role(), UserRole::Admin);
    // Waits for the end of loading and also for the first row, because the widgets of the list are
    // what the next lines read without a null check.
    ASSERT_TRUE(wait_until([&] { return !dashboard->is_loading() && window->findChild<QWidget*>("recent-q0"); }));
    EXPECT_EQ(window->findChild<QLabel*>("recent-q0-code")->text(), QStringLiteral("BG-7"));
    EXPECT_NE(window->findChild<QWidget*>("todo-pending-approval"), nullptr);
    // The sidebar badges count the same documents.
    const auto badge = [&](const char* id) {
        auto* l = window->findChild<QLabel*>(QString::fromLatin1(id));
        return l ? l->text() : QString();
    };
    // The badge is polled separately from the dashboard, as the end of one load says nothing about
    // the other. One quote is pending approval, so "1" is expected; both tickets keep their
    // default status, so the RMA badge reads "2".
    EXPECT_TRUE(wait_until([&] { return badge("nav-sales-quotes-badge") == QStringLiteral("1"); }))
        << badge("nav-sales-quotes-badge").toStdString();
    EXPECT_TRUE(wait_until([&] { return badge("nav-inv-rma-badge") == QStringLiteral("2"); }))
        << badge("nav-inv-rma-badge").toStdString();
}

// A write made anywhere (here on a worker thread, as a view's task makes it)
// refreshes the sidebar's counts without leaving the screen: the RMA badge
// after a ticket closes, the quote badge after the approval.
TEST_F(AppShellTest, TheSidebarBadgesFollowEveryWrite) {
    {
        auto g = db::lock_database(database);
        ASSERT_TRUE(g);
        ASSERT_TRUE((*g)->exec(
            "INSERT INTO quotes (quote_code, status, issue_date, total_amount) "
            "  VALUES ('BG-7', 'pending_approval', '2025-03-01', 1500000);"
            "INSERT INTO rma_tickets (rma_code, ticket_type) VALUES ('R-1', 'warranty');"
            "INSERT INTO rma_tickets (rma_code, ticket_type) VALUES ('R-2', 'hot_swap');"));
    }
    open(StorageMode::Offline);
    window->resize(1280, 820);
    // A hidden label reads as empty, so a badge that is hidden at zero and one that is blanked
    // both pass the check for no count.
    const auto badge = [&](const char* id) {
        auto* l = window->findChild<QLabel*>(QString::fromLatin1(id));
        return l && !l->isHidden() ? l->text() : QString();
    };
    // The starting counts must be on screen before the first write, otherwise a late first load
    // could be taken for the refresh under test.
    ASSERT_TRUE(wait_until([&] { return badge("nav-inv-rma-badge") == QStringLiteral("2"); }));
    ASSERT_TRUE(wait_until([&] { return badge("nav-sales-quotes-badge") == QStringLiteral("1"); }));
    // Runs one statement in its own immediate transaction on another thread. It returns true only
    // when the lock, the transaction, the statement and the commit all succeed. The transaction is
    // declared after the guard, so it ends before the lock is released.
    const auto write_on_a_worker = [&](const char* sql) {
        bool ok = false;
        std::thread worker([&] {
            auto g = db::lock_database(database);
            if (!g) return;
            auto tx = db::Transaction::immediate(**g);
            ok = tx && (*g)->exec(sql) && tx->commit();
        });
        // join() orders the worker's write to `ok` before the read below, so a plain bool is
        // enough.
        worker.join();
        return ok;
    };
    // Closing R-1 leaves R-2 as the one open ticket, so the badge goes from 2 to 1.
    ASSERT_TRUE(write_on_a_worker("UPDATE rma_tickets SET status = 'closed' WHERE rma_code = 'R-1'"));
    EXPECT_TRUE(wait_until([&] { return badge("nav-inv-rma-badge") == QStringLiteral("1"); }))
        << badge("nav-inv-rma-badge").toStdString();
    // BG-7 was the only pending quote, so its approval takes the count from 1 to 0 and the badge
    // has nothing to show.
    ASSERT_TRUE(write_on_a_worker("UPDATE quotes SET status = 'approved' WHERE quote_code = 'BG-7'"));
    EXPECT_TRUE(wait_until([&] { return badge("nav-sales-quotes-badge").isEmpty(); }))
        << badge("nav-sales-quotes-badge").toStdString();
    EXPECT_EQ(badge("nav-inv-rma-badge"), QStringLiteral("1"));
    // Saves a picture for viewing by hand only when the variable is set and not empty; no check
    // depends on it.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        QTest::qWait(300);
        window->grab().save(QString::fromUtf8(out) + QStringLiteral("/shell-badges-after-writes.png"));
    }
}

TEST_F(AppShellTest, EverySectionBySidebarAndByShortcut) {
    open(StorageMode::Offline);
    EXPECT_FALSE(shell->first_launch_screen()->isVisible());
    EXPECT_EQ(current_view(), QStringLiteral("dashboard-view"));

    // The clicks are made in order and only the state after the last one is compared, so a group
    // can be opened on the way to one of its entries. `tab` is the controller's tab number, which
    // tells apart entries that share one view.
    struct Step {
        std::vector<const char*> clicks;
        const char* view;
        int tab;
    };
    // The order of the steps matters. Entries such as nav-proc-po follow the click on their group,
    // and the tabs left behind (procurement 7, inventory 12, finance 14) are what the shortcut
    // checks further down expect to find again.
    const std::vector<Step> by_sidebar = {
        {{"nav-sales-orders"}, "quotes-view", 3},
        {{"nav-group-procurement"}, "procurement-view", 5},
        {{"nav-proc-po"}, "procurement-view", 7},
        {{"nav-group-inventory", "nav-inv-rma"}, "inventory-view", 12},
        {{"nav-group-finance"}, "finance-view", 13},
        {{"nav-fin-ar"}, "finance-view", 14},
        {{"nav-group-directory"}, "catalog-view", 17},
        {{"nav-customers"}, "customers-view", 18},
        {{"footer-zarem-cloud"}, "cloud-panel-view", 19},
        {{"nav-settings"}, "settings-view", 20},
        {{"nav-dashboard"}, "dashboard-view", 0},
        {{"sidebar-new-quote"}, "quotes-view", 2},
    };
    for (const Step& s : by_sidebar) {
        for (const char* id : s.clicks) click(id);
        EXPECT_EQ(current_view(), QString::fromLatin1(s.view)) << s.clicks.back();
        EXPECT_EQ(shell->controller().state().active_tab, s.tab) << s.clicks.back();
    }

    struct Key {
        Qt::Key key;
        const char* view;
    };
    // The digits reach whole sections and not single tabs, so only the view is compared here.
    const std::vector<Key> by_shortcut = {
        {Qt::Key_1, "dashboard-view"}, {Qt::Key_2, "quotes-view"},   {Qt::Key_3, "procurement-view"},
        {Qt::Key_4, "inventory-view"}, {Qt::Key_5, "finance-view"},  {Qt::Key_6, "catalog-view"},
        {Qt::Key_7, "customers-view"}, {Qt::Key_8, "settings-view"},
    };
    for (const Key& k : by_shortcut) {
        ctrl(k.key);
        EXPECT_EQ(current_view(), QString::fromLatin1(k.view)) << k.view;
    }
    // The sections open at the tab last used in them.
    ctrl(Qt::Key_5);
    // The group click opened finance at 13 and nav-fin-ar then moved it to 14. Getting 14 back
    // shows that the shortcut returns to the remembered tab and not to the first one of the
    // section.
    EXPECT_EQ(shell->controller().state().active_tab, 14);
    ctrl(Qt::Key_3);
    EXPECT_EQ(shell->controller().state().active_tab, 7);
    ctrl(Qt::Key_4);
    EXPECT_EQ(shell->controller().state().active_tab, 12);

    // Ctrl+B folds the sidebar, and again unfolds it.
    ctrl(Qt::Key_B);
    // The target width is compared because it states where the sidebar is heading, whatever width
    // it has at this instant.
    EXPECT_EQ(shell->sidebar()->target_width(), kSidebarCollapsedWidth);
    ctrl(Qt::Key_B);
    EXPECT_EQ(shell->sidebar()->target_width(), shell->sidebar()->expanded_width());
    EXPECT_EQ(shell->sidebar()->target_width(), kSidebarExpandedWidth);

    // Ctrl+K, a few letters and Enter open the customers through the gate.
    ctrl(Qt::Key_K);
    ASSERT_TRUE(wait_until([&] { return shell->quick_jump_dialog() != nullptr; }));
    QuickJumpDialog* jump = shell->quick_jump_dialog();
    // Typing waits until the dialog has finished loading, so that Enter acts on a settled list.
    ASSERT_TRUE(wait_until([&] { return !jump->state().loading; }));
    QTest::keyClicks(jump->input(), "khach hang customer");
    QTest::keyClick(jump->input(), Qt::Key_Return);
    // The view has already changed when the key press returns, while the dialog may take further
    // turns of the event loop to go, hence the poll after it.
    EXPECT_EQ(current_view(), QStringLiteral("customers-view"));
    EXPECT_TRUE(wait_until([&] { return shell->quick_jump_dialog() == nullptr; }));
}

// The pane a tab change fades in is drawn in its first frame: the fade
// starts from an opacity that shows it, never from nothing.
TEST_F(AppShellTest, TheSectionFadeNeverHidesTheFirstFrame) {
    open(StorageMode::Offline);
    for (const char* id : {"nav-sales-orders", "nav-group-finance", "nav-fin-ar", "nav-dashboard"}) {
        click(id);
        // Read straight after the click, before the event loop is turned again, so this is the
        // opacity the first frame would be painted with.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(shell->content()->graphicsEffect());
        ASSERT_NE(effect, nullptr) << id;
        EXPECT_GE(effect->opacity(), 0.5) << id;
        auto* fade = shell->findChild<QPropertyAnimation*>(QStringLiteral("section-fade"));
        ASSERT_NE(fade, nullptr) << id;
        // The start value is checked besides the current opacity, because the animation writes its
        // own values into the effect once it runs.
        EXPECT_GE(fade->startValue().toDouble(), 0.5) << id;
        // The fade ends on the full pane and takes its effect away.
        EXPECT_TRUE(wait_until([&] { return shell->content()->graphicsEffect() == nullptr; })) << id;
    }
}

TEST_F(AppShellTest, ViewsAreMadeOnTheirFirstVisit) {
    open(StorageMode::Offline);
    // Only the start view exists before the user goes anywhere.
    EXPECT_TRUE(shell->view_built(ModuleView::Dashboard));
    // Together with the dashboard these are the views the shell can hold, so a view built too
    // early is caught whichever it is.
    for (ModuleView v : {ModuleView::Quotes, ModuleView::Procurement, ModuleView::Finance, ModuleView::Catalog,
                         ModuleView::Inventory, ModuleView::Customers, ModuleView::CloudPanel, ModuleView::Settings})
        EXPECT_FALSE(shell->view_built(v)) << static_cast<int>(v);
    EXPECT_EQ(window->findChild<QWidget*>("procurement-view"), nullptr);
    EXPECT_EQ(shell->views().widgets[module_view_index(ModuleView::Procurement)], nullptr);

    click("nav-group-procurement");
    EXPECT_EQ(current_view(), QStringLiteral("procurement-view"));
    ASSERT_TRUE(shell->view_built(ModuleView::Procurement));
    auto* procurement = qobject_cast<ui::procurement::ProcurementView*>(
        shell->views().widgets[module_view_index(ModuleView::Procurement)]);
    ASSERT_NE(procurement, nullptr);
    // What the shell told the view before it existed reached it once it was
    // made: the tab of the sidebar entry and the signed-in role.
    EXPECT_EQ(procurement->active_tab, ui::procurement::ProcurementTab::Sourcing);
    EXPECT_EQ(procurement->role, UserRole::Admin);
    click("nav-proc-po");
    EXPECT_EQ(procurement->active_tab, ui::procurement::ProcurementTab::PurchaseOrders);
    // Views not visited are still not made; going back does not make another.
    EXPECT_FALSE(shell->view_built(ModuleView::Inventory));
    click("nav-dashboard");
    click("nav-group-procurement");
    // The same pointer as before shows the view was kept. The count of children by name then rules
    // out a second copy left elsewhere in the window.
    EXPECT_EQ(shell->views().widgets[module_view_index(ModuleView::Procurement)], procurement);
    EXPECT_EQ(window->findChildren<ui::procurement::ProcurementView*>("procurement-view").size(), 1);

    // A deep link into a view not made yet makes it and delivers the link.
    ShellRoute route = ShellRoute::of(ShellRoute::Kind::Receivables, "Công ty A", 7);
    // No polling follows: the view is made, shown and given the link within this call.
    shell->controller().open_route_guarded(route);
    EXPECT_TRUE(shell->view_built(ModuleView::Finance));
    EXPECT_EQ(current_view(), QStringLiteral("finance-view"));
}

// Deep links reach the real views through their common port: the view
// shown, its tab, the link's search text in the tab's box and its switch.
TEST_F(AppShellTest, DeepLinksReachTheRealViewsWhereTheySay) {
    namespace inv = ui::inventory;
    namespace fin = ui::finance;
    namespace proc = ui::procurement;
    open(StorageMode::Offline);
    using RK = ShellRoute::Kind;
    auto view_of = [&](ModuleView v) { return shell->views().widgets[module_view_index(v)]; };
    // Takes the route by value, so the flag is set on a copy and the table can build it in place.
    auto flagged = [](ShellRoute route) {
        route.flag = true;
        return route;
    };
    // `in_place` checks what is particular to one view, such as its tab or filter. The stacked
    // widget and the search text are checked in the same way for all cases in the loop.
    struct Case {
        const char* name;
        ShellRoute route;
        ModuleView view;
        std::function<bool(QWidget*)> in_place;
    };
    // The flag on the stock route is what selects the Low filter. Catalog and customers have no
    // tab compared here, so their check just returns true and they rest on the view shown and the
    // search text.
    const std::vector<Case> cases{
        {"low stock", flagged(ShellRoute::of(RK::Stock, "ống thép")), ModuleView::Inventory,
         [](QWidget* w) {
             auto* v = qobject_cast<inv::InventoryView*>(w);
             return v && v->active_tab == inv::InventoryTab::Stock && v->stock_pill == inv::StockPillFilter::Low;
         }},
        {"stock ledger", ShellRoute::of(RK::StockLedger, "van bi"), ModuleView::Inventory,
         [](QWidget* w) {
             auto* v = qobject_cast<inv::InventoryView*>(w);
             return v && v->active_tab == inv::InventoryTab::Ledger;
         }},
        {"supplier", ShellRoute::of(RK::Supplier, "NCC Minh Phát"), ModuleView::Procurement,
         [](QWidget* w) {
             auto* v = qobject_cast<proc::ProcurementView*>(w);
             return v && v->active_tab == proc::ProcurementTab::Suppliers;
         }},
        {"payables", ShellRoute::of(RK::Payables, "Công ty B"), ModuleView::Finance,
         [](QWidget* w) {
             auto* v = qobject_cast<fin::FinanceView*>(w);
             return v && v->tab == fin::FinanceTab::Payables;
         }},
        {"catalog", ShellRoute::of(RK::Catalog, "SKU-7"), ModuleView::Catalog, [](QWidget*) { return true; }},
        {"customers", ShellRoute::of(RK::Customers, "Minh Long"), ModuleView::Customers,
         [](QWidget*) { return true; }},
    };
    for (const Case& c : cases) {
        shell->controller().open_route_guarded(c.route);
        QWidget* view = view_of(c.view);
        ASSERT_NE(view, nullptr) << c.name;
        EXPECT_EQ(shell->content()->currentWidget(), view) << c.name;
        EXPECT_TRUE(c.in_place(view)) << c.name;
        const auto boxes = view->findChildren<QLineEdit*>();
        // Any line edit of the view may hold the text, so the test does not depend on the name of
        // the box. The stored search is UTF-8, which matters for cases such as "ống thép".
        EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](QLineEdit* box) {
            return box->text() == QString::fromStdString(c.route.search);
        })) << c.name;
    }
}

// Builds its own shell instead of calling open(), because the factory has to be in the options
// before the shell is constructed. The session is saved first so that start() does not stop at the
// chooser.
TEST_F(AppShellTest, AViewFactoryRunsOnceOnTheFirstVisit) {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Offline;
    ASSERT_TRUE(cloud::save_cloud_session(s));
    // Declared before the host window, so the counter captured by reference outlives the shell
    // that holds the factory.
    int made = 0;
    AppShellOptions options;
    options.factories[module_view_index(ModuleView::Customers)] = [&made](QWidget* parent) {
        ++made;
        return make_placeholder_module_view(ModuleView::Customers, parent);
    };
    QMainWindow host;
    host.resize(1280, 820);
    auto* own = new AppShell(database, nullptr, std::move(options), &host);
    host.setCentralWidget(own);
    host.show();
    own->start(1280);
    // The start view is the dashboard, so starting alone must not run the customers factory.
    EXPECT_EQ(made, 0);
    // A deep link makes the view and hands it the link after what it missed.
    own->controller().open_route_guarded(ShellRoute::of(ShellRoute::Kind::Customers, "Minh", 5));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(own->content()->currentWidget()->objectName(), QStringLiteral("customers-view"));
    auto* view = qobject_cast<PlaceholderModuleView*>(own->views().widgets[module_view_index(ModuleView::Customers)]);
    ASSERT_NE(view, nullptr);
    const auto& calls = view->calls();
    // Finds the first recorded call with this prefix. Both results are compared with end() before
    // the order is checked: if show_customers were missing, its position would be end() and the
    // "less than" test would pass for the wrong reason.
    auto at = [&](std::string_view prefix) {
        return std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(prefix); });
    };
    ASSERT_NE(at("apply_customers_user_role("), calls.end());
    ASSERT_NE(at("show_customers(Minh"), calls.end());
    EXPECT_LT(at("apply_customers_user_role("), at("show_customers(Minh"));
    // Leaves for the dashboard and comes back to tab 18, the customers. A second run of the
    // factory would raise the count to 2.
    own->controller().open_shell_tab(0);
    own->controller().open_shell_tab(18);
    EXPECT_EQ(made, 1);
}

TEST_F(AppShellTest, StorageSwitchThroughTheAccountPanel) {
    open(StorageMode::Offline);
    click("footer-zarem-cloud");
    EXPECT_EQ(current_view(), QStringLiteral("cloud-panel-view"));
    // The real panel, not the stand-in card.
    auto* panel = qobject_cast<ui::cloud_panel::CloudPanelView*>(shell->content()->currentWidget());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->findChild<QWidget*>("module-placeholder-card"), nullptr);
    QCoreApplication::processEvents();
    click("cloud-panel-toggle-storage-mode");
    // The panel's event reaches the shell queued.
    EXPECT_TRUE(wait_until([&] { return db::current_database_path(database.path)->filename() == "cloud_online.db"; }));
    EXPECT_EQ(cloud::load_cloud_session().storage_mode, StorageMode::Online);
    EXPECT_TRUE(toast_texts(window.get())
                    .contains(QStringLiteral("Đã bật Chế độ Online — Vui lòng đăng nhập tài khoản Supabase Cloud.")));
    // Signed out: every other module is closed, the panel stays.
    click("nav-dashboard");
    EXPECT_EQ(current_view(), QStringLiteral("cloud-panel-view"));
    EXPECT_FALSE(window->findChild<QWidget*>("sidebar-new-quote")->isVisible());

    // Online and signed out, the panel keeps its toggle hidden (only a
    // never-bound Offline session or a signed-in Admin sees it); the shell
    // handed the panel the new session.
    EXPECT_TRUE(wait_until([&] { return cloud::is_cloud_online_mode(panel->controller().state().session); }));
    QCoreApplication::processEvents();
    auto* toggle = window->findChild<QWidget*>("cloud-panel-toggle-storage-mode");
    EXPECT_TRUE(toggle == nullptr || !toggle->isVisible());
    // With the toggle hidden there is nothing to click, so the event is emitted on the panel's
    // behalf. It travels the same signal connection as a real click would use.
    CloudPanelEvent back;
    back.kind = CloudPanelEvent::Kind::SwitchStorageMode;
    back.mode = StorageMode::Offline;
    Q_EMIT panel->cloud_panel_event(back);
    // The unsynced rows are counted off the UI thread; with none the switch
    // follows the count without a dialog.
    EXPECT_TRUE(wait_until([&] { return db::is_offline_database_attached(database.path); }));
    EXPECT_EQ(shell->shell_dialog(), nullptr);
    EXPECT_EQ(cloud::load_cloud_session().storage_mode, StorageMode::Offline);
    click("nav-dashboard");
    EXPECT_EQ(current_view(), QStringLiteral("dashboard-view"));
}

// A sign-in result leaves the panel as `NewSession`; the shell takes it on
// the next turn of the event loop and attaches the Online file.
TEST_F(AppShellTest, ThePanelsNewSessionSwitchesTheShellToTheOnlineFile) {
    open(StorageMode::Offline);
    click("footer-zarem-cloud");
    auto* panel = qobject_cast<ui::cloud_panel::CloudPanelView*>(shell->content()->currentWidget());
    ASSERT_NE(panel, nullptr);
    // Carries what a signed-in Online session needs. The check at the end asks the panel's copy
    // whether it counts as signed in, so the fields have to pass that test.
    cloud::CloudSession s;
    s.project_url = "http://127.0.0.1:9";
    s.publishable_key = "key";
    s.access_token = "tok";
    s.user_id = "u-1";
    s.user_email = "a@example.com";
    s.role = UserRole::Sales;
    s.cloud_bound = true;
    s.storage_mode = StorageMode::Online;
    ASSERT_TRUE(cloud::save_cloud_session(s));  // as the sign-in task leaves it
    CloudPanelEvent e;
    e.kind = CloudPanelEvent::Kind::NewSession;
    e.session = s;
    Q_EMIT panel->cloud_panel_event(e);
    EXPECT_TRUE(db::is_offline_database_attached(database.path));  // queued, not inside the emit
    EXPECT_TRUE(wait_until([&] { return db::current_database_path(database.path)->filename() == "cloud_online.db"; }));
    // The shell hands the session back to the panel.
    EXPECT_TRUE(wait_until([&] { return cloud::has_cloud_sign_in(panel->controller().state().session); }));
}

// The shell's own dialogs, with recording views behind plain widgets.
class AppShellDialogsTest : public ::testing::Test {
protected:
    // The second fixture saves an Offline session first, for the same reason as open() does, and
    // builds the shell directly in order to pass its own views.
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        AppShellOptions options;
        // The widgets are bare and belong to the given parent, while the ports lead to the
        // recording object. What the shell tells its views can therefore be read from the log, and
        // a test can set answers such as `settings_dirty`.
        options.make_views = [this](QWidget* parent) {
            ModuleViewSet set;
            for (auto& w : set.widgets) w = new QWidget(parent);
            set.ports = views.ports();
            return set;
        };
        window.resize(1280, 820);
        shell = new AppShell(database, nullptr, std::move(options), &window);
        window.setCentralWidget(shell);
        window.show();
        shell->start(1280);
    }
    // Null when no dialog is open or it has no such button, so a caller checks the result or knows
    // that the dialog is up.
    QPushButton* dialog_button(const char* id) {
        return shell->shell_dialog() ? shell->shell_dialog()->findChild<QPushButton*>(QString::fromLatin1(id))
                                     : nullptr;
    }

    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    // Declared before the window, so it is destroyed after the shell, which holds ports into it.
    test_fakes::RecordingViews views;
    QMainWindow window;
    AppShell* shell = nullptr;
};

TEST_F(AppShellDialogsTest, ALostSignInClosesEveryDialogOfTheWindow) {
    // A view's dialog on the window (as the stock card is), a modeless one on
    // the shell, and one of another window that stays.
    auto* card = new QDialog(&window);
    card->setAttribute(Qt::WA_DeleteOnClose);
    card->show();
    // The card deletes itself on closing, so a plain pointer could dangle; this one turns null
    // instead.
    QPointer<QDialog> card_alive(card);
    auto* modeless = new QDialog(shell);
    modeless->show();
    QWidget other;
    auto* foreign = new QDialog(&other);
    foreign->show();
    QCoreApplication::processEvents();
    shell->close_business_dialogs();
    EXPECT_TRUE(card_alive && card->isVisible()) << "closed on the next turn, never under a handler";
    QCoreApplication::processEvents();
    // processEvents() outside a running event loop leaves deferred deletions pending, so they are
    // sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!card_alive || !card->isVisible());
    // This dialog has no delete-on-close attribute, so its pointer can still be read once it is
    // closed.
    EXPECT_FALSE(modeless->isVisible());
    EXPECT_TRUE(foreign->isVisible());
    foreign->close();
}

TEST_F(AppShellDialogsTest, UnsavedSettingsDialogButtons) {
    // `reloaded` tells the two ways of leaving apart: both end on tab 17, but only discarding has
    // to load the settings afresh.
    struct Case {
        const char* button;
        int tab_after;
        bool reloaded;
    };
    for (const Case& c : std::vector<Case>{{"settings-dirty-stay", 20, false},
                                           {"settings-dirty-discard-leave", 17, true},
                                           {"settings-dirty-save-leave", 17, false}}) {
        // Each round goes back to the settings tab before the flag is set, and clears the log
        // last, so the calls found afterwards come from the attempt to leave and not from the
        // preparation.
        shell->controller().open_shell_tab(kSettingsTab);
        views.settings_dirty = true;
        views.settings_task_running = false;
        views.clear();
        shell->controller().open_shell_tab(17);
        ASSERT_NE(shell->shell_dialog(), nullptr) << c.button;
        EXPECT_EQ(shell->shell_dialog()->objectName(), QStringLiteral("settings-dirty-dialog"));
        for (const char* id : {"settings-dirty-stay", "settings-dirty-discard-leave", "settings-dirty-save-leave"})
            EXPECT_NE(dialog_button(id), nullptr) << id;
        // The dialog is captured before the click, because afterwards shell_dialog() need not
        // return this one.
        QPointer<QDialog> d = shell->shell_dialog();
        dialog_button(c.button)->click();
        EXPECT_TRUE(wait_until([&] { return d.isNull(); })) << c.button;
        EXPECT_EQ(shell->controller().state().active_tab, c.tab_after) << c.button;
        EXPECT_EQ(views.has("settings.reload_settings_data"), c.reloaded) << c.button;
        EXPECT_EQ(shell->controller().state().dialog, ShellDialog::None) << c.button;
    }
}

TEST_F(AppShellDialogsTest, UnsavedSettingsBeforeASwitchAndEscapeCancels) {
    shell->controller().open_shell_tab(kSettingsTab);
    views.settings_dirty = true;
    shell->controller().request_storage_mode(StorageMode::Online, true);
    ASSERT_NE(shell->shell_dialog(), nullptr);
    EXPECT_EQ(shell->shell_dialog()->objectName(), QStringLiteral("storage-mode-dirty-dialog"));
    QPointer<QDialog> d = shell->shell_dialog();
    QTest::keyClick(d.data(), Qt::Key_Escape);  // like "Ở lại để lưu trước"
    EXPECT_TRUE(wait_until([&] { return d.isNull(); }));
    EXPECT_EQ(shell->controller().state().dialog, ShellDialog::None);
    EXPECT_EQ(shell->controller().session().storage_mode, StorageMode::Offline);

    // The flag is still set after Escape, so the same request asks again. This time it is
    // confirmed, and the session and the attached file have both changed by the time click()
    // returns.
    shell->controller().request_storage_mode(StorageMode::Online, true);
    dialog_button("storage-mode-dirty-confirm")->click();
    EXPECT_EQ(shell->controller().session().storage_mode, StorageMode::Online);
    EXPECT_EQ(db::current_database_path(database.path)->filename(), "cloud_online.db");
}

TEST_F(AppShellDialogsTest, WarningParagraphsAreReadInFullInTheBody) {
    struct Case {
        const char* dialog;
        const char* paragraph;
    };
    const std::vector<Case> cases = {
        {"settings-dirty-dialog", "Chọn \"Lưu & Rời đi\" để áp dụng hoặc \"Bỏ thay đổi\" để khôi phục bản gốc."},
        {"storage-mode-dirty-dialog",
         "Các thay đổi chưa lưu trong Cài đặt thuộc cơ sở dữ liệu hiện tại và sẽ bị hủy khi chuyển chế độ. Hãy ở "
         "lại để lưu trước hoặc xác nhận bỏ thay đổi."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        shell->controller().open_shell_tab(kSettingsTab);
        views.settings_dirty = true;
        // Each dialog has its own way in: leaving the settings for another tab, or asking for
        // another storage mode. The string_view makes this a comparison of text and not of
        // pointers.
        if (std::string_view(c.dialog) == "settings-dirty-dialog")
            shell->controller().open_shell_tab(17);
        else
            shell->controller().request_storage_mode(StorageMode::Online, true);
        QPointer<QDialog> d = shell->shell_dialog();
        ASSERT_TRUE(d);
        ASSERT_EQ(d->objectName().toStdString(), c.dialog);
        // Gives the layout a turn before sizes are read, since the heights below mean something
        // only once it has been applied.
        QCoreApplication::processEvents();
        auto* body = d->findChild<QLabel*>(QString::fromLatin1(c.dialog) + QStringLiteral("-body"));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->text(), QString::fromUtf8(c.paragraph));
        EXPECT_TRUE(body->wordWrap());
        EXPECT_TRUE(body->isVisible());
        // Wrapped to its width, all of it fits in the height it was given.
        EXPECT_LE(body->heightForWidth(body->width()), body->height());
        EXPECT_LE(body->width(), d->width());
        EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("header-subtitle")), nullptr) << "no one-line copy";
        QTest::keyClick(d.data(), Qt::Key_Escape);
        EXPECT_TRUE(wait_until([&] { return d.isNull(); }));
        views.settings_dirty = false;
    }
}

}  // namespace
}  // namespace zarem::app
