/*
 * Sends RMA tickets to a vendor and lists tickets for the roles that may see them.
 * send_rma_to_vendor checks the cheap refusals, then takes the lock and an immediate transaction
 * and leaves the work to send_rma_to_vendor_in_tx. That step validates the ticket and vendor,
 * moves defective goods out of the warranty hold through release_hold, and marks the ticket as
 * sent. The ticket's hold_released flag ties these together, so the hold is reduced once however
 * often the ticket is sent. Lists for Sales pass through hide_vendor_side before they leave.
 */
#include "db/b2b_ops/vendor_returns.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/business_records.h"
#include "db/row_reads.h"
#include "db/sql_text.h"
#include "models/permissions.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using db::Connection;

namespace sql_parts {
inline constexpr std::string_view kById = " FROM rma_tickets WHERE id = ?1";
inline constexpr std::string_view kNewestFirst = " FROM rma_tickets ORDER BY id DESC";
inline constexpr std::string_view kItemsOfTicket =
    " FROM rma_ticket_items WHERE rma_id = ?1 ORDER BY id ASC";
inline constexpr std::string_view kAllItemsByTicket = " FROM rma_ticket_items ORDER BY rma_id ASC, id ASC";
}  // namespace sql_parts
constexpr std::string_view kTicketByIdSql =
    db::joined_sql<db::sql::kSelect, db::kRmaTicketColumns, sql_parts::kById>;
constexpr std::string_view kAllTicketsSql =
    db::joined_sql<db::sql::kSelect, db::kRmaTicketColumns, sql_parts::kNewestFirst>;
constexpr std::string_view kTicketItemsSql =
    db::joined_sql<db::sql::kSelect, db::kRmaTicketItemColumns, sql_parts::kItemsOfTicket>;
constexpr std::string_view kAllTicketItemsSql =
    db::joined_sql<db::sql::kSelect, db::kRmaTicketItemColumns, sql_parts::kAllItemsByTicket>;

// The company name is preferred; the plain name serves when it is empty or NULL.
constexpr std::string_view kVendorNameSql =
    "SELECT COALESCE(NULLIF(company_name, ''), name) FROM suppliers WHERE id = ?1";
constexpr std::string_view kHoldSql =
    "SELECT sku, name, stock_qty, warranty_hold_qty, cost_price FROM catalog_items WHERE id = ?1";
constexpr std::string_view kUpdateHoldSql =
    "UPDATE catalog_items SET warranty_hold_qty = ?1, updated_at = ?2 WHERE id = ?3";
// synced starts at 0, so the movement counts as a local change that still waits for the push.
constexpr std::string_view kInsertMovementSql =
    "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
    "stock_after, unit_cost, reference_code, note, actor_email, created_at, event_id, synced) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0)";
// ?1 fills both supplier columns, so the ticket's supplier becomes the vendor it was sent to.
// hold_released is set even when nothing was moved, which keeps a later sending from touching the
// hold.
constexpr std::string_view kMarkSentSql =
    "UPDATE rma_tickets SET status = 'sent_vendor', vendor_supplier_id = ?1, "
    "vendor_sent_date = ?2, vendor_tracking_note = ?3, supplier_id = ?1, supplier_name = ?4, "
    "hold_released = 1, updated_at = ?5 WHERE id = ?6";

// A ticket tied to a sales order follows the ownership of that order, even if another user created
// the ticket; the creator decides only when there is no order. Returns to suppliers ('rtv') are
// left out. The text is built on the first call and kept.
const std::string& owned_tickets_sql() {
    static const std::string s =
        std::string("SELECT ") + db::qualified_columns("r", db::kRmaTicketColumns) +
        " FROM rma_tickets r WHERE r.ticket_type <> 'rtv' AND ("
        "r.so_id IN (SELECT so.id FROM sales_orders so WHERE " +
        std::string(sales_order_owned_by_user_sql()) +
        ") OR (r.so_id IS NULL AND LOWER(TRIM(r.created_by_id)) = LOWER(?1))) ORDER BY r.id DESC";
    return s;
}

// Sending shares the permission for creating RMA tickets; there is no separate one.
Status require_send_permission(const Actor& actor) {
    if (!inventory_permissions_for_role(actor.role).can_create_rma)
        return fail(kSendRmaToVendorNotAllowedMessage);
    return {};
}

// Goods of the ticket that may sit in the warranty hold.
struct HeldGoods {
    // May be absent; the item is then looked up with the help of the SKU and name.
    std::optional<std::int64_t> catalog_item_id;
    std::string sku, item_name;
    double qty = 0.0;
};

