// Receivable and payable summaries and the cash book on a database of
// realistic size: 20 000 customers with 25 000 orders delivered on 50 000
// notes of 100 000 lines, 40 000 receipts (a quarter of them split over
// orders by allocations), 3 000 credit notes; 2 000 suppliers with 20 000
// purchase orders, 20 000 goods receipts and 20 000 payments; 100 000
// vouchers in the cash book over one year. Each benchmark reports how many
// statements one call runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/document_payments.h"
#include "db/b2b_ops/paid_amounts.h"
#include "db/b2b_ops/payable_summaries.h"
#include "db/connection.h"
#include "models/json_columns.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

// Rows get ids from 1 up to these counts, and references are computed as 1 + x % count, so they
// stay in range when a count changes.
constexpr int kCustomers = 20000;
constexpr int kOrders = 25000;
constexpr int kLinesPerOrder = 4;
constexpr int kNotesPerOrder = 2;  // each note delivers two of the four lines
constexpr int kReceipts = 40000;
constexpr int kCreditNotes = 3000;
constexpr int kSuppliers = 2000;
constexpr int kPurchaseOrders = 20000;
constexpr int kSupplierPayments = 20000;
constexpr int kCashBookVouchers = 100000;  // all vouchers together
constexpr int kUsers = 50;

