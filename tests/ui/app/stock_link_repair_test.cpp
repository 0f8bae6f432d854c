/*
 * Drives the stock link repair inside a shell window on a temporary database and checks what the
 * user gets: a banner, a toast, reloaded views and a window that keeps answering. A test opens the
 * shell, clears the recorded view calls, starts a run from two steps (needed, repair) and pumps
 * events until the run says it is finished. The steps are the real ones for the database or
 * lambdas in their place, so a test can freeze the progress or force an error. The start-up test
 * opens no shell and looks only at the database.
 */
#include "ui/app/stock_link_repair.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "db/reader_pool.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/app/shell_fakes.h"
#include "ui/app/startup.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"

namespace zarem::app {
namespace {

// Runs the event loop on this thread while it polls, because results and timers queued for the
// window arrive only that way. done() is called repeatedly, so it must be free of side effects. A
// timeout returns the last answer instead of failing, which is why callers wrap this in
// ASSERT_TRUE.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

QStringList toast_texts(QWidget* window) {
    QStringList out;
    for (auto* t : ui::ToastHost::for_window(window)->toasts()) out << t->message();
    return out;
}

// A failed ASSERT_TRUE returns from this helper only: the test is marked as failed, but its body
// goes on.
void exec_sql(const db::SharedDatabase& database, const char* sql) {
    auto db = db::lock_database(database);
    ASSERT_TRUE(db);
    auto done = (*db)->exec(sql);
    ASSERT_TRUE(done) << done.error().full_text();
}

// Gives -1 when the lock fails, the query fails or the result holds no value. No COUNT can be
// negative, so an error never passes for an expected number.
std::int64_t count(const db::SharedDatabase& database, const char* sql) {
    auto db = db::lock_database(database);
    if (!db) return -1;
    return (*db)->query_i64(sql).value_or(std::nullopt).value_or(-1);
}

// Two items in stock and three open lines that name them by SKU only: the
// file a repair has work on.
constexpr const char* kNeedsRepairSql =
    "INSERT INTO catalog_items (id, sku, name, stock_qty, reserved_qty) VALUES "
    "(1, 'VB-01', 'Van bi', 10, 0), (2, 'DH-02', 'Đồng hồ áp suất', 4, 0);"
    "INSERT INTO sales_orders (id, so_code, created_at) VALUES (1, 'SO-1', '2025-03-01 09:00:00'), "
    "(2, 'SO-2', '2025-03-02 09:00:00');"
    "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty) VALUES "
    "(1, 'vb-01', 'Van bi', 3), (2, ' VB-01 ', 'Van bi', 2), (2, 'DH-02', 'Đồng hồ', 1);";
// The seed leaves out catalog_item_id, so this reads 3 before a repair and 0 after it. Reaching 0
// means that 'vb-01' and ' VB-01 ' were both linked, despite the case and the outer spaces.
constexpr const char* kUnlinkedSql = "SELECT COUNT(*) FROM sales_order_items WHERE catalog_item_id IS NULL";

// A repair the test lets go of: it holds the real writer lock (as the real
// one does for its whole run), reports its progress and waits.
struct HeldRepair {
    // Guards both flags, which the test thread and the thread running the repair share.
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool released = false;

