#pragma once
// Free stock handed to the open order lines that wait for it.
//
// A sales-order line holds reserved_qty of its item on the shelf, and
// catalog_items.reserved_qty is the item's total held quantity. When an
// item's free stock (stock - reserved) grows, the lines of open orders
// (status not cancelled, delivered or completed) that still lack goods
// (ordered - reserved - delivered) take it in a fixed priority: first the
// orders that may take stock now (no deposit asked, deposit paid within the
// bank-fee tolerance, a credit override, or deposit status "overridden"),
// then the oldest order, then the lowest line id. Quantities count only
// above 1e-9. A reservation writes no inventory movement: the stock itself
// does not change.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::db {

// The tolerance used when company_settings has no row.
inline constexpr std::int64_t kDefaultBankFeeToleranceVnd = 50000;

// The SQL condition of an order that may take stock now, over the order
// alias `so`, with the bank-fee tolerance bound as ?2 in the allocation and
// as ?1 in the shortage query (the text differs only by that number).
std::string_view order_may_take_stock_sql_p1();
std::string_view order_may_take_stock_sql_p2();

// company_settings row 1's bank_fee_tolerance_vnd: below 1 counts 0, no row
// gives 50000; a value that is not an integer fails.
Result<std::int64_t> read_bank_fee_tolerance(Connection& conn);

// For one item, inside the caller's lock and transaction (its writes commit
// or roll back with the caller): links the waiting lines that name the
// item's SKU without a catalog id, then serves the waiting lines in priority
// order from the free stock. Returns the quantity reserved; nothing is
// written (not even the links) when the item has no free stock. The lines of
// `excluded_so_id` are neither linked nor served: an order that just gave its
// stock back must not take it again.
Result<double> allocate_free_stock_to_open_order_lines(
    Connection& conn, std::int64_t catalog_item_id, std::optional<std::int64_t> excluded_so_id = std::nullopt);

// The whole database in one BEGIN IMMEDIATE transaction: every unlinked
// line of an open order is linked to the lowest-id item of its SKU, then
// each item with free stock and waiting lines is allocated. All or nothing.
// Returns the total reserved. Runs on every Offline open, after a merge of
// another data file and after a restore.
Result<double> repair_open_order_stock_links(const SharedDatabase& shared);

// How far the repair is: `done` of `total` items served; (0, 0) once the
// lines are linked and before the items are known. Called on the repairing
// thread, between statements, with the lock held: it must only hand the
// figures on.
using StockRepairProgress = std::function<void(std::size_t done, std::size_t total)>;
Result<double> repair_open_order_stock_links(const SharedDatabase& shared, const StockRepairProgress& progress);

// Whether the repair above would link or reserve anything; it asks first and
// stops at once when not.
Result<bool> open_order_stock_links_need_repair(Connection& conn);

}  // namespace zarem::db
