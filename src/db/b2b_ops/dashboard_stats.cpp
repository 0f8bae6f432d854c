#include "db/b2b_ops/dashboard_stats.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <initializer_list>
#include <unordered_map>

#include <fmt/format.h>

#include "db/b2b_ops/sales_orders.h"
#include "db/row_reads.h"
#include "db/stock_allocation.h"
#include "models/json_columns.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using db::Connection;
using db::Statement;
__extension__ typedef __int128 i128;

// Whose documents the pass counts. A Sales pass without an id counts none.
enum class Scope : std::uint8_t { Company, Owner, Nobody };

std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto p : parts) out += p;
    return out;
}

// The period test on a date column, with since bound as ?2: the first ten
// characters of the trimmed date, or of the trimmed fallback when the date
// is blank, compared with since. A date that starts with a character other
// than a blank compares the same untrimmed, which spares the scans of
// 100 000 rows their function calls.
std::string period_test(std::string_view date, std::string_view fallback = {}) {
    const std::string full =
        fallback.empty() ? join({"TRIM(", date, ")"})
                         : join({"TRIM(CASE WHEN TRIM(", date, ") <> '' THEN ", date, " ELSE ", fallback, " END)"});
    // Against a since of at most ten characters (or one that is no ASCII
    // date at all) the whole date compares as its first ten characters do.
    return join({"(?2 = '' OR CASE WHEN ", date, " >= '!' THEN ", date, " >= ?2 ELSE substr(", full,
                 ", 1, 10) >= ?2 END)"});
}

// Stored codes compare trimmed and without ASCII case, written as
// TRIM(col) COLLATE NOCASE against lower-case codes: the same test as
// LOWER(TRIM(col)) (both fold ASCII letters only) without LOWER's copy of
// every text, which measured about three times as costly per row on scans
// of 100 000 rows.

constexpr std::string_view kNoteDate = "dn.delivery_date";
constexpr std::string_view kNoteDateFallback = "dn.created_at";
constexpr std::string_view kPaymentDate = "p.payment_date";
constexpr std::string_view kPaymentDateFallback = "p.created_at";
// A blank status reads as posted; offsets move no money.
constexpr std::string_view kPosted =
    "TRIM(p.status) COLLATE NOCASE <> 'voided' AND TRIM(p.method) COLLATE NOCASE NOT IN ('offset', 'cn_offset')";
constexpr std::string_view kReceiptDirection = "TRIM(p.direction) COLLATE NOCASE IN ('ar', 'ar_refund')";
constexpr std::string_view kSignedReceipt =
    "CASE WHEN TRIM(p.direction) COLLATE NOCASE = 'ar_refund' THEN -p.amount ELSE p.amount END";
constexpr std::string_view kSignedAllocation =
    "CASE WHEN TRIM(p.direction) COLLATE NOCASE = 'ar_refund' THEN -a.allocated_amount ELSE a.allocated_amount END";
constexpr std::string_view kOpenQuoteStatuses = "('draft', 'pending_approval', 'sent', 'negotiating')";

// Every statement of the pass sees the trimmed user id as ?1 (the owner
// condition), since as ?2 and its own extra value as ?3; a statement binds
// only the numbers its text uses.
template <class Extra>
Result<Statement> prepare_bound(Connection& conn, std::string_view sql, const std::string& user,
                                const std::string& since, const Extra& extra) {
    auto st = ZTRY(conn.prepare(sql));
    const int used = sqlite3_bind_parameter_count(st.raw());
    if (used >= 1) ZTRY(st.bind(1, user));
    if (used >= 2) ZTRY(st.bind(2, since));
    if (used >= 3) ZTRY(st.bind(3, extra));
    return st;
}

Result<std::int64_t> query_count(Connection& conn, std::string_view sql, const std::string& user,
                                 const std::string& since, std::int64_t extra = 0) {
    auto st = ZTRY(prepare_bound(conn, sql, user, since, extra));
    if (!ZTRY(st.step())) return 0;
    return ZTRY(st.get_i64(0));
}

std::string owned(Scope scope) {
    return scope == Scope::Owner ? join({" AND ", sales_order_owned_by_user_sql()}) : std::string();
}

// --- the dates of a pass ---------------------------------------------------

std::string ymd_text(std::chrono::year_month_day d) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                       static_cast<unsigned>(d.day()));
}

struct PassDates {
    std::string today;
    std::string quote_horizon;
    std::string reservation_horizon;
};

