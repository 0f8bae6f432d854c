// The frame of the document merge: one transaction, the fixed group order,
// the processed count, and a failure anywhere leaving nothing applied.
#include "db/b2b_ops/sync_local/merge_documents/merge_documents.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/merge_documents/merge_fixture.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_merge::pulled_request;
using test_merge::pulled_supplier;
using test_sync::exec;
using test_sync::text_of;

// Every row of the tables a merge writes, as one text.
std::string snapshot(const SharedDatabase& shared) {
    return text_of(shared,
                   "SELECT (SELECT COALESCE(group_concat(id || ':' || COALESCE(cloud_id, '-') || ':' || name || ':' "
                   "|| updated_at, '|'), '') FROM suppliers) || ' # ' || (SELECT COALESCE(group_concat(id || ':' "
                   "|| COALESCE(cloud_id, '-') || ':' || sku || ':' || COALESCE(supplier_id, '-') || ':' || "
                   "updated_at, '|'), '') FROM sourcing_requests) || ' # ' || (SELECT "
                   "COALESCE(group_concat(id || ':' || COALESCE(preferred_supplier_id, '-'), '|'), '') FROM "
                   "catalog_items)");
}

CloudDocumentTables two_groups() {
    CloudDocumentTables pulled;
    pulled.suppliers = {pulled_supplier(50, "NCC Mới"), pulled_supplier(51, "NCC Cũ")};
    SourcingRequest r = pulled_request(70, "VAN");
    r.supplier_id = 50;
    pulled.sourcing_requests = {r, pulled_request(71, "BOM")};
    pulled.preferred_supplier_by_sku = {{"van", 50}};
    return pulled;
}

class MergeDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        // Cases of one test call this again: a fresh folder and file each.
        shared = {};
        dir = std::make_unique<test::TempDataDir>();
        shared = test::open_test_database(*dir);
        exec(shared,
             "INSERT INTO suppliers (id, cloud_id, name, updated_at) VALUES (1, 51, 'NCC Cũ', "
             "'2026-01-01T00:00:00Z');"
             "INSERT INTO catalog_items (id, sku, name) VALUES (1, 'VAN', 'Van');"
             "INSERT INTO sourcing_requests (id, cloud_id, sku, item_name, updated_at) VALUES "
             "(1, 71, 'BOM', 'Bơm', '2026-01-01T00:00:00Z')");
    }
    std::unique_ptr<test::TempDataDir> dir;
    SharedDatabase shared;
};

TEST_F(MergeDocuments, SuppliersComeFirstSoRequestsFindTheirNewSupplier) {
    auto processed = merge_cloud_documents_into_local(shared, two_groups(), false, true);
    ASSERT_TRUE(processed) << processed.error().full_text();
    EXPECT_EQ(*processed, 4u);
    EXPECT_EQ(snapshot(shared),
              "1:51:NCC Cũ:2026-03-01T10:00:00Z|2:50:NCC Mới:2026-03-01T10:00:00Z # "
              "1:71:BOM:-:2026-03-01T10:00:00Z|2:70:VAN:2:2026-03-01T10:00:00Z # 1:2");
}

TEST_F(MergeDocuments, UnchangedRowsAreStillCounted) {
    ASSERT_TRUE(merge_cloud_documents_into_local(shared, two_groups(), false, true));
    const std::string after_first = snapshot(shared);
    auto again = merge_cloud_documents_into_local(shared, two_groups(), false, true);
    ASSERT_TRUE(again) << again.error().full_text();
    EXPECT_EQ(*again, 4u);
    EXPECT_EQ(snapshot(shared), after_first);
}

