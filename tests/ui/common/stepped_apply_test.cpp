#include "ui/common/stepped_apply.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarem::ui {
namespace {

using namespace std::chrono_literals;

template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// A list model filled in batches, as a view's table from a large result.
class RowsModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return QString::fromStdString(rows.at(static_cast<std::size_t>(index.row())));
    }
    void append(const std::vector<std::string>& from, std::size_t begin, std::size_t end) {
        beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(end - begin) - 1);
        for (std::size_t i = begin; i < end; ++i) rows.push_back(from[i] + " · " + std::to_string(i));
        endInsertRows();
    }
    std::vector<std::string> rows;
};

// Tells on which thread it was destroyed.
struct Tracked {
    std::shared_ptr<std::atomic<bool>> gone;
    std::shared_ptr<std::thread::id> where;
    std::shared_ptr<std::mutex> m;
    std::vector<std::string> payload;
    Tracked() = default;
    Tracked(Tracked&& o) noexcept = default;
    Tracked& operator=(Tracked&&) = delete;
    ~Tracked() {
        if (!gone) return;
        std::lock_guard lock(*m);
        *where = std::this_thread::get_id();
        *gone = true;
    }
};
Tracked tracked() {
    Tracked t;
    t.gone = std::make_shared<std::atomic<bool>>(false);
    t.where = std::make_shared<std::thread::id>();
    t.m = std::make_shared<std::mutex>();
    t.payload.assign(50'000, "dòng cũ");
    return t;
}

std::vector<std::string> big_result(std::size_t n) {
    std::vector<std::string> v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) v.push_back("Công ty TNHH Ánh Dương " + std::to_string(i * 7919 % 100'003));
    return v;
}

TEST(SteppedApplyTest, ALargeResultGoesInOverSeveralTurnsEachWithinTheBudget) {
    // A frame's budget by default; the test gives a quarter of it so that the
    // rows surely take several turns on a fast machine too.
    static_assert(kApplyBudget == 16ms);
    constexpr auto budget = 4ms;
    QObject owner;
    SteppedApply apply(&owner, budget);
    RowsModel model;
    const auto rows = std::make_shared<std::vector<std::string>>(big_result(300'000));
    std::vector<double> slices;
    double longest_batch = 0;
    // A batch begun once the turn's deadline had passed: the budget ignored.
    const QDeadlineTimer* turn_deadline = nullptr;
    int late_batches = 0;
    SteppedApply::Step rows_step = batched_step(rows->size(), 500, [&](std::size_t b, std::size_t e) {
        if (turn_deadline && turn_deadline->hasExpired()) ++late_batches;
        QElapsedTimer t;
        t.start();
        model.append(*rows, b, e);
        longest_batch = std::max(longest_batch, double(t.nsecsElapsed()) / 1e6);
    });
    bool finished = false;
    std::vector<SteppedApply::Step> steps;
    // Each call of the rows' step is one turn's slice: it returns only when
    // the turn's budget is spent or the rows are all in.
    steps.push_back([&, inner = std::move(rows_step)](const QDeadlineTimer& deadline) mutable {
        QElapsedTimer t;
        t.start();
        turn_deadline = &deadline;
        const bool more = inner(deadline);
        turn_deadline = nullptr;
        slices.push_back(double(t.nsecsElapsed()) / 1e6);
        return more;
    });
    steps.push_back(single_step([&] { finished = true; }));

    // Something queued before the apply runs between its slices.
    int between = 0;
    QTimer::singleShot(0, &owner, [&] { between = model.rowCount(); });
    apply.start(std::move(steps));
    EXPECT_TRUE(apply.running());
    EXPECT_GT(model.rowCount(), 0);  // the first slice ran at once
    EXPECT_LT(model.rowCount(), 300'000);
    ASSERT_TRUE(wait_until([&] { return finished; }, 60'000));

    EXPECT_FALSE(apply.running());
    EXPECT_GT(apply.turns(), 1);
    // The closing step shares the rows' last turn, or takes a turn of its
    // own when that slice spent the budget.
    EXPECT_GE(apply.turns(), static_cast<int>(slices.size()));
    EXPECT_LE(apply.turns(), static_cast<int>(slices.size()) + 1);
    EXPECT_GT(between, 0);
    EXPECT_LT(between, 300'000);
    // A slice stops at the first batch boundary past the budget. Measured
    // in wall time a slice can also run long because the machine took the
    // thread away (the suite runs in parallel, under the sanitizer too), so
    // the bound is asked of the typical slice; the rule itself is asked of
    // every batch.
    EXPECT_EQ(late_batches, 0);
    const double allowed = double(budget.count()) + longest_batch + 2.0;
    std::vector<double> sorted = slices;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LE(sorted[sorted.size() / 2], allowed) << "median slice of " << sorted.size();
    ASSERT_EQ(model.rowCount(), 300'000);
    EXPECT_EQ(model.rows.front(), (*rows)[0] + " · 0");
    EXPECT_EQ(model.rows.back(), rows->back() + " · 299999");
}

TEST(SteppedApplyTest, TheReplacedResultIsFreedOnThePoolAfterTheApply) {
    QObject owner;
    SteppedApply apply(&owner, 1ms);
    auto old = tracked();
    auto gone = old.gone;
    auto where = old.where;
    auto m = old.m;
    int calls = 0;
    std::vector<SteppedApply::Step> steps;
    steps.push_back([&](const QDeadlineTimer&) {
        QThread::msleep(2);  // past the budget: one call a turn
        return ++calls < 4;
    });
    apply.start(std::move(steps));
    apply.retire(std::move(old));
    // Kept while the apply still reads the rows it replaced.
    for (int i = 0; i < 3 && apply.running(); ++i) {
        EXPECT_FALSE(*gone);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(wait_until([&] { return !apply.running(); }));
    EXPECT_EQ(calls, 4);
    ASSERT_TRUE(wait_until([&] { return gone->load(); }));
    std::lock_guard lock(*m);
    EXPECT_NE(*where, std::this_thread::get_id());

    // Retired with no apply running: freed on the pool at once.
    auto later = tracked();
    auto later_gone = later.gone;
    auto later_where = later.where;
    auto later_m = later.m;
    apply.retire(std::move(later));
    ASSERT_TRUE(wait_until([&] { return later_gone->load(); }));
    std::lock_guard lock2(*later_m);
    EXPECT_NE(*later_where, std::this_thread::get_id());
}

TEST(SteppedApplyTest, ANewerStartOrTheOwnersEndDropsWhatIsPending) {
    struct Case {
        const char* name;
        bool restart;  // else the view goes, its apply (a member) with it
    };
    for (const Case c : {Case{"newer start", true}, Case{"view gone", false}}) {
        SCOPED_TRACE(c.name);
        auto owner = std::make_unique<QObject>();
        auto apply = std::make_unique<SteppedApply>(owner.get(), 1ms);
        int older_calls = 0;
        int newer_calls = 0;
        auto held = tracked();
        auto gone = held.gone;
        auto where = held.where;
        auto m = held.m;
        std::vector<SteppedApply::Step> older;
        older.push_back([&, keep = std::make_shared<Tracked>(std::move(held))](const QDeadlineTimer&) {
            QThread::msleep(2);
            return ++older_calls < 100;
        });
        apply->start(std::move(older));
        EXPECT_EQ(older_calls, 1);
        if (c.restart) {
            std::vector<SteppedApply::Step> newer;
            newer.push_back(single_step([&] { ++newer_calls; }));
            apply->start(std::move(newer));
            EXPECT_EQ(newer_calls, 1);
        } else {
            apply.reset();
            owner.reset();
        }
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(older_calls, 1);
        // The dropped steps' captures are freed on the pool too.
        ASSERT_TRUE(wait_until([&] { return gone->load(); }));
        {
            std::lock_guard lock(*m);
            EXPECT_NE(*where, std::this_thread::get_id());
        }
        apply.reset();
        background_pool().waitForDone();
    }
}

TEST(SteppedApplyTest, AStepMayStartTheNextApply) {
    QObject owner;
    SteppedApply apply(&owner, 1ms);
    int first = 0;
    int second = 0;
    std::vector<SteppedApply::Step> steps;
    steps.push_back([&](const QDeadlineTimer&) {
        ++first;
        std::vector<SteppedApply::Step> next;
        next.push_back(single_step([&] { ++second; }));
        apply.start(std::move(next));
        return true;  // would run again, but a newer apply replaced it
    });
    apply.start(std::move(steps));
    ASSERT_TRUE(wait_until([&] { return !apply.running(); }));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    background_pool().waitForDone();
}

}  // namespace
}  // namespace zarem::ui
