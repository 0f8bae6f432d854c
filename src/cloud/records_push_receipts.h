#pragma once
// The body of a goods receipt created on the cloud. A receipt goes up once
// and is never patched, so there is only the whole record; its received
// lines travel inside it as one JSON text, as the cloud stores them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "models/record_fields.h"
#include "models/result.h"

namespace zarem::cloud {

struct CloudGoodsReceiptPush {
    std::string grn_code;
    std::int64_t po_id = 0;  // the cloud purchase order
    std::string po_code;
    std::string supplier_name;
    std::string receipt_date;
    std::string note;
    std::string received_by;
    std::string lines_json = "[]";  // sent as one string
    double total_received_qty = 0.0;
    double total_rejected_qty = 0.0;
    std::int64_t total_received_value = 0;
    std::int64_t landed_cost = 0;
    std::string batch_code;
    std::string updated_at;
    std::optional<std::string> creation_key;
};

inline constexpr auto kCloudGoodsReceiptPushSent = std::tuple{
    sent("grn_code", &CloudGoodsReceiptPush::grn_code),
    sent("po_id", &CloudGoodsReceiptPush::po_id),
    sent("po_code", &CloudGoodsReceiptPush::po_code),
    sent("supplier_name", &CloudGoodsReceiptPush::supplier_name),
    sent("receipt_date", &CloudGoodsReceiptPush::receipt_date),
    sent("note", &CloudGoodsReceiptPush::note),
    sent("received_by", &CloudGoodsReceiptPush::received_by),
    sent("lines_json", &CloudGoodsReceiptPush::lines_json),
    sent("total_received_qty", &CloudGoodsReceiptPush::total_received_qty),
    sent("total_rejected_qty", &CloudGoodsReceiptPush::total_rejected_qty),
    sent("total_received_value", &CloudGoodsReceiptPush::total_received_value),
    sent("landed_cost", &CloudGoodsReceiptPush::landed_cost),
    sent("batch_code", &CloudGoodsReceiptPush::batch_code),
    sent("updated_at", &CloudGoodsReceiptPush::updated_at),
    sent("creation_key", &CloudGoodsReceiptPush::creation_key).omit_when_absent(),
};
// The creation time is the server's; the local ids mean nothing there.
inline constexpr std::array kCloudGoodsReceiptPushLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"created_at", NotSent::ServerOwned},
};

// Written by the same compact writer as every other body (records_push.cpp).
Result<std::string> serialize_cloud_goods_receipt_push_json(const CloudGoodsReceiptPush& r);

}  // namespace zarem::cloud
