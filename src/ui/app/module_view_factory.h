#pragma once
// Module views built on their first visit. Each view has a factory that
// makes its widget and hands back its port; until the shell needs the view
// (it is shown, or asked to open something), a LazyModuleView stands behind
// the port: it keeps what the shell pushed (role, identity, loads) and
// plays it to the view when the view is made, so a late view ends up as
// if it had been made at start-up. Only the start view is made before the
// first paint.
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "ui/app/shell_actions.h"

namespace zarem::app {

// What a view's factory hands back: the view's widget (parented to the
// given parent) and, in `ports`, the port of its own view; the other ports
// may stay empty.
struct BuiltModuleView {
    QWidget* widget = nullptr;
    ModuleViews ports;
};
using ModuleViewFactory = std::function<BuiltModuleView(QWidget* parent)>;
// One factory per module view, indexed by ModuleView.
using ModuleViewFactories = std::array<ModuleViewFactory, kModuleViewCount>;

constexpr std::size_t module_view_index(ModuleView view) { return static_cast<std::size_t>(view); }

// Whether `ports` holds the port of `view`.
bool module_view_port_set(const ModuleViews& ports, ModuleView view);

class LazyModuleView final : public DashboardPort,
                             public QuotesPort,
                             public ProcurementPort,
                             public FinancePort,
                             public CatalogPort,
                             public InventoryPort,
                             public CustomersPort,
                             public CloudPanelPort,
                             public SettingsPort {
public:
    // `built` runs once, right after the factory, before anything recorded
    // is played: the shell places the widget and wires its events there.
    LazyModuleView(ModuleView view, ModuleViewFactory factory, QWidget* parent,
                   std::function<void(QWidget*)> built);

    ModuleView view() const { return view_; }
    bool built() const { return built_; }
    // The view's widget, null until it is built.
    QWidget* widget() const { return widget_; }
    // Builds the view when not yet built; returns its widget.
    QWidget* ensure_built();

    // DashboardPort
    void reload_dashboard_data() override;
    void refresh_dashboard() override;
    void set_dashboard_user_role(UserRole role) override;
    void set_dashboard_user_id(const std::string& scope_key) override;
    // QuotesPort
    void set_quotes_view_tab(std::uint8_t tab) override;
    void reload_quotes_view_data() override;
    void open_quote_in_builder(std::int64_t quote_id) override;
    void request_quote_builder_open(std::optional<std::int64_t> customer_id) override;
    void start_new_quote() override;
    void show_quote_list(std::uint8_t status_code, const std::string& search) override;
    void show_expiring_quotes() override;
    void apply_quote_list_preset(std::uint8_t status_code) override;
    void show_sales_orders(const std::string& search, const std::optional<std::string>& status,
                           std::optional<std::int64_t> order_id) override;
    void reload_sales_order_list() override;
    void open_blank_standalone_so_dialog(std::optional<std::int64_t> customer_id) override;
    void show_sourcing_requests(const std::string& search) override;
    void reload_sourcing_request_list() override;
    void set_quotes_view_role(UserRole role) override;
    void set_quotes_view_current_user(const std::string& user_id, const std::string& name,
                                      const std::string& email, const std::string& phone) override;
    void reset_quotes_view() override;
    UserRole quotes_view_role() const override;
    void focus_quotes_search() override;
    void save_open_quote_status() override;
    // ProcurementPort
    void set_procurement_tab(std::uint8_t tab) override;
    void reload_procurement_data() override;
    void navigate_procurement_view(std::uint8_t tab, const std::string& search,
                                   std::optional<std::int64_t> record_id) override;
    void reset_procurement_filters() override;
    void apply_procurement_user_role(UserRole role) override;
    void focus_procurement_search() override;
    // FinancePort
    void set_finance_tab(std::uint8_t tab) override;
    void open_finance_tab_for_partner(std::uint8_t tab, const std::string& search,
                                      std::optional<std::int64_t> partner_id, bool flag) override;
    void reload_finance_data() override;
    void reset_finance_view() override;
    void set_finance_user_role(UserRole role) override;
    void set_finance_session_texts(const std::string& user_id, const std::string& name,
                                   const std::string& email) override;
    void focus_finance_search() override;
    // CatalogPort
    void reload_catalog_items() override;
    void reset_catalog_filters() override;
    void apply_catalog_user_role(UserRole role) override;
    void show_catalog_search(const std::string& search) override;
    void focus_catalog_search() override;
    // InventoryPort
    void switch_inventory_tab(std::uint8_t tab) override;
    void navigate_inventory_view(std::uint8_t tab, const std::string& search, std::optional<std::int64_t> first_ref,
                                 std::optional<std::int64_t> second_ref, bool flag) override;
    void reload_inventory_view() override;
    void reset_and_reload_inventory_view() override;
    void set_inventory_view_role(UserRole role) override;
    void set_inventory_scope_user(const std::string& scope_key) override;
    void focus_inventory_search() override;
    // CustomersPort
    void reload_customer_list() override;
    void reset_customer_filters() override;
    void set_customer_ar_filter(bool on) override;
    void apply_customers_user_role(UserRole role) override;
    void set_customers_session_user(const std::string& user_key, const std::string& name,
                                    const std::string& email) override;
    void show_customers(const std::string& search, bool receivables_filter,
                        std::optional<std::int64_t> customer_id) override;
    void focus_customers_search() override;
    // CloudPanelPort
    void refresh_cloud_panel_on_open() override;
    void apply_session_to_cloud_panel(const cloud::CloudSession& session) override;
    void refresh_cloud_sync_status() override;
    void load_cloud_staff_list() override;
    void redraw_cloud_panel() override;
    // SettingsPort
    void reload_settings_data() override;
    void refresh_database_file_info() override;
    void set_settings_user_role(UserRole role) override;
    void set_settings_session_state(std::uint8_t mode, std::uint8_t signed_in, const std::string& email) override;
    void save_settings_if_allowed() override;
    bool settings_have_unsaved_changes() const override;
    bool settings_database_task_running() const override;

private:
    using Call = std::function<void(const ModuleViews&)>;
    // Built: the call goes to the view. Not yet: it is kept for the view,
    // replacing an earlier call of the same kind (`kind` is the port
    // operation's name), so only the latest role or load is played.
    void pass(std::string_view kind, Call call);
    // Calls that show the view: it is built first.
    void open(const Call& call);
    // Calls that only mean something to a view the user works in.
    void if_built(const Call& call);

    ModuleView view_;
    ModuleViewFactory factory_;
    QPointer<QWidget> parent_;
    std::function<void(QWidget*)> on_built_;
    bool built_ = false;
    QWidget* widget_ = nullptr;
    ModuleViews ports_;
    std::vector<std::pair<std::string_view, Call>> pending_;
    UserRole quotes_role_ = UserRole::Admin;
};

}  // namespace zarem::app
