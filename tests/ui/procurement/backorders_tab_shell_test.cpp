// The backorders tab driven from the real shell by object names: the
// shortage rows of a small file, the chips, the selection of eligible lines,
// the empty state, the columns per role and the line's panel.
#include "../app/cut_text_faults.h"
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <functional>
#include <QThread>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/toast.h"
#include "ui/common/background_task.h"
#include "ui/procurement/backorders_tab.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/purchase_exception_dialog.h"
#include "ui/procurement/shortage_split_action.h"
#include "utils/user_dates.h"

namespace zarem::ui::procurement {
namespace {

// Runs the event loop in short slices until `done` holds or `ms` has passed. The 1 ms sleep leaves
// time to the background threads whose results the loop is waiting for. `done` is called many
// times, so it must be repeatable; several callers assign a pointer in it and use what the last
// call found.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    // Asked once more after the loop, so a condition met in the final slice before the timeout
    // still counts as success.
    return done();
}

// Holds an offline database with three sales orders and, once open() has run, a real window on the
// backorders tab. `shell` and `view` are borrowed pointers, null until open() and not deleted
// here.
class BackorderTabShellTest : public ::testing::Test {
protected:
    // The offline session is saved before a window exists, then the rows go in as one batch. A
    // test that needs more data adds it before open(), so that the first load already sees it.
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        // SO-7 owes its deposit (blocked), SO-8 needs none, SO-9 is covered
        // by an open purchase order and so is not short at all.
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO suppliers (id, name, company_name) VALUES (1, 'Anh Ba', 'Công ty Ánh Dương');"
            "INSERT INTO sales_orders (id, so_code, customer_name, status, deposit_required, deposit_paid, "
            "deposit_status) VALUES (7, 'SO-7', 'Khách Bảy', 'confirmed', 5000000, 0, 'pending'),"
            "(8, 'SO-8', 'Khách Tám', 'confirmed', 0, 0, 'not_required'),"
            "(9, 'SO-9', 'Khách Chín', 'confirmed', 0, 0, 'not_required');"
            "INSERT INTO sales_order_items (id, so_id, sku, item_name, unit, ordered_qty) VALUES "
            "(70, 7, 'BOM-1', 'Bơm ly tâm', 'Cái', 3), (80, 8, 'VAN-2', 'Van điện từ', '', 2),"
            "(90, 9, 'ONG-3', 'Ống inox', 'm', 4);"
            "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, total_amount) "
            "VALUES (10, 'PO-10', 1, 'Công ty Ánh Dương', 'ordered', '2025-03-01', 0);"
            "INSERT INTO purchase_order_items (po_id, sales_order_item_id, sku, item_name, ordered_qty, unit_cost, "
            "line_total, vat_percent) VALUES (10, 90, 'ONG-3', 'Ống inox', 4, 0, 0, 10);"));
    }
    // Runs before the members are destroyed. A task still in the pool could otherwise reach the
    // window or the database while they are going away.
    void TearDown() override { background_pool().waitForDone(); }
    // `lines` is the number of shortage lines the view must have loaded before the tab is opened:
    // 2 for the rows above, 3 for the fixture that adds another. A wrong number shows up as a
    // timeout here, not as a failed check later.
    void open(std::size_t lines = 2) {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. With delete-on-close left on, closing it would free it a
        // first time and the pointer a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        // find_shown() skips widgets that are not visible, so nothing can be found or clicked
        // before the window is up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click("nav-group-procurement");
        view = qobject_cast<ProcurementView*>(shell->content()->currentWidget());
        ASSERT_NE(view, nullptr);
        // The count is checked along with `loaded`, so the tab is opened on the seeded lines and
        // not on a list that is still empty.
        ASSERT_TRUE(wait_until([&] { return view->loaded && view->backorder_lines.size() == lines; }));
        click("nav-proc-backorders");
        ASSERT_TRUE(wait_until([&] { return shown("bo-table"); }));
    }
    // Searches the widgets of the whole application, so dialogs are found as well as the main
    // window. A widget on a hidden page does not count, as isVisible() needs its parents shown
    // too. If several match, the last one wins; if none does or the type differs, the result is
    // null.
    template <class W = QWidget>
    W* find_shown(const QString& id) {
        W* out = nullptr;
        for (auto* w : QApplication::allWidgets())
            if (w->objectName() == id && w->isVisible())
                if (auto* c = qobject_cast<W*>(w)) out = c;
        return out;
    }
    void click(const char* id) { click(QString::fromLatin1(id)); }
    // Waits for the button to be shown, not for it to be enabled. Where a button may still be
    // disabled, the test has to wait for that itself, or the click has no effect.
    void click(const QString& id) {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(wait_until([&] { return (b = find_shown<QAbstractButton>(id)) != nullptr; })) << id.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    bool shown(const char* id) { return find_shown(QString::fromLatin1(id)) != nullptr; }
    // Gives an empty string when the button is not shown, so it can be polled in wait_until()
    // while the tab is being redrawn.
    QString text_of(const char* id) {
        auto* b = find_shown<QAbstractButton>(QString::fromLatin1(id));
        return b ? b->text() : QString();
    }
    // Does nothing unless the environment variable names a folder, so a normal run does not pay
    // for the 600 ms wait. The result of the save is not checked: a picture cannot make a test
    // fail.
    void screenshot(QWidget* w, const char* name) {
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
            QTest::qWait(600);
            w->grab().save(QString::fromUtf8(out) + QStringLiteral("/") + QString::fromLatin1(name));
        }
    }

    // The order of these members matters, as they are destroyed from the bottom up: the window
    // goes first, then the database it uses, then the folder that holds the database file.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "thieu.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
    ProcurementView* view = nullptr;
};

