#pragma once
// The local writes of the catalog and stock-movement push: the cloud ids
// the catalog SKU map gives, and the event id a movement carries to the
// cloud so that posting it twice records it once.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::db {

// In one transaction: every local item whose key form of SKU (or AUTO code)
// the map names takes that cloud id, which leaves any other row first, so
// no two rows ever hold one cloud id. Any failure rolls back whole.
Status link_catalog_items_to_cloud_ids(const SharedDatabase& shared,
                                       const std::unordered_map<std::string, std::int64_t>& sku_map);

// Local supplier id -> its stored cloud id, for every linked supplier.
Result<std::unordered_map<std::int64_t, std::int64_t>> load_supplier_cloud_ids(const SharedDatabase& shared);

// The movement's event id, given a new one (`fresh`) first when it has
// none. The stored value is answered, so a movement whose id was set
// meanwhile keeps that one.
Result<std::string> ensure_movement_event_id(const SharedDatabase& shared, std::int64_t movement_id,
                                             std::string_view fresh);

}  // namespace zarem::db
