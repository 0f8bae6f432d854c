// The schema of a new file, the constraints it enforces, its full-text
// tables, and the helpers that look at a file's shape.
#include "db/schema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/schema_snapshot.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test::master_names;
using test::master_snapshot;
using test::ordinary_tables;
using test::rows_snapshot;
using test::table_columns;

// Every index, in the order a new file creates them.
const std::vector<std::string> kIndexesInOrder = {
    "idx_quotes_customer", "idx_goods_receipts_po", "idx_quote_items_quote",
    "idx_inventory_movements_item", "idx_suppliers_cloud_id", "idx_sourcing_requests_cloud_id",
    "idx_sourcing_requests_quote", "idx_sourcing_requests_quote_item",
    "idx_sourcing_requests_catalog_supplier", "idx_sourcing_requests_status",
    "idx_sales_orders_cloud_id", "idx_sales_orders_quote", "idx_sales_orders_customer",
    "idx_sales_orders_status", "idx_so_items_so", "idx_so_items_catalog",
    "idx_so_items_quote_item", "idx_purchase_orders_cloud_id", "idx_purchase_orders_supplier",
    "idx_purchase_orders_status", "idx_po_items_po", "idx_po_items_catalog",
    "idx_po_items_so_item", "idx_delivery_notes_cloud_id", "idx_delivery_notes_so",
    "idx_delivery_notes_customer", "idx_delivery_notes_status", "idx_dn_items_dn",
    "idx_dn_items_so_item", "idx_dn_items_catalog", "idx_payment_records_cloud_id",
    "idx_payment_records_event_id", "idx_payment_records_ref", "idx_payment_records_partner",
    "idx_rma_tickets_cloud_id", "idx_rma_tickets_so", "idx_rma_tickets_dn",
    "idx_rma_tickets_customer", "idx_rma_tickets_supplier", "idx_rma_tickets_catalog",
    "idx_rma_tickets_serial", "idx_customers_cloud_id", "idx_inventory_movements_event_id",
    "idx_quote_items_catalog", "idx_quotes_cloud_id", "idx_sourcing_requests_requested_by_id",
    "idx_quotes_created_by_id", "idx_quotes_status", "idx_sales_orders_deposit",
    "idx_sales_orders_created_by_id", "idx_so_items_unlinked_sku", "idx_so_items_waiting",
    "idx_payment_records_dir_date",
    "idx_delivery_notes_status_einv", "idx_inv_movements_created_at",
    "idx_inventory_movements_created_at", "idx_inv_movements_synced", "idx_inv_movements_cloud_id",
    "idx_catalog_items_preferred_supplier", "idx_catalog_items_sku_ci",
    "idx_catalog_items_cloud_id", "idx_rma_tickets_vendor_supplier", "idx_rma_ticket_items_rma",
    "idx_rma_ticket_items_catalog", "idx_rma_ticket_items_cloud_id",
    "idx_payment_allocations_payment", "idx_payment_allocations_ref",
    "idx_payment_allocations_cloud_id", "idx_goods_receipts_cloud_id", "idx_deleted_records_folded",
};

// Gives each test its own temporary directory with a newly created database in it. Tests work on
// the raw connection without taking the lock, which suits their single thread, and may replace
// shared_ to act out closing and reopening the file.
class SchemaFile : public ::testing::Test {
protected:
    // Tests that reopen the file build its path from this same name, so a change here must be made
    // there too.
    void SetUp() override { shared_ = test::open_test_database(dir_, "fresh.db"); }
    // Looks the connection up through shared_ at each call, so it follows a replaced database. A
    // reference kept from before shared_ is reset must not be used afterwards.
    Connection& conn() { return connection_of(shared_); }
    // Takes the database as an argument so that a test can inspect one it has opened itself and
    // not stored in shared_.
    static Connection& connection_of(SharedDatabase& s) { return s.connection->connection; }

    // Reads a single integer. A failed query is reported with its SQL, and both that and an empty
    // result return -1, a value no caller expects, so comparisons with an expected count fail as
    // well.
    std::int64_t count(const std::string& sql) {
        auto n = conn().query_i64(sql);
        EXPECT_TRUE(n.has_value()) << sql << ": " << (n ? "" : n.error().message);
        return (n && *n) ? **n : -1;
    }
    // Returns the status unchecked, because some tests need a statement to be refused.
    Status run(const std::string& sql) { return conn().exec(sql); }

    // Declared before shared_, so it is destroyed after it: the database is let go before its
    // directory goes away.
    test::TempDataDir dir_;
    SharedDatabase shared_;
};

