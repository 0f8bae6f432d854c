#pragma once
// The line update every document push makes on a document the cloud holds:
// each local line's cloud line found by position, SKU, then name (a cloud
// line taken once), and patched with the role's body for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/pull/line_keys.h"
#include "cloud/rest_transport.h"
#include "cloud/session.h"
#include "models/result.h"

namespace zarem::cloud {

// `line_table` the REST table the patches go to ("sales_order_items");
// `body_of(line)` the patch body (a Result<std::string>). Returns the
// positions of the local lines the cloud has no line for, for the callers
// that post them. `keep_other_items` as match_cloud_line_key takes it.
template <class Line, class BodyOf>
Result<std::vector<std::size_t>> patch_cloud_lines_by_key(CloudSession& session, CloudLineTable keys_table,
                                                          std::string_view line_table, std::int64_t cloud_parent_id,
                                                          const std::vector<Line>& lines, std::string_view fetch_failure,
                                                          const std::string& patch_failure, BodyOf&& body_of,
                                                          bool keep_other_items = false) {
    static const HttpHeaders kHeaders = {{"Content-Type", "application/json"}, {"Prefer", "return=minimal"}};
    const auto keys =
        ZTRY(fetch_cloud_line_keys(session, cloud_line_keys_path(keys_table, cloud_parent_id), fetch_failure));
    std::unordered_set<std::int64_t> used;
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto match =
            match_cloud_line_key(keys, used, i, lines[i].sku, lines[i].item_name, keep_other_items);
        if (!match) {
            missing.push_back(i);
            continue;
        }
        used.insert(*match);
        const std::string body = ZTRY(body_of(lines[i]));
        const CloudHttpResponse reply = ZTRY(cloud_rest_request(
            session, "PATCH", fmt::format("/rest/v1/{}?id=eq.{}", line_table, *match), kHeaders, body));
        if (reply.status < 200 || reply.status > 299)
            return fail(describe_cloud_http_error(patch_failure, reply.status, reply.body));
    }
    return missing;
}

// What one call writing an order's lines onto its version answered.
struct OrderLinesAnswer {
    // False when the cloud has no such call (a server of before): nothing
    // was written, and the caller writes the lines row by row as ever.
    bool called = false;
    // Another user saved the order after the version the lines were sent
    // onto: none of them was written.
    bool moved = false;
    // The order's version the lines left.
    std::string updated_at;
};

// An order's lines written in one call (`write_order_lines`, `kind` "so" or
// "po") onto the version `base_at` its header's write answered: each local
// line's cloud line found as patch_cloud_lines_by_key finds it, patched with
// `body_of(line)`, and the lines the cloud lacks posted with
// `posts_of(positions)` (a Result<std::string> JSON array). The answer names
// the version they left, so no read after them can take another user's save
// for this copy's base.
template <class Line, class BodyOf, class PostsOf>
Result<OrderLinesAnswer> write_order_lines_onto(CloudSession& session, CloudLineTable keys_table, std::string_view kind,
                                                std::int64_t cloud_parent_id, const std::vector<Line>& lines,
                                                std::string_view fetch_failure, const std::string& write_failure,
                                                BodyOf&& body_of, PostsOf&& posts_of, bool keep_other_items,
                                                const std::string& base_at) {
    static const HttpHeaders kHeaders = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    const auto keys =
        ZTRY(fetch_cloud_line_keys(session, cloud_line_keys_path(keys_table, cloud_parent_id), fetch_failure));
    std::unordered_set<std::int64_t> used;
    std::vector<std::size_t> missing;
    nlohmann::json patches = nlohmann::json::array();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto match = match_cloud_line_key(keys, used, i, lines[i].sku, lines[i].item_name, keep_other_items);
        if (!match) {
            missing.push_back(i);
            continue;
        }
        used.insert(*match);
        nlohmann::json patch = nlohmann::json::parse(ZTRY(body_of(lines[i])), nullptr, false);
        if (!patch.is_object()) return fail(write_failure);
        patch["id"] = *match;
        patches.push_back(std::move(patch));
    }
    nlohmann::json posts = nlohmann::json::array();
    if (!missing.empty()) {
        posts = nlohmann::json::parse(ZTRY(posts_of(missing)), nullptr, false);
        if (!posts.is_array()) return fail(write_failure);
    }
    const nlohmann::json payload = {{"p_kind", std::string(kind)},
                                    {"p_order_id", cloud_parent_id},
                                    {"p_patches", std::move(patches)},
                                    {"p_posts", std::move(posts)},
                                    {"p_base_updated_at", base_at}};
    const CloudHttpResponse reply =
        ZTRY(cloud_rest_request(session, "POST", "/rest/v1/rpc/write_order_lines", kHeaders, payload.dump()));
    OrderLinesAnswer out;
    if (reply.status == 404) return out;
    out.called = true;
    if (reply.status == 400) {
        const nlohmann::json e = nlohmann::json::parse(reply.body, nullptr, false);
        if (e.is_object() && e.value("hint", nlohmann::json()) == "order_version_moved") {
            out.moved = true;
            return out;
        }
    }
    if (reply.status < 200 || reply.status > 299)
        return fail(describe_cloud_http_error(write_failure, reply.status, reply.body));
    const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
    if (answer.is_object())
        if (const auto at = answer.find("updated_at"); at != answer.end() && at->is_string())
            out.updated_at = at->get<std::string>();
    return out;
}

}  // namespace zarem::cloud
