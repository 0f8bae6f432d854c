// The procurement view as the user reaches it: through the real shell.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "db/suppliers.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/supplier_delete_dialog.h"
#include "ui/procurement/supplier_form_dialog.h"

namespace zarem::ui::procurement {
namespace {

// Runs the event loop in short turns until the condition holds or the time is up. Results of
// background reads reach the widgets through events, so a plain sleep on this thread would not let
// them land.
template <class Pred>
bool wait_until(Pred done, int ms = 4000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents returns at once when nothing is queued, so this short sleep keeps the loop
        // from spinning at full speed.
        QThread::msleep(1);
    }
    // Asks once more, so a condition met during the last turn before the timeout still counts. The
    // condition is therefore called at least twice and has to stand repetition.
    return done();
}

// Opens the real main window and shell over a temporary offline database holding one supplier and
// one order of that supplier. A test calls open() first; window and shell are null until then, and
// click() and shown() search inside the window.
class ProcurementShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The offline session is stored before a test opens the window, which works in the same
        // mode.
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        // The order refers to supplier 1. The deep-link test looks both rows up by id, and the
        // delete test needs the link between them to see a supplier that cannot go.
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO suppliers (id, name, company_name) VALUES (1, 'Anh Ba', 'Công ty Ánh Dương');"
            "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, total_amount) "
            "VALUES (10, 'PO-10', 1, 'Công ty Ánh Dương', 'ordered', '2025-03-01', 1100000);"));
    }
    // Runs before the fixture's members are destroyed, so no background job is still reading when
    // the window, the database and the temporary folder go.
    void TearDown() override { background_pool().waitForDone(); }
    // Opens the window on the same shared database that SetUp filled, installs the shell on it and
    // returns once the window is exposed, since the clicks and visibility checks need it on
    // screen.
    void open() {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. With this attribute on, closing the window would delete
        // it a second time behind that pointer.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The shown button of that id (an earlier draw may still be on its way out).
    void click(const char* id) {
        QAbstractButton* shown_button = nullptr;
        for (auto* b : window->findChildren<QAbstractButton*>(QString::fromLatin1(id)))
            if (b->isVisible()) shown_button = b;
        ASSERT_NE(shown_button, nullptr) << id;
        QTest::mouseClick(shown_button, Qt::LeftButton);
    }
    // True when at least one widget of that id is visible. isVisible also needs each ancestor to
    // be shown, so a page hidden in a stack does not count.
    bool shown(const char* id) {
        for (auto* w : window->findChildren<QWidget*>(QString::fromLatin1(id)))
            if (w->isVisible()) return true;
        return false;
    }
    // Does nothing unless ZAREM_SCREENSHOT_DIR is set and not empty, so an ordinary run skips the
    // 600 ms wait too.
    void screenshot(const char* name) {
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
            QTest::qWait(600);  // the shell fades a view in
            window->grab().save(QString::fromUtf8(out) + QStringLiteral("/") + QString::fromLatin1(name));
        }
    }

    // Members are destroyed from the last to the first: the window goes before the database it
    // reads, and the database before the folder that holds its file.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "mua.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    // Set by open() and not owned here.
    app::AppShell* shell = nullptr;
};

