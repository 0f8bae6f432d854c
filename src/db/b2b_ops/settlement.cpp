/*
 * Keeps the paid, deposit, header and reservation columns of orders in step with the receipts and
 * edits behind them. settle_deposit is the pure rule at the centre: the recompute, the header edit
 * and the batch refresh each gather the amounts, pass them through it and store its result, while
 * the credit override derives its status in SQL. Functions that take a Connection leave the
 * transaction to their caller. Those that change an order through the SharedDatabase check
 * permission first, then take the lock, open an immediate transaction and commit last, so a
 * refusal on the way returns before the commit.
 */
#include "db/b2b_ops/settlement.h"

#include <algorithm>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/local_wipe.h"
#include "db/b2b_ops/paid_amounts.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

// The columns are read by position in recompute_sales_order_settlement, so a change of order here
// must be made there too.
constexpr std::string_view kOrderForSettlementSql =
    "SELECT deposit_required, credit_override_by, note, status FROM sales_orders WHERE id = ?1";
constexpr std::string_view kWriteSettlementSql =
    "UPDATE sales_orders SET paid_amount = ?1, deposit_paid = ?2, deposit_status = ?3, "
    "status = ?4, note = ?5, updated_at = ?6 WHERE id = ?7";
// The CASE sees the row as it was before this update. An order that requires no deposit (0 > 0 is
// false) or whose deposit is fully covered keeps its status and only gains the approver and
// reason.
constexpr std::string_view kCreditOverrideSql =
    "UPDATE sales_orders SET credit_override_by = ?1, credit_override_reason = ?2, "
    "deposit_status = CASE WHEN deposit_required > deposit_paid THEN 'overridden' "
    "ELSE deposit_status END, updated_at = ?3 WHERE id = ?4";
constexpr std::string_view kReservationOfOrderSql =
    "SELECT status, reservation_expires_at, cloud_id FROM sales_orders WHERE id = ?1";
// The released flag is cleared in the same write as the new end, so a row never carries an
// extended hold still marked as released.
constexpr std::string_view kWriteReservationSql =
    "UPDATE sales_orders SET reservation_expires_at = ?1, reservation_released = 0, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kOrderForHeaderSql =
    "SELECT status, paid_amount, credit_override_by, cloud_id, total_amount FROM sales_orders WHERE id = ?1";
// paid_amount and status are left out on purpose of the column list: a header edit changes what is
// required, not what was received or how far the order has come.
constexpr std::string_view kWriteHeaderSql =
    "UPDATE sales_orders SET customer_po_no = ?1, deposit_required = ?2, deposit_paid = ?3, "
    "deposit_status = ?4, note = ?5, updated_at = ?6 WHERE id = ?7";

constexpr std::string_view kOrderDepositSql =
    "SELECT deposit_required, credit_override_by FROM sales_orders WHERE id = ?1";
constexpr std::string_view kWriteOrderPaidSql =
    "UPDATE sales_orders SET paid_amount = ?1, deposit_paid = ?2, deposit_status = ?3 "
    "WHERE id = ?4";
constexpr std::string_view kWritePurchasePaidSql =
    "UPDATE purchase_orders SET ap_paid_amount = ?1 WHERE id = ?2";

std::string order_not_found(std::int64_t so_id) {
    return fmt::format("Không tìm thấy đơn hàng (SO ID #{})", so_id);
}

}  // namespace

Status check_deposit_within_order_total(std::int64_t deposit, std::int64_t order_total) {
    // A deposit is part of what the order costs, never more than all of it:
    // above it the deposit QR would ask more than the list says is owed.
    const std::int64_t total = std::max<std::int64_t>(order_total, 0);
    // Equality passes: for a total of 500 a deposit of 500 is accepted and 501 refused. A negative
    // total counts as 0, which leaves room for no deposit at all.
    if (deposit > total)
        return fail(fmt::format("Tiền cọc yêu cầu ({} đ) vượt quá tổng giá trị đơn hàng ({} đ).",
                                money_message_text(deposit), money_message_text(total)));
    return {};
}

