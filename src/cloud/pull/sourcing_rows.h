#pragma once
// The internal price enquiries as the cloud view "sourcing_requests_safe"
// shows them to the caller's role.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/session.h"
#include "models/result.h"

namespace zarem::cloud {

struct CloudSourcingRequestRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> quote_id;
    std::optional<std::int64_t> quote_item_id;
    std::string quote_code;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    double requested_qty = 0.0;
    std::string needed_by;
    std::string status;
    std::optional<std::int64_t> supplier_id;
    std::string supplier_name;
    std::int64_t cost_price = 0;
    std::string vendor_quote_ref;
    // The text of a JSON list; "[]" only when the key is absent (an empty
    // text stays empty here).
    std::string vendor_quotes_json = "[]";
    std::int64_t suggested_sell_price = 0;
    std::int64_t floor_price = 0;
    std::string lead_time;
    std::string price_valid_until;
    std::string public_note;
    std::string requested_by;
    std::optional<std::string> requested_by_id;
    std::string responded_by;
    std::string created_at;
    std::string updated_at;
    bool operator==(const CloudSourcingRequestRow&) const = default;
};

inline constexpr std::string_view kCloudSourcingRequestsPath = "/rest/v1/sourcing_requests_safe?select=*&order=id.asc";

Result<std::vector<CloudSourcingRequestRow>> fetch_cloud_sourcing_requests(CloudSession& session,
                                                                           std::string_view path);

}  // namespace zarem::cloud
