// The purchase-order change dialogs (header, lines, close short and cancel,
// the stock-replenishment order), reached from the real shell's purchase
// order tab and driven by object names.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"
#include "ui/procurement/po_changes.h"
#include "ui/procurement/po_tab.h"
#include "ui/procurement/procurement_view.h"

namespace zarem::ui::procurement {
namespace {

// Runs the event loop in short turns until done() holds or the time is up, because results from
// background work reach the widgets through that loop. The condition is asked once more at the
// end, so it is evaluated at least twice even when it holds at once. It must therefore be
// repeatable; many callers use it to set a captured pointer.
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

// Seeds a small offline database and drives the real shell over it. A test calls open(), reaches
// widgets by object name through click, trigger and type, waits for visible text, and reads the
// stored result with query. The toasts and warnings of the view land in the three vectors at the
// end of the class.
class PoChangesShellTest : public ::testing::Test {
protected:
    // The numbers are used throughout the tests. VAN-1 has 3 - 1 = 2 available under a minimum of
    // 10, and BOM-2 has 20 over 5. PO-12 ordered 5 at 100.000 with 10 % VAT, hence 550.000, and
    // has received 2, which the goods receipt repeats. The orders cover the states ordered, draft
    // and partially received.
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO suppliers (id, name, company_name, default_vat_percent) VALUES "
            "(1, 'Anh Ba', 'Công ty Ánh Dương', 10), (2, 'Chị Tư', '', 8);"
            "INSERT INTO catalog_items (id, sku, name, unit, stock_qty, reserved_qty, min_stock_qty, cost_price) VALUES "
            "(1, 'VAN-1', 'Van điện từ', 'Cái', 3, 1, 10, 250000), (2, 'BOM-2', 'Bơm ly tâm', 'Bộ', 20, 0, 5, 0);"
            "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, total_amount, "
            "note) VALUES (10, 'PO-10', 1, 'Công ty Ánh Dương', 'ordered', '2025-03-01', 1100000, ''),"
            "(11, 'PO-11', 1, 'Công ty Ánh Dương', 'draft', '2025-03-02', 0, ''),"
            "(12, 'PO-12', 1, 'Công ty Ánh Dương', 'partially_received', '2025-03-03', 550000, 'Giao 2 đợt');"
            "INSERT INTO purchase_order_items (id, po_id, sku, item_name, ordered_qty, received_qty, unit_cost, "
            "line_total, vat_percent) VALUES (100, 10, 'VAN-1', 'Van điện từ', 2, 0, 500000, 1000000, 10),"
            "(110, 11, 'BOM-2', 'Bơm ly tâm', 1, 0, 0, 0, 10),"
            "(120, 12, 'VAN-1', 'Van điện từ', 5, 2, 100000, 500000, 10);"
            "INSERT INTO goods_receipts (grn_code, po_id, receipt_date, lines_json) VALUES ('GRN-1', 12, "
            "'2025-03-04', '[{\"po_item_id\":120,\"sku\":\"VAN-1\",\"received_qty\":2,\"unit_cost\":100000,"
            "\"line_value\":200000}]');"));
    }
    // Background tasks may still be using the database or the window, so the pool is drained
    // before the members are destroyed.
    void TearDown() override { background_pool().waitForDone(); }
    // Called by each test and not by SetUp, so that a test can add rows before the view loads
    // them. An ASSERT that fails in here leaves this helper, not the test.
    void open() {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. Were it also deleted on close, the pointer would free it
        // a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click("nav-group-procurement");
        view = qobject_cast<ProcurementView*>(shell->content()->currentWidget());
        ASSERT_NE(view, nullptr);
        // The 3 is the number of orders seeded in SetUp and has to change with them.
        ASSERT_TRUE(wait_until([&] { return view->loaded && view->purchase_orders.size() == 3; }));
        click("nav-proc-po");
        ASSERT_TRUE(wait_until([&] { return shown("po-table"); }));
        // Replaced once the view has loaded, so the vectors hold the messages a test causes from
        // here on.
        view->hooks.notify_success = [this](const QString& t) { successes.push_back(t); };
        view->hooks.notify_error = [this](const QString& t) { errors.push_back(t); };
        view->hooks.warn = [this](const QString& t) { warnings.push_back(t); };
    }
    template <class W = QWidget>
    W* find_shown(const QString& id) {
        // Looks through the widgets of the whole application, because dialogs are windows of their
        // own. Hidden widgets are passed over, and if several visible ones share the name the last
        // one found is returned.
        W* out = nullptr;
        for (auto* w : QApplication::allWidgets())
            if (w->objectName() == id && w->isVisible())
                if (auto* c = qobject_cast<W*>(w)) out = c;
        return out;
    }
    void click(const char* id) { click(QString::fromLatin1(id)); }
    void click(const QString& id) {
        QAbstractButton* b = nullptr;
        // Waits for the button to appear, as rows and dialogs are often drawn a moment after the
        // step before. The condition leaves the button found in b.
        ASSERT_TRUE(wait_until([&] { return (b = find_shown<QAbstractButton>(id)) != nullptr; })) << id.toStdString();
        // A row drawn a moment ago may not have its size yet, so a mouse
        // click at its centre would miss it: press it as the keyboard would.
        ASSERT_TRUE(b->isEnabled()) << id.toStdString();
        b->click();
    }
    bool shown(const char* id) { return find_shown(QString::fromLatin1(id)) != nullptr; }
    // The row whose order has `code`, by the table's current rows.
    int row_of(const std::string& code) {
        // Positions may change with every reload, so callers ask for the row when they need it and
        // do not keep the index. A code that is not in the table gives -1.
        const auto& rows = view->po_table->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].po.order.po_code == code) return static_cast<int>(i);
        return -1;
    }
    // Does not wait: a button that is not drawn yet, or has no menu, gives an empty list. Callers
    // therefore poll until something comes back.
    std::vector<QString> menu_of(const std::string& code) {
        std::vector<QString> out;
        auto* more = find_shown<QToolButton>(QStringLiteral("po-more-%1").arg(row_of(code)));
        if (!more || !more->menu()) return out;
        for (auto* a : more->menu()->actions())
            if (!a->isSeparator()) out.push_back(a->text());
        return out;
    }
    void trigger(const std::string& code, const QString& label) {
        QToolButton* more = nullptr;
        // The row is looked up again on every try, since the table may still be filling.
        ASSERT_TRUE(wait_until([&] {
            return (more = find_shown<QToolButton>(QStringLiteral("po-more-%1").arg(row_of(code)))) != nullptr;
        })) << code;
        for (auto* a : more->menu()->actions())
            if (a->text() == label) {
                // Fires the entry directly, without opening the menu. The return keeps a found
                // entry from running on into FAIL.
                a->trigger();
                return;
            }
        FAIL() << "no entry " << label.toStdString() << " for " << code;
    }
    // Returns a value, so it cannot use ASSERT. A timeout is recorded as a failure and null comes
    // back, which the caller has to check.
    QDialog* wait_dialog(const char* id) {
        QDialog* d = nullptr;
        EXPECT_TRUE(wait_until([&] { return (d = find_shown<QDialog>(QString::fromLatin1(id))) != nullptr; })) << id;
        return d;
    }
    QString text_in(QWidget* root, const char* id) {
        QString out;
        for (auto* l : root->findChildren<QLabel*>())
            if (l->isVisible() && (l->objectName() == QString::fromLatin1(id) || l->parentWidget()->objectName() == QString::fromLatin1(id)))
                out += l->text();
        return out;
    }
    // Collects visible labels and nothing else; the text of buttons and input boxes will not be
    // found in it. The line break keeps the end of one label from joining the start of the next.
    QString dialog_text(QWidget* root) {
        QString out;
        for (auto* l : root->findChildren<QLabel*>())
            if (l->isVisible()) out += l->text() + QLatin1Char('\n');
        return out;
    }
    void type(const char* id, const QString& text) {
        QLineEdit* e = nullptr;
        ASSERT_TRUE(wait_until([&] { return (e = find_shown<QLineEdit>(QString::fromLatin1(id))) != nullptr; })) << id;
        // Replaces the whole content. setText emits textChanged but not textEdited, so a box that
        // listens for textEdited would not react to this.
        e->setText(text);
    }
    // Returns one text value; tests join several columns with '|' in the SQL to compare them in
    // one go. An error or a missing value gives a marker text, so a comparison fails readably
    // instead of crashing. The lock is held for this one call.
    std::string query(const char* sql) {
        auto db = db::lock_database(database);
        auto v = (*db)->query_text(sql);
        return v && *v ? **v : std::string("<none>");
    }
    void screenshot(QWidget* w, const char* name) {
        // Without the variable, neither the 600 ms wait nor the grab happens.
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
            QTest::qWait(600);
            w->grab().save(QString::fromUtf8(out) + QStringLiteral("/") + QString::fromLatin1(name));
        }
    }

    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "mua.db", StorageMode::Offline);
    // Declared after the database and so destroyed before it. The shell and view pointers below
    // are borrowed, not owned.
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
    ProcurementView* view = nullptr;
    std::vector<QString> successes, errors, warnings;
};

