/*
 * Writes pulled settings, customers, catalog items and quotations into the local database in one
 * immediate transaction, and keeps each customer's cloud version up to date around a push. An
 * in-memory index of the local customers decides whether a pulled one is inserted or tied to an
 * existing row; it grows with each write and is then handed to the quotation merge, so customers
 * must come before quotations. A row that cannot be taken is set aside alone, while any other
 * failure ends the whole merge uncommitted. The push-side functions take the lock themselves and
 * compare edit times before touching a row that may have changed meanwhile.
 */
#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/merge_master.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "db/sqlite.h"
#include "db/b2b_ops/sync_local/merge_catalog.h"
#include "db/b2b_ops/sync_local/merge_quotes.h"
#include "db/b2b_ops/sync_local/set_aside.h"
#include "models/json_columns.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {

namespace {

using imports::lower_trimmed_key;

// The separator stays even when one side is empty, so a name "Acme" alone and a company "Acme"
// alone give different keys. Two blank sides give an empty key, which enter and first_free both
// ignore.
std::string pair_key(std::string_view name, std::string_view company_name) {
    std::string name_key = lower_trimmed_key(name);
    std::string company_key = lower_trimmed_key(company_name);
    if (name_key.empty() && company_key.empty()) return {};
    // The unit separator is not typed into a name, so two pairs never join alike.
    return name_key + '\x1f' + company_key;
}

// Entries are only added, and a row is listed once under a key however often it is entered again.
// A row whose phone changes during the merge can therefore be found by the old number as well as
// the new one.
void enter(CustomerMatchIndex::Keyed& table, std::string key, std::int64_t local_id) {
    if (key.empty()) return;
    std::vector<std::int64_t>& ids = table[std::move(key)];
    if (std::find(ids.begin(), ids.end(), local_id) == ids.end()) ids.push_back(local_id);
}

// The first local row under the key that is free for this cloud customer:
// not linked, or linked to it. A pulled customer without a cloud key has no
// identity to collapse with another, so any row will do.
std::optional<std::int64_t> first_free(const CustomerMatchIndex& index, const CustomerMatchIndex::Keyed& table,
                                       const std::string& key, std::optional<std::int64_t> cloud_key) {
    if (key.empty()) return std::nullopt;
    const auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    for (const std::int64_t id : it->second) {
        const auto row = index.rows.find(id);
        // An id without an entry in rows counts as not linked.
        const std::optional<std::int64_t> linked = row == index.rows.end() ? std::nullopt : row->second.cloud_id;
        // With rows 3 and 8 under one tax code, row 3 linked to cloud id 41 and row 8 unlinked, a
        // customer with cloud id 57 passes over 3 and gets 8. A customer without a key gets 3.
        if (!cloud_key || !linked || *linked == *cloud_key) return id;
    }
    return std::nullopt;
}

// An id below 1 is no cloud key, so such a customer is matched by its other fields only and stored
// without a link.
std::optional<std::int64_t> cloud_key_of(const Customer& c) {
    if (c.cloud_id) return c.cloud_id;
    if (c.id >= 1) return c.id;
    return std::nullopt;
}

// The finite test comes first because NaN fails both comparisons in clamp and would pass through.
// An infinite value becomes 0, not 100.
double percent_limit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 100.0) : 0.0; }

// Zero and negative hours mean the default of 72, and the upper bound is 720: 0 gives 72, 5 stays
// 5, 1000 gives 720.
std::int64_t reservation_hours(std::int64_t h) { return h < 1 ? 72 : std::min<std::int64_t>(h, 720); }

