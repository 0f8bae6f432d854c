/*
 * Runs split_shortages_into_draft_pos against the fixture's database and checks the draft purchase
 * orders it leaves, the counts of skipped lines, and that a refusal writes nothing. Tests insert
 * suppliers, items, sales orders and lines in that order, because later rows carry the ids of
 * earlier ones, then call the split and read its result or the tables. Queue position comes from
 * the creation times order() hands out, so the order of calls in a test decides which line gets
 * incoming stock first. The last test runs two splits at once over two connections.
 */
#include "db/b2b_ops/shortage_split.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "procure_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::kAccountant;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::ProcureTest;
using test_support::PurchaseLineRow;
using test_support::PurchaseOrderRow;

class ShortageSplitTest : public ProcureTest {
protected:
    // The caller picks the id, because drafts come back in ascending supplier id and a test needs
    // to control that order.
    std::int64_t supplier(std::int64_t id, const std::string& name, std::int64_t vat = 10) {
        return insert("INSERT INTO suppliers (id, name, default_vat_percent) VALUES (?1, ?2, ?3)", id, name, vat);
    }
    // An item with no stock, bought from `preferred` when given.
    std::int64_t item(const std::string& sku, std::optional<std::int64_t> preferred, std::int64_t cost = 0) {
        // With nothing in stock, the whole ordered quantity is short unless a purchase order
        // covers it.
        const std::int64_t id = add_catalog_item(sku, "Vật tư " + sku, 0, 0, cost);
        // Without this update the item has no preferred supplier, and its lines land in
        // missing_supplier_count.
        if (preferred) insert("UPDATE catalog_items SET preferred_supplier_id = ?1 WHERE id = ?2", *preferred, id);
        return id;
    }
    // One sales order per call, later calls created later (so they queue later).
    std::int64_t order(std::int64_t deposit_required = 0, std::int64_t deposit_paid = 0,
                       const std::string& deposit_status = "not_required") {
        // Static, so the counter runs on across tests in one process. Codes stay distinct and
        // times keep rising even after a test empties the tables between its cases.
        static int n = 0;
        OrderRow o;
        o.so_code = "SO-" + std::to_string(++n);
        o.created_at = fmt_created(n);
        o.deposit_required = deposit_required;
        o.deposit_paid = deposit_paid;
        o.deposit_status = deposit_status;
        return add_order(o);
    }
    static std::string fmt_created(int n) {
        char buf[32];
        // n = 75 gives 09:01:15. The zero padding makes text order match time order. At n = 3600
        // the value wraps back to 09:00:00, so the queue order holds only below that many orders.
        std::snprintf(buf, sizeof buf, "2025-03-01 09:%02d:%02d", (n / 60) % 60, n % 60);
        return buf;
    }
    std::int64_t line(std::int64_t so, std::int64_t item_id, const std::string& sku, double qty,
                      std::int64_t estimated_cost = 0) {
        LineRow l;
        l.catalog_item_id = item_id;
        l.sku = sku;
        l.item_name = "Vật tư " + sku;
        l.ordered_qty = qty;
        // Zero stands for no estimate, and the split then falls back to the catalog cost.
        l.estimated_cost_price = estimated_cost;
        return add_line(so, l);
    }
    // Stock still to come on an open order tied to no sales-order line.
    void incoming(std::int64_t item_id, double qty) {
        PurchaseOrderRow o;
        o.status = "ordered";
        const std::int64_t po = add_po(o);
        PurchaseLineRow l;
        l.catalog_item_id = item_id;
        l.ordered_qty = qty;
        add_po_line(po, l);
    }
    ShortageSplitResult split(const std::vector<std::int64_t>& ids, const Actor& actor = kPurchasing) {
        auto r = split_shortages_into_draft_pos(shared, actor, ids);
        // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void. After
        // a failure the caller gets an empty result, so tests assert the size of created before
        // they index into it.
        EXPECT_TRUE(r) << r.error().message;
        return r ? *r : ShortageSplitResult{};
    }
    std::int64_t draft_count() { return query_int("SELECT COUNT(*) FROM purchase_orders WHERE status = 'draft'"); }
    double ordered_for(std::int64_t so_item) {
        // COALESCE turns the NULL sum of a line without purchase lines into 0. The sum spans all
        // purchase orders, so a line ordered twice shows up as a doubled quantity.
        return query_real("SELECT COALESCE(SUM(ordered_qty), 0) FROM purchase_order_items WHERE sales_order_item_id = " +
                          std::to_string(so_item));
    }
};

