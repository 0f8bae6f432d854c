// The receivables desk of one customer among 20,000 customers, 100,000 sales
// orders and 100,000 receipts: the whole background load for an accountant
// and for a seller, beside the bare reads of that customer's orders and
// receipts. The desk reads its summary through the one-customer form of the
// receivable summary reader; the whole reader (every customer's figures,
// what the desk used to filter) is measured beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "bench_data_folder.h"
#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/price_history.h"
#include "db/connection.h"
#include "ui/customers/customer_ar_data.h"

namespace {

namespace fs = std::filesystem;
using namespace zarem;
using namespace zarem::ui::customers;

constexpr int kCustomers = 20'000;
constexpr int kOrders = 100'000;
constexpr int kPayments = 100'000;
// Must lie between 1 and kCustomers. The fill gives this customer the orders 17,760, 37,760,
// 57,760, 77,760 and 97,760.
constexpr std::int64_t kTarget = 4'321;

// The constructor fills the database that the base class provides. Any failure aborts the process,
// since timings over a partly filled database would look valid and mean nothing.
struct Fixture : bench::BenchDataFolder {
    Fixture() : BenchDataFolder("customer-ar") {
        // The local db does not hide the namespace in db::Transaction below: a name before :: is
        // looked up only among namespaces and types.
        auto db = db::lock_database(shared);
        // One transaction covers all the inserts; otherwise each of several hundred thousand rows
        // would be committed on its own.
        auto tx = db::Transaction::immediate(**db);
        auto cu = (*db)->prepare(
            "INSERT INTO customers (id, name, company_name, tax_code, credit_limit, payment_terms_days) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 30)");
        if (!tx || !cu) std::abort();
        for (int i = 1; i <= kCustomers; ++i) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // each pass resets first.
            cu->reset();
            if (!cu->bind_all(std::int64_t{i}, fmt::format("Anh {}", i), fmt::format("Công ty {}", i),
                              fmt::format("03{:08}", i), std::int64_t{100'000'000}) ||
                !cu->run())
                std::abort();
        }
        // The ids are given explicitly because the lines, notes and receipts below reuse the loop
        // number as the order's id. The paid amount of 1,000,000 equals the one receipt written
        // per order in the last loop, which leaves half of each order open.
        auto so = (*db)->prepare(
            "INSERT INTO sales_orders (id, so_code, customer_id, status, total_amount, paid_amount, created_by_id, "
            "created_at) VALUES (?1, ?2, ?3, 'delivered', ?4, ?5, ?6, '2025-02-01 08:00:00')");
        // Prepared here with the orders' statement, but first run in the last loop.
        auto pay = (*db)->prepare(
            "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, amount, payment_date, "
            "method) VALUES ('ar', 'so', ?1, ?2, ?3, ?4, '2025-02-10', 'bank_transfer')");
        if (!so || !pay) std::abort();
        for (int i = 1; i <= kOrders; ++i) {
            so->reset();
            // 7 shares no factor with 20,000, so the orders spread evenly, five to a customer. For
            // order 17,760 the product is 124,320, the remainder 4,320 and the customer 4,321,
            // which is kTarget.
            const std::int64_t customer = 1 + (i * 7) % kCustomers;
            if (!so->bind_all(std::int64_t{i}, fmt::format("SO-{:07}", i), customer, std::int64_t{2'000'000},
                              std::int64_t{1'000'000}, fmt::format("u-{}", i % 12)) ||
                !so->run())
                std::abort();
        }
        // Four orders in five delivered in full on one note of one line, so
        // the summary has deliveries to age.
        auto item = (*db)->prepare(
            "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, delivered_qty, unit_price, "
            "net_unit_price, vat_percent, line_total) VALUES (?1, ?1, 'SKU', 'Hàng', 1, 1, 1818182, 1818182, 10, "
            "1818182)");
        auto note = (*db)->prepare(
            "INSERT INTO delivery_notes (id, dn_code, so_id, customer_id, delivery_date, status) "
            "VALUES (?1, ?2, ?1, ?3, ?4, 'delivered')");
        auto note_line = (*db)->prepare(
            "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty) VALUES (?1, ?1, 'Hàng', 1)");
        if (!item || !note || !note_line) std::abort();
        for (int i = 1; i <= kOrders; ++i) {
            // The order line is written before the skip below, so orders without a delivery note
            // still have their line.
            item->reset();
            if (!item->bind_all(std::int64_t{i}) || !item->run()) std::abort();
            if (i % 5 == 0) continue;
            const std::int64_t customer = 1 + (i * 7) % kCustomers;
            // The note is inserted before its line, which names the note by id. Months run from 1
            // to 3 and days from 1 to 28, so each date exists in February too: order 31 gives
            // 2025-02-04.
            note->reset();
            note_line->reset();
            if (!note->bind_all(std::int64_t{i}, fmt::format("DN-{:07}", i), customer,
                                fmt::format("2025-0{}-{:02}", 1 + i % 3, 1 + i % 28)) ||
                !note->run() || !note_line->bind_all(std::int64_t{i}) || !note_line->run())
                std::abort();
        }
        for (int i = 1; i <= kPayments; ++i) {
            pay->reset();
            // The same formula as for the orders, so a receipt belongs to the customer of the
            // order it pays. This also needs kPayments to stay within kOrders, or receipts would
            // name orders that do not exist.
            const std::int64_t customer = 1 + (i * 7) % kCustomers;
            if (!pay->bind_all(std::int64_t{i}, fmt::format("SO-{:07}", i), customer, std::int64_t{1'000'000}) ||
                !pay->run())
                std::abort();
        }
        // The rows are committed first; ANALYZE then records the table statistics from which
        // SQLite's planner chooses its indexes.
        if (!tx->commit()) std::abort();
        (void)(*db)->exec("PRAGMA optimize; ANALYZE;");
    }
};

