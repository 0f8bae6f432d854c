// Import readers on large inputs: workbooks and CSV files read into import
// tables, and bill-of-materials rows matched against a large catalog.
// Peak memory of one read is measured in a forked child, so that earlier
// benchmarks do not raise it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <xlsxwriter.h>

#include "utils/bom_importer.h"
#include "utils/import_table.h"

namespace fs = std::filesystem;
using namespace zarem;

namespace {

// Inputs are written once into a private temp folder, removed at exit.
struct BenchDir {
    // Initialised before the constructor body, which creates the folder from it. The one object
    // has static storage, so the folder exists before any benchmark runs and goes at normal
    // process exit.
    fs::path path = fs::temp_directory_path() / fmt::format("zarem-bench-import-{}", ::getpid());
    BenchDir() { fs::create_directories(path); }
    ~BenchDir() {
        // With an error_code, a file that cannot be removed is ignored; an exception leaving the
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
} g_bench_dir;

const fs::path& bench_dir() { return g_bench_dir.path; }

// The first number repeats every 997 items while the second keeps each name unique: i = 1000 gives
// "PPR 3 loại 1000". Catalogs and pasted rows both take their names from here, so equal indexes
// give equal names.
std::string item_name(std::size_t i) { return fmt::format("Ống nhựa PPR {} loại {}", i % 997, i); }

fs::path workbook(std::size_t rows, std::size_t cols) {
    fs::path p = bench_dir() / fmt::format("wb_{}x{}.xlsx", rows, cols);
    // The size is part of the file name, so a benchmark function that the library calls again with
    // another iteration count reuses the file. A change to the cell contents alone needs no new
    // name, as the folder is private to the process.
    if (fs::exists(p)) return p;
    lxw_workbook_options options{};
    // In this mode a row is flushed once a later one begins, so cells must be written in row
    // order. That is why the outer loop runs over rows; swapping the loops would lose cells.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(p.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "BOM");
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            auto row = static_cast<lxw_row_t>(r);
            auto col = static_cast<lxw_col_t>(c);
            // Columns repeat in fours: text, a fractional number (0.5 to 499.5), a whole number,
            // text. The text takes the running cell index r * cols + c, so no two text cells are
            // equal.
            if (c % 4 == 1)
                worksheet_write_number(ws, row, col, static_cast<double>(r % 500) + 0.5, nullptr);
            else if (c % 4 == 2)
                worksheet_write_number(ws, row, col, static_cast<double>(10'000 + r), nullptr);
            else
                worksheet_write_string(ws, row, col, item_name(r * cols + c).c_str(), nullptr);
        }
    workbook_close(wb);
    return p;
}

fs::path csv_file(std::size_t rows, std::size_t cols) {
    fs::path p = bench_dir() / fmt::format("table_{}x{}.csv", rows, cols);
    if (fs::exists(p)) return p;
    // Binary mode keeps the "\r\n" below as written on every platform. The stream closes when the
    // function returns, before the caller reads the file.
    std::ofstream out(p, std::ios::binary);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            if (c) out << ',';
            // Every third field is quoted and holds a comma, so the reader has to honour quotes to
            // keep the column count. With 6 columns, fields 0 and 3 are quoted and the other four
            // are plain numbers.
            if (c % 3 == 0)
                out << '"' << item_name(r * cols + c) << ", quy cách " << c << '"';
            else
                out << (r * 7 + c) % 100'000;
        }
        out << "\r\n";
    }
    return p;
}

// Peak resident memory of a child that performs one read, in MiB.
double peak_mib_of_one_read(const fs::path& p) {
    pid_t pid = ::fork();
    // The child must leave through _exit: a normal exit would run the destructor of g_bench_dir
    // and delete the input folder while the parent still uses it.
    if (pid == 0) {
        auto r = read_import_table_file(p);
        ::_exit(r ? 0 : 1);
    }
    int status = 0;
    // wait4 fills this for the one child, so earlier children do not count. ru_maxrss is in KiB on
    // Linux: 51200 gives 50 MiB.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The path is an argument, so the input file is already written when the timed loop starts. A
// failed read marks the benchmark as skipped and returns before any counter is set.
void read_file_benchmark(benchmark::State& state, const fs::path& p) {
    std::size_t rows = 0;
    for (auto _ : state) {
        auto tables = read_import_table_file(p);
        if (!tables) {
            state.SkipWithError(tables.error().full_text().c_str());
            return;
        }
        // Counts the rows kept in the first table, which can be fewer than the file holds.
        rows = tables->front().rows.size();
        benchmark::DoNotOptimize(tables);
    }
    state.counters["rows_read"] = static_cast<double>(rows);
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(p)) / (1024.0 * 1024.0);
    // One more read, in the child and after the loop, so neither the fork nor that read is timed.
    state.counters["peak_MiB"] = peak_mib_of_one_read(p);
}

void BM_ReadXlsx_10kRows_20Cols(benchmark::State& state) { read_file_benchmark(state, workbook(10'000, 20)); }
BENCHMARK(BM_ReadXlsx_10kRows_20Cols)->Unit(benchmark::kMillisecond);

// The reader keeps the first 10,000 rows; the whole sheet is still parsed.
void BM_ReadXlsx_100kRows_5Cols(benchmark::State& state) { read_file_benchmark(state, workbook(100'000, 5)); }
BENCHMARK(BM_ReadXlsx_100kRows_5Cols)->Unit(benchmark::kMillisecond);

void BM_ReadCsv_100kRows_6Cols(benchmark::State& state) { read_file_benchmark(state, csv_file(100'000, 6)); }
BENCHMARK(BM_ReadCsv_100kRows_6Cols)->Unit(benchmark::kMillisecond);

void BM_ParseBomLines_10kRows_100kCatalog(benchmark::State& state) {
    std::vector<CatalogItem> catalog(100'000);
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        catalog[i].id = static_cast<std::int64_t>(i + 1);
        catalog[i].sku = fmt::format("SKU-{:06}", i);
        catalog[i].name = item_name(i);
        catalog[i].sell_price = static_cast<std::int64_t>(1'000 * (i % 300 + 1));
        catalog[i].stock_qty = static_cast<double>(i % 50);
    }
    TableRows rows = {{"STT", "Mã hàng", "Tên hàng", "ĐVT", "SL", "Đơn giá", "Ghi chú"}};
    for (std::size_t r = 0; r < 10'000; ++r) {
        // 7919 shares no factor with 120,000, so the 10,000 indexes are all different and
        // scattered. r = 1 gives 7919, inside the catalog; r = 13 gives 102947, past its 100,000
        // items.
        std::size_t i = (r * 7919) % 120'000;  // some rows name items outside the catalog
        // Rows take turns between a code in lower case without the dash, the catalog's exact
        // spelling, and no code, where the name is left to match by.
        std::string sku = r % 3 == 0 ? fmt::format("sku{:06}", i) : (r % 3 == 1 ? fmt::format("SKU-{:06}", i) : "");
        rows.push_back({std::to_string(r + 1), sku, item_name(i), "cây", std::to_string(r % 40 + 1),
                        r % 5 ? "" : "12.500", r % 7 ? "" : "giao gấp"});
    }
    std::size_t lines = 0;
    for (auto _ : state) {
        // Detected inside the loop, so the time covers finding the columns as well as matching the
        // rows.
        BomColumnMapping m = detect_bom_column_mapping(rows);
        BomParseResult result = parse_bom_lines(rows, m, catalog);
        lines = result.lines.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ParseBomLines_10kRows_100kCatalog)->Unit(benchmark::kMillisecond);

// The paste dialog's preview redraw: 1,000 pasted rows against 100,000 items,
// the catalog's lookup built once per load beside the form that indexes the
// catalog at every call.
struct BomPreviewFixture {
    // A default member initialiser cannot use parentheses directly, hence the copy form that sets
    // the size.
    std::vector<CatalogItem> catalog = std::vector<CatalogItem>(100'000);
    TableRows rows;
    BomColumnMapping mapping;
    BomPreviewFixture() {
        for (std::size_t i = 0; i < catalog.size(); ++i) {
            catalog[i].id = static_cast<std::int64_t>(i + 1);
            catalog[i].sku = fmt::format("SKU-{:06}", i);
            catalog[i].name = item_name(i);
            catalog[i].sell_price = static_cast<std::int64_t>(1'000 * (i % 300 + 1));
            catalog[i].stock_qty = static_cast<double>(i % 50);
        }
        rows = {{"STT", "Mã hàng", "Tên hàng", "ĐVT", "SL"}};
        for (std::size_t r = 0; r < 1'000; ++r) {
            std::size_t i = (r * 7919) % 120'000;
            rows.push_back({std::to_string(r + 1), r % 2 ? fmt::format("SKU-{:06}", i) : "", item_name(i), "cây",
                            std::to_string(r % 40 + 1)});
        }
        // Needs the finished rows, so it comes last. Both preview benchmarks reuse the result,
        // which keeps column detection out of their times.
        mapping = detect_bom_column_mapping(rows);
    }
};

void BM_BomPreview_1kRows_100kCatalog_PerCallIndex(benchmark::State& state) {
    // Static, so the catalog is not rebuilt when the library calls the function again to settle
    // the iteration count.
    static const BomPreviewFixture f;
    for (auto _ : state) {
        BomParseResult r = parse_bom_lines(f.rows, f.mapping.has_header, f.mapping.header_row, f.mapping.roles,
                                           f.mapping.labels, f.catalog);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_BomPreview_1kRows_100kCatalog_PerCallIndex)->Unit(benchmark::kMillisecond);

void BM_BomPreview_1kRows_100kCatalog_LookupOnce(benchmark::State& state) {
    static const BomPreviewFixture f;
    // Built after the fixture, whose catalog it takes, and outside the loop, so its cost is left
    // out of the time. The call below must pass that same catalog beside it.
    static const BomCatalogLookup lookup(f.catalog);
    for (auto _ : state) {
        BomParseResult r = parse_bom_lines(f.rows, f.mapping.has_header, f.mapping.header_row, f.mapping.roles,
                                           f.mapping.labels, f.catalog, lookup);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_BomPreview_1kRows_100kCatalog_LookupOnce)->Unit(benchmark::kMillisecond);

}  // namespace
