/*
 * Creates RMA tickets and supplies the stock, warranty-hold, movement and credit helpers that
 * later moves of a ticket use too. The helpers work on the caller's connection and open no
 * transaction, while create_rma_ticket takes the lock and an immediate transaction itself. A stock
 * change follows one path: the catalog row is read into an ItemStock, changed in memory, written
 * back as an absolute value and recorded as a movement under the ticket's code. Creation checks
 * the request, settles order, note and customer, moves the stock, limits the quantity by the
 * delivery note and inserts the ticket last, so a refusal on the way relies on nothing being
 * committed.
 */
#include "db/b2b_ops/rma_tickets.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/business_records.h"
#include "db/document_codes.h"
#include "db/sql_text.h"
#include "db/stock_allocation.h"
#include "models/permissions.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace rma {
namespace {

using db::Connection;

// resolve_header reads these columns by position, so their order must match the indexes used
// there.
constexpr std::string_view kDeliveryNoteHeaderSql =
    "SELECT dn_code, status, so_id, so_code, customer_id, customer_name FROM delivery_notes "
    "WHERE id = ?1";
// so_code has to stay first: resolve_header also runs this through query_text to get the order's
// code for a message.
constexpr std::string_view kOrderHeaderSql =
    "SELECT so_code, customer_id, customer_name FROM sales_orders WHERE id = ?1";
// A company name that is NULL or '' gives way to the personal name.
constexpr std::string_view kCustomerNameSql =
    "SELECT COALESCE(NULLIF(company_name, ''), name) FROM customers WHERE id = ?1";
constexpr std::string_view kItemStockSql =
    "SELECT sku, name, unit, stock_qty, reserved_qty, warranty_hold_qty, cost_price "
    "FROM catalog_items WHERE id = ?1";
// This and the next two updates store absolute quantities, not differences. They are correct only
// if the row was read in the same write transaction; otherwise another writer's change would be
// overwritten.
constexpr std::string_view kUpdateStockSql =
    "UPDATE catalog_items SET stock_qty = ?1, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kUpdateHoldSql =
    "UPDATE catalog_items SET warranty_hold_qty = ?1, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kUpdateStockAndHoldSql =
    "UPDATE catalog_items SET stock_qty = ?1, warranty_hold_qty = ?2, updated_at = ?3 WHERE id = ?4";
// Pushed to the cloud by the next synchronisation (synced 0).
constexpr std::string_view kInsertMovementSql =
    "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
    "stock_after, unit_cost, reference_code, note, actor_email, created_at, event_id, synced) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0)";
// When a note lists the same item on several lines, the one with the lowest id is chosen, so
// repeated returns are measured against the same line.
constexpr std::string_view kDnLineByItemSql =
    "SELECT id FROM delivery_note_items WHERE dn_id = ?1 AND catalog_item_id = ?2 "
    "ORDER BY id LIMIT 1";
// ?2 and ?3 arrive trimmed and lower-cased; a blank one matches nothing.
constexpr std::string_view kDnLineByTextSql =
    "SELECT id FROM delivery_note_items WHERE dn_id = ?1 AND ((?2 <> '' AND "
    "LOWER(TRIM(sku)) = ?2) OR (?3 <> '' AND LOWER(TRIM(item_name)) = ?3)) ORDER BY id LIMIT 1";
constexpr std::string_view kReplacementCountSql =
    "SELECT COUNT(*) FROM inventory_movements WHERE reference_code = ?1 AND "
    "movement_type = 'return_good' AND note IN (?2, ?3)";
// The placeholders follow the argument order in insert_ticket. vendor_ap_credit_amount is not in
// the list, so a value set for it on the ticket would not be stored here.
constexpr std::string_view kInsertTicketSql =
    "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, so_code, dn_id, dn_code, customer_id, "
    "customer_name, supplier_id, supplier_name, catalog_item_id, sku, item_name, serial_no, qty, "
    "swap_serial_no, status, credit_note_amount, note, created_by_id, created_at, updated_at, "
    "hold_released, closure_outcome) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
    "?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24)";

constexpr std::string_view kFromTicketById = " FROM rma_tickets WHERE id = ?1";
constexpr std::string_view kTicketByIdSql =
    db::joined_sql<db::sql::kSelect, db::kRmaTicketColumns, kFromTicketById>;

// Only the stored text is normalised; the code passed in must already be lower case.
bool is_status(std::string_view stored, std::string_view code) {
    return ascii_lower(trim_text(stored)) == code;
}

Result<std::optional<std::string>> read_customer_name(Connection& conn, std::int64_t id) {
    return conn.query_text(kCustomerNameSql, id);
}

}  // namespace

