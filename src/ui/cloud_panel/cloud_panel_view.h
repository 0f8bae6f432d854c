#pragma once
// The cloud account panel's widgets: the page header with its badges, the
// storage-mode card, the sign-in and sign-up card, the account card with its
// menu and sync status row, the sender cards, the staff card, the role
// descriptions and the role matrix, and the panel's confirmations. Drawn
// from the controller's state and one status snapshot read at the start of
// every render; the controls only call the controller.
//
// The inputs live as long as the view (what the user typed survives a
// render); everything else is rebuilt on each render, which is queued, so a
// click is never handled by a widget the render has deleted.
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <set>
#include <vector>

#include "cloud/auto_sync.h"
#include "cloud/cloud_notices.h"
#include "db/connection.h"
#include "ui/app/shell_actions.h"
#include "ui/cloud_panel/cloud_panel_controller.h"
#include "ui/common/elided_label.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace zarem::ui::cloud_panel {

struct CloudPanelStatusSnapshot {
    cloud::CloudSyncStatus sync;
    bool realtime_joined = false;
};
using CloudPanelStatusProvider = std::function<CloudPanelStatusSnapshot()>;
// `read_cloud_sync_status` and `cloud::realtime_connected`.
CloudPanelStatusSnapshot read_cloud_panel_status_snapshot();

// What the header and the sync status row show (first match wins in each).
struct CloudPanelStatusView {
    bool online = false;
    bool signed_in = false;
    bool running = false;
    bool busy = false;  // the panel's own sync or account action runs
    // An account action (sign-in, sign-out, recovery) runs: only that holds
    // the account's buttons; a run the user started gives way to them.
    bool account_busy = false;
    bool failed = false;
    bool pending = false;
    std::string status_badge;
    BadgeTone status_tone = BadgeTone::Info;
    bool realtime_badge = false;
    bool status_row = false;
    std::string row_text;
    std::string row_badge;
    BadgeTone row_tone = BadgeTone::Info;
    std::string sync_button;
    bool sync_enabled = false;
};
CloudPanelStatusView cloud_panel_status_view(const CloudPanelState& state, const CloudPanelStatusSnapshot& snapshot);

// The storage-mode toggle: shown when the session is neither cloud-bound nor
// Online, or signed in as Admin; disabled while any panel action runs.
bool storage_mode_toggle_shown(const cloud::CloudSession& session);
bool storage_mode_toggle_enabled(const CloudPanelState& state);

class CloudPanelView : public QWidget, public app::ModuleViewPort, public app::CloudPanelPort {
    Q_OBJECT
public:
    // `prefs`: the local sender defaults; none reads the preferences file.
    CloudPanelView(db::SharedDatabase database, const cloud::CloudSession& session, QWidget* parent = nullptr,
                   CloudPanelStatusProvider status = {}, std::optional<UiPrefs> prefs = std::nullopt);

    CloudPanelController& controller() { return *controller_; }

    // The shell's ports. The panel takes the whole session through its own
    // port; showing it or reading it again is its refresh on opening.
    void reload_view() override { refresh_cloud_panel_on_open(); }
    void apply_session(const app::ModuleSession&) override {}
    void navigate(const app::Navigation&) override { refresh_cloud_panel_on_open(); }
    void refresh_cloud_panel_on_open();
    void apply_session_to_cloud_panel(const cloud::CloudSession& session) override;
    void refresh_cloud_sync_status() override;
    void load_cloud_staff_list() override;
    void redraw_cloud_panel() override;

    // Draws now rather than on the next turn of the event loop.
    void render_now();
    std::uint64_t render_count() const { return render_count_; }

Q_SIGNALS:
    void cloud_panel_event(const zarem::app::CloudPanelEvent& event);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void schedule_render();
    void render();
    void notify(const PanelNotice& notice);
    void open_sign_out_confirmation(const SignOutConfirmation& confirmation);
    void open_lock_confirmation(std::size_t index, const std::string& label);
    void open_clear_config_confirmation();
    QLineEdit* make_input(const char* id, const QString& placeholder, std::string CloudPanelInputs::*field,
                          bool masked = false);
    void put_inputs_from_state();

    QWidget* build_header(const CloudPanelStatusView& status);
    QWidget* build_notices_card();  // none when nothing waits to be read
    // The signed-in user whose notices the panel lists ('' signed out).
    std::string notice_reader() const;
    QWidget* build_mode_card();
    QWidget* build_sign_in_card();
    QWidget* build_account_card(const CloudPanelStatusView& status);
    QWidget* build_own_profile_card();
    QWidget* build_local_sender_card();
    // A sender card's refusal notice; `fields` by SenderField.
    QWidget* build_refusal_notice(const std::optional<SenderRefusal>& refusal, const char* id,
                                  const std::array<QLineEdit*, 3>& fields, QWidget* card);
    QWidget* build_offline_staff_hint();
    QWidget* build_rbac_card();

    CloudPanelStatusProvider status_;
    QScrollArea* scroll_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* pool_ = nullptr;  // holds the inputs between renders
    QLineEdit* project_url_ = nullptr;
    QLineEdit* publishable_key_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* signup_full_name_ = nullptr;
    QLineEdit* profile_full_name_ = nullptr;
    QLineEdit* profile_phone_ = nullptr;
    QLineEdit* sender_name_ = nullptr;
    QLineEdit* sender_email_ = nullptr;
    QLineEdit* sender_phone_ = nullptr;
    QLineEdit* staff_search_ = nullptr;
    QPointer<ui::ElidedLabel> server_host_;  // beside the server block, rebuilt with it
    CloudPanelController* controller_ = nullptr;
    std::vector<cloud::CloudNotice> notices_;  // as last read from the data folder
    std::uint64_t notices_revision_ = 0;
    bool notices_read_ = false;
    // The rows of the list as last drawn, in their places, while the user
    // looks at it; for `notice_rows_reader_`.
    std::vector<cloud::CloudNotice> notice_rows_;
    std::set<std::uint64_t> notice_rows_held_;  // of them, those the cap no longer keeps
    std::string notice_rows_reader_;
    bool render_pending_ = false;
    std::uint64_t revealed_refusal_ = 0;
    bool filling_inputs_ = false;
    std::uint64_t render_count_ = 0;
};

}  // namespace zarem::ui::cloud_panel
