/*
 * Runs the functions that store cloud ids on local rows against real databases opened in temporary
 * directories, then reads the rows back as text and compares them. No test shares a database with
 * another, so the fixed row ids never collide. Rows are seeded with raw SQL under a lock that is
 * released before the call under test, because the setters take that lock themselves. A second,
 * poisoned database whose lock cannot be taken shows which calls return before touching the
 * connection.
 */
#include "db/record_cloud_ids.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::db {
namespace {

TEST(RecordCloudIds, PaymentCloudIdMarksSyncedExceptAVoidedRecord) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    {
        // The block ends the guard's life here, since the setter called below has to take the same
        // lock.
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec(
            "INSERT INTO payment_records (id, direction, ref_type, ref_id, amount, status, synced) VALUES "
            "(1, 'ar', 'so', 1, 100, 'posted', 0), (2, 'ar', 'so', 1, 100, ' VOIDED', 0), "
            "(3, 'ar', 'so', 1, 100, 'voided', 0);"));
    }
    struct Case {
        std::int64_t id;
        std::int64_t cloud_id;
        const char* expected;  // cloud_id:synced afterwards
    };
    const Case cases[] = {
        {1, 900, "900:1"},
        {3, 901, "901:0"},  // a void still has to reach the cloud
        {2, 0, "NULL:0"},   // no cloud id, nothing written
    };
    // The guard taken inside the loop body is dropped at the end of each pass, before the next
    // setter call needs the lock.
    for (const auto& c : cases) {
        ASSERT_TRUE(set_payment_record_cloud_id(shared, c.id, c.cloud_id)) << c.id;
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        // In SQLite, joining NULL to text gives NULL, so the missing cloud id is turned into a
        // word first. Row 1 then reads "900:1" and an untouched row "NULL:0".
        auto v = (*db)->query_text("SELECT COALESCE(CAST(cloud_id AS TEXT), 'NULL') || ':' || synced FROM "
                                   "payment_records WHERE id = ?1",
                                   c.id);
        // Two levels are checked: the query ran, and it gave a value. Only then may the text be
        // read through the double dereference.
        ASSERT_TRUE(v && *v) << c.id;
        EXPECT_EQ(**v, c.expected) << c.id;
    }
    EXPECT_TRUE(set_payment_record_cloud_id(shared, 99, 5)) << "an unknown row is no error";
}


// Runs `sql` on the test database, failing the test when it does not run.
void exec(const SharedDatabase& shared, const char* sql) {
    auto db = lock_database(shared);
    // A failing ASSERT returns from this helper only; the calling test is marked failed but runs
    // on.
    ASSERT_TRUE(db);
    auto done = (*db)->exec(sql);
    ASSERT_TRUE(done) << done.error().full_text();
}

// Errors come back as text instead of stopping the test, so a failed lock or query shows up as the
// actual value in the caller's comparison.
std::string text_of(const SharedDatabase& shared, const char* sql) {
    auto db = lock_database(shared);
    if (!db) return "lock failed";
    auto v = (*db)->query_text(sql);
    if (!v) return v.error().full_text();
    return v->value_or("no row");
}

// Rows are seeded with id 1 in eight tables, so one loop can drive the setters through a shared
// signature. Calls that must do nothing go to the poisoned database, calls that must write go to
// the real one.
TEST(RecordCloudIds, EverySetterWritesItsTableAndIgnoresIdsBelowOneWithoutTheLock) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "INSERT INTO customers (id, name) VALUES (1, 'A');"
         "INSERT INTO suppliers (id, name) VALUES (1, 'S');"
         "INSERT INTO sourcing_requests (id, item_name) VALUES (1, 'R');"
         "INSERT INTO sales_orders (id, so_code) VALUES (1, 'SO-1');"
         "INSERT INTO purchase_orders (id, po_code) VALUES (1, 'PO-1');"
         "INSERT INTO goods_receipts (id, grn_code, po_id) VALUES (1, 'GR-1', 1);"
         "INSERT INTO delivery_notes (id, dn_code, so_id) VALUES (1, 'DN-1', 1);"
         "INSERT INTO rma_tickets (id, rma_code, ticket_type) VALUES (1, 'RMA-1', 'customer');");
    using Setter = Status (*)(const SharedDatabase&, std::int64_t, std::int64_t);
    struct Case {
        // Serves both as the failure label and as the table name in the query that reads the id
        // back.
        const char* table;
        Setter set;
    };
    const Case cases[] = {
        {"customers", set_customer_cloud_id},
        {"suppliers", set_supplier_cloud_id},
        {"sourcing_requests", set_sourcing_request_cloud_id},
        {"sales_orders", set_sales_order_cloud_id},
        {"purchase_orders", set_purchase_order_cloud_id},
        {"goods_receipts", set_goods_receipt_cloud_id},
        {"delivery_notes", set_delivery_note_cloud_id},
        {"rma_tickets", set_rma_ticket_cloud_id},
        {"payment_records", set_payment_record_cloud_id},
    };
    // Any use of this connection fails with the lock message: success
    // proves the setter never reached it.
    SharedDatabase poisoned{std::make_shared<ConnectionCell>(), std::make_shared<PathCell>()};
    poisoned.connection->poisoned = true;
    for (const Case& c : cases) {
        EXPECT_TRUE(c.set(poisoned, 0, 5)) << c.table << ": local id 0";
        EXPECT_TRUE(c.set(poisoned, 1, 0)) << c.table << ": cloud id 0";
        EXPECT_TRUE(c.set(poisoned, -3, -3)) << c.table << ": negative ids";
        // This is the control for the three checks above: if a valid pair succeeded here too,
        // their success would prove nothing about the lock.
        EXPECT_FALSE(c.set(poisoned, 1, 5)) << c.table << ": a real call takes the lock";
        if (std::string_view(c.table) == "payment_records") continue;  // its own test above
        // The three calls run in this order so that one read afterwards covers them: 700 is
        // stored, 0 must not clear it, and 701 for the absent row 42 must not land on row 1.
        ASSERT_TRUE(c.set(shared, 1, 700)) << c.table;
        ASSERT_TRUE(c.set(shared, 1, 0)) << c.table << ": a cloud id of 0 keeps the stored one";
        ASSERT_TRUE(c.set(shared, 42, 701)) << c.table << ": an unknown row is no error";
        const std::string sql = std::string("SELECT CAST(cloud_id AS TEXT) FROM ") + c.table + " WHERE id = 1";
        EXPECT_EQ(text_of(shared, sql.c_str()), "700") << c.table;
    }
    EXPECT_TRUE(mark_payment_record_synced(poisoned, 0));
    EXPECT_FALSE(mark_payment_record_synced(poisoned, 1));
    // The ticket id alone decides here; the list holds usable ids and still no lock is taken.
    EXPECT_TRUE(set_rma_item_cloud_ids(poisoned, 0, {1, 2}));
    EXPECT_TRUE(mark_payment_allocations_pushed(poisoned, 0));
}

