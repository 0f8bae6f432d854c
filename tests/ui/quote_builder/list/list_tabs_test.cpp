// The list panels placed in the view: the view's fields are their state,
// the indexes come from the loads' background tasks, stale loads are dropped.
#include "ui/quote_builder/list/list_tabs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <latch>
#include <memory>

#include <gtest/gtest.h>

#include "../quote_view_support.h"
#include "db/reader_pool.h"
#include "ui/quote_builder/list/quote_list_panel.h"
#include "ui/quote_builder/list/so_list_panel.h"
#include "ui/quote_builder/list/sourcing_list_panel.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::QuoteViewTest;
using testing::settle;
using testing::wait_until;

// Ids count down from the number of codes, so three codes get 3, 2, 1: unique ids, with the first
// code holding the highest.
std::vector<Quote> quotes_named(std::initializer_list<const char*> codes) {
    std::vector<Quote> rows;
    std::int64_t id = static_cast<std::int64_t>(codes.size());
    for (const char* c : codes) {
        Quote q;
        q.id = id--;
        q.quote_code = c;
        q.customer_name = "Khách " + std::string(c);
        q.status = QuoteStatus::Draft;
        rows.push_back(q);
    }
    return rows;
}

// Forces two loads to finish in the wrong order. The first is held at a latch inside the loader
// while the second delivers its single row; the first is then released with three rows, which must
// be dropped.
TEST_F(QuoteViewTest, ListLoadsRunOffTheUiThreadAndOnlyTheNewestReachesThePanel) {
    QuoteListPanel* panel = quote_list_panel_of(*view);
    ASSERT_NE(panel, nullptr);
    QThread* ui_thread = QThread::currentThread();
    std::latch release_first(1);
    std::atomic<int> calls{0};
    std::atomic<bool> off_ui_thread{true};
    // Runs on a pool thread, which is why the counters it shares with the test are atomic. It
    // captures locals by reference, so the loads have to finish before the test returns.
    view->loaders.quote_list = [&](const db::SharedDatabase&, UserRole, const std::string&) {
        if (QThread::currentThread() == ui_thread) off_ui_thread = false;
        if (calls.fetch_add(1) == 0) {
            release_first.wait();
            return Result<std::vector<Quote>>(quotes_named({"CŨ-1", "CŨ-2", "CŨ-3"}));
        }
        return Result<std::vector<Quote>>(quotes_named({"MỚI"}));
    };
    reload_quote_list(*view);
    // Waits until the first load is inside the loader. Without this the second reload might make
    // call number 0 and be the one held at the latch.
    ASSERT_TRUE(wait_until([&] { return calls.load() == 1; }));
    reload_quote_list(*view);
    // The newer rows have to arrive while the older load is still blocked, so the two loads must
    // be able to run side by side.
    ASSERT_TRUE(wait_until([&] { return panel->index().rows().size() == 1; }));
    release_first.count_down();
    // Gives the released load time to deliver its result; checking straight away would pass even
    // if stale rows were about to arrive.
    settle();
    EXPECT_TRUE(off_ui_thread.load());
    ASSERT_EQ(panel->index().rows().size(), 1u) << "the older load never reaches the panel";
    EXPECT_EQ(panel->index().rows()[0].quote_code, "MỚI");
    EXPECT_EQ(panel->index().counts().all, 1u) << "counted with the rows, by the load";
    EXPECT_FALSE(view->quote_list().index_waiting()) << "the panel took the index";
    EXPECT_EQ(view->quote_list().table().rows.size(), 1u);

    // The same for the two other lists: their loaders run on the pool too.
    std::atomic<int> off{0};
    view->loaders.sales_orders = [&](const db::SharedDatabase&, UserRole, const std::string&) {
        // The comparison adds 1 for a call away from the UI thread and 0 otherwise, so the total
        // of 2 below means both loaders ran once on the pool.
        off += QThread::currentThread() != ui_thread;
        SoListLoad load;
        load.orders.resize(2);
        load.orders[0].order.id = 2;
        load.orders[1].order.id = 1;
        return Result<SoListLoad>(std::move(load));
    };
    view->loaders.sourcing = [&](const db::SharedDatabase&, UserRole, const std::string&, bool) {
        off += QThread::currentThread() != ui_thread;
        return Result<std::vector<SourcingRequest>>(std::vector<SourcingRequest>(3));
    };
    reload_sales_order_list(*view);
    reload_sourcing_request_list(*view);
    settle();
    EXPECT_EQ(off.load(), 2);
    EXPECT_EQ(so_list_panel_of(*view)->index().rows().size(), 2u);
    EXPECT_EQ(view->sales_orders().filtered_count(), 2u);
    EXPECT_EQ(sourcing_list_panel_of(*view)->index().rows().size(), 3u);
}

