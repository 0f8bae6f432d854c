#pragma once
// The backorder demand: which lines of open sales orders still lack goods
// once today's free stock has been shared out among them, in the priority
// in which the stock allocation really reserves it, and once what is on
// open purchase orders for them has arrived. Reads only; the shares are
// simulated in memory and nothing is reserved, linked or written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/sqlite.h"
#include "models/result.h"

namespace zarem::b2b {

struct StockShortageLine {
    std::int64_t so_id = 0;
    std::string so_code;
    std::int64_t so_item_id = 0;
    std::string customer_name;
    // Filled in the result (not in the database) for an unlinked line whose
    // SKU names a catalog item.
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    double ordered_qty = 0.0;
    double reserved_qty = 0.0;
    double delivered_qty = 0.0;
    double on_po_qty = 0.0;     // still to come on open purchase-order lines for this line
    double shortage_qty = 0.0;  // what stays unmet; above 1e-6 in every result line
    std::int64_t estimated_cost_price = 0;
    std::int64_t deposit_required = 0;
    std::int64_t deposit_paid = 0;
    std::string deposit_status;
    std::string credit_override_by;
    std::string created_at;
    bool operator==(const StockShortageLine&) const = default;
};

// One row of the open-line query (18 columns, see the .cpp) with
// shortage_qty = ordered - reserved - delivered - on PO, at least 0.
Result<StockShortageLine> map_backorder_line_row(const db::Statement& row);

// The short lines in allocation priority order: orders cleared to take
// stock first, then the oldest order, then the lowest line id. The locked
// form reads one snapshot; the other runs on a connection the caller holds
// (inside its transaction, so a write that depends on the lines sees exactly
// what it decided on).
Result<std::vector<StockShortageLine>> compute_stock_shortages_for_open_orders(
    const db::SharedDatabase& shared);
Result<std::vector<StockShortageLine>> compute_stock_shortages_for_open_orders(db::Connection& conn);

// How many lines the list above holds, worked out by the same sharing from
// the quantities alone (what the sidebar's badge needs).
Result<std::int64_t> count_stock_shortages_for_open_orders(const db::SharedDatabase& shared);

// Whether the line's order may be bought for: no deposit due, the paid
// deposit plus the bank-fee tolerance (below 1 counts as 0, the sum
// saturates) reaches it, someone approved an exception, or the order's
// deposit status (trimmed) is "overridden". The backorders tab and the
// automatic split decide with it.
bool backorder_line_passes_deposit_gate(const StockShortageLine& line, std::int64_t tolerance_vnd);
// The second rule alone (the table's badge tells it apart).
bool backorder_deposit_covered(const StockShortageLine& line, std::int64_t tolerance_vnd);

// The key that matches an unlinked line's SKU to a catalog item: Unicode
// blanks trimmed, full Unicode lower case. Empty matches nothing.
std::string sku_match_key(std::string_view sku);

}  // namespace zarem::b2b
