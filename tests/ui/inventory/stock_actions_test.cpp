// The warehouse's manual writes as the program runs them: the recorder the
// movement dialog calls (frame, push, sync), the stocktake template read
// back, the preview dialog's notices and buttons, and the whole round trip
// from the real shell: row menu movement, template, import, preview, apply.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cloud/auto_sync.h"
#include "cloud/rpc_hooks.h"
#include "cloud/session.h"
#include "export/excel/excel_table_export.h"
#include "export/excel_sheet_reader.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/database_action.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/inventory/inventory_loads.h"
#include "ui/inventory/inventory_tables.h"
#include "ui/inventory/inventory_rules.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/stock_actions.h"
#include "ui/inventory/stock_movement_dialog.h"
#include "ui/inventory/stocktake_dialog.h"

namespace fs = std::filesystem;

namespace zarem::ui::inventory {
namespace {

// The predicate runs again for the return value, so a condition that turns true in the last slice
// still counts. It may therefore run once more after it first succeeds, and predicates that assign
// a pointer must stand being repeated. Pumping events delivers queued results to this thread, and
// the short sleep leaves time to worker threads.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// The e-mail carries a space on either side on purpose: the recorder test expects the ledger to
// hold it trimmed. Without sign-in the token, user id and e-mail stay at their defaults.
cloud::CloudSession session_of(bool online, bool signed_in) {
    cloud::CloudSession s;
    s.storage_mode = online ? StorageMode::Online : StorageMode::Offline;
    if (signed_in) {
        s.access_token = "tok";
        s.user_id = "u-1";
        s.user_email = " kho@example.vn ";
    }
    return s;
}

class RecordingMovementCloud : public b2b::MovementCloud {
public:
    // The log is shared because the factory builds a new cloud object on request and hands it over
    // as a unique_ptr. The test can still count the calls after that object is gone.
    explicit RecordingMovementCloud(std::shared_ptr<std::vector<b2b::RecordInventoryMovementRpcPayload>> log)
        : log_(std::move(log)) {}
    bool has_signed_in_user() const override { return true; }
    Result<std::optional<nlohmann::json>> call_record_inventory_movement_rpc(
        const b2b::RecordInventoryMovementRpcPayload& p) override {
        // The payload is logged before a fixed successful answer, whatever was sent, so the log
        // size is the number of pushes tried.
        log_->push_back(p);
        return std::optional<nlohmann::json>{nlohmann::json(13.0)};
    }

private:
    std::shared_ptr<std::vector<b2b::RecordInventoryMovementRpcPayload>> log_;
};

class StockActions : public ::testing::Test {
protected:
    void SetUp() override {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        // The figures are chosen for the tests below: VAN-01 has a cost to average against, BOM-02
        // a fractional stock, and ONG-03 holds 4 with 3 reserved, so a count of 1 falls below its
        // reservation.
        ASSERT_TRUE((*db)->exec("INSERT INTO catalog_items (id, sku, name, unit, stock_qty, reserved_qty, cost_price, "
                                "bin_location) VALUES (1, 'VAN-01', 'Van bướm', 'Cái', 10, 2, 100000, 'A1'),"
                                "(2, 'BOM-02', 'Máy bơm', 'Bộ', 2.5, 0, 0, ''), (3, 'ONG-03', 'Ống', 'm', 4, 3, 0, '')"));
    }
    // The session source, the cloud calls and the file chooser are set through free functions and
    // outlive the fixture object. Clearing all three keeps one test's script from reaching the
    // next test in the same process.
    void TearDown() override {
        set_action_session_source({});
        cloud::set_cloud_rpc_calls({});
        set_file_chooser(nullptr);
    }
    std::string text(const std::string& sql) {
        auto db = db::lock_database(database);
        auto v = (*db)->query_text(sql);
        return v && *v ? **v : "<none>";
    }
    // Builds a receipt that is valid for item 1 as seeded, with a role that may record it. Tests
    // change one field at a time, so a refusal can be put down to that field.
    StockMovementRequest request(double qty, MovementKind kind = MovementKind::In) {
        StockMovementRequest r;
        r.database = database;
        r.item_id = 1;
        r.quantity = qty;
        r.kind = kind;
        r.sku = "VAN-01";
        r.shown_cost = 100000;
        r.role = UserRole::Purchasing;
        return r;
    }

