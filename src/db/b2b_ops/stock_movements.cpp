/*
 * Applies warehouse stock changes to catalog_items and writes a ledger row for each. A manual
 * movement is checked, turned into a new stock and a delta, stored on the item, logged, and then
 * may hand free stock to open order lines. A stocktake does the same row by row with two reused
 * statements, always as an adjustment to the counted figure. The item update and its ledger row
 * belong together, so both paths insist on an open transaction. The cloud push works from the
 * recorded outcome afterwards and ties back to the ledger row through the event id.
 */
#include "db/b2b_ops/stock_movements.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/delivery_note_actions.h"
#include "db/inventory_movements.h"
#include "db/stock_allocation.h"
#include "models/permissions.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

// The __extension__ prefix keeps pedantic builds from warning about the non-standard 128-bit type.
__extension__ typedef __int128 i128;

using db::Connection;

constexpr std::string_view kMovementItemSql =
    "SELECT sku, name, stock_qty, reserved_qty, warranty_hold_qty, cost_price, unit FROM catalog_items WHERE id = ?1";
constexpr std::string_view kHoldSql = "UPDATE catalog_items SET warranty_hold_qty = ?1, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kStockAndCostSql =
    "UPDATE catalog_items SET stock_qty = ?1, cost_price = ?2, cost_updated_at = ?3, updated_at = ?3 WHERE id = ?4";
constexpr std::string_view kStockSql = "UPDATE catalog_items SET stock_qty = ?1, updated_at = ?2 WHERE id = ?3";

constexpr std::string_view kStocktakeById =
    "SELECT id, sku, name, stock_qty, reserved_qty, cost_price, unit FROM catalog_items WHERE id = ?1";
// Case and outer blanks are ignored, so several items can match; the lowest id wins, which keeps
// the choice the same on each run.
constexpr std::string_view kStocktakeBySku =
    "SELECT id, sku, name, stock_qty, reserved_qty, cost_price, unit FROM catalog_items "
    "WHERE LOWER(TRIM(sku)) = LOWER(TRIM(?1)) ORDER BY id ASC LIMIT 1";
constexpr std::string_view kStocktakeByName =
    "SELECT id, sku, name, stock_qty, reserved_qty, cost_price, unit FROM catalog_items "
    "WHERE LOWER(TRIM(name)) = LOWER(TRIM(?1)) ORDER BY id ASC LIMIT 1";
// The reference code is ?11 although it sits mid-list, so the caller binds it last. The closing 0
// stores the row as not yet synced.
constexpr std::string_view kStocktakeMovementSql =
    "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after, "
    "unit_cost, reference_code, note, actor_email, created_at, event_id, synced) "
    "VALUES (?1, ?2, ?3, 'adjust', ?4, ?5, ?6, ?11, ?7, ?8, ?9, ?10, 0)";

constexpr double kEps = kZeroQtyEpsilon;

std::string q(double v) { return quantity_message_text(v); }

// Clears the residue of double arithmetic: 0.3 - 0.1 - 0.2 leaves about -2.8e-17, which would
// otherwise be stored as a slightly negative stock.
double snap(double v) { return std::fabs(v) <= kEps ? 0.0 : v; }

// Millionths of a quantity, half away from zero; NaN is 0 and the ends of
// the 128-bit range hold.
i128 to_micro(double qty) {
    // Has to come before the cast below, as converting NaN to an integer is undefined.
    if (std::isnan(qty)) return 0;
    const long double v = std::round(static_cast<long double>(qty) * 1000000.0L);
    // 2^127 - 1, put together from two 64-bit halves because std::numeric_limits need not cover
    // __int128.
    constexpr i128 kMax = (static_cast<i128>(std::numeric_limits<std::int64_t>::max()) << 64) |
                          static_cast<i128>(std::numeric_limits<std::uint64_t>::max());
    constexpr i128 kMin = -kMax - 1;
    // The bound is 2^127. A cast from that value or above is undefined, so both ends return early.
    if (v >= 1.7014118346046923173e38L) return kMax;
    if (v <= -1.7014118346046923173e38L) return kMin;
    return static_cast<i128>(v);
}