// The expression is evaluated once and bound by reference, so a named result can still be used
// after the check. The do/while makes the macro a single statement, usable as the body of an if or
// a loop.
#define BENCH_CHECK(expr)                                                                 \
    do {                                                                                  \
        auto&& r_ = (expr);                                                               \
        if (!r_) {                                                                        \
            std::fprintf(stderr, "%s: %s\n", #expr, r_.error().full_text().c_str());      \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// "2025-MM-DD" for a day number 0..364 of 2025.
std::string day_text(int day) {
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    // The wrap keeps the month index inside the table. For day 59, January takes 31 and February
    // 28, which leaves 0 in month index 2: 2025-03-01.
    day %= 365;
    while (day >= kMonthDays[month]) day -= kMonthDays[month++];
    return fmt::format("2025-{:02}-{:02}", month + 1, day + 1);
}

template <class... A>
void run(db::Statement& st, A&&... args) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // has to come before the bind. The arguments follow the order of ?1, ?2 and so on in the SQL.
    st.reset();
    BENCH_CHECK(st.bind_all(std::forward<A>(args)...));
    BENCH_CHECK(st.run());
}

db::Statement prepare(db::Connection& c, std::string_view sql) {
    auto st = c.prepare(sql);
    BENCH_CHECK(st);
    return std::move(*st);
}

// Fills the database by fixed arithmetic with no random numbers, so two runs measure the same
// data. Parents go in before the rows that point to them, and one transaction spans the inserts,
// since committing row by row would make the setup very slow.
void populate(db::Connection& c) {
    BENCH_CHECK(c.exec("BEGIN"));
    auto customer = prepare(c,
        "INSERT INTO customers (id, name, company_name, credit_limit, payment_terms_days) "
        "VALUES (?1, ?2, ?3, ?4, ?5)");
    // Every third customer has a credit limit of 50,000,000 and the others 0, while the terms
    // cycle through 0, 15, 30 and 45 days. Customer 7 gets limit 0 and 45 days.
    for (int i = 1; i <= kCustomers; ++i)
        run(customer, std::int64_t(i), fmt::format("Khách {}", i), fmt::format("Công ty TNHH Số {}", i),
            std::int64_t(i % 3 ? 0 : 50'000'000), std::int64_t(i % 4 * 15));

    auto order = prepare(c,
        "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, subtotal, "
        "total_amount, created_by_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // A line is worth 2 x 100,000 = 200,000 before VAT, so the four lines give the order's
    // subtotal of 800,000 and, with 10% VAT, its total of 880,000.
    auto line = prepare(c,
        "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, delivered_qty, "
        "unit_price, net_unit_price, vat_percent, line_total) "
        "VALUES (?1, ?2, ?3, 'Vật tư', 2, 2, 100000, 100000, 10, 200000)");
    auto note = prepare(c,
        "INSERT INTO delivery_notes (id, dn_code, so_id, customer_id, delivery_date, status, "
        "einvoice_no) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    auto note_line = prepare(c,
        "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, ordered_qty, delivered_qty) "
        "VALUES (?1, ?2, 'Vật tư', 2, 2)");
    std::int64_t line_id = 0, note_id = 0;
    for (std::int64_t so = 1; so <= kOrders; ++so) {
        // 7919 shares no factor with 20,000, so the first 20,000 orders reach each customer once
        // and the last 5,000 give some a second order. Receipts and credit notes repeat this
        // formula to find the customer of an order, so the copies must change together.
        const std::int64_t cust = 1 + (so * 7919) % kCustomers;
        // Days stop at 299, so the notes 3 and 13 days later still fall in the same year and
        // day_text does not wrap them back to January.
        const int day = static_cast<int>((so * 37) % 300);
        run(order, so, fmt::format("SO-{}", so), cust, fmt::format("Khách {}", cust),
            std::string(so % 5 ? "delivered" : "partially_delivered"),
            std::int64_t(kLinesPerOrder * 200000), std::int64_t(kLinesPerOrder * 220000),
            fmt::format("user-{}", so % kUsers), day_text(day) + " 09:00:00");
        const std::int64_t first = line_id + 1;
        for (int l = 0; l < kLinesPerOrder; ++l) run(line, ++line_id, so, fmt::format("SKU-{}", line_id % 5000));
        for (int n = 0; n < kNotesPerOrder; ++n) {
            ++note_id;
            run(note, note_id, fmt::format("DN-{}", note_id), so, cust, day_text(day + 3 + n * 10),
                std::string(n ? "delivered" : "invoiced"), std::string(note_id % 3 ? "" : "HD"));
            // The number of lines must divide evenly by the number of notes, or the integer
            // division would leave the last lines undelivered.
            for (int l = 0; l < kLinesPerOrder / kNotesPerOrder; ++l)
                run(note_line, note_id, first + n * (kLinesPerOrder / kNotesPerOrder) + l);
        }
    }

    auto voucher = prepare(c,
        "INSERT INTO payment_records (id, direction, ref_type, ref_id, ref_code, partner_id, "
        "partner_name, amount, payment_date, method, bank_ref, note, confirmed_by, status) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
    auto allocation = prepare(c,
        "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) "
        "VALUES (?1, ?2, ?3, ?4)");
    std::int64_t voucher_id = 0;
    const char* kNotes[] = {"Thu tiền cọc", "Thanh toán đợt 2", "Chuyển khoản Vietcombank", "",
                            "Khách trả tiền mặt tại kho Hà Nội"};
    for (int i = 0; i < kReceipts; ++i) {
        // 104729 shares no factor with 25,000, so the first 25,000 receipts name each order once
        // and the other 15,000 name some of them again.
        const std::int64_t so = 1 + (std::int64_t(i) * 104729) % kOrders;
        const std::int64_t cust = 1 + (so * 7919) % kCustomers;
        // A split receipt has type "multi" and reference id 0; its orders are found only through
        // the allocation rows written below. The others point straight at one order.
        const bool split = i % 4 == 0;
        ++voucher_id;
        // Every fiftieth receipt is voided, 800 in total. Where its number is also a multiple of
        // 4, as with 0 and 100, the voided receipt still has allocations, so a query over
        // allocations has to test the voucher's status too.
        run(voucher, voucher_id, std::string("ar"), std::string(split ? "multi" : "so"),
            split ? std::int64_t(0) : so, fmt::format("SO-{}", so), cust,
            fmt::format("Công ty TNHH Số {}", cust), std::int64_t(300000), day_text(i % 365),
            std::string(i % 7 ? "bank_transfer" : "cash"), fmt::format("FT{:08}", i), std::string(kNotes[i % 5]),
            std::string("Kế toán Lan"), std::string(i % 50 ? "posted" : "voided"));
        if (split) {
            // The two parts, 200,000 and 100,000, add up to the receipt's 300,000. The second goes
            // to the next order, and 1 + so % kOrders turns order 25,000 back to order 1.
            run(allocation, voucher_id, std::string("so"), so, std::int64_t(200000));
            run(allocation, voucher_id, std::string("so"), 1 + so % kOrders, std::int64_t(100000));
        }
    }
    auto ticket = prepare(c,
        "INSERT INTO rma_tickets (rma_code, ticket_type, status, so_id, dn_id, customer_id, "
        "credit_note_amount, vendor_supplier_id) VALUES (?1, ?2, 'closed', ?3, ?4, ?5, ?6, ?7)");
    for (int i = 0; i < kCreditNotes; ++i) {
        const std::int64_t so = 1 + (std::int64_t(i) * 31) % kOrders;
        // Notes are numbered two per order, so order n has notes 2n - 1 and 2n, and so * 2 is its
        // second note. This holds only while kNotesPerOrder is 2.
        run(ticket, fmt::format("RMA-{}", i), std::string("sales_return_good"), so, so * 2,
            1 + (so * 7919) % kCustomers, std::int64_t(150000), std::optional<std::int64_t>{});
    }

    auto supplier = prepare(c,
        "INSERT INTO suppliers (id, name, company_name, payment_terms) VALUES (?1, ?2, ?3, '30 ngày')");
    for (int i = 1; i <= kSuppliers; ++i)
        run(supplier, std::int64_t(i), fmt::format("NCC {}", i), fmt::format("Công ty Cung ứng {}", i));
    auto po = prepare(c,
        "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, "
        "ap_due_date, total_amount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 2200000)");
    auto po_line = prepare(c,
        "INSERT INTO purchase_order_items (id, po_id, sku, item_name, ordered_qty, received_qty, "
        "unit_cost, line_total, vat_percent) VALUES (?1, ?2, ?3, 'Vật tư', 10, 10, 100000, 1000000, ?4)");
    auto receipt = prepare(c,
        "INSERT INTO goods_receipts (grn_code, po_id, receipt_date, total_received_value, lines_json) "
        "VALUES (?1, ?2, ?3, 2000000, ?4)");
    std::int64_t po_line_id = 0;
    for (std::int64_t id = 1; id <= kPurchaseOrders; ++id) {
        // 131 shares no factor with 2,000, so each supplier gets exactly ten purchase orders. The
        // supplier payments below use the same formula, which keeps a payment's partner equal to
        // its order's supplier.
        const std::int64_t sup = 1 + (id * 131) % kSuppliers;
        const int day = static_cast<int>((id * 17) % 300);
        // Every tenth order is cancelled. Because of the supplier formula these fall together:
        // suppliers 1, 11, 21 and so on have only cancelled orders, and the rest have none.
        run(po, id, fmt::format("PO-{}", id), sup, fmt::format("NCC {}", sup),
            std::string(id % 10 ? "received" : "cancelled"), day_text(day), day_text(day + 30));
        std::vector<GoodsReceiptLineSnapshot> lines;
        for (int l = 0; l < 2; ++l) {
            ++po_line_id;
            // The first line carries 10% VAT and the second 8%, so one order mixes two rates.
            run(po_line, po_line_id, id, fmt::format("SKU-{}", po_line_id % 5000), std::int64_t(l ? 8 : 10));
            // The snapshot repeats the purchase line's figures and is tied to it by po_item_id.
            // Two lines of 1,000,000 give the 2,000,000 written as the receipt's total, so a
            // change to quantity or cost must be made in all these places.
            GoodsReceiptLineSnapshot s;
            s.po_item_id = po_line_id;
            s.sku = fmt::format("SKU-{}", po_line_id % 5000);
            s.item_name = "Vật tư";
            s.received_qty = 10;
            s.unit_cost = 100000;
            s.line_value = 1000000;
            lines.push_back(s);
        }
        run(receipt, fmt::format("GRN-PO-{}-01", id), id, day_text(day + 5),
            serialize_goods_receipt_lines_json(lines));
    }
    for (int i = 0; i < kSupplierPayments; ++i) {
        // 7 shares no factor with 20,000, so each purchase order, cancelled ones included, gets
        // exactly one payment of 1,000,000.
        const std::int64_t id = 1 + (std::int64_t(i) * 7) % kPurchaseOrders;
        const std::int64_t sup = 1 + (id * 131) % kSuppliers;
        ++voucher_id;
        run(voucher, voucher_id, std::string("ap"), std::string("po"), id, fmt::format("PO-{}", id), sup,
            fmt::format("Công ty Cung ứng {}", sup), std::int64_t(1000000), day_text(i % 365),
            std::string(i % 9 ? "bank_transfer" : "offset"), fmt::format("UNC{:07}", i),
            std::string(kNotes[i % 5]), std::string("Kế toán Lan"), std::string("posted"));
    }
    // The rest of the cash book: expenses and refunds.
    while (voucher_id < kCashBookVouchers) {
        // Receipts and supplier payments have used ids 1 to 60,000, so this loop adds 40,000
        // vouchers. Those with an id divisible by 4, 10,000 of them, are refunds with a customer;
        // the expenses have no partner.
        ++voucher_id;
        const bool refund = voucher_id % 4 == 0;
        const std::int64_t cust = 1 + (voucher_id * 13) % kCustomers;
        run(voucher, voucher_id, std::string(refund ? "ar_refund" : "expense"),
            std::string(refund ? "customer" : "expense"), refund ? cust : std::int64_t(0), std::string(""),
            refund ? std::optional<std::int64_t>(cust) : std::nullopt,
            refund ? fmt::format("Công ty TNHH Số {}", cust) : std::string("Điện lực Hà Nội"),
            std::int64_t(50000), day_text(static_cast<int>(voucher_id % 365)), std::string("cash"),
            std::string(""), std::string(refund ? "Hoàn tiền thừa" : "Tiền điện văn phòng"),
            std::string("Kế toán Lan"), std::string("posted"));
    }
    BENCH_CHECK(c.exec("COMMIT"));
    // Gathers the statistics SQLite's planner uses to choose indexes and join order. It has to
    // follow the inserts, because statistics taken earlier would describe empty tables.
    BENCH_CHECK(c.exec("ANALYZE"));
}

struct Dataset {
    fs::path dir;
    db::SharedDatabase shared;
};

// Builds the database on the first call and hands the same one to every later caller, so the
// benchmarks must leave the data as they find it. Callers fetch it before their timed loop, which
// keeps the long setup out of the first benchmark's figure.
Dataset& dataset() {
    static Dataset d = [] {
        Dataset out;
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // string; afterwards it holds the real directory name.
        std::string tmpl = (fs::temp_directory_path() / "zarem-bench-sum-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        out.dir = tmpl;
        auto shared = db::open_database_at_path(out.dir / "bench.db", StorageMode::Online);
        BENCH_CHECK(shared);
        out.shared = *shared;
        // The lock lasts only until this initialiser returns. The benchmarks then take it again
        // for their own work.
        auto guard = db::lock_database(out.shared);
        BENCH_CHECK(guard);
        populate(**guard);
        return out;
    }();
    static const bool cleanup_registered = [] {
        // atexit accepts a plain function without captures, so the path is copied into static
        // storage that the handler can read.
        static char dir[4096];
        std::snprintf(dir, sizeof dir, "%s", d.dir.c_str());
        // Setting the variable to any value, even an empty one, keeps the directory after the run.
        if (!std::getenv("ZAREM_BENCH_KEEP_DB"))
            std::atexit([] { std::error_code ec; fs::remove_all(dir, ec); });
        return true;
    }();
    (void)cleanup_registered;
    return d;
}

// Statements one call starts.
template <class F>
int count_statements(F&& f) {
    // Installs a counting hook on the connection, runs f, then removes the hook. The lock is
    // dropped before f runs, because f works on the same shared database and may need to lock it
    // itself. The hook holds a pointer to this local counter, so it must be removed before the
    // function returns.
    int count = 0;
    {
        auto g = db::lock_database(dataset().shared);
        sqlite3_trace_v2((*g)->raw(), SQLITE_TRACE_STMT,
                         [](unsigned, void* n, void*, void*) { return ++*static_cast<int*>(n), 0; },
                         &count);
    }
    f();
    auto g = db::lock_database(dataset().shared);
    sqlite3_trace_v2((*g)->raw(), 0, nullptr, nullptr);
    return count;
}

// Prints, once per benchmark, the time each statement of one call took and
// the first words of its text, so a slow statement stands out.
template <class F>
void print_statement_times(const char* title, F&& f) {
    // Collects the rows while f runs and prints them only after the hook is gone, so output does
    // not mix with the measured work.
    struct Log {
        std::vector<std::pair<double, std::string>> rows;
    } log;
    {
        auto g = db::lock_database(dataset().shared);
        // SQLite reports a statement when it finishes, passing the statement and a pointer to its
        // run time in nanoseconds. Dividing by 1e6 gives milliseconds: 2,500,000 becomes 2.5. The
        // text is copied because the statement may be finalized before the log is printed.
        sqlite3_trace_v2(
            (*g)->raw(), SQLITE_TRACE_PROFILE,
            [](unsigned, void* self, void* stmt, void* ns) {
                const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
                static_cast<Log*>(self)->rows.emplace_back(
                    double(*static_cast<sqlite3_int64*>(ns)) / 1e6, sql ? sql : "");
                return 0;
            },
            &log);
    }
    f();
    {
        auto g = db::lock_database(dataset().shared);
        sqlite3_trace_v2((*g)->raw(), 0, nullptr, nullptr);
    }
    std::fprintf(stderr, "\n== %s ==\n", title);
    for (const auto& [ms, sql] : log.rows)
        std::fprintf(stderr, "%9.1f ms  %.110s\n", ms, sql.c_str());
}

// Times the call, then makes it twice more outside the loop, once to count statements and once to
// time them, so the tracing hooks add nothing to the measured time. A failed call ends the
// benchmark before any counter is set.
template <class F>
void bench_list(benchmark::State& state, const char* title, F&& call) {
    auto& d = dataset();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto r = call(d.shared);
        if (!r) {
            state.SkipWithError(r.error().message.c_str());
            return;
        }
        rows = r->size();
        benchmark::DoNotOptimize(r->data());
    }
    state.counters["rows"] = double(rows);
    state.counters["queries"] = count_statements([&] { (void)call(d.shared); });
    print_statement_times(title, [&] { (void)call(d.shared); });
}

void BM_ReceivableSummariesAll(benchmark::State& state) {
    bench_list(state, "BM_ReceivableSummariesAll", [](const db::SharedDatabase& s) { return b2b::load_customer_credit_summaries_all(s); });
}
// The fixed iteration count also matters for the output: left to itself the library may call the
// function several times to find a count, and the statement table would be printed on each of
// those calls.
BENCHMARK(BM_ReceivableSummariesAll)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReceivableSummariesOneSalesUser(benchmark::State& state) {
    bench_list(state, "BM_ReceivableSummariesOneSalesUser", [](const db::SharedDatabase& s) {
        // Orders are spread over 50 creators by so % 50, so "user-7" created 500 of the 25,000.
        return b2b::load_customer_credit_summaries_for_role(s, UserRole::Sales, "user-7");
    });
}
BENCHMARK(BM_ReceivableSummariesOneSalesUser)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PayableSummaries(benchmark::State& state) {
    bench_list(state, "BM_PayableSummaries", [](const db::SharedDatabase& s) { return b2b::compute_supplier_ap_summaries(s); });
}
BENCHMARK(BM_PayableSummaries)->Unit(benchmark::kMillisecond)->Iterations(5);

// The baselines: one grouped statement over the same tables and the same
// conditions, giving each partner's totals (ordered, delivered with the
// order's discount shared and VAT added, received, refunded or paid, credit
// notes, and the money set against each order summed per partner) without
// building records or ageing the balance.
const std::string& bare_receivables_sql() {
    // Each branch returns the same seven columns in the same order, with 0 where it has nothing to
    // say, and the outer query sums them per customer. Joining the tables directly would repeat an
    // order's total for each of its notes and receipts. It must be UNION ALL: a plain UNION would
    // merge two equal receipts of 300,000 from one customer into one. The 1.0 factor forces real
    // division, and the subtotal test avoids dividing by zero. A delivered line here gives 2 x
    // 100,000 x 1.1 = 220,000.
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

// It reads less than the summaries must: the receipts' stored totals
// without their lines or the VAT of the order lines, no order received
// without a receipt, vouchers without the test of a cancelled order, and
// only allocated money set against orders.
const std::string& bare_payables_sql() {
    // Built like the receivables query, with six columns per branch. In the credit branch the
    // vendor of a ticket takes precedence over its supplier, and a ticket with neither is left
    // out. The generated supplier payments have no allocations, so the on_orders sum is 0 on this
    // data.
    static const std::string sql = fmt::format(
        "SELECT supplier_id, SUM(ordered), SUM(received), SUM(paid), SUM(credit), SUM(on_orders), COUNT(*) FROM ("
        "SELECT po.supplier_id AS supplier_id, po.total_amount AS ordered, 0 AS received, 0 AS paid, "
        "0 AS credit, 0 AS on_orders FROM purchase_orders po "
        "WHERE po.supplier_id IS NOT NULL AND po.status <> 'cancelled' "
        "UNION ALL "
        "SELECT po.supplier_id, 0, gr.total_received_value, 0, 0, 0 FROM goods_receipts gr "
        "JOIN purchase_orders po ON po.id = gr.po_id "
        "WHERE po.supplier_id IS NOT NULL AND po.status <> 'cancelled' "
        "UNION ALL "
        "SELECT p.partner_id, 0, 0, p.amount, 0, 0 FROM payment_records p "
        "WHERE p.direction = 'ap' AND p.partner_id IS NOT NULL AND {0} "
        "UNION ALL "
        "SELECT COALESCE(vendor_supplier_id, supplier_id), 0, 0, 0, credit_note_amount, 0 FROM rma_tickets "
        "WHERE status <> 'cancelled' AND (ticket_type = 'rtv' OR closure_outcome = 'vendor_ap_credit') "
        "AND COALESCE(vendor_supplier_id, supplier_id) IS NOT NULL "
        "UNION ALL "
        "SELECT p.partner_id, 0, 0, 0, 0, a.allocated_amount FROM payment_allocations a "
        "JOIN payment_records p ON p.id = a.payment_id JOIN purchase_orders po ON po.id = a.ref_id "
        "WHERE p.direction = 'ap' AND p.partner_id IS NOT NULL AND {0} "
        "AND LOWER(TRIM(a.ref_type)) IN ('po', 'purchase_order') AND po.status <> 'cancelled'"
        ") GROUP BY supplier_id",
        zarem::b2b::kVoucherCountsSql);
    return sql;
}

// Locking and preparing happen inside the timed loop, so the figure covers a complete call from
// SQL text to the last row, as a caller would pay for it.
void bench_bare(benchmark::State& state, const std::string& sql) {
    auto& d = dataset();
    std::int64_t rows = 0;
    for (auto _ : state) {
        auto g = db::lock_database(d.shared);
        auto st = (*g)->prepare(sql);
        if (!st) {
            state.SkipWithError(st.error().message.c_str());
            return;
        }
        // Cleared on each pass, so the counter reports the rows of one run and not the total over
        // the iterations.
        rows = 0;
        std::int64_t sum = 0;
        while (*st->step()) {
            ++rows;
            // Seven columns are the whole payables row; the receivables row has an eighth, the
            // count, which is not read. The sum itself means nothing: it makes the loop fetch the
            // values, and DoNotOptimize keeps the compiler from dropping that work.
            for (int c = 0; c < 7; ++c) sum += sqlite3_column_int64(st->raw(), c);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = double(rows);
}
void BM_ReceivableBareGroupedSql(benchmark::State& state) { bench_bare(state, bare_receivables_sql()); }
BENCHMARK(BM_ReceivableBareGroupedSql)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_PayableBareGroupedSql(benchmark::State& state) { bench_bare(state, bare_payables_sql()); }
BENCHMARK(BM_PayableBareGroupedSql)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CashBookAll(benchmark::State& state) {
    bench_list(state, "BM_CashBookAll", [](const db::SharedDatabase& s) {
        return b2b::list_payment_records_filtered(s, b2b::PaymentRecordFilter{});
    });
}
BENCHMARK(BM_CashBookAll)->Unit(benchmark::kMillisecond)->Iterations(5);

// March covers day numbers 59 to 89. Voucher dates cycle evenly through the year, so about one
// voucher in twelve falls in the range.
void BM_CashBookOneMonth(benchmark::State& state) {
    bench_list(state, "BM_CashBookOneMonth", [](const db::SharedDatabase& s) {
        b2b::PaymentRecordFilter f;
        f.date_from = "2025-03-01";
        f.date_to = "2025-03-31";
        return b2b::list_payment_records_filtered(s, f);
    });
}
BENCHMARK(BM_CashBookOneMonth)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CashBookOneMonthReceipts(benchmark::State& state) {
    bench_list(state, "BM_CashBookOneMonthReceipts", [](const db::SharedDatabase& s) {
        b2b::PaymentRecordFilter f;
        f.date_from = "2025-03-01";
        f.date_to = "2025-03-31";
        // Leaves only customer receipts: supplier payments, refunds and expenses carry other
        // directions.
        f.direction = "ar";
        return b2b::list_payment_records_filtered(s, f);
    });
}
BENCHMARK(BM_CashBookOneMonthReceipts)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CashBookTextSearch(benchmark::State& state) {
    bench_list(state, "BM_CashBookTextSearch", [](const db::SharedDatabase& s) {
        b2b::PaymentRecordFilter f;
        // The stored note reads "Khách trả tiền mặt tại kho Hà Nội", with accents and with other
        // words between the two pairs searched for, so a plain substring test would not find it.
        // It stands on 8,000 receipts and 4,000 supplier payments.
        f.search = "tien mat ha noi";
        return b2b::list_payment_records_filtered(s, f);
    });
}
BENCHMARK(BM_CashBookTextSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CashBookSearchInOneMonth(benchmark::State& state) {
    bench_list(state, "BM_CashBookSearchInOneMonth", [](const db::SharedDatabase& s) {
        b2b::PaymentRecordFilter f;
        f.date_from = "2025-03-01";
        f.date_to = "2025-03-31";
        // Receipt references are FT and eight digits, so this text begins those from FT00010000 to
        // FT00019999: 10,000 receipts over the year, of which the date range leaves about one in
        // twelve.
        f.search = "FT0001";
        return b2b::list_payment_records_filtered(s, f);
    });
}
BENCHMARK(BM_CashBookSearchInOneMonth)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