// Follows one list through its chips, ticks, paging and search. The steps build on each other: the
// search near the end runs with the blocked chip still on.
TEST_F(BackorderTabShellTest, ShortageRowsChipsAndSelection) {
    open();
    const auto& rows = view->backorder_table->rows();
    ASSERT_EQ(rows.size(), 2u);
    // Eligible orders take stock first, so SO-8 leads.
    EXPECT_EQ(rows[0].line.so_code, "SO-8");
    EXPECT_EQ(rows[1].line.so_code, "SO-7");
    // SO-8's line was inserted with an empty unit, so "Cái" is the fallback. The figure is the
    // full 2 ordered, since nothing in the data covers that line.
    EXPECT_EQ(view->backorder_table->index(0, view->backorder_table->column_of("shortage")).data().toString(),
              QStringLiteral("2 Cái"));
    // The three counts must add up: 1 eligible and 1 blocked make 2. SO-9's 4 m are covered by the
    // 4 on PO-10, so it appears in none of them.
    EXPECT_EQ(text_of("bo-f-all"), QStringLiteral("Tất cả (2)"));
    EXPECT_EQ(text_of("bo-f-eligible"), QStringLiteral("Đủ điều kiện (1)"));
    EXPECT_EQ(text_of("bo-f-blocked"), QStringLiteral("Chặn tài chính (1)"));
    // Both clearing buttons stay hidden until there is a filter or a selection to clear.
    EXPECT_FALSE(shown("bo-clear-filters"));
    EXPECT_FALSE(shown("bo-clear-selection"));
    // The blocked line cannot be ticked.
    // The row's cells are placed on the window's next turn.
    QCheckBox* blocked = nullptr;
    // The number at the end of the name is the id of the sales order line, 70 for SO-7, and not
    // the row's position.
    ASSERT_TRUE(wait_until([&] { return (blocked = find_shown<QCheckBox>(QStringLiteral("bo-tbl-chk-70"))) != nullptr; }));
    EXPECT_FALSE(blocked->isEnabled());
    screenshot(window.get(), "procurement-backorders-tab.png");

    click("bo-select-eligible");
    // The selection holds sales order line ids too: 80 is SO-8's line. Comparing the whole set
    // also proves that the blocked 70 was left out.
    ASSERT_TRUE(wait_until([&] { return view->selected_backorder_ids == std::set<std::int64_t>{80}; }));
    ASSERT_TRUE(wait_until([&] { return shown("bo-clear-selection"); }));
    auto* ticked = find_shown<QCheckBox>(QStringLiteral("bo-tbl-chk-80"));
    ASSERT_NE(ticked, nullptr);
    EXPECT_TRUE(ticked->isChecked());
    // Clicks near the left edge, on the box itself. QTest aims at the centre by default, and in a
    // wide cell that can lie outside the part of a checkbox that reacts.
    QTest::mouseClick(ticked, Qt::LeftButton, {}, QPoint(6, ticked->height() / 2));
    ASSERT_TRUE(wait_until([&] { return view->selected_backorder_ids.empty(); }));

    // The blocked chip lists only SO-7 and selects nothing.
    view->set_backorder_page(ListPager{5, 20});
    click("bo-f-blocked");
    ASSERT_TRUE(wait_until([&] { return view->backorder_table->rows().size() == 1; }));
    // The pager was moved off the first page just before the chip was clicked. A new filter has to
    // bring it back to page 0, or the single row left would lie outside the page shown.
    EXPECT_EQ(view->backorder_pager.page, 0u);
    EXPECT_EQ(view->backorder_table->rows()[0].line.so_code, "SO-7");
    ASSERT_TRUE(wait_until([&] { return shown("bo-clear-filters"); }));
    auto* pick = find_shown<QAbstractButton>(QStringLiteral("bo-select-eligible"));
    ASSERT_NE(pick, nullptr);
    // The button is still shown but disabled, because the one line listed is blocked and there is
    // nothing to select.
    EXPECT_FALSE(pick->isEnabled());

    // No match: the empty state, whose "Xóa lọc" brings both lines back.
    view->backorder_search_input->setText(QStringLiteral("không có"));
    ASSERT_TRUE(wait_until([&] { return shown("bo-empty-title"); }));
    EXPECT_EQ(find_shown<QLabel>(QStringLiteral("bo-empty-title"))->text(),
              QStringLiteral("Không có dòng thiếu tồn nào khớp bộ lọc"));
    click("bo-empty-clear");
    ASSERT_TRUE(wait_until([&] { return shown("bo-table") && view->backorder_table->rows().size() == 2; }));
    // Two filters were on, the blocked chip (2) and the search text, and the one button has to
    // reset both. With the chip left on, only one row would have come back.
    EXPECT_EQ(view->backorder_filter, 0);
    EXPECT_TRUE(view->backorder_search_input->text().isEmpty());
}

