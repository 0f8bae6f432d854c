/*
 * Holds the plain structs that carry document rows between the database and the cloud sync; they
 * have no methods and check nothing. A header and its lines are separate records joined by id
 * (so_id, dn_id, po_id or rma_id on the line), except that a goods receipt keeps its lines inside
 * itself. An empty optional id means no link, while a required id is 0 until a reader fills it.
 * Pulled cloud rows use these structs too, with cloud ids in id and in the links, so a record
 * alone does not tell which id space it belongs to.
 */
#pragma once
// In-memory records of the business documents: sales orders, delivery notes,
// purchase orders, goods receipts, sourcing requests, payments and RMA
// tickets with their lines. Each field bears the name of its column (computed
// columns the alias of their statement); money is whole đồng in 64 bits,
// quantities are doubles. The row mappers in db/business_records.h read them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/codes.h"
#include "models/json_columns.h"

namespace zarem {

// The customer name and quote code are copies held beside their ids, so an order can be shown
// without loading either record. Setting an id does not refresh the text next to it.
struct SalesOrder {
    std::int64_t id = 0;
    std::optional<std::int64_t> cloud_id;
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
    // A signed 32-bit field would stop at 2,147,483,647 đồng, so an order of 3 billion would not
    // fit; amounts added here need the 64-bit type as well.
    std::int64_t total_amount = 0;
    std::string note;
    std::string created_by_id;
    std::string created_by_name;
    std::string created_at;
    std::string updated_at;
    // Sums over the order's lines, computed by the sales-order select.
    double tot_ord = 0.0;
    // The sums are doubles like the quantities they add: lines of 2 and 3.5 ordered give a tot_ord
    // of 5.5. Fractional sums can differ in their last bits, so an exact equality test between two
    // totals is unreliable.
    double tot_res = 0.0;
    double tot_del = 0.0;
    double tot_inv = 0.0;
};

// A line has no cloud_id of its own, unlike its header; so_id is the only tie to the order.
struct SalesOrderItem {
    std::int64_t id = 0;
    std::int64_t so_id = 0;
    std::optional<std::int64_t> quote_item_id;
    // May be empty, which is why the line carries its own SKU, name and unit: it stays readable
    // without a catalog item.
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
    // A whole percent, so 8 means 8 %; a fractional rate cannot be held.
    std::int32_t vat_percent = 0;
    std::int64_t line_total = 0;
};

struct DeliveryNote {
    std::int64_t id = 0;
    std::optional<std::int64_t> cloud_id;
    std::string dn_code;
    std::int64_t so_id = 0;
    std::string so_code;
    std::optional<std::int64_t> customer_id;
    std::string customer_name;
    std::string delivery_date;
    std::string receiver_name;
    // For a pulled note this is one status folded from the server's status and dispatch state, so
    // it need not equal either column as sent.
    std::string status;
    std::string einvoice_no;
    std::string einvoice_date;
    std::string note;
    std::string created_by_id;
    std::string created_at;
    std::string updated_at;
};

struct DeliveryNoteItem {
    std::int64_t id = 0;
    std::int64_t dn_id = 0;
    // Not optional, unlike the catalog link below: a delivered line names the order line it
    // fulfils.
    std::int64_t so_item_id = 0;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    double ordered_qty = 0.0;
    double delivered_qty = 0.0;
    double returned_qty = 0.0;
    std::int64_t actual_unit_cost = 0;
    // Starts as an empty JSON list rather than empty text, because empty text is not valid JSON.
    std::string serial_numbers = "[]";  // JSON list of serial numbers
};

struct PurchaseOrder {
    std::int64_t id = 0;
    std::optional<std::int64_t> cloud_id;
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
    std::string created_by_id;
    std::string created_at;
    std::string updated_at;
};

struct PurchaseOrderItem {
    std::int64_t id = 0;
    std::int64_t po_id = 0;
    std::optional<std::int64_t> catalog_item_id;
    // The sales line this purchase line is linked to; empty when there is none.
    std::optional<std::int64_t> sales_order_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    double ordered_qty = 0.0;
    double received_qty = 0.0;
    double rejected_qty = 0.0;
    std::int64_t unit_cost = 0;
    std::int64_t line_total = 0;
    std::int32_t vat_percent = 0;
};

// The document merges do not receive pulled receipts in this struct but as CloudGoodsReceiptRow,
// which also has the creator and the creation key and leaves the lines as text.
struct GoodsReceipt {
    std::int64_t id = 0;
    std::optional<std::int64_t> cloud_id;  // read by the sync's reader only
    std::string grn_code;
    std::int64_t po_id = 0;
    std::string po_code;
    std::string supplier_name;
    std::string receipt_date;
    std::string note;
    std::string received_by;
    std::string lines_json = "[]";                // the stored text, kept as it is
    // Empty both for a receipt without lines and for text that did not parse, so look at
    // lines_json to tell the two apart. Nothing keeps the two fields in step after reading.
    std::vector<GoodsReceiptLineSnapshot> lines;  // parsed from it; none when it does not parse
    double total_received_qty = 0.0;
    double total_rejected_qty = 0.0;
    std::int64_t total_received_value = 0;
    std::int64_t landed_cost = 0;
    std::string batch_code;
    std::string created_at;
    std::string updated_at;  // read by the sync's reader only
};

struct SourcingRequest {
    std::int64_t id = 0;
    std::optional<std::int64_t> cloud_id;
    std::optional<std::int64_t> quote_id;
    std::optional<std::int64_t> quote_item_id;
    std::string quote_code;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    double requested_qty = 0.0;
    std::string needed_by;
    // An enum here, where the other documents keep their status as text. Ready is also what
    // parse_sourcing_status gives for a code it does not know, so the original text cannot be
    // recovered from this field.
    SourcingStatus status = SourcingStatus::Ready;
    std::optional<std::int64_t> supplier_id;
    std::string supplier_name;
    std::int64_t cost_price = 0;
    std::string vendor_quote_ref;
    std::string vendor_quotes_json = "[]";  // JSON list of VendorQuoteOption
    std::int64_t suggested_sell_price = 0;
    std::int64_t floor_price = 0;
    std::string lead_time;
    std::string price_valid_until;
    std::string public_note;
    std::string requested_by;
    std::string responded_by;
    std::string created_at;
    std::string updated_at;
};

struct PaymentRecord {
    std::int64_t id = 0;
    std::optional<std::int64_t> cloud_id;
    std::string direction;
    std::string ref_type;
    // Has a meaning only together with ref_type, which says what kind of document the id belongs
    // to; equal ids under different types are different documents.
    std::int64_t ref_id = 0;
    std::string ref_code;
    std::optional<std::int64_t> partner_id;
    std::string partner_name;
    std::int64_t amount = 0;
    std::string payment_date;
    std::string method;
    std::string bank_ref;
    std::string note;
    std::string confirmed_by;
    std::string event_id;
    std::string created_at;
    std::string updated_at;
    // The same value the pull gives a payment whose status is blank, so a record built in memory
    // and a pulled one agree.
    std::string status = "posted";
    std::string void_reason;
    std::string voided_by;
    std::string voided_at;
    std::string expense_category;
};

// Assigns part of a payment to one document. Several rows may share a payment_id, and nothing here
// checks that their amounts stay within the payment's amount.
struct PaymentAllocation {
    std::int64_t id = 0;
    std::int64_t payment_id = 0;
    std::string ref_type;
    std::int64_t ref_id = 0;
    std::int64_t allocated_amount = 0;
    std::string created_at;
};

struct RmaTicket {
    std::int64_t id = 0;
    std::optional<std::int64_t> cloud_id;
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
    // The ticket has its own item fields and quantity beside its RmaTicketItem lines; this struct
    // does not derive one from the other.
    double qty = 0.0;
    std::string swap_serial_no;
    std::string status;
    std::int64_t credit_note_amount = 0;
    std::string note;
    std::string created_by_id;
    std::string created_at;
    std::string updated_at;
    std::int64_t hold_released = 0;
    std::string closure_outcome;
    std::optional<std::int64_t> vendor_supplier_id;
    std::string vendor_sent_date;
    std::string vendor_tracking_note;
    std::int64_t vendor_ap_credit_amount = 0;
};

struct RmaTicketItem {
    std::int64_t id = 0;
    std::int64_t rma_id = 0;
    std::optional<std::int64_t> dn_item_id;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    double qty = 0.0;
    // Pulled lines hold "good" or "defective" here, with a blank one read as "good"; a record
    // built locally starts with empty text instead.
    std::string condition;
    std::int64_t unit_refund_price = 0;
    std::string serial_text;
};

}  // namespace zarem