// A supplier whose company name runs past the dialog's width: its chip in
// "Sửa thông tin PO" ends inside the list with "…" and says the whole name
// in its tooltip, and no list of the dialog scrolls sideways to reach it.
TEST_F(PoChangesShellTest, ALongSupplierNameNeedsNoSidewaysScroll) {
    const QString long_name = QStringLiteral(
        "Công ty Cổ phần Thiết bị Công nghiệp và Tự động hóa Kỹ thuật Điện Cơ Miền Nam Việt Nam Chi nhánh "
        "Thành phố Hồ Chí Minh");
    {
        // The row must be in place before open() loads the suppliers, and the block lets go of the
        // lock before that load.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE(db->connection().exec("INSERT INTO suppliers (id, name, company_name, default_vat_percent) VALUES "
                                          "(3, 'Điện Cơ', '" + long_name.toStdString() + "', 10);"));
    }
    open();
    trigger("PO-11", QStringLiteral("Sửa thông tin PO"));
    QDialog* dialog = wait_dialog("po-edit-meta-dialog");
    ASSERT_NE(dialog, nullptr);
    // Gives the layout time to settle, because the checks below measure real positions and sizes.
    QTest::qWait(30);
    QCoreApplication::processEvents();
    auto* chip = dialog->findChild<QPushButton*>(QStringLiteral("po-edit-sup-3"));
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->toolTip(), long_name);
    for (const QScrollArea* area : dialog->findChildren<QScrollArea*>()) {
        if (!area->isVisible()) continue;
        // A scroll bar's maximum is the part of the content that does not fit, so 0 means that
        // nothing lies off to the side.
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
            << area->objectName().toStdString() << " scrolls sideways by " << area->horizontalScrollBar()->maximum()
            << " px";
        // Both rectangles are put into screen coordinates to make them comparable. This local
        // hides the fixture's view inside the loop.
        const QRect view(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
        // The chip passes if it lies wholly inside the viewport, or if its top is below the lower
        // edge, where vertical scrolling reaches it. Sticking out sideways fails.
        if (area->isAncestorOf(chip))
            EXPECT_TRUE(view.contains(QRect(chip->mapToGlobal(QPoint(0, 0)), chip->size()).adjusted(0, 0, 0, 0)) ||
                        chip->mapTo(area->viewport(), QPoint(0, 0)).y() > area->viewport()->height())
                << "the chip reaches past its list";
    }
    screenshot(dialog, "po-edit-meta-long-supplier.png");
    dialog->close();
}

