/*
 * Runs the functions that prepare a push to the cloud on small hand-written tables: the loads of
 * customers and quotations, the set of order codes in use, the checks for lines still waiting, and
 * the marking of reservation movements. Each test opens a new database in its own temporary
 * folder, writes rows with raw SQL, calls the function and compares the result or what the table
 * then holds. A handle whose connection is already poisoned shows where the lock matters: a call
 * on it succeeds only when its argument is answered beforehand.
 */
#include "db/b2b_ops/sync_local/push_snapshots.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::text_of;

// The handle has fresh cells and no opened database, with the poisoned flag set by hand. A call
// given it can succeed only by returning before it asks for the lock.
SharedDatabase poisoned_database() {
    SharedDatabase poisoned{std::make_shared<ConnectionCell>(), std::make_shared<PathCell>()};
    poisoned.connection->poisoned = true;
    return poisoned;
}

TEST(PushSnapshots, CustomersComeInAscendingIdOrder) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared, "INSERT INTO customers (id, name, company_name) VALUES (3, 'C', ''), (1, 'A', 'Cty A'), (2, 'B', '')");
    auto got = load_customers_for_cloud_push(shared);
    ASSERT_TRUE(got) << got.error().full_text();
    ASSERT_EQ(got->size(), 3u);
    EXPECT_EQ((*got)[0].id, 1);
    EXPECT_EQ((*got)[0].company_name, "Cty A");
    EXPECT_EQ((*got)[2].id, 3);
}

TEST(PushSnapshots, QuotationsCarryTheirCustomerAndLinesAWalkInOrVanishedCustomerNone) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // Quotes go in as 20, 10, 30 and the lines of quote 10 with sort_order 2 before 1, so the
    // order found below has to come from the read. Foreign keys are off just for the delete, which
    // leaves quote 30 pointing at customer 99 with no such row.
    exec(shared,
         "INSERT INTO customers (id, name, company_name) VALUES (1, 'Anh Minh', 'Cty Minh Phát'), (99, 'Gone', '');"
         "INSERT INTO quotes (id, quote_code, version, customer_id, issue_date) VALUES "
         "(20, 'BG-2', 1, NULL, '2026-01-02'), (10, 'BG-1', 1, 1, '2026-01-01'), (30, 'BG-3', 1, 99, '2026-01-03');"
         "INSERT INTO quote_items (id, quote_id, sort_order, item_name, custom_fields) VALUES "
         "(5, 10, 2, 'second', '{\"brand\":\"ABB\"}'), (6, 10, 1, 'first', 'not json'), (7, 20, 0, 'only', '[1]');"
         // The customer row vanishes behind the quotation's back.
         "PRAGMA foreign_keys = OFF; DELETE FROM customers WHERE id = 99; PRAGMA foreign_keys = ON;");
    auto got = load_quote_push_snapshot(shared);
    ASSERT_TRUE(got) << got.error().full_text();
    ASSERT_EQ(got->size(), 3u);
    const QuoteBundle& first = (*got)[0];
    EXPECT_EQ(first.quote.id, 10);
    ASSERT_TRUE(first.customer);
    EXPECT_EQ(first.customer->name, "Anh Minh");
    // The customer keeps the row's own name, while the quotation's customer_name takes the company
    // name.
    EXPECT_EQ(first.quote.customer_name, "Cty Minh Phát");
    ASSERT_EQ(first.items.size(), 2u);
    EXPECT_EQ(first.items[0].item_name, "first");
    EXPECT_TRUE(first.items[0].custom_fields.empty()) << "a text that is no JSON object gives no fields";
    EXPECT_EQ(first.items[1].item_name, "second");
    EXPECT_FALSE(first.items[1].custom_fields.empty());

    const QuoteBundle& walk_in = (*got)[1];
    EXPECT_EQ(walk_in.quote.id, 20);
    EXPECT_FALSE(walk_in.customer);
    EXPECT_EQ(walk_in.quote.customer_name, "Khách lẻ");
    ASSERT_EQ(walk_in.items.size(), 1u);
    EXPECT_TRUE(walk_in.items[0].custom_fields.empty()) << "a JSON array is no object";

    const QuoteBundle& vanished = (*got)[2];
    EXPECT_FALSE(vanished.customer);
    EXPECT_EQ(vanished.quote.customer_name, "Khách lẻ");
    EXPECT_TRUE(vanished.items.empty());
}

