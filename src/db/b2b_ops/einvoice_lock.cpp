/*
 * Ties electronic invoice numbers to delivery notes, takes them off again, and stores a customer's
 * credit terms. Both invoice operations check the role, open an immediate transaction, change the
 * notes, and only then recompute the invoiced quantity of the order lines those notes touch. The
 * note's status is what links the two steps: the recompute counts only notes marked invoiced, so
 * it has to run after the status is written and before the commit. A refusal at any point returns
 * before the commit. Credit terms need one update and no recompute.
 */
#include "db/b2b_ops/einvoice_lock.h"

#include "db/b2b_ops/note_markers.h"

#include <QString>

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/customers.h"
#include "db/sqlite.h"
#include "models/permissions.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using db::Connection;

// The order's customer wins over the note's own, by id and by name; the note's values serve when
// there is no order or the order's field is null (for the name, also blank). The left join keeps
// notes that have no order.
constexpr std::string_view kNoteWithCustomerSql =
    "SELECT dn.dn_code, dn.status, dn.einvoice_no, COALESCE(so.customer_id, dn.customer_id), "
    "COALESCE(NULLIF(TRIM(so.customer_name), ''), TRIM(dn.customer_name)) "
    "FROM delivery_notes dn LEFT JOIN sales_orders so ON so.id = dn.so_id WHERE dn.id = ?1";
// Each line is floored at zero before summing, so an over-returned line cannot eat into another.
// Delivered 5 returned 7 plus delivered 3 returned 0 gives 3, not 1. A note without lines gives 0.
constexpr std::string_view kTaxableQtySql =
    "SELECT COALESCE(SUM(MAX(delivered_qty - returned_qty, 0.0)), 0.0) FROM delivery_note_items WHERE dn_id = ?1";
constexpr std::string_view kLockNoteSql =
    "UPDATE delivery_notes SET einvoice_no = ?1, einvoice_date = ?2, status = 'invoiced', updated_at = ?3 "
    "WHERE id = ?4";
// Lines with no order line behind them (so_item_id 0 or null) are left out, as there is nothing to
// recompute for them.
constexpr std::string_view kNoteLinesSql =
    "SELECT DISTINCT so_item_id FROM delivery_note_items WHERE dn_id = ?1 AND so_item_id > 0";
// Always from every invoiced note of the line, never incremented.
constexpr std::string_view kRecomputeInvoicedSql =
    "UPDATE sales_order_items SET invoiced_qty = MIN(ordered_qty, COALESCE((SELECT "
    "SUM(MAX(dni.delivered_qty - dni.returned_qty, 0.0)) FROM delivery_note_items dni INNER JOIN delivery_notes dn "
    "ON dn.id = dni.dn_id WHERE dni.so_item_id = sales_order_items.id AND dn.status = 'invoiced'), 0.0)) "
    "WHERE id = ?1";
// Read as text so that the figures before and after a recompute are compared as stored values,
// without a tolerance.
constexpr std::string_view kInvoicedQtySql =
    "SELECT CAST(invoiced_qty AS TEXT) FROM sales_order_items WHERE id = ?1";
// Leaving the invoiced status is what removes the note's quantities from the recompute.
constexpr std::string_view kUnlockNoteSql =
    "UPDATE delivery_notes SET einvoice_no = '', einvoice_date = '', status = 'delivered', note = ?1, "
    "updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kCreditTermsSql =
    "UPDATE customers SET credit_limit = ?1, payment_terms_days = ?2, updated_at = ?3 WHERE id = ?4";

// Quantities are floating point, so a tiny remainder after returns counts as nothing left:
// 0.0000001 is refused, 0.001 passes.
constexpr double kTaxableEpsilon = 0.000001;

std::string not_found(std::int64_t id) { return fmt::format("Không tìm thấy phiếu xuất kho (DN ID #{})", id); }

// The customer an invoice is issued to: the id when the note has one, else
// the name in Unicode lower case.
struct CustomerKey {
    std::optional<std::int64_t> id;
    // Filled only when there is no id, so it stays empty for a note with a known customer.
    std::string name;
    bool operator==(const CustomerKey&) const = default;
};

// Whether the order push of this role writes order lines on the cloud. The
// cloud takes line quantities from Admin, Manager and Purchasing only; an
// Accountant's order would go up as its header alone, over what others
// changed in it meanwhile, without the figure that moved.
bool sends_order_lines(const Actor& actor) {
    return actor.role == UserRole::Admin || actor.role == UserRole::Manager || actor.role == UserRole::Purchasing;
}

