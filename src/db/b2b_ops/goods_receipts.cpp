/*
 * Books a delivery against a purchase order and keeps stock, average cost, sales reservations, the
 * receipt and the order's value in step, all in one immediate transaction. Request lines are first
 * checked against the order and given their part of the landed cost; then each one raises stock,
 * logs a movement and offers its units to waiting sales lines. The receipt row is stored next,
 * because the order is re-valued from its stored receipts. The order lines in memory carry the new
 * quantities through these steps and are written back near the end. Commit comes last, so a
 * failure on the way returns before it.
 */
#include "db/b2b_ops/goods_receipts.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/business_records.h"
#include "db/document_codes.h"
#include "db/row_reads.h"
#include "db/sql_text.h"
#include "db/stock_allocation.h"
#include "models/json_columns.h"
#include "models/money.h"
#include "models/permissions.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using db::Connection;

// Exact products of a weight and an amount (both 64-bit).
__extension__ typedef __int128 i128;

// The text relies on the alias "so" for sales_orders in the query around it. Any status outside
// these three counts as open.
#define ZAREM_OPEN_ORDER_SQL "so.status NOT IN ('cancelled', 'delivered', 'completed')"

constexpr std::string_view kCatalogStockSql =
    "SELECT sku, name, stock_qty, cost_price FROM catalog_items WHERE id = ?1";
constexpr std::string_view kCatalogStockUpdateSql =
    "UPDATE catalog_items SET stock_qty = ?1, cost_price = ?2, cost_updated_at = ?3, "
    "updated_at = ?3 WHERE id = ?4";
constexpr std::string_view kInsertMovementSql =
    "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
    "stock_after, unit_cost, reference_code, note, actor_email, created_at, event_id, synced) "
    "VALUES (?1, ?2, ?3, 'po_receipt', ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 0)";
// MAX with two arguments is SQLite's scalar form: a line reserved or delivered beyond its order
// gives 0 instead of a negative need. An order that is no longer open gives no row at all.
constexpr std::string_view kOwnSalesLineSql =
    "SELECT MAX(soi.ordered_qty - soi.reserved_qty - soi.delivered_qty, 0.0), soi.so_id, "
    "soi.catalog_item_id FROM sales_order_items soi "
    "INNER JOIN sales_orders so ON so.id = soi.so_id "
    "WHERE soi.id = ?1 AND " ZAREM_OPEN_ORDER_SQL;
// COALESCE keeps an existing catalog link and fills only an empty one, so reserving can never move
// a line to another item.
constexpr std::string_view kReserveOwnLineSql =
    "UPDATE sales_order_items SET reserved_qty = reserved_qty + ?1, "
    "catalog_item_id = COALESCE(catalog_item_id, ?2) WHERE id = ?3";
constexpr std::string_view kReserveLineSql =
    "UPDATE sales_order_items SET reserved_qty = reserved_qty + ?1 WHERE id = ?2";
constexpr std::string_view kReserveItemSql =
    "UPDATE catalog_items SET reserved_qty = reserved_qty + ?1, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kTouchOrderSql = "UPDATE sales_orders SET updated_at = ?1 WHERE id = ?2";
// Only lines without a link are touched, and only on open orders, so finished orders keep their
// lines as they were.
constexpr std::string_view kLinkBySkuSql =
    "UPDATE sales_order_items SET catalog_item_id = ?1 "
    "WHERE catalog_item_id IS NULL AND LOWER(TRIM(sku)) = LOWER(?2) "
    "AND so_id IN (SELECT so.id FROM sales_orders so WHERE " ZAREM_OPEN_ORDER_SQL ")";
// Comparing the leading characters with substr takes the base literally, so "%" or "_" in an order
// code is no wildcard.
constexpr std::string_view kCodesOfBaseSql =
    "SELECT grn_code FROM goods_receipts WHERE substr(grn_code, 1, length(?1)) = ?1";
constexpr std::string_view kInsertReceiptSql =
    "INSERT INTO goods_receipts (grn_code, po_id, po_code, supplier_name, receipt_date, note, "
    "received_by, lines_json, total_received_qty, total_rejected_qty, total_received_value, "
    "landed_cost, batch_code, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
constexpr std::string_view kReceiptLinesOfOrderSql =
    "SELECT lines_json FROM goods_receipts WHERE po_id = ?1 ORDER BY id ASC";
