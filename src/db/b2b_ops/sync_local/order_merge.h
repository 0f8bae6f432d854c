#pragma once
// The order groups of the document pull's local half: pulled sales orders
// with their lines, purchase orders with their lines and goods receipts
// written into this database, each tied to the local row of the same code.
// The earlier groups of the run's merge (customers, quotations, catalog,
// suppliers) are reached through `OrderMergeLinks`, so these groups can be
// run and tested on their own; the document merge passes its own lookup
// tables (`order_merge_links`) and runs them in its transaction. The tables
// they fill serve the later groups (delivery notes, payments).
//
// Key forms: SKUs and names trimmed and lower-cased with Unicode rules;
// document codes trimmed with their case kept. An empty key never matches.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/connection.h"
#include "db/creation_keys.h"
#include "db/id_map.h"
#include "db/sqlite.h"
#include "models/cloud_documents.h"
#include "models/result.h"
#include "models/set_aside_row.h"

namespace zarem::db {

// Local ids of what a pulled order names. An unset member finds nothing.
struct OrderMergeLinks {
    // A pulled order's quotation: by its cloud id, else the highest local
    // version of its code.
    std::function<std::optional<std::int64_t>(std::optional<std::int64_t> cloud_quote_id, std::string_view quote_code)>
        quote;
    // A pulled order's customer: by its cloud id, else by its name.
    std::function<std::optional<std::int64_t>(std::optional<std::int64_t> cloud_customer_id,
                                              std::string_view customer_name)>
        customer;
    // A sales-order line's quotation line on the local quotation: by SKU
    // key, else by name key.
    std::function<std::optional<std::int64_t>(std::int64_t quote_id, std::string_view sku, std::string_view item_name)>
        quote_item;
    // A line's catalog item: by its cloud id, else SKU, else name.
    std::function<std::optional<std::int64_t>(std::optional<std::int64_t> cloud_catalog_item_id, std::string_view sku,
                                              std::string_view item_name)>
        catalog_item;
    // A purchase order's supplier by its cloud id (never by name).
    std::function<std::optional<std::int64_t>(std::optional<std::int64_t> cloud_supplier_id)> supplier;
};

struct LocalOrderRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> cloud_id;
    std::string created_by_id;  // trimmed
    std::string updated_at;     // as the row holds it now
    CreationKey creation_key;   // as the row holds it now
};

// Filled by the groups, read by the ones after them.
struct OrderMergeTables {
    IdMap so_by_cloud_id;
    std::unordered_map<std::string, LocalOrderRow> so_by_code;  // trimmed code
    IdMap so_item_by_cloud_id;
    IdMap po_by_cloud_id;
    std::unordered_map<std::string, LocalOrderRow> po_by_code;  // trimmed code
};

// Each group runs inside the caller's transaction and returns the pulled
// headers it processed (written, or left as the newer local row was).
// A pulled order whose code a local order holds that is not on the cloud
// yet is that order only when it carries the local order's creation key
// (or, both made before keys, the same creator); any other is a different
// document, passed over here and renumbered by the push.
//
// A local order linked to a cloud row stands for that row alone: a pulled
// order whose code a local order linked to another cloud id holds, or whose
// cloud id another local order holds, is set aside into `set_aside`, as is
// one whose writes break any other key of this database (its writes rolled
// back alone); the rest lands, and the next run tries it again.
Result<std::uint64_t> merge_pulled_sales_orders(Connection& db, const std::vector<PulledSalesOrder>& pulled,
                                                const OrderMergeLinks& links, bool restrict_to_sales,
                                                OrderMergeTables& tables, SetAsideRows* set_aside = nullptr);
// Lines are updated in place, matched by SKU, then name, then position, so
// the ids local goods receipts point at survive; surplus local lines go.
Result<std::uint64_t> merge_pulled_purchase_orders(Connection& db, const std::vector<PulledPurchaseOrder>& pulled,
                                                   const OrderMergeLinks& links, OrderMergeTables& tables,
                                                   SetAsideRows* set_aside = nullptr);
// Received lines re-pointed at the local order's lines and catalog items.
Result<std::uint64_t> merge_pulled_goods_receipts(Connection& db, const std::vector<CloudGoodsReceiptRow>& pulled,
                                                  const OrderMergeLinks& links, const OrderMergeTables& tables,
                                                  SetAsideRows* set_aside = nullptr);

// The three groups in one BEGIN IMMEDIATE transaction; the purchasing ones
// only with `include_purchasing`. Any failing statement rolls all back.
Result<std::uint64_t> merge_pulled_orders_into_local(const SharedDatabase& shared, const CloudDocumentTables& pulled,
                                                     const OrderMergeLinks& links, bool restrict_to_sales,
                                                     bool include_purchasing, OrderMergeTables& tables,
                                                     SetAsideRows* set_aside = nullptr);

}  // namespace zarem::db
