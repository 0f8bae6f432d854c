// The purchase-order tab, its detail dialog and the confirmation of a
// draft, driven from the real shell by object names.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/procurement/po_tab.h"
#include "ui/procurement/procurement_view.h"

namespace zarem::ui::procurement {
namespace {

// Drives the purchase-order tab through a real main window on a seeded offline database, finding
// widgets by object name and checking rows, dialogs and the stored status. A test calls open()
// before it touches window, shell or view, which are null until then. Clicks start work whose
// result arrives through the event loop, so the tests poll with wait_until, which pumps events
// until its condition holds or the time is up and returns the condition's last value. The lookups
// cover the whole application because the dialogs are windows of their own.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    // The condition runs at least twice, here and in the return, so it must be repeatable. Callers
    // use this to assign the widget they find inside the condition, and the last run leaves that
    // pointer current.
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    // Asked once more, so a condition that came true during the last pass still counts when the
    // time has run out.
    return done();
}

// The data is seeded in SetUp but the window is built only by open(), which lets a test change
// rows before the first load.
class PoTabShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        // The lock lives until SetUp returns, so it is released before open() or a test body asks
        // for the database.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO suppliers (id, name, company_name) VALUES (1, 'Anh Ba', 'Công ty Ánh Dương');"
            "INSERT INTO sales_orders (id, so_code, customer_name, status, deposit_required, deposit_paid, "
            "deposit_status) VALUES (5, 'SO-5', 'Khách A', 'confirmed', 0, 0, 'not_required');"
            "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty) VALUES (50, 5, 'VAN-1', 'Van', 2);"
            "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, total_amount) "
            "VALUES (10, 'PO-10', 1, 'Công ty Ánh Dương', 'ordered', '2025-03-01', 1100000),"
            "(11, 'PO-11', 1, 'Công ty Ánh Dương', 'draft', '2025-03-02', 0);"
            "INSERT INTO purchase_order_items (po_id, sales_order_item_id, sku, item_name, ordered_qty, unit_cost, "
            "line_total, vat_percent) VALUES (10, 50, 'VAN-1', 'Van điện từ', 2, 500000, 1000000, 10),"
            "(11, NULL, 'BOM-2', 'Bơm ly tâm', 1, 0, 0, 10);"));
    }
    // Background tasks must end here, while the fixture's database and directory still exist; the
    // members are destroyed only after TearDown.
    void TearDown() override { background_pool().waitForDone(); }
    void open() {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If closing also deleted it, the pointer would free it a
        // second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click("nav-group-procurement");
        view = qobject_cast<ProcurementView*>(shell->content()->currentWidget());
        ASSERT_NE(view, nullptr);
        // Two is the number of seeded orders, so this waits for the real data and not just for the
        // page to appear.
        ASSERT_TRUE(wait_until([&] { return view->loaded && view->purchase_orders.size() == 2; }));
        click("nav-proc-po");
        ASSERT_TRUE(wait_until([&] { return shown("po-table"); }));
    }
    // Returns null when nothing visible has the name and the wanted class. Hidden widgets with the
    // same name are passed over, and with several visible matches the last one found wins, so
    // callers rely on a name being on screen once.
    template <class W = QWidget>
    W* find_shown(const QString& id) {
        W* out = nullptr;
        for (auto* w : QApplication::allWidgets())
            if (w->objectName() == id && w->isVisible())
                if (auto* c = qobject_cast<W*>(w)) out = c;
        return out;
    }
    void click(const char* id) { click(QString::fromLatin1(id)); }
    void click(const QString& id) {
        QAbstractButton* b = nullptr;
        // The button may still be on its way after a redraw, so a click waits for it; callers need
        // no wait of their own before clicking.
        ASSERT_TRUE(wait_until([&] { return (b = find_shown<QAbstractButton>(id)) != nullptr; })) << id.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    bool shown(const char* id) { return find_shown(QString::fromLatin1(id)) != nullptr; }
    void screenshot(QWidget* w, const char* name) {
        // Runs only when the variable is set and not empty, so ordinary runs skip the 600 ms pause
        // that keeps events and painting going before the grab.
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
            QTest::qWait(600);
            w->grab().save(QString::fromUtf8(out) + QStringLiteral("/") + QString::fromLatin1(name));
        }
    }
    // Reads the row from the database and not from the view, which shows that a change was really
    // stored. A failed query or a missing value gives an empty string, which matches no expected
    // status.
    std::string status_of(std::int64_t id) {
        auto db = db::lock_database(database);
        auto v = (*db)->query_text("SELECT status FROM purchase_orders WHERE id = ?1", id);
        return v && *v ? **v : std::string();
    }

    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "mua.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
    ProcurementView* view = nullptr;
};

