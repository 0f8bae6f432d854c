// The order dialogs reached as a user reaches them: from the rows of the
// sales-order list in the running shell.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "../quote_view_support.h"
#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/quote_builder/dialogs/dispatch_request_dialog.h"
#include "ui/quote_builder/dialogs/edit_so_header_dialog.h"
#include "ui/quote_builder/dialogs/so_detail_dialog.h"
#include "ui/quote_builder/list/list_tabs.h"
#include "ui/quote_builder/list/so_list_panel.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::settle;
using testing::wait_until;

// Hidden dialogs are skipped, so one that was closed but not yet deleted counts as gone. The waits
// for a dialog to disappear rely on this.
QWidget* find_dialog(const char* id) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(id) && w->isVisible()) return w;
    return nullptr;
}

class OrderDialogsInShellTest : public ::testing::Test {
protected:
    // The rows are seeded before the shell starts, so the list's first load can already find them.
    void SetUp() override {
        seed();
        start_shell();
    }
    void seed() {
        // The lock is held until seed returns, so it is released before start_shell opens the
        // window on the same database.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        // One order with one line of quantity 2 and no delivery notes. Its created_by_id is the
        // user id that the dispatch test signs in with.
        ASSERT_TRUE((*db)->exec(
            "INSERT INTO customers (id, name, phone) VALUES (1, 'Công ty Minh Long', '028 3838');"
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, created_by_id, "
            "  customer_po_no) VALUES (1, 'SO-001', 1, 'Công ty Minh Long', 'confirmed', 'u-sales', 'PO-1');"
            "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty) VALUES "
            "  (1, 1, 'X', 'Công lắp đặt', 2);"));
    }
    void start_shell() {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        // The session is saved before the window opens, and its Offline mode matches the mode
        // given to the database and the window.
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If Qt also deleted it on close, it would be destroyed
        // twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        // The window must be on screen first, because click insists on a visible button and sends
        // it real mouse events.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click("nav-sales-orders");
        // Looked up after navigating to the sales orders, so the page has been brought up by then.
        quotes = window->findChild<QuotesView*>();
        ASSERT_NE(quotes, nullptr);
    }
    // Pending work is settled while the window still exists. The window then goes before the
    // database and the temporary folder, which are destroyed later as members.
    void TearDown() override {
        settle();
        window.reset();
    }
    // Sends a mouse click instead of calling the slot, so a hidden button fails the test. Looking
    // up QAbstractButton lets it serve push buttons and tool buttons alike.
    void click(const char* id) {
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // Waits for the one seeded row to reach the model, then settles so that the row's buttons can
    // be found by name. Seeding a second order would make this wait time out.
    void wait_for_rows() {
        SoListPanel* panel = so_list_panel_of(*quotes);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(wait_until([&] { return panel->model().rowCount() == 1; }));
        settle();
    }

    test::TempDataDir dir;
    test::TestClock clock;
    // Its initialiser uses dir, so dir must stay declared above it. Members are destroyed in
    // reverse order, which also closes the database before its folder is removed.
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    // This pointer and quotes are borrowed from the window and must not be used after the window
    // is reset.
    app::AppShell* shell = nullptr;
    QuotesView* quotes = nullptr;
};

TEST_F(OrderDialogsInShellTest, SalesRequestsDispatchFromTheOrderRow) {
    set_quotes_view_current_user(*quotes, "u-sales", "Nhân viên KD", "kd@cty.vn", "");
    set_quotes_view_role(*quotes, UserRole::Sales);
    // Reloads the list so that its rows are built for the new user and role before the dispatch
    // button is looked for.
    reload_sales_order_list(*quotes);
    wait_for_rows();
    click("so-tbl-req-dn-0");
    QWidget* d = nullptr;
    // The predicate stores the pointer it finds, so d is set once the wait succeeds.
    ASSERT_TRUE(wait_until([&] { return (d = find_dialog(kRequestDispatchDialogId)) != nullptr; }));
    // The whole ordered quantity of 2 is offered, since nothing has been delivered yet.
    EXPECT_EQ(d->findChild<QLineEdit*>("req-dn-qty-0")->text(), QStringLiteral("2"));
    QTest::mouseClick(d->findChild<QPushButton*>("req-dn-submit"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kRequestDispatchDialogId); }));
    settle();
    // Locked only after the dialog has closed and the work has settled, so the test doesn't hold
    // the database while the save still needs it.
    auto db = db::lock_database(database);
    ASSERT_TRUE(db);
    // A failed query and a NULL result both become nullopt, which can't equal the expected text,
    // so either one fails the check.
    EXPECT_EQ((*db)->query_text("SELECT status || ':' || created_by_id FROM delivery_notes").value_or(std::nullopt),
              std::optional<std::string>("pending_dispatch:u-sales"));
}

