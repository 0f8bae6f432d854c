#include "db/b2b_ops/dashboard_stats.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <iterator>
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
std::string period_test(std::string_view date, std::string_view fallback = {}, std::string_view since = "?2") {
    const std::string full =
        fallback.empty() ? join({"TRIM(", date, ")"})
                         : join({"TRIM(CASE WHEN TRIM(", date, ") <> '' THEN ", date, " ELSE ", fallback, " END)"});
    // Against a since of at most ten characters (or one that is no ASCII
    // date at all) the whole date compares as its first ten characters do.
    return join({"(", since, " = '' OR CASE WHEN ", date, " >= '!' THEN ", date, " >= ", since, " ELSE substr(", full,
                 ", 1, 10) >= ", since, " END)"});
}

// Stored codes compare trimmed and without ASCII case, written as
// TRIM(col) COLLATE NOCASE against lower-case codes: the same test as
// LOWER(TRIM(col)) (both fold ASCII letters only) without LOWER's copy of
// every text, which measured about three times as costly per row on scans
// of 100 000 rows.
//
// TRIM still copies the text, about 0.2 µs a row. Nearly every stored code
// is spelled as the code itself, so the tests below first compare the
// column as stored (no copy): an exact match of a listed code, or of one of
// `usual`, codes known not to be listed, settles the test; only other
// spellings are trimmed. `codes` and `usual` are "('a', 'b')" lists of
// lower-case codes.
std::string code_in(std::string_view column, std::string_view codes, std::string_view usual = {}) {
    return join({"(CASE WHEN ", column, " IN ", codes, " THEN 1 ",
                 usual.empty() ? std::string() : join({"WHEN ", column, " IN ", usual, " THEN 0 "}), "ELSE TRIM(",
                 column, ") COLLATE NOCASE IN ", codes, " END)"});
}
std::string code_not_in(std::string_view column, std::string_view codes, std::string_view usual = {}) {
    return join({"(CASE WHEN ", column, " IN ", codes, " THEN 0 ",
                 usual.empty() ? std::string() : join({"WHEN ", column, " IN ", usual, " THEN 1 "}), "ELSE TRIM(",
                 column, ") COLLATE NOCASE NOT IN ", codes, " END)"});
}
constexpr std::string_view kUsualOrderStatuses = "('confirmed', 'partially_delivered', 'delivered', 'draft')";
constexpr std::string_view kUsualNoteStatuses = "('delivered', 'invoiced')";

constexpr std::string_view kNoteDate = "dn.delivery_date";
constexpr std::string_view kNoteDateFallback = "dn.created_at";
constexpr std::string_view kPaymentDate = "p.payment_date";
constexpr std::string_view kPaymentDateFallback = "p.created_at";
// A blank status reads as posted; offsets move no money.
const std::string kPosted = join({code_not_in("p.status", "('voided')", "('posted')"), " AND ",
                                  code_not_in("p.method", "('offset', 'cn_offset')", "('bank_transfer', 'cash')")});
const std::string kReceiptDirection = code_in("p.direction", "('ar', 'ar_refund')", "('ap')");
const std::string kIsRefund = code_in("p.direction", "('ar_refund')", "('ar', 'ap')");
const std::string kSignedReceipt = join({"CASE WHEN ", kIsRefund, " THEN -p.amount ELSE p.amount END"});
const std::string kSignedAllocation =
    join({"CASE WHEN ", kIsRefund, " THEN -a.allocated_amount ELSE a.allocated_amount END"});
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

// The quotations, one row each with its code, version, amount, the period
// tests, status and validity. Which row is the active one of its code (the
// highest version that is not superseded; for an owner, among his own rows)
// is picked while reading: one scan of the table, where a probe of the
// (code, version) key per row costs about twice as much. The status and the
// validity are read here rather than in SQL: TRIM's copy of every status
// cost more than the rest of the row. A row stored exactly as 'superseded'
// (nearly every superseded row) counts nowhere and hides no other version,
// so the scan leaves it out; other spellings are dropped while reading.
std::string quote_rows_sql(Scope scope, bool two_periods) {
    return join({"SELECT q.quote_code, q.version, q.total_amount, ", period_test("q.issue_date"),
                 ", q.status, q.valid_until", two_periods ? join({", ", period_test("q.issue_date", {}, "?5")}) : "",
                 " FROM quotes q WHERE ",
                 scope == Scope::Owner ? "TRIM(q.created_by_id) = ?1 COLLATE NOCASE AND " : "",
                 "q.status <> 'superseded'"});
}

// A column's text without a copy ('' for NULL), and the text without the
// spaces TRIM removes (only spaces).
std::string_view column_text(const Statement& st, int column) {
    const unsigned char* t = sqlite3_column_text(st.raw(), column);
    if (!t) return {};
    return {reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st.raw(), column))};
}

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Equal under NOCASE, which folds ASCII letters only; `code` is lower case.
bool is_code(std::string_view stored, std::string_view code) {
    if (stored.size() != code.size()) return false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = stored[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != code[i]) return false;
    }
    return true;
}

// The figures a quotation counts in: -1 superseded, else the bits of
// kQuoteApproved, kQuoteOpen, kQuotePendingApproval and kQuoteValidSoon (its
// trimmed validity on or after today and on or before the horizon).
constexpr int kQuoteApproved = 2, kQuoteOpen = 4, kQuotePendingApproval = 8, kQuoteValidSoon = 16;

// The validity is read only for an open quotation.
template <class ValidUntil>
int quote_status_class(std::string_view stored_status, const ValidUntil& stored_valid_until, const PassDates& dates) {
    const std::string_view status = trim_spaces(stored_status);
    if (is_code(status, "superseded")) return -1;
    if (is_code(status, "approved")) return kQuoteApproved;
    int bits = 0;
    if (is_code(status, "pending_approval"))
        bits = kQuoteOpen | kQuotePendingApproval;
    else if (is_code(status, "draft") || is_code(status, "sent") || is_code(status, "negotiating"))
        bits = kQuoteOpen;
    else
        return 0;
    const std::string_view until = trim_spaces(stored_valid_until());
    if (!until.empty() && until >= std::string_view(dates.today) && until <= std::string_view(dates.quote_horizon))
        bits |= kQuoteValidSoon;
    return bits;
}

std::string sales_order_figures_sql(Scope scope) {
    return join({"SELECT COUNT(*), CAST(TOTAL(so.total_amount) AS INTEGER) FROM sales_orders so WHERE ",
                 period_test("so.created_at"), " AND ", code_not_in("so.status", "('cancelled')", kUsualOrderStatuses),
                 owned(scope)});
}

