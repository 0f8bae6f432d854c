// The documents of a 2,000-line purchase order: the PDF data file, the
// "DonMuaHang" workbook and the whole-order receipt workbook, each beside
// its bare baseline (the lines valued in a plain loop; the same cells
// written straight with libxlsxwriter); the Typst compile reported apart.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>
#include <xlsxwriter.h>

#include "../tests/export/pdf_samples_test.h"
#include "export/excel/excel_purchase_order.h"
#include "export/pdf/pdf_purchase_order.h"
#include "export/pdf/typst_provision.h"
#include "models/money.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

constexpr int kLines = 2000;

// The order, its supplier and its lines are built once and read by the benches below; the folder
// takes their output files and goes with the object.
struct Fixture {
    fs::path dir;
    PurchaseOrderDocumentInput input;

    Fixture() {
        // The process id keeps two runs at the same time in separate folders. A folder left under
        // the same id is cleared first.
        dir = fs::temp_directory_path() / fmt::format("zarem_po_docs_bench_{}", ::getpid());
        fs::remove_all(dir);
        fs::create_directories(dir / "work");
        input.settings = test::pdf_samples::company();
        input.purchase_order.po_code = "PO-20250301-002";
        input.purchase_order.status = "ordered";
        input.purchase_order.order_date = "2025-03-01";
        input.purchase_order.supplier_name = "Hùng Phát";
        Supplier s;
        s.name = "Nguyễn Hùng";
        s.company_name = "Công ty TNHH Thiết bị Hùng Phát";
        input.supplier = s;
        for (int i = 0; i < kLines; ++i) {
            PurchaseOrderItem it;
            it.sku = fmt::format("VAN-DN25-{:05}", i);
            it.item_name = "Van điện từ thường đóng DN25 inox 316L, áp PN16";
            it.unit = "Bộ";
            it.ordered_qty = 10 + i % 7;
            it.received_qty = i % 3 == 0 ? 6 : 0;
            it.rejected_qty = i % 3 == 0 ? 2 : 0;
            it.unit_cost = 125'000 + i;
            it.vat_percent = i % 2 ? 10 : 8;
            input.items.push_back(it);
        }
    }
    ~Fixture() {
        // The error_code overload reports a failure without throwing, which a destructor must not
        // do.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Built on the first call and destroyed at normal program exit, which is when the folder is
// removed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_PoLinesBareValuation(benchmark::State& state) {
    const auto& items = fixture().input.items;
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const auto& it : items) sum += round_money(it.ordered_qty * static_cast<double>(it.unit_cost));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PoLinesBareValuation)->Unit(benchmark::kMillisecond);

void BM_PoPdfPayload(benchmark::State& state) {
    for (auto _ : state) {
        // The text stays in memory: no file is written and Typst is not started, so this is the
        // data preparation alone.
        auto text = pdf::dump_payload(pdf::to_json(pdf::build_purchase_order_payload(fixture().input, "")));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PoPdfPayload)->Unit(benchmark::kMillisecond);

void bare_workbook(const fs::path& path, int rows) {
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "DonMuaHang");
    for (int r = 0; r < rows; ++r) {
        // libxlsxwriter counts rows from 0, so r = 0 lands on row 11 of the sheet, the row the
        // formula below names.
        const auto row = static_cast<lxw_row_t>(r + 10);
        worksheet_write_number(ws, row, 0, r + 1, nullptr);
        for (lxw_col_t c : {1, 2, 3}) worksheet_write_string(ws, row, c, "VAN-DN25-00001", nullptr);
        for (lxw_col_t c : {4, 5, 6}) worksheet_write_number(ws, row, c, 12, nullptr);
        // libxlsxwriter calculates nothing; the last argument is stored as the formula's result.
        // With this cell a row has eight, so 2,000 rows make 16,000 cells.
        worksheet_write_formula_num(ws, row, 7, "=ROUND(E11*F11,0)", nullptr, 1500000);
    }
    // Closing is what assembles and writes the xlsx file and frees the workbook, so it belongs in
    // the measured time.
    workbook_close(wb);
}

void BM_BareWorkbook(benchmark::State& state) {
    for (auto _ : state) bare_workbook(fixture().dir / "bare.xlsx", kLines);
}
BENCHMARK(BM_BareWorkbook)->Unit(benchmark::kMillisecond);

void BM_PoWorkbook(benchmark::State& state) {
    for (auto _ : state) {
        auto done = excel::export_purchase_order_xlsx(fixture().input, fixture().dir / "po.xlsx");
        if (!done) return state.SkipWithError(done.error().message.c_str());
    }
}
BENCHMARK(BM_PoWorkbook)->Unit(benchmark::kMillisecond);

void BM_PoLinesReceiptWorkbook(benchmark::State& state) {
    for (auto _ : state) {
        auto done = excel::export_po_lines_goods_receipt_xlsx(fixture().input, fixture().dir / "grn.xlsx");
        if (!done) return state.SkipWithError(done.error().message.c_str());
    }
}
BENCHMARK(BM_PoLinesReceiptWorkbook)->Unit(benchmark::kMillisecond);

void BM_PoPdfCompile(benchmark::State& state) {
    test::pdf_samples::put_project_typst_on_path();
    // Found before the loop, so that looking for the command is not counted as compile time.
    const auto tool = pdf::ensure_typst_cli(pdf::default_typst_provision_config());
    if (!tool) return state.SkipWithError("no typst command");
    auto options = pdf::default_pdf_render_options();
    // The lambda keeps its own copy of the command found above and hands it back whenever the
    // export asks for the tool.
    options.ensure_tool = [t = *tool]() -> Result<std::string> { return t; };
    options.temp_root = fixture().dir / "work";
    options.compile_timeout = std::chrono::seconds(600);
    for (auto _ : state) {
        auto done = pdf::export_purchase_order_pdf(fixture().input, fixture().dir / "po.pdf", options);
        if (!done) return state.SkipWithError(done.error().message.c_str());
    }
}
// One iteration is fixed, so the library does not repeat the compile to settle on a count.
BENCHMARK(BM_PoPdfCompile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