constexpr std::string_view kUpdateOrderLineSql =
    "UPDATE purchase_order_items SET received_qty = ?1, rejected_qty = ?2, unit_cost = ?3, "
    "line_total = ?4 WHERE id = ?5";
constexpr std::string_view kUpdateOrderSql =
    "UPDATE purchase_orders SET status = ?1, total_amount = ?2, updated_at = ?3 WHERE id = ?4";

namespace sql_parts {
// Sorting by id downwards within an order makes the newest receipt the first one in each group
// that the loader builds.
inline constexpr std::string_view kAllReceipts = " FROM goods_receipts ORDER BY po_id ASC, id DESC";
}  // namespace sql_parts
constexpr std::string_view kAllReceiptsSql =
    db::joined_sql<db::sql::kSelect, db::kGoodsReceiptColumns, sql_parts::kAllReceipts>;

// The waiting lines of an item (?1), deposit-cleared orders first, then the
// oldest order, then the lowest line id; ?2 is the bank-fee tolerance.
const std::string& waiting_lines_sql() {
    // Built once, on the first call, because one piece of the text comes from a function. The need
    // must exceed 1e-9, so a rounding residue of floating-point sums does not count as a waiting
    // line.
    static const std::string s =
        std::string("SELECT soi.id, soi.so_id, "
                    "(soi.ordered_qty - soi.reserved_qty - soi.delivered_qty) AS need "
                    "FROM sales_order_items soi INNER JOIN sales_orders so ON so.id = soi.so_id "
                    "WHERE soi.catalog_item_id = ?1 AND " ZAREM_OPEN_ORDER_SQL
                    " AND (soi.ordered_qty - soi.reserved_qty - soi.delivered_qty) > 1e-9 "
                    "ORDER BY CASE WHEN ") +
        std::string(db::order_may_take_stock_sql_p2()) +
        " THEN 0 ELSE 1 END ASC, so.created_at ASC, soi.id ASC";
    return s;
}

#undef ZAREM_OPEN_ORDER_SQL

// A request names itself by its key; a second one with the same key is the
// same delivery sent again.
constexpr const char* kGoodsReceiptAlreadyRecordedMessage =
    "Yêu cầu nhập kho này đã được ghi nhận trước đó, không ghi nhận lại.";

// The movements of one request key: "<key>:" up to, not including, "<key>;"
// (";" follows ":" in byte order), a range the event-id index answers. No
// pattern matching, so "%" or "_" in a key stand only for themselves.
constexpr std::string_view kEventKeyUsedSql =
    "SELECT 1 FROM inventory_movements WHERE event_id >= ?1 AND event_id < ?2 LIMIT 1";

// For the key "abc" the range holds "abc:1" and "abc:12" but not "abcd:1". The key must have the
// same trimmed form here as when the event ids are written, or a repeat would not be found.
Result<bool> event_key_already_used(Connection& conn, const std::string& key) {
    auto st = ZTRY(conn.prepare(kEventKeyUsedSql));
    ZTRY(st.bind_all(key + ":", key + ";"));
    return st.step();
}

Status require_receive_permission(const Actor& actor) {
    if (!procurement_permissions_for_role(actor.role).can_receive_goods)
        return fail(kReceiveGoodsNotAllowedMessage);
    return {};
}

// A request line once checked against the order.
struct CheckedLine {
    std::size_t item_index = 0;  // into the order's lines
    double received = 0.0;
    double rejected = 0.0;
    std::optional<std::int64_t> catalog_item_id;  // only for a line with something received
    std::int64_t actual_cost = 0;
    std::int64_t weight = 0;  // landed-cost weight
};

// Refused units settle a line just as received ones do: 10 ordered, 6 received and 1 refused leave
// 3 open. The result can fall slightly below zero, so callers compare it with an epsilon or clamp
// it.
double open_qty(const PurchaseOrderItem& l) {
    return l.ordered_qty - l.received_qty - l.rejected_qty;
}

// NaN and infinity are refused as well as negatives. Zero passes, since a line may be only
// received or only refused; the caller checks that the two together are above zero.
bool is_valid_qty(double q) { return std::isfinite(q) && q >= 0.0; }

