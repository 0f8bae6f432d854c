/*
 * Turns a quotation, or a part of it, into a confirmed sales order. The conversion runs under one
 * lock and one immediate transaction: it checks the quotation and its lines, prices the chosen
 * quantities, applies the price gate for Sales, then approves the quotation, writes the order,
 * reserves stock and, for an express request, delivers it. Lines, weights, discount shares and
 * costs are parallel lists tied together by the position in the quotation. The commit comes last,
 * so a refusal at a late step keeps nothing of the earlier writes. Two smaller functions report
 * the quotation version an order was made from and remove an order that was never sent.
 */
#include "db/b2b_ops/quote_conversion.h"
#include "db/b2b_ops/settlement.h"
#include "db/b2b_ops/so_reservation_release.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/local_wipe.h"
#include "db/b2b_ops/quote_line_costing.h"
#include "db/document_codes.h"
#include "db/quotes.h"
#include "db/row_reads.h"
#include "models/money.h"
#include "models/quote_rights.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using db::Connection;

// Leaving out cancelled orders gives their quantities back to the quotation. The link goes through
// the quotation line, not through the quotation id stored on the order.
constexpr std::string_view kOrderedQtySql =
    "SELECT soi.quote_item_id, COALESCE(SUM(soi.ordered_qty), 0.0) "
    "FROM sales_order_items soi "
    "INNER JOIN sales_orders so ON so.id = soi.so_id "
    "INNER JOIN quote_items qi ON qi.id = soi.quote_item_id "
    "WHERE soi.quote_item_id IS NOT NULL AND so.status <> 'cancelled' AND qi.quote_id = ?1 "
    "GROUP BY soi.quote_item_id";
constexpr std::string_view kLiveOrderCountSql =
    "SELECT COUNT(*) FROM sales_orders WHERE quote_id = ?1 AND status <> 'cancelled'";
constexpr std::string_view kApproveQuoteSql =
    "UPDATE quotes SET status = 'approved', updated_at = ?1 WHERE id = ?2";
// Versions of a quotation share their quote_code. Skipping those already superseded keeps their
// updated_at and makes the number of changed rows count just the newly superseded ones.
constexpr std::string_view kSupersedeOthersSql =
    "UPDATE quotes SET status = 'superseded', updated_at = ?1 "
    "WHERE quote_code = ?2 AND id <> ?3 AND status <> 'superseded'";
// Status, paid amounts and the override fields are literals, so the parameter numbers run behind
// the column positions: ?7 is the required deposit, ?8 its status and ?9 the reservation deadline.
// The values passed in the conversion must keep this order.
constexpr std::string_view kInsertOrderSql =
    "INSERT INTO sales_orders (so_code, quote_id, quote_code, customer_id, customer_name, "
    "customer_po_no, status, deposit_required, deposit_paid, deposit_status, paid_amount, "
    "credit_override_by, credit_override_reason, reservation_expires_at, subtotal, "
    "discount_amount, vat_amount, total_amount, note, created_by_id, created_by_name, "
    "created_at, updated_at, quote_version_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'confirmed', ?7, 0, ?8, 0, '', '', ?9, ?10, ?11, ?12, ?13, "
    "?14, ?15, ?16, ?17, ?18, ?19)";
// The cloud version the quotation's copy stands on: the one its change not
// yet sent was made on, else its own stamp (the cloud's, as last taken).
// Empty for a quotation the cloud never held.
constexpr std::string_view kQuoteCloudVersionSql =
    "SELECT CASE WHEN q.cloud_id IS NULL THEN '' "
    "WHEN r.local_rev > r.acked_rev AND TRIM(COALESCE(r.base_at, '')) <> '' THEN TRIM(r.base_at) "
    "ELSE TRIM(COALESCE(q.updated_at, '')) END "
    "FROM quotes q LEFT JOIN row_changes r ON r.tbl = 'quotes' AND r.row_id = q.id WHERE q.id = ?1";
constexpr std::string_view kCatalogStockSql =
    "SELECT name, stock_qty, reserved_qty, cost_price FROM catalog_items WHERE id = ?1";
// Writes the new total, not an increment, so it is correct only when the old figure was read in
// the same transaction.
constexpr std::string_view kReserveSql =
    "UPDATE catalog_items SET reserved_qty = ?1, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kInsertLineSql =
    "INSERT INTO sales_order_items (so_id, quote_item_id, catalog_item_id, sku, item_name, unit, "
    "ordered_qty, reserved_qty, delivered_qty, invoiced_qty, unit_price, net_unit_price, "
    "estimated_cost_price, vat_percent, line_total) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, 0, ?9, ?10, ?11, ?12, ?13)";

