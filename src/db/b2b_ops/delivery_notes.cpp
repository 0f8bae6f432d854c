/*
 * Turns lines of a sales order into a note that is already delivered, moving stock, reservations
 * and order progress with it. The request is merged and checked against the order, the waiting
 * notes and the finance gates; then the note row is inserted and the merged lines are worked
 * through one at a time. Stock is checked inside that second loop, so a shortage on a later line
 * can surface after earlier lines were written, and the transaction's rollback is what undoes
 * them. The locked variant supplies lock and transaction itself and commits once the note has been
 * read back.
 */
#include "db/b2b_ops/delivery_notes.h"
#include "db/inventory_movements.h"

#include "db/b2b_ops/note_markers.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/paid_amounts.h"
#include "db/document_codes.h"
#include "models/codes.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using db::Connection;

// Quantities on waiting notes are not yet in the order line's delivered_qty, so they are summed
// separately. COALESCE turns the NULL of an empty sum into 0.0.
constexpr std::string_view kPendingDispatchQtySql =
    "SELECT COALESCE(SUM(dni.delivered_qty), 0.0) FROM delivery_note_items dni "
    "INNER JOIN delivery_notes dn ON dn.id = dni.dn_id "
    "WHERE dni.so_item_id = ?1 AND dn.status = 'pending_dispatch'";
// created_at takes the local clock text and updated_at the UTC stamp, so the last two parameters
// must not be swapped.
constexpr std::string_view kInsertNoteSql =
    "INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, "
    "delivery_date, receiver_name, status, einvoice_no, einvoice_date, note, created_by_id, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'delivered', '', '', ?8, ?9, "
    "?10, ?11)";
constexpr std::string_view kCatalogStockSql =
    "SELECT sku, name, stock_qty, reserved_qty, cost_price FROM catalog_items WHERE id = ?1";
// Both quantities are absolute values computed from an earlier read, which holds only while read
// and update share one write transaction.
constexpr std::string_view kUpdateCatalogStockSql =
    "UPDATE catalog_items SET stock_qty = ?1, reserved_qty = ?2, updated_at = ?3 WHERE id = ?4";
constexpr std::string_view kDeliverLineWithReservationSql =
    "UPDATE sales_order_items SET delivered_qty = delivered_qty + ?1, reserved_qty = ?2 "
    "WHERE id = ?3";
constexpr std::string_view kDeliverLineSql =
    "UPDATE sales_order_items SET delivered_qty = delivered_qty + ?1 WHERE id = ?2";
// The movement row is pushed by the synchronisation later (synced 0).
constexpr std::string_view kInsertMovementSql =
    "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
    "stock_after, unit_cost, reference_code, note, actor_email, created_at, event_id, synced) "
    "VALUES (?1, ?2, ?3, 'delivery_out', ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 0)";
constexpr std::string_view kInsertNoteItemSql =
    "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, unit, "
    "ordered_qty, delivered_qty, returned_qty, actual_unit_cost, serial_numbers) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?10)";
// The 1e-6 margin lets a line close despite binary rounding: ordered 10 with 9.9999999 delivered
// does not count as open.
constexpr std::string_view kOpenLineCountSql =
    "SELECT COUNT(*) FROM sales_order_items WHERE so_id = ?1 AND (ordered_qty - delivered_qty) > 1e-6";
constexpr std::string_view kUpdateOrderStatusSql =
    "UPDATE sales_orders SET status = ?1, updated_at = ?2 WHERE id = ?3";

struct MergedLine {
    std::int64_t so_item_id = 0;
    double qty = 0.0;
    std::vector<std::string> serials;
};

std::string q(double v) { return quantity_message_text(v); }

// Blank serials are dropped and the rest trimmed; duplicates are kept, and a list with nothing
// usable becomes an empty JSON array.
std::string serials_json(const std::vector<std::string>& serials) {
    nlohmann::json arr = nlohmann::json::array();
    for (const auto& s : serials) {
        std::string t = trim_text(s);
        if (!t.empty()) arr.push_back(std::move(t));
    }
    // Serials come from scanners and pasted text; a stray invalid byte must
    // not stop the delivery, so it is replaced rather than thrown on.
    return arr.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

struct CatalogStock {
    std::string sku;
    std::string name;
    double stock = 0.0;
    double reserved = 0.0;
    std::int64_t cost_price = 0;
};

// Columns are read by position, so their order must match kCatalogStockSql. A missing row is an
// error and not zero stock.
Result<CatalogStock> read_catalog_stock(Connection& conn, std::int64_t id) {
    auto st = ZTRY(conn.prepare(kCatalogStockSql));
    ZTRY(st.bind(1, id));
    if (!ZTRY(st.step())) return fail(fmt::format("Không tìm thấy vật tư (ID #{})", id));
    CatalogStock c;
    c.sku = ZTRY(st.get_text(0));
    c.name = ZTRY(st.get_text(1));
    c.stock = ZTRY(st.get_f64(2));
    c.reserved = ZTRY(st.get_f64(3));
    c.cost_price = ZTRY(st.get_i64(4));
    return c;
}

}  // namespace

