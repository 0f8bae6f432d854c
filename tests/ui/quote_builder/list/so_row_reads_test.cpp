// The sales-order list holds only what its table draws; the row actions that
// open a dialog on the whole order read it when they are clicked, on the
// pool, scoped and cost-masked for the user, and open the dialog when it
// arrives. Driven from the running shell.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "../quote_view_support.h"
#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/quote_builder/dialogs/deposit_qr_dialog.h"
#include "ui/quote_builder/dialogs/dispatch_request_dialog.h"
#include "ui/quote_builder/dialogs/edit_so_header_dialog.h"
#include "ui/quote_builder/dialogs/so_detail_dialog.h"
#include "ui/quote_builder/dialogs/standalone_so_rules.h"
#include "ui/quote_builder/list/list_tabs.h"
#include "ui/quote_builder/list/so_list_panel.h"
#include "ui/quote_builder/list/so_row_actions.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::settle;
using testing::toast_texts;
using testing::wait_until;

// Looks by object name among the top-level widgets and skips hidden ones, so a dialog that was
// closed but not yet deleted does not count as open. Returns null when none is showing.
QWidget* find_dialog(const char* id) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(id) && w->isVisible()) return w;
    return nullptr;
}

// A QDialog is rejected, as if the user had cancelled it; another kind of widget is just closed.
// Does nothing when no such window is visible. The settle lets the closing finish before the next
// lookup.
void close_dialog(const char* id) {
    if (auto* d = qobject_cast<QDialog*>(find_dialog(id))) d->reject();
    else if (QWidget* w = find_dialog(id)) w->close();
    settle();
}

// SO-001 of u-sales with two lines that cost the company something; SO-002
// of another user.
constexpr const char* kSeed =
    "INSERT INTO customers (id, name, phone, credit_limit) VALUES (1, 'Công ty Minh Long', '028 3838', 0);"
    "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, created_by_id, "
    "  deposit_required, deposit_status, total_amount) VALUES "
    "  (1, 'SO-001', 1, 'Công ty Minh Long', 'confirmed', 'u-sales', 100000, 'unpaid', 1000000),"
    "  (2, 'SO-002', 1, 'Công ty Minh Long', 'confirmed', 'u-other', 0, 'not_required', 500000);"
    "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, unit_price, net_unit_price, "
    "  estimated_cost_price, line_total) VALUES "
    "  (1, 1, 'X', 'Công lắp đặt', 2, 300000, 300000, 123000, 600000),"
    "  (2, 1, 'Y', 'Cảm biến', 1.5, 200000, 200000, 77000, 300000),"
    "  (3, 2, 'Z', 'Bộ điều khiển', 1, 500000, 500000, 400000, 500000);";

