// Files of earlier builds: every upgrade step brings them to the current
// shape without losing a row, and a step that fails half-way is done again
// on the next open.
#include "db/schema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "db/schema_snapshot.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {
namespace fs = std::filesystem;

using test::master_names;
using test::master_snapshot;
using test::ordinary_tables;
using test::rows_snapshot;
using test::table_columns;
using test::table_foreign_keys;

// The oldest shape the upgrade knows: every table as an early build made it,
// without any column an upgrade step adds, sourcing_requests with quote_id
// NOT NULL and no requester, and no full-text tables yet.
constexpr const char* kOldestSchema = R"sql(
CREATE TABLE company_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    name TEXT NOT NULL DEFAULT '',
    tax_code TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    bank_account TEXT NOT NULL DEFAULT '',
    logo_path TEXT NOT NULL DEFAULT '',
    quote_prefix TEXT NOT NULL DEFAULT 'BG-',
    default_terms TEXT NOT NULL DEFAULT '',
    default_custom_columns TEXT NOT NULL DEFAULT '[]'
);
CREATE TABLE customers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    company_name TEXT NOT NULL DEFAULT '',
    tax_code TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE TABLE catalog_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sku TEXT NOT NULL DEFAULT '',
    name TEXT NOT NULL,
    category TEXT NOT NULL DEFAULT '',
    unit TEXT NOT NULL DEFAULT 'Cái',
    cost_price INTEGER NOT NULL DEFAULT 0,
    sell_price INTEGER NOT NULL DEFAULT 0,
    custom_fields TEXT NOT NULL DEFAULT '{}',
    description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE quotes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    quote_code TEXT NOT NULL,
    version INTEGER NOT NULL DEFAULT 1,
    customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL,
    status TEXT NOT NULL DEFAULT 'draft',
    issue_date TEXT NOT NULL,
    valid_until TEXT NOT NULL DEFAULT '',
    discount_type TEXT NOT NULL DEFAULT 'percent',
    discount_value INTEGER NOT NULL DEFAULT 0,
    vat_percent INTEGER NOT NULL DEFAULT 10,
    subtotal INTEGER NOT NULL DEFAULT 0,
    total_amount INTEGER NOT NULL DEFAULT 0,
    column_config TEXT NOT NULL DEFAULT '[]',
    notes TEXT NOT NULL DEFAULT '',
    terms TEXT NOT NULL DEFAULT '',
    UNIQUE(quote_code, version)
);
CREATE TABLE quote_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    quote_id INTEGER NOT NULL REFERENCES quotes(id) ON DELETE CASCADE,
    sort_order INTEGER NOT NULL DEFAULT 0,
    item_name TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT 'Cái',
    quantity REAL NOT NULL DEFAULT 1,
    unit_price INTEGER NOT NULL DEFAULT 0,
    cost_price INTEGER NOT NULL DEFAULT 0,
    line_total INTEGER NOT NULL DEFAULT 0,
    custom_fields TEXT NOT NULL DEFAULT '{}',
    note TEXT NOT NULL DEFAULT ''
);
CREATE TABLE inventory_movements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    catalog_item_id INTEGER REFERENCES catalog_items(id) ON DELETE SET NULL,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL,
    movement_type TEXT NOT NULL,
    qty_delta REAL NOT NULL,
    stock_after REAL NOT NULL,
    reference_code TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    actor_email TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL
);
CREATE TABLE deleted_records (
    entity_type TEXT NOT NULL,
    entity_key TEXT NOT NULL,
    deleted_at TEXT NOT NULL,
    PRIMARY KEY (entity_type, entity_key)
);
CREATE TABLE suppliers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    name TEXT NOT NULL,
    company_name TEXT NOT NULL DEFAULT '',
    tax_code TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL DEFAULT '',
    payment_terms TEXT NOT NULL DEFAULT '',
    brands_note TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);
