// The sourcing inbox over 100,000 requests in 20,000 quotations and 10,000
// new-product requests: a new load (haystacks, chip counts, groups), a chip
// change, a search key stroke, and one page of 20 cards copied out, beside
// the bare pass over the same requests as the baseline.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ui/procurement/logic/sourcing_rules.h"

namespace {

using namespace zarem;
using namespace zarem::ui::procurement;

// One list for all benchmarks, built on the first call and constant afterwards. Each benchmark
// fetches it before its loop, so building it is not timed.
const std::vector<SourcingRequest>& requests() {
    static const std::vector<SourcingRequest> rows = [] {
        std::vector<SourcingRequest> out;
        out.reserve(100'000);
        const SourcingStatus statuses[] = {SourcingStatus::PendingSourcing, SourcingStatus::Priced,
                                           SourcingStatus::Ready, SourcingStatus::NoSource};
        for (int i = 0; i < 100'000; ++i) {
            SourcingRequest r;
            r.id = 100'000 - i;
            // Every tenth row has no quotation, which makes the 10,000 new-product requests. The
            // others share a quotation by runs of five: rows 1 to 4 go to quotation 1 (row 0 is
            // left out), rows 5 to 9 to quotation 2, so groups of four and five alternate.
            if (i % 10 != 0) {
                r.quote_id = i / 5 + 1;
                r.quote_code = "BG-2026-" + std::to_string(i / 5 + 1);
            }
            r.sku = "VT-" + std::to_string(i);
            r.item_name = "Biến tần điều khiển cỡ " + std::to_string(i % 37);
            r.unit = "Cái";
            r.requested_qty = 2;
            r.needed_by = i % 3 ? "2026-05-01" : "";
            // The status follows the row number, so neighbouring lines of one quotation differ in
            // status.
            r.status = statuses[i % 4];
            r.supplier_name = "Công ty Ánh Dương số " + std::to_string(i % 300);
            r.requested_by = "Lan";
            r.public_note = "Điện áp 380V, có CO/CQ";
            out.push_back(std::move(r));
        }
        return out;
    }();
    return rows;
}

void BM_BarePassOverRequests(benchmark::State& state) {
    const auto& rows = requests();
    for (auto _ : state) {
        std::size_t pending = 0, bytes = 0;
        for (const SourcingRequest& r : rows) {
            pending += r.status == SourcingStatus::PendingSourcing;
            bytes += r.item_name.size();
        }
        // Keeps the two sums alive; otherwise the compiler could drop the whole pass.
        benchmark::DoNotOptimize(pending);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_BarePassOverRequests)->Unit(benchmark::kMillisecond);

void BM_NewLoad(benchmark::State& state) {
    const auto& rows = requests();
    std::uint64_t version = 0;
    for (auto _ : state) {
        // An empty cache and a new version each time, so no iteration can reuse what an earlier
        // one worked out.
        SourcingTabCache cache;
        refresh_sourcing_tab_cache(cache, rows, ++version, 0, "");
        benchmark::DoNotOptimize(cache.groups.size());
    }
}
BENCHMARK(BM_NewLoad)->Unit(benchmark::kMillisecond);

// What the UI thread does with a load whose rows the pool already folded.
void BM_NewLoadFoldedOnThePool(benchmark::State& state) {
    const auto& rows = requests();
    std::vector<PreparedSearchRow> folded;
    for (const SourcingRequest& r : rows) folded.push_back(prepare_sourcing_search_row(r));
    std::uint64_t version = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The adoption consumes its vector, so each iteration needs a copy of its own, made off
        // the clock.
        std::vector<PreparedSearchRow> copy = folded;
        SourcingTabCache cache;
        state.ResumeTiming();
        adopt_sourcing_haystacks(cache, rows, std::move(copy), ++version);
        // Takes the version just adopted, not a new one, so the haystacks handed over belong to
        // the load being refreshed.
        refresh_sourcing_tab_cache(cache, rows, version, 0, "");
        benchmark::DoNotOptimize(cache.groups.size());
    }
}
BENCHMARK(BM_NewLoadFoldedOnThePool)->Unit(benchmark::kMillisecond);

void BM_ChipChange(benchmark::State& state) {
    const auto& rows = requests();
    SourcingTabCache cache;
    refresh_sourcing_tab_cache(cache, rows, 1, 0, "");
    std::uint8_t chip = 0;
    for (auto _ : state) {
        // The cache was filled with chip 0, so the first iteration goes to 3 and each later one
        // switches back or forth. Rows, version and search text stay the same, and the figure
        // averages both directions.
        chip = chip == 3 ? 0 : 3;  // "all" is the largest grouping
        refresh_sourcing_tab_cache(cache, rows, 1, chip, "");
        benchmark::DoNotOptimize(cache.groups.size());
    }
}
BENCHMARK(BM_ChipChange)->Unit(benchmark::kMillisecond);

void BM_SearchKeyStroke(benchmark::State& state) {
    const auto& rows = requests();
    SourcingTabCache cache;
    refresh_sourcing_tab_cache(cache, rows, 1, 3, "");
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // The text differs from the previous one in every iteration, the first included. Typed
        // without accents, it has to find "Ánh Dương số". Of the supplier numbers 0 to 299, 11
        // begin with 12 and 111 begin with 1, so a narrow and a wide result alternate.
        refresh_sourcing_tab_cache(cache, rows, 1, 3, flip ? "anh duong so 12" : "anh duong so 1");
        benchmark::DoNotOptimize(cache.groups.size());
    }
}
BENCHMARK(BM_SearchKeyStroke)->Unit(benchmark::kMillisecond);

void BM_OnePageOfCards(benchmark::State& state) {
    const auto& rows = requests();
    SourcingTabCache cache;
    refresh_sourcing_tab_cache(cache, rows, 1, 3, "");
    for (auto _ : state) {
        std::size_t n = 0;
        // Only these groups are copied out of the rows; the grouping itself was done before the
        // loop.
        for (std::size_t i = 0; i < 20 && i < cache.groups.size(); ++i)
            n += make_sourcing_group(cache.groups[i], rows).requests.size();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_OnePageOfCards)->Unit(benchmark::kMicrosecond);

}  // namespace
