// The catalog view at 100,000 items (with attributes, 10,000 with pictures):
// its whole load beside the plain list read and the bare SELECT of the same
// columns, the in-memory pass of one key stroke, a page change, the export
// workbook, the delete's reference check over 100,000-row line tables and
// the form's duplicate-SKU lookup. The view's load and Excel tables use no
// widget, so their sources compile in directly.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "bench_data_folder.h"
#include "../src/ui/catalog/catalog_excel.cpp"
#include "../src/ui/catalog/catalog_load.cpp"
#include "db/catalog.h"
#include "db/catalog_writes.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/image_media.h"

namespace {

namespace fs = std::filesystem;
using namespace zarem;
using namespace zarem::ui::catalog;

// Other figures here lean on this count: the page change wraps at 1,000 pages of 100 rows, and the
// SKU lookup needs item number 54,321 to exist.
constexpr int kRows = 100'000;
// The fill picks from these lists with literal divisors, 6 for products and groups and 5 for
// brands. A list made shorter without its divisor would be read past its end.
const char* const kProduct[] = {"Van bi", "Biến tần", "Aptomat", "Cảm biến nhiệt độ", "Bơm ly tâm", "Khởi động từ"};
const char* const kGroup[] = {"Van", "Biến tần", "Đóng cắt", "Cảm biến", "Bơm", "Điều khiển"};
const char* const kBrand[] = {"Velkor", "Trivano", "Ostral", "Kanemo", "Brivex"};

// The base class is constructed before this body runs, so the shared database it provides is there
// when the fill starts.
struct Fixture : bench::BenchDataFolder {
    Fixture() : BenchDataFolder("catalog") {
        fill();
    }
    // Fills everything under one lock and in one transaction, as a commit for each of some 400,000
    // inserted rows would take far longer. Any failure aborts the run, so no benchmark measures a
    // half-filled catalog.
    void fill() {
        auto db = db::lock_database(shared);
        if (!db) std::abort();
        auto tx = db::Transaction::immediate(**db);
        if (!tx) std::abort();
        // The twelve places are bound by position further down, so a column added here needs its
        // value at the same place there.
        auto item = (*db)->prepare(
            "INSERT INTO catalog_items (sku, name, category, cost_price, sell_price, stock_qty, min_stock_qty, "
            "custom_fields, description, bin_location, image_hash, cost_updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
        auto media = (*db)->prepare("INSERT INTO media_assets (hash, mime, width, height, data) VALUES (?1, 'image/png', 1, 1, ?2)");
        if (!item || !media) std::abort();
        // A one-pixel PNG, so the cache holds real files.
        static const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 0x49, 0x48,
                                            0x44, 0x52, 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0, 0x1F, 0x15, 0xC4,
                                            0x89, 0, 0, 0, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0, 1, 0,
                                            0, 5, 0, 1, 0x0D, 0x0A, 0x2D, 0xB4, 0, 0, 0, 0, 0x49, 0x45, 0x4E, 0x44,
                                            0xAE, 0x42, 0x60, 0x82};
        for (int i = 0; i < kRows; ++i) {
            // Spreads the choices so that group and brand do not simply follow the product. For i
            // = 1, k is 7,919: product 5, group 1131 % 6 = 3 and brand 609 % 5 = 4, which gives
            // "Khởi động từ DN20" in "Cảm biến" by "Brivex".
            const std::size_t k = static_cast<std::size_t>(i) * 7919u;
            std::string hash;
            if (i % 10 == 0) {
                // The hash is taken over the counter, not the picture. All pictures have the same
                // bytes, so hashing those would give one asset instead of 10,000 separate ones.
                hash = sha256_hex(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(&i), sizeof i));
                media->reset();
                if (!media->bind(1, hash) || !media->bind_blob(2, png, sizeof png) || !media->run()) std::abort();
            }
            // SQLite refuses new values on a statement that has been stepped and not reset.
            item->reset();
            // The uneven cycles mix the stock states: item 13 has stock 0 against a minimum of 3,
            // item 5 has 5 against 0. Every third item gets the older cost date. An item without a
            // picture binds an empty hash, which also replaces the one bound for the item before.
            if (!item->bind_all(fmt::format("SKU-{:06}", i), fmt::format("{} DN{}", kProduct[k % 6], 15 + i % 20 * 5),
                                std::string(kGroup[(k / 7) % 6]), std::int64_t{100'000 + i}, std::int64_t{150'000 + i},
                                double(i % 13), double(i % 5),
                                fmt::format(R"({{"brand":"{}","origin":"Nhật","warranty":"12 tháng"}})", kBrand[(k / 13) % 5]),
                                std::string("Hàng chính hãng"), fmt::format("Kệ {}{}", char('A' + i % 6), i % 40), hash,
                                std::string(i % 3 ? "2025-03-01" : "2024-11-02")) ||
                !item->run())
                std::abort();
        }
        // Line tables of 100,000 rows each, for the delete's reference check.
        if (!(*db)->exec("INSERT INTO sales_orders (so_code, status) VALUES ('SO-1', 'confirmed');"
                         "INSERT INTO quotes (quote_code, issue_date) VALUES ('BG-1', '2025-03-01');"
                         "INSERT INTO purchase_orders (po_code) VALUES ('PO-1');"))
            std::abort();
        // All lines hang on document 1 of their kind, inserted just above.
        for (const char* sql : {"INSERT INTO sales_order_items (so_id, item_name, catalog_item_id) VALUES (1, 'x', ?1)",
                                "INSERT INTO quote_items (quote_id, item_name, catalog_item_id) VALUES (1, 'x', ?1)",
                                "INSERT INTO purchase_order_items (po_id, item_name, catalog_item_id) VALUES (1, 'x', ?1)"}) {
            auto st = (*db)->prepare(sql);
            if (!st) std::abort();
            for (int i = 1; i <= kRows; ++i) {
                st->reset();
                if (!st->bind_all(std::int64_t{1 + (i * 7) % kRows}) || !st->run()) std::abort();
            }
        }
        // The statistics are gathered once the tables are full, so that the planner chooses its
        // indexes by their real sizes.
        if (!tx->commit()) std::abort();
        (void)(*db)->exec("PRAGMA optimize; ANALYZE;");
    }
};

