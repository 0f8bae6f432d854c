#include "db/stock_allocation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "db/list_readers.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {
namespace {

constexpr double kQtyEpsilon = 1e-9;

#define ZAREM_OPEN_ORDER_STATUS_SQL "status NOT IN ('cancelled', 'delivered', 'completed')"
// An order whose hold the user released waits for nothing: its lines take
// no free stock, at an open of the file or later, until the hold is
// extended again.
#define ZAREM_HOLDING_ORDER_SQL "reservation_released = 0"
#define ZAREM_MAY_TAKE_STOCK_SQL(P)                                                     \
    "(so.deposit_required <= 0 OR (so.deposit_paid + " P ") >= so.deposit_required " \
    "OR TRIM(so.credit_override_by) <> '' OR so.deposit_status = 'overridden')"

constexpr std::string_view kItemSql =
    "SELECT sku, stock_qty, reserved_qty FROM catalog_items WHERE id = ?1";
constexpr std::string_view kToleranceSql =
    "SELECT bank_fee_tolerance_vnd FROM company_settings WHERE id = 1";
constexpr std::string_view kLinkBySkuSql =
    "UPDATE sales_order_items SET catalog_item_id = ?1 "
    "WHERE catalog_item_id IS NULL AND LOWER(TRIM(sku)) = LOWER(?2) AND so_id <> ?3 "
    "AND so_id IN (SELECT id FROM sales_orders WHERE " ZAREM_OPEN_ORDER_STATUS_SQL ")";
constexpr std::string_view kWaitingLinesSql =
    "SELECT soi.id, (soi.ordered_qty - soi.reserved_qty - soi.delivered_qty) AS need "
    "FROM sales_order_items soi INNER JOIN sales_orders so ON so.id = soi.so_id "
    "WHERE soi.catalog_item_id = ?1 AND so.id <> ?3 AND so." ZAREM_OPEN_ORDER_STATUS_SQL
    " AND so." ZAREM_HOLDING_ORDER_SQL " AND (soi.ordered_qty - soi.reserved_qty - soi.delivered_qty) > 1e-9 "
    "ORDER BY CASE WHEN " ZAREM_MAY_TAKE_STOCK_SQL("?2") " THEN 0 ELSE 1 END ASC, "
    "so.created_at ASC, soi.id ASC";
constexpr std::string_view kReserveLineSql =
    "UPDATE sales_order_items SET reserved_qty = reserved_qty + ?1 WHERE id = ?2";
constexpr std::string_view kTouchOrderSql =
    "UPDATE sales_orders SET updated_at = ?1 "
    "WHERE id = (SELECT so_id FROM sales_order_items WHERE id = ?2)";
constexpr std::string_view kReserveItemSql =
    "UPDATE catalog_items SET reserved_qty = reserved_qty + ?1, updated_at = ?2 WHERE id = ?3";

constexpr std::string_view kLinkAllSql =
    "UPDATE sales_order_items SET catalog_item_id = ("
    "SELECT ci.id FROM catalog_items ci "
    "WHERE LOWER(TRIM(ci.sku)) = LOWER(TRIM(sales_order_items.sku)) "
    "ORDER BY ci.id ASC LIMIT 1) "
    "WHERE catalog_item_id IS NULL AND TRIM(sku) <> '' "
    "AND so_id IN (SELECT id FROM sales_orders WHERE " ZAREM_OPEN_ORDER_STATUS_SQL ") "
    "AND EXISTS (SELECT 1 FROM catalog_items ci "
    "WHERE LOWER(TRIM(ci.sku)) = LOWER(TRIM(sales_order_items.sku)))";
constexpr std::string_view kItemsToServeSql =
    "SELECT DISTINCT soi.catalog_item_id FROM sales_order_items soi "
    "INNER JOIN sales_orders so ON so.id = soi.so_id "
    "INNER JOIN catalog_items ci ON ci.id = soi.catalog_item_id "
    "WHERE so." ZAREM_OPEN_ORDER_STATUS_SQL " AND so." ZAREM_HOLDING_ORDER_SQL
    " AND (soi.ordered_qty - soi.reserved_qty - soi.delivered_qty) > 1e-9 "
    "AND (ci.stock_qty - ci.reserved_qty) > 1e-9 "
    "ORDER BY soi.catalog_item_id ASC";

// Whether the repair has anything to do: an item whose SKU an unlinked line
// of an open order names (the link-all update's own condition, seen from
// the items), or an item with free stock and an open line still waiting for
// it (the items to serve). Both walk the items and seek their lines, the
// unlinked ones by their SKU index, the waiting ones by their own partial
// index, so a file that needs nothing is told so in a few milliseconds,
// without a write lock and without a pass over every line.
constexpr std::string_view kRepairNeededSql =
    "SELECT EXISTS (SELECT 1 FROM catalog_items ci WHERE TRIM(ci.sku) <> '' "
    "AND EXISTS (SELECT 1 FROM sales_order_items soi INNER JOIN sales_orders so ON so.id = soi.so_id "
    "WHERE soi.catalog_item_id IS NULL AND LOWER(TRIM(soi.sku)) = LOWER(TRIM(ci.sku)) "
    "AND TRIM(soi.sku) <> '' AND so." ZAREM_OPEN_ORDER_STATUS_SQL ")) "
    "OR EXISTS (SELECT 1 FROM catalog_items ci WHERE (ci.stock_qty - ci.reserved_qty) > 1e-9 "
    "AND EXISTS (SELECT 1 FROM sales_order_items soi INNER JOIN sales_orders so ON so.id = soi.so_id "
    "WHERE soi.catalog_item_id = ci.id AND so." ZAREM_OPEN_ORDER_STATUS_SQL " AND so." ZAREM_HOLDING_ORDER_SQL
    " AND (soi.ordered_qty - soi.reserved_qty - soi.delivered_qty) > 1e-9))";

constexpr std::string_view kMayTakeStockP1 = ZAREM_MAY_TAKE_STOCK_SQL("?1");
constexpr std::string_view kMayTakeStockP2 = ZAREM_MAY_TAKE_STOCK_SQL("?2");

#undef ZAREM_MAY_TAKE_STOCK_SQL
#undef ZAREM_OPEN_ORDER_STATUS_SQL
#undef ZAREM_HOLDING_ORDER_SQL

}  // namespace

