// Sales-order readers and the customer receivable balance on a database of
// realistic size: 20 000 customers, 100 000 orders with 300 000 lines, and
// one customer with 5 000 delivered note lines. Each benchmark also reports
// how many statements one call runs and prints, once, the query plan of
// every statement it ran, with the full scans of the big tables counted.
#include <benchmark/benchmark.h>

#include "bench_app.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/paid_amounts.h"
#include "db/b2b_ops/quote_builder_reads.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/business_records.h"
#include "db/connection.h"
#include "ui/common/background_task.h"
#include "ui/quote_builder/list/list_tabs.h"
#include "ui/quote_builder/list/off_thread_release.h"
#include "ui/quote_builder/list/so_list_panel.h"
#include "ui/quote_builder/quotes_view.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

constexpr int kCustomers = 20000;
constexpr int kOrders = 100000;
constexpr int kLinesPerOrder = 3;
constexpr int kUsers = 50;
// Customer 1 is kept apart: the orders of the others are spread over ids 2 to 20,000, so its
// history holds just the orders made for it.
constexpr int kArCustomer = 1;            // the customer with the long delivery history
constexpr int kArOrders = 500;            // its orders, each fully delivered
constexpr int kArLinesPerOrder = 10;      // 500 x 10 = 5 000 note lines
constexpr int kOtherNotes = 30000;        // one-line notes of other customers
constexpr int kReceipts = 50000;

struct Dataset {
    fs::path dir;
    db::SharedDatabase shared;
};

