/*
 * Writes the two RMA bodies straight into a string through Obj, whose chained calls fix the order
 * of the keys. No JSON tree is built, so the brackets and commas around the objects of an array
 * are written here by hand.
 */
#include "cloud/records_push_rma.h"

#include "cloud/compact_body_writer.h"

namespace zarem::cloud {
using compact::Obj;

Result<std::string> serialize_cloud_rma_ticket_accountant_patch_json(const CloudRmaTicketAccountantPatch& r) {
    std::string out;
    Obj(out)
        .text("status", r.status)
        .text("workflow_status", r.workflow_status)
        .integer("credit_note_amount", r.credit_note_amount)
        .integer("vendor_ap_credit_amount", r.vendor_ap_credit_amount)
        .text("note", r.note)
        .boolean("hold_released", r.hold_released)
        .text("closure_outcome", r.closure_outcome)
        .text("updated_at", r.updated_at)
        .end();
    return out;
}

Result<std::string> serialize_cloud_rma_ticket_item_pushes_json(const std::vector<CloudRmaTicketItemPush>& lines) {
    std::string out = "[";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A comma goes before every object except the first, so no lines give [] and two lines
        // give [{…},{…}] with none trailing.
        if (i) out += ',';
        const CloudRmaTicketItemPush& r = lines[i];
        // Obj appends to the shared text, so the bracket and comma must already be there.
        Obj(out)
            .integer("rma_id", r.rma_id)
            .id("dn_item_id", r.dn_item_id)
            .id("catalog_item_id", r.catalog_item_id)
            .text("sku", r.sku)
            .text("item_name", r.item_name)
            .text("unit", r.unit)
            .number("qty", r.qty)
            .text("condition", r.condition)
            .integer("unit_refund_price", r.unit_refund_price)
            .text("serial_text", r.serial_text)
            .end();
    }
    out += ']';
    return out;
}

}  // namespace zarem::cloud
