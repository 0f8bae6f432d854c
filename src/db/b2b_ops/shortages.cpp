#include "db/b2b_ops/shortages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "db/stock_allocation.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

constexpr double kShortEpsilon = 1e-6;  // what counts as a short line
constexpr double kFreeEpsilon = 1e-9;   // what counts as free stock

constexpr std::string_view kFreeStockSql =
    "SELECT id, sku, MAX(stock_qty - reserved_qty, 0.0) FROM catalog_items";

// The quantity still to come for an order line: open purchase-order lines
// that name it, each counted for what is neither received nor rejected
// (never below 0, so an over-delivered PO line adds nothing).
constexpr std::string_view kOpenLinesHead =
    "SELECT so.id, so.so_code, soi.id, so.customer_name, soi.catalog_item_id, soi.sku, "
    "soi.item_name, soi.unit, soi.ordered_qty, soi.reserved_qty, soi.delivered_qty, "
    "COALESCE((SELECT SUM(CASE WHEN poi.ordered_qty > poi.received_qty + poi.rejected_qty "
    "THEN poi.ordered_qty - poi.received_qty - poi.rejected_qty ELSE 0.0 END) "
    "FROM purchase_order_items poi INNER JOIN purchase_orders po ON po.id = poi.po_id "
    "WHERE poi.sales_order_item_id = soi.id "
    "AND po.status NOT IN ('cancelled', 'received', 'closed')), 0.0) AS on_po_qty, "
    "soi.estimated_cost_price, so.deposit_required, so.deposit_paid, so.deposit_status, "
    "so.credit_override_by, so.created_at "
    "FROM sales_order_items soi INNER JOIN sales_orders so ON so.id = soi.so_id "
    "WHERE so.status NOT IN ('cancelled', 'delivered', 'completed') "
    "AND (soi.ordered_qty - soi.reserved_qty - soi.delivered_qty) > 1e-6 "
    "ORDER BY CASE WHEN ";
constexpr std::string_view kOpenLinesTail =
    " THEN 0 ELSE 1 END ASC, so.created_at ASC, soi.id ASC";

// The same lines in the same order with only what the sharing needs: the
// count of short lines reads no names, codes or deposits.
constexpr std::string_view kOpenLineQuantitiesHead =
    "SELECT soi.catalog_item_id, soi.sku, soi.ordered_qty, soi.reserved_qty, soi.delivered_qty, "
    "COALESCE((SELECT SUM(CASE WHEN poi.ordered_qty > poi.received_qty + poi.rejected_qty "
    "THEN poi.ordered_qty - poi.received_qty - poi.rejected_qty ELSE 0.0 END) "
    "FROM purchase_order_items poi INNER JOIN purchase_orders po ON po.id = poi.po_id "
    "WHERE poi.sales_order_item_id = soi.id "
    "AND po.status NOT IN ('cancelled', 'received', 'closed')), 0.0) "
    "FROM sales_order_items soi INNER JOIN sales_orders so ON so.id = soi.so_id "
    "WHERE so.status NOT IN ('cancelled', 'delivered', 'completed') "
    "AND (soi.ordered_qty - soi.reserved_qty - soi.delivered_qty) > 1e-6 "
    "ORDER BY CASE WHEN ";

// The priority test is the allocation's own, so the simulation cannot
// drift from what the allocation really does.
const std::string& open_lines_sql() {
    static const std::string sql = std::string(kOpenLinesHead) +
                                   std::string(db::order_may_take_stock_sql_p1()) +
                                   std::string(kOpenLinesTail);
    return sql;
}

const std::string& open_line_quantities_sql() {
    static const std::string sql = std::string(kOpenLineQuantitiesHead) +
                                   std::string(db::order_may_take_stock_sql_p1()) +
                                   std::string(kOpenLinesTail);
    return sql;
}

// Today's free stock by item, and the item each SKU key names (the lowest
// id among items whose SKUs differ only in case or blanks).
struct FreeStock {
    std::unordered_map<std::int64_t, double> free_by_item;
    std::unordered_map<std::string, std::int64_t> item_by_sku;
};

Result<FreeStock> read_free_stock(db::Connection& conn) {
    FreeStock out;
    auto st = ZTRY(conn.prepare(kFreeStockSql));
    while (ZTRY(st.step())) {
        const std::int64_t id = ZTRY(st.get_i64(0));
        const std::string sku = ZTRY(st.get_text(1));
        const double free_qty = ZTRY(st.get_f64(2));
        // Rows come in id order, so the first item of a key keeps it.
        std::string key = sku_match_key(sku);
        if (!key.empty()) out.item_by_sku.try_emplace(std::move(key), id);
        if (std::isfinite(free_qty) && free_qty > kFreeEpsilon) out.free_by_item[id] = free_qty;
    }
    return out;
}

// Shares the free stock of the line's item (by its link, else by its SKU)
// out to the line; returns what stays short. `catalog_item_id` is filled
// when the SKU names an item.
double share_free_stock(FreeStock& stock, std::optional<std::int64_t>& catalog_item_id, std::string_view sku,
                        double shortage) {
    if (!catalog_item_id) {
        const std::string key = sku_match_key(sku);
        if (!key.empty()) {
            if (auto hit = stock.item_by_sku.find(key); hit != stock.item_by_sku.end())
                catalog_item_id = hit->second;
        }
    }
    if (catalog_item_id) {
        if (auto f = stock.free_by_item.find(*catalog_item_id);
            f != stock.free_by_item.end() && f->second > kFreeEpsilon) {
            const double take = std::min(shortage, f->second);
            shortage = std::max(shortage - take, 0.0);
            f->second = std::max(f->second - take, 0.0);
        }
    }
    return shortage;
}

}  // namespace

