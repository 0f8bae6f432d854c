// The direct sales-order dialog and the sales-order row actions as a user
// reaches them: the list's create button, the shell's "new order for this
// customer" route, the row menu's reorder, and what every role gets from
// every row action of an order in the running list.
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

#include <array>

#include <gtest/gtest.h>

#include "../quote_view_support.h"
#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/app/shell_controller.h"
#include "ui/common/file_chooser.h"
#include "ui/quote_builder/dialogs/credit_override_dialog.h"
#include "ui/quote_builder/dialogs/deposit_qr_dialog.h"
#include "ui/quote_builder/dialogs/dispatch_request_dialog.h"
#include "ui/quote_builder/dialogs/edit_so_header_dialog.h"
#include "ui/quote_builder/dialogs/so_detail_dialog.h"
#include "ui/quote_builder/dialogs/so_release_dialogs.h"
#include "ui/quote_builder/dialogs/standalone_so_dialog.h"
#include "ui/quote_builder/list/list_tabs.h"
#include "ui/quote_builder/list/so_list_panel.h"
#include "ui/quote_builder/list/so_row_actions.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::settle;
using testing::wait_until;

// close_dialogs uses this list to clear the screen, and the role test uses it to name what an
// action opened. A row action that opens another dialog needs its id here, or that dialog is
// neither recognised nor closed before the next action.
constexpr std::array<const char*, 8> kDialogIds = {kCreditOverrideDialogId, kRequestDispatchDialogId, kSoDetailDialogId,
                                                   kDepositQrDialogId,      kStandaloneSoDialogId,    kEditSoMetaDialogId,
                                                   kReleaseResDialogId,     kCancelSoDialogId};

// Visibility matters because a closed Qt window is only hidden until it is deleted, and would
// otherwise still count as open. Null means that no such dialog is showing.
QWidget* find_dialog(const char* id) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(id) && w->isVisible()) return w;
    return nullptr;
}

// Does nothing unless ZAREM_SCREENSHOT_DIR is set, so ordinary runs write no files. Pending events
// are handled first so that the picture shows the latest state. A failed save marks the test as
// failed but lets it go on.
void screenshot(QWidget* w, const char* name) {
    const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR");
    if (out.isEmpty() || !w) return;
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QDir(QString::fromLocal8Bit(out)).filePath(QString::fromLatin1(name))));
}