std::string_view order_may_take_stock_sql_p1() { return kMayTakeStockP1; }
std::string_view order_may_take_stock_sql_p2() { return kMayTakeStockP2; }

Result<std::int64_t> read_bank_fee_tolerance(Connection& conn) {
    auto st = ZTRY(conn.prepare(kToleranceSql));
    if (!ZTRY(st.step())) return kDefaultBankFeeToleranceVnd;
    const std::int64_t v = ZTRY(st.get_i64(0));
    return v < 1 ? 0 : v;
}

namespace {

// The statements of one item's allocation, prepared once: the repair runs
// them for thousands of items, and preparing each anew cost more than
// running it.
struct AllocationStatements {
    Statement item, link_by_sku, waiting, reserve_line, touch_order, reserve_item;
};

Result<AllocationStatements> prepare_allocation(Connection& conn) {
    AllocationStatements s{ZTRY(conn.prepare(kItemSql)),        ZTRY(conn.prepare(kLinkBySkuSql)),
                           ZTRY(conn.prepare(kWaitingLinesSql)), ZTRY(conn.prepare(kReserveLineSql)),
                           ZTRY(conn.prepare(kTouchOrderSql)),   ZTRY(conn.prepare(kReserveItemSql))};
    return s;
}

template <class... A>
Status run_again(Statement& st, A&&... args) {
    st.reset();
    ZTRY(st.bind_all(std::forward<A>(args)...));
    ZTRY(st.run());
    return {};
}

Result<double> allocate_with(AllocationStatements& s, std::int64_t catalog_item_id, std::int64_t excluded,
                             std::int64_t tolerance, const std::string& now) {
    std::string sku;
    double stock = 0.0, reserved = 0.0;
    s.item.reset();
    ZTRY(s.item.bind(1, catalog_item_id));
    if (!ZTRY(s.item.step())) return 0.0;
    sku = ZTRY(s.item.get_text(0));
    stock = ZTRY(s.item.get_f64(1));
    reserved = ZTRY(s.item.get_f64(2));
    s.item.reset();
    if (!std::isfinite(stock) || !std::isfinite(reserved)) return 0.0;
    const double free_qty = std::max(stock - reserved, 0.0);
    if (!(free_qty > kQtyEpsilon)) return 0.0;

    const std::string sku_key = trim_text(sku);
    if (!sku_key.empty()) ZTRY(run_again(s.link_by_sku, catalog_item_id, sku_key, excluded));

    s.waiting.reset();
    ZTRY(s.waiting.bind_all(catalog_item_id, tolerance, excluded));
    const std::vector<std::pair<std::int64_t, double>> waiting = ZTRY(collect_id_qty_rows(s.waiting));
    s.waiting.reset();
    if (waiting.empty()) return 0.0;

    double remaining = free_qty;
    double allocated = 0.0;
    for (const auto& [line_id, need] : waiting) {
        if (!(remaining > kQtyEpsilon)) break;
        const double give = std::min(need, remaining);
        if (!(give > kQtyEpsilon)) continue;
        ZTRY(run_again(s.reserve_line, give, line_id));
        ZTRY(run_again(s.touch_order, now, line_id));
        ZTRY(run_again(s.reserve_item, give, now, catalog_item_id));
        remaining -= give;
        allocated += give;
    }
    return allocated;
}

}  // namespace

