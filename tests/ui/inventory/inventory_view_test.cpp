// The warehouse view's state machine: load generations with held loads, tab
// switching, role and scope changes, the reset, navigation through a
// recording fake of the dialogs, the ledger filters and the stock tab.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <memory>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/inventory/inventory_tables.h"
#include "ui/inventory/inventory_view.h"

namespace zarem::ui::inventory {
namespace {

// Polls the condition while running the event loop on the calling thread, which is how results
// posted by pool threads reach the view; a plain sleep would never let them in. The default limit
// of 20 seconds only matters when a test fails, since the loop ends as soon as the condition
// holds.
template <class Pred>
bool wait_until(Pred done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        // Handles pending events for at most about 5 ms, then the 1 ms sleep keeps the loop from
        // spinning a core while the pool threads work.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    // Asked once more after the loop, so a condition met during the very last pass still counts as
    // success instead of a timeout.
    return done();
}

// Loads answered from memory; each kind can be held until released, and
// every call is counted.
struct FakeSource {
    // Atomic because the test thread flips these while loaders on pool threads poll them. Setting
    // one to false also publishes plain fields written just before it, such as a changed marker,
    // to the load being held.
    std::atomic<bool> hold_full{false}, hold_stock{false}, hold_ledger{false};
    // Raised on entry, before the hold, so a test can wait until a load has really started and is
    // standing at its gate.
    std::atomic<int> full_calls{0}, stock_calls{0}, ledger_calls{0};
    // Raised as the loader's last step. Equal to the matching call counter, it says no loader of
    // that kind is inside its body; it does not say that the view has received the result.
    std::atomic<int> full_done{0}, stock_done{0}, ledger_done{0};
    std::vector<CatalogItem> items;
    std::vector<db::InventoryMovement> movements;
    std::vector<b2b::DeliveryNoteBundle> notes;
    std::vector<RmaTicket> tickets;
    std::vector<b2b::SalesOrderBundle> orders;
    std::vector<Supplier> suppliers;
    std::string stock_marker = "STOCK";
    std::string full_marker = "FULL";
    // Held by the loaders while they append to the request lists below, because they run on pool
    // threads and loads can overlap.
    std::mutex m;
    std::vector<InventoryLoadRequest> full_requests;
    std::vector<InventoryLoaders::LedgerArgs> ledger_requests;