CREATE TABLE sourcing_requests (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    quote_id INTEGER NOT NULL REFERENCES quotes(id) ON DELETE CASCADE,
    quote_item_id INTEGER REFERENCES quote_items(id) ON DELETE SET NULL,
    quote_code TEXT NOT NULL DEFAULT '',
    catalog_item_id INTEGER REFERENCES catalog_items(id) ON DELETE SET NULL,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT 'Cái',
    requested_qty REAL NOT NULL DEFAULT 1,
    needed_by TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'pending_sourcing',
    supplier_id INTEGER REFERENCES suppliers(id) ON DELETE SET NULL,
    supplier_name TEXT NOT NULL DEFAULT '',
    cost_price INTEGER NOT NULL DEFAULT 0,
    vendor_quote_ref TEXT NOT NULL DEFAULT '',
    vendor_quotes_json TEXT NOT NULL DEFAULT '[]',
    suggested_sell_price INTEGER NOT NULL DEFAULT 0,
    floor_price INTEGER NOT NULL DEFAULT 0,
    lead_time TEXT NOT NULL DEFAULT '',
    price_valid_until TEXT NOT NULL DEFAULT '',
    public_note TEXT NOT NULL DEFAULT '',
    requested_by TEXT NOT NULL DEFAULT '',
    responded_by TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);
CREATE TABLE purchase_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    po_code TEXT NOT NULL UNIQUE,
    supplier_id INTEGER REFERENCES suppliers(id) ON DELETE SET NULL,
    supplier_name TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'ordered',
    order_date TEXT NOT NULL DEFAULT '',
    expected_date TEXT NOT NULL DEFAULT '',
    vendor_invoice_no TEXT NOT NULL DEFAULT '',
    total_amount INTEGER NOT NULL DEFAULT 0,
    ap_paid_amount INTEGER NOT NULL DEFAULT 0,
    ap_due_date TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    created_by_id TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);
CREATE TABLE purchase_order_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    po_id INTEGER NOT NULL REFERENCES purchase_orders(id) ON DELETE CASCADE,
    catalog_item_id INTEGER REFERENCES catalog_items(id) ON DELETE SET NULL,
    sales_order_item_id INTEGER REFERENCES sales_order_items(id) ON DELETE SET NULL,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT 'Cái',
    ordered_qty REAL NOT NULL DEFAULT 0,
    received_qty REAL NOT NULL DEFAULT 0,
    rejected_qty REAL NOT NULL DEFAULT 0,
    unit_cost INTEGER NOT NULL DEFAULT 0,
    line_total INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE payment_records (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    direction TEXT NOT NULL,
    ref_type TEXT NOT NULL,
    ref_id INTEGER NOT NULL,
    ref_code TEXT NOT NULL DEFAULT '',
    partner_id INTEGER,
    partner_name TEXT NOT NULL DEFAULT '',
    amount INTEGER NOT NULL DEFAULT 0,
    payment_date TEXT NOT NULL DEFAULT '',
    method TEXT NOT NULL DEFAULT 'bank_transfer',
    bank_ref TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    confirmed_by TEXT NOT NULL DEFAULT '',
    event_id TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);
CREATE TABLE rma_tickets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cloud_id INTEGER,
    rma_code TEXT NOT NULL UNIQUE,
    ticket_type TEXT NOT NULL,
    so_id INTEGER REFERENCES sales_orders(id) ON DELETE SET NULL,
    so_code TEXT NOT NULL DEFAULT '',
    dn_id INTEGER REFERENCES delivery_notes(id) ON DELETE SET NULL,
    dn_code TEXT NOT NULL DEFAULT '',
    customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL,
    customer_name TEXT NOT NULL DEFAULT '',
    supplier_id INTEGER REFERENCES suppliers(id) ON DELETE SET NULL,
    supplier_name TEXT NOT NULL DEFAULT '',
    catalog_item_id INTEGER REFERENCES catalog_items(id) ON DELETE SET NULL,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL DEFAULT '',
    serial_no TEXT NOT NULL DEFAULT '',
    qty REAL NOT NULL DEFAULT 1,
    swap_serial_no TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL DEFAULT 'received',
    credit_note_amount INTEGER NOT NULL DEFAULT 0,
    note TEXT NOT NULL DEFAULT '',
    created_by_id TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT ''
);
CREATE TABLE rma_ticket_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    rma_id INTEGER NOT NULL REFERENCES rma_tickets(id) ON DELETE CASCADE,
    dn_item_id INTEGER,
    catalog_item_id INTEGER,
    sku TEXT NOT NULL DEFAULT '',
    item_name TEXT NOT NULL DEFAULT '',
    unit TEXT NOT NULL DEFAULT '',
    qty REAL NOT NULL DEFAULT 0,
    condition TEXT NOT NULL DEFAULT 'good',
    unit_refund_price INTEGER NOT NULL DEFAULT 0,
    serial_text TEXT NOT NULL DEFAULT ''
);
CREATE TABLE payment_allocations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payment_id INTEGER NOT NULL REFERENCES payment_records(id) ON DELETE CASCADE,
    ref_type TEXT NOT NULL,
    ref_id INTEGER NOT NULL,
    allocated_amount INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT ''
);
CREATE TABLE app_meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL DEFAULT ''
);
CREATE TABLE goods_receipts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    grn_code TEXT NOT NULL UNIQUE,
    po_id INTEGER NOT NULL REFERENCES purchase_orders(id) ON DELETE CASCADE,
    po_code TEXT NOT NULL DEFAULT '',
    supplier_name TEXT NOT NULL DEFAULT '',
    receipt_date TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    received_by TEXT NOT NULL DEFAULT '',
    lines_json TEXT NOT NULL DEFAULT '[]',
    total_received_qty REAL NOT NULL DEFAULT 0,
    total_rejected_qty REAL NOT NULL DEFAULT 0,
    total_received_value INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
)sql";

