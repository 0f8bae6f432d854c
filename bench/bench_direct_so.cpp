// The direct sales-order dialog over 100,000 customers and 100,000 catalog
// items: the opening load the dialog runs on the pool (customers, credit
// figures, catalog) beside the bare list reads, and one keystroke in each
// picker (the search plus the rows built, at most 30) beside the bare
// search and the bare row building.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "bench_app.h"
#include "bench_data_folder.h"
#include "db/catalog.h"
#include "db/connection.h"
#include "db/customers.h"
#include "ui/quote_builder/dialogs/standalone_so_rules.h"
#include "ui/quote_builder/helpers/standalone_so_rows.h"

namespace {

namespace fs = std::filesystem;
using namespace zarem;
using namespace zarem::ui::quote_builder;

constexpr int kCustomers = 100'000;
constexpr int kItems = 100'000;
constexpr int kOrders = 20'000;
// The code below picks from these with % 8 and % 6, so a change in either length needs the same
// change there.
const char* kFamily[] = {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Đặng", "Bùi", "Đỗ"};
const char* kGoods[] = {"Máy bơm nước", "Ống nhựa PVC", "Van điện từ", "Cảm biến áp suất", "Tủ điện", "Động cơ giảm tốc"};

// Qt needs a QApplication before the first widget, so the benchmarks that build rows call this;
// those that only read the database do not.
void ensure_app() { bench::ensure_offscreen_app("bench_direct_so"); }

// The base opens the database before this body runs, and closes it and removes the folder after
// this part is gone. A failed insert aborts, so no benchmark measures a half-filled database.
struct Fixture : bench::BenchDataFolder {
    Fixture() : BenchDataFolder("direct-so") {
        auto db = db::lock_database(shared);
        // One transaction for all 220,000 rows; a commit for each row would make the fill far
        // slower.
        auto tx = db::Transaction::immediate(**db);
        auto cu = (*db)->prepare(
            "INSERT INTO customers (id, name, company_name, tax_code, phone, credit_limit, owner_sales_id) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        auto it = (*db)->prepare(
            "INSERT INTO catalog_items (id, sku, name, unit, sell_price, cost_price, stock_qty, reserved_qty) "
            "VALUES (?1, ?2, ?3, 'Cái', ?4, ?5, ?6, 0)");
        auto so = (*db)->prepare(
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, total_amount, created_by_id, "
            "created_at) VALUES (?1, ?2, ?3, '', 'confirmed', 5000000, ?4, '2026-02-01 08:00:00')");
        if (!tx || !cu || !it || !so) std::abort();
        for (int i = 1; i <= kCustomers; ++i) {
            // SQLite refuses new bindings on a statement that was stepped and not reset.
            cu->reset();
            // Person and company take their family word at different paces, i % 8 and (i / 8) % 8:
            // customer 10 is a "Lê" in a "Trần" company.
            if (!cu->bind_all(std::int64_t{i}, fmt::format("Anh {} {}", kFamily[i % 8], i),
                              fmt::format("Công ty TNHH {} {}", kFamily[(i / 8) % 8], i), fmt::format("03{:08}", i),
                              fmt::format("09{:08}", i), std::int64_t{50'000'000}, fmt::format("u-{}", i % 12)) ||
                !cu->run())
                std::abort();
        }
        for (int i = 1; i <= kItems; ++i) {
            it->reset();
            // Six digits just fit item 100,000, so the SKUs have equal width. Stock runs from 0 to
            // 49, so every fiftieth item has none.
            if (!it->bind_all(std::int64_t{i}, fmt::format("SKU-{:06}", i), fmt::format("{} {}", kGoods[i % 6], i),
                              std::int64_t{1'000'000 + i}, std::int64_t{600'000}, double(i % 50)) ||
                !it->run())
                std::abort();
        }
        for (int i = 1; i <= kOrders; ++i) {
            so->reset();
            // As 7 shares no factor with 100,000, the 20,000 orders go to 20,000 different
            // customers: order 1 to customer 8, order 20,000 to customer 40,001. An order's
            // creator need not own its customer: order 3 is by u-3, for customer 22 of u-10.
            if (!so->bind_all(std::int64_t{i}, fmt::format("SO-{:07}", i), std::int64_t{1 + (i * 7) % kCustomers},
                              fmt::format("u-{}", i % 12)) ||
                !so->run())
                std::abort();
        }
        if (!tx->commit()) std::abort();
        (void)(*db)->exec("PRAGMA optimize; ANALYZE;");
    }
};

// Filled once, even if the library calls a benchmark several times to settle its round count.
// Callers fetch it before their loop, so the fill is not timed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The dialog's whole opening load for a manager (every customer's figures).
void BM_OpeningLoadManager(benchmark::State& state) {
    Fixture& f = fixture();
    std::size_t rows = 0;
    for (auto _ : state) {
        // The result dies at the end of each round, so freeing the lists is timed as well.
        StandaloneSoLoad load = load_standalone_so_data(f.shared, UserRole::Manager, "u-1");
        rows = load.customers.size() + load.catalog_items.size();
        benchmark::DoNotOptimize(load.credit_summaries.size());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_OpeningLoadManager)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same for a seller (his own orders' figures).
void BM_OpeningLoadSales(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // This seller created 1,667 of the 20,000 orders: 3, 15, 27 and so on up to 19,995.
        StandaloneSoLoad load = load_standalone_so_data(f.shared, UserRole::Sales, "u-3");
        benchmark::DoNotOptimize(load.credit_summaries.size());
    }
}
BENCHMARK(BM_OpeningLoadSales)->Unit(benchmark::kMillisecond)->Iterations(3);

// Baseline: the two bare list reads, no figures.
void BM_BareListReads(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto customers = db::list_customers(f.shared);
        auto items = db::list_catalog_items(f.shared);
        if (!customers || !items) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(customers->size() + items->size());
    }
}
BENCHMARK(BM_BareListReads)->Unit(benchmark::kMillisecond)->Iterations(3);

// findChildren goes through the whole widget tree, not just direct children, and the name prefix
// keeps other buttons out of the count.
std::size_t count_rows(QWidget* block, const char* prefix) {
    std::size_t n = 0;
    for (QPushButton* b : block->findChildren<QPushButton*>())
        if (b->objectName().startsWith(QLatin1String(prefix))) ++n;
    return n;
}

// One keystroke in the customer picker: the search, then the rows.
void BM_CustomerKeystroke(benchmark::State& state) {
    ensure_app();
    Fixture& f = fixture();
    (void)db::search_customers(f.shared, "warm");
    // Kept outside the loop so the counters can show the last round; "found" against "rows_built"
    // tells how many hits got no row.
    std::size_t built = 0, found = 0;
    for (auto _ : state) {
        auto hits = db::search_customers(f.shared, "Công ty Nguyễn");
        if (!hits) state.SkipWithError("search failed");
        found = hits->size();
        // Deleting the block with its children at the end of the round is timed too, and so is the
        // count below. The figure is therefore a little more than search plus building.
        std::unique_ptr<QWidget> block(build_standalone_so_customer_rows(*hits, false, [](std::size_t) {}));
        built = count_rows(block.get(), "sso-cust-pick-");
    }
    state.counters["found"] = static_cast<double>(found);
    state.counters["rows_built"] = static_cast<double>(built);
}
BENCHMARK(BM_CustomerKeystroke)->Unit(benchmark::kMillisecond);

// Baseline: the bare search.
void BM_CustomerSearchOnly(benchmark::State& state) {
    Fixture& f = fixture();
    (void)db::search_customers(f.shared, "warm");
    // The search above runs once off the clock, so first-use costs such as a cold page cache weigh
    // less on the rounds. It uses another term than the one measured.
    for (auto _ : state) benchmark::DoNotOptimize(db::search_customers(f.shared, "Công ty Nguyễn"));
}
BENCHMARK(BM_CustomerSearchOnly)->Unit(benchmark::kMillisecond);

void BM_CatalogKeystroke(benchmark::State& state) {
    ensure_app();
    Fixture& f = fixture();
    (void)db::search_catalog_items(f.shared, "warm");
    std::size_t built = 0, found = 0;
    for (auto _ : state) {
        // The words stand in every sixth item name ("Máy bơm nước 6", "Máy bơm nước 12"), 16,666
        // in all, so the search has many candidates.
        auto hits = db::search_catalog_items(f.shared, "bơm nước");
        if (!hits) state.SkipWithError("search failed");
        found = hits->size();
        std::unique_ptr<QWidget> block(build_standalone_so_catalog_rows(*hits, false, [](std::size_t) {}));
        built = count_rows(block.get(), "sso-cat-pick-");
    }
    state.counters["found"] = static_cast<double>(found);
    state.counters["rows_built"] = static_cast<double>(built);
}
BENCHMARK(BM_CatalogKeystroke)->Unit(benchmark::kMillisecond);

void BM_CatalogSearchOnly(benchmark::State& state) {
    Fixture& f = fixture();
    (void)db::search_catalog_items(f.shared, "warm");
    // Same term and database as the keystroke, so the difference between the two is the work on
    // the rows.
    for (auto _ : state) benchmark::DoNotOptimize(db::search_catalog_items(f.shared, "bơm nước"));
}
BENCHMARK(BM_CatalogSearchOnly)->Unit(benchmark::kMillisecond);

// Baseline: building the 30 rows of a list of 200 customers, no search.
void BM_CustomerRowsOnly(benchmark::State& state) {
    ensure_app();
    // Made in memory without the fixture, so running this one alone skips the database fill. With
    // 200 entries the list is well past the 30 rows that get built.
    std::vector<Customer> list(200);
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].id = static_cast<std::int64_t>(i + 1);
        list[i].company_name = fmt::format("Công ty TNHH {} {}", kFamily[i % 8], i);
        list[i].phone = fmt::format("09{:08}", i);
    }
    for (auto _ : state) {
        std::unique_ptr<QWidget> block(build_standalone_so_customer_rows(list, false, [](std::size_t) {}));
        benchmark::DoNotOptimize(block.get());
    }
}
BENCHMARK(BM_CustomerRowsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
