#include "cloud/pull/line_keys.h"

#include <limits>
#include <tuple>

#include "cloud/pull/paged_fetch.h"
#include "models/record_fields.h"
#include "utils/import_files.h"

namespace zarem::cloud {
namespace {

inline constexpr auto kCloudItemLookupRowPulled = std::tuple{
    pulled("id", &CloudItemLookupRow::id).must_be_given(),
    pulled("sort_order", &CloudItemLookupRow::sort_order),
    pulled("sku", &CloudItemLookupRow::sku),
    pulled("item_name", &CloudItemLookupRow::item_name),
};

}  // namespace

Result<std::vector<CloudItemLookupRow>> fetch_cloud_line_keys(CloudSession& session, std::string_view path,
                                                              std::string_view error_label) {
    return fetch_cloud_pulled_rows<kCloudItemLookupRowPulled>(session, path, error_label);
}

std::optional<std::int64_t> match_cloud_line_key(const std::vector<CloudItemLookupRow>& keys,
                                                 const std::unordered_set<std::int64_t>& taken,
                                                 std::size_t position, std::string_view sku,
                                                 std::string_view item_name) {
    const std::string sku_key = imports::lower_trimmed_key(sku);
    const std::string name_key = imports::lower_trimmed_key(item_name);
    const std::int32_t expected_sort =
        position < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
            ? static_cast<std::int32_t>(position + 1)
            : 1;
    const auto free = [&](const CloudItemLookupRow& row) { return !taken.contains(row.id); };

    if (!sku_key.empty()) {
        for (const auto& row : keys)
            if (free(row) && row.sort_order == expected_sort && imports::lower_trimmed_key(row.sku) == sku_key) return row.id;
        for (const auto& row : keys)
            if (free(row) && imports::lower_trimmed_key(row.sku) == sku_key) return row.id;
    }
    if (!name_key.empty()) {
        for (const auto& row : keys)
            if (free(row) && imports::lower_trimmed_key(row.item_name) == name_key) return row.id;
    }
    if (position < keys.size() && free(keys[position])) return keys[position].id;
    return std::nullopt;
}

}  // namespace zarem::cloud