TEST_F(ShortageSplitTest, OneDraftPerSupplierInAscendingIdWithItsLines) {
    // Supplier 7 is inserted first and also owns the first requested line, so neither insertion
    // order nor request order would put supplier 3 in front.
    supplier(7, "NCC Bảy", 8);
    supplier(3, "NCC Ba", 5);
    const std::int64_t a = item("A", 7), b = item("B", 3), c = item("C", 7);
    const std::int64_t so = order();
    const std::int64_t la = line(so, a, "A", 2), lb = line(so, b, "B", 3), lc = line(so, c, "C", 4);

    const ShortageSplitResult r = split({la, lb, lc});
    ASSERT_EQ(r.created.size(), 2u);
    EXPECT_EQ(r.created[0].order.supplier_id, 3);
    EXPECT_EQ(r.created[1].order.supplier_id, 7);
    ASSERT_EQ(r.created[0].items.size(), 1u);
    ASSERT_EQ(r.created[1].items.size(), 2u);
    EXPECT_EQ(r.created[0].items[0].sales_order_item_id, lb);
    EXPECT_EQ(r.created[1].items[0].sales_order_item_id, la);
    EXPECT_EQ(r.created[1].items[1].sales_order_item_id, lc);
    EXPECT_DOUBLE_EQ(r.created[1].items[1].ordered_qty, 4);
    // Drafts with the supplier's default VAT, recorded as the actor's.
    for (const auto& po : r.created) {
        EXPECT_EQ(po.order.status, "draft");
        EXPECT_EQ(po.order.created_by_id, kPurchasing.user_id);
        EXPECT_TRUE(po.order.expected_date.empty());
        EXPECT_TRUE(po.order.note.empty());
    }
    // The rates 5 and 8 both differ from the helper's default of 10, so each must have been read
    // from its own supplier.
    EXPECT_EQ(r.created[0].items[0].vat_percent, 5);
    EXPECT_EQ(r.created[1].items[0].vat_percent, 8);
    EXPECT_EQ(r.missing_supplier_count + r.covered_count + r.blocked_count, 0);
}

TEST_F(ShortageSplitTest, RequestedLinesOnlyAndAnEmptyRequestTakesEveryLine) {
    supplier(1, "NCC Một");
    const std::int64_t a = item("A", 1);
    const std::int64_t so = order();
    const std::int64_t first = line(so, a, "A", 2), second = line(so, a, "A", 5);
    {
        // Asking for the second line only must leave the first unordered, although both want the
        // same item.
        const ShortageSplitResult r = split({second});
        ASSERT_EQ(r.created.size(), 1u);
        ASSERT_EQ(r.created[0].items.size(), 1u);
        EXPECT_EQ(r.created[0].items[0].sales_order_item_id, second);
        EXPECT_DOUBLE_EQ(ordered_for(first), 0);
    }
    // By now the draft from the first call covers the second line's 5, so taking every line finds
    // only the first one still short.
    const ShortageSplitResult all = split({});
    ASSERT_EQ(all.created.size(), 1u);
    ASSERT_EQ(all.created[0].items.size(), 1u);
    EXPECT_EQ(all.created[0].items[0].sales_order_item_id, first);
}

