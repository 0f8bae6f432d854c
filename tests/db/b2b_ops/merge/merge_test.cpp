// Merging another data file: source files are built here from SQL (an old
// four-table file and one of the current schema), merged into the test
// database, and merged a second time.
#include "db/b2b_ops/merge/merge.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/b2b_ops/b2b_fixture.h"
#include "utils/image_media.h"

namespace zarem::db {
namespace {

namespace fs = std::filesystem;
using b2b::test_support::kAdmin;
using b2b::test_support::kSales;

// An old file: only the four tables every version had, without the later
// columns and without NOT NULL, so a test can plant a NULL where text belongs.
constexpr const char* kOldSchema = R"sql(
CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, company_name TEXT, tax_code TEXT,
    phone TEXT, email TEXT, address TEXT, note TEXT);
CREATE TABLE catalog_items (id INTEGER PRIMARY KEY, sku TEXT, name TEXT, category TEXT, unit TEXT,
    cost_price INTEGER, sell_price INTEGER, custom_fields TEXT, description TEXT);
CREATE TABLE quotes (id INTEGER PRIMARY KEY, quote_code TEXT, version INTEGER, customer_id INTEGER,
    status TEXT, issue_date TEXT, valid_until TEXT, discount_type TEXT, discount_value INTEGER,
    vat_percent INTEGER, subtotal INTEGER, total_amount INTEGER, column_config TEXT, notes TEXT,
    terms TEXT);
CREATE TABLE quote_items (id INTEGER PRIMARY KEY, quote_id INTEGER, sort_order INTEGER,
    item_name TEXT, unit TEXT, quantity REAL, unit_price INTEGER, cost_price INTEGER,
    line_total INTEGER, custom_fields TEXT, note TEXT);
)sql";

// The values are positional and depend on the column order of kOldSchema. Customers 1 and 2 have
// the same tax code, the second with spaces around it, so they pair up only if codes are trimmed
// before comparing. Customer 3 has no tax code, and item 2 has no SKU and can be recognised only
// by its name.
constexpr const char* kOldRows = R"sql(
INSERT INTO customers VALUES (1, 'Công ty Minh Long', 'CT Minh Long', '0301', '0901', '', '', '');
INSERT INTO customers VALUES (2, 'Minh Long chi nhánh HN', '', ' 0301 ', '', '', '', '');
INSERT INTO customers VALUES (3, 'Chị Lan', '', '', '0912', '', '', '');
INSERT INTO catalog_items VALUES (1, 'VAN-01', 'Van bi', '', 'Cái', 100, 150, '{}', '');
INSERT INTO catalog_items VALUES (2, '', 'Ống PPR', '', 'm', 10, 20, '{}', '');
INSERT INTO quotes VALUES (1, 'BG-OLD-1', 1, 1, 'sent', '2024-05-01', '', 'percent', 0, 10,
    300, 330, '[]', 'ghi chú', '');
INSERT INTO quote_items VALUES (1, 1, 0, 'Van bi', 'Cái', 2, 150, 100, 300, '{}', '');
)sql";

// Current schema rows. Local rows of the target (see CurrentFile below):
// customer "Khách A" (tax 111), item CB-01 with 10 in stock of which 8 are
// held by the local order SO-1, item "Bộ nguồn" under SKU PS-LOCAL.
constexpr const char* kCurrentRows = R"sql(
INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced)
    VALUES ('customer', 'old-key', '2025-01-01T00:00:00Z', 1);
INSERT INTO customers (id, name, tax_code) VALUES (10, 'Khách A ở file', '111');
INSERT INTO customers (id, name, tax_code, created_at) VALUES (11, 'Khách B', '222', '2024-12-01 08:00:00');
INSERT INTO suppliers (id, name, tax_code, default_vat_percent) VALUES (20, 'NCC Sao Mai', '999', 150);
INSERT INTO catalog_items (id, sku, name, stock_qty, reserved_qty) VALUES (30, 'CB-01', 'Cảm biến', 50, 5);
INSERT INTO catalog_items (id, sku, name, stock_qty, reserved_qty, preferred_supplier_id)
    VALUES (31, 'PS-02', 'Bộ nguồn', 4, 3, 20);
INSERT INTO catalog_items (id, sku, name, stock_qty) VALUES (32, '', 'cảm biến', 7);
INSERT INTO catalog_items (id, sku, name, stock_qty) VALUES (33, '', 'Cảm biến', 7);
INSERT INTO quotes (id, quote_code, version, customer_id, issue_date) VALUES (40, 'BG-1', 1, 11, '2025-02-01');
INSERT INTO quote_items (id, quote_id, sort_order, catalog_item_id, sku, item_name)
    VALUES (41, 40, 0, 30, 'CB-01', 'Cảm biến');
INSERT INTO sourcing_requests (quote_id, quote_item_id, quote_code, sku, item_name, created_at)
    VALUES (40, 41, 'BG-1', 'CB-01', 'Cảm biến', '2025-02-02 09:00:00');
INSERT INTO sales_orders (id, so_code, quote_id, quote_code, customer_id, customer_name, status,
    deposit_required, paid_amount, deposit_status, created_at)
    VALUES (50, 'SO-1', 40, 'BG-1', 11, 'Khách B', 'confirmed', 1000000, 1000000, 'paid', '2025-02-03 10:00:00');
INSERT INTO sales_order_items (id, so_id, quote_item_id, catalog_item_id, sku, item_name, ordered_qty, reserved_qty)
    VALUES (51, 50, 41, 30, 'CB-01', 'Cảm biến', 5, 5);
INSERT INTO sales_order_items (id, so_id, catalog_item_id, sku, item_name, ordered_qty, reserved_qty)
    VALUES (52, 50, 31, 'PS-02', 'Bộ nguồn', 2, 2);
INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, total_amount)
    VALUES (60, 'PO-1', 20, 'NCC Sao Mai', 500000);
