/*
 * Runs the read queries behind the quotation builder and the sales-order list and shapes their
 * rows into maps keyed by item, order or customer. A function that queries locks the shared
 * database for itself, so the list loads, which call several of them in turn, do not see one
 * single snapshot. User ids are trimmed before use, and a Sales reader left with a blank one is
 * answered with nothing instead of falling through to an unscoped query. In the list load the
 * order rows are essential, while a failed side read just leaves its map empty.
 */
#include "db/b2b_ops/quote_builder_reads.h"
#include "db/company_settings_store.h"

#include <string>

#include "db/b2b_ops/sales_orders.h"
#include "db/b2b_ops/sourcing_requests.h"
#include "db/business_records.h"
#include "db/customers.h"
#include "db/row_reads.h"
#include "db/sql_text.h"
#include "utils/text.h"

namespace zarem::db {
namespace {

// Two columns instead of the catalog list's twenty-one: this map is rebuilt
// whenever the builder opens, on catalogs of a hundred thousand items.
constexpr std::string_view kAvailableStockSql =
    "SELECT id, MAX(COALESCE(stock_qty, 0) - COALESCE(reserved_qty, 0), 0) FROM catalog_items";

// Gives one row per purchase line, so the same purchase order can come several times for a sales
// order; the loader merges them. The 1e-6 absorbs floating-point residue: 10 ordered with 7
// received and 3 rejected leaves 0 and drops out, while 2 rejected leaves 1 and stays. A null in
// one of the three quantities makes the test null, which drops the line too.
constexpr std::string_view kOpenPoArrivalsSql =
    "SELECT soi.so_id, po.id, po.expected_date FROM purchase_order_items poi "
    "INNER JOIN purchase_orders po ON po.id = poi.po_id "
    "INNER JOIN sales_order_items soi ON soi.id = poi.sales_order_item_id "
    "WHERE po.status IN ('draft', 'ordered', 'partially_received') "
    "AND (poi.ordered_qty - poi.received_qty - poi.rejected_qty) > 1e-6";

// Summed in the database: the list only needs one figure per order.
constexpr std::string_view kReturnedCreditAllSql =
    "SELECT r.so_id, SUM(r.credit_note_amount) FROM rma_tickets r "
    "WHERE r.status <> 'cancelled' AND r.ticket_type IN ('sales_return_good', "
    "'sales_return_defective') AND r.credit_note_amount > 0 AND r.so_id > 0 GROUP BY r.so_id";

// The join exists for the appended ownership condition, which is written against the alias so and
// takes the user id as ?1. Renaming the alias or adding another parameter in front would break it.
std::string returned_credit_owned_sql() {
    std::string sql =
        "SELECT r.so_id, SUM(r.credit_note_amount) FROM rma_tickets r "
        "INNER JOIN sales_orders so ON so.id = r.so_id "
        "WHERE r.status <> 'cancelled' AND r.ticket_type IN ('sales_return_good', "
        "'sales_return_defective') AND r.credit_note_amount > 0 AND r.so_id > 0 AND ";
    sql += b2b::sales_order_owned_by_user_sql();
    sql += " GROUP BY r.so_id";
    return sql;
}

constexpr std::string_view kSalesOrderCodeSql = "SELECT so_code FROM sales_orders WHERE id = ?1";

// The order id is ?2 because the appended condition already uses ?1 for the user, the same slot as
// in the returned-credit query.
std::string order_owned_sql() {
    std::string sql = "SELECT 1 FROM sales_orders so WHERE so.id = ?2 AND ";
    sql += b2b::sales_order_owned_by_user_sql();
    return sql;
}

// Ids are compared trimmed and without regard to ASCII case. EXISTS instead of a join keeps a
// request that meets both conditions, asked for by the user and on his own quotation, from
// appearing twice.
std::string sourcing_for_sales_user_sql() {
    std::string sql = "SELECT ";
    sql += kSourcingRequestColumns;
    sql +=
        " FROM sourcing_requests sr WHERE ( LOWER(TRIM(sr.requested_by_id)) = LOWER(?1) OR "
        "( sr.quote_id IS NOT NULL AND EXISTS ( SELECT 1 FROM quotes q WHERE q.id = sr.quote_id "
        "AND LOWER(TRIM(q.created_by_id)) = LOWER(?1) ) ) ) ORDER BY sr.id DESC";
    return sql;
}

}  // namespace

// Stock 5 with 8 reserved gives MAX(-3, 0) = 0, and a null stock or reservation counts as 0. Items
// with nothing available still get an entry, so an id missing from the map means there was no such
// row, not that it is out of stock.
Result<std::unordered_map<std::int64_t, double>> load_available_stock_by_item(
    const SharedDatabase& shared) {
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(kAvailableStockSql));
    std::unordered_map<std::int64_t, double> available;
    while (ZTRY(st.step())) {
        const std::int64_t id = ZTRY(st.get_i64(0));
        const double qty = st.f64_or(1, 0.0);
        available[id] = qty > 0.0 ? qty : 0.0;
    }
    return available;
}