// Slack for quantities that went through floating-point arithmetic. The margin comparison below
// uses it as well, there on a ratio.
constexpr double kWithinQty = 1e-6;

std::string qty_text(double v) { return quantity_message_text(v); }

// One chosen line with its order values.
struct Chosen {
    // Points into the conversion's list of lines, which must not grow or be reordered while chosen
    // lines exist.
    const QuoteItem* line = nullptr;
    std::size_t position = 0;  // index in the quotation's lines
    // Quantity to convert now, above kZeroQtyEpsilon by the time a line is chosen; the net unit
    // price is divided by it.
    double q = 0.0;
    std::int64_t gross = 0;
    std::int64_t discount = 0;
    std::int64_t net = 0;
    // Rounded for the order line. Multiplying it back by the quantity can differ from the net
    // amount, so sums are made from the amounts.
    std::int64_t net_unit = 0;
    std::int64_t vat = 0;
};

// The share is the discount of the whole quotation line, and a part takes its proportion. With 10
// pieces at 1000 and a share of 500, taking 4 gives gross 4000, discount 200, net 3800 and net
// unit 950; at 10 percent the tax is 380.
void price_chosen(Chosen& c, std::int64_t share) {
    const QuoteItem& l = *c.line;
    const double Q = l.quantity;
    c.gross = round_money(static_cast<double>(l.unit_price) * c.q);
    std::int64_t d = 0;
    // The full quantity takes the share as it is, so no rounding creeps in. A quoted quantity of
    // about 0 skips the division and leaves the discount at 0.
    if (std::abs(c.q - Q) <= kWithinQty) d = share;
    else if (Q > kZeroQtyEpsilon) d = round_money(c.q / Q * static_cast<double>(share));
    // The discount may not exceed the line's value. The inner max keeps the upper bound from
    // falling below 0, which std::clamp does not allow.
    c.discount = std::clamp<std::int64_t>(d, 0, std::max<std::int64_t>(c.gross, 0));
    c.net = c.gross - c.discount;
    if (c.net < 1) c.net = 0;
    c.net_unit = round_money(static_cast<double>(c.net) / c.q);
    c.vat = percent_of_amount_rounded(c.net, std::max<std::int32_t>(l.vat_percent, 0));
}

// Whether a Sales user's conversion must pass the price policy. A
// quotation a manager priced may be taken whole without a new check, or in
// part when the part keeps the quotation's margin.
Result<bool> sales_price_check_needed(Connection& conn, const Quote& quote,
                                      const std::vector<QuoteItem>& items,
                                      const std::vector<std::int64_t>& weights,
                                      const std::vector<std::int64_t>& shares,
                                      const std::vector<Chosen>& chosen, bool full) {
    // True means the policy check must run. With no approver it always must; with one, taking the
    // whole quotation repeats what was approved, and only a part needs the margin comparison
    // below.
    const bool price_approved = !is_blank(quote.approved_by);
    if (!price_approved) return true;
    if (full) return false;

    // Costs are looked up for the entire quotation, not just the chosen lines, because the
    // approved margin is measured over all of it. The index is the line's position, which each
    // chosen line carries.
    std::vector<std::int64_t> cost(items.size(), 0);
    for (std::size_t i = 0; i < items.size(); ++i)
        cost[i] = ZTRY(fill_quote_item_cost_and_floor(conn, items[i])).item.cost_price;

    double approved_revenue = 0.0, approved_cost = 0.0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!(items[i].quantity > kZeroQtyEpsilon)) continue;
        // Weight less share is the line's value after discount, the counterpart of gross less
        // discount for the chosen part.
        approved_revenue += static_cast<double>(std::max<std::int64_t>(weights[i] - shares[i], 0));
        approved_cost += static_cast<double>(std::max<std::int64_t>(cost[i], 0)) * items[i].quantity;
    }
    double revenue = 0.0, order_cost = 0.0;
    for (const Chosen& c : chosen) {
        const std::int64_t c_cost = cost[c.position];
        // Without a cost the margin of the part would look better than it is, so one such line is
        // enough to call for the check.
        if (c_cost < 1) return true;
        revenue += static_cast<double>(std::max<std::int64_t>(c.gross - c.discount, 0));
        order_cost += c.q * static_cast<double>(c_cost);
    }
    // Approved revenue 10000 at cost 7000 is a margin of 0.30. A part with revenue 4000 at cost
    // 2800 keeps it and passes; at cost 3000 it falls to 0.25 and is checked. The first two tests
    // keep the divisions away from 0, and the slack stops equal margins from differing by
    // rounding.
    if (approved_revenue > 0.0 && revenue > 0.0 &&
        (revenue - order_cost) / revenue >=
            (approved_revenue - approved_cost) / approved_revenue - kWithinQty)
        return false;
    return true;
}

}  // namespace