constexpr const char* kOldRows = R"sql(
INSERT INTO company_settings (id, name, quote_prefix, default_terms)
    VALUES (1, 'Công ty Cũ', 'BQ-', 'Điều khoản riêng');
INSERT INTO customers (id, name, phone) VALUES (1, 'Anphat', '0901'), (2, 'Binhminh', '0902');
INSERT INTO suppliers (id, name) VALUES (1, 'Grundfos');
INSERT INTO catalog_items (id, sku, name) VALUES (3, 'P100', 'Pump'), (5, 'V200', 'Valve');
INSERT INTO quotes (id, quote_code, issue_date, vat_percent)
    VALUES (1, 'BG-1', '2024-01-02', 8), (2, 'BG-2', '2024-01-03', 5);
INSERT INTO quote_items (id, quote_id, item_name)
    VALUES (1, 1, 'Pump'), (2, 2, 'Valve'), (3, 99, 'Orphan');
INSERT INTO sourcing_requests (id, quote_id, item_name, supplier_name, cost_price)
    VALUES (4, 1, 'Pump', 'Grundfos', 120000), (9, 2, 'Valve', '', 0);
INSERT INTO inventory_movements (id, catalog_item_id, item_name, movement_type, qty_delta,
    stock_after, created_at, note) VALUES
    (1, 3, 'Pump', 'in', 5, 5, '2024-01-01 08:00:00', ''),
    (2, 3, 'Pump', 'quote_reserve', -1, 4, '2024-01-02 08:00:00', 'Tự động đồng bộ giữ chỗ FIFO BG-1'),
    (3, 3, 'Pump', 'quote_reserve', -1, 3, '2024-01-02 09:00:00', 'Giữ chỗ thủ công'),
    (4, 3, 'Pump', 'out', -1, 2, '2024-01-02 10:00:00', 'Tự động đồng bộ giữ chỗ FIFO BG-2');
INSERT INTO deleted_records (entity_type, entity_key, deleted_at) VALUES ('quote', 'BG-0', '2024-01-01');
INSERT INTO purchase_orders (id, po_code) VALUES (1, 'PO-1');
INSERT INTO purchase_order_items (po_id, item_name, unit_cost) VALUES (1, 'Pump', 90000);
INSERT INTO goods_receipts (grn_code, po_id) VALUES ('GRN-1', 1);
INSERT INTO payment_records (id, direction, ref_type, ref_id, amount) VALUES (1, 'in', 'so', 1, 1000000);
INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES (1, 'so', 1, 1000000);
INSERT INTO rma_tickets (id, rma_code, ticket_type) VALUES (1, 'RMA-1', 'warranty');
INSERT INTO rma_ticket_items (rma_id, item_name) VALUES (1, 'Pump');
INSERT INTO app_meta (key, value) VALUES ('note', 'x');
)sql";

