/*
 * Tests how free stock, an item's stock_qty less its reserved_qty, is promised to the waiting
 * lines of open sales orders. One path allocates a single item inside a transaction that the
 * caller holds. The other, the repair, goes over the whole database: it links lines to items by
 * SKU, allocates, and undoes everything if one step fails. Both raise reserved_qty on the line and
 * on the item by the same amount. The later tests reopen a database file to show when the repair
 * runs and which orders it passes over.
 */
#include "db/stock_allocation.h"

#include <gtest/gtest.h>

#include "db/b2b_ops/b2b_fixture.h"
#include "db/b2b_ops/settlement.h"
#include "db/b2b_ops/so_reservation_release.h"

namespace zarem::db {
namespace {

using b2b::test_support::B2bTest;
using b2b::test_support::LineRow;
using b2b::test_support::OrderRow;

// The other OrderRow fields keep their defaults. created_at is set in every test because the age
// of an order decides who is served first among equals.
OrderRow order(std::string code, std::string created_at) {
    OrderRow o;
    o.so_code = std::move(code);
    o.created_at = std::move(created_at);
    return o;
}

// Passing std::nullopt as the item leaves the line unlinked, so only its SKU can tie it to an
// item. What a line still needs is ordered less reserved less delivered.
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

class StockAllocationTest : public B2bTest {
protected:
    // Goes through the steps a caller owes the allocation: lock, immediate transaction, allocate,
    // commit. ZTRY returns early on an error and so skips the commit, which leaves the transaction
    // to roll back. tx is declared after db, so it ends while the lock is still held.
    Result<double> allocate(std::int64_t item) {
        auto db = lock_database(shared);
        if (!db) return std::unexpected(db.error());
        auto tx = ZTRY(Transaction::immediate(**db));
        double got = ZTRY(allocate_free_stock_to_open_order_lines(**db, item));
        ZTRY(tx.commit());
        return got;
    }
    // Reads one number from the first row. A failed query marks the test as failed and, when the
    // prepare itself failed, gives -1, which no quantity in these tests can equal.
    double real(const std::string& sql) {
        auto db = lock_database(shared);
        auto st = (*db)->prepare(sql);
        EXPECT_TRUE(st && st->step().value_or(false)) << sql;
        return st ? st->f64_or(0, -1) : -1;
    }
    double line_reserved(std::int64_t id) {
        return real("SELECT reserved_qty FROM sales_order_items WHERE id = " + std::to_string(id));
    }
    double item_reserved(std::int64_t id) {
        return real("SELECT reserved_qty FROM catalog_items WHERE id = " + std::to_string(id));
    }
    // Turns a NULL link into 'none', so one string comparison covers both the linked and the
    // unlinked state.
    std::string line_link(std::int64_t id) {
        return query_string("SELECT COALESCE(CAST(catalog_item_id AS TEXT), 'none') FROM sales_order_items WHERE id = ?1", id);
    }
};

TEST_F(StockAllocationTest, NoFreeStockGivesNothingAndLinksNothing) {
    // 10 in stock with 10 already reserved leaves 0 free.
    const std::int64_t item = add_catalog_item("AB-01", "Van bi", 10, 10);
    const std::int64_t so = add_order(order("SO-1", "2025-03-01 09:00:00"));
    const std::int64_t waiting = add_line(so, line(std::nullopt, "ab-01", 3));
    auto got = allocate(item);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, 0.0);
    // The SKU matches apart from its case, yet the allocation leaves the line unlinked because it
    // had nothing to give it.
    EXPECT_EQ(line_link(waiting), "none");

