#pragma once
// Row mappers of the business documents. A mapper reads its columns by
// position, so every statement that feeds it selects exactly the columns of
// its one column-order constant below, in that order; the filter and the
// order of rows are the caller's ("SELECT " + kDeliveryNoteColumns +
// " FROM delivery_notes WHERE id = ?1").
#include <optional>
#include <string_view>
#include <vector>

#include "db/record_rows.h"
#include "db/row_reads.h"
#include "db/sql_text.h"
#include "db/sqlite.h"
#include "models/business_record_fields.h"
#include "models/business_records.h"
#include "models/result.h"
#include "models/sync_tombstone.h"

namespace zarem::db {

namespace detail {
inline constexpr std::string_view kSalesOrderAlias = "so";
inline constexpr std::string_view kFromSalesOrdersWithLineSums =
    " FROM sales_orders so LEFT JOIN (SELECT so_id, SUM(ordered_qty) AS tot_ord, "
    "SUM(reserved_qty) AS tot_res, SUM(delivered_qty) AS tot_del, "
    "SUM(invoiced_qty) AS tot_inv FROM sales_order_items GROUP BY so_id) agg "
    "ON agg.so_id = so.id";
inline constexpr std::string_view kSalesOrderSelectColumns =
    column_list<kSalesOrderFields, kSalesOrderAlias>;
}  // namespace detail

// The sales-order select, shared by every reader of orders: 25 columns of
// sales_orders (alias so) and the four sums of its lines. Append
// " WHERE so.id = ?1", or a WHERE of your own and " ORDER BY so.id DESC".
inline constexpr std::string_view kSalesOrderSelect =
    joined_sql<sql::kSelect, detail::kSalesOrderSelectColumns, detail::kFromSalesOrdersWithLineSums>;

inline constexpr std::string_view kSalesOrderItemColumns = column_list<kSalesOrderItemFields>;

inline constexpr std::string_view kDeliveryNoteColumns = column_list<kDeliveryNoteFields>;

inline constexpr std::string_view kDeliveryNoteItemColumns = column_list<kDeliveryNoteItemFields>;

inline constexpr std::string_view kPurchaseOrderColumns = column_list<kPurchaseOrderFields>;

inline constexpr std::string_view kPurchaseOrderItemColumns = column_list<kPurchaseOrderItemFields>;

inline constexpr std::string_view kGoodsReceiptColumns =
    "id, grn_code, po_id, po_code, supplier_name, receipt_date, note, received_by, lines_json, "
    "total_received_qty, total_rejected_qty, total_received_value, landed_cost, batch_code, "
    "created_at";
// The sync's form: cloud_id second and updated_at last.
inline constexpr std::string_view kSyncGoodsReceiptColumns =
    "id, cloud_id, grn_code, po_id, po_code, supplier_name, receipt_date, note, received_by, "
    "lines_json, total_received_qty, total_rejected_qty, total_received_value, landed_cost, "
    "batch_code, created_at, updated_at";

inline constexpr std::string_view kSourcingRequestColumns =
    "id, cloud_id, quote_id, quote_item_id, quote_code, catalog_item_id, sku, item_name, unit, "
    "requested_qty, needed_by, status, supplier_id, supplier_name, cost_price, "
    "vendor_quote_ref, vendor_quotes_json, suggested_sell_price, floor_price, lead_time, "
    "price_valid_until, public_note, requested_by, responded_by, created_at, updated_at";

inline constexpr std::string_view kPaymentRecordColumns = column_list<kPaymentRecordFields>;

inline constexpr std::string_view kPaymentAllocationColumns = column_list<kPaymentAllocationFields>;

inline constexpr std::string_view kRmaTicketColumns = column_list<kRmaTicketFields>;

inline constexpr std::string_view kDeletedRecordColumns = "entity_type, entity_key, deleted_at";

inline constexpr std::string_view kRmaTicketItemColumns = column_list<kRmaTicketItemFields>;

// Row mappers: one row of a statement with the record's columns.
Result<SalesOrder> map_sales_order_row(const Statement& row);
Result<DeliveryNote> map_delivery_note_row(const Statement& row);
Result<PurchaseOrder> map_purchase_order_row(const Statement& row);
Result<PaymentRecord> map_payment_record_row(const Statement& row);
Status read_payment_record_row(const Statement& row, PaymentRecord& into);
Result<RmaTicket> map_rma_ticket_row(const Statement& row);
Result<SourcingRequest> map_sourcing_request_row(const Statement& row);
Result<GoodsReceipt> map_goods_receipt_row(const Statement& row);
Result<GoodsReceipt> map_sync_goods_receipt_row(const Statement& row);

// Line mappers and readers: none at the end of the rows.
Result<SalesOrderItem> map_sales_order_item_row(const Statement& row);
Result<DeliveryNoteItem> map_delivery_note_item_row(const Statement& row);
Result<PurchaseOrderItem> map_purchase_order_item_row(const Statement& row);
Result<RmaTicketItem> map_rma_ticket_item_row(const Statement& row);
Result<PaymentAllocation> map_payment_allocation_row(const Statement& row);
Result<std::optional<SalesOrderItem>> next_sales_order_item_row(Statement& st);
Result<std::optional<DeliveryNoteItem>> next_delivery_note_item_row(Statement& st);
Result<std::optional<PurchaseOrderItem>> next_purchase_order_item_row(Statement& st);
Result<std::optional<RmaTicketItem>> next_rma_ticket_item_row(Statement& st);
Result<std::optional<GoodsReceipt>> next_goods_receipt_row(Statement& st);
Result<std::optional<GoodsReceipt>> next_sync_goods_receipt_row(Statement& st);
Result<std::optional<PaymentRecord>> next_sync_payment_record_row(Statement& st);
// A deleted_records row read as kDeletedRecordColumns, texts as stored.
Result<std::optional<SyncTombstone>> next_deleted_record_row(Statement& st);

// Collectors: every row in order, or the first error (never a partial list).
Result<std::vector<SalesOrderItem>> collect_sales_order_item_rows(Statement& st);
Result<std::vector<DeliveryNoteItem>> collect_delivery_note_item_rows(Statement& st);
Result<std::vector<PurchaseOrderItem>> collect_purchase_order_item_rows(Statement& st);
Result<std::vector<PaymentAllocation>> collect_payment_allocation_rows(Statement& st);
Result<std::vector<RmaTicketItem>> collect_rma_ticket_item_rows(Statement& st);
Result<std::vector<SalesOrder>> collect_sales_order_rows(Statement& st);
Result<std::vector<DeliveryNote>> collect_delivery_note_rows(Statement& st);
Result<std::vector<PurchaseOrder>> collect_purchase_order_rows(Statement& st);
// `expected` sizes the list up front when the caller knows the row count.
Result<std::vector<PaymentRecord>> collect_payment_record_rows(Statement& st, std::size_t expected = 0);
Result<std::vector<RmaTicket>> collect_rma_ticket_rows(Statement& st);
Result<std::vector<SourcingRequest>> collect_sourcing_request_rows(Statement& st);
Result<std::vector<GoodsReceipt>> collect_goods_receipt_rows(Statement& st);

// Single-record loads on a connection the caller holds: `sql` is the
// record's statement with "WHERE id = ?1". No row gives the "no rows" error
// (`is_no_rows_error`), which callers turn into their own not-found message.
Result<PaymentRecord> query_row_payment_record(Connection& conn, std::string_view sql,
                                               std::int64_t id);
Result<RmaTicket> query_row_rma_ticket(Connection& conn, std::string_view sql, std::int64_t id);
Result<SourcingRequest> query_row_sourcing_request(Connection& conn, std::string_view sql,
                                                   std::int64_t id);

}  // namespace zarem::db