PassDates pass_dates() {
    const auto clock = current_clock();
    const auto now = clock->utc_now();
    const LocalDateTime local = clock->local_at(now);
    const std::chrono::year_month_day today{std::chrono::year(local.year),
                                            std::chrono::month(static_cast<unsigned>(local.month)),
                                            std::chrono::day(static_cast<unsigned>(local.day))};
    PassDates d;
    d.today = ymd_text(today);
    d.quote_horizon = d.today;
    if (today.ok()) {
        const std::chrono::year_month_day later{std::chrono::sys_days(today) + std::chrono::days(7)};
        if (later.ok() && later.year() <= std::chrono::year(9999)) d.quote_horizon = ymd_text(later);
    }
    const auto limit = std::chrono::system_clock::time_point::max() - std::chrono::hours(24);
    d.reservation_horizon = format_rfc3339_utc(now <= limit ? now + std::chrono::hours(24) : now);
    return d;
}

// --- the statements --------------------------------------------------------

// The active quotations: per code the highest version that is not
// superseded; for an owner, the highest among his own rows.
std::string quote_figures_sql(Scope scope) {
    const bool own = scope == Scope::Owner;
    // Company-wide: horizon ?1, since ?2, today ?3. Owner: horizon ?1,
    // user ?2, since ?3, today ?4.
    const std::string_view since = own ? "?3" : "?2";
    const std::string_view today = own ? "?4" : "?3";
    const std::string owner_q = own ? " AND TRIM(q.created_by_id) = ?2 COLLATE NOCASE" : "";
    const std::string owner_h = own ? " AND TRIM(h.created_by_id) = ?2 COLLATE NOCASE" : "";
    std::string period = period_test("q.issue_date");
    for (std::size_t at = period.find("?2"); at != std::string::npos; at = period.find("?2", at + 2))
        period.replace(at, 2, since);
    const std::string st = "TRIM(q.status) COLLATE NOCASE";
    // A row is the active one of its code when no later version of that
    // code (of the same owner) is live: one probe of the (code, version)
    // key per row instead of grouping every code.
    return join({
        "SELECT COALESCE(SUM(CASE WHEN ", period, " THEN 1 ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN ", st, " = 'approved' AND ", period, " THEN 1 ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN ", st, " IN ", kOpenQuoteStatuses, " THEN 1 ELSE 0 END), 0), "
        "CAST(TOTAL(CASE WHEN ", st, " = 'approved' AND ", period, " THEN q.total_amount ELSE 0 END) AS INTEGER), "
        "COALESCE(SUM(CASE WHEN ", st, " = 'pending_approval' THEN 1 ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN ", st, " IN ", kOpenQuoteStatuses, " AND TRIM(q.valid_until) <> '' "
        "AND TRIM(q.valid_until) >= ", today, " AND TRIM(q.valid_until) <= ?1 THEN 1 ELSE 0 END), 0) "
        "FROM quotes q WHERE ", st, " <> 'superseded'", owner_q,
        " AND NOT EXISTS (SELECT 1 FROM quotes h WHERE h.quote_code = q.quote_code AND h.version > q.version "
        "AND TRIM(h.status) COLLATE NOCASE <> 'superseded'", owner_h, ")"});
}

std::string sales_order_figures_sql(Scope scope) {
    return join({"SELECT COUNT(*), CAST(TOTAL(so.total_amount) AS INTEGER) FROM sales_orders so "
                 "WHERE TRIM(so.status) COLLATE NOCASE <> 'cancelled' AND ",
                 period_test("so.created_at"), owned(scope)});
}

// The delivery-note lines with their order line and order, as steps of the
// delivered value read them (columns fixed, see read_delivered_line).
constexpr std::string_view kDeliveredLineColumns =
    "SELECT dni.delivered_qty, dni.returned_qty, dni.actual_unit_cost, soi.ordered_qty, soi.line_total, "
    "soi.net_unit_price, soi.unit_price, soi.vat_percent, so.subtotal, so.discount_amount, dn.so_id "
    "FROM delivery_notes dn JOIN delivery_note_items dni ON dni.dn_id = dn.id "
    "JOIN sales_order_items soi ON soi.id = dni.so_item_id JOIN sales_orders so ON so.id = dn.so_id "
    "WHERE TRIM(dn.status) COLLATE NOCASE NOT IN ('cancelled', 'pending_dispatch')";

std::string delivered_lines_sql(Scope scope) {
    return join({kDeliveredLineColumns, " AND ", period_test(kNoteDate, kNoteDateFallback), owned(scope)});
}

std::string walk_in_lines_sql(Scope scope) {
    return join({kDeliveredLineColumns,
                 " AND so.customer_id IS NULL AND TRIM(so.status) COLLATE NOCASE <> 'cancelled'", owned(scope)});
}

struct DeliveredLine {
    double delivered_qty = 0, returned_qty = 0;
    std::int64_t actual_unit_cost = 0;
    SoLineAmounts amounts;
    std::int64_t vat_percent = 0;
    bool fully_discounted = false;
    std::int64_t so_id = 0;
};

