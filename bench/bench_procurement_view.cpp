// The procurement view's full load over a large file (100,000 purchase-order
// lines on 33,334 orders, 20,000 suppliers, 50,000 goods receipts, 20,000
// sales-order lines short of stock, 5,000 sourcing requests, 5,000 catalog
// items; goal within 1.3x of the same ten reads called bare, off the UI
// thread), and the step the UI thread takes when the result arrives (goal
// under 50 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <memory>

#include "bench_app.h"
#include "bench_data_folder.h"
#include "db/b2b_ops/goods_receipts.h"
#include "db/b2b_ops/payable_summaries.h"
#include "db/b2b_ops/po_confirmation.h"
#include "db/b2b_ops/price_history.h"
#include "db/b2b_ops/purchase_orders.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/catalog.h"
#include "db/company_settings_store.h"
#include "db/connection.h"
#include "db/fts.h"
#include "db/suppliers.h"
#include "ui/procurement/logic/procurement_loads.h"
#include "ui/procurement/po_tab.h"
#include "ui/procurement/procurement_view.h"
#include "utils/clock.h"

namespace {

using namespace zarem;
using namespace zarem::ui::procurement;
namespace fs = std::filesystem;

// Qt needs its application object before the first widget, so the benches that build a view come
// through here first.
void ensure_app() { bench::ensure_offscreen_app("bench_procurement_view"); }

// The file is created and seeded on the first call; later calls return the same handle. The
// benches only read from it, so they can run in any order or alone.
const db::SharedDatabase& database() {
    static db::SharedDatabase shared = [] {
        // The file is large: its folder goes when the run ends.
        auto opened =
            db::open_database_at_path(bench::run_data_folder("procurement") / "mua.db", StorageMode::Offline);
        if (!opened) std::abort();
        // The lock is held for the whole seed and released when the lambda returns; code that uses
        // the handle afterwards takes its own.
        auto db = db::lock_database(*opened);
        const char* seed =
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO suppliers (id, name, company_name, tax_code, phone, payment_terms) "
            "SELECT i, 'NCC ' || i, CASE i % 4 WHEN 0 THEN '' ELSE 'Công ty Cung ứng ' || i END, "
            "printf('01%08d', i), printf('09%08d', i), '30 ngày' FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
            "INSERT INTO catalog_items (id, sku, name, unit, cost_price, sell_price, stock_qty, "
            "preferred_supplier_id) SELECT i, 'SKU-' || i, 'Vật tư ' || i, 'Cái', 100000, 150000, i % 7, "
            "i % 20000 + 1 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 33334) "
            "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, "
            "ap_due_date, total_amount) SELECT i, 'PO-' || i, i % 20000 + 1, 'NCC ' || (i % 20000 + 1), "
            "CASE i % 5 WHEN 0 THEN 'draft' WHEN 1 THEN 'ordered' WHEN 2 THEN 'partially_received' "
            "WHEN 3 THEN 'received' ELSE 'closed' END, printf('2026-%02d-%02d', i % 12 + 1, i % 28 + 1), "
            "printf('2026-%02d-%02d', (i + 1) % 12 + 1, i % 28 + 1), 3300000 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO purchase_order_items (po_id, catalog_item_id, sku, item_name, ordered_qty, received_qty, "
            "unit_cost, line_total, vat_percent) SELECT (i - 1) / 3 + 1, i % 5000 + 1, 'SKU-' || (i % 5000 + 1), "
            "'Vật tư', 10, i % 11, 100000, 1000000, 10 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
            "INSERT INTO goods_receipts (grn_code, po_id, receipt_date, total_received_value, lines_json) "
            "SELECT 'GRN-' || i, i % 33334 + 1, printf('2026-%02d-%02d', i % 12 + 1, i % 28 + 1), 1000000, "
            "'[{\"po_item_id\":' || i || ',\"sku\":\"SKU-1\",\"item_name\":\"Vật tư\",\"received_qty\":5,"
            "\"unit_cost\":100000,\"line_value\":500000}]' FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
            "INSERT INTO customers (id, name, company_name) SELECT i, 'Khách ' || i, 'Công ty Ánh Dương ' || i FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, subtotal, total_amount, "
            "paid_amount, created_at) SELECT i, 'SO-' || i, i, 'Công ty Ánh Dương ' || i, 'confirmed', 10000000, "
            "11000000, 3000000, printf('2026-%02d-%02d 09:00:00', i % 12 + 1, i % 28 + 1) FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, delivered_qty, "
            "unit_price, net_unit_price, line_total, vat_percent) SELECT (i - 1) / 2 + 1, i % 5000 + 1, "
            "'SKU-' || (i % 5000 + 1), 'Vật tư', 20, 0, 150000, 150000, 3000000, 10 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
            "INSERT INTO sourcing_requests (quote_code, sku, item_name, unit, requested_qty, status) "
            "SELECT 'BG-' || i, 'SKU-' || i, 'Vật tư mới ' || i, 'Cái', 3, CASE i % 4 WHEN 0 THEN 'pending_sourcing' WHEN 1 THEN 'priced' WHEN 2 THEN 'no_source' ELSE 'ready' END FROM n;"
            // A fifth of the purchase-order lines were bought for an order line.
            "UPDATE purchase_order_items SET sales_order_item_id = id % 20000 + 1 WHERE id % 5 = 0;"
            "COMMIT;";
        // Without its data no bench here means anything, so a failed statement prints its full
        // error and ends the run.
        if (auto ok = db->connection().exec(seed); !ok) {
            std::fprintf(stderr, "seed: %s\n", ok.error().full_text().c_str());
            std::abort();
        }
        return *opened;
    }();
    return shared;
}

void BM_ProcurementFullLoad(benchmark::State& state) {
    const auto& shared = database();
    std::size_t lines = 0, shortages = 0;
    for (auto _ : state) {
        auto r = load_procurement_data(shared, "");
        if (!r) std::abort();
        shortages = r->backorder_lines.size();
        // Reset in each pass, so the counter shows the lines of one load (100,000 are seeded) and
        // not the sum over the passes.
        lines = 0;
        for (const auto& b : r->purchase_orders) lines += b.items.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["po_lines"] = static_cast<double>(lines);
    state.counters["shortages"] = static_cast<double>(shortages);
}
// A fixed small count, since every pass reads the whole file again.
BENCHMARK(BM_ProcurementFullLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same ten readers, called one after the other with nothing around them.
void BM_ProcurementTenReadersBare(benchmark::State& state) {
    const auto& shared = database();
    for (auto _ : state) {
        auto a = b2b::list_sourcing_requests(shared);
        auto b = b2b::suggest_reorders_by_preferred_supplier(shared);
        auto c = b2b::list_purchase_orders_with_items(shared);
        auto d = db::list_suppliers(shared);
        // The one reader without a database handle; its result is not among those tested for
        // failure below.
        auto e = db::build_fts_match_expression("");
        auto f = db::list_catalog_items(shared);
        // The links are kept as they come, repeats included: 20,000 entries that name 4,000 sales
        // lines. BM_OrderCodesOfTheLinkedLines removes the repeats before it starts timing.
        std::vector<std::int64_t> linked;
        // The lines can be read only if their own load succeeded; a failure gets past this point
        // and ends the run at the common test below.
        if (c)
            for (const auto& po : *c)
                for (const auto& line : po.items)
                    if (line.sales_order_item_id) linked.push_back(*line.sales_order_item_id);
        // Has to follow the purchase-order read, which supplies its ids. The other readers do not
        // depend on each other.
        auto g = b2b::load_so_codes_of_items(shared, linked);
        auto h = b2b::load_goods_receipts_by_po(shared);
        auto i = b2b::compute_supplier_ap_summaries(shared);
        auto j = load_company_settings(shared);
        // The results stay alive until the end of the pass, so freeing them is part of the
        // measured time, as it is in the full load.
        if (!a || !b || !c || !d || !f || !g || !h || !i || !j) std::abort();
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(e);
        benchmark::DoNotOptimize(f);
        benchmark::DoNotOptimize(g);
        benchmark::DoNotOptimize(h);
        benchmark::DoNotOptimize(i);
        benchmark::DoNotOptimize(j);
    }
}
BENCHMARK(BM_ProcurementTenReadersBare)->Unit(benchmark::kMillisecond)->Iterations(3);

// The order codes of the linked lines: as the load read them before, from
// every order with its lines, and now, by the lines' keys.
void BM_OrderCodesFromEveryOrder(benchmark::State& state) {
    const auto& shared = database();
    std::size_t codes = 0;
    for (auto _ : state) {
        // Reads all 10,000 sales orders with their 20,000 lines, although the purchase lines refer
        // to only 4,000 of them.
        auto orders = b2b::list_sales_orders_unscoped(shared);
        if (!orders) std::abort();
        SoCodeBySoItem map;
        for (const auto& so : *orders)
            for (const auto& item : so.items) map[item.id] = so.order.so_code;
        // Counts every sales line in the file, linked or not, so this counter is expected to be
        // larger than that of the keyed read below.
        codes = map.size();
        benchmark::DoNotOptimize(map);
    }
    state.counters["codes"] = static_cast<double>(codes);
}
BENCHMARK(BM_OrderCodesFromEveryOrder)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OrderCodesOfTheLinkedLines(benchmark::State& state) {
    const auto& shared = database();
    // Reading the purchase orders and gathering the ids is preparation here; only the lookup of
    // the codes is timed.
    auto pos = b2b::list_purchase_orders_with_items(shared);
    if (!pos) std::abort();
    std::vector<std::int64_t> linked;
    for (const auto& po : *pos)
        for (const auto& line : po.items)
            if (line.sales_order_item_id) linked.push_back(*line.sales_order_item_id);
    // std::unique removes only equal neighbours, so the ids must be sorted first; erase then cuts
    // off the tail it leaves. The 20,000 ids shrink to 4,000.
    std::sort(linked.begin(), linked.end());
    linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
    std::size_t codes = 0;
    for (auto _ : state) {
        auto map = b2b::load_so_codes_of_items(shared, linked);
        if (!map) std::abort();
        codes = map->size();
        benchmark::DoNotOptimize(map);
    }
    state.counters["codes"] = static_cast<double>(codes);
}
BENCHMARK(BM_OrderCodesOfTheLinkedLines)->Unit(benchmark::kMillisecond)->Iterations(5);

// Its bare statement: the same join, one row per linked line, nothing mapped.
void BM_OrderCodesBare(benchmark::State& state) {
    const auto& shared = database();
    for (auto _ : state) {
        // The lock is taken anew in each pass and so is part of the baseline.
        auto db = db::lock_database(shared);
        // The inner joins drop purchase lines without a link. The count is per purchase line, so a
        // sales line linked five times counts five times, and a single number comes back instead
        // of the codes.
        auto n = (*db)->query_i64(
            "SELECT COUNT(so.so_code) FROM purchase_order_items poi JOIN sales_order_items soi "
            "ON soi.id = poi.sales_order_item_id JOIN sales_orders so ON so.id = soi.so_id");
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_OrderCodesBare)->Unit(benchmark::kMillisecond)->Iterations(5);

// Loaded once and shared by the view benches. It is const, so a bench that gives a snapshot away
// hands over a copy.
const ProcurementSnapshot& loaded() {
    static const ProcurementSnapshot snapshot = [] {
        auto r = load_procurement_data(database(), "");
        if (!r) std::abort();
        // As the view's load makes it on the pool.
        r->po_list = prepare_po_list_cache(r->purchase_orders, r->receipts_by_po, today_date_text());
        // With no tolerance in the loaded data the list is prepared with 0.
        r->backorder_list =
            prepare_loaded_backorder_list_cache(r->backorder_lines, r->bank_fee_tolerance_vnd.value_or(0));
        // Moved out of the local result, so the large lists are not copied.
        return std::move(*r);
    }();
    return snapshot;
}

// What the UI thread does with a finished load: the moves, the selection
// kept, the rows of the three tables and the pagers.
void BM_ProcurementApplyOnUiThread(benchmark::State& state) {
    ensure_app();
    const ProcurementSnapshot& snapshot = loaded();
    ProcurementLoaders none;
    // Replaces the reader of the full load: if the view starts a load of its own, it fails at once
    // instead of reading the large file during the measurement.
    none.full = [](const db::SharedDatabase&, const std::string&) -> Result<ProcurementSnapshot> {
        return fail("off");
    };
    ProcurementView view(database(), UserRole::Admin, nullptr, none);
    // Leaves the hook without a callback, since the loader above can only fail.
    view.hooks.warn = {};
    for (auto _ : state) {
        state.PauseTiming();
        // This copies the lists, but of the two prepared caches only the pointers. The next two
        // lines therefore give this pass caches of its own, so the view does not take over those
        // of the shared snapshot.
        ProcurementSnapshot copy = snapshot;
        copy.po_list = std::make_shared<PoListCache>(*snapshot.po_list);  // the view takes it over
        copy.backorder_list = std::make_shared<BackorderListCache>(*snapshot.backorder_list);
        // Each pass draws a new load number and hands its result in under it. Drawing it is left
        // out of the time, like the copying.
        const std::uint64_t generation = view.load_generation.begin();
        state.ResumeTiming();
        // The only call being timed; the snapshot is moved in, so no copy of the lists is made for
        // the argument.
        view.apply_procurement_load_result(generation, std::move(copy));
    }
    // Read from the view after the last pass, which shows that the data arrived: 20,000 suppliers
    // and receipts for 33,334 orders are seeded.
    state.counters["suppliers"] = static_cast<double>(view.all_suppliers.size());
    state.counters["receipts_by_po"] = static_cast<double>(view.receipts_by_po.size());
}
BENCHMARK(BM_ProcurementApplyOnUiThread)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

namespace {

// A page of the suppliers table after a page change, over 20,000 suppliers
// with their AP summaries (goal under 5 ms).
void BM_RebuildSupplierRows(benchmark::State& state) {
    ensure_app();
    ProcurementLoaders none;
    none.full = [](const db::SharedDatabase&, const std::string&) -> Result<ProcurementSnapshot> {
        return fail("off");
    };
    ProcurementView view(database(), UserRole::Admin, nullptr, none);
    view.hooks.warn = {};
    // The data is applied once before the loop; after that only the page changes.
    view.apply_procurement_load_result(view.load_generation.begin(), loaded());
    std::size_t page = 0;
    for (auto _ : state) {
        // The page number runs from 0 to 199 with 100 rows each. 200 × 100 is exactly the 20,000
        // seeded suppliers, so each pass has a full page to build, and the number then starts
        // again at 0.
        view.supplier_pager = {page++ % 200, 100};
        // The view is never shown in this bench and no events are processed, so this is the cost
        // of the rows without painting.
        view.rebuild_supplier_rows();
    }
    state.counters["suppliers"] = static_cast<double>(view.suppliers.size());
}
BENCHMARK(BM_RebuildSupplierRows)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The view shown over the large file's full load, on the purchase-order tab.
std::unique_ptr<ProcurementView> shown_view() {
    // The application must exist before the view is constructed; each caller then owns the view
    // returned and destroys it when it is done.
    ensure_app();
    ProcurementLoaders none;
    none.full = [](const db::SharedDatabase&, const std::string&) -> Result<ProcurementSnapshot> {
        return fail("off");
    };
    auto view = std::make_unique<ProcurementView>(database(), UserRole::Admin, nullptr, none);
    view->hooks.warn = {};
    // A fixed size keeps the amount of layout and drawing the same from run to run.
    view->resize(1280, 800);
    view->show();
    // The tab is chosen before the data is applied, so the result arrives with the purchase orders
    // already in front.
    view->set_procurement_tab(static_cast<std::uint8_t>(ProcurementTab::PurchaseOrders));
    // Several benches build a view from the same snapshot, so each view gets its own copies of the
    // two prepared caches.
    ProcurementSnapshot copy = loaded();
    copy.po_list = std::make_shared<PoListCache>(*loaded().po_list);
    copy.backorder_list = std::make_shared<BackorderListCache>(*loaded().backorder_list);
    view->apply_procurement_load_result(view->load_generation.begin(), std::move(copy));
    // The view may need turns of the event loop before it reports itself loaded. The limit of 50
    // keeps a view that never does from hanging the run; it is then returned as it stands. The
    // call after the loop handles what the last turn posted.
    for (int i = 0; i < 50 && !view->loaded; ++i) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return view;
}

void settle() {
    // The order matters: handling the events can schedule widgets for deletion, and processEvents
    // does not carry out those deletions itself. The second call does, for all objects; without
    // it, replaced widgets would pile up from pass to pass and slow the later ones.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A redraw asked for with nothing of the tab changed (a toast, a finished
// file job): the view brings its widgets up to a state they already show.
void BM_RedrawUnchangedPoTab(benchmark::State& state) {
    auto view = shown_view();
    for (auto _ : state) {
        // Nothing is changed between passes, so the time is that of comparing and keeping, plus
        // the events the redraw causes.
        view->render_procurement_view();
        settle();
    }
    state.counters["orders"] = static_cast<double>(view->purchase_orders.size());
}
BENCHMARK(BM_RedrawUnchangedPoTab)->Unit(benchmark::kMillisecond);

// A status chip clicked on the purchase-order tab: the filter over 33,334
// orders, the page's rows and their widgets, the redraw.
void BM_PoChipClick(benchmark::State& state) {
    auto view = shown_view();
    int k = 0;
    for (auto _ : state) {
        // Pass 0 selects All and pass 1 Draft, so from pass 1 on each click changes the filter.
        // Draft keeps 6,666 of the 33,334 orders, so the time is an average of a long and a
        // shorter list.
        select_po_status_filter(*view, (k++ % 2) != 0 ? PoStatusFilter::Draft : PoStatusFilter::All);
        settle();
    }
}
BENCHMARK(BM_PoChipClick)->Unit(benchmark::kMillisecond);

// The same chip change bare: the filter and the page's rows, no widgets.
void BM_PoChipClickBare(benchmark::State& state) {
    auto view = shown_view();
    int k = 0;
    for (auto _ : state) {
        // Sets the field directly instead of going through select_po_status_filter, and does not
        // call settle, so redrawing and event handling stay out of the time.
        view->po_status_filter = static_cast<std::uint8_t>((k++ % 2) != 0 ? PoStatusFilter::Draft : PoStatusFilter::All);
        view->rebuild_purchase_order_rows();
    }
}
BENCHMARK(BM_PoChipClickBare)->Unit(benchmark::kMillisecond);

// The first visit of the backorders tab after a load: its figures, chips,
// page of rows and their widgets, drawn.
void BM_FirstVisitOfBackorders(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // A first visit can happen only once per view, so each pass builds a new one with the
        // clock stopped.
        auto view = shown_view();
        // Moves to a third tab and lets it finish, so that the timed part starts from a settled
        // view and not from work left by the load.
        view->set_procurement_tab(static_cast<std::uint8_t>(ProcurementTab::Sourcing));
        settle();
        state.ResumeTiming();
        view->set_procurement_tab(static_cast<std::uint8_t>(ProcurementTab::Backorders));
        // Inside the timed part, because the drawing happens only when the events are handled.
        settle();
        state.PauseTiming();
        // The view is destroyed and its pending deletions are carried out before the clock starts
        // again, so they do not count towards this pass or the next.
        view.reset();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstVisitOfBackorders)->Unit(benchmark::kMillisecond)->Iterations(5);

// Going back and forth between the purchase-order and backorders tabs.
void BM_SwitchBetweenTwoTabs(benchmark::State& state) {
    auto view = shown_view();
    int k = 0;
    for (auto _ : state) {
        // Pass 0 asks for the purchase-order tab, which shown_view has already opened; pass 1 is
        // the first visit to the backorders. From then on each pass is a real change between two
        // tabs already visited.
        view->set_procurement_tab(static_cast<std::uint8_t>((k++ % 2) != 0 ? ProcurementTab::Backorders
                                                                            : ProcurementTab::PurchaseOrders));
        settle();
    }
}
BENCHMARK(BM_SwitchBetweenTwoTabs)->Unit(benchmark::kMillisecond);

}  // namespace