TEST_F(PoChangesShellTest, HeaderEditChangesADraftsSupplierAndLocksAnOrderedOne) {
    open();
    // The ordered order opens with the supplier locked.
    trigger("PO-10", QStringLiteral("Sửa thông tin PO"));
    QDialog* locked = wait_dialog("po-edit-meta-dialog");
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(shown("po-edit-sup-locked"));
    EXPECT_FALSE(shown("po-edit-sup-search"));
    locked->close();
    // The next dialog has the same object name, so the first must be gone or wait_dialog could
    // return it again.
    ASSERT_TRUE(wait_until([&] { return !shown("po-edit-meta-dialog"); }));

    trigger("PO-11", QStringLiteral("Sửa thông tin PO"));
    QDialog* dialog = wait_dialog("po-edit-meta-dialog");
    ASSERT_NE(dialog, nullptr);
    // The figures are the suppliers matching the search and all suppliers. Typing "chị tư" in
    // small letters then leaves 1 of 2.
    EXPECT_TRUE(dialog_text(dialog).contains(QStringLiteral("Chọn Nhà cung cấp (2 / 2)")));
    type("po-edit-sup-search", QStringLiteral("chị tư"));
    ASSERT_TRUE(wait_until([&] { return dialog_text(dialog).contains(QStringLiteral("Chọn Nhà cung cấp (1 / 2)")); }));
    click("po-edit-sup-2");
    ASSERT_TRUE(wait_until([&] { return dialog_text(dialog).contains(QStringLiteral("NCC: Chị Tư")); }));
    // Has the shape of a date, but February has no 31st day, so it must be refused like any
    // unreadable text.
    type("po-edit-exp", QStringLiteral("31/02/2026"));
    click("po-edit-ok");
    ASSERT_TRUE(wait_until([&] {
        return dialog_text(dialog).contains(
            QStringLiteral("Ngày dự kiến về kho phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD."));
    }));
    {
        // The refused date has the focus, selected, and its message is in view.
        auto* expected = dialog->findChild<QLineEdit*>(QStringLiteral("po-edit-exp"));
        ASSERT_NE(expected, nullptr);
        // Asks the dialog which child holds its focus, which works even when the test window is
        // not the active one. Polled, as the focus may be set after the message appears.
        EXPECT_TRUE(wait_until([&] { return dialog->focusWidget() == expected; }))
            << "the focus is on "
            << (dialog->focusWidget() ? dialog->focusWidget()->objectName().toStdString() : "nothing");
        EXPECT_EQ(expected->selectedText(), QStringLiteral("31/02/2026"));
        auto* error = dialog->findChild<QWidget*>(QStringLiteral("po-change-error"));
        ASSERT_NE(error, nullptr);
        // Climbs from the message to the nearest scroll area around it and checks that the message
        // lies fully inside the visible part. The loop ends at that first area.
        for (QWidget* p = error->parentWidget(); p && p != dialog; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                const QRect at(error->mapTo(area->viewport(), QPoint(0, 0)), error->size());
                EXPECT_TRUE(area->viewport()->rect().contains(at)) << "the message is out of view";
                break;
            }
    }
    type("po-edit-exp", QStringLiteral("5/3/2026"));  // typing clears the message
    EXPECT_FALSE(dialog_text(dialog).contains(QStringLiteral("phải theo định dạng")));
    click("po-edit-due-date-30d");
    screenshot(dialog, "po-edit-meta-dialog.png");
    click("po-edit-ok");
    ASSERT_TRUE(wait_until([&] { return !successes.empty(); }));
    EXPECT_EQ(successes.back(), QStringLiteral("Đã cập nhật thông tin Đơn mua hàng PO-11."));
    // 5/3/2026 is read day first and stored as 2026-03-05. Supplier 2 has an empty company name,
    // so the order takes the plain name "Chị Tư".
    EXPECT_EQ(query("SELECT supplier_id || '|' || supplier_name || '|' || expected_date FROM purchase_orders WHERE id = 11"),
              "2|Chị Tư|2026-03-05");
    EXPECT_NE(query("SELECT ap_due_date FROM purchase_orders WHERE id = 11"), "");
    EXPECT_TRUE(wait_until([&] { return !shown("po-edit-meta-dialog"); }));
}

