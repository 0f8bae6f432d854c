// The reads behind the sales-order detail and the convert dialog, on a
// database of realistic size: 100 000 orders with 300 000 lines, 100 000
// receipts, 30 000 delivery notes, 5 000 purchase orders and 2 000 tickets (one short of each, to stay inside the order ids).
// Each read sits beside its bare baseline (the one indexed SELECT of the
// order row, and of the quotation's lines).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/b2b_ops/document_payments.h"
#include "db/b2b_ops/price_history.h"
#include "db/b2b_ops/quote_conversion.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

// Builds one temporary database per process and times reads against it. The first benchmark to
// call dataset() pays for populate() before its timed loop, and later ones reuse the same data.
// Links between tables are computed from row numbers, so the fixed ids used by the benchmarks
// depend on these counts and on the formulas in populate(). Changing either can leave the chosen
// order or quotation without linked rows, which some benchmarks answer by aborting.
constexpr int kOrders = 100000;
constexpr int kLinesPerOrder = 3;
constexpr int kPayments = 100000;
constexpr int kNotes = 30000;
// Purchase order id points at order line id * 60 + 1. The last one gives 299,941, while id 5000
// would give 300,001, past the 300,000 lines.
constexpr int kPurchaseOrders = 4999;
// Ticket i belongs to order i * 50 + 1, so the last lands on 99,951; a 2000th would need order
// 100,001.
constexpr int kTickets = 1999;
constexpr int kQuotes = 10000;

