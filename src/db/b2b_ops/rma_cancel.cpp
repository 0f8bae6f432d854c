/*
 * Undoes what an RMA ticket did to stock, to the warranty hold and to the returned quantities of
 * delivery lines. reverse_rma_ticket_for_cancel goes through the item rows when there are some and
 * otherwise reverses the one item on the ticket itself. Both ways first take back the returned
 * quantity, then read the item's stock and choose the counter-movement by ticket type or row
 * condition. The result is the hold_released value after the reversal: 1, or the ticket's own
 * value when a single-item ticket had no stock to move.
 */
#include "db/b2b_ops/rma_cancel.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/stock_allocation.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

using db::Connection;

// Never goes below zero: taking 5 back from a line with 2 returned leaves 0.
constexpr std::string_view kTakeBackReturnedSql =
    "UPDATE delivery_note_items SET returned_qty = MAX(returned_qty - ?1, 0) WHERE id = ?2";
constexpr std::string_view kNoteLineByItemSql =
    "SELECT id FROM delivery_note_items WHERE dn_id = ?1 AND catalog_item_id = ?2 "
    "ORDER BY id LIMIT 1";

std::string q(double v) { return quantity_message_text(v); }

// Changes the line and then marks its delivery note as changed with the same stamps, so the two
// must stay together.
Status take_back_returned(Connection& conn, std::int64_t line_id, double qty, const rma::Stamps& stamps) {
    ZTRY(conn.execute(kTakeBackReturnedSql, qty, line_id));
    return mark_document_of_line_changed(conn, LinedDocument::DeliveryNote, line_id, stamps.utc);
}

std::string replacement_refusal(std::string_view code) {
    return fmt::format("Không thể hủy phiếu RMA {} vì hàng đổi mới từ NCC đã được giữ/xuất kho.",
                       code);
}

std::string replacement_undo_note(std::string_view code) {
    return fmt::format("Hoàn tác nhập hàng đổi mới NCC do hủy phiếu RMA {}", code);
}

// A ticket without item rows: one item and quantity on the ticket itself.
Result<std::int64_t> reverse_single_item(Connection& conn, const RmaTicket& ticket,
                                         std::string_view type,
                                         std::optional<std::int64_t> catalog_item_id,
                                         const rma::MovementContext& ctx) {
    const std::string_view code = ticket.rma_code;
    const double qty = ticket.qty;
    // Only the two sales returns are taken back from a delivery line; the other types skip that
    // step.
    const bool sales_return = type == kRmaSalesReturnGood || type == kRmaSalesReturnDefective;

    if (sales_return && ticket.dn_id && qty > kZeroQtyEpsilon) {
        auto line = ZTRY(rma::find_returned_dn_line(conn, *ticket.dn_id, catalog_item_id,
                                                    ticket.sku, ticket.item_name));
        if (line) ZTRY(take_back_returned(conn, *line, qty, ctx.stamps));
    }

    // Written as a negated comparison so that a NaN quantity also stops here. The delivery line
    // above has been corrected by then; only stock and hold stay untouched, hence the unchanged
    // flag.
    if (!catalog_item_id || !(qty > kZeroQtyEpsilon)) return ticket.hold_released;
    auto found = ZTRY(rma::read_item_stock(conn, *catalog_item_id));
    if (!found) return ticket.hold_released;
    rma::ItemStock item = std::move(*found);
    const bool replaced = ZTRY(rma::vendor_replacement_applied(conn, code));
    // Once the hold was released, the units are no longer in it, and taking them out again would
    // eat into other tickets' units.
    const bool held = ticket.hold_released == 0;

    // Returns from inside the branch, so the general removal of a vendor replacement further down
    // never runs for a hot swap.
    if (type == kRmaHotSwap) {
        // The unit given to the customer comes back, unless the vendor's
        // replacement already stands in for it on the shelf.
        if (!replaced) item.stock += qty;
        if (held) {
            // The faulty unit taken back leaves the hold without a movement,
            // as it entered it.
            const double on_hold = std::max(item.hold, 0.0);
            // Takes out no more than is there: a hold of 1 with quantity 3 ends at 0, and a
            // negative hold also ends at 0.
            item.hold = std::max(on_hold - std::min(qty, on_hold), 0.0);
        }
        ZTRY(rma::update_item_stock_and_hold(conn, item.id, item.stock, item.hold, ctx.stamps));
        if (!replaced) {
            ZTRY(rma::write_movement(
                conn, ctx, item, MovementKind::In, qty, item.stock,
                fmt::format("Hoàn tác xuất đổi nóng BH do hủy phiếu RMA {}", code)));
            // Runs after the stock update, so that the unit put back can serve order lines still
            // waiting for it.
            ZTRY(db::allocate_free_stock_to_open_order_lines(conn, item.id));
        }
        return 1;
    }

    // A replacement taken into stock leaves it again, whatever the type.
    if (replaced)
        ZTRY(rma::take_out_of_stock(conn, ctx, item, qty, replacement_refusal(code),
                                    replacement_undo_note(code)));

    if (type == kRmaSalesReturnGood) {
        ZTRY(rma::take_out_of_stock(
            conn, ctx, item, qty,
            fmt::format("Không thể hủy phiếu RMA {} vì lượng hàng trả về ({}) đã được giữ cho đơn "
                        "hàng hoặc xuất kho (tồn: {}, đang giữ: {}).",
                        code, q(qty), q(item.stock), q(item.reserved)),
            fmt::format("Hoàn tác nhập kho do hủy phiếu RMA {}", code)));
    } else if (type == kRmaSalesReturnDefective || type == kRmaWarrantyRepair) {
        if (held)
            ZTRY(rma::release_from_hold(conn, ctx, item, qty,
                                        fmt::format("Hoàn tác kho cách ly BH do hủy phiếu RMA {}",
                                                    code)));
    } else if (type == kRmaReturnToVendor) {
        // Goods sent to the vendor had left the hold, so they go back there and not into sellable
        // stock.
        ZTRY(rma::put_into_hold(
            conn, ctx, item, qty,
            fmt::format("Hoàn tác xuất trả NCC (RTV) về kho cách ly BH do hủy phiếu {}", code)));
    }
    return 1;
}