TEST_F(PoChangesShellTest, LineEditorAddsFromTheCatalogAndSaves) {
    open();
    trigger("PO-11", QStringLiteral("Sửa dòng hàng PO"));
    QDialog* dialog = wait_dialog("edpo-dialog");
    ASSERT_NE(dialog, nullptr);
    // The catalog is folded on the pool; its rows follow.
    EXPECT_TRUE(wait_until([&] { return dialog_text(dialog).contains(QStringLiteral("Thêm vật tư từ Danh mục (2 / 2)")); }));
    type("edpo-search", QStringLiteral("van"));
    ASSERT_TRUE(wait_until([&] { return dialog_text(dialog).contains(QStringLiteral("Thêm vật tư từ Danh mục (1 / 2)")); }));
    EXPECT_TRUE(dialog_text(dialog).contains(QStringLiteral("VAN-1 · Van điện từ (Giá vốn: 250.000 đ)")));
    // The index counts the rows of the filtered list from 0, so after searching "van" it stands
    // for VAN-1.
    click("edpo-add-0");
    ASSERT_TRUE(wait_until([&] { return shown("edpo-qty-2"); }));
    type("edpo-qty-2", QStringLiteral("abc"));
    click("edpo-ok");
    ASSERT_TRUE(wait_until(
        [&] { return dialog_text(dialog).contains(QStringLiteral("Số lượng không hợp lệ cho \"Van điện từ\".")); }));
    type("edpo-qty-2", QStringLiteral("2"));
    ASSERT_TRUE(wait_until([&] { return !dialog_text(dialog).contains(QStringLiteral("không hợp lệ")); }));
    click("edpo-vat-208");  // line 2 at 8 %
    ASSERT_TRUE(wait_until([&] {
        // 2 x 250.000 plus 8 % is 540.000. The text has a non-breaking space before the "đ", so an
        // ordinary blank in the expected value would not match.
        auto* total = find_shown<QLabel>(QStringLiteral("edpo-line-total-2"));
        return total && total->text() == QStringLiteral("540.000\u00A0đ");
    }));
    // A cost that does not read: no total counts it as 0 đ, and the refusal
    // gives the reader's reason with the focus in the box (once a bare "Đơn
    // giá vốn không hợp lệ cho …" with the focus nowhere and the total
    // counting "abc" as 0 đ).
    type("edpo-cost-1", QStringLiteral("abc"));
    // One unreadable cost blanks the grand total, since a sum without that line would look like a
    // real amount.
    EXPECT_EQ(find_shown<QLabel>(QStringLiteral("edpo-total"))->text(), QStringLiteral("—"));
    EXPECT_FALSE(dialog_text(dialog).contains(QStringLiteral("Tổng gồm VAT: 540.000 đ"))) << "the header counted abc as 0 đ";
    click("edpo-ok");
    ASSERT_TRUE(wait_until([&] { return dialog_text(dialog).contains(QStringLiteral("không hợp lệ: \"abc\" không phải số tiền")); }))
        << dialog_text(dialog).toStdString();
    auto* cost = find_shown<QLineEdit>(QStringLiteral("edpo-cost-1"));
    ASSERT_NE(cost, nullptr);
    EXPECT_TRUE(wait_until([&] { return dialog->focusWidget() == cost; }))
        << "the focus stayed on "
        << (dialog->focusWidget() ? dialog->focusWidget()->objectName().toStdString() : std::string("nothing"));
    // A cleared cost is no free line either.
    type("edpo-cost-1", QString());
    click("edpo-ok");
    ASSERT_TRUE(wait_until([&] { return dialog_text(dialog).contains(QStringLiteral("Chưa nhập đơn giá vốn cho")); }));
    type("edpo-cost-1", QStringLiteral("1000"));
    EXPECT_EQ(find_shown<QLabel>(QStringLiteral("edpo-total"))->text(), QStringLiteral("541.100 đ"));
    screenshot(dialog, "edpo-dialog.png");
    click("edpo-ok");
    ASSERT_TRUE(wait_until([&] { return !successes.empty(); }));
    EXPECT_EQ(successes.back(), QStringLiteral("Đã cập nhật 2 dòng hàng cho PO-11 (Tổng gồm VAT: 541.100 đ)."));
    // The stored line totals are without VAT, 1.000 + 500.000 = 501.000, while the message above
    // gives the total with it.
    EXPECT_EQ(query("SELECT COUNT(*) || '|' || SUM(line_total) FROM purchase_order_items WHERE po_id = 11"), "2|501000");
    EXPECT_TRUE(wait_until([&] { return !shown("edpo-dialog"); }));

    // A refusal from the database keeps the dialog open and tells twice.
    ASSERT_TRUE(wait_until([&] { return view->loaded && row_of("PO-11") >= 0; }));
    trigger("PO-11", QStringLiteral("Sửa dòng hàng PO"));
    dialog = wait_dialog("edpo-dialog");
    ASSERT_NE(dialog, nullptr);
    {
        // Changes the status behind the open dialog, which still takes the order for a draft, so
        // the refusal has to come from the check made while saving. The block releases the lock
        // before the save needs it.
        auto db = db::lock_database(database);
        ASSERT_TRUE((*db)->exec("UPDATE purchase_orders SET status = 'cancelled' WHERE id = 11"));
    }
    click("edpo-ok");
    ASSERT_TRUE(wait_until([&] { return !errors.empty(); }));
    EXPECT_EQ(errors.back(), QStringLiteral("Không thể cập nhật dòng PO PO-11: Chỉ được sửa dòng vật tư khi PO ở trạng "
                                            "thái Nháp (draft) hoặc Đã đặt (ordered) — hiện tại: cancelled"));
    EXPECT_TRUE(shown("edpo-dialog"));
    dialog->close();
}

