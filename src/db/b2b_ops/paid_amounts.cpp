/*
 * Works out what has been paid on one sales or purchase order and what one customer owes, using
 * fixed SQL pieces joined around the shared voucher condition. Each per-order function runs a
 * single statement that returns its sums as columns of one row, then combines them in C++. The
 * customer balance instead values delivered lines one by one and sets three separate totals
 * against the result. Every amount is combined with the saturating money helpers, and the column
 * numbers read in C++ must follow the order of the SELECT lists.
 */
#include "db/b2b_ops/paid_amounts.h"

#include <algorithm>

#include "db/b2b_ops/common.h"
#include "db/sql_text.h"
#include "models/money.h"

namespace zarem::b2b {
namespace {

using db::joined_sql;

// Three sums, each zero when empty: allocated, unallocated direct, refunds.
constexpr std::string_view kSoAllocatedPart =
    "SELECT "
    "COALESCE((SELECT SUM(a.allocated_amount) FROM payment_allocations a "
    "  JOIN payment_records p ON p.id = a.payment_id "
    "  WHERE a.ref_type = 'so' AND a.ref_id = ?1 AND p.direction = 'ar' AND ";
// Starts by closing the allocated sum, so the voucher condition must be joined in just before it;
// the same holds for the pieces that follow.
constexpr std::string_view kSoDirectPart =
    "), 0), "
    "COALESCE((SELECT SUM(p.amount) FROM payment_records p "
    "  WHERE p.direction = 'ar' AND p.ref_type = 'so' AND p.ref_id = ?1 AND ";
// NOT EXISTS keeps a voucher from counting twice: a receipt of 500 that names the order and has
// 300 allocated to it adds 300, not 800. Refunds have no such test and count by their own
// reference alone.
constexpr std::string_view kUnallocatedThenSoRefundsPart =
    "  AND NOT EXISTS (SELECT 1 FROM payment_allocations a WHERE a.payment_id = p.id)), 0), "
    "COALESCE((SELECT SUM(p.amount) FROM payment_records p "
    "  WHERE p.direction = 'ar_refund' AND p.ref_type = 'so' AND p.ref_id = ?1 AND ";
constexpr std::string_view kCloseSumPart = "), 0)";
// The voucher condition appears once per sum and refers to `p`, so each subquery must give
// payment_records that alias.
constexpr std::string_view kSoReceiptsSql =
    joined_sql<kSoAllocatedPart, kVoucherCountsSql, kSoDirectPart, kVoucherCountsSql,
               kUnallocatedThenSoRefundsPart, kVoucherCountsSql, kCloseSumPart>;

constexpr std::string_view kPoAllocatedPart =
    "SELECT "
    "COALESCE((SELECT SUM(a.allocated_amount) FROM payment_allocations a "
    "  JOIN payment_records p ON p.id = a.payment_id "
    "  WHERE a.ref_type = 'po' AND a.ref_id = ?1 AND p.direction = 'ap' AND ";
constexpr std::string_view kPoDirectPart =
    "), 0), "
    "COALESCE((SELECT SUM(p.amount) FROM payment_records p "
    "  WHERE p.direction = 'ap' AND p.ref_type = 'po' AND p.ref_id = ?1 AND ";
constexpr std::string_view kUnallocatedEndPart =
    "  AND NOT EXISTS (SELECT 1 FROM payment_allocations a WHERE a.payment_id = p.id)), 0)";
constexpr std::string_view kPoPaymentsSql =
    joined_sql<kPoAllocatedPart, kVoucherCountsSql, kPoDirectPart, kVoucherCountsSql, kUnallocatedEndPart>;

// Gives one row per delivery note line, so an item delivered in two parts is valued twice, each
// time for its own quantity. A note or order whose status is NULL fails these tests and drops out.
constexpr std::string_view kDeliveredLinesSql =
    "SELECT dni.delivered_qty, soi.ordered_qty, soi.line_total, soi.net_unit_price, "
    "soi.unit_price, soi.vat_percent, so.subtotal, so.discount_amount "
    "FROM delivery_notes dn "
    "JOIN delivery_note_items dni ON dni.dn_id = dn.id "
    "JOIN sales_order_items soi ON soi.id = dni.so_item_id "
    "JOIN sales_orders so ON so.id = dn.so_id "
    "WHERE dn.customer_id = ?1 AND dn.status NOT IN ('cancelled', 'pending_dispatch') "
    "AND so.status <> 'cancelled'";

// Selects by partner and takes the whole voucher amount, so money not yet set against any order
// still lowers the balance.
constexpr std::string_view kCustomerReceiptsPart =
    "SELECT COALESCE(SUM(p.amount), 0) FROM payment_records p "
    "WHERE p.direction = 'ar' AND p.partner_id = ?1 AND ";
constexpr std::string_view kCustomerReceiptsSql = joined_sql<kCustomerReceiptsPart, kVoucherCountsSql>;

// A refund gives money back whatever way it was paid out.
constexpr std::string_view kCustomerRefundsSql =
    "SELECT COALESCE(SUM(p.amount), 0) FROM payment_records p "
    "WHERE p.direction = 'ar_refund' AND p.partner_id = ?1 "
    "AND LOWER(TRIM(COALESCE(p.status, 'posted'))) <> 'voided'";

// Tickets of other types leave the balance alone, and so does one with a NULL status.
constexpr std::string_view kCustomerCreditNotesSql =
    "SELECT COALESCE(SUM(credit_note_amount), 0) FROM rma_tickets "
    "WHERE customer_id = ?1 AND status <> 'cancelled' "
    "AND ticket_type IN ('sales_return_good', 'sales_return_defective')";

// Expects a statement with one parameter and one integer result; an empty result counts as 0.
Result<std::int64_t> single_sum(db::Connection& conn, std::string_view sql, std::int64_t id) {
    auto v = ZTRY(conn.query_i64(sql, id));
    return v.value_or(0);
}

}  // namespace

Result<std::int64_t> sum_so_ar_receipts(db::Connection& conn, std::int64_t so_id) {
    auto st = ZTRY(conn.prepare(kSoReceiptsSql));
    // All three subqueries share ?1, so this one bind serves them all.
    ZTRY(st.bind(1, so_id));
    if (!ZTRY(st.step())) return std::int64_t{0};
    std::int64_t allocated = ZTRY(st.get_i64(0));
    std::int64_t direct = ZTRY(st.get_i64(1));
    std::int64_t refunds = ZTRY(st.get_i64(2));
    // Refunds above the receipts give 0: 300 allocated plus 200 direct minus 600 refunded is -100,
    // returned as 0.
    return std::max<std::int64_t>(
        0, sub_money_saturating(add_money_saturating(allocated, direct), refunds));
}

Result<std::int64_t> sum_po_ap_payments(db::Connection& conn, std::int64_t po_id) {
    auto st = ZTRY(conn.prepare(kPoPaymentsSql));
    ZTRY(st.bind(1, po_id));
    if (!ZTRY(st.step())) return std::int64_t{0};
    std::int64_t allocated = ZTRY(st.get_i64(0));
    std::int64_t direct = ZTRY(st.get_i64(1));
    // There is no refund term here, unlike the sales order sum.
    return std::max<std::int64_t>(0, add_money_saturating(allocated, direct));
}

Result<std::int64_t> compute_customer_ar_balance(db::Connection& conn, std::int64_t customer_id) {
    std::int64_t delivered = 0;
    {
        auto st = ZTRY(conn.prepare(kDeliveredLinesSql));
        ZTRY(st.bind(1, customer_id));
        while (ZTRY(st.step())) {
            double qty = ZTRY(st.get_f64(0));
            // Written as a negated test so that a NaN quantity is skipped along with zero and
            // negative ones.
            if (!(qty > kZeroQtyEpsilon)) continue;
            double ordered = ZTRY(st.get_f64(1));
            std::int64_t line_total = ZTRY(st.get_i64(2));
            std::int64_t net_price = ZTRY(st.get_i64(3));
            std::int64_t unit_price = ZTRY(st.get_i64(4));
            std::int64_t vat = ZTRY(st.get_i64(5));
            std::int64_t subtotal = ZTRY(st.get_i64(6));
            std::int64_t discount = ZTRY(st.get_i64(7));
            // An order discounted to nothing delivers nothing owed.
            bool excluded = subtotal > 0 && discount >= subtotal;
            std::int64_t value =
                line_value_for_qty(ordered, line_total, net_price, unit_price, qty, excluded);
            // VAT is rounded on each delivered line, not on the total, and a negative rate counts
            // as 0. A value of 1000 at 8 percent adds 1080.
            std::int64_t with_vat = add_money_saturating(
                value, percent_of_amount_rounded(value, std::max<std::int64_t>(vat, 0)));
            delivered = add_money_saturating(delivered, with_vat);
        }
    }
    std::int64_t receipts = ZTRY(single_sum(conn, kCustomerReceiptsSql, customer_id));
    std::int64_t refunds = ZTRY(single_sum(conn, kCustomerRefundsSql, customer_id));
    std::int64_t credit_notes = ZTRY(single_sum(conn, kCustomerCreditNotesSql, customer_id));
    // Not held at 0, unlike the order sums: 1000 delivered, 1200 received, 100 refunded and 50
    // credited gives -150.
    std::int64_t balance = sub_money_saturating(delivered, receipts);
    balance = add_money_saturating(balance, refunds);
    return sub_money_saturating(balance, credit_notes);
}

}  // namespace zarem::b2b
