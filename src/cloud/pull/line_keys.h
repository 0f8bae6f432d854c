#pragma once
// Which cloud line stands for a local line of a document already in the
// cloud: the push loads the key columns of the document's cloud lines once
// and matches its lines one by one, keeping the set of cloud lines taken.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "cloud/session.h"
#include "models/record_fields.h"
#include "models/result.h"

namespace zarem::cloud {

struct CloudItemLookupRow {
    std::int64_t id = 0;
    std::int32_t sort_order = 0;  // 1-based position; 0 when the cloud keeps none
    std::string sku;
    std::string item_name;
    bool operator==(const CloudItemLookupRow&) const = default;
};

inline constexpr auto kCloudItemLookupRowPulled = std::tuple{
    pulled("id", &CloudItemLookupRow::id).must_be_given(),
    pulled("sort_order", &CloudItemLookupRow::sort_order),
    pulled("sku", &CloudItemLookupRow::sku),
    pulled("item_name", &CloudItemLookupRow::item_name),
};

// The cloud's line resources, each with the column naming its document.
enum class CloudLineTable {
    SalesOrderItems,     // sales_order_items_safe, so_id
    DeliveryNoteItems,   // delivery_note_items_safe, dn_id
    PurchaseOrderItems,  // purchase_order_items, po_id
    RmaTicketItems,      // rma_ticket_items, rma_id (probed only)
};

// The key columns of one document's lines, paged by id:
// "/rest/v1/{table}?{parent}=eq.{id}&select=id,sort_order,sku,item_name&order=id.asc".
std::string cloud_line_keys_path(CloudLineTable table, std::int64_t parent_id);
// Whether the document has any line: "/rest/v1/{table}?{parent}=eq.{id}&select=id&limit=1".
std::string cloud_lines_probe_path(CloudLineTable table, std::int64_t parent_id);

// The paged fetch of a line-key path ("…?so_id=eq.{}&select=id,sort_order,
// sku,item_name&order=id.asc"), rows by position then id.
Result<std::vector<CloudItemLookupRow>> fetch_cloud_line_keys(CloudSession& session, std::string_view path,
                                                              std::string_view error_label);

// The cloud line for the local line at `position` (0-based) with `sku` and
// `item_name`, among the lines not yet `taken`, in four passes: same
// position and SKU, then SKU anywhere, then item name, then the line at the
// same index. Texts compare trimmed and Unicode lower-cased; a blank text
// never matches. `taken` is only read: the caller adds the answer to it.
// With `keep_other_items` the last pass takes no line that names another
// item (a SKU, or a name, that both hold and that differ): the local line
// is one the cloud lacks, added here while another user's line took its
// place there.
std::optional<std::int64_t> match_cloud_line_key(const std::vector<CloudItemLookupRow>& keys,
                                                 const std::unordered_set<std::int64_t>& taken,
                                                 std::size_t position, std::string_view sku,
                                                 std::string_view item_name, bool keep_other_items = false);

}  // namespace zarem::cloud