// Opens the panel of the blocked line first, then changes the role on the same view and compares
// the columns before and after.
TEST_F(BackorderTabShellTest, PanelAndColumnsByRole) {
    open();
    // These buttons are numbered by row, counted from 0, unlike the checkboxes. Row 1 is SO-7
    // because the eligible SO-8 is sorted above it.
    click("bo-view-1");  // SO-7, blocked
    QDialog* dialog = nullptr;
    // Polling goes on while the dialog is open, so the dialog must not run a loop of its own until
    // it is closed; that would hold the test at this step.
    ASSERT_TRUE(wait_until([&] { return (dialog = find_shown<QDialog>(QStringLiteral("bo-panel-dialog"))) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Chi tiết Hàng thiếu — SO-7"));
    EXPECT_TRUE(shown("bo-dlg-open-so"));
    EXPECT_TRUE(shown("bo-st-gate"));
    screenshot(dialog, "procurement-backorder-panel.png");
    auto* supplier = find_shown<QLabel>(QStringLiteral("bo-dlg-supplier"));
    ASSERT_NE(supplier, nullptr);
    // BOM-1 has no catalog item in this data, so no preferred supplier can be found for it.
    EXPECT_EQ(supplier->text(), QStringLiteral("NCC ưu tiên: Chưa gán"));
    QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    bool gate_text = false;
    // The label is looked for by its text among all those in the dialog. SO-7 has paid 0 of
    // 5000000, which gives "0/5.000.000 đ".
    for (QLabel* l : labels) gate_text |= l->text() == QStringLiteral("Chặn PO · Cọc 0/5.000.000 đ");
    EXPECT_TRUE(gate_text);
    click("bo-dlg-close");
    // Passes whether the closed dialog was hidden or deleted, as find_shown() returns null in both
    // cases.
    ASSERT_TRUE(wait_until([&] { return find_shown<QDialog>(QStringLiteral("bo-panel-dialog")) == nullptr; }));

    // The accountant sees the lines but cannot tick or order them.
    const int item_admin = view->backorder_table->columns()[static_cast<std::size_t>(
                                                                view->backorder_table->column_of("item"))]
                               .width;
    // The item column's width has to be read before this call, since the new role changes the set
    // of columns.
    view->apply_procurement_user_role(UserRole::Accountant);
    ASSERT_TRUE(wait_until([&] { return shown("bo-table") && !shown("bo-select-eligible"); }));
    // column_of() gives -1 for a column the role does not have, so the result must be checked
    // before it is used as an index where a column can be missing.
    EXPECT_EQ(view->backorder_table->column_of("select"), -1);
    // The index is asked for again: without the tick column, a position taken earlier may point at
    // another column.
    const int item_accountant = view->backorder_table->columns()[static_cast<std::size_t>(
                                                                     view->backorder_table->column_of("item"))]
                                    .width;
    EXPECT_EQ(item_admin, 202);
    // Without the tick column the item column is 36 wider, 238 against 202.
    EXPECT_EQ(item_accountant, 238);
    EXPECT_EQ(find_shown<QCheckBox>(QStringLiteral("bo-tbl-chk-80")), nullptr);
}

// Measures the dialog's scrolling body at three sizes in a row. The same dialog is kept
// throughout, so a fault that appears only after a resize is caught too.
TEST_F(BackorderTabShellTest, PurchaseOrderBodyTakesTheRoomOfItsDialog) {
    open();
    click("bo-f-eligible");
    // Filter values as the tests use them: 0 is the whole list, 1 the eligible lines, 2 the
    // blocked ones.
    ASSERT_TRUE(wait_until([&] { return view->backorder_filter == 1; }));
    click("bo-select-eligible");
    ASSERT_TRUE(wait_until([&] { return view->selected_backorder_ids == std::set<std::int64_t>{80}; }));
    click("bo-create-po");
    QDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = find_shown<QDialog>(QStringLiteral("po-create-dialog"))) != nullptr; }));
    // As opened, taller, then maximised: the body grows with the dialog each time.
    for (const int height : {0, 1000, -1}) {
        // The loop value picks the size: 0 leaves the dialog as it opened, 1000 is a height to set
        // with the width kept, and -1 stands for maximised.
        if (height > 0) dialog->resize(dialog->width(), height);
        if (height < 0) dialog->showMaximized();
        // The new size reaches the inner layouts through the event loop, so measuring straight
        // away could read the old geometry.
        QTest::qWait(50);
        std::vector<std::string> faults;
        // Faults are added to the list passed in. A fresh list is made in each pass, so a message
        // belongs to the size printed with it.
        zarem::test::scroll_body_room_faults(*dialog, faults);
        std::string all;
        for (const auto& f : faults) all += f + "\n";
        EXPECT_TRUE(faults.empty()) << height << ": " << all;
    }
    // Closes the dialog without creating an order, so that it is gone before the window is torn
    // down.
    dialog->reject();
}

