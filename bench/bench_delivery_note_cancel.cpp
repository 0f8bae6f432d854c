// Cancelling a delivered note of 200 lines whose items each have 50 order
// lines waiting for stock, on 20,000 items and 100,000 movements; beside it
// the bare transaction that puts the same stock back with 200 movements and
// no rule, re-reservation or hand-out.
#include <benchmark/benchmark.h>

#include <string>

#include "db/b2b_ops/delivery_note_actions.h"
#include "delivery_note_bench_fixture.h"

namespace {

using namespace zarem;
using bench::DeliveryBenchDatabase;
using bench::kWarehouse;

struct Setup : DeliveryBenchDatabase {
    Setup()
        : DeliveryBenchDatabase(
              "cancel_bench.db", 0,
              // 50 open orders, each waiting for a great deal of items 1..200.
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
              "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, created_at) "
              "SELECT 1000 + i, 'SO-W-' || i, 1, 'Công ty A', 'confirmed', '2025-02-01 08:00:00' FROM n;"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
              "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty) "
              "SELECT 1001 + i / 200, 1 + i % 200, 'SKU-' || (1 + i % 200), 'Hàng', 1000000 FROM n;") {}
    // A delivered order of 200 lines (items 1..200) and its delivered note.
    std::int64_t new_delivered_note() {
        auto db = db::lock_database(database);
        // The running number keeps the order and note codes distinct, also between the two
        // benchmarks, which share one Setup.
        const int n = ++notes;
        (void)(*db)->execute(
            "INSERT INTO sales_orders (so_code, customer_id, customer_name, status) VALUES (?1, 1, 'Công ty A', "
            "'delivered')",
            "SO-B-" + std::to_string(n));
        // Has to be read before the lines go in, because their insert moves the last rowid.
        const std::int64_t so = (*db)->last_insert_rowid();
        (void)(*db)->execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
            "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, delivered_qty) "
            "SELECT ?1, i, 'SKU-' || i, 'Hàng', 2, 2 FROM n",
            so);
        (void)(*db)->execute(
            "INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, status) "
            "VALUES (?1, ?2, ?3, 1, 'Công ty A', 'delivered')",
            "DN-B-" + std::to_string(n), so, "SO-B-" + std::to_string(n));
        // Read early for the same reason: the caller needs the note's id, not that of its last
        // line. The note's lines are then copied from the order's, so each points at its own order
        // line.
        const std::int64_t dn = (*db)->last_insert_rowid();
        (void)(*db)->execute(
            "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, delivered_qty, "
            "actual_unit_cost) SELECT ?1, id, catalog_item_id, sku, item_name, 2, 1000 FROM sales_order_items "
            "WHERE so_id = ?2",
            dn, so);
        return dn;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_BareStockBackTransaction(benchmark::State& state) {
    auto& s = setup();
    // Three plain statements: 2 units back on each of the 200 items, 200 "in" movements, then the
    // status. The stock update relies on the note holding each item once; an item on two lines
    // would match the IN list once and gain 2, not 4.
    bench::time_note_steps(state, s, [&s] { return s.new_delivered_note(); }, [](auto& db, std::int64_t dn) {
        (void)db.execute(
            "UPDATE catalog_items SET stock_qty = stock_qty + 2 WHERE id IN "
            "(SELECT catalog_item_id FROM delivery_note_items WHERE dn_id = ?1)",
            dn);
        (void)db.execute(
            "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after, "
            "reference_code, created_at) SELECT catalog_item_id, sku, item_name, 'in', 2, 0, 'DN', "
            "'2025-03-01 08:00:00' FROM delivery_note_items WHERE dn_id = ?1",
            dn);
        (void)db.execute("UPDATE delivery_notes SET status = 'cancelled' WHERE id = ?1", dn);
        return true;
    });
}

void BM_CancelDeliveredNote(benchmark::State& state) {
    auto& s = setup();
    bench::time_note_steps(state, s, [&s] { return s.new_delivered_note(); }, [&state](auto& db, std::int64_t dn) {
        auto done = b2b::cancel_delivery_note_in_tx(db, kWarehouse, {dn, "bench"});
        // A failure goes two ways: the message marks the benchmark as skipped, and the false
        // result below tells time_note_steps.
        if (!done) state.SkipWithError(done.error().message.c_str());
        return done.has_value();
    });
}

// Both counts are fixed and equal, so the two averages cover the same number of rounds.
BENCHMARK(BM_BareStockBackTransaction)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CancelDeliveredNote)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
