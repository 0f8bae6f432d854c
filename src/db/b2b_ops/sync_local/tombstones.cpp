#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/tombstones.h"

#include <charconv>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "db/b2b_ops/settlement.h"
#include "db/business_records.h"
#include "db/catalog_writes.h"
#include "db/b2b_ops/sync_local/merge_catalog.h"
#include "utils/numbers.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {

namespace {

constexpr std::string_view kCustomerByCloudIdSql =
    "SELECT id, COALESCE(NULLIF(TRIM(name), ''), TRIM(COALESCE(company_name, ''))) FROM customers "
    "WHERE cloud_id = ?1 LIMIT 1";
constexpr std::string_view kSupplierByCloudIdSql =
    "SELECT id, COALESCE(NULLIF(TRIM(name), ''), TRIM(COALESCE(company_name, ''))) FROM suppliers "
    "WHERE cloud_id = ?1 LIMIT 1";
constexpr std::string_view kDeleteCustomerSql = "DELETE FROM customers WHERE id = ?1";
constexpr std::string_view kDeleteSupplierSql = "DELETE FROM suppliers WHERE id = ?1";
constexpr std::string_view kPaymentByCloudIdSql =
    "SELECT id, ref_type, ref_id, COALESCE(status, 'posted') FROM payment_records "
    "WHERE cloud_id = ?1 LIMIT 1";
constexpr std::string_view kVoidPaymentSql =
    "UPDATE payment_records SET status = 'voided', "
    "void_reason = CASE WHEN TRIM(COALESCE(void_reason, '')) = '' THEN ?1 ELSE void_reason END, "
    "voided_at = CASE WHEN TRIM(COALESCE(voided_at, '')) = '' THEN ?2 ELSE voided_at END, "
    "updated_at = CASE WHEN ?2 <> '' THEN ?2 ELSE updated_at END, synced = 1 WHERE id = ?3";
constexpr std::string_view kPaymentAllocationsSql =
    "SELECT ref_type, ref_id FROM payment_allocations WHERE payment_id = ?1";
constexpr std::string_view kCatalogItemsSql = "SELECT id, sku, name FROM catalog_items";
constexpr std::string_view kDeleteCatalogItemSql = "DELETE FROM catalog_items WHERE id = ?1";
constexpr std::string_view kQuoteByKeySql =
    "SELECT id, quote_code FROM quotes WHERE quote_code = ?1 AND version = ?2 LIMIT 1";
constexpr std::string_view kDeleteQuoteItemsSql = "DELETE FROM quote_items WHERE quote_id = ?1";
constexpr std::string_view kDeleteQuoteSql = "DELETE FROM quotes WHERE id = ?1";
constexpr std::string_view kStoredTombstonesSql =
    "SELECT entity_type, entity_key, deleted_at, synced FROM deleted_records "
    "WHERE LOWER(entity_type) = LOWER(?1) AND LOWER(entity_key) = LOWER(?2)";
constexpr std::string_view kInsertTombstoneSql =
    "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES (?1, ?2, ?3, 1) "
    "ON CONFLICT(entity_type, entity_key) DO UPDATE SET "
    "synced = CASE WHEN excluded.deleted_at >= deleted_records.deleted_at OR excluded.deleted_at = '' THEN 1 "
    "ELSE deleted_records.synced END, "
    "deleted_at = MAX(deleted_records.deleted_at, excluded.deleted_at)";
constexpr std::string_view kUpdateTombstoneSql =
    "UPDATE deleted_records SET synced = ?1, deleted_at = ?2 WHERE entity_type = ?3 AND entity_key = ?4";

constexpr std::string_view kUnsyncedTombstonesSql =
    "SELECT entity_type, entity_key, deleted_at, base_at FROM deleted_records WHERE synced = 0 "
    "ORDER BY deleted_at ASC";
constexpr std::string_view kForgetUnkeptSql =
    "DELETE FROM deleted_records WHERE entity_type = ?1 AND entity_key = ?2 AND deleted_at = ?3 AND synced = 0";
constexpr std::string_view kMarkPushedSql =
    "UPDATE deleted_records SET synced = 1 WHERE entity_type = ?1 AND entity_key = ?2 AND deleted_at = ?3";

template <class Int>
std::optional<Int> whole_number(std::string_view text) {
    const std::string t = trim_text(text);
    if (t.empty()) return std::nullopt;
    const std::optional<std::int64_t> v = read_stored_integer(t);
    if (!v || *v < std::numeric_limits<Int>::min() || *v > std::numeric_limits<Int>::max()) return std::nullopt;
    return static_cast<Int>(*v);
}

// A row of the table named by the key, with the name its user knows it by.
struct LocalRow {
    std::int64_t id = 0;
    std::string name;
};

Result<std::optional<LocalRow>> row_by_cloud_id(Connection& conn, std::string_view sql, std::int64_t cloud_id) {
    auto st = ZTRY(conn.prepare(sql));
    ZTRY(st.bind(1, cloud_id));
    if (!ZTRY(st.step())) return std::optional<LocalRow>{};
    return std::optional<LocalRow>{LocalRow{ZTRY(st.get_i64(0)), st.text_or(1)}};
}

// The catalog codes of every item, derived once per call: deriving an
// AUTO- code hashes the name, and a pull may carry thousands of catalog
// tombstones against a catalog of tens of thousands.
class CatalogCodes {
public:
    Status load(Connection& conn) {
        if (loaded_) return {};
        auto st = ZTRY(conn.prepare(kCatalogItemsSql));
        while (ZTRY(st.step())) {
            items_.push_back(Item{ZTRY(st.get_i64(0)), trimmed_or_default(st.text_or(2), trim_text(st.text_or(1))),
                                  false});
            by_code_[catalog_tombstone_key(st.text_or(1), st.text_or(2))].push_back(items_.size() - 1);
        }
        loaded_ = true;
        return {};
    }
    // The items under `code`, in the order read; deleted ones are marked so
    // a later tombstone of the same code does not count them again.
    struct Item {
        std::int64_t id = 0;
        std::string name;
        bool deleted = false;
    };
    std::vector<Item*> matching(const std::string& code) {
        std::vector<Item*> out;
        const auto it = by_code_.find(code);
        if (it == by_code_.end()) return out;
        for (const std::size_t at : it->second)
            if (!items_[at].deleted) out.push_back(&items_[at]);
        return out;
    }

private:
    bool loaded_ = false;
    std::vector<Item> items_;
    std::unordered_map<std::string, std::vector<std::size_t>> by_code_;
};

void add_once(std::vector<std::int64_t>& list, std::int64_t id) {
    for (const std::int64_t have : list)
        if (have == id) return;
    list.push_back(id);
}

void add_document(std::vector<std::int64_t>& so_ids, std::vector<std::int64_t>& po_ids, std::string_view ref_type,
                  std::int64_t ref_id) {
    if (ref_id <= 0) return;
    const std::string type = ascii_lower(trim_text(ref_type));
    if (type == "so") add_once(so_ids, ref_id);
    else if (type == "po") add_once(po_ids, ref_id);
}

// Voids the payment and settles again every order it paid: by allocation
// first, then its own reference.
Result<bool> void_payment(Connection& conn, std::int64_t cloud_id, const std::string& deleted_at) {
    std::int64_t id = 0;
    std::string ref_type, status;
    std::int64_t ref_id = 0;
    {
        auto st = ZTRY(conn.prepare(kPaymentByCloudIdSql));
        ZTRY(st.bind(1, cloud_id));
        if (!ZTRY(st.step())) return false;
        id = ZTRY(st.get_i64(0));
        ref_type = st.text_or(1);
        ref_id = st.i64_or(2, 0);
        status = st.text_or(3);
    }
    // A voucher is never edited here, only voided: nothing of the user's
    // stands against the cloud's deletion.
    if (ascii_lower(trim_text(status)) == "voided") return false;
    ZTRY(conn.execute(kVoidPaymentSql, kCloudVoidReason, deleted_at, id));

    std::vector<std::int64_t> so_ids, po_ids;
    {
        auto st = ZTRY(conn.prepare(kPaymentAllocationsSql));
        ZTRY(st.bind(1, id));
        while (ZTRY(st.step())) add_document(so_ids, po_ids, st.text_or(0), st.i64_or(1, 0));
    }
    add_document(so_ids, po_ids, ref_type, ref_id);
    ZTRY(b2b::refresh_order_paid_amounts(conn, so_ids, po_ids));
    return true;
}

bool at_least_to_the_microsecond(const Instant& a, const Instant& b) {
    return std::pair(a.seconds, a.nanos / 1000) >= std::pair(b.seconds, b.nanos / 1000);
}

// A tombstone whose time does not read removes nothing (it is still
// recorded), as the cloud's procedure treats it.
bool removes_anything(const std::string& deleted_at) { return parse_timestamp_text(deleted_at).has_value(); }

// The synced mark and time a stored tombstone keeps after a pulled one of
// the same key: the later time stays, and the pulled one marks it synced
// only when it is not older than what is stored (a local re-delete after
// the cloud's still has to go up).
std::pair<int, std::string> merged_record(int synced, const std::string& stored, const std::string& pulled) {
    if (pulled.empty()) return {1, stored};
    const std::optional<Instant> p = parse_timestamp_text(pulled);
    const std::optional<Instant> s = parse_timestamp_text(stored);
    if (p && s) return {at_least_to_the_microsecond(*p, *s) ? 1 : synced, *p > *s ? pulled : stored};
    if (!p && s) return {synced, stored};
    if (p && !s) return {1, pulled};
    return {pulled >= stored ? 1 : synced, pulled > stored ? pulled : stored};
}

Status record_tombstone(Connection& conn, const std::string& type, const std::string& key,
                        const std::string& deleted_at) {
    struct Stored {
        std::string type, key, deleted_at;
        int synced = 0;
    };
    std::vector<Stored> stored;
    {
        auto st = ZTRY(conn.prepare(kStoredTombstonesSql));
        ZTRY(st.bind(1, type));
        ZTRY(st.bind(2, key));
        while (ZTRY(st.step()))
            stored.push_back(
                Stored{ZTRY(st.get_text(0)), ZTRY(st.get_text(1)), st.text_or(2), static_cast<int>(st.i64_or(3, 0))});
    }
    if (stored.empty()) {
        ZTRY(conn.execute(kInsertTombstoneSql, type, key, deleted_at));
        return {};
    }
    for (const Stored& s : stored) {
        const auto [synced, at] = merged_record(s.synced, s.deleted_at, deleted_at);
        ZTRY(conn.execute(kUpdateTombstoneSql, synced, at, s.type, s.key));
    }
    return {};
}

struct Applied {
    std::string stored_key;  // empty: the tombstone is ignored
    std::uint64_t changes = 0;
    bool catalog_code_gone = false;  // no local item holds the catalog code any more
};

// Whether this file has taken this deletion already: a tombstone of the key
// is stored with the same deletion time or a later one. The cloud hands every
// tombstone to every run, so only a deletion new here removes anything; a row
// made again under the key since (a catalog item of the same SKU) is no
// longer the one deleted, whatever its edit time says against the deletion's.
Result<bool> already_taken(Connection& conn, const std::string& type, const std::string& key,
                           const std::string& deleted_at) {
    const std::optional<Instant> pulled = parse_timestamp_text(deleted_at);
    auto st = ZTRY(conn.prepare(kStoredTombstonesSql));
    ZTRY(st.bind(1, type));
    ZTRY(st.bind(2, key));
    while (ZTRY(st.step())) {
        const std::string stored = trim_text(st.text_or(2));
        const std::optional<Instant> at = parse_timestamp_text(stored);
        if (pulled && at ? at_least_to_the_microsecond(*at, *pulled) : stored == deleted_at) return true;
    }
    return false;
}

// A deletion another user made on the cloud is the version that stands, as
// the first save on the cloud does for every table: a row holding a change
// of this installation's the cloud never took goes too, and its user is told
// by the record's name what was not kept.
class Removal {
public:
    Removal(Connection& conn, std::vector<std::string>& unkept) : conn_(conn), unkept_(unkept) {}

