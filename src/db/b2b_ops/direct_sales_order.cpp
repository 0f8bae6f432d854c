/*
 * Creates a confirmed sales order from typed lines, with no quotation behind it. Role and price
 * gate are settled first; then one write transaction reads the sales policy, shares the order
 * discount over the lines, fills gaps from the catalog and prices them. Pricing is finished for
 * the whole order before the first insert, so a blank name or a price policy refusal comes before
 * order rows are written. After that the order row is inserted, and its lines reserve whatever
 * stock is free at that moment.
 */
#include "db/b2b_ops/direct_sales_order.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/quote_conversion.h"
#include "db/b2b_ops/local_wipe.h"
#include "db/b2b_ops/quote_line_costing.h"
#include "db/document_codes.h"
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

constexpr std::string_view kCustomerNameSql =
    "SELECT COALESCE(NULLIF(company_name, ''), name) FROM customers WHERE id = ?1";
constexpr std::string_view kCatalogSql =
    "SELECT sku, name, unit, cost_price, latest_sourcing_cost, floor_price FROM catalog_items "
    "WHERE id = ?1";
// The order starts confirmed with nothing paid. created_at takes the local clock text and
// updated_at the UTC stamp.
constexpr std::string_view kInsertOrderSql =
    "INSERT INTO sales_orders (so_code, quote_id, quote_code, customer_id, customer_name, "
    "customer_po_no, status, deposit_required, deposit_paid, deposit_status, paid_amount, "
    "credit_override_by, credit_override_reason, reservation_expires_at, subtotal, "
    "discount_amount, vat_amount, total_amount, note, created_by_id, created_by_name, "
    "created_at, updated_at) "
    "VALUES (?1, NULL, '', ?2, ?3, ?4, 'confirmed', ?5, 0, ?6, 0, '', '', ?7, ?8, ?9, ?10, ?11, "
    "?12, ?13, ?14, ?15, ?16)";
constexpr std::string_view kStockSql =
    "SELECT stock_qty, reserved_qty FROM catalog_items WHERE id = ?1";
constexpr std::string_view kReserveSql =
    "UPDATE catalog_items SET reserved_qty = ?1, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kInsertLineSql =
    "INSERT INTO sales_order_items (so_id, quote_item_id, catalog_item_id, sku, item_name, unit, "
    "ordered_qty, reserved_qty, delivered_qty, invoiced_qty, unit_price, net_unit_price, "
    "estimated_cost_price, vat_percent, line_total) "
    "VALUES (?1, NULL, ?2, ?3, ?4, ?5, ?6, ?7, 0, 0, ?8, ?9, ?10, ?11, ?12)";

// VAT is taken on net, which is gross less the line's discount share. A gross of 1,000,000 with a
// share of 100,000 gives a net of 900,000; at 10 percent the VAT is 90,000, and for 3 units
// net_unit is 300,000.
struct PricedLine {
    std::optional<std::int64_t> catalog_id;
    std::string sku;
    std::string name;
    std::string unit;
    double quantity = 0.0;
    std::int64_t unit_price = 0;
    std::int64_t gross = 0;
    std::int64_t discount = 0;
    std::int64_t net = 0;
    std::int64_t net_unit = 0;
    std::int32_t vat_rate = 0;
    std::int64_t vat = 0;
    std::int64_t estimated_cost = 0;
    std::int64_t floor_price = 0;
};

}  // namespace

