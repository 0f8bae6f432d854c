/*
 * Runs the account operations of the cloud side as blocking calls that hand back a result or an
 * error text. Sign-in, first-admin claim and sign-up share one path: check and store the server
 * settings, get a token, fetch the staff profile, then attach the Online database and cut it down
 * for a Sales user, undoing the sign-in if that last part fails. The session file is shared with
 * other work, so several updates check again who is signed in before writing. Sign-out, clearing
 * the settings and manual sync hold the sync lock, which keeps automatic runs out meanwhile.
 */
#include "cloud/account/account_tasks.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "cloud/auto_sync.h"
#include "cloud/records_pull.h"
#include "cloud/records_push.h"
#include "cloud/rest_transport.h"
#include "cloud/staff_profile.h"
#include "db/b2b_ops/local_wipe.h"
#include "db/b2b_ops/sync_local/unsynced_rows.h"
#include "utils/text.h"
#include "utils/ui_prefs.h"

namespace zarem::cloud {
namespace {

bool ok_status(std::uint16_t status) { return status >= 200 && status <= 299; }

// Counts UTF-8 characters by skipping continuation bytes, which have the bit form 10xxxxxx. The
// five bytes of "mật" count as 3, because "ậ" takes three bytes. A separate combining mark counts
// as its own character.
std::size_t character_count(std::string_view text) {
    std::size_t n = 0;
    for (const unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Steps shared by sign-in and sign-up before the request: the address, the
// key, and the entered server settings stored while the device holds no
// sign-in (kept even when the sign-in then fails).
struct AuthTarget {
    std::string url;
    std::string key;
    CloudSession loaded;  // as stored before anything here changed it
};

// Nothing is stored until both the address and the key have passed their checks.
Result<AuthTarget> prepare_auth_target(const CloudAuthInput& in) {
    AuthTarget t;
    t.url = ZTRY(validate_supabase_project_url(in.project_url));
    t.key = trim_text(in.publishable_key);
    if (t.key.empty()) return fail("Vui lòng nhập Supabase Publishable Key.");
    // Taken before the update below, because `roll_back_sign_in` restores the binding and the
    // storage mode from this copy.
    t.loaded = load_cloud_session();
    if (!has_cloud_sign_in(t.loaded)) {
        const std::string url = t.url;
        const std::string key = t.key;
        (void)update_cloud_session([&](CloudSession& s) {
            // Asked again on the session being updated: another sign-in may have been stored since
            // the load above, and its server settings must not be replaced.
            if (has_cloud_sign_in(s)) return;
            s.project_url = url;
            s.publishable_key = key;
        });
    }
    return t;
}

// Undoes a sign-in whose local half failed after the profile step saved the
// signed-in Online session: the stored file loses the sign-in again (server
// settings kept, binding and mode as before) and the file that was attached
// before comes back, so the next start never opens a signed-in Online file
// whose Sales purge did not run.
void roll_back_sign_in(const db::SharedDatabase& database, const AuthTarget& target, bool switched_to_online) {
    // Copied out of the session read by `prepare_auth_target`, since the stored one already
    // carries the values of the sign-in being undone.
    const bool bound = target.loaded.cloud_bound;
    const std::optional<StorageMode> mode = target.loaded.storage_mode;
    (void)update_cloud_session([&](CloudSession& s) {
        s.access_token.clear();
        s.refresh_token.clear();
        s.user_id.clear();
        s.user_email.clear();
        s.full_name.clear();
        s.phone.clear();
        s.role = UserRole::Sales;
        s.cloud_bound = bound;
        s.storage_mode = mode;
    });
    // Switches back only if this sign-in took the device off the Offline file. If the Online file
    // was attached before, it stays.
    if (switched_to_online) (void)db::switch_database_for_mode(database, StorageMode::Offline);
}

// Steps after the profile: the Online file, the cursor, the Sales scope.
Result<CloudSignInOutcome> finish_sign_in(const db::SharedDatabase& database, const AuthTarget& target,
                                          CloudSession session) {
    // Has to be read before the switch, as it asks about the file attached right now.
    const bool offline_was_attached = db::is_offline_database_attached(database.path);
    if (auto st = db::switch_database_for_mode(database, StorageMode::Online); !st) {
        // The switch itself failed, so there is no file change to undo; only the stored session is
        // rolled back.
        roll_back_sign_in(database, target, false);
        return fail(st.error());
    }
    // From here a rollback must also return to the Offline file if that was the one attached. The
    // pull cursor is cleared after the switch, so the call works on the newly attached file.
    const bool switched = offline_was_attached;
    (void)db::clear_cloud_pull_cursor(database);
    session.storage_mode = StorageMode::Online;
    (void)update_cloud_session([&](CloudSession& s) {
        // Leaves the stored session alone if another user's sign-in has replaced this one in the
        // meantime.
        if (s.user_id == session.user_id) s.storage_mode = StorageMode::Online;
    });

    CloudSignInOutcome out;
    // A Sales user may not keep cost, vendor, purchasing or payable data, nor rows outside their
    // own scope. Each step runs only if the one before succeeded, and the first failure undoes the
    // whole sign-in.
    if (effective_cloud_role(session) == UserRole::Sales) {
        Status st = db::scrub_local_cost_and_vendor_data(database, UserRole::Sales);
        if (st) st = db::purge_purchasing_and_ap_rows(database);
        const std::string user_id = trim_text(session.user_id);
        if (st && !user_id.empty()) st = db::purge_rows_outside_sales_scope(database, user_id);
        if (!st) {
            roll_back_sign_in(database, target, switched);
            return fail(st.error());
        }
        out.sales_scope_applied = true;
    }
    out.session = std::move(session);
    return out;
}

// Carries the project key but no bearer token, because the requests that use it are made before
// the user has one.
HttpHeaders json_auth_headers(const std::string& key) {
    return {{"apikey", key}, {"Content-Type", "application/json"}};
}

}  // namespace

namespace {

struct PasswordGrant {
    std::string access;
    std::string refresh;
    AuthUserObject user;
};

// Exchanges the email and password for tokens. It stores nothing, so a failure here leaves the
// session file as `prepare_auth_target` left it. A blank refresh token is accepted; a blank access
// token or a missing user is not.
Result<PasswordGrant> password_grant(const AuthTarget& target, const std::string& email, const std::string& password) {
    const std::string body = serialize_sign_in_payload_json(SignInPayload{email, password});
    auto reply = run_curl_request("POST", target.url + "/auth/v1/token?grant_type=password",
                                  json_auth_headers(target.key), body);
    if (!reply) return fail(reply.error());
    if (!ok_status(reply->status))
        return fail(describe_cloud_http_error("Đăng nhập thất bại", reply->status, reply->body));
    auto tokens = ZTRY(parse_auth_token_response_json(reply->body));
    PasswordGrant out;
    out.access = trim_text(tokens.access_token);
    if (out.access.empty()) return fail("Máy chủ không trả về mã phiên đăng nhập (access_token).");
    if (!tokens.user) return fail("Máy chủ không trả về thông tin người dùng sau khi đăng nhập.");
    out.refresh = trim_text(tokens.refresh_token);
    out.user = *tokens.user;
    return out;
}

}  // namespace

// `first_admin_open` may be null. Otherwise it is set to false at once, so an early return never
// leaves the caller with an old value.
Result<CloudSignInOutcome> run_cloud_sign_in_task(const db::SharedDatabase& database, const CloudAuthInput& in,
                                                  bool* first_admin_open) {
    if (first_admin_open) *first_admin_open = false;
    // Comes before the email and password checks, so the server settings are kept even when one of
    // those is blank.
    const AuthTarget target = ZTRY(prepare_auth_target(in));
    const std::string email = trim_text(in.email);
    if (email.empty()) return fail("Vui lòng nhập địa chỉ email đăng nhập.");
    // The password is used exactly as typed, without trimming, since spaces can be part of it.
    if (in.password.empty()) return fail("Vui lòng nhập mật khẩu.");
    PasswordGrant grant = ZTRY(password_grant(target, email, in.password));

    SignedInStaffInput staff;
    staff.project_url = target.url;
    staff.publishable_key = target.key;
    staff.access_token = grant.access;
    staff.refresh_token = grant.refresh;
    staff.user = grant.user;
    staff.typed_email = email;
    staff.after_sign_up = false;
    CloudSession session = ZTRY(fetch_signed_in_staff_profile(staff, first_admin_open));
    return finish_sign_in(database, target, std::move(session));
}

// Signs in like `run_cloud_sign_in_task`, with one more request between the token and the profile.
// The claim needs the user's token, and the profile has to be read after it to show the role the
// claim gave.
Result<CloudSignInOutcome> run_first_admin_claim_task(const db::SharedDatabase& database, const CloudAuthInput& in) {
    const AuthTarget target = ZTRY(prepare_auth_target(in));
    const std::string email = trim_text(in.email);
    if (email.empty()) return fail("Vui lòng nhập địa chỉ email đăng nhập.");
    if (in.password.empty()) return fail("Vui lòng nhập mật khẩu.");
    PasswordGrant grant = ZTRY(password_grant(target, email, in.password));

    auto claimed = run_curl_request("POST", target.url + "/rest/v1/rpc/claim_first_admin",
                                    {{"apikey", target.key},
                                     {"Authorization", "Bearer " + grant.access},
                                     {"Content-Type", "application/json"},
                                     {"Accept", "application/json"}},
                                    std::string("{}"));
    if (!claimed) return fail(claimed.error());
    if (!ok_status(claimed->status))
        return fail(describe_cloud_http_error("Không thể nhận quyền Quản trị viên", claimed->status, claimed->body));

    SignedInStaffInput staff;
    staff.project_url = target.url;
    staff.publishable_key = target.key;
    staff.access_token = grant.access;
    staff.refresh_token = grant.refresh;
    staff.user = grant.user;
    staff.typed_email = email;
    staff.after_sign_up = false;
    CloudSession session = ZTRY(fetch_signed_in_staff_profile(staff));
    return finish_sign_in(database, target, std::move(session));
}

// Creates the account and, when the server answers with a token straight away, goes on to a full
// sign-in. When it does not, the result is an error whose text tells the user what to do next.
Result<CloudSignInOutcome> run_cloud_sign_up_task(const db::SharedDatabase& database, const CloudAuthInput& in,
                                                  bool* first_admin_open) {
    if (first_admin_open) *first_admin_open = false;
    const AuthTarget target = ZTRY(prepare_auth_target(in));
    const std::string email = trim_text(in.email);
    if (email.empty()) return fail("Vui lòng nhập địa chỉ email để đăng ký.");
    // The limit is in characters, not bytes: "ậậ" takes six bytes but counts as 2 and is refused.
    if (character_count(in.password) < 6) return fail("Mật khẩu đăng ký phải có ít nhất 6 ký tự.");
    const std::string full_name = trim_text(in.full_name);

    const std::string body = serialize_sign_up_payload_json(SignUpPayload{email, in.password, SignUpMeta{full_name}});
    auto reply = run_curl_request("POST", target.url + "/auth/v1/signup", json_auth_headers(target.key), body);
    if (!reply) return fail(reply.error());
    if (!ok_status(reply->status))
        return fail(describe_cloud_http_error("Đăng ký tài khoản thất bại", reply->status, reply->body));
    auto tokens = ZTRY(parse_auth_token_response_json(reply->body));

    // Another sign-in may have landed meanwhile; the settings go in only
    // while none is held.
    (void)update_cloud_session([&](CloudSession& s) {
        if (has_cloud_sign_in(s)) return;
        s.project_url = target.url;
        s.publishable_key = target.key;
    });

    // The token may stand at the top level of the reply or inside its `session` object; the top
    // level is tried first. The refresh token is taken from the same place, so the two belong
    // together.
    std::string access;
    std::string refresh;
    if (!is_blank(tokens.access_token)) {
        access = trim_text(tokens.access_token);
        refresh = trim_text(tokens.refresh_token);
    } else if (tokens.session && !is_blank(tokens.session->access_token)) {
        access = trim_text(tokens.session->access_token);
        refresh = trim_text(tokens.session->refresh_token);
    } else {
        // An empty identity list is how the server answers for an address that is already
        // registered. If the list is absent or has entries, the account is waiting for its email
        // to be confirmed, and the second message is used.
        if (tokens.user && tokens.user->identities && tokens.user->identities->empty())
            return fail(fmt::format("Địa chỉ email {} đã được đăng ký trước đó. Vui lòng chuyển sang Đăng nhập.",
                                    email));
        return fail(fmt::format("Đăng ký tài khoản thành công! Vui lòng kiểm tra hộp thư {} để bấm liên kết xác "
                                "nhận email trước khi đăng nhập.",
                                email));
    }
    if (!tokens.user) return fail("Máy chủ không trả về thông tin người dùng sau khi đăng ký.");

    // The profile row takes the name from the sign-up's metadata on the
    // server, and the profile step falls back to the typed name: no write
    // of the name follows.
    SignedInStaffInput staff;
    staff.project_url = target.url;
    staff.publishable_key = target.key;
    staff.access_token = access;
    staff.refresh_token = refresh;
    staff.user = *tokens.user;
    staff.typed_email = email;
    staff.typed_full_name = full_name;
    // Tells the profile step that this follows a sign-up; the two sign-in tasks pass false.
    staff.after_sign_up = true;
    CloudSession session = ZTRY(fetch_signed_in_staff_profile(staff, first_admin_open));
    return finish_sign_in(database, target, std::move(session));
}

// Signs out locally first and tells the server afterwards, so the user is signed out here even
// with no connection. A failed save or wipe does not stop the remaining steps; each is reported in
// its own field.
CloudSignOutOutcome run_cloud_sign_out_task(const db::SharedDatabase& database, CloudSession session, bool wipe) {
    // Kept because `session` is cleared below, while the logout request still needs the old token
    // and address.
    const CloudSession signed_in = session;
    CloudSignOutOutcome out;
    {
        // An automatic run retrying a silent server is abandoned, not
        // waited out; holding the run lock, no run writes into the copy
        // while it is wiped, and the next one finds the user signed out.
        const std::unique_lock<std::mutex> run_lock = claim_cloud_sync_lock();
        if (auto st = clear_cloud_sign_in_and_save(session); !st) out.save_error = st.error();
        if (wipe) {
            if (auto st = db::wipe_local_business_data(database); !st) out.wipe_error_text = st.error().full_text();
        }
    }
    // The inner block has ended, so the sync lock is free again and this request keeps no other
    // run waiting.
    if (is_cloud_online_mode(signed_in) && has_cloud_sign_in(signed_in)) {
        // An unusable address or a blank key only means that no notice is sent; it is not
        // reported.
        auto url = validate_supabase_project_url(signed_in.project_url);
        const std::string key = trim_text(signed_in.publishable_key);
        if (url && !key.empty()) {
            // Best effort, and short: this machine is signed out already,
            // and an expired token or a silent server must not hold the
            // user up.
            TransportSettings limits = transport_settings();
            // The minimum can only shorten a limit, so a shorter time already set is kept.
            limits.connect_timeout = std::min(limits.connect_timeout, kSignOutNoticeLimit);
            limits.total_timeout = std::min(limits.total_timeout, kSignOutNoticeLimit);
            (void)run_curl_request_within(
                limits, "POST", *url + "/auth/v1/logout",
                {{"apikey", key}, {"Authorization", "Bearer " + trim_text(signed_in.access_token)}}, std::nullopt);
        }
    }
    // Read from the session after clearing, not from the copy taken at the start.
    out.online_after_sign_out = is_cloud_online_mode(session);
    out.session = std::move(session);
    return out;
}

// Forgets the server, the sign-in and the cloud binding, and returns the session to Offline mode.
Result<CloudSession> run_clear_cloud_config_task(const db::SharedDatabase& database, CloudSession session,
                                                 bool scrub) {
    // No run writes into the copy while it is scrubbed: one under way gives
    // way at its next transfer, and the next finds no project.
    const std::unique_lock<std::mutex> run_lock = claim_cloud_sync_lock();
    // Runs before any session field is cleared. If scrubbing fails, the function returns here with
    // the stored settings unchanged.
    if (scrub) {
        ZTRY(db::scrub_local_cost_and_vendor_data(database, UserRole::Sales));
        ZTRY(db::purge_purchasing_and_ap_rows(database));
    }
    (void)db::clear_cloud_pull_cursor(database);
    session.project_url.clear();
    session.publishable_key.clear();
    session.access_token.clear();
    session.refresh_token.clear();
    session.user_id.clear();
    session.user_email.clear();
    session.full_name.clear();
    session.phone.clear();
    session.role = UserRole::Sales;
    session.cloud_bound = false;
    session.storage_mode = StorageMode::Offline;
    // A failed save is returned as the error, so the caller gets the cleared session only once it
    // is on disk.
    ZTRY(save_cloud_session(session));
    return session;
}

// Needs neither a sign-in nor the database, and changes nothing stored on this device.
Status run_password_recovery_task(const std::string& project_url, const std::string& publishable_key,
                                  const std::string& email) {
    const std::string url = ZTRY(validate_supabase_project_url(project_url));
    const std::string key = trim_text(publishable_key);
    if (key.empty()) return fail("Vui lòng nhập Publishable Key của máy chủ Supabase.");
    const std::string address = trim_text(email);
    // Only a rough check that catches an empty or plainly mistyped address before a request is
    // made.
    if (address.empty() || address.find('@') == std::string::npos)
        return fail("Vui lòng nhập địa chỉ Email hợp lệ để nhận liên kết đặt lại mật khẩu.");
    auto reply = run_curl_request("POST", url + "/auth/v1/recover", json_auth_headers(key),
                                  serialize_password_recovery_payload_json(PasswordRecoveryPayload{address}));
    if (!reply) return fail(reply.error());
    if (!ok_status(reply->status))
        return fail(describe_cloud_http_error("Gửi email đặt lại mật khẩu thất bại", reply->status, reply->body));
    return {};
}

ManualCloudSyncOutcome run_manual_cloud_sync_task(const db::SharedDatabase& database, const CloudSession& session,
                                                  bool full_pull) {
    // The user asked now: an automatic retry stuck on a silent server is
    // abandoned rather than waited out.
    const std::unique_lock<std::mutex> run_lock = claim_cloud_sync_lock();
    // The result is empty when another operation claimed the lock during the run; the run then
    // gives way instead of finishing.
    std::optional<Result<CloudSyncSummary>> finished = run_cloud_sync_until_claimed([&] {
        return full_pull ? run_cloud_sync(database, session, true) : run_automatic_cloud_sync(database, session);
    });
    // The final `true` marks a run that was stopped. The session is read from the file, as the run
    // may have changed it before giving way.
    if (!finished)
        return ManualCloudSyncOutcome{fail("Đã dừng lần đồng bộ để thực hiện thao tác khác."), load_cloud_session(), true};
    Result<CloudSyncSummary> outcome = std::move(*finished);
    // Has to come before the return, which moves the outcome away.
    store_cloud_sync_outcome(outcome, true, full_pull);
    // The run saves every change it makes to the session; the file is what
    // it left.
    return ManualCloudSyncOutcome{std::move(outcome), load_cloud_session()};
}

// Returns 0 both when nothing is waiting and when the count itself fails.
std::uint64_t run_unsynced_count_task(const db::SharedDatabase& database) {
    auto count = db::count_unsynced_rows(database);
    return count ? *count : 0;
}

// Makes the checks that need no network first, then sends one update. The session is handed back
// on every path, so the caller can go on using it.
StaffTaskOutcome run_staff_account_update_task(CloudSession session, const std::string& target_id, UserRole role,
                                               bool active) {
    StaffTaskOutcome out;
    // Moves both the session and the outcome out, so it may be called only once and its value must
    // be returned at once.
    auto refuse = [&](std::string text) {
        out.error = Error(std::move(text));
        out.session = std::move(session);
        return std::move(out);
    };
    if (!is_cloud_online_mode(session))
        return refuse("Ứng dụng đang ở Chế độ Offline (Cục bộ). Hãy chuyển sang Chế độ Online để cập nhật phân "
                      "quyền nhân sự Cloud.");
    if (!has_cloud_sign_in(session)) return refuse("Vui lòng đăng nhập Cloud trước khi cập nhật phân quyền.");
    const UserRole caller = effective_cloud_role(session);
    if (caller != UserRole::Admin && caller != UserRole::Manager)
        return refuse("Chỉ Admin hoặc Quản lý mới có quyền phân quyền hoặc khóa tài khoản nhân sự.");
    const std::string id = trim_text(target_id);
    if (id.empty()) return refuse("Mã định danh nhân sự (user_id) không hợp lệ.");
    // For the user's own account, only a request that keeps the current role and leaves the
    // account active gets past this check. An Admin sending Admin and active goes on; an Admin
    // sending Manager, or inactive, is refused.
    if (equals_ignore_ascii_case(id, trim_text(session.user_id)) && !(role == caller && active))
        return refuse("Không thể tự hạ quyền hoặc tự khóa tài khoản đang đăng nhập.");
    // This also covers a manager's own account: sending the Manager role passes the check above
    // but stops here.
    if (caller == UserRole::Manager && role != UserRole::Sales && role != UserRole::Purchasing)
        return refuse("Quản lý chỉ có quyền phân quyền Kinh doanh hoặc Mua hàng & Kho.");

    const std::string body =
        serialize_update_role_payload_json(UpdateRolePayload{std::string(user_role_code(role)), active});
    // Encoding the id keeps characters such as '&' from changing the filter. The Prefer header
    // asks for the changed rows in the reply, which the check at the end needs.
    auto reply = cloud_rest_request(session, "PATCH", "/rest/v1/user_profiles?id=eq." + percent_encode_url_component(id),
                                    {{"Content-Type", "application/json"},
                                     {"Accept", "application/json"},
                                     {"Prefer", "return=representation"}},
                                    body);
    // Copied after the request, so any change the call made to the session reaches the caller,
    // also when the update failed.
    out.session = session;
    if (!reply) {
        out.error = reply.error();
        return out;
    }
    if (!ok_status(reply->status)) {
        out.error = describe_cloud_http_error("Cập nhật phân quyền nhân sự thất bại", reply->status, reply->body);
        return out;
    }
    // A success status is not enough: an update that matched no row also succeeds, but with an
    // empty list.
    auto rows = parse_user_profile_rows_json(reply->body);
    if (!rows) out.error = rows.error();
    else if (rows->empty())
        out.error = Error(
            "Không thể cập nhật nhân sự (tài khoản không tồn tại hoặc chính sách RLS từ chối thao tác).");
    return out;
}

// The list is fetched before the session is moved into the outcome, so the caller gets the session
// as the fetch left it.
StaffListOutcome run_staff_list_load_task(CloudSession session) {
    auto list = fetch_cloud_staff_profiles(session);
    return StaffListOutcome{std::move(list), std::move(session)};
}

// Changes the signed-in user's own name and phone, on the server first and then in the stored
// session. There is no role check here, as the request contains nothing but those two fields.
StaffTaskOutcome run_own_profile_update_task(CloudSession session, const std::string& full_name,
                                             const std::string& phone) {
    StaffTaskOutcome out;
    auto refuse = [&](Error e) {
        out.error = std::move(e);
        out.session = std::move(session);
        return std::move(out);
    };
    if (!is_cloud_online_mode(session))
        return refuse(Error("Ứng dụng đang ở Chế độ Offline (Cục bộ). Hãy chuyển sang Chế độ Online để cập nhật hồ "
                            "sơ Cloud."));
    if (!has_cloud_sign_in(session)) return refuse(Error("Vui lòng đăng nhập Cloud trước khi cập nhật hồ sơ cá nhân."));
    const std::string user_id = trim_text(session.user_id);
    if (user_id.empty()) return refuse(Error("Phiên đăng nhập Cloud không hợp lệ (thiếu user_id)."));

    const std::string body =
        serialize_update_own_profile_payload_json(UpdateOwnProfilePayload{trim_text(full_name), trim_text(phone)});
    auto reply = cloud_rest_request(session, "PATCH",
                                    "/rest/v1/user_profiles?id=eq." + percent_encode_url_component(user_id),
                                    {{"Content-Type", "application/json"},
                                     {"Accept", "application/json"},
                                     {"Prefer", "return=representation"}},
                                    body);
    if (!reply) return refuse(reply.error());
    if (!ok_status(reply->status))
        return refuse(describe_cloud_http_error("Cập nhật hồ sơ cá nhân thất bại", reply->status, reply->body));
    auto rows = parse_user_profile_rows_json(reply->body);
    if (!rows) return refuse(rows.error());
    if (rows->empty())
        return refuse(Error("Không thể cập nhật hồ sơ cá nhân (tài khoản chưa kích hoạt hoặc RLS từ chối)."));

    // What the server stored wins over what was typed.
    session.full_name = rows->front().full_name;
    session.phone = rows->front().phone;
    const std::string name = session.full_name;
    const std::string stored_phone = session.phone;
    auto saved = update_cloud_session([&](CloudSession& s) {
        // If someone else has signed in since the request began, their stored name and phone are
        // left alone.
        if (s.user_id != session.user_id) return;
        s.full_name = name;
        s.phone = stored_phone;
    });
    out.session = std::move(session);
    // By now the server has the new values, so a failed save is reported together with a session
    // that already carries them.
    if (!saved) out.error = saved.error();
    return out;
}

// Loads the preferences, changes three fields and saves the whole set, so the other settings keep
// the values they were loaded with. Empty texts are stored as given.
Status save_local_sender_defaults_to_prefs(const std::string& name, const std::string& email,
                                           const std::string& phone) {
    const auto path = ZTRY(ui_prefs_path());
    UiPrefs prefs = load_ui_prefs(path);
    prefs.default_sender_name = name;
    prefs.default_sender_email = email;
    prefs.default_sender_phone = phone;
    return save_ui_prefs(path, prefs);
}

}  // namespace zarem::cloud
