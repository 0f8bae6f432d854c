// What a goods receipt sends: its lines as the cloud keeps them, its amounts
// and its time.
#include "cloud/sync/goods_receipt_push.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/json_columns.h"

namespace zarem::cloud {
namespace {

// Builds goods receipts in memory and compares exact values with what
// goods_receipt_lines_for_cloud and goods_receipt_push_record make of them. The first test sends
// stored line texts through the step that swaps local catalog ids for cloud ones by SKU. The
// second reuses one receipt to follow trimming, clamping and the choice of its time. line() gives
// its lines one name, unit, quantity and cost, so only the ids and the SKU tell them apart.
GoodsReceiptLineSnapshot line(std::int64_t po_item, std::optional<std::int64_t> catalog, std::string sku) {
    GoodsReceiptLineSnapshot l;
    l.po_item_id = po_item;
    l.catalog_item_id = catalog;
    l.sku = std::move(sku);
    l.item_name = "Van";
    l.unit = "Cái";
    l.received_qty = 2;
    l.unit_cost = 450000;
    l.line_value = 900000;
    return l;
}

TEST(GoodsReceiptPush, LinesAsTheCloudKeepsThem) {
    // The keys are lower case and without outer spaces, while the lines below carry " VAN-01 " and
    // "ỐNG-02". A match therefore needs a lookup that ignores outer spaces and case, Vietnamese
    // letters included, yet the SKU is sent as it was stored.
    const CloudCatalogSkuMap skus = {{"van-01", 501}, {"ống-02", 502}};
    struct Case {
        const char* name;
        std::string stored;
        std::string sent;
    };
    const std::vector<GoodsReceiptLineSnapshot> parsed = {line(7, 3, " VAN-01 "), line(8, 4, "ỐNG-02"),
                                                          line(9, 5, "KHAC-09"), line(10, 6, "  ")};
    const std::string stored_lines = serialize_goods_receipt_lines_json(parsed);
    const Case cases[] = {
        // The catalog id becomes the cloud's by SKU; po_item_id stays local.
        {"parsed", stored_lines,
         R"([{"po_item_id":7,"catalog_item_id":501,"sku":" VAN-01 ","item_name":"Van","unit":"Cái",)"
         R"("received_qty":2.0,"rejected_qty":0.0,"unit_cost":450000,"line_value":900000},)"
         R"({"po_item_id":8,"catalog_item_id":502,"sku":"ỐNG-02","item_name":"Van","unit":"Cái",)"
         R"("received_qty":2.0,"rejected_qty":0.0,"unit_cost":450000,"line_value":900000},)"
         R"({"po_item_id":9,"catalog_item_id":null,"sku":"KHAC-09","item_name":"Van","unit":"Cái",)"
         R"("received_qty":2.0,"rejected_qty":0.0,"unit_cost":450000,"line_value":900000},)"
         R"({"po_item_id":10,"catalog_item_id":null,"sku":"  ","item_name":"Van","unit":"Cái",)"
         R"("received_qty":2.0,"rejected_qty":0.0,"unit_cost":450000,"line_value":900000}])"},
        {"not a list", R"({"dòng": 1})", R"({"dòng": 1})"},
        {"broken", R"([{"po_item_id": )", R"([{"po_item_id": )"},
        {"blank", "  ", "[]"},
        {"empty", "", "[]"},
        {"empty list", "[]", "[]"},
    };
    for (const Case& c : cases) {
        GoodsReceipt g;
        g.lines_json = c.stored;
        // Text that yields no list leaves g.lines empty while lines_json keeps it. The "not a
        // list" and "broken" cases thus expect the stored text back unchanged, and only blank text
        // becomes "[]".
        g.lines = parse_goods_receipt_lines_json(c.stored).value_or(std::vector<GoodsReceiptLineSnapshot>{});
        EXPECT_EQ(goods_receipt_lines_for_cloud(g, &skus), c.sent) << c.name;
    }
    // Without a SKU map no line has a cloud catalog id.
    GoodsReceipt g;
    g.lines = {line(7, 3, "VAN-01")};
    g.lines_json = serialize_goods_receipt_lines_json(g.lines);
    EXPECT_NE(goods_receipt_lines_for_cloud(g, nullptr).find(R"("catalog_item_id":null)"), std::string::npos);
}

TEST(GoodsReceiptPush, RecordTrimsClampsAndTakesATime) {
    GoodsReceipt g;
    g.grn_code = " GRN-PO-1-01 ";
    g.po_code = " PO-1 ";
    g.supplier_name = " Đông Á ";
    g.note = " ghi chú ";
    g.batch_code = " LO-1 ";
    g.total_received_qty = -1;
    // NaN compares false with every number, so a plain "less than zero" test would let it through;
    // it must come out as 0 like the negative amounts.
    g.total_rejected_qty = std::numeric_limits<double>::quiet_NaN();
    g.total_received_value = -5;
    g.landed_cost = 0;
    const CloudGoodsReceiptPush r = goods_receipt_push_record(g, 41, nullptr, "2026-03-02T00:00:00Z");
    EXPECT_EQ(r.grn_code, "GRN-PO-1-01");
    EXPECT_EQ(r.po_id, 41);
    EXPECT_EQ(r.po_code, "PO-1");
    EXPECT_EQ(r.supplier_name, "Đông Á");
    EXPECT_EQ(r.note, "ghi chú");
    EXPECT_EQ(r.batch_code, "LO-1");
    EXPECT_EQ(r.total_received_qty, 0.0);
    EXPECT_EQ(r.total_rejected_qty, 0.0);
    EXPECT_EQ(r.total_received_value, 0);
    EXPECT_EQ(r.lines_json, "[]");

    struct Case {
        const char* updated;
        const char* created;
        const char* sent;
    };
    // The first time that is not blank wins: updated_at, then created_at, then the time passed in.
    // A lone space counts as blank, so the third case gets 2026-03-02T00:00:00Z. Outer spaces go,
    // but the format stays, as the second case shows.
    const Case times[] = {
        {" 2026-03-01T10:00:00Z ", "2026-02-01 09:00:00", "2026-03-01T10:00:00Z"},
        {"", " 2026-02-01 09:00:00 ", "2026-02-01 09:00:00"},
        {" ", "", "2026-03-02T00:00:00Z"},
    };
    for (const Case& c : times) {
        g.updated_at = c.updated;
        g.created_at = c.created;
        EXPECT_EQ(goods_receipt_push_record(g, 41, nullptr, "2026-03-02T00:00:00Z").updated_at, c.sent)
            << c.updated << "|" << c.created;
    }
}

}  // namespace
}  // namespace zarem::cloud
