// The sales-order list in two steps: the rows and their side data first,
// the customers' receivables after them under the same generation. The two
// steps give what one whole load gives; a newer load drops an older one's
// steps whole; and until the receivables are in, what they decide on a row
// cannot be clicked.
#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "../quote_view_support.h"
#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/quote_builder/dialogs/dispatch_request_dialog.h"
#include "ui/quote_builder/list/list_tabs.h"
#include "ui/quote_builder/list/so_list_panel.h"
#include "ui/quote_builder/list/so_table_model.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::settle;
using testing::wait_until;

// Customer 1 has a limit of 1.000.000 and owes 900.000 on a delivered
// order, so its open order SO-2 goes over the limit; customer 2 has no
// limit. Orders 1 and 3 by u1, 2 by u2.
constexpr const char* kSeed =
    "INSERT INTO customers (id, name, credit_limit) VALUES (1, 'Công ty Minh Long', 1000000), (2, 'Khách B', 0);"
    "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, subtotal, total_amount, "
    "  created_by_id) VALUES "
    "(1, 'SO-1', 1, 'Công ty Minh Long', 'delivered', 900000, 900000, 'u1'),"
    "(2, 'SO-2', 1, 'Công ty Minh Long', 'confirmed', 500000, 500000, 'u2'),"
    "(3, 'SO-3', 2, 'Khách B', 'confirmed', 700000, 700000, 'u1');"
    "INSERT INTO sales_order_items (id, so_id, item_name, ordered_qty, delivered_qty, net_unit_price, "
    "  unit_price, vat_percent, line_total) VALUES "
    "(11, 1, 'A', 1, 1, 900000, 900000, 0, 900000), (21, 2, 'B', 1, 0, 500000, 500000, 0, 500000),"
    "(31, 3, 'C', 1, 0, 700000, 700000, 0, 700000);"
    "INSERT INTO delivery_notes (id, dn_code, so_id, customer_id, status, delivery_date) VALUES "
    "(1, 'DN-1', 1, 1, 'delivered', '2025-03-01');"
    "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, ordered_qty, delivered_qty) VALUES "
    "(1, 11, 'A', 1, 1);"
    "INSERT INTO rma_tickets (id, rma_code, ticket_type, status, customer_id, so_id, credit_note_amount) "
    "VALUES (1, 'RMA-1', 'sales_return_good', 'completed', 2, 3, 100000);";

// A failed ASSERT leaves only this function, not the SetUp that called it, but the failure is
// recorded and googletest then skips the test body. The lock is released on return, before any
// loader needs the database.
void seed(const db::SharedDatabase& database) {
    auto db = db::lock_database(database);
    ASSERT_TRUE(db);
    auto done = (*db)->exec(kSeed);
    ASSERT_TRUE(done) << done.error().full_text();
}

// Takes any row type with an order member, so loaded orders and the index's rows go through the
// same check. The ids keep the row order, so two equal results also mean the same sorting.
template <class Row>
std::vector<std::int64_t> ids_of(const std::vector<Row>& rows) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows) out.push_back(r.order.id);
    return out;
}

// Loads straight from a seeded database, with no view in between. dir is declared before database
// because members are built in that order and open_test_database uses the directory; destruction
// runs in reverse, so the directory also outlives the database handle.
class SoListCreditStepLoads : public ::testing::Test {
protected:
    void SetUp() override { seed(database); }
    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "so-credit.db", StorageMode::Offline);
};

