// The stock card over a real database: title and key, status badges,
// reservations, the history cap, the jumps and the workbook exports (the
// card's and the ledger's), read back.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "export/excel_sheet_reader.h"
#include "support/test_support.h"
#include "ui/common/file_chooser.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/stock_card_dialog.h"

namespace zarem::ui::inventory {
namespace {

// Runs the Qt event loop by hand until the predicate holds or ms has passed. The predicate is
// called on each turn and once more for the return value, so it must be cheap and repeatable. That
// last call also counts a condition that came true just as the time ran out. A timeout gives
// false, not a failure, so callers wrap it in ASSERT_TRUE or EXPECT_TRUE.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        // Results queued to this thread are delivered only while events are processed; a plain
        // sleep would never see the card finish loading.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Stands in for the native dialogs. Only save requests are counted and remembered; open and folder
// requests get an empty answer and leave asked and last as they were.
class ScriptedChooser : public FileChooser {
public:
    // Empty means the user cancelled. The value is not used up by a call, so it stays in force
    // until a test changes it.
    std::optional<std::filesystem::path> answer;
    int asked = 0;
    std::optional<std::filesystem::path> choose_save_path(QWidget*, const FileDialogRequest& r) override {
        ++asked;
        last = r;
        return answer;
    }
    std::optional<std::filesystem::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return {}; }
    std::optional<std::filesystem::path> choose_folder(QWidget*, const FileDialogRequest&) override { return {}; }
    FileDialogRequest last;
};

class StockCardTest : public ::testing::Test {
protected:
    // A fatal assertion here makes gtest skip the test body, so a test never runs on half a data
    // set. The database handle is local and is gone before make() builds the view that loads from
    // the same database.
    void SetUp() override {
        chooser = std::make_shared<ScriptedChooser>();
        set_file_chooser(chooser);
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        // Item 1 has a blank unit, item 2 a blank SKU, and item 3 has all its stock reserved (2 of
        // 2). The order lines with a NULL catalog_item_id can be tied to item 2 only by their
        // text.
        std::string sql =
            "INSERT INTO catalog_items (id, sku, name, unit, stock_qty, reserved_qty, min_stock_qty, bin_location) VALUES "
            "(1, 'VAN-01', 'Van bướm', '', 3, 1, 5, 'A3'), (2, '', 'Máy bơm', 'Bộ', 4, 0, 0, ''),"
            "(3, 'CB-3', 'Cảm biến', 'Cái', 2, 2, 0, '');"
            "INSERT INTO sales_orders (id, so_code, customer_name, status, created_by_id) VALUES "
            "(1, 'SO-1', 'Ánh Dương', 'confirmed', 'u-1'), (2, 'SO-2', 'Minh An', ' Cancelled ', 'u-1');"
            "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, reserved_qty) VALUES "
            "(1, 1, 'VAN-01', 'Van', 2, 1), (2, 1, 'VAN-01', 'Van', 2, 1), (1, NULL, 'MÁY BƠM', 'x', 1, 1),"
            "(1, NULL, 'Máy bơm', 'x', 3, 2), (1, 3, 'CB-3', 'x', 2, 2);";
        // Odd numbers are receipts under PO-7 and even ones are issues under X-1, so the 150 rows
        // split 75 to 75. All carry the same created_at, so time alone does not order them. Tests
        // rely on both figures: 150 exceeds the 100 rows the card draws, and 75 is the filtered
        // ledger's size.
        for (int i = 1; i <= 150; ++i)
            sql += fmt::format(
                "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
                "stock_after, reference_code, note, created_at, event_id, unit_cost) VALUES (1, 'VAN-01', 'Van bướm', "
                "'{}', 1, {}, '{}', 'Nhận từ NCC', '2025-03-01 08:00:00', 'e{}', 250000);",
                i % 2 ? "po_receipt" : "out", i, i % 2 ? "PO-7" : "X-1", i);
        ASSERT_TRUE((*db)->exec(sql));
    }
    void TearDown() override { set_file_chooser(nullptr); }
    // Must run before item() or open(), which both read the view it creates. It returns once the
    // first load has brought in the three seeded items. The check is EXPECT because ASSERT cannot
    // be used in a function that returns a value; after a timeout the test therefore goes on.
    InventoryView& make(UserRole role, const std::string& user = "") {
        view = std::make_unique<InventoryView>(database, role);
        view->set_inventory_scope_user(user);
        EXPECT_TRUE(wait_until([&] { return view->loaded_once && view->stock_items.size() == 3; }));
        return *view;
    }
    // The reference points into the view's own list and holds only as long as that list is not
    // reloaded. An unknown id throws, which gtest reports as a failure of the test.
    const CatalogItem& item(std::int64_t id) {
        for (const auto& i : view->stock_items)
            if (i.id == id) return i;
        throw std::runtime_error("no item");
    }
    // Returns with the card's state loaded, so reservations and movements can be read at once.
    // Widgets drawn from that state may come later, which is why some tests wait for them
    // separately.
    StockCardDialog* open(std::int64_t id) {
        StockCardDialog* card = open_stock_card_dialog(*view, item(id));
        EXPECT_TRUE(wait_until([&] { return !card->state().loading; }));
        return card;
    }
    bool has_text(QWidget* w, const QString& text) {
        for (auto* l : w->findChildren<QLabel*>())
            if (l->text() == text && !l->parent()->property("gone").toBool()) return true;
        return false;
    }