// Moves up to `goods.qty` out of the item's warranty hold; stock itself is
// unchanged, the movement repeats it.
Status release_hold(Connection& conn, const HeldGoods& goods, std::string_view rma_code,
                    std::string_view note, std::string_view actor, std::string_view now_utc,
                    std::string_view now_local) {
    auto item_id = ZTRY(resolve_catalog_item_id(conn, goods.catalog_item_id, goods.sku, goods.item_name));
    // Goods that match no catalog item have no hold to reduce. This counts as success, so the
    // ticket can still be sent.
    if (!item_id) return {};
    std::string sku, name;
    double stock = 0.0, hold = 0.0;
    std::int64_t cost = 0;
    {
        auto st = ZTRY(conn.prepare(kHoldSql));
        ZTRY(st.bind(1, *item_id));
        if (!ZTRY(st.step())) return {};
        sku = st.text_or(0);
        name = st.text_or(1);
        stock = ZTRY(st.get_f64(2));
        hold = ZTRY(st.get_f64(3));
        cost = st.i64_or(4, 0);
    }
    // Never takes more than the hold contains: 5 defective units against a hold of 3 move 3 and
    // leave 0. A negative hold moves nothing and is written back as 0.
    const double moved = std::min(goods.qty, std::max(hold, 0.0));
    const double new_hold = std::max(hold - moved, 0.0);
    ZTRY(conn.execute(kUpdateHoldSql, new_hold, now_utc, *item_id));
    // The hold is written in any case, but a movement is logged just for a real quantity. Its
    // delta is negative while stock_after repeats the unchanged stock, so the delta must not be
    // read as a change of sellable stock.
    if (moved > kZeroQtyEpsilon)
        ZTRY(conn.execute(kInsertMovementSql, *item_id, sku, name,
                          movement_kind_code(MovementKind::ReturnDefective), -moved, stock, cost,
                          rma_code, note, actor, now_local, new_event_id()));
    return {};
}

}  // namespace

// Works on its own copy and blanks what would reveal the supplier, the sending or the credit. The
// closure outcome is cleared only when it names the vendor credit; other outcomes stay readable.
RmaTicket hide_vendor_side(RmaTicket t) {
    t.supplier_id.reset();
    t.supplier_name.clear();
    t.vendor_supplier_id.reset();
    t.vendor_sent_date.clear();
    t.vendor_tracking_note.clear();
    t.vendor_ap_credit_amount = 0;
    if (equals_ignore_ascii_case(trim_text(t.closure_outcome), "vendor_ap_credit"))
        t.closure_outcome.clear();
    return t;
}

// For callers that already hold a write transaction. It repeats the permission and date checks, so
// a direct call is held to the same rules as send_rma_to_vendor. All refusals come before the
// first write.
Result<RmaTicket> send_rma_to_vendor_in_tx(Connection& conn, const Actor& actor, std::int64_t ticket_id,
                                           std::int64_t vendor_supplier_id, std::string_view sent_date,
                                           std::string_view tracking_note) {
    ZTRY(require_send_permission(actor));
    // The reports date vendor credits by this day, compared as text, so only
    // a real YYYY-MM-DD is stored.
    std::string date = trim_text(sent_date);
    if (!date.empty() && !is_calendar_date_text(date))
        return fail(fmt::format("Ngày gửi hãng không hợp lệ: {} (cần dạng YYYY-MM-DD)", date));

    // The hold release and the vendor fields rely on the caller's rollback
    // when a later step fails; outside a transaction they would stay written.
    if (!conn.in_transaction())
        return fail("Lỗi nội bộ: gửi phiếu RMA cho hãng phải chạy trong một giao dịch ghi");

    auto loaded = db::query_row_rma_ticket(conn, kTicketByIdSql, ticket_id);
    if (!loaded) {
        // A missing row becomes a message for the user; other database errors are passed on
        // unchanged.
        if (db::is_no_rows_error(loaded.error()))
            return fail(fmt::format("Không tìm thấy phiếu RMA (ID #{})", ticket_id));
        return std::unexpected(std::move(loaded).error());
    }
    const RmaTicket ticket = std::move(*loaded);
    if (ticket.status == "closed" || ticket.status == "cancelled")
        return fail(fmt::format("Phiếu RMA {} đã kết thúc ({}) — không thể gửi hãng/NCC.",
                                ticket.rma_code, ticket.status));
    if (ticket.ticket_type == "sales_return_good")
        return fail(fmt::format("Phiếu {} là trả hàng tốt nhập kho bán — không áp dụng luồng gửi "
                                "hãng bảo hành.",
                                ticket.rma_code));

    // The lookup proves that the vendor exists and also supplies the name that is copied onto the
    // ticket.
    std::string vendor_name;
    {
        auto st = ZTRY(conn.prepare(kVendorNameSql));
        ZTRY(st.bind(1, vendor_supplier_id));
        if (!ZTRY(st.step()))
            return fail(fmt::format("Không tìm thấy nhà cung cấp/hãng bảo hành (ID #{})",
                                    vendor_supplier_id));
        vendor_name = st.text_or(0);
    }
    std::vector<RmaTicketItem> items;
    {
        auto st = ZTRY(conn.prepare(kTicketItemsSql));
        ZTRY(st.bind(1, ticket_id));
        items = ZTRY(db::collect_rma_ticket_item_rows(st));
    }

    // Two clocks are used: UTC stamps updated_at on the item and the ticket, local time stamps the
    // movement's created_at.
    const std::string now_utc = utc_now_rfc3339();
    const std::string now_local = now_local_datetime_text();
    // A blank sending date means today. On a repeated sending this replaces the date stored
    // before.
    if (date.empty()) date = today_date_text();
    const std::string note = fmt::format("Gửi bảo hành hãng theo phiếu {}", ticket.rma_code);
    // The movement names the actor by email, or by name when the email is blank.
    const std::string actor_text = trimmed_or_default(actor.email, trim_text(actor.name));

    // The hold is released on the first sending only; a second sending just
    // rewrites the vendor fields.
    if (ticket.hold_released == 0) {
        std::vector<HeldGoods> goods;
        // When the ticket has item rows, they alone decide: 2 defective units and 1 in another
        // condition release 2, and rows without any defective goods release nothing. The quantity
        // on the ticket itself counts only when there are no rows.
        if (!items.empty()) {
            for (const RmaTicketItem& it : items)
                if (it.condition == "defective" && it.qty > kZeroQtyEpsilon)
                    goods.push_back({it.catalog_item_id, it.sku, it.item_name, it.qty});
        } else if (ticket.qty > kZeroQtyEpsilon) {
            goods.push_back({ticket.catalog_item_id, ticket.sku, ticket.item_name, ticket.qty});
        }
        for (const HeldGoods& g : goods)
            ZTRY(release_hold(conn, g, ticket.rma_code, note, actor_text, now_utc, now_local));
    }

    ZTRY(conn.execute(kMarkSentSql, vendor_supplier_id, date, trim_text(tracking_note), vendor_name,
                      now_utc, ticket_id));
    // Read again so that the caller gets the ticket as stored, with the new status and vendor
    // fields.
    return db::query_row_rma_ticket(conn, kTicketByIdSql, ticket_id);
}

