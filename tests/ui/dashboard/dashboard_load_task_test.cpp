/*
 * Runs the two-step dashboard load on background threads against a real test database and checks
 * what is handed back, when, and with which generation. A gate inside the customer credit reader
 * stops the second step, so the state between the two hand-backs can be observed. The same request
 * is then run as unwanted, with a deleted owner and with a failing first step.
 */
#include "ui/dashboard/dashboard_load_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/common/background_task.h"

namespace zarem::ui::dashboard {
namespace {

// Keeps the Qt event loop turning while it waits, since results are delivered on this thread. The
// last call of done() decides, so a condition met right at the deadline still counts.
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

// A receivable reader that waits until the test lets it go.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> entered{0};
    // Sets open under the mutex so that a reader about to wait cannot miss the signal. The gate is
    // not closed again, so later loads pass straight through.
    void release() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
};

struct Handed {
    std::uint64_t generation;
    Result<b2b::DashboardData> outcome;
};

TEST(DashboardLoadTask, TheFirstHandBackComesWhileTheSummariesAreStillRead) {
    test::TempDataDir dir;
    test::TestClock clock;
    auto db = test::open_test_database(dir);
    {
        // The lock lives in its own block and is given back before the loader needs the
        // connection.
        auto g = db::lock_database(db);
        ASSERT_TRUE((*g)->exec("INSERT INTO customers (id, name) VALUES (1, 'Khách');"
                               "INSERT INTO sales_orders (id, so_code, customer_id, total_amount, created_at) "
                               "  VALUES (1, 'SO-1', 1, 500, '2025-03-02 08:00:00');"
                               "INSERT INTO quotes (quote_code, issue_date) VALUES ('BG-1', '2025-03-01');"));
    }
    auto gate = std::make_shared<Gate>();
    b2b::DashboardSummaryReaders readers = b2b::default_dashboard_summary_readers();
    // Counts the entry, waits, then does the real read, so the final figures stay comparable with
    // a normal load.
    readers.customer_credit = [gate](const db::SharedDatabase& s, UserRole r, std::string_view u) {
        ++gate->entered;
        std::unique_lock lock(gate->m);
        gate->cv.wait(lock, [&] { return gate->open; });
        return b2b::load_customer_credit_summaries_for_role(s, r, u);
    };
    DashboardLoadSteps steps = default_dashboard_load_steps();
    steps.second = [readers](const b2b::DashboardLoadRequest& r, b2b::DashboardFirstStep first) {
        return b2b::load_dashboard_second_step(r, std::move(first), readers);
    };

    QObject owner;
    std::vector<Handed> handed;
    const auto deliver = [&](std::uint64_t g, Result<b2b::DashboardData> o) { handed.push_back({g, std::move(o)}); };
    const auto request =
        b2b::make_dashboard_load_request(db, UserRole::Admin, "", b2b::DashboardPeriod::ThisMonth, b2b::dashboard_today());
    run_dashboard_load(&owner, request, 7, deliver, {}, steps);
    // Both conditions together prove the order: one result is here while the reader is still stuck
    // behind the gate.
    ASSERT_TRUE(wait_until([&] { return handed.size() == 1 && gate->entered.load() == 1; }));
    ASSERT_TRUE(handed[0].outcome);
    EXPECT_EQ(handed[0].generation, 7u);
    EXPECT_TRUE(handed[0].outcome->later_figures_pending);
    EXPECT_EQ(handed[0].outcome->stats.sales_order_value, 500);
    EXPECT_EQ(handed[0].outcome->recent_quotes.size(), 1u);
    gate->release();
    ASSERT_TRUE(wait_until([&] { return handed.size() == 2; }));
    ASSERT_TRUE(handed[1].outcome);
    EXPECT_FALSE(handed[1].outcome->later_figures_pending);
    // The load done in one go serves as the reference for the two-step result.
    auto whole = b2b::load_dashboard_data(request);
    ASSERT_TRUE(whole);
    EXPECT_EQ(handed[1].outcome->stats, whole->stats);

    // A load no longer wanted after its first step never reads the summaries.
    handed.clear();
    gate->entered = 0;
    run_dashboard_load(&owner, request, 8, deliver, [](std::uint64_t) { return false; }, steps);
    ASSERT_TRUE(wait_until([&] { return handed.size() == 1; }));
    // Gives a second step that should not run time to show itself before its absence is checked.
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_EQ(gate->entered.load(), 0);

    // An owner gone before the hand-back receives nothing.
    handed.clear();
    auto* gone = new QObject;
    run_dashboard_load(gone, request, 9, deliver, {}, steps);
    delete gone;
    // Lets the work finish and then runs queued events, so a late delivery would be caught.
    background_pool().waitForDone(3000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(handed.empty());

    // A failing first step is the load's error.
    steps.first = [](const b2b::DashboardLoadRequest&) -> Result<b2b::DashboardFirstStep> {
        return fail("Lỗi khóa kết nối SQLite");
    };
    run_dashboard_load(&owner, request, 10, deliver, {}, steps);
    ASSERT_TRUE(wait_until([&] { return handed.size() == 1; }));
    ASSERT_FALSE(handed[0].outcome);
    EXPECT_EQ(handed[0].outcome.error().message, "Lỗi khóa kết nối SQLite");
}

}  // namespace
}  // namespace zarem::ui::dashboard
