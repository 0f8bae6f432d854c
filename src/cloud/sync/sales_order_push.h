#pragma once
// The sales-order step of the synchronisation run: every local order tied to
// the cloud row of the same code, created there with its lines when it is
// missing, and updated with what the signed-in role may change when the
// local copy is newer. An order's local cloud id is written only once its
// lines are on the cloud, so an order whose lines failed to go up is found
// again by its code and its lines follow on the next run.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "cloud/pull/document_rows.h"
#include "cloud/pull/master_data.h"
#include "cloud/records_push.h"
#include "cloud/session.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "db/b2b_ops/sync_local/renumber.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

// What to do with a local order (without cloud id) whose code the cloud
// already holds.
enum class SameCodeOnCloud {
    ThisOrder,     // the cloud row is this order, left by an interrupted creation
    AnotherOrder,  // another installation's order took the code
};

// Decides between the two. The default reads the creator and the customer:
// the row was created by the signed-in user for the same customer (mapped
// cloud id, or the trimmed name when either side has no id).
using SameSalesOrderTest = std::function<SameCodeOnCloud(const b2b::SalesOrderBundle& local,
                                                         const CloudSalesOrderRow& row)>;
// A local order whose code another installation's order holds: the code it
// takes instead, above every code in `cloud_codes` (the caller renumbers the
// local order and what refers to it), or none to leave the order unsent in
// this run.
using RenumberLocalSalesOrder = std::function<Result<std::optional<db::DocumentRenumbering>>(
    const b2b::SalesOrderBundle& local, const std::unordered_set<std::string>& cloud_codes)>;

struct SalesOrderPushInput {
    UserRole role = UserRole::Sales;
    const db::IdMap* customer_ids = nullptr;
    const db::IdMap* quote_ids = nullptr;
    const CloudCatalogSkuMap* catalog_sku_ids = nullptr;
    // Empty: the default test above.
    SameSalesOrderTest same_document;
    // Empty: an order whose code is taken waits, unsent and unlinked.
    RenumberLocalSalesOrder renumber;
};

struct SalesOrderPushResult {
    db::IdMap so_ids;                 // local id -> cloud id
    std::set<std::int64_t> live_ids;  // every cloud order id seen or created
    std::uint64_t pushed = 0;
    std::vector<RenumberedDocumentCode> renumbered;  // local orders given a new code
    // What the user is told of each edit that gave way to another user's save.
    std::vector<std::string> unkept_edits;
};

// The bodies, by the role rules: Admin and Manager send the local paid
// amounts and credit override, any other role zeros and empty texts (the
// server computes the paid amounts whatever is sent). `updated_at` is the
// effective change time.
CloudSalesOrderPush sales_order_push_record(const b2b::SalesOrderBundle& o, const SalesOrderPushInput& in,
                                            const std::string& updated_at);
CloudSalesOrderAccountantPatch sales_order_accountant_patch_record(const SalesOrder& o,
                                                                   const CloudSalesOrderRow& row,
                                                                   const std::string& updated_at);
CloudSalesOrderPurchasingPatch sales_order_purchasing_patch_record(const SalesOrder& o,
                                                                   const std::string& updated_at);
std::vector<CloudSalesOrderItemPush> sales_order_item_push_records(const b2b::SalesOrderBundle& o,
                                                                   std::int64_t cloud_so_id,
                                                                   const CloudCatalogSkuMap* sku_ids,
                                                                   UserRole role);

SameCodeOnCloud default_same_sales_order_test(const b2b::SalesOrderBundle& local, const CloudSalesOrderRow& row,
                                              const CloudSession& session, const db::IdMap* customer_ids);

Result<SalesOrderPushResult> push_sales_orders_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                        const SalesOrderPushInput& in);

}  // namespace zarem::cloud
