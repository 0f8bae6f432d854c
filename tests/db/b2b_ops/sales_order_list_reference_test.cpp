// The whole sales-order list reads its lines in the table's own order and
// puts each one in its order's bundle; every bundle must equal what the
// one-order reader gives for that order, lines written in any order.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "b2b_fixture.h"
#include "db/b2b_ops/sales_orders.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::LineRow;
using test_support::OrderRow;

class SalesOrderListReference : public B2bTest {};

// The quantities are compared with EXPECT_EQ, so the doubles must be exactly equal, with no
// tolerance. A mismatch does not stop the test, so one bad line reports every field that differs.
void expect_same_line(const SalesOrderItem& a, const SalesOrderItem& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.so_id, b.so_id);
    EXPECT_EQ(a.sku, b.sku);
    EXPECT_EQ(a.item_name, b.item_name);
    EXPECT_EQ(a.ordered_qty, b.ordered_qty);
    EXPECT_EQ(a.reserved_qty, b.reserved_qty);
    EXPECT_EQ(a.delivered_qty, b.delivered_qty);
    EXPECT_EQ(a.unit_price, b.unit_price);
    EXPECT_EQ(a.net_unit_price, b.net_unit_price);
    EXPECT_EQ(a.estimated_cost_price, b.estimated_cost_price);
    EXPECT_EQ(a.line_total, b.line_total);
}

TEST_F(SalesOrderListReference, RandomOrdersWithInterleavedLinesMatchTheOneOrderReader) {
    std::mt19937 rng(20250307);
    std::vector<std::int64_t> customers;
    for (int i = 0; i < 6; ++i) customers.push_back(add_customer("Khách " + std::to_string(i)));
    std::vector<std::int64_t> orders;
    for (int i = 0; i < 40; ++i) {
        OrderRow o;
        o.so_code = "SO-R-" + std::to_string(i);
        // A remainder of 0 leaves the order without a customer, so both readers must agree on a
        // missing one too.
        if (rng() % 7) o.customer_id = customers[rng() % customers.size()];
        o.created_by_id = rng() % 2 ? "u-7" : "u-9";
        orders.push_back(add_order(o));
    }
    // Lines written in a shuffled order, so the table's order is not the
    // orders' order; fractional quantities make the sums order-sensitive.
    std::vector<std::int64_t> line_owners;
    // Each order gets 0 to 4 entries; one that draws 0 must still come back, with an empty list of
    // lines.
    for (std::int64_t so : orders)
        for (unsigned n = rng() % 5; n > 0; --n) line_owners.push_back(so);
    std::shuffle(line_owners.begin(), line_owners.end(), rng);
    std::uniform_real_distribution<double> qty(-3.0, 50.0);
    for (std::int64_t so : line_owners) {
        LineRow l;
        l.sku = "SKU-" + std::to_string(rng() % 100);
        // About one quantity in three is scaled by 1e12 and the rest by 0.1, so adding the same
        // terms in another order can change the last bits of a sum.
        l.ordered_qty = qty(rng) * (rng() % 3 ? 0.1 : 1e12);
        l.reserved_qty = qty(rng) / 3;
        l.delivered_qty = qty(rng) * 0.7;
        l.unit_price = static_cast<std::int64_t>(rng() % 1'000'000);
        l.estimated_cost_price = static_cast<std::int64_t>(rng() % 500'000);
        add_line(so, l);
    }
    // Touches just the rows that exist, so it has to follow the inserts.
    exec("UPDATE sales_order_items SET invoiced_qty = ordered_qty / 7");

    for (UserRole role : {UserRole::Admin, UserRole::Sales}) {
        SCOPED_TRACE(static_cast<int>(role));
        auto list = list_sales_orders_scoped(shared, role, "u-7");
        ASSERT_TRUE(list) << list.error().message;
        ASSERT_FALSE(list->empty());
        // Taken after the list call has returned and released at the end of each pass, before the
        // next role's list call.
        auto db = db::lock_database(shared);
        ASSERT_TRUE(db);
        for (const SalesOrderBundle& b : *list) {
            SCOPED_TRACE(b.order.so_code);
            auto one = load_sales_order_with_customer(**db, b.order.id);
            ASSERT_TRUE(one && *one);
            const SalesOrderBundle& expected = **one;
            EXPECT_EQ(b.order.tot_ord, expected.order.tot_ord);
            EXPECT_EQ(b.order.tot_res, expected.order.tot_res);
            EXPECT_EQ(b.order.tot_del, expected.order.tot_del);
            EXPECT_EQ(b.order.tot_inv, expected.order.tot_inv);
            EXPECT_EQ(b.customer.has_value(), expected.customer.has_value());
            if (b.customer && expected.customer) { EXPECT_EQ(b.customer->id, expected.customer->id); }
            // Must stop on a mismatch, as the loop below indexes expected.items by the size of
            // b.items.
            ASSERT_EQ(b.items.size(), expected.items.size());
            for (std::size_t i = 0; i < b.items.size(); ++i) {
                SalesOrderItem want = expected.items[i];
                // The one-order reader shows real costs whatever the role, so the Sales mask is
                // applied to a copy of its line.
                if (role == UserRole::Sales) want.estimated_cost_price = 0;
                expect_same_line(b.items[i], want);
            }
        }
    }
}

}  // namespace
}  // namespace zarem::b2b
