// The AR statement of one customer with 2,000 orders and 5,000 receipts
// among 20,000 customers: the three reads (goal under 300 ms) beside the bare
// SELECTs of the same rows, and reads plus the PDF end to end (goal under
// 3 s; needs the typesetter on PATH, e.g. tools/bin).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "bench_data_folder.h"
#include "db/b2b_ops/ar_credit_notes.h"
#include "db/b2b_ops/payments.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "export/credit_summary_export.h"
#include "export/pdf/pdf_ar_statement.h"

namespace {

using namespace zarem;
namespace fs = std::filesystem;

// Both the seeded database and the PDF of the end-to-end run are written under this one folder.
const fs::path& folder() { return bench::run_data_folder("statement"); }

// Seeded on the first call and shared by the three benchmarks below. Each calls it once before its
// loop, so the filling falls outside the timed part; a loop that made the first call would time
// the seed as well.
const db::SharedDatabase& database() {
    static db::SharedDatabase shared = [] {
        auto opened = db::open_database_at_path(folder() / "rovuda.db", StorageMode::Offline);
        if (!opened) std::abort();
        auto db = db::lock_database(*opened);
        // Orders 1 to 2,000 belong to customer 1, and from 2,001 on order i belongs to customer i.
        // Receipt i goes to order i % 2000 + 1, so orders 2 to 1,001 get three receipts and the
        // others of customer 1 two. Together they make 5,000 × 2,000,000 = 10,000,000,000, the
        // paid total of those 2,000 orders, though not order by order. Days stop at 28, so each
        // date exists in every month.
        const char* seed =
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO customers (id, name, company_name, credit_limit, payment_terms_days) "
            "SELECT i, 'Khách ' || i, 'Công ty Ánh Dương ' || i, 500000000, 30 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, subtotal, total_amount, "
            "paid_amount, created_at) SELECT i, 'SO-' || i, CASE WHEN i <= 2000 THEN 1 ELSE i END, 'Công ty', "
            "'delivered', 10000000, 11000000, 5000000, printf('2026-%02d-%02d 09:00:00', i % 12 + 1, i % 28 + 1) "
            "FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO sales_order_items (so_id, item_name, ordered_qty, delivered_qty, unit_price, "
            "net_unit_price, line_total, vat_percent) SELECT i, 'Máy bơm', 10, 10, 1000000, 1000000, 10000000, 10 "
            "FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
            "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, partner_name, amount, "
            "payment_date, method) SELECT 'ar', 'so', i % 2000 + 1, 'SO-' || (i % 2000 + 1), 1, 'Công ty', 2000000, "
            "printf('2026-%02d-%02d', i % 12 + 1, i % 28 + 1), 'bank_transfer' FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
            "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, so_code, customer_id, status, credit_note_amount) "
            "SELECT 'RMA-' || i, 'sales_return_good', i, 'SO-' || i, 1, 'closed', 300000 FROM n;"
            "COMMIT;";
        // The seed is one transaction, and a failed statement ends the run, since figures over a
        // part of the rows would mean nothing.
        if (!(*db)->exec(seed)) std::abort();
        return *opened;
    }();
    return shared;
}

// Owns its rows, so the PDF benchmark can move them on without a copy.
struct Reads {
    std::vector<SalesOrder> orders;
    std::vector<PaymentRecord> payments;
    std::vector<RmaTicket> notes;
};

// Makes the three reads for customer 1, the one the seed gives its receipts and credit notes. From
// each history entry just the order is kept; whatever else the entry holds is dropped, but loading
// it is part of the timed read.
Reads read_statement() {
    Reads r;
    auto history = b2b::load_customer_order_history(database(), 1);
    if (!history) std::abort();
    for (auto& b : *history) r.orders.push_back(std::move(b.order));
    r.payments = *b2b::list_customer_ar_payments_for_role(database(), 1, UserRole::Accountant, "");
    r.notes = *b2b::list_customer_credit_note_tickets(database(), 1);
    return r;
}

void BM_StatementReads(benchmark::State& state) {
    (void)database();
    for (auto _ : state) {
        Reads r = read_statement();
        // Both counts follow from the seed and must change with it; they catch a read that turns
        // fast by losing rows.
        if (r.orders.size() != 2000 || r.payments.size() != 5000) state.SkipWithError("wrong rows");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_StatementReads)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows read bare, every column stepped and nothing built.
void BM_StatementBareReads(benchmark::State& state) {
    (void)database();
    for (auto _ : state) {
        // Taken anew in each pass and held over all four statements, so locking is in the figure
        // too.
        auto db = db::lock_database(database());
        std::int64_t n = 0;
        // Preparing is timed along with stepping. On the seed n ends at 2,000 orders + 2,000 item
        // lines + 5,000 receipts + 40 tickets = 9,040.
        for (const char* sql : {"SELECT * FROM sales_orders WHERE customer_id = 1 ORDER BY id DESC",
                                "SELECT * FROM sales_order_items WHERE so_id IN "
                                "(SELECT id FROM sales_orders WHERE customer_id = 1)",
                                "SELECT * FROM payment_records WHERE partner_id = 1 AND direction IN ('ar', 'ar_refund') "
                                "ORDER BY payment_date DESC, id DESC",
                                "SELECT * FROM rma_tickets WHERE customer_id = 1 ORDER BY id DESC"}) {
            auto st = (*db)->prepare(sql);
            while (*st->step()) ++n;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_StatementBareReads)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StatementReadsAndPdf(benchmark::State& state) {
    (void)database();
    for (auto _ : state) {
        // Read again in each pass, because the moves below leave the vectors without their rows.
        Reads r = read_statement();
        pdf::ArStatementPdfInput input;
        input.customer.id = 1;
        input.customer.name = "Công ty Ánh Dương 1";
        b2b::CustomerCreditSummary s;
        s.customer_id = 1;
        s.customer_name = input.customer.name;
        // Set by hand to match the seed: 2,000 orders × (11,000,000 − 5,000,000) unpaid =
        // 12,000,000,000.
        s.outstanding_ar = 12'000'000'000;
        input.summary = to_export_credit_summary(s);
        input.orders = std::move(r.orders);
        input.payments = std::move(r.payments);
        input.rma_tickets = std::move(r.notes);
        // Every pass writes to the same path, so one PDF is left at the end.
        auto done = pdf::export_ar_statement_pdf_full(input, folder() / "statement.pdf");
        if (!done) state.SkipWithError(done.error().message.c_str());
    }
}
// The reported time is the mean of just two passes.
BENCHMARK(BM_StatementReadsAndPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
