/*
 * Moves the shell between the Offline and Online database files and brings everything that depends
 * on the session into line afterwards. A change comes from the user's request, from a session
 * handed over, or from the stored session read again; the user's request may first pass through a
 * dialog about unsaved settings and a count of unsynced rows. The rule throughout is that the
 * session's mode names the attached file, so failed switches are rolled back. The realtime hub
 * guards its listener and worker flags with one mutex, and the default services forward to the
 * database, cloud and preference functions or to optional hooks.
 */
#include "ui/app/storage_switch.h"

#include <QApplication>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/cloud_notices.h"
#include "cloud/realtime/realtime_client.h"
#include "db/b2b_ops/local_wipe.h"
#include "db/b2b_ops/sync_local/unsynced_rows.h"
#include "ui/common/background_task.h"
#include "ui/common/theme.h"
#include "ui/common/confirm_dialogs.h"
#include "utils/text.h"

namespace zarem::app {

namespace {

std::string error_text(const Error& e) { return e.full_text(); }

}  // namespace

// ---------------------------------------------------------------------------
// Requests and confirmations

void ShellController::request_storage_mode(StorageMode mode, bool from_panel) {
    // The effective mode is compared, not the stored one, because the stored mode may be unset.
    // The checks then run from refusal to question: a running settings task stops the request
    // outright, unsaved settings ask first, and only then does confirm_storage_mode_switch look at
    // unsynced rows.
    const StorageMode current = effective_storage_mode(state_.session);
    if (mode == current) {
        if (!state_.session.storage_mode) {
            // The user's choice is remembered even though nothing switches.
            state_.session.storage_mode = mode;
            (void)services_.save_storage_mode(mode);
        }
        // Already Online but signed out: the request from the panel leads to the tab where the
        // user can sign in, since there is no file to switch.
        if (mode == StorageMode::Online && from_panel && !cloud::has_cloud_sign_in(state_.session))
            open_shell_tab(kCloudPanelTab);
        ui_.rerender();
        return;
    }
    if (views_.settings_port->settings_database_task_running()) {
        warn("Cài đặt đang xử lý tác vụ cơ sở dữ liệu — vui lòng đợi hoàn tất trước khi chuyển chế độ.");
        return;
    }
    if (settings_dirty()) {
        state_.dialog = ShellDialog::StorageModeDirty;
        // The answer comes in a later call, so the wanted mode is parked in the state until
        // storage_dirty_confirm picks it up.
        state_.dialog_target_mode = mode;
        ui_.open_dialog(ShellDialog::StorageModeDirty);
        return;
    }
    confirm_storage_mode_switch(mode);
}

void ShellController::storage_dirty_confirm() {
    // An answer counts only while its own dialog is the current one, so a stray call cannot start
    // a switch. The target is copied before close_dialog, so it does not depend on what closing
    // does to the dialog state.
    if (state_.dialog != ShellDialog::StorageModeDirty) return;
    const StorageMode mode = state_.dialog_target_mode;
    close_dialog();
    confirm_storage_mode_switch(mode);
}

void ShellController::storage_dirty_cancel() {
    if (state_.dialog != ShellDialog::StorageModeDirty) return;
    close_dialog();
}

void ShellController::confirm_storage_mode_switch(StorageMode mode) {
    // Only leaving Online can strand rows that were not sent, so other switches apply at once.
    // This one waits: the count is started here and the decision continues in
    // apply_unsynced_count.
    if (mode == StorageMode::Offline && effective_storage_mode(state_.session) == StorageMode::Online) {
        if (state_.unsynced_count_request != 0) return;  // the first request's count is on its way
        // Zero means no count is awaited, and the counter is raised before use, so a request gets
        // a fresh number. Say request 1 is dropped by a session change and the user asks again as
        // request 2: a late answer for 1 no longer matches and is ignored.
        state_.unsynced_count_request = ++state_.unsynced_count_requests;
        ui_.start_unsynced_count(state_.unsynced_count_request);
        return;
    }
    apply_storage_mode(mode);
}

void ShellController::apply_unsynced_count(std::uint64_t request, const Result<std::int64_t>& count) {
    // Stale answers end here. The pending number is then cleared before anything else, so whatever
    // follows, a dialog or a failed switch, the user can ask again.
    if (request == 0 || request != state_.unsynced_count_request) return;
    state_.unsynced_count_request = 0;
    // The mode may have changed while the rows were being counted; if the shell is no longer
    // Online there is nothing left to decide.
    if (effective_storage_mode(state_.session) != StorageMode::Online) return;
    // A count that failed asks too: changes nobody could count are not left
    // behind unasked, and the dialog still lets the user switch.
    const std::optional<std::int64_t> pending = count ? std::optional<std::int64_t>(*count) : std::nullopt;
    if (ui::offline_switch_needs_confirmation(pending)) {
        state_.dialog = ShellDialog::UnsyncedRows;
        state_.dialog_target_mode = StorageMode::Offline;
        state_.dialog_unsynced_count = pending;
        ui_.open_dialog(ShellDialog::UnsyncedRows);
        return;
    }
    apply_storage_mode(StorageMode::Offline);
}

void ShellController::unsynced_switch_anyway() {
    // The second way past the unsynced question: the user accepts leaving the rows behind. The
    // target was set to Offline when the dialog opened, and the switch runs without counting
    // again.
    if (state_.dialog != ShellDialog::UnsyncedRows) return;
    const StorageMode mode = state_.dialog_target_mode;
    close_dialog();
    apply_storage_mode(mode);
}

void ShellController::unsynced_stay() {
    // Staying needs no undo, because neither the file nor the stored mode is touched before the
    // dialog is answered.
    if (state_.dialog != ShellDialog::UnsyncedRows) return;
    close_dialog();
}

// ---------------------------------------------------------------------------
// The switch itself

void ShellController::apply_storage_mode(StorageMode mode) {
    // Kept for the rollback in the Offline branch. The two directions work in opposite order:
    // going Online attaches the file first and then stores the mode, going Offline stores the mode
    // first and then attaches the file. Either way the second step can fail after the first
    // succeeded, and then the first is taken back.
    const std::optional<StorageMode> previous = state_.session.storage_mode;
    if (mode == StorageMode::Online) {
        if (auto st = services_.switch_database(StorageMode::Online); !st) {
            ui_.notify(ShellNotice::Error, "Không thể chuyển tệp cơ sở dữ liệu: " + error_text(st.error()));
            return;
        }
        if (auto st = services_.save_storage_mode(StorageMode::Online); !st) {
            // The Online file must not stay attached while the session says Offline.
            (void)services_.switch_database(StorageMode::Offline);
            ui_.notify(ShellNotice::Error, "Không thể lưu chế độ cơ sở dữ liệu: " + error_text(st.error()));
            return;
        }
        // Set only after both the file and the stored mode have changed, so the two failure paths
        // above leave the session untouched.
        state_.session.storage_mode = StorageMode::Online;
        // The next synchronisation pulls everything into the Online copy.
        (void)services_.clear_cloud_pull_cursor();
    } else {
        // If saving fails here nothing has moved yet: the Online file is still attached and the
        // session still says so, which is why a message is enough.
        if (auto st = services_.save_storage_mode(StorageMode::Offline); !st) {
            ui_.notify(ShellNotice::Error, "Không thể lưu chế độ cơ sở dữ liệu: " + error_text(st.error()));
            return;
        }
        state_.session.storage_mode = StorageMode::Offline;
        if (auto st = services_.switch_database(StorageMode::Offline); !st) {
            // The Online file is still attached: the stored mode goes back with it.
            state_.session.storage_mode = previous;
            if (previous) (void)services_.save_storage_mode(*previous);
            ui_.notify(ShellNotice::Error, "Không thể chuyển tệp cơ sở dữ liệu: " + error_text(st.error()));
            return;
        }
    }
    // Reached only when the switch succeeded, since the failure paths have returned. The steps
    // after it read the new session and the new file.
    after_storage_change(mode);
}

void ShellController::apply_target_tab(ShellTab target) {
    // The epoch, the active tab and its section change together, and only for a real change of
    // tab. Landing on the tab that is already open leaves all three alone.
    if (target != state_.active_tab) {
        state_.tab_epoch = bump_epoch(state_.tab_epoch);
        state_.active_tab = target;
        state_.active_section = shell_tab_section(target);
    }
    // Done even when the panel was already the active tab, so it is sent to its starting point
    // after a session change too.
    if (target == kCloudPanelTab) views_.cloud_panel->navigate({});
}

void ShellController::reset_sidebar_groups(ShellTab target) {
    const UserRole r = role();
    // What the user had opened or closed is replaced by the defaults of the role, which may have
    // just changed. The group holding the target is opened last, or the defaults could leave the
    // active tab hidden in a closed group.
    state_.group_expanded = default_group_expansion(r);
    state_.group_last_tab = default_group_last_tabs(r);
    const auto [child, group] = shell_tab_group(target);
    if (child) state_.group_expanded[group] = true;
}

void ShellController::after_storage_change(StorageMode mode) {
    // A count asked for under the previous mode no longer decides anything.
    state_.unsynced_count_request = 0;
    // The sender profile may have been edited since start-up.
    prefs_ = services_.load_ui_prefs();
    // The role is read after the session has been updated, so the tab and the sidebar below follow
    // the new mode.
    const UserRole r = role();
    const bool signed_in = cloud::has_cloud_sign_in(state_.session);
    run_session_change_steps(views_, session_push());

    // Online without a sign-in leads to the cloud panel whatever tab was open. Otherwise the
    // active tab goes through the fallback, which picks the tab for this role.
    const ShellTab target = mode == StorageMode::Online && !signed_in
                                ? kCloudPanelTab
                                : fallback_shell_tab_after_session_change(state_.active_tab, r);
    apply_target_tab(target);
    reset_sidebar_groups(target);

    // The present number of completed runs becomes the new starting point, and the shell counts as
    // not having seen a sync since the change.
    state_.last_sync_seq = services_.completed_sync_runs();
    state_.sync_seen = false;
    reload_quick_jump_index();
    refresh_nav_counts();
    // The other file holds its own company settings.
    ui_.reload_branding();

    if (mode == StorageMode::Online) {
        state_.sync_status = services_.read_cloud_sync_status();
        // The listener is turned on after the switch, so it is registered while the Online file is
        // attached. Signed out there is no account to sync with: the listener goes off and no sync
        // is scheduled.
        if (signed_in) {
            services_.set_realtime_listener(true);
            services_.schedule_cloud_auto_sync();
            ui_.notify(ShellNotice::Success,
                       "Đã chuyển sang Chế độ Online (Supabase Cloud) — Dữ liệu độc lập với bản Offline.");
        } else {
            services_.set_realtime_listener(false);
            ui_.notify(ShellNotice::Info, "Đã bật Chế độ Online — Vui lòng đăng nhập tài khoản Supabase Cloud.");
        }
    } else {
        services_.set_realtime_listener(false);
        state_.sync_status = {};
        ui_.notify(ShellNotice::Success,
                   "Đã chuyển sang Chế độ Offline (Cục bộ rovuda.db) — Đã tắt hoàn toàn đồng bộ Cloud.");
    }
    ui_.rerender();
}

// ---------------------------------------------------------------------------
// Sessions

void ShellController::apply_new_session(const cloud::CloudSession& incoming) {
    // This is a reference, not a copy. Everything compared with the old session must be worked out
    // before state_.session is assigned further down; after that, old already shows the new
    // values.
    const cloud::CloudSession& old = state_.session;
    if (cloud::has_cloud_sign_in(old) && !cloud::has_cloud_sign_in(incoming)) {
        ui_.close_business_dialogs();
        // The panel that hands over this session has named a lock itself.
        (void)services_.take_account_lock_notice();
    }
    const bool old_online = cloud::is_cloud_online_mode(old);
    const bool new_online = cloud::is_cloud_online_mode(incoming);
    // Tells a real change from a mere refresh. New tokens for the same user, role and mode give
    // false, so the tab and the sidebar groups stay as they are. The user ids are trimmed first,
    // so stray spaces do not make another user.
    const bool changed = old_online != new_online ||
                         cloud::effective_cloud_role(old) != cloud::effective_cloud_role(incoming) ||
                         cloud::has_cloud_sign_in(old) != cloud::has_cloud_sign_in(incoming) ||
                         trim_text(old.user_id) != trim_text(incoming.user_id);
    // The file is switched before the session is taken over. If that fails, the shell can return
    // with its old session still matching the attached file.
    if (old_online != new_online) {
        const StorageMode target = new_online ? StorageMode::Online : StorageMode::Offline;
        if (auto st = services_.switch_database(target); !st) {
            // The previous file is still attached: carrying on would put one
            // mode's work into the other mode's file. The shell keeps its
            // session and the stored mode follows the attached file again.
            (void)services_.save_storage_mode(old_online ? StorageMode::Online : StorageMode::Offline);
            ui_.notify(ShellNotice::Error, "Không thể chuyển tệp cơ sở dữ liệu: " + error_text(st.error()));
            ui_.rerender();
            return;
        }
    }
    // A count awaited from before the mode change must not trigger a switch later on.
    if (old_online != new_online) state_.unsynced_count_request = 0;
    state_.session = incoming;
    prefs_ = services_.load_ui_prefs();
    // Another account or role in the Online copy starts from an empty cursor as well, not only a
    // change from Offline. An unchanged session keeps its place.
    if (new_online && changed) (void)services_.clear_cloud_pull_cursor();

    // Runs for an unchanged session too, with the flag passed along, so the views receive the
    // refreshed session. The tab, sidebar and count work below is left to real changes.
    run_new_session_steps(views_, session_push(), changed, warner());

    const bool signed_in = cloud::has_cloud_sign_in(state_.session);
    if (changed) {
        const ShellTab target = new_online && !signed_in
                                    ? kCloudPanelTab
                                    : fallback_shell_tab_after_session_change(state_.active_tab, role());
        apply_target_tab(target);
        reset_sidebar_groups(target);
        state_.last_sync_seq = services_.completed_sync_runs();
        state_.sync_seen = false;
        reload_quick_jump_index();
        refresh_nav_counts();
        ui_.reload_branding();
        if (new_online)
            state_.sync_status = services_.read_cloud_sync_status();
        else
            state_.sync_status = {};
        // Realtime and automatic sync need both the Online mode and a sign-in. For a sign-out,
        // live is false and the listener is removed.
        const bool live = new_online && signed_in;
        services_.set_realtime_listener(live);
        if (live) services_.schedule_cloud_auto_sync();
    } else if (new_online && signed_in) {
        // The same session came back: the listener is registered again, but no extra sync is
        // scheduled.
        services_.set_realtime_listener(true);
    }
    ui_.rerender();
}

void ShellController::apply_sync_finished() {
    // Follows a finished sync run. Unlike the session changes, it keeps the active tab and the
    // sidebar groups, since only the data is new.
    state_.sync_status = services_.read_cloud_sync_status();
    state_.sync_seen = true;
    reload_quick_jump_index();
    refresh_nav_counts();
    views_.cloud_panel_port->refresh_cloud_sync_status();
    run_reload_all_steps(views_, warner());
    // A pull may bring the company's name and logo: the sidebar shows them
    // after the first automatic sync, not only after a full pull.
    ui_.reload_branding();
    ui_.rerender();
}

bool ShellController::reconcile_session_from_disk() {
    // Compares the stored session with the one in use and returns true only if it replaced it. On
    // false the loaded copy is dropped and no view is touched.
    cloud::CloudSession loaded = services_.load_session();
    // The attached database file decides the mode: a mode written behind the
    // shell's back must not make this session pretend to work on the other file.
    const StorageMode attached = effective_storage_mode(state_.session);
    if (effective_storage_mode(loaded) != attached) loaded.storage_mode = attached;

    const bool was_signed_in = cloud::has_cloud_sign_in(state_.session);
    const bool now_signed_in = cloud::has_cloud_sign_in(loaded);
    // The old role must be read now, because role() follows the session that is replaced below;
    // the new one is worked out from the loaded copy.
    const UserRole old_role = role();
    const UserRole new_role = cloud::effective_cloud_role(loaded);
    // Another account of the same role signed in behind the shell's back is
    // a new session too: every view keeps its user for "mine" and for whose
    // records it may edit.
    const bool same_user = !now_signed_in || trim_text(state_.session.user_id) == trim_text(loaded.user_id);
    // Signed out counts as the same user, so leftover ids are ignored while signed out; a sign-out
    // is caught by the first comparison. For example, a sign-in that stays with the same role but
    // moves from user A to user B fails only the last test and is handled as a change.
    if (was_signed_in == now_signed_in && old_role == new_role && same_user) return false;

    // The loaded copy is moved from here on and must not be read again. The values needed from it
    // were taken above.
    state_.session = std::move(loaded);
    if (was_signed_in && !now_signed_in) ui_.close_business_dialogs();
    const bool online = cloud::is_cloud_online_mode(state_.session);
    // Only a move into Sales triggers the removal; a user who was Sales already skips it. It is
    // also limited to a signed-in Online session, so the Offline file is not cut down by a cloud
    // role.
    if (old_role != UserRole::Sales && new_role == UserRole::Sales && online && now_signed_in) {
        // A demotion to Sales: what the new role may not see leaves the copy
        // before any view reloads it.
        (void)services_.scrub_local_cost_and_vendor_data();
        (void)services_.purge_purchasing_and_ap_rows();
        // The last removal keeps rows by user, so it is skipped when the id is blank: without one
        // there is no telling whose rows to keep.
        if (!is_blank(state_.session.user_id))
            (void)services_.purge_rows_outside_sales_scope(trim_text(state_.session.user_id));
    }

    prefs_ = services_.load_ui_prefs();
    run_session_change_steps(views_, session_push());
    const ShellTab target = online && !now_signed_in
                                ? kCloudPanelTab
                                : fallback_shell_tab_after_session_change(state_.active_tab, new_role);
    apply_target_tab(target);
    reset_sidebar_groups(target);
    reload_quick_jump_index();
    refresh_nav_counts();

    if (!now_signed_in) {
        services_.set_realtime_listener(false);
        state_.sync_seen = false;
        // A lock found by a run says so, with what the wipe discarded.
        const std::optional<std::string> locked = services_.take_account_lock_notice();
        // What the wipe discarded must be readable after the toast is gone.
        // It is about this installation's copy and is read signed out: no
        // user's own.
        if (locked) services_.keep_cloud_notice(*locked, true, {});
        // The lock notice explains more than the general message, so it wins when there is one.
        ui_.notify(ShellNotice::Error,
                   locked ? *locked : "Phiên đăng nhập Cloud đã bị thu hồi hoặc hết hiệu lực — vui lòng đăng nhập lại.");
    } else if (old_role != new_role) {
        // Told only when the role differs. A change of user with the same role refreshes the views
        // without a toast.
        ui_.notify(ShellNotice::Info,
                   fmt::format("Vai trò tài khoản vừa được cập nhật thành {}.", user_role_label(new_role)));
    }
    ui_.rerender();
    return true;
}

void ShellController::toggle_theme() {
    // The theme is applied before it is saved. If saving fails, the new look stays for this run
    // and the toast becomes a warning with the reason.
    const bool dark = !services_.is_dark_theme();
    services_.apply_theme(dark);
    const std::string message = dark ? "Đã chuyển sang giao diện Tối" : "Đã chuyển sang giao diện Sáng";
    if (auto st = services_.save_theme_mode(dark); !st)
        ui_.notify(ShellNotice::Warning,
                   fmt::format("{} (chưa lưu được tùy chọn: {})", message, error_text(st.error())));
    else
        ui_.notify(ShellNotice::Info, message);
    ui_.rerender();
}

// ---------------------------------------------------------------------------
// Realtime state

RealtimeHub& RealtimeHub::instance() {
    // A local static is built once, on the first call, even when several threads arrive together,
    // so they share one hub.
    static RealtimeHub hub;
    return hub;
}

void RealtimeHub::set_listener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
    // Clearing the listener counts as well: setting one and then removing it raises the generation
    // by 2.
    ++generation_;
}

