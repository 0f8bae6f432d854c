/*
 * Declares which JSON key fills which member of the goods receipt, payment allocation and RMA
 * ticket line rows. The lists are compile-time tuples that documents.cpp passes as template
 * arguments to both its page readers and its table fetches, so one entry governs both. Entries
 * marked must_be_given are the ids that identify a row and tie it to its parent.
 */
#pragma once
// The keys of the three rows the document pull reads itself, as data (the
// readers in documents.cpp and the tests that hold them against the
// server's columns).
#include <tuple>

#include "cloud/pulled_json_lists.h"
#include "models/cloud_documents.h"
#include "models/record_fields.h"

namespace zarem::cloud {

// The receipt's own id and its purchase order's id are required; po_code is not, so code must not
// rely on it to find the order. lines_json holds a whole list inside one column and is the one
// entry here with a check function for its content.
inline constexpr auto kCloudGoodsReceiptRowPulled = std::tuple{
    pulled("id", &CloudGoodsReceiptRow::id).must_be_given(),
    pulled("grn_code", &CloudGoodsReceiptRow::grn_code),
    pulled("po_id", &CloudGoodsReceiptRow::po_id).must_be_given(),
    pulled("po_code", &CloudGoodsReceiptRow::po_code),
    pulled("supplier_name", &CloudGoodsReceiptRow::supplier_name),
    pulled("receipt_date", &CloudGoodsReceiptRow::receipt_date),
    pulled("note", &CloudGoodsReceiptRow::note),
    pulled("received_by", &CloudGoodsReceiptRow::received_by),
    pulled("lines_json", &CloudGoodsReceiptRow::lines_json).json_list(check_goods_receipt_lines_text),
    pulled("total_received_qty", &CloudGoodsReceiptRow::total_received_qty),
    pulled("total_rejected_qty", &CloudGoodsReceiptRow::total_rejected_qty),
    pulled("total_received_value", &CloudGoodsReceiptRow::total_received_value),
    pulled("landed_cost", &CloudGoodsReceiptRow::landed_cost),
    pulled("batch_code", &CloudGoodsReceiptRow::batch_code),
    pulled("created_by", &CloudGoodsReceiptRow::created_by),
    pulled("created_at", &CloudGoodsReceiptRow::created_at),
    pulled("updated_at", &CloudGoodsReceiptRow::updated_at),
    pulled("creation_key", &CloudGoodsReceiptRow::creation_key),
};

// An allocation must name its payment, while the reference it is allocated to carries no such
// mark.
inline constexpr auto kCloudPaymentAllocationRowPulled = std::tuple{
    pulled("id", &CloudPaymentAllocationRow::id).must_be_given(),
    pulled("payment_id", &CloudPaymentAllocationRow::payment_id).must_be_given(),
    pulled("ref_type", &CloudPaymentAllocationRow::ref_type),
    pulled("ref_id", &CloudPaymentAllocationRow::ref_id),
    pulled("allocated_amount", &CloudPaymentAllocationRow::allocated_amount),
    pulled("created_at", &CloudPaymentAllocationRow::created_at),
    pulled("updated_at", &CloudPaymentAllocationRow::updated_at),
};

// rma_id is required because rma_ticket_items sorts the lines by it to bring each ticket's lines
// together. The delivery note line and the catalogue item are not required.
inline constexpr auto kCloudRmaTicketItemRowPulled = std::tuple{
    pulled("id", &CloudRmaTicketItemRow::id).must_be_given(),
    pulled("rma_id", &CloudRmaTicketItemRow::rma_id).must_be_given(),
    pulled("dn_item_id", &CloudRmaTicketItemRow::dn_item_id),
    pulled("catalog_item_id", &CloudRmaTicketItemRow::catalog_item_id),
    pulled("sku", &CloudRmaTicketItemRow::sku),
    pulled("item_name", &CloudRmaTicketItemRow::item_name),
    pulled("unit", &CloudRmaTicketItemRow::unit),
    pulled("qty", &CloudRmaTicketItemRow::qty),
    pulled("condition", &CloudRmaTicketItemRow::condition),
    pulled("unit_refund_price", &CloudRmaTicketItemRow::unit_refund_price),
    pulled("serial_text", &CloudRmaTicketItemRow::serial_text),
    pulled("updated_at", &CloudRmaTicketItemRow::updated_at),
};

}  // namespace zarem::cloud