    // Has no time limit: whoever sets a hold must clear it again. One store of false releases
    // every load waiting on that flag.
    static void wait(std::atomic<bool>& hold) {
        while (hold.load()) QThread::msleep(1);
    }
    // Copies the catalog and puts an extra item in front whose SKU names the kind of load. Tests
    // read stock_items.front().sku to learn which result the view applied last. The id 9999 stays
    // clear of the fixture's ids 1 to 44, and the quantity of 1 keeps the marker out of the
    // out-of-stock count.
    std::vector<CatalogItem> marked(const std::string& marker) {
        auto out = items;
        CatalogItem first;
        first.id = 9999;
        first.sku = marker;
        first.stock_qty = 1;
        out.insert(out.begin(), first);
        return out;
    }
};

// Each lambda holds its own shared pointer, so the source outlives any load still running on the
// pool. The loaders ignore the database handle and answer from the source's fields alone.
InventoryLoaders fake_loaders(std::shared_ptr<FakeSource> src) {
    InventoryLoaders l;
    l.full = [src](const db::SharedDatabase&, const InventoryLoadRequest& r) -> Result<InventoryViewData> {
        ++src->full_calls;
        {
            std::lock_guard lock(src->m);
            // Recorded before the hold, so the request can be inspected even though its load has
            // not finished.
            src->full_requests.push_back(r);
        }
        // All data is read after this point. A marker changed while the load is held therefore
        // shows up in its result, which lets a test tell this load from an earlier one.
        FakeSource::wait(src->hold_full);
        InventoryViewData d;
        d.stock.items = src->marked(src->full_marker);
        for (const auto& i : d.stock.items) {
            // Kept in a named local because the span passed on the next line only points at it.
            const auto f = stock_item_search_fields(i);
            d.stock.search_rows.push_back(prepare_search_row(std::span<const std::string_view>(f)));
        }
        // Filters with the pill and search captured when the load was requested. If the user
        // changes them before the result lands, this list is out of date and the view has to
        // filter again.
        d.stock.filtered = filter_stock_rows(d.stock.items, d.stock.search_rows, r.stock_filter, r.stock_search);
        d.stock.kpis = compute_stock_kpis(d.stock.items, {});
        d.ledger.movements = src->movements;
        // The flag is false for Sales alone, here and in the ledger loader.
        d.ledger.prepared = prepare_ledger(src->movements, r.role != UserRole::Sales);
        d.ledger.filtered = filter_prepared_ledger(d.ledger.prepared, r.ledger_type_filter, r.ledger_search);
        d.delivery_notes = src->notes;
        d.rma_tickets = src->tickets;
        d.sales_orders = src->orders;
        // Suppliers come back only on request, so an empty list after a Sales load shows that the
        // view did not ask for them.
        if (r.load_suppliers) d.suppliers = src->suppliers;
        ++src->full_done;
        return d;
    };
    // Ignores the pill and the search it is given and reports every row as matching. A view that
    // trusted this list without applying its own current pill would show all the rows.
    l.stock = [src](const db::SharedDatabase&, StockPillFilter, std::string) -> Result<StockListData> {
        ++src->stock_calls;
        FakeSource::wait(src->hold_stock);
        StockListData d;
        d.items = src->marked(src->stock_marker);
        // Blank search rows, one for each item, so that both lists can be indexed alike.
        d.search_rows.resize(d.items.size());
        for (std::size_t i = 0; i < d.items.size(); ++i) d.filtered.push_back(i);
        ++src->stock_done;
        return d;
    };
    // Applies only the type filter and the search. The dates and the kind are recorded but leave
    // the rows alone, so a changed date range is checked through the recorded request and not
    // through the number of rows.
    l.ledger = [src](const db::SharedDatabase&, const InventoryLoaders::LedgerArgs& a) -> Result<LedgerData> {
        ++src->ledger_calls;
        {
            std::lock_guard lock(src->m);
            src->ledger_requests.push_back(a);
        }
        FakeSource::wait(src->hold_ledger);
        LedgerData d;
        d.movements = src->movements;
        d.prepared = prepare_ledger(d.movements, a.role != UserRole::Sales);
        d.filtered = filter_prepared_ledger(d.prepared, a.filter, a.search);
        ++src->ledger_done;
        return d;
    };
    l.note_by_id = [src](const db::SharedDatabase&, std::int64_t id) -> std::optional<b2b::DeliveryNoteBundle> {
        // Note 77 is known only here and is not among the loaded notes, so opening it proves the
        // view went through this lookup. Any other id, such as 404, yields nothing.
        if (id == 77) {
            b2b::DeliveryNoteBundle b;
            b.note.id = 77;
            b.note.dn_code = "DN-OLD";
            return b;
        }
        return std::nullopt;
    };
    // Returns the tickets whatever the role, as the full load does, so hiding the rtv ticket from
    // Sales is left to the view.
    l.rma_tickets = [src](const db::SharedDatabase&, UserRole, const std::string&) { return src->tickets; };
    return l;
}

// Writes one short line per call, an action word followed by the code of the record. Comparing the
// whole list checks the action, its target, the order and that nothing else was called. No real
// dialog opens, so nothing blocks the event loop.
struct RecordingDialogs : InventoryDialogs {
    std::vector<std::string> calls;
    void open_stock_movement_dialog(InventoryView&, const CatalogItem& i, MovementKind k) override {
        calls.push_back("movement " + i.sku + " " + std::to_string(static_cast<int>(k)));
    }
    void open_stock_card_dialog(InventoryView&, const CatalogItem& i) override { calls.push_back("card " + i.sku); }
    void open_delivery_note_dialog(InventoryView&, const b2b::DeliveryNoteBundle& n) override {
        calls.push_back("note " + n.note.dn_code);
    }
    void open_create_delivery_note_dialog(InventoryView&, std::optional<std::int64_t> so) override {
        // A dash stands for a call without an order id, which keeps it distinct from any number.
        calls.push_back("create " + (so ? std::to_string(*so) : std::string("-")));
    }
    void confirm_delivery_note_dispatch_strict(InventoryView&, const b2b::DeliveryNoteBundle& n) override {
        calls.push_back("dispatch " + n.note.dn_code);
    }
    void open_cancel_delivery_note_dialog(InventoryView&, const b2b::DeliveryNoteBundle& n) override {
        calls.push_back("cancel " + n.note.dn_code);
    }
    void export_delivery_note_pdf_without_prices(InventoryView&, const b2b::DeliveryNoteBundle& n) override {
        calls.push_back("pdf " + n.note.dn_code);
    }
    void export_delivery_note_xlsx(InventoryView&, const b2b::DeliveryNoteBundle& n) override {
        calls.push_back("xlsx " + n.note.dn_code);
    }
    void open_rma_detail_dialog(InventoryView&, const RmaTicket& t) override { calls.push_back("rma " + t.rma_code); }
    void open_rma_progress_dialog(InventoryView&, const RmaTicket& t) override { calls.push_back("adv " + t.rma_code); }
};

// SKU, cost and time are the same for every movement, so filters and searches can only tell them
// apart by kind, reference and note. The quantity change is not set, which is why its cell reads
// "0".
db::InventoryMovement mv(std::int64_t id, MovementKind kind, const char* ref, const char* note) {
    db::InventoryMovement m;
    m.id = id;
    m.movement_type = kind;
    m.reference_code = ref;
    m.note = note;
    m.sku = "VAN-01";
    m.unit_cost = 5000;
    m.created_at = "2025-03-05 09:00:00";
    return m;
}

// Shared ground for the tests: a source with known contents, a recording set of dialogs and a view
// built on both. Tests act on the view's own fields and widgets and then call settle() before they
// check a result. The usual pattern for a race is to set a hold, start a load, wait for its call
// counter, change something, clear the hold and settle.
class InventoryViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        src = std::make_shared<FakeSource>();
        // Every third item has no stock, 3, 6 up to 42, which makes 14. Only item 5 has units on
        // warranty hold. With the marker item in front the view holds 45 rows, or three pages of
        // 20.
        for (int i = 1; i <= 44; ++i) {
            CatalogItem it;
            it.id = i;
            it.sku = "SKU-" + std::to_string(i);
            it.name = i % 2 ? "Van bướm" : "Máy bơm";
            it.stock_qty = i % 3 == 0 ? 0 : 10;
            it.warranty_hold_qty = i == 5 ? 2 : 0;
            src->items.push_back(it);
        }
        // Newest first, so the purchase receipt PO-9 is row 2 of the table. It counts as incoming
        // too: the In filter finds two rows, Out finds one.
        src->movements = {mv(3, MovementKind::In, "PN-1", "Nhập lẻ"), mv(2, MovementKind::Out, "X-1", "Xuất lẻ"),
                          mv(1, MovementKind::PoReceipt, "PO-9", "NCC Minh Phát")};
        b2b::DeliveryNoteBundle n;
        n.note.id = 5;
        n.note.dn_code = "DN-5";
        n.note.so_id = 12;
        n.note.so_code = "SO-12";
        // This status is what gives the row its confirm button for a role that may dispatch.
        n.note.status = "pending_dispatch";
        src->notes.push_back(n);
        RmaTicket rtv;
        rtv.id = 8;
        rtv.rma_code = "RMA-RTV";
        rtv.ticket_type = "rtv";
        RmaTicket war;
        war.id = 9;
        war.rma_code = "RMA-BH";
        war.ticket_type = "hot_swap";
        // One ticket of each sort: the rtv one is hidden from Sales, the hot_swap one is visible
        // to it.
        src->tickets = {rtv, war};
        src->suppliers.push_back(Supplier{});
    }
    void TearDown() override {
        // A held load would never end; one still running uses `src`.
        src->hold_full = src->hold_stock = src->hold_ledger = false;
        // The order matters: the holds are cleared first so that the pool can drain, the view goes
        // next, and the wait for the pool must come before the source is released with the
        // fixture.
        view.reset();
        background_pool().waitForDone();
        // Runs what the last tasks posted, so that no event is left over for the next test.
        QCoreApplication::processEvents();
    }
    // Building the view starts a full load by itself, so after this call full_calls has grown by
    // one and the rows are in place. It may be called again within a test for another role; the
    // source and its counters carry on, hence the tests compare differences.
    void make(UserRole role = UserRole::Admin) {
        view = std::make_unique<InventoryView>(database, role, nullptr, fake_loaders(src), &dialogs);
        settle();
    }
    // Every started load has finished and been applied, and the view drawn.
    void settle() {
        // Idle pool first: a load counts itself only once a pool thread runs it.
        const auto idle = [&] {
            // The counters alone would not do: a task queued but not yet begun has raised neither
            // counter. The pending render is included because widgets are redrawn later than the
            // data is applied.
            return background_pool().activeThreadCount() == 0 && src->full_done == src->full_calls &&
                   src->stock_done == src->stock_calls && src->ledger_done == src->ledger_calls &&
                   !view->render_pending();
        };
        // A failed ASSERT leaves only this helper, not the test that called it, so later checks
        // may fail as a consequence.
        ASSERT_TRUE(wait_until(idle));
        // A deferred click runs here and may start a load: wait for it too,
        // and for its result. A finished task has posted that result before
        // the pool counts it idle, so one pass of the event loop after an
        // idle pool delivers it before the check.
        QTest::qWait(20);
        ASSERT_TRUE(wait_until([&] {
            if (background_pool().activeThreadCount() != 0) return false;
            QCoreApplication::processEvents();
            return idle();
        }));
    }
    // Finds a widget by object name and type, and gives null when either does not match; tests
    // that go on to click a widget depend on it being there.
    template <class T = QWidget>
    T* child(const char* id) {
        return view->findChild<T*>(QString::fromLatin1(id));
    }
    // Asks whether the widget would be visible if its tab were. isVisible() would also demand that
    // the tab and every ancestor be on screen, which these tests do not arrange.
    bool shown(const char* id, const char* tab) {
        auto* w = child(id);
        return w && w->isVisibleTo(child(tab));
    }

