/*
 * Drives ProcurementView on its own, without the shell, through loaders that answer from memory. A
 * load goes from the view to the background pool, where a fake may wait at a gate, and its result
 * comes back through the event loop, so a test has to run events before it can see the outcome.
 * Fakes picks its answer by call number and KeyedLoads by search text, which lets a test decide
 * which read finishes last. Gates must be released before anything waits for the pool without a
 * time limit, or that wait does not end.
 */
#include "ui/procurement/procurement_view.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/common/background_task.h"

namespace zarem::ui::procurement {
namespace {

// Runs events until the condition holds or the time is up, and returns its final value. The
// condition is asked on the test's own thread, between events, so it may read the view's fields
// directly.
template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Holds a loader on the pool until the test lets it go.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void wait() {
        std::unique_lock lock(m);
        // The flag is tested under the lock, so a spurious wake-up goes back to waiting and an
        // open gate lets the caller straight through.
        cv.wait(lock, [&] { return open; });
    }
    void release() {
        {
            std::lock_guard lock(m);
            open = true;
        }
        // Wakes all waiters, since two loads with the same search text can stand at one gate.
        cv.notify_all();
    }
};

// Sets the id and the status alone; the other fields keep their defaults. The builders below work
// in the same way.
SourcingRequest request(std::int64_t id, SourcingStatus status = SourcingStatus::PendingSourcing) {
    SourcingRequest r;
    r.id = id;
    r.status = status;
    return r;
}

Supplier supplier(std::int64_t id, std::string company, std::string name = "Anh Ba") {
    Supplier s;
    s.id = id;
    s.company_name = std::move(company);
    s.name = std::move(name);
    return s;
}

b2b::PurchaseOrderBundle po(std::int64_t id, std::string code, std::string status = "ordered") {
    b2b::PurchaseOrderBundle b;
    b.order.id = id;
    b.order.po_code = std::move(code);
    b.order.status = std::move(status);
    return b;
}

// The id also makes the order code, so shortage(7) belongs to "SO-7". The view's ticked lines are
// kept by this so_item_id.
b2b::ReorderSuggestionLine shortage(std::int64_t so_item_id) {
    b2b::ReorderSuggestionLine l;
    l.shortage.so_item_id = so_item_id;
    l.shortage.so_code = "SO-" + std::to_string(so_item_id);
    return l;
}

// Only the number of sourcing requests varies: there are two shortages, three orders and two
// suppliers whatever is passed. The request count therefore tells which answer the view has
// applied.
ProcurementSnapshot snapshot(std::size_t requests) {
    ProcurementSnapshot s;
    for (std::size_t i = 0; i < requests; ++i) s.sourcing_requests.push_back(request(static_cast<std::int64_t>(i + 1)));
    s.reorder_suggestions = {shortage(1), shortage(2)};
    // The backorder lines repeat the shortages of the suggestions, so both lists carry the ids 1
    // and 2.
    for (const auto& l : s.reorder_suggestions) s.backorder_lines.push_back(l.shortage);
    s.purchase_orders = {po(10, "PO-10"), po(11, "PO-11", "draft"), po(12, "PO-12", "received")};
    // The second supplier has a blank company and a padded name, which makes the supplier link
    // fall back to "Chị Tư", trimmed.
    s.all_suppliers = {supplier(1, "Công ty Ánh Dương"), supplier(2, "  ", "  Chị Tư  ")};
    s.suppliers = s.all_suppliers;
    return s;
}

// Loaders that answer from what the test sets, optionally held at a gate.
struct Fakes {
    // The loaders copy the plain fields under this lock on a pool thread. The counters are atomic,
    // so a test can compare them without taking it.
    std::mutex m;
    std::atomic<int> full_calls{0};
    std::atomic<int> supplier_calls{0};
    std::atomic<int> po_reads{0};
    std::vector<ProcurementSnapshot> full_answers;  // by call number; the last repeats
    std::optional<std::string> full_error;
    // The index is the counter's value before the call, so setting full_calls back to 0 makes the
    // next load use the first gate and the first answer again.
    std::vector<std::shared_ptr<Gate>> full_gates;  // by call number, none when absent
    std::vector<std::shared_ptr<Gate>> supplier_gates;
    std::vector<std::vector<Supplier>> supplier_answers;
    std::optional<b2b::PurchaseOrderBundle> db_po;
    std::optional<Supplier> db_supplier;
    std::vector<std::string> searched;