    // The repair links it anyway, and still reserves nothing.
    auto total = repair_open_order_stock_links(shared);
    ASSERT_TRUE(total) << total.error().message;
    EXPECT_EQ(*total, 0.0);
    EXPECT_EQ(line_link(waiting), std::to_string(item));
    EXPECT_EQ(line_reserved(waiting), 0.0);
}

TEST_F(StockAllocationTest, FreeStockGoesToTheOldestLinesAsFarAsItReaches) {
    // 10 in stock less 4 reserved leaves 6 free. The line of the older order takes its full 5, the
    // next line gets the remaining 1 of the 5 it wants, and the last one needs 2 - 1 - 1 = 0.
    const std::int64_t item = add_catalog_item("AB-01", "Van bi", 10, 4);
    const std::int64_t so1 = add_order(order("SO-1", "2025-03-01 09:00:00"));
    const std::int64_t so2 = add_order(order("SO-2", "2025-03-02 09:00:00"));
    const std::int64_t first = add_line(so1, line(item, "AB-01", 5));
    const std::int64_t second = add_line(so2, line(std::nullopt, " Ab-01 ", 5));
    const std::int64_t done = add_line(so2, line(item, "AB-01", 2, 1, 1));  // nothing left to give

    auto got = allocate(item);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_DOUBLE_EQ(*got, 6.0);
    EXPECT_DOUBLE_EQ(line_reserved(first), 5.0);
    EXPECT_DOUBLE_EQ(line_reserved(second), 1.0);
    EXPECT_DOUBLE_EQ(line_reserved(done), 1.0);
    EXPECT_EQ(line_link(second), std::to_string(item)) << "linked by SKU, case and blanks ignored";
    // The item's total grows by what was given, 4 + 6 = 10. It is not rebuilt from the lines,
    // which add up to only 5 + 1 + 1 = 7 here.
    EXPECT_DOUBLE_EQ(item_reserved(item), 10.0);
    EXPECT_DOUBLE_EQ(real("SELECT stock_qty FROM catalog_items WHERE id = " + std::to_string(item)), 10.0);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 0) << "a reservation moves no stock";
    const std::string stamp = query_string("SELECT updated_at FROM sales_orders WHERE id = ?1", so1);
    EXPECT_FALSE(stamp.empty());
    // Both orders got stock in the same run, so they are expected to carry the same update time.
    EXPECT_EQ(query_string("SELECT updated_at FROM sales_orders WHERE id = ?1", so2), stamp);

    // Everything free is promised now; a second run gives nothing.
    EXPECT_EQ(allocate(item).value_or(-1), 0.0);
}