// Goes through the refusals first and then one order that succeeds, counting warnings on the way;
// a step added in between must not leave a warning behind.
TEST_F(BackorderTabShellTest, PurchaseOrderFromShortage) {
    open();
    QStringList warnings;
    // Collects the warnings as text, so the test can check both their wording and how many there
    // were.
    view->hooks.warn = [&](const QString& t) { warnings << t; };
    // Nothing ticked: refused with a warning, no dialog.
    click("bo-create-po");
    ASSERT_TRUE(wait_until([&] { return !warnings.isEmpty(); }));
    EXPECT_TRUE(warnings.back().startsWith(QStringLiteral("Vui lòng chọn ít nhất 1 dòng")));
    // A blocked line ticked earlier is refused, naming its order.
    view->selected_backorder_ids = {70, 80};
    view->render_procurement_view();
    click("bo-create-po");
    // The list must hold exactly 2, so the second click has to add one warning and no more.
    ASSERT_TRUE(wait_until([&] { return warnings.size() == 2; }));
    EXPECT_TRUE(warnings.back().contains(QStringLiteral("Đơn hàng SO-7 chưa đủ tiền cọc")));
    EXPECT_EQ(find_shown<QDialog>(QStringLiteral("po-create-dialog")), nullptr);

    click("bo-f-eligible");
    ASSERT_TRUE(wait_until([&] { return view->backorder_filter == 1; }));
    click("bo-select-eligible");
    // The set must equal {80}, so the blocked 70 left from the step before has to be gone by now;
    // otherwise the order would be refused again.
    ASSERT_TRUE(wait_until([&] { return view->selected_backorder_ids == std::set<std::int64_t>{80}; }));
    ASSERT_TRUE(wait_until([&] { return text_of("bo-create-po") == QStringLiteral("Tạo PO (1)"); }));
    click("bo-create-po");
    QDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = find_shown<QDialog>(QStringLiteral("po-create-dialog"))) != nullptr; }));
    auto* cost = find_shown<QLineEdit>(QStringLiteral("po-line-cost-0"));
    ASSERT_NE(cost, nullptr);
    // The third character is the capital letter O and not a zero. Tidying it to digits would make
    // the cost valid and leave the refusal untested.
    cost->setText(QStringLiteral("25O.000"));  // a typo is refused, not stored as 0
    click("po-create-ok");
    auto* error = find_shown<QLabel>(QStringLiteral("po-create-error"));
    ASSERT_TRUE(wait_until([&] { return (error = find_shown<QLabel>(QStringLiteral("po-create-error"))) != nullptr; }));
    // The message names the item and quotes the input as typed. Only its start is compared, so
    // text may follow.
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Đơn giá vốn của \"Van điện từ\" không hợp lệ: \"25O.000\"")))
        << error->text().toStdString();
    // The refused dialog stays open with the same input field, which is why the pointer found
    // earlier is used again.
    cost->setText(QStringLiteral("250000"));
    screenshot(dialog, "procurement-po-from-shortage.png");
    click("po-create-ok");
    ASSERT_TRUE(wait_until([&] { return find_shown<QDialog>(QStringLiteral("po-create-dialog")) == nullptr; }));
    // The new order covers the 2 pieces of SO-8, so after the reload only SO-7's line is short.
    ASSERT_TRUE(wait_until([&] { return view->backorder_lines.size() == 1; }));  // SO-8 is now on a PO
    EXPECT_TRUE(view->selected_backorder_ids.empty());
    // Locked only once the reload has landed. Holding the lock during a wait could keep the view's
    // own background work from reaching the database.
    auto db = db::lock_database(database);
    // Searching by the cost as well proves that the corrected 250000 was stored: with another
    // figure no row would match and the next check would fail.
    auto status = (*db)->query_text(
        "SELECT p.status FROM purchase_orders p JOIN purchase_order_items i ON i.po_id = p.id "
        "WHERE i.sales_order_item_id = 80 AND i.unit_cost = 250000");
    // Two checks for two layers: the first for the result of the query, the second for a value
    // inside it. The text is then read with a double dereference.
    ASSERT_TRUE(status && *status);
    EXPECT_EQ(**status, "ordered");
}

