/*
 * Declares, for each document row, which JSON key fills which member, as compile-time tuples that
 * the fetch functions in document_rows.cpp pass as template arguments. Each entry pairs a key with
 * a member pointer, and the member's type decides how the value is read, so changing a type in the
 * row struct changes the reading rule too. A new column needs both a member in the struct and an
 * entry here. Keys marked must_be_given are the ones a row is useless without; the rest may be
 * missing, which is what the initialisers and optionals in the structs are for.
 */
#pragma once
// The keys each document row is read from, in the order of the row: the
// rule of each field follows from its member (see row_reader.h), `id` and
// the document's code and parent are required.
#include <tuple>

#include "cloud/pull/document_rows.h"
#include "cloud/pulled_json_lists.h"
#include "models/record_fields.h"

namespace zarem::cloud {

// Only the id and so_code are required, because the order can be neither linked nor shown without
// them. The quote and customer links are optional members, so an order without a quote keeps
// "none" and not 0. The status texts are read as plain strings and copied unchanged by
// sales_order_from_cloud_row, so an unfamiliar status does not stop the pull at this point.
inline constexpr auto kCloudSalesOrderRowPulled = std::tuple{
    pulled("id", &CloudSalesOrderRow::id).must_be_given(),
    pulled("so_code", &CloudSalesOrderRow::so_code).must_be_given(),
    pulled("quote_id", &CloudSalesOrderRow::quote_id),
    pulled("quote_code", &CloudSalesOrderRow::quote_code),
    pulled("customer_id", &CloudSalesOrderRow::customer_id),
    pulled("customer_name", &CloudSalesOrderRow::customer_name),
    pulled("customer_po_no", &CloudSalesOrderRow::customer_po_no),
    pulled("status", &CloudSalesOrderRow::status),
    pulled("deposit_required", &CloudSalesOrderRow::deposit_required),
    pulled("deposit_paid", &CloudSalesOrderRow::deposit_paid),
    pulled("deposit_status", &CloudSalesOrderRow::deposit_status),
    pulled("paid_amount", &CloudSalesOrderRow::paid_amount),
    pulled("credit_override_by", &CloudSalesOrderRow::credit_override_by),
    pulled("credit_override_reason", &CloudSalesOrderRow::credit_override_reason),
    pulled("reservation_expires_at", &CloudSalesOrderRow::reservation_expires_at),
    pulled("subtotal", &CloudSalesOrderRow::subtotal),
    pulled("discount_amount", &CloudSalesOrderRow::discount_amount),
    pulled("vat_amount", &CloudSalesOrderRow::vat_amount),
    pulled("total_amount", &CloudSalesOrderRow::total_amount),
    pulled("note", &CloudSalesOrderRow::note),
    pulled("created_by", &CloudSalesOrderRow::created_by),
    pulled("created_by_name", &CloudSalesOrderRow::created_by_name),
    pulled("created_at", &CloudSalesOrderRow::created_at),
    pulled("updated_at", &CloudSalesOrderRow::updated_at),
};

// so_id is required because a line without its order could not be attached to anything, while the
// quote and catalog links may be missing. The member behind vat_percent starts at 10, so a line
// that comes without a rate counts as 10 %. sort_order is read here but not copied by
// sales_order_item_from_cloud_row, so code that needs the line order must take it from the row.
inline constexpr auto kCloudSalesOrderItemRowPulled = std::tuple{
    pulled("id", &CloudSalesOrderItemRow::id).must_be_given(),
    pulled("so_id", &CloudSalesOrderItemRow::so_id).must_be_given(),
    pulled("quote_item_id", &CloudSalesOrderItemRow::quote_item_id),
    pulled("catalog_item_id", &CloudSalesOrderItemRow::catalog_item_id),
    pulled("sku", &CloudSalesOrderItemRow::sku),
    pulled("item_name", &CloudSalesOrderItemRow::item_name),
    pulled("unit", &CloudSalesOrderItemRow::unit),
    pulled("ordered_qty", &CloudSalesOrderItemRow::ordered_qty),
    pulled("reserved_qty", &CloudSalesOrderItemRow::reserved_qty),
    pulled("delivered_qty", &CloudSalesOrderItemRow::delivered_qty),
    pulled("invoiced_qty", &CloudSalesOrderItemRow::invoiced_qty),
    pulled("unit_price", &CloudSalesOrderItemRow::unit_price),
    pulled("net_unit_price", &CloudSalesOrderItemRow::net_unit_price),
    pulled("estimated_cost_price", &CloudSalesOrderItemRow::estimated_cost_price),
    pulled("vat_percent", &CloudSalesOrderItemRow::vat_percent),
    pulled("line_total", &CloudSalesOrderItemRow::line_total),
    pulled("sort_order", &CloudSalesOrderItemRow::sort_order),
};

// Built like the sales order list, with po_code as the required code. The supplier link may be
// missing, in which case supplier_name is what remains to show. The dates are string members, so
// they arrive as text and are not parsed or checked as dates in this list. total_amount and
// ap_paid_amount are whole đồng, read into 64-bit integers.
inline constexpr auto kCloudPurchaseOrderRowPulled = std::tuple{
    pulled("id", &CloudPurchaseOrderRow::id).must_be_given(),
    pulled("po_code", &CloudPurchaseOrderRow::po_code).must_be_given(),
    pulled("supplier_id", &CloudPurchaseOrderRow::supplier_id),
    pulled("supplier_name", &CloudPurchaseOrderRow::supplier_name),
    pulled("status", &CloudPurchaseOrderRow::status),
    pulled("order_date", &CloudPurchaseOrderRow::order_date),
    pulled("expected_date", &CloudPurchaseOrderRow::expected_date),
    pulled("vendor_invoice_no", &CloudPurchaseOrderRow::vendor_invoice_no),
    pulled("total_amount", &CloudPurchaseOrderRow::total_amount),
    pulled("ap_paid_amount", &CloudPurchaseOrderRow::ap_paid_amount),
    pulled("ap_due_date", &CloudPurchaseOrderRow::ap_due_date),
    pulled("note", &CloudPurchaseOrderRow::note),
    pulled("created_by", &CloudPurchaseOrderRow::created_by),
    pulled("created_at", &CloudPurchaseOrderRow::created_at),
    pulled("updated_at", &CloudPurchaseOrderRow::updated_at),
};

// po_id is the required parent. sales_order_item_id ties a purchase line to the sales line it was
// bought for and stays empty when there is none. The vat_percent member starts at 0 here, against
// 10 on a sales line, so the same missing rate gives 0 % on a purchase and 10 % on a sale; the two
// lists should not be merged for looking alike.
inline constexpr auto kCloudPurchaseOrderItemRowPulled = std::tuple{
    pulled("id", &CloudPurchaseOrderItemRow::id).must_be_given(),
    pulled("po_id", &CloudPurchaseOrderItemRow::po_id).must_be_given(),
    pulled("catalog_item_id", &CloudPurchaseOrderItemRow::catalog_item_id),
    pulled("sales_order_item_id", &CloudPurchaseOrderItemRow::sales_order_item_id),
    pulled("sku", &CloudPurchaseOrderItemRow::sku),
    pulled("item_name", &CloudPurchaseOrderItemRow::item_name),
    pulled("unit", &CloudPurchaseOrderItemRow::unit),
    pulled("ordered_qty", &CloudPurchaseOrderItemRow::ordered_qty),
    pulled("received_qty", &CloudPurchaseOrderItemRow::received_qty),
    pulled("rejected_qty", &CloudPurchaseOrderItemRow::rejected_qty),
    pulled("unit_cost", &CloudPurchaseOrderItemRow::unit_cost),
    pulled("vat_percent", &CloudPurchaseOrderItemRow::vat_percent),
    pulled("line_total", &CloudPurchaseOrderItemRow::line_total),
    pulled("sort_order", &CloudPurchaseOrderItemRow::sort_order),
};

// The one list with three required keys: besides its id and code, a delivery note must name its
// sales order, since its so_id member is a plain integer and a missing value would look like order
// 0. status and dispatch_state both have to be listed, because delivery_note_from_cloud_row
// derives the single local status from the pair.
inline constexpr auto kCloudDeliveryNoteRowPulled = std::tuple{
    pulled("id", &CloudDeliveryNoteRow::id).must_be_given(),
    pulled("dn_code", &CloudDeliveryNoteRow::dn_code).must_be_given(),
    pulled("so_id", &CloudDeliveryNoteRow::so_id).must_be_given(),
    pulled("so_code", &CloudDeliveryNoteRow::so_code),
    pulled("customer_id", &CloudDeliveryNoteRow::customer_id),
    pulled("customer_name", &CloudDeliveryNoteRow::customer_name),
    pulled("delivery_date", &CloudDeliveryNoteRow::delivery_date),
    pulled("receiver_name", &CloudDeliveryNoteRow::receiver_name),
    pulled("status", &CloudDeliveryNoteRow::status),
    pulled("dispatch_state", &CloudDeliveryNoteRow::dispatch_state),
    pulled("einvoice_no", &CloudDeliveryNoteRow::einvoice_no),
    pulled("einvoice_date", &CloudDeliveryNoteRow::einvoice_date),
    pulled("note", &CloudDeliveryNoteRow::note),
    pulled("created_by", &CloudDeliveryNoteRow::created_by),
    pulled("created_at", &CloudDeliveryNoteRow::created_at),
    pulled("updated_at", &CloudDeliveryNoteRow::updated_at),
};

// The parent note is required but the sales order line is not; a missing so_item_id is turned into
// 0 later, by the converter. serial_numbers is the one entry with a json_list rule: its member is
// a string that holds the text of a JSON list, so it needs check_text_list_text as its check where
// an ordinary text needs none.
inline constexpr auto kCloudDeliveryNoteItemRowPulled = std::tuple{
    pulled("id", &CloudDeliveryNoteItemRow::id).must_be_given(),
    pulled("dn_id", &CloudDeliveryNoteItemRow::dn_id).must_be_given(),
    pulled("so_item_id", &CloudDeliveryNoteItemRow::so_item_id),
    pulled("catalog_item_id", &CloudDeliveryNoteItemRow::catalog_item_id),
    pulled("sku", &CloudDeliveryNoteItemRow::sku),
    pulled("item_name", &CloudDeliveryNoteItemRow::item_name),
    pulled("unit", &CloudDeliveryNoteItemRow::unit),
    pulled("ordered_qty", &CloudDeliveryNoteItemRow::ordered_qty),
    pulled("delivered_qty", &CloudDeliveryNoteItemRow::delivered_qty),
    pulled("returned_qty", &CloudDeliveryNoteItemRow::returned_qty),
    pulled("actual_unit_cost", &CloudDeliveryNoteItemRow::actual_unit_cost),
    pulled("serial_numbers", &CloudDeliveryNoteItemRow::serial_numbers).json_list(check_text_list_text),
    pulled("sort_order", &CloudDeliveryNoteItemRow::sort_order),
};

// Only the id is required, as this list also reads kCloudPaymentStatusPath. That path selects 16
// of the 23 keys and leaves out partner_id, partner_name, method, note, confirmed_by, created_at
// and expense_category, so none of these may be made required without breaking that fetch. Both
// the ledger_ pair and the plain direction and ref_type are read, because
// payment_record_from_cloud_row folds each pair into one local code.
inline constexpr auto kCloudPaymentRecordRowPulled = std::tuple{
    pulled("id", &CloudPaymentRecordRow::id).must_be_given(),
    pulled("direction", &CloudPaymentRecordRow::direction),
    pulled("ref_type", &CloudPaymentRecordRow::ref_type),
    pulled("ref_id", &CloudPaymentRecordRow::ref_id),
    pulled("ledger_direction", &CloudPaymentRecordRow::ledger_direction),
    pulled("ledger_ref_type", &CloudPaymentRecordRow::ledger_ref_type),
    pulled("ref_code", &CloudPaymentRecordRow::ref_code),
    pulled("partner_id", &CloudPaymentRecordRow::partner_id),
    pulled("partner_name", &CloudPaymentRecordRow::partner_name),
    pulled("amount", &CloudPaymentRecordRow::amount),
    pulled("payment_date", &CloudPaymentRecordRow::payment_date),
    pulled("method", &CloudPaymentRecordRow::method),
    pulled("bank_ref", &CloudPaymentRecordRow::bank_ref),
    pulled("note", &CloudPaymentRecordRow::note),
    pulled("confirmed_by", &CloudPaymentRecordRow::confirmed_by),
    pulled("event_id", &CloudPaymentRecordRow::event_id),
    pulled("created_at", &CloudPaymentRecordRow::created_at),
    pulled("updated_at", &CloudPaymentRecordRow::updated_at),
    pulled("status", &CloudPaymentRecordRow::status),
    pulled("void_reason", &CloudPaymentRecordRow::void_reason),
    pulled("voided_by", &CloudPaymentRecordRow::voided_by),
    pulled("voided_at", &CloudPaymentRecordRow::voided_at),
    pulled("expense_category", &CloudPaymentRecordRow::expense_category),
};

// Requires the id and rma_code only, since a ticket may stand without an order, a delivery note, a
// customer or a supplier. The supplier and vendor keys are read for every role; removing them for
// Sales is left to rma_ticket_from_cloud_row, so rows from this list must pass through it before a
// Sales user sees them. status and workflow_status are both needed there for the folded status,
// and a missing qty is read as 0.
inline constexpr auto kCloudRmaTicketRowPulled = std::tuple{
    pulled("id", &CloudRmaTicketRow::id).must_be_given(),
    pulled("rma_code", &CloudRmaTicketRow::rma_code).must_be_given(),
    pulled("ticket_type", &CloudRmaTicketRow::ticket_type),
    pulled("so_id", &CloudRmaTicketRow::so_id),
    pulled("so_code", &CloudRmaTicketRow::so_code),
    pulled("dn_id", &CloudRmaTicketRow::dn_id),
    pulled("dn_code", &CloudRmaTicketRow::dn_code),
    pulled("customer_id", &CloudRmaTicketRow::customer_id),
    pulled("customer_name", &CloudRmaTicketRow::customer_name),
    pulled("supplier_id", &CloudRmaTicketRow::supplier_id),
    pulled("supplier_name", &CloudRmaTicketRow::supplier_name),
    pulled("catalog_item_id", &CloudRmaTicketRow::catalog_item_id),
    pulled("sku", &CloudRmaTicketRow::sku),
    pulled("item_name", &CloudRmaTicketRow::item_name),
    pulled("serial_no", &CloudRmaTicketRow::serial_no),
    pulled("qty", &CloudRmaTicketRow::qty),
    pulled("swap_serial_no", &CloudRmaTicketRow::swap_serial_no),
    pulled("status", &CloudRmaTicketRow::status),
    pulled("workflow_status", &CloudRmaTicketRow::workflow_status),
    pulled("credit_note_amount", &CloudRmaTicketRow::credit_note_amount),
    pulled("vendor_ap_credit_amount", &CloudRmaTicketRow::vendor_ap_credit_amount),
    pulled("note", &CloudRmaTicketRow::note),
    pulled("created_by", &CloudRmaTicketRow::created_by),
    pulled("created_at", &CloudRmaTicketRow::created_at),
    pulled("updated_at", &CloudRmaTicketRow::updated_at),
    pulled("hold_released", &CloudRmaTicketRow::hold_released),
    pulled("closure_outcome", &CloudRmaTicketRow::closure_outcome),
    pulled("vendor_supplier_id", &CloudRmaTicketRow::vendor_supplier_id),
    pulled("vendor_sent_date", &CloudRmaTicketRow::vendor_sent_date),
    pulled("vendor_tracking_note", &CloudRmaTicketRow::vendor_tracking_note),
};

}  // namespace zarem::cloud
