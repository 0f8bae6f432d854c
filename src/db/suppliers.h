#pragma once
// Supplier storage: the row mapper shared by every supplier SELECT, lookup
// by id, list, save (with its tombstone cleared) and the two-stage search.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/record_rows.h"
#include "db/row_reads.h"
#include "db/sql_text.h"
#include "models/actor.h"
#include "models/records.h"
#include "models/master_record_fields.h"
#include "models/result.h"

namespace zarem::db {

// The column order of every supplier SELECT (`map_supplier_row`).
inline constexpr std::string_view kSupplierColumns = column_list<kSupplierFields>;
namespace detail {
inline constexpr std::string_view kFromSuppliersNewestFirst = " FROM suppliers ORDER BY id DESC";
inline constexpr std::string_view kFromSuppliersById = " FROM suppliers WHERE id = ?1";
}  // namespace detail
inline constexpr std::string_view kSupplierListSql =
    joined_sql<sql::kSelect, kSupplierColumns, detail::kFromSuppliersNewestFirst>;
inline constexpr std::string_view kSupplierByIdSql =
    joined_sql<sql::kSelect, kSupplierColumns, detail::kFromSuppliersById>;
inline constexpr std::string_view kSupplierPickerSql =
    "SELECT id, name, company_name, tax_code, phone FROM suppliers ORDER BY id ASC";

// Required columns fail the row; the bank fields fall back to "" and a NULL
// or unreadable default_vat_percent to 10.
Result<Supplier> map_supplier_row(const Statement& row);
Result<Supplier> query_row_supplier(Connection& conn, std::string_view sql, std::int64_t param);
Result<std::optional<Supplier>> next_supplier_row(Statement& st);
Result<std::vector<Supplier>> collect_supplier_rows(Statement& st);

Result<SupplierPickerRow> map_supplier_picker_row(const Statement& row);
Result<std::optional<SupplierPickerRow>> next_supplier_picker_row(Statement& st);
Result<std::vector<SupplierPickerRow>> list_supplier_picker_rows(const SharedDatabase& shared);

// The supplier of that id, or none.
Result<std::optional<Supplier>> get_supplier_by_id(const SharedDatabase& shared, std::int64_t id);

// Every supplier, newest first.
Result<std::vector<Supplier>> list_suppliers(const SharedDatabase& shared);

// Inserts (id 0 or below) or updates the supplier in one transaction and
// clears its tombstone; returns its row id. Texts are trimmed, a blank name
// takes the company name, VAT is clamped to 0..100. A blank name and company
// name fail with "Tên nhà cung cấp không được để trống"; updating a row that
// no longer exists fails with "Không tìm thấy nhà cung cấp (ID #<id>)" and
// writes nothing, the tombstone included.
Result<std::int64_t> save_supplier(const SharedDatabase& shared, const Supplier& supplier);

// The supplier form's save: the same, after checking that the acting role
// may edit suppliers and that the tax code, phone, e-mail, bank BIN and
// account read as their kinds (a value equal to the stored one passes, so a
// row written before these rules still saves).
inline constexpr const char* kSupplierSaveNotAllowedMessage = "Vai trò hiện tại không có quyền lưu nhà cung cấp.";
Result<std::int64_t> save_supplier(const SharedDatabase& shared, const Actor& actor, const Supplier& supplier);
// The same rules and statements on a connection the caller holds, inside the
// write transaction the caller opened (none is opened here; refused without
// one) and with `updated_at` as the row's stamp. The caller rolls back on
// error; a blank name fails before anything is written.
Result<std::int64_t> save_supplier_in_transaction(Connection& conn, const Supplier& supplier,
                                                  std::string_view updated_at);

// save_supplier_in_transaction for a run of suppliers (an import): each
// statement is prepared once for the saver's life, not once a row, which
// matters because the suppliers table's triggers make preparing costly.
class SupplierSaver {
public:
    explicit SupplierSaver(Connection& conn) : conn_(conn) {}
    Result<std::int64_t> save(const Supplier& supplier, std::string_view updated_at);

private:
    Connection& conn_;
    Statement tombstone_, insert_, update_;  // prepared on first use
};

class FoldedSearchIndex;
// The folded index of the suppliers' searched texts on this connection,
// brought up to date; null when the scan must run instead.
Result<const FoldedSearchIndex*> supplier_search_index(Connection& conn);

// Full-text hits in rank order, then the matching rest of the list from the
// newest id down (name, company, tax code, phone, email, address, brands,
// note, folded); at most 200, each supplier once. Unlike the customer
// search, a full-text failure fails the call, and so does a row that does
// not read.
Result<std::vector<Supplier>> search_suppliers(const SharedDatabase& shared,
                                               std::string_view search_text);

}  // namespace zarem::db
