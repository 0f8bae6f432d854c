#include "db/b2b_ops/sales_orders.h"

#include <algorithm>
#include <array>
#include <future>
#include <system_error>
#include <thread>
#include <optional>
#include <unordered_map>
#include <utility>

#include "db/business_records.h"
#include "db/customers.h"
#include "db/row_reads.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

using db::Connection;
using db::Statement;

// The owner test for a non-blank user id (?1). Written as an OR of two
// index-shaped terms rather than a CASE: for a non-blank id it is the same
// test (a blank creator never equals the id), and each term can be served by
// an index on LOWER(TRIM(created_by_id)) of its table where one exists.
constexpr std::string_view kOwnedByUserSql =
    "(LOWER(TRIM(so.created_by_id)) = LOWER(?1) OR (TRIM(so.created_by_id) = '' AND "
    "so.quote_id IN (SELECT q.id FROM quotes q WHERE LOWER(TRIM(q.created_by_id)) = LOWER(?1))))";

constexpr std::int64_t kMostOrdersReserved = 1'000'000;

constexpr std::string_view kAggregateTail = "FROM sales_order_items GROUP BY so_id";

std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto p : parts) out += p;
    return out;
}

// Statement texts, built once from the shared column constants.
// The order columns without the sums of their lines: a list reads every
// line of its orders anyway and adds them up itself, which spares the
// database a grouped pass over the lines and an index built for the join.
const std::string& order_columns_without_sums_sql() {
    static const std::string s = [] {
        const std::string_view full = db::kSalesOrderSelect;
        const auto sums = full.find("COALESCE(agg.tot_ord");
        if (sums == std::string_view::npos) return std::string(full);  // still right: the sums are overwritten
        return concat({full.substr(0, sums), "0.0, 0.0, 0.0, 0.0 FROM sales_orders so"});
    }();
    return s;
}
const std::string& all_orders_sql() {
    static const std::string s = concat({db::kSalesOrderSelect, " ORDER BY so.id DESC"});
    return s;
}
const std::string& all_orders_for_list_sql() {
    static const std::string s = concat({order_columns_without_sums_sql(), " ORDER BY so.id DESC"});
    return s;
}
// The user's order ids as a subquery, so that every statement of a Sales
// list finds them the same (index-served where an index exists) way.
const std::string& owned_order_ids_sql() {
    static const std::string s =
        concat({"(SELECT so.id FROM sales_orders so WHERE ", kOwnedByUserSql, ")"});
    return s;
}
const std::string& owned_orders_sql() {
    static const std::string s =
        concat({sales_order_select_with_item_filter(concat({"so_id IN ", owned_order_ids_sql()})),
                " WHERE so.id IN ", owned_order_ids_sql(), " ORDER BY so.id DESC"});
    return s;
}
const std::string& owned_orders_for_list_sql() {
    static const std::string s = concat(
        {order_columns_without_sums_sql(), " WHERE so.id IN ", owned_order_ids_sql(), " ORDER BY so.id DESC"});
    return s;
}
const std::string& order_by_id_sql() {
    static const std::string s =
        concat({sales_order_select_with_item_filter("so_id = ?1"), " WHERE so.id = ?1"});
    return s;
}
const std::string& customer_orders_sql() {
    static const std::string s = concat(
        {sales_order_select_with_item_filter(
             "so_id IN (SELECT id FROM sales_orders WHERE customer_id = ?1)"),
         " WHERE so.customer_id = ?1 ORDER BY so.id DESC"});
    return s;
}
// One customer's orders that the user owns: ?1 the trimmed user id, ?2 the customer.
const std::string& owned_customer_order_ids_sql() {
    static const std::string s = concat(
        {"(SELECT so.id FROM sales_orders so WHERE so.customer_id = ?2 AND ", kOwnedByUserSql, ")"});
    return s;
}
const std::string& owned_customer_orders_sql() {
    static const std::string s =
        concat({sales_order_select_with_item_filter(concat({"so_id IN ", owned_customer_order_ids_sql()})),
                " WHERE so.customer_id = ?2 AND ", kOwnedByUserSql, " ORDER BY so.id DESC"});
    return s;
}
const std::string& owned_customer_order_items_sql() {
    static const std::string s =
        concat({"SELECT ", db::kSalesOrderItemColumns, " FROM sales_order_items WHERE so_id IN ",
                owned_customer_order_ids_sql(), " ORDER BY so_id ASC, id ASC"});
    return s;
}
const std::string& all_customers_sql() {
    static const std::string s = concat({"SELECT ", db::kCustomerColumns, " FROM customers"});
    return s;
}
// Every line in the table's own order (ascending id): a straight pass over
// the table, where the order by order id walks the order index and looks up
// each line apart (three times slower on 300,000 lines). Each order still
// gets its lines in ascending id.
const std::string& all_order_items_by_id_sql() {
    static const std::string s = concat({"SELECT ", db::kSalesOrderItemColumns, " FROM sales_order_items"});
    return s;
}
const std::string& owned_order_items_sql() {
    static const std::string s =
        concat({"SELECT ", db::kSalesOrderItemColumns, " FROM sales_order_items WHERE so_id IN ",
                owned_order_ids_sql(), " ORDER BY so_id ASC, id ASC"});
    return s;
}
// Only what the line sums of a list row need, in the order the whole list
// reads the lines, so the sums come out the same.
constexpr std::string_view kLineQtyColumns = "so_id, ordered_qty, reserved_qty, delivered_qty, invoiced_qty";
const std::string& all_order_line_qty_sql() {
    static const std::string s = concat({"SELECT ", kLineQtyColumns, " FROM sales_order_items"});
    return s;
}
const std::string& owned_order_line_qty_sql() {
    static const std::string s = concat({"SELECT ", kLineQtyColumns, " FROM sales_order_items WHERE so_id IN ",
                                         owned_order_ids_sql(), " ORDER BY so_id ASC, id ASC"});
    return s;
}
constexpr std::string_view kCustomerCreditLimitsSql = "SELECT id, credit_limit FROM customers";
const std::string& order_items_sql() {
    static const std::string s = concat(
        {"SELECT ", db::kSalesOrderItemColumns, " FROM sales_order_items WHERE so_id = ?1 ORDER BY id ASC"});
    return s;
}
const std::string& customer_order_items_sql() {
    static const std::string s =
        concat({"SELECT ", db::qualified_columns("soi", db::kSalesOrderItemColumns),
                " FROM sales_order_items soi INNER JOIN sales_orders so ON so.id = soi.so_id "
                "WHERE so.customer_id = ?1 ORDER BY soi.so_id ASC, soi.id ASC"});
    return s;
}
const std::string& all_notes_sql() {
    static const std::string s =
        concat({"SELECT ", db::kDeliveryNoteColumns, " FROM delivery_notes ORDER BY id DESC"});
    return s;
}
const std::string& owned_notes_sql() {
    static const std::string s =
        concat({"SELECT ", db::qualified_columns("dn", db::kDeliveryNoteColumns),
                " FROM delivery_notes dn INNER JOIN sales_orders so ON so.id = dn.so_id WHERE ",
                kOwnedByUserSql, " ORDER BY dn.id DESC"});
    return s;
}
const std::string& note_by_id_sql() {
    static const std::string s =
        concat({"SELECT ", db::kDeliveryNoteColumns, " FROM delivery_notes WHERE id = ?1"});
    return s;
}
const std::string& all_note_items_sql() {
    static const std::string s = concat(
        {"SELECT ", db::kDeliveryNoteItemColumns, " FROM delivery_note_items ORDER BY dn_id ASC, id ASC"});
    return s;
}
const std::string& owned_note_items_sql() {
    static const std::string s =
        concat({"SELECT ", db::kDeliveryNoteItemColumns,
                " FROM delivery_note_items WHERE dn_id IN (SELECT dn.id FROM delivery_notes dn "
                "INNER JOIN sales_orders so ON so.id = dn.so_id WHERE ",
                kOwnedByUserSql, ") ORDER BY dn_id ASC, id ASC"});
    return s;
}
const std::string& note_items_sql() {
    static const std::string s = concat(
        {"SELECT ", db::kDeliveryNoteItemColumns, " FROM delivery_note_items WHERE dn_id = ?1 ORDER BY id ASC"});
    return s;
}

