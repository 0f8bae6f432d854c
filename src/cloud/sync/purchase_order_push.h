#pragma once
// The purchase-order step of the synchronisation run: every local order tied
// to the cloud row of the same code, the cloud row brought up to date with
// what the role may change when the local copy is newer (with the quantities
// of the matched lines and the lines the cloud lacks), and the orders the
// cloud does not hold created with their lines. A line bought for a
// sales-order line carries that line's cloud id. As for sales orders, a
// created order is linked locally only once its lines are up.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "cloud/pull/document_rows.h"
#include "cloud/pull/master_data.h"
#include "cloud/records_push.h"
#include "cloud/session.h"
#include "cloud/sync/sales_order_push.h"
#include "db/b2b_ops/purchase_orders.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {



// Decides whether the cloud row holding a local order's code (the order
// having no cloud id) is that order, left by an interrupted creation, or
// another installation's. The default reads the creator and the supplier.
using SamePurchaseOrderTest =
    std::function<SameCodeOnCloud(const b2b::PurchaseOrderBundle& local, const CloudPurchaseOrderRow& row)>;
// The code a local order takes when another installation's order holds its
// own, above every code in `cloud_codes` (the caller renumbers it and its
// receipts), or none to leave it unsent in this run.
using RenumberLocalPurchaseOrder = std::function<Result<std::optional<db::DocumentRenumbering>>(
    const b2b::PurchaseOrderBundle& local, const std::unordered_set<std::string>& cloud_codes)>;

struct PurchaseOrderPushInput {
    UserRole role = UserRole::Sales;
    const db::IdMap* supplier_ids = nullptr;
    const db::IdMap* so_ids = nullptr;
    const CloudCatalogSkuMap* catalog_sku_ids = nullptr;
    SamePurchaseOrderTest same_document;
    RenumberLocalPurchaseOrder renumber;
};

struct PurchaseOrderPushResult {
    db::IdMap po_ids;  // local id -> cloud id
    std::uint64_t pushed = 0;
    // Every cloud order id seen or created; none for Sales, so that no
    // purchase order is pruned in its run.
    std::optional<std::set<std::int64_t>> live_ids;
    std::vector<RenumberedDocumentCode> renumbered;  // local orders given a new code
    // What the user is told of each edit that gave way to another user's save.
    std::vector<std::string> unkept_edits;
};

using SoLineCloudIds = std::unordered_map<std::int64_t, std::int64_t>;  // local line id -> cloud line id

// The lines of a local sales order (local id, cloud id) matched to its cloud
// lines; empty Offline, signed out or for an id below 1.
Result<SoLineCloudIds> map_so_items_to_cloud_ids(const db::SharedDatabase& shared, CloudSession& session,
                                                 std::int64_t so_id, std::int64_t so_cloud_id);

// What one step knows to find the cloud id of a sales-order line: which
// order each line is on, the run's sales-order id map, and the lines of
// each order fetched once.
struct SoLineLookup {
    const db::SharedDatabase* shared = nullptr;
    const db::IdMap* so_ids = nullptr;
    std::unordered_map<std::int64_t, std::int64_t> owner;  // local line id -> local order id
    std::unordered_map<std::int64_t, SoLineCloudIds> cache;
};

// None when the line has no sales-order line, its order is not on the
// cloud or the cloud has no matching line. Never fails: a failed fetch is
// remembered as an empty map.
std::optional<std::int64_t> lookup_cloud_so_item_id_cached(SoLineLookup& lookup, CloudSession& session,
                                                           std::optional<std::int64_t> sales_order_item_id);

CloudPurchaseOrderPush purchase_order_push_record(const b2b::PurchaseOrderBundle& o, const db::IdMap* supplier_ids,
                                                  const std::string& updated_at);
CloudPurchaseOrderPurchasingPatch purchase_order_purchasing_patch_record(const CloudPurchaseOrderPush& whole);
CloudPurchaseOrderAccountantPatch purchase_order_accountant_patch_record(const CloudPurchaseOrderPush& whole);
CloudPoItemQtyPatch po_item_qty_patch_record(const PurchaseOrderItem& line);

Result<PurchaseOrderPushResult> push_purchase_orders_to_cloud(CloudSession& session,
                                                              const db::SharedDatabase& shared,
                                                              const PurchaseOrderPushInput& in);

}  // namespace zarem::cloud