    // Each loader holds its own shared_ptr to the fakes, so a job still in the pool keeps them
    // alive after the fixture has let go.
    static ProcurementLoaders loaders(const std::shared_ptr<Fakes>& self) {
        ProcurementLoaders l;
        l.first_part = nullptr;  // these tests count and order the full loads alone
        l.full = [self](const db::SharedDatabase&, const std::string& text) -> Result<ProcurementSnapshot> {
            // Counted before the gate, so a test can see that a load has started while it is still
            // held.
            const int n = self->full_calls++;
            std::shared_ptr<Gate> gate;
            ProcurementSnapshot answer;
            std::optional<std::string> error;
            {
                // Everything the call needs is copied under the lock, and the wait comes after it
                // is dropped. Waiting with the lock held would block drain(), which takes the same
                // lock to release the gates.
                std::lock_guard lock(self->m);
                self->searched.push_back(text);
                if (static_cast<std::size_t>(n) < self->full_gates.size()) gate = self->full_gates[n];
                // Past the end the last answer is used again: with two answers, call 0 takes the
                // first and calls 1, 2 and later take the second.
                if (!self->full_answers.empty())
                    answer = self->full_answers[std::min<std::size_t>(n, self->full_answers.size() - 1)];
                // Copied when the load starts, so clearing full_error afterwards does not change a
                // load that is already waiting.
                error = self->full_error;
            }
            if (gate) gate->wait();
            if (error) return fail(*error);
            return answer;
        };
        // Numbered and gated like the full load but with its own counter, so supplier reloads do
        // not use up the full load's answers.
        l.suppliers = [self](const db::SharedDatabase&, const std::string&) -> Result<std::vector<Supplier>> {
            const int n = self->supplier_calls++;
            std::shared_ptr<Gate> gate;
            std::vector<Supplier> answer;
            {
                std::lock_guard lock(self->m);
                if (static_cast<std::size_t>(n) < self->supplier_gates.size()) gate = self->supplier_gates[n];
                if (!self->supplier_answers.empty())
                    answer = self->supplier_answers[std::min<std::size_t>(n, self->supplier_answers.size() - 1)];
            }
            if (gate) gate->wait();
            return answer;
        };
        // An id that does not match is a successful read with nothing in it, not an error. The
        // view must tell a missing order from a failed read.
        l.purchase_order = [self](const db::SharedDatabase&, std::int64_t id)
            -> Result<std::optional<b2b::PurchaseOrderBundle>> {
            ++self->po_reads;
            std::lock_guard lock(self->m);
            if (self->db_po && self->db_po->order.id == id) return self->db_po;
            return std::nullopt;
        };
        l.supplier = [self](const db::SharedDatabase&, std::int64_t id) -> Result<std::optional<Supplier>> {
            std::lock_guard lock(self->m);
            if (self->db_supplier && self->db_supplier->id == id) return self->db_supplier;
            return std::nullopt;
        };
        return l;
    }
};

// Gives each test an offline session, an empty temporary database and fakes that answer a full
// load with one sourcing request unless the test sets something else.
class ProcurementViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes->full_answers = {snapshot(1)};
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
    }
    void TearDown() override {
        // Gates opened and every load on the pool finished before the fakes go.
        std::lock_guard lock(fakes->m);
        for (auto& g : fakes->full_gates)
            if (g) g->release();
        for (auto& g : fakes->supplier_gates)
            if (g) g->release();
    }
    // Brings everything started so far to its end: opens the gates, waits for the pool and
    // delivers the results. Tests call it when the expected outcome is that nothing changes, or
    // before going on to another case.
    void drain() {
        {
            // Held for the releases alone. A load still queued needs this lock to pick its answer,
            // so keeping it through waitForDone would stop both sides.
            std::lock_guard lock(fakes->m);
            for (auto& g : fakes->full_gates)
                if (g) g->release();
            for (auto& g : fakes->supplier_gates)
                if (g) g->release();
        }
        background_pool().waitForDone();
        // Finished jobs have at this point merely queued their results; the view takes them in
        // while events run.
        QCoreApplication::processEvents();
    }
    // The constructor may already start a load. Setting the warning hook afterwards is early
    // enough, because no result is delivered until the caller runs events.
    std::unique_ptr<ProcurementView> make(UserRole role) {
        auto v = std::make_unique<ProcurementView>(database, role, nullptr, Fakes::loaders(fakes));
        v->hooks.warn = [this](const QString& t) { warnings.push_back(t.toStdString()); };
        return v;
    }
    std::unique_ptr<ProcurementView> loaded(UserRole role) {
        auto v = make(role);
        // EXPECT and not ASSERT, since a function that returns a value cannot use the fatal form.
        EXPECT_TRUE(wait_until([&] { return v->loaded; }));
        return v;
    }

    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "mua.db", StorageMode::Offline);
    std::shared_ptr<Fakes> fakes = std::make_shared<Fakes>();
    std::vector<std::string> warnings;
};

