// The stock-link repair that runs when an Offline file opens, on a file of
// realistic size whose open orders hold lines that were never reserved:
// 20 000 catalog items (every second one with free stock), 100 000 open
// orders of 300 000 lines, a third of them with free-text SKUs that name no
// item (they stay unlinked). Beside it its bare baseline: the link-all update
// and the scan for items to serve, the statements it cannot do without. The
// variant without the index of unlinked lines' SKUs shows what each item's
// link step cost before it.
//
// The same at a third of the size (100 000 lines of 33 334 orders, the same
// items) shows how the repair grows with the lines: the start-up runs it
// behind the window, with its progress shown, and it must end in seconds.
//
// The generated files are kept in the build folder (bench/stock-repair.db,
// bench/stock-repair-100k.db) and copied afresh for each run, since the
// repair writes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "db/connection.h"
#include "db/stock_allocation.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

// Every third line a free-text SKU; `lines` lines, three to an order.
fs::path generate_file(const char* name, int lines) {
    const fs::path path = fs::current_path() / name;
    if (fs::exists(path)) return path;
    const fs::path partial = fs::current_path() / (std::string(name) + ".partial");
    fs::remove(partial);
    {
        auto opened = db::open_database_at_path(partial, StorageMode::Online);
        if (!opened) std::abort();
        auto g = db::lock_database(*opened);
        const std::string seed = fmt::format(
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO catalog_items (id, sku, name, unit, stock_qty, reserved_qty) "
            "SELECT i, 'SKU-' || i, 'Vật tư ' || i, 'Cái', CASE i % 2 WHEN 0 THEN 50 ELSE 0 END, 0 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
            "INSERT INTO sales_orders (id, so_code, status, created_at) "
            "SELECT i, 'SO-' || i, 'confirmed', printf('2025-%02d-%02d 09:00:00', i % 12 + 1, i % 28 + 1) FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {1}) "
            "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, line_total) "
            "SELECT (i - 1) / 3 + 1, CASE WHEN i % 3 = 0 THEN NULL ELSE i % 20000 + 1 END, "
            "CASE WHEN i % 3 = 0 THEN 'Hàng ngoài danh mục ' || i ELSE 'SKU-' || (i % 20000 + 1) END, "
            "'Vật tư', 2, 200000 FROM n;"
            "COMMIT;",
            (lines + 2) / 3, lines);
        if (auto ok = g->connection().exec(seed); !ok) {
            std::fprintf(stderr, "seed: %s\n", ok.error().full_text().c_str());
            std::abort();
        }
        (void)g->connection().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    fs::remove(fs::path(partial.string() + "-wal"));
    fs::remove(fs::path(partial.string() + "-shm"));
    fs::rename(partial, path);
    return path;
}

fs::path pristine_file(int lines = 300000) {
    static const fs::path large = generate_file("stock-repair.db", 300000);
    if (lines == 300000) return large;
    static const fs::path small = generate_file("stock-repair-100k.db", 100000);
    return small;
}

db::SharedDatabase fresh_copy(int lines = 300000) {
    const fs::path work = fs::current_path() / "stock-repair-run.db";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(work.string() + suffix));
    fs::copy_file(pristine_file(lines), work);
    // Online: the open itself does not repair.
    auto opened = db::open_database_at_path(work, StorageMode::Online);
    if (!opened) std::abort();
    return *opened;
}

void run_repair(benchmark::State& state, bool with_index, int lines = 300000) {
    double reserved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto shared = fresh_copy(lines);
            if (!with_index) {
                auto g = db::lock_database(shared);
                (void)g->connection().exec("DROP INDEX IF EXISTS idx_so_items_unlinked_sku");
            }
            state.ResumeTiming();
            std::size_t reports = 0;
            auto r = db::repair_open_order_stock_links(shared, [&reports](std::size_t, std::size_t) { ++reports; });
            state.PauseTiming();
            if (!r) std::abort();
            reserved = *r;
            state.counters["reports"] = static_cast<double>(reports);
        }
        state.ResumeTiming();
    }
    state.counters["reserved"] = reserved;
}

