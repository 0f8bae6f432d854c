#pragma once
// The cloud side of a sales-portfolio hand-over: the remote procedure
// "reassign_sales_portfolio_rpc" and the checks made before it is called.
// The exchange goes through a small interface, so the hand-over task can be
// tested with a recording fake; the real one loads the stored session and
// posts through cloud_rest_request.
#include <memory>
#include <string>
#include <string_view>

#include "cloud/rest_transport.h"
#include "cloud/session.h"
#include "models/result.h"

namespace zarem::cloud {

inline constexpr const char* kReassignSalesPortfolioRpc = "reassign_sales_portfolio_rpc";
inline constexpr const char* kReassignSalesPortfolioRpcPath = "/rest/v1/rpc/reassign_sales_portfolio_rpc";
inline constexpr const char* kPortfolioOnlineNeedsAccountsMessage =
    "Ở chế độ Online, vui lòng chọn nhân sự đã liên kết tài khoản Zarem Cloud.";

struct ReassignSalesPortfolioRpcPayload {
    std::string p_from_user_id;
    std::string p_to_user_id;
    std::string p_to_user_name;
    bool p_include_open_docs = true;
    bool operator==(const ReassignSalesPortfolioRpcPayload&) const = default;
};

// One JSON object with the keys in the order p_from_user_id, p_to_user_id,
// p_to_user_name, p_include_open_docs.
std::string reassign_sales_portfolio_rpc_body(const ReassignSalesPortfolioRpcPayload& payload);

class PortfolioHandoverCloud {
public:
    virtual ~PortfolioHandoverCloud() = default;
    // The stored session as it is now.
    virtual CloudSession load_session() = 0;
    // The authenticated exchange (cloud_rest_request in the real one).
    virtual Result<CloudHttpResponse> send(CloudSession& session, std::string_view method, std::string_view path,
                                           const HttpHeaders& headers, const std::string& body) = 0;
};

std::unique_ptr<PortfolioHandoverCloud> make_rest_portfolio_handover_cloud();

struct PortfolioHandoverTarget {
    std::string from_id;
    std::string to_id;
    std::string to_name;
    bool include_open_docs = true;
};

// The cloud step. False: the stored session is not Online and signed in, so
// nothing was asked of the cloud; true: the cloud carried the hand-over out.
// Refusals (ids missing, the Online guard, a role other than Admin or
// Manager, equal ids) come before any request; a transport failure, a status
// outside 2xx or a reply body that is not JSON fails it. An empty reply body
// is accepted; a JSON one is not read further.
Result<bool> reassign_sales_portfolio_on_cloud(PortfolioHandoverCloud& cloud, const PortfolioHandoverTarget& target);

}  // namespace zarem::cloud
