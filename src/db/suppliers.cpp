/*
 * Reads, saves and searches supplier rows in SQLite. Every full supplier SELECT goes through one
 * row mapper, so lists, lookups and searches decode a row in the same way. Both public saves check
 * the name, take the database lock, open an immediate transaction and hand the row to the same
 * saver, which refuses to work outside a transaction. Search asks the full-text table first, then
 * fills the remaining room from a folded in-memory index, or from a scan of the list when there is
 * no index.
 */
#include "db/suppliers.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "db/fts.h"
#include "db/search_index.h"
#include "models/permissions.h"
#include "utils/field_input.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {

// Columns are read through kSupplierFields, the list that also generates kSupplierColumns. A
// SELECT passed here must therefore use that column order.
Result<Supplier> map_supplier_row(const Statement& r) {
    Supplier s;
    ZTRY(read_fields<kSupplierFields>(r, s));
    return s;
}

// Binds `param` as the statement's single parameter. A missing row comes back as an error, which
// callers tell apart from a real failure with is_no_rows_error.
Result<Supplier> query_row_supplier(Connection& conn, std::string_view sql, std::int64_t param) {
    return query_single_row(conn, sql, map_supplier_row, param);
}

Result<std::optional<Supplier>> next_supplier_row(Statement& st) {
    return next_mapped_row(st, map_supplier_row);
}

Result<std::vector<Supplier>> collect_supplier_rows(Statement& st) {
    return collect_mapped_rows(st, map_supplier_row);
}

// Positions follow kSupplierPickerSql, not the full column list, so the two must change together.
// The first column that does not read fails the row.
Result<SupplierPickerRow> map_supplier_picker_row(const Statement& r) {
    SupplierPickerRow p;
    p.id = ZTRY(r.get_i64(0));
    p.name = ZTRY(r.get_text(1));
    p.company_name = ZTRY(r.get_text(2));
    p.tax_code = ZTRY(r.get_text(3));
    p.phone = ZTRY(r.get_text(4));
    return p;
}

Result<std::optional<SupplierPickerRow>> next_supplier_picker_row(Statement& st) {
    return next_mapped_row(st, map_supplier_picker_row);
}

Result<std::vector<SupplierPickerRow>> list_supplier_picker_rows(const SharedDatabase& shared) {
    // `db` is declared before the statement, so the statement is destroyed first, while the
    // database is still held.
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(kSupplierPickerSql));
    return collect_mapped_rows(st, map_supplier_picker_row);
}

Result<std::optional<Supplier>> get_supplier_by_id(const SharedDatabase& shared, std::int64_t id) {
    auto db = ZTRY(lock_database(shared));
    auto row = query_row_supplier(*db, kSupplierByIdSql, id);
    if (!row) {
        // Only the no-row error becomes an empty optional; any other failure is passed on, so a
        // broken read is not mistaken for an absent supplier.
        if (is_no_rows_error(row.error())) return std::optional<Supplier>{};
        return std::unexpected(row.error());
    }
    return std::optional<Supplier>{std::move(*row)};
}

Result<std::vector<Supplier>> list_suppliers(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(kSupplierListSql));
    return collect_supplier_rows(st);
}

namespace {

constexpr std::string_view kDeleteSupplierTombstoneSql =
    "DELETE FROM deleted_records WHERE entity_type = 'supplier' AND entity_key = ?1";
constexpr std::string_view kInsertSupplierSql =
    "INSERT INTO suppliers (cloud_id, name, company_name, tax_code, phone, email, address, "
    "payment_terms, brands_note, note, bank_bin, bank_account_no, bank_account_holder, "
    "default_vat_percent, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
// cloud_id is not among the updated columns: an edit leaves the stored one as it is, whatever the
// passed supplier carries.
constexpr std::string_view kUpdateSupplierSql =
    "UPDATE suppliers SET name = ?1, company_name = ?2, tax_code = ?3, phone = ?4, "
    "email = ?5, address = ?6, payment_terms = ?7, brands_note = ?8, note = ?9, "
    "bank_bin = ?10, bank_account_no = ?11, bank_account_holder = ?12, "
    "default_vat_percent = ?13, updated_at = ?14 WHERE id = ?15";

// The stored name: trimmed, or the trimmed company name when blank.
Result<std::string> supplier_stored_name(const Supplier& supplier) {
    // For example, name "  " with company name " ABC " gives "ABC"; when both are blank the save
    // fails.
    std::string name = trim_text(supplier.name);
    if (name.empty()) name = trim_text(supplier.company_name);
    if (name.empty()) return fail("Tên nhà cung cấp không được để trống");
    return name;
}

// The statement ready for new bindings: prepared the first time, reset after.
Result<Statement*> ready_statement(Connection& conn, Statement& st, std::string_view sql) {
    // A statement that has run must be reset before SQLite accepts new bindings. If preparing
    // fails, `st` stays unprepared and the next call tries again. The returned pointer refers to
    // the caller's own statement.
    if (st.raw())
        st.reset();
    else
        st = ZTRY(conn.prepare(sql));
    return &st;
}

}  // namespace

