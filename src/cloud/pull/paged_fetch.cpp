#include "cloud/pull/paged_fetch.h"

#include <fmt/format.h>

#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {
namespace {

const HttpHeaders& accept_json() {
    static const HttpHeaders headers{{"Accept", "application/json"}};
    return headers;
}

char separator_for(std::string_view path) { return path.find('?') == std::string_view::npos ? '?' : '&'; }

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

}  // namespace

Error cloud_json_reply_error(std::uint16_t status, const Error& reader_error) {
    return Error(fmt::format("Phản hồi dữ liệu JSON từ máy chủ Cloud không hợp lệ (HTTP {})", status),
                 reader_error.full_text());
}

Status fetch_cloud_pages(CloudSession& session, std::string_view path, std::string_view error_label,
                         const std::function<Result<std::size_t>(std::string_view body)>& take,
                         std::size_t max_rows) {
    const char separator = separator_for(path);
    std::size_t offset = 0;
    std::string url;
    for (;;) {
        url.assign(path);
        url += fmt::format("{}limit={}&offset={}", separator, kCloudPageSize, offset);
        auto reply = cloud_rest_request(session, "GET", url, accept_json());
        if (!reply) return fail(reply.error());
        if (!is_success(reply->status))
            return fail(describe_cloud_http_error(error_label, reply->status, reply->body));
        auto read = take(reply->body);
        if (!read) return fail(cloud_json_reply_error(reply->status, read.error()));
        if (*read > kCloudPageSize)
            return fail(fmt::format("{}: máy chủ Cloud trả về {} dòng trong một trang chỉ hỏi {} dòng",
                                    error_label, *read, kCloudPageSize));
        if (*read < kCloudPageSize) return {};
        offset += *read;
        if (offset >= max_rows)
            return fail(fmt::format("{}: máy chủ Cloud trả về hơn {} dòng, đã dừng đọc", error_label, max_rows));
    }
}

Result<std::unordered_set<std::int64_t>> fetch_cloud_rows_paged(CloudSession& session, std::string_view path,
                                                                std::string_view error_label) {
    auto rows = fetch_cloud_rows<CloudIdRow>(session, path, error_label, parse_cloud_id_rows_json);
    if (!rows) return fail(rows.error());
    std::unordered_set<std::int64_t> ids;
    ids.reserve(rows->size());
    for (const CloudIdRow& row : *rows) ids.insert(row.id);
    return ids;
}

std::string append_query_param(std::string_view path, std::string_view column,
                               const std::optional<std::string>& value) {
    if (!value) return std::string(path);
    const std::string trimmed = trim_text(*value);
    if (trimmed.empty()) return std::string(path);
    return fmt::format("{}{}{}=gt.{}", path, separator_for(path), column, percent_encode_url_component(trimmed));
}

Result<bool> cloud_query_has_rows(CloudSession& session, std::string_view path, std::string_view error_label) {
    auto reply = cloud_rest_request(session, "GET", path, accept_json());
    if (!reply) return fail(reply.error());
    if (!is_success(reply->status)) return fail(describe_cloud_http_error(error_label, reply->status, reply->body));
    auto rows = parse_cloud_id_rows_json(reply->body);
    if (!rows) return fail(cloud_json_reply_error(reply->status, rows.error()));
    return !rows->empty();
}

void replace_with_nonempty_text(std::string& target, std::string_view candidate) {
    std::string trimmed = trim_text(candidate);
    if (trimmed.empty()) return;
    if (!trim_text(target).empty() && !is_timestamp_newer(trimmed, target)) return;
    target = std::move(trimmed);
}

std::string default_json_array_text() { return "[]"; }

std::string default_credit_control_mode() { return "soft"; }

}  // namespace zarem::cloud
