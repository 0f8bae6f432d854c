#pragma once
// The business documents as the cloud answers them, row by row, without any
// conversion: identifiers are cloud ids, money whole đồng, quantities reals,
// code texts as received. Each fetch takes the caller's whole path and reads
// it page by page; the declared field lists are in document_rows_fields.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/session.h"
#include "models/result.h"

namespace zarem::cloud {

struct CloudSalesOrderRow {
    std::int64_t id = 0;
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
    std::optional<std::string> created_by;
    std::string created_by_name;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> creation_key;  // none for a row made before keys
    bool operator==(const CloudSalesOrderRow&) const = default;
};

struct CloudSalesOrderItemRow {
    std::int64_t id = 0;
    std::int64_t so_id = 0;
    std::optional<std::int64_t> quote_item_id;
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
    std::int32_t vat_percent = 10;  // a sales line without a rate is taxed at 10 %
    std::int64_t line_total = 0;
    std::int32_t sort_order = 0;  // the line's place in its document; 0 when the cloud keeps none
    bool operator==(const CloudSalesOrderItemRow&) const = default;
};

struct CloudPurchaseOrderRow {
    std::int64_t id = 0;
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
    std::optional<std::string> created_by;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> creation_key;  // none for a row made before keys
    bool operator==(const CloudPurchaseOrderRow&) const = default;
};

struct CloudPurchaseOrderItemRow {
    std::int64_t id = 0;
    std::int64_t po_id = 0;
    std::optional<std::int64_t> catalog_item_id;
    std::optional<std::int64_t> sales_order_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    double ordered_qty = 0.0;
    double received_qty = 0.0;
    double rejected_qty = 0.0;
    std::int64_t unit_cost = 0;
    std::int32_t vat_percent = 0;  // unlike a sales line: no rate read is no VAT
    std::int64_t line_total = 0;
    std::int32_t sort_order = 0;  // the line's place in its document; 0 when the cloud keeps none
    bool operator==(const CloudPurchaseOrderItemRow&) const = default;
};

struct CloudDeliveryNoteRow {
    std::int64_t id = 0;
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
    std::optional<std::string> created_by;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> creation_key;  // none for a row made before keys
    bool operator==(const CloudDeliveryNoteRow&) const = default;
};

struct CloudDeliveryNoteItemRow {
    std::int64_t id = 0;
    std::int64_t dn_id = 0;
    std::optional<std::int64_t> so_item_id;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    double ordered_qty = 0.0;
    double delivered_qty = 0.0;
    double returned_qty = 0.0;
    std::int64_t actual_unit_cost = 0;
    std::string serial_numbers = "[]";  // the text of a JSON list, kept as received
    std::int32_t sort_order = 0;  // the line's place in its document; 0 when the cloud keeps none
    bool operator==(const CloudDeliveryNoteItemRow&) const = default;
};

struct CloudPaymentRecordRow {
    std::int64_t id = 0;
    std::string direction;
    std::string ref_type;
    std::int64_t ref_id = 0;
    std::string ledger_direction;
    std::string ledger_ref_type;
    std::string ref_code;
    std::optional<std::int64_t> partner_id;
    std::string partner_name;
    std::int64_t amount = 0;
    std::string payment_date;
    std::string method;
    std::string bank_ref;
    std::string note;
    std::string confirmed_by;
    std::optional<std::string> event_id;
    std::string created_at;
    std::string updated_at;
    std::string status;
    std::string void_reason;
    std::string voided_by;
    std::string voided_at;
    std::string expense_category;
    bool operator==(const CloudPaymentRecordRow&) const = default;
};

struct CloudRmaTicketRow {
    std::int64_t id = 0;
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
    double qty = 0.0;  // absent is 0, not one unit
    std::string swap_serial_no;
    std::string status;
    std::string workflow_status;
    std::int64_t credit_note_amount = 0;
    std::int64_t vendor_ap_credit_amount = 0;
    std::string note;
    std::optional<std::string> created_by;
    std::string created_at;
    std::string updated_at;
    bool hold_released = false;
    std::string closure_outcome;
    std::optional<std::int64_t> vendor_supplier_id;
    std::string vendor_sent_date;
    std::string vendor_tracking_note;
    std::optional<std::string> creation_key;  // none for a row made before keys
    bool operator==(const CloudRmaTicketRow&) const = default;
};

Result<std::vector<CloudSalesOrderRow>> fetch_cloud_sales_orders(CloudSession& session, std::string_view path);
Result<std::vector<CloudSalesOrderItemRow>> fetch_cloud_sales_order_items(CloudSession& session,
                                                                          std::string_view path);
Result<std::vector<CloudPurchaseOrderRow>> fetch_cloud_purchase_orders(CloudSession& session, std::string_view path);
Result<std::vector<CloudPurchaseOrderItemRow>> fetch_cloud_purchase_order_items(CloudSession& session,
                                                                                std::string_view path);
Result<std::vector<CloudDeliveryNoteRow>> fetch_cloud_delivery_notes(CloudSession& session, std::string_view path);
Result<std::vector<CloudDeliveryNoteItemRow>> fetch_cloud_delivery_note_items(CloudSession& session,
                                                                              std::string_view path);
Result<std::vector<CloudPaymentRecordRow>> fetch_cloud_payment_records(CloudSession& session, std::string_view path);
// Its two callers report a refused status under labels of their own.
Result<std::vector<CloudRmaTicketRow>> fetch_cloud_rma_tickets(CloudSession& session, std::string_view path,
                                                               std::string_view error_label);

// The paths the callers give.
inline constexpr std::string_view kCloudSalesOrdersPath = "/rest/v1/sales_orders?select=*&order=id.asc";
inline constexpr std::string_view kCloudPurchaseOrdersPath = "/rest/v1/purchase_orders?select=*&order=id.asc";
inline constexpr std::string_view kCloudDeliveryNotesPath = "/rest/v1/delivery_notes?select=*&order=id.asc";
inline constexpr std::string_view kCloudPaymentRecordsPath = "/rest/v1/payment_records?select=*&order=id.asc";
// What the push needs of every payment: its status and event id, not its partner.
inline constexpr std::string_view kCloudPaymentStatusPath =
    "/rest/v1/payment_records?select=id,direction,ref_type,ref_id,ledger_direction,ledger_ref_type,ref_code,amount,"
    "payment_date,bank_ref,event_id,status,void_reason,voided_by,voided_at,updated_at&order=id.asc";
inline constexpr std::string_view kCloudRmaTicketsPath = "/rest/v1/rma_tickets_safe?select=*&order=id.asc";

}  // namespace zarem::cloud