bool RealtimeHub::ensure_worker_started() {
    ThreadStarter starter;
    {
        std::lock_guard lock(mutex_);
        if (running_) return true;
        if (!starter_) return false;  // no network client installed: nothing to run
        // The flag is raised before the lock is released, so a second caller arriving during the
        // start returns true and does not start another worker. The starter itself runs outside
        // the lock, since it may call back into the hub; if it reports failure the flag is lowered
        // and a later call can try again.
        running_ = true;
        starter = starter_;
    }
    if (starter()) return true;
    std::lock_guard lock(mutex_);
    running_ = false;
    return false;
}

void RealtimeHub::set_thread_starter(ThreadStarter starter) {
    std::lock_guard lock(mutex_);
    // Only stores the starter. It is used at the next ensure_worker_started that finds no worker
    // running.
    starter_ = std::move(starter);
}

bool RealtimeHub::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool RealtimeHub::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

void RealtimeHub::set_connected(bool on) {
    std::lock_guard lock(mutex_);
    connected_ = on;
}

bool RealtimeHub::has_listener() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(listener_);
}

std::uint64_t RealtimeHub::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

void RealtimeHub::deliver_change_signal() const {
    // The listener is copied under the lock and called outside it, so it may use the hub without
    // blocking on the mutex. The price is that a listener replaced in between can still be called
    // once more, so it must cope with outliving its registration.
    Listener listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
    }
    if (listener) listener();
}