INSERT INTO purchase_order_items (po_id, catalog_item_id, sales_order_item_id, sku, item_name, ordered_qty, vat_percent)
    VALUES (60, 31, 52, 'PS-02', 'Bộ nguồn', 2, 120);
INSERT INTO goods_receipts (grn_code, po_id, po_code) VALUES ('GRN-1', 60, 'PO-1');
INSERT INTO delivery_notes (id, dn_code, so_id, so_code, customer_id) VALUES (70, 'DN-1', 50, 'SO-1', 11);
INSERT INTO delivery_note_items (id, dn_id, so_item_id, sku, item_name, delivered_qty)
    VALUES (71, 70, 51, 'CB-01', 'Cảm biến', 1);
INSERT INTO payment_records (id, direction, ref_type, ref_id, ref_code, partner_id, amount, event_id)
    VALUES (90, 'ar', 'so', 50, 'SO-1', 11, 800000, 'ev-receipt');
INSERT INTO payment_records (id, direction, ref_type, ref_id, ref_code, partner_id, amount, event_id)
    VALUES (91, 'ar_refund', 'so', 50, 'SO-1', 11, 100000, 'ev-refund');
INSERT INTO payment_records (id, direction, ref_type, ref_id, partner_id, amount, event_id)
    VALUES (92, 'ar', 'multi', 0, 11, 200000, 'ev-multi');
INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES (92, 'so', 50, 200000);
INSERT INTO payment_records (id, direction, ref_type, ref_id, amount, payment_date, expense_category, bank_ref)
    VALUES (93, 'expense', 'expense', 0, 350000, '2025-02-10', 'Vận chuyển', '');
INSERT INTO payment_records (id, direction, ref_type, ref_id, partner_id, amount, event_id)
    VALUES (94, 'ar', 'customer', 0, 11, 50000, 'ev-advance');
INSERT INTO payment_records (id, direction, ref_type, ref_id, ref_code, partner_id, amount, event_id)
    VALUES (95, 'ap', 'po', 60, 'PO-1', 20, 300000, 'ev-ap');
INSERT INTO rma_tickets (id, rma_code, ticket_type, so_id, so_code, dn_id, dn_code, customer_id, catalog_item_id, sku)
    VALUES (80, 'RMA-1', 'warranty', 50, 'SO-1', 70, 'DN-1', 11, 30, 'CB-01');
INSERT INTO rma_ticket_items (rma_id, dn_item_id, catalog_item_id, sku, item_name, qty)
    VALUES (80, 71, 30, 'CB-01', 'Cảm biến', 1);
)sql";

// Goes through SQLite directly and not through the program's own opener, so the file holds exactly
// the given schema, however old or broken. The handle is closed before the result is asserted,
// because a failed ASSERT returns at once and would leave the file open.
void write_raw_file(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // The text is copied before sqlite3_free releases it. On success err stays null, and freeing
    // null does nothing.
    std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The eight signature bytes of a PNG and the length field of its first chunk, then one free byte.
// It is enough to look like a PNG by its first bytes, not to be decoded, and changing the tail
// gives different content with a different hash.
std::vector<unsigned char> png_bytes(unsigned char tail) {
    return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, tail};
}

// The base fixture supplies the target database, shared, whose file is test.db in the data
// directory. Source files are written to the root of the same temporary directory, beside the
// target and never over it.
class MergeTest : public b2b::test_support::B2bTest {
protected:
    fs::path source_path(const std::string& name) const { return dir.root() / name; }

    // The rows run after the schema in the same script, so a test can append UPDATE or ALTER
    // statements to kOldRows to damage one chosen value.
    fs::path make_old_file(const std::string& name, const std::string& rows = kOldRows) {
        fs::path p = source_path(name);
        write_raw_file(p, std::string(kOldSchema) + rows);
        return p;
    }

    // A file of the current schema, in WAL mode like every file the program
    // writes, closed (and so without a log) before it is merged.
    fs::path make_current_file(const std::string& name, const std::string& rows = kCurrentRows) {
        fs::path p = source_path(name);
        // Opened with the program's own opener, so the file gets the full current schema before
        // the rows go in. Both file and db are locals: on return the lock is dropped first and the
        // connection after it, so the caller gets a path to a file this helper no longer holds.
        auto file = open_database_at_path(p, StorageMode::Online);
        EXPECT_TRUE(file) << file.error().message;
        auto db = lock_database(*file);
        EXPECT_TRUE(db);
        auto st = (*db)->exec(rows);
        EXPECT_TRUE(st) << st.error().message;
        // Pictures: a good one, one whose bytes are not what its hash says,
        // and an SVG (script-capable, never one of the program's pictures).
        auto png = png_bytes(1);
        auto other = png_bytes(2);
        std::string svg_text = "<svg xmlns='http://www.w3.org/2000/svg'/>";
        std::vector<unsigned char> svg(svg_text.begin(), svg_text.end());
        struct Pic {
            std::string hash, mime;
            // The first picture's hash matches its bytes. The second stores the bytes with tail 2
            // under the hash of those with tail 3. The third has a correct hash, so only its type
            // can rule it out. A merge should therefore store one and count two as skipped.
            std::vector<unsigned char> data;
        } pics[] = {{sha256_hex(png), "image/png", png},
                    {sha256_hex(png_bytes(3)), "image/png", other},
                    {sha256_hex(svg), "image/svg+xml", svg}};
        for (const auto& pic : pics) {
            auto ins = (*db)->prepare(
                "INSERT INTO media_assets (hash, mime, width, height, data) VALUES (?1, ?2, 1, 1, ?3)");
            EXPECT_TRUE(ins);
            EXPECT_TRUE(ins->bind_all(pic.hash, pic.mime));
            // bind_all has filled parameters 1 and 2, so the blob goes in as number 3. Its bytes
            // belong to pic, which lives until after run().
            EXPECT_TRUE(ins->bind_blob(3, pic.data.data(), pic.data.size()));
            EXPECT_TRUE(ins->run());
        }
        return p;
    }