Result<DeliveredLine> read_delivered_line(const Statement& st) {
    DeliveredLine l;
    l.delivered_qty = ZTRY(st.get_f64(0));
    l.returned_qty = ZTRY(st.get_f64(1));
    l.actual_unit_cost = ZTRY(st.get_i64(2));
    l.amounts.ordered_qty = ZTRY(st.get_f64(3));
    l.amounts.line_total = ZTRY(st.get_i64(4));
    l.amounts.net_unit_price = ZTRY(st.get_i64(5));
    l.amounts.unit_price = ZTRY(st.get_i64(6));
    l.vat_percent = ZTRY(st.get_i64(7));
    const std::int64_t subtotal = ZTRY(st.get_i64(8));
    const std::int64_t discount = ZTRY(st.get_i64(9));
    l.fully_discounted = subtotal > 0 && discount >= subtotal;
    l.so_id = ZTRY(st.get_i64(10));
    return l;
}

std::string company_receipts_sql() {
    return join({"SELECT CAST(TOTAL(", kSignedReceipt, ") AS INTEGER) FROM payment_records p WHERE ",
                 kReceiptDirection, " AND ", kPosted, " AND ", period_test(kPaymentDate, kPaymentDateFallback)});
}

// A Sales user's receipts: those on his orders that were never split into
// allocations, plus the allocations to his orders.
std::string owner_receipts_sql() {
    const std::string owned_orders =
        join({"(SELECT so.id FROM sales_orders so WHERE ", sales_order_owned_by_user_sql(), ")"});
    return join({"SELECT (SELECT CAST(TOTAL(", kSignedReceipt, ") AS INTEGER) FROM payment_records p WHERE ",
                 kReceiptDirection, " AND ", kPosted, " AND ", period_test(kPaymentDate, kPaymentDateFallback),
                 " AND TRIM(p.ref_type) COLLATE NOCASE = 'so' AND p.ref_id IN ", owned_orders,
                 " AND p.id NOT IN (SELECT payment_id FROM payment_allocations)) + "
                 "(SELECT CAST(TOTAL(", kSignedAllocation, ") AS INTEGER) FROM payment_allocations a "
                 "JOIN payment_records p ON p.id = a.payment_id WHERE TRIM(a.ref_type) COLLATE NOCASE = 'so' "
                 "AND a.ref_id IN ", owned_orders, " AND ", kReceiptDirection, " AND ", kPosted, " AND ",
                 period_test(kPaymentDate, kPaymentDateFallback), ")"});
}

// Supplier payments of the period, each less what it paid on cancelled
// purchase orders; a payment of a cancelled order is left out.
std::string supplier_payments_sql() {
    return join({"SELECT CAST(TOTAL(MAX(p.amount - COALESCE(c.amount, 0), 0)) AS INTEGER) "
                 "FROM payment_records p "
                 "LEFT JOIN purchase_orders po ON TRIM(p.ref_type) COLLATE NOCASE = 'po' AND po.id = p.ref_id "
                 "LEFT JOIN (SELECT a.payment_id, TOTAL(a.allocated_amount) AS amount FROM payment_allocations a "
                 "JOIN purchase_orders x ON x.id = a.ref_id WHERE TRIM(a.ref_type) COLLATE NOCASE = 'po' "
                 "AND TRIM(x.status) COLLATE NOCASE = 'cancelled' GROUP BY a.payment_id) c ON c.payment_id = p.id "
                 "WHERE TRIM(p.direction) COLLATE NOCASE = 'ap' AND ", kPosted, " AND ", period_test(kPaymentDate, kPaymentDateFallback),
                 " AND (po.id IS NULL OR TRIM(po.status) COLLATE NOCASE <> 'cancelled')"});
}

constexpr std::string_view kWalkInOrderIds =
    "(SELECT so.id FROM sales_orders so WHERE so.customer_id IS NULL AND TRIM(so.status) COLLATE NOCASE <> 'cancelled')";
constexpr std::string_view kWalkInPoIds =
    "(SELECT po.id FROM purchase_orders po WHERE po.supplier_id IS NULL AND TRIM(po.status) COLLATE NOCASE <> 'cancelled')";

// Receipts per walk-in order, all dates: unallocated receipts on the order
// plus allocations to it, refunds negated. One statement for every order.
std::string walk_in_receipts_sql() {
    return join({"SELECT ref, CAST(TOTAL(amount) AS INTEGER) FROM ("
                 "SELECT p.ref_id AS ref, ", kSignedReceipt, " AS amount FROM payment_records p WHERE ",
                 kReceiptDirection, " AND ", kPosted, " AND TRIM(p.ref_type) COLLATE NOCASE = 'so' AND p.ref_id IN ",
                 kWalkInOrderIds, " AND p.id NOT IN (SELECT payment_id FROM payment_allocations) "
                 "UNION ALL SELECT a.ref_id, ", kSignedAllocation, " FROM payment_allocations a "
                 "JOIN payment_records p ON p.id = a.payment_id WHERE TRIM(a.ref_type) COLLATE NOCASE = 'so' "
                 "AND a.ref_id IN ", kWalkInOrderIds, " AND ", kReceiptDirection, " AND ", kPosted,
                 ") GROUP BY ref"});
}