std::optional<std::string> normalized_ticket_type(std::string_view text) {
    std::string t = ascii_lower(trim_text(text));
    for (std::string_view code : {kRmaSalesReturnGood, kRmaSalesReturnDefective, kRmaWarrantyRepair,
                                  kRmaHotSwap, kRmaReturnToVendor})
        if (t == code) return t;
    return std::nullopt;
}

// Compares exactly, so the type must come trimmed and lower-cased. The hold release at resolution
// and the ban on cancelling at the vendor both depend on this set.
bool is_rma_claim_type(std::string_view type) {
    return type == kRmaSalesReturnDefective || type == kRmaWarrantyRepair || type == kRmaHotSwap;
}

// The local time goes into created_at of movements and tickets, the UTC time into updated_at. One
// pair is taken per operation so that its rows agree.
Stamps take_stamps() { return Stamps{now_local_datetime_text(), utc_now_rfc3339()}; }

// Settles which order, note and customer a ticket belongs to. Ids given by the caller are kept,
// gaps are filled from the note first and the order second, and contradictions between them are
// refused. wording changes only the text of one refusal.
Result<Header> resolve_header(Connection& conn, std::optional<std::int64_t> so_id,
                              std::optional<std::int64_t> dn_id,
                              std::optional<std::int64_t> customer_id, HeaderWording wording) {
    Header h;
    h.so_id = so_id;
    h.dn_id = dn_id;
    h.customer_id = customer_id;
    // The customer according to the documents, held apart from h.customer_id because that one may
    // come from the caller and has to be checked against this.
    std::optional<std::int64_t> document_customer;

    if (dn_id) {
        auto st = ZTRY(conn.prepare(kDeliveryNoteHeaderSql));
        ZTRY(st.bind(1, *dn_id));
        if (!ZTRY(st.step()))
            return fail(fmt::format("Không tìm thấy phiếu xuất kho (DN ID #{})", *dn_id));
        std::string dn_code = st.text_or(0);
        std::string status = st.text_or(1);
        std::optional<std::int64_t> dn_so_id = ZTRY(st.get_opt_i64(2));
        std::string dn_so_code = st.text_or(3);
        std::optional<std::int64_t> dn_customer_id = ZTRY(st.get_opt_i64(4));
        std::string dn_customer_name = st.text_or(5);
        // The values have been copied into strings and optionals, so the finished statement is
        // dropped before further queries run.
        st = db::Statement{};

        if (is_status(status, "cancelled") || is_status(status, "pending_dispatch"))
            return fail(wording == HeaderWording::RmaTicket
                            ? fmt::format("Không thể tạo phiếu RMA cho phiếu xuất kho {} ở trạng "
                                          "thái '{}'",
                                          dn_code, status)
                            : fmt::format("Không thể tạo phiếu trả hàng cho PXK {} ở trạng thái '{}'",
                                          dn_code, status));

        // A note of another order would store one order's id with the other's
        // code, and the credit note would reduce the wrong order's debt.
        if (so_id) {
            auto order = ZTRY(conn.query_text(kOrderHeaderSql, *so_id));
            if (!order) return fail(fmt::format("Không tìm thấy đơn hàng (SO ID #{})", *so_id));
            // Comparing optionals also catches a note without any order: a request for order 7
            // against such a note is refused.
            bool foreign = dn_so_id != so_id;
            if (!foreign && dn_customer_id) {
                auto order_customer = ZTRY(conn.query_i64(
                    "SELECT customer_id FROM sales_orders WHERE id = ?1", *so_id));
                // An order without a customer is no contradiction; two known customers must be
                // equal.
                foreign = order_customer && *order_customer != *dn_customer_id;
            }
            if (foreign)
                return fail(fmt::format("Phiếu xuất kho {} không thuộc đơn hàng {}", dn_code,
                                        *order));
        }

        h.dn_code = std::move(dn_code);
        // An order id taken from the note passes through the lookup below as well, so a note
        // pointing at a missing order is refused.
        if (!h.so_id) h.so_id = dn_so_id;
        h.so_code = std::move(dn_so_code);
        if (!h.customer_id) h.customer_id = dn_customer_id;
        h.customer_name = std::move(dn_customer_name);
        document_customer = dn_customer_id;
    }

    if (h.so_id) {
        auto st = ZTRY(conn.prepare(kOrderHeaderSql));
        ZTRY(st.bind(1, *h.so_id));
        // The ticket keeps the order's id; one that does not exist is a
        // mistake of the caller, not an empty order code.
        if (!ZTRY(st.step()))
            return fail(fmt::format("Không tìm thấy đơn hàng (SO ID #{})", *h.so_id));
        std::optional<std::int64_t> order_customer = ZTRY(st.get_opt_i64(1));
        // The note's own texts win. The order supplies its code, and any missing customer id or
        // name, only when the note brought no order code.
        if (h.so_code.empty()) {
            h.so_code = st.text_or(0);
            if (!h.customer_id) h.customer_id = order_customer;
            if (h.customer_name.empty()) h.customer_name = st.text_or(2);
        }
        // A note without a customer still lets the order's customer be used for the check below.
        if (!document_customer) document_customer = order_customer;
    }

    // An id given by the caller must exist, even when no document names a customer to compare it
    // with.
    if (customer_id) {
        auto name = ZTRY(read_customer_name(conn, *customer_id));
        if (!name) return fail(fmt::format("Không tìm thấy khách hàng (ID #{})", *customer_id));
        // The credit note of a return lands on the customer of the ticket; it
        // has to be the customer the goods were delivered to.
        if (document_customer && *document_customer != *customer_id) {
            if (dn_id)
                return fail(fmt::format("Phiếu xuất kho {} không thuộc khách hàng {}", h.dn_code,
                                        *name));
            return fail(fmt::format("Đơn hàng {} không thuộc khách hàng {}", h.so_code, *name));
        }
    }

    if (h.customer_id && h.customer_name.empty()) {
        auto name = ZTRY(read_customer_name(conn, *h.customer_id));
        // A customer id taken from a document may have no row any more; the name then stays empty
        // and the ticket is not refused.
        if (name) h.customer_name = std::move(*name);
    }
    return h;
}

