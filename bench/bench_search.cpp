// List filtering over 100,000 rows of five texts with a two-word query: the
// cost of folding every row on each key stroke against folding once when the
// list loads.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "utils/search.h"
#include "utils/text.h"

namespace {

// Times search over one generated list, where each benchmark iteration is a full pass over it.
// Every benchmark fetches rows() before its timed loop, so generating the data is not measured.
// One path hands raw rows to the matcher, the other prepares rows first and matches a prepared
// query against them, and two more benchmarks time row preparation and plain text folding by
// themselves. The row count also scales the reported throughput, so the list length and the
// figures change together.
constexpr size_t kRows = 100'000;
using Row = std::array<std::string, 5>;

// The static local is filled on the first call and shared by reference afterwards. Values come
// from the index alone, so each run searches identical data. Row 8, for example, becomes
// SO-20250309-008, Công ty TNHH Nguyễn Thị Hồng 8, 0908 056 104, Van điện từ 24V and the warranty
// note.
const std::vector<Row>& rows() {
    static const std::vector<Row> data = [] {
        const char* family[] = {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Đặng", "Bùi", "Đỗ"};
        const char* given[] = {"Văn Đức", "Thị Hồng", "Minh Tuấn", "Quốc Bảo", "Thu Hà", "Đình Phúc"};
        const char* goods[] = {"Máy bơm nước Panasonic 1.5HP", "Ống nhựa PVC Ø21", "Van điện từ 24V",
                               "Cảm biến áp suất 0-10 bar", "Tủ điện điều khiển", "Động cơ giảm tốc"};
        const char* notes[] = {"Giao hàng trước 17h", "Khách hẹn thanh toán cuối tháng", "",
                               "Bảo hành 12 tháng tại kho Hà Nội", "Đã xuất hoá đơn"};
        std::vector<Row> out;
        out.reserve(kRows);
        for (size_t i = 0; i < kRows; ++i) {
            out.push_back({fmt::format("SO-202503{:02}-{:03}", i % 28 + 1, i % 1000),
                           fmt::format("Công ty TNHH {} {} {}", family[i % 8], given[(i / 8) % 6], i % 97),
                           fmt::format("09{:02} {:03} {:03}", i % 100, (i * 7) % 1000, (i * 13) % 1000),
                           goods[(i / 3) % 6], notes[i % 5]});
        }
        return out;
    }();
    return data;
}

// Unaccented lower-case form of the words BM_FilterPreparedRows passes with accents, so both
// benchmarks look for the same thing.
constexpr const char* kQuery = "nguyen bom";  // folded words of a two-word query

void BM_FoldAndMatchEveryRow(benchmark::State& state) {
    const auto& data = rows();
    for (auto _ : state) {
        size_t hits = 0;
        for (const auto& r : data)
            hits += zarem::search_text_matches(std::span<const std::string>(r), kQuery);
        benchmark::DoNotOptimize(hits);
    }
    // Reports rows per second: 10 iterations count as 1,000,000 items. The product is unsigned
    // because kRows is size_t, hence the cast.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_FoldAndMatchEveryRow)->Unit(benchmark::kMillisecond);

void BM_FoldRowsOnLoad(benchmark::State& state) {
    const auto& data = rows();
    for (auto _ : state) {
        // Declared inside the loop so that allocating and freeing the prepared list count towards
        // the load cost.
        std::vector<zarem::PreparedSearchRow> prepared;
        prepared.reserve(data.size());
        for (const auto& r : data) prepared.push_back(zarem::prepare_search_row(std::span<const std::string>(r)));
        benchmark::DoNotOptimize(prepared.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_FoldRowsOnLoad)->Unit(benchmark::kMillisecond);

// Takes the query as typed. Rows are prepared before timing starts, while the query is prepared in
// each iteration because it changes with each key stroke.
void filter_prepared(benchmark::State& state, const char* query) {
    const auto& data = rows();
    std::vector<zarem::PreparedSearchRow> prepared;
    prepared.reserve(data.size());
    for (const auto& r : data) prepared.push_back(zarem::prepare_search_row(std::span<const std::string>(r)));
    size_t hits = 0;
    for (auto _ : state) {
        const auto prepared_query = zarem::prepare_search_query(query);
        hits = 0;
        for (const auto& row : prepared) hits += zarem::prepared_row_matches(row, prepared_query);
        benchmark::DoNotOptimize(hits);
    }
    // Shows the last pass's count, which exposes a query that matches nothing. For "Nguyễn bơm",
    // 2,778 rows contain both words.
    state.counters["hits"] = static_cast<double>(hits);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}

// The key-stroke path: words folded once, rows folded at load.
void BM_FilterPreparedRows(benchmark::State& state) { filter_prepared(state, "Nguyễn bơm"); }
BENCHMARK(BM_FilterPreparedRows)->Unit(benchmark::kMillisecond);

// Worst case: the first word misses the joined text of most rows, so every
// such row falls through to the letters-and-digits pass.
void BM_FilterPreparedRowsCompactPass(benchmark::State& state) { filter_prepared(state, "SO20250301 bơm"); }
// The typed code lacks the hyphen stored in codes such as SO-20250301-000.
BENCHMARK(BM_FilterPreparedRowsCompactPass)->Unit(benchmark::kMillisecond);

// Folds just the company name, the second text of each row; summing the sizes keeps the results in
// use.
void BM_FoldSearchText(benchmark::State& state) {
    const auto& data = rows();
    for (auto _ : state) {
        size_t bytes = 0;
        for (const auto& r : data) bytes += zarem::fold_search_text(r[1]).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_FoldSearchText)->Unit(benchmark::kMillisecond);

}  // namespace
