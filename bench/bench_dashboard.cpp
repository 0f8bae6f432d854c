// The dashboard figures on a database of realistic size: 20 000 customers,
// 100 000 sales orders of 300 000 lines (one in twenty without a customer),
// 100 000 quotations, 100 000 delivery notes of 300 000 lines, 200 000
// payments (a tenth split over orders by allocations), 20 000 catalog
// items, 2 000 suppliers with 10 000 purchase orders and their goods
// receipts. Beside each figure stands its bare baseline: the plain SQL
// scans the figures cannot do without. Each benchmark reports how many
// statements one call runs; the first run prints the time and the query
// plan of every statement of the locked half.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "realistic_database.h"
#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/payable_summaries.h"
#include "db/b2b_ops/shortages.h"
#include "db/b2b_ops/dashboard_load.h"
#include "db/b2b_ops/dashboard_stats.h"
#include "db/connection.h"
#include "db/reader_pool.h"
#include "utils/clock.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

using namespace zarem::bench::realistic;

struct Dataset {
    fs::path dir;
    db::SharedDatabase shared;
};

Dataset& dataset() {
    static Dataset d = [] {
        // Today is 20 December 2025: this month is 01/12 on, last month is November.
        set_clock(std::make_shared<FixedClock>(std::chrono::sys_days{std::chrono::year{2025} / 12 / 20} +
                                                   std::chrono::hours(3),
                                               std::chrono::hours(7)));
        Dataset out;
        // A database kept by an earlier run (ZAREM_BENCH_KEEP_DB) is read
        // again as it is, which spares the minute of filling it.
        // A path that names no file yet is filled and kept there for the
        // next runs (a file in the build folder, say).
        const char* kept = std::getenv("ZAREM_BENCH_DASH_DB");
        if (kept && fs::exists(kept)) {
            auto shared = db::open_database_at_path(kept, StorageMode::Online);
            BENCH_CHECK(shared);
            out.shared = *shared;
            return out;
        }
        fs::path file;
        if (kept) {
            file = kept;
        } else {
            std::string tmpl = (fs::temp_directory_path() / "zarem-bench-dash-XXXXXX").string();
            if (!::mkdtemp(tmpl.data())) std::abort();
            out.dir = tmpl;
            file = out.dir / "bench.db";
        }
        auto shared = db::open_database_at_path(file, StorageMode::Online);
        BENCH_CHECK(shared);
        out.shared = *shared;
        auto guard = db::lock_database(out.shared);
        BENCH_CHECK(guard);
        populate(**guard);
        return out;
    }();
    static const bool cleanup_registered = [] {
        static char dir[4096];
        std::snprintf(dir, sizeof dir, "%s", d.dir.c_str());
        if (!d.dir.empty() && !std::getenv("ZAREM_BENCH_KEEP_DB"))
            std::atexit([] { std::error_code ec; fs::remove_all(dir, ec); });
        return true;
    }();
    (void)cleanup_registered;
    return d;
}

struct TraceLog {
    int count = 0;
    std::vector<std::pair<double, std::string>> rows;
};

// Runs `f` with every statement it starts timed and its text kept.
template <class F>
TraceLog trace(F&& f) {
    TraceLog log;
    {
        auto g = db::lock_database(dataset().shared);
        sqlite3_trace_v2(
            (*g)->raw(), SQLITE_TRACE_PROFILE,
            [](unsigned, void* self, void* stmt, void* ns) {
                const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
                auto* l = static_cast<TraceLog*>(self);
                ++l->count;
                l->rows.emplace_back(double(*static_cast<sqlite3_int64*>(ns)) / 1e6, sql ? sql : "");
                return 0;
            },
            &log);
    }
    f();
    auto g = db::lock_database(dataset().shared);
    sqlite3_trace_v2((*g)->raw(), 0, nullptr, nullptr);
    return log;
}

// The time and plan of each statement, so a scan stands out.
void print_plans(const char* title, const TraceLog& log) {
    std::fprintf(stderr, "\n== %s: %d statements ==\n", title, log.count);
    auto g = db::lock_database(dataset().shared);
    for (const auto& [ms, sql] : log.rows) {
        std::vector<std::string> details;
        bool scans = false;
        if (auto plan = (*g)->prepare("EXPLAIN QUERY PLAN " + sql)) {
            while (plan->step().value_or(false)) {
                auto detail = plan->get_text(3);
                if (!detail) continue;
                // A scan of a table or of a whole index; the rows of the
                // statements' own CTEs and subqueries are in memory.
                static const char* kInMemory[] = {"SCAN dir", "SCAN pt", "SCAN at", "SCAN st", "SCAN docs", "SCAN (subquery"};
                if (detail->starts_with("SCAN ") &&
                    std::none_of(std::begin(kInMemory), std::end(kInMemory),
                                 [&](const char* m) { return detail->starts_with(m); }))
                    scans = true;
                details.push_back(*detail);
            }
        }
        std::fprintf(stderr, "%9.1f ms %s %.140s\n", ms, scans ? "SCAN  " : "seeks ", sql.c_str());
        for (const auto& d : details) std::fprintf(stderr, "             | %s\n", d.c_str());
    }
}