    // The order of these members is also their order of destruction, reversed: the view goes
    // before the dialogs, the source and the database it was given, and the directory goes after
    // the database file inside it.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "kho.db", StorageMode::Offline);
    std::shared_ptr<FakeSource> src;
    RecordingDialogs dialogs;
    std::unique_ptr<InventoryView> view;
};

// The stock load starts first but lands last. Because a full load was started after it, its rows
// are older than those on show and must be dropped, so the marker stays FULL.
TEST_F(InventoryViewTest, AFullLoadMakesAnOlderStockLoadStale) {
    make();
    ASSERT_TRUE(view->loaded_once);
    src->hold_stock = true;
    view->switch_inventory_tab(0);  // loaded: a stock load only
    ASSERT_TRUE(wait_until([&] { return src->stock_calls == 1; }));
    EXPECT_EQ(src->full_calls, 1);
    view->reload_inventory_view();
    // The second one: the first full load came from make().
    ASSERT_TRUE(wait_until([&] { return src->full_done == 2; }));
    src->hold_stock = false;
    settle();
    EXPECT_EQ(view->stock_items.front().sku, "FULL");
}

TEST_F(InventoryViewTest, TheOpenTabShowsTheListTheFullLoadReadFirst) {
    // A full load that hands over the open tab's list, then waits.
    auto loaders = fake_loaders(src);
    // The right-hand side is built before the assignment, so "full" keeps the plain fake loader
    // and the call at the end does not recurse. The source needs an explicit copy because a member
    // cannot be captured by its bare name.
    loaders.full = [src = src, full = loaders.full](const db::SharedDatabase& d,
                                              const InventoryLoadRequest& r) -> Result<InventoryViewData> {
        // The callback may be unset, so it is tested before the call.
        if (r.stock_ready) {
            StockListData early;
            early.items = src->marked("FIRST");
            early.search_rows.resize(early.items.size());
            for (std::size_t i = 0; i < early.items.size(); ++i) early.filtered.push_back(i);
            r.stock_ready(early);
        }
        if (r.ledger_ready) {
            LedgerData early;
            early.movements = {src->movements.front()};
            early.prepared = prepare_ledger(early.movements, true);
            // One row against the three of the complete ledger, so the size alone tells the early
            // list from the final one.
            early.filtered = {0};
            r.ledger_ready(early);
        }
        // The hold sits inside this call, so the early list has already been handed over while the
        // load is still waiting.
        return full(d, r);
    };
    // Set before the view exists, because the constructor starts the load at once.
    src->hold_full = true;
    view = std::make_unique<InventoryView>(database, UserRole::Admin, nullptr, loaders, &dialogs);
    // The stock tab is open: its rows show while the rest still loads.
    ASSERT_TRUE(wait_until([&] { return !view->stock_items.empty() && view->stock_items.front().sku == "FIRST"; }));
    // No full load has returned yet, so the rows on show can only have come through the callback.
    // The notes, which arrive with the full result, are still empty.
    EXPECT_EQ(src->full_done, 0);
    EXPECT_TRUE(view->delivery_notes.empty());
    EXPECT_GT(view->stock_table->rowCount(), 0);
    src->hold_full = false;
    settle();
    EXPECT_EQ(view->stock_items.front().sku, "FULL");
    EXPECT_EQ(view->delivery_notes.size(), 1u);

    // On the ledger tab the ledger comes first.
    view->switch_inventory_tab(1);
    settle();
    src->hold_full = true;
    view->reload_inventory_view();
    // The ledger had three entries after the settle above; a size of one can only be the early
    // list replacing them.
    ASSERT_TRUE(wait_until([&] { return view->ledger_entries.size() == 1u; }));
    EXPECT_EQ(view->ledger_entries.front().id, src->movements.front().id);
    src->hold_full = false;
    settle();
    EXPECT_EQ(view->ledger_entries.size(), src->movements.size());
}

TEST_F(InventoryViewTest, AVisitToTheNotesOrTicketsDuringAFullLoadWaitsForIt) {
    make();
    src->hold_full = true;
    view->reload_inventory_view();
    ASSERT_TRUE(wait_until([&] { return src->full_calls == 2; }));
    view->switch_inventory_tab(2);
    view->switch_inventory_tab(3);
    QTest::qWait(20);
    EXPECT_EQ(src->full_calls, 2);  // the running load was not started again
    // Written while the second load is held. The view still shows FULL from the first one, so a
    // new marker is needed to prove that the second has landed.
    src->full_marker = "FULL-2";
    src->hold_full = false;
    settle();
    EXPECT_EQ(view->stock_items.front().sku, "FULL-2");
    EXPECT_EQ(view->delivery_notes.size(), 1u);
    EXPECT_EQ(view->rma_tickets.size(), 2u);
    // Once it has landed, a visit reads them afresh.
    view->switch_inventory_tab(2);
    settle();
    // The first from make(), the second from the held reload, the third from this visit.
    EXPECT_EQ(src->full_calls, 3);
}

