/*
 * Ties the members of the business records to their column names at compile time. Each list is a
 * tuple whose entries pair a column name with a pointer to member and a kind, and some entries add
 * a rule for computed, blank or unreliable values. The compiler checks that the member exists, but
 * it cannot check the spelling of the column name or that name and member belong together. The
 * main documents carry a cloud_id right after id; the item and allocation lists have the id of
 * their parent there instead.
 */
#pragma once
// The field lists of the business documents (models/record_fields.h): the
// order of each list is the order of its columns in every statement that
// feeds the record's row mapper.
#include <tuple>

#include "models/business_records.h"
#include "models/record_fields.h"

namespace zarem {

// The last four entries are not plain columns: their expressions read from `agg`, so a statement
// that uses them must define a source of that name. COALESCE turns a missing total into 0.0, as
// for an order that has no aggregate row. Counting from 0, updated_at is column 24 and tot_ord
// column 25, so a stored column added between them moves the totals on by one. created_by_id is
// Text while the other ids are Id, in line with Actor::user_id, which is a string.
inline constexpr auto kSalesOrderFields = std::tuple{
    field("id", &SalesOrder::id, FieldKind::Id),
    field("cloud_id", &SalesOrder::cloud_id, FieldKind::Id),
    field("so_code", &SalesOrder::so_code, FieldKind::Text),
    field("quote_id", &SalesOrder::quote_id, FieldKind::Id),
    field("quote_code", &SalesOrder::quote_code, FieldKind::Text),
    field("customer_id", &SalesOrder::customer_id, FieldKind::Id),
    field("customer_name", &SalesOrder::customer_name, FieldKind::Text),
    field("customer_po_no", &SalesOrder::customer_po_no, FieldKind::Text),
    field("status", &SalesOrder::status, FieldKind::Text),
    field("deposit_required", &SalesOrder::deposit_required, FieldKind::Money),
    field("deposit_paid", &SalesOrder::deposit_paid, FieldKind::Money),
    field("deposit_status", &SalesOrder::deposit_status, FieldKind::Text),
    field("paid_amount", &SalesOrder::paid_amount, FieldKind::Money),
    field("credit_override_by", &SalesOrder::credit_override_by, FieldKind::Text),
    field("credit_override_reason", &SalesOrder::credit_override_reason, FieldKind::Text),
    field("reservation_expires_at", &SalesOrder::reservation_expires_at, FieldKind::TimeStamp),
    field("subtotal", &SalesOrder::subtotal, FieldKind::Money),
    field("discount_amount", &SalesOrder::discount_amount, FieldKind::Money),
    field("vat_amount", &SalesOrder::vat_amount, FieldKind::Money),
    field("total_amount", &SalesOrder::total_amount, FieldKind::Money),
    field("note", &SalesOrder::note, FieldKind::Text),
    field("created_by_id", &SalesOrder::created_by_id, FieldKind::Text),
    field("created_by_name", &SalesOrder::created_by_name, FieldKind::Text),
    field("created_at", &SalesOrder::created_at, FieldKind::TimeStamp),
    field("updated_at", &SalesOrder::updated_at, FieldKind::TimeStamp),
    field("tot_ord", &SalesOrder::tot_ord, FieldKind::Quantity).computed("COALESCE(agg.tot_ord, 0.0)"),
    field("tot_res", &SalesOrder::tot_res, FieldKind::Quantity).computed("COALESCE(agg.tot_res, 0.0)"),
    field("tot_del", &SalesOrder::tot_del, FieldKind::Quantity).computed("COALESCE(agg.tot_del, 0.0)"),
    field("tot_inv", &SalesOrder::tot_inv, FieldKind::Quantity).computed("COALESCE(agg.tot_inv, 0.0)"),
};

// The four quantities stand side by side and share one kind, as do the three prices after them.
// Swapping two names there would still compile when the members have the same type, and would
// quietly read one value as another. vat_percent is column 14 and line_total column 15, counting
// from 0; purchase order items hold these two the other way round, so column numbers cannot be
// shared between the two lists. Unlike there, vat_percent is not lenient here.
inline constexpr auto kSalesOrderItemFields = std::tuple{
    field("id", &SalesOrderItem::id, FieldKind::Id),
    field("so_id", &SalesOrderItem::so_id, FieldKind::Id),
    field("quote_item_id", &SalesOrderItem::quote_item_id, FieldKind::Id),
    field("catalog_item_id", &SalesOrderItem::catalog_item_id, FieldKind::Id),
    field("sku", &SalesOrderItem::sku, FieldKind::Text),
    field("item_name", &SalesOrderItem::item_name, FieldKind::Text),
    field("unit", &SalesOrderItem::unit, FieldKind::Text),
    field("ordered_qty", &SalesOrderItem::ordered_qty, FieldKind::Quantity),
    field("reserved_qty", &SalesOrderItem::reserved_qty, FieldKind::Quantity),
    field("delivered_qty", &SalesOrderItem::delivered_qty, FieldKind::Quantity),
    field("invoiced_qty", &SalesOrderItem::invoiced_qty, FieldKind::Quantity),
    field("unit_price", &SalesOrderItem::unit_price, FieldKind::Money),
    field("net_unit_price", &SalesOrderItem::net_unit_price, FieldKind::Money),
    field("estimated_cost_price", &SalesOrderItem::estimated_cost_price, FieldKind::Money),
    field("vat_percent", &SalesOrderItem::vat_percent, FieldKind::Integer),
    field("line_total", &SalesOrderItem::line_total, FieldKind::Money),
};

// so_code and customer_name are entries of their own beside so_id and customer_id, and none of the
// entries is computed, so this list needs no joined source such as the `agg` of sales orders. The
// two dates have the TimeStamp kind, the same as created_at and updated_at, despite their names.
// The creator is held by id only; the name that sales orders keep in created_by_name has no
// counterpart here.
inline constexpr auto kDeliveryNoteFields = std::tuple{
    field("id", &DeliveryNote::id, FieldKind::Id),
    field("cloud_id", &DeliveryNote::cloud_id, FieldKind::Id),
    field("dn_code", &DeliveryNote::dn_code, FieldKind::Text),
    field("so_id", &DeliveryNote::so_id, FieldKind::Id),
    field("so_code", &DeliveryNote::so_code, FieldKind::Text),
    field("customer_id", &DeliveryNote::customer_id, FieldKind::Id),
    field("customer_name", &DeliveryNote::customer_name, FieldKind::Text),
    field("delivery_date", &DeliveryNote::delivery_date, FieldKind::TimeStamp),
    field("receiver_name", &DeliveryNote::receiver_name, FieldKind::Text),
    field("status", &DeliveryNote::status, FieldKind::Text),
    field("einvoice_no", &DeliveryNote::einvoice_no, FieldKind::Text),
    field("einvoice_date", &DeliveryNote::einvoice_date, FieldKind::TimeStamp),
    field("note", &DeliveryNote::note, FieldKind::Text),
    field("created_by_id", &DeliveryNote::created_by_id, FieldKind::Text),
    field("created_at", &DeliveryNote::created_at, FieldKind::TimeStamp),
    field("updated_at", &DeliveryNote::updated_at, FieldKind::TimeStamp),
};

// serial_numbers holds JSON as text, and a blank cell is read as "[]". Code that parses the value
// then meets an empty array instead of an empty string, which is not valid JSON. For example, a
// blank cell gives "[]", while ["A1","A2"] is kept as a list of two. The returned quantity has its
// own column next to the delivered one, and actual_unit_cost is the only money value: selling
// prices are in the sales order items.
inline constexpr auto kDeliveryNoteItemFields = std::tuple{
    field("id", &DeliveryNoteItem::id, FieldKind::Id),
    field("dn_id", &DeliveryNoteItem::dn_id, FieldKind::Id),
    field("so_item_id", &DeliveryNoteItem::so_item_id, FieldKind::Id),
    field("catalog_item_id", &DeliveryNoteItem::catalog_item_id, FieldKind::Id),
    field("sku", &DeliveryNoteItem::sku, FieldKind::Text),
    field("item_name", &DeliveryNoteItem::item_name, FieldKind::Text),
    field("unit", &DeliveryNoteItem::unit, FieldKind::Text),
    field("ordered_qty", &DeliveryNoteItem::ordered_qty, FieldKind::Quantity),
    field("delivered_qty", &DeliveryNoteItem::delivered_qty, FieldKind::Quantity),
    field("returned_qty", &DeliveryNoteItem::returned_qty, FieldKind::Quantity),
    field("actual_unit_cost", &DeliveryNoteItem::actual_unit_cost, FieldKind::Money),
    field("serial_numbers", &DeliveryNoteItem::serial_numbers, FieldKind::JsonText).reads_blank_as("[]"),
};

// Only the total is listed here, with no subtotal or VAT amount as sales orders have; the VAT rate
// is held on the items. The purchase order template also prints a subtotal before tax and tax
// amounts, so the code that fills its JSON has to get them from somewhere other than this list.
// ap_paid_amount sits beside total_amount, but the balance has no entry: a total of 500 with 200
// paid leaves 300 only by subtraction.
inline constexpr auto kPurchaseOrderFields = std::tuple{
    field("id", &PurchaseOrder::id, FieldKind::Id),
    field("cloud_id", &PurchaseOrder::cloud_id, FieldKind::Id),
    field("po_code", &PurchaseOrder::po_code, FieldKind::Text),
    field("supplier_id", &PurchaseOrder::supplier_id, FieldKind::Id),
    field("supplier_name", &PurchaseOrder::supplier_name, FieldKind::Text),
    field("status", &PurchaseOrder::status, FieldKind::Text),
    field("order_date", &PurchaseOrder::order_date, FieldKind::TimeStamp),
    field("expected_date", &PurchaseOrder::expected_date, FieldKind::TimeStamp),
    field("vendor_invoice_no", &PurchaseOrder::vendor_invoice_no, FieldKind::Text),
    field("total_amount", &PurchaseOrder::total_amount, FieldKind::Money),
    field("ap_paid_amount", &PurchaseOrder::ap_paid_amount, FieldKind::Money),
    field("ap_due_date", &PurchaseOrder::ap_due_date, FieldKind::TimeStamp),
    field("note", &PurchaseOrder::note, FieldKind::Text),
    field("created_by_id", &PurchaseOrder::created_by_id, FieldKind::Text),
    field("created_at", &PurchaseOrder::created_at, FieldKind::TimeStamp),
    field("updated_at", &PurchaseOrder::updated_at, FieldKind::TimeStamp),
};

// vat_percent is the one lenient entry, so odd content in it is tolerated where the other columns
// are read strictly. It also stands last, at column 12 counting from 0, after line_total.
// sales_order_item_id comes between catalog_item_id and sku, which puts sku at column 4. Received
// and rejected quantities are separate columns, so neither can be taken as already included in the
// other from this list alone.
inline constexpr auto kPurchaseOrderItemFields = std::tuple{
    field("id", &PurchaseOrderItem::id, FieldKind::Id),
    field("po_id", &PurchaseOrderItem::po_id, FieldKind::Id),
    field("catalog_item_id", &PurchaseOrderItem::catalog_item_id, FieldKind::Id),
    field("sales_order_item_id", &PurchaseOrderItem::sales_order_item_id, FieldKind::Id),
    field("sku", &PurchaseOrderItem::sku, FieldKind::Text),
    field("item_name", &PurchaseOrderItem::item_name, FieldKind::Text),
    field("unit", &PurchaseOrderItem::unit, FieldKind::Text),
    field("ordered_qty", &PurchaseOrderItem::ordered_qty, FieldKind::Quantity),
    field("received_qty", &PurchaseOrderItem::received_qty, FieldKind::Quantity),
    field("rejected_qty", &PurchaseOrderItem::rejected_qty, FieldKind::Quantity),
    field("unit_cost", &PurchaseOrderItem::unit_cost, FieldKind::Money),
    field("line_total", &PurchaseOrderItem::line_total, FieldKind::Money),
    field("vat_percent", &PurchaseOrderItem::vat_percent, FieldKind::Integer).lenient(),
};

// A payment whose status was never written (older files, blank cloud rows)
// is a posted payment; any other text is kept as stored so the void test
// sees exactly what the row says. The void and expense columns came late.
inline constexpr auto kPaymentRecordFields = std::tuple{
    field("id", &PaymentRecord::id, FieldKind::Id),
    field("cloud_id", &PaymentRecord::cloud_id, FieldKind::Id),
    field("direction", &PaymentRecord::direction, FieldKind::Text),
    field("ref_type", &PaymentRecord::ref_type, FieldKind::Text),
    field("ref_id", &PaymentRecord::ref_id, FieldKind::Id),
    field("ref_code", &PaymentRecord::ref_code, FieldKind::Text),
    field("partner_id", &PaymentRecord::partner_id, FieldKind::Id),
    field("partner_name", &PaymentRecord::partner_name, FieldKind::Text),
    field("amount", &PaymentRecord::amount, FieldKind::Money),
    field("payment_date", &PaymentRecord::payment_date, FieldKind::TimeStamp),
    field("method", &PaymentRecord::method, FieldKind::Text),
    field("bank_ref", &PaymentRecord::bank_ref, FieldKind::Text),
    field("note", &PaymentRecord::note, FieldKind::Text),
    field("confirmed_by", &PaymentRecord::confirmed_by, FieldKind::Text),
    field("event_id", &PaymentRecord::event_id, FieldKind::Text),
    field("created_at", &PaymentRecord::created_at, FieldKind::TimeStamp),
    field("updated_at", &PaymentRecord::updated_at, FieldKind::TimeStamp),
    field("status", &PaymentRecord::status, FieldKind::Text).lenient().reads_blank_as("posted"),
    field("void_reason", &PaymentRecord::void_reason, FieldKind::Text).lenient(),
    field("voided_by", &PaymentRecord::voided_by, FieldKind::Text).lenient(),
    field("voided_at", &PaymentRecord::voided_at, FieldKind::TimeStamp).lenient(),
    field("expense_category", &PaymentRecord::expense_category, FieldKind::Text).lenient(),
};

// ref_type and ref_id go together, as they do in the payment list: an id says nothing about which
// kind of document it belongs to. An allocation has no status or void columns of its own, so
// whether it still counts has to be judged from the payment that payment_id names. It also lacks
// ref_code and partner_name, which a screen must fetch elsewhere, and it has created_at but no
// updated_at.
inline constexpr auto kPaymentAllocationFields = std::tuple{
    field("id", &PaymentAllocation::id, FieldKind::Id),
    field("payment_id", &PaymentAllocation::payment_id, FieldKind::Id),
    field("ref_type", &PaymentAllocation::ref_type, FieldKind::Text),
    field("ref_id", &PaymentAllocation::ref_id, FieldKind::Id),
    field("allocated_amount", &PaymentAllocation::allocated_amount, FieldKind::Money),
    field("created_at", &PaymentAllocation::created_at, FieldKind::TimeStamp),
};

// The vendor columns came late; files written before them may hold anything
// there, so they never stop a list.
inline constexpr auto kRmaTicketFields = std::tuple{
    field("id", &RmaTicket::id, FieldKind::Id),
    field("cloud_id", &RmaTicket::cloud_id, FieldKind::Id),
    field("rma_code", &RmaTicket::rma_code, FieldKind::Text),
    field("ticket_type", &RmaTicket::ticket_type, FieldKind::Text),
    field("so_id", &RmaTicket::so_id, FieldKind::Id),
    field("so_code", &RmaTicket::so_code, FieldKind::Text),
    field("dn_id", &RmaTicket::dn_id, FieldKind::Id),
    field("dn_code", &RmaTicket::dn_code, FieldKind::Text),
    field("customer_id", &RmaTicket::customer_id, FieldKind::Id),
    field("customer_name", &RmaTicket::customer_name, FieldKind::Text),
    field("supplier_id", &RmaTicket::supplier_id, FieldKind::Id),
    field("supplier_name", &RmaTicket::supplier_name, FieldKind::Text),
    field("catalog_item_id", &RmaTicket::catalog_item_id, FieldKind::Id),
    field("sku", &RmaTicket::sku, FieldKind::Text),
    field("item_name", &RmaTicket::item_name, FieldKind::Text),
    field("serial_no", &RmaTicket::serial_no, FieldKind::Text),
    field("qty", &RmaTicket::qty, FieldKind::Quantity),
    field("swap_serial_no", &RmaTicket::swap_serial_no, FieldKind::Text),
    field("status", &RmaTicket::status, FieldKind::Text),
    field("credit_note_amount", &RmaTicket::credit_note_amount, FieldKind::Money),
    field("note", &RmaTicket::note, FieldKind::Text),
    field("created_by_id", &RmaTicket::created_by_id, FieldKind::Text),
    field("created_at", &RmaTicket::created_at, FieldKind::TimeStamp),
    field("updated_at", &RmaTicket::updated_at, FieldKind::TimeStamp),
    field("hold_released", &RmaTicket::hold_released, FieldKind::Flag).lenient(),
    field("closure_outcome", &RmaTicket::closure_outcome, FieldKind::Text).lenient(),
    field("vendor_supplier_id", &RmaTicket::vendor_supplier_id, FieldKind::Id).lenient(),
    field("vendor_sent_date", &RmaTicket::vendor_sent_date, FieldKind::TimeStamp).lenient(),
    field("vendor_tracking_note", &RmaTicket::vendor_tracking_note, FieldKind::Text).lenient(),
    field("vendor_ap_credit_amount", &RmaTicket::vendor_ap_credit_amount, FieldKind::Money).lenient(),
};

// The ticket list also has sku, item_name, qty and a serial column, so code that reads both must
// decide which one to use; the voucher template takes the rows in `items` and falls back to a
// single `item`. serial_text is plain Text, unlike the JSON serial_numbers of delivery note items,
// and has no replacement for blanks, so it must not be handed to a JSON parser unchecked. There is
// no line amount here: only a unit price and a quantity, while credit_note_amount belongs to the
// ticket.
inline constexpr auto kRmaTicketItemFields = std::tuple{
    field("id", &RmaTicketItem::id, FieldKind::Id),
    field("rma_id", &RmaTicketItem::rma_id, FieldKind::Id),
    field("dn_item_id", &RmaTicketItem::dn_item_id, FieldKind::Id),
    field("catalog_item_id", &RmaTicketItem::catalog_item_id, FieldKind::Id),
    field("sku", &RmaTicketItem::sku, FieldKind::Text),
    field("item_name", &RmaTicketItem::item_name, FieldKind::Text),
    field("unit", &RmaTicketItem::unit, FieldKind::Text),
    field("qty", &RmaTicketItem::qty, FieldKind::Quantity),
    field("condition", &RmaTicketItem::condition, FieldKind::Text),
    field("unit_refund_price", &RmaTicketItem::unit_refund_price, FieldKind::Money),
    field("serial_text", &RmaTicketItem::serial_text, FieldKind::Text),
};

}  // namespace zarem
