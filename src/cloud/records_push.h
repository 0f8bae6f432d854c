#pragma once
// The bodies the cloud client sends: compact UTF-8 JSON, keys in the
// record's order, every key always written (the one exception is a
// purchase-order line's `sales_order_item_id`), texts never null, integers
// in decimal, numbers in their shortest round-trip form ("2.0"), non-finite
// numbers and absent ids as null.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/json_columns.h"
#include "models/result.h"
#include "models/sync_tombstone.h"

namespace zarem::cloud {

struct CloudCustomerPush {
    std::string name;
    std::string company_name;
    std::string tax_code;
    std::string phone;
    std::string email;
    std::string address;
    std::string note;
    std::string owner_sales_id;
    std::string owner_sales_name;
    std::int64_t credit_limit = 0;
    std::int32_t payment_terms_days = 0;
    std::string extra_contacts = "[]";  // JSON text, sent as one string
    std::string updated_at;
};

// What a role other than Admin and Manager may insert: no credit terms.
struct CloudCustomerSalesInsert {
    std::string name;
    std::string company_name;
    std::string tax_code;
    std::string phone;
    std::string email;
    std::string address;
    std::string note;
    std::string owner_sales_id;
    std::string owner_sales_name;
    std::string extra_contacts = "[]";
    std::string updated_at;
};

// A Sales user's update of a customer it matched: the contact data only;
// owner and credit terms stay the managers' and the accountant's.
struct CloudCustomerSalesPatch {
    std::string name;
    std::string company_name;
    std::string tax_code;
    std::string phone;
    std::string email;
    std::string address;
    std::string note;
    std::string extra_contacts = "[]";
    std::string updated_at;
};

// The accountant's update of a customer: the credit terms only.
struct CloudCustomerAccountantPatch {
    std::int64_t credit_limit = 0;
    std::int32_t payment_terms_days = 0;
    std::string updated_at;
};

struct CloudSupplierPush {
    std::string name;
    std::string company_name;
    std::string tax_code;
    std::string phone;
    std::string email;
    std::string address;
    std::string payment_terms;
    std::string brands_note;
    std::string note;
    std::string bank_bin;
    std::string bank_account_no;
    std::string bank_account_holder;
    std::int32_t default_vat_percent = 10;
    std::string updated_at;
};

struct CloudQuotePush {
    std::string quote_code;
    std::int32_t version = 1;
    std::optional<std::int64_t> customer_id;
    std::string customer_name;
    std::string status;
    std::string issue_date;
    std::string valid_until;
    std::string discount_type;
    std::int64_t discount_value = 0;
    std::int32_t vat_percent = 0;
    std::int64_t subtotal = 0;
    std::int64_t total_amount = 0;
    std::vector<ColumnDef> column_config;
    std::string image_mode;
    bool inventory_deducted = false;
    std::string notes;
    std::string terms;
    std::string created_by_name;
    std::string sender_name;
    std::string sender_email;
    std::string sender_phone;
    std::string response_deadline;
    std::string lost_reason;
    std::string approved_by;
    std::string approved_at;
    std::string updated_at;
    // The quotation's creation key, when it has one; absent, the key is left out.
    std::optional<std::string> creation_key;
};

struct CloudQuoteItemPush {
    std::int64_t quote_id = 0;
    std::int32_t sort_order = 0;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    double quantity = 0.0;
    std::int64_t unit_price = 0;
    std::int64_t cost_price = 0;
    std::int64_t floor_price = 0;
    std::int64_t line_total = 0;
    std::int32_t vat_percent = 0;
    std::string sourcing_status;
    std::string price_valid_until;
    std::map<std::string, std::string> custom_fields;  // written in ascending byte order
    std::string image_hash;
    std::string note;
};

struct ReplaceQuoteItemsRpcPayload {
    std::int64_t p_quote_id = 0;
    std::vector<CloudQuoteItemPush> p_items;
    // The `updated_at` the header's write answered with: the lines go only
    // onto that version and answer with the one they leave. Written only
    // when not blank, so a body without it stays as it was.
    std::string p_base_updated_at;
};

struct CloudSalesOrderPush {
    std::string so_code;
    std::optional<std::int64_t> quote_id;
    std::string quote_code;
    std::optional<std::int64_t> customer_id;
    std::string customer_name;
    std::string customer_po_no;
    std::string status;
    std::int64_t deposit_required = 0;
    std::int64_t deposit_paid = 0;
    std::string deposit_status;
    std::int64_t paid_amount = 0;
    std::string credit_override_by;
    std::string credit_override_reason;
    std::string reservation_expires_at;
    std::int64_t subtotal = 0;
    std::int64_t discount_amount = 0;
    std::int64_t vat_amount = 0;
    std::int64_t total_amount = 0;
    std::string note;
    std::string created_by_name;
    std::string updated_at;
    // Sent with a creation only (and every retry of it); a patch leaves it out.
    std::optional<std::string> creation_key;
    // The cloud version of the quotation the order was converted from, sent
    // with a creation only: the cloud refuses an order made from a version
    // whose lines it has since changed.
    std::optional<std::string> quote_version_at;
};

struct CloudPurchaseOrderPush {
    std::string po_code;
    std::optional<std::int64_t> supplier_id;
    std::string supplier_name;
    std::string status;
    std::string order_date;
    std::string expected_date;
    std::string vendor_invoice_no;
    std::int64_t total_amount = 0;
    std::int64_t ap_paid_amount = 0;
    std::string ap_due_date;
    std::string note;
    std::string updated_at;
    // Sent with a creation only (and every retry of it); a patch leaves it out.
    std::optional<std::string> creation_key;
};

struct CloudPurchaseOrderItemPush {
    std::int64_t po_id = 0;
    std::int32_t sort_order = 0;
    std::optional<std::int64_t> catalog_item_id;
    std::optional<std::int64_t> sales_order_item_id;  // left out entirely when absent
    std::string sku;
    std::string item_name;
    std::string unit;
    double ordered_qty = 0.0;
    double received_qty = 0.0;
    double rejected_qty = 0.0;
    std::int64_t unit_cost = 0;
    std::int32_t vat_percent = 0;
    std::int64_t line_total = 0;
};

struct CloudDeliveryNotePush {
    std::string dn_code;
    std::int64_t so_id = 0;
    std::string so_code;
    std::optional<std::int64_t> customer_id;
    std::string customer_name;
    std::string delivery_date;
    std::string receiver_name;
    std::string status;
    std::string dispatch_state;
    std::string einvoice_no;
    std::string einvoice_date;
    std::string note;
    std::string updated_at;
    std::optional<std::string> creation_key;
};

struct CloudDeliveryNoteAccountantPatch {
    std::string status;
    std::string dispatch_state;
    std::string einvoice_no;
    std::string einvoice_date;
    std::string note;
    std::string updated_at;
};

struct CloudRmaTicketPush {
    std::string rma_code;
    std::string ticket_type;
    std::optional<std::int64_t> so_id;
    std::string so_code;
    std::optional<std::int64_t> dn_id;
    std::string dn_code;
    std::optional<std::int64_t> customer_id;
    std::string customer_name;
    std::optional<std::int64_t> supplier_id;
    std::string supplier_name;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string serial_no;
    double qty = 0.0;
    std::string swap_serial_no;
    std::string status;
    std::string workflow_status;
    std::int64_t credit_note_amount = 0;
    std::int64_t vendor_ap_credit_amount = 0;
    std::string note;
    bool hold_released = false;
    std::string closure_outcome;
    std::optional<std::int64_t> vendor_supplier_id;
    std::string vendor_sent_date;
    std::string vendor_tracking_note;
    std::string updated_at;
    std::optional<std::string> creation_key;
};

// ---- Company settings and tombstones ----

// An Admin's upsert of row 1: every member, the policy figures held to the
// ranges the program itself accepts.
struct CloudCompanySettingsPush {
    std::int64_t id = 1;
    std::string name;
    std::string tax_code;
    std::string address;
    std::string phone;
    std::string fax;
    std::string email;
    std::string bank_account;
    std::string bank_bin;
    std::string bank_account_no;
    std::string bank_account_holder;
    std::string logo_path;
    std::string quote_prefix;
    std::string so_prefix;
    std::string po_prefix;
    std::string dn_prefix;
    std::string rma_prefix;
    std::string default_terms;
    std::vector<ColumnDef> default_custom_columns;
    std::string export_accent_color;
    std::string export_font_family;
    double min_margin_pct = 0.0;
    double sales_max_discount_pct = 0.0;
    std::int64_t default_reservation_hours = 72;
    std::string credit_control_mode = "soft";
    std::int64_t bank_fee_tolerance_vnd = 0;
    bool quote_qr_include_amount = false;
    std::string updated_at;
};

// A Manager's update: the operational members only (numbering, terms,
// quotation columns, export style, the QR amount flag); the company's
// identity, bank and sales policy stay the Admin's.
struct CloudCompanySettingsOpsPatch {
    std::string quote_prefix;
    std::string so_prefix;
    std::string po_prefix;
    std::string dn_prefix;
    std::string rma_prefix;
    std::string default_terms;
    std::vector<ColumnDef> default_custom_columns;
    std::string export_accent_color;
    std::string export_font_family;
    bool quote_qr_include_amount = false;
    std::string updated_at;
};

// The tombstones of apply_sync_tombstones, each exactly as stored.
struct ApplySyncTombstonesRpcPayload {
    std::vector<SyncTombstone> p_tombstones;
};

Result<std::string> serialize_cloud_company_settings_push_json(const CloudCompanySettingsPush& r);
Result<std::string> serialize_cloud_company_settings_ops_patch_json(const CloudCompanySettingsOpsPatch& r);
Result<std::string> serialize_apply_sync_tombstones_rpc_payload_json(const ApplySyncTombstonesRpcPayload& r);

// ---- end of company settings and tombstones ----

// ---- Catalog batches ----
// One catalog item of a batch. The item is its key (`sku`): the trimmed SKU,
// or the generated "AUTO-" code of an item without one; the cloud matches
// it in key form. `stock_qty` is the opening stock for an item the cloud
// does not have yet (the cloud keeps its own stock for one it has).
struct CloudCatalogPush {
    std::string sku;
    std::string name;
    std::string category;
    std::string unit;
    // The cost group goes up only from a role that holds costs and changed
    // them here; absent, the cloud keeps its own.
    std::optional<std::int64_t> cost_price;
    std::optional<std::int64_t> latest_sourcing_cost;
    std::int64_t sell_price = 0;
    std::int64_t floor_price = 0;
    std::optional<std::string> cost_updated_at;
    // The cost stamp of the version the cost was changed on, sent with the
    // cost of an item the cloud holds: the cloud takes the cost only onto
    // that version.
    std::optional<std::string> cost_base_updated_at;
    double stock_qty = 0.0;
    double min_stock_qty = 0.0;
    bool serial_tracked = false;
    std::optional<std::int64_t> preferred_supplier_id;  // the supplier's cloud id
    std::string bin_location;
    std::map<std::string, std::string> custom_fields;  // written in ascending byte order
    std::string description;
    std::string image_hash;
    std::string updated_at;
    // The cloud's `updated_at` of the version an edit of a linked item was
    // made on: the cloud writes the item only while it still stands there.
    std::optional<std::string> base_updated_at;
};

// Remote procedure "upsert_catalog_items_metadata".
struct UpsertCatalogItemsMetadataRpcPayload {
    std::vector<CloudCatalogPush> p_items;
    // Asks for one answer per item (its id, the `updated_at` the write left,
    // whether the cost it carried was kept) instead of the count; written
    // only when set, so a body without it stays as it was.
    bool p_report = false;
};

Result<std::string> serialize_upsert_catalog_items_metadata_rpc_payload_json(
    const UpsertCatalogItemsMetadataRpcPayload& r);
// ---- end of catalog batches ----

// ---------------------------------------------------------------------------
// Sourcing requests: created only through the remote procedure
// "create_sourcing_request"; the server writes the requester, the status and
// the quotation code itself.
struct CreateSourcingRequestRpcPayload {
    std::optional<std::int64_t> p_quote_id;       // the quotation's cloud id
    std::optional<std::int64_t> p_quote_item_id;  // the cloud line id; the push leaves it null
    std::optional<std::int64_t> p_catalog_item_id;
    std::string p_sku;
    std::string p_item_name;
    std::string p_unit;
    double p_requested_qty = 1.0;
    std::string p_needed_by;
    std::string p_public_note;
};

Result<std::string> serialize_create_sourcing_request_rpc_payload_json(const CreateSourcingRequestRpcPayload& r);

// Sales-order and purchase-order writes of the synchronisation: each role's
// patch of a header it may change, a sales order's lines as created, and the
// line patches of quantities (the server lets a line change in nothing else).
struct CloudSalesOrderAccountantPatch {
    std::int64_t deposit_paid = 0;
    std::string deposit_status;
    std::int64_t paid_amount = 0;
    std::string note;
    std::string updated_at;
};

struct CloudSalesOrderPurchasingPatch {
    std::string status;
    std::string reservation_expires_at;
    std::string note;
    std::string updated_at;
};

struct CloudSalesOrderItemPush {
    std::int64_t so_id = 0;
    std::int32_t sort_order = 0;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    double ordered_qty = 0.0;
    double reserved_qty = 0.0;
    double delivered_qty = 0.0;
    double invoiced_qty = 0.0;
    std::int64_t unit_price = 0;
    std::int64_t net_unit_price = 0;
    std::int64_t estimated_cost_price = 0;
    std::int32_t vat_percent = 0;
    std::int64_t line_total = 0;
};

struct CloudSoItemQtyPatch {
    double reserved_qty = 0.0;
    double delivered_qty = 0.0;
    double invoiced_qty = 0.0;
};

struct CloudPurchaseOrderPurchasingPatch {
    std::optional<std::int64_t> supplier_id;
    std::string supplier_name;
    std::string status;
    std::string order_date;
    std::string expected_date;
    std::string vendor_invoice_no;
    std::int64_t total_amount = 0;
    std::string ap_due_date;
    std::string note;
    std::string updated_at;
};

struct CloudPurchaseOrderAccountantPatch {
    std::string vendor_invoice_no;
    std::int64_t ap_paid_amount = 0;
    std::string ap_due_date;
    std::string note;
    std::string updated_at;
};

struct CloudPoItemQtyPatch {
    double ordered_qty = 0.0;
    double received_qty = 0.0;
    double rejected_qty = 0.0;
    std::int64_t unit_cost = 0;
    std::int32_t vat_percent = 0;
    std::int64_t line_total = 0;
};

Result<std::string> serialize_cloud_sales_order_accountant_patch_json(const CloudSalesOrderAccountantPatch& r);
Result<std::string> serialize_cloud_sales_order_purchasing_patch_json(const CloudSalesOrderPurchasingPatch& r);
Result<std::string> serialize_cloud_so_item_pushes_json(const std::vector<CloudSalesOrderItemPush>& lines);
Result<std::string> serialize_cloud_so_item_qty_patch_json(const CloudSoItemQtyPatch& r);
Result<std::string> serialize_cloud_purchase_order_purchasing_patch_json(
    const CloudPurchaseOrderPurchasingPatch& r);
Result<std::string> serialize_cloud_purchase_order_accountant_patch_json(
    const CloudPurchaseOrderAccountantPatch& r);
Result<std::string> serialize_cloud_po_item_qty_patch_json(const CloudPoItemQtyPatch& r);

Result<std::string> serialize_cloud_customer_push_json(const CloudCustomerPush& r);
Result<std::string> serialize_cloud_customer_sales_insert_json(const CloudCustomerSalesInsert& r);
Result<std::string> serialize_cloud_customer_sales_patch_json(const CloudCustomerSalesPatch& r);
Result<std::string> serialize_cloud_customer_accountant_patch_json(const CloudCustomerAccountantPatch& r);
Result<std::string> serialize_cloud_supplier_push_json(const CloudSupplierPush& r);
Result<std::string> serialize_cloud_quote_push_json(const CloudQuotePush& r);
Result<std::string> serialize_replace_quote_items_rpc_payload_json(const ReplaceQuoteItemsRpcPayload& r);
Result<std::string> serialize_cloud_sales_order_push_json(const CloudSalesOrderPush& r);
Result<std::string> serialize_cloud_purchase_order_push_json(const CloudPurchaseOrderPush& r);
Result<std::string> serialize_cloud_po_item_pushes_json(const std::vector<CloudPurchaseOrderItemPush>& lines);
Result<std::string> serialize_cloud_delivery_note_push_json(const CloudDeliveryNotePush& r);
Result<std::string> serialize_cloud_delivery_note_accountant_patch_json(
    const CloudDeliveryNoteAccountantPatch& r);
Result<std::string> serialize_cloud_rma_ticket_push_json(const CloudRmaTicketPush& r);

// --- Account bodies: sign-in, sign-up, password recovery, staff and own
// profile updates. The password goes out exactly as typed.
struct SignInPayload {
    std::string email;
    std::string password;
};
struct SignUpMeta {
    std::string full_name;  // always sent, even empty
};
struct SignUpPayload {
    std::string email;
    std::string password;
    SignUpMeta data;
};
struct PasswordRecoveryPayload {
    std::string email;
};
struct UpdateRolePayload {
    std::string role;  // the stored role code
    bool active = true;
};
struct UpdateOwnProfilePayload {
    std::string full_name;
    std::string phone;
};
std::string serialize_sign_in_payload_json(const SignInPayload& r);
std::string serialize_sign_up_payload_json(const SignUpPayload& r);
std::string serialize_password_recovery_payload_json(const PasswordRecoveryPayload& r);
std::string serialize_update_role_payload_json(const UpdateRolePayload& r);
std::string serialize_update_own_profile_payload_json(const UpdateOwnProfilePayload& r);

}  // namespace zarem::cloud