// Reserves `give` of the item for one sales-order line.
Status reserve_for_line(Connection& conn, std::int64_t so_item_id, std::int64_t so_id,
                        std::int64_t item_id, double give, bool link_line, std::string_view now) {
    // Only the sales line named by the purchase line may need its catalog link filled in; the
    // other waiting lines were found through that link and already have it.
    if (link_line)
        ZTRY(conn.execute(kReserveOwnLineSql, give, item_id, so_item_id));
    else
        ZTRY(conn.execute(kReserveLineSql, give, so_item_id));
    // The item's reserved total must grow by the same amount as the line's, or the two counts
    // would drift apart.
    ZTRY(conn.execute(kReserveItemSql, give, now, item_id));
    ZTRY(conn.execute(kTouchOrderSql, now, so_id));
    return {};
}

// Hands `remaining` received units of the item to the sales-order lines that
// wait for them; returns what was reserved.
Result<double> reserve_received_units(Connection& conn, const PurchaseOrderItem& po_line,
                                      std::int64_t item_id, std::string_view item_sku,
                                      double remaining, std::int64_t tolerance,
                                      std::string_view now) {
    // The sales line that the purchase line was bought for comes first, even before older orders;
    // only what it leaves over goes to the general queue. The result never exceeds the units
    // passed in, because each grant is capped by what remains.
    double reserved = 0.0;
    if (po_line.sales_order_item_id) {
        auto st = ZTRY(conn.prepare(kOwnSalesLineSql));
        ZTRY(st.bind(1, *po_line.sales_order_item_id));
        if (ZTRY(st.step())) {
            const double need = st.f64_or(0, 0.0);
            const std::int64_t so_id = ZTRY(st.get_i64(1));
            const std::optional<std::int64_t> linked = db::opt_i64_or_none(st, 2);
            // A line tied to another catalog item waits for that item: giving
            // it these units would count them against the wrong stock.
            const bool same_item = !linked || *linked == item_id;
            if (same_item && need > kZeroQtyEpsilon) {
                const double give = std::min(remaining, need);
                ZTRY(reserve_for_line(conn, *po_line.sales_order_item_id, so_id, item_id, give,
                                      true, now));
                reserved += give;
                remaining -= give;
            }
        }
    }
    // Written as a negated comparison so that a NaN also stops here instead of reaching the queue.
    if (!(remaining > kZeroQtyEpsilon)) return reserved;

    const std::string sku = trim_text(item_sku);
    // Must run before the queue is read: the queue query searches by catalog id, so a sales line
    // that carries just the SKU would otherwise be passed over. An empty SKU is skipped because it
    // would match unrelated lines with a blank SKU.
    if (!sku.empty()) ZTRY(conn.execute(kLinkBySkuSql, item_id, sku));
    struct Waiting {
        std::int64_t line_id, so_id;
        double need;
    };
    // The queue is read to its end before the first reservation, since reserving updates the same
    // table and columns that the query filters on. Changing them while stepping could alter which
    // rows are still to come.
    std::vector<Waiting> waiting;
    {
        auto st = ZTRY(conn.prepare(waiting_lines_sql()));
        ZTRY(st.bind_all(item_id, tolerance));
        while (ZTRY(st.step()))
            waiting.push_back({ZTRY(st.get_i64(0)), ZTRY(st.get_i64(1)), ZTRY(st.get_f64(2))});
    }
    // With 10 units left and needs of 4 and 8, the first line gets 4 and the second 6; the second
    // stays in the queue for its missing 2.
    for (const Waiting& w : waiting) {
        if (!(remaining > kZeroQtyEpsilon)) break;
        const double give = std::min(remaining, w.need);
        ZTRY(reserve_for_line(conn, w.line_id, w.so_id, item_id, give, false, now));
        reserved += give;
        remaining -= give;
    }
    return reserved;
}