// Walks the sidebar through the four tabs after one load, then checks that the refresh button
// starts another load.
TEST_F(ProcurementShellTest, TheSidebarReachesEveryTabFrameWithTheLoadedData) {
    open();
    click("nav-group-procurement");
    auto* view = qobject_cast<ProcurementView*>(shell->content()->currentWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QStringLiteral("procurement-view"));
    EXPECT_EQ(view->role, UserRole::Admin);
    // The load runs in the background, so the rows are waited for. The single order is PO-10 from
    // SetUp.
    ASSERT_TRUE(wait_until([&] { return view->loaded && view->purchase_orders.size() == 1; }));
    EXPECT_EQ(view->all_suppliers.size(), 1u);
    struct Step {
        const char* nav;
        const char* body;
        ProcurementTab tab;
        const char* picture;
    };
    // Suppliers comes last on purpose of the check after the loop: the proc-kpi-ap figure is
    // looked for while that tab is still open.
    const Step steps[] = {
        {"nav-proc-sourcing", "proc-tab-sourcing", ProcurementTab::Sourcing, "procurement-sourcing.png"},
        {"nav-proc-backorders", "proc-tab-backorders", ProcurementTab::Backorders, "procurement-backorders.png"},
        {"nav-proc-po", "proc-tab-pos", ProcurementTab::PurchaseOrders, "procurement-pos.png"},
        {"nav-proc-suppliers", "proc-tab-suppliers", ProcurementTab::Suppliers, "procurement-suppliers.png"},
    };
    for (const Step& s : steps) {
        click(s.nav);
        // The active tab is compared right after the click, without a wait, because it changes
        // within the click. The body is waited for below, since its drawing may come later.
        EXPECT_EQ(view->active_tab, s.tab) << s.nav;
        ASSERT_TRUE(wait_until([&] { return shown(s.body) && shown("proc-refresh"); })) << s.nav;
        screenshot(s.picture);
    }
    EXPECT_TRUE(shown("proc-kpi-ap"));
    // The PO tab's figure counts the ordered PO.
    click("nav-proc-po");
    ASSERT_TRUE(wait_until([&] { return shown("proc-kpi-po-open"); }));
    // F5 reloads the section.
    const auto before = view->load_generation.value();
    click("proc-refresh");
    // The counter is compared instead of the rows, which would look the same after a reload. It
    // has to grow within the click itself, as no events are run in between.
    EXPECT_GT(view->load_generation.value(), before);
}

// Sends routes through the shell's controller and follows them to the tab, the search text and the
// detail hook, for an order not loaded yet, a supplier already loaded and an order that does not
// exist.
TEST_F(ProcurementShellTest, DeepLinksThroughTheShellsRoutes) {
    open();
    click("nav-group-procurement");
    auto* view = qobject_cast<ProcurementView*>(shell->content()->currentWidget());
    ASSERT_NE(view, nullptr);
    std::vector<std::int64_t> po_opened, supplier_opened;
    // The hooks stand in for the detail dialogs and record the ids they are given, so a second
    // opening would show as a second entry.
    view->hooks.open_po_detail_dialog = [&](const b2b::PurchaseOrderBundle& b) { po_opened.push_back(b.order.id); };
    view->hooks.open_supplier_detail_dialog = [&](const Supplier& s) { supplier_opened.push_back(s.id); };
    using K = app::ShellRoute::Kind;
    // Not loaded yet: the order is read from the database.
    shell->controller().open_route_guarded(app::ShellRoute::of(K::PurchaseOrder, "", 10));
    ASSERT_TRUE(wait_until([&] { return po_opened.size() == 1; }));
    EXPECT_EQ(po_opened[0], 10);
    EXPECT_EQ(view->active_tab, ProcurementTab::PurchaseOrders);
    // The route carried an empty text, so the search field takes the code of the order that was
    // found.
    EXPECT_EQ(view->po_search_input->text(), QStringLiteral("PO-10"));
    // The load has to land before the supplier route is sent, so that supplier 1 is already in the
    // list.
    ASSERT_TRUE(wait_until([&] { return view->loaded && view->all_suppliers.size() == 1; }));

    shell->controller().open_route_guarded(app::ShellRoute::of(K::Supplier, "", 1));
    ASSERT_TRUE(wait_until([&] { return supplier_opened.size() == 1; }));
    EXPECT_EQ(view->active_tab, ProcurementTab::Suppliers);
    // The field shows the company name, not the contact name 'Anh Ba' stored in the same row.
    EXPECT_EQ(view->supplier_search_input->text(), QStringLiteral("Công ty Ánh Dương"));

    shell->controller().open_route_guarded(app::ShellRoute::of(K::PurchaseOrder, "", 999));
    // The Suppliers tab was open, so the tab change shows that the route for the missing order was
    // taken up.
    ASSERT_TRUE(wait_until([&] { return view->active_tab == ProcurementTab::PurchaseOrders; }));
    // Nothing is expected to open, so there is no result to wait for. The pool is emptied first
    // and its results are delivered next; only then does an unchanged count mean anything.
    background_pool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(po_opened.size(), 1u);
    // With no order to take a code from, the earlier "PO-10" is cleared and not left behind.
    EXPECT_TRUE(view->po_search_input->text().isEmpty());

    // The view's own events reach the shell: a sales-order link opens the quotation view.
    view->open_sales_order_event(std::nullopt, "SO-1");
    EXPECT_TRUE(wait_until([&] { return shell->content()->currentWidget()->objectName() == "quotes-view"; }));
    // The hooks hold this test's locals; the window outlives them.
    view->hooks.open_po_detail_dialog = {};
    view->hooks.open_supplier_detail_dialog = {};
}