    Status remove(std::string_view table, std::string_view delete_sql, std::int64_t id, std::string_view what,
                  const std::string& name) {
        if (ZTRY(row_has_unacknowledged_change(conn_, table, id)))
            unkept_.push_back(fmt::format("{} \"{}\" đã bị người khác xóa trên Cloud trước khi thay đổi của bạn được "
                                          "gửi lên: bản ghi đã được xóa trên máy này, thay đổi của bạn chưa được lưu.",
                                          what, name));
        ZTRY(conn_.execute(delete_sql, id));
        return {};
    }

private:
    Connection& conn_;
    std::vector<std::string>& unkept_;
};

Result<Applied> delete_partner(Connection& conn, Removal& removal, std::string_view table, std::string_view what,
                               std::string_view select_sql, std::string_view delete_sql, const std::string& type,
                               const std::string& key, const std::string& deleted_at) {
    const std::optional<std::int64_t> cloud_id = parse_cloud_tombstone_key(key);
    if (!cloud_id) return Applied{};
    Applied out{fmt::format("cloud:{}", *cloud_id), 0};
    if (!removes_anything(deleted_at) || ZTRY(already_taken(conn, type, out.stored_key, deleted_at))) return out;
    const std::optional<LocalRow> row = ZTRY(row_by_cloud_id(conn, select_sql, *cloud_id));
    if (row) {
        ZTRY(removal.remove(table, delete_sql, row->id, what, row->name));
        out.changes = 1;
    }
    return out;
}

Result<Applied> apply_one(Connection& conn, Removal& removal, CatalogCodes& catalog, const std::string& type,
                          const std::string& key, const std::string& deleted_at) {
    if (type == "customer")
        return delete_partner(conn, removal, "customers", "Khách hàng", kCustomerByCloudIdSql, kDeleteCustomerSql,
                              type, key, deleted_at);
    if (type == "supplier")
        return delete_partner(conn, removal, "suppliers", "Nhà cung cấp", kSupplierByCloudIdSql, kDeleteSupplierSql,
                              type, key, deleted_at);
    if (type == "payment") {
        const std::optional<std::int64_t> cloud_id = parse_cloud_tombstone_key(key);
        if (!cloud_id) return Applied{};
        Applied out{fmt::format("cloud:{}", *cloud_id), 0};
        if (!removes_anything(deleted_at) || ZTRY(already_taken(conn, type, out.stored_key, deleted_at))) return out;
        out.changes = ZTRY(void_payment(conn, *cloud_id, deleted_at)) ? 1u : 0u;
        return out;
    }
    if (type == "catalog") {
        Applied out{imports::lower_trimmed_key(key), 0};
        ZTRY(catalog.load(conn));
        const bool removes =
            removes_anything(deleted_at) && !ZTRY(already_taken(conn, type, out.stored_key, deleted_at));
        // Every match is collected before the first delete.
        for (CatalogCodes::Item* item : removes ? catalog.matching(out.stored_key) : std::vector<CatalogCodes::Item*>{}) {
            ZTRY(removal.remove("catalog_items", kDeleteCatalogItemSql, item->id, "Vật tư", item->name));
            item->deleted = true;
            ++out.changes;
        }
        out.catalog_code_gone = catalog.matching(out.stored_key).empty();
        return out;
    }
    if (type == "quote") {
        const std::optional<QuoteTombstoneKey> q = parse_quote_tombstone_key(key);
        if (!q) return Applied{};
        Applied out{fmt::format("{}:{}", q->quote_code, std::max<std::int32_t>(q->version, 1)), 0};
        if (!removes_anything(deleted_at) || ZTRY(already_taken(conn, type, out.stored_key, deleted_at))) return out;
        LocalRow row;
        {
            auto st = ZTRY(conn.prepare(kQuoteByKeySql));
            ZTRY(st.bind(1, q->quote_code));
            ZTRY(st.bind(2, static_cast<std::int64_t>(q->version)));
            if (!ZTRY(st.step())) return out;
            row = LocalRow{ZTRY(st.get_i64(0)), trim_text(st.text_or(1))};
        }
        ZTRY(conn.execute(kDeleteQuoteItemsSql, row.id));
        ZTRY(removal.remove("quotes", kDeleteQuoteSql, row.id, "Báo giá", row.name));
        out.changes = 1;
        return out;
    }
    return Applied{};
}

}  // namespace

