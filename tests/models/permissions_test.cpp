/*
 * Pins the role permission tables to literal expectations, so a changed flag, label or refusal
 * text fails here. The first test turns each permission set into a string of 0s and 1s and
 * compares it with one expected string per role; the others call the banner, tab and navigation
 * functions with chosen roles and tab numbers. Tab numbers mean the same in the tab and navigation
 * tests, so a renumbering touches both. The tests share no mutable state and need no order among
 * themselves.
 */
#include "models/permissions.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zarem {
namespace {

// The order is part of the first test: kRoles[i] is checked against expected[i]. Swapping two
// roles here would compare, say, Sales with the string meant for Manager.
constexpr std::array<UserRole, 5> kRoles{UserRole::Admin, UserRole::Manager, UserRole::Sales,
                                         UserRole::Purchasing, UserRole::Accountant};

// N is deduced from the array, so one helper serves sets of different sizes, from 5 flags
// (finance) to 15 (shell). Character k stands for flag k, and a set that gains or loses a flag
// fails on the length of the string too.
template <std::size_t N>
std::string marks(const std::array<bool, N>& flags) {
    std::string s;
    for (bool f : flags) s.push_back(f ? '1' : '0');
    return s;
}

// Expected flags per role (Admin, Manager, Sales, Purchasing, Accountant),
// flag 0 first: the agreed permission matrix, role by role.
TEST(Permissions, FlagSetsPerRole) {
    struct Case {
        const char* set;
        // The permission sets are different types; each lambda hides its type behind this one
        // signature. The lambdas must stay without captures, or they no longer convert to a plain
        // function pointer.
        std::string (*actual)(UserRole);
        std::array<const char*, 5> expected;
    };
    // To read a string, count from the left starting at 0: the Manager's settings "11100110" has
    // flags 0, 1, 2, 5 and 6 on and flags 3, 4 and 7 off. A flag added to a set needs a new
    // character in all five strings of its row.
    const Case cases[] = {
        {"shell", [](UserRole r) { return marks(shell_permissions_for_role(r).flags()); },
         {"111111110110111", "111111110110111", "110011100111000", "111011100000111", "111111101000001"}},
        {"procurement", [](UserRole r) { return marks(procurement_permissions_for_role(r).flags()); },
         {"101111111111", "101111111111", "000000000000", "101111100110", "111000101010"}},
        {"catalog", [](UserRole r) { return marks(catalog_permissions_for_role(r).flags()); },
         {"11111110", "11111110", "11000001", "11111100", "11110001"}},
        {"customers", [](UserRole r) { return marks(customer_permissions_for_role(r).flags()); },
         {"111111110", "111111110", "101001000", "000000001", "010011100"}},
        {"quote builder", [](UserRole r) { return marks(quote_builder_permissions_for_role(r).flags()); },
         {"10111111111111", "10111111111111", "10001000100010", "01010001011010", "01010010000011"}},
        {"settings", [](UserRole r) { return marks(settings_permissions_for_role(r).flags()); },
         {"11111111", "11100110", "00000000", "00000000", "01000000"}},
        {"finance", [](UserRole r) { return marks(finance_permissions_for_role(r).flags()); },
         {"11111", "11001", "00000", "00000", "11111"}},
        {"inventory", [](UserRole r) { return marks(inventory_permissions_for_role(r).flags()); },
         {"11111111111110", "11111111111110", "00000001100011", "11111111100110", "11111001111011"}},
    };
    // Eight sets by five roles give 40 comparisons. EXPECT_EQ carries on after a mismatch, so one
    // run reports every set and role that differs.
    for (const auto& c : cases)
        for (std::size_t i = 0; i < kRoles.size(); ++i)
            EXPECT_EQ(c.actual(kRoles[i]), c.expected[i]) << c.set << " for " << user_role_code(kRoles[i]);

    // The quote builder set also carries the role it was made for, which a string of flags cannot
    // show.
    for (auto r : kRoles) EXPECT_EQ(quote_builder_permissions_for_role(r).role, r);
}

TEST(Permissions, BannersAndModeLabels) {
    // An empty optional never equals a text, so these comparisons also prove that a banner is
    // present.
    EXPECT_EQ(inventory_permissions_for_role(UserRole::Sales).read_only_banner, "Chế độ chỉ xem (Kinh doanh)");
    EXPECT_EQ(inventory_permissions_for_role(UserRole::Accountant).read_only_banner, "Chỉ xem kho · Kế toán HĐĐT");
    // Having no banner is std::nullopt, not an empty string; callers can tell the two apart.
    EXPECT_EQ(inventory_permissions_for_role(UserRole::Purchasing).read_only_banner, std::nullopt);
    EXPECT_EQ(catalog_read_only_label(UserRole::Accountant), "Chế độ chỉ xem (Kế toán)");
    EXPECT_EQ(customers_mode_label(UserRole::Purchasing), "Chế độ chỉ xem (Mua hàng)");
    EXPECT_EQ(customers_mode_label(UserRole::Accountant), "Kế toán (Công nợ & Hạn mức)");
    // The wording belongs to the screen, not to the role alone: Purchasing gets a longer text here
    // than from customers_mode_label above.
    EXPECT_EQ(quote_read_only_badge(UserRole::Purchasing), "Chế độ chỉ xem (Mua hàng & Kho)");
    EXPECT_EQ(quote_read_only_badge(UserRole::Admin), std::nullopt);
    EXPECT_EQ(procurement_badge_label(UserRole::Accountant), "Chỉ xem Mua hàng · Quyền AP (Kế toán)");
}

TEST(Permissions, TabTables) {
    EXPECT_EQ(shell_tab_section(10), 5);
    EXPECT_EQ(shell_tab_section(19), 7);
    EXPECT_EQ(shell_tab_section(20), 8);
    // The bool has to be read along with the number: tab 0 gives false with 0, while tab 13 gives
    // true with 3, the group whose label is checked below.
    EXPECT_EQ(shell_tab_group(13), (std::pair<bool, std::uint8_t>{true, 3}));
    EXPECT_EQ(shell_tab_group(0), (std::pair<bool, std::uint8_t>{false, 0}));
    EXPECT_EQ(shell_tab_info(18).nav_id, "nav-customers");
    EXPECT_EQ(shell_tab_info(10).label, "Sổ cái Xuất – Nhập – Tồn");
    EXPECT_EQ(sidebar_group_info(3).label, "Tài chính & Kế toán");

    const auto sales = shell_permissions_for_role(UserRole::Sales);
    EXPECT_TRUE(shell_section_allowed(sales, 7));
    EXPECT_FALSE(shell_section_allowed(sales, 8));
    EXPECT_TRUE(shell_section_allowed(sales, 42));  // any other section reads the dashboard flag
    // Tab 10 is closed to Sales in the table as well as in the navigation test, where the same
    // request yields a refusal text.
    EXPECT_FALSE(shell_tab_allowed(sales, 10));
    EXPECT_TRUE(shell_tab_allowed(sales, 4));
    // The accountant's read-only settings page is opened by the navigation rule, not the tab table.
    EXPECT_FALSE(shell_tab_allowed(shell_permissions_for_role(UserRole::Accountant), 20));
}

TEST(Permissions, NavigationDecisions) {
    using Kind = TabNavigation::Kind;
    struct Case {
        const char* name;
        UserRole role;
        ShellTab tab;
        bool sign_in_required;
        ShellTab active;
        // The whole result is compared: the kind, the tab to open, if there is one, and the
        // message. A Switch row therefore also requires an empty message.
        TabNavigation expected;
    };
    const std::string procurement = "Vai trò Kinh doanh không có quyền truy cập phân hệ Mua hàng.";
    const std::string finance =
        "Chỉ tài khoản Admin, Quản lý hoặc Kế toán mới có quyền truy cập phân hệ Tài chính & Công nợ.";
    const std::string settings =
        "Chỉ tài khoản Admin, Quản lý hoặc Kế toán mới có quyền truy cập Cài đặt hệ thống.";
    const std::string sign_in =
        "Vui lòng đăng nhập Zarem Cloud hoặc chuyển sang Chế độ Offline trước khi mở phân hệ khác.";
    // A Switch may land on another tab than the one asked for: tab 4 stays 4 for Sales but becomes
    // 5 for Purchasing and Admin. While sign-in is required, asking for tab 3 sends the user to
    // tab 19 instead; if 19 is already active the tab is std::nullopt and only the message
    // remains. Asking for 19 itself goes through, otherwise the user could not reach the place to
    // sign in.
    const Case cases[] = {
        {"purchasing asks tab 4", UserRole::Purchasing, 4, false, 0, {Kind::Switch, 5, ""}},
        {"sales asks tab 4", UserRole::Sales, 4, false, 0, {Kind::Switch, 4, ""}},
        {"admin asks tab 4", UserRole::Admin, 4, false, 0, {Kind::Switch, 5, ""}},
        {"accountant asks tab 4", UserRole::Accountant, 4, false, 0,
         {Kind::Refused, std::nullopt, "Màn hình Hỏi giá sản phẩm chỉ dành cho vai trò Kinh doanh."}},
        {"sales asks tab 5", UserRole::Sales, 5, false, 0, {Kind::Refused, std::nullopt, procurement}},
        {"accountant asks tab 6", UserRole::Accountant, 6, false, 0,
         {Kind::Refused, std::nullopt, "Vai trò Kế toán chỉ xem Đơn mua hàng (PO) và Nhà cung cấp."}},
        {"accountant asks tab 7", UserRole::Accountant, 7, false, 0, {Kind::Switch, 7, ""}},
        {"sales asks tab 10", UserRole::Sales, 10, false, 0,
         {Kind::Refused, std::nullopt, "Vai trò Kinh doanh không có quyền xem Sổ cái Xuất – Nhập – Tồn."}},
        {"purchasing asks finance", UserRole::Purchasing, 14, false, 0, {Kind::Refused, std::nullopt, finance}},
        {"accountant asks settings", UserRole::Accountant, 20, false, 0, {Kind::Switch, 20, ""}},
        {"purchasing asks settings", UserRole::Purchasing, 20, false, 0, {Kind::Refused, std::nullopt, settings}},
        {"manager asks settings", UserRole::Manager, 20, false, 0, {Kind::Switch, 20, ""}},
        {"cloud panel while signed out", UserRole::Sales, 19, true, 3, {Kind::Switch, 19, ""}},
        {"signed out elsewhere", UserRole::Admin, 3, true, 3, {Kind::SignInFirst, 19, sign_in}},
        {"signed out already on panel", UserRole::Admin, 3, true, 19, {Kind::SignInFirst, std::nullopt, sign_in}},
        {"sales on the builder", UserRole::Sales, 2, false, 1, {Kind::Switch, 2, ""}},
    };
    // The role, requested tab, sign-in state and active tab are the only inputs, so each row
    // stands alone and can be added or moved freely.
    for (const auto& c : cases)
        EXPECT_EQ(decide_tab_navigation(c.role, c.tab, c.sign_in_required, c.active), c.expected) << c.name;
}

}  // namespace
}  // namespace zarem
