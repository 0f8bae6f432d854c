/*
 * Loads, saves, deletes and searches customers, and warns when a tax code or phone number is
 * already in use. Statement rows pass through shared readers, so the lists, single lookups and
 * searches fill a Customer the same way. Changes made for an actor check the role and sign-in
 * first, then do their reads and writes in one immediate transaction under the connection lock.
 * That lock is not recursive, so the helpers that run under it take a Connection instead of
 * locking again.
 */
#include "db/customers.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "db/change_marks.h"
#include "db/fts.h"
#include "db/search_index.h"
#include "db/imports/import_access.h"
#include "db/two_stage_search.h"
#include "utils/field_input.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {

// Fills an existing record instead of returning a new one, which lets list reads build in place
// and the search index reuse one scratch record. The statement must select the columns that
// kCustomerFields describes.
Status read_customer_row(const Statement& r, Customer& c) {
    return read_fields<kCustomerFields>(r, c);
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

// Columns are read by position, so this order is tied to the select list of kCustomerPickerSql.
// find_customer_duplicate_warning reads the same positions; a change to the list must reach both.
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
    // The count is only a size hint. It is clamped because a negative number cast to size_t would
    // become an enormous one.
    return collect_rows_into<Customer>(st, read_customer_row,
                                       static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
}

namespace {

constexpr std::string_view kInsertCustomerSql =
    "INSERT INTO customers (name, company_name, tax_code, phone, email, address, note, "
    "owner_sales_id, owner_sales_name, credit_limit, payment_terms_days, extra_contacts, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
// Parameters ?1 to ?13 follow the same order as in the insert, with the id added as ?14. A new
// column shifts the numbers in both statements and in both execute calls of save_customer_on.
constexpr std::string_view kUpdateCustomerSql =
    "UPDATE customers SET name = ?1, company_name = ?2, tax_code = ?3, phone = ?4, "
    "email = ?5, address = ?6, note = ?7, owner_sales_id = ?8, owner_sales_name = ?9, "
    "credit_limit = ?10, payment_terms_days = ?11, extra_contacts = ?12, updated_at = ?13 "
    "WHERE id = ?14";

}  // namespace

namespace {

// Runs on a connection the caller has locked, so it can take part in a larger transaction. An id
// of zero or less inserts; a positive id updates that row and never creates it.
Result<std::int64_t> save_customer_on(Connection& db, const Customer& customer) {
    const std::string now = utc_now_rfc3339();
    // A blank contact list is stored as an empty JSON array.
    const std::string contacts = trimmed_or_default(customer.extra_contacts, "[]");
    const std::string owner_id = trim_text(customer.owner_sales_id);
    const std::string owner_name = trim_text(customer.owner_sales_name);
    // Negative terms are stored as zero: a limit of -500 becomes 0, and so does a term of -7 days.
    const std::int64_t credit_limit = std::max<std::int64_t>(customer.credit_limit, 0);
    const std::int32_t terms = std::max<std::int32_t>(customer.payment_terms_days, 0);

    if (customer.id <= 0) {
        ZTRY(db.execute(kInsertCustomerSql, customer.name, customer.company_name,
                        customer.tax_code, customer.phone, customer.email, customer.address,
                        customer.note, owner_id, owner_name, credit_limit, terms, contacts, now));
        // The rowid belongs to the connection's latest insert, so it has to be read before the
        // lock is released and another insert can replace it.
        return db.last_insert_rowid();
    }
    int changed = ZTRY(db.execute(kUpdateCustomerSql, customer.name, customer.company_name,
                                  customer.tax_code, customer.phone, customer.email,
                                  customer.address, customer.note, owner_id, owner_name,
                                  credit_limit, terms, contacts, now, customer.id));
    // SQLite counts matched rows even when the values stay the same, so zero means that no row has
    // this id.
    if (changed == 0) return fail(customer_not_found_message(customer.id));
    return customer.id;
}

// The tax code, phone and e-mail print on quotations and invoices: a text the
// readers refuse is not stored, whatever form sent it. What the row already
// holds passes unchanged, so an old row still saves.
Status check_customer_contact_fields(const Customer& record, const Customer& stored) {
    ZTRY(check_changed_text_field(TextFieldKind::TaxCode, record.tax_code, stored.tax_code, "Mã số thuế"));
    ZTRY(check_changed_text_field(TextFieldKind::Phone, record.phone, stored.phone, "Số điện thoại"));
    ZTRY(check_changed_text_field(TextFieldKind::Email, record.email, stored.email, "Email"));
    return {};
}

// Reduces a phone number to its digits so that punctuation does not matter in comparison: "090-123
// 4567" becomes "0901234567". A plus sign goes too, but a country prefix stays, so "+84 90" gives
// "8490" and does not equal "090".
std::string ascii_digits(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out.push_back(c);
    return out;
}

constexpr std::string_view kCustomerCloudIdSql = "SELECT cloud_id FROM customers WHERE id = ?1";
// A second deletion under the same key refreshes the existing record and sets synced back to 0, so
// the newer deletion is again marked as not synced.
constexpr std::string_view kUpsertCustomerTombstoneSql =
    "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced, base_at) "
    "VALUES ('customer', ?1, ?2, 0, ?3) ON CONFLICT (entity_type, entity_key) DO UPDATE SET "
    "deleted_at = excluded.deleted_at, synced = 0, base_at = excluded.base_at";
constexpr std::string_view kDeleteCustomerSql = "DELETE FROM customers WHERE id = ?1";
// These four statuses are what the duplicate warning counts as an open quote.
constexpr std::string_view kCountOpenQuotesOfCustomerSql =
    "SELECT COUNT(*) FROM quotes WHERE customer_id = ?1 AND status IN "
    "('draft', 'pending_approval', 'sent', 'negotiating')";

}  // namespace

std::string customer_not_found_message(std::int64_t id) {
    return fmt::format("Không tìm thấy khách hàng (ID #{})", id);
}

// Stores the record as passed, apart from the trimming and clamping in save_customer_on. Role,
// sign-in, ownership and contact field checks belong to the overload that takes an Actor.
Result<std::int64_t> save_customer(const SharedDatabase& shared, const Customer& customer) {
    auto db = ZTRY(lock_database(shared));
    return save_customer_on(*db, customer);
}

// Role and sign-in are settled before the lock is taken. The stored row is then read and written
// in the same immediate transaction, so the owner and the kept fields come from the row as it
// stands when it is replaced.
Result<std::int64_t> save_customer(const SharedDatabase& shared, const Actor& actor, const OnlineAccess& access,
                                   const Customer& customer) {
    const CustomerPermissions perms = customer_permissions_for_role(actor.role);
    const bool full = perms.can_edit_customers;
    // The credit-only path needs an existing customer; a role that may edit just the terms cannot
    // create one.
    const bool credit_only = !full && perms.can_edit_credit_terms && customer.id > 0;
    if (!full && !credit_only) return fail(kCustomerSaveNotAllowedMessage);
    ZTRY(imports::ensure_signed_in_for_import(access, "lưu khách hàng"));
    auto db = ZTRY(lock_database(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    Customer record = customer;
    // Stays empty for a new customer, so contact texts that are filled in are compared with
    // nothing and count as changed.
    Customer stored_contact;
    if (customer.id > 0) {
        auto stored = query_row_customer(*db, kCustomerByIdSql, customer.id);
        if (!stored) {
            // A row that vanished is the not-found refusal, anything else the read's error.
            auto exists = ZTRY(db->query_i64("SELECT COUNT(*) FROM customers WHERE id = ?1", customer.id));
            if (exists.value_or(0) == 0) return fail(customer_not_found_message(customer.id));
            return std::unexpected(stored.error());
        }
        const Customer& old = *stored;
        stored_contact = old;
        // A salesperson may edit a customer without an owner or one of their own. Ids are compared
        // trimmed and without ASCII case, so "AB1" matches "ab1". An actor with a blank user id is
        // refused on any owned customer.
        if (actor.role == UserRole::Sales) {
            const std::string owner = trim_text(old.owner_sales_id);
            const std::string me = trim_text(actor.user_id);
            if (!owner.empty() && (me.empty() || !equals_ignore_ascii_case(owner, me)))
                return fail(kCustomerOfOtherSalesMessage);
        }
        if (credit_only) {
            // Only the credit terms change; every other stored field stays.
            record = old;
            record.credit_limit = customer.credit_limit;
            record.payment_terms_days = customer.payment_terms_days;
        } else {
            // A field the role may not change is not refused: the stored value silently replaces
            // what was sent, and the rest of the edit is still saved.
            if (!perms.can_reassign_owner) {
                record.owner_sales_id = old.owner_sales_id;
                record.owner_sales_name = old.owner_sales_name;
            }
            if (!perms.can_edit_credit_terms) {
                record.credit_limit = old.credit_limit;
                record.payment_terms_days = old.payment_terms_days;
            }
        }
    } else if (!perms.can_edit_credit_terms) {
        // There is no stored row to keep terms from, so a new customer from such a role starts
        // with zero credit and zero days.
        record.credit_limit = 0;
        record.payment_terms_days = 0;
    }
    // Checks the merged record, not the one sent. On the credit-only path the contact fields
    // therefore equal the stored ones and cannot block a change of terms.
    ZTRY(check_customer_contact_fields(record, stored_contact));
    const std::int64_t id = ZTRY(save_customer_on(*db, record));
    ZTRY(tx.commit());
    return id;
}

// Counts the documents that block a deletion; cancelled ones do not count. Quotes are not counted,
// so a customer with quotes alone can still be deleted. It runs on the caller's connection so that
// the counts and the delete share one transaction.
Result<CustomerReferenceCounts> count_customer_references(Connection& conn, std::int64_t id) {
    CustomerReferenceCounts c;
    auto count = [&](std::string_view sql) -> Result<std::int64_t> { return ZTRY(conn.query_i64(sql, id)).value_or(0); };
    c.sales_orders = ZTRY(count("SELECT COUNT(*) FROM sales_orders WHERE customer_id = ?1 AND status <> 'cancelled'"));
    c.delivery_notes =
        ZTRY(count("SELECT COUNT(*) FROM delivery_notes WHERE customer_id = ?1 AND status <> 'cancelled'"));
    // A missing status is read as 'posted' and therefore counts. Case and surrounding spaces are
    // ignored, so ' Voided ' is left out.
    c.receipts = ZTRY(count(
        "SELECT COUNT(*) FROM payment_records WHERE partner_id = ?1 AND direction IN ('ar', 'ar_refund') "
        "AND LOWER(TRIM(COALESCE(status, 'posted'))) <> 'voided'"));
    c.rma_tickets = ZTRY(count("SELECT COUNT(*) FROM rma_tickets WHERE customer_id = ?1 AND status <> 'cancelled'"));
    return c;
}

// No value means that nothing blocks the deletion. Two orders and one ticket give the list "2 Đơn
// hàng (SO), 1 Phiếu RMA"; kinds with a zero count are left out.
std::optional<std::string> customer_delete_block_message(const CustomerReferenceCounts& c) {
    std::vector<std::string> parts;
    if (c.sales_orders > 0) parts.push_back(fmt::format("{} Đơn hàng (SO)", c.sales_orders));
    if (c.delivery_notes > 0) parts.push_back(fmt::format("{} Phiếu giao hàng", c.delivery_notes));
    if (c.receipts > 0) parts.push_back(fmt::format("{} Phiếu thu / hoàn tiền", c.receipts));
    if (c.rma_tickets > 0) parts.push_back(fmt::format("{} Phiếu RMA", c.rma_tickets));
    if (parts.empty()) return std::nullopt;
    std::string joined;
    for (const auto& p : parts) {
        if (!joined.empty()) joined += ", ";
        joined += p;
    }
    return fmt::format("Không thể xóa khách hàng vì còn chứng từ phát sinh: {}.", joined);
}

// The reference counts, the tombstone and the delete share one immediate transaction, so no other
// connection can add an order between the count and the delete. Deleting a customer that is
// already gone succeeds.
Status delete_customer(const SharedDatabase& shared, const Actor& actor, const OnlineAccess& access,
                       std::int64_t id) {
    if (!customer_permissions_for_role(actor.role).can_delete_customers) return fail(kCustomerDeleteNotAllowedMessage);
    ZTRY(imports::ensure_signed_in_for_import(access, "xóa khách hàng"));
    auto db = ZTRY(lock_database(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    auto st = ZTRY(db->prepare(kCustomerCloudIdSql));
    ZTRY(st.bind_all(id));
    if (!ZTRY(st.step())) return {};  // already gone: nothing to delete, no tombstone
    // Copied out now, because the statement that holds the row is released on the next line.
    const std::optional<std::int64_t> cloud_id = st.is_null(0) ? std::nullopt : std::optional(st.i64_or(0, 0));
    st = Statement();
    // Orders, deliveries, receipts and tickets would keep their amounts but
    // lose their customer (ON DELETE SET NULL), and the receivable would
    // silently leave every summary: such a customer is not deleted.
    const CustomerReferenceCounts counts = ZTRY(count_customer_references(*db, id));
    if (auto block = customer_delete_block_message(counts)) return fail(*block);
    // Only a customer with a cloud id leaves a tombstone, keyed for example "cloud:42". It is
    // written before the delete because deletion_base_at is asked about this row's id, and the
    // shared commit keeps either change from standing alone.
    if (cloud_id)
        ZTRY(db->execute(kUpsertCustomerTombstoneSql, fmt::format("cloud:{}", *cloud_id), utc_now_rfc3339(),
                         ZTRY(deletion_base_at(*db, "customers", id))));
    ZTRY(db->execute(kDeleteCustomerSql, id));
    ZTRY(tx.commit());
    return {};
}

// Returns a text to show, or no value when nothing matches; it refuses nothing itself. Only the
// first match in the order of kCustomerPickerSql is reported.
Result<std::optional<std::string>> find_customer_duplicate_warning(const SharedDatabase& shared, bool edit,
                                                                  std::int64_t own_id, std::string_view tax_code,
                                                                  std::string_view phone) {
    const std::string tax_key = ascii_lower(trim_text(tax_code));
    const std::string phone_key = ascii_digits(phone);
    // With neither a tax code nor a digit in the phone there is nothing to compare, so the table
    // is not scanned.
    if (tax_key.empty() && phone_key.empty()) return std::optional<std::string>{};
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(kCustomerPickerSql));
    std::optional<std::int64_t> dup_id;
    std::string label, shown, owner;
    while (ZTRY(st.step())) {
        const std::int64_t id = st.i64_or(0, 0);
        // While editing, the customer's own row would always match itself.
        if (edit && own_id >= 1 && id == own_id) continue;
        const std::string tax = st.text_or(3);
        const std::string row_phone = st.text_or(4);
        // An empty key never matches; otherwise all customers without a tax code would be
        // duplicates of each other. The phone test below follows the same rule.
        const bool on_tax = !tax_key.empty() && ascii_lower(trim_text(tax)) == tax_key;
        const bool on_phone = !phone_key.empty() && !is_blank(row_phone) && ascii_digits(row_phone) == phone_key;
        if (!on_tax && !on_phone) continue;
        dup_id = id;
        // The label names what matched: the tax code, the phone or both.
        label = on_tax && on_phone ? "MST/SĐT" : (on_tax ? "MST" : "SĐT");
        const std::string company = trim_text(st.text_or(2));
        shown = company.empty() ? trim_text(st.text_or(1)) : company;
        owner = trim_text(st.text_or(5));
        break;
    }
    // The scan may have stopped partway at a match, so its statement is released before the next
    // query runs on this connection.
    st = Statement();
    if (!dup_id) return std::optional<std::string>{};
    const std::int64_t quotes = ZTRY(db->query_i64(kCountOpenQuotesOfCustomerSql, *dup_id)).value_or(0);
    std::string text = fmt::format("Cảnh báo trùng {} với khách hàng \"{}\" ({}", label, shown,
                                   owner.empty() ? std::string("Chưa gán Sales") : "Sales phụ trách: " + owner);
    if (quotes >= 1) text += fmt::format("; đang có {} báo giá mở", quotes);
    text += ")";
    return std::optional<std::string>(std::move(text));
}

namespace {

// Built once on first use and kept for the life of the program, so the returned reference stays
// valid. The customer columns carry the prefix "c" to stay unambiguous in the join, and ordering
// by rank puts the best matches first.
const std::string& customer_fts_sql() {
    static const std::string sql = fmt::format(
        "SELECT {} FROM customers_fts f JOIN customers c ON c.id = f.rowid "
        "WHERE customers_fts MATCH ?1 ORDER BY rank LIMIT {}",
        qualified_columns("c", kCustomerColumns), kSearchResultLimit);
    return sql;
}

}  // namespace

// The source's callback reads each row into one scratch record and hands out views into its
// strings. Those views hold only until the next row overwrites the record, so the texts must be
// used or copied before then.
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
    // The scratch record and the source live only for this call, so the index must not keep the
    // callback after it returns.
    return search_indexes_of(conn).current(conn, SearchTable::Customers, source);
}

// Searches with the full-text expression and the folded index, both made from the same query. The
// index and the row matcher at the end must cover the same seven fields; a field added to only one
// would make the two disagree on what matches.
Result<std::vector<Customer>> search_customers(const SharedDatabase& shared,
                                               std::string_view search_text) {
    const std::vector<std::string> words = search_query_words(search_text);
    // A query without words returns the full list, not limited by kSearchResultLimit. This comes
    // before the lock because list_customers takes it itself, and locking twice on one thread
    // would hang.
    if (words.empty()) return list_customers(shared);
    const std::string expression = build_fts_match_expression(search_text);

    auto db = ZTRY(lock_database(shared));
    Connection& conn = *db;
    // Holds a reference to the connection and a pointer to the words, so both must outlive the
    // search call below.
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
