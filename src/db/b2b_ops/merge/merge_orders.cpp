// Sales orders, purchase orders, goods receipts and delivery notes of a
// merged file, each known by its document code.
#include <algorithm>

#include <fmt/format.h>

#include "db/b2b_ops/merge/merge_context.h"
#include "utils/text.h"

namespace zarem::db::merge {
namespace {

// Copies sales orders, purchase orders, goods receipts and delivery notes from a source database
// into a target one, all through one shared import context. For orders and notes, a code decision
// either links the document to a local row or inserts it, under a fresh code when needed. Each
// file id that gets a local row is recorded in the context's maps, and later steps translate their
// references through them. So sales orders must run before purchase orders and delivery notes, and
// purchase orders before goods receipts. The customer, supplier, quote and catalog maps are only
// read here and must be filled beforehand. No transaction is begun or committed, so what remains
// after a failure is up to the caller.
constexpr std::string_view kLocalSalesOrdersSql =
    "SELECT id, so_code, customer_id FROM sales_orders ORDER BY id ASC";
// Same column shape as the other two local queries: id, document code, partner id. load_code_index
// reads all three by position, so a reordered column would put the wrong value in the index.
constexpr std::string_view kLocalPurchaseOrdersSql =
    "SELECT id, po_code, supplier_id FROM purchase_orders ORDER BY id ASC";
constexpr std::string_view kLocalDeliveryNotesSql =
    "SELECT id, dn_code, customer_id FROM delivery_notes ORDER BY id ASC";

// The column order is a contract with read_sales_order, which reads positions 0 to 23. A column
// added in the middle shifts every later index there.
constexpr std::string_view kSourceSalesOrdersSql =
    "SELECT id, so_code, quote_id, quote_code, customer_id, customer_name, customer_po_no, status, "
    "deposit_required, deposit_paid, deposit_status, paid_amount, credit_override_by, "
    "credit_override_reason, reservation_expires_at, subtotal, discount_amount, vat_amount, "
    "total_amount, note, created_by_id, created_by_name, created_at, updated_at "
    "FROM sales_orders ORDER BY id ASC";
constexpr std::string_view kSourceSalesOrderLinesSql =
    "SELECT id, quote_item_id, catalog_item_id, sku, item_name, unit, ordered_qty, reserved_qty, "
    "delivered_qty, invoiced_qty, unit_price, net_unit_price, estimated_cost_price, vat_percent, "
    "line_total FROM sales_order_items WHERE so_id = ?1 ORDER BY id ASC";
// Fetches just what is needed to pair lines of a linked order. The id order matters, because the
// pairing falls back to the line's position when neither sku nor name agrees.
constexpr std::string_view kLocalSalesOrderLinesSql =
    "SELECT id, sku, item_name FROM sales_order_items WHERE so_id = ?1 ORDER BY id ASC";
// Takes 23 values, one fewer than the source query yields, because the file's id is left out and
// the target assigns its own.
constexpr std::string_view kInsertSalesOrderSql =
    "INSERT INTO sales_orders (so_code, quote_id, quote_code, customer_id, customer_name, "
    "customer_po_no, status, deposit_required, deposit_paid, deposit_status, paid_amount, "
    "credit_override_by, credit_override_reason, reservation_expires_at, subtotal, "
    "discount_amount, vat_amount, total_amount, note, created_by_id, created_by_name, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
    "?17, ?18, ?19, ?20, ?21, ?22, ?23)";
// Here ?1 is the new local order id, and the two ids after it must already be translated. The
// remaining columns follow the order of the source line query.
constexpr std::string_view kInsertSalesOrderLineSql =
    "INSERT INTO sales_order_items (so_id, quote_item_id, catalog_item_id, sku, item_name, unit, "
    "ordered_qty, reserved_qty, delivered_qty, invoiced_qty, unit_price, net_unit_price, "
    "estimated_cost_price, vat_percent, line_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
    "?10, ?11, ?12, ?13, ?14, ?15)";

constexpr std::string_view kSourcePurchaseOrdersSql =
    "SELECT id, po_code, supplier_id, supplier_name, status, order_date, expected_date, "
    "vendor_invoice_no, total_amount, ap_paid_amount, ap_due_date, note, created_by_id, "
    "created_at, updated_at FROM purchase_orders ORDER BY id ASC";
constexpr std::string_view kInsertPurchaseOrderSql =
    "INSERT INTO purchase_orders (po_code, supplier_id, supplier_name, status, order_date, "
    "expected_date, vendor_invoice_no, total_amount, ap_paid_amount, ap_due_date, note, "
    "created_by_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
    "?12, ?13, ?14)";
// vat_percent comes before line_total here but after it in the query that reads the file's lines,
// so values are bound by field name rather than passed on in reading order.
constexpr std::string_view kInsertPurchaseOrderLineSql =
    "INSERT INTO purchase_order_items (po_id, catalog_item_id, sales_order_item_id, sku, "
    "item_name, unit, ordered_qty, received_qty, rejected_qty, unit_cost, vat_percent, "
    "line_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

// OR IGNORE makes SQLite drop a row that would break a uniqueness rule without raising an error,
// so one receipt that clashes this way does not stop the merge.
constexpr std::string_view kInsertGoodsReceiptSql =
    "INSERT OR IGNORE INTO goods_receipts (grn_code, po_id, po_code, supplier_name, "
    "receipt_date, note, received_by, lines_json, total_received_qty, total_rejected_qty, "
    "total_received_value, landed_cost, batch_code, created_at, updated_at) VALUES (?1, ?2, ?3, "
    "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";

constexpr std::string_view kSourceDeliveryNotesSql =
    "SELECT id, dn_code, so_id, so_code, customer_id, customer_name, delivery_date, "
    "receiver_name, status, einvoice_no, einvoice_date, note, created_by_id, created_at, "
    "updated_at FROM delivery_notes ORDER BY id ASC";
// Lines are read in id order, so the copies get their new ids in the same sequence as in the file.
constexpr std::string_view kSourceDeliveryNoteLinesSql =
    "SELECT id, so_item_id, catalog_item_id, sku, item_name, unit, ordered_qty, delivered_qty, "
    "returned_qty, actual_unit_cost, serial_numbers FROM delivery_note_items WHERE dn_id = ?1 "
    "ORDER BY id ASC";
constexpr std::string_view kInsertDeliveryNoteSql =
    "INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, "
    "delivery_date, receiver_name, status, einvoice_no, einvoice_date, note, created_by_id, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";
constexpr std::string_view kInsertDeliveryNoteLineSql =
    "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, unit, "
    "ordered_qty, delivered_qty, returned_qty, actual_unit_cost, serial_numbers) VALUES (?1, ?2, "
    "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

// Orders that still wait for or hold goods, as the stock repair tells them.
bool is_open_order_status(std::string_view status) {
    // Anything outside these three exact, case-sensitive words counts as open, an empty or unknown
    // status included. A new closed status must be added here, or merged orders in that status
    // lose their reserved quantities.
    return status != "cancelled" && status != "delivered" && status != "completed";
}

// Maps each local document code to its row id and partner key, so a file's code can be checked
// without a query per document. One function serves sales orders, purchase orders and delivery
// notes, since their queries return the same three columns.
Result<CodeIndex> load_code_index(Connection& target, std::string_view sql) {
    CodeIndex index;
    auto st = ZTRY(target.prepare(sql));
    // The partner id may be null. It goes through the same partner_key as the translated partner
    // of a file document, which makes the two keys comparable.
    while (ZTRY(st.step()))
        index.emplace(st.text_or(1),
                      CodedRow{ZTRY(st.get_i64(0)), partner_key(ZTRY(st.get_opt_i64(2)))});
    return index;
}

// One order as the file holds it. All ids in it are the file's own: id is never inserted and
// serves to fetch the lines and as key in the context maps, while quote_id and customer_id must be
// translated before they reach the target.
struct SourceSalesOrder {
    std::int64_t id = 0;
    std::string so_code;
    std::optional<std::int64_t> quote_id;
    std::string quote_code;
    std::optional<std::int64_t> customer_id;
    std::string customer_name, customer_po_no, status;
    std::int64_t deposit_required = 0, deposit_paid = 0;
    std::string deposit_status;
    std::int64_t paid_amount = 0;
    std::string credit_override_by, credit_override_reason, reservation_expires_at;
    std::int64_t subtotal = 0, discount_amount = 0, vat_amount = 0, total_amount = 0;
    std::string note, created_by_id, created_by_name, created_at, updated_at;
};

// One line of a file's order. Its id becomes the key under which purchase order and delivery note
// lines later find the local line, and the two optional ids still refer to the file's rows.
struct SourceSalesOrderLine {
    std::int64_t id = 0;
    std::optional<std::int64_t> quote_item_id, catalog_item_id;
    std::string sku, item_name, unit;
    double ordered_qty = 0, reserved_qty = 0, delivered_qty = 0, invoiced_qty = 0;
    std::int64_t unit_price = 0, net_unit_price = 0, estimated_cost_price = 0;
    std::int32_t vat_percent = 0;
    std::int64_t line_total = 0;
};

// Reads by position in the order of kSourceSalesOrdersSql. The quote and customer ids are read as
// optional so that a null stays distinct from a real id.
Result<SourceSalesOrder> read_sales_order(const Statement& r) {
    SourceSalesOrder o;
    o.id = ZTRY(r.get_i64(0));
    o.so_code = ZTRY(r.get_text(1));
    o.quote_id = ZTRY(r.get_opt_i64(2));
    o.quote_code = ZTRY(r.get_text(3));
    o.customer_id = ZTRY(r.get_opt_i64(4));
    o.customer_name = ZTRY(r.get_text(5));
    o.customer_po_no = ZTRY(r.get_text(6));
    o.status = ZTRY(r.get_text(7));
    o.deposit_required = ZTRY(r.get_i64(8));
    o.deposit_paid = ZTRY(r.get_i64(9));
    o.deposit_status = ZTRY(r.get_text(10));
    o.paid_amount = ZTRY(r.get_i64(11));
    o.credit_override_by = ZTRY(r.get_text(12));
    o.credit_override_reason = ZTRY(r.get_text(13));
    o.reservation_expires_at = ZTRY(r.get_text(14));
    o.subtotal = ZTRY(r.get_i64(15));
    o.discount_amount = ZTRY(r.get_i64(16));
    o.vat_amount = ZTRY(r.get_i64(17));
    o.total_amount = ZTRY(r.get_i64(18));
    o.note = ZTRY(r.get_text(19));
    o.created_by_id = ZTRY(r.get_text(20));
    o.created_by_name = ZTRY(r.get_text(21));
    o.created_at = ZTRY(r.get_text(22));
    o.updated_at = ZTRY(r.get_text(23));
    return o;
}

// Positions follow kSourceSalesOrderLinesSql. The order id is not among the columns, because the
// caller already filters on it and binds the new local one itself.
Result<SourceSalesOrderLine> read_sales_order_line(const Statement& r) {
    SourceSalesOrderLine l;
    l.id = ZTRY(r.get_i64(0));
    l.quote_item_id = ZTRY(r.get_opt_i64(1));
    l.catalog_item_id = ZTRY(r.get_opt_i64(2));
    l.sku = ZTRY(r.get_text(3));
    l.item_name = ZTRY(r.get_text(4));
    l.unit = ZTRY(r.get_text(5));
    l.ordered_qty = ZTRY(r.get_f64(6));
    l.reserved_qty = ZTRY(r.get_f64(7));
    l.delivered_qty = ZTRY(r.get_f64(8));
    l.invoiced_qty = ZTRY(r.get_f64(9));
    l.unit_price = ZTRY(r.get_i64(10));
    l.net_unit_price = ZTRY(r.get_i64(11));
    l.estimated_cost_price = ZTRY(r.get_i64(12));
    l.vat_percent = ZTRY(get_i32(r, 13));
    l.line_total = ZTRY(r.get_i64(14));
    return l;
}

}  // namespace

// Merges the orders together with their lines and fills ctx.sales_orders, ctx.sales_order_items
// and ctx.renamed_so_codes. A linked order only adds to these maps, whereas an inserted one also
// writes rows and raises the summary count.
Status merge_file_sales_orders(DataFileImportContext& ctx) {
    std::vector<SourceSalesOrder> orders;
    {
        // The inner block ends this statement once all orders are in memory, so no read over the
        // order table stays open while the loop below works.
        auto rows = ZTRY(ctx.source.prepare(kSourceSalesOrdersSql));
        while (ZTRY(rows.step())) orders.push_back(ZTRY(read_sales_order(rows)));
    }
    CodeIndex index = ZTRY(load_code_index(ctx.target, kLocalSalesOrdersSql));

    // The four statements are prepared once and reused for every order, which is why each use
    // below begins with a reset.
    auto lines_stmt = ZTRY(ctx.source.prepare(kSourceSalesOrderLinesSql));
    auto local_lines_stmt = ZTRY(ctx.target.prepare(kLocalSalesOrderLinesSql));
    auto insert_order = ZTRY(ctx.target.prepare(kInsertSalesOrderSql));
    auto insert_line = ZTRY(ctx.target.prepare(kInsertSalesOrderLineSql));

    for (const auto& o : orders) {
        std::vector<SourceSalesOrderLine> lines;
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset must come before the bind from the second order on.
        lines_stmt.reset();
        ZTRY(lines_stmt.bind(1, o.id));
        while (ZTRY(lines_stmt.step())) lines.push_back(ZTRY(read_sales_order_line(lines_stmt)));

        // The partner key is built from the local customer id, not the file's, because the index
        // holds local ids. A customer without a translation leaves the optional empty, and the
        // order is still handled.
        const auto customer = translate(ctx.customers, o.customer_id);
        const std::string partner = partner_key(customer);
        auto decision = ZTRY(decide_document_code(ctx.target, index, CodedDocument::SalesOrder,
                                                  o.so_code, partner));

        // A set local_id means the document is already present locally: nothing is inserted or
        // updated, and the file's ids are just pointed at the local rows. With file order 7 and
        // local id 42, ctx.sales_orders[7] becomes 42.
        if (decision.local_id) {
            const std::int64_t local = *decision.local_id;
            ctx.sales_orders[o.id] = local;
            // The decided code can differ from the file's even for a linked order. Recording it
            // under the file's id lets delivery notes carry the code the order has locally.
            if (decision.code != o.so_code) ctx.renamed_so_codes[o.id] = decision.code;
            struct Mine {
                std::int64_t id;
                std::string sku, name;
            };
            // Sku and name are stored as text_key results, the same form the file's lines are
            // given below, so both sides are compared alike.
            std::vector<Mine> mine;
            local_lines_stmt.reset();
            ZTRY(local_lines_stmt.bind(1, local));
            while (ZTRY(local_lines_stmt.step()))
                mine.push_back({ZTRY(local_lines_stmt.get_i64(0)),
                                text_key(local_lines_stmt.text_or(1)),
                                text_key(local_lines_stmt.text_or(2))});
            // Pairs each file line with a local one. Say the file has lines A, B, C and the local
            // order has A, D, with no other sku or name in common: A pairs with A, B at position 1
            // falls back to D, and C at position 2 is past the end and stays unmapped.
            for (std::size_t k = 0; k < lines.size(); ++k) {
                const std::string sku = text_key(lines[k].sku);
                const std::string name = text_key(lines[k].item_name);
                std::optional<std::int64_t> match;
                for (const auto& m : mine)
                    if ((!sku.empty() && sku == m.sku) || name == m.name) {
                        // The first local line in id order that agrees on sku or on name wins. An
                        // empty sku never counts as agreement, since otherwise all lines without
                        // one would pair with each other.
                        match = m.id;
                        break;
                    }
                // The fallback goes by position alone and only where a local line exists at that
                // position.
                if (!match && k < mine.size()) match = mine[k].id;
                // An unmapped line gets no entry at all. Later a purchase order line then loses
                // its link to it, and an inserted delivery note leaves out the line that refers to
                // it.
                if (match) ctx.sales_order_items[lines[k].id] = *match;
            }
            continue;
        }

        std::string code = decision.code;
        if (decision.needs_fresh_code) {
            // The fresh code is derived from the file's code and the partner. It must be known
            // before the insert, which stores it, and before the rename is recorded below.
            code = ZTRY(rename_document_code(ctx.target, CodedDocument::SalesOrder, o.so_code,
                                             partner));
            ++ctx.summary.documents_renamed;
        }
        insert_order.reset();
        // The values follow ?1 to ?23. References are translated and the quote code is looked up
        // among the renamed ones with the file's code as fallback, while amounts, status and
        // timestamps are taken over unchanged.
        ZTRY(insert_order.bind_all(
            code, translate(ctx.quotes, o.quote_id),
            code_for(ctx.renamed_quote_codes, o.quote_id, o.quote_code), customer,
            o.customer_name, o.customer_po_no, o.status, o.deposit_required, o.deposit_paid,
            o.deposit_status, o.paid_amount, o.credit_override_by, o.credit_override_reason,
            o.reservation_expires_at, o.subtotal, o.discount_amount, o.vat_amount, o.total_amount,
            o.note, o.created_by_id, o.created_by_name, o.created_at, o.updated_at));
        ZTRY(insert_order.run());
        // Must be read before any line is inserted, because each insert on the connection moves
        // the last row id on.
        const std::int64_t so_id = ctx.target.last_insert_rowid();
        ctx.sales_orders[o.id] = so_id;
        if (code != o.so_code) ctx.renamed_so_codes[o.id] = code;
        // Adds the new row to the index, so a later order in the same file with this code is
        // judged against it as if it had been local from the start.
        index.emplace(code, CodedRow{so_id, partner});

        // What an open line held in the file was held from the file's stock;
        // here it holds nothing until the repair after the merge gives it
        // free local stock, so no unit is promised twice.
        const bool open = is_open_order_status(o.status);
        for (const auto& l : lines) {
            insert_line.reset();
            // Only the reservation depends on the status. A line with 10 ordered and 4 reserved is
            // stored with 0 reserved when its order is open, and keeps the 4 when the order is
            // delivered, completed or cancelled.
            ZTRY(insert_line.bind_all(
                so_id, translate(ctx.quote_items, l.quote_item_id),
                translate(ctx.catalog_items, l.catalog_item_id), l.sku, l.item_name, l.unit,
                l.ordered_qty, open ? 0.0 : l.reserved_qty, l.delivered_qty, l.invoiced_qty,
                l.unit_price, l.net_unit_price, l.estimated_cost_price, l.vat_percent,
                l.line_total));
            ZTRY(insert_line.run());
            // Here the file's line id gets its new local id, which merge_file_purchase_orders and
            // merge_file_delivery_notes look up.
            ctx.sales_order_items[l.id] = ctx.target.last_insert_rowid();
        }
        ++ctx.summary.sales_orders_added;
    }
    return {};
}

// Follows the same link, rename or insert path as the sales orders, with the supplier as partner.
// It needs ctx.sales_order_items to be filled already, or the links from its lines to sales order
// lines come out empty.
Status merge_file_purchase_orders(DataFileImportContext& ctx) {
    // id and supplier_id are the file's values. The first finds the lines and keys the maps, and
    // the second is translated before use.
    struct Order {
        std::int64_t id = 0;
        std::string po_code;
        std::optional<std::int64_t> supplier_id;
        std::string supplier_name, status, order_date, expected_date, vendor_invoice_no;
        std::int64_t total_amount = 0, ap_paid_amount = 0;
        std::string ap_due_date, note, created_by_id, created_at, updated_at;
    };
    std::vector<Order> orders;
    {
        auto r = ZTRY(ctx.source.prepare(kSourcePurchaseOrdersSql));
        while (ZTRY(r.step())) {
            Order o;
            o.id = ZTRY(r.get_i64(0));
            o.po_code = ZTRY(r.get_text(1));
            o.supplier_id = ZTRY(r.get_opt_i64(2));
            o.supplier_name = ZTRY(r.get_text(3));
            o.status = ZTRY(r.get_text(4));
            o.order_date = ZTRY(r.get_text(5));
            o.expected_date = ZTRY(r.get_text(6));
            o.vendor_invoice_no = ZTRY(r.get_text(7));
            o.total_amount = ZTRY(r.get_i64(8));
            o.ap_paid_amount = ZTRY(r.get_i64(9));
            o.ap_due_date = ZTRY(r.get_text(10));
            o.note = ZTRY(r.get_text(11));
            o.created_by_id = ZTRY(r.get_text(12));
            o.created_at = ZTRY(r.get_text(13));
            o.updated_at = ZTRY(r.get_text(14));
            orders.push_back(std::move(o));
        }
    }
    CodeIndex index = ZTRY(load_code_index(ctx.target, kLocalPurchaseOrdersSql));

    // The text is built at run time because a file may lack the vat_percent column, in which case
    // the literal 0 is selected instead. That expression stands last, so the positions of the
    // fixed columns are the same either way.
    const std::string lines_sql = fmt::format(
        "SELECT catalog_item_id, sales_order_item_id, sku, item_name, unit, ordered_qty, "
        "received_qty, rejected_qty, unit_cost, line_total, {} FROM purchase_order_items "
        "WHERE po_id = ?1 ORDER BY id ASC",
        column_or(ctx.shape, "purchase_order_items", "vat_percent", "0"));
    auto lines_stmt = ZTRY(ctx.source.prepare(lines_sql));
    auto insert_order = ZTRY(ctx.target.prepare(kInsertPurchaseOrderSql));
    auto insert_line = ZTRY(ctx.target.prepare(kInsertPurchaseOrderLineSql));

    for (const auto& o : orders) {
        const auto supplier = translate(ctx.suppliers, o.supplier_id);
        const std::string partner = partner_key(supplier);
        auto decision = ZTRY(decide_document_code(ctx.target, index, CodedDocument::PurchaseOrder,
                                                  o.po_code, partner));
        // For a linked order the lines are not even read, as no map of purchase order lines is
        // kept. The entry in ctx.purchase_orders still matters, because the file's receipts for
        // this order are attached through it.
        if (decision.local_id) {
            ctx.purchase_orders[o.id] = *decision.local_id;
            if (decision.code != o.po_code) ctx.renamed_po_codes[o.id] = decision.code;
            continue;
        }
        std::string code = decision.code;
        if (decision.needs_fresh_code) {
            code = ZTRY(rename_document_code(ctx.target, CodedDocument::PurchaseOrder, o.po_code,
                                             partner));
            ++ctx.summary.documents_renamed;
        }
        insert_order.reset();
        ZTRY(insert_order.bind_all(code, supplier, o.supplier_name, o.status, o.order_date,
                                   o.expected_date, o.vendor_invoice_no, o.total_amount,
                                   o.ap_paid_amount, o.ap_due_date, o.note, o.created_by_id,
                                   o.created_at, o.updated_at));
        ZTRY(insert_order.run());
        const std::int64_t po_id = ctx.target.last_insert_rowid();
        ctx.purchase_orders[o.id] = po_id;
        // Only a changed code is recorded. code_for therefore also gets the file's own code, to
        // use where there is no entry.
        if (code != o.po_code) ctx.renamed_po_codes[o.id] = code;
        // Keeps the index in step with the table, so two orders in one file that share a code do
        // not both pass as unknown.
        index.emplace(code, CodedRow{po_id, partner});

        lines_stmt.reset();
        ZTRY(lines_stmt.bind(1, o.id));
        // Filled by position in braces, so the members must stay in the order of the selected
        // columns, with vat_percent last.
        struct Line {
            std::optional<std::int64_t> catalog_item_id, sales_order_item_id;
            std::string sku, item_name, unit;
            double ordered_qty, received_qty, rejected_qty;
            std::int64_t unit_cost, line_total;
            std::int32_t vat_percent;
        };
        std::vector<Line> lines;
        while (ZTRY(lines_stmt.step())) {
            const auto& r = lines_stmt;
            lines.push_back(Line{ZTRY(r.get_opt_i64(0)), ZTRY(r.get_opt_i64(1)), ZTRY(r.get_text(2)),
                                 ZTRY(r.get_text(3)), ZTRY(r.get_text(4)), ZTRY(r.get_f64(5)),
                                 ZTRY(r.get_f64(6)), ZTRY(r.get_f64(7)), ZTRY(r.get_i64(8)),
                                 ZTRY(r.get_i64(9)), ZTRY(get_i32(r, 10))});
        }
        for (const auto& l : lines) {
            insert_line.reset();
            // Both references are optional: a line whose catalog item or sales order line has no
            // local counterpart is still inserted, just without that link. The VAT rate is forced
            // into 0 to 100, so 120 is stored as 100 and -5 as 0.
            ZTRY(insert_line.bind_all(po_id, translate(ctx.catalog_items, l.catalog_item_id),
                                      translate(ctx.sales_order_items, l.sales_order_item_id),
                                      l.sku, l.item_name, l.unit, l.ordered_qty, l.received_qty,
                                      l.rejected_qty, l.unit_cost, std::clamp(l.vat_percent, 0, 100),
                                      l.line_total));
            ZTRY(insert_line.run());
        }
        ++ctx.summary.purchase_orders_added;
    }
    return {};
}

// Receipts get no code decision and no rename: each keeps its grn_code and is attached to the
// local purchase order. Receipts of linked orders are offered too, and the insert itself settles
// clashes. Nothing is added to the summary.
Status merge_file_goods_receipts(DataFileImportContext& ctx) {
    // The members stand in the order of the query, not of the insert, since the rows below are
    // built by position. That is why created_at comes before landed_cost here.
    struct Receipt {
        std::string grn_code;
        std::int64_t po_id = 0;
        std::string po_code, supplier_name, receipt_date, note, received_by, lines_json;
        double total_received_qty = 0, total_rejected_qty = 0;
        std::int64_t total_received_value = 0;
        std::string created_at;
        std::int64_t landed_cost = 0;
        std::string batch_code, updated_at;
    };
    const auto& s = ctx.shape;
    // The three columns that a file may lack are put at the end with a fallback literal each, so
    // the row always has 15 columns at fixed positions whatever the file's shape.
    const std::string sql = fmt::format(
        "SELECT grn_code, po_id, po_code, supplier_name, receipt_date, note, received_by, "
        "lines_json, total_received_qty, total_rejected_qty, total_received_value, created_at, {}, "
        "{}, {} FROM goods_receipts ORDER BY id ASC",
        column_or(s, "goods_receipts", "landed_cost", "0"),
        column_or(s, "goods_receipts", "batch_code", "''"),
        column_or(s, "goods_receipts", "updated_at", "''"));
    std::vector<Receipt> list;
    {
        auto r = ZTRY(ctx.source.prepare(sql));
        while (ZTRY(r.step()))
            list.push_back(Receipt{ZTRY(r.get_text(0)), ZTRY(r.get_i64(1)), ZTRY(r.get_text(2)),
                                   ZTRY(r.get_text(3)), ZTRY(r.get_text(4)), ZTRY(r.get_text(5)),
                                   ZTRY(r.get_text(6)), ZTRY(r.get_text(7)), ZTRY(r.get_f64(8)),
                                   ZTRY(r.get_f64(9)), ZTRY(r.get_i64(10)), ZTRY(r.get_text(11)),
                                   ZTRY(r.get_i64(12)), ZTRY(r.get_text(13)),
                                   ZTRY(r.get_text(14))});
    }
    auto insert = ZTRY(ctx.target.prepare(kInsertGoodsReceiptSql));
    for (const auto& g : list) {
        // Depends on merge_file_purchase_orders having recorded both linked and inserted orders. A
        // receipt whose order has no entry is passed over, because it would have no local order to
        // belong to.
        auto po = translate(ctx.purchase_orders, g.po_id);
        if (!po) continue;
        insert.reset();
        // The order's code is stored next to its id, so it has to be the local one: if the order
        // was renamed during the merge, the receipt takes the new code as well.
        ZTRY(insert.bind_all(g.grn_code, *po, code_for(ctx.renamed_po_codes, g.po_id, g.po_code),
                             g.supplier_name, g.receipt_date, g.note, g.received_by, g.lines_json,
                             g.total_received_qty, g.total_rejected_qty, g.total_received_value,
                             g.landed_cost, g.batch_code, g.created_at, g.updated_at));
        ZTRY(insert.run());
    }
    return {};
}

// Merges delivery notes with the customer as partner, after the sales orders, whose id, line and
// code maps it reads. It fills ctx.delivery_notes, ctx.renamed_dn_codes and
// ctx.delivery_note_items.
Status merge_file_delivery_notes(DataFileImportContext& ctx) {
    // Built by position from kSourceDeliveryNotesSql, so members and columns must change together.
    // so_id is a plain integer, as a note is expected to name its order, whereas the customer may
    // be null.
    struct Note {
        std::int64_t id = 0;
        std::string dn_code;
        std::int64_t so_id = 0;
        std::string so_code;
        std::optional<std::int64_t> customer_id;
        std::string customer_name, delivery_date, receiver_name, status, einvoice_no,
            einvoice_date, note, created_by_id, created_at, updated_at;
    };
    std::vector<Note> notes;
    {
        auto r = ZTRY(ctx.source.prepare(kSourceDeliveryNotesSql));
        while (ZTRY(r.step()))
            notes.push_back(Note{ZTRY(r.get_i64(0)), ZTRY(r.get_text(1)), ZTRY(r.get_i64(2)),
                                 ZTRY(r.get_text(3)), ZTRY(r.get_opt_i64(4)), ZTRY(r.get_text(5)),
                                 ZTRY(r.get_text(6)), ZTRY(r.get_text(7)), ZTRY(r.get_text(8)),
                                 ZTRY(r.get_text(9)), ZTRY(r.get_text(10)), ZTRY(r.get_text(11)),
                                 ZTRY(r.get_text(12)), ZTRY(r.get_text(13)),
                                 ZTRY(r.get_text(14))});
    }
    CodeIndex index = ZTRY(load_code_index(ctx.target, kLocalDeliveryNotesSql));

    auto lines_stmt = ZTRY(ctx.source.prepare(kSourceDeliveryNoteLinesSql));
    auto insert_note = ZTRY(ctx.target.prepare(kInsertDeliveryNoteSql));
    auto insert_line = ZTRY(ctx.target.prepare(kInsertDeliveryNoteLineSql));

    for (const auto& n : notes) {
        const auto customer = translate(ctx.customers, n.customer_id);
        const std::string partner = partner_key(customer);
        auto decision = ZTRY(decide_document_code(ctx.target, index, CodedDocument::DeliveryNote,
                                                  n.dn_code, partner));
        if (decision.local_id) {
            // Linked: its lines are the local note's business, not mapped.
            ctx.delivery_notes[n.id] = *decision.local_id;
            // Noted for linked notes as well, so whoever looks up the file's note id finds the
            // code used locally.
            if (decision.code != n.dn_code) ctx.renamed_dn_codes[n.id] = decision.code;
            continue;
        }
        // Looked up only after the link check, so a note that exists locally is mapped even if its
        // order is not. It also comes before the renaming, so a note that is left out neither
        // requests a fresh code nor counts as renamed.
        auto so = translate(ctx.sales_orders, n.so_id);
        if (!so) continue;  // its order did not come along

        std::string code = decision.code;
        if (decision.needs_fresh_code) {
            code = ZTRY(rename_document_code(ctx.target, CodedDocument::DeliveryNote, n.dn_code,
                                             partner));
            ++ctx.summary.documents_renamed;
        }
        insert_note.reset();
        // Order id and order code come from two maps under the same key, n.so_id, which keeps the
        // pair consistent when the order was renamed.
        ZTRY(insert_note.bind_all(code, *so, code_for(ctx.renamed_so_codes, n.so_id, n.so_code),
                                  customer, n.customer_name, n.delivery_date, n.receiver_name,
                                  n.status, n.einvoice_no, n.einvoice_date, n.note,
                                  n.created_by_id, n.created_at, n.updated_at));
        ZTRY(insert_note.run());
        // Taken right after the note's own insert, since the line inserts below change the value.
        const std::int64_t dn_id = ctx.target.last_insert_rowid();
        ctx.delivery_notes[n.id] = dn_id;
        if (code != n.dn_code) ctx.renamed_dn_codes[n.id] = code;
        index.emplace(code, CodedRow{dn_id, partner});

        // so_item_id is required and decides whether the line is kept, while catalog_item_id may
        // be null and only costs the line its catalog link.
        struct Line {
            std::int64_t id, so_item_id;
            std::optional<std::int64_t> catalog_item_id;
            std::string sku, item_name, unit;
            double ordered_qty, delivered_qty, returned_qty;
            std::int64_t actual_unit_cost;
            std::string serial_numbers;
        };
        std::vector<Line> lines;
        lines_stmt.reset();
        ZTRY(lines_stmt.bind(1, n.id));
        while (ZTRY(lines_stmt.step())) {
            const auto& r = lines_stmt;
            lines.push_back(Line{ZTRY(r.get_i64(0)), ZTRY(r.get_i64(1)), ZTRY(r.get_opt_i64(2)),
                                 ZTRY(r.get_text(3)), ZTRY(r.get_text(4)), ZTRY(r.get_text(5)),
                                 ZTRY(r.get_f64(6)), ZTRY(r.get_f64(7)), ZTRY(r.get_f64(8)),
                                 ZTRY(r.get_i64(9)), ZTRY(r.get_text(10))});
        }
        for (const auto& l : lines) {
            auto so_item = translate(ctx.sales_order_items, l.so_item_id);
            // A line is dropped when its order line has no local counterpart, but the note stays.
            // With three lines of which one is unmapped, the note is inserted with two and still
            // counts as added.
            if (!so_item) continue;
            insert_line.reset();
            ZTRY(insert_line.bind_all(dn_id, *so_item, translate(ctx.catalog_items, l.catalog_item_id),
                                      l.sku, l.item_name, l.unit, l.ordered_qty, l.delivered_qty,
                                      l.returned_qty, l.actual_unit_cost, l.serial_numbers));
            ZTRY(insert_line.run());
            // Recorded per inserted line, so dropped lines have no entry, and a lookup by their
            // file id finds nothing.
            ctx.delivery_note_items[l.id] = ctx.target.last_insert_rowid();
        }
        ++ctx.summary.delivery_notes_added;
    }
    return {};
}

}  // namespace zarem::db::merge
