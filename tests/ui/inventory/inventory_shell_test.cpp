// The warehouse view as the user reaches it: through the real shell.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/inventory/inventory_tables.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/stock_card_dialog.h"

namespace zarem::ui::inventory {
namespace {

// Drives the main window with simulated clicks and keys and reads the results from the view's
// public state and its tables. Loading and drawing finish later, through the event loop, so nearly
// every step is followed by this helper, which keeps handling events until a condition holds or
// the time is up. The condition is evaluated once more at the end, so it must bear repeated calls.
// The fixture seeds the database, then opens the window and shell, and one long walk goes from tab
// to tab, each step relying on the state the last one left.
template <class Pred>
bool wait_until(Pred done, int ms = 4000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

class InventoryShellTest : public ::testing::Test {
protected:
    // The offline session is saved before any window is opened. The valve has 12 - 2 = 10
    // available against a minimum of 5, the pump 1 against 3, so just the pump is low.
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE((*db)->exec(
            "INSERT INTO catalog_items (id, sku, name, category, unit, stock_qty, reserved_qty, min_stock_qty, "
            "cost_price, bin_location) VALUES (1, 'VAN-01', 'Van bướm DN50', 'Van', 'Cái', 12, 2, 5, 350000, 'A3'),"
            "(2, 'BOM-02', 'Máy bơm ly tâm', 'Bơm', 'Bộ', 1, 0, 3, 4200000, '');"
            "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
            "stock_after, reference_code, note, actor_email, created_at, event_id, unit_cost) VALUES "
            "(1, 'VAN-01', 'Van bướm DN50', 'po_receipt', 12, 12, 'PO-0001', 'NCC Minh Phát', 'kho@rovuda.vn', "
            "'2025-03-01 08:00:00', 'e1', 350000),"
            "(2, 'BOM-02', 'Máy bơm ly tâm', 'out', -1, 1, 'X-1', 'Xuất lẻ', 'kho@rovuda.vn', '2025-03-02 09:30:00', "
            "'e2', 4200000);"));
    }
    void open() {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The fixture's unique_ptr owns the window; if closing also deleted it, it would be freed
        // twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void click(const char* id) {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(wait_until([&] {
            // Several buttons can share a name while some are hidden, so only a visible one is
            // taken. The search is repeated until the button appears, which allows for rows that
            // are drawn late.
            for (auto* c : window->findChildren<QAbstractButton*>(QString::fromLatin1(id)))
                if (c->isVisible()) b = c;
            return b != nullptr;
        })) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void shot(const char* name) {
        // Pictures are taken only when the variable names a directory, so ordinary runs skip the
        // delay.
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
            QTest::qWait(600);  // the shell fades a view in
            window->grab().save(QString::fromUtf8(out) + QStringLiteral("/") + QString::fromLatin1(name));
        }
    }

    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    // Declared after the database so that it is destroyed first, while the database still exists.
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
};

TEST_F(InventoryShellTest, TheSidebarReachesTheStockAndTheLedger) {
    open();
    click("nav-group-inventory");
    auto* view = qobject_cast<InventoryView*>(shell->content()->currentWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QStringLiteral("inventory-view"));
    EXPECT_EQ(view->role, UserRole::Admin);
    // The item count alone is not enough: the table is filled by a later render, so that has to be
    // finished before its cells are read.
    ASSERT_TRUE(wait_until([&] { return view->loaded_once && view->stock_items.size() == 2 && !view->render_pending(); }));
    auto* table = view->findChild<QTableView*>("inv-stock-table");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isVisible());
    ASSERT_EQ(table->model()->rowCount(), 2);
    // Row 1 is the valve, with 12 - 2 = 10 available.
    EXPECT_EQ(view->stock_table->stock_cell_text(1, "available"), "10");
    EXPECT_EQ(view->stock_table->stock_cell_text(1, "cost_price"), "350.000 đ");
    // The low pill keeps the pump (1 in stock, minimum 3).
    click("inv-pill-low");
    ASSERT_TRUE(wait_until([&] { return view->filtered_stock_items.size() == 1; }));
    EXPECT_EQ(view->stock_table->stock_cell_text(0, "sku"), "BOM-02");
    click("inv-pill-all");
    ASSERT_TRUE(wait_until([&] { return view->filtered_stock_items.size() == 2 && !view->render_pending(); }));
    shot("inventory-stock.png");

    // The row's "Thẻ kho" opens the card of the valve over the window.
    click("inv-btn-card-act-1");
    StockCardDialog* card = nullptr;
    // The dialog is visible before its movements have arrived, so its loading flag has to clear as
    // well.
    ASSERT_TRUE(wait_until([&] {
        card = window->findChild<StockCardDialog*>();
        return card && card->isVisible() && !card->state().loading;
    }));
    EXPECT_EQ(card->snapshot().code, "VAN-01");
    EXPECT_EQ(card->state().movements.size(), 1u);
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        QTest::qWait(300);
        card->grab().save(QString::fromUtf8(out) + QStringLiteral("/inventory-stock-card.png"));
    }
    // The guarded pointer turns null when the dialog is destroyed, so the wait below checks that
    // closing deletes it and does not just hide it. The plain pointer must not be used after that.
    QPointer<StockCardDialog> guard(card);
    click("stock-card-close");
    ASSERT_TRUE(wait_until([&] { return guard.isNull(); }));

    click("nav-inv-ledger");
    ASSERT_TRUE(wait_until([&] { return view->active_tab == InventoryTab::Ledger; }));
    auto* ledger = view->findChild<QTableView*>("inv-ledger-table");
    ASSERT_TRUE(wait_until([&] { return ledger->isVisible() && ledger->model()->rowCount() == 2; }));
    // The receipt is the older of the two movements and stands in the second row.
    EXPECT_EQ(view->ledger_table->ledger_cell_text(1, "reference"), "PO-0001");
    // Typed without accents, the words match the note "Xuất lẻ" of the pump's movement, so one row
    // remains.
    QTest::keyClicks(view->ledger_search_input, QStringLiteral("xuat le"));
    ASSERT_TRUE(wait_until([&] { return ledger->model()->rowCount() == 1; }));
    // The card was modal: the main window is made active again before the shortcut.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(shell, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(wait_until([&] { return view->ledger_search_input->hasFocus(); }));
    // Brings back both rows, and the wait lets the drawing finish before the picture is taken.
    view->ledger_search_input->clear();
    ASSERT_TRUE(wait_until([&] { return ledger->model()->rowCount() == 2 && !view->render_pending(); }));
    shot("inventory-ledger.png");

    click("nav-inv-dn");
    ASSERT_TRUE(wait_until([&] { return view->active_tab == InventoryTab::DeliveryNotes; }));
    // The fixture has no delivery notes, so this tab shows its empty state.
    EXPECT_TRUE(wait_until([&] { return view->findChild<QWidget*>("dn-empty-clear-filters") != nullptr; }));
    click("nav-inv-rma");
    ASSERT_TRUE(wait_until([&] { return view->active_tab == InventoryTab::Rma; }));
}

}  // namespace
}  // namespace zarem::ui::inventory
