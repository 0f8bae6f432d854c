#pragma once
// The single-action remote procedures that the synchronisation run and the
// views call outside the table pushes: a quotation's stock deduction and
// status action, a stock movement, a sourcing answer, a sourcing line's SKU
// and unit, a dispatch request and a supplier's finance fields. Each runs
// one frame: the session (the settings guard, where Offline skips, or the
// member's own Offline and sign-in messages), the role, the member's input
// checks in order, then one compact JSON body posted to
// /rest/v1/rpc/<procedure> and the answer read as the member says. A
// refused call sends nothing. The server checks the same roles itself.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cloud/rpc_hooks.h"
#include "cloud/session.h"
#include "db/b2b_ops/dispatch_cloud.h"
#include "db/b2b_ops/movement_cloud.h"
#include "db/inventory_movements.h"
#include "models/result.h"

namespace zarem::cloud {

// Remote procedure "respond_sourcing_request".
struct RespondSourcingRequestRpcPayload {
    std::int64_t request_id = 0;              // the request's cloud id
    std::optional<std::int64_t> supplier_id;  // the supplier's cloud id
    std::string supplier_name;
    std::int64_t cost_price = 0;
    std::string vendor_quote_ref;
    std::string vendor_quotes_json;  // "[]" when blank
    std::int64_t suggested_sell_price = 0;
    std::int64_t floor_price = 0;
    std::string lead_time;
    std::string price_valid_until;
    std::string public_note;
    std::string status;  // "priced" when blank
    bool update_catalog = false;
    // The request's cloud `updated_at` the answer was made on; the server
    // refuses the answer once the request moved on. Not sent when blank.
    std::string base_updated_at;
};

// Remote procedure "update_supplier_finance_fields_rpc".
struct UpdateSupplierFinanceFieldsRpcPayload {
    std::int64_t supplier_id = 0;  // the supplier's cloud id
    std::string payment_terms;
    std::string bank_bin;
    std::string bank_account_no;
    std::string bank_account_holder;
    std::optional<std::string> updated_at;  // the local change time; sent as "" when none
    std::int64_t default_vat_percent = 10;  // held to 0..100
};

// ---------------------------------------------------------------------------
// The bodies, compact, keys in the procedure's order, nulls written out.

std::string write_deduct_quote_inventory_rpc_payload(std::string_view quote_code, std::int32_t version);
// SKU and event id trimmed (a blank event id is null), reference and note
// as given, no unit cost null.
std::string write_record_inventory_movement_rpc_payload(const b2b::RecordInventoryMovementRpcPayload& movement);
// Code, date, receiver and note trimmed; each line's SKU and name as given.
std::string write_request_pending_dispatch_dn_rpc_payload(const b2b::RequestPendingDispatchDnRpcPayload& request);
// The three bodies the dialogs hand to their hooks (CloudRpcCalls) as JSON.
nlohmann::ordered_json respond_sourcing_request_payload(const RespondSourcingRequestRpcPayload& response);
nlohmann::ordered_json standardize_sourcing_item_meta_payload(std::int64_t cloud_request_id, std::string_view sku,
                                                              std::string_view unit);
nlohmann::ordered_json update_supplier_finance_fields_payload(const UpdateSupplierFinanceFieldsRpcPayload& finance);

// ---------------------------------------------------------------------------
// The members. `session` takes refreshed tokens.

// The number of stock lines the cloud deducted (a negative answer is 0).
// Never skipped: Offline and signed out are errors.
Result<std::int64_t> call_deduct_quote_inventory_rpc(CloudSession& session, std::string_view quote_code,
                                                     std::int32_t version);
// Action trimmed and lower-cased, blank "submit"; only Admin and Manager
// approve.
CloudRpcResult call_submit_or_approve_quote_rpc(CloudSession& session, std::int64_t cloud_quote_id,
                                                const std::string& action, const std::string& lost_reason);
// The item's new stock on the cloud. Never skipped.
Result<double> call_record_inventory_movement_rpc(CloudSession& session,
                                                  const b2b::RecordInventoryMovementRpcPayload& movement);
CloudRpcResult call_respond_sourcing_request_rpc(CloudSession& session,
                                                 const RespondSourcingRequestRpcPayload& response);
// Skipped, nothing sent, when SKU and unit are both blank.
CloudRpcResult call_standardize_sourcing_item_meta_rpc(CloudSession& session, std::int64_t cloud_request_id,
                                                       std::string_view sku, std::string_view unit);
// The answer carries the note's cloud id as "dn_id".
CloudRpcResult call_request_pending_dispatch_dn_rpc(CloudSession& session,
                                                    const b2b::RequestPendingDispatchDnRpcPayload& request);
CloudRpcResult call_update_supplier_finance_fields_rpc(CloudSession& session,
                                                       const UpdateSupplierFinanceFieldsRpcPayload& finance);

// The same frames over a body the writer above produced (the dialogs'
// hooks); the input checks read the body's fields.
CloudRpcResult post_respond_sourcing_request(const CloudSession& session, const nlohmann::ordered_json& payload);
CloudRpcResult post_standardize_sourcing_item_meta(const CloudSession& session, const nlohmann::ordered_json& payload);
CloudRpcResult post_update_supplier_finance_fields(const CloudSession& session, const nlohmann::ordered_json& payload);

// Whether a stock movement belongs to a sales order's reservation (the
// sync run does not post those releases): its reference, trimmed and
// ASCII lower-cased, is a known order code (given in that form), starts
// with "so-" or with `so_prefix` (lower-cased, ignored when empty); or its
// folded note speaks of releasing a hold or cancelling an order.
bool is_sales_order_reservation_movement(const db::InventoryMovement& movement,
                                         const std::set<std::string>& known_so_codes, std::string_view so_prefix);

// The manual stock movement's cloud side over call_record_inventory_movement_rpc.
std::unique_ptr<b2b::MovementCloud> make_movement_cloud(const CloudSession& session);

// Puts the members into the dialogs' hooks (CloudRpcCalls) and the
// quotation status change (QuoteStatusCloudSteps), reading the calls in
// force first so the order of installers does not matter.
void install_cloud_sync_rpc_calls();

}  // namespace zarem::cloud
