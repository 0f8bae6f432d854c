#pragma once
// Who carries out a business write: the effective role (Admin when the
// program runs Offline), the signed-in user's id, display name and e-mail.
// Every write operation takes one and checks the role's permission flags
// itself when it runs, so a dialog opened before a role change cannot write
// past the change.
#include <string>
#include <string_view>

#include "models/codes.h"
#include "models/permissions.h"
#include "models/result.h"

namespace zarem {

struct Actor {
    // Least privilege unless the caller says otherwise.
    UserRole role = UserRole::Sales;
    std::string user_id;
    std::string name;
    std::string email;
};

// Refusal texts, as the views show them.
inline constexpr const char* kDispatchNotAllowedMessage =
    "Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền lập Phiếu xuất kho.";
inline constexpr const char* kCreditOverrideNotAllowedMessage =
    "Chỉ Admin hoặc Quản lý mới có quyền duyệt ngoại lệ công nợ / tiền cọc.";
inline constexpr const char* kExtendReservationNotAllowedMessage =
    "Vai trò hiện tại không có quyền gia hạn giữ kho cho Đơn hàng (SO).";
inline constexpr const char* kRecordVoucherNotAllowedMessage =
    "Chỉ Admin, Quản lý hoặc Kế toán mới có quyền xác nhận thu/chi và gạch nợ công nợ.";

// Creating delivery notes: inventory flag "dispatch".
inline Status require_dispatch_permission(const Actor& actor) {
    if (!inventory_permissions_for_role(actor.role).can_dispatch)
        return fail(kDispatchNotAllowedMessage);
    return {};
}

// Credit or deposit exception of a sales order: Admin and Manager.
inline Status require_credit_override_permission(const Actor& actor) {
    if (!quote_builder_permissions_for_role(actor.role).can_override_credit)
        return fail(kCreditOverrideNotAllowedMessage);
    return {};
}

// Extending a reservation: the order-creation right or the release right.
inline Status require_extend_reservation_permission(const Actor& actor) {
    auto perms = quote_builder_permissions_for_role(actor.role);
    if (!perms.can_create_sales_order && !perms.can_release_reservation)
        return fail(kExtendReservationNotAllowedMessage);
    return {};
}

// Receipt and payment vouchers: finance flag "record".
inline Status require_record_voucher_permission(const Actor& actor) {
    if (!finance_permissions_for_role(actor.role).can_record)
        return fail(kRecordVoucherNotAllowedMessage);
    return {};
}

}  // namespace zarem