// Statement with its parameters bound (none, or the one user/document key).
template <class... A>
Result<Statement> prepared(Connection& conn, std::string_view sql, A&&... args) {
    auto st = ZTRY(conn.prepare(sql));
    ZTRY(st.bind_all(std::forward<A>(args)...));
    return st;
}

// Lines of a statement sorted by parent id, grouped by it.
template <class Item, class Collect>
Result<std::unordered_map<std::int64_t, std::vector<Item>>> group_lines(Statement& st,
                                                                        Collect&& collect,
                                                                        std::int64_t Item::*parent) {
    auto lines = ZTRY(collect(st));
    std::unordered_map<std::int64_t, std::vector<Item>> by_parent;
    for (auto& line : lines) by_parent[line.*parent].push_back(std::move(line));
    return by_parent;
}

// SUM() of one quantity column over an order's lines, added up exactly as
// SQLite adds it (in the lines' order: integers exactly while they fit, and
// a floating sum beside them that is the answer once any value is real), so
// a list gives the very figures of the grouped statement it replaces.
struct LineQtySum {
    double real = 0.0;
    std::int64_t integer = 0;
    bool approx = false;
    bool overflow = false;
    bool any = false;

    void add(const Statement& st, int column) {
        const int type = st.column_type(column);
        if (type == SQLITE_INTEGER) {
            const std::int64_t v = sqlite3_column_int64(st.raw(), column);
            real += static_cast<double>(v);
            if (!(approx || overflow) && __builtin_add_overflow(integer, v, &integer)) approx = overflow = true;
            any = true;
        } else if (type == SQLITE_FLOAT) {
            real += sqlite3_column_double(st.raw(), column);
            approx = true;
            any = true;
        }
    }
    Result<double> value() const {
        if (!any) return 0.0;
        if (overflow) return fail(std::string("integer overflow"));
        return approx ? real : static_cast<double>(integer);
    }
};