    // The directory must be declared before the database: the database initializer uses it, and
    // members are destroyed in reverse order, so the database goes before the directory that holds
    // its file.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "kho.db", StorageMode::Offline);
};

TEST_F(StockActions, TheRecorderRunsTheFramePushesAndAsksForTheSync) {
    struct Case {
        std::string name;
        bool online, signed_in;
        // The values seen in this test are 0 for a movement recorded Offline, 1 for one pushed to
        // the cloud at once, and 2 for one that was recorded but still waits to be sent.
        std::uint8_t status;
        std::size_t calls;
        bool sync;
        std::string error{};
    };
    const std::vector<Case> cases = {
        {"offline", false, false, 0, 0, false},
        {"online and signed in", true, true, 1, 1, true},
        {"online without sign-in", true, false, 0, 0, false,
         "Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng nhập hoặc chuyển sang Chế độ Offline "
         "trước khi ghi nhận giao dịch kho."},
    };
    auto log = std::make_shared<std::vector<b2b::RecordInventoryMovementRpcPayload>>();
    cloud::CloudRpcCalls calls;
    // The lambda holds its own shared_ptr to the log, so each cloud object it creates writes to
    // the list the test reads.
    calls.movement_cloud = [log](const cloud::CloudSession&) -> std::unique_ptr<b2b::MovementCloud> {
        return std::make_unique<RecordingMovementCloud>(log);
    };
    cloud::set_cloud_rpc_calls(calls);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by all cases and has to be emptied here, or the second case would also
        // count pushes made by an earlier one.
        log->clear();
        const auto s = session_of(c.online, c.signed_in);
        set_action_session_source([s] { return s; });
        // The request counter is not reset between cases, so only its growth from this point is
        // compared.
        const auto before = cloud::cloud_auto_sync_request_count();
        const std::string stock_before = text("SELECT stock_qty FROM catalog_items WHERE id = 1");
        auto out = record_stock_movement(request(1));
        // A refusal must come before any write: the stock and the sync counter both have to stand
        // exactly where they were before the call.
        if (!c.error.empty()) {
            ASSERT_FALSE(out);
            EXPECT_EQ(out.error().message, c.error);
            EXPECT_EQ(text("SELECT stock_qty FROM catalog_items WHERE id = 1"), stock_before);
            EXPECT_EQ(cloud::cloud_auto_sync_request_count(), before);
            continue;
        }
        ASSERT_TRUE(out) << out.error().message;
        EXPECT_EQ(out->sync_status, c.status);
        EXPECT_EQ(log->size(), c.calls);
        EXPECT_EQ(cloud::cloud_auto_sync_request_count() - before, c.sync ? 1u : 0u);
    }
    // Two rows are expected from three cases, because the refused one writes none. Offline there
    // is no e-mail, so the actor is the role's label and synced is 0. The signed-in movement
    // carries the trimmed e-mail and synced 1.
    EXPECT_EQ(text("SELECT group_concat(actor_email || ':' || synced, ',') FROM inventory_movements"),
              "Mua hàng & Kho:0,kho@example.vn:1");
    // The default cloud side cannot send yet: Online the movement waits for the sync.
    cloud::set_cloud_rpc_calls({});
    const auto s = session_of(true, true);
    set_action_session_source([s] { return s; });
    auto waiting = record_stock_movement(request(1));
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->sync_status, 2);
    // A non-finite quantity and a role without the right are refused.
    EXPECT_EQ(record_stock_movement(request(std::nan(""))).error().message, "Số lượng nhập/xuất kho không hợp lệ");
    // The quantity is the valid 1 again, so the role alone can cause this refusal.
    auto sales = request(1);
    sales.role = UserRole::Sales;
    EXPECT_EQ(record_stock_movement(sales).error().message, "Vai trò hiện tại không có quyền thực hiện thao tác này.");
}

TEST_F(StockActions, StocktakeApplyAsksForTheSyncOnlyWhenSomethingChanged) {
    const auto s = session_of(true, true);
    set_action_session_source([s] { return s; });
    // The baseline is taken once and kept through the empty call and the unchanged call. Neither
    // may move the counter, and the later change must move it by exactly one.
    auto before = cloud::cloud_auto_sync_request_count();
    auto none = apply_stocktake_adjustments(database, UserRole::Manager, {});
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, b2b::StocktakeApplyOutcome{});
    // With no catalog id the entry is matched by its SKU. A count of 10 equals the seeded stock,
    // so the row is reported as unchanged.
    auto same = apply_stocktake_adjustments(database, UserRole::Manager, {{.catalog_item_id = {}, .sku = "VAN-01", .name = {}, .note = {}, .counted_qty = 10}});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->unchanged, 1u);
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), before);
    auto changed = apply_stocktake_adjustments(database, UserRole::Manager, {{.catalog_item_id = {}, .sku = "VAN-01", .name = {}, .note = {}, .counted_qty = 12}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->adjusted, 1u);
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), before + 1);
    // The stock is 12 by now, so a count of 1 would be a real change. It is the Accountant role
    // that makes the call fail.
    EXPECT_FALSE(apply_stocktake_adjustments(database, UserRole::Accountant, {{.catalog_item_id = {}, .sku = "VAN-01", .name = {}, .note = {}, .counted_qty = 1}}));
}