// The reverse of the stale stock load: here the full load is the older one. A newer stock load may
// show its rows in the meantime but must not cancel the full load, which also carries the notes,
// tickets and ledger.
TEST_F(InventoryViewTest, AStockLoadAfterAFullOneDoesNotBlockIt) {
    make();
    src->hold_full = true;
    view->reload_inventory_view();
    ASSERT_TRUE(wait_until([&] { return src->full_calls == 2; }));
    view->switch_inventory_tab(0);
    // The stock rows are applied while the full load is still held.
    ASSERT_TRUE(wait_until([&] { return view->stock_items.front().sku == "STOCK"; }));
    src->full_marker = "FULL-2";  // read by the held load when it goes on
    src->hold_full = false;
    settle();
    EXPECT_EQ(view->stock_items.front().sku, "FULL-2");
    EXPECT_EQ(view->delivery_notes.size(), 1u);
}

TEST_F(InventoryViewTest, APillPickedWhileTheStockListLoadsFiltersTheLoadedList) {
    make();
    src->hold_stock = true;
    view->switch_inventory_tab(0);
    ASSERT_TRUE(wait_until([&] { return src->stock_calls == 1; }));
    view->set_stock_pill(StockPillFilter::WarrantyHold);
    src->hold_stock = false;
    // The rows from the first full load are on show until now, so the wait looks for the marker
    // and not merely for a filled list.
    ASSERT_TRUE(wait_until([&] { return view->stock_items.front().sku == "STOCK"; }));
    settle();
    // The load began under "all"; only item 5 holds stock under warranty.
    ASSERT_EQ(view->filtered_stock_items.size(), 1u);
    EXPECT_EQ(view->stock_items[view->filtered_stock_items[0]].id, 5);
}

// A reset starts a new generation for every kind of load. Results requested before it must not
// refill the emptied lists, even though they arrive afterwards.
TEST_F(InventoryViewTest, ResultsOlderThanAResetAreDroppedAndLedgerLoadsLeaveLoadedOnce) {
    make();
    src->hold_stock = true;
    src->hold_ledger = true;
    view->switch_inventory_tab(0);
    view->reload_stock_ledger();
    ASSERT_TRUE(wait_until([&] { return src->stock_calls == 1 && src->ledger_calls == 1; }));
    // Holds the load that the reset itself starts; otherwise it could fill the lists before the
    // checks below and hide a stale result.
    src->hold_full = true;
    view->reset_and_reload_inventory_view();
    EXPECT_FALSE(view->loaded_once);
    EXPECT_TRUE(view->stock_items.empty());
    src->hold_stock = false;
    src->hold_ledger = false;
    ASSERT_TRUE(wait_until([&] { return src->stock_done == 1 && src->ledger_done == 1; }));
    // The done counters only say that the loaders returned. This wait runs the event loop so the
    // stale results can arrive, and be ignored, before the lists are checked.
    QTest::qWait(30);
    EXPECT_TRUE(view->stock_items.empty());
    EXPECT_TRUE(view->ledger_entries.empty());

    // A ledger load of the current generation applies without marking the view loaded.
    view->reload_stock_ledger();
    ASSERT_TRUE(wait_until([&] { return !view->ledger_entries.empty(); }));
    // Only a full load brings the data of all tabs. If a ledger load set this flag, a visit to the
    // stock tab would ask for stock rows alone while the notes and tickets were still missing.
    EXPECT_FALSE(view->loaded_once);
    src->hold_full = false;
    settle();
    EXPECT_TRUE(view->loaded_once);
}

TEST_F(InventoryViewTest, ASearchOrChipChangedWhileTheLedgerLoadsFiltersTheLoadedRows) {
    make();
    view->switch_inventory_tab(1);
    settle();
    ASSERT_EQ(view->filtered_ledger_entries.size(), 3u);
    // A ledger load, then a full one, each filtering with the inputs it began
    // with; the search or a client-side chip changes before it lands.
    struct Case {
        const char* name;
        std::atomic<bool>* hold;
        std::atomic<int>* calls;
        std::function<void()> load;
        std::function<void()> change;
        std::size_t rows;
    };
    // The search "nhap le" finds only "Nhập lẻ", since accents are ignored, and Out has a single
    // movement, so both cases expect one row.
    const Case cases[] = {
        {"search during a ledger load", &src->hold_ledger, &src->ledger_calls, [&] { view->reload_stock_ledger(); },
         [&] { view->ledger_search_input->setText("nhap le"); }, 1},
        {"chip during a full load", &src->hold_full, &src->full_calls, [&] { view->reload_inventory_view(); },
         [&] { view->set_ledger_type(LedgerTypeFilter::Out); }, 1},
    };
    for (const Case& c : cases) {
        // Brings each case back to three visible rows; the settle that follows keeps any load this
        // starts out of the count taken next.
        view->ledger_search_input->clear();
        view->set_ledger_type(LedgerTypeFilter::All);
        settle();
        const int before = c.calls->load();
        *c.hold = true;
        c.load();
        ASSERT_TRUE(wait_until([&] { return c.calls->load() == before + 1; })) << c.name;
        // Made while the load is held, so the loader filters with the old inputs and returns all
        // three rows as matching. The view must filter once more with the new ones.
        c.change();
        EXPECT_EQ(view->filtered_ledger_entries.size(), c.rows) << c.name;  // the rows loaded before
        *c.hold = false;
        settle();
        EXPECT_EQ(c.calls->load(), before + 1) << c.name;  // the change itself queried nothing
        EXPECT_EQ(view->filtered_ledger_entries.size(), c.rows) << c.name;
        EXPECT_EQ(view->ledger_table->rowCount(), static_cast<int>(c.rows)) << c.name;
    }
}

