#pragma once
// The save of a two-layer answer: the local write in one transaction, then,
// Online for a request the cloud knows, the SKU/unit standardisation when
// it changed and the answer itself. The local answer stands whatever the
// cloud says; a refused cloud call only becomes a warning.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "db/b2b_ops/sourcing_requests.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/result.h"
#include "ui/procurement/logic/procurement_helpers.h"

namespace zarem::ui::procurement {

struct TwoLayerSaveRequest {
    b2b::SourcingResponse response;  // `responded_by` is filled by the save
    std::string sku;                 // the standardised pair, trimmed
    std::string unit;
    std::optional<std::int64_t> cloud_id;  // the request's, as the dialog opened it
    std::string opening_sku;               // trimmed
    std::string opening_unit;
};

struct SourcingSaveOutcome {
    SourcingRequest request;
    std::optional<std::string> cloud_warning;
    bool cloud_synced = false;
};

// The body of the sourcing answer's remote procedure, from the answer as
// stored (its public note) and the cloud ids of the request and supplier.
nlohmann::ordered_json respond_sourcing_request_body(std::int64_t cloud_request_id,
                                                     std::optional<std::int64_t> cloud_supplier_id,
                                                     const b2b::SourcingResponse& response,
                                                     const std::string& stored_public_note);

// Runs inside the procurement action frame (role, Online guard, actor, sync
// request after success).
Result<SourcingSaveOutcome> save_two_layer_sourcing_response(const db::SharedDatabase& shared,
                                                             const ProcurementActionContext& ctx,
                                                             TwoLayerSaveRequest request);

}  // namespace zarem::ui::procurement