TEST_F(StockActions, TemplateReadsBack) {
    struct Case {
        double stock;
        std::string text;
    };
    // Differences around 1e-10 are dropped, so 12.0000000001 prints as 12, and negative zero and
    // NaN print as 0. Real fractions keep their digits: 0.125 is not rounded, and a third keeps
    // sixteen of them.
    for (const Case& c : {Case{0, "0"}, Case{1e-10, "0"}, Case{-0.0, "0"}, Case{std::nan(""), "0"}, Case{12, "12"},
                          Case{12.0000000001, "12"}, Case{2.5, "2.5"}, Case{0.125, "0.125"}, Case{-3, "-3"},
                          Case{1.0 / 3.0, "0.3333333333333333"}}) {
        EXPECT_EQ(stocktake_book_stock_text(c.stock), c.text) << c.stock;
    }
    CatalogItem a;
    a.sku = "VAN-01";
    a.name = "Van bướm";
    a.bin_location = "A1";
    a.unit = "Cái";
    a.stock_qty = 2.5;
    const fs::path path = dir.root() / "mau.xlsx";
    auto written = write_stocktake_template(path, {a});
    ASSERT_TRUE(written) << written.error().message;
    // The returned number counts the item rows and leaves out the header: one item gives 1.
    EXPECT_EQ(*written, 1u);
    auto book = test::read_xlsx_book(path);
    const auto& sheet = book.sheet("MauKiemKeKho");
    const char* headers[] = {"Mã SKU", "Tên vật tư / Dịch vụ", "Vị trí / Kệ", "ĐVT", "Tồn sổ sách",
                             "Tồn thực tế kiểm kê", "Ghi chú kiểm kê"};
    // The cell name is built from the column index, so c = 4 gives "E1". The order of the headers
    // is fixed here along with their wording.
    for (int c = 0; c < 7; ++c) EXPECT_EQ(sheet.text(std::string(1, char('A' + c)) + "1"), headers[c]);
    EXPECT_EQ(sheet.text("A2"), "VAN-01");
    EXPECT_FALSE(sheet.at("A2").type.empty());  // a text cell
    EXPECT_EQ(sheet.at("E2").type, "");  // a number the counter can compare with
    EXPECT_DOUBLE_EQ(sheet.number("E2"), 2.5);
    // The counted column may be missing or present but empty. Either way nothing is filled in for
    // the person who counts.
    EXPECT_FALSE(sheet.has("F2") && !sheet.text("F2").empty());

    const fs::path sample = dir.root() / "mau-trong.xlsx";
    // An empty catalog still gives a usable template: three sample rows are written and counted,
    // in rows 2 to 4, which is why A5 must not exist.
    auto empty = write_stocktake_template(sample, {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, 3u);
    const auto sample_book = test::read_xlsx_book(sample);
    const auto& s2 = sample_book.sheet("MauKiemKeKho");
    EXPECT_EQ(s2.text("D2"), "Bộ");
    EXPECT_DOUBLE_EQ(s2.number("E2"), 10);
    EXPECT_DOUBLE_EQ(s2.number("E3"), 25);
    EXPECT_DOUBLE_EQ(s2.number("E4"), 15);
    EXPECT_FALSE(s2.has("A5"));
}

// The ledger load's type filter over every stored kind, and the stock figures' floors.
TEST_F(StockActions, LedgerFiltersAndStockFigures) {
    {
        // The enclosing braces end this handle before load_stock_ledger is given the same
        // database.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        std::string sql = "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
                          "stock_after, created_at, event_id) VALUES ";
        // One movement per kind is inserted by walking the enum from 0, so a newly added kind
        // makes the All case fail until it is listed. The modulo keeps the day between 01 and 05
        // (k = 7 gives 03), and the event id stays distinct through k.
        for (std::size_t k = 0; k < kMovementKindCount; ++k)
            sql += fmt::format("{}(1, 'VAN-01', 'Van', '{}', 1, 1, '2025-03-0{} 08:00:00', 'e{}')", k ? ", " : "",
                               movement_kind_code(static_cast<MovementKind>(k)), 1 + k % 5, k);
        ASSERT_TRUE((*db)->exec(sql));
    }
    struct Case {
        LedgerTypeFilter filter;
        std::vector<std::string> kinds;  // sorted codes
    };
    // The reserve and release kinds belong to no narrower filter: they show up under All only. The
    // other eight kinds each appear in exactly one of the narrower lists.
    const std::vector<Case> cases = {
        {LedgerTypeFilter::All,
         {"adjust", "delivery_out", "in", "out", "po_receipt", "quote_release", "quote_reserve", "return_defective",
          "return_good", "rma_swap_out"}},
        {LedgerTypeFilter::In, {"in", "po_receipt"}},
        {LedgerTypeFilter::Out, {"delivery_out", "out"}},
        {LedgerTypeFilter::Adjust, {"adjust"}},
        {LedgerTypeFilter::Rma, {"return_defective", "return_good", "rma_swap_out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.filter));
        auto loaded = load_stock_ledger(database, "", "", std::nullopt, c.filter, UserRole::Admin, "");
        ASSERT_TRUE(loaded);
        std::vector<std::string> kinds;
        // The filter result is a list of indexes into the prepared rows, so the kind has to be
        // looked up through prepared.masked.
        for (std::size_t i : loaded->filtered)
            kinds.emplace_back(movement_kind_code(loaded->prepared.masked[i].movement_type));
        // Sorting makes the comparison independent of the ledger's display order, and it requires
        // the expected lists above to be sorted too.
        std::sort(kinds.begin(), kinds.end());
        EXPECT_EQ(kinds, c.kinds);
    }
    std::vector<CatalogItem> items(4);
    items[0].stock_qty = 0;  // no minimum, nothing available: out, not low
    items[1].stock_qty = 5;
    items[1].cost_price = -100;  // a negative cost adds nothing
    items[2].stock_qty = -2;
    items[2].cost_price = 1000;  // nor a negative stock
    items[3].stock_qty = 3;
    items[3].reserved_qty = -1;
    items[3].min_stock_qty = 3;
    items[3].cost_price = 10;
    const StockKpis k = compute_stock_kpis(items, {});
    EXPECT_EQ(k.below_minimum_count, 0u);  // 4 available over a minimum of 3
    // The two that need attention are item 0 with nothing available and item 2 with a stock of -2.
    // Items 1 and 3 have 5 and 4 available and count as healthy.
    EXPECT_EQ(k.attention_count, 2u);
    EXPECT_EQ(k.healthy_count, 2u);
    // Only item 3 adds value: 3 × 10 = 30. Without the floors item 1 would take away 500 and item
    // 2 another 2000.
    EXPECT_EQ(k.stock_value, 30);
    // The reservation of -1 still raises item 3's available stock to 4, but it counts as zero in
    // this total.
    EXPECT_DOUBLE_EQ(k.reserved_total, 0);
}

// Each list is filled on its own, so a case can have differences without applicable entries or the
// reverse. Differences alternate from a book stock of 2: even rows are counted as 0 (delta -2),
// odd rows as 2.5 (delta 0.5). Reserved rows are always 1 counted against 3 held.
imports::StocktakePreview preview_of(std::size_t diffs, std::size_t applies, std::size_t reserved,
                                     std::size_t unmatched, std::size_t invalid = 0, std::size_t dups = 0) {
    imports::StocktakePreview p;
    for (std::size_t i = 0; i < diffs; ++i)
        p.adjustments.push_back({fmt::format("SKU-{}", i), fmt::format("Hàng {}", i), 2, i % 2 ? 2.5 : 0,
                                 i % 2 ? 0.5 : -2});
    for (std::size_t i = 0; i < applies; ++i) p.entries_to_apply.push_back({.catalog_item_id = {}, .sku = fmt::format("SKU-{}", i), .name = {}, .note = {}});
    for (std::size_t i = 0; i < reserved; ++i) p.reserved_conflicts.push_back({fmt::format("R-{}", i), "Giữ", 1, 3});
    for (std::size_t i = 0; i < unmatched; ++i) p.not_found.push_back(fmt::format("X-{}", i));
    for (std::size_t i = 0; i < invalid; ++i) p.invalid_rows.push_back({"SKU-9", "abc", "Giá trị số lượng kiểm kê không hợp lệ", 4});
    for (std::size_t i = 0; i < dups; ++i) p.repeated_keys.push_back(fmt::format("D-{}", i));
    return p;
}

TEST_F(StockActions, PreviewNoticesAndButtons) {
    InventoryView view(database, UserRole::Admin);
    struct Case {
        std::string name;
        imports::StocktakePreview preview;
        std::vector<std::string> badges;  // object names shown
        BadgeTone reserved_tone = BadgeTone::Neutral;
        std::string apply_label;
        bool apply_enabled;
        std::string reserved_text{};
        std::string unmatched_text{};
    };
    // The cases sit just past each cut-off. Six reserved rows list five and then "+1", and seven
    // unmatched codes list six and then "+1". The apply button follows the entries to apply, and
    // its label names their number when reserved rows are being skipped beside them.
    const std::vector<Case> cases = {
        {"nothing differs", preview_of(0, 0, 0, 0), {"stocktake-badge-adjust", "stocktake-badge-unchanged"},
         BadgeTone::Neutral, "Xác nhận Áp dụng Kiểm kê", false},
        {"41 differences", preview_of(41, 41, 0, 0), {"stocktake-badge-adjust", "stocktake-badge-unchanged"},
         BadgeTone::Neutral, "Xác nhận Áp dụng Kiểm kê", true},
        {"six below the reservation, none valid", preview_of(0, 0, 6, 0),
         {"stocktake-badge-adjust", "stocktake-badge-unchanged", "stocktake-badge-reserved"}, BadgeTone::Danger,
         "Xác nhận Áp dụng Kiểm kê", false,
         "Bỏ qua 6 SKU do SL kiểm kê thấp hơn SL đang giữ chỗ SO: R-0 — Giữ (kiểm kê 1 < đang giữ SO 3); R-1 — Giữ "
         "(kiểm kê 1 < đang giữ SO 3); R-2 — Giữ (kiểm kê 1 < đang giữ SO 3); R-3 — Giữ (kiểm kê 1 < đang giữ SO 3); "
         "R-4 — Giữ (kiểm kê 1 < đang giữ SO 3) (+1 SKU khác). Không còn SKU hợp lệ để áp dụng — vui lòng kiểm tra lại "
         "tệp Excel hoặc giải phóng giữ chỗ SO trước."},
        {"two below, three valid, seven unmatched", preview_of(3, 3, 2, 7, 1, 2),
         {"stocktake-badge-adjust", "stocktake-badge-unchanged", "stocktake-badge-unmatched", "stocktake-badge-invalid",
          "stocktake-badge-duplicate", "stocktake-badge-reserved"},
         BadgeTone::Warning, "Áp dụng 3 SKU hợp lệ", true,
         "Cảnh báo: sẽ bỏ qua 2 SKU có SL kiểm kê thấp hơn SL đang giữ chỗ SO (R-0 — Giữ (kiểm kê 1 < đang giữ SO 3); "
         "R-1 — Giữ (kiểm kê 1 < đang giữ SO 3)). Bạn vẫn có thể áp dụng ngay 3 SKU hợp lệ bên dưới; các SKU bị bỏ qua "
         "cần giải phóng giữ chỗ SO rồi kiểm kê bổ sung.",
         "SKU không tồn tại trong danh mục (sẽ bỏ qua): X-0, X-1, X-2, X-3, X-4, X-5 (+1 mã khác)"},
    };
    // All six badges are looked up in every case, so a badge that should not be there fails the
    // test just as a missing one does.
    const char* all_badges[] = {"stocktake-badge-adjust",  "stocktake-badge-unchanged", "stocktake-badge-unmatched",
                                "stocktake-badge-invalid", "stocktake-badge-duplicate", "stocktake-badge-reserved"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* d = open_stocktake_preview_dialog(view, "kiem_ke.xlsx", c.preview);
        for (const char* id : all_badges) {
            const bool expected = std::find(c.badges.begin(), c.badges.end(), id) != c.badges.end();
            EXPECT_EQ(d->findChild<QWidget*>(id) != nullptr, expected) << id;
        }
        if (auto* r = d->findChild<QWidget*>("stocktake-badge-reserved")) {
            EXPECT_EQ(r->property("tone").toInt(), static_cast<int>(c.reserved_tone));
        }
        auto* apply = d->findChild<QPushButton*>("stocktake-prev-apply");
        EXPECT_EQ(apply->text().toStdString(), c.apply_label);
        EXPECT_EQ(apply->isEnabled(), c.apply_enabled);
        // A missing label reads as an empty string, so the cases that leave the expected text
        // empty also pass when the dialog creates no such label.
        auto label_text = [&](const char* id) {
            auto* l = d->findChild<QLabel*>(id);
            return l ? l->text().toStdString() : std::string();
        };
        EXPECT_EQ(label_text("stocktake-prev-reserved"), c.reserved_text);
        EXPECT_EQ(label_text("stocktake-prev-unmatched"), c.unmatched_text);
        // The dialog lists at most 40 differences. With 41, row 39 must exist and row 40 must not,
        // and the rest is told by the "more" line. With none, row 0 is looked up and must be
        // absent, hence the comparison against shown == 0.
        const std::size_t shown = std::min<std::size_t>(40, c.preview.adjustments.size());
        EXPECT_NE(d->findChild<QWidget*>(QStringLiteral("stocktake-diff-row-%1").arg(shown ? shown - 1 : 0)) != nullptr,
                  shown == 0);
        EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("stocktake-diff-row-%1").arg(shown)), nullptr);
        if (c.preview.adjustments.size() == 41) { EXPECT_EQ(label_text("stocktake-diff-more"), "... và 1 SKU khác."); }
        // Two rows are enough to see both signs from preview_of: -2 stays as it is, while 0.5 gets
        // a plus sign and a decimal comma.
        if (shown >= 2) {
            auto rows = d->findChildren<QLabel*>("stocktake-diff-delta");
            EXPECT_EQ(rows.at(0)->text().toStdString(), "(-2)");
            EXPECT_EQ(rows.at(1)->text().toStdString(), "(+0,5)");
        }
        EXPECT_EQ(d->findChild<QWidget*>("stocktake-prev-header")->property("subtitle").toString().toStdString(),
                  "Tệp: kiem_ke.xlsx");
        d->close();
        QCoreApplication::processEvents();
    }
    // The braces hold adjusted, unchanged and unmatched. The unmatched part is printed even at
    // zero, while the skipped reservations and the unreadable rows are mentioned only when there
    // are some, with the unreadable rows first.
    EXPECT_EQ(stocktake_applied_text({3, 1, 0}, 2),
              "Đã áp dụng kiểm kê Excel: điều chỉnh 3 SKU, giữ nguyên 1 SKU, không khớp 0 dòng, bỏ qua 2 SKU đang giữ chỗ "
              "SO.");
    EXPECT_EQ(stocktake_applied_text({3, 1, 2}, 0),
              "Đã áp dụng kiểm kê Excel: điều chỉnh 3 SKU, giữ nguyên 1 SKU, không khớp 2 dòng.");
    // A row the preview could not read is named as the preview named it.
    EXPECT_EQ(stocktake_applied_text({3, 1, 0}, 0, 1),
              "Đã áp dụng kiểm kê Excel: điều chỉnh 3 SKU, giữ nguyên 1 SKU, không khớp 0 dòng, bỏ qua 1 dòng lỗi.");
    EXPECT_EQ(stocktake_applied_text({3, 1, 0}, 2, 1),
              "Đã áp dụng kiểm kê Excel: điều chỉnh 3 SKU, giữ nguyên 1 SKU, không khớp 0 dòng, bỏ qua 1 dòng lỗi, bỏ "
              "qua 2 SKU đang giữ chỗ SO.");
}

// Stands in for the file dialogs without blocking. With no answer set it behaves like a cancelled
// dialog, and it keeps the number of requests and the last one for the test to read.
class ScriptedChooser : public FileChooser {
public:
    std::optional<fs::path> answer;
    int asked = 0;
    FileDialogRequest last;
    std::function<void()> while_open;
    std::optional<fs::path> choose_save_path(QWidget*, const FileDialogRequest& r) override { return ask(r); }
    std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest& r) override { return ask(r); }
    std::optional<fs::path> choose_folder(QWidget*, const FileDialogRequest& r) override { return ask(r); }

private:
    std::optional<fs::path> ask(const FileDialogRequest& r) {
        ++asked;
        last = r;
        // The hook runs before the answer is returned, so it sees the program's state as it is
        // while a real dialog would be open.
        if (while_open) while_open();
        return answer;
    }
};

