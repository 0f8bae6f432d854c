#include "cloud/sync/sourcing_push.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/change_marks.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/rest_transport.h"
#include "cloud/sync/version_write.h"
#include "db/b2b_ops/price_history.h"
#include "db/record_cloud_ids.h"
#include "db/b2b_ops/sync_local/merge_documents/match_tables.h"
#include "db/b2b_ops/sync_local/merge_documents/sourcing_keys.h"
#include "models/json_strict.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

std::int64_t at_least_zero(std::int64_t v) { return v < 1 ? 0 : v; }

bool answers_requests(UserRole role) {
    return role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Purchasing;
}

bool is_answered(SourcingStatus status) {
    return status == SourcingStatus::Priced || status == SourcingStatus::NoSource;
}

std::string quote_key(std::int64_t cloud_quote_id, std::string_view sku, std::string_view item_name) {
    return db::quote_line_key(cloud_quote_id, db::sourcing_line_key(sku, item_name));
}

// A quantity the cloud would not take is created as 1.
double sent_quantity(double qty) { return std::isfinite(qty) && qty > 0 ? qty : 1.0; }

// Keyed by the quantity as it is sent: a request whose own quantity is 0
// would otherwise never find the cloud row it created, and a second local
// copy of it would be created again at every run.
std::string loose_key(const SourcingRequest& r) {
    return db::sourcing_request_key(db::sourcing_line_key(r.sku, r.item_name), sent_quantity(r.requested_qty),
                                    r.needed_by, r.public_note);
}

Status expect_done(const CloudRpcResult& result) {
    if (!result) return fail(result.error());
    return {};
}

// The new request's cloud id; none when the reply names none.
Result<std::optional<std::int64_t>> created_id(const CloudHttpResponse& reply) {
    const nlohmann::json body = parse_json_within_depth(reply.body);
    if (body.is_discarded())
        return fail(cloud_json_reply_error(reply.status, json_error("không đọc được phản hồi")));
    if (!body.is_object()) return std::optional<std::int64_t>{};
    const auto it = body.find("id");
    if (it == body.end() || !it->is_number_integer()) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{it->get<std::int64_t>()};
}

// Whether the server refused the answer because the request moved on since
// the version it was made on.
bool answer_found_request_moved(const CloudHttpResponse& reply) {
    if (reply.status != 400) return false;
    const nlohmann::json e = parse_json_within_depth(reply.body);
    return e.is_object() && e.value("hint", nlohmann::json()) == "sourcing_request_version_moved";
}

}  // namespace

std::string answered_updated_at(const nlohmann::json& answer) {
    if (!answer.is_object()) return std::string();
    const auto at = answer.find("updated_at");
    return at != answer.end() && at->is_string() ? trim_text(at->get<std::string>()) : std::string();
}

Result<std::string> sourcing_edit_time_on_cloud(CloudSession& session, std::int64_t cloud_id) {
    const CloudHttpResponse reply = ZTRY(cloud_rest_request(
        session, "GET", fmt::format("/rest/v1/sourcing_requests?id=eq.{}&select=updated_at", cloud_id),
        {{"Accept", "application/json"}}));
    if (reply.status < 200 || reply.status > 299)
        return fail(describe_cloud_http_error("Không thể đẩy yêu cầu hỏi giá lên Cloud", reply.status, reply.body));
    const nlohmann::json rows = parse_json_within_depth(reply.body);
    if (!rows.is_array() || rows.empty() || !rows.front().is_object()) return std::string();
    const auto at = rows.front().find("updated_at");
    return at != rows.front().end() && at->is_string() ? trim_text(at->get<std::string>()) : std::string();
}