// Runs the real shell over a seeded offline database. The dialog hook and the dialog opener are
// wrapped, so opened_on records each order on its way to the real dialog.
class SoRowReadsInShell : public ::testing::Test {
protected:
    // The order matters: the seed must be in place before the window opens and loads, the shell
    // must be installed before its navigation button can be found, and the hooks can be wrapped
    // only once the view exists.
    void SetUp() override {
        {
            // The lock lives only in this block. Held any longer, it would keep the connection
            // from the list load that the window starts.
            auto db = db::lock_database(database);
            ASSERT_TRUE(db);
            auto done = (*db)->exec(kSeed);
            ASSERT_TRUE(done) << done.error().full_text();
        }
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If Qt also deleted it on close, it would be deleted
        // twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_NE(app::install_app_shell(*window), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* nav = window->findChild<QAbstractButton*>("nav-sales-orders");
        ASSERT_NE(nav, nullptr);
        QTest::mouseClick(nav, Qt::LeftButton);
        settle();
        quotes = window->findChild<QuotesView*>();
        ASSERT_NE(quotes, nullptr);
        // What each dialog is opened on, on its way to the real dialog.
        auto real_detail = quotes->hooks.open_so_detail_dialog;
        quotes->hooks.open_so_detail_dialog = [this, real_detail](QuotesView& v, const b2b::SalesOrderBundle& b) {
            opened_on.push_back(b);
            real_detail(v, b);
        };
        // The opener is set by a free function and not on the view, so it outlasts this window.
        // The previous one is kept to be called from the wrapper and put back in TearDown.
        real_opener = sales_order_dialog_opener();
        set_sales_order_dialog_opener([this](QuotesView& v, const SoTableAction& a) {
            if (a.order) opened_on.push_back(*a.order);
            real_opener(v, a);
        });
        // An Admin sees both seeded orders, hence two rows.
        wait_for_rows(2);
    }
    void TearDown() override {
        // The wrapper captures this fixture, so it has to be replaced before the fixture goes
        // away.
        set_sales_order_dialog_opener(real_opener);
        settle();
        window.reset();
    }
    // Waits for the row count and also for the credit figures, because a list that is still
    // completing may redraw and replace the row buttons a test is about to click. ASSERT leaves
    // only this helper, not the test that called it.
    void wait_for_rows(int n) {
        SoListPanel* panel = so_list_panel_of(*quotes);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(wait_until([&] { return panel->model().rowCount() == n && !quotes->sales_orders().credit_pending(); }));
        settle();
    }
    // The user and the role are set before the reload, so that the load is scoped to u-sales. One
    // row is expected: SO-001 is theirs, SO-002 was created by u-other.
    void become_sales() {
        set_quotes_view_current_user(*quotes, "u-sales", "Nhân viên KD", "kd@cty.vn", "");
        set_quotes_view_role(*quotes, UserRole::Sales);
        reload_sales_order_list(*quotes);
        wait_for_rows(1);
    }
    // Gives -1 for an order not in the list. The lookups below then search for a name ending in
    // "--1", find no widget and return null.
    int row_of(const char* so_code) {
        const auto& rows = so_list_panel_of(*quotes)->model().rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].order.so_code == so_code) return static_cast<int>(i);
        return -1;
    }
    // Widget names end in the row index, not the order id, so the index is worked out afresh on
    // each call; after a reload the same order may sit in another row.
    QPushButton* button(const char* id, const char* so_code) {
        return window->findChild<QPushButton*>(QStringLiteral("%1-%2").arg(QLatin1String(id)).arg(row_of(so_code)));
    }
    // Matches the whole label exactly. Null means that the row, its menu or the entry is absent,
    // so callers check before triggering.
    QAction* menu_entry(const char* so_code, const char* label) {
        auto* more = window->findChild<QToolButton*>(QStringLiteral("so-more-%1").arg(row_of(so_code)));
        if (!more || !more->menu()) return nullptr;
        for (QAction* a : more->menu()->actions())
            if (a->text() == QString::fromUtf8(label)) return a;
        return nullptr;
    }

    // Members are destroyed in reverse order: the window goes before the database, and the
    // database before the directory that holds its file.
    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "so-row-reads.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    QuotesView* quotes = nullptr;
    SoDialogOpener real_opener;
    std::vector<b2b::SalesOrderBundle> opened_on;
};