// While one ledger read runs, further requests replace each other instead of queueing. Three dates
// typed in a row thus cost two reads: the first, and one for the last date.
TEST_F(InventoryViewTest, LedgerRequestsMadeWhileItReadsWaitAndOnlyTheNewestRuns) {
    make();
    view->switch_inventory_tab(1);
    settle();
    const int before = src->ledger_calls;
    src->hold_ledger = true;
    view->ledger_from_input->setText("01/03/2025");
    ASSERT_TRUE(wait_until([&] { return src->ledger_calls == before + 1; }));
    view->ledger_from_input->setText("02/03/2025");
    view->ledger_from_input->setText("03/03/2025");
    QTest::qWait(30);
    EXPECT_EQ(src->ledger_calls, before + 1);  // nothing queued behind the connection meanwhile
    src->hold_ledger = false;
    settle();
    // The first read, then one with the newest dates: never the one between.
    EXPECT_EQ(src->ledger_calls, before + 2);
    // Typed day first, sent to the loader in year-month-day form. The row count stays at three
    // because the fake does not filter by date.
    EXPECT_EQ(src->ledger_requests.back().from, "2025-03-03");
    EXPECT_EQ(view->filtered_ledger_entries.size(), 3u);
}

TEST_F(InventoryViewTest, TabSwitchingRoleAndScopeSettersAndReset) {
    make();
    struct Case {
        const char* name;
        std::function<void()> act;
        // Counted as the difference across one act() and the settle after it.
        int full, stock, ledger;  // new loads of each kind
    };
    // The cases share one view and run in this order, each starting from what the last one left.
    // Admin is still the role when "same role" runs, and blanks trim to the empty scope the view
    // began with. In the last case the reset starts one full load, and the tab visit, finding
    // nothing loaded yet, starts another instead of a stock load.
    const std::vector<Case> cases = {
        {"stock tab once loaded", [&] { view->switch_inventory_tab(0); }, 0, 1, 0},
        {"ledger tab once loaded", [&] { view->switch_inventory_tab(1); }, 0, 0, 1},
        {"delivery notes always reload", [&] { view->switch_inventory_tab(2); }, 1, 0, 0},
        {"returns always reload", [&] { view->switch_inventory_tab(3); }, 1, 0, 0},
        {"same role does nothing", [&] { view->set_inventory_view_role(UserRole::Admin); }, 0, 0, 0},
        {"another role reloads", [&] { view->set_inventory_view_role(UserRole::Manager); }, 1, 0, 0},
        {"same scope after trimming", [&] { view->set_inventory_scope_user("  "); }, 0, 0, 0},
        {"new scope reloads", [&] { view->set_inventory_scope_user(" u-7 "); }, 1, 0, 0},
        {"reset reloads", [&] { view->reset_and_reload_inventory_view(); }, 1, 0, 0},
        {"stock tab before the first load", [&] {
             view->reset_and_reload_inventory_view();
             view->switch_inventory_tab(0);
         }, 2, 0, 0},
    };
    for (const Case& c : cases) {
        const int f = src->full_calls, s = src->stock_calls, l = src->ledger_calls;
        c.act();
        settle();
        EXPECT_EQ(src->full_calls - f, c.full) << c.name;
        EXPECT_EQ(src->stock_calls - s, c.stock) << c.name;
        EXPECT_EQ(src->ledger_calls - l, c.ledger) << c.name;
    }
    // Stored trimmed, and still there after the two resets: a reset clears filters and data but
    // not the scope.
    EXPECT_EQ(view->scope_user_id, "u-7");
    EXPECT_EQ(src->full_requests.back().user_id, "u-7");
    // The ledger of a full load started on the ledger tab has no row limit.
    view->switch_inventory_tab(1);
    settle();
    view->reload_inventory_view();
    settle();
    EXPECT_FALSE(src->full_requests.back().ledger_limit.has_value());
    // With another tab open, a full load reads only a limited part of the ledger.
    view->switch_inventory_tab(0);
    view->reload_inventory_view();
    settle();
    EXPECT_EQ(src->full_requests.back().ledger_limit, std::optional<std::size_t>(kLedgerRowLimit));
}

TEST_F(InventoryViewTest, SalesLosesSuppliersAndTheRtvFilter) {
    make();
    EXPECT_EQ(view->suppliers.size(), 1u);
    view->set_rma_type_filter(RmaTypeFilter::Rtv);
    // Pages count from zero, so this is the third page, rows 41 to 45.
    view->set_stock_page(2, 20);
    EXPECT_EQ(view->rma_table->rows().size(), 1u);
    view->set_inventory_view_role(UserRole::Sales);
    // Checked before the settle: the role change itself clears the suppliers, the rtv filter and
    // the page, without waiting for its reload.
    EXPECT_TRUE(view->suppliers.empty());
    EXPECT_EQ(view->rma_type_filter, RmaTypeFilter::All);
    EXPECT_EQ(view->stock_pager.page, 0u);
    settle();
    // Still empty after the reload, because the request for Sales did not ask for suppliers.
    EXPECT_TRUE(view->suppliers.empty());
    ASSERT_EQ(view->rma_table->rows().size(), 1u);  // the RTV ticket is hidden
    EXPECT_EQ(view->rma_table->rows()[0].rma_code, "RMA-BH");
    // -1 means the table has no such column, so the cost is absent rather than blank.
    EXPECT_EQ(view->stock_table->column_of("cost_price"), -1);
    EXPECT_EQ(view->ledger_table->column_of("unit_cost"), -1);
    for (const auto& m : view->ledger_table->rows()) EXPECT_NE(m.reference_code, "PO-9");
}

TEST_F(InventoryViewTest, AResetEmptiesTheInputsAtTheNextRender) {
    make();
    view->stock_search_input->setText("van");
    // Fills the date boxes as well as choosing the preset, so the reset has both to undo.
    view->apply_ledger_date_preset(LedgerDatePreset::Last7Days);
    view->rma_search_input->setText("rma");
    settle();
    EXPECT_FALSE(view->ledger_from_input->text().isEmpty());
    // The reset marks the inputs as stale and leaves the widgets to the render; from then on their
    // old text no longer counts.
    view->reset_and_reload_inventory_view();
    // Until the render, the inputs read as empty for the loads.
    EXPECT_TRUE(view->inputs_stale);
    EXPECT_EQ(src->full_requests.back().stock_search, "");
    EXPECT_EQ(src->full_requests.back().ledger_date_from, "");
    settle();
    EXPECT_FALSE(view->inputs_stale);
    EXPECT_TRUE(view->stock_search_input->text().isEmpty());
    EXPECT_TRUE(view->ledger_from_input->text().isEmpty());
    EXPECT_TRUE(view->rma_search_input->text().isEmpty());
    EXPECT_EQ(view->ledger_date_preset, LedgerDatePreset::All);
}

