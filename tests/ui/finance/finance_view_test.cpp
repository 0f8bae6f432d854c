/*
 * Checks the finance view against fake loaders, then checks the real load functions against a
 * temporary database file. The view starts its reads on the background pool and takes in their
 * results on the UI thread, so the tests pump the event loop until a field shows what they wait
 * for. A generation number decides which result may still be applied, and several tests start
 * generations by hand or hold a load behind a promise to fix the order of arrival. Tests that
 * replace a loader first let the view's opening load settle. Row counts and report amounts differ
 * by source, so a value on the view tells which read it came from.
 */
#include "ui/finance/finance_view.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>

#include <gtest/gtest.h>

#include "db/b2b_ops/finance_reads.h"
#include "support/test_support.h"
#include "ui/common/background_task.h"

namespace zarem::ui::finance {
namespace {

// Results from the pool reach the view through the event loop of this thread, so a plain sleep
// would never let them land. The caller has to check the returned bool, because a timeout is not
// reported as a failure here.
template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before events are pumped: if it already holds, no event is processed
    // at all. Tests that must show that nothing more arrives therefore spin processEvents
    // themselves.
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    // Asked once more because the last turn may have fulfilled the condition just as the time ran
    // out.
    return done();
}

// The balance defaults to 1 and not 0, so the customer counts as a debtor when a test looks at the
// aging rows.
CustomerCreditSummary summary(std::int64_t id, std::string name, std::int64_t outstanding = 1) {
    CustomerCreditSummary s;
    s.customer_id = id;
    s.customer_name = std::move(name);
    s.outstanding_ar = outstanding;
    return s;
}

// Loaders that count their calls and answer from a result the test sets.
struct Fakes {
    // Atomic because the loaders count on pool threads while the test reads the totals on its own
    // thread.
    std::atomic<int> full_calls{0};
    std::atomic<int> cash_calls{0};
    std::atomic<int> report_calls{0};
    // Not guarded by a lock: a test fills it before the load that reads it starts.
    FinanceLoadResult next;
    std::optional<std::string> report_error;

    // The lambdas keep a pointer to this object, so it must stay in place and outlive every load
    // started with them. The einvoice_part loader is not replaced here and keeps what
    // FinanceLoaders gives it.
    FinanceLoaders loaders() {
        FinanceLoaders l;
        l.full = [this](const db::SharedDatabase&, const CashBookQuery&, const std::string&,
                        const std::string&) -> Result<FinanceLoadResult> {
            // Counted on entry, so a raised counter says that a read has started, not that the
            // view has its result. Tests that need the result wait on the view's own fields.
            ++full_calls;
            return next;
        };
        l.cash_book = [this](const db::SharedDatabase&, const CashBookQuery&) -> Result<std::vector<PaymentRecord>> {
            ++cash_calls;
            return next.cash_entries;
        };
        l.report = [this](const db::SharedDatabase&, const std::string&, const std::string&) -> Result<ProfitReportData> {
            ++report_calls;
            if (report_error) return std::unexpected(Error(*report_error));
            // Three different non-zero amounts, so this answer can't be mistaken for the default
            // ProfitReportData{} that a cleared or failed report shows.
            return ProfitReportData{7, 8, 9};
        };
        // The open tab's part answers from the same result as the full load.
        l.first_part = [this](const db::SharedDatabase&, FinancePart part,
                              const CashBookQuery&) -> Result<FinanceFirstPart> {
            // Fills the lists of all three list tabs whatever part was asked for. The real part
            // reads are narrower, as the database test further down checks.
            FinanceFirstPart p;
            p.part = part;
            p.cash_entries = next.cash_entries;
            p.customer_summaries = next.customer_summaries;
            p.customers_by_id = next.customers_by_id;
            p.supplier_summaries = next.supplier_summaries;
            p.suppliers_by_id = next.suppliers_by_id;
            return p;
        };
        l.customer_summaries = [this](const db::SharedDatabase&) -> Result<std::vector<CustomerCreditSummary>> {
            return next.customer_summaries;
        };
        l.supplier_summaries = [this](const db::SharedDatabase&) -> Result<std::vector<SupplierApSummary>> {
            return next.supplier_summaries;
        };
        return l;
    }
};

class FinanceViewTest : public ::testing::Test {
protected:
    // Declared before the database, so it is destroyed after it and the directory still exists
    // while the file is being closed.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    Fakes fakes;