TEST_F(PoChangesShellTest, CloseShortAndCancelNeedAReason) {
    open();
    std::vector<QString> partial;
    // menu_of does not wait, so it is asked until the row's menu has entries; the condition keeps
    // the last answer in partial.
    EXPECT_TRUE(wait_until([&] { return !(partial = menu_of("PO-12")).empty(); }));
    EXPECT_NE(std::find(partial.begin(), partial.end(), QStringLiteral("Đóng thiếu PO")), partial.end());
    trigger("PO-12", QStringLiteral("Đóng thiếu PO"));
    QDialog* dialog = wait_dialog("po-cancel-close-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Đóng thiếu PO (Close Short) — PO-12"));
    // Pressed with the reason still empty: the dialog must stay open and ask for one.
    click("po-cancel-close-yes");
    ASSERT_TRUE(wait_until([&] {
        return dialog_text(dialog).contains(QStringLiteral("Vui lòng nhập lý do thực hiện (sẽ được lưu vào ghi chú PO)."));
    }));
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("po-cancel-close-reason"))->setPlainText(QStringLiteral("NCC hết hàng"));
    screenshot(dialog, "po-close-short-dialog.png");
    click("po-cancel-close-yes");
    ASSERT_TRUE(wait_until([&] { return !successes.empty(); }));
    EXPECT_EQ(successes.back(), QStringLiteral("Đã đóng thiếu (Close Short) PO PO-12 theo số lượng đã nhập kho."));
    // The total shrinks to what was received: 2 x 100.000 plus 10 % is 220.000, down from 550.000.
    // The reason is added on a new line under the existing note and does not replace it.
    EXPECT_EQ(query("SELECT status || '|' || total_amount || '|' || note FROM purchase_orders WHERE id = 12"),
              "closed|220000|Giao 2 đợt\n[Đóng thiếu PO] NCC hết hàng");

    // Closing short and cancelling share one dialog name, so the first has to disappear before the
    // second is looked for.
    ASSERT_TRUE(wait_until([&] { return !shown("po-cancel-close-dialog"); }));
    trigger("PO-10", QStringLiteral("Hủy PO"));
    dialog = wait_dialog("po-cancel-close-dialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("po-cancel-close-reason"))->setPlainText(QStringLiteral("Đổi NCC"));
    click("po-cancel-close-yes");
    // The first message is still in the vector, so waiting for it to be non-empty would pass at
    // once.
    ASSERT_TRUE(wait_until([&] { return successes.size() == 2; }));
    EXPECT_EQ(successes.back(), QStringLiteral("Đã hủy Đơn mua hàng PO-10."));
    // Cancelling leaves the total at 1.100.000, unlike closing short, which recalculates it.
    EXPECT_EQ(query("SELECT status || '|' || total_amount FROM purchase_orders WHERE id = 10"), "cancelled|1100000");
}