// With 1,000,000 required and a tolerance of 5,000, a payment of 996,000 gives "paid" (1,001,000
// reaches the deposit) and 990,000 gives "partial", or "overridden" with an approver. A payment of
// 1,500,000 gives a deposit_paid of 1,000,000, while paid_amount keeps the full sum.
SalesOrderSettlement settle_deposit(std::int64_t paid, std::int64_t deposit_required,
                                    std::int64_t tolerance, std::string_view credit_override_by) {
    SalesOrderSettlement s;
    s.paid_amount = paid;
    // Decided before the approver is looked at, so an approved exception on an order without a
    // deposit still reads "not_required".
    if (deposit_required < 1) {
        s.deposit_paid = 0;
        s.deposit_status = kDepositNotRequired;
        return s;
    }
    s.deposit_paid = std::min(paid, deposit_required);
    // The tolerance affects the status only; deposit_paid stays the real amount. The addition
    // saturates because a very large tolerance could otherwise overflow and make the comparison
    // meaningless.
    if (add_money_saturating(s.deposit_paid, std::max<std::int64_t>(tolerance, 0)) >= deposit_required)
        s.deposit_status = kDepositPaid;
    else if (!is_blank(credit_override_by))
        s.deposit_status = kDepositOverridden;
    else
        s.deposit_status = paid >= 1 ? kDepositPartial : kDepositUnpaid;
    return s;
}

// Note and status are read, adjusted and written back whole, so the read and the write must share
// the caller's transaction, or a change made in between would be overwritten. A failed read comes
// back as an error, distinct from the empty result for an unknown order.
Result<std::optional<SalesOrderSettlement>> recompute_sales_order_settlement(
    db::Connection& conn, std::int64_t so_id, std::optional<std::string_view> note_line,
    std::string_view updated_at) {
    std::int64_t paid = ZTRY(sum_so_ar_receipts(conn, so_id));
    auto policy = ZTRY(load_sales_policy(conn));
    std::int64_t tolerance = std::max<std::int64_t>(policy.bank_fee_tolerance_vnd, 0);

    auto st = ZTRY(conn.prepare(kOrderForSettlementSql));
    ZTRY(st.bind(1, so_id));
    if (!ZTRY(st.step())) return std::optional<SalesOrderSettlement>{};
    std::int64_t deposit_required = ZTRY(st.get_i64(0));
    std::string override_by = ZTRY(st.get_text(1));
    std::string note = ZTRY(st.get_text(2));
    std::string status = ZTRY(st.get_text(3));
    // The select stopped on its row and is still open; replacing it ends it before the same
    // connection updates that table. The values needed were already taken into locals.
    st = db::Statement{};

    SalesOrderSettlement s = settle_deposit(paid, deposit_required, tolerance, override_by);

    // An old note "A" and a line " B " become "A", a line break, "B". Without a line to add, the
    // note is written back exactly as read, untrimmed.
    if (note_line && !is_blank(*note_line)) {
        std::string line = trim_text(*note_line);
        std::string old = trim_text(note);
        note = old.empty() ? line : old + "\n" + line;
    }
    // Money never moves an order along its delivery states; it only repairs
    // an order whose status was never written.
    if (is_blank(status)) status = "confirmed";

    ZTRY(conn.execute(kWriteSettlementSql, s.paid_amount, s.deposit_paid, s.deposit_status, status,
                      note, updated_at, so_id));
    return std::optional<SalesOrderSettlement>(std::move(s));
}

