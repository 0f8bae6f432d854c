#include "ui/procurement/logic/sourcing_save.h"

#include <algorithm>

#include "cloud/rpc_hooks.h"
#include "db/suppliers.h"
#include "models/codes.h"
#include "utils/text.h"

namespace zarem::ui::procurement {
namespace {

nlohmann::ordered_json text_or_null(const std::string& text) {
    std::string t = trim_text(text);
    if (t.empty()) return nullptr;
    return t;
}

}  // namespace

nlohmann::ordered_json respond_sourcing_request_payload(std::int64_t cloud_request_id,
                                                        std::optional<std::int64_t> cloud_supplier_id,
                                                        const b2b::SourcingResponse& r,
                                                        const std::string& stored_public_note) {
    const bool priced = r.status != SourcingStatus::NoSource;
    std::string quotes = trim_text(r.vendor_quotes_json);
    if (quotes.empty()) quotes = "[]";
    nlohmann::ordered_json p;
    p["p_request_id"] = cloud_request_id;
    p["p_supplier_id"] = cloud_supplier_id ? nlohmann::ordered_json(*cloud_supplier_id) : nullptr;
    p["p_supplier_name"] = trim_text(r.supplier_name);
    p["p_cost_price"] = std::max<std::int64_t>(r.cost_price, 0);
    p["p_vendor_quote_ref"] = trim_text(r.vendor_quote_ref);
    p["p_vendor_quotes_json"] = quotes;
    p["p_suggested_sell_price"] = std::max<std::int64_t>(r.suggested_sell_price, 0);
    p["p_floor_price"] = std::max<std::int64_t>(r.floor_price, 0);
    p["p_lead_time"] = trim_text(r.lead_time);
    p["p_price_valid_until"] = trim_text(r.price_valid_until);
    p["p_public_note"] = trim_text(stored_public_note);
    p["p_status"] = std::string(sourcing_status_code(priced ? SourcingStatus::Priced : SourcingStatus::NoSource));
    p["p_update_catalog"] = r.apply_to_catalog;
    return p;
}

nlohmann::ordered_json standardize_sourcing_item_meta_payload(std::int64_t cloud_request_id, const std::string& sku,
                                                              const std::string& unit) {
    nlohmann::ordered_json p;
    p["p_request_id"] = cloud_request_id;
    p["p_sku"] = text_or_null(sku);
    p["p_unit"] = text_or_null(unit);
    return p;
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
                                                   standardize_sourcing_item_meta_payload(cloud_id, stored_sku,
                                                                                          stored_unit));
    }
    std::optional<std::int64_t> cloud_supplier;
    if (req.response.supplier_id && *req.response.supplier_id >= 1) {
        if (auto s = db::get_supplier_by_id(shared, *req.response.supplier_id); s && *s && (*s)->cloud_id &&
                                                                               *(*s)->cloud_id > 0)
            cloud_supplier = (*s)->cloud_id;
    }
    const auto answered = calls.respond_sourcing_request(
        ctx.session, respond_sourcing_request_payload(cloud_id, cloud_supplier, req.response, out.request.public_note));
    if (!answered) {
        out.cloud_warning = answered.error().message;
    } else if (answered->has_value()) {
        out.cloud_synced = true;
    }
    return out;
}

}  // namespace zarem::ui::procurement
