/*
 * Checks that local rows whose cloud copies are gone are deleted together or not at all. The tests
 * share one set of rows and one plan naming the vanished cloud ids, and differ in what stands in
 * the way: nothing, a trigger that refuses one delete, or an offline database. Each then lists the
 * ids left in the tables.
 */
#include "db/b2b_ops/sync_local/cloud_prune.h"

#include <string>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::ids_in;

// Order 1 (cloud id 21) is linked but not in the plan, and customer 3 has no cloud id; both must
// survive. Movement 2 has no cloud id either and can be found only by its event_id.
constexpr const char* kLinkedRows =
    "INSERT INTO payment_records (id, direction, ref_type, ref_id, cloud_id) VALUES (1, 'ar', 'so', 0, 11);"
    "INSERT INTO sales_orders (id, so_code, cloud_id) VALUES (1, 'SO-1', 21), (2, 'SO-2', 22);"
    "INSERT INTO customers (id, name, cloud_id) VALUES (1, 'A', 31), (2, 'B', 32), (3, 'C', NULL);"
    "INSERT INTO inventory_movements (id, item_name, movement_type, qty_delta, stock_after, created_at, cloud_id, "
    "event_id, synced) VALUES (1, 'x', 'in', 1, 1, 't', 41, '', 1), (2, 'y', 'in', 1, 1, 't', NULL, 'EV-2', 1)";

// The plan holds cloud ids, not local ones: 22 means local order 2. movements is empty until
// emplace, which must come before its lists are filled.
CloudPrunePlan everything_gone() {
    CloudPrunePlan plan;
    plan.gone[CloudPrunedTable::PaymentRecords] = {11};
    plan.gone[CloudPrunedTable::SalesOrders] = {22};
    plan.gone[CloudPrunedTable::Customers] = {31, 32};
    plan.movements.emplace();
    plan.movements->gone_ids = {41};
    // Written in lower case while the row holds 'EV-2', so the match has to ignore case.
    plan.movements->gone_events = {"ev-2"};
    return plan;
}

TEST(CloudPrune, OnlyTheRowsConfirmedGoneLeaveInOneTransaction) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared, kLinkedRows);
    auto deleted = prune_rows_gone_from_cloud(shared, everything_gone());
    ASSERT_TRUE(deleted) << deleted.error().full_text();
    // One payment, one order, two customers and two movements.
    EXPECT_EQ(*deleted, 6u);
    EXPECT_EQ(ids_in(shared, "payment_records"), "");
    EXPECT_EQ(ids_in(shared, "sales_orders"), "1");
    EXPECT_EQ(ids_in(shared, "customers"), "3");
    EXPECT_EQ(ids_in(shared, "inventory_movements"), "");
    EXPECT_EQ(test_sync::text_of(shared, "SELECT CAST(COUNT(*) AS TEXT) FROM deleted_records"), "0")
        << "the prune tells the cloud nothing";
}

// The customers go last: a refusal there must bring back the payment, the
// order and the movements already deleted in the same prune.
TEST(CloudPrune, AFailingDeleteLeavesEveryRowInPlace) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared, kLinkedRows);
    // ABORT undoes only the statement that failed and leaves the transaction open. The rows
    // deleted by earlier statements come back only if the prune rolls back.
    exec(shared, "CREATE TRIGGER keep_b BEFORE DELETE ON customers WHEN old.name = 'B' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    auto deleted = prune_rows_gone_from_cloud(shared, everything_gone());
    ASSERT_FALSE(deleted);
    EXPECT_EQ(ids_in(shared, "payment_records"), "1");
    EXPECT_EQ(ids_in(shared, "sales_orders"), "1,2");
    EXPECT_EQ(ids_in(shared, "customers"), "1,2,3");
    EXPECT_EQ(ids_in(shared, "inventory_movements"), "1,2");
    auto db = lock_database(shared);
    ASSERT_TRUE(db);
    // SQLite cannot begin a transaction inside another, so one left open here would make the next
    // write on this connection fail.
    EXPECT_FALSE((*db)->in_transaction());
}

TEST(CloudPrune, TheOfflineFileIsRefused) {
    test::TempDataDir dir;
    // The rows and the plan are those that delete six rows in the first test, so the refusal comes
    // from the database being the offline one.
    SharedDatabase shared = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    exec(shared, kLinkedRows);
    auto deleted = prune_rows_gone_from_cloud(shared, everything_gone());
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().message, "Không được phép đối soát cắt tỉa trên cơ sở dữ liệu Offline (rovuda.db).");
    EXPECT_EQ(ids_in(shared, "customers"), "1,2,3");
}

}  // namespace
}  // namespace zarem::db