// Counts the save dialogs asked for and answers as a user who cancels.
class CancellingChooser : public FileChooser {
public:
    // Only save requests are counted: the role test recognises an export by this number going up.
    int asked = 0;
    std::optional<std::filesystem::path> choose_save_path(QWidget*, const FileDialogRequest&) override {
        ++asked;
        return std::nullopt;
    }
    std::optional<std::filesystem::path> choose_open_path(QWidget*, const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> choose_folder(QWidget*, const FileDialogRequest&) override {
        return std::nullopt;
    }
};

// Runs the main window and shell over an offline test database. SetUp seeds before it opens the
// shell, because start_shell waits until the list holds exactly the one seeded order. The tests
// then find dialogs as top-level windows and read stored results back through text().
class StandaloneSoInShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        seed();
        start_shell();
    }
    void seed() {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        // The tests depend on these values: 4 of 10 units reserved, an item with 8 percent VAT, no
        // discount, an unpaid deposit and 'u-sales' as the creator. Customer 2 has no company
        // name, so a dialog has to show the personal name.
        ASSERT_TRUE((*db)->exec(
            "INSERT INTO customers (id, name, company_name) VALUES (1, 'Anh Minh', 'Công ty Minh Long');"
            "INSERT INTO customers (id, name) VALUES (2, 'Chị Lan');"
            "INSERT INTO catalog_items (id, sku, name, unit, sell_price, cost_price, stock_qty, reserved_qty) "
            "  VALUES (1, 'X', 'Bơm', 'Cái', 700000, 400000, 10, 4);"
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, total_amount, deposit_required, "
            "  deposit_status, discount_amount, note, created_by_id) VALUES (1, 'SO-001', 1, 'Công ty Minh Long', "
            "  'confirmed', 5000000, 1500000, 'unpaid', 0, 'Giao kho B', 'u-sales');"
            "INSERT INTO sales_order_items (id, so_id, catalog_item_id, sku, item_name, unit, ordered_qty, reserved_qty, "
            "  unit_price, vat_percent) VALUES (1, 1, 1, 'X', 'Bơm', 'Cái', 4, 4, 700000, 8);"));
    }
    void start_shell() {
        // The session is saved before the window opens, so that it is already offline, like the
        // database, when the shell starts.
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If closing it also deleted it, the pointer would free it
        // a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* nav = window->findChild<QAbstractButton*>("nav-sales-orders");
        ASSERT_NE(nav, nullptr);
        QTest::mouseClick(nav, Qt::LeftButton);
        settle();
        quotes = window->findChild<QuotesView*>();
        ASSERT_NE(quotes, nullptr);
        panel = so_list_panel_of(*quotes);
        ASSERT_NE(panel, nullptr);
        // The list may fill after the click returns. Tests use widgets of row 0, such as
        // "so-more-0", so they must not begin before the seeded order is in the model.
        ASSERT_TRUE(wait_until([&] { return panel->model().rowCount() == 1; }));
        settle();
    }
    // Dialogs are closed while the main window still exists. The wait for the background pool
    // comes last but still ahead of the fixture's members being destroyed, so no pool task
    // outlives the database or its folder.
    void TearDown() override {
        close_dialogs();
        settle();
        set_file_chooser(nullptr);
        window.reset();
        ui::background_pool().waitForDone();
    }
    void close_dialogs() {
        for (const char* id : kDialogIds)
            if (QWidget* d = find_dialog(id)) {
                // The request to close is repeated at each poll until the dialog has gone, so one
                // that does not close at the first request is asked again. A QDialog is cancelled
                // through reject(); another kind of window gets close().
                ASSERT_TRUE(wait_until([&] {
                    if (auto* dialog = qobject_cast<QDialog*>(d)) dialog->reject();
                    else d->close();
                    return !find_dialog(id);
                })) << id;
            }
    }
    // Triggers an entry in the menu of the list's first row, as a user would. It returns false
    // when the button, the menu or the label is missing, and also when the entry is disabled, so a
    // test can assert on the result.
    bool menu(const char* label) {
        auto* more = window->findChild<QToolButton*>("so-more-0");
        if (!more || !more->menu()) return false;
        for (QAction* a : more->menu()->actions())
            if (a->text() == QString::fromUtf8(label) && a->isEnabled()) {
                a->trigger();
                return true;
            }
        return false;
    }
    // Waits for the dialog to become visible. The result is null when it does not appear in time
    // or when the window with that id is of another type, so callers check it before use.
    StandaloneSoDialog* direct_dialog() {
        QWidget* d = nullptr;
        EXPECT_TRUE(wait_until([&] { return (d = find_dialog(kStandaloneSoDialogId)) != nullptr; }));
        return dynamic_cast<StandaloneSoDialog*>(d);
    }
    std::string text(const char* sql) {
        auto db = db::lock_database(database);
        auto v = (*db)->query_text(std::string("SELECT CAST((") + sql + ") AS TEXT)");
        return v && *v ? **v : std::string("<none>");
    }

    // Declared ahead of the database, whose initializer uses it. Members are destroyed in reverse
    // order, so the database goes before its folder.
    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "sso-shell.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
    // Found as a child of the window, so it must not be used once TearDown has reset the window.
    QuotesView* quotes = nullptr;
    SoListPanel* panel = nullptr;
};

TEST_F(StandaloneSoInShellTest, TheListButtonCreatesAnOrderThatTheListShows) {
    auto* create = window->findChild<QPushButton*>("so-create-standalone-btn");
    ASSERT_NE(create, nullptr);
    QTest::mouseClick(create, Qt::LeftButton);
    StandaloneSoDialog* d = direct_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Tạo Đơn đặt hàng trực tiếp (SO)"));
    // The pick button appears only when the catalogue rows have been loaded, so this wait has to
    // come before the clicks.
    ASSERT_TRUE(wait_until([&] { return d->findChild<QPushButton*>("sso-cat-pick-0") != nullptr; }));
    // The customer search runs on the pool; its rows replace the list.
    QTest::keyClicks(d->findChild<QLineEdit*>("sso-cust-search"), QStringLiteral("Minh Long"));
    // Two customers are seeded, so a single row shows that the search has taken effect. Clicking
    // pick 0 earlier could choose from the unfiltered list.
    ASSERT_TRUE(wait_until([&] { return !d->state().customers_loading && d->state().customers.size() == 1; }));
    QTest::mouseClick(d->findChild<QPushButton*>("sso-cust-pick-0"), Qt::LeftButton);
    QTest::mouseClick(d->findChild<QPushButton*>("sso-cat-pick-0"), Qt::LeftButton);
    screenshot(d, "so-direct-order.png");
    QTest::mouseClick(d->findChild<QPushButton*>("sso-confirm"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kStandaloneSoDialogId); }));
    // The list picks up the new order without any action by the test.
    ASSERT_TRUE(wait_until([&] { return panel->model().rowCount() == 2; }));
    EXPECT_EQ(text("SELECT customer_id FROM sales_orders WHERE id = 2"), "1");
    // The seeded order holds 4 units and the picked item adds a line with quantity 1, which makes
    // 5.
    EXPECT_EQ(text("SELECT reserved_qty FROM catalog_items WHERE id = 1"), "5.0");
}

