/*
 * Keeps the shell's navigation and session state and decides, for each click, deep link, view
 * event and status tick, which ports to call and when to redraw. Requests to move meet the sign-in
 * and role gates and a check for unsaved settings, which parks the destination in
 * `pending_navigation` until the dialog is answered. The active tab is then set before its view is
 * called. `start` has to run first, because it loads the session and preferences that the role,
 * scope and identity are derived from. The status tick compares each reading with the one kept in
 * `state_` to find out what changed.
 */
#include "ui/app/shell_controller.h"

#include <fmt/format.h>

#include <limits>

#include "utils/text.h"

namespace zarem::app {

using RK = ShellRoute::Kind;

// ---------------------------------------------------------------------------
// Pure rules

ShellTab shell_route_tab(ShellRoute::Kind kind) {
    // Indexed by the number of the kind, so the entries must stand in the order of the enum. An
    // entry left out at the end would silently become 0, the dashboard. For a price request the
    // tab is only a starting value: open_shell_route picks 4 or 5 by role.
    static constexpr std::array<ShellTab, kShellRouteKindCount> kTabs{
        0, 2, 2, 1, 1, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    const auto i = static_cast<std::size_t>(kind);
    return i < kTabs.size() ? kTabs[i] : 0;
}

std::string session_scope_key(const cloud::CloudSession& session, std::string_view user_id) {
    // The mode is tested before the sign-in, so an Offline session that still holds a sign-in gets
    // the empty key.
    if (!cloud::is_cloud_online_mode(session)) return {};
    if (!cloud::has_cloud_sign_in(session)) return kSignedOutScopeKey;
    return std::string(user_id);
}

bool is_online_signed_out(const cloud::CloudSession& session) {
    return cloud::is_cloud_online_mode(session) && !cloud::has_cloud_sign_in(session);
}

std::uint8_t storage_mode_byte(std::optional<StorageMode> mode) {
    // 2 keeps "not chosen yet" apart from 0, Offline, and 1, Online; effective_storage_mode has
    // only the last two answers.
    if (!mode) return 2;
    return *mode == StorageMode::Online ? 1 : 0;
}

std::uint8_t storage_mode_byte(const cloud::CloudSession& session) { return storage_mode_byte(session.storage_mode); }

StorageMode effective_storage_mode(const cloud::CloudSession& session) {
    return cloud::is_cloud_online_mode(session) ? StorageMode::Online : StorageMode::Offline;
}

SenderIdentity sender_identity(const cloud::CloudSession& session, const UiPrefs& prefs) {
    // The two sources are never mixed: an account without a phone number keeps it empty rather
    // than borrowing the one from the preferences.
    if (cloud::is_cloud_online_mode(session) && cloud::has_cloud_sign_in(session))
        return {session.user_id, session.full_name, session.user_email, session.phone};
    return {{}, prefs.default_sender_name, prefs.default_sender_email, prefs.default_sender_phone};
}

// Looks for the nearest tab the role may use. A section closed to the role leads to the dashboard,
// and a closed tab in an open section leads to a neighbour in the same work where there is one.
ShellTab fallback_shell_tab(ShellTab tab, UserRole role) {
    const ShellPermissions perms = shell_permissions_for_role(role);
    const std::uint8_t section = shell_tab_section(tab);
    // The accountant reads the company profile on the settings tab.
    if (tab == kSettingsTab && perms.can_view_company_profile) return tab;
    if (section != 0 && !shell_section_allowed(perms, section)) return 0;
    if (shell_tab_allowed(perms, tab)) return tab;
    // Reached only when the section is open but the tab is not. The neighbour is returned without
    // a further check; open_shell_section and open_sidebar_group pass it on to open_shell_tab,
    // whose gate has the last word.
    switch (tab) {
        case 5:
        case 6: return 7;
        case 10: return 9;
        case 4: return perms.can_process_sourcing ? 5 : 1;
        default: return 0;
    }
}

// The builder is swapped for the quotation list first, so a session change never leaves the user
// in the builder.
ShellTab fallback_shell_tab_after_session_change(ShellTab tab, UserRole role) {
    return fallback_shell_tab(tab == kBuilderShellTab ? kQuoteListShellTab : tab, role);
}

// The five places are the sidebar groups in the order quotations, procurement, inventory, finance
// and the one that starts with the catalog. This is not the order of the section numbers, where
// finance comes before inventory.
std::array<bool, kSidebarGroupCount> default_group_expansion(UserRole role) {
    switch (role) {
        case UserRole::Purchasing: return {false, true, true, false, false};
        case UserRole::Accountant: return {false, false, false, true, false};
        default: return {true, false, false, false, false};
    }
}

std::array<ShellTab, kSidebarGroupCount> default_group_last_tabs(UserRole role) {
    // A role that may not process sourcing starts the procurement group at tab 7, the same tab
    // fallback_shell_tab gives it for 5 and 6.
    const bool sourcing = shell_permissions_for_role(role).can_process_sourcing;
    return {1, static_cast<ShellTab>(sourcing ? 5 : 7), 9, 13, 17};
}

std::uint64_t bump_epoch(std::uint64_t value) {
    // Steps over 0 when the counter wraps: the largest value plus 2 is 1, so a bump never yields
    // 0.
    return value == std::numeric_limits<std::uint64_t>::max() ? value + 2 : value + 1;
}

// The band from 1160 to 1200 keeps the current layout, so dragging the window edge around one
// width does not make it flicker. A compact window widened to 1190 stays compact and changes only
// at 1201; a wide one narrowed to 1170 stays wide until 1159.
bool compact_layout_for_width(bool current, int width) {
    if (width < 1160) return true;
    if (width > 1200) return false;
    return current;
}

std::string_view storage_mode_target_label(StorageMode mode) {
    return mode == StorageMode::Online ? "Chế độ Online (Supabase Cloud)" : "Chế độ Offline (Cục bộ .db)";
}

// ---------------------------------------------------------------------------
// Construction

ShellController::ShellController(ShellServices& services, ShellUi& ui, ModuleViews views)
    : services_(services), ui_(ui), views_(views) {}

UserRole ShellController::role() const { return cloud::effective_cloud_role(state_.session); }

ShellPermissions ShellController::permissions() const { return shell_permissions_for_role(role()); }

// All three signs of earlier use must be absent: a chosen storage, a sign-in and a cloud binding.
bool ShellController::first_launch() const {
    const auto& s = state_.session;
    return !s.storage_mode && !cloud::has_cloud_sign_in(s) && !s.cloud_bound;
}

std::string ShellController::scope_key() const {
    return session_scope_key(state_.session, state_.session.user_id);
}

SenderIdentity ShellController::identity() const { return sender_identity(state_.session, prefs_); }

// Builds one copy for a whole sequence of steps: the reduced session for the module views and the
// full one for the account panel. Each view therefore gets the same values, even if `state_`
// changes while the steps run.
SessionPush ShellController::session_push() const {
    SessionPush p;
    p.view.role = role();
    p.view.scope_key = scope_key();
    p.view.identity = identity();
    p.view.storage_mode = state_.session.storage_mode;
    p.view.signed_in = cloud::has_cloud_sign_in(state_.session);
    p.view.account_email = state_.session.user_email;
    p.session = state_.session;
    return p;
}

StepWarning ShellController::warner() {
    // The callback holds `this`, so it must not outlive the controller. The steps call it before
    // they return and do not keep it.
    return [this](const std::string& text) { warn(text); };
}

void ShellController::start(int viewport_width) {
    // Session and preferences come before anything else, since role(), identity() and signed_out()
    // below depend on them.
    state_.session = services_.load_session();
    prefs_ = services_.load_ui_prefs();
    const UserRole r = role();

    // The first loads of the views, in the order they are created.
    views_.dashboard->reload_view();
    views_.procurement->reload_view();
    // A role without the finance right does not start this load at all, rather than having its
    // result hidden later.
    if (finance_permissions_for_role(r).can_view) views_.finance->reload_view();
    views_.catalog->reload_view();
    views_.inventory->reload_view();
    views_.customers->reload_view();
    views_.cloud_panel_port->refresh_cloud_sync_status();
    if (cloud::is_cloud_admin_or_manager(state_.session)) views_.cloud_panel_port->load_cloud_staff_list();
    views_.settings_port->refresh_database_file_info();
    views_.settings->reload_view();

    run_startup_role_steps(views_, session_push());

    // There is no earlier layout to keep at start-up, so a single limit in the middle of the 1160
    // to 1200 band decides. At 1170 the window starts compact, and update_viewport_width then
    // leaves it so until it is wider than 1200.
    const bool narrow = viewport_width < 1180;
    state_.sidebar_collapsed = narrow;
    state_.sidebar_collapsed_previous = narrow;
    state_.compact_layout = narrow;
    // Online without a sign-in starts on the account panel, the one place where the user can go
    // on.
    state_.active_tab = signed_out() ? kCloudPanelTab : kDashboardTab;
    state_.active_section = shell_tab_section(state_.active_tab);
    state_.group_expanded = default_group_expansion(r);
    state_.group_last_tab = default_group_last_tabs(r);
    // The starting point for the ticks: apply_cloud_status_tick treats a run as new only when the
    // count differs from this one.
    state_.last_sync_seq = services_.completed_sync_runs();
    state_.realtime_connected = services_.realtime_connected();
    state_.sync_status = services_.read_cloud_sync_status();

    // The starting module goes through the gate like any other opening.
    switch_shell_tab(state_.active_tab);

    services_.ensure_realtime_worker();
    // The listener is also switched off explicitly when the session is Offline or signed out, and
    // only a live session asks for a first pull.
    const bool live = cloud::is_cloud_online_mode(state_.session) && cloud::has_cloud_sign_in(state_.session);
    services_.set_realtime_listener(live);
    if (live) services_.schedule_cloud_auto_sync();
}

// ---------------------------------------------------------------------------
// Navigation

void ShellController::set_active_tab_quietly(ShellTab tab) {
    // Must come before `active_tab` is overwritten at the end. Opening the tab that is already
    // current leaves the epoch alone.
    if (tab != state_.active_tab) state_.tab_epoch = bump_epoch(state_.tab_epoch);
    // A tab outside the groups leaves both the open groups and the remembered tabs as they were.
    const auto [child, group] = shell_tab_group(tab);
    if (child) {
        state_.group_expanded[group] = true;
        // The builder belongs to the quotation list.
        state_.group_last_tab[group] = tab == kBuilderShellTab ? kQuoteListShellTab : tab;
    }
    state_.active_section = shell_tab_section(tab);
    state_.active_tab = tab;
}

// Asks no gate and no question about unsaved settings; callers must have settled both. The state
// changes before the view is called, so if the quotations report their new tab during the switch,
// on_quotes_tab_changed finds it already active and does not redraw again.
void ShellController::switch_shell_tab(ShellTab tab) {
    set_active_tab_quietly(tab);
    run_tab_step(views_, tab);
    refresh_nav_counts();
    ui_.rerender();
}

void ShellController::open_unsaved_settings_dialog(PendingShellNavigation pending) {
    // Stored before the dialog opens, so that any answer finds its destination.
    state_.pending_navigation = std::move(pending);
    state_.dialog = ShellDialog::UnsavedSettings;
    ui_.open_dialog(ShellDialog::UnsavedSettings);
}

void ShellController::open_shell_tab(ShellTab tab) {
    const TabNavigation nav = decide_tab_navigation(role(), tab, signed_out(), state_.active_tab);
    switch (nav.kind) {
        case TabNavigation::Kind::SignInFirst:
            warn(nav.message);
            // The message may come without a tab, in which case the user stays on the current one.
            if (nav.tab) switch_shell_tab(*nav.tab);
            return;
        case TabNavigation::Kind::Refused:
            warn(nav.message);
            return;
        case TabNavigation::Kind::Switch: break;
    }
    // The gate may name another tab than the one asked for, and the check for unsaved settings
    // must judge that final target. A move that stays in the settings section asks nothing.
    const ShellTab target = nav.tab.value_or(tab);
    if (state_.active_section == kSettingsSection && shell_tab_section(target) != kSettingsSection &&
        settings_dirty()) {
        open_unsaved_settings_dialog({PendingShellNavigation::Kind::OpenTab, target, {}});
        return;
    }
    switch_shell_tab(target);
}

void ShellController::open_shell_section(std::uint8_t section) {
    // Groups and sections are numbered differently: finance is section 3 and group 3, but
    // inventory is section 5 and group 2. With 11 as the last inventory tab, section 5 opens tab
    // 11.
    const auto& last = state_.group_last_tab;
    ShellTab tab = 0;
    switch (section) {
        case 1: tab = last[0]; break;
        case 2: tab = last[1]; break;
        case 3: tab = last[3]; break;
        case 5: tab = last[2]; break;
        case 4: tab = 17; break;
        case 6: tab = 18; break;
        case 7: tab = kCloudPanelTab; break;
        case 8:
            // The accountant's read-only company profile lies on the settings tab.
            if (permissions().can_view_company_profile) {
                open_shell_tab(kSettingsTab);
                return;
            }
            tab = kSettingsTab;
            break;
        default: tab = 0; break;
    }
    // The remembered tab is adjusted to the role before the gate sees it, so a stored 5 becomes 7
    // for a role that may not process sourcing. If nothing in the section is open to the role, the
    // request becomes one for the dashboard, unlike in open_sidebar_group.
    open_shell_tab(fallback_shell_tab(tab, role()));
}

void ShellController::open_sidebar_group(std::uint8_t group) {
    if (group >= kSidebarGroupCount) return;
    if (signed_out()) {
        warn(kSignInBeforeNavigationMessage);
        switch_shell_tab(kCloudPanelTab);
        return;
    }
    ShellTab tab = fallback_shell_tab(state_.group_last_tab[group], role());
    // A group the role may not open at all is refused with the gate's reason
    // rather than quietly landing on the dashboard.
    if (tab == kDashboardTab) tab = state_.group_last_tab[group];
    // The sidebar is opened and drawn before the tab is asked for, so the group stays open to view
    // even when the gate refuses the tab or the unsaved-settings dialog steps in.
    if (state_.sidebar_collapsed) set_sidebar_collapsed(false);
    state_.group_expanded[group] = true;
    ui_.rerender();
    open_shell_tab(tab);
}

void ShellController::click_sidebar_group(std::uint8_t group) {
    if (group >= kSidebarGroupCount) return;
    // An open group closes only while the sidebar is expanded. In a collapsed sidebar the flag may
    // still be set from before, and the click then opens the group instead.
    if (state_.group_expanded[group] && !state_.sidebar_collapsed) {
        state_.group_expanded[group] = false;
        ui_.rerender();
        return;
    }
    open_sidebar_group(group);
}

void ShellController::start_new_quote_from_shell() {
    if (signed_out()) {
        warn("Vui lòng đăng nhập Zarem Cloud hoặc chuyển sang Chế độ Offline trước khi tạo báo giá.");
        // Already on the account panel, a second switch would only navigate it again and restart
        // the count load.
        if (state_.active_tab != kCloudPanelTab) switch_shell_tab(kCloudPanelTab);
        return;
    }
    if (!permissions().can_create_quote) {
        warn(fmt::format("Vai trò {} chỉ có quyền xem báo giá.", user_role_label(role())));
        return;
    }
    if (state_.active_section == kSettingsSection && settings_dirty()) {
        // The sign-in and the right to create were checked above, so carry_out opens the builder
        // directly. It does not read the tab given here for this kind.
        open_unsaved_settings_dialog({PendingShellNavigation::Kind::NewQuote, kBuilderShellTab, {}});
        return;
    }
    open_builder_for_new_quote();
}

// Sets the active tab by hand rather than through switch_shell_tab, whose step would navigate the
// quotations to the builder tab; here start_new_quote does the opening. The group's remembered tab
// stays as it was.
void ShellController::open_builder_for_new_quote() {
    if (state_.active_tab != kBuilderShellTab) state_.tab_epoch = bump_epoch(state_.tab_epoch);
    state_.group_expanded[0] = true;
    state_.active_section = 1;
    state_.active_tab = kBuilderShellTab;
    // The reload goes first, so that it does not come after the new quotation has been started.
    views_.quotes->reload_view();
    views_.quotes_port->start_new_quote();
    ui_.rerender();
}

void ShellController::open_route_guarded(const ShellRoute& route) {
    // The company profile is exempt because it lies on the settings tab: the user does not leave
    // the form, and open_shell_route keeps a form with edits.
    if (state_.active_section == kSettingsSection && route.kind != RK::CompanyProfile && settings_dirty()) {
        open_unsaved_settings_dialog({PendingShellNavigation::Kind::Route, 0, route});
        return;
    }
    open_shell_route(route);
}

// Works in three stages: the sign-in, the role gate for the kind, then the state change and the
// call to the view. A refusal returns before set_active_tab_quietly, so the user stays on the
// current tab with a warning.
void ShellController::open_shell_route(const ShellRoute& route) {
    if (signed_out() && route.kind != RK::CloudPanel) {
        warn(kSignInBeforeNavigationMessage);
        if (state_.active_tab != kCloudPanelTab) switch_shell_tab(kCloudPanelTab);
        return;
    }
    // These two need no role check and no link data, so they take the ordinary tab switch, which
    // also refreshes the counts and redraws.
    if (route.kind == RK::Dashboard || route.kind == RK::CloudPanel) {
        switch_shell_tab(shell_route_tab(route.kind));
        return;
    }

    const UserRole r = role();
    const ShellPermissions perms = shell_permissions_for_role(r);
    // Returns nothing, so that `return refuse(...)` can warn and leave in one statement.
    const auto refuse = [this](std::string_view text) { warn(std::string(text)); };
    constexpr const char* kFinanceRefusal =
        "Chỉ tài khoản Admin, Quản lý hoặc Kế toán mới có quyền truy cập ";

    ShellTab tab = shell_route_tab(route.kind);
    switch (route.kind) {
        case RK::NewQuoteForCustomer:
            if (!perms.can_create_quote)
                return refuse(fmt::format("Vai trò {} chỉ có quyền xem báo giá.", user_role_label(r)));
            break;
        case RK::NewDirectSalesOrder:
            if (r != UserRole::Admin && r != UserRole::Manager && r != UserRole::Sales)
                return refuse(
                    fmt::format("Vai trò {} không có quyền tạo Đơn hàng bán (SO).", user_role_label(r)));
            break;
        case RK::PriceRequest:
            // The right to request is tested first, so a role with both rights goes to the
            // quotations' sourcing tab, 4, and only a role that can merely process goes to
            // procurement, 5.
            if (perms.can_request_sourcing)
                tab = 4;
            else if (perms.can_process_sourcing)
                tab = 5;
            else
                return refuse("Tài khoản hiện tại không có quyền truy cập mục Hỏi giá sản phẩm.");
            break;
        case RK::SourcingInbox:
            if (!perms.can_process_sourcing)
                return refuse("Tài khoản hiện tại không có quyền xử lý Hỏi giá mua hàng.");
            break;
        case RK::Backorders:
            if (!perms.can_view_backorders)
                return refuse("Tài khoản hiện tại không có quyền truy cập mục Hàng thiếu cần mua.");
            break;
        case RK::PurchaseOrder:
            if (!perms.can_view_procurement)
                return refuse("Vai trò Kinh doanh không có quyền truy cập phân hệ Mua hàng.");
            break;
        case RK::Supplier:
            if (!perms.can_view_procurement)
                return refuse("Vai trò Kinh doanh không có quyền truy cập Nhà cung cấp.");
            break;
        case RK::StockLedger:
            if (!perms.can_view_stock_ledger)
                return refuse("Vai trò Kinh doanh không có quyền xem Sổ cái Xuất – Nhập – Tồn.");
            break;
        case RK::CashBook:
            if (!perms.can_view_finance)
                return refuse(std::string(kFinanceRefusal) + "phân hệ Tài chính & Công nợ.");
            break;
        case RK::Receivables:
            if (!perms.can_view_finance)
                return refuse(std::string(kFinanceRefusal) + "Công nợ Phải thu (AR).");
            break;
        case RK::Payables:
            if (!perms.can_view_finance)
                return refuse(std::string(kFinanceRefusal) + "Công nợ Phải trả (AP).");
            break;
        case RK::EInvoices:
            if (!perms.can_view_finance)
                return refuse(std::string(kFinanceRefusal) + "Bảng kê HĐĐT & Lãi gộp.");
            break;
        case RK::CompanyProfile:
            if (r != UserRole::Accountant && !perms.can_manage_settings)
                return refuse(
                    "Chỉ tài khoản Admin, Quản lý hoặc Kế toán mới có quyền xem thông tin Cài đặt công ty.");
            break;
        default: break;
    }

    // Only the state moves here. run_tab_step is left out because the switch below gives the view
    // a call of its own with the link's search and record.
    set_active_tab_quietly(tab);
    const ModuleViews& v = views_;
    // A deep link into a view with tabs.
    auto link = [&route](auto tab, std::optional<std::int64_t> id, bool flag) {
        // `search` is set even when the route's text is empty. That marks a deep link, for which
        // the view drops its filters and reloads; a plain tab switch leaves it unset.
        return Navigation{.tab = tab, .search = route.search, .record_id = id, .flag = flag};
    };
    switch (route.kind) {
        case RK::OpenQuote:
            v.quotes->reload_view();
            v.quotes_port->open_quote_in_builder(route.id.value_or(0));
            break;
        case RK::NewQuoteForCustomer: run_quote_builder_request_step(v, route.id, warner()); break;
        case RK::QuoteList: v.quotes_port->show_quote_list(route.preset, route.search); break;
        case RK::ExpiringQuotes: v.quotes_port->show_expiring_quotes(); break;
        case RK::SalesOrders:
            // The flag is derived here from the status filter: only the awaiting-deposit status
            // sets it, as on_dashboard_event does for its flagged sales orders.
            v.quotes->navigate(link(QuotesTab::SalesOrders, route.id, route.status_filter == kAwaitingDepositStatus));
            break;
        case RK::NewDirectSalesOrder:
            // The list is read before the dialog opens on top of it.
            v.quotes_port->reload_sales_order_list();
            v.quotes_port->open_blank_standalone_so_dialog(route.id);
            break;
        case RK::PriceRequest:
            // Reads the tab chosen by the gate above, so the view that is called is the one that
            // has just become active.
            if (tab == 4)
                v.quotes->navigate(link(QuotesTab::Sourcing, std::nullopt, false));
            else
                v.procurement->navigate(link(ProcurementTab::Sourcing, std::nullopt, false));
            break;
        case RK::SourcingInbox: v.procurement->navigate(link(ProcurementTab::Sourcing, std::nullopt, false)); break;
        case RK::Backorders: v.procurement->navigate(link(ProcurementTab::Backorders, std::nullopt, false)); break;
        case RK::PurchaseOrder: v.procurement->navigate(link(ProcurementTab::PurchaseOrders, route.id, false)); break;
        case RK::Supplier: v.procurement->navigate(link(ProcurementTab::Suppliers, route.id, false)); break;
        case RK::Stock: v.inventory->navigate(link(InventoryTab::Stock, std::nullopt, route.flag)); break;
        case RK::StockLedger: v.inventory->navigate(link(InventoryTab::Ledger, std::nullopt, false)); break;
        case RK::DeliveryNote: {
            Navigation n = link(InventoryTab::DeliveryNotes, route.id, false);
            // A delivery note is the one link with two records: its own id and that of the sales
            // order it belongs to.
            n.parent_id = route.secondary_id;
            v.inventory->navigate(n);
            break;
        }
        case RK::RmaTicket: v.inventory->navigate(link(InventoryTab::Returns, route.id, false)); break;
        case RK::CashBook: v.finance->navigate(link(FinanceTab::CashBook, std::nullopt, false)); break;
        case RK::Receivables: v.finance->navigate(link(FinanceTab::Receivables, route.id, route.flag)); break;
        case RK::Payables: v.finance->navigate(link(FinanceTab::Payables, route.id, route.flag)); break;
        case RK::EInvoices: v.finance->navigate(link(FinanceTab::EInvoices, std::nullopt, route.flag)); break;
        case RK::Catalog: v.catalog->navigate({.search = route.search}); break;
        case RK::Customers:
            // A role that may not see receivables still gets the customers with search and record,
            // but the receivables flag is dropped instead of the link being refused.
            v.customers->navigate({.search = route.search,
                                   .record_id = route.id,
                                   .flag = route.flag && customer_permissions_for_role(r).can_view_receivables});
            break;
        case RK::CompanyProfile:
            // Unsaved edits can be present here, as open_route_guarded lets this kind through
            // without asking. The reload is then skipped to keep them.
            if (!settings_dirty()) v.settings->reload_view();
            break;
        default: break;
    }
    refresh_nav_counts();
    ui_.rerender();
}

void ShellController::reload_active_section() {
    run_reload_section_step(views_, state_.active_section, warner());
    refresh_nav_counts();
    ui_.rerender();
}

void ShellController::refresh_nav_counts() {
    // Raised before the load starts, so that a load begun earlier belongs to an older number.
    ++state_.nav_generation;
    ui_.start_nav_count_load(role(), scope_key(), signed_out());
}

void ShellController::reload_quick_jump_index() {
    ++state_.quick_jump_generation;
    ui_.reload_quick_jump_index();
}

void ShellController::open_quick_jump() {
    if (first_launch()) return;
    ui_.open_quick_jump();
}

// ---------------------------------------------------------------------------
// Sidebar layout

void ShellController::set_sidebar_collapsed(bool collapsed) {
    // Without this return a repeated call would overwrite the previous state with the current one
    // and move the epoch although nothing changed.
    if (collapsed == state_.sidebar_collapsed) return;
    state_.sidebar_collapsed_previous = state_.sidebar_collapsed;
    state_.sidebar_collapsed = collapsed;
    state_.sidebar_epoch = bump_epoch(state_.sidebar_epoch);
}

void ShellController::toggle_sidebar() {
    set_sidebar_collapsed(!state_.sidebar_collapsed);
    ui_.rerender();
}

void ShellController::update_viewport_width(int width) {
    const bool compact = compact_layout_for_width(state_.compact_layout, width);
    // The sidebar follows the width only when the layout itself changes. A user who expands it in
    // a 1100 wide window keeps it expanded when the window shrinks to 1050.
    if (compact == state_.compact_layout) return;
    state_.compact_layout = compact;
    set_sidebar_collapsed(compact);
    ui_.rerender();
}

// ---------------------------------------------------------------------------
// Unsaved-settings dialog

void ShellController::close_dialog() {
    state_.dialog = ShellDialog::None;
    // This clears the destination, so a caller that still needs it must copy it first.
    state_.pending_navigation.reset();
    ui_.close_dialog();
}

void ShellController::carry_out(const PendingShellNavigation& pending) {
    // A tab or a new quotation passed its gates before the dialog opened and is carried out at
    // once. A route was parked before any gate, so it goes through open_shell_route, which checks
    // the sign-in and the role now.
    switch (pending.kind) {
        case PendingShellNavigation::Kind::OpenTab: switch_shell_tab(pending.tab); break;
        case PendingShellNavigation::Kind::NewQuote: open_builder_for_new_quote(); break;
        case PendingShellNavigation::Kind::Route: open_shell_route(pending.route); break;
    }
}

void ShellController::settings_save_and_leave() {
    // An answer that arrives when this dialog is not the open one is ignored.
    if (state_.dialog != ShellDialog::UnsavedSettings) return;
    views_.settings_port->save_settings_if_allowed();
    // A save that did not start (the settings view said why) keeps the user here.
    if (!views_.settings_port->settings_database_task_running()) return;
    // A running task is taken as the sign that the save began; leaving does not wait for it to
    // end. The destination is copied because close_dialog resets it.
    const auto pending = state_.pending_navigation;
    close_dialog();
    if (pending) carry_out(*pending);
}

void ShellController::settings_discard_and_leave() {
    if (state_.dialog != ShellDialog::UnsavedSettings) return;
    // Reading the stored settings back is what discards the edits, so it has to happen before the
    // user is moved on.
    views_.settings->reload_view();
    const auto pending = state_.pending_navigation;
    close_dialog();
    if (pending) carry_out(*pending);
}

void ShellController::settings_stay() {
    if (state_.dialog != ShellDialog::UnsavedSettings) return;
    close_dialog();
}

// ---------------------------------------------------------------------------
// Listeners

void ShellController::on_quotes_tab_changed(std::uint8_t quotes_tab) {
    // The quotations count their tabs from 0 and the shell from 1: the builder, 1 there, is tab 2
    // here.
    const ShellTab tab = static_cast<ShellTab>(quotes_tab + 1);
    if (tab > 4) return;
    state_.group_last_tab[0] = tab;
    // The view has already changed its tab, so only the shell's state follows and no step is run.
    // While another section is shown, just the remembered tab changes, and the user is not pulled
    // away.
    if (state_.active_section == 1 && state_.active_tab != tab) {
        state_.tab_epoch = bump_epoch(state_.tab_epoch);
        state_.active_tab = tab;
        state_.group_expanded[0] = true;
        ui_.rerender();
    }
}

void ShellController::on_dashboard_event(const DashboardEvent& e) {
    using K = DashboardEvent::Kind;
    switch (e.kind) {
        case K::OpenQuote:
            // Like every deep link: the sign-in gate and the unsaved-settings guard apply.
            open_route_guarded(ShellRoute::of(RK::OpenQuote, {}, e.id));
            break;
        case K::NewQuote: start_new_quote_from_shell(); break;
        case K::QuoteList:
            open_shell_tab(kQuoteListShellTab);
            // open_shell_tab may have refused, or may be waiting for an answer about unsaved
            // settings. The section check makes sure that the preset reaches the list only when
            // the quotations are really shown.
            if (state_.active_section == 1) views_.quotes_port->apply_quote_list_preset(255);
            break;
        case K::SalesOrders:
            if (e.flag) {
                ShellRoute route = ShellRoute::of(RK::SalesOrders);
                route.status_filter = std::string(kAwaitingDepositStatus);
                open_route_guarded(route);
            } else {
                open_shell_tab(3);
            }
            break;
        case K::PendingQuotes:
            open_shell_tab(kQuoteListShellTab);
            if (state_.active_section == 1) views_.quotes_port->apply_quote_list_preset(1);
            break;
        case K::ExpiringQuotes: open_route_guarded(ShellRoute::of(RK::ExpiringQuotes)); break;
        case K::ProcurementTab:
            // Only a purchase order with a record becomes a deep link. Anything else is a plain
            // tab, with the index held to 3: index 1 opens tab 6, and index 9 opens tab 8, the
            // last of procurement.
            if (e.index == 2 && e.id > 0)
                open_route_guarded(ShellRoute::of(RK::PurchaseOrder, e.search, e.id));
            else
                open_shell_tab(static_cast<ShellTab>(5 + std::min<std::uint8_t>(e.index, 3)));
            break;
        case K::Catalog: open_shell_tab(17); break;
        case K::WarehouseLink: {
            ShellRoute route;
            // Index 0 and any number above 3 lead to the stock tab, the only case that passes the
            // flag on.
            switch (e.index) {
                case 1: route.kind = RK::StockLedger; break;
                case 2: route.kind = RK::DeliveryNote; break;
                case 3: route.kind = RK::RmaTicket; break;
                default:
                    route.kind = RK::Stock;
                    route.flag = e.flag;
                    break;
            }
            open_route_guarded(route);
            break;
        }
        case K::FinanceTab: {
            // The cash book, index 0, has no link data and is opened as tab 13. An index above 3
            // is held to 3 and opens tab 16 without the flag; 1 to 3 become deep links that carry
            // it.
            if (e.index == 0 || e.index > 3) {
                open_shell_tab(static_cast<ShellTab>(13 + std::min<std::uint8_t>(e.index, 3)));
                break;
            }
            ShellRoute route;
            route.kind = e.index == 1 ? RK::Receivables : e.index == 2 ? RK::Payables : RK::EInvoices;
            route.flag = e.flag;
            open_route_guarded(route);
            break;
        }
        case K::Customers:
            open_shell_tab(18);
            // As with the quotation presets, the flag is sent only if the customers section was
            // really reached.
            if (state_.active_section == 6) views_.customers->navigate({.flag = e.flag});
            break;
    }
}

void ShellController::on_cloud_panel_event(const CloudPanelEvent& e) {
    using K = CloudPanelEvent::Kind;
    switch (e.kind) {
        case K::OpenPanel: open_shell_tab(kCloudPanelTab); break;
        // Replaced data makes the views' filters and contents stale, so the working views are
        // reset. CountsChanged below refreshes the index and the counts but leaves the open
        // screens alone.
        case K::DataReloaded:
            reload_quick_jump_index();
            refresh_nav_counts();
            run_reset_all_steps(views_);
            ui_.rerender();
            break;
        case K::CountsChanged:
            reload_quick_jump_index();
            refresh_nav_counts();
            ui_.rerender();
            break;
        case K::SwitchStorageMode: request_storage_mode(e.mode, true); break;
        case K::SyncFinished: apply_sync_finished(); break;
        case K::ModeRequest: request_storage_mode(e.mode, false); break;
        case K::NewSession: apply_new_session(e.session); break;
    }
}

void ShellController::on_settings_event(SettingsEvent e) {
    switch (e) {
        // Refused while a database task runs; unsaved settings are asked about first.
        case SettingsEvent::SwitchToOffline: request_storage_mode(StorageMode::Offline, false); break;
        case SettingsEvent::SwitchToOnline: request_storage_mode(StorageMode::Online, false); break;
        case SettingsEvent::BrandingChanged:
            ui_.reload_branding();
            refresh_nav_counts();
            break;
        // The working views are reset, but the settings view that sent the event is not, nor is
        // the account panel.
        case SettingsEvent::ResetAll:
            ui_.reload_branding();
            refresh_nav_counts();
            run_reset_all_steps(views_);
            ui_.rerender();
            break;
        case SettingsEvent::OpenCloudPanel: open_shell_tab(kCloudPanelTab); break;
    }
}

void ShellController::on_realtime_change() {
    // Someone else changed the shared data: the worker pulls it.
    if (cloud::is_cloud_online_mode(state_.session) && cloud::has_cloud_sign_in(state_.session))
        services_.schedule_cloud_auto_sync();
}

// ---------------------------------------------------------------------------
// Status refresh

void ShellController::reload_everything() {
    ui_.reload_branding();
    refresh_nav_counts();
    // Unsaved edits survive a synchronisation; nothing to say about it here.
    run_reload_all_steps(views_, {});
    ui_.rerender();
}

namespace {
// Used both to write the notice and to find it again when a later run succeeds. The two must stay
// identical, or an outage that is over would remain in the list as still going on.
constexpr const char* kFailedSyncPrefix = "Đồng bộ Cloud thất bại: ";
}  // namespace

std::string failed_sync_notice_text(const std::string& error) { return kFailedSyncPrefix + error; }

// Runs in a fixed order: pending notices first, then the signed-out exit, then either the finished
// run or a change of error, and last the timer for a quiet pull. `tick` belongs to the caller and
// counts the ticks since the last run or scheduled pull.
void ShellController::apply_cloud_status_tick(const ShellSyncStatus& s, std::uint64_t runs, bool realtime,
                                              std::uint32_t& tick) {
    // Codes an automatic run changed reach the user whatever else the tick
    // does: a code already sent to a customer is no longer the document's.
    // They are kept in the cloud panel's list as well: the user whose
    // window was behind would never see the toast.
    if (auto codes = services_.take_unannounced_renumberings(); !codes.empty()) {
        const std::string text = cloud::format_renumbered_codes_notice(codes);
        // Another user signing in here later must not read them.
        services_.keep_cloud_notice(text, false, state_.session.user_id);
        ui_.notify(ShellNotice::Warning, text);
    }
    // So does an edit of this user's that a run could not keep, in the list
    // for the user who made it: it names what he typed, which nothing else
    // holds any more.
    for (const cloud::UnkeptEditNotice& n : services_.take_unkept_edit_notices()) {
        services_.keep_cloud_notice(n.text, false, n.user_id);
        // A notice for another user goes into that user's list only; the toast is for the person
        // who is signed in now.
        if (n.user_id == state_.session.user_id) ui_.notify(ShellNotice::Warning, n.text);
    }
    // So do the rows it could not take, once per set, until a run takes them.
    if (SetAsideRows rows = services_.take_unannounced_set_aside_rows(); !rows.empty()) {
        cloud::CloudSyncSummary summary;
        // The rows are put into an otherwise empty summary, so that the formatter for sync
        // summaries can word them.
        summary.set_aside_rows = std::move(rows);
        if (auto text = cloud::format_cloud_sync_set_aside_rows(summary)) ui_.notify(ShellNotice::Warning, *text);
    }
    if (!cloud::is_cloud_online_mode(state_.session) || !cloud::has_cloud_sign_in(state_.session)) {
        // The run count is followed even while signed out, so that runs finished in this time are
        // not taken for new ones after the next sign-in.
        state_.last_sync_seq = runs;
        if (state_.realtime_connected) {
            state_.realtime_connected = false;
            ui_.rerender();
        }
        tick = 0;
        return;
    }

    // The previous reading is kept because `sync_status` is overwritten below, while the error
    // checks further down still compare old with new.
    const ShellSyncStatus old = state_.sync_status;
    bool panel_differs = false;
    // The detailed comparison is made only while the account panel is on screen; elsewhere there
    // is nothing to redraw. It has to come before the new values are stored.
    if (state_.active_section == kCloudPanelSection) {
        panel_differs = old.running != s.running || old.pending != s.pending || old.last_error != s.last_error ||
                        old.last_success_at != s.last_success_at || old.completed_runs != s.completed_runs ||
                        old.last_outcome != s.last_outcome || old.last_push_outcome != s.last_push_outcome ||
                        state_.realtime_connected != realtime;
    }
    const bool realtime_changed = state_.realtime_connected != realtime;
    state_.sync_status = s;
    state_.realtime_connected = realtime;

    // A changed count means that at least one run has finished since the last tick. The timer
    // restarts, as that run has just pulled.
    if (runs != state_.last_sync_seq) {
        state_.last_sync_seq = runs;
        tick = 0;
        // A run got through: an outage kept in the panel's list is over, and
        // it no longer reads as one still going on.
        if (!s.last_error && cloud::has_cloud_sign_in(state_.session))
            services_.settle_cloud_failure_notices(kFailedSyncPrefix, state_.session.user_id);
        views_.cloud_panel_port->refresh_cloud_sync_status();
        // A changed session takes this path instead of reload_everything; only the branding is
        // read again here.
        if (reconcile_session_from_disk()) {
            if (cloud::has_cloud_sign_in(state_.session)) state_.sync_seen = true;
            // The run that settled the session also pulled the company's
            // name and logo.
            ui_.reload_branding();
        } else {
            const auto& sum = s.summary;
            // A missing summary counts as having brought something, since nothing proves the
            // opposite. Only an empty summary together with both outcomes at 0 means a run without
            // effect.
            const bool brought_something =
                !s.has_summary || sum != cloud::CloudSyncSummary{} || s.last_outcome != 0 ||
                s.last_push_outcome != 0;
            if (brought_something) {
                state_.sync_seen = true;
                reload_everything();
            } else if (!state_.sync_seen) {
                // The first run after a sign-in shows the user's data once,
                // whatever it brought.
                state_.sync_seen = true;
                reload_everything();
            } else if (state_.active_section == kCloudPanelSection) {
                // A run without effect leaves the views' data valid, so only the panel's status
                // needs drawing.
                views_.cloud_panel_port->redraw_cloud_panel();
            }
        }
    } else {
        const bool new_error = s.last_error && s.last_error != old.last_error;
        // Catches a retry that fails with the same text, which a comparison of the errors alone
        // would miss. If the last tick saw error X with a run going and this one sees X with none,
        // the retry has ended; on the next tick `old.running` is false, so it is not reported
        // twice.
        const bool same_error_run_ended = s.last_error && s.last_error == old.last_error && old.running && !s.running;
        if (new_error || same_error_run_ended) {
            // The session is read again before the notice is written, because the failed run may
            // have signed the user out; the check below then leaves the notice out.
            const bool changed = reconcile_session_from_disk();
            // The status row forgets a failure as soon as a run gets
            // through; the panel's list keeps it until the user has read
            // it, whichever run it was (a retry of the same failure adds
            // nothing while the first is unread). A run that found the
            // account locked signed it out and keeps its own notice.
            if (cloud::has_cloud_sign_in(state_.session)) {
                services_.keep_cloud_notice(failed_sync_notice_text(*s.last_error), true, state_.session.user_id);
                if (state_.active_section == kCloudPanelSection) views_.cloud_panel_port->redraw_cloud_panel();
            }
            if (panel_differs && !changed) views_.cloud_panel_port->redraw_cloud_panel();
        } else if (panel_differs) {
            views_.cloud_panel_port->redraw_cloud_panel();
        }
    }
    // The connection state can change without any run or error, so it asks for its own redraw.
    if (realtime_changed) ui_.rerender();

    // A quiet installation pulls on its own now and then: a change signal
    // the channel lost (a dropped frame, a reconnect) costs at most a minute.
    ++tick;
    // Tested with >= because the channel may come up or go down between two ticks and leave the
    // count already past the other limit. The count restarts even though the pull is only
    // scheduled, so a slow run is not asked for again on each tick.
    if ((realtime && tick >= kRealtimeQuietPullTicks) || (!realtime && tick >= kPollingPullTicks)) {
        tick = 0;
        services_.schedule_cloud_auto_sync();
    }
}

}  // namespace zarem::app