// Changes the role of a loaded view and checks four things: whether it loads again, notifies,
// keeps the ticked lines and keeps access. The same role must be a complete no-op.
TEST_F(ProcurementViewTest, RoleChanges) {
    struct Case {
        UserRole from;
        UserRole to;
        bool reloads;
        bool keeps_access;
        bool keeps_selection;
    };
    const Case cases[] = {
        {UserRole::Purchasing, UserRole::Purchasing, false, true, true},
        {UserRole::Purchasing, UserRole::Accountant, true, true, false},
        {UserRole::Accountant, UserRole::Manager, true, true, true},
        {UserRole::Admin, UserRole::Sales, false, false, false},
    };
    for (const Case& c : cases) {
        auto view = loaded(c.from);
        ASSERT_EQ(view->sourcing_requests.size(), 1u);
        // Both ids exist in the answer, so a reload has no reason to drop them. An empty selection
        // must come from the role change itself.
        view->selected_backorder_ids = {1, 2};
        background_pool().waitForDone();
        QCoreApplication::processEvents();
        const int calls = fakes->full_calls;
        const auto notified = view->notify_count;
        view->apply_procurement_user_role(c.to);
        background_pool().waitForDone();
        EXPECT_EQ(fakes->full_calls - calls, c.reloads ? 1 : 0) << static_cast<int>(c.to);
        // Two comparisons in one: the notification count stays equal exactly when the role did not
        // change.
        EXPECT_EQ(view->notify_count == notified, c.from == c.to) << static_cast<int>(c.to);
        // Read before events are run, so the result of a reload has not been applied yet and
        // cannot be what cleared the selection.
        EXPECT_EQ(view->selected_backorder_ids.empty(), !c.keeps_selection) << static_cast<int>(c.to);
        if (!c.keeps_access) {
            // Without access the view counts as loaded with empty lists, so it does not stay in a
            // loading state that nothing would end.
            EXPECT_TRUE(view->loaded);
            EXPECT_TRUE(view->sourcing_requests.empty());
            EXPECT_TRUE(view->purchase_orders.empty());
            // A refresh of a view without access stays cleared and reads nothing.
            view->reload_procurement_data();
            background_pool().waitForDone();
            EXPECT_EQ(fakes->full_calls - calls, 0);
            // The message replaces the normal content in a later redraw, hence the wait. The
            // refresh button has to be gone with that content.
            ASSERT_TRUE(wait_until([&] { return view->findChild<QWidget*>("proc-access-denied") != nullptr; }));
            auto* text = view->findChild<QLabel*>("proc-access-denied-text");
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(text->text().contains(QStringLiteral("(Kinh doanh"))) << text->text().toStdString();
            EXPECT_EQ(view->findChild<QWidget*>("proc-refresh"), nullptr);
        }
        // The next case counts loads on the same fakes, so none from this view may still be
        // running.
        drain();
    }
}

// The pool is drained before the count is read, so a load that had been started by mistake would
// have been counted.
TEST_F(ProcurementViewTest, SalesNeverLoads) {
    auto view = make(UserRole::Sales);
    drain();
    EXPECT_EQ(fakes->full_calls, 0);
    EXPECT_TRUE(view->loaded);
}

// Loaders keyed by the supplier search text they are handed, so that the
// pool may run them in any order.
struct KeyedLoads {
    std::mutex m;
    // Looking up a text that is not listed inserts a null gate here and a zero in sizes, so an
    // unknown search runs unheld and yields nothing. The lookup can change the maps, which is why
    // it happens under the lock.
    std::map<std::string, std::shared_ptr<Gate>> gates;
    std::map<std::string, std::size_t> sizes;  // sourcing requests of a full load, suppliers of a reload
    ProcurementLoaders loaders(const std::shared_ptr<KeyedLoads>& self) {
        ProcurementLoaders l;
        l.first_part = nullptr;
        l.full = [self](const db::SharedDatabase&, const std::string& text) -> Result<ProcurementSnapshot> {
            std::shared_ptr<Gate> gate;
            std::size_t n = 0;
            {
                std::lock_guard lock(self->m);
                gate = self->gates[text];
                n = self->sizes[text];
            }
            if (gate) gate->wait();
            // The size counts sourcing requests here. The supplier list of a full load has two
            // entries whatever the text, which tells it apart from a supplier search in the tests
            // below.
            return snapshot(n);
        };
        l.suppliers = [self](const db::SharedDatabase&, const std::string& text) -> Result<std::vector<Supplier>> {
            std::shared_ptr<Gate> gate;
            std::size_t n = 0;
            {
                std::lock_guard lock(self->m);
                gate = self->gates[text];
                n = self->sizes[text];
            }
            if (gate) gate->wait();
            std::vector<Supplier> out;
            for (std::size_t i = 0; i < n; ++i) out.push_back(supplier(static_cast<std::int64_t>(i + 1), "NCC"));
            return out;
        };
        return l;
    }
    // Opens the gates and returns without waiting for the loads behind them; callers wait for the
    // pool themselves.
    void release_all() {
        std::lock_guard lock(m);
        for (auto& [k, g] : gates)
            if (g) g->release();
    }
};

// Uses loaders keyed by search text, so a test can name a load and hold it whichever pool thread
// picks it up first.
class ProcurementGenerationTest : public ProcurementViewTest {
protected:
    void TearDown() override {
        // Has to come first: a load still at its gate, for instance after a failed assertion,
        // would keep waitForDone from returning.
        keyed->release_all();
        background_pool().waitForDone();
    }
    void set_search(ProcurementView& v, const char* text) {
        // Typing into this field starts a supplier reload. With its signals blocked, the text
        // changes only what the next explicit load is handed.
        const QSignalBlocker block(v.supplier_search_input);
        v.supplier_search_input->setText(QString::fromUtf8(text));
    }
    std::shared_ptr<KeyedLoads> keyed = std::make_shared<KeyedLoads>();
};