// The sets are compared for equality, so an object too many fails as surely as a missing one.
// Whoever adds a table, trigger or index to the schema has to add it here.
TEST_F(SchemaFile, HasExactlyTheTablesIndexesAndTriggers) {
    EXPECT_EQ(ordinary_tables(conn()),
              (std::set<std::string>{
                  "company_settings", "customers", "media_assets", "catalog_items", "quotes",
                  "quote_items", "inventory_movements", "deleted_records", "suppliers",
                  "sourcing_requests", "sales_orders", "sales_order_items", "purchase_orders",
                  "purchase_order_items", "delivery_notes", "delivery_note_items",
                  "payment_records", "rma_tickets", "rma_ticket_items", "payment_allocations",
                  "app_meta", "goods_receipts", "row_changes"}));
    // The virtual tables are counted apart because ordinary_tables leaves them out, together with
    // their shadow tables.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE 'CREATE VIRTUAL TABLE%'"),
              3);
    EXPECT_EQ(master_names(conn(), "trigger"),
              (std::set<std::string>{"customers_ai", "customers_ad", "customers_au",
                                     "catalog_items_ai", "catalog_items_ad", "catalog_items_au",
                                     "suppliers_ai", "suppliers_ad", "suppliers_au"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'view'"), 0);

    // Indexes that SQLite makes by itself for PRIMARY KEY and UNIQUE constraints have no SQL text
    // and are filtered out. Ordering by rowid gives the order of creation, so a new index must
    // also stand at its proper place in the list.
    auto indexes = conn().query_list<std::string>(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid",
        [](const Statement& st) { return st.get_text(0); });
    ASSERT_TRUE(indexes.has_value());
    EXPECT_EQ(*indexes, kIndexesInOrder);
}

// The schema is checked in two grains: the number of columns catches one added or dropped, and the
// picked columns below pin type, nullability, default and key position.
TEST_F(SchemaFile, TablesHaveTheirColumnsAndDeclarations) {
    struct Width {
        const char* table;
        std::size_t columns;
    };
    const Width widths[] = {
        {"company_settings", 28}, {"customers", 17}, {"media_assets", 5},
        {"catalog_items", 22}, {"quotes", 30}, {"quote_items", 18},
        {"inventory_movements", 15}, {"deleted_records", 5}, {"suppliers", 17},
        {"sourcing_requests", 27}, {"sales_orders", 28}, {"sales_order_items", 16},
        {"purchase_orders", 17}, {"purchase_order_items", 13}, {"delivery_notes", 17},
        {"delivery_note_items", 12}, {"payment_records", 23}, {"rma_tickets", 31},
        {"rma_ticket_items", 12}, {"payment_allocations", 7}, {"app_meta", 2},
        {"goods_receipts", 18},
    };
    // A missing table yields an empty column map and so shows up as a width of 0. The loop goes on
    // after a mismatch and reports the other tables too.
    for (const auto& w : widths)
        EXPECT_EQ(table_columns(conn(), w.table).size(), w.columns) << w.table;

    struct Column {
        const char* table;
        const char* column;
        test::ColumnInfo info;
    };
    // The values are type, NOT NULL, default and key position. Defaults are compared as SQL
    // source, so a text default keeps its inner quotes, as in "'Segoe UI'". A key position of 0
    // means no part of the primary key; deleted_records has a key of two columns, numbered 1 and
    // 2. The id of company_settings shows false for NOT NULL because SQLite reports only what was
    // declared, not what the key implies.
    const Column spots[] = {
        {"company_settings", "id", {"INTEGER", false, "<none>", 1}},
        {"company_settings", "export_font_family", {"TEXT", true, "'Segoe UI'", 0}},
        {"company_settings", "bank_fee_tolerance_vnd", {"INTEGER", true, "50000", 0}},
        {"company_settings", "min_margin_pct", {"REAL", true, "0", 0}},
        {"customers", "name", {"TEXT", true, "<none>", 0}},
        {"customers", "created_at", {"TEXT", true, "datetime('now', 'localtime')", 0}},
        {"customers", "extra_contacts", {"TEXT", true, "'[]'", 0}},
        {"catalog_items", "unit", {"TEXT", true, "'Cái'", 0}},
        {"catalog_items", "custom_fields", {"TEXT", true, "'{}'", 0}},
        {"catalog_items", "cloud_id", {"INTEGER", false, "<none>", 0}},
        {"media_assets", "hash", {"TEXT", false, "<none>", 1}},
        {"media_assets", "data", {"BLOB", true, "<none>", 0}},
        {"quotes", "vat_percent", {"INTEGER", true, "10", 0}},
        {"quotes", "image_mode", {"TEXT", true, "'in_table'", 0}},
        {"inventory_movements", "synced", {"INTEGER", true, "1", 0}},
        {"inventory_movements", "created_at", {"TEXT", true, "<none>", 0}},
        {"deleted_records", "entity_type", {"TEXT", true, "<none>", 1}},
        {"deleted_records", "entity_key", {"TEXT", true, "<none>", 2}},
        {"deleted_records", "synced", {"INTEGER", true, "0", 0}},
        {"deleted_records", "base_at", {"TEXT", true, "''", 0}},
        {"sourcing_requests", "quote_id", {"INTEGER", false, "<none>", 0}},
        {"sourcing_requests", "status", {"TEXT", true, "'pending_sourcing'", 0}},
        {"sales_orders", "deposit_status", {"TEXT", true, "'not_required'", 0}},
        {"sales_orders", "reservation_released", {"INTEGER", true, "0", 0}},
        {"customers", "cloud_updated_at", {"TEXT", true, "''", 0}},
        {"purchase_order_items", "vat_percent", {"INTEGER", true, "0", 0}},
        {"delivery_note_items", "serial_numbers", {"TEXT", true, "'[]'", 0}},
        {"payment_records", "method", {"TEXT", true, "'bank_transfer'", 0}},
        {"rma_ticket_items", "condition", {"TEXT", true, "'good'", 0}},
        {"payment_allocations", "created_at", {"TEXT", true, "''", 0}},
        {"app_meta", "value", {"TEXT", true, "''", 0}},
    };
    for (const auto& s : spots) {
        auto cols = table_columns(conn(), s.table);
        // Checked first because operator[] on the map would insert an empty entry for a missing
        // column and hide the real cause.
        ASSERT_TRUE(cols.contains(s.column)) << s.table << "." << s.column;
        EXPECT_EQ(cols[s.column], s.info) << s.table << "." << s.column;
    }

    EXPECT_EQ(test::table_foreign_keys(conn(), "delivery_note_items"),
              (std::set<std::string>{"dn_id->delivery_notes.id CASCADE",
                                     "so_item_id->sales_order_items.id CASCADE",
                                     "catalog_item_id->catalog_items.id SET NULL"}));
    EXPECT_TRUE(test::table_foreign_keys(conn(), "rma_ticket_items").contains(
        "rma_id->rma_tickets.id CASCADE"));
    // Together with the check above, this means the cascade to the ticket is the table's sole
    // foreign key.
    EXPECT_EQ(test::table_foreign_keys(conn(), "rma_ticket_items").size(), 1u);

    // The WHERE clause makes the unique index partial: payments with an empty event id may repeat,
    // while a filled one may occur once. The text is compared literally, so even a change of
    // spacing in the declaration fails here.
    auto sql = conn().query_text(
        "SELECT sql FROM sqlite_master WHERE name = 'idx_payment_records_event_id'");
    ASSERT_TRUE(sql && *sql);
    EXPECT_EQ(**sql,
              "CREATE UNIQUE INDEX idx_payment_records_event_id ON payment_records(event_id) "
              "WHERE event_id <> ''");
    sql = conn().query_text("SELECT sql FROM sqlite_master WHERE name = 'customers_fts'");
    ASSERT_TRUE(sql && *sql);
    // With an external content table, the index stores no copy of the text and refers to customers
    // by id. It therefore depends on the triggers to follow changes to that table.
    EXPECT_NE((*sql)->find("content='customers'"), std::string::npos);
    EXPECT_NE((*sql)->find("content_rowid='id'"), std::string::npos);
    EXPECT_EQ((*sql)->find("tokenize"), std::string::npos);
}

// WAL mode is stored in the file, but the other three settings belong to the connection and have
// to be made again on each open. Without foreign_keys the cascades and refusals tested further
// down would not happen.
TEST_F(SchemaFile, ConnectionRunsInWalWithForeignKeys) {
    EXPECT_EQ(conn().query_text("PRAGMA journal_mode").value(), std::optional<std::string>("wal"));
    EXPECT_EQ(count("PRAGMA synchronous"), 1);  // NORMAL
    EXPECT_EQ(count("PRAGMA foreign_keys"), 1);
    // The wait for a locked database, in milliseconds.
    EXPECT_EQ(count("PRAGMA busy_timeout"), 5000);
}

TEST_F(SchemaFile, NewFileHoldsOnlyTheDefaultCompanyRow) {
    // The numbers passed to the getters below follow the order of this list, so a column added in
    // the middle shifts those after it.
    auto st = conn().prepare(
        "SELECT id, name, quote_prefix, so_prefix, po_prefix, dn_prefix, rma_prefix, "
        "default_terms, default_custom_columns, export_accent_color, export_font_family, "
        "min_margin_pct, sales_max_discount_pct, default_reservation_hours, credit_control_mode, "
        "bank_fee_tolerance_vnd, quote_qr_include_amount, updated_at, tax_code, fax, logo_path "
        "FROM company_settings");
    ASSERT_TRUE(st.has_value());
    ASSERT_TRUE(st->step().value());
    EXPECT_EQ(st->get_i64(0).value(), 1);
    EXPECT_EQ(st->get_text(1).value(), "CÔNG TY TNHH GIẢI PHÁP CÔNG NGHỆ");
    EXPECT_EQ(st->get_text(2).value(), "BG-");
    EXPECT_EQ(st->get_text(3).value(), "SO-");
    EXPECT_EQ(st->get_text(4).value(), "PO-");
    EXPECT_EQ(st->get_text(5).value(), "DN-");
    EXPECT_EQ(st->get_text(6).value(), "RMA-");
    std::string terms = st->get_text(7).value();
    // The size counts UTF-8 bytes, not characters, so an accented letter adds more than one.
    EXPECT_EQ(terms.size(), 190u);
    EXPECT_EQ(terms,
              "1. Thời gian giao hàng: Theo thỏa thuận.\n"
              "2. Thanh toán: Chuyển khoản 100% trước khi giao hàng.\n"
              "3. Báo giá có hiệu lực trong vòng 15 ngày kể từ ngày phát hành.");
    // The two literals join into one JSON array. It is compared as text, so the order of keys and
    // the spacing matter as well as the content.
    EXPECT_EQ(st->get_text(8).value(),
              R"([{"key":"brand","label":"Hãng SX","visible_in_export":true},)"
              R"({"key":"warranty","label":"Bảo hành","visible_in_export":true}])");
    EXPECT_EQ(st->get_text(9).value(), "#0f172a");
    EXPECT_EQ(st->get_text(10).value(), "Segoe UI");
    EXPECT_EQ(st->get_f64(11).value(), 0.0);
    EXPECT_EQ(st->get_f64(12).value(), 0.0);
    EXPECT_EQ(st->get_i64(13).value(), 72);
    EXPECT_EQ(st->get_text(14).value(), "soft");
    EXPECT_EQ(st->get_i64(15).value(), 50000);
    EXPECT_EQ(st->get_i64(16).value(), 0);
    EXPECT_EQ(st->get_text(17).value(), "");
    EXPECT_EQ(st->get_text(18).value(), "");
    EXPECT_EQ(st->get_text(19).value(), "");
    EXPECT_EQ(st->get_text(20).value(), "");
    // A second step without a row shows that the table holds one company only.
    EXPECT_FALSE(st->step().value());

    // Everything else must be empty, app_meta and row_changes included. The full-text shadow
    // tables are passed over because they hold rows of their own even when nothing has been
    // indexed.
    for (const auto& [table, rows] : rows_snapshot(conn())) {
        if (table == "company_settings") continue;
        if (table.find("_fts_") != std::string::npos) continue;  // index bookkeeping
        EXPECT_TRUE(rows.empty()) << table;
    }
}

// Runs the schema setup again in two ways, first on the open connection and then through a
// complete close and open, and demands that neither writes anything. The seeded rows vary on
// purpose: quotations with and without a creator, requests with and without a quotation or
// requester, and a customer who is added and deleted again and so has passed through the full-text
// triggers.
TEST_F(SchemaFile, ReopeningChangesNeitherSchemaNorRows) {
    ASSERT_TRUE(run("INSERT INTO customers (name, phone) VALUES ('Công ty An Phát', '0901');"
                    "INSERT INTO suppliers (name) VALUES ('Nhà cung cấp Bình Minh');"
                    "INSERT INTO catalog_items (sku, name) VALUES ('SKU-1', 'Máy bơm');"
                    "INSERT INTO quotes (quote_code, issue_date, created_by_id) "
                    "  VALUES ('BG-20250307-001', '2025-03-07', 'u1');"
                    "INSERT INTO quote_items (quote_id, item_name) VALUES (1, 'Máy bơm');"
                    "INSERT INTO sourcing_requests (quote_id, item_name) VALUES (1, 'Máy bơm');"
                    "INSERT INTO sourcing_requests (quote_id, item_name, requested_by_id) "
                    "  VALUES (NULL, 'Van', '');"
                    "INSERT INTO quotes (quote_code, issue_date) VALUES ('BG-20250307-002', "
                    "  '2025-03-07');"
                    "INSERT INTO sourcing_requests (quote_id, item_name) VALUES (2, 'Ống');"
                    "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, "
                    "  stock_after, created_at, note) VALUES ('Máy bơm', 'quote_reserve', -1, 0, "
                    "  '2025-03-07 10:00:00', 'Giữ chỗ thủ công');"
                    "INSERT INTO app_meta (key, value) VALUES ('cloud_last_pull_cursor', 'x');"
                    "INSERT INTO customers (name) VALUES ('Tạm'); DELETE FROM customers "
                    "  WHERE name = 'Tạm';")
                    .has_value());
    // The request of step 21 was filled on this insert's first open only.
    ASSERT_TRUE(run("UPDATE sourcing_requests SET requested_by_id = 'u1' WHERE id = 1").has_value());
    // These baselines have to be taken after the last seeding statement, or the seed itself would
    // count as a change.
    auto master_before = master_snapshot(conn());
    auto rows_before = rows_snapshot(conn());
    // SQLite raises this number when the schema changes, so an index dropped and created again in
    // the same words is noticed although the snapshot looks equal.
    auto schema_version = count("PRAGMA schema_version");
    // Counts rows inserted, updated or deleted on this connection. It exposes an UPDATE that
    // writes back the same value, which comparing rows cannot show.
    auto changes_before = sqlite3_total_changes(conn().raw());

    ASSERT_TRUE(ensure_database_schema(shared_.connection).has_value());
    EXPECT_EQ(sqlite3_total_changes(conn().raw()), changes_before);
    EXPECT_EQ(count("PRAGMA schema_version"), schema_version);
    EXPECT_EQ(master_snapshot(conn()), master_before);
    EXPECT_EQ(rows_snapshot(conn()), rows_before);

    // And through a whole new open of the file.
    auto path = dir_.data_dir() / "fresh.db";
    // Lets go of the first database so that the next call is a real open. From here on conn() has
    // nothing to refer to, which is why the checks below go through c.
    shared_ = {};
    auto again = open_database_at_path(path, StorageMode::Online);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    Connection& c = connection_of(*again);
    // The counter starts at 0 on a new connection, so this says that opening the file changed no
    // row.
    EXPECT_EQ(sqlite3_total_changes(c.raw()), 0);
    EXPECT_EQ(master_snapshot(c), master_before);
    EXPECT_EQ(rows_snapshot(c), rows_before);
}

// Damages a current file in several ways and reopens it after each. The damage has to be noticed
// at once, and the open has to mend it and mark the file current again. The end of the test covers
// the opposite case, where the mark is good and only a row is missing.
TEST_F(SchemaFile, CurrentFileSkipsTheUpgradeUntilItsSchemaChanges) {
    // A whole run leaves the file marked current; the next open runs only the
    // steps that look at rows.
    EXPECT_TRUE(database_schema_is_current(conn()));
    // SQLite gives a file 0 here until something sets it, so a mark of 0 could not be told from no
    // mark.
    EXPECT_NE(count("PRAGMA user_version"), 0);
    // Taken while the file is undamaged; later inserts do not disturb it, as it holds the schema
    // and no rows.
    const auto master_before = master_snapshot(conn());
    const auto mark = count("PRAGMA user_version");

    struct Case {
        const char* name;
        const char* damage;   // what another build, a tool or a fault left
        const char* restored; // after the next open: 1 when mended
    };
    // The dropped objects and the added column leave user_version as it was, so looking at that
    // number alone would still find the file current. The two cases that change the mark have
    // nothing to restore but the mark, hence a query that gives 1 regardless; the checks in the
    // loop do the work. The full-text case needs the table filled again from customers, not merely
    // created, or the search would find nothing.
    const Case cases[] = {
        {"dropped index", "DROP INDEX idx_quotes_customer;",
         "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_quotes_customer'"},
        {"dropped trigger", "DROP TRIGGER customers_ai;",
         "SELECT COUNT(*) FROM sqlite_master WHERE name = 'customers_ai'"},
        {"dropped full-text table", "DROP TABLE customers_fts;",
         "SELECT COUNT(*) FROM customers_fts WHERE customers_fts MATCH 'Phát'"},
        {"mark cleared", "PRAGMA user_version = 0;", "SELECT 1"},
        {"mark of another build", "PRAGMA user_version = 12345;", "SELECT 1"},
        {"column of a newer build", "ALTER TABLE customers ADD COLUMN newer_field TEXT;",
         "SELECT COUNT(*) FROM pragma_table_info('customers') WHERE name = 'newer_field'"},
    };
    // Inserted once before the loop, so that the search for 'Phát' has exactly one row to find
    // after the full-text table is rebuilt.
    ASSERT_TRUE(run("INSERT INTO customers (name) VALUES ('Công ty An Phát')").has_value());
    const auto path = dir_.data_dir() / "fresh.db";
    // The cases run one after another on the same file, each starting from what the previous open
    // mended. The added column must stay last: it is kept, and the schema would no longer equal
    // master_before in a case after it.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(run(k.damage).has_value());
        EXPECT_FALSE(database_schema_is_current(conn()));
        shared_ = {};
        auto again = open_database_at_path(path, StorageMode::Online);
        ASSERT_TRUE(again.has_value()) << again.error().message;
        // Put back into shared_ so that conn(), count() and run() work on the reopened file.
        shared_ = std::move(*again);
        EXPECT_TRUE(database_schema_is_current(conn()));
        EXPECT_EQ(count(k.restored), 1);
        // A column unknown to this build is kept, not removed, so the stored text of the customers
        // table rightly differs from the baseline. In the other cases the schema must match again;
        // the snapshot is ordered by type and name, so it does not matter that a mended object is
        // created later than its neighbours.
        if (std::string(k.name) != "column of a newer build") {
            EXPECT_EQ(master_snapshot(conn()), master_before);
            EXPECT_EQ(count("PRAGMA user_version"), mark);
        }
    }

    // The steps that look at rows run on a current file too.
    ASSERT_TRUE(run("DELETE FROM company_settings").has_value());
    // Deleting a row leaves the schema and the mark alone, so the file still counts as current,
    // yet the call below must bring back the default company row.
    ASSERT_TRUE(database_schema_is_current(conn()));
    ASSERT_TRUE(ensure_database_schema(shared_.connection).has_value());
    EXPECT_EQ(count("SELECT COUNT(*) FROM company_settings"), 1);
}

// Each case runs an optional setup that must succeed, then one statement whose acceptance is
// compared with the table. The accepted cases matter as much as the refused ones, as they catch a
// constraint that has become too strict.
TEST_F(SchemaFile, ConstraintsRefuseWhatTheFormatForbids) {
    struct Case {
        const char* name;
        const char* setup;
        const char* statement;
        bool accepted;
    };
    // Several pairs differ only in where uniqueness applies. Cloud ids are unique for customers,
    // catalog items and allocations, but inventory movements may repeat both cloud id and event
    // id. Rows without a cloud id do not clash, since SQLite treats NULLs in a unique index as
    // different from each other.
    const Case cases[] = {
        {"second company row", "", "INSERT INTO company_settings (id) VALUES (2)", false},
        {"company row again", "", "INSERT INTO company_settings (id) VALUES (1)", false},
        {"quote code, other version",
         "INSERT INTO quotes (quote_code, version, issue_date) VALUES ('BG-1', 1, '2025-03-07')",
         "INSERT INTO quotes (quote_code, version, issue_date) VALUES ('BG-1', 2, '2025-03-07')",
         true},
        {"quote code and version twice",
         "INSERT INTO quotes (quote_code, version, issue_date) VALUES ('BG-1', 1, '2025-03-07')",
         "INSERT INTO quotes (quote_code, version, issue_date) VALUES ('BG-1', 1, '2025-03-07')",
         false},
        {"two payments without event id",
         "INSERT INTO payment_records (direction, ref_type, ref_id) VALUES ('in', 'so', 1)",
         "INSERT INTO payment_records (direction, ref_type, ref_id) VALUES ('in', 'so', 1)", true},
        {"two payments with one event id",
         "INSERT INTO payment_records (direction, ref_type, ref_id, event_id) "
         "VALUES ('in', 'so', 1, 'e1')",
         "INSERT INTO payment_records (direction, ref_type, ref_id, event_id) "
         "VALUES ('in', 'so', 2, 'e1')",
         false},
        {"two movements with one event id",
         "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, "
         "created_at, event_id) VALUES ('a', 'in', 1, 1, 'x', 'e1')",
         "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, "
         "created_at, event_id) VALUES ('a', 'in', 1, 2, 'x', 'e1')",
         true},
        {"two movements with one cloud id",
         "INSERT INTO inventory_movements (cloud_id, item_name, movement_type, qty_delta, "
         "stock_after, created_at) VALUES (7, 'a', 'in', 1, 1, 'x')",
         "INSERT INTO inventory_movements (cloud_id, item_name, movement_type, qty_delta, "
         "stock_after, created_at) VALUES (7, 'a', 'in', 1, 2, 'x')",
         true},
        {"customers without cloud id", "INSERT INTO customers (name) VALUES ('a')",
         "INSERT INTO customers (name) VALUES ('b')", true},
        {"customers with one cloud id", "INSERT INTO customers (cloud_id, name) VALUES (7, 'a')",
         "INSERT INTO customers (cloud_id, name) VALUES (7, 'b')", false},
        {"catalog items with one cloud id",
         "INSERT INTO catalog_items (cloud_id, name) VALUES (7, 'a')",
         "INSERT INTO catalog_items (cloud_id, name) VALUES (7, 'b')", false},
        {"allocations with one cloud id",
         "INSERT INTO payment_records (direction, ref_type, ref_id) VALUES ('in', 'so', 1);"
         "INSERT INTO payment_allocations (cloud_id, payment_id, ref_type, ref_id) "
         "VALUES (7, 1, 'so', 1)",
         "INSERT INTO payment_allocations (cloud_id, payment_id, ref_type, ref_id) "
         "VALUES (7, 1, 'so', 2)",
         false},
        {"line of a missing quotation", "",
         "INSERT INTO quote_items (quote_id, item_name) VALUES (99, 'x')", false},
        {"sourcing request without quotation", "",
         "INSERT INTO sourcing_requests (item_name) VALUES ('x')", true},
    };
    for (const auto& c : cases) {
        // Each case is undone afterwards because they reuse the same values: 'BG-1' version 1 is
        // set up twice, and the allocation case counts on its payment getting id 1.
        ASSERT_TRUE(run("SAVEPOINT t").has_value());
        if (*c.setup) {
            ASSERT_TRUE(run(c.setup).has_value()) << c.name;
        }
        EXPECT_EQ(run(c.statement).has_value(), c.accepted) << c.name;
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE closes it, so the
        // next case does not nest inside this one.
        ASSERT_TRUE(run("ROLLBACK TO t; RELEASE t").has_value());
    }
}

// Builds one linked chain from catalog item to delivery line and deletes its parents one at a
// time. The order matters: the sales order must outlive its quotation before it is deleted in
// turn.
TEST_F(SchemaFile, DeletesCascadeOrClearLinks) {
    // Parents are inserted before the rows that refer to them, as foreign keys are enforced during
    // the inserts.
    ASSERT_TRUE(run(R"sql(
        INSERT INTO catalog_items (id, name) VALUES (1, 'Máy bơm');
        INSERT INTO quotes (id, quote_code, issue_date) VALUES (1, 'BG-1', '2025-03-07');
        INSERT INTO quote_items (id, quote_id, catalog_item_id, item_name) VALUES (1, 1, 1, 'Máy bơm');
        INSERT INTO sourcing_requests (quote_id, quote_item_id, item_name) VALUES (1, 1, 'Máy bơm');
        INSERT INTO sales_orders (id, so_code, quote_id) VALUES (1, 'SO-1', 1);
        INSERT INTO sales_order_items (id, so_id, catalog_item_id, item_name) VALUES (1, 1, 1, 'Máy bơm');
        INSERT INTO delivery_notes (id, dn_code, so_id) VALUES (1, 'DN-1', 1);
        INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, item_name)
            VALUES (1, 1, 1, 'Máy bơm');
        INSERT INTO inventory_movements (catalog_item_id, item_name, movement_type, qty_delta,
            stock_after, created_at) VALUES (1, 'Máy bơm', 'in', 1, 1, 'x');
    )sql").has_value());

    ASSERT_TRUE(run("DELETE FROM catalog_items WHERE id = 1").has_value());
    // A count of 1 says two things at once: the row survived the deletion, and its link was
    // cleared.
    EXPECT_EQ(count("SELECT COUNT(*) FROM quote_items WHERE catalog_item_id IS NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_items WHERE catalog_item_id IS NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE catalog_item_id IS NULL"), 1);

    // Lines and sourcing requests go with their quotation, while the sales order made from it
    // stays and only loses the link.
    ASSERT_TRUE(run("DELETE FROM quotes WHERE id = 1").has_value());
    EXPECT_EQ(count("SELECT COUNT(*) FROM quote_items"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sourcing_requests"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sales_orders WHERE quote_id IS NULL"), 1);

    ASSERT_TRUE(run("DELETE FROM sales_orders WHERE id = 1").has_value());
    EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_items"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM delivery_notes"), 0);
    // Delivery lines can go by two routes, through the delivery note and through the sales order
    // line, as both of their keys cascade.
    EXPECT_EQ(count("SELECT COUNT(*) FROM delivery_note_items"), 0);
}

