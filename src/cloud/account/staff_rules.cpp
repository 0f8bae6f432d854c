/*
 * Decides locally whether the signed-in user may change a staff account, and supplies the own-row
 * test, the label and the search for the loaded list. The flags of the session's role feed
 * check_staff_account_update, which runs its tests in a fixed order and returns the first verdict
 * that applies. Nothing here keeps state: each result follows from the arguments alone.
 */
#include "cloud/account/staff_rules.h"

#include <fmt/format.h>

#include "utils/search.h"
#include "utils/text.h"

namespace zarem::cloud {

bool StaffAdminFlags::may_grant(UserRole role) const {
    switch (role) {
        case UserRole::Admin: return flags[1];
        case UserRole::Manager: return flags[2];
        case UserRole::Accountant: return flags[3];
        case UserRole::Sales: return flags[4];
        case UserRole::Purchasing: return flags[5];
    }
    // Reached only by a value outside the enum, which is granted nothing.
    return false;
}

StaffAdminFlags staff_admin_flags_for_role(UserRole role) {
    switch (role) {
        case UserRole::Admin: return {{true, true, true, true, true, true}};
        // A Manager manages staff but grants only Sales (4) and Purchasing (5).
        case UserRole::Manager: return {{true, false, false, false, true, true}};
        case UserRole::Sales:
        case UserRole::Purchasing:
        case UserRole::Accountant: break;
    }
    return {};
}

bool is_own_staff_row(const CloudSession& session, std::string_view row_id) {
    return !is_blank(session.user_id) && equals_ignore_ascii_case(row_id, session.user_id);
}

StaffChangeCheck check_staff_account_update(const CloudSession& session, const std::vector<StaffProfile>& profiles,
                                            bool update_running, std::string_view target_id, UserRole role) {
    using V = StaffChangeCheck::Verdict;
    if (!is_cloud_online_mode(session)) return {V::Warning, kStaffChangeOfflineMessage};
    if (!is_cloud_admin_or_manager(session) || update_running) return {V::Ignored, {}};
    const std::string own = trim_text(session.user_id);
    if (!own.empty() && equals_ignore_ascii_case(own, target_id)) return {V::Warning, kStaffChangeSelfMessage};

    const UserRole actor = session.role;
    const StaffAdminFlags f = staff_admin_flags_for_role(actor);
    const StaffProfile* target = nullptr;
    for (const auto& p : profiles)
        if (equals_ignore_ascii_case(p.id, target_id)) {
            target = &p;
            break;
        }
    // A lock or unlock passes the row's own role and so asks no grant.
    if ((!target || target->role != role) && !f.may_grant(role)) return {V::Refused, kStaffGrantRefusedMessage};
    // Reach is tested apart from the grant: a Manager locking an Accountant passes the role
    // unchanged, so no grant is asked, yet is refused here because the row is neither Sales nor
    // Purchasing. An id missing from the list is within reach of an Admin alone.
    const bool within_reach =
        actor == UserRole::Admin ||
        (target && (target->role == UserRole::Sales || target->role == UserRole::Purchasing));
    if (!f.may_manage_staff() || !within_reach) return {V::Refused, kStaffReachRefusedMessage};
    return {V::Allowed, {}};
}

std::string staff_display_label(const StaffProfile& p) {
    const std::string name = trim_text(p.full_name);
    if (name.empty()) return p.email;
    return fmt::format("{} ({})", name, p.email);
}

std::optional<std::size_t> next_matching_staff_profile(const std::vector<StaffProfile>& profiles, std::size_t from,
                                                       std::string_view query) {
    const bool active = !is_blank(query);
    for (std::size_t i = from; i < profiles.size(); ++i) {
        const StaffProfile& p = profiles[i];
        // Passing the last hit plus one steps to the next match; a `from` past the end gives none.
        if (!active) return i;
        if (search_text_matches({std::string_view(p.full_name), std::string_view(p.email),
                                 std::string_view(p.phone), cloud_role_label(p.role)},
                                query))
            return i;
    }
    return std::nullopt;
}

}  // namespace zarem::cloud
