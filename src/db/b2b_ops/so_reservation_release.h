#pragma once
// Giving a sales order's held stock back: cancelling the order for good, or
// releasing its reservation while the order stays. Both zero every reserved
// line, lower the items' held totals (never below 0), note the reason on the
// order and hand the freed stock to the other open orders, all in one write
// transaction. The cloud step is the caller's, after the commit.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::b2b {

inline constexpr const char* kCancelSoNotAllowedMessage =
    "Vai trò hiện tại không có quyền hủy Đơn hàng (SO).";
inline constexpr const char* kReleaseReservationNotAllowedMessage =
    "Vai trò hiện tại không có quyền nhả giữ chỗ cho Đơn hàng (SO).";
inline constexpr const char* kCancelReasonRequiredMessage = "Bắt buộc nhập lý do khi hủy Đơn hàng (SO).";

// Refused when the order is already cancelled, when money was received on
// it (net receipts or paid amount above 0), or when an active delivery note
// or a delivered quantity hangs on it. The order-creation or release right;
// a blank reason is refused.
Status cancel_sales_order(const db::SharedDatabase& shared, const Actor& actor, std::int64_t so_id,
                          const std::string& reason);

// Why the order cannot be cancelled because of money received on it (the
// same text the cancel refuses with), or none. A read: the cancel dialog
// tells of a paid deposit before a reason is typed for nothing.
Result<std::optional<std::string>> cancel_sales_order_money_blocker(const db::SharedDatabase& shared,
                                                                   std::int64_t so_id);

// The quantity released (0 when nothing was held). The order keeps its
// status; a blank reason leaves the note unchanged. The release right.
Result<double> release_sales_order_reservation_local(const db::SharedDatabase& shared, const Actor& actor,
                                                     std::int64_t so_id, const std::string& reason);

// Inside the caller's transaction: gives the stock order `so_id` holds back
// (to the other open orders as well) and removes the order and its lines,
// for an order the cloud never took. The caller judges the right; false when
// no such order is here.
Result<bool> remove_order_giving_back_its_stock(db::Connection& conn, std::int64_t so_id);

}  // namespace zarem::b2b
