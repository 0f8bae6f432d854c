/*
 * Moves goods out of stock when a waiting delivery note is confirmed, and puts them back when a
 * note is cancelled. Both entry points run inside a write transaction the caller has opened and
 * can fail after some rows are already written, so the caller must roll back on an error.
 * Confirming checks quantities, deposit and credit first, then lowers the catalog stock line by
 * line, records a movement for each stocked line and derives the order's status from what is still
 * open. Cancelling a delivered note runs this in reverse, then reserves the returned stock for the
 * same order again before offering the rest to open order lines.
 */
#include "db/b2b_ops/delivery_note_actions.h"

#include "db/b2b_ops/note_markers.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/delivery_notes.h"
#include "db/b2b_ops/paid_amounts.h"
#include "db/inventory_movements.h"
#include "db/stock_allocation.h"
#include "models/codes.h"
#include "models/money.h"
#include "models/permissions.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using db::Connection;

// Columns are read by position in the dispatch loop, so their order here must match the indexes
// there.
constexpr std::string_view kCatalogStockSql =
    "SELECT sku, name, stock_qty, reserved_qty, cost_price FROM catalog_items WHERE id = ?1";
constexpr std::string_view kUpdateCatalogStockSql =
    "UPDATE catalog_items SET stock_qty = ?1, reserved_qty = ?2, updated_at = ?3 WHERE id = ?4";
// The delivered quantity is added to the stored value, while the reservation is overwritten with a
// figure the caller has computed.
constexpr std::string_view kDeliverLineSql =
    "UPDATE sales_order_items SET delivered_qty = delivered_qty + ?1, reserved_qty = ?2 WHERE id = ?3";
// For lines with no catalog item: no stock stands behind them, so the reservation is left alone.
constexpr std::string_view kDeliverFreeLineSql =
    "UPDATE sales_order_items SET delivered_qty = delivered_qty + ?1 WHERE id = ?2";
// COALESCE keeps an item id the note line already has; the resolved one only fills a gap.
constexpr std::string_view kNoteItemCostSql =
    "UPDATE delivery_note_items SET actual_unit_cost = ?1, catalog_item_id = COALESCE(catalog_item_id, ?2) "
    "WHERE id = ?3";
constexpr std::string_view kDeliverNoteSql =
    "UPDATE delivery_notes SET status = 'delivered', note = ?1, updated_at = ?2 WHERE id = ?3";
// The 1e-6 margin keeps floating-point residue from holding an order open: 10 ordered and
// 9.9999999 delivered counts as finished.
constexpr std::string_view kOpenLineCountSql =
    "SELECT COUNT(*) FROM sales_order_items WHERE so_id = ?1 AND (ordered_qty - delivered_qty) > 1e-6";
constexpr std::string_view kUpdateOrderStatusSql = "UPDATE sales_orders SET status = ?1, updated_at = ?2 WHERE id = ?3";

std::string q(double v) { return quantity_message_text(v); }

}  // namespace