// The rows of each table in the given columns, ordered by id.
std::map<std::string, std::vector<std::string>> rows_in_columns(
    Connection& c, const std::map<std::string, std::vector<std::string>>& columns) {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& [table, names] : columns) {
        std::string select;
        for (const auto& name : names) {
            if (!select.empty()) select += " || '|' || ";
            select += "quote(" + name + ")";
        }
        auto rows = c.query_list<std::string>(
            "SELECT " + select + " FROM " + table + " ORDER BY id",
            [](const Statement& st) { return st.get_text(0); });
        EXPECT_TRUE(rows.has_value()) << table;
        if (rows) out[table] = *rows;
    }
    return out;
}

class OldFile : public ::testing::Test {
protected:
    fs::path path() const { return dir_.data_dir() / "old.db"; }

    // A file in the oldest shape, with `extra` run after its rows.
    void build_old_file(const std::string& extra = "") {
        fs::create_directories(dir_.data_dir());
        auto c = Connection::open(path().string());
        ASSERT_TRUE(c.has_value());
        auto st = c->exec("BEGIN;" + std::string(kOldestSchema) + kOldRows + extra + ";COMMIT;");
        ASSERT_TRUE(st.has_value()) << st.error().message;
    }
    Connection raw() {
        auto c = Connection::open(path().string());
        EXPECT_TRUE(c.has_value());
        return std::move(*c);
    }
    static Connection& conn(SharedDatabase& s) { return s.connection->connection; }

    std::int64_t count(Connection& c, const std::string& sql) {
        auto n = c.query_i64(sql);
        EXPECT_TRUE(n.has_value()) << sql << ": " << (n ? "" : n.error().message);
        return (n && *n) ? **n : -1;
    }
    std::string text(Connection& c, const std::string& sql) {
        auto v = c.query_text(sql);
        EXPECT_TRUE(v.has_value() && v->has_value()) << sql;
        return (v && *v) ? **v : std::string("<none>");
    }

    test::TempDataDir dir_;
};