// Nothing here writes to the full-text tables to fill them; the hits come from the triggers on the
// three source tables. Insert, update and delete are each tried on at least one of them.
TEST_F(SchemaFile, FullTextTablesFollowTheirRows) {
    ASSERT_TRUE(run("INSERT INTO customers (name, tax_code) VALUES ('Anphat', '0312');"
                    "INSERT INTO suppliers (name, brands_note) VALUES ('Binhminh', 'Grundfos');"
                    "INSERT INTO catalog_items (sku, name, custom_fields) "
                    "  VALUES ('P100', 'Pump', '{\"brand\":\"Ebara\"}');")
                    .has_value());
    struct Case {
        const char* name;
        const char* query;
        std::int64_t hits;
    };
    // Labels each query, so a failure names the search that went wrong, and goes on to the
    // remaining ones.
    auto check = [&](std::initializer_list<Case> cases) {
        for (const auto& c : cases) EXPECT_EQ(count(c.query), c.hits) << c.name;
    };
    // Custom fields are indexed as raw JSON text. The tokenizer splits at punctuation, so 'Ebara'
    // matches although it stands between quotes and braces.
    check({
        {"customer by name",
         "SELECT COUNT(*) FROM customers_fts WHERE customers_fts MATCH 'Anphat'", 1},
        {"customer by tax code",
         "SELECT COUNT(*) FROM customers_fts WHERE customers_fts MATCH '0312'", 1},
        {"supplier by brand",
         "SELECT COUNT(*) FROM suppliers_fts WHERE suppliers_fts MATCH 'Grundfos'", 1},
        {"item by custom field",
         "SELECT COUNT(*) FROM catalog_fts WHERE catalog_fts MATCH 'Ebara'", 1},
    });

    // An external content index needs the old words taken out as well as the new ones put in. If
    // the update only added 'Thanhcong', a search for 'Anphat' would still give a hit.
    ASSERT_TRUE(run("UPDATE customers SET name = 'Thanhcong' WHERE name = 'Anphat';"
                    "DELETE FROM suppliers;")
                    .has_value());
    check({
        {"old name gone",
         "SELECT COUNT(*) FROM customers_fts WHERE customers_fts MATCH 'Anphat'", 0},
        {"new name found",
         "SELECT COUNT(*) FROM customers_fts WHERE customers_fts MATCH 'Thanhcong'", 1},
        {"deleted supplier gone",
         "SELECT COUNT(*) FROM suppliers_fts WHERE suppliers_fts MATCH 'Grundfos'", 0},
    });
    // Searches for a few words can succeed on a damaged index, so each one is also asked to check
    // its own consistency. The command takes the form of an insert into the column named after the
    // table, as in customers_fts(customers_fts), and fails when the check does.
    for (const char* fts : {"customers_fts", "suppliers_fts", "catalog_fts"}) {
        std::string sql = std::string("INSERT INTO ") + fts + "(" + fts +
                          ") VALUES('integrity-check')";
        EXPECT_TRUE(run(sql).has_value()) << fts;
    }
}