// All checks that need no stock figures come before the first write. The stock checks sit inside
// the write loop, so a shortage on the third line is found after the first two have been booked,
// and only a rollback undoes those.
Result<DeliveryNoteBundle> confirm_pending_dispatch_in_tx(Connection& conn, const Actor& actor,
                                                          const ConfirmDispatchRequest& request) {
    // 1: the role, before anything is read.
    if (!inventory_permissions_for_role(actor.role).can_dispatch) return fail(kActionNotAllowedMessage);
    // 2: every write below relies on the caller's rollback.
    if (!conn.in_transaction()) return fail("Lỗi nội bộ: xác nhận xuất kho phải chạy trong một giao dịch ghi");

    // 3-4: the note, still waiting.
    auto loaded_note = ZTRY(load_delivery_note_with_items(conn, request.dn_id));
    if (!loaded_note) return fail(fmt::format("Không tìm thấy phiếu xuất kho (DN ID #{})", request.dn_id));
    const DeliveryNoteBundle& dn = *loaded_note;
    if (dn.note.status != "pending_dispatch")
        return fail(fmt::format("Phiếu xuất kho {} không ở trạng thái chờ xuất kho (hiện tại: {})", dn.note.dn_code,
                                dn.note.status));
    if (dn.items.empty()) return fail(fmt::format("Phiếu {} không có dòng hàng nào để xuất", dn.note.dn_code));

    // 5: the order.
    auto loaded_order = ZTRY(load_sales_order_with_customer(conn, dn.note.so_id));
    if (!loaded_order) return fail(fmt::format("Không tìm thấy đơn hàng liên kết (SO ID #{})", dn.note.so_id));
    const SalesOrderBundle& bundle = *loaded_order;
    const SalesOrder& order = bundle.order;
    if (order.status == "cancelled")
        return fail(fmt::format("Đơn hàng {} đã bị hủy — không thể xác nhận thực xuất", order.so_code));

    // 6: policy.
    auto policy = ZTRY(load_sales_policy(conn));
    // A negative setting counts as zero, so the tolerance can loosen the deposit gate but never
    // tighten it.
    const std::int64_t tolerance = std::max<std::int64_t>(policy.bank_fee_tolerance_vnd, 0);
    const bool strict = is_strict_credit_control(policy.credit_control_mode);

    // 7: this note's quantities summed per order line, checked in the
    // order's line order so the first failing line is always the same one.
    std::unordered_map<std::int64_t, double> per_line;
    // Several note lines may draw on one order line. Summing them first means two lines of 6
    // against 10 ordered are refused as 12, though each alone would fit. Lines at or below the
    // epsilon are ignored here and again in the stock loop.
    for (const auto& item : dn.items) {
        if (item.delivered_qty <= kZeroQtyEpsilon) continue;
        per_line[item.so_item_id] += item.delivered_qty;
    }
    // The pointers refer to items inside the loaded order, which stays alive and unmodified until
    // the function returns.
    std::unordered_map<std::int64_t, const SalesOrderItem*> order_lines;
    for (const auto& item : bundle.items) order_lines.emplace(item.id, &item);
    for (const auto& [so_item_id, qty] : per_line)
        if (!order_lines.contains(so_item_id))
            return fail(fmt::format("Dòng đơn hàng (SO item #{}) không thuộc đơn hàng {}", so_item_id, order.so_code));
    // True when the discount takes the whole subtotal or more, for example 500,000 off 500,000.
    // The subtotal test keeps an order worth 0 with a discount of 0 from matching.
    const bool excluded = order.subtotal >= 1 && order.discount_amount >= order.subtotal;
    std::int64_t dispatch_value = 0;
    for (const auto& item : bundle.items) {
        auto found = per_line.find(item.id);
        if (found == per_line.end()) continue;
        const double qty = found->second;
        // With 10 ordered and 4 delivered, 6 more passes and 7 is refused; the epsilon only
        // absorbs rounding in the sums.
        if (item.delivered_qty + qty > item.ordered_qty + kOpenQtyEpsilon)
            return fail(fmt::format(
                "Số lượng thực xuất vượt quá số lượng đặt cho \"{}\" (đặt: {}, đã giao: {}, thực xuất: {})",
                item.item_name, q(item.ordered_qty), q(item.delivered_qty), q(qty)));
        // The value is tax inclusive: 1,000,000 at 8 percent VAT adds 80,000, giving 1,080,000. A
        // negative VAT rate counts as 0. The total feeds the credit gate below and is not stored.
        std::int64_t v = so_item_value_for_qty(item, qty, excluded);
        v = add_money_saturating(v, percent_of_amount_rounded(v, std::max<std::int32_t>(item.vat_percent, 0)));
        dispatch_value = add_money_saturating(dispatch_value, v);
    }

    // 8: the deposit and credit gates, unless a manager approved an exception.
    std::vector<std::string> warnings;
    // Any non-blank approver on the order skips both gates, in strict mode too, and then no
    // warning is added to the note.
    if (is_blank(order.credit_override_by)) {
        // Passing a failed gate needs both a non-strict policy and the request's explicit
        // confirmation; strict mode ignores the confirmation. One confirmation covers both gates,
        // so a note may collect two warnings.
        const bool soft_pass = !strict && request.soft_confirm;
        // With 10,000,000 required, 9,995,000 paid and a tolerance of 10,000, the sum is
        // 10,005,000 and the gate lets it through. A requirement of 0 means there is no deposit
        // gate.
        if (order.deposit_required >= 1 && add_money_saturating(order.deposit_paid, tolerance) < order.deposit_required) {
            if (!soft_pass)
                return fail(fmt::format("{}: Đơn hàng {} chưa đủ tiền cọc ({}/{} đ) và chưa có duyệt ngoại lệ công nợ.",
                                        kDispatchDepositGatePrefix, order.so_code, money_message_text(order.deposit_paid),
                                        money_message_text(order.deposit_required)));
            warnings.push_back(fmt::format("{} Xác nhận thực xuất khi cọc {}/{} đ", kNoteMarkerDepositWarning,
                                           money_message_text(order.deposit_paid), money_message_text(order.deposit_required)));
        }
        // A limit below 1 means no limit is enforced, not that no credit is given. An order
        // without a loaded customer skips the gate as well.
        if (bundle.customer && bundle.customer->credit_limit >= 1) {
            const std::int64_t balance = ZTRY(compute_customer_ar_balance(conn, bundle.customer->id));
            // A balance of 45,000,000 plus a dispatch of 6,000,000 projects 51,000,000, which
            // exceeds a limit of 50,000,000; landing exactly on the limit passes. A customer in
            // credit is floored at 0.
            const std::int64_t projected = std::max<std::int64_t>(0, add_money_saturating(balance, dispatch_value));
            const std::int64_t limit = bundle.customer->credit_limit;
            if (projected > limit) {
                if (!soft_pass)
                    return fail(fmt::format(
                        "{}: Công nợ dự kiến ({} đ) vượt hạn mức tín dụng ({} đ) của khách hàng \"{}\".",
                        kDispatchCreditGatePrefix, money_message_text(projected), money_message_text(limit), order.customer_name));
                warnings.push_back(fmt::format("{} Công nợ dự kiến {} đ > hạn mức {} đ", kNoteMarkerCreditWarning,
                                               money_message_text(projected), money_message_text(limit)));
            }
        }
    }

    // 9-12: each line out of stock.
    const std::string utc_stamp = utc_now_rfc3339();
    // Movements carry local time while the updated_at columns get the UTC stamp. Both are taken
    // once, so all lines of the note share the same times.
    const std::string local_stamp = now_local_datetime_text();
    const std::string actor_email = db::movement_actor_text(actor);
    const std::string movement_note = fmt::format("Xác nhận thực xuất phiếu {} theo đơn {}", dn.note.dn_code, order.so_code);
    for (const auto& line : dn.items) {
        const double qty = line.delivered_qty;
        if (qty <= kZeroQtyEpsilon) continue;
        // The lookup cannot miss: step 7 has refused the note if a line above the same epsilon
        // points outside this order.
        const SalesOrderItem& item = *order_lines.at(line.so_item_id);
        auto catalog_id = line.catalog_item_id;
        // An id stored on the note line wins; only without one is the item looked up from the
        // order line's id, SKU and name.
        if (!catalog_id) catalog_id = ZTRY(resolve_catalog_item_id(conn, item.catalog_item_id, item.sku, item.item_name));
        std::int64_t unit_cost = item.estimated_cost_price;
        // A line that matches no catalog item is delivered on paper only: the order line advances
        // and the estimated cost is recorded, but there is no stock check and no movement.
        if (!catalog_id) {
            ZTRY(conn.execute(kDeliverFreeLineSql, qty, item.id));
            ZTRY(conn.execute(kNoteItemCostSql, unit_cost, catalog_id, line.id));
            continue;
        }
        // The row is read anew for each line because an earlier line of the same note may have
        // just lowered the same item's stock.
        auto st = ZTRY(conn.prepare(kCatalogStockSql));
        ZTRY(st.bind(1, *catalog_id));
        if (!ZTRY(st.step())) return fail(fmt::format("Không tìm thấy vật tư (ID #{})", *catalog_id));
        const std::string sku = ZTRY(st.get_text(0));
        const std::string name = ZTRY(st.get_text(1));
        const double S = ZTRY(st.get_f64(2));
        const double R = ZTRY(st.get_f64(3));
        const std::int64_t cost = ZTRY(st.get_i64(4));
        const double L = item.reserved_qty;
        if (qty > S + kZeroQtyEpsilon)
            return fail(fmt::format("Không đủ tồn thực trong kho cho \"{}\" (tồn thực: {}, yêu cầu xuất: {})", name, q(S),
                                    q(qty)));
        // This order's own reservation covers part of the line; the rest must
        // come from stock nobody holds.
        const double covered = std::min(std::max(L, 0.0), qty);
        // With stock 10, 8 reserved in total, 3 of them by this line, and 4 to ship: 3 are
        // covered, 1 is uncovered and 2 are free, so it passes and leaves stock 6 and reserved 5.
        // Shipping 6 would leave 3 uncovered against 2 free and is refused, although 10 are on the
        // shelf, because the others are held for someone else.
        const double uncovered = std::max(0.0, qty - covered);
        const double free_qty = std::max(0.0, S - R);
        if (uncovered > free_qty + kZeroQtyEpsilon)
            return fail(fmt::format("Không đủ tồn khả dụng cho \"{}\" (cần thêm {} chưa giữ chỗ, khả dụng: {})", name,
                                    q(uncovered), q(free_qty)));
        const double new_stock = std::max(0.0, S - qty);
        // The catalog cost replaces the order's estimate when it is at least 1. The chosen figure
        // is stored on the note line, and a later cancellation returns the goods at that cost.
        if (cost >= 1) unit_cost = cost;
        // Only the covered part leaves the item's reservation, and the order line below drops by
        // that same part. Taking the full quantity off here would release stock held for other
        // orders.
        ZTRY(conn.execute(kUpdateCatalogStockSql, new_stock, std::max(0.0, R - covered), utc_stamp, *catalog_id));
        ZTRY(conn.execute(kDeliverLineSql, qty, std::max(0.0, L - covered), item.id));
        ZTRY(conn.execute(kNoteItemCostSql, unit_cost, catalog_id, line.id));
        db::LocalMovementInput m;
        m.catalog_item_id = *catalog_id;
        m.sku = sku;
        m.item_name = name;
        m.movement_type = "delivery_out";
        m.qty_delta = -qty;
        // The same figure that was just written to the catalog row, so the movement and the item
        // agree on the balance.
        m.stock_after = new_stock;
        m.unit_cost = unit_cost;
        m.reference_code = dn.note.dn_code;
        m.note = movement_note;
        m.actor_email = actor_email;
        m.created_at = local_stamp;
        m.event_id = new_event_id();
        ZTRY(db::insert_local_movement(conn, m));
    }

    // 13: the note, the accepted warnings after its text.
    std::string note = trim_text(dn.note.note);
    // Warnings are joined with " | " on a line of their own under the existing text, or become the
    // whole note when it was blank.
    if (!warnings.empty()) {
        std::string joined;
        for (const auto& w : warnings) joined += (joined.empty() ? "" : " | ") + w;
        note = note.empty() ? joined : note + "\n" + joined;
    }
    ZTRY(conn.execute(kDeliverNoteSql, note, utc_stamp, dn.note.id));

    // 14: the order's delivery status.
    const auto open_lines = ZTRY(conn.query_i64(kOpenLineCountSql, order.id)).value_or(0);
    ZTRY(conn.execute(kUpdateOrderStatusSql, std::string_view(open_lines == 0 ? "delivered" : "partially_delivered"),
                      utc_stamp, order.id));

    // 15: read back.
    auto done = ZTRY(load_delivery_note_with_items(conn, dn.note.id));
    if (!done) return fail("Không thể đọc lại phiếu xuất kho sau khi thực xuất");
    return std::move(*done);
}

