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

constexpr int kCustomers = 20000;
constexpr int kOrders = 100000;
constexpr int kLinesPerOrder = 3;
constexpr int kQuotes = 100000;
constexpr int kPayments = 200000;
constexpr int kItems = 20000;
constexpr int kSuppliers = 2000;
constexpr int kPurchaseOrders = 10000;
constexpr int kUsers = 50;

#define BENCH_CHECK(expr)                                                            \
    do {                                                                             \
        auto&& r_ = (expr);                                                          \
        if (!r_) {                                                                   \
            std::fprintf(stderr, "%s: %s\n", #expr, r_.error().full_text().c_str()); \
            std::abort();                                                            \
        }                                                                            \
    } while (0)

// "2025-MM-DD" for a day number 0..364 of 2025.
std::string day_text(int day) {
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    day %= 365;
    while (day >= kMonthDays[month]) day -= kMonthDays[month++];
    return fmt::format("2025-{:02}-{:02}", month + 1, day + 1);
}

template <class... A>
void run(db::Statement& st, A&&... args) {
    st.reset();
    BENCH_CHECK(st.bind_all(std::forward<A>(args)...));
    BENCH_CHECK(st.run());
}

db::Statement prepare(db::Connection& c, std::string_view sql) {
    auto st = c.prepare(sql);
    BENCH_CHECK(st);
    return std::move(*st);
}

std::string user(int i) { return fmt::format("user-{}", i % kUsers); }

void populate(db::Connection& c) {
    BENCH_CHECK(c.exec("BEGIN"));
    auto customer = prepare(c, "INSERT INTO customers (id, name, payment_terms_days) VALUES (?1, ?2, ?3)");
    for (int i = 1; i <= kCustomers; ++i) run(customer, std::int64_t(i), fmt::format("Khách {}", i), std::int64_t(i % 4 * 15));
    auto item = prepare(c,
                        "INSERT INTO catalog_items (id, sku, name, stock_qty, reserved_qty, min_stock_qty) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (int i = 1; i <= kItems; ++i)
        run(item, std::int64_t(i), fmt::format("SKU-{}", i), fmt::format("Vật tư {}", i), double(i % 50),
            double(i % 7), double(i % 5 * 3));
    static const char* kQuoteStatuses[] = {"draft", "sent", "approved", "pending_approval", "negotiating",
                                           "rejected", "superseded", "expired"};
    auto quote = prepare(c,
                         "INSERT INTO quotes (id, quote_code, version, status, issue_date, valid_until, total_amount, "
                         "created_by_id, customer_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    for (int i = 1; i <= kQuotes; ++i)
        run(quote, std::int64_t(i), fmt::format("BG-{}", (i + 1) / 2), std::int64_t(2 - i % 2), kQuoteStatuses[i % 8],
            day_text(i % 365), day_text(i % 365 + 20), std::int64_t(1'000'000 + i), user(i),
            std::int64_t(i % kCustomers + 1));
    static const char* kOrderStatuses[] = {"confirmed", "partially_delivered", "delivered", "cancelled", "confirmed"};
    auto order = prepare(c,
                         "INSERT INTO sales_orders (id, so_code, customer_id, status, deposit_required, deposit_paid, "
                         "deposit_status, subtotal, total_amount, created_by_id, quote_id, created_at, "
                         "reservation_expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    auto line = prepare(c,
                        "INSERT INTO sales_order_items (id, so_id, catalog_item_id, sku, item_name, ordered_qty, "
                        "reserved_qty, delivered_qty, unit_price, net_unit_price, vat_percent, line_total) "
                        "VALUES (?1, ?2, ?3, ?4, 'x', ?5, ?6, ?7, ?8, ?8, 10, ?9)");
    auto note = prepare(c,
                        "INSERT INTO delivery_notes (id, dn_code, so_id, customer_id, delivery_date, status, "
                        "einvoice_no) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    auto note_line = prepare(c,
                             "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty, "
                             "returned_qty, actual_unit_cost) VALUES (?1, ?2, 'x', ?3, ?4, ?5)");
    for (int i = 1; i <= kOrders; ++i) {
        const bool walk_in = i % 20 == 0;
        const std::optional<std::int64_t> cust = walk_in ? std::nullopt : std::optional<std::int64_t>(i % kCustomers + 1);
        const std::int64_t deposit = i % 10 == 0 ? 1'000'000 : 0;
        run(order, std::int64_t(i), fmt::format("SO-{}", i), cust, kOrderStatuses[i % 5], deposit,
            std::int64_t(i % 3 ? 0 : deposit), deposit ? "unpaid" : "not_required", std::int64_t(3'000'000),
            std::int64_t(3'300'000), user(i), std::int64_t(i), day_text(i % 365) + " 09:00:00",
            i % 7 == 0 ? fmt::format("{}T10:00:00Z", day_text(i % 365)) : std::string());
        const std::string status = i % 13 == 0 ? "pending_dispatch" : i % 11 == 0 ? "invoiced" : "delivered";
        run(note, std::int64_t(i), fmt::format("DN-{}", i), std::int64_t(i), cust, day_text(i % 365 + 2), status,
            i % 2 ? std::string("HD-1") : std::string());
        for (int l = 0; l < kLinesPerOrder; ++l) {
            const std::int64_t id = std::int64_t(i) * kLinesPerOrder + l;
            run(line, id, std::int64_t(i), std::int64_t((i + l) % kItems + 1), fmt::format("SKU-{}", (i + l) % kItems + 1),
                2.0, l == 0 ? 1.0 : 0.0, 1.0, std::int64_t(500'000), std::int64_t(1'000'000));
            run(note_line, std::int64_t(i), id, 1.0, l == 2 && i % 9 == 0 ? 1.0 : 0.0, std::int64_t(400'000));
        }
    }
    auto payment = prepare(c,
                           "INSERT INTO payment_records (id, direction, ref_type, ref_id, partner_id, amount, "
                           "payment_date, method, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    auto allocation = prepare(c,
                              "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) "
                              "VALUES (?1, 'so', ?2, ?3)");
    for (int i = 1; i <= kPayments; ++i) {
        const bool ap = i % 8 == 0;
        const int so = i % kOrders + 1;
        run(payment, std::int64_t(i), ap ? "ap" : i % 40 == 1 ? "ar_refund" : "ar", ap ? "po" : i % 10 == 3 ? "customer" : "so",
            std::int64_t(ap ? i % kPurchaseOrders + 1 : so), std::int64_t(so % kCustomers + 1), std::int64_t(500'000),
            day_text(i % 365 + 3), i % 50 == 0 ? "offset" : "bank_transfer", i % 60 == 0 ? "voided" : "posted");
        if (!ap && i % 10 == 3) {
            run(allocation, std::int64_t(i), std::int64_t(so), std::int64_t(300'000));
            run(allocation, std::int64_t(i), std::int64_t((so + 1) % kOrders + 1), std::int64_t(200'000));
        }
    }
    auto supplier = prepare(c, "INSERT INTO suppliers (id, name) VALUES (?1, ?2)");
    for (int i = 1; i <= kSuppliers; ++i) run(supplier, std::int64_t(i), fmt::format("NCC {}", i));
    auto po = prepare(c,
                      "INSERT INTO purchase_orders (id, po_code, supplier_id, status, order_date, ap_due_date, "
                      "total_amount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    auto po_line = prepare(c,
                           "INSERT INTO purchase_order_items (po_id, sales_order_item_id, sku, item_name, ordered_qty, "
                           "received_qty, unit_cost, vat_percent, line_total) "
                           "VALUES (?1, ?2, ?3, 'x', 10, ?4, 100000, 10, 1000000)");
    auto receipt = prepare(c,
                           "INSERT INTO goods_receipts (grn_code, po_id, receipt_date, total_received_value, lines_json) "
                           "VALUES (?1, ?2, ?3, ?4, '[]')");
    static const char* kPoStatuses[] = {"ordered", "partially_received", "received", "cancelled", "draft"};
    for (int i = 1; i <= kPurchaseOrders; ++i) {
        const std::optional<std::int64_t> sup = i % 25 == 0 ? std::nullopt : std::optional<std::int64_t>(i % kSuppliers + 1);
        run(po, std::int64_t(i), fmt::format("PO-{}", i), sup, kPoStatuses[i % 5], day_text(i % 365),
            day_text(i % 365 + 30), std::int64_t(1'100'000));
        // One purchase line in four is bought for a sales-order line.
        const std::optional<std::int64_t> so_item =
            i % 4 == 0 ? std::optional<std::int64_t>(std::int64_t(i * 7 % kOrders + 1) * kLinesPerOrder) : std::nullopt;
        run(po_line, std::int64_t(i), so_item, fmt::format("SKU-{}", i % kItems + 1), double(i % 3 * 5));
        if (i % 3) run(receipt, fmt::format("GRN-{}", i), std::int64_t(i), day_text(i % 365 + 5), std::int64_t(500'000));
    }
    auto sourcing = prepare(c, "INSERT INTO sourcing_requests (item_name, status, requested_by_id) VALUES ('x', ?1, ?2)");
    for (int i = 0; i < 5000; ++i) run(sourcing, i % 3 ? "priced" : "pending_sourcing", user(i));
    auto rma = prepare(c,
                       "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, status, credit_note_amount, created_by_id) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    static const char* kRmaTypes[] = {"warranty", "sales_return_good", "hot_swap", "rtv"};
    for (int i = 1; i <= 5000; ++i)
        run(rma, fmt::format("RMA-{}", i), kRmaTypes[i % 4], std::int64_t(i * 20 % kOrders + 1),
            i % 3 ? "received" : "resolved", std::int64_t(i % 4 == 1 ? 100'000 : 0), user(i));
    BENCH_CHECK(c.exec("COMMIT"));
    // No ANALYZE: the program never runs it, and with statistics of a
    // column that is mostly NULL (purchase lines bought for no order line)
    // SQLite stops using that column's index in the shortage reader.
}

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