TEST_F(SoListCreditStepLoads, TheTwoStepsTogetherGiveTheWholeLoad) {
    struct Case {
        UserRole role;
        const char* user;
        bool credit_follows;
    };
    // Purchasing gets no receivables. Sales gets them through its own orders: " u1 " is read as
    // u1, who made orders 1 and 3, while a blank user leaves nothing to load. For Admin an empty
    // user does not matter.
    const Case cases[] = {{UserRole::Admin, "", true},         {UserRole::Manager, "m1", true},
                          {UserRole::Accountant, "a1", true},  {UserRole::Purchasing, "p1", false},
                          {UserRole::Sales, " u1 ", true},     {UserRole::Sales, "  ", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(user_role_code(c.role)) + " '" + c.user + "'");
        auto whole = load_sales_order_list(database, c.role, c.user);
        auto first = load_sales_order_list_before_credit(database, c.role, c.user);
        ASSERT_TRUE(whole);
        ASSERT_TRUE(first);
        // A whole load already holds the receivables, so it announces no step to follow; a view
        // told otherwise would wait for one that never comes.
        EXPECT_FALSE(whole->credit_follows);
        EXPECT_EQ(first->credit_follows, c.credit_follows);
        EXPECT_TRUE(first->extras.credit_by_customer.empty());
        const CreditMap credit = load_sales_order_list_credit_map(database, c.role, c.user);
        EXPECT_EQ(ids_of(first->orders), ids_of(whole->orders));
        // The whole load brings its own index. Building one from the first step's orders must give
        // the same row order and counts, which shows that neither depends on the receivables.
        SoListIndex index;
        index.load_copy(first->orders);
        EXPECT_EQ(ids_of(index.rows()), ids_of(whole->orders));
        EXPECT_EQ(index.counts(), whole->index->counts());
        EXPECT_EQ(first->extras.po_arrivals, whole->extras.po_arrivals);
        EXPECT_EQ(first->extras.returned_credit, whole->extras.returned_credit);
        EXPECT_EQ(credit, whole->extras.credit_by_customer);
        EXPECT_EQ(!credit.empty(), c.credit_follows);
    }
}