Result<std::optional<Customer>> load_customer_by_id(const SharedDatabase& shared,
                                                    std::int64_t customer_id) {
    // Row ids start at 1 here, so a smaller one is answered as not found without waiting for the
    // lock.
    if (customer_id < 1) return std::optional<Customer>{};
    auto db = ZTRY(lock_database(shared));
    auto row = query_row_customer(*db, kCustomerByIdSql, customer_id);
    if (!row) {
        // A missing row is an answer, not a failure. Other errors go on to the caller, who can
        // thus tell an unknown customer from a read that did not work.
        if (is_no_rows_error(row.error())) return std::optional<Customer>{};
        return std::unexpected(row.error());
    }
    return std::optional<Customer>(std::move(*row));
}

Result<std::unordered_map<std::int64_t, SoPurchaseArrival>> load_open_po_arrivals_by_sales_order(
    const SharedDatabase& shared) {
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(kOpenPoArrivalsSql));
    std::unordered_map<std::int64_t, SoPurchaseArrival> arrivals;
    while (ZTRY(st.step())) {
        const std::int64_t so_id = ZTRY(st.get_i64(0));
        const std::int64_t po_id = ZTRY(st.get_i64(1));
        std::string date = trim_text(st.text_or(2));
        // The lookup creates the entry on the first line, so an order whose purchases carry no
        // date still shows up, with its ids and an empty date. Lines dated blank, 2025-03-09 and
        // 2025-03-02 end with 2025-03-02.
        SoPurchaseArrival& arrival = arrivals[so_id];
        arrival.po_ids.insert(po_id);
        // ISO dates compare as text, so the smallest text is the earliest day.
        if (!date.empty() && (arrival.expected_date.empty() || date < arrival.expected_date))
            arrival.expected_date = std::move(date);
    }
    return arrivals;
}

Result<std::unordered_map<std::int64_t, std::int64_t>> load_returned_credit_by_sales_order(
    const SharedDatabase& shared, UserRole role, std::string_view user_id) {
    std::unordered_map<std::int64_t, std::int64_t> credit;
    const std::string uid = trim_text(user_id);
    const bool owned_only = role == UserRole::Sales;
    // Must come before the choice of statement: a Sales reader without an id gets an empty
    // success, not an error and not the unscoped sums. Roles other than Sales are read unscoped,
    // id or not.
    if (owned_only && uid.empty()) return credit;
    // Built once on first use and kept for the life of the program, so the string view handed to
    // prepare below stays valid.
    static const std::string kOwnedSql = returned_credit_owned_sql();
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(owned_only ? std::string_view(kOwnedSql) : kReturnedCreditAllSql));
    // The unscoped statement has no parameters, so the id is bound for the owned one alone.
    if (owned_only) ZTRY(st.bind(1, uid));
    while (ZTRY(st.step())) credit[ZTRY(st.get_i64(0))] = st.i64_or(1, 0);
    return credit;
}