// Two orders want the same single unit. The older one has paid nothing of its deposit, so it wins
// by age alone unless the newer one counts as cleared. Clearing comes from a payment that reaches
// the deposit within the bank fee tolerance, a credit override that is not blank, an overridden
// deposit, or no deposit being asked at all.
TEST_F(StockAllocationTest, PriorityOfOrdersThatMayTakeStock) {
    struct Case {
        const char* name;
        const char* settings;  // SQL run first
        std::int64_t required, paid;
        const char* override_by;
        const char* deposit_status;
        bool newer_served;
    };
    // With a tolerance of 50000, 960000 + 50000 covers the 1000000 asked; with 0 it falls short by
    // 40000. Without a settings row 50000 applies, so 995 is enough for 1000. A tolerance of -5
    // counts as 0, and 995 is then 5 short.
    const Case cases[] = {
        {"paid within the tolerance", "UPDATE company_settings SET bank_fee_tolerance_vnd = 50000",
         1000000, 960000, "", "partial", true},
        {"tolerance 0 keeps it waiting", "UPDATE company_settings SET bank_fee_tolerance_vnd = 0",
         1000000, 960000, "", "partial", false},
        {"missing settings row uses 50000", "DELETE FROM company_settings", 1000, 995, "",
         "partial", true},
        {"negative tolerance counts 0", "UPDATE company_settings SET bank_fee_tolerance_vnd = -5",
         1000, 995, "", "partial", false},
        {"credit override", "", 1000000, 0, "Quản lý A", "unpaid", true},
        {"blank override is none", "", 1000000, 0, "   ", "unpaid", false},
        {"deposit overridden", "", 1000000, 0, "", "overridden", true},
        {"no deposit asked", "", 0, 0, "", "not_required", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case starts from a settings row with the column defaults, since the case before may
        // have changed or deleted it.
        exec("DELETE FROM company_settings; INSERT INTO company_settings (id) VALUES (1)");
        if (*c.settings) exec(c.settings);
        // Orders of earlier cases stay in the database, and one of their lines is still waiting. A
        // new SKU and item per case keep those lines from competing for this unit.
        const std::string sku = "K-" + std::to_string(++n);
        const std::int64_t item = add_catalog_item(sku, "Hàng", 1);
        OrderRow older = order("SO-A" + sku, "2025-03-01 09:00:00");
        older.deposit_required = 1000000;
        older.deposit_status = "unpaid";
        OrderRow newer = order("SO-B" + sku, "2025-03-05 09:00:00");
        newer.deposit_required = c.required;
        newer.deposit_paid = c.paid;
        newer.credit_override_by = c.override_by;
        newer.deposit_status = c.deposit_status;
        const std::int64_t a = add_line(add_order(older), line(item, sku, 1));
        const std::int64_t b = add_line(add_order(newer), line(item, sku, 1));
        auto got = allocate(item);
        ASSERT_TRUE(got) << c.name << ": " << got.error().message;
        // The unit is given out in every case, even when neither order is cleared; the deposit
        // only changes who gets it.
        EXPECT_DOUBLE_EQ(*got, 1.0) << c.name << ": the deposit orders, never refuses";
        EXPECT_DOUBLE_EQ(line_reserved(b), c.newer_served ? 1.0 : 0.0) << c.name;
        EXPECT_DOUBLE_EQ(line_reserved(a), c.newer_served ? 0.0 : 1.0) << c.name;
    }
}

// The item has 3 free and the line wants 1, so the missing transaction is the only reason left for
// the refusal.
TEST_F(StockAllocationTest, RefusesToRunOutsideATransaction) {
    const std::int64_t item = add_catalog_item("AB-01", "Van bi", 3);
    const std::int64_t l = add_line(add_order(order("SO-1", "2025-03-01 09:00:00")), line(item, "AB-01", 1));
    {
        // The inner scope gives the lock back before line_reserved takes it again.
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        EXPECT_FALSE(allocate_free_stock_to_open_order_lines(**db, item));
    }
    EXPECT_EQ(line_reserved(l), 0.0);
}

// A missing settings row falls back to 50000, but a value that is there and cannot be read as a
// number is an error. Guessing a tolerance could change which order gets the stock. SQLite lets
// the text in because it keeps text it cannot convert, even in a numeric column.
TEST_F(StockAllocationTest, AnUnreadableToleranceFailsTheAllocation) {
    exec("UPDATE company_settings SET bank_fee_tolerance_vnd = 'năm chục'");
    const std::int64_t item = add_catalog_item("AB-01", "Van bi", 3);
    add_line(add_order(order("SO-1", "2025-03-01 09:00:00")), line(item, "AB-01", 1));
    EXPECT_FALSE(allocate(item));
}

TEST_F(StockAllocationTest, ClosedOrdersAndTinyShortfallsAreLeftAlone) {
    const std::int64_t item = add_catalog_item("AB-01", "Van bi", 100);
    std::vector<std::int64_t> untouched;
    // Each closed status gets one linked and one unlinked line. That gives the three lines without
    // an item counted further down, which the repair must not link although their SKU matches.
    for (const char* status : {"cancelled", "delivered", "completed"}) {
        OrderRow o = order(std::string("SO-") + status, "2025-03-01 09:00:00");
        o.status = status;
        const std::int64_t so = add_order(o);
        untouched.push_back(add_line(so, line(item, "AB-01", 2)));
        untouched.push_back(add_line(so, line(std::nullopt, "AB-01", 2)));
    }
    // This order is open, but its line lacks only 1e-10 of the 1 ordered. Such a rest is
    // floating-point noise and not a need, so the repair gives nothing for it.
    untouched.push_back(
        add_line(add_order(order("SO-tiny", "2025-03-01 09:00:00")), line(item, "AB-01", 1, 1 - 1e-10)));

    auto total = repair_open_order_stock_links(shared);
    ASSERT_TRUE(total) << total.error().message;
    EXPECT_EQ(*total, 0.0);
    for (std::int64_t id : untouched) {
        // The bounds fit both kinds of line: those of closed orders stay at 0, and the tiny one
        // stays at 1 - 1e-10. A line that had been served would be at 1 or more.
        EXPECT_LT(line_reserved(id), 1.0) << "line " << id;
        EXPECT_GE(line_reserved(id), 0.0) << "line " << id;
    }
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sales_order_items WHERE catalog_item_id IS NULL"), 3);
    // The 100 in stock stay wholly free. The item was added without a reservation, and the almost
    // complete line does not change its total.
    EXPECT_DOUBLE_EQ(item_reserved(item), 0.0);
}

TEST_F(StockAllocationTest, RepairLinksToTheLowestItemOfTheSku) {
    // Without case and outer blanks, the SKUs of both items and of the line are the same. The item
    // with the lowest id wins, although it has no stock and the duplicate has 5.
    const std::int64_t low = add_catalog_item(" AB-01", "Van bi", 0);
    add_catalog_item("ab-01 ", "Van bi (trùng)", 5);
    const std::int64_t so = add_order(order("SO-1", "2025-03-01 09:00:00"));
    const std::int64_t l = add_line(so, line(std::nullopt, "  aB-01", 2));
    // A blank SKU names nothing and an unknown one matches no item, so both lines stay unlinked
    // without failing the repair.
    const std::int64_t blank = add_line(so, line(std::nullopt, "   ", 2));
    const std::int64_t unknown = add_line(so, line(std::nullopt, "XX-9", 2));
    ASSERT_TRUE(repair_open_order_stock_links(shared));
    EXPECT_EQ(line_link(l), std::to_string(low));
    EXPECT_EQ(line_link(blank), "none");
    EXPECT_EQ(line_link(unknown), "none");
    EXPECT_EQ(line_reserved(l), 0.0) << "the lowest item has no stock";
}

// The line for A is unlinked at first and still gets stock, so linking has to come before
// allocating within one repair. A has 3 free for the 5 wanted and gives 3; B has 10 - 8 = 2 free
// for the 4 wanted and gives 2, hence the total of 5.
TEST_F(StockAllocationTest, RepairServesEveryItemAndTotals) {
    const std::int64_t a = add_catalog_item("A", "A", 3);
    const std::int64_t b = add_catalog_item("B", "B", 10, 8);
    const std::int64_t so = add_order(order("SO-1", "2025-03-01 09:00:00"));
    const std::int64_t la = add_line(so, line(std::nullopt, "a", 5));
    const std::int64_t lb = add_line(so, line(b, "B", 4));
    auto total = repair_open_order_stock_links(shared);
    ASSERT_TRUE(total) << total.error().message;
    EXPECT_DOUBLE_EQ(*total, 5.0);
    EXPECT_DOUBLE_EQ(line_reserved(la), 3.0);
    EXPECT_DOUBLE_EQ(line_reserved(lb), 2.0);
    EXPECT_DOUBLE_EQ(item_reserved(a), 3.0);
    EXPECT_DOUBLE_EQ(item_reserved(b), 10.0);
}

TEST_F(StockAllocationTest, RepairIsAllOrNothing) {
    const std::int64_t a = add_catalog_item("A", "A", 3);
    const std::int64_t b = add_catalog_item("B", "B", 3);
    const std::int64_t so = add_order(order("SO-1", "2025-03-01 09:00:00"));
    add_line(so, line(std::nullopt, "A", 2));
    add_line(so, line(b, "B", 2));
    // The trigger makes the update of item B's reserved total fail in the middle of the repair.
    // RAISE(ABORT) undoes just the failing statement, so anything already done for A goes away
    // only if the repair rolls its whole transaction back.
    exec(("CREATE TRIGGER fail_b BEFORE UPDATE OF reserved_qty ON catalog_items WHEN new.id = " +
          std::to_string(b) + " BEGIN SELECT RAISE(ABORT, 'hỏng'); END")
             .c_str());
    const std::string before = snapshot();
    auto total = repair_open_order_stock_links(shared);
    ASSERT_FALSE(total);
    EXPECT_EQ(snapshot(), before) << "item " << a << " served and linked, then undone";
    auto db = lock_database(shared);
    ASSERT_TRUE(db);
    // SQLite cannot begin a transaction inside another, so one left open here would break the next
    // writer on this shared connection.
    EXPECT_FALSE((*db)->in_transaction());
}

// The repair asks one question first and stops at once when the file needs
// nothing, which is what nearly every open meets; a file that needs it is
// still repaired whole.
TEST_F(StockAllocationTest, RepairAsksFirstAndStopsWhenNothingNeedsIt) {
    struct Case {
        const char* name;
        const char* rows;  // after items A (4 in stock) and B (2 in stock, 2 reserved), order 1 open
        bool needed;
    };
    // Two things call for a repair in an open order: an unlinked line whose SKU names an item,
    // even one with no free stock, and a linked line still waiting while its item has some. In the
    // last case the line needs 3 - 0 - 1 = 2 and A has 4 free. B has 2 - 2 = 0 free, so a linked
    // line waiting for it is no reason.
    const Case cases[] = {
        {"no lines", "", false},
        {"met lines only", "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, "
                           "reserved_qty) VALUES (1, 1, 'A', 'A', 3, 3)", false},
        {"waiting line of an item without free stock",
         "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty) VALUES (1, 2, 'B', 'B', 3)",
         false},
        {"unlinked line naming no item",
         "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty) VALUES (1, 'XX-9', 'X', 3)", false},
        {"unlinked line with a blank SKU",
         "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty) VALUES (1, '  ', 'X', 3)", false},
        {"unlinked line of a delivered order",
         "INSERT INTO sales_orders (id, so_code, status, created_at) VALUES (2, 'SO-2', 'delivered', '2025-03-02');"
         "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty) VALUES (2, 'a', 'A', 3)",
         false},
        {"unlinked line naming an item",
         "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty) VALUES (1, ' a', 'A', 3)", true},
        {"unlinked line naming an item without free stock",
         "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty) VALUES (1, 'b', 'B', 3)", true},
        {"waiting line of an item with free stock",
         "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, delivered_qty) "
         "VALUES (1, 1, 'A', 'A', 3, 1)",
         true},
    };
    for (const Case& c : cases) {
        // Lines go before orders and orders before items, so no row is removed while another still
        // refers to it. The fixed ids inserted next let the SQL of each case name item 1, item 2
        // and order 1.
        exec("DELETE FROM sales_order_items; DELETE FROM sales_orders; DELETE FROM catalog_items");
        exec("INSERT INTO catalog_items (id, sku, name, stock_qty, reserved_qty) VALUES (1, 'A', 'A', 4, 0), "
             "(2, 'B', 'B', 2, 2);"
             "INSERT INTO sales_orders (id, so_code, status, created_at) VALUES (1, 'SO-1', 'confirmed', '2025-03-01')");
        if (*c.rows) exec(c.rows);
        {
            auto db = lock_database(shared);
            ASSERT_TRUE(db);
            // Unlike the allocation, the question is answered without a transaction.
            auto needed = open_order_stock_links_need_repair(**db);
            ASSERT_TRUE(needed) << c.name;
            EXPECT_EQ(*needed, c.needed) << c.name;
        }
        const std::string before = snapshot();
        int statements = 0;
        Result<double> total;
        {
            // The counter lives only around the repair, so the statements of the snapshots before
            // and after are not in its count.
            b2b::test_support::StatementCounter counter(shared);
            total = repair_open_order_stock_links(shared);
            statements = counter.count();
        }
        ASSERT_TRUE(total) << c.name << ": " << total.error().message;
        if (c.needed) {
            EXPECT_NE(snapshot(), before) << c.name << ": the repair linked or reserved";
            EXPECT_GT(statements, 1) << c.name;
        } else {
            EXPECT_EQ(*total, 0.0) << c.name;
            EXPECT_EQ(snapshot(), before) << c.name;
            EXPECT_EQ(statements, 1) << c.name << ": only the question, no write transaction";
        }
    }
}

TEST_F(StockAllocationTest, RepairRunsOnlyWhenAFileOpensOffline) {
    const auto path = dir.data_dir() / "other.db";
    {
        // The rows are inserted after this open, so no repair has seen them when the scope ends.
        // In a new file the order and its line both get id 1, which the later SQL relies on.
        auto other = open_database_at_path(path, StorageMode::Online);
        ASSERT_TRUE(other) << other.error().message;
        auto db = lock_database(*other);
        ASSERT_TRUE((*db)->exec(
            "INSERT INTO catalog_items (sku, name, stock_qty) VALUES ('A', 'A', 4);"
            "INSERT INTO sales_orders (so_code, created_at) VALUES ('SO-1', '2025-03-01');"
            "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty) VALUES (1, 'A', 'A', 3);"));
    }
    auto reserved_after_open = [&](StorageMode mode) {
        // The opened database is local to the lambda, so each call is a new open of the same file.
        auto opened = open_database_at_path(path, mode);
        EXPECT_TRUE(opened) << opened.error().message;
        auto db = lock_database(*opened);
        auto st = (*db)->prepare("SELECT reserved_qty FROM sales_order_items WHERE id = 1");
        EXPECT_TRUE(st && st->step().value_or(false));
        return st->f64_or(0, -1);
    };
    // The order of the two calls matters. The online open must leave the line at 0, and the
    // offline one then reserves its 3 out of 4; the other way round, the 3 would already be
    // stored.
    EXPECT_EQ(reserved_after_open(StorageMode::Online), 0.0);
    EXPECT_EQ(reserved_after_open(StorageMode::Offline), 3.0);
}

}  // namespace
}  // namespace zarem::db