Status apply_sales_order_credit_override(const db::SharedDatabase& shared, const Actor& actor,
                                         std::int64_t so_id, std::string_view approver,
                                         std::string_view reason) {
    ZTRY(require_credit_override_permission(actor));
    std::string approver_text = trim_text(approver);
    if (approver_text.empty()) return fail("Thiếu thông tin Quản lý/Admin duyệt ngoại lệ");
    std::string reason_text = trim_text(reason);
    if (reason_text.empty()) return fail("Vui lòng nhập lý do duyệt ngoại lệ công nợ / cọc");

    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    // No select comes first: the count of changed rows tells whether the order exists, and zero
    // returns before the commit.
    int changed =
        ZTRY(db->execute(kCreditOverrideSql, approver_text, reason_text, utc_now_rfc3339(), so_id));
    if (changed == 0) return fail(order_not_found(so_id));
    return tx.commit();
}

bool sales_order_edit_stays_local(const db::SharedDatabase& shared, UserRole role,
                                  std::optional<std::int64_t> order_cloud_id) {
    // The attachment lookup comes last, so it runs only for a Sales user with a cloud id. The
    // header edit and the extension pass 1 as the id to settle the role and file part before
    // locking, then test the order's real cloud id inside the transaction.
    return role == UserRole::Sales && order_cloud_id && *order_cloud_id >= 1 &&
           db::is_online_database_attached(shared.path);
}

Status update_sales_order_header(const db::SharedDatabase& shared, const Actor& actor,
                                 const SalesOrderHeaderUpdate& update) {
    if (!quote_builder_permissions_for_role(actor.role).can_create_sales_order)
        return fail(kRoleNotAllowedMessage);
    // Asked before the lock: the file's path has a lock of its own.
    const bool online_sales = sales_order_edit_stays_local(shared, actor.role, std::int64_t{1});
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));

    std::string status, override_by;
    std::int64_t paid = 0, order_total = 0;
    {
        // These reads accept NULL: a missing total counts as 0, so such an order takes no deposit,
        // and a missing status does not count as cancelled. The block also closes the select
        // before the update below.
        auto st = ZTRY(db->prepare(kOrderForHeaderSql));
        ZTRY(st.bind(1, update.so_id));
        if (!ZTRY(st.step())) return fail(order_not_found(update.so_id));
        status = ZTRY(st.get_opt_text(0)).value_or("");
        paid = ZTRY(st.get_opt_i64(1)).value_or(0);
        override_by = ZTRY(st.get_opt_text(2)).value_or("");
        const std::optional<std::int64_t> cloud_id = ZTRY(st.get_opt_i64(3));
        order_total = ZTRY(st.get_opt_i64(4)).value_or(0);
        if (online_sales && cloud_id && *cloud_id >= 1) return fail(kSalesOrderEditStaysLocalMessage);
    }
    // Read inside the transaction: the dialog may have been opened before
    // someone else cancelled the order.
    if (status == "cancelled") return fail("Không thể chỉnh sửa đơn hàng đã hủy");

    const std::int64_t tolerance = std::max<std::int64_t>(ZTRY(load_sales_policy(*db)).bank_fee_tolerance_vnd, 0);
    const std::int64_t required = std::max<std::int64_t>(update.deposit_required, 0);
    ZTRY(check_deposit_within_order_total(required, order_total));
    // The money comes from the stored paid_amount, not from a new sum of the vouchers. Raising the
    // deposit from 0 to 2,000,000 on an order with 500,000 paid gives a deposit_paid of 500,000
    // and "partial", unless an approver is recorded.
    const SalesOrderSettlement s = settle_deposit(paid, required, tolerance, override_by);

    ZTRY(db->execute(kWriteHeaderSql, trim_text(update.customer_po_no), required, s.deposit_paid,
                     s.deposit_status, trim_text(update.note), utc_now_rfc3339(), update.so_id));
    return tx.commit();
}

