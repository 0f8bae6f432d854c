/*
 * Reads the deposit figures behind a sales-order line and decides from them alone whether buying
 * must wait, so the rule itself needs no database.
 */
#include "db/b2b_ops/po_deposit_gate.h"

#include "models/money.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

constexpr std::string_view kDepositRowSql =
    "SELECT so.so_code, so.deposit_required, so.deposit_paid, so.deposit_status, so.credit_override_by "
    "FROM sales_order_items soi "
    "INNER JOIN sales_orders so ON so.id = soi.so_id "
    "WHERE soi.id = ?1";

}  // namespace

Result<std::optional<SoDepositRow>> read_so_deposit_row(db::Connection& conn, std::int64_t so_item_id) {
    auto st = ZTRY(conn.prepare(kDepositRowSql));
    ZTRY(st.bind(1, so_item_id));
    if (!ZTRY(st.step())) return std::optional<SoDepositRow>{};
    SoDepositRow row;
    row.so_code = ZTRY(st.get_text(0));
    row.deposit_required = ZTRY(st.get_i64(1));
    row.deposit_paid = ZTRY(st.get_i64(2));
    row.deposit_status = st.text_or(3);
    row.credit_override_by = st.text_or(4);
    return std::optional<SoDepositRow>{std::move(row)};
}

// With 1,000,000 required and a tolerance of 5,000, a paid amount of 995,000 passes and 994,999
// blocks.
bool so_deposit_blocks(const SoDepositRow& row, std::int64_t tolerance, bool honour_status) {
    if (row.deposit_required <= 0) return false;
    // Saturating, so a huge paid amount cannot overflow into a negative sum and block.
    if (add_money_saturating(row.deposit_paid, tolerance) >= row.deposit_required) return false;
    if (!is_blank(row.credit_override_by)) return false;
    // Callers passing false rely on the amounts and the approver only.
    if (honour_status && (row.deposit_status == "paid" || row.deposit_status == "overridden")) return false;
    return true;
}

}  // namespace zarem::b2b
