#pragma once
// A delivery note ("Phiếu xuất kho") written straight in the delivered state
// from a sales order: quantity checks against the order and the dispatch
// requests already waiting, the deposit and credit gates of the sales
// policy, the note's code, the stock and reservation taken out, one stock
// movement per catalog line and the order's delivery status.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/actor.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "models/result.h"

namespace zarem::b2b {

struct DeliveryNoteLineInput {
    std::int64_t so_item_id = 0;
    double qty = 0.0;  // to deliver now
    std::vector<std::string> serial_numbers{};
};

// The request. The acting user's id becomes the note's created_by_id and
// the user's e-mail goes on the stock movements.
struct DeliveryNoteInput {
    std::int64_t so_id = 0;
    std::string delivery_date{};  // YYYY-MM-DD; blank means today
    std::string receiver_name{};
    std::string note{};
    std::vector<DeliveryNoteLineInput> lines{};
    // When given, movement n of the note gets the event id "<base>:<n>", so a
    // retried request is recognised by the synchronisation.
    std::optional<std::string> event_id_base{};
};

// Gate refusals start with these texts, so the dialogs can offer the soft
// confirmation for exactly these failures.
inline constexpr std::string_view kDepositGatePrefix = "Cổng Tài chính chặn xuất kho";
inline constexpr std::string_view kCreditGatePrefix = "Cổng Tín dụng chặn xuất kho";
// The same gates when a waiting note is dispatched.
inline constexpr std::string_view kDispatchDepositGatePrefix = "Cổng Tài chính chặn thực xuất";
inline constexpr std::string_view kDispatchCreditGatePrefix = "Cổng Tín dụng chặn thực xuất";

// Runs inside the caller's BEGIN IMMEDIATE transaction (the caller holds the
// lock, commits on success and rolls back on error, so a failure leaves
// nothing behind). `accept_soft_warnings` is the user's acceptance of the
// soft gates; in strict mode the gates refuse regardless. Returns the new
// note as read back.
Result<DeliveryNoteBundle> create_delivery_note_from_sales_order(db::Connection& conn,
                                                                 const Actor& actor,
                                                                 const DeliveryNoteInput& input,
                                                                 bool accept_soft_warnings);

// The same as one unit of work: takes the lock, begins BEGIN IMMEDIATE,
// commits on success and rolls back on any error.
Result<DeliveryNoteBundle> create_delivery_note_from_sales_order_locked(
    const db::SharedDatabase& shared, const Actor& actor, const DeliveryNoteInput& input,
    bool accept_soft_warnings);

}  // namespace zarem::b2b