// Re-values every line of the order from all its receipts: received units at
// the value their receipt recorded, anything received without a snapshot and
// everything still open at the line's cost; refused units add nothing.
Result<std::vector<std::int64_t>> revalue_order_lines(Connection& conn, std::int64_t po_id,
                                                      const std::vector<PurchaseOrderItem>& items) {
    // Expects lines that already include the current receipt, both in their quantities and among
    // the stored receipts. The result has one total per line, in the order of the items.
    std::unordered_map<std::int64_t, std::size_t> by_id;
    for (std::size_t i = 0; i < items.size(); ++i) by_id.emplace(items[i].id, i);
    std::vector<std::int64_t> value(items.size(), 0);
    std::vector<double> received(items.size(), 0.0);

    auto st = ZTRY(conn.prepare(kReceiptLinesOfOrderSql));
    ZTRY(st.bind(1, po_id));
    while (ZTRY(st.step())) {
        // A receipt whose lines cannot be parsed counts as having none. Its units then fall under
        // those received without a snapshot and are valued at the line's cost, so the order can
        // still be totalled.
        auto lines = parse_goods_receipt_lines_json(st.text_or(0))
                         .value_or(std::vector<GoodsReceiptLineSnapshot>{});
        for (const GoodsReceiptLineSnapshot& s : lines) {
            if (!(s.received_qty > kZeroQtyEpsilon)) continue;
            std::optional<std::size_t> target;
            // The line id decides. Only a snapshot whose id is not on this order falls back to the
            // SKU, trimmed and without ASCII case, and the first line with that SKU takes it. A
            // snapshot that matches neither way is left out.
            if (auto it = by_id.find(s.po_item_id); it != by_id.end()) {
                target = it->second;
            } else if (const std::string key = ascii_lower(trim_text(s.sku)); !key.empty()) {
                for (std::size_t i = 0; i < items.size(); ++i)
                    if (ascii_lower(trim_text(items[i].sku)) == key) {
                        target = i;
                        break;
                    }
            }
            if (!target) continue;
            // A recorded value below 1 is taken as absent and rebuilt from the snapshot's own unit
            // cost, with a negative cost counted as 0.
            const std::int64_t v =
                s.line_value >= 1
                    ? s.line_value
                    : round_money(static_cast<double>(std::max<std::int64_t>(s.unit_cost, 0)) *
                                  s.received_qty);
            value[*target] = add_money_saturating(value[*target], v);
            received[*target] += s.received_qty;
        }
    }
    std::vector<std::int64_t> totals(items.size(), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PurchaseOrderItem& l = items[i];
        const double cost = static_cast<double>(l.unit_cost);
        // Example: 10 ordered, 6 received, of which snapshots cover 4 worth 400, line cost 110.
        // The total is 400 + 2 x 110 + 4 x 110 = 1060. The clamps keep a surplus in the snapshots
        // or an overfilled line from lowering the total.
        const double unsnapshotted = std::max(l.received_qty - received[i], 0.0);
        const double still_open = std::max(open_qty(l), 0.0);
        totals[i] = add_money_saturating(
            value[i], add_money_saturating(round_money(unsnapshotted * cost),
                                           round_money(still_open * cost)));
    }
    return totals;
}

}  // namespace

// Largest-remainder split: each positive weight gets its share rounded down, and the units left
// over go one by one to the largest remainders, so the shares add up to the amount exactly.
// Weights 3, 3 and 1 with amount 10 give 4, 4 and 1 with remainders 2, 2 and 3; the last unit goes
// to the third, making 4, 4 and 2. Shares stay aligned with the weights, and a weight of zero or
// less gets 0.
std::vector<std::int64_t> split_landed_cost(std::span<const std::int64_t> weights,
                                            std::int64_t amount) {
    std::vector<std::int64_t> shares(weights.size(), 0);
    i128 total_weight = 0;
    for (std::int64_t w : weights)
        if (w > 0) total_weight += w;
    if (amount <= 0 || total_weight < 1) return shares;

    struct Candidate {
        i128 remainder;
        std::int64_t weight;
        std::size_t index;
    };
    std::vector<Candidate> candidates;
    i128 given = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] <= 0) continue;
        // A weight times an amount can exceed 64 bits, so one factor is widened before the
        // multiplication, not after it.
        const i128 product = static_cast<i128>(weights[i]) * amount;
        shares[i] = static_cast<std::int64_t>(product / total_weight);
        given += shares[i];
        candidates.push_back({product % total_weight, weights[i], i});
    }
    // Equal remainders go to the heavier line, then to the earlier one, so the same input gives
    // the same split each time.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.remainder != b.remainder) return a.remainder > b.remainder;
        if (a.weight != b.weight) return a.weight > b.weight;
        return a.index < b.index;
    });
    // The remainder is below the number of positive weights.
    auto left = static_cast<std::size_t>(static_cast<i128>(amount) - given);
    for (std::size_t k = 0; k < left && k < candidates.size(); ++k) ++shares[candidates[k].index];
    return shares;
}

