// The panel's controller runs its counts and tasks off the UI thread and
// drops what arrives for an owner that is gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "cloud/session.h"
#include "db/connection.h"
#include "support/test_support.h"
#include "ui/cloud_panel/cloud_panel_controller.h"

namespace zarem::ui::cloud_panel {
namespace {

// Polls done() while letting the Qt event loop run, because a result posted back to this thread is
// delivered only when it processes events. The condition is tested before the clock, so one that
// already holds returns true whatever ms is; after ms it gives up with false.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

cloud::CloudSession online_sales() {
    cloud::CloudSession s;
    s.project_url = "https://abc.supabase.co";
    s.publishable_key = "key";
    s.access_token = "tok";
    s.user_id = "u-1";
    s.role = UserRole::Sales;
    s.cloud_bound = true;
    s.storage_mode = StorageMode::Online;
    return s;
}

TEST(CloudPanelController, TheSignOutCountWaitsOffTheUiThreadAndThenAsks) {
    test::TempDataDir dir;
    auto database = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);
    {
        // The inner scope gives the connection back before the panel is built; the panel's own
        // count needs the same lock.
        auto conn = db::lock_database(database);
        ASSERT_TRUE(conn);
        ASSERT_TRUE((*conn)->exec("INSERT INTO customers(name) VALUES ('Khách chưa đẩy');"));
    }
    std::optional<SignOutConfirmation> asked;
    CloudPanelHooks hooks;
    hooks.open_sign_out_confirmation = [&](const SignOutConfirmation& c) { asked = c; };
    CloudPanelController panel(database, online_sales(), UiPrefs{}, hooks);
    // Lets the count the panel starts by itself finish first, so the lock taken next holds up just
    // the sign-out count.
    ASSERT_TRUE(wait_until([&] { return panel.state().unsynced_count == 1; }));

    // A sync's merge holds the connection for its whole transaction.
    auto held = std::make_unique<db::DbGuard>(std::move(*db::lock_database(database)));
    QElapsedTimer timer;
    timer.start();
    panel.request_cloud_sign_out();
    EXPECT_LT(timer.elapsed(), 200);
    EXPECT_TRUE(panel.state().sign_out_counting);
    panel.request_cloud_sign_out();  // ignored while it counts
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(asked);
    held.reset();
    ASSERT_TRUE(wait_until([&] { return asked.has_value(); }));
    // The 1 is the customer inserted above. The question is open and no sign-out runs yet, so
    // auth_busy is down.
    EXPECT_EQ(asked->count, std::optional<std::uint64_t>(1));
    EXPECT_FALSE(panel.state().auth_busy);
}

TEST(CloudPanelController, AResultForAPanelThatIsGoneIsDropped) {
    test::TempDataDir dir;
    auto database = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);
    int rerenders = 0;
    CloudPanelHooks hooks;
    hooks.rerender = [&] { ++rerenders; };
    // Locked before the panel exists, so a count it starts cannot finish before panel.reset().
    // Releasing the lock first would let the result arrive while its owner still lives.
    auto held = std::make_unique<db::DbGuard>(std::move(*db::lock_database(database)));
    auto panel = std::make_unique<CloudPanelController>(database, online_sales(), UiPrefs{}, hooks);
    panel.reset();
    held.reset();
    // The count finishes on the pool; nothing reaches the gone panel.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Anything the pool queued for this thread would be delivered here; without this call
    // rerenders would stay 0 whatever was posted.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(rerenders, 0);
}

}  // namespace
}  // namespace zarem::ui::cloud_panel