Result<std::string> extend_sales_order_reservation(const db::SharedDatabase& shared,
                                                   const Actor& actor, std::int64_t so_id) {
    ZTRY(require_extend_reservation_permission(actor));
    // Asked before the lock: the file's path has a lock of its own.
    const bool online_sales = sales_order_edit_stays_local(shared, actor.role, std::int64_t{1});
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));

    std::string status, expires_at;
    {
        auto st = ZTRY(db->prepare(kReservationOfOrderSql));
        ZTRY(st.bind(1, so_id));
        if (!ZTRY(st.step())) return fail(order_not_found(so_id));
        status = ZTRY(st.get_text(0));
        expires_at = ZTRY(st.get_text(1));
        const std::optional<std::int64_t> cloud_id = ZTRY(st.get_opt_i64(2));
        if (online_sales && cloud_id && *cloud_id >= 1) return fail(kSalesOrderExtendStaysLocalMessage);
    }
    if (status == "cancelled") return fail("Không thể gia hạn giữ chỗ cho đơn hàng đã hủy");

    // One reading of the clock serves both as the base of the extension and as updated_at.
    std::string now_text = utc_now_rfc3339();
    Instant base = parse_timestamp_text(now_text).value_or(Instant{});
    // An unreadable or past end extends from now; a future one from itself,
    // so extending twice in a row adds both spans.
    if (auto current = parse_timestamp_text(expires_at); current && *current > base) base = *current;

    // The span is 259,200 seconds. A hold with 10 hours left ends 82 hours from now; one that has
    // lapsed ends 72 hours from now.
    constexpr std::int64_t span = kReservationExtensionHours * 3600;
    // The first test must stay first: it keeps the sum in the second from overflowing, which is
    // undefined for signed integers.
    if (base.seconds > std::numeric_limits<std::int64_t>::max() - span ||
        base.seconds + span > 253402300799)  // 9999-12-31T23:59:59Z, the last writable instant
        return fail(fmt::format("Lỗi tính hạn giữ chỗ mới: {}",
                                "thời điểm vượt quá phạm vi biểu diễn"));
    Instant new_end{base.seconds + span, base.nanos};
    std::string new_end_text = format_rfc3339_utc(new_end);

    ZTRY(db->execute(kWriteReservationSql, new_end_text, now_text, so_id));
    // The new end is returned only once the commit has succeeded, so a caller is never shown an
    // end that was not stored.
    ZTRY(tx.commit());
    return new_end_text;
}

Status refresh_order_paid_amounts(db::Connection& conn, const std::vector<std::int64_t>& so_ids,
                                  const std::vector<std::int64_t>& po_ids) {
    if (so_ids.empty() && po_ids.empty()) return {};
    const std::int64_t tolerance =
        std::max<std::int64_t>(ZTRY(load_sales_policy(conn)).bank_fee_tolerance_vnd, 0);
    std::set<std::int64_t> done;
    for (const std::int64_t so_id : so_ids) {
        // insert reports false for an id already handled, which skips the repeated sum and write.
        if (!done.insert(so_id).second) continue;
        const std::int64_t paid = ZTRY(sum_so_ar_receipts(conn, so_id));
        std::int64_t deposit_required = 0;
        std::string override_by;
        {
            auto st = ZTRY(conn.prepare(kOrderDepositSql));
            ZTRY(st.bind(1, so_id));
            // Leaves only this order out; the remaining ids are still processed.
            if (!ZTRY(st.step())) continue;
            deposit_required = ZTRY(st.get_i64(0));
            override_by = ZTRY(st.get_text(1));
        }
        const SalesOrderSettlement s = settle_deposit(paid, deposit_required, tolerance, override_by);
        ZTRY(conn.execute(kWriteOrderPaidSql, s.paid_amount, s.deposit_paid, s.deposit_status, so_id));
    }
    // Sales and purchase orders are numbered in separate tables, so the set is emptied: otherwise
    // purchase order 5 would be skipped after sales order 5.
    done.clear();
    for (const std::int64_t po_id : po_ids) {
        if (!done.insert(po_id).second) continue;
        const std::int64_t paid = ZTRY(sum_po_ap_payments(conn, po_id));
        // No lookup is needed here, since an update whose id matches no purchase order simply
        // changes no row.
        ZTRY(conn.execute(kWritePurchasePaidSql, paid, po_id));
    }
    return {};
}

}  // namespace zarem::b2b
