#pragma once
// What the quotation steps of the run read besides the cloud: the catalog
// SKU map stored by the catalog step, and the customers the pulled
// quotations are tied to.
#include "cloud/pull/master_data.h"
#include "cloud/pull/quotes.h"
#include "cloud/sync/customer_push.h"
#include "db/connection.h"
#include "models/result.h"

namespace zarem::cloud {

// The app_meta value "cloud_catalog_sku_id_map": SKU key -> cloud catalog
// id. No row, or a value that is not a JSON object of integers, gives an
// empty map; only a failing read is an error.
Result<CloudCatalogSkuMap> read_stored_catalog_sku_map(const db::SharedDatabase& shared);

// Cloud customer id -> customer: first every local customer with a cloud
// id, then every cloud row the customer step fetched (its `id` and
// `cloud_id` the cloud id), a later entry replacing an earlier one.
Result<CustomersByCloudId> quote_pull_customers(const db::SharedDatabase& shared, const CustomerPushResult& pushed);

}  // namespace zarem::cloud