TEST_F(OrderDialogsInShellTest, HeaderEditFromTheRowMenu) {
    wait_for_rows();
    auto* more = window->findChild<QToolButton*>("so-more-0");
    ASSERT_NE(more, nullptr);
    ASSERT_NE(more->menu(), nullptr);
    QAction* edit = nullptr;
    // The action is found by its visible text, so rewording the menu entry means changing it here
    // and in the screenshot test.
    for (QAction* a : more->menu()->actions())
        if (a->text() == QString::fromUtf8("Sửa thông tin SO")) edit = a;
    ASSERT_NE(edit, nullptr);
    // Triggering the action directly avoids popping up the menu, which would need its own event
    // handling.
    edit->trigger();
    QWidget* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = find_dialog(kEditSoMetaDialogId)) != nullptr; }));
    auto* po = d->findChild<QLineEdit*>("edit-so-po");
    EXPECT_EQ(po->text(), QStringLiteral("PO-1"));
    po->setText("PO-2");
    QTest::mouseClick(d->findChild<QPushButton*>("edit-so-save"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kEditSoMetaDialogId); }));
    settle();
    auto db = db::lock_database(database);
    ASSERT_TRUE(db);
    EXPECT_EQ((*db)->query_text("SELECT customer_po_no FROM sales_orders").value_or(std::nullopt),
              std::optional<std::string>("PO-2"));
}

TEST_F(OrderDialogsInShellTest, DetailFromTheRowAndFromTheOpenOrderRoute) {
    wait_for_rows();
    click("so-tbl-view-0");
    QWidget* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = find_dialog(kSoDetailDialogId)) != nullptr; }));
    settle();
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Chi tiết Đơn hàng SO-001"));
    QTest::mouseClick(d->findChild<QPushButton*>("so-detail-close"), Qt::LeftButton);
    // The first dialog must be gone before the second route is tried, or the last check would find
    // the old one and prove nothing.
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kSoDetailDialogId); }));

    // The shell's route to one order opens the same detail.
    show_sales_orders_with_search(*quotes, std::nullopt, false, 1);
    EXPECT_TRUE(wait_until([&] { return find_dialog(kSoDetailDialogId) != nullptr; }));
}

// Pictures of the order dialogs over the running shell, for a reviewer:
// only when ZAREM_SCREENSHOT_DIR names a folder (run under Xvfb).
TEST_F(OrderDialogsInShellTest, Screenshots) {
    // An unset variable and an empty one both skip the test, though SetUp has already started the
    // shell by then.
    const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "ZAREM_SCREENSHOT_DIR not set";
    // A fixed size keeps the layout the same from run to run.
    window->resize(1440, 900);
    // Waits for the dialog with this id, writes its picture and closes it, so each dialog is
    // photographed alone. The name so-detail, for example, gives so-detail.png in the chosen
    // folder.
    auto save = [&](const char* id, const QString& name) {
        QWidget* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = find_dialog(id)) != nullptr; })) << id;
        settle();
        QTest::qWait(150);
        // grab renders the dialog widget itself, so the shell behind it isn't in the picture. save
        // returns false when the file can't be written, for example when the folder doesn't exist,
        // and that fails the test.
        EXPECT_TRUE(d->grab().save(QString::fromUtf8(out) + "/" + name + ".png")) << name.toStdString();
        static_cast<QDialog*>(d)->reject();
        settle();
    };
    wait_for_rows();
    click("so-tbl-view-0");
    save(kSoDetailDialogId, "so-detail");
    QAction* edit = nullptr;
    for (QAction* a : window->findChild<QToolButton*>("so-more-0")->menu()->actions())
        if (a->text() == QString::fromUtf8("Sửa thông tin SO")) edit = a;
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    save(kEditSoMetaDialogId, "so-edit-header");
    // The switch to the Sales user comes last, so the first two pictures show the shell's starting
    // role. The list is reloaded because the dispatch button belongs to the rows.
    set_quotes_view_current_user(*quotes, "u-sales", "Nhân viên KD", "kd@cty.vn", "");
    set_quotes_view_role(*quotes, UserRole::Sales);
    reload_sales_order_list(*quotes);
    wait_for_rows();
    click("so-tbl-req-dn-0");
    save(kRequestDispatchDialogId, "so-dispatch-request");
}

}  // namespace
}  // namespace zarem::ui::quote_builder