Result<std::vector<SourcingRequest>> list_sourcing_requests_for_sales_user(
    const SharedDatabase& shared, std::string_view user_id) {
    const std::string uid = trim_text(user_id);
    if (uid.empty()) return std::vector<SourcingRequest>{};
    static const std::string kSql = sourcing_for_sales_user_sql();
    std::vector<SourcingRequest> rows;
    {
        // The inner block ends the statement and the lock before the rows are redacted, so that
        // step works on memory without holding up other users of the database.
        auto db = ZTRY(lock_database(shared));
        auto st = ZTRY(db->prepare(kSql));
        ZTRY(st.bind(1, uid));
        rows = ZTRY(collect_sourcing_request_rows(st));
    }
    // The query reads the full columns, confidential ones included; they are blanked here, so the
    // raw rows must not be returned by another path.
    return b2b::redact_sourcing_requests(std::move(rows));
}

Result<SalesOrderListData> load_sales_order_list_data_before_credit(const SharedDatabase& shared, UserRole role,
                                                                    std::string_view user_id,
                                                                    const SalesOrderRowsReady& on_orders) {
    SalesOrderListData data;
    const std::string uid = trim_text(user_id);
    data.orders = ZTRY(b2b::list_sales_order_rows_scoped(shared, role, uid));
    // The callback may keep its span over these rows, so nothing after this point may add to, sort
    // or replace data.orders: a reallocation would leave the span dangling.
    if (on_orders) on_orders(data.orders);
    auto settings = load_company_settings(shared);
    data.settings = settings ? std::move(*settings) : default_company_settings();
    if (auto arrivals = load_open_po_arrivals_by_sales_order(shared)) data.po_arrivals = std::move(*arrivals);
    if (auto credit = load_returned_credit_by_sales_order(shared, role, uid))
        data.returned_credit = std::move(*credit);
    return data;
}

bool sales_order_list_shows_credit(UserRole role, std::string_view user_id) {
    // Purchasing has no business with receivables; a Sales user sees his own
    // customers' figures, and none at all without an id.
    if (role == UserRole::Purchasing) return false;
    return role != UserRole::Sales || !trim_text(user_id).empty();
}

std::unordered_map<std::int64_t, b2b::CustomerCreditSummary> load_sales_order_list_credit(
    const SharedDatabase& shared, UserRole role, std::string_view user_id) {
    std::unordered_map<std::int64_t, b2b::CustomerCreditSummary> by_customer;
    if (!sales_order_list_shows_credit(role, user_id)) return by_customer;
    // Sales goes through the loader that takes a role and a user id; the other roles that got past
    // the check above read the summaries of all customers.
    auto summaries = role == UserRole::Sales
                         ? b2b::load_customer_credit_summaries_for_role(shared, role, trim_text(user_id))
                         : b2b::load_customer_credit_summaries_all(shared);
    // A failed read falls through to the empty map. Should a customer id come twice, emplace keeps
    // its first summary.
    if (summaries)
        for (auto& s : *summaries) by_customer.emplace(s.customer_id, std::move(s));
    return by_customer;
}

Result<SalesOrderListData> load_sales_order_list_data(const SharedDatabase& shared, UserRole role,
                                                      std::string_view user_id,
                                                      const SalesOrderRowsReady& on_orders) {
    // The credit is asked for last, after on_orders has run, and not at all when the order rows
    // could not be read.
    SalesOrderListData data = ZTRY(load_sales_order_list_data_before_credit(shared, role, user_id, on_orders));
    data.credit_by_customer = load_sales_order_list_credit(shared, role, user_id);
    return data;
}

Result<std::optional<std::string>> load_sales_order_code(const SharedDatabase& shared,
                                                         std::int64_t so_id) {
    auto db = ZTRY(lock_database(shared));
    return db->query_text(kSalesOrderCodeSql, so_id);
}

Result<bool> sales_order_owned_by_user(const SharedDatabase& shared, std::int64_t so_id,
                                       std::string_view user_id) {
    const std::string uid = trim_text(user_id);
    // A blank user is refused here instead of being compared in SQL, where a blank id could match
    // an order whose creator is blank too.
    if (uid.empty() || so_id < 1) return false;
    static const std::string kSql = order_owned_sql();
    auto db = ZTRY(lock_database(shared));
    auto found = ZTRY(db->query_i64(kSql, uid, so_id));
    // The query selects a constant 1, so its value says nothing; whether a row came back is the
    // answer.
    return found.has_value();
}

