/*
 * Checks the list of sales-order lines that free stock and open purchase orders leave short, and
 * the separate count of those lines. The free functions build rows in memory and the fixture
 * inserts them, after which most tests call shortages(), which runs both calculations and fails
 * when they disagree. The expected numbers rest on the order of sharing: lines of orders cleared
 * for stock come first, then those still waiting for a deposit, and older orders go first within
 * each group.
 */
#include "db/b2b_ops/shortages.h"

#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

#include "b2b_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::LineRow;
using test_support::OrderRow;

OrderRow order(std::string code, std::string created_at, std::int64_t deposit_required = 0,
               std::int64_t deposit_paid = 0) {
    OrderRow o;
    o.so_code = std::move(code);
    o.created_at = std::move(created_at);
    o.deposit_required = deposit_required;
    o.deposit_paid = deposit_paid;
    // Derived from the required amount alone, so an order with money paid still says "unpaid".
    // Tests that need another status overwrite it.
    o.deposit_status = deposit_required > 0 ? "unpaid" : "not_required";
    return o;
}

// What a line needs is ordered minus reserved minus delivered: 6, 0, 1 needs 5. Passing nullopt as
// the item leaves the line to be matched by SKU.
LineRow line(std::optional<std::int64_t> item, std::string sku, double ordered,
             double reserved = 0, double delivered = 0) {
    LineRow l;
    l.catalog_item_id = item;
    l.sku = std::move(sku);
    l.ordered_qty = ordered;
    l.reserved_qty = reserved;
    l.delivered_qty = delivered;
    return l;
}

class ShortagesTest : public B2bTest {
protected:
    std::vector<StockShortageLine> shortages() {
        auto r = compute_stock_shortages_for_open_orders(shared);
        EXPECT_TRUE(r) << r.error().message;
        // The badge's count shares the stock out the same way from the
        // quantities alone: it must name as many lines as the list holds.
        auto counted = count_stock_shortages_for_open_orders(shared);
        EXPECT_TRUE(counted) << counted.error().message;
        // Dereferencing a failed result is not allowed, so the two are compared only when both
        // calls succeeded.
        if (r && counted) {
            EXPECT_EQ(*counted, static_cast<std::int64_t>(r->size()));
        }
        return r ? *r : std::vector<StockShortageLine>{};
    }
    std::int64_t add_po(const std::string& code, const std::string& status) {
        return insert("INSERT INTO purchase_orders (po_code, status) VALUES (?1, ?2)", code, status);
    }
    // The quantity still to come is ordered minus received minus rejected, and never less than 0.
    void add_po_line(std::int64_t po, std::int64_t so_item, double ordered, double received = 0,
                     double rejected = 0) {
        insert("INSERT INTO purchase_order_items (po_id, sales_order_item_id, item_name, ordered_qty, "
               "received_qty, rejected_qty) VALUES (?1, ?2, 'x', ?3, ?4, ?5)",
               po, so_item, ordered, received, rejected);
    }
};

TEST_F(ShortagesTest, NoOpenOrderNoShortage) {
    add_catalog_item("A", "A", 0);
    OrderRow done = order("SO-1", "2025-03-01 09:00:00");
    // The item has no stock, so this line would be 5 short if a delivered order still counted as
    // open.
    done.status = "delivered";
    // The literal 1 relies on the first catalog item of a fresh database getting id 1.
    add_line(add_order(done), line(1, "A", 5));
    EXPECT_TRUE(shortages().empty());
}

