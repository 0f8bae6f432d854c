#pragma once
// The warehouse's confirmation of a dispatch request: a note waiting in
// pending_dispatch becomes delivered, its lines are taken out of stock and
// the order's delivered quantities and status follow. The same quantity,
// stock, deposit and credit rules as a note written straight from the order.
#include <cstdint>

#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::b2b {

struct ConfirmDispatchRequest {
    std::int64_t dn_id = 0;
    // The user's acceptance of the soft gates (ignored in strict mode).
    bool soft_confirm = false;
};

inline constexpr const char* kActionNotAllowedMessage = "Vai trò hiện tại không có quyền thực hiện thao tác này.";

// Runs inside the caller's BEGIN IMMEDIATE transaction and refuses outside
// one; an error leaves the caller's rollback to undo what was written.
// Returns the note as read back.
Result<DeliveryNoteBundle> confirm_pending_dispatch_in_tx(db::Connection& conn, const Actor& actor,
                                                          const ConfirmDispatchRequest& request);

}  // namespace zarem::b2b