std::string walk_in_credit_notes_sql() {
    return join({"SELECT t.so_id, CAST(TOTAL(t.credit_note_amount) AS INTEGER) FROM rma_tickets t "
                 "WHERE t.so_id IN ", kWalkInOrderIds,
                 " AND TRIM(t.ticket_type) COLLATE NOCASE IN ('sales_return_good', 'sales_return_defective') "
                 "AND TRIM(t.status) COLLATE NOCASE <> 'cancelled' GROUP BY t.so_id"});
}

std::string walk_in_po_lines_sql() {
    return join({"SELECT poi.id, poi.po_id, poi.sku, poi.vat_percent, poi.received_qty, poi.unit_cost "
                 "FROM purchase_order_items poi WHERE poi.po_id IN ", kWalkInPoIds});
}

std::string walk_in_receipts_of_pos_sql() {
    return join({"SELECT gr.po_id, gr.total_received_value, gr.lines_json FROM goods_receipts gr "
                 "WHERE gr.po_id IN ", kWalkInPoIds});
}

std::string walk_in_po_payments_sql() {
    constexpr std::string_view ap = "TRIM(p.direction) COLLATE NOCASE = 'ap'";
    return join({"SELECT ref, CAST(TOTAL(amount) AS INTEGER) FROM ("
                 "SELECT p.ref_id AS ref, p.amount AS amount FROM payment_records p WHERE ", ap, " AND ",
                 kPosted, " AND TRIM(p.ref_type) COLLATE NOCASE = 'po' AND p.ref_id IN ", kWalkInPoIds,
                 " AND p.id NOT IN (SELECT payment_id FROM payment_allocations) "
                 "UNION ALL SELECT a.ref_id, a.allocated_amount FROM payment_allocations a "
                 "JOIN payment_records p ON p.id = a.payment_id WHERE TRIM(a.ref_type) COLLATE NOCASE = 'po' "
                 "AND a.ref_id IN ", kWalkInPoIds, " AND ", ap, " AND ", kPosted, ") GROUP BY ref"});
}

std::string pending_sourcing_sql(Scope scope) {
    std::string sql = "SELECT COUNT(*) FROM sourcing_requests sr WHERE TRIM(sr.status) COLLATE NOCASE = 'pending_sourcing'";
    if (scope == Scope::Owner)
        sql += " AND (TRIM(sr.requested_by_id) = ?1 COLLATE NOCASE OR sr.quote_id IN "
               "(SELECT q.id FROM quotes q WHERE TRIM(q.created_by_id) = ?1 COLLATE NOCASE))";
    return sql;
}

std::string expiring_reservations_sql(Scope scope) {
    return join({"SELECT COUNT(*) FROM sales_orders so WHERE TRIM(so.status) COLLATE NOCASE IN ('confirmed', "
                 "'partially_delivered') AND TRIM(so.reservation_expires_at) <> '' "
                 "AND TRIM(so.reservation_expires_at) <= ?3 AND EXISTS (SELECT 1 FROM sales_order_items i "
                 "WHERE i.so_id = so.id AND i.reserved_qty > 1e-9)",
                 owned(scope)});
}

std::string note_join(Scope scope) {
    return scope == Scope::Owner ? " JOIN sales_orders so ON so.id = dn.so_id" : "";
}

std::string uninvoiced_sql(Scope scope) {
    return join({"SELECT COUNT(*) FROM delivery_notes dn", note_join(scope),
                 " WHERE TRIM(dn.status) COLLATE NOCASE NOT IN ('cancelled', 'pending_dispatch', 'invoiced') "
                 "AND TRIM(dn.einvoice_no) = '' AND EXISTS (SELECT 1 FROM delivery_note_items i "
                 "WHERE i.dn_id = dn.id AND i.delivered_qty - i.returned_qty > 1e-6)",
                 owned(scope)});
}

std::string open_rma_sql(Scope scope, bool sales) {
    std::string sql = join({
        "SELECT COUNT(*) FROM rma_tickets t WHERE TRIM(t.status) COLLATE NOCASE NOT IN ('closed', 'cancelled') "
        "AND (TRIM(t.status) COLLATE NOCASE <> 'resolved' OR (TRIM(t.ticket_type) COLLATE NOCASE = 'hot_swap' "
        "AND COALESCE(t.hold_released, 0) = 0))"});
    // Returns to the vendor are purchasing work.
    if (sales) sql += " AND TRIM(t.ticket_type) COLLATE NOCASE <> 'rtv'";
    if (scope == Scope::Owner)
        sql += join({" AND ((t.so_id IS NOT NULL AND t.so_id IN (SELECT so.id FROM sales_orders so WHERE ",
                     sales_order_owned_by_user_sql(),
                     ")) OR (t.so_id IS NULL AND TRIM(t.created_by_id) = ?1 COLLATE NOCASE))"});
    return sql;
}