std::int64_t clamp_to_i64(i128 v) {
    if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// Kinds that add the quantity to the stock. A kind named neither here nor in its own branch of
// record_stock_movement_in_tx is treated as an issue and subtracted.
bool raises_stock(MovementKind k) {
    return k == MovementKind::In || k == MovementKind::QuoteRelease || k == MovementKind::PoReceipt ||
           k == MovementKind::ReturnGood;
}
// Kinds that may not leave less stock than sales orders have reserved. Receipts are absent, so one
// can go through even if the stock after it is still below the reservations.
bool checks_reservation(MovementKind k) {
    return k == MovementKind::Out || k == MovementKind::Adjust || k == MovementKind::QuoteReserve ||
           k == MovementKind::DeliveryOut || k == MovementKind::RmaSwapOut;
}
// Kinds whose entered cost is blended into the item's cost price. ReturnGood and QuoteRelease put
// goods back without touching that price.
bool averages_cost(MovementKind k) {
    return k == MovementKind::In || k == MovementKind::Adjust || k == MovementKind::PoReceipt;
}

// The columns shared by the three stocktake lookups, which must keep one order because
// find_stocktake_item reads them by index.
struct StocktakeItem {
    std::int64_t id = 0;
    std::string sku, name;
    double stock = 0.0, reserved = 0.0;
    std::int64_t cost = 0;
    std::string unit;
};

Result<std::optional<StocktakeItem>> find_stocktake_item(Connection& conn, const imports::StocktakeEntry& row) {
    const std::string sku = trim_text(row.sku);
    const std::string name = trim_text(row.name);
    db::Statement st;
    // One key only: a failed id never falls back to the SKU, nor a failed SKU to the name.
    if (row.catalog_item_id && *row.catalog_item_id >= 1) {
        st = ZTRY(conn.prepare(kStocktakeById));
        ZTRY(st.bind(1, *row.catalog_item_id));
    } else if (!sku.empty()) {
        st = ZTRY(conn.prepare(kStocktakeBySku));
        ZTRY(st.bind(1, sku));
    } else if (!name.empty()) {
        st = ZTRY(conn.prepare(kStocktakeByName));
        ZTRY(st.bind(1, name));
    } else {
        return std::optional<StocktakeItem>{};
    }
    // No match is not an error: the caller counts the row as unmatched and goes on.
    if (!ZTRY(st.step())) return std::optional<StocktakeItem>{};
    StocktakeItem it;
    it.id = ZTRY(st.get_i64(0));
    it.sku = st.text_or(1);
    it.name = st.text_or(2);
    it.stock = st.f64_or(3, 0.0);
    it.reserved = st.f64_or(4, 0.0);
    it.cost = st.i64_or(5, 0);
    it.unit = st.text_or(6);
    return std::optional<StocktakeItem>{std::move(it)};
}

}  // namespace

// Weights each cost by its quantity. With 2 units at 101 and 1 more at 100, the sum is
// 302,000,000; adding half of the 3,000,000 total and dividing gives 101, where plain integer
// division would cut 100.67 down to 100.
std::int64_t moving_average_cost(double stock, std::int64_t cost_price, double delta, std::int64_t unit_cost) {
    // A negative stock counts as none, so it cannot drag the average; the entered cost is then
    // returned alone.
    const i128 old_q = to_micro(std::max(stock, 0.0));
    const i128 add_q = to_micro(std::max(delta, 0.0));
    i128 total = 0;
    if (__builtin_add_overflow(old_q, add_q, &total)) total = old_q;  // both huge: the old stock dominates
    // Past this line total is at least 1, so neither division below can be by zero.
    if (old_q < 1 || cost_price <= 0 || total < 1) return unit_cost;
    i128 a = 0, b = 0, sum = 0;
    // The conditions run in order and stop at the first overflow, leaving the long double path to
    // give the answer. The last addition is the half divisor that turns truncation into rounding.
    if (!__builtin_mul_overflow(old_q, static_cast<i128>(cost_price), &a) &&
        !__builtin_mul_overflow(add_q, static_cast<i128>(unit_cost), &b) && !__builtin_add_overflow(a, b, &sum) &&
        !__builtin_add_overflow(sum, total / 2, &sum))
        return clamp_to_i64(sum / total);
    // Quantities beyond any real warehouse: the same weighted mean in long double.
    const long double wa = static_cast<long double>(old_q) / static_cast<long double>(total);
    const long double mean = wa * static_cast<long double>(cost_price) + (1.0L - wa) * static_cast<long double>(unit_cost);
    return clamp_to_i64(static_cast<i128>(std::round(mean)));
}