Result<std::int64_t> save_supplier(const SharedDatabase& shared, const Supplier& supplier) {
    // Checked before locking, so that a blank name costs neither the lock nor a write transaction.
    // The saver derives the name again for the row it writes.
    ZTRY(supplier_stored_name(supplier));
    auto db = ZTRY(lock_database(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    const std::int64_t id = ZTRY(save_supplier_in_transaction(*db, supplier, utc_now_rfc3339()));
    ZTRY(tx.commit());
    return id;
}

Result<std::int64_t> save_supplier(const SharedDatabase& shared, const Actor& actor, const Supplier& supplier) {
    if (!procurement_permissions_for_role(actor.role).can_edit_suppliers) return fail(kSupplierSaveNotAllowedMessage);
    ZTRY(supplier_stored_name(supplier));
    auto db = ZTRY(lock_database(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    // Stays at its defaults for a new supplier, and also when the id has no row; in that second
    // case the update inside the save reports the missing supplier. The row is read inside the
    // immediate transaction, so no other connection can change it between this comparison and the
    // update.
    Supplier stored;
    if (supplier.id > 0) {
        auto row = query_row_supplier(*db, kSupplierByIdSql, supplier.id);
        if (row) stored = std::move(*row);
        else if (!is_no_rows_error(row.error())) return std::unexpected(row.error());
    }
    using K = TextFieldKind;
    // The first field that fails ends the save, before the tombstone or the row is touched.
    ZTRY(check_changed_text_field(K::TaxCode, supplier.tax_code, stored.tax_code, "Mã số thuế"));
    ZTRY(check_changed_text_field(K::Phone, supplier.phone, stored.phone, "Số điện thoại"));
    ZTRY(check_changed_text_field(K::Email, supplier.email, stored.email, "Email"));
    ZTRY(check_changed_text_field(K::BankBin, supplier.bank_bin, stored.bank_bin, "Mã ngân hàng (BIN)"));
    ZTRY(check_changed_text_field(K::BankAccount, supplier.bank_account_no, stored.bank_account_no,
                                  "Số tài khoản thụ hưởng"));
    const std::int64_t id = ZTRY(save_supplier_in_transaction(*db, supplier, utc_now_rfc3339()));
    ZTRY(tx.commit());
    return id;
}

Result<std::int64_t> save_supplier_in_transaction(Connection& conn, const Supplier& supplier,
                                                  std::string_view updated_at) {
    // The saver lives for this one call, so its statements are prepared afresh each time; a run of
    // rows should keep one SupplierSaver instead.
    return SupplierSaver(conn).save(supplier, updated_at);
}

Result<std::int64_t> SupplierSaver::save(const Supplier& supplier, std::string_view updated_at) {
    const std::string name = ZTRY(supplier_stored_name(supplier));
    // Without the caller's transaction a failure below would leave the
    // tombstone cleared and the row unwritten.
    if (!conn_.in_transaction())
        return fail("Không thể lưu nhà cung cấp: thiếu giao dịch cơ sở dữ liệu");

    // Tombstones are keyed by cloud id: 42 gives the key "cloud:42". A supplier without a cloud id
    // has none to clear here.
    if (supplier.cloud_id) {
        Statement* st = ZTRY(ready_statement(conn_, tombstone_, kDeleteSupplierTombstoneSql));
        ZTRY(st->bind_all(fmt::format("cloud:{}", *supplier.cloud_id)));
        ZTRY(st->run());
    }

    // The company text is stored even when it also serves as the name, so a blank name with
    // company " ABC " writes "ABC" to both columns.
    const std::string company = trim_text(supplier.company_name);
    const std::string tax_code = trim_text(supplier.tax_code);
    const std::string phone = trim_text(supplier.phone);
    const std::string email = trim_text(supplier.email);
    const std::string address = trim_text(supplier.address);
    const std::string terms = trim_text(supplier.payment_terms);
    const std::string brands = trim_text(supplier.brands_note);
    const std::string note = trim_text(supplier.note);
    const std::string bank_bin = trim_text(supplier.bank_bin);
    const std::string bank_no = trim_text(supplier.bank_account_no);
    const std::string bank_holder = trim_text(supplier.bank_account_holder);
    // 130 is stored as 100 and -5 as 0, without an error.
    const std::int32_t vat = std::clamp<std::int32_t>(supplier.default_vat_percent, 0, 100);

    std::int64_t id = supplier.id;
    if (id <= 0) {
        Statement* st = ZTRY(ready_statement(conn_, insert_, kInsertSupplierSql));
        ZTRY(st->bind_all(supplier.cloud_id, name, company, tax_code, phone, email, address, terms,
                          brands, note, bank_bin, bank_no, bank_holder, vat, updated_at));
        ZTRY(st->run());
        // Must be read before anything else is inserted on this connection, or it would name
        // another row.
        id = conn_.last_insert_rowid();
    } else {
        Statement* st = ZTRY(ready_statement(conn_, update_, kUpdateSupplierSql));
        ZTRY(st->bind_all(name, company, tax_code, phone, email, address, terms, brands, note,
                          bank_bin, bank_no, bank_holder, vat, updated_at, id));
        // SQLite counts the rows matched by the WHERE clause, even when the new values equal the
        // old ones, so 0 means that the id does not exist.
        const int changed = ZTRY(st->run());
        // The row went away (a sync deleted it): keep the tombstone and
        // report it rather than pretend the edit was stored.
        if (changed == 0) return fail(fmt::format("Không tìm thấy nhà cung cấp (ID #{})", id));
    }
    return id;
}

namespace {

// Built once, on first use. The full-text rowid is the supplier id, and the qualified columns keep
// the order the row mapper expects.
const std::string& supplier_fts_sql() {
    static const std::string sql = fmt::format(
        "SELECT {} FROM suppliers_fts f JOIN suppliers s ON s.id = f.rowid "
        "WHERE suppliers_fts MATCH ?1 ORDER BY rank LIMIT {}",
        qualified_columns("s", kSupplierColumns), kSearchResultLimit);
    return sql;
}

}  // namespace

// One scratch record is refilled for each row, and the field views point into its texts, so they
// hold only until the next row is read. The callback refers to this local record and must not be
// called after this function returns.
Result<const FoldedSearchIndex*> supplier_search_index(Connection& conn) {
    Supplier scratch;
    const SearchIndexSource source{
        "suppliers", kSupplierListSql, kSupplierByIdSql,
        [&scratch](const Statement& row, std::vector<std::string_view>& fields) -> Status {
            scratch = ZTRY(map_supplier_row(row));
            // The fields of the folded scan, in its order.
            fields = {scratch.name,    scratch.company_name, scratch.tax_code,    scratch.phone,
                      scratch.email,   scratch.address,      scratch.brands_note, scratch.note};
            return {};
        }};
    return search_indexes_of(conn).current(conn, SearchTable::Suppliers, source);
}

Result<std::vector<Supplier>> search_suppliers(const SharedDatabase& shared,
                                               std::string_view search_text) {
    const std::string text = trim_text(search_text);
    // A blank search returns the whole list, without the result limit. It leaves before the lock
    // is taken below, because list_suppliers takes it itself.
    if (text.empty()) return list_suppliers(shared);
    const std::string expression = build_fts_match_expression(text);

    auto db = ZTRY(lock_database(shared));
    Connection& conn = *db;
    std::vector<Supplier> out;
    std::unordered_set<std::int64_t> seen;
    // Text that yields no full-text expression skips this stage and is answered by the folded
    // match alone.
    if (!expression.empty()) {
        auto st = ZTRY(conn.prepare(supplier_fts_sql()));
        ZTRY(st.bind(1, expression));
        auto hits = ZTRY(collect_supplier_rows(st));
        for (auto& s : hits)
            if (seen.insert(s.id).second) out.push_back(std::move(s));
    }
    // Also guarantees that the room computed below, limit minus hits, is at least 1 and cannot
    // wrap around.
    if (out.size() >= kSearchResultLimit) return out;

    std::vector<std::string> words = search_query_words(text);
    // The folded index holds every row's searched texts: only the rows it
    // finds are read. It comes back null when a row does not read, and the
    // scan below then fails on that row as it always did.
    if (const FoldedSearchIndex* index = ZTRY(supplier_search_index(conn))) {
        // Passing `seen` keeps the full-text hits from being returned twice; with 150 hits and a
        // limit of 200, at most 50 more ids are asked for. Moving `words` is harmless to the scan
        // below, since this branch always returns.
        const std::vector<std::int64_t> ids =
            index->find(prepare_search_words(std::move(words)), seen, kSearchResultLimit - out.size());
        auto st = ZTRY(conn.prepare(kSupplierByIdSql));
        for (const std::int64_t id : ids) {
            st.reset();
            ZTRY(st.bind(1, id));
            // An id whose row is not found is skipped, while a row that does not read fails the
            // search.
            if (!ZTRY(st.step())) continue;
            out.push_back(ZTRY(map_supplier_row(st)));
        }
        return out;
    }

    // The whole list is read before any row is matched, so that a row that
    // does not read fails the search wherever it lies.
    auto st = ZTRY(conn.prepare(kSupplierListSql));
    auto all = ZTRY(collect_supplier_rows(st));
    for (auto& s : all) {
        if (out.size() >= kSearchResultLimit) break;
        // Skips suppliers that the full-text stage has already put in the result, before the
        // costlier word match.
        if (seen.contains(s.id)) continue;
        if (!search_tokens_match_fields({s.name, s.company_name, s.tax_code, s.phone, s.email,
                                         s.address, s.brands_note, s.note},
                                        words))
            continue;
        seen.insert(s.id);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace zarem::db
