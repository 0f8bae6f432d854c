#pragma once
// Who may change whom in the staff list: the grant flags of each role, the
// checks a role or lock change passes before it is sent, and the search over
// the loaded list. The server's row policies enforce the same rules; these
// keep a refused request from being sent at all and say why.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/session.h"
#include "cloud/staff_list.h"
#include "models/codes.h"

namespace zarem::cloud {

// 0 may manage staff; 1..5 may grant Admin, Manager, Accountant, Sales,
// Purchasing.
struct StaffAdminFlags {
    std::array<bool, 6> flags{};
    bool may_manage_staff() const { return flags[0]; }
    bool may_grant(UserRole role) const;
    bool operator==(const StaffAdminFlags&) const = default;
};
StaffAdminFlags staff_admin_flags_for_role(UserRole role);

inline constexpr const char* kStaffChangeOfflineMessage =
    "Đang ở Chế độ Offline (Cục bộ). Chuyển sang Chế độ Online để phân quyền nhân sự Cloud.";
inline constexpr const char* kStaffChangeSelfMessage =
    "Không thể tự thay đổi vai trò hoặc tự khóa tài khoản đang đăng nhập.";
inline constexpr const char* kStaffGrantRefusedMessage =
    "Chỉ Admin mới có quyền cấp vai trò Quản lý, Kế toán hoặc Admin.";
inline constexpr const char* kStaffReachRefusedMessage =
    "Bạn không có quyền chỉnh sửa tài khoản Admin, Quản lý hoặc Kế toán.";

// The verdict on one requested change.
struct StaffChangeCheck {
    enum class Verdict : std::uint8_t {
        Allowed,
        Ignored,  // not a manager of staff, or another update runs: no message
        Warning,  // Offline, or the own account
        Refused,  // an error notification
    };
    Verdict verdict = Verdict::Allowed;
    std::string message;
    bool operator==(const StaffChangeCheck&) const = default;
};
// `update_running`: a staff update is on its way.
StaffChangeCheck check_staff_account_update(const CloudSession& session, const std::vector<StaffProfile>& profiles,
                                            bool update_running, std::string_view target_id, UserRole role);

// The row is the signed-in user's own (never when that id is blank).
bool is_own_staff_row(const CloudSession& session, std::string_view row_id);

// "{name} ({email})", or the e-mail when the name is blank.
std::string staff_display_label(const StaffProfile& profile);

// The first profile at or after `from` that the query matches (every one
// while the trimmed query is empty), over name, e-mail, phone and the
// role's short label; none at the end.
std::optional<std::size_t> next_matching_staff_profile(const std::vector<StaffProfile>& profiles, std::size_t from,
                                                       std::string_view query);

}  // namespace zarem::cloud