std::string reservation_deadline_text(std::string_view now_utc, std::int64_t hours) {
    constexpr std::int64_t kLastWritableSecond = 253402300799;  // 9999-12-31T23:59:59Z
    // A setting of 0 or less still reserves for one hour: 2025-03-01T10:00:00Z with 0 hours gives
    // 11:00 that day.
    const std::int64_t h = std::max<std::int64_t>(hours, 1);
    auto now = parse_timestamp_text(now_utc);
    // Text that does not parse comes back unchanged, so the deadline then equals the given time
    // instead of failing the conversion.
    if (!now) return std::string(now_utc);
    // Dividing the remaining seconds instead of multiplying the hours keeps a huge setting from
    // overflowing, and the first test keeps that remainder from being negative. Beyond the limit
    // the given time is returned as it is.
    if (now->seconds > kLastWritableSecond || h > (kLastWritableSecond - now->seconds) / 3600)
        return std::string(now_utc);
    return format_rfc3339_utc(Instant{now->seconds + h * 3600, now->nanos});
}

// For callers that already hold the lock, such as the conversion, which needs these sums from
// inside its own transaction.
Result<std::unordered_map<std::int64_t, double>> load_ordered_qty_by_quote_item_on(
    Connection& conn, std::int64_t quote_id) {
    auto st = ZTRY(conn.prepare(kOrderedQtySql));
    ZTRY(st.bind(1, quote_id));
    std::unordered_map<std::int64_t, double> out;
    while (ZTRY(st.step())) {
        const std::int64_t id = ZTRY(st.get_i64(0));
        const double qty = ZTRY(st.get_f64(1));
        // Lines with nothing ordered are left out, so callers must read a missing id as 0.
        if (qty > kZeroQtyEpsilon) out[id] = qty;
    }
    return out;
}

Result<std::unordered_map<std::int64_t, double>> load_ordered_qty_by_quote_item(
    const db::SharedDatabase& shared, std::int64_t quote_id) {
    auto db = ZTRY(db::lock_database(shared));
    return load_ordered_qty_by_quote_item_on(*db, quote_id);
}

