// The cancel, release, credit-override and deposit VietQR dialogs reached as
// a user reaches them: from the row menu of the sales-order list in the
// running shell.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "../quote_view_support.h"
#include "../../app/identifier_faults.h"
#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/quote_builder/dialogs/credit_override_dialog.h"
#include "ui/quote_builder/dialogs/deposit_qr_dialog.h"
#include "ui/quote_builder/dialogs/so_release_dialogs.h"
#include "ui/quote_builder/list/list_tabs.h"
#include "ui/quote_builder/list/so_list_panel.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::settle;
using testing::wait_until;

// Returns the first visible top-level widget with that object name, or null. Visibility is part of
// the match: a dialog that is closed but not yet deleted counts as gone, so the same call serves
// the waits for a dialog to open and the waits for it to close.
QWidget* find_dialog(const char* id) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(id) && w->isVisible()) return w;
    return nullptr;
}

// Writes an image only when ZAREM_SCREENSHOT_DIR is set; otherwise, or with a null widget, it
// returns without touching the disk.
void screenshot(QWidget* w, const char* name) {
    const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR");
    if (out.isEmpty() || !w) return;
    // Runs the events already queued, so a dialog that has just appeared is laid out before it is
    // grabbed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QDir(QString::fromLocal8Bit(out)).filePath(QString::fromLatin1(name))));
}

// Each test gets its own database with one confirmed order and a real main window already on the
// sales-order list. Tests act through menu() and mouse clicks, then read the outcome back with
// text(), so what they compare is the stored row and not the screen alone.
class SoRowDialogsInShellTest : public ::testing::Test {
protected:
    // The rows must be in the database before the window opens: start_shell waits for a list of
    // exactly one order.
    void SetUp() override {
        seed();
        start_shell();
    }
    void seed() {
        // This handle lives until seed returns, so it is given up before start_shell opens the
        // window on the same database.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        // The figures are tied together. The order line reserves 4 and the item's reserved_qty is
        // the same 4, so a full release brings both to zero. The deposit of 1500000 is what the QR
        // dialog must show, and the company row gives it a bank account.
        ASSERT_TRUE((*db)->exec(
            "INSERT INTO customers (id, name) VALUES (1, 'Công ty Minh Long');"
            "INSERT INTO catalog_items (id, sku, name, stock_qty, reserved_qty) VALUES (1, 'X', 'Bơm', 10, 4);"
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, total_amount, deposit_required, "
            "  created_by_id) VALUES (1, 'SO-001', 1, 'Công ty Minh Long', 'confirmed', 5000000, 1500000, 'u-sales');"
            "INSERT INTO sales_order_items (id, so_id, catalog_item_id, sku, item_name, ordered_qty, reserved_qty) "
            "  VALUES (1, 1, 1, 'X', 'Bơm', 4, 4);"
            "INSERT OR REPLACE INTO company_settings (id, name, bank_bin, bank_account_no, bank_account_holder) "
            "  VALUES (1, 'Cty', '970436', '0123456789', 'CONG TY');"));
    }
    void start_shell() {
        // The saved session, the database and the window all use offline mode; the session is
        // stored before the window is opened.
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If Qt also deleted it on close, the pointer would delete
        // it a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        // The navigation button is clicked with a real mouse event, so the window has to be on
        // screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* nav = window->findChild<QAbstractButton*>("nav-sales-orders");
        ASSERT_NE(nav, nullptr);
        QTest::mouseClick(nav, Qt::LeftButton);
        settle();
        quotes = window->findChild<QuotesView*>();
        ASSERT_NE(quotes, nullptr);
        SoListPanel* panel = so_list_panel_of(*quotes);
        ASSERT_NE(panel, nullptr);
        // The one seeded order must have reached the model, since menu() works on the button of
        // row 0.
        ASSERT_TRUE(wait_until([&] { return panel->model().rowCount() == 1; }));
        settle();
    }
    // Lets queued work run while the window still exists, then destroys it. shell and quotes are
    // plain pointers that own nothing and must not be used after this.
    void TearDown() override {
        settle();
        window.reset();
    }
    // Triggers the row menu entry with that label; false when the menu has none.
    bool menu(const char* label) {
        // The button is looked up again on each call, so no pointer to a row widget is kept while
        // the list refreshes.
        auto* more = window->findChild<QToolButton*>("so-more-0");
        if (!more || !more->menu()) return false;
        // The label must match in full and the entry must be enabled; a disabled entry is reported
        // like an absent one. trigger() runs the action without opening the menu on screen.
        for (QAction* a : more->menu()->actions())
            if (a->text() == QString::fromUtf8(label) && a->isEnabled()) {
                a->trigger();
                return true;
            }
        return false;
    }
    std::string text(const char* sql) {
        auto db = db::lock_database(database);
        auto v = (*db)->query_text(std::string("SELECT CAST((") + sql + ") AS TEXT)");
        return v && *v ? **v : std::string("<none>");
    }