template <class F>
void bench(benchmark::State& state, const char* title, bool plans, F&& call) {
    (void)dataset();
    for (auto _ : state) {
        auto r = call();
        if (!r) {
            state.SkipWithError(r.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
    }
    // The time of each statement is its least over a few traced runs: on
    // a busy machine one run's times scatter widely.
    TraceLog log = trace([&] { (void)call(); });
    for (int again = 0; plans && again < 4; ++again) {
        const TraceLog next = trace([&] { (void)call(); });
        for (std::size_t i = 0; i < log.rows.size() && i < next.rows.size(); ++i)
            log.rows[i].first = std::min(log.rows[i].first, next.rows[i].first);
    }
    state.counters["queries"] = log.count;
    static std::vector<std::string> printed;
    if (plans && std::find(printed.begin(), printed.end(), title) == printed.end()) {
        printed.push_back(title);
        print_plans(title, log);
    }
}

const std::string kThisMonth = "2025-12-01";

void BM_FirstHalfThisMonthAdmin(benchmark::State& state) {
    bench(state, "first half, this month, Admin", true, [] {
        return b2b::load_dashboard_stats_first_half(dataset().shared, UserRole::Admin, "", kThisMonth);
    });
}
BENCHMARK(BM_FirstHalfThisMonthAdmin)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstHalfThisMonthSalesUser(benchmark::State& state) {
    bench(state, "first half, this month, one Sales user", true, [] {
        return b2b::load_dashboard_stats_first_half(dataset().shared, UserRole::Sales, "user-7", kThisMonth);
    });
}
BENCHMARK(BM_FirstHalfThisMonthSalesUser)->Unit(benchmark::kMillisecond)->Iterations(5);

// The bare baseline of the first half: one plain scan of each table the
// figures read, with the joins of the delivered lines.
void BM_FirstHalfBareScans(benchmark::State& state) {
    bench(state, "bare scans", false, []() -> Result<std::int64_t> {
        auto g = ZTRY(db::lock_database(dataset().shared));
        std::int64_t sum = 0;
        for (const char* sql :
             {"SELECT COUNT(*) FROM quotes WHERE status <> 'superseded'",
              "SELECT COUNT(*) + CAST(TOTAL(total_amount) AS INTEGER) FROM sales_orders WHERE created_at >= '2025-12-01'",
              "SELECT CAST(TOTAL(dni.delivered_qty * soi.line_total) AS INTEGER) FROM delivery_notes dn JOIN delivery_note_items dni "
              "ON dni.dn_id = dn.id JOIN sales_order_items soi ON soi.id = dni.so_item_id JOIN sales_orders so "
              "ON so.id = dn.so_id WHERE dn.delivery_date >= '2025-12-01'",
              "SELECT CAST(TOTAL(amount) AS INTEGER) FROM payment_records WHERE payment_date >= '2025-12-01'",
              "SELECT COUNT(*) FROM delivery_notes WHERE status = 'pending_dispatch'",
              "SELECT COUNT(*) FROM rma_tickets WHERE status <> 'closed'",
              "SELECT COUNT(*) FROM sales_orders WHERE deposit_required > deposit_paid"})
            sum += ZTRY(g->query_i64(sql)).value_or(0);
        return sum;
    });
}
BENCHMARK(BM_FirstHalfBareScans)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SecondHalfAdmin(benchmark::State& state) {
    auto first = b2b::load_dashboard_stats_first_half(dataset().shared, UserRole::Admin, "", kThisMonth);
    BENCH_CHECK(first);
    bench(state, "second half, Admin", false,
          [&] { return b2b::load_dashboard_stats_second_half(dataset().shared, UserRole::Admin, "", *first); });
}
BENCHMARK(BM_SecondHalfAdmin)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReceivableSummariesAlone(benchmark::State& state) {
    bench(state, "receivable summaries", false,
          [] { return b2b::load_customer_credit_summaries_all(dataset().shared); });
}
BENCHMARK(BM_ReceivableSummariesAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PayableSummariesAlone(benchmark::State& state) {
    bench(state, "payable summaries", false, [] { return b2b::compute_supplier_ap_summaries(dataset().shared); });
}
BENCHMARK(BM_PayableSummariesAlone)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ShortagesAlone(benchmark::State& state) {
    bench(state, "stock shortages", true,
          [] { return b2b::compute_stock_shortages_for_open_orders(dataset().shared); });
}
BENCHMARK(BM_ShortagesAlone)->Unit(benchmark::kMillisecond)->Iterations(1);

// The overdue customers counted without every summary, beside the count
// taken from the summaries, and the short lines counted from their
// quantities beside the count of the full lines.
void BM_OverdueCustomersCounted(benchmark::State& state) {
    bench(state, "overdue customers counted", false,
          [] { return b2b::count_overdue_customers(dataset().shared, std::nullopt); });
}
BENCHMARK(BM_OverdueCustomersCounted)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OverdueCustomersFromSummaries(benchmark::State& state) {
    bench(state, "overdue customers from summaries", false, []() -> Result<std::int64_t> {
        std::int64_t n = 0;
        for (const auto& c : ZTRY(b2b::load_customer_credit_summaries_all(dataset().shared)))
            if (c.overdue_ar > 0) ++n;
        return n;
    });
}
BENCHMARK(BM_OverdueCustomersFromSummaries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ShortLinesCounted(benchmark::State& state) {
    bench(state, "short lines counted", false,
          [] { return b2b::count_stock_shortages_for_open_orders(dataset().shared); });
}
BENCHMARK(BM_ShortLinesCounted)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ShortLinesFromTheList(benchmark::State& state) {
    bench(state, "short lines from the list", false, []() -> Result<std::int64_t> {
        return static_cast<std::int64_t>(ZTRY(b2b::compute_stock_shortages_for_open_orders(dataset().shared)).size());
    });
}
BENCHMARK(BM_ShortLinesFromTheList)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the sidebar badge load runs: the all-dates pass and the low-stock count.
void BM_BadgeLoad(benchmark::State& state) {
    bench(state, "badge load", false, []() -> Result<std::int64_t> {
        auto stats = ZTRY(b2b::load_dashboard_stats_unscoped(dataset().shared, UserRole::Manager, ""));
        return stats.pending_approval_count + ZTRY(b2b::count_low_stock_items(dataset().shared));
    });
}
BENCHMARK(BM_BadgeLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The badges as the sidebar reads them now: each count by its own small
// statement, the overdue and backorder counts from their summaries.
void BM_BadgeCountsEachAlone(benchmark::State& state) {
    bench(state, "badge counts", false, []() -> Result<std::int64_t> {
        auto counts = ZTRY(b2b::load_dashboard_badge_counts(dataset().shared, UserRole::Manager, ""));
        return counts.pending_approval + ZTRY(b2b::count_low_stock_items(dataset().shared));
    });
}
BENCHMARK(BM_BadgeCountsEachAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same counts without the summaries, beside their bare statements: one
// COUNT of each table the counts read.
void BM_BadgeCountsWithoutSummaries(benchmark::State& state) {
    b2b::DashboardBadgeReaders none;
    none.overdue_customers = [](const db::SharedDatabase&, UserRole, std::string_view) {
        return Result<std::int64_t>{0};
    };
    none.overdue_suppliers = [](const db::SharedDatabase&) { return Result<std::int64_t>{0}; };
    none.backorders = [](const db::SharedDatabase&) { return Result<std::int64_t>{0}; };
    bench(state, "badge counts without summaries", true, [&]() -> Result<std::int64_t> {
        auto counts = ZTRY(b2b::load_dashboard_badge_counts(dataset().shared, UserRole::Manager, "", none));
        return counts.pending_approval + ZTRY(b2b::count_low_stock_items(dataset().shared));
    });
}
BENCHMARK(BM_BadgeCountsWithoutSummaries)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BadgeCountsBare(benchmark::State& state) {
    bench(state, "badge counts bare", false, []() -> Result<std::int64_t> {
        auto db = ZTRY(db::lock_database(dataset().shared));
        std::int64_t n = 0;
        for (const char* sql : {"SELECT COUNT(*) FROM quotes WHERE status = 'pending_approval'",
                                "SELECT COUNT(*) FROM sales_orders WHERE deposit_required > 0",
                                "SELECT COUNT(*) FROM sourcing_requests", "SELECT COUNT(*) FROM rma_tickets",
                                "SELECT COUNT(*) FROM delivery_notes WHERE status = 'pending_dispatch'",
                                "SELECT COUNT(*) FROM catalog_items WHERE min_stock_qty > 0"})
            n += ZTRY(db->query_i64(sql)).value_or(0);
        return n;
    });
}
BENCHMARK(BM_BadgeCountsBare)->Unit(benchmark::kMillisecond)->Iterations(5);

// A small write while the whole dashboard pass reads beside it on a reader
// (the write waits for no read), beside the same write alone.
void write_one(benchmark::State& state, bool beside_a_read) {
    (void)dataset();
    for (auto _ : state) {
        std::atomic<bool> reading{false};
        std::thread reader;
        if (beside_a_read) {
            reader = std::thread([&] {
                db::read_on_reader(dataset().shared, [&](const db::SharedDatabase& d) {
                    reading = true;
                    return b2b::load_dashboard_stats_unscoped(d, UserRole::Manager, "").has_value();
                });
            });
            while (!reading) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the read is under way
        }
        const auto t0 = std::chrono::steady_clock::now();
        BENCH_CHECK(db::set_app_meta_value(dataset().shared, "bench_write", "x"));
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (reader.joinable()) reader.join();
    }
}
void BM_WriteBesideALongRead(benchmark::State& state) { write_one(state, true); }
BENCHMARK(BM_WriteBesideALongRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
void BM_WriteAlone(benchmark::State& state) { write_one(state, false); }
BENCHMARK(BM_WriteAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

b2b::DashboardLoadRequest request(b2b::DashboardPeriod period, UserRole role = UserRole::Admin, std::string user = "") {
    return b2b::make_dashboard_load_request(dataset().shared, role, std::move(user), period, b2b::dashboard_today());
}

// The first hand-back leaves the open balances of walk-in orders and
// purchase orders to the second one, which adds them to the summaries
// (BM_SecondHandBack includes them; BM_WalkInBalances shows their share).
void BM_FirstHandBackThisMonth(benchmark::State& state) {
    const auto r = request(b2b::DashboardPeriod::ThisMonth);
    bench(state, "first hand-back, this month", false, [&] { return b2b::load_dashboard_first_step(r); });
}
BENCHMARK(BM_FirstHandBackThisMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstHandBackLastMonth(benchmark::State& state) {
    const auto r = request(b2b::DashboardPeriod::LastMonth);
    bench(state, "first hand-back, last month", true, [&] { return b2b::load_dashboard_first_step(r); });
}
BENCHMARK(BM_FirstHandBackLastMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

// Last month's first half as it was read before it took one pass: a pass
// since the first of last month for the period figures only, a whole pass
// since the first of this month, and the difference.
void BM_LastMonthFirstHalfAsTwoPasses(benchmark::State& state) {
    const auto r = request(b2b::DashboardPeriod::LastMonth);
    bench(state, "last month as two passes", false, [&]() -> Result<b2b::DashboardFirstHalf> {
        const auto a = ZTRY(b2b::load_dashboard_stats_first_half(r.database, r.role, r.user_id, *r.period_start,
                                                                 b2b::DashboardFigures::PeriodOnly));
        auto b = ZTRY(b2b::load_dashboard_stats_first_half(r.database, r.role, r.user_id, *r.period_end));
        b2b::keep_dashboard_period_difference(b.stats, a.stats, b.stats);
        return b;
    });
}
BENCHMARK(BM_LastMonthFirstHalfAsTwoPasses)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LastMonthFirstHalfOnePass(benchmark::State& state) {
    const auto r = request(b2b::DashboardPeriod::LastMonth);
    bench(state, "last month in one pass", false, [&] {
        return b2b::load_dashboard_stats_first_half_ended(r.database, r.role, r.user_id, *r.period_start,
                                                          *r.period_end);
    });
}
BENCHMARK(BM_LastMonthFirstHalfOnePass)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstHandBackThisMonthSalesUser(benchmark::State& state) {
    const auto r = request(b2b::DashboardPeriod::ThisMonth, UserRole::Sales, "user-7");
    bench(state, "first hand-back, this month, Sales", false, [&] { return b2b::load_dashboard_first_step(r); });
}
BENCHMARK(BM_FirstHandBackThisMonthSalesUser)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WalkInBalances(benchmark::State& state) {
    bench(state, "walk-in balances", true,
          [] { return b2b::load_dashboard_walk_in_balances(dataset().shared, UserRole::Admin, ""); });
}
BENCHMARK(BM_WalkInBalances)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SecondHandBack(benchmark::State& state) {
    const auto r = request(b2b::DashboardPeriod::ThisMonth);
    auto first = b2b::load_dashboard_first_step(r);
    BENCH_CHECK(first);
    bench(state, "second hand-back", false, [&] { return b2b::load_dashboard_second_step(r, *first); });
}
BENCHMARK(BM_SecondHandBack)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
