/*
 * Builds the line queries of one document and pairs a local line with the cloud row that stands
 * for it. Both paths take their table and parent column from the same switch. Fetched keys are
 * re-sorted by place once all pages are in, because paging needs id order while the last matching
 * pass indexes the list by position. The matcher keeps no state, so the caller adds each returned
 * id to `taken` before the next call; otherwise two local lines could get the same row.
 */
#include "cloud/pull/line_keys.h"

#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "cloud/pull/line_groups.h"
#include "cloud/pull/paged_fetch.h"
#include "utils/import_files.h"

namespace zarem::cloud {
namespace {

std::pair<std::string_view, std::string_view> resource_of(CloudLineTable table) {
    switch (table) {
        case CloudLineTable::SalesOrderItems: return {"sales_order_items_safe", "so_id"};
        case CloudLineTable::DeliveryNoteItems: return {"delivery_note_items_safe", "dn_id"};
        case CloudLineTable::PurchaseOrderItems: return {"purchase_order_items", "po_id"};
        case CloudLineTable::RmaTicketItems: return {"rma_ticket_items", "rma_id"};
    }
    // Every enumerator returns above, so only a value cast from outside the enum gets here.
    return {"sales_order_items_safe", "so_id"};
}

}  // namespace

std::string cloud_line_keys_path(CloudLineTable table, std::int64_t parent_id) {
    const auto [resource, parent] = resource_of(table);
    return fmt::format("/rest/v1/{}?{}=eq.{}&select=id,sort_order,sku,item_name&order=id.asc",
                       resource, parent, parent_id);
}

std::string cloud_lines_probe_path(CloudLineTable table, std::int64_t parent_id) {
    const auto [resource, parent] = resource_of(table);
    return fmt::format("/rest/v1/{}?{}=eq.{}&select=id&limit=1", resource, parent, parent_id);
}

Result<std::vector<CloudItemLookupRow>> fetch_cloud_line_keys(CloudSession& session, std::string_view path,
                                                              std::string_view error_label) {
    auto rows = fetch_cloud_pulled_rows<kCloudItemLookupRowPulled>(session, path, error_label);
    if (rows) sort_lines_by_place(*rows);
    return rows;
}

std::optional<std::int64_t> match_cloud_line_key(const std::vector<CloudItemLookupRow>& keys,
                                                 const std::unordered_set<std::int64_t>& taken,
                                                 std::size_t position, std::string_view sku,
                                                 std::string_view item_name, bool keep_other_items) {
    const std::string sku_key = imports::lower_trimmed_key(sku);
    const std::string name_key = imports::lower_trimmed_key(item_name);
    // Local positions count from 0 and stored ones from 1, so position 4 looks for sort_order 5.
    // The bound keeps the cast within int32.
    const std::int32_t expected_sort =
        position < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
            ? static_cast<std::int32_t>(position + 1)
            : 1;
    const auto free = [&](const CloudItemLookupRow& row) { return !taken.contains(row.id); };

    // Position goes first so that a SKU listed twice pairs each line with its own row: with "ab"
    // at sort_order 1 and 3, the local line at position 2 takes the row at 3, not the first one.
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
    // This is an index into the sorted keys, not a sort_order: with rows at 1, 2 and 5, position 2
    // gives the row at 5.
    if (position < keys.size() && free(keys[position])) {
        const CloudItemLookupRow& row = keys[position];
        const auto differ = [](const std::string& a, const std::string& b) {
            return !a.empty() && !b.empty() && a != b;
        };
        if (keep_other_items && (differ(imports::lower_trimmed_key(row.sku), sku_key) ||
                                 differ(imports::lower_trimmed_key(row.item_name), name_key)))
            return std::nullopt;
        return row.id;
    }
    return std::nullopt;
}

}  // namespace zarem::cloud
