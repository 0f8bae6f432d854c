// The receivables and payables tabs as the user reaches them: sidebar,
// Finance, the tab, a row's menu, the partner dialog.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/finance/finance_action_modals.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/partner_dialogs.h"
#include "ui/finance/voucher_modal.h"

namespace zarem::ui::finance {
namespace {

// Drives the main window through the Finance tabs with mouse clicks and menu actions, and checks
// the widgets that appear and the values saved. SetUp seeds one customer, sales order, supplier
// and purchase order; open() then builds the window and its shell over that same database. The
// helpers find widgets by object name, and wait_until keeps events running while a page loads or a
// dialog opens, until its condition holds or the time runs out. A test has to call open() first,
// since window and shell are null before it.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    // Asks once more, so a condition that the last round of events made true still counts after
    // the deadline.
    return done();
}

class AgingShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        // The ids and figures here come back in the tests: customer 1 has a limit of 5000000 and
        // an order of 8000000, and is listed by company_name. The supplier's company_name is
        // empty, so the payables tab has to fall back to its name.
        ASSERT_TRUE((*db)->exec(
            "INSERT INTO customers (id, name, company_name, tax_code, credit_limit, payment_terms_days) "
            "VALUES (1, 'Anh Ba', 'Công ty Ánh Dương', '0301234567', 5000000, 30);"
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, total_amount, created_at) "
            "VALUES (1, 'SO-1', 1, 'Công ty Ánh Dương', 'confirmed', 8000000, '2025-03-01 09:00:00');"
            "INSERT INTO suppliers (id, name, company_name, payment_terms) VALUES (1, 'Hưng Thịnh', '', 'Net 30');"
            "INSERT INTO purchase_orders (id, po_code, supplier_id, status, total_amount) "
            "VALUES (1, 'PO-1', 1, 'ordered', 6000000);"));
    }
    void TearDown() override {
        // The window goes first, so it can start no further work, and then tasks already queued
        // are waited for while the database still exists.
        window.reset();
        background_pool().waitForDone();
    }
    void open() {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window, so Qt must not delete it on close as well.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(1440, 900);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    template <class T = QAbstractButton>
    T* shown(const char* id) {
        // Several pages may hold a widget of one name; the first visible one wins, and null tells
        // a polling caller to try again.
        for (T* w : window->findChildren<T*>(QString::fromLatin1(id)))
            if (w->isVisible()) return w;
        return nullptr;
    }
    void click(const char* id) {
        QAbstractButton* b = nullptr;
        // The condition stores what it finds in b, so the button is ready to click once the wait
        // succeeds.
        ASSERT_TRUE(wait_until([&] { return (b = shown(id)) != nullptr; })) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Picks a row menu's entry the way the menu does.
    void pick(const char* menu_id, const QString& label) {
        QToolButton* more = nullptr;
        ASSERT_TRUE(wait_until([&] { return (more = shown<QToolButton>(menu_id)) != nullptr; })) << menu_id;
        // A QAction doubles an ampersand that is to be shown literally, so "Chi tiết AP && Đơn mua
        // PO" has to fold to a single & to match the label. text() returns a copy, so the menu
        // keeps its own.
        for (QAction* a : more->menu()->actions())
            if (a->text().replace(QStringLiteral("&&"), QStringLiteral("&")) == label) {
                a->trigger();
                return;
            }
        FAIL() << "no entry " << label.toStdString();
    }
    void screenshot(QWidget* w, const char* name) {
        // Without the variable, or with an empty one, the 600 ms wait is skipped too.
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
            QTest::qWait(600);  // the shell fades a view in
            w->grab().save(QString::fromUtf8(out) + QLatin1Char('/') + QString::fromLatin1(name));
        }
    }

    // Members are destroyed in reverse order, so the database member is released before its
    // directory goes.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
};

TEST_F(AgingShellTest, FromTheReceivablesRowToTheCustomerDialogAndOnToTheOrder) {
    open();
    click("nav-group-finance");
    // The cast follows the click without a wait, so the page must be switched within the click
    // itself; on another page it gives null.
    auto* view = qobject_cast<FinanceView*>(shell->content()->currentWidget());
    ASSERT_NE(view, nullptr);
    click("nav-fin-ar");
    QTableView* table = nullptr;
    // Rows are read only after loading has ended; a visible table alone may still be empty.
    ASSERT_TRUE(wait_until([&] { return !view->loading && (table = shown<QTableView>("ar-table")) != nullptr; }));
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), QString::fromUtf8("Công ty Ánh Dương"));
    ASSERT_NE(shown("ar-tbl-pay-0"), nullptr);  // Offline is Admin
    screenshot(window.get(), "finance-ar-tab.png");

    pick("ar-more-0", QString::fromUtf8("Chi tiết Công nợ AR"));
    CustomerArDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] {
        dialog = window->findChild<CustomerArDialog*>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Chi tiết Công nợ AR — Công ty Ánh Dương"));
    ASSERT_EQ(dialog->state().orders.size(), 1u);
    ASSERT_TRUE(dialog->state().customer.has_value());
    EXPECT_NE(dialog->findChild<QAbstractButton*>("ar-dlg-pay"), nullptr);
    screenshot(dialog, "finance-ar-dialog.png");

    // The order's code leads to the sales orders, the dialog closed.
    QPointer<CustomerArDialog> guard(dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("ar-dlg-so-jump-0"), Qt::LeftButton);
    // A QPointer turns null when its object is destroyed, so this waits for the dialog to be
    // deleted, not just hidden.
    ASSERT_TRUE(wait_until([&] { return guard.isNull(); }));
    EXPECT_TRUE(wait_until([&] { return shell->content()->currentWidget() != view; }));
}