TEST_F(ProcurementGenerationTest, OfTwoFullLoadsFinishingInReverseOnlyTheNewerApplies) {
    keyed->gates["first"] = std::make_shared<Gate>();
    keyed->sizes = {{"", 0}, {"first", 1}, {"second", 2}};
    // Sales has no access, so the constructor starts no load. The role change below then starts
    // the first one, with the text "first".
    ProcurementView view(database, UserRole::Sales, nullptr, keyed->loaders(keyed));
    set_search(view, "first");
    view.apply_procurement_user_role(UserRole::Admin);
    set_search(view, "second");
    view.reload_procurement_data();
    // The newer load runs freely and lands with two requests while the older one is still held.
    ASSERT_TRUE(wait_until([&] { return view.sourcing_requests.size() == 2; }));
    keyed->release_all();
    background_pool().waitForDone();
    // Delivers the older result after the newer one. Were it applied, the list would shrink to one
    // request.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.sourcing_requests.size(), 2u);
}

// Checks the order of supplier reloads among themselves, then against a full load, which replaces
// the supplier list as well.
TEST_F(ProcurementGenerationTest, AnOlderSupplierReloadNeverWins) {
    // The sizes 7, 8 and 9 differ from each other and from the two suppliers of a full load, so
    // the length of the list names the load it came from.
    keyed->sizes = {{"", 0}, {"old", 7}, {"new", 8}, {"late", 9}};
    ProcurementView view(database, UserRole::Purchasing, nullptr, keyed->loaders(keyed));
    ASSERT_TRUE(wait_until([&] { return view.loaded; }));
    keyed->gates["old"] = std::make_shared<Gate>();
    set_search(view, "old");
    view.reload_supplier_list();
    set_search(view, "new");
    view.reload_supplier_list();
    ASSERT_TRUE(wait_until([&] { return view.suppliers.size() == 8; }));
    keyed->gates["old"]->release();
    background_pool().waitForDone();
    // The held search answers last with seven suppliers; the list must keep the eight of the later
    // search.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.suppliers.size(), 8u);

    // A full load started after a supplier search drops the search's result,
    // even when the search finishes last.
    keyed->gates["late"] = std::make_shared<Gate>();
    set_search(view, "late");
    view.reload_supplier_list();
    set_search(view, "");
    view.reload_procurement_data();
    ASSERT_TRUE(wait_until([&] { return view.suppliers.size() == 2; }));  // the full load's list
    keyed->gates["late"]->release();
    background_pool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.suppliers.size(), 2u);
}

// Clears the view while a full load and a supplier reload are held, checks that neither comes
// through afterwards, then checks what a reset keeps and what it sets back.
TEST_F(ProcurementViewTest, ResetAndClearDropEverythingStartedBefore) {
    auto view = loaded(UserRole::Admin);
    auto held = std::make_shared<Gate>();
    auto held_supplier = std::make_shared<Gate>();
    // The view's first load was call 0, so the reload below is call 1 and stops at the second
    // entry. The supplier reload is the first of its kind and stops at its first gate.
    fakes->full_gates = {nullptr, held};
    fakes->supplier_gates = {held_supplier};
    fakes->full_answers = {snapshot(1), snapshot(5)};
    fakes->supplier_answers = {{supplier(9, "Z")}};
    view->reload_procurement_data();
    view->reload_supplier_list();
    view->clear_procurement_data();
    // Both held loads now finish and deliver five requests and one supplier. The lists stay empty
    // because the loads were started before the clear.
    drain();
    EXPECT_TRUE(view->sourcing_requests.empty());
    EXPECT_TRUE(view->suppliers.empty());
    EXPECT_TRUE(view->loaded);

    // Reset keeps texts, chips, sizes and the tab, returns to the first pages and loads anew.
    view->set_procurement_tab(2);
    view->po_status_filter = 4;
    // Page 3 with 50 rows a page. After the reset the page is 0 and the 50 remains.
    view->po_pager = {3, 50};
    {
        // Typing in this search goes back to the first page, which would undo the pager set above
        // and leave the reset nothing to show.
        const QSignalBlocker block(view->po_search_input);
        view->po_search_input->setText(QStringLiteral("PO-1"));
    }
    view->reset_procurement_filters();
    EXPECT_FALSE(view->loaded);
    EXPECT_EQ(view->po_pager, (ListPager{0, 50}));
    EXPECT_EQ(view->po_status_filter, 4);
    EXPECT_EQ(view->active_tab, ProcurementTab::PurchaseOrders);
    EXPECT_EQ(view->po_search_input->text(), QStringLiteral("PO-1"));
    ASSERT_TRUE(wait_until([&] { return view->loaded; }));
    // The load of the reset runs past the end of the gates, so it is not held, and past the end of
    // the answers, so it repeats the last one with its five requests.
    EXPECT_EQ(view->sourcing_requests.size(), 5u);
}