std::string sourcing_field_label(std::string_view column) {
    static const std::map<std::string_view, std::string_view> kLabels = {
        {"sku", "Mã SKU"},
        {"item_name", "Tên hàng"},
        {"unit", "Đơn vị tính"},
        {"requested_qty", "Số lượng"},
        {"needed_by", "Cần trước ngày"},
        {"status", "Trạng thái"},
        {"supplier_id", "Nhà cung cấp"},
        {"supplier_name", "Nhà cung cấp"},
        {"cost_price", "Giá vốn"},
        {"vendor_quote_ref", "Số báo giá NCC"},
        {"vendor_quotes_json", "Báo giá các NCC"},
        {"suggested_sell_price", "Giá bán đề xuất"},
        {"floor_price", "Giá sàn"},
        {"lead_time", "Thời gian giao hàng"},
        {"price_valid_until", "Hiệu lực giá"},
        {"public_note", "Ghi chú"},
    };
    const auto it = kLabels.find(column);
    return it == kLabels.end() ? std::string() : std::string(it->second);
}

void CloudSourcingIndex::record(std::optional<std::int64_t> cloud_quote_id, const SourcingRequest& request,
                                std::int64_t cloud_id) {
    if (db::sourcing_line_key(request.sku, request.item_name).empty()) return;
    if (cloud_quote_id) by_quote_line[quote_key(*cloud_quote_id, request.sku, request.item_name)] = cloud_id;
    else by_request_key[loose_key(request)] = cloud_id;
}