TEST_F(PoTabShellTest, ChipsSearchAndEmptyState) {
    open();
    auto* all = find_shown<QAbstractButton>(QStringLiteral("po-f-all"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->text(), QStringLiteral("Tất cả (2)"));
    EXPECT_TRUE(shown("po-f-ap-unpaid"));  // the admin sees amounts
    // No filter or search is set yet, so there is nothing to clear; the button is expected once
    // the draft chip is on.
    EXPECT_FALSE(shown("po-clear-filters"));
    screenshot(window.get(), "procurement-po-tab.png");
    click("po-f-draft");
    ASSERT_TRUE(wait_until([&] { return view->po_table->rows().size() == 1; }));
    EXPECT_EQ(view->po_table->rows()[0].po.order.po_code, "PO-11");
    ASSERT_TRUE(wait_until([&] { return shown("po-clear-filters"); }));
    // A line's name reaches its order; no match shows the empty state.
    click("po-f-all");
    // The draft filter already leaves one row, and the search below expects one row too. Waiting
    // for the filter to return to 0 keeps the old filter from satisfying the search check.
    ASSERT_TRUE(wait_until([&] { return view->po_status_filter == 0; }));
    // Lower case on purpose: it has to match "Bơm ly tâm", the item on PO-11's line, without
    // regard to case.
    view->po_search_input->setText(QStringLiteral("bơm ly"));
    ASSERT_TRUE(wait_until([&] { return view->po_table->rows().size() == 1; }));
    view->po_search_input->setText(QStringLiteral("không có"));
    ASSERT_TRUE(wait_until([&] { return shown("po-empty"); }));
    EXPECT_TRUE(shown("po-empty-clear"));
    click("po-empty-clear");
    ASSERT_TRUE(wait_until([&] { return shown("po-table") && view->po_table->rows().size() == 2; }));
    EXPECT_TRUE(view->po_search_input->text().isEmpty());

    // The accountant sees amounts and so the AP chips, but no create button.
    view->apply_procurement_user_role(UserRole::Accountant);
    ASSERT_TRUE(wait_until([&] { return view->loaded && shown("po-f-ap-overdue"); }));
    view->po_search_input->setText(QStringLiteral("không có"));
    // The empty state must be on screen first, or the missing create button below would prove
    // nothing.
    ASSERT_TRUE(wait_until([&] { return shown("po-empty"); }));
    EXPECT_FALSE(shown("po-empty-create"));
}

TEST_F(PoTabShellTest, RowOpensTheDetailAndTheSalesOrderJumpReachesTheShell) {
    open();
    // Newest first: PO-11 (draft) then PO-10 (ordered).
    ASSERT_EQ(view->po_table->rows().size(), 2u);
    // The number in these names is the row's position, not the order's id: 0 is PO-11 and 1 is
    // PO-10.
    EXPECT_TRUE(wait_until([&] { return shown("po-tbl-confirm-0"); }));
    EXPECT_TRUE(shown("po-tbl-grn-1"));  // an ordered order's main action is the goods receipt
    view->hooks.open_po_detail_dialog(view->po_table->rows()[1].po);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = find_shown<QDialog>(QStringLiteral("po-detail-dialog"))); }));
    ASSERT_TRUE(wait_until([&] { return shown("po-dlg-batch-none"); }));
    // Present because PO-10's line carries a sales order item; PO-11's line has NULL there.
    EXPECT_TRUE(shown("po-dlg-so-jump-0"));
    EXPECT_TRUE(shown("po-dlg-line-money-0"));
    EXPECT_FALSE(shown("po-dlg-confirm-draft"));  // ordered
    EXPECT_TRUE(shown("po-dlg-grn"));
    EXPECT_TRUE(shown("po-dlg-ap"));
    screenshot(dialog, "procurement-po-detail.png");
    click("po-dlg-so-jump-0");
    EXPECT_TRUE(wait_until([&] { return shell->content()->currentWidget()->objectName() == "quotes-view"; }));
    // The page switch and the closing of the dialog are waited for separately, as one may be done
    // before the other.
    EXPECT_TRUE(wait_until([&] { return !find_shown<QDialog>(QStringLiteral("po-detail-dialog")); }));
}

