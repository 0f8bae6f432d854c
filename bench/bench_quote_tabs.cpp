// What the UI thread does when a 100,000-row load of the quotation or the
// sales-order list lands: the index built by the background task is moved
// into the panel, filtered once, and the page handed to the table model.
// Beside it, the background index build the load itself runs, and the bare
// filter pass, for comparison.
#include <benchmark/benchmark.h>

#include "bench_app.h"

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/quote_builder/list/quote_list_panel.h"
#include "ui/quote_builder/list/so_list_panel.h"

namespace {

using namespace zarem;
using namespace zarem::ui::quote_builder;

constexpr std::size_t kRows = 100'000;
// Fixed, so that the index does not depend on the day of the run.
constexpr const char* kToday = "2026-03-10";
const char* kFamily[] = {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Đặng", "Bùi", "Đỗ"};

// Has to run before a panel is created, because Qt widgets need an existing application object.
// The benchmarks that only build or filter an index do without it.
void ensure_app() { bench::ensure_offscreen_app("bench_quote_tabs"); }

// Rows are derived from their position alone, so each run loads the same list, with ids falling
// from 100,000 to 1.
std::vector<Quote> quotes() {
    std::vector<Quote> out;
    out.reserve(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        Quote q;
        q.id = static_cast<std::int64_t>(kRows - i);
        q.quote_code = fmt::format("BG-202603{:02}-{:03}", i % 28 + 1, i % 1000);
        q.version = static_cast<std::int32_t>(i % 3 + 1);
        q.customer_name = fmt::format("Công ty TNHH {} {}", kFamily[i % 8], i % 97);
        q.status = static_cast<QuoteStatus>(i % kQuoteStatusCount);
        q.issue_date = fmt::format("2026-02-{:02}", i % 28 + 1);
        q.valid_until = fmt::format("2026-03-{:02}", i % 28 + 1);
        q.created_by_id = fmt::format("user-{}", i % 20);
        q.created_by_name = fmt::format("Nhân viên {}", i % 20);
        // Widened before multiplying; amounts run from 0 on row 0 to 99,999,000 on the last.
        q.total_amount = static_cast<std::int64_t>(i) * 1000;
        out.push_back(std::move(q));
    }
    return out;
}

// Fills default rows in place. The five statuses, three deposit amounts and two deposit states
// cycle independently and give 30 combinations.
std::vector<b2b::SalesOrderListRow> orders() {
    const char* statuses[] = {"confirmed", "partially_delivered", "delivered", "completed", "cancelled"};
    std::vector<b2b::SalesOrderListRow> out(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        SalesOrder& o = out[i].order;
        o.id = static_cast<std::int64_t>(kRows - i);
        o.so_code = fmt::format("SO-202603{:02}-{:03}", i % 28 + 1, i % 1000);
        o.customer_name = fmt::format("Công ty TNHH {} {}", kFamily[i % 8], i % 97);
        o.status = statuses[i % 5];
        o.deposit_required = (i % 3) * 1'000'000;
        o.deposit_status = i % 2 ? "partial" : "paid";
        o.total_amount = 30'000'000;
        o.tot_ord = 10;
    }
    return out;
}

// Built on first use and then kept as a const master: the apply benchmark copies it and the bare
// filter reads it directly, so both work on identical rows.
const QuoteListIndex& quote_index() {
    static const QuoteListIndex index = [] {
        QuoteListIndex i;
        i.load(quotes(), "user-3", kToday);
        return i;
    }();
    return index;
}

// The sales-order counterpart, likewise built once and never changed afterwards.
const SoListIndex& so_index() {
    static const SoListIndex index = [] {
        SoListIndex i;
        i.load(orders());
        return i;
    }();
    return index;
}

// UI thread: index moved in, first filter, model reset and the page's buttons.
void BM_QuoteTabApplyLoad(benchmark::State& state) {
    ensure_app();
    QuoteListPanel panel({{}, {}, {}, [] { return false; }});
    // The same user the index was loaded for, so panel and index agree on whose quotations are the
    // user's own.
    panel.set_user(UserRole::Manager, "user-3");
    for (auto _ : state) {
        // Applying consumes the index by move, so each iteration needs its own copy. Copying
        // 100,000 rows is no work of the UI thread and would blur the result, so the clock stops
        // for it. The first call also builds the master here, outside the timing.
        state.PauseTiming();
        QuoteListIndex copy = quote_index();
        state.ResumeTiming();
        panel.apply_state(QuoteListState{}, std::move(copy));
        // Reads the panel's filtered rows after the load has been applied.
        benchmark::DoNotOptimize(panel.filtered().size());
    }
}
// The count is fixed because paused time does not count towards the library's minimum run time;
// left to itself it could repeat the costly copy many times over.
BENCHMARK(BM_QuoteTabApplyLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

// Background: what the load task adds to the query.
void BM_QuoteTabIndexBuild(benchmark::State& state) {
    // The rows are generated once before the loop, so only building the index is timed, without
    // any query.
    const auto rows = quotes();
    for (auto _ : state) {
        QuoteListIndex index;
        index.load(rows, "user-3", kToday);
        benchmark::DoNotOptimize(index.counts().all);
    }
}
BENCHMARK(BM_QuoteTabIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// Baseline: the bare filter pass over the same rows.
void BM_QuoteTabBareFilter(benchmark::State& state) {
    // Taken by reference: filtering works on a const index, so no copy is needed here.
    const QuoteListIndex& index = quote_index();
    for (auto _ : state) {
        // A default filter carries no search text, so this is the pass without a typed search.
        auto rows = index.filter(QuoteListFilter{});
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_QuoteTabBareFilter)->Unit(benchmark::kMillisecond);

void BM_SoTabApplyLoad(benchmark::State& state) {
    ensure_app();
    SoListPanel panel({{}, {}, {}, [] { return false; }});
    panel.set_role(UserRole::Manager);
    for (auto _ : state) {
        // As for quotations, the copy that apply_state will consume is made while the clock is
        // stopped.
        state.PauseTiming();
        SoListIndex copy = so_index();
        state.ResumeTiming();
        // The extras are empty, so the timing covers the orders alone, without side data.
        panel.apply_state(SoListState{}, std::move(copy), SoListExtras{});
        benchmark::DoNotOptimize(panel.filtered().size());
    }
}
BENCHMARK(BM_SoTabApplyLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SoTabIndexBuild(benchmark::State& state) {
    const auto rows = orders();
    for (auto _ : state) {
        // Declared inside the loop, so each iteration builds from an empty index, and freeing it
        // is timed too.
        SoListIndex index;
        index.load(rows);
        benchmark::DoNotOptimize(index.counts().all);
    }
}
BENCHMARK(BM_SoTabIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SoTabBareFilter(benchmark::State& state) {
    const SoListIndex& index = so_index();
    for (auto _ : state) {
        // No chip and no search text, the counterpart of the default quotation filter.
        auto rows = index.filter(std::nullopt, "");
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_SoTabBareFilter)->Unit(benchmark::kMillisecond);

}  // namespace
