#pragma once
// The catalog half of the master-data pull: pulled catalog items written
// into catalog_items inside the merge's transaction, each tied to the local
// item that stands for it (cloud id, else SKU key, else name), and the
// stored map from SKU key to cloud id kept up to date for the Sales role,
// which reads it instead of fetching the cloud's list.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/connection.h"
#include "db/id_map.h"
#include "models/records.h"
#include "models/result.h"
#include "models/set_aside_row.h"

namespace zarem::db {

inline constexpr std::string_view kCloudCatalogSkuIdMapKey = "cloud_catalog_sku_id_map";

// The local catalog items by what a pulled one is matched on, for one merge.
// Keys are the trimmed, Unicode lower-cased SKU or name; an empty key is
// never entered. While building, the first row under a key stays; the
// writes of the merge then replace entries as the rules of each lookup say.
struct CatalogMatchIndex {
    struct Entry {
        std::int64_t local_id = 0;
        std::string updated_at;
    };
    std::unordered_map<std::int64_t, Entry> by_cloud_id;
    std::unordered_map<std::string, Entry> by_sku;
    // Only items without a SKU: a pulled item without one looks here first,
    // so it is not taken for an item that has a SKU of its own.
    std::unordered_map<std::string, Entry> by_name_without_sku;
    std::unordered_map<std::string, Entry> by_name;
    // Local id -> the cloud id the row holds now. When a row's link moves
    // to another cloud item, its old entry in `by_cloud_id` goes with it, so
    // the old cloud item is not written over the row it no longer names.
    std::unordered_map<std::int64_t, std::int64_t> cloud_id_of_row;
};

// Every local item, ascending id.
Result<CatalogMatchIndex> build_catalog_match_index(Connection& db);

struct CatalogMergeOutcome {
    std::uint64_t processed = 0;  // pulled items written or matched (not the skipped ones)
    CatalogMatchIndex index;      // as the merge left it, for the quotation lines
    IdMap catalog_id_by_cloud_id; // cloud catalog id -> local item id
};

// Inside the merge's open transaction. Each pulled item (its `id` the cloud
// id, its `preferred_supplier_id` a cloud supplier id) is inserted, or
// overwrites the local item it matches unless that one is newer; either way
// the cloud id ends on exactly one local row. For Sales no cost, sourcing
// cost, cost date or supplier link is written. With `set_aside`, an item
// whose write breaks a unique key of this file is rolled back alone and
// named there (not counted, not linked); without it that fails the merge.
Result<CatalogMergeOutcome> merge_pulled_catalog_items(Connection& db, const std::vector<CatalogItem>& pulled,
                                                      bool restrict_to_sales, SetAsideRows* set_aside = nullptr);

// Inside the same transaction: the stored SKU map takes the pulled items'
// SKU keys and cloud ids (a later item wins a shared key) and is written
// back only when that changed something. A stored value that is not a JSON
// object of integers counts as an empty map; a failing read or write fails.
Status merge_stored_catalog_sku_map(Connection& db, const std::vector<CatalogItem>& pulled);

// Inside the caller's transaction: the SKU keys of deleted items leave the
// stored map, so no later run links a line to an item the cloud no longer
// has. Written back only when a key was there.
Status drop_stored_catalog_sku_keys(Connection& db, const std::vector<std::string>& keys);

// The stored map as the Sales role reads it: SKU key -> cloud id; empty
// for a missing or unreadable value.
std::unordered_map<std::string, std::int64_t> parse_catalog_sku_id_map_json(std::string_view text);
std::string serialize_catalog_sku_id_map_json(const std::unordered_map<std::string, std::int64_t>& map);

}  // namespace zarem::db