// The detail's money line says what the order's documents say: once goods
// were received or refused, the unit cost times the quantity kept.
TEST_F(PoTabShellTest, DetailLineMoneyAgreesWithTheDocuments) {
    struct Case {
        const char* name;
        double ordered, received, rejected;
        std::int64_t line_total;
        const char* expected;
    };
    // The quantity is the ordered one only while nothing was received or refused. "untouched" and
    // "all refused" both have 0 received, and the refused count tells them apart: 20 against 0.
    // The last case keeps a stored line_total of 13000000 yet expects 0 đ, so the text must come
    // from unit cost times quantity kept, as in 650000 × 18 = 11700000.
    const std::vector<Case> cases = {
        {"untouched", 20, 0, 0, 13000000, "650.000 đ × 20 = 13.000.000 đ (VAT 10%)"},
        {"18 of 20 kept, 2 refused", 20, 18, 2, 11700000, "650.000 đ × 18 = 11.700.000 đ (VAT 10%)"},
        {"all received", 20, 20, 0, 13000000, "650.000 đ × 20 = 13.000.000 đ (VAT 10%)"},
        {"all refused", 20, 0, 20, 13000000, "650.000 đ × 0 = 0 đ (VAT 10%)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block gives the lock back before the window or the reload needs the same
            // database.
            auto db = db::lock_database(database);
            ASSERT_TRUE(db.has_value());
            ASSERT_TRUE(db->connection().exec(fmt::format(
                "UPDATE purchase_order_items SET ordered_qty = {}, received_qty = {}, rejected_qty = {}, "
                "unit_cost = 650000, line_total = {} WHERE po_id = 10;",
                c.ordered, c.received, c.rejected, c.line_total)));
        }
        // The first case is written before the window exists; later cases reuse that window and
        // depend on the reload.
        if (!window) open();
        view->reload_procurement_data();
        ASSERT_TRUE(wait_until([&] {
            return view->loaded && view->purchase_orders.size() == 2 &&
                   std::any_of(view->po_table->rows().begin(), view->po_table->rows().end(), [&](const auto& r) {
                       // The row count is 2 before and after a reload, so only the quantities show
                       // that the new data has arrived. Exact comparison of doubles works because
                       // the cases use whole numbers.
                       return r.po.order.po_code == "PO-10" && !r.po.items.empty() &&
                              r.po.items[0].received_qty == c.received && r.po.items[0].rejected_qty == c.rejected;
                   });
        }));
        const auto& rows = view->po_table->rows();
        const auto it = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.po.order.po_code == "PO-10"; });
        ASSERT_NE(it, rows.end());
        view->hooks.open_po_detail_dialog(it->po);
        QLabel* money = nullptr;
        ASSERT_TRUE(wait_until([&] { return (money = find_shown<QLabel>(QStringLiteral("po-dlg-line-money-0"))); }));
        EXPECT_EQ(money->text().toStdString(), c.expected);
        // Closed and waited for in each pass; otherwise the next pass could find this dialog's
        // money label, which has the same name.
        if (auto* dialog = find_shown<QDialog>(QStringLiteral("po-detail-dialog"))) dialog->close();
        ASSERT_TRUE(wait_until([&] { return !find_shown<QDialog>(QStringLiteral("po-detail-dialog")); }));
    }
}

