/*
 * Forwards the cloud calls of a dispatch request to the free functions in rpc_calls, supplying the
 * session and database that the dispatch code does not hold itself. Installing puts a factory
 * among the program's cloud hooks, and each use of that factory builds a new object for the
 * session it is given.
 */
#include "cloud/sync/session_dispatch_cloud.h"

#include "cloud/rpc_hooks.h"
#include "cloud/sync/purchase_order_push.h"
#include "cloud/sync/rpc_calls.h"

namespace zarem::cloud {

namespace {

class SessionDispatchCloud final : public b2b::DispatchCloud {
public:
    SessionDispatchCloud(CloudSession session, db::SharedDatabase database)
        : session_(std::move(session)), database_(std::move(database)) {}

    bool has_signed_in_user() const override { return is_cloud_online_mode(session_) && has_cloud_sign_in(session_); }

    Result<std::unordered_map<std::int64_t, std::int64_t>> map_so_items_to_cloud_ids(
        std::int64_t so_id, std::int64_t so_cloud_id) override {
        // The cloud:: qualifier is needed: inside the class the plain name finds this two-argument
        // member first and the four-argument call would not compile.
        return cloud::map_so_items_to_cloud_ids(database_, session_, so_id, so_cloud_id);
    }

    // The body is the procedure's own compact writer, members in its order.
    Result<std::optional<nlohmann::json>> call_request_pending_dispatch_dn_rpc(
        const b2b::RequestPendingDispatchDnRpcPayload& payload) override {
        return cloud::call_request_pending_dispatch_dn_rpc(session_, payload);
    }

private:
    CloudSession session_;
    db::SharedDatabase database_;
};

}  // namespace

std::unique_ptr<b2b::DispatchCloud> make_dispatch_cloud(const CloudSession& session,
                                                        const db::SharedDatabase& database) {
    return std::make_unique<SessionDispatchCloud>(session, database);
}

void install_dispatch_cloud(const db::SharedDatabase& database) {
    // Starts from the hooks already installed, so that handing the set back changes dispatch_cloud
    // alone.
    CloudRpcCalls calls = installed_cloud_rpc_calls();
    calls.dispatch_cloud = [database](const CloudSession& session) { return make_dispatch_cloud(session, database); };
    set_cloud_rpc_calls(std::move(calls));
}

}  // namespace zarem::cloud