Result<SalesOrderBundle> create_direct_sales_order(const db::SharedDatabase& shared,
                                                   const Actor& actor,
                                                   const DirectSalesOrderRequest& request) {
    if (!quote_builder_permissions_for_role(actor.role).can_create_sales_order)
        return fail(kDirectOrderNotAllowedMessage);
    if (request.lines.empty()) return fail("Đơn hàng trực tiếp (SO) phải có ít nhất 1 dòng hàng");
    // A quantity above zero is also what makes the later division by it valid.
    for (const auto& l : request.lines)
        if (!std::isfinite(l.quantity) || !(l.quantity > kZeroQtyEpsilon))
            return fail("Số lượng đặt hàng phải lớn hơn 0");

    // Judged as a quotation's conversion is: a direct order is a draft no
    // server ever reviewed, and only a copy that holds the costs can check
    // its prices itself. Asked before the lock: the file's path has a lock
    // of its own.
    const bool copy_holds_costs = !db::is_online_database_attached(shared.path);
    const ConversionPriceGate gate = conversion_price_gate(actor.role, QuoteStatus::Draft, false, copy_holds_costs);
    if (gate == ConversionPriceGate::NeedsReview) return fail(kDirectOrderNeedsReviewMessage);

    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    Connection& conn = *db;
    const SalesPolicy policy = ZTRY(load_sales_policy(conn));
    const std::string now_utc = utc_now_rfc3339();
    const std::string now_local = now_local_datetime_text();
    const std::string deadline = reservation_deadline_text(now_utc, policy.default_reservation_hours);

    // 3: the name printed on the order.
    std::string customer_name = trim_text(request.customer_name);
    // A typed name wins, then the customer's record, then a fixed default.
    if (customer_name.empty() && request.customer_id)
        customer_name =
            trim_text(ZTRY(conn.query_text(kCustomerNameSql, *request.customer_id)).value_or(""));
    if (customer_name.empty()) customer_name = "Khách lẻ";

    // 4: the order discount over the lines by value.
    std::vector<std::int64_t> weights;
    std::int64_t weight_sum = 0;
    for (const auto& l : request.lines) {
        // A negative price counts as 0, so the weights and their sum cannot go below 0 and the
        // clamp on the discount has a valid range. The rounded weight is reused as the line's
        // gross.
        std::int64_t w = std::max<std::int64_t>(
            round_money(static_cast<double>(std::max<std::int64_t>(l.unit_price, 0)) * l.quantity), 0);
        weights.push_back(w);
        weight_sum = add_money_saturating(weight_sum, w);
    }
    // An amount is held between 0 and the lines' total, a percentage between 0 and 100, so the
    // discount cannot exceed the goods. 10 percent of 1,500,000 gives 150,000.
    std::int64_t order_discount = 0;
    if (request.discount_is_amount) {
        order_discount = std::clamp<std::int64_t>(request.discount_value, 0, weight_sum);
    } else {
        const std::int64_t p = std::clamp<std::int64_t>(request.discount_value, 0, 100);
        order_discount =
            round_money(static_cast<double>(p) / 100.0 * static_cast<double>(weight_sum));
    }
    // One share per line in request order; the pricing loop relies on weights[i] and shares[i]
    // belonging to line i.
    const std::vector<std::int64_t> shares = apportion_amount_by_weights(weights, order_discount);

    // 5: each line completed from the catalog and priced.
    const std::int32_t order_rate = std::max<std::int32_t>(request.vat_percent, 0);
    std::vector<PricedLine> priced;
    std::int64_t subtotal = 0, discount_amount = 0, vat_amount = 0;
    for (std::size_t i = 0; i < request.lines.size(); ++i) {
        const DirectSalesOrderLine& in = request.lines[i];
        PricedLine p;
        p.catalog_id = ZTRY(resolve_catalog_item_id(conn, in.catalog_item_id, in.sku, in.item_name));
        p.sku = trim_text(in.sku);
        p.name = trim_text(in.item_name);
        p.unit = trim_text(in.unit);
        std::int64_t catalog_cost = 0, catalog_latest = 0;
        if (p.catalog_id) {
            auto st = ZTRY(conn.prepare(kCatalogSql));
            ZTRY(st.bind(1, *p.catalog_id));
            // If the row is missing, the line goes on with its typed values and no catalog costs,
            // but catalog_id stays set, and the reservation step then fails on the same missing
            // row.
            if (ZTRY(st.step())) {
                std::string sku = ZTRY(st.get_text(0));
                std::string name = ZTRY(st.get_text(1));
                std::string unit = ZTRY(st.get_text(2));
                if (p.sku.empty()) p.sku = std::move(sku);
                if (p.name.empty()) p.name = std::move(name);
                if (p.unit.empty()) p.unit = std::move(unit);
                catalog_cost = ZTRY(st.get_i64(3));
                catalog_latest = ZTRY(st.get_i64(4));
                p.floor_price = std::max<std::int64_t>(ZTRY(st.get_i64(5)), 0);
            }
        }
        // The typed cost is used if it is at least 1, then the catalog's cost_price on the same
        // test; otherwise the latest sourcing cost, which may be 0.
        p.estimated_cost = in.cost_price >= 1 ? in.cost_price
                           : catalog_cost >= 1 ? catalog_cost
                                               : catalog_latest;
        // Tested after the catalog had its chance to supply a name, so a line with a blank name
        // can still pass.
        if (p.name.empty()) return fail(fmt::format("Tên vật tư dòng #{} không được để trống", i + 1));
        if (p.unit.empty()) p.unit = "Cái";
        ZTRY(check_whole_unit_quantity(in.quantity, p.unit, fmt::format("Số lượng đặt hàng dòng #{}", i + 1)));
        p.quantity = in.quantity;
        p.unit_price = std::max<std::int64_t>(in.unit_price, 0);
        p.gross = weights[i];
        p.discount = shares[i];
        p.net = std::max<std::int64_t>(p.gross - p.discount, 0);
        // Rounding can lose a little: a net of 100,000 over 3 units gives 33,333, or 99,999 when
        // multiplied back. The stored line_total is therefore taken from net and not from this
        // price.
        p.net_unit = round_money(static_cast<double>(p.net) / p.quantity);
        // A negative line rate means the order's rate applies; 0 is a real zero rate. Either is
        // capped at 100.
        p.vat_rate = std::min<std::int32_t>(in.vat_percent < 0 ? order_rate : in.vat_percent, 100);
        p.vat = percent_of_amount_rounded(p.net, p.vat_rate);
        // Totals add up the already rounded line figures, so the order's VAT is the sum of its
        // lines' VAT and not a percentage of the total.
        subtotal = add_money_saturating(subtotal, p.gross);
        discount_amount = add_money_saturating(discount_amount, p.discount);
        vat_amount = add_money_saturating(vat_amount, p.vat);
        priced.push_back(std::move(p));
    }
    std::int64_t net_total = sub_money_saturating(subtotal, discount_amount);
    if (net_total < 1) net_total = 0;
    const std::int64_t total_amount = add_money_saturating(net_total, vat_amount);

    // 6: the price policy holds a Sales user back.
    if (actor.role == UserRole::Sales && gate == ConversionPriceGate::LocalCheck) {
        // The price check takes quotation lines, so the priced lines are copied into that form,
        // with the resolved costs and the line total after discount.
        std::vector<QuoteItem> quote_lines;
        for (std::size_t i = 0; i < priced.size(); ++i) {
            const PricedLine& p = priced[i];
            QuoteItem q;
            q.sort_order = static_cast<std::int32_t>(i + 1);
            q.catalog_item_id = p.catalog_id;
            q.sku = p.sku;
            q.item_name = p.name;
            q.unit = p.unit;
            q.quantity = p.quantity;
            q.unit_price = p.unit_price;
            q.cost_price = p.estimated_cost;
            q.floor_price = p.floor_price;
            q.line_total = p.net;
            q.vat_percent = p.vat_rate;
            quote_lines.push_back(std::move(q));
        }
        // An empty result means no objection. Otherwise the texts must pass through the role mask
        // before they are joined, because the refusal is shown to a Sales user.
        auto messages = ZTRY(describe_missing_cost_lines(conn, quote_lines, request.discount_is_amount,
                                                         request.discount_value, policy,
                                                         UserRole::Sales));
        if (messages) {
            auto shown = mask_cost_violations_for_role(UserRole::Sales, std::move(*messages));
            const std::string joined = join_policy_messages(shown);
            return fail(fmt::format("Chính sách duyệt giá chặn tạo Đơn hàng trực tiếp (SO): {}. Vui "
                                    "lòng lập Báo giá và gửi Quản lý/Admin duyệt ngoại lệ giá.",
                                    joined));
        }
    }

    // 7-8: the order.
    const std::int64_t deposit = request.deposit_amount < 1 ? 0 : request.deposit_amount;
    const std::string prefix =
        db::read_company_setting_text(conn, db::CompanyTextSetting::SoPrefix, "SO-");
    const std::string so_code =
        ZTRY(db::next_document_code(conn, db::DocumentKind::SalesOrder, prefix));
    // A deposit below 1 is stored as 0 with status not_required; a larger one starts as unpaid.
    ZTRY(conn.execute(kInsertOrderSql, so_code, request.customer_id, customer_name,
                      trim_text(request.customer_po_no), deposit,
                      std::string_view(deposit == 0 ? "not_required" : "unpaid"), deadline,
                      subtotal, discount_amount, vat_amount, total_amount, trim_text(request.note),
                      trim_text(actor.user_id), trim_text(actor.name), now_local, now_utc));
    // Taken right after the order insert, since the line inserts change the connection's last row
    // id.
    const std::int64_t so_id = conn.last_insert_rowid();

    // 9: lines, each reserving what is free of its item now.
    for (const PricedLine& p : priced) {
        double reserve = 0.0;
        if (p.catalog_id) {
            auto st = ZTRY(conn.prepare(kStockSql));
            ZTRY(st.bind(1, *p.catalog_id));
            if (!ZTRY(st.step())) return fail(std::string(db::kQueryReturnedNoRows));
            const double stock = ZTRY(st.get_f64(0));
            const double reserved = ZTRY(st.get_f64(1));
            // With 10 in stock and 7 reserved, two lines of 2 for the same item get 2 and then 1,
            // because the figures are read again for each line. A shortage does not refuse the
            // order; the line keeps its full ordered quantity with a smaller reservation.
            reserve = std::min(p.quantity, std::max(stock - reserved, 0.0));
            // An amount within the epsilon is dropped on both sides, so the item's reserved total
            // and the line's reserved_qty move by the same figure.
            if (reserve > kZeroQtyEpsilon)
                ZTRY(conn.execute(kReserveSql, reserved + reserve, now_utc, *p.catalog_id));
            else
                reserve = 0.0;
        }
        ZTRY(conn.execute(kInsertLineSql, so_id, p.catalog_id, p.sku, p.name, p.unit, p.quantity,
                          reserve, p.unit_price, p.net_unit, p.estimated_cost, p.vat_rate, p.net));
    }

    // 10: read back and commit.
    auto order = ZTRY(load_sales_order_with_customer(conn, so_id));
    // The read-back precedes the commit, so if it fails the order is not kept.
    if (!order) return fail("Không thể đọc lại đơn hàng vừa tạo");
    ZTRY(tx.commit());
    return std::move(*order);
}

}  // namespace zarem::b2b
