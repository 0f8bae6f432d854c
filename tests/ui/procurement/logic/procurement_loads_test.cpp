/*
 * Loads the procurement screen's data from a small seeded database and checks what comes back,
 * including when some of the reads fail. Each test starts from the same two suppliers, one order
 * with one line, and one goods receipt, then adds or breaks rows through exec before calling a
 * load function. A failed required read fails the whole load, while a failed informative read
 * leaves a gap and is named in failed_reads, from which partial_load_warning builds its text. The
 * narrower loads for the supplier list, reference counts and order payments run on the same data.
 */
#include "ui/procurement/logic/procurement_loads.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::ui::procurement {
namespace {

class ProcurementLoadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The figures agree with each other: 10 × 100.000 plus 10 % VAT is the order total of
        // 1.100.000, and the 4 received units make 440.000 with VAT. Supplier 2 has no company
        // name and no orders, so he serves as the empty case in the tests below.
        exec("INSERT INTO suppliers (id, name, company_name, tax_code) VALUES "
             "(1, 'Anh Ba', 'Công ty Ánh Dương', '0101'), (2, 'Chị Tư', '', '0202');"
             "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, total_amount) "
             "VALUES (10, 'PO-10', 1, 'Công ty Ánh Dương', 'ordered', '2025-03-01', 1100000);"
             "INSERT INTO purchase_order_items (po_id, sku, item_name, ordered_qty, received_qty, unit_cost, "
             "line_total, vat_percent) VALUES (10, 'SKU-1', 'Van', 10, 4, 100000, 1000000, 10);"
             "INSERT INTO goods_receipts (grn_code, po_id, receipt_date, total_received_value, lines_json) "
             "VALUES ('GRN-PO-10-01', 10, '2025-03-03', 440000, '[]');");
    }
    void exec(const char* sql) {
        // The lock is held by a local and ends with this call. The load functions are given the
        // same shared database, so the helper must not keep it locked between calls.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE(db->connection().exec(sql)) << sql;
    }
    // Must stay declared before database: the directory is needed to open the file, and members
    // are destroyed in reverse order, so the database goes before its directory.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "mua.db", StorageMode::Offline);
};

// An empty search text loads everything. The maps are keyed by local ids: receipts by order id 10,
// payables by supplier id 1.
TEST_F(ProcurementLoadsTest, TheFullLoadReadsEveryListAndKeysTheMaps) {
    auto r = load_procurement_data(database, "");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->all_suppliers.size(), 2u);
    EXPECT_EQ(r->suppliers.size(), 2u);
    ASSERT_EQ(r->purchase_orders.size(), 1u);
    EXPECT_EQ(r->purchase_orders[0].order.po_code, "PO-10");
    // ASSERT, because at(10) on the next line throws when the key is absent.
    ASSERT_TRUE(r->receipts_by_po.contains(10));
    EXPECT_EQ(r->receipts_by_po.at(10).size(), 1u);
    EXPECT_TRUE(r->ap_by_supplier.contains(1));
    EXPECT_EQ(r->backorder_lines.size(), r->reorder_suggestions.size());
    EXPECT_TRUE(r->failed_reads.empty());
    // With no failed read there is no warning at all, rather than a warning with an empty list.
    EXPECT_FALSE(partial_load_warning(r->failed_reads));
    // The default tolerance of the company settings is above 0.
    EXPECT_TRUE(r->bank_fee_tolerance_vnd.has_value());
}

TEST_F(ProcurementLoadsTest, OrderCodesAreReadForTheLinkedLinesOnly) {
    exec("INSERT INTO sales_orders (id, so_code, status) VALUES (1, 'SO-1', 'confirmed'), (2, 'SO-2', 'confirmed');"
         "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, line_total) VALUES "
         "(11, 1, 'SKU-1', 'Van', 2, 200), (12, 1, 'SKU-2', 'Ống', 1, 100), (21, 2, 'SKU-1', 'Van', 5, 500);"
         "INSERT INTO purchase_order_items (po_id, sku, item_name, ordered_qty, unit_cost, line_total, vat_percent, "
         "sales_order_item_id) VALUES (10, 'SKU-1', 'Van', 2, 100000, 200000, 10, 21), "
         "(10, 'SKU-1', 'Van', 2, 100000, 200000, 10, 21);");
    auto r = load_procurement_data(database, "");
    ASSERT_TRUE(r) << r.error().message;
    // The double link collapses into one entry, keyed by the sales line's id and not by the
    // order's.
    EXPECT_EQ(r->so_code_by_so_item, (SoCodeBySoItem{{21, "SO-2"}}));
    EXPECT_TRUE(r->failed_reads.empty());
}