TEST(PushSnapshots, LocalSalesOrderCodesAreTrimmedAndAsciiLowered) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // Rows 1 and 2 come down to the same code and the blank row 3 gives none, so four orders leave
    // two entries in the set.
    exec(shared,
         "INSERT INTO sales_orders (id, so_code) VALUES (1, ' SO-0001 '), (2, 'so-0001'), (3, '   '), "
         "(4, 'ĐH-Ấ1')");
    auto got = load_local_so_codes(shared);
    ASSERT_TRUE(got) << got.error().full_text();
    // SQLite's LOWER leaves the Vietnamese capitals as they are.
    EXPECT_EQ(*got, (std::set<std::string>{"so-0001", "Đh-Ấ1"}));
}

TEST(PushSnapshots, UnsyncedLineChecksIgnorePlaceholdersAndIdsBelowOne) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "INSERT INTO rma_tickets (id, rma_code, ticket_type) VALUES (1, 'R1', 'customer'), (2, 'R2', 'customer');"
         "INSERT INTO rma_ticket_items (id, rma_id, cloud_id) VALUES (10, 1, -10), (11, 1, 50), (12, 2, NULL);"
         "INSERT INTO payment_records (id, direction, ref_type, ref_id) VALUES (1, 'ar', 'so', 1), (2, 'ar', 'so', 1);"
         "INSERT INTO payment_records (id, direction, ref_type, ref_id) VALUES (3, 'ar', 'so', 1);"
         "INSERT INTO payment_allocations (id, payment_id, ref_type, ref_id, cloud_id, allocated_amount) VALUES "
         "(5, 1, 'so', 1, -5, 10), (6, 2, 'so', 1, NULL, 10), (7, 3, 'so', 1, NULL, 0);");
    struct Case {
        const char* name;
        Result<bool> got;
        bool expected;
    };
    const SharedDatabase poisoned = poisoned_database();
    // The calls run while this table is built, so the loop below only compares results that
    // already exist.
    const Case cases[] = {
        {"ticket with placeholder and id", rma_has_unsynced_items(shared, 1), false},
        {"ticket with a line waiting", rma_has_unsynced_items(shared, 2), true},
        {"ticket id 0 without the lock", rma_has_unsynced_items(poisoned, 0), false},
        {"payment with placeholder", payment_has_unsynced_allocations(shared, 1), false},
        {"payment with an allocation waiting", payment_has_unsynced_allocations(shared, 2), true},
        {"payment id -1 without the lock", payment_has_unsynced_allocations(poisoned, -1), false},
        // The cloud takes no allocation of no amount: nothing waits.
        {"payment with an allocation of no amount", payment_has_unsynced_allocations(shared, 3), false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.got) << c.name << ": " << c.got.error().full_text();
        EXPECT_EQ(*c.got, c.expected) << c.name;
    }
    // This is the counterpart of the two poisoned cases above: the same handle fails for an id of
    // 1, so those passed because ids below one return early.
    EXPECT_FALSE(rma_has_unsynced_items(poisoned, 1)) << "a real check takes the lock";
}

TEST(PushSnapshots, ReservationMarksTakeTheTrimmedOrderCodeExactly) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // Only movements 1 and 2 qualify. Number 3 has another type, 4 differs in case, 5 is already
    // synced and so is not counted, and 6 belongs to another order. That gives a count of 2 and
    // leaves 3, 4 and 6 unsynced.
    exec(shared,
         "INSERT INTO inventory_movements (id, item_name, movement_type, qty_delta, stock_after, reference_code, "
         "created_at, synced) VALUES "
         "(1, 'x', 'quote_reserve', 1, 0, 'SO-7', 't', 0),"
         "(2, 'x', 'quote_release', -1, 0, 'SO-7', 't', 0),"
         "(3, 'x', 'out', -1, 0, 'SO-7', 't', 0),"
         "(4, 'x', 'quote_reserve', 1, 0, 'so-7', 't', 0),"
         "(5, 'x', 'quote_reserve', 1, 0, 'SO-7', 't', 1),"
         "(6, 'x', 'quote_reserve', 1, 0, 'SO-8', 't', 0)");
    auto marked = mark_quote_reservation_movements_synced(shared, "  SO-7 ");
    ASSERT_TRUE(marked) << marked.error().full_text();
    EXPECT_EQ(*marked, 2);
    EXPECT_EQ(text_of(shared, "SELECT group_concat(id, ',') FROM (SELECT id FROM inventory_movements "
                              "WHERE synced = 0 ORDER BY id)"),
              "3,4,6");
    const SharedDatabase poisoned = poisoned_database();
    auto blank = mark_quote_reservation_movements_synced(poisoned, "   ");
    ASSERT_TRUE(blank) << "a blank code returns before the lock";
    EXPECT_EQ(*blank, 0);
}

}  // namespace
}  // namespace zarem::db
