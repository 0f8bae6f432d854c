// List export of 100,000 catalog rows x 12 columns, as a streamed
// (constant-memory) workbook and as CSV: the time of one export and the
// peak resident memory it adds above the rows already held by the caller.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "export/excel/excel_table_export.h"

namespace {

namespace fs = std::filesystem;
using zarem::excel::ExportColumnKind;

// Both benchmarks go through run_export, which builds the 100,000 rows once in a function-local
// static and exports them to a temporary path; only the extension differs between the two. Each
// iteration deletes the old file, resets the kernel's peak counter and reads the current resident
// size untimed, then times the export and takes peak minus baseline. The rows must exist before
// the baseline is read, or their own memory would count as the export's.
constexpr std::size_t kRows = 100'000;

const std::vector<std::string>& headers() {
    static const std::vector<std::string> h = {"Mã SKU",   "Tên vật tư",  "Danh mục", "ĐVT",         "Giá vốn",
                                               "Giá bán",  "Giá sàn",     "Tồn kho",  "Tồn tối thiểu", "Theo dõi Serial",
                                               "Vị trí kho", "Mô tả"};
    return h;
}

// Matched by position to headers() and to the cells of each row: entries 5 to 7 are the prices, 8
// and 9 the stock figures, 10 the 0/1 serial flag. A column added in one place needs the same
// position in all three.
const std::vector<ExportColumnKind>& kinds() {
    using K = ExportColumnKind;
    static const std::vector<K> k = {K::Text,    K::Text,     K::Text,     K::Text,     K::Integer, K::Integer,
                                     K::Integer, K::Quantity, K::Quantity, K::Integer, K::Text,    K::Text};
    return k;
}

const std::vector<std::vector<std::string>>& rows() {
    static const std::vector<std::vector<std::string>> data = [] {
        const char* goods[] = {"Máy bơm nước Panasonic 1.5HP", "Ống nhựa PVC Ø21", "Van điện từ 24V",
                               "Cảm biến áp suất 0-10 bar", "Tủ điện điều khiển", "Động cơ giảm tốc"};
        const char* groups[] = {"Bơm", "Ống & phụ kiện", "Van", "Cảm biến", "Tủ điện"};
        const char* notes[] = {"", "Hàng nhập khẩu, bảo hành 12 tháng", "=Giá theo đợt", "Giao trong 3 ngày"};
        std::vector<std::vector<std::string>> out;
        out.reserve(kRows);
        for (std::size_t i = 0; i < kRows; ++i) {
            // Each value follows from i alone, so every run exports the same data. Row 7 gets
            // SKU-000007, goods[1] with "#7", prices 100259, 150371 and 120287, stock "7.75",
            // minimum "7", serial flag "1" and place "K7-07".
            out.push_back({fmt::format("SKU-{:06}", i), fmt::format("{} #{}", goods[i % 6], i % 997), groups[i % 5],
                           i % 3 ? "Cái" : "Bộ", std::to_string(100000 + i * 37 % 900000),
                           std::to_string(150000 + i * 53 % 900000), std::to_string(120000 + i * 41 % 900000),
                           fmt::format("{}.{}", i % 500, i % 4 * 25), std::to_string(i % 20), i % 7 ? "0" : "1",
                           fmt::format("K{}-{:02}", i % 9, i % 40), notes[i % 4]});
        }
        return out;
    }();
    return data;
}

// Peak resident memory since the last reset, in KiB (VmHWM).
long peak_rss_kib() {
    // The label must start the line; stol then skips the blanks and stops before the unit, so
    // "VmHWM:  51200 kB" gives 51200. Without such a line the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

long current_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Sets the peak back to the current resident size (Linux 4.0 and later).
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void run_export(benchmark::State& state, const char* extension) {
    const auto& data = rows();
    const fs::path path = fs::temp_directory_path() / fmt::format("zarem-bench-{}.{}", ::getpid(), extension);
    long baseline = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(path);
        reset_peak_rss();
        baseline = current_rss_kib();
        state.ResumeTiming();
        auto written = zarem::excel::export_table_xlsx(path, "DanhMucVatTu", headers(), data, kinds());
        if (!written) state.SkipWithError(written.error().full_text().c_str());
        state.PauseTiming();
        // The worst iteration is kept: extra peaks of 8,000 and 10,240 KiB leave 10,240, reported
        // as 10 MB.
        peak = std::max(peak, peak_rss_kib() - baseline);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(data.size());
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
    state.counters["extra_peak_MB"] = static_cast<double>(peak) / 1024.0;
    state.counters["rss_before_MB"] = static_cast<double>(baseline) / 1024.0;
    fs::remove(path);
}

void BM_ListExportXlsx(benchmark::State& state) { run_export(state, "xlsx"); }
void BM_ListExportCsv(benchmark::State& state) { run_export(state, "csv"); }

BENCHMARK(BM_ListExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
