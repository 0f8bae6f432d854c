// The shell's hooks as the running program installs them: the same values
// the automatic sync's status holds, and the unsynced count and purges over
// the real database; and the window's switch to Offline, whose count runs
// off the UI thread.
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/b2b_ops/sync_local/unsynced_rows.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/app/storage_switch.h"
#include "ui/common/background_task.h"

namespace zarem::app {
namespace {

// The first two tests call the functions held in a CloudSyncHooks value directly, one against
// outcomes stored in the automatic sync's shared state, the other against rows in a temporary
// database. The ShellSwitchTest tests open a window with its shell and drive the storage mode
// through the shell's controller. Each goes Online first, since the question about unsynced rows
// comes up on the way back to Offline. That way back ends later, so they wait while handling
// events, then check the dialog, the attached database file and the saved session.
TEST(SyncStatusHooks, ShowTheAutomaticSyncsStatus) {
    test::TempDataDir dir;
    // The status is shared by the whole process, so it is cleared here for the comparison with a
    // default ShellSyncStatus and again at the end for the next test.
    cloud::reset_cloud_auto_sync_for_tests();
    const CloudSyncHooks hooks = cloud_sync_status_hooks();
    ASSERT_TRUE(hooks.read_cloud_sync_status);
    ASSERT_TRUE(hooks.completed_sync_runs);
    EXPECT_EQ(hooks.read_cloud_sync_status(), ShellSyncStatus{});

    // A success followed by a failure: the failure must keep the success's summary and time and
    // add its error. Two outcomes are stored, yet the expected run count is 1.
    cloud::store_cloud_sync_outcome(cloud::CloudSyncSummary{.pushed_customers = 2}, true, true);
    cloud::store_cloud_sync_outcome(fail("Mất kết nối"), false, false);
    const ShellSyncStatus s = hooks.read_cloud_sync_status();
    const cloud::CloudSyncStatus raw = cloud::read_cloud_sync_status();
    EXPECT_TRUE(s.has_summary);
    EXPECT_EQ(s.summary.pushed_customers, 2u);
    // The time isn't known beforehand, so it is compared with the one in the sync's own status.
    EXPECT_EQ(s.last_success_at, raw.last_success_at.value());
    EXPECT_EQ(s.last_error, "Mất kết nối");
    EXPECT_EQ(s.completed_runs, 1u);
    EXPECT_EQ(hooks.completed_sync_runs(), 1u);
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.pending);
    EXPECT_EQ(s.last_outcome, 0);
    EXPECT_EQ(s.last_push_outcome, 0);

    // A manual full run shows in the two outcome flags.
    cloud::store_cloud_sync_outcome(cloud::CloudSyncSummary{}, true, true);
    const ShellSyncStatus manual = hooks.read_cloud_sync_status();
    EXPECT_EQ(manual.last_outcome, 1);
    EXPECT_EQ(manual.last_push_outcome, 1);
    EXPECT_FALSE(manual.last_error);
    cloud::reset_cloud_auto_sync_for_tests();
}


// Handles events on the calling thread until done() holds or ms have passed; sleeping alone would
// leave results posted to this thread undelivered. done() runs many times and once more for the
// return value, so it must be cheap to repeat, and a condition met in the last pass still counts.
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

// The guard keeps the connection locked until the return. A failed ASSERT here leaves only this
// helper; the calling test goes on.
void exec(const db::SharedDatabase& database, const char* sql) {
    auto guard = db::lock_database(database);
    ASSERT_TRUE(guard);
    auto done = (*guard)->exec(sql);
    ASSERT_TRUE(done) << done.error().full_text();
}

TEST(SyncStatusHooks, CountAndPurgeTheRealDatabase) {
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir);
    const CloudSyncHooks hooks = cloud_sync_status_hooks();
    ASSERT_TRUE(hooks.count_unsynced_rows);
    ASSERT_TRUE(hooks.purge_purchasing_and_ap_rows);
    ASSERT_TRUE(hooks.purge_rows_outside_sales_scope);
    // The count before the inserts is the baseline, so rows that opening the database may have
    // left don't matter.
    auto before = hooks.count_unsynced_rows(database);
    ASSERT_TRUE(before) << before.error().full_text();
    exec(database,
         "INSERT INTO suppliers (id, name) VALUES (1, 'NCC');"
         "INSERT INTO quotes (id, quote_code, issue_date, created_by_id) VALUES (1, 'BG-KHAC', 'd', 'u-khac'), "
         "(2, 'BG-CUA-TOI', 'd', 'u-toi');");
    auto after = hooks.count_unsynced_rows(database);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, *before + 3);
    ASSERT_TRUE(hooks.purge_purchasing_and_ap_rows(database));
    ASSERT_TRUE(hooks.purge_rows_outside_sales_scope(database, "u-toi"));
    auto left = hooks.count_unsynced_rows(database);
    ASSERT_TRUE(left);
    // One supplier and two quotes add 3. The purges take the supplier and quote 1, leaving quote 2
    // of 'u-toi': 3 - 2 = 1. Purged rows must not count as new changes waiting to be sent, or the
    // number would stay higher.
    EXPECT_EQ(*left, *before + 1) << "the supplier and the other user's quotation are gone";
}

