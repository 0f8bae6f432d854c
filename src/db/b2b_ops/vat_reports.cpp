/*
 * Adds up output and input VAT for a range of days and groups the receipts of one purchase order.
 * Dates are filtered here through date_prefix_in_range, not in SQL, and money is added with
 * saturation. build_profit_vat_report takes the lock once and hands its connection to
 * compute_purchase_input_vat, which locks nothing itself, so both sides of the report are read
 * under the same lock. That function loads the rates of the order lines first, then prices the
 * receipts with them, and last adds orders that have no receipt. Grouping by batch works on the
 * list that list_goods_receipts returns.
 */
#include "db/b2b_ops/vat_reports.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "db/b2b_ops/common.h"
#include "db/business_records.h"
#include "db/row_reads.h"
#include "db/sql_text.h"
#include "models/json_columns.h"
#include "models/money.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

using db::Connection;

// 128 bits, because a 64-bit amount times a rate of up to 100 can overflow 64 bits before the
// division brings it down again.
__extension__ typedef __int128 i128;

// output_vat_of_row reads these columns by position, so a change of order here must be made there
// too. The subtotal and discount belong to the order and repeat on each of its lines.
constexpr std::string_view kDeliveredLinesSql =
    "SELECT dn.delivery_date, dni.delivered_qty, dni.returned_qty, "
    "soi.ordered_qty, soi.line_total, soi.net_unit_price, soi.unit_price, "
    "soi.vat_percent, so.subtotal, so.discount_amount "
    "FROM delivery_note_items dni "
    "INNER JOIN delivery_notes dn ON dn.id = dni.dn_id "
    "INNER JOIN sales_order_items soi ON soi.id = dni.so_item_id "
    "INNER JOIN sales_orders so ON so.id = dn.so_id "
    "WHERE dn.status IN ('delivered', 'invoiced') AND so.status <> 'cancelled'";
// A ticket is dated by the day it was sent to the vendor, or by its creation when that is blank.
// The order of the CASE matters: an 'rtv' ticket takes the credit note amount even when an AP
// credit is also set, while the others prefer the AP credit. A ticket that reaches ELSE gives 0
// and is skipped by the reader. The LEFT JOIN keeps tickets without a known supplier, at 10
// percent.
constexpr std::string_view kVendorCreditsSql =
    "SELECT COALESCE(NULLIF(TRIM(r.vendor_sent_date), ''), r.created_at) AS rma_date, "
    "CASE WHEN r.ticket_type = 'rtv' THEN r.credit_note_amount "
    "WHEN r.vendor_ap_credit_amount > 0 THEN r.vendor_ap_credit_amount "
    "WHEN r.ticket_type IN ('warranty_repair', 'hot_swap') THEN r.credit_note_amount "
    "ELSE 0 END AS gross_credit, "
    "COALESCE(sup.default_vat_percent, 10) AS vat_pct "
    "FROM rma_tickets r "
    "LEFT JOIN suppliers sup ON sup.id = COALESCE(r.vendor_supplier_id, r.supplier_id) "
    "WHERE r.status <> 'cancelled' "
    "AND (r.ticket_type = 'rtv' OR r.closure_outcome = 'vendor_ap_credit')";
// Read whole and once, so that pricing a receipt line needs no query of its own.
constexpr std::string_view kOrderLineRatesSql =
    "SELECT id, po_id, sku, line_total, vat_percent FROM purchase_order_items";
constexpr std::string_view kReceiptsSql =
    "SELECT grn.po_id, grn.receipt_date, grn.lines_json, grn.total_received_value, "
    "COALESCE(po.vendor_invoice_no, '') "
    "FROM goods_receipts grn INNER JOIN purchase_orders po ON po.id = grn.po_id "
    "WHERE po.status <> 'cancelled'";
// These lines have no receipt to date them, so the order date stands in for the day of arrival.
constexpr std::string_view kReceivedWithoutReceiptSql =
    "SELECT poi.po_id, po.order_date, poi.received_qty, poi.unit_cost, poi.vat_percent "
    "FROM purchase_order_items poi INNER JOIN purchase_orders po ON po.id = poi.po_id "
    "WHERE po.status <> 'cancelled' AND poi.received_qty > 1e-9";

namespace sql_parts {
// group_goods_receipts_by_batch reverses this order to get the oldest first; changing it would
// change the group order and the date each group reports.
inline constexpr std::string_view kReceiptsOfOrder =
    " FROM goods_receipts WHERE po_id = ?1 ORDER BY id DESC";
}  // namespace sql_parts
constexpr std::string_view kReceiptsOfOrderSql =
    db::joined_sql<db::sql::kSelect, db::kGoodsReceiptColumns, sql_parts::kReceiptsOfOrder>;

