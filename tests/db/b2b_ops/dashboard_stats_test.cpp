/*
 * Checks the dashboard figures by filling a database with quotations, orders, notes, vouchers and
 * purchase orders and comparing the loaded DashboardStats with amounts worked out by hand. Rows go
 * in through the fixture's add_ helpers, and SQL updates then adjust them. Most tests read the
 * figures back through stats(), which runs the whole load for a role, a user and an optional start
 * date. The figures are totals over the stored rows, so table-driven tests delete the rows that
 * matter between cases. The last tests call the two halves of the load directly, and there the
 * first half's result has to be handed to the second.
 */
#include "db/b2b_ops/dashboard_stats.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "finance_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::DeliveryNoteRow;
using test_support::FinanceTest;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::PurchaseLineRow;
using test_support::PurchaseOrderRow;
using test_support::StatementCounter;
using test_support::VoucherRow;

using Field = std::int64_t DashboardStats::*;
// Pairs a member pointer with its spelling, so one loop can check each figure and still name it in
// the failure text. The name is also a key: the zero lists of the role test are matched against it
// as text.
struct NamedField {
    const char* name;
    Field field;
};
// The # operator makes the text from the member name itself, so the two stay in step when a field
// is renamed. The zero lists are plain strings the compiler can't check: a name there that matches
// no entry leaves its field in the group compared with Admin.
#define ZF(f) NamedField{#f, &DashboardStats::f}
// The size has to match the entries. A larger size would fill the rest with a null name and a null
// member pointer, which the loops would then dereference; a smaller one doesn't compile. A figure
// added to DashboardStats needs an entry here before the role test looks at it.
const std::array<NamedField, 28> kFields{{
    ZF(total_quotes), ZF(approved_quotes), ZF(pending_quotes), ZF(approved_revenue), ZF(customer_count),
    ZF(catalog_item_count), ZF(sales_order_count), ZF(sales_order_value), ZF(delivered_value_incl_vat),
    ZF(delivered_value_excl_vat), ZF(ar_collected), ZF(ar_outstanding), ZF(ap_outstanding), ZF(ap_paid),
    ZF(gross_profit), ZF(pending_sourcing_count), ZF(pending_approval_count), ZF(expiring_quotes_count),
    ZF(expiring_reservation_count), ZF(backorder_demand_count), ZF(shortage_line_count),
    ZF(open_purchase_order_count), ZF(uninvoiced_delivery_count), ZF(open_rma_count), ZF(overdue_customer_count),
    ZF(overdue_supplier_count), ZF(pending_deposit_order_count), ZF(pending_dispatch_count),
}};
#undef ZF

// Tests fill this by position, as in {"BG-1", 1, "approved", "2025-03-01", "", 700, ""}, so the
// member order is part of the contract. Swapping two of the neighbouring strings would still
// compile and put values into the wrong columns.
struct QuoteRow {
    std::string code;
    int version = 1;
    std::string status = "draft";
    std::string issue_date = "2025-03-01";
    std::string valid_until;
    std::int64_t total_amount = 0;
    std::string created_by_id;
};