// Checks come first, and the writes shown here begin where the quotation is approved. Some
// refusals, such as short stock for an express order, can only be found after that, so an early
// return must stay ahead of the commit.
Result<QuoteConversionResult> convert_quote_to_sales_order(const db::SharedDatabase& shared,
                                                           const Actor& actor,
                                                           const QuoteConversionRequest& request) {
    const auto perms = quote_builder_permissions_for_role(actor.role);
    if (!perms.can_create_sales_order) return fail(kConvertNotAllowedMessage);
    if (request.express && !perms.can_express_deliver) return fail(kExpressNotAllowedMessage);
    // Asked before the lock: the file's path has a lock of its own.
    const bool copy_holds_costs = !db::is_online_database_attached(shared.path);

    auto db = ZTRY(db::lock_database(shared));
    // Takes the write lock at once instead of at the first update. Otherwise another connection
    // could order the same remaining quantity or reserve the same stock between the reads and the
    // writes.
    auto tx = ZTRY(db::Transaction::immediate(*db));
    Connection& conn = *db;

    // 2-4: the quotation, its status and validity.
    auto header = db::query_quote_header_by_id(conn, request.quote_id);
    if (!header) {
        if (db::is_no_rows_error(header.error()))
            return fail(fmt::format("Không tìm thấy báo giá (ID #{})", request.quote_id));
        return fail(header.error());
    }
    // Refers into the header result, which has to stay in place until the function ends.
    const Quote& quote = *header;
    // The listed statuses are refused and all others pass, so a status added later would be
    // convertible unless it is listed here.
    switch (quote.status) {
        case QuoteStatus::PendingApproval:
        case QuoteStatus::Rejected:
        case QuoteStatus::Expired:
        case QuoteStatus::Superseded:
            return fail(fmt::format("Không thể chốt đơn hàng từ báo giá ở trạng thái {}",
                                    quote_status_label(quote.status)));
        default:
            break;
    }
    const std::string today = today_date_text();
    const std::string display_code = fmt::format("{}.{}", quote.quote_code, quote.version);
    const std::string valid_until = trim_text(quote.valid_until);
    // ISO dates compare as text. The last valid day still counts: 2025-03-10 passes on that day
    // and is refused on the 11th. A blank date means no limit.
    if (!valid_until.empty() && valid_until < today)
        return fail(fmt::format("Báo giá {} đã hết hiệu lực ({}), cần lập phiên bản mới hoặc gia "
                                "hạn trước khi chốt đơn",
                                display_code, valid_until));

    // 5: the lines.
    std::vector<QuoteItem> items;
    {
        auto st = ZTRY(conn.prepare(db::kQuoteItemsOfQuoteSql));
        ZTRY(st.bind(1, request.quote_id));
        items = ZTRY(db::collect_quote_item_rows(st));
    }
    if (items.empty()) return fail("Báo giá không có dòng hàng nào để chốt đơn");

    // 6: each line's share of the quotation's discount, by line value.
    const QuoteTotals totals =
        compute_quote_totals(items, quote.discount_is_amount, quote.discount_value);
    // A line worth less than 1 weighs 0 and so draws no part of the discount. Weights of 6000 and
    // 4000 split a discount of 1000 into 600 and 400.
    std::vector<std::int64_t> weights;
    weights.reserve(items.size());
    for (const auto& l : items) {
        std::int64_t w = round_money(l.quantity * static_cast<double>(l.unit_price));
        weights.push_back(w < 1 ? 0 : w);
    }
    const std::vector<std::int64_t> shares =
        apportion_amount_by_weights(weights, totals.discount_amount);

    // 7: what earlier orders already took.
    const std::int64_t live_orders =
        ZTRY(conn.query_i64(kLiveOrderCountSql, request.quote_id)).value_or(0);
    const auto ordered = ZTRY(load_ordered_qty_by_quote_item_on(conn, request.quote_id));
    auto already_of = [&](std::int64_t id) {
        auto it = ordered.find(id);
        return it == ordered.end() ? 0.0 : it->second;
    };

    // 8: the chosen lines.
    std::vector<Chosen> chosen;
    // An empty selection means whatever is still open on the quotation; a given one converts just
    // the named lines and quantities.
    if (!request.lines.empty()) {
        std::unordered_set<std::int64_t> seen;
        for (const auto& sel : request.lines) {
            // Unusable quantities are skipped, not refused. This happens before the duplicate
            // test, so a line listed once with 0 and once with 3 is not taken for a duplicate.
            if (!std::isfinite(sel.quantity) || !(sel.quantity > kZeroQtyEpsilon)) continue;
            if (!seen.insert(sel.quote_item_id).second)
                return fail(fmt::format("Danh sách chọn chốt bị trùng dòng báo giá #{}",
                                        sel.quote_item_id));
            auto it = std::find_if(items.begin(), items.end(),
                                   [&](const QuoteItem& l) { return l.id == sel.quote_item_id; });
            if (it == items.end())
                return fail(fmt::format("Dòng báo giá #{} không tồn tại trong báo giá {}",
                                        sel.quote_item_id, display_code));
            ZTRY(check_whole_unit_quantity(sel.quantity, it->unit,
                                           fmt::format("Số lượng chốt của \"{}\"", trim_text(it->item_name))));
            const double already = already_of(it->id);
            // Never negative, even when earlier orders took more than was quoted. Quoted 10 with 6
            // ordered leaves 4: asking for 4 passes, 5 is refused.
            const double remaining = std::max(it->quantity - already, 0.0);
            if (sel.quantity > remaining + kWithinQty)
                return fail(fmt::format(
                    "Số lượng chốt ({}) vượt quá số lượng còn lại chưa chốt ({}) cho \"{}\" (đã "
                    "chốt: {})",
                    qty_text(sel.quantity), qty_text(remaining), it->item_name, qty_text(already)));
            chosen.push_back(Chosen{&*it, static_cast<std::size_t>(it - items.begin()), sel.quantity});
        }
    } else {
        // Lines already fully ordered drop out here without a message; if that is true of all of
        // them, the empty check below refuses the conversion.
        for (std::size_t i = 0; i < items.size(); ++i) {
            const double remaining = std::max(items[i].quantity - already_of(items[i].id), 0.0);
            if (remaining > kZeroQtyEpsilon) chosen.push_back(Chosen{&items[i], i, remaining});
        }
    }
    if (chosen.empty())
        return fail("Vui lòng chọn ít nhất 1 dòng hàng còn số lượng > 0 để chốt đơn hàng");

    // 9: lines still waiting for purchasing, or priced on an expired offer.
    for (const Chosen& c : chosen) {
        // Only chosen lines are looked at, so the rest of a quotation can be ordered while one
        // line still waits for its price.
        const QuoteItem& l = *c.line;
        if (l.sourcing_status == SourcingStatus::PendingSourcing ||
            l.sourcing_status == SourcingStatus::NoSource)
            return fail(fmt::format(
                "Dòng \"{}\" đang ở trạng thái '{}' — cần hoàn tất hỏi giá Mua hàng trước khi chốt "
                "đơn",
                l.item_name, sourcing_status_code(l.sourcing_status)));
        const std::string price_valid = trim_text(l.price_valid_until);
        if (!price_valid.empty() && price_valid < today)
            return fail(fmt::format("Dòng \"{}\" đã quá hạn giá NCC ({}), vui lòng hỏi lại giá Mua "
                                    "hàng trước khi chốt đơn",
                                    l.item_name, price_valid));
    }

    // 10-11: deposit and policy.
    const std::int64_t deposit = request.deposit_amount < 1 ? 0 : request.deposit_amount;
    if (deposit >= 1 && request.express)
        return fail("Không thể chạy Luồng Nhanh (Chốt & Xuất giao ngay) khi đơn hàng yêu cầu đặt "
                    "cọc trước");
    const SalesPolicy policy = ZTRY(load_sales_policy(conn));

    // Done once the selection is final; both the price check and the order totals read these
    // amounts.
    for (Chosen& c : chosen) price_chosen(c, shares[c.position]);

    // 12-13: the price gate of the Sales role. An Online copy holds no
    // costs; there the server's review, carried by the status, decides.
    const ConversionPriceGate gate =
        conversion_price_gate(actor.role, quote.status, !is_blank(quote.approved_by), copy_holds_costs);
    if (gate == ConversionPriceGate::NeedsReview) return fail(kSalesConversionNeedsReviewMessage);
    if (actor.role == UserRole::Sales && gate == ConversionPriceGate::LocalCheck) {
        // Full means that no live order exists and each line with a quantity is chosen whole. For
        // lines of 10 and 5, choosing 10 and 5 is full, 10 and 4 is not. An earlier live order
        // rules it out even when the rest is taken completely.
        bool full = live_orders == 0;
        for (std::size_t i = 0; full && i < items.size(); ++i) {
            if (!(items[i].quantity > kZeroQtyEpsilon)) continue;
            auto c = std::find_if(chosen.begin(), chosen.end(),
                                  [&](const Chosen& x) { return x.position == i; });
            full = c != chosen.end() && std::abs(c->q - items[i].quantity) <= kWithinQty;
        }
        if (ZTRY(sales_price_check_needed(conn, quote, items, weights, shares, chosen, full))) {
            // The policy is to judge the part being ordered, so the copies carry the chosen
            // quantity and its gross amount while the quotation's own lines stay untouched.
            std::vector<QuoteItem> copies;
            std::int64_t chosen_discount = 0;
            for (const Chosen& c : chosen) {
                QuoteItem copy = *c.line;
                copy.quantity = c.q;
                copy.line_total = c.gross;
                copies.push_back(std::move(copy));
                chosen_discount = add_money_saturating(chosen_discount, c.discount);
            }
            // A fixed amount has to shrink to the chosen lines' portion, or a small part would
            // bear the whole discount. Otherwise the value is passed on as quoted.
            const std::int64_t discount =
                quote.discount_is_amount ? chosen_discount : quote.discount_value;
            auto messages = ZTRY(describe_missing_cost_lines(conn, copies, quote.discount_is_amount,
                                                             discount, policy, UserRole::Sales));
            if (messages) {
                // The messages may reveal costs, so they are masked before being joined into text
                // that a Sales user reads.
                auto shown = mask_cost_violations_for_role(UserRole::Sales, std::move(*messages));
                const std::string joined = join_policy_messages(shown);
                return fail(fmt::format(
                    "Chính sách duyệt giá chặn chốt đơn hàng trực tiếp từ báo giá chưa duyệt: {}. "
                    "Vui lòng gửi Quản lý/Admin duyệt ngoại lệ giá trước khi chốt Đơn hàng (SO).",
                    joined));
            }
        }
    }

    // 14-15: times, the quotation approved and its other versions superseded.
    const std::string now_utc = utc_now_rfc3339();
    const std::string now_local = now_local_datetime_text();
    const std::string deadline = reservation_deadline_text(now_utc, policy.default_reservation_hours);
    ZTRY(conn.execute(kApproveQuoteSql, now_utc, quote.id));
    // The number of versions changed is handed back to the caller with the result.
    const std::int64_t superseded =
        ZTRY(conn.execute(kSupersedeOthersSql, now_utc, quote.quote_code, quote.id));

    // 16-17: the order.
    const std::string prefix =
        db::read_company_setting_text(conn, db::CompanyTextSetting::SoPrefix, "SO-");
    const std::string so_code = ZTRY(db::next_document_code(conn, db::DocumentKind::SalesOrder, prefix));
    std::int64_t subtotal = 0, discount_amount = 0, vat_amount = 0;
    // One entry per chosen line in the same order, empty where no catalog item was found; the line
    // loop below relies on the matching index.
    std::vector<std::optional<std::int64_t>> catalog_ids;
    for (const Chosen& c : chosen) {
        subtotal = add_money_saturating(subtotal, c.gross);
        discount_amount = add_money_saturating(discount_amount, c.discount);
        vat_amount = add_money_saturating(vat_amount, c.vat);
        catalog_ids.push_back(ZTRY(resolve_catalog_item_id(conn, c.line->catalog_item_id,
                                                           c.line->sku, c.line->item_name)));
    }
    // Tax is added after the discounted subtotal is held at 0 or more: 4000 less 200 plus 380
    // gives 4180. The saturating sums stop at the limit of the type instead of wrapping around.
    const std::int64_t total_amount = add_money_saturating(
        std::max<std::int64_t>(sub_money_saturating(subtotal, discount_amount), 0), vat_amount);
    // Can only be checked now, since the order total, tax included, is not known earlier.
    ZTRY(check_deposit_within_order_total(deposit, total_amount));
    // Read before this conversion marks the quotation changed.
    const std::string quote_version = ZTRY(conn.query_text(kQuoteCloudVersionSql, quote.id)).value_or("");
    // The order stores the code with its version, such as Q7.2 for version 2 of Q7. Its created_at
    // is local time, while updated_at is UTC.
    ZTRY(conn.execute(kInsertOrderSql, so_code, quote.id, display_code, quote.customer_id,
                      quote.customer_name, trim_text(request.customer_po_no), deposit,
                      std::string_view(deposit == 0 ? "not_required" : "unpaid"), deadline,
                      subtotal, discount_amount, vat_amount, total_amount, trim_text(request.note),
                      trim_text(actor.user_id), trim_text(actor.name), now_local, now_utc, quote_version));
    // Must be read before the next insert, because the line inserts below change the last row id.
    const std::int64_t so_id = conn.last_insert_rowid();

    // 18: lines, each reserving what is free of its item now.
    std::vector<DeliveryNoteLineInput> to_deliver;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const Chosen& c = chosen[k];
        const QuoteItem& l = *c.line;
        double reserve = 0.0;
        // The cost on the quotation line comes first; the catalog's is used when that one is below
        // 1.
        std::int64_t estimated_cost = l.cost_price;
        if (const auto& catalog_id = catalog_ids[k]) {
            // Read again for each line, so two lines of one item do not claim the same stock. With
            // 10 in stock and 4 reserved, a line of 8 reserves the free 6, and a second line of
            // that item finds 0.
            auto st = ZTRY(conn.prepare(kCatalogStockSql));
            ZTRY(st.bind(1, *catalog_id));
            if (!ZTRY(st.step())) return fail(std::string(db::kQueryReturnedNoRows));
            const std::string name = ZTRY(st.get_text(0));
            const double stock = ZTRY(st.get_f64(1));
            const double reserved = ZTRY(st.get_f64(2));
            const std::int64_t catalog_cost = ZTRY(st.get_i64(3));
            if (estimated_cost < 1) estimated_cost = catalog_cost;
            const double free_qty = std::max(stock - reserved, 0.0);
            reserve = std::min(free_qty, c.q);
            // An ordinary order may reserve less than it needs, but an express one leaves at once
            // and has to be covered in full.
            if (request.express && c.q > reserve + kZeroQtyEpsilon)
                return fail(fmt::format(
                    "Không đủ tồn khả dụng để xuất giao nhanh cho \"{}\" (khả dụng: {}, cần: {})",
                    name, qty_text(free_qty), qty_text(c.q)));
            // A negligible reservation is not written to the catalog and is stored as 0 on the
            // line, so the two records agree.
            if (reserve > kZeroQtyEpsilon)
                ZTRY(conn.execute(kReserveSql, reserved + reserve, now_utc, *catalog_id));
            else
                reserve = 0.0;
        }
        // The line total is the net amount, after discount and before tax; tax is kept as a
        // percentage on the line.
        ZTRY(conn.execute(kInsertLineSql, so_id, l.id, catalog_ids[k], trim_text(l.sku),
                          trim_text(l.item_name), trim_text(l.unit), c.q, reserve, l.unit_price,
                          c.net_unit, estimated_cost, std::max<std::int32_t>(l.vat_percent, 0),
                          c.net));
        // The delivery refers to the order line just inserted, so its id is taken before anything
        // else is written.
        if (request.express) to_deliver.push_back({conn.last_insert_rowid(), c.q, {}});
    }

    // 19: the one-touch flow delivers the whole order inside this transaction.
    std::optional<DeliveryNoteBundle> note;
    if (request.express) {
        DeliveryNoteInput dn;
        dn.so_id = so_id;
        dn.delivery_date = today;
        dn.receiver_name = request.receiver_name;
        dn.note = is_blank(request.note) ? fmt::format("Xuất giao nhanh 1 chạm từ {}", so_code)
                                         : request.note;
        dn.lines = std::move(to_deliver);
        dn.event_id_base = fmt::format("express-dn:{}", so_code);
        // Works on the same connection, so the note belongs to this transaction: if it fails, the
        // order is not committed either.
        note = ZTRY(create_delivery_note_from_sales_order(conn, actor, dn, false));
    }

    // 20: read back and commit.
    auto order = ZTRY(load_sales_order_with_customer(conn, so_id));
    // The read back comes before the commit, so an order that cannot be returned to the caller is
    // not kept.
    if (!order) return fail("Không thể đọc lại đơn hàng vừa tạo");
    ZTRY(tx.commit());
    return QuoteConversionResult{std::move(*order), std::move(note), superseded};
}