TEST_F(InventoryViewTest, NavigationPerTabThroughTheDialogs) {
    struct Case {
        const char* name;
        UserRole role;
        std::uint8_t tab;
        std::string search;
        // What the ids mean depends on the tab: for delivery notes the first is an order and the
        // second a note, for returns the first is a ticket. The flag picks the low-stock pill on
        // the stock tab.
        std::optional<std::int64_t> first, second;
        bool flag;
        std::vector<std::string> calls;
        std::string search_box;
    };
    // A note id takes precedence over an order id: 12 with 5 opens DN-5, and 12 with 404 opens
    // nothing instead of falling back to creation. An order alone opens creation, for Purchasing
    // but not for Accountant. The code of an opened record goes into the search box unless the
    // caller passed a search, so "bh" stays.
    const std::vector<Case> cases = {
        {"low stock with a search", UserRole::Admin, 0, "van", {}, {}, true, {}, "van"},
        {"loaded note opens", UserRole::Admin, 2, "", 12, 5, false, {"note DN-5"}, "DN-5"},
        {"note read by id", UserRole::Sales, 2, "", {}, 77, false, {"note DN-OLD"}, "DN-OLD"},
        {"missing note opens nothing", UserRole::Admin, 2, "", 12, 404, false, {}, ""},
        {"create for an order", UserRole::Purchasing, 2, "", 12, {}, false, {"create 12"}, ""},
        {"no creation without the right", UserRole::Accountant, 2, "", 12, {}, false, {}, ""},
        {"ticket opens", UserRole::Admin, 3, "", 8, {}, false, {"rma RMA-RTV"}, "RMA-RTV"},
        {"rtv hidden from Sales", UserRole::Sales, 3, "", 8, {}, false, {}, ""},
        {"search kept over the code", UserRole::Sales, 3, "bh", 9, {}, false, {"rma RMA-BH"}, "bh"},
    };
    for (const Case& c : cases) {
        make(c.role);
        // The recorder outlives each view, so calls from the previous case are removed first.
        dialogs.calls.clear();
        view->navigate_inventory_view(c.tab, c.search, c.first, c.second, c.flag);
        settle();
        EXPECT_EQ(dialogs.calls, c.calls) << c.name;
        EXPECT_EQ(static_cast<int>(view->active_tab), c.tab) << c.name;
        QLineEdit* boxes[] = {view->stock_search_input, view->ledger_search_input, view->dn_search_input,
                              view->rma_search_input};
        // Indexed by tab number, so this order must match the order of the tabs.
        EXPECT_EQ(boxes[c.tab]->text().toStdString(), c.search_box) << c.name;
        if (c.tab == 0) {
            EXPECT_EQ(view->stock_pill, StockPillFilter::Low) << c.name;
        }
    }
    // The ledger of one item: filters back to All and the SKU searched.
    make();
    view->set_ledger_type(LedgerTypeFilter::Out);
    view->ledger_from_input->setText("01/03/2025");
    settle();
    view->navigate_inventory_view(1, "VAN-01", {}, {}, false);
    settle();
    EXPECT_EQ(view->ledger_type_filter, LedgerTypeFilter::All);
    EXPECT_TRUE(view->ledger_from_input->text().isEmpty());
    EXPECT_EQ(src->ledger_requests.back().search, "VAN-01");
    EXPECT_EQ(src->ledger_requests.back().from, "");
}