    // Declaration order matters. The database is opened inside dir, so dir must exist first, and
    // destruction runs backwards: the view goes before the database handle, and the directory goes
    // last.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "kho.db", StorageMode::Offline);
    std::shared_ptr<ScriptedChooser> chooser;
    std::unique_ptr<InventoryView> view;
};

TEST_F(StockCardTest, TitleKeyHistoryCapAndExportStates) {
    make(UserRole::Admin);
    // The snapshot is built from the item alone, without a dialog. With a blank SKU the code
    // becomes "ITEM-" plus the id and the key falls back to the name; a blank unit becomes "Cái",
    // as item 1 shows.
    const StockCardSnapshot noname = stock_card_snapshot(item(2), UserRole::Admin, {});
    EXPECT_EQ(noname.code, "ITEM-2");
    EXPECT_EQ(noname.card_key, "Máy bơm");
    EXPECT_EQ(noname.unit, "Bộ");
    EXPECT_EQ(stock_card_snapshot(item(1), UserRole::Admin, {}).unit, "Cái");

    // Opened directly and not through open(), which would wait past the loading state checked
    // next.
    StockCardDialog* card = open_stock_card_dialog(*view, item(1));
    // While loading the export is off.
    auto* exp = card->findChild<QPushButton*>("stock-card-export-excel");
    EXPECT_FALSE(exp->isEnabled());
    ASSERT_TRUE(wait_until([&] { return !card->state().loading; }));
    EXPECT_EQ(card->windowTitle(), QString::fromUtf8("Thẻ kho vật tư — VAN-01"));
    EXPECT_EQ(card->state().movements.size(), 150u);
    // Waits for exactly one history widget, so the rows are not counted while two of them exist
    // side by side.
    ASSERT_TRUE(wait_until([&] { return card->findChildren<QWidget*>("stock-card-history").size() == 1; }));
    auto* history = card->findChild<QWidget*>("stock-card-history");
    EXPECT_EQ(history->layout()->count(), 100);
    auto* note = card->findChild<QLabel*>("stock-card-history-note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QString::fromUtf8("Đang hiển thị 100/150 giao dịch gần nhất. Xem đầy đủ tại Sổ cái Xuất – "
                                              "Nhập – Tồn hoặc xuất Excel."));
    EXPECT_TRUE(exp->isEnabled());
    // SO-2 is cancelled (capitals and blanks): only SO-1 holds the valve.
    ASSERT_EQ(card->state().reservations.size(), 1u);
    EXPECT_EQ(card->state().reservations[0].so_code, "SO-1");
    EXPECT_NE(card->findChild<QPushButton*>("stock-card-jump-po"), nullptr);