Result<double> allocate_free_stock_to_open_order_lines(Connection& conn, std::int64_t catalog_item_id,
                                                       std::optional<std::int64_t> excluded_so_id) {
    // Order ids start at 1, so 0 excludes nothing.
    const std::int64_t excluded = excluded_so_id.value_or(0);
    // Each line's reservation is three writes; outside the caller's
    // transaction a failure half-way would leave the line and the item
    // disagreeing about what is held.
    if (!conn.in_transaction())
        return fail("Lỗi nội bộ: phân bổ tồn kho phải chạy trong một giao dịch ghi");
    auto statements = ZTRY(prepare_allocation(conn));
    const std::int64_t tolerance = ZTRY(read_bank_fee_tolerance(conn));
    return allocate_with(statements, catalog_item_id, excluded, tolerance, utc_now_rfc3339());
}

Result<bool> open_order_stock_links_need_repair(Connection& conn) {
    return ZTRY(conn.query_i64(kRepairNeededSql)).value_or(0) != 0;
}

Result<double> repair_open_order_stock_links(const SharedDatabase& shared) {
    return repair_open_order_stock_links(shared, StockRepairProgress{});
}

Result<double> repair_open_order_stock_links(const SharedDatabase& shared, const StockRepairProgress& progress) {
    auto db = ZTRY(lock_database(shared));
    // Nearly every file needs nothing: asked first, it opens without
    // walking every line in a write transaction.
    if (!ZTRY(open_order_stock_links_need_repair(*db))) return 0.0;
    auto tx = ZTRY(Transaction::immediate(*db));
    ZTRY(db->exec(kLinkAllSql));
    if (progress) progress(0, 0);
    std::vector<std::int64_t> items;
    {
        auto st = ZTRY(db->prepare(kItemsToServeSql));
        items = ZTRY(collect_id_rows(st));
    }
    double total = 0.0;
    // A few hundred reports at most, however many items wait.
    const std::size_t step = std::max<std::size_t>(1, items.size() / 200);
    auto statements = ZTRY(prepare_allocation(*db));
    const std::int64_t tolerance = ZTRY(read_bank_fee_tolerance(*db));
    const std::string now = utc_now_rfc3339();
    for (std::size_t i = 0; i < items.size(); ++i) {
        total += ZTRY(allocate_with(statements, items[i], 0, tolerance, now));
        if (progress && ((i + 1) % step == 0 || i + 1 == items.size())) progress(i + 1, items.size());
    }
    ZTRY(tx.commit());
    return total;
}

}  // namespace zarem::db