class DashboardStatsTest : public FinanceTest {
protected:
    // A failed load records a test failure with its message and yields a zeroed struct, so the
    // test runs on instead of stopping. Expectations of 0 can then still pass, which is why the
    // recorded failure matters. The streamed message is evaluated only when the check fails, so
    // error() isn't called on a good result.
    DashboardStats stats(UserRole role, std::string_view user = "", std::optional<std::string_view> since = {}) {
        auto r = load_dashboard_stats(shared, role, user, since);
        EXPECT_TRUE(r) << r.error().message;
        return r ? *r : DashboardStats{};
    }
    // The returned row id is what a sales order stores in quote_id, which is how a test ties an
    // order to a quotation's owner.
    std::int64_t add_quote_row(const QuoteRow& q) {
        return insert(
            "INSERT INTO quotes (quote_code, version, status, issue_date, valid_until, total_amount, "
            "created_by_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            q.code, q.version, q.status, q.issue_date, q.valid_until, q.total_amount, q.created_by_id);
    }
    // One order line of `line_total`, delivered `qty` on one note.
    struct Delivered {
        std::int64_t so, line, dn;
    };
    // Rows are added in the order of their references: the order's id goes into the line and the
    // note, and those two ids go into the note line. `ordered` must not be 0, because the unit
    // price divides by it. Passing nullopt as the customer gives a walk-in order.
    Delivered deliver(std::optional<std::int64_t> customer, std::int64_t line_total, double ordered, double qty,
                      std::int64_t unit_cost, const std::string& created_by = "", std::int32_t vat = 10,
                      std::int64_t discount = 0, const std::string& date = "2025-03-02") {
        OrderRow o;
        o.so_code = fresh_code("SO-D-");
        o.customer_id = customer;
        o.subtotal = line_total;
        o.discount_amount = discount;
        // Carries neither discount nor VAT. With a discount of 1'000 on a line of 1'000 the order
        // still has a total of 1'000, while the tests expect a delivered value of 0, so that
        // figure can't be read from this column.
        o.total_amount = line_total;
        o.created_by_id = created_by;
        const std::int64_t so = add_order(o);
        LineRow l;
        l.ordered_qty = ordered;
        l.line_total = line_total;
        // The division is done in double and the cast drops any fraction: 1'000 over 5 gives 200,
        // and 1'000 over 3 would give 333. line_total keeps the exact amount.
        l.unit_price = static_cast<std::int64_t>(line_total / ordered);
        l.net_unit_price = l.unit_price;
        l.vat_percent = vat;
        const std::int64_t line = add_line(so, l);
        DeliveryNoteRow n;
        n.so_id = so;
        n.customer_id = customer;
        n.delivery_date = date;
        const std::int64_t dn = add_note(n);
        const std::int64_t dni = add_note_line(dn, line, qty);
        // The cost is set per unit on the note line, so it scales with what stays delivered: at
        // 300 a unit, two delivered and one returned cost 300.
        insert("UPDATE delivery_note_items SET actual_unit_cost = ?1 WHERE id = ?2", unit_cost, dni);
        return {so, line, dn};
    }

    // Documents that make every figure of a management pass non-zero, most
    // of them owned by the Sales user "u-7".
    void fill_every_figure() {
        const std::int64_t customer = add_customer("Khách Nợ");
        // With zero payment days, moving the note back to 2025-01-02 further down puts this
        // customer's debt past due, which overdue_customer_count needs.
        insert("UPDATE customers SET payment_terms_days = 0 WHERE id = ?1", customer);
        const std::int64_t item = add_catalog_item("LOW", "Cảm biến", 2);
        insert("UPDATE catalog_items SET min_stock_qty = 5 WHERE id = ?1", item);
        add_quote_row({"BG-1", 1, "approved", "2025-03-01", "", 5'000'000, "u-7"});
        // One row serves three figures: open quotations, those waiting for approval, and those
        // about to expire, since 2025-03-10 lies between 2025-03-07 and 2025-03-14, the ends
        // tested in OnlyTheNewestVersionOfAQuotationCounts.
        add_quote_row({"BG-2", 1, "pending_approval", "2025-03-01", "2025-03-10", 100, "u-7"});
        const Delivered d = deliver(customer, 1'000'000, 1, 1, 400'000, "u-7");
        insert("UPDATE delivery_notes SET delivery_date = '2025-01-02' WHERE id = ?1", d.dn);
        // The expiry alone isn't enough for expiring_reservation_count: an order with nothing
        // reserved is left out. The reserved_qty of 1 on the line added below supplies that part.
        insert("UPDATE sales_orders SET deposit_required = 500000, deposit_status = 'unpaid', "
               "reservation_expires_at = '2025-03-07T20:00:00Z' WHERE id = ?1",
               d.so);
        // A second line short of stock keeps the order open with a shortage.
        LineRow short_line;
        short_line.sku = "LOW";
        short_line.catalog_item_id = item;
        short_line.ordered_qty = 10;
        short_line.reserved_qty = 1;
        add_line(d.so, short_line);
        // Paying in part keeps both sides non-zero: 100'000 is collected, and the rest of the
        // 1'100'000 due with VAT stays outstanding. A full payment would empty ar_outstanding for
        // this customer.
        add_voucher({.direction = "ar", .ref_type = "so", .ref_id = d.so, .amount = 100'000});
        DeliveryNoteRow waiting;
        waiting.so_id = d.so;
        waiting.status = "pending_dispatch";
        add_note(waiting);
        deliver(std::nullopt, 300'000, 1, 1, 100'000, "u-7");  // a walk-in order, unpaid
        insert("INSERT INTO sourcing_requests (item_name, requested_by_id) VALUES ('Van', 'u-7')");
        add_ticket("warranty", "received", d.so, std::nullopt, customer, 0);
        const std::int64_t supplier = add_supplier("NCC Nợ");
        PurchaseOrderRow po;
        po.supplier_id = supplier;
        // A due date in the past makes the supplier overdue, provided a balance remains. The goods
        // receipt of 2'000'000 against a payment of 50'000 below leaves one, and the payment also
        // gives ap_paid a value.
        po.ap_due_date = "2025-02-01";
        po.total_amount = 2'000'000;
        const std::int64_t po_id = add_po(po);
        PurchaseLineRow pl;
        pl.ordered_qty = 2;
        pl.received_qty = 2;
        pl.unit_cost = 1'000'000;
        pl.line_total = 2'000'000;
        add_po_line(po_id, pl);
        add_receipt(po_id, "2025-02-01", 2'000'000, "[]");
        add_voucher({.direction = "ap", .ref_type = "po", .ref_id = po_id, .amount = 50'000});
    }
};

TEST_F(DashboardStatsTest, EmptyDatabaseGivesZeroInEveryField) {
    // The pass with Sales and an empty user is included on purpose: it takes a shorter route
    // through the load, as the statement counts of the next test show, and must still give zeros.
    for (UserRole role : {UserRole::Admin, UserRole::Manager, UserRole::Sales, UserRole::Purchasing,
                          UserRole::Accountant}) {
        for (std::string_view user : {"", "u-7"}) {
            EXPECT_EQ(stats(role, user), DashboardStats{}) << user_role_code(role) << " '" << user << "'";
            EXPECT_EQ(stats(role, user, "2025-03-01"), DashboardStats{}) << user_role_code(role);
        }
    }
    // A fallback of -1 keeps a failed read apart from a true count of 0.
    EXPECT_EQ(count_low_stock_items(shared).value_or(-1), 0);
}

TEST_F(DashboardStatsTest, EachRoleGetsItsFiguresAndRunsOnlyItsSteps) {
    fill_every_figure();
    // This result is the yardstick for the other roles. If a figure were 0 here, comparing a role
    // with it would not tell a figure that was loaded from one that was left out, so the loop
    // below first insists that each is non-zero.
    const DashboardStats admin = stats(UserRole::Admin);
    for (const auto& f : kFields) EXPECT_NE(admin.*(f.field), 0) << "admin " << f.name;

    // `zero` lists what a role must not see; fields outside the list must equal Admin's value
    // exactly. That works for Sales because the orders, quotations and sourcing request were all
    // created by "u-7", while the ticket belongs to that user through its order.
    struct Case {
        UserRole role;
        const char* user;
        std::vector<std::string> zero;  // the fields that must be 0, every other one as for Admin
        int statements;                 // of the locked half
    };
    const std::vector<std::string> sales_zero{"ap_outstanding", "ap_paid", "gross_profit",
                                              "backorder_demand_count", "shortage_line_count",
                                              "open_purchase_order_count", "overdue_supplier_count"};
    const std::vector<std::string> purchasing_zero{"approved_revenue", "sales_order_value",
                                                   "delivered_value_incl_vat", "delivered_value_excl_vat",
                                                   "ar_collected", "ar_outstanding", "gross_profit",
                                                   "overdue_customer_count"};
    std::vector<std::string> nobody_zero;
    // Built from kFields instead of written out, so a new figure is expected to be 0 for an
    // unidentified Sales user unless it is exempted here. The customer and item counts are exempt
    // because they don't depend on ownership.
    for (const auto& f : kFields)
        if (std::string(f.name) != "customer_count" && std::string(f.name) != "catalog_item_count")
            nobody_zero.push_back(f.name);
    // Admin: quotations, customers, items, the tolerance read, orders with
    // their reservation and deposit counts, delivered lines, receipts,
    // supplier payments, walk-in lines with their receipts and credits,
    // walk-in PO lines and goods receipts (no payable, so no payment read),
    // sourcing, the note counts, RMA, open POs.
    // Sales: no supplier payments, PO reads or open POs. Purchasing: no
    // delivered lines, receipts or walk-in orders. A Sales user whose
    // orders owe nothing reads no receipts or credits for them.
    const std::vector<Case> cases{
        {UserRole::Admin, "", {}, 17},
        {UserRole::Manager, "", {}, 17},
        {UserRole::Accountant, "", {}, 17},
        {UserRole::Sales, "u-7", sales_zero, 13},
        {UserRole::Sales, " U-7 ", sales_zero, 13},
        {UserRole::Purchasing, "", purchasing_zero, 12},
        {UserRole::Sales, "", nobody_zero, 2},
        {UserRole::Sales, "__online_signed_out__", nobody_zero, 11},
    };
    // The counts follow from Admin's 17 statements: Sales drops four and runs 13, Purchasing drops
    // five and runs 12. A Sales user who owns nothing drops two more and runs 11, whereas an empty
    // user stops after the customer and item counts, hence 2. " U-7 " must behave as "u-7", so
    // padding and case are ignored.
    for (const auto& c : cases) {
        const std::string label = fmt::format("role {} user '{}'", user_role_code(c.role), c.user);
        const DashboardStats s = stats(c.role, c.user);
        for (const auto& f : kFields) {
            const bool zero = std::find(c.zero.begin(), c.zero.end(), f.name) != c.zero.end();
            if (zero)
                EXPECT_EQ(s.*(f.field), 0) << label << " " << f.name;
            else
                EXPECT_EQ(s.*(f.field), admin.*(f.field)) << label << " " << f.name;
        }
        // Created after the stats() call above, so that the figures loaded there don't enter the
        // count.
        StatementCounter counter(shared);
        ASSERT_TRUE(load_dashboard_stats_first_half(shared, c.role, c.user, std::nullopt)) << label;
        EXPECT_EQ(counter.count(), c.statements) << label;
    }
}

TEST_F(DashboardStatsTest, SalesUsersCountOnlyTheirOwnDocuments) {
    const std::int64_t customer = add_customer("Khách");
    // Stored as "U-7" but looked up as "u-7", so the creator's case must not matter either.
    const std::int64_t own_quote = add_quote_row({"BG-7", 1, "approved", "2025-03-01", "", 100, "U-7"});
    add_quote_row({"BG-8", 1, "approved", "2025-03-01", "", 900, "u-8"});
    // Owned directly, through the quotation (no creator), and the other user's.
    const Delivered direct = deliver(customer, 1'000, 1, 1, 0, "u-7");
    const Delivered via_quote = deliver(customer, 2'000, 1, 1, 0, "");
    insert("UPDATE sales_orders SET quote_id = ?1 WHERE id = ?2", own_quote, via_quote.so);
    // All three orders share one customer. Filtering by customer would therefore give "u-7" this
    // order's 40'000 as well; the filter has to work order by order.
    const Delivered other = deliver(customer, 40'000, 1, 1, 0, "u-8");
    for (std::int64_t so : {direct.so, via_quote.so, other.so}) {
        DeliveryNoteRow waiting;
        waiting.so_id = so;
        waiting.status = "pending_dispatch";
        add_note(waiting);
    }
    // Three tickets cover the ownership paths: this one belongs to "u-8" through the order, the
    // next to "u-7" through the last argument, and the "rtv" one is hidden from Sales even though
    // "u-7" is named on it. Admin sees all 3.
    add_ticket("warranty", "received", other.so, std::nullopt, customer, 0);
    add_ticket("warranty", "received", std::nullopt, std::nullopt, customer, 0, "u-7");
    add_ticket("rtv", "received", std::nullopt, std::nullopt, customer, 0, "u-7");
    // The 5'000 is on the other user's order. Although the customer is the same, it must not
    // reduce what the "u-7" orders owe: 1'000 + 2'000 plus 10 % VAT is 3'300, less the 300
    // received on the direct order.
    add_voucher({.direction = "ar", .ref_type = "so", .ref_id = other.so, .partner_id = customer, .amount = 5'000});
    add_voucher({.direction = "ar", .ref_type = "so", .ref_id = direct.so, .partner_id = customer, .amount = 300});

    for (std::string_view user : {"u-7", "  U-7\t"}) {
        const DashboardStats s = stats(UserRole::Sales, user);
        EXPECT_EQ(s.total_quotes, 1) << user;
        EXPECT_EQ(s.approved_revenue, 100) << user;
        EXPECT_EQ(s.sales_order_count, 2) << user;
        EXPECT_EQ(s.delivered_value_excl_vat, 3'000) << user;
        EXPECT_EQ(s.pending_dispatch_count, 2) << user;
        EXPECT_EQ(s.uninvoiced_delivery_count, 2) << user;
        EXPECT_EQ(s.open_rma_count, 1) << user;  // his own ticket without order; never an RTV for Sales
        EXPECT_EQ(s.ar_collected, 300) << user;
        EXPECT_EQ(s.ar_outstanding, 3'300 - 300) << user;
    }
    const DashboardStats other_user = stats(UserRole::Sales, "u-8");
    EXPECT_EQ(other_user.sales_order_count, 1);
    EXPECT_EQ(other_user.open_rma_count, 1);
    const DashboardStats admin = stats(UserRole::Admin);
    EXPECT_EQ(admin.sales_order_count, 3);
    EXPECT_EQ(admin.open_rma_count, 3);
    // Customers aren't divided by owner, so a Sales user gets the full count.
    EXPECT_EQ(stats(UserRole::Sales, "u-7").customer_count, 1);

    // Spaces are trimmed before the user is tested for being empty. Without that, "   " would be
    // taken for a real id; here it gives the same result as no user, with just the customer count
    // filled.
    const DashboardStats blank = stats(UserRole::Sales, "   ");
    DashboardStats expected_blank;
    expected_blank.customer_count = 1;
    EXPECT_EQ(blank, expected_blank);
}

TEST_F(DashboardStatsTest, OnlyTheNewestVersionOfAQuotationCounts) {
    // Version 1 approved under a draft version 2: one quotation, a draft.
    add_quote_row({"BG-1", 1, "approved", "2025-03-01", "", 700, ""});
    // The draft replaces version 1 entirely, so the 700 approved there must not reach
    // approved_revenue. The one approved quotation left is BG-7 with an amount of 0, which is why
    // the revenue below is 0 while the count is 1.
    add_quote_row({"BG-1", 2, "draft", "2025-03-01", "", 800, ""});
    // Superseded rows never count, nor do they hide the version below.
    add_quote_row({"BG-2", 1, "pending_approval", "2025-03-01", "", 0, ""});
    add_quote_row({"BG-2", 2, "superseded", "2025-03-01", "", 0, ""});
    // The expiry window includes both of its ends; an expired one is out.
    add_quote_row({"BG-3", 1, "sent", "2025-02-01", "2025-03-07", 0, ""});
    add_quote_row({"BG-4", 1, "negotiating", "2025-02-01", "2025-03-14", 0, ""});
    add_quote_row({"BG-5", 1, "sent", "2025-02-01", "2025-03-06", 0, ""});
    add_quote_row({"BG-6", 1, "sent", "2025-02-01", "2025-03-15", 0, ""});
    add_quote_row({"BG-7", 1, "approved", "2025-02-01", "2025-03-08", 0, ""});  // not open

    const DashboardStats all = stats(UserRole::Admin);
    // Nine rows give seven quotations, one per code. Six are open, BG-1 to BG-6, and BG-2 counts
    // through its version 1 as the one waiting for approval. Just BG-3 and BG-4 expire inside the
    // window.
    EXPECT_EQ(all.total_quotes, 7);
    EXPECT_EQ(all.approved_quotes, 1);
    EXPECT_EQ(all.approved_revenue, 0);
    EXPECT_EQ(all.pending_quotes, 6);
    EXPECT_EQ(all.pending_approval_count, 1);
    EXPECT_EQ(all.expiring_quotes_count, 2);

    struct Since {
        std::optional<std::string_view> since;
        std::int64_t total;
    };
    // BG-1 and BG-2 are issued on 2025-03-01 and the others in February, so a start on that day
    // gives 2 and one day later gives 0; the start date itself is included. A time part is cut
    // off, padding is trimmed, and a blank start means no limit, the same as nullopt.
    for (const Since& c : std::vector<Since>{{"2025-03-01", 2},
                                             {"2025-03-01T08:00:00", 2},
                                             {"  2025-03-01 ", 2},
                                             {"   ", 7},
                                             {std::nullopt, 7},
                                             {"2025-03-02", 0}}) {
        const DashboardStats s = stats(UserRole::Admin, "", c.since);
        EXPECT_EQ(s.total_quotes, c.total) << (c.since ? std::string(*c.since) : "none");
        EXPECT_EQ(s.pending_quotes, 6) << "open quotations ignore the period";
    }
    EXPECT_EQ(normalize_dashboard_since("2026-11-01T08:00:00"), "2026-11-01");
    // Byte ten inside a character: kept whole rather than cut in two.
    EXPECT_EQ(normalize_dashboard_since("2026-11-0\xc3\xa1x"), "2026-11-0\xc3\xa1x");
}

TEST_F(DashboardStatsTest, DeliveredValueAndGrossProfit) {
    // Revenue is the line's share that stays delivered, less the order discount; VAT goes on top
    // and cost comes off. "half returned" keeps 1 of 2: 500 without VAT, 550 with it, and a profit
    // of 500 - 300 = 200. Returning 6 of 5 stops at 0 instead of turning negative. A full discount
    // removes the revenue but not the cost, so the profit may fall below 0, here to -250.
    struct Case {
        const char* name;
        std::int64_t line_total;
        double ordered, delivered, returned;
        std::int64_t unit_cost, discount;
        std::int64_t excl, incl, profit;
    };
    const std::vector<Case> cases{
        {"whole line", 1'000, 1, 1, 0, 600, 0, 1'000, 1'100, 400},
        {"half returned", 1'000, 2, 2, 1, 300, 0, 500, 550, 200},
        {"returned in full", 1'000, 5, 5, 5, 100, 0, 0, 0, 0},
        {"returned beyond", 1'000, 5, 5, 6, 100, 0, 0, 0, 0},
        {"fully discounted", 1'000, 1, 1, 0, 250, 1'000, 0, 0, -250},
    };
    for (const auto& c : cases) {
        // Child tables are emptied before the tables they refer to, an order that also holds when
        // foreign keys are enforced. Customers from earlier cases stay, since no customer count is
        // checked here.
        exec("DELETE FROM delivery_note_items; DELETE FROM delivery_notes; DELETE FROM sales_order_items; "
             "DELETE FROM sales_orders;");
        const std::int64_t customer = add_customer(c.name);
        const Delivered d = deliver(customer, c.line_total, c.ordered, c.delivered, c.unit_cost, "u-7", 10, c.discount);
        insert("UPDATE delivery_note_items SET returned_qty = ?1 WHERE dn_id = ?2", c.returned, d.dn);
        const DashboardStats s = stats(UserRole::Manager);
        EXPECT_EQ(s.delivered_value_excl_vat, c.excl) << c.name;
        EXPECT_EQ(s.delivered_value_incl_vat, c.incl) << c.name;
        EXPECT_EQ(s.gross_profit, c.profit) << c.name;
        // The same delivery read as Sales: the delivered value is shown, but the profit stays 0
        // even in the cases where a manager sees one.
        const DashboardStats sales = stats(UserRole::Sales, "u-7");
        EXPECT_EQ(sales.delivered_value_excl_vat, c.excl) << c.name;
        EXPECT_EQ(sales.gross_profit, 0) << c.name;
    }
    // Notes waiting for dispatch or cancelled deliver nothing.
    exec("UPDATE delivery_notes SET status = 'pending_dispatch'");
    EXPECT_EQ(stats(UserRole::Admin).delivered_value_incl_vat, 0);
}

TEST_F(DashboardStatsTest, CollectionsAndSupplierPayments) {
    const std::int64_t customer = add_customer("Khách");
    const Delivered own = deliver(customer, 10'000'000, 1, 1, 0, "u-7");
    const Delivered other = deliver(customer, 10'000'000, 1, 1, 0, "u-8");
    // Vouchers here that name no payment date rely on the row's default falling on or after
    // 2025-03-01, because the period totals below include them.
    add_voucher({.direction = "ar", .ref_type = "so", .ref_id = own.so, .amount = 1'000});
    // An empty status is taken as a live voucher, so the 50 counts. Just below, the voided voucher
    // and the two offset methods are left out, and " Offset " shows that the method is compared
    // without regard to padding or case.
    add_voucher({.direction = "ar", .ref_type = "so", .ref_id = own.so, .amount = 50, .status = ""});
    add_voucher({.direction = "ar_refund", .ref_type = "so", .ref_id = own.so, .amount = 200});
    add_voucher({.direction = "ar", .ref_type = "so", .ref_id = own.so, .amount = 7'000, .status = "voided"});
    add_voucher({.direction = "ar", .ref_type = "so", .ref_id = own.so, .amount = 7'000, .method = " Offset "});
    add_voucher({.direction = "ar", .ref_type = "so", .ref_id = own.so, .amount = 7'000, .method = "cn_offset"});
    add_voucher({.direction = "ar", .ref_type = "so", .ref_id = own.so, .amount = 9'000, .payment_date = "2025-02-01"});
    // One receipt split between both users' orders.
    const std::int64_t split = add_voucher({.direction = "ar", .ref_type = "customer", .ref_id = customer,
                                            .amount = 3'000});
    add_allocation(split, "so", own.so, 1'000);
    add_allocation(split, "so", other.so, 2'000);
    add_voucher({.direction = "ar", .ref_type = "so", .ref_id = other.so, .amount = 4'000});

    // Admin takes the split receipt whole, as 3'000, and arrives at 7'850. For "u-7" only the
    // 1'000 allocated to that user's order counts, which gives 1'850. Without a start date the
    // 9'000 from February joins in.
    EXPECT_EQ(stats(UserRole::Admin, "", "2025-03-01").ar_collected, 1'000 + 50 - 200 + 3'000 + 4'000);
    EXPECT_EQ(stats(UserRole::Admin).ar_collected, 1'000 + 50 - 200 + 3'000 + 4'000 + 9'000);
    EXPECT_EQ(stats(UserRole::Sales, "u-7", "2025-03-01").ar_collected, 1'000 + 50 - 200 + 1'000);
    // Refunds beyond the receipts: never below 0.
    add_voucher({.direction = "ar_refund", .ref_type = "so", .ref_id = own.so, .amount = 100'000});
    EXPECT_EQ(stats(UserRole::Sales, "u-7").ar_collected, 0);
    EXPECT_EQ(stats(UserRole::Admin).ar_collected, 0);

    const std::int64_t supplier = add_supplier("NCC");
    PurchaseOrderRow live;
    live.supplier_id = supplier;
    const std::int64_t live_po = add_po(live);
    // Copied before anything is changed, so both purchase orders have the same supplier and differ
    // in status alone.
    PurchaseOrderRow dead = live;
    dead.status = "cancelled";
    const std::int64_t dead_po = add_po(dead);
    add_voucher({.direction = "ap", .ref_type = "po", .ref_id = live_po, .amount = 1'000});
    add_voucher({.direction = "ap", .ref_type = "po", .ref_id = dead_po, .amount = 9'000});
    // Paid on the supplier's account without any allocation, so no cancelled order can take a part
    // of it and the full 500 counts.
    add_voucher({.direction = "ap", .ref_type = "supplier", .ref_id = supplier, .amount = 500});
    const std::int64_t shared_pay =
        add_voucher({.direction = "ap", .ref_type = "supplier", .ref_id = supplier, .amount = 2'000});
    // The part allocated to the cancelled order is taken off: 2'000 - 800 leaves 1'200.
    add_allocation(shared_pay, "po", live_po, 1'200);
    add_allocation(shared_pay, "po", dead_po, 800);
    const std::int64_t mostly_dead =
        add_voucher({.direction = "ap", .ref_type = "supplier", .ref_id = supplier, .amount = 100});
    // More is allocated to the cancelled order than was paid. The remainder of 100 - 300 must stop
    // at 0 for this payment; carried on as -200, it would pull the total from 2'700 down to 2'500.
    add_allocation(mostly_dead, "po", dead_po, 300);
    add_voucher({.direction = "ap", .ref_type = "po", .ref_id = live_po, .amount = 9'000, .status = "voided"});
    EXPECT_EQ(stats(UserRole::Purchasing).ap_paid, 1'000 + 500 + 1'200);
    EXPECT_EQ(stats(UserRole::Accountant).ap_paid, 1'000 + 500 + 1'200);
    EXPECT_EQ(stats(UserRole::Sales, "u-7").ap_paid, 0);
}

TEST_F(DashboardStatsTest, WalkInReceivables) {
    struct Case {
        const char* name;
        std::int64_t receipts, credit_notes, expected;
    };
    // One order of 1.000 + 10 % VAT, delivered in full, without a customer.
    const std::vector<Case> cases{
        {"unpaid", 0, 0, 1'100},
        {"part paid", 400, 0, 700},
        {"paid with a credit note", 600, 500, 0},
        {"overpaid", 5'000, 0, 0},
    };
    for (const auto& c : cases) {
        exec("DELETE FROM payment_records; DELETE FROM rma_tickets; DELETE FROM delivery_note_items; "
             "DELETE FROM delivery_notes; DELETE FROM sales_order_items; DELETE FROM sales_orders;");
        const Delivered d = deliver(std::nullopt, 1'000, 1, 1, 0);
        // Adds a constant 2'200 (2'000 plus VAT) and shows that the floor of 0 applies order by
        // order. In the overpaid case the surplus on the first order must not settle this one: a
        // floor on the sum alone would give 0 instead of 2'200.
        deliver(std::nullopt, 2'000, 1, 1, 0);  // a second walk-in order, unpaid
        if (c.receipts) add_voucher({.direction = "ar", .ref_type = "so", .ref_id = d.so, .amount = c.receipts});
        // The credit note is tied to the order and reduces the debt as a receipt does: 1'100 - 600
        // - 500 = 0.
        if (c.credit_notes) add_ticket("sales_return_good", "received", d.so, d.dn, std::nullopt, c.credit_notes);
        // Returns are not deducted from what a walk-in order owes.
        insert("UPDATE delivery_note_items SET returned_qty = 1 WHERE dn_id = ?1", d.dn);
        EXPECT_EQ(stats(UserRole::Admin).ar_outstanding, c.expected + 2'200) << c.name;
    }
    // The last case's unpaid order is still stored, so this 0 comes from the role and not from an
    // empty database.
    EXPECT_EQ(stats(UserRole::Purchasing).ar_outstanding, 0);
}

TEST_F(DashboardStatsTest, WalkInPayables) {
    // Without a goods receipt the received quantity sets the debt: 2 × 1'000 plus VAT is 2'200.
    // With readable receipt lines these take over, so 1 × 1'000 gives 1'100 and the stored total
    // of 9'999 is ignored. If the lines can't be parsed, the receipt total of 1'000 is used with
    // VAT added, again 1'100. An overpayment ends at 0.
    struct Case {
        const char* name;
        double received_qty;
        std::optional<std::string> receipt_lines;  // none: no goods receipt
        std::int64_t receipt_total, paid, expected;
    };
    // A line of 2 × 1.000 at 10 % VAT on a purchase order without supplier.
    const std::vector<Case> cases{
        {"received without receipt", 2, std::nullopt, 0, 0, 2'200},
        {"nothing received", 0, std::nullopt, 0, 0, 0},
        {"receipt lines", 2, "[{\"po_item_id\":ITEM,\"sku\":\"SKU-1\",\"item_name\":\"x\",\"unit\":\"c\","
                            "\"received_qty\":1,\"rejected_qty\":0,\"unit_cost\":1000,\"line_value\":0}]",
         9'999, 0, 1'100},
        {"unreadable lines: total with the share of VAT", 2, "not json", 1'000, 0, 1'100},
        {"paid in part", 2, std::nullopt, 0, 700, 1'500},
        {"overpaid", 2, std::nullopt, 0, 9'000, 0},
    };
    for (const auto& c : cases) {
        exec("DELETE FROM payment_records; DELETE FROM goods_receipts; DELETE FROM purchase_order_items; "
             "DELETE FROM purchase_orders;");
        PurchaseOrderRow po;
        po.supplier_id = std::nullopt;
        po.supplier_name = "";
        const std::int64_t po_id = add_po(po);
        PurchaseLineRow l;
        l.ordered_qty = 2;
        l.received_qty = c.received_qty;
        l.unit_cost = 1'000;
        l.vat_percent = 10;
        const std::int64_t item = add_po_line(po_id, l);
        if (c.receipt_lines) {
            std::string json = *c.receipt_lines;
            // The line's id is known only once it has been inserted, so the JSON carries the
            // marker ITEM until then. The search is case-sensitive and passes over "po_item_id";
            // text without the marker, such as "not json", is left as it is.
            if (auto at = json.find("ITEM"); at != std::string::npos) json.replace(at, 4, std::to_string(item));
            add_receipt(po_id, "2025-03-01", c.receipt_total, json);
        }
        if (c.paid) add_voucher({.direction = "ap", .ref_type = "po", .ref_id = po_id, .amount = c.paid});
        EXPECT_EQ(stats(UserRole::Purchasing).ap_outstanding, c.expected) << c.name;
        EXPECT_EQ(stats(UserRole::Sales, "u-7").ap_outstanding, 0) << c.name;
    }
    // A VAT rate that is not an integer counts as 0.
    exec("UPDATE purchase_order_items SET vat_percent = 'mười'; DELETE FROM payment_records;");
    EXPECT_EQ(stats(UserRole::Admin).ap_outstanding, 2'000);
}

TEST_F(DashboardStatsTest, OpenWorkCounts) {
    clock.set_local("2025-03-07 10:00:00");  // 03:00 UTC: reservations up to 2025-03-08T03:00 count
    struct Reservation {
        std::string expires;
        double reserved;
        std::string status;
        bool counts;
    };
    // The limit is inclusive to the second: 03:00:00Z counts and 03:00:01Z doesn't. A reservation
    // that has already run out still counts, as there is no lower limit. A blank expiry, nothing
    // reserved or a delivered order each exclude the row.
    for (const auto& r : std::vector<Reservation>{{"2025-03-08T03:00:00Z", 1, "confirmed", true},
                                                   {"2025-03-06T00:00:00Z", 1, "partially_delivered", true},
                                                   {"2025-03-08T03:00:01Z", 1, "confirmed", false},
                                                   {"  ", 1, "confirmed", false},
                                                   {"2025-03-07T00:00:00Z", 0, "confirmed", false},
                                                   {"2025-03-07T00:00:00Z", 1, "delivered", false}}) {
        OrderRow o;
        o.so_code = fresh_code("SO-R-");
        o.status = r.status;
        o.reservation_expires_at = r.expires;
        const std::int64_t so = add_order(o);
        LineRow l;
        l.reserved_qty = r.reserved;
        add_line(so, l);
        EXPECT_EQ(stats(UserRole::Admin).expiring_reservation_count, r.counts ? 1 : 0) << r.expires;
        exec("DELETE FROM sales_order_items; DELETE FROM sales_orders;");
    }

    const std::int64_t customer = add_customer("Khách");
    struct Note {
        std::string status, einvoice_no;
        double returned;
        bool counts;
    };
    // A number made of spaces is the same as none, so such a note still waits for its invoice. In
    // the last row the single unit was returned, which leaves nothing to invoice.
    for (const auto& n : std::vector<Note>{{"delivered", "", 0, true},
                                           {"delivered", "  ", 0, true},
                                           {"delivered", "HD-1", 0, false},
                                           {"invoiced", "", 0, false},
                                           {"cancelled", "", 0, false},
                                           {"pending_dispatch", "", 0, false},
                                           {"delivered", "", 1, false}}) {
        const Delivered d = deliver(customer, 1'000, 1, 1, 0);
        insert("UPDATE delivery_notes SET status = ?1, einvoice_no = ?2 WHERE id = ?3", n.status, n.einvoice_no, d.dn);
        insert("UPDATE delivery_note_items SET returned_qty = ?1 WHERE dn_id = ?2", n.returned, d.dn);
        EXPECT_EQ(stats(UserRole::Accountant).uninvoiced_delivery_count, n.counts ? 1 : 0)
            << n.status << " '" << n.einvoice_no << "'";
        // Just the notes are cleared. The orders pile up over the cases, which does no harm
        // because the figure checked counts notes.
        exec("DELETE FROM delivery_note_items; DELETE FROM delivery_notes;");
    }

    struct Ticket {
        std::string type, status;
        int hold_released;
        bool counts;
    };
    // A resolved hot swap stays open until its hold is released, while a warranty ticket is
    // finished once resolved. Closing ends a hot swap even with the hold flag still at 0.
    for (const auto& t : std::vector<Ticket>{{"warranty", "received", 0, true},
                                             {"warranty", "resolved", 0, false},
                                             {"hot_swap", "resolved", 0, true},
                                             {"hot_swap", "resolved", 1, false},
                                             {"hot_swap", "closed", 0, false},
                                             {"warranty", "cancelled", 0, false}}) {
        const std::int64_t id = add_ticket(t.type, t.status, std::nullopt, std::nullopt, customer, 0);
        insert("UPDATE rma_tickets SET hold_released = ?1 WHERE id = ?2", t.hold_released, id);
        EXPECT_EQ(stats(UserRole::Manager).open_rma_count, t.counts ? 1 : 0) << t.type << " " << t.status;
        exec("DELETE FROM rma_tickets;");
    }

    struct Deposit {
        std::int64_t required, paid;
        std::optional<std::int64_t> tolerance;  // none: no settings row
        std::string status, override_by;
        bool counts;
    };
    // An order is pending when the amount paid plus the tolerance falls short of the amount
    // required: 950'000 + 50'000 just meets 1'000'000, while 949'999 misses it by one. Without a
    // settings row the same boundary holds, so the fallback is 50'000 too. A tolerance of -5
    // doesn't bring that fallback in, or 999'999 would pass. "Paid", "overridden" or a named
    // approver settles the order with nothing paid.
    for (const auto& d : std::vector<Deposit>{{1'000'000, 950'000, 50'000, "unpaid", "", false},
                                              {1'000'000, 949'999, 50'000, "unpaid", "", true},
                                              {1'000'000, 950'000, std::nullopt, "unpaid", "", false},
                                              {1'000'000, 949'999, std::nullopt, "partial", "", true},
                                              {1'000'000, 999'999, -5, "unpaid", "", true},
                                              {1'000'000, 0, 0, "Paid", "", false},
                                              {1'000'000, 0, 0, "overridden", "", false},
                                              {1'000'000, 0, 0, "unpaid", "Quản lý", false}}) {
        exec("DELETE FROM company_settings;");
        if (d.tolerance)
            insert("INSERT INTO company_settings (id, bank_fee_tolerance_vnd) VALUES (1, ?1)", *d.tolerance);
        OrderRow o;
        o.so_code = fresh_code("SO-C-");
        o.deposit_required = d.required;
        o.deposit_paid = d.paid;
        o.deposit_status = d.status;
        o.credit_override_by = d.override_by;
        add_order(o);
        EXPECT_EQ(stats(UserRole::Admin).pending_deposit_order_count, d.counts ? 1 : 0)
            << d.paid << " " << d.tolerance.value_or(-1) << " " << d.status;
        exec("DELETE FROM sales_orders;");
    }
}

TEST_F(DashboardStatsTest, StoredCodesAndDatesCountInAnyCaseAndPadding) {
    const std::int64_t customer = add_customer("Khách");
    const Delivered live = deliver(customer, 1'000, 1, 1, 0);
    // This note keeps the default date of 2025-03-02, so a start of 2025-03-05 drops its 5'000 and
    // leaves the 1'000 of the padded ' 2025-03-05 ' note, whose own day is included.
    const Delivered dead = deliver(customer, 5'000, 1, 1, 0);
    insert("UPDATE sales_orders SET status = ' Cancelled ' WHERE id = ?1", dead.so);
    insert("UPDATE delivery_notes SET status = ' DELIVERED', delivery_date = ' 2025-03-05 ' WHERE id = ?1", live.dn);
    DeliveryNoteRow waiting;
    waiting.so_id = live.so;
    waiting.status = "Pending_Dispatch ";
    add_note(waiting);
    add_voucher({.direction = " AR ", .ref_type = "so", .ref_id = live.so, .amount = 700, .payment_date = " 2025-03-04"});
    // The refund is recognised in mixed case and subtracted, so 700 - 100 gives the 600 below.
    // Read as a receipt it would give 800.
    add_voucher({.direction = "Ar_Refund", .ref_type = "so", .ref_id = live.so, .amount = 100, .status = "Posted"});
    add_voucher({.direction = "ar", .ref_type = "so", .ref_id = live.so, .amount = 9'000, .status = " VOIDED"});
    add_voucher({.direction = "ar", .ref_type = "so", .ref_id = live.so, .amount = 9'000, .payment_date = "",
                 .method = "CN_OFFSET"});
    const DashboardStats s = stats(UserRole::Admin, "", "2025-03-01");
    EXPECT_EQ(s.sales_order_count, 1);
    EXPECT_EQ(s.delivered_value_excl_vat, 1'000 + 5'000) << "a cancelled order's delivered note still counts";
    EXPECT_EQ(s.pending_dispatch_count, 1);
    EXPECT_EQ(s.ar_collected, 600);
    EXPECT_EQ(stats(UserRole::Admin, "", "2025-03-05").delivered_value_excl_vat, 1'000);
    EXPECT_EQ(stats(UserRole::Admin, "", "2025-03-06").delivered_value_excl_vat, 0);
}

TEST_F(DashboardStatsTest, LowStockCountsItemsAtOrBelowTheirMinimum) {
    struct Item {
        double stock, reserved, minimum;
    };
    // Reserved stock is taken off before comparing: 7 - 3 = 4 is below 5, 5 - 0 equals its
    // minimum, and 1 - 4 = -3 is below 1, which makes the three hits. A minimum of 0 means the
    // item isn't watched, so neither a stock of 0 nor one of -2 counts.
    for (const Item& i : std::vector<Item>{{7, 3, 5}, {5, 0, 5}, {0, 0, 0}, {10, 0, 5}, {-2, 0, 0}, {1, 4, 1}}) {
        const std::int64_t id = add_catalog_item(fresh_code("SKU-"), "Vật tư", i.stock, i.reserved);
        insert("UPDATE catalog_items SET min_stock_qty = ?1 WHERE id = ?2", i.minimum, id);
    }
    EXPECT_EQ(count_low_stock_items(shared).value_or(-1), 3);
}

TEST_F(DashboardStatsTest, TheTwoHalvesMakeOneWholePass) {
    fill_every_figure();
    for (UserRole role : {UserRole::Admin, UserRole::Sales, UserRole::Purchasing}) {
        const std::string user = role == UserRole::Sales ? "u-7" : "";
        auto first = load_dashboard_stats_first_half(shared, role, user, "2025-01-01");
        ASSERT_TRUE(first);
        DashboardStats s = first->stats;
        // These six must still be 0 after the first half. If it filled one of them, adding the
        // second half could hide the error or count an amount twice.
        for (Field f : {&DashboardStats::ar_outstanding, &DashboardStats::overdue_customer_count,
                        &DashboardStats::ap_outstanding, &DashboardStats::overdue_supplier_count,
                        &DashboardStats::backorder_demand_count, &DashboardStats::shortage_line_count})
            EXPECT_EQ(s.*f, 0) << "left to the second half";
        // Needs the first half's result for the same role and user, so the two calls can't be
        // swapped. Its outcome is then merged into the copy `s`, and `first` stays unchanged.
        auto second = load_dashboard_stats_second_half(shared, role, user, *first);
        ASSERT_TRUE(second);
        apply_dashboard_second_half(s, *second);
        EXPECT_EQ(s, stats(role, user, "2025-01-01")) << user_role_code(role);

        // The period-only pass gives the same period figures.
        auto period = load_dashboard_stats_first_half(shared, role, user, "2025-01-01", DashboardFigures::PeriodOnly);
        ASSERT_TRUE(period);
        for (Field f : {&DashboardStats::total_quotes, &DashboardStats::approved_quotes,
                        &DashboardStats::approved_revenue, &DashboardStats::sales_order_count,
                        &DashboardStats::sales_order_value, &DashboardStats::delivered_value_incl_vat,
                        &DashboardStats::delivered_value_excl_vat, &DashboardStats::ar_collected,
                        &DashboardStats::ap_paid, &DashboardStats::gross_profit})
            EXPECT_EQ(period->stats.*f, s.*f);
        // A note waiting for dispatch is stored by fill_every_figure, so 0 here means that the
        // period-only pass skipped this count rather than found nothing.
        EXPECT_EQ(period->stats.pending_dispatch_count, 0);
    }
}

TEST_F(DashboardStatsTest, AFailingSummaryReaderFailsThePass) {
    DashboardSummaryReaders readers = default_dashboard_summary_readers();
    // Replaces one reader and keeps the defaults for the rest, so the error can come from this
    // step alone. Its message must reach the caller unchanged, with no partly filled result in its
    // place.
    readers.supplier_payables = [](const db::SharedDatabase&) -> Result<std::vector<SupplierApSummary>> {
        return fail("Lỗi đọc công nợ NCC");
    };
    // Takes no readers, so it succeeds in spite of the replacement; the failure can first appear
    // in the second half.
    auto first = load_dashboard_stats_first_half(shared, UserRole::Admin, "", std::nullopt);
    ASSERT_TRUE(first);
    auto second = load_dashboard_stats_second_half(shared, UserRole::Admin, "", *first, readers);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "Lỗi đọc công nợ NCC");
    // Sales never reads the supplier payables.
    EXPECT_TRUE(load_dashboard_stats_second_half(shared, UserRole::Sales, "u-7", *first, readers));
}

}  // namespace
}  // namespace zarem::b2b
