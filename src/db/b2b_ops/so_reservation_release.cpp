/*
 * Frees the stock a sales order holds, for a cancel, a release or a removal. All three load the
 * order with its lines, zero the reserved lines while lowering the items' held totals, then update
 * or delete the order, and last offer each freed item to the other open orders. That sequence
 * matters: the lines must be read before they are zeroed or deleted, and the sharing out must see
 * the lowered totals. The cancel and the release open their own immediate transaction, while the
 * removal works inside its caller's.
 */
#include "db/b2b_ops/so_reservation_release.h"

#include "db/b2b_ops/note_markers.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/paid_amounts.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/b2b_ops/settlement.h"
#include "db/stock_allocation.h"
#include "models/permissions.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

constexpr double kQtyEpsilon = 1e-9;

constexpr std::string_view kItemReservedSql = "SELECT reserved_qty FROM catalog_items WHERE id = ?1";
constexpr std::string_view kWriteItemReservedSql =
    "UPDATE catalog_items SET reserved_qty = ?1, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kZeroLineSql = "UPDATE sales_order_items SET reserved_qty = 0.0 WHERE id = ?1";
// A note in any status but cancelled counts, so a draft one would block the cancel as well.
constexpr std::string_view kActiveNotesSql =
    "SELECT COUNT(*) FROM delivery_notes WHERE so_id = ?1 AND status <> 'cancelled'";
constexpr std::string_view kCancelOrderSql =
    "UPDATE sales_orders SET status = 'cancelled', reservation_expires_at = '', note = ?1, updated_at = ?2 "
    "WHERE id = ?3";
// The status is left out on purpose of the update: the order stays open and only its reservation
// fields and note change.
constexpr std::string_view kReleaseOrderSql =
    "UPDATE sales_orders SET reservation_expires_at = '', reservation_released = 1, note = ?1, updated_at = ?2 "
    "WHERE id = ?3";

std::string order_not_found(std::int64_t so_id) { return fmt::format("Không tìm thấy đơn hàng (SO ID #{})", so_id); }

// `items` tells the callers which catalog items to share out again once the order itself has been
// updated or deleted.
struct Freed {
    double released = 0.0;
    std::vector<std::int64_t> items;  // first-seen order, each once
};

// Zeroes every line holding more than the epsilon and takes its quantity
// off the item's held total.
Result<Freed> free_order_lines(db::Connection& conn, const SalesOrderBundle& bundle, const std::string& now) {
    Freed out;
    for (const SalesOrderItem& line : bundle.items) {
        const double r = line.reserved_qty;
        // Written as a negated test so that a NaN quantity is skipped too, instead of spreading
        // into the item's total.
        if (!(r > kQtyEpsilon)) continue;
        if (line.catalog_item_id) {
            auto st = ZTRY(conn.prepare(kItemReservedSql));
            ZTRY(st.bind(1, *line.catalog_item_id));
            if (ZTRY(st.step())) {
                // The total is read afresh for each line because two lines may name the same item:
                // with 10 held and lines of 4 and 3, it goes 10, 6, 3. A total taken once before
                // the loop would lose the first subtraction.
                const double stored = ZTRY(st.get_f64(0));
                // Ends the read before the same row is updated.
                st.reset();
                ZTRY(conn.execute(kWriteItemReservedSql, std::max(stored - r, 0.0), now, *line.catalog_item_id));
                if (std::find(out.items.begin(), out.items.end(), *line.catalog_item_id) == out.items.end())
                    out.items.push_back(*line.catalog_item_id);
            }
        }
        // Runs for unlinked lines and for lines whose item no longer exists as well. Their
        // quantity counts as released, but no item is listed, as there is no stock to share out.
        ZTRY(conn.execute(kZeroLineSql, line.id));
        out.released += r;
    }
    return out;
}

// Appends the reason on a line of its own, so earlier notes survive. A blank note becomes just the
// marker and the reason, with no leading newline. Without a reason the note comes back untouched,
// not even trimmed.
std::string note_with(const std::string& note, std::string_view marker, const std::string& reason) {
    if (reason.empty()) return note;
    const std::string kept = trim_text(note);
    if (kept.empty()) return fmt::format("{} {}", marker, reason);
    return fmt::format("{}\n{} {}", kept, marker, reason);
}

// Money received on the order stops its cancellation.
Result<std::optional<std::string>> money_blocker(db::Connection& conn, const SalesOrder& order) {
    // The receipts and the order's own paid amount are tested separately, and either one above 0
    // blocks. With receipts of 0 and a paid amount of 500000 the cancel is refused, and the
    // message names the larger figure, 500000.
    const std::int64_t received = ZTRY(sum_so_ar_receipts(conn, order.id));
    if (received <= 0 && order.paid_amount <= 0) return std::optional<std::string>();
    return std::optional<std::string>(
        fmt::format("Không thể hủy đơn hàng {} vì đã ghi nhận thanh toán/đặt cọc ({} đ). Vui lòng hủy "
                    "chứng từ thu hoặc hoàn tiền về 0 đ trước khi hủy đơn.",
                    order.so_code, money_message_text(std::max(received, order.paid_amount))));
}

}  // namespace

