#pragma once
// The landing view ("dashboard-view"): the key figures and open work of the
// signed-in role over a chosen period, with the newest documents. It owns
// no business rule: the figures come from the background load, and every
// click only sends a navigation request to the shell, which checks it and
// opens the target view.
//
// The view keeps its widgets: a render updates texts in place and rebuilds
// only the to-do rows and the document rows (and the header, period line
// and cards when the role changes what they hold). Renders are queued, so a
// click never deletes the widget it is handled on.
#include <QFrame>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/b2b_ops/dashboard_load.h"
#include "db/connection.h"
#include "ui/app/shell_actions.h"
#include "ui/app/shell_controller.h"
#include "ui/dashboard/dashboard_figures.h"
#include "ui/dashboard/dashboard_load_task.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui {
class FittedFigureLabel;
}

namespace zarem::ui::dashboard {

class DashboardClickFrame;

class DashboardView : public QWidget, public app::ModuleViewPort {
    Q_OBJECT
public:
    // Starts the first load at once (generation 1).
    explicit DashboardView(db::SharedDatabase database, QWidget* parent = nullptr,
                           DashboardLoadSteps steps = default_dashboard_load_steps());

    // The shell's port.
    void reload_view() override { reload_dashboard_data(); }
    void reset_view() override { refresh_dashboard(); }
    void apply_session(const app::ModuleSession& session) override {
        set_dashboard_user_role(session.role);
        set_dashboard_user_id(session.scope_key);
    }
    // One screen: showing it reads it again.
    void navigate(const app::Navigation&) override { reload_dashboard_data(); }

    void reload_dashboard_data();
    void refresh_dashboard();
    void set_dashboard_user_role(UserRole role);
    void set_dashboard_user_id(const std::string& user_id);

    // A period button: another period is stored and loaded; the selected one does nothing.
    void select_dashboard_period(DashboardPeriod period);
    // A finished load step; dropped unless `generation` is the newest.
    void apply_dashboard_load_result(std::uint64_t generation, Result<b2b::DashboardData> result);

    const std::string& user_id() const { return user_id_; }
    UserRole role() const { return role_; }
    DashboardPeriod period() const { return period_; }
    const DashboardStats& stats() const { return stats_; }
    std::int64_t low_stock_count() const { return low_stock_count_; }
    std::uint64_t load_generation() const { return load_generation_; }
    bool is_loading() const { return is_loading_; }
    bool later_figures_pending() const { return later_pending_; }
    const std::optional<std::string>& load_error() const { return load_error_; }
    const std::vector<Quote>& recent_quotes() const { return recent_quotes_; }
    const std::vector<PurchaseOrder>& recent_purchase_orders() const { return recent_purchase_orders_; }
    // The last request handed to a load (tests).
    const b2b::DashboardLoadRequest& last_request() const { return last_request_; }
    // Renders run so far (tests wait on it).
    std::uint64_t renders() const { return renders_; }

Q_SIGNALS:
    void dashboard_event(const zarem::app::DashboardEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The style's standard icons load the image-format and icon-engine
    // plugins: buttons get them once the view has painted its first frame.
    void set_icon_after_first_paint(QPushButton* button, QStyle::StandardPixmap icon);
    void apply_pending_icons();
    void request_render();
    void render();
    void rebuild_fixed_parts();
    void render_period_line();
    void render_cards();
    void render_todo();
    void render_recent();
    void send(const app::DashboardEvent& event);
    void clear_layout(QVBoxLayout* layout);

    // The state, in the order the view is specified.
    std::string user_id_;
    std::vector<Quote> recent_quotes_;
    std::vector<PurchaseOrder> recent_purchase_orders_;
    std::optional<std::string> load_error_;
    db::SharedDatabase database_;
    DashboardStats stats_;
    std::int64_t low_stock_count_ = 0;
    std::uint64_t load_generation_ = 0;
    bool is_loading_ = true;
    UserRole role_ = UserRole::Sales;
    DashboardPeriod period_ = DashboardPeriod::ThisMonth;
    bool later_pending_ = false;

    // Starts the background load of `last_request_` for `generation`.
    void start_load(std::uint64_t generation);

    DashboardLoadSteps steps_;
    b2b::DashboardLoadRequest last_request_;
    // Until the event loop runs the view's first load, reloads only take the
    // newest role, user and period: the shell hands them over right after
    // building the view, and one load then runs for them instead of one for
    // the defaults and one for each hand-over.
    bool first_load_pending_ = false;
    bool render_queued_ = false;
    std::uint64_t renders_ = 0;
    // Role and own-data flag the header, period line and cards were built for.
    std::optional<std::pair<UserRole, bool>> built_for_;

    QVBoxLayout* header_box_ = nullptr;
    QLabel* period_text_ = nullptr;
    std::vector<QPushButton*> period_buttons_;
    QFrame* error_panel_ = nullptr;
    QLabel* error_text_ = nullptr;
    QHBoxLayout* cards_row_ = nullptr;
    struct CardWidgets {
        DashboardClickFrame* frame = nullptr;
        QFrame* accent = nullptr;
        ui::FittedFigureLabel* value = nullptr;
        QLabel* sub = nullptr;
    };
    std::vector<CardWidgets> cards_;
    struct PendingIcon {
        QPointer<QPushButton> button;
        QStyle::StandardPixmap icon;
    };
    std::vector<PendingIcon> pending_icons_;
    bool painted_ = false;
    QVBoxLayout* period_box_ = nullptr;
    QVBoxLayout* todo_box_ = nullptr;
    QVBoxLayout* recent_box_ = nullptr;
};

// A frame that is one click target (cards, to-do rows, document rows).
class DashboardClickFrame : public QFrame {
    Q_OBJECT
public:
    explicit DashboardClickFrame(QWidget* parent = nullptr);
Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace zarem::ui::dashboard