// Evaluates the expression once and binds the result by reference, so a checked variable stays
// usable afterwards. On failure it prints the expression and its error, then aborts, which skips
// exit handlers and so leaves the temporary directory in place. The do/while wrapper makes the
// macro a single statement.
#define BENCH_CHECK(expr)                                                                \
    do {                                                                                 \
        auto&& r_ = (expr);                                                              \
        if (!r_) {                                                                       \
            std::fprintf(stderr, "%s: %s\n", #expr, r_.error().full_text().c_str());     \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

// Inserts parents before the rows that refer to them, all in one transaction so that the bulk load
// is committed once.
void populate(db::Connection& c) {
    BENCH_CHECK(c.exec("BEGIN"));
    const std::string n = std::to_string(kOrders), q = std::to_string(kQuotes);
    BENCH_CHECK(c.exec(
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + q + ") "
        "INSERT INTO quotes (id, quote_code, issue_date, status) SELECT i, 'BG-' || i, '2025-01-01', 'approved' FROM k;"
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(kQuotes * 3) + ") "
        "INSERT INTO quote_items (id, quote_id, item_name, quantity, unit_price) "
        "  SELECT i, (i - 1) / 3 + 1, 'Hàng ' || i, 5, 100000 FROM k;"
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + n + ") "
        "INSERT INTO sales_orders (id, so_code, quote_id, customer_name, status, total_amount) "
        "  SELECT i, 'SO-' || i, (i % " + q + ") + 1, 'Khách ' || (i % 997), 'confirmed', 3000000 FROM k;"
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " +
        std::to_string(kOrders * kLinesPerOrder) + ") "
        "INSERT INTO sales_order_items (id, so_id, quote_item_id, item_name, ordered_qty, unit_price, line_total) "
        "  SELECT i, (i - 1) / 3 + 1, (((i - 1) / 3) % " + q + ") * 3 + ((i - 1) % 3) + 1, 'Hàng ' || i, 1, 1000000, 1000000 FROM k;"
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(kPayments) + ") "
        "INSERT INTO payment_records (direction, ref_type, ref_id, amount, payment_date, method, status) "
        "  SELECT 'ar', 'so', (i % " + n + ") + 1, 500000, '2025-02-01', 'bank_transfer', 'posted' FROM k;"
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(kNotes) + ") "
        "INSERT INTO delivery_notes (id, dn_code, so_id, status) SELECT i, 'DN-' || i, (i * 3 % " + n + ") + 1, "
        "  'delivered' FROM k;"
        "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty) "
        "  SELECT id, (so_id - 1) * 3 + 1, 'Hàng', 1 FROM delivery_notes;"
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(kPurchaseOrders) + ") "
        "INSERT INTO purchase_orders (id, po_code, status) SELECT i, 'PO-' || i, 'ordered' FROM k;"
        "INSERT INTO purchase_order_items (po_id, sales_order_item_id, item_name, ordered_qty) "
        "  SELECT id, id * 60 + 1, 'Hàng', 1 FROM purchase_orders;"
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(kTickets) + ") "
        "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, status) SELECT 'RMA-' || i, 'warranty', i * 50 + 1, "
        "  'open' FROM k;"));
    BENCH_CHECK(c.exec("COMMIT"));
    // Statistics are gathered after the load so that the query planner sees the real table sizes.
    BENCH_CHECK(c.exec("ANALYZE"));
}

// Static locals make the build happen once. The directory is declared first because the
// initializer of the shared database assigns it.
db::SharedDatabase& dataset() {
    static fs::path dir;
    static db::SharedDatabase shared = [] {
        std::string tmpl = (fs::temp_directory_path() / "zarem-bench-sod-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer, and it creates a
        // directory unique to this run.
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        auto opened = db::open_database_at_path(dir / "bench.db", StorageMode::Online);
        BENCH_CHECK(opened);
        // Filling needs the connection behind the lock; the guard is released when the initializer
        // returns, before any benchmark takes its own lock.
        auto guard = db::lock_database(*opened);
        BENCH_CHECK(guard);
        populate(**guard);
        return *opened;
    }();
    // Initializing this flag registers the removal once. The handler must be a plain function
    // pointer, so it captures nothing and reads the path from a static array. The error_code
    // overload keeps a failed removal from throwing during exit.
    static const bool cleanup = [] {
        static char path[4096];
        std::snprintf(path, sizeof path, "%s", dir.c_str());
        std::atexit([] { std::error_code ec; fs::remove_all(path, ec); });
        return true;
    }();
    (void)cleanup;
    return shared;
}

// An order with receipts, a note, a purchase order and a ticket: so_id 3001.
constexpr std::int64_t kRichOrder = 3001;

void BM_OrderRowBaseline(benchmark::State& state) {
    auto& shared = dataset();
    for (auto _ : state) {
        // Locking inside the loop puts the cost of acquiring the connection into the baseline,
        // along with the lookup.
        auto db = db::lock_database(shared);
        BENCH_CHECK(db);
        auto v = (*db)->query_text("SELECT so_code FROM sales_orders WHERE id = ?1", kRichOrder);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_OrderRowBaseline)->Unit(benchmark::kMicrosecond);

// Times the order read and the linked-documents read together; the three benchmarks after it time
// smaller reads for the same order.
void BM_DetailReload(benchmark::State& state) {
    auto& shared = dataset();
    for (auto _ : state) {
        auto order = b2b::load_sales_order_with_customer_locked(shared, kRichOrder);
        BENCH_CHECK(order);
        auto docs = b2b::load_sales_order_linked_documents(shared, kRichOrder);
        BENCH_CHECK(docs);
        // An empty section would make the reload look cheaper than it is, so the run stops if the
        // generated data no longer links all four kinds to this order.
        if (docs->payments.empty() || docs->delivery_notes.empty() || docs->purchase_orders.empty() ||
            docs->rma_tickets.empty())
            std::abort();
        benchmark::DoNotOptimize(docs);
    }
}
BENCHMARK(BM_DetailReload)->Unit(benchmark::kMicrosecond);

// The parts of the reload, to see where its time goes.
void BM_DetailOrderOnly(benchmark::State& state) {
    auto& shared = dataset();
    for (auto _ : state) benchmark::DoNotOptimize(b2b::load_sales_order_with_customer_locked(shared, kRichOrder));
}
BENCHMARK(BM_DetailOrderOnly)->Unit(benchmark::kMicrosecond);

void BM_DetailNotesOnly(benchmark::State& state) {
    auto& shared = dataset();
    for (auto _ : state) benchmark::DoNotOptimize(b2b::list_delivery_notes_for_sales_order(shared, kRichOrder));
}
BENCHMARK(BM_DetailNotesOnly)->Unit(benchmark::kMicrosecond);

void BM_DetailPaymentsOnly(benchmark::State& state) {
    auto& shared = dataset();
    // The "so" type must match the ref_type written by populate(), since a receipt is tied to its
    // order by type and id together.
    for (auto _ : state) benchmark::DoNotOptimize(b2b::list_payments_for_document(shared, "so", kRichOrder));
}
BENCHMARK(BM_DetailPaymentsOnly)->Unit(benchmark::kMicrosecond);

void BM_QuoteLinesBaseline(benchmark::State& state) {
    auto& shared = dataset();
    for (auto _ : state) {
        auto db = db::lock_database(shared);
        BENCH_CHECK(db);
        auto v = (*db)->query_i64("SELECT count(*) FROM quote_items WHERE quote_id = ?1", std::int64_t(3000));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_QuoteLinesBaseline)->Unit(benchmark::kMicrosecond);

// The convert dialog's one read on the UI thread.
void BM_ConvertOpenerOrderedQuantities(benchmark::State& state) {
    auto& shared = dataset();
    for (auto _ : state) {
        // Uses the same quotation as the baseline above so that the two timings compare.
        auto ordered = b2b::load_ordered_qty_by_quote_item(shared, 3000);
        BENCH_CHECK(ordered);
        // An empty result would mean timing a read that found nothing.
        if (ordered->empty()) std::abort();
        benchmark::DoNotOptimize(ordered);
    }
}
BENCHMARK(BM_ConvertOpenerOrderedQuantities)->Unit(benchmark::kMicrosecond);

}  // namespace
