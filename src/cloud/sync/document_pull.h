#pragma once
// What the run hands the document pull and merge besides the pulled rows:
// the catalog's SKUs by cloud id, its preferred suppliers by SKU, and the
// customer names and quotation refs the run already knows.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "cloud/pull/documents.h"
#include "cloud/pull/master_data.h"
#include "cloud/records_pull.h"
#include "models/codes.h"
#include "models/records.h"

namespace zarem::cloud {

// Cloud catalog id -> trimmed SKU (case kept): the pulled catalog rows
// (`id` their cloud id), then the run's SKU map inverted where no pulled row
// named the id. Ids below 1 and blank SKUs are left out.
std::unordered_map<std::int64_t, std::string> catalog_sku_by_cloud_id(std::span<const CatalogItem> pulled_items,
                                                                      const CloudCatalogSkuMap& sku_map);
// Key form of the SKU -> cloud id of the preferred supplier (1 or more).
std::unordered_map<std::string, std::int64_t> preferred_supplier_by_sku(std::span<const CatalogItem> pulled_items);
// Both of the above into the pulled tables; no preferred suppliers for Sales,
// whose machine holds no supplier link.
void add_catalog_lookups(UserRole role, std::span<const CatalogItem> pulled_items, const CloudCatalogSkuMap& sku_map,
                         CloudDocumentTables& tables);
// Cloud quotation id -> trimmed code and version (at least 1); ids below 1
// and blank codes left out.
KnownQuoteRefs quote_refs_of(std::span<const CloudQuoteStatusRow> rows);

}  // namespace zarem::cloud
