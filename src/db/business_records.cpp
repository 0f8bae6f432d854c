#include "db/business_records.h"

#include <sqlite3.h>

#include "utils/text.h"

namespace zarem::db {

namespace {

// Each reader fills the list's own element: long lists read every row, and
// one copy of each text is all they need.
Status read_sales_order_row_into(const Statement& r, SalesOrder& o) {
    return read_fields<kSalesOrderFields>(r, o);
}

}  // namespace

Result<SalesOrder> map_sales_order_row(const Statement& r) {
    SalesOrder o;
    ZTRY(read_sales_order_row_into(r, o));
    return o;
}

namespace {

Status read_sales_order_item_row_into(const Statement& r, SalesOrderItem& l) {
    return read_fields<kSalesOrderItemFields>(r, l);
}

}  // namespace

Result<SalesOrderItem> map_sales_order_item_row(const Statement& r) {
    SalesOrderItem l;
    ZTRY(read_sales_order_item_row_into(r, l));
    return l;
}

namespace {

Status read_delivery_note_row_into(const Statement& r, DeliveryNote& n) {
    n.id = ZTRY(r.get_i64(0));
    n.cloud_id = ZTRY(r.get_opt_i64(1));
    ZTRY(read_text_into(r, 2, n.dn_code));
    n.so_id = ZTRY(r.get_i64(3));
    ZTRY(read_text_into(r, 4, n.so_code));
    n.customer_id = ZTRY(r.get_opt_i64(5));
    ZTRY(read_text_into(r, 6, n.customer_name));
    ZTRY(read_text_into(r, 7, n.delivery_date));
    ZTRY(read_text_into(r, 8, n.receiver_name));
    ZTRY(read_text_into(r, 9, n.status));
    ZTRY(read_text_into(r, 10, n.einvoice_no));
    ZTRY(read_text_into(r, 11, n.einvoice_date));
    ZTRY(read_text_into(r, 12, n.note));
    ZTRY(read_text_into(r, 13, n.created_by_id));
    ZTRY(read_text_into(r, 14, n.created_at));
    ZTRY(read_text_into(r, 15, n.updated_at));
    return {};
}

}  // namespace

Result<DeliveryNote> map_delivery_note_row(const Statement& r) {
    DeliveryNote n;
    ZTRY(read_delivery_note_row_into(r, n));
    return n;
}

namespace {

Status read_delivery_note_item_row_into(const Statement& r, DeliveryNoteItem& l) {
    l.id = ZTRY(r.get_i64(0));
    l.dn_id = ZTRY(r.get_i64(1));
    l.so_item_id = ZTRY(r.get_i64(2));
    l.catalog_item_id = ZTRY(r.get_opt_i64(3));
    ZTRY(read_text_into(r, 4, l.sku));
    ZTRY(read_text_into(r, 5, l.item_name));
    ZTRY(read_text_into(r, 6, l.unit));
    l.ordered_qty = ZTRY(r.get_f64(7));
    l.delivered_qty = ZTRY(r.get_f64(8));
    l.returned_qty = ZTRY(r.get_f64(9));
    l.actual_unit_cost = ZTRY(r.get_i64(10));
    std::string serials = ZTRY(r.get_text(11));
    l.serial_numbers = is_blank(serials) ? std::string("[]") : std::move(serials);
    return {};
}

}  // namespace

Result<DeliveryNoteItem> map_delivery_note_item_row(const Statement& r) {
    DeliveryNoteItem l;
    ZTRY(read_delivery_note_item_row_into(r, l));
    return l;
}

Result<PurchaseOrder> map_purchase_order_row(const Statement& r) {
    PurchaseOrder p;
    p.id = ZTRY(r.get_i64(0));
    p.cloud_id = ZTRY(r.get_opt_i64(1));
    p.po_code = ZTRY(r.get_text(2));
    p.supplier_id = ZTRY(r.get_opt_i64(3));
    p.supplier_name = ZTRY(r.get_text(4));
    p.status = ZTRY(r.get_text(5));
    p.order_date = ZTRY(r.get_text(6));
    p.expected_date = ZTRY(r.get_text(7));
    p.vendor_invoice_no = ZTRY(r.get_text(8));
    p.total_amount = ZTRY(r.get_i64(9));
    p.ap_paid_amount = ZTRY(r.get_i64(10));
    p.ap_due_date = ZTRY(r.get_text(11));
    p.note = ZTRY(r.get_text(12));
    p.created_by_id = ZTRY(r.get_text(13));
    p.created_at = ZTRY(r.get_text(14));
    p.updated_at = ZTRY(r.get_text(15));
    return p;
}

Result<PurchaseOrderItem> map_purchase_order_item_row(const Statement& r) {
    PurchaseOrderItem l;
    l.id = ZTRY(r.get_i64(0));
    l.po_id = ZTRY(r.get_i64(1));
    l.catalog_item_id = ZTRY(r.get_opt_i64(2));
    l.sales_order_item_id = ZTRY(r.get_opt_i64(3));
    l.sku = ZTRY(r.get_text(4));
    l.item_name = ZTRY(r.get_text(5));
    l.unit = ZTRY(r.get_text(6));
    l.ordered_qty = ZTRY(r.get_f64(7));
    l.received_qty = ZTRY(r.get_f64(8));
    l.rejected_qty = ZTRY(r.get_f64(9));
    l.unit_cost = ZTRY(r.get_i64(10));
    l.line_total = ZTRY(r.get_i64(11));
    l.vat_percent = i32_or(r, 12, 0);
    return l;
}

namespace {

// A text column straight into its field, the value fetched once: on a list
// of 100,000 vouchers a temporary string and three column calls per text
// were most of the reader's cost. Anything but a short text takes the
// statement's own read, with its type check and length limit.
constexpr std::size_t kShortText = 4096;

Status read_text(const Statement& r, int i, std::string& into) {
    sqlite3_value* v = sqlite3_column_value(r.raw(), i);
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
        if (n <= kShortText) {
            into.assign(p ? p : "", p ? n : 0);
            return {};
        }
    }
    into = ZTRY(r.get_text(i));
    return {};
}

void read_text_or(const Statement& r, int i, std::string& into) {
    sqlite3_value* v = sqlite3_column_value(r.raw(), i);
    if (sqlite3_value_type(v) != SQLITE_TEXT) {
        into.clear();
        return;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    into.assign(p ? p : "", p ? static_cast<std::size_t>(sqlite3_value_bytes(v)) : 0);
}

}  // namespace

// Reads into a record already in its list, so long lists move no records;
// each text goes straight into its field.
Status read_payment_record_row(const Statement& r, PaymentRecord& p) {
    p.id = ZTRY(r.get_i64(0));
    p.cloud_id = ZTRY(r.get_opt_i64(1));
    ZTRY(read_text(r, 2, p.direction));
    ZTRY(read_text(r, 3, p.ref_type));
    p.ref_id = ZTRY(r.get_i64(4));
    ZTRY(read_text(r, 5, p.ref_code));
    p.partner_id = ZTRY(r.get_opt_i64(6));
    ZTRY(read_text(r, 7, p.partner_name));
    p.amount = ZTRY(r.get_i64(8));
    ZTRY(read_text(r, 9, p.payment_date));
    ZTRY(read_text(r, 10, p.method));
    ZTRY(read_text(r, 11, p.bank_ref));
    ZTRY(read_text(r, 12, p.note));
    ZTRY(read_text(r, 13, p.confirmed_by));
    ZTRY(read_text(r, 14, p.event_id));
    ZTRY(read_text(r, 15, p.created_at));
    ZTRY(read_text(r, 16, p.updated_at));
    // A payment whose status was never written (older files, blank cloud
    // rows) is a posted payment; any other text is kept as stored so the
    // void test sees exactly what the row says.
    read_text_or(r, 17, p.status);
    if (is_blank(p.status)) p.status.assign("posted");
    read_text_or(r, 18, p.void_reason);
    read_text_or(r, 19, p.voided_by);
    read_text_or(r, 20, p.voided_at);
    read_text_or(r, 21, p.expense_category);
    return {};
}

Result<PaymentRecord> map_payment_record_row(const Statement& r) {
    PaymentRecord p;
    ZTRY(read_payment_record_row(r, p));
    return p;
}

Result<PaymentAllocation> map_payment_allocation_row(const Statement& r) {
    PaymentAllocation a;
    a.id = ZTRY(r.get_i64(0));
    a.payment_id = ZTRY(r.get_i64(1));
    a.ref_type = ZTRY(r.get_text(2));
    a.ref_id = ZTRY(r.get_i64(3));
    a.allocated_amount = ZTRY(r.get_i64(4));
    a.created_at = ZTRY(r.get_text(5));
    return a;
}

Result<RmaTicket> map_rma_ticket_row(const Statement& r) {
    RmaTicket t;
    t.id = ZTRY(r.get_i64(0));
    t.cloud_id = ZTRY(r.get_opt_i64(1));
    t.rma_code = ZTRY(r.get_text(2));
    t.ticket_type = ZTRY(r.get_text(3));
    t.so_id = ZTRY(r.get_opt_i64(4));
    t.so_code = ZTRY(r.get_text(5));
    t.dn_id = ZTRY(r.get_opt_i64(6));
    t.dn_code = ZTRY(r.get_text(7));
    t.customer_id = ZTRY(r.get_opt_i64(8));
    t.customer_name = ZTRY(r.get_text(9));
    t.supplier_id = ZTRY(r.get_opt_i64(10));
    t.supplier_name = ZTRY(r.get_text(11));
    t.catalog_item_id = ZTRY(r.get_opt_i64(12));
    t.sku = ZTRY(r.get_text(13));
    t.item_name = ZTRY(r.get_text(14));
    t.serial_no = ZTRY(r.get_text(15));
    t.qty = ZTRY(r.get_f64(16));
    t.swap_serial_no = ZTRY(r.get_text(17));
    t.status = ZTRY(r.get_text(18));
    t.credit_note_amount = ZTRY(r.get_i64(19));
    t.note = ZTRY(r.get_text(20));
    t.created_by_id = ZTRY(r.get_text(21));
    t.created_at = ZTRY(r.get_text(22));
    t.updated_at = ZTRY(r.get_text(23));
    // The vendor columns came late; files written before them may hold
    // anything there, so they never stop a list.
    t.hold_released = r.i64_or(24, 0);
    t.closure_outcome = r.text_or(25, "");
    t.vendor_supplier_id = opt_i64_or_none(r, 26);
    t.vendor_sent_date = r.text_or(27, "");
    t.vendor_tracking_note = r.text_or(28, "");
    t.vendor_ap_credit_amount = r.i64_or(29, 0);
    return t;
}

Result<RmaTicketItem> map_rma_ticket_item_row(const Statement& r) {
    RmaTicketItem l;
    l.id = ZTRY(r.get_i64(0));
    l.rma_id = ZTRY(r.get_i64(1));
    l.dn_item_id = ZTRY(r.get_opt_i64(2));
    l.catalog_item_id = ZTRY(r.get_opt_i64(3));
    l.sku = ZTRY(r.get_text(4));
    l.item_name = ZTRY(r.get_text(5));
    l.unit = ZTRY(r.get_text(6));
    l.qty = ZTRY(r.get_f64(7));
    l.condition = ZTRY(r.get_text(8));
    l.unit_refund_price = ZTRY(r.get_i64(9));
    l.serial_text = ZTRY(r.get_text(10));
    return l;
}

namespace {

// The goods-receipt columns in order; the sync's form adds cloud_id as the
// second column and updated_at as the last.
Status read_goods_receipt_columns(const Statement& r, bool with_cloud_id, GoodsReceipt& g) {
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
    g.lines_json = ZTRY(r.get_text(c++));
    // A snapshot that does not parse lists the receipt without lines.
    g.lines = parse_goods_receipt_lines_json(g.lines_json)
                  .value_or(std::vector<GoodsReceiptLineSnapshot>{});
    g.total_received_qty = ZTRY(r.get_f64(c++));
    g.total_rejected_qty = ZTRY(r.get_f64(c++));
    g.total_received_value = ZTRY(r.get_i64(c++));
    g.landed_cost = r.i64_or(c++, 0);
    g.batch_code = r.text_or(c++, "");
    g.created_at = ZTRY(r.get_text(c++));
    if (with_cloud_id) g.updated_at = r.text_or(c++, "");
    return {};
}

}  // namespace

Result<GoodsReceipt> map_goods_receipt_row(const Statement& r) {
    GoodsReceipt g;
    ZTRY(read_goods_receipt_columns(r, false, g));
    return g;
}

Result<GoodsReceipt> map_sync_goods_receipt_row(const Statement& r) {
    GoodsReceipt g;
    ZTRY(read_goods_receipt_columns(r, true, g));
    return g;
}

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
    s.status = parse_sourcing_status(ZTRY(r.get_text(11)));
    s.supplier_id = ZTRY(r.get_opt_i64(12));
    s.supplier_name = ZTRY(r.get_text(13));
    s.cost_price = ZTRY(r.get_i64(14));
    s.vendor_quote_ref = ZTRY(r.get_text(15));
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
Result<std::optional<PaymentRecord>> next_sync_payment_record_row(Statement& st) {
    return next_mapped_row(st, map_payment_record_row);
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
    return collect_rows_into<SalesOrderItem>(st, read_sales_order_item_row_into);
}
Result<std::vector<DeliveryNoteItem>> collect_delivery_note_item_rows(Statement& st) {
    return collect_rows_into<DeliveryNoteItem>(st, read_delivery_note_item_row_into);
}
Result<std::vector<PurchaseOrderItem>> collect_purchase_order_item_rows(Statement& st) {
    return collect_mapped_rows(st, map_purchase_order_item_row);
}
Result<std::vector<PaymentAllocation>> collect_payment_allocation_rows(Statement& st) {
    return collect_mapped_rows(st, map_payment_allocation_row);
}
Result<std::vector<RmaTicketItem>> collect_rma_ticket_item_rows(Statement& st) {
    return collect_mapped_rows(st, map_rma_ticket_item_row);
}
Result<std::vector<SalesOrder>> collect_sales_order_rows(Statement& st) {
    return collect_rows_into<SalesOrder>(st, read_sales_order_row_into);
}
Result<std::vector<DeliveryNote>> collect_delivery_note_rows(Statement& st) {
    return collect_rows_into<DeliveryNote>(st, read_delivery_note_row_into);
}
Result<std::vector<PurchaseOrder>> collect_purchase_order_rows(Statement& st) {
    return collect_mapped_rows(st, map_purchase_order_row);
}
Result<std::vector<PaymentRecord>> collect_payment_record_rows(Statement& st, std::size_t expected) {
    return collect_rows_into<PaymentRecord>(st, read_payment_record_row, expected);
}
Result<std::vector<RmaTicket>> collect_rma_ticket_rows(Statement& st) {
    return collect_mapped_rows(st, map_rma_ticket_row);
}

Result<PaymentRecord> query_row_payment_record(Connection& conn, std::string_view sql,
                                               std::int64_t id) {
    return query_single_row(conn, sql, map_payment_record_row, id);
}

Result<RmaTicket> query_row_rma_ticket(Connection& conn, std::string_view sql, std::int64_t id) {
    return query_single_row(conn, sql, map_rma_ticket_row, id);
}

}  // namespace zarem::db
