// The finance view as the user reaches it: through the real shell.
#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/voucher_modal.h"

namespace zarem::ui::finance {
namespace {

// Loads and redraws only progress while events are processed, so tests wait through this instead
// of sleeping. A predicate that already holds returns at once without processing events.
template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Runs the main window and shell on a temporary offline database that already holds one receipt of
// 250000 for order 1. SetUp only prepares data; each test calls open() itself, which lets it add
// rows before the view loads.
class FinanceShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE((*db)->exec("INSERT INTO payment_records (direction, ref_type, ref_id, amount, payment_date) "
                                "VALUES ('ar', 'so', 1, 250000, '2025-03-05')"));
    }
    void open() {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window, so closing it must not delete it as well.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        // Clicks are sent as real mouse events and buttons are checked for visibility, so the
        // window has to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Looks once and does not wait: a button that appears later must be awaited by the caller. A
    // missing or hidden one fails with its id.
    void click(const char* id) {
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    test::TempDataDir dir;
    // Members are destroyed in reverse order, so the window and the views in it go before the
    // database they use, and the database before its directory.
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    // Null until open() sets it; the fixture does not delete it.
    app::AppShell* shell = nullptr;
};

TEST_F(FinanceShellTest, TheFinanceSectionShowsTheViewWithTheOfflineAdminsData) {
    open();
    click("nav-group-finance");
    auto* view = qobject_cast<FinanceView*>(shell->content()->currentWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QStringLiteral("finance-view"));
    // Offline the shell hands over Admin, and the view loads.
    EXPECT_EQ(view->role, UserRole::Admin);
    // The flag alone could also be false before a load has begun, so the expected row is awaited
    // with it.
    ASSERT_TRUE(wait_until([&] { return !view->loading && view->cash_entries.size() == 1; }));
    EXPECT_EQ(view->cash_entries.front().amount, 250000);

    // The cash book is what the user sees first: the voucher, its amount, the cards.
    // The shown table (an earlier draw may still be on its way out).
    auto shown_table = [&]() -> QTableView* {
        for (auto* t : view->findChildren<QTableView*>("cb-table"))
            if (t->isVisible()) return t;
        return nullptr;
    };
    ASSERT_TRUE(wait_until([&] { return shown_table() != nullptr && view->cash_search_input->isVisible(); }));
    auto* table = shown_table();
    // Direction 'ar' is money coming in, so 250000 is shown with a plus sign and dots between
    // thousands.
    EXPECT_EQ(table->model()->index(0, 5).data().toString(), QString::fromUtf8("+250.000 đ"));
    // The fixture gives the row no ref_code, so the code PT-1 in the tooltip does not come from
    // the inserted data.
    EXPECT_EQ(table->model()->index(0, 0).data(Qt::ToolTipRole).toString(), QString::fromUtf8("PT-1 · Thu AR"));
    // Ctrl+F puts the cursor in the visible search box.
    QTest::keyClick(shell, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(wait_until([&] { return view->cash_search_input->hasFocus(); }));

    click("nav-fin-ar");
    // The tab value changes during the click and is checked at once, while its content is drawn
    // later and has to be awaited.
    EXPECT_EQ(view->tab, FinanceTab::Receivables);
    ASSERT_TRUE(wait_until([&] { return view->findChild<QWidget*>("fin-ar-tab") != nullptr; }));
    // Runs only when the variable names a directory. The result of the wait below is not checked,
    // so the picture is taken even after a timeout.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        click("nav-fin-cashbook");
        wait_until([&] { return view->tab == FinanceTab::CashBook && !view->loading && shown_table() != nullptr; });
        QTest::qWait(600);  // the shell fades a view in
        window->grab().save(QString::fromUtf8(out) + QStringLiteral("/finance-cashbook.png"));
    }
}

TEST_F(FinanceShellTest, SalesSeesTheRefusalPanel) {
    open();
    click("nav-group-finance");
    auto* view = qobject_cast<FinanceView*>(shell->content()->currentWidget());
    ASSERT_NE(view, nullptr);
    // The shell opened the view as Admin; the role is changed on the live view, which then has to
    // swap its content for the panel.
    view->set_finance_user_role(UserRole::Sales);
    ASSERT_TRUE(wait_until([&] { return view->findChild<QWidget*>("fin-access-denied") != nullptr; }));
    // findChild also returns hidden widgets, so null means that no cash book table is left, not
    // merely that none is in sight.
    EXPECT_EQ(view->findChild<QTableView*>("cb-table"), nullptr);
}

TEST_F(FinanceShellTest, AReceiptRecordedFromTheCashBookSettlesTheOrderAndShowsInTheBook) {
    {
        // The inner block releases the lock before open() starts using the same database. Order 1
        // is the one the fixture's receipt refers to through ref_id, so 250000 of its 800000 is
        // already paid.
        auto db = db::lock_database(database);
        ASSERT_TRUE((*db)->exec("INSERT INTO customers (id, name, company_name) VALUES (1, 'Anh Ba', 'Công ty Ánh Dương');"
                                "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, total_amount) "
                                "VALUES (1, 'SO-1', 1, 'Công ty Ánh Dương', 'confirmed', 800000)"));
    }
    open();
    click("nav-group-finance");
    auto* view = qobject_cast<FinanceView*>(shell->content()->currentWidget());
    ASSERT_NE(view, nullptr);
    // The customer is awaited too, because its button is needed in the modal later.
    ASSERT_TRUE(wait_until([&] { return !view->loading && view->customers_by_id.size() == 1; }));
    ASSERT_TRUE(wait_until([&] {
        auto* b = window->findChild<QAbstractButton*>("cb-new-voucher");
        return b && b->isVisible();
    }));
    click("cb-new-voucher");
    VoucherModal* modal = nullptr;
    ASSERT_TRUE(wait_until([&] {
        modal = window->findChild<VoucherModal*>();
        return modal && modal->isVisible();
    }));
    // Saving closes and deletes the modal, after which modal and modal_button must not be used;
    // guard turns null at that moment.
    QPointer<VoucherModal> guard(modal);
    auto modal_button = [&](const char* id) -> QAbstractButton* {
        // Several buttons may share an id, so the visible one is picked.
        for (auto* b : modal->findChildren<QAbstractButton*>(QString::fromLatin1(id)))
            if (b->isVisible()) return b;
        return nullptr;
    };
    ASSERT_NE(modal_button("ma-cust-1"), nullptr);
    QTest::mouseClick(modal_button("ma-cust-1"), Qt::LeftButton);
    // Choosing the customer fills the modal with that customer's single order. The amount is typed
    // only after this row exists.
    ASSERT_TRUE(wait_until([&] { return modal->state().rows.size() == 1; }));
    QTest::keyClicks(modal->amount_input(), QStringLiteral("300000"));
    ASSERT_NE(modal_button("fin-ma-ok"), nullptr);
    QTest::mouseClick(modal_button("fin-ma-ok"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return guard.isNull(); }));
    // One entry from the fixture plus the new receipt makes two. The test asks for no reload, so
    // the view must refresh by itself after the save.
    ASSERT_TRUE(wait_until([&] {
        return !view->loading && view->cash_entries.size() == 2;
    }));
    // Searched by amount, so the test does not depend on the order of the entries.
    auto receipt = std::find_if(view->cash_entries.begin(), view->cash_entries.end(),
                                [](const PaymentRecord& r) { return r.amount == 300000; });
    ASSERT_NE(receipt, view->cash_entries.end());
    EXPECT_EQ(receipt->direction, "ar");
    EXPECT_EQ(receipt->partner_name, "Công ty Ánh Dương");
    // Locked only after the waits above, since the view's loading needs the same database.
    auto db = db::lock_database(database);
    auto st = (*db)->prepare("SELECT paid_amount FROM sales_orders WHERE id = 1");
    auto row = st->step();
    ASSERT_TRUE(row && *row);
    // The order was inserted without a paid_amount. The expected sum, 250000 + 300000, therefore
    // shows that the total takes in both receipts, not just the new one.
    EXPECT_EQ(*st->get_i64(0), 550000);  // with the fixture's earlier receipt of 250.000
}

}  // namespace
}  // namespace zarem::ui::finance