// Counts on from the highest number in use, not from how many codes there are, so a gap is never
// refilled: after 01 and 03 comes 04. Codes without a readable number are passed over. Two digits
// are a minimum width, and number 100 prints in full.
std::string next_goods_receipt_code(std::string_view po_code,
                                    std::span<const std::string> existing_codes) {
    const std::string base = fmt::format("GRN-{}-", po_code);
    std::int64_t highest = 0;
    for (const std::string& code : existing_codes)
        if (auto n = db::parse_code_sequence_after_prefix(code, base)) highest = std::max(highest, *n);
    return fmt::format("{}{:02}", base, highest + 1);
}

Result<GoodsReceiptOutcome> receive_purchase_order_goods(const db::SharedDatabase& shared,
                                                         const Actor& actor,
                                                         const GoodsReceiptRequest& request,
                                                         std::int64_t landed_cost,
                                                         std::string_view batch_code) {
    ZTRY(require_receive_permission(actor));
    if (request.lines.empty()) return fail("Vui lòng nhập ít nhất 1 dòng hàng cần nhận kho");
    // Zero and negative amounts both mean that there is no landed cost to split.
    const std::int64_t landed = landed_cost < 1 ? 0 : landed_cost;

    // A missing or blank key turns the repeat check off, and each movement then gets a newly made
    // event id.
    const std::string event_key = request.event_key ? trim_text(*request.event_key) : std::string();

    auto db = ZTRY(db::lock_database(shared));
    // The write lock is held from the start, so the open quantities and receipt codes read below
    // cannot be changed by another connection before the commit.
    auto tx = ZTRY(db::Transaction::immediate(*db));
    Connection& conn = *db;

    // A retried or doubled request reuses its key: once a movement carries
    // "<key>:<n>" the receipt is in, and a second one would count the goods
    // twice under the same event ids. Checked under the write lock, so two
    // submissions racing on two connections cannot both pass.
    if (!event_key.empty() && ZTRY(event_key_already_used(conn, event_key)))
        return fail(kGoodsReceiptAlreadyRecordedMessage);

    auto loaded = ZTRY(load_purchase_order_with_supplier(conn, request.po_id));
    if (!loaded) return fail(fmt::format("Không tìm thấy đơn mua hàng (PO ID #{})", request.po_id));
    PurchaseOrderBundle po = std::move(*loaded);
    const std::string& po_code = po.order.po_code;
    const std::string& status = po.order.status;
    // Statuses other than the three refused here go on, a fully received order included; the
    // quantity check on each line then limits what can still be booked.
    if (status == "cancelled") return fail("Không thể nhập kho cho đơn mua hàng đã hủy");
    if (status == "closed")
        return fail(fmt::format(
            "Đơn mua hàng {} đã đóng thiếu (closed) — không thể nhập kho thêm.", po_code));
    if (status == "draft")
        return fail(fmt::format("Đơn mua hàng {} đang ở trạng thái Nháp (draft) — vui lòng xác "
                                "nhận đặt hàng (ordered) trước khi nhập kho.",
                                po_code));

    const SalesPolicy policy = ZTRY(load_sales_policy(conn));
    const std::int64_t tolerance = std::max<std::int64_t>(policy.bank_fee_tolerance_vnd, 0);

    std::unordered_map<std::int64_t, std::size_t> line_index;
    for (std::size_t i = 0; i < po.items.size(); ++i) line_index.emplace(po.items[i].id, i);

    std::vector<CheckedLine> lines;
    lines.reserve(request.lines.size());
    std::unordered_set<std::int64_t> seen;
    double request_received = 0.0;
    for (const GoodsReceiptLineInput& in : request.lines) {
        // The quantity check below compares one request line at a time with the stored line. Two
        // entries of 6 for a line of 10 would each pass alone and together overfill it, so a
        // repeated id is refused.
        if (!seen.insert(in.po_item_id).second)
            return fail(fmt::format("Danh sách nhập kho bị trùng dòng PO #{} — vui lòng gộp số "
                                    "lượng trước khi xác nhận",
                                    in.po_item_id));
        if (!is_valid_qty(in.received_qty) || !is_valid_qty(in.rejected_qty) ||
            !(in.received_qty + in.rejected_qty > kZeroQtyEpsilon))
            return fail("Số lượng nhập kho hoặc từ chối không hợp lệ");
        auto found = line_index.find(in.po_item_id);
        if (found == line_index.end())
            return fail(fmt::format("Dòng PO #{} không thuộc đơn mua hàng {}", in.po_item_id, po_code));
        const PurchaseOrderItem& item = po.items[found->second];
        ZTRY(check_whole_unit_quantity(in.received_qty, item.unit,
                                       fmt::format("Số lượng nhận của \"{}\"", trim_text(item.item_name))));
        ZTRY(check_whole_unit_quantity(in.rejected_qty, item.unit,
                                       fmt::format("Số lượng từ chối của \"{}\"", trim_text(item.item_name))));
        const double total =
            item.received_qty + item.rejected_qty + in.received_qty + in.rejected_qty;
        // With 10 ordered, 6 received and 1 refused earlier, 3 more pass and 4 fail. The epsilon
        // only absorbs rounding in the floating-point sum.
        if (total > item.ordered_qty + kOpenQtyEpsilon)
            return fail(fmt::format("Tổng SL nhận + từ chối ({}) vượt quá SL đặt mua ({}) cho \"{}\"",
                                    quantity_message_text(total),
                                    quantity_message_text(item.ordered_qty), item.item_name));

        CheckedLine c;
        c.item_index = found->second;
        c.received = in.received_qty;
        c.rejected = in.rejected_qty;
        // A request cost below 1 means that none was given, and the cost on the order line is
        // used.
        c.actual_cost = in.unit_cost >= 1 ? in.unit_cost : item.unit_cost;
        // Only received units enter stock, so a line that is purely refused needs no catalog item
        // and keeps weight 0, taking no landed cost.
        if (c.received > kZeroQtyEpsilon) {
            c.catalog_item_id = ZTRY(
                resolve_catalog_item_id(conn, item.catalog_item_id, item.sku, item.item_name));
            if (c.catalog_item_id) {
                // Landed cost is shared by goods value: 2 units at 3000 weigh 6000. Goods without
                // a cost would weigh nothing, so they count as 1000 per unit instead, and 5 free
                // units weigh 5000.
                c.weight = round_money(
                    static_cast<double>(std::max<std::int64_t>(c.actual_cost, 0)) * c.received);
                if (c.weight < 1) c.weight = round_money(c.received * 1000.0);
            }
        }
        request_received += c.received;
        lines.push_back(c);
    }

    std::vector<std::int64_t> shares(lines.size(), 0);
    if (landed >= 1) {
        if (!(request_received > kZeroQtyEpsilon))
            return fail("Không thể phân bổ chi phí mua hàng (Landed Cost) khi tổng số lượng nhận "
                        "kho bằng 0");
        // Without a catalog line all weights are 0 and the split would return only zeros, so the
        // cost would vanish without a message.
        const bool any_catalog_line = std::any_of(lines.begin(), lines.end(), [](const CheckedLine& c) {
            return c.catalog_item_id.has_value();
        });
        if (!any_catalog_line)
            return fail("Không thể phân bổ chi phí mua hàng (Landed Cost) vì không có dòng hàng "
                        "nhập kho nào liên kết Danh mục kho (TK 156)");
        std::vector<std::int64_t> weights;
        weights.reserve(lines.size());
        // Lines without a catalog item are pushed too, with weight 0, so that a share and its line
        // keep the same index.
        for (const CheckedLine& c : lines) weights.push_back(c.weight);
        shares = split_landed_cost(weights, landed);
    }

    // Item and order update stamps take the UTC text, while created_at of movements and receipts
    // takes the local text. The two kinds should not be compared with each other.
    const std::string now_utc = utc_now_rfc3339();
    const std::string now_local = now_local_datetime_text();
    const std::string today = today_date_text();
    const std::string batch = trim_text(batch_code);
    const std::string note = trim_text(request.note);
    const std::string received_by = trimmed_or_default(request.received_by, trim_text(actor.email));
    const std::string batch_suffix = batch.empty() ? std::string() : fmt::format(" [Lô: {}]", batch);
    const std::string movement_note =
        note.empty() ? fmt::format("Nhập kho theo PO {}{}", po_code, batch_suffix)
                     : fmt::format("Nhập kho theo PO {}{}: {}", po_code, batch_suffix, note);

    GoodsReceiptOutcome outcome;
    std::vector<GoodsReceiptLineSnapshot> snapshots;
    snapshots.reserve(lines.size());
    std::int64_t total_value = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const CheckedLine& c = lines[n];
        PurchaseOrderItem& item = po.items[c.item_index];
        // The order lines in memory must carry the new quantities from here on: the re-valuation,
        // the write-back and the new status all read them.
        item.received_qty += c.received;
        item.rejected_qty += c.rejected;
        // A line ordered without a cost adopts the first actual one. An agreed cost stays, and a
        // differing delivery price is kept in the snapshot alone.
        if (item.unit_cost < 1) item.unit_cost = c.actual_cost;

        GoodsReceiptLineSnapshot snap;
        snap.po_item_id = item.id;
        snap.catalog_item_id = item.catalog_item_id;
        snap.sku = item.sku;
        snap.item_name = item.item_name;
        snap.unit = item.unit;
        snap.received_qty = c.received;
        snap.rejected_qty = c.rejected;
        snap.unit_cost = c.actual_cost;
        // Landed cost is left out of the line value, so it does not raise the order total; the
        // receipt stores it in a column of its own.
        snap.line_value = round_money(static_cast<double>(c.actual_cost) * c.received);
        total_value = add_money_saturating(total_value, snap.line_value);
        snapshots.push_back(std::move(snap));
        outcome.total_received_qty += c.received;
        outcome.total_rejected_qty += c.rejected;

        if (!(c.received > kZeroQtyEpsilon)) continue;
        // Goods without a catalog item have no stock row to raise. They still count in the receipt
        // and the order, and are reported as unreserved.
        if (!c.catalog_item_id) {
            outcome.unreserved_qty += c.received;
            continue;
        }
        const std::int64_t item_id = *c.catalog_item_id;
        std::string item_sku, item_name;
        double old_stock = 0.0;
        std::int64_t old_cost = 0;
        {
            // Stock and cost are read anew for each line, because two order lines can resolve to
            // the same catalog item and the second must build on what the first has written.
            auto st = ZTRY(conn.prepare(kCatalogStockSql));
            ZTRY(st.bind(1, item_id));
            if (!ZTRY(st.step()))
                return fail(fmt::format("Không tìm thấy vật tư (ID #{}) trong danh mục kho", item_id));
            item_sku = st.text_or(0);
            item_name = st.text_or(1);
            old_stock = ZTRY(st.get_f64(2));
            old_cost = ZTRY(st.get_i64(3));
        }
        const std::int64_t share = std::max<std::int64_t>(shares[n], 0);
        const std::int64_t cost = std::max<std::int64_t>(c.actual_cost, 0);
        const double value = static_cast<double>(share) + static_cast<double>(cost) * c.received;
        const std::int64_t landed_unit = round_money(value / c.received);
        const double new_stock = old_stock + c.received;
        std::int64_t new_cost = old_cost;
        // Free goods with no landed share keep the old cost instead of pulling the average down.
        if (cost > 0 || share > 0) {
            // Without a former cost or positive stock there is nothing to average. Otherwise 10 in
            // stock at 100 plus 5 received at 120 with a share of 50 give a value of 650, a landed
            // unit of 130 and a new cost of (1000 + 650) / 15 = 110.
            if (old_cost <= 0 || !(old_stock > kZeroQtyEpsilon))
                new_cost = landed_unit;
            else
                new_cost = round_money((old_stock * static_cast<double>(old_cost) + value) / new_stock);
        }
        ZTRY(conn.execute(kCatalogStockUpdateSql, new_stock, new_cost, now_utc, item_id));

        // The number is the line's position in the request, so it skips lines that make no
        // movement.
        const std::string event_id =
            event_key.empty() ? new_event_id() : fmt::format("{}:{}", event_key, n + 1);
        ZTRY(conn.execute(kInsertMovementSql, item_id, item_sku, item_name, c.received, new_stock,
                          landed_unit, po_code, movement_note, received_by, now_local, event_id));

        // Called after the stock update and with this line's units only, so stock that was free
        // before this receipt is not handed out here.
        const double reserved =
            ZTRY(reserve_received_units(conn, item, item_id, item_sku, c.received, tolerance, now_utc));
        outcome.reserved_qty += reserved;
        outcome.unreserved_qty += std::max(c.received - reserved, 0.0);
    }

    std::vector<std::string> codes;
    {
        auto st = ZTRY(conn.prepare(kCodesOfBaseSql));
        ZTRY(st.bind(1, fmt::format("GRN-{}-", po_code)));
        while (ZTRY(st.step())) codes.push_back(st.text_or(0));
    }
    const std::string grn_code = next_goods_receipt_code(po_code, codes);
    ZTRY(conn.execute(kInsertReceiptSql, grn_code, po.order.id, po_code, po.order.supplier_name,
                      today, note, received_by, serialize_goods_receipt_lines_json(snapshots),
                      outcome.total_received_qty, outcome.total_rejected_qty, total_value, landed,
                      batch, now_local, now_utc));

    // Has to follow the insert above: the new receipt is read back with the older ones, and
    // otherwise its units would be valued at the line's cost instead of their actual price.
    const std::vector<std::int64_t> line_totals = ZTRY(revalue_order_lines(conn, po.order.id, po.items));
    std::int64_t order_total = 0;
    bool any_open = false;
    double sum_ordered = 0.0, sum_received = 0.0, sum_rejected = 0.0;
    {
        auto st = ZTRY(conn.prepare(kUpdateOrderLineSql));
        for (std::size_t i = 0; i < po.items.size(); ++i) {
            const PurchaseOrderItem& l = po.items[i];
            // One prepared statement serves all lines, and it must be reset before it can take new
            // values.
            st.reset();
            ZTRY(st.bind_all(l.received_qty, l.rejected_qty, l.unit_cost, line_totals[i], l.id));
            ZTRY(st.run());
            // Tax is rounded per line and then added, with the rate held between 0 and 100: a line
            // of 1060 at 10 percent adds 1166 to the order.
            const std::int64_t vat =
                percent_of_amount_rounded(line_totals[i], std::clamp<std::int64_t>(l.vat_percent, 0, 100));
            order_total = add_money_saturating(order_total, add_money_saturating(line_totals[i], vat));
            if (open_qty(l) > kOpenQtyEpsilon) any_open = true;
            sum_ordered += l.ordered_qty;
            sum_received += l.received_qty;
            sum_rejected += l.rejected_qty;
        }
    }
    std::string new_status;
    // One open line is enough for a partial status. With none open, any received unit makes the
    // order received. If all 10 of 10 ordered units were refused, nothing is left to expect and
    // the order is cancelled, unless supplier payments are recorded on it; then the whole receipt
    // fails.
    if (any_open)
        new_status = "partially_received";
    else if (sum_received > kZeroQtyEpsilon || sum_ordered - sum_rejected > kOpenQtyEpsilon)
        new_status = "received";
    else if (po.order.ap_paid_amount > 0)
        return fail(fmt::format("Đơn mua hàng {} đã có thanh toán AP ({} đ) — không thể từ chối "
                                "100% để tự hủy PO trước khi hủy phiếu chi.",
                                po_code, money_message_text(po.order.ap_paid_amount)));
    else
        new_status = "cancelled";
    ZTRY(conn.execute(kUpdateOrderSql, new_status, order_total, now_utc, po.order.id));

    // Read back before the commit, so the caller gets the order as stored, and a failed read is
    // reported while the receipt is still uncommitted.
    auto after = ZTRY(load_purchase_order_with_supplier(conn, po.order.id));
    if (!after) return fail("Không thể đọc lại đơn mua hàng sau nhập kho");
    ZTRY(tx.commit());
    outcome.purchase_order = std::move(*after);
    return outcome;
}

// One query covers all orders, and its rows are grouped as they arrive. An order without receipts
// has no entry in the map, so callers must handle a missing key.
Result<std::map<std::int64_t, std::vector<GoodsReceipt>>> load_goods_receipts_by_po(
    const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(kAllReceiptsSql));
    std::map<std::int64_t, std::vector<GoodsReceipt>> out;
    while (auto receipt = ZTRY(db::next_goods_receipt_row(st))) {
        // The order id is copied out before the receipt is moved into its group.
        const std::int64_t po_id = receipt->po_id;
        out[po_id].push_back(std::move(*receipt));
    }
    return out;
}

}  // namespace zarem::b2b