// ---- helpers ----

class SchemaHelpers : public SchemaFile {};

// Both lookups answer false for something absent instead of returning an error, so callers can
// tell "not there" from "could not look".
TEST_F(SchemaHelpers, TableAndColumnLookups) {
    ASSERT_TRUE(run("CREATE VIEW v_quotes AS SELECT * FROM quotes").has_value());
    struct Case {
        const char* table;
        bool exists;
    };
    // A full-text table counts as a table, while a view and an index do not. Names are compared
    // with case, unlike in SQLite's own statements, where QUOTES would find quotes.
    for (const auto& c : std::initializer_list<Case>{{"quotes", true},
                                                     {"customers_fts", true},
                                                     {"no_such_table", false},
                                                     {"v_quotes", false},
                                                     {"idx_quotes_customer", false},
                                                     {"QUOTES", false}}) {
        auto r = table_exists(conn(), c.table);
        ASSERT_TRUE(r.has_value()) << c.table;
        EXPECT_EQ(*r, c.exists) << c.table;
    }

    struct ColumnCase {
        const char* table;
        const char* column;
        bool has;
    };
    // The near misses rule out matching by prefix, by trimmed blanks or without case. The last
    // name contains SQL and must be treated as an unknown table name, not run.
    for (const auto& c : std::initializer_list<ColumnCase>{
             {"quotes", "status", true},
             {"quotes", "Status", false},
             {"quotes", "statu", false},
             {"quotes", "status ", false},
             {"no_such_table", "id", false},
             {"quotes'); DROP TABLE quotes; --", "id", false},
         }) {
        auto r = table_has_column(conn(), c.table, c.column);
        ASSERT_TRUE(r.has_value()) << c.table << "." << c.column;
        EXPECT_EQ(*r, c.has) << c.table << "." << c.column;
    }
    // Confirms that the DROP inside the last name above had no effect.
    EXPECT_TRUE(table_exists(conn(), "quotes").value());
}