// Enters an exception for blocked SO-7 through the panel, first with a reason that is refused and
// then with a real one.
TEST_F(BackorderTabShellTest, OrderingExceptionFromThePanel) {
    open();
    QStringList done;
    view->hooks.notify_success = [&](const QString& t) { done << t; };
    click("bo-view-1");  // SO-7, blocked
    click("bo-dlg-override");
    QDialog* dialog = nullptr;
    ASSERT_TRUE(
        wait_until([&] { return (dialog = find_shown<QDialog>(QStringLiteral("bo-exception-dialog"))) != nullptr; }));
    // Three blanks and not an empty field, so the check has to look past white space to refuse it.
    find_shown<QLineEdit>(QStringLiteral("bo-exception-reason"))->setText(QStringLiteral("   "));
    click("bo-exception-ok");
    QLabel* error = nullptr;
    ASSERT_TRUE(wait_until([&] { return (error = find_shown<QLabel>(QStringLiteral("bo-exception-error"))) != nullptr; }));
    EXPECT_EQ(error->text(), QStringLiteral("Vui lòng nhập lý do duyệt ngoại lệ đặt hàng (lưu nhật ký kiểm soát)."));
    // The refusal takes the user back to the reason, its blanks selected.
    auto* reason = find_shown<QLineEdit>(QStringLiteral("bo-exception-reason"));
    // Asks the dialog for its focus widget, not the application, so the check holds even if the
    // test window is not the active one.
    EXPECT_TRUE(wait_until([&] { return dialog->focusWidget() == reason && reason->selectedText() == reason->text(); }))
        << "the focus is on " << (dialog->focusWidget() ? dialog->focusWidget()->objectName().toStdString() : "nothing");
    reason->setText(QStringLiteral("Khách ký HĐ khung"));
    click("bo-exception-ok");
    ASSERT_TRUE(wait_until([&] { return !done.isEmpty(); }));
    EXPECT_EQ(done.back(), QStringLiteral("Đã duyệt ngoại lệ đặt hàng cho đơn SO-7. Mua hàng có thể tạo PO ngay."));
    // After the reload SO-7 passes the gate and can be ticked.
    ASSERT_TRUE(wait_until([&] { return text_of("bo-f-eligible") == QStringLiteral("Đủ điều kiện (2)"); }));
    auto db = db::lock_database(database);
    // Both columns are joined into one text, so status and reason are checked together. The status
    // goes from pending to overridden, although the deposit is still unpaid.
    auto status = (*db)->query_text("SELECT deposit_status || '|' || credit_override_reason FROM sales_orders WHERE id = 7");
    ASSERT_TRUE(status && *status);
    EXPECT_EQ(**status, "overridden|Khách ký HĐ khung");
}

// Calls approve_purchase_exception() on the database with no window open, so the role check is
// tested in the action itself and not in the buttons.
TEST_F(BackorderTabShellTest, ExceptionOnAPaidDepositKeepsItsStatusAndNeedsAManager) {
    {
        // The lock has its own block, so it is given back before the calls below need the
        // database.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db->connection().exec("UPDATE sales_orders SET deposit_paid = 5000000, deposit_status = 'paid' "
                                          "WHERE id = 7;"));
    }
    cloud::CloudSession offline;
    Actor manager{UserRole::Manager, "u-1", "Chị Lan", ""};
    auto ok = approve_purchase_exception(database, offline, manager, 7, "Giao gấp");
    ASSERT_TRUE(ok) << ok.error().message;
    // With no cloud in use, "not synced" is the normal outcome and must not be reported as a cloud
    // error.
    EXPECT_FALSE(ok->synced);
    EXPECT_FALSE(ok->cloud_error);
    Actor buyer{UserRole::Purchasing, "u-2", "Anh Tú", ""};
    // Another order is used for the refusal, so what the manager's approval wrote on SO-7 cannot
    // hide a write made here.
    EXPECT_FALSE(approve_purchase_exception(database, offline, buyer, 8, "Giao gấp"));
    auto db = db::lock_database(database);
    auto row = (*db)->query_text("SELECT deposit_status || '|' || credit_override_by FROM sales_orders WHERE id = 7");
    ASSERT_TRUE(row && *row);
    // A paid deposit stays "paid", whereas a pending one becomes "overridden". The name of the
    // approving user is recorded as well.
    EXPECT_EQ(**row, "paid|Chị Lan");
    auto other = (*db)->query_text("SELECT credit_override_by FROM sales_orders WHERE id = 8");
    ASSERT_TRUE(other && *other);
    // Still empty, so the refused call left no approver on SO-8.
    EXPECT_EQ(**other, "");
}

class BackorderSplitShellTest : public BackorderTabShellTest {
protected:
    void SetUp() override {
        // Comes first, because the rows added below refer to supplier 1 and order 8 from the base
        // data.
        BackorderTabShellTest::SetUp();
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        // SO-8's valve is bought from Ánh Dương; its second line names no
        // catalog item and so has no preferred supplier.
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO catalog_items (sku, name, stock_qty, cost_price, preferred_supplier_id) "
            "VALUES ('VAN-2', 'Van điện từ', 0, 320000, 1);"
            "INSERT INTO sales_order_items (id, so_id, sku, item_name, unit, ordered_qty) VALUES "
            "(81, 8, 'KHAC-9', 'Phụ kiện lẻ', 'Bộ', 1);"));
    }
    // Lists the toasts of the test's window; the list is empty when the window has no host yet.
    // The pointers still belong to the host.
    std::vector<ToastWidget*> toasts() {
        ToastHost* host = ToastHost::for_window(window.get());
        std::vector<ToastWidget*> out;
        if (host)
            for (ToastWidget* t : host->toasts()) out.push_back(t);
        return out;
    }
    // Counts draft orders. It starts at 0, as PO-10 is already ordered, and gives -1 if the count
    // cannot be read, so a failed query is not taken for "no drafts". It takes the lock itself, so
    // call it when none is held.
    std::int64_t drafts() {
        auto db = db::lock_database(database);
        auto n = (*db)->query_i64("SELECT COUNT(*) FROM purchase_orders WHERE status = 'draft'");
        return n && *n ? **n : -1;
    }
};

