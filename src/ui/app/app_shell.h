#pragma once
// AppShell: the root view of the main window ("app-shell-root"). It holds
// the nine module views (in the order dashboard, quotes, procurement,
// finance, catalog, inventory, customers, cloud panel, settings), the
// sidebar, the first-launch screen and the shell's dialogs, and carries out
// what the widget-free ShellController decides. Each view is made by its
// factory (module_view_factory.h) on its first visit; views that are not
// written yet are placeholders with the view's element id as object name,
// so a real view plugs in by replacing its entry in
// `default_module_view_factories`.
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "ui/app/module_view_factory.h"
#include "ui/app/quick_jump.h"
#include "ui/app/shell_controller.h"

class QDialog;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QHBoxLayout;
class QVBoxLayout;
class QStackedLayout;
class QStackedWidget;

namespace zarem::app {

class FirstLaunchScreen;
class QuickJumpDialog;
class ShellLoads;
class ShellShortcutFilter;
class ShellSidebar;
class ShellStatusPoller;

// A stand-in for a module view that is not built yet: it takes every
// operation of every port, remembers the calls and shows the view's name
// and the tab it was asked for.
class PlaceholderModuleView : public QWidget,
                              public ModuleViewPort,
                              public QuotesPort,
                              public CloudPanelPort,
                              public SettingsPort {
    Q_OBJECT
public:
    PlaceholderModuleView(ModuleView view, QWidget* parent = nullptr);

    ModuleView view() const { return view_; }
    // The operations called so far, by the view's names for them
    // ("navigate_procurement_view(2,PO-1,5)").
    const std::vector<std::string>& calls() const { return calls_; }
    // The shell tab the view shows (its sidebar label is drawn).
    void show_tab_label(ShellTab tab);

    // ModuleViewPort
    void reload_view() override;
    void reset_view() override;
    void apply_session(const ModuleSession& session) override;
    void navigate(const Navigation& navigation) override;
    void focus_search() override;
    // QuotesPort
    void open_quote_in_builder(std::int64_t quote_id) override;
    void request_quote_builder_open(std::optional<std::int64_t> customer_id) override;
    void start_new_quote() override;
    void show_quote_list(std::uint8_t status_code, const std::string& search) override;
    void show_expiring_quotes() override;
    void apply_quote_list_preset(std::uint8_t status_code) override;
    void reload_sales_order_list() override;
    void open_blank_standalone_so_dialog(std::optional<std::int64_t> customer_id) override;
    void reload_sourcing_request_list() override;
    UserRole quotes_view_role() const override { return role_; }
    void save_open_quote_status() override;
    // CloudPanelPort
    void apply_session_to_cloud_panel(const cloud::CloudSession& session) override;
    void refresh_cloud_sync_status() override;
    void load_cloud_staff_list() override;
    void redraw_cloud_panel() override;
    // SettingsPort
    void refresh_database_file_info() override;
    void save_settings_if_allowed() override;
    bool settings_have_unsaved_changes() const override { return false; }
    bool settings_database_task_running() const override { return false; }

private:
    void record(std::string call);
    void show_session_line();

    ModuleView view_;
    UserRole role_ = UserRole::Admin;
    std::vector<std::string> calls_;
    QLabel* tab_label_ = nullptr;
    QLabel* session_label_ = nullptr;
    cloud::CloudSession session_;
};

// The views of one shell: the widgets by ModuleView (null while a view is
// not built yet) and their ports.
struct ModuleViewSet {
    std::array<QWidget*, kModuleViewCount> widgets{};
    ModuleViews ports;
};

struct AppShellOptions {
    // Empty: the services of the running program for the shell's database.
    std::unique_ptr<ShellServices> services;
    // Set: every view made at once by this function, before the first paint.
    std::function<ModuleViewSet(QWidget* parent)> make_views;
    // Otherwise each view is made on its first visit, by its entry here or,
    // when that is empty, by `default_module_view_factories`.
    ModuleViewFactories factories;
    // Empty: the index from the shell's database.
    std::function<std::vector<QuickJumpEntry>(UserRole, const std::string& scope_key, bool procurement)>
        index_loader;
};

// The placeholder of `view`, behind its ports.
BuiltModuleView make_placeholder_module_view(ModuleView view, QWidget* parent);

// The factory of each view the program runs with: the quotations view over
// `database`, placeholders for the views not written yet. A view plugs in
// by setting its entry, e.g. `f[module_view_index(ModuleView::Dashboard)] = [database]
// (QWidget* parent) { ...; return BuiltModuleView{view, {.dashboard = view}}; }`.
// The shell wires a view's events (AppShell::wire_view_events) when it is made.
ModuleViewFactories default_module_view_factories(const db::SharedDatabase& database);

// Every default view made at once (tools and tests that want them all).
ModuleViewSet make_default_module_views(QWidget* parent, const db::SharedDatabase& database);

// The opacity a section's content fades in from when its tab changes.
inline constexpr double kSectionFadeStartOpacity = 0.6;

class AppShell : public QWidget, public ShellUi {
    Q_OBJECT
public:
    AppShell(db::SharedDatabase database, ShellLoads* loads, AppShellOptions options = {},
             QWidget* parent = nullptr);
    ~AppShell() override;

