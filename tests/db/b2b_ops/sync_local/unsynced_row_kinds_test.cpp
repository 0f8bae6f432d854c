// What the sign-out counts before it wipes the Online copy: a row the cloud
// holds that was edited here counts like one never sent, for every
// synchronised table, and the user is told how many of which kind.
#include "db/b2b_ops/sync_local/unsynced_rows.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "db/change_marks.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;

struct Row {
    const char* make;  // a row the cloud holds, as the last pull left it
    const char* edit;  // a save of it here
    const char* kind;  // as the user is told it
};

// Every table whose rows the sync sends; a table missing here fails.
const std::map<std::string, Row>& rows() {
    static const std::map<std::string, Row> r = {
        {"customers",
         {"INSERT INTO customers (id, cloud_id, name) VALUES (1, 11, 'Khách')",
          "UPDATE customers SET note = 'sửa' WHERE id = 1", "1 khách hàng"}},
        {"suppliers",
         {"INSERT INTO suppliers (id, cloud_id, name) VALUES (1, 11, 'NCC')",
          "UPDATE suppliers SET note = 'sửa' WHERE id = 1", "1 nhà cung cấp"}},
        {"catalog_items",
         {"INSERT INTO catalog_items (id, cloud_id, sku, name) VALUES (1, 11, 'VT', 'Vật tư')",
          "UPDATE catalog_items SET sell_price = 250000 WHERE id = 1", "1 vật tư"}},
        {"company_settings", {"UPDATE company_settings SET name = 'Cũ' WHERE id = 1",
                              "UPDATE company_settings SET name = 'Mới' WHERE id = 1", "1 thông tin công ty"}},
        {"quotes",
         {"INSERT INTO quotes (id, cloud_id, quote_code, issue_date) VALUES (1, 11, 'BG-1', '2026-03-01')",
          "UPDATE quotes SET notes = 'sửa' WHERE id = 1", "1 báo giá"}},
        {"sourcing_requests",
         {"INSERT INTO sourcing_requests (id, cloud_id, item_name) VALUES (1, 11, 'Van')",
          "UPDATE sourcing_requests SET cost_price = 5 WHERE id = 1", "1 yêu cầu tìm nguồn"}},
        {"sales_orders",
         {"INSERT INTO sales_orders (id, cloud_id, so_code) VALUES (1, 11, 'SO-1')",
          "UPDATE sales_orders SET note = 'sửa' WHERE id = 1", "1 đơn bán"}},
        {"purchase_orders",
         {"INSERT INTO purchase_orders (id, cloud_id, po_code) VALUES (1, 11, 'PO-1')",
          "UPDATE purchase_orders SET note = 'sửa' WHERE id = 1", "1 đơn mua"}},
        {"delivery_notes",
         {"INSERT INTO sales_orders (id, cloud_id, so_code) VALUES (1, 11, 'SO-1');"
          "INSERT INTO delivery_notes (id, cloud_id, dn_code, so_id) VALUES (1, 12, 'DN-1', 1)",
          "UPDATE delivery_notes SET note = 'sửa' WHERE id = 1", "1 phiếu giao hàng"}},
        {"rma_tickets",
         {"INSERT INTO rma_tickets (id, cloud_id, rma_code, ticket_type) VALUES (1, 11, 'RMA-1', 'warranty_repair')",
          "UPDATE rma_tickets SET note = 'sửa' WHERE id = 1", "1 phiếu RMA"}},
    };
    return r;
}

TEST(UnsyncedRowKinds, AnEditOfARowTheCloudHoldsIsCountedByItsKindForEveryTable) {
    for (const std::string_view table : change_marked_tables()) {
        SCOPED_TRACE(std::string(table));
        const auto it = rows().find(std::string(table));
        ASSERT_NE(it, rows().end()) << "a synchronised table this test does not know";
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        {
            // As the pull leaves it: the cloud's copy, nothing waiting.
            auto db = lock_database_for_sync(shared);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->exec(it->second.make));
        }
        EXPECT_EQ(count_unsynced_rows(shared).value_or(99), 0u);
        EXPECT_EQ(describe_unsynced_rows(shared).value_or("?"), "");

        exec(shared, it->second.edit);
        EXPECT_EQ(count_unsynced_rows(shared).value_or(0), 1u) << "the sign-out asks";
        EXPECT_EQ(describe_unsynced_rows(shared).value_or("?"), it->second.kind);

        // Acknowledged by the cloud: nothing waits any more.
        auto marks = load_row_changes(shared, table);
        ASSERT_TRUE(marks);
        ASSERT_EQ(marks->size(), 1u);
        ASSERT_TRUE(acknowledge_row_change(shared, table, 1, marks->at(1).local_rev, "2026-03-01T00:00:00Z"));
        EXPECT_EQ(count_unsynced_rows(shared).value_or(99), 0u);
    }
}

}  // namespace
}  // namespace zarem::db

namespace zarem::db {
namespace {

// A file of an earlier build decided by edit times: the rows it would still
// have sent are marked when it is opened by this build, so no edit waiting
// at the upgrade is lost, and the others are not.
TEST(UnsyncedRowKinds, AnEarlierBuildsWaitingEditsAreMarkedAtTheUpgrade) {
    test::TempDataDir dir;
    {
        SharedDatabase shared = test::open_test_database(dir, "old.db");
        exec(shared,
             "INSERT INTO app_meta (key, value) VALUES ('cloud_last_pull_cursor', '2026-03-01T10:00:00Z');"
             "INSERT INTO customers (id, cloud_id, name, updated_at, cloud_updated_at) VALUES "
             "(1, 11, 'Sửa sau bản Cloud', '2026-03-01T09:00:00Z', '2026-03-01T08:00:00Z'), "
             "(2, 12, 'Như bản Cloud', '2026-03-01T08:00:00Z', '2026-03-01T08:00:00Z');"
             "INSERT INTO suppliers (id, cloud_id, name, updated_at) VALUES "
             "(1, 21, 'Sửa sau lần tải', '2026-03-01T11:00:00Z'), (2, 22, 'Tải về', '2026-03-01T09:00:00Z');"
             "DROP TABLE row_changes; PRAGMA user_version = 0;");
    }
    SharedDatabase shared = test::open_test_database(dir, "old.db");
    EXPECT_EQ(describe_unsynced_rows(shared).value_or("?"), "1 khách hàng, 1 nhà cung cấp");
    EXPECT_EQ(test_sync::text_of(shared, "SELECT group_concat(tbl || ':' || row_id, ',') FROM row_changes"),
              "customers:1,suppliers:1");
}

}  // namespace
}  // namespace zarem::db