TEST_F(OldFile, UpgradesToTheCurrentShapeWithoutLosingARow) {
    struct Case {
        const char* name;
        const char* extra;
        bool synchronised;
        bool company_row;
    };
    const Case cases[] = {
        {"local file with its own company row", "", false, true},
        {"synchronised file without company row",
         "INSERT INTO app_meta (key, value) VALUES ('cloud_last_pull_cursor', '2024-01-05');"
         "DELETE FROM company_settings;",
         true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir_.data_dir());
        build_old_file(k.extra);

        std::map<std::string, std::vector<std::string>> old_columns;
        std::map<std::string, std::vector<std::string>> old_rows;
        {
            auto c = raw();
            for (const auto& table : ordinary_tables(c))
                for (const auto& [name, info] : table_columns(c, table))
                    if (table != "app_meta" && table != "deleted_records")
                        old_columns[table].push_back(name);
            old_rows = rows_in_columns(c, old_columns);
            // The stale reservation ledger row is the one row meant to go.
            auto& moves = old_rows["inventory_movements"];
            std::erase_if(moves, [](const std::string& r) {
                return r.find("FIFO BG-1") != std::string::npos;
            });
            ASSERT_EQ(moves.size(), 3u);
            // An empty company table gains the default row, checked below.
            if (!k.company_row) {
                old_columns.erase("company_settings");
                old_rows.erase("company_settings");
            }
        }

        auto upgraded = open_database_at_path(path(), StorageMode::Online);
        ASSERT_TRUE(upgraded.has_value()) << upgraded.error().message;
        Connection& c = conn(*upgraded);

        // Same shape as a new file, column for column.
        auto fresh_shared = test::open_test_database(dir_, "fresh.db");
        Connection& fresh = conn(fresh_shared);
        ASSERT_EQ(ordinary_tables(c), ordinary_tables(fresh));
        for (const auto& table : ordinary_tables(fresh)) {
            EXPECT_EQ(table_columns(c, table), table_columns(fresh, table)) << table;
            EXPECT_EQ(table_foreign_keys(c, table), table_foreign_keys(fresh, table)) << table;
        }
        EXPECT_EQ(master_names(c, "index"), master_names(fresh, "index"));
        EXPECT_EQ(master_names(c, "trigger"), master_names(fresh, "trigger"));
        auto sql_of = [](Connection& conn, const char* type) {
            std::map<std::string, std::string> out;
            for (const auto& row : master_snapshot(conn))
                if (row.starts_with(type)) out[row.substr(0, row.find('|', strlen(type) + 1))] = row;
            return out;
        };
        EXPECT_EQ(sql_of(c, "index|"), sql_of(fresh, "index|"));
        EXPECT_EQ(sql_of(c, "trigger|"), sql_of(fresh, "trigger|"));
        EXPECT_EQ(sql_of(c, "table|customers_fts|"), sql_of(fresh, "table|customers_fts|"));

        // Every old row with every old value.
        EXPECT_EQ(rows_in_columns(c, old_columns), old_rows);

        // What the steps fill in.
        EXPECT_EQ(text(c, "SELECT group_concat(id || ':' || vat_percent) FROM quote_items"),
                  "1:8,2:5,3:10");
        EXPECT_EQ(text(c, "SELECT group_concat(id || ':' || quote_id || ':' || requested_by_id || "
                          "':' || cost_price) FROM sourcing_requests"),
                  "4:1::120000,9:2::0");
        EXPECT_EQ(text(c, "SELECT group_concat(id || ':' || COALESCE(cloud_id, 'null')) "
                          "FROM catalog_items"),
                  k.synchronised ? "3:-3,5:-5" : "3:null,5:null");
        EXPECT_EQ(text(c, "SELECT group_concat(id || ':' || synced || ':' || event_id) "
                          "FROM inventory_movements"),
                  "1:1:,3:1:,4:1:");
        EXPECT_EQ(count(c, "SELECT synced FROM deleted_records"), 0);
        // A deletion of an earlier build knows no cloud version: the cloud
        // weighs its time as before.
        EXPECT_EQ(text(c, "SELECT '[' || base_at || ']' FROM deleted_records"), "[]");
        EXPECT_EQ(text(c, "SELECT status || ':' || synced FROM payment_records"), "posted:1");
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM company_settings"), 1);
        EXPECT_EQ(text(c, "SELECT name || '|' || quote_prefix || '|' || so_prefix || '|' || "
                          "credit_control_mode || '|' || bank_fee_tolerance_vnd || '|' || "
                          "default_reservation_hours || '|' || export_font_family "
                          "FROM company_settings WHERE id = 1"),
                  k.company_row ? "Công ty Cũ|BQ-|SO-|soft|50000|72|Segoe UI"
                                : "CÔNG TY TNHH GIẢI PHÁP CÔNG NGHỆ|BG-|SO-|soft|50000|72|Segoe UI");

        // Old rows are searchable in the full-text tables the upgrade created.
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM customers_fts WHERE customers_fts MATCH 'Binhminh'"), 1);
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM suppliers_fts WHERE suppliers_fts MATCH 'Grundfos'"), 1);
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM catalog_fts WHERE catalog_fts MATCH 'V200'"), 1);
        for (const char* fts : {"customers_fts", "suppliers_fts", "catalog_fts"}) {
            std::string sql = std::string("INSERT INTO ") + fts + "(" + fts +
                              ") VALUES('integrity-check')";
            EXPECT_TRUE(c.exec(sql).has_value()) << fts;
        }
        ASSERT_TRUE(c.exec("UPDATE customers SET name = 'Thanhcong' WHERE id = 2").has_value());
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM customers_fts WHERE customers_fts MATCH 'Thanhcong'"), 1);
        EXPECT_EQ(text(c, "PRAGMA integrity_check"), "ok");

        // The rebuilt table takes requests without a quotation.
        EXPECT_TRUE(c.exec("INSERT INTO sourcing_requests (item_name) VALUES ('Ống')").has_value());
        EXPECT_EQ(count(c, "PRAGMA foreign_keys"), 1);

        // A second open finds nothing left to do.
        auto master_before = master_snapshot(c);
        auto rows_before = rows_snapshot(c);
        upgraded = {};
        auto again = open_database_at_path(path(), StorageMode::Online);
        ASSERT_TRUE(again.has_value()) << again.error().message;
        EXPECT_EQ(sqlite3_total_changes(conn(*again).raw()), 0);
        EXPECT_EQ(master_snapshot(conn(*again)), master_before);
        EXPECT_EQ(rows_snapshot(conn(*again)), rows_before);
    }
}