// A window on a real data folder, its shell built as install_app_shell
// builds it or over the hooks a test gives.
class ShellSwitchTest : public ::testing::Test {
protected:
    void open(std::optional<CloudSyncHooks> hooks = std::nullopt) {
        // Saved before the window opens, so the stored mode agrees with the Offline database it is
        // given.
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window; if closing it deleted it as well, the pointer would
        // delete it a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        if (hooks) {
            AppShellOptions options;
            options.services = std::make_unique<DefaultShellServices>(window->database(), std::move(*hooks));
            shell = new AppShell(window->database(), window->shell_loads(), std::move(options), window->root());
            if (QWidget* previous = window->set_shell_content(shell)) previous->deleteLater();
            shell->start(window->width());
        } else {
            shell = install_app_shell(*window);
        }
        ASSERT_NE(shell, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void go_online() {
        shell->controller().request_storage_mode(StorageMode::Online, true);
        // Checked without handling events in between: the change to Online must be complete when
        // the request returns.
        ASSERT_EQ(db::current_database_path(database.path)->filename(), "cloud_online.db");
    }
    QString dialog_text() const {
        QDialog* d = shell->shell_dialog();
        if (!d) return {};
        QString all;
        for (auto* l : d->findChildren<QLabel*>()) all += l->text() + QLatin1Char('\n');
        return all;
    }
    // The order matters: the window goes first, then the pool finishes tasks that may still use
    // the database, which is destroyed only after TearDown. No event loop runs afterwards, so
    // objects waiting on deleteLater are deleted by the explicit send.
    void TearDown() override {
        window.reset();
        ui::background_pool().waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Members are destroyed in reverse order, so the folder outlives the database opened in it.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<MainWindow> window;
    AppShell* shell = nullptr;
};

TEST_F(ShellSwitchTest, GoingOnlineForgetsAllThreePullKeys) {
    {
        // The Online copy from an earlier session still holds a pull window.
        db::SharedDatabase online = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);
        // Written through a handle of its own, which the inner scope drops before the window
        // opens.
        for (const std::string_view key : db::kCloudPullCursorKeys)
            ASSERT_TRUE(db::set_app_meta_value(online, key, "old"));
    }
    open();
    go_online();
    for (const std::string_view key : db::kCloudPullCursorKeys) {
        // The outer result says the read worked; the inner nullopt says the key is absent, not
        // merely empty.
        auto v = db::get_app_meta_value(database, key);
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, std::nullopt) << key;
    }
}