// A negative rate counts as 0 and one above 100 as 100, so a bad rate can neither turn VAT
// negative nor exceed the value itself.
std::int64_t clamp_rate(std::int64_t rate) { return std::clamp<std::int64_t>(rate, 0, 100); }

// Rounds the VAT of this one value before adding it. A total is therefore a sum of rounded amounts
// and can differ slightly from the VAT of the summed values.
std::int64_t add_vat(std::int64_t total, std::int64_t value, std::int64_t rate) {
    return add_money_saturating(total, percent_of_amount_rounded(value, clamp_rate(rate)));
}

// The leading day of a trimmed text: its first ten bytes when they end on a
// character boundary, else the whole text.
std::string leading_day(std::string_view text) {
    std::string t = trim_text(text);
    if (t.size() < 10) return t;
    // A byte of the form 10xxxxxx continues a UTF-8 character, so cutting in front of it would
    // split that character. "2026-03-31T08:00" has 'T' there and gives "2026-03-31".
    if (t.size() == 10 || (static_cast<unsigned char>(t[10]) & 0xC0) != 0x80) return t.substr(0, 10);
    return t;
}

struct RateSums {
    double weighted = 0.0;  // sum of rate x line_total
    double total = 0.0;     // sum of line_total
};

// The mean rate of an order weighted by line value: lines of 1,000,000 at 10 and 3,000,000 at 8
// give 34,000,000 / 4,000,000 = 8.5. An order without lines of positive value gives 0.
double average_rate(const std::unordered_map<std::int64_t, RateSums>& sums, std::int64_t po_id) {
    auto it = sums.find(po_id);
    if (it == sums.end() || !(it->second.total > 1e-6)) return 0.0;
    return it->second.weighted / it->second.total;
}

// Output VAT of one delivered line: its value for the quantity delivered
// net of returns, at the line's rate.
Result<std::int64_t> output_vat_of_row(const db::Statement& st, std::string_view from,
                                       std::string_view to) {
    const std::string date = ZTRY(st.get_text(0));
    if (!date_prefix_in_range(from, to, date)) return 0;
    const double delivered = ZTRY(st.get_f64(1));
    const double returned = ZTRY(st.get_f64(2));
    // Returns beyond the delivered quantity count as nothing delivered, not as negative VAT.
    const double net = std::max(delivered - returned, 0.0);
    if (!(net > kZeroQtyEpsilon)) return 0;
    const double ordered = ZTRY(st.get_f64(3));
    const std::int64_t line_total = ZTRY(st.get_i64(4));
    const std::int64_t net_price = ZTRY(st.get_i64(5));
    const std::int64_t price = ZTRY(st.get_i64(6));
    const std::int64_t rate = ZTRY(st.get_i64(7));
    const std::int64_t subtotal = ZTRY(st.get_i64(8));
    const std::int64_t discount = ZTRY(st.get_i64(9));
    // A fully discounted order was given away: it carries no output VAT.
    const bool excluded = subtotal > 0 && discount >= subtotal;
    const std::int64_t value = line_value_for_qty(ordered, line_total, net_price, price, net, excluded);
    return percent_of_amount_rounded(value, clamp_rate(rate));
}

}  // namespace

std::string report_date_bound(std::string_view text) { return leading_day(text); }

// Compares text, which matches calendar order for YYYY-MM-DD. The bounds must already be cut by
// report_date_bound: with a `from` of "2026-03-31 08:00" the day "2026-03-31" would sort before it
// and fall out. With both bounds open even a blank date passes.
bool date_prefix_in_range(std::string_view from, std::string_view to, std::string_view date_text) {
    const std::string day = leading_day(date_text);
    if (!from.empty() && (day.empty() || day < from)) return false;
    if (!to.empty() && (day.empty() || day > to)) return false;
    return true;
}

std::int64_t vat_contained_in_gross(std::int64_t gross, std::int64_t rate_percent) {
    if (gross <= 0 || rate_percent <= 0) return 0;
    const i128 p = std::min<std::int64_t>(rate_percent, 100);
    // gross x p / (100 + p), with half the divisor added first to round half up. A gross of 105 at
    // 10 percent holds 9.55: (1050 + 55) / 110 = 10. The result never exceeds the gross, so the
    // cast back to 64 bits fits.
    const i128 v = (static_cast<i128>(gross) * p + (100 + p) / 2) / (100 + p);
    return static_cast<std::int64_t>(v);
}

