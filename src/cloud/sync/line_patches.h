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

}  // namespace zarem::cloud
