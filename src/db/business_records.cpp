/*
 * Turns result rows of the business documents into records. A row mapper builds one record; the
 * next_ readers wrap a mapper to take one row at a time, the collect_ readers gather a whole
 * result, and the query_row_ readers load one record by id. Most mappers are driven by a
 * compile-time field list that also yields the select columns, so the two stay in step by
 * themselves. Goods receipts and sourcing requests are read by hand and must be changed together
 * with their column strings. No state is kept between calls; the caller supplies the prepared
 * statement or the connection.
 */
#include "db/business_records.h"

#include "utils/text.h"

namespace zarem::db {

// Needs a row of kSalesOrderSelect: the field list also names the four line sums, which come from
// the joined subquery and not from sales_orders itself.
Result<SalesOrder> map_sales_order_row(const Statement& r) {
    return map_fields<kSalesOrderFields, SalesOrder>(r);
}
Result<SalesOrderItem> map_sales_order_item_row(const Statement& r) {
    return map_fields<kSalesOrderItemFields, SalesOrderItem>(r);
}
Result<DeliveryNote> map_delivery_note_row(const Statement& r) {
    return map_fields<kDeliveryNoteFields, DeliveryNote>(r);
}
Result<DeliveryNoteItem> map_delivery_note_item_row(const Statement& r) {
    return map_fields<kDeliveryNoteItemFields, DeliveryNoteItem>(r);
}
Result<PurchaseOrder> map_purchase_order_row(const Statement& r) {
    return map_fields<kPurchaseOrderFields, PurchaseOrder>(r);
}
Result<PurchaseOrderItem> map_purchase_order_item_row(const Statement& r) {
    return map_fields<kPurchaseOrderItemFields, PurchaseOrderItem>(r);
}
// Reads into a record already in its list, so long lists move no records;
// each text goes straight into its field.
Status read_payment_record_row(const Statement& r, PaymentRecord& p) {
    return read_fields<kPaymentRecordFields>(r, p);
}
Result<PaymentRecord> map_payment_record_row(const Statement& r) {
    return map_fields<kPaymentRecordFields, PaymentRecord>(r);
}
Result<PaymentAllocation> map_payment_allocation_row(const Statement& r) {
    return map_fields<kPaymentAllocationFields, PaymentAllocation>(r);
}
Result<RmaTicket> map_rma_ticket_row(const Statement& r) {
    return map_fields<kRmaTicketFields, RmaTicket>(r);
}
Result<RmaTicketItem> map_rma_ticket_item_row(const Statement& r) {
    return map_fields<kRmaTicketItemFields, RmaTicketItem>(r);
}

namespace {

// The goods-receipt columns in order; the sync's form adds cloud_id as the
// second column and updated_at as the last.
Status read_goods_receipt_columns(const Statement& r, bool with_cloud_id, GoodsReceipt& g) {
    // The running index lets one body serve both layouts: grn_code is column 1 in the plain form
    // and column 2 once cloud_id has been read. The order of these statements is therefore the
    // column order, and moving one shifts what the others read.
    int c = 0;
    g.id = ZTRY(r.get_i64(c++));
    if (with_cloud_id) g.cloud_id = ZTRY(r.get_opt_i64(c++));
    g.grn_code = ZTRY(r.get_text(c++));
    g.po_id = ZTRY(r.get_i64(c++));
    g.po_code = ZTRY(r.get_text(c++));
    g.supplier_name = ZTRY(r.get_text(c++));
    g.receipt_date = ZTRY(r.get_text(c++));
    g.note = ZTRY(r.get_text(c++));
    g.received_by = ZTRY(r.get_text(c++));
    // The stored text stays in the record beside the parsed lines, so a snapshot that does not
    // parse is still there as it was.
    g.lines_json = ZTRY(r.get_text(c++));
    // A snapshot that does not parse lists the receipt without lines.
    g.lines = parse_goods_receipt_lines_json(g.lines_json)
                  .value_or(std::vector<GoodsReceiptLineSnapshot>{});
    g.total_received_qty = ZTRY(r.get_f64(c++));
    g.total_rejected_qty = ZTRY(r.get_f64(c++));
    g.total_received_value = ZTRY(r.get_i64(c++));
    // Landed cost and batch code fall back to 0 and empty text, where the ZTRY columns around them
    // would fail the whole row.
    g.landed_cost = r.i64_or(c++, 0);
    g.batch_code = r.text_or(c++, "");
    g.created_at = ZTRY(r.get_text(c++));
    // Column 16, right after created_at at 15; in the plain form created_at is column 14 and the
    // last one read.
    if (with_cloud_id) g.updated_at = r.text_or(c++, "");
    return {};
}

}  // namespace

// Feed it the 15 columns of kGoodsReceiptColumns only: a row of the sync's form would put cloud_id
// where grn_code is expected and shift all that follows. cloud_id and updated_at keep their
// defaults here.
Result<GoodsReceipt> map_goods_receipt_row(const Statement& r) {
    GoodsReceipt g;
    ZTRY(read_goods_receipt_columns(r, false, g));
    return g;
}

// The counterpart for the 17 columns of kSyncGoodsReceiptColumns.
Result<GoodsReceipt> map_sync_goods_receipt_row(const Statement& r) {
    GoodsReceipt g;
    ZTRY(read_goods_receipt_columns(r, true, g));
    return g;
}

// The indexes 0 to 25 are written out and must match kSourcingRequestColumns; a column inserted in
// the middle means renumbering every read after it.
Result<SourcingRequest> map_sourcing_request_row(const Statement& r) {
    SourcingRequest s;
    s.id = ZTRY(r.get_i64(0));
    s.cloud_id = ZTRY(r.get_opt_i64(1));
    s.quote_id = ZTRY(r.get_opt_i64(2));
    s.quote_item_id = ZTRY(r.get_opt_i64(3));
    s.quote_code = ZTRY(r.get_text(4));
    s.catalog_item_id = ZTRY(r.get_opt_i64(5));
    s.sku = ZTRY(r.get_text(6));
    s.item_name = ZTRY(r.get_text(7));
    s.unit = ZTRY(r.get_text(8));
    s.requested_qty = ZTRY(r.get_f64(9));
    s.needed_by = ZTRY(r.get_text(10));
    // Only reading the text can fail the row; the parser's result is stored directly, with no
    // error to pass up.
    s.status = parse_sourcing_status(ZTRY(r.get_text(11)));
    s.supplier_id = ZTRY(r.get_opt_i64(12));
    s.supplier_name = ZTRY(r.get_text(13));
    s.cost_price = ZTRY(r.get_i64(14));
    s.vendor_quote_ref = ZTRY(r.get_text(15));
    // Blank text becomes an empty JSON list, so whoever parses the field later meets "[]" and not
    // an empty string.
    std::string quotes = ZTRY(r.get_text(16));
    s.vendor_quotes_json = is_blank(quotes) ? std::string("[]") : std::move(quotes);
    s.suggested_sell_price = ZTRY(r.get_i64(17));
    s.floor_price = ZTRY(r.get_i64(18));
    s.lead_time = ZTRY(r.get_text(19));
    s.price_valid_until = ZTRY(r.get_text(20));
    s.public_note = ZTRY(r.get_text(21));
    s.requested_by = ZTRY(r.get_text(22));
    s.responded_by = ZTRY(r.get_text(23));
    s.created_at = ZTRY(r.get_text(24));
    s.updated_at = ZTRY(r.get_text(25));
    return s;
}

Result<std::optional<GoodsReceipt>> next_goods_receipt_row(Statement& st) {
    return next_mapped_row(st, map_goods_receipt_row);
}
Result<std::optional<GoodsReceipt>> next_sync_goods_receipt_row(Statement& st) {
    return next_mapped_row(st, map_sync_goods_receipt_row);
}
// The sync reads payments through the ordinary mapper, so its statement selects
// kPaymentRecordColumns with no extra columns, unlike the goods receipts above.
Result<std::optional<PaymentRecord>> next_sync_payment_record_row(Statement& st) {
    return next_mapped_row(st, map_payment_record_row);
}
Result<std::optional<SyncTombstone>> next_deleted_record_row(Statement& st) {
    return next_mapped_row(st, [](const Statement& row) -> Result<SyncTombstone> {
        // Braced initializers run left to right, so the texts are read in column order, which must
        // also be the member order of SyncTombstone. All three are texts, so a swap would still
        // compile.
        return SyncTombstone{ZTRY(row.get_text(0)), ZTRY(row.get_text(1)), ZTRY(row.get_text(2))};
    });
}
Result<std::vector<SourcingRequest>> collect_sourcing_request_rows(Statement& st) {
    return collect_mapped_rows(st, map_sourcing_request_row);
}
Result<std::vector<GoodsReceipt>> collect_goods_receipt_rows(Statement& st) {
    return collect_mapped_rows(st, map_goods_receipt_row);
}
Result<SourcingRequest> query_row_sourcing_request(Connection& conn, std::string_view sql,
                                                   std::int64_t id) {
    return query_single_row(conn, sql, map_sourcing_request_row, id);
}

Result<std::optional<SalesOrderItem>> next_sales_order_item_row(Statement& st) {
    return next_mapped_row(st, map_sales_order_item_row);
}
Result<std::optional<DeliveryNoteItem>> next_delivery_note_item_row(Statement& st) {
    return next_mapped_row(st, map_delivery_note_item_row);
}
Result<std::optional<PurchaseOrderItem>> next_purchase_order_item_row(Statement& st) {
    return next_mapped_row(st, map_purchase_order_item_row);
}
Result<std::optional<RmaTicketItem>> next_rma_ticket_item_row(Statement& st) {
    return next_mapped_row(st, map_rma_ticket_item_row);
}

Result<std::vector<SalesOrderItem>> collect_sales_order_item_rows(Statement& st) {
    // The records are filled in place, like the payment list. Naming both template arguments picks
    // the one read_fields instance to pass as the reader.
    return collect_rows_into<SalesOrderItem>(st, read_fields<kSalesOrderItemFields, SalesOrderItem>);
}
Result<std::vector<DeliveryNoteItem>> collect_delivery_note_item_rows(Statement& st) {
    return collect_rows_into<DeliveryNoteItem>(st, read_fields<kDeliveryNoteItemFields, DeliveryNoteItem>);
}
Result<std::vector<PurchaseOrderItem>> collect_purchase_order_item_rows(Statement& st) {
    // This list goes through the mapper, which returns each record as a Result, instead of filling
    // it in place; the statement needs the same columns either way.
    return collect_mapped_rows(st, map_purchase_order_item_row);
}
Result<std::vector<PaymentAllocation>> collect_payment_allocation_rows(Statement& st) {
    return collect_mapped_rows(st, map_payment_allocation_row);
}
Result<std::vector<RmaTicketItem>> collect_rma_ticket_item_rows(Statement& st) {
    return collect_mapped_rows(st, map_rma_ticket_item_row);
}
Result<std::vector<SalesOrder>> collect_sales_order_rows(Statement& st) {
    return collect_rows_into<SalesOrder>(st, read_fields<kSalesOrderFields, SalesOrder>);
}
Result<std::vector<DeliveryNote>> collect_delivery_note_rows(Statement& st) {
    return collect_rows_into<DeliveryNote>(st, read_fields<kDeliveryNoteFields, DeliveryNote>);
}
Result<std::vector<PurchaseOrder>> collect_purchase_order_rows(Statement& st) {
    return collect_mapped_rows(st, map_purchase_order_row);
}
Result<std::vector<PaymentRecord>> collect_payment_record_rows(Statement& st, std::size_t expected) {
    // `expected` is only passed on for sizing; the rows themselves decide how many records come
    // back.
    return collect_rows_into<PaymentRecord>(st, read_payment_record_row, expected);
}
Result<std::vector<RmaTicket>> collect_rma_ticket_rows(Statement& st) {
    return collect_mapped_rows(st, map_rma_ticket_row);
}

Result<PaymentRecord> query_row_payment_record(Connection& conn, std::string_view sql,
                                               std::int64_t id) {
    // `sql` must select kPaymentRecordColumns, as the mapper reads by position; `id` fills its
    // single parameter.
    return query_single_row(conn, sql, map_payment_record_row, id);
}

Result<RmaTicket> query_row_rma_ticket(Connection& conn, std::string_view sql, std::int64_t id) {
    return query_single_row(conn, sql, map_rma_ticket_row, id);
}

}  // namespace zarem::db
