#pragma once
// The delivery-note bodies the synchronisation builds itself: Purchasing's
// header patch, the quantities of a line already on the cloud, and the
// lines of a note it creates. Compact JSON, members in the server's order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/result.h"

namespace zarem::cloud {

// What Purchasing changes on a note: its dispatch status, the delivery
// facts and the note text.
struct CloudDeliveryNotePurchasingPatch {
    std::string status;
    std::string dispatch_state;
    std::string delivery_date;
    std::string receiver_name;
    std::string note;
    std::string updated_at;
};

// The quantities of a line already on the cloud. A cost of 0 is "not
// known here" and leaves the cloud's cost as it is.
struct CloudDnItemQtyPatch {
    double returned_qty = 0.0;
    std::string serial_numbers;                    // "[]" when blank
    std::optional<std::int64_t> actual_unit_cost;  // left out when absent
};

struct CloudDeliveryNoteItemPush {
    std::int64_t dn_id = 0;
    std::optional<std::int64_t> so_item_id;
    std::optional<std::int64_t> catalog_item_id;
    std::int32_t sort_order = 0;
    std::string sku;
    std::string item_name;
    std::string unit;
    double ordered_qty = 0.0;
    double delivered_qty = 0.0;
    double returned_qty = 0.0;
    std::int64_t actual_unit_cost = 0;
    std::string serial_numbers;
};

Result<std::string> serialize_cloud_delivery_note_purchasing_patch_json(const CloudDeliveryNotePurchasingPatch& r);
Result<std::string> serialize_cloud_dn_item_qty_patch_json(const CloudDnItemQtyPatch& r);
// One JSON array of the lines, in the order given.
Result<std::string> serialize_cloud_dn_item_pushes_json(const std::vector<CloudDeliveryNoteItemPush>& lines);

}  // namespace zarem::cloud