TEST_F(ShortagesTest, QuantitiesOnOpenPurchaseOrdersCoverTheNeed) {
    add_catalog_item("A", "A", 0);
    const std::int64_t so = add_order(order("SO-1", "2025-03-01 09:00:00"));
    // Needs 4 after the reserved 1, exactly what PO-1 still brings, so the line drops out of the
    // list.
    const std::int64_t covered = add_line(so, line(1, "A", 5, 1));
    const std::int64_t partly = add_line(so, line(1, "A", 10));
    add_po_line(add_po("PO-1", "ordered"), covered, 6, 2);  // 4 still to come
    const std::int64_t open = add_po("PO-2", "confirmed");
    add_po_line(open, partly, 3, 1, 1);  // 1 to come
    add_po_line(open, partly, 2, 3);     // over-received: adds 0, not -1
    // Each of these would cover the line ten times over, so a shortage of 9 shows that none of the
    // three statuses counts as open.
    for (const char* closed : {"cancelled", "received", "closed"})
        add_po_line(add_po(std::string("PO-") + closed, closed), partly, 100);

    auto list = shortages();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].so_item_id, partly);
    EXPECT_DOUBLE_EQ(list[0].on_po_qty, 1.0);
    EXPECT_DOUBLE_EQ(list[0].shortage_qty, 9.0);
}

TEST_F(ShortagesTest, FreeStockIsSharedInAllocationPriority) {
    // Of the 5 free, the newer order takes 3 because no deposit holds it back. The older one gets
    // the remaining 2 and is 1 short.
    const std::int64_t item = add_catalog_item("A", "Van", 5);
    const std::int64_t waits =
        add_line(add_order(order("SO-old", "2025-03-01 09:00:00", 1000000, 0)), line(item, "A", 3));
    const std::int64_t cleared =
        add_line(add_order(order("SO-new", "2025-03-05 09:00:00")), line(item, "A", 3));
    auto list = shortages();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].so_item_id, waits);
    EXPECT_DOUBLE_EQ(list[0].shortage_qty, 1.0);
    EXPECT_EQ(list[0].so_code, "SO-old");
    EXPECT_EQ(list[0].deposit_required, 1000000);
    (void)cleared;
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sales_order_items WHERE reserved_qty <> 0"), 0) << "reads only";
}