// A note that moved goods.
const std::string kDeliveredNote = code_not_in("dn.status", "('cancelled', 'pending_dispatch')", kUsualNoteStatuses);

// The delivery-note lines with their order line and order, as steps of the
// delivered value read them (columns fixed, see read_delivered_line).
// `first` is tested before the note's status, `extra` adds columns.
std::string delivered_line_columns(std::string_view note_join, std::string_view first, std::string_view extra = {}) {
    return join({"SELECT dni.delivered_qty, dni.returned_qty, dni.actual_unit_cost, soi.ordered_qty, soi.line_total, "
                 "soi.net_unit_price, soi.unit_price, soi.vat_percent, so.subtotal, so.discount_amount, dn.so_id",
                 extra, " FROM delivery_notes dn ", note_join, " delivery_note_items dni ON dni.dn_id = dn.id "
                 "JOIN sales_order_items soi ON soi.id = dni.so_item_id JOIN sales_orders so ON so.id = dn.so_id "
                 "WHERE ", first, " AND ", kDeliveredNote});
}

// The notes come first: the period test drops most of them before their
// lines are looked up (left to itself SQLite walks every line and looks
// its note up).
// With a second period start (?5) a column says whether the note is of it too.
std::string delivered_lines_sql(Scope scope, bool two_periods) {
    return join({delivered_line_columns("CROSS JOIN", period_test(kNoteDate, kNoteDateFallback),
                                        two_periods ? join({", ", period_test(kNoteDate, kNoteDateFallback, "?5")})
                                                    : std::string()),
                 owned(scope)});
}