    // Cancelled save dialog: nothing written, the button back.
    chooser->answer.reset();
    QTest::mouseClick(exp, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return chooser->asked == 1; }));
    EXPECT_EQ(chooser->last.suggested_name, QStringLiteral("TheKho_VAN-01.xlsx"));
    EXPECT_FALSE(card->state().exporting);
    // Looked up again by name, so the check and the next click use the button the card has now,
    // not a pointer taken before the export attempt.
    exp = card->findChild<QPushButton*>("stock-card-export-excel");
    EXPECT_TRUE(exp->isEnabled());

    // A name without extension gets ".xlsx"; every loaded movement is exported.
    chooser->answer = dir.root() / "the-kho";
    QTest::mouseClick(exp, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return chooser->asked == 2; }));
    // The flag is already up when the chooser has answered, and it drops when the export ends. The
    // file is read only after that, since earlier it might be missing or incomplete.
    EXPECT_TRUE(card->state().exporting);
    ASSERT_TRUE(wait_until([&] { return !card->state().exporting; }));
    const auto book = test::read_xlsx_book(dir.root() / "the-kho.xlsx");
    const auto& s = book.sheet("TheKhoXuatNhapTon");
    // The cell must equal the SKU exactly, so a title that merely contains it is not counted. One
    // match in column C per movement gives 150.
    int numbered = 0;
    for (const auto& [ref, cell] : s.cells)
        if (ref.starts_with("C") && cell.value == "VAN-01") ++numbered;
    EXPECT_EQ(numbered, 150);  // every loaded movement, not only the 100 drawn
    bool cost_header = false;
    for (const auto& [ref, cell] : s.cells) cost_header |= cell.value == "Đơn giá vốn (VNĐ)";
    EXPECT_TRUE(cost_header);
}

TEST_F(StockCardTest, SalesSeesMaskedRowsOutOfScopeNoteAndNoJumps) {
    // Both seeded orders were created by u-1, so u-2 may see neither. The item itself still has
    // one unit reserved, and the card explains that with the out-of-scope note in place of a list.
    make(UserRole::Sales, "u-2");
    StockCardDialog* card = open(1);
    EXPECT_TRUE(card->state().reservations.empty());
    EXPECT_NE(card->findChild<QLabel*>("stock-card-res-out-of-scope"), nullptr);
    EXPECT_EQ(card->findChild<QPushButton*>("stock-card-jump-ledger"), nullptr);
    EXPECT_EQ(card->findChild<QPushButton*>("stock-card-jump-po"), nullptr);
    chooser->answer = dir.root() / "sales.xlsx";
    QTest::mouseClick(card->findChild<QPushButton*>("stock-card-export-excel"), Qt::LeftButton);
    // Both conditions are needed: exporting is also false before the click takes effect, so on its
    // own it could end the wait too early.
    ASSERT_TRUE(wait_until([&] { return chooser->asked == 1 && !card->state().exporting; }));
    const auto book = test::read_xlsx_book(dir.root() / "sales.xlsx");
    const auto& s = book.sheet("TheKhoXuatNhapTon");
    bool masked = false;
    // The ban covers each cell of the sheet, not just the expected columns, and a failure prints
    // the cell's reference. The replacement text needs to turn up only once.
    for (const auto& [ref, cell] : s.cells) {
        EXPECT_NE(cell.value, "Đơn giá vốn (VNĐ)") << ref;
        EXPECT_EQ(cell.value.find("PO-7"), std::string::npos) << ref;
        EXPECT_EQ(cell.value.find("Nhận từ NCC"), std::string::npos) << ref;
        masked |= cell.value.find("Nhập kho bổ sung") != std::string::npos;
    }
    EXPECT_TRUE(masked);
}

TEST_F(StockCardTest, ReservationRulesAndJumpsReachTheShellRoutes) {
    make(UserRole::Manager);
    // No SKU: unlinked lines match the name ignoring ASCII case only ("MÁY BƠM" differs in "Á").
    StockCardDialog* pump = open(2);
    // Two unlinked lines resemble this item, holding 1 and 2. Only the exact spelling matches, so
    // the quantity is 2 and not 3.
    ASSERT_EQ(pump->state().reservations.size(), 1u);
    EXPECT_DOUBLE_EQ(pump->state().reservations[0].reserved_qty, 2.0);
    pump->close();
    // Nothing reserved and no reservation: no section.
    StockCardDialog* none = open(2);
    EXPECT_EQ(none->findChild<QLabel*>("stock-card-res-out-of-scope"), nullptr);
    none->close();

    std::vector<app::ShellRoute> routes;
    QObject::connect(view.get(), &InventoryView::route_requested,
                     [&](const app::ShellRoute& r) { routes.push_back(r); });
    // One jump button and the route it must emit. The ledger and purchase order jumps carry the
    // SKU and no id; the order jump carries the order's code and its id.
    struct Case {
        const char* button;
        app::ShellRoute::Kind kind;
        std::string search;
        std::optional<std::int64_t> id;
    };
    const Case cases[] = {{"stock-card-jump-ledger", app::ShellRoute::Kind::StockLedger, "VAN-01", {}},
                          {"stock-card-jump-po", app::ShellRoute::Kind::PurchaseOrder, "VAN-01", {}},
                          {"stock-card-res-so-0", app::ShellRoute::Kind::SalesOrders, "SO-1", 1}};
    for (const Case& c : cases) {
        routes.clear();
        // A jump closes and destroys the card, so each case opens a new one. QPointer turns null
        // at that moment, where a raw pointer would dangle.
        QPointer<StockCardDialog> card = open(1);
        QPushButton* b = nullptr;
        ASSERT_TRUE(wait_until([&] {
            b = card->findChild<QPushButton*>(QString::fromLatin1(c.button));
            return b != nullptr;
        })) << c.button;
        QTest::mouseClick(b, Qt::LeftButton);
        // The route list is cleared for each case, so a size of 1 means that this click emitted a
        // single route.
        ASSERT_TRUE(wait_until([&] { return card.isNull() && routes.size() == 1; })) << c.button;
        EXPECT_EQ(routes[0].kind, c.kind) << c.button;
        EXPECT_EQ(routes[0].search, c.search) << c.button;
        EXPECT_EQ(routes[0].id, c.id) << c.button;
    }
}

