#pragma once
// Pulled document rows turned into the local records the document merge
// reads, with the defaults of the pull and what a Sales user may not hold
// taken out. The server already masks these for Sales; the client does it
// again so that a project whose rules are looser never hands a Sales machine
// a cost or a supplier. Every header keeps its cloud id as `id` and
// `cloud_id`; every link stays a cloud id.
#include <optional>
#include <vector>

#include "cloud/pull/document_rows.h"
#include "cloud/pull/sourcing_rows.h"
#include "cloud/records_pull.h"
#include "models/business_records.h"
#include "models/cloud_documents.h"
#include "models/codes.h"
#include "models/records.h"

namespace zarem::cloud {

Supplier supplier_from_cloud_row(const CloudSupplierRow& row);
SourcingRequest sourcing_request_from_cloud_row(const CloudSourcingRequestRow& row, UserRole role);
SalesOrder sales_order_from_cloud_row(const CloudSalesOrderRow& row);
SalesOrderItem sales_order_item_from_cloud_row(const CloudSalesOrderItemRow& row, UserRole role);
// The order's four line sums, 0 without lines.
void set_sales_order_line_totals(SalesOrder& order, const std::vector<SalesOrderItem>& items);
PurchaseOrder purchase_order_from_cloud_row(const CloudPurchaseOrderRow& row);
PurchaseOrderItem purchase_order_item_from_cloud_row(const CloudPurchaseOrderItemRow& row);
DeliveryNote delivery_note_from_cloud_row(const CloudDeliveryNoteRow& row);
DeliveryNoteItem delivery_note_item_from_cloud_row(const CloudDeliveryNoteItemRow& row, UserRole role);
// None when a Sales user may not hold it (anything but a customer receipt
// or refund).
std::optional<PaymentRecord> payment_record_from_cloud_row(const CloudPaymentRecordRow& row, UserRole role);
// A Sales user keeps only the allocations to sales orders.
bool keeps_payment_allocation(const CloudPaymentAllocationRow& row, UserRole role);
// None for a return to vendor when the user is Sales.
std::optional<RmaTicket> rma_ticket_from_cloud_row(const CloudRmaTicketRow& row, UserRole role);
void apply_rma_ticket_item_defaults(CloudRmaTicketItemRow& row);
void apply_goods_receipt_defaults(CloudGoodsReceiptRow& row);

}  // namespace zarem::cloud