// No row gives an empty optional, and a failed query gives an error. Callers treat the first
// differently: creation refuses, while the resolution steps skip the item.
Result<std::optional<ItemStock>> read_item_stock(Connection& conn, std::int64_t catalog_item_id) {
    auto st = ZTRY(conn.prepare(kItemStockSql));
    ZTRY(st.bind(1, catalog_item_id));
    if (!ZTRY(st.step())) return std::optional<ItemStock>{};
    ItemStock item;
    item.id = catalog_item_id;
    item.sku = st.text_or(0);
    item.name = st.text_or(1);
    item.unit = st.text_or(2);
    item.stock = ZTRY(st.get_f64(3));
    item.reserved = ZTRY(st.get_f64(4));
    item.hold = ZTRY(st.get_f64(5));
    item.cost_price = ZTRY(st.get_i64(6));
    return std::optional<ItemStock>{std::move(item)};
}

Status update_item_stock(Connection& conn, std::int64_t id, double stock, const Stamps& stamps) {
    ZTRY(conn.execute(kUpdateStockSql, stock, stamps.utc, id));
    return {};
}

Status update_item_hold(Connection& conn, std::int64_t id, double hold, const Stamps& stamps) {
    ZTRY(conn.execute(kUpdateHoldSql, hold, stamps.utc, id));
    return {};
}

Status update_item_stock_and_hold(Connection& conn, std::int64_t id, double stock, double hold,
                                  const Stamps& stamps) {
    ZTRY(conn.execute(kUpdateStockAndHoldSql, stock, hold, stamps.utc, id));
    return {};
}

// Records a change already made to item. The caller chooses the sign of qty_delta, and stock_after
// is the sellable stock even when only the hold changed. SKU, name and unit cost are copied as
// they are now, so later catalog edits do not alter the record.
Status write_movement(Connection& conn, const MovementContext& ctx, const ItemStock& item,
                      MovementKind kind, double qty_delta, double stock_after,
                      std::string_view note) {
    ZTRY(conn.execute(kInsertMovementSql, item.id, item.sku, item.name, movement_kind_code(kind),
                      qty_delta, stock_after, item.cost_price, ctx.rma_code, note,
                      trim_text(ctx.actor_email), ctx.stamps.local, new_event_id()));
    return {};
}

// Takes up to qty units and returns how many really left. With 3 held and 5 asked for, 3 are
// released, the hold becomes 0 and the movement says -3. A negative stored hold counts as 0.
Result<double> release_from_hold(Connection& conn, const MovementContext& ctx, ItemStock& item,
                                 double qty, std::string_view note) {
    const double held = std::max(item.hold, 0.0);
    const double released = std::min(qty, held);
    item.hold = std::max(held - released, 0.0);
    ZTRY(update_item_hold(conn, item.id, item.hold, ctx.stamps));
    // Nothing released means no movement, so the history gets no zero entries; the hold itself has
    // been written either way.
    if (released > kZeroQtyEpsilon)
        ZTRY(write_movement(conn, ctx, item, MovementKind::ReturnDefective, -released, item.stock,
                            note));
    return released;
}

