#include "db/customers.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "db/fts.h"
#include "db/search_index.h"
#include "db/two_stage_search.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {

Status read_customer_row(const Statement& r, Customer& c) {
    c.id = ZTRY(r.get_i64(0));
    c.cloud_id = ZTRY(r.get_opt_i64(1));
    ZTRY(read_text_into(r, 2, c.name));
    ZTRY(read_text_into(r, 3, c.company_name));
    ZTRY(read_text_into(r, 4, c.tax_code));
    ZTRY(read_text_into(r, 5, c.phone));
    ZTRY(read_text_into(r, 6, c.email));
    ZTRY(read_text_into(r, 7, c.address));
    ZTRY(read_text_into(r, 8, c.note));
    ZTRY(read_text_into(r, 9, c.created_at));
    ZTRY(read_text_into(r, 10, c.updated_at));
    text_or_into(r, 11, c.owner_sales_id);
    text_or_into(r, 12, c.owner_sales_name);
    c.credit_limit = r.i64_or(13, 0);
    c.payment_terms_days = i32_or(r, 14, 0);
    text_or_into(r, 15, c.extra_contacts);
    if (is_blank(c.extra_contacts)) c.extra_contacts = "[]";
    return {};
}

Result<Customer> map_customer_row(const Statement& r) {
    Customer c;
    ZTRY(read_customer_row(r, c));
    return c;
}

Result<Customer> query_row_customer(Connection& conn, std::string_view sql, std::int64_t param) {
    return query_single_row(conn, sql, map_customer_row, param);
}

Result<std::optional<Customer>> next_customer_row(Statement& st) {
    return next_mapped_row(st, map_customer_row);
}

Result<std::vector<Customer>> collect_customer_rows(Statement& st) {
    return collect_rows_into<Customer>(st, read_customer_row);
}

Result<CustomerPickerRow> map_customer_picker_row(const Statement& r) {
    CustomerPickerRow p;
    p.id = ZTRY(r.get_i64(0));
    p.name = ZTRY(r.get_text(1));
    p.company_name = ZTRY(r.get_text(2));
    p.tax_code = ZTRY(r.get_text(3));
    p.phone = ZTRY(r.get_text(4));
    p.owner_sales_name = ZTRY(r.get_text(5));
    return p;
}

Result<std::optional<CustomerPickerRow>> next_customer_picker_row(Statement& st) {
    return next_mapped_row(st, map_customer_picker_row);
}

Result<std::vector<CustomerPickerRow>> list_customer_picker_rows(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(kCustomerPickerSql));
    return collect_mapped_rows(st, map_customer_picker_row);
}

Result<std::vector<Customer>> list_customers(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database(shared));
    // Sizing the list first spares the moves of every record as it grows.
    const auto count = ZTRY(db->query_i64("SELECT COUNT(*) FROM customers")).value_or(0);
    auto st = ZTRY(db->prepare(kCustomerListSql));
    return collect_rows_into<Customer>(st, read_customer_row,
                                       static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
}

namespace {

constexpr std::string_view kInsertCustomerSql =
    "INSERT INTO customers (name, company_name, tax_code, phone, email, address, note, "
    "owner_sales_id, owner_sales_name, credit_limit, payment_terms_days, extra_contacts, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
constexpr std::string_view kUpdateCustomerSql =
    "UPDATE customers SET name = ?1, company_name = ?2, tax_code = ?3, phone = ?4, "
    "email = ?5, address = ?6, note = ?7, owner_sales_id = ?8, owner_sales_name = ?9, "
    "credit_limit = ?10, payment_terms_days = ?11, extra_contacts = ?12, updated_at = ?13 "
    "WHERE id = ?14";

}  // namespace

Result<std::int64_t> save_customer(const SharedDatabase& shared, const Customer& customer) {
    auto db = ZTRY(lock_database(shared));
    const std::string now = utc_now_rfc3339();
    const std::string contacts = trimmed_or_default(customer.extra_contacts, "[]");
    const std::string owner_id = trim_text(customer.owner_sales_id);
    const std::string owner_name = trim_text(customer.owner_sales_name);
    const std::int64_t credit_limit = std::max<std::int64_t>(customer.credit_limit, 0);
    const std::int32_t terms = std::max<std::int32_t>(customer.payment_terms_days, 0);

    if (customer.id <= 0) {
        ZTRY(db->execute(kInsertCustomerSql, customer.name, customer.company_name,
                         customer.tax_code, customer.phone, customer.email, customer.address,
                         customer.note, owner_id, owner_name, credit_limit, terms, contacts, now));
        return db->last_insert_rowid();
    }
    int changed = ZTRY(db->execute(kUpdateCustomerSql, customer.name, customer.company_name,
                                   customer.tax_code, customer.phone, customer.email,
                                   customer.address, customer.note, owner_id, owner_name,
                                   credit_limit, terms, contacts, now, customer.id));
    if (changed == 0) return fail(fmt::format("Không tìm thấy khách hàng (ID #{})", customer.id));
    return customer.id;
}

namespace {

const std::string& customer_fts_sql() {
    static const std::string sql = fmt::format(
        "SELECT {} FROM customers_fts f JOIN customers c ON c.id = f.rowid "
        "WHERE customers_fts MATCH ?1 ORDER BY rank LIMIT {}",
        qualified_columns("c", kCustomerColumns), kSearchResultLimit);
    return sql;
}

}  // namespace

Result<const FoldedSearchIndex*> customer_search_index(Connection& conn) {
    Customer scratch;
    const SearchIndexSource source{
        "customers", kCustomerListSql, kCustomerByIdSql,
        [&scratch](const Statement& row, std::vector<std::string_view>& fields) -> Status {
            ZTRY(read_customer_row(row, scratch));
            // The fields of the folded scan, in its order.
            fields = {scratch.name, scratch.company_name, scratch.tax_code, scratch.phone,
                      scratch.email, scratch.address, scratch.note};
            return {};
        }};
    return search_indexes_of(conn).current(conn, SearchTable::Customers, source);
}

Result<std::vector<Customer>> search_customers(const SharedDatabase& shared,
                                               std::string_view search_text) {
    const std::vector<std::string> words = search_query_words(search_text);
    if (words.empty()) return list_customers(shared);
    const std::string expression = build_fts_match_expression(search_text);

    auto db = ZTRY(lock_database(shared));
    Connection& conn = *db;
    detail::IndexedStage indexed{[&conn]() { return customer_search_index(conn); }, &words,
                                 kCustomerByIdSql};
    return detail::two_stage_search<Customer>(
        conn, customer_fts_sql(), kCustomerListSql, expression, kSearchResultLimit,
        read_customer_row, [](const Customer& c) { return c.id; },
        [&words](const Customer& c) {
            return search_tokens_match_fields({c.name, c.company_name, c.tax_code, c.phone,
                                               c.email, c.address, c.note},
                                              words);
        },
        &indexed);
}

}  // namespace zarem::db
