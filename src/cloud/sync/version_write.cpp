/*
 * Ties an edit to the cloud version it was made on: by a filter in the request path, by comparing
 * two stamps, and by the notice shown when the edit gave way.
 */
#include "cloud/sync/version_write.h"

#include <algorithm>

#include <fmt/format.h>

#include "cloud/rest_transport.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

std::string onto_version(std::string path, std::string_view base_at) {
    const std::string base = trim_text(base_at);
    // The filter is joined with "&", so `path` must already hold a query, such as "?id=eq.5".
    if (!base.empty()) path += "&updated_at=eq." + percent_encode_url_component(base);
    return path;
}

bool version_moved_on(std::string_view base_at, std::string_view cloud_updated_at) {
    const std::string base = trim_text(base_at);
    if (base.empty()) return false;
    const auto a = parse_timestamp_text(base);
    const auto b = parse_timestamp_text(trim_text(cloud_updated_at));
    // Stamps are compared as instants, not as text. Any difference counts as moved, and so does a
    // stamp that does not read, so in doubt the cloud's row wins.
    return !(a && b && *a == *b);
}

// Labels keep their first order: "A", "B", "A" and an empty one give " (A, B)". With no label
// left, the brackets are dropped too.
std::string unkept_edit_text(std::string_view record, std::string_view open, const std::vector<std::string>& fields) {
    // Two columns a user knows as one field (the three parts of the sender)
    // are named once.
    std::string what;
    std::vector<std::string> named;
    for (const std::string& f : fields) {
        if (f.empty() || std::find(named.begin(), named.end(), f) != named.end()) continue;
        named.push_back(f);
        if (!what.empty()) what += ", ";
        what += f;
    }
    return fmt::format("{} đã được người khác lưu trên Cloud trước khi thay đổi của bạn được gửi lên: bản trên Cloud "
                       "được giữ, thay đổi của bạn chưa được lưu{}. Vui lòng mở {} và nhập lại nếu vẫn cần.",
                       record, what.empty() ? std::string() : " (" + what + ")", open);
}

}  // namespace zarem::cloud
