// Quick jump over a large local database: an index of 100 000 sales
// orders, 100 000 catalog items and 20 000 customers, folded once when the
// index is built. Measured:
//  - filtering per key stroke (goal: under 30 ms), for queries as they are
//    typed, from one letter to a code, a name and a query that finds nothing;
//  - what the UI thread does when the index arrives: taking the finished
//    list over and drawing the first, blank-query rows (goal: under 50 ms);
//  - letting go of a whole index, which is why the dialog hands an index it
//    no longer needs to the pool instead of freeing it on the UI thread;
//  - building and folding the index on the background pool, from records
//    in memory and from the database itself (no goal: it never runs on the
//    UI thread).
//
// Benchmarks link the core library only; the quick-jump model has no
// widgets, so its source is compiled in here.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/connection.h"
#include "db/reader_pool.h"
#include "ui/app/quick_jump.cpp"

namespace {
namespace fs = std::filesystem;
using namespace zarem;
using namespace zarem::app;

constexpr int kOrders = 100000;
constexpr int kItems = 100000;
constexpr int kCustomers = 20000;

const char* const kCities[] = {"Hà Nội", "Hải Phòng", "Đà Nẵng", "Cần Thơ", "Biên Hòa", "Thủ Đức"};
const char* const kWords[] = {"Minh Long", "Ánh Dương", "Phú Thành", "Bảo An", "Hưng Thịnh", "Việt Tiến", "Đại Phát"};

std::vector<SalesOrder> make_orders() {
    std::vector<SalesOrder> out(kOrders);
    for (int i = 0; i < kOrders; ++i) {
        SalesOrder& o = out[i];
        o.id = i + 1;
        o.so_code = fmt::format("SO-2025{:02}{:02}-{:03}", 1 + i % 12, 1 + i % 28, i % 1000);
        o.quote_code = fmt::format("BG-2025{:02}{:02}-{:03}", 1 + i % 12, 1 + i % 28, (i * 7) % 1000);
        o.customer_name = fmt::format("Công ty {} {}", kWords[i % 7], kCities[i % 6]);
        o.customer_po_no = i % 3 ? fmt::format("PO-KH-{}", i) : std::string();
        o.created_at = fmt::format("2025-{:02}-{:02} 09:30:00", 1 + i % 12, 1 + i % 28);
    }
    return out;
}

std::vector<CatalogItem> make_items() {
    std::vector<CatalogItem> out(kItems);
    for (int i = 0; i < kItems; ++i) {
        CatalogItem& c = out[i];
        c.id = i + 1;
        c.sku = fmt::format("SKU-{:06}", i);
        c.name = fmt::format("Van điện từ thân đồng DN{} loại {}", 15 + i % 50, i % 9);
        c.category = i % 2 ? "Van" : "Bơm";
        c.bin_location = fmt::format("K{}-{:02}", i % 20, i % 40);
        c.unit = "Cái";
        c.sell_price = 1000000 + (i % 500) * 1000;
        c.stock_qty = i % 40;
        c.reserved_qty = i % 7;
    }
    return out;
}

std::vector<Customer> make_customers() {
    std::vector<Customer> out(kCustomers);
    for (int i = 0; i < kCustomers; ++i) {
        Customer& c = out[i];
        c.id = i + 1;
        c.name = fmt::format("Khách {}", i);
        c.company_name = fmt::format("Công ty TNHH {} {}", kWords[i % 7], i);
        c.tax_code = i % 4 ? fmt::format("03{:08}", i) : std::string();
        c.phone = fmt::format("09{:08}", i * 13);
    }
    return out;
}

struct Records {
    std::vector<SalesOrder> orders = make_orders();
    std::vector<CatalogItem> items = make_items();
    std::vector<Customer> customers = make_customers();
};
const Records& records() {
    static const Records r;
    return r;
}

QuickJumpReaders memory_readers() {
    QuickJumpReaders r;
    r.sales_orders = [](const db::SharedDatabase&, UserRole, std::string_view) -> Result<std::vector<SalesOrder>> {
        return records().orders;
    };
    r.catalog_items = [](const db::SharedDatabase&) -> Result<std::vector<CatalogItem>> { return records().items; };
    r.customers = [](const db::SharedDatabase&) -> Result<std::vector<Customer>> { return records().customers; };
    return r;
}

const std::vector<QuickJumpEntry>& index() {
    static const std::vector<QuickJumpEntry> built =
        build_quick_jump_index({}, UserRole::Admin, "", true, memory_readers());
    return built;
}
const std::vector<QuickJumpEntry>& commands() {
    static const std::vector<QuickJumpEntry> c = build_quick_jump_commands(UserRole::Admin);
    return c;
}

const char* const kQueries[] = {"",       "s",         "so",      "so-2025", "so-20250315", "van",
                                "minh long", "khach 1234", "sku-000123", "cong ty viet tien ha noi", "zzzz"};

void BM_QuickJumpFilterPerKeystroke(benchmark::State& state) {
    const auto& docs = index();
    const char* query = kQueries[state.range(0)];
    std::size_t total = 0;
    for (auto _ : state) {
        QuickJumpFilter f = filter_quick_jump_entries(commands(), docs, query);
        total = f.total;
        benchmark::DoNotOptimize(f);
    }
    state.SetLabel(fmt::format("\"{}\": {} matches of {}", query, total, docs.size() + commands().size()));
}
BENCHMARK(BM_QuickJumpFilterPerKeystroke)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

// The UI thread's share when the finished index arrives: take the list
// over and draw the first rows of the blank query.
void BM_QuickJumpIndexArrivalOnUiThread(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QuickJumpEntry> delivered = index();  // made on the pool
        QuickJumpState s;
        state.ResumeTiming();
        s.parts.push_back(std::move(delivered));
        s.loading = false;
        QuickJumpFilter f = filter_quick_jump_parts(commands(), s.parts, "");
        benchmark::DoNotOptimize(f);
        state.PauseTiming();
        s = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QuickJumpIndexArrivalOnUiThread)->Unit(benchmark::kMillisecond)->Iterations(10);

// Letting go of a whole index: what closing the dialog would cost the UI
// thread if it freed the entries there.
void BM_QuickJumpIndexRelease(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QuickJumpEntry> copy = index();
        state.ResumeTiming();
        copy = {};
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_QuickJumpIndexRelease)->Unit(benchmark::kMillisecond)->Iterations(5);

// Background: entries made and folded from the records.
void BM_QuickJumpIndexBuildInBackground(benchmark::State& state) {
    (void)records();
    const QuickJumpReaders readers = memory_readers();
    std::size_t n = 0;
    for (auto _ : state) {
        auto built = build_quick_jump_index({}, UserRole::Admin, "", true, readers);
        n = built.size();
        benchmark::DoNotOptimize(built);
    }
    state.SetLabel(fmt::format("{} entries", n));
}
BENCHMARK(BM_QuickJumpIndexBuildInBackground)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------------------
// The same index read from the database with the program's own readers.

#define BENCH_CHECK(expr)                                                             \
    do {                                                                              \
        auto&& r_ = (expr);                                                           \
        if (!r_) {                                                                    \
            std::fprintf(stderr, "%s: %s\n", #expr, r_.error().full_text().c_str()); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

db::SharedDatabase& dataset() {
    static fs::path dir;
    static db::SharedDatabase shared = [] {
        std::string tmpl = (fs::temp_directory_path() / "zarem-bench-qj-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        auto opened = db::open_database_at_path(dir / "bench.db", StorageMode::Offline);
        BENCH_CHECK(opened);
        auto g = db::lock_database(*opened);
        BENCH_CHECK(g);
        db::Connection& c = **g;
        BENCH_CHECK(c.exec("BEGIN"));
        {
            auto st = c.prepare("INSERT INTO customers (id, name, company_name, tax_code, phone) VALUES (?1, ?2, ?3, ?4, ?5)");
            BENCH_CHECK(st);
            for (const Customer& x : records().customers) {
                st->reset();
                BENCH_CHECK(st->bind_all(x.id, x.name, x.company_name, x.tax_code, x.phone));
                BENCH_CHECK(st->run());
            }
        }
        {
            auto st = c.prepare(
                "INSERT INTO catalog_items (id, sku, name, category, unit, sell_price, stock_qty, reserved_qty, "
                "bin_location) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
            BENCH_CHECK(st);
            for (const CatalogItem& x : records().items) {
                st->reset();
                BENCH_CHECK(st->bind_all(x.id, x.sku, x.name, x.category, x.unit, x.sell_price, x.stock_qty,
                                         x.reserved_qty, x.bin_location));
                BENCH_CHECK(st->run());
            }
        }
        {
            auto st = c.prepare(
                "INSERT INTO sales_orders (id, so_code, quote_code, customer_id, customer_name, customer_po_no, "
                "status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'confirmed', ?7)");
            BENCH_CHECK(st);
            for (const SalesOrder& x : records().orders) {
                st->reset();
                BENCH_CHECK(st->bind_all(x.id, x.so_code + "-" + std::to_string(x.id), x.quote_code,
                                         std::int64_t(1 + x.id % kCustomers), x.customer_name, x.customer_po_no,
                                         x.created_at));
                BENCH_CHECK(st->run());
            }
        }
        BENCH_CHECK(c.exec("COMMIT"));
        return *opened;
    }();
    return shared;
}

void BM_QuickJumpIndexFromDatabase(benchmark::State& state) {
    db::SharedDatabase& shared = dataset();
    const QuickJumpReaders readers = default_quick_jump_readers();
    std::size_t n = 0;
    for (auto _ : state) {
        auto built = build_quick_jump_index(shared, UserRole::Admin, "", true, readers);
        n = built.size();
        benchmark::DoNotOptimize(built);
    }
    state.SetLabel(fmt::format("{} entries, on the background pool", n));
}
BENCHMARK(BM_QuickJumpIndexFromDatabase)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same index in parts, one per kind, three read at once on readers of
// their own as the dialog reads them: the time until the sales orders (the
// part a code search needs) are searchable, and until every part is. The
// whole index in one go (above) is the baseline.
void BM_QuickJumpIndexFromDatabaseInParts(benchmark::State& state) {
    db::SharedDatabase& shared = dataset();
    const QuickJumpReaders readers = default_quick_jump_readers();
    const std::vector<QuickJumpPart> parts = quick_jump_parts(true);
    double orders_ms = 0;
    std::size_t n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> entries{0};
        std::atomic<double> orders_at{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 3; ++w)
            workers.emplace_back([&] {
                for (std::size_t i; (i = next++) < parts.size();) {
                    auto built = db::read_on_reader(shared, [&](const db::SharedDatabase& d) {
                        return build_quick_jump_part(d, parts[i], UserRole::Admin, "", true, readers);
                    });
                    entries += built.size();
                    if (parts[i] == QuickJumpPart::SalesOrders)
                        orders_at = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                                        .count();
                }
            });
        for (auto& t : workers) t.join();
        orders_ms = orders_at;
        n = entries;
    }
    state.counters["orders_searchable_ms"] = orders_ms;
    state.SetLabel(fmt::format("{} entries, 3 parts at a time", n));
}
BENCHMARK(BM_QuickJumpIndexFromDatabaseInParts)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