    // Runs as an admin unless told otherwise, since the import refuses the sales role.
    Result<DataFileImportSummary> merge(const fs::path& p, const zarem::Actor& actor = kAdmin) {
        return import_data_from_database_file(shared, actor, p);
    }

    // Every row of every table but the full-text ones: equal snapshots mean
    // the merge wrote nothing.
    std::string full_snapshot() {
        auto db = lock_database(shared);
        EXPECT_TRUE(db);
        std::vector<std::string> tables;
        {
            // The names are gathered first, in a scope of their own, so this statement is finished
            // before the tables are read. Leaving out sqlite_ names drops SQLite's internal tables
            // such as sqlite_sequence, so a counter that moved there would not show as a
            // difference.
            auto st = (*db)->prepare(
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '%fts%' "
                "AND name NOT LIKE 'sqlite_%' ORDER BY name");
            while (st && st->step().value_or(false)) tables.push_back(st->text_or(0));
        }
        std::string out;
        for (const auto& t : tables) {
            out += "#" + t + "\n";
            // A fixed order by rowid makes two snapshots comparable as plain strings. A row that
            // was deleted and inserted again under another id also shows.
            auto st = (*db)->prepare("SELECT * FROM " + t + " ORDER BY rowid");
            while (st && st->step().value_or(false)) {
                for (int i = 0; i < st->column_count(); ++i) {
                    const unsigned char* v = sqlite3_column_text(st->raw(), i);
                    out += v ? reinterpret_cast<const char*>(v) : "NULL";
                    out += '|';
                }
                out += '\n';
            }
        }
        return out;
    }
};

TEST_F(MergeTest, OldFourTableFileMergesAndASecondMergeAddsNothing) {
    const fs::path file = make_old_file("old.db");
    auto first = merge(file);
    ASSERT_TRUE(first) << first.error().message;
    // Counters not set here stay at their defaults, and the whole struct is compared, so the test
    // also fails if the merge counts something of a kind the file does not hold.
    DataFileImportSummary want;
    want.customers_added = 2;    // Minh Long and Lan
    want.customers_matched = 1;  // the branch shares Minh Long's tax code
    want.catalog_items_added = 2;
    want.quotes_added = 1;
    EXPECT_EQ(*first, want);
    EXPECT_EQ(data_file_import_summary_text(*first),
              "Đã gộp dữ liệu: +2 khách hàng (khớp 1), +2 vật tư (bỏ qua 0), +1 báo giá (bỏ qua 0).");

    // The line takes the defaults of the columns the old file lacks, and the
    // quotation its customer's local id.
    EXPECT_EQ(query_string("SELECT vat_percent || '|' || sku || '|' || image_hash || '|' || "
                           "sourcing_status || '|' || floor_price || '|' || "
                           "COALESCE(catalog_item_id, 'NULL') FROM quote_items"),
              "10|||ready|0|NULL");
    EXPECT_EQ(query_string("SELECT c.name FROM quotes q JOIN customers c ON c.id = q.customer_id"),
              "Công ty Minh Long");

    auto second = merge(file);
    ASSERT_TRUE(second) << second.error().message;
    DataFileImportSummary again;
    // All three of the file's customers now find a local row: the two that were added and the
    // branch that shares a tax code.
    again.customers_matched = 3;
    again.catalog_items_skipped = 2;
    again.quotes_skipped = 1;
    EXPECT_EQ(*second, again);
    // The line count guards against a quotation that is skipped as known but has its lines
    // appended again.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM quote_items"), 1);
}

// Gives the target rows that collide with the file's: the same tax code, the same SKU, the same
// item name under another SKU, and the same order code for a different customer.
class CurrentFileMerge : public MergeTest {
protected:
    std::int64_t local_customer = 0, local_sensor = 0, local_order = 0;

    void SetUp() override {
        local_customer = insert("INSERT INTO customers (name, tax_code) VALUES ('Khách A', '111')");
        // Ten in stock and 8 held, matching the 8 reserved on the local order line added below.
        // That leaves 2 free, the figure the merged order has to share.
        local_sensor = add_catalog_item("CB-01", "Cảm biến", 10, 8);
        add_catalog_item("PS-LOCAL", "Bộ nguồn", 0);
        b2b::test_support::OrderRow o;
        o.so_code = "SO-1";
        o.customer_id = local_customer;
        local_order = add_order(o);
        b2b::test_support::LineRow l;
        l.catalog_item_id = local_sensor;
        l.sku = "CB-01";
        l.ordered_qty = 8;
        l.reserved_qty = 8;
        add_line(local_order, l);
    }
};