// Built by whichever benchmark runs first and shared by the rest. Each calls it before its loop,
// which keeps the fill out of the timings. A benchmark that changed rows would shift the figures
// of those after it.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_CatalogViewListRead(benchmark::State& s) {
    auto& f = fixture();
    for (auto _ : s) {
        auto rows = db::list_catalog_items(f.shared);
        if (!rows) return s.SkipWithError(rows.error().message.c_str());
        benchmark::DoNotOptimize(rows->data());
    }
}

void BM_CatalogViewBareSelect(benchmark::State& s) {
    auto& f = fixture();
    for (auto _ : s) {
        auto db = db::lock_database(f.shared);
        // Preparing the statement is timed, as is taking the lock above.
        auto st = (*db)->prepare(db::kCatalogListSql);
        sqlite3_stmt* raw = st->raw();
        const int columns = sqlite3_column_count(raw);
        // Adds up text lengths and numbers so that each column is really read while no string or
        // item is built. A NULL adds 0.
        std::int64_t sum = 0;
        while (*st->step())
            for (int c = 0; c < columns; ++c)
                sum += sqlite3_column_type(raw, c) == SQLITE_TEXT ? sqlite3_column_bytes(raw, c)
                                                                  : sqlite3_column_int64(raw, c);
        benchmark::DoNotOptimize(sum);
    }
}

// The whole load of a reload: read, groups, counts, folding (for a search),
// filters, labels and picture paths (known from the previous load).
void run_view_load(benchmark::State& s, std::string search) {
    auto& f = fixture();
    ImagePathMap known;
    {
        // An untimed first load finds the picture paths, which the timed loads then get as already
        // known, like a reload in a view that is open.
        CatalogLoadRequest warm;
        warm.check_cost_age = true;
        auto first = run_catalog_list_load(f.shared, warm);
        if (!first) return s.SkipWithError(first.error().message.c_str());
        known = first->image_paths;
    }
    for (auto _ : s) {
        // Built anew in each pass because the load consumes it; copying the known paths into it is
        // therefore part of the time.
        CatalogLoadRequest req;
        req.search = search;
        req.check_cost_age = true;
        req.load_suppliers = true;
        req.known_images = known;
        auto r = run_catalog_list_load(f.shared, std::move(req));
        if (!r) return s.SkipWithError(r.error().message.c_str());
        s.counters["rows"] = static_cast<double>(r->rows.size());
        s.counters["images"] = static_cast<double>(r->image_paths.size());
    }
}
void BM_CatalogViewLoadAll(benchmark::State& s) { run_view_load(s, ""); }
void BM_CatalogViewLoadSearch(benchmark::State& s) { run_view_load(s, "van bi"); }