// A list load overtaken by a newer one stops reading: the reads it still
// makes see their load cancelled, so they neither run on nor hold a reader
// the newest load needs.
TEST_F(QuoteViewTest, AnOvertakenListLoadIsCancelled) {
    // Shared by the test and the loader threads. The first call waits until it has been overtaken
    // and then records whether its own load is cancelled; later calls return at once.
    struct Probe {
        std::latch overtaken{1};
        std::atomic<int> calls{0};
        std::atomic<bool> first_cancelled{false};
        void run() {
            if (calls.fetch_add(1) != 0) return;
            overtaken.wait();
            // The handle belongs to the load running on the current thread, so it has to be
            // fetched inside the loader. A null handle is recorded as not cancelled and fails the
            // test.
            const db::LoadCancellationHandle& mine = db::current_load_cancellation();
            first_cancelled = mine && mine->is_cancelled();
        }
    };
    using Install = void (*)(QuotesView&, std::shared_ptr<Probe>);
    struct Case {
        const char* list;
        Install install;
        void (*reload)(QuotesView&);
    };
    const Case cases[] = {
        {"quotations",
         [](QuotesView& v, std::shared_ptr<Probe> p) {
             // The loader holds its own shared_ptr, so the probe stays alive for a load that is
             // still running when the loop moves to the next case.
             v.loaders.quote_list = [p](const db::SharedDatabase&, UserRole, const std::string&) {
                 p->run();
                 return Result<std::vector<Quote>>(std::vector<Quote>{});
             };
         },
         reload_quote_list},
        {"sales orders",
         [](QuotesView& v, std::shared_ptr<Probe> p) {
             v.loaders.sales_orders = [p](const db::SharedDatabase&, UserRole, const std::string&) {
                 p->run();
                 return Result<SoListLoad>(SoListLoad{});
             };
         },
         reload_sales_order_list},
        {"sourcing requests",
         [](QuotesView& v, std::shared_ptr<Probe> p) {
             v.loaders.sourcing = [p](const db::SharedDatabase&, UserRole, const std::string&, bool) {
                 p->run();
                 return Result<std::vector<SourcingRequest>>(std::vector<SourcingRequest>{});
             };
         },
         reload_sourcing_request_list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        auto probe = std::make_shared<Probe>();
        c.install(*view, probe);
        c.reload(*view);
        ASSERT_TRUE(wait_until([&] { return probe->calls.load() == 1; }));
        // The second reload must come before the latch opens: it is what cancels the first load,
        // and the first looks at its handle as soon as it is let go.
        c.reload(*view);
        probe->overtaken.count_down();
        ASSERT_TRUE(wait_until([&] { return probe->calls.load() == 2; }));
        // The second call may be counted before the first has written its answer, so some time
        // passes before the flag is read.
        settle();
        EXPECT_TRUE(probe->first_cancelled.load());
    }
}

// Drives the panels through their buttons and the shared search box, and the view through its
// entry functions, checking each time that the other side follows. The 45 rows split into 22
// pending (odd i) and 23 drafts.
TEST_F(QuoteViewTest, ThePanelsDrawAndChangeTheViewsOwnState) {
    std::vector<Quote> rows;
    for (int i = 0; i < 45; ++i) {
        Quote q;
        q.id = 45 - i;
        q.quote_code = "BG-" + std::to_string(i);
        q.customer_name = i % 3 ? "Hòa Phát" : "Minh Long";
        q.status = i % 2 ? QuoteStatus::PendingApproval : QuoteStatus::Draft;
        rows.push_back(q);
    }
    view->loaders.quote_list = [rows](const db::SharedDatabase&, UserRole, const std::string&) {
        return Result<std::vector<Quote>>(rows);
    };
    view->show();
    reload_quote_list(*view);
    settle();
    QuoteListPanel* panel = quote_list_panel_of(*view);
    EXPECT_EQ(panel->search_input(), view->quote_list().search_input()) << "the view's own input is the one shown";
    EXPECT_TRUE(view->quote_list().search_input()->isVisible());

    panel->findChild<QPushButton*>("f-pending")->click();
    EXPECT_EQ(view->quote_list().preset(), kListPresetPending);
    EXPECT_EQ(view->quote_list().filtered_count(), 22u);
    // The rows' buttons follow the view's busy flag.
    auto approve = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return panel->findChild<QPushButton*>("quick-approve-q-0");
    };
    ASSERT_NE(approve(), nullptr);
    EXPECT_TRUE(approve()->isEnabled());
    view->busy = true;
    view->request_redraw();
    settle();
    EXPECT_FALSE(approve()->isEnabled());
    view->busy = false;
    view->request_redraw();
    settle();
    EXPECT_TRUE(approve()->isEnabled());
    panel->findChild<QPushButton*>("sales-quotes-next")->click();
    EXPECT_EQ(view->quote_list().pager().page, 1u);
    // Matches regardless of case, and together with the pending filter: the name goes to multiples
    // of 3 and pending to odd numbers, so 3, 9, 15, 21, 27, 33 and 39 remain, seven rows.
    view->quote_list().search_input()->setText("minh long");
    EXPECT_EQ(view->quote_list().pager().page, 0u) << "a search goes back to the first page";
    EXPECT_EQ(view->quote_list().filtered_count(), 7u);

    // A shell entry changes the view; the panel draws it.
    show_quote_list_with_search(*view, 4, "hoa phat");
    EXPECT_EQ(panel->state().preset, kListPresetApproved);
    EXPECT_EQ(panel->filtered().size(), 0u);
    panel->findChild<QPushButton*>("clear-list-filters")->click();
    EXPECT_EQ(view->quote_list().preset(), kListPresetAll);
    EXPECT_TRUE(view->quote_list().search_input()->text().isEmpty());
    EXPECT_EQ(view->quote_list().filtered_count(), 45u);

    // The order list the same way.
    SoListPanel* orders = so_list_panel_of(*view);
    EXPECT_EQ(orders->search_input(), view->sales_orders().search_input());
    view->loaders.sales_orders = [](const db::SharedDatabase&, UserRole, const std::string&) {
        SoListLoad load;
        load.orders.resize(3);
        const char* statuses[] = {"confirmed", "delivered", "cancelled"};
        for (int i = 0; i < 3; ++i) {
            load.orders[i].order.id = 3 - i;
            load.orders[i].order.so_code = "SO-" + std::to_string(i);
            load.orders[i].order.status = statuses[i];
        }
        return Result<SoListLoad>(std::move(load));
    };
    show_sales_orders_with_search(*view, std::nullopt, false, std::nullopt);
    settle();
    orders->findChild<QPushButton*>("so-f-canc")->click();
    EXPECT_EQ(view->sales_orders().status_filter(), std::optional<std::string>("cancelled"));
    EXPECT_EQ(view->sales_orders().filtered_count(), 1u);
    // The true argument selects the awaiting-deposit filter and replaces the cancelled one set by
    // the click. Writing the search text into the box triggers the box's own change handling,
    // which must leave that filter in place.
    show_sales_orders_with_search(*view, "SO-1", true, std::nullopt);
    EXPECT_EQ(view->sales_orders().status_filter(), std::optional<std::string>(kAwaitingDepositFilter))
        << "typing the route's text into the box keeps the route's filter";
    EXPECT_EQ(orders->state().status_filter, view->sales_orders().status_filter());
    EXPECT_EQ(view->sales_orders().search_input()->text(), QStringLiteral("SO-1"));

    // A reset empties the lists in the panels at once and puts the filters back.
    view->sourcing_requests().set_selected(4, true);
    view->sourcing_requests().set_selected(5, true);
    reset_quotes_view(*view);
    EXPECT_EQ(panel->index().rows().size(), 0u);
    EXPECT_EQ(orders->index().rows().size(), 0u);
    EXPECT_EQ(orders->state().status_filter, std::nullopt);
    EXPECT_TRUE(view->sourcing_requests().selected_ids().empty());
    settle();
}

// A failed load replaces the error but not the rows, so the two quotations of the last good load
// stay on screen; the next successful load removes the error.
TEST_F(QuoteViewTest, AFailedLoadShowsItsErrorAndKeepsTheRows) {
    bool fail = false;
    // The flag is read on the loader's thread and is a plain bool, so the test changes it only
    // after settle() has given the previous load time to end.
    view->loaders.quote_list = [&](const db::SharedDatabase&, UserRole, const std::string&) {
        if (fail) return Result<std::vector<Quote>>(std::unexpected(Error("Cơ sở dữ liệu bị khóa")));
        return Result<std::vector<Quote>>(quotes_named({"BG-1", "BG-2"}));
    };
    view->show();
    reload_quote_list(*view);
    settle();
    fail = true;
    reload_quote_list(*view);
    settle();
    QuoteListPanel* panel = quote_list_panel_of(*view);
    EXPECT_EQ(panel->error(), std::optional<std::string>("Cơ sở dữ liệu bị khóa"));
    EXPECT_EQ(panel->index().rows().size(), 2u);
    fail = false;
    reload_quote_list(*view);
    settle();
    EXPECT_FALSE(panel->error().has_value());
}

}  // namespace
}  // namespace zarem::ui::quote_builder