namespace {

constexpr std::string_view kLiveRmaCountSql =
    "SELECT COUNT(*) FROM rma_tickets WHERE dn_id = ?1 AND status <> 'cancelled'";
constexpr std::string_view kCancelNoteSql =
    "UPDATE delivery_notes SET status = 'cancelled', note = ?1, updated_at = ?2 WHERE id = ?3";
// Floored at 0, so taking back more than the line shows as delivered cannot leave a negative
// quantity.
constexpr std::string_view kUndeliverLineSql =
    "UPDATE sales_order_items SET delivered_qty = MAX(0.0, delivered_qty - ?1) WHERE id = ?2";
constexpr std::string_view kCatalogBackSql = "SELECT sku, name, stock_qty, cost_price FROM catalog_items WHERE id = ?1";
constexpr std::string_view kStockBackSql = "UPDATE catalog_items SET stock_qty = ?1, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kOrderStatusSql = "SELECT status FROM sales_orders WHERE id = ?1";
// COALESCE turns the NULL sums of an order without lines into zeros. The open-line margin is the
// same 1e-6 the confirmation uses.
constexpr std::string_view kOrderFiguresSql =
    "SELECT COALESCE(SUM(delivered_qty), 0.0), COALESCE(SUM(CASE WHEN (ordered_qty - delivered_qty) > 1e-6 THEN 1 "
    "ELSE 0 END), 0) FROM sales_order_items WHERE so_id = ?1";
// What the line still lacks: 10 ordered, 2 reserved and 3 delivered leave 5. Here MAX with two
// arguments is SQLite's scalar form, not the aggregate.
constexpr std::string_view kLineNeedSql =
    "SELECT MAX(ordered_qty - reserved_qty - delivered_qty, 0.0) FROM sales_order_items WHERE id = ?1";
constexpr std::string_view kItemFreeSql = "SELECT MAX(stock_qty - reserved_qty, 0.0) FROM catalog_items WHERE id = ?1";
constexpr std::string_view kReserveLineSql = "UPDATE sales_order_items SET reserved_qty = reserved_qty + ?1 WHERE id = ?2";
constexpr std::string_view kReserveItemSql =
    "UPDATE catalog_items SET reserved_qty = reserved_qty + ?1, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kTouchOrderSql = "UPDATE sales_orders SET updated_at = ?1 WHERE id = ?2";

// The stored note with the cancellation reason after it; unchanged without a reason.
std::string note_with_reason(const std::string& stored, const std::string& reason, std::string_view tag) {
    // Without a reason not even the tag is added; the status alone then shows the cancellation.
    if (reason.empty()) return stored;
    const std::string kept = trim_text(stored);
    return kept.empty() ? fmt::format("{} {}", tag, reason) : fmt::format("{}\n{} {}", kept, tag, reason);
}

// An empty optional means no row matched, which callers must tell apart from a row whose value is
// 0.
Result<std::optional<double>> query_real(Connection& conn, std::string_view sql, std::int64_t id) {
    auto st = ZTRY(conn.prepare(sql));
    ZTRY(st.bind(1, id));
    if (!ZTRY(st.step())) return std::optional<double>{};
    return std::optional<double>{st.f64_or(0, 0.0)};
}

}  // namespace

