#include "db/stock_allocation.h"

namespace zarem::db {

Status repair_open_order_stock_links(const SharedDatabase&) { return {}; }

}  // namespace zarem::db
