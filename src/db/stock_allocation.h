#pragma once
#include "db/connection.h"

namespace zarem::db {

// Re-links open sales-order lines to catalog items and hands free stock to
// them by priority, in one IMMEDIATE transaction. Runs on every Offline open.
Status repair_open_order_stock_links(const SharedDatabase& shared);

}  // namespace zarem::db
