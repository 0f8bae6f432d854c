#include "ui/app/shell_actions.h"

#include <fmt/format.h>

#include "models/permissions.h"

namespace zarem::app {

void run_startup_role_steps(const ModuleViews& v, const SessionPush& p) {
    v.dashboard->set_dashboard_user_role(p.role);
    v.dashboard->set_dashboard_user_id(p.scope_key);
    v.quotes->set_quotes_view_role(p.role);
    v.quotes->set_quotes_view_current_user(p.identity.user_id, p.identity.full_name, p.identity.email,
                                           p.identity.phone);
    v.finance->set_finance_user_role(p.role);
    v.finance->set_finance_session_texts(p.identity.user_id, p.identity.full_name, p.identity.email);
    v.catalog->apply_catalog_user_role(p.role);
    v.inventory->set_inventory_view_role(p.role);
    v.inventory->set_inventory_scope_user(p.scope_key);
    v.customers->apply_customers_user_role(p.role);
    v.customers->set_customers_session_user(p.scope_key, p.identity.full_name, p.identity.email);
    v.settings->set_settings_user_role(p.role);
    v.settings->set_settings_session_state(p.settings_mode, p.settings_signed_in, p.settings_email);
}

namespace {

// Role and identity of every view but the account panel and the settings,
// each followed by its reset when `reset` holds.
void push_roles(const ModuleViews& v, const SessionPush& p, bool reset) {
    v.dashboard->set_dashboard_user_role(p.role);
    v.dashboard->set_dashboard_user_id(p.scope_key);
    if (reset) v.dashboard->refresh_dashboard();

    // The quotations take the user id, not the scope key: the id is written
    // into new quotations as their creator.
    v.quotes->set_quotes_view_role(p.role);
    v.quotes->set_quotes_view_current_user(p.identity.user_id, p.identity.full_name, p.identity.email,
                                           p.identity.phone);
    if (reset) v.quotes->reset_quotes_view();

    v.procurement->apply_procurement_user_role(p.role);
    if (reset) v.procurement->reset_procurement_filters();

    v.finance->set_finance_user_role(p.role);
    v.finance->set_finance_session_texts(p.identity.user_id, p.identity.full_name, p.identity.email);
    if (reset) v.finance->reset_finance_view();

    v.catalog->apply_catalog_user_role(p.role);
    if (reset) v.catalog->reset_catalog_filters();

    v.inventory->set_inventory_view_role(p.role);
    v.inventory->set_inventory_scope_user(p.scope_key);
    if (reset) v.inventory->reset_and_reload_inventory_view();

    v.customers->apply_customers_user_role(p.role);
    v.customers->set_customers_session_user(p.scope_key, p.identity.full_name, p.identity.email);
    if (reset) v.customers->reset_customer_filters();
}

}  // namespace

void run_session_change_steps(const ModuleViews& v, const SessionPush& p) {
    push_roles(v, p, true);
    v.cloud_panel->apply_session_to_cloud_panel(p.session);
    v.settings->set_settings_user_role(p.role);
    v.settings->set_settings_session_state(p.settings_mode, p.settings_signed_in, p.settings_email);
    v.settings->reload_settings_data();
}

void run_new_session_steps(const ModuleViews& v, const SessionPush& p, bool reset, const StepWarning& warn) {
    push_roles(v, p, reset);
    v.cloud_panel->apply_session_to_cloud_panel(p.session);
    const bool dirty = v.settings->settings_have_unsaved_changes();
    v.settings->set_settings_user_role(p.role);
    v.settings->set_settings_session_state(p.settings_mode, p.settings_signed_in, p.settings_email);
    if (reset || !dirty) v.settings->reload_settings_data();
    if (reset && dirty && warn)
        warn("Đã tải lại Cài đặt theo phiên mới — các thay đổi chưa lưu của phiên trước đã được bỏ qua.");
}

void run_reset_all_steps(const ModuleViews& v) {
    v.dashboard->refresh_dashboard();
    v.quotes->reset_quotes_view();
    v.procurement->reset_procurement_filters();
    v.finance->reset_finance_view();
    v.catalog->reset_catalog_filters();
    v.inventory->reset_and_reload_inventory_view();
    v.customers->reset_customer_filters();
}

void run_reload_all_steps(const ModuleViews& v, const StepWarning& warn) {
    v.dashboard->reload_dashboard_data();
    v.quotes->reload_quotes_view_data();
    v.procurement->reload_procurement_data();
    v.finance->reload_finance_data();
    v.catalog->reload_catalog_items();
    v.inventory->reload_inventory_view();
    v.customers->reload_customer_list();
    if (!v.settings->settings_have_unsaved_changes())
        v.settings->reload_settings_data();
    else if (warn)
        warn("Cài đặt đang có thay đổi chưa lưu — giữ nguyên biểu mẫu để tránh mất dữ liệu.");
}

void run_tab_step(const ModuleViews& v, ShellTab tab) {
    if (tab == 0) {
        v.dashboard->reload_dashboard_data();
    } else if (tab <= 4) {
        v.quotes->set_quotes_view_tab(static_cast<std::uint8_t>(tab - 1));
    } else if (tab <= 8) {
        v.procurement->set_procurement_tab(static_cast<std::uint8_t>(tab - 5));
        v.procurement->reload_procurement_data();
    } else if (tab <= 12) {
        v.inventory->switch_inventory_tab(static_cast<std::uint8_t>(tab - 9));
    } else if (tab <= 16) {
        v.finance->set_finance_tab(static_cast<std::uint8_t>(tab - 13));
    } else if (tab == 17) {
        v.catalog->reload_catalog_items();
    } else if (tab == 18) {
        v.customers->reload_customer_list();
    } else if (tab == 19) {
        v.cloud_panel->refresh_cloud_panel_on_open();
    } else if (tab == 20) {
        // Edits in progress are the user's; the stored settings must not
        // overwrite them.
        if (!v.settings->settings_have_unsaved_changes()) v.settings->reload_settings_data();
    }
}

void run_reload_section_step(const ModuleViews& v, std::uint8_t section, const StepWarning& warn) {
    switch (section) {
        case 0: v.dashboard->reload_dashboard_data(); break;
        case 1: v.quotes->reload_quotes_view_data(); break;
        case 2: v.procurement->reload_procurement_data(); break;
        case 3: v.finance->reload_finance_data(); break;
        case 4: v.catalog->reload_catalog_items(); break;
        case 5: v.inventory->reload_inventory_view(); break;
        case 6: v.customers->reload_customer_list(); break;
        case 7: v.cloud_panel->refresh_cloud_panel_on_open(); break;
        case 8:
            if (!v.settings->settings_have_unsaved_changes())
                v.settings->reload_settings_data();
            else if (warn)
                warn("Cài đặt đang có thay đổi chưa lưu — nhấn Ctrl+S để lưu hoặc bấm \"Hoàn tác\".");
            break;
        default: break;
    }
}

void run_quote_builder_request_step(const ModuleViews& v, std::optional<std::int64_t> customer_id,
                                    const StepWarning& warn) {
    v.quotes->reload_quotes_view_data();
    const UserRole role = v.quotes->quotes_view_role();
    if (quote_builder_permissions_for_role(role).can_edit_quote) {
        v.quotes->request_quote_builder_open(customer_id);
    } else if (warn) {
        warn(fmt::format("Vai trò {}, chỉ có quyền xem và xuất báo giá.", user_role_label(role)));
    }
}

bool run_focus_search_step(const ModuleViews& v, std::uint8_t section) {
    switch (section) {
        case 1: v.quotes->focus_quotes_search(); return true;
        case 2: v.procurement->focus_procurement_search(); return true;
        case 3: v.finance->focus_finance_search(); return true;
        case 4: v.catalog->focus_catalog_search(); return true;
        case 5: v.inventory->focus_inventory_search(); return true;
        case 6: v.customers->focus_customers_search(); return true;
        default: return false;
    }
}

bool run_save_step(const ModuleViews& v, std::uint8_t section) {
    if (section == 1) {
        v.quotes->save_open_quote_status();
        return true;
    }
    if (section == 8) {
        v.settings->save_settings_if_allowed();
        return true;
    }
    return false;
}

}  // namespace zarem::app
