#pragma once
// "Chốt đơn": a quotation becomes a confirmed sales order. One call checks
// the quotation and the chosen lines, applies the price gate of the Sales
// role, marks the quotation approved and its other versions superseded,
// numbers and writes the order, reserves free stock for its catalog lines
// and, in the one-touch flow, delivers the whole order at once, all in one
// transaction: any refusal or late failure leaves every row as it was.
//
// A quotation may be converted several times; each conversion takes only
// what earlier orders (not cancelled) have not taken yet.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/actor.h"
#include "db/b2b_ops/delivery_notes.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "models/result.h"

namespace zarem::b2b {

struct QuoteLineSelection {
    std::int64_t quote_item_id = 0;
    double quantity = 0.0;  // in the line's unit
};

// The acting user (role, id, name, e-mail) comes as the Actor: the order's
// created_by_id and created_by_name are the actor's id and name, and the
// express delivery's stock movements carry the actor's e-mail.
struct QuoteConversionRequest {
    std::int64_t quote_id = 0;
    // Empty: every line with an open quantity, in full.
    std::vector<QuoteLineSelection> lines;
    std::string customer_po_no;
    std::string receiver_name;  // on the delivery note of the express flow
    std::string note;
    std::int64_t deposit_amount = 0;  // below 1: none
    bool express = false;             // confirm and deliver now
};

struct QuoteConversionResult {
    SalesOrderBundle order;
    std::optional<DeliveryNoteBundle> delivery_note;  // the express flow's note
    std::int64_t superseded_count = 0;                // other versions set to superseded
};

inline constexpr const char* kConvertNotAllowedMessage =
    "Vai trò hiện tại không có quyền chốt Đơn hàng (SO).";
inline constexpr const char* kExpressNotAllowedMessage =
    "Vai trò hiện tại không có quyền chốt & xuất giao ngay (Luồng Nhanh 1 chạm).";

Result<QuoteConversionResult> convert_quote_to_sales_order(const db::SharedDatabase& shared,
                                                           const Actor& actor,
                                                           const QuoteConversionRequest& request);

// How much of each line of the quotation is on orders that are not
// cancelled: quote item id to quantity, only sums above 1e-9.
Result<std::unordered_map<std::int64_t, double>> load_ordered_qty_by_quote_item(
    const db::SharedDatabase& shared, std::int64_t quote_id);
// The same on a connection the caller holds.
Result<std::unordered_map<std::int64_t, double>> load_ordered_qty_by_quote_item_on(
    db::Connection& conn, std::int64_t quote_id);

// The end of a new order's reservation: `now_utc` (an RFC 3339 UTC text)
// plus max(hours, 1) hours in the same form; `now_utc` itself when the sum
// falls outside what the form can hold.
std::string reservation_deadline_text(std::string_view now_utc, std::int64_t hours);

// The cloud version of its quotation a sales order was converted from, as
// stored at the conversion; empty for none.
Result<std::string> converted_quote_version(const db::SharedDatabase& shared, std::int64_t so_id);

// The cloud refused order `so_id` (never on the cloud) because its
// quotation's lines changed there after the copy it was made from: its held
// stock is given back and the order removed here, so no order holds lines
// the quotation no longer states. An order that already has delivery notes
// or vouchers here stays (answer false). The order-creation right (a Sales
// user's conversion too, who has no right to release a hold by hand).
Result<bool> drop_stale_conversion(const db::SharedDatabase& shared, const Actor& actor, std::int64_t so_id);

}  // namespace zarem::b2b
