// The cloud panel's state, form check, start decisions and result steps,
// without widgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/session.h"
#include "ui/cloud_panel/cloud_panel_model.h"

namespace zarem::ui::cloud_panel {
namespace {

using app::CloudPanelEvent;
using app::ShellNotice;
using K = CloudPanelEvent::Kind;

cloud::CloudSession online(UserRole role, std::string id = "u-1", std::string name = "Lan") {
    cloud::CloudSession s;
    s.project_url = "https://abc.supabase.co";
    s.publishable_key = "key";
    s.access_token = "tok";
    s.user_id = std::move(id);
    s.user_email = "lan@x.vn";
    s.full_name = std::move(name);
    s.role = role;
    s.cloud_bound = true;
    s.storage_mode = StorageMode::Online;
    return s;
}

// Drops the token and the identity and puts the role back to Sales, but keeps the project URL, the
// key, cloud_bound and the storage mode. The result is a machine still bound to its project with
// nobody signed in, not a blank session.
cloud::CloudSession signed_out(cloud::CloudSession s) {
    s.access_token.clear();
    s.user_id.clear();
    s.user_email.clear();
    s.full_name.clear();
    s.role = UserRole::Sales;
    return s;
}

// Changes the storage mode alone and keeps the token and user, so a test can tell the effect of
// leaving Online from the effect of a sign-out.
cloud::CloudSession offline(cloud::CloudSession s) {
    s.storage_mode = StorageMode::Offline;
    return s;
}

// Keeps the order of the events, so a comparison with a list checks which ones were raised, how
// many, and in what sequence.
std::vector<K> kinds(const PanelOutcome& out) {
    std::vector<K> k;
    for (const auto& e : out.events) k.push_back(e.kind);
    return k;
}

// Runs the form check on a table where each refused row spoils one field and leaves the others
// valid, so the expected message can come from that field's check alone. A pass is a task without
// a look at the notice; a refusal is a warning and no task.
TEST(CloudPanelModel, FormCheck) {
    struct Case {
        const char* name;
        CloudPanelInputs inputs;
        AuthFormMode mode;
        const char* message;  // none: passes
        // Expected server_config_expanded: true when the refused field is the URL or the key, so
        // that the user sees the field the message is about; false for the account fields and for
        // a pass.
        bool opens_server;
    };
    auto in = [](std::string url, std::string key, std::string email, std::string password,
                 std::string full_name = "Lan") {
        CloudPanelInputs i;
        i.project_url = std::move(url);
        i.publishable_key = std::move(key);
        i.email = std::move(email);
        i.password = std::move(password);
        i.signup_full_name = std::move(full_name);
        return i;
    };
    const auto S = AuthFormMode::SignIn;
    const auto U = AuthFormMode::SignUp;
    const Case cases[] = {
        {"no url", in("  ", "k", "a@b", "x"), S, "Vui lòng nhập Project URL Supabase hợp lệ (bắt đầu bằng https://).",
         true},
        {"other scheme", in("ftp://a.b", "k", "a@b", "x"), S,
         "Vui lòng nhập Project URL Supabase hợp lệ (bắt đầu bằng https://).", true},
        {"upper-case scheme", in("HTTPS://a.b", "k", "a@b", "x"), S,
         "Vui lòng nhập Project URL Supabase hợp lệ (bắt đầu bằng https://).", true},
        {"no key", in("https://a.b", " ", "a@b", "x"), S, "Vui lòng nhập Publishable Key của máy chủ Supabase.", true},
        {"no @", in("https://a.b", "k", "ab", "x"), S, "Vui lòng nhập địa chỉ Email hợp lệ.", false},
        {"blank password", in("https://a.b", "k", "a@b", "   "), S, "Vui lòng nhập mật khẩu tài khoản Cloud.", false},
        {"five letters sign in", in("https://a.b", "k", "a@b", "abcde"), S, nullptr, false},
        {"five letters sign up", in("https://a.b", "k", "a@b", "abcde"), U, "Mật khẩu đăng ký cần tối thiểu 6 ký tự.",
         false},
        // Five accented letters take ten bytes and still are five.
        {"five accented letters", in("https://a.b", "k", "a@b", "ăâêôơ"), U, "Mật khẩu đăng ký cần tối thiểu 6 ký tự.",
         false},
        {"six accented letters", in("https://a.b", "k", "a@b", "ăâêôơư"), U, nullptr, false},
        {"no full name", in("https://a.b", "k", "a@b", "abcdef", "  "), U,
         "Vui lòng nhập Họ và tên khi đăng ký tài khoản mới.", false},
        {"plain http passes the form", in("http://127.0.0.1:5/p/1", "k", "a@b", "x"), S, nullptr, false},
    };
    for (const auto& c : cases) {
        // A new state for each row, since the check writes server_config_expanded and an earlier
        // refusal would otherwise leave it open for the next row.
        CloudPanelState s;
        s.inputs = c.inputs;
        const auto out = validate_cloud_auth_form(s, c.mode);
        if (c.message) {
            EXPECT_FALSE(out.task) << c.name;
            ASSERT_TRUE(out.notice) << c.name;
            EXPECT_EQ(*out.notice, (PanelNotice{ShellNotice::Warning, c.message})) << c.name;
        } else {
            EXPECT_TRUE(out.task) << c.name << ": " << (out.notice ? out.notice->text : "");
        }
        EXPECT_EQ(s.server_config_expanded, c.opens_server) << c.name;
    }

    // Trimmed, trailing slashes gone, the password exactly as typed.
    CloudPanelState s;
    s.inputs = in("  https://a.b///  ", " k ", " a@b ", " p w ");
    const auto out = validate_cloud_auth_form(s, S);
    ASSERT_TRUE(out.task);
    EXPECT_EQ(out.task->project_url, "https://a.b");
    EXPECT_EQ(out.task->publishable_key, "k");
    EXPECT_EQ(out.task->email, "a@b");
    EXPECT_EQ(out.task->password, " p w ");
}

// Applies a new session over an old one and checks three separate decisions: whether the session
// generation moves, whether the staff list is dropped, and whether the user counts as another one.
// A generation that moves makes results started under the old number stale, so a needless bump
// would throw away work in flight.
TEST(CloudPanelModel, ApplySessionOverItsThreeConditions) {
    struct Case {
        const char* name;
        cloud::CloudSession old_session;
        cloud::CloudSession new_session;
        bool session_moves;
        bool staff_cleared;
        bool user_changed;  // status generation, last message, sign-up mode
        // Expected inputs_stale: set when the user, the name or the phone differs from before, as
        // the form then shows old text. A role change or a switch to Offline alone leaves it
        // false.
        bool stale;
    };
    const auto admin = online(UserRole::Admin);
    auto admin_other_case = admin;
    // User ids are compared without regard to case, so U-1 is still u-1 and nothing is reset,
    // although the new spelling is stored.
    admin_other_case.user_id = "U-1";
    auto admin_renamed = admin;
    admin_renamed.full_name = "Lan Anh";
    const Case cases[] = {
        {"same admin, id in other case", admin, admin_other_case, false, false, false, false},
        {"another admin", admin, online(UserRole::Admin, "u-2"), true, true, true, true},
        {"role change", admin, online(UserRole::Manager), true, true, false, false},
        {"renamed", admin, admin_renamed, false, false, false, true},
        {"signed out", admin, signed_out(admin), true, true, true, true},
        {"to Offline", admin, offline(admin), true, true, true, false},
        {"sales re-applied with a new phone", online(UserRole::Sales),
         [] {
             // Just the phone differs. For an Admin a changed name moves no generation, but for
             // Sales this moves both the session and the staff generation. The user still counts
             // as the same, so the last message and the sign-up mode stay.
             auto s = online(UserRole::Sales);
             s.phone = "09";
             return s;
         }(),
         true, true, false, true},
    };
    for (const auto& c : cases) {
        CloudPanelState s;
        // Whatever the step may reset starts at a value other than its default, so kept and
        // cleared can be told apart. The generations start at 0, which makes an expected 1 exactly
        // one bump.
        s.session = c.old_session;
        s.staff_profiles = {{"x", "x@y", "X", "", true, UserRole::Sales}};
        s.staff_load_error = "e";
        s.last_sync_message = "m";
        s.signup_mode = true;
        s.unsynced_count = 3;
        const auto out = apply_session_to_cloud_panel(s, c.new_session);
        EXPECT_EQ(s.session_generation, c.session_moves ? 1u : 0u) << c.name;
        EXPECT_EQ(s.staff_generation, c.staff_cleared ? 1u : 0u) << c.name;
        EXPECT_EQ(s.staff_profiles.empty(), c.staff_cleared) << c.name;
        // The load error belongs to the list and goes with it: an error left behind would be shown
        // for a user or role it was not about.
        EXPECT_EQ(s.staff_load_error.has_value(), !c.staff_cleared) << c.name;
        EXPECT_EQ(s.status_generation, c.user_changed ? 1u : 0u) << c.name;
        EXPECT_EQ(s.last_sync_message.has_value(), !c.user_changed) << c.name;
        EXPECT_EQ(s.signup_mode, !c.user_changed) << c.name;
        EXPECT_EQ(s.inputs_stale, c.stale) << c.name;
        // The session is taken over in every row, also where no generation moves; otherwise the
        // renamed Admin would keep the old name.
        EXPECT_EQ(s.session, c.new_session) << c.name;
        // Taken from the session itself instead of a table column: a status refresh is asked for
        // exactly when the new session counts as online. Then the old count of 3 stays until the
        // refresh answers; otherwise it drops to 0 at once.
        const bool now_online = cloud::is_cloud_online_mode(c.new_session);
        EXPECT_EQ(out.refresh_status, now_online) << c.name;
        EXPECT_EQ(s.unsynced_count, now_online ? 3u : 0u) << c.name;
    }
}

// A sign-in raises NewSession, and the receiver of that event may hand the same session back to
// the panel. The second pass has to be a no-op: if it counted as a change, it would drop results
// started since the sign-in and reset the form under the user's hands.
TEST(CloudPanelModel, TheSessionHandedBackAfterNewSessionChangesNothing) {
    for (const auto& session : {online(UserRole::Admin), online(UserRole::Sales), signed_out(online(UserRole::Sales)),
                                offline(signed_out(online(UserRole::Sales)))}) {
        CloudPanelState s;
        s.session_generation = 5;
        const auto out = apply_cloud_sign_in_result(s, cloud::CloudSignInOutcome{session, false});
        ASSERT_EQ(out.events.at(0).kind, K::NewSession);
        s.signup_mode = true;  // the form as the user left it meanwhile
        s.last_sync_message = "m";
        // Taken after the sign-in result has moved what it moves, so the comparison covers the
        // handed-back session alone.
        const CloudPanelState before = s;
        (void)apply_session_to_cloud_panel(s, out.events[0].session);
        EXPECT_EQ(s.session_generation, before.session_generation) << session.user_id;
        EXPECT_EQ(s.staff_generation, before.staff_generation);
        EXPECT_EQ(s.status_generation, before.status_generation);
        EXPECT_EQ(s.signup_mode, true);
        EXPECT_EQ(s.last_sync_message, before.last_sync_message);
        EXPECT_FALSE(s.inputs_stale);
    }
}

TEST(CloudPanelModel, StatusCountIsDroppedByGenerationAndZeroOffline) {
    CloudPanelState s;
    s.session = online(UserRole::Sales);
    bool rerender = false;
    // Two refreshes begun in a row: the second replaces the first. Each return value identifies
    // its own run, so the answer 7 for the first is refused and the count stays 0, while the same
    // 7 for the second is stored.
    const auto first = begin_cloud_sync_status_refresh(s, rerender);
    const auto second = begin_cloud_sync_status_refresh(s, rerender);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(apply_unsynced_count_result(s, *first, 7));
    EXPECT_EQ(s.unsynced_count, 0u);
    EXPECT_TRUE(apply_unsynced_count_result(s, *second, 7));
    EXPECT_EQ(s.unsynced_count, 7u);

    // Switching to Offline zeroes the count at once and starts none.
    (void)apply_session_to_cloud_panel(s, offline(s.session));
    EXPECT_EQ(s.unsynced_count, 0u);
    EXPECT_FALSE(begin_cloud_sync_status_refresh(s, rerender));
}

// Signing out takes two steps: the request asks for a count, and the count's result decides
// between signing out and asking the user. A count that failed is treated like unpushed rows,
// since going on without asking could discard changes nobody was told about.
TEST(CloudPanelModel, SignOutRequestCountsFirstAndAFailedCountAsks) {
    struct Case {
        const char* name;
        Result<std::uint64_t> count;
        bool confirm;
        // The number in the question. Empty for a failed count, where the question is asked
        // without one; in the first row it is not compared, as no question is expected.
        std::optional<std::uint64_t> shown;
    };
    const Case cases[] = {
        {"nothing unpushed", std::uint64_t{0}, false, std::nullopt},
        {"three unpushed", std::uint64_t{3}, true, std::uint64_t{3}},
        {"the count failed", fail("khóa"), true, std::nullopt},
    };
    for (const auto& c : cases) {
        CloudPanelState s;
        s.session = online(UserRole::Sales);
        s.unsynced_count = 0;  // a cached 0 must not sign out without asking
        const auto request = request_cloud_sign_out(s);
        EXPECT_TRUE(request.count) << c.name;
        EXPECT_FALSE(request.sign_out) << c.name;
        // A second request while the count runs is ignored.
        const auto again = request_cloud_sign_out(s);
        EXPECT_FALSE(again.count || again.sign_out) << c.name;
        // Traced: 0 gives a sign-out and no question; 3 gives a question showing 3; the failure
        // gives a question with no number.
        const auto answer = apply_sign_out_count(s, c.count);
        EXPECT_EQ(answer.confirm.has_value(), c.confirm) << c.name;
        if (answer.confirm) { EXPECT_EQ(answer.confirm->count, c.shown) << c.name; }
        EXPECT_EQ(answer.sign_out.has_value(), !c.confirm) << c.name;
        // The flag stays up when the count leads straight to the sign-out, so no other account
        // action slips in between. It is released when the user is asked, so a cancelled question
        // leaves nothing blocked.
        EXPECT_EQ(s.auth_busy, !c.confirm) << c.name;
        if (answer.sign_out) { EXPECT_TRUE(answer.sign_out->wipe) << c.name; }
    }
    // Offline: no count, no wipe.
    CloudPanelState s;
    // The token and user are still there, so it is the storage mode alone that skips the count and
    // turns wipe off.
    s.session = offline(online(UserRole::Sales));
    const auto request = request_cloud_sign_out(s);
    EXPECT_FALSE(request.count);
    ASSERT_TRUE(request.sign_out);
    EXPECT_FALSE(request.sign_out->wipe);
}

// The inputs and the session are valid for each action tried here, so a missing task can come from
// a busy flag alone. The sync flag bars another sync and a sign-in; the account flag also bars the
// other account actions.
TEST(CloudPanelModel, BusyFlagsExcludeEachOther) {
    CloudPanelState s;
    s.session = online(UserRole::Admin);
    s.inputs.project_url = "https://a.b";
    s.inputs.publishable_key = "k";
    s.inputs.email = "a@b";
    s.inputs.password = "x";
    // Leaves sync_busy set in s for the rest of the test: the blocks below copy that state, and
    // the stale result at the end has to clear it.
    ASSERT_TRUE(start_cloud_sync(s, false).task);
    EXPECT_FALSE(start_cloud_sync(s, true).task);
    EXPECT_FALSE(start_cloud_sign_in(s).task);
    // A run the user started holds none of the account's actions: a
    // sign-out or removing the project claims the run lock, and the run
    // gives way at its next transfer instead of being waited out.
    {
        // Works on a copy, because a started action raises its own flag and would make the next
        // block fail for the wrong reason.
        CloudPanelState during = s;
        EXPECT_TRUE(request_cloud_sign_out(during).count);
    }
    {
        CloudPanelState during = s;
        EXPECT_TRUE(start_cloud_sign_out(during).task);
        // One account action at a time.
        EXPECT_FALSE(start_password_recovery(during).task);
        EXPECT_FALSE(start_clear_cloud_config(during).task);
        EXPECT_FALSE(request_cloud_sign_out(during).count);
    }
    {
        CloudPanelState during = s;
        EXPECT_TRUE(start_password_recovery(during).task);
    }
    {
        CloudPanelState during = s;
        EXPECT_TRUE(start_clear_cloud_config(during).task);
    }

    // Enter in the password field while busy does nothing; in sign-up mode
    // it signs up.
    CloudPanelState form;
    form.inputs = s.inputs;
    form.inputs.password = "abcdef";
    form.inputs.signup_full_name = "Lan";
    form.signup_mode = true;
    // Preset to the opposite of what is expected, so SignUp afterwards must have been written by
    // the call.
    AuthFormMode mode = AuthFormMode::SignIn;
    ASSERT_TRUE(submit_cloud_password(form, mode).task);
    EXPECT_EQ(mode, AuthFormMode::SignUp);
    EXPECT_TRUE(form.auth_busy);
    EXPECT_FALSE(submit_cloud_password(form, mode).task);

    // A result clears its flag even when it is dropped as stale.
    SyncTask started{s.session, s.session_generation, false};
    ++s.session_generation;
    const auto out = apply_manual_cloud_sync_result(s, started, {fail("x"), s.session}, "10:00:00");
    EXPECT_FALSE(s.sync_busy);
    EXPECT_TRUE(out.notices.empty());
    EXPECT_TRUE(out.events.empty());
}

// A sign-out can overtake a running sync. The run's result then belongs to a session that is no
// longer the panel's, and must neither speak up nor bring that session back, whether the run
// succeeded or failed.
TEST(CloudPanelModel, ManualSyncResultAfterASignOutShowsNothing) {
    for (const bool succeeded : {true, false}) {
        CloudPanelState s;
        s.session = online(UserRole::Admin);
        // Started before the sign-out, so the task still carries the earlier session generation;
        // that is how the late result is recognised.
        const auto start = start_cloud_sync(s, false);
        ASSERT_TRUE(start.task);
        (void)apply_cloud_sign_out_result(s, {signed_out(s.session), {}, {}, true}, true);
        cloud::CloudSyncSummary summary;
        // A changed code would normally add a warning, and the result below carries a signed-in
        // Manager. Both are there to make a leak visible: a notice, or a session other than the
        // signed-out one.
        summary.renumbered_codes = {{"BG-1", "BG-9"}};
        const cloud::ManualCloudSyncOutcome result{
            succeeded ? Result<cloud::CloudSyncSummary>(summary) : Result<cloud::CloudSyncSummary>(fail("x")),
            online(UserRole::Manager)};
        // Taken after the sign-out and before the late result, so it holds the signed-out session
        // that has to survive.
        const auto before = s;
        const auto out = apply_manual_cloud_sync_result(s, *start.task, result, "10:00:00");
        EXPECT_TRUE(out.notices.empty()) << succeeded;
        EXPECT_TRUE(out.events.empty()) << succeeded;
        EXPECT_EQ(s.session, before.session) << succeeded;
        EXPECT_FALSE(s.last_sync_message) << succeeded;
    }
}

TEST(CloudPanelModel, ManualSyncSuccessSetsTheMessageAndWarnsOfRenumberedCodes) {
    CloudPanelState s;
    s.session = online(UserRole::Sales);
    // true asks for the full pull, which is why both texts below begin with the full-pull wording.
    const auto start = start_cloud_sync(s, true);
    ASSERT_TRUE(start.task);
    cloud::CloudSyncSummary summary;
    // The time is handed in as text, so the stored message can be compared without reading a
    // clock.
    const auto out = apply_manual_cloud_sync_result(s, *start.task, {summary, s.session}, "09:05:01");
    EXPECT_EQ(kinds(out), (std::vector<K>{K::SyncFinished}));
    EXPECT_TRUE(out.refresh_status);
    // An empty summary gives the success notice and nothing more; warnings about changed codes or
    // rows set aside come as further notices.
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_TRUE(out.notices[0].text.starts_with("Đồng bộ đầy đủ (Full Pull) hoàn tất — ")) << out.notices[0].text;
    ASSERT_TRUE(s.last_sync_message);
    EXPECT_TRUE(s.last_sync_message->starts_with("Đồng bộ đầy đủ (Full Pull) lúc 09:05:01 — "));
    EXPECT_FALSE(renumbered_codes_notice(summary));
}

// The rows a run set aside are named in a warning after its success.
TEST(CloudPanelModel, ManualSyncWarnsOfTheRowsItSetAside) {
    CloudPanelState s;
    s.session = online(UserRole::Manager);
    const auto start = start_cloud_sync(s, false);
    ASSERT_TRUE(start.task);
    cloud::CloudSyncSummary summary;
    summary.set_aside_rows = {{"Đơn bán hàng", "SO-1", "mã Cloud #5 đã thuộc về một chứng từ khác trên máy này"}};
    const auto out = apply_manual_cloud_sync_result(s, *start.task, {summary, s.session}, "09:05:01");
    // The success comes first and the warning second. The order matters to code that looks at the
    // last notice for what still needs attention.
    ASSERT_EQ(out.notices.size(), 2u);
    EXPECT_EQ(out.notices[1].kind, ShellNotice::Warning);
    // The optional can be read here because the summary has one row set aside. Using the same
    // formatter keeps the check on the notice passing that text on, not on its wording.
    EXPECT_EQ(out.notices[1].text, *cloud::format_cloud_sync_set_aside_rows(summary));
}

// Each row waits only for its own update: four unlock clicks in a row all
// reach their rows; the same row clicked again while its update runs does
// nothing. The row shows its new state, so the success is no toast over the
// list while the panel is shown.
TEST(CloudPanelModel, StaffLockAsksUnlockDoesNotAndEachRowWaitsOnlyForItsOwnUpdate) {
    CloudPanelState s;
    s.session = online(UserRole::Manager, "me");
    // Row b has a blank name, so its label has to fall back to the e-mail, and its Purchasing role
    // appears in the success text by its display name. Row a is active and the other three are
    // locked, which decides whether a click asks or starts.
    s.staff_profiles = {{"a", "a@x.vn", "A", "", true, UserRole::Sales},
                        {"b", "b@x.vn", "", "", false, UserRole::Purchasing},
                        {"c", "c@x.vn", "C", "", false, UserRole::Sales},
                        {"d", "d@x.vn", "D", "", false, UserRole::Sales}};
    // Locking an active account starts nothing by itself: the click asks for a confirmation, and
    // the row is not marked as running until the update is requested.
    const auto lock = toggle_staff_active(s, 0);
    EXPECT_TRUE(lock.confirm_lock);
    EXPECT_FALSE(lock.unlock);
    EXPECT_TRUE(s.staff_updates_running.empty());

    const auto unlock = toggle_staff_active(s, 1);
    EXPECT_FALSE(unlock.confirm_lock);
    // Two levels: the outer optional says the click was an unlock, the inner one that an update
    // started. A repeated click on the same row still fills the outer one but has no task in it.
    ASSERT_TRUE(unlock.unlock && unlock.unlock->task);
    EXPECT_TRUE(unlock.unlock->task->active);
    EXPECT_EQ(unlock.unlock->task->label, "b@x.vn");
    EXPECT_EQ(s.staff_updates_running, (std::set<std::string>{"b"}));
    // The same row again does nothing while its update runs ...
    EXPECT_FALSE(toggle_staff_active(s, 1).unlock->task);
    EXPECT_FALSE(request_staff_account_update(s, "b", "b@x.vn", UserRole::Sales, true).task);
    // ... the other rows' clicks all start.
    const auto unlock_c = toggle_staff_active(s, 2);
    const auto unlock_d = toggle_staff_active(s, 3);
    ASSERT_TRUE(unlock_c.unlock && unlock_c.unlock->task);
    ASSERT_TRUE(unlock_d.unlock && unlock_d.unlock->task);
    // Row a still answers while b, c and d are running, so the wait is kept by staff id and not
    // for the list as a whole.
    EXPECT_TRUE(toggle_staff_active(s, 0).confirm_lock);
    EXPECT_EQ(s.staff_updates_running, (std::set<std::string>{"b", "c", "d"}));

    // No error in the outcome means success. The row turns active from what the task asked for,
    // without loading the list again, and just b leaves the running set.
    const auto out = apply_staff_account_update_result(s, *unlock.unlock->task, {std::nullopt, s.session});
    EXPECT_EQ(s.staff_updates_running, (std::set<std::string>{"c", "d"}));
    EXPECT_TRUE(s.staff_profiles[1].active);
    ASSERT_EQ(out.notices.size(), 1u);
    // The label is the e-mail because b has no name. status_line marks the notice as one for the
    // status row, which the comparison below includes.
    PanelNotice done{ShellNotice::Success, "Đã cập nhật phân quyền cho b@x.vn: Mua hàng & Kho (Đang hoạt động)."};
    done.status_line = true;
    EXPECT_EQ(out.notices[0], done);
    (void)apply_staff_account_update_result(s, *unlock_d.unlock->task, {std::nullopt, s.session});
    (void)apply_staff_account_update_result(s, *unlock_c.unlock->task, {std::nullopt, s.session});
    // The answer for d came before the one for c, the reverse of the clicks; each result finds its
    // row through its own task and not by order of arrival.
    EXPECT_TRUE(s.staff_updates_running.empty());
    EXPECT_TRUE(s.staff_profiles[2].active);
    EXPECT_TRUE(s.staff_profiles[3].active);

    // A failure is told wherever the user looks.
    const auto again = toggle_staff_active(s, 0);
    EXPECT_TRUE(again.confirm_lock);
    // What follows a confirmed lock: the request names the account by id and passes false for
    // active.
    const auto lock_a = request_staff_account_update(s, "a", "A", UserRole::Sales, false);
    ASSERT_TRUE(lock_a.task);
    cloud::StaffTaskOutcome failed{Error("Máy chủ từ chối"), s.session};
    const auto failure = apply_staff_account_update_result(s, *lock_a.task, failed);
    ASSERT_EQ(failure.notices.size(), 1u);
    EXPECT_FALSE(failure.notices[0].status_line);
    EXPECT_EQ(failure.notices[0].kind, ShellNotice::Error);

    // A Manager's grant of Accountant is refused before anything is sent.
    const auto refused = request_staff_account_update(s, "a", "A", UserRole::Accountant, true);
    EXPECT_FALSE(refused.task);
    ASSERT_TRUE(refused.notice);
    EXPECT_EQ(refused.notice->kind, ShellNotice::Error);
    // Covers two paths: the failed lock gave row a back, and the refused grant never took it. An
    // id left in the set would block that row's later updates.
    EXPECT_TRUE(s.staff_updates_running.empty());
}

// After a save, the server's version of the profile goes to two places, the session and the user's
// own row in the staff list, so the list needs no reload to show the new name.
TEST(CloudPanelModel, OwnProfileResultUpdatesTheSessionAndTheOwnRow) {
    CloudPanelState s;
    // The session's id is "Me" and the row's is "me": the own row has to be found without regard
    // to case.
    s.session = online(UserRole::Admin, "Me");
    s.staff_profiles = {{"me", "lan@x.vn", "Cũ", "", true, UserRole::Admin}};
    s.inputs.profile_full_name = " Mới ";
    const auto start = save_own_cloud_profile(s);
    ASSERT_TRUE(start.task);
    EXPECT_EQ(start.task->full_name, "Mới");
    EXPECT_FALSE(save_own_cloud_profile(s).task);  // one save at a time
    auto returned = s.session;
    returned.full_name = "Mới";
    // The phone is set on the returned session and not in the inputs, so 0901 in the row can have
    // come from nowhere but the server's answer.
    returned.phone = "0901";
    // Takes the generation the save started under, so a result for an earlier session can be told
    // apart.
    const auto out = apply_own_profile_update_result(s, start.task->session_generation, {std::nullopt, returned});
    EXPECT_FALSE(s.profile_saving);
    EXPECT_EQ(s.session, returned);
    EXPECT_EQ(s.staff_profiles[0].full_name, "Mới");
    EXPECT_EQ(s.staff_profiles[0].phone, "0901");
    EXPECT_EQ(kinds(out), (std::vector<K>{K::NewSession}));
}

TEST(CloudPanelModel, LocalSenderDefaultsEmailRule) {
    struct Case {
        const char* email;
        bool saved;
    };
    // An empty address is allowed, as the field is optional. The refused ones each break one rule:
    // nothing after the @, no dot in the domain, two @ signs, nothing before the @.
    const Case cases[] = {{"", true},         {"a@b.vn", true}, {"a@", false},
                          {"a@bvn", false},   {"a@b@c.vn", false}, {"@b.vn", false}};
    for (const auto& c : cases) {
        CloudPanelState s;
        s.inputs.sender_name = " Lan ";
        s.inputs.sender_email = c.email;
        // Doubles as the mark that the writer ran: with an empty e-mail it becomes "Lan|", which
        // is still not empty, so that row counts as saved.
        std::string written;
        // The write is passed in as a function, so the test sees the trimmed values and can also
        // let the write fail. An empty Status means success.
        const auto out = save_local_sender_defaults(s, [&](const std::string& n, const std::string& e,
                                                           const std::string&) -> Status {
            written = n + "|" + e;
            return {};
        });
        EXPECT_EQ(!written.empty(), c.saved) << c.email;
        if (c.saved) {
            ASSERT_EQ(out.notices.size(), 1u) << c.email;
            EXPECT_EQ(written, std::string("Lan|") + c.email);
            EXPECT_EQ(kinds(out), (std::vector<K>{K::NewSession})) << c.email;
            EXPECT_FALSE(s.sender_refusal) << c.email;
        } else {
            // Said in the card, beside the e-mail, not in a toast.
            EXPECT_TRUE(out.notices.empty()) << c.email;
            // With no notice to trigger anything, the card shows the refusal only if the outcome
            // asks for a redraw.
            EXPECT_TRUE(out.rerender) << c.email;
            ASSERT_TRUE(s.sender_refusal) << c.email;
            EXPECT_EQ(s.sender_refusal->field, SenderField::Email) << c.email;
            EXPECT_TRUE(s.sender_refusal->message.starts_with("Email người gửi mặc định chưa đúng định dạng (vd: "))
                << c.email;
        }
    }
    // All inputs are blank here and the writer is still reached, so a blank sender name is
    // accepted locally. When the write fails, its reason is added to the error and no NewSession
    // goes out, as nothing was stored.
    CloudPanelState s;
    const auto out = save_local_sender_defaults(s, [](const std::string&, const std::string&, const std::string&)
                                                       -> Status { return fail("hết chỗ"); });
    EXPECT_EQ(out.notices.at(0), (PanelNotice{ShellNotice::Error, "Không thể lưu thông tin người gửi mặc định: hết chỗ"}));
    EXPECT_TRUE(out.events.empty());
}

// The sender's phone prints on every quotation: one that does not read is
// refused, locally and for the cloud profile, and nothing is written.
TEST(CloudPanelModel, SenderPhoneThatDoesNotReadIsRefused) {
    struct Case {
        const char* phone;
        bool saved;
    };
    // Spaces and the +84 form are accepted, and so is an empty field. Refused are letters alone,
    // letters amid otherwise valid digits, and a number that is too short.
    const Case cases[] = {{"", true},          {"0901234567", true}, {"090 123 4567", true},
                          {"+84 901 234 567", true}, {"abc", false}, {"0901abc567", false}, {"123", false}};
    for (const Case& c : cases) {
        CloudPanelState s;
        s.inputs.sender_name = "Lan";
        s.inputs.sender_phone = c.phone;
        bool written = false;
        const auto out = save_local_sender_defaults(s, [&](const std::string&, const std::string&,
                                                           const std::string&) -> Status {
            written = true;
            return {};
        });
        EXPECT_EQ(written, c.saved) << c.phone;
        if (c.saved) {
            EXPECT_EQ(out.notices.size(), 1u) << c.phone;
        } else {
            EXPECT_TRUE(out.notices.empty()) << c.phone;
            ASSERT_TRUE(s.sender_refusal) << c.phone;
            EXPECT_EQ(s.sender_refusal->field, SenderField::Phone) << c.phone;
            EXPECT_TRUE(s.sender_refusal->message.starts_with("Số điện thoại người gửi không hợp lệ"))
                << s.sender_refusal->message;
            EXPECT_TRUE(out.events.empty()) << c.phone;
        }
        // The same for the cloud profile, which starts no save.
        CloudPanelState online_state;
        online_state.session = online(UserRole::Sales, "Me");
        // The name has to be filled in: a blank one is refused too, and the refusal would then
        // point at the name and not at the phone.
        online_state.inputs.profile_full_name = "Lan";
        online_state.inputs.profile_phone = c.phone;
        const auto start = save_own_cloud_profile(online_state);
        EXPECT_EQ(start.task.has_value(), c.saved) << c.phone;
        // Holds for accepted and refused rows alike: the refusal is kept in profile_refusal beside
        // the field and not repeated as a notice.
        EXPECT_FALSE(start.notice) << c.phone;
        EXPECT_EQ(online_state.profile_refusal.has_value(), !c.saved) << c.phone;
        if (online_state.profile_refusal)
            EXPECT_EQ(online_state.profile_refusal->field, SenderField::Phone) << c.phone;
    }
    // A blank name is refused on the name; the next refusal, even the same,
    // is a new one (its field takes the focus again), and a save that passes
    // clears it.
    CloudPanelState s;
    s.session = online(UserRole::Sales, "Me");
    // The last two entries are blanks of more than one byte in UTF-8; a check of ASCII whitespace
    // alone would take them for a name.
    for (const char* blank : {"", " ", "\t", "\xc2\xa0", "\xe3\x80\x80"}) {
        s.inputs.profile_full_name = blank;
        // 0 stands for no refusal yet. The state is kept across the loop, so each round must raise
        // the serial above the one before; equal messages alone would not show that a new refusal
        // took place.
        const auto serial = s.profile_refusal ? s.profile_refusal->serial : 0;
        EXPECT_FALSE(save_own_cloud_profile(s).task) << blank;
        ASSERT_TRUE(s.profile_refusal) << blank;
        EXPECT_EQ(s.profile_refusal->field, SenderField::Name);
        EXPECT_EQ(s.profile_refusal->message, "Vui lòng nhập Họ và tên người gửi báo giá.");
        EXPECT_GT(s.profile_refusal->serial, serial);
    }
    // The refusal from the last round is still in the state, so the save that follows has
    // something to clear.
    s.inputs.profile_full_name = "Lan";
    EXPECT_TRUE(save_own_cloud_profile(s).task);
    EXPECT_FALSE(s.profile_refusal);
}

// With nobody signed in, the address and server come from the form, cleaned as for a sign-in. With
// a session they come from there, and whatever is left in the form is ignored.
TEST(CloudPanelModel, RecoveryTakesTheSessionWhenSignedInAndTheInputsOtherwise) {
    CloudPanelState s;
    s.inputs.project_url = " https://typed.co/ ";
    s.inputs.publishable_key = " k ";
    s.inputs.email = "typed@x.vn";
    auto typed = start_password_recovery(s);
    ASSERT_TRUE(typed.task);
    EXPECT_EQ(typed.task->project_url, "https://typed.co");
    EXPECT_EQ(typed.task->email, "typed@x.vn");
    // Also ends the first request, without which the second start below would be refused as busy.
    // The notice names the address of the task, not the one in the form by then.
    const auto out = apply_password_recovery_result(s, *typed.task, {});
    EXPECT_EQ(out.notices.at(0).text, "Đã gửi email đặt lại mật khẩu tới typed@x.vn. Vui lòng kiểm tra hộp thư.");

    s.session = online(UserRole::Sales);
    auto from_session = start_password_recovery(s);
    ASSERT_TRUE(from_session.task);
    EXPECT_EQ(from_session.task->email, "lan@x.vn");

    CloudPanelState empty;
    // No @ in the address, while the URL and key are valid, so the refusal concerns the e-mail.
    // The text differs from that of the sign-in form because it speaks of the reset request.
    empty.inputs.email = "khong-hop-le";
    empty.inputs.project_url = "https://a.b";
    empty.inputs.publishable_key = "k";
    const auto refused = start_password_recovery(empty);
    EXPECT_FALSE(refused.task);
    EXPECT_EQ(refused.notice->text, "Vui lòng nhập địa chỉ Email hợp lệ trước khi gửi yêu cầu đặt lại mật khẩu.");
}

// A refresh after a sync is a courtesy, so it starts only when it cannot get in the way: the role
// may see the list, a list is already shown, and neither a load nor a staff update is running. In
// all other cases it stays silent.
TEST(CloudPanelModel, AfterASyncRunTheShownStaffListIsReadAgainQuietly) {
    const std::vector<cloud::StaffProfile> before{{"a", "a@x.vn", "A", "", true, UserRole::Sales}};
    struct Case {
        const char* name;
        UserRole role;
        bool list_shown;
        bool loading;
        bool updating;
        bool starts;
    };
    const Case cases[] = {
        {"a Manager with a list", UserRole::Manager, true, false, false, true},
        {"an Admin with a list", UserRole::Admin, true, false, false, true},
        {"no list yet: the panel's own load does it", UserRole::Manager, false, false, false, false},
        {"a load running", UserRole::Manager, true, true, false, false},
        {"a staff update running", UserRole::Admin, true, false, true, false},
        {"Sales sees no list", UserRole::Sales, true, false, false, false},
    };
    for (const Case& c : cases) {
        CloudPanelState s;
        s.session = online(c.role);
        if (c.list_shown) s.staff_profiles = before;
        s.staff_loading = c.loading;
        // One running update is enough to hold the refresh back: an answer read before the update
        // landed could put the row's old state back on screen.
        if (c.updating) s.staff_updates_running.insert("a");
        const auto start = start_cloud_staff_list_refresh(s);
        EXPECT_EQ(start.task.has_value(), c.starts) << c.name;
        // Checked for started and skipped rows alike, since the user did not ask for this load and
        // should not be told why it did not run.
        EXPECT_FALSE(start.notice) << c.name;
    }

    // Its answer: a lock made on another machine shows; a failure changes
    // nothing and says nothing.
    CloudPanelState s;
    s.session = online(UserRole::Manager);
    s.staff_profiles = before;
    auto start = start_cloud_staff_list_refresh(s);
    ASSERT_TRUE(start.task);
    EXPECT_TRUE(start.task->quiet);
    // Normally a failed load leaves an error for the list; the quiet task leaves the old rows,
    // sets no error and still lowers staff_loading, or the next refresh could not start.
    auto failed = apply_staff_list_load_result(s, *start.task, {fail("mất mạng"), s.session});
    EXPECT_TRUE(failed.notices.empty());
    EXPECT_EQ(s.staff_profiles, before);
    EXPECT_FALSE(s.staff_load_error);
    EXPECT_FALSE(s.staff_loading);

    start = start_cloud_staff_list_refresh(s);
    ASSERT_TRUE(start.task);
    // The same row with active turned off, as if locked elsewhere; the answer replaces the shown
    // list as a whole.
    std::vector<cloud::StaffProfile> locked = before;
    locked[0].active = false;
    const auto done = apply_staff_list_load_result(s, *start.task, {locked, s.session});
    EXPECT_TRUE(done.notices.empty());
    EXPECT_EQ(s.staff_profiles, locked);
}

// An error that already opens with its context is shown as it is; any other gets the context put
// in front. Without that distinction an HTTP refusal would read "Đăng nhập thất bại: Đăng nhập
// thất bại (HTTP 400): ...".
TEST(CloudPanelModel, AuthFailuresNameTheirContextOnce) {
    struct Case {
        const char* name;
        bool sign_up;
        std::string error;
        std::string expected;
    };
    const Case cases[] = {
        {"HTTP refusal of a sign-in", false, "Đăng nhập thất bại (HTTP 400): Email hoặc mật khẩu không chính xác.",
         "Đăng nhập thất bại (HTTP 400): Email hoặc mật khẩu không chính xác."},
        {"transport failure of a sign-in", false, "Không thể kết nối tới máy chủ",
         "Đăng nhập thất bại: Không thể kết nối tới máy chủ"},
        {"HTTP refusal of a sign-up", true, "Đăng ký tài khoản thất bại (HTTP 422): Địa chỉ email này đã được đăng ký.",
         "Đăng ký tài khoản thất bại (HTTP 422): Địa chỉ email này đã được đăng ký."},
        {"other sign-up failure", true, "Mật khẩu đăng ký phải có ít nhất 6 ký tự.",
         "Đăng ký tài khoản thất bại: Mật khẩu đăng ký phải có ít nhất 6 ký tự."},
    };
    for (const Case& c : cases) {
        CloudPanelState s;
        s.auth_busy = true;
        const Result<cloud::CloudSignInOutcome> r = std::unexpected(Error(c.error));
        const auto out = c.sign_up ? apply_cloud_sign_up_result(s, r) : apply_cloud_sign_in_result(s, r);
        ASSERT_EQ(out.notices.size(), 1u) << c.name;
        EXPECT_EQ(out.notices[0].kind, ShellNotice::Error) << c.name;
        EXPECT_EQ(out.notices[0].text, c.expected) << c.name;
    }
}

// Follows the offer through its life: absent at first, raised by a pending sign-up on a project
// without an Admin, withdrawn by a refused claim, and used up by a successful one.
TEST(CloudPanelModel, TheFirstAdminClaimIsOfferedOnlyAfterTheServerSaidSo) {
    CloudPanelState s;
    s.inputs.project_url = "https://abc.supabase.co/";
    s.inputs.publishable_key = "key";
    s.inputs.email = "chu@x.vn";
    s.inputs.password = "matkhau123";
    s.inputs.signup_full_name = "Chủ";
    // The form is complete, so the missing offer is the one reason for this refusal.
    EXPECT_FALSE(start_first_admin_claim(s).task);

    // A pending sign-up on a project without an Admin keeps the password the
    // claim signs in with; without the offer it is emptied as before.
    const Result<cloud::CloudSignInOutcome> pending =
        std::unexpected(Error("Đăng ký tài khoản chu@x.vn thành công! Tài khoản đang chờ phê duyệt"));
    // The last argument says that the project has no Admin yet; it decides whether the offer is
    // raised and the password kept.
    const auto offered = apply_cloud_sign_up_result(s, pending, true);
    EXPECT_TRUE(s.first_admin_offer);
    // The server's words, then where the claim is.
    ASSERT_EQ(offered.notices.size(), 2u);
    EXPECT_EQ(offered.notices[0].text, "Đăng ký tài khoản chu@x.vn thành công! Tài khoản đang chờ phê duyệt");
    EXPECT_EQ(offered.notices[1].kind, ShellNotice::Info);
    EXPECT_NE(offered.notices[1].text.find("Nhận quyền Quản trị viên (Admin) đầu tiên"), std::string::npos);
    EXPECT_EQ(s.inputs.password, "matkhau123");
    auto claim = start_first_admin_claim(s);
    ASSERT_TRUE(claim.task);
    EXPECT_TRUE(s.auth_busy);
    // The trailing slash typed above is gone: the claim cleans the URL as a sign-in does.
    EXPECT_EQ(claim.task->project_url, "https://abc.supabase.co");
    EXPECT_EQ(claim.task->email, "chu@x.vn");
    EXPECT_EQ(claim.task->password, "matkhau123");
    EXPECT_FALSE(start_first_admin_claim(s).task) << "one at a time";

    // Refused (an Admin appeared meanwhile): the offer goes, the error says why.
    const auto refused = apply_first_admin_claim_result(
        s, std::unexpected(Error("Không thể nhận quyền Quản trị viên (HTTP 403): Dự án Cloud đã có Quản trị viên")));
    EXPECT_FALSE(s.first_admin_offer);
    EXPECT_FALSE(s.auth_busy);
    ASSERT_EQ(refused.notices.size(), 1u);
    EXPECT_EQ(refused.notices[0].text, "Không thể nhận quyền Quản trị viên (HTTP 403): Dự án Cloud đã có Quản trị viên");
    // auth_busy is already down here, so the claim is refused because the offer is gone, not
    // because something still runs.
    EXPECT_FALSE(start_first_admin_claim(s).task);

    // The same sign-up answer without the offer: one notice, the server's own, and the password is
    // emptied since no claim will need it.
    EXPECT_EQ(apply_cloud_sign_up_result(s, pending, false).notices.size(), 1u);
    EXPECT_FALSE(s.first_admin_offer);
    EXPECT_TRUE(s.inputs.password.empty());

    // Claimed: signed in as the Admin, the staff list loads.
    s.first_admin_offer = true;
    s.inputs.password = "matkhau123";
    claim = start_first_admin_claim(s);
    ASSERT_TRUE(claim.task);
    cloud::CloudSignInOutcome ok;
    ok.session = online(UserRole::Admin, "u-chu", "Chủ");
    const auto done = apply_first_admin_claim_result(s, ok);
    EXPECT_FALSE(s.first_admin_offer);
    EXPECT_EQ(s.session, ok.session);
    // The new Admin may see the staff list and none was loaded for this session yet, so the
    // outcome asks for it.
    EXPECT_TRUE(done.load_staff);
    EXPECT_EQ(kinds(done), (std::vector<K>{K::NewSession}));
    ASSERT_EQ(done.notices.size(), 1u);
    EXPECT_EQ(done.notices[0].kind, ShellNotice::Success);
    EXPECT_TRUE(done.notices[0].text.starts_with("Đã nhận quyền Quản trị viên (Admin) đầu tiên")) << done.notices[0].text;
}

}  // namespace
}  // namespace zarem::ui::cloud_panel

