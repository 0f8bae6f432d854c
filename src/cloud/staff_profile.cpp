/*
 * Decides at the end of a sign-in or sign-up whether the account may work, and builds its session.
 * The staff profile is read with the new access token: a missing or inactive one ends in a
 * sign-out at the auth service and an error text, an active one in a complete Online session that
 * replaces the stored one. Nothing is written to the session file before the profile has been
 * found active, so a refused account leaves the earlier session as it was.
 */
#include "cloud/staff_profile.h"

#include <fmt/format.h>

#include "cloud/rest_transport.h"
#include "utils/text.h"

namespace zarem::cloud {
namespace {

void sign_out_at_auth_service(const std::string& base, const std::string& key, const std::string& token) {
    // Best effort: the refusal is what the user must see.
    (void)run_curl_request("POST", base + "/auth/v1/logout",
                           {{"apikey", key}, {"Authorization", "Bearer " + token}}, std::nullopt);
}

}  // namespace

// The procedure takes no arguments, hence the empty JSON object as body. Only a 2xx reply whose
// trimmed body is the bare word true counts as yes; a transport error, another status or any other
// body gives false.
bool ask_first_admin_claim_open(const std::string& project_url, const std::string& publishable_key,
                                const std::string& access_token) {
    auto reply = run_curl_request("POST", project_url + "/rest/v1/rpc/first_admin_claim_open",
                                  {{"apikey", trim_text(publishable_key)},
                                   {"Authorization", "Bearer " + trim_text(access_token)},
                                   {"Content-Type", "application/json"},
                                   {"Accept", "application/json"}},
                                  std::string("{}"));
    // A project whose schema predates the procedure answers 404: no offer.
    return reply && reply->status >= 200 && reply->status <= 299 && trim_text(reply->body) == "true";
}

// " Manager " gives Manager. A role added to the enum needs its own line here, otherwise its
// holders are signed in as Sales.
UserRole parse_cloud_role(std::string_view text) {
    const std::string role = ascii_lower(trim_text(text));
    if (role == "admin") return UserRole::Admin;
    if (role == "manager") return UserRole::Manager;
    if (role == "purchasing") return UserRole::Purchasing;
    if (role == "accountant") return UserRole::Accountant;
    return UserRole::Sales;
}

Result<CloudSession> fetch_signed_in_staff_profile(const SignedInStaffInput& in, bool* first_admin_open) {
    // Set before the first possible return, so that the caller never reads a value left over from
    // an earlier attempt.
    if (first_admin_open) *first_admin_open = false;
    // The id is trimmed once and this form is used both in the query and in the session, so later
    // comparisons with profile ids are not upset by stray blanks.
    const std::string user_id = trim_text(in.user.id);
    if (user_id.empty()) return fail("Phản hồi xác thực không chứa định danh người dùng (user.id).");
    const std::string base = in.project_url;
    const std::string key = trim_text(in.publishable_key);
    const std::string token = trim_text(in.access_token);

    // Straight through the transport: the tokens are brand new, there is
    // nothing to refresh.
    auto reply = run_curl_request(
        "GET",
        base + "/rest/v1/user_profiles?id=eq." + percent_encode_url_component(user_id) +
            "&select=id,email,full_name,phone,role,active&limit=1",
        {{"apikey", key}, {"Authorization", "Bearer " + token}, {"Accept", "application/json"}},
        std::nullopt);
    if (!reply) return fail(reply.error());
    if (reply->status < 200 || reply->status > 299)
        return fail(describe_cloud_http_error("Không thể tải hồ sơ phân quyền nhân sự", reply->status,
                                              reply->body));
    auto rows = parse_user_profile_rows_json(reply->body);
    if (!rows) return fail(rows.error());
    // An empty array is a successful reply without a profile, which is different from a failed
    // request: here the token is given back at the auth service, while the error returns above
    // leave it alone.
    if (rows->empty()) {
        sign_out_at_auth_service(base, key, token);
        return fail(
            "Không tìm thấy hồ sơ phân quyền nhân sự cho tài khoản này. Vui lòng liên hệ Quản trị viên.");
    }
    const UserProfileRow& profile = rows->front();
    if (!profile.active) {
        // Must come before the sign-out, because the question is asked with the same access token
        // that the sign-out is meant to end.
        if (first_admin_open) *first_admin_open = ask_first_admin_claim_open(base, key, token);
        sign_out_at_auth_service(base, key, token);
        const std::string email = profile.email.empty() ? in.typed_email : profile.email;
        // The same locked state is told in two ways: after a sign-up as a success that waits for
        // approval, after a sign-in as a refusal.
        if (in.after_sign_up)
            return fail(fmt::format("Đăng ký tài khoản {} thành công! Tài khoản đang chờ phê duyệt — vui "
                                    "lòng báo Quản lý mở khóa trong bảng Nhân sự trước khi đăng nhập.",
                                    email));
        return fail(fmt::format("Tài khoản {} đang chờ phê duyệt hoặc tạm khóa bởi Quản trị viên hoặc Quản lý. "
                                "Vui lòng liên "
                                "hệ quản trị viên để mở khóa.",
                                email));
    }

    CloudSession session;
    session.project_url = in.project_url;
    session.publishable_key = key;
    session.access_token = in.access_token;
    session.refresh_token = in.refresh_token;
    session.user_id = user_id;
    if (!is_blank(profile.email)) session.user_email = profile.email;
    else if (!is_blank(in.user.email)) session.user_email = in.user.email;
    else session.user_email = in.typed_email;
    // The name follows a different order: profile, typed name, then the auth user's metadata. If
    // none of them has one, the name stays empty.
    if (!is_blank(profile.full_name)) session.full_name = profile.full_name;
    else if (!is_blank(in.typed_full_name)) session.full_name = trim_text(in.typed_full_name);
    else if (in.user.user_metadata) session.full_name = trim_text(in.user.user_metadata->full_name);
    session.phone = profile.phone;
    session.role = parse_cloud_role(profile.role);
    session.cloud_bound = true;
    session.storage_mode = StorageMode::Online;

    // The whole session is new; written under the session lock so that a
    // concurrent writer finishes first instead of racing this one.
    auto saved = update_cloud_session([&](CloudSession& stored) { stored = session; });
    // A session that could not be stored counts as a failed sign-in, so a caller that receives one
    // knows it has been saved.
    if (!saved) return fail(saved.error());
    return session;
}

}  // namespace zarem::cloud
