/*
 * Drives the list loader with reads that wait at a gate, so each test decides what is requested
 * while a read is still running, then checks which result is applied and on which thread rows are
 * destroyed. The reads run on another thread, so the tests meet them through atomics and wait by
 * pumping the event loop. A last test builds a whole list frame and finds its parts again by
 * object name.
 */
#include "ui/common/list_frame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "ui/common/column_sets.h"
#include "ui/common/list_pager.h"

namespace zarem::ui {
namespace {

// Pumps the event loop between checks, because a plain sleep would keep queued events from
// reaching objects of this thread. The predicate is asked once more at the end, so a condition met
// just at the deadline still counts.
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

// A list whose read waits at a gate, so a test decides when it ends.
struct GatedList {
    // Members are destroyed in reverse order, so this struct's database handle goes before the
    // directory that holds its file.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "list.db", StorageMode::Offline);
    QObject owner;
    std::string filter = "a";
    // The reading thread and the test thread both use these three, hence the atomics.
    std::atomic<bool> open_gate{false};
    std::atomic<int> reads{0};
    std::atomic<bool> told_to_stop{false};
    std::vector<std::string> applied;
    // Declared last and so destroyed first, while the members its callbacks reach through the
    // captured pointer are still alive.
    ListLoad<std::string> load{&owner, [this] { return database; },
                               [this] {
                                   // The filter is copied when the read is made, so a later change
                                   // to the member does not reach a read already under way.
                                   return [this, f = filter](const db::SharedDatabase&) -> Result<std::string> {
                                       ++reads;
                                       QElapsedTimer t;
                                       t.start();
                                       // The limit of 5 seconds lets the read end even when a test
                                       // stops before it opens the gate.
                                       while (!open_gate && t.elapsed() < 5000) {
                                           const auto& c = db::current_load_cancellation();
                                           // Cancellation is only noted here; the read goes on
                                           // waiting, so a superseded read stays running until the
                                           // gate opens.
                                           if (c && c->is_cancelled()) told_to_stop = true;
                                           QThread::msleep(1);
                                       }
                                       return f;
                                   };
                               },
                               [this](Result<std::string> r) { applied.push_back(r ? *r : "error"); }};
};

TEST(ListLoad, OneReadRunsAtATimeAndOnlyTheNewestRequestIsApplied) {
    GatedList list;
    list.load.request();
    ASSERT_TRUE(wait_until([&] { return list.reads == 1; }));
    EXPECT_TRUE(list.load.running());
    // Typing while the first read runs: each request waits, the newest wins.
    for (const char* f : {"b", "c", "d"}) {
        list.filter = f;
        list.load.request();
    }
    EXPECT_EQ(list.reads, 1) << "a second read started beside the running one";
    list.filter = "e";  // the waiting read takes the filters of the moment it starts
    list.open_gate = true;
    ASSERT_TRUE(wait_until([&] { return !list.applied.empty() && !list.load.running(); }));
    // Four requests make two reads: the first with "a", and one that stands for the requests made
    // under "b", "c" and "d".
    EXPECT_EQ(list.reads, 2);
    EXPECT_EQ(list.applied, std::vector<std::string>{"e"});
    EXPECT_EQ(list.load.applied(), 1u);
    // The generation counts requests, including those that never got a read of their own: 1 + 3 =
    // 4.
    EXPECT_EQ(list.load.generation(), 4u);
}

TEST(ListLoad, ASupersededReadIsToldToStop) {
    GatedList list;
    list.load.request();
    ASSERT_TRUE(wait_until([&] { return list.reads == 1; }));
    list.load.request();
    EXPECT_TRUE(wait_until([&] { return list.told_to_stop.load(); }));
    // The gate opens only after the flag was awaited. Opened earlier, it could let the read leave
    // its loop without looking at the cancellation again.
    list.open_gate = true;
    ASSERT_TRUE(wait_until([&] { return !list.applied.empty() && !list.load.running(); }));
    EXPECT_EQ(list.applied.size(), 1u);
}

TEST(ListLoad, WhatAnApplyReplacesIsFreedOffTheUiThread) {
    struct Rows {
        std::shared_ptr<std::atomic<bool>> off_ui = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);
        // The destructor below suppresses the implicit move constructor, so it is asked for by
        // name. Declaring it also rules out copies, which leaves one live holder of the flags.
        Rows() = default;
        Rows(Rows&&) = default;
        ~Rows() {
            // A moved-from shared_ptr is null, so emptied shells report nothing and only the
            // object that still holds the flags does. The thread is recorded before the end is
            // announced, so whoever sees the second flag can read the first.
            if (!gone) return;
            *off_ui = QThread::currentThread() != QCoreApplication::instance()->thread();
            *gone = true;
        }
    };
    GatedList list;
    Rows rows;
    // The test keeps its own references, because the move below empties these members and the
    // flags must outlive the rows.
    auto off_ui = rows.off_ui;
    auto gone = rows.gone;
    list.load.retire(std::move(rows));
    ASSERT_TRUE(wait_until([&] { return gone->load(); }));
    EXPECT_TRUE(off_ui->load());
}

// A read superseded while it ran still hands its rows back; they are as big
// as an applied result's and must not be freed on the UI thread either.
TEST(ListLoad, AResultThatCameTooLateIsFreedOffTheUiThread) {
    struct Rows {
        // Both pointers start null here, so rows that a read does not tag are destroyed without
        // reporting.
        std::shared_ptr<std::atomic<bool>> off_ui;
        std::shared_ptr<std::atomic<bool>> gone;
        Rows() = default;
        Rows(Rows&&) = default;
        Rows& operator=(Rows&&) = default;
        ~Rows() {
            if (!gone) return;
            *off_ui = QThread::currentThread() != QCoreApplication::instance()->thread();
            *gone = true;
        }
    };
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "list.db", StorageMode::Offline);
    QObject owner;
    std::atomic<bool> open_gate{false};
    std::atomic<int> reads{0};
    auto off_ui = std::make_shared<std::atomic<bool>>(false);
    auto gone = std::make_shared<std::atomic<bool>>(false);
    int applied = 0;
    // The callbacks capture locals by reference; those are declared above the loader and so
    // outlive it.
    ListLoad<Rows> load{&owner, [&] { return database; },
                        [&] {
                            return [&](const db::SharedDatabase&) -> Result<Rows> {
                                Rows rows;
                                // Only the first read is gated and tagged. The second returns
                                // untagged rows, so a report can come from the stale result alone.
                                if (++reads == 1) {
                                    QElapsedTimer t;
                                    t.start();
                                    while (!open_gate && t.elapsed() < 5000) QThread::msleep(1);
                                    rows.off_ui = off_ui;
                                    rows.gone = gone;
                                }
                                return rows;
                            };
                        },
                        [&](Result<Rows>) { ++applied; }};
    load.request();
    ASSERT_TRUE(wait_until([&] { return reads == 1; }));
    load.request();  // the first read is now stale
    open_gate = true;
    // Two reads but one apply: the stale result must not reach the callback.
    ASSERT_TRUE(wait_until([&] { return applied == 1 && !load.running(); }));
    ASSERT_TRUE(wait_until([&] { return gone->load(); }));
    EXPECT_TRUE(off_ui->load()) << "the stale read's rows were freed on the UI thread";
}