TEST_F(ShortagesTest, WhichOrdersCountAsClearedForStock) {
    struct Case {
        const char* name;
        const char* settings;
        // The shortfall is required minus paid. Against a tolerance of 50,000, paying 950,000 of
        // 1,000,000 just clears the order and 949,999 does not.
        std::int64_t required, paid;
        // Spaces around the name are ignored, so a value of spaces alone is no override.
        const char* override_by;
        const char* deposit_status;
        bool cleared;
    };
    const Case cases[] = {
        {"short by the tolerance", "", 1000000, 950000, "", "partial", true},
        {"short beyond the tolerance", "", 1000000, 949999, "", "partial", false},
        {"no settings row: 50000", "DELETE FROM company_settings", 1000000, 950000, "", "partial", true},
        {"negative tolerance acts as 0", "UPDATE company_settings SET bank_fee_tolerance_vnd = -5",
         1000, 999, "", "partial", false},
        {"credit override", "", 1000000, 0, " Quản lý ", "unpaid", true},
        {"blank override", "", 1000000, 0, "  ", "unpaid", false},
        {"status overridden", "", 1000000, 0, "", "overridden", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Puts back a settings row holding the column defaults, so that a change made by one case
        // does not reach the next.
        exec("DELETE FROM sales_order_items; DELETE FROM sales_orders; DELETE FROM catalog_items;"
             "DELETE FROM company_settings; INSERT INTO company_settings (id) VALUES (1)");
        // Has to run after the reset above, which would otherwise undo it.
        if (*c.settings) exec(c.settings);
        const std::int64_t item = add_catalog_item("A", "Van", 1);
        // The older order has no deposit gate to clear; the newer one wins
        // the single free unit only when its own gate counts as cleared...
        OrderRow probe = order("SO-P" + std::to_string(++n), "2025-03-05 09:00:00", c.required, c.paid);
        probe.credit_override_by = c.override_by;
        probe.deposit_status = c.deposit_status;
        const std::int64_t mine = add_line(add_order(probe), line(item, "A", 1));
        // ...against an older order that is blocked.
        add_line(add_order(order("SO-B" + std::to_string(n), "2025-03-01 09:00:00", 1000000, 0)),
                 line(item, "A", 1));
        auto list = shortages();
        // Two lines want one unit, so exactly one of them is short in every case.
        ASSERT_EQ(list.size(), 1u) << c.name;
        // A cleared probe takes the unit and the older order is listed. If the probe is not
        // cleared, both orders wait, the older one goes first and the probe is listed.
        EXPECT_EQ(list[0].so_item_id != mine, c.cleared) << c.name;
    }
}

TEST_F(ShortagesTest, UnlinkedLinesMatchTheirItemBySku) {
    // Both spellings become the same SKU once trimmed and case-folded. Taking this item's 2 leaves
    // 5 - 2 = 3 short, while the duplicate's 50 would have covered the line.
    const std::int64_t low = add_catalog_item(" Ống-1", "Ống", 2);
    add_catalog_item("ống-1 ", "Ống (trùng)", 50);
    add_catalog_item("B", "B", -1, 3);  // reserved above stock: nothing free
    const std::int64_t so = add_order(order("SO-1", "2025-03-01 09:00:00"));
    const std::int64_t by_sku = add_line(so, line(std::nullopt, "  ỐNG-1", 5));
    // A blank SKU matches no item, so the full 4 stay short.
    const std::int64_t blank = add_line(so, line(std::nullopt, "  ", 4));
    const std::int64_t unknown = add_line(so, line(std::nullopt, "ZZ", 3));
    const std::int64_t short_of_b = add_line(so, line(std::nullopt, "b", 2));

    auto list = shortages();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].so_item_id, by_sku);
    EXPECT_EQ(list[0].catalog_item_id, low) << "full Unicode case folding, lowest id";
    EXPECT_DOUBLE_EQ(list[0].shortage_qty, 3.0);
    EXPECT_EQ(list[1].so_item_id, blank);
    EXPECT_EQ(list[1].catalog_item_id, std::nullopt);
    EXPECT_DOUBLE_EQ(list[1].shortage_qty, 4.0);
    EXPECT_EQ(list[2].so_item_id, unknown);
    EXPECT_EQ(list[2].catalog_item_id, std::nullopt);
    EXPECT_EQ(list[3].so_item_id, short_of_b);
    // Negative free stock counts as none: the line is short by the 2 it needs, not by more.
    EXPECT_DOUBLE_EQ(list[3].shortage_qty, 2.0);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sales_order_items WHERE catalog_item_id IS NOT NULL"), 0)
        << "the links exist only in the result";
}

TEST_F(ShortagesTest, SeveralLinesOfOneItemDrainItsFreeStock) {
    const std::int64_t item = add_catalog_item("A", "Van", 10, 3);  // 7 free
    const std::int64_t so1 = add_order(order("SO-1", "2025-03-01 09:00:00"));
    const std::int64_t so2 = add_order(order("SO-2", "2025-03-02 09:00:00"));
    const std::int64_t a = add_line(so1, line(item, "A", 4, 1));          // needs 3: covered
    const std::int64_t b = add_line(so1, line(item, "A", 6, 0, 1));       // needs 5: gets 4
    const std::int64_t c = add_line(so2, line(item, "A", 2));             // needs 2: gets 0
    // Placed last, when the 7 free units are gone, so the line is left out because its need is
    // tiny and not because stock covered it. Such remainders come from arithmetic on doubles.
    const std::int64_t d = add_line(so2, line(item, "A", 1, 0, 1 - 1e-7)); // needs 1e-7: not short
    auto list = shortages();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].so_item_id, b);
    EXPECT_DOUBLE_EQ(list[0].shortage_qty, 1.0);
    EXPECT_EQ(list[1].so_item_id, c);
    EXPECT_DOUBLE_EQ(list[1].shortage_qty, 2.0);
    // The list also carries the customer of the order, here the one the fixture's default row
    // names.
    EXPECT_EQ(list[1].customer_name, "Khách A");
    (void)a;
    (void)d;
}