// Refusals come before the first write. The order after that matters: item row, ledger row, its
// row id, then the allocation, which has to find the new stock in place.
Result<StockMovementOutcome> record_stock_movement_in_tx(Connection& conn, const Actor& actor,
                                                         const StockMovementInput& in) {
    if (!inventory_permissions_for_role(actor.role).can_stocktake) return fail(kActionNotAllowedMessage);
    if (!std::isfinite(in.qty)) return fail(kNonFiniteMovementQtyMessage);
    if (!conn.in_transaction()) return fail("Lỗi nội bộ: giao dịch kho phải chạy trong một giao dịch ghi");

    auto st = ZTRY(conn.prepare(kMovementItemSql));
    ZTRY(st.bind(1, in.catalog_item_id));
    if (!ZTRY(st.step())) return fail(fmt::format("Không tìm thấy vật tư trong danh mục (ID #{})", in.catalog_item_id));
    const std::string sku = st.text_or(0);
    const std::string name = st.text_or(1);
    // The NaN fallback makes a stock without a usable value fail the finite check below instead of
    // passing as zero.
    const double stock = st.f64_or(2, std::numeric_limits<double>::quiet_NaN());
    const double reserved = st.f64_or(3, 0.0);
    const double hold = st.f64_or(4, 0.0);
    const std::int64_t cost_price = st.i64_or(5, 0);
    const std::string unit = st.text_or(6);
    // Ends the read before the same row is updated; the values needed later are already copied
    // out.
    st = db::Statement{};
    if (!std::isfinite(stock)) return fail(fmt::format("Tồn kho hiện tại của vật tư \"{}\" không hợp lệ", name));

    const std::string now = utc_now_rfc3339();
    const MovementKind kind = in.kind;
    const double qty = in.qty;
    // What is moved (or counted) of a counted unit is whole pieces; the
    // stock before may be anything a file held.
    ZTRY(check_whole_unit_quantity(qty, unit,
                                   kind == MovementKind::Adjust ? "Số lượng tồn kho kiểm kê" : "Số lượng nhập/xuất kho"));
    // next starts at the current stock because a defective return changes only delta and leaves it
    // there.
    double next = stock, delta = 0.0;
    if (raises_stock(kind)) {
        if (qty <= 0) return fail("Số lượng nhập kho phải lớn hơn 0");
        next = stock + qty;
        delta = qty;
    } else if (kind == MovementKind::Adjust) {
        if (qty < -kEps) return fail(fmt::format("Số lượng tồn kho kiểm kê không được âm ({})", q(qty)));
        // For a count, qty is the target and not the change: stock 12 counted as 9 gives next 9
        // and delta -3. Zero is a valid count.
        next = snap(qty);
        delta = next - stock;
    } else if (kind == MovementKind::ReturnDefective) {
        if (qty <= 0) return fail("Số lượng hàng lỗi cách ly phải lớn hơn 0");
        // The ledger row gets a positive delta while stock_after stays put, so summing deltas
        // across all kinds does not reproduce the stock.
        delta = qty;
    } else {
        if (qty <= 0) return fail("Số lượng xuất kho phải lớn hơn 0");
        next = stock - qty;
        delta = -qty;
    }
    if (next < -kEps)
        return fail(fmt::format("Tồn kho không đủ cho vật tư \"{}\" (hiện có: {}, yêu cầu xuất: {})", name, q(stock),
                                q(qty)));
    // With 10 in stock and 6 reserved, issuing 4 leaves 6 and passes, while issuing 5 leaves 5 and
    // is refused.
    if (checks_reservation(kind) && reserved > next + kEps)
        return fail(fmt::format("Không thể giảm tồn kho \"{}\" xuống {:.2f} thấp hơn số lượng đang giữ hàng cho SO "
                                "({:.2f}). Vui lòng hủy/điều chỉnh giữ hàng SO trước.",
                                name, std::max(next, 0.0), reserved));
    next = snap(next);
    delta = snap(delta);

    // The ledger keeps the entered cost, not the new average; without one it records the item's
    // current cost price.
    const std::int64_t movement_cost = in.unit_cost > 0 ? in.unit_cost : cost_price;
    if (kind == MovementKind::ReturnDefective) {
        ZTRY(conn.execute(kHoldSql, hold + qty, now, in.catalog_item_id));
    } else if (averages_cost(kind) && in.unit_cost > 0 && delta > kEps) {
        // An upward count with a cost is averaged like a receipt: going from 10 to 15 blends in 5
        // units at the entered cost.
        const std::int64_t averaged = moving_average_cost(stock, cost_price, delta, in.unit_cost);
        ZTRY(conn.execute(kStockAndCostSql, next, averaged, now, in.catalog_item_id));
    } else {
        ZTRY(conn.execute(kStockSql, next, now, in.catalog_item_id));
    }

    StockMovementOutcome out;
    out.sku = sku;
    out.name = name;
    out.reference_code = trim_text(in.reference_code);
    out.note = trim_text(in.note);
    out.actor_email = db::movement_actor_text(actor);
    // Local time for the ledger, whereas the item's updated_at above is in UTC.
    out.created_at = now_local_datetime_text();
    out.event_id = new_event_id();
    out.qty_delta = delta;
    out.stock_after = next;  // a defective return keeps the stock: it is the hold that rises
    out.unit_cost = movement_cost;
    out.kind = kind;
    db::LocalMovementInput m;
    m.catalog_item_id = in.catalog_item_id;
    m.sku = sku;
    m.item_name = name;
    m.movement_type = std::string(movement_kind_code(kind));
    m.qty_delta = delta;
    m.stock_after = next;
    m.unit_cost = movement_cost;
    m.reference_code = out.reference_code;
    m.note = out.note;
    m.actor_email = out.actor_email;
    m.created_at = out.created_at;
    m.event_id = out.event_id;
    ZTRY(db::insert_local_movement(conn, m));
    // Read straight after the insert, since any later insert on this connection would change the
    // value.
    out.movement_id = conn.last_insert_rowid();

    // QuoteRelease raises the stock but is not offered to open order lines; a count is offered
    // only when it went up.
    const bool hands_out = kind == MovementKind::In || kind == MovementKind::PoReceipt ||
                           kind == MovementKind::ReturnGood || (kind == MovementKind::Adjust && delta > kEps);
    if (hands_out) ZTRY(db::allocate_free_stock_to_open_order_lines(conn, in.catalog_item_id));
    return out;
}

