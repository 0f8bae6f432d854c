#pragma once
// The cloud side of a dispatch request, behind a small interface so the
// local operation does not depend on the transport: the cloud client gives
// the real implementation, tests give a fake, and Offline there is none.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/result.h"

namespace zarem::b2b {

struct RequestPendingDispatchDnLineRpc {
    std::optional<std::int64_t> so_item_id;  // the order line's cloud id; null when unknown
    std::string sku;
    std::string item_name;
    double delivered_qty = 0.0;  // the quantity to ship
    bool operator==(const RequestPendingDispatchDnLineRpc&) const = default;
};

struct RequestPendingDispatchDnRpcPayload {
    std::string p_dn_code;
    std::int64_t p_so_id = 0;  // the order's cloud id
    std::string p_delivery_date;
    std::string p_receiver_name;
    std::string p_note;
    std::vector<RequestPendingDispatchDnLineRpc> p_lines;
    // The note's creation key: a retry after a lost answer is known by it.
    std::optional<std::string> p_creation_key;
    bool operator==(const RequestPendingDispatchDnRpcPayload&) const = default;
};

inline void to_json(nlohmann::json& j, const RequestPendingDispatchDnLineRpc& l) {
    j = nlohmann::json{{"so_item_id", l.so_item_id ? nlohmann::json(*l.so_item_id) : nlohmann::json()},
                       {"sku", l.sku},
                       {"item_name", l.item_name},
                       {"delivered_qty", l.delivered_qty}};
}
inline void to_json(nlohmann::json& j, const RequestPendingDispatchDnRpcPayload& p) {
    j = nlohmann::json{{"p_dn_code", p.p_dn_code},         {"p_so_id", p.p_so_id},
                       {"p_delivery_date", p.p_delivery_date}, {"p_receiver_name", p.p_receiver_name},
                       {"p_note", p.p_note},               {"p_lines", p.p_lines}};
    if (p.p_creation_key) j["p_creation_key"] = *p.p_creation_key;
}

class DispatchCloud {
public:
    virtual ~DispatchCloud() = default;

    // Whether the stored cloud session has a signed-in user.
    virtual bool has_signed_in_user() const = 0;

    // Local sales_order_items id to the id of its line in the cloud, for the
    // order with local id `so_id` and cloud id `so_cloud_id`.
    virtual Result<std::unordered_map<std::int64_t, std::int64_t>> map_so_items_to_cloud_ids(
        std::int64_t so_id, std::int64_t so_cloud_id) = 0;

    // Records the pending dispatch on the cloud. None: the call declined to
    // run (no usable online session); otherwise the JSON reply, null for an
    // empty body. An error carries the Vietnamese text of the failure.
    virtual Result<std::optional<nlohmann::json>> call_request_pending_dispatch_dn_rpc(
        const RequestPendingDispatchDnRpcPayload& payload) = 0;
};

}  // namespace zarem::b2b