// The last route argument is the customer's id, here the seeded customer without a company name.
TEST_F(StandaloneSoInShellTest, TheShellRouteWithACustomerOpensWithThatCustomer) {
    shell->controller().open_route_guarded(app::ShellRoute::of(app::ShellRoute::Kind::NewDirectSalesOrder, {}, 2));
    StandaloneSoDialog* d = direct_dialog();
    ASSERT_NE(d, nullptr);
    // The dialog can be visible before its customer has been read, so the selection is waited for
    // separately.
    ASSERT_TRUE(wait_until([&] { return d->state().selected_customer.has_value(); }));
    EXPECT_EQ(d->state().selected_customer->id, 2);
    EXPECT_EQ(d->findChild<QLabel*>("sso-cust-selected")->text(), QStringLiteral("Đã chọn: Chị Lan"));
    EXPECT_EQ(quotes->tab, kSalesOrderTab);
}

TEST_F(StandaloneSoInShellTest, ReorderFromTheRowMenu) {
    ASSERT_TRUE(menu("Đặt lại đơn (Reorder)"));
    StandaloneSoDialog* d = direct_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Đặt lại đơn từ SO-001"));
    // The fields are read without a further wait: the values of the old order have to be in place
    // by the time the dialog is visible.
    EXPECT_EQ(d->findChild<QLineEdit*>("sso-line-qty-0")->text(), QStringLiteral("4"));
    EXPECT_EQ(d->findChild<QLineEdit*>("sso-discount")->text(), QStringLiteral("0"));
    // The old order has a discount of 0, which is proposed as 0 percent and not as an amount. The
    // VAT button comes from the rate of its item.
    EXPECT_TRUE(d->findChild<QPushButton*>("sso-disc-pct")->isChecked());
    EXPECT_TRUE(d->findChild<QPushButton*>("sso-vat-8")->isChecked());
    EXPECT_EQ(d->findChild<QPlainTextEdit*>("sso-note")->toPlainText(), QStringLiteral("Đặt lại từ đơn SO-001\nGiao kho B"));
    screenshot(d, "so-reorder.png");
}

