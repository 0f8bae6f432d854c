// The fixed sequence that brings any file made by an earlier build up to the
// current schema and leaves a current file untouched. The schema has no
// version number: every step decides from the file itself (columns present,
// rows in company_settings, a stored pull cursor). After a whole run the file
// keeps a fingerprint of the schema it left (its tables, indexes, triggers
// and their SQL, with this build's steps) in the header's user_version; an
// open whose file still carries that fingerprint has nothing to upgrade and
// runs only the steps that look at rows. Any change to the schema since (an
// older or newer build, a tool, a dropped index) changes the fingerprint, and
// the whole sequence runs again.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "db/schema.h"

#include <fmt/format.h>
#include "db/change_marks.h"
#include "db/schema_sql.h"
#include "models/company_settings.h"
#include "models/json_columns.h"

namespace zarem::db {
namespace {
namespace sql = schema_sql;

struct ColumnStep {
    const char* table;
    const char* column;
    const char* declaration;
};

Status add_columns(Connection& c, std::span<const ColumnStep> steps) {
    for (const auto& s : steps) ZTRY(add_column_if_missing(c, s.table, s.column, s.declaration));
    return {};
}

// Runs `body` in one IMMEDIATE transaction: all of it or none of it.
template <class F>
Status in_transaction(Connection& c, F&& body) {
    auto tx = ZTRY(Transaction::immediate(c));
    ZTRY(body());
    return tx.commit();
}

// ---- step 2: base script ----

struct FullTextTable {
    const char* fts;
    const char* content;
    const char* exists_sql;
    const char* rebuild_sql;
};
constexpr std::array<FullTextTable, 3> kFullTextTables{{
    {"customers_fts", "customers", "SELECT EXISTS (SELECT 1 FROM customers)",
     "INSERT INTO customers_fts(customers_fts) VALUES('rebuild');"},
    {"catalog_fts", "catalog_items", "SELECT EXISTS (SELECT 1 FROM catalog_items)",
     "INSERT INTO catalog_fts(catalog_fts) VALUES('rebuild');"},
    {"suppliers_fts", "suppliers", "SELECT EXISTS (SELECT 1 FROM suppliers)",
     "INSERT INTO suppliers_fts(suppliers_fts) VALUES('rebuild');"},
}};

Status run_base_script(Connection& c) {
    return in_transaction(c, [&]() -> Status {
        std::array<bool, kFullTextTables.size()> existed{};
        for (std::size_t i = 0; i < kFullTextTables.size(); ++i)
            existed[i] = ZTRY(table_exists(c, kFullTextTables[i].fts));
        ZTRY(c.exec(sql::kBaseTables));
        ZTRY(c.exec(sql::kBaseIndexes));
        // A full-text table that an older file gains here starts empty while
        // its base table already has rows: those rows would not be found,
        // and the triggers' 'delete' of a row never indexed damages an
        // external-content index. Index what is there, in the same unit.
        for (std::size_t i = 0; i < kFullTextTables.size(); ++i) {
            if (existed[i]) continue;
            auto has_rows = ZTRY(c.query_i64(kFullTextTables[i].exists_sql));
            if (has_rows && *has_rows > 0) ZTRY(c.exec(kFullTextTables[i].rebuild_sql));
        }
        return {};
    });
}

// ---- step 3: quote line VAT ----

Status upgrade_quote_item_vat(Connection& c) {
    if (ZTRY(table_has_column(c, "quote_items", "vat_percent"))) return {};
    // Column and backfill stand or fall together; otherwise a failed backfill
    // would leave every old line at 10% with no second chance.
    return in_transaction(c, [&]() -> Status {
        return c.exec(
            "ALTER TABLE quote_items ADD COLUMN vat_percent INTEGER NOT NULL DEFAULT 10;"
            "UPDATE quote_items SET vat_percent = COALESCE((SELECT vat_percent FROM quotes "
            "WHERE quotes.id = quote_items.quote_id), 10);");
    });
}

// ---- steps 4 to 19: columns of earlier builds ----

constexpr ColumnStep kSingleColumns[] = {
    {"quote_items", "image_hash", "TEXT NOT NULL DEFAULT ''"},
    {"catalog_items", "image_hash", "TEXT NOT NULL DEFAULT ''"},
    {"catalog_items", "stock_qty", "REAL NOT NULL DEFAULT 0"},
    {"catalog_items", "min_stock_qty", "REAL NOT NULL DEFAULT 0"},
    {"quotes", "image_mode", "TEXT NOT NULL DEFAULT 'in_table'"},
    {"quotes", "inventory_deducted", "INTEGER NOT NULL DEFAULT 0"},
    {"company_settings", "export_accent_color", "TEXT NOT NULL DEFAULT '#0f172a'"},
    {"company_settings", "export_font_family", "TEXT NOT NULL DEFAULT 'Segoe UI'"},
    // step 5
    {"company_settings", "fax", "TEXT NOT NULL DEFAULT ''"},
    {"company_settings", "bank_bin", "TEXT NOT NULL DEFAULT ''"},
    {"company_settings", "bank_account_no", "TEXT NOT NULL DEFAULT ''"},
    {"company_settings", "bank_account_holder", "TEXT NOT NULL DEFAULT ''"},
    // step 6
    {"quotes", "created_by_id", "TEXT NOT NULL DEFAULT ''"},
    {"quotes", "created_by_name", "TEXT NOT NULL DEFAULT ''"},
    {"quotes", "sender_name", "TEXT NOT NULL DEFAULT ''"},
    {"quotes", "sender_email", "TEXT NOT NULL DEFAULT ''"},
    {"quotes", "sender_phone", "TEXT NOT NULL DEFAULT ''"},
    // step 7
    {"company_settings", "updated_at", "TEXT NOT NULL DEFAULT ''"},
    {"customers", "updated_at", "TEXT NOT NULL DEFAULT ''"},
    {"catalog_items", "updated_at", "TEXT NOT NULL DEFAULT ''"},
    {"quotes", "updated_at", "TEXT NOT NULL DEFAULT ''"},
};

constexpr ColumnStep kStep8[] = {{"customers", "cloud_id", "INTEGER"}};
constexpr ColumnStep kStep9[] = {
    {"inventory_movements", "event_id", "TEXT NOT NULL DEFAULT ''"},
    // Old movements count as pushed.
    {"inventory_movements", "synced", "INTEGER NOT NULL DEFAULT 1"},
};

constexpr ColumnStep kSteps10To16[] = {
    // step 10: old tombstones are still to be pushed
    {"deleted_records", "synced", "INTEGER NOT NULL DEFAULT 0"},
    // step 11
    {"company_settings", "min_margin_pct", "REAL NOT NULL DEFAULT 0"},
    {"company_settings", "sales_max_discount_pct", "REAL NOT NULL DEFAULT 0"},
    {"company_settings", "default_reservation_hours", "INTEGER NOT NULL DEFAULT 72"},
    // step 12
    {"company_settings", "so_prefix", "TEXT NOT NULL DEFAULT 'SO-'"},
    {"company_settings", "po_prefix", "TEXT NOT NULL DEFAULT 'PO-'"},
    {"company_settings", "dn_prefix", "TEXT NOT NULL DEFAULT 'DN-'"},
    {"company_settings", "rma_prefix", "TEXT NOT NULL DEFAULT 'RMA-'"},
    // step 13
    {"customers", "owner_sales_id", "TEXT NOT NULL DEFAULT ''"},
    {"customers", "owner_sales_name", "TEXT NOT NULL DEFAULT ''"},
    {"customers", "credit_limit", "INTEGER NOT NULL DEFAULT 0"},
    {"customers", "payment_terms_days", "INTEGER NOT NULL DEFAULT 0"},
    {"customers", "extra_contacts", "TEXT NOT NULL DEFAULT '[]'"},
    // step 14
    {"catalog_items", "floor_price", "INTEGER NOT NULL DEFAULT 0"},
    {"catalog_items", "cost_updated_at", "TEXT NOT NULL DEFAULT ''"},
    {"catalog_items", "reserved_qty", "REAL NOT NULL DEFAULT 0"},
    {"catalog_items", "warranty_hold_qty", "REAL NOT NULL DEFAULT 0"},
    {"catalog_items", "serial_tracked", "INTEGER NOT NULL DEFAULT 0"},
    // step 15
    {"quotes", "response_deadline", "TEXT NOT NULL DEFAULT ''"},
    {"quotes", "lost_reason", "TEXT NOT NULL DEFAULT ''"},
    {"quotes", "approved_by", "TEXT NOT NULL DEFAULT ''"},
    {"quotes", "approved_at", "TEXT NOT NULL DEFAULT ''"},
    {"quotes", "internal_review_note", "TEXT NOT NULL DEFAULT ''"},
    // step 16
    {"suppliers", "bank_bin", "TEXT NOT NULL DEFAULT ''"},
    {"suppliers", "bank_account_no", "TEXT NOT NULL DEFAULT ''"},
    {"suppliers", "bank_account_holder", "TEXT NOT NULL DEFAULT ''"},
};

constexpr ColumnStep kStep17[] = {
    {"quote_items", "catalog_item_id", "INTEGER REFERENCES catalog_items(id) ON DELETE SET NULL"},
    {"quote_items", "sku", "TEXT NOT NULL DEFAULT ''"},
    {"quote_items", "floor_price", "INTEGER NOT NULL DEFAULT 0"},
    {"quote_items", "sourcing_status", "TEXT NOT NULL DEFAULT 'ready'"},
    {"quote_items", "price_valid_until", "TEXT NOT NULL DEFAULT ''"},
};
constexpr ColumnStep kStep18[] = {
    {"inventory_movements", "unit_cost", "INTEGER NOT NULL DEFAULT 0"}};
constexpr ColumnStep kStep19[] = {{"quotes", "cloud_id", "INTEGER"}};

Status upgrade_columns_of_earlier_builds(Connection& c) {
    ZTRY(add_columns(c, kSingleColumns));
    ZTRY(add_columns(c, kStep8));
    ZTRY(c.exec(sql::kIndexCustomersCloudId));
    ZTRY(add_columns(c, kStep9));
    ZTRY(c.exec(sql::kIndexInventoryMovementsEventId));
    ZTRY(add_columns(c, kSteps10To16));
    ZTRY(add_columns(c, kStep17));
    ZTRY(c.exec(sql::kIndexQuoteItemsCatalog));
    ZTRY(add_columns(c, kStep18));
    ZTRY(add_columns(c, kStep19));
    ZTRY(c.exec(sql::kIndexQuotesCloudId));
    return {};
}

// ---- step 20: sourcing requests without a quotation ----

struct ColumnShape {
    std::string name;
    std::int64_t notnull = 0;
};

Status rebuild_sourcing_requests(Connection& c) {
    bool had_requester = ZTRY(table_has_column(c, "sourcing_requests", "requested_by_id"));
    // Dropping the old table must not cascade into or check other tables;
    // foreign keys can only be switched outside a transaction.
    ZTRY(c.exec("PRAGMA foreign_keys = OFF;"));
    Status rebuilt = [&]() -> Status {
        auto tx = ZTRY(Transaction::deferred(c));
        // Dropping the old table drops its AUTOINCREMENT counter too; keep it,
        // so the ids of deleted requests are never handed out again.
        auto old_seq = ZTRY(
            c.query_i64("SELECT seq FROM sqlite_sequence WHERE name = 'sourcing_requests'"));
        ZTRY(c.exec(sql::kSourcingRequestsNewTable));
        ZTRY(c.exec(had_requester ? sql::kSourcingRequestsCopyWithRequester
                                  : sql::kSourcingRequestsCopyWithoutRequester));
        ZTRY(c.exec(sql::kSourcingRequestsSwap));
        if (old_seq) {
            ZTRY(c.execute("DELETE FROM sqlite_sequence WHERE name = 'sourcing_requests' "
                           "AND seq < ?1",
                           *old_seq));
            ZTRY(c.execute("INSERT INTO sqlite_sequence (name, seq) SELECT 'sourcing_requests', ?1 "
                           "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence "
                           "WHERE name = 'sourcing_requests')",
                           *old_seq));
        }
        return tx.commit();
    }();
    // Foreign keys go back on whatever happened, so a failure can never leave
    // the connection without its checks.
    Status back_on = c.exec("PRAGMA foreign_keys = ON;");
    if (!rebuilt) return rebuilt;
    return back_on;
}

Status upgrade_sourcing_requests_shape(Connection& c) {
    auto shape = ZTRY(c.query_list<ColumnShape>(
        "SELECT name, \"notnull\" FROM pragma_table_info(?1)",
        [](const Statement& st) -> Result<ColumnShape> {
            return ColumnShape{ZTRY(st.get_text(0)), ZTRY(st.get_i64(1))};
        },
        "sourcing_requests"));
    for (const auto& col : shape)
        if (col.name == "quote_id" && col.notnull != 0) return rebuild_sourcing_requests(c);
    ZTRY(add_column_if_missing(c, "sourcing_requests", "requested_by_id",
                               "TEXT NOT NULL DEFAULT ''"));
    return c.exec(sql::kIndexSourcingRequestsRequestedById);
}

// ---- step 21: requester of old requests ----

Status backfill_sourcing_requester(Connection& c) {
    // The last condition keeps rows that would get the value they already
    // hold out of the write, so a current file is not touched.
    return c.exec(
        "UPDATE sourcing_requests SET requested_by_id = COALESCE("
        "(SELECT q.created_by_id FROM quotes q WHERE q.id = sourcing_requests.quote_id), '') "
        "WHERE TRIM(requested_by_id) = '' AND quote_id IS NOT NULL "
        "AND requested_by_id <> COALESCE("
        "(SELECT q.created_by_id FROM quotes q WHERE q.id = sourcing_requests.quote_id), '');");
}

// ---- step 22: the company row ----

Status insert_default_company_row(Connection& c) {
    auto count = ZTRY(c.query_i64("SELECT COUNT(*) FROM company_settings"));
    if (count && *count != 0) return {};
    // The policy columns after default_reservation_hours keep their column
    // defaults, which are the built-in ones too.
    const CompanySettings d = default_company_settings();
    ZTRY(c.execute(
        "INSERT INTO company_settings (id, name, tax_code, address, phone, fax, email, "
        "bank_account, bank_bin, bank_account_no, bank_account_holder, logo_path, quote_prefix, "
        "so_prefix, po_prefix, dn_prefix, rma_prefix, default_terms, default_custom_columns, "
        "export_accent_color, export_font_family, min_margin_pct, sales_max_discount_pct, "
        "default_reservation_hours) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
        "?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23)",
        d.name, d.tax_code, d.address, d.phone, d.fax, d.email, d.bank_account, d.bank_bin,
        d.bank_account_no, d.bank_account_holder, d.logo_path, d.quote_prefix, d.so_prefix,
        d.po_prefix, d.dn_prefix, d.rma_prefix, d.default_terms,
        serialize_column_defs_json(d.default_custom_columns), d.export_accent_color,
        d.export_font_family, d.min_margin_pct, d.sales_max_discount_pct,
        d.default_reservation_hours));
    return {};
}

// ---- step 27: stale reservation rows ----

// Reservation ledger rows of an automatic FIFO pass that no part of the
// program writes any more; other quote_reserve rows stay.
Status delete_stale_fifo_reservations(Connection& c) {
    return c.exec("DELETE FROM inventory_movements WHERE movement_type = 'quote_reserve' "
                  "AND note LIKE 'Tự động đồng bộ giữ chỗ FIFO%'");
}

// ---- step 23: later columns ----

constexpr ColumnStep kStep23[] = {
    {"catalog_items", "latest_sourcing_cost", "INTEGER NOT NULL DEFAULT 0"},
    {"payment_records", "status", "TEXT NOT NULL DEFAULT 'posted'"},
    {"payment_records", "void_reason", "TEXT NOT NULL DEFAULT ''"},
    {"payment_records", "voided_by", "TEXT NOT NULL DEFAULT ''"},
    {"payment_records", "voided_at", "TEXT NOT NULL DEFAULT ''"},
    {"payment_records", "synced", "INTEGER NOT NULL DEFAULT 1"},
    {"rma_tickets", "hold_released", "INTEGER NOT NULL DEFAULT 0"},
    {"rma_tickets", "closure_outcome", "TEXT NOT NULL DEFAULT ''"},
    {"company_settings", "credit_control_mode", "TEXT NOT NULL DEFAULT 'soft'"},
    {"company_settings", "bank_fee_tolerance_vnd", "INTEGER NOT NULL DEFAULT 50000"},
    {"company_settings", "quote_qr_include_amount", "INTEGER NOT NULL DEFAULT 0"},
    {"catalog_items", "preferred_supplier_id", "INTEGER REFERENCES suppliers(id) ON DELETE SET NULL"},
    {"catalog_items", "bin_location", "TEXT NOT NULL DEFAULT ''"},
    {"suppliers", "default_vat_percent", "INTEGER NOT NULL DEFAULT 10"},
    {"purchase_order_items", "vat_percent", "INTEGER NOT NULL DEFAULT 0"},
    {"goods_receipts", "landed_cost", "INTEGER NOT NULL DEFAULT 0"},
    {"goods_receipts", "batch_code", "TEXT NOT NULL DEFAULT ''"},
    {"payment_records", "expense_category", "TEXT NOT NULL DEFAULT ''"},
    {"rma_tickets", "vendor_supplier_id", "INTEGER REFERENCES suppliers(id) ON DELETE SET NULL"},
    {"rma_tickets", "vendor_sent_date", "TEXT NOT NULL DEFAULT ''"},
    {"rma_tickets", "vendor_tracking_note", "TEXT NOT NULL DEFAULT ''"},
    {"rma_tickets", "vendor_ap_credit_amount", "INTEGER NOT NULL DEFAULT 0"},
    {"goods_receipts", "cloud_id", "INTEGER"},
    {"goods_receipts", "updated_at", "TEXT NOT NULL DEFAULT ''"},
    {"rma_ticket_items", "cloud_id", "INTEGER"},
    {"payment_allocations", "cloud_id", "INTEGER"},
};

// ---- step 24: catalog cloud ids ----

Status upgrade_catalog_cloud_id(Connection& c) {
    if (ZTRY(table_has_column(c, "catalog_items", "cloud_id"))) return {};
    // One unit: if the rebuild or the id backfill fails, the column is not
    // there either and the next open runs the whole step again.
    return in_transaction(c, [&]() -> Status {
        ZTRY(c.exec("ALTER TABLE catalog_items ADD COLUMN cloud_id INTEGER;"
                    "INSERT INTO catalog_fts(catalog_fts) VALUES('rebuild');"));
        auto cursors = ZTRY(
            c.query_i64("SELECT COUNT(*) FROM app_meta WHERE key = 'cloud_last_pull_cursor'"));
        // A synchronised file: every item already lives in the cloud copy, so
        // it takes a cloud id of its own (the negative of its local id).
        if (cursors && *cursors >= 1)
            ZTRY(c.exec("UPDATE catalog_items SET cloud_id = -id WHERE cloud_id IS NULL"));
        return {};
    });
}

constexpr ColumnStep kStep25[] = {
    {"inventory_movements", "cloud_id", "INTEGER"},
    // 1 once the user released the order's hold ("Nhả giữ chỗ"): its lines
    // take no stock until the hold is extended again.
    {"sales_orders", "reservation_released", "INTEGER NOT NULL DEFAULT 0"},
    // The cloud's edit time of the copy this row was last taken from or
    // sent as: a local edit made on it and a save another user made on the
    // cloud meanwhile are two saves of one version, and the later one must
    // not replace the other without a word. Empty until the row meets the
    // cloud.
    {"customers", "cloud_updated_at", "TEXT NOT NULL DEFAULT ''"},
};

// ---- step 31 ----

// The cloud version of the quotation an order was converted from (its
// `updated_at` as this file last took it from the cloud): the cloud refuses
// the order when the quotation's lines changed after it. Empty for an order
// made otherwise, or from a quotation the cloud never held.
constexpr ColumnStep kStep31[] = {{"sales_orders", "quote_version_at", "TEXT NOT NULL DEFAULT ''"}};

// ---- step 32 ----

// The cloud version the deleted row stood on here (its `updated_at` as this
// file last took it from the cloud): the cloud removes the row only while it
// still stands on it. Empty for a deletion of an earlier build, which the
// cloud judges by its deletion time as before.
constexpr ColumnStep kStep32[] = {{"deleted_records", "base_at", "TEXT NOT NULL DEFAULT ''"}};

// ---- steps 28 and 30: creation keys ----

// The key a document made here sends with its creation. The rows already in
// the file when the column arrives take the empty key: they may have gone up
// without one, and only they are judged by their creator and partner when a
// row of their code is found on the cloud.
Status add_creation_keys(Connection& c, std::initializer_list<std::string_view> tables) {
    for (const std::string_view table : tables) {
        if (ZTRY(table_has_column(c, table, "creation_key"))) continue;
        ZTRY(in_transaction(c, [&]() -> Status {
            ZTRY(add_column_if_missing(c, table, "creation_key", "TEXT"));
            return c.exec(fmt::format("UPDATE {} SET creation_key = '';", table));
        }));
    }
    return {};
}

// The table of unacknowledged local changes. A file of an earlier build
// decided by edit times: a row it would still have sent (a customer edited
// since the cloud version it holds, any other linked row edited after the
// last pull) is marked once, so that no edit waiting at the upgrade is lost.
Status add_row_changes(Connection& c) {
    const auto existing =
        ZTRY(c.query_i64("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'row_changes'"));
    if (existing.value_or(0) > 0) return {};
    return in_transaction(c, [&]() -> Status {
        ZTRY(c.exec(sql::kRowChangesTable));
        ZTRY(c.exec("INSERT INTO row_changes (tbl, row_id, local_rev, acked_rev, base_at) "
                    "SELECT 'customers', id, 1, 0, cloud_updated_at FROM customers WHERE cloud_id IS NOT NULL "
                    "AND TRIM(cloud_updated_at) <> '' AND julianday(updated_at) > julianday(cloud_updated_at)"));
        const auto cursor =
            ZTRY(c.query_text("SELECT value FROM app_meta WHERE key = 'cloud_last_pull_cursor'")).value_or("");
        if (cursor.empty()) return {};
        for (const char* table : {"suppliers", "catalog_items", "quotes", "sourcing_requests", "sales_orders",
                                  "purchase_orders", "delivery_notes", "rma_tickets"})
            ZTRY(c.execute(fmt::format("INSERT OR IGNORE INTO row_changes (tbl, row_id, local_rev, acked_rev) "
                                       "SELECT '{0}', id, 1, 0 FROM {0} WHERE cloud_id IS NOT NULL "
                                       "AND julianday(updated_at) > julianday(?1)",
                                       table),
                           cursor));
        ZTRY(c.execute("INSERT OR IGNORE INTO row_changes (tbl, row_id, local_rev, acked_rev) "
                       "SELECT 'company_settings', id, 1, 0 FROM company_settings "
                       "WHERE julianday(updated_at) > julianday(?1)",
                       cursor));
        return {};
    });
}

// ---- the fingerprint of a current file ----

// Raise when a step changes in a way the SQL texts and column tables below
// do not show (new logic in a step, a step added or dropped), so that every
// file made before runs the whole sequence once more.
constexpr std::uint64_t kSchemaStepsRevision = 4;

class Fnv1a {
public:
    void add(std::string_view bytes) {
        for (unsigned char ch : bytes) {
            hash_ ^= ch;
            hash_ *= 0x100000001b3ULL;
        }
        // A separator, so that "ab" + "c" and "a" + "bc" differ.
        hash_ ^= 0xffu;
        hash_ *= 0x100000001b3ULL;
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

void add_steps(Fnv1a& h, std::span<const ColumnStep> steps) {
    for (const auto& s : steps) {
        h.add(s.table);
        h.add(s.column);
        h.add(s.declaration);
    }
}

// What this build's sequence would make of a file: computed once.
std::uint64_t steps_hash() {
    static const std::uint64_t value = [] {
        Fnv1a h;
        h.add(std::to_string(kSchemaStepsRevision));
        for (const char* text :
             {sql::kBaseTables, sql::kBaseIndexes, sql::kIndexCustomersCloudId, sql::kIndexInventoryMovementsEventId,
              sql::kIndexQuoteItemsCatalog, sql::kIndexQuotesCloudId, sql::kIndexSourcingRequestsRequestedById,
              sql::kFinalIndexes, sql::kSourcingRequestsNewTable, sql::kSourcingRequestsCopyWithRequester,
              sql::kSourcingRequestsCopyWithoutRequester, sql::kSourcingRequestsSwap, sql::kRowChangesTable})
            h.add(text);
        add_steps(h, kSingleColumns);
        add_steps(h, kStep8);
        add_steps(h, kStep9);
        add_steps(h, kSteps10To16);
        add_steps(h, kStep17);
        add_steps(h, kStep18);
        add_steps(h, kStep19);
        add_steps(h, kStep23);
        add_steps(h, kStep25);
        add_steps(h, kStep32);
        return h.value();
    }();
    return value;
}

// This build's steps and the file's whole schema as it is now, folded to a
// positive 31-bit number (never 0, which every file starts with).
Result<std::int64_t> schema_fingerprint(Connection& c) {
    Fnv1a h;
    h.add(std::to_string(steps_hash()));
    auto st = ZTRY(c.prepare("SELECT type, name, tbl_name, COALESCE(sql, '') FROM sqlite_master "
                             "ORDER BY type, name"));
    while (ZTRY(st.step())) {
        for (int col = 0; col < 4; ++col) h.add(ZTRY(st.get_text(col)));
    }
    const std::uint64_t v = h.value();
    const auto folded = static_cast<std::int64_t>((v ^ (v >> 31) ^ (v >> 62)) & 0x7fffffffULL);
    return folded == 0 ? 1 : folded;
}

// Steps that look at rows, not at the schema: they run on every open.
Status run_row_steps_of_a_current_file(Connection& c) {
    ZTRY(backfill_sourcing_requester(c));  // 21
    ZTRY(insert_default_company_row(c));   // 22
    return delete_stale_fifo_reservations(c);  // 27
}

}  // namespace

Status ensure_database_schema_on(Connection& c) {
    // A file SQLite has only just made holds no page yet. Its switch to WAL
    // then skips the syncs of the rollback journal, its folder and the file
    // (four on a first start, most of its wait on a slow disk): a crash in
    // the middle can lose nothing but an empty file, which the next open
    // makes again. Any other file switches with the full safety, and the
    // settings below put every connection back on NORMAL.
    if (auto pages = c.query_i64("PRAGMA page_count"); pages && *pages && **pages == 0)
        ZTRY(c.exec("PRAGMA synchronous = OFF;"));
    ZTRY(c.exec(sql::kConnectionSettings));                            // 1
    if (database_schema_is_current(c)) {
        ZTRY(run_row_steps_of_a_current_file(c));
        return install_change_mark_triggers(c);
    }
    ZTRY(run_base_script(c));                                          // 2
    ZTRY(upgrade_quote_item_vat(c));                                   // 3
    ZTRY(upgrade_columns_of_earlier_builds(c));                        // 4-19
    ZTRY(upgrade_sourcing_requests_shape(c));                          // 20
    ZTRY(backfill_sourcing_requester(c));                              // 21
    ZTRY(insert_default_company_row(c));                               // 22
    ZTRY(add_columns(c, kStep23));                                     // 23
    ZTRY(upgrade_catalog_cloud_id(c));                                 // 24
    ZTRY(add_columns(c, kStep25));                                     // 25
    ZTRY(in_transaction(c, [&] { return c.exec(sql::kFinalIndexes); }));  // 26
    ZTRY(delete_stale_fifo_reservations(c));                               // 27
    ZTRY(add_creation_keys(c, {"sales_orders", "quotes", "purchase_orders"}));  // 28
    ZTRY(add_row_changes(c));                                              // 29
    ZTRY(add_creation_keys(c, {"delivery_notes", "rma_tickets", "goods_receipts"}));  // 30: more creation keys
    ZTRY(add_columns(c, kStep31));                                         // 31
    ZTRY(add_columns(c, kStep32));                                         // 32
    // The fingerprint of what the run left; a change by another connection
    // between the last step and here only makes the next open run it all again.
    const std::int64_t fingerprint = ZTRY(schema_fingerprint(c));
    ZTRY(c.exec(fmt::format("PRAGMA user_version = {};", fingerprint)));
    return install_change_mark_triggers(c);
}

bool database_schema_is_current(Connection& c) {
    auto fingerprint = schema_fingerprint(c);
    auto stored = c.query_i64("PRAGMA user_version");
    return fingerprint && stored && *stored && **stored == *fingerprint;
}

Status ensure_database_schema(const ConnectionHandle& connection) {
    auto db = ZTRY(lock_connection(connection));
    return ensure_database_schema_on(*db);
}

}  // namespace zarem::db
