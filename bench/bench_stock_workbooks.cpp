// The warehouse's movement journal at 100,000 movements: the ledger workbook
// through the movement-journal writer beside the plain list writer given the
// same rows as text, with the peak memory each adds; and the stock card of an
// item with 100,000 movements, which builds its first 100 history rows only.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "bench_app.h"
#include "export/excel/excel_stock_ledger.h"
#include "export/excel/excel_table_export.h"
#include "support/test_support.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/stock_card_dialog.h"

namespace {

using namespace zarem;
using namespace zarem::ui::inventory;
namespace fs = std::filesystem;

constexpr std::size_t kMovements = 100000;

void ensure_app() { bench::ensure_offscreen_app("bench_stock_workbooks"); }

// The rows are built on the first call and then shared by reference, so callers that fetch them
// before their timed loop pay nothing for them inside it.
const std::vector<db::InventoryMovement>& movements() {
    static const std::vector<db::InventoryMovement> rows = [] {
        std::vector<db::InventoryMovement> out(kMovements);
        for (std::size_t i = 0; i < kMovements; ++i) {
            auto& m = out[i];
            // Ids fall as the index rises: row 0 has id 100000 and the last row has id 1.
            m.id = static_cast<std::int64_t>(kMovements - i);
            m.catalog_item_id = 1;
            m.sku = "VAN-01";
            m.item_name = "Van bướm DN50";
            // The same test picks both the kind and the sign below, so they agree: rows 0, 3, 6
            // are deliveries of -1 and the rows between are receipts of +2.
            m.movement_type = i % 3 ? MovementKind::In : MovementKind::DeliveryOut;
            m.qty_delta = i % 3 ? 2 : -1;
            m.stock_after = static_cast<double>(i);
            m.reference_code = fmt::format("PN-{:06}", i);
            m.note = "Nhập theo lô hàng tháng";
            m.actor_email = "kho@example.vn";
            m.created_at = "2025-03-01 08:00:00";
            m.unit_cost = 350000;
        }
        return out;
    }();
    return rows;
}

// On Linux this is the process's high-water mark in kilobytes, and it never falls. A difference of
// two readings shows only growth beyond the earlier peak, so a benchmark that needs less than a
// previous one in the same process reports 0.
long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

fs::path out_dir() {
    static const fs::path dir = fs::temp_directory_path() / fmt::format("zarem_bench_stock_{}", ::getpid());
    fs::create_directories(dir);
    return dir;
}

void BM_LedgerWorkbook100k(benchmark::State& state) {
    const auto& rows = movements();
    // Read after movements() has built the shared rows, so their memory is not charged to the
    // writer.
    const long before = peak_rss_kb();
    for (auto _ : state) {
        auto st = excel::export_stock_ledger_xlsx(CompanySettings{}, rows, true, "Sổ cái kho (Tất cả · 100000 giao dịch)",
                                                  out_dir() / "ledger.xlsx");
        if (!st) state.SkipWithError(st.error().message.c_str());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["peak_rss_growth_mb"] = static_cast<double>(peak_rss_kb() - before) / 1024.0;
}

void BM_BareListWorkbook100k(benchmark::State& state) {
    const auto& rows = movements();
    // The text cells are made before the baseline reading and the timed loop, so neither figure
    // includes the conversion from movements.
    std::vector<std::vector<std::string>> cells;
    cells.reserve(rows.size());
    for (const auto& m : rows)
        cells.push_back({m.created_at, m.reference_code, m.sku, m.item_name, fmt::format("{}", m.qty_delta),
                         fmt::format("{}", m.stock_after), fmt::format("{}", m.unit_cost), m.note});
    // The headers must keep the order of the fields pushed into each row above.
    const std::vector<std::string> headers{"Ngày", "Chứng từ", "SKU", "Tên", "SL", "Tồn", "Đơn giá", "Ghi chú"};
    const long before = peak_rss_kb();
    for (auto _ : state) {
        auto st = excel::export_table_xlsx(out_dir() / "list.xlsx", "Sheet", headers, cells, {});
        if (!st) state.SkipWithError(st.error().message.c_str());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["peak_rss_growth_mb"] = static_cast<double>(peak_rss_kb() - before) / 1024.0;
}

void BM_StockCardRender100k(benchmark::State& state) {
    // Qt needs the application object before the first widget is constructed.
    ensure_app();
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "card_bench.db", StorageMode::Offline);
    InventoryView view(database, UserRole::Admin);
    CatalogItem item;
    item.id = 1;
    item.sku = "VAN-01";
    item.name = "Van bướm DN50";
    StockCardDialog card(view, stock_card_snapshot(item, UserRole::Admin, {}), nullptr);
    auto shared = card.shared_state();
    // The history is put straight into the card's state and marked as loaded, so render() has rows
    // to draw without a query.
    shared->loading = false;
    shared->movements = movements();
    std::size_t rows = 0;
    for (auto _ : state) {
        card.render();
        state.PauseTiming();
        // No event loop runs here, so widgets released with deleteLater() would pile up between
        // renders. They are deleted now, with the clock stopped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* history = card.findChild<QWidget*>(QStringLiteral("stock-card-history"));
        // The layout is also a child of the history widget: 101 children mean 100 rows. A missing
        // widget counts as 0.
        rows = history ? static_cast<std::size_t>(history->children().size() - 1) : 0;  // less its layout
        state.ResumeTiming();
    }
    state.counters["history_rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_LedgerWorkbook100k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareListWorkbook100k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StockCardRender100k)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