TEST_F(ShortageSplitTest, SkippedLinesAreCountedByReason) {
    supplier(1, "NCC Một");
    const std::int64_t with = item("A", 1), without = item("B", std::nullopt), covered = item("C", 1);
    // 10 are coming against a need of 3. The item has a supplier, so its line can only be skipped
    // as covered.
    incoming(covered, 10);
    const std::int64_t ok = order();
    // Short by far more than the bank-fee tolerance, no approver.
    const std::int64_t held = order(5'000'000, 1'000'000, "pending");
    const std::int64_t l_missing = line(ok, without, "B", 2);
    const std::int64_t l_covered = line(ok, covered, "C", 3);
    const std::int64_t l_blocked = line(held, with, "A", 1);
    // A line without a catalog item has no preferred supplier to look up, so it counts as missing
    // one, together with l_missing.
    const std::int64_t l_free_text_missing = [&] {
        LineRow l;
        l.sku = "";
        l.item_name = "Hàng ngoài danh mục";
        l.ordered_qty = 1;
        return add_line(ok, l);
    }();

    const ShortageSplitResult r = split({l_missing, l_covered, l_blocked, l_free_text_missing});
    EXPECT_TRUE(r.created.empty());
    EXPECT_EQ(r.missing_supplier_count, 2);
    EXPECT_EQ(r.covered_count, 1);
    EXPECT_EQ(r.blocked_count, 1);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM purchase_orders"), 1);  // only the stock order
}