// The result has three outcomes: true when the column was added, false when it was already there,
// and an error when the request is refused. Calling twice with the same arguments covers the first
// two.
TEST_F(SchemaHelpers, AddColumnOnlyOnceAndOnlyFromPlainNames) {
    auto first = add_column_if_missing(conn(), "app_meta", "note", "TEXT NOT NULL DEFAULT ''");
    ASSERT_TRUE(first.has_value()) << first.error().message;
    EXPECT_TRUE(*first);
    auto before = master_snapshot(conn());
    auto second = add_column_if_missing(conn(), "app_meta", "note", "TEXT NOT NULL DEFAULT ''");
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(*second);
    // The second call must leave the table's stored text untouched, not just report that it did
    // nothing.
    EXPECT_EQ(master_snapshot(conn()), before);

    struct Case {
        const char* name;
        const char* table;
        const char* column;
        const char* declaration;
    };
    // The first four have names that are not plain identifiers. The last two have good names, but
    // one declaration carries a second statement and the other breaks off after DEFAULT.
    const Case refused[] = {
        {"quoted table", "app_meta\"", "x", "TEXT"},
        {"table with blank", "app meta", "x", "TEXT"},
        {"column with semicolon", "app_meta", "x;DROP", "TEXT"},
        {"empty column", "app_meta", "", "TEXT"},
        {"second statement", "app_meta", "y", "TEXT; DROP TABLE quotes"},
        {"bad declaration", "app_meta", "z", "TEXT NOT NULL DEFAULT"},
    };
    for (const auto& c : refused) {
        // An error is required here; a plain false would wrongly say that the column already
        // exists.
        auto r = add_column_if_missing(conn(), c.table, c.column, c.declaration);
        EXPECT_FALSE(r.has_value()) << c.name;
    }
    EXPECT_TRUE(table_exists(conn(), "quotes").value());
    // The two original columns and note. None of the refused calls left a column behind, not even
    // y, whose declaration is valid up to the semicolon.
    EXPECT_EQ(table_columns(conn(), "app_meta").size(), 3u);
}

}  // namespace
}  // namespace zarem::db