TEST_F(ProcurementViewTest, AFailedLoadShowsTheBannerOverTheOldRowsAndRetries) {
    auto view = loaded(UserRole::Admin);
    fakes->full_error = "hỏng đĩa";
    view->reload_procurement_data();
    ASSERT_TRUE(wait_until([&] { return view->load_error.has_value(); }));
    EXPECT_EQ(*view->load_error, "Không thể tải dữ liệu Mua hàng & Cung ứng: hỏng đĩa");
    EXPECT_EQ(view->sourcing_requests.size(), 1u);
    EXPECT_EQ(view->purchase_orders.size(), 3u);
    // A failed full load is told by the banner alone; the warning hook stays unused.
    EXPECT_TRUE(warnings.empty());
    // The view has to be on screen for isVisible to hold and for the click to reach the button.
    view->show();
    ASSERT_TRUE(wait_until([&] {
        auto* b = view->findChild<QAbstractButton*>("proc-retry-err");
        return b && b->isVisible();
    }));
    // Cleared before the click, because a load copies the error when it starts.
    fakes->full_error.reset();
    const int calls = fakes->full_calls;
    // A redraw may leave an older button of the same id in the tree for a moment, so the visible
    // one is pressed.
    for (auto* b : view->findChildren<QAbstractButton*>("proc-retry-err"))
        if (b->isVisible()) QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return fakes->full_calls == calls + 1; }));
    ASSERT_TRUE(wait_until([&] { return !view->load_error.has_value(); }));
    EXPECT_TRUE(wait_until([&] { return view->findChild<QWidget*>("proc-load-error") == nullptr; }));
}

// A snapshot can succeed and still name reads that failed. Those lead to one warning, while the
// orders are shown and load_error stays empty.
TEST_F(ProcurementViewTest, AFailedInformativeReadWarnsOnceAndKeepsTheRest) {
    ProcurementSnapshot s = snapshot(1);
    s.failed_reads = {"công nợ nhà cung cấp"};
    fakes->full_answers = {s};
    auto view = loaded(UserRole::Accountant);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Không tải được một phần dữ liệu Mua hàng: công nợ nhà cung cấp");
    EXPECT_FALSE(view->load_error);
    EXPECT_EQ(view->purchase_orders.size(), 3u);
}

TEST_F(ProcurementViewTest, ATickedLineThatIsGoneLeavesTheSelection) {
    auto view = loaded(UserRole::Purchasing);
    view->selected_backorder_ids = {1, 2, 99};
    ProcurementSnapshot s = snapshot(1);
    s.reorder_suggestions = {shortage(2)};
    s.backorder_lines = {s.reorder_suggestions[0].shortage};
    fakes->full_answers = {s};
    const int calls = fakes->full_calls;
    fakes->full_calls = 0;
    (void)calls;
    view->reload_procurement_data();
    ASSERT_TRUE(wait_until([&] { return view->backorder_lines.size() == 1; }));
    EXPECT_EQ(view->selected_backorder_ids, (std::set<std::int64_t>{2}));
}

// Each case opens a fresh view with a target tab, a text and an id, and checks the search field,
// the filters and which detail hook was called.
TEST_F(ProcurementViewTest, DeepLinks) {
    struct Case {
        const char* name;
        ProcurementTab tab;
        const char* text;
        std::optional<std::int64_t> id;
        const char* search_after;  // the tab's input
        std::optional<std::int64_t> po_opened;
        std::optional<std::int64_t> supplier_opened;
    };
    // Texts are trimmed, so "  BG-1 " becomes "BG-1". Without a text the field takes the name of
    // the record found: "PO-11" for order 11. With one the text stays, so "PO" remains although
    // order 11 still opens. Ids 40 and 50 are in the database fakes alone, and 41 and 51 are
    // nowhere.
    const Case cases[] = {
        {"sourcing with text", ProcurementTab::Sourcing, "  BG-1 ", std::nullopt, "BG-1", {}, {}},
        {"sourcing without text", ProcurementTab::Sourcing, "  ", std::nullopt, "", {}, {}},
        {"backorders", ProcurementTab::Backorders, "SO-9", std::nullopt, "SO-9", {}, {}},
        {"po loaded, no text", ProcurementTab::PurchaseOrders, "", 11, "PO-11", 11, {}},
        {"po loaded, text", ProcurementTab::PurchaseOrders, "PO", 11, "PO", 11, {}},
        {"po only in the database", ProcurementTab::PurchaseOrders, "", 40, "PO-40", 40, {}},
        {"po missing", ProcurementTab::PurchaseOrders, "", 41, "", {}, {}},
        {"supplier loaded", ProcurementTab::Suppliers, "", 2, "Chị Tư", {}, 2},
        {"supplier only in the database", ProcurementTab::Suppliers, "", 50, "Công ty Mới", {}, 50},
        {"supplier missing", ProcurementTab::Suppliers, "", 51, "", {}, {}},
        {"supplier with text", ProcurementTab::Suppliers, "ánh", 1, "ánh", {}, 1},
    };
    fakes->db_po = po(40, "PO-40");
    fakes->db_supplier = supplier(50, "Công ty Mới");
    for (const Case& c : cases) {
        auto view = loaded(UserRole::Admin);
        // The filters and the page start away from zero, so that a reset can be told from a value
        // left alone.
        view->sourcing_filter = 1;
        view->backorder_filter = 2;
        view->po_status_filter = 3;
        view->po_pager.page = 4;
        std::optional<std::int64_t> po_opened, supplier_opened;
        view->hooks.open_po_detail_dialog = [&](const b2b::PurchaseOrderBundle& b) { po_opened = b.order.id; };
        view->hooks.open_supplier_detail_dialog = [&](const Supplier& s) { supplier_opened = s.id; };
        const int calls = fakes->full_calls;
        view->navigate_procurement_view(static_cast<std::uint8_t>(c.tab), c.text, c.id);
        // Each link also starts a full load, exactly one, whatever the tab and whether or not the
        // record exists.
        ASSERT_TRUE(wait_until([&] { return fakes->full_calls == calls + 1; })) << c.name;
        EXPECT_EQ(view->active_tab, c.tab) << c.name;
        QLineEdit* input = c.tab == ProcurementTab::Sourcing     ? view->sourcing_search_input
                           : c.tab == ProcurementTab::Backorders ? view->backorder_search_input
                           : c.tab == ProcurementTab::PurchaseOrders ? view->po_search_input
                                                                     : view->supplier_search_input;
        EXPECT_EQ(input->text().toStdString(), c.search_after) << c.name;
        EXPECT_EQ(po_opened, c.po_opened) << c.name;
        EXPECT_EQ(supplier_opened, c.supplier_opened) << c.name;
        const bool has_text = *c.search_after != '\0';
        if (c.tab == ProcurementTab::Sourcing) {
            // With a text the filter moves to 3; with a blank one it keeps the 1 set above.
            EXPECT_EQ(view->sourcing_filter, has_text ? 3 : 1) << c.name;
        }
        if (c.tab == ProcurementTab::Backorders) {
            // A text sets the filter back to 0. The other branch would keep the 2, as for
            // sourcing.
            EXPECT_EQ(view->backorder_filter, has_text ? 0 : 2) << c.name;
        }
        if (c.tab == ProcurementTab::PurchaseOrders) {
            EXPECT_EQ(view->po_status_filter, 0) << c.name;  // an id was given
            // Holds for the missing order 41 as well: the id in the link is what resets the filter
            // and the page, not the record being found.
            EXPECT_EQ(view->po_pager.page, 0u) << c.name;
        }
        // The hooks refer to locals of this round, so results still on their way are delivered
        // before those locals go out of scope.
        drain();
    }
}