    // Members are destroyed in reverse order, so the database, which lies in this directory, goes
    // before it.
    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "so-rows.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
    QuotesView* quotes = nullptr;
};

TEST_F(SoRowDialogsInShellTest, DepositQrFromTheRowMenu) {
    ASSERT_TRUE(menu("QR Cọc (VietQR)"));
    QWidget* d = nullptr;
    // The predicate stores the dialog as it finds it, so d is usable once the wait has succeeded.
    ASSERT_TRUE(wait_until([&] { return (d = find_dialog(kDepositQrDialogId)) != nullptr; }));
    // The seeded deposit_required, 1500000, with dots between the thousands, and not the order
    // total of 5000000.
    EXPECT_EQ(d->findChild<QLineEdit*>("so-qr-amount")->text(), QStringLiteral("1.500.000"));
    EXPECT_EQ(d->findChild<QLineEdit*>("so-qr-text")->text(), QStringLiteral("COC SO-001"));
    screenshot(d, "so-deposit-qr.png");
    QTest::mouseClick(d->findChild<QPushButton*>("so-qr-close"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kDepositQrDialogId); }));
    EXPECT_EQ(text("SELECT COUNT(*) FROM payment_records"), "0");  // nothing written
}

TEST_F(SoRowDialogsInShellTest, ReleaseThenCancelFromTheRowMenu) {
    ASSERT_TRUE(menu("Nhả giữ chỗ"));
    QWidget* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = find_dialog(kReleaseResDialogId)) != nullptr; }));
    screenshot(d, "so-release.png");
    QTest::mouseClick(d->findChild<QPushButton*>("rel-res-ok"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kReleaseResDialogId); }));
    settle();
    // Both sides must give the 4 back: the order line and the item's total in the catalog.
    EXPECT_EQ(text("SELECT reserved_qty FROM sales_order_items WHERE id = 1"), "0.0");
    EXPECT_EQ(text("SELECT reserved_qty FROM catalog_items WHERE id = 1"), "0.0");

    // The predicate runs once more after it held: trigger only once.
    bool opened = false;
    ASSERT_TRUE(wait_until([&] { return opened || (opened = menu("Hủy đơn (SO)")); }));
    ASSERT_TRUE(wait_until([&] { return (d = find_dialog(kCancelSoDialogId)) != nullptr; }));
    screenshot(d, "so-cancel.png");
    // The reason is required: nothing changes without one.
    QTest::mouseClick(d->findChild<QPushButton*>("cancel-so-confirm"), Qt::LeftButton);
    settle();
    // The refused confirm leaves the same dialog open, which is why d is still used below to type
    // the reason.
    EXPECT_NE(find_dialog(kCancelSoDialogId), nullptr);
    EXPECT_EQ(text("SELECT status FROM sales_orders WHERE id = 1"), "confirmed");
    auto* reason = d->findChild<QPlainTextEdit*>("cancel-so-reason");
    ASSERT_NE(reason, nullptr);
    reason->setPlainText(QStringLiteral("Khách đổi ý"));
    QTest::mouseClick(d->findChild<QPushButton*>("cancel-so-confirm"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kCancelSoDialogId); }));
    settle();
    EXPECT_EQ(text("SELECT status FROM sales_orders WHERE id = 1"), "cancelled");
    // A cancelled order offers neither again.
    ASSERT_TRUE(wait_until([&] { return !window->findChild<QToolButton*>("so-more-0") || !menu("Hủy đơn (SO)"); }));
    // The wait above has let the list catch up with the cancellation, so a single call is enough
    // here.
    EXPECT_FALSE(menu("QR Cọc (VietQR)"));
}