// A multi-line return: each row in id order.
Status reverse_item_rows(Connection& conn, const RmaTicket& ticket,
                         const std::vector<RmaTicketItem>& items, const rma::MovementContext& ctx) {
    const std::string_view code = ticket.rma_code;
    const bool replaced = ZTRY(rma::vendor_replacement_applied(conn, code));
    const bool held = ticket.hold_released == 0;
    for (const RmaTicketItem& row : items) {
        // Skips the row whole, its delivery line included.
        if (!(row.qty > kZeroQtyEpsilon)) continue;

        std::optional<std::int64_t> line = row.dn_item_id;
        // The row's own line wins. Without one, the lowest-id line of the note with the same
        // catalog item is taken, which needs both the note and the item to be known.
        if (!line && ticket.dn_id && row.catalog_item_id)
            line = ZTRY(conn.query_i64(kNoteLineByItemSql, *ticket.dn_id, *row.catalog_item_id));
        // Comes before the catalog lookup, so a row whose item can no longer be found still gives
        // its returned quantity back.
        if (line) ZTRY(take_back_returned(conn, *line, row.qty, ctx.stamps));

        auto catalog_id =
            ZTRY(resolve_catalog_item_id(conn, row.catalog_item_id, row.sku, row.item_name));
        if (!catalog_id) continue;
        // Read anew for each row, so two rows of the same item each start from what the earlier
        // one left.
        auto found = ZTRY(rma::read_item_stock(conn, *catalog_id));
        if (!found) continue;
        rma::ItemStock item = std::move(*found);

        // Any condition other than "defective", an empty one included, is reversed as good stock.
        // A defective row with neither a replacement nor units on hold moves nothing.
        const bool defective = equals_ignore_ascii_case(trim_text(row.condition), "defective");
        if (!defective) {
            ZTRY(rma::take_out_of_stock(
                conn, ctx, item, row.qty,
                fmt::format("Không thể hủy phiếu RMA {} vì lượng hàng trả về của \"{}\" ({}) đã "
                            "được giữ hoặc xuất kho.",
                            code, item.name, q(row.qty)),
                fmt::format("Hoàn tác nhập kho nhiều mã do hủy RMA {}", code)));
        } else if (replaced) {
            // The faulty units went to the vendor at resolution; only the
            // replacement is on the shelf.
            ZTRY(rma::take_out_of_stock(
                conn, ctx, item, row.qty,
                fmt::format("Không thể hủy phiếu RMA {} vì hàng đổi mới từ NCC của \"{}\" ({}) đã "
                            "được giữ hoặc xuất kho.",
                            code, item.name, q(row.qty)),
                fmt::format("Hoàn tác nhập hàng đổi mới NCC do hủy RMA {}", code)));
        } else if (held) {
            ZTRY(rma::release_from_hold(
                conn, ctx, item, row.qty,
                fmt::format("Hoàn tác kho cách ly BH nhiều mã do hủy RMA {}", code)));
        }
    }
    return {};
}

}  // namespace

Result<std::int64_t> reverse_rma_ticket_for_cancel(Connection& conn, const RmaTicket& ticket,
                                                   const std::vector<RmaTicketItem>& items,
                                                   std::optional<std::int64_t> catalog_item_id,
                                                   const rma::MovementContext& ctx) {
    // Each step below relies on the caller's rollback when a later one is
    // refused; outside a transaction the first steps would stay written.
    if (!conn.in_transaction())
        return fail("Lỗi nội bộ: hủy phiếu RMA phải chạy trong một giao dịch ghi");
    // Rows take precedence: when there are some, the ticket's own type, quantity and catalog item
    // play no part.
    if (!items.empty()) {
        ZTRY(reverse_item_rows(conn, ticket, items, ctx));
        return 1;
    }
    // Normalised here because reverse_single_item compares the type exactly with its constants.
    const std::string type = ascii_lower(trim_text(ticket.ticket_type));
    return reverse_single_item(conn, ticket, type, catalog_item_id, ctx);
}

}  // namespace zarem::b2b