std::optional<std::int64_t> parse_cloud_tombstone_key(std::string_view key) {
    constexpr std::string_view prefix = "cloud:";
    if (!key.starts_with(prefix)) return std::nullopt;
    return whole_number<std::int64_t>(key.substr(prefix.size()));
}

std::optional<QuoteTombstoneKey> parse_quote_tombstone_key(std::string_view key) {
    const std::size_t colon = key.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<std::int32_t> version = whole_number<std::int32_t>(key.substr(colon + 1));
    std::string code = trim_text(key.substr(0, colon));
    if (!version || code.empty()) return std::nullopt;
    return QuoteTombstoneKey{std::move(code), *version};
}

Result<std::uint64_t> apply_cloud_tombstones_locally(const SharedDatabase& shared,
                                                     const std::vector<SyncTombstone>& tombstones) {
    std::vector<std::string> unkept;
    return apply_cloud_tombstones_locally(shared, tombstones, unkept);
}

Result<std::uint64_t> apply_cloud_tombstones_locally(const SharedDatabase& shared,
                                                     const std::vector<SyncTombstone>& tombstones,
                                                     std::vector<std::string>& unkept_edits) {
    if (tombstones.empty()) return 0u;
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    CatalogCodes catalog;
    std::vector<std::string> unkept;
    Removal removal(*db, unkept);
    std::uint64_t changes = 0;
    std::vector<std::string> gone_skus;
    for (const SyncTombstone& t : tombstones) {
        const std::string type = ascii_lower(trim_text(t.entity_type));
        const std::string key = trim_text(t.entity_key);
        const std::string deleted_at = trim_text(t.deleted_at);
        if (type.empty() || key.empty()) continue;
        const Applied applied = ZTRY(apply_one(*db, removal, catalog, type, key, deleted_at));
        if (applied.stored_key.empty()) continue;
        changes += applied.changes;
        if (applied.catalog_code_gone) gone_skus.push_back(applied.stored_key);
        ZTRY(record_tombstone(*db, type, applied.stored_key, deleted_at));
    }
    ZTRY(drop_stored_catalog_sku_keys(*db, gone_skus));
    ZTRY(tx.commit());
    // Told only once the deletions stand: a run rolled back removed nothing.
    unkept_edits.insert(unkept_edits.end(), std::make_move_iterator(unkept.begin()),
                        std::make_move_iterator(unkept.end()));
    return changes;
}