// Row 1 is voided and still ends as synced, unlike in set_payment_record_cloud_id, which leaves a
// voided record at 0. Row 2 shows that the update is limited to the given id.
TEST(RecordCloudIds, PaymentSyncedMarkTouchesOnlyItsRow) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "INSERT INTO payment_records (id, direction, ref_type, ref_id, amount, status, synced) VALUES "
         "(1, 'ar', 'so', 1, 100, 'voided', 0), (2, 'ar', 'so', 1, 100, 'posted', 0)");
    ASSERT_TRUE(mark_payment_record_synced(shared, 1));
    EXPECT_EQ(text_of(shared, "SELECT group_concat(synced, ',') FROM (SELECT synced FROM payment_records ORDER BY id)"),
              "1,0");
}

TEST(RecordCloudIds, RmaLinesTakeIdsByPositionAndPlaceholdersOtherwise) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> ids;
        const char* expected;  // cloud ids of lines 10, 11, 12 (12 had 555 already)
    };
    const Case cases[] = {
        {"more lines than ids", {900, 901}, "900,901,555"},
        {"an id of 0 in the middle", {900, 0, 902}, "900,-11,902"},
        {"an empty list", {}, "-10,-11,555"},
        {"extra ids ignored", {900, 901, 902, 903}, "900,901,902"},
    };
    for (const Case& c : cases) {
        // A new database for each case, because ids left by the previous one would count as
        // already known.
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        exec(shared,
             "INSERT INTO rma_tickets (id, rma_code, ticket_type) VALUES (1, 'RMA-1', 'customer'), "
             "(2, 'RMA-2', 'customer');"
             "INSERT INTO rma_ticket_items (id, rma_id) VALUES (12, 1), (10, 1), (11, 1), (13, 2);"
             "UPDATE rma_ticket_items SET cloud_id = 555 WHERE id = 12;");
        ASSERT_TRUE(set_rma_item_cloud_ids(shared, 1, c.ids)) << c.name;
        EXPECT_EQ(text_of(shared, "SELECT group_concat(COALESCE(cloud_id, 'NULL'), ',') FROM "
                                  "(SELECT cloud_id FROM rma_ticket_items WHERE rma_id = 1 ORDER BY id)"),
                  c.expected)
            << c.name;
        EXPECT_EQ(text_of(shared, "SELECT COALESCE(CAST(cloud_id AS TEXT), 'NULL') FROM rma_ticket_items WHERE id = 13"),
                  "NULL")
            << c.name << ": another ticket's line";
    }
}

TEST(RecordCloudIds, RmaLineWriteFailingHalfWayWritesNoLine) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "INSERT INTO rma_tickets (id, rma_code, ticket_type) VALUES (1, 'RMA-1', 'customer');"
         "INSERT INTO rma_ticket_items (id, rma_id) VALUES (10, 1), (11, 1);"
         "CREATE TRIGGER refuse_line BEFORE UPDATE ON rma_ticket_items WHEN old.id = 11 "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(set_rma_item_cloud_ids(shared, 1, {900, 901}));
    EXPECT_EQ(text_of(shared, "SELECT CAST(COUNT(*) AS TEXT) FROM rma_ticket_items WHERE cloud_id IS NOT NULL"), "0");
}

// Allocation 5 has no id and becomes -5, 6 keeps 77, 7 belongs to payment 2 and stays NULL, and 8
// has an amount of 0 and stays NULL.
TEST(RecordCloudIds, PushedAllocationsGetPlaceholdersAndKeepKnownIds) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "INSERT INTO payment_records (id, direction, ref_type, ref_id, amount) VALUES (1, 'ar', 'so', 1, 100), "
         "(2, 'ar', 'so', 1, 100);"
         "INSERT INTO payment_allocations (id, cloud_id, payment_id, ref_type, ref_id, allocated_amount) VALUES "
         "(5, NULL, 1, 'so', 1, 40), (6, 77, 1, 'so', 2, 30), (7, NULL, 2, 'so', 1, 50), (8, NULL, 1, 'so', 3, 0);");
    ASSERT_TRUE(mark_payment_allocations_pushed(shared, 1));
    // One of no amount is never sent, so it gets no mark.
    EXPECT_EQ(text_of(shared, "SELECT group_concat(COALESCE(cloud_id, 'NULL'), ',') FROM "
                              "(SELECT cloud_id FROM payment_allocations ORDER BY id)"),
              "-5,77,NULL,NULL");
}

}  // namespace
}  // namespace zarem::db