// The dialogs opened from the tab are top-level windows of their own.
template <class D>
D* open_dialog(const char* id) {
    D* found = nullptr;
    wait_until([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<D*>(w); d && d->objectName() == QLatin1String(id) && d->isVisible()) found = d;
        return found != nullptr;
    });
    return found;
}

// An account number with letters would reach the payment QR: the form
// refuses it with the field's rule, focused; digits in groups are stored
// as digits.
TEST_F(ProcurementShellTest, ASupplierBankAccountWithLettersIsRefused) {
    open();
    click("nav-group-procurement");
    auto* view = qobject_cast<ProcurementView*>(shell->content()->currentWidget());
    ASSERT_NE(view, nullptr);
    click("nav-proc-suppliers");
    ASSERT_TRUE(wait_until([&] { return view->loaded && shown("sup-add-new"); }));
    // Taken before the form opens: the refused save must leave this count as it is, and the
    // accepted one must raise it by one.
    const std::size_t before = view->all_suppliers.size();
    click("sup-add-new");
    auto* form = open_dialog<SupplierFormDialog>("sup-form-dialog");
    ASSERT_NE(form, nullptr);
    form->findChild<QLineEdit*>("sup-f-company")->setText(QStringLiteral("Công ty Bình Minh"));
    auto* account = form->findChild<QLineEdit*>("sup-f-account");
    ASSERT_NE(account, nullptr);
    account->setText(QStringLiteral("0071O00123"));  // a letter O among the digits
    QTest::mouseClick(form->findChild<QAbstractButton*>("sup-dlg-ok"), Qt::LeftButton);
    // The condition is never true, so this simply runs events for 50 ms and gives a wrongly
    // started save the time to show.
    wait_until([] { return false; }, 50);
    EXPECT_EQ(form->state().error.value_or(""), "Số tài khoản ngân hàng chỉ được gồm chữ số (0-9).");
    EXPECT_FALSE(form->state().saving);
    EXPECT_TRUE(account->hasFocus());
    EXPECT_EQ(view->all_suppliers.size(), before);
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
        form->grab().save(QString::fromUtf8(out) + QStringLiteral("/procurement-supplier-account-refused.png"));

    // The refusal left the form open with its other fields filled, so the same form is corrected
    // and sent again. "0071 000 123" is stored as "0071000123".
    account->setText(QStringLiteral("0071 000 123"));
    QTest::mouseClick(form->findChild<QAbstractButton*>("sup-dlg-ok"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return view->all_suppliers.size() == before + 1; }));
    EXPECT_EQ(view->all_suppliers.front().bank_account_no, "0071000123");
}