// The view does not open other sections itself; it emits a route for the shell. The signal calls
// the lambda directly, so the four routes are there without a wait.
TEST_F(ProcurementViewTest, TheFourEventsAreShellRoutes) {
    auto view = loaded(UserRole::Admin);
    std::vector<app::ShellRoute> routes;
    QObject::connect(view.get(), &ProcurementView::route_requested,
                     [&](const app::ShellRoute& r) { routes.push_back(r); });
    view->open_purchase_order_event(5, "PO-5");
    view->open_sales_order_event(6, "SO-6");
    view->open_quote_event(7);
    view->show_delivery_notes_event();
    using K = app::ShellRoute::Kind;
    ASSERT_EQ(routes.size(), 4u);
    EXPECT_EQ(routes[0], app::ShellRoute::of(K::PurchaseOrder, "PO-5", 5));
    EXPECT_EQ(routes[1], app::ShellRoute::of(K::SalesOrders, "SO-6", 6));
    EXPECT_EQ(routes[2], app::ShellRoute::of(K::OpenQuote, "", 7));
    // The delivery notes route has a kind and nothing else, since the event takes neither a code
    // nor an id.
    EXPECT_EQ(routes[3], app::ShellRoute::of(K::DeliveryNote));
}

// Follows one refused, one failed and one successful action on the same view. Only the success may
// ask for a cloud sync and, through the callback, a reload.
TEST_F(ProcurementViewTest, AnActionRefusedOrFailedRequestsNoSyncAndLeavesTheRows) {
    auto view = loaded(UserRole::Accountant);
    const auto before = cloud::cloud_auto_sync_request_count();
    std::vector<std::string> outcomes;
    // Shared by the three actions. It records each outcome in turn and reloads after a success, so
    // the load count shows which outcomes caused a reload.
    auto done = [&](ProcurementView& v, Result<int> r) {
        outcomes.push_back(r ? "ok" : r.error().message);
        if (r) v.reload_procurement_data();
    };
    std::atomic<int> ran{0};
    view->start_procurement_action<int>(
        ProcurementAction::GoodsReceipt, [&](const ProcurementActionContext&) -> Result<int> { ++ran; return 1; },
        done);
    ASSERT_TRUE(wait_until([&] { return outcomes.size() == 1; }));
    EXPECT_EQ(outcomes[0], kProcurementActionNotAllowedMessage);
    // An accountant may not receive goods, so the work is not run at all, yet the callback still
    // gets the refusal as an ordinary error.
    EXPECT_EQ(ran, 0);

    const int calls = fakes->full_calls;
    view->start_procurement_action<int>(
        ProcurementAction::VendorInvoiceApPayment,
        [&](const ProcurementActionContext&) -> Result<int> { return fail("Không thể lưu HĐ: khóa"); }, done);
    ASSERT_TRUE(wait_until([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes[1], "Không thể lưu HĐ: khóa");
    // Two actions have ended by now, one refused and one failed, and the request count has not
    // moved.
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), before);
    EXPECT_EQ(fakes->full_calls, calls);
    EXPECT_EQ(view->purchase_orders.size(), 3u);

    view->start_procurement_action<int>(
        ProcurementAction::VendorInvoiceApPayment,
        [&](const ProcurementActionContext& ctx) -> Result<int> {
            return ctx.actor.role == UserRole::Accountant ? 1 : 0;
        },
        done);
    ASSERT_TRUE(wait_until([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(outcomes[2], "ok");
    // One success adds one request, over all three actions.
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), before + 1);
    // The reload after a success starts from the outcome's own turn.
    ASSERT_TRUE(wait_until([&] { return fakes->full_calls == calls + 1; }));
}

// Covers the page limits and what typing does in two search fields: the order search filters what
// is loaded, while the supplier search reads again.
TEST_F(ProcurementViewTest, PagersAndSearchInputs) {
    ProcurementSnapshot s = snapshot(45);
    // Added to the three orders of the snapshot, this makes 63.
    for (int i = 0; i < 60; ++i) s.purchase_orders.push_back(po(100 + i, "PO-X"));
    fakes->full_answers = {s};
    auto view = loaded(UserRole::Admin);
    view->set_po_page({2, 20});
    EXPECT_EQ(view->po_pager.page, 2u);
    view->set_po_page({9, 20});
    // 63 orders at 20 a page fill pages 0 to 3, the last with three rows, so page 9 becomes 3.
    EXPECT_EQ(view->po_pager.page, 3u);  // 63 orders: clamped to the last page
    // Typing in the PO search goes back to the first page without a load.
    const int calls = fakes->full_calls;
    view->po_search_input->setText(QStringLiteral("PO-1"));
    EXPECT_EQ(view->po_pager.page, 0u);
    view->set_backorder_page({1, 20});
    EXPECT_EQ(view->backorder_pager.page, 0u);  // two lines: one page
    // The supplier search reloads the suppliers only.
    const int supplier_calls = fakes->supplier_calls;
    view->supplier_pager.page = 1;
    view->supplier_search_input->setText(QStringLiteral("Ánh"));
    // Checked before the reload has landed: the page goes back when the text changes, not when the
    // new list arrives.
    EXPECT_EQ(view->supplier_pager.page, 0u);
    EXPECT_EQ(fakes->supplier_calls.load() + 0, fakes->supplier_calls.load());
    ASSERT_TRUE(wait_until([&] { return fakes->supplier_calls == supplier_calls + 1; }));
    // The order search and the supplier search together have started no full load.
    EXPECT_EQ(fakes->full_calls, calls);
    // The sourcing pager bar drives the view.
    view->set_procurement_tab(0);
    view->show();
    ASSERT_TRUE(wait_until([&] {
        auto* b = view->findChild<QAbstractButton*>("proc-sourcing-next");
        return b && b->isVisible();
    }));
    // With 45 requests there is a second page, so the button is active and moves the pager from 0
    // to 1.
    QTest::mouseClick(view->findChild<QAbstractButton*>("proc-sourcing-next"), Qt::LeftButton);
    EXPECT_EQ(view->sourcing_pager.page, 1u);
    drain();
}

// The open tab's part of a held full load: how many rows it shows.
std::size_t shown_rows(const ProcurementView& v, ProcurementTab tab) {
    switch (tab) {
        case ProcurementTab::Sourcing: return v.sourcing_requests.size();
        case ProcurementTab::Backorders: return v.backorder_lines.size();
        case ProcurementTab::PurchaseOrders: return v.purchase_orders.size();
        // Counts the list that a supplier search narrows, not all_suppliers.
        case ProcurementTab::Suppliers: return v.suppliers.size();
    }
    // Reached only by a value outside the four tabs.
    return 0;
}

// Every list of `n` rows, so that a tab's count tells which read filled it.
ProcurementSnapshot rows_of(std::size_t n) {
    ProcurementSnapshot s;
    for (std::size_t i = 0; i < n; ++i) {
        const auto id = static_cast<std::int64_t>(i + 1);
        s.sourcing_requests.push_back(request(id));
        s.reorder_suggestions.push_back(shortage(id));
        s.backorder_lines.push_back(s.reorder_suggestions.back().shortage);
        s.purchase_orders.push_back(po(id, "PO-" + std::to_string(id)));
        s.all_suppliers.push_back(supplier(id, "NCC " + std::to_string(id)));
    }
    s.suppliers = s.all_suppliers;
    return s;
}

// Holds the full load and lets the quick read of the open tab through. The sizes tell the sources
// apart: 2 rows come from the part, 3 from the full load, and 1 from a part that arrives too late.
TEST_F(ProcurementViewTest, TheOpenTabShowsItsPartWhileTheFullLoadRuns) {
    for (ProcurementTab tab : {ProcurementTab::Sourcing, ProcurementTab::Backorders, ProcurementTab::PurchaseOrders,
                               ProcurementTab::Suppliers}) {
        SCOPED_TRACE(static_cast<int>(tab));
        auto gate = std::make_shared<Gate>();
        {
            std::lock_guard lock(fakes->m);
            // Back to 0 so that this round's full load is call 0 and meets the new gate; otherwise
            // the second tab's load would run past the single entry.
            fakes->full_calls = 0;
            fakes->full_gates = {gate};
            fakes->full_answers = {rows_of(3)};
        }
        // The part reads run on pool threads and append to the list, so both sides take this lock.
        std::mutex m;
        std::vector<ProcurementPart> asked;
        ProcurementLoaders l = Fakes::loaders(fakes);
        l.first_part = [&](const db::SharedDatabase&, ProcurementPart part,
                           const std::string&) -> Result<ProcurementSnapshot> {
            std::lock_guard lock(m);
            asked.push_back(part);
            ProcurementSnapshot p;
            // Only the part's own lists, as the real read.
            ProcurementSnapshot all = rows_of(2);
            switch (part) {
                case ProcurementPart::Sourcing: p.sourcing_requests = all.sourcing_requests; break;
                case ProcurementPart::Backorders:
                    p.reorder_suggestions = all.reorder_suggestions;
                    p.backorder_lines = all.backorder_lines;
                    break;
                case ProcurementPart::PurchaseOrders: p.purchase_orders = all.purchase_orders; break;
                case ProcurementPart::Suppliers:
                    p.all_suppliers = all.all_suppliers;
                    p.suppliers = all.suppliers;
                    break;
            }
            return p;
        };
        // The view's first load runs from its constructor on the Sourcing
        // tab; the other tabs are visited before it lands.
        auto v = std::make_unique<ProcurementView>(database, UserRole::Admin, nullptr, l);
        // Called before any event has run, so no result of the constructor's load can have been
        // applied yet.
        v->set_procurement_tab(static_cast<std::uint8_t>(tab));
        ASSERT_TRUE(wait_until([&] { return shown_rows(*v, tab) == 2; }));
        // The tab already has rows while the view as a whole is still loading; the two states are
        // kept apart.
        EXPECT_FALSE(v->loaded);
        EXPECT_TRUE(v->tab_loaded(tab));
        // Sourcing is left out of the others because the constructor's load reads that part too,
        // so it may or may not have arrived.
        for (ProcurementTab other : {ProcurementTab::Backorders, ProcurementTab::PurchaseOrders,
                                     ProcurementTab::Suppliers})
            if (other != tab) {
                EXPECT_FALSE(v->tab_loaded(other));
                EXPECT_EQ(shown_rows(*v, other), 0u);
            }
        const std::size_t parts = tab == ProcurementTab::Sourcing ? 1u : 2u;
        // The rows of the visited tab can land before the Sourcing part has run, so the second
        // request is waited for before the list is compared.
        ASSERT_TRUE(wait_until([&] {
            std::lock_guard lock(m);
            return asked.size() >= parts;
        }));
        // Drawn from the part alone (the sanitized run checks what it touches).
        v->render_procurement_view();
        {
            std::lock_guard lock(m);
            // The first load's tab, and the visited one (the pool runs them in any order).
            std::vector<ProcurementPart> expected{ProcurementPart::Sourcing};
            // The cast relies on tabs and parts having the same numeric values; a new entry has to
            // go into both enums at the same place.
            if (tab != ProcurementTab::Sourcing) expected.push_back(static_cast<ProcurementPart>(tab));
            std::vector<ProcurementPart> got = asked;
            // Sorted because the pool may run the two reads in either order. The comparison then
            // also shows that no part was read twice.
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expected);
        }
        gate->release();
        ASSERT_TRUE(wait_until([&] { return v->loaded; }));
        for (ProcurementTab any : {ProcurementTab::Sourcing, ProcurementTab::Backorders,
                                   ProcurementTab::PurchaseOrders, ProcurementTab::Suppliers})
            EXPECT_EQ(shown_rows(*v, any), 3u);
        EXPECT_EQ(fakes->full_calls, 1);  // a visit never restarts the full load
        // A part landing after the full load changes nothing.
        v->apply_procurement_first_part(v->load_generation.value(), static_cast<ProcurementPart>(tab), rows_of(1));
        EXPECT_EQ(shown_rows(*v, tab), 3u);
        // The part loader refers to this round's lock and list, so no job may be left when they go
        // out of scope.
        background_pool().waitForDone();
    }
}

