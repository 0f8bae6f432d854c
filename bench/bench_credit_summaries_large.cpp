// The customers' receivable summaries on the click benchmark's database
// (100,000 sales orders, 200,000 payments with allocations): the whole
// run, beside the bare statements it is made of, and the time each
// statement of one run took. The receivables tab and the customers view
// both wait for this run before they show their rows.
//
// Reads bench_clicks.db beside the executable (ZAREM_BENCH_CLICKS_DB names
// another path); run bench_clicks once to generate it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/paid_amounts.h"
#include "db/connection.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

// An empty variable counts as unset, so only a non-empty value overrides the default place.
fs::path database_file() {
    if (const char* p = std::getenv("ZAREM_BENCH_CLICKS_DB"); p && *p) return p;
    // With an error_code, a failed read_symlink reports through ec instead of throwing. Where
    // /proc/self/exe cannot be read, the file is looked for in the current directory.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return (ec ? fs::current_path() : exe.parent_path()) / "bench_clicks.db";
}

// The static is filled on the first call and kept for the whole process. A missing file or a
// failed open is kept too, as nullopt, so later benchmarks get null at once without a second
// attempt. The pointer refers into the static, so callers neither own nor free it.
const db::SharedDatabase* shared_database() {
    static std::optional<db::SharedDatabase> shared = []() -> std::optional<db::SharedDatabase> {
        const fs::path file = database_file();
        if (!fs::exists(file)) return std::nullopt;
        auto s = db::open_database_at_path(file, StorageMode::Offline);
        if (!s) return std::nullopt;
        return std::move(*s);
    }();
    return shared ? &*shared : nullptr;
}

// On null the state is already marked as skipped, so the caller has only to return before its
// timing loop.
const db::SharedDatabase* need_database(benchmark::State& state) {
    const db::SharedDatabase* s = shared_database();
    if (!s) state.SkipWithError("no bench_clicks.db: run bench_clicks once to generate it");
    return s;
}

// The vouchers' condition and the order reference as they were written
// before their stored texts were tested first as they are, and the
// unallocated vouchers found by a search of the allocations per voucher:
// the "before" rows beside the statements the run issues now.
constexpr std::string_view kPlainCounts =
    "LOWER(TRIM(COALESCE(p.status, 'posted'))) <> 'voided' AND "
    "LOWER(COALESCE(p.method, '')) NOT IN ('offset', 'cn_offset')";