namespace zarem::ui::cloud_panel {
namespace {

TEST(CloudPanelModel, AFailedSignInOrSignUpLeavesTheFormReadyForWhatComesNext) {
    // A sign-up awaiting approval arrives as an Error just as a refusal does, although its text
    // reports success. The two must still part ways: the first moves to the sign-in form, the
    // second stays where the user can change the address.
    const std::string pending_text = "Đăng ký tài khoản moi@x.vn thành công! Tài khoản đang chờ phê duyệt";
    const std::string duplicate_text = "Đăng ký tài khoản thất bại (HTTP 422): Địa chỉ email này đã được đăng ký.";
    struct Case {
        const char* name;
        bool sign_up;
        std::string error;
        // The offer as it stood before the result. The next field is what the result itself
        // reports about the project, and the two can disagree.
        bool offer_before;
        bool first_admin_open;
        // expected
        bool password_kept;
        bool offer_after;
        bool signup_mode_after;
    };
    // Three patterns. A refused sign-in and a pending sign-up set the offer to what the result
    // reports, and keep the password just when it is raised. A duplicate sign-up keeps the
    // password and leaves the offer as it was, even with first_admin_open false, so a pending
    // claim is not lost by a second click.
    const Case cases[] = {
        {"refused sign-in", false, "Đăng nhập thất bại (HTTP 400): Email hoặc mật khẩu không chính xác.", false,
         false, false, false, false},
        {"refused sign-in on a project without an Admin", false, "Tài khoản đang bị khóa", false, true, true, true,
         false},
        {"refused duplicate sign-up keeps the offer", true, duplicate_text, true, false, true, true, true},
        {"refused duplicate sign-up, no offer", true, duplicate_text, false, false, true, false, true},
        {"staff sign-up awaiting approval goes to the sign-in form", true, pending_text, false, false, false, false,
         false},
        {"pending sign-up on a project without an Admin", true, pending_text, false, true, true, true, false},
        {"pending sign-up where an Admin appeared", true, pending_text, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        CloudPanelState s;
        s.auth_busy = true;
        s.signup_mode = c.sign_up;
        s.first_admin_offer = c.offer_before;
        s.inputs.email = "moi@x.vn";
        s.inputs.password = "matkhau123";
        const Result<cloud::CloudSignInOutcome> r = std::unexpected(Error(c.error));
        (void)(c.sign_up ? apply_cloud_sign_up_result(s, r, c.first_admin_open)
                         : apply_cloud_sign_in_result(s, r, c.first_admin_open));
        EXPECT_EQ(s.inputs.password == "matkhau123", c.password_kept) << c.name;
        // Tells emptied from altered: a password that is not kept must be gone entirely, not
        // merely different.
        if (!c.password_kept) {
            EXPECT_TRUE(s.inputs.password.empty()) << c.name;
        }
        EXPECT_EQ(s.first_admin_offer, c.offer_after) << c.name;
        EXPECT_EQ(s.signup_mode, c.signup_mode_after) << c.name;
        // The address stays in every row, as the user needs it for the next try whichever form is
        // shown.
        EXPECT_EQ(s.inputs.email, "moi@x.vn") << c.name;
        EXPECT_FALSE(s.auth_busy) << c.name;
    }
}

}  // namespace
}  // namespace zarem::ui::cloud_panel

namespace zarem::ui::cloud_panel {
namespace {

// What outlives its toast: changed codes and an account lock go to the
// panel's list; a failure the status row already names is said there.
TEST(CloudPanelModel, ManualSyncNoticesSayWhereTheyStay) {
    cloud::CloudSyncSummary renumbered;
    renumbered.renumbered_codes = {{"BG-20270101-0001", "BG-20270101-0002"}};
    // The text of a lock found by the run itself, which also signed the user out. It reports
    // discarded changes, so it has to remain readable after the toast has gone.
    const std::string lock = "Tài khoản lan@x.vn đã bị khóa bởi Quản lý. Đã tự động đăng xuất và làm sạch bộ đệm "
                             "trực tuyến. 3 thay đổi cục bộ chưa đẩy lên Cloud đã bị hủy.";
    struct Case {
        const char* name;
        Result<cloud::CloudSyncSummary> outcome;
        bool signed_out_by_run;
        // expected, for the last notice
        ShellNotice kind;
        // keep is expected for what the user may have to look up later, the changed codes and the
        // lock. An unreachable server has status_line instead, as the status row already tells of
        // it.
        bool keep;
        bool status_line;
    };
    const Case cases[] = {
        {"codes changed", renumbered, false, ShellNotice::Warning, true, false},
        {"server unreachable", fail("Không thể kết nối tới máy chủ Supabase Cloud: máy chủ abc không phản hồi"),
         false, ShellNotice::Error, false, true},
        {"account locked", fail(lock), true, ShellNotice::Error, true, false},
    };
    for (const Case& c : cases) {
        CloudPanelState s;
        s.session = online(UserRole::Manager);
        const auto start = start_cloud_sync(s, false);
        ASSERT_TRUE(start.task) << c.name;
        // A run that met the lock hands back a session without a user; the other two rows return
        // the session they started with.
        const cloud::CloudSession after = c.signed_out_by_run ? signed_out(s.session) : s.session;
        const auto out = apply_manual_cloud_sync_result(s, *start.task, {c.outcome, after}, "09:05:01");
        ASSERT_FALSE(out.notices.empty()) << c.name;
        // The last notice is the one that counts: with changed codes, the success comes before the
        // warning.
        const PanelNotice& n = out.notices.back();
        EXPECT_EQ(n.kind, c.kind) << c.name;
        EXPECT_EQ(n.keep, c.keep) << c.name;
        EXPECT_EQ(n.status_line, c.status_line) << c.name;
        if (c.signed_out_by_run) {
            // Searches for the text instead of comparing all of it, so a context put in front is
            // allowed while the full lock message must be there.
            EXPECT_NE(n.text.find(lock), std::string::npos) << c.name;
        }
    }
}

}  // namespace
}  // namespace zarem::ui::cloud_panel