// With stock 10 and 7 reserved, taking 3 leaves exactly 7 and passes, while taking 4 is refused
// with the caller's text before anything is written.
Status take_out_of_stock(Connection& conn, const MovementContext& ctx, ItemStock& item, double qty,
                         std::string_view refusal, std::string_view note) {
    // Units already promised to orders (or shipped since) cannot be taken
    // back without breaking those reservations.
    if (item.stock - qty + kZeroQtyEpsilon < item.reserved) return fail(std::string(refusal));
    // The tolerance in the check can let the difference fall a hair below zero, which must not be
    // stored.
    item.stock = std::max(item.stock - qty, 0.0);
    ZTRY(update_item_stock(conn, item.id, item.stock, ctx.stamps));
    ZTRY(write_movement(conn, ctx, item, MovementKind::Out, -qty, item.stock, note));
    return {};
}

Status put_into_stock(Connection& conn, const MovementContext& ctx, ItemStock& item, double qty,
                      std::string_view note) {
    item.stock += qty;
    ZTRY(update_item_stock(conn, item.id, item.stock, ctx.stamps));
    ZTRY(write_movement(conn, ctx, item, MovementKind::ReturnGood, qty, item.stock, note));
    // Must follow the stock update: the allocation gets only the item's id, so it can see the new
    // units only in the database. The caller's item.reserved is not refreshed, so read the item
    // again before relying on it.
    ZTRY(db::allocate_free_stock_to_open_order_lines(conn, item.id));
    return {};
}

// Sellable stock stays as it is. Intake and release share the movement kind ReturnDefective, and
// the sign tells them apart: positive here, negative in release_from_hold.
Status put_into_hold(Connection& conn, const MovementContext& ctx, ItemStock& item, double qty,
                     std::string_view note) {
    item.hold += qty;
    ZTRY(update_item_hold(conn, item.id, item.hold, ctx.stamps));
    ZTRY(write_movement(conn, ctx, item, MovementKind::ReturnDefective, qty, item.stock, note));
    return {};
}

Result<std::optional<std::int64_t>> find_returned_dn_line(Connection& conn, std::int64_t dn_id,
                                                          std::optional<std::int64_t> catalog_item_id,
                                                          std::string_view sku,
                                                          std::string_view item_name) {
    // The catalog link is tried first because it is exact; the texts are used only when no line
    // carries that item's id.
    if (catalog_item_id) {
        auto line = ZTRY(conn.query_i64(kDnLineByItemSql, dn_id, *catalog_item_id));
        if (line) return line;
    }
    // A note line that was never linked to the catalog still limits what can
    // be returned against it; matching it by its texts keeps the same units
    // from being returned twice.
    return conn.query_i64(kDnLineByTextSql, dn_id, ascii_lower(trim_text(sku)),
                          ascii_lower(trim_text(item_name)));
}

// vendor_replacement_applied looks for this text in stored movements. With a changed wording,
// replacements already taken in would no longer be recognised and could enter stock a second time.
std::string vendor_replacement_note(std::string_view rma_code) {
    return fmt::format("Nhập kho hàng đổi mới từ NCC theo RMA {}", rma_code);
}

std::string vendor_replacement_rows_note(std::string_view rma_code) {
    return fmt::format("Nhập kho hàng đổi mới nhiều mã theo RMA {}", rma_code);
}

// Counts good-return movements under the ticket's code whose note is one of the two replacement
// texts. The note is needed because a sellable return writes the same kind of movement under its
// own ticket's code.
Result<bool> vendor_replacement_applied(Connection& conn, std::string_view rma_code) {
    auto n = ZTRY(conn.query_i64(kReplacementCountSql, rma_code, vendor_replacement_note(rma_code),
                                 vendor_replacement_rows_note(rma_code)));
    return n.value_or(0) > 0;
}

