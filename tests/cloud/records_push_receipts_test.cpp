// Golden bytes of the goods-receipt creation body.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cloud/records_push_receipts.h"

namespace zarem::cloud {
namespace {

TEST(RecordsPushReceipts, GoodsReceiptBytes) {
    CloudGoodsReceiptPush r;
    r.grn_code = "GRN-PO-20260301-001-01";
    r.po_id = 41;
    r.po_code = "PO-20260301-001";
    r.supplier_name = "Công ty \"Đông Á\"";
    r.receipt_date = "2026-03-02";
    r.note = "giao thiếu\n1 thùng";
    r.received_by = "kho@zarem.vn";
    // This is JSON held as text, and it goes out as a string with its quotes escaped, not as a
    // nested array. Left unset it is "[]", as the second body shows.
    r.lines_json = R"([{"po_item_id":7,"catalog_item_id":12,"sku":"VAN-01"}])";
    // Quantities are doubles and keep a fraction part, so 2 is written 2.0; the money amounts are
    // integers and 900000 has none.
    r.total_received_qty = 2.0;
    r.total_rejected_qty = 0.5;
    r.total_received_value = 900000;
    r.landed_cost = 0;
    r.batch_code = "LO-1";
    r.updated_at = "2026-03-02T03:00:00Z";
    const auto body = serialize_cloud_goods_receipt_push_json(r);
    // Stops the test before *body would be read from a failed result.
    ASSERT_TRUE(body);
    EXPECT_EQ(*body,
              R"({"grn_code":"GRN-PO-20260301-001-01","po_id":41,"po_code":"PO-20260301-001",)"
              R"("supplier_name":"Công ty \"Đông Á\"","receipt_date":"2026-03-02","note":"giao thiếu\n1 thùng",)"
              R"("received_by":"kho@zarem.vn",)"
              R"("lines_json":"[{\"po_item_id\":7,\"catalog_item_id\":12,\"sku\":\"VAN-01\"}]",)"
              R"("total_received_qty":2.0,"total_rejected_qty":0.5,"total_received_value":900000,)"
              R"("landed_cost":0,"batch_code":"LO-1","updated_at":"2026-03-02T03:00:00Z"})");

    // Every key goes, blank texts as "", a quantity that is no number as null.
    CloudGoodsReceiptPush empty;
    // JSON has no form for NaN, so the key stays and its value is null. The other quantity is
    // untouched and shows the default, 0.0; the integer amounts and po_id default to 0.
    empty.total_received_qty = std::numeric_limits<double>::quiet_NaN();
    const auto blank = serialize_cloud_goods_receipt_push_json(empty);
    ASSERT_TRUE(blank);
    EXPECT_EQ(*blank,
              R"({"grn_code":"","po_id":0,"po_code":"","supplier_name":"","receipt_date":"","note":"",)"
              R"("received_by":"","lines_json":"[]","total_received_qty":null,"total_rejected_qty":0.0,)"
              R"("total_received_value":0,"landed_cost":0,"batch_code":"","updated_at":""})");
}

}  // namespace
}  // namespace zarem::cloud