void RealtimeHub::reset_for_tests() {
    // Clears the hub's own record only, generation included; a thread already started is not
    // stopped by this.
    std::lock_guard lock(mutex_);
    listener_ = {};
    starter_ = {};
    generation_ = 0;
    running_ = false;
    connected_ = false;
}

// ---------------------------------------------------------------------------
// Services of the running program

DefaultShellServices::DefaultShellServices(db::SharedDatabase database, CloudSyncHooks hooks)
    : database_(std::move(database)), hooks_(std::move(hooks)) {}

cloud::CloudSession DefaultShellServices::load_session() { return cloud::load_cloud_session(); }

Status DefaultShellServices::save_storage_mode(StorageMode mode) {
    // Only the mode changes: tokens refreshed meanwhile by a worker stay.
    auto saved = cloud::update_cloud_session([mode](cloud::CloudSession& s) { s.storage_mode = mode; });
    if (!saved) return std::unexpected(saved.error());
    return {};
}

Status DefaultShellServices::switch_database(StorageMode mode) {
    auto switched = db::switch_database_for_mode(database_, mode);
    if (!switched) return std::unexpected(switched.error());
    return {};
}

Result<std::int64_t> DefaultShellServices::count_unsynced_rows() {
    if (hooks_.count_unsynced_rows) return hooks_.count_unsynced_rows(database_);
    // A missing hook is reported as a failure, not as 0, because 0 would claim that nothing is
    // unsynced. A failed count makes the shell ask before it leaves Online.
    return fail(kUnsyncedCountMissingMessage);
}