TEST_F(OldFile, RebuildOfSourcingRequestsKeepsIdsAndTakesTheRequester) {
    struct Case {
        const char* name;
        const char* extra;
        const char* expected;  // id:quote_id:requested_by_id, in id order
    };
    const Case cases[] = {
        {"no requester column: filled from the quotation",
         "ALTER TABLE quotes ADD COLUMN created_by_id TEXT NOT NULL DEFAULT '';"
         "UPDATE quotes SET created_by_id = 'sales-7' WHERE id = 1;",
         "4:1:sales-7,9:2:"},
        {"requester column kept; blank ones filled",
         "ALTER TABLE quotes ADD COLUMN created_by_id TEXT NOT NULL DEFAULT '';"
         "UPDATE quotes SET created_by_id = 'sales-7';"
         "ALTER TABLE sourcing_requests ADD COLUMN requested_by_id TEXT NOT NULL DEFAULT '';"
         "UPDATE sourcing_requests SET requested_by_id = 'buyer-2' WHERE id = 9;",
         "4:1:sales-7,9:2:buyer-2"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir_.data_dir());
        build_old_file(std::string(k.extra) +
                       "INSERT INTO sourcing_requests (id, quote_id, item_name) "
                       "VALUES (30, 1, 'Gone'); DELETE FROM sourcing_requests WHERE id = 30;");
        auto db = open_database_at_path(path(), StorageMode::Online);
        ASSERT_TRUE(db.has_value()) << db.error().message;
        Connection& c = conn(*db);
        EXPECT_EQ(text(c, "SELECT group_concat(id || ':' || quote_id || ':' || requested_by_id) "
                          "FROM sourcing_requests"),
                  k.expected);
        EXPECT_EQ(count(c, "SELECT \"notnull\" FROM pragma_table_info('sourcing_requests') "
                           "WHERE name = 'quote_id'"),
                  0);
        EXPECT_FALSE(table_exists(c, "sourcing_requests_new").value());
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                           "AND tbl_name = 'sourcing_requests' AND sql IS NOT NULL"),
                  6);
        // Ids of requests deleted before the rebuild are not given out again.
        ASSERT_TRUE(c.exec("INSERT INTO sourcing_requests (item_name) VALUES ('Ống')").has_value());
        EXPECT_EQ(c.last_insert_rowid(), 31);
        // Deleting the quotation still takes its requests along.
        ASSERT_TRUE(c.exec("DELETE FROM quotes WHERE id = 1").has_value());
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM sourcing_requests"), 2);
    }
}

TEST_F(OldFile, StepThatFailsHalfWayRunsAgainOnTheNextOpen) {
    struct Case {
        const char* name;
        const char* sabotage;  // makes one step fail after its first statement
        const char* repair;
        const char* table;     // the step's column stays absent after the failure
        const char* column;
        const char* check;     // after the repaired open
        const char* expected;
    };
    const Case cases[] = {
        {"quote line VAT backfill",
         "CREATE TRIGGER block_lines BEFORE UPDATE ON quote_items "
         "BEGIN SELECT RAISE(ABORT, 'blocked'); END;",
         "DROP TRIGGER block_lines;", "quote_items", "vat_percent",
         "SELECT group_concat(id || ':' || vat_percent) FROM quote_items", "1:8,2:5,3:10"},
        {"catalog cloud ids of a synchronised file",
         "INSERT INTO app_meta (key, value) VALUES ('cloud_last_pull_cursor', 'c');"
         "CREATE TRIGGER block_items BEFORE UPDATE ON catalog_items "
         "BEGIN SELECT RAISE(ABORT, 'blocked'); END;",
         "DROP TRIGGER block_items;", "catalog_items", "cloud_id",
         "SELECT group_concat(id || ':' || cloud_id) FROM catalog_items", "3:-3,5:-5"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir_.data_dir());
        build_old_file(k.sabotage);

        auto failed = open_database_at_path(path(), StorageMode::Online);
        ASSERT_FALSE(failed.has_value());
        EXPECT_NE(failed.error().message.find("blocked"), std::string::npos)
            << failed.error().message;
        {
            auto c = raw();
            EXPECT_FALSE(table_has_column(c, k.table, k.column).value());
            ASSERT_TRUE(c.exec(k.repair).has_value());
        }
        auto db = open_database_at_path(path(), StorageMode::Online);
        ASSERT_TRUE(db.has_value()) << db.error().message;
        EXPECT_EQ(text(conn(*db), k.check), k.expected);
    }
}

