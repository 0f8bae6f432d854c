/*
 * Connects the cloud panel's controls to the model's decisions and to the background tasks. A
 * control asks the model for a start, `take` shows its notice and redraws, and a task, if one came
 * back, runs on captured copies, never on state_. The result lambda gives the answer to the
 * matching apply function of the model, and `carry_out` performs the outcome that function
 * returns. Skipping the apply step would leave the busy flag raised by the start in place, and its
 * control blocked. Hooks may be unset, so each is tested before its call.
 */
#include "ui/cloud_panel/cloud_panel_controller.h"

#include "cloud/account/account_tasks.h"
#include "cloud/account/staff_rules.h"
#include "db/b2b_ops/sync_local/unsynced_rows.h"
#include "ui/common/background_task.h"
#include "utils/clock.h"

namespace zarem::ui::cloud_panel {
namespace {

// Cuts the time out of the local date and time. The date fills positions 0 to 9 and the space
// position 10, so the time starts at 11 and its 8 characters end at 19. A shorter text is returned
// whole, as substr would throw for a start past the end.
std::string local_time_of_day() {
    const std::string now = now_local_datetime_text();  // "%Y-%m-%d %H:%M:%S"
    return now.size() >= 19 ? now.substr(11, 8) : now;
}

}  // namespace

// The hooks can run before this constructor returns: for an online Admin or Manager the staff load
// below redraws at once. A hook must therefore not count on its owner already holding the new
// controller.
CloudPanelController::CloudPanelController(db::SharedDatabase database, const cloud::CloudSession& session,
                                           const UiPrefs& prefs, CloudPanelHooks hooks, QObject* parent)
    : QObject(parent), database_(std::move(database)), state_(make_cloud_panel_state(session, prefs)),
      hooks_(std::move(hooks)) {
    refresh_cloud_sync_status();
    // Without this test, an offline session of another role would open the panel with the staff
    // load's offline warning.
    if (cloud::is_cloud_admin_or_manager(state_.session)) load_cloud_staff_list();
}

// Shows what a start wants shown and tells whether there is a task to run. False covers a refusal
// with a notice as well as a silent one, such as a second press while busy. The task stays in
// `start`, and the caller moves it out afterwards.
template <class T>
bool CloudPanelController::take(Start<T>& start) {
    if (start.notice && hooks_.notify) hooks_.notify(*start.notice);
    if (start.rerender) redraw_cloud_panel();
    return start.task.has_value();
}

// Performs an outcome in a fixed order: events, count, staff load, redraw, notices. An event may
// come back through apply_session_to_cloud_panel before this call goes on. A second count started
// that way does no harm, because the newer generation makes the older result be dropped.
void CloudPanelController::carry_out(PanelOutcome out) {
    // Events first: the shell adopts a new session before the panel counts
    // or loads anything under it.
    for (const auto& e : out.events)
        if (hooks_.emit_event) hooks_.emit_event(e);
    if (out.refresh_status) refresh_cloud_sync_status();
    if (out.load_staff) load_cloud_staff_list();
    if (out.rerender) redraw_cloud_panel();
    for (const auto& n : out.notices)
        if (hooks_.notify) hooks_.notify(n);
}

void CloudPanelController::redraw_cloud_panel() {
    if (hooks_.rerender) hooks_.rerender();
}

// ---------------------------------------------------------------------------
// The shell's port

void CloudPanelController::refresh_cloud_panel_on_open() { carry_out(cloud_panel::refresh_cloud_panel_on_open(state_)); }

void CloudPanelController::apply_session_to_cloud_panel(const cloud::CloudSession& session) {
    carry_out(cloud_panel::apply_session_to_cloud_panel(state_, session));
}

void CloudPanelController::refresh_cloud_sync_status() {
    bool rerender = false;
    // Empty when offline: there is nothing to count, and the model has already set the shown
    // number to 0. `rerender` is true only if that changed the number.
    const auto generation = begin_cloud_sync_status_refresh(state_, rerender);
    if (rerender) redraw_cloud_panel();
    if (!generation) return;
    // The count waits for the connection lock, which a sync's merge holds
    // for a whole transaction: never on the UI thread.
    run_in_background(
        this, [db = database_] { return cloud::run_unsynced_count_task(db); },
        [generation = *generation](CloudPanelController& self, std::uint64_t count) {
            // Redraws only for a count that is current and differs from the one shown, so repeated
            // refreshes with the same number leave the widgets alone.
            if (apply_unsynced_count_result(self.state_, generation, count)) self.redraw_cloud_panel();
        });
}

void CloudPanelController::load_cloud_staff_list() {
    auto start = start_cloud_staff_list_load(state_);
    if (take(start)) run_staff_load(std::move(*start.task));
}

void CloudPanelController::refresh_cloud_staff_list_quietly() {
    // Differs from load_cloud_staff_list in the model's start: this one gives no notice and
    // declines unless a list is already held. From there both share run_staff_load.
    auto start = start_cloud_staff_list_refresh(state_);
    if (take(start)) run_staff_load(std::move(*start.task));
}

void CloudPanelController::run_staff_load(StaffLoadTask task) {
    // The worker needs the session alone. The whole task goes to the result lambda, since the
    // model compares its two generations with the current ones and reads its quiet flag.
    run_in_background(
        this, [session = task.session] { return cloud::run_staff_list_load_task(session); },
        [task](CloudPanelController& self, cloud::StaffListOutcome result) {
            self.carry_out(apply_staff_list_load_result(self.state_, task, result));
        });
}

// ---------------------------------------------------------------------------
// Sign-in and sign-up

namespace {
// Carries the task's second answer, written through a pointer, together with its result. The flag
// matters when the result is an error, so it cannot travel inside the success value.
struct SignInAnswer {
    Result<cloud::CloudSignInOutcome> result;
    bool first_admin_open = false;
};
}  // namespace

void CloudPanelController::run_sign_in(cloud::CloudAuthInput form, bool sign_up) {
    run_in_background(
        this,
        [db = database_, form = std::move(form), sign_up] {
            SignInAnswer a;
            // `a` belongs to this run and is returned by value, so the pointer to its flag is used
            // only while the task is running.
            a.result = sign_up ? cloud::run_cloud_sign_up_task(db, form, &a.first_admin_open)
                               : cloud::run_cloud_sign_in_task(db, form, &a.first_admin_open);
            return a;
        },
        [sign_up](CloudPanelController& self, SignInAnswer a) {
            self.carry_out(sign_up ? apply_cloud_sign_up_result(self.state_, a.result, a.first_admin_open)
                                   : apply_cloud_sign_in_result(self.state_, a.result, a.first_admin_open));
        });
}

void CloudPanelController::start_first_admin_claim() {
    auto start = cloud_panel::start_first_admin_claim(state_);
    // Has its own run instead of run_sign_in, because the claim calls another task, brings back no
    // first-Admin flag and is applied by another function.
    if (!take(start)) return;
    run_in_background(
        this, [db = database_, form = std::move(*start.task)] { return cloud::run_first_admin_claim_task(db, form); },
        [](CloudPanelController& self, Result<cloud::CloudSignInOutcome> result) {
            self.carry_out(apply_first_admin_claim_result(self.state_, result));
        });
}

void CloudPanelController::start_cloud_sign_in() {
    auto start = cloud_panel::start_cloud_sign_in(state_);
    if (take(start)) run_sign_in(std::move(*start.task), false);
}

void CloudPanelController::start_cloud_sign_up() {
    auto start = cloud_panel::start_cloud_sign_up(state_);
    if (take(start)) run_sign_in(std::move(*start.task), true);
}

void CloudPanelController::submit_password() {
    // The model overwrites this from signup_mode before it hands out a task. The initial value is
    // never used for a run, as `take` is false when there is none.
    AuthFormMode mode = AuthFormMode::SignIn;
    auto start = submit_cloud_password(state_, mode);
    if (take(start)) run_sign_in(std::move(*start.task), mode == AuthFormMode::SignUp);
}

void CloudPanelController::set_signup_mode(bool on) {
    state_.signup_mode = on;
    redraw_cloud_panel();
}

void CloudPanelController::toggle_server_config() {
    state_.server_config_expanded = !state_.server_config_expanded;
    redraw_cloud_panel();
}

void CloudPanelController::toggle_rbac_matrix() {
    state_.rbac_matrix_expanded = !state_.rbac_matrix_expanded;
    redraw_cloud_panel();
}

bool CloudPanelController::refill_inputs_if_stale() {
    // Does not redraw: it is a step of a render already under way. The model clears the mark, so
    // the next render returns false and leaves the typed texts alone.
    if (!state_.inputs_stale) return false;
    refill_cloud_panel_inputs(state_);
    return true;
}

void CloudPanelController::toggle_storage_mode() {
    // Only announces the wish. state_ keeps its session here, and another one reaches it through
    // apply_session_to_cloud_panel.
    if (hooks_.emit_event) hooks_.emit_event(storage_mode_toggle_event(state_));
}

// ---------------------------------------------------------------------------
// Sync now

void CloudPanelController::start_cloud_sync(bool full_pull) {
    auto start = cloud_panel::start_cloud_sync(state_, full_pull);
    if (!take(start)) return;
    // Both lambdas copy from this task: the worker takes the session, the result lambda the
    // generation and the full_pull choice the run started with.
    SyncTask task = std::move(*start.task);
    run_in_background(
        this,
        [db = database_, session = task.session, full_pull] {
            return cloud::run_manual_cloud_sync_task(db, session, full_pull);
        },
        [task](CloudPanelController& self, cloud::ManualCloudSyncOutcome result) {
            // The clock is read when the result arrives, so the message gives the time the run
            // ended, not the time it was started.
            self.carry_out(apply_manual_cloud_sync_result(self.state_, task, result, local_time_of_day()));
        });
}

// ---------------------------------------------------------------------------
// Sign-out, recovery, forget configuration

void CloudPanelController::run_sign_out(SignOutTask task) {
    // The sign-out paths pass only the task on and do not go through `take`, so the redraw that
    // shows the busy state has to happen here.
    redraw_cloud_panel();
    const bool wipe = task.wipe;
    run_in_background(
        this,
        [db = database_, session = std::move(task.session), wipe] {
            return cloud::run_cloud_sign_out_task(db, session, wipe);
        },
        [wipe](CloudPanelController& self, cloud::CloudSignOutOutcome result) {
            self.carry_out(apply_cloud_sign_out_result(self.state_, result, wipe));
        });
}

void CloudPanelController::request_cloud_sign_out() {
    // Three answers are possible: a task to run at once (offline), a request to count first
    // (online), or neither while something else is busy.
    auto request = cloud_panel::request_cloud_sign_out(state_);
    if (request.sign_out) {
        run_sign_out(std::move(*request.sign_out));
        return;
    }
    if (!request.count) return;
    run_in_background(
        this,
        [db = database_] {
            // The description only adds words to the confirmation, so its failure becomes an empty
            // text. The count stays a Result, because a failed count must not look like 0, which
            // would sign out without asking.
            const Result<std::string> kinds = db::describe_unsynced_rows(db);
            return std::make_pair(db::count_unsynced_rows(db), kinds ? *kinds : std::string());
        },
        [](CloudPanelController& self, std::pair<Result<std::uint64_t>, std::string> counted) {
            // A count of 0 starts the sign-out directly. A count of 3, or a failed one, opens the
            // confirmation, whose confirm goes on through start_cloud_sign_out.
            auto answer = apply_sign_out_count(self.state_, counted.first);
            if (answer.confirm) answer.confirm->kinds = std::move(counted.second);
            if (answer.sign_out) self.run_sign_out(std::move(*answer.sign_out));
            else if (answer.confirm && self.hooks_.open_sign_out_confirmation)
                self.hooks_.open_sign_out_confirmation(*answer.confirm);
        });
}

void CloudPanelController::start_cloud_sign_out() {
    // This start gives no notice. It has no task only while another account action holds
    // auth_busy, and then nothing happens.
    auto start = cloud_panel::start_cloud_sign_out(state_);
    if (start.task) run_sign_out(std::move(*start.task));
}

void CloudPanelController::start_password_recovery() {
    auto start = cloud_panel::start_password_recovery(state_);
    if (!take(start)) return;
    RecoveryTask task = std::move(*start.task);
    run_in_background(
        this, [task] { return cloud::run_password_recovery_task(task.project_url, task.publishable_key, task.email); },
        [task](CloudPanelController& self, Status result) {
            self.carry_out(apply_password_recovery_result(self.state_, task, result));
        });
}

void CloudPanelController::start_clear_cloud_config() {
    auto start = cloud_panel::start_clear_cloud_config(state_);
    if (!take(start)) return;
    // Copied out because both lambdas need it, while the session is moved into the worker and the
    // task is not used again.
    const bool scrub = start.task->scrub;
    run_in_background(
        this,
        [db = database_, session = std::move(start.task->session), scrub] {
            return cloud::run_clear_cloud_config_task(db, session, scrub);
        },
        [scrub](CloudPanelController& self, Result<cloud::CloudSession> result) {
            self.carry_out(apply_clear_cloud_config_result(self.state_, result, scrub));
        });
}

// ---------------------------------------------------------------------------
// Profiles and staff

void CloudPanelController::save_own_cloud_profile() {
    auto start = cloud_panel::save_own_cloud_profile(state_);
    if (!take(start)) return;
    OwnProfileTask task = std::move(*start.task);
    // The result needs only this number. Copying it first lets the rest of the task move into the
    // worker.
    const std::uint64_t generation = task.session_generation;
    run_in_background(
        this,
        [task = std::move(task)] { return cloud::run_own_profile_update_task(task.session, task.full_name, task.phone); },
        [generation](CloudPanelController& self, cloud::StaffTaskOutcome result) {
            self.carry_out(apply_own_profile_update_result(self.state_, generation, result));
        });
}

void CloudPanelController::save_local_sender_defaults() {
    // Runs at once on the calling thread, with no task and no busy flag. The writer is passed in,
    // so the model itself does not name where the defaults are stored.
    carry_out(cloud_panel::save_local_sender_defaults(state_, cloud::save_local_sender_defaults_to_prefs));
}

void CloudPanelController::request_staff_account_update(const std::string& target_id, const std::string& label,
                                                        UserRole role, bool active) {
    auto start = cloud_panel::request_staff_account_update(state_, target_id, label, role, active);
    if (!take(start)) return;
    StaffUpdateTask task = std::move(*start.task);
    run_in_background(
        this,
        [task] { return cloud::run_staff_account_update_task(task.session, task.target_id, task.role, task.active); },
        [task](CloudPanelController& self, cloud::StaffTaskOutcome result) {
            self.carry_out(apply_staff_account_update_result(self.state_, task, result));
        });
}

void CloudPanelController::toggle_staff_active(std::size_t index) {
    auto toggle = cloud_panel::toggle_staff_active(state_, index);
    if (toggle.confirm_lock) {
        // The index is in range: the model sets confirm_lock only after checking it against the
        // same list.
        if (hooks_.open_lock_confirmation)
            hooks_.open_lock_confirmation(index, cloud::staff_display_label(state_.staff_profiles[index]));
        return;
    }
    // `unlock` can be present without a task when the role rules refuse the change. `take` then
    // shows the refusal and returns false.
    if (!toggle.unlock || !take(*toggle.unlock)) return;
    StaffUpdateTask task = std::move(*toggle.unlock->task);
    run_in_background(
        this,
        [task] { return cloud::run_staff_account_update_task(task.session, task.target_id, task.role, task.active); },
        [task](CloudPanelController& self, cloud::StaffTaskOutcome result) {
            self.carry_out(apply_staff_account_update_result(self.state_, task, result));
        });
}

void CloudPanelController::confirm_staff_lock(std::size_t index) {
    if (index >= state_.staff_profiles.size()) return;
    const cloud::StaffProfile p = state_.staff_profiles[index];
    // The role goes back as it is in the row, so only the active state changes. The rules are
    // checked again there, after the user has confirmed.
    request_staff_account_update(p.id, cloud::staff_display_label(p), p.role, false);
}

}  // namespace zarem::ui::cloud_panel