TEST_F(SoRowReadsInShell, TheListRowsHoldNoLinesAndEachActionOpensOnTheWholeOrder) {
    ASSERT_EQ(quotes->role, UserRole::Admin);
    // The rows carry the sums the table shows, not the lines.
    ASSERT_GE(row_of("SO-001"), 0);
    // A reference into the model's rows, so it is read before anything can reload the list.
    const b2b::SalesOrderListRow& row = so_list_panel_of(*quotes)->model().rows()[row_of("SO-001")];
    // The ordered quantities of the two seeded lines: 2 + 1.5 = 3.5.
    EXPECT_DOUBLE_EQ(row.order.tot_ord, 3.5);
    // A credit limit of 0 is a known value and must not be turned into "no limit on record".
    EXPECT_EQ(row.customer_credit_limit, std::optional<std::int64_t>(0));

    struct Step {
        const char* menu_label;  // none: the row's "Xem" button
        const char* dialog;
    };
    const Step steps[] = {{nullptr, kSoDetailDialogId},
                          {"QR Cọc (VietQR)", kDepositQrDialogId},
                          {"Đặt lại đơn (Reorder)", kStandaloneSoDialogId},
                          {"Sửa thông tin SO", kEditSoMetaDialogId}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.dialog);
        // Emptied for each step, so the size check below counts the openings of this step alone.
        opened_on.clear();
        if (s.menu_label) {
            QAction* entry = menu_entry("SO-001", s.menu_label);
            ASSERT_NE(entry, nullptr);
            entry->trigger();
        } else {
            ASSERT_NE(button("so-tbl-view", "SO-001"), nullptr);
            QTest::mouseClick(button("so-tbl-view", "SO-001"), Qt::LeftButton);
        }
        // The click only starts the read; the dialog appears after the event loop has delivered
        // the result.
        ASSERT_TRUE(wait_until([&] { return find_dialog(s.dialog) != nullptr; }));
        ASSERT_EQ(opened_on.size(), 1u);
        const b2b::SalesOrderBundle& whole = opened_on[0];
        EXPECT_EQ(whole.order.so_code, "SO-001");
        ASSERT_TRUE(whole.customer);
        EXPECT_EQ(whole.customer->phone, "028 3838");
        ASSERT_EQ(whole.items.size(), 2u);
        EXPECT_EQ(whole.items[0].estimated_cost_price, 123000) << "Admin sees what a line cost";
        EXPECT_DOUBLE_EQ(whole.items[1].ordered_qty, 1.5);
        close_dialog(s.dialog);
    }
}

TEST_F(SoRowReadsInShell, SalesGetsTheOwnOrderWithoutCostsAndNeverAnotherUsersOrder) {
    become_sales();
    ASSERT_NE(button("so-tbl-req-dn", "SO-001"), nullptr);
    QTest::mouseClick(button("so-tbl-req-dn", "SO-001"), Qt::LeftButton);
    QWidget* d = nullptr;
    // The lambda stores the dialog in d while it polls, so d is set once the wait succeeds.
    ASSERT_TRUE(wait_until([&] { return (d = find_dialog(kRequestDispatchDialogId)) != nullptr; }));
    ASSERT_EQ(opened_on.size(), 1u);
    ASSERT_EQ(opened_on[0].items.size(), 2u);
    // The seed gives these lines costs of 123000 and 77000. Both must arrive as 0, which shows the
    // masking is done in the read and not merely in the dialog.
    for (const SalesOrderItem& item : opened_on[0].items) EXPECT_EQ(item.estimated_cost_price, 0);
    close_dialog(kRequestDispatchDialogId);

    // Another user's order asked for by id (a row drawn before the user
    // changed): nothing opens, and the user is told.
    b2b::SalesOrderListRow other;
    // Built by hand because the reloaded list no longer has a row for order 2.
    other.order.id = 2;
    other.order.so_code = "SO-002";
    opened_on.clear();
    handle_sales_order_row_action(*quotes, so_table_action_for(other, SoTableActionKind::OpenDetail,
                                                              SoShellRequestKind::None));
    const std::string told = "Không đọc được đơn hàng SO-002: đơn hàng không còn hoặc bạn không có quyền xem.";
    // Waiting for the message first gives the checks below their meaning: the read has ended by
    // then, so a missing dialog is not simply a late one.
    ASSERT_TRUE(wait_until([&] {
        const auto texts = toast_texts(quotes);
        return std::find(texts.begin(), texts.end(), told) != texts.end();
    }));
    settle();
    EXPECT_TRUE(opened_on.empty());
    EXPECT_EQ(find_dialog(kSoDetailDialogId), nullptr);

    // The read itself: masked for Sales, refused for another user's order
    // and for a blank id, whole for Admin.
    auto own = load_sales_order_detail(database, 1, UserRole::Sales, " u-sales ");
    // Two layers are tested: the outer result says the read worked, the inner optional says an
    // order was found. A refused order is a successful read with an empty optional, not an error.
    ASSERT_TRUE(own && *own);
    for (const SalesOrderItem& item : (*own)->items) EXPECT_EQ(item.estimated_cost_price, 0);
    auto foreign = load_sales_order_detail(database, 2, UserRole::Sales, "u-sales");
    ASSERT_TRUE(foreign);
    EXPECT_FALSE(*foreign);
    auto blank = load_sales_order_detail(database, 1, UserRole::Sales, "  ");
    ASSERT_TRUE(blank);
    EXPECT_FALSE(*blank);
    // Admin is not limited to own orders, so an empty user id still reads the order of u-other,
    // with its cost of 400000.
    auto admin = load_sales_order_detail(database, 2, UserRole::Admin, "");
    ASSERT_TRUE(admin && *admin);
    EXPECT_EQ((*admin)->items.at(0).estimated_cost_price, 400000);
}

