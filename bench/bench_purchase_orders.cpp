// The procurement list on a database of realistic size: 100 000 purchase
// orders with 300 000 lines over 2 000 suppliers (some orders without
// supplier, some whose supplier is gone). Each run also reports how many
// statements one call starts: the list is built from a fixed number of
// queries, whatever the number of orders.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "db/b2b_ops/purchase_orders.h"
#include "db/connection.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

constexpr int kSuppliers = 2000;
constexpr int kOrders = 100000;
constexpr int kLinesPerOrder = 3;

// Evaluates the expression once and binds it with auto&&, so a temporary result stays alive until
// its error text is printed. Unlike assert, it also checks and aborts in release builds.
#define BENCH_CHECK(expr)                                                              \
    do {                                                                               \
        auto&& r_ = (expr);                                                            \
        if (!r_) {                                                                     \
            std::fprintf(stderr, "%s: %s\n", #expr, r_.error().full_text().c_str());   \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

struct Dataset {
    fs::path dir;
    db::SharedDatabase shared;
};

// Runs all 402,000 inserts in one transaction, as SQLite would otherwise commit each one
// separately. Ids and values come from the loop counters, so each run measures the same data. The
// tables must be empty, since ids start at 1.
void populate(db::Connection& c) {
    BENCH_CHECK(c.exec("BEGIN"));
    {
        auto st = c.prepare("INSERT INTO suppliers (id, name, company_name) VALUES (?1, ?2, ?3)");
        BENCH_CHECK(st);
        for (int i = 1; i <= kSuppliers; ++i) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            st->reset();
            BENCH_CHECK(st->bind_all(std::int64_t(i), "NCC " + std::to_string(i),
                                     i % 4 ? "Công ty NCC " + std::to_string(i) : std::string()));
            BENCH_CHECK(st->run());
        }
    }
    auto order_st = c.prepare(
        "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, "
        "total_amount) VALUES (?1, ?2, ?3, ?4, ?5, '2025-02-01', ?6)");
    auto line_st = c.prepare(
        "INSERT INTO purchase_order_items (po_id, sku, item_name, ordered_qty, received_qty, "
        "unit_cost, line_total, vat_percent) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 10)");
    BENCH_CHECK(order_st);
    BENCH_CHECK(line_st);
    // Picked by i % 5, so each status gets 20,000 orders. Orders without a supplier have i
    // divisible by 50 and are therefore drafts.
    static const char* kStatuses[] = {"draft", "ordered", "partially_received", "received", "closed"};
    for (int i = 1; i <= kOrders; ++i) {
        order_st->reset();
        std::optional<std::int64_t> supplier;
        // Every 50th order keeps a null supplier, 2,000 in all. The others get ids from 2 to 2000:
        // order 1 gets supplier 2, order 1999 gets supplier 2000.
        if (i % 50) supplier = std::int64_t(1 + i % kSuppliers);
        // The total matches the lines below: 3 lines of 1,000,000 plus 10 percent VAT make
        // 3,300,000.
        BENCH_CHECK(order_st->bind_all(std::int64_t(i), "PO-20250201-" + std::to_string(i), supplier,
                                       "NCC " + std::to_string(i % kSuppliers), kStatuses[i % 5],
                                       std::int64_t(3300000)));
        BENCH_CHECK(order_st->run());
        for (int l = 0; l < kLinesPerOrder; ++l) {
            line_st->reset();
            // Received runs from 0 to 10 and so never exceeds the ordered 10. Order 1 gets SKU-7,
            // SKU-8 and SKU-9; codes repeat across orders, as there are only 5,000.
            BENCH_CHECK(line_st->bind_all(std::int64_t(i), "SKU-" + std::to_string((i * 7 + l) % 5000),
                                          "Vật tư " + std::to_string(l), 10.0, double(i % 11),
                                          std::int64_t(100000), std::int64_t(1000000)));
            BENCH_CHECK(line_st->run());
        }
    }
    // A few suppliers are gone: their orders list without one.
    BENCH_CHECK(c.exec("PRAGMA foreign_keys = OFF"));
    // Matches ids 500, 1000, 1500 and 2000. Each was given to 50 orders, for example 500 to orders
    // 499, 2499 and so on, which makes 200 orders.
    BENCH_CHECK(c.exec("DELETE FROM suppliers WHERE id % 500 = 0"));
    BENCH_CHECK(c.exec("COMMIT"));
    BENCH_CHECK(c.exec("PRAGMA foreign_keys = ON"));
}

// Builds the database on the first call and hands the same one to both benchmarks. They call it
// before their timed loops, so filling the tables is not measured.
Dataset& dataset() {
    static Dataset d = [] {
        Dataset out;
        std::string tmpl = (fs::temp_directory_path() / "zarem-bench-po-XXXXXX").string();
        // mkdtemp writes the unique name over the XXXXXX in place, so it needs the string's own
        // writable buffer.
        if (!::mkdtemp(tmpl.data())) std::abort();
        out.dir = tmpl;
        auto shared = db::open_database_at_path(out.dir / "bench.db", StorageMode::Online);
        BENCH_CHECK(shared);
        out.shared = *shared;
        auto guard = db::lock_database(out.shared);
        BENCH_CHECK(guard);
        populate(**guard);
        return out;
    }();
    static const bool cleanup_registered = [] {
        // atexit takes a plain function pointer, so its lambda cannot capture the path. A static
        // char array has no destructor and is still readable at exit.
        static char dir[4096];
        std::snprintf(dir, sizeof dir, "%s", d.dir.c_str());
        // Setting the variable to any value, even an empty one, keeps the database for inspection.
        if (!std::getenv("ZAREM_BENCH_KEEP_DB"))
            std::atexit([] { std::error_code ec; fs::remove_all(dir, ec); });
        return true;
    }();
    (void)cleanup_registered;
    return d;
}

struct StatementLog {
    std::vector<std::string> sql;
    static int on_trace(unsigned, void* self, void*, void* x) {
        const char* text = static_cast<const char*>(x);
        // For statements run by triggers SQLite passes a text starting with "--". Skipping those
        // leaves the statements started by the caller.
        if (text && std::string_view(text).substr(0, 2) != "--")
            static_cast<StatementLog*>(self)->sql.emplace_back(text);
        return 0;
    }
};

template <class F>
StatementLog trace_call(const db::SharedDatabase& shared, F&& f) {
    // SQLite holds this object's address while tracing is on, so the hook must be removed before
    // the function returns.
    StatementLog log;
    {
        // The lock ends with this block because f locks the same database itself. Only statements
        // on this connection are logged.
        auto g = db::lock_database(shared);
        BENCH_CHECK(g);
        sqlite3_trace_v2((*g)->raw(), SQLITE_TRACE_STMT, &StatementLog::on_trace, &log);
    }
    f();
    auto g = db::lock_database(shared);
    sqlite3_trace_v2((*g)->raw(), 0, nullptr, nullptr);
    return log;
}

void BM_ListPurchaseOrdersWithItems(benchmark::State& state) {
    Dataset& d = dataset();
    std::size_t orders = 0, lines = 0, without_supplier = 0;
    for (auto _ : state) {
        auto r = b2b::list_purchase_orders_with_items(d.shared);
        BENCH_CHECK(r);
        orders = r->size();
        // Reset in each round, so the counters describe one call and not the sum of five.
        lines = 0;
        without_supplier = 0;
        for (const auto& b : *r) {
            lines += b.items.size();
            if (!b.supplier) ++without_supplier;
        }
        benchmark::DoNotOptimize(r);
    }
    // Traced in an extra call after the loop, which keeps the cost of logging out of the timings.
    auto log = trace_call(d.shared, [&] { (void)b2b::list_purchase_orders_with_items(d.shared); });
    state.counters["orders"] = double(orders);
    state.counters["lines"] = double(lines);
    state.counters["without_supplier"] = double(without_supplier);
    state.counters["queries"] = double(log.sql.size());
    // The library may call this function more than once, for example with repetitions; the static
    // prints the list only once.
    static const bool printed = [&] {
        std::fprintf(stderr, "list_purchase_orders_with_items ran %zu statements:\n", log.sql.size());
        for (const auto& s : log.sql) std::fprintf(stderr, "  %s\n", s.c_str());
        return true;
    }();
    (void)printed;
}
BENCHMARK(BM_ListPurchaseOrdersWithItems)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor under the list: the same three statements stepped to the end
// with every column touched, nothing built.
void BM_BareSelectOfTheSameRows(benchmark::State& state) {
    Dataset& d = dataset();
    // The comparison holds only while these texts match what the list runs. The statements printed
    // by the benchmark above show whether they still do.
    static const char* kSql[] = {
        "SELECT id, cloud_id, po_code, supplier_id, supplier_name, status, order_date, expected_date, "
        "vendor_invoice_no, total_amount, ap_paid_amount, ap_due_date, note, created_by_id, created_at, "
        "updated_at FROM purchase_orders ORDER BY id DESC",
        "SELECT id, cloud_id, name, company_name, tax_code, phone, email, address, payment_terms, "
        "brands_note, note, created_at, updated_at, bank_bin, bank_account_no, bank_account_holder, "
        "default_vat_percent FROM suppliers",
        "SELECT id, po_id, catalog_item_id, sales_order_item_id, sku, item_name, unit, ordered_qty, "
        "received_qty, rejected_qty, unit_cost, line_total, vat_percent FROM purchase_order_items "
        "ORDER BY po_id ASC, id ASC"};
    std::size_t rows = 0;
    for (auto _ : state) {
        auto g = db::lock_database(d.shared);
        BENCH_CHECK(g);
        rows = 0;
        for (const char* sql : kSql) {
            auto st = (*g)->prepare(sql);
            BENCH_CHECK(st);
            while (st->step().value_or(false)) {
                // Reading as text makes SQLite fetch each value and convert the numeric ones.
                for (int i = 0; i < st->column_count(); ++i)
                    benchmark::DoNotOptimize(sqlite3_column_text(st->raw(), i));
                ++rows;
            }
        }
    }
    // A full pass gives 401,996: 100,000 orders, 1,996 remaining suppliers and 300,000 lines.
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BareSelectOfTheSameRows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