Status DefaultShellServices::clear_cloud_pull_cursor() { return db::clear_cloud_pull_cursor(database_); }

std::function<Result<std::int64_t>()> DefaultShellServices::unsynced_row_counter() {
    // The closure holds copies of the hook and the database handle instead of a pointer to these
    // services, so it can be run elsewhere and later without reading their members.
    return [count = hooks_.count_unsynced_rows, database = database_]() -> Result<std::int64_t> {
        if (count) return count(database);
        return fail(kUnsyncedCountMissingMessage);
    };
}

Status DefaultShellServices::scrub_local_cost_and_vendor_data() {
    // The role is fixed to Sales; the shell calls this when a signed-in account has just become
    // Sales.
    return db::scrub_local_cost_and_vendor_data(database_, UserRole::Sales);
}

Status DefaultShellServices::purge_purchasing_and_ap_rows() {
    // Without the hook there is nothing to run, and the call still counts as success. The purge by
    // user below follows the same rule.
    if (hooks_.purge_purchasing_and_ap_rows) return hooks_.purge_purchasing_and_ap_rows(database_);
    return {};
}

Status DefaultShellServices::purge_rows_outside_sales_scope(const std::string& user_id) {
    if (hooks_.purge_rows_outside_sales_scope) return hooks_.purge_rows_outside_sales_scope(database_, user_id);
    return {};
}