class StockActionsShell : public StockActions {
protected:
    // The function returns void because the ASSERT macros leave through a plain return. The
    // session and the chooser are put in place before the window exists, so the shell starts
    // Offline and finds the scripted chooser from the first click.
    void open() {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        set_file_chooser(chooser);
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If closing it also deleted it, the pointer would later
        // delete it a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click("nav-group-inventory");
        view = qobject_cast<InventoryView*>(shell->content()->currentWidget());
        ASSERT_NE(view, nullptr);
        // Loaded data alone is not enough: the tests look up buttons inside table rows, so the
        // pending render must be finished too.
        ASSERT_TRUE(wait_until([&] { return view->loaded_once && view->stock_items.size() == 3 && !view->render_pending(); }));
    }
    void TearDown() override {
        // The window goes first, while the hooks and the database it works with are still in
        // place.
        window.reset();
        StockActions::TearDown();
    }
    // Several widgets may share an id, so only a visible and enabled one is taken. Waiting for
    // that state also lets a click follow an action that has disabled the button for a while.
    void click(const char* id) {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(wait_until([&] {
            for (auto* c : window->findChildren<QAbstractButton*>(QString::fromLatin1(id)))
                if (c->isVisible() && c->isEnabled()) b = c;
            return b != nullptr;
        })) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    std::vector<std::string> toasts() {
        std::vector<std::string> out;
        for (auto* t : window->findChildren<ToastWidget*>())
            for (auto* l : t->findChildren<QLabel*>()) out.push_back(l->text().toStdString());
        return out;
    }
    static void shot(QWidget* w, const char* name) {
        // Pictures are saved only when the environment variable names a directory. An ordinary run
        // skips the 300 ms wait as well.
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
            QTest::qWait(300);
            w->grab().save(QString::fromUtf8(out) + QStringLiteral("/") + QString::fromLatin1(name));
        }
    }
    // The whole label must match, so a toast with one wrong count or one extra clause is not
    // accepted.
    bool toast_has(const std::string& text) {
        auto all = toasts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
    InventoryView* view = nullptr;
};

TEST_F(StockActionsShell, TheRowMenuRecordsAReceiptWithItsCost) {
    open();
    // Table order is not assumed. A row past the end has no text and is read as "VAN-01", which
    // ends the search instead of letting it run forever.
    std::size_t row = 0;
    while (view->stock_table->stock_cell_text(row, "sku").value_or("VAN-01") != "VAN-01") ++row;
    const QString id = QStringLiteral("inv-stk-more-%1").arg(row);
    QToolButton* more = nullptr;
    // The button can be there before its menu is, so both are awaited.
    ASSERT_TRUE(wait_until([&] {
        more = window->findChild<QToolButton*>(id);
        return more && more->menu();
    }));
    QAction* receipt = nullptr;
    for (auto* a : more->menu()->actions())
        if (a->text() == QString::fromUtf8("+ Nhập kho")) receipt = a;
    ASSERT_NE(receipt, nullptr);
    // The action is triggered directly, so no popup has to be opened and driven with the mouse.
    receipt->trigger();
    StockMovementDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = window->findChild<StockMovementDialog*>()) && d->isVisible(); }));
    auto* qty = d->findChild<QLineEdit*>("inv-dlg-qty");
    auto* cost = d->findChild<QLineEdit*>("inv-dlg-cost");
    qty->setText("10");
    // The dot groups thousands here: "120.000" must reach the ledger as 120000. The spaces around
    // the reference below must likewise be gone when it is stored.
    cost->setText("120.000");
    d->findChild<QLineEdit*>("inv-dlg-ref")->setText(" PN-01 ");
    shot(d, "inventory-stock-movement.png");
    QTest::mouseClick(d->findChild<QPushButton*>("inv-dlg-confirm"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return toast_has("Đã nhập kho \"Van bướm\": tồn mới 20 Cái."); }));
    // The item's cost becomes the weighted average: (10 × 100000 + 10 × 120000) / 20 = 110000. The
    // ledger row checked next keeps the receipt's own cost of 120000.
    EXPECT_EQ(text("SELECT stock_qty || '|' || cost_price FROM catalog_items WHERE id = 1"), "20.0|110000");
    EXPECT_EQ(text("SELECT movement_type || '|' || qty_delta || '|' || unit_cost || '|' || reference_code FROM "
                   "inventory_movements"),
              "in|10.0|120000|PN-01");
    // The toast does not prove that the list was refreshed, so the test waits until the view's own
    // items show the new stock.
    ASSERT_TRUE(wait_until([&] {
        return std::any_of(view->stock_items.begin(), view->stock_items.end(),
                           [](const CatalogItem& i) { return i.id == 1 && i.stock_qty == 20; });
    }));
}

