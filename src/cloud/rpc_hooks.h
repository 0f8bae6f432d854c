#pragma once
// The remote procedures a dialog calls right after its local write. The
// cloud client installs the real calls at start-up; until it does, every call
// made while Online fails with one fixed text, so an Online user is told the
// cloud did not take the change instead of being shown a false success.
// Offline the defaults send nothing and succeed with no value.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cloud/session.h"
#include "db/b2b_ops/dispatch_cloud.h"
#include "db/b2b_ops/movement_cloud.h"
#include "models/result.h"

namespace zarem::cloud {

// None: nothing was sent (Offline); otherwise the procedure's reply, JSON
// null for an empty body.
using CloudRpcResult = Result<std::optional<nlohmann::json>>;

inline constexpr const char* kCloudRpcUnavailableMessage =
    "Chức năng Cloud này chưa được cài đặt trong phiên bản hiện tại; thay đổi chỉ được lưu trên máy này.";

// Remote procedure "record_payment_record".
struct RecordPaymentRpcPayload {
    std::string direction;  // "ar" or "ap"
    std::string ref_type;   // "so" or "po"
    std::int64_t ref_id = 0;  // the paid document's cloud id
    std::int64_t amount = 0;  // đồng
    std::string payment_date;
    std::string method;  // "bank_transfer" when blank
    std::string bank_ref;
    std::string note;
    std::optional<std::string> event_id;
    bool operator==(const RecordPaymentRpcPayload&) const = default;
};

// Remote procedure "release_sales_order_reservation".
struct ReleaseSoReservationRpcPayload {
    std::int64_t so_id = 0;  // the order's cloud id
    bool cancel_so = false;
    std::string note;
    std::optional<std::string> event_id;
    bool operator==(const ReleaseSoReservationRpcPayload&) const = default;
};

struct CloudRpcCalls {
    std::function<CloudRpcResult(const CloudSession&, const RecordPaymentRpcPayload&)> record_payment;
    std::function<CloudRpcResult(const CloudSession&, const ReleaseSoReservationRpcPayload&)>
        release_sales_order_reservation;
    // The order's cloud id and the reason.
    std::function<CloudRpcResult(const CloudSession&, std::int64_t so_id, const std::string& reason)>
        set_sales_order_credit_override;
    // Procedures whose payload the calling operation writes itself.
    std::function<CloudRpcResult(const CloudSession&, const nlohmann::ordered_json& payload)>
        update_supplier_finance_fields_rpc;
    std::function<CloudRpcResult(const CloudSession&, const nlohmann::ordered_json& payload)>
        respond_sourcing_request;
    std::function<CloudRpcResult(const CloudSession&, const nlohmann::ordered_json& payload)>
        standardize_sourcing_item_meta;
    // The cloud side of a dispatch request for this session; the default
    // reports no signed-in user's mapping and fails its call while Online.
    std::function<std::unique_ptr<b2b::DispatchCloud>(const CloudSession&)> dispatch_cloud;
    // The cloud side of a manual stock movement; the default fails its call
    // while Online, so the movement waits for the sync run.
    std::function<std::unique_ptr<b2b::MovementCloud>(const CloudSession&)> movement_cloud;
};

// The calls in force: what `set_cloud_rpc_calls` installed, the defaults
// otherwise. Safe from any thread.
CloudRpcCalls installed_cloud_rpc_calls();
// Installs the cloud client's calls; an empty member restores its default.
void set_cloud_rpc_calls(CloudRpcCalls calls);

}  // namespace zarem::cloud
