#pragma once
// Narrow reads of the quotations view: only the columns and rows its lists
// and the builder need, so that they stay fast on large databases. None of
// them writes. Sales readers without a user id return nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "models/company_settings.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::db {

// Available stock of every catalog item: stock less reserved, never below 0.
Result<std::unordered_map<std::int64_t, double>> load_available_stock_by_item(
    const SharedDatabase& shared);

// One customer by id; none when there is no such row.
Result<std::optional<Customer>> load_customer_by_id(const SharedDatabase& shared,
                                                    std::int64_t customer_id);

// The open purchase orders (draft, ordered, partially received) still
// bringing goods for the lines of a sales order.
struct SoPurchaseArrival {
    std::set<std::int64_t> po_ids;
    std::string expected_date;  // earliest non-empty expected date; empty when none has one
    bool operator==(const SoPurchaseArrival&) const = default;
};
Result<std::unordered_map<std::int64_t, SoPurchaseArrival>> load_open_po_arrivals_by_sales_order(
    const SharedDatabase& shared);

// Sales-order id to the credit notes of its customer's returns of sound or
// faulty goods (cancelled tickets, warranty tickets and notes of 0 left out).
// A Sales user gets only his own orders, and nothing without an id.
Result<std::unordered_map<std::int64_t, std::int64_t>> load_returned_credit_by_sales_order(
    const SharedDatabase& shared, UserRole role, std::string_view user_id);

// The sourcing requests a Sales user may see: those he asked for and those
// of quotations he created, newest first, with the confidential layer
// blanked. A blank user id gets none.
Result<std::vector<SourcingRequest>> list_sourcing_requests_for_sales_user(
    const SharedDatabase& shared, std::string_view user_id);

// Everything the sales-order list shows, read in one go: the orders as list
// rows (`list_sales_order_rows_scoped`; a failure there fails the whole
// load), the company settings (the defaults when they cannot be read) and
// the three side maps, each empty when its own read fails. Purchasing gets
// no credit figures; a Sales user only those of his own orders, and nothing
// without an id.
struct SalesOrderListData {
    std::vector<b2b::SalesOrderListRow> orders;
    CompanySettings settings;
    std::unordered_map<std::int64_t, SoPurchaseArrival> po_arrivals;
    std::unordered_map<std::int64_t, std::int64_t> returned_credit;
    std::unordered_map<std::int64_t, b2b::CustomerCreditSummary> credit_by_customer;
};
// `on_orders`, when given, sees the orders as soon as they are read, before
// the side maps and receivables: a caller may start work on them meanwhile
// (the rows stay where they are when the result is moved, until it is freed).
using SalesOrderRowsReady = std::function<void(std::span<const b2b::SalesOrderListRow>)>;
Result<SalesOrderListData> load_sales_order_list_data(const SharedDatabase& shared, UserRole role,
                                                      std::string_view user_id,
                                                      const SalesOrderRowsReady& on_orders = {});

// The same in two steps, for a list that shows its rows before the
// receivables are in: everything but `credit_by_customer` (left empty),
// then the credit map alone (empty for Purchasing, for a Sales user without
// an id, and when the summaries cannot be read). The two together give what
// `load_sales_order_list_data` gives.
Result<SalesOrderListData> load_sales_order_list_data_before_credit(const SharedDatabase& shared, UserRole role,
                                                                    std::string_view user_id,
                                                                    const SalesOrderRowsReady& on_orders = {});
std::unordered_map<std::int64_t, b2b::CustomerCreditSummary> load_sales_order_list_credit(
    const SharedDatabase& shared, UserRole role, std::string_view user_id);
// Whether the list shows credit figures to this user at all.
bool sales_order_list_shows_credit(UserRole role, std::string_view user_id);

// The code of one sales order; none when there is no such order.
Result<std::optional<std::string>> load_sales_order_code(const SharedDatabase& shared,
                                                         std::int64_t so_id);

// Whether the order belongs to the user (created by him, or converted from
// his quotation when it has no creator). A blank user id owns nothing.
Result<bool> sales_order_owned_by_user(const SharedDatabase& shared, std::int64_t so_id,
                                       std::string_view user_id);

// The newest price a customer paid for an item.
struct LastSoldPrice {
    std::int64_t price = 0;  // always 1 or more
    std::string date;        // date part of the order's creation time
    bool operator==(const LastSoldPrice&) const = default;
};
using LastSoldPriceMap = std::unordered_map<std::int64_t, LastSoldPrice>;

// The newest price the customer paid for each item on orders that are not
// cancelled; a Sales user sees only their own orders, and a Sales user
// without id sees none. Any failure gives an empty map.
LastSoldPriceMap load_last_sold_prices(const SharedDatabase& shared, std::int64_t customer_id, UserRole role,
                                       std::string_view user_id);

}  // namespace zarem::db
