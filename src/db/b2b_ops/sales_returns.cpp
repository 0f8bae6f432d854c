/*
 * Turns a customer's return of several goods lines into one stored ticket with its credit amount,
 * its lines and its stock movements. A first pass over the request only reads: it resolves each
 * line's item and unit, prices the refund and adds up the totals. The ticket row is built from
 * those results and inserted, because the line rows need its id. A second pass then raises the
 * returned quantity on the delivery note, writes the line rows and puts the goods into stock or
 * into hold. Both passes share one write transaction under the database lock, committed as the
 * last step.
 */
#include "db/b2b_ops/sales_returns.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/rma_tickets.h"
#include "db/document_codes.h"
#include "models/money.h"
#include "utils/field_input.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

using db::Connection;

constexpr std::string_view kLineOfNoteSql =
    "SELECT COUNT(*) FROM delivery_note_items WHERE id = ?1 AND dn_id = ?2";
// The inner joins give no row when the note line has no order line behind it; the refund then
// rests on the request's price alone.
constexpr std::string_view kOrderLinePriceSql =
    "SELECT soi.ordered_qty, soi.line_total, soi.net_unit_price, soi.unit_price, soi.vat_percent, "
    "so.subtotal, so.discount_amount FROM delivery_note_items dni "
    "INNER JOIN sales_order_items soi ON soi.id = dni.so_item_id "
    "INNER JOIN sales_orders so ON so.id = soi.so_id WHERE dni.id = ?1";
constexpr std::string_view kNoteLineItemSql =
    "SELECT catalog_item_id, sku, item_name FROM delivery_note_items WHERE id = ?1";
// Finds the note line for a return line that names only an item; when the note holds that item
// more than once, the lowest id is taken.
constexpr std::string_view kNoteLineByItemSql =
    "SELECT id FROM delivery_note_items WHERE dn_id = ?1 AND catalog_item_id = ?2 "
    "ORDER BY id LIMIT 1";
constexpr std::string_view kNoteLineQtySql =
    "SELECT delivered_qty, returned_qty, item_name FROM delivery_note_items WHERE id = ?1";
constexpr std::string_view kUpdateReturnedSql =
    "UPDATE delivery_note_items SET returned_qty = ?1 WHERE id = ?2";
constexpr std::string_view kInsertItemSql =
    "INSERT INTO rma_ticket_items (rma_id, dn_item_id, catalog_item_id, sku, item_name, unit, qty, "
    "condition, unit_refund_price, serial_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

std::string q(double v) { return quantity_message_text(v); }

// One request line after the first pass: texts trimmed, blanks filled where the catalog could fill
// them, refund settled. The second pass writes from this and not from the request.
struct PreparedLine {
    // Empty when the request named no note line; the second pass may still fill it by matching the
    // item on the note.
    std::optional<std::int64_t> dn_item_id;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    bool defective = false;
    std::string serial_text;
    double qty = 0.0;
    // The unit price the refund rule settled on, which can differ from the one in the request.
    std::int64_t unit_refund_price = 0;
};

// Gives an empty optional, not an error, when the joins find no row.
Result<std::optional<ReturnedOrderLinePrice>> read_order_line_price(Connection& conn,
                                                                   std::int64_t dn_item_id) {
    auto st = ZTRY(conn.prepare(kOrderLinePriceSql));
    ZTRY(st.bind(1, dn_item_id));
    if (!ZTRY(st.step())) return std::optional<ReturnedOrderLinePrice>{};
    ReturnedOrderLinePrice p;
    p.ordered_qty = ZTRY(st.get_f64(0));
    p.line_total = ZTRY(st.get_i64(1));
    p.net_unit_price = ZTRY(st.get_i64(2));
    p.unit_price = ZTRY(st.get_i64(3));
    // Clamped while still 64 bits wide, so the narrowing cast cannot change the value: a stored
    // 150 becomes 100 and -5 becomes 0.
    p.vat_percent = static_cast<std::int32_t>(std::clamp<std::int64_t>(ZTRY(st.get_i64(4)), 0, 100));
    p.order_subtotal = ZTRY(st.get_i64(5));
    p.order_discount_amount = ZTRY(st.get_i64(6));
    return std::optional<ReturnedOrderLinePrice>{p};
}

}  // namespace