void DefaultShellServices::schedule_cloud_auto_sync() { cloud::schedule_cloud_auto_sync(); }

CloudSyncHooks cloud_sync_status_hooks() {
    CloudSyncHooks hooks;
    hooks.count_unsynced_rows = [](const db::SharedDatabase& database) -> Result<std::int64_t> {
        // The count is unsigned and the result signed. It is capped at the largest signed value
        // before the cast, since anything above that would come out negative.
        const std::uint64_t n = ZTRY(db::count_unsynced_rows(database));
        return static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
    };
    hooks.purge_purchasing_and_ap_rows = [](const db::SharedDatabase& database) {
        return db::purge_purchasing_and_ap_rows(database);
    };
    hooks.purge_rows_outside_sales_scope = [](const db::SharedDatabase& database, const std::string& user_id) {
        return db::purge_rows_outside_sales_scope(database, user_id);
    };
    hooks.completed_sync_runs = [] { return cloud::cloud_sync_success_count(); };
    hooks.take_unannounced_renumberings = [] { return cloud::take_unannounced_renumberings(); };
    hooks.take_unannounced_set_aside_rows = [] { return cloud::take_unannounced_set_aside_rows(); };
    hooks.take_account_lock_notice = [] { return cloud::take_account_lock_notice(); };
    hooks.take_unkept_edit_notices = [] { return cloud::take_unkept_edit_notices(); };
    hooks.read_cloud_sync_status = [] {
        const cloud::CloudSyncStatus s = cloud::read_cloud_sync_status();
        ShellSyncStatus out;
        out.has_summary = s.last_summary.has_value();
        if (s.last_summary) out.summary = *s.last_summary;
        // No successful run yet is passed on as an empty time.
        out.last_success_at = s.last_success_at.value_or(std::string());
        out.last_error = s.last_error;
        out.completed_runs = s.success_count;
        out.running = s.worker_running;
        out.pending = s.rerun_requested;
        out.last_outcome = s.last_run_manual ? 1 : 0;
        out.last_push_outcome = s.last_run_full_pull ? 1 : 0;
        return out;
    };
    return hooks;
}