// The table is written as a single row with id 1. The conflict branch takes its values from
// excluded, so one set of 27 bindings serves both the first insert and later overwrites.
constexpr std::string_view kSettingsUpsertSql =
    "INSERT INTO company_settings (id, name, tax_code, address, phone, fax, email, bank_account, bank_bin, "
    "bank_account_no, bank_account_holder, logo_path, quote_prefix, so_prefix, po_prefix, dn_prefix, rma_prefix, "
    "default_terms, default_custom_columns, export_accent_color, export_font_family, min_margin_pct, "
    "sales_max_discount_pct, default_reservation_hours, credit_control_mode, bank_fee_tolerance_vnd, "
    "quote_qr_include_amount, updated_at) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
    "?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27) "
    "ON CONFLICT(id) DO UPDATE SET name = excluded.name, tax_code = excluded.tax_code, "
    "address = excluded.address, phone = excluded.phone, fax = excluded.fax, email = excluded.email, "
    "bank_account = excluded.bank_account, bank_bin = excluded.bank_bin, "
    "bank_account_no = excluded.bank_account_no, bank_account_holder = excluded.bank_account_holder, "
    "logo_path = excluded.logo_path, quote_prefix = excluded.quote_prefix, so_prefix = excluded.so_prefix, "
    "po_prefix = excluded.po_prefix, dn_prefix = excluded.dn_prefix, rma_prefix = excluded.rma_prefix, "
    "default_terms = excluded.default_terms, default_custom_columns = excluded.default_custom_columns, "
    "export_accent_color = excluded.export_accent_color, export_font_family = excluded.export_font_family, "
    "min_margin_pct = excluded.min_margin_pct, sales_max_discount_pct = excluded.sales_max_discount_pct, "
    "default_reservation_hours = excluded.default_reservation_hours, "
    "credit_control_mode = excluded.credit_control_mode, "
    "bank_fee_tolerance_vnd = excluded.bank_fee_tolerance_vnd, "
    "quote_qr_include_amount = excluded.quote_qr_include_amount, updated_at = excluded.updated_at";

// Writes all the settings or none: when the local row may not be replaced, it returns success with
// nothing changed.
Status merge_company_settings(Connection& db, const CompanySettings& s) {
    const std::string local_updated_at =
        ZTRY(db.query_text("SELECT updated_at FROM company_settings WHERE id = 1")).value_or("");
    if (!ZTRY(pulled_row_may_replace(db, "company_settings", 1))) return {};
    std::string updated_at = trim_text(s.updated_at);
    // Without a pulled edit time the row keeps its own, which is empty if there was no settings
    // row yet.
    if (updated_at.empty()) updated_at = local_updated_at;
    auto st = ZTRY(db.prepare(kSettingsUpsertSql));
    // The arguments follow ?1 to ?27 of the upsert. Blank order prefixes fall back to defaults, so
    // "  " for so_prefix is stored as "SO-", while quote_prefix is stored as it came. The credit
    // mode is "strict" only for that word in any ASCII case, and anything else becomes "soft".
    ZTRY(st.bind_all(s.name, s.tax_code, s.address, s.phone, trim_text(s.fax), s.email, s.bank_account,
                     trim_text(s.bank_bin), trim_text(s.bank_account_no), trim_text(s.bank_account_holder),
                     s.logo_path, s.quote_prefix, trimmed_or_default(s.so_prefix, "SO-"),
                     trimmed_or_default(s.po_prefix, "PO-"), trimmed_or_default(s.dn_prefix, "DN-"),
                     trimmed_or_default(s.rma_prefix, "RMA-"), s.default_terms,
                     serialize_column_defs_json(s.default_custom_columns),
                     normalize_hex_color(s.export_accent_color),
                     trimmed_or_default(s.export_font_family, kDefaultExportFontFamily),
                     percent_limit(s.min_margin_pct), percent_limit(s.sales_max_discount_pct),
                     reservation_hours(s.default_reservation_hours),
                     equals_ignore_ascii_case(trim_text(s.credit_control_mode), "strict") ? "strict" : "soft",
                     s.bank_fee_tolerance_vnd < 1 ? std::int64_t{0} : s.bank_fee_tolerance_vnd,
                     s.quote_qr_include_amount, updated_at));
    ZTRY(st.run());
    return {};
}

// The ascending order decides ties: ids under a shared key are listed lowest first, and first_free
// takes the first that fits.
constexpr std::string_view kCustomerIndexSql =
    "SELECT id, cloud_id, name, company_name, tax_code, phone, email, updated_at FROM customers ORDER BY id ASC";

constexpr std::string_view kCustomerInsertWithCreatedSql =
    "INSERT INTO customers (cloud_id, name, company_name, tax_code, phone, email, address, note, owner_sales_id, "
    "owner_sales_name, credit_limit, payment_terms_days, extra_contacts, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
// Used when no creation time was pulled, so that the column's default applies. updated_at is ?14
// here but ?15 in the longer insert.
constexpr std::string_view kCustomerInsertSql =
    "INSERT INTO customers (cloud_id, name, company_name, tax_code, phone, email, address, note, owner_sales_id, "
    "owner_sales_name, credit_limit, payment_terms_days, extra_contacts, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";
// yield_customer_edit_to_cloud appends a further condition with ?16 to this text, so it must go on
// ending in its WHERE clause and using no number above 15.
constexpr std::string_view kCustomerUpdateSql =
    "UPDATE customers SET cloud_id = COALESCE(?1, cloud_id), name = ?2, company_name = ?3, tax_code = ?4, "
    "phone = ?5, email = ?6, address = ?7, note = ?8, owner_sales_id = ?9, owner_sales_name = ?10, "
    "credit_limit = ?11, payment_terms_days = ?12, extra_contacts = ?13, updated_at = ?14 WHERE id = ?15";