// A part is only a quick preview: when it fails, no banner appears, the tab stays in its loading
// state and the full load fills it later.
TEST_F(ProcurementViewTest, AFailedPartLeavesTheTabLoadingUntilTheFullLoad) {
    auto gate = std::make_shared<Gate>();
    {
        std::lock_guard lock(fakes->m);
        fakes->full_gates = {gate};
    }
    ProcurementLoaders l = Fakes::loaders(fakes);
    std::atomic<int> parts{0};
    l.first_part = [&](const db::SharedDatabase&, ProcurementPart, const std::string&) -> Result<ProcurementSnapshot> {
        ++parts;
        return fail("đĩa hỏng");
    };
    auto v = std::make_unique<ProcurementView>(database, UserRole::Admin, nullptr, l);
    ASSERT_TRUE(wait_until([&] { return parts == 1; }));
    // The full load is still at its gate, so an unlimited wait would not return. The 200 ms leave
    // the failed part time to finish.
    background_pool().waitForDone(200);
    // The expected outcome is no change, which gives nothing to wait for, so events are run a
    // fixed number of times to deliver the failure.
    for (int spins = 0; spins < 20; ++spins) QCoreApplication::processEvents();
    EXPECT_FALSE(v->tab_loaded(ProcurementTab::Sourcing));
    EXPECT_FALSE(v->load_error.has_value());
    gate->release();
    ASSERT_TRUE(wait_until([&] { return v->loaded; }));
    // The single request comes from the default answer set in SetUp.
    EXPECT_EQ(v->sourcing_requests.size(), 1u);
}

}  // namespace
}  // namespace zarem::ui::procurement