// The vendor may credit no more than the goods cost. For 2 units at 150000 and 1 at 100000 the
// limit is 400000: a credit of 400000 passes and 400001 is refused. A credit of 0 or less needs no
// check.
Status bound_vendor_credit(Connection& conn, std::int64_t credit, std::string_view rma_code,
                           std::optional<std::int64_t> catalog_item_id, double qty,
                           const std::vector<RmaTicketItem>& items) {
    if (credit <= 0) return {};
    double total = 0.0;
    auto add = [&](std::optional<std::int64_t> id, double n) -> Status {
        // An unlinked item, a negligible quantity or an item without a positive cost adds nothing
        // to the limit. If nothing adds to it, any positive credit is refused.
        if (!id || !(n > kZeroQtyEpsilon)) return {};
        auto item = ZTRY(read_item_stock(conn, *id));
        if (item && item->cost_price > 0) total += n * static_cast<double>(item->cost_price);
        return {};
    };
    // Item rows replace the ticket's own item and quantity and are not added to them. Their
    // condition plays no part here, unlike in the hold release.
    if (items.empty()) {
        ZTRY(add(catalog_item_id, qty));
    } else {
        for (const RmaTicketItem& row : items) {
            auto id = ZTRY(resolve_catalog_item_id(conn, row.catalog_item_id, row.sku, row.item_name));
            ZTRY(add(id, row.qty));
        }
    }
    // llround has no defined result beyond the range of a 64-bit integer, whose maximum is about
    // 9.22e18. From 9.0e18 on the limit is therefore set to that maximum.
    const std::int64_t cost = total < 9.0e18 ? static_cast<std::int64_t>(std::llround(total))
                                             : std::numeric_limits<std::int64_t>::max();
    if (credit <= cost) return {};
    const std::string ticket = trim_text(rma_code).empty() ? std::string("phiếu RMA")
                                                           : fmt::format("phiếu RMA {}", trim_text(rma_code));
    return fail(fmt::format("Giá trị hãng đối trừ công nợ AP ({} đ) vượt quá giá vốn hàng trên {} ({} đ).",
                            format_thousands_dot(credit), ticket, format_thousands_dot(cost)));
}

// A missing ticket comes back as an error, not as an empty value; advance_rma_ticket_in_tx tells
// it from other failures with is_no_rows_error.
Result<RmaTicket> load_ticket(Connection& conn, std::int64_t id) {
    return db::query_row_rma_ticket(conn, kTicketByIdSql, id);
}

Result<std::int64_t> insert_ticket(Connection& conn, const RmaTicket& t) {
    ZTRY(conn.execute(kInsertTicketSql, t.rma_code, t.ticket_type, t.so_id, t.so_code, t.dn_id,
                      t.dn_code, t.customer_id, t.customer_name, t.supplier_id, t.supplier_name,
                      t.catalog_item_id, t.sku, t.item_name, t.serial_no, t.qty, t.swap_serial_no,
                      t.status, t.credit_note_amount, t.note, t.created_by_id, t.created_at,
                      t.updated_at, t.hold_released, t.closure_outcome));
    // Belongs right after the INSERT, since another insert on this connection would change the
    // value.
    return conn.last_insert_rowid();
}

}  // namespace rma

