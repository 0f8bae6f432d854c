/*
 * Checks how a named dashboard period becomes dates, and what a load over those dates returns for
 * different roles. The first test works without a database: it compares the computed range and the
 * built request with a table of dates. The others insert documents through the finance fixture,
 * build a request with request() and read the result through load(), or call the loader directly
 * where a failure is expected or the two steps are taken apart. Requests take today's date when
 * they are built, so a test that moves the clock does so first.
 */
#include "db/b2b_ops/dashboard_load.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finance_fixture.h"

namespace zarem::b2b {
namespace {

using namespace std::chrono;
using test_support::FinanceTest;
using test_support::OrderRow;

// No check is made that the day exists, so callers must pass a real calendar date.
year_month_day date(int y, unsigned m, unsigned d) { return year_month_day{year(y), month(m), day(d)}; }

TEST(DashboardPeriodRange, EachPeriodAcrossYearEndsAndQuarters) {
    struct Case {
        DashboardPeriod period;
        year_month_day today;
        // An absent value means that side of the range is open. Here end is the last day shown, so
        // it is inclusive.
        std::optional<std::string> start, end;
        std::optional<std::string> load_end;  // the request's exclusive end
    };
    using P = DashboardPeriod;
    // The dates sit on edges. From 2024-03-31, last month must be 2024-02-01 to 2024-02-29,
    // although February has no 31st and that year is a leap year. From 2026-01-15 the year must
    // step back to 2025. 2026-10-01 is the first day of its own quarter.
    const std::vector<Case> cases{
        {P::ThisMonth, date(2026, 5, 20), "2026-05-01", {}, {}},
        {P::ThisMonth, date(2026, 12, 31), "2026-12-01", {}, {}},
        {P::LastMonth, date(2026, 1, 15), "2025-12-01", "2025-12-31", "2026-01-01"},
        {P::LastMonth, date(2026, 3, 1), "2026-02-01", "2026-02-28", "2026-03-01"},
        {P::LastMonth, date(2024, 3, 31), "2024-02-01", "2024-02-29", "2024-03-01"},
        {P::ThisQuarter, date(2026, 5, 20), "2026-04-01", {}, {}},
        {P::ThisQuarter, date(2026, 3, 31), "2026-01-01", {}, {}},
        {P::ThisQuarter, date(2026, 10, 1), "2026-10-01", {}, {}},
        {P::ThisQuarter, date(2026, 12, 31), "2026-10-01", {}, {}},
        {P::ThisYear, date(2026, 12, 31), "2026-01-01", {}, {}},
        {P::AllTime, date(2026, 5, 20), {}, {}, {}},
    };
    for (const Case& c : cases) {
        // All cases share the same checks, so the label is what tells which row failed.
        const std::string label = fmt::format("period {} on {}-{}-{}", static_cast<int>(c.period),
                                              static_cast<int>(c.today.year()), static_cast<unsigned>(c.today.month()),
                                              static_cast<unsigned>(c.today.day()));
        const DashboardPeriodRange r = dashboard_period_range(c.period, c.today);
        EXPECT_EQ(r.start, c.start) << label;
        EXPECT_EQ(r.end, c.end) << label;
        // The database argument is left empty because building a request only has to work out
        // dates here.
        const DashboardLoadRequest req = make_dashboard_load_request({}, UserRole::Admin, "u", c.period, c.today);
        EXPECT_EQ(req.period_start, c.start) << label;
        // The two ends differ by one day: for January 2026 the shown end is 2025-12-31 and the
        // request's is 2026-01-01. An order at 23:59 on the last day then still lies before the
        // bound.
        EXPECT_EQ(req.period_end, c.load_end) << label;
    }
}

class DashboardLoadTest : public FinanceTest {
protected:
    DashboardLoadRequest request(UserRole role, DashboardPeriod period, std::string user = "") {
        return make_dashboard_load_request(shared, role, std::move(user), period, dashboard_today());
    }
    DashboardData load(const DashboardLoadRequest& r) {
        auto d = load_dashboard_data(r);
        // The message is evaluated only when the check fails, so error() is not called on a
        // successful result. The check does not stop the test, hence the empty data returned below
        // it.
        EXPECT_TRUE(d) << d.error().message;
        return d ? std::move(*d) : DashboardData{};
    }
    // Orders differ in date, amount and status only; the code is drawn fresh so that several can
    // stand side by side.
    std::int64_t order_on(const std::string& created_at, std::int64_t total, const std::string& status = "confirmed") {
        OrderRow o;
        o.so_code = fresh_code("SO-P-");
        o.created_at = created_at;
        o.total_amount = total;
        o.status = status;
        return add_order(o);
    }
    // The issue date is the same for all rows, so a test of the newest quotations relies on the
    // order of insertion. The version is left to the column's default.
    std::int64_t quote(const std::string& code, const std::string& status, const std::string& by = "u-7") {
        return insert("INSERT INTO quotes (quote_code, status, issue_date, created_by_id) VALUES (?1, ?2, '2025-03-01', ?3)",
                      code, status, by);
    }
};

TEST_F(DashboardLoadTest, LastMonthIsTheWholePreviousMonthOnly) {
    // Must come before request(), which reads today's date; with this clock last month is December
    // 2025.
    clock.set_local("2026-01-15 09:00:00");
    // The amounts are different powers of ten, so a sum shows which orders were counted: 110 is
    // the two December orders and 1'111 is all four.
    order_on("2025-11-30 10:00:00", 1);
    order_on("2025-12-01 08:00:00", 10);
    order_on("2025-12-31 23:59:00", 100);
    order_on("2026-01-01 00:00:00", 1'000);
    const DashboardData last = load(request(UserRole::Admin, DashboardPeriod::LastMonth));
    EXPECT_EQ(last.stats.sales_order_count, 2);
    EXPECT_EQ(last.stats.sales_order_value, 110);
    EXPECT_FALSE(last.later_figures_pending);

    const DashboardData month = load(request(UserRole::Admin, DashboardPeriod::ThisMonth));
    EXPECT_EQ(month.stats.sales_order_value, 1'000);
    const DashboardData all = load(request(UserRole::Admin, DashboardPeriod::AllTime));
    EXPECT_EQ(all.stats.sales_order_value, 1'111);
    // An open period must give the same figures as the plain statistics call, compared here as a
    // whole.
    auto whole = load_dashboard_stats_unscoped(shared, UserRole::Admin, "");
    ASSERT_TRUE(whole);
    EXPECT_EQ(all.stats, *whole);
}

TEST_F(DashboardLoadTest, TheSubtractedPassesClampPeriodFiguresButNotTheProfit) {
    // Puts today in March, so that last month is February and the March documents lie after its
    // end.
    clock.set_local("2025-03-07 10:00:00");
    // February took 5.000; March took 1.000 and refunded 3.000. Each pass
    // clamps before the subtraction, so March's net refund lowers the shown
    // February collection: 3.000 since February less 0 since March. Kept
    // as specified; a change here must be deliberate.
    add_voucher({.direction = "ar", .ref_type = "customer", .ref_id = 1, .amount = 5'000, .payment_date = "2025-02-10"});
    add_voucher({.direction = "ar", .ref_type = "customer", .ref_id = 1, .amount = 1'000, .payment_date = "2025-03-01"});
    add_voucher({.direction = "ar_refund", .ref_type = "customer", .ref_id = 1, .amount = 3'000,
                 .payment_date = "2025-03-02"});
    // Since March the sum is 1'000 - 3'000 = -2'000, which becomes 0. Subtracting the unclamped
    // value would give 3'000 + 2'000 = 5'000 instead.
    EXPECT_EQ(load(request(UserRole::Admin, DashboardPeriod::LastMonth)).stats.ar_collected, 3'000);

    // A month sold at a loss: the profit is the plain difference, negative.
    exec("DELETE FROM payment_records;");
    const std::int64_t customer = add_customer("Khách");
    const auto [feb_so, feb_dn] = delivered_order(customer, 1'000, "2025-02-10");
    // insert() also serves to run an update with bound values. A cost of 1'500 against a sale of
    // 1'000 makes February lose 500.
    insert("UPDATE delivery_note_items SET actual_unit_cost = 1500 WHERE dn_id = ?1", feb_dn);
    const auto [mar_so, mar_dn] = delivered_order(customer, 3'000, "2025-03-02");
    insert("UPDATE delivery_note_items SET actual_unit_cost = 1000 WHERE dn_id = ?1", mar_dn);
    // March earns 3'000 - 1'000 = 2'000, so profit is 1'500 since February and 2'000 since March.
    // The difference is -500, which a clamp at zero would hide.
    const DashboardData feb = load(request(UserRole::Manager, DashboardPeriod::LastMonth));
    EXPECT_EQ(feb.stats.delivered_value_excl_vat, 1'000);
    EXPECT_EQ(feb.stats.gross_profit, -500);  // a loss stays a loss
    // Every figure that is not of the period comes from the current pass.
    EXPECT_EQ(feb.stats.uninvoiced_delivery_count, 2);
    EXPECT_EQ(feb.stats.customer_count, 1);
    (void)feb_so;
    (void)mar_so;
}

TEST_F(DashboardLoadTest, RecentListsByRole) {
    // Ten newest quotations of u-7, three of them superseded, and older ones.
    for (int i = 0; i < 4; ++i) quote(fmt::format("OLD-{}", i), "draft");
    // The remainder test marks BG-1, BG-4 and BG-7 as superseded. Seven of these ten are left, so
    // the list of eight has to reach back to OLD-3.
    for (int i = 0; i < 10; ++i) quote(fmt::format("BG-{}", i), i % 3 == 1 ? "superseded" : "sent");
    quote("OTHER", "draft", "u-8");
    const DashboardData sales = load(request(UserRole::Sales, DashboardPeriod::ThisMonth, "u-7"));
    ASSERT_EQ(sales.recent_quotes.size(), 8u);
    std::vector<std::string> codes;
    for (const auto& q : sales.recent_quotes) codes.push_back(q.quote_code);
    EXPECT_EQ(codes, (std::vector<std::string>{"BG-9", "BG-8", "BG-6", "BG-5", "BG-3", "BG-2", "BG-0", "OLD-3"}));
    EXPECT_TRUE(sales.recent_purchase_orders.empty());
    // Admin is not tied to an owner, so the quotation of u-8, inserted last, comes first.
    EXPECT_EQ(load(request(UserRole::Admin, DashboardPeriod::ThisMonth)).recent_quotes.front().quote_code, "OTHER");
    // A Sales user without an id sees none.
    EXPECT_TRUE(load(request(UserRole::Sales, DashboardPeriod::ThisMonth)).recent_quotes.empty());

    for (int i = 0; i < 10; ++i) {
        test_support::PurchaseOrderRow po;
        po.po_code = fmt::format("PO-{}", i);
        add_po(po);
    }
    const DashboardData buyer = load(request(UserRole::Purchasing, DashboardPeriod::ThisMonth));
    EXPECT_TRUE(buyer.recent_quotes.empty());
    // Ten orders exist and the list stops at eight, newest first, so PO-1 and PO-0 drop out.
    ASSERT_EQ(buyer.recent_purchase_orders.size(), 8u);
    EXPECT_EQ(buyer.recent_purchase_orders.front().po_code, "PO-9");
    EXPECT_EQ(buyer.recent_purchase_orders.back().po_code, "PO-2");
}

TEST_F(DashboardLoadTest, FailuresEndTheLoadButNotTheLowStockCount) {
    const std::int64_t item = add_catalog_item("A", "A", 1);
    // The minimum of 3 is what makes the item count as low on stock.
    insert("UPDATE catalog_items SET min_stock_qty = 3 WHERE id = ?1", item);
    EXPECT_EQ(load(request(UserRole::Admin, DashboardPeriod::ThisMonth)).low_stock_count, 1);

    // A damaged quotation list fails the load with the database's error.
    exec("ALTER TABLE quotes RENAME TO quotes_gone;");
    // Calls the loader directly, since load() would report the expected failure as a failed check.
    auto failed = load_dashboard_data(request(UserRole::Admin, DashboardPeriod::AllTime));
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().message.empty());
    // The table must be back before the next step, so that the renamed column is the only damage
    // left.
    exec("ALTER TABLE quotes_gone RENAME TO quotes;");

    // Purchasing reads no quotation, so only the figures can fail it; the
    // low-stock count failing is no failure.
    exec("ALTER TABLE catalog_items RENAME COLUMN min_stock_qty TO min_gone;");
    auto buyer = load_dashboard_data(request(UserRole::Purchasing, DashboardPeriod::ThisMonth));
    ASSERT_TRUE(buyer) << buyer.error().message;
    EXPECT_EQ(buyer->low_stock_count, 0);
}

TEST_F(DashboardLoadTest, TheTwoStepsCarryTheFiguresOfOneWholeLoad) {
    const std::int64_t customer = add_customer("Khách");
    // With no days of credit the January delivery is already overdue, which gives the one overdue
    // customer expected below.
    insert("UPDATE customers SET payment_terms_days = 0 WHERE id = ?1", customer);
    delivered_order(customer, 2'000, "2025-01-10");
    // An order without a customer and a purchase order without a supplier:
    // their open balances reach the totals through the second step.
    const auto [walk_in, walk_in_note] = delivered_order(customer, 500, "2025-01-11");
    // The link is cleared on the order and on its note, so neither leads back to the customer.
    insert("UPDATE sales_orders SET customer_id = NULL WHERE id = ?1", walk_in);
    insert("UPDATE delivery_notes SET customer_id = NULL WHERE id = ?1", walk_in_note);
    test_support::PurchaseOrderRow po;
    po.status = "received";
    test_support::PurchaseLineRow bought;
    // Two received at 300 without VAT make the payable of 600 expected below.
    bought.ordered_qty = bought.received_qty = 2;
    bought.unit_cost = 300;
    bought.vat_percent = 0;
    add_po_line(add_po(po), bought);
    // Open balances do not depend on the period, so the same totals are expected on each round.
    for (DashboardPeriod p : {DashboardPeriod::ThisMonth, DashboardPeriod::LastMonth, DashboardPeriod::AllTime}) {
        const DashboardLoadRequest r = request(UserRole::Admin, p);
        auto first = load_dashboard_first_step(r);
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->data.later_figures_pending);
        // Zero here means not yet worked out, as the pending flag says. The second step brings it
        // to 2'000 + 500 = 2'500.
        EXPECT_EQ(first->data.stats.ar_outstanding, 0);
        // The second step needs the first one's result and the same request; together they must
        // equal a single load.
        auto second = load_dashboard_second_step(r, *first);
        ASSERT_TRUE(second);
        EXPECT_FALSE(second->later_figures_pending);
        const DashboardData whole = load(r);
        EXPECT_EQ(second->stats, whole.stats) << static_cast<int>(p);
        EXPECT_EQ(whole.stats.ar_outstanding, 2'500);
        EXPECT_EQ(whole.stats.overdue_customer_count, 1);
        EXPECT_EQ(whole.stats.ap_outstanding, 600);
        EXPECT_EQ(first->data.stats.ap_outstanding, 0);
    }
}

}  // namespace
}  // namespace zarem::b2b