Result<std::string> converted_quote_version(const db::SharedDatabase& shared, std::int64_t so_id) {
    auto db = ZTRY(db::lock_database(shared));
    // An unknown order and an order without a recorded version both give empty text.
    return trim_text(
        ZTRY(db->query_text("SELECT COALESCE(quote_version_at, '') FROM sales_orders WHERE id = ?1", so_id))
            .value_or(""));
}

// False means the order was left alone, which is not an error; true means it was removed and its
// stock given back.
Result<bool> drop_stale_conversion(const db::SharedDatabase& shared, const Actor& actor, std::int64_t so_id) {
    if (!quote_builder_permissions_for_role(actor.role).can_create_sales_order) return fail(kConvertNotAllowedMessage);
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    // The first condition is true both for an order that does not exist and for one that already
    // has a cloud id. A delivery note, a payment or an allocation holds the order as well, since
    // removing it would leave them pointing at nothing.
    const auto held = ZTRY(db->query_i64(
        "SELECT (SELECT COUNT(*) FROM sales_orders WHERE id = ?1 AND cloud_id IS NULL) = 0 "
        "OR EXISTS (SELECT 1 FROM delivery_notes WHERE so_id = ?1) "
        "OR EXISTS (SELECT 1 FROM payment_records WHERE LOWER(TRIM(ref_type)) = 'so' AND ref_id = ?1) "
        "OR EXISTS (SELECT 1 FROM payment_allocations WHERE LOWER(TRIM(ref_type)) = 'so' AND ref_id = ?1)",
        so_id));
    // No answer counts as held, so doubt keeps the order.
    if (held.value_or(1) != 0) return false;
    // Given back and removed in one write: a failure leaves the order as it was.
    if (!ZTRY(remove_order_giving_back_its_stock(*db, so_id))) return false;
    ZTRY(tx.commit());
    return true;
}

}  // namespace zarem::b2b
