#pragma once
// The background body of a delivery-note cancellation: the database action
// frame with its label, then the operation, which checks the role itself.
// The texts the view shows for its outcome.
#include <string>

#include "db/b2b_ops/delivery_note_actions.h"
#include "db/connection.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::ui::inventory {

Result<b2b::CancelledDeliveryNote> cancel_delivery_note(const db::SharedDatabase& shared, UserRole role,
                                                        const b2b::CancelDeliveryNoteRequest& request);

// "Đã hủy phiếu chờ xuất kho DN-1 (chưa phát sinh trừ tồn thực)." or the delivered form.
std::string cancel_delivery_note_success_text(const b2b::CancelledDeliveryNote& done);
// "Không thể hủy Phiếu xuất kho DN-1: …"
std::string cancel_delivery_note_failure_text(const std::string& dn_code, const std::string& message);

}  // namespace zarem::ui::inventory
