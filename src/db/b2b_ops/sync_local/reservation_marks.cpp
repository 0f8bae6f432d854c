/*
 * Marks reservation movements as synced once no unsent document claims them. Reserves are settled
 * by one UPDATE, while releases are first read and put to the caller's test, then marked one by
 * one. Both happen in one transaction, so the marks and their count stand or fall together.
 */
#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/reservation_marks.h"

#include <string>
#include <vector>

#include "db/sql_text.h"

namespace zarem::db {

namespace {

// COALESCE throughout: one NULL in a NOT IN list would make every row's
// test unknown and mark nothing.
constexpr std::string_view kMarkReservesSql =
    "UPDATE inventory_movements SET synced = 1 "
    "WHERE synced = 0 AND movement_type = 'quote_reserve' "
    "AND TRIM(COALESCE(reference_code, '')) NOT IN ("
    "  SELECT TRIM(COALESCE(quote_code, '')) || '.' || MAX(COALESCE(version, 1), 1) FROM quotes "
    "  WHERE cloud_id IS NULL) "
    "AND TRIM(COALESCE(reference_code, '')) NOT IN ("
    "  SELECT TRIM(COALESCE(so_code, '')) FROM sales_orders WHERE cloud_id IS NULL)";

constexpr std::string_view kReleasesPart =
    "SELECT ";
// Only sales orders are checked here; whether a release belongs to an order at all is left to the
// caller's function.
constexpr std::string_view kReleasesTail =
    " FROM inventory_movements "
    "WHERE synced = 0 AND movement_type = 'quote_release' "
    "AND TRIM(COALESCE(reference_code, '')) NOT IN ("
    "  SELECT TRIM(COALESCE(so_code, '')) FROM sales_orders WHERE cloud_id IS NULL) "
    "ORDER BY id";
constexpr std::string_view kReleasesSql = joined_sql<kReleasesPart, kInventoryMovementColumns, kReleasesTail>;

constexpr std::string_view kMarkOneSql = "UPDATE inventory_movements SET synced = 1 WHERE id = ?1";

}  // namespace

Result<int> mark_reservation_movements_of_cloud_documents(
    const SharedDatabase& shared, const std::function<bool(const InventoryMovement&)>& is_order_release) {
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    // A NULL or zero version counts as 1: while quotation BG-7 has no cloud id, a reserve for
    // "BG-7.1" stays unsynced.
    int marked = ZTRY(db->execute(kMarkReservesSql));
    // Ids are collected first and updated after the reading statement is gone, so the table is not
    // changed under an open read.
    std::vector<std::int64_t> releases;
    {
        auto st = ZTRY(db->prepare(kReleasesSql));
        for (const InventoryMovement& m : ZTRY(collect_inventory_movement_rows(st)))
            if (is_order_release && is_order_release(m)) releases.push_back(m.id);
    }
    for (const std::int64_t id : releases) marked += ZTRY(db->execute(kMarkOneSql, id));
    ZTRY(tx.commit());
    return marked;
}

}  // namespace zarem::db
