// The receivables tab after a key stroke in its search over 20,000 customer
// summaries: the matching rows, the four sums, the page of the table and the
// tab drawn again (goal under 50 ms), beside a bare scan of the same folded
// names with the same sums.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench_app.h"
#include "bench_data_folder.h"
#include "db/connection.h"
#include "ui/finance/aging_tabs.h"
#include "ui/finance/finance_view.h"
#include "utils/search.h"
#include "utils/text.h"

namespace {

using namespace zarem;
using namespace zarem::ui::finance;
namespace fs = std::filesystem;

// Qt needs the application object before any widget exists, so this has to run before a
// FinanceView is made.
void ensure_app() { bench::ensure_offscreen_app("bench_finance_aging"); }

// The view needs a database to be constructed, but the customers shown come from summaries() and
// not from here.
const db::SharedDatabase& database() {
    static db::SharedDatabase shared = [] {
        auto opened =
            db::open_database_at_path(bench::run_data_folder("aging") / "rovuda.db", StorageMode::Offline);
        if (!opened) std::abort();
        return *opened;
    }();
    return shared;
}

// Each figure repeats with its own period, so zero and non-zero values meet in many combinations
// and do not add up to a real account. Customer 77, for example, has nothing outstanding,
// 2,000,000 overdue and an advance of 250,000.
FinanceLoadResult summaries() {
    FinanceLoadResult r;
    for (int i = 1; i <= 20000; ++i) {
        CustomerCreditSummary s;
        s.customer_id = i;
        s.customer_name = "Công ty Ánh Dương " + std::to_string(i);
        s.credit_limit = (i % 5) * 10'000'000;
        s.outstanding_ar = (i % 7) * 3'000'000;
        s.overdue_ar = (i % 3) * 1'000'000;
        s.open_so_count = i % 2;
        s.bucket_31_60 = (i % 4) * 500'000;
        s.bucket_over_60 = (i % 6) * 400'000;
        s.undelivered_so_backlog = (i % 9) * 100'000;
        s.customer_advance_credit = i % 11 == 0 ? 250'000 : 0;
        s.excess_over_orders = i % 13 == 0 ? 90'000 : 0;
        r.customer_summaries.push_back(s);
        Customer c;
        c.id = i;
        c.name = "Khách " + std::to_string(i);
        c.company_name = s.customer_name;
        // Adding the counter to 10,000,000 keeps every tax code and phone number at ten digits,
        // such as 0310000001 for the first customer.
        c.tax_code = "03" + std::to_string(10'000'000 + i);
        c.phone = "09" + std::to_string(10'000'000 + i);
        r.customers_by_id[i] = c;
    }
    return r;
}

// One key stroke: the view rebuilds its page, then the tab (built once) is
// updated from it.
void BM_ArTabAfterKeystroke(benchmark::State& state) {
    ensure_app();
    FinanceView view(database(), UserRole::Sales);
    view.role = UserRole::Admin;
    view.tab = FinanceTab::Receivables;
    // Hands the lists over as a finished load. The filter and page size are set afterwards, so the
    // loop runs with these values whatever applying the load has set.
    view.apply_finance_load_result(view.load_generation.begin(), summaries());
    view.ar_filter = ArAgingFilter::All;
    view.ar_page.page_size = static_cast<std::size_t>(state.range(0));
    // Two texts take turns, so the search really changes on each pass.
    const QString texts[] = {QStringLiteral("anh duong 1"), QStringLiteral("anh duong 12")};
    int n = 0;
    for (auto _ : state) {
        {
            // Without the blocker, setText would emit its change signal and anything connected to
            // it would run as well. The refresh and the drawing are called by hand below instead.
            const QSignalBlocker block(view.ar_search_input);
            view.ar_search_input->setText(texts[n++ % 2]);
        }
        // Must come before the drawing, which shows the page this call builds.
        view.refresh_ar_aging_rows();
        view.render_finance_view();
        // No event loop runs here, so widgets given to deleteLater would pile up from pass to
        // pass. Deferred deletes are sent by name because a plain sendPostedEvents can leave them
        // waiting. The clock is stopped meanwhile.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArTabAfterKeystroke)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

// Bare: the folded names scanned with a plain find, the same sums taken.
void BM_ArKeystrokeBareScan(benchmark::State& state) {
    const FinanceLoadResult r = summaries();
    std::vector<std::string> folded;
    // Folded once before the loop and in the order of the summaries, so index i means the same
    // customer in both lists.
    for (const auto& s : r.customer_summaries) folded.push_back(fold_search_text(s.customer_name));
    const std::string queries[] = {fold_search_text("anh duong 1"), fold_search_text("anh duong 12")};
    int n = 0;
    for (auto _ : state) {
        const std::string& q = queries[n++ % 2];
        std::int64_t outstanding = 0, overdue = 0, old = 0, advance = 0;
        std::size_t matching = 0;
        for (std::size_t i = 0; i < folded.size(); ++i) {
            // The text is looked up as one piece, so "anh duong 1" finds every number starting
            // with 1, 11,111 customers, and "anh duong 12" finds 1,111.
            if (folded[i].find(q) == std::string::npos) continue;
            const auto& s = r.customer_summaries[i];
            ++matching;
            // Negative amounts count as zero row by row, so one customer's credit would not reduce
            // what the others owe.
            outstanding += std::max<std::int64_t>(s.outstanding_ar, 0);
            overdue += std::max<std::int64_t>(s.overdue_ar, 0);
            old += std::max<std::int64_t>(s.bucket_over_60, 0);
            advance += std::max<std::int64_t>(s.customer_advance_credit, 0);
        }
        // All five results go into one value, so the compiler cannot drop any of the sums.
        benchmark::DoNotOptimize(matching + outstanding + overdue + old + advance);
    }
}
BENCHMARK(BM_ArKeystrokeBareScan)->Unit(benchmark::kMillisecond);

}  // namespace
