/*
 * Drives ShellController with recording fakes in place of the views, the services and the window,
 * and checks which tab it reaches, which view calls it makes in which order, and which warnings it
 * shows. A ShellRig starts the shell for a given session, so tests usually clear its records
 * before the action they examine; flags such as settings_dirty survive that clearing. The role
 * tables pin down who may open which tab or route and the exact refusal text. The later tests feed
 * sync results through apply_cloud_status_tick, whose tick counter belongs to the caller and must
 * be passed on from one call to the next.
 */
#include "ui/app/shell_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <variant>

#include "ui/app/shell_fakes.h"

namespace zarem::app {
namespace {

using namespace test_fakes;
using RK = ShellRoute::Kind;

// The refusals are compared as whole strings, so a changed word or punctuation mark in the shell's
// texts fails the tests that use them.
constexpr const char* kProc = "Vai trò Kinh doanh không có quyền truy cập phân hệ Mua hàng.";
constexpr const char* kFin = "Chỉ tài khoản Admin, Quản lý hoặc Kế toán mới có quyền truy cập phân hệ Tài chính & Công nợ.";
constexpr const char* kSet = "Chỉ tài khoản Admin, Quản lý hoặc Kế toán mới có quyền truy cập Cài đặt hệ thống.";
constexpr const char* kTab4 = "Màn hình Hỏi giá sản phẩm chỉ dành cho vai trò Kinh doanh.";
// Shown to the accountant for tabs 5 and 6, while tabs 7 and 8 of the same area stay open to that
// role.
constexpr const char* kTab56 = "Vai trò Kế toán chỉ xem Đơn mua hàng (PO) và Nhà cung cấp.";
constexpr const char* kTab10 = "Vai trò Kinh doanh không có quyền xem Sổ cái Xuất – Nhập – Tồn.";
constexpr const char* kSignIn =
    "Vui lòng đăng nhập Zarem Cloud hoặc chuyển sang Chế độ Offline trước khi mở phân hệ khác.";

// Admin is tested through the offline session, the other roles through an online one. The Admin
// rows of the tables therefore also cover the offline shell.
cloud::CloudSession session_for(UserRole role) {
    return role == UserRole::Admin ? offline_session() : online_as(role);
}

std::string role_name(UserRole r) { return std::string(user_role_code(r)); }

// One expected outcome: a tab reached, or the refusal text (and no move).
struct Outcome {
    // Stays at -1 for a refusal, where the tab is not looked at.
    int tab = -1;
    // Null means the tab must be reached; expect_outcome chooses its branch by this pointer alone.
    const char* refusal = nullptr;
};
Outcome to(int tab) { return {tab, nullptr}; }
Outcome no(const char* text) { return {-1, text}; }

// A refusal means exactly one warning and a shell still on tab 0, so the rig must have started
// there and must have been cleared. A success means no warning at all, and a section that matches
// the tab, so the two state fields cannot drift apart.
void expect_outcome(ShellRig& rig, const Outcome& want, const std::string& what) {
    if (want.refusal) {
        EXPECT_EQ(rig.ui.texts(ShellNotice::Warning), std::vector<std::string>{want.refusal}) << what;
        EXPECT_EQ(rig.shell.state().active_tab, 0) << what;
    } else {
        EXPECT_TRUE(rig.ui.texts(ShellNotice::Warning).empty()) << what;
        EXPECT_EQ(rig.shell.state().active_tab, want.tab) << what;
        EXPECT_EQ(rig.shell.state().active_section, shell_tab_section(static_cast<ShellTab>(want.tab))) << what;
    }
}

// Index 4 shows the three possible results: Sales reaches it, Admin, Manager and Purchasing are
// sent on to 5, and the accountant is refused.
TEST(ShellController, OpenShellTabByRole) {
    struct Case {
        UserRole role;
        // The position in the array is the shell tab asked for, 0 to 20; the entry is what comes
        // of it.
        std::array<Outcome, 21> tabs;
    };
    const std::vector<Case> cases = {
        {UserRole::Admin,
         {to(0), to(1), to(2), to(3), to(5), to(5), to(6), to(7), to(8), to(9), to(10), to(11), to(12), to(13),
          to(14), to(15), to(16), to(17), to(18), to(19), to(20)}},
        {UserRole::Manager,
         {to(0), to(1), to(2), to(3), to(5), to(5), to(6), to(7), to(8), to(9), to(10), to(11), to(12), to(13),
          to(14), to(15), to(16), to(17), to(18), to(19), to(20)}},
        {UserRole::Sales,
         {to(0), to(1), to(2), to(3), to(4), no(kProc), no(kProc), no(kProc), no(kProc), to(9), no(kTab10), to(11),
          to(12), no(kFin), no(kFin), no(kFin), no(kFin), to(17), to(18), to(19), no(kSet)}},
        {UserRole::Purchasing,
         {to(0), to(1), to(2), to(3), to(5), to(5), to(6), to(7), to(8), to(9), to(10), to(11), to(12), no(kFin),
          no(kFin), no(kFin), no(kFin), to(17), to(18), to(19), no(kSet)}},
        {UserRole::Accountant,
         {to(0), to(1), to(2), to(3), no(kTab4), no(kTab56), no(kTab56), to(7), to(8), to(9), to(10), to(11), to(12),
          to(13), to(14), to(15), to(16), to(17), to(18), to(19), to(20)}},
    };
    for (const Case& c : cases) {
        for (ShellTab tab = 0; tab < 21; ++tab) {
            // A new shell for each pair of role and tab, so no tab remembered or reached by an
            // earlier case can affect the next, and each refusal can be checked against tab 0.
            ShellRig rig(session_for(c.role));
            rig.clear();
            rig.shell.open_shell_tab(tab);
            expect_outcome(rig, c.tabs[tab], fmt::format("{} tab {}", role_name(c.role), tab));
        }
    }
}

// Without a sign-in, each way into the other areas ends in a warning with the cloud panel still
// active: tabs, routes, a new quotation and the sidebar groups.
TEST(ShellController, SignedOutOnlyReachesTheCloudPanel) {
    ShellRig rig(online_signed_out());
    EXPECT_EQ(rig.shell.state().active_tab, kCloudPanelTab);
    for (ShellTab tab = 0; tab < 21; ++tab) {
        if (tab == kCloudPanelTab) continue;
        rig.clear();
        rig.shell.open_shell_tab(tab);
        EXPECT_EQ(rig.ui.texts(ShellNotice::Warning), std::vector<std::string>{kSignIn}) << int(tab);
        EXPECT_EQ(rig.shell.state().active_tab, kCloudPanelTab) << int(tab);
        // Already on the panel: it is not opened again.
        EXPECT_FALSE(rig.views.has("cloud.refresh_cloud_panel_on_open")) << int(tab);
    }
    // Walks the route kinds by number, so a kind added to the enum and its count is covered here
    // without a new entry.
    for (int k = 0; k < int(kShellRouteKindCount); ++k) {
        rig.clear();
        rig.shell.open_route_guarded(ShellRoute::of(static_cast<RK>(k)));
        // The one route that is let through. Unlike a refused tab, it refreshes the panel even
        // though the panel is already active.
        if (k == int(RK::CloudPanel)) {
            EXPECT_TRUE(rig.ui.notices.empty());
            EXPECT_TRUE(rig.views.has("cloud.refresh_cloud_panel_on_open"));
        } else {
            EXPECT_EQ(rig.ui.texts(ShellNotice::Warning), std::vector<std::string>{kSignIn}) << k;
        }
        EXPECT_EQ(rig.shell.state().active_tab, kCloudPanelTab) << k;
    }
    rig.clear();
    rig.shell.start_new_quote_from_shell();
    // A new quotation has its own wording, which names the action instead of another area.
    EXPECT_EQ(rig.ui.texts(ShellNotice::Warning),
              std::vector<std::string>{
                  "Vui lòng đăng nhập Zarem Cloud hoặc chuyển sang Chế độ Offline trước khi tạo báo giá."});
    rig.clear();
    rig.shell.open_sidebar_group(0);
    EXPECT_EQ(rig.ui.texts(ShellNotice::Warning), std::vector<std::string>{kSignIn});
    EXPECT_TRUE(rig.views.has("cloud.refresh_cloud_panel_on_open"));  // switched without looking
}

TEST(ShellController, RoutesByRole) {
    // The finance refusals share their beginning and differ in the area named, which brings its
    // own full stop.
    const auto fin = [](const char* area) {
        return std::string("Chỉ tài khoản Admin, Quản lý hoặc Kế toán mới có quyền truy cập ") + area;
    };
    const std::string ar = fin("Công nợ Phải thu (AR).");
    const std::string ap = fin("Công nợ Phải trả (AP).");
    const std::string ei = fin("Bảng kê HĐĐT & Lãi gộp.");
    const std::string cb = fin("phân hệ Tài chính & Công nợ.");
    const std::string profile =
        "Chỉ tài khoản Admin, Quản lý hoặc Kế toán mới có quyền xem thông tin Cài đặt công ty.";
    struct Case {
        RK kind;
        // Per role in the order Admin, Manager, Sales, Purchasing, Accountant:
        // the tab reached, or the refusal ("{}" is the role's label).
        std::array<std::variant<int, std::string>, 5> outcome;
    };
    using V = std::variant<int, std::string>;
    const std::vector<Case> cases = {
        {RK::Dashboard, {V(0), V(0), V(0), V(0), V(0)}},
        {RK::OpenQuote, {V(2), V(2), V(2), V(2), V(2)}},
        {RK::NewQuoteForCustomer,
         {V(2), V(2), V(2), V("Vai trò {} chỉ có quyền xem báo giá."), V("Vai trò {} chỉ có quyền xem báo giá.")}},
        {RK::QuoteList, {V(1), V(1), V(1), V(1), V(1)}},
        {RK::ExpiringQuotes, {V(1), V(1), V(1), V(1), V(1)}},
        {RK::SalesOrders, {V(3), V(3), V(3), V(3), V(3)}},
        {RK::NewDirectSalesOrder,
         {V(3), V(3), V(3), V("Vai trò {} không có quyền tạo Đơn hàng bán (SO)."),
          V("Vai trò {} không có quyền tạo Đơn hàng bán (SO).")}},
        {RK::PriceRequest,
         {V(5), V(5), V(4), V(5), V("Tài khoản hiện tại không có quyền truy cập mục Hỏi giá sản phẩm.")}},
        {RK::SourcingInbox,
         {V(5), V(5), V("Tài khoản hiện tại không có quyền xử lý Hỏi giá mua hàng."), V(5),
          V("Tài khoản hiện tại không có quyền xử lý Hỏi giá mua hàng.")}},
        {RK::Backorders,
         {V(6), V(6), V("Tài khoản hiện tại không có quyền truy cập mục Hàng thiếu cần mua."), V(6),
          V("Tài khoản hiện tại không có quyền truy cập mục Hàng thiếu cần mua.")}},
        {RK::PurchaseOrder, {V(7), V(7), V(std::string(kProc)), V(7), V(7)}},
        {RK::Supplier,
         {V(8), V(8), V("Vai trò Kinh doanh không có quyền truy cập Nhà cung cấp."), V(8), V(8)}},
        {RK::Stock, {V(9), V(9), V(9), V(9), V(9)}},
        {RK::StockLedger, {V(10), V(10), V(std::string(kTab10)), V(10), V(10)}},
        {RK::DeliveryNote, {V(11), V(11), V(11), V(11), V(11)}},
        {RK::RmaTicket, {V(12), V(12), V(12), V(12), V(12)}},
        {RK::CashBook, {V(13), V(13), V(cb), V(cb), V(13)}},
        {RK::Receivables, {V(14), V(14), V(ar), V(ar), V(14)}},
        {RK::Payables, {V(15), V(15), V(ap), V(ap), V(15)}},
        {RK::EInvoices, {V(16), V(16), V(ei), V(ei), V(16)}},
        {RK::Catalog, {V(17), V(17), V(17), V(17), V(17)}},
        {RK::Customers, {V(18), V(18), V(18), V(18), V(18)}},
        {RK::CloudPanel, {V(19), V(19), V(19), V(19), V(19)}},
        {RK::CompanyProfile, {V(20), V(20), V(profile), V(profile), V(20)}},
    };
    // Requires as many rows as there are route kinds, so a new kind without a row stops the test
    // before the loop.
    ASSERT_EQ(cases.size(), kShellRouteKindCount);
    for (const Case& c : cases) {
        for (std::size_t r = 0; r < 5; ++r) {
            // The cast relies on UserRole counting from 0 in the order of the columns: Admin,
            // Manager, Sales, Purchasing, Accountant.
            const auto role = static_cast<UserRole>(r);
            ShellRig rig(session_for(role));
            rig.clear();
            // The routes carry a search text but no id. Even so, OpenQuote must land on the
            // builder tab, 2, for each role.
            rig.shell.open_route_guarded(ShellRoute::of(c.kind, "x"));
            const std::string what = fmt::format("route {} as {}", int(c.kind), role_name(role));
            if (const int* tab = std::get_if<int>(&c.outcome[r])) {
                EXPECT_TRUE(rig.ui.texts(ShellNotice::Warning).empty()) << what;
                EXPECT_EQ(rig.shell.state().active_tab, *tab) << what;
            } else {
                std::string text = std::get<std::string>(c.outcome[r]);
                // Fills in the role's label by hand, as the pattern is only known at run time. For
                // the accountant, "Vai trò {} chỉ có quyền xem báo giá." becomes "Vai trò Kế toán
                // & Công nợ chỉ có quyền xem báo giá."
                if (auto at = text.find("{}"); at != std::string::npos)
                    text.replace(at, 2, std::string(user_role_label(role)));
                EXPECT_EQ(rig.ui.texts(ShellNotice::Warning), std::vector<std::string>{text}) << what;
                EXPECT_EQ(rig.shell.state().active_tab, 0) << what;
                EXPECT_TRUE(rig.views.log.empty()) << what;  // a refused route touches no view
            }
        }
    }
}

// The whole log is compared, so a route must make its own calls and no others. The catalog route,
// for example, logs only the search and not the reload that a plain switch to tab 17 makes.
TEST(ShellController, RouteTargetOperations) {
    struct Case {
        ShellRoute route;
        std::vector<std::string> calls;  // the view calls, in order
    };
    // Builds a route with the optional fields set. An id left empty here appears as "-" in the
    // recorded call.
    auto route = [](RK kind, std::string search, std::optional<std::int64_t> id = {},
                    std::optional<std::int64_t> secondary = {}, bool flag = false) {
        ShellRoute r = ShellRoute::of(kind, std::move(search), id);
        r.secondary_id = secondary;
        r.flag = flag;
        return r;
    };
    ShellRoute so = route(RK::SalesOrders, "SO-1", 9);
    so.status_filter = "awaiting_deposit";
    ShellRoute list = route(RK::QuoteList, "abc");
    list.preset = 1;
    // The place of an id differs by kind. A delivery note with id 8 and secondary id 2 is logged
    // as (2,DN-1,2,8,false), with the secondary id first, while the id 3 of an RMA ticket takes
    // that earlier place and leaves "-" behind it.
    const std::vector<Case> cases = {
        {route(RK::OpenQuote, "", 7), {"quotes.reload_quotes_view_data", "quotes.open_quote_in_builder(7)"}},
        {route(RK::NewQuoteForCustomer, "", 4),
         {"quotes.reload_quotes_view_data", "quotes.request_quote_builder_open(4)"}},
        {list, {"quotes.show_quote_list(1,abc)"}},
        {route(RK::ExpiringQuotes, ""), {"quotes.show_expiring_quotes"}},
        {so, {"quotes.show_sales_orders(SO-1,awaiting_deposit,9)"}},
        {route(RK::NewDirectSalesOrder, "", 3),
         {"quotes.reload_sales_order_list", "quotes.open_blank_standalone_so_dialog(3)"}},
        {route(RK::PriceRequest, "ss"), {"procurement.navigate_procurement_view(0,ss,-)"}},
        {route(RK::Backorders, "b"), {"procurement.navigate_procurement_view(1,b,-)"}},
        {route(RK::PurchaseOrder, "PO-1", 5), {"procurement.navigate_procurement_view(2,PO-1,5)"}},
        {route(RK::Supplier, "NCC", 6), {"procurement.navigate_procurement_view(3,NCC,6)"}},
        {route(RK::Stock, "s", {}, {}, true), {"inventory.navigate_inventory_view(0,s,-,-,true)"}},
        {route(RK::StockLedger, "l"), {"inventory.navigate_inventory_view(1,l,-,-,false)"}},
        {route(RK::DeliveryNote, "DN-1", 8, 2), {"inventory.navigate_inventory_view(2,DN-1,2,8,false)"}},
        {route(RK::RmaTicket, "RMA-1", 3), {"inventory.navigate_inventory_view(3,RMA-1,3,-,false)"}},
        {route(RK::CashBook, "c"), {"finance.open_finance_tab_for_partner(0,c,-,false)"}},
        {route(RK::Receivables, "r", 11, {}, true), {"finance.open_finance_tab_for_partner(1,r,11,true)"}},
        {route(RK::Payables, "p", 12), {"finance.open_finance_tab_for_partner(2,p,12,false)"}},
        {route(RK::EInvoices, "e", {}, {}, true), {"finance.open_finance_tab_for_partner(3,e,-,true)"}},
        {route(RK::Catalog, "SKU-1"), {"catalog.show_catalog_search(SKU-1)"}},
        {route(RK::Customers, "KH", 2, {}, true), {"customers.show_customers(KH,true,2)"}},
        {route(RK::CompanyProfile, ""), {"settings.reload_settings_data"}},
    };
    for (const Case& c : cases) {
        ShellRig rig(offline_session());
        rig.clear();
        rig.shell.open_route_guarded(c.route);
        EXPECT_EQ(rig.views.log, c.calls) << int(c.route.kind);
        // Every opened route refreshes the counts once.
        EXPECT_EQ(rig.ui.count_loads.size(), 1u) << int(c.route.kind);
    }

    // The receivables filter of the customers route follows the role's right.
    ShellRig purchasing(online_as(UserRole::Purchasing));
    purchasing.clear();
    purchasing.shell.open_route_guarded(route(RK::Customers, "KH", {}, {}, true));
    // The route was sent with its flag set. The offline Admin in the table above gets true for the
    // same request, Purchasing gets false, and the search text is kept in both cases.
    EXPECT_EQ(purchasing.views.log, std::vector<std::string>{"customers.show_customers(KH,false,-)"});

    // A Sales user asks for price requests on the sales side.
    ShellRig sales(online_as(UserRole::Sales));
    sales.clear();
    sales.shell.open_route_guarded(route(RK::PriceRequest, "q"));
    EXPECT_EQ(sales.views.log, std::vector<std::string>{"quotes.show_sourcing_requests(q)"});

    // A builder request for a role that may only view: the view warns, the builder stays.
    ShellRig accountant(online_as(UserRole::Accountant));
    // Sets the role that the fake quotations view itself goes by, apart from the role in the
    // shell's session.
    accountant.views.quotes_role = UserRole::Accountant;
    accountant.clear();
    // The step is called directly because the shell refuses this route to an accountant before it
    // touches a view, so open_route_guarded would not get this far.
    run_quote_builder_request_step(accountant.views.ports(), 4, [&](const std::string& t) {
        accountant.ui.notify(ShellNotice::Warning, t);
    });
    // The reload comes before the view's answer about the role, so it is logged although no
    // builder request follows.
    EXPECT_EQ(accountant.views.log, std::vector<std::string>{"quotes.reload_quotes_view_data"});
    EXPECT_EQ(accountant.ui.texts(ShellNotice::Warning),
              std::vector<std::string>{"Vai trò Kế toán & Công nợ, chỉ có quyền xem và xuất báo giá."});
}

// Covers the plain switch, which calls the view of the new tab, remembers the tab for its group
// and raises tab_epoch.
TEST(ShellController, SwitchingTabsRemembersAndCallsTheView) {
    ShellRig rig(offline_session());
    rig.clear();
    const std::uint64_t epoch = rig.shell.state().tab_epoch;
    rig.shell.switch_shell_tab(2);
    // Shell tabs number the whole application, views their own tabs from 0. The quotations start
    // at shell tab 1, so shell tab 2 is tab 1 of that view.
    EXPECT_EQ(rig.views.log, std::vector<std::string>{"quotes.set_quotes_view_tab(1)"});
    EXPECT_EQ(rig.shell.state().group_last_tab[0], 1);  // the builder counts as the list
    EXPECT_EQ(rig.shell.state().tab_epoch, epoch + 1);
    rig.shell.switch_shell_tab(2);
    EXPECT_EQ(rig.shell.state().tab_epoch, epoch + 1);  // same tab: no new fade

    struct Case {
        ShellTab tab;
        std::vector<std::string> calls;
    };
    // The same shift holds in the other areas: shell tab 6 is procurement tab 1, tab 10 is
    // inventory tab 1 and tab 15 is finance tab 2. Procurement also needs a separate reload after
    // its tab is set, in that order.
    const std::vector<Case> cases = {
        {0, {"dashboard.reload_dashboard_data"}},
        {3, {"quotes.set_quotes_view_tab(2)"}},
        {4, {"quotes.set_quotes_view_tab(3)"}},
        {6, {"procurement.set_procurement_tab(1)", "procurement.reload_procurement_data"}},
        {10, {"inventory.switch_inventory_tab(1)"}},
        {15, {"finance.set_finance_tab(2)"}},
        {17, {"catalog.reload_catalog_items"}},
        {18, {"customers.reload_customer_list"}},
        {19, {"cloud.refresh_cloud_panel_on_open"}},
        {20, {"settings.reload_settings_data"}},
    };
    // All cases run on one shell, so each starts from the tab of the case before. Two neighbouring
    // cases must not name the same tab, or the second would be no change of tab.
    for (const Case& c : cases) {
        rig.clear();
        rig.shell.switch_shell_tab(c.tab);
        EXPECT_EQ(rig.views.log, c.calls) << int(c.tab);
        // Each switch asks for the sidebar counts exactly once, whichever view it calls.
        EXPECT_EQ(rig.ui.count_loads.size(), 1u) << int(c.tab);
    }
    rig.shell.switch_shell_tab(7);
    // Tab 7 lies in group 1, so reaching it unfolds that group and becomes the tab the group
    // returns to.
    EXPECT_TRUE(rig.shell.state().group_expanded[1]);
    EXPECT_EQ(rig.shell.state().group_last_tab[1], 7);

    // Settings with unsaved edits are not reloaded over them.
    rig.views.settings_dirty = true;
    rig.clear();
    // The switch itself is real, as the shell was on tab 7, yet the settings view gets no call
    // that would replace the edits.
    rig.shell.switch_shell_tab(20);
    EXPECT_TRUE(rig.views.log.empty());
}

// Leaving the settings with unsaved edits must store the navigation and ask first. Each way of
// leaving is combined with each of the three buttons, on a new shell every time.
TEST(ShellController, UnsavedSettingsGuardAndItsThreeButtons) {
    using PK = PendingShellNavigation::Kind;
    struct Leave {
        const char* name;
        // Takes the shell as a parameter, so that the same action can be run on three separate
        // rigs.
        std::function<void(ShellController&)> act;
        PK pending;
        std::vector<std::string> after;  // what carrying it out calls
    };
    // A tab, a new quotation and a route are stored as different kinds of pending navigation, and
    // each must later make just the calls it would have made without the dialog.
    const std::vector<Leave> leaves = {
        {"tab", [](ShellController& s) { s.open_shell_tab(1); }, PK::OpenTab, {"quotes.set_quotes_view_tab(0)"}},
        {"new quote", [](ShellController& s) { s.start_new_quote_from_shell(); }, PK::NewQuote,
         {"quotes.reload_quotes_view_data", "quotes.start_new_quote"}},
        {"route", [](ShellController& s) { s.open_route_guarded(ShellRoute::of(RK::Catalog, "van")); }, PK::Route,
         {"catalog.show_catalog_search(van)"}},
    };
    for (const Leave& l : leaves) {
        // "Ở lại": nothing happens.
        {
            ShellRig rig(offline_session());
            rig.shell.open_shell_tab(kSettingsTab);
            // Set only after the settings tab is open. With the flag already set, opening the tab
            // would not start from loaded settings.
            rig.views.settings_dirty = true;
            rig.clear();
            l.act(rig.shell);
            ASSERT_EQ(rig.ui.opened, std::vector<ShellDialog>{ShellDialog::UnsavedSettings}) << l.name;
            // Fatal, because the next check reads through the optional.
            ASSERT_TRUE(rig.shell.state().pending_navigation) << l.name;
            EXPECT_EQ(rig.shell.state().pending_navigation->kind, l.pending) << l.name;
            // Up to here the action is only stored: no view may be touched before a button is
            // pressed.
            EXPECT_TRUE(rig.views.log.empty()) << l.name;
            rig.shell.settings_stay();
            EXPECT_EQ(rig.ui.closed, 1) << l.name;
            EXPECT_EQ(rig.shell.state().active_tab, kSettingsTab) << l.name;
            EXPECT_TRUE(rig.views.log.empty()) << l.name;
            EXPECT_EQ(rig.shell.state().dialog, ShellDialog::None) << l.name;
        }
        // "Bỏ thay đổi": the stored settings come back, then the navigation.
        {
            ShellRig rig(offline_session());
            rig.shell.open_shell_tab(kSettingsTab);
            rig.views.settings_dirty = true;
            rig.clear();
            l.act(rig.shell);
            rig.shell.settings_discard_and_leave();
            // The order is part of the check: the stored settings are reloaded first, and only
            // then do the calls of the navigation follow.
            std::vector<std::string> want{"settings.reload_settings_data"};
            want.insert(want.end(), l.after.begin(), l.after.end());
            EXPECT_EQ(rig.views.log, want) << l.name;
            EXPECT_NE(rig.shell.state().active_section, kSettingsSection) << l.name;
        }
        // "Lưu & Rời đi": leaves once the save started; stays when it did not.
        {
            ShellRig rig(offline_session());
            rig.shell.open_shell_tab(kSettingsTab);
            rig.views.settings_dirty = true;
            // The fake now reports that the save did not start. The call is still logged, but the
            // dialog must stay open and nothing of the navigation may run, or the edits would be
            // left behind unsaved.
            rig.views.save_starts = false;
            rig.clear();
            l.act(rig.shell);
            rig.shell.settings_save_and_leave();
            EXPECT_EQ(rig.views.log, std::vector<std::string>{"settings.save_settings_if_allowed"}) << l.name;
            EXPECT_EQ(rig.shell.state().dialog, ShellDialog::UnsavedSettings) << l.name;
            EXPECT_EQ(rig.ui.closed, 0) << l.name;
            // The second press follows without repeating the action, which shows that the pending
            // navigation outlived the failed attempt. Clearing the records first leaves one save
            // call in the log instead of two.
            rig.views.save_starts = true;
            rig.clear();
            rig.shell.settings_save_and_leave();
            std::vector<std::string> want{"settings.save_settings_if_allowed"};
            want.insert(want.end(), l.after.begin(), l.after.end());
            EXPECT_EQ(rig.views.log, want) << l.name;
            EXPECT_EQ(rig.ui.closed, 1) << l.name;
            EXPECT_NE(rig.shell.state().active_section, kSettingsSection) << l.name;
        }
    }

    // The company-profile route and tabs inside the settings need no dialog.
    ShellRig rig(offline_session());
    rig.shell.open_shell_tab(kSettingsTab);
    rig.views.settings_dirty = true;
    rig.clear();
    // The target is the settings tab that is already open, so no edits would be left behind and
    // there is nothing to ask.
    rig.shell.open_route_guarded(ShellRoute::of(RK::CompanyProfile));
    EXPECT_TRUE(rig.ui.opened.empty());
    EXPECT_TRUE(rig.views.log.empty());  // and the edits are not reloaded away
    rig.shell.open_shell_tab(kSettingsTab);
    EXPECT_TRUE(rig.ui.opened.empty());
}

// A section opens at the tab last used in it, or at a default for the role when it has not been
// visited yet.
TEST(ShellController, SectionsOpenAtTheirRememberedTab) {
    ShellRig rig(offline_session());
    // Leaves two remembered tabs behind: 15 for section 3 and 11 for section 5. Sections 4, 6 and
    // 7 are first entered below and open at their defaults.
    rig.shell.open_shell_tab(15);
    rig.shell.open_shell_tab(11);
    rig.shell.open_shell_section(3);
    EXPECT_EQ(rig.shell.state().active_tab, 15);
    rig.shell.open_shell_section(5);
    EXPECT_EQ(rig.shell.state().active_tab, 11);
    rig.shell.open_shell_section(4);
    EXPECT_EQ(rig.shell.state().active_tab, 17);
    rig.shell.open_shell_section(6);
    EXPECT_EQ(rig.shell.state().active_tab, 18);
    rig.shell.open_shell_section(7);
    EXPECT_EQ(rig.shell.state().active_tab, 19);

    // The accountant reads the company profile on the settings tab.
    ShellRig accountant(online_as(UserRole::Accountant));
    accountant.shell.open_shell_section(8);
    EXPECT_EQ(accountant.shell.state().active_tab, kSettingsTab);
    // Purchasing starts its procurement group on the sourcing inbox, the accountant on PO.
    ShellRig purchasing(online_as(UserRole::Purchasing));
    // Sections and sidebar groups are numbered differently: the area opened here as section 2 is
    // group 1 in group_last_tab and open_sidebar_group.
    purchasing.shell.open_shell_section(2);
    EXPECT_EQ(purchasing.shell.state().active_tab, 5);
    accountant.shell.open_shell_section(2);
    EXPECT_EQ(accountant.shell.state().active_tab, 7);
}

// Checks where a role is put when the current tab is not open to it. A tab the role may use is
// returned unchanged, as with 4 for Sales.
TEST(ShellController, FallbackTabs) {
    struct Case {
        ShellTab tab;
        UserRole role;
        ShellTab want;
    };
    // A tab in the same area is preferred: the accountant goes from 5 or 6 to 7, and Sales from 10
    // to 9. If the role may use no tab of the area, the result is the dashboard, as with 5 for
    // Sales. Tab 4 gives 5 for Purchasing but 1 for the accountant, who may use neither 4 nor 5.
    const std::vector<Case> cases = {
        {5, UserRole::Sales, 0},       {13, UserRole::Purchasing, 0}, {20, UserRole::Sales, 0},
        {5, UserRole::Accountant, 7},  {6, UserRole::Accountant, 7},  {10, UserRole::Sales, 9},
        {4, UserRole::Purchasing, 5},  {4, UserRole::Accountant, 1},  {4, UserRole::Sales, 4},
        {20, UserRole::Accountant, 20}, {2, UserRole::Sales, 2},     {16, UserRole::Admin, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fallback_shell_tab(c.tab, c.role), c.want) << int(c.tab) << " " << role_name(c.role);
    // After a change of session the builder is not kept, although the plain fallback above leaves
    // Sales on tab 2: the result is the list, tab 1.
    EXPECT_EQ(fallback_shell_tab_after_session_change(2, UserRole::Sales), 1);
}

TEST(ShellController, SidebarGroups) {
    // A start width of 1100 is in the compact range, so the sidebar begins collapsed and the group
    // has something to open.
    ShellRig rig(offline_session(), 1100);
    EXPECT_TRUE(rig.shell.state().sidebar_collapsed);
    const std::uint64_t epoch = rig.shell.state().sidebar_epoch;
    // Visits 13 and leaves again, so that group 3 has a remembered tab to return to.
    rig.shell.open_shell_tab(13);
    rig.shell.open_shell_tab(0);
    rig.shell.open_sidebar_group(3);
    EXPECT_FALSE(rig.shell.state().sidebar_collapsed);  // the group opens the sidebar
    // Keeps the value from before the change, while the epoch beside it goes up by exactly one for
    // the one change.
    EXPECT_TRUE(rig.shell.state().sidebar_collapsed_previous);
    EXPECT_EQ(rig.shell.state().sidebar_epoch, epoch + 1);
    EXPECT_EQ(rig.shell.state().active_tab, 13);
    EXPECT_TRUE(rig.shell.state().group_expanded[3]);
    // A click on an open group's header folds it; a second one opens it again.
    rig.shell.click_sidebar_group(3);
    EXPECT_FALSE(rig.shell.state().group_expanded[3]);
    rig.shell.click_sidebar_group(3);
    EXPECT_TRUE(rig.shell.state().group_expanded[3]);

    // A Sales user pressing the procurement group is refused and stays.
    ShellRig sales(online_as(UserRole::Sales));
    sales.clear();
    // The refusal comes from the role's rights to the tab behind the group, with the same text as
    // opening one of its tabs directly.
    sales.shell.open_sidebar_group(1);
    EXPECT_EQ(sales.ui.texts(ShellNotice::Warning), std::vector<std::string>{kProc});
    EXPECT_EQ(sales.shell.state().active_tab, 0);
}

// The limit depends on the direction. Going down, 1161 is still wide and 1159 is compact; going
// up, 1200 is still compact and 1201 is wide. Width 1180 therefore gives both answers, which keeps
// the layout from flickering while an edge is dragged.
TEST(ShellController, CompactLayoutHysteresis) {
    struct Step {
        int width;
        bool compact;
    };
    // Dragged from 1300 down and back up again.
    const std::vector<Step> steps = {{1300, false}, {1180, false}, {1161, false}, {1159, true}, {1180, true},
                                     {1200, true},  {1201, false}, {1170, false}, {1000, true}};
    ShellRig rig(offline_session(), 1300);
    // One shell takes all the steps in order, since the result for a width between the two limits
    // depends on the step before.
    for (const Step& s : steps) {
        rig.shell.update_viewport_width(s.width);
        EXPECT_EQ(rig.shell.state().compact_layout, s.compact) << s.width;
        EXPECT_EQ(rig.shell.state().sidebar_collapsed, s.compact) << s.width;
    }
    // A change of the flag collapses the sidebar; the user may open it again meanwhile.
    rig.shell.toggle_sidebar();
    EXPECT_FALSE(rig.shell.state().sidebar_collapsed);
    // The last step left the layout compact at 1000, and 1100 is compact too. The flag does not
    // change, so the sidebar the user has opened must stay open.
    rig.shell.update_viewport_width(1100);
    EXPECT_FALSE(rig.shell.state().sidebar_collapsed);
    // A shell that is just starting has no earlier layout to keep, so a single limit decides: 1179
    // is compact and 1180 is not.
    for (const auto& [width, collapsed] : std::vector<std::pair<int, bool>>{{1179, true}, {1180, false}}) {
        ShellRig start(offline_session(), width);
        EXPECT_EQ(start.shell.state().sidebar_collapsed, collapsed) << width;
        EXPECT_EQ(start.shell.state().compact_layout, collapsed) << width;
    }
    // The counter wraps from its maximum to 1 and leaves out 0.
    EXPECT_EQ(bump_epoch(std::numeric_limits<std::uint64_t>::max()), 1u);
    EXPECT_EQ(bump_epoch(4), 5u);
}

// The start itself is examined here, so the rigs are not cleared before the checks.
TEST(ShellController, StartUp) {
    // Online, nobody signed in: the cloud panel, no listener, no sync.
    {
        ShellRig rig(online_signed_out());
        EXPECT_EQ(rig.shell.state().active_tab, kCloudPanelTab);
        EXPECT_EQ(rig.services.listener, false);
        EXPECT_EQ(rig.services.syncs_requested, 0);
        // The worker is set up even though nobody is signed in; only the listener and the first
        // sync are held back.
        EXPECT_TRUE(rig.services.has("ensure_realtime_worker"));
        // The inventory gets a fixed marker as its user instead of an empty id, so the signed-out
        // state has a scope of its own.
        EXPECT_TRUE(rig.views.has("inventory.set_inventory_scope_user(__online_signed_out__)"));
        EXPECT_TRUE(rig.ui.count_loads.back().signed_out);
    }
    // Offline: dashboard, the sender profile of the preferences, no user id.
    {
        // Assembled by hand, because the preferences have to be in place before start() and a
        // ShellRig has already started its shell when its constructor returns.
        RecordingViews views;
        FakeServices services;
        FakeUi ui;
        services.session_on_disk = offline_session();
        services.prefs.default_sender_name = "Trần Bình";
        services.prefs.default_sender_email = "binh@congty.vn";
        services.prefs.default_sender_phone = "0912";
        ShellController shell(services, ui, views.ports());
        shell.start(1280);
        EXPECT_EQ(shell.state().active_tab, 0);
        // The first argument, the user id, is empty, while name, e-mail and phone come from the
        // preferences set above.
        EXPECT_TRUE(views.has("quotes.set_quotes_view_current_user(,Trần Bình,binh@congty.vn,0912)"));
        EXPECT_TRUE(views.has("dashboard.set_dashboard_user_id()"));
        EXPECT_EQ(services.listener, false);
        EXPECT_EQ(services.syncs_requested, 0);
        // Role and identity go to the seven views in their order.
        std::vector<std::string> pushes;
        // The log holds each call as its name and arguments, so looking for "role(" picks out the
        // calls whose name ends in "role" and keeps their order.
        for (const auto& c : views.log)
            if (c.find("role(") != std::string::npos) pushes.push_back(c);
        EXPECT_EQ(pushes, (std::vector<std::string>{
                              "dashboard.set_dashboard_user_role(admin)", "quotes.set_quotes_view_role(admin)",
                              "finance.set_finance_user_role(admin)", "catalog.apply_catalog_user_role(admin)",
                              "inventory.set_inventory_view_role(admin)", "customers.apply_customers_user_role(admin)",
                              "settings.set_settings_user_role(admin)"}));
    }
    // Online Admin: staff list, listener, first sync.
    {
        ShellRig rig(online_as(UserRole::Admin));
        EXPECT_TRUE(rig.views.has("cloud.load_cloud_staff_list"));
        EXPECT_EQ(rig.services.listener, true);
        EXPECT_EQ(rig.services.syncs_requested, 1);
        // Online, the identity comes from the session instead of the preferences, and it includes
        // a user id.
        EXPECT_TRUE(rig.views.has("customers.set_customers_session_user(u-1,Nguyễn An,an@congty.vn)"));
    }
    // Sales: no staff list, no finance load, the sales group open.
    {
        ShellRig rig(online_as(UserRole::Sales));
        EXPECT_FALSE(rig.views.has("cloud.load_cloud_staff_list"));
        EXPECT_FALSE(rig.views.has("finance.reload_finance_data"));
        // One flag for each sidebar group, from group 0 to group 4; for Sales only the first
        // starts unfolded.
        EXPECT_EQ(rig.shell.state().group_expanded, (std::array<bool, 5>{true, false, false, false, false}));
    }
    {
        ShellRig rig(online_as(UserRole::Purchasing));
        EXPECT_FALSE(rig.views.has("finance.reload_finance_data"));
        // Purchasing is the one role checked here that starts with two groups unfolded.
        EXPECT_EQ(rig.shell.state().group_expanded, (std::array<bool, 5>{false, true, true, false, false}));
        EXPECT_EQ(rig.shell.state().group_last_tab[1], 5);
    }
    {
        ShellRig rig(online_as(UserRole::Accountant));
        EXPECT_TRUE(rig.views.has("finance.reload_finance_data"));
        EXPECT_EQ(rig.shell.state().group_expanded, (std::array<bool, 5>{false, false, false, true, false}));
        // The accountant's group 1 starts at 7 because tabs 5 and 6 are refused to that role;
        // Purchasing starts at 5.
        EXPECT_EQ(rig.shell.state().group_last_tab[1], 7);
    }
}

// Reloading must not overwrite unsaved settings, and a new quotation must pass the role check
// before a view is called.
TEST(ShellController, ReloadAndNewQuote) {
    ShellRig rig(offline_session());
    rig.shell.open_shell_tab(kSettingsTab);
    rig.views.settings_dirty = true;
    rig.clear();
    rig.shell.reload_active_section();
    EXPECT_TRUE(rig.views.log.empty());
    EXPECT_EQ(rig.ui.texts(ShellNotice::Warning),
              std::vector<std::string>{
                  "Cài đặt đang có thay đổi chưa lưu — nhấn Ctrl+S để lưu hoặc bấm \"Hoàn tác\"."});
    EXPECT_EQ(rig.ui.count_loads.size(), 1u);  // the counts refresh all the same

    // Cleared first, because leaving the settings with edits would open the dialog instead of tab
    // 9.
    rig.views.settings_dirty = false;
    rig.shell.open_shell_tab(9);
    rig.clear();
    rig.shell.reload_active_section();
    EXPECT_EQ(rig.views.log, std::vector<std::string>{"inventory.reload_inventory_view"});

    rig.clear();
    rig.shell.start_new_quote_from_shell();
    EXPECT_EQ(rig.views.log, (std::vector<std::string>{"quotes.reload_quotes_view_data", "quotes.start_new_quote"}));
    EXPECT_EQ(rig.shell.state().active_tab, kBuilderShellTab);
    // The builder tab is 2, but the group keeps 1, so returning to the group later opens the list
    // and not the builder.
    EXPECT_EQ(rig.shell.state().group_last_tab[0], 1);  // the remembered tab stays

    ShellRig accountant(online_as(UserRole::Accountant));
    accountant.clear();
    accountant.shell.start_new_quote_from_shell();
    EXPECT_EQ(accountant.ui.texts(ShellNotice::Warning),
              std::vector<std::string>{"Vai trò Kế toán & Công nợ chỉ có quyền xem báo giá."});
    // The shell refuses on its own here. Not even the reload that normally comes before a new
    // quotation is made.
    EXPECT_TRUE(accountant.views.log.empty());
}

// Events raised by the views themselves must pass the same gates as the shell's own navigation,
// and must not send a view back to where it already is.
TEST(ShellController, ViewEvents) {
    using DK = DashboardEvent::Kind;
    // The dashboard's "open a quotation" passes the gates of a deep link.
    {
        ShellRig rig(offline_session());
        rig.clear();
        rig.shell.on_dashboard_event({DK::OpenQuote, 42, 0, false, {}});
        EXPECT_EQ(rig.views.log,
                  (std::vector<std::string>{"quotes.reload_quotes_view_data", "quotes.open_quote_in_builder(42)"}));
        EXPECT_EQ(rig.shell.state().active_tab, kBuilderShellTab);

        // The same event again, now from settings with unsaved edits: it must wait behind the
        // dialog instead of opening the quotation.
        rig.shell.open_shell_tab(kSettingsTab);
        rig.views.settings_dirty = true;
        rig.clear();
        rig.shell.on_dashboard_event({DK::OpenQuote, 42, 0, false, {}});
        EXPECT_EQ(rig.ui.opened, std::vector<ShellDialog>{ShellDialog::UnsavedSettings});
        EXPECT_TRUE(rig.views.log.empty());
    }
    {
        ShellRig rig(online_signed_out());
        rig.clear();
        rig.shell.on_dashboard_event({DK::OpenQuote, 42, 0, false, {}});
        EXPECT_EQ(rig.ui.texts(ShellNotice::Warning), std::vector<std::string>{kSignIn});
        EXPECT_FALSE(rig.views.has("quotes.open_quote_in_builder(42)"));
    }
    struct Case {
        DashboardEvent event;
        int tab;
        std::vector<std::string> calls;
    };
    // The fields of an event are its kind, an id, a tab, a flag and a text: {ProcurementTab, 17,
    // 2, false, "PO-0017"} becomes the call (2,PO-0017,17). Flag or text can change the way taken:
    // sales orders without the flag only switch the tab, with it they open filtered by
    // awaiting_deposit. Finance tab 0 is a plain switch, tabs 1 to 3 pass the flag on.
    const std::vector<Case> cases = {
        {{DK::QuoteList, 0, 0, false, {}}, 1, {"quotes.set_quotes_view_tab(0)", "quotes.apply_quote_list_preset(255)"}},
        {{DK::PendingQuotes, 0, 0, false, {}}, 1, {"quotes.set_quotes_view_tab(0)", "quotes.apply_quote_list_preset(1)"}},
        {{DK::SalesOrders, 0, 0, false, {}}, 3, {"quotes.set_quotes_view_tab(2)"}},
        {{DK::ExpiringQuotes, 0, 0, false, {}}, 1, {"quotes.show_expiring_quotes"}},
        {{DK::ProcurementTab, 0, 2, false, {}}, 7, {"procurement.set_procurement_tab(2)", "procurement.reload_procurement_data"}},
        {{DK::WarehouseLink, 0, 0, true, {}}, 9, {"inventory.navigate_inventory_view(0,,-,-,true)"}},
        {{DK::WarehouseLink, 0, 1, false, {}}, 10, {"inventory.navigate_inventory_view(1,,-,-,false)"}},
        {{DK::WarehouseLink, 0, 2, false, {}}, 11, {"inventory.navigate_inventory_view(2,,-,-,false)"}},
        {{DK::WarehouseLink, 0, 3, false, {}}, 12, {"inventory.navigate_inventory_view(3,,-,-,false)"}},
        {{DK::FinanceTab, 0, 0, false, {}}, 13, {"finance.set_finance_tab(0)"}},
        {{DK::FinanceTab, 0, 1, false, {}}, 14, {"finance.open_finance_tab_for_partner(1,,-,false)"}},
        {{DK::FinanceTab, 0, 1, true, {}}, 14, {"finance.open_finance_tab_for_partner(1,,-,true)"}},
        {{DK::FinanceTab, 0, 2, true, {}}, 15, {"finance.open_finance_tab_for_partner(2,,-,true)"}},
        {{DK::FinanceTab, 0, 3, true, {}}, 16, {"finance.open_finance_tab_for_partner(3,,-,true)"}},
        {{DK::SalesOrders, 0, 0, true, {}}, 3, {"quotes.show_sales_orders(,awaiting_deposit,-)"}},
        {{DK::ProcurementTab, 17, 2, false, "PO-0017"}, 7, {"procurement.navigate_procurement_view(2,PO-0017,17)"}},
        {{DK::Catalog, 0, 0, false, {}}, 17, {"catalog.reload_catalog_items"}},
        {{DK::Customers, 0, 0, true, {}}, 18, {"customers.reload_customer_list", "customers.set_customer_ar_filter(true)"}},
    };
    for (const Case& c : cases) {
        // The rig starts on the dashboard, where such events come from, and a new one for each
        // event keeps remembered tabs out of the result.
        ShellRig rig(offline_session());
        rig.clear();
        rig.shell.on_dashboard_event(c.event);
        EXPECT_EQ(rig.shell.state().active_tab, c.tab) << int(c.event.kind);
        EXPECT_EQ(rig.views.log, c.calls) << int(c.event.kind);
    }

    // The quotes view's own tab bar moves the shell along without a view call.
    ShellRig rig(offline_session());
    rig.shell.open_shell_tab(1);
    rig.clear();
    // Tab 2 of the quotations view is shell tab 3. The view has already switched, so the shell
    // only updates its own state; a call back would set the same tab a second time.
    rig.shell.on_quotes_tab_changed(2);
    EXPECT_EQ(rig.shell.state().active_tab, 3);
    EXPECT_EQ(rig.shell.state().group_last_tab[0], 3);
    EXPECT_TRUE(rig.views.log.empty());

    // The settings view's reset notice resets every view.
    rig.clear();
    rig.shell.on_settings_event(SettingsEvent::ResetAll);
    // The order is compared too. The settings view that raised the event is not among the calls.
    EXPECT_EQ(rig.views.log, (std::vector<std::string>{
                                 "dashboard.refresh_dashboard", "quotes.reset_quotes_view",
                                 "procurement.reset_procurement_filters", "finance.reset_finance_view",
                                 "catalog.reset_catalog_filters", "inventory.reset_and_reload_inventory_view",
                                 "customers.reset_customer_filters"}));
    EXPECT_EQ(rig.ui.branding_reloads, 1);
}

// A sync may bring the company's name and logo: the sidebar takes them
// after the panel's sync as after an automatic one (the panel's once left
// the default name until a full pull).
TEST(ShellController, ASyncReloadsTheBranding) {
    ShellRig rig(online_as(UserRole::Manager));
    rig.clear();
    CloudPanelEvent finished;
    finished.kind = CloudPanelEvent::Kind::SyncFinished;
    rig.shell.on_cloud_panel_event(finished);
    EXPECT_EQ(rig.ui.branding_reloads, 1);
}

TEST(ShellController, CodesAnAutomaticRunChangedAreAnnouncedOnce) {
    ShellRig rig(online_as(UserRole::Sales));
    rig.clear();
    // Passed by reference: the shell writes the counter, so one variable has to serve all the
    // ticks of a test.
    std::uint32_t tick = 0;
    rig.shell.apply_cloud_status_tick({}, 0, false, tick);
    EXPECT_TRUE(rig.ui.texts(ShellNotice::Warning).empty());
    rig.services.renumberings = {{"BG-2027-001", "BG-2027-002"}, {"SO-7", "SO-8"}};
    // Both pairs go into a single warning, joined by a semicolon.
    rig.shell.apply_cloud_status_tick({}, 0, false, tick);
    EXPECT_EQ(rig.ui.texts(ShellNotice::Warning),
              std::vector<std::string>{"Đã đổi mã chứng từ trùng trên Cloud: BG-2027-001 → BG-2027-002; SO-7 → SO-8"});
    // Another tick without new renumberings. The texts pile up since the clear, so a size of one
    // proves that nothing was repeated.
    rig.shell.apply_cloud_status_tick({}, 0, false, tick);
    EXPECT_EQ(rig.ui.texts(ShellNotice::Warning).size(), 1u);
    // The toast is gone in seconds: the panel's list keeps the same words
    // until the user dismisses them.
    using Kept = std::vector<std::pair<std::string, bool>>;
    // The second value is false for this notice; AFailedRunIsKeptInThePanelsList expects true for
    // failed runs.
    EXPECT_EQ(rig.services.kept,
              (Kept{{"Đã đổi mã chứng từ trùng trên Cloud: BG-2027-001 → BG-2027-002; SO-7 → SO-8", false}}));
    // Kept for the user it was raised for: the next user signing in here does not read it.
    EXPECT_EQ(rig.services.kept_for, std::vector<std::string>{rig.shell.session().user_id});
    // Two empty ids would also have passed the comparison above, so the id has to be shown to
    // exist.
    EXPECT_FALSE(rig.shell.session().user_id.empty());
}

// An edit a run could not keep names what the user typed, which nothing
// else holds: kept in the list for the user who made it, and shown now only
// to that user (another may have signed in here since the run).
TEST(ShellController, AnUnkeptEditIsKeptForItsUserAndShownOnlyToHim) {
    using Kept = std::vector<std::pair<std::string, bool>>;
    ShellRig rig(online_as(UserRole::Sales));
    rig.clear();
    std::uint32_t tick = 0;
    const std::string me = rig.shell.session().user_id;
    ASSERT_FALSE(me.empty());
    // The first edit belongs to the signed-in user, the second to a different id; both arrive in
    // the same tick.
    rig.services.unkept_edits = {{me, "Khách hàng \"Chị Lan\" (KH-4): của tôi"},
                                 {"someone-else", "Khách hàng \"Xưởng Tú\" (KH-5): của người trước"}};
    rig.shell.apply_cloud_status_tick({}, 0, false, tick);
    EXPECT_EQ(rig.ui.texts(ShellNotice::Warning),
              std::vector<std::string>{"Khách hàng \"Chị Lan\" (KH-4): của tôi"});
    EXPECT_EQ(rig.services.kept, (Kept{{"Khách hàng \"Chị Lan\" (KH-4): của tôi", false},
                                       {"Khách hàng \"Xưởng Tú\" (KH-5): của người trước", false}}));
    // Runs parallel to the kept texts: the first entry is owned by the first user, the second by
    // the other one.
    EXPECT_EQ(rig.services.kept_for, (std::vector<std::string>{me, "someone-else"}));
    rig.shell.apply_cloud_status_tick({}, 0, false, tick);
    EXPECT_EQ(rig.ui.texts(ShellNotice::Warning).size(), 1u) << "announced once";
}

TEST(ShellController, RowsAnAutomaticRunSetAsideAreAnnouncedOnce) {
    ShellRig rig(online_as(UserRole::Manager));
    rig.clear();
    std::uint32_t tick = 0;
    // Label, row and reason. The warning puts the number of rows in front and joins the three as
    // "Khách hàng #7: " followed by the reason.
    rig.services.set_aside = {{"Khách hàng", "#7", "Mã Cloud đã thuộc một khách hàng khác."}};
    rig.shell.apply_cloud_status_tick({}, 0, false, tick);
    EXPECT_EQ(rig.ui.texts(ShellNotice::Warning),
              std::vector<std::string>{"Chưa nhận 1 dòng từ Cloud (sẽ thử lại ở lần đồng bộ sau): Khách hàng #7: "
                                       "Mã Cloud đã thuộc một khách hàng khác."});
    rig.shell.apply_cloud_status_tick({}, 0, false, tick);
    EXPECT_EQ(rig.ui.texts(ShellNotice::Warning).size(), 1u);
}

// The status row forgets a failure once a run gets through; the panel's
// list keeps each failed run, automatic or started by the user, until the
// user has read it. A run that found the account locked signed it out and
// keeps its own notice.
TEST(ShellController, AFailedRunIsKeptInThePanelsList) {
    using Kept = std::vector<std::pair<std::string, bool>>;
    ShellRig rig(online_as(UserRole::Manager));
    // A failed run makes the shell read the stored session again. It must find the same user
    // there, or the failure would be taken for a sign-out, as in the last part of this test.
    rig.services.session_on_disk = rig.shell.session();
    rig.clear();
    std::uint32_t tick = 0;
    ShellSyncStatus failed;
    failed.last_error = "Không thể đồng bộ (HTTP 503): máy chủ tạm thời không phục vụ.";
    rig.shell.apply_cloud_status_tick(failed, 0, false, tick);
    rig.shell.apply_cloud_status_tick(failed, 0, false, tick);  // the same status: nothing new
    EXPECT_EQ(rig.services.kept,
              (Kept{{"Đồng bộ Cloud thất bại: Không thể đồng bộ (HTTP 503): máy chủ tạm thời không phục vụ.", true}}));
    EXPECT_EQ(rig.services.kept_for, std::vector<std::string>{rig.shell.session().user_id});
    // The retry of the same failure ends: kept again (the list merges an
    // unread copy, and a read one comes back since the failure did).
    ShellSyncStatus retrying = failed;
    retrying.running = true;
    rig.shell.apply_cloud_status_tick(retrying, 0, false, tick);
    // The error text has not changed, but the status went from running to ended, and it is the end
    // of a run that adds an entry.
    rig.shell.apply_cloud_status_tick(failed, 0, false, tick);
    EXPECT_EQ(rig.services.kept.size(), 2u);
    // A time-out is another failure.
    ShellSyncStatus hung;
    hung.last_error = "Máy chủ không phản hồi trong 60 giây.";
    rig.shell.apply_cloud_status_tick(hung, 0, false, tick);
    ASSERT_EQ(rig.services.kept.size(), 3u);
    EXPECT_EQ(rig.services.kept.back(), (std::pair<std::string, bool>{
                                            "Đồng bộ Cloud thất bại: Máy chủ không phản hồi trong 60 giây.", true}));
    // The server answers again: nothing of the list goes, but the outage is
    // over and its notices are settled, no longer red (they once stayed red,
    // five stacked, after the outage had passed).
    ShellSyncStatus ok;
    ok.has_summary = true;
    // Checked just before the successful run, so the settling below cannot have come from one of
    // the failures.
    EXPECT_TRUE(rig.services.settled_for.empty());
    // The summary and the sequence number moving from 0 to 1 mark a completed run. The three
    // entries stay in the list and are only settled, for the signed-in user.
    rig.shell.apply_cloud_status_tick(ok, 1, false, tick);
    EXPECT_EQ(rig.services.kept.size(), 3u);
    EXPECT_EQ(rig.services.settled_for, std::vector<std::string>{rig.shell.session().user_id});

    // Signed out by the run (an account lock): not kept as a failed run.
    ShellRig locked(online_as(UserRole::Sales));
    // A copy of the session without its tokens and user id, stored on disk while the shell still
    // holds the signed-in one. That difference is what shows that the run itself signed the user
    // out.
    auto signed_out = locked.shell.session();
    signed_out.access_token.clear();
    signed_out.refresh_token.clear();
    signed_out.user_id.clear();
    locked.services.session_on_disk = signed_out;
    locked.clear();
    ShellSyncStatus lock_error;
    lock_error.last_error = "Tài khoản a@b đã bị khóa.";
    tick = 0;
    locked.shell.apply_cloud_status_tick(lock_error, 0, false, tick);
    EXPECT_TRUE(locked.services.kept.empty());
}

// Follows the tick counter, the reloads after a run and the handling of errors on one online
// shell, then repeats the counting offline. The steps build on each other, as the sequence number
// and the last status carry over.
TEST(ShellController, StatusTick) {
    // Online and signed in, no Realtime: a sync every 60 ticks (15 s).
    ShellRig rig(online_as(UserRole::Manager));
    // The start has already asked for one sync, so the count is set back to begin at 0.
    rig.services.syncs_requested = 0;
    std::uint32_t tick = 0;
    // Stops one tick short: 59 ticks ask for nothing, and the 60th, below, sends the request and
    // puts the counter back to 0.
    for (int i = 0; i < 59; ++i) rig.shell.apply_cloud_status_tick({}, 0, false, tick);
    EXPECT_EQ(rig.services.syncs_requested, 0);
    rig.shell.apply_cloud_status_tick({}, 0, false, tick);
    EXPECT_EQ(rig.services.syncs_requested, 1);
    EXPECT_EQ(tick, 0u);
    // With a joined channel every 240 ticks (1 min): a signal the channel
    // missed costs at most that.
    for (int i = 0; i < 239; ++i) rig.shell.apply_cloud_status_tick({}, 0, true, tick);
    EXPECT_EQ(rig.services.syncs_requested, 1);
    // The 240th tick. Had the limit of 60 still applied, there would have been four requests by
    // now instead of one.
    rig.shell.apply_cloud_status_tick({}, 0, true, tick);
    EXPECT_EQ(rig.services.syncs_requested, 2);
    EXPECT_TRUE(rig.shell.state().realtime_connected);

    // The first completed run after sign-in reloads every view, even without changes.
    ShellSyncStatus quiet;
    quiet.has_summary = true;
    // Stores the session the shell already holds, so that reading it again finds the same user
    // signed in.
    rig.services.session_on_disk = rig.shell.session();
    rig.clear();
    rig.shell.apply_cloud_status_tick(quiet, 1, true, tick);
    EXPECT_TRUE(rig.views.has("cloud.refresh_cloud_sync_status"));
    EXPECT_TRUE(rig.views.has("catalog.reload_catalog_items"));
    EXPECT_TRUE(rig.views.has("settings.reload_settings_data"));
    // The completed run sets the counter to 0, and the tick that reported it is then counted,
    // which gives 1.
    EXPECT_EQ(tick, 1u);  // counted again from the completed run
    // Later quiet runs only redraw the panel, and only when it is shown.
    rig.shell.open_shell_tab(kCloudPanelTab);
    rig.clear();
    rig.shell.apply_cloud_status_tick(quiet, 2, true, tick);
    EXPECT_FALSE(rig.views.has("catalog.reload_catalog_items"));
    EXPECT_TRUE(rig.views.has("cloud.redraw_cloud_panel"));
    // A run that brought rows reloads everything but unsaved settings.
    ShellSyncStatus busy = quiet;
    busy.summary.pulled_quotes = 3;
    // Unsaved edits while rows arrive: the other views must reload, the settings view must be left
    // alone.
    rig.views.settings_dirty = true;
    rig.clear();
    // Sequence number 3 is new, and the three pulled quotations make this a run with changes,
    // unlike the quiet one before it.
    rig.shell.apply_cloud_status_tick(busy, 3, true, tick);
    EXPECT_TRUE(rig.views.has("quotes.reload_quotes_view_data"));
    EXPECT_FALSE(rig.views.has("settings.reload_settings_data"));
    EXPECT_TRUE(rig.ui.notices.empty());

    // A failed run whose error stays the same re-reads the session once.
    ShellSyncStatus failed;
    failed.last_error = "Hết hạn phiên";
    rig.clear();
    // The sequence number stays at 3, since a failed run completes nothing. The first tick sees a
    // new error and reads the session; the next two see the same text and do not.
    rig.shell.apply_cloud_status_tick(failed, 3, true, tick);
    rig.shell.apply_cloud_status_tick(failed, 3, true, tick);
    rig.shell.apply_cloud_status_tick(failed, 3, true, tick);
    EXPECT_EQ(std::count(rig.services.log.begin(), rig.services.log.end(), "load_session"), 1);

    // Offline: no requests, the flag cleared, the counter restarts.
    ShellRig offline(offline_session());
    offline.services.syncs_requested = 0;
    // Starts at an odd value, so that the 0 expected below can only come from a reset.
    tick = 33;
    // Well over the 60 ticks that would bring a sync online. The channel is reported as joined,
    // yet the shell must not show it as connected while offline.
    for (int i = 0; i < 100; ++i) offline.shell.apply_cloud_status_tick({}, 5, true, tick);
    EXPECT_EQ(offline.services.syncs_requested, 0);
    EXPECT_EQ(tick, 0u);
    EXPECT_FALSE(offline.shell.state().realtime_connected);
    // The sequence number is still taken over offline, although no sync is asked for.
    EXPECT_EQ(offline.shell.state().last_sync_seq, 5u);
}

}  // namespace
}  // namespace zarem::app
