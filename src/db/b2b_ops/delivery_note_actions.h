#pragma once
// The warehouse's confirmation of a dispatch request: a note waiting in
// pending_dispatch becomes delivered, its lines are taken out of stock and
// the order's delivered quantities and status follow. The same quantity,
// stock, deposit and credit rules as a note written straight from the order.
#include <cstdint>
#include <string>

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

struct CancelDeliveryNoteRequest {
    std::int64_t dn_id = 0;
    std::string reason;  // may be blank
};

struct CancelledDeliveryNote {
    std::string dn_code;
    // The note was still waiting for dispatch: no stock had left.
    bool was_pending = false;
};

// Cancels a waiting note (only its status and note change) or a delivered
// one (delivered quantities lowered, stock back with "in" movements, the
// order's status recomputed, the freed stock reserved again for the order
// and then handed to other waiting lines). Refuses a cancelled or invoiced
// note and one with live RMA tickets. Runs inside the caller's BEGIN
// IMMEDIATE transaction and refuses outside one.
Result<CancelledDeliveryNote> cancel_delivery_note_in_tx(db::Connection& conn, const Actor& actor,
                                                         const CancelDeliveryNoteRequest& request);

}  // namespace zarem::b2b