TEST_F(PoChangesShellTest, StockOrderFromTheToolbarOpensTheNewOrder) {
    open();
    click("po-create-standalone");
    QDialog* dialog = wait_dialog("spo-dialog");
    ASSERT_NE(dialog, nullptr);
    // Of two suppliers none is chosen for the user; saving without one is
    // refused by name, and the pick is what the order goes to.
    EXPECT_TRUE(dialog_text(dialog).contains(QStringLiteral("Chọn Nhà cung cấp bên dưới")));
    EXPECT_FALSE(dialog_text(dialog).contains(QStringLiteral("NCC: Chị Tư")));
    // Looks at the chips themselves as well as the text: a chip marks its choice in the "selected"
    // property, and none may have it set yet.
    for (QAbstractButton* chip : dialog->findChildren<QAbstractButton*>())
        EXPECT_FALSE(chip->objectName().startsWith(QStringLiteral("spo-pick-sup-")) && chip->property("selected").toBool())
            << chip->objectName().toStdString() << " is chosen already";
    click("spo-create-ok");
    ASSERT_TRUE(wait_until([&] { return dialog_text(dialog).contains(QStringLiteral("Vui lòng chọn Nhà cung cấp.")); }));
    click("spo-pick-sup-2");
    ASSERT_TRUE(wait_until([&] { return dialog_text(dialog).contains(QStringLiteral("NCC: Chị Tư")); }));
    EXPECT_TRUE(wait_until([&] { return shown("spo-cat-below-1"); }));  // Van: 2 available under a minimum of 10
    EXPECT_FALSE(shown("spo-cat-below-0"));                              // Bơm: 20 above 5
    // A supplier is chosen now, so the same button gets past that refusal and stops at the empty
    // list of lines.
    click("spo-create-ok");
    ASSERT_TRUE(wait_until([&] {
        return dialog_text(dialog).contains(QStringLiteral("Vui lòng thêm ít nhất 1 vật tư vào Đơn mua nhập tồn kho."));
    }));
    click("spo-autofill-lowstock");
    ASSERT_TRUE(wait_until([&] {
        return dialog_text(dialog).contains(QStringLiteral("Đã tự động thêm 1 vật tư dưới định mức tồn tối thiểu."));
    }));
    // The fill orders what is missing up to the minimum: 10 - 2 available = 8.
    EXPECT_EQ(find_shown<QLineEdit>(QStringLiteral("spo-qty-1"))->text(), QStringLiteral("8"));
    // Adding an item that already has a line is answered with a message instead of a second line.
    click("spo-cat-add-1");
    ASSERT_TRUE(wait_until([&] {
        return dialog_text(dialog).contains(
            QStringLiteral("Vật tư \"Van điện từ\" đã có trong danh sách dòng PO bên dưới."));
    }));
    // A line's amount wraps in its narrow column, never between a figure
    // and its "đ" (nor "Net" and its figure): every line's total of the dialog.
    const auto parted_figures = [&] {
        // Matches an ordinary blank or tab between a figure and its "đ", where a label could wrap.
        // The non-breaking space is not in the set, so a properly bound amount passes.
        static const QRegularExpression parted(QStringLiteral("\\d[ \\t]+đ|Net[ \\t]+\\d"));
        std::vector<std::string> out;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->objectName().contains(QStringLiteral("-line-total-")) && l->isVisible() &&
                l->text().contains(parted))
                out.push_back(l->objectName().toStdString() + ": " + l->text().toStdString());
        return out;
    };
    // 8 x 250.000 is 2.000.000 net, and the 8 % of supplier 2 makes it 2.160.000.
    EXPECT_EQ(find_shown<QLabel>(QStringLiteral("spo-line-total-1"))->text(),
              QStringLiteral("Gồm VAT: 2.160.000\u00A0đ (Net\u00A02.000.000)"));
    EXPECT_EQ(parted_figures(), std::vector<std::string>{});
    // Changing the supplier also resets the rate of lines already added, so the same net amount
    // now gives 2.200.000.
    click("spo-pick-sup-1");  // 10 % for every line
    ASSERT_TRUE(wait_until([&] {
        auto* l = find_shown<QLabel>(QStringLiteral("spo-line-total-1"));
        return l && l->text() == QStringLiteral("Gồm VAT: 2.200.000\u00A0đ (Net\u00A02.000.000)");
    }));
    EXPECT_EQ(parted_figures(), std::vector<std::string>{});
    // The name ends in the line number followed by a two-digit rate: "1" and "00", not one hundred
    // percent. With no VAT left, the caption of the total changes too.
    click("spo-line-vat-100");  // line 1 at 0 %
    ASSERT_TRUE(wait_until([&] {
        auto* l = find_shown<QLabel>(QStringLiteral("spo-total-caption"));
        return l && l->text() == QStringLiteral("Tổng giá trị dự kiến PO nhập tồn:");
    }));
    screenshot(dialog, "spo-dialog.png");
    click("spo-create-ok");
    ASSERT_TRUE(wait_until([&] { return !shown("spo-dialog"); }));
    // The seeded ids end at 12, so id > 12 finds the new order. It is stored as ordered straight
    // away, with 8 x 250.000 at 0 % VAT.
    EXPECT_EQ(query("SELECT status || '|' || supplier_id || '|' || total_amount FROM purchase_orders WHERE id > 12"),
              "ordered|1|2000000");
    QAbstractButton* next = nullptr;
    ASSERT_TRUE(wait_until([&] {
        // The end of the toast button's name varies, so it is searched for by its beginning, which
        // find_shown cannot do.
        for (auto* w : QApplication::allWidgets())
            if (w->isVisible() && w->objectName().startsWith(QStringLiteral("toast-next-step-")))
                next = qobject_cast<QAbstractButton*>(w);
        return next != nullptr;
    }));
    EXPECT_TRUE(next->text().startsWith(QStringLiteral("Mở PO vừa tạo")));
    next->click();
    EXPECT_TRUE(wait_until([&] { return find_shown<QDialog>(QStringLiteral("po-detail-dialog")) != nullptr; }));
}

