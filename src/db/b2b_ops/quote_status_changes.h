#pragma once
// Two status moves of a stored quotation that a dialog asks for: a manager
// sends a quotation waiting for price approval back to draft with a review
// note, and a salesperson marks a quotation lost with its reason. Each is one
// write transaction that reads the row again inside it, so a quotation moved
// meanwhile by someone else is refused instead of overwritten. The cloud
// side runs after the commit, in the caller.
#include <cstdint>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::b2b {

inline constexpr const char* kReturnDraftOnlyPendingMessage =
    "Chỉ có thể trả về nháp cho báo giá đang ở trạng thái Chờ duyệt giá";
inline constexpr const char* kReturnDraftNotAllowedMessage =
    "Chỉ Quản lý hoặc Admin mới có quyền trả báo giá về nháp.";
inline constexpr const char* kRejectReasonMissingMessage = "Vui lòng nhập lý do từ chối báo giá";
inline constexpr const char* kRejectNotAllowedMessage =
    "Vai trò hiện tại không có quyền cập nhật trạng thái báo giá.";
inline constexpr const char* kRejectOtherSalesMessage =
    "Không thể cập nhật báo giá của nhân viên kinh doanh khác.";

// pending_approval → draft: the note (trimmed, empty allowed) becomes the
// review note, the approval fields are cleared. Admin and Manager only.
Status return_quote_to_draft(const db::SharedDatabase& shared, const zarem::Actor& actor,
                             std::int64_t quote_id, std::string_view note);

// Any status → rejected with the trimmed, non-empty reason as lost reason.
// Roles that edit quotations; a salesperson only on a quotation that is not
// another salesperson's. Returns the stamp written, so a builder showing the
// quotation can keep saving it without being refused as stale.
Result<std::string> reject_quote_with_reason(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                std::int64_t quote_id, std::string_view reason);

}  // namespace zarem::b2b