// ---------------------------------------------------------------------------
// The customer's last prices

namespace {

// A named creator decides alone, and the quotation's creator counts only when the order names
// none. An order created by u2 from a quotation of u1 thus belongs to u2. The sort, newest first
// with the ids breaking ties, is what lets the reader below keep the first price it meets.
constexpr std::string_view kLastSoldOwnSql =
    "SELECT soi.catalog_item_id, soi.net_unit_price, soi.unit_price, so.created_at FROM sales_order_items soi "
    "INNER JOIN sales_orders so ON so.id = soi.so_id WHERE so.customer_id = ?2 AND so.status <> 'cancelled' "
    "AND soi.catalog_item_id IS NOT NULL AND ( CASE WHEN TRIM(COALESCE(so.created_by_id, '')) <> '' THEN "
    "LOWER(TRIM(so.created_by_id)) = LOWER(?1) ELSE so.quote_id IS NOT NULL AND EXISTS ( SELECT 1 FROM quotes q "
    "WHERE q.id = so.quote_id AND LOWER(TRIM(q.created_by_id)) = LOWER(?1) ) END ) "
    "ORDER BY so.created_at DESC, so.id DESC, soi.id DESC";
// Same columns in the same order as the scoped form, since one loop reads both, but here the
// customer is ?1 because there is no user to bind.
constexpr std::string_view kLastSoldAllSql =
    "SELECT soi.catalog_item_id, soi.net_unit_price, soi.unit_price, so.created_at FROM sales_order_items soi "
    "INNER JOIN sales_orders so ON so.id = soi.so_id WHERE so.customer_id = ?1 AND so.status <> 'cancelled' "
    "AND soi.catalog_item_id IS NOT NULL ORDER BY so.created_at DESC, so.id DESC, soi.id DESC";

Result<LastSoldPriceMap> query_last_sold_prices(const db::SharedDatabase& shared, std::int64_t customer_id,
                                                UserRole role, const std::string& user) {
    auto db = ZTRY(db::lock_database(shared));
    const bool own = role == UserRole::Sales;
    auto stmt = ZTRY(db->prepare(own ? kLastSoldOwnSql : kLastSoldAllSql));
    if (own) {
        ZTRY(stmt.bind_all(user, customer_id));
    } else {
        ZTRY(stmt.bind_all(customer_id));
    }
    LastSoldPriceMap out;
    while (ZTRY(stmt.step())) {
        const std::int64_t item = stmt.i64_or(0, 0);
        const std::int64_t net = stmt.i64_or(1, 0);
        const std::int64_t unit = stmt.i64_or(2, 0);
        // The net price, after discount, is preferred; the list price stands in when the net one
        // is null, 0 or negative. Net 0 with unit 120000 gives 120000.
        const std::int64_t price = net > 0 ? net : unit;
        // Rows come newest first, so an item already in the map has its newest price. A line
        // without a positive price is passed over before it claims the item, which lets an older
        // order supply the price instead.
        if (price <= 0 || out.contains(item)) continue;
        std::string when = trim_text(stmt.text_or(3, ""));
        // Cut to the date only on a character boundary, never inside a UTF-8 sequence.
        if (when.size() >= 10 && (when.size() == 10 || (static_cast<unsigned char>(when[10]) & 0xC0) != 0x80))
            when.resize(10);
        out.emplace(item, LastSoldPrice{price, std::move(when)});
    }
    return out;
}

}  // namespace

LastSoldPriceMap load_last_sold_prices(const db::SharedDatabase& shared, std::int64_t customer_id, UserRole role,
                                       std::string_view user_id) {
    const std::string user = trim_text(user_id);
    // A Sales reader without an id is scoped to nobody: nothing, not everything.
    if (role == UserRole::Sales && user.empty()) return {};
    auto result = query_last_sold_prices(shared, customer_id, role, user);
    return result ? std::move(*result) : LastSoldPriceMap{};
}

}  // namespace zarem::db
