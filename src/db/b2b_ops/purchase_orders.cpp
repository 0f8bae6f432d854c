/*
 * Creates purchase orders, stores the supplier's invoice data on them, and reads them back with
 * supplier and lines. Creation goes through the role, the AP due date, the supplier and the
 * deposit gates, then asks for an order code, completes the lines from the catalog, inserts the
 * header and its lines, and reads the result back on the same connection. The list readers share
 * one in-memory join fed by three SQL texts, while a single order has its own reader. Functions
 * given a Connection work inside whatever lock and transaction the caller holds; those given a
 * SharedDatabase take the lock themselves.
 */
#include "db/b2b_ops/purchase_orders.h"

#include "db/b2b_ops/ap_transaction_writes.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/po_deposit_gate.h"
#include "db/b2b_ops/po_line_completion.h"
#include "db/business_records.h"
#include "db/document_codes.h"
#include "db/row_reads.h"
#include "db/suppliers.h"
#include "models/money.h"
#include "models/permissions.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using db::Connection;

// An empty company_name is turned into NULL by NULLIF, so COALESCE falls back to name; a NULL
// company_name does the same.
constexpr std::string_view kSupplierForOrderSql =
    "SELECT COALESCE(NULLIF(company_name, ''), name), default_vat_percent FROM suppliers "
    "WHERE id = ?1";
// The placeholders follow the argument order of the execute call in create_purchase_order, so a
// new column must be added in both places. A new order starts with a blank invoice number and
// nothing paid.
constexpr std::string_view kInsertOrderSql =
    "INSERT INTO purchase_orders (po_code, supplier_id, supplier_name, status, order_date, "
    "expected_date, vendor_invoice_no, total_amount, ap_paid_amount, ap_due_date, note, "
    "created_by_id, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, '', ?7, 0, ?8, ?9, ?10, ?11, ?12)";
constexpr std::string_view kVendorInvoiceSql =
    "UPDATE purchase_orders SET vendor_invoice_no = ?1, ap_due_date = ?2, updated_at = ?3 "
    "WHERE id = ?4";
// The CASE floors each line at 0 before the sum, so an over-received line cannot hide what another
// still expects. With one line ordered 10 and received 12, and another ordered 5, received 2 and
// rejected 1, the item gets 0 + 2 = 2; a plain difference of sums would give 0. Lines without a
// catalog item have no key to report under and are left out.
constexpr std::string_view kIncomingQtySql =
    "SELECT poi.catalog_item_id, "
    "SUM(CASE WHEN poi.ordered_qty > poi.received_qty + poi.rejected_qty "
    "THEN poi.ordered_qty - poi.received_qty - poi.rejected_qty "
    "ELSE 0.0 END) AS incoming_qty "
    "FROM purchase_order_items poi "
    "INNER JOIN purchase_orders po ON po.id = poi.po_id "
    "WHERE po.status IN ('ordered', 'partially_received') "
    "AND poi.catalog_item_id IS NOT NULL "
    "GROUP BY poi.catalog_item_id";

// Gives a column list as a std::string so that + can join it to the literals around it.
std::string cols(std::string_view columns) { return std::string(columns); }

// Built on the first call and kept for the rest of the process, so the returned reference stays
// valid. The other static query texts here work the same way.
const std::string& order_by_id_sql() {
    static const std::string s =
        "SELECT " + cols(db::kPurchaseOrderColumns) + " FROM purchase_orders WHERE id = ?1";
    return s;
}
const std::string& lines_of_order_sql() {
    static const std::string s = "SELECT " + cols(db::kPurchaseOrderItemColumns) +
                                 " FROM purchase_order_items WHERE po_id = ?1 ORDER BY id ASC";
    return s;
}
const std::string& all_orders_sql() {
    static const std::string s =
        "SELECT " + cols(db::kPurchaseOrderColumns) + " FROM purchase_orders ORDER BY id DESC";
    return s;
}