std::string walk_in_lines_sql(Scope scope) {
    return join({delivered_line_columns(
                     "JOIN", join({"so.customer_id IS NULL AND ",
                                   code_not_in("so.status", "('cancelled')", kUsualOrderStatuses)})),
                 owned(scope)});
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

// The distinct values of an indexed column, one index seek each: a stored
// code may come in several spellings (case, padding), so a trimmed test
// cannot seek the index itself, but it can pick among these few values,
// and each picked value then seeks the index exactly.
std::string distinct_values(std::string_view name, std::string_view table, std::string_view column) {
    return join({name, "(v) AS (SELECT MIN(", column, ") FROM ", table, " UNION ALL SELECT (SELECT MIN(", column,
                 ") FROM ", table, " WHERE ", column, " > ", name, ".v) FROM ", name, " WHERE ", name,
                 ".v IS NOT NULL)"});
}

// The payments of some directions, read through the (direction, date)
// index when a period is given. The date range only narrows the rows: a
// date that passes the period test is at least since or, read through its
// fallback, sorts before '!'.
std::string payments_of_directions(bool ranged, std::string_view directions) {
    if (!ranged)
        return join({"FROM payment_records p WHERE TRIM(p.direction) COLLATE NOCASE IN ", directions});
    return join({"FROM dir CROSS JOIN payment_records p ON p.direction = dir.v WHERE TRIM(dir.v) COLLATE NOCASE IN ",
                 directions, " AND (p.payment_date >= ?2 OR p.payment_date < '!')"});
}

std::string with_directions(bool ranged) {
    return ranged ? join({"WITH RECURSIVE ", distinct_values("dir", "payment_records", "direction"), " "})
                  : std::string();
}

constexpr std::string_view kReceiptDirections = "('ar', 'ar_refund')";

std::string sum_sql(std::string_view amount) { return join({"CAST(TOTAL(", amount, ") AS INTEGER)"}); }

// What a statement sums, and with a second period start (?5) beside it
// what it sums since that start.
std::string sums_sql(std::string_view amount, std::string_view date, std::string_view fallback, bool two_periods) {
    if (!two_periods) return sum_sql(amount);
    return join({sum_sql(amount), ", ",
                 sum_sql(join({"CASE WHEN ", period_test(date, fallback, "?5"), " THEN ", amount, " END"}))});
}

std::string company_receipts_sql(bool ranged, bool two_periods) {
    return join({with_directions(ranged), "SELECT ",
                 sums_sql(kSignedReceipt, kPaymentDate, kPaymentDateFallback, two_periods), " ",
                 payments_of_directions(ranged, kReceiptDirections), " AND ", kReceiptDirection, " AND ", kPosted,
                 " AND ", period_test(kPaymentDate, kPaymentDateFallback)});
}

// A Sales user's receipts: those on his orders that were never split into
// allocations, plus the allocations to his orders.
std::string owner_receipts_sql(bool ranged, bool two_periods) {
    // With a period the payments of the period come first (allocations are
    // reached from them) and each order is looked up by its key; over all
    // dates the owned orders are listed once.
    const auto owned_order = [&](std::string_view ref) {
        return ranged ? join({"EXISTS (SELECT 1 FROM sales_orders so WHERE so.id = ", ref, " AND ",
                              sales_order_owned_by_user_sql(), ")"})
                      : join({ref, " IN (SELECT so.id FROM sales_orders so WHERE ", sales_order_owned_by_user_sql(), ")"});
    };
    const std::string period = period_test(kPaymentDate, kPaymentDateFallback);
    const std::string direct =
        join({payments_of_directions(ranged, kReceiptDirections), " AND ", kReceiptDirection, " AND ", kPosted,
              " AND ", period, " AND ", code_in("p.ref_type", "('so')", "('po', 'customer')"), " AND ",
              owned_order("p.ref_id"), " AND p.id NOT IN (SELECT payment_id FROM payment_allocations)"});
    const std::string allocated =
        join({ranged ? join({"FROM dir CROSS JOIN payment_records p ON p.direction = dir.v "
                             "JOIN payment_allocations a ON a.payment_id = p.id "
                             "WHERE TRIM(dir.v) COLLATE NOCASE IN ",
                             kReceiptDirections, " AND (p.payment_date >= ?2 OR p.payment_date < '!')"})
                     : std::string("FROM payment_allocations a JOIN payment_records p ON p.id = a.payment_id WHERE 1"),
              " AND ", code_in("a.ref_type", "('so')", "('po', 'customer')"), " AND ", owned_order("a.ref_id"),
              " AND ", kReceiptDirection, " AND ", kPosted, " AND ", period});
    if (!two_periods)
        return join({with_directions(ranged), "SELECT (SELECT ", sum_sql(kSignedReceipt), " ", direct, ") + (SELECT ",
                     sum_sql(kSignedAllocation), " ", allocated, ")"});
    // Each part is one row of both sums.
    const std::string later = period_test(kPaymentDate, kPaymentDateFallback, "?5");
    const auto both = [&](std::string_view amount) {
        return join({sum_sql(amount), " AS a, ", sum_sql(join({"CASE WHEN ", later, " THEN ", amount, " END"})), " AS b "});
    };
    return join({with_directions(ranged), "SELECT d.a + x.a, d.b + x.b FROM (SELECT ", both(kSignedReceipt), direct,
                 ") d, (SELECT ", both(kSignedAllocation), allocated, ") x"});
}

// Supplier payments of the period, each less what it paid on cancelled
// purchase orders; a payment of a cancelled order is left out.
std::string supplier_payments_sql(bool ranged, bool two_periods) {
    return join({with_directions(ranged), "SELECT ",
                 sums_sql("MAX(p.amount - (SELECT TOTAL(a.allocated_amount) FROM payment_allocations a "
                          "JOIN purchase_orders x ON x.id = a.ref_id WHERE a.payment_id = p.id "
                          "AND TRIM(a.ref_type) COLLATE NOCASE = 'po' AND TRIM(x.status) COLLATE NOCASE = 'cancelled'), 0)",
                          kPaymentDate, kPaymentDateFallback, two_periods),
                 " ", payments_of_directions(ranged, "('ap')"), " AND ", code_in("p.direction", "('ap')", "('ar', 'ar_refund')"),
                 " AND ", kPosted, " AND ", period_test(kPaymentDate, kPaymentDateFallback),
                 " AND NOT EXISTS (SELECT 1 FROM purchase_orders po WHERE ",
                 code_in("p.ref_type", "('po')", "('so', 'customer')"),
                 " AND po.id = p.ref_id AND TRIM(po.status) COLLATE NOCASE = 'cancelled')"});
}

// The walk-in orders whose delivered value the pass found above 0, as a
// JSON array of ids bound as ?3: only their receipts and credits matter,
// and the orders need not be read again.
constexpr std::string_view kOwingWalkInOrderIds = "(SELECT value FROM json_each(?3))";
constexpr std::string_view kWalkInPoIds =
    "(SELECT po.id FROM purchase_orders po WHERE po.supplier_id IS NULL AND TRIM(po.status) COLLATE NOCASE <> 'cancelled')";

// What was paid per document of a kind (`ref` "so" or "po"): the payments
// on it that were never split into allocations plus the allocations to it,
// both reached from the documents through the (ref_type, ref_id) indexes.
std::string paid_per_document_sql(std::string_view documents, std::string_view ref, std::string_view directions,
                                  std::string_view payment_amount, std::string_view allocation_amount) {
    const std::string direction = join({"TRIM(p.direction) COLLATE NOCASE IN ", directions});
    return join({"WITH RECURSIVE ", distinct_values("pt", "payment_records", "ref_type"), ", ",
                 distinct_values("at", "payment_allocations", "ref_type"), ", docs(id) AS MATERIALIZED ", documents,
                 " SELECT ref, CAST(TOTAL(amount) AS INTEGER) FROM ("
                 "SELECT p.ref_id AS ref, ", payment_amount, " AS amount FROM pt CROSS JOIN docs "
                 "CROSS JOIN payment_records p ON p.ref_type = pt.v AND p.ref_id = docs.id "
                 "WHERE TRIM(pt.v) COLLATE NOCASE = '", ref, "' AND ", direction, " AND ", kPosted,
                 " AND p.id NOT IN (SELECT payment_id FROM payment_allocations) "
                 "UNION ALL SELECT a.ref_id, ", allocation_amount, " FROM at CROSS JOIN docs "
                 "CROSS JOIN payment_allocations a ON a.ref_type = at.v AND a.ref_id = docs.id "
                 "JOIN payment_records p ON p.id = a.payment_id WHERE TRIM(at.v) COLLATE NOCASE = '", ref,
                 "' AND ", direction, " AND ", kPosted, ") GROUP BY ref"});
}

// Receipts per walk-in order, all dates, refunds negated.
std::string walk_in_receipts_sql() {
    return paid_per_document_sql(kOwingWalkInOrderIds, "so", kReceiptDirections, kSignedReceipt, kSignedAllocation);
}

std::string walk_in_credit_notes_sql() {
    return join({"SELECT t.so_id, CAST(TOTAL(t.credit_note_amount) AS INTEGER) FROM rma_tickets t "
                 "WHERE t.so_id IN ", kOwingWalkInOrderIds,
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
    return paid_per_document_sql(kWalkInPoIds, "po", "('ap')", "p.amount", "a.allocated_amount");
}

std::string pending_sourcing_sql(Scope scope) {
    std::string sql = "SELECT COUNT(*) FROM sourcing_requests sr WHERE TRIM(sr.status) COLLATE NOCASE = 'pending_sourcing'";
    if (scope == Scope::Owner)
        sql += " AND (TRIM(sr.requested_by_id) = ?1 COLLATE NOCASE OR EXISTS "
               "(SELECT 1 FROM quotes q WHERE q.id = sr.quote_id AND TRIM(q.created_by_id) = ?1 COLLATE NOCASE))";
    return sql;
}

std::string note_join(Scope scope) {
    return scope == Scope::Owner ? " JOIN sales_orders so ON so.id = dn.so_id" : "";
}

std::string open_rma_sql(Scope scope, bool sales) {
    std::string sql = join({
        "SELECT COUNT(*) FROM rma_tickets t WHERE TRIM(t.status) COLLATE NOCASE NOT IN ('closed', 'cancelled') "
        "AND (TRIM(t.status) COLLATE NOCASE <> 'resolved' OR (TRIM(t.ticket_type) COLLATE NOCASE = 'hot_swap' "
        "AND COALESCE(t.hold_released, 0) = 0))"});
    // Returns to the vendor are purchasing work.
    if (sales) sql += " AND TRIM(t.ticket_type) COLLATE NOCASE <> 'rtv'";
    if (scope == Scope::Owner)
        // Each ticket's order looked up by its key: far fewer tickets than
        // orders.
        sql += join({" AND ((t.so_id IS NOT NULL AND EXISTS (SELECT 1 FROM sales_orders so WHERE so.id = t.so_id AND ",
                     sales_order_owned_by_user_sql(),
                     ")) OR (t.so_id IS NULL AND TRIM(t.created_by_id) = ?1 COLLATE NOCASE))"});
    return sql;
}

// What an order needs to count anywhere in order_counts_sql, tested before
// its sums: placed in a period (a date that sorts at or after the start,
// or one that must be trimmed to be read), a reservation, a deposit. Most
// orders fail these few comparisons and skip the sums' evaluation.
std::string order_counts_prefilter(bool two_periods) {
    return join({"(?2 = '' OR so.created_at >= ?2 OR so.created_at < '!'",
                 two_periods ? " OR ?5 = '' OR so.created_at >= ?5" : "",
                 " OR so.reservation_expires_at <> '' OR so.deposit_required > 0)"});
}

// The open counts of the sales orders in one scan, with the order
// figures of the period: ?3 is the reservation horizon, ?4 the bank fee
// tolerance. Each test starts with what rules most orders out cheaply (the
// period, a blank reservation, no deposit), so the trimmed texts are read
// only for the few left; an untrimmed test that the trimmed one implies
// (an empty text trims to empty) goes first.
std::string order_counts_sql(Scope scope, bool two_periods) {
    const std::string not_cancelled = code_not_in("so.status", "('cancelled')", kUsualOrderStatuses);
    const std::string placed = join({period_test("so.created_at"), " AND ", not_cancelled});
    const std::string placed_later = join({period_test("so.created_at", {}, "?5"), " AND ", not_cancelled});
    return join({
        "SELECT COALESCE(SUM(CASE WHEN ", placed, " THEN 1 ELSE 0 END), 0), "
        "CAST(TOTAL(CASE WHEN ", placed, " THEN so.total_amount ELSE 0 END) AS INTEGER), "
        "COALESCE(SUM(CASE WHEN so.reservation_expires_at <> '' AND ",
        code_in("so.status", "('confirmed', 'partially_delivered')", "('delivered', 'cancelled', 'draft')"),
        " AND TRIM(so.reservation_expires_at) <> '' AND TRIM(so.reservation_expires_at) <= ?3"
        " AND EXISTS (SELECT 1 FROM sales_order_items i WHERE i.so_id = so.id AND i.reserved_qty > 1e-9) "
        "THEN 1 ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN so.deposit_required > 0 AND so.deposit_paid + ?4 < so.deposit_required AND ",
        not_cancelled, " AND TRIM(so.credit_override_by) = '' AND ",
        code_not_in("COALESCE(so.deposit_status, '')", "('paid', 'overridden')", "('unpaid', 'partial', 'not_required')"),
        " THEN 1 ELSE 0 END), 0)",
        two_periods ? join({", COALESCE(SUM(CASE WHEN ", placed_later, " THEN 1 ELSE 0 END), 0), CAST(TOTAL(CASE WHEN ",
                            placed_later, " THEN so.total_amount ELSE 0 END) AS INTEGER)"})
                    : std::string(),
        " FROM sales_orders so WHERE ", order_counts_prefilter(two_periods), owned(scope)});
}

// An owner's uninvoiced and pending-dispatch notes in one scan of the
// notes with their orders: the owner test rules most notes out before the
// lines are probed. An e-invoice number that trims to nothing sorts before
// '!', a cheaper test first.
std::string owner_note_counts_sql() {
    return join({"SELECT COALESCE(SUM(CASE WHEN dn.einvoice_no < '!' AND ",
                 code_not_in("dn.status", "('cancelled', 'pending_dispatch', 'invoiced')", "('delivered')"),
                 " AND (dn.einvoice_no = '' OR TRIM(dn.einvoice_no) = '') AND EXISTS (SELECT 1 FROM "
                 "delivery_note_items i WHERE i.dn_id = dn.id AND i.delivered_qty - i.returned_qty > 1e-6) "
                 "THEN 1 ELSE 0 END), 0), "
                 "COALESCE(SUM(CASE WHEN ", code_in("dn.status", "('pending_dispatch')", kUsualNoteStatuses),
                 " THEN 1 ELSE 0 END), 0) FROM delivery_notes dn",
                 note_join(Scope::Owner), " WHERE 1", owned(Scope::Owner)});
}

// The company's uninvoiced and pending-dispatch notes, read through the
// (status, e-invoice number) index: the trimmed status test picks among
// the few stored status values, and each picked value seeks its notes
// exactly. An uninvoiced note's number trims to nothing, so it sorts
// before '!' and the seek stops there: only the notes still to invoice
// are visited, rather than every entry of the index.
std::string note_counts_sql(Scope scope) {
    if (scope == Scope::Owner) return owner_note_counts_sql();
    const auto notes = [&](std::string_view on) {
        return join({"FROM st CROSS JOIN delivery_notes dn ON dn.status = st.v", on});
    };
    return join({"WITH RECURSIVE ", distinct_values("st", "delivery_notes", "status"), " SELECT (SELECT COUNT(*) ",
                 notes(" AND dn.einvoice_no < '!'"), " WHERE TRIM(st.v) COLLATE NOCASE NOT IN "
                 "('cancelled', 'pending_dispatch', 'invoiced') AND (dn.einvoice_no = '' OR TRIM(dn.einvoice_no) = '') "
                 "AND EXISTS (SELECT 1 FROM delivery_note_items i WHERE i.dn_id = dn.id "
                 "AND i.delivered_qty - i.returned_qty > 1e-6)), (SELECT COUNT(*) ", notes({}),
                 " WHERE TRIM(st.v) COLLATE NOCASE = 'pending_dispatch')"});
}

// The badge's own count of the quotations awaiting approval: the active
// version of each code (its highest version not superseded, for an owner
// among his own rows; of two rows with the same version the first stored)
// whose status is pending approval, exactly as the scan of quote_rows_sql
// picks and classes them. The trimmed status test picks among the few stored
// status values and each picked value seeks the status index; the newer
// version is looked for through the (code, version) key. A code that is no
// text stands alone, as it does in the scan; blank codes (NULL) share one.
std::string pending_approval_sql(Scope scope) {
    const std::string own_q = scope == Scope::Owner ? " AND TRIM(q.created_by_id) = ?1 COLLATE NOCASE" : "";
    const std::string own_n = scope == Scope::Owner ? " AND TRIM(n.created_by_id) = ?1 COLLATE NOCASE" : "";
    return join({"WITH RECURSIVE ", distinct_values("st", "quotes", "status"),
                 " SELECT COUNT(*) FROM st CROSS JOIN quotes q ON q.status = st.v "
                 "WHERE TRIM(st.v) COLLATE NOCASE = 'pending_approval'", own_q,
                 " AND (typeof(q.quote_code) IN ('integer', 'real') OR NOT EXISTS (SELECT 1 FROM quotes n "
                 "WHERE n.quote_code IS q.quote_code AND typeof(n.quote_code) = typeof(q.quote_code) "
                 "AND (n.version > q.version OR (n.version = q.version AND n.rowid < q.rowid)) "
                 "AND n.status <> 'superseded' AND TRIM(n.status) COLLATE NOCASE <> 'superseded'",
                 own_n, "))"});
}

// The badge's own count of the orders waiting for their deposit, the
// deposit column of order_counts_sql; the literal deposit test lets the
// partial index of orders with a deposit serve it.
std::string pending_deposit_sql(Scope scope) {
    return join({"SELECT COUNT(*) FROM sales_orders so WHERE so.deposit_required > 0 "
                 "AND so.deposit_paid + ?3 < so.deposit_required AND ",
                 code_not_in("so.status", "('cancelled')", kUsualOrderStatuses),
                 " AND TRIM(so.credit_override_by) = '' AND ",
                 code_not_in("COALESCE(so.deposit_status, '')", "('paid', 'overridden')",
                             "('unpaid', 'partial', 'not_required')"),
                 owned(scope)});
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
    // A period that ended: its first date after it, as ?5 of the period
    // statements, which then also sum what was counted since that date.
    std::string until;
};

// A statement of the pass with the user as ?1, since as ?2 and the end of
// an ended period as ?5 (?3 and ?4 are the statement's own).
Result<Statement> prepare_bound(Pass& p, std::string_view sql) {
    auto st = ZTRY(prepare_bound(p.conn, sql, p.user, p.since, std::int64_t{0}));
    if (sqlite3_bind_parameter_count(st.raw()) >= 5) ZTRY(st.bind(5, p.until));
    return st;
}

// A stored value's order as SQLite compares values of a column without
// collation: numbers before texts before blobs, texts and blobs bytewise.
int value_class(int type) { return type == SQLITE_INTEGER || type == SQLITE_FLOAT ? 1 : type == SQLITE_TEXT ? 2 : type == SQLITE_BLOB ? 3 : 0; }

struct StoredValue {
    int type = SQLITE_NULL;
    std::int64_t i = 0;
    double f = 0;
    std::string bytes;
};

StoredValue read_stored_value(const Statement& st, int column) {
    StoredValue v;
    v.type = st.column_type(column);
    if (v.type == SQLITE_INTEGER) {
        v.i = sqlite3_column_int64(st.raw(), column);
    } else if (v.type == SQLITE_FLOAT) {
        v.f = sqlite3_column_double(st.raw(), column);
    } else if (v.type != SQLITE_NULL) {
        const void* data = v.type == SQLITE_BLOB ? sqlite3_column_blob(st.raw(), column)
                                                 : static_cast<const void*>(sqlite3_column_text(st.raw(), column));
        const int size = sqlite3_column_bytes(st.raw(), column);
        if (data && size > 0) v.bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }
    return v;
}

bool stored_greater(const StoredValue& a, const StoredValue& b) {
    const int ca = value_class(a.type), cb = value_class(b.type);
    if (ca != cb) return ca > cb;
    if (ca == 1) {
        if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER) return a.i > b.i;
        const long double x = a.type == SQLITE_INTEGER ? static_cast<long double>(a.i) : a.f;
        const long double y = b.type == SQLITE_INTEGER ? static_cast<long double>(b.i) : b.f;
        return x > y;
    }
    return a.bytes > b.bytes;
}

// The active row of each quotation code, found by the code's bytes: an
// open-addressing table over one buffer of keys, since a node and a key
// string per code cost more than the rest of the scan. A slot is 8 bytes
// (a tag of the hash and the value's number), a third of a slot holding the
// whole hash and the key's place, since the cache miss on the slot was the
// costliest step of the loop; the reader also prefetches each slot a few
// rows ahead of its lookup.
template <class Value>
class CodeTable {
public:
    explicit CodeTable(std::size_t expected) {
        std::size_t n = 1024;
        while (n < expected * 2) n *= 2;
        slots_.assign(n, Slot{});
    }
    static std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }
    // Asks the processor for the slot of a hash ahead of its lookup.
    void prefetch(std::size_t h) const { __builtin_prefetch(&slots_[h & (slots_.size() - 1)]); }
    // The value of `key` (whose hash is h), added (default) when new.
    Value& at(std::string_view key, std::size_t h) {
        if ((values_.size() + 1) * 2 > slots_.size()) grow();
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.value == 0) {
                slot = {tag, static_cast<std::uint32_t>(values_.size() + 1)};
                keys_at_.push_back({static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(key.size())});
                keys_.append(key);
                return values_.emplace_back();
            }
            if (slot.tag == tag && key_of(slot.value - 1) == key) return values_[slot.value - 1];
        }
    }
    const std::vector<Value>& values() const { return values_; }

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t value = 0;  // the value's number + 1; 0 is empty
    };
    struct KeyAt {
        std::uint32_t at = 0, size = 0;
    };
    std::string_view key_of(std::size_t value) const {
        return std::string_view(keys_).substr(keys_at_[value].at, keys_at_[value].size);
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 4, Slot{});
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.value == 0) continue;
            const std::size_t h = std::hash<std::string_view>{}(key_of(s.value - 1));
            std::size_t i = h & mask;
            while (slots_[i].value != 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    std::string keys_;
    std::vector<KeyAt> keys_at_;
    std::vector<Value> values_;
};