// The release dialog names the ledger's movement as the ledger does, never
// by the program's own name for it.
TEST_F(SoRowDialogsInShellTest, TheReleaseNamesItsLedgerMovementAsTheLedgerDoes) {
    ASSERT_TRUE(menu("Nhả giữ chỗ"));
    QWidget* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = find_dialog(kReleaseResDialogId)) != nullptr; }));
    // The text of all visible labels is joined, so the check does not depend on which label
    // carries the phrase. The line break keeps two neighbouring labels from forming it together.
    QString all;
    for (const QLabel* l : d->findChildren<QLabel*>())
        if (l->isVisible()) all += l->text() + u'\n';
    EXPECT_TRUE(all.contains(QStringLiteral("(ghi sổ cái: Hoàn kho báo giá)"))) << all.toStdString();
    std::vector<std::string> faults;
    test::identifier_faults(*d, faults);
    for (const std::string& f : faults) ADD_FAILURE() << f;
    QTest::mouseClick(d->findChild<QPushButton*>("rel-res-cancel"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kReleaseResDialogId); }));
}

// Money received on the order is told as the cancel dialog opens, before a
// reason is typed for a cancel that would be refused; without money the
// dialog opens with no message, and nothing is written either way.
TEST_F(SoRowDialogsInShellTest, CancelTellsOfMoneyReceivedAsItOpens) {
    struct Case {
        const char* name;
        const char* seed;
        const char* message;  // empty: none shown
    };
    const Case cases[] = {
        {"nothing received", "UPDATE sales_orders SET paid_amount = 0 WHERE id = 1;", ""},
        {"a deposit paid", "UPDATE sales_orders SET paid_amount = 1500000 WHERE id = 1;",
         "Không thể hủy đơn hàng SO-001 vì đã ghi nhận thanh toán/đặt cọc (1.500.000 đ). Vui lòng hủy chứng từ thu "
         "hoặc hoàn tiền về 0 đ trước khi hủy đơn."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block gives the lock up before the dialog is opened on the same database.
            auto db = db::lock_database(database);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->exec(c.seed));
        }
        // Only the order's id and code are passed in, not the paid amount.
        open_cancel_so_dialog(*quotes, 1, "SO-001", std::nullopt);
        QWidget* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = find_dialog(kCancelSoDialogId)) != nullptr; }));
        // Gives queued work a chance to show a message, which matters most for the case that
        // expects none.
        settle();
        auto* reason = d->findChild<QPlainTextEdit*>("cancel-so-reason");
        ASSERT_NE(reason, nullptr);
        EXPECT_TRUE(reason->toPlainText().isEmpty());
        auto* error = d->findChild<QLabel*>("cancel-so-dialog-error");
        ASSERT_NE(error, nullptr);
        if (*c.message) {
            EXPECT_TRUE(error->isVisible()) << "the refusal waits for a reason to be typed";
            EXPECT_EQ(error->text().toStdString(), c.message);
        } else {
            EXPECT_FALSE(error->isVisible()) << error->text().toStdString();
        }
        // Both cases write to this name, so the image that remains is that of the paid order,
        // which runs last.
        screenshot(d, "so-cancel-paid.png");
        static_cast<QDialog*>(d)->reject();
        // The dialog must be gone before the next case, or the search by name could return this
        // one with its old message.
        ASSERT_TRUE(wait_until([&] { return !find_dialog(kCancelSoDialogId); }));
        EXPECT_EQ(text("SELECT status FROM sales_orders WHERE id = 1"), "confirmed");
    }
}

TEST_F(SoRowDialogsInShellTest, CreditOverrideFromTheRow) {
    // A deposit not paid holds the order: the row's main button approves.
    auto* main = window->findChild<QPushButton*>("so-tbl-override-0");
    if (!main) ASSERT_TRUE(menu("Duyệt ngoại lệ công nợ"));
    else QTest::mouseClick(main, Qt::LeftButton);
    QWidget* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = find_dialog(kCreditOverrideDialogId)) != nullptr; }));
    screenshot(d, "so-credit-override.png");
    // The first click comes with the reason still empty and must leave the dialog open.
    QTest::mouseClick(d->findChild<QPushButton*>("cred-ov-ok"), Qt::LeftButton);
    settle();
    EXPECT_NE(find_dialog(kCreditOverrideDialogId), nullptr);  // reason required
    auto* reason = d->findChild<QPlainTextEdit*>("cred-ov-reason");
    ASSERT_NE(reason, nullptr);
    reason->setPlainText(QStringLiteral("Khách quen, cọc sau"));
    QTest::mouseClick(d->findChild<QPushButton*>("cred-ov-ok"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kCreditOverrideDialogId); }));
    settle();
    EXPECT_NE(text("SELECT credit_override_by FROM sales_orders WHERE id = 1"), "");
    // The reason is stored exactly as typed, accents included.
    EXPECT_EQ(text("SELECT credit_override_reason FROM sales_orders WHERE id = 1"), "Khách quen, cọc sau");
}

}  // namespace
}  // namespace zarem::ui::quote_builder