namespace {

using db::Connection;

constexpr std::string_view kSupplierNameSql =
    "SELECT COALESCE(NULLIF(company_name, ''), name) FROM suppliers WHERE id = ?1";
constexpr std::string_view kDnLineQtySql =
    "SELECT delivered_qty, returned_qty FROM delivery_note_items WHERE id = ?1";
constexpr std::string_view kUpdateReturnedSql =
    "UPDATE delivery_note_items SET returned_qty = ?1 WHERE id = ?2";
// The type list repeats the set in is_rma_claim_type and has to change with it. Claims whose hold
// was already released are left out, so two RTVs cannot answer the same claim.
constexpr std::string_view kOpenClaimsSql =
    "SELECT id, qty, serial_no, dn_id, so_id FROM rma_tickets WHERE catalog_item_id = ?1 AND "
    "ticket_type IN ('warranty_repair', 'sales_return_defective', 'hot_swap') AND "
    "hold_released = 0 AND status NOT IN ('closed', 'cancelled') ORDER BY id";
// A claim still at received or inspecting moves to sent_vendor with the goods; one already further
// on, such as a hot swap created as resolved, keeps its status.
constexpr std::string_view kReleaseClaimSql =
    "UPDATE rma_tickets SET hold_released = 1, status = CASE WHEN status IN ('received', "
    "'inspecting') THEN 'sent_vendor' ELSE status END, updated_at = ?1 WHERE id = ?2";

std::string q(double v) { return quantity_message_text(v); }

struct Claim {
    std::int64_t id = 0;
    double qty = 0.0;
    // Lower is better: 0 same serial, 1 same delivery note, 2 same order, 3 no link beyond the
    // item itself.
    int rank = 3;
};

// The units going back to the vendor answer the open claims of the same
// item, best match first (same serial, same note, same order, then the
// oldest). A claim is released whole or not at all.
Status release_claims_for_rtv(Connection& conn, std::int64_t catalog_item_id, double qty,
                              std::string_view serial_no, std::optional<std::int64_t> dn_id,
                              std::optional<std::int64_t> so_id, const rma::Stamps& stamps) {
    const std::string serial = ascii_lower(trim_text(serial_no));
    std::vector<Claim> claims;
    {
        // The inner block ends this read before the updates below change the columns it selects
        // by.
        auto st = ZTRY(conn.prepare(kOpenClaimsSql));
        ZTRY(st.bind(1, catalog_item_id));
        while (ZTRY(st.step())) {
            Claim c;
            c.id = ZTRY(st.get_i64(0));
            c.qty = st.f64_or(1, 0.0);
            std::string claim_serial = ascii_lower(trim_text(st.text_or(2)));
            std::optional<std::int64_t> claim_dn = ZTRY(st.get_opt_i64(3));
            std::optional<std::int64_t> claim_so = ZTRY(st.get_opt_i64(4));
            // A blank serial must not match another blank one, or each claim without a serial
            // would look like an exact match.
            if (!serial.empty() && serial == claim_serial)
                c.rank = 0;
            else if (dn_id && claim_dn == dn_id)
                c.rank = 1;
            else if (so_id && claim_so)
                c.rank = *so_id == *claim_so ? 2 : 3;
            else
                c.rank = 3;
            claims.push_back(c);
        }
    }
    std::stable_sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.id < b.id;
    });
    double remaining = qty;
    for (const Claim& c : claims) {
        if (remaining <= kZeroQtyEpsilon) break;
        // Skips and goes on, because a smaller claim further down may still fit. With 5 units and
        // claims of 2, 4 and 3 in ranked order, 2 is released, 4 is passed over and 3 is released.
        if (c.qty > remaining + kZeroQtyEpsilon) continue;
        // Only the ticket is marked; the hold is not lowered here because the RTV has already
        // taken the units out. With the flag at 1, the claim's own resolution does not take them
        // out again.
        ZTRY(conn.execute(kReleaseClaimSql, stamps.utc, c.id));
        remaining -= c.qty;
    }
    return {};
}

// The values a new ticket starts with, decided by its type alone.
struct TypeRules {
    const char* status;
    // 1 says that this ticket has nothing left in the hold to release; 0 leaves the release to a
    // later move.
    std::int64_t hold_released;
    // When false, a credit amount in the request is dropped and 0 is stored.
    bool keeps_credit;
};

// Expects a normalised type, since anything unmatched gets the RTV rules. A hot swap starts as
// resolved because the customer already has the new unit, yet its flag is 0 because the faulty one
// waits in the hold.
TypeRules rules_for(std::string_view type) {
    if (type == kRmaSalesReturnGood) return {"received", 1, true};
    if (type == kRmaSalesReturnDefective) return {"received", 0, true};
    if (type == kRmaWarrantyRepair) return {"received", 0, false};
    if (type == kRmaHotSwap) return {"resolved", 0, false};
    return {"sent_vendor", 1, true};  // rtv
}

}  // namespace

Status require_create_rma_permission(const Actor& actor) {
    if (!inventory_permissions_for_role(actor.role).can_create_rma)
        return fail(kCreateRmaNotAllowedMessage);
    return {};
}