// A waiting note only changes status. A note that gets past the checks in any other state is
// treated as delivered and has its quantities reversed.
Result<CancelledDeliveryNote> cancel_delivery_note_in_tx(Connection& conn, const Actor& actor,
                                                         const CancelDeliveryNoteRequest& request) {
    if (!inventory_permissions_for_role(actor.role).can_dispatch) return fail(kActionNotAllowedMessage);
    if (!conn.in_transaction()) return fail("Lỗi nội bộ: hủy phiếu xuất kho phải chạy trong một giao dịch ghi");
    const std::string reason = trim_text(request.reason);

    auto loaded = ZTRY(load_delivery_note_with_items(conn, request.dn_id));
    if (!loaded) return fail(fmt::format("Không tìm thấy phiếu xuất kho (DN ID #{})", request.dn_id));
    const DeliveryNoteBundle& dn = *loaded;
    const DeliveryNote& note = dn.note;
    if (note.status == "cancelled") return fail(fmt::format("Phiếu xuất kho {} đã bị hủy trước đó", note.dn_code));
    const std::string einvoice = trim_text(note.einvoice_no);
    // Either sign of an invoice blocks the cancellation: the status, or a non-blank number on a
    // note whose status says something else.
    if (note.status == "invoiced" || !einvoice.empty())
        return fail(fmt::format(
            "Phiếu xuất kho {} đã gắn hóa đơn điện tử ({}). Vui lòng mở khóa HĐĐT trước khi hủy.", note.dn_code, einvoice));
    // Cancelled tickets do not count, so a note can be cancelled once all its tickets are.
    const std::int64_t live_rma = ZTRY(conn.query_i64(kLiveRmaCountSql, note.id)).value_or(0);
    if (live_rma >= 1)
        return fail(fmt::format("Không thể hủy phiếu xuất kho {} vì đã có {} phiếu RMA liên kết.", note.dn_code, live_rma));

    const std::string now = utc_now_rfc3339();
    const std::string now_local = now_local_datetime_text();
    CancelledDeliveryNote out{note.dn_code, note.status == "pending_dispatch"};
    // Stock and delivered quantities move only on confirmation, so a waiting note has nothing to
    // give back, and the order's status and reservations stay as they are.
    if (out.was_pending) {
        ZTRY(conn.execute(kCancelNoteSql, note_with_reason(note.note, reason, kNoteMarkerPendingDeliveryCancelled), now, note.id));
        return out;
    }

    // Delivered: every line's stock comes back.
    struct Freed {
        std::int64_t so_item_id;
        std::int64_t item_id;
        double qty;
    };
    // Distinct items in the order first met, so the final allocation runs once per item even when
    // several lines share it.
    std::vector<std::int64_t> items_met;
    // What each order line gave back, kept until the order's status is known, because that decides
    // whether it may be reserved again.
    std::vector<Freed> freed;
    const std::string email = db::movement_actor_text(actor);
    const std::string movement_note = reason.empty()
                                          ? fmt::format("Hoàn kho do hủy phiếu xuất {}", note.dn_code)
                                          : fmt::format("Hoàn kho do hủy phiếu xuất {}: {}", note.dn_code, reason);
    for (const DeliveryNoteItem& line : dn.items) {
        const double qty = line.delivered_qty;
        // Written as a negated comparison so that a NaN quantity is skipped too.
        if (!(qty > kZeroQtyEpsilon)) continue;
        if (line.so_item_id >= 1) {
            ZTRY(conn.execute(kUndeliverLineSql, qty, line.so_item_id));
            // The order's status below moves its edit time too, except for
            // a cancelled order, whose lines change all the same.
            ZTRY(mark_document_of_line_changed(conn, LinedDocument::SalesOrder, line.so_item_id, now));
        }
        // By now the order line's delivered quantity is already lowered, so a line whose item
        // cannot be found still reopens on the order.
        const auto item_id = ZTRY(resolve_catalog_item_id(conn, line.catalog_item_id, line.sku, line.item_name));
        if (!item_id) continue;  // gone from the catalog: nothing to put back
        auto st = ZTRY(conn.prepare(kCatalogBackSql));
        ZTRY(st.bind(1, *item_id));
        if (!ZTRY(st.step())) continue;
        const std::string sku = st.text_or(0);
        const std::string name = st.text_or(1);
        const double stock = st.f64_or(2, 0.0);
        const std::int64_t cost = st.i64_or(3, 0);
        st = db::Statement{};
        const double new_stock = stock + qty;
        // Only the stock rises, not the reservation, so the goods count as free until the steps
        // after the loop claim them.
        ZTRY(conn.execute(kStockBackSql, new_stock, now, *item_id));
        db::LocalMovementInput m;
        m.catalog_item_id = *item_id;
        m.sku = sku;
        m.item_name = name;
        m.movement_type = "in";
        m.qty_delta = qty;
        m.stock_after = new_stock;
        // Goods return at the cost recorded when they left: shipped at 120,000, they come back at
        // 120,000 even if the catalog now says 150,000. The current cost is used only when none
        // was recorded.
        m.unit_cost = line.actual_unit_cost >= 1 ? line.actual_unit_cost : cost;
        m.reference_code = note.dn_code;
        m.note = movement_note;
        m.actor_email = email;
        m.created_at = now_local;
        m.event_id = new_event_id();
        ZTRY(db::insert_local_movement(conn, m));
        if (std::find(items_met.begin(), items_met.end(), *item_id) == items_met.end()) items_met.push_back(*item_id);
        if (line.so_item_id >= 1) freed.push_back({line.so_item_id, *item_id, qty});
    }
    ZTRY(conn.execute(kCancelNoteSql, note_with_reason(note.note, reason, kNoteMarkerDeliveryCancelled), now, note.id));

    const auto so_status = ZTRY(conn.query_text(kOrderStatusSql, note.so_id));
    // A cancelled order keeps its status and gets no reservation back, though its goods have
    // returned to stock above.
    if (so_status && *so_status != "cancelled") {
        auto st = ZTRY(conn.prepare(kOrderFiguresSql));
        ZTRY(st.bind(1, note.so_id));
        ZTRY(st.step());
        const double delivered = st.f64_or(0, 0.0);
        const std::int64_t open_lines = st.i64_or(1, 0);
        st = db::Statement{};
        // The nothing-delivered test must come first: an order without lines has no open lines
        // either and would otherwise read as "delivered". With 4 of 10 still delivered through
        // another note, the result is "partially_delivered".
        const std::string_view status = delivered <= kZeroQtyEpsilon ? "confirmed"
                                        : open_lines == 0            ? "delivered"
                                                                     : "partially_delivered";
        ZTRY(conn.execute(kUpdateOrderStatusSql, status, now, note.so_id));
        // A completed order is closed for good: its status follows the
        // quantities, but it takes no stock back on the shelf.
        if (*so_status != "completed") {
            // The check above uses the status read before the update, so a completed order is
            // still recognised although its row has just been given another status.
            for (const Freed& f : freed) {
                // Both figures are queried for each entry because the previous entry may have
                // reserved part of the same line or item.
                const auto need = ZTRY(query_real(conn, kLineNeedSql, f.so_item_id));
                const auto free_qty = ZTRY(query_real(conn, kItemFreeSql, f.item_id));
                if (!need || !free_qty) continue;
                // The smallest of the three wins: 5 returned, 6 needed and 3 free reserves 3. Free
                // can be below the returned quantity when the item was over-reserved, for example
                // stock 0 with 2 reserved before the 5 came back.
                const double add = std::min({f.qty, *need, *free_qty});
                if (!(add > kZeroQtyEpsilon)) continue;
                // The line and its catalog item rise by the same amount; changing one alone would
                // break the link dispatch relies on when it takes the covered part off both.
                ZTRY(conn.execute(kReserveLineSql, add, f.so_item_id));
                ZTRY(conn.execute(kReserveItemSql, add, now, f.item_id));
                ZTRY(conn.execute(kTouchOrderSql, now, note.so_id));
            }
        }
    }
    // Runs last so the order that lost its delivery has first claim on the goods. It also runs
    // when the order is cancelled or completed, since their returned stock is free for others.
    for (std::int64_t item : items_met) ZTRY(db::allocate_free_stock_to_open_order_lines(conn, item));
    return out;
}

}  // namespace zarem::b2b