struct OrderLineSums {
    // ordered, reserved, delivered, invoiced: the columns 7 to 10 of a line.
    std::array<LineQtySum, 4> qty;
};

Result<std::optional<Customer>> customer_by_id(Connection& conn, std::int64_t id) {
    auto c = db::query_row_customer(conn, db::kCustomerByIdSql, id);
    if (c) return std::optional<Customer>(std::move(*c));
    if (db::is_no_rows_error(c.error())) return std::optional<Customer>{};
    return std::unexpected(std::move(c).error());
}

// A Sales list needs the user's id; without one it shows nothing rather
// than everything.
enum class Scope : std::uint8_t { All, Owned, Nothing };
Scope scope_for(UserRole role, const std::string& trimmed_user_id) {
    if (role != UserRole::Sales) return Scope::All;
    return trimmed_user_id.empty() ? Scope::Nothing : Scope::Owned;
}

// What the list reads under the lock, for the pass that needs no database:
// the orders in their bundles (with their lines), newest first; the line
// sums; the customers by id.
struct ListRead {
    std::vector<SalesOrderBundle> out;
    std::vector<OrderLineSums> sums;
    std::unordered_map<std::int64_t, Customer> customers;
};

// The orders of a list, newest first (with their sums unless `own_sums`),
// each read straight into its row's `order`: no second vector of 100,000
// orders to fill and move from. `owner` is the trimmed user id of a Sales
// list, null for every order.
template <class Row>
Status read_list_orders(Connection& conn, std::vector<Row>& out, const std::string* owner, bool own_sums) {
    const std::string& orders_sql = owner ? (own_sums ? owned_orders_for_list_sql() : owned_orders_sql())
                                          : (own_sums ? all_orders_for_list_sql() : all_orders_sql());
    auto order_st = owner ? ZTRY(prepared(conn, orders_sql, *owner)) : ZTRY(prepared(conn, orders_sql));
    while (ZTRY(order_st.step())) {
        // A hundred thousand bundles are a hundred megabytes: grown by
        // doubling they would be written to fresh memory twice over, page
        // fault by page fault. Newest first, the first id of every order is
        // the highest, and ids are positive, so it bounds the count; room
        // never used is never touched.
        if (out.empty() && !owner)
            if (const std::int64_t top = order_st.i64_or(0, 0); top > 0 && top <= kMostOrdersReserved)
                out.reserve(static_cast<std::size_t>(top));
        out.emplace_back().order = ZTRY(db::map_sales_order_row(order_st));
    }
    // Ids far apart (many orders deleted) leave more room than orders.
    if (out.capacity() > 2 * out.size() + 1024) out.shrink_to_fit();
    return {};
}

