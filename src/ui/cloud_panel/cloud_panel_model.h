#pragma once
// The cloud account panel without its widgets: what the panel holds (the
// session copy, the inputs' texts, the busy flags and the three
// generations), how a new session is applied, the sign-in form's check,
// every "start" decision (which task to run with which copies, or which
// notification instead), and the steps that apply a finished task's result.
// Each step returns what the owner must do besides the state change: the
// notification, the shell events, and the follow-up refresh or staff load.
//
// Everything here runs on the UI thread; the tasks themselves are
// cloud/account/account_tasks.h.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cloud/account/account_tasks.h"
#include "cloud/session.h"
#include "cloud/staff_list.h"
#include "models/codes.h"
#include "models/result.h"
#include "ui/app/shell_controller.h"
#include "utils/ui_prefs.h"

namespace zarem::ui::cloud_panel {

struct PanelNotice {
    app::ShellNotice kind = app::ShellNotice::Info;
    std::string text;
    // Also kept in the panel's list of notices until dismissed (the codes a
    // sync changed, an account lock): a toast is gone in seconds.
    bool keep = false;
    // The panel shows it itself (the status row names the failure, a staff
    // row its new state): the toast is for a user who is not looking at the
    // panel, and stacked over the staff rows it would cover their buttons.
    bool status_line = false;
    bool operator==(const PanelNotice&) const = default;
};

// A refused save of a sender card: said in the card itself, beside the
// field at fault, which takes the focus. `serial` moves on every refusal,
// so the same refusal made twice still takes the focus back.
enum class SenderField { Name, Email, Phone };
struct SenderRefusal {
    SenderField field = SenderField::Name;
    std::string message;
    std::uint64_t serial = 0;
    bool operator==(const SenderRefusal&) const = default;
};

// The texts of the panel's inputs as the widgets hold them.
struct CloudPanelInputs {
    std::string project_url;
    std::string publishable_key;
    std::string email;
    std::string password;
    std::string signup_full_name;
    std::string profile_full_name;
    std::string profile_phone;
    std::string sender_name;
    std::string sender_email;
    std::string sender_phone;
    std::string staff_search;
    bool operator==(const CloudPanelInputs&) const = default;
};

struct CloudPanelState {
    cloud::CloudSession session;
    std::vector<cloud::StaffProfile> staff_profiles;
    // The staff rows whose lock, unlock or role change runs now: each row
    // waits only for its own, so a click on the next row is never lost.
    std::set<std::string> staff_updates_running;
    std::optional<std::string> staff_load_error;
    std::optional<std::string> last_sync_message;
    CloudPanelInputs inputs;
    // The last refusal of the cloud profile card and of the local sender
    // card, until a save of that card passes its checks.
    std::optional<SenderRefusal> profile_refusal;
    std::optional<SenderRefusal> sender_refusal;
    std::uint64_t refusal_serial = 0;
    std::uint64_t unsynced_count = 0;
    std::uint64_t session_generation = 0;
    std::uint64_t status_generation = 0;
    std::uint64_t staff_generation = 0;
    bool signup_mode = false;
    bool server_config_expanded = false;
    bool rbac_matrix_expanded = false;
    bool auth_busy = false;
    bool sync_busy = false;
    bool profile_saving = false;
    bool staff_loading = false;
    bool inputs_stale = false;
    // The sign-out's count of unpushed rows is on its way.
    bool sign_out_counting = false;
    // The last sign-in or sign-up met a locked account on a project without
    // an active Admin: the form offers the first-Admin claim.
    bool first_admin_offer = false;
};

// The panel as built: inputs from the session and the preferences, the
// server block open when the project settings are incomplete.
CloudPanelState make_cloud_panel_state(const cloud::CloudSession& session, const UiPrefs& prefs);

// What a step asks of the owner besides the state change, in this order:
// the events, the status refresh, the staff load, then the notices.
struct PanelOutcome {
    std::vector<app::CloudPanelEvent> events;
    bool refresh_status = false;
    bool load_staff = false;
    std::vector<PanelNotice> notices;
    bool rerender = false;
};

// A start decision: the copies a task takes, or none (with a notice, or
// silently).
template <class T>
struct Start {
    std::optional<T> task;
    std::optional<PanelNotice> notice;
    bool rerender = false;
};

// --- Session and refresh

// Moves the generations, clears what no longer belongs to the session and
// marks the inputs stale; asks for the status refresh when Online.
PanelOutcome apply_session_to_cloud_panel(CloudPanelState& state, const cloud::CloudSession& session);
void refill_cloud_panel_inputs(CloudPanelState& state);

// `refresh_status`: count in the background with this generation; none
// Offline (the count is zeroed at once).
std::optional<std::uint64_t> begin_cloud_sync_status_refresh(CloudPanelState& state, bool& rerender);
// True when the count changed what the panel shows.
bool apply_unsynced_count_result(CloudPanelState& state, std::uint64_t generation, std::uint64_t count);

struct StaffLoadTask {
    cloud::CloudSession session;
    std::uint64_t session_generation = 0;
    std::uint64_t staff_generation = 0;
    bool quiet = false;  // a refresh after a sync run: a failure shows nothing
};
Start<StaffLoadTask> start_cloud_staff_list_load(CloudPanelState& state);
// After a synchronisation run: the loaded staff list is read again, so a
// lock or role change made elsewhere shows without a reload. Nothing when
// no list is shown or a load or a staff update is running.
Start<StaffLoadTask> start_cloud_staff_list_refresh(CloudPanelState& state);

// What opening the panel asks for.
PanelOutcome refresh_cloud_panel_on_open(CloudPanelState& state);

// --- Form and starts

enum class AuthFormMode : std::uint8_t { SignIn, SignUp };
// Its first failure as a warning; `server_config_expanded` opens for the
// URL and key failures.
Start<cloud::CloudAuthInput> validate_cloud_auth_form(CloudPanelState& state, AuthFormMode mode);
Start<cloud::CloudAuthInput> start_cloud_sign_in(CloudPanelState& state);
Start<cloud::CloudAuthInput> start_cloud_sign_up(CloudPanelState& state);
// The first-Admin claim with the form's e-mail and password; nothing unless
// it is offered.
Start<cloud::CloudAuthInput> start_first_admin_claim(CloudPanelState& state);
// Enter in the password field.
Start<cloud::CloudAuthInput> submit_cloud_password(CloudPanelState& state, AuthFormMode& mode);

struct SyncTask {
    cloud::CloudSession session;
    std::uint64_t session_generation = 0;
    bool full_pull = false;
};
Start<SyncTask> start_cloud_sync(CloudPanelState& state, bool full_pull);

struct SignOutTask {
    cloud::CloudSession session;
    bool wipe = false;
};
// The request first: Offline it starts the sign-out; Online it asks for the
// count (`count` set) unless one is on its way.
struct SignOutRequest {
    bool count = false;
    std::optional<SignOutTask> sign_out;
};
SignOutRequest request_cloud_sign_out(CloudPanelState& state);
inline constexpr const char* kSignOutCountFailedTitle = "Không kiểm tra được số thay đổi cục bộ chưa đẩy lên Cloud";
// The confirmation the count's result opens: with the count, or, when the
// count failed, with the title saying so. None: sign out at once.
struct SignOutConfirmation {
    std::optional<std::uint64_t> count;  // none: the count failed
    std::string kinds{};                 // how many of which kind ("2 khách hàng, 1 báo giá"); empty when unknown
    bool operator==(const SignOutConfirmation&) const = default;
};
struct SignOutCountAnswer {
    std::optional<SignOutConfirmation> confirm;
    std::optional<SignOutTask> sign_out;
};
SignOutCountAnswer apply_sign_out_count(CloudPanelState& state, const Result<std::uint64_t>& count);
Start<SignOutTask> start_cloud_sign_out(CloudPanelState& state);

struct RecoveryTask {
    std::string project_url;
    std::string publishable_key;
    std::string email;
};
Start<RecoveryTask> start_password_recovery(CloudPanelState& state);

struct ClearConfigTask {
    cloud::CloudSession session;
    bool scrub = false;
};
Start<ClearConfigTask> start_clear_cloud_config(CloudPanelState& state);

struct OwnProfileTask {
    cloud::CloudSession session;
    std::uint64_t session_generation = 0;
    std::string full_name;
    std::string phone;
};
Start<OwnProfileTask> save_own_cloud_profile(CloudPanelState& state);

struct StaffUpdateTask {
    cloud::CloudSession session;
    std::uint64_t session_generation = 0;
    std::string target_id;
    std::string label;
    UserRole role = UserRole::Sales;
    bool active = true;
};
Start<StaffUpdateTask> request_staff_account_update(CloudPanelState& state, const std::string& target_id,
                                                    const std::string& label, UserRole role, bool active);

// The lock button of row `index`: unlocking starts at once, locking asks
// first (`confirm_lock`), nothing while an update runs.
struct StaffToggle {
    bool confirm_lock = false;
    std::optional<Start<StaffUpdateTask>> unlock;
};
StaffToggle toggle_staff_active(CloudPanelState& state, std::size_t index);

// The storage-mode toggle: the opposite of the session's mode.
app::CloudPanelEvent storage_mode_toggle_event(const CloudPanelState& state);

// Writes the default sender through `write` (the preferences file in the
// program); emits `NewSession` with the panel's session on success.
using SenderDefaultsWriter = std::function<Status(const std::string& name, const std::string& email,
                                                  const std::string& phone)>;
PanelOutcome save_local_sender_defaults(CloudPanelState& state, const SenderDefaultsWriter& write);

// --- Results (each clears its busy flag before any check)

// `first_admin_open`: the task found the account locked on a project
// without an active Admin.
PanelOutcome apply_cloud_sign_in_result(CloudPanelState& state, const Result<cloud::CloudSignInOutcome>& result,
                                        bool first_admin_open = false);
PanelOutcome apply_cloud_sign_up_result(CloudPanelState& state, const Result<cloud::CloudSignInOutcome>& result,
                                        bool first_admin_open = false);
PanelOutcome apply_first_admin_claim_result(CloudPanelState& state, const Result<cloud::CloudSignInOutcome>& result);
// `local_time`: "%H:%M:%S" of the moment the result arrived.
PanelOutcome apply_manual_cloud_sync_result(CloudPanelState& state, const SyncTask& started,
                                            const cloud::ManualCloudSyncOutcome& result,
                                            const std::string& local_time);
PanelOutcome apply_cloud_sign_out_result(CloudPanelState& state, const cloud::CloudSignOutOutcome& result,
                                         bool wiped);
PanelOutcome apply_staff_account_update_result(CloudPanelState& state, const StaffUpdateTask& started,
                                               const cloud::StaffTaskOutcome& result);
PanelOutcome apply_staff_list_load_result(CloudPanelState& state, const StaffLoadTask& started,
                                          const cloud::StaffListOutcome& result);
PanelOutcome apply_own_profile_update_result(CloudPanelState& state, std::uint64_t session_generation,
                                             const cloud::StaffTaskOutcome& result);
PanelOutcome apply_clear_cloud_config_result(CloudPanelState& state, const Result<cloud::CloudSession>& result,
                                             bool scrubbed);
PanelOutcome apply_password_recovery_result(CloudPanelState& state, const RecoveryTask& started,
                                            const Status& result);

// The warning after a manual sync that renumbered document codes; none
// when it renumbered nothing.
std::optional<PanelNotice> renumbered_codes_notice(const cloud::CloudSyncSummary& summary);

}  // namespace zarem::ui::cloud_panel
