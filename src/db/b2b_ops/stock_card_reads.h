#pragma once
// What the stock card of one item reads about sales orders: only the lines
// that hold a reservation and may be this item's (linked to it, or not
// linked to any item), with their order, scoped as the order list is. The
// card needs a handful of lines; reading every order of the company for
// them would cost the whole order list on each card.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::b2b {

struct ReservedOrderLine {
    std::int64_t so_id = 0;
    std::string so_code;
    std::string customer_name;
    std::string status;
    std::string reservation_expires_at;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    double ordered_qty = 0.0;
    double reserved_qty = 0.0;
    double delivered_qty = 0.0;
};

// Newest order first, each order's lines in id order. A Sales user sees only
// own orders, and nothing without a user id.
Result<std::vector<ReservedOrderLine>> list_reserved_order_lines_for_item(const db::SharedDatabase& shared,
                                                                          UserRole role, std::string_view user_id,
                                                                          std::int64_t catalog_item_id);

}  // namespace zarem::b2b
