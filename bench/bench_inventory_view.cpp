// The warehouse view over 100,000 catalog items, 100,000 movements (all of
// one item, so its stock card reads them all) and 20,000 delivery notes:
// the stock list and the stock card beside the bare statements reading the
// same rows, the full load, the unlimited masked ledger, a key stroke of the
// ledger search, the ledger taken over by the view and a refresh of the
// delivery-note table.
#include <QApplication>
#include <QLineEdit>
#include <QSignalBlocker>

#include <benchmark/benchmark.h>

#include "bench_app.h"
#include "inventory_bench_loaders.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include <sqlite3.h>

#include "db/b2b_ops/sales_orders.h"
#include "db/business_records.h"
#include "db/catalog.h"
#include "db/connection.h"
#include "db/inventory_movements.h"
#include "ui/common/background_task.h"
#include "ui/inventory/inventory_loads.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/stock_search_rows.h"

namespace {

using namespace zarem;
using namespace zarem::ui::inventory;
namespace fs = std::filesystem;

void ensure_app() { bench::ensure_offscreen_app("bench_inventory_view"); }

const db::SharedDatabase& database() {
    static db::SharedDatabase shared = [] {
        char tmpl[] = "/tmp/zarem_bench_inventory_XXXXXX";
        const fs::path dir = mkdtemp(tmpl);
        // The 100,000-row file goes when the run ends.
        static struct Cleanup {
            fs::path dir;
            ~Cleanup() {
                std::error_code ec;
                fs::remove_all(dir, ec);
            }
        } cleanup{dir};
        setenv("APPDATA", dir.c_str(), 1);
        auto opened = db::open_database_at_path(dir / "kho.db", StorageMode::Offline);
        if (!opened) std::abort();
        auto db = db::lock_database(*opened);
        const char* seed =
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO catalog_items (id, sku, name, category, unit, cost_price, stock_qty, reserved_qty, "
            "min_stock_qty, bin_location, description) SELECT i, printf('VT-%06d', i), 'Van bướm inox DN' || (i % 80), "
            "'Van công nghiệp', 'Cái', 100000 + i, i % 17, i % 3, 5, 'Kệ A' || (i % 40), 'Hàng nhập khẩu' FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after, "
            "reference_code, note, actor_email, created_at, event_id, unit_cost, synced) SELECT 1, 'VT-000001', "
            "'Van bướm inox DN1', CASE i % 5 WHEN 0 THEN 'po_receipt' WHEN 1 THEN 'delivery_out' WHEN 2 THEN 'adjust' "
            "WHEN 3 THEN 'in' ELSE 'out' END, CASE i % 2 WHEN 0 THEN 3 ELSE -2 END, 10 + i % 13, "
            "CASE i % 5 WHEN 0 THEN 'PO-' || i ELSE 'DN-' || i END, "
            "CASE i % 4 WHEN 0 THEN 'Nhập kho theo phiếu nhập số ' || i WHEN 1 THEN 'Gửi hàng NCC bảo hành' "
            "ELSE 'Xuất giao theo đơn ' || i END, 'kho@rovuda.vn', "
            "printf('2025-%02d-%02d 08:%02d:00', 1 + i % 12, 1 + i % 28, i % 60), printf('%032x', i), 250000, 1 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO sales_orders (id, so_code, customer_name, status, created_at) SELECT i, 'SO-' || i, "
            "'Công ty Ánh Dương ' || i, 'confirmed', '2025-03-01 09:00:00' FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO sales_order_items (id, so_id, catalog_item_id, sku, item_name, ordered_qty, reserved_qty) "
            "SELECT i, i, 1, 'VT-000001', 'Van', 4, CASE i % 2 WHEN 0 THEN 1 ELSE 0 END FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, customer_name, delivery_date, receiver_name, "
            "status, einvoice_no) SELECT i, 'DN-' || i, i, 'SO-' || i, 'Công ty Ánh Dương ' || i, "
            "printf('2025-%02d-%02d', 1 + i % 12, 1 + i % 28), 'Anh Ba', CASE i % 3 WHEN 0 THEN 'pending_dispatch' "
            "ELSE 'delivered' END, CASE i % 5 WHEN 0 THEN 'HD-' || i ELSE '' END FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, unit, delivered_qty, "
            "serial_numbers) SELECT i, i, 1, 'VT-000001', 'Van bướm', 'Cái', 2, '[\"SN-' || i || '\"]' FROM n;"
            "COMMIT; ANALYZE;";
        auto seeded = (*db)->exec(seed);
        if (!seeded) {
            std::fprintf(stderr, "seed: %s\n", seeded.error().full_text().c_str());
            std::abort();
        }
        return *opened;
    }();
    return shared;
}

// Prepare, step every row and read every column in place: what SQLite itself must do.
void run_bare(benchmark::State& state, const std::string& sql) {
    const auto& shared = database();
    for (auto _ : state) {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(sql);
        if (!st) {
            state.SkipWithError(st.error().message.c_str());
            return;
        }
        sqlite3_stmt* raw = st->raw();
        const int columns = sqlite3_column_count(raw);
        std::int64_t rows = 0, sum = 0;
        while (*st->step()) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(raw, c) == SQLITE_TEXT) {
                    sum += reinterpret_cast<std::intptr_t>(sqlite3_column_text(raw, c));
                    sum += sqlite3_column_bytes(raw, c);
                } else {
                    sum += sqlite3_column_int64(raw, c);
                }
            }
        }
        benchmark::DoNotOptimize(sum);
        state.counters["rows"] = static_cast<double>(rows);
    }
}