TEST_F(CurrentFileMerge, EveryTableMergesOnceAndTheSecondMergeAddsNothing) {
    const fs::path file = make_current_file("current.db");
    auto first = merge(file);
    ASSERT_TRUE(first) << first.error().message;
    DataFileImportSummary want;
    want.customers_added = 1;        // Khách B; the file's Khách A is the local one by tax code
    want.customers_matched = 1;
    want.catalog_items_added = 1;    // PS-02: another SKU than the local "Bộ nguồn"
    // The two rows without SKU are 'cảm biến' and 'Cảm biến', so names compare without regard to
    // case. An equal name does not join items whose SKUs differ, which is why PS-02 counts as
    // added.
    want.catalog_items_skipped = 3;  // CB-01 by SKU, the two without SKU by name
    want.quotes_added = 1;
    want.suppliers_added = 1;
    want.sourcing_requests_added = 1;
    want.sales_orders_added = 1;  // under a fresh code: SO-1 is Khách A's here
    want.purchase_orders_added = 1;
    want.delivery_notes_added = 1;
    // Vouchers 90 to 95: a receipt, a refund, a receipt split by allocation, an expense, an
    // advance and a payment to a supplier.
    want.payment_records_added = 6;
    want.rma_tickets_added = 1;
    want.media_assets_skipped = 2;
    // Only the sales order's code is taken here. The quotation, purchase order, delivery note and
    // ticket find theirs free and keep them.
    want.documents_renamed = 1;
    EXPECT_EQ(*first, want);
    EXPECT_EQ(data_file_import_summary_text(*first),
              "Đã gộp dữ liệu: +1 khách hàng (khớp 1), +1 vật tư (bỏ qua 3), +1 báo giá (bỏ qua 0); "
              "+1 NCC, +1 hỏi giá, +1 đơn hàng SO, +1 đơn mua PO, +1 phiếu xuất DN, "
              "+6 phiếu thu/chi, +1 phiếu RMA.");

    // The order from the file did not join the local SO-1 of another customer.
    const std::int64_t so = query_int("SELECT id FROM sales_orders WHERE so_code = 'SO-20250307-001'");
    ASSERT_GT(so, 0);
    EXPECT_EQ(query_string("SELECT c.name FROM sales_orders s JOIN customers c ON c.id = s.customer_id "
                           "WHERE s.so_code = 'SO-1'"),
              "Khách A");
    // The delivery note stores a copy of the order's code next to its id. The copy has to follow
    // the rename, or it would name the local SO-1 of another customer. The ticket is checked for
    // the same reason.
    EXPECT_EQ(query_string("SELECT so_code FROM delivery_notes WHERE dn_code = 'DN-1'"),
              "SO-20250307-001");
    EXPECT_EQ(query_string("SELECT so_code FROM rma_tickets WHERE rma_code = 'RMA-1'"),
              "SO-20250307-001");
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM delivery_notes WHERE so_id = " + std::to_string(so)), 1);

    // The open lines held nothing from the file: the sensor had 2 free here
    // (10 in stock, 8 held), the new power supply its 4.
    EXPECT_EQ(query_string("SELECT group_concat(reserved_qty, ',') FROM (SELECT reserved_qty FROM "
                           "sales_order_items WHERE so_id = " + std::to_string(so) + " ORDER BY id)"),
              "2.0,2.0");
    // The file's line asked for 5 with 5 reserved, but only 2 were free: min(5, 2) = 2 is held,
    // and 8 + 2 = 10 uses up the stock without going past it.
    EXPECT_EQ(query_string("SELECT reserved_qty || '' FROM catalog_items WHERE sku = 'CB-01'"), "10.0");
    // The file said 3 were reserved for this item, but its only order line holds 2. The merged
    // figure is the 2 that a line accounts for, out of a stock of 4.
    EXPECT_EQ(query_string("SELECT stock_qty || '|' || reserved_qty FROM catalog_items WHERE sku = 'PS-02'"),
              "4.0|2.0");
    // The preferred supplier is id 20 in the file. Reading it back through a join shows that the
    // id was translated to the supplier's local row.
    EXPECT_EQ(query_string("SELECT s.name FROM catalog_items c JOIN suppliers s ON "
                           "s.id = c.preferred_supplier_id WHERE c.sku = 'PS-02'"),
              "NCC Sao Mai");

    // Paid amount: receipt 800,000 + allocated 200,000 - refund 100,000;
    // 900,000 plus the 50,000 tolerance does not cover the 1,000,000 deposit.
    EXPECT_EQ(query_string("SELECT paid_amount || '|' || deposit_paid || '|' || deposit_status "
                           "FROM sales_orders WHERE id = " + std::to_string(so)),
              "900000|900000|partial");
    // The supplier side is rebuilt from vouchers as well: the file's purchase order gave no paid
    // amount, and the 300,000 comes from payment 95.
    EXPECT_EQ(query_int("SELECT ap_paid_amount FROM purchase_orders WHERE po_code = 'PO-1'"), 300000);
    // For a payment to a supplier, partner_id refers to suppliers, while for receipts it refers to
    // customers. The translation has to choose its table by direction, or the voucher would land
    // on a wrong partner or none.
    EXPECT_EQ(query_string("SELECT s.name FROM payment_records p JOIN suppliers s ON s.id = p.partner_id "
                           "WHERE p.event_id = 'ev-ap'"),
              "NCC Sao Mai");
    // Vouchers that name no single document keep a reference of 0.
    EXPECT_EQ(query_string("SELECT group_concat(ref_type || ':' || ref_id, ',') FROM (SELECT ref_type, "
                           "ref_id FROM payment_records WHERE ref_type IN ('expense', 'multi', "
                           "'customer') ORDER BY id)"),
              "multi:0,expense:0,customer:0");
    // The file says 120 percent for this line and 150 for the supplier. Both come in capped at
    // 100.
    EXPECT_EQ(query_int("SELECT vat_percent FROM purchase_order_items"), 100);
    EXPECT_EQ(query_int("SELECT default_vat_percent FROM suppliers WHERE name = 'NCC Sao Mai'"), 100);
    EXPECT_EQ(query_string("SELECT created_at FROM customers WHERE name = 'Khách B'"),
              "2024-12-01 08:00:00");
    // The deletion record is taken over but not its synced mark, which is 1 in the file and 0
    // here.
    EXPECT_EQ(query_int("SELECT synced FROM deleted_records WHERE entity_key = 'old-key'"), 0);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM media_assets"), 1);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM goods_receipts"), 1);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM rma_ticket_items WHERE dn_item_id IS NOT NULL"), 1);

    // Taken after the first merge including its repairs, so the second run has to leave
    // reservations and paid amounts alone as well as add no rows.
    const std::string after_first = full_snapshot();
    auto second = merge(file);
    ASSERT_TRUE(second) << second.error().message;
    DataFileImportSummary again;
    // No documents_renamed is expected: the file's SO-1 has to be recognised as the order already
    // stored under its fresh code, although the local SO-1 still belongs to someone else.
    // Otherwise each merge would add another copy.
    again.customers_matched = 2;
    again.catalog_items_skipped = 4;
    again.quotes_skipped = 1;
    // The two unusable pictures are counted again, but the good one that is already stored is not
    // counted as skipped.
    again.media_assets_skipped = 2;
    EXPECT_EQ(*second, again);
    EXPECT_EQ(data_file_import_summary_text(*second),
              "Đã gộp dữ liệu: +0 khách hàng (khớp 2), +0 vật tư (bỏ qua 4), +0 báo giá (bỏ qua 1).");
    EXPECT_EQ(full_snapshot(), after_first);
}

