/*
 * Asks the cloud to hand one sales user's portfolio to another, passing a row of checks before
 * anything is posted: mode and sign-in, both ids, the session again, the caller's role, then the
 * trimmed payload. Loading the session and sending go through an interface, so the checks do not
 * depend on how the request travels. False means the cloud was not asked, true that it accepted,
 * and an error carries the text to show.
 */
#include "cloud/portfolio_handover_rpc.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "utils/text.h"

namespace zarem::cloud {
namespace {

class RestPortfolioHandoverCloud final : public PortfolioHandoverCloud {
public:
    CloudSession load_session() override { return load_cloud_session(); }
    Result<CloudHttpResponse> send(CloudSession& session, std::string_view method, std::string_view path,
                                   const HttpHeaders& headers, const std::string& body) override {
        return cloud_rest_request(session, method, path, headers, body);
    }
};

}  // namespace

// The ordered object keeps the members in the order set here, and invalid UTF-8 in a name is
// replaced instead of throwing.
std::string reassign_sales_portfolio_rpc_body(const ReassignSalesPortfolioRpcPayload& p) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["p_from_user_id"] = p.p_from_user_id;
    j["p_to_user_id"] = p.p_to_user_id;
    j["p_to_user_name"] = p.p_to_user_name;
    j["p_include_open_docs"] = p.p_include_open_docs;
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::unique_ptr<PortfolioHandoverCloud> make_rest_portfolio_handover_cloud() {
    return std::make_unique<RestPortfolioHandoverCloud>();
}

Result<bool> reassign_sales_portfolio_on_cloud(PortfolioHandoverCloud& cloud, const PortfolioHandoverTarget& target) {
    CloudSession session = cloud.load_session();
    // Comes before the id checks, so blank ids are no error while the cloud is not in use.
    if (!is_cloud_online_mode(session) || !has_cloud_sign_in(session)) return false;
    if (is_blank(target.from_id) || is_blank(target.to_id))
        return fail(kPortfolioOnlineNeedsAccountsMessage);
    if (!ZTRY(ensure_cloud_signed_in_if_online_settings_hint(session, "bàn giao danh mục Sales trên Cloud")))
        return false;
    // Read after the sign-in step, so the role comes from the session as that step left it.
    const UserRole role = effective_cloud_role(session);
    if (role != UserRole::Admin && role != UserRole::Manager)
        return fail("Chỉ Admin hoặc Quản lý mới có quyền bàn giao danh mục phụ trách Sales.");
    ReassignSalesPortfolioRpcPayload payload;
    payload.p_from_user_id = trim_text(target.from_id);
    payload.p_to_user_id = trim_text(target.to_id);
    payload.p_to_user_name = trim_text(target.to_name);
    payload.p_include_open_docs = target.include_open_docs;
    if (payload.p_from_user_id.empty() || payload.p_to_user_id.empty())
        return fail("Vui lòng chọn đầy đủ nhân viên bàn giao và nhân viên tiếp nhận.");
    // Compares the trimmed ids without ASCII case: " A1 " and "a1" are the same person.
    if (equals_ignore_ascii_case(payload.p_from_user_id, payload.p_to_user_id))
        return fail("Nhân viên bàn giao và nhân viên tiếp nhận không được trùng nhau.");

    const HttpHeaders headers{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    auto reply = ZTRY(cloud.send(session, "POST", kReassignSalesPortfolioRpcPath, headers,
                                 reassign_sales_portfolio_rpc_body(payload)));
    if (reply.status < 200 || reply.status > 299)
        return fail(describe_cloud_http_error("Bàn giao danh mục Sales trên Cloud thất bại", reply.status, reply.body));
    // An empty body is accepted; any other must parse as JSON, though its content is not used. The
    // status was already a success here, so this error does not prove that the handover was not
    // made.
    if (!trim_text(reply.body).empty() && !nlohmann::json::accept(reply.body))
        return fail(fmt::format("Phản hồi JSON từ RPC {} không hợp lệ", kReassignSalesPortfolioRpc));
    return true;
}

}  // namespace zarem::cloud