// The count shares the stock out from the quantities alone: on random books (items with and without free stock, SKUs in other cases,
// deposits that hold lines back, orders of one date, dates that sort as
// texts and not as numbers) it names as many lines as the list.
TEST_F(ShortagesTest, TheCountAgreesWithTheListOnRandomBooks) {
    std::mt19937 rng;
    // Returns 0 to n - 1. n must be above 0, since a remainder by zero is undefined.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        // Reseeding makes each book depend on its seed alone, so the seed named in a failure is
        // enough to build that book again.
        rng.seed(seed);
        exec("DELETE FROM sales_order_items; DELETE FROM sales_orders; DELETE FROM catalog_items");
        std::vector<std::int64_t> items;
        // Few items with little stock each, so that the lines compete and
        // the order of the sharing changes which of them stay short.
        for (int i = 0; i < 3; ++i)
            items.push_back(add_catalog_item(fmt::format("VT-{}", i), "Vật tư", pick(4) ? 1.0 + pick(5) : 0.0,
                                             pick(4) == 0 ? 1.0 : 0.0));
        for (int o = 0; o < 12; ++o) {
            // Twelve orders share three dates, so ties are certain and the order within a date
            // matters. About half require a deposit, and a third of the orders have the full
            // amount paid.
            OrderRow row = order(fmt::format("SO-{}", o), fmt::format("2025-03-0{} 09:00:00", 1 + pick(3)),
                                 pick(2) == 0 ? 1'000'000 : 0, pick(3) == 0 ? 1'000'000 : 0);
            const std::int64_t so = add_order(row);
            // Even seeds replace some dates with a bare number from 9 to 13. As text "10" sorts
            // before "9", as a number after it, so the list and the count must compare dates in
            // the same way.
            if (seed % 2 == 0 && pick(2) == 0) exec(fmt::format("UPDATE sales_orders SET created_at = {} WHERE id = {}", 9 + pick(5), so));
            for (int l = 0, n = 1 + pick(3); l < n; ++l) {
                // One value more than there are items: the extra one stands for a SKU that no item
                // has.
                const int which = pick(static_cast<int>(items.size()) + 1);
                if (which == static_cast<int>(items.size())) {
                    add_line(so, line(std::nullopt, "không có", 1 + pick(4)));
                } else if (pick(3) == 0) {
                    // Lower case and outer spaces force the match by SKU, so these lines compete
                    // with the linked ones for the same stock.
                    add_line(so, line(std::nullopt, fmt::format(" vt-{} ", which), 1 + pick(4)));
                } else {
                    // Reserved and delivered can add up to more than ordered: 1 - 1 - 1 gives -1,
                    // which must count as no need in both calculations.
                    add_line(so, line(items[static_cast<std::size_t>(which)], fmt::format("VT-{}", which),
                                      1 + pick(4), pick(2), pick(3) == 0 ? 1 : 0));
                }
            }
        }
        // Set before the call so that a mismatch reported inside shortages() names its seed.
        SCOPED_TRACE(fmt::format("seed {}", seed));
        (void)shortages();  // compares the count with the list
    }
}

TEST_F(ShortagesTest, AnUnreadableRowFailsTheCall) {
    add_catalog_item("A", "A", 0);
    const std::int64_t so = add_order(order("SO-1", "2025-03-01 09:00:00"));
    add_line(so, line(1, "A", 2));
    // SQLite keeps a blob as a blob even in a text column, so the row exists but its unit cannot
    // be read as text.
    exec("UPDATE sales_order_items SET unit = X'00'");
    // Called directly, because shortages() treats an error as a test failure. One bad row must
    // fail the whole call and not quietly vanish from the list.
    EXPECT_FALSE(compute_stock_shortages_for_open_orders(shared));
}

}  // namespace
}  // namespace zarem::b2b