// Never replaces a link the row already has, unlike the update, where a pulled key wins.
constexpr std::string_view kCustomerFillCloudIdSql =
    "UPDATE customers SET cloud_id = COALESCE(cloud_id, ?1) WHERE id = ?2";
constexpr std::string_view kCustomerCloudBaseSql = "UPDATE customers SET cloud_updated_at = ?1 WHERE id = ?2";

// The values both the insert and the update write, in their order (?1..?13).
struct CustomerValues {
    std::optional<std::int64_t> cloud_id;
    std::string name, company_name, tax_code, phone, email, address, note, owner_sales_id, owner_sales_name;
    std::int64_t credit_limit = 0;
    std::int64_t payment_terms_days = 0;
    std::string extra_contacts;
};

// Negative credit limits and payment terms become 0, and blank extra contacts become "[]", so the
// column still holds a JSON list.
CustomerValues values_of(const Customer& c) {
    CustomerValues v;
    v.cloud_id = cloud_key_of(c);
    v.name = trim_text(c.name);
    v.company_name = trim_text(c.company_name);
    v.tax_code = trim_text(c.tax_code);
    v.phone = trim_text(c.phone);
    v.email = trim_text(c.email);
    v.address = trim_text(c.address);
    v.note = trim_text(c.note);
    v.owner_sales_id = trim_text(c.owner_sales_id);
    v.owner_sales_name = trim_text(c.owner_sales_name);
    v.credit_limit = std::max<std::int64_t>(c.credit_limit, 0);
    v.payment_terms_days = std::max<std::int64_t>(c.payment_terms_days, 0);
    v.extra_contacts = trimmed_or_default(c.extra_contacts, "[]");
    return v;
}

// Covers ?1 to ?13 in the order shared by the inserts and the update; each caller binds the times,
// and the row id where there is one, from ?14 on.
Status bind_values(Statement& st, const CustomerValues& v) {
    return st.bind_all(v.cloud_id, v.name, v.company_name, v.tax_code, v.phone, v.email, v.address, v.note,
                       v.owner_sales_id, v.owner_sales_name, v.credit_limit, v.payment_terms_days,
                       v.extra_contacts);
}

}  // namespace

// Called for stored rows and again after each insert or overwrite, so that later customers and the
// quotations see the row as it now is. It must follow the write, since a failed write has to leave
// the index untouched.
void index_customer_row_for_matching(CustomerMatchIndex& index, std::int64_t local_id,
                                     std::optional<std::int64_t> cloud_id, std::string_view name,
                                     std::string_view company_name, std::string_view tax_code,
                                     std::string_view phone, std::string_view email, std::string_view updated_at) {
    CustomerMatchIndex::LocalRow& row = index.rows[local_id];
    row.updated_at = std::string(updated_at);
    // A missing cloud id leaves an earlier link in place, as COALESCE does in the update.
    if (cloud_id) {
        row.cloud_id = cloud_id;
        index.by_cloud_id[*cloud_id] = local_id;
    }
    enter(index.by_tax_code, lower_trimmed_key(tax_code), local_id);
    enter(index.by_phone, trim_text(phone), local_id);
    enter(index.by_email, lower_trimmed_key(email), local_id);
    enter(index.by_name_and_company, pair_key(name, company_name), local_id);
    // The first row to claim a name keeps it: if rows 2 and 9 are both "Acme", "acme" leads to 2,
    // even when 9 is written again later.
    for (std::string key : {lower_trimmed_key(company_name), lower_trimmed_key(name)})
        if (!key.empty()) index.by_name.try_emplace(std::move(key), local_id);
}

Result<CustomerMatchIndex> build_customer_match_index(Connection& db) {
    CustomerMatchIndex index;
    auto st = ZTRY(db.prepare(kCustomerIndexSql));
    while (ZTRY(st.step())) {
        const std::int64_t id = ZTRY(st.get_i64(0));
        const std::optional<std::int64_t> cloud_id = ZTRY(st.get_opt_i64(1));
        index_customer_row_for_matching(index, id, cloud_id, ZTRY(st.get_text(2)), ZTRY(st.get_text(3)),
                                        ZTRY(st.get_text(4)), ZTRY(st.get_text(5)), ZTRY(st.get_text(6)),
                                        ZTRY(st.get_text(7)));
    }
    return index;
}

