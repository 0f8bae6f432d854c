/*
 * Finds synced local rows that the cloud no longer lists and deletes those confirmed gone. The two
 * read functions give candidates from the live sets, holding the lock only for the read. The
 * caller then hands the confirmed ids back in a plan, which is carried out in one transaction:
 * documents, movements, then master rows. Ordinary tables are matched by cloud id alone, movements
 * by cloud id or, lacking one, by event id.
 */
#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/cloud_prune.h"

#include <algorithm>
#include <set>


#include "utils/text.h"

namespace zarem::db {

namespace {

// The fixed statements of one table. The select yields the local id in column 0 and the cloud id
// in column 1, and the delete takes the local id; the readers below rely on that layout.
struct PrunedTableSql {
    CloudPrunedTable table;
    std::string_view name;
    std::string_view select;
    std::string_view remove;
};

// Written out per table: no statement is ever built from a name at run time.
#define ZAREM_PRUNED_TABLE(Enum, name)                                                                   \
    PrunedTableSql {                                                                                     \
        CloudPrunedTable::Enum, name, "SELECT id, cloud_id FROM " name " WHERE cloud_id IS NOT NULL",   \
            "DELETE FROM " name " WHERE id = ?1"                                                         \
    }
// Looked up by the enum field, not by position, so the order here does not set the delete order. A
// new enum value needs an entry here, or it would resolve to the first table.
constexpr PrunedTableSql kPrunedTables[] = {
    ZAREM_PRUNED_TABLE(PaymentRecords, "payment_records"),
    ZAREM_PRUNED_TABLE(RmaTickets, "rma_tickets"),
    ZAREM_PRUNED_TABLE(DeliveryNotes, "delivery_notes"),
    ZAREM_PRUNED_TABLE(GoodsReceipts, "goods_receipts"),
    ZAREM_PRUNED_TABLE(PurchaseOrders, "purchase_orders"),
    ZAREM_PRUNED_TABLE(SourcingRequests, "sourcing_requests"),
    ZAREM_PRUNED_TABLE(SalesOrders, "sales_orders"),
    ZAREM_PRUNED_TABLE(Quotes, "quotes"),
    ZAREM_PRUNED_TABLE(CatalogItems, "catalog_items"),
    ZAREM_PRUNED_TABLE(Suppliers, "suppliers"),
    ZAREM_PRUNED_TABLE(Customers, "customers"),
};
#undef ZAREM_PRUNED_TABLE

const PrunedTableSql& sql_of(CloudPrunedTable table) {
    for (const PrunedTableSql& t : kPrunedTables)
        if (t.table == table) return t;
    return kPrunedTables[0];  // unreachable: every value is listed
}

// Only movements marked synced are read, so one still waiting to be pushed can never become a
// candidate or be deleted.
constexpr std::string_view kSyncedMovementsSql =
    "SELECT id, cloud_id, event_id FROM inventory_movements WHERE synced = 1";

// A movement's local id with the two keys it may be matched by. The cloud id wins when present;
// the event id counts only without it.
struct MovementKey {
    std::int64_t id = 0;
    std::optional<std::int64_t> cloud_id;
    std::string event_id;  // trimmed
};

// Reads the whole list into memory, so callers can delete or drop the lock afterwards without an
// open cursor. A null event id becomes an empty string.
Result<std::vector<MovementKey>> read_synced_movements(Connection& db) {
    return db.query_list<MovementKey>(kSyncedMovementsSql, [](const Statement& st) -> Result<MovementKey> {
        MovementKey k;
        k.id = ZTRY(st.get_i64(0));
        k.cloud_id = ZTRY(st.get_opt_i64(1));
        k.event_id = trim_text(ZTRY(st.get_opt_text(2)).value_or(""));
        return k;
    });
}

// Runs one prepared delete per local id and adds up the affected rows. An id that matches nothing
// adds 0; the first error stops the loop, leaving earlier deletes to the caller's transaction to
// undo.
Result<std::uint64_t> delete_each(Connection& db, std::string_view sql, const std::vector<std::int64_t>& ids) {
    std::uint64_t deleted = 0;
    if (ids.empty()) return deleted;
    auto st = ZTRY(db.prepare(sql));
    for (const std::int64_t id : ids) {
        // A statement that has run must be reset before it can be bound again.
        st.reset();
        ZTRY(st.bind(1, id));
        deleted += static_cast<std::uint64_t>(ZTRY(st.run()));
    }
    return deleted;
}

// Turns the movement part of the plan into deletes. `cloud_has_none` skips the matching and
// removes every synced movement, whatever the two sets hold, so it must be set only when the
// cloud's list is known to be empty.
Result<std::uint64_t> prune_movements(Connection& db, const CloudPrunePlan::Movements& m) {
    if (m.cloud_has_none)
        return static_cast<std::uint64_t>(ZTRY(db.execute("DELETE FROM inventory_movements WHERE synced = 1")));
    if (m.gone_ids.empty() && m.gone_events.empty()) return std::uint64_t{0};
    const std::vector<MovementKey> rows = ZTRY(read_synced_movements(db));
    std::vector<std::int64_t> doomed;
    for (const MovementKey& k : rows) {
        if (k.cloud_id) {
            // A movement with a cloud id is judged by that alone, even if its event id is in
            // `gone_events`.
            if (m.gone_ids.contains(*k.cloud_id)) doomed.push_back(k.id);
        } else if (!k.event_id.empty() && m.gone_events.contains(movement_event_key(k.event_id))) {
            doomed.push_back(k.id);
        }
    }
    return delete_each(db, "DELETE FROM inventory_movements WHERE id = ?1", doomed);
}

}  // namespace

std::string_view cloud_pruned_table_name(CloudPrunedTable table) { return sql_of(table).name; }

std::string movement_event_key(std::string_view event_id) { return ascii_lower(trim_text(event_id)); }

Result<std::vector<std::int64_t>> local_cloud_ids_missing_from(const SharedDatabase& shared,
                                                                CloudPrunedTable table,
                                                                const std::unordered_set<std::int64_t>& live) {
    // The set gives both the ascending order and the removal of duplicates: local cloud ids 9, 4,
    // 9 with only 4 live give just 9.
    std::set<std::int64_t> missing;
    {
        auto db = ZTRY(lock_database_for_sync(shared));
        auto st = ZTRY(db->prepare(sql_of(table).select));
        while (ZTRY(st.step())) {
            const std::int64_t cloud_id = ZTRY(st.get_i64(1));
            if (cloud_id > 0 && !live.contains(cloud_id)) missing.insert(cloud_id);
        }
    }
    return std::vector<std::int64_t>(missing.begin(), missing.end());
}

Result<MovementPruneCandidates> movement_keys_missing_from(const SharedDatabase& shared,
                                                           const std::unordered_set<std::int64_t>& live_ids,
                                                           const std::unordered_set<std::string>& live_events) {
    std::vector<MovementKey> rows;
    {
        auto db = ZTRY(lock_database_for_sync(shared));
        rows = ZTRY(read_synced_movements(*db));
    }
    // Event ids are returned as stored but compared folded: " AB1 " and "ab1" share one key, so
    // only the first, "AB1", is listed.
    std::set<std::int64_t> ids;
    std::set<std::string> seen_keys;
    MovementPruneCandidates out;
    for (const MovementKey& k : rows) {
        if (k.cloud_id) {
            if (*k.cloud_id > 0 && !live_ids.contains(*k.cloud_id)) ids.insert(*k.cloud_id);
            continue;
        }
        // Neither key is present, so nothing could be asked of the cloud; the movement stays.
        if (k.event_id.empty()) continue;
        std::string key = movement_event_key(k.event_id);
        // The live check must come before the insert, which moves `key` away.
        if (live_events.contains(key) || !seen_keys.insert(std::move(key)).second) continue;
        out.event_ids.push_back(k.event_id);
    }
    out.cloud_ids.assign(ids.begin(), ids.end());
    return out;
}

// Matches on the cloud id but deletes by local id, after the select has been closed. If two local
// rows carry the same gone cloud id, both are removed and counted.
Result<std::uint64_t> prune_local_rows_missing_on_cloud(Connection& db, CloudPrunedTable table,
                                                        const std::unordered_set<std::int64_t>& gone) {
    const PrunedTableSql& sql = sql_of(table);
    std::vector<std::int64_t> doomed;
    if (gone.empty()) return std::uint64_t{0};
    {
        auto st = ZTRY(db.prepare(sql.select));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            if (gone.contains(ZTRY(st.get_i64(1)))) doomed.push_back(id);
        }
    }
    return delete_each(db, sql.remove, doomed);
}

Result<std::uint64_t> prune_rows_gone_from_cloud(const SharedDatabase& shared, const CloudPrunePlan& plan) {
    // Checked before the lock is taken, so nothing on the Offline file is read or changed.
    if (is_offline_database_attached(shared.path))
        return fail("Không được phép đối soát cắt tỉa trên cơ sở dữ liệu Offline (rovuda.db).");
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    std::uint64_t deleted = 0;
    // A table absent from the plan is left alone, which is not the same as one whose live set was
    // empty.
    const auto prune = [&](CloudPrunedTable table) -> Status {
        const auto it = plan.gone.find(table);
        if (it != plan.gone.end()) deleted += ZTRY(prune_local_rows_missing_on_cloud(*db, table, it->second));
        return {};
    };
    // Movements go between the two groups: after the documents, but before the catalog items.
    for (const CloudPrunedTable t : kCloudDocumentPruneOrder) ZTRY(prune(t));
    if (plan.movements) deleted += ZTRY(prune_movements(*db, *plan.movements));
    for (const CloudPrunedTable t : kCloudMasterPruneOrder) ZTRY(prune(t));
    ZTRY(tx.commit());
    return deleted;
}

}  // namespace zarem::db