// Reservation deadlines are stored as UTC stamps; the card shows the time of
// the user's own day (UTC+7 here), as it does for every other time.
TEST_F(StockCardTest, TheReservationDeadlineIsShownInLocalTime) {
    // Set before the view is made, with an offset of seven hours. 13:00:37 UTC becomes 20:00 on
    // the same day, with the seconds dropped.
    test::TestClock clock("2027-01-02 09:00:00", std::chrono::hours(7));
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE((*db)->exec("UPDATE sales_orders SET reservation_expires_at = '2027-01-04T13:00:37Z' WHERE id = 1;"));
    }
    make(UserRole::Manager);
    StockCardDialog* card = open(1);
    card->resize(1280, 820);
    QStringList details;
    for (auto* l : card->findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("Hạn giữ"))) details << l->text();
    ASSERT_EQ(details.size(), 1) << details.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(details[0].endsWith(QStringLiteral("Hạn giữ: 04/01/2027 20:00"))) << details[0].toStdString();
    // Runs only when the variable is set and not empty. The picture plays no part in the result.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        QTest::qWait(300);
        card->grab().save(QString::fromUtf8(out) + QStringLiteral("/inventory-stock-card-reservation.png"));
    }
    card->close();
}

TEST_F(StockCardTest, TheLedgerExportTakesTheFilteredRowsOrSaysThereAreNone) {
    // The fixed day shows up twice below: as 20250310 in the suggested file name and as 10/03/2025
    // in the sheet's scope line.
    test::TestClock clock("2025-03-10 09:00:00");
    make(UserRole::Admin);
    view->switch_inventory_tab(1);
    ASSERT_TRUE(wait_until([&] { return view->ledger_entries.size() == 150; }));
    view->set_ledger_type(LedgerTypeFilter::Out);
    // Checked without waiting, because the type filter works on the loaded entries at once. The
    // search text further down does need a wait.
    ASSERT_EQ(view->filtered_ledger_entries.size(), 75u);
    chooser->answer = dir.root() / "so-cai.xlsx";
    view->export_filtered_ledger();
    // The chooser has been asked by the time the call returns, while the writing is still under
    // way. The file may be read only once busy has dropped.
    EXPECT_TRUE(view->busy);
    EXPECT_EQ(chooser->last.suggested_name, QStringLiteral("SoCaiKho_20250310.xlsx"));
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    const auto book = test::read_xlsx_book(dir.root() / "so-cai.xlsx");
    const auto& s = book.sheet("TheKhoXuatNhapTon");
    bool scope = false;
    for (const auto& [ref, cell] : s.cells)
        scope |= cell.value == "Phạm vi: Sổ cái kho (Xuất · 75 giao dịch) | Ngày xuất: 10/03/2025 | Số bút toán: 75";
    EXPECT_TRUE(scope);

    view->ledger_search_input->setText("khong co");
    ASSERT_TRUE(wait_until([&] { return view->filtered_ledger_entries.empty(); }));
    // With no rows left the export must stop before the save dialog, so the count stays put and
    // busy is never left on.
    const int asked = chooser->asked;
    view->export_filtered_ledger();
    EXPECT_EQ(chooser->asked, asked);
    EXPECT_FALSE(view->busy);
}

}  // namespace
}  // namespace zarem::ui::inventory