Result<std::int64_t> upsert_pulled_customer(Connection& db, CustomerMatchIndex& index, const Customer& pulled) {
    const CustomerValues v = values_of(pulled);
    std::optional<std::int64_t> found;
    // The cloud link is tried before any other field, so a linked customer is found again even
    // after its tax code, phone and name have all changed.
    if (v.cloud_id) found = translate(index.by_cloud_id, v.cloud_id);
    // The keys must be normalised exactly as in index_customer_row_for_matching, or stored rows
    // would be missed. Each weaker key is tried only when the stronger ones found no free row.
    if (!found) found = first_free(index, index.by_tax_code, lower_trimmed_key(pulled.tax_code), v.cloud_id);
    if (!found) found = first_free(index, index.by_phone, trim_text(pulled.phone), v.cloud_id);
    if (!found) found = first_free(index, index.by_email, lower_trimmed_key(pulled.email), v.cloud_id);
    if (!found) {
        found = first_free(index, index.by_name_and_company, pair_key(pulled.name, pulled.company_name),
                           v.cloud_id);
    }
    const std::string pulled_updated_at = trim_text(pulled.updated_at);

    if (!found) {
        const std::string created_at = trim_text(pulled.created_at);
        auto st = ZTRY(db.prepare(created_at.empty() ? kCustomerInsertSql : kCustomerInsertWithCreatedSql));
        ZTRY(bind_values(st, v));
        if (!created_at.empty()) {
            ZTRY(st.bind(14, created_at));
            ZTRY(st.bind(15, pulled_updated_at));
        } else {
            ZTRY(st.bind(14, pulled_updated_at));
        }
        ZTRY(st.run());
        const std::int64_t id = db.last_insert_rowid();
        // The base may be recorded as an empty text here. load_customer_cloud_bases leaves such
        // rows out, so they count as having no cloud version.
        ZTRY(db.execute(kCustomerCloudBaseSql, pulled_updated_at, id));
        index_customer_row_for_matching(index, id, v.cloud_id, pulled.name, pulled.company_name, pulled.tax_code,
                                        pulled.phone, pulled.email, pulled_updated_at);
        return id;
    }

    const std::int64_t id = *found;
    const CustomerMatchIndex::LocalRow local = index.rows[id];
    // The question is put with the table and row id only; the pulled edit time is not part of the
    // call.
    if (ZTRY(pulled_row_may_replace(db, "customers", id))) {
        // The pulled time is stored as it came, even if it is older than the local one; only a
        // blank one gives way to the local time.
        const std::string written = pulled_updated_at.empty() ? local.updated_at : pulled_updated_at;
        auto st = ZTRY(db.prepare(kCustomerUpdateSql));
        ZTRY(bind_values(st, v));
        ZTRY(st.bind(14, written));
        ZTRY(st.bind(15, id));
        ZTRY(st.run());
        // The copy is now the cloud's of that time; a row kept (the local
        // one the later) keeps the version its edit was made on.
        if (v.cloud_id && !pulled_updated_at.empty()) ZTRY(db.execute(kCustomerCloudBaseSql, pulled_updated_at, id));
        index_customer_row_for_matching(index, id, v.cloud_id, pulled.name, pulled.company_name, pulled.tax_code,
                                        pulled.phone, pulled.email, written);
        return id;
    }
    // The local fields and the recorded cloud version stay as they are, and only a missing link is
    // filled in.
    if (v.cloud_id) {
        auto st = ZTRY(db.prepare(kCustomerFillCloudIdSql));
        ZTRY(st.bind_all(*v.cloud_id, id));
        ZTRY(st.run());
        CustomerMatchIndex::LocalRow& row = index.rows[id];
        if (!row.cloud_id) row.cloud_id = v.cloud_id;
        // Does not redirect a cloud id that the index already ties to another row.
        index.by_cloud_id.try_emplace(*v.cloud_id, id);
    }
    return id;
}

Result<std::unordered_map<std::int64_t, std::string>> load_customer_cloud_bases(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database_for_sync(shared));
    // Rows with a null base drop out too, because a comparison with null is not true in SQL.
    auto st = ZTRY(db->prepare("SELECT id, cloud_updated_at FROM customers WHERE TRIM(cloud_updated_at) <> ''"));
    std::unordered_map<std::int64_t, std::string> out;
    while (ZTRY(st.step())) out.emplace(ZTRY(st.get_i64(0)), trim_text(ZTRY(st.get_text(1))));
    return out;
}

