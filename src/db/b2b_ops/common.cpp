/*
 * Reads the sales policy, compares stored date texts, finds the catalog item behind a document
 * line, values part of an order line and formats numbers for messages. Both public date functions
 * rest on one strict ten-byte parser: the calendar check applies it directly, the day count trims
 * and cuts its texts first. Database failures go up to the caller through ZTRY, while a missing
 * row or an unreadable date becomes a default or an empty optional. Nothing is cached between
 * calls.
 */
#include "db/b2b_ops/common.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "models/codes.h"
#include "models/money.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::b2b {
namespace {

// load_sales_policy reads these columns by position, 0 to 5, so a change of order here must be
// made there too.
constexpr std::string_view kSalesPolicySql =
    "SELECT min_margin_pct, sales_max_discount_pct, default_reservation_hours, "
    "credit_control_mode, bank_fee_tolerance_vnd, quote_qr_include_amount "
    "FROM company_settings WHERE id = 1";

constexpr std::string_view kCatalogIdExistsSql = "SELECT COUNT(*) FROM catalog_items WHERE id = ?1";
// LOWER(TRIM(sku)) is the expression of the catalog's SKU index.
constexpr std::string_view kCatalogIdBySkuSql =
    "SELECT id FROM catalog_items WHERE LOWER(TRIM(sku)) = LOWER(TRIM(?1)) LIMIT 1";
// SQLite's built-in LOWER folds ASCII letters only, so names that differ in the case of an
// accented letter do not match.
constexpr std::string_view kCatalogIdByNameSql =
    "SELECT id FROM catalog_items WHERE LOWER(TRIM(name)) = LOWER(TRIM(?1)) LIMIT 1";

// For an unknown line the subquery yields NULL, and `id = NULL` matches no row, so no document is
// touched.
constexpr std::string_view kTouchNoteOfLineSql =
    "UPDATE delivery_notes SET updated_at = ?1 WHERE id = (SELECT dn_id FROM delivery_note_items WHERE id = ?2)";
constexpr std::string_view kTouchOrderOfLineSql =
    "UPDATE sales_orders SET updated_at = ?1 WHERE id = (SELECT so_id FROM sales_order_items WHERE id = ?2)";
constexpr std::string_view kTouchQuoteOfLineSql =
    "UPDATE quotes SET updated_at = ?1 WHERE id = (SELECT quote_id FROM quote_items WHERE id = ?2)";

double policy_percent(const db::Statement& row, int column) {
    double v = row.f64_or(column, 0.0);
    // NaN needs its own test: `NaN <= 0.0` is false and would let it through.
    return (std::isnan(v) || v <= 0.0) ? 0.0 : v;
}

// The ASCII digits of `s` as a number; false when any other character is there.
bool read_digits(std::string_view s, int& out) {
    // Callers pass two or four characters, so `v` stays below 10000 and cannot overflow.
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

std::optional<std::chrono::sys_days> parse_iso_date10(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    int y = 0, m = 0, d = 0;
    if (!read_digits(s.substr(0, 4), y) || !read_digits(s.substr(5, 2), m) ||
        !read_digits(s.substr(8, 2), d))
        return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(unsigned(m)),
                                    std::chrono::day(unsigned(d))};
    // Must come before the conversion, which would turn 2025-02-29 into 1 March instead of
    // refusing it.
    if (!ymd.ok()) return std::nullopt;
    return std::chrono::sys_days(ymd);
}

std::optional<std::chrono::sys_days> date_of_stamp(std::string_view text) {
    std::string trimmed = trim_text(text);
    if (trimmed.size() < 10) return std::nullopt;
    return parse_iso_date10(std::string_view(trimmed).substr(0, 10));
}

}  // namespace

