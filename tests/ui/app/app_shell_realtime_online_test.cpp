// The real shell, offscreen, Online and signed in against the cloud double:
// the Realtime worker it starts joins the channel and the shell shows it;
// a sign-out in the shell disconnects.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "cloud/realtime/realtime_client.h"
#include "cloud/session.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/app/shell_controller.h"

namespace zarem::app {
namespace {

using namespace std::chrono_literals;

template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return done();
}

TEST(AppShellRealtimeOnline, SignedInShowsRealtimeConnectedAndASignOutDisconnects) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    test::TempDataDir dir;
    cloud::reset_realtime_for_tests();
    RealtimeHub::instance().reset_for_tests();
    cloud::RealtimeSettings settings;
    settings.session_check = 150ms;
    std::atomic<int> requests{0};
    settings.request_sync = [&](const db::SharedDatabase&, std::chrono::milliseconds) { ++requests; };
    cloud::set_realtime_settings(settings);
    // As the program's start-up does.
    RealtimeHub::instance().set_thread_starter([] { return cloud::start_realtime_worker(); });

    auto project = cloud.new_project();
    ASSERT_TRUE(project);
    test::SeedUser u;
    u.email = "ketoan@zarem.test";
    u.role = UserRole::Accountant;
    auto seeded = project->seed({u});
    ASSERT_TRUE(seeded);
    ASSERT_TRUE(project->sign_in(seeded->users[0], UserRole::Accountant));
    auto database = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);

    {
        auto opened = open_main_window(database, StorageMode::Online);
        ASSERT_TRUE(opened);
        std::unique_ptr<MainWindow> window(*opened);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        AppShell* shell = install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        EXPECT_TRUE(RealtimeHub::instance().running());
        ASSERT_TRUE(wait_until([&] { return shell->controller().state().realtime_connected; }));
        EXPECT_TRUE(cloud::realtime_connected.load());
        auto log = project->ws_log();
        ASSERT_TRUE(log);
        EXPECT_FALSE(log->empty());

        // A signal from another machine asks for a sync from the worker itself.
        ASSERT_TRUE(project->pulse());
        ASSERT_TRUE(wait_until([&] { return requests.load() == 1; }));

        // The account panel's sign-out reaches the shell as a new session.
        cloud::CloudSession session = cloud::load_cloud_session();
        ASSERT_TRUE(cloud::clear_cloud_sign_in_and_save(session));
        CloudPanelEvent event;
        event.kind = CloudPanelEvent::Kind::NewSession;
        event.session = session;
        shell->controller().on_cloud_panel_event(event);
        EXPECT_FALSE(cloud::realtime_connected.load());
        EXPECT_FALSE(cloud::current_realtime_listener().database);
        ASSERT_TRUE(wait_until([&] { return !shell->controller().state().realtime_connected; }));
        // And it stays so: the worker idles.
        QTest::qWait(500);
        EXPECT_FALSE(cloud::realtime_connected.load());
    }
    const auto t = std::chrono::steady_clock::now();
    EXPECT_TRUE(cloud::shutdown_realtime_worker());
    EXPECT_LT(std::chrono::steady_clock::now() - t, 2s);
    cloud::reset_realtime_for_tests();
    RealtimeHub::instance().reset_for_tests();
}

}  // namespace
}  // namespace zarem::app
