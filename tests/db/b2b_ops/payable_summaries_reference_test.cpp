/*
 * Builds a full set of supplier payable summaries by a long, direct route and compares it with
 * compute_supplier_ap_summaries on the same database. The reference reads suppliers first, then
 * orders, order lines, receipts, payments and credits, adding each to the supplier's row in `out`
 * or to its open entries in `work`, which share one index. Balances come next and aging last,
 * because aging caps the overdue figure by the balance. The fixture fills a book from a seeded
 * generator, so a seed named in a failure rebuilds the same data. A second test feeds hand-picked
 * amounts that strain the database's own arithmetic.
 */
#include "db/b2b_ops/payable_summaries.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "finance_fixture.h"
#include "db/b2b_ops/common.h"
#include "db/b2b_ops/paid_amounts.h"
#include "db/b2b_ops/po_vat_rates.h"
#include "db/sql_text.h"
#include "models/json_columns.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/text.h"

// The payables computed by the summaries are held to the computation they
// replaced: one statement per figure, the sums left to the database. Both
// run over random books full of the cases that matter (odd spellings,
// voided and offset vouchers, money set against cancelled orders, orders
// without a supplier or with one no longer on file, receipts whose lines do
// not parse) and must give the same summaries, or both fail.
namespace zarem::b2b {
namespace {
namespace reference {


using db::Connection;

using db::joined_sql;

// The newest supplier comes first, and this order becomes the order of the result. expect_same
// compares the two results position by position, so changing the order here makes equal figures
// look different.
constexpr std::string_view kSuppliersSql =
    "SELECT id, name, company_name, payment_terms, bank_bin, bank_account_no, "
    "bank_account_holder FROM suppliers ORDER BY id DESC";
// The status is compared as stored, without trimming. An order whose status is ' cancelled' with a
// leading space therefore still counts as a live order.
constexpr std::string_view kOrdersSql =
    "SELECT id, supplier_id, status, total_amount, order_date, ap_due_date FROM purchase_orders "
    "WHERE supplier_id IS NOT NULL AND status <> 'cancelled'";
// The lines once, for the receipts' rates and for the orders received
// without a receipt (the last three columns; the test of the quantity is the
// database's own comparison).
constexpr std::string_view kOrderLinesSql =
    "SELECT id, po_id, sku, line_total, vat_percent, received_qty > 1e-9, received_qty, unit_cost "
    "FROM purchase_order_items ORDER BY po_id, id";
// The inner join drops a receipt whose order no longer exists. The ordering by date and id also
// matters later: the stable sort in age_payables keeps it for receipts that share both date and
// order.
constexpr std::string_view kReceiptsSql =
    "SELECT gr.po_id, po.supplier_id, gr.receipt_date, po.order_date, po.ap_due_date, "
    "gr.total_received_value, gr.lines_json "
    "FROM goods_receipts gr JOIN purchase_orders po ON po.id = gr.po_id "
    "WHERE po.supplier_id IS NOT NULL AND po.status <> 'cancelled' "
    "ORDER BY gr.receipt_date ASC, gr.id ASC";
// Money given to a cancelled order does not pay the supplier's other debts:
// a voucher naming one counts nothing, and allocations to one are taken off.
constexpr std::string_view kPaymentsPart =
    "SELECT p.partner_id, SUM(MAX(p.amount - COALESCE((SELECT SUM(a.allocated_amount) "
    "FROM payment_allocations a JOIN purchase_orders po ON po.id = a.ref_id "
    "WHERE a.payment_id = p.id AND a.ref_type = 'po' AND po.status = 'cancelled'), 0), 0)) "
    "FROM payment_records p "
    "WHERE p.direction = 'ap' AND p.partner_id IS NOT NULL AND ";
// A voucher that directly names a cancelled order is dropped whole, even when it has allocations.
// One that does not name it loses only the part allocated to cancelled orders: 10 000 000 with 4
// 000 000 so allocated counts 6 000 000. The floor at 0 is applied per voucher, so one that is
// over-allocated cannot eat into another.
constexpr std::string_view kPaymentsEndPart =
    " AND NOT (p.ref_type = 'po' AND EXISTS (SELECT 1 FROM purchase_orders po "
    "WHERE po.id = p.ref_id AND po.status = 'cancelled')) "
    "GROUP BY p.partner_id";
// The rule for which vouchers count is spliced in from one shared constant, here and in both
// halves of the order payments, so the three apply the same rule. The part before it must end in
// "AND " and the part after it must begin with a space.
constexpr std::string_view kPaymentsSql = joined_sql<kPaymentsPart, kVoucherCountsSql, kPaymentsEndPart>;
// The vendor on the ticket takes precedence over the supplier. A 'rtv' ticket counts its credit
// note whatever the closure outcome; other types need the outcome 'vendor_ap_credit'. For those an
// explicit AP credit above 0 wins over the credit note, so a warranty repair with a note of 4 000
// and an AP credit of 300 gives 300. Only the two listed types fall back to the note.
constexpr std::string_view kVendorCreditsSql =
    "SELECT COALESCE(vendor_supplier_id, supplier_id), "
    "SUM(CASE WHEN ticket_type = 'rtv' THEN credit_note_amount "
    "WHEN vendor_ap_credit_amount > 0 THEN vendor_ap_credit_amount "
    "WHEN ticket_type IN ('warranty_repair', 'hot_swap') THEN credit_note_amount "
    "ELSE 0 END) "
    "FROM rma_tickets WHERE status <> 'cancelled' "
    "AND (ticket_type = 'rtv' OR closure_outcome = 'vendor_ap_credit') "
    "AND COALESCE(vendor_supplier_id, supplier_id) IS NOT NULL "
    "GROUP BY COALESCE(vendor_supplier_id, supplier_id)";
// First half of the union: a voucher split by allocations pays each order the amount allocated to
// it, not the voucher's full amount.
constexpr std::string_view kOrderAllocationsPart =
    "SELECT partner_id, po_id, SUM(amount) FROM ("
    "SELECT p.partner_id AS partner_id, a.ref_id AS po_id, a.allocated_amount AS amount "
    "FROM payment_allocations a JOIN payment_records p ON p.id = a.payment_id "
    "JOIN purchase_orders po ON po.id = a.ref_id "
    "WHERE p.direction = 'ap' AND ";
// Ends the first half and opens the second, where a voucher without allocations pays the order it
// names with its whole amount.
constexpr std::string_view kOrderDirectPart =
    " AND LOWER(TRIM(a.ref_type)) IN ('po', 'purchase_order') AND po.status <> 'cancelled' "
    "UNION ALL "
    "SELECT p.partner_id, p.ref_id, p.amount FROM payment_records p "
    "JOIN purchase_orders po ON po.id = p.ref_id "
    "WHERE p.direction = 'ap' AND ";
// NOT EXISTS keeps the halves apart: a voucher with any allocation is taken from its allocations
// alone, otherwise it would be counted twice. SQLite's one-argument TRIM strips spaces but not
// tabs, so ' purchase_order ' matches and a 'po' with a tab does not. The final ordering fixes
// which order draws on the supplier's pool first when the pool is too small for all of them.
constexpr std::string_view kOrderPaymentsEndPart =
    " AND LOWER(TRIM(p.ref_type)) IN ('po', 'purchase_order') AND p.ref_id > 0 "
    "AND NOT EXISTS (SELECT 1 FROM payment_allocations a0 WHERE a0.payment_id = p.id) "
    "AND po.status <> 'cancelled'"
    ") WHERE partner_id IS NOT NULL GROUP BY partner_id, po_id "
    "ORDER BY partner_id ASC, po_id ASC";
constexpr std::string_view kOrderPaymentsSql =
    joined_sql<kOrderAllocationsPart, kVoucherCountsSql, kOrderDirectPart, kVoucherCountsSql, kOrderPaymentsEndPart>;

// Kept only for orders whose supplier is on file; the orders received without a receipt take their
// supplier and dates from here.
struct OrderInfo {
    std::int64_t supplier_id = 0;
    std::string order_date;
    std::string ap_due_date;
};

// One debt to be settled: a goods receipt, or a whole order that was received without one.
// open_amount starts as the value with VAT and is reduced by age_payables as money is set against
// it.
struct PayableEntry {
    std::string date;
    std::string due_date;
    std::int64_t po_id = 0;
    std::int64_t open_amount = 0;
};

// The sum of what one supplier's vouchers pay towards one order. Sums of 0 or less are not stored.
struct OrderPayment {
    std::int64_t po_id = 0;
    std::int64_t amount = 0;
};

// A received line of an order the summaries count, kept until the receipts
// tell whether its order was received through them.
struct ReceivedLine {
    std::int64_t po_id = 0;
    double qty = 0.0;
    // May be negative as stored; it is raised to 0 when the line is valued.
    std::int64_t cost = 0;
    std::int32_t percent = 0;
};

// Holds the inputs of age_payables for one supplier, at the same index as that supplier's summary
// in `out`.
struct SupplierWork {
    std::vector<PayableEntry> entries;
    std::vector<OrderPayment> order_payments;
};

// Brings a stored rate into 0..100: -3 becomes 0 and 120 becomes 100. It is applied when the lines
// are read, so the pricing of receipts and of received lines sees the same rate.
std::int32_t clamp_percent(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 100));
}

// The VAT is rounded on its own and then added, so 300 000 at 10 gives 330 000. The addition
// saturates instead of overflowing.
std::int64_t with_vat(std::int64_t value, std::int32_t percent) {
    return add_money_saturating(value, percent_of_amount_rounded(value, percent));
}

// Takes the first text that is not blank after trimming, and today if both are blank. It does not
// check that the text is a date: "không rõ" is returned as it stands, and its age is dealt with in
// age_payables.
std::string date_or(std::string_view primary, std::string_view secondary, std::string_view today) {
    std::string a = trim_text(primary);
    if (!a.empty()) return a;
    std::string b = trim_text(secondary);
    if (!b.empty()) return b;
    return std::string(today);
}

// Days 0 to 30 go to the first bucket, 31 to 60 to the second and 61 onwards to the last. The
// caller raises negative ages to 0 beforehand.
void add_to_bucket(SupplierApSummary& s, std::int64_t days, std::int64_t amount) {
    std::int64_t& bucket = days < 31 ? s.bucket_0_30 : days < 61 ? s.bucket_31_60 : s.bucket_over_60;
    bucket = add_money_saturating(bucket, amount);
}

// Payments made for an order settle that order's receipts first, oldest
// first, as far as the supplier's payments reach; what is left of them and
// the vendor credits then settle the oldest open receipts. What stays open
// is aged by its receipt date and is overdue past its AP due date.
void age_payables(SupplierApSummary& s, SupplierWork& w, std::string_view today) {
    // Without entries there is nothing to age, so the buckets, overdue_ap and open_by_po keep
    // their initial values.
    if (w.entries.empty()) return;
    // Dates are compared as text, which is chronological for the YYYY-MM-DD form. The order id
    // breaks ties, and stability keeps the order in which receipts were read when both are equal.
    std::stable_sort(w.entries.begin(), w.entries.end(),
                     [](const PayableEntry& a, const PayableEntry& b) {
                         if (a.date != b.date) return a.date < b.date;
                         return a.po_id < b.po_id;
                     });
    // Stores positions in the sorted vector, so it must be built after the sort. Within one order
    // the positions ascend, which is what makes its oldest receipt get paid first below.
    std::unordered_map<std::int64_t, std::vector<std::size_t>> by_order;
    for (std::size_t i = 0; i < w.entries.size(); ++i) by_order[w.entries[i].po_id].push_back(i);

    std::int64_t pool = 0;
    // The supplier's counted payments are the ceiling for the order payments. If the orders claim
    // 1 000 000 but total_paid_ap is 400 000, only 400 000 is set against them.
    if (s.total_paid_ap > 0) {
        pool = s.total_paid_ap;
        for (const auto& payment : w.order_payments) {
            if (pool <= 0) break;
            auto it = by_order.find(payment.po_id);
            // A payment for an order with no open entry takes nothing from the pool, so that money
            // remains for the supplier's oldest receipts.
            if (it == by_order.end()) continue;
            std::int64_t left = std::min(payment.amount, pool);
            for (std::size_t i : it->second) {
                if (left <= 0) break;
                const std::int64_t take = std::min(left, w.entries[i].open_amount);
                if (take <= 0) continue;
                // All three figures move together: the entry, what this order may still take and
                // the supplier's pool. Whatever is left of `left` after the loop was never taken
                // from the pool and is spent in the second pass.
                w.entries[i].open_amount -= take;
                left -= take;
                pool -= take;
            }
        }
    }
    // Credits join only after the order payments are placed, so they cannot stretch the ceiling
    // those payments have. A negative credit total is ignored rather than taken out of the pool.
    pool = add_money_saturating(pool, std::max<std::int64_t>(s.total_vendor_credits, 0));

    std::int64_t overdue = 0;
    for (auto& e : w.entries) {
        // The entries are still sorted by date, so the common pool clears the oldest first. A pool
        // of 1 500 000 against three entries of 1 000 000 closes the first and leaves 500 000 open
        // on the second.
        const std::int64_t take = std::min(pool, e.open_amount);
        if (take > 0) {
            e.open_amount -= take;
            pool -= take;
        }
        if (e.open_amount <= 0) continue;
        const std::string due = trim_text(e.due_date);
        // A strict comparison of texts: an amount due today is not overdue, and one with a blank
        // due date never is.
        if (!due.empty() && due < today) overdue = add_money_saturating(overdue, e.open_amount);
        // A date that cannot be measured counts as age 0, and one in the future gives a negative
        // age that is raised to 0. Both land in the first bucket, so no open amount drops out of
        // the buckets.
        const std::int64_t days = days_between_date_texts(e.date, today).value_or(0);
        add_to_bucket(s, std::max<std::int64_t>(days, 0), e.open_amount);
        // What stays open, summed per order.
        auto at = std::find_if(s.open_by_po.begin(), s.open_by_po.end(),
                               [&](const PoLedgerOpen& o) { return o.po_id == e.po_id; });
        // Several receipts of one order are merged into one row, and an order that is fully
        // settled gets none.
        if (at == s.open_by_po.end()) s.open_by_po.push_back({e.po_id, e.open_amount});
        else at->open = add_money_saturating(at->open, e.open_amount);
    }
    // Needs s.outstanding_ap to be set already; called earlier, it would cap the overdue amount at
    // the field's initial value.
    s.overdue_ap = std::min(overdue, s.outstanding_ap);
    // Rows were added in order of age; sorting by order id gives the list one fixed order for
    // comparison.
    std::sort(s.open_by_po.begin(), s.open_by_po.end(),
              [](const PoLedgerOpen& a, const PoLedgerOpen& b) { return a.po_id < b.po_id; });
}

// The database lock is held until the function returns, so the statements all read the same book.
// A read that fails under ZTRY ends the whole computation with an error instead of giving partial
// summaries, and expect_same compares that outcome too.
Result<std::vector<SupplierApSummary>> reference_ap_summaries(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    Connection& conn = *db;
    // Read once, so fallback dates, ages and overdue checks use the same day throughout.
    const std::string today = today_date_text();

    std::vector<SupplierApSummary> out;
    std::unordered_map<std::int64_t, std::size_t> index;
    {
        auto st = ZTRY(conn.prepare(kSuppliersSql));
        while (ZTRY(st.step())) {
            SupplierApSummary s;
            s.supplier_id = ZTRY(st.get_i64(0));
            s.name = ZTRY(st.get_text(1));
            s.company_name = ZTRY(st.get_text(2));
            s.payment_terms = ZTRY(st.get_text(3));
            s.bank_bin = st.text_or(4);
            s.bank_account_no = st.text_or(5);
            s.bank_account_holder = st.text_or(6);
            // Maps a supplier id to its position in `out`. `work` is sized only after this loop,
            // which gives both vectors the same positions.
            index.emplace(s.supplier_id, out.size());
            out.push_back(std::move(s));
        }
    }
    std::vector<SupplierWork> work(out.size());
    // Returns nothing for a supplier that is not on file; the callers then skip the row, usually
    // after reading its columns.
    auto supplier = [&](std::int64_t id) -> std::optional<std::size_t> {
        auto it = index.find(id);
        if (it == index.end()) return std::nullopt;
        return it->second;
    };

    std::unordered_map<std::int64_t, OrderInfo> orders;
    // Every order the statement gives, its supplier on file or not: their
    // received lines are read (and must be readable) either way.
    std::unordered_set<std::int64_t> listed_orders;
    {
        auto st = ZTRY(conn.prepare(kOrdersSql));
        while (ZTRY(st.step())) {
            // The columns are read before the supplier is looked up, so an unreadable order fails
            // the run even when its supplier is gone.
            const std::int64_t id = ZTRY(st.get_i64(0));
            const std::int64_t supplier_id = ZTRY(st.get_i64(1));
            const std::string status = ZTRY(st.get_text(2));
            const std::int64_t total = ZTRY(st.get_i64(3));
            OrderInfo info{supplier_id, ZTRY(st.get_text(4)), ZTRY(st.get_text(5))};
            listed_orders.insert(id);
            auto s = supplier(supplier_id);
            if (!s) continue;
            SupplierApSummary& sum = out[*s];
            sum.po_count += 1;
            // An odd spelling such as 'Cancelled' that passes the statement adds to the count and
            // the value of the orders, but not to the open ones.
            if (status == "draft" || status == "ordered" || status == "partially_received")
                sum.open_po_count += 1;
            sum.total_po_value = add_money_saturating(sum.total_po_value, total);
            orders.emplace(id, std::move(info));
        }
    }

    // A receipt is priced with its order's line rates exactly as the order's
    // own figures price it; the rates are built once per order with receipts.
    std::unordered_map<std::int64_t, std::vector<PurchaseOrderItem>> lines_by_order;
    std::vector<ReceivedLine> received_lines;
    {
        auto st = ZTRY(conn.prepare(kOrderLinesSql));
        while (ZTRY(st.step())) {
            PurchaseOrderItem line;
            line.id = ZTRY(st.get_i64(0));
            line.po_id = ZTRY(st.get_i64(1));
            line.sku = st.text_or(2);
            line.line_total = st.i64_or(3, 0);
            line.vat_percent = clamp_percent(st.i64_or(4, 0));
            // Only the counted orders' received lines, read as strictly as ever.
            if (st.i64_or(5, 0) != 0 && listed_orders.contains(line.po_id)) {
                ReceivedLine r;
                r.po_id = line.po_id;
                r.qty = ZTRY(st.get_f64(6));
                r.cost = ZTRY(st.get_i64(7));
                r.percent = line.vat_percent;
                received_lines.push_back(r);
            }
            // Lines are kept whether received or not, because the order's VAT rates are built from
            // all of them. `line` is moved from here, so the received line has to be copied out
            // before this.
            lines_by_order[line.po_id].push_back(std::move(line));
        }
    }
    std::unordered_map<std::int64_t, PoVatRates> rates_by_order;
    // An order without lines gets default rates. The returned reference stays valid when later
    // orders are added, since an unordered_map does not move its elements on rehashing.
    auto rates_of = [&](std::int64_t po_id) -> const PoVatRates& {
        auto it = rates_by_order.find(po_id);
        if (it != rates_by_order.end()) return it->second;
        auto lines = lines_by_order.find(po_id);
        PoVatRates rates = lines == lines_by_order.end() ? PoVatRates{} : po_vat_rates(lines->second);
        return rates_by_order.emplace(po_id, std::move(rates)).first->second;
    };

    std::unordered_set<std::int64_t> orders_with_receipts;
    {
        auto st = ZTRY(conn.prepare(kReceiptsSql));
        while (ZTRY(st.step())) {
            const std::int64_t po_id = ZTRY(st.get_i64(0));
            const std::int64_t supplier_id = ZTRY(st.get_i64(1));
            const std::string receipt_date = ZTRY(st.get_text(2));
            const std::string order_date = ZTRY(st.get_text(3));
            const std::string due_date = ZTRY(st.get_text(4));
            const std::int64_t total_value = ZTRY(st.get_i64(5));
            const std::string lines_json = st.text_or(6);
            // Recorded before the checks on supplier and amount. An order whose receipt turns out
            // to be worth nothing still has a receipt, and must not be valued a second time from
            // its received lines.
            orders_with_receipts.insert(po_id);
            auto s = supplier(supplier_id);
            if (!s) continue;
            GoodsReceipt receipt;
            receipt.lines_json = lines_json;
            receipt.total_received_value = total_value;
            const std::int64_t amount = goods_receipt_value_with_vat(rates_of(po_id), receipt);
            // A receipt worth nothing adds neither value nor an entry to age.
            if (amount <= 0) continue;
            out[*s].total_received_value = add_money_saturating(out[*s].total_received_value, amount);
            work[*s].entries.push_back(
                {date_or(receipt_date, order_date, today), due_date, po_id, amount});
        }
    }

    {
        // Orders received without any goods receipt (older data, imports):
        // their received lines at cost with VAT, dated with the order.
        std::map<std::int64_t, std::int64_t> received_by_order;
        for (const ReceivedLine& line : received_lines) {
            const std::int64_t po_id = line.po_id;
            const double qty = line.qty;
            const std::int64_t cost = line.cost;
            const std::int32_t percent = line.percent;
            if (orders_with_receipts.contains(po_id)) continue;
            // Each line is rounded before its VAT is added, and a cost below 1 counts as 0. A
            // quantity of 2.5 at 100 001 is 250 002.5, which rounds to 250 003.
            const std::int64_t value =
                round_money(qty * static_cast<double>(cost < 1 ? 0 : cost));
            const std::int64_t amount = with_vat(value, percent);
            if (amount > 0) {
                std::int64_t& total = received_by_order[po_id];
                total = add_money_saturating(total, amount);
            }
        }
        for (const auto& [po_id, amount] : received_by_order) {
            auto order = orders.find(po_id);
            // `orders` holds only orders whose supplier is on file, so the others are dropped here
            // although their lines had to be readable.
            if (amount <= 0 || order == orders.end()) continue;
            auto s = supplier(order->second.supplier_id);
            if (!s) continue;
            out[*s].total_received_value = add_money_saturating(out[*s].total_received_value, amount);
            work[*s].entries.push_back({date_or(order->second.order_date, "", today),
                                        order->second.ap_due_date, po_id, amount});
        }
    }

    {
        auto st = ZTRY(conn.prepare(kPaymentsSql));
        while (ZTRY(st.step())) {
            auto s = supplier(ZTRY(st.get_i64(0)));
            // Read before the supplier is tested, so a sum that cannot be read fails the run for a
            // partner not on file as well.
            const std::int64_t sum = ZTRY(st.get_i64(1));
            if (s) out[*s].total_paid_ap = sum;
        }
    }
    {
        auto st = ZTRY(conn.prepare(kVendorCreditsSql));
        while (ZTRY(st.step())) {
            auto s = supplier(ZTRY(st.get_i64(0)));
            const std::int64_t sum = ZTRY(st.get_i64(1));
            if (s) out[*s].total_vendor_credits = sum;
        }
    }
    {
        auto st = ZTRY(conn.prepare(kOrderPaymentsSql));
        while (ZTRY(st.step())) {
            auto s = supplier(ZTRY(st.get_i64(0)));
            const std::int64_t po_id = ZTRY(st.get_i64(1));
            const std::int64_t sum = ZTRY(st.get_i64(2));
            if (s && sum > 0) work[*s].order_payments.push_back({po_id, sum});
        }
    }

    for (std::size_t i = 0; i < out.size(); ++i) {
        SupplierApSummary& s = out[i];
        // The balance is split by sign, so at most one of the two figures is above 0. With 2 231
        // 250 received, nothing paid and 12 500 000 in credits it is -10 268 750: outstanding_ap
        // is 0 and credit_balance 10 268 750.
        const std::int64_t balance = sub_money_saturating(
            sub_money_saturating(s.total_received_value, s.total_paid_ap), s.total_vendor_credits);
        s.outstanding_ap = std::max<std::int64_t>(balance, 0);
        s.credit_balance = balance < 0 ? sub_money_saturating(0, balance) : 0;
        age_payables(s, work[i], today);
    }
    return out;
}

}  // namespace reference