std::optional<std::int64_t> CloudSourcingIndex::find(const SourcingRequest& request,
                                                     std::optional<std::int64_t> cloud_quote_id) const {
    if (request.cloud_id && rows.contains(*request.cloud_id)) return request.cloud_id;
    const std::string key =
        cloud_quote_id ? quote_key(*cloud_quote_id, request.sku, request.item_name) : loose_key(request);
    if (key.empty()) return std::nullopt;
    const auto& table = cloud_quote_id ? by_quote_line : by_request_key;
    const auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

CloudSourcingIndex index_cloud_sourcing_rows(const std::vector<CloudSourcingRequestRow>& rows) {
    CloudSourcingIndex index;
    index.rows.reserve(rows.size());
    for (const CloudSourcingRequestRow& row : rows) {
        index.rows.insert_or_assign(row.id, row);
        if (row.quote_id) {
            const std::string key = quote_key(*row.quote_id, row.sku, row.item_name);
            if (!key.empty()) index.by_quote_line.try_emplace(key, row.id);
        } else {
            const std::string key = db::sourcing_request_key(db::sourcing_line_key(row.sku, row.item_name),
                                                             row.requested_qty, row.needed_by, row.public_note);
            if (!key.empty()) index.by_request_key.try_emplace(key, row.id);
        }
    }
    return index;
}

CreateSourcingRequestRpcPayload create_sourcing_request_payload(const SourcingRequest& r,
                                                                std::optional<std::int64_t> cloud_quote_id,
                                                                const CloudCatalogSkuMap& catalog_sku_map) {
    CreateSourcingRequestRpcPayload p;
    p.p_quote_id = cloud_quote_id;
    const std::string sku_key = db::document_key(r.sku);
    if (!sku_key.empty()) {
        const auto it = catalog_sku_map.find(sku_key);
        if (it != catalog_sku_map.end()) p.p_catalog_item_id = it->second;
    }
    p.p_sku = trim_text(r.sku);
    p.p_item_name = trimmed_or_default(r.item_name, "—");
    p.p_unit = trimmed_or_default(r.unit, "Cái");
    p.p_requested_qty = sent_quantity(r.requested_qty);
    p.p_needed_by = trim_text(r.needed_by);
    p.p_public_note = trim_text(r.public_note);
    return p;
}

RespondSourcingRequestRpcPayload sourcing_answer_payload(const SourcingRequest& r, std::int64_t cloud_id,
                                                         const db::IdMap& supplier_ids) {
    RespondSourcingRequestRpcPayload a;
    a.request_id = cloud_id;
    a.supplier_id = db::translate(supplier_ids, r.supplier_id);
    a.supplier_name = r.supplier_name;
    a.cost_price = at_least_zero(r.cost_price);
    a.vendor_quote_ref = r.vendor_quote_ref;
    a.vendor_quotes_json = r.vendor_quotes_json;
    a.suggested_sell_price = at_least_zero(r.suggested_sell_price);
    a.floor_price = at_least_zero(r.floor_price);
    a.lead_time = r.lead_time;
    a.price_valid_until = r.price_valid_until;
    a.public_note = r.public_note;
    a.status = std::string(sourcing_status_code(r.status));
    a.update_catalog = false;
    return a;
}

Result<SourcingPushResult> push_sourcing_requests_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                           UserRole role, const db::IdMap& quote_ids,
                                                           const db::IdMap& supplier_ids,
                                                           const CloudCatalogSkuMap& catalog_sku_map) {
    SourcingPushResult out;
    if (role == UserRole::Accountant) return out;
    CloudSourcingIndex index =
        index_cloud_sourcing_rows(ZTRY(fetch_cloud_sourcing_requests(session, kCloudSourcingRequestsPath)));
    for (const auto& [id, row] : index.rows) out.live_ids.insert(id);
    // The marks before the requests: a save between the two goes up again.
    const db::RowChanges marks = ZTRY(db::load_row_changes(shared, "sourcing_requests"));
    const std::vector<SourcingRequest> local = ZTRY(b2b::list_sourcing_requests(shared));
    // Cloud id -> the local request holding it. A cloud id is held by one
    // local row only (a unique index): a second local request with the same
    // keys finds the cloud row and is neither linked nor created again.
    std::unordered_map<std::int64_t, std::int64_t> holder;
    for (const SourcingRequest& s : local)
        if (s.cloud_id) holder.try_emplace(*s.cloud_id, s.id);
    const bool answering = answers_requests(role);
    const HttpHeaders headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};

    for (const SourcingRequest& s : local) {
        std::optional<std::int64_t> quote;
        if (s.quote_id) {
            quote = db::translate(quote_ids, s.quote_id);
            // Its quotation is not on the cloud yet; a later run sends it.
            if (!quote) continue;
        }
        if (const std::optional<std::int64_t> found = index.find(s, quote)) {
            const std::int64_t cloud_id = *found;
            if (s.cloud_id != cloud_id) {
                const auto held = holder.find(cloud_id);
                if (held != holder.end() && held->second != s.id) continue;
                ZTRY(db::set_sourcing_request_cloud_id(shared, s.id, cloud_id));
                holder[cloud_id] = s.id;
            }
            const auto row = index.rows.find(cloud_id);
            // An answer goes up only as a change of its own the cloud has not
            // acknowledged; no clock decides it.
            const auto mark = marks.find(s.id);
            if (!answering || row == index.rows.end() || !is_answered(s.status) || mark == marks.end() ||
                !mark->second.unacknowledged())
                continue;
            // Another user saved the request after this answer was begun on
            // it: his stays, the pull brings it here, and this user is told
            // what he typed that was not kept.
            const auto give_way = [&]() -> Status {
                std::vector<std::string> fields;
                for (const std::string& col : ZTRY(db::columns_changed_here(shared, "sourcing_requests", s.id)))
                    if (std::string label = sourcing_field_label(col); !label.empty()) fields.push_back(std::move(label));
                out.unkept_edits.push_back(unkept_edit_text(
                    fmt::format("Yêu cầu tìm nguồn {} \"{}\"", trim_text(s.sku), trim_text(s.item_name)),
                    "yêu cầu tìm nguồn", fields));
                ZTRY(db::acknowledge_row_change(shared, "sourcing_requests", s.id, mark->second.local_rev, ""));
                return {};
            };
            const bool linked_here = s.cloud_id == cloud_id;
            if (linked_here && version_moved_on(mark->second.base_at, row->second.updated_at)) {
                ZTRY(give_way());
                continue;
            }
            // The answer goes onto the version it was made on, so a save
            // landing on the server after this run read the list still stays.
            RespondSourcingRequestRpcPayload answer = sourcing_answer_payload(s, cloud_id, supplier_ids);
            if (linked_here) answer.base_updated_at = mark->second.base_at;
            const CloudHttpResponse reply =
                ZTRY(cloud_rest_request(session, "POST", "/rest/v1/rpc/respond_sourcing_request", headers,
                                        respond_sourcing_request_payload(answer).dump()));
            if (answer_found_request_moved(reply)) {
                ZTRY(give_way());
                continue;
            }
            if (reply.status < 200 || reply.status > 299)
                return fail(describe_cloud_http_error("Trả giá yêu cầu hỏi hàng trên Cloud thất bại", reply.status,
                                                      reply.body));
            // The version this copy stands on is the one the answer (or the
            // tidy after it) left, as their own answers name it: a save
            // another user makes just after is a version this copy has not
            // seen, which the pull brings and a later edit here must meet.
            std::string left_at = answered_updated_at(parse_json_within_depth(reply.body));
            // After the answer: the SKU and unit restamp the request, which
            // the answer's version check would take for another user's save.
            const std::string sku = trim_text(s.sku);
            const std::string unit = trim_text(s.unit);
            if (sku != trim_text(row->second.sku) || unit != trim_text(row->second.unit)) {
                const CloudRpcResult tidied = call_standardize_sourcing_item_meta_rpc(session, cloud_id, sku, unit);
                ZTRY(expect_done(tidied));
                if (tidied->has_value()) left_at = answered_updated_at(**tidied);
            }
            if (left_at.empty()) left_at = ZTRY(sourcing_edit_time_on_cloud(session, cloud_id));
            ZTRY(db::acknowledge_row_change(shared, "sourcing_requests", s.id, mark->second.local_rev, left_at));
            ++out.pushed;
            continue;
        }
        // Linked to a cloud row that is gone: the reconcile decides.
        if (s.cloud_id) continue;

        const std::string body =
            ZTRY(serialize_create_sourcing_request_rpc_payload_json(create_sourcing_request_payload(s, quote,
                                                                                                    catalog_sku_map)));
        const CloudHttpResponse reply =
            ZTRY(cloud_rest_request(session, "POST", "/rest/v1/rpc/create_sourcing_request", headers, body));
        if (reply.status < 200 || reply.status > 299) {
            // A quotation this Sales user may not see yet (its owner's push
            // is still to come); the next run tries again.
            if (role == UserRole::Sales && reply.status == 403) continue;
            return fail(describe_cloud_http_error("Không thể đẩy yêu cầu hỏi giá lên Cloud", reply.status,
                                                  reply.body));
        }
        const std::optional<std::int64_t> created = ZTRY(created_id(reply));
        if (!created) continue;
        ZTRY(db::set_sourcing_request_cloud_id(shared, s.id, *created));
        holder[*created] = s.id;
        out.live_ids.insert(*created);
        index.record(quote, s, *created);
        std::string left_at = answered_updated_at(parse_json_within_depth(reply.body));
        if (answering && is_answered(s.status)) {
            const CloudRpcResult answered =
                call_respond_sourcing_request_rpc(session, sourcing_answer_payload(s, *created, supplier_ids));
            ZTRY(expect_done(answered));
            if (answered->has_value()) left_at = answered_updated_at(**answered);
        }
        // Made on the cloud with what this copy held when the run read it:
        // the version it stands on is the one the creation (or its answer)
        // left, as their answers name it.
        if (const auto mark = marks.find(s.id); mark != marks.end()) {
            if (left_at.empty()) left_at = ZTRY(sourcing_edit_time_on_cloud(session, *created));
            ZTRY(db::acknowledge_row_change(shared, "sourcing_requests", s.id, mark->second.local_rev, left_at));
        }
        ++out.pushed;
    }
    return out;
}

}  // namespace zarem::cloud