// Covers a split with nothing eligible, then a split in which one of two ticked lines is skipped,
// and last the button in the toast.
TEST_F(BackorderSplitShellTest, SplitFromTheTabKeepsTheSkippedLinesSelected) {
    open(3);
    QStringList warnings;
    view->hooks.warn = [&](const QString& t) { warnings << t; };

    // Under the blocked chip no line is eligible: a warning and no split.
    click("bo-f-blocked");
    ASSERT_TRUE(wait_until([&] { return view->backorder_filter == 2; }));
    click("bo-auto-split-po");
    ASSERT_TRUE(wait_until([&] { return !warnings.isEmpty(); }));
    EXPECT_EQ(warnings.back(), QStringLiteral("Không có dòng hàng thiếu đủ điều kiện tài chính để tự tách PO nháp."));
    // A split that is refused must not leave the running flag set, since that flag holds back the
    // next start.
    EXPECT_FALSE(view->shortage_split_running);

    // The ticked lines are split whatever the search hides.
    click("bo-f-all");
    // click() does not wait for a button to be enabled, and this one is disabled under the blocked
    // chip. The test waits until the wider list has enabled it again.
    ASSERT_TRUE(wait_until([&] {
        auto* pick = find_shown<QAbstractButton>(QStringLiteral("bo-select-eligible"));
        return view->backorder_filter == 0 && pick && pick->isEnabled();
    }));
    click("bo-select-eligible");
    ASSERT_TRUE(wait_until([&] { return view->selected_backorder_ids == std::set<std::int64_t>{80, 81}; }));
    view->backorder_search_input->setText(QStringLiteral("không khớp"));
    ASSERT_TRUE(wait_until([&] { return shown("bo-empty-title"); }));
    click("bo-auto-split-po");
    ASSERT_TRUE(wait_until([&] { return !toasts().empty(); }));
    ToastWidget* toast = toasts().back();
    EXPECT_EQ(toast->kind(), ToastKind::Success);
    EXPECT_TRUE(toast->message().startsWith(QStringLiteral("Đã tự động tách 1 PO nháp (")));
    EXPECT_TRUE(toast->message().endsWith(QStringLiteral(") · Giữ lại dòng bỏ qua: 1 thiếu NCC ưu tiên.")));
    EXPECT_EQ(drafts(), 1);
    // The drafted line leaves the list and the selection; the skipped one stays ticked.
    ASSERT_TRUE(wait_until([&] { return view->backorder_lines.size() == 2; }));
    EXPECT_EQ(view->selected_backorder_ids, std::set<std::int64_t>{81});
    {
        // The block gives the lock back before the toast button is clicked, as the view may need
        // the database again.
        auto db = db::lock_database(database);
        // The parts are compared as text: SQLite writes a REAL quantity as 2.0, while the cost
        // comes out as 320000 with no decimals.
        auto row = (*db)->query_text(
            "SELECT p.supplier_id || '|' || i.unit_cost || '|' || i.ordered_qty FROM purchase_orders p "
            "JOIN purchase_order_items i ON i.po_id = p.id WHERE i.sales_order_item_id = 80");
        ASSERT_TRUE(row && *row);
        EXPECT_EQ(**row, "1|320000|2.0");  // the catalog cost, no estimate on the line
    }

    // "Mở danh sách PO" goes to the new draft in the purchase-order tab.
    QPushButton* next = nullptr;
    for (QPushButton* b : toast->findChildren<QPushButton*>())
        if (b->objectName().startsWith(QStringLiteral("toast-next-step"))) next = b;
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->text().startsWith(QStringLiteral("Mở danh sách PO")));
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return view->active_tab == ProcurementTab::PurchaseOrders; }));
}

// Checks that a split which creates nothing also changes nothing: same selection, same list
// version, no empty draft.
TEST_F(BackorderSplitShellTest, NothingSplitLeavesSelectionAndList) {
    open(3);
    QStringList warnings;
    view->hooks.warn = [&](const QString& t) { warnings << t; };
    // The reload the tab switch asked for has landed before the count starts.
    for (int i = 0; i < 3; ++i) {
        // Waiting ends the tasks, and the next line delivers their results, which may start
        // further tasks. Hence more than one round.
        background_pool().waitForDone();
        QCoreApplication::processEvents();
    }
    view->selected_backorder_ids = {81};
    view->render_procurement_view();
    // Read after the pending reloads have landed. Taken earlier, it could change for reasons that
    // have nothing to do with the split.
    const std::uint64_t version = view->backorder_data_version;
    click("bo-auto-split-po");
    ASSERT_TRUE(wait_until([&] { return !warnings.isEmpty(); }));
    EXPECT_EQ(warnings.back(),
              QStringLiteral("Chưa tách được PO nháp nào (1 thiếu NCC ưu tiên). Các dòng bỏ qua vẫn được giữ chọn."));
    // Gives a reload, had one been started, the time to finish and raise the version before the
    // comparison below.
    background_pool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->selected_backorder_ids, std::set<std::int64_t>{81});
    EXPECT_EQ(view->backorder_data_version, version);  // no reload
    EXPECT_EQ(drafts(), 0);
}

