/*
 * Decides whether one allocation fits a stored voucher. A single query gathers the voucher's
 * direction, partner and amount, the sum of its other allocations and the order's partner; the
 * checks then run on those values and nothing is written.
 */
#include "db/b2b_ops/allocation_rule.h"

#include <optional>
#include <string>

#include "models/money.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

// ?1 voucher, ?2 allocation type (folded), ?3 order. Negative allocations
// held already count as nothing: they make no room for others.
constexpr std::string_view kVoucherSql =
    "SELECT LOWER(TRIM(COALESCE(p.direction, ''))), p.partner_id, p.amount, "
    "(SELECT COALESCE(SUM(MAX(a.allocated_amount, 0)), 0) FROM payment_allocations a WHERE a.payment_id = p.id "
    "AND NOT (LOWER(TRIM(a.ref_type)) = ?2 AND a.ref_id = ?3)), "
    "CASE ?2 WHEN 'so' THEN (SELECT customer_id FROM sales_orders WHERE id = ?3) "
    "WHEN 'po' THEN (SELECT supplier_id FROM purchase_orders WHERE id = ?3) END "
    "FROM payment_records p WHERE p.id = ?1";

}  // namespace

Result<bool> allocation_fits_voucher(db::Connection& conn, std::int64_t payment_id, std::string_view ref_type,
                                     std::int64_t order_id, std::int64_t amount) {
    // Refused before the query, since a negative amount would lower the sum and pass the limit
    // below.
    if (amount < 0) return false;
    const std::string type = ascii_lower(trim_text(ref_type));
    auto st = ZTRY(conn.prepare(kVoucherSql));
    ZTRY(st.bind_all(payment_id, type, order_id));
    if (!ZTRY(st.step())) return false;
    const std::string direction = ZTRY(st.get_text(0));
    const std::optional<std::int64_t> partner = ZTRY(st.get_opt_i64(1));
    const std::int64_t voucher_amount = ZTRY(st.get_i64(2));
    const std::int64_t others = ZTRY(st.get_i64(3));
    // Empty when the order names no partner, and also when no such order is stored; the partner
    // check is then passed over.
    const std::optional<std::int64_t> order_partner = ZTRY(st.get_opt_i64(4));
    if (!((direction == "ar" && type == "so") || (direction == "ap" && type == "po"))) return false;
    if (partner && order_partner && *partner != *order_partner) return false;
    // With a voucher of 1000 and 700 held for other orders, 300 fits and 301 does not. The
    // saturating sum keeps huge amounts from wrapping round to a small figure that would seem to
    // fit.
    return add_money_saturating(others, amount) <= voucher_amount;
}

}  // namespace zarem::b2b
