/*
 * Turns the cloud client's push records, role patches and remote-procedure payloads into JSON
 * request bodies. Most functions pass the record to body_of with a key list fixed at compile time
 * as a template argument, so the keys of those bodies are changed in the included list headers,
 * not here. Bodies that wrap rows are put together by hand: Obj writes the outer object, and
 * append_body adds one row at a time to the same growing text. No function keeps state between
 * calls.
 */
#include "cloud/records_push.h"

#include <charconv>
#include <cmath>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "cloud/compact_body_writer.h"
#include "cloud/records_push_fields.h"
#include "cloud/records_push_receipts.h"
#include "utils/text.h"
#include "utils/utf8_check.h"

namespace zarem::cloud {
namespace {

using nlohmann::ordered_json;
using namespace compact;

}  // namespace

Result<std::string> serialize_cloud_customer_push_json(const CloudCustomerPush& r) {
    return body_of<kCloudCustomerPushSent>(r);
}

// The role is kept to its columns by the record type: this one has no credit_limit or
// payment_terms_days member, so the body cannot carry them from the record. A field added to
// CloudCustomerPush does not reach the role bodies until their own records and key lists get it
// too.
Result<std::string> serialize_cloud_customer_sales_insert_json(const CloudCustomerSalesInsert& r) {
    return body_of<kCloudCustomerSalesInsertSent>(r);
}

Result<std::string> serialize_cloud_customer_sales_patch_json(const CloudCustomerSalesPatch& r) {
    return body_of<kCloudCustomerSalesPatchSent>(r);
}

Result<std::string> serialize_cloud_customer_accountant_patch_json(const CloudCustomerAccountantPatch& r) {
    return body_of<kCloudCustomerAccountantPatchSent>(r);
}

Result<std::string> serialize_cloud_supplier_push_json(const CloudSupplierPush& r) {
    return body_of<kCloudSupplierPushSent>(r);
}

// Writes the quotation header only, since the record holds no lines. These go in the body of
// serialize_replace_quote_items_rpc_payload_json, which needs the cloud id of the quotation.
Result<std::string> serialize_cloud_quote_push_json(const CloudQuotePush& r) {
    return body_of<kCloudQuotePushSent>(r);
}

// Comes after the header's write, because both p_quote_id and p_base_updated_at are known from the
// cloud's side. An empty p_items still gives "p_items":[], a replacement by no lines, not a
// missing key.
Result<std::string> serialize_replace_quote_items_rpc_payload_json(const ReplaceQuoteItemsRpcPayload& r) {
    std::string out;
    // About 400 bytes a line.
    out.reserve(64 + r.p_items.size() * 400);
    Obj o(out);
    o.integer("p_quote_id", r.p_quote_id);
    // The array is written as raw text into the string that value returns, so no other key may be
    // started on o until the closing bracket is in.
    std::string& items = o.value("p_items");
    items += '[';
    for (std::size_t i = 0; i < r.p_items.size(); ++i) {
        // The comma goes before every row but the first, which leaves none trailing: three rows
        // give [a,b,c], one gives [a], none gives [].
        if (i) items += ',';
        append_body<kCloudQuoteItemPushSent>(items, r.p_items[i]);
    }
    items += ']';
    // The test and the body both use the trimmed text, so a stamp of spaces only counts as none
    // and a padded one is sent without its padding.
    if (const std::string base = trim_text(r.p_base_updated_at); !base.empty()) o.text("p_base_updated_at", base);
    o.end();
    return out;
}

Result<std::string> serialize_cloud_sales_order_push_json(const CloudSalesOrderPush& r) {
    return body_of<kCloudSalesOrderPushSent>(r);
}

Result<std::string> serialize_cloud_purchase_order_push_json(const CloudPurchaseOrderPush& r) {
    return body_of<kCloudPurchaseOrderPushSent>(r);
}

// The body is a bare array with no object around it. Each line names its order through its own
// po_id, which must be filled in before the call.
Result<std::string> serialize_cloud_po_item_pushes_json(const std::vector<CloudPurchaseOrderItemPush>& lines) {
    std::string out = "[";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += ',';
        append_body<kCloudPurchaseOrderItemPushSent>(out, lines[i]);
    }
    out += ']';
    return out;
}

Result<std::string> serialize_cloud_delivery_note_push_json(const CloudDeliveryNotePush& r) {
    return body_of<kCloudDeliveryNotePushSent>(r);
}

Result<std::string> serialize_cloud_delivery_note_accountant_patch_json(
    const CloudDeliveryNoteAccountantPatch& r) {
    return body_of<kCloudDeliveryNoteAccountantPatchSent>(r);
}

Result<std::string> serialize_cloud_rma_ticket_push_json(const CloudRmaTicketPush& r) {
    return body_of<kCloudRmaTicketPushSent>(r);
}

// ---- Company settings and tombstones ----

Result<std::string> serialize_cloud_company_settings_push_json(const CloudCompanySettingsPush& r) {
    return body_of<kCloudCompanySettingsPushSent>(r);
}

// Unlike the full push, this record has no id member, so the row to change has to be named outside
// the body.
Result<std::string> serialize_cloud_company_settings_ops_patch_json(const CloudCompanySettingsOpsPatch& r) {
    return body_of<kCloudCompanySettingsOpsPatchSent>(r);
}

