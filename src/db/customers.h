#pragma once
// Customer storage: the row mapper shared by every customer SELECT, the
// list, the save, the two-stage search and the picker rows.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/record_rows.h"
#include "db/row_reads.h"
#include "db/sql_text.h"
#include "models/actor.h"
#include "models/online_access.h"
#include "models/records.h"
#include "models/master_record_fields.h"
#include "models/result.h"

namespace zarem::db {

// The column order of every customer SELECT (`map_customer_row`).
inline constexpr std::string_view kCustomerColumns = column_list<kCustomerFields>;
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
inline constexpr const char* kCustomerSaveNotAllowedMessage =
    "Vai trò hiện tại không có quyền lưu hồ sơ khách hàng.";
inline constexpr const char* kCustomerOfOtherSalesMessage =
    "Bạn không có quyền chỉnh sửa khách hàng thuộc Sales khác phụ trách.";
inline constexpr const char* kCustomerDeleteNotAllowedMessage =
    "Chỉ Admin hoặc Quản lý mới có quyền xóa khách hàng.";

std::string customer_not_found_message(std::int64_t id);

// The form's save: checks the acting role and the Online sign-in when it
// runs, then writes in one BEGIN IMMEDIATE transaction. A role that may only
// change credit terms updates those two fields and keeps every other stored
// value; a role that may not reassign owners or edit credit terms keeps the
// stored ones (a new customer of such a role gets no credit terms); a Sales
// user may not update another seller's customer.
Result<std::int64_t> save_customer(const SharedDatabase& shared, const Actor& actor, const OnlineAccess& access,
                                   const Customer& customer);

// What still refers to a customer and blocks its delete: orders, delivery
// notes and RMA tickets not cancelled, receipts and refunds not voided.
// Quotations never block.
struct CustomerReferenceCounts {
    std::int64_t sales_orders = 0;
    std::int64_t delivery_notes = 0;
    std::int64_t receipts = 0;
    std::int64_t rma_tickets = 0;
    bool operator==(const CustomerReferenceCounts&) const = default;
};
Result<CustomerReferenceCounts> count_customer_references(Connection& conn, std::int64_t id);
// "Không thể xóa khách hàng vì còn chứng từ phát sinh: …." or none.
std::optional<std::string> customer_delete_block_message(const CustomerReferenceCounts& counts);

// Deletes a customer (delete right and Online sign-in checked first) in one
// BEGIN IMMEDIATE transaction that refuses with the block message while
// documents refer to it. A customer with a cloud id leaves (or refreshes)
// its "cloud:<id>" tombstone; one already gone deletes nothing.
Status delete_customer(const SharedDatabase& shared, const Actor& actor, const OnlineAccess& access,
                       std::int64_t id);

// The form's duplicate warning: the first other customer (lowest id) with
// the same tax code (trimmed, ASCII case ignored) or the same phone digits,
// with its owner and open quotations; none when nothing matches or both
// inputs are blank. In edit mode the customer's own row is skipped.
Result<std::optional<std::string>> find_customer_duplicate_warning(const SharedDatabase& shared, bool edit,
                                                                  std::int64_t own_id, std::string_view tax_code,
                                                                  std::string_view phone);

// Full-text hits in rank order, then folded-scan hits from the newest id
// down; at most 200, each customer once. A text that folds to nothing lists
// every customer.
Result<std::vector<Customer>> search_customers(const SharedDatabase& shared,
                                               std::string_view search_text);

}  // namespace zarem::db
