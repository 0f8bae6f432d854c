// The quotations view's two heavy loads on a database of realistic size:
// the builder's available-stock map over 100 000 catalog items (the narrow
// two-column read against building it from the full catalog list), and the
// sales-order list with its side maps over 100 000 orders with 200 000
// lines, 20 000 purchase-order lines bought for them, 5 000 return tickets
// and 10 000 customers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "db/catalog.h"
#include "db/connection.h"
#include "db/b2b_ops/quote_builder_reads.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

// Items, customers, orders and purchase orders get the ids 1 to their count, so the loader can
// point one table at another by arithmetic alone: 1 + x % kItems is an existing item for any x
// that is not negative.
constexpr int kItems = 100000;
constexpr int kCustomers = 10000;
constexpr int kOrders = 100000;
constexpr int kPurchaseOrders = 4000;
// Spread over 4,000 purchase orders, this gives exactly five lines to each.
constexpr int kPoLines = 20000;
constexpr int kTickets = 5000;
constexpr int kUsers = 50;

// Binds the result by auto&&, so the expression runs once, a temporary lives to the end of the
// block and a named statement is not copied. On failure it prints the expression with its error
// and aborts, since timings over a half-filled database would mean nothing. The do/while makes the
// macro a single statement.
#define BENCH_CHECK(expr)                                                                 \
    do {                                                                                  \
        auto&& r_ = (expr);                                                               \
        if (!r_) {                                                                        \
            std::fprintf(stderr, "%s: %s\n", #expr, r_.error().full_text().c_str());     \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// Fills the tables in order of dependence: items and customers, then orders with their lines, then
// the purchase lines and tickets that refer back to them. All values follow from the loop
// counters, so every run measures the same data.
void populate(db::Connection& c) {
    // One transaction spans all the inserts; otherwise each row would be committed on its own and
    // the load would take far longer.
    BENCH_CHECK(c.exec("BEGIN"));
    {
        auto st = c.prepare(
            "INSERT INTO catalog_items (id, sku, name, category, unit, cost_price, sell_price, "
            "stock_qty, reserved_qty, custom_fields, description) VALUES (?1, ?2, ?3, 'Van', 'Cái', "
            "700000, 1000000, ?4, ?5, '{\"brand\":\"ABB\",\"origin\":\"EU\"}', 'Van điện từ "
            "thân đồng, dùng cho nước và khí nén')");
        BENCH_CHECK(st);
        for (int i = 1; i <= kItems; ++i) {
            // One prepared statement serves every row, so it goes back to its start before the
            // next values are bound.
            st->reset();
            // The two moduli differ so that reserved stock sometimes exceeds stock on hand: item
            // 40 has 0 in stock and 40 reserved, item 60 has 20 and 5.
            BENCH_CHECK(st->bind_all(std::int64_t(i), "SKU-" + std::to_string(i),
                                     "Vật tư số " + std::to_string(i), double(i % 40), double(i % 55)));
            BENCH_CHECK(st->run());
        }
    }
    {
        auto st = c.prepare("INSERT INTO customers (id, name, company_name, credit_limit) VALUES (?1, ?2, ?3, ?4)");
        BENCH_CHECK(st);
        for (int i = 1; i <= kCustomers; ++i) {
            st->reset();
            // Every third customer gets a credit limit, the others 0.
            BENCH_CHECK(st->bind_all(std::int64_t(i), "Khách " + std::to_string(i),
                                     "Công ty " + std::to_string(i), std::int64_t(i % 3 ? 0 : 80000000)));
            BENCH_CHECK(st->run());
        }
    }
    // Parameter ?6 is used twice, so subtotal and total amount are equal. This statement and the
    // line statement stay open side by side because the loop below alternates between them.
    auto order_st = c.prepare(
        "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, subtotal, "
        "total_amount, created_by_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?7, "
        "'2025-02-01 09:00:00')");
    auto line_st = c.prepare(
        "INSERT INTO sales_order_items (id, so_id, catalog_item_id, sku, item_name, ordered_qty, "
        "unit_price, net_unit_price, estimated_cost_price, vat_percent, line_total) VALUES (?1, ?2, "
        "?3, ?4, 'Vật tư', 2, 1000000, 1000000, 700000, 10, 2000000)");
    BENCH_CHECK(order_st);
    BENCH_CHECK(line_st);
    std::int64_t line_id = 0;
    for (std::int64_t id = 1; id <= kOrders; ++id) {
        // 7919 shares no factor with 10,000, so any 10,000 orders in a row reach each customer
        // once, in scattered order: order 1 goes to customer 7920, order 2 to 5839. Each customer
        // ends up with ten orders.
        const std::int64_t customer = 1 + (id * 7919) % kCustomers;
        order_st->reset();
        // Every 17th order is cancelled. Creators run from user-0 to user-49, with 2,000 orders
        // each. The amount of 4,000,000 is the sum of the two lines of 2,000,000 added below.
        BENCH_CHECK(order_st->bind_all(id, "SO-" + std::to_string(id), customer,
                                       "Khách " + std::to_string(customer),
                                       std::string(id % 17 ? "confirmed" : "cancelled"),
                                       std::int64_t(4000000), "user-" + std::to_string(id % kUsers)));
        BENCH_CHECK(order_st->run());
        for (int l = 0; l < 2; ++l) {
            ++line_id;
            const std::int64_t item = 1 + (line_id * 104729) % kItems;
            line_st->reset();
            BENCH_CHECK(line_st->bind_all(line_id, id, item, "SKU-" + std::to_string(item)));
            BENCH_CHECK(line_st->run());
        }
    }
    {
        auto st = c.prepare(
            "INSERT INTO purchase_orders (id, po_code, status, expected_date) VALUES (?1, ?2, ?3, ?4)");
        BENCH_CHECK(st);
        for (int i = 1; i <= kPurchaseOrders; ++i) {
            st->reset();
            // The test for a multiple of five comes first: order 10 is received although it is
            // even, 3 is ordered and 4 is a draft.
            const char* status = i % 5 == 0 ? "received" : (i % 2 ? "ordered" : "draft");
            // Every seventh order has no expected date. The others fall on days 10 to 28, so the
            // day needs no zero padding: order 18 gets 2025-03-28, order 19 gets 2025-03-10.
            std::string date = i % 7 ? "2025-03-" + std::to_string(10 + i % 19) : "";
            BENCH_CHECK(st->bind_all(std::int64_t(i), "PO-" + std::to_string(i), std::string(status), date));
            BENCH_CHECK(st->run());
        }
        auto li = c.prepare(
            "INSERT INTO purchase_order_items (po_id, sales_order_item_id, item_name, ordered_qty, "
            "received_qty, rejected_qty) VALUES (?1, ?2, 'Vật tư', 2, ?3, 0)");
        BENCH_CHECK(li);
        for (int i = 1; i <= kPoLines; ++i) {
            li->reset();
            BENCH_CHECK(li->bind_all(std::int64_t(1 + i % kPurchaseOrders),
                                     std::int64_t(1 + (std::int64_t(i) * 31) % line_id), double(i % 3)));
            BENCH_CHECK(li->run());
        }
    }
    {
        auto st = c.prepare(
            "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, status, credit_note_amount) VALUES "
            "(?1, ?2, ?3, ?4, ?5)");
        BENCH_CHECK(st);
        for (int i = 1; i <= kTickets; ++i) {
            st->reset();
            // Ticket 3 is a warranty repair, 4 a defective return and 5 a good return.
            const char* type = i % 3 == 0 ? "warranty_repair" : (i % 2 ? "sales_return_good" : "sales_return_defective");
            // 5,000 * 13 stays below the order count, so no order gets two tickets; they run from
            // order 14 to order 65001. Every 11th ticket is cancelled and every fourth has a
            // credit note of 0.
            BENCH_CHECK(st->bind_all("RMA-" + std::to_string(i), std::string(type),
                                     std::int64_t(1 + (std::int64_t(i) * 13) % kOrders),
                                     std::string(i % 11 ? "received" : "cancelled"),
                                     std::int64_t(i % 4 ? 150000 : 0)));
            BENCH_CHECK(st->run());
        }
    }
    BENCH_CHECK(c.exec("COMMIT"));
    // Runs after the load so that the query planner's statistics describe the full tables.
    BENCH_CHECK(c.exec("ANALYZE"));
}

// Builds the database on the first call and hands the same one to every benchmark. Callers fetch
// it before their timing loop, which keeps the load out of the results.
db::SharedDatabase& dataset() {
    // Static and declared first, because the initialiser below assigns it and the cleanup reads it
    // later.
    static fs::path dir;
    static db::SharedDatabase shared = [] {
        std::string tmpl = (fs::temp_directory_path() / "zarem-bench-qb-XXXXXX").string();
        // mkdtemp replaces the X's inside the string's own buffer, so tmpl holds the real folder
        // name afterwards.
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        auto opened = db::open_database_at_path(dir / "bench.db", StorageMode::Online);
        BENCH_CHECK(opened);
        auto guard = db::lock_database(*opened);
        BENCH_CHECK(guard);
        populate(**guard);
        return *opened;
    }();
    static const bool cleanup = [] {
        // A lambda given to atexit cannot capture, so the path goes into a static array, which has
        // no destructor and can still be read while the program exits.
        static char path[4096];
        std::snprintf(path, sizeof path, "%s", dir.c_str());
        // Setting the variable to anything, even an empty value, keeps the database for
        // inspection.
        if (!std::getenv("ZAREM_BENCH_KEEP_DB"))
            std::atexit([] { std::error_code ec; fs::remove_all(path, ec); });
        return true;
    }();
    (void)cleanup;
    return shared;
}

void BM_BuilderStockNarrowRead(benchmark::State& state) {
    auto& shared = dataset();
    std::size_t n = 0;
    for (auto _ : state) {
        auto map = db::load_available_stock_by_item(shared);
        BENCH_CHECK(map);
        // The size is reported as a counter, so this read and the catalog-list variant can be
        // checked for covering the same number of items.
        n = map->size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["items"] = double(n);
}
BENCHMARK(BM_BuilderStockNarrowRead)->Unit(benchmark::kMillisecond);

// The same map built from every catalog row with all its columns.
void BM_BuilderStockFromCatalogList(benchmark::State& state) {
    auto& shared = dataset();
    std::size_t n = 0;
    for (auto _ : state) {
        auto items = db::list_catalog_items(shared);
        BENCH_CHECK(items);
        std::unordered_map<std::int64_t, double> map;
        // Reserving up front keeps rehashing out of the comparison.
        map.reserve(items->size());
        for (const auto& item : *items) {
            const double free = item.stock_qty - item.reserved_qty;
            // Over-reserved items count as 0 rather than negative: item 40, with 0 in stock and 40
            // reserved, gives 0.
            map[item.id] = free > 0 ? free : 0.0;
        }
        n = map.size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["items"] = double(n);
}
BENCHMARK(BM_BuilderStockFromCatalogList)->Unit(benchmark::kMillisecond);

// Role and user come from the captures below. The counters show the sizes from the last iteration,
// which tells how much data each role's timing covers.
void BM_SalesOrderListLoad(benchmark::State& state, UserRole role, const char* user) {
    auto& shared = dataset();
    std::size_t orders = 0, arrivals = 0, credits = 0, returns = 0;
    for (auto _ : state) {
        auto data = db::load_sales_order_list_data(shared, role, user);
        BENCH_CHECK(data);
        orders = data->orders.size();
        arrivals = data->po_arrivals.size();
        credits = data->credit_by_customer.size();
        returns = data->returned_credit.size();
        benchmark::DoNotOptimize(orders);
    }
    state.counters["orders"] = double(orders);
    state.counters["po_arrivals"] = double(arrivals);
    state.counters["credit_rows"] = double(credits);
    state.counters["returned"] = double(returns);
}
BENCHMARK_CAPTURE(BM_SalesOrderListLoad, admin, UserRole::Admin, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SalesOrderListLoad, purchasing, UserRole::Purchasing, "p1")
    ->Unit(benchmark::kMillisecond);
// user-7 created orders 7, 57, 107 and so on, 2,000 of the 100,000.
BENCHMARK_CAPTURE(BM_SalesOrderListLoad, sales_one_user, UserRole::Sales, "user-7")
    ->Unit(benchmark::kMillisecond);

// Times two of the side maps without the order list, to show their share of the full load above.
void BM_SideMapsOnly(benchmark::State& state) {
    auto& shared = dataset();
    for (auto _ : state) {
        auto arrivals = db::load_open_po_arrivals_by_sales_order(shared);
        BENCH_CHECK(arrivals);
        auto returned = db::load_returned_credit_by_sales_order(shared, UserRole::Admin, "");
        BENCH_CHECK(returned);
        benchmark::DoNotOptimize(arrivals->size() + returned->size());
    }
}
BENCHMARK(BM_SideMapsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
