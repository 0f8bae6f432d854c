/*
 * Turns catalog rows, the SKU map and quotation rows already in memory into lookup maps for the
 * document merge. The builders share no state and drop unusable ids and blank text;
 * add_catalog_lookups writes two of the maps into the caller's tables, replacing what they held.
 */
#include "cloud/sync/document_pull.h"

#include <algorithm>

#include "utils/import_files.h"
#include "utils/text.h"

namespace zarem::cloud {

std::unordered_map<std::int64_t, std::string> catalog_sku_by_cloud_id(std::span<const CatalogItem> pulled_items,
                                                                      const CloudCatalogSkuMap& sku_map) {
    std::unordered_map<std::int64_t, std::string> out;
    out.reserve(pulled_items.size() + sku_map.size());
    for (const CatalogItem& item : pulled_items) {
        std::string sku = trim_text(item.sku);
        if (item.id >= 1 && !sku.empty()) out.insert_or_assign(item.id, std::move(sku));
    }
    // This pass must come second: try_emplace only fills gaps, so with a pulled row 7 "Ab-1" and a
    // map entry "ab-1" for 7, "Ab-1" stays.
    for (const auto& [key, cloud_id] : sku_map) {
        std::string sku = trim_text(key);
        if (cloud_id >= 1 && !sku.empty()) out.try_emplace(cloud_id, std::move(sku));
    }
    return out;
}

std::unordered_map<std::string, std::int64_t> preferred_supplier_by_sku(std::span<const CatalogItem> pulled_items) {
    std::unordered_map<std::string, std::int64_t> out;
    for (const CatalogItem& item : pulled_items) {
        // Skipped rows erase nothing: a supplier found earlier for the same SKU survives a later
        // row without one.
        if (!item.preferred_supplier_id || *item.preferred_supplier_id < 1) continue;
        std::string key = imports::lower_trimmed_key(item.sku);
        if (!key.empty()) out.insert_or_assign(std::move(key), *item.preferred_supplier_id);
    }
    return out;
}

void add_catalog_lookups(UserRole role, std::span<const CatalogItem> pulled_items, const CloudCatalogSkuMap& sku_map,
                         CloudDocumentTables& tables) {
    tables.catalog_sku_by_cloud_id = catalog_sku_by_cloud_id(pulled_items, sku_map);
    // Cleared before the role test, so reused tables keep no old suppliers for Sales.
    tables.preferred_supplier_by_sku.clear();
    if (role != UserRole::Sales) tables.preferred_supplier_by_sku = preferred_supplier_by_sku(pulled_items);
}

KnownQuoteRefs quote_refs_of(std::span<const CloudQuoteStatusRow> rows) {
    KnownQuoteRefs out;
    for (const CloudQuoteStatusRow& row : rows) {
        std::string code = trim_text(row.quote_code);
        if (row.id < 1 || code.empty()) continue;
        // A repeated id takes its last row; version 0 becomes 1, 3 stays 3.
        out.insert_or_assign(row.id, CloudQuoteRef{std::move(code), std::max<std::int32_t>(row.version, 1)});
    }
    return out;
}

}  // namespace zarem::cloud
