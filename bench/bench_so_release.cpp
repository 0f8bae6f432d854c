// Releasing one sales order's reservation while 10,000 other open lines of
// the same item wait for stock: the release with its hand-out of the freed
// stock to the waiting lines, beside the bare transaction that only zeroes
// the order's lines and lowers the item's held total.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "bench_data_folder.h"
#include "db/b2b_ops/so_reservation_release.h"
#include "db/connection.h"

namespace {

namespace fs = std::filesystem;
using namespace zarem;

// The fixture adds one order on top of these: order 1 holds the stock and orders 2 to 10,001 wait.
constexpr int kWaitingLines = 10'000;

// One customer, one item and one line per order, all on item 1. Every line orders 2, so the 5
// units can fill at most two waiting lines completely.
struct Fixture : bench::BenchDataFolder {
    Fixture() : BenchDataFolder("so-release") {
        auto db = db::lock_database(shared);
        auto tx = db::Transaction::immediate(**db);
        if (!tx) std::abort();
        // Stock and held total are both 5, so nothing is free until order 1 lets go.
        if (!(*db)->exec("INSERT INTO customers (id, name) VALUES (1, 'Khách');"
                         "INSERT INTO catalog_items (id, sku, name, stock_qty, reserved_qty) VALUES (1, 'P-1', 'Bơm', 5, 5);"))
            std::abort();
        auto so = (*db)->prepare(
            "INSERT INTO sales_orders (id, so_code, customer_id, status, created_at) VALUES (?1, ?2, 1, 'confirmed', ?3)");
        auto line = (*db)->prepare(
            "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, reserved_qty) "
            "VALUES (?1, 1, 'P-1', 'Bơm', 2, ?2)");
        if (!so || !line) std::abort();
        for (int i = 1; i <= kWaitingLines + 1; ++i) {
            so->reset();
            line->reset();
            // The time repeats every 60 orders: orders 1 and 61 both get 08:01:00.
            if (!so->bind_all(std::int64_t{i}, fmt::format("SO-{:06}", i), fmt::format("2025-01-01 08:{:02}:00", i % 60)) ||
                !so->run() || !line->bind_all(std::int64_t{i}, i == 1 ? 5.0 : 0.0) || !line->run())
                std::abort();
        }
        if (!tx->commit()) std::abort();
        (void)(*db)->exec("PRAGMA optimize; ANALYZE;");
    }
    // Order 1 holds the item's whole stock again, nobody else holds any.
    void reset() {
        auto db = db::lock_database(shared);
        // The first update has no WHERE because a hand-out may have given stock to any waiting
        // line. Every iteration must start from the same 5 held and 0 elsewhere.
        if (!(*db)->exec("UPDATE sales_order_items SET reserved_qty = CASE WHEN so_id = 1 THEN 5 ELSE 0 END;"
                         "UPDATE catalog_items SET reserved_qty = 5;"))
            std::abort();
    }
};

// Built on the first call, which both benchmarks make before their timing loop, so the seeding is
// not measured.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_SoReleaseWithHandOut10k(benchmark::State& s) {
    auto& f = fixture();
    Actor admin;
    admin.role = UserRole::Admin;
    admin.name = "Quản trị";
    for (auto _ : s) {
        // The reset rewrites all 10,001 lines and would drown the release if it were timed.
        s.PauseTiming();
        f.reset();
        s.ResumeTiming();
        auto released = b2b::release_sales_order_reservation_local(f.shared, admin, 1, "");
        if (!released) return s.SkipWithError(released.error().message.c_str());
        benchmark::DoNotOptimize(*released);
    }
}

void BM_SoReleaseBare10k(benchmark::State& s) {
    auto& f = fixture();
    for (auto _ : s) {
        s.PauseTiming();
        f.reset();
        s.ResumeTiming();
        // Lock, transaction and commit are timed too. Guard and transaction end with the loop
        // body, so the next reset can take the lock.
        auto db = db::lock_database(f.shared);
        auto tx = db::Transaction::immediate(**db);
        // MAX keeps the held total from going below zero; here 5 - 5 gives 0. No waiting line is
        // touched.
        if (!tx || !(*db)->exec("UPDATE catalog_items SET reserved_qty = MAX(reserved_qty - 5, 0) WHERE id = 1;"
                                "UPDATE sales_order_items SET reserved_qty = 0 WHERE so_id = 1;") ||
            !tx->commit())
            return s.SkipWithError("bare");
    }
}

}  // namespace

BENCHMARK(BM_SoReleaseWithHandOut10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoReleaseBare10k)->Unit(benchmark::kMillisecond);