// Built on the first call and shared by all benchmarks of this file. They call it before their
// loops, so the filling is not timed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The request is built once and reused, so a pass measures the load alone. The counters are
// overwritten on each pass and show the last result.
void run_load(benchmark::State& s, UserRole role, const char* user) {
    auto& f = fixture();
    CustomerArLoadRequest r;
    r.customer_id = kTarget;
    r.customer_name = "Công ty";
    r.role = role;
    r.user_id = user;
    for (auto _ : s) {
        auto data = load_customer_ar_data(f.shared, r);
        if (!data) return s.SkipWithError(data.error().message.c_str());
        s.counters["orders"] = static_cast<double>(data->sales_orders.size());
        s.counters["payments"] = static_cast<double>(data->payments.size());
    }
}
void BM_CustomerArLoadAccountant(benchmark::State& s) { run_load(s, UserRole::Accountant, ""); }
void BM_CustomerArLoadSales(benchmark::State& s) { run_load(s, UserRole::Sales, "u-3"); }

// The summary of the one customer alone, as an accountant and as a seller.
void BM_CustomerArExposureOnly(benchmark::State& s) {
    auto& f = fixture();
    for (auto _ : s) {
        auto e = b2b::load_customer_credit_exposure(f.shared, kTarget);
        if (!e) return s.SkipWithError(e.error().message.c_str());
        benchmark::DoNotOptimize(e->outstanding_ar);
    }
}

void BM_CustomerArOneSummarySales(benchmark::State& s) {
    auto& f = fixture();
    for (auto _ : s) {
        // Only a failed read skips the benchmark; a successful read without a summary still counts
        // as a pass.
        auto e = b2b::load_customer_credit_summary_for_role(f.shared, kTarget, UserRole::Sales, "u-3");
        if (!e) return s.SkipWithError(e.error().message.c_str());
        benchmark::DoNotOptimize(e->has_value());
    }
}

// The whole reader filtered to the customer, as the desk read it before.
void BM_CustomerArWholeSummaryFiltered(benchmark::State& s) {
    auto& f = fixture();
    for (auto _ : s) {
        auto all = b2b::load_customer_credit_summaries_all(f.shared);
        if (!all) return s.SkipWithError(all.error().message.c_str());
        std::int64_t outstanding = 0;
        // The search goes on after a hit, so its cost does not depend on where the customer stands
        // in the list.
        for (const auto& c : *all)
            if (c.customer_id == kTarget) outstanding = c.outstanding_ar;
        benchmark::DoNotOptimize(outstanding);
    }
}

// Baseline: the customer's orders and receipts read bare.
void BM_CustomerArBareReads(benchmark::State& s) {
    // The rows are stepped and counted but no column is read out, which leaves the lock, the two
    // statements and their row lookups as the floor for the loads above.
    auto& f = fixture();
    for (auto _ : s) {
        auto db = db::lock_database(f.shared);
        std::int64_t n = 0;
        for (const char* sql : {"SELECT * FROM sales_orders WHERE customer_id = ?1 ORDER BY id DESC",
                                "SELECT * FROM payment_records WHERE partner_id = ?1 ORDER BY id DESC"}) {
            auto st = (*db)->prepare(sql);
            if (!st || !st->bind(1, kTarget)) return s.SkipWithError("prepare");
            while (st->step().value_or(false)) ++n;
        }
        benchmark::DoNotOptimize(n);
    }
}

}  // namespace

// No iteration count is set, so the library may call a function several times to find one; the
// static fixture keeps that from filling the database again.
BENCHMARK(BM_CustomerArLoadAccountant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerArLoadSales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerArExposureOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerArOneSummarySales)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerArWholeSummaryFiltered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerArBareReads)->Unit(benchmark::kMillisecond);
