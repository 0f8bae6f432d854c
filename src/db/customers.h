#pragma once
// Customer storage: the row mapper shared by every customer SELECT, the
// list, the save, the two-stage search and the picker rows.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/row_reads.h"
#include "db/sql_text.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::db {

// The column order of every customer SELECT (`map_customer_row`).
inline constexpr std::string_view kCustomerColumns =
    "id, cloud_id, name, company_name, tax_code, phone, email, address, note, created_at, "
    "updated_at, owner_sales_id, owner_sales_name, credit_limit, payment_terms_days, "
    "extra_contacts";
namespace detail {
inline constexpr std::string_view kFromCustomersNewestFirst = " FROM customers ORDER BY id DESC";
inline constexpr std::string_view kFromCustomersById = " FROM customers WHERE id = ?1";
}  // namespace detail
inline constexpr std::string_view kCustomerListSql =
    joined_sql<sql::kSelect, kCustomerColumns, detail::kFromCustomersNewestFirst>;
inline constexpr std::string_view kCustomerByIdSql =
    joined_sql<sql::kSelect, kCustomerColumns, detail::kFromCustomersById>;
inline constexpr std::string_view kCustomerPickerSql =
    "SELECT id, name, company_name, tax_code, phone, owner_sales_name FROM customers "
    "ORDER BY id ASC";

// Required columns fail the row on NULL or another storage class; the owner
// fields, credit limit and payment terms fall back to ""/0, and a blank or
// unreadable extra_contacts reads as "[]".
Result<Customer> map_customer_row(const Statement& row);
// The same rules, read into an existing record (for long lists).
Status read_customer_row(const Statement& row, Customer& customer);
// Runs a one-parameter customer SELECT and maps its single row; no row is
// the "no rows" error.
Result<Customer> query_row_customer(Connection& conn, std::string_view sql, std::int64_t param);
Result<std::optional<Customer>> next_customer_row(Statement& st);
Result<std::vector<Customer>> collect_customer_rows(Statement& st);

Result<CustomerPickerRow> map_customer_picker_row(const Statement& row);
Result<std::optional<CustomerPickerRow>> next_customer_picker_row(Statement& st);
Result<std::vector<CustomerPickerRow>> list_customer_picker_rows(const SharedDatabase& shared);

// Every customer, newest first; one unreadable row fails the list.
Result<std::vector<Customer>> list_customers(const SharedDatabase& shared);

// Inserts (id 0 or below) or updates the customer; returns its row id.
// Credit limit and payment terms below 0 are stored as 0, a blank contact
// list as "[]". Updating a row that no longer exists (deleted by a sync
// meanwhile) fails with "Không tìm thấy khách hàng (ID #<id>)" and writes
// nothing, instead of losing the edit silently.
Result<std::int64_t> save_customer(const SharedDatabase& shared, const Customer& customer);

class FoldedSearchIndex;
// The folded index of the customers' searched texts on this connection,
// brought up to date; null when the scan must run instead.
Result<const FoldedSearchIndex*> customer_search_index(Connection& conn);

// Full-text hits in rank order, then folded-scan hits from the newest id
// down; at most 200, each customer once. A text that folds to nothing lists
// every customer.
Result<std::vector<Customer>> search_customers(const SharedDatabase& shared,
                                               std::string_view search_text);

}  // namespace zarem::db