// The list's statements.
Status read_list_under_lock(Connection& conn, ListRead& read, const std::string* owner, bool own_sums) {
    std::vector<SalesOrderBundle>& out = read.out;
    ZTRY(read_list_orders(conn, out, owner, own_sums));
    if (out.empty()) return {};

    {
        auto st = ZTRY(prepared(conn, all_customers_sql()));
        while (auto c = ZTRY(db::next_customer_row(st))) {
            std::int64_t id = c->id;
            read.customers.emplace(id, std::move(*c));
        }
    }
    // Lines go to their order's bundle; an order's lines mostly come one
    // after another, so the last order found serves the lines after it, and
    // such a run is kept aside and given to its order in one piece, with
    // room for exactly those lines.
    if (own_sums) read.sums.resize(out.size());
    std::unordered_map<std::int64_t, std::size_t> position;
    position.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) position.emplace(out[i].order.id, i);
    auto item_st = owner ? ZTRY(prepared(conn, owned_order_items_sql(), *owner))
                         : ZTRY(prepared(conn, all_order_items_by_id_sql()));
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::optional<std::int64_t> last_order;
    std::size_t at = kNone;
    std::vector<SalesOrderItem> run;
    auto flush = [&] {
        if (at == kNone || run.empty()) return;
        auto& items = out[at].items;
        items.reserve(items.size() + run.size());
        for (auto& line : run) items.push_back(std::move(line));
        run.clear();
    };
    while (ZTRY(item_st.step())) {
        SalesOrderItem item = ZTRY(db::map_sales_order_item_row(item_st));
        if (item.so_id != last_order) {
            flush();
            last_order = item.so_id;
            auto it = position.find(item.so_id);
            at = it == position.end() ? kNone : it->second;
        }
        if (at == kNone) continue;
        if (own_sums)
            for (int q = 0; q < 4; ++q) read.sums[at].qty[static_cast<std::size_t>(q)].add(item_st, 7 + q);
        run.push_back(std::move(item));
    }
    flush();
    return {};
}

// Gives each order its line sums and its customer, and masks costs. Needs
// no database: a big list is split over a few threads, each finishing its
// own orders, with the same result (and the same first failure) as one pass.
Status finish_list(ListRead& read, bool own_sums, bool mask_costs) {
    const std::size_t n = read.out.size();
    auto finish_range = [&](std::size_t begin, std::size_t end) -> Status {
        for (std::size_t i = begin; i < end; ++i) {
            SalesOrderBundle& b = read.out[i];
            SalesOrder& order = b.order;
            if (own_sums) {
                order.tot_ord = ZTRY(read.sums[i].qty[0].value());
                order.tot_res = ZTRY(read.sums[i].qty[1].value());
                order.tot_del = ZTRY(read.sums[i].qty[2].value());
                order.tot_inv = ZTRY(read.sums[i].qty[3].value());
            }
            if (order.customer_id)
                if (auto it = read.customers.find(*order.customer_id); it != read.customers.end())
                    b.customer = it->second;
            if (mask_costs)
                for (auto& item : b.items) item.estimated_cost_price = 0;
        }
        return {};
    };
    constexpr std::size_t kOrdersPerThread = 20000;
    const std::size_t most = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    const std::size_t threads = std::clamp<std::size_t>(n / kOrdersPerThread, 1, most);
    const std::size_t chunk = (n + threads - 1) / threads;
    std::vector<Status> results(threads);
    std::vector<std::future<void>> running;
    for (std::size_t t = 1; t < threads; ++t) {
        const std::size_t begin = std::min(n, t * chunk), end = std::min(n, begin + chunk);
        try {
            running.push_back(std::async(std::launch::async, [&, t, begin, end] { results[t] = finish_range(begin, end); }));
        } catch (const std::system_error&) {
            results[t] = finish_range(begin, end);  // no thread to spare: this one does it
        }
    }
    results[0] = finish_range(0, std::min(n, chunk));
    for (auto& f : running) f.get();
    for (auto& r : results) ZTRY(std::move(r));
    return {};
}

