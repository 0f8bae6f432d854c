/*
 * Fetches the project's staff accounts from the cloud and, on the way, brings the signed-in user's
 * own role, name and phone up to date. The request goes out only for an Online session with a
 * sign-in. The rows become the returned list, and the one whose id equals the session's user id is
 * then compared with the session. A difference is put into the caller's copy first and then into
 * the stored session.
 */
#include "cloud/staff_list.h"

#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "cloud/staff_profile.h"

namespace zarem::cloud {

Result<std::vector<StaffProfile>> fetch_cloud_staff_profiles(CloudSession& session) {
    if (!is_cloud_online_mode(session))
        return fail(
            "Ứng dụng đang ở Chế độ Offline (Cục bộ). Hãy chuyển sang Chế độ Online để xem danh sách "
            "nhân sự Cloud.");
    if (!has_cloud_sign_in(session)) return fail("Vui lòng đăng nhập Cloud trước khi xem danh sách nhân sự.");
    auto reply = cloud_rest_request(
        session, "GET", "/rest/v1/user_profiles?select=id,email,full_name,phone,role,active&order=created_at.asc",
        {{"Accept", "application/json"}});
    if (!reply) return fail(reply.error());
    if (reply->status < 200 || reply->status > 299)
        return fail(describe_cloud_http_error("Không thể tải danh sách nhân sự", reply->status, reply->body));
    auto rows = parse_user_profile_rows_json(reply->body);
    if (!rows) return fail(rows.error());

    std::vector<StaffProfile> list;
    list.reserve(rows->size());
    for (auto& row : *rows)
        list.push_back(StaffProfile{std::move(row.id), std::move(row.email), std::move(row.full_name),
                                    std::move(row.phone), row.active, parse_cloud_role(row.role)});

    for (const auto& p : list) {
        if (p.id != session.user_id) continue;
        // An empty name in the cloud does not count as a difference and so cannot erase a known
        // one. An empty phone does count: a session holding "0901" against an empty cloud value
        // ends up with no phone.
        const bool differs = p.role != session.role ||
                             (!p.full_name.empty() && p.full_name != session.full_name) ||
                             p.phone != session.phone;
        // Without a difference the session file is not rewritten.
        if (!differs) break;
        auto apply = [&p](CloudSession& s) {
            s.role = p.role;
            if (!p.full_name.empty()) s.full_name = p.full_name;
            s.phone = p.phone;
        };
        apply(session);
        // Into the freshly loaded file, and only while the same user is still
        // signed in there: the caller's copy may hold tokens a refresh has
        // replaced meanwhile, or predate a sign-out. A failed save is ignored.
        const std::string user_id = session.user_id;
        (void)update_cloud_session([&](CloudSession& stored) {
            if (has_cloud_sign_in(stored) && stored.user_id == user_id) apply(stored);
        });
        break;
    }
    return list;
}

}  // namespace zarem::cloud