void BM_CatalogBareSelect(benchmark::State& s) { run_bare(s, std::string(db::kCatalogListSql)); }
BENCHMARK(BM_CatalogBareSelect)->Unit(benchmark::kMillisecond)->Iterations(5);

// The view shows a new list and then frees the one it replaces on a thread of
// the pool (`release_off_ui_thread`), so freeing a result is no part of what
// the user waits for: the result is freed with the clock stopped. The
// ...FreedInLoop forms free it inside the timed loop, as before.
template <class Load>
void run_load_freed_untimed(benchmark::State& s, Load load) {
    for (auto _ : s) {
        auto r = load();
        if (!r) s.SkipWithError("load failed");
        benchmark::DoNotOptimize(r);
        s.PauseTiming();
        { const auto released = std::move(r); }
        s.ResumeTiming();
    }
}

void BM_LoadStockList(benchmark::State& s) {
    run_load_freed_untimed(s, [&s] {
        auto r = load_stock_list(database(), StockPillFilter::All, "");
        s.counters["rows"] = r ? static_cast<double>(r->items.size()) : 0;
        return r;
    });
}
// The folding runs on helper threads: the wall time is what the user waits for.
BENCHMARK(BM_LoadStockList)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_LoadStockListFreedInLoop(benchmark::State& s) {
    for (auto _ : s) {
        auto r = load_stock_list(database(), StockPillFilter::All, "");
        if (!r) s.SkipWithError("load failed");
        s.counters["rows"] = r ? static_cast<double>(r->items.size()) : 0;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LoadStockListFreedInLoop)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_StockCardBareSelect(benchmark::State& s) {
    run_bare(s, "SELECT " + std::string(db::kInventoryMovementColumns) +
                    " FROM inventory_movements WHERE catalog_item_id = 1 ORDER BY id DESC");
}
BENCHMARK(BM_StockCardBareSelect)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadStockCard(benchmark::State& s) {
    for (auto _ : s) {
        auto r = load_stock_card_task(database(), StockCardRequest{1, "VT-000001", UserRole::Admin, ""});
        if (!r) s.SkipWithError("load failed");
        s.counters["rows"] = r ? static_cast<double>(r->movements.size()) : 0;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LoadStockCard)->Unit(benchmark::kMillisecond)->Iterations(5);

InventoryLoadRequest full_load_request() {
    InventoryLoadRequest r;
    r.role = UserRole::Admin;
    r.ledger_limit = kLedgerRowLimit;
    r.load_suppliers = true;
    return r;
}

// Freed with the clock stopped, as the stock list above.
void BM_FullLoadLedgerLimit200(benchmark::State& s) {
    const InventoryLoadRequest r = full_load_request();
    run_load_freed_untimed(s, [&r] { return load_inventory_view_data_task(database(), r); });
}
// Part of the load runs on other threads beside the reads. The first form's
// CPU is the calling thread's: the load's critical path, what the wall clock
// shows on a machine with a core to spare. The second's is every thread's.
BENCHMARK(BM_FullLoadLedgerLimit200)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullLoadLedgerLimit200)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

void BM_FullLoadLedgerLimit200FreedInLoop(benchmark::State& s) {
    const InventoryLoadRequest r = full_load_request();
    for (auto _ : s) {
        auto d = load_inventory_view_data_task(database(), r);
        if (!d) s.SkipWithError("load failed");
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_FullLoadLedgerLimit200FreedInLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

void BM_LedgerUnlimitedMaskedAndFiltered(benchmark::State& s) {
    for (auto _ : s) {
        auto d = load_stock_ledger(database(), "", "", std::nullopt, LedgerTypeFilter::In, UserRole::Sales, "nhap kho");
        if (!d) s.SkipWithError("load failed");
        s.counters["rows"] = d ? static_cast<double>(d->filtered.size()) : 0;
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_LedgerUnlimitedMaskedAndFiltered)->Unit(benchmark::kMillisecond)->Iterations(3);

const LedgerData& loaded_ledger() {
    static LedgerData d =
        *load_stock_ledger(database(), "", "", std::nullopt, LedgerTypeFilter::All, UserRole::Admin, "");
    return d;
}

void BM_LedgerSearchKeystroke(benchmark::State& s) {
    const LedgerData& d = loaded_ledger();
    for (auto _ : s) {
        auto rows = filter_prepared_ledger(d.prepared, LedgerTypeFilter::All, "phieu nhap 123");
        s.counters["rows"] = static_cast<double>(rows.size());
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_LedgerSearchKeystroke)->Unit(benchmark::kMillisecond);

// An unlimited ledger taken over by the open view (its page drawn), the rows
// it replaces freed on the pool; beside it the bare take-over that frees the
// replaced rows in place, as the tab did before, and the page drawn alone.
// Only the take-over is timed (the copies handed over are made around it).
template <class TakeOver>
void run_ledger_take_over(benchmark::State& s, TakeOver take_over) {
    for (auto _ : s) {
        // Made on the pool, as a load's rows are (their memory is that thread's).
        LedgerData copy;
        ui::background_pool().start([&copy] { copy = loaded_ledger(); });
        // The rows the last take-over handed to the pool are freed by now, as
        // between two loads in use,
        ui::background_pool().waitForDone();
        // And the event loop has run: the last page's cells are gone, its redraw done.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto start = std::chrono::steady_clock::now();
        take_over(std::move(copy));
        s.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_LedgerResultApplied(benchmark::State& s) {
    ensure_app();
    InventoryView view(database(), UserRole::Admin, nullptr, bench::inventory_loaders_that_read_nothing());
    view.switch_inventory_tab(1);
    run_ledger_take_over(s, [&](LedgerData d) {
        view.apply_inventory_ledger_result(view.ledger_generation(), std::move(d));
        s.counters["rows"] = static_cast<double>(view.filtered_ledger_entries.size());
    });
}
BENCHMARK(BM_LedgerResultApplied)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

void BM_LedgerResultAssignedInPlace(benchmark::State& s) {
    LedgerData held = loaded_ledger();
    run_ledger_take_over(s, [&](LedgerData d) {
        held.movements = std::move(d.movements);
        held.prepared = std::move(d.prepared);
        held.filtered = std::move(d.filtered);
        benchmark::DoNotOptimize(held);
    });
}
BENCHMARK(BM_LedgerResultAssignedInPlace)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

// The page of the taken-over ledger drawn again alone (its rows and badges).
void BM_LedgerPageRedrawn(benchmark::State& s) {
    ensure_app();
    InventoryView view(database(), UserRole::Admin, nullptr, bench::inventory_loaders_that_read_nothing());
    view.switch_inventory_tab(1);
    view.apply_inventory_ledger_result(view.ledger_generation(), loaded_ledger());
    for (auto _ : s) view.refresh_ledger_table();
}
BENCHMARK(BM_LedgerPageRedrawn)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeliveryNoteRefresh(benchmark::State& s) {
    ensure_app();
    const InventoryLoaders none = bench::inventory_loaders_that_read_nothing();
    InventoryView view(database(), UserRole::Admin, nullptr, none);
    InventoryLoadRequest r;
    r.role = UserRole::Admin;
    auto data = load_inventory_view_data_task(database(), r);
    if (!data) {
        s.SkipWithError("load failed");
        return;
    }
    view.delivery_notes = data->delivery_notes;
    view.delivery_note_haystacks = data->delivery_note_haystacks;
    const QSignalBlocker block(view.dn_search_input);
    view.dn_search_input->setText(QStringLiteral("anh duong 1"));
    for (auto _ : s) {
        view.refresh_delivery_note_table();
        s.counters["rows"] = static_cast<double>(view.shown_delivery_notes.size());
    }
}
BENCHMARK(BM_DeliveryNoteRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The parts of the loads, to show where their time goes.
void BM_PartMovementReader(benchmark::State& s) {
    db::StockCardQuery q;
    q.catalog_item_id = 1;
    for (auto _ : s) benchmark::DoNotOptimize(db::query_stock_card_movements(database(), q));
}
BENCHMARK(BM_PartMovementReader)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PartCatalogReader(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(db::list_catalog_items(database()));
}
BENCHMARK(BM_PartCatalogReader)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reader's two steps: the values copied under the lock, then the records
// built from them on a few threads.
void BM_PartCatalogRowsUnderLock(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(db::read_catalog_rows(database()));
}
BENCHMARK(BM_PartCatalogRowsUnderLock)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PartCatalogItemsBuilt(benchmark::State& s) {
    const db::CatalogRows rows = *db::read_catalog_rows(database());
    for (auto _ : s) {
        auto items = db::build_catalog_items(rows);
        benchmark::DoNotOptimize(items);
        s.PauseTiming();
        { const auto released = std::move(items); }
        s.ResumeTiming();
    }
}
BENCHMARK(BM_PartCatalogItemsBuilt)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

const std::vector<CatalogItem>& loaded_catalog() {
    static const std::vector<CatalogItem> items = *db::list_catalog_items(database());
    return items;
}

// The stock list's search rows, and the same rows prepared field list by
// field list as the full load does.
void BM_PartStockSearchRows(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(prepare_stock_search_rows(loaded_catalog()));
}
BENCHMARK(BM_PartStockSearchRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PartStockSearchRowsOneThread(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(prepare_stock_search_rows(loaded_catalog(), loaded_catalog().size()));
}
BENCHMARK(BM_PartStockSearchRowsOneThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PartStockSearchRowsPerItem(benchmark::State& s) {
    for (auto _ : s) {
        std::vector<PreparedSearchRow> rows;
        rows.reserve(loaded_catalog().size());
        for (const CatalogItem& item : loaded_catalog()) {
            const auto fields = stock_item_search_fields(item);
            rows.push_back(prepare_search_row(std::span<const std::string_view>(fields)));
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_PartStockSearchRowsPerItem)->Unit(benchmark::kMillisecond)->Iterations(3);

// Freeing a loaded stock list: what replacing it costs whoever lets it go.
void BM_PartStockListRelease(benchmark::State& s) {
    for (auto _ : s) {
        s.PauseTiming();
        auto r = load_stock_list(database(), StockPillFilter::All, "");
        if (!r) {
            s.SkipWithError("load failed");
            return;
        }
        s.ResumeTiming();
        { const StockListData released = std::move(*r); }
    }
}
BENCHMARK(BM_PartStockListRelease)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PartScopedOrders(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(b2b::list_sales_orders_scoped(database(), UserRole::Admin, ""));
}
BENCHMARK(BM_PartScopedOrders)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PartScopedNotes(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(b2b::list_delivery_notes_scoped(database(), UserRole::Admin, ""));
}
BENCHMARK(BM_PartScopedNotes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The two statements of the note reader, bare: its floor.
void BM_PartScopedNotesBareSelect(benchmark::State& s) {
    run_bare(s, "SELECT " + std::string(db::kDeliveryNoteColumns) + " FROM delivery_notes ORDER BY id DESC");
}
BENCHMARK(BM_PartScopedNotesBareSelect)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_PartScopedNoteLinesBareSelect(benchmark::State& s) {
    run_bare(s, "SELECT " + std::string(db::kDeliveryNoteItemColumns) +
                    " FROM delivery_note_items ORDER BY dn_id ASC, id ASC");
}
BENCHMARK(BM_PartScopedNoteLinesBareSelect)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
