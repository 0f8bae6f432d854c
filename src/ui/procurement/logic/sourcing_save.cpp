#include "ui/procurement/logic/sourcing_save.h"

#include "cloud/rpc_hooks.h"
#include "cloud/sync/rpc_calls.h"
#include "cloud/sync/sourcing_push.h"
#include "cloud/sync/version_write.h"
#include "db/change_marks.h"
#include "db/suppliers.h"
#include "models/codes.h"
#include "utils/text.h"

namespace zarem::ui::procurement {
namespace {

constexpr std::string_view kSourcingRequestMovedMessage =
    "Yêu cầu hỏi giá này đã được người khác lưu trên Cloud sau khi máy này tải về. Câu trả lời của bạn "
    "chưa được lưu; hãy đồng bộ để nhận bản mới rồi trả lời lại.";

}  // namespace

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
    constexpr std::string_view kTable = "sourcing_requests";

    // Another user's save since this copy took the request stays: the
    // answer is refused before anything is written here, and the next sync
    // brings his version to answer again.
    if (const auto [check, opened_cloud_id] =
            cloud_push_ref_if_online(ctx.session, req.cloud_id.has_value(), req.cloud_id.value_or(0));
        check) {
        const std::string base = ZTRY(db::change_base_at(shared, kTable, req.response.request_id));
        if (!base.empty()) {
            cloud::CloudSession session = ctx.session;
            // Unread (the network): the server's own check below still holds.
            if (const auto on_cloud = cloud::sourcing_edit_time_on_cloud(session, opened_cloud_id);
                on_cloud && !on_cloud->empty() && cloud::version_moved_on(base, *on_cloud))
                return fail(std::string(kSourcingRequestMovedMessage));
        }
    }

    SourcingSaveOutcome out;
    const auto save_here = [&](bool keep) {
        return b2b::save_two_layer_sourcing_response(shared, ctx.actor, req.response,
                                                     standardise ? req.sku : std::string(),
                                                     standardise ? req.unit : std::string(), keep);
    };
    // The request as the answer would store it, nothing written yet: the
    // cloud takes the answer first, so one it refuses leaves no local answer
    // that a later run would only give way.
    const SourcingRequest would_store = ZTRY(save_here(false));

    // The stored request's cloud id wins over the one the dialog opened with.
    const std::optional<std::int64_t> known = would_store.cloud_id ? would_store.cloud_id : req.cloud_id;
    const auto [push, cloud_id] = cloud_push_ref_if_online(ctx.session, known.has_value(), known.value_or(0));
    if (!push) {
        out.request = ZTRY(save_here(true));
        return out;
    }

    const cloud::CloudRpcCalls calls = cloud::installed_cloud_rpc_calls();
    std::optional<std::int64_t> cloud_supplier;
    if (req.response.supplier_id && *req.response.supplier_id >= 1) {
        if (auto s = db::get_supplier_by_id(shared, *req.response.supplier_id); s && *s && (*s)->cloud_id &&
                                                                               *(*s)->cloud_id > 0)
            cloud_supplier = (*s)->cloud_id;
    }
    nlohmann::ordered_json body =
        respond_sourcing_request_body(cloud_id, cloud_supplier, req.response, would_store.public_note);
    // The answer goes onto the version its change is made on, as the sync
    // run sends it, so a save that lands on the server meanwhile is not
    // replaced.
    const std::string base =
        would_store.cloud_id == cloud_id ? ZTRY(db::change_base_at(shared, kTable, req.response.request_id))
                                         : std::string();
    if (!base.empty()) body["p_base_updated_at"] = base;
    const auto answered = calls.respond_sourcing_request(ctx.session, body);
    if (!answered) {
        // Refused because another user saved the request after the check
        // above: told here as that check tells it, the user's typing kept
        // in the dialog and nothing written. Any other failure (the
        // network) leaves the answer here for the next run to send.
        if (!base.empty()) {
            cloud::CloudSession session = ctx.session;
            if (const auto on_cloud = cloud::sourcing_edit_time_on_cloud(session, cloud_id);
                on_cloud && !on_cloud->empty() && cloud::version_moved_on(base, *on_cloud))
                return fail(std::string(kSourcingRequestMovedMessage));
        }
        out.request = ZTRY(save_here(true));
        out.cloud_warning = answered.error().message;
        return out;
    }
    out.request = ZTRY(save_here(true));
    if (!answered->has_value()) return out;
    out.cloud_synced = true;
    std::string left_at = cloud::answered_updated_at(**answered);

    // After the answer: the SKU and unit restamp the request, which the
    // answer's version check would take for another user's save.
    const std::string stored_sku = trim_text(out.request.sku), stored_unit = trim_text(out.request.unit);
    if (stored_sku != req.opening_sku || stored_unit != req.opening_unit) {
        // Best effort: the sync run aligns the item again before it pushes.
        const auto tidied = calls.standardize_sourcing_item_meta(
            ctx.session, cloud::standardize_sourcing_item_meta_payload(cloud_id, stored_sku, stored_unit));
        if (tidied && tidied->has_value()) left_at = cloud::answered_updated_at(**tidied);
        else left_at.clear();
    }
    // The cloud holds this answer: the row stands on the version it left
    // (as the answers name it), so no later run sends it again or takes the
    // answer's own stamp for another user's save. Unread, the pull brings
    // that version here.
    if (const std::optional<db::RowChange> mark = ZTRY(db::load_row_change(shared, kTable, out.request.id))) {
        if (left_at.empty()) {
            cloud::CloudSession session = ctx.session;
            const auto stamp = cloud::sourcing_edit_time_on_cloud(session, cloud_id);
            left_at = stamp ? *stamp : std::string();
        }
        ZTRY(db::acknowledge_row_change(shared, kTable, out.request.id, mark->local_rev, left_at));
    }
    return out;
}

}  // namespace zarem::ui::procurement