// The view over the real loads, with the credit step held back until the
// test lets it go.
class SoListCreditStepView : public testing::QuoteViewTest {
protected:
    // The role is set and the view settles with hold_credit still false, so loading started by the
    // set-up can finish. Only reloads made by the test itself meet a held receivables step.
    void SetUp() override {
        QuoteViewTest::SetUp();
        seed(database);
        view->loaders.sales_orders = load_sales_order_list_before_credit;
        // Must run off the test thread: it spins while held, and the test thread is the one that
        // clears the flag, which is why the flag and the counter are atomic. It captures the
        // fixture, so the fixture has to outlive a running call.
        view->loaders.sales_order_credit = [this](const db::SharedDatabase& shared, UserRole role,
                                                  const std::string& user) {
            // Counted on entry, before the wait, so a test can see that the step has started
            // although it is still held.
            ++credit_calls;
            while (hold_credit.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return load_sales_order_list_credit_map(shared, role, user);
        };
        set_quotes_view_role(*view, UserRole::Manager);
        settle();
        hold_credit = true;
    }
    void TearDown() override {
        // Let go before the base class tears down; a loader left spinning would never return.
        hold_credit = false;
        QuoteViewTest::TearDown();
    }
    std::atomic<bool> hold_credit{false};
    std::atomic<int> credit_calls{0};
};

TEST_F(SoListCreditStepView, RowsArriveBeforeTheReceivablesAndTheTwoMakeTheWholeLoad) {
    // Set-up may already have read receivables, so the test compares with this count and not with
    // zero.
    const int before = credit_calls;
    reload_sales_order_list(*view);
    // The receivables are asked for as soon as the rows are read, and the
    // rows show while they are read: wait for both, in either order.
    ASSERT_TRUE(wait_until([&] { return credit_calls == before + 1 && view->sales_orders().credit_pending(); }));
    EXPECT_EQ(view->sales_orders().rows().size(), 3u);
    EXPECT_TRUE(view->sales_orders().credit_pending());
    EXPECT_TRUE(view->sales_orders().extras().credit_by_customer.empty());
    // The credit from the completed return RMA-1, 100.000 on order 3, belongs to the first step
    // and is there while the receivables are still missing.
    EXPECT_EQ(view->sales_orders().extras().returned_credit, (ReturnedCreditMap{{3, 100'000}}));
    ASSERT_NE(so_list_panel_of(*view), nullptr);
    EXPECT_TRUE(so_list_panel_of(*view)->credit_pending());

    hold_credit = false;
    ASSERT_TRUE(wait_until([&] { return !view->sales_orders().credit_pending(); }));
    auto whole = load_sales_order_list(database, UserRole::Manager, "");
    ASSERT_TRUE(whole);
    EXPECT_EQ(ids_of(view->sales_orders().rows()), ids_of(whole->orders));
    EXPECT_EQ(view->sales_orders().extras().credit_by_customer, whole->extras.credit_by_customer);
    EXPECT_EQ(view->sales_orders().extras().returned_credit, whole->extras.returned_credit);
    EXPECT_EQ(view->sales_orders().extras().po_arrivals, whole->extras.po_arrivals);
    SoListPanel* panel = so_list_panel_of(*view);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->credit_pending());
    EXPECT_EQ(panel->model().extras().credit_by_customer, whole->extras.credit_by_customer);
}

TEST_F(SoListCreditStepView, ANewerLoadDropsTheOlderLoadsStepsWhole) {
    view->loaders.sales_orders = [](const db::SharedDatabase& shared, UserRole role, const std::string& user) {
        // Slow enough for the second request to overtake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return load_sales_order_list_before_credit(shared, role, user);
    };
    const int before = credit_calls;
    reload_sales_order_list(*view);
    // Both requests are made before either slow load ends, and the receivables step is then let
    // go, so the count below depends only on which load asks for them.
    reload_sales_order_list(*view);
    hold_credit = false;
    ASSERT_TRUE(wait_until([&] { return !view->sales_orders().rows().empty() && !view->sales_orders().credit_pending(); }));
    settle();
    // The newest load read its receivables as soon as its rows were read;
    // the one it overtook, never shown, read none.
    EXPECT_EQ(credit_calls, before + 1);

    // A receivables step overtaken by a newer load is dropped too: the
    // view waits for the newer load's own.
    hold_credit = true;
    view->loaders.sales_orders = load_sales_order_list_before_credit;
    reload_sales_order_list(*view);
    ASSERT_TRUE(wait_until([&] { return view->sales_orders().credit_pending(); }));
    // Makes sure the held step belongs to this load. Swapping the loader before the call has begun
    // could let this load run the fake instead.
    ASSERT_TRUE(wait_until([&] { return credit_calls == before + 2; }));
    view->loaders.sales_order_credit = [](const db::SharedDatabase&, UserRole, const std::string&) {
        // Customer 99 is not in the seed, so the final check can tell this map from the real one
        // that the older step returns late.
        b2b::CustomerCreditSummary fake;
        fake.customer_id = 99;
        return CreditMap{{99, fake}};
    };
    reload_sales_order_list(*view);  // its own rows, then the fake map
    hold_credit = false;              // the older step now finishes, too late
    ASSERT_TRUE(wait_until([&] { return !view->sales_orders().credit_pending(); }));
    // Leaves time for the older step's result to arrive; if it were taken, the size check or the
    // lookup of customer 99 would fail.
    settle();
    EXPECT_EQ(view->sales_orders().extras().credit_by_customer.size(), 1u);
    EXPECT_TRUE(view->sales_orders().extras().credit_by_customer.contains(99));
}

TEST_F(SoListCreditStepView, ADispatchRequestMeanwhileOpensWhenTheReceivablesAreIn) {
    // The dialog is a window of its own, so it is found by name among the top-level widgets. Null
    // means it is not on screen.
    auto dialog = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(kRequestDispatchDialogId) && w->isVisible()) return w;
        // The cast gives both returns the type QWidget*; with a bare nullptr the two would differ
        // and the lambda's return type could not be deduced.
        return static_cast<QWidget*>(nullptr);
    };
    const int before = credit_calls;
    reload_sales_order_list(*view);
    ASSERT_TRUE(wait_until([&] { return credit_calls == before + 1 && view->sales_orders().credit_pending(); }));
    const auto row = std::find_if(view->sales_orders().rows().begin(), view->sales_orders().rows().end(),
                                  [](const b2b::SalesOrderListRow& b) { return b.order.so_code == "SO-2"; });
    ASSERT_NE(row, view->sales_orders().rows().end());
    auto order = load_sales_order_detail(database, row->order.id, view->role, view->user_id);
    ASSERT_TRUE(order && *order);
    open_request_dispatch_dialog(*view, **order);
    settle(50);
    EXPECT_EQ(dialog(), nullptr);
    // The request is kept rather than dropped: SO-2's customer has a limit, so the dialog has to
    // wait until the receivables are known.
    ASSERT_TRUE(view->sales_orders().dispatch_waiting_for_credit());

    hold_credit = false;
    ASSERT_TRUE(wait_until([&] { return dialog() != nullptr; }));
    EXPECT_FALSE(view->sales_orders().credit_pending());
    EXPECT_FALSE(view->sales_orders().dispatch_waiting_for_credit());
    dialog()->close();
    settle();
}

// An order waits only if its receivables could still change the answer: it has a customer,
// something left to deliver, an open status, no override and no unpaid deposit already holding it.
// A limit of 0 means no limit and needs no waiting, but a missing customer row does wait, since
// the limit is then unknown.
TEST(SoListCreditStep, WhatWaitsForTheReceivables) {
    struct Case {
        const char* name;
        const char* status;
        double ordered, delivered;
        std::int64_t deposit_required;
        const char* override_by;
        std::optional<std::int64_t> limit;  // none: no customer row
        bool has_customer_id;
        bool waits;
    };
    const Case cases[] = {
        {"open order of a customer with a limit", "confirmed", 2, 0, 0, "", 1000, true, true},
        {"partly delivered", "partially_delivered", 2, 1, 0, "", 1000, true, true},
        {"customer row gone", "confirmed", 2, 0, 0, "", std::nullopt, true, true},
        {"customer without a limit", "confirmed", 2, 0, 0, "", 0, true, false},
        {"walk-in order", "confirmed", 2, 0, 0, "", std::nullopt, false, false},
        {"fully delivered", "confirmed", 2, 2, 0, "", 1000, true, false},
        {"delivered", "delivered", 2, 0, 0, "", 1000, true, false},
        {"completed", "completed", 2, 0, 0, "", 1000, true, false},
        {"cancelled", "cancelled", 2, 0, 0, "", 1000, true, false},
        {"overridden", "confirmed", 2, 0, 0, "Giám đốc", 1000, true, false},
        {"held by its deposit anyway", "confirmed", 2, 0, 500, "", 1000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b2b::SalesOrderBundle row;
        row.order.id = 1;
        row.order.status = c.status;
        row.order.tot_ord = c.ordered;
        row.order.tot_del = c.delivered;
        row.order.total_amount = 1000;
        row.order.deposit_required = c.deposit_required;
        row.order.deposit_status = c.deposit_required > 0 ? "unpaid" : "";
        row.order.credit_override_by = c.override_by;
        if (c.has_customer_id) row.order.customer_id = 7;
        if (c.limit) {
            row.customer = Customer{};
            row.customer->id = 7;
            row.customer->credit_limit = *c.limit;
        }
        EXPECT_EQ(so_actions_wait_for_credit(row), c.waits);
        // The list row carries the limit alone instead of the customer record; both forms must
        // give the same answer.
        EXPECT_EQ(so_actions_wait_for_credit(b2b::SalesOrderListRow{row.order, c.limit}), c.waits) << "as a list row";
    }

    // Waiting disables the main action (dispatch, request, approval) and
    // the credit exception, and nothing else.
    b2b::SalesOrderBundle open;
    open.order.status = "confirmed";
    open.order.tot_ord = 2;
    open.order.tot_res = 1;
    open.order.customer_id = 7;
    open.order.quote_id = 3;
    for (UserRole role : {UserRole::Admin, UserRole::Manager, UserRole::Sales, UserRole::Accountant}) {
        SCOPED_TRACE(user_role_code(role));
        SoActionCell cell = so_action_cell(role, open.order, std::nullopt, false);
        const SoActionCell before = cell;
        disable_credit_dependent_actions(cell);
        // Opening the order does not depend on credit, so a main action of OpenDetail must stay
        // enabled; another kind must be disabled.
        EXPECT_EQ(cell.main.disabled, before.main.kind != SoTableActionKind::OpenDetail);
        // The size is checked first because the loop indexes both menus. An entry ends up disabled
        // if it was before or if it is the credit exception, so nothing gets enabled on the way.
        ASSERT_EQ(cell.menu.size(), before.menu.size());
        for (std::size_t i = 0; i < cell.menu.size(); ++i)
            EXPECT_EQ(cell.menu[i].disabled,
                      before.menu[i].disabled || before.menu[i].kind == SoTableActionKind::CreditOverride)
                << cell.menu[i].label;
    }
}

// From the running shell: the order over its customer's limit shows with
// its dispatch button disabled until the receivables are in, then offers
// the approval instead; the order of a customer without a limit can be
// dispatched at once.
class SoListCreditStepInShell : public ::testing::Test {
protected:
    // The order matters: the rows and the offline session are in place before the window opens,
    // and the window must be exposed before the navigation button can be clicked.
    void SetUp() override {
        seed(database);
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If closing deleted it as well, it would be freed twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_NE(app::install_app_shell(*window), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* nav = window->findChild<QAbstractButton*>("nav-sales-orders");
        ASSERT_NE(nav, nullptr);
        QTest::mouseClick(nav, Qt::LeftButton);
        settle();
        quotes = window->findChild<QuotesView*>();
        ASSERT_NE(quotes, nullptr);
        ASSERT_TRUE(wait_until([&] { return !quotes->sales_orders().rows().empty() && !quotes->sales_orders().credit_pending(); }));
        settle();
    }
    void TearDown() override {
        // Released and settled before the window goes, so that a held loader, which reads this
        // fixture's flag, can end first.
        hold_credit = false;
        settle();
        window.reset();
    }
    QPushButton* button(const char* id) { return window->findChild<QPushButton*>(id); }
    // The table row that shows the order.
    int row_of(const char* so_code) {
        SoListPanel* panel = so_list_panel_of(*quotes);
        const auto& rows = panel->model().rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].order.so_code == so_code) return static_cast<int>(i);
        // -1 gives a button name that no row has, so main_button then returns null.
        return -1;
    }
    // Buttons are named by id and row position, such as so-tbl-dn-1 for the second row. The row is
    // worked out on each call because a reload may change where an order stands.
    QPushButton* main_button(const char* so_code, const char* id) {
        return window->findChild<QPushButton*>(QStringLiteral("%1-%2").arg(QLatin1String(id)).arg(row_of(so_code)));
    }

    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "so-credit-shell.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    // Belongs to the window's widget tree, so it must not be used once the window is reset.
    QuotesView* quotes = nullptr;
    std::atomic<bool> hold_credit{false};
};

TEST_F(SoListCreditStepInShell, DispatchWaitsForTheReceivablesOnlyWhereTheyDecide) {
    // The shell signs in as Admin: the over-limit order offers the approval.
    ASSERT_EQ(quotes->role, UserRole::Admin);
    // Customer 1 owes 900.000 and SO-2 adds 500.000, which makes 1.400.000 against a limit of
    // 1.000.000. With that known, the row offers the override.
    ASSERT_NE(main_button("SO-2", "so-tbl-override"), nullptr);
    EXPECT_TRUE(main_button("SO-2", "so-tbl-override")->isEnabled());

    // Installed after the first load has finished, so only the reload below is held.
    quotes->loaders.sales_order_credit = [this](const db::SharedDatabase& shared, UserRole role,
                                                const std::string& user) {
        while (hold_credit.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return load_sales_order_list_credit_map(shared, role, user);
    };
    hold_credit = true;
    QTest::mouseClick(button("so-reload-btn"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return quotes->sales_orders().credit_pending(); }));
    // The row may still show the earlier load's override button for a moment, so the test waits
    // until the dispatch button is there.
    ASSERT_TRUE(wait_until([&] { return main_button("SO-2", "so-tbl-dn") != nullptr; }));
    // Until the receivables say, SO-2's dispatch cannot be clicked; SO-3's
    // customer has no limit, so its dispatch can.
    EXPECT_FALSE(main_button("SO-2", "so-tbl-dn")->isEnabled());
    ASSERT_NE(main_button("SO-3", "so-tbl-dn"), nullptr);
    EXPECT_TRUE(main_button("SO-3", "so-tbl-dn")->isEnabled());

    hold_credit = false;
    ASSERT_TRUE(wait_until([&] { return !quotes->sales_orders().credit_pending(); }));
    ASSERT_TRUE(wait_until([&] { return main_button("SO-2", "so-tbl-override") != nullptr; }));
    EXPECT_TRUE(main_button("SO-2", "so-tbl-override")->isEnabled());
    // The main action is replaced, not added to: once the limit is known to be passed, the
    // dispatch button is gone.
    EXPECT_EQ(main_button("SO-2", "so-tbl-dn"), nullptr);
    SoListPanel* panel = so_list_panel_of(*quotes);
    const QModelIndex status = panel->model().index(row_of("SO-2"), 3);
    EXPECT_TRUE(panel->model().data(status).toString().contains(QStringLiteral("Vượt HM")));
}

}  // namespace
}  // namespace zarem::ui::quote_builder