// What each role gets from each row action of an open order held for its
// deposit. "shown": the row offers it (button or menu); then what the click
// opens: a dialog by its id, "shell", "file" (the save dialog), "extend",
// "toast" (a refusal that says so) or "" (a silent refusal).
TEST_F(StandaloneSoInShellTest, RowActionsByRoleAndTag) {
    // Takes the place of the save dialog, so an export can be noticed without a real dialog
    // holding up the test.
    auto chooser = std::make_shared<CancellingChooser>();
    set_file_chooser(chooser);
    std::vector<ShellRequest> shell_events;
    QObject::connect(quotes, &QuotesView::shell_event, [&](const ShellRequest& r) { shell_events.push_back(r); });
    // A copy, so each action gets the order as it was first listed, even if the list reloads after
    // an extension.
    const b2b::SalesOrderListRow row = panel->model().rows().at(0);
    ASSERT_EQ(row.order.so_code, "SO-001");

    using K = SoTableActionKind;
    // The shell part has a value only for a ShellRequest; for the other kinds it is None, and both
    // parts must match for a button or menu entry to count.
    struct Tag {
        K kind;
        SoShellRequestKind shell;
    };
    // The navigation last, to a quotation this direct order does not have:
    // the row does not offer it, but the request still goes to the shell.
    const std::vector<Tag> tags = {{K::CreditOverride, SoShellRequestKind::None},   {K::RequestDispatch, SoShellRequestKind::None},
                                   {K::OpenDetail, SoShellRequestKind::None},       {K::ExportPdf, SoShellRequestKind::None},
                                   {K::ExportXlsx, SoShellRequestKind::None},       {K::DepositQr, SoShellRequestKind::None},
                                   {K::Reorder, SoShellRequestKind::None},          {K::EditHeader, SoShellRequestKind::None},
                                   {K::ReleaseReservation, SoShellRequestKind::None}, {K::CancelOrder, SoShellRequestKind::None},
                                   {K::ExtendReservation, SoShellRequestKind::None},
                                   {K::ShellRequest, SoShellRequestKind::OpenQuote}};
    struct Case {
        UserRole role;
        // One entry per tag above, in that order.
        std::vector<const char*> opens;
        // Kept apart from opens because the two can differ. For an administrator the row does not
        // offer the dispatch request, yet the action still opens its dialog.
        std::vector<bool> shown;
    };
    const std::vector<Case> cases = {
        {UserRole::Admin,
         {kCreditOverrideDialogId, kRequestDispatchDialogId, kSoDetailDialogId, "file", "file", kDepositQrDialogId,
          kStandaloneSoDialogId,
          kEditSoMetaDialogId, kReleaseResDialogId, kCancelSoDialogId, "extend", "shell"},
         {true, false, true, true, true, true, true, true, true, true, true, false}},
        {UserRole::Manager,
         {kCreditOverrideDialogId, kRequestDispatchDialogId, kSoDetailDialogId, "file", "file", kDepositQrDialogId,
          kStandaloneSoDialogId,
          kEditSoMetaDialogId, kReleaseResDialogId, kCancelSoDialogId, "extend", "shell"},
         {true, false, true, true, true, true, true, true, true, true, true, false}},
        {UserRole::Sales,
         {"", kRequestDispatchDialogId, kSoDetailDialogId, "file", "file", kDepositQrDialogId, kStandaloneSoDialogId,
          kEditSoMetaDialogId, "", kCancelSoDialogId, "extend", "shell"},
         {false, true, true, true, true, true, true, true, false, true, true, false}},
        {UserRole::Purchasing,
         {"", "", kSoDetailDialogId, "file", "file", kDepositQrDialogId, "toast", "", kReleaseResDialogId,
          kCancelSoDialogId, "extend", "shell"},
         {false, false, true, true, true, true, false, false, true, true, true, false}},
        {UserRole::Accountant,
         {"", "", kSoDetailDialogId, "file", "file", kDepositQrDialogId, "toast", "", "", "", "", "shell"},
         {false, false, true, true, true, true, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        set_quotes_view_role(*quotes, c.role);
        // Matches the creator of the seeded order, so the Sales role is tested on an order of its
        // own.
        quotes->user_id = "u-sales";
        const SoActionCell cell = so_action_cell(c.role, row.order, so_credit_summary(row.order, {}), false);
        for (std::size_t t = 0; t < tags.size(); ++t) {
            const Tag& tag = tags[t];
            SCOPED_TRACE(::testing::Message() << "role " << static_cast<int>(c.role) << ", tag "
                                              << static_cast<int>(tag.kind));
            bool shown = cell.main.kind == tag.kind && cell.main.shell == tag.shell;
            // The detail can also be offered by a separate view button, which is neither the main
            // action nor a menu entry.
            if (tag.kind == K::OpenDetail) shown = shown || cell.view_button || cell.main.kind == K::OpenDetail;
            for (const SoMenuEntry& e : cell.menu) shown = shown || (e.kind == tag.kind && e.shell == tag.shell);
            EXPECT_EQ(shown, c.shown[t]);

            // Toasts from earlier actions may still be on screen, so only one that is not in this
            // list counts as new.
            const QList<ToastWidget*> toasts_before = ToastHost::for_window(window.get())->toasts();
            const int files_before = chooser->asked;
            shell_events.clear();
            // The handler is called whether or not the row offers the action, so its own role
            // checks are tested and not just the hidden buttons.
            handle_sales_order_row_action(*quotes, so_table_action_for(row, tag.kind, tag.shell));
            // Read straight after the call, because the extension may have finished and cleared
            // the flag by the end of the wait below.
            const bool extending = quotes->busy;
            std::string opened;
            // The result of the wait is ignored, since finding no dialog is a valid outcome. An
            // expected id containing "-dialog" gets the long limit of 3000; the other outcomes get
            // 100, enough to notice a dialog that should not open without slowing down the whole
            // table.
            wait_until([&] {
                for (const char* id : kDialogIds)
                    if (find_dialog(id)) opened = id;
                return !opened.empty();
            }, std::string_view(c.opens[t]).find("-dialog") == std::string_view::npos ? 100 : 3000);
            // The outcomes are tried in a fixed order, so each action gets one name: a dialog wins
            // over a shell event, then a file request, then an extension. A toast is looked for
            // last, so an extension that also shows one is still reported as "extend".
            if (opened.empty()) {
                if (!shell_events.empty()) opened = "shell";
                else if (chooser->asked > files_before) opened = "file";
                else if (extending) opened = "extend";
                else
                    for (ToastWidget* toast : ToastHost::for_window(window.get())->toasts())
                        if (!toasts_before.contains(toast)) opened = "toast";
            }
            EXPECT_EQ(opened, c.opens[t]);
            // A dialog left open would be found again by the next action and taken for its result.
            close_dialogs();
            // If the view were still busy, the next action would be mistaken for an extension.
            ASSERT_TRUE(wait_until([&] { return !quotes->busy; }));
            // The condition never holds, so this is simply a short pause before the next action.
            wait_until([] { return false; }, 10);
        }
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