// Chooses between the price in the request and the one the order implies. With a price given, qty
// must be above zero because the gross is divided by it. Say the order value for 3 pieces is
// 100,000 at 10% VAT: gross is 110,000 and the unit rounds to 36,667. A proposed 36,666 is within
// 1, so the refund is 110,000; a proposed 36,000 stands and gives 108,000.
SalesReturnRefund sales_return_line_refund(std::int64_t proposed_unit_price, double qty,
                                           const std::optional<ReturnedOrderLinePrice>& price) {
    // A negative price counts as 0, which below means that no price was proposed and the order's
    // is used.
    const std::int64_t proposed = std::max<std::int64_t>(proposed_unit_price, 0);
    SalesReturnRefund user{proposed, round_money(static_cast<double>(proposed) * qty)};
    if (!price) return user;
    // True when the discount takes up the whole of a positive subtotal, as with 500,000 off
    // 500,000. An order with subtotal 0 does not count.
    const bool excluded =
        price->order_subtotal > 0 && price->order_discount_amount >= price->order_subtotal;
    const std::int64_t value = line_value_for_qty(price->ordered_qty, price->line_total,
                                                  price->net_unit_price, price->unit_price, qty,
                                                  excluded);
    const std::int64_t gross = add_money_saturating(
        value, percent_of_amount_rounded(value, std::max<std::int32_t>(price->vat_percent, 0)));
    const std::int64_t order_unit = round_money(static_cast<double>(gross) / qty);
    // The amount is the gross itself, not unit times qty: 36,667 times 3 would credit 110,001 for
    // goods worth 110,000.
    const SalesReturnRefund order{order_unit, gross};
    if (proposed == 0) return order;
    // A price the user typed on purpose stands; one within a đồng of the
    // order's is the order's price rounded differently.
    if (proposed - order_unit > 1 || order_unit - proposed > 1) return user;
    return order;
}

