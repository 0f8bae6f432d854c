// The backorders list over 100,000 shortage lines: the per-load cache
// (haystacks and gates, once), a search key stroke over it with the page cut,
// the same key stroke typed into the real view (filter, page, the page's
// suggestions and the table model's rows), the eligible selection across
// every page, and the bare pass over the same lines (folding each line per
// key stroke) as the baseline.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>

#include "bench_app.h"
#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/procurement/backorders_tab.h"
#include "ui/procurement/logic/backorder_rules.h"
#include "ui/procurement/procurement_view.h"
#include "utils/search.h"

namespace {

using namespace zarem;
using namespace zarem::ui::procurement;

const std::vector<b2b::StockShortageLine>& lines() {
    static const std::vector<b2b::StockShortageLine> out = [] {
        std::vector<b2b::StockShortageLine> v;
        v.reserve(100'000);
        for (int i = 0; i < 100'000; ++i) {
            b2b::StockShortageLine l;
            l.so_id = i / 3 + 1;
            l.so_item_id = i + 1;
            l.so_code = "SO-2025-" + std::to_string(i / 3);
            l.customer_name = "Công ty Cơ điện Hòa Bình số " + std::to_string(i % 700);
            l.sku = "VAN-" + std::to_string(i % 5000);
            l.item_name = "Van điện từ inox cỡ " + std::to_string(i % 40);
            l.shortage_qty = 2;
            l.deposit_required = i % 4 == 0 ? 5'000'000 : 0;
            l.deposit_paid = i % 8 == 0 ? 4'990'000 : 0;
            v.push_back(std::move(l));
        }
        return v;
    }();
    return out;
}

void BM_BareFoldingPassPerKeystroke(benchmark::State& state) {
    const auto& v = lines();
    for (auto _ : state) {
        std::size_t n = 0;
        for (const auto& l : v)
            n += search_text_matches({l.so_code, l.customer_name, l.sku, l.item_name}, "hoa binh 12") ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BareFoldingPassPerKeystroke)->Unit(benchmark::kMillisecond);

void BM_PrepareCacheOncePerLoad(benchmark::State& state) {
    const auto& v = lines();
    for (auto _ : state) benchmark::DoNotOptimize(prepare_backorder_list_cache(v, 20'000, 1));
}
BENCHMARK(BM_PrepareCacheOncePerLoad)->Unit(benchmark::kMillisecond);

void BM_SearchKeystrokeFilterAndPage(benchmark::State& state) {
    const auto& v = lines();
    const BackorderListCache cache = prepare_backorder_list_cache(v, 20'000, 1);
    for (auto _ : state) {
        auto idx = filter_backorder_indexes(cache, kBackorderFilterAll, "hoa binh 12");
        std::vector<BackorderRow> page;
        for (std::size_t i = 0; i < idx.size() && i < 20; ++i) page.push_back({v[idx[i]], std::nullopt});
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_SearchKeystrokeFilterAndPage)->Unit(benchmark::kMillisecond);

void BM_CollectEligibleAcrossPages(benchmark::State& state) {
    const auto& v = lines();
    const BackorderListCache cache = prepare_backorder_list_cache(v, 20'000, 1);
    for (auto _ : state) benchmark::DoNotOptimize(collect_eligible_backorder_ids(v, cache, kBackorderFilterAll, ""));
}
BENCHMARK(BM_CollectEligibleAcrossPages)->Unit(benchmark::kMillisecond);

void ensure_app() { bench::ensure_offscreen_app("bench_backorders_tab"); }

// A key stroke in the tab's search box of a view holding the 100,000 lines
// with their suggestions: what the UI thread does before the next redraw.
void BM_ViewSearchKeystroke(benchmark::State& state) {
    ensure_app();
    static test::TempDataDir dir;
    auto database = test::open_test_database(dir, "thieu.db", StorageMode::Offline);
    ProcurementLoaders none;
    none.full = [](const db::SharedDatabase&, const std::string&) -> Result<ProcurementSnapshot> {
        return fail("off");
    };
    ProcurementView view(database, UserRole::Admin, nullptr, none);
    view.hooks.warn = {};
    ui::background_pool().waitForDone();
    ProcurementSnapshot snapshot;
    snapshot.backorder_lines = lines();
    for (const auto& l : snapshot.backorder_lines) {
        b2b::ReorderSuggestionLine s;
        s.shortage = l;
        s.preferred_supplier_id = 1 + l.so_item_id % 20;
        s.preferred_supplier_name = "NCC";
        snapshot.reorder_suggestions.push_back(std::move(s));
    }
    snapshot.bank_fee_tolerance_vnd = 20'000;
    snapshot.backorder_list = prepare_loaded_backorder_list_cache(snapshot.backorder_lines, 20'000);
    view.apply_procurement_load_result(view.load_generation.begin(), std::move(snapshot));
    const QString texts[] = {QStringLiteral("hoa binh 12"), QStringLiteral("hoa binh 1")};
    int k = 0;
    for (auto _ : state) {
        view.backorder_search_input->setText(texts[k++ % 2]);
        benchmark::DoNotOptimize(view.backorder_table->rows().size());
    }
    state.counters["matching"] = static_cast<double>(view.backorder_matching.size());
    ui::background_pool().waitForDone();
}
BENCHMARK(BM_ViewSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