TEST_F(InventoryViewTest, LedgerTypeChipsDatesAndPresets) {
    // Fixes today's date before the view is built, since the seven-day preset is worked out from
    // it.
    test::TestClock clock("2025-03-10 09:00:00");
    make();
    view->switch_inventory_tab(1);
    settle();
    struct Case {
        LedgerTypeFilter filter;
        int queries;
        std::size_t rows;
    };
    // In and Out are picked from the loaded rows, so they cost no query, while Adjust and Rma ask
    // the loader. The cases run in order on one view: the second Rma repeats the current filter
    // and starts nothing.
    const Case cases[] = {{LedgerTypeFilter::In, 0, 2},   {LedgerTypeFilter::Out, 0, 1},
                          {LedgerTypeFilter::Adjust, 1, 0}, {LedgerTypeFilter::Rma, 1, 0},
                          {LedgerTypeFilter::Rma, 0, 0},  {LedgerTypeFilter::All, 0, 3}};
    for (const Case& c : cases) {
        const int before = src->ledger_calls;
        view->set_ledger_type(c.filter);
        settle();
        EXPECT_EQ(src->ledger_calls - before, c.queries) << int(c.filter);
        EXPECT_EQ(view->filtered_ledger_entries.size(), c.rows) << int(c.filter);
    }
    view->set_ledger_type(LedgerTypeFilter::Adjust);
    settle();
    // Here the type reaches the loader as a kind to read, besides the filter applied to the rows.
    EXPECT_EQ(src->ledger_requests.back().kind, std::optional<std::string>("adjust"));
    view->set_ledger_type(LedgerTypeFilter::All);
    settle();

    QTest::mouseClick(child<QPushButton>("ledger-date-preset-1"), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->ledger_date_preset, LedgerDatePreset::Last7Days);
    // Seven days with today included: 4 March to 10 March.
    EXPECT_EQ(view->ledger_from_input->text(), QStringLiteral("04/03/2025"));
    EXPECT_EQ(view->ledger_to_input->text(), QStringLiteral("10/03/2025"));
    EXPECT_EQ(src->ledger_requests.back().from, "2025-03-04");
    EXPECT_EQ(src->ledger_requests.back().to, "2025-03-10");
    EXPECT_TRUE(shown("inv-ledger-clear-filters", "inv-ledger-tab"));

    // An unreadable typed date starts no load; a readable one makes the range Custom.
    int before = src->ledger_calls;
    // The text is incomplete and names no real day, so the loaded range and the chosen preset both
    // stay as they were.
    view->ledger_from_input->setText("32/13");
    settle();
    EXPECT_EQ(src->ledger_calls, before);
    EXPECT_EQ(view->ledger_date_preset, LedgerDatePreset::Last7Days);
    // The boxes also accept the year-first form.
    view->ledger_from_input->setText("2025-03-01");
    settle();
    EXPECT_EQ(src->ledger_calls, before + 1);
    EXPECT_EQ(view->ledger_date_preset, LedgerDatePreset::Custom);
    // Emptied boxes: All once both are blank.
    view->ledger_from_input->clear();
    settle();
    EXPECT_EQ(view->ledger_date_preset, LedgerDatePreset::Custom);
    QTest::mouseClick(child<QPushButton>("ledger-date-preset-0"), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->ledger_date_preset, LedgerDatePreset::All);
    EXPECT_TRUE(view->ledger_to_input->text().isEmpty());
    EXPECT_EQ(src->ledger_requests.back().to, "");

    // The search works over the loaded rows, without a query.
    before = src->ledger_calls;
    view->ledger_search_input->setText("nhap le");
    settle();
    EXPECT_EQ(src->ledger_calls, before);
    EXPECT_EQ(view->filtered_ledger_entries.size(), 1u);
    view->ledger_search_input->setText("zzz");
    settle();
    EXPECT_TRUE(shown("inv-ledger-empty-clear", "inv-ledger-tab"));
    QTest::mouseClick(child<QPushButton>("inv-ledger-empty-clear"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(view->ledger_search_input->text().isEmpty());
    EXPECT_EQ(view->filtered_ledger_entries.size(), 3u);
    // The button in the empty panel removed the last active filter, so the general clear button
    // goes away as well.
    EXPECT_FALSE(shown("inv-ledger-clear-filters", "inv-ledger-tab"));
}

TEST_F(InventoryViewTest, LedgerCellsPerRole) {
    struct Case {
        UserRole role;
        std::string reference, note, cost;
    };
    // Row 2 is the purchase receipt. Sales gets neutral wording in place of the supplier's name
    // and the order reference. Its empty cost is not compared as text: the column does not exist
    // for Sales, so the cell yields nothing.
    const Case cases[] = {{UserRole::Admin, "PO-9", "NCC Minh Phát", "5.000 đ"},
                          {UserRole::Sales, "Nhập kho", "Nhập kho bổ sung", ""}};
    for (const Case& c : cases) {
        make(c.role);
        const auto& t = *view->ledger_table;
        ASSERT_EQ(t.rowCount(), 3);
        EXPECT_EQ(t.ledger_cell_text(2, "reference"), c.reference);
        EXPECT_EQ(t.ledger_cell_text(2, "note"), c.note);
        EXPECT_EQ(t.ledger_cell_text(2, "unit_cost"), c.role == UserRole::Sales ? std::nullopt : std::optional(c.cost));
        EXPECT_EQ(t.ledger_cell_text(0, "delta"), "0");
        // Only rows 0 to 2 exist; a row out of range gives no value instead of failing.
        EXPECT_EQ(t.ledger_cell_text(5, "sku"), std::nullopt);
        EXPECT_EQ(t.ledger_cell_text(0, "time"), "05/03/2025 09:00");
        EXPECT_EQ(t.ledger_cell_text(1, "type"), "Xuất kho");
    }
}

TEST_F(InventoryViewTest, StockTabFiguresPillsBodyAndPager) {
    struct Case {
        UserRole role;
        bool value_figure;
        bool actions;
    };
    // Seeing the stock value and being allowed to act on stock are separate rights: Accountant has
    // only the first. A table has either the actions column or the plain stock card column, never
    // both, in these three roles.
    for (const Case& c : {Case{UserRole::Admin, true, true}, Case{UserRole::Sales, false, false},
                          Case{UserRole::Accountant, true, false}}) {
        make(c.role);
        EXPECT_EQ(shown("inv-kpi-stock-value", "inv-stock-tab"), c.value_figure) << int(c.role);
        EXPECT_EQ(view->stock_table->column_of("actions") >= 0, c.actions);
        EXPECT_EQ(view->stock_table->column_of("stock_card") >= 0, !c.actions);
    }
    make();
    // 45 items (the load's marker and 44), 14 out of stock, one on warranty hold.
    EXPECT_EQ(child<QPushButton>("inv-pill-all")->text(), QStringLiteral("Tất cả (45)"));
    EXPECT_EQ(child<QPushButton>("inv-pill-low")->text(), QString::fromUtf8("Sắp hết / Hết hàng (14)"));
    EXPECT_EQ(child<QPushButton>("inv-pill-warranty")->text(), QString::fromUtf8("Cách ly BH (1)"));
    EXPECT_EQ(child<QPushButton>("inv-kpi-warranty-hold")->property("tone").toString(), QStringLiteral("warning"));
    EXPECT_FALSE(shown("inv-clear-filters", "inv-stock-tab"));
    // Blanks count as no search, so there is nothing to clear.
    view->stock_search_input->setText("   ");
    settle();
    EXPECT_FALSE(shown("inv-clear-filters", "inv-stock-tab"));

    view->set_stock_page(2, 20);
    settle();
    // Page index 2 of 20 rows starts at row 41 and stops at 45, the last one.
    EXPECT_EQ(child<QLabel>("inv-stock-range")->text(), QString::fromUtf8("Hiển thị 41–45 / 45 mục"));
    EXPECT_EQ(child<QLabel>("inv-stock-pages")->text(), QStringLiteral("Trang 3/3"));
    // 45 rows fit on one page of 50. The view was on the third page, which no longer exists, so
    // the page has to move back too.
    QTest::mouseClick(child<QPushButton>("inv-stock-size-50"), Qt::LeftButton);
    settle();
    EXPECT_EQ(child<QLabel>("inv-stock-pages")->text(), QStringLiteral("Trang 1/1"));

    // The warranty figure toggles the pill.
    QTest::mouseClick(child<QPushButton>("inv-kpi-warranty-hold"), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->stock_pill, StockPillFilter::WarrantyHold);
    EXPECT_EQ(view->filtered_stock_items.size(), 1u);
    EXPECT_TRUE(shown("inv-clear-filters", "inv-stock-tab"));
    QTest::mouseClick(child<QPushButton>("inv-kpi-warranty-hold"), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->stock_pill, StockPillFilter::All);

    // No match: the panel with its own clear button; no pager.
    view->stock_search_input->setText("khong co");
    settle();
    EXPECT_TRUE(shown("inv-empty-clear", "inv-stock-tab"));
    EXPECT_FALSE(shown("inv-stock-pager", "inv-stock-tab"));
    QTest::mouseClick(child<QPushButton>("inv-empty-clear"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shown("inv-stock-table", "inv-stock-tab"));

    // An empty catalog shows its own text; an error its panel.
    src->items.clear();
    src->full_marker = "";
    InventoryViewData empty;
    // Hands the result to the view directly, with no loader involved. It must carry the current
    // generation to be accepted.
    view->apply_inventory_full_result(view->full_load_generation.value(), std::move(empty));
    settle();
    EXPECT_FALSE(shown("inv-empty-clear", "inv-stock-tab"));
    auto labels = view->findChildren<QLabel*>();
    // Found by its text and checked for visibility, because a label with this text may exist while
    // hidden.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
        return l->text() == QString::fromUtf8("Chưa có mặt hàng nào trong kho") && l->isVisibleTo(child("inv-stock-tab"));
    }));
    // The view keeps the message of the failure and puts its own introduction in front of it.
    view->apply_inventory_full_result(view->full_load_generation.value(), fail("Lỗi khóa kết nối SQLite"));
    settle();
    EXPECT_TRUE(shown("inv-retry-load", "inv-stock-tab"));
    EXPECT_EQ(*view->load_error, "Không thể tải dữ liệu tồn kho: Lỗi khóa kết nối SQLite");
    // A stale result changes nothing.
    view->apply_inventory_full_result(view->full_load_generation.value() - 1, InventoryViewData{});
    EXPECT_TRUE(view->load_error.has_value());
}