// Works in three passes: rates from the order lines, VAT from the receipts, then the received
// lines of orders that have no receipt. The caller must hold the database lock, since none is
// taken here.
Result<std::int64_t> compute_purchase_input_vat(db::Connection& conn, std::string_view from,
                                                std::string_view to, bool only_invoiced) {
    std::unordered_map<std::int64_t, std::int64_t> rate_by_line;
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> rate_by_sku;
    std::unordered_map<std::int64_t, RateSums> rate_sums;
    {
        auto st = ZTRY(conn.prepare(kOrderLineRatesSql));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            const std::int64_t po_id = ZTRY(st.get_i64(1));
            // Trimmed and lowercased the same way as the SKU of a receipt line below; the two must
            // stay alike or the lookup by SKU misses.
            const std::string sku_key = ascii_lower(trim_text(st.text_or(2)));
            const std::int64_t line_total = st.i64_or(3, 0);
            const std::int64_t rate = clamp_rate(st.i64_or(4, 0));
            rate_by_line[id] = rate;
            // A SKU repeated within one order keeps the rate of the row read last. The lookup by
            // line id comes first and is not affected by that.
            if (!sku_key.empty()) rate_by_sku[{po_id, sku_key}] = rate;
            // A line without positive value carries no weight in the mean, yet its own rate stays
            // available by id and SKU.
            if (line_total > 0) {
                RateSums& s = rate_sums[po_id];
                s.weighted += static_cast<double>(rate) * static_cast<double>(line_total);
                s.total += static_cast<double>(line_total);
            }
        }
    }

    std::int64_t input = 0;
    std::unordered_set<std::int64_t> has_receipt;
    {
        auto st = ZTRY(conn.prepare(kReceiptsSql));
        while (ZTRY(st.step())) {
            const std::int64_t po_id = ZTRY(st.get_i64(0));
            // Recorded before the filters on purpose: an order whose receipt lies outside the
            // range must not return through the last pass. If it was ordered on 30 March and
            // received on 2 April, a March report leaves it out instead of counting it by order
            // date.
            has_receipt.insert(po_id);
            if (only_invoiced && is_blank(st.text_or(4))) continue;
            if (!date_prefix_in_range(from, to, st.text_or(1))) continue;
            auto lines = parse_goods_receipt_lines_json(st.text_or(2));
            if (lines && !lines->empty()) {
                for (const GoodsReceiptLineSnapshot& l : *lines) {
                    if (!(l.received_qty > kZeroQtyEpsilon)) continue;
                    // The stored line value wins when it is at least 1; otherwise quantity times
                    // unit cost, a negative cost counting 0. So 2.5 units at 40,000 without a
                    // stored value give 100,000.
                    const std::int64_t value =
                        l.line_value >= 1
                            ? l.line_value
                            : round_money(l.received_qty *
                                          static_cast<double>(std::max<std::int64_t>(l.unit_cost, 0)));
                    // The rate comes from the order line by id, else from the same SKU in the same
                    // order, else from the order's mean rounded to a whole percent. A line found
                    // with rate 0 stays at 0 and does not fall through to the mean.
                    std::int64_t rate = 0;
                    const std::string sku_key = ascii_lower(trim_text(l.sku));
                    if (auto it = rate_by_line.find(l.po_item_id); it != rate_by_line.end())
                        rate = it->second;
                    else if (auto s = rate_by_sku.find({po_id, sku_key});
                             !sku_key.empty() && s != rate_by_sku.end())
                        rate = s->second;
                    else
                        rate = round_money(average_rate(rate_sums, po_id));
                    input = add_vat(input, value, rate);
                }
            } else {
                // Without usable snapshot lines the receipt's total is taxed at the order's mean,
                // here not rounded first: 2,000,000 at 8.5 gives 170,000.
                const std::int64_t total_value = st.i64_or(3, 0);
                if (total_value > 0)
                    input = add_money_saturating(
                        input, round_money(average_rate(rate_sums, po_id) *
                                           static_cast<double>(total_value) / 100.0));
            }
        }
    }
    // The last query carries no invoice number, so its rows could not be held to the invoiced
    // condition.
    if (only_invoiced) return input;

    auto st = ZTRY(conn.prepare(kReceivedWithoutReceiptSql));
    while (ZTRY(st.step())) {
        const std::int64_t po_id = ZTRY(st.get_i64(0));
        // These goods are already accounted for by receipts; adding the received quantities as
        // well would count them twice.
        if (has_receipt.contains(po_id)) continue;
        if (!date_prefix_in_range(from, to, st.text_or(1))) continue;
        const double received = st.f64_or(2, 0.0);
        const std::int64_t cost = std::max<std::int64_t>(st.i64_or(3, 0), 0);
        const std::int64_t value = round_money(received * static_cast<double>(cost));
        input = add_vat(input, value, st.i64_or(4, 0));
    }
    return input;
}

