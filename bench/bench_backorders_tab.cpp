// The backorders list over 100,000 shortage lines: the per-load cache
// (haystacks and gates, once), a search key stroke over it with the page cut,
// the eligible selection across every page, and the bare pass over the same
// lines (folding each line per key stroke) as the baseline.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ui/procurement/logic/backorder_rules.h"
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

}  // namespace