// The statements of a whole run without an owner, as the run issues them
// (`plain`: as it issued them before).
std::vector<std::pair<std::string, std::string>> bare_statements(bool plain) {
    // Both forms of the condition name the payments by the alias p, so each statement that takes
    // {0} or {} from here must give payment_records that alias.
    const std::string c(plain ? kPlainCounts : b2b::kVoucherCountsSql);
    // The newer form accepts the same rows as the plain one: a stored 'so' passes on the first
    // test, while ' SO ' passes only after LOWER and TRIM. The outer parentheses matter, because
    // the text is joined with AND, which binds tighter than OR.
    auto so_ref = [&](const char* column) {
        return plain ? fmt::format("LOWER(TRIM({})) IN ('so', 'sales_order')", column)
                     : fmt::format("({0} IN ('so', 'sales_order') OR LOWER(TRIM({0})) IN ('so', 'sales_order'))",
                                   column);
    };
    // NOT IN yields NULL, not true, as soon as its list holds one NULL, which would drop every
    // unallocated voucher. The IS NOT NULL filter in the subquery prevents that; NOT EXISTS has no
    // such case.
    const std::string unallocated =
        plain ? "NOT EXISTS (SELECT 1 FROM payment_allocations a0 WHERE a0.payment_id = p.id)"
              : "p.id NOT IN (SELECT a0.payment_id FROM payment_allocations a0 WHERE a0.payment_id IS NOT NULL)";
    const std::string tag = plain ? " (before)" : "";
    // The position in this list is the benchmark's first argument, so a new statement also needs
    // its index in ArgsProduct below. In order_receipts a voucher counts once: one of 500
    // allocated as 300 and 200 gives two rows in the first arm and is kept out of the second by
    // the unallocated test. The third arm subtracts refunds booked on an order.
    return {
        {"customers" + tag,
         "SELECT id, COALESCE(NULLIF(company_name, ''), name), credit_limit, payment_terms_days "
         "FROM customers ORDER BY id DESC"},
        {"orders" + tag,
         "SELECT so.customer_id, COALESCE(SUM(so.total_amount), 0), "
         "SUM(CASE WHEN so.status IN ('confirmed', 'partially_delivered') THEN 1 ELSE 0 END) "
         "FROM sales_orders so NOT INDEXED WHERE so.customer_id IS NOT NULL AND so.status <> 'cancelled' "
         "GROUP BY so.customer_id"},
        {"delivered" + tag,
         plain ? "SELECT dn.customer_id, dn.id, dn.so_id, dn.delivery_date, dn.status, dn.einvoice_no, "
                 "dni.delivered_qty, soi.ordered_qty, soi.line_total, soi.net_unit_price, soi.unit_price, "
                 "soi.vat_percent, so.subtotal, so.discount_amount "
                 "FROM delivery_note_items dni JOIN delivery_notes dn ON dn.id = dni.dn_id "
                 "JOIN sales_order_items soi ON soi.id = dni.so_item_id JOIN sales_orders so ON so.id = dn.so_id "
                 "WHERE dn.customer_id IS NOT NULL AND dn.status NOT IN ('cancelled', 'pending_dispatch') "
                 "AND so.status <> 'cancelled' ORDER BY dn.delivery_date ASC, dn.id ASC"
               : "SELECT dn.customer_id, dn.id, dn.so_id, dn.delivery_date, dn.status, dn.einvoice_no, "
                 "dni.delivered_qty, soi.ordered_qty, soi.line_total, soi.net_unit_price, soi.unit_price, "
                 "soi.vat_percent, so.subtotal, so.discount_amount "
                 "FROM delivery_notes dn NOT INDEXED CROSS JOIN sales_orders so ON so.id = dn.so_id "
                 "CROSS JOIN delivery_note_items dni ON dni.dn_id = dn.id "
                 "CROSS JOIN sales_order_items soi ON soi.id = dni.so_item_id "
                 "WHERE dn.customer_id IS NOT NULL AND dn.status NOT IN ('cancelled', 'pending_dispatch') "
                 "AND so.status <> 'cancelled'"},
        {"receipts_and_refunds" + tag,
         fmt::format("SELECT p.partner_id, SUM(CASE WHEN p.direction = 'ar' THEN p.amount END), "
                     "SUM(CASE WHEN p.direction = 'ar_refund' THEN p.amount END) FROM payment_records p "
                     "NOT INDEXED WHERE p.direction IN ('ar', 'ar_refund') AND p.partner_id IS NOT NULL "
                     "AND {} GROUP BY p.partner_id",
                     c)},
        {"order_receipts" + tag,
         fmt::format("SELECT partner_id, so_id, SUM(amount) FROM ("
                     "SELECT p.partner_id AS partner_id, a.ref_id AS so_id, a.allocated_amount AS amount "
                     "FROM payment_allocations a CROSS JOIN payment_records p ON p.id = a.payment_id "
                     "JOIN sales_orders so ON so.id = a.ref_id WHERE p.direction = 'ar' AND {0} "
                     "AND {1} AND so.status <> 'cancelled' "
                     "UNION ALL SELECT p.partner_id, p.ref_id, p.amount FROM payment_records p NOT INDEXED "
                     "JOIN sales_orders so ON so.id = p.ref_id WHERE p.direction = 'ar' AND {0} "
                     "AND {2} AND p.ref_id > 0 AND {3} AND so.status <> 'cancelled' "
                     "UNION ALL SELECT p.partner_id, p.ref_id, -p.amount FROM payment_records p NOT INDEXED "
                     "JOIN sales_orders so ON so.id = p.ref_id WHERE p.direction = 'ar_refund' AND {0} "
                     "AND {2} AND p.ref_id > 0 AND so.status <> 'cancelled') WHERE partner_id IS NOT NULL "
                     "GROUP BY partner_id, so_id ORDER BY partner_id ASC, so_id ASC",
                     c, so_ref("a.ref_type"), so_ref("p.ref_type"), unallocated)},
    };
}