// Picking a supplier chip, in the new stock order and in the header edit of
// a draft, with the form and the chip list scrolled: neither scrolls, and
// the chip picked stays under the pointer.
TEST_F(PoChangesShellTest, PickingASupplierChipScrollsNothing) {
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        // Adds 38 suppliers to the seeded 2, enough chips for the list to need scrolling.
        for (int i = 3; i <= 40; ++i)
            ASSERT_TRUE((*db)->exec("INSERT INTO suppliers (id, name, company_name, default_vat_percent) VALUES (" +
                                    std::to_string(i) + ", 'Nhà cung cấp số " + std::to_string(i) +
                                    "', 'Công ty Vật tư Kỹ thuật " + std::to_string(i) + "', 10);"));
    }
    open();
    struct Case {
        const char* name;
        // Each dialog is opened its own way, one from the toolbar and one from a row's menu; the
        // rest of the loop is shared.
        std::function<void()> open_dialog;
        const char* dialog;
        const char* chip_prefix;
    };
    const Case cases[] = {
        {"stock order", [&] { click("po-create-standalone"); }, "spo-dialog", "spo-pick-sup-"},
        {"header edit of a draft", [&] { trigger("PO-11", QStringLiteral("Sửa thông tin PO")); },
         "po-edit-meta-dialog", "po-edit-sup-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open_dialog();
        QDialog* d = wait_dialog(c.dialog);
        ASSERT_NE(d, nullptr);
        QTest::qWait(300);
        QApplication::processEvents();
        // The second and third rounds start with a chip already chosen, so moving the choice is
        // covered as well as making it.
        for (int pick = 0; pick < 3; ++pick) {
            SCOPED_TRACE(pick);
            // Every scrolling body around the chips, scrolled part way.
            std::vector<QPushButton*> chips;
            // Collected anew in each round, because a pick may rebuild the chips and leave old
            // pointers dangling.
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->isVisible() && b->objectName().startsWith(QString::fromLatin1(c.chip_prefix))) chips.push_back(b);
            // Also keeps the index below in range: with 11 chips the last pick is 11 / 2 + 2 = 7.
            // With 40 chips the picks are 20, 21 and 22.
            ASSERT_GT(chips.size(), 10u);
            QPushButton* chip = chips[chips.size() / 2 + static_cast<std::size_t>(pick)];
            const QString chip_name = chip->objectName();
            // Filled from the chip outwards, so the first entry is the chip list and later ones
            // are the bodies around it.
            std::vector<QScrollArea*> areas;
            for (QWidget* p = chip->parentWidget(); p && p != d; p = p->parentWidget())
                if (auto* a = qobject_cast<QScrollArea*>(p)) areas.push_back(a);
            ASSERT_FALSE(areas.empty());
            QScrollArea* list = areas.front();
            list->ensureWidgetVisible(chip, 0, 0);
            QApplication::processEvents();
            // Taken after the list has scrolled to the chip and events have run, so any later
            // difference comes from the click.
            const QPoint chip_at = chip->mapToGlobal(QPoint(0, 0));
            std::vector<int> scrolled;
            for (QScrollArea* a : areas) scrolled.push_back(a->verticalScrollBar()->value());
            // A real mouse click and not click(), because it also passes through pointer and focus
            // handling, and a change of focus can make a scroll area move.
            QTest::mouseClick(chip, Qt::LeftButton);
            QTest::qWait(30);
            QApplication::processEvents();
            // Found again by name, since the chip clicked may have been replaced; the old pointer
            // is not used after the click.
            QPushButton* now = find_shown<QPushButton>(chip_name);
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(now->mapToGlobal(QPoint(0, 0)), chip_at) << "the chip picked moved from under the pointer";
            std::vector<QScrollArea*> now_areas;
            for (QWidget* p = now->parentWidget(); p && p != d; p = p->parentWidget())
                if (auto* a = qobject_cast<QScrollArea*>(p)) now_areas.push_back(a);
            // The offsets are compared by index, which needs the same number of scroll areas
            // around the chip as before.
            ASSERT_EQ(now_areas.size(), scrolled.size());
            for (std::size_t i = 0; i < now_areas.size(); ++i)
                EXPECT_EQ(now_areas[i]->verticalScrollBar()->value(), scrolled[i]) << "scrolling body " << i;
        }
        d->close();
        ASSERT_TRUE(wait_until([&] { return !shown(c.dialog); }));
    }
}

