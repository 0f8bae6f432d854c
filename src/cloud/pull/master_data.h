#pragma once
// The master data of the cloud: the company settings, catalog SKUs to cloud
// ids, customers and suppliers (those changed after a cursor, or all).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "cloud/records_pull.h"
#include "cloud/session.h"
#include "models/company_settings.h"
#include "models/record_fields.h"
#include "models/result.h"

namespace zarem::cloud {

struct CloudCatalogIdSkuRow {
    std::int64_t id = 0;
    std::string sku;
    bool operator==(const CloudCatalogIdSkuRow&) const = default;
};

inline constexpr auto kCloudCatalogIdSkuRowPulled = std::tuple{
    pulled("id", &CloudCatalogIdSkuRow::id).must_be_given(),
    pulled("sku", &CloudCatalogIdSkuRow::sku),
};

// Key: the SKU trimmed and Unicode lower-cased; value: the catalog item's cloud id.
using CloudCatalogSkuMap = std::unordered_map<std::string, std::int64_t>;

// Row 1 of the settings, normalised; none when the cloud holds no row.
Result<std::optional<CompanySettings>> fetch_cloud_company_settings(CloudSession& session);
// Blank SKUs are left out; of two items with the same key the higher id stays.
Result<CloudCatalogSkuMap> fetch_cloud_catalog_sku_map(CloudSession& session);
// Ascending cloud id; with a cursor only the rows changed after it.
Result<std::vector<CloudCustomerRow>> fetch_cloud_customers(CloudSession& session,
                                                            const std::optional<std::string>& cursor);
Result<std::vector<CloudCustomerRow>> fetch_all_cloud_customers(CloudSession& session);
// `column` is what the cursor is compared with ("updated_at", or the
// change mark "pull_mark").
Result<std::vector<CloudSupplierRow>> fetch_cloud_suppliers(CloudSession& session,
                                                            const std::optional<std::string>& cursor,
                                                            std::string_view column = "updated_at");

}  // namespace zarem::cloud
