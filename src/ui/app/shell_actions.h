#pragma once
// What the shell asks of the nine module views, and the fixed sequences in
// which it asks. Each view sits behind a small port: the operations the
// shell calls on it, named as the view names them. The module views plug in
// by implementing their port; until a view exists, a placeholder stands in.
//
// The shell never reaches into a view: every situation (start-up, a session
// change, a new session from the account panel, a reset of every view, a
// reload after a synchronisation, a tab switch, a deep link, F5, the new
// quotation command, Ctrl+F and Ctrl+S) is one function below that calls the
// ports in the order the situation needs. Steps never fail: the views report
// their own errors.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/session.h"
#include "models/codes.h"

namespace zarem::app {

// Navigation tabs 0..20 and sections 0..8 (see models/permissions.h).
using ShellTab = std::uint8_t;

// The views in the order the shell creates them; the number is the view's
// section.
enum class ModuleView : std::uint8_t {
    Dashboard = 0,
    Quotes = 1,
    Procurement = 2,
    Finance = 3,
    Catalog = 4,
    Inventory = 5,
    Customers = 6,
    CloudPanel = 7,
    Settings = 8,
};
inline constexpr std::size_t kModuleViewCount = 9;

// ---------------------------------------------------------------------------
// Ports

class DashboardPort {
public:
    virtual ~DashboardPort() = default;
    virtual void reload_dashboard_data() = 0;
    virtual void refresh_dashboard() = 0;
    virtual void set_dashboard_user_role(UserRole role) = 0;
    virtual void set_dashboard_user_id(const std::string& scope_key) = 0;
};

class QuotesPort {
public:
    virtual ~QuotesPort() = default;
    // 0 quotation list, 1 builder, 2 sales orders, 3 sourcing requests.
    virtual void set_quotes_view_tab(std::uint8_t tab) = 0;
    virtual void reload_quotes_view_data() = 0;
    virtual void open_quote_in_builder(std::int64_t quote_id) = 0;
    // The builder opened for a new quotation of a customer (none: no customer).
    virtual void request_quote_builder_open(std::optional<std::int64_t> customer_id) = 0;
    virtual void start_new_quote() = 0;
    // The quotation list tab with a preset (a shell status code, 255 none)
    // and a search text, filtered and reloaded.
    virtual void show_quote_list(std::uint8_t status_code, const std::string& search) = 0;
    // The quotation list with the fixed preset of quotations about to expire.
    virtual void show_expiring_quotes() = 0;
    virtual void apply_quote_list_preset(std::uint8_t status_code) = 0;
    // The sales-order tab with a search text and status filter; with an id
    // the order's detail dialog opens.
    virtual void show_sales_orders(const std::string& search, const std::optional<std::string>& status,
                                   std::optional<std::int64_t> order_id) = 0;
    virtual void reload_sales_order_list() = 0;
    virtual void open_blank_standalone_so_dialog(std::optional<std::int64_t> customer_id) = 0;
    // The sourcing tab with a search text, reloaded.
    virtual void show_sourcing_requests(const std::string& search) = 0;
    virtual void reload_sourcing_request_list() = 0;
    virtual void set_quotes_view_role(UserRole role) = 0;
    virtual void set_quotes_view_current_user(const std::string& user_id, const std::string& name,
                                              const std::string& email, const std::string& phone) = 0;
    virtual void reset_quotes_view() = 0;
    // The role the view holds (the builder request checks it).
    virtual UserRole quotes_view_role() const = 0;
    // Ctrl+F: the current tab's search input, or on the builder the catalog
    // picker when the open quotation may be edited.
    virtual void focus_quotes_search() = 0;
    // Ctrl+S: saves the open quotation under its status (builder tab, editable,
    // no status change running; the view checks).
    virtual void save_open_quote_status() = 0;
};

class ProcurementPort {
public:
    virtual ~ProcurementPort() = default;
    // 0 sourcing requests, 1 backorders, 2 purchase orders, 3 suppliers.
    virtual void set_procurement_tab(std::uint8_t tab) = 0;
    virtual void reload_procurement_data() = 0;
    virtual void navigate_procurement_view(std::uint8_t tab, const std::string& search,
                                           std::optional<std::int64_t> record_id) = 0;
    virtual void reset_procurement_filters() = 0;
    virtual void apply_procurement_user_role(UserRole role) = 0;
    virtual void focus_procurement_search() = 0;
};

class FinancePort {
public:
    virtual ~FinancePort() = default;
    // 0 cash book, 1 receivables, 2 payables, 3 e-invoice list.
    virtual void set_finance_tab(std::uint8_t tab) = 0;
    virtual void open_finance_tab_for_partner(std::uint8_t tab, const std::string& search,
                                              std::optional<std::int64_t> partner_id, bool flag) = 0;
    virtual void reload_finance_data() = 0;
    virtual void reset_finance_view() = 0;
    virtual void set_finance_user_role(UserRole role) = 0;
    virtual void set_finance_session_texts(const std::string& user_id, const std::string& name,
                                           const std::string& email) = 0;
    virtual void focus_finance_search() = 0;
};

class CatalogPort {
public:
    virtual ~CatalogPort() = default;
    virtual void reload_catalog_items() = 0;
    virtual void reset_catalog_filters() = 0;
    virtual void apply_catalog_user_role(UserRole role) = 0;
    // Selection and filters cleared, the search text set, reloaded.
    virtual void show_catalog_search(const std::string& search) = 0;
    virtual void focus_catalog_search() = 0;
};

class InventoryPort {
public:
    virtual ~InventoryPort() = default;
    // 0 stock, 1 ledger, 2 delivery notes, 3 returns and warranty.
    virtual void switch_inventory_tab(std::uint8_t tab) = 0;
    virtual void navigate_inventory_view(std::uint8_t tab, const std::string& search,
                                         std::optional<std::int64_t> first_ref,
                                         std::optional<std::int64_t> second_ref, bool flag) = 0;
    virtual void reload_inventory_view() = 0;
    virtual void reset_and_reload_inventory_view() = 0;
    virtual void set_inventory_view_role(UserRole role) = 0;
    // The session's scope key, which scopes the view's loads (never a search text).
    virtual void set_inventory_scope_user(const std::string& scope_key) = 0;
    virtual void focus_inventory_search() = 0;
};

class CustomersPort {
public:
    virtual ~CustomersPort() = default;
    virtual void reload_customer_list() = 0;
    virtual void reset_customer_filters() = 0;
    virtual void set_customer_ar_filter(bool on) = 0;
    virtual void apply_customers_user_role(UserRole role) = 0;
    virtual void set_customers_session_user(const std::string& user_key, const std::string& name,
                                            const std::string& email) = 0;
    // The filter mode, the search text and a reload; with an id the
    // customer's dialog opens.
    virtual void show_customers(const std::string& search, bool receivables_filter,
                                std::optional<std::int64_t> customer_id) = 0;
    virtual void focus_customers_search() = 0;
};

class CloudPanelPort {
public:
    virtual ~CloudPanelPort() = default;
    virtual void refresh_cloud_panel_on_open() = 0;
    virtual void apply_session_to_cloud_panel(const cloud::CloudSession& session) = 0;
    virtual void refresh_cloud_sync_status() = 0;
    virtual void load_cloud_staff_list() = 0;
    virtual void redraw_cloud_panel() = 0;
};

class SettingsPort {
public:
    virtual ~SettingsPort() = default;
    virtual void reload_settings_data() = 0;
    virtual void refresh_database_file_info() = 0;
    virtual void set_settings_user_role(UserRole role) = 0;
    // Storage mode byte (0 Offline, 1 Online, 2 unchosen), signed-in byte, e-mail.
    virtual void set_settings_session_state(std::uint8_t mode, std::uint8_t signed_in,
                                            const std::string& email) = 0;
    virtual void save_settings_if_allowed() = 0;
    virtual bool settings_have_unsaved_changes() const = 0;
    virtual bool settings_database_task_running() const = 0;
};

// The nine views, each behind its port (none may be null).
struct ModuleViews {
    DashboardPort* dashboard = nullptr;
    QuotesPort* quotes = nullptr;
    ProcurementPort* procurement = nullptr;
    FinancePort* finance = nullptr;
    CatalogPort* catalog = nullptr;
    InventoryPort* inventory = nullptr;
    CustomersPort* customers = nullptr;
    CloudPanelPort* cloud_panel = nullptr;
    SettingsPort* settings = nullptr;
};

// ---------------------------------------------------------------------------
// What the steps hand to the views

// Who works: the user id (empty unless Online and signed in), full name,
// e-mail and phone; without a sign-in the names come from the sender
// profile of the UI preferences.
struct SenderIdentity {
    std::string user_id;
    std::string full_name;
    std::string email;
    std::string phone;
    bool operator==(const SenderIdentity&) const = default;
};

struct SessionPush {
    UserRole role = UserRole::Admin;
    // The session scope key: the user id Online and signed in,
    // "__online_signed_out__" Online without a sign-in, empty Offline.
    std::string scope_key;
    SenderIdentity identity;
    std::uint8_t settings_mode = 2;
    std::uint8_t settings_signed_in = 0;
    std::string settings_email;
    cloud::CloudSession session;
};

// Warnings some steps show themselves.
using StepWarning = std::function<void(const std::string& text)>;

// ---------------------------------------------------------------------------
// Steps per situation

// Start-up: dashboard, quotes, finance, catalog, inventory, customers,
// settings get their role and identity.
void run_startup_role_steps(const ModuleViews& views, const SessionPush& push);

// A changed session (the storage switch and a session re-read from disk):
// every view gets role and identity and is reset, the account panel the
// session, the settings are reloaded.
void run_session_change_steps(const ModuleViews& views, const SessionPush& push);

// A new session reported by the account panel: role and identity
// everywhere; views are reset only when the session really changed; the
// settings reload when it changed or when they hold no unsaved changes (a
// changed session reloads them all the same and warns).
void run_new_session_steps(const ModuleViews& views, const SessionPush& push, bool reset,
                           const StepWarning& warn);

// The settings view's reset notice: every view but the account panel and
// the settings is reset.
void run_reset_all_steps(const ModuleViews& views);

// After a synchronisation that brought changes: every view reloads; the
// settings only without unsaved changes (`warn` set: say so instead).
void run_reload_all_steps(const ModuleViews& views, const StepWarning& warn);

// The one step of a tab becoming current.
void run_tab_step(const ModuleViews& views, ShellTab tab);

// F5 and Ctrl+R: the current section's reload; with unsaved settings the
// settings only warn.
void run_reload_section_step(const ModuleViews& views, std::uint8_t section, const StepWarning& warn);

// The builder request of a deep link: the quotations reload; the builder
// opens only for a role that may edit quotations, else the view warns.
void run_quote_builder_request_step(const ModuleViews& views, std::optional<std::int64_t> customer_id,
                                    const StepWarning& warn);

// Ctrl+F in sections 1 to 6 (false for the other sections).
bool run_focus_search_step(const ModuleViews& views, std::uint8_t section);

// Ctrl+S in sections 1 and 8 (false for the other sections).
bool run_save_step(const ModuleViews& views, std::uint8_t section);

}  // namespace zarem::app