// Permission, type and quantity are refused before the lock is taken. The later refusals may come
// after stock was already written, and they hold only because the commit is the last step.
Result<RmaTicket> create_rma_ticket(const db::SharedDatabase& shared, const Actor& actor,
                                    const NewRmaTicket& request) {
    ZTRY(require_create_rma_permission(actor));
    auto type = rma::normalized_ticket_type(request.ticket_type);
    if (!type)
        return fail(fmt::format("Loại phiếu RMA không hợp lệ: {}",
                                ascii_lower(trim_text(request.ticket_type))));
    const double qty = request.qty;
    // Infinity would pass the comparison and needs the finite test; NaN fails both.
    if (!std::isfinite(qty) || !(qty > kZeroQtyEpsilon)) return fail("Số lượng RMA phải lớn hơn 0");

    auto db = ZTRY(db::lock_database(shared));
    Connection& conn = *db;
    // The write lock is held from here on, so the ticket number and the stock figures cannot be
    // taken or changed by another writer before the commit.
    auto tx = ZTRY(db::Transaction::immediate(conn));
    const rma::Stamps stamps = rma::take_stamps();

    rma::Header header = ZTRY(rma::resolve_header(conn, request.so_id, request.dn_id,
                                                  request.customer_id,
                                                  rma::HeaderWording::RmaTicket));
    std::string supplier_name;
    if (request.supplier_id) {
        auto name = ZTRY(conn.query_text(kSupplierNameSql, *request.supplier_id));
        if (!name)
            return fail(fmt::format("Không tìm thấy nhà cung cấp (ID #{})", *request.supplier_id));
        supplier_name = std::move(*name);
    }

    auto catalog_id = ZTRY(
        resolve_catalog_item_id(conn, request.catalog_item_id, request.sku, request.item_name));
    std::string sku = trim_text(request.sku);
    std::string item_name = trim_text(request.item_name);

    std::string prefix =
        db::read_company_setting_text(conn, db::CompanyTextSetting::RmaPrefix, "RMA-");
    // The code is needed before the ticket row exists, because the stock movements below carry it
    // as their reference.
    std::string code = ZTRY(db::next_document_code(conn, db::DocumentKind::RmaTicket, prefix));

    const TypeRules rules = rules_for(*type);
    // A negative credit is stored as 0.
    const std::int64_t credit =
        rules.keeps_credit ? std::max<std::int64_t>(request.credit_note_amount, 0) : 0;
    const rma::MovementContext ctx{code, actor.email, stamps};

    // Goods that cannot be matched to the catalog still get a ticket, built from the texts given,
    // but no stock or hold changes for them.
    if (catalog_id) {
        auto found = ZTRY(rma::read_item_stock(conn, *catalog_id));
        if (!found) return fail(fmt::format("Không tìm thấy vật tư (ID #{})", *catalog_id));
        rma::ItemStock item = std::move(*found);
        // The caller's texts win and the catalog only fills blanks. This also matters further
        // down, where the delivery-note line may be looked up by these texts.
        if (sku.empty()) sku = item.sku;
        if (item_name.empty()) item_name = item.name;
        // A unit sent for repair or swapped is a piece: half of one is a typo
        // that would put a fraction into the warranty hold.
        if (*type == kRmaWarrantyRepair || *type == kRmaHotSwap)
            ZTRY(check_whole_unit_quantity(qty, item.unit, "Số lượng RMA"));

        if (*type == kRmaSalesReturnGood) {
            ZTRY(rma::put_into_stock(conn, ctx, item, qty,
                                     fmt::format("Trả hàng thương mại nguyên vẹn ({})", code)));
        } else if (*type == kRmaSalesReturnDefective) {
            ZTRY(rma::put_into_hold(
                conn, ctx, item, qty,
                fmt::format("Trả hàng lỗi vào kho cách ly BH ({}) — không cộng tồn bán", code)));
        } else if (*type == kRmaWarrantyRepair) {
            ZTRY(rma::put_into_hold(
                conn, ctx, item, qty,
                fmt::format("Nhận bảo hành sửa chữa vào kho cách ly BH ({})", code)));
        } else if (*type == kRmaHotSwap) {
            // Units reserved for orders cannot be handed out: with stock 5 and 3 reserved, a swap
            // of 2 passes and one of 3 is refused.
            const double available = std::max(item.stock - item.reserved, 0.0);
            if (qty > available + kZeroQtyEpsilon)
                return fail(fmt::format(
                    "Không đủ tồn khả dụng để xuất đổi nóng BH cho \"{}\" (khả dụng: {}, cần: {})",
                    item.name, q(available), q(qty)));
            // The new unit leaves stock; the faulty one taken back goes into
            // the hold with no movement of its own.
            item.stock = std::max(item.stock - qty, 0.0);
            item.hold += qty;
            ZTRY(rma::update_item_stock_and_hold(conn, item.id, item.stock, item.hold, stamps));
            ZTRY(rma::write_movement(
                conn, ctx, item, MovementKind::RmaSwapOut, -qty, item.stock,
                fmt::format("Xuất đổi nóng BH 0đ ({}) — không xuất HĐĐT", code)));
        } else {  // rtv
            // Unlike release_from_hold, which takes what is there, an RTV must find its full
            // quantity in the hold, or more units would be sent back than were held.
            if (qty > item.hold + kZeroQtyEpsilon)
                return fail(fmt::format(
                    "Tồn kho cách ly bảo hành không đủ để xuất trả NCC (RTV) cho \"{}\" (đang giữ "
                    "BH: {}, yêu cầu: {})",
                    item.name, q(item.hold), q(qty)));
            // The tolerance above allows a quantity slightly over the hold, so the result is kept
            // from going below 0.
            item.hold = std::max(item.hold - qty, 0.0);
            ZTRY(rma::update_item_hold(conn, item.id, item.hold, stamps));
            ZTRY(rma::write_movement(conn, ctx, item, MovementKind::ReturnDefective, -qty,
                                     item.stock,
                                     fmt::format("Xuất trả NCC (RTV) từ kho cách ly BH ({})", code)));
            // The order id comes from the header, so claims can be matched by order even when the
            // caller named only the delivery note.
            ZTRY(release_claims_for_rtv(conn, item.id, qty, request.serial_no, request.dn_id,
                                        header.so_id, stamps));
        }
    }

    // An RTV's credit note is what the vendor owes back (the AP figures count
    // it as the vendor's credit from the moment the goods leave).
    if (*type == kRmaReturnToVendor) ZTRY(rma::bound_vendor_credit(conn, credit, "", catalog_id, qty));

    // A claim on delivered goods covers no more than the line delivered and
    // not taken back: the rest never reached the customer.
    if ((*type == kRmaWarrantyRepair || *type == kRmaHotSwap) && request.dn_id) {
        auto line = ZTRY(rma::find_returned_dn_line(conn, *request.dn_id, catalog_id, sku, item_name));
        // Without a matching line there is no delivered quantity to compare with, and the claim is
        // accepted as it stands.
        if (line) {
            auto st = ZTRY(conn.prepare(kDnLineQtySql));
            ZTRY(st.bind(1, *line));
            ZTRY(st.step());
            // Delivered 10 with 4 returned leaves 6 that a claim may cover. The claim is only
            // measured here: repaired or swapped goods do not raise returned_qty.
            const double remaining = std::max(st.f64_or(0, 0.0) - st.f64_or(1, 0.0), 0.0);
            if (qty > remaining + kOpenQtyEpsilon)
                return fail(fmt::format(
                    "Số lượng RMA ({}) vượt quá số lượng đã giao trên phiếu xuất {} ({})", q(qty),
                    header.dn_code, q(remaining)));
        }
    }

    // Commercial returns, good or faulty, use up the line's returnable quantity, so besides the
    // check the new total is written back to the line.
    if ((*type == kRmaSalesReturnGood || *type == kRmaSalesReturnDefective) && request.dn_id) {
        auto line = ZTRY(rma::find_returned_dn_line(conn, *request.dn_id, catalog_id, sku, item_name));
        if (line) {
            auto st = ZTRY(conn.prepare(kDnLineQtySql));
            ZTRY(st.bind(1, *line));
            ZTRY(st.step());
            const double delivered = st.f64_or(0, 0.0);
            const double returned = st.f64_or(1, 0.0);
            st = db::Statement{};
            const double remaining = std::max(delivered - returned, 0.0);
            if (qty > remaining + kOpenQtyEpsilon)
                return fail(fmt::format(
                    "Số lượng trả hàng ({}) vượt quá số lượng còn lại có thể trả trên phiếu xuất {} "
                    "({})",
                    q(qty), header.dn_code, q(remaining)));
            // The cap keeps the tolerance from pushing the total past what was delivered: with 10
            // delivered and 8 returned, a return of 2 stores 10, and so does one a hair larger.
            ZTRY(conn.execute(kUpdateReturnedSql, std::min(returned + qty, delivered), *line));
            ZTRY(mark_document_of_line_changed(conn, LinedDocument::DeliveryNote, *line, stamps.utc));
        }
    }

    RmaTicket t;
    t.rma_code = code;
    t.ticket_type = *type;
    t.so_id = header.so_id;
    t.so_code = header.so_code;
    t.dn_id = request.dn_id;
    t.dn_code = header.dn_code;
    t.customer_id = header.customer_id;
    t.customer_name = header.customer_name;
    t.supplier_id = request.supplier_id;
    t.supplier_name = supplier_name;
    t.catalog_item_id = catalog_id;
    t.sku = sku;
    t.item_name = item_name;
    t.serial_no = trim_text(request.serial_no);
    t.qty = qty;
    t.swap_serial_no = trim_text(request.swap_serial_no);
    t.status = rules.status;
    t.credit_note_amount = credit;
    t.note = trim_text(request.note);
    t.created_by_id = trim_text(actor.user_id);
    // Local time for created_at but UTC for updated_at, the same split the later moves follow.
    t.created_at = stamps.local;
    t.updated_at = stamps.utc;
    t.hold_released = rules.hold_released;
    const std::int64_t id = ZTRY(rma::insert_ticket(conn, t));
    // Read back so that the caller gets the row as stored, including columns the INSERT did not
    // name. It comes before the commit, so a failed read does not leave a ticket the caller was
    // told had failed.
    RmaTicket stored = ZTRY(rma::load_ticket(conn, id));
    ZTRY(tx.commit());
    return stored;
}

}  // namespace zarem::b2b