TEST_F(MergeDocuments, EachFlagIsTestedOnItsOwn) {
    struct Case {
        const char* name;
        bool restrict_to_sales;
        bool include_purchasing;
        std::uint64_t processed;
        const char* suppliers_and_preferred;  // supplier count / preferred id of item 1
    };
    const Case cases[] = {
        {"sales", true, false, 2, "1/-"},
        {"every other role", false, true, 4, "2/2"},
        // Neither is what the run passes; each flag still does its own part.
        {"both", true, true, 4, "2/-"},
        {"neither", false, false, 2, "1/-"},
    };
    for (const Case& c : cases) {
        SetUp();
        auto processed = merge_cloud_documents_into_local(shared, two_groups(), c.restrict_to_sales,
                                                          c.include_purchasing);
        ASSERT_TRUE(processed) << c.name << ": " << processed.error().full_text();
        EXPECT_EQ(*processed, c.processed) << c.name;
        EXPECT_EQ(text_of(shared, "SELECT (SELECT COUNT(*) FROM suppliers) || '/' || (SELECT "
                                  "COALESCE(preferred_supplier_id, '-') FROM catalog_items WHERE id = 1)"),
                  c.suppliers_and_preferred)
            << c.name;
    }
}

// The order groups take their links from the frame's lookups: the customer
// by cloud id, the highest local version of the quotation, its line by SKU,
// the catalog item by the run's SKU map, the supplier the first group just
// inserted, the sales-order line of a purchase-order line, and a receipt's
// lines re-pointed at the local purchase-order lines, all in one merge.
TEST_F(MergeDocuments, OrdersAreLinkedThroughTheFrameLookups) {
    const auto build = [] {
        CloudDocumentTables pulled = two_groups();
        pulled.catalog_sku_by_cloud_id = {{80, "VAN"}};
        PulledSalesOrder so;
        so.order.id = so.order.cloud_id.emplace(90);
        so.order.so_code = "SO-1";
        so.order.quote_code = "BG-1";
        so.order.customer_id = 70;
        so.order.updated_at = "2026-03-01T10:00:00Z";
        SalesOrderItem line;
        line.id = 901;
        line.catalog_item_id = 80;
        line.sku = "VAN-X";  // the catalog link by cloud id, the quotation line by name
        line.item_name = "Van";
        line.estimated_cost_price = 500;
        so.items = {line};
        pulled.sales_orders = {so};
        PulledPurchaseOrder po;
        po.order.id = po.order.cloud_id.emplace(95);
        po.order.po_code = "PO-1";
        po.order.supplier_id = 50;
        po.order.updated_at = "2026-03-01T10:00:00Z";
        PurchaseOrderItem po_line;
        po_line.sku = "VAN";
        po_line.item_name = "Van";
        po_line.sales_order_item_id = 901;
        po.items = {po_line};
        pulled.purchase_orders = {po};
        CloudGoodsReceiptRow grn;
        grn.id = 96;
        grn.grn_code = "GRN-PO-1";
        grn.po_id = 95;
        grn.lines_json = R"([{"po_item_id":951,"catalog_item_id":80,"sku":"VAN","item_name":"Van","unit":"Cái",)"
                         R"("received_qty":1,"rejected_qty":0,"unit_cost":0,"line_value":0}])";
        grn.updated_at = "2026-03-01T10:00:00Z";
        pulled.goods_receipts = {grn};
        return pulled;
    };
    struct Case {
        const char* name;
        bool sales;
        std::uint64_t processed;  // suppliers, requests, the order, the PO and the receipt
        const char* cost_and_purchasing;
    };
    const Case cases[] = {
        {"every other role", false, 7, "500|1|1"},
        {"sales", true, 3, "0|0|0"},
    };
    for (const Case& c : cases) {
        SetUp();
        exec(shared,
             "INSERT INTO customers (id, cloud_id, name) VALUES (7, 70, 'Hòa Bình');"
             "INSERT INTO quotes (id, quote_code, version, issue_date) VALUES (3, 'BG-1', 1, '2026-01-01'), "
             "(4, 'BG-1', 2, '2026-01-02');"
             "INSERT INTO quote_items (id, quote_id, sku, item_name) VALUES (31, 3, 'VAN', 'Van'), "
             "(41, 4, 'VAN', 'Van')");
        auto processed = merge_cloud_documents_into_local(shared, build(), c.sales, !c.sales);
        ASSERT_TRUE(processed) << c.name << ": " << processed.error().full_text();
        EXPECT_EQ(*processed, c.processed) << c.name;
        EXPECT_EQ(text_of(shared, "SELECT so.cloud_id || '|' || so.customer_id || '|' || so.quote_id || '|' || "
                                  "i.quote_item_id || '|' || i.catalog_item_id FROM sales_orders so JOIN "
                                  "sales_order_items i ON i.so_id = so.id"),
                  "90|7|4|41|1")
            << c.name;
        EXPECT_EQ(text_of(shared, "SELECT (SELECT estimated_cost_price FROM sales_order_items) || '|' || "
                                  "(SELECT COUNT(*) FROM purchase_orders) || '|' || (SELECT COUNT(*) FROM "
                                  "goods_receipts)"),
                  c.cost_and_purchasing)
            << c.name;
        if (c.sales) continue;
        EXPECT_EQ(text_of(shared, "SELECT CAST(po.supplier_id = s.id AND s.cloud_id = 50 AND i.sales_order_item_id = "
                                  "(SELECT id FROM sales_order_items) AS TEXT) FROM purchase_orders po JOIN suppliers s ON "
                                  "s.id = po.supplier_id JOIN purchase_order_items i ON i.po_id = po.id"),
                  "1")
            << c.name;
        EXPECT_EQ(text_of(shared, "SELECT CAST(json_extract(g.lines_json, '$[0].po_item_id') = i.id AND "
                                  "json_extract(g.lines_json, '$[0].catalog_item_id') = 1 AS TEXT) FROM goods_receipts g "
                                  "JOIN purchase_order_items i ON i.po_id = g.po_id"),
                  "1")
            << c.name;
    }
}