// One key stroke's pass over a folded index: filters and kept rows.
void BM_CatalogKeystrokeFilter(benchmark::State& s) {
    auto& f = fixture();
    auto items = db::list_catalog_items(f.shared);
    // The index is built once, outside the loop, and takes over the items. Its date is fixed, so
    // the result does not hang on the day of the run.
    const CatalogIndex index = build_catalog_index(std::move(*items), true, "2025-03-07", true);
    for (auto _ : s) {
        // Typed without diacritics, as a user would for "Biến tần DN40", the name of SKU-000005.
        auto kept = filter_catalog_index(index, "bien tan dn4", std::nullopt, CatalogOpFilter::All);
        benchmark::DoNotOptimize(kept.data());
        s.counters["rows"] = static_cast<double>(kept.size());
    }
}

// A page change: the 100 rows of a page copied out of the kept rows.
void BM_CatalogPageChange(benchmark::State& s) {
    auto& f = fixture();
    auto items = db::list_catalog_items(f.shared);
    std::size_t page = 0;
    for (auto _ : s) {
        // Steps of 7 through 1,000 pages reach every page before one repeats (7, 14 … 994, 1), so
        // the reads jump about the list instead of staying on neighbouring rows.
        page = (page + 7) % 1000;
        auto rows = ui::slice_catalog_page_rows(page, 100, *items);
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_CatalogExport100k(benchmark::State& s) {
    auto& f = fixture();
    const fs::path out = f.dir / "export.xlsx";
    for (auto _ : s) {
        // The list read is part of the export's time, as is building the table.
        auto items = db::list_catalog_items(f.shared);
        CatalogExcelTable table = catalog_export_table(*items, true);
        // Lets go of the items before the workbook is written, so that they and the table do not
        // both fill memory. The table is used after this, so its cells must not refer to the
        // items.
        items->clear();
        auto done = excel::export_table_xlsx(out, kCatalogExportSheet, table.headers, table.rows, table.kinds);
        if (!done) return s.SkipWithError(done.error().message.c_str());
    }
}

void BM_CatalogReferenceCheck(benchmark::State& s) {
    auto& f = fixture();
    {
        // Every count must be answered from its index.
        auto db = db::lock_database(f.shared);
        // Checked once before the loop, and in a block of its own so that the lock is released
        // before the timed calls use the same database.
        for (const char* table : {"quote_items", "sales_order_items", "purchase_order_items", "delivery_note_items",
                                  "rma_ticket_items", "rma_tickets"}) {
            // Column 3 of SQLite's query plan rows is the readable detail.
            auto st = (*db)->prepare(fmt::format("EXPLAIN QUERY PLAN SELECT COUNT(*) FROM {} WHERE catalog_item_id = 1", table));
            std::string plan;
            while (*st->step()) plan += st->text_or(3) + "; ";
            // A bare "SCAN quote_items" has no INDEX in it and stops the benchmark with the
            // table's name and plan, instead of timing a walk over the whole table.
            if (plan.find("INDEX") == std::string::npos) return s.SkipWithError((std::string(table) + ": " + plan).c_str());
        }
    }
    for (auto _ : s) {
        // The fixture gives this item one line in each of the three filled tables.
        auto counts = db::check_catalog_item_references(f.shared, 4242);
        if (!counts) return s.SkipWithError(counts.error().message.c_str());
        benchmark::DoNotOptimize(counts->sales_order_lines);
    }
}

void BM_CatalogSkuCheck(benchmark::State& s) {
    auto& f = fixture();
    for (auto _ : s) {
        // The spaces and small letters are deliberate: the stored SKU is "SKU-054321", so the
        // lookup finds its owner only if it ignores both. A miss is reported as an error, not
        // timed as a quick answer.
        auto owner = db::find_catalog_item_by_sku(f.shared, " sku-054321 ", 0);
        if (!owner || !*owner) return s.SkipWithError("no owner found");
        benchmark::DoNotOptimize((*owner)->id);
    }
}

}  // namespace

BENCHMARK(BM_CatalogViewListRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogViewBareSelect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogViewLoadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogViewLoadSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogKeystrokeFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogPageChange)->Unit(benchmark::kMicrosecond);
// A single pass, so this figure is one sample and not a mean.
BENCHMARK(BM_CatalogExport100k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CatalogReferenceCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CatalogSkuCheck)->Unit(benchmark::kMicrosecond);