// Takes one supplier through add, edit and delete by way of the dialogs, then tries to delete the
// seeded supplier that has an order.
TEST_F(ProcurementShellTest, SuppliersAreAddedEditedAndDeletedFromTheTab) {
    open();
    click("nav-group-procurement");
    auto* view = qobject_cast<ProcurementView*>(shell->content()->currentWidget());
    ASSERT_NE(view, nullptr);
    click("nav-proc-suppliers");
    ASSERT_TRUE(wait_until([&] { return view->loaded && shown("sup-add-new"); }));
    click("sup-add-new");
    auto* form = open_dialog<SupplierFormDialog>("sup-form-dialog");
    ASSERT_NE(form, nullptr);
    form->findChild<QLineEdit*>("sup-f-company")->setText(QStringLiteral("Công ty Bình Minh"));
    // A tax code the save reads (four digits would be refused).
    form->findChild<QLineEdit*>("sup-f-tax")->setText(QStringLiteral("0101234567"));
    QTest::mouseClick(form->findChild<QAbstractButton*>("sup-dlg-ok"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return view->all_suppliers.size() == 2; }));
    EXPECT_EQ(view->all_suppliers.front().company_name, "Công ty Bình Minh");
    // Kept for the database lookup after the delete, when the row is no longer in the view's list.
    const std::int64_t id = view->all_suppliers.front().id;
    // The row menu of the newest row (first): edit, then delete.
    auto menu_entry = [&](const QString& text) {
        QToolButton* more = nullptr;
        wait_until([&] {
            // The list is redrawn after each change, so the visible button of row 0 is searched
            // for anew on each call and not kept between calls.
            for (auto* b : window->findChildren<QToolButton*>("sup-more-0"))
                if (b->isVisible()) more = b;
            return more != nullptr;
        });
        EXPECT_NE(more, nullptr);
        if (!more) return false;
        // Entries are matched by their exact label. A missing label gives false, which the callers
        // assert.
        for (QAction* a : more->menu()->actions())
            if (a->text() == text) {
                a->trigger();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(menu_entry(QStringLiteral("Sửa nhà cung cấp")));
    form = open_dialog<SupplierFormDialog>("sup-form-dialog");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Cập nhật Nhà cung cấp"));
    form->findChild<QLineEdit*>("sup-f-phone")->setText(QStringLiteral("0909 000 111"));
    QTest::mouseClick(form->findChild<QAbstractButton*>("sup-dlg-ok"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] {
        // The count staying at 2 shows that the edit changed the row and did not add another. The
        // phone keeps its spaces, unlike the bank account number.
        return view->all_suppliers.size() == 2 && view->all_suppliers.front().phone == "0909 000 111";
    }));
    screenshot("procurement-supplier-edited.png");
    ASSERT_TRUE(menu_entry(QStringLiteral("Xóa nhà cung cấp")));
    auto* confirm = open_dialog<SupplierDeleteDialog>("sup-del-dialog");
    ASSERT_NE(confirm, nullptr);
    // The dialog first looks into whether the supplier may go. Its button is pressed once that
    // check has ended.
    ASSERT_TRUE(wait_until([&] { return !confirm->state().checking; }));
    QTest::mouseClick(confirm->findChild<QAbstractButton*>("sup-del-ok"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return view->all_suppliers.size() == 1; }));
    auto gone = db::get_supplier_by_id(database, id);
    // Two levels are checked: the read itself has to succeed, and what it returns has to be empty.
    // A failed read would otherwise pass for a deleted supplier.
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->has_value());
    // The supplier with an order cannot be deleted.
    ASSERT_TRUE(menu_entry(QStringLiteral("Xóa nhà cung cấp")));
    // With the new supplier gone, row 0 is supplier 1, which order PO-10 refers to.
    confirm = open_dialog<SupplierDeleteDialog>("sup-del-dialog");
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(wait_until([&] { return !confirm->state().checking; }));
    EXPECT_TRUE(confirm->blocked());
    confirm->close();
}

}  // namespace
}  // namespace zarem::ui::procurement
