/*
 * Exercises the two ways of taking business data out of a local database file: blanking the
 * purchasing figures for a role, and deleting the business documents outright. The fixture opens a
 * file under the online name and mode, fills it with linked documents, and reads results back as
 * flat text so that a whole query compares with one string. Its helpers each take the database
 * lock and give it back on return, so a test must not hold the lock while calling them. The later
 * tests cover a deletion that fails part way and the roles and files for which the calls must
 * refuse.
 */
#include "db/b2b_ops/local_wipe.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/connection.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

class LocalWipeTest : public ::testing::Test {
protected:
    // Declared before shared because members are built in order: the directory has to exist when
    // the database is opened in it. Destruction runs the other way, so the database handle goes
    // first.
    test::TempDataDir dir;
    test::TestClock clock;
    // Both the file name and the mode have to be the online ones. RoleAndOfflineFileRefused shows
    // that online mode under another name is turned down.
    SharedDatabase shared = test::open_test_database(dir, kOnlineDatabaseFile, StorageMode::Online);

    // A failed ASSERT here leaves only this helper: the failure is recorded, but the calling test
    // runs on with whatever rows it has.
    void exec(std::string_view sql) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message << " in " << sql;
    }
    // Ends each column with '|' and each row with a newline, and writes NULL out as a word so that
    // it differs from empty text. A row of 0, NULL and '' reads "0|NULL||\n". No rows give an
    // empty string.
    std::string text(std::string_view sql) {
        auto db = lock_database(shared);
        EXPECT_TRUE(db);
        auto st = (*db)->prepare(sql);
        EXPECT_TRUE(st) << sql;
        std::string out;
        while (st && st->step().value_or(false)) {
            for (int i = 0; i < st->column_count(); ++i) {
                // SQLite converts the value to text here, which is why quantities stored as REAL
                // show up as "5.0" in the expected strings while integer amounts show as "0".
                const unsigned char* v = sqlite3_column_text(st->raw(), i);
                out += v ? reinterpret_cast<const char*>(v) : "NULL";
                out += '|';
            }
            out += '\n';
        }
        return out;
    }
    // The argument is pasted after FROM, so a caller can add a WHERE clause to the table name, as
    // the failed-wipe test does. A failed query gives -1, which no expected count equals.
    std::int64_t count(std::string_view table) {
        auto db = lock_database(shared);
        auto v = (*db)->query_i64("SELECT COUNT(*) FROM " + std::string(table));
        return v && *v ? **v : -1;
    }

    // One of everything, with costs, supplier links and payables filled in.
    void fill() {
        // Parent rows come before the rows that point at them. Some values are chosen for later
        // checks: item 1 has no cloud id while item 2 has 900, and the first ticket's closure
        // outcome has stray spaces and mixed case, so the scrub recognises it only by ignoring
        // both.
        exec(R"sql(
INSERT INTO suppliers (id, name) VALUES (1, 'NCC A');
INSERT INTO customers (id, name) VALUES (1, 'Khách A');
INSERT INTO catalog_items (id, sku, name, cost_price, latest_sourcing_cost, preferred_supplier_id,
    cost_updated_at, stock_qty, reserved_qty, cloud_id) VALUES
    (1, 'A', 'Van A', 100, 120, 1, '2025-01-01T00:00:00Z', 5, 1, NULL),
    (2, 'B', 'Van B', 0, 0, NULL, '', 3, 0, 900);
INSERT INTO media_assets (hash, mime, data) VALUES ('h1', 'image/png', x'00');
INSERT INTO quotes (id, quote_code, issue_date) VALUES (1, 'BG-1', '2025-01-01');
INSERT INTO quote_items (id, quote_id, item_name, cost_price) VALUES (1, 1, 'Van', 90);
INSERT INTO sourcing_requests (id, quote_id, item_name, cost_price, supplier_id, supplier_name,
    vendor_quote_ref, vendor_quotes_json) VALUES (1, 1, 'Van', 80, 1, 'NCC A', 'Q-1',
    '[{"supplier_name":"NCC A","unit_cost":80}]');
INSERT INTO sales_orders (id, so_code) VALUES (1, 'SO-1');
INSERT INTO sales_order_items (id, so_id, item_name, estimated_cost_price) VALUES (1, 1, 'Van', 70);
INSERT INTO delivery_notes (id, dn_code, so_id) VALUES (1, 'DN-1', 1);
INSERT INTO delivery_note_items (id, dn_id, so_item_id, item_name, actual_unit_cost) VALUES (1, 1, 1, 'Van', 60);
INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, vendor_invoice_no, total_amount,
    ap_paid_amount, note) VALUES (1, 'PO-1', 1, 'NCC A', 'HD-1', 1000, 500, 'giá đặc biệt');
INSERT INTO purchase_order_items (id, po_id, item_name, unit_cost, line_total) VALUES (1, 1, 'Van', 100, 1000);
INSERT INTO goods_receipts (id, grn_code, po_id, supplier_name, lines_json, total_received_value,
    landed_cost, note) VALUES (1, 'GRN-PO-1-01', 1, 'NCC A', '[{"po_item_id":1}]', 1000, 50, 'x');
INSERT INTO rma_tickets (id, rma_code, ticket_type, supplier_id, supplier_name, vendor_supplier_id,
    vendor_sent_date, vendor_tracking_note, vendor_ap_credit_amount, closure_outcome) VALUES
    (1, 'RMA-1', 'rtv', 1, 'NCC A', 1, '2025-01-02', 'VD', 300, ' Vendor_AP_Credit '),
    (2, 'RMA-2', 'warranty_repair', 1, 'NCC A', NULL, '', '', 0, 'repaired');
INSERT INTO rma_ticket_items (rma_id, item_name) VALUES (1, 'Van');
INSERT INTO payment_records (id, direction, ref_type, ref_id, amount) VALUES (1, 'ap', 'po', 1, 500);
INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES (1, 'po', 1, 500);
INSERT INTO inventory_movements (catalog_item_id, item_name, movement_type, qty_delta, stock_after,
    unit_cost, created_at) VALUES (1, 'Van', 'po_receipt', 5, 5, 100, '2025-01-01 00:00:00');
INSERT INTO deleted_records (entity_type, entity_key, deleted_at) VALUES ('catalog', 'c', 'x');
INSERT INTO app_meta (key, value) VALUES ('cloud_last_pull_cursor', 'c'), ('cloud_pull_cursor_scope', 's'),
    ('cloud_catalog_sku_id_map', '{}'), ('ui_keep', 'yes');
UPDATE company_settings SET name = 'Công ty Zarem' WHERE id = 1;
)sql");
    }
};

