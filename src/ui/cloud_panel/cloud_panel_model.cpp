/*
 * Decides what the cloud panel may do and what each result changes, without widgets, threads or
 * network calls. The start functions check the state, raise a busy flag and return a task holding
 * a copy of the session and, where a late result could do harm, its generation. The apply
 * functions lower that flag, drop what belongs to an older session and return a PanelOutcome for
 * the caller to perform. All of them work on one CloudPanelState passed by reference, so a start
 * and its apply must both be given the same one.
 */
#include "ui/cloud_panel/cloud_panel_model.h"

#include <QString>

#include <fmt/format.h>

#include "cloud/account/staff_rules.h"
#include "utils/field_input.h"
#include "utils/text.h"

namespace zarem::ui::cloud_panel {
namespace {

using app::CloudPanelEvent;
using app::ShellNotice;

PanelNotice notice(ShellNotice kind, std::string text) { return PanelNotice{kind, std::move(text)}; }

// The event holds its own copy of the session, so later changes to the state do not reach an event
// already handed out.
CloudPanelEvent new_session_event(const cloud::CloudSession& session) {
    CloudPanelEvent e;
    e.kind = CloudPanelEvent::Kind::NewSession;
    e.session = session;
    return e;
}

// Used for more than a sync: a sign-in that applied the sales scope, a sign-out that wiped and a
// scrubbed configuration send it too, since each of them touched the local data.
CloudPanelEvent sync_finished_event() {
    CloudPanelEvent e;
    e.kind = CloudPanelEvent::Kind::SyncFinished;
    return e;
}

std::string without_trailing_slashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. "mật" is 5
// bytes but counts as 3, since "ậ" takes three bytes and only its first is counted. Using size()
// would let short Vietnamese passwords pass the minimum.
std::size_t character_count(std::string_view text) {
    std::size_t n = 0;
    for (const unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Ids that differ only in the case of their letters are one user; a plain comparison would treat
// such a pair as a change of account.
bool same_user_id(const cloud::CloudSession& a, const cloud::CloudSession& b) {
    return equals_ignore_ascii_case(a.user_id, b.user_id);
}

// Role, sign-in, name or phone moved: the shell must learn of it.
bool profile_changed(const cloud::CloudSession& held, const cloud::CloudSession& returned) {
    // Compare before storing the returned session in the state, otherwise both sides are the same
    // and no change is ever seen. Other fields, such as the user id, do not count here.
    return held.role != returned.role || cloud::has_cloud_sign_in(held) != cloud::has_cloud_sign_in(returned) ||
           held.full_name != returned.full_name || held.phone != returned.phone;
}

// After sign-in, sign-up, sign-out and forget configuration: the panel
// starts over with the task's session, and every older result in flight
// is dropped by its generation.
void common_reset(CloudPanelState& s, const cloud::CloudSession& session, bool zero_count) {
    s.session = session;
    s.first_admin_offer = false;
    s.signup_mode = false;
    // Each number guards its own results: the session's for syncs, profile and staff updates, the
    // staff's for list loads, the status number for unsynced counts. Leaving one out would let an
    // answer for the previous account into the new panel.
    ++s.session_generation;
    ++s.staff_generation;
    ++s.status_generation;
    s.staff_updates_running.clear();
    s.staff_load_error.reset();
    s.last_sync_message.reset();
    s.staff_profiles.clear();
    // The callers fill or clear the inputs themselves. A mark left from before would make the next
    // render overwrite them.
    s.inputs_stale = false;
    // Sign-in passes false, as its outcome asks for a fresh count. Sign-out and forget
    // configuration ask for none, so the old number must go here.
    if (zero_count) s.unsynced_count = 0;
}

// "{context}: {text}", unless the text already starts with the context (an
// HTTP refusal described under the same label).
constexpr const char* kFirstAdminHint =
    "Dự án Cloud này chưa có Quản trị viên (Admin) nào đang hoạt động. Nếu bạn là chủ doanh nghiệp, hãy bấm \"Nhận "
    "quyền Quản trị viên (Admin) đầu tiên\" trong khung đăng nhập.";

// Only the beginning is compared. A text with the context further inside still gets it in front.
std::string with_context(std::string_view context, const std::string& text) {
    if (text.starts_with(context)) return text;
    return fmt::format("{}: {}", context, text);
}

// Tells a sign-up that now waits for something from one that failed, by the wording of the
// message. QString does the lowering because the phrases hold Vietnamese letters that an ASCII
// routine would leave in capitals. The phrases must stay in lower case, or they can never match.
bool info_phrase(std::string_view text) {
    const std::string lower = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
    for (const char* phrase : {"xác nhận email", "kiểm tra email", "kiểm tra hộp thư", "email confirm", "chờ phê duyệt"})
        if (lower.find(phrase) != std::string::npos) return true;
    return false;
}

// The common end of sign-in, sign-up and the first-Admin claim. The inputs are set from the new
// session before common_reset, which leaves them alone but clears the panel's other leftovers.
PanelOutcome signed_in(CloudPanelState& s, const cloud::CloudSignInOutcome& ok, bool sign_up) {
    PanelOutcome out;
    const cloud::CloudSession& session = ok.session;
    s.inputs.password.clear();
    // After a sign-up whose session has a blank address, the typed one stays in the field. A
    // sign-in always takes the session's.
    if (!sign_up || !is_blank(session.user_email)) s.inputs.email = session.user_email;
    s.inputs.signup_full_name = session.full_name;
    s.inputs.profile_full_name = session.full_name;
    s.inputs.profile_phone = session.phone;
    // The notice names the effective role as the account rules work it out, which is not read
    // directly from session.role.
    const std::string_view role = user_role_label(cloud::effective_cloud_role(session));
    out.notices.push_back(notice(
        ShellNotice::Success,
        sign_up ? fmt::format("Đăng ký & đăng nhập thành công ({}) — Vai trò: {}.", session.user_email, role)
                : fmt::format("Đã đăng nhập Cloud ({}) — Vai trò: {}.", session.user_email, role)));
    common_reset(s, session, false);
    out.refresh_status = true;
    out.events.push_back(new_session_event(session));
    if (ok.sales_scope_applied) out.events.push_back(sync_finished_event());
    out.load_staff = cloud::is_cloud_admin_or_manager(session);
    out.rerender = true;
    return out;
}

}  // namespace

// Builds the first state of the panel. The account inputs come from the session, the default
// sender's from the preferences, and both are plain copies that the user then edits.
CloudPanelState make_cloud_panel_state(const cloud::CloudSession& session, const UiPrefs& prefs) {
    CloudPanelState s;
    s.session = session;
    const auto [url, key] = cloud::trimmed_cloud_project_config(session);
    s.inputs.project_url = url;
    s.inputs.publishable_key = key;
    s.inputs.email = session.user_email;
    s.inputs.signup_full_name = session.full_name;
    s.inputs.profile_full_name = session.full_name;
    s.inputs.profile_phone = session.phone;
    s.inputs.sender_name = prefs.default_sender_name;
    s.inputs.sender_email = prefs.default_sender_email;
    s.inputs.sender_phone = prefs.default_sender_phone;
    // One missing value is enough to open the server section: a URL without a key cannot sign in
    // either.
    s.server_config_expanded = url.empty() || key.empty();
    return s;
}

// ---------------------------------------------------------------------------
// Session and refresh

PanelOutcome apply_session_to_cloud_panel(CloudPanelState& s, const cloud::CloudSession& next) {
    // A reference to the state's session, not a copy. All comparisons with `old` must be finished
    // before s.session is overwritten further down.
    const cloud::CloudSession& old = s.session;
    PanelOutcome out;
    out.rerender = true;
    out.refresh_status = cloud::is_cloud_online_mode(next);
    // The shell hands back the session the panel itself just announced:
    // nothing moved, so nothing in flight is dropped and nothing is cleared
    // (for any role, signed in or not).
    if (next == old) {
        // Offline there is no count to wait for, so the number is set here. Online, refresh_status
        // asks for a new one even though the session is the same.
        if (!out.refresh_status) s.unsynced_count = 0;
        return out;
    }
    const bool new_online = cloud::is_cloud_online_mode(next);
    const bool new_signed_in = cloud::has_cloud_sign_in(next);
    const bool old_online = cloud::is_cloud_online_mode(old);
    const bool old_signed_in = cloud::has_cloud_sign_in(old);
    const bool ids_equal = same_user_id(old, next);

    // True only if the staff list still fits: same user, same mode, same role, and that role may
    // see it. A Manager whose name changed keeps the list. For other roles it is false after any
    // change, so even a new phone number moves session_generation.
    const bool staff_context_kept = new_online && new_signed_in &&
                                    (next.role == UserRole::Admin || next.role == UserRole::Manager) &&
                                    old_online == new_online && ids_equal && old_signed_in == new_signed_in &&
                                    old.role == next.role;
    // The role is left out on purpose of this test: a user promoted from Sales to Manager keeps
    // the last sync message, while the staff part above starts anew.
    const bool same_user = new_online && new_signed_in && old_online == new_online && ids_equal && old_signed_in;
    const bool profile_unchanged = ids_equal && old_signed_in == new_signed_in && old.full_name == next.full_name &&
                                   old.phone == next.phone && old.user_email == next.user_email &&
                                   old.project_url == next.project_url &&
                                   old.publishable_key == next.publishable_key;

    // Keeps one call to one step of the session generation: 4 becomes 5, not 6, when both blocks
    // below run.
    bool session_bumped = false;
    if (!staff_context_kept) {
        ++s.session_generation;
        session_bumped = true;
        s.staff_profiles.clear();
        s.staff_load_error.reset();
        // Updates still running finish later and erase their id again; erasing one that is no
        // longer there does nothing.
        s.staff_updates_running.clear();
        ++s.staff_generation;
    }
    if (!same_user) {
        if (!session_bumped) ++s.session_generation;
        s.last_sync_message.reset();
        ++s.status_generation;
        s.signup_mode = false;
    }
    // Only marked here. The texts are replaced at the next render or opening, through
    // refill_cloud_panel_inputs.
    if (!profile_unchanged) s.inputs_stale = true;
    s.session = next;
    if (!new_online) s.unsynced_count = 0;
    return out;
}

void refill_cloud_panel_inputs(CloudPanelState& s) {
    s.inputs_stale = false;
    const auto [url, key] = cloud::trimmed_cloud_project_config(s.session);
    s.inputs.project_url = url;
    s.inputs.publishable_key = key;
    s.inputs.profile_full_name = s.session.full_name;
    s.inputs.profile_phone = s.session.phone;
    // Signed out, the typed e-mail and sign-up name stay, so a session change does not empty a
    // form being filled in. The password and the default sender's fields are not touched in either
    // case.
    if (cloud::has_cloud_sign_in(s.session)) {
        s.inputs.email = s.session.user_email;
        s.inputs.signup_full_name = s.session.full_name;
    } else if (url.empty() || key.empty()) {
        s.server_config_expanded = true;
    }
}

std::optional<std::uint64_t> begin_cloud_sync_status_refresh(CloudPanelState& s, bool& rerender) {
    // Raised even when offline, so a count begun online cannot bring its number back after the
    // switch.
    const std::uint64_t generation = ++s.status_generation;
    if (cloud::is_cloud_online_mode(s.session)) return generation;
    if (s.unsynced_count != 0) {
        s.unsynced_count = 0;
        // Only ever set to true; the caller starts it at false.
        rerender = true;
    }
    return std::nullopt;
}

// Returns true only if the shown number changed. With 5 shown, a current count of 5 gives false
// and no redraw, while 6 is stored and gives true.
bool apply_unsynced_count_result(CloudPanelState& s, std::uint64_t generation, std::uint64_t count) {
    if (generation != s.status_generation || !cloud::is_cloud_online_mode(s.session)) return false;
    if (count == s.unsynced_count) return false;
    s.unsynced_count = count;
    return true;
}

Start<StaffLoadTask> start_cloud_staff_list_load(CloudPanelState& s) {
    Start<StaffLoadTask> out;
    if (!cloud::is_cloud_online_mode(s.session)) {
        out.notice = notice(ShellNotice::Warning,
                            "Đang ở Chế độ Offline (Cục bộ). Chuyển sang Chế độ Online để tải danh sách nhân sự "
                            "Cloud.");
        return out;
    }
    // Silent for a role without access and for a second request: the load under way will fill the
    // list.
    if (!cloud::is_cloud_admin_or_manager(s.session) || s.staff_loading) return out;
    // Must be raised before the task copies it below; a task with the old number would have its
    // own result dropped.
    ++s.staff_generation;
    s.staff_loading = true;
    s.staff_load_error.reset();
    out.rerender = true;
    out.task = StaffLoadTask{s.session, s.session_generation, s.staff_generation};
    return out;
}

// Declines without a word unless a list is already shown. It also waits for staff updates: the
// loaded list replaces the whole old one, and one read before an update was saved would put the
// row's former role back.
Start<StaffLoadTask> start_cloud_staff_list_refresh(CloudPanelState& s) {
    if (!cloud::is_cloud_online_mode(s.session) || !cloud::has_cloud_sign_in(s.session) ||
        !cloud::is_cloud_admin_or_manager(s.session) || s.staff_loading || s.staff_profiles.empty() ||
        !s.staff_updates_running.empty())
        return {};
    Start<StaffLoadTask> out;
    ++s.staff_generation;
    s.staff_loading = true;
    out.rerender = true;
    // The last value marks the load as quiet, so a failure keeps the old list and gives no notice.
    out.task = StaffLoadTask{s.session, s.session_generation, s.staff_generation, true};
    return out;
}

PanelOutcome refresh_cloud_panel_on_open(CloudPanelState& s) {
    if (s.inputs_stale) refill_cloud_panel_inputs(s);
    PanelOutcome out;
    out.refresh_status = true;
    // A list already held is not loaded again on each opening, nor is a second load begun beside a
    // running one.
    out.load_staff = cloud::is_cloud_admin_or_manager(s.session) && s.staff_profiles.empty() && !s.staff_loading;
    out.rerender = true;
    return out;
}

// ---------------------------------------------------------------------------
// Form and starts

Start<cloud::CloudAuthInput> validate_cloud_auth_form(CloudPanelState& s, AuthFormMode mode) {
    // Checks the form in the order of its fields and stops at the first problem, so the user gets
    // one notice at a time. It raises no busy flag; start_auth does that once the form has passed.
    Start<cloud::CloudAuthInput> out;
    cloud::CloudAuthInput form;
    form.project_url = without_trailing_slashes(trim_text(s.inputs.project_url));
    form.publishable_key = trim_text(s.inputs.publishable_key);
    form.email = trim_text(s.inputs.email);
    // Taken as typed, unlike the other fields: spaces at either end may belong to the password.
    form.password = s.inputs.password;
    form.full_name = trim_text(s.inputs.signup_full_name);
    // Leaves `task` empty, which is how the callers recognise a refusal. `open_server` is true for
    // the two server fields, as a notice about a field in a closed section would be hard to act
    // on.
    auto refuse = [&](const char* text, bool open_server) {
        if (open_server) {
            s.server_config_expanded = true;
            out.rerender = true;
        }
        out.notice = notice(ShellNotice::Warning, text);
        return out;
    };
    // The text names https only, but a plain http address passes here: the
    // task's own check admits it to the loopback host alone.
    if (form.project_url.empty() ||
        !(form.project_url.starts_with("https://") || form.project_url.starts_with("http://")))
        return refuse("Vui lòng nhập Project URL Supabase hợp lệ (bắt đầu bằng https://).", true);
    if (form.publishable_key.empty()) return refuse("Vui lòng nhập Publishable Key của máy chủ Supabase.", true);
    if (form.email.empty() || form.email.find('@') == std::string::npos)
        return refuse("Vui lòng nhập địa chỉ Email hợp lệ.", false);
    if (is_blank(form.password)) return refuse("Vui lòng nhập mật khẩu tài khoản Cloud.", false);
    if (mode == AuthFormMode::SignUp) {
        // Counted in characters, not bytes, and only at sign-up; a sign-in accepts a password of
        // any length that is not blank.
        if (character_count(form.password) < 6) return refuse("Mật khẩu đăng ký cần tối thiểu 6 ký tự.", false);
        if (form.full_name.empty()) return refuse("Vui lòng nhập Họ và tên khi đăng ký tài khoản mới.", false);
    }
    out.task = std::move(form);
    return out;
}

namespace {
Start<cloud::CloudAuthInput> start_auth(CloudPanelState& s, AuthFormMode mode) {
    // A running sync blocks signing in as well, and start_cloud_sync checks auth_busy in return,
    // so the two never overlap.
    if (s.auth_busy || s.sync_busy) return {};
    auto out = validate_cloud_auth_form(s, mode);
    // The flag is raised only after this, so a refused form leaves the buttons usable.
    if (!out.task) return out;
    s.auth_busy = true;
    out.rerender = true;
    return out;
}
}  // namespace

Start<cloud::CloudAuthInput> start_cloud_sign_in(CloudPanelState& s) { return start_auth(s, AuthFormMode::SignIn); }
Start<cloud::CloudAuthInput> start_cloud_sign_up(CloudPanelState& s) { return start_auth(s, AuthFormMode::SignUp); }

Start<cloud::CloudAuthInput> start_first_admin_claim(CloudPanelState& s) {
    // Needs the offer made by an earlier sign-in or sign-up. The form is then checked as a
    // sign-in, so no full name is asked for.
    if (!s.first_admin_offer || cloud::has_cloud_sign_in(s.session)) return {};
    return start_auth(s, AuthFormMode::SignIn);
}

Start<cloud::CloudAuthInput> submit_cloud_password(CloudPanelState& s, AuthFormMode& mode) {
    if (cloud::has_cloud_sign_in(s.session) || s.auth_busy) return {};
    // `mode` is written only on this path; an early return leaves the caller's value as it was.
    mode = s.signup_mode ? AuthFormMode::SignUp : AuthFormMode::SignIn;
    return start_auth(s, mode);
}

// Offline is explained with a notice, while a missing sign-in or a run under way is passed over in
// silence. The generation in the task lets the apply step recognise a run that outlived its
// session.
Start<SyncTask> start_cloud_sync(CloudPanelState& s, bool full_pull) {
    Start<SyncTask> out;
    if (!cloud::is_cloud_online_mode(s.session)) {
        out.notice = notice(ShellNotice::Warning,
                            "Đang ở Chế độ Offline (Cục bộ). Chuyển sang Chế độ Online để đồng bộ với Cloud.");
        return out;
    }
    if (!cloud::has_cloud_sign_in(s.session) || s.sync_busy || s.auth_busy) return out;
    s.sync_busy = true;
    out.rerender = true;
    out.task = SyncTask{s.session, s.session_generation, full_pull};
    return out;
}

SignOutRequest request_cloud_sign_out(CloudPanelState& s) {
    SignOutRequest out;
    // A run under way is no reason to wait: the sign-out claims the run
    // lock, and the run gives way at its next transfer.
    if (s.auth_busy || s.sign_out_counting) return out;
    if (!cloud::is_cloud_online_mode(s.session)) {
        // Offline there is no count and no question. Only the task is passed on, so whoever runs
        // it must redraw for the busy state itself.
        out.sign_out = start_cloud_sign_out(s).task;
        return out;
    }
    // Blocks a second request until apply_sign_out_count lowers it, so the user cannot get two
    // confirmations.
    s.sign_out_counting = true;
    out.count = true;
    return out;
}

SignOutCountAnswer apply_sign_out_count(CloudPanelState& s, const Result<std::uint64_t>& count) {
    SignOutCountAnswer out;
    // An answer nobody is waiting for is ignored. Without this a second answer could start another
    // sign-out.
    if (!s.sign_out_counting) return out;
    s.sign_out_counting = false;
    // A count that failed asks as well: rows nobody could count may be rows
    // the wipe would destroy.
    if (!count) {
        // An empty number tells the confirmation that the count is unknown, which differs from 0.
        out.confirm = SignOutConfirmation{std::nullopt};
        return out;
    }
    if (*count > 0) {
        out.confirm = SignOutConfirmation{*count};
        return out;
    }
    // The task is empty if another account action took auth_busy during the count. The answer then
    // holds neither a task nor a question, and nothing happens.
    out.sign_out = start_cloud_sign_out(s).task;
    return out;
}

Start<SignOutTask> start_cloud_sign_out(CloudPanelState& s) {
    Start<SignOutTask> out;
    if (s.auth_busy) return out;
    s.auth_busy = true;
    out.rerender = true;
    // The wipe is decided now, from the mode at the start: an online sign-out wipes, an offline
    // one does not. The apply step is told the same value, so its events fit what was done.
    out.task = SignOutTask{s.session, cloud::is_cloud_online_mode(s.session)};
    return out;
}

Start<RecoveryTask> start_password_recovery(CloudPanelState& s) {
    Start<RecoveryTask> out;
    if (s.auth_busy) return out;
    RecoveryTask t;
    // Signed in, the mail goes to the session's account whatever the fields say. Signed out, the
    // typed values are used and the address loses its trailing slashes, as in the sign-in form.
    if (cloud::has_cloud_sign_in(s.session)) {
        t.project_url = trim_text(s.session.project_url);
        t.publishable_key = trim_text(s.session.publishable_key);
        t.email = trim_text(s.session.user_email);
    } else {
        t.project_url = without_trailing_slashes(trim_text(s.inputs.project_url));
        t.publishable_key = trim_text(s.inputs.publishable_key);
        t.email = trim_text(s.inputs.email);
    }
    if (t.project_url.empty() || t.publishable_key.empty()) {
        // Opens the section that holds the missing fields, so the notice points at something
        // visible.
        s.server_config_expanded = true;
        out.rerender = true;
        out.notice = notice(ShellNotice::Warning,
                            "Vui lòng nhập đầy đủ Project URL và Publishable Key của máy chủ Supabase.");
        return out;
    }
    if (t.email.empty() || t.email.find('@') == std::string::npos) {
        out.notice = notice(ShellNotice::Warning,
                            "Vui lòng nhập địa chỉ Email hợp lệ trước khi gửi yêu cầu đặt lại mật khẩu.");
        return out;
    }
    s.auth_busy = true;
    out.rerender = true;
    out.task = std::move(t);
    return out;
}

Start<ClearConfigTask> start_clear_cloud_config(CloudPanelState& s) {
    Start<ClearConfigTask> out;
    if (s.auth_busy) return out;
    s.auth_busy = true;
    out.rerender = true;
    // Scrubbing needs both a bound session and online mode. If either is missing, only the
    // configuration is forgotten.
    out.task = ClearConfigTask{s.session, s.session.cloud_bound && cloud::is_cloud_online_mode(s.session)};
    return out;
}

namespace {
// The serial makes each refusal different from the one before, even if the user presses twice and
// gets the same field and the same text.
SenderRefusal refusal(CloudPanelState& s, SenderField field, std::string message) {
    return SenderRefusal{field, std::move(message), ++s.refusal_serial};
}
}  // namespace

Start<OwnProfileTask> save_own_cloud_profile(CloudPanelState& s) {
    Start<OwnProfileTask> out;
    if (!cloud::is_cloud_online_mode(s.session)) {
        out.notice = notice(ShellNotice::Warning,
                            "Đang ở Chế độ Offline (Cục bộ). Chuyển sang Chế độ Online để lưu hồ sơ Cloud, hoặc dùng "
                            "mục Người gửi mặc định bên dưới.");
        return out;
    }
    // Not signed in, or a save already running: nothing to do and nothing to say.
    if (!cloud::has_cloud_sign_in(s.session) || s.profile_saving) return out;
    const std::string name = trim_text(s.inputs.profile_full_name);
    const std::string phone = trim_text(s.inputs.profile_phone);
    // A refusal is said in the card, where the user looks after pressing
    // its button; a toast beside the panel is gone before it is read.
    out.rerender = true;
    if (name.empty()) {
        s.profile_refusal = refusal(s, SenderField::Name, "Vui lòng nhập Họ và tên người gửi báo giá.");
        return out;
    }
    // The number goes on every quotation the sender sends.
    if (auto read = read_phone_field(phone, "Số điện thoại người gửi"); !read) {
        s.profile_refusal = refusal(s, SenderField::Phone, read.error().message);
        return out;
    }
    // An earlier refusal goes once both fields have passed, otherwise it would stand beside a save
    // that was accepted.
    s.profile_refusal.reset();
    s.profile_saving = true;
    out.rerender = true;
    // Sends the trimmed texts that were checked, not the raw inputs, which the user may go on
    // editing.
    out.task = OwnProfileTask{s.session, s.session_generation, name, phone};
    return out;
}

Start<StaffUpdateTask> request_staff_account_update(CloudPanelState& s, const std::string& target_id,
                                                    const std::string& label, UserRole role, bool active) {
    using V = cloud::StaffChangeCheck::Verdict;
    Start<StaffUpdateTask> out;
    // The rules are judged against the held list and session. An update already running for this
    // person is passed in as well, so the verdict can take it into account.
    const auto check = cloud::check_staff_account_update(s.session, s.staff_profiles,
                                                         s.staff_updates_running.contains(target_id), target_id,
                                                         role);
    switch (check.verdict) {
        case V::Ignored: return out;
        case V::Warning: out.notice = notice(ShellNotice::Warning, check.message); return out;
        case V::Refused: out.notice = notice(ShellNotice::Error, check.message); return out;
        case V::Allowed: break;
    }
    // Marked per person: updates for two people may run side by side, while the row in question
    // counts as busy until its result arrives.
    s.staff_updates_running.insert(target_id);
    out.rerender = true;
    out.task = StaffUpdateTask{s.session, s.session_generation, target_id, label, role, active};
    return out;
}

// Locking and unlocking go different ways. An active account only asks for a confirmation, and the
// update comes later from the confirm; a locked one gets its update at once. An index past the
// list gives an empty answer.
StaffToggle toggle_staff_active(CloudPanelState& s, std::size_t index) {
    StaffToggle out;
    if (index >= s.staff_profiles.size()) return out;
    const cloud::StaffProfile p = s.staff_profiles[index];
    if (p.active) {
        // No question is asked while an update for this row is still running, as its outcome may
        // change the row.
        if (!s.staff_updates_running.contains(p.id)) out.confirm_lock = true;
        return out;
    }
    out.unlock = request_staff_account_update(s, p.id, cloud::staff_display_label(p), p.role, true);
    return out;
}

app::CloudPanelEvent storage_mode_toggle_event(const CloudPanelState& s) {
    CloudPanelEvent e;
    e.kind = CloudPanelEvent::Kind::SwitchStorageMode;
    // Always names the opposite of the present mode. The state is const here: the switch itself is
    // left to whoever receives the event.
    e.mode = cloud::is_cloud_online_mode(s.session) ? StorageMode::Offline : StorageMode::Online;
    return e;
}

// Saves the default sender on this device. Checks come first, then the write, then the event, so a
// failed write announces nothing. Unlike the Cloud profile, this works offline and without signing
// in.
PanelOutcome save_local_sender_defaults(CloudPanelState& s, const SenderDefaultsWriter& write) {
    PanelOutcome out;
    const std::string name = trim_text(s.inputs.sender_name);
    const std::string email = trim_text(s.inputs.sender_email);
    const std::string phone = trim_text(s.inputs.sender_phone);
    // The address may be left blank; only a typed one is checked.
    if (!email.empty()) {
        const auto at = email.find('@');
        const bool ok = at != std::string::npos && at > 0 && email.find('@', at + 1) == std::string::npos &&
                        at + 1 < email.size() && email.find('.', at + 1) != std::string::npos;
        if (!ok) {
            s.sender_refusal = refusal(s, SenderField::Email,
                                       "Email người gửi mặc định chưa đúng định dạng (vd: kinhdoanh@congty.vn).");
            out.rerender = true;
            return out;
        }
    }
    if (auto read = read_phone_field(phone, "Số điện thoại người gửi"); !read) {
        s.sender_refusal = refusal(s, SenderField::Phone, read.error().message);
        out.rerender = true;
        return out;
    }
    // Redraws only if there was a refusal to take away; an ordinary save leaves the card as it is.
    if (s.sender_refusal) {
        s.sender_refusal.reset();
        out.rerender = true;
    }
    if (auto st = write(name, email, phone); !st) {
        out.notices.push_back(
            notice(ShellNotice::Error, "Không thể lưu thông tin người gửi mặc định: " + st.error().full_text()));
        return out;
    }
    // The session itself did not change; the event still goes out so that its receiver hears about
    // the save.
    out.events.push_back(new_session_event(s.session));
    out.notices.push_back(notice(ShellNotice::Success, "Đã lưu thông tin người gửi mặc định (Offline / Cá nhân)."));
    return out;
}

// ---------------------------------------------------------------------------
// Results

PanelOutcome apply_cloud_sign_in_result(CloudPanelState& s, const Result<cloud::CloudSignInOutcome>& r,
                                        bool first_admin_open) {
    s.auth_busy = false;
    // Set anew by each sign-in: a failure without the flag withdraws an offer made before.
    s.first_admin_offer = !r && first_admin_open;
    if (!r) {
        PanelOutcome out;
        // A refused password is not left in its field for the next person at
        // the machine; the first-Admin claim, when offered, signs in with it.
        if (!s.first_admin_offer) s.inputs.password.clear();
        out.notices.push_back(notice(ShellNotice::Error, with_context("Đăng nhập thất bại", r.error().full_text())));
        if (s.first_admin_offer) out.notices.push_back(notice(ShellNotice::Info, kFirstAdminHint));
        out.rerender = true;
        return out;
    }
    return signed_in(s, *r, false);
}

PanelOutcome apply_cloud_sign_up_result(CloudPanelState& s, const Result<cloud::CloudSignInOutcome>& r,
                                        bool first_admin_open) {
    s.auth_busy = false;
    if (r) s.first_admin_offer = false;
    if (!r) {
        PanelOutcome out;
        const std::string text = r.error().full_text();
        // A sign-up that returned no session is not always a failure. One that waits for an e-mail
        // or an approval is reported as information and treated apart.
        if (info_phrase(text)) {
            // The account exists and the server judged the project: its
            // verdict on the first-Admin claim stands.
            s.first_admin_offer = first_admin_open;
            // The first-Admin claim signs in with this password next.
            if (!s.first_admin_offer) s.inputs.password.clear();
            // The account waits for an e-mail or an approval: what comes
            // next is a sign-in, so the form shows it.
            s.signup_mode = false;
            out.notices.push_back(notice(ShellNotice::Info, text));
        } else {
            // Refused before any account was reached (an address already
            // registered, a short password): nothing was learnt about the
            // project, so an offer already made stays.
            s.first_admin_offer = s.first_admin_offer || first_admin_open;
            out.notices.push_back(notice(ShellNotice::Error, with_context("Đăng ký tài khoản thất bại", text)));
        }
        if (s.first_admin_offer) out.notices.push_back(notice(ShellNotice::Info, kFirstAdminHint));
        out.rerender = true;
        return out;
    }
    return signed_in(s, *r, true);
}

PanelOutcome apply_first_admin_claim_result(CloudPanelState& s, const Result<cloud::CloudSignInOutcome>& r) {
    s.auth_busy = false;
    // The offer ends with the claim, whatever came of it. After a failure, only another sign-in or
    // sign-up attempt can make it again.
    s.first_admin_offer = false;
    if (!r) {
        PanelOutcome out;
        out.notices.push_back(
            notice(ShellNotice::Error, with_context("Không thể nhận quyền Quản trị viên", r.error().full_text())));
        out.rerender = true;
        return out;
    }
    PanelOutcome out = signed_in(s, *r, false);
    // Replaces signed_in's greeting with the claim's own text, so one success is not announced
    // twice. The events and the load requests it prepared are kept.
    out.notices.clear();
    out.notices.push_back(notice(ShellNotice::Success,
                                 fmt::format("Đã nhận quyền Quản trị viên (Admin) đầu tiên của dự án Cloud ({}). Từ "
                                             "nay bạn mở khóa và phân quyền nhân sự trong bảng Nhân sự.",
                                             r->session.user_email)));
    return out;
}

std::optional<PanelNotice> renumbered_codes_notice(const cloud::CloudSyncSummary& summary) {
    if (summary.renumbered_codes.empty()) return std::nullopt;
    PanelNotice n = notice(ShellNotice::Warning, cloud::format_renumbered_codes_notice(summary.renumbered_codes));
    // Marked to be kept, as the user has to read which codes were changed. A run that renumbered
    // none gives no notice at all.
    n.keep = true;
    return n;
}

PanelOutcome apply_manual_cloud_sync_result(CloudPanelState& s, const SyncTask& started,
                                            const cloud::ManualCloudSyncOutcome& r, const std::string& local_time) {
    // Lowered before any early return. A dropped result still means the run is over, and the
    // button would otherwise stay blocked.
    s.sync_busy = false;
    PanelOutcome out;
    out.rerender = true;
    // Given up for what the user asked next (a sign-out): nothing to say.
    if (r.abandoned) return out;
    // The user signed in, signed out or went offline during the run. Its session belongs to the
    // past and must not replace the present one.
    if (started.session_generation != s.session_generation || !cloud::is_cloud_online_mode(s.session)) return out;
    // Worked out before s.session is replaced; both branches below rely on it.
    const bool changed = profile_changed(s.session, r.session);
    if (!r.outcome) {
        // The run found the account locked and signed it out: what it wiped
        // is read later too. Any other failure stays in the status row.
        const bool signed_out = cloud::has_cloud_sign_in(s.session) && !cloud::has_cloud_sign_in(r.session);
        if (changed) {
            s.session = r.session;
            out.events.push_back(new_session_event(r.session));
        }
        PanelNotice failed = notice(ShellNotice::Error, app::failed_sync_notice_text(r.outcome.error().full_text()));
        // The two flags are opposites: a notice that says the account was signed out is kept, any
        // other failure goes to the status line.
        failed.keep = signed_out;
        failed.status_line = !signed_out;
        out.notices.push_back(std::move(failed));
        return out;
    }
    // Stored even if `changed` is false, since the returned session may differ in fields that
    // profile_changed does not compare.
    s.session = r.session;
    const std::string summary = cloud::format_cloud_sync_result_summary(*r.outcome);
    s.last_sync_message = fmt::format("{} {} — {}",
                                      started.full_pull ? "Đồng bộ đầy đủ (Full Pull) lúc" : "Đồng bộ gần nhất lúc",
                                      local_time, summary);
    if (changed) {
        s.inputs.profile_full_name = r.session.full_name;
        s.inputs.profile_phone = r.session.phone;
        out.events.push_back(new_session_event(r.session));
    }
    out.events.push_back(sync_finished_event());
    out.refresh_status = true;
    // Fills a list that is still empty, for example when this run brought the user a role that may
    // see it.
    out.load_staff = cloud::is_cloud_admin_or_manager(r.session) && s.staff_profiles.empty() && !s.staff_loading;
    out.notices.push_back(notice(ShellNotice::Success,
                                 started.full_pull ? fmt::format("Đồng bộ đầy đủ (Full Pull) hoàn tất — {}", summary)
                                                   : fmt::format("Đồng bộ Cloud hoàn tất: {}.", summary)));
    // Warnings come after the success notice, as the run did complete; both can appear for the
    // same run.
    if (auto warning = renumbered_codes_notice(*r.outcome)) out.notices.push_back(std::move(*warning));
    if (auto set_aside = cloud::format_cloud_sync_set_aside_rows(*r.outcome))
        out.notices.push_back(notice(ShellNotice::Warning, std::move(*set_aside)));
    return out;
}

// Has no generation check: the sign-out held auth_busy, and its session is adopted whatever
// happened in between. The e-mail, project URL and key stay in the form for the next sign-in,
// while the password and the personal names and phone go.
PanelOutcome apply_cloud_sign_out_result(CloudPanelState& s, const cloud::CloudSignOutOutcome& r, bool wiped) {
    s.auth_busy = false;
    common_reset(s, r.session, true);
    s.inputs.password.clear();
    s.inputs.signup_full_name.clear();
    s.inputs.profile_full_name.clear();
    s.inputs.profile_phone.clear();
    PanelOutcome out;
    out.events.push_back(new_session_event(r.session));
    if (wiped) out.events.push_back(sync_finished_event());
    // One notice at most, the gravest first: leftover local data comes before a connection
    // warning, and both before the plain confirmations.
    if (r.wipe_error_text)
        out.notices.push_back(notice(
            ShellNotice::Warning,
            fmt::format("Đã đăng xuất khỏi Cloud nhưng chưa làm sạch hết bộ đệm cục bộ: {}", *r.wipe_error_text)));
    else if (r.save_error)
        out.notices.push_back(notice(ShellNotice::Warning, fmt::format("Đã đăng xuất cục bộ (cảnh báo kết nối: {}).",
                                                                      r.save_error->full_text())));
    else if (r.online_after_sign_out)
        out.notices.push_back(notice(ShellNotice::Info,
                                     "Đã đăng xuất khỏi Cloud và làm sạch bộ đệm cloud_online.db — vui lòng đăng nhập "
                                     "lại hoặc chuyển sang Chế độ Offline (Cục bộ)."));
    else
        out.notices.push_back(notice(ShellNotice::Info,
                                     "Đã đăng xuất khỏi tài khoản Cloud. Đang hoạt động ở Chế độ Offline cục bộ "
                                     "(rovuda.db — Toàn quyền Admin)."));
    out.rerender = true;
    return out;
}

PanelOutcome apply_staff_account_update_result(CloudPanelState& s, const StaffUpdateTask& started,
                                               const cloud::StaffTaskOutcome& r) {
    // Comes before the generation check, so the row is released even if the result itself is
    // dropped.
    s.staff_updates_running.erase(started.target_id);
    PanelOutcome out;
    out.rerender = true;
    if (started.session_generation != s.session_generation || !cloud::is_cloud_online_mode(s.session)) return out;
    // Adopted before the error is looked at: a refused update can still return a newer session.
    s.session = r.session;
    if (r.error) {
        out.notices.push_back(notice(ShellNotice::Error, fmt::format("Lỗi cập nhật quyền cho {}: {}", started.label,
                                                                    r.error->full_text())));
        return out;
    }
    for (auto& p : s.staff_profiles)
        if (equals_ignore_ascii_case(p.id, started.target_id)) {
            // The row takes the values that were asked for, so the list need not be loaded again.
            // If the person is no longer in it, nothing is changed.
            p.role = started.role;
            p.active = started.active;
            break;
        }
    PanelNotice done = notice(ShellNotice::Success,
                              fmt::format("Đã cập nhật phân quyền cho {}: {} ({}).", started.label,
                                          user_role_label(started.role),
                                          started.active ? "Đang hoạt động" : "Đã khóa"));
    // The row shows its new role and state; toasts stacked over the list
    // would cover the next rows' buttons.
    done.status_line = true;
    out.notices.push_back(std::move(done));
    return out;
}

PanelOutcome apply_staff_list_load_result(CloudPanelState& s, const StaffLoadTask& started,
                                          const cloud::StaffListOutcome& r) {
    s.staff_loading = false;
    PanelOutcome out;
    out.rerender = true;
    // Two checks, as either can be out of date alone: a new account moves the session number, a
    // later load only the staff number. The loading flag is already lowered by then, so another
    // load can start.
    if (started.session_generation != s.session_generation || started.staff_generation != s.staff_generation ||
        !cloud::is_cloud_online_mode(s.session))
        return out;
    const bool changed = profile_changed(s.session, r.session);
    s.session = r.session;
    if (changed) {
        s.inputs.profile_full_name = r.session.full_name;
        s.inputs.profile_phone = r.session.phone;
        out.events.push_back(new_session_event(r.session));
    }
    if (!r.list) {
        // A refresh behind the user's back keeps the list it had and says
        // nothing; the next one tries again.
        if (started.quiet) return out;
        // Kept in the state for the panel to show, besides the passing notice. The next visible
        // load clears it.
        s.staff_load_error = r.list.error().full_text();
        out.notices.push_back(
            notice(ShellNotice::Error, "Không thể tải danh sách nhân sự: " + r.list.error().full_text()));
        return out;
    }
    s.staff_profiles = *r.list;
    s.staff_load_error.reset();
    return out;
}

PanelOutcome apply_own_profile_update_result(CloudPanelState& s, std::uint64_t session_generation,
                                             const cloud::StaffTaskOutcome& r) {
    s.profile_saving = false;
    PanelOutcome out;
    out.rerender = true;
    if (session_generation != s.session_generation || !cloud::is_cloud_online_mode(s.session)) return out;
    // On failure the held session and the typed texts stay, so the user can press save again.
    if (r.error) {
        out.notices.push_back(notice(ShellNotice::Error, "Không thể lưu hồ sơ người gửi: " + r.error->full_text()));
        return out;
    }
    s.session = r.session;
    for (auto& p : s.staff_profiles)
        if (equals_ignore_ascii_case(p.id, s.session.user_id)) {
            p.full_name = s.session.full_name;
            p.phone = s.session.phone;
            break;
        }
    out.events.push_back(new_session_event(s.session));
    out.notices.push_back(notice(ShellNotice::Success, "Đã lưu hồ sơ người gửi báo giá lên Zarem Cloud."));
    return out;
}

PanelOutcome apply_clear_cloud_config_result(CloudPanelState& s, const Result<cloud::CloudSession>& r,
                                             bool scrubbed) {
    s.auth_busy = false;
    PanelOutcome out;
    out.rerender = true;
    // After a failure only the busy flag has changed: inputs, session and staff list stay as they
    // were.
    if (!r) {
        out.notices.push_back(
            notice(ShellNotice::Error, "Không thể xóa cấu hình kết nối máy chủ: " + r.error().full_text()));
        return out;
    }
    s.inputs.project_url.clear();
    s.inputs.publishable_key.clear();
    s.inputs.password.clear();
    s.inputs.profile_full_name.clear();
    s.inputs.profile_phone.clear();
    s.signup_mode = false;
    // With the address and key gone, the section is opened for new ones.
    s.server_config_expanded = true;
    // Has to come before the event below, so that a receiver handing the same session back finds
    // it already held and nothing is reset twice.
    common_reset(s, *r, true);
    out.events.push_back(new_session_event(*r));
    if (scrubbed) out.events.push_back(sync_finished_event());
    out.notices.push_back(notice(ShellNotice::Info, scrubbed ? "Đã xóa cấu hình kết nối máy chủ, ẩn giá vốn bộ đệm "
                                                               "Online và chuyển về Chế độ Offline."
                                                             : "Đã xóa cấu hình kết nối máy chủ trên thiết bị này."));
    return out;
}

// Changes nothing but the busy flag. The address in the message comes from the task, since the
// field may have been edited while the request was running.
PanelOutcome apply_password_recovery_result(CloudPanelState& s, const RecoveryTask& started, const Status& r) {
    s.auth_busy = false;
    PanelOutcome out;
    out.rerender = true;
    if (!r) out.notices.push_back(notice(ShellNotice::Error, r.error().full_text()));
    else
        out.notices.push_back(notice(
            ShellNotice::Success,
            fmt::format("Đã gửi email đặt lại mật khẩu tới {}. Vui lòng kiểm tra hộp thư.", started.email)));
    return out;
}

}  // namespace zarem::ui::cloud_panel