// Calls the action directly, as two clicks through click() would run the event loop in between and
// might let the first split finish.
TEST_F(BackorderSplitShellTest, ASecondStartWhileOneRunsDoesNothing) {
    open(3);
    QStringList warnings, errors;
    view->hooks.warn = [&](const QString& t) { warnings << t; };
    view->hooks.notify_error = [&](const QString& t) { errors << t; };
    view->selected_backorder_ids = {80};
    // Two clicks on the same turn, before the first split can finish.
    start_shortage_split(*view);
    // The flag must be up as soon as the call returns, because it is what the second call finds.
    EXPECT_TRUE(view->shortage_split_running);
    start_shortage_split(*view);
    ASSERT_TRUE(wait_until([&] { return !view->shortage_split_running; }));
    // If the second call had started a split, its toast or error would arrive by now and spoil the
    // counts that follow.
    background_pool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(toasts().size(), 1u);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(drafts(), 1);
    // Once it has finished, the button starts a split again.
    ASSERT_TRUE(wait_until([&] { return view->backorder_lines.size() == 2; }));
    view->selected_backorder_ids = {81};
    click("bo-auto-split-po");
    ASSERT_TRUE(wait_until([&] { return !warnings.isEmpty(); }));
}

// Tests the right twice: the button is not shown, and the action refuses even when it is called
// without the button.
TEST_F(BackorderSplitShellTest, ARoleWithoutTheRightSeesNoSplit) {
    open(3);
    view->apply_procurement_user_role(UserRole::Accountant);
    ASSERT_TRUE(wait_until([&] { return shown("bo-table") && !shown("bo-select-eligible"); }));
    EXPECT_FALSE(shown("bo-auto-split-po"));
    view->selected_backorder_ids = {80};
    start_shortage_split(*view);
    EXPECT_FALSE(view->shortage_split_running);
    // Work queued by mistake would be finished by now, so a count of 0 means that none was
    // started.
    background_pool().waitForDone();
    EXPECT_EQ(drafts(), 0);
}

TEST_F(BackorderSplitShellTest, DialogChipsPickSupplierVatAndDates) {
    {
        // The second supplier is added before open(), so it is there when the view loads. The
        // block gives the lock back first.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO suppliers (id, name, company_name, default_vat_percent) VALUES "
            "(2, 'Chị Hoa', 'Công ty Hoa Sen', 5);"));
    }
    open(3);
    view->selected_backorder_ids = {80};
    view->render_procurement_view();
    click("bo-create-po");
    QDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = find_shown<QDialog>(QStringLiteral("po-create-dialog"))) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Tạo Đơn mua hàng (PO) — 1 dòng"));
    // The title shows matches over total: 2 / 2 with no search, and 1 / 2 once the search leaves
    // one supplier.
    EXPECT_EQ(find_shown<QLabel>(QStringLiteral("po-create-sup-title"))->text(),
              QStringLiteral("Tìm & chọn Nhà cung cấp (2 / 2)"));
    // The preferred supplier is proposed, with its VAT.
    ASSERT_TRUE(wait_until([&] { return shown("po-pick-sup-1"); }));
    EXPECT_TRUE(find_shown<QAbstractButton>(QStringLiteral("po-pick-sup-1"))->property("selected").toBool());
    // VAT chips are named by their percentage. Supplier 1 was inserted without one, so the 10 is a
    // default. With one line in the dialog the name is unique; with more, find_shown() would
    // return the last match.
    EXPECT_TRUE(find_shown<QAbstractButton>(QStringLiteral("po-line-vat-10"))->property("selected").toBool());

    // The search narrows the chips; a pick sets every line's VAT.
    find_shown<QLineEdit>(QStringLiteral("po-create-sup-search"))->setText(QStringLiteral("hoa sen"));
    ASSERT_TRUE(wait_until([&] { return !shown("po-pick-sup-1") && shown("po-pick-sup-2"); }));
    EXPECT_EQ(find_shown<QLabel>(QStringLiteral("po-create-sup-title"))->text(),
              QStringLiteral("Tìm & chọn Nhà cung cấp (1 / 2)"));
    click("po-pick-sup-2");
    // Picking supplier 2 moves the line from 10 to that supplier's own 5 %.
    ASSERT_TRUE(wait_until([&] {
        auto* b = find_shown<QAbstractButton>(QStringLiteral("po-line-vat-5"));
        return b && b->property("selected").toBool();
    }));
    // Chosen by hand after the supplier, so the stored row can show that the line's own 8 wins
    // over the supplier's 5.
    click("po-line-vat-8");
    ASSERT_TRUE(wait_until([&] {
        auto* b = find_shown<QAbstractButton>(QStringLiteral("po-line-vat-8"));
        return b && b->property("selected").toBool();
    }));
    auto* cost = find_shown<QLineEdit>(QStringLiteral("po-line-cost-0"));
    ASSERT_NE(cost, nullptr);
    // The totals are read straight after this with no wait, so they must be recalculated while the
    // text is being set.
    cost->setText(QStringLiteral("100000"));
    // 2 x 100.000 at 8 %.
    EXPECT_EQ(find_shown<QLabel>(QStringLiteral("po-create-total"))->text(), QStringLiteral("216.000 đ"));
    // 2 x 100.000 is 200.000 before VAT, and 8 % of that is 16.000; together they make the 216.000
    // checked above.
    EXPECT_EQ(find_shown<QLabel>(QStringLiteral("po-create-totals"))->text(),
              QStringLiteral("Tổng PO gồm VAT (Tiền hàng chưa VAT: 200.000 đ · VAT: 16.000 đ):"));

    // The quick dates fill the two inputs.
    click("po-exp-date-7d");
    click("po-due-date-30d");
    auto* expected = find_shown<QLineEdit>(QStringLiteral("po-create-expected"));
    auto* due = find_shown<QLineEdit>(QStringLiteral("po-create-due"));
    ASSERT_TRUE(wait_until([&] { return !expected->text().isEmpty() && !due->text().isEmpty(); }));
    // The text depends on the day the test runs, so it is only checked to be a date that the
    // program can read back.
    EXPECT_TRUE(parse_user_date_input(expected->text().toStdString()).has_value());
    screenshot(dialog, "procurement-po-from-shortage-chips.png");
    click("po-create-ok");
    ASSERT_TRUE(wait_until([&] { return find_shown<QDialog>(QStringLiteral("po-create-dialog")) == nullptr; }));
    auto db = db::lock_database(database);
    // In SQLite a comparison gives 1 or 0, so the last two parts say whether a date was stored
    // without naming the day.
    auto row = (*db)->query_text(
        "SELECT p.supplier_id || '|' || i.vat_percent || '|' || (p.expected_date <> '') || '|' || (p.ap_due_date <> '') "
        "FROM purchase_orders p JOIN purchase_order_items i ON i.po_id = p.id WHERE i.sales_order_item_id = 80");
    ASSERT_TRUE(row && *row);
    EXPECT_EQ(**row, "2|8|1|1");
}

