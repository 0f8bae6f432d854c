/*
 * Checks that a table of ports holds what a module view needs, and stands in for a view until its
 * first use. The port methods take three routes: pass records a call until the view is made, open
 * makes the view first, and if_built drops the call when there is no view. They meet in
 * ensure_built, which runs the factory, stores the ports, lets the shell place the widget and then
 * plays the recorded calls. From then on built_ sends calls straight to ports_.
 */
#include "ui/app/module_view_factory.h"

#include <algorithm>

namespace zarem::app {

// The common port is required for each view; quotes, cloud panel and settings need their own port
// as well. A table with quotes_port set but no common quotes entry still gives false.
bool module_view_port_set(const ModuleViews& p, ModuleView view) {
    if (p.at(view) == nullptr) return false;
    switch (view) {
        case ModuleView::Quotes: return p.quotes_port != nullptr;
        case ModuleView::CloudPanel: return p.cloud_panel_port != nullptr;
        case ModuleView::Settings: return p.settings_port != nullptr;
        default: return true;
    }
}

LazyModuleView::LazyModuleView(ModuleView view, ModuleViewFactory factory, QWidget* parent,
                               std::function<void(QWidget*)> built)
    : view_(view), factory_(std::move(factory)), parent_(parent), on_built_(std::move(built)) {}

QWidget* LazyModuleView::ensure_built() {
    if (built_) return widget_;
    BuiltModuleView made = factory_(parent_.data());
    // Set before the callback and the replay, so a call that comes back in meanwhile goes to the
    // view instead of running the factory again.
    built_ = true;
    widget_ = made.widget;
    ports_ = made.ports;
    // The factory is not needed a second time; dropping it releases whatever it captured.
    factory_ = nullptr;
    if (on_built_) on_built_(widget_);
    // What the shell said while the view did not exist, in the order it
    // said it. The list is taken first: a played call may call back.
    auto pending = std::move(pending_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly. Nothing is added
    // to it from here on, because pass tests built_ first.
    pending_.clear();
    for (auto& [kind, call] : pending) call(ports_);
    return widget_;
}

void LazyModuleView::pass(std::string_view kind, Call call) {
    if (built_) {
        call(ports_);
        return;
    }
    // The earlier call is erased rather than overwritten in place, so the new one goes to the end:
    // apply_session A, reload_view, apply_session B plays as reload_view, then apply_session B.
    // The kind is stored as a view of its text, which must outlive the list, as string literals
    // do.
    std::erase_if(pending_, [kind](const auto& p) { return p.first == kind; });
    pending_.emplace_back(kind, std::move(call));
}

// Building plays the recorded calls first, so the view already has its last pushed session when
// this call reaches it.
void LazyModuleView::open(const Call& call) {
    ensure_built();
    call(ports_);
}

void LazyModuleView::if_built(const Call& call) {
    if (built_) call(ports_);
}

// Slots of other views stay untouched, so several holders can fill one table in turn.
void LazyModuleView::stand_in(ModuleViews& views) {
    views.at(view_) = this;
    if (view_ == ModuleView::Quotes) views.quotes_port = this;
    if (view_ == ModuleView::CloudPanel) views.cloud_panel_port = this;
    if (view_ == ModuleView::Settings) views.settings_port = this;
}

// --- ModuleViewPort
void LazyModuleView::reload_view() {
    pass("reload_view", [v = view_](const ModuleViews& p) { p.at(v)->reload_view(); });
}
void LazyModuleView::reset_view() {
    pass("reset_view", [v = view_](const ModuleViews& p) { p.at(v)->reset_view(); });
}
void LazyModuleView::apply_session(const ModuleSession& session) {
    // Kept beside the recorded call because quotes_view_role has to answer before the view exists.
    role_ = session.role;
    // The session is captured by value: the call may run long after the caller's object is gone.
    pass("apply_session", [v = view_, session](const ModuleViews& p) { p.at(v)->apply_session(session); });
}
void LazyModuleView::navigate(const Navigation& navigation) {
    open([v = view_, navigation](const ModuleViews& p) { p.at(v)->navigate(navigation); });
}
void LazyModuleView::focus_search() {
    if_built([v = view_](const ModuleViews& p) { p.at(v)->focus_search(); });
}

// --- QuotesPort
void LazyModuleView::open_quote_in_builder(std::int64_t id) {
    open([id](const ModuleViews& p) { p.quotes_port->open_quote_in_builder(id); });
}
void LazyModuleView::request_quote_builder_open(std::optional<std::int64_t> id) {
    open([id](const ModuleViews& p) { p.quotes_port->request_quote_builder_open(id); });
}
void LazyModuleView::start_new_quote() {
    open([](const ModuleViews& p) { p.quotes_port->start_new_quote(); });
}
void LazyModuleView::show_quote_list(std::uint8_t code, const std::string& search) {
    open([code, search](const ModuleViews& p) { p.quotes_port->show_quote_list(code, search); });
}
void LazyModuleView::show_expiring_quotes() {
    open([](const ModuleViews& p) { p.quotes_port->show_expiring_quotes(); });
}
void LazyModuleView::apply_quote_list_preset(std::uint8_t code) {
    open([code](const ModuleViews& p) { p.quotes_port->apply_quote_list_preset(code); });
}
// A reload does not build the view. It waits under its own kind, so it does not displace a pending
// sourcing reload.
void LazyModuleView::reload_sales_order_list() {
    pass("reload_sales_order_list", [](const ModuleViews& p) { p.quotes_port->reload_sales_order_list(); });
}
void LazyModuleView::open_blank_standalone_so_dialog(std::optional<std::int64_t> id) {
    open([id](const ModuleViews& p) { p.quotes_port->open_blank_standalone_so_dialog(id); });
}
void LazyModuleView::reload_sourcing_request_list() {
    pass("reload_sourcing_request_list", [](const ModuleViews& p) { p.quotes_port->reload_sourcing_request_list(); });
}
UserRole LazyModuleView::quotes_view_role() const {
    // Until it exists the view would hold the role last pushed to it.
    return built_ ? ports_.quotes_port->quotes_view_role() : role_;
}
void LazyModuleView::save_open_quote_status() {
    if_built([](const ModuleViews& p) { p.quotes_port->save_open_quote_status(); });
}

// --- CloudPanelPort
void LazyModuleView::apply_session_to_cloud_panel(const cloud::CloudSession& session) {
    pass("apply_session_to_cloud_panel",
         [session](const ModuleViews& p) { p.cloud_panel_port->apply_session_to_cloud_panel(session); });
}
void LazyModuleView::refresh_cloud_sync_status() {
    pass("refresh_cloud_sync_status", [](const ModuleViews& p) { p.cloud_panel_port->refresh_cloud_sync_status(); });
}
void LazyModuleView::load_cloud_staff_list() {
    pass("load_cloud_staff_list", [](const ModuleViews& p) { p.cloud_panel_port->load_cloud_staff_list(); });
}
void LazyModuleView::redraw_cloud_panel() {
    pass("redraw_cloud_panel", [](const ModuleViews& p) { p.cloud_panel_port->redraw_cloud_panel(); });
}

// --- SettingsPort
void LazyModuleView::refresh_database_file_info() {
    pass("refresh_database_file_info", [](const ModuleViews& p) { p.settings_port->refresh_database_file_info(); });
}
void LazyModuleView::save_settings_if_allowed() {
    if_built([](const ModuleViews& p) { p.settings_port->save_settings_if_allowed(); });
}
// A view never made holds no edits and runs no task.
bool LazyModuleView::settings_have_unsaved_changes() const {
    // built_ comes first because ports_ has no settings port to call before the build.
    return built_ && ports_.settings_port->settings_have_unsaved_changes();
}
bool LazyModuleView::settings_database_task_running() const {
    return built_ && ports_.settings_port->settings_database_task_running();
}

}  // namespace zarem::app
