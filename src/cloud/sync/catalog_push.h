#pragma once
// The catalog step of the synchronisation run: new and changed local items
// sent to the cloud in batches keyed by SKU, the SKU map (key form of SKU
// to cloud id) every later step fills `catalog_item_id` from, its stored
// copy for the Sales role, and the local items tied to their cloud ids.
// Then the stock movements still unsynced, posted one by one, so the
// cloud's stock follows the local ledger.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/pull/master_data.h"
#include "cloud/records_push.h"
#include "cloud/list_limits.h"
#include "cloud/session.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "db/inventory_movements.h"
#include "models/codes.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::cloud {

inline constexpr std::size_t kCatalogPushBatchSize = 200;
static_assert(kCatalogPushBatchSize <= kCloudListLimit);

// One row of the catalog's metadata list.
struct CloudCatalogMetaRow {
    std::int64_t id = 0;
    std::string sku;
    std::string updated_at;
    std::string cost_updated_at;  // blank for a role that holds no costs
    bool operator==(const CloudCatalogMetaRow&) const = default;
};
inline constexpr auto kCloudCatalogMetaRowPulled = std::tuple{
    pulled("id", &CloudCatalogMetaRow::id).must_be_given(),
    pulled("sku", &CloudCatalogMetaRow::sku),
    pulled("updated_at", &CloudCatalogMetaRow::updated_at),
    pulled("cost_updated_at", &CloudCatalogMetaRow::cost_updated_at),
};

Result<std::vector<CloudCatalogMetaRow>> fetch_cloud_catalog_metadata(CloudSession& session);

// What the sales-order side counts as its own reservation movements.
struct SalesOrderReservationKeys {
    std::set<std::string> codes;  // local sales-order codes, trimmed and lower-cased
    std::string prefix;           // the settings' prefix, lower-cased; "so-" when blank
};
SalesOrderReservationKeys load_sales_order_reservation_keys(const db::SharedDatabase& shared);

// The stock a new cloud item starts at: the local stock less what the
// pending movements will add once posted (0 when one of them is an adjust,
// which sets the stock itself; never below 0).
double catalog_opening_stock(double local_stock, const std::vector<db::InventoryMovement>& pending,
                             const SalesOrderReservationKeys& so_keys);

// The item as sent; `stock_qty` and `updated_at` as the step decided them.
// Without `with_cost` the cost group is left out and the cloud keeps its own.
CloudCatalogPush catalog_push_record(const CatalogItem& item, double stock_qty, const db::IdMap& supplier_ids,
                                     const std::string& updated_at, bool with_cost = true);

// Whether the item's cost was changed here: its change not yet acknowledged
// (`changed_columns`, against the version it was made on) touched the cost
// group, and the local cost stamp reads. A blank local stamp is a cost never
// set here (or wiped), never a change.
bool cost_changed_here(const std::vector<std::string>& changed_columns, std::string_view local_cost_updated_at);

struct CatalogPushResult {
    CloudCatalogSkuMap sku_map;
    std::uint64_t pushed = 0;  // distinct keys the cloud took
    std::vector<std::string> unkept_edits;  // items another user saved first, with what of this user's gave way
};

// The label a user knows a catalog column by; empty for one he never types.
std::string catalog_field_label(std::string_view column);

// `supplier_ids`: local supplier id -> cloud id.
Result<CatalogPushResult> push_catalog_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                UserRole role, const db::IdMap& supplier_ids);

// The value a movement posts (the counted stock for an adjust, the signed
// quantity for a defective return, the size of the change otherwise), or
// none when it is not a value the cloud can take.
std::optional<double> movement_value_to_post(const db::InventoryMovement& m);

// Admin, Manager and Purchasing; the other roles post nothing. A movement
// of a document not on the cloud yet waits (it may be renumbered on its way
// up): the run calls this again once the documents are pushed, and what
// still waits goes with a later run.
Status push_inventory_movements_to_cloud(CloudSession& session, const db::SharedDatabase& shared, UserRole role);

}  // namespace zarem::cloud