// The three statements behind a list of bundles: the headers (newest first),
// the suppliers they may name, and their lines by order then id.
struct BundleQueries {
    // load_bundles binds the same optional value to all three statements, so in one set either all
    // three use ?1 or none does; binding a parameter a statement lacks is an error in SQLite.
    std::string headers;
    std::string suppliers;
    std::string lines;
};

const BundleQueries& all_bundles_queries() {
    static const BundleQueries q{
        all_orders_sql(),
        "SELECT " + cols(db::kSupplierColumns) + " FROM suppliers",
        "SELECT " + cols(db::kPurchaseOrderItemColumns) +
            " FROM purchase_order_items ORDER BY po_id ASC, id ASC"};
    return q;
}

// ?1 is the sales order: the orders with a line bought for one of its lines.
const BundleQueries& sales_order_bundles_queries() {
    static const BundleQueries q = [] {
        // This subquery is embedded in all three statements, so headers, suppliers and lines cover
        // the same orders. It selects orders, not lines: an order with one line for this sales
        // order and two for stock comes back with all three lines.
        const std::string ids =
            "SELECT DISTINCT poi.po_id FROM purchase_order_items poi "
            "INNER JOIN sales_order_items soi ON soi.id = poi.sales_order_item_id "
            "WHERE soi.so_id = ?1";
        return BundleQueries{
            "SELECT " + cols(db::kPurchaseOrderColumns) + " FROM purchase_orders WHERE id IN (" +
                ids + ") ORDER BY id DESC",
            "SELECT " + cols(db::kSupplierColumns) +
                " FROM suppliers WHERE id IN (SELECT supplier_id FROM purchase_orders WHERE id IN (" +
                ids + "))",
            "SELECT " + cols(db::kPurchaseOrderItemColumns) +
                " FROM purchase_order_items WHERE po_id IN (" + ids + ") ORDER BY po_id ASC, id ASC"};
    }();
    return q;
}

// ?1 is the supplier: its own orders only, so a ledger of one supplier does
// not read every order of the file.
const BundleQueries& supplier_bundles_queries() {
    static const BundleQueries q{
        "SELECT " + cols(db::kPurchaseOrderColumns) + " FROM purchase_orders WHERE supplier_id = ?1 "
            "ORDER BY id DESC",
        "SELECT " + cols(db::kSupplierColumns) + " FROM suppliers WHERE id = ?1",
        "SELECT " + cols(db::kPurchaseOrderItemColumns) +
            " FROM purchase_order_items WHERE po_id IN (SELECT id FROM purchase_orders WHERE supplier_id = ?1) "
            "ORDER BY po_id ASC, id ASC"};
    return q;
}

// Headers, suppliers and lines joined in memory through maps by id.
Result<std::vector<PurchaseOrderBundle>> load_bundles(Connection& conn, const BundleQueries& q,
                                                      std::optional<std::int64_t> param) {
    // Prepares one of the three texts and binds the id when there is one; the unfiltered list
    // passes none.
    auto prepare = [&](const std::string& sql) -> Result<db::Statement> {
        auto st = ZTRY(conn.prepare(sql));
        if (param) ZTRY(st.bind(1, *param));
        return st;
    };
    std::vector<PurchaseOrderBundle> out;
    {
        auto st = ZTRY(prepare(q.headers));
        for (auto& order : ZTRY(db::collect_purchase_order_rows(st)))
            out.push_back(PurchaseOrderBundle{std::move(order), std::nullopt, {}});
    }
    // With no headers there is nothing to attach, so the supplier and line queries are skipped.
    if (out.empty()) return out;

    std::unordered_map<std::int64_t, Supplier> suppliers;
    {
        auto st = ZTRY(prepare(q.suppliers));
        for (auto& s : ZTRY(db::collect_supplier_rows(st))) {
            // The key is copied out first, so it does not depend on a record that the same call
            // moves from.
            const std::int64_t id = s.id;
            suppliers.emplace(id, std::move(s));
        }
    }
    std::unordered_map<std::int64_t, std::vector<PurchaseOrderItem>> lines;
    {
        auto st = ZTRY(prepare(q.lines));
        while (auto line = ZTRY(db::next_purchase_order_item_row(st))) {
            const std::int64_t po_id = line->po_id;
            // Appending keeps the row order of the query, which sorts by id within an order, so
            // items need no sorting later.
            lines[po_id].push_back(std::move(*line));
        }
    }
    for (auto& b : out) {
        // The supplier is copied because several orders may share it, while the lines are moved
        // because they belong to one order. An id with no supplier row leaves the supplier empty,
        // and an order without lines keeps an empty list.
        if (b.order.supplier_id) {
            auto s = suppliers.find(*b.order.supplier_id);
            if (s != suppliers.end()) b.supplier = s->second;
        }
        auto l = lines.find(b.order.id);
        if (l != lines.end()) b.items = std::move(l->second);
    }
    return out;
}