std::string pending_deposit_sql(Scope scope) {
    return join({"SELECT COUNT(*) FROM sales_orders so WHERE TRIM(so.status) COLLATE NOCASE <> 'cancelled' "
                 "AND so.deposit_required > 0 AND so.deposit_paid + ?3 < so.deposit_required "
                 "AND TRIM(so.credit_override_by) = '' "
                 "AND TRIM(COALESCE(so.deposit_status, '')) COLLATE NOCASE NOT IN ('paid', 'overridden')",
                 owned(scope)});
}

std::string pending_dispatch_sql(Scope scope) {
    return join({"SELECT COUNT(*) FROM delivery_notes dn", note_join(scope),
                 " WHERE TRIM(dn.status) COLLATE NOCASE = 'pending_dispatch'", owned(scope)});
}

constexpr std::string_view kOpenPurchaseOrdersSql =
    "SELECT COUNT(*) FROM purchase_orders WHERE TRIM(status) COLLATE NOCASE NOT IN "
    "('cancelled', 'received', 'closed', 'completed')";

// --- the steps -------------------------------------------------------------

struct Pass {
    Connection& conn;
    UserRole role;
    Scope scope;
    std::string user;
    std::string since;
    PassDates dates;
};

Status add_quote_figures(Pass& p, DashboardStats& s) {
    const std::string sql = quote_figures_sql(p.scope);
    std::array<std::int64_t, 6> v{};
    if (p.scope == Scope::Owner)
        v = ZTRY(db::query_row_six_integers(p.conn, sql, p.dates.quote_horizon, p.user, p.since, p.dates.today));
    else
        v = ZTRY(db::query_row_six_integers(p.conn, sql, p.dates.quote_horizon, p.since, p.dates.today));
    s.total_quotes = v[0];
    s.approved_quotes = v[1];
    s.pending_quotes = v[2];
    s.approved_revenue = v[3];
    s.pending_approval_count = v[4];
    s.expiring_quotes_count = v[5];
    return {};
}

Status add_sales_orders(Pass& p, DashboardStats& s) {
    auto st = ZTRY(prepare_bound(p.conn, sales_order_figures_sql(p.scope), p.user, p.since, 0));
    if (ZTRY(st.step())) {
        s.sales_order_count = ZTRY(st.get_i64(0));
        s.sales_order_value = ZTRY(st.get_i64(1));
    }
    return {};
}

Status add_delivered_values(Pass& p, DashboardStats& s) {
    auto st = ZTRY(prepare_bound(p.conn, delivered_lines_sql(p.scope), p.user, p.since, 0));
    while (ZTRY(st.step())) {
        const DeliveredLine l = ZTRY(read_delivered_line(st));
        const double net_qty = std::max(l.delivered_qty - l.returned_qty, 0.0);
        if (!(net_qty > 1e-9)) continue;
        const std::int64_t value = so_item_value_for_qty(l.amounts, net_qty, l.fully_discounted);
        const std::int64_t vat = percent_of_amount_rounded(value, l.vat_percent);
        const std::int64_t cost = round_money(static_cast<double>(l.actual_unit_cost) * net_qty);
        s.delivered_value_excl_vat = add_money_saturating(s.delivered_value_excl_vat, value);
        s.delivered_value_incl_vat =
            add_money_saturating(s.delivered_value_incl_vat, add_money_saturating(value, vat));
        s.gross_profit = add_money_saturating(s.gross_profit, sub_money_saturating(value, cost));
    }
    if (p.role == UserRole::Sales) s.gross_profit = 0;
    return {};
}

Status add_collected_receivables(Pass& p, DashboardStats& s) {
    const std::string sql = p.scope == Scope::Owner ? owner_receipts_sql() : company_receipts_sql();
    s.ar_collected = std::max<std::int64_t>(ZTRY(query_count(p.conn, sql, p.user, p.since)), 0);
    return {};
}

Status add_supplier_payments(Pass& p, DashboardStats& s) {
    s.ap_paid = ZTRY(query_count(p.conn, supplier_payments_sql(), p.user, p.since));
    return {};
}

// (id, amount) rows of a grouped statement.
Result<std::unordered_map<std::int64_t, std::int64_t>> read_amounts_by_id(Pass& p, const std::string& sql) {
    std::unordered_map<std::int64_t, std::int64_t> out;
    auto st = ZTRY(prepare_bound(p.conn, sql, p.user, p.since, 0));
    while (ZTRY(st.step())) out[ZTRY(st.get_i64(0))] = ZTRY(st.get_i64(1));
    return out;
}

