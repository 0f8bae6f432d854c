/*
 * Opens and confirms purchase orders, pairs open shortages with a supplier and the stock already
 * on its way, and counts the records that name a supplier. The functions that take the shared
 * database lock it first, then open a transaction and work on that one connection; the others run
 * inside whatever the caller holds. A failing step returns through ZTRY before the commit, so an
 * order is never left half confirmed. Confirmation reads the order, checks it, updates it and
 * reads it again, all under one write transaction.
 */
#include "db/b2b_ops/po_confirmation.h"

#include <unordered_map>

#include <algorithm>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/po_deposit_gate.h"
#include "models/permissions.h"
#include "utils/timestamps.h"
#include "db/row_reads.h"

namespace zarem::b2b {
namespace {

constexpr std::string_view kPreferredSuppliersSql =
    "SELECT id, preferred_supplier_id FROM catalog_items";
constexpr std::string_view kSupplierNamesSql =
    "SELECT id, COALESCE(NULLIF(company_name, ''), name) FROM suppliers";
// Sums the rest of each stock line, rejected units counting as no longer to come. The CASE floors
// every line at 0 before the sum: 10 ordered with 6 received and 1 rejected leaves 3, and a line
// of 5 with 8 received adds 0 instead of taking 3 off another order's rest.
constexpr std::string_view kIncomingForStockSql =
    "SELECT poi.catalog_item_id, "
    "SUM(CASE WHEN poi.ordered_qty > poi.received_qty + poi.rejected_qty "
    "THEN poi.ordered_qty - poi.received_qty - poi.rejected_qty ELSE 0.0 END) "
    "FROM purchase_order_items poi INNER JOIN purchase_orders po ON po.id = poi.po_id "
    "WHERE po.status IN ('draft', 'ordered', 'partially_received') "
    "AND poi.catalog_item_id IS NOT NULL AND poi.sales_order_item_id IS NULL "
    "GROUP BY poi.catalog_item_id";

constexpr std::string_view kCountOrdersSql =
    "SELECT COUNT(*) FROM purchase_orders WHERE supplier_id = ?1";
// The direction filter is needed because partner_id holds a customer id on receipts and refunds:
// customer 7 and supplier 7 would otherwise be counted together.
constexpr std::string_view kCountApPaymentsSql =
    "SELECT COUNT(*) FROM payment_records WHERE direction = 'ap' AND partner_id = ?1";
// One condition over both columns, so a ticket naming the supplier in both roles counts once.
constexpr std::string_view kCountRmaTicketsSql =
    "SELECT COUNT(*) FROM rma_tickets WHERE supplier_id = ?1 OR vendor_supplier_id = ?1";
constexpr std::string_view kCountSourcingSql =
    "SELECT COUNT(*) FROM sourcing_requests WHERE supplier_id = ?1";

Result<std::int64_t> count_of(db::Connection& conn, std::string_view sql, std::int64_t id) {
    auto v = ZTRY(conn.query_i64(sql, id));
    return v.value_or(0);
}

}  // namespace

Result<std::optional<PurchaseOrderBundle>> load_purchase_order_bundle(const db::SharedDatabase& shared,
                                                                      std::int64_t po_id) {
    // The lock is declared before the transaction, so the transaction ends first, while the
    // connection is still held. Keep this order in every function here.
    auto db = ZTRY(db::lock_database(shared));
    // One snapshot of header, supplier and lines; dropped without writing.
    auto tx = ZTRY(db::Transaction::deferred(*db));
    return load_purchase_order_with_supplier(*db, po_id);
}

Result<PurchaseOrderBundle> create_and_confirm_purchase_order(const db::SharedDatabase& shared,
                                                              const Actor& actor,
                                                              const NewPurchaseOrder& order) {
    auto db = ZTRY(db::lock_database(shared));
    // Immediate takes SQLite's write lock before the first read, so what the checks see cannot be
    // changed by another connection before the commit.
    auto tx = ZTRY(db::Transaction::immediate(*db));
    PurchaseOrderBundle created = ZTRY(create_purchase_order(*db, actor, order, "ordered"));
    ZTRY(tx.commit());
    return created;
}

Result<PurchaseOrderBundle> confirm_purchase_order(const db::SharedDatabase& shared, const Actor& actor,
                                                   std::int64_t po_id) {
    // Checked before the lock, so a refused role never waits for the database.
    if (!procurement_permissions_for_role(actor.role).can_manage_po)
        return fail(kManagePurchaseOrderNotAllowedMessage);
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    std::optional<PurchaseOrderBundle> found = ZTRY(load_purchase_order_with_supplier(*db, po_id));
    if (!found) return fail(fmt::format("Không tìm thấy đơn mua hàng (PO ID #{})", po_id));
    const PurchaseOrder& po = found->order;
    // An exact comparison: a second confirmation finds "ordered" and is refused, and so is "Draft"
    // with a capital.
    if (po.status != "draft")
        return fail(fmt::format(
            "Chỉ được xác nhận đơn mua hàng ở trạng thái Nháp (draft) — hiện tại: {}", po.status));
    if (found->items.empty())
        return fail(fmt::format(
            "Đơn mua hàng {} chưa có dòng vật tư nào — không thể xác nhận đặt hàng.", po.po_code));
    const SalesPolicy policy = ZTRY(load_sales_policy(*db));
    // A negative setting would demand more than the deposit itself, so it counts as no tolerance.
    const std::int64_t tolerance = std::max<std::int64_t>(policy.bank_fee_tolerance_vnd, 0);
    // Stops at the first blocking line, so the message names one sales order even when several
    // wait for a deposit.
    for (const PurchaseOrderItem& line : found->items) {
        // Bought for stock: no sales order, hence no deposit to wait for.
        if (!line.sales_order_item_id) continue;
        const std::optional<SoDepositRow> row = ZTRY(read_so_deposit_row(*db, *line.sales_order_item_id));
        // A line whose sales-order line is gone has no deposit to check and passes.
        if (!row || !so_deposit_blocks(*row, tolerance, true)) continue;
        return fail(fmt::format("Cổng Tài chính chặn xác nhận PO {}: Đơn hàng {} chưa đủ tiền cọc ({}/{} đ) "
                                "và chưa có duyệt ngoại lệ.",
                                po.po_code, row->so_code, money_message_text(row->deposit_paid), money_message_text(row->deposit_required)));
    }
    ZTRY(db->execute("UPDATE purchase_orders SET status = 'ordered', updated_at = ?1 WHERE id = ?2",
                     utc_now_rfc3339(), po_id));
    // Read back before the commit, so a failed reading also drops the status change.
    std::optional<PurchaseOrderBundle> reread = ZTRY(load_purchase_order_with_supplier(*db, po_id));
    if (!reread) return fail("Không thể đọc lại đơn mua hàng sau khi xác nhận");
    ZTRY(tx.commit());
    return std::move(*reread);
}

Result<std::vector<ReorderSuggestionLine>> suggest_reorders_by_preferred_supplier(
    const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    // The shortages and the preferences from one snapshot; nothing is written.
    auto tx = ZTRY(db::Transaction::deferred(*db));
    return suggest_reorders_by_preferred_supplier(*db);
}

// Loads preferences, names and incoming quantities into maps once, then joins them to the
// shortages in memory, which avoids three queries per shortage. The maps come from separate
// statements, so they agree with each other only when the caller holds a transaction.
Result<std::vector<ReorderSuggestionLine>> suggest_reorders_by_preferred_supplier(db::Connection& conn) {
    std::vector<StockShortageLine> shortages = ZTRY(compute_stock_shortages_for_open_orders(conn));
    std::vector<ReorderSuggestionLine> out;
    if (shortages.empty()) return out;
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> preferred;
    {
        auto st = ZTRY(conn.prepare(kPreferredSuppliersSql));
        while (ZTRY(st.step())) preferred.emplace(ZTRY(st.get_i64(0)), ZTRY(st.get_opt_i64(1)));
    }
    std::unordered_map<std::int64_t, std::string> names;
    {
        auto st = ZTRY(conn.prepare(kSupplierNamesSql));
        while (ZTRY(st.step())) names.emplace(ZTRY(st.get_i64(0)), st.text_or(1));
    }
    std::unordered_map<std::int64_t, double> incoming;
    {
        auto st = ZTRY(conn.prepare(kIncomingForStockSql));
        while (ZTRY(st.step())) {
            const std::int64_t item = ZTRY(st.get_i64(0));
            const double qty = st.f64_or(1, 0.0);
            // Leaves out rests that are only floating-point residue; the item then shows 0 like
            // one with nothing on order.
            if (qty > kZeroQtyEpsilon) incoming.emplace(item, qty);
        }
    }

    out.reserve(shortages.size());
    for (StockShortageLine& s : shortages) {
        ReorderSuggestionLine line;
        // A shortage without a catalog item stays in the result, with no supplier and 0 incoming.
        if (s.catalog_item_id) {
            if (auto p = preferred.find(*s.catalog_item_id); p != preferred.end() && p->second) {
                line.preferred_supplier_id = p->second;
                // The id is kept even when no supplier row matches it; only the name stays empty.
                if (auto n = names.find(*p->second); n != names.end())
                    line.preferred_supplier_name = n->second;
            }
            // The quantity is per item, not shared out: two shortages of one item would each carry
            // the full figure, so a caller must not subtract it twice.
            if (auto q = incoming.find(*s.catalog_item_id); q != incoming.end())
                line.incoming_qty = q->second;
        }
        // Moved last, because the lookups above still read the item id from `s`.
        line.shortage = std::move(s);
        out.push_back(std::move(line));
    }
    return out;
}

Result<SupplierReferenceCounts> count_supplier_references(db::Connection& conn,
                                                          std::int64_t supplier_id) {
    SupplierReferenceCounts c;
    c.purchase_orders = ZTRY(count_of(conn, kCountOrdersSql, supplier_id));
    c.ap_payments = ZTRY(count_of(conn, kCountApPaymentsSql, supplier_id));
    c.rma_tickets = ZTRY(count_of(conn, kCountRmaTicketsSql, supplier_id));
    c.sourcing_requests = ZTRY(count_of(conn, kCountSourcingSql, supplier_id));
    return c;
}

}  // namespace zarem::b2b
