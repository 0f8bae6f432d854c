// The version comparison pairs the lines of two versions at every redraw of
// its dialog (a chip click, the changed-only toggle). Two versions of 2,000
// lines: most kept, some repriced, some replaced, repeated SKUs and lines
// without SKU. Beside it, the bare pass that only reads both versions once,
// for comparison.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/quote_builder/dialogs/version_compare_rows.h"

namespace {

using namespace zarem;
using namespace zarem::ui::quote_builder;

constexpr std::size_t kLines = 2'000;

std::vector<QuoteItem> version(bool second) {
    std::vector<QuoteItem> out;
    out.reserve(kLines);
    for (std::size_t i = 0; i < kLines; ++i) {
        QuoteItem it;
        const std::size_t n = second && i % 17 == 0 ? i + 100'000 : i;  // replaced lines
        it.sku = n % 9 == 0 ? std::string() : fmt::format("SKU-{:05}", n % 1500);  // some repeated, some blank
        it.item_name = fmt::format("Thiết bị đo lường số {}", n);
        it.unit = "Cái";
        it.quantity = 1.0 + static_cast<double>(i % 7);
        it.unit_price = 150'000 + static_cast<std::int64_t>(i) * 10 + (second && i % 5 == 0 ? 1000 : 0);
        it.line_total = static_cast<std::int64_t>(it.quantity) * it.unit_price;
        out.push_back(std::move(it));
    }
    return out;
}

void BM_ComputeVersionCompareRows(benchmark::State& state) {
    const auto left = version(false), right = version(true);
    for (auto _ : state) benchmark::DoNotOptimize(compute_version_compare_rows(left, right));
}
BENCHMARK(BM_ComputeVersionCompareRows)->Unit(benchmark::kMillisecond);

// Baseline: one read of every line of both versions.
void BM_BareReadOfBothVersions(benchmark::State& state) {
    const auto left = version(false), right = version(true);
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const auto& l : left) sum += l.line_total + static_cast<std::int64_t>(l.sku.size());
        for (const auto& r : right) sum += r.line_total + static_cast<std::int64_t>(r.sku.size());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareReadOfBothVersions)->Unit(benchmark::kMillisecond);

}  // namespace