TEST_F(InventoryViewTest, RowActionsCallTheDialogsOnlyWithTheRight) {
    make(UserRole::Admin);
    auto* more = child<QToolButton>("inv-stk-more-0");
    ASSERT_NE(more, nullptr);
    // The number is the table row, not the item id. Row 0 is the marker item, so row 1 is SKU-1.
    QTest::mouseClick(child<QPushButton>("inv-btn-card-act-1"), Qt::LeftButton);
    // Clicks are carried out later through the event loop, so the dialog call is only recorded
    // after this.
    settle();
    EXPECT_EQ(dialogs.calls, std::vector<std::string>{"card SKU-1"});
    view->switch_inventory_tab(2);
    settle();
    auto* confirm = child<QPushButton>("dn-row-confirm");
    // Stops the test here if the button is missing, before the click would use a null pointer.
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    settle();
    EXPECT_EQ(dialogs.calls.back(), "dispatch DN-5");
    EXPECT_EQ(dn_row_actions(src->notes[0].note, UserRole::Admin).menu,
              (std::vector<std::string>{"Xem chi tiết DN", "In Phiếu soạn hàng (PDF)", "Xuất Picking (Excel)",
                                        "Mở Đơn hàng SO", "Hủy Phiếu xuất (Đảo kho)"}));

    make(UserRole::Sales);
    EXPECT_EQ(child<QToolButton>("inv-stk-more-0"), nullptr);
    EXPECT_NE(child<QPushButton>("inv-btn-card-0"), nullptr);
    view->switch_inventory_tab(2);
    settle();
    EXPECT_EQ(child<QPushButton>("dn-row-confirm"), nullptr);
    EXPECT_NE(child<QPushButton>("dn-row-view"), nullptr);
    EXPECT_FALSE(shown("dn-open-create-from-so", "inv-dn-tab"));

    // Without the dialogs the rows offer only what the view does itself.
    view->set_dialogs(nullptr);
    settle();
    EXPECT_EQ(child<QPushButton>("dn-row-view"), nullptr);
    EXPECT_EQ(child<QPushButton>("inv-btn-card-0"), nullptr);
}

// Works on the plain functions with notes built by hand, so every mix of status, invoice number
// and role can be tried without a load.
TEST_F(InventoryViewTest, DeliveryNoteRowActionsByStatusAndRole) {
    struct Case {
        const char* status;
        const char* einvoice;
        UserRole role;
        bool confirm;
        std::vector<std::string> menu;
    };
    // The same delivered note offers Accountant the invoice list and Purchasing the cancellation.
    // A cancelled note keeps only the way back to its order, even for Admin. Picking papers are
    // offered while dispatch is pending, the issue slip once delivered.
    const std::vector<Case> cases = {
        {"delivered", "", UserRole::Accountant, false,
         {"In Phiếu xuất (PDF)", "Phiếu xuất (Excel)", "Mở Đơn hàng SO", "Mở Bảng kê HĐĐT"}},
        {"delivered", "HD-1", UserRole::Manager, false,
         {"In Phiếu xuất (PDF)", "Phiếu xuất (Excel)", "Mở Đơn hàng SO", "Mở Bảng kê HĐĐT"}},
        {"delivered", "", UserRole::Purchasing, false,
         {"In Phiếu xuất (PDF)", "Phiếu xuất (Excel)", "Mở Đơn hàng SO", "Hủy Phiếu xuất (Đảo kho)"}},
        {"cancelled", "", UserRole::Admin, false, {"Mở Đơn hàng SO"}},
        {"pending_dispatch", "", UserRole::Sales, false,
         {"In Phiếu soạn hàng (PDF)", "Xuất Picking (Excel)", "Mở Đơn hàng SO"}},
    };
    for (const Case& c : cases) {
        DeliveryNote n;
        n.status = c.status;
        n.einvoice_no = c.einvoice;
        const DnRowActions a = dn_row_actions(n, c.role);
        EXPECT_EQ(a.confirm, c.confirm) << c.status;
        EXPECT_EQ(a.menu, c.menu) << c.status << int(c.role);
    }
    DeliveryNote pending;
    // Written with capitals to show that the status is compared without regard to case.
    pending.status = "Pending_Dispatch";
    EXPECT_EQ(dn_status_badge(pending).first, "Chờ xác nhận");
    DeliveryNote inv;
    inv.status = "invoiced";
    EXPECT_EQ(dn_status_badge(inv), std::make_pair(std::string("Đã xuất HĐĐT"), BadgeTone::Success));
}

}  // namespace
}  // namespace zarem::ui::inventory

namespace zarem::ui::inventory {
namespace {

// A full load can succeed while some of its secondary reads fail. It is then applied like any
// other, and the names of the failed reads go into a single message, joined by commas, not one
// message each.
TEST_F(InventoryViewTest, AFailedSecondaryReadIsAppliedWithOneWarningNamingIt) {
    make();
    InventoryViewData d;
    d.failed_reads = {"đơn hàng", "phiếu RMA"};
    view->apply_inventory_full_result(view->full_load_generation.value(), std::move(d));
    settle();
    EXPECT_FALSE(view->load_error.has_value());  // the rest is shown as loaded
    int warnings = 0;
    // Searched from the top-level window down, since the warning need not be a child of the view
    // itself.
    for (auto* l : view->window()->findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8("Không tải được một phần dữ liệu kho: đơn hàng, phiếu RMA")) ++warnings;
    EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace zarem::ui::inventory
