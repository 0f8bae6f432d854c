// Manual stock writes at their sizes: a counted stocktake of 5,000 rows on
// 20,000 items applied in one transaction, and one manual receipt on a
// ledger of 100,000 movements; beside each, the bare transaction writing
// the same stock updates and movements with no rule checked.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "db/b2b_ops/stock_movements.h"
#include "db/sqlite.h"
#include "support/test_support.h"

namespace {

using namespace zarem;

// Times stock writes through the b2b functions against bare SQL that makes similar writes without
// their checks. The benchmarks share one seeded database and commit to it, so each starts from
// what the earlier ones left. For the stocktakes, the setup object deals out a fresh list of
// counts per iteration with the clock paused; locking, writing and committing are timed. A failed
// b2b call ends its benchmark with the error.
const Actor kWarehouse{UserRole::Purchasing, "u-kho", "Kho", "kho@example.vn"};
constexpr int kItems = 20000;
// Four times kRows equals kItems, which keeps the item ids within one round distinct. kItems must
// also match the 20000 written in the seeding SQL.
constexpr int kRows = 5000;

struct Setup {
    // Declared before the database, which is opened inside it; members are destroyed in reverse,
    // so the database handle goes first.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "stock_bench.db", StorageMode::Offline);
    int round = 0;
    Setup() {
        auto db = db::lock_database(database);
        (void)(*db)->exec(
            "INSERT INTO customers (id, name) VALUES (1, 'Công ty A');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO catalog_items (id, sku, name, unit, stock_qty, cost_price) "
            "SELECT i, 'SKU-' || i, 'Hàng ' || i, 'Cái', 100, 1000 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
            "stock_after, reference_code, note, actor_email, created_at, event_id, unit_cost) "
            "SELECT 1 + i % 20000, 'SKU-' || (1 + i % 20000), 'Hàng', 'in', 1, 100, 'PO-' || i, '', 'k@x.vn', "
            "'2025-03-01 08:00:00', 'ev-' || i, 1000 FROM n;"
            // Some waiting order lines, so an upward count has someone to serve.
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status) VALUES "
            "(1, 'SO-W', 1, 'Công ty A', 'confirmed');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty) "
            "SELECT 1, i * 10, 'SKU-' || (i * 10), 'Hàng', 1000000 FROM n;");
    }
    // 5,000 rows spread over the catalog, half counted up, half down: keyed
    // by SKU alone (a hand-made list) or by the item id the preview matched.
    std::vector<imports::StocktakeEntry> rows(bool by_id = false) {
        // Counts on across the benchmarks. In a plain full run the bare stocktake gets rounds 1 to
        // 5, the SKU one 6 to 10 and the matched one 11 to 15.
        ++round;
        std::vector<imports::StocktakeEntry> out;
        out.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            // Takes every fourth item, shifted by the round: round 1 gives 2, 6, 10 up to 19998,
            // and round 4 wraps its last row to item 1. Four rounds cover the catalog. Odd rounds
            // hit even ids, 1,000 of them with a waiting order line; even rounds hit odd ids,
            // which have none.
            const int id = 1 + (i * 4 + round) % kItems;
            imports::StocktakeEntry e;
            e.sku = "SKU-" + std::to_string(id);
            // In round 1 item 2 is counted at 50 and item 6 at 101. Round 5 returns to the same
            // items with the halves swapped: item 6 gets 50.
            e.counted_qty = (i % 2 ? 100.0 + round : 50.0);
            if (by_id) {
                e.catalog_item_id = id;
                // Counted up only: a count below what the earlier rounds reserved would refuse the file.
                e.counted_qty = 1000.0 + round;
            }
            out.push_back(std::move(e));
        }
        return out;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_BareStocktakeTransaction(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        const auto rows = s.rows();
        state.ResumeTiming();
        auto db = db::lock_database(s.database);
        auto tx = db::Transaction::immediate(**db);
        auto up = (*db)->prepare("UPDATE catalog_items SET stock_qty = ?1 WHERE LOWER(TRIM(sku)) = LOWER(TRIM(?2))");
        // Binds the SKU first and the quantity second, the reverse of the update above. The delta
        // stays 0 because only the cost of the insert matters here.
        auto in = (*db)->prepare(
            "INSERT INTO inventory_movements (sku, item_name, movement_type, qty_delta, stock_after, created_at) "
            "VALUES (?1, '', 'adjust', 0, ?2, '2025-03-01 08:00:00')");
        for (const auto& r : rows) {
            up->reset();
            (void)up->bind_all(r.counted_qty, r.sku);
            (void)up->run();
            in->reset();
            (void)in->bind_all(r.sku, r.counted_qty);
            (void)in->run();
        }
        (void)tx->commit();
    }
    state.counters["rows"] = kRows;
}

void BM_ApplyStocktake(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        const auto rows = s.rows();
        state.ResumeTiming();
        auto db = db::lock_database(s.database);
        auto tx = db::Transaction::immediate(**db);
        auto done = b2b::apply_stocktake_in_tx(**db, kWarehouse, rows);
        if (!done) {
            state.SkipWithError(done.error().message.c_str());
            break;
        }
        (void)tx->commit();
        // Overwritten in each iteration, so the report shows the last round's number.
        state.counters["adjusted"] = static_cast<double>(done->adjusted);
    }
    state.counters["rows"] = kRows;
}

void BM_ApplyStocktakeMatchedRows(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        // These counts all lie above 1,000, so the gap to BM_ApplyStocktake reflects the different
        // quantities as well as the item ids.
        const auto rows = s.rows(true);
        state.ResumeTiming();
        auto db = db::lock_database(s.database);
        auto tx = db::Transaction::immediate(**db);
        auto done = b2b::apply_stocktake_in_tx(**db, kWarehouse, rows);
        if (!done) {
            state.SkipWithError(done.error().message.c_str());
            break;
        }
        (void)tx->commit();
    }
    state.counters["rows"] = kRows;
}

void BM_BareMovementTransaction(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        auto db = db::lock_database(s.database);
        auto tx = db::Transaction::immediate(**db);
        (void)(*db)->execute("UPDATE catalog_items SET stock_qty = stock_qty + 1 WHERE id = 10");
        (void)(*db)->execute(
            "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after, "
            "created_at) VALUES (10, 'SKU-10', 'Hàng', 'in', 1, 0, '2025-03-01 08:00:00')");
        (void)tx->commit();
    }
}

void BM_RecordManualReceipt(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        auto db = db::lock_database(s.database);
        auto tx = db::Transaction::immediate(**db);
        // Item 10 has a waiting line of 1,000,000, far more than 200 single receipts can fill. The
        // cost of 1200 differs from the seeded 1000, so the receipt brings a new price.
        auto done = b2b::record_stock_movement_in_tx(
            **db, kWarehouse,
            {.catalog_item_id = 10, .kind = MovementKind::In, .qty = 1, .unit_cost = 1200, .has_cost_input = true});
        if (!done) {
            state.SkipWithError(done.error().message.c_str());
            break;
        }
        (void)tx->commit();
    }
}

// Registration order is run order, and iterations leave rows behind: this one adds 5 x 5,000 =
// 25,000 movements before the next starts. Fixed counts keep that growth the same from run to run.
BENCHMARK(BM_BareStocktakeTransaction)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApplyStocktake)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApplyStocktakeMatchedRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareMovementTransaction)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_RecordManualReceipt)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