// Records where the watched widgets stand in `dialog` whenever anything in
// the application moves, resizes or lays out: a slot that stands empty for
// one turn of the event loop shows up here even when it is whole again after.
class PlaceRecorder : public QObject {
public:
    // `dialog` must be an ancestor of the watched widgets, as places() maps their position to it.
    PlaceRecorder(QWidget* dialog, std::vector<QPointer<QWidget>> watched) : dialog_(dialog), watched_(std::move(watched)) {
        // Installed on the application object, the filter sees events for widgets in general and
        // not just for the watched ones, so a shift caused by a neighbour is noticed too.
        qApp->installEventFilter(this);
    }
    ~PlaceRecorder() override { qApp->removeEventFilter(this); }
    // Gives the top edge of each watched widget within the dialog, so moving the dialog itself
    // changes nothing. A deleted widget gives -1, which also tells when one was replaced by a new
    // one. Sideways moves are not recorded.
    std::vector<int> places() const {
        std::vector<int> out;
        for (const auto& w : watched_) out.push_back(w && dialog_ ? w->mapTo(dialog_, QPoint(0, 0)).y() : -1);
        return out;
    }
    std::vector<std::vector<int>> seen;

protected:
    // Notes the places at events that change or draw the layout. It returns false so that the
    // events go on to their widgets; true would swallow them and alter what is being measured.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest ||
            e->type() == QEvent::Paint)
            seen.push_back(places());
        return false;
    }

private:
    QPointer<QWidget> dialog_;
    std::vector<QPointer<QWidget>> watched_;
};

// Typing a quantity or picking a VAT chip redraws the header and the chips;
// nothing under the pointer moves on the way, not even for one turn.
TEST_F(BackorderSplitShellTest, NothingMovesWhenAQuantityOrAVatChipChanges) {
    open(3);
    view->selected_backorder_ids = {80};
    view->render_procurement_view();
    click("bo-create-po");
    QDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = find_shown<QDialog>(QStringLiteral("po-create-dialog"))) != nullptr; }));
    ASSERT_TRUE(wait_until([&] { return shown("po-line-vat-8"); }));
    // Lets the layout of the newly opened dialog settle, so that its own last moves are not put
    // down to the first step.
    QTest::qWait(50);
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    // The steps run in this order on one dialog, so each starts from the state the last one left.
    // The quantity is typed with key events, as a user would do it.
    const Step steps[] = {
        {"a quantity typed", [&] { QTest::keyClicks(find_shown<QLineEdit>(QStringLiteral("po-line-qty-0")), QStringLiteral("5")); }},
        {"a VAT chip picked", [&] { click("po-line-vat-8"); }},
        {"another VAT chip picked", [&] { click("po-line-vat-0"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Looked up again for each step, because a redraw may have replaced a widget found
        // earlier.
        std::vector<QPointer<QWidget>> watched;
        for (const char* id : {"po-create-note", "po-line-qty-0", "po-line-cost-0", "po-create-total"}) {
            QWidget* w = find_shown(QString::fromLatin1(id));
            ASSERT_NE(w, nullptr) << id;
            watched.emplace_back(w);
        }
        PlaceRecorder recorder(dialog, watched);
        // Taken before the step acts; later places are compared with this one.
        const std::vector<int> before = recorder.places();
        step.act();
        QTest::qWait(50);
        // Adds the final places by hand, so the loop below has something to compare even if no
        // event was recorded.
        recorder.seen.push_back(recorder.places());
        // ASSERT stops at the first difference; one shift can appear in a long run of records and
        // would otherwise be reported again and again.
        for (const auto& places : recorder.seen) ASSERT_EQ(places, before) << step.name;
    }
}

}  // namespace
}  // namespace zarem::ui::procurement
