#include "ui/procurement/logic/sourcing_save.h"

#include "cloud/rpc_hooks.h"
#include "cloud/sync/rpc_calls.h"
#include "db/suppliers.h"
#include "models/codes.h"
#include "utils/text.h"

namespace zarem::ui::procurement {
nlohmann::ordered_json respond_sourcing_request_body(std::int64_t cloud_request_id,
                                                     std::optional<std::int64_t> cloud_supplier_id,
                                                     const b2b::SourcingResponse& r,
                                                     const std::string& stored_public_note) {
    cloud::RespondSourcingRequestRpcPayload p;
    p.request_id = cloud_request_id;
    p.supplier_id = cloud_supplier_id;
    p.supplier_name = r.supplier_name;
    p.cost_price = r.cost_price;
    p.vendor_quote_ref = r.vendor_quote_ref;
    p.vendor_quotes_json = r.vendor_quotes_json;
    p.suggested_sell_price = r.suggested_sell_price;
    p.floor_price = r.floor_price;
    p.lead_time = r.lead_time;
    p.price_valid_until = r.price_valid_until;
    p.public_note = stored_public_note;
    const bool priced = r.status != SourcingStatus::NoSource;
    p.status = std::string(sourcing_status_code(priced ? SourcingStatus::Priced : SourcingStatus::NoSource));
    p.update_catalog = r.apply_to_catalog;
    return cloud::respond_sourcing_request_payload(p);
}

Result<SourcingSaveOutcome> save_two_layer_sourcing_response(const db::SharedDatabase& shared,
                                                             const ProcurementActionContext& ctx,
                                                             TwoLayerSaveRequest req) {
    req.response.responded_by = ctx.actor.name;
    const bool standardise = !req.sku.empty() || !req.unit.empty();
    SourcingSaveOutcome out;
    out.request = ZTRY(b2b::save_two_layer_sourcing_response(shared, ctx.actor, req.response,
                                                             standardise ? req.sku : std::string(),
                                                             standardise ? req.unit : std::string()));

    // The stored request's cloud id wins over the one the dialog opened with.
    const std::optional<std::int64_t> known = out.request.cloud_id ? out.request.cloud_id : req.cloud_id;
    const auto [push, cloud_id] = cloud_push_ref_if_online(ctx.session, known.has_value(), known.value_or(0));
    if (!push) return out;

    const cloud::CloudRpcCalls calls = cloud::installed_cloud_rpc_calls();
    const std::string stored_sku = trim_text(out.request.sku), stored_unit = trim_text(out.request.unit);
    if (stored_sku != req.opening_sku || stored_unit != req.opening_unit) {
        // Best effort: the sync run aligns the item again before it pushes.
        (void)calls.standardize_sourcing_item_meta(ctx.session,
                                                   cloud::standardize_sourcing_item_meta_payload(cloud_id, stored_sku,
                                                                                          stored_unit));
    }
    std::optional<std::int64_t> cloud_supplier;
    if (req.response.supplier_id && *req.response.supplier_id >= 1) {
        if (auto s = db::get_supplier_by_id(shared, *req.response.supplier_id); s && *s && (*s)->cloud_id &&
                                                                               *(*s)->cloud_id > 0)
            cloud_supplier = (*s)->cloud_id;
    }
    const auto answered = calls.respond_sourcing_request(
        ctx.session, respond_sourcing_request_body(cloud_id, cloud_supplier, req.response, out.request.public_note));
    if (!answered) {
        out.cloud_warning = answered.error().message;
    } else if (answered->has_value()) {
        out.cloud_synced = true;
    }
    return out;
}

}  // namespace zarem::ui::procurement
