// A supplier's reply to a batch of sourcing requests: a 10,000-row workbook
// (the workbook reader's row cap) read and matched against a group of 500
// lines, every sheet matched and the best one kept, as the batch pricing
// dialog does with an imported price sheet. Beside it, the bare read of the
// same workbook as the baseline, and the matching alone.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "export/excel/xlsx_workbook.h"
#include "ui/procurement/logic/batch_sourcing_rules.h"
#include "utils/import_table.h"

namespace fs = std::filesystem;
using namespace zarem;

namespace {

constexpr std::size_t kGroupLines = 500;
constexpr std::size_t kReplyRows = 10'000;

struct BenchDir {
    fs::path path = fs::temp_directory_path() / fmt::format("zarem-bench-sourcing-reply-{}", ::getpid());
    BenchDir() { fs::create_directories(path); }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
} g_bench_dir;

const std::vector<SourcingRequest>& group() {
    static const std::vector<SourcingRequest> lines = [] {
        std::vector<SourcingRequest> out;
        out.reserve(kGroupLines);
        for (std::size_t i = 0; i < kGroupLines; ++i) {
            SourcingRequest r;
            r.id = static_cast<std::int64_t>(1000 + i);
            r.sku = fmt::format("VT-{:05}", i);
            r.item_name = fmt::format("Biến tần điều khiển {} kW loại {}", i % 37, i);
            r.unit = "Cái";
            r.requested_qty = 2;
            out.push_back(std::move(r));
        }
        return out;
    }();
    return lines;
}

// A cover sheet and the price sheet: a header, then rows naming a line by
// its SR# code, its SKU or its name in turn, and rows for products the
// group does not hold (a supplier's whole price list pasted below).
const fs::path& reply_workbook() {
    static const fs::path path = [] {
        const fs::path p = g_bench_dir.path / "reply.xlsx";
        auto wb = excel::XlsxWorkbook::create(p, true);
        if (!wb) std::abort();
        auto cover = wb->add_sheet("Thong tin");
        if (!cover || !excel::write_xlsx_string(*cover, 0, 0, "Báo giá phản hồi của nhà cung cấp", nullptr)) std::abort();
        auto sheet = wb->add_sheet("Bang gia");
        if (!sheet) std::abort();
        const char* heads[] = {"Mã dòng", "Mã SKU", "Tên vật tư", "ĐVT", "Đơn giá NCC", "Tiến độ"};
        for (std::uint16_t c = 0; c < 6; ++c)
            if (!excel::write_xlsx_string(*sheet, 0, c, heads[c], nullptr)) std::abort();
        for (std::uint32_t row = 1; row < kReplyRows; ++row) {
            const std::size_t i = row - 1;
            const std::size_t line = i % kGroupLines;
            const SourcingRequest& r = group()[line];
            const bool in_group = i < 3 * kGroupLines;
            const std::size_t way = i / kGroupLines;
            std::string code, sku, name;
            if (in_group && way == 0) code = fmt::format("SR#{}", r.id);
            if (in_group && way == 1) sku = r.sku;
            if (in_group && way == 2) name = r.item_name;
            if (!in_group) {
                sku = fmt::format("NCC-{:06}", i);
                name = fmt::format("Thiết bị khác số {}", i);
            }
            auto cell = [&](std::uint16_t col, const std::string& text) {
                return text.empty() || excel::write_xlsx_string(*sheet, row, col, text, nullptr).has_value();
            };
            bool ok = cell(0, code) && cell(1, sku) && cell(2, name) && cell(3, "Cái") &&
                      excel::write_xlsx_number(*sheet, row, 4, static_cast<double>(150'000 + 1000 * (i % 400)), nullptr) &&
                      excel::write_xlsx_string(*sheet, row, 5, "2 tuần", nullptr);
            if (!ok) std::abort();
        }
        if (!wb->save()) std::abort();
        return p;
    }();
    return path;
}

void BM_ReadReplyWorkbookBare(benchmark::State& state) {
    const fs::path& p = reply_workbook();
    for (auto _ : state) {
        auto sheets = read_import_table_file(p);
        if (!sheets) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(sheets);
    }
}
BENCHMARK(BM_ReadReplyWorkbookBare)->Unit(benchmark::kMillisecond);

void BM_ReadAndMatchReplyWorkbook(benchmark::State& state) {
    const fs::path& p = reply_workbook();
    const std::vector<SourcingRequest>& lines = group();
    std::size_t matched = 0;
    for (auto _ : state) {
        auto sheets = read_import_table_file(p);
        if (!sheets) state.SkipWithError("read failed");
        auto best = ui::procurement::best_price_sheet(lines, *sheets);
        matched = best ? best->rows.size() : 0;
        benchmark::DoNotOptimize(best);
    }
    state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_ReadAndMatchReplyWorkbook)->Unit(benchmark::kMillisecond);

void BM_MatchReplySheetsOnly(benchmark::State& state) {
    auto sheets = read_import_table_file(reply_workbook());
    if (!sheets) {
        state.SkipWithError("read failed");
        return;
    }
    const std::vector<SourcingRequest>& lines = group();
    for (auto _ : state) {
        auto best = ui::procurement::best_price_sheet(lines, *sheets);
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_MatchReplySheetsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