// The revenue as SQLite's TOTAL adds it: exact over whole amounts, else a
// floating sum in reading order.
struct RevenueSum {
    bool integral = true;
    i128 whole = 0;
    std::vector<std::pair<std::int64_t, double>> rows;
    void add(std::int64_t row, bool is_integral, std::int64_t amount_i, double amount) {
        integral = integral && is_integral;
        whole += amount_i;
        rows.emplace_back(row, amount);
    }
    std::int64_t value() {
        if (integral)
            return whole > INT64_MAX ? INT64_MAX : whole < INT64_MIN ? INT64_MIN : static_cast<std::int64_t>(whole);
        std::sort(rows.begin(), rows.end());
        double sum = 0;
        for (const auto& r : rows) sum += r.second;
        return sum >= 9.2233720368547758e18    ? INT64_MAX
               : sum <= -9.2233720368547758e18 ? INT64_MIN
               : std::isnan(sum)                ? 0
                                                : static_cast<std::int64_t>(sum);
    }
};

// `later`, when given, gets the period figures since the second start.
Status add_quote_figures(Pass& p, DashboardStats& s, DashboardStats* later) {
    const bool two = later != nullptr;
    auto st = ZTRY(prepare_bound(p, quote_rows_sql(p.scope, two)));
    // 40 bytes a code: the version is nearly always an integer; any other
    // stored version is kept aside (`other_version` its place there).
    struct Active {
        std::int64_t version = 0;
        std::int64_t row = 0;  // reading order, for the sum in that order
        std::int64_t amount_i = 0;
        double amount = 0;
        std::int32_t other_version = -1;
        bool seen = false;
        bool integral = true;
        std::uint8_t flags = 0;
    };
    std::vector<StoredValue> other_versions;
    const auto version_of = [&](const Active& a) {
        if (a.other_version >= 0) return other_versions[static_cast<std::size_t>(a.other_version)];
        StoredValue v;
        v.type = SQLITE_INTEGER;
        v.i = a.version;
        return v;
    };
    constexpr std::uint8_t kPeriod = 1, kPeriodLater = 32;
    CodeTable<Active> by_code(8192);
    // Rows are read a few at a time and looked up together, each slot asked
    // for ahead of its lookup: the slots of the codes are spread over a
    // table larger than the processor's nearest caches, and one row's wait
    // for its slot then overlaps the next rows' reading.
    struct Read {
        std::string key;
        std::size_t hash = 0;
        StoredValue version;
        std::int64_t row = 0;
        std::uint8_t flags = 0;
        bool integral = true;
        std::int64_t amount_i = 0;
        double amount = 0;
    };
    constexpr std::size_t kBatch = 16;
    std::array<Read, kBatch> batch;
    std::size_t pending = 0;
    const auto apply_batch = [&] {
        for (std::size_t n = 0; n < pending; ++n) {
            Read& r = batch[n];
            Active& a = by_code.at(r.key, r.hash);
            if (a.seen) {
                const bool later_version = r.version.type == SQLITE_INTEGER && a.other_version < 0
                                               ? r.version.i > a.version
                                               : stored_greater(r.version, version_of(a));
                if (!later_version) continue;
            }
            a.seen = true;
            if (r.version.type == SQLITE_INTEGER) {
                a.version = r.version.i;
                a.other_version = -1;
            } else if (a.other_version >= 0) {
                other_versions[static_cast<std::size_t>(a.other_version)] = std::move(r.version);
            } else {
                a.other_version = static_cast<std::int32_t>(other_versions.size());
                other_versions.push_back(std::move(r.version));
            }
            a.row = r.row;
            a.integral = r.integral;
            a.amount_i = r.amount_i;
            a.amount = r.amount;
            a.flags = r.flags;
        }
        pending = 0;
    };
    std::int64_t row = -1;
    while (ZTRY(st.step())) {
        ++row;
        const int status_class = quote_status_class(column_text(st, 4), [&] { return column_text(st, 5); }, p.dates);
        if (status_class < 0) continue;
        Read& r = batch[pending];
        // The code's type is part of its key: a text never equals a blob.
        const int code_type = st.column_type(0);
        r.key.assign(1, static_cast<char>(code_type));
        if (code_type == SQLITE_BLOB || code_type == SQLITE_TEXT) {
            const void* data = code_type == SQLITE_BLOB
                                   ? sqlite3_column_blob(st.raw(), 0)
                                   : static_cast<const void*>(sqlite3_column_text(st.raw(), 0));
            const int size = sqlite3_column_bytes(st.raw(), 0);
            if (data && size > 0) r.key.append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        } else {
            r.key += fmt::format("{}", row);  // the column holds texts; anything else stands alone
        }
        r.hash = CodeTable<Active>::hash_of(r.key);
        by_code.prefetch(r.hash);
        if (st.column_type(1) == SQLITE_INTEGER) {
            r.version.type = SQLITE_INTEGER;
            r.version.i = sqlite3_column_int64(st.raw(), 1);
        } else {
            r.version = read_stored_value(st, 1);
        }
        r.row = row;
        r.integral = st.column_type(2) == SQLITE_INTEGER;
        r.amount_i = r.integral ? sqlite3_column_int64(st.raw(), 2) : 0;
        r.amount = sqlite3_column_double(st.raw(), 2);
        r.flags = static_cast<std::uint8_t>(status_class | (sqlite3_column_int64(st.raw(), 3) != 0 ? kPeriod : 0) |
                                            (two && sqlite3_column_int64(st.raw(), 6) != 0 ? kPeriodLater : 0));
        if (++pending == kBatch) apply_batch();
    }
    apply_batch();
    RevenueSum revenue, revenue_later;
    for (const Active& a : by_code.values()) {
        const bool open = a.flags & kQuoteOpen;
        if (open) ++s.pending_quotes;
        if (a.flags & kQuotePendingApproval) ++s.pending_approval_count;
        if (open && (a.flags & kQuoteValidSoon)) ++s.expiring_quotes_count;
        if (a.flags & kPeriod) {
            ++s.total_quotes;
            if (a.flags & kQuoteApproved) {
                ++s.approved_quotes;
                revenue.add(a.row, a.integral, a.amount_i, a.amount);
            }
        }
        if (a.flags & kPeriodLater) {
            ++later->total_quotes;
            if (a.flags & kQuoteApproved) {
                ++later->approved_quotes;
                revenue_later.add(a.row, a.integral, a.amount_i, a.amount);
            }
        }
    }
    s.approved_revenue = revenue.value();
    if (two) later->approved_revenue = revenue_later.value();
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

// The order figures with the open counts of the orders.
Status add_orders_and_their_counts(Pass& p, DashboardStats& s, std::int64_t tolerance, DashboardStats* later) {
    auto st = ZTRY(prepare_bound(p, order_counts_sql(p.scope, later != nullptr)));
    ZTRY(st.bind(3, p.dates.reservation_horizon));
    ZTRY(st.bind(4, tolerance));
    if (ZTRY(st.step())) {
        s.sales_order_count = ZTRY(st.get_i64(0));
        s.sales_order_value = ZTRY(st.get_i64(1));
        s.expiring_reservation_count = ZTRY(st.get_i64(2));
        s.pending_deposit_order_count = ZTRY(st.get_i64(3));
        if (later) {
            later->sales_order_count = ZTRY(st.get_i64(4));
            later->sales_order_value = ZTRY(st.get_i64(5));
        }
    }
    return {};
}

Status add_note_counts(Pass& p, DashboardStats& s) {
    auto st = ZTRY(prepare_bound(p.conn, note_counts_sql(p.scope), p.user, p.since, 0));
    if (ZTRY(st.step())) {
        s.uninvoiced_delivery_count = ZTRY(st.get_i64(0));
        s.pending_dispatch_count = ZTRY(st.get_i64(1));
    }
    return {};
}

Status add_delivered_values(Pass& p, DashboardStats& s, DashboardStats* later) {
    auto st = ZTRY(prepare_bound(p, delivered_lines_sql(p.scope, later != nullptr)));
    const auto add = [](DashboardStats& to, std::int64_t value, std::int64_t vat, std::int64_t cost) {
        to.delivered_value_excl_vat = add_money_saturating(to.delivered_value_excl_vat, value);
        to.delivered_value_incl_vat =
            add_money_saturating(to.delivered_value_incl_vat, add_money_saturating(value, vat));
        to.gross_profit = add_money_saturating(to.gross_profit, sub_money_saturating(value, cost));
    };
    while (ZTRY(st.step())) {
        const DeliveredLine l = ZTRY(read_delivered_line(st));
        const double net_qty = std::max(l.delivered_qty - l.returned_qty, 0.0);
        if (!(net_qty > 1e-9)) continue;
        const std::int64_t value = so_item_value_for_qty(l.amounts, net_qty, l.fully_discounted);
        const std::int64_t vat = percent_of_amount_rounded(value, l.vat_percent);
        const std::int64_t cost = round_money(static_cast<double>(l.actual_unit_cost) * net_qty);
        add(s, value, vat, cost);
        if (later && sqlite3_column_int64(st.raw(), 11) != 0) add(*later, value, vat, cost);
    }
    if (p.role == UserRole::Sales) {
        s.gross_profit = 0;
        if (later) later->gross_profit = 0;
    }
    return {};
}

// One row of sums: the period's into `field` of s, and with an ended period
// the sum since its end into that of `later`.
Status read_period_sums(Pass& p, const std::string& sql, std::int64_t DashboardStats::*field, DashboardStats& s,
                        DashboardStats* later) {
    auto st = ZTRY(prepare_bound(p, sql));
    if (!ZTRY(st.step())) return {};
    s.*field = ZTRY(st.get_i64(0));
    if (later) later->*field = ZTRY(st.get_i64(1));
    return {};
}

Status add_collected_receivables(Pass& p, DashboardStats& s, DashboardStats* later) {
    const bool ranged = !p.since.empty(), two = later != nullptr;
    const std::string sql = p.scope == Scope::Owner ? owner_receipts_sql(ranged, two) : company_receipts_sql(ranged, two);
    ZTRY(read_period_sums(p, sql, &DashboardStats::ar_collected, s, later));
    // Refunds may outweigh receipts; each period's collection is clamped.
    s.ar_collected = std::max<std::int64_t>(s.ar_collected, 0);
    if (later) later->ar_collected = std::max<std::int64_t>(later->ar_collected, 0);
    return {};
}

Status add_supplier_payments(Pass& p, DashboardStats& s, DashboardStats* later) {
    return read_period_sums(p, supplier_payments_sql(!p.since.empty(), later != nullptr), &DashboardStats::ap_paid, s,
                            later);
}

// (id, amount) rows of a grouped statement.
template <class Extra = std::int64_t>
Result<std::unordered_map<std::int64_t, std::int64_t>> read_amounts_by_id(Pass& p, const std::string& sql,
                                                                        const Extra& extra = 0) {
    std::unordered_map<std::int64_t, std::int64_t> out;
    auto st = ZTRY(prepare_bound(p.conn, sql, p.user, p.since, extra));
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
    // In id order, so that the probes of the payment indexes walk their
    // pages forward.
    std::vector<std::int64_t> owing_ids;
    for (const auto& [so_id, value] : value_by_order)
        if (value > 0) owing_ids.push_back(so_id);
    std::sort(owing_ids.begin(), owing_ids.end());
    std::string owing = "[";
    for (const std::int64_t so_id : owing_ids) fmt::format_to(std::back_inserter(owing), "{}{}", owing.size() > 1 ? "," : "", so_id);
    owing += "]";
    const auto receipts = ZTRY(read_amounts_by_id(p, walk_in_receipts_sql(), owing));
    const auto credits = ZTRY(read_amounts_by_id(p, walk_in_credit_notes_sql(), owing));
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

namespace {

// The first half since `since`; with `until`, the first date after a period
// that ended, its period figures are those since `since` less those since
// `until`, both summed by the same statements.
Result<DashboardFirstHalf> first_half(const db::SharedDatabase& shared, UserRole role, std::string_view user_id,
                                      std::optional<std::string_view> since, std::optional<std::string_view> until,
                                      DashboardFigures figures) {
    auto db = ZTRY(db::lock_database(shared));
    Pass p{*db, role, Scope::Company, trim_text(user_id), normalize_dashboard_since(since), pass_dates(), {}};
    p.scope = scope_of(role, p.user);
    p.until = normalize_dashboard_since(until);
    const bool all = figures != DashboardFigures::PeriodOnly;
    const bool walk_ins = figures == DashboardFigures::All;
    const bool sees_sales_money = role != UserRole::Purchasing;
    const bool sees_purchasing = role != UserRole::Sales;
    const bool own_documents = p.scope != Scope::Nobody;

    DashboardFirstHalf out;
    DashboardStats& s = out.stats;
    DashboardStats since_until;
    DashboardStats* later = until ? &since_until : nullptr;
    if (own_documents) ZTRY(add_quote_figures(p, s, later));
    if (all) {
        s.customer_count = ZTRY(query_count(p.conn, "SELECT COUNT(*) FROM customers", p.user, p.since));
        s.catalog_item_count = ZTRY(query_count(p.conn, "SELECT COUNT(*) FROM catalog_items", p.user, p.since));
    }
    if (own_documents) {
        if (all || later) {
            const std::int64_t tolerance = std::max<std::int64_t>(ZTRY(db::read_bank_fee_tolerance(p.conn)), 0);
            ZTRY(add_orders_and_their_counts(p, s, tolerance, later));
        } else {
            ZTRY(add_sales_orders(p, s));
        }
    }
    if (!sees_sales_money) {
        s.approved_revenue = s.sales_order_value = 0;
        since_until.approved_revenue = since_until.sales_order_value = 0;
    } else if (own_documents) {
        ZTRY(add_delivered_values(p, s, later));
        ZTRY(add_collected_receivables(p, s, later));
    }
    if (sees_purchasing) ZTRY(add_supplier_payments(p, s, later));
    if (later) keep_dashboard_period_difference(s, s, since_until);
    if (!all) {
        // Only the period figures: the open counts are a snapshot that the
        // caller takes from its other pass.
        s.pending_quotes = s.pending_approval_count = s.expiring_quotes_count = 0;
        s.expiring_reservation_count = s.pending_deposit_order_count = 0;
        return out;
    }
    if (walk_ins && sees_sales_money && own_documents) out.walk_in_receivable = ZTRY(walk_in_receivable(p));
    if (walk_ins && sees_purchasing) out.walk_in_payable = ZTRY(walk_in_payable(p));
    if (own_documents) {
        s.pending_sourcing_count = ZTRY(query_count(p.conn, pending_sourcing_sql(p.scope), p.user, p.since));
        ZTRY(add_note_counts(p, s));
        s.open_rma_count =
            ZTRY(query_count(p.conn, open_rma_sql(p.scope, role == UserRole::Sales), p.user, p.since));
    }
    if (sees_purchasing)
        s.open_purchase_order_count = ZTRY(query_count(p.conn, kOpenPurchaseOrdersSql, p.user, p.since));
    return out;
}

}  // namespace

Result<DashboardFirstHalf> load_dashboard_stats_first_half(const db::SharedDatabase& shared, UserRole role,
                                                           std::string_view user_id,
                                                           std::optional<std::string_view> since,
                                                           DashboardFigures figures) {
    return first_half(shared, role, user_id, since, std::nullopt, figures);
}

Result<DashboardFirstHalf> load_dashboard_stats_first_half_ended(const db::SharedDatabase& shared, UserRole role,
                                                                 std::string_view user_id, std::string_view since,
                                                                 std::string_view until, DashboardFigures figures) {
    return first_half(shared, role, user_id, since, until,
                      figures == DashboardFigures::PeriodOnly ? DashboardFigures::All : figures);
}

Result<DashboardWalkInBalances> load_dashboard_walk_in_balances(const db::SharedDatabase& shared, UserRole role,
                                                                std::string_view user_id) {
    auto db = ZTRY(db::lock_database(shared));
    Pass p{*db, role, Scope::Company, trim_text(user_id), {}, pass_dates(), {}};
    p.scope = scope_of(role, p.user);
    DashboardWalkInBalances out;
    if (role != UserRole::Purchasing && p.scope != Scope::Nobody) out.receivable = ZTRY(walk_in_receivable(p));
    if (role != UserRole::Sales) out.payable = ZTRY(walk_in_payable(p));
    return out;
}

void keep_dashboard_period_difference(DashboardStats& into, const DashboardStats& since_start,
                                      const DashboardStats& since_end) {
    const auto positive_difference = [](std::int64_t a, std::int64_t b) {
        return std::max<std::int64_t>(sub_money_saturating(a, b), 0);
    };
    for (std::int64_t DashboardStats::*f :
         {&DashboardStats::total_quotes, &DashboardStats::approved_quotes, &DashboardStats::approved_revenue,
          &DashboardStats::sales_order_count, &DashboardStats::sales_order_value,
          &DashboardStats::delivered_value_incl_vat, &DashboardStats::delivered_value_excl_vat,
          &DashboardStats::ar_collected, &DashboardStats::ap_paid})
        into.*f = positive_difference(since_start.*f, since_end.*f);
    into.gross_profit = sub_money_saturating(since_start.gross_profit, since_end.gross_profit);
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

DashboardBadgeReaders default_dashboard_badge_readers() {
    DashboardBadgeReaders r;
    r.overdue_customers = [](const db::SharedDatabase& shared, UserRole role, std::string_view user) {
        return count_overdue_customers_for_role(shared, role, user);
    };
    r.overdue_suppliers = [](const db::SharedDatabase& shared) -> Result<std::int64_t> {
        // The payables of every supplier take a few dozen milliseconds even
        // on a large file: their count is taken from them.
        std::int64_t n = 0;
        for (const auto& s : ZTRY(compute_supplier_ap_summaries(shared)))
            if (s.overdue_ap > 0) ++n;
        return n;
    };
    r.backorders = [](const db::SharedDatabase& shared) { return count_stock_shortages_for_open_orders(shared); };
    return r;
}

Result<DashboardBadgeCounts> load_dashboard_badge_counts(const db::SharedDatabase& shared, UserRole role,
                                                         std::string_view user_id,
                                                         const DashboardBadgeReaders& readers) {
    DashboardBadgeCounts out;
    const std::string user = trim_text(user_id);
    const Scope scope = scope_of(role, user);
    if (scope != Scope::Nobody) {
        // Each count under a lock hold of its own: a write waiting between
        // two of them waits for one small statement, not for all of them.
        const auto count = [&](const std::string& sql, std::int64_t extra = 0) -> Result<std::int64_t> {
            auto db = ZTRY(db::lock_database(shared));
            return query_count(*db, sql, user, std::string(), extra);
        };
        out.pending_approval = ZTRY(count(pending_approval_sql(scope)));
        std::int64_t tolerance = 0;
        {
            auto db = ZTRY(db::lock_database(shared));
            tolerance = std::max<std::int64_t>(ZTRY(db::read_bank_fee_tolerance(*db)), 0);
        }
        out.pending_deposit = ZTRY(count(pending_deposit_sql(scope), tolerance));
        out.pending_sourcing = ZTRY(count(pending_sourcing_sql(scope)));
        {
            auto db = ZTRY(db::lock_database(shared));
            auto st = ZTRY(prepare_bound(*db, note_counts_sql(scope), user, std::string(), 0));
            if (ZTRY(st.step())) {
                out.uninvoiced_delivery = ZTRY(st.get_i64(0));
                out.pending_dispatch = ZTRY(st.get_i64(1));
            }
        }
        out.open_rma = ZTRY(count(open_rma_sql(scope, role == UserRole::Sales)));
    }
    // The overdue customers and suppliers and the backorders settle money
    // against documents and share the stock out, which no single count can
    // say: each has a count of its own that follows the same rules.
    if (role != UserRole::Purchasing) out.overdue_customer = ZTRY(readers.overdue_customers(shared, role, user_id));
    if (role != UserRole::Sales) {
        out.overdue_supplier = ZTRY(readers.overdue_suppliers(shared));
        out.backorder_demand = ZTRY(readers.backorders(shared));
    }
    return out;
}

Result<std::int64_t> count_low_stock_items(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    auto v = ZTRY(db->query_i64(
        "SELECT COUNT(*) FROM catalog_items WHERE min_stock_qty > 0.0 "
        "AND MAX(stock_qty - reserved_qty, 0.0) <= min_stock_qty"));
    return v.value_or(0);
}

}  // namespace zarem::b2b