    // For a role with the view right the constructor already starts a full load, so tests call
    // settle before they count calls or swap loaders. For Sales it starts none, which suits tests
    // that apply results by hand.
    std::unique_ptr<FinanceView> make(UserRole role) {
        return std::make_unique<FinanceView>(database, role, nullptr, fakes.loaders());
    }
    // Watches the loading flag, which follows the full load; a report read may still be under way
    // afterwards. A failed ASSERT in here leaves only this helper, and the calling test goes on.
    void settle(FinanceView& v) { ASSERT_TRUE(wait_until([&] { return !v.loading; })); }
    // Loads still on the pool read the fakes: they finish before the fakes go.
    void TearDown() override { background_pool().waitForDone(); }
};

// Goes through the entry points that read data, including a typed search, for two roles without
// the right.
TEST_F(FinanceViewTest, RolesWithoutTheViewRightReadNothing) {
    for (UserRole role : {UserRole::Sales, UserRole::Purchasing}) {
        auto v = make(role);
        v->set_finance_tab(1);
        v->reset_finance_view();
        v->reload_finance_data();
        v->reload_cash_book();
        v->reload_profit_report();
        v->cash_search_input->setText(QStringLiteral("PT-"));
        QCoreApplication::processEvents();
        // The fakes are shared by both passes, so the sum also covers the role before; the role
        // code in the message shows which pass first went wrong.
        EXPECT_EQ(fakes.full_calls + fakes.cash_calls + fakes.report_calls, 0) << user_role_code(role);
    }
}

// Fills several kinds of data as Accountant, takes the right away, then gives it back as Manager.
// The total of two full loads shows that the change to Sales and the repeated Accountant role
// started none.
TEST_F(FinanceViewTest, RoleChangeWithoutTheRightClearsEverything) {
    fakes.next.customer_summaries = {summary(1, "A")};
    fakes.next.cash_entries.resize(3);
    fakes.next.delivery_notes.resize(1);
    fakes.next.profit_report = {1, 2, 3};
    auto v = make(UserRole::Accountant);
    settle(*v);
    EXPECT_EQ(fakes.full_calls, 1);
    EXPECT_EQ(v->cash_entries.size(), 3u);
    EXPECT_EQ(v->ar_page_rows.size(), 1u);

    v->set_finance_user_role(UserRole::Accountant);  // the same role: nothing
    EXPECT_EQ(fakes.full_calls, 1);

    // Clearing the lists alone would not be enough: a load still on the pool could land later and
    // fill them again. The raised generation makes such a result stale.
    const auto before = v->load_generation.value();
    v->set_finance_user_role(UserRole::Sales);
    EXPECT_GT(v->load_generation.value(), before);
    EXPECT_TRUE(v->cash_entries.empty());
    EXPECT_TRUE(v->customer_summaries.empty());
    EXPECT_TRUE(v->delivery_notes.empty());
    EXPECT_TRUE(v->ar_page_rows.empty());
    EXPECT_EQ(v->profit_report, ProfitReportData{});
    EXPECT_FALSE(v->loading);

    v->set_finance_user_role(UserRole::Manager);
    settle(*v);
    EXPECT_EQ(fakes.full_calls, 2);
}

// Plays two overlapping loads by hand, without the pool, so the order in which their results
// arrive is fixed.
TEST_F(FinanceViewTest, OnlyTheNewestLoadIsApplied) {
    auto v = make(UserRole::Sales);
    // Written straight to the field, because set_finance_user_role would start a real load and
    // take a generation of its own.
    v->role = UserRole::Admin;  // gate open, no load started yet
    FinanceLoadResult first;
    first.cash_entries.resize(1);
    FinanceLoadResult second;
    second.cash_entries.resize(2);
    const auto g1 = v->load_generation.begin();
    // Set by hand since no real load is running; without it the check after the stale result would
    // have nothing to show.
    v->loading = true;
    const auto g2 = v->load_generation.begin();
    // g2 was begun after g1, so this result is out of date and its single row must not appear. The
    // flag belongs to the newer load, which is still expected.
    v->apply_finance_load_result(g1, first);
    EXPECT_TRUE(v->cash_entries.empty());
    EXPECT_TRUE(v->loading);  // a stale result does not even clear the flag
    v->apply_finance_load_result(g2, second);
    EXPECT_EQ(v->cash_entries.size(), 2u);
    EXPECT_FALSE(v->loading);

    // A failed load keeps the rows and shows the error.
    const auto g3 = v->load_generation.begin();
    // Needs a fresh generation, so the error belongs to the newest load and is not dropped as
    // stale.
    v->apply_finance_load_result(g3, std::unexpected(Error("đĩa đầy")));
    EXPECT_EQ(v->cash_entries.size(), 2u);
    // The text before the colon comes from the view and the rest is the loader's own error. The
    // two rows of the load before stay next to it.
    EXPECT_EQ(v->load_error, "Không thể tải dữ liệu Tài chính & Công nợ: đĩa đầy");
}

// The opening load brings no rows, the part brings 2 and the full load 3, so the number of rows
// shown names their source at each step.
TEST_F(FinanceViewTest, TheOpenTabShowsItsPartWhileTheFullLoadStillRuns) {
    struct Case {
        const char* name;
        FinanceTab tab;
        FinancePart part;
        std::function<std::size_t(const FinanceView&)> shown;
    };
    const std::vector<Case> cases = {
        {"cash book", FinanceTab::CashBook, FinancePart::CashBook,
         [](const FinanceView& v) { return v.cash_entries.size(); }},
        {"receivables", FinanceTab::Receivables, FinancePart::Receivables,
         [](const FinanceView& v) { return v.ar_page_rows.size(); }},
        {"payables", FinanceTab::Payables, FinancePart::Payables,
         [](const FinanceView& v) { return v.ap_page_rows.size(); }},
    };
    for (const auto& c : cases) {
        auto v = make(UserRole::Accountant);
        // The opening load uses the fakes' loaders and has to finish first; otherwise it could get
        // mixed up with the gated load set below.
        settle(*v);
        std::promise<void> release;
        // A shared future can be copied, which std::function asks of what it stores. The loader
        // holds its own copy and waits on the same promise.
        auto gate = release.get_future().share();
        std::atomic<int> parts_read{0};
        // The starting value equals what the first case expects, so the check on parts_read is
        // what proves that the loader really wrote it.
        std::atomic<FinancePart> asked{FinancePart::CashBook};
        // The full load waits until the test lets it go: whatever shows
        // before that came from the part.
        v->loaders.full = [gate](const db::SharedDatabase&, const CashBookQuery&, const std::string&,
                                 const std::string&) -> Result<FinanceLoadResult> {
            gate.wait();
            FinanceLoadResult r;
            r.cash_entries.resize(3);
            r.customer_summaries = {summary(1, "A"), summary(2, "B"), summary(3, "C")};
            SupplierApSummary s;
            s.outstanding_ap = 1;
            r.supplier_summaries = {s, s, s};
            return r;
        };
        // Captures this pass's locals by reference, so the read has to be over before the loop
        // body ends.
        v->loaders.first_part = [&](const db::SharedDatabase&, FinancePart part,
                                    const CashBookQuery&) -> Result<FinanceFirstPart> {
            asked = part;
            ++parts_read;
            FinanceFirstPart p;
            p.part = part;
            p.cash_entries.resize(2);
            p.customer_summaries = {summary(1, "A"), summary(2, "B")};
            SupplierApSummary s;
            s.outstanding_ap = 1;
            p.supplier_summaries = {s, s};
            return p;
        };
        v->set_finance_tab(static_cast<std::uint8_t>(c.tab));
        EXPECT_TRUE(wait_until([&] { return c.shown(*v) == 2; })) << c.name;
        // With the gate still closed the full load can't have landed, so the two rows must come
        // from the part.
        EXPECT_TRUE(v->loading) << c.name;
        EXPECT_EQ(parts_read, 1) << c.name;
        EXPECT_EQ(asked.load(), c.part) << c.name;
        // Has to come before settle, which would otherwise time out while the loader waits at the
        // gate.
        release.set_value();
        settle(*v);
        // The full load then replaces the part, and a part that would land
        // after it changes nothing.
        EXPECT_EQ(c.shown(*v), 3u) << c.name;
        // Its lists are empty, so applying it would turn the 3 rows into 0. It carries the current
        // generation, so it can't be refused as stale: the view must also know that the full load
        // has already landed.
        FinanceFirstPart late;
        late.part = c.part;
        v->apply_finance_first_part(v->load_generation.value(), late);
        EXPECT_EQ(c.shown(*v), 3u) << c.name;
    }
}

// Visits three tabs while one full load is held back. Each list tab fetches its own part, and the
// running load is neither restarted nor dropped.
TEST_F(FinanceViewTest, ATabSwitchDuringTheFullLoadReadsOnlyTheNewTabsPart) {
    auto v = make(UserRole::Accountant);
    settle(*v);
    std::promise<void> release;
    auto gate = release.get_future().share();
    // Counts calls of the replacement loader, so the view's opening load, served by the fakes, is
    // not included.
    std::atomic<int> full_calls{0};
    // Part reads for different tabs may run on several pool threads at once, and a vector can't
    // take pushes from two threads without a lock.
    std::mutex m;
    std::vector<FinancePart> asked;
    v->loaders.full = [&, gate](const db::SharedDatabase&, const CashBookQuery&, const std::string&,
                                const std::string&) -> Result<FinanceLoadResult> {
        ++full_calls;
        gate.wait();
        FinanceLoadResult r;
        r.cash_entries.resize(3);
        r.customer_summaries = {summary(1, "A"), summary(2, "B"), summary(3, "C")};
        return r;
    };
    v->loaders.first_part = [&](const db::SharedDatabase&, FinancePart part,
                                const CashBookQuery&) -> Result<FinanceFirstPart> {
        {
            std::lock_guard lock(m);
            asked.push_back(part);
        }
        FinanceFirstPart p;
        p.part = part;
        p.cash_entries.resize(2);
        p.customer_summaries = {summary(1, "A"), summary(2, "B")};
        return p;
    };
    v->set_finance_tab(0);
    ASSERT_TRUE(wait_until([&] { return v->cash_entries.size() == 2; }));
    // The receivables part must land although the cash book's part came first under the same full
    // load: what has been read is kept per tab.
    v->set_finance_tab(1);
    ASSERT_TRUE(wait_until([&] { return v->ar_page_rows.size() == 2; }));
    v->set_finance_tab(3);  // the e-invoice tab reads a part of its own
    // A restart or an extra read would need some turns to show, and there is no event to wait for
    // when nothing should happen.
    for (int spins = 0; spins < 20; ++spins) QCoreApplication::processEvents();
    EXPECT_TRUE(v->loading);
    release.set_value();
    settle(*v);
    EXPECT_EQ(full_calls, 1);  // never started again
    {
        std::lock_guard lock(m);
        // The visit to tab 3 adds no entry here, since that tab does not go through first_part.
        EXPECT_EQ(asked, (std::vector<FinancePart>{FinancePart::CashBook, FinancePart::Receivables}));
    }
    EXPECT_EQ(v->cash_entries.size(), 3u);
    EXPECT_EQ(v->ar_page_rows.size(), 3u);
    // Once it has landed, a visit loads afresh.
    v->set_finance_tab(0);
    // The gate stays open once the promise is set, so this second full load runs through without
    // waiting.
    settle(*v);
    EXPECT_EQ(full_calls, 2);
}

// The first visit plays the session and the navigation one after the other,
// each asking for the open tab; a tab asked for again while the full load
// runs has its part read already (or landed): it is read once, not once per
// ask, each read the length of the whole list.
TEST_F(FinanceViewTest, ATabAskedForAgainDuringTheFullLoadReadsItsPartOnce) {
    auto v = make(UserRole::Accountant);
    settle(*v);
    std::promise<void> release;
    auto gate = release.get_future().share();
    v->loaders.full = [gate](const db::SharedDatabase&, const CashBookQuery&, const std::string&,
                             const std::string&) -> Result<FinanceLoadResult> {
        gate.wait();
        FinanceLoadResult r;
        r.cash_entries.resize(3);
        return r;
    };
    std::mutex m;
    std::vector<FinancePart> asked;
    v->loaders.first_part = [&](const db::SharedDatabase&, FinancePart part,
                                const CashBookQuery&) -> Result<FinanceFirstPart> {
        {
            std::lock_guard lock(m);
            asked.push_back(part);
        }
        FinanceFirstPart p;
        p.part = part;
        p.cash_entries.resize(2);
        return p;
    };
    v->set_finance_tab(0);  // starts the full load and the cash book's part
    // Asked for again before the part's result has been taken in: no turn of the event loop lies
    // between the two calls.
    v->set_finance_tab(0);
    ASSERT_TRUE(wait_until([&] { return v->cash_entries.size() == 2; }));
    v->set_finance_tab(0);  // landed meanwhile
    // Gives a wrongly started third read time to reach the list before it is compared.
    for (int spins = 0; spins < 20; ++spins) QCoreApplication::processEvents();
    {
        std::lock_guard lock(m);
        EXPECT_EQ(asked, (std::vector<FinancePart>{FinancePart::CashBook}));
    }
    release.set_value();
    settle(*v);
    EXPECT_EQ(v->cash_entries.size(), 3u);
    // The next full load reads the part again.
    v->set_finance_tab(0);
    settle(*v);
    std::lock_guard lock(m);
    // Four asks, two reads: the first three share one full load and so one part. The last comes
    // after that load has landed, starts a new one and reads the part again.
    EXPECT_EQ(asked, (std::vector<FinancePart>{FinancePart::CashBook, FinancePart::CashBook}));
}

// A cash book reread asked for while the full load runs (a search typed) is
// the newer list: the full load's vouchers, read with the older filters,
// never overwrite it, and the full load still lands (the rest of its lists,
// the loading flag cleared).
TEST_F(FinanceViewTest, ACashBookRereadDuringTheFullLoadKeepsItsVouchersAndTheLoadStillLands) {
    // Three sources compete for the cash book here: the part gives 2 rows, the full load 3 and the
    // reread 5. The 5 must win although the full load lands last.
    auto v = make(UserRole::Accountant);
    settle(*v);
    std::promise<void> release;
    auto gate = release.get_future().share();
    v->loaders.full = [gate](const db::SharedDatabase&, const CashBookQuery&, const std::string&,
                             const std::string&) -> Result<FinanceLoadResult> {
        gate.wait();
        FinanceLoadResult r;
        r.cash_entries.resize(3);
        r.customer_summaries = {summary(1, "A")};
        return r;
    };
    v->loaders.first_part = [](const db::SharedDatabase&, FinancePart part,
                               const CashBookQuery&) -> Result<FinanceFirstPart> {
        FinanceFirstPart p;
        p.part = part;
        p.cash_entries.resize(2);
        return p;
    };
    v->loaders.cash_book = [](const db::SharedDatabase&, const CashBookQuery&) -> Result<std::vector<PaymentRecord>> {
        return std::vector<PaymentRecord>(5);
    };
    v->reload_finance_data();
    // No ASSERT before the gate opens: a load left waiting would hold the pool.
    const bool part_shown = wait_until([&] { return v->cash_entries.size() == 2; });
    // Typing starts a cash book read beside the full load, and it must not make that load stale as
    // a whole.
    v->cash_search_input->setText(QStringLiteral("PT"));
    const bool reread_shown = wait_until([&] { return v->cash_entries.size() == 5; });
    release.set_value();
    EXPECT_TRUE(part_shown);
    EXPECT_TRUE(reread_shown);
    EXPECT_TRUE(wait_until([&] { return !v->loading; }));
    // The one customer comes from the full load alone, so seeing it proves that the load was
    // applied and not thrown away along with its vouchers.
    EXPECT_TRUE(wait_until([&] { return v->customer_summaries.size() == 1; }));
    // Extra turns after the load has landed, so a late overwrite would show as 3 or 2 rows in the
    // check below.
    for (int spins = 0; spins < 20; ++spins) QCoreApplication::processEvents();
    EXPECT_EQ(v->cash_entries.size(), 5u);
}

// The e-invoice tab reads its own part (orders, notes, the report range's
// amounts) beside the full load and shows its rows from it; the full load
// then replaces it, and a part landing after the full load changes nothing.
TEST_F(FinanceViewTest, TheEinvoiceTabShowsItsOwnPartWhileTheFullLoadStillRuns) {
    auto v = make(UserRole::Accountant);
    settle(*v);
    std::promise<void> release;
    auto gate = release.get_future().share();
    // Builds n notes with ids from 1 and matching codes: notes(2) gives DN-1 and DN-2. The loaders
    // capture it by value, so they don't depend on this local.
    auto notes = [](int n) {
        std::vector<DeliveryNoteWithItems> out(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            out[static_cast<std::size_t>(i)].note.id = i + 1;
            out[static_cast<std::size_t>(i)].note.dn_code = "DN-" + std::to_string(i + 1);
            out[static_cast<std::size_t>(i)].note.status = "delivered";
        }
        return out;
    };
    v->loaders.full = [gate, notes](const db::SharedDatabase&, const CashBookQuery&, const std::string&,
                                    const std::string&) -> Result<FinanceLoadResult> {
        gate.wait();
        FinanceLoadResult r;
        r.delivery_notes = notes(3);
        r.profit_report = {30, 20, 10};
        return r;
    };
    std::atomic<int> parts_read{0};
    std::mutex m;
    std::pair<std::string, std::string> range;
    v->loaders.first_part = [&](const db::SharedDatabase&, FinancePart, const CashBookQuery&) -> Result<FinanceFirstPart> {
        // ADD_FAILURE records the failure but does not leave the lambda, so a part still has to be
        // returned.
        ADD_FAILURE() << "the e-invoice tab reads its own part";
        return FinanceFirstPart{};
    };
    v->loaders.einvoice_part = [&, notes](const db::SharedDatabase&, const std::string& from,
                                          const std::string& to) -> Result<FinanceFirstPart> {
        ++parts_read;
        {
            std::lock_guard lock(m);
            // Two strings can't be swapped atomically, so the range needs the lock while the
            // counter beside it does not.
            range = {from, to};
        }
        FinanceFirstPart p;
        p.part = FinancePart::EinvoiceProfit;
        p.delivery_notes = notes(2);
        p.profit_report = {3, 2, 1};
        return p;
    };
    v->report_from_input->setText(QStringLiteral("01/03/2026"));
    v->report_to_input->setText(QStringLiteral("31/03/2026"));
    // Edits to the report range start report reads of their own. They get a turn before the tab
    // opens, and the tab's new generation makes stale those that have not landed by then.
    QCoreApplication::processEvents();
    v->set_finance_tab(static_cast<std::uint8_t>(FinanceTab::EinvoiceProfit));
    ASSERT_TRUE(wait_until([&] { return v->delivery_notes.size() == 2; }));
    EXPECT_TRUE(v->loading);
    EXPECT_EQ(parts_read, 1);
    EXPECT_EQ(v->profit_report, (ProfitReportData{3, 2, 1}));
    EXPECT_EQ(v->einvoice_rows_for_inputs().rows.size(), 2u);
    {
        std::lock_guard lock(m);
        // The typed dates are read day first and passed on in ISO order: 01/03/2026 becomes
        // 2026-03-01, the first of March and not the third of January.
        EXPECT_EQ(range, (std::pair<std::string, std::string>{"2026-03-01", "2026-03-31"}));
    }
    release.set_value();
    settle(*v);
    EXPECT_EQ(v->delivery_notes.size(), 3u);
    EXPECT_EQ(v->profit_report, (ProfitReportData{30, 20, 10}));
    EXPECT_EQ(v->einvoice_rows_for_inputs().rows.size(), 3u);
}

// The full load answers with a zero report and the report loader with {7, 8, 9}, so a stale report
// that slipped through would be visible at once.
TEST_F(FinanceViewTest, ReportReloadIsDroppedAfterATabSwitchAndAFailureShowsZeros) {
    auto v = make(UserRole::Admin);
    settle(*v);
    // A report reload carries the current generation: a tab switch (a new
    // full load) makes it stale before its result arrives.
    v->reload_profit_report();
    v->set_finance_tab(3);
    settle(*v);
    QCoreApplication::processEvents();
    // The loading flag says nothing about the report read, so its start is awaited separately; the
    // turn after it lets the result arrive and be dropped.
    ASSERT_TRUE(wait_until([&] { return fakes.report_calls == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(v->profit_report, ProfitReportData{});

    v->reload_profit_report();
    // The same reload without a tab switch does land. Waiting for it also means the loader is done
    // with report_error before the next line writes it.
    ASSERT_TRUE(wait_until([&] { return v->profit_report == ProfitReportData{7, 8, 9}; }));

    fakes.report_error = "lỗi truy vấn";
    // Changing the date starts the reload by itself. On failure the amounts fall to zero, unlike a
    // failed full load, which keeps its old rows, so old amounts never stand under a new range.
    v->report_from_input->setText(QStringLiteral("01/01/2030"));
    ASSERT_TRUE(wait_until([&] { return v->profit_report == ProfitReportData{}; }));
    EXPECT_EQ(v->load_error, "Không thể tải dữ liệu Tài chính & Công nợ: lỗi truy vấn");
}

// Applies one result to a view whose selection and page numbers were set beforehand to values that
// no longer fit.
TEST_F(FinanceViewTest, ApplyPrunesTheSelectionClampsPagesAndSortsNothingItself) {
    auto v = make(UserRole::Sales);
    v->role = UserRole::Admin;
    // Only 1 survives. Note 2 is cancelled and note 3 still awaits dispatch, both recognised
    // despite the stray space or the capitals, and 9 is not in the result at all.
    v->einvoice_selection = {1, 2, 3, 9};
    v->cash_page = {2, 20};
    v->ar_page = {4, 20};
    FinanceLoadResult r;
    r.cash_entries.resize(5);
    for (auto [id, status] : {std::pair{1, "delivered"}, {2, " Cancelled"}, {3, "PENDING_DISPATCH"}}) {
        DeliveryNoteWithItems n;
        n.note.id = id;
        n.note.status = status;
        r.delivery_notes.push_back(n);
    }
    // 45 customers at 20 a page make three pages, so page index 4 is pulled back to 2. That page
    // starts at row 2 * 20 = 40, which holds id 41, and has the last 5 rows. The 5 cash entries
    // fit one page, so index 2 becomes 0.
    for (int i = 0; i < 45; ++i) r.customer_summaries.push_back(summary(i + 1, "KH " + std::to_string(i)));
    const auto g = v->load_generation.begin();
    v->apply_finance_load_result(g, r);
    EXPECT_EQ(v->einvoice_selection, (std::set<std::int64_t>{1}));
    EXPECT_EQ(v->cash_page.page_index, 0u);
    EXPECT_EQ(v->ar_page.page_index, 2u);
    EXPECT_EQ(v->ar_page_rows.size(), 5u);
    EXPECT_EQ(v->ar_page_rows.front().summary.customer_id, 41);
}

// The search works on the summaries already in memory. The rows are checked right after setText
// without any waiting, so the filtering has to happen within that call.
TEST_F(FinanceViewTest, AgingPagesFollowTheSearchWithoutAnyQuery) {
    fakes.next.customer_summaries = {summary(1, "Công ty Ánh Dương"), summary(2, "Minh Long"), summary(3, "Ánh Sáng")};
    auto v = make(UserRole::Admin);
    settle(*v);
    const int loads = fakes.full_calls + fakes.cash_calls;
    // A page the filtered list does not have, so the jump back to the first page can be seen.
    v->ar_page.page_index = 3;
    // Typed without accent or capital, it still finds both names with "Ánh"; the third name has no
    // such letters.
    v->ar_search_input->setText(QStringLiteral("anh"));
    EXPECT_EQ(v->ar_page_rows.size(), 2u);
    EXPECT_EQ(v->ar_page.page_index, 0u);
    EXPECT_EQ(fakes.full_calls + fakes.cash_calls, loads);
}

TEST_F(FinanceViewTest, ResetEmptiesTheInputsWithoutLoadingTheirOldTexts) {
    auto v = make(UserRole::Admin);
    settle(*v);
    v->cash_search_input->setText(QStringLiteral("PT-1"));
    // The typed search must have started its read before the counter is noted below, or that read
    // would look like one caused by the reset.
    ASSERT_TRUE(wait_until([&] { return fakes.cash_calls >= 1; }));
    v->ar_filter = ArAgingFilter::Overdue;
    const int cash_before = fakes.cash_calls;
    CashBookQuery seen;
    // Keeps the query of the load that the reset starts. It is written on a pool thread and read
    // after settle, when that load has landed.
    v->loaders.full = [&seen](const db::SharedDatabase&, const CashBookQuery& q, const std::string&,
                              const std::string&) -> Result<FinanceLoadResult> {
        seen = q;
        return FinanceLoadResult{};
    };
    v->reset_finance_view();
    settle(*v);
    // The query is already empty although the input itself may still hold PT-1: the widgets are
    // emptied a turn later, and the load does not wait for that.
    EXPECT_TRUE(seen.search.empty());
    // Emptied on the window's next turn after the redraw.
    EXPECT_TRUE(wait_until([&] { return v->cash_search_input->text().isEmpty(); }));
    // Emptying a search box normally starts a read just as typing does, so these turns would bring
    // one to light.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(v->ar_filter, ArAgingFilter::WithDebt);
    EXPECT_EQ(fakes.cash_calls, cash_before);  // emptying the inputs started no cash-book load
}

// Made as Sales, so setting the inputs starts no load and the built query can be looked at alone.
TEST_F(FinanceViewTest, CashBookQueryFromTheInputs) {
    auto v = make(UserRole::Sales);
    v->cash_direction_filter = CashBookDirectionFilter::Refunds;
    v->cash_method_filter = PaymentMethodFilter::Offset;
    v->cash_from_input->setText(QStringLiteral("5/3/2025"));
    v->cash_to_input->setText(QStringLiteral("tháng 3"));
    v->cash_search_input->setText(QStringLiteral("  Ánh Dương "));
    const auto q = v->build_cash_book_query();
    // 5/3/2025 is read day first and padded to 2025-03-05. Text that is no date goes through
    // unchanged, and the search loses its outer spaces but keeps its case and accents.
    EXPECT_EQ(q, (CashBookQuery{"2025-03-05", "tháng 3", "Ánh Dương", "ar_refund", "offset"}));
    // While a reset waits to empty the inputs, their old texts count as empty. The two filters are
    // not text inputs and keep their values.
    v->reset_inputs_pending = true;
    EXPECT_EQ(v->build_cash_book_query(), (CashBookQuery{"", "", "", "ar_refund", "offset"}));
}

// Starts from the weakest source and adds a stronger one at each step while the weaker ones stay
// set, so each check proves an order and not just a value. Outer spaces are trimmed from the id
// and the name.
TEST_F(FinanceViewTest, ActorLabelFallsBackInOrder) {
    auto v = make(UserRole::Accountant);
    std::pair<std::string, std::string> session{"", ""};
    // Holds the pair by reference, so each change to it below is seen at the next call.
    v->hooks.signed_in_names = [&] { return session; };
    EXPECT_EQ(v->finance_actor_label(), std::string(user_role_label(UserRole::Accountant)));
    v->actor_id = " u-1 ";
    EXPECT_EQ(v->finance_actor_label(), "u-1");
    session = {"", "kt@congty.vn"};
    EXPECT_EQ(v->finance_actor_label(), "kt@congty.vn");
    session = {"Chị Lan", "kt@congty.vn"};
    EXPECT_EQ(v->finance_actor_label(), "Chị Lan");
    v->actor_email = "lan@congty.vn";
    EXPECT_EQ(v->finance_actor_label(), "lan@congty.vn");
    v->actor_name = "  Nguyễn Thị Lan ";
    EXPECT_EQ(v->finance_actor_label(), "Nguyễn Thị Lan");
}

// Opens tabs the way other screens do: a tab number, a search text, an optional customer id and a
// flag that picks the overdue or awaiting filter. Each call starts a load, hence the settle after
// each step.
TEST_F(FinanceViewTest, PartnerEntryPointByTab) {
    Customer c;
    c.id = 5;
    c.name = "Anh Tư";
    c.company_name = "Công ty Phú Thành";
    fakes.next.customers_by_id = {{5, c}};
    fakes.next.customer_summaries = {summary(5, "Công ty Phú Thành")};
    auto v = make(UserRole::Manager);
    settle(*v);
    std::vector<std::int64_t> opened;
    v->hooks.open_customer_ar_dialog = [&](const CustomerCreditSummary& s) { opened.push_back(s.customer_id); };

    v->open_finance_tab_for_partner(1, "", 5, true);
    EXPECT_EQ(v->tab, FinanceTab::Receivables);
    EXPECT_EQ(v->ar_filter, ArAgingFilter::Overdue);
    // No text was given, so the search is filled from the customer: the company name and not the
    // personal one.
    EXPECT_EQ(v->ar_search_input->text(), QString::fromUtf8("Công ty Phú Thành"));
    // The summary is already in memory, so the dialog opens within the call and no waiting is
    // needed.
    EXPECT_EQ(opened, (std::vector<std::int64_t>{5}));
    settle(*v);

    v->open_finance_tab_for_partner(1, "  abc ", std::nullopt, false);
    // With a search text and no flag, the earlier Overdue filter gives way to All, so the partner
    // looked for is not hidden by it.
    EXPECT_EQ(v->ar_filter, ArAgingFilter::All);
    EXPECT_EQ(v->ar_search_input->text(), QStringLiteral("abc"));
    settle(*v);

    v->ar_filter = ArAgingFilter::RefundBalance;
    v->open_finance_tab_for_partner(1, "", std::nullopt, false);
    EXPECT_EQ(v->ar_filter, ArAgingFilter::RefundBalance);  // nothing given: left as it was
    settle(*v);

    v->open_finance_tab_for_partner(2, "", std::nullopt, true);
    EXPECT_EQ(v->ap_filter, ApAgingFilter::Overdue);
    settle(*v);

    v->open_finance_tab_for_partner(3, "", std::nullopt, true);
    EXPECT_EQ(v->einvoice_filter, kEinvoiceAwaiting);
    settle(*v);
    v->open_finance_tab_for_partner(3, "DN-1", std::nullopt, false);
    EXPECT_EQ(v->einvoice_filter, kEinvoiceAll);
    EXPECT_EQ(v->einvoice_search_input->text(), QStringLiteral("DN-1"));
    settle(*v);

    // A direction left over from before could hide the voucher searched for, so a text for the
    // cash book resets this filter too.
    v->cash_direction_filter = CashBookDirectionFilter::Expenses;
    v->open_finance_tab_for_partner(0, "PT-9", std::nullopt, false);
    EXPECT_EQ(v->cash_direction_filter, CashBookDirectionFilter::All);
    EXPECT_EQ(v->cash_search_input->text(), QStringLiteral("PT-9"));
    settle(*v);
    // The later calls name no customer, so the dialog was opened by the first one alone.
    EXPECT_EQ(opened.size(), 1u);
}

// The fakes hold no summaries, so customer 8 is unknown to the view and has to be read first. The
// dialog waits for that read while the window keeps running.
TEST_F(FinanceViewTest, SummaryNotYetLoadedIsReadOffTheUiThreadAndOpensOnce) {
    auto v = make(UserRole::Admin);
    settle(*v);
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::atomic<bool> read_on_ui_thread{false};
    v->loaders.customer_summaries = [&, gate](const db::SharedDatabase&) -> Result<std::vector<CustomerCreditSummary>> {
        // Noted before the gate, so the answer is in place by the time the dialog opens.
        read_on_ui_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
        gate.wait();
        return std::vector<CustomerCreditSummary>{summary(8, "Đại Phát")};
    };
    int opened = 0;
    v->hooks.open_customer_ar_dialog = [&](const CustomerCreditSummary& s) {
        ++opened;
        EXPECT_EQ(s.customer_id, 8);
    };
    v->open_finance_tab_for_partner(1, "", 8, false);
    // The UI thread goes on while the read waits (a read on the UI thread
    // would block here for good). Counted turns, not a time window: a loaded
    // machine gives few turns in any fixed time.
    for (int spins = 0; spins < 20; ++spins) QCoreApplication::processEvents();
    EXPECT_EQ(opened, 0);
    release.set_value();
    ASSERT_TRUE(wait_until([&] { return opened == 1; }));
    EXPECT_FALSE(read_on_ui_thread);
    // The caller gave no text, so the name in the search box can come only from the summary just
    // read.
    EXPECT_EQ(v->ar_search_input->text(), QString::fromUtf8("Đại Phát"));
    QCoreApplication::processEvents();
    // The call also started a full load, and its landing must not open the dialog a second time.
    EXPECT_EQ(opened, 1);
}

TEST_F(FinanceViewTest, AReadOvertakenByAnotherRequestOpensNothing) {
    auto v = make(UserRole::Admin);
    settle(*v);
    std::promise<void> release;
    auto gate = release.get_future().share();
    v->loaders.customer_summaries = [gate](const db::SharedDatabase&) -> Result<std::vector<CustomerCreditSummary>> {
        gate.wait();
        return std::vector<CustomerCreditSummary>{summary(8, "Đại Phát")};
    };
    int opened = 0;
    v->hooks.open_customer_ar_dialog = [&](const CustomerCreditSummary&) { ++opened; };
    v->open_finance_tab_for_partner(1, "", 8, false);
    // Comes while the summary read is still held, so the user has already moved on when its result
    // arrives.
    v->set_finance_tab(0);
    release.set_value();
    settle(*v);
    // settle covers the full load and not the summary read, so turns with short sleeps give the
    // pool thread time to deliver a result that must then be ignored.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    EXPECT_EQ(opened, 0);
}

// The real loads over a real file.
class FinanceLoadDb : public ::testing::Test {
protected:
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);

    // The handle is given up on return, before the loads under test ask for the database. A failed
    // ASSERT leaves just this helper, so later statements still run and the message with the SQL
    // marks the first cause.
    void exec(const char* sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        auto r = (*db)->exec(sql);
        ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().full_text();
    }
    void seed() {
        exec("INSERT INTO customers (id, name, company_name) VALUES (1, 'Anh Ba', 'Công ty Ánh Dương'), (2, 'Chị Tư', '')");
        exec("INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, total_amount) VALUES "
             "(1, 'SO-1', 1, 'Công ty Ánh Dương', 'confirmed', 1000), (2, 'SO-2', 2, 'Chị Tư', 'confirmed', 500)");
        // A note counts as invoiced by its status in any case of letters or by a filled invoice
        // number: 1 and 4 by status, 2 by its number although it is only delivered. Note 3 has
        // neither.
        exec("INSERT INTO delivery_notes (id, dn_code, so_id, status, einvoice_no) VALUES "
             "(1, 'DN-1', 1, 'invoiced', ''), (2, 'DN-2', 1, 'delivered', ' 0001 '), (3, 'DN-3', 2, 'delivered', ''),"
             "(4, 'DN-4', 2, 'INVOICED', '')");
        // Each ticket tries one rule. R1 and R2 count, R2 in capitals and already closed. R3 falls
        // out because note 3 is not invoiced, R4 because it is cancelled despite the spaces, and
        // R5 because it is a repair. R6 is a second return on note 1, which the set holds once.
        exec("INSERT INTO rma_tickets (rma_code, ticket_type, dn_id, status) VALUES "
             "('R1', 'sales_return_good', 1, 'received'), ('R2', 'SALES_RETURN_DEFECTIVE', 2, 'closed'),"
             "('R3', 'sales_return_good', 3, 'received'), ('R4', 'sales_return_good', 4, ' cancelled '),"
             "('R5', 'warranty_repair', 4, 'received'), ('R6', 'sales_return_good', 1, 'closed')");
        exec("INSERT INTO payment_records (direction, ref_type, ref_id, amount, payment_date) VALUES "
             "('ar', 'so', 1, 100, '2025-03-05')");
    }
};

// Note 4 is invoiced but has just a cancelled return and a repair, so it stays out and {1, 2}
// remains.
TEST_F(FinanceLoadDb, ReturnAdjustSetIsInvoicedNotesWithLiveSalesReturns) {
    seed();
    auto ids = b2b::list_return_adjust_dn_ids(database);
    ASSERT_TRUE(ids) << ids.error().full_text();
    EXPECT_EQ(*ids, (std::set<std::int64_t>{1, 2}));
}

TEST_F(FinanceLoadDb, EachPartReadsWhatTheFullLoadShowsOnItsTab) {
    seed();
    // The common seed has no supplier, and without one the payables comparison would merely match
    // two empty lists.
    exec("INSERT INTO suppliers (id, name) VALUES (1, 'NCC Bình Minh')");
    exec("INSERT INTO purchase_orders (id, po_code, supplier_id, status, total_amount) VALUES (1, 'PO-1', 1, 'ordered', 700)");
    CashBookQuery query;
    query.search = "";
    auto full = load_finance_data(database, query, "", "");
    ASSERT_TRUE(full) << full.error().full_text();
    auto cash = load_finance_first_part(database, FinancePart::CashBook, query);
    auto ar = load_finance_first_part(database, FinancePart::Receivables, query);
    auto ap = load_finance_first_part(database, FinancePart::Payables, query);
    ASSERT_TRUE(cash && ar && ap);
    // An ASSERT and not an EXPECT, because the loop below uses the same index on both lists.
    ASSERT_EQ(cash->cash_entries.size(), full->cash_entries.size());
    for (std::size_t i = 0; i < cash->cash_entries.size(); ++i)
        EXPECT_EQ(cash->cash_entries[i].id, full->cash_entries[i].id) << i;
    EXPECT_EQ(ar->customer_summaries, full->customer_summaries);
    EXPECT_EQ(ar->customers_by_id.size(), full->customers_by_id.size());
    EXPECT_EQ(ar->ar_search_rows.size(), full->ar_search_rows.size());
    EXPECT_EQ(ap->supplier_summaries, full->supplier_summaries);
    EXPECT_EQ(ap->suppliers_by_id.size(), full->suppliers_by_id.size());
    EXPECT_EQ(ap->ap_search_rows.size(), full->ap_search_rows.size());
    // A part reads only its own tab's lists.
    EXPECT_TRUE(cash->customer_summaries.empty() && cash->supplier_summaries.empty());
    EXPECT_TRUE(ar->cash_entries.empty() && ar->supplier_summaries.empty());
    EXPECT_TRUE(ap->cash_entries.empty() && ap->customer_summaries.empty());
}

TEST_F(FinanceLoadDb, RequiredReadsFailTheLoadOthersFallBack) {
    seed();
    // A first load over the untouched tables gives the seeded counts, so a failure further down
    // can be put down to the renamed table.
    auto ok = load_finance_data(database, {}, "", "");
    ASSERT_TRUE(ok) << ok.error().full_text();
    EXPECT_EQ(ok->cash_entries.size(), 1u);
    EXPECT_EQ(ok->customers_by_id.size(), 2u);
    EXPECT_EQ(ok->delivery_notes.size(), 4u);
    EXPECT_EQ(ok->rma_tickets.size(), 6u);
    EXPECT_EQ(ok->return_adjust_dn_ids, (std::set<std::int64_t>{1, 2}));
    // The customer with a balance comes first.
    ASSERT_EQ(ok->customer_summaries.size(), 2u);

    struct Case {
        const char* name;
        const char* sql;
        bool fails;
    };
    // The cases share one database and the renames are not undone, so the order matters: with the
    // payments table gone first, the settings case would fail as well.
    const std::vector<Case> cases = {
        {"company settings unreadable: defaults", "ALTER TABLE company_settings RENAME TO company_settings_x", false},
        {"payments unreadable: the load fails", "ALTER TABLE payment_records RENAME TO payment_records_x", true},
    };
    for (const auto& c : cases) {
        exec(c.sql);
        auto r = load_finance_data(database, {}, "", "");
        // Compares the outcome itself with the expected one, so a load that succeeds where it
        // should fail is caught too.
        EXPECT_EQ(!r.has_value(), c.fails) << c.name;
        if (r) {
            EXPECT_EQ(r->company_settings, default_company_settings()) << c.name;
        }
    }
}

}  // namespace
}  // namespace zarem::ui::finance