// Evaluates the expression once and binds the result by reference, so a named statement passed in
// stays usable afterwards. On failure it prints the text of the expression with the error and
// aborts, because timings over a half-filled database would mean nothing. The expression must
// yield something that tests as a bool and has error().full_text().
#define BENCH_CHECK(expr)                                                     \
    do {                                                                      \
        auto&& r_ = (expr);                                                   \
        if (!r_) {                                                            \
            std::fprintf(stderr, "%s: %s\n", #expr, r_.error().full_text().c_str()); \
            std::abort();                                                     \
        }                                                                     \
    } while (0)

// Fills an empty database through a connection whose lock the caller holds. Customers and
// quotations go in before the orders that name them, and the orders before their lines, notes and
// receipts.
void populate(db::Connection& c) {
    // One transaction spans the whole fill, so the several hundred thousand inserts share one
    // commit instead of paying for one each.
    BENCH_CHECK(c.exec("BEGIN"));
    {
        auto st = c.prepare(
            "INSERT INTO customers (id, name, company_name, credit_limit) VALUES (?1, ?2, ?3, ?4)");
        BENCH_CHECK(st);
        for (int i = 1; i <= kCustomers; ++i) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the reset comes before each bind. Customers whose id divides by 3 get a credit limit
            // of 50,000,000, the others 0.
            st->reset();
            BENCH_CHECK(st->bind_all(std::int64_t(i), "Khách " + std::to_string(i),
                                     "Công ty " + std::to_string(i), std::int64_t(i % 3 ? 0 : 50000000)));
            BENCH_CHECK(st->run());
        }
    }
    {
        auto st = c.prepare(
            "INSERT INTO quotes (id, quote_code, issue_date, created_by_id) VALUES (?1, ?2, "
            "'2025-01-01', ?3)");
        BENCH_CHECK(st);
        // Quotation i is the source of order 10 * i, so 10,000 quotations serve the 100,000
        // orders.
        for (int i = 1; i <= kOrders / 10; ++i) {
            st->reset();
            BENCH_CHECK(st->bind_all(std::int64_t(i), "BG-" + std::to_string(i),
                                     "user-" + std::to_string(i % kUsers)));
            BENCH_CHECK(st->run());
        }
    }
    // The four statements are prepared once and reused for all orders. A parameter may fill two
    // columns: ?7 sets both the unit and the net price of a line, and ?3 both quantities of a note
    // line.
    auto order_st = c.prepare(
        "INSERT INTO sales_orders (id, so_code, quote_id, customer_id, customer_name, status, "
        "subtotal, total_amount, created_by_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
        "?9, ?10)");
    auto line_st = c.prepare(
        "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, delivered_qty, "
        "unit_price, net_unit_price, estimated_cost_price, vat_percent, line_total) VALUES (?1, ?2, "
        "?3, ?4, ?5, ?6, ?7, ?7, ?8, 10, ?9)");
    auto note_st = c.prepare(
        "INSERT INTO delivery_notes (id, dn_code, so_id, customer_id, status) VALUES (?1, ?2, ?3, ?4, "
        "'delivered')");
    auto note_line_st = c.prepare(
        "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, ordered_qty, delivered_qty) "
        "VALUES (?1, ?2, 'x', ?3, ?3)");
    BENCH_CHECK(order_st);
    BENCH_CHECK(line_st);
    BENCH_CHECK(note_st);
    BENCH_CHECK(note_line_st);
    // Ids are counted here rather than read back from the database, so a note line can name its
    // order line directly. The lambda captures both counters by reference and moves them on with
    // each order.
    std::int64_t line_id = 0, note_id = 0;
    auto add_order = [&](std::int64_t id, std::int64_t customer, int lines, bool deliver) {
        // One order in ten has no creator and comes from a user's quotation;
        // creators are written with mixed case and blanks as the sync leaves them.
        bool from_quote = id % 10 == 0;
        // Order 7 is written as " USER-7", order 8 as "user-8". Order 10 has an empty creator and
        // points to quotation 1, which belongs to "user-1".
        std::string creator = from_quote ? std::string("")
                                         : (id % 2 ? " USER-" : "user-") + std::to_string(id % kUsers);
        order_st->reset();
        // Amounts follow from the lines: 2 units at 100,000 make 200,000 a line, or 220,000 with
        // 10 percent tax, so an order of 10 lines totals 2,200,000. The day is id % 28 + 1, which
        // stays a valid February date; id 8 gives "09", with the zero added, and id 9 gives "10".
        BENCH_CHECK(order_st->bind_all(
            id, "SO-" + std::to_string(id),
            from_quote ? std::optional<std::int64_t>(id / 10) : std::nullopt, customer,
            "Khách " + std::to_string(customer), std::string(deliver ? "delivered" : "confirmed"),
            std::int64_t(lines * 200000), std::int64_t(lines * 220000), creator,
            std::string("2025-02-") + (id % 28 < 9 ? "0" : "") + std::to_string(id % 28 + 1) +
                " 09:00:00"));
        BENCH_CHECK(order_st->run());
        // Must be taken before the loop moves line_id on. Afterwards the lines of this order are
        // exactly first_line to line_id: 1 to 10 for the first order, 11 to 20 for the second.
        std::int64_t first_line = line_id + 1;
        for (int l = 0; l < lines; ++l) {
            ++line_id;
            line_st->reset();
            BENCH_CHECK(line_st->bind_all(line_id, id, "SKU-" + std::to_string(line_id % 5000),
                                          std::string("Vật tư"), 2.0, deliver ? 2.0 : 0.0,
                                          std::int64_t(100000), std::int64_t(70000),
                                          std::int64_t(200000)));
            BENCH_CHECK(line_st->run());
        }
        // A delivered order gets one note that covers each of its lines in full, 2 units, in step
        // with the delivered quantity written on the order line.
        if (deliver) {
            ++note_id;
            note_st->reset();
            BENCH_CHECK(note_st->bind_all(note_id, "DN-" + std::to_string(note_id), id, customer));
            BENCH_CHECK(note_st->run());
            for (std::int64_t l = first_line; l <= line_id; ++l) {
                note_line_st->reset();
                BENCH_CHECK(note_line_st->bind_all(note_id, l, 2.0));
                BENCH_CHECK(note_line_st->run());
            }
        }
    };
    // The receivable customer's orders first, then everyone else's.
    std::int64_t id = 0;
    // These must come first: they take order ids 1 to 500, and the receipts below recognise this
    // customer's orders by that range.
    for (int i = 0; i < kArOrders; ++i) add_order(++id, kArCustomer, kArLinesPerOrder, true);
    int remaining_lines = kOrders * kLinesPerOrder - kArOrders * kArLinesPerOrder;
    int remaining_orders = kOrders - kArOrders;
    for (int i = 0; i < remaining_orders; ++i) {
        // Dividing what is left by the orders left hits the total exactly. 295,000 lines over
        // 99,500 orders give 2 lines to the first 3,500 orders and 3 to the other 96,000: 7,000 +
        // 288,000 = 295,000.
        int lines = remaining_lines / (remaining_orders - i);
        remaining_lines -= lines;
        // The remainder runs from 0 to 19,998, so the result is 2 to 20,000 and never customer 1.
        // On the first pass id is 500: 500 * 7919 leaves 19,697, which gives customer 19,699.
        std::int64_t customer = 2 + (id * 7919) % (kCustomers - 1);
        // The first 30,000 of these orders are delivered, each with a note of two or three lines;
        // the rest stay confirmed with nothing delivered.
        add_order(++id, customer, lines, i < kOtherNotes);
    }
    {
        auto st = c.prepare(
            "INSERT INTO payment_records (direction, ref_type, ref_id, partner_id, amount, "
            "payment_date) VALUES ('ar', 'so', ?1, ?2, 100000, '2025-03-01')");
        BENCH_CHECK(st);
        for (int i = 0; i < kReceipts; ++i) {
            // 104729 shares no factor with 100,000, so the 50,000 receipts fall on 50,000
            // different orders: order 1, then 4730, and so on. The product passes 5 billion near
            // the end, so it has to be computed in 64 bits.
            std::int64_t so = 1 + (std::int64_t(i) * 104729) % kOrders;
            std::int64_t customer = so <= kArOrders ? kArCustomer : 2 + (so * 7919) % (kCustomers - 1);
            st->reset();
            BENCH_CHECK(st->bind_all(so, customer));
            BENCH_CHECK(st->run());
        }
    }
    BENCH_CHECK(c.exec("COMMIT"));
    // Gathers table statistics for SQLite's planner. It runs after the rows are in, so the plans
    // printed later are chosen for the full sizes.
    BENCH_CHECK(c.exec("ANALYZE"));
}