// Orders without a customer appear in no customer's summary, so what they
// still owe is added here: delivered value with VAT (returns not deducted),
// less receipts and sales-return credits, never below 0 per order.
Result<std::int64_t> walk_in_receivable(Pass& p) {
    std::unordered_map<std::int64_t, std::int64_t> value_by_order;
    {
        auto st = ZTRY(prepare_bound(p.conn, walk_in_lines_sql(p.scope), p.user, p.since, 0));
        while (ZTRY(st.step())) {
            const DeliveredLine l = ZTRY(read_delivered_line(st));
            if (!(l.delivered_qty > 1e-9)) continue;
            const std::int64_t value = so_item_value_for_qty(l.amounts, l.delivered_qty, l.fully_discounted);
            const std::int64_t with_vat =
                add_money_saturating(value, percent_of_amount_rounded(value, std::max<std::int64_t>(l.vat_percent, 0)));
            auto& v = value_by_order[l.so_id];
            v = add_money_saturating(v, with_vat);
        }
    }
    if (std::none_of(value_by_order.begin(), value_by_order.end(), [](const auto& e) { return e.second > 0; }))
        return 0;
    const auto receipts = ZTRY(read_amounts_by_id(p, walk_in_receipts_sql()));
    const auto credits = ZTRY(read_amounts_by_id(p, walk_in_credit_notes_sql()));
    const auto amount_of = [](const auto& map, std::int64_t id) {
        auto it = map.find(id);
        return it == map.end() ? std::int64_t{0} : it->second;
    };
    std::int64_t total = 0;
    for (const auto& [so_id, value] : value_by_order) {
        if (value <= 0) continue;
        const std::int64_t settled = add_money_saturating(amount_of(receipts, so_id), amount_of(credits, so_id));
        total = add_money_saturating(total, std::max<std::int64_t>(sub_money_saturating(value, settled), 0));
    }
    return total;
}

// A VAT rate as stored: an integer clamped to 0..100, anything else 0.
std::int64_t stored_vat_rate(const Statement& st, int column) {
    if (st.column_type(column) != SQLITE_INTEGER) return 0;
    return std::clamp<std::int64_t>(sqlite3_column_int64(st.raw(), column), 0, 100);
}

std::string sku_key(std::int64_t po_id, std::string_view sku) {
    return fmt::format("{}\x1f{}", po_id, sku_match_key(sku));
}