Result<std::optional<std::string>> cancel_sales_order_money_blocker(const db::SharedDatabase& shared,
                                                                   std::int64_t so_id) {
    auto db = ZTRY(db::lock_database(shared));
    auto loaded = ZTRY(load_sales_order_with_customer(*db, so_id));
    // A missing or already cancelled order gives no money reason; the cancel refuses those cases
    // with messages of their own.
    if (!loaded || loaded->order.status == "cancelled") return std::optional<std::string>();
    return money_blocker(*db, loaded->order);
}

Status cancel_sales_order(const db::SharedDatabase& shared, const Actor& actor, std::int64_t so_id,
                          const std::string& reason_in) {
    const auto perms = quote_builder_permissions_for_role(actor.role);
    if (!perms.can_create_sales_order && !perms.can_release_reservation) return fail(kCancelSoNotAllowedMessage);
    const std::string reason = trim_text(reason_in);
    if (reason.empty()) return fail(kCancelReasonRequiredMessage);
    // Asked before the lock: the file's path has a lock of its own.
    const bool online_sales = sales_order_edit_stays_local(shared, actor.role, std::int64_t{1});

    auto db = ZTRY(db::lock_database(shared));
    // Taken before the order is loaded, so no other connection can write between the checks below
    // and the updates, and the quantities subtracted are the ones still stored.
    auto tx = ZTRY(db::Transaction::immediate(*db));
    auto loaded = ZTRY(load_sales_order_with_customer(*db, so_id));
    if (!loaded) return fail(order_not_found(so_id));
    const SalesOrderBundle& bundle = *loaded;
    const SalesOrder& order = bundle.order;
    if (order.status == "cancelled") return fail(fmt::format("Đơn hàng {} đã bị hủy trước đó", order.so_code));
    // The cloud takes no cancel from a Sales user: done here only, it
    // would be undone by the next pull.
    if (online_sales && order.cloud_id && *order.cloud_id >= 1) return fail(kSalesOrderCancelStaysLocalMessage);

    if (auto blocker = ZTRY(money_blocker(*db, order))) return fail(std::move(*blocker));

    std::int64_t active_notes = 0;
    {
        auto st = ZTRY(db->prepare(kActiveNotesSql));
        ZTRY(st.bind(1, so_id));
        if (ZTRY(st.step())) active_notes = ZTRY(st.get_i64(0));
    }
    // Checked besides the notes: a delivered quantity blocks the cancel even when no active note
    // is left.
    const bool delivered = std::any_of(bundle.items.begin(), bundle.items.end(),
                                       [](const SalesOrderItem& l) { return l.delivered_qty > kQtyEpsilon; });
    if (active_notes > 0 || delivered)
        return fail(fmt::format("Không thể hủy đơn hàng {} vì đang có {} phiếu xuất kho hiệu lực. Vui lòng hủy phiếu "
                                "xuất kho trước.",
                                order.so_code, active_notes));

    const std::string now = utc_now_rfc3339();
    // From here on the order is written to. Every refusal comes earlier, and an error in a later
    // step returns before the commit, so the lines are never left zeroed on an order that is still
    // open.
    const Freed freed = ZTRY(free_order_lines(*db, bundle, now));
    ZTRY(db->execute(kCancelOrderSql, note_with(order.note, kNoteMarkerOrderCancelled, reason), now, so_id));
    // The order is no longer open, so its own lines take nothing back.
    for (std::int64_t item : freed.items) ZTRY(db::allocate_free_stock_to_open_order_lines(*db, item, so_id));
    return tx.commit();
}

Result<double> release_sales_order_reservation_local(const db::SharedDatabase& shared, const Actor& actor,
                                                     std::int64_t so_id, const std::string& reason_in) {
    if (!quote_builder_permissions_for_role(actor.role).can_release_reservation)
        return fail(kReleaseReservationNotAllowedMessage);
    // Unlike in the cancel, a blank reason is accepted here.
    const std::string reason = trim_text(reason_in);

    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    auto loaded = ZTRY(load_sales_order_with_customer(*db, so_id));
    if (!loaded) return fail(order_not_found(so_id));
    const std::string now = utc_now_rfc3339();
    // When no line holds anything this frees 0 and the sharing loop has nothing to do, yet the
    // order is still marked as released and its expiry cleared.
    const Freed freed = ZTRY(free_order_lines(*db, *loaded, now));
    ZTRY(db->execute(kReleaseOrderSql, note_with(loaded->order.note, kNoteMarkerReservationReleased, reason), now, so_id));
    // The released order is still open: excluded, or it would take its stock straight back.
    for (std::int64_t item : freed.items) ZTRY(db::allocate_free_stock_to_open_order_lines(*db, item, so_id));
    ZTRY(tx.commit());
    return freed.released;
}

// Takes no lock and commits nothing: the caller must hold a transaction, or an error midway would
// leave the stock freed with the order still there.
Result<bool> remove_order_giving_back_its_stock(db::Connection& conn, std::int64_t so_id) {
    auto loaded = ZTRY(load_sales_order_with_customer(conn, so_id));
    if (!loaded) return false;
    const std::string now = utc_now_rfc3339();
    // Must come before the delete, since the reserved quantities are known only from the order's
    // lines; deleting first would leave the items' held totals too high for good.
    const Freed freed = ZTRY(free_order_lines(conn, *loaded, now));
    ZTRY(conn.execute("DELETE FROM sales_orders WHERE id = ?1", so_id));  // its lines go with it
    for (std::int64_t item : freed.items) ZTRY(db::allocate_free_stock_to_open_order_lines(conn, item, so_id));
    return true;
}

}  // namespace zarem::b2b