TEST_F(ShortageSplitTest, IncomingForStockIsUsedUpInQueueOrder) {
    supplier(1, "NCC Một");
    struct Case {
        const char* name;
        // Shortages of the lines of one item, queued in this order; a
        // negative one is a line left out of the request.
        std::vector<double> lines;
        double incoming;
        // Entries match `lines` by index. A left-out line has 0 here whether or not it is short.
        std::vector<double> ordered;  // what the split orders for each
        // Counts requested lines only: {5, -4} with 6 coming orders nothing for either line but
        // has one covered.
        std::int64_t covered;
    };
    const Case cases[] = {
        // Two requested lines 5 and 4 with 6 coming: the first is covered, the second orders 3.
        {"requested share", {5, 4}, 6, {0, 3}, 1},
        // An earlier unrequested line takes the 6 coming, so the later one orders all it lacks.
        {"unrequested first", {-6, 4}, 6, {0, 4}, 0},
        {"unrequested takes part", {-4, 5}, 6, {0, 3}, 0},
        // A later unrequested line does not take from an earlier requested one.
        {"unrequested later", {5, -4}, 6, {0, 0}, 1},
        {"enough for all", {2, 3}, 10, {0, 0}, 2},
        {"nothing coming", {2, 3}, 0, {2, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines go before their orders and items, so no row is left pointing at a deleted one. The
        // supplier stays for the next case.
        exec("DELETE FROM purchase_order_items; DELETE FROM purchase_orders; DELETE FROM sales_order_items; "
             "DELETE FROM sales_orders; DELETE FROM catalog_items;");
        const std::int64_t a = item("A", 1);
        if (c.incoming > 0) incoming(a, c.incoming);
        std::vector<std::int64_t> ids, requested;
        for (double q : c.lines) {
            // Each line gets a sales order of its own, so its index is its place in the queue. The
            // minus sign is only a marker and is dropped from the quantity.
            ids.push_back(line(order(), a, "A", q < 0 ? -q : q));
            // Every case needs at least one positive line, because an empty request would take all
            // lines.
            if (q > 0) requested.push_back(ids.back());
        }
        const ShortageSplitResult r = split(requested);
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_DOUBLE_EQ(ordered_for(ids[i]), c.ordered[i]) << "line " << i + 1;
        EXPECT_EQ(r.covered_count, c.covered);
    }
}

TEST_F(ShortageSplitTest, UnitCostFallsBackToTheCatalog) {
    supplier(1, "NCC Một");
    struct Case {
        const char* name;
        std::int64_t estimated, catalog, expected;
    };
    const Case cases[] = {
        {"estimate wins", 180'000, 250'000, 180'000},
        {"catalog when no estimate", 0, 250'000, 250'000},
        {"nothing known", 0, 0, 0},
    };
    std::vector<std::int64_t> ids;
    int n = 0;
    for (const Case& c : cases) {
        // All items share one supplier, so the three lines land in one draft, in request order,
        // and item i can be compared with case i.
        const std::int64_t it = item("K" + std::to_string(++n), 1, c.catalog);
        ids.push_back(line(order(), it, "K" + std::to_string(n), 1, c.estimated));
    }
    const ShortageSplitResult r = split(ids);
    ASSERT_EQ(r.created.size(), 1u);
    ASSERT_EQ(r.created[0].items.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(r.created[0].items[i].unit_cost, cases[i].expected);
    }
}

TEST_F(ShortageSplitTest, ARefusalAtALaterDraftLeavesNoDraft) {
    supplier(1, "NCC Một");
    supplier(2, "NCC Hai");
    // Supplier 1's draft comes first and would succeed on its own, so the refusal at supplier 2
    // has to undo work already done.
    const std::int64_t a = item("A", 1), b = item("B", 2);
    const std::int64_t la = line(order(), a, "A", 2);
    // The tab lets the "overridden" status through; the creation's own gate
    // wants the approver, so the second draft is refused.
    const std::int64_t lb = line(order(5'000'000, 0, "overridden"), b, "B", 1);
    const std::string before = full_snapshot();
    // Called directly, because the split() helper reports any refusal as a failure.
    auto r = split_shortages_into_draft_pos(shared, kPurchasing, {la, lb});
    ASSERT_FALSE(r);
    // The text proves that the deposit gate refused, and not some earlier check that would leave
    // nothing to undo.
    EXPECT_NE(r.error().message.find("Cổng Tài chính chặn tạo PO"), std::string::npos) << r.error().message;
    EXPECT_EQ(full_snapshot(), before);
}

TEST_F(ShortageSplitTest, RolesThatMayNotOrderAreRefused) {
    supplier(1, "NCC Một");
    // This line is short and has a supplier, so the role is the only ground for refusal.
    const std::int64_t la = line(order(), item("A", 1), "A", 2);
    const std::string before = full_snapshot();
    for (const Actor& actor : {kSales, kAccountant}) {
        auto r = split_shortages_into_draft_pos(shared, actor, {la});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, kManagePurchaseOrderNotAllowedMessage);
    }
    EXPECT_EQ(full_snapshot(), before);
}

TEST_F(ShortageSplitTest, TwoSplitsInARowOrderOnce) {
    supplier(1, "NCC Một");
    const std::int64_t la = line(order(), item("A", 1), "A", 2);
    EXPECT_EQ(split({la}).created.size(), 1u);
    // The first draft already brings the 2 units, so the line is no longer short.
    const ShortageSplitResult again = split({la});
    EXPECT_TRUE(again.created.empty());
    EXPECT_EQ(draft_count(), 1);
    EXPECT_DOUBLE_EQ(ordered_for(la), 2);
}

TEST_F(ShortageSplitTest, TwoConnectionsRacingOrderOnce) {
    supplier(1, "NCC Một");
    supplier(2, "NCC Hai");
    const std::int64_t a = item("A", 1), b = item("B", 2);
    std::vector<std::int64_t> ids;
    // Gives 40 lines: even indexes want 1 to 20 of item A, odd ones 2 of item B.
    for (int i = 0; i < 20; ++i) {
        const std::int64_t so = order();
        ids.push_back(line(so, a, "A", 1 + i));
        ids.push_back(line(so, b, "B", 2));
    }
    auto second = db::open_database_at_path(dir.data_dir() / "test.db", StorageMode::Online);
    ASSERT_TRUE(second) << second.error().message;
    // Both threads add to these counters, so they are atomic, and they are read only after both
    // joins.
    std::atomic<std::size_t> created{0};
    std::atomic<int> failed{0};
    auto run = [&](const db::SharedDatabase& on) {
        auto r = split_shortages_into_draft_pos(on, kPurchasing, ids);
        if (r) created += r->created.size();
        else ++failed;
    };
    // The threads hold references to locals of this test, so nothing may return between here and
    // the joins. Destroying a thread that is still joinable ends the process.
    std::thread one([&] { run(shared); });
    std::thread two([&] { run(*second); });
    one.join();
    two.join();
    // The slower call must succeed with nothing to do, not fail because the database was busy.
    EXPECT_EQ(failed.load(), 0);
    // One draft per supplier over both calls, whichever of them created it.
    EXPECT_EQ(created.load(), 2u);
    EXPECT_EQ(draft_count(), 2);
    // ids[4] is the third A line and wants 1 + 4 / 2 = 3, while ids[5] is a B line and wants 2. A
    // double order would show twice that.
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_DOUBLE_EQ(ordered_for(ids[i]), i % 2 == 0 ? 1.0 + static_cast<double>(i / 2) : 2.0) << i;
}

}  // namespace
}  // namespace zarem::b2b