// The list rows' statements under the lock: the orders (with their sums
// unless `own_sums`), then, when there are any, the customers' credit limits
// and, with `own_sums`, the lines' quantities added up per order.
Status read_list_rows_under_lock(Connection& conn, std::vector<SalesOrderListRow>& out, const std::string* owner,
                                 bool own_sums) {
    ZTRY(read_list_orders(conn, out, owner, own_sums));
    if (out.empty()) return {};

    std::unordered_map<std::int64_t, std::int64_t> limits;
    {
        auto st = ZTRY(prepared(conn, kCustomerCreditLimitsSql));
        while (ZTRY(st.step())) limits.insert_or_assign(ZTRY(st.get_i64(0)), st.i64_or(1, 0));
    }
    for (SalesOrderListRow& row : out)
        if (row.order.customer_id)
            if (auto it = limits.find(*row.order.customer_id); it != limits.end())
                row.customer_credit_limit = it->second;
    if (!own_sums) return {};

    std::vector<OrderLineSums> sums(out.size());
    std::unordered_map<std::int64_t, std::size_t> position;
    position.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) position.emplace(out[i].order.id, i);
    auto line_st = owner ? ZTRY(prepared(conn, owned_order_line_qty_sql(), *owner))
                         : ZTRY(prepared(conn, all_order_line_qty_sql()));
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::optional<std::int64_t> last_order;
    std::size_t at = kNone;
    while (ZTRY(line_st.step())) {
        const std::int64_t so_id = ZTRY(line_st.get_i64(0));
        if (so_id != last_order) {
            last_order = so_id;
            auto it = position.find(so_id);
            at = it == position.end() ? kNone : it->second;
        }
        if (at == kNone) continue;
        for (int q = 0; q < 4; ++q) sums[at].qty[static_cast<std::size_t>(q)].add(line_st, 1 + q);
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        SalesOrder& order = out[i].order;
        order.tot_ord = ZTRY(sums[i].qty[0].value());
        order.tot_res = ZTRY(sums[i].qty[1].value());
        order.tot_del = ZTRY(sums[i].qty[2].value());
        order.tot_inv = ZTRY(sums[i].qty[3].value());
    }
    return {};
}

}  // namespace

std::string_view sales_order_owned_by_user_sql() { return kOwnedByUserSql; }

std::string sales_order_select_with_item_filter(std::string_view item_filter) {
    std::string sql(db::kSalesOrderSelect);
    auto at = sql.find(kAggregateTail);
    if (at == std::string::npos) return sql;  // still right, only slower
    std::size_t group_by = at + std::string_view("FROM sales_order_items ").size();
    sql.insert(group_by, concat({"WHERE ", item_filter, " "}));
    return sql;
}

Result<std::vector<SalesOrderBundle>> list_sales_orders_scoped(const db::SharedDatabase& shared,
                                                               UserRole role,
                                                               std::string_view user_id) {
    std::string uid = trim_text(user_id);
    Scope scope = scope_for(role, uid);
    // SQLite 3.43 began to add floating sums with compensation; with such a
    // library the database adds them up, so the figures stay its own.
    const bool own_sums = sqlite3_libversion_number() < 3043000;
    ListRead read;
    {
        auto db = ZTRY(db::lock_database(shared));
        if (scope == Scope::Nothing) return std::vector<SalesOrderBundle>{};
        ZTRY(read_list_under_lock(*db, read, scope == Scope::Owned ? &uid : nullptr, own_sums));
    }
    if (read.out.empty()) return std::vector<SalesOrderBundle>{};
    // Sales never sees what a line cost the company.
    ZTRY(finish_list(read, own_sums, role == UserRole::Sales));
    return std::move(read.out);
}

Result<std::vector<SalesOrderListRow>> list_sales_order_rows_scoped(const db::SharedDatabase& shared,
                                                                    UserRole role,
                                                                    std::string_view user_id) {
    std::string uid = trim_text(user_id);
    const Scope scope = scope_for(role, uid);
    // The same rule as the whole list's: the figures stay the database's own.
    const bool own_sums = sqlite3_libversion_number() < 3043000;
    std::vector<SalesOrderListRow> out;
    auto db = ZTRY(db::lock_database(shared));
    if (scope == Scope::Nothing) return out;
    ZTRY(read_list_rows_under_lock(*db, out, scope == Scope::Owned ? &uid : nullptr, own_sums));
    return out;
}

