/*
 * Builds the JSON bodies for the purchasing role's patch of a delivery note, for the patch of one
 * of its lines, and for the insert of new lines. The key lists sit beside the functions that use
 * them, and body_of or append_body reads the record through them.
 */
#include "cloud/records_push_delivery.h"

#include <tuple>

#include "cloud/compact_body_writer.h"
#include "models/record_fields.h"

namespace zarem::cloud {
namespace {

using namespace compact;

// Shares status, dispatch_state, note and updated_at with the accountant's patch, but has the
// delivery date and receiver where that one has the e-invoice fields.
inline constexpr auto kPurchasingPatchSent = std::tuple{
    sent("status", &CloudDeliveryNotePurchasingPatch::status),
    sent("dispatch_state", &CloudDeliveryNotePurchasingPatch::dispatch_state),
    sent("delivery_date", &CloudDeliveryNotePurchasingPatch::delivery_date),
    sent("receiver_name", &CloudDeliveryNotePurchasingPatch::receiver_name),
    sent("note", &CloudDeliveryNotePurchasingPatch::note),
    sent("updated_at", &CloudDeliveryNotePurchasingPatch::updated_at),
};

// Only actual_unit_cost may be left out. The other two go with every patch, so a caller changing
// one must also fill in the current value of the other.
inline constexpr auto kItemQtyPatchSent = std::tuple{
    sent("returned_qty", &CloudDnItemQtyPatch::returned_qty),
    sent("serial_numbers", &CloudDnItemQtyPatch::serial_numbers),
    sent("actual_unit_cost", &CloudDnItemQtyPatch::actual_unit_cost).omit_when_absent(),
};

// Here actual_unit_cost has no omit_when_absent, so its key is part of every new line.
inline constexpr auto kItemPushSent = std::tuple{
    sent("dn_id", &CloudDeliveryNoteItemPush::dn_id),
    sent("so_item_id", &CloudDeliveryNoteItemPush::so_item_id),
    sent("catalog_item_id", &CloudDeliveryNoteItemPush::catalog_item_id),
    sent("sort_order", &CloudDeliveryNoteItemPush::sort_order),
    sent("sku", &CloudDeliveryNoteItemPush::sku),
    sent("item_name", &CloudDeliveryNoteItemPush::item_name),
    sent("unit", &CloudDeliveryNoteItemPush::unit),
    sent("ordered_qty", &CloudDeliveryNoteItemPush::ordered_qty),
    sent("delivered_qty", &CloudDeliveryNoteItemPush::delivered_qty),
    sent("returned_qty", &CloudDeliveryNoteItemPush::returned_qty),
    sent("actual_unit_cost", &CloudDeliveryNoteItemPush::actual_unit_cost),
    sent("serial_numbers", &CloudDeliveryNoteItemPush::serial_numbers),
};

}  // namespace

Result<std::string> serialize_cloud_delivery_note_purchasing_patch_json(const CloudDeliveryNotePurchasingPatch& r) {
    return body_of<kPurchasingPatchSent>(r);
}

Result<std::string> serialize_cloud_dn_item_qty_patch_json(const CloudDnItemQtyPatch& r) {
    return body_of<kItemQtyPatchSent>(r);
}

// Gives a bare array, "[]" for no lines; each line names its note through dn_id.
Result<std::string> serialize_cloud_dn_item_pushes_json(const std::vector<CloudDeliveryNoteItemPush>& lines) {
    std::string out = "[";
    // About 300 bytes a line.
    out.reserve(2 + lines.size() * 300);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += ',';
        append_body<kItemPushSent>(out, lines[i]);
    }
    out += ']';
    return out;
}

}  // namespace zarem::cloud