ShellSyncStatus DefaultShellServices::read_cloud_sync_status() {
    // Without the hook the shell gets a default status, so its callers need no special case. The
    // readers below fall back in the same way to zero, an empty list or no value.
    return hooks_.read_cloud_sync_status ? hooks_.read_cloud_sync_status() : ShellSyncStatus{};
}

std::uint64_t DefaultShellServices::completed_sync_runs() {
    return hooks_.completed_sync_runs ? hooks_.completed_sync_runs() : 0;
}

std::vector<cloud::RenumberedDocumentCode> DefaultShellServices::take_unannounced_renumberings() {
    return hooks_.take_unannounced_renumberings ? hooks_.take_unannounced_renumberings()
                                                : std::vector<cloud::RenumberedDocumentCode>{};
}

SetAsideRows DefaultShellServices::take_unannounced_set_aside_rows() {
    return hooks_.take_unannounced_set_aside_rows ? hooks_.take_unannounced_set_aside_rows() : SetAsideRows{};
}

std::optional<std::string> DefaultShellServices::take_account_lock_notice() {
    return hooks_.take_account_lock_notice ? hooks_.take_account_lock_notice() : std::nullopt;
}

std::vector<cloud::UnkeptEditNotice> DefaultShellServices::take_unkept_edit_notices() {
    return hooks_.take_unkept_edit_notices ? hooks_.take_unkept_edit_notices()
                                           : std::vector<cloud::UnkeptEditNotice>{};
}