Result<ProfitVatReport> build_profit_vat_report(const db::SharedDatabase& shared,
                                                std::string_view from_text, std::string_view to_text) {
    auto db = ZTRY(db::lock_database(shared));
    Connection& conn = *db;
    // Cut once here, because both the row filter and compute_purchase_input_vat compare against
    // bounds that are already plain days.
    const std::string from = report_date_bound(from_text);
    const std::string to = report_date_bound(to_text);

    ProfitVatReport report;
    {
        auto st = ZTRY(conn.prepare(kDeliveredLinesSql));
        while (ZTRY(st.step()))
            report.output_vat =
                add_money_saturating(report.output_vat, ZTRY(output_vat_of_row(st, from, to)));
    }
    const std::int64_t input = ZTRY(compute_purchase_input_vat(conn, from, to, false));

    std::int64_t credit_vat = 0;
    {
        auto st = ZTRY(conn.prepare(kVendorCreditsSql));
        while (ZTRY(st.step())) {
            const std::string date = ZTRY(st.get_text(0));
            const std::int64_t gross = ZTRY(st.get_i64(1));
            const std::int64_t rate = ZTRY(st.get_opt_i64(2)).value_or(10);
            if (gross <= 0 || rate <= 0 || !date_prefix_in_range(from, to, date)) continue;
            // Credits are taken as VAT-inclusive, so the VAT is extracted from the amount, whereas
            // purchase values have VAT computed on top. A credit of 1,100,000 at 10 percent takes
            // off 100,000.
            credit_vat = add_money_saturating(credit_vat, vat_contained_in_gross(gross, rate));
        }
    }
    // Credits larger than the input VAT stop at 0: 300,000 less 500,000 reports 0, and the excess
    // of 200,000 shows nowhere in the report.
    report.input_vat_net = std::max<std::int64_t>(sub_money_saturating(input, credit_vat), 0);
    return report;
}

Result<std::int64_t> load_purchase_input_vat_in_range(const db::SharedDatabase& shared,
                                                      std::string_view from, std::string_view to) {
    auto db = ZTRY(db::lock_database(shared));
    return compute_purchase_input_vat(*db, report_date_bound(from), report_date_bound(to), true);
}

Result<std::vector<GoodsReceipt>> list_goods_receipts(const db::SharedDatabase& shared,
                                                      std::int64_t po_id) {
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(kReceiptsOfOrderSql));
    ZTRY(st.bind(1, po_id));
    return db::collect_goods_receipt_rows(st);
}

Result<std::vector<GoodsReceiptBatch>> group_goods_receipts_by_batch(const db::SharedDatabase& shared,
                                                                     std::int64_t po_id) {
    // Takes and releases the lock inside the call; the grouping below works on the returned rows
    // without it.
    std::vector<GoodsReceipt> receipts = ZTRY(list_goods_receipts(shared, po_id));
    std::reverse(receipts.begin(), receipts.end());
    std::vector<GoodsReceiptBatch> groups;
    std::unordered_map<std::string, std::size_t> by_key;
    for (GoodsReceipt& r : receipts) {
        // Receipts without a batch code group under their own receipt code; those with neither
        // share the empty key and form one group.
        std::string key = trim_text(r.batch_code);
        if (key.empty()) key = trim_text(r.grn_code);
        const std::string date = trim_text(r.receipt_date);
        const std::int64_t landed = std::max<std::int64_t>(r.landed_cost, 0);
        auto it = by_key.find(key);
        if (it == by_key.end()) {
            // Stores an index, not a pointer, since `groups` may move its elements when it grows.
            by_key.emplace(key, groups.size());
            GoodsReceiptBatch g;
            g.batch_key = key;
            g.receipt_date = date;
            g.landed_cost_total = landed;
            g.receipts.push_back(std::move(r));
            groups.push_back(std::move(g));
            continue;
        }
        GoodsReceiptBatch& g = groups[it->second];
        // Receipts arrive oldest first, so each later date replaces the earlier one, and a blank
        // date leaves the last known one. Dates 1 March, 5 March and blank end as 5 March.
        if (!date.empty()) g.receipt_date = date;
        g.landed_cost_total = add_money_saturating(g.landed_cost_total, landed);
        g.receipts.push_back(std::move(r));
    }
    return groups;
}

}  // namespace zarem::b2b
