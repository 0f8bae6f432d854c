#pragma once
// Purchase orders as purchasing works on them: one order opened from a link,
// an order created and confirmed at once, the reorder suggestions of the
// backorder tab (each shortage with its item's preferred supplier and what
// is already coming for stock), and the records that still name a supplier.
// The order readers themselves live in purchase_orders.h.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/actor.h"
#include "db/b2b_ops/purchase_orders.h"
#include "db/b2b_ops/shortages.h"
#include "db/connection.h"
#include "db/sqlite.h"
#include "models/result.h"

namespace zarem::b2b {

struct ReorderSuggestionLine {
    StockShortageLine shortage;
    std::optional<std::int64_t> preferred_supplier_id;  // none without item or preference
    std::string preferred_supplier_name;  // company name, else name; empty when not found
    // Still to come for stock on draft, ordered and partly received orders
    // (lines not tied to a sales-order line); 0 when nothing.
    double incoming_qty = 0.0;
    bool operator==(const ReorderSuggestionLine&) const = default;
};

struct SupplierReferenceCounts {
    std::int64_t purchase_orders = 0;
    std::int64_t ap_payments = 0;
    std::int64_t rma_tickets = 0;  // as supplier or as warranty vendor
    std::int64_t sourcing_requests = 0;
    std::int64_t total() const { return purchase_orders + ap_payments + rma_tickets + sourcing_requests; }
    bool operator==(const SupplierReferenceCounts&) const = default;
};

// One order with its supplier and lines, read in a transaction that writes
// nothing; none when the order does not exist.
Result<std::optional<PurchaseOrderBundle>> load_purchase_order_bundle(const db::SharedDatabase& shared,
                                                                      std::int64_t po_id);

// Creates the order with the status "ordered" in one transaction of its own
// and returns it as read back. Every refusal of `create_purchase_order`
// (role, lines, supplier, the deposit gate) comes back unchanged and nothing
// is stored.
Result<PurchaseOrderBundle> create_and_confirm_purchase_order(const db::SharedDatabase& shared,
                                                              const Actor& actor,
                                                              const NewPurchaseOrder& order);

// Moves a draft order to "ordered" in one immediate transaction and returns
// it as read back. Refused for a role that may not manage orders, for any
// status but exactly "draft", for an order without lines, and while a line
// bought for a sales order waits for that order's deposit (within the
// bank-fee tolerance; "paid" and "overridden" orders and an approver pass).
Result<PurchaseOrderBundle> confirm_purchase_order(const db::SharedDatabase& shared, const Actor& actor,
                                                   std::int64_t po_id);

// Every open shortage, in the order the shortage computation gives, with its
// item's preferred supplier and incoming quantity. Neither subtracts the
// incoming quantity nor groups by supplier: the callers do. The locked form
// reads one snapshot; the other runs on a connection the caller holds.
Result<std::vector<ReorderSuggestionLine>> suggest_reorders_by_preferred_supplier(
    const db::SharedDatabase& shared);
Result<std::vector<ReorderSuggestionLine>> suggest_reorders_by_preferred_supplier(db::Connection& conn);

// The four counts of records naming the supplier, on the caller's
// transaction (the deletion refuses while their sum is above 0).
Result<SupplierReferenceCounts> count_supplier_references(db::Connection& conn,
                                                          std::int64_t supplier_id);

}  // namespace zarem::b2b