TEST_F(MergeDocuments, AFailingStatementInTheLastGroupLeavesEveryGroupUnapplied) {
    const std::string before = snapshot(shared);
    // The second request's update fails after the suppliers, the preferred
    // supplier and the first request were written.
    exec(shared,
         "CREATE TRIGGER refuse_bom BEFORE UPDATE ON sourcing_requests WHEN NEW.sku = 'BOM' "
         "BEGIN SELECT RAISE(ABORT, 'từ chối thử'); END");
    auto processed = merge_cloud_documents_into_local(shared, two_groups(), false, true);
    ASSERT_FALSE(processed);
    EXPECT_NE(processed.error().full_text().find("từ chối thử"), std::string::npos) << processed.error().full_text();
    EXPECT_EQ(snapshot(shared), before);
    // The connection is usable again: the transaction was rolled back.
    exec(shared, "DROP TRIGGER refuse_bom");
    EXPECT_TRUE(merge_cloud_documents_into_local(shared, two_groups(), false, true));
}

TEST_F(MergeDocuments, ALockFailureReturnsBeforeAnything) {
    const std::string before = snapshot(shared);
    {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        db->poison();
    }
    auto processed = merge_cloud_documents_into_local(shared, two_groups(), false, true);
    ASSERT_FALSE(processed);
    EXPECT_EQ(processed.error().message, kLockPoisonedMessage);
    shared.connection->poisoned = false;
    EXPECT_EQ(snapshot(shared), before);
}

TEST_F(MergeDocuments, AnUnreadableLocalRowFailsTheMerge) {
    // A text where the matching reads an integer id: the read fails the
    // merge instead of tying rows to a wrong id.
    exec(shared, "PRAGMA foreign_keys = OFF; INSERT INTO quote_items (id, quote_id, item_name) VALUES (5, 'x', 'L')");
    const std::string before = snapshot(shared);
    auto processed = merge_cloud_documents_into_local(shared, two_groups(), false, true);
    EXPECT_FALSE(processed);
    EXPECT_EQ(snapshot(shared), before);
}

}  // namespace
}  // namespace zarem::db
