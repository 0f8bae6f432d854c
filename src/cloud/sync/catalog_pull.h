#pragma once
// The catalog side of the pull: the catalog items changed since the cursor
// (as records for the master-data merge), the item pictures the local media
// store lacks, and the stock movements created since the cursor imported
// into the local ledger, none of them twice.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/pull/documents.h"
#include "cloud/session.h"
#include "db/connection.h"
#include "db/inventory_movements.h"
#include "models/codes.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::cloud {

// One row of `catalog_items_safe`, as sent.
struct CloudCatalogRow {
    std::int64_t id = 0;
    std::string sku;
    std::string name;
    std::string category;
    std::string unit;
    std::int64_t cost_price = 0;
    std::int64_t latest_sourcing_cost = 0;
    std::int64_t sell_price = 0;
    std::int64_t floor_price = 0;
    std::string cost_updated_at;
    double stock_qty = 0.0;
    double reserved_qty = 0.0;
    double warranty_hold_qty = 0.0;
    double min_stock_qty = 0.0;
    bool serial_tracked = false;
    std::optional<std::int64_t> preferred_supplier_id;
    std::string bin_location;
    nlohmann::json custom_fields;  // an object, or a text holding one; null when absent
    std::string description;
    std::string image_hash;
    std::string updated_at;
};

Result<std::vector<CloudCatalogRow>> parse_cloud_catalog_rows_json(std::string_view body);
// `id` the cloud id, a blank unit "Cái", the custom fields read whatever
// form they came in.
CatalogItem catalog_item_from_cloud_row(const CloudCatalogRow& row);
// Ascending cloud id; with `since` only the rows changed after it, by their
// edit time or by the server's change mark (`key`). The run pulls by the
// mark: the server recounts an item's reservations without moving its edit
// time, and that figure must still reach every installation.
Result<std::vector<CatalogItem>> fetch_cloud_catalog_items(CloudSession& session,
                                                           const std::optional<std::string>& since,
                                                           CloudPullKey key = CloudPullKey::EditTime);

// The distinct trimmed, non-blank picture hashes of the items and lines.
std::set<std::string> image_hashes_of(const std::vector<CatalogItem>& items, const std::vector<QuoteBundle>& quotes);
// A downloaded picture as the media store keeps it: typed and sized from
// its own bytes (anything that is not PNG, JPEG, GIF, WebP or BMP is
// stored as "image/jpeg", with size 0 x 0 when its header says nothing).
MediaAsset media_asset_from_download(std::string hash, std::span<const unsigned char> bytes);
// Each hash the media store lacks, fetched once from the bucket and stored;
// an empty answer stores nothing. The number of pictures stored.
Result<std::uint64_t> download_missing_item_images(CloudSession& session, const db::SharedDatabase& shared,
                                                   const std::set<std::string>& hashes);

// One row of `inventory_movements_safe`, as sent.
struct CloudInventoryMovementRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string movement_type;
    double qty_delta = 0.0;
    double stock_after = 0.0;
    std::int64_t unit_cost = 0;
    std::string reference_code;
    std::string note;
    std::string actor_email;
    std::string created_at;
    std::optional<std::string> event_id;
};

// A reply of `inventory_movements_safe`, read as the pull reads each page.
Result<std::vector<CloudInventoryMovementRow>> parse_cloud_inventory_movement_rows_json(std::string_view body);
// The movement as the import takes it: `id` the cloud id, `catalog_item_id`
// still the cloud's; for Sales no cost.
db::InventoryMovement movement_from_cloud_row(const CloudInventoryMovementRow& row, UserRole role);
// Newest first, as the server pages them; with `since` only those created
// after it.
Result<std::vector<CloudInventoryMovementRow>> fetch_cloud_inventory_movements(CloudSession& session,
                                                                               const std::optional<std::string>& since);
// Oldest first in one transaction, each unless the ledger already has it,
// tied to the local item of its cloud catalog id (or SKU); the number
// inserted. Any failure stores none of them.
Result<std::uint64_t> import_cloud_inventory_movements(const db::SharedDatabase& shared,
                                                       const std::vector<CloudInventoryMovementRow>& newest_first,
                                                       UserRole role);

}  // namespace zarem::cloud