// Clamps while the value is still 64 bits wide, so a huge number cannot wrap in the narrowing
// cast: 120 becomes 100 and -5 becomes 0.
std::int32_t clamp_percent(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 100));
}

Status require_manage_po_permission(const Actor& actor) {
    if (!procurement_permissions_for_role(actor.role).can_manage_po)
        return fail(kManagePurchaseOrderNotAllowedMessage);
    return {};
}

// The supplier's invoice and AP due date: the procurement AP right or the
// finance record right (the same roles today).
Status require_vendor_invoice_permission(const Actor& actor) {
    // Either right is enough; the refusal needs both to be missing.
    if (!procurement_permissions_for_role(actor.role).can_record_ap &&
        !finance_permissions_for_role(actor.role).can_record)
        return fail(kVendorInvoiceNotAllowedMessage);
    return {};
}

// The AP due date is compared as text by the payables aging, so it is either
// blank or a real YYYY-MM-DD day.
Result<std::string> checked_due_date(std::string_view text) {
    // Callers must store the returned text, not their input, because only the result is trimmed.
    // Spaces alone become blank and pass.
    std::string due = trim_text(text);
    if (!due.empty() && !is_calendar_date_text(due))
        return fail(fmt::format("Hạn thanh toán AP không hợp lệ: {}", due));
    return due;
}

// A line bought for a sales order must wait for that order's deposit, unless
// it is covered within the bank-fee tolerance or a manager approved an
// exception. Only the two deposit columns and the approver are read.
Status check_deposit_gate(Connection& conn, std::int64_t so_item_id, std::int64_t tolerance,
                          std::size_t line_number) {
    const std::optional<SoDepositRow> row = ZTRY(read_so_deposit_row(conn, so_item_id));
    if (!row)
        // The line would fail on its reference to the order line anyway;
        // say which line instead of the database's constraint text.
        return fail(fmt::format("Không tìm thấy dòng đơn hàng (SO item #{}) của dòng PO #{}",
                                so_item_id, line_number));
    if (!so_deposit_blocks(*row, tolerance, false)) return {};
    return fail(fmt::format(
        "Cổng Tài chính chặn tạo PO: Đơn hàng {} chưa đủ cọc ({}/{} đ) và chưa được duyệt ngoại lệ "
        "(credit_override).",
        row->so_code, money_message_text(row->deposit_paid), money_message_text(row->deposit_required)));
}

}  // namespace

