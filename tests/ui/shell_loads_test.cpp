#include "ui/app/shell_loads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <fstream>
#include <latch>

#include <gtest/gtest.h>

#include "models/company_settings.h"
#include "support/test_support.h"

namespace zarem::app {
namespace {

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
void idle(int ms) { wait_until([] { return false; }, ms); }

// Counts the emissions of one signal.
struct SignalCount {
    int n = 0;
    template <class Sender, class Signal>
    SignalCount(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, [this] { ++n; });
    }
    int count() const { return n; }
};

TEST(ShellLoads, OnlyTheNewestBrandingLoadApplies) {
    std::latch release_first(1);
    std::atomic<int> calls{0};
    ShellLoads loads(
        [&] {
            if (calls.fetch_add(1) == 0) {
                release_first.wait();
                return ShellBranding{"Cũ", "", false};
            }
            return ShellBranding{"Mới", "", false};
        },
        {});
    SignalCount changed(&loads, &ShellLoads::branding_changed);
    loads.reload_shell_branding();
    while (calls.load() == 0) QThread::msleep(1);  // the first load is running
    loads.reload_shell_branding();
    ASSERT_TRUE(wait_until([&] { return changed.count() == 1; }));
    release_first.count_down();
    idle(80);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(loads.branding().company_name, "Mới");

    loads.reload_shell_branding();  // the same result again: no signal
    idle(80);
    EXPECT_EQ(changed.count(), 1);
}

TEST(ShellLoads, BadgesClampNegativesAndStopWhenSignInIsRequired) {
    std::atomic<int> loads_run{0};
    ShellLoads loads({}, [&](UserRole, const std::string&) {
        ++loads_run;
        SidebarBadgeCounts c;
        c.quotes_badge = 4;
        c.rma_badge = -3;
        return c;
    });
    SignalCount changed(&loads, &ShellLoads::badges_changed);
    loads.reload_sidebar_badges(UserRole::Sales, "u1", false);
    ASSERT_TRUE(wait_until([&] { return changed.count() == 1; }));
    EXPECT_EQ(loads.badges().quotes_badge, 4);
    EXPECT_EQ(loads.badges().rma_badge, 0);

    loads.reload_sidebar_badges(UserRole::Sales, "__online_signed_out__", true);
    EXPECT_EQ(changed.count(), 2);  // at once, without a load
    EXPECT_EQ(loads.badges(), SidebarBadgeCounts{});
    loads.reload_sidebar_badges(UserRole::Sales, "__online_signed_out__", true);
    EXPECT_EQ(changed.count(), 2);  // already zero: no signal
    idle(50);
    EXPECT_EQ(loads_run.load(), 1);
}

TEST(ShellLoads, BrandingReadsTheCompanySettings) {
    test::TempDataDir dir;
    auto db = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    ShellBranding b = load_shell_branding(db);
    EXPECT_EQ(b.company_name, default_company_settings().name);
    EXPECT_FALSE(b.logo_exists);
}

TEST(ShellStatusPoller, TicksUntilTheWindowIsGone) {
    auto* window = new QObject();
    QObject shell;
    int refreshes = 0;
    ShellStatusPoller poller(window, &shell, [&](std::uint32_t& tick) {
        ++refreshes;
        ++tick;
    });
    ASSERT_TRUE(wait_until([&] { return refreshes >= 2; }, 2000));
    EXPECT_EQ(poller.tick(), static_cast<std::uint32_t>(refreshes));
    delete window;
    const int before = refreshes;
    idle(600);
    EXPECT_LE(refreshes, before + 0);
    EXPECT_FALSE(poller.running());
}

}  // namespace
}  // namespace zarem::app