Result<std::unordered_map<std::int64_t, std::string>> load_so_codes_of_items(const db::SharedDatabase& shared,
                                                                             const std::vector<std::int64_t>& item_ids) {
    std::unordered_map<std::int64_t, std::string> out;
    if (item_ids.empty()) return out;
    std::string ids = "[";
    for (std::size_t i = 0; i < item_ids.size(); ++i) {
        if (i) ids += ',';
        ids += std::to_string(item_ids[i]);
    }
    ids += ']';
    auto db = ZTRY(db::lock_database(shared));
    auto st = ZTRY(db->prepare(
        "SELECT soi.id, so.so_code FROM sales_order_items soi JOIN sales_orders so ON so.id = soi.so_id "
        "WHERE soi.id IN (SELECT value FROM json_each(?1))"));
    ZTRY(st.bind(1, ids));
    while (ZTRY(st.step())) {
        const std::int64_t id = ZTRY(st.get_i64(0));
        std::string code;
        ZTRY(db::read_text_into(st, 1, code));
        out.insert_or_assign(id, std::move(code));
    }
    return out;
}

Result<std::vector<SalesOrderBundle>> list_sales_orders_unscoped(const db::SharedDatabase& shared) {
    return list_sales_orders_scoped(shared, UserRole::Admin, "");
}

Result<std::optional<SalesOrderBundle>> load_sales_order_with_customer(Connection& conn,
                                                                       std::int64_t so_id) {
    auto st = ZTRY(prepared(conn, order_by_id_sql(), so_id));
    if (!ZTRY(st.step())) return std::optional<SalesOrderBundle>{};
    SalesOrderBundle b;
    b.order = ZTRY(db::map_sales_order_row(st));
    if (b.order.customer_id) b.customer = ZTRY(customer_by_id(conn, *b.order.customer_id));
    auto item_st = ZTRY(prepared(conn, order_items_sql(), so_id));
    b.items = ZTRY(db::collect_sales_order_item_rows(item_st));
    return std::optional<SalesOrderBundle>(std::move(b));
}

Result<std::optional<SalesOrderBundle>> load_sales_order_with_customer_locked(
    const db::SharedDatabase& shared, std::int64_t so_id) {
    auto db = ZTRY(db::lock_database(shared));
    // Read inside one transaction so the order, customer and lines agree;
    // it is never committed, so nothing this read does can be written.
    auto tx = ZTRY(db::Transaction::deferred(*db));
    auto result = load_sales_order_with_customer(*db, so_id);
    tx.rollback();
    return result;
}

Result<std::vector<SalesOrderBundle>> load_customer_order_history(const db::SharedDatabase& shared,
                                                                  std::int64_t customer_id) {
    auto db = ZTRY(db::lock_database(shared));
    auto order_st = ZTRY(prepared(*db, customer_orders_sql(), customer_id));
    auto orders = ZTRY(db::collect_sales_order_rows(order_st));
    if (orders.empty()) return std::vector<SalesOrderBundle>{};
    auto customer = ZTRY(customer_by_id(*db, customer_id));
    auto item_st = ZTRY(prepared(*db, customer_order_items_sql(), customer_id));
    auto lines = ZTRY(group_lines<SalesOrderItem>(item_st, db::collect_sales_order_item_rows,
                                                  &SalesOrderItem::so_id));
    std::vector<SalesOrderBundle> out;
    out.reserve(orders.size());
    for (auto& order : orders) {
        SalesOrderBundle b;
        b.customer = customer;
        if (auto it = lines.find(order.id); it != lines.end()) b.items = std::move(it->second);
        b.order = std::move(order);
        out.push_back(std::move(b));
    }
    return out;
}

Result<std::vector<SalesOrderBundle>> load_customer_order_history_for_role(const db::SharedDatabase& shared,
                                                                           std::int64_t customer_id,
                                                                           UserRole role,
                                                                           std::string_view user_id) {
    std::string uid = trim_text(user_id);
    const Scope scope = scope_for(role, uid);
    if (scope == Scope::Nothing) return std::vector<SalesOrderBundle>{};
    if (scope == Scope::All) return load_customer_order_history(shared, customer_id);
    auto db = ZTRY(db::lock_database(shared));
    auto order_st = ZTRY(prepared(*db, owned_customer_orders_sql(), uid, customer_id));
    auto orders = ZTRY(db::collect_sales_order_rows(order_st));
    if (orders.empty()) return std::vector<SalesOrderBundle>{};
    auto customer = ZTRY(customer_by_id(*db, customer_id));
    auto item_st = ZTRY(prepared(*db, owned_customer_order_items_sql(), uid, customer_id));
    auto lines = ZTRY(group_lines<SalesOrderItem>(item_st, db::collect_sales_order_item_rows,
                                                  &SalesOrderItem::so_id));
    std::vector<SalesOrderBundle> out;
    out.reserve(orders.size());
    for (auto& order : orders) {
        SalesOrderBundle b;
        b.customer = customer;
        if (auto it = lines.find(order.id); it != lines.end()) b.items = std::move(it->second);
        // Sales never sees what a line cost the company.
        for (auto& item : b.items) item.estimated_cost_price = 0;
        b.order = std::move(order);
        out.push_back(std::move(b));
    }
    return out;
}