TEST_F(PoChangesShellTest, RolesWithoutTheRightGetNothing) {
    open();
    view->apply_procurement_user_role(UserRole::Accountant);
    ASSERT_TRUE(wait_until([&] { return view->loaded && row_of("PO-11") >= 0; }));
    // A copy, not a reference: the table's rows may be replaced while the events below are
    // processed.
    const b2b::PurchaseOrderBundle po = view->po_table->rows().at(static_cast<std::size_t>(row_of("PO-11"))).po;
    // Calls the openers directly, past the menu and toolbar, to show that they refuse the role
    // themselves and do not rely on hidden entries.
    EXPECT_EQ(open_edit_po_meta_dialog(*view, po), nullptr);
    EXPECT_EQ(open_edit_draft_po_dialog(*view, po), nullptr);
    EXPECT_EQ(open_close_short_or_cancel_po_dialog(*view, po, false), nullptr);
    EXPECT_EQ(open_standalone_po_dialog(*view), nullptr);
    EXPECT_TRUE(wait_until([&] { return !shown("po-create-standalone"); }));
    std::vector<QString> entries;
    // Waits for a menu with entries, as the loop below would pass on an empty list without
    // checking anything.
    EXPECT_TRUE(wait_until([&] { return !(entries = menu_of("PO-11")).empty(); }));
    for (const QString& entry : entries) {
        EXPECT_NE(entry, QStringLiteral("Sửa thông tin PO"));
        EXPECT_NE(entry, QStringLiteral("Hủy PO"));
    }
    // A manager with no supplier at all is warned instead.
    view->apply_procurement_user_role(UserRole::Manager);
    // Empties the view's list in memory while the database keeps its suppliers. The role may
    // create orders now, so the null that follows is due to the empty list, and the warning says
    // so.
    view->all_suppliers.clear();
    EXPECT_EQ(open_standalone_po_dialog(*view), nullptr);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back(), QStringLiteral("Chưa có Nhà cung cấp nào. Vui lòng thêm ít nhất 1 Nhà cung cấp ở mục "
                                              "\"Nhà cung cấp\" trước khi tạo PO nhập tồn."));
    // A cancelled order opens neither the header nor the close dialog.
    b2b::PurchaseOrderBundle cancelled = po;
    cancelled.order.status = "cancelled";
    EXPECT_EQ(open_edit_po_meta_dialog(*view, cancelled), nullptr);
    EXPECT_EQ(open_close_short_or_cancel_po_dialog(*view, cancelled, true), nullptr);
}

}  // namespace
}  // namespace zarem::ui::procurement
