#pragma once
// Read-only look-ups for the views and dialogs: what an item was bought or
// offered for, the sourcing requests, one customer's credit exposure, and
// the documents linked to one sales order. None of them writes.
#include <cstdint>
#include <string>
#include <vector>

#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/purchase_orders.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::b2b {

// One past price of an item ("Lịch sử giá nhập (PO & Hỏi giá)").
struct PriceHistoryEntry {
    std::string reference;      // the PO code, or "SR#<id>" with " (<quote code>)" when known
    std::string supplier_name;  // as stored on the order or the request
    std::int64_t unit_cost = 0;
    std::string date;  // the PO's order date, or the request's answer day
    bool operator==(const PriceHistoryEntry&) const = default;
};

// A delivery note with its lines in id order.
using DeliveryNoteWithItems = DeliveryNoteBundle;

struct SalesOrderLinkedDocuments {
    std::vector<DeliveryNoteWithItems> delivery_notes;  // newest first
    std::vector<PurchaseOrderWithItems> purchase_orders;  // with a line bought for the order, newest first
    std::vector<RmaTicket> rma_tickets;  // of the order or of one of its notes, newest first
    std::vector<PaymentRecord> payments;  // as list_payments_for_document("so") gives them
};

// The item's priced purchase-order lines (cancelled orders left out, drafts
// kept) and its priced sourcing answers, newest date first, then the greater
// reference; ties keep orders before requests.
Result<std::vector<PriceHistoryEntry>> load_item_purchase_price_history(
    const db::SharedDatabase& shared, std::int64_t catalog_item_id);

// Every sourcing request, newest first.
Result<std::vector<SourcingRequest>> list_sourcing_requests(const db::SharedDatabase& shared);

// The credit summary of one customer (computed over all customers and
// orders); an unknown id gives "Không tìm thấy khách hàng (ID #<id>)".
Result<CustomerCreditSummary> load_customer_credit_exposure(const db::SharedDatabase& shared,
                                                            std::int64_t customer_id);

// The order's delivery notes, newest first, with their lines read in one
// query for all of them.
Result<std::vector<DeliveryNoteWithItems>> list_delivery_notes_for_sales_order(
    const db::SharedDatabase& shared, std::int64_t so_id);

// Everything linked to one sales order. Each list is read under its own
// hold of the lock, so the four are not one snapshot; any error fails the
// whole call.
Result<SalesOrderLinkedDocuments> load_sales_order_linked_documents(const db::SharedDatabase& shared,
                                                                    std::int64_t so_id);

}  // namespace zarem::b2b