Result<PurchaseOrderBundle> create_purchase_order(db::Connection& conn, const Actor& actor,
                                                  const NewPurchaseOrder& order,
                                                  std::string_view status) {
    ZTRY(require_manage_po_permission(actor));
    if (order.lines.empty()) return fail("Đơn mua hàng (PO) phải có ít nhất 1 dòng vật tư");
    const std::string due_date = ZTRY(checked_due_date(order.ap_due_date));

    std::string supplier_name;
    std::int32_t default_vat = 10;
    {
        auto st = ZTRY(conn.prepare(kSupplierForOrderSql));
        ZTRY(st.bind(1, order.supplier_id));
        if (!ZTRY(st.step()))
            return fail(fmt::format("Không tìm thấy nhà cung cấp (ID #{})", order.supplier_id));
        supplier_name = ZTRY(st.get_text(0));
        // A NULL percentage counts as 10. This default is handed to the completion of every line
        // below.
        default_vat = clamp_percent(ZTRY(st.get_opt_i64(1)).value_or(10));
    }
    const SalesPolicy policy = ZTRY(load_sales_policy(conn));
    // A negative tolerance counts as 0, so the setting can never demand more than the required
    // deposit.
    const std::int64_t tolerance = std::max<std::int64_t>(policy.bank_fee_tolerance_vnd, 0);

    // All quantities and deposit gates are judged before an order code is requested or a line
    // completed.
    for (std::size_t i = 0; i < order.lines.size(); ++i) {
        const NewPurchaseOrderLine& line = order.lines[i];
        // The comparison alone would let positive infinity through, so finiteness is tested as
        // well; NaN is refused too.
        if (!std::isfinite(line.ordered_qty) || !(line.ordered_qty > kZeroQtyEpsilon))
            return fail("Số lượng đặt mua phải lớn hơn 0");
        if (line.sales_order_item_id)
            ZTRY(check_deposit_gate(conn, *line.sales_order_item_id, tolerance, i + 1));
    }

    const std::string po_code = ZTRY(db::next_document_code(conn, db::DocumentKind::PurchaseOrder));
    // The stamps use different clocks: created_at is local time and updated_at is UTC, so the two
    // must not be compared as text.
    const std::string today = today_date_text();
    const std::string updated_at = utc_now_rfc3339();
    const std::string created_at = now_local_datetime_text();

    std::vector<CompletedPoLine> lines;
    lines.reserve(order.lines.size());
    std::int64_t total = 0;
    for (std::size_t i = 0; i < order.lines.size(); ++i) {
        CompletedPoLine l = ZTRY(complete_po_line_from_catalog(conn, order.lines[i], default_vat, i + 1));
        // VAT is rounded per line and then added, so the total may differ slightly from VAT taken
        // on the whole sum. A line of 1,000,000 at 10 percent adds 1,100,000. Saturating addition
        // stops at the limit instead of overflowing.
        total = add_money_saturating(
            total, add_money_saturating(l.line_total,
                                        percent_of_amount_rounded(l.line_total, l.vat_percent)));
        lines.push_back(std::move(l));
    }

    const std::string stored_status = status == "draft" ? "draft" : "ordered";
    ZTRY(conn.execute(kInsertOrderSql, po_code, order.supplier_id, supplier_name, stored_status,
                      today, trim_text(order.expected_date), total, due_date,
                      trim_text(order.note), trim_text(order.created_by_id), created_at,
                      updated_at));
    // Must be read before the lines go in, since each line insert replaces the connection's last
    // row id.
    const std::int64_t po_id = conn.last_insert_rowid();
    {
        auto st = ZTRY(conn.prepare(kInsertPoLineSql));
        for (const CompletedPoLine& l : lines) {
            // The one prepared statement serves every line, and SQLite refuses new bindings on a
            // statement that has run and was not reset.
            st.reset();
            ZTRY(st.bind_all(po_id, l.catalog_item_id, l.sales_order_item_id, l.sku, l.item_name,
                             l.unit, l.ordered_qty, l.unit_cost, l.line_total,
                             static_cast<std::int64_t>(l.vat_percent)));
            ZTRY(st.run());
        }
    }

    // Reading on the same connection sees the rows just inserted, although the caller has not
    // committed yet.
    auto created = ZTRY(load_purchase_order_with_supplier(conn, po_id));
    if (!created) return fail("Không thể đọc lại đơn mua hàng vừa tạo");
    return std::move(*created);
}

