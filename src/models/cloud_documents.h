#pragma once
// The business documents one sync run pulled from the cloud, as every
// document merge reads them. The pull (cloud/pull/documents.h) fills them;
// the merges in db/sync_local map them onto local rows. What the merges may
// rely on:
//   - every header record (Supplier, SourcingRequest, SalesOrder,
//     PurchaseOrder, DeliveryNote, PaymentRecord, RmaTicket) carries its cloud
//     id twice, as `id` and as `cloud_id`;
//   - every link id in these records (customer, quotation, supplier, catalog
//     item, parent document, line) is a cloud id, never a local one;
//   - statuses arrive already folded: payment direction, reference type and
//     status trimmed and ASCII lower-cased ("posted" for a blank status), an
//     RMA ticket's one status from its workflow status, a delivery note's one
//     status from its status and dispatch state;
//   - for a Sales user the supplier side is already gone: no suppliers,
//     purchase orders or goods receipts, costs read 0, vendor fields blank,
//     only customer-side payments and sales-order allocations, no return to
//     vendor (its lines may still be in `rma_ticket_items`);
//   - every list keeps the server's order: headers by id, lines by parent,
//     sort order, id.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/business_records.h"
#include "models/records.h"

namespace zarem {

// One goods_receipts row, kept as the server sent it ("[]" for a blank line
// list).
struct CloudGoodsReceiptRow {
    std::int64_t id = 0;
    std::string grn_code;
    std::int64_t po_id = 0;  // cloud id of the purchase order
    std::string po_code;
    std::string supplier_name;
    std::string receipt_date;
    std::string note;
    std::string received_by;
    std::string lines_json = "[]";  // JSON list of received lines
    double total_received_qty = 0.0;
    double total_rejected_qty = 0.0;
    std::int64_t total_received_value = 0;  // VND
    std::int64_t landed_cost = 0;           // VND
    std::string batch_code;
    std::optional<std::string> created_by;  // the user who created it; none on rows from before creators
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> creation_key;  // none for a row made before keys
};

// One payment_allocations row.
struct CloudPaymentAllocationRow {
    std::int64_t id = 0;
    std::int64_t payment_id = 0;  // cloud id of the payment record
    std::string ref_type;         // "so" or "po", as sent
    std::int64_t ref_id = 0;      // cloud id of the document
    std::int64_t allocated_amount = 0;  // VND
    std::string created_at;
    std::string updated_at;
};

// One rma_ticket_items row.
struct CloudRmaTicketItemRow {
    std::int64_t id = 0;
    std::int64_t rma_id = 0;  // cloud id of the ticket
    std::optional<std::int64_t> dn_item_id;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    double qty = 0.0;
    std::string condition;  // "good" or "defective"; "good" for a blank one
    std::int64_t unit_refund_price = 0;  // VND
    std::string serial_text;
    std::string updated_at;
};

// A pulled sales order: the header with the four sums of its lines
// (tot_ord, tot_res, tot_del, tot_inv; 0 without lines) and its lines.
struct PulledSalesOrder {
    SalesOrder order;
    std::vector<SalesOrderItem> items;
    std::optional<std::string> creation_key;  // none for a row made before keys
};

struct PulledPurchaseOrder {
    PurchaseOrder order;
    std::vector<PurchaseOrderItem> items;
    std::optional<std::string> creation_key;  // none for a row made before keys
};

struct PulledDeliveryNote {
    DeliveryNote note;
    std::vector<DeliveryNoteItem> items;
    std::optional<std::string> creation_key;  // none for a row made before keys
};

// A quotation as a document names it: code and version (at least 1).
struct CloudQuoteRef {
    std::string quote_code;
    std::int32_t version = 1;
    bool operator==(const CloudQuoteRef&) const = default;
};

// What an RMA line needs of the delivery-note line it names.
struct CloudDeliveryNoteItemRef {
    std::string sku;
    std::string item_name;
    std::int64_t dn_id = 0;  // cloud id of the delivery note
    bool operator==(const CloudDeliveryNoteItemRef&) const = default;
};

struct CloudDocumentTables {
    std::vector<Supplier> suppliers;  // empty for Sales
    std::vector<SourcingRequest> sourcing_requests;
    std::vector<PulledSalesOrder> sales_orders;
    std::vector<PulledPurchaseOrder> purchase_orders;  // empty for Sales
    std::vector<CloudGoodsReceiptRow> goods_receipts;  // empty for Sales
    std::vector<PulledDeliveryNote> delivery_notes;
    std::vector<PaymentRecord> payment_records;
    std::vector<CloudPaymentAllocationRow> payment_allocations;
    std::vector<RmaTicket> rma_tickets;
    // Cloud ticket id → the creation key it carries (none for a ticket made
    // before keys).
    std::unordered_map<std::int64_t, std::string> rma_ticket_creation_keys;
    std::vector<CloudRmaTicketItemRow> rma_ticket_items;
    // Customer id → trimmed name (the run's known names, then its customers).
    std::unordered_map<std::int64_t, std::string> customer_names;
    // Quotation id → code and version (the run's known refs, then the
    // quotations pulled in this run).
    std::unordered_map<std::int64_t, CloudQuoteRef> quote_refs;
    // Sourcing request cloud id → trimmed requested_by_id (non-blank only).
    std::unordered_map<std::int64_t, std::string> sourcing_requesters;
    // Unicode lower-cased trimmed customer name → customer cloud id; empty
    // for Sales.
    std::unordered_map<std::string, std::int64_t> customer_ids_by_name;
    // Delivery-note line cloud id → what an RMA line needs of it.
    std::unordered_map<std::int64_t, CloudDeliveryNoteItemRef> delivery_note_item_refs;

    // Filled by the sync run before the merge, not by the document pull.
    // Cloud catalog item id → trimmed SKU (case kept); ids of 1 or more and
    // non-blank SKUs only.
    std::unordered_map<std::int64_t, std::string> catalog_sku_by_cloud_id;
    // Key form of a catalog item's SKU (trimmed, Unicode lower case) → cloud
    // id of its preferred supplier (1 or more); empty for Sales.
    std::unordered_map<std::string, std::int64_t> preferred_supplier_by_sku;
};

}  // namespace zarem