// Another installation's file may hold allocations no voucher dialog would
// have written: one that would make an order read paid beyond its voucher,
// or pay an order of the wrong side or partner, is not taken.
TEST_F(CurrentFileMerge, AllocationsThatWouldOverpayAnOrderAreNotTaken) {
    // Voucher 96 has 100,000, and its first allocation uses all of it, so 1 more for order 50 is
    // too much, and a purchase order is the wrong side for a receipt. Voucher 97 comes from
    // customer 11, but order 53 belongs to customer 10, and its other allocation is negative.
    // Voucher 98 is a refund, which may not pay an order by allocation.
    const std::string rows = std::string(kCurrentRows) + R"sql(
INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, created_at)
    VALUES (53, 'SO-2', 10, 'Khách A ở file', 'confirmed', '2025-02-04 10:00:00'),
           (54, 'SO-3', 11, 'Khách B', 'confirmed', '2025-02-05 10:00:00');
INSERT INTO payment_records (id, direction, ref_type, ref_id, partner_id, amount, event_id)
    VALUES (96, 'ar', 'multi', 0, 11, 100000, 'ev-over'), (97, 'ar', 'multi', 0, 11, 500, 'ev-stranger'),
           (98, 'ar_refund', 'customer', 0, 11, 500, 'ev-refund-allocated');
INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount)
    VALUES (96, 'so', 54, 100000), (96, 'so', 50, 1), (96, 'po', 60, 1), (97, 'so', 53, 500),
           (97, 'so', 54, -500), (98, 'so', 54, 500);
)sql";
    const fs::path file = make_current_file("overpaid.db", rows);
    auto merged = merge(file);
    ASSERT_TRUE(merged) << merged.error().message;
    EXPECT_EQ(query_string("SELECT group_concat(event_id || ':' || so_code || ':' || allocated_amount, ',') FROM "
                           "(SELECT p.event_id, s.so_code, a.allocated_amount FROM payment_allocations a "
                           "JOIN payment_records p ON p.id = a.payment_id JOIN sales_orders s ON s.id = a.ref_id "
                           "WHERE p.event_id IN ('ev-over', 'ev-stranger', 'ev-refund-allocated') ORDER BY a.id)"),
              "ev-over:SO-3:100000");
    // Counts again without joining sales_orders: the query above would lose an allocation to a
    // purchase order, or show it under an unrelated order that happens to have the same id.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM payment_allocations a JOIN payment_records p ON p.id = a.payment_id "
                        "WHERE p.event_id IN ('ev-over', 'ev-stranger', 'ev-refund-allocated')"),
              1);
    // Exactly the one accepted allocation. Had the -500 or the refund's 500 been taken, the sum
    // would differ.
    EXPECT_EQ(query_int("SELECT paid_amount FROM sales_orders WHERE so_code = 'SO-3'"), 100000);
    // The file's SO-1, under its fresh code, reads what the first test reads.
    EXPECT_EQ(query_int("SELECT paid_amount FROM sales_orders WHERE so_code = 'SO-20250307-001'"), 900000);
}

TEST_F(MergeTest, RefusalsNameTheFileAndWriteNothing) {
    const fs::path no_quote_items = source_path("thieu_bang.db");
    // Three of the four required tables, so the message has to name exactly the one that is
    // absent.
    write_raw_file(no_quote_items,
                   "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT);"
                   "CREATE TABLE catalog_items (id INTEGER PRIMARY KEY, sku TEXT);"
                   "CREATE TABLE quotes (id INTEGER PRIMARY KEY, quote_code TEXT);");
    const fs::path not_sqlite = source_path("ghi_chu.db");
    std::ofstream(not_sqlite) << "không phải cơ sở dữ liệu";
    const fs::path missing = source_path("khong_co.db");
    // The target's own database file, already open through shared, so the import would read and
    // write the same data.
    const fs::path attached = dir.data_dir() / "test.db";
    // A file that an admin can merge, which leaves the role as the only reason for the last
    // refusal.
    const fs::path old = make_old_file("old.db");

    struct Case {
        const char* name;
        fs::path path;
        zarem::Actor actor;
        std::string message;
    } cases[] = {
        {"missing file", missing, kAdmin, "File dữ liệu nguồn không tồn tại"},
        {"missing table", no_quote_items, kAdmin,
         "File `" + no_quote_items.string() + "` không hợp lệ (thiếu bảng `quote_items`)"},
        {"not sqlite", not_sqlite, kAdmin,
         "File `" + not_sqlite.string() + "` không phải là cơ sở dữ liệu SQLite"},
        {"attached file", attached, kAdmin,
         "Không thể gộp trực tiếp với tệp cơ sở dữ liệu đang mở (" + attached.string() +
             "). Vui lòng chọn tệp khác."},
        {"sales role", old, kSales, "Chỉ Admin mới có quyền gộp cơ sở dữ liệu."},
    };
    // One snapshot covers all the cases: a write by any of them shows in the comparison after the
    // loop.
    const std::string before = full_snapshot();
    for (const auto& c : cases) {
        auto r = merge(c.path, c.actor);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
    }
    EXPECT_EQ(full_snapshot(), before);
}