Result<std::optional<PurchaseOrderBundle>> load_purchase_order_with_supplier(db::Connection& conn,
                                                                             std::int64_t po_id) {
    auto header = db::query_single_row(conn, order_by_id_sql(), db::map_purchase_order_row, po_id);
    if (!header) {
        // A missing order is a normal, empty result; other database errors are passed on as
        // errors.
        if (db::is_no_rows_error(header.error())) return std::optional<PurchaseOrderBundle>{};
        return std::unexpected(std::move(header).error());
    }
    PurchaseOrderBundle b{std::move(*header), std::nullopt, {}};
    if (b.order.supplier_id) {
        auto supplier = db::query_row_supplier(conn, db::kSupplierByIdSql, *b.order.supplier_id);
        if (supplier)
            b.supplier = std::move(*supplier);
        else if (!db::is_no_rows_error(supplier.error()))
            return std::unexpected(std::move(supplier).error());
    }
    auto st = ZTRY(conn.prepare(lines_of_order_sql()));
    ZTRY(st.bind(1, po_id));
    b.items = ZTRY(db::collect_purchase_order_item_rows(st));
    return std::optional<PurchaseOrderBundle>(std::move(b));
}

Result<std::vector<PurchaseOrder>> list_purchase_orders(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(all_orders_sql()));
    return db::collect_purchase_order_rows(st);
}

Result<std::vector<PurchaseOrderBundle>> list_purchase_orders_with_items(
    const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    // The three queries run under one lock, so a writer going through the same shared database
    // cannot change orders between them.
    return load_bundles(*db, all_bundles_queries(), std::nullopt);
}

Result<std::vector<PurchaseOrderBundle>> load_purchase_orders_for_sales_order(db::Connection& conn,
                                                                              std::int64_t so_id) {
    return load_bundles(conn, sales_order_bundles_queries(), so_id);
}

Result<std::vector<PurchaseOrderBundle>> load_purchase_orders_for_supplier(db::Connection& conn,
                                                                           std::int64_t supplier_id) {
    return load_bundles(conn, supplier_bundles_queries(), supplier_id);
}

// Neither locks nor commits, so it can be one step of a larger transaction. It checks role and
// date itself and does not rely on the caller having done so.
Status update_po_vendor_invoice_in_transaction(db::Connection& conn, const Actor& actor,
                                               std::int64_t po_id, std::string_view vendor_invoice_no,
                                               std::string_view ap_due_date) {
    ZTRY(require_vendor_invoice_permission(actor));
    const std::string due_date = ZTRY(checked_due_date(ap_due_date));
    const std::string now = utc_now_rfc3339();
    const int changed =
        ZTRY(conn.execute(kVendorInvoiceSql, trim_text(vendor_invoice_no), due_date, now, po_id));
    // SQLite counts matched rows even when the new values equal the old ones, so 0 means the order
    // does not exist, not that nothing differed.
    if (changed == 0) return fail(fmt::format("Không tìm thấy đơn mua hàng (PO ID #{})", po_id));
    return {};
}

Status update_po_vendor_invoice(const db::SharedDatabase& shared, const Actor& actor,
                                std::int64_t po_id, std::string_view vendor_invoice_no,
                                std::string_view ap_due_date) {
    // The same two checks run again inside the transaction; doing them here first lets a refusal
    // return without waiting for the lock.
    ZTRY(require_vendor_invoice_permission(actor));
    ZTRY(checked_due_date(ap_due_date));

    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    ZTRY(update_po_vendor_invoice_in_transaction(*db, actor, po_id, vendor_invoice_no, ap_due_date));
    ZTRY(tx.commit());
    return {};
}

Result<std::unordered_map<std::int64_t, double>> load_incoming_qty_by_item(
    const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(kIncomingQtySql));
    std::unordered_map<std::int64_t, double> out;
    while (ZTRY(st.step())) {
        const std::int64_t item = ZTRY(st.get_i64(0));
        const double qty = ZTRY(st.get_f64(1));
        // Grouping yields one row per item, so emplace never meets a duplicate key. The threshold
        // also drops tiny remainders left by floating-point subtraction.
        if (qty > kZeroQtyEpsilon) out.emplace(item, qty);
    }
    return out;
}

}  // namespace zarem::b2b