TEST_F(SoRowReadsInShell, AClickWhileTheConnectionIsBusyNeverBlocksTheWindow) {
    // Another thread holds the connection as a long list load would.
    std::atomic<bool> holding{false};
    // The lock is held by the local db until the lambda returns, about 1.5 seconds. The flag is
    // raised only after locking, so the clicks below cannot get in first.
    std::thread holder([&] {
        auto db = db::lock_database(database);
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QElapsedTimer clicked;
    clicked.start();
    QTest::mouseClick(button("so-tbl-view", "SO-001"), Qt::LeftButton);
    QCoreApplication::processEvents();
    // Had the click waited for the lock, it would have taken close to 1500 ms. The 700 ms limit
    // leaves room for a slow machine and still tells the two apart.
    EXPECT_LT(clicked.elapsed(), 700) << "the click waited for the connection";
    EXPECT_EQ(find_dialog(kSoDetailDialogId), nullptr);
    // A second click meanwhile supersedes the first: one dialog opens.
    QTest::mouseClick(button("so-tbl-view", "SO-002"), Qt::LeftButton);
    // Still below 1500 ms, so the second click was also made while the connection was held.
    EXPECT_LT(clicked.elapsed(), 1000);
    holder.join();
    ASSERT_TRUE(wait_until([&] { return find_dialog(kSoDetailDialogId) != nullptr; }));
    // Extra time for the superseded read of SO-001 to open a dialog, if it wrongly could. The
    // count of one below would then fail.
    settle(100);
    ASSERT_EQ(opened_on.size(), 1u);
    EXPECT_EQ(opened_on[0].order.so_code, "SO-002");
    close_dialog(kSoDetailDialogId);
}

TEST_F(SoRowReadsInShell, AViewGoneBeforeTheOrderArrivesIsLeftAlone) {
    std::atomic<bool> release{false};
    // Holds the read back until release is set, so the window can be destroyed while the read is
    // under way. The lambda refers to the local flag, so the test must not end before the pool has
    // finished.
    quotes->loaders.sales_order_detail = [&](const db::SharedDatabase& shared, std::int64_t id, UserRole role,
                                             const std::string& user) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return load_sales_order_detail(shared, id, role, user);
    };
    QTest::mouseClick(button("so-tbl-view", "SO-001"), Qt::LeftButton);
    // From here quotes points to a destroyed view and must not be used.
    window.reset();  // the shell and its views go
    release = true;
    // First the worker has to finish, then the event loop runs so that a result queued for the
    // lost view would be delivered. Checking without either step would prove nothing.
    background_pool().waitForDone();
    settle(50);
    EXPECT_TRUE(opened_on.empty());
    EXPECT_EQ(find_dialog(kSoDetailDialogId), nullptr);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
