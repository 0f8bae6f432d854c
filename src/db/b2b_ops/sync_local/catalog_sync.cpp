/*
 * Ties local catalog items and stock movements to their cloud counterparts. Linking reads the
 * items first, then moves each cloud id to the row the SKU map names, in one transaction. The
 * other two calls answer what a push needs: the supplier links and a movement's lasting event id.
 */
#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/catalog_sync.h"

#include <vector>

#include "db/catalog.h"
#include "db/sqlite.h"
#include "models/money.h"
#include "utils/import_files.h"

namespace zarem::db {

namespace {

constexpr std::string_view kClearCloudIdElsewhereSql =
    "UPDATE catalog_items SET cloud_id = NULL WHERE cloud_id = ?1 AND id != ?2";
constexpr std::string_view kSetCloudIdSql = "UPDATE catalog_items SET cloud_id = ?1 WHERE id = ?2";
// Matches only a null or blank event id, so an id already stored is never overwritten.
constexpr std::string_view kFillEventIdSql =
    "UPDATE inventory_movements SET event_id = ?2 WHERE id = ?1 AND TRIM(COALESCE(event_id, '')) = ''";
constexpr std::string_view kEventIdSql = "SELECT event_id FROM inventory_movements WHERE id = ?1";

}  // namespace

Status link_catalog_items_to_cloud_ids(const SharedDatabase& shared,
                                       const std::unordered_map<std::string, std::int64_t>& sku_map) {
    if (sku_map.empty()) return {};
    auto db = ZTRY(lock_database_for_sync(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    std::vector<CatalogSkuCloudIdRow> rows;
    {
        // The rows are collected and this statement closed before the updates, so the table is not
        // changed under an open read.
        auto st = ZTRY((*db).prepare(kCatalogSkuCloudIdSql));
        while (auto row = ZTRY(next_catalog_sku_cloud_id_row(st))) rows.push_back(std::move(*row));
    }
    auto clear = ZTRY((*db).prepare(kClearCloudIdElsewhereSql));
    auto set = ZTRY((*db).prepare(kSetCloudIdSql));
    for (const CatalogSkuCloudIdRow& row : rows) {
        // The map's keys must be in this same lower-cased, trimmed form, or the item is skipped as
        // unknown.
        const auto it = sku_map.find(imports::lower_trimmed_key(catalog_sku_or_auto_code(row.sku, row.name)));
        if (it == sku_map.end() || it->second < 1 || row.cloud_id == it->second) continue;
        // Clearing comes first: if row 4 holds cloud id 90 and row 7 is to take it, row 4 drops to
        // NULL before row 7 is set.
        ZTRY(clear.bind_all(it->second, row.id));
        ZTRY(clear.run());
        clear.reset();
        ZTRY(set.bind_all(it->second, row.id));
        ZTRY(set.run());
        set.reset();
    }
    ZTRY(tx.commit());
    return {};
}

Result<std::unordered_map<std::int64_t, std::int64_t>> load_supplier_cloud_ids(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database_for_sync(shared));
    auto st = ZTRY((*db).prepare("SELECT id, cloud_id FROM suppliers WHERE cloud_id IS NOT NULL AND cloud_id > 0"));
    std::unordered_map<std::int64_t, std::int64_t> out;
    while (ZTRY(st.step())) out[ZTRY(st.get_i64(0))] = ZTRY(st.get_i64(1));
    return out;
}

Result<std::string> ensure_movement_event_id(const SharedDatabase& shared, std::int64_t movement_id,
                                             std::string_view fresh) {
    auto db = ZTRY(lock_database_for_sync(shared));
    ZTRY((*db).execute(kFillEventIdSql, movement_id, fresh));
    // Read back rather than returning `fresh`, since the fill changes nothing when an id was
    // there; no row at all is an error.
    const std::optional<std::string> stored = ZTRY((*db).query_text(kEventIdSql, movement_id));
    if (!stored) return fail("Không tìm thấy biến động kho cần đồng bộ.");
    return *stored;
}

}  // namespace zarem::db