std::uint8_t push_stock_movement_to_cloud(const db::SharedDatabase& shared, bool online, MovementCloud* cloud,
                                          const StockMovementInput& in, const StockMovementOutcome& recorded) {
    if (!online || !cloud || !cloud->has_signed_in_user()) return 0;
    const std::string sku = trim_text(in.sku);
    // A new cost is the sync run's to carry: the procedure would take the
    // movement without it and the cloud's cost would go stale.
    const bool cost_changed = in.has_cost_input && in.unit_cost > 0 && in.unit_cost != in.cost_price_shown;
    // With a shown cost of 1000, entering 1200 stops here with status 2, while entering 1000 again
    // is pushed.
    if (sku.empty() || cost_changed) return 2;
    RecordInventoryMovementRpcPayload p;
    p.p_sku = sku;
    p.p_movement_type = std::string(movement_kind_code(recorded.kind));
    // The quantity as entered, not the signed delta: an issue of 5 sends 5, and Adjust sends the
    // counted stock.
    p.p_qty = in.qty;
    p.p_reference_code = in.reference_code;
    p.p_note = in.note;
    if (!recorded.event_id.empty()) p.p_event_id = recorded.event_id;
    auto answer = cloud->call_record_inventory_movement_rpc(p);
    if (!answer || !answer->has_value()) return 2;
    // A failure to mark the row is ignored because the cloud has already answered; the status is
    // still 1.
    if (!recorded.event_id.empty()) (void)db::mark_movement_synced_by_event_id(shared, recorded.event_id);
    return 1;
}

