#pragma once
// The database the delivery-note benchmarks share: 20,000 items and 100,000
// movements, one customer, and a counter for the documents each timed step
// makes; plus the loop that times one step in its own immediate transaction.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "db/sqlite.h"
#include "models/actor.h"
#include "support/test_support.h"

namespace zarem::bench {

inline const Actor kWarehouse{UserRole::Purchasing, "u-kho", "Kho", "kho@example.vn"};
inline constexpr int kNoteLines = 200;

struct DeliveryBenchDatabase {
    test::TempDataDir dir;
    db::SharedDatabase database;
    int notes = 0;

    // `stock_qty` is every item's stock; `extra_sql` runs after the common rows.
    DeliveryBenchDatabase(const char* file_name, long long stock_qty, const std::string& extra_sql = {})
        : database(test::open_test_database(dir, file_name, StorageMode::Offline)) {
        auto db = db::lock_database(database);
        (void)(*db)->exec(
            "INSERT INTO customers (id, name) VALUES (1, 'Công ty A');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO catalog_items (id, sku, name, unit, stock_qty, cost_price) "
            "SELECT i, 'SKU-' || i, 'Hàng ' || i, 'Cái', " +
            std::to_string(stock_qty) +
            ", 1000 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
            "stock_after, reference_code, note, actor_email, created_at, event_id, unit_cost) "
            "SELECT 1 + i % 20000, 'SKU-' || (1 + i % 20000), 'Hàng', 'in', 1, 100, 'PO-' || i, '', 'k@x.vn', "
            "'2025-03-01 08:00:00', 'ev-' || i, 1000 FROM n;" +
            extra_sql);
    }
};

// Each iteration makes a fresh note with `make_note` (not timed), then times
// `step(connection, note id)` inside one immediate transaction, committed
// when the step returns true. A step that fails reports it on `state` and
// returns false, which ends the run.
template <class MakeNote, class Step>
void time_note_steps(benchmark::State& state, DeliveryBenchDatabase& fixture, MakeNote make_note, Step step) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t dn = make_note();
        state.ResumeTiming();
        auto db = db::lock_database(fixture.database);
        auto tx = db::Transaction::immediate(**db);
        if (!step(**db, dn)) break;
        (void)tx->commit();
    }
    state.counters["lines"] = kNoteLines;
}

}  // namespace zarem::bench
