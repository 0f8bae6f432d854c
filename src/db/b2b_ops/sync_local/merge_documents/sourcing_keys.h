#pragma once
// The keys a sourcing request is matched on when it has no cloud id yet,
// the same for local rows, pulled rows and cloud rows: its line key (the
// SKU's key form, else the item name's) and, without a quotation, the
// request key of line, quantity to the thousandth, needed-by date and note.
#include <cstdint>
#include <string>
#include <string_view>

namespace zarem::db {

std::string sourcing_line_key(std::string_view sku, std::string_view item_name);
// 1000 times the quantity made non-negative, rounded half away from zero,
// held to the 64-bit range; 1000 for an infinite or undefined quantity.
std::int64_t sourcing_quantity_key(double requested_qty);
// Empty when the line key is.
std::string sourcing_request_key(std::string_view line_key, double requested_qty, std::string_view needed_by,
                                 std::string_view public_note);

}  // namespace zarem::db