    // Construction of the root state (ShellController::start) and the first render.
    void start(int viewport_width);

    ShellController& controller() { return *controller_; }
    const ModuleViewSet& views() const { return views_; }
    // Whether the view has been made (views are made on their first visit).
    bool view_built(ModuleView view) const;
    // The sidebar, made on first need: the working layout's first render, or
    // this call (nothing of it is made while the first-launch chooser shows).
    ShellSidebar* sidebar() const { return ensure_sidebar(); }
    QStackedWidget* content() const { return content_; }
    // The first-launch chooser, made on first need (its first showing, or this call).
    FirstLaunchScreen* first_launch_screen() const { return ensure_first_launch(); }
    QuickJumpDialog* quick_jump_dialog() const;
    QDialog* shell_dialog() const;
    ShellStatusPoller* status_poller() const { return poller_; }
    // Renders run so far (tests).
    std::uint64_t renders() const { return renders_; }
    // Shows a banner of work under way over the foot of the module views
    // (the shell takes it): it floats there, moving nothing of the page the
    // user may be typing into, and follows the window's size and its own.
    void place_banner(QWidget* banner);

    // ShellUi
    void notify(ShellNotice kind, const std::string& text) override;
    void open_dialog(ShellDialog dialog) override;
    void close_dialog() override;
    void close_business_dialogs() override;
    void open_quick_jump() override;
    void start_nav_count_load(UserRole role, const std::string& scope_key, bool signed_out) override;
    void start_unsynced_count(std::uint64_t request) override;
    void reload_quick_jump_index() override;
    void reload_branding() override;
    void rerender() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* build_dialog(ShellDialog kind);
    // Connects a view's own events to the controller, once, when it is made.
    void wire_view_events(QWidget* view);
    void place_view(ModuleView view, QWidget* widget);
    QWidget* view_widget(std::size_t section);
    void fade_content_in();
    void place_floating_banner();

    db::SharedDatabase database_;
    QPointer<ShellLoads> loads_;
    std::unique_ptr<ShellServices> services_;
    // The index's part loaders for a role, a scope and the procurement flag.
    std::function<std::vector<QuickJumpPartLoader>(UserRole, const std::string&, bool)> index_parts_;
    ModuleViewSet views_;
    std::array<std::unique_ptr<LazyModuleView>, kModuleViewCount> lazy_views_;
    std::unique_ptr<ShellController> controller_;

    QStackedLayout* root_stack_ = nullptr;
    FirstLaunchScreen* ensure_first_launch() const;
    mutable FirstLaunchScreen* first_launch_ = nullptr;
    QWidget* working_ = nullptr;
    ShellSidebar* ensure_sidebar() const;
    QHBoxLayout* working_row_ = nullptr;
    mutable ShellSidebar* sidebar_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QVBoxLayout* content_column_ = nullptr;
    QPointer<QWidget> banner_;
    QPropertyAnimation* fade_ = nullptr;
    ShellShortcutFilter* shortcuts_ = nullptr;
    ShellStatusPoller* poller_ = nullptr;
    QPointer<QuickJumpDialog> quick_jump_;
    QPointer<QDialog> dialog_;
    QPointer<QWidget> filtered_window_;
    bool started_ = false;
    bool rendering_ = false;
    bool render_again_ = false;
    bool closing_dialog_ = false;
    std::uint64_t rendered_tab_epoch_ = 0;
    std::uint64_t renders_ = 0;
};

class MainWindow;
// Puts an AppShell into the main window's root in place of its placeholder
// and starts it.
AppShell* install_app_shell(MainWindow& window);

}  // namespace zarem::app