void BM_StockRepair(benchmark::State& state) { run_repair(state, true); }
BENCHMARK(BM_StockRepair)->Unit(benchmark::kMillisecond)->Iterations(3);

// A third of the lines (the size the start-up's run is held to).
void BM_StockRepair100kLines(benchmark::State& state) { run_repair(state, true, 100000); }
BENCHMARK(BM_StockRepair100kLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StockRepairWithoutUnlinkedSkuIndex(benchmark::State& state) { run_repair(state, false); }
BENCHMARK(BM_StockRepairWithoutUnlinkedSkuIndex)->Unit(benchmark::kMillisecond)->Iterations(1);

// The bare statements: the link-all update (rolled back) and the scan for
// the items with free stock and waiting lines.
void run_bare(benchmark::State& state, int lines) {
    auto shared = fresh_copy(lines);
    for (auto _ : state) {
        auto g = db::lock_database(shared);
        auto& c = g->connection();
        if (!c.exec("BEGIN IMMEDIATE")) std::abort();
        (void)c.exec(
            "UPDATE sales_order_items SET catalog_item_id = (SELECT ci.id FROM catalog_items ci "
            "WHERE LOWER(TRIM(ci.sku)) = LOWER(TRIM(sales_order_items.sku)) ORDER BY ci.id LIMIT 1) "
            "WHERE catalog_item_id IS NULL AND TRIM(sku) <> '' AND EXISTS (SELECT 1 FROM catalog_items ci "
            "WHERE LOWER(TRIM(ci.sku)) = LOWER(TRIM(sales_order_items.sku)))");
        auto n = c.query_i64(
            "SELECT COUNT(DISTINCT soi.catalog_item_id) FROM sales_order_items soi JOIN catalog_items ci "
            "ON ci.id = soi.catalog_item_id WHERE soi.ordered_qty - soi.reserved_qty - soi.delivered_qty > 1e-9 "
            "AND ci.stock_qty - ci.reserved_qty > 1e-9");
        benchmark::DoNotOptimize(n);
        (void)c.exec("ROLLBACK");
    }
}
void BM_StockRepairBare(benchmark::State& state) { run_bare(state, 300000); }
BENCHMARK(BM_StockRepairBare)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_StockRepairBare100kLines(benchmark::State& state) { run_bare(state, 100000); }
BENCHMARK(BM_StockRepairBare100kLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// A file opened again after its repair: the repair only asks whether it has
// anything to do (a third of the lines still unlinked, naming no item; every
// waiting line served or its item out of stock), beside its bare baseline,
// the two scans the question stands on: the unlinked lines and the items
// with free stock.
void BM_StockRepairOfARepairedFile(benchmark::State& state) {
    auto shared = fresh_copy();
    if (!db::repair_open_order_stock_links(shared)) std::abort();
    double reserved = 0;
    for (auto _ : state) {
        auto r = db::repair_open_order_stock_links(shared);
        if (!r) std::abort();
        reserved = *r;
    }
    state.counters["reserved"] = reserved;
}
BENCHMARK(BM_StockRepairOfARepairedFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StockRepairOfARepairedFileBare(benchmark::State& state) {
    auto shared = fresh_copy();
    if (!db::repair_open_order_stock_links(shared)) std::abort();
    for (auto _ : state) {
        auto g = db::lock_database(shared);
        auto& c = g->connection();
        auto unlinked = c.query_i64("SELECT COUNT(*) FROM sales_order_items WHERE catalog_item_id IS NULL");
        auto free_items = c.query_i64("SELECT COUNT(*) FROM catalog_items WHERE stock_qty - reserved_qty > 1e-9");
        benchmark::DoNotOptimize(unlinked);
        benchmark::DoNotOptimize(free_items);
    }
}
BENCHMARK(BM_StockRepairOfARepairedFileBare)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