    // The flag is set under the mutex and the waiter tests it as its predicate, so a release that
    // comes before the wait is not lost.
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool is_running() {
        std::lock_guard lock(mutex);
        return running;
    }
};

// Members are destroyed in reverse order: the window goes first and takes the shell with it, then
// the view recorder whose ports the shell uses, then the database, and the folder last.
class StockLinkRepairTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
    }
    void open_shell() {
        AppShellOptions options;
        // Plain widgets fill the places of the module views, while the ports lead to the recorder,
        // so a reload shows up as a log entry.
        options.make_views = [this](QWidget* parent) {
            ModuleViewSet set;
            for (auto& w : set.widgets) w = new QWidget(parent);
            set.ports = views.ports();
            return set;
        };
        window.resize(1280, 820);
        shell = new AppShell(database, nullptr, std::move(options), &window);
        // The window owns the shell from here on, so the fixture never deletes the raw pointer.
        window.setCentralWidget(shell);
        window.show();
        shell->start(1280);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Looks the banner up by object name on each call, so nullptr means that no such child exists.
    // A banner merely scheduled for deletion is still found.
    StockLinkRepairBanner* banner() const { return window.findChild<StockLinkRepairBanner*>("stock-repair-banner"); }
    void TearDown() override {
        // Background tasks may still use the database, so they have to end before the members go.
        // Deferred deletes are sent by hand because no exec() loop runs here to handle them.
        ui::background_pool().waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    test_fakes::RecordingViews views;
    QMainWindow window;
    AppShell* shell = nullptr;
};

// The start-up opens and migrates the file without repairing it: the
// window does not wait for seconds of linking.
TEST_F(StockLinkRepairTest, TheStartUpOpeningLeavesTheRepairForTheWindow) {
    exec_sql(database, kNeedsRepairSql);
    database = {};  // the start-up opens the file afresh

    auto opening = StartupDatabaseOpening::start();
    ASSERT_TRUE(opening) << opening.error().full_text();
    ASSERT_TRUE((*opening)->wait());
    const db::SharedDatabase& opened = (*opening)->plan().database;
    EXPECT_EQ(count(opened, kUnlinkedSql), 3) << "repaired before the window";
    // The program's own cell lends readers once the file is ready.
    auto lease = db::lease_reader(opened);
    EXPECT_TRUE(lease.has_value()) << "no readers on the start-up database";
}

TEST_F(StockLinkRepairTest, TheRealRepairRunsInTheWindowAndEveryViewReloads) {
    exec_sql(database, kNeedsRepairSql);
    open_shell();
    views.clear();
    auto* run = StockLinkRepairRun::start(*shell, stock_link_repair_steps(database));
    ASSERT_TRUE(wait_until([&] { return run->finished(); }));
    EXPECT_EQ(count(database, kUnlinkedSql), 0);
    // VB-01 is reserved 3 + 2 = 5 and DH-02 is reserved 1, which makes 6. The CAST hands query_i64
    // an integer.
    EXPECT_EQ(count(database, "SELECT CAST(SUM(reserved_qty) AS INTEGER) FROM catalog_items"), 6);
    for (const char* reload : {"dashboard.reload_dashboard_data", "quotes.reload_quotes_view_data",
                               "procurement.reload_procurement_data", "finance.reload_finance_data",
                               "catalog.reload_catalog_items", "inventory.reload_inventory_view",
                               "customers.reload_customer_list"})
        EXPECT_TRUE(views.has(reload)) << reload;
    EXPECT_TRUE(toast_texts(&window).contains(QString::fromUtf8(kStockRepairDoneText)));
    // Carries out a pending deleteLater first, otherwise the lookup by name could still find a
    // banner on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(banner(), nullptr) << "the banner stays after the repair";
}

TEST_F(StockLinkRepairTest, AFileThatNeedsNothingShowsNothingAndReloadsNothing) {
    open_shell();
    views.clear();
    bool repaired = false;
    StockLinkRepairSteps steps = stock_link_repair_steps(database);
    auto real = steps.repair;
    // Only the repair step is wrapped, to record whether it runs; the real check still decides
    // that there is no work.
    steps.repair = [&repaired, real](const db::StockRepairProgress& p) {
        repaired = true;
        return real(p);
    };
    auto* run = StockLinkRepairRun::start(*shell, std::move(steps));
    ASSERT_TRUE(wait_until([&] { return run->finished(); }));
    EXPECT_FALSE(repaired);
    EXPECT_EQ(banner(), nullptr);
    // The streamed text is evaluated only when the check fails, and then the log has an entry, so
    // front() is valid.
    EXPECT_TRUE(views.with_prefix("").empty()) << views.log.front();
    EXPECT_TRUE(toast_texts(&window).isEmpty());
}

// While the repair holds the writer, the window shows how far it is and
// goes on answering: the sidebar still switches views.
TEST_F(StockLinkRepairTest, ProgressShowsWhileTheWindowStaysResponsive) {
    open_shell();
    auto held = std::make_shared<HeldRepair>();
    StockLinkRepairSteps steps;
    steps.needed = [] { return Result<bool>(true); };
    // The local db keeps the writer locked until the lambda returns. 3/8 is reported before
    // running is set, so is_running() means the report was sent, but the banner shows it only
    // after events are handled; the wait below therefore checks the bar's maximum too.
    steps.repair = [held, database = database](const db::StockRepairProgress& progress) -> Result<double> {
        auto db = ZTRY(db::lock_database(database));
        progress(0, 0);
        progress(3, 8);
        std::unique_lock lock(held->mutex);
        held->running = true;
        held->changed.wait(lock, [&] { return held->released; });
        progress(8, 8);
        return 5.0;
    };
    // Measured before the run starts, so the later comparison shows whether the banner moved the
    // views.
    const QRect views_at(shell->content()->mapTo(&window, QPoint(0, 0)), shell->content()->size());
    auto* run = StockLinkRepairRun::start(*shell, std::move(steps));
    ASSERT_TRUE(wait_until([&] { return held->is_running() && banner() && banner()->bar()->maximum() == 8; }));
    // Becomes null if the banner is deleted, so it can still be asked about after the run ends.
    QPointer<StockLinkRepairBanner> shown = banner();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->bar()->value(), 3);
    EXPECT_TRUE(shown->text()->text().contains(QStringLiteral("3/8 mặt hàng"))) << shown->text()->text().toStdString();
    // Over the views, inside the window, and the views where they were: a
    // banner put above them pushed the page down under the user's typing.
    QCoreApplication::processEvents();
    // A second round, since handling one batch of layout events can post another before the
    // geometry settles.
    QCoreApplication::processEvents();
    const QRect banner_at(shown->mapTo(&window, QPoint(0, 0)), shown->size());
    EXPECT_TRUE(views_at.contains(banner_at)) << banner_at.x() << "," << banner_at.y() << " " << banner_at.width()
                                              << "x" << banner_at.height();
    EXPECT_GT(banner_at.height(), 0);
    EXPECT_EQ(QRect(shell->content()->mapTo(&window, QPoint(0, 0)), shell->content()->size()), views_at);

    // The event loop answers within a few milliseconds, and a click lands.
    QElapsedTimer timer;
    timer.start();
    bool fired = false;
    QTimer::singleShot(5, [&] { fired = true; });
    ASSERT_TRUE(wait_until([&] { return fired; }, 1000));
    // The wait allows 1000 ms but this limit is 500, so a window that stalls for 700 ms fails
    // here.
    EXPECT_LT(timer.elapsed(), 500);
    views.clear();
    const auto before = shell->controller().state().active_section;
    auto* nav = window.findChild<QAbstractButton*>(QStringLiteral("nav-settings"));
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(nav->isVisible());
    QTest::mouseClick(nav, Qt::LeftButton);
    EXPECT_NE(shell->controller().state().active_section, before);
    // Proves that the click landed while the repair still held the writer, not after it had ended.
    EXPECT_FALSE(run->finished());

    held->release();
    ASSERT_TRUE(wait_until([&] { return run->finished(); }));
    EXPECT_TRUE(views.has("catalog.reload_catalog_items"));
    EXPECT_TRUE(shown.isNull() || !shown->isVisible()) << "the banner stays after the repair";
}

TEST_F(StockLinkRepairTest, AFailedRepairSaysWhyAndReloadsNothing) {
    open_shell();
    views.clear();
    StockLinkRepairSteps steps;
    steps.needed = [] { return Result<bool>(true); };
    steps.repair = [](const db::StockRepairProgress&) -> Result<double> {
        return fail("Lỗi SQLite", "database is locked");
    };
    auto* run = StockLinkRepairRun::start(*shell, std::move(steps));
    ASSERT_TRUE(wait_until([&] { return run->finished(); }));
    EXPECT_TRUE(views.log.empty());
    const QStringList toasts = toast_texts(&window);
    // Asserted, not expected, because front() below needs an entry.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.front().startsWith(QString::fromUtf8(kStockRepairFailedPrefix))) << toasts.front().toStdString();
    EXPECT_TRUE(toasts.front().contains(QStringLiteral("database is locked")));
}

}  // namespace
}  // namespace zarem::app
