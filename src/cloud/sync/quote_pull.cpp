/*
 * Builds two maps for the quotation steps: catalog ids by SKU, from stored app metadata, and
 * customers by cloud id, from the local database overlaid with the rows the customer step fetched.
 */
#include "cloud/sync/quote_pull.h"

#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/sync_local/merge_catalog.h"
#include "db/b2b_ops/sync_local/push_snapshots.h"

namespace zarem::cloud {

Result<CloudCatalogSkuMap> read_stored_catalog_sku_map(const db::SharedDatabase& shared) {
    const std::optional<std::string> stored = ZTRY(db::get_app_meta_value(shared, db::kCloudCatalogSkuIdMapKey));
    CloudCatalogSkuMap out;
    if (!stored) return out;
    for (auto& [key, id] : db::parse_catalog_sku_id_map_json(*stored)) out.emplace(key, id);
    return out;
}

Result<CustomersByCloudId> quote_pull_customers(const db::SharedDatabase& shared, const CustomerPushResult& pushed) {
    CustomersByCloudId out;
    for (Customer& c : ZTRY(db::load_customers_for_cloud_push(shared))) {
        if (!c.cloud_id) continue;
        // Read before the customer is moved into the map, so the key does not depend on a
        // moved-from object.
        const std::int64_t cloud_id = *c.cloud_id;
        out[cloud_id] = std::move(c);
    }
    CustomerPushResult all;
    all.rows = pushed.rows;
    for (Customer& c : customers_for_merge(all, std::nullopt)) {
        const std::int64_t cloud_id = c.id;
        out[cloud_id] = std::move(c);
    }
    return out;
}

}  // namespace zarem::cloud