TEST_F(ShellSwitchTest, OfflineWithUnsyncedRowsAsksWithTheirNumberWithNoneSwitches) {
    open();
    go_online();
    // Nothing waiting: no dialog.
    auto none = db::count_unsynced_rows(database);
    ASSERT_TRUE(none);
    ASSERT_EQ(*none, 0u) << "a fresh Online copy has nothing waiting";
    shell->controller().request_storage_mode(StorageMode::Offline, true);
    ASSERT_TRUE(wait_until([&] { return db::is_offline_database_attached(database.path); }));
    EXPECT_EQ(shell->shell_dialog(), nullptr);
    // Back to the Online copy, so that the new customers are inserted there.
    go_online();
    exec(database, "INSERT INTO customers (name) VALUES ('Khách mới'), ('Khách mới 2')");
    const auto waiting = db::count_unsynced_rows(database);
    ASSERT_TRUE(waiting);
    ASSERT_GT(*waiting, 0u);

    // The count is held up by another thread's hold on the connection (a
    // sync run's merge): the window keeps handling events meanwhile.
    std::promise<void> release;
    // Shows that the holder has the lock before the request is made; otherwise the count could get
    // in first and finish without waiting.
    std::atomic<bool> held = false;
    std::thread holder([&, done = release.get_future()]() mutable {
        auto guard = db::lock_database(database);
        held = true;
        done.wait();
    });
    ASSERT_TRUE(wait_until([&] { return held.load(); }));
    shell->controller().request_storage_mode(StorageMode::Offline, true);
    bool timer_fired = false;
    // Fires only if this thread returns to its event loop, which it couldn't do while blocked on
    // the lock.
    QTimer::singleShot(30, shell, [&] { timer_fired = true; });
    EXPECT_TRUE(wait_until([&] { return timer_fired; }, 2000)) << "the UI thread is not waiting for the lock";
    EXPECT_EQ(shell->shell_dialog(), nullptr);
    shell->controller().request_storage_mode(StorageMode::Offline, true);  // a second click meanwhile
    // Must come before join(): the holder waits for this value, so joining first would never end.
    release.set_value();
    holder.join();

    ASSERT_TRUE(wait_until([&] { return shell->shell_dialog() != nullptr; }));
    QDialog* dialog = shell->shell_dialog();
    EXPECT_EQ(dialog->objectName(), QStringLiteral("unsynced-rows-dialog"));
    EXPECT_TRUE(dialog_text().contains(QString::fromStdString("Còn " + std::to_string(*waiting) + " thay đổi cục bộ")))
        << dialog_text().toStdString();
    // The second request opened nothing of its own.
    QTest::qWait(50);
    EXPECT_EQ(shell->shell_dialog(), dialog);
    EXPECT_EQ(window->findChildren<QDialog*>(QStringLiteral("unsynced-rows-dialog")).size(), 1);

    auto* stay = dialog->findChild<QPushButton*>(QStringLiteral("unsynced-stay"));
    ASSERT_NE(stay, nullptr);
    QTest::mouseClick(stay, Qt::LeftButton);
    EXPECT_EQ(cloud::load_cloud_session().storage_mode, StorageMode::Online);
    // Staying changes neither the saved mode nor the attached file.
    EXPECT_FALSE(db::is_offline_database_attached(database.path));
}

TEST_F(ShellSwitchTest, AFailingCountAsksSayingTheNumberIsUnknown) {
    CloudSyncHooks hooks = cloud_sync_status_hooks();
    // Only the count is replaced; the other hooks remain those of the running program.
    hooks.count_unsynced_rows = [](const db::SharedDatabase&) -> Result<std::int64_t> {
        return fail("Lỗi khóa kết nối SQLite");
    };
    open(std::move(hooks));
    go_online();
    shell->controller().request_storage_mode(StorageMode::Offline, true);
    ASSERT_TRUE(wait_until([&] { return shell->shell_dialog() != nullptr; }));
    EXPECT_TRUE(dialog_text().contains(QStringLiteral("Còn không xác định thay đổi cục bộ"))) << dialog_text().toStdString();
    auto* go = shell->shell_dialog()->findChild<QPushButton*>(QStringLiteral("unsynced-switch-offline"));
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->text(), QStringLiteral("Vẫn chuyển sang Offline"));
    QTest::mouseClick(go, Qt::LeftButton);
    // A failed count is not taken as zero: the user is asked, and confirming still switches both
    // the attached file and the saved mode.
    EXPECT_TRUE(db::is_offline_database_attached(database.path));
    EXPECT_EQ(cloud::load_cloud_session().storage_mode, StorageMode::Offline);
}

}  // namespace
}  // namespace zarem::app
