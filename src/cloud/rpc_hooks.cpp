/*
 * Keeps the process-wide set of cloud calls behind a mutex, starting with defaults that send
 * nothing. A default function call succeeds without a value in Offline mode and fails with one
 * fixed message in Online mode. Installing replaces the whole set after its empty members have
 * been filled from the defaults, and readers get a copy. The two classes give the same refusal for
 * features that work through an object instead of a function.
 */
#include "cloud/rpc_hooks.h"

#include <mutex>

namespace zarem::cloud {
namespace {

// The empty optional counts as success, so work in Offline mode goes on even when no real
// procedure is installed.
CloudRpcResult unavailable_unless_offline(const CloudSession& session) {
    if (!is_cloud_online_mode(session)) return std::optional<nlohmann::json>{};
    return fail(kCloudRpcUnavailableMessage);
}

// Answers the sign-in question truthfully but refuses each cloud operation. The sign-in state is
// fixed at construction, so a later sign-in needs a new object from the dispatch_cloud hook.
class UnavailableDispatchCloud final : public b2b::DispatchCloud {
public:
    explicit UnavailableDispatchCloud(bool signed_in) : signed_in_(signed_in) {}
    bool has_signed_in_user() const override { return signed_in_; }
    Result<std::unordered_map<std::int64_t, std::int64_t>> map_so_items_to_cloud_ids(std::int64_t,
                                                                                    std::int64_t) override {
        return fail(kCloudRpcUnavailableMessage);
    }
    Result<std::optional<nlohmann::json>> call_request_pending_dispatch_dn_rpc(
        const b2b::RequestPendingDispatchDnRpcPayload&) override {
        return fail(kCloudRpcUnavailableMessage);
    }

private:
    bool signed_in_;
};

// The counterpart for inventory movements, with the same fixed sign-in state.
class UnavailableMovementCloud final : public b2b::MovementCloud {
public:
    explicit UnavailableMovementCloud(bool signed_in) : signed_in_(signed_in) {}
    bool has_signed_in_user() const override { return signed_in_; }
    Result<std::optional<nlohmann::json>> call_record_inventory_movement_rpc(
        const b2b::RecordInventoryMovementRpcPayload&) override {
        return fail(kCloudRpcUnavailableMessage);
    }

private:
    bool signed_in_;
};

CloudRpcCalls default_calls() {
    CloudRpcCalls c;
    c.record_payment = [](const CloudSession& s, const RecordPaymentRpcPayload&) {
        return unavailable_unless_offline(s);
    };
    c.release_sales_order_reservation = [](const CloudSession& s, const ReleaseSoReservationRpcPayload&) {
        return unavailable_unless_offline(s);
    };
    c.set_sales_order_credit_override = [](const CloudSession& s, std::int64_t, const std::string&) {
        return unavailable_unless_offline(s);
    };
    // One lambda serves three hooks, since they take the same arguments and the payload is
    // ignored.
    auto json_call = [](const CloudSession& s, const nlohmann::ordered_json&) {
        return unavailable_unless_offline(s);
    };
    c.update_supplier_finance_fields_rpc = json_call;
    c.respond_sourcing_request = json_call;
    c.standardize_sourcing_item_meta = json_call;
    c.dispatch_cloud = [](const CloudSession& s) -> std::unique_ptr<b2b::DispatchCloud> {
        // A sign-in counts only in Online mode: an Offline session reports no user even if it
        // still holds a sign-in.
        return std::make_unique<UnavailableDispatchCloud>(is_cloud_online_mode(s) && has_cloud_sign_in(s));
    };
    c.movement_cloud = [](const CloudSession& s) -> std::unique_ptr<b2b::MovementCloud> {
        return std::make_unique<UnavailableMovementCloud>(is_cloud_online_mode(s) && has_cloud_sign_in(s));
    };
    return c;
}

std::mutex g_lock;
// Filled from the start, so a call made before any installation gets the default answer and not an
// empty function.
CloudRpcCalls g_calls = default_calls();

// Both arguments must have the same function type, so a member cannot be paired with a default of
// another signature.
template <class F>
void fill(F& member, const F& fallback) {
    if (!member) member = fallback;
}

}  // namespace

CloudRpcCalls installed_cloud_rpc_calls() {
    // The copy is made under the lock and used outside it, so a slow call does not block others
    // and a hook may itself install calls.
    std::lock_guard lock(g_lock);
    return g_calls;
}

void set_cloud_rpc_calls(CloudRpcCalls calls) {
    // Defaults are built and filled in before locking, which leaves only the move under the lock.
    // A hook added to CloudRpcCalls needs a line here and in default_calls, or it can stay empty.
    const CloudRpcCalls d = default_calls();
    fill(calls.record_payment, d.record_payment);
    fill(calls.release_sales_order_reservation, d.release_sales_order_reservation);
    fill(calls.set_sales_order_credit_override, d.set_sales_order_credit_override);
    fill(calls.update_supplier_finance_fields_rpc, d.update_supplier_finance_fields_rpc);
    fill(calls.respond_sourcing_request, d.respond_sourcing_request);
    fill(calls.standardize_sourcing_item_meta, d.standardize_sourcing_item_meta);
    fill(calls.dispatch_cloud, d.dispatch_cloud);
    fill(calls.movement_cloud, d.movement_cloud);
    std::lock_guard lock(g_lock);
    g_calls = std::move(calls);
}

}  // namespace zarem::cloud
