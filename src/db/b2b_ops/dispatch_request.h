#pragma once
// "Phiếu yêu cầu xuất kho": Sales asks the warehouse to ship part or all of
// an order. The request becomes a delivery note in status pending_dispatch
// that lists the order lines, the quantities to ship and their serial
// numbers; it moves no stock and changes no order quantity (the warehouse's
// confirmation does that later). When a cloud user is signed in and the
// order is known to the cloud, the same request is then sent to the cloud.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/actor.h"
#include "db/b2b_ops/dispatch_cloud.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "models/result.h"

namespace zarem::b2b {

struct PendingDispatchLine {
    std::int64_t so_item_id = 0;
    double quantity = 0.0;
    std::vector<std::string> serial_numbers;
};

// The acting user's id becomes the note's created_by_id.
struct PendingDispatchRequest {
    std::int64_t so_id = 0;
    std::optional<std::int64_t> so_cloud_id;  // the order's cloud id as the dialog knows it
    std::string delivery_date;                // YYYY-MM-DD; blank means today
    std::string receiver_name;
    std::string note;
    std::vector<PendingDispatchLine> lines;
};

struct PendingDispatchResult {
    DeliveryNoteBundle delivery_note;
    // The note is stored either way; this says the cloud did not take it,
    // or took it without its id being recorded here.
    std::optional<std::string> cloud_error;
};

inline constexpr const char* kDispatchRequestNotAllowedMessage =
    "Chỉ Admin, Quản lý, Mua hàng & Kho hoặc Kinh doanh mới có quyền gửi yêu cầu xuất kho.";

// `cloud` is null Offline (no cloud call at all). An error means nothing
// was stored.
Result<PendingDispatchResult> request_pending_dispatch_dn(const db::SharedDatabase& shared,
                                                          const Actor& actor, DispatchCloud* cloud,
                                                          const PendingDispatchRequest& request);

}  // namespace zarem::b2b
