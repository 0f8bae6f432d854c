#include "ui/app/module_view_factory.h"

#include <algorithm>

namespace zarem::app {

bool module_view_port_set(const ModuleViews& p, ModuleView view) {
    switch (view) {
        case ModuleView::Dashboard: return p.dashboard != nullptr;
        case ModuleView::Quotes: return p.quotes != nullptr;
        case ModuleView::Procurement: return p.procurement != nullptr;
        case ModuleView::Finance: return p.finance != nullptr;
        case ModuleView::Catalog: return p.catalog != nullptr;
        case ModuleView::Inventory: return p.inventory != nullptr;
        case ModuleView::Customers: return p.customers != nullptr;
        case ModuleView::CloudPanel: return p.cloud_panel != nullptr;
        case ModuleView::Settings: return p.settings != nullptr;
    }
    return false;
}

LazyModuleView::LazyModuleView(ModuleView view, ModuleViewFactory factory, QWidget* parent,
                               std::function<void(QWidget*)> built)
    : view_(view), factory_(std::move(factory)), parent_(parent), on_built_(std::move(built)) {}

QWidget* LazyModuleView::ensure_built() {
    if (built_) return widget_;
    BuiltModuleView made = factory_(parent_.data());
    built_ = true;
    widget_ = made.widget;
    ports_ = made.ports;
    factory_ = nullptr;
    if (on_built_) on_built_(widget_);
    // What the shell said while the view did not exist, in the order it
    // said it. The list is taken first: a played call may call back.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [kind, call] : pending) call(ports_);
    return widget_;
}

void LazyModuleView::pass(std::string_view kind, Call call) {
    if (built_) {
        call(ports_);
        return;
    }
    std::erase_if(pending_, [kind](const auto& p) { return p.first == kind; });
    pending_.emplace_back(kind, std::move(call));
}

void LazyModuleView::open(const Call& call) {
    ensure_built();
    call(ports_);
}

void LazyModuleView::if_built(const Call& call) {
    if (built_) call(ports_);
}

// --- DashboardPort
void LazyModuleView::reload_dashboard_data() {
    pass("reload_dashboard_data", [](const ModuleViews& p) { p.dashboard->reload_dashboard_data(); });
}
void LazyModuleView::refresh_dashboard() {
    pass("refresh_dashboard", [](const ModuleViews& p) { p.dashboard->refresh_dashboard(); });
}
void LazyModuleView::set_dashboard_user_role(UserRole role) {
    pass("set_dashboard_user_role", [role](const ModuleViews& p) { p.dashboard->set_dashboard_user_role(role); });
}
void LazyModuleView::set_dashboard_user_id(const std::string& key) {
    pass("set_dashboard_user_id", [key](const ModuleViews& p) { p.dashboard->set_dashboard_user_id(key); });
}

// --- QuotesPort
void LazyModuleView::set_quotes_view_tab(std::uint8_t tab) {
    open([tab](const ModuleViews& p) { p.quotes->set_quotes_view_tab(tab); });
}
void LazyModuleView::reload_quotes_view_data() {
    pass("reload_quotes_view_data", [](const ModuleViews& p) { p.quotes->reload_quotes_view_data(); });
}
void LazyModuleView::open_quote_in_builder(std::int64_t id) {
    open([id](const ModuleViews& p) { p.quotes->open_quote_in_builder(id); });
}
void LazyModuleView::request_quote_builder_open(std::optional<std::int64_t> id) {
    open([id](const ModuleViews& p) { p.quotes->request_quote_builder_open(id); });
}
void LazyModuleView::start_new_quote() {
    open([](const ModuleViews& p) { p.quotes->start_new_quote(); });
}
void LazyModuleView::show_quote_list(std::uint8_t code, const std::string& search) {
    open([code, search](const ModuleViews& p) { p.quotes->show_quote_list(code, search); });
}
void LazyModuleView::show_expiring_quotes() {
    open([](const ModuleViews& p) { p.quotes->show_expiring_quotes(); });
}
void LazyModuleView::apply_quote_list_preset(std::uint8_t code) {
    open([code](const ModuleViews& p) { p.quotes->apply_quote_list_preset(code); });
}
void LazyModuleView::show_sales_orders(const std::string& search, const std::optional<std::string>& status,
                                       std::optional<std::int64_t> id) {
    open([search, status, id](const ModuleViews& p) { p.quotes->show_sales_orders(search, status, id); });
}
void LazyModuleView::reload_sales_order_list() {
    pass("reload_sales_order_list", [](const ModuleViews& p) { p.quotes->reload_sales_order_list(); });
}
void LazyModuleView::open_blank_standalone_so_dialog(std::optional<std::int64_t> id) {
    open([id](const ModuleViews& p) { p.quotes->open_blank_standalone_so_dialog(id); });
}
void LazyModuleView::show_sourcing_requests(const std::string& search) {
    open([search](const ModuleViews& p) { p.quotes->show_sourcing_requests(search); });
}
void LazyModuleView::reload_sourcing_request_list() {
    pass("reload_sourcing_request_list", [](const ModuleViews& p) { p.quotes->reload_sourcing_request_list(); });
}
void LazyModuleView::set_quotes_view_role(UserRole role) {
    quotes_role_ = role;
    pass("set_quotes_view_role", [role](const ModuleViews& p) { p.quotes->set_quotes_view_role(role); });
}
void LazyModuleView::set_quotes_view_current_user(const std::string& id, const std::string& name,
                                                  const std::string& email, const std::string& phone) {
    pass("set_quotes_view_current_user", [id, name, email, phone](const ModuleViews& p) {
        p.quotes->set_quotes_view_current_user(id, name, email, phone);
    });
}
void LazyModuleView::reset_quotes_view() {
    pass("reset_quotes_view", [](const ModuleViews& p) { p.quotes->reset_quotes_view(); });
}
UserRole LazyModuleView::quotes_view_role() const {
    // Until it exists the view would hold the role last pushed to it.
    return built_ ? ports_.quotes->quotes_view_role() : quotes_role_;
}
void LazyModuleView::focus_quotes_search() {
    if_built([](const ModuleViews& p) { p.quotes->focus_quotes_search(); });
}
void LazyModuleView::save_open_quote_status() {
    if_built([](const ModuleViews& p) { p.quotes->save_open_quote_status(); });
}

// --- ProcurementPort
void LazyModuleView::set_procurement_tab(std::uint8_t tab) {
    open([tab](const ModuleViews& p) { p.procurement->set_procurement_tab(tab); });
}
void LazyModuleView::reload_procurement_data() {
    pass("reload_procurement_data", [](const ModuleViews& p) { p.procurement->reload_procurement_data(); });
}
void LazyModuleView::navigate_procurement_view(std::uint8_t tab, const std::string& search,
                                               std::optional<std::int64_t> id) {
    open([tab, search, id](const ModuleViews& p) { p.procurement->navigate_procurement_view(tab, search, id); });
}
void LazyModuleView::reset_procurement_filters() {
    pass("reset_procurement_filters", [](const ModuleViews& p) { p.procurement->reset_procurement_filters(); });
}
void LazyModuleView::apply_procurement_user_role(UserRole role) {
    pass("apply_procurement_user_role",
         [role](const ModuleViews& p) { p.procurement->apply_procurement_user_role(role); });
}
void LazyModuleView::focus_procurement_search() {
    if_built([](const ModuleViews& p) { p.procurement->focus_procurement_search(); });
}

// --- FinancePort
void LazyModuleView::set_finance_tab(std::uint8_t tab) {
    open([tab](const ModuleViews& p) { p.finance->set_finance_tab(tab); });
}
void LazyModuleView::open_finance_tab_for_partner(std::uint8_t tab, const std::string& search,
                                                  std::optional<std::int64_t> id, bool flag) {
    open([tab, search, id, flag](const ModuleViews& p) {
        p.finance->open_finance_tab_for_partner(tab, search, id, flag);
    });
}
void LazyModuleView::reload_finance_data() {
    pass("reload_finance_data", [](const ModuleViews& p) { p.finance->reload_finance_data(); });
}
void LazyModuleView::reset_finance_view() {
    pass("reset_finance_view", [](const ModuleViews& p) { p.finance->reset_finance_view(); });
}
void LazyModuleView::set_finance_user_role(UserRole role) {
    pass("set_finance_user_role", [role](const ModuleViews& p) { p.finance->set_finance_user_role(role); });
}
void LazyModuleView::set_finance_session_texts(const std::string& id, const std::string& name,
                                               const std::string& email) {
    pass("set_finance_session_texts",
         [id, name, email](const ModuleViews& p) { p.finance->set_finance_session_texts(id, name, email); });
}
void LazyModuleView::focus_finance_search() {
    if_built([](const ModuleViews& p) { p.finance->focus_finance_search(); });
}

// --- CatalogPort
void LazyModuleView::reload_catalog_items() {
    pass("reload_catalog_items", [](const ModuleViews& p) { p.catalog->reload_catalog_items(); });
}
void LazyModuleView::reset_catalog_filters() {
    pass("reset_catalog_filters", [](const ModuleViews& p) { p.catalog->reset_catalog_filters(); });
}
void LazyModuleView::apply_catalog_user_role(UserRole role) {
    pass("apply_catalog_user_role", [role](const ModuleViews& p) { p.catalog->apply_catalog_user_role(role); });
}
void LazyModuleView::show_catalog_search(const std::string& search) {
    open([search](const ModuleViews& p) { p.catalog->show_catalog_search(search); });
}
void LazyModuleView::focus_catalog_search() {
    if_built([](const ModuleViews& p) { p.catalog->focus_catalog_search(); });
}

// --- InventoryPort
void LazyModuleView::switch_inventory_tab(std::uint8_t tab) {
    open([tab](const ModuleViews& p) { p.inventory->switch_inventory_tab(tab); });
}
void LazyModuleView::navigate_inventory_view(std::uint8_t tab, const std::string& search,
                                             std::optional<std::int64_t> first, std::optional<std::int64_t> second,
                                             bool flag) {
    open([tab, search, first, second, flag](const ModuleViews& p) {
        p.inventory->navigate_inventory_view(tab, search, first, second, flag);
    });
}
void LazyModuleView::reload_inventory_view() {
    pass("reload_inventory_view", [](const ModuleViews& p) { p.inventory->reload_inventory_view(); });
}
void LazyModuleView::reset_and_reload_inventory_view() {
    pass("reset_and_reload_inventory_view",
         [](const ModuleViews& p) { p.inventory->reset_and_reload_inventory_view(); });
}
void LazyModuleView::set_inventory_view_role(UserRole role) {
    pass("set_inventory_view_role", [role](const ModuleViews& p) { p.inventory->set_inventory_view_role(role); });
}
void LazyModuleView::set_inventory_scope_user(const std::string& key) {
    pass("set_inventory_scope_user", [key](const ModuleViews& p) { p.inventory->set_inventory_scope_user(key); });
}
void LazyModuleView::focus_inventory_search() {
    if_built([](const ModuleViews& p) { p.inventory->focus_inventory_search(); });
}

// --- CustomersPort
void LazyModuleView::reload_customer_list() {
    pass("reload_customer_list", [](const ModuleViews& p) { p.customers->reload_customer_list(); });
}
void LazyModuleView::reset_customer_filters() {
    pass("reset_customer_filters", [](const ModuleViews& p) { p.customers->reset_customer_filters(); });
}
void LazyModuleView::set_customer_ar_filter(bool on) {
    pass("set_customer_ar_filter", [on](const ModuleViews& p) { p.customers->set_customer_ar_filter(on); });
}
void LazyModuleView::apply_customers_user_role(UserRole role) {
    pass("apply_customers_user_role",
         [role](const ModuleViews& p) { p.customers->apply_customers_user_role(role); });
}
void LazyModuleView::set_customers_session_user(const std::string& key, const std::string& name,
                                                const std::string& email) {
    pass("set_customers_session_user",
         [key, name, email](const ModuleViews& p) { p.customers->set_customers_session_user(key, name, email); });
}
void LazyModuleView::show_customers(const std::string& search, bool ar, std::optional<std::int64_t> id) {
    open([search, ar, id](const ModuleViews& p) { p.customers->show_customers(search, ar, id); });
}
void LazyModuleView::focus_customers_search() {
    if_built([](const ModuleViews& p) { p.customers->focus_customers_search(); });
}

// --- CloudPanelPort
void LazyModuleView::refresh_cloud_panel_on_open() {
    open([](const ModuleViews& p) { p.cloud_panel->refresh_cloud_panel_on_open(); });
}
void LazyModuleView::apply_session_to_cloud_panel(const cloud::CloudSession& session) {
    pass("apply_session_to_cloud_panel",
         [session](const ModuleViews& p) { p.cloud_panel->apply_session_to_cloud_panel(session); });
}
void LazyModuleView::refresh_cloud_sync_status() {
    pass("refresh_cloud_sync_status", [](const ModuleViews& p) { p.cloud_panel->refresh_cloud_sync_status(); });
}
void LazyModuleView::load_cloud_staff_list() {
    pass("load_cloud_staff_list", [](const ModuleViews& p) { p.cloud_panel->load_cloud_staff_list(); });
}
void LazyModuleView::redraw_cloud_panel() {
    pass("redraw_cloud_panel", [](const ModuleViews& p) { p.cloud_panel->redraw_cloud_panel(); });
}

// --- SettingsPort
void LazyModuleView::reload_settings_data() {
    pass("reload_settings_data", [](const ModuleViews& p) { p.settings->reload_settings_data(); });
}
void LazyModuleView::refresh_database_file_info() {
    pass("refresh_database_file_info", [](const ModuleViews& p) { p.settings->refresh_database_file_info(); });
}
void LazyModuleView::set_settings_user_role(UserRole role) {
    pass("set_settings_user_role", [role](const ModuleViews& p) { p.settings->set_settings_user_role(role); });
}
void LazyModuleView::set_settings_session_state(std::uint8_t mode, std::uint8_t signed_in,
                                                const std::string& email) {
    pass("set_settings_session_state", [mode, signed_in, email](const ModuleViews& p) {
        p.settings->set_settings_session_state(mode, signed_in, email);
    });
}
void LazyModuleView::save_settings_if_allowed() {
    if_built([](const ModuleViews& p) { p.settings->save_settings_if_allowed(); });
}
// A view never made holds no edits and runs no task.
bool LazyModuleView::settings_have_unsaved_changes() const {
    return built_ && ports_.settings->settings_have_unsaved_changes();
}
bool LazyModuleView::settings_database_task_running() const {
    return built_ && ports_.settings->settings_database_task_running();
}

}  // namespace zarem::app