TEST_F(MergeTest, AFailureHalfWayLeavesTheDatabaseAsItWas) {
    // Customers and items merge first; the quotation's NULL notes then fail.
    const fs::path file = make_old_file(
        "hong.db", std::string(kOldRows) + "UPDATE quotes SET notes = NULL WHERE id = 1;");
    // Gives the target a row of its own, so the comparison also shows whether existing data
    // survives the rollback and not merely that nothing was added.
    add_customer("Khách có sẵn");
    const std::string before = full_snapshot();
    auto r = merge(file);
    ASSERT_FALSE(r);
    EXPECT_EQ(full_snapshot(), before);
}

TEST_F(MergeTest, TheSourceFileStaysExactlyAsItWas) {
    const fs::path file = make_current_file("nguon.db");
    const std::string bytes = read_bytes(file);
    const auto mtime = fs::last_write_time(file);
    // The 16-byte header ends in a zero byte, so the string is built with an explicit length.
    // Without it the constructor would stop at the zero and compare 15 bytes.
    ASSERT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
    // Byte 18 of the header is the file format write version, where 2 stands for WAL. Without this
    // check the test could pass on a rollback-journal file, which is easier to read without
    // leaving traces.
    ASSERT_EQ(bytes[18], 2) << "the fixture should be a WAL-mode file like the program's";

    auto r = merge(file);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(read_bytes(file), bytes);
    EXPECT_EQ(fs::last_write_time(file), mtime);
    // An ordinary connection to a WAL file creates -wal and -shm files beside it, even just for
    // reading. Finding none shows that the merge left nothing next to the source.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        fs::path companion = file;
        // += joins the suffix to the file name itself, where /= would make it a new path
        // component.
        companion += suffix;
        EXPECT_FALSE(fs::exists(companion)) << suffix;
    }
}

TEST_F(MergeTest, ANameBeginningWithFileIsAFileName) {
    // Read as a URI, "file:old.db" would name "old.db", which does not exist.
    make_old_file("file:old.db");
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process. It is set back before the ASSERT,
    // because a failure returns at once and would leave later tests in a directory that is about
    // to go.
    fs::current_path(dir.root());
    auto r = merge("file:old.db");
    fs::current_path(before);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->customers_added, 2u);
    // Also shows that the name was not read as a URI on some other path that creates the file when
    // it does not exist.
    EXPECT_FALSE(fs::exists(dir.root() / "old.db"));
}

TEST_F(MergeTest, AFileWithChangesStillInItsLogIsRefused) {
    const fs::path file = make_old_file("dang_mo.db");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // With automatic checkpoints off, the inserted row stays in the -wal file. The connection has
    // to remain open during the merge, since closing the last one normally copies the log into the
    // database and deletes it.
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                           "INSERT INTO customers (id, name) VALUES (9, 'Chỉ có trong nhật ký');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto r = merge(file);
    // Closed before the assertions, so a failing check does not leave the connection open.
    sqlite3_close(other);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("dang_mo.db-wal"), std::string::npos) << r.error().message;
    // The log's customer and those in the main file are both absent: the merge refuses the file as
    // a whole and does not take the older state it could read.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM customers"), 0);
}

// The trigger fires on updates of reserved_qty and not on inserts, so the merge can add the order
// lines and only the later step that sets reservations is stopped. The call must then still
// succeed and carry the failure as text, since the merged rows are already committed.
TEST_F(MergeTest, ARepairFailureAfterTheCommitIsAWarning) {
    const fs::path file = make_current_file("current.db");
    // Reservations cannot be written: the repair fails, the merge stands.
    exec("CREATE TRIGGER no_reserve BEFORE UPDATE OF reserved_qty ON sales_order_items "
         "BEGIN SELECT RAISE(ABORT, 'giữ hàng bị chặn'); END;");
    auto r = merge(file);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->sales_orders_added, 1u);
    EXPECT_NE(r->repair_warning.find("giữ hàng bị chặn"), std::string::npos) << r->repair_warning;
    auto notes = data_file_import_notes(*r);
    ASSERT_FALSE(notes.empty());
    // The warning comes last in the notes, after any others the summary gives rise to.
    EXPECT_EQ(notes.back(), r->repair_warning);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sales_orders"), 1);
}