Status take_customer_cloud_edit_time(const SharedDatabase& shared, std::int64_t local_id,
                                     std::string_view sent_updated_at, std::string_view cloud_updated_at) {
    const std::string at = trim_text(cloud_updated_at);
    // Without a time from the cloud there is no version to record, so the row is left alone and
    // the call succeeds.
    if (at.empty()) return {};
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    // The base is recorded whether or not the row was edited again. Say it was sent as 10:00 and
    // the cloud answers 10:02: an untouched row gets 10:02 for both times, while one edited at
    // 10:05 keeps 10:05 over a base of 10:02.
    ZTRY(db->execute(kCustomerCloudBaseSql, at, local_id));
    // The match is on the exact stored text, so the caller has to pass the time just as it was
    // read, untrimmed.
    ZTRY(db->execute("UPDATE customers SET updated_at = ?1 WHERE id = ?2 AND updated_at = ?3", at, local_id,
                     std::string(sent_updated_at)));
    return tx.commit();
}

Result<bool> yield_customer_edit_to_cloud(const SharedDatabase& shared, std::int64_t local_id,
                                          std::string_view edited_at, const Customer& cloud) {
    const std::string at = trim_text(cloud.updated_at);
    // An overwrite without a cloud time would leave the row with no version to compare later, so
    // it is declined before the lock is taken.
    if (at.empty()) return false;
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    // Putting the edit time in the WHERE clause makes the check and the overwrite one statement.
    auto st = ZTRY(db->prepare(std::string(kCustomerUpdateSql) + " AND updated_at = ?16"));
    ZTRY(bind_values(st, values_of(cloud)));
    ZTRY(st.bind(14, at));
    ZTRY(st.bind(15, local_id));
    ZTRY(st.bind(16, std::string(edited_at)));
    ZTRY(st.run());
    // Read directly after the update, because the next statement would replace the count. Zero
    // means the row is gone or has another edit time, and the function leaves without a commit.
    if (db->changes() == 0) return false;
    ZTRY(db->execute(kCustomerCloudBaseSql, at, local_id));
    // Done before the commit, so that it takes effect together with the new values and the base or
    // not at all.
    ZTRY(settle_row_change(*db, "customers", local_id, at));
    ZTRY(tx.commit());
    return true;
}

Result<MasterMergeCounts> merge_cloud_master_data_into_local(const SharedDatabase& shared,
                                                             const PulledMasterData& pulled) {
    // Declared before the transaction, so it is destroyed after it and the lock still holds while
    // the transaction ends.
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    MasterMergeCounts counts;
    // ZTRY returns from this lambda, not from the function, so that every failing step ends at the
    // one place below where its message is reworded.
    const auto merged = [&]() -> Status {
        // Settings are not wrapped in write_or_set_aside, so a failure here fails the whole merge.
        if (pulled.settings) ZTRY(merge_company_settings(*db, *pulled.settings));

        CustomerMatchIndex index = ZTRY(build_customer_match_index(*db));
        const std::string_view label = pulled_table_label("customers");
        for (const Customer& c : pulled.customers) {
            // A customer this file cannot take is rolled back alone. The
            // index changes only after a write succeeded, so a row set aside
            // left it as it was.
            const bool written = ZTRY(write_or_set_aside(*db, counts.set_aside, label,
                                                         set_aside_code(c.name, cloud_key_of(c)),
                                                         [&]() -> Status {
                                                             // The local id is not needed here, since the index
                                                             // already carries the link for the quotations.
                                                             ZTRY(upsert_pulled_customer(*db, index, c));
                                                             return {};
                                                         }));
            // Counts the customers that were placed, including those whose local row was kept.
            if (written) ++counts.customers;
        }

        // The catalog goes first: the pulled quotations' lines link its items.
        const CatalogMergeOutcome catalog = ZTRY(
            merge_pulled_catalog_items(*db, pulled.catalog_items, pulled.restrict_to_sales, &counts.set_aside));
        ZTRY(merge_stored_catalog_sku_map(*db, pulled.catalog_items));
        // Takes the same index, which now includes the customers written above, so quotations can
        // be tied to rows inserted in this run.
        counts.quotes =
            ZTRY(merge_pulled_quotes(*db, index, pulled.quotes, pulled.restrict_to_sales, &counts.set_aside));
        counts.catalog_items = catalog.processed;
        return {};
    }();
    // Read while the failed statement's code is still the connection's.
    if (!merged) return fail(merge_error_in_users_words(*db, merged.error()));
    // The counts are returned only after the commit has succeeded.
    ZTRY(tx.commit());
    return counts;
}

}  // namespace zarem::db