void DefaultShellServices::keep_cloud_notice(const std::string& text, bool error, const std::string& user_id) {
    // A folder that cannot be written keeps nothing; the toast still shows.
    (void)cloud::keep_cloud_notice(text, error, user_id);
}

void DefaultShellServices::settle_cloud_failure_notices(const std::string& failure_prefix,
                                                       const std::string& user_id) {
    (void)cloud::settle_cloud_failure_notices(failure_prefix, user_id);
}

bool DefaultShellServices::realtime_connected() { return cloud::realtime_connected.load(); }

void DefaultShellServices::set_realtime_listener(bool listening) {
    // The network client serves the database registered here; it asks for
    // its syncs itself, so the hub's listener is not called by the network.
    cloud::set_realtime_listener(listening ? std::optional<db::SharedDatabase>(database_) : std::nullopt);
    // Both registrations go together: the cloud client has just lost its database, and the hub
    // loses its listener here.
    if (!listening) {
        RealtimeHub::instance().set_listener({});
        return;
    }
    // The worker thread calls the listener; the shell is reached on the UI
    // thread only, and only while these services still exist.
    std::weak_ptr<int> alive = alive_;
    // Copied, so the closure never reads a member of services that may be gone by the time it
    // runs.
    std::function<void()> callback = realtime_callback_;
    RealtimeHub::instance().set_listener([alive, callback] {
        // Whether the services still exist is tested when the posted call runs, not when it is
        // posted. If they are destroyed while it waits in the queue, lock() gives null and the
        // callback is skipped.
        ui::detail::post_to_ui_thread([alive, callback] {
            if (alive.lock() && callback) callback();
        });
    });
}