Result<SalesPolicy> load_sales_policy(db::Connection& conn) {
    SalesPolicy policy = default_company_settings();
    auto st = ZTRY(conn.prepare(kSalesPolicySql));
    if (!ZTRY(st.step())) return policy;
    policy.min_margin_pct = policy_percent(st, 0);
    policy.sales_max_discount_pct = policy_percent(st, 1);
    std::int64_t hours = st.i64_or(2, 72);
    policy.default_reservation_hours = hours < 1 ? 72 : hours;
    policy.credit_control_mode = is_strict_credit_control(st.text_or(3, "soft")) ? "strict" : "soft";
    // NULL and zero differ here: a NULL tolerance becomes 50000, a stored 0 or -5 becomes 0.
    std::int64_t tolerance = st.i64_or(4, 50000);
    policy.bank_fee_tolerance_vnd = tolerance < 1 ? 0 : tolerance;
    policy.quote_qr_include_amount = st.i64_or(5, 0) != 0;
    return policy;
}

std::optional<std::int64_t> days_between_date_texts(std::string_view from, std::string_view to) {
    auto a = date_of_stamp(from);
    auto b = date_of_stamp(to);
    if (!a || !b) return std::nullopt;
    return (*b - *a).count();
}

// Does not trim, so " 2025-03-01" fails here although days_between_date_texts accepts it.
bool is_calendar_date_text(std::string_view text) { return parse_iso_date10(text).has_value(); }

Result<std::optional<std::int64_t>> resolve_catalog_item_id(db::Connection& conn,
                                                            std::optional<std::int64_t> id,
                                                            std::string_view sku,
                                                            std::string_view name) {
    // An id that no longer exists is not an error; the search goes on with the SKU, then the name.
    if (id && *id > 0) {
        auto count = ZTRY(conn.query_i64(kCatalogIdExistsSql, *id));
        if (count.value_or(0) > 0) return id;
    }
    std::string sku_text = trim_text(sku);
    // A blank SKU is skipped, since it would otherwise match a catalog item whose own SKU is
    // blank.
    if (!sku_text.empty()) {
        auto found = ZTRY(conn.query_i64(kCatalogIdBySkuSql, sku_text));
        if (found) return found;
    }
    std::string name_text = trim_text(name);
    if (!name_text.empty()) {
        auto found = ZTRY(conn.query_i64(kCatalogIdByNameSql, name_text));
        if (found) return found;
    }
    return std::optional<std::int64_t>{};
}

std::string keep_ascii_digits(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

std::int64_t line_value_for_qty(double ordered_qty, std::int64_t line_total,
                                std::int64_t net_unit_price, std::int64_t unit_price, double qty,
                                bool excluded) {
    // The struct takes unit_price before net_unit_price, the reverse of the parameters here; both
    // are 64-bit integers, so a swap would still compile.
    return so_item_value_for_qty(SoLineAmounts{ordered_qty, unit_price, net_unit_price, line_total},
                                 qty, excluded);
}

std::string quantity_message_text(double qty) {
    if (!std::isfinite(qty)) return "0";
    if (qty == 0.0) return "0";  // also -0
    // Room for any finite double without exponent: the largest has 309 digits, the tiniest need
    // fewer than 330 characters.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, qty, std::chars_format::fixed);
    if (res.ec != std::errc()) return "0";
    return std::string(buf, res.ptr);
}

std::string money_message_text(std::int64_t amount) { return format_thousands_dot(amount); }

Status mark_document_of_line_changed(db::Connection& conn, LinedDocument document, std::int64_t line_id,
                                     std::string_view utc_stamp) {
    // Quote is the fallback branch, so a new LinedDocument value would update quotes until it gets
    // its own case.
    const std::string_view sql = document == LinedDocument::DeliveryNote ? kTouchNoteOfLineSql
                                 : document == LinedDocument::SalesOrder ? kTouchOrderOfLineSql
                                                                         : kTouchQuoteOfLineSql;
    ZTRY(conn.execute(sql, utc_stamp, line_id));
    return {};
}

}  // namespace zarem::b2b