TEST_F(MergeTest, LinkedQuotationsPairLinesAndARenamedFamilyKeepsItsVersionsTogether) {
    // Local BG-9 has three lines; the file's BG-9 has five that match none
    // by sort order and name. Local BG-7 belongs to another customer.
    const std::int64_t x = add_customer("Khách X");
    const std::int64_t bg9 = add_quote("BG-9", "");
    // Stored as A, B and C at sort orders 0 to 2, while the file's lines are P to T at 10 to 14.
    // Neither name nor sort order can pair them, which leaves the position in the list: P with A,
    // Q with B, R with C, and nothing for S and T.
    std::int64_t local_lines[3];
    for (int i = 0; i < 3; ++i)
        local_lines[i] = insert("INSERT INTO quote_items (quote_id, sort_order, item_name) "
                                "VALUES (?1, ?2, ?3)",
                                bg9, i, std::string(1, static_cast<char>('A' + i)));
    insert("INSERT INTO quotes (quote_code, version, customer_id, issue_date) VALUES ('BG-7', 1, ?1, "
           "'2025-01-01')",
           x);
    // Customer Y has a tax code of its own and so cannot match the local customer X. That makes
    // the file's BG-7 a different quotation under the same code, while BG-9 names no customer on
    // either side and counts as the same.
    const fs::path file = make_current_file("quotes.db", R"sql(
INSERT INTO customers (id, name, tax_code) VALUES (1, 'Khách Y', '777');
INSERT INTO quotes (id, quote_code, version, issue_date) VALUES (1, 'BG-9', 1, '2025-01-02');
INSERT INTO quotes (id, quote_code, version, issue_date) VALUES (2, 'BG-9', 2, '2025-01-03');
INSERT INTO quote_items (id, quote_id, sort_order, item_name) VALUES
    (11, 1, 10, 'P'), (12, 1, 11, 'Q'), (13, 1, 12, 'R'), (14, 1, 13, 'S'), (15, 1, 14, 'T');
INSERT INTO quotes (id, quote_code, version, customer_id, issue_date) VALUES (3, 'BG-7', 1, 1, '2025-01-04');
INSERT INTO quotes (id, quote_code, version, customer_id, issue_date) VALUES (4, 'BG-7', 2, 1, '2025-01-05');
INSERT INTO sourcing_requests (quote_id, quote_item_id, sku, item_name, created_at) VALUES
    (1, 11, '', 'P', '2025-01-02 08:00:00'),
    (1, 15, '', 'T', '2025-01-02 08:00:00');
)sql");

    auto first = merge(file);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->quotes_skipped, 1u);  // BG-9 v1
    EXPECT_EQ(first->quotes_added, 3u);    // BG-9 v2 and both versions of the file's BG-7
    // Two versions of BG-7 were moved to the fresh code, yet the count is one: it counts the code,
    // not the rows.
    EXPECT_EQ(first->documents_renamed, 1u);
    EXPECT_EQ(first->sourcing_requests_added, 2u);
    // Rows are listed by id: the two local ones first, then those of the file. Both renamed rows
    // carry the same new code with versions 1 and 2. Had each version been renamed separately, the
    // history of one quotation would be split in two.
    EXPECT_EQ(query_string("SELECT group_concat(quote_code || '.' || version, ',') FROM "
                           "(SELECT quote_code, version FROM quotes ORDER BY id)"),
              "BG-9.1,BG-7.1,BG-9.2,BG-20250307-001.1,BG-20250307-001.2");
    // The first source line took the first local line by position; the
    // fifth has no counterpart and its request names no line.
    EXPECT_EQ(query_string("SELECT group_concat(COALESCE(quote_item_id, 'NULL'), ',') FROM "
                           "(SELECT quote_item_id FROM sourcing_requests ORDER BY id)"),
              std::to_string(local_lines[0]) + ",NULL");

    const std::string after_first = full_snapshot();
    auto second = merge(file);
    ASSERT_TRUE(second) << second.error().message;
    // All four of the file's quotations are known now, including the two BG-7 versions that have
    // to be found under their new code.
    EXPECT_EQ(second->quotes_skipped, 4u);
    EXPECT_EQ(second->quotes_added + second->sourcing_requests_added + second->documents_renamed, 0u);
    EXPECT_EQ(full_snapshot(), after_first);
}

// Customers, items and quotations appear even when they are zero. The other kinds follow after a
// semicolon when they have a count, so with none of them the sentence ends without one.
TEST(DataFileImportSummaryText, LaterCountsAppearOnlyWhenNotZero) {
    struct Case {
        const char* name;
        DataFileImportSummary summary;
        std::string text;
    };
    DataFileImportSummary some;
    some.customers_added = 3;
    some.quotes_skipped = 2;
    some.sales_orders_added = 4;
    some.rma_tickets_added = 1;
    DataFileImportSummary suppliers_only;
    suppliers_only.suppliers_added = 5;
    const DataFileImportSummary none;
    const Case cases[] = {
        {"nothing", none, "Đã gộp dữ liệu: +0 khách hàng (khớp 0), +0 vật tư (bỏ qua 0), +0 báo giá (bỏ qua 0)."},
        {"some", some,
         "Đã gộp dữ liệu: +3 khách hàng (khớp 0), +0 vật tư (bỏ qua 0), +0 báo giá (bỏ qua 2); "
         "+4 đơn hàng SO, +1 phiếu RMA."},
        {"suppliers", suppliers_only,
         "Đã gộp dữ liệu: +0 khách hàng (khớp 0), +0 vật tư (bỏ qua 0), +0 báo giá (bỏ qua 0); +5 NCC."},
    };
    for (const auto& c : cases) EXPECT_EQ(data_file_import_summary_text(c.summary), c.text) << c.name;

    DataFileImportSummary total = some;
    // The sum works field by field: 3 + 0 customers, 0 + 5 suppliers and 4 + 0 orders. It has to
    // cover the later counters too, not just the three that the text shows in every case.
    total += suppliers_only;
    EXPECT_EQ(total.customers_added, 3u);
    EXPECT_EQ(total.suppliers_added, 5u);
    EXPECT_EQ(total.sales_orders_added, 4u);
}

}  // namespace
}  // namespace zarem::db

#include "support/bounded_run.h"
#include "utils/utf8_check.h"

