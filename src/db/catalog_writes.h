#pragma once
// Catalog writes: an item saved from the item form (insert with its opening
// stock, or an update that never touches stock), the cost confirmation, the
// reference check and the delete with its tombstone, and the duplicate-SKU
// lookup of the form. The insert with its opening movement and the tombstone
// removal are shared with the catalog import.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "models/actor.h"
#include "models/online_access.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::db {

inline constexpr const char* kCatalogEditNotAllowedMessage = "Vai trò hiện tại không có quyền thêm hoặc sửa vật tư.";
inline constexpr const char* kCatalogCostNotAllowedMessage = "Vai trò hiện tại không có quyền xác nhận giá vốn.";
inline constexpr const char* kCatalogDeleteNotAllowedMessage = "Vai trò hiện tại không có quyền xóa vật tư.";

// The tombstone key of an item: its catalog key (SKU, or AUTO- code of the
// name), trimmed and lower-cased with full Unicode rules.
std::string catalog_tombstone_key(std::string_view sku, std::string_view name);

// Prepared statements of a catalog insert, reused across the rows of one
// transaction (the import writes thousands).
class CatalogInsertWriter {
public:
    static Result<CatalogInsertWriter> prepare(Connection& conn);
    // Drops the 'catalog' tombstone of `key`, so a saved item under the key
    // of a deleted one is revived for the sync.
    Status remove_tombstone(const std::string& key);
    // Inserts the row; `cost_updated_at`, `supplier_id` and `custom_json`
    // are final, `now` is the row's updated_at. Returns the new id.
    Result<std::int64_t> insert(const CatalogItem& item, std::string_view cost_updated_at,
                                std::optional<std::int64_t> supplier_id, std::string_view custom_json,
                                std::string_view now);
    // The opening stock as an 'in' movement (when above 1e-9 and finite),
    // then the free stock handed to open order lines waiting for the item
    // (unless `allocate` is false). Returns whether a movement was written.
    Result<bool> opening_stock(std::int64_t id, const CatalogItem& item, std::string_view note,
                               std::string_view local_now, bool allocate = true);

private:
    CatalogInsertWriter(Connection& conn, Statement tombstone, Statement insert, Statement movement)
        : conn_(&conn), tombstone_(std::move(tombstone)), insert_(std::move(insert)), movement_(std::move(movement)) {}
    Connection* conn_;
    Statement tombstone_;
    Statement insert_;
    Statement movement_;
};

// Saves an item from the form: the role (edit_items) and the Online
// sign-in are checked first; a pending picture is stored before and outside
// the transaction (a failed save keeps it for the next try); then one
// transaction. A new item (id 0) is inserted with its opening movement and
// allocation; an existing one is updated without touching stock, and an
// item deleted meanwhile is refused. The caller requests the cloud sync.
Result<std::int64_t> save_catalog_item(const SharedDatabase& shared, const Actor& actor, const OnlineAccess& access,
                                       const CatalogItem& item, const std::optional<MediaAsset>& pending_image);

// "Xác nhận giá vốn": stamps the cost date of an item with now (edit_cost,
// Online sign-in checked). Returns the new stamp.
Result<std::string> confirm_catalog_item_cost(const SharedDatabase& shared, const Actor& actor,
                                              const OnlineAccess& access, std::int64_t id);

// The other item with the same SKU ignoring case and blanks, lowest id
// first (its id and trimmed name); none for a blank SKU.
struct CatalogSkuOwner {
    std::int64_t id = 0;
    std::string name;
};
Result<std::optional<CatalogSkuOwner>> find_catalog_item_by_sku(const SharedDatabase& shared, std::string_view sku,
                                                                std::int64_t exclude_id);

struct CatalogReferenceCounts {
    std::int64_t quote_lines = 0;
    std::int64_t sales_order_lines = 0;
    std::int64_t purchase_order_lines = 0;
    std::int64_t delivery_note_lines = 0;
    std::int64_t rma_tickets = 0;
    double stock_qty = 0;
    double reserved_qty = 0;
    double warranty_hold_qty = 0;
    bool operator==(const CatalogReferenceCounts&) const = default;
};
Result<CatalogReferenceCounts> check_catalog_item_references(const SharedDatabase& shared, std::int64_t id);
Result<CatalogReferenceCounts> count_catalog_item_references(Connection& conn, std::int64_t id);
// "Không thể xóa vật tư vì còn tồn kho hoặc chứng từ phát sinh: …." or none
// when nothing blocks (quotation lines never block).
std::optional<std::string> catalog_delete_block_message(const CatalogReferenceCounts& counts);

// Deletes an item and writes (or refreshes) its 'catalog' tombstone, in one
// BEGIN IMMEDIATE transaction that counts the references again and refuses
// with the block message when one appeared after the dialog's check. An
// item already gone deletes nothing and writes no tombstone.
Status delete_catalog_item(const SharedDatabase& shared, const Actor& actor, const OnlineAccess& access,
                           std::int64_t id);

}  // namespace zarem::db
