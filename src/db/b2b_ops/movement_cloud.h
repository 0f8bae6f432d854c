#pragma once
// The cloud side of a manual stock movement, behind a small interface so the
// local operation does not depend on the transport: the cloud client gives
// the real call, tests give a fake, and Offline there is none.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "models/result.h"

namespace zarem::b2b {

// Remote procedure "record_inventory_movement".
struct RecordInventoryMovementRpcPayload {
    std::string p_sku;
    std::string p_movement_type;  // stored kind code, e.g. "in"
    double p_qty = 0.0;           // as entered (the counted stock for "adjust")
    std::string p_reference_code;
    std::string p_note;
    std::optional<std::string> p_event_id;   // none when blank
    std::optional<std::int64_t> p_unit_cost;  // none: the cloud keeps its cost
    bool operator==(const RecordInventoryMovementRpcPayload&) const = default;
};

inline void to_json(nlohmann::json& j, const RecordInventoryMovementRpcPayload& p) {
    j = nlohmann::json{{"p_sku", p.p_sku},
                       {"p_movement_type", p.p_movement_type},
                       {"p_qty", p.p_qty},
                       {"p_reference_code", p.p_reference_code},
                       {"p_note", p.p_note},
                       {"p_event_id", p.p_event_id ? nlohmann::json(*p.p_event_id) : nlohmann::json()},
                       {"p_unit_cost", p.p_unit_cost ? nlohmann::json(*p.p_unit_cost) : nlohmann::json()}};
}

class MovementCloud {
public:
    virtual ~MovementCloud() = default;
    // Whether the stored cloud session has a signed-in user.
    virtual bool has_signed_in_user() const = 0;
    // Records the movement on the cloud. None: the call declined to run;
    // otherwise the reply (the item's new stock on the cloud, or null). An
    // error carries the Vietnamese text of the failure.
    virtual Result<std::optional<nlohmann::json>> call_record_inventory_movement_rpc(
        const RecordInventoryMovementRpcPayload& payload) = 0;
};

}  // namespace zarem::b2b