namespace zarem::db {
namespace {

// English texts of SQLite and of our libraries that must never be the
// message a user reads.
bool has_english_library_text(const std::string& text) {
    // Matching is case-sensitive and by substring, so both "no such" and "No such file" are
    // listed, and a fragment is enough to catch a longer library message.
    static const char* const phrases[] = {
        "file is not a database", "malformed", "no such", "Invalid column type", "syntax error",
        "database disk image", "constraint failed", "unknown variant", "expected one of",
        "parse error", "out of memory", "unable to open", "No such file", "bad zip", "CRC error",
        "not a zip", "string or blob too big", "interrupted", "attempt to write", "is locked"};
    for (const char* p : phrases)
        if (text.find(p) != std::string::npos) return true;
    return false;
}

bool has_non_ascii_letter(const std::string& text) {
    // The cast is needed because char may be signed, and a byte such as 0xE1 would then be
    // negative and never reach 0x80. In UTF-8 every byte of a character outside ASCII is at least
    // 0x80, so one accented letter is enough.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Returns the bytes unchanged if the text is not found. A replacement of equal length, as used
// below on the schema text, keeps every offset in the database file valid, so only the wording is
// damaged and not the page layout.
std::string replace_first(std::string bytes, std::string_view what, std::string_view with) {
    const auto at = bytes.find(what);
    if (at != std::string::npos) bytes.replace(at, what.size(), with);
    return bytes;
}

// A customer name that is an expression: reading it built a 400 MB text.
TEST_F(MergeTest, AGeneratedColumnInTheSourceIsRefusedBeforeAnyStep) {
    const fs::path file = source_path("generated.db");
    // A VIRTUAL column is computed when it is read and not stored, so the file stays small while
    // one read of name would build 400,000,000 characters. The insert leaves name out because a
    // generated column cannot be written.
    write_raw_file(file,
                   "CREATE TABLE customers (id INTEGER PRIMARY KEY, "
                   "name TEXT GENERATED ALWAYS AS (printf('%.*c', 400000000, 'x')) VIRTUAL, "
                   "company_name TEXT, tax_code TEXT, phone TEXT, email TEXT, address TEXT, note TEXT);"
                   "CREATE TABLE catalog_items (id INTEGER PRIMARY KEY, sku TEXT, name TEXT, category TEXT, unit TEXT, "
                   "cost_price INTEGER, sell_price INTEGER, custom_fields TEXT, description TEXT);"
                   "CREATE TABLE quotes (id INTEGER PRIMARY KEY, quote_code TEXT);"
                   "CREATE TABLE quote_items (id INTEGER PRIMARY KEY, quote_id INTEGER);"
                   "INSERT INTO customers (id, company_name, tax_code, phone, email, address, note) "
                   "VALUES (1, '', '', '', '', '', '');");
    const std::string before = full_snapshot();
    // The merge runs under a limit of 30, so a merge that does evaluate the column ends as a
    // failed check and does not hold up the whole test run. The lambda's result comes back as
    // work_ok: it is true only for a refusal with the expected text.
    const auto run = test::run_bounded(
        [&] {
            auto r = merge(file);
            return !r && r.error().message.find("bảng `customers` có cột tính bằng biểu thức") != std::string::npos;
        },
        30);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.work_ok);
    // Measured in CPU time, which depends less on how busy the machine is than elapsed time does.
    // The elapsed time is only printed as a help.
    EXPECT_LT(run.cpu_seconds, 5.0) << "wall " << run.seconds << " s";
    // 64 * 1024 KiB is 64 MiB, far below the 400 MB text, so evaluating the column even once would
    // exceed it.
    EXPECT_LT(run.peak_growth_kib, 64 * 1024) << run.peak_growth_kib;
    EXPECT_EQ(full_snapshot(), before);
}

// Each bad source gives a Vietnamese message, valid UTF-8 and short, with
// SQLite's own text at most as the cause; nothing is written.
TEST_F(MergeTest, FailuresOfABadSourceReadInVietnamese) {
    // A valid file whose bytes the first three cases damage in different ways: only the header
    // kept, the end cut off, and the stored schema text altered.
    const fs::path old = make_old_file("good.db");
    const std::string good = read_bytes(old);
    auto write = [&](const std::string& name, const std::string& bytes) {
        const fs::path p = source_path(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    };
    // An empty contains means that only the general checks apply: where the damage is noticed
    // first decides which message appears, so no particular wording is required.
    struct Case {
        const char* name;
        fs::path path;
        std::string contains;
    } cases[] = {
        {"header then garbage", write("rac.db", good.substr(0, 16) + std::string(8192, '\xEE')), ""},
        {"cut short", write("cut.db", good.substr(0, good.size() / 3)), ""},
        {"schema text garbled", write("schema.db", replace_first(good, "CREATE TABLE customers", "CR\xFF" "ATE TABLE customers")), ""},
        {"view in place of a table",
         [&] {
             // The view returns the same columns and rows as the table it replaces. Only its being
             // a view can cause the refusal, not a column or value that is absent.
             const fs::path p = source_path("view.db");
             write_raw_file(p, std::string(kOldSchema) + "ALTER TABLE customers RENAME TO c0;"
                                                         "CREATE VIEW customers AS SELECT * FROM c0;");
             return p;
         }(),
         "`customers` là một khung nhìn"},
        {"text value above the cap", make_old_file("long.db", std::string(kOldRows) +
                                                                  "UPDATE customers SET name = printf('%.*c', 2000000, 'n') WHERE id = 3;"),
         "bảng `customers`"},
        {"column of the wrong type", make_old_file("blob.db", std::string(kOldRows) + "UPDATE customers SET name = X'00FF' WHERE id = 1;"),
         "Dữ liệu không đúng kiểu ở cột `name`"},
        {"name of raw bytes", write("\xFF\xFE-ten.db", "not sqlite at all, only text"), "không phải là cơ sở dữ liệu SQLite"},
    };
    const std::string before = full_snapshot();
    for (const auto& c : cases) {
        // Adds the case name to each failure below, since the checks themselves show only the text
        // they looked at.
        SCOPED_TRACE(c.name);
        auto r = merge(c.path);
        ASSERT_FALSE(r);
        const Error& e = r.error();
        // The last case has a file name that is not valid UTF-8, and the refusal it expects quotes
        // the path. The name therefore has to be made valid before it enters the message.
        EXPECT_TRUE(is_valid_utf8(e.message)) << e.message;
        EXPECT_TRUE(is_valid_utf8(e.cause)) << e.cause;
        // Sizes are in bytes. A message that quoted the 2,000,000-character name from the case
        // above the cap would break this limit at once.
        EXPECT_LT(e.message.size(), 2000u);
        EXPECT_LT(e.cause.size(), 1300u);
        // Only the message is checked for English phrases, since the cause may hold SQLite's
        // wording. The next check asks for a character outside ASCII, so an English text that is
        // not in the list is caught as well.
        EXPECT_FALSE(has_english_library_text(e.message)) << e.message;
        EXPECT_TRUE(has_non_ascii_letter(e.message)) << e.message;
        if (!c.contains.empty()) {
            EXPECT_NE(e.message.find(c.contains), std::string::npos) << e.message;
        }
    }
    // Compared once after all the cases. It matters most for the oversized text and the wrong
    // type, where the rest of the file is readable and a merge could have written rows before
    // reaching the bad value.
    EXPECT_EQ(full_snapshot(), before);
}

}  // namespace
}  // namespace zarem::db