// Purchase orders without a supplier appear in no supplier's summary: what
// was received on them (by their goods receipts, else by their lines) with
// VAT, less what was paid, never below 0 per order.
Result<std::int64_t> walk_in_payable(Pass& p) {
    std::unordered_map<std::int64_t, std::int64_t> rate_by_item;
    std::unordered_map<std::string, std::int64_t> rate_by_sku;
    struct Received {
        std::int64_t value = 0, vat = 0;
    };
    std::unordered_map<std::int64_t, Received> received;
    {
        auto st = ZTRY(prepare_bound(p.conn, walk_in_po_lines_sql(), p.user, p.since, 0));
        while (ZTRY(st.step())) {
            const std::int64_t item_id = ZTRY(st.get_i64(0));
            const std::int64_t po_id = ZTRY(st.get_i64(1));
            std::string sku;
            ZTRY(db::read_text_into(st, 2, sku));
            const std::int64_t rate = stored_vat_rate(st, 3);
            const double qty = ZTRY(st.get_f64(4));
            const std::int64_t unit_cost = ZTRY(st.get_i64(5));
            rate_by_item[item_id] = rate;
            if (!sku_match_key(sku).empty()) rate_by_sku[sku_key(po_id, sku)] = rate;
            if (qty > 1e-9) {
                const std::int64_t value = round_money(qty * static_cast<double>(std::max<std::int64_t>(unit_cost, 0)));
                auto& r = received[po_id];
                r.value = add_money_saturating(r.value, value);
                r.vat = add_money_saturating(r.vat, percent_of_amount_rounded(value, rate));
            }
        }
    }
    std::unordered_map<std::int64_t, std::int64_t> payable;
    std::unordered_map<std::int64_t, bool> has_receipt;
    {
        auto st = ZTRY(prepare_bound(p.conn, walk_in_receipts_of_pos_sql(), p.user, p.since, 0));
        while (ZTRY(st.step())) {
            const std::int64_t po_id = ZTRY(st.get_i64(0));
            const std::int64_t total_value = ZTRY(st.get_i64(1));
            std::string lines_json;
            ZTRY(db::read_text_into(st, 2, lines_json));
            has_receipt[po_id] = true;
            std::int64_t value = 0;
            auto lines = parse_goods_receipt_lines_json(lines_json);
            if (lines && !lines->empty()) {
                for (const auto& line : *lines) {
                    if (!(line.received_qty > 1e-9)) continue;
                    const std::int64_t amount =
                        line.line_value > 0
                            ? line.line_value
                            : round_money(line.received_qty *
                                          static_cast<double>(std::max<std::int64_t>(line.unit_cost, 0)));
                    std::int64_t rate = 0;
                    if (auto it = rate_by_item.find(line.po_item_id); it != rate_by_item.end()) {
                        rate = it->second;
                    } else if (!sku_match_key(line.sku).empty()) {
                        if (auto s = rate_by_sku.find(sku_key(po_id, line.sku)); s != rate_by_sku.end())
                            rate = s->second;
                    }
                    value = add_money_saturating(value,
                                                 add_money_saturating(amount, percent_of_amount_rounded(amount, rate)));
                }
            } else {
                // No readable lines: the receipt's own total, with the VAT
                // share of the order's received lines.
                value = std::max<std::int64_t>(total_value, 0);
                const Received r = received.contains(po_id) ? received[po_id] : Received{};
                if (r.value > 0 && r.vat > 0) {
                    const i128 raised = (static_cast<i128>(value) * r.vat + r.value / 2) / r.value;
                    value = add_money_saturating(
                        value, raised > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(raised));
                }
            }
            if (value > 0) payable[po_id] = add_money_saturating(payable[po_id], value);
        }
    }
    for (const auto& [po_id, r] : received) {
        if (has_receipt.contains(po_id)) continue;
        const std::int64_t sum = add_money_saturating(r.value, r.vat);
        if (sum > 0) payable[po_id] = sum;
    }
    if (std::none_of(payable.begin(), payable.end(), [](const auto& e) { return e.second > 0; })) return 0;
    const auto paid = ZTRY(read_amounts_by_id(p, walk_in_po_payments_sql()));
    std::int64_t total = 0;
    for (const auto& [po_id, amount] : payable) {
        if (amount <= 0) continue;
        auto it = paid.find(po_id);
        const std::int64_t a = it == paid.end() ? 0 : it->second;
        total = add_money_saturating(total, std::max<std::int64_t>(sub_money_saturating(amount, a), 0));
    }
    return total;
}

Scope scope_of(UserRole role, const std::string& user) {
    if (role != UserRole::Sales) return Scope::Company;
    return user.empty() ? Scope::Nobody : Scope::Owner;
}

}  // namespace

std::string normalize_dashboard_since(std::optional<std::string_view> since) {
    if (!since) return {};
    std::string s = trim_text(*since);
    if (s.size() > 10 && (static_cast<unsigned char>(s[10]) & 0xC0) != 0x80) s.resize(10);
    return s;
}

DashboardSummaryReaders default_dashboard_summary_readers() {
    DashboardSummaryReaders r;
    r.customer_credit = [](const db::SharedDatabase& shared, UserRole role, std::string_view user) {
        return load_customer_credit_summaries_for_role(shared, role, user);
    };
    r.supplier_payables = [](const db::SharedDatabase& shared) { return compute_supplier_ap_summaries(shared); };
    r.stock_shortages = [](const db::SharedDatabase& shared) {
        return compute_stock_shortages_for_open_orders(shared);
    };
    return r;
}

