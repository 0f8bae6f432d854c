// The catalog search of the purchase-order line editor and of the
// stock-replenishment dialog over 100,000 items: folding the catalog once (on the pool)
// per opening, then one key stroke (match, keep the first 30, format their
// rows; goal under 50 ms) beside the bare scan of the prepared rows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/procurement/logic/po_change_rules.h"
#include "utils/numbers.h"
#include "utils/vn_currency.h"

namespace {

using namespace zarem;
using namespace zarem::ui::procurement;

const std::vector<CatalogItem>& catalog() {
    static const std::vector<CatalogItem> items = [] {
        static const char* kinds[] = {"Van điện từ", "Bơm ly tâm", "Cảm biến áp suất", "Động cơ giảm tốc", "Khởi động từ"};
        std::vector<CatalogItem> out;
        out.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            CatalogItem c;
            c.id = i + 1;
            c.sku = fmt::format("SKU-{:06d}", i);
            c.name = fmt::format("{} DN{} loại {}", kinds[i % 5], 15 + i % 40, i);
            c.category = i % 3 == 0 ? "Thiết bị công nghiệp" : "Vật tư tiêu hao";
            c.unit = "Cái";
            c.cost_price = 100000 + i;
            c.stock_qty = i % 17;
            c.min_stock_qty = i % 11;
            out.push_back(std::move(c));
        }
        return out;
    }();
    return items;
}

const PoCatalogIndex& index() {
    static const PoCatalogIndex built = build_po_catalog_index(catalog());
    return built;
}

const char* query_of(int which) {
    switch (which) {
        case 0: return "van";              // a fifth of the catalog matches
        case 1: return "bom ly tam dn16";  // a few hundred
        default: return "sku-099998";      // one
    }
}

void BM_PoCatalogFoldOncePerOpening(benchmark::State& state) {
    const auto& items = catalog();
    for (auto _ : state) benchmark::DoNotOptimize(build_po_catalog_index(items));
}
BENCHMARK(BM_PoCatalogFoldOncePerOpening)->Unit(benchmark::kMillisecond);

void BM_PoCatalogKeystroke(benchmark::State& state) {
    const auto& items = catalog();
    const PoCatalogIndex& idx = index();
    const char* q = query_of(static_cast<int>(state.range(0)));
    std::size_t matched = 0;
    for (auto _ : state) {
        const PoCatalogMatches m = match_po_catalog(idx, q);
        std::vector<std::string> rows;
        rows.reserve(m.shown.size());
        for (std::size_t pos : m.shown) {
            const CatalogItem& c = items[pos];
            rows.push_back(fmt::format("{} · {} (Khả dụng: {} / Định mức: {} {})", c.sku, c.name,
                                       format_quantity(catalog_available_qty(c)), format_quantity(c.min_stock_qty),
                                       c.unit));
        }
        matched = m.matched;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_PoCatalogKeystroke)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Baseline: the prepared rows scanned with nothing kept or drawn.
void BM_BarePreparedScan(benchmark::State& state) {
    const PoCatalogIndex& idx = index();
    const PreparedSearchQuery q = prepare_search_query(query_of(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        std::size_t n = 0;
        for (const PreparedSearchRow& row : idx.rows) n += prepared_row_matches(row, q) ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BarePreparedScan)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
