#pragma once
// A commercial return of several items from one customer, usually against
// one delivery note: one RMA ticket of type sales_return_good (every line
// sound) or sales_return_defective (at least one faulty line) whose credit
// note is the total refund, one ticket line per returned item, each counted
// against its delivery-note line, sound units back into sellable stock and
// faulty ones into the warranty hold.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/actor.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::b2b {

struct NewSalesReturnLine {
    std::optional<std::int64_t> dn_item_id{};  // the delivery-note line returned; below 1 is none
    std::optional<std::int64_t> catalog_item_id{};  // resolved together with sku and item_name
    std::string sku{};
    std::string item_name{};
    std::string unit{};
    std::string condition{};  // "defective" in any ASCII case is faulty; anything else sound
    std::string serial_text{};
    double qty = 0.0;
    // Refund per unit proposed by the user; 0 or less takes the order's price.
    std::int64_t unit_refund_price = 0;
};

// The acting user's id becomes the ticket's created_by_id and the user's
// e-mail goes on the stock movements.
struct NewSalesReturn {
    std::optional<std::int64_t> so_id{};        // none: the delivery note's order
    std::optional<std::int64_t> dn_id{};
    std::optional<std::int64_t> customer_id{};  // none: the note's or the order's customer
    std::string note{};
    std::vector<NewSalesReturnLine> lines{};
};

// The price of the order line behind a delivery-note line.
struct ReturnedOrderLinePrice {
    double ordered_qty = 0.0;
    std::int64_t line_total = 0;
    std::int64_t net_unit_price = 0;
    std::int64_t unit_price = 0;
    std::int32_t vat_percent = 0;
    std::int64_t order_subtotal = 0;
    std::int64_t order_discount_amount = 0;
};

struct SalesReturnRefund {
    std::int64_t unit_refund_price = 0;
    std::int64_t amount = 0;
    bool operator==(const SalesReturnRefund&) const = default;
};

// The refund of `qty` returned units. Without an order price the user's
// price (0 when not above 0) times the quantity. With one: the order line's
// value for the quantity (nothing when the order's discount swallows its
// whole subtotal) plus its VAT, which stands unless the user proposed a
// price more than 1 đồng away from the order's unit price.
SalesReturnRefund sales_return_line_refund(std::int64_t proposed_unit_price, double qty,
                                           const std::optional<ReturnedOrderLinePrice>& price);

// Creates the return in one BEGIN IMMEDIATE transaction under the lock and
// returns the ticket as stored. The permission, the lines and their
// quantities are checked before the database is touched; every refusal
// writes nothing. A line that names a delivery-note line must name a line of
// the return's own delivery note, so the same delivered units are never
// credited twice. The note must belong to the named order and its customer,
// as for single-item tickets.
Result<RmaTicket> create_sales_return_ticket(const db::SharedDatabase& shared, const Actor& actor,
                                             const NewSalesReturn& request);

}  // namespace zarem::b2b