Result<RmaTicket> create_sales_return_ticket(const db::SharedDatabase& shared, const Actor& actor,
                                             const NewSalesReturn& request) {
    ZTRY(require_create_rma_permission(actor));
    if (request.lines.empty())
        return fail("Phiếu trả hàng thương mại phải có ít nhất 1 dòng vật tư");
    // Runs before the lock is taken, so a bad quantity costs no database work. NaN and infinity
    // are refused along with zero and negative values, and messages count lines from 1.
    for (std::size_t i = 0; i < request.lines.size(); ++i) {
        const double qty = request.lines[i].qty;
        if (!std::isfinite(qty) || !(qty > kZeroQtyEpsilon))
            return fail(fmt::format("Số lượng trả hàng dòng #{} phải lớn hơn 0", i + 1));
    }

    // The local name db does not get in the way of db:: below, since a name before :: is looked up
    // only among namespaces and types. It is declared before tx, so tx is destroyed first.
    auto db = ZTRY(db::lock_database(shared));
    Connection& conn = *db;
    auto tx = ZTRY(db::Transaction::immediate(conn));
    const rma::Stamps stamps = rma::take_stamps();

    rma::Header header = ZTRY(rma::resolve_header(conn, request.so_id, request.dn_id,
                                                  request.customer_id,
                                                  rma::HeaderWording::SalesReturn));

    std::vector<PreparedLine> lines;
    lines.reserve(request.lines.size());
    bool any_defective = false;
    double total_qty = 0.0;
    std::int64_t total_amount = 0;
    for (std::size_t i = 0; i < request.lines.size(); ++i) {
        const NewSalesReturnLine& in = request.lines[i];
        const std::size_t number = i + 1;
        PreparedLine line;
        line.qty = in.qty;
        // Only the word "defective", in any ASCII case, marks a line as defective; a blank or any
        // other text counts as good.
        line.defective = equals_ignore_ascii_case(trim_text(in.condition), "defective");
        any_defective = any_defective || line.defective;
        // An id below 1 is treated as no note line at all.
        if (in.dn_item_id && *in.dn_item_id >= 1) line.dn_item_id = in.dn_item_id;

        // A line of another note would be credited and counted on a note the
        // return does not show, and could be returned again through its own.
        if (line.dn_item_id) {
            if (!request.dn_id)
                return fail(fmt::format(
                    "Dòng trả hàng #{} gắn với dòng phiếu xuất (ID #{}) nhưng phiếu trả hàng chưa "
                    "chọn phiếu xuất kho",
                    number, *line.dn_item_id));
            auto n = ZTRY(conn.query_i64(kLineOfNoteSql, *line.dn_item_id, *request.dn_id));
            if (n.value_or(0) == 0)
                return fail(fmt::format(
                    "Dòng trả hàng #{}: dòng phiếu xuất (ID #{}) không thuộc phiếu xuất kho {}",
                    number, *line.dn_item_id, header.dn_code));
        }

        std::optional<std::int64_t> item_hint = in.catalog_item_id;
        line.sku = trim_text(in.sku);
        line.item_name = trim_text(in.item_name);
        line.unit = trim_text(in.unit);
        // A line that names only the note line returns what that line
        // delivered; without this it would be credited but never restocked.
        if (line.dn_item_id && !item_hint && line.sku.empty() && line.item_name.empty()) {
            auto st = ZTRY(conn.prepare(kNoteLineItemSql));
            ZTRY(st.bind(1, *line.dn_item_id));
            if (ZTRY(st.step())) {
                item_hint = ZTRY(st.get_opt_i64(0));
                line.sku = trim_text(st.text_or(1));
                line.item_name = trim_text(st.text_or(2));
            }
        }
        line.catalog_item_id =
            ZTRY(resolve_catalog_item_id(conn, item_hint, line.sku, line.item_name));
        // Text given in the request wins; the catalog fills only what is blank. The unit has to be
        // settled here because the whole-unit check below depends on it.
        if (line.catalog_item_id &&
            (line.sku.empty() || line.item_name.empty() || line.unit.empty())) {
            auto item = ZTRY(rma::read_item_stock(conn, *line.catalog_item_id));
            if (item) {
                if (line.sku.empty()) line.sku = trim_text(item->sku);
                if (line.item_name.empty()) line.item_name = trim_text(item->name);
                if (line.unit.empty()) line.unit = trim_text(item->unit);
            }
        }
        if (line.unit.empty()) line.unit = "Cái";
        // Checked before the refund is worked out: half a counted piece
        // would be credited as if it had come back.
        ZTRY(check_whole_unit_quantity(line.qty, line.unit, fmt::format("Số lượng trả hàng dòng #{}", i + 1)));

        std::optional<ReturnedOrderLinePrice> price;
        // A line without a note line id has no order price to compare with, so its proposed price
        // is used as it is.
        if (line.dn_item_id) price = ZTRY(read_order_line_price(conn, *line.dn_item_id));
        const SalesReturnRefund refund =
            sales_return_line_refund(in.unit_refund_price, line.qty, price);
        line.unit_refund_price = refund.unit_refund_price;
        total_qty += line.qty;
        // Adds the rounded line amounts, so the ticket's credit equals the sum of its lines'
        // refunds even where unit price times quantity would differ by a rounding.
        total_amount = add_money_saturating(total_amount, refund.amount);
        line.serial_text = trim_text(in.serial_text);
        lines.push_back(std::move(line));
    }

    std::string prefix =
        db::read_company_setting_text(conn, db::CompanyTextSetting::RmaPrefix, "RMA-");
    std::string code = ZTRY(db::next_document_code(conn, db::DocumentKind::RmaTicket, prefix));

    const PreparedLine& first = lines.front();
    RmaTicket t;
    t.rma_code = code;
    // One defective line makes the whole ticket a defective return, while stock is still handled
    // line by line below.
    t.ticket_type = any_defective ? kRmaSalesReturnDefective : kRmaSalesReturnGood;
    t.so_id = header.so_id;
    t.so_code = header.so_code;
    t.dn_id = request.dn_id;
    t.dn_code = header.dn_code;
    t.customer_id = header.customer_id;
    t.customer_name = header.customer_name;
    t.sku = first.sku;
    // The ticket carries a catalog item only when it has a single line. With three lines the name
    // reads as the first item's followed by "(+2 mã khác)", and the catalog id stays empty.
    if (lines.size() == 1) {
        t.catalog_item_id = first.catalog_item_id;
        t.item_name = first.item_name;
    } else {
        t.item_name = fmt::format("{} (+{} mã khác)", first.item_name, lines.size() - 1);
    }
    t.serial_no = first.serial_text;
    t.qty = total_qty;
    t.status = "received";
    t.credit_note_amount = total_amount;
    t.note = trim_text(request.note);
    t.created_by_id = trim_text(actor.user_id);
    t.created_at = stamps.local;
    t.updated_at = stamps.utc;
    // Starts at 0 when a line is defective, as those goods go into hold; a return of good items
    // alone has nothing to release.
    t.hold_released = any_defective ? 0 : 1;
    const std::int64_t rma_id = ZTRY(rma::insert_ticket(conn, t));

    const rma::MovementContext ctx{code, actor.email, stamps};
    for (PreparedLine& line : lines) {
        if (request.dn_id) {
            std::optional<std::int64_t> note_line = line.dn_item_id;
            if (!note_line && line.catalog_item_id)
                note_line = ZTRY(conn.query_i64(kNoteLineByItemSql, *request.dn_id,
                                                *line.catalog_item_id));
            if (note_line) {
                // Read inside the loop, after earlier lines have updated the note, so two lines on
                // the same note line add up. With 10 delivered and 4 returned, a first line of 4
                // passes and leaves 2, and a second line of 3 is refused.
                auto st = ZTRY(conn.prepare(kNoteLineQtySql));
                ZTRY(st.bind(1, *note_line));
                ZTRY(st.step());
                const double delivered = st.f64_or(0, 0.0);
                const double returned = st.f64_or(1, 0.0);
                const std::string note_item_name = st.text_or(2);
                const double remaining = std::max(delivered - returned, 0.0);
                if (line.qty > remaining + kOpenQtyEpsilon)
                    return fail(fmt::format(
                        "Số lượng trả hàng ({}) vượt quá số lượng còn lại có thể trả trên PXK {} cho "
                        "\"{}\" (còn: {})",
                        q(line.qty), header.dn_code, note_item_name, q(remaining)));
                // The check above lets a quantity pass by a tiny tolerance; the cap keeps the
                // stored returned quantity from exceeding the delivered one.
                ZTRY(conn.execute(kUpdateReturnedSql, std::min(returned + line.qty, delivered),
                                  *note_line));
                ZTRY(mark_document_of_line_changed(conn, LinedDocument::DeliveryNote, *note_line, stamps.utc));
                // Keeps a match made by item, so the line row written next points at the note line
                // whose count was raised.
                line.dn_item_id = note_line;
            }
        }

        ZTRY(conn.execute(kInsertItemSql, rma_id, line.dn_item_id, line.catalog_item_id, line.sku,
                          line.item_name, line.unit, line.qty,
                          std::string_view(line.defective ? "defective" : "good"),
                          line.unit_refund_price, line.serial_text));

        // Without a catalog item there is no stock to move; the line stays recorded and credited.
        if (!line.catalog_item_id) continue;
        // Read afresh for each line, so a second line of the same item starts from the stock the
        // first one left.
        auto found = ZTRY(rma::read_item_stock(conn, *line.catalog_item_id));
        if (!found) continue;
        rma::ItemStock item = std::move(*found);
        if (line.defective)
            ZTRY(rma::put_into_hold(
                conn, ctx, item, line.qty,
                fmt::format("Trả hàng nhiều mã lỗi vào kho cách ly BH ({})", code)));
        else
            ZTRY(rma::put_into_stock(conn, ctx, item, line.qty,
                                     fmt::format("Trả hàng nhiều mã nguyên vẹn ({})", code)));
    }

    // Read back before the commit, so a failed read returns an error without the commit having
    // been made.
    RmaTicket stored = ZTRY(rma::load_ticket(conn, rma_id));
    ZTRY(tx.commit());
    return stored;
}

}  // namespace zarem::b2b
