#pragma once
// The cloud panel's owner of its state and its background work, still
// without widgets: each control's action asks the model for its decision,
// runs the task through `run_in_background` (the result reaches this object
// only while it lives, and the model drops it by generation), and hands the
// events, the notifications and the dialogs to the hooks its view sets.
#include <QObject>

#include <functional>
#include <string>

#include "db/connection.h"
#include "ui/app/shell_actions.h"
#include "ui/cloud_panel/cloud_panel_model.h"

namespace zarem::ui::cloud_panel {

struct CloudPanelHooks {
    std::function<void(const app::CloudPanelEvent&)> emit_event;
    std::function<void(const PanelNotice&)> notify;
    std::function<void()> rerender;
    // The unsynced sign-out confirmation; its confirm calls start_cloud_sign_out.
    std::function<void(const SignOutConfirmation&)> open_sign_out_confirmation;
    // The lock confirmation of a staff row; its confirm calls confirm_staff_lock.
    std::function<void(std::size_t index, const std::string& label)> open_lock_confirmation;
};

class CloudPanelController : public QObject, public app::CloudPanelPort {
public:
    CloudPanelController(db::SharedDatabase database, const cloud::CloudSession& session, const UiPrefs& prefs,
                         CloudPanelHooks hooks, QObject* parent = nullptr);

    const CloudPanelState& state() const { return state_; }
    // View tests put the panel into any state without running a task.
    CloudPanelState& state_for_tests() { return state_; }
    // The widgets write their texts here as the user types.
    CloudPanelInputs& inputs() { return state_.inputs; }

    // The shell's port, and the panel's refresh when it is shown.
    void refresh_cloud_panel_on_open();
    void apply_session_to_cloud_panel(const cloud::CloudSession& session) override;
    void refresh_cloud_sync_status() override;
    void load_cloud_staff_list() override;
    void redraw_cloud_panel() override;

    // The controls.
    void start_cloud_sign_in();
    void start_cloud_sign_up();
    void start_first_admin_claim();
    void submit_password();
    void set_signup_mode(bool on);
    void toggle_server_config();
    void toggle_rbac_matrix();
    // The render's first step: the inputs take the session's values when
    // they were marked stale. True when they did.
    bool refill_inputs_if_stale();
    void toggle_storage_mode();
    void start_cloud_sync(bool full_pull);
    void start_cloud_sync_now() { start_cloud_sync(false); }
    void request_cloud_sign_out();
    void start_cloud_sign_out();
    void start_password_recovery();
    void start_clear_cloud_config();
    void save_own_cloud_profile();
    void save_local_sender_defaults();
    void request_staff_account_update(const std::string& target_id, const std::string& label, UserRole role,
                                      bool active);
    void toggle_staff_active(std::size_t index);
    void confirm_staff_lock(std::size_t index);
    // After a synchronisation run (the shell's status refresh).
    void refresh_cloud_staff_list_quietly();

private:
    void carry_out(PanelOutcome outcome);
    template <class T>
    bool take(Start<T>& start);
    void run_sign_in(cloud::CloudAuthInput form, bool sign_up);
    void run_sign_out(SignOutTask task);
    void run_staff_load(StaffLoadTask task);

    db::SharedDatabase database_;
    CloudPanelState state_;
    CloudPanelHooks hooks_;
};

}  // namespace zarem::ui::cloud_panel
