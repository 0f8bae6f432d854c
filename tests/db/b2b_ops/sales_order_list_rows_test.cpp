// The sales-order tab reads list rows (the order, its line sums and its
// customer's credit limit) instead of whole orders. For every role and user
// the rows must be the very orders, in the same order, with bit-identical
// sums, that the whole list gives.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <random>

#include <gtest/gtest.h>

#include "b2b_fixture.h"
#include "db/b2b_ops/sales_orders.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::LineRow;
using test_support::OrderRow;

class SalesOrderListRows : public B2bTest {};

// Stricter than ==: 0.0 and -0.0 compare equal as numbers but differ in their sign bit, so a sum
// that ends on the other zero fails here.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every header field the list reads, sums apart.
auto header_of(const SalesOrder& o) {
    // The tuple holds references into o, so o has to outlive the comparison.
    return std::tie(o.id, o.cloud_id, o.so_code, o.quote_id, o.quote_code, o.customer_id, o.customer_name,
                    o.customer_po_no, o.status, o.deposit_required, o.deposit_paid, o.deposit_status,
                    o.paid_amount, o.credit_override_by, o.credit_override_reason, o.reservation_expires_at,
                    o.subtotal, o.discount_amount, o.vat_amount, o.total_amount, o.note, o.created_by_id,
                    o.created_by_name, o.created_at, o.updated_at);
}

