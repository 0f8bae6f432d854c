#include "ui/common/background_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <fstream>
#include <latch>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::ui {
namespace {

// Runs the event loop until `done` holds or the time is up.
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

class Owner : public QObject {
public:
    LoadGeneration generation;
    std::vector<int> applied;
    bool on_ui_thread = true;
};

TEST(BackgroundTask, ResultArrivesOnTheUiThread) {
    Owner owner;
    std::thread::id worker;
    run_in_background(
        &owner, [&worker] { worker = std::this_thread::get_id(); return 7; },
        [](Owner& o, int v) {
            o.on_ui_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
            o.applied.push_back(v);
        });
    ASSERT_TRUE(wait_until([&] { return !owner.applied.empty(); }));
    EXPECT_EQ(owner.applied, std::vector<int>{7});
    EXPECT_TRUE(owner.on_ui_thread);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(BackgroundTask, StaleGenerationsAreDropped) {
    Owner owner;
    std::latch release_first(1);
    std::atomic<bool> first_done{false};
    run_latest_load(
        &owner, &Owner::generation,
        [&] {
            release_first.wait();
            first_done = true;
            return 1;
        },
        [](Owner& o, int v) { o.applied.push_back(v); });
    run_latest_load(&owner, &Owner::generation, [] { return 2; },
                    [](Owner& o, int v) { o.applied.push_back(v); });
    ASSERT_TRUE(wait_until([&] { return !owner.applied.empty(); }));
    release_first.count_down();  // the older load finishes last
    ASSERT_TRUE(wait_until([&] { return first_done.load(); }));
    wait_until([] { return false; }, 50);  // let its delivery arrive, if it were to
    EXPECT_EQ(owner.applied, std::vector<int>{2});
    EXPECT_EQ(owner.generation.value(), 2u);
}

// A newer request of the same load stops the older one's reads at their
// next step, instead of letting it run to its end and dropping the result.
TEST(BackgroundTask, ASupersededLoadStopsItsReads) {
    test::TempDataDir dir;
    auto db = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    Owner owner;
    std::atomic<bool> first_started{false}, first_done{false};
    std::atomic<bool> first_stopped{false};
    QElapsedTimer clock;
    std::atomic<qint64> first_ended_ms{-1};
    run_latest_load(
        &owner, &Owner::generation,
        [&, db] {
            // Seconds of work on a reader unless it is stopped.
            auto n = db::read_on_reader(db, [&](const db::SharedDatabase& reader) -> Result<std::optional<std::int64_t>> {
                auto g = ZTRY(db::lock_database(reader));
                first_started = true;
                return g->query_i64("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                    "WHERE i < 400000000) SELECT COUNT(*) FROM n");
            });
            first_stopped = !n.has_value();
            first_ended_ms = clock.elapsed();
            first_done = true;
            return 1;
        },
        [](Owner& o, int v) { o.applied.push_back(v); });
    ASSERT_TRUE(wait_until([&] { return first_started.load(); }));
    clock.start();
    run_latest_load(&owner, &Owner::generation, [] { return 2; },
                    [](Owner& o, int v) { o.applied.push_back(v); });
    ASSERT_TRUE(wait_until([&] { return first_done.load(); }, 5000)) << "the superseded load ran on";
    EXPECT_TRUE(first_stopped.load());
    EXPECT_LT(first_ended_ms.load(), 500);
    ASSERT_TRUE(wait_until([&] { return !owner.applied.empty(); }));
    wait_until([] { return false; }, 50);
    EXPECT_EQ(owner.applied, std::vector<int>{2});
    // The reader came back for the next load.
    EXPECT_EQ(db::reader_pool_counts(db).lent, 0u);
}

// A large result that the apply leaves where it is (a stale list taken by
// reference, or one addressed to an owner gone meanwhile) is freed on the
// pool: freeing 100,000 rows on the UI thread is a visible stall.
TEST(BackgroundTask, ResultsTheApplyLeavesAreFreedOffTheUiThread) {
    struct Freed {
        std::atomic<int> count{0};
        std::atomic<int> on_ui_thread{0};
    };
    auto freed = std::make_shared<Freed>();
    struct Rows {
        std::shared_ptr<Freed> freed;
        explicit Rows(std::shared_ptr<Freed> f) : freed(std::move(f)) {}
        Rows(Rows&& o) noexcept : freed(std::move(o.freed)) {}
        Rows& operator=(Rows&&) = delete;
        ~Rows() {
            if (!freed) return;  // moved from
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++freed->on_ui_thread;
            ++freed->count;
        }
    };
    Owner owner;
    // Shared with the tasks, which may still read them after being let go.
    auto release_first = std::make_shared<std::latch>(1);
    auto started = std::make_shared<std::latch>(1);
    auto release = std::make_shared<std::latch>(1);
    // Stale: the older load lands after the newer one and is dropped.
    run_latest_load(
        &owner, &Owner::generation,
        [release_first, freed] {
            release_first->wait();
            return Rows(freed);
        },
        [](Owner& o, Rows&&) { o.applied.push_back(1); });
    run_latest_load(&owner, &Owner::generation, [freed] { return Rows(freed); },
                    [](Owner& o, Rows&&) { o.applied.push_back(2); });
    ASSERT_TRUE(wait_until([&] { return owner.applied == std::vector<int>{2}; }));
    release_first->count_down();
    // Addressed to an owner destroyed before it lands.
    {
        auto gone = std::make_unique<Owner>();
        run_in_background(
            gone.get(),
            [started, release, freed] {
                started->count_down();
                release->wait();
                return Rows(freed);
            },
            [](Owner&, Rows&&) { ADD_FAILURE() << "delivered to a destroyed owner"; });
        started->wait();
        gone.reset();
        release->count_down();
    }
    ASSERT_TRUE(wait_until([&] { return freed->count == 3; }));
    EXPECT_EQ(freed->on_ui_thread, 0);
    EXPECT_EQ(owner.applied, std::vector<int>{2});
}

TEST(BackgroundTask, DestroyedOwnerReceivesNothing) {
    std::atomic<bool> ran{false};
    std::latch go(1);
    bool applied = false;
    {
        auto* owner = new Owner();
        run_in_background(
            owner, [&] { go.wait(); ran = true; return 1; }, [&applied](Owner&, int) { applied = true; });
        delete owner;
    }
    go.count_down();
    ASSERT_TRUE(wait_until([&] { return ran.load(); }));
    wait_until([] { return false; }, 50);
    EXPECT_FALSE(applied);
}

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(BackgroundTask, FaultsAreLoggedAndResultTasksGetAnError) {
    test::TempDataDir dir;
    Owner owner;
    std::optional<Error> error;
    bool void_applied = false;
    run_in_background(
        &owner, []() -> Result<int> { throw std::runtime_error("hỏng giữa chừng"); },
        [&error](Owner&, Result<int> r) { error = r ? Error() : r.error(); });
    run_in_background(
        &owner, [] { throw 42; }, [&void_applied](Owner&) { void_applied = true; });
    ASSERT_TRUE(wait_until([&] { return error.has_value(); }));
    EXPECT_EQ(error->message, kBackgroundFaultMessage);
    auto panic_lines = [&] {
        const std::string log = read_all(dir.data_dir() / "crash.log");
        std::size_t n = 0;
        for (auto at = log.find("] PANIC: panicked at "); at != std::string::npos;
             at = log.find("] PANIC: panicked at ", at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(wait_until([&] { return panic_lines() == 2; })) << read_all(dir.data_dir() / "crash.log");
    EXPECT_NE(read_all(dir.data_dir() / "crash.log").find(":\nhỏng giữa chừng\n"), std::string::npos);
    wait_until([] { return false; }, 50);
    EXPECT_FALSE(void_applied);
}

}  // namespace
}  // namespace zarem::ui
