#pragma once
// Stock changes made by hand in the warehouse: one manual movement of one
// item (receipt, issue, counted stock or any other kind), with the moving
// average of the cost on receipts, and a counted stocktake applied as one
// adjustment per differing item. Both run inside the caller's BEGIN
// IMMEDIATE transaction, check the role themselves and refuse outside a
// write transaction; a refusal leaves the caller's rollback to undo what
// was written. The push of a manual movement to the cloud comes after the
// commit, outside the lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/movement_cloud.h"
#include "db/connection.h"
#include "db/imports/stocktake_import.h"
#include "models/actor.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::b2b {

struct StockMovementInput {
    std::int64_t catalog_item_id = 0;
    MovementKind kind = MovementKind::In;
    double qty = 0.0;                   // the counted stock for Adjust
    std::int64_t unit_cost = 0;         // 0 or less: none
    std::int64_t cost_price_shown = 0;  // the item's cost when the dialog opened
    bool has_cost_input = false;        // the dialog offered a unit cost
    std::string reference_code;
    std::string note;
    std::string sku;  // as the dialog knows it; the cloud push needs it
};

struct StockMovementOutcome {
    std::string sku;
    std::string name;
    std::string reference_code;  // trimmed
    std::string note;            // trimmed
    std::string actor_email;     // trimmed
    std::string created_at;      // local "%Y-%m-%d %H:%M:%S"
    std::string event_id;
    std::int64_t movement_id = 0;
    double qty_delta = 0.0;
    double stock_after = 0.0;
    std::int64_t unit_cost = 0;
    MovementKind kind = MovementKind::In;
    // 0 not attempted (Offline or nobody signed in), 1 pushed, 2 Online but not pushed.
    std::uint8_t cloud_push = 0;
};

inline constexpr const char* kNonFiniteMovementQtyMessage = "Số lượng nhập/xuất kho không hợp lệ";

// The cost price after `delta` more units at `unit_cost` onto `stock` at
// `cost_price`: quantities in millionths, exact 128-bit arithmetic, rounded
// to the nearest đồng. The entered cost alone when there was no stock or
// no cost before.
std::int64_t moving_average_cost(double stock, std::int64_t cost_price, double delta, std::int64_t unit_cost);

// The movement (cloud_push 0). A non-finite quantity is refused before any read.
Result<StockMovementOutcome> record_stock_movement_in_tx(db::Connection& conn, const Actor& actor,
                                                         const StockMovementInput& input);

// After the commit and outside the lock: the push of a recorded movement
// when Online with a signed-in user (`cloud` none Offline). Returns the
// cloud_push status; a failed push keeps the movement for the sync run.
std::uint8_t push_stock_movement_to_cloud(const db::SharedDatabase& shared, bool online, MovementCloud* cloud,
                                          const StockMovementInput& input, const StockMovementOutcome& recorded);

struct StocktakeApplyOutcome {
    std::size_t adjusted = 0;
    std::size_t unchanged = 0;
    std::size_t unmatched = 0;
    bool operator==(const StocktakeApplyOutcome&) const = default;
};

// Every row in order, all or nothing: one bad count or one count below the
// item's reservations refuses the whole stocktake. Rows are not merged.
// Each movement names the stocktake as its document and, for a row without
// a note of its own, the workbook it came from (`file_name`, may be blank).
Result<StocktakeApplyOutcome> apply_stocktake_in_tx(db::Connection& conn, const Actor& actor,
                                                    const std::vector<imports::StocktakeEntry>& rows,
                                                    std::string_view file_name = {});

// The document and the default note of a stocktake movement.
inline constexpr std::string_view kStocktakeReference = "Kiểm kê Excel";
std::string stocktake_movement_note(std::string_view file_name);

}  // namespace zarem::b2b
