// The warehouse confirming a pending delivery note of 200 lines on a database
// of 20,000 items and 100,000 movements; beside it the bare transaction that
// writes the same 200 movements and stock updates with no rule checked.
#include <benchmark/benchmark.h>

#include <string>

#include "db/b2b_ops/delivery_note_actions.h"
#include "delivery_note_bench_fixture.h"

namespace {

using namespace zarem;
using bench::DeliveryBenchDatabase;
using bench::kNoteLines;
using bench::kWarehouse;

// Both benchmarks draw their notes from this type. A note can be confirmed only while it is
// pending, so every call builds a new order with its own note instead of reusing one.
struct Setup : DeliveryBenchDatabase {
    Setup() : DeliveryBenchDatabase("dispatch_bench.db", 1000000) {}
    // A confirmed order of 200 lines and its pending note asking for one of each.
    std::int64_t new_pending_note() {
        // The lock is held until the function returns, so the inserts below and the row ids read
        // between them belong together.
        auto db = db::lock_database(database);
        // The counter goes into both codes and picks the items. The offset is at most 19,699 and i
        // runs from 1 to 200, so the highest item id is 19,899, still within the 20,000 items.
        const int n = ++notes;
        (void)(*db)->execute(
            "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, subtotal, total_amount) "
            "VALUES (?1, 1, 'Công ty A', 'confirmed', 0, 0)",
            "SO-B-" + std::to_string(n));
        // Read before the order lines go in, because their insert moves last_insert_rowid on to a
        // line's id.
        const std::int64_t so = (*db)->last_insert_rowid();
        (void)(*db)->execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
            "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, unit, ordered_qty, unit_price, "
            "net_unit_price, vat_percent, line_total) "
            "SELECT ?1, ?2 + i, 'SKU-' || (?2 + i), 'Hàng', 'Cái', 2, 1000, 1000, 10, 2000 FROM n",
            so, (n * kNoteLines) % 19700);
        (void)(*db)->execute(
            "INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, status) "
            "VALUES (?1, ?2, ?3, 1, 'Công ty A', 'pending_dispatch')",
            "DN-B-" + std::to_string(n), so, "SO-B-" + std::to_string(n));
        // The same holds here: the note's id must be taken before its items are inserted. Those
        // items copy the order lines with a quantity of 1, half of the 2 ordered.
        const std::int64_t dn = (*db)->last_insert_rowid();
        (void)(*db)->execute(
            "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, delivered_qty) "
            "SELECT ?1, id, catalog_item_id, sku, item_name, 1 FROM sales_order_items WHERE so_id = ?2",
            dn, so);
        return dn;
    }
};

Setup& setup() {
    // Built on the first call, which both benchmarks make before they start timing, and shared by
    // them, so the counter runs on and no code comes up twice.
    static Setup s;
    return s;
}

void BM_BareStockOutTransaction(benchmark::State& state) {
    auto& s = setup();
    // The first lambda makes a note and the second is the step run on it. The 200 items of a note
    // are distinct, so the IN update takes exactly one piece from each, matching the -1 in its
    // movement row.
    bench::time_note_steps(state, s, [&s] { return s.new_pending_note(); }, [](auto& db, std::int64_t dn) {
        (void)db.execute(
            "UPDATE catalog_items SET stock_qty = stock_qty - 1 WHERE id IN "
            "(SELECT catalog_item_id FROM delivery_note_items WHERE dn_id = ?1)",
            dn);
        (void)db.execute(
            "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after, "
            "reference_code, created_at) SELECT catalog_item_id, sku, item_name, 'delivery_out', -1, 0, 'DN', "
            "'2025-03-01 08:00:00' FROM delivery_note_items WHERE dn_id = ?1",
            dn);
        (void)db.execute("UPDATE delivery_notes SET status = 'delivered' WHERE id = ?1", dn);
        return true;
    });
}

void BM_ConfirmPendingDispatch(benchmark::State& state) {
    auto& s = setup();
    bench::time_note_steps(state, s, [&s] { return s.new_pending_note(); }, [&state](auto& db, std::int64_t dn) {
        auto done = b2b::confirm_pending_dispatch_in_tx(db, kWarehouse, {dn, false});
        // The message ends up in the benchmark's report, and the false returned below tells the
        // helper that the step failed.
        if (!done) state.SkipWithError(done.error().message.c_str());
        return done.has_value();
    });
}

// A fixed count keeps the library from choosing its own, which would add orders and notes to the
// database for as long as it kept measuring.
BENCHMARK(BM_BareStockOutTransaction)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ConfirmPendingDispatch)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
