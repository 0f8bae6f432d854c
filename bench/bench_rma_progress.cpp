// A progress update that hands a ticket of 50 faulty lines to the vendor and
// closes it, both in one transaction, on a database of 20,000 items and
// 100,000 movements; beside it the bare transaction that only rewrites the
// ticket's status.
#include <benchmark/benchmark.h>

#include <string>

#include "db/b2b_ops/rma_progress.h"
#include "db/b2b_ops/vendor_returns.h"
#include "db/sqlite.h"
#include "support/test_support.h"

namespace {

using namespace zarem;

const Actor kWarehouse{UserRole::Purchasing, "u-kho", "Kho", "kho@example.vn"};

// Both benchmarks share one Setup, and nothing deletes a ticket, so the ticket tables keep growing
// as the passes go on. Members are destroyed in reverse order: the database handle goes before the
// folder it was opened in.
struct Setup {
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rma_bench.db", StorageMode::Offline);
    std::int64_t vendor = 0;
    int tickets = 0;
    Setup() {
        // The lock is held until the constructor ends. In the movement insert, 1 + i % 20000 maps
        // i = 1 to item 2 and i = 20000 back to item 1, so the 100,000 movements give each item
        // exactly five.
        auto db = db::lock_database(database);
        (void)(*db)->exec(
            "INSERT INTO suppliers (id, name) VALUES (1, 'Hãng A');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO catalog_items (id, sku, name, unit, stock_qty, cost_price, warranty_hold_qty) "
            "SELECT i, 'SKU-' || i, 'Hàng ' || i, 'Cái', 100, 1000, 1000000 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
            "stock_after, reference_code, note, actor_email, created_at, event_id, unit_cost) "
            "SELECT 1 + i % 20000, 'SKU-' || (1 + i % 20000), 'Hàng', 'in', 1, 100, 'PO-' || i, '', 'k@x.vn', "
            "'2025-03-01 08:00:00', 'ev-' || i, 1000 FROM n;");
        vendor = 1;
    }
    // A fresh received ticket of 50 faulty lines.
    std::int64_t new_ticket() {
        auto db = db::lock_database(database);
        const std::string code = "RMA-B-" + std::to_string(++tickets);
        (void)(*db)->execute("INSERT INTO rma_tickets (rma_code, ticket_type, status) VALUES (?1, 'warranty_repair', 'received')",
                             code);
        // The row id must be read before the lines are inserted, since that insert changes it. The
        // lines take 50 consecutive items after the offset (tickets * 50) % 19900: ticket 1 uses
        // items 51 to 100, ticket 398 wraps to 1 to 50. The largest offset is 19850, so no line
        // points past item 19900.
        const std::int64_t id = (*db)->last_insert_rowid();
        (void)(*db)->execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
            "INSERT INTO rma_ticket_items (rma_id, catalog_item_id, sku, item_name, qty, condition) "
            "SELECT ?1, ?2 + i, 'SKU-' || (?2 + i), 'Hàng', 1, 'defective' FROM n",
            id, (tickets * 50) % 19900);
        return id;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_BareStatusUpdateTransaction(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        // Creating the ticket stays outside the timing. new_ticket() takes the database lock
        // itself and gives it up on return, before the timed part locks again.
        state.PauseTiming();
        const std::int64_t id = s.new_ticket();
        state.ResumeTiming();
        auto db = db::lock_database(s.database);
        auto tx = db::Transaction::immediate(**db);
        (void)(*db)->execute("UPDATE rma_tickets SET status = 'closed' WHERE id = ?1", id);
        (void)tx->commit();
    }
}

void BM_VendorStepAndCloseInOneTransaction(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t id = s.new_ticket();
        state.ResumeTiming();
        // The guard is declared before the transaction, so the transaction object is destroyed
        // first, while the lock is still held.
        auto db = db::lock_database(s.database);
        auto tx = db::Transaction::immediate(**db);
        // Both steps get the connection that is already locked and in a transaction, so neither
        // takes the shared handle; the single commit below covers the two together.
        auto sent = b2b::send_rma_to_vendor_in_tx(**db, kWarehouse, id, s.vendor, "2025-03-07", "VD-1");
        b2b::RmaAdvanceRequest req{id, "closed", "", std::nullopt, std::string(b2b::kRmaScrapWriteoff)};
        auto closed = b2b::advance_rma_ticket_in_tx(**db, kWarehouse, req);
        if (!sent || !closed) state.SkipWithError("progress failed");
        (void)tx->commit();
    }
}

BENCHMARK(BM_BareStatusUpdateTransaction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VendorStepAndCloseInOneTransaction)->Unit(benchmark::kMillisecond);

}  // namespace
