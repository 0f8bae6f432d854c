// The finance view's full load over a large file (100,000 vouchers, 20,000
// customers, 20,000 sales orders and 20,000 delivery notes; goal under 3 s
// off the UI thread), beside the bare reads of the same tables; the step the
// UI thread takes when the result arrives (goal under 50 ms); an AR page
// rebuilt after a key stroke over 20,000 summaries (goal under 50 ms, no
// query).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench_app.h"
#include "bench_data_folder.h"
#include "db/connection.h"
#include "db/business_records.h"
#include "ui/finance/cash_book_tab.h"
#include "ui/finance/einvoice_profit_tab.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/logic/cash_book.h"

namespace {

using namespace zarem;
using namespace zarem::ui::finance;
namespace fs = std::filesystem;

void ensure_app() { bench::ensure_offscreen_app("bench_finance_view"); }

const db::SharedDatabase& database() {
    static db::SharedDatabase shared = [] {
        auto opened =
            db::open_database_at_path(bench::run_data_folder("finance") / "rovuda.db", StorageMode::Offline);
        if (!opened) std::abort();
        auto db = db::lock_database(*opened);
        const char* seed =
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO customers (id, name, company_name, tax_code, phone, credit_limit, payment_terms_days) "
            "SELECT i, 'Khách ' || i, 'Công ty Ánh Dương ' || i, printf('03%08d', i), printf('09%08d', i), "
            "(i % 5) * 10000000, 30 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, subtotal, total_amount, "
            "paid_amount, created_at) SELECT i, 'SO-' || i, i, 'Công ty Ánh Dương ' || i, "
            "CASE i % 3 WHEN 0 THEN 'delivered' ELSE 'confirmed' END, 10000000, 11000000, (i % 4) * 2000000, "
            "printf('2026-%02d-%02d 09:00:00', i % 12 + 1, i % 28 + 1) FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO sales_order_items (so_id, item_name, ordered_qty, delivered_qty, unit_price, "
            "net_unit_price, line_total, vat_percent) SELECT i, 'Máy bơm', 10, i % 11, 1000000, 1000000, "
            "10000000, 10 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, customer_id, customer_name, delivery_date, "
            "status) SELECT i, 'DN-' || i, i, 'SO-' || i, i, 'Công ty Ánh Dương ' || i, "
            "printf('2026-%02d-%02d', i % 12 + 1, i % 28 + 1), CASE i % 5 WHEN 0 THEN 'invoiced' ELSE 'delivered' END "
            "FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
            "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, partner_name, amount, "
            "payment_date, method, note) SELECT 'ar', 'so', i % 20000 + 1, 'SO-' || (i % 20000 + 1), i % 20000 + 1, "
            "'Công ty Ánh Dương ' || (i % 20000 + 1), 500000, printf('2026-%02d-%02d', i % 12 + 1, i % 28 + 1), "
            "CASE i % 3 WHEN 0 THEN 'cash' ELSE 'bank_transfer' END, 'Thu tiền đợt ' || (i % 3) FROM n;"
            "COMMIT;";
        if (!(*db)->exec(seed)) std::abort();
        return *opened;
    }();
    return shared;
}

void BM_FinanceFullLoad(benchmark::State& state) {
    const auto& shared = database();
    for (auto _ : state) {
        auto result = load_finance_data(shared, {}, "", "");
        if (!result) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FinanceFullLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The e-invoice tab's own part, read beside the full load: its orders,
// notes, return adjustments, report and settings (the full load above is
// its baseline; the bare reads below the floor of both).
void BM_FinanceEinvoicePart(benchmark::State& state) {
    const auto& shared = database();
    for (auto _ : state) {
        auto result = load_finance_einvoice_part(shared, "", "");
        if (!result) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FinanceEinvoicePart)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same tables read bare, every row stepped and nothing built.
void BM_FinanceBareReads(benchmark::State& state) {
    const auto& shared = database();
    for (auto _ : state) {
        auto db = db::lock_database(shared);
        std::int64_t rows = 0;
        for (const char* sql : {"SELECT * FROM payment_records ORDER BY payment_date DESC, id DESC",
                                "SELECT * FROM customers", "SELECT * FROM sales_orders",
                                "SELECT * FROM sales_order_items", "SELECT * FROM delivery_notes",
                                "SELECT * FROM delivery_note_items"}) {
            auto st = (*db)->prepare(sql);
            while (*st->step()) ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FinanceBareReads)->Unit(benchmark::kMillisecond)->Iterations(3);

const FinanceLoadResult& loaded() {
    static FinanceLoadResult r = *load_finance_data(database(), {}, "", "");
    return r;
}

// What the UI thread does with a finished load.
void BM_FinanceApplyOnUiThread(benchmark::State& state) {
    ensure_app();
    FinanceView view(database(), UserRole::Sales);
    view.role = UserRole::Admin;
    for (auto _ : state) {
        state.PauseTiming();
        FinanceLoadResult copy = loaded();
        const auto generation = view.load_generation.begin();
        state.ResumeTiming();
        view.apply_finance_load_result(generation, std::move(copy));
    }
}
BENCHMARK(BM_FinanceApplyOnUiThread)->Unit(benchmark::kMillisecond)->Iterations(5);

// A key stroke in the AR search: the page rebuilt from the loaded lists.
void BM_ArPageAfterKeystroke(benchmark::State& state) {
    ensure_app();
    FinanceView view(database(), UserRole::Sales);
    view.role = UserRole::Admin;
    view.apply_finance_load_result(view.load_generation.begin(), loaded());
    view.ar_filter = ArAgingFilter::All;
    {
        const QSignalBlocker block(view.ar_search_input);
        view.ar_search_input->setText(QStringLiteral("anh duong 12"));
    }
    for (auto _ : state) {
        view.refresh_ar_aging_rows();
        benchmark::DoNotOptimize(view.ar_page_rows);
    }
}
BENCHMARK(BM_ArPageAfterKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The cash book's reader over 100,000 vouchers, unfiltered and for one
// month, beside the bare SELECT of the same rows and columns in the same order
// (each column of each row stepped over, no record built).
void BM_CashBookReaderAll(benchmark::State& state) {
    const auto& shared = database();
    for (auto _ : state) {
        auto rows = load_cash_book(shared, {});
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_CashBookReaderAll)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CashBookBareAll(benchmark::State& state) {
    const auto& shared = database();
    const std::string sql = "SELECT " + std::string(db::kPaymentRecordColumns) +
                            " FROM payment_records ORDER BY payment_date DESC, id DESC";
    for (auto _ : state) {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(sql);
        // Every column is reached, as the reader reaches them: reading only
        // the id would be answered from the date index without the table row.
        std::int64_t n = 0;
        while (*st->step())
            for (int c = 0; c < st->column_count(); ++c) n += st->column_type(c);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CashBookBareAll)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CashBookReaderOneMonth(benchmark::State& state) {
    const auto& shared = database();
    CashBookQuery month;
    month.from_date = "2026-03-01";
    month.to_date = "2026-03-31";
    for (auto _ : state) {
        auto rows = load_cash_book(shared, month);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_CashBookReaderOneMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CashBookBareOneMonth(benchmark::State& state) {
    const auto& shared = database();
    const std::string sql = "SELECT " + std::string(db::kPaymentRecordColumns) +
                            " FROM payment_records WHERE substr(payment_date, 1, 10) >= ?1 AND "
                            "substr(payment_date, 1, 10) <= ?2 ORDER BY payment_date DESC, id DESC";
    for (auto _ : state) {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(sql);
        (void)st->bind(1, std::string_view("2026-03-01"));
        (void)st->bind(2, std::string_view("2026-03-31"));
        // Every column is reached, as the reader reaches them: reading only
        // the id would be answered from the date index without the table row.
        std::int64_t n = 0;
        while (*st->step())
            for (int c = 0; c < st->column_count(); ++c) n += st->column_type(c);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CashBookBareOneMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

// The four cards over every loaded voucher, once per load.
void BM_CashBookTotals100k(benchmark::State& state) {
    const auto& entries = loaded().cash_entries;
    for (auto _ : state) benchmark::DoNotOptimize(compute_cash_book_totals(entries));
}
BENCHMARK(BM_CashBookTotals100k)->Unit(benchmark::kMillisecond);

// Drawing the cash-book tab with a page of 100 vouchers: the tab is built
// once, then each turn of the page redraws its 100 rows.
void BM_CashBookPageOf100(benchmark::State& state) {
    ensure_app();
    FinanceView view(database(), UserRole::Sales);
    view.role = UserRole::Admin;
    view.apply_finance_load_result(view.load_generation.begin(), loaded());
    view.cash_page = {0, 100};
    view.render_finance_view();
    std::size_t turn = 0;
    for (auto _ : state) {
        view.cash_page = {++turn % 2, 100};
        view.render_finance_view();
        // The event loop turns between two clicks, as in the program: the
        // replaced rows go, the layouts settle.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CashBookPageOf100)->Unit(benchmark::kMillisecond)->Iterations(10);

// The profit/VAT tab drawn again with the same inputs and a page turned: its
// rows come from the view's cache, beside the rows worked out from every
// loaded note, which each redraw did before.
void BM_ProfitTabRedraw(benchmark::State& state) {
    ensure_app();
    FinanceView view(database(), UserRole::Sales);
    view.role = UserRole::Admin;
    view.tab = FinanceTab::EinvoiceProfit;
    view.apply_finance_load_result(view.load_generation.begin(), loaded());
    (void)view.einvoice_rows_for_inputs();
    view.render_finance_view();
    std::size_t turn = 0;
    for (auto _ : state) {
        view.einvoice_page.page_index = ++turn % 2;
        view.render_finance_view();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["notes"] = static_cast<double>(view.delivery_notes.size());
}
BENCHMARK(BM_ProfitTabRedraw)->Unit(benchmark::kMillisecond)->Iterations(10);

// A box ticked on the profit/VAT tab: the page's boxes and buttons are
// updated, its rows kept.
void BM_ProfitTabTick(benchmark::State& state) {
    ensure_app();
    FinanceView view(database(), UserRole::Sales);
    view.role = UserRole::Admin;
    view.tab = FinanceTab::EinvoiceProfit;
    view.apply_finance_load_result(view.load_generation.begin(), loaded());
    view.render_finance_view();
    const std::int64_t id = view.einvoice_rows_for_inputs().rows.front().note->note.id;
    for (auto _ : state) {
        if (view.einvoice_selection.contains(id))
            view.einvoice_selection.erase(id);
        else
            view.einvoice_selection.insert(id);
        view.render_finance_view();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProfitTabTick)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ProfitRowsFromEveryNote(benchmark::State& state) {
    const FinanceLoadResult& r = loaded();
    const EinvoiceOrderIndex index = build_einvoice_order_index(r.sales_orders);
    for (auto _ : state)
        benchmark::DoNotOptimize(einvoice_profit_rows(r.delivery_notes, EinvoiceListFilter{}, "", "", "", index));
}
BENCHMARK(BM_ProfitRowsFromEveryNote)->Unit(benchmark::kMillisecond)->Iterations(10);


}  // namespace