TEST_F(StockActionsShell, StocktakeTemplateImportPreviewAndApply) {
    open();
    // A cancelled save dialog writes nothing and frees the buttons.
    click("inv-stocktake-template");
    ASSERT_TRUE(wait_until([&] { return chooser->asked == 1 && !view->busy; }));
    EXPECT_EQ(chooser->last.title.toStdString(), "Xuất file mẫu Kiểm kê kho (.xlsx)");
    EXPECT_TRUE(chooser->last.suggested_name.startsWith(QStringLiteral("Mau_KiemKe_Kho_")));
    // Comparing lengths checks that an eight-character date follows the prefix without tying the
    // test to the day it runs.
    EXPECT_EQ(chooser->last.suggested_name.size(), QStringLiteral("Mau_KiemKe_Kho_20250101.xlsx").size());

    // The chosen path has no extension. The file and the toast are both expected under the name
    // with ".xlsx" added.
    const fs::path tpl = dir.root() / "mau";
    chooser->answer = tpl;
    bool busy_while_asking = false;
    // The hook stays set for the later import clicks and writes to this local by reference, so the
    // flag has to live until the test ends.
    chooser->while_open = [&] { busy_while_asking = view->busy; };
    click("inv-stocktake-template");
    ASSERT_TRUE(wait_until([&] { return chooser->asked == 2; }));
    EXPECT_TRUE(busy_while_asking);
    ASSERT_TRUE(wait_until([&] { return !view->busy && fs::exists(tpl.string() + ".xlsx"); }));
    ASSERT_TRUE(wait_until([&] {
        return toast_has(fmt::format("Đã xuất file mẫu kiểm kê kho Excel (3 dòng): {}", tpl.string() + ".xlsx"));
    }));
    const auto tpl_book = test::read_xlsx_book(tpl.string() + ".xlsx");
    const auto& tpl_sheet = tpl_book.sheet("MauKiemKeKho");
    EXPECT_FALSE(tpl_sheet.text("A4").empty());  // the three items, no sample rows
    EXPECT_FALSE(tpl_sheet.has("A5"));

    // A workbook that is not a stocktake: the reader's text, no preview.
    const fs::path wrong = dir.root() / "sai.xlsx";
    // This workbook has the SKU and name headers but no counted column, so it cannot be read as a
    // stocktake.
    ASSERT_TRUE(excel::export_table_xlsx(wrong, "X", {"Mã SKU", "Tên"}, {{"VAN-01", "Van"}}, {}));
    chooser->answer = wrong;
    click("inv-stocktake-import");
    ASSERT_TRUE(wait_until([&] { return !view->busy && !toasts().empty(); }));
    // The wait above can be met by the export toast that is still showing, so the error is awaited
    // by its own text. Only the start is compared, because the reader's details follow it.
    ASSERT_TRUE(wait_until([&] {
        for (const auto& t : toasts())
            if (t.rfind("Không thể đọc tệp kiểm kê Excel: ", 0) == 0) return true;
        return false;
    }));
    EXPECT_EQ(window->findChild<StocktakePreviewDialog*>(), nullptr);

    // The counted workbook: one change up, one unchanged, one below its reservation, one unknown.
    const fs::path counted = dir.root() / "kiem_ke_thang12.xlsx";
    // Only four of the template's seven columns are present, and that must be enough. Against the
    // seeded stock, VAN-01 goes from 10 to 14, BOM-02 equals its 2.5, and ONG-03 is counted as 1
    // with 3 reserved.
    ASSERT_TRUE(excel::export_table_xlsx(
        counted, "MauKiemKeKho", {"Mã SKU", "Tên vật tư / Dịch vụ", "Tồn thực tế kiểm kê", "Ghi chú kiểm kê"},
        {{"VAN-01", "Van bướm", "14", "đếm lại"}, {"BOM-02", "Máy bơm", "2.5", ""}, {"ONG-03", "Ống", "1", ""},
         {"LA-99", "Lạ", "3", ""}, {"DAY-05", "Dây", "mười", ""}},
        {}));
    chooser->answer = counted;
    click("inv-stocktake-import");
    StocktakePreviewDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = window->findChild<StocktakePreviewDialog*>()) && d->isVisible(); }));
    EXPECT_FALSE(view->busy);
    EXPECT_EQ(d->preview().entries_to_apply.size(), 1u);
    EXPECT_EQ(d->preview().unchanged_count, 1u);
    // DAY-05 is not in the catalog either, but its unreadable quantity puts it among the invalid
    // rows only. LA-99 alone is counted here.
    EXPECT_EQ(d->preview().not_found.size(), 1u);
    EXPECT_EQ(d->preview().invalid_rows.size(), 1u);
    auto* apply = d->findChild<QPushButton*>("stocktake-prev-apply");
    EXPECT_EQ(apply->text().toStdString(), "Áp dụng 1 SKU hợp lệ");
    shot(d, "inventory-stocktake-preview.png");
    QTest::mouseClick(apply, Qt::LeftButton);
    QTest::mouseClick(apply, Qt::LeftButton);  // a second click while applying does nothing
    ASSERT_TRUE(wait_until([&] {
        // The counts of the preview: BOM-02 equal to its stock, LA-99 not in the catalog, DAY-05 unreadable.
        return toast_has("Đã áp dụng kiểm kê Excel: điều chỉnh 1 SKU, giữ nguyên 1 SKU, không khớp 1 dòng, bỏ qua 1 dòng "
                         "lỗi, bỏ qua 1 SKU đang giữ chỗ SO.");
    }));
    // One row proves that the second click applied nothing again and that the skipped SKUs left no
    // movement. The delta is 14 - 10 = 4, and the note from the workbook goes into the ledger.
    EXPECT_EQ(text("SELECT group_concat(sku || '|' || qty_delta || '|' || stock_after || '|' || note, ';') FROM "
                   "inventory_movements"),
              "VAN-01|4.0|14.0|đếm lại");
    // The dialog has to close by itself after a successful apply. It may be destroyed some events
    // later, so its disappearance is awaited.
    ASSERT_TRUE(wait_until([&] { return window->findChild<StocktakePreviewDialog*>() == nullptr; }));
}

}  // namespace
}  // namespace zarem::ui::inventory