TEST_F(LocalWipeTest, ScrubBlanksEveryPurchasingFigureAndNothingElse) {
    fill();
    ASSERT_TRUE(scrub_local_cost_and_vendor_data(shared, UserRole::Sales));
    struct Case {
        const char* sql;
        const char* expected;
    };
    // Most queries read columns that must survive next to those that must be blanked. For item 1,
    // "0|0|NULL||5.0||" means both costs 0, no preferred supplier, no cost date, stock still 5,
    // and updated_at still empty, so the scrub does not mark the item as edited. The outcome
    // 'repaired' stays while the vendor credit one is emptied, and payment amounts and the
    // supplier row stay too.
    const Case cases[] = {
        {"SELECT cost_price, latest_sourcing_cost, preferred_supplier_id, cost_updated_at, stock_qty, "
         "updated_at FROM catalog_items ORDER BY id",
         "0|0|NULL||5.0||\n0|0|NULL||3.0||\n"},
        {"SELECT cost_price FROM quote_items", "0|\n"},
        {"SELECT cost_price, supplier_id, supplier_name, vendor_quote_ref, vendor_quotes_json, item_name "
         "FROM sourcing_requests",
         "0|NULL|||[]|Van|\n"},
        {"SELECT estimated_cost_price FROM sales_order_items", "0|\n"},
        {"SELECT actual_unit_cost FROM delivery_note_items", "0|\n"},
        {"SELECT unit_cost, line_total FROM purchase_order_items", "0|0|\n"},
        {"SELECT supplier_id, supplier_name, vendor_invoice_no, total_amount, ap_paid_amount, note, "
         "po_code FROM purchase_orders",
         "NULL|||0|0||PO-1|\n"},
        {"SELECT supplier_name, lines_json, total_received_value, landed_cost, note, grn_code FROM "
         "goods_receipts",
         "|[]|0|0||GRN-PO-1-01|\n"},
        {"SELECT supplier_id, supplier_name, vendor_supplier_id, vendor_sent_date, vendor_tracking_note, "
         "vendor_ap_credit_amount, closure_outcome FROM rma_tickets ORDER BY id",
         "NULL||NULL|||0||\nNULL||NULL|||0|repaired|\n"},
        {"SELECT unit_cost, qty_delta FROM inventory_movements", "0|5.0|\n"},
        {"SELECT amount FROM payment_records", "500|\n"},
        {"SELECT COUNT(*) FROM suppliers", "1|\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.sql), c.expected) << c.sql;
}

TEST_F(LocalWipeTest, ScrubOfACleanFileChangesNoRow) {
    exec("INSERT INTO catalog_items (sku, name) VALUES ('A', 'Van A')");
    // sqlite3_total_changes counts each row an UPDATE matches, even when the new values equal the
    // old. The total stays put only if the scrub selects the rows that still have something to
    // blank.
    auto total_changes = [&] {
        auto db = lock_database(shared);
        return sqlite3_total_changes((*db)->raw());
    };
    const int before = total_changes();
    ASSERT_TRUE(scrub_local_cost_and_vendor_data(shared, UserRole::Sales));
    EXPECT_EQ(total_changes(), before);
}

TEST_F(LocalWipeTest, WipeKeepsCatalogPicturesSettingsAndOtherMeta) {
    fill();
    // The last user's reservation stamped the items as edited here.
    exec("UPDATE catalog_items SET updated_at = '2099-01-01T00:00:00Z'");
    ASSERT_TRUE(wipe_local_business_data(shared));
    // Covers child tables as well as their parents, so lines or allocations left behind without
    // their document would show.
    for (const char* table :
         {"payment_allocations", "payment_records", "rma_ticket_items", "rma_tickets",
          "delivery_note_items", "delivery_notes", "goods_receipts", "purchase_order_items",
          "purchase_orders", "sourcing_requests", "sales_order_items", "sales_orders", "quote_items",
          "quotes", "inventory_movements", "suppliers", "customers", "deleted_records"})
        EXPECT_EQ(count(table), 0) << table;
    // Item 1 had no cloud id and comes out with -1, while item 2 keeps 900. Both lose their cost
    // but keep stock and reserved quantities.
    EXPECT_EQ(text("SELECT id, cloud_id, cost_price, stock_qty, reserved_qty FROM catalog_items ORDER BY id"),
              "1|-1|0|5.0|1.0|\n2|900|0|3.0|0.0|\n");
    // No item stays an edit of this machine: the next user's pull replaces
    // each, and nothing of the last user's copy goes up as the next one's.
    EXPECT_EQ(text("SELECT COUNT(*) FROM catalog_items WHERE updated_at <> ''"), "0|\n");
    EXPECT_EQ(text("SELECT COUNT(*) FROM row_changes"), "0|\n") << "no change of the last user's waits";
    EXPECT_EQ(count("media_assets"), 1);
    EXPECT_EQ(text("SELECT name FROM company_settings"), "Công ty Zarem|\n");
    // The three cloud_ keys planted by fill() must go, and the unrelated ui_keep must stay.
    EXPECT_EQ(text("SELECT key, value FROM app_meta WHERE key LIKE 'cloud_%' OR key = 'ui_keep' ORDER BY key"),
              "ui_keep|yes|\n");
    // The search tables are queried through MATCH because they keep an index of their own:
    // deleting the base rows is not enough if the indexed words remain.
    EXPECT_EQ(text("SELECT COUNT(*) FROM customers_fts WHERE customers_fts MATCH 'Khách'"), "0|\n");
    EXPECT_EQ(text("SELECT COUNT(*) FROM suppliers_fts WHERE suppliers_fts MATCH 'NCC'"), "0|\n");
}

TEST_F(LocalWipeTest, FailedDeleteKeepsTheDocumentsWithCostsBlanked) {
    fill();
    // Makes the wipe fail at the customers table, whatever it deleted before reaching it.
    exec("CREATE TRIGGER block_wipe BEFORE DELETE ON customers BEGIN SELECT RAISE(ABORT, 'chặn'); END");
    auto r = wipe_local_business_data(shared);
    ASSERT_FALSE(r);
    EXPECT_EQ(count("purchase_orders"), 1);
    EXPECT_EQ(count("payment_records"), 1);
    // Still NULL and not -1, so the catalog change belongs to the part that is undone. The
    // purchase total below reads 0 instead of 1000: the blanking of costs stands even though the
    // deletion failed.
    EXPECT_EQ(text("SELECT cloud_id FROM catalog_items WHERE id = 1"), "NULL|\n");
    EXPECT_EQ(text("SELECT total_amount FROM purchase_orders"), "0|\n");
    EXPECT_EQ(count("app_meta WHERE key = 'cloud_last_pull_cursor'"), 1);
}

TEST_F(LocalWipeTest, RoleAndOfflineFileRefused) {
    fill();
    auto manager = scrub_local_cost_and_vendor_data(shared, UserRole::Manager);
    ASSERT_FALSE(manager);
    EXPECT_EQ(manager.error().message, kScrubRoleRefusedMessage);
    // A refused role must leave the figures as they were: the total is still the 1000 from fill(),
    // not 0.
    EXPECT_EQ(text("SELECT total_amount FROM purchase_orders"), "1000|\n");

    test::TempDataDir other_dir;
    SharedDatabase offline = test::open_test_database(other_dir, kOfflineDatabaseFile, StorageMode::Offline);
    {
        auto db = lock_database(offline);
        ASSERT_TRUE((*db)->exec("INSERT INTO customers (name) VALUES ('Khách riêng');"
                                "INSERT INTO catalog_items (name, cost_price) VALUES ('Van', 100)"));
    }
    // In online mode but under another file name, so this handle separates the check of the name
    // from the check of the mode.
    SharedDatabase elsewhere = test::open_test_database(other_dir, "copy.db", StorageMode::Online);
    struct Case {
        const char* name;
        SharedDatabase* db;
    };
    const Case cases[] = {{"offline file", &offline}, {"a file that is not the online one", &elsewhere}};
    for (const Case& c : cases) {
        auto wipe = wipe_local_business_data(*c.db);
        ASSERT_FALSE(wipe) << c.name;
        EXPECT_EQ(wipe.error().message, kWipeOfflineRefusedMessage) << c.name;
        auto scrub = scrub_local_cost_and_vendor_data(*c.db, UserRole::Sales);
        ASSERT_FALSE(scrub) << c.name;
        EXPECT_EQ(scrub.error().message, kScrubOfflineRefusedMessage) << c.name;
    }
    // Read once both calls have been refused for this file: the customer row would show a wipe,
    // and the cost of 100 would show a scrub.
    auto db = lock_database(offline);
    EXPECT_EQ(**(*db)->query_i64("SELECT COUNT(*) FROM customers"), 1);
    EXPECT_EQ(**(*db)->query_i64("SELECT cost_price FROM catalog_items"), 100);

    // A live connection paired with a null second member: the wipe has to return an error here and
    // not go ahead.
    SharedDatabase unknown{shared.connection, nullptr};
    EXPECT_FALSE(wipe_local_business_data(unknown));
}

}  // namespace
}  // namespace zarem::db