TEST(ListFrame, ChipsSearchBodyAndPagerAreNamedAndWired) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    ListFrame frame(&host, column);
    QLineEdit* search = frame.add_search(QStringLiteral("l-search"), QStringLiteral("Tìm..."), 280);
    int clicked = -1;
    for (int i = 0; i < 3; ++i)
        frame.add_chip(QStringLiteral("l-chip-%1").arg(i), QStringLiteral("A&B %1").arg(i), [&clicked, i] { clicked = i; });
    TextRowsModel model(ColumnSet{{"name", "Tên"}});
    QTableView* table = frame.add_table(QStringLiteral("l-table"), &model, ListTableLook::Compact);
    EmptyState empty = frame.add_empty_state(QStringLiteral("l-empty-clear"), true, [&clicked] { clicked = 9; });
    frame.add_pager(QStringLiteral("l"), [](std::size_t, std::size_t) {});

    EXPECT_EQ(host.findChild<QLineEdit*>(QStringLiteral("l-search")), search);
    EXPECT_EQ(search->minimumWidth(), 280);
    EXPECT_EQ(host.findChild<QTableView*>(QStringLiteral("l-table")), table);
    // The pager was given the name "l" and derives its button's object name from it.
    ASSERT_NE(host.findChild<QPushButton*>(QStringLiteral("l-prev")), nullptr);
    auto* chip = host.findChild<QPushButton*>(QStringLiteral("l-chip-1"));
    ASSERT_NE(chip, nullptr);
    // Qt takes a single ampersand in a button's text as a shortcut mark, so "A&B 1" has to be
    // stored as "A&&B 1" to show as written.
    EXPECT_EQ(chip->text(), QStringLiteral("A&&B 1")) << "a chip's label is shown as written";
    chip->click();
    EXPECT_EQ(clicked, 1);
    frame.select_chip(2);
    // Selection is exclusive: chip 2 carries the property and the other two must not, although
    // chip 1 was clicked before.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame.chips()[static_cast<std::size_t>(i)]->property("selected").toBool(), i == 2) << i;
    frame.show(empty.box);
    EXPECT_EQ(frame.body()->currentWidget(), empty.box);
    host.findChild<QPushButton*>(QStringLiteral("l-empty-clear"))->click();
    EXPECT_EQ(clicked, 9);
}

}  // namespace
}  // namespace zarem::ui
