/*
 * Carries out the shell's fixed sequences of view calls, one function for each situation such as a
 * new session, a tab switch or a save key. The functions keep no state: each takes the set of
 * views, plus a session, a section or a warning callback where it needs one, and calls the ports
 * directly, in order. A view gets its session before it is reset, so that it reads its data again
 * under the new role and scope. Reloading the settings would replace the form, so most paths to it
 * first look for unsaved edits.
 */
#include "ui/app/shell_actions.h"

#include <fmt/format.h>

#include <array>

#include "models/permissions.h"

namespace zarem::app {

// Returns a reference to the pointer itself, so the non-const form can also plug a view in.
// Settings leaves the switch and shares the final return, which also answers for a number outside
// the enum.
ModuleViewPort*& ModuleViews::at(ModuleView view) {
    switch (view) {
        case ModuleView::Dashboard: return dashboard;
        case ModuleView::Quotes: return quotes;
        case ModuleView::Procurement: return procurement;
        case ModuleView::Finance: return finance;
        case ModuleView::Catalog: return catalog;
        case ModuleView::Inventory: return inventory;
        case ModuleView::Customers: return customers;
        case ModuleView::CloudPanel: return cloud_panel;
        case ModuleView::Settings: break;
    }
    return settings;
}

namespace {

constexpr auto kSettings = static_cast<std::uint8_t>(ModuleView::Settings);

// The views that hold records of the business, in the order the shell
// created them: all but the account panel and the settings.
constexpr std::array kWorkViews{ModuleView::Dashboard, ModuleView::Quotes,    ModuleView::Procurement,
                                ModuleView::Finance,   ModuleView::Catalog,   ModuleView::Inventory,
                                ModuleView::Customers};

// The settings reload only when they hold no edits the user still wants;
// otherwise `warn` says so, when set.
void reload_settings_unless_dirty(const ModuleViews& v, const StepWarning& warn, const char* text) {
    if (!v.settings_port->settings_have_unsaved_changes())
        v.settings->reload_view();
    else if (warn)
        warn(text);
}

}  // namespace

// Only hands the session over, without any reset or reload: ShellController::start has asked for
// the first loads before it calls this. The account panel is not called here.
void run_startup_role_steps(const ModuleViews& v, const SessionPush& p) {
    // The procurement view reads the stored session's role itself when it
    // is made.
    for (ModuleView view : kWorkViews)
        if (view != ModuleView::Procurement) v.at(view)->apply_session(p.view);
    v.settings->apply_session(p.view);
}

namespace {

// The session of every view but the account panel and the settings, each
// followed by its reset when `reset` holds.
void push_roles(const ModuleViews& v, const SessionPush& p, bool reset) {
    for (ModuleView view : kWorkViews) {
        v.at(view)->apply_session(p.view);
        if (reset) v.at(view)->reset_view();
    }
}

}  // namespace

// The settings are reloaded here even over unsaved edits, and without a warning.
void run_session_change_steps(const ModuleViews& v, const SessionPush& p) {
    push_roles(v, p, true);
    v.cloud_panel_port->apply_session_to_cloud_panel(p.session);
    v.settings->apply_session(p.view);
    v.settings->reload_view();
}

void run_new_session_steps(const ModuleViews& v, const SessionPush& p, bool reset, const StepWarning& warn) {
    push_roles(v, p, reset);
    v.cloud_panel_port->apply_session_to_cloud_panel(p.session);
    // Asked before apply_session, so that whatever the settings do with the new session cannot
    // change the answer used below.
    const bool dirty = v.settings_port->settings_have_unsaved_changes();
    v.settings->apply_session(p.view);
    // With `reset` the form is always reloaded, and the user is told if edits were lost. Without
    // it, a form with edits stays as it is and nothing is said.
    if (reset || !dirty) v.settings->reload_view();
    if (reset && dirty && warn)
        warn("Đã tải lại Cài đặt theo phiên mới — các thay đổi chưa lưu của phiên trước đã được bỏ qua.");
}

void run_reset_all_steps(const ModuleViews& v) {
    for (ModuleView view : kWorkViews) v.at(view)->reset_view();
}

void run_reload_all_steps(const ModuleViews& v, const StepWarning& warn) {
    for (ModuleView view : kWorkViews) v.at(view)->reload_view();
    reload_settings_unless_dirty(v, warn,
                                 "Cài đặt đang có thay đổi chưa lưu — giữ nguyên biểu mẫu để tránh mất dữ liệu.");
}

void run_tab_step(const ModuleViews& v, ShellTab tab) {
    // Turns a shell tab into the view's own tab number: tab 7 with first tab 5 gives 2,
    // PurchaseOrders.
    auto nth = [tab](ShellTab first) { return static_cast<std::uint8_t>(tab - first); };
    if (tab == 0) {
        v.dashboard->reload_view();
    } else if (tab <= 4) {
        v.quotes->navigate({.tab = static_cast<QuotesTab>(nth(1))});
    } else if (tab <= 8) {
        v.procurement->navigate({.tab = static_cast<ProcurementTab>(nth(5))});
        // Procurement is the one view with tabs that is told to reload after a plain tab switch;
        // the others are only navigated.
        v.procurement->reload_view();
    } else if (tab <= 12) {
        v.inventory->navigate({.tab = static_cast<InventoryTab>(nth(9))});
    } else if (tab <= 16) {
        v.finance->navigate({.tab = static_cast<FinanceTab>(nth(13))});
    } else if (tab == 17) {
        v.catalog->reload_view();
    } else if (tab == 18) {
        v.customers->reload_view();
    } else if (tab == 19) {
        v.cloud_panel->navigate({});
    } else if (tab == 20) {
        // Edits in progress are the user's; the stored settings must not
        // overwrite them.
        reload_settings_unless_dirty(v, {}, "");
    }
}

void run_reload_section_step(const ModuleViews& v, std::uint8_t section, const StepWarning& warn) {
    if (section < kSettings)
        v.at(static_cast<ModuleView>(section))->reload_view();
    else if (section == kSettings)
        reload_settings_unless_dirty(v, warn,
                                     "Cài đặt đang có thay đổi chưa lưu — nhấn Ctrl+S để lưu hoặc bấm \"Hoàn tác\".");
}

void run_quote_builder_request_step(const ModuleViews& v, std::optional<std::int64_t> customer_id,
                                    const StepWarning& warn) {
    v.quotes->reload_view();
    // The role comes from the quotations view itself, not from the shell's session.
    const UserRole role = v.quotes_port->quotes_view_role();
    if (quote_builder_permissions_for_role(role).can_edit_quote) {
        v.quotes_port->request_quote_builder_open(customer_id);
    } else if (warn) {
        warn(fmt::format("Vai trò {}, chỉ có quyền xem và xuất báo giá.", user_role_label(role)));
    }
}

bool run_focus_search_step(const ModuleViews& v, std::uint8_t section) {
    // This range also keeps the cast below within the enum.
    if (section < 1 || section > static_cast<std::uint8_t>(ModuleView::Customers)) return false;
    v.at(static_cast<ModuleView>(section))->focus_search();
    return true;
}

// True means that the section handles the key, not that something was saved: the ports return
// nothing.
bool run_save_step(const ModuleViews& v, std::uint8_t section) {
    if (section == 1) {
        v.quotes_port->save_open_quote_status();
        return true;
    }
    if (section == kSettings) {
        v.settings_port->save_settings_if_allowed();
        return true;
    }
    return false;
}

}  // namespace zarem::app