Result<std::string> serialize_apply_sync_tombstones_rpc_payload_json(const ApplySyncTombstonesRpcPayload& r) {
    std::string out;
    // A size hint only: 100 tombstones reserve 32 + 100 * 80 = 8032 bytes, and a longer body still
    // grows as needed.
    out.reserve(32 + r.p_tombstones.size() * 80);
    Obj o(out);
    std::string& list = o.value("p_tombstones");
    list += '[';
    for (std::size_t i = 0; i < r.p_tombstones.size(); ++i) {
        if (i) list += ',';
        append_body<kSyncTombstoneSent>(list, r.p_tombstones[i]);
    }
    list += ']';
    o.end();
    return out;
}

// ---- end of company settings and tombstones ----

// ---- Catalog batches ----
Result<std::string> serialize_upsert_catalog_items_metadata_rpc_payload_json(
    const UpsertCatalogItemsMetadataRpcPayload& r) {
    std::string out;
    out.reserve(16 + r.p_items.size() * 400);
    Obj o(out);
    std::string& items = o.value("p_items");
    items += '[';
    for (std::size_t i = 0; i < r.p_items.size(); ++i) {
        if (i) items += ',';
        append_body<kCloudCatalogPushSent>(items, r.p_items[i]);
    }
    items += ']';
    // The flag follows the closed array as a second key of the outer object.
    if (r.p_report) o.boolean("p_report", true);
    o.end();
    return out;
}
// ---- end of catalog batches ----

// ---------------------------------------------------------------------------
// Sourcing requests.

Result<std::string> serialize_create_sourcing_request_rpc_payload_json(const CreateSourcingRequestRpcPayload& r) {
    std::string out;
    Obj o(out);
    // The calls run in the order written, and that is the order of the keys in the body.
    o.id("p_quote_id", r.p_quote_id)
        .id("p_quote_item_id", r.p_quote_item_id)
        .id("p_catalog_item_id", r.p_catalog_item_id)
        .text("p_sku", r.p_sku)
        .text("p_item_name", r.p_item_name)
        .text("p_unit", r.p_unit)
        .number("p_requested_qty", r.p_requested_qty)
        .text("p_needed_by", r.p_needed_by)
        .text("p_public_note", r.p_public_note);
    o.end();
    return out;
}

// Sales-order and purchase-order writes of the synchronisation.
Result<std::string> serialize_cloud_sales_order_accountant_patch_json(const CloudSalesOrderAccountantPatch& r) {
    return body_of<kCloudSalesOrderAccountantPatchSent>(r);
}

Result<std::string> serialize_cloud_sales_order_purchasing_patch_json(const CloudSalesOrderPurchasingPatch& r) {
    return body_of<kCloudSalesOrderPurchasingPatchSent>(r);
}

Result<std::string> serialize_cloud_so_item_pushes_json(const std::vector<CloudSalesOrderItemPush>& lines) {
    std::string out = "[";
    out.reserve(2 + lines.size() * 320);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += ',';
        append_body<kCloudSalesOrderItemPushSent>(out, lines[i]);
    }
    out += ']';
    return out;
}

// The record holds three quantities and neither a line id nor a stamp, so the caller must pick out
// the line outside the body. All three are sent together, so one left at its default goes out as
// zero.
Result<std::string> serialize_cloud_so_item_qty_patch_json(const CloudSoItemQtyPatch& r) {
    return body_of<kCloudSoItemQtyPatchSent>(r);
}

Result<std::string> serialize_cloud_purchase_order_purchasing_patch_json(
    const CloudPurchaseOrderPurchasingPatch& r) {
    return body_of<kCloudPurchaseOrderPurchasingPatchSent>(r);
}

Result<std::string> serialize_cloud_purchase_order_accountant_patch_json(
    const CloudPurchaseOrderAccountantPatch& r) {
    return body_of<kCloudPurchaseOrderAccountantPatchSent>(r);
}

Result<std::string> serialize_cloud_po_item_qty_patch_json(const CloudPoItemQtyPatch& r) {
    return body_of<kCloudPoItemQtyPatchSent>(r);
}

// --- Account bodies
std::string serialize_sign_in_payload_json(const SignInPayload& r) {
    std::string out;
    // The text goes in as given, with no trimming here. end() must come last in the chain, as it
    // closes the object.
    Obj(out).text("email", r.email).text("password", r.password).end();
    return out;
}

std::string serialize_sign_up_payload_json(const SignUpPayload& r) {
    std::string out;
    Obj o(out);
    o.text("email", r.email).text("password", r.password);
    // The inner object is ended before the outer one, giving
    // {"email":..,"password":..,"data":{"full_name":..}}.
    Obj(o.value("data")).text("full_name", r.data.full_name).end();
    o.end();
    return out;
}

std::string serialize_password_recovery_payload_json(const PasswordRecoveryPayload& r) {
    std::string out;
    Obj(out).text("email", r.email).end();
    return out;
}

// The record starts with active set to true, so a caller that fills in only the role also sends
// "active":true.
std::string serialize_update_role_payload_json(const UpdateRolePayload& r) {
    std::string out;
    Obj(out).text("role", r.role).boolean("active", r.active).end();
    return out;
}

// Carries neither role nor active, so a user's own profile update cannot ask for a change of
// either.
std::string serialize_update_own_profile_payload_json(const UpdateOwnProfilePayload& r) {
    std::string out;
    Obj(out).text("full_name", r.full_name).text("phone", r.phone).end();
    return out;
}

Result<std::string> serialize_cloud_goods_receipt_push_json(const CloudGoodsReceiptPush& r) {
    return body_of<kCloudGoodsReceiptPushSent>(r);
}

}  // namespace zarem::cloud
