#pragma once
// The quantity check of a manual stock movement, the same for the dialog's
// live preview and its confirmation: what the typed quantity does to the
// item's stock, or why it is refused.
#include <string>
#include <string_view>
#include <variant>

#include "models/codes.h"

namespace zarem::ui::inventory {

struct StockMovementCheck {
    double quantity = 0.0;     // as entered; for a stocktake the counted stock (not below 0)
    double delta = 0.0;        // signed change of the stock
    double stock_after = 0.0;  // the stock after the movement
    bool operator==(const StockMovementCheck&) const = default;
};

// The check, or the Vietnamese refusal. `unit` blank reads "đơn vị" in the texts.
std::variant<StockMovementCheck, std::string> validate_stock_movement_quantity(std::string_view quantity_text,
                                                                               MovementKind kind, double stock_qty,
                                                                               double reserved_qty,
                                                                               std::string_view unit);

}  // namespace zarem::ui::inventory