Result<std::vector<SyncTombstone>> load_unsynced_tombstones(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database_for_sync(shared));
    auto st = ZTRY(db->prepare(kUnsyncedTombstonesSql));
    std::vector<SyncTombstone> out;
    while (auto row = ZTRY(next_deleted_record_row(st))) {
        if (std::string base = trim_text(st.text_or(3)); !base.empty()) row->base_updated_at = std::move(base);
        out.push_back(std::move(*row));
    }
    return out;
}

Status mark_pushed_tombstones_synced(const SharedDatabase& shared, const std::vector<SyncTombstone>& pushed) {
    if (pushed.empty()) return {};
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    auto st = ZTRY(db->prepare(kMarkPushedSql));
    // Matched on the text as stored and read: a key written with blanks
    // that was marked under its trimmed form matched no row and went up
    // again in every run.
    for (const SyncTombstone& t : pushed) {
        st.reset();
        ZTRY(st.bind_all(t.entity_type, t.entity_key, t.deleted_at));
        ZTRY(st.run());
    }
    ZTRY(tx.commit());
    return {};
}

Status forget_unkept_tombstones(const SharedDatabase& shared, const std::vector<SyncTombstone>& unkept) {
    if (unkept.empty()) return {};
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    auto st = ZTRY(db->prepare(kForgetUnkeptSql));
    for (const SyncTombstone& t : unkept) {
        st.reset();
        ZTRY(st.bind_all(t.entity_type, t.entity_key, t.deleted_at));
        ZTRY(st.run());
    }
    ZTRY(tx.commit());
    return {};
}

}  // namespace zarem::db