std::string sku_match_key(std::string_view sku) {
    const std::string trimmed = trim_text(sku);
    std::string out;
    out.reserve(trimmed.size());
    for (std::size_t pos = 0; pos < trimmed.size();) append_lowercase(out, decode_utf8_at(trimmed, pos));
    return out;
}

Result<StockShortageLine> map_backorder_line_row(const db::Statement& row) {
    StockShortageLine l;
    l.so_id = ZTRY(row.get_i64(0));
    l.so_code = ZTRY(row.get_text(1));
    l.so_item_id = ZTRY(row.get_i64(2));
    l.customer_name = ZTRY(row.get_text(3));
    l.catalog_item_id = ZTRY(row.get_opt_i64(4));
    l.sku = ZTRY(row.get_text(5));
    l.item_name = ZTRY(row.get_text(6));
    l.unit = ZTRY(row.get_text(7));
    l.ordered_qty = ZTRY(row.get_f64(8));
    l.reserved_qty = ZTRY(row.get_f64(9));
    l.delivered_qty = ZTRY(row.get_f64(10));
    l.on_po_qty = ZTRY(row.get_f64(11));
    l.estimated_cost_price = ZTRY(row.get_i64(12));
    l.deposit_required = ZTRY(row.get_i64(13));
    l.deposit_paid = ZTRY(row.get_i64(14));
    l.deposit_status = ZTRY(row.get_text(15));
    l.credit_override_by = ZTRY(row.get_text(16));
    l.created_at = ZTRY(row.get_text(17));
    l.shortage_qty =
        std::max(l.ordered_qty - l.reserved_qty - l.delivered_qty - l.on_po_qty, 0.0);
    return l;
}

bool backorder_deposit_covered(const StockShortageLine& line, std::int64_t tolerance_vnd) {
    const std::int64_t tolerance = tolerance_vnd < 1 ? 0 : tolerance_vnd;
    std::int64_t reach = 0;
    // The tolerance is never negative here, so only an upward overflow can happen.
    if (__builtin_add_overflow(line.deposit_paid, tolerance, &reach)) reach = std::numeric_limits<std::int64_t>::max();
    return reach >= line.deposit_required;
}

bool backorder_line_passes_deposit_gate(const StockShortageLine& line, std::int64_t tolerance_vnd) {
    if (line.deposit_required <= 0) return true;
    if (backorder_deposit_covered(line, tolerance_vnd)) return true;
    if (!is_blank(line.credit_override_by)) return true;
    return trim_text(line.deposit_status) == "overridden";
}

Result<std::vector<StockShortageLine>> compute_stock_shortages_for_open_orders(
    const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    // The stock, the tolerance and the lines from one snapshot; nothing is written.
    auto tx = ZTRY(db::Transaction::deferred(*db));
    return compute_stock_shortages_for_open_orders(*db);
}

Result<std::vector<StockShortageLine>> compute_stock_shortages_for_open_orders(db::Connection& conn) {
    FreeStock stock = ZTRY(read_free_stock(conn));
    const std::int64_t tolerance = ZTRY(db::read_bank_fee_tolerance(conn));
    std::vector<StockShortageLine> lines;
    {
        auto st = ZTRY(conn.prepare(open_lines_sql()));
        ZTRY(st.bind(1, tolerance));
        while (ZTRY(st.step())) lines.push_back(ZTRY(map_backorder_line_row(st)));
    }

    std::vector<StockShortageLine> out;
    for (auto& line : lines) {
        if (!(line.shortage_qty > kShortEpsilon)) continue;
        line.shortage_qty = share_free_stock(stock, line.catalog_item_id, line.sku, line.shortage_qty);
        if (line.shortage_qty > kShortEpsilon) out.push_back(std::move(line));
    }
    return out;
}

Result<std::int64_t> count_stock_shortages_for_open_orders(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::deferred(*db));
    db::Connection& conn = *db;
    FreeStock stock = ZTRY(read_free_stock(conn));
    const std::int64_t tolerance = ZTRY(db::read_bank_fee_tolerance(conn));
    auto st = ZTRY(conn.prepare(open_line_quantities_sql()));
    ZTRY(st.bind(1, tolerance));
    std::int64_t short_lines = 0;
    while (ZTRY(st.step())) {
        std::optional<std::int64_t> item = ZTRY(st.get_opt_i64(0));
        const double ordered = ZTRY(st.get_f64(2));
        const double reserved = ZTRY(st.get_f64(3));
        const double delivered = ZTRY(st.get_f64(4));
        const double on_po = ZTRY(st.get_f64(5));
        // The same arithmetic in the same order as the full line's.
        double shortage = std::max(ordered - reserved - delivered - on_po, 0.0);
        if (!(shortage > kShortEpsilon)) continue;
        // Only an unlinked line needs its SKU.
        std::string sku;
        if (!item) sku = ZTRY(st.get_text(1));
        shortage = share_free_stock(stock, item, sku, shortage);
        if (shortage > kShortEpsilon) ++short_lines;
    }
    return short_lines;
}

}  // namespace zarem::b2b