TEST_F(OldFile, FailedRebuildLeavesTheOldTableAndForeignKeysOn) {
    // A row the current table cannot hold (no item name) makes the copy fail.
    build_old_file(
        "DROP TABLE sourcing_requests;"
        "CREATE TABLE sourcing_requests (id INTEGER PRIMARY KEY AUTOINCREMENT, cloud_id INTEGER, "
        "quote_id INTEGER NOT NULL REFERENCES quotes(id) ON DELETE CASCADE, quote_item_id INTEGER, "
        "quote_code TEXT NOT NULL DEFAULT '', catalog_item_id INTEGER, sku TEXT NOT NULL DEFAULT '', "
        "item_name TEXT, unit TEXT NOT NULL DEFAULT 'Cái', requested_qty REAL NOT NULL DEFAULT 1, "
        "needed_by TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'pending_sourcing', "
        "supplier_id INTEGER, supplier_name TEXT NOT NULL DEFAULT '', cost_price INTEGER NOT NULL "
        "DEFAULT 0, vendor_quote_ref TEXT NOT NULL DEFAULT '', vendor_quotes_json TEXT NOT NULL "
        "DEFAULT '[]', suggested_sell_price INTEGER NOT NULL DEFAULT 0, floor_price INTEGER NOT NULL "
        "DEFAULT 0, lead_time TEXT NOT NULL DEFAULT '', price_valid_until TEXT NOT NULL DEFAULT '', "
        "public_note TEXT NOT NULL DEFAULT '', requested_by TEXT NOT NULL DEFAULT '', responded_by "
        "TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL "
        "DEFAULT '');"
        "INSERT INTO sourcing_requests (id, quote_id, item_name) VALUES (4, 1, 'Pump'), (5, 2, NULL);");

    {
        auto c = raw();
        auto st = ensure_database_schema_on(c);
        ASSERT_FALSE(st.has_value());
        EXPECT_EQ(count(c, "PRAGMA foreign_keys"), 1);
        EXPECT_FALSE(c.in_transaction());
        EXPECT_EQ(count(c, "SELECT \"notnull\" FROM pragma_table_info('sourcing_requests') "
                           "WHERE name = 'quote_id'"),
                  1);
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM sourcing_requests"), 2);
        EXPECT_FALSE(table_exists(c, "sourcing_requests_new").value());
        ASSERT_TRUE(c.exec("UPDATE sourcing_requests SET item_name = 'Van' WHERE id = 5").has_value());
    }
    auto db = open_database_at_path(path(), StorageMode::Online);
    ASSERT_TRUE(db.has_value()) << db.error().message;
    EXPECT_EQ(text(conn(*db), "SELECT group_concat(id || ':' || item_name) FROM sourcing_requests"),
              "4:Pump,5:Van");
}

TEST_F(OldFile, StaleFifoReservationRowsGoOnEveryOpen) {
    auto shared = test::open_test_database(dir_, "current.db");
    Connection& c = conn(shared);
    struct Case {
        const char* kind;
        const char* note;
        bool stays;
    };
    const Case cases[] = {
        {"quote_reserve", "Tự động đồng bộ giữ chỗ FIFO", false},
        {"quote_reserve", "Tự động đồng bộ giữ chỗ FIFO cho BG-1", false},
        {"quote_reserve", "Giữ chỗ thủ công", true},
        {"quote_reserve", "Ghi chú: Tự động đồng bộ giữ chỗ FIFO", true},
        {"sales_out", "Tự động đồng bộ giữ chỗ FIFO", true},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(c.execute("INSERT INTO inventory_movements (item_name, movement_type, "
                              "qty_delta, stock_after, created_at, note) "
                              "VALUES ('x', ?1, -1, 0, '2025-03-07 10:00:00', ?2)",
                              k.kind, k.note)
                        .has_value());
    }
    ASSERT_TRUE(ensure_database_schema(shared.connection).has_value());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto n = c.query_i64("SELECT COUNT(*) FROM inventory_movements WHERE id = ?1",
                             static_cast<std::int64_t>(i + 1));
        ASSERT_TRUE(n && *n);
        EXPECT_EQ(**n == 1, cases[i].stays) << cases[i].kind << " / " << cases[i].note;
    }
}

}  // namespace
}  // namespace zarem::db