TEST_F(PoTabShellTest, ConfirmationFromTheRowAndFromADeepLink) {
    open();
    click("po-tbl-confirm-0");
    QDialog* prompt = nullptr;
    ASSERT_TRUE(wait_until([&] { return (prompt = find_shown<QDialog>(QStringLiteral("po-confirm-dialog"))); }));
    auto* notice = prompt->findChild<QWidget*>(QStringLiteral("po-confirm-warnings"));
    ASSERT_NE(notice, nullptr);
    auto* body = prompt->findChild<QLabel*>(QStringLiteral("po-confirm-body"));
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->text().contains(QStringLiteral("PO-11 với NCC \"Công ty Ánh Dương\"")));
    QString notice_text;
    // findChildren leaves out the widget itself, so the notice is also tried as a label below.
    // Either way of building it yields the text.
    for (auto* l : notice->findChildren<QLabel*>()) notice_text += l->text();
    if (auto* l = qobject_cast<QLabel*>(notice)) notice_text += l->text();
    EXPECT_TRUE(notice_text.contains(QStringLiteral(
        "Lưu ý trước khi khóa đơn: Có 1 dòng vật tư đang có đơn giá vốn <= 0 đ. Chưa nhập ngày dự kiến về kho.")));
    // Both outcomes are caught: the first confirmation must end in successes, the repeated one in
    // errors.
    std::vector<QString> successes, errors;
    view->hooks.notify_success = [&](const QString& t) { successes.push_back(t); };
    view->hooks.notify_error = [&](const QString& t) { errors.push_back(t); };
    click("po-confirm-ok");
    ASSERT_TRUE(wait_until([&] { return !successes.empty(); }));
    EXPECT_EQ(successes[0], QStringLiteral("Đã xác nhận đặt hàng NCC cho PO-11 → Đã đặt NCC (sẵn sàng nhập kho GRN)."));
    EXPECT_EQ(status_of(11), "ordered");
    // The reload follows; a second confirmation of the same order is refused.
    start_confirm_purchase_order(*view, "PO-11", 11);
    // The order is now "ordered" in the database, so the refusal comes back through the error hook
    // and not as a second success.
    ASSERT_TRUE(wait_until([&] { return !errors.empty(); }));
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Không thể xác nhận PO PO-11: Chỉ được xác nhận")));

    // A role without the right gets neither the prompt nor the task.
    view->apply_procurement_user_role(UserRole::Accountant);
    EXPECT_EQ(open_confirm_po_order_dialog(*view, 11, "PO-11"), nullptr);
    // Without the right role restored, the next call would return null for the role and say
    // nothing about the unknown order.
    view->apply_procurement_user_role(UserRole::Admin);
    // An order not in the loaded list opens with the given code, no supplier, no warnings.
    QDialog* unknown = open_confirm_po_order_dialog(*view, 777, "PO-777");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->findChild<QWidget*>(QStringLiteral("po-confirm-warnings")), nullptr);
    EXPECT_TRUE(unknown->findChild<QLabel*>(QStringLiteral("po-confirm-body"))
                    ->text()
                    .startsWith(QStringLiteral("Chuyển Đơn mua hàng PO-777 từ Nháp")));
    unknown->close();

    // The shell's deep link opens the detail dialog.
    shell->controller().open_route_guarded(app::ShellRoute::of(app::ShellRoute::Kind::PurchaseOrder, "", 10));
    EXPECT_TRUE(wait_until([&] { return find_shown<QDialog>(QStringLiteral("po-detail-dialog")) != nullptr; }));
}

}  // namespace
}  // namespace zarem::ui::procurement
