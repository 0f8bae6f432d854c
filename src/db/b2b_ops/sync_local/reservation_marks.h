#pragma once
// After the push steps of a run: the stock reservations and releases of
// quotations and sales orders travel with their documents, not as movements
// of their own, so once the document is on the cloud its unsynced
// reservation movements are done.
#include <functional>

#include "db/connection.h"
#include "db/inventory_movements.h"
#include "models/result.h"

namespace zarem::db {

// Marks synced, in one transaction: every unsynced "quote_reserve" whose
// reference names neither a quotation version ("code.version") nor a sales
// order that is still without cloud id; every unsynced "quote_release" that
// `is_order_release` takes for a sales order's and whose reference names no
// sales order without cloud id. Answers how many were marked.
Result<int> mark_reservation_movements_of_cloud_documents(
    const SharedDatabase& shared, const std::function<bool(const InventoryMovement&)>& is_order_release);

}  // namespace zarem::db