std::string stocktake_movement_note(std::string_view file_name) {
    // The counts come from the stocktake workbook (.xlsx); the ledger names
    // the file, so a count can be traced back to its sheet.
    const std::string name = trim_text(file_name);
    return name.empty() ? std::string("Kiểm kê từ tệp Excel (.xlsx)") : "Kiểm kê từ tệp " + name;
}

// Each row looks its item up afresh, so repeated rows build on each other: stock 10 counted as 8
// and then as 9 writes deltas of -2 and +1.
Result<StocktakeApplyOutcome> apply_stocktake_in_tx(Connection& conn, const Actor& actor,
                                                    const std::vector<imports::StocktakeEntry>& rows,
                                                    std::string_view file_name) {
    if (!inventory_permissions_for_role(actor.role).can_stocktake) return fail(kActionNotAllowedMessage);
    StocktakeApplyOutcome out;
    if (rows.empty()) return out;
    if (!conn.in_transaction()) return fail("Lỗi nội bộ: kiểm kê kho phải chạy trong một giao dịch ghi");
    const std::string now = utc_now_rfc3339();
    const std::string now_local = now_local_datetime_text();
    const std::string email = trim_text(actor.email);
    auto update = ZTRY(conn.prepare(kStockSql));
    auto insert = ZTRY(conn.prepare(kStocktakeMovementSql));
    const std::string default_note = stocktake_movement_note(file_name);
    for (const auto& row : rows) {
        const double counted = row.counted_qty;
        // Tested before the lookup, so a bad count refuses the stocktake even when its item is
        // unknown.
        if (!std::isfinite(counted) || counted < -kEps) {
            const std::string sku = trim_text(row.sku);
            return fail(fmt::format("Số lượng kiểm kê không hợp lệ ({}) cho vật tư \"{}\"", q(counted),
                                    sku.empty() ? trim_text(row.name) : sku));
        }
        const double target = snap(counted);
        auto found = ZTRY(find_stocktake_item(conn, row));
        if (!found) {
            ++out.unmatched;
            continue;
        }
        const StocktakeItem& it = *found;
        // The workbook was read against the catalog of its day; the count is
        // judged here against the unit the item has now.
        ZTRY(check_whole_unit_quantity(counted, it.unit,
                                       fmt::format("Số lượng kiểm kê của \"{}\"", it.sku.empty() ? it.name : it.sku)));
        // Reached only after the unit check, so a fractional count of a whole-piece unit is
        // refused even if it equals the stock.
        const double delta = target - it.stock;
        if (std::fabs(delta) <= kEps) {
            ++out.unchanged;
            continue;
        }
        // Rows without a difference have already been skipped, so an item reserved beyond its
        // stock blocks nothing unless its count differs.
        if (it.reserved > target + kEps)
            return fail(fmt::format("Không thể kiểm kê \"{}\" ({}) xuống {:.2f} thấp hơn số lượng đang giữ hàng cho SO "
                                    "({:.2f}). Vui lòng điều chỉnh giữ hàng SO trước.",
                                    it.name, it.sku, target, it.reserved));
        // A statement that has run must be reset before SQLite accepts new bindings.
        update.reset();
        ZTRY(update.bind_all(target, now, it.id));
        ZTRY(update.run());
        const std::string note = trim_text(row.note);
        insert.reset();
        ZTRY(insert.bind_all(it.id, it.sku, it.name, delta, target, it.cost, note.empty() ? default_note : note, email,
                             now_local, new_event_id(), kStocktakeReference));
        ZTRY(insert.run());
        if (delta > kEps) ZTRY(db::allocate_free_stock_to_open_order_lines(conn, it.id));
        ++out.adjusted;
    }
    return out;
}

}  // namespace zarem::b2b