TEST_F(ProcurementLoadsTest, TheSupplierSearchNarrowsAndATextOfDroppedCharactersListsAll) {
    struct Case {
        const char* text;
        std::size_t expected;
    };
    // "Ánh" finds supplier 1 by company name and "0202" finds supplier 2 by tax code. The text of
    // quotes and operators has nothing left to search for once those characters are dropped, so it
    // must behave like an empty search and neither fail nor match nothing.
    for (const Case& c : {Case{"Ánh", 1}, Case{"  \"'()*:^  ", 2}, Case{"", 2}, Case{"0202", 1}}) {
        auto full = load_procurement_data(database, c.text);
        ASSERT_TRUE(full) << c.text;
        EXPECT_EQ(full->suppliers.size(), c.expected) << c.text;
        // The search narrows only the suppliers list. all_suppliers stays complete whatever was
        // typed.
        EXPECT_EQ(full->all_suppliers.size(), 2u) << c.text;
        auto list = load_supplier_list(database, c.text);
        ASSERT_TRUE(list) << c.text;
        EXPECT_EQ(list->size(), c.expected) << c.text;
    }
}

TEST_F(ProcurementLoadsTest, AFailedRequiredReadFailsTheLoad) {
    // Order lines are a required read. Without them the load returns an error instead of orders
    // that look as if they had no lines.
    exec("DROP TABLE purchase_order_items");
    auto r = load_procurement_data(database, "");
    EXPECT_FALSE(r);
}

TEST_F(ProcurementLoadsTest, AFailedInformativeReadFallsBackAndIsNamed) {
    // A broken settings row: its name is not text.
    exec("INSERT OR REPLACE INTO company_settings (id, name) VALUES (1, x'00ff')");
    auto r = load_procurement_data(database, "");
    ASSERT_TRUE(r) << r.error().message;
    // The tolerance stays unset instead of taking a default, so a caller can tell that the
    // settings were not read.
    EXPECT_FALSE(r->bank_fee_tolerance_vnd.has_value());
    // The reads that do not depend on the settings still deliver their data.
    EXPECT_TRUE(r->ap_by_supplier.contains(1));
    EXPECT_EQ(r->purchase_orders.size(), 1u);
    ASSERT_FALSE(r->failed_reads.empty());
    const auto warning = partial_load_warning(r->failed_reads);
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->starts_with("Không tải được một phần dữ liệu Mua hàng: ")) << *warning;
    // The exact text also proves that the settings were the only read to fail, since another name
    // would lengthen the list.
    EXPECT_EQ(*warning, "Không tải được một phần dữ liệu Mua hàng: cài đặt công ty");
}

TEST_F(ProcurementLoadsTest, ReferenceCountsAndPaymentsOfAnOrder) {
    auto counts = load_supplier_reference_counts(database, 1);
    ASSERT_TRUE(counts) << counts.error().message;
    EXPECT_EQ(counts->purchase_orders, 1);
    // Supplier 2 is referenced by nothing, and the result is a successful count of 0, not an
    // error.
    auto none = load_supplier_reference_counts(database, 2);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->total(), 0);
    // The read left no transaction open: a write goes through.
    exec("UPDATE suppliers SET note = 'x' WHERE id = 2");
    auto payments = load_po_payments(database, 10);
    ASSERT_TRUE(payments);
    // An order without payments gives an empty list, which differs from a failed read.
    EXPECT_TRUE(payments->empty());
}

}  // namespace
}  // namespace zarem::ui::procurement