Dataset& dataset() {
    // The fill runs on the first call only, and the benchmarks then share the one file. Each of
    // them calls dataset() before its loop, which keeps the fill out of the timing.
    static Dataset d = [] {
        Dataset out;
        std::string tmpl = (fs::temp_directory_path() / "zarem-bench-so-XXXXXX").string();
        // mkdtemp writes the final name over the XXXXXX in place, so it needs the string's own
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
    // Registered after `d` is complete, so it runs before `d` is destroyed;
    // the path is copied anyway so the clean-up never reads a dead object.
    static const bool cleanup_registered = [] {
        // std::atexit takes a plain function with no captures, so the path has to sit in static
        // storage for the handler to reach it.
        static char dir[4096];
        std::snprintf(dir, sizeof dir, "%s", d.dir.c_str());
        // Setting the variable to any value, even an empty one, keeps the folder after the run.
        if (!std::getenv("ZAREM_BENCH_KEEP_DB"))
            std::atexit([] { std::error_code ec; fs::remove_all(dir, ec); });
        return true;
    }();
    (void)cleanup_registered;
    return d;
}

// Records the text of every statement the connection starts.
struct StatementLog {
    std::vector<std::string> sql;
    // The signature is the one sqlite3_trace_v2 asks for. For a statement event, the last argument
    // is the SQL text with its placeholders unexpanded; a trigger's start is reported as a comment
    // beginning with "--", which is skipped here. self is the log given at registration.
    static int on_trace(unsigned, void* self, void*, void* x) {
        const char* text = static_cast<const char*>(x);
        if (text && std::string_view(text).substr(0, 2) != "--")
            static_cast<StatementLog*>(self)->sql.emplace_back(text);
        return 0;
    }
};

template <class F>
StatementLog trace_call(F&& f) {
    // Runs f with the log attached to the shared connection. The lock is held only while the hook
    // is set, since f takes it for itself.
    StatementLog log;
    {
        auto g = db::lock_database(dataset().shared);
        sqlite3_trace_v2((*g)->raw(), SQLITE_TRACE_STMT, &StatementLog::on_trace, &log);
    }
    f();
    // The hook must come off before the function returns: it holds the address of this local log,
    // which would dangle.
    auto g = db::lock_database(dataset().shared);
    sqlite3_trace_v2((*g)->raw(), 0, nullptr, nullptr);
    return log;
}

// Prints the plan of each statement once and counts the full passes over a
// big table (a SCAN line, with or without an index) that were not expected.
int audit_plans(const char* title, const StatementLog& log, const std::set<std::string>& expected_scans) {
    // Full table names, as in expected_scans. An alias found in a plan is translated before it is
    // looked up in either.
    static const char* kBig[] = {"sales_orders", "sales_order_items", "delivery_notes",
                                 "delivery_note_items", "payment_records", "payment_allocations",
                                 "customers", "rma_tickets", "quotes"};
    int unexpected = 0;
    // The count here includes repeats, while the loop below prints each distinct text once. A call
    // that runs one query per row therefore shows up as a large number above a short list.
    std::fprintf(stderr, "\n== %s: %zu statements ==\n", title, log.sql.size());
    auto g = db::lock_database(dataset().shared);
    std::set<std::string> seen;
    for (const auto& sql : log.sql) {
        if (!seen.insert(sql).second) continue;
        // Tests whether the text begins with SELECT. Other statements, including those that open
        // with WITH, are counted in the title but get no plan.
        if (sql.rfind("SELECT", 0) != 0) continue;
        std::fprintf(stderr, "-- %.160s%s\n", sql.c_str(), sql.size() > 160 ? " ..." : "");
        // EXPLAIN QUERY PLAN describes the statement without running it, so its parameters can
        // stay unbound. The readable step is in column 3 of each row.
        auto st = (*g)->prepare("EXPLAIN QUERY PLAN " + sql);
        if (!st) continue;
        while (st->step().value_or(false)) {
            std::string detail = st->text_or(3);
            std::fprintf(stderr, "   %s\n", detail.c_str());
            // SEARCH goes through an index; SCAN reads the whole table or index.
            if (detail.rfind("SCAN ", 0) != 0) continue;
            // Takes the word after "SCAN ". For "SCAN so USING INDEX x" the next blank is at 7, so
            // 2 characters are taken: "so". When nothing follows the name, find returns npos, and
            // the huge count makes substr run to the end.
            std::string name = detail.substr(5, detail.find(' ', 5) - 5);
            // Plans name a table by its alias in the statement.
            static const std::map<std::string, std::string> kAliases = {
                {"so", "sales_orders"},        {"soi", "sales_order_items"},
                {"dn", "delivery_notes"},      {"dni", "delivery_note_items"},
                {"p", "payment_records"},      {"a", "payment_allocations"},
                {"q", "quotes"},               {"c", "customers"}};
            if (auto it = kAliases.find(name); it != kAliases.end()) name = it->second;
            for (const char* big : kBig)
                if (name == big && !expected_scans.count(name)) {
                    ++unexpected;
                    std::fprintf(stderr, "   ^^ unexpected full scan of %s\n", big);
                }
        }
    }
    return unexpected;
}

// Prints, once, the time each statement of one call took and the first
// words of its text, so a slow statement stands out.
template <class F>
void print_statement_times(const char* title, F&& f) {
    // Collects a time and a text per statement, in the order the statements finish. The type is
    // local, and the callback can name it without capturing anything, which lets it convert to the
    // plain function pointer SQLite wants.
    struct Log {
        std::vector<std::pair<double, std::string>> rows;
    } log;
    {
        auto g = db::lock_database(dataset().shared);
        sqlite3_trace_v2(
            (*g)->raw(), SQLITE_TRACE_PROFILE,
            [](unsigned, void* self, void* stmt, void* ns) {
                // In a profile event the third argument is the statement and the fourth points to
                // its run time in nanoseconds; dividing by 1e6 gives milliseconds, so 2,500,000
                // becomes 2.5.
                const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
                static_cast<Log*>(self)->rows.emplace_back(
                    double(*static_cast<sqlite3_int64*>(ns)) / 1e6, sql ? sql : "");
                return 0;
            },
            &log);
    }
    f();
    {
        // log is a local variable, so the hook is removed before the printing and before the
        // function returns.
        auto g = db::lock_database(dataset().shared);
        sqlite3_trace_v2((*g)->raw(), 0, nullptr, nullptr);
    }
    std::fprintf(stderr, "\n== %s: statement times ==\n", title);
    for (const auto& [ms, sql] : log.rows) std::fprintf(stderr, "%9.1f ms  %.110s\n", ms, sql.c_str());
}

void BM_ListSalesOrdersAll(benchmark::State& state) {
    auto& d = dataset();
    std::size_t n = 0;
    for (auto _ : state) {
        auto list = b2b::list_sales_orders_unscoped(d.shared);
        if (!list) {
            state.SkipWithError(list.error().message.c_str());
            break;
        }
        n = list->size();
        benchmark::DoNotOptimize(list->data());
    }
    // Traced in an extra call after the loop, so the hook adds nothing to the timed passes.
    auto log = trace_call([&] { (void)b2b::list_sales_orders_unscoped(d.shared); });
    state.counters["orders"] = double(n);
    state.counters["queries"] = double(log.sql.size());
    // The comma expression does the printing and then yields true. Being the initialiser of a
    // static, it runs once even if the library calls this function again, for instance for
    // repetitions.
    static const bool timed = (print_statement_times("list_sales_orders_scoped (Admin)", [&] {
                                   (void)b2b::list_sales_orders_unscoped(d.shared);
                               }),
                               true);
    (void)timed;
    // The whole list reads every order, line and customer once by design.
    static int unexpected =
        audit_plans("list_sales_orders_scoped (Admin)", log,
                    {"sales_orders", "sales_order_items", "customers"});
    state.counters["unexpected_scans"] = unexpected;
}
BENCHMARK(BM_ListSalesOrdersAll)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the sales-order tab loads for Admin: the list, the settings, the
// purchase arrivals, the returned credit and every customer's receivables;
// beside it the list alone and the receivables alone.
void BM_AdminSalesOrderListLoad(benchmark::State& state) {
    auto& d = dataset();
    std::size_t n = 0, credits = 0;
    for (auto _ : state) {
        // Loads through the shared handle in a single call, so the locking and all the side data
        // are part of the time.
        auto load = db::load_sales_order_list_data(d.shared, UserRole::Admin, "");
        if (!load) {
            state.SkipWithError(load.error().message.c_str());
            break;
        }
        n = load->orders.size();
        credits = load->credit_by_customer.size();
        benchmark::DoNotOptimize(load->orders.data());
    }
    state.counters["orders"] = double(n);
    state.counters["customers"] = double(credits);
}
BENCHMARK(BM_AdminSalesOrderListLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AdminReceivablesOnly(benchmark::State& state) {
    auto& d = dataset();
    for (auto _ : state) {
        auto s = b2b::load_customer_credit_summaries_all(d.shared);
        if (!s) {
            state.SkipWithError(s.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(s->data());
    }
    static const bool timed = (print_statement_times("load_customer_credit_summaries_all", [&] {
                                   (void)b2b::load_customer_credit_summaries_all(d.shared);
                               }),
                               true);
    (void)timed;
}
BENCHMARK(BM_AdminReceivablesOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

// Baseline of the receivables: one grouped statement over the same tables
// giving each customer's totals, nothing settled or aged (the statement of
// bench_summaries' baseline).
const std::string& bare_receivables_sql() {
    // Each branch fills its own column and puts 0 in the others, so the outer SUMs yield one row
    // per customer. UNION ALL matters: a plain UNION would merge two equal receipts of 100,000
    // into one. A delivered line of 2 at 100,000 with 10 percent tax and no discount counts
    // 220,000; the CASE avoids dividing by a zero subtotal. {0} is put in twice, both times where
    // payment_records is aliased p.
    static const std::string sql = fmt::format(
        "SELECT customer_id, SUM(ordered), SUM(delivered), SUM(received), SUM(refunded), SUM(credit), "
        "SUM(on_orders), COUNT(*) FROM ("
        "SELECT so.customer_id AS customer_id, so.total_amount AS ordered, 0 AS delivered, 0 AS received, "
        "0 AS refunded, 0 AS credit, 0 AS on_orders FROM sales_orders so "
        "WHERE so.customer_id IS NOT NULL AND so.status <> 'cancelled' "
        "UNION ALL "
        "SELECT dn.customer_id, 0, CAST(ROUND(dni.delivered_qty * soi.net_unit_price "
        "* (1.0 - CASE WHEN so.subtotal > 0 THEN so.discount_amount * 1.0 / so.subtotal ELSE 0 END) "
        "* (1 + soi.vat_percent / 100.0)) AS INTEGER), 0, 0, 0, 0 "
        "FROM delivery_note_items dni JOIN delivery_notes dn ON dn.id = dni.dn_id "
        "JOIN sales_order_items soi ON soi.id = dni.so_item_id JOIN sales_orders so ON so.id = dn.so_id "
        "WHERE dn.customer_id IS NOT NULL AND dn.status NOT IN ('cancelled', 'pending_dispatch') "
        "AND so.status <> 'cancelled' "
        "UNION ALL "
        "SELECT p.partner_id, 0, 0, CASE WHEN p.direction = 'ar' THEN p.amount ELSE 0 END, "
        "CASE WHEN p.direction = 'ar_refund' THEN p.amount ELSE 0 END, 0, 0 FROM payment_records p "
        "WHERE p.direction IN ('ar', 'ar_refund') AND p.partner_id IS NOT NULL AND {0} "
        "UNION ALL "
        "SELECT r.customer_id, 0, 0, 0, 0, r.credit_note_amount, 0 FROM rma_tickets r "
        "WHERE r.customer_id IS NOT NULL AND r.status <> 'cancelled' AND r.credit_note_amount > 0 "
        "AND r.ticket_type IN ('sales_return_good', 'sales_return_defective') "
        "UNION ALL "
        "SELECT p.partner_id, 0, 0, 0, 0, 0, a.allocated_amount FROM payment_allocations a "
        "JOIN payment_records p ON p.id = a.payment_id JOIN sales_orders so ON so.id = a.ref_id "
        "WHERE p.direction = 'ar' AND p.partner_id IS NOT NULL AND {0} "
        "AND LOWER(TRIM(a.ref_type)) IN ('so', 'sales_order') AND so.status <> 'cancelled'"
        ") GROUP BY customer_id",
        zarem::b2b::kVoucherCountsSql);
    return sql;
}

void BM_AdminReceivablesBareGroupedSql(benchmark::State& state) {
    auto& d = dataset();
    std::int64_t rows = 0;
    for (auto _ : state) {
        auto g = db::lock_database(d.shared);
        auto st = (*g)->prepare(bare_receivables_sql());
        BENCH_CHECK(st);
        rows = 0;
        std::int64_t sum = 0;
        while (*st->step()) {
            ++rows;
            // Reads columns 0 to 6, the customer id and the six sums, so that their values are
            // really fetched; the row count in column 7 is left out.
            for (int c = 0; c < 7; ++c) sum += sqlite3_column_int64(st->raw(), c);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_AdminReceivablesBareGroupedSql)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole Admin sales-order tab load as the user waits for it: the view
// asks for the list, the pool reads the orders as list rows (no lines, no
// customer copies) and the side maps while the list's index is built, and
// the UI thread applies the result to the panel; the receivables follow in
// a second step. Wall time from the request to the applied first page (the
// benchmark below also to the applied receivables). Compare the first with
// BM_ListSalesOrderRowsBareSql, the second with that plus
// BM_AdminReceivablesBareGroupedSql.
void ensure_app() { bench::ensure_offscreen_app("bench_sales_orders"); }

void run_admin_so_tab_load(benchmark::State& state, bool until_credit) {
    auto& d = dataset();
    ensure_app();
    using namespace zarem::ui;
    using namespace zarem::ui::quote_builder;
    auto view = std::make_unique<QuotesView>(d.shared);
    set_quotes_view_role(*view, UserRole::Admin);
    // Work started while the view was set up is finished, and its results delivered, before the
    // first timed pass.
    background_pool().waitForDone();
    QCoreApplication::processEvents();
    SoListPanel* panel = so_list_panel_of(*view);
    std::size_t shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The rows must be dropped, because the wait below ends as soon as there are rows; old
        // ones would end it at once. Waiting for the pool then keeps work left from the previous
        // pass from running into this one.
        view->sales_orders().drop_rows();
        background_pool().waitForDone();
        state.ResumeTiming();
        reload_sales_order_list(*view);
        const SalesOrdersTab& orders = view->sales_orders();
        // Waits for the rows and, with until_credit, for the receivables too; an error ends the
        // wait in either case. The results are applied on this thread, so it has to keep
        // processing events. The 200 microsecond sleep avoids a busy loop and limits how precise
        // the measured end is.
        while ((orders.rows().empty() || (until_credit && orders.credit_pending())) && !orders.load_error()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(200);
        }
        if (view->sales_orders().load_error()) {
            state.SkipWithError(view->sales_orders().load_error()->c_str());
            break;
        }
        // Without a panel, the view's own filtered count is used.
        shown = panel ? panel->filtered().size() : view->sales_orders().filtered_count();
    }
    state.counters["orders"] = double(view->sales_orders().rows().size());
    state.counters["shown"] = double(shown);
    state.counters["customers_with_credit"] = double(view->sales_orders().extras().credit_by_customer.size());
    // The second step still running is waited for outside the timing.
    while (view->sales_orders().credit_pending() && !view->sales_orders().load_error()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    // The view is destroyed on return, so the pool is emptied first.
    background_pool().waitForDone();
}
void BM_AdminSoTabWholeLoad(benchmark::State& state) { run_admin_so_tab_load(state, false); }
// Much of the work runs on pool threads, whose time the default CPU measurement of the calling
// thread would miss, so wall time is used.
BENCHMARK(BM_AdminSoTabWholeLoad)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// The same until the receivables are in too: credit figures, over-limit
// marks and the actions they decide.
void BM_AdminSoTabWithCredit(benchmark::State& state) { run_admin_so_tab_load(state, true); }
BENCHMARK(BM_AdminSoTabWithCredit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Baseline of the order reader: the same three statements (orders, lines,
// customers) stepped over with every column touched, nothing built.
void BM_ListSalesOrdersBareSql(benchmark::State& state) {
    auto& d = dataset();
    // Inside this function kOrders is the SQL text and hides the constant of that name. The
    // reader's own column list is cut just before its first aggregate, and 0.0 takes the place of
    // what followed, so the statement needs no join for the sums. It relies on that marker text
    // being present in kSalesOrderSelect.
    static const std::string kOrders =
        std::string(db::kSalesOrderSelect.substr(0, db::kSalesOrderSelect.find("COALESCE(agg.tot_ord"))) +
        "0.0 FROM sales_orders so ORDER BY so.id DESC";
    static const std::string kLines = std::string("SELECT ") + std::string(db::kSalesOrderItemColumns) +
                                      " FROM sales_order_items ORDER BY so_id ASC, id ASC";
    static const std::string kCustomers = "SELECT * FROM customers";
    std::int64_t rows = 0;
    for (auto _ : state) {
        auto g = db::lock_database(d.shared);
        rows = 0;
        std::size_t bytes = 0;
        for (const std::string* sql : {&kOrders, &kLines, &kCustomers}) {
            auto st = (*g)->prepare(*sql);
            BENCH_CHECK(st);
            const int n = sqlite3_column_count(st->raw());
            while (*st->step()) {
                ++rows;
                for (int c = 0; c < n; ++c) {
                    // Each column is touched according to its type: text by its length in bytes,
                    // the rest read as an integer. The total means nothing in itself; it only
                    // keeps the reads from being dropped.
                    if (sqlite3_column_type(st->raw(), c) == SQLITE_TEXT)
                        bytes += std::size_t(sqlite3_column_bytes(st->raw(), c));
                    else
                        bytes += std::size_t(sqlite3_column_int64(st->raw(), c));
                }
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ListSalesOrdersBareSql)->Unit(benchmark::kMillisecond)->Iterations(5);

// The tab's own reader: the orders as list rows (header, line sums, the
// customer's credit limit), without the lines or customer copies.
void BM_ListSalesOrderRowsAll(benchmark::State& state) {
    auto& d = dataset();
    std::size_t n = 0;
    for (auto _ : state) {
        // The Admin role is passed with an empty user id; the traced and the timed call below use
        // the same arguments.
        auto list = b2b::list_sales_order_rows_scoped(d.shared, UserRole::Admin, "");
        if (!list) {
            state.SkipWithError(list.error().message.c_str());
            break;
        }
        n = list->size();
        benchmark::DoNotOptimize(list->data());
    }
    auto log = trace_call([&] { (void)b2b::list_sales_order_rows_scoped(d.shared, UserRole::Admin, ""); });
    state.counters["orders"] = double(n);
    state.counters["queries"] = double(log.sql.size());
    static const bool timed = (print_statement_times("list_sales_order_rows_scoped (Admin)", [&] {
                                   (void)b2b::list_sales_order_rows_scoped(d.shared, UserRole::Admin, "");
                               }),
                               true);
    (void)timed;
    static int unexpected = audit_plans("list_sales_order_rows_scoped (Admin)", log,
                                        {"sales_orders", "sales_order_items", "customers"});
    state.counters["unexpected_scans"] = unexpected;
}
BENCHMARK(BM_ListSalesOrderRowsAll)->Unit(benchmark::kMillisecond)->Iterations(5);

// Baseline of the list-row reader: its statements (the order columns, each
// line's order id and four quantities, each customer's credit limit)
// stepped over with every column touched, nothing built.
void BM_ListSalesOrderRowsBareSql(benchmark::State& state) {
    auto& d = dataset();
    static const std::string kOrders =
        std::string(db::kSalesOrderSelect.substr(0, db::kSalesOrderSelect.find("COALESCE(agg.tot_ord"))) +
        "0.0 FROM sales_orders so ORDER BY so.id DESC";
    // Five columns instead of the whole line, which is where this baseline differs most from the
    // one for the full order reader.
    static const std::string kLines =
        "SELECT so_id, ordered_qty, reserved_qty, delivered_qty, invoiced_qty FROM sales_order_items";
    static const std::string kCustomers = "SELECT id, credit_limit FROM customers";
    std::int64_t rows = 0;
    for (auto _ : state) {
        auto g = db::lock_database(d.shared);
        rows = 0;
        std::size_t bytes = 0;
        double sums = 0;
        for (const std::string* sql : {&kOrders, &kLines, &kCustomers}) {
            auto st = (*g)->prepare(*sql);
            BENCH_CHECK(st);
            const int n = sqlite3_column_count(st->raw());
            while (*st->step()) {
                ++rows;
                for (int c = 0; c < n; ++c) {
                    const int type = sqlite3_column_type(st->raw(), c);
                    if (type == SQLITE_TEXT)
                        bytes += std::size_t(sqlite3_column_bytes(st->raw(), c));
                    else if (type == SQLITE_FLOAT)
                        sums += sqlite3_column_double(st->raw(), c);
                    else
                        bytes += std::size_t(sqlite3_column_int64(st->raw(), c));
                }
            }
        }
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(sums);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ListSalesOrderRowsBareSql)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ListSalesOrdersOneSalesUser(benchmark::State& state) {
    auto& d = dataset();
    std::size_t n = 0;
    for (auto _ : state) {
        // The blanks around the id are deliberate input for the folding of the owner test. Orders
        // 7, 57, 107 and so on, 2,000 in all, are stored under " USER-7", and 200 more come from
        // quotations of user-7.
        auto list = b2b::list_sales_orders_scoped(d.shared, UserRole::Sales, " user-7 ");
        if (!list) {
            state.SkipWithError(list.error().message.c_str());
            break;
        }
        n = list->size();
        benchmark::DoNotOptimize(list->data());
    }
    auto log = trace_call([&] { (void)b2b::list_sales_orders_scoped(d.shared, UserRole::Sales, "user-7"); });
    state.counters["orders"] = double(n);
    state.counters["queries"] = double(log.sql.size());
    // The owner test folds case and blanks, which no index of the schema
    // covers: the orders and quotations are scanned for the owner's ids;
    // customers are read whole.
    static int unexpected = audit_plans("list_sales_orders_scoped (Sales)", log,
                                        {"sales_orders", "quotes", "customers"});
    state.counters["unexpected_scans"] = unexpected;
}
BENCHMARK(BM_ListSalesOrdersOneSalesUser)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadOneSalesOrder(benchmark::State& state) {
    auto& d = dataset();
    std::int64_t id = 1;
    for (auto _ : state) {
        // Steps through the orders out of sequence, starting with 7920, and meets all 100,000
        // before one repeats, so a pass does not simply reread the row of the last one.
        auto b = b2b::load_sales_order_with_customer_locked(d.shared, 1 + (id++ * 7919) % kOrders);
        // Two cases count as failure: the call returned an error, or it succeeded but found no
        // such order.
        if (!b || !*b) {
            state.SkipWithError("order not loaded");
            break;
        }
        benchmark::DoNotOptimize(b->value().items.size());
    }
    auto log = trace_call([&] { (void)b2b::load_sales_order_with_customer_locked(d.shared, 4242); });
    state.counters["queries"] = double(log.sql.size());
    // The expected set is empty: loading one order should reach the big tables through an index,
    // so each full scan of one is counted.
    static int unexpected = audit_plans("load_sales_order_with_customer_locked", log, {});
    state.counters["unexpected_scans"] = unexpected;
}
BENCHMARK(BM_LoadOneSalesOrder)->Unit(benchmark::kMicrosecond);

void BM_CustomerArBalance(benchmark::State& state) {
    auto& d = dataset();
    std::int64_t balance = 0;
    for (auto _ : state) {
        auto g = db::lock_database(d.shared);
        // This function takes a connection rather than the shared handle, so the lock is taken
        // here, and its cost is part of each pass.
        auto v = b2b::compute_customer_ar_balance(**g, kArCustomer);
        if (!v) {
            state.SkipWithError(v.error().message.c_str());
            break;
        }
        balance = *v;
    }
    auto log = trace_call([&] {
        // The traced call locks for itself too, which works because trace_call has released its
        // own lock by the time it runs f.
        auto g = db::lock_database(d.shared);
        (void)b2b::compute_customer_ar_balance(**g, kArCustomer);
    });
    state.counters["balance_vnd"] = double(balance);
    state.counters["queries"] = double(log.sql.size());
    static int unexpected = audit_plans("compute_customer_ar_balance", log, {});
    state.counters["unexpected_scans"] = unexpected;
}
BENCHMARK(BM_CustomerArBalance)->Unit(benchmark::kMicrosecond);

// The same Sales list once the two tables have an index on the folded
// creator (not in the schema today): the owner test then needs no scan.
// Runs last, since it adds the indexes to the shared file.
void BM_ListSalesOrdersOneSalesUserWithOwnerIndexes(benchmark::State& state) {
    auto& d = dataset();
    {
        // The block ends before the loop, so the lock is free again when the reader asks for it.
        auto g = db::lock_database(d.shared);
        // IF NOT EXISTS lets the function be called more than once on the same file. SQLite uses
        // an index on an expression only where the query has the same expression, hence
        // LOWER(TRIM(...)). ANALYZE is repeated so that the planner has statistics on the new
        // indexes.
        BENCH_CHECK((*g)->exec(
            "CREATE INDEX IF NOT EXISTS bench_so_owner ON sales_orders(LOWER(TRIM(created_by_id)));"
            "CREATE INDEX IF NOT EXISTS bench_quotes_owner ON quotes(LOWER(TRIM(created_by_id)));"
            "ANALYZE;"));
    }
    std::size_t n = 0;
    for (auto _ : state) {
        auto list = b2b::list_sales_orders_scoped(d.shared, UserRole::Sales, "user-7");
        if (!list) {
            state.SkipWithError(list.error().message.c_str());
            break;
        }
        n = list->size();
        benchmark::DoNotOptimize(list->data());
    }
    auto log = trace_call([&] { (void)b2b::list_sales_orders_scoped(d.shared, UserRole::Sales, "user-7"); });
    state.counters["orders"] = double(n);
    state.counters["queries"] = double(log.sql.size());
    // Only customers may still be scanned here; a full pass over sales_orders or quotes now counts
    // as unexpected.
    static int unexpected = audit_plans("list_sales_orders_scoped (Sales, owner indexes)", log, {"customers"});
    state.counters["unexpected_scans"] = unexpected;
}
// Benchmarks run in the order they are registered, so a new one placed below this line would
// measure a database that already has the extra indexes.
BENCHMARK(BM_ListSalesOrdersOneSalesUserWithOwnerIndexes)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
