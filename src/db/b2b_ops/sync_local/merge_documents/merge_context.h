#pragma once
// What every group of the document merge works on: the open connection, the
// pulled tables, the two flags, the lookup tables and the running count.
// Each group is one function over it, in its own file.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "db/sqlite.h"
#include "db/b2b_ops/sync_local/merge_documents/match_tables.h"
#include "db/b2b_ops/sync_local/order_merge.h"
#include "models/cloud_documents.h"
#include "models/result.h"

namespace zarem::db {

// Filled by the delivery-note group; read by the payment and RMA groups.
struct DeliveryNoteMergeTables {
    IdMap dn_by_cloud_id;                                     // cloud id -> local id
    std::unordered_map<std::string, std::int64_t> dn_by_code;  // trimmed code -> local id
    IdMap dn_item_by_cloud_id;                                // cloud line id -> local line id
};

struct DocumentMergeContext {
    Connection& db;
    const CloudDocumentTables& pulled;
    bool restrict_to_sales = false;
    bool include_purchasing = false;
    DocumentMatchTables tables;
    std::uint64_t processed = 0;
    // Filled by the order groups; read by the delivery-note and payment
    // groups after them. The purchasing tables stay empty for Sales.
    OrderMergeTables orders;
    DeliveryNoteMergeTables delivery_notes;
    // Pulled rows this database cannot take, not written (see set_aside.h).
    SetAsideRows set_aside{};
};

// Group 1: suppliers, then the catalog's preferred suppliers.
Status merge_pulled_suppliers(DocumentMergeContext& ctx);
// Group 2: sourcing requests.
Status merge_pulled_sourcing_requests(DocumentMergeContext& ctx);
// Group 3: sales orders with their lines.
Status merge_pulled_sales_order_group(DocumentMergeContext& ctx);
// Group 4: purchase orders with their lines, then goods receipts.
Status merge_pulled_purchase_order_group(DocumentMergeContext& ctx);

// Group 5: delivery notes with their lines.
Status merge_pulled_delivery_note_group(DocumentMergeContext& ctx);
// Group 6: payments with their allocations, then the paid amounts of the
// orders they touched.
Status merge_pulled_payment_group(DocumentMergeContext& ctx);
// Group 7: RMA tickets with their lines; it ends the merge.
Status merge_pulled_rma_group(DocumentMergeContext& ctx);

// The order groups' view of the frame's lookups (customers, quotations,
// catalog, suppliers).
OrderMergeLinks order_merge_links(const DocumentMatchTables& tables);

}  // namespace zarem::db