// A line whose figure moved makes its order count as changed when the
// order's push can carry the figure to the cloud.
Status recompute_invoiced_qty(Connection& conn, const Actor& actor, std::int64_t so_item_id,
                              std::string_view utc_stamp) {
    const auto before = ZTRY(conn.query_text(kInvoicedQtySql, so_item_id));
    ZTRY(conn.execute(kRecomputeInvoicedSql, so_item_id));
    const auto after = ZTRY(conn.query_text(kInvoicedQtySql, so_item_id));
    // The line's ceiling is the ordered quantity, so a recompute may change nothing: with 10
    // ordered and 10 already invoiced, another note of 2 leaves 10 and the order is not marked.
    // For other roles the local figure still moves, but the order is not marked.
    if (before != after && sends_order_lines(actor))
        ZTRY(mark_document_of_line_changed(conn, LinedDocument::SalesOrder, so_item_id, utc_stamp));
    return {};
}

Status require_record(const Actor& actor) {
    if (!finance_permissions_for_role(actor.role).can_record) return fail(kFinanceActionNotAllowedMessage);
    return {};
}

}  // namespace

// All notes take the number or none does, since the only commit comes after the last recompute.
// Returns how many notes were given.
Result<std::size_t> record_einvoice_number(const db::SharedDatabase& shared, const Actor& actor,
                                           const RecordEinvoiceInput& input) {
    ZTRY(require_record(actor));
    const std::string number = trim_text(input.einvoice_no);
    if (number.empty()) return fail("Số hóa đơn điện tử (einvoice_no) không được để trống");
    if (input.dn_ids.empty()) return fail("Vui lòng chọn ít nhất 1 phiếu xuất kho");
    std::string date = trim_text(input.einvoice_date);
    if (date.empty()) date = today_date_text();
    const std::string now = utc_now_rfc3339();

    // The immediate transaction takes the write lock before the first read, so no other writer can
    // change a note between its checks and its update.
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    Connection& conn = tx.connection();
    std::optional<CustomerKey> first;
    std::vector<std::int64_t> touched;  // distinct order lines, first seen first
    for (const std::int64_t id : input.dn_ids) {
        auto st = ZTRY(conn.prepare(kNoteWithCustomerSql));
        ZTRY(st.bind(1, id));
        if (!ZTRY(st.step())) return fail(not_found(id));
        const std::string code = st.text_or(0);
        const std::string status = trim_text(st.text_or(1));
        const std::string stored_number = trim_text(st.text_or(2));
        CustomerKey key;
        if (!st.is_null(3)) key.id = st.i64_or(3, 0);
        else key.name = QString::fromStdString(st.text_or(4)).toLower().toStdString();
        // The first note sets the customer for the rest. If it has id 7, each later note must have
        // id 7, and one with only a name is refused even if the names agree. If it has only a
        // name, later notes must have no id and the same lower-cased name.
        if (!first) {
            first = key;
        } else if (first->id ? key.id != first->id : (key.id.has_value() || key.name != first->name)) {
            return fail(fmt::format("Không thể gộp phiếu xuất kho của nhiều khách hàng khác nhau vào cùng 1 hóa đơn "
                                    "điện tử {} (NĐ 123/2020; xung đột tại {}).",
                                    number, code));
        }
        if (status == "cancelled") return fail(fmt::format("Phiếu xuất kho {} đã bị hủy", code));
        if (status == "pending_dispatch")
            return fail(fmt::format("Phiếu xuất kho {} đang ở trạng thái chờ xuất kho — cần xác nhận thực xuất trước "
                                    "khi gắn hóa đơn điện tử",
                                    code));
        // Either sign is enough to refuse. An id listed twice is also stopped here, because the
        // second pass reads the lock written by the first.
        if (!stored_number.empty() || status == "invoiced")
            return fail(fmt::format("Phiếu xuất kho {} đã được xuất HĐĐT ({}) — chặn xuất trùng!", code, stored_number));
        auto qty = ZTRY(conn.prepare(kTaxableQtySql));
        ZTRY(qty.bind(1, id));
        const bool has_lines = ZTRY(qty.step());
        const double taxable = has_lines ? qty.f64_or(0, 0.0) : 0.0;
        if (taxable <= kTaxableEpsilon)
            return fail(fmt::format("Phiếu xuất kho {} đã hoàn trả 100% (SL tính thuế = 0) — không thể gắn hóa đơn "
                                    "điện tử",
                                    code));
        ZTRY(conn.execute(kLockNoteSql, number, date, now, id));
        // Notes may share an order line, so the lines are gathered without repeats across the
        // whole call.
        auto lines = ZTRY(conn.query_list<std::int64_t>(
            kNoteLinesSql, [](const db::Statement& s) -> Result<std::int64_t> { return s.get_i64(0); }, id));
        for (std::int64_t line : lines)
            if (std::find(touched.begin(), touched.end(), line) == touched.end()) touched.push_back(line);
    }
    // Each line once, after every note is locked: the recompute reads all
    // invoiced notes, so the result is the same as after each note.
    for (std::int64_t line : touched) ZTRY(recompute_invoiced_qty(conn, actor, line, now));
    ZTRY(tx.commit());
    return input.dn_ids.size();
}