// Prints the time each statement of one run took, so a slow one stands out.
void print_statement_times(const db::SharedDatabase& shared) {
    // SQLite keeps the address of this vector while tracing is on, so it is declared outside the
    // block that installs the callback.
    std::vector<std::pair<double, std::string>> rows;
    {
        // The inner block ends the guard before the load starts, since the load is handed the same
        // shared database.
        auto g = db::lock_database(shared);
        // The trace belongs to this one connection. SQLite calls the function as each statement
        // finishes, with the statement and a pointer to its elapsed nanoseconds.
        sqlite3_trace_v2(
            (*g)->raw(), SQLITE_TRACE_PROFILE,
            [](unsigned, void* self, void* stmt, void* ns) {
                const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
                // Nanoseconds become milliseconds here: 2,500,000 is stored as 2.5. The text is
                // copied into a string because the statement may be finalized before the rows are
                // printed.
                static_cast<std::vector<std::pair<double, std::string>>*>(self)->emplace_back(
                    double(*static_cast<sqlite3_int64*>(ns)) / 1e6, sql ? sql : "");
                return 0;
            },
            &rows);
    }
    (void)b2b::load_customer_credit_summaries_all(shared);
    {
        // A zero mask switches tracing off. Without this, the connection would go on writing to
        // the vector after this function has returned.
        auto g = db::lock_database(shared);
        sqlite3_trace_v2((*g)->raw(), 0, nullptr, nullptr);
    }
    std::fprintf(stderr, "\n== statements of one run ==\n");
    // The SQL is cut at 110 bytes to keep one statement on one line.
    for (const auto& [ms, sql] : rows) std::fprintf(stderr, "%9.1f ms  %.110s\n", ms, sql.c_str());
}

void BM_CreditSummariesAllLarge(benchmark::State& state) {
    const db::SharedDatabase* shared = need_database(state);
    if (!shared) return;
    std::size_t rows = 0;
    for (auto _ : state) {
        auto r = b2b::load_customer_credit_summaries_all(*shared);
        if (!r) {
            // SkipWithError does not leave the function by itself; the return below ends the loop.
            state.SkipWithError(r.error().message.c_str());
            return;
        }
        rows = r->size();
        benchmark::DoNotOptimize(r->data());
    }
    state.counters["rows"] = double(rows);
    // The traced run comes after the loop, so neither its time nor the callback's cost enters the
    // measurement.
    print_statement_times(*shared);
}
// A fixed iteration count also spares the library's trial runs, each of which would call the
// function again and print the statement times again.
BENCHMARK(BM_CreditSummariesAllLarge)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first argument is the index of the statement, the second chooses the earlier wording (1) or
// the current one (0).
void BM_CreditSummariesBareLarge(benchmark::State& state) {
    const db::SharedDatabase* shared = need_database(state);
    if (!shared) return;
    // The vector needs a name of its own, because name and sql below are references into it.
    const auto statements = bare_statements(state.range(1) != 0);
    const auto& [name, sql] = statements[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(name);
    std::int64_t rows = 0;
    for (auto _ : state) {
        // Locking and preparing happen inside the loop, so the measured time includes compiling
        // the SQL.
        auto g = db::lock_database(*shared);
        auto st = (*g)->prepare(sql);
        if (!st) {
            state.SkipWithError(st.error().message.c_str());
            return;
        }
        // Counting restarts on each pass, so the counter shows the rows of one run and not the
        // total of three.
        rows = 0;
        std::int64_t sum = 0;
        while (*st->step()) {
            ++rows;
            // Each column is fetched so that SQLite has to produce its value, not merely step past
            // the row. Text is converted by its leading digits, so '2025-02-10' adds 2025 and
            // 'delivered' adds 0; the sum has no meaning beyond keeping the reads alive.
            for (int col = 0; col < sqlite3_column_count(st->raw()); ++col)
                sum += sqlite3_column_int64(st->raw(), col);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = double(rows);
}
// Five statements in two wordings make ten benchmarks, told apart in the report by the label.
BENCHMARK(BM_CreditSummariesBareLarge)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