using test_support::FinanceTest;

// Generates books from a seed and checks both computations on them. The generator is the only
// state carried between helpers, so adding, removing or reordering a draw changes the book that
// each seed stands for.
class PayableSummariesAgainstReference : public FinanceTest {
protected:
    std::mt19937_64 rng;

    // The list must not be empty, or size() - 1 wraps around. The result refers into `v`; when a
    // temporary list is passed it lives only to the end of the full expression, so callers copy
    // the value at once.
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
    }
    // Both ends are included.
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
    }
    bool chance(int percent) { return between(1, 100) <= percent; }
    // About one date in ten is blank or not a real date. The rest stop at day 28, so they exist in
    // each of the three months.
    std::string date() {
        if (chance(10)) return pick(std::vector<std::string>{"", "   ", "không rõ", "2025-13-40"});
        return fmt::format("2025-{:02}-{:02}", between(1, 3), between(1, 28));
    }

    // Rows that refer to others go first: allocations before vouchers, receipts and lines before
    // orders, suppliers last. Foreign keys are on again after build_book, so the order counts.
    void clear() {
        exec("DELETE FROM payment_allocations; DELETE FROM payment_records; DELETE FROM rma_tickets; "
             "DELETE FROM goods_receipts; DELETE FROM purchase_order_items; DELETE FROM purchase_orders; "
             "DELETE FROM suppliers;");
    }

    // A book of a few suppliers, built from the seed.
    void build_book() {
        // Orders of suppliers no longer on file and receipts of deleted
        // orders are what an older or hand-mended file may hold.
        exec("PRAGMA foreign_keys = OFF");
        std::vector<std::int64_t> suppliers;
        for (int i = 0; i < 5; ++i) {
            suppliers.push_back(insert(
                "INSERT INTO suppliers (name, company_name, payment_terms, bank_bin) VALUES (?1, ?2, ?3, ?4)",
                fmt::format("NCC {}", i), chance(50) ? fmt::format("Công ty {}", i) : std::string(),
                std::string("30 ngày"), std::string(chance(50) ? "970436" : "")));
        }
        // Lies beyond the ids just inserted, so it names a supplier that is not on file.
        const std::int64_t gone_supplier = suppliers.back() + 100;
        const std::vector<std::string> statuses = {"draft", "ordered", "partially_received", "received",
                                                   "closed", "cancelled", "Cancelled", " cancelled"};
        const std::vector<std::string> skus = {"SKU-A", " sku-a ", "SKU-B", "", "sku-c"};
        std::vector<std::int64_t> orders;
        std::vector<std::vector<std::int64_t>> order_lines;
        const int order_count = static_cast<int>(between(5, 30));
        for (int i = 0; i < order_count; ++i) {
            test_support::PurchaseOrderRow o;
            // About 85% of orders get a supplier on file; the remaining 15% are split between the
            // missing supplier and none at all.
            if (chance(85)) o.supplier_id = pick(suppliers);
            else if (chance(50)) o.supplier_id = gone_supplier;
            o.status = pick(statuses);
            o.order_date = date();
            // Roughly 30% have no due date and 14% the fixed day 2025-03-07; the others are drawn
            // like any other date.
            o.ap_due_date = chance(30) ? std::string() : chance(20) ? std::string("2025-03-07") : date();
            o.total_amount = between(0, 5) * 1'000'000;
            const std::int64_t po = add_po(o);
            orders.push_back(po);
            std::vector<std::int64_t> lines;
            const int line_count = static_cast<int>(between(0, 4));
            for (int l = 0; l < line_count; ++l) {
                test_support::PurchaseLineRow line;
                line.sku = pick(skus);
                // 1e-12 is above 0 but below the 1e-9 the statement asks for, so such a line must
                // count as not received.
                line.received_qty = pick(std::vector<double>{0, 0, 1, 2.5, 1e-12});
                line.unit_cost = pick(std::vector<std::int64_t>{0, -5, 100'001, 250'000});
                line.line_total = pick(std::vector<std::int64_t>{0, -100, 1'000'000, 3'000'000});
                line.vat_percent = static_cast<std::int32_t>(pick(std::vector<std::int64_t>{0, 5, 8, 10, -3, 120}));
                lines.push_back(add_po_line(po, line));
            }
            order_lines.push_back(lines);
        }
        // Receipts: snapshots naming the order's lines (or none of them), an
        // empty list, text that does not parse.
        for (std::size_t i = 0; i < orders.size(); ++i) {
            // About 40% of orders get no receipt, which leaves them to be valued from their
            // received lines.
            const int receipts = chance(60) ? static_cast<int>(between(1, 3)) : 0;
            for (int r = 0; r < receipts; ++r) {
                std::string json;
                const int kind = static_cast<int>(between(0, 9));
                if (kind == 0) json = "[]";
                else if (kind == 1) json = "{not json";
                else if (kind == 2) json = "";
                else {
                    std::vector<GoodsReceiptLineSnapshot> snapshot;
                    const int n = static_cast<int>(between(1, 3));
                    for (int k = 0; k < n; ++k) {
                        GoodsReceiptLineSnapshot s;
                        // The id 999'999 stands for no line of the order, so the rate has to be
                        // found by other means than the line id.
                        s.po_item_id = !order_lines[i].empty() && chance(70) ? pick(order_lines[i]) : 999'999;
                        s.sku = pick(skus);
                        s.item_name = "Vật tư";
                        s.received_qty = pick(std::vector<double>{0, 1, 2, 0.5});
                        s.unit_cost = pick(std::vector<std::int64_t>{0, 100'000, 333'333});
                        s.line_value = pick(std::vector<std::int64_t>{0, 0, 500'000, 1'234'567});
                        snapshot.push_back(s);
                    }
                    json = serialize_goods_receipt_lines_json(snapshot);
                }
                add_receipt(orders[i], date(), between(0, 3) * 700'000, json);
            }
        }
        if (chance(30)) add_receipt(orders.back() + 50, "2025-02-01", 900'000, "[]");  // no such order

        // Vouchers, some split over orders by allocations.
        const std::vector<std::string> ref_types = {"po", "PO", " purchase_order ", "Purchase_Order", "\tpo",
                                                    "multi", "supplier", "so"};
        const std::vector<std::string> methods = {"bank_transfer", "cash", "offset", "Offset", "CN_OFFSET", ""};
        const std::vector<std::string> voucher_statuses = {"posted", "posted", "posted", "voided", " Voided ", "draft"};
        const int voucher_count = static_cast<int>(between(0, 40));
        for (int i = 0; i < voucher_count; ++i) {
            test_support::VoucherRow v;
            v.direction = chance(85) ? "ap" : pick(std::vector<std::string>{"ar", "expense", "AP"});
            v.ref_type = pick(ref_types);
            v.ref_id = chance(80) ? pick(orders) : pick(std::vector<std::int64_t>{0, -1, 999'999});
            if (chance(90)) v.partner_id = chance(10) ? gone_supplier : pick(suppliers);
            v.amount = pick(std::vector<std::int64_t>{0, 500'000, 1'000'000, 2'500'000, 10'000'000});
            v.method = pick(methods);
            v.status = pick(voucher_statuses);
            const std::int64_t id = add_voucher(v);
            // The orders are drawn independently, so one voucher may allocate to the same order
            // twice, to a cancelled one, or more than its own amount.
            if (chance(35)) {
                const int n = static_cast<int>(between(1, 3));
                for (int k = 0; k < n; ++k)
                    add_allocation(id, pick(std::vector<std::string>{"po", "po", "PO", " purchase_order", "PURCHASE_ORDER ", "po\t", "so"}),
                                   chance(90) ? pick(orders) : 999'999,
                                   pick(std::vector<std::int64_t>{0, 300'000, 1'000'000, 4'000'000}));
            }
        }
        // Vendor credits.
        const int tickets = static_cast<int>(between(0, 5));
        for (int i = 0; i < tickets; ++i) {
            insert("INSERT INTO rma_tickets (rma_code, ticket_type, status, closure_outcome, "
                   "credit_note_amount, vendor_ap_credit_amount, supplier_id, vendor_supplier_id) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                   fresh_code("RMA-R-"),
                   pick(std::vector<std::string>{"rtv", "warranty_repair", "hot_swap", "sales_return_defective"}),
                   pick(std::vector<std::string>{"closed", "cancelled", "open"}),
                   pick(std::vector<std::string>{"", "vendor_ap_credit", "repaired"}), between(0, 3) * 500'000,
                   between(0, 2) * 200'000, pick(suppliers),
                   chance(30) ? std::optional<std::int64_t>(pick(suppliers)) : std::nullopt);
        }
        exec("PRAGMA foreign_keys = ON");
    }

    // Both computations must succeed, or both fail; the error messages themselves are not
    // compared. When only one fails, the message of that one is printed. The ASSERT macros leave
    // just this function, so a caller that must stop has to test for failure itself.
    void expect_same(const std::string& what) {
        auto fast = compute_supplier_ap_summaries(shared);
        auto plain = reference::reference_ap_summaries(shared);
        ASSERT_EQ(fast.has_value(), plain.has_value())
            << what << ": " << (fast ? plain.error().message : fast.error().message);
        if (!fast) return;
        ASSERT_EQ(fast->size(), plain->size()) << what;
        for (std::size_t i = 0; i < fast->size(); ++i) {
            const SupplierApSummary& a = (*fast)[i];
            const SupplierApSummary& b = (*plain)[i];
            EXPECT_EQ(a, b) << what << ", supplier " << b.supplier_id << ": received " << a.total_received_value
                            << " / " << b.total_received_value << ", paid " << a.total_paid_ap << " / "
                            << b.total_paid_ap << ", overdue " << a.overdue_ap << " / " << b.overdue_ap
                            << ", buckets " << a.bucket_0_30 << "," << a.bucket_31_60 << ","
                            << a.bucket_over_60 << " / " << b.bucket_0_30 << "," << b.bucket_31_60 << ","
                            << b.bucket_over_60;
        }
    }
};

TEST_F(PayableSummariesAgainstReference, RandomBooks) {
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        rng.seed(seed);
        clear();
        build_book();
        expect_same("seed " + std::to_string(seed));
        // Stops at the first book that differs, before clear() wipes it and further seeds bury its
        // output.
        if (HasFailure()) return;
    }
}

// Amounts that are not plain whole numbers are summed by the database, with
// its figures and its errors.
TEST_F(PayableSummariesAgainstReference, AmountsThatAreNotWholeNumbers) {
    struct Case {
        const char* name;
        // Put into the statement as SQL text rather than bound, so that fractions and quoted text
        // reach the column as such.
        const char* amount;             // SQL literal of the voucher
        const char* cancelled_allocation;  // SQL literal allocated to a cancelled order, or null
    };
    const std::vector<Case> cases = {
        {"a fraction of a đồng", "1000.5", nullptr},
        {"a fraction taken off whole", "0.5", "1"},
        {"text", "'nhiều'", nullptr},
        {"two amounts that overflow together", "9000000000000000000", nullptr},
        {"an allocation that is text", "1000", "'abc'"},
        {"a whole amount", "1000", "400"},
    };
    // Each case has two equal vouchers. Two of 9 000 000 000 000 000 000 fit a 64-bit integer
    // singly but not summed. With 0.5 less an allocation of 1, each voucher is floored at 0. The
    // whole amount gives 1 000 - 400 = 600 twice, so 1 200.
    for (const auto& c : cases) {
        clear();
        const std::int64_t supplier = add_supplier("NCC");
        test_support::PurchaseOrderRow o;
        o.supplier_id = supplier;
        o.status = "cancelled";
        const std::int64_t cancelled = add_po(o);
        o.status = "received";
        const std::int64_t open = add_po(o);
        add_receipt(open, "2025-02-01", 5'000'000, "[]");
        for (int i = 0; i < 2; ++i) {
            const std::int64_t id = insert(fmt::format(
                "INSERT INTO payment_records (direction, ref_type, ref_id, partner_id, amount) "
                "VALUES ('ap', 'multi', 0, ?1, {})", c.amount), supplier);
            if (c.cancelled_allocation)
                exec(fmt::format("INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) "
                                 "VALUES ({}, 'po', {}, {})", id, cancelled, c.cancelled_allocation));
            // Both vouchers also pay 100 to the live order, so the statement for order payments
            // has rows to return in every case.
            exec(fmt::format("INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) "
                             "VALUES ({}, 'po', {}, 100)", id, open));
        }
        expect_same(c.name);
    }
}

}  // namespace
}  // namespace zarem::b2b