Result<DeliveryNoteBundle> create_delivery_note_from_sales_order(Connection& conn,
                                                                 const Actor& actor,
                                                                 const DeliveryNoteInput& input,
                                                                 bool accept_soft_warnings) {
    ZTRY(require_dispatch_permission(actor));
    // Every write below relies on the caller's rollback to undo a failure
    // half-way; without a transaction the first lines would stay written.
    if (!conn.in_transaction())
        return fail("Lỗi nội bộ: phiếu xuất kho phải được lập trong một giao dịch ghi");

    // 1-3: the request and the order.
    if (input.lines.empty()) return fail("Phiếu xuất kho phải có ít nhất 1 dòng hàng");
    auto loaded = ZTRY(load_sales_order_with_customer(conn, input.so_id));
    if (!loaded) return fail(fmt::format("Không tìm thấy đơn hàng (SO ID #{})", input.so_id));
    const SalesOrderBundle& bundle = *loaded;
    const SalesOrder& order = bundle.order;
    if (order.status == "cancelled") return fail("Không thể xuất kho cho đơn hàng đã hủy");

    // 4: policy.
    auto policy = ZTRY(load_sales_policy(conn));
    const std::int64_t tolerance = std::max<std::int64_t>(policy.bank_fee_tolerance_vnd, 0);
    const bool strict = is_strict_credit_control(policy.credit_control_mode);

    std::string delivery_date = trim_text(input.delivery_date);
    if (delivery_date.empty()) delivery_date = today_date_text();
    // A date in another form would be stored as it stands and drop the note
    // out of every dated report.
    if (!is_calendar_date_text(delivery_date))
        return fail(fmt::format("Ngày xuất kho không hợp lệ: {}", delivery_date));

    // 5: merge request lines by order line, first occurrence first.
    std::vector<MergedLine> merged;
    // Maps an order line id to its position in merged. try_emplace gets merged.size() before the
    // push, which is the index the new entry will have. Request lines A 2, B 1, A 3 become A 5, B
    // 1, with A's serials joined.
    std::unordered_map<std::int64_t, std::size_t> merged_index;
    for (const auto& line : input.lines) {
        // Checked before merging, so a negative line cannot hide behind a positive one for the
        // same order line.
        if (!std::isfinite(line.qty) || !(line.qty > kZeroQtyEpsilon))
            return fail("Số lượng xuất giao phải lớn hơn 0");
        auto [it, fresh] = merged_index.try_emplace(line.so_item_id, merged.size());
        if (fresh) {
            merged.push_back({line.so_item_id, line.qty, line.serial_numbers});
        } else {
            MergedLine& m = merged[it->second];
            m.qty += line.qty;
            m.serials.insert(m.serials.end(), line.serial_numbers.begin(), line.serial_numbers.end());
        }
    }

    // 6: each line against the order and the requests already waiting.
    std::unordered_map<std::int64_t, const SalesOrderItem*> order_lines;
    // The pointers refer to bundle.items, which lives inside loaded; neither may be changed or
    // moved while the line loops still use them.
    for (const auto& item : bundle.items) order_lines.emplace(item.id, &item);
    const bool excluded = order.subtotal >= 1 && order.discount_amount >= order.subtotal;
    std::int64_t delivery_value = 0;
    for (const auto& m : merged) {
        auto found = order_lines.find(m.so_item_id);
        if (found == order_lines.end())
            return fail(fmt::format("Dòng đơn hàng (SO item #{}) không thuộc đơn hàng {}",
                                    m.so_item_id, order.so_code));
        const SalesOrderItem& item = *found->second;
        ZTRY(check_whole_unit_quantity(m.qty, item.unit,
                                       fmt::format("Số lượng xuất giao của \"{}\"", trim_text(item.item_name))));
        double pending = 0.0;
        {
            auto st = ZTRY(conn.prepare(kPendingDispatchQtySql));
            ZTRY(st.bind(1, m.so_item_id));
            if (ZTRY(st.step())) pending = st.f64_or(0, 0.0);
        }
        // With 10 ordered, 4 delivered and 3 waiting, 3 more may go out; asking for 4 gives 11 and
        // is refused. The epsilon absorbs rounding in the sum.
        if (pending + item.delivered_qty + m.qty > item.ordered_qty + kOpenQtyEpsilon)
            return fail(fmt::format(
                "Số lượng xuất giao vượt quá số lượng đặt cho \"{}\" (đặt: {}, đã giao: {}, chờ "
                "xuất: {}, giao thêm: {})",
                item.item_name, q(item.ordered_qty), q(item.delivered_qty), q(pending), q(m.qty)));
        // The value for the credit gate includes VAT: a line worth 1,000,000 at 10 percent adds
        // 1,100,000. A negative rate counts as 0.
        std::int64_t v = so_item_value_for_qty(item, m.qty, excluded);
        v = add_money_saturating(
            v, percent_of_amount_rounded(v, std::max<std::int32_t>(item.vat_percent, 0)));
        delivery_value = add_money_saturating(delivery_value, v);
    }

    // 7: finance gates, unless a manager approved an exception.
    std::vector<std::string> warnings;
    // A recorded override skips both gates, even in strict mode, and adds no warning to the note.
    if (is_blank(order.credit_override_by)) {
        // Acceptance counts only outside strict mode; it turns a failed gate into a warning on the
        // note in place of a refusal.
        const bool soft_pass = !strict && accept_soft_warnings;
        // A required deposit of 1,000,000 with 995,000 paid and a tolerance of 5,000 passes, since
        // the sum is not below the requirement; 994,999 paid does not.
        if (order.deposit_required >= 1 &&
            add_money_saturating(order.deposit_paid, tolerance) < order.deposit_required) {
            if (!soft_pass)
                return fail(fmt::format(
                    "{}: Đơn hàng {} chưa đủ tiền cọc ({}/{} đ) và chưa có duyệt ngoại lệ công nợ.",
                    kDepositGatePrefix, order.so_code, money_message_text(order.deposit_paid), money_message_text(order.deposit_required)));
            warnings.push_back(fmt::format("{} Xuất giao khi cọc {}/{} đ", kNoteMarkerDepositWarning,
                                           money_message_text(order.deposit_paid), money_message_text(order.deposit_required)));
        }
        // Without a customer record, or with a limit below 1, there is no credit check.
        if (bundle.customer && bundle.customer->credit_limit >= 1) {
            std::int64_t balance = ZTRY(compute_customer_ar_balance(conn, bundle.customer->id));
            // With 8,000,000 owed and 2,500,000 to deliver the projection is 10,500,000, over a
            // limit of 10,000,000. Reaching the limit exactly still passes, and the bank fee
            // tolerance plays no part here.
            std::int64_t projected =
                std::max<std::int64_t>(0, add_money_saturating(balance, delivery_value));
            std::int64_t limit = bundle.customer->credit_limit;
            if (projected > limit) {
                if (!soft_pass)
                    return fail(fmt::format(
                        "{}: Công nợ dự kiến ({} đ) vượt hạn mức tín dụng ({} đ) của khách hàng "
                        "\"{}\". Cần thanh toán thêm hoặc Quản lý/Admin duyệt ngoại lệ.",
                        kCreditGatePrefix, money_message_text(projected), money_message_text(limit), order.customer_name));
                warnings.push_back(fmt::format("{} Công nợ dự kiến {} đ > hạn mức {} đ", kNoteMarkerCreditWarning,
                                               money_message_text(projected), money_message_text(limit)));
            }
        }
    }

    // 8: note text, the accepted warnings last.
    std::string note = trim_text(input.note);
    if (!warnings.empty()) {
        std::string joined;
        for (const auto& w : warnings) {
            if (!joined.empty()) joined += " | ";
            joined += w;
        }
        note = note.empty() ? joined : note + "\n" + joined;
    }

    // 9: code and clock.
    std::string prefix =
        db::read_company_setting_text(conn, db::CompanyTextSetting::DnPrefix, "DN-");
    std::string dn_code = ZTRY(db::next_document_code(conn, db::DocumentKind::DeliveryNote, prefix));
    const std::string utc_stamp = utc_now_rfc3339();
    const std::string local_stamp = now_local_datetime_text();
    const std::string actor_user_id = trim_text(actor.user_id);
    const std::string actor_email = db::movement_actor_text(actor);

    // 10: the note.
    ZTRY(conn.execute(kInsertNoteSql, dn_code, order.id, order.so_code, order.customer_id,
                      order.customer_name, delivery_date, trim_text(input.receiver_name), note,
                      actor_user_id, local_stamp, utc_stamp));
    // Read before the loop, because the movement inserts would replace the connection's last row
    // id.
    const std::int64_t dn_id = conn.last_insert_rowid();

    std::string event_base;
    if (input.event_id_base) event_base = trim_text(*input.event_id_base);
    const std::string movement_note =
        fmt::format("Xuất giao phiếu {} theo đơn {}", dn_code, order.so_code);

    // 11-15: each line.
    std::size_t n = 0;
    for (const auto& m : merged) {
        // Counts merged lines, including those outside the catalog, so movement ids can skip: with
        // the second of three lines off-catalog they end in 1 and 3. A retry gets the same ids
        // only if its lines first appear in the same order.
        ++n;
        const SalesOrderItem& item = *order_lines.at(m.so_item_id);
        auto catalog_id =
            ZTRY(resolve_catalog_item_id(conn, item.catalog_item_id, item.sku, item.item_name));
        // Starts from the order line's estimate; a catalog cost of at least 1 replaces it further
        // down, and the result goes on both the movement and the note line.
        std::int64_t unit_cost = item.estimated_cost_price;
        if (catalog_id) {
            // Read afresh for each line, as an earlier line of this note may have taken from the
            // same item.
            CatalogStock c = ZTRY(read_catalog_stock(conn, *catalog_id));
            const double S = c.stock, R = c.reserved, L = item.reserved_qty;
            if (m.qty > S + kZeroQtyEpsilon)
                return fail(fmt::format(
                    "Không đủ tồn thực trong kho cho \"{}\" (tồn thực: {}, yêu cầu giao: {})", c.name,
                    q(S), q(m.qty)));
            // The part of this delivery the line's own reservation covers;
            // the rest must come from stock nobody has reserved.
            double covered = std::min(std::max(L, 0.0), m.qty);
            // Stock 10, item reserved 8, line reserved 3, delivering 5: the line's reservation
            // covers 3 and the other 2 fit the free 2. Delivering 6 would need 3 free and is
            // refused despite the 10 in stock, because the rest is reserved elsewhere.
            double uncovered = std::max(0.0, m.qty - covered);
            double free_qty = std::max(0.0, S - R);
            if (uncovered > free_qty + kZeroQtyEpsilon)
                return fail(fmt::format(
                    "Không đủ tồn khả dụng cho \"{}\" (cần thêm {} chưa giữ chỗ, khả dụng: {})",
                    c.name, q(uncovered), q(free_qty)));
            // In the same example stock falls to 5, the item's reservation to 5 and the line's to
            // 0. Item and line give up the same covered amount, which keeps the two reservations
            // in step; the floors at 0 absorb quantities that passed within the epsilon.
            double new_stock = std::max(0.0, S - m.qty);
            double new_item_reserved = std::max(0.0, R - covered);
            double new_line_reserved = std::max(0.0, L - covered);
            if (c.cost_price >= 1) unit_cost = c.cost_price;

            ZTRY(conn.execute(kUpdateCatalogStockSql, new_stock, new_item_reserved, utc_stamp,
                              *catalog_id));
            ZTRY(conn.execute(kDeliverLineWithReservationSql, m.qty, new_line_reserved, item.id));
            std::string event_id =
                event_base.empty() ? new_event_id() : fmt::format("{}:{}", event_base, n);
            // Going out is a negative qty_delta, and stock_after is the figure just stored. The
            // movement carries the catalog's SKU and name; the note line keeps the order's
            // wording.
            ZTRY(conn.execute(kInsertMovementSql, *catalog_id, c.sku, c.name, -m.qty, new_stock,
                              unit_cost, dn_code, movement_note, actor_email, local_stamp, event_id));
        } else {
            // Goods outside the catalog: nothing to take out of stock.
            ZTRY(conn.execute(kDeliverLineSql, m.qty, item.id));
        }
        ZTRY(conn.execute(kInsertNoteItemSql, dn_id, item.id, catalog_id, item.sku, item.item_name,
                          item.unit, item.ordered_qty, m.qty, unit_cost, serials_json(m.serials)));
    }

    // 16: the order's delivery status.
    auto open_lines = ZTRY(conn.query_i64(kOpenLineCountSql, order.id)).value_or(0);
    // The open lines are counted after the loop so that this note's quantities are included: lines
    // of 5 and 3 receiving 5 and 2 leave one open, hence partially_delivered.
    ZTRY(conn.execute(kUpdateOrderStatusSql,
                      std::string_view(open_lines == 0 ? "delivered" : "partially_delivered"),
                      utc_stamp, order.id));

    // 17: read back.
    auto created = ZTRY(load_delivery_note_with_items(conn, dn_id));
    if (!created) return fail("Không thể đọc lại phiếu xuất kho vừa tạo");
    return std::move(*created);
}

Result<DeliveryNoteBundle> create_delivery_note_from_sales_order_locked(
    const db::SharedDatabase& shared, const Actor& actor, const DeliveryNoteInput& input,
    bool accept_soft_warnings) {
    // Checked here as well as inside, so a refused user does not take the database lock.
    ZTRY(require_dispatch_permission(actor));
    auto db = ZTRY(db::lock_database(shared));
    // Declared after the lock, so it is destroyed first and a rollback on an early return still
    // runs under the lock.
    auto tx = ZTRY(db::Transaction::immediate(*db));
    auto note = ZTRY(create_delivery_note_from_sales_order(*db, actor, input, accept_soft_warnings));
    ZTRY(tx.commit());
    return note;
}

}  // namespace zarem::b2b