TEST_F(AgingShellTest, TheReceiptButtonOfARowOpensTheVoucherForThatCustomer) {
    open();
    click("nav-group-finance");
    auto* view = qobject_cast<FinanceView*>(shell->content()->currentWidget());
    ASSERT_NE(view, nullptr);
    click("nav-fin-ar");
    ASSERT_TRUE(wait_until([&] { return !view->loading && shown("ar-tbl-pay-0") != nullptr; }));
    click("ar-tbl-pay-0");
    VoucherModal* modal = nullptr;
    ASSERT_TRUE(wait_until([&] {
        modal = window->findChild<VoucherModal*>();
        return modal && modal->isVisible();
    }));
    EXPECT_EQ(modal->state().direction, "ar");
    // Partner 1 is the seeded customer's id, so the voucher was opened for the row clicked.
    EXPECT_EQ(modal->state().partner, 1);
    modal->close();
}

TEST_F(AgingShellTest, FromThePayablesRowToTheSupplierDialog) {
    open();
    click("nav-group-finance");
    auto* view = qobject_cast<FinanceView*>(shell->content()->currentWidget());
    ASSERT_NE(view, nullptr);
    click("nav-fin-ap");
    QTableView* table = nullptr;
    ASSERT_TRUE(wait_until([&] { return !view->loading && (table = shown<QTableView>("ap-table")) != nullptr; }));
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), QString::fromUtf8("Hưng Thịnh"));
    ASSERT_NE(shown("ap-tbl-pay-0"), nullptr);
    screenshot(window.get(), "finance-ap-tab.png");

    pick("ap-more-0", QString::fromUtf8("Chi tiết AP & Đơn mua PO"));
    SupplierApDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] {
        dialog = window->findChild<SupplierApDialog*>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Chi tiết Công nợ AP — Hưng Thịnh"));
    screenshot(dialog, "finance-ap-dialog.png");
    QPointer<SupplierApDialog> guard(dialog);
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("ap-dlg-close"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return guard.isNull(); }));
}

TEST_F(AgingShellTest, TheCustomerDialogEditsTheCreditTermsThroughTheirModal) {
    open();
    click("nav-group-finance");
    auto* view = qobject_cast<FinanceView*>(shell->content()->currentWidget());
    ASSERT_NE(view, nullptr);
    click("nav-fin-ar");
    ASSERT_TRUE(wait_until([&] { return !view->loading && shown<QToolButton>("ar-more-0") != nullptr; }));
    pick("ar-more-0", QString::fromUtf8("Chi tiết Công nợ AR"));
    CustomerArDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] {
        dialog = window->findChild<CustomerArDialog*>();
        return dialog && dialog->isVisible();
    }));
    auto* edit = dialog->findChild<QAbstractButton*>("ar-dlg-credit");
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);

    FinanceActionModal* modal = nullptr;
    ASSERT_TRUE(wait_until([&] {
        // Found by object name as well as type, so another modal of the same class would not
        // match.
        modal = window->findChild<FinanceActionModal*>("ar-lim-modal");
        return modal && modal->isVisible();
    }));
    auto* limit = modal->findChild<QLineEdit*>("ar-lim-limit");
    auto* terms = modal->findChild<QLineEdit*>("ar-lim-terms");
    ASSERT_TRUE(limit && terms);
    EXPECT_EQ(limit->text(), QStringLiteral("5.000.000"));
    // Typed with dots as the field shows it; the saved value below must be the plain 12000000.
    limit->setText(QStringLiteral("12.000.000"));
    terms->setText(QStringLiteral("45"));
    QPointer<FinanceActionModal> guard(modal);
    QTest::mouseClick(modal->findChild<QAbstractButton*>("ar-lim-ok"), Qt::LeftButton);
    // Either deletion or hiding counts as closed; the guard is checked for null first, as the
    // modal may be gone.
    ASSERT_TRUE(wait_until([&] { return guard.isNull() || !guard->isVisible(); }));

    auto db = db::lock_database(database);
    ASSERT_TRUE(db.has_value());
    auto stmt = (*db)->prepare("SELECT credit_limit, payment_terms_days FROM customers WHERE id = 1");
    ASSERT_TRUE(stmt.has_value());
    ASSERT_TRUE(stmt->step().value_or(false));
    // A failed read gives -1, which matches neither expected value.
    EXPECT_EQ(stmt->get_i64(0).value_or(-1), 12000000);
    EXPECT_EQ(stmt->get_i64(1).value_or(-1), 45);
}

}  // namespace
}  // namespace zarem::ui::finance