Result<std::vector<DeliveryNoteBundle>> list_delivery_notes_scoped(const db::SharedDatabase& shared,
                                                                   UserRole role,
                                                                   std::string_view user_id) {
    auto db = ZTRY(db::lock_database(shared));
    std::string uid = trim_text(user_id);
    Scope scope = scope_for(role, uid);
    if (scope == Scope::Nothing) return std::vector<DeliveryNoteBundle>{};

    auto note_st = scope == Scope::Owned ? ZTRY(prepared(*db, owned_notes_sql(), uid))
                                         : ZTRY(prepared(*db, all_notes_sql()));
    auto notes = ZTRY(db::collect_delivery_note_rows(note_st));
    if (notes.empty()) return std::vector<DeliveryNoteBundle>{};
    std::vector<DeliveryNoteBundle> out(notes.size());
    // Lines go straight to their note's bundle. The notes come newest first
    // and the lines by ascending note, so each line's note is found walking
    // the notes up from the oldest, and the last note found serves the lines
    // after it. A line whose note is not listed is passed over.
    auto item_st = scope == Scope::Owned ? ZTRY(prepared(*db, owned_note_items_sql(), uid))
                                         : ZTRY(prepared(*db, all_note_items_sql()));
    const bool mask_costs = role == UserRole::Sales;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::optional<std::int64_t> last_note;
    std::size_t at = kNone;
    std::size_t unpassed = notes.size();  // notes[unpassed - 1]: the oldest not yet passed
    while (ZTRY(item_st.step())) {
        DeliveryNoteItem item = ZTRY(db::map_delivery_note_item_row(item_st));
        if (item.dn_id != last_note) {
            last_note = item.dn_id;
            while (unpassed > 0 && notes[unpassed - 1].id < item.dn_id) --unpassed;
            at = unpassed > 0 && notes[unpassed - 1].id == item.dn_id ? unpassed - 1 : kNone;
        }
        if (at == kNone) continue;
        if (mask_costs) item.actual_unit_cost = 0;
        out[at].items.push_back(std::move(item));
    }
    for (std::size_t i = 0; i < notes.size(); ++i) out[i].note = std::move(notes[i]);
    return out;
}

Result<std::vector<DeliveryNote>> list_delivery_note_headers_scoped(const db::SharedDatabase& shared, UserRole role,
                                                                    std::string_view user_id) {
    auto db = ZTRY(db::lock_database(shared));
    std::string uid = trim_text(user_id);
    Scope scope = scope_for(role, uid);
    if (scope == Scope::Nothing) return std::vector<DeliveryNote>{};
    auto note_st = scope == Scope::Owned ? ZTRY(prepared(*db, owned_notes_sql(), uid))
                                         : ZTRY(prepared(*db, all_notes_sql()));
    return db::collect_delivery_note_rows(note_st);
}

Result<std::vector<DeliveryNoteBundle>> list_delivery_notes_unscoped(
    const db::SharedDatabase& shared) {
    return list_delivery_notes_scoped(shared, UserRole::Admin, "");
}

Result<std::optional<DeliveryNoteBundle>> load_delivery_note_with_items(Connection& conn,
                                                                        std::int64_t dn_id) {
    auto st = ZTRY(prepared(conn, note_by_id_sql(), dn_id));
    if (!ZTRY(st.step())) return std::optional<DeliveryNoteBundle>{};
    DeliveryNoteBundle b;
    b.note = ZTRY(db::map_delivery_note_row(st));
    auto item_st = ZTRY(prepared(conn, note_items_sql(), dn_id));
    b.items = ZTRY(db::collect_delivery_note_item_rows(item_st));
    return std::optional<DeliveryNoteBundle>(std::move(b));
}

}  // namespace zarem::b2b
