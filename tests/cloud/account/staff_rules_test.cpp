// Who may change whom in the staff list, and the list's search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/account/staff_rules.h"
#include "cloud/session.h"

namespace zarem::cloud {
namespace {

// The change matrix pairs these five roles with themselves, giving 25 target and request pairs for
// an Admin and 25 for a Manager.
constexpr UserRole kRoles[] = {UserRole::Admin, UserRole::Manager, UserRole::Sales, UserRole::Purchasing,
                               UserRole::Accountant};

// Builds a signed-in, Online, cloud-bound session, so a test that needs another state changes just
// the one field it is about. The default id differs from the matrix's target id, which keeps the
// own-account rule out of those cases.
CloudSession signed_in_as(UserRole role, std::string id = "u-self") {
    CloudSession s;
    s.project_url = "https://abc.supabase.co";
    s.publishable_key = "key";
    s.access_token = "tok";
    s.user_id = std::move(id);
    s.role = role;
    s.cloud_bound = true;
    s.storage_mode = StorageMode::Online;
    return s;
}

TEST(StaffRules, FlagsPerRole) {
    struct Case {
        UserRole role;
        // Compared by position, so the order matters: a Manager holds flags 0, 4 and 5 and lacks 1
        // to 3.
        std::array<bool, 6> flags;
    };
    const Case cases[] = {
        {UserRole::Admin, {true, true, true, true, true, true}},
        {UserRole::Manager, {true, false, false, false, true, true}},
        {UserRole::Sales, {false, false, false, false, false, false}},
        {UserRole::Purchasing, {false, false, false, false, false, false}},
        {UserRole::Accountant, {false, false, false, false, false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(staff_admin_flags_for_role(c.role).flags, c.flags) << user_role_code(c.role);
}

TEST(StaffRules, TheSessionsAdminOrManagerTestAgreesWithFlagZero) {
    // The session test and the flag table answer the same question separately. Changing who
    // manages staff in one of them alone fails here with the role's code.
    for (const UserRole role : kRoles)
        EXPECT_EQ(is_cloud_admin_or_manager(signed_in_as(role)), staff_admin_flags_for_role(role).may_manage_staff())
            << user_role_code(role);
}

TEST(StaffRules, ChangeMatrix) {
    using V = StaffChangeCheck::Verdict;
    struct Case {
        UserRole actor;
        UserRole target;     // its current role in the list
        UserRole requested;  // equal to target: a lock or unlock
        V verdict;
        const char* message;
    };
    std::vector<Case> cases;
    // An Admin may make all 25 changes, including t == r, which is a lock or unlock.
    for (const UserRole t : kRoles)
        for (const UserRole r : kRoles) cases.push_back({UserRole::Admin, t, r, V::Allowed, ""});
    // A Manager's 25 pairs split into 4 allowed, 12 refused by the grant rule and 9 by the reach
    // rule. The grant rule is tried first: moving an Accountant to Admin breaks both rules and
    // must give the grant message.
    for (const UserRole t : kRoles) {
        const bool reach = t == UserRole::Sales || t == UserRole::Purchasing;
        for (const UserRole r : kRoles) {
            const bool grantable = r == UserRole::Sales || r == UserRole::Purchasing;
            // A lock keeps the role, so only the reach rule speaks.
            if (r != t && !grantable) cases.push_back({UserRole::Manager, t, r, V::Refused, kStaffGrantRefusedMessage});
            else if (!reach) cases.push_back({UserRole::Manager, t, r, V::Refused, kStaffReachRefusedMessage});
            else cases.push_back({UserRole::Manager, t, r, V::Allowed, ""});
        }
    }
    // The remaining roles are ignored without a message, even for a lock on a Sales account, which
    // a Manager may do.
    for (const UserRole actor : {UserRole::Sales, UserRole::Purchasing, UserRole::Accountant})
        cases.push_back({actor, UserRole::Sales, UserRole::Sales, V::Ignored, ""});

    for (const auto& c : cases) {
        const std::vector<StaffProfile> list = {{"u-other", "b@x.vn", "B", "", true, c.target}};
        // The list holds "u-other" and the request names "U-OTHER", so the lookup must ignore
        // letter case. If it missed the row, the target's role would be unknown and the Manager's
        // allowed cases would come back refused.
        const auto got = check_staff_account_update(signed_in_as(c.actor), list, false, "U-OTHER", c.requested);
        EXPECT_EQ(got.verdict, c.verdict) << user_role_code(c.actor) << " on " << user_role_code(c.target) << " to "
                                          << user_role_code(c.requested);
        EXPECT_EQ(got.message, c.message) << user_role_code(c.actor) << " on " << user_role_code(c.target);
    }
}

TEST(StaffRules, OwnAccountMissingTargetOfflineAndARunningUpdate) {
    using V = StaffChangeCheck::Verdict;
    const std::vector<StaffProfile> list = {{"U-Self", "a@x.vn", "A", "", true, UserRole::Admin}};
    // The own row in any letter case.
    auto own = check_staff_account_update(signed_in_as(UserRole::Admin, "u-self"), list, false, "U-SELF",
                                          UserRole::Admin);
    // The own-account rule outranks the Admin's rights: the matrix allows Admin on Admin, yet here
    // it ends in a warning.
    EXPECT_EQ(own, (StaffChangeCheck{V::Warning, kStaffChangeSelfMessage}));
    EXPECT_TRUE(is_own_staff_row(signed_in_as(UserRole::Admin, "u-self"), "U-Self"));
    // Two empty ids are equal as text but must not count as the same account.
    EXPECT_FALSE(is_own_staff_row(signed_in_as(UserRole::Admin, ""), ""));

    // Not in the list: an Admin passes after the grant check, a Manager is
    // refused since the role is unknown.
    EXPECT_EQ(check_staff_account_update(signed_in_as(UserRole::Admin), list, false, "ghost", UserRole::Sales).verdict,
              V::Allowed);
    EXPECT_EQ(check_staff_account_update(signed_in_as(UserRole::Manager), list, false, "ghost", UserRole::Sales),
              (StaffChangeCheck{V::Refused, kStaffReachRefusedMessage}));
    // The grant rule needs only the requested role, so it speaks before the unknown target is
    // looked at.
    EXPECT_EQ(check_staff_account_update(signed_in_as(UserRole::Manager), list, false, "ghost", UserRole::Admin),
              (StaffChangeCheck{V::Refused, kStaffGrantRefusedMessage}));

    // Only the storage mode differs from the Admin request on "ghost" that was allowed above.
    auto offline = signed_in_as(UserRole::Admin);
    offline.storage_mode = StorageMode::Offline;
    EXPECT_EQ(check_staff_account_update(offline, list, false, "ghost", UserRole::Sales),
              (StaffChangeCheck{V::Warning, kStaffChangeOfflineMessage}));
    // One update at a time.
    EXPECT_EQ(check_staff_account_update(signed_in_as(UserRole::Admin), list, true, "ghost", UserRole::Sales).verdict,
              V::Ignored);
}

TEST(StaffRules, SearchOverNameEmailPhoneAndRoleLabel) {
    const std::vector<StaffProfile> list = {
        {"1", "lan@x.vn", "Nguyễn Thị Lan", "0901", true, UserRole::Sales},
        {"2", "hoa@x.vn", "Trần Hoa", "0902", true, UserRole::Accountant},
        {"3", "minh@x.vn", "Lê Minh", "0777", false, UserRole::Accountant},
    };
    struct Case {
        const char* query;
        // Indexes into the list, in list order.
        std::vector<std::size_t> hits;
    };
    // A blank query matches each row. "nguyen" finds "Nguyễn", so accents are ignored, and "Kế
    // toán" is in no row's own text, so it hits rows 1 and 2 through the label of the Accountant
    // role.
    const Case cases[] = {
        {"", {0, 1, 2}},       {"   ", {0, 1, 2}}, {"lan", {0}},       {"nguyen", {0}},
        {"0777", {2}},         {"Kế toán", {1, 2}}, {"hoa@x", {1}},    {"không có", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> hits;
        // Each search resumes one past the last hit; resuming at the hit itself would find it
        // forever. For "Kế toán" the starts are 0, 2 and 3, the last being one past the end of the
        // list, where the search must return nothing.
        for (auto at = next_matching_staff_profile(list, 0, c.query); at;
             at = next_matching_staff_profile(list, *at + 1, c.query))
            hits.push_back(*at);
        EXPECT_EQ(hits, c.hits) << c.query;
    }
    EXPECT_EQ(staff_display_label(list[0]), "Nguyễn Thị Lan (lan@x.vn)");
    // A name of spaces counts as no name, so the email stands alone without brackets.
    EXPECT_EQ(staff_display_label({"4", "x@y.vn", "  ", "", true, UserRole::Sales}), "x@y.vn");
}

}  // namespace
}  // namespace zarem::cloud