TEST_F(SalesOrderListRows, EqualTheWholeListForEveryRoleAndUser) {
    std::mt19937 rng(20270101);
    std::vector<std::int64_t> customers;
    // Customers 0, 3 and 6 get limits of 1'000'000, 4'000'000 and 7'000'000, the others 0. Both
    // kinds are needed: a limit of 0 must stay distinct from no customer at all.
    for (int i = 0; i < 8; ++i)
        customers.push_back(add_customer("Khách " + std::to_string(i), (i % 3) ? 0 : 1'000'000 * (i + 1)));
    const std::vector<std::int64_t> quotes = {add_quote("BG-1", "u-7"), add_quote("BG-2", " U-9 "),
                                              add_quote("BG-3", "")};
    // The padded, upper-case and blank forms put the matching of a Sales user's id to work, and a
    // blank creator brings in the quotation's owner; both lists must decide these cases alike.
    const char* creators[] = {"u-7", " U-7 ", "u-9", "", "  ", "u-8"};
    std::vector<std::int64_t> orders;
    for (int i = 0; i < 60; ++i) {
        OrderRow o;
        o.so_code = "SO-L-" + std::to_string(i);
        // Some orders get no customer at all, a different case from the orphan below, whose
        // customer_id is set.
        if (rng() % 6) o.customer_id = customers[rng() % customers.size()];
        o.created_by_id = creators[rng() % std::size(creators)];
        if (rng() % 3 == 0) o.quote_id = quotes[rng() % quotes.size()];
        const char* const statuses[] = {"confirmed", "partially_delivered", "delivered", "cancelled"};
        o.status = statuses[rng() % 4];
        o.total_amount = static_cast<std::int64_t>(rng() % 10'000'000);
        orders.push_back(add_order(o));
    }
    // Lines in a shuffled order with fractional, huge and integral
    // quantities: the sums depend on the order they are added in.
    std::vector<std::int64_t> owners;
    for (std::int64_t so : orders)
        for (unsigned n = rng() % 6; n > 0; --n) owners.push_back(so);
    std::shuffle(owners.begin(), owners.end(), rng);
    std::uniform_real_distribution<double> qty(-3.0, 50.0);
    for (std::int64_t so : owners) {
        LineRow l;
        const unsigned kind = rng() % 4;
        // Kind 0 gives whole numbers, kind 1 huge ones, kinds 2 and 3 fractions: a draw of 12.7
        // becomes 12, 1.27e13 or about 1.27.
        l.ordered_qty = kind == 0 ? std::floor(qty(rng)) : qty(rng) * (kind == 1 ? 1e12 : 0.1);
        l.reserved_qty = kind == 0 ? 1 : qty(rng) / 3;
        l.delivered_qty = qty(rng) * 0.7;
        l.estimated_cost_price = static_cast<std::int64_t>(rng() % 500'000);
        add_line(so, l);
    }
    // Even ids only, so an order's invoiced sum can mix changed and untouched lines.
    exec("UPDATE sales_order_items SET invoiced_qty = ordered_qty / 7 WHERE id % 2 = 0");
    // One order whose customer row is gone.
    const std::int64_t gone = add_customer("Khách đã xoá", 5'000'000);
    OrderRow orphan;
    orphan.so_code = "SO-ORPHAN";
    orphan.customer_id = gone;
    orphan.created_by_id = "u-7";
    add_line(add_order(orphan), LineRow{});
    // The order has to be inserted before its customer goes. With enforcement left on, a foreign
    // key could make SQLite refuse the delete or alter the order.
    exec("PRAGMA foreign_keys = OFF");
    exec("DELETE FROM customers WHERE id = " + std::to_string(gone));

    struct Case {
        UserRole role;
        const char* user;
    };
    // Sales covers a plain id, a padded upper-case id, an unknown one and a blank one; for the
    // other roles the id must not narrow the list.
    const Case cases[] = {{UserRole::Admin, ""},         {UserRole::Manager, "m-1"},
                          {UserRole::Sales, "u-7"},      {UserRole::Sales, " U-9 "},
                          {UserRole::Sales, "u-nobody"}, {UserRole::Sales, "   "},
                          {UserRole::Purchasing, "p-1"}, {UserRole::Accountant, "a-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(user_role_code(c.role)) + " '" + c.user + "'");
        auto whole = list_sales_orders_scoped(shared, c.role, c.user);
        auto rows = list_sales_order_rows_scoped(shared, c.role, c.user);
        ASSERT_TRUE(whole) << whole.error().message;
        ASSERT_TRUE(rows) << rows.error().message;
        // Stops before the loop, which indexes both lists with one i; comparing by position also
        // proves the same sequence.
        ASSERT_EQ(rows->size(), whole->size());
        for (std::size_t i = 0; i < rows->size(); ++i) {
            const SalesOrderListRow& r = (*rows)[i];
            const SalesOrderBundle& b = (*whole)[i];
            SCOPED_TRACE(b.order.so_code);
            EXPECT_TRUE(header_of(r.order) == header_of(b.order));
            EXPECT_TRUE(same_bits(r.order.tot_ord, b.order.tot_ord));
            EXPECT_TRUE(same_bits(r.order.tot_res, b.order.tot_res));
            EXPECT_TRUE(same_bits(r.order.tot_del, b.order.tot_del));
            EXPECT_TRUE(same_bits(r.order.tot_inv, b.order.tot_inv));
            // Keeps two cases apart: a customer with limit 0 gives an optional holding 0, an order
            // without a customer row gives an empty one.
            const std::optional<std::int64_t> limit =
                b.customer ? std::optional<std::int64_t>(b.customer->credit_limit) : std::nullopt;
            EXPECT_EQ(r.customer_credit_limit, limit);
        }
    }
    // The data covers what it should: Sales with and without orders, an
    // order without a customer row, and real limits.
    auto mine = list_sales_order_rows_scoped(shared, UserRole::Sales, "u-7");
    ASSERT_TRUE(mine);
    EXPECT_FALSE(mine->empty());
    auto all = list_sales_order_rows_scoped(shared, UserRole::Admin, "");
    ASSERT_TRUE(all);
    // Matches the orphan: its customer_id is set but no limit was found. Orders drawn without a
    // customer do not count.
    EXPECT_TRUE(std::any_of(all->begin(), all->end(), [](const SalesOrderListRow& r) {
        return r.order.customer_id && !r.customer_credit_limit;
    }));
    EXPECT_TRUE(std::any_of(all->begin(), all->end(), [](const SalesOrderListRow& r) {
        return r.customer_credit_limit.value_or(0) > 0;
    }));
    EXPECT_TRUE(list_sales_order_rows_scoped(shared, UserRole::Sales, " ")->empty());
}

}  // namespace
}  // namespace zarem::b2b