Result<RmaTicket> send_rma_to_vendor(const db::SharedDatabase& shared, const Actor& actor,
                                     std::int64_t ticket_id, std::int64_t vendor_supplier_id,
                                     std::string_view sent_date, std::string_view tracking_note) {
    // Refusals that need no database come before the lock.
    ZTRY(require_send_permission(actor));
    const std::string date = trim_text(sent_date);
    if (!date.empty() && !is_calendar_date_text(date))
        return fail(fmt::format("Ngày gửi hãng không hợp lệ: {} (cần dạng YYYY-MM-DD)", date));
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    // A failure here returns before the commit, so the hold changes and movements already made are
    // not kept.
    RmaTicket updated =
        ZTRY(send_rma_to_vendor_in_tx(*db, actor, ticket_id, vendor_supplier_id, sent_date, tracking_note));
    ZTRY(tx.commit());
    return updated;
}

Result<std::vector<RmaTicket>> list_rma_tickets(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(kAllTicketsSql));
    return db::collect_rma_ticket_rows(st);
}

Result<std::vector<RmaTicketItem>> list_rma_ticket_items(const db::SharedDatabase& shared,
                                                         std::int64_t ticket_id) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(kTicketItemsSql));
    ZTRY(st.bind(1, ticket_id));
    return db::collect_rma_ticket_item_rows(st);
}

Result<std::unordered_map<std::int64_t, std::vector<RmaTicketItem>>> list_rma_ticket_items_by_ticket(
    const db::SharedDatabase& shared) {
    // The rows are read under the lock and grouped after it is released, which keeps the lock
    // short.
    std::vector<RmaTicketItem> rows;
    {
        auto db = ZTRY(db::lock_database(shared));
        auto st = ZTRY(db->prepare(kAllTicketItemsSql));
        rows = ZTRY(db::collect_rma_ticket_item_rows(st));
    }
    std::unordered_map<std::int64_t, std::vector<RmaTicketItem>> by_ticket;
    // Items keep their id order within a ticket because the query sorts them. A ticket without
    // items has no entry in the map, so callers must expect a missing key.
    for (RmaTicketItem& item : rows) by_ticket[item.rma_id].push_back(std::move(item));
    return by_ticket;
}

Result<std::vector<RmaTicket>> list_customer_rma_tickets_scoped(const db::SharedDatabase& shared,
                                                                UserRole role,
                                                                std::string_view user_id) {
    // Other roles get every ticket, returns to suppliers included, with the vendor fields intact.
    if (role != UserRole::Sales) return list_rma_tickets(shared);
    // Nobody signed in: a Sales list shows nothing rather than everyone's.
    const std::string user = trim_text(user_id);
    if (user.empty()) return std::vector<RmaTicket>{};
    std::vector<RmaTicket> tickets;
    {
        auto db = ZTRY(db::lock_database(shared));
        auto st = ZTRY(db->prepare(owned_tickets_sql()));
        ZTRY(st.bind(1, user));
        tickets = ZTRY(db::collect_rma_ticket_rows(st));
    }
    // Must cover each ticket before the return, since the query loads the vendor columns as well.
    for (RmaTicket& t : tickets) t = hide_vendor_side(std::move(t));
    return tickets;
}

}  // namespace zarem::b2b
