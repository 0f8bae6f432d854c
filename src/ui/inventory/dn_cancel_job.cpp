/*
 * Runs a delivery-note cancellation through the shared database action, passing the operation the
 * connection and actor that the action supplies, and words its success or failure for the user.
 */
#include "ui/inventory/dn_cancel_job.h"

#include <fmt/format.h>

#include "ui/common/database_action.h"

namespace zarem::ui::inventory {

Result<b2b::CancelledDeliveryNote> cancel_delivery_note(const db::SharedDatabase& shared, UserRole role,
                                                        const b2b::CancelDeliveryNoteRequest& request) {
    return run_database_action<b2b::CancelledDeliveryNote>(
        shared, role, kActionCancelDeliveryNoteLabel,
        [&request](db::Connection& conn, const Actor& actor) { return b2b::cancel_delivery_note_in_tx(conn, actor, request); });
}

std::string cancel_delivery_note_success_text(const b2b::CancelledDeliveryNote& done) {
    // was_pending comes from the operation's result, so the text says whether stock was put back:
    // a note still pending had deducted none.
    return done.was_pending
               ? fmt::format("Đã hủy phiếu chờ xuất kho {} (chưa phát sinh trừ tồn thực).", done.dn_code)
               : fmt::format("Đã hủy Phiếu xuất kho {} và đảo kho cộng lại tồn thực.", done.dn_code);
}

std::string cancel_delivery_note_failure_text(const std::string& dn_code, const std::string& message) {
    return fmt::format("Không thể hủy Phiếu xuất kho {}: {}", dn_code, message);
}

}  // namespace zarem::ui::inventory