// The result is dropped: with no starter installed there is no worker, and the shell carries on
// without one.
void DefaultShellServices::ensure_realtime_worker() { (void)RealtimeHub::instance().ensure_worker_started(); }

UiPrefs DefaultShellServices::load_ui_prefs() {
    auto path = ui_prefs_path();
    // Without a usable path the defaults are returned, so callers always get preferences and no
    // error.
    return path ? zarem::load_ui_prefs(*path) : default_ui_prefs();
}

Status DefaultShellServices::save_theme_mode(bool dark) {
    auto path = ui_prefs_path();
    // Saving, unlike loading, reports a missing path, which lets toggle_theme say that the choice
    // was not kept.
    if (!path) return std::unexpected(path.error());
    // The sender profile in the same file stays as it is.
    UiPrefs prefs = zarem::load_ui_prefs(*path);
    prefs.theme_mode = dark ? "dark" : "light";
    return save_ui_prefs(*path, prefs);
}

bool DefaultShellServices::is_dark_theme() { return ui::is_dark_theme_active(); }

void DefaultShellServices::apply_theme(bool dark) {
    // The cast gives null when there is no QApplication, for instance in a program without
    // widgets; the call then does nothing.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) ui::apply_theme(*app, dark);
}

}  // namespace zarem::app