namespace zarem::db {
namespace {

// A hold the user released stays released: the next open of the file (the
// repair) and the next free stock (a receipt) give the order's lines
// nothing, while the other waiting orders are served as before. Extending
// the hold again is what lets the order take stock.
TEST(StockAllocationReleased, AReleasedHoldIsNotTakenAgainOnTheNextOpen) {
    test::TempDataDir dir;
    test::TestClock clock;
    const auto path = dir.data_dir() / "rovuda.db";
    const Actor admin{UserRole::Admin, "u-admin", "Quản trị", "admin@example.vn"};
    std::int64_t so = 0;
    {
        auto opened = open_database_at_path(path, StorageMode::Offline);
        ASSERT_TRUE(opened) << opened.error().message;
        {
            auto db = lock_database(*opened);
            // SO-1 holds all 31 it ordered and SO-2 waits for 4. The rows arrive after the open
            // and its repair, so SO-2 is still at 0 although 40 - 31 = 9 are free.
            ASSERT_TRUE((*db)->exec(
                "INSERT INTO catalog_items (id, sku, name, stock_qty, reserved_qty) VALUES (1, 'A', 'A', 40, 31);"
                "INSERT INTO sales_orders (id, so_code, created_at, reservation_expires_at) VALUES "
                "(1, 'SO-1', '2025-03-01', '2025-03-10T03:00:00Z'), (2, 'SO-2', '2025-03-02', '');"
                "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, reserved_qty) "
                "VALUES (1, 1, 'A', 'A', 31, 31), (2, 1, 'A', 'A', 4, 0);"));
        }
        so = 1;
        auto released = b2b::release_sales_order_reservation_local(*opened, admin, so, "Khách dời lịch");
        ASSERT_TRUE(released) << released.error().message;
        // The release hands back all 31, which makes the 40 in stock free. That would cover both
        // orders, 31 + 4 = 35, so a later 0 for SO-1 comes from the release and not from a
        // shortage.
        EXPECT_DOUBLE_EQ(*released, 31.0);
    }
    auto reserved_after_open = [&]() {
        auto opened = open_database_at_path(path, StorageMode::Offline);
        EXPECT_TRUE(opened) << opened.error().message;
        auto db = lock_database(*opened);
        // Joins the reserved amounts in line order, SO-1 first, so one string shows both orders at
        // once.
        auto st = (*db)->prepare("SELECT group_concat(reserved_qty, ' ') FROM "
                                 "(SELECT reserved_qty FROM sales_order_items ORDER BY id)");
        EXPECT_TRUE(st && st->step().value_or(false));
        return st->text_or(0);
    };
    EXPECT_EQ(reserved_after_open(), "0.0 4.0") << "SO-2 took its 4, the released SO-1 nothing";
    EXPECT_EQ(reserved_after_open(), "0.0 4.0") << "and so on every open";

    {
        auto opened = open_database_at_path(path, StorageMode::Offline);
        ASSERT_TRUE(opened);
        // SO-2 keeps its 4, which leaves 36 of the 40 for SO-1, enough for its full 31.
        auto extended = b2b::extend_sales_order_reservation(*opened, admin, so);
        ASSERT_TRUE(extended) << extended.error().message;
    }
    EXPECT_EQ(reserved_after_open(), "31.0 4.0") << "the extended hold is served again";
}

}  // namespace
}  // namespace zarem::db
