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
// given parent) and, in `ports`, the ports of its own view (the common one,
// and its own where it has one); the other ports may stay empty.
struct BuiltModuleView {
    QWidget* widget = nullptr;
    ModuleViews ports;
};
using ModuleViewFactory = std::function<BuiltModuleView(QWidget* parent)>;
// One factory per module view, indexed by ModuleView.
using ModuleViewFactories = std::array<ModuleViewFactory, kModuleViewCount>;

constexpr std::size_t module_view_index(ModuleView view) { return static_cast<std::size_t>(view); }

// Whether `ports` holds the ports of `view`.
bool module_view_port_set(const ModuleViews& ports, ModuleView view);

class LazyModuleView final : public ModuleViewPort, public QuotesPort, public CloudPanelPort, public SettingsPort {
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
    // This holder in the place of its view among `views`.
    void stand_in(ModuleViews& views);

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
    UserRole quotes_view_role() const override;
    void save_open_quote_status() override;
    // CloudPanelPort
    void apply_session_to_cloud_panel(const cloud::CloudSession& session) override;
    void refresh_cloud_sync_status() override;
    void load_cloud_staff_list() override;
    void redraw_cloud_panel() override;
    // SettingsPort
    void refresh_database_file_info() override;
    void save_settings_if_allowed() override;
    bool settings_have_unsaved_changes() const override;
    bool settings_database_task_running() const override;

private:
    using Call = std::function<void(const ModuleViews&)>;
    // Built: the call goes to the view. Not yet: it is kept for the view,
    // replacing an earlier call of the same kind (`kind` is the port
    // operation's name), so only the latest session or load is played.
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
    UserRole role_ = UserRole::Admin;
};

}  // namespace zarem::app