Result<DashboardFirstHalf> load_dashboard_stats_first_half(const db::SharedDatabase& shared, UserRole role,
                                                           std::string_view user_id,
                                                           std::optional<std::string_view> since,
                                                           DashboardFigures figures) {
    auto db = ZTRY(db::lock_database(shared));
    Pass p{*db, role, Scope::Company, trim_text(user_id), normalize_dashboard_since(since), pass_dates()};
    p.scope = scope_of(role, p.user);
    const bool all = figures == DashboardFigures::All;
    const bool sees_sales_money = role != UserRole::Purchasing;
    const bool sees_purchasing = role != UserRole::Sales;
    const bool own_documents = p.scope != Scope::Nobody;

    DashboardFirstHalf out;
    DashboardStats& s = out.stats;
    if (own_documents) ZTRY(add_quote_figures(p, s));
    if (all) {
        s.customer_count = ZTRY(query_count(p.conn, "SELECT COUNT(*) FROM customers", p.user, p.since));
        s.catalog_item_count = ZTRY(query_count(p.conn, "SELECT COUNT(*) FROM catalog_items", p.user, p.since));
    }
    if (own_documents) ZTRY(add_sales_orders(p, s));
    if (!sees_sales_money) {
        s.approved_revenue = 0;
        s.sales_order_value = 0;
    } else if (own_documents) {
        ZTRY(add_delivered_values(p, s));
        ZTRY(add_collected_receivables(p, s));
    }
    if (sees_purchasing) ZTRY(add_supplier_payments(p, s));
    if (!all) {
        // Only the period figures: the open counts are a snapshot that the
        // caller takes from its other pass.
        s.pending_quotes = s.pending_approval_count = s.expiring_quotes_count = 0;
        return out;
    }
    if (sees_sales_money && own_documents) out.walk_in_receivable = ZTRY(walk_in_receivable(p));
    if (sees_purchasing) out.walk_in_payable = ZTRY(walk_in_payable(p));
    if (own_documents) {
        s.pending_sourcing_count = ZTRY(query_count(p.conn, pending_sourcing_sql(p.scope), p.user, p.since));
        s.expiring_reservation_count = 0;
        {
            auto st = ZTRY(prepare_bound(p.conn, expiring_reservations_sql(p.scope), p.user, p.since,
                                         p.dates.reservation_horizon));
            if (ZTRY(st.step())) s.expiring_reservation_count = ZTRY(st.get_i64(0));
        }
        s.uninvoiced_delivery_count = ZTRY(query_count(p.conn, uninvoiced_sql(p.scope), p.user, p.since));
        s.open_rma_count =
            ZTRY(query_count(p.conn, open_rma_sql(p.scope, role == UserRole::Sales), p.user, p.since));
        const std::int64_t tolerance = std::max<std::int64_t>(ZTRY(db::read_bank_fee_tolerance(p.conn)), 0);
        s.pending_deposit_order_count =
            ZTRY(query_count(p.conn, pending_deposit_sql(p.scope), p.user, p.since, tolerance));
        s.pending_dispatch_count = ZTRY(query_count(p.conn, pending_dispatch_sql(p.scope), p.user, p.since));
    }
    if (sees_purchasing)
        s.open_purchase_order_count = ZTRY(query_count(p.conn, kOpenPurchaseOrdersSql, p.user, p.since));
    return out;
}

Result<DashboardSecondHalf> load_dashboard_stats_second_half(const db::SharedDatabase& shared, UserRole role,
                                                             std::string_view user_id,
                                                             const DashboardFirstHalf& first,
                                                             const DashboardSummaryReaders& readers) {
    DashboardSecondHalf out;
    if (role != UserRole::Purchasing) {
        const auto summaries = ZTRY(readers.customer_credit(shared, role, user_id));
        out.ar_outstanding = first.walk_in_receivable;
        for (const auto& c : summaries) {
            out.ar_outstanding = add_money_saturating(out.ar_outstanding, std::max<std::int64_t>(c.outstanding_ar, 0));
            if (c.overdue_ar > 0) ++out.overdue_customer_count;
        }
    }
    if (role != UserRole::Sales) {
        const auto summaries = ZTRY(readers.supplier_payables(shared));
        out.ap_outstanding = first.walk_in_payable;
        for (const auto& s : summaries) {
            out.ap_outstanding = add_money_saturating(out.ap_outstanding, std::max<std::int64_t>(s.outstanding_ap, 0));
            if (s.overdue_ap > 0) ++out.overdue_supplier_count;
        }
        const auto shortages = ZTRY(readers.stock_shortages(shared));
        out.backorder_demand_count = static_cast<std::int64_t>(shortages.size());
        out.shortage_line_count = out.backorder_demand_count;
    }
    return out;
}

void apply_dashboard_second_half(DashboardStats& stats, const DashboardSecondHalf& second) {
    stats.ar_outstanding = second.ar_outstanding;
    stats.overdue_customer_count = second.overdue_customer_count;
    stats.ap_outstanding = second.ap_outstanding;
    stats.overdue_supplier_count = second.overdue_supplier_count;
    stats.backorder_demand_count = second.backorder_demand_count;
    stats.shortage_line_count = second.shortage_line_count;
}

Result<DashboardStats> load_dashboard_stats(const db::SharedDatabase& shared, UserRole role,
                                            std::string_view user_id, std::optional<std::string_view> since) {
    DashboardFirstHalf first = ZTRY(load_dashboard_stats_first_half(shared, role, user_id, since));
    const DashboardSecondHalf second = ZTRY(load_dashboard_stats_second_half(shared, role, user_id, first));
    apply_dashboard_second_half(first.stats, second);
    return first.stats;
}

Result<DashboardStats> load_dashboard_stats_unscoped(const db::SharedDatabase& shared, UserRole role,
                                                     std::string_view user_id) {
    return load_dashboard_stats(shared, role, user_id, std::nullopt);
}

Result<std::int64_t> count_low_stock_items(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto v = ZTRY(db->query_i64(
        "SELECT COUNT(*) FROM catalog_items WHERE min_stock_qty > 0.0 "
        "AND MAX(stock_qty - reserved_qty, 0.0) <= min_stock_qty"));
    return v.value_or(0);
}

}  // namespace zarem::b2b