// Returns the code of the note released. The old number survives only in the line added to the
// note's text.
Result<std::string> unlock_einvoice(const db::SharedDatabase& shared, const Actor& actor, std::int64_t dn_id,
                                    const std::string& reason) {
    if (!finance_permissions_for_role(actor.role).can_unlock_einvoice) return fail(kUnlockEinvoiceNotAllowedMessage);
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    Connection& conn = tx.connection();
    auto loaded = ZTRY(load_delivery_note_with_items(conn, dn_id));
    if (!loaded) return fail(not_found(dn_id));
    const DeliveryNote& note = loaded->note;
    const std::string status = trim_text(note.status);
    const std::string old_number = trim_text(note.einvoice_no);
    if (status == "cancelled") return fail(fmt::format("Phiếu xuất kho {} đã bị hủy", note.dn_code));
    // A number without the invoiced status, or the status without a number, still counts as locked
    // and can be released.
    if (status != "invoiced" && old_number.empty())
        return fail(fmt::format("Phiếu xuất kho {} chưa được khóa hóa đơn điện tử", note.dn_code));
    const std::string why = trim_text(reason);
    // The old number closes the marker's bracket and the reason follows if given: number 123 with
    // reason "abc" ends in "123] abc".
    const std::string tag =
        why.empty() ? fmt::format("{}{}]", kNoteMarkerEinvoiceUnlocked, old_number)
                    : fmt::format("{}{}] {}", kNoteMarkerEinvoiceUnlocked, old_number, why);
    const std::string old_note = trim_text(note.note);
    // Added on a new line below the existing text, so tags from earlier unlocks are kept.
    const std::string new_note = old_note.empty() ? tag : fmt::format("{}\n{}", old_note, tag);
    const std::string now = utc_now_rfc3339();
    // Must come before the recompute, which would otherwise still count this note. With invoiced
    // notes of 4 and 3 on a line of 10, unlocking the 3 brings the line from 7 to 4.
    ZTRY(conn.execute(kUnlockNoteSql, new_note, now, dn_id));
    std::vector<std::int64_t> done;
    for (const auto& item : loaded->items) {
        // Skips items without an order line and order lines already handled, as several items may
        // point to the same one.
        if (item.so_item_id < 1 || std::find(done.begin(), done.end(), item.so_item_id) != done.end()) continue;
        done.push_back(item.so_item_id);
        ZTRY(recompute_invoiced_qty(conn, actor, item.so_item_id, now));
    }
    ZTRY(tx.commit());
    return note.dn_code;
}

Status update_customer_credit_terms(const db::SharedDatabase& shared, const Actor& actor, std::int64_t customer_id,
                                    std::int64_t credit_limit, std::int32_t payment_terms_days) {
    ZTRY(require_record(actor));
    // Both ends are allowed: 0 and 365 pass, -1 and 366 are refused.
    if (payment_terms_days < 0 || payment_terms_days > 365) return fail("Kỳ hạn thanh toán phải từ 0 đến 365 ngày.");
    auto db = ZTRY(db::lock_database(shared));
    // A negative limit is stored as 0. The single statement is atomic by itself, so no explicit
    // transaction is opened.
    const int changed = ZTRY(db->execute(kCreditTermsSql, std::max<std::int64_t>(credit_limit, 0),
                                            static_cast<std::int64_t>(payment_terms_days), utc_now_rfc3339(),
                                            customer_id));
    // SQLite counts matched rows even when the values stay the same, so zero means that no
    // customer has this id.
    if (changed == 0) return fail(db::customer_not_found_message(customer_id));
    return {};
}

}  // namespace zarem::b2b
