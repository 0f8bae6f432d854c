/*
 * Brings catalog items, their images and the stock movements from the cloud into local form.
 * Catalog rows are fetched and converted but not stored here; the hashes collected from items and
 * quotations then tell the download which images to look for. Movements are fetched newest first,
 * and the import turns them round, links each to a local item and adds those not yet in the
 * ledger, all in one transaction. The session is passed by reference through each fetch.
 */
#include "db/change_marks.h"
#include "cloud/sync/catalog_pull.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "cloud/pull/paged_fetch.h"
#include "cloud/pull/quotes.h"
#include "cloud/rest_transport.h"
#include "cloud/row_reader.h"
#include "db/catalog.h"
#include "db/sqlite.h"
#include "utils/image_media.h"
#include "utils/import_files.h"
#include "utils/text.h"

namespace zarem::cloud {

namespace {

constexpr std::string_view kCatalogPath = "/rest/v1/catalog_items_safe?select=*&order=id.asc";
// The columns are named one by one, unlike the catalog's select=*: a field added to the movement
// reader below must be added here too, or the reply will not carry it.
constexpr std::string_view kMovementsPath =
    "/rest/v1/inventory_movements_safe?select=id,catalog_item_id,sku,item_name,movement_type,qty_delta,"
    "stock_after,unit_cost,reference_code,note,actor_email,created_at,event_id&order=id.desc";
constexpr std::string_view kMediaBucket = "product-media";

// Declared in row order; the custom fields, read whole, sit between.
inline constexpr auto kCloudCatalogHead = std::tuple{
    pulled("id", &CloudCatalogRow::id).must_be_given(),
    pulled("sku", &CloudCatalogRow::sku),
    pulled("name", &CloudCatalogRow::name),
    pulled("category", &CloudCatalogRow::category),
    pulled("unit", &CloudCatalogRow::unit),
    pulled("cost_price", &CloudCatalogRow::cost_price),
    pulled("latest_sourcing_cost", &CloudCatalogRow::latest_sourcing_cost),
    pulled("sell_price", &CloudCatalogRow::sell_price),
    pulled("floor_price", &CloudCatalogRow::floor_price),
    pulled("cost_updated_at", &CloudCatalogRow::cost_updated_at),
    pulled("stock_qty", &CloudCatalogRow::stock_qty).signed_quantity(),
    pulled("reserved_qty", &CloudCatalogRow::reserved_qty),
    pulled("warranty_hold_qty", &CloudCatalogRow::warranty_hold_qty),
    pulled("min_stock_qty", &CloudCatalogRow::min_stock_qty),
    pulled("serial_tracked", &CloudCatalogRow::serial_tracked),
    pulled("preferred_supplier_id", &CloudCatalogRow::preferred_supplier_id),
    pulled("bin_location", &CloudCatalogRow::bin_location),
};
inline constexpr auto kCloudCatalogTail = std::tuple{
    pulled("description", &CloudCatalogRow::description),
    pulled("image_hash", &CloudCatalogRow::image_hash),
    pulled("updated_at", &CloudCatalogRow::updated_at),
};

inline constexpr auto kCloudInventoryMovementRowPulled = std::tuple{
    pulled("id", &CloudInventoryMovementRow::id).must_be_given(),
    pulled("catalog_item_id", &CloudInventoryMovementRow::catalog_item_id),
    pulled("sku", &CloudInventoryMovementRow::sku),
    pulled("item_name", &CloudInventoryMovementRow::item_name),
    pulled("movement_type", &CloudInventoryMovementRow::movement_type),
    pulled("qty_delta", &CloudInventoryMovementRow::qty_delta).signed_quantity(),
    pulled("stock_after", &CloudInventoryMovementRow::stock_after).signed_quantity(),
    pulled("unit_cost", &CloudInventoryMovementRow::unit_cost),
    pulled("reference_code", &CloudInventoryMovementRow::reference_code),
    pulled("note", &CloudInventoryMovementRow::note),
    pulled("actor_email", &CloudInventoryMovementRow::actor_email),
    pulled("created_at", &CloudInventoryMovementRow::created_at),
    pulled("event_id", &CloudInventoryMovementRow::event_id),
};


// Head, custom fields and tail are read in the order the row declares them. The custom fields are
// taken as they come, whatever their JSON shape, and interpreted only when the row is converted to
// an item.
void read_cloud_catalog_row(Fields& f, CloudCatalogRow& row) {
    read_pulled_row<kCloudCatalogHead>(f, row);
    f.any("custom_fields", row.custom_fields);
    read_pulled_row<kCloudCatalogTail>(f, row);
}

}  // namespace

Result<std::vector<CloudCatalogRow>> parse_cloud_catalog_rows_json(std::string_view body) {
    return read_rows<CloudCatalogRow>(body, read_cloud_catalog_row);
}

// The id copied here is the cloud's, not that of a local row, so it must not be used to look up a
// local item.
CatalogItem catalog_item_from_cloud_row(const CloudCatalogRow& row) {
    CatalogItem item;
    item.id = row.id;
    item.sku = row.sku;
    item.name = row.name;
    item.category = row.category;
    // A blank unit gets the default "Cái"; the other texts are copied as they are, blank or not.
    item.unit = is_blank(row.unit) ? std::string("Cái") : row.unit;
    item.cost_price = row.cost_price;
    item.latest_sourcing_cost = row.latest_sourcing_cost;
    item.sell_price = row.sell_price;
    item.floor_price = row.floor_price;
    item.cost_updated_at = row.cost_updated_at;
    item.stock_qty = row.stock_qty;
    item.reserved_qty = row.reserved_qty;
    item.warranty_hold_qty = row.warranty_hold_qty;
    item.min_stock_qty = row.min_stock_qty;
    item.serial_tracked = row.serial_tracked;
    item.preferred_supplier_id = row.preferred_supplier_id;
    item.bin_location = row.bin_location;
    item.custom_fields = parse_custom_fields_value(row.custom_fields);
    item.description = row.description;
    item.image_hash = row.image_hash;
    item.updated_at = row.updated_at;
    return item;
}

// The key picks the column that `since` is compared with: pull_mark for ChangeMark, updated_at
// otherwise. The value passed must have been taken from that same column, since a mark from one
// says nothing about the other.
Result<std::vector<CatalogItem>> fetch_cloud_catalog_items(CloudSession& session,
                                                           const std::optional<std::string>& since,
                                                           CloudPullKey key) {
    const std::vector<CloudCatalogRow> rows = ZTRY(fetch_cloud_read_rows<CloudCatalogRow>(
        session, append_query_param(kCatalogPath, key == CloudPullKey::ChangeMark ? "pull_mark" : "updated_at", since), "Không thể tải danh mục vật tư từ Cloud",
        read_cloud_catalog_row));
    std::vector<CatalogItem> items;
    items.reserve(rows.size());
    for (const CloudCatalogRow& r : rows) items.push_back(catalog_item_from_cloud_row(r));
    return items;
}

// Hashes are trimmed, blank ones dropped and repeats merged: an item with "ab1" and two quotation
// lines with " ab1 " give one entry, so the image is looked up once.
std::set<std::string> image_hashes_of(const std::vector<CatalogItem>& items, const std::vector<QuoteBundle>& quotes) {
    std::set<std::string> hashes;
    auto take = [&](std::string_view h) {
        std::string t = trim_text(h);
        if (!t.empty()) hashes.insert(std::move(t));
    };
    for (const CatalogItem& i : items) take(i.image_hash);
    for (const QuoteBundle& q : quotes)
        for (const QuoteItem& line : q.items) take(line.image_hash);
    return hashes;
}

// Bytes whose type is not recognised are kept and labelled image/jpeg rather than refused. The
// asset gets its own copy of the bytes, so the caller's buffer may go away afterwards.
MediaAsset media_asset_from_download(std::string hash, std::span<const unsigned char> bytes) {
    MediaAsset asset;
    asset.hash = std::move(hash);
    const std::string_view mime = sniff_image_mime(bytes);
    asset.mime = mime.empty() ? "image/jpeg" : std::string(mime);
    const ImageHeaderSize size = read_image_header_size(bytes);
    asset.width = size.width;
    asset.height = size.height;
    asset.data.assign(bytes.begin(), bytes.end());
    return asset;
}

// The first failure ends the run with an error and without a count. Calling it again with the same
// hashes is cheap, because those already stored are skipped before any request.
Result<std::uint64_t> download_missing_item_images(CloudSession& session, const db::SharedDatabase& shared,
                                                   const std::set<std::string>& hashes) {
    std::uint64_t stored = 0;
    for (const std::string& hash : hashes) {
        if (ZTRY(db::load_media_asset_by_hash(shared, hash))) continue;
        const std::string path =
            fmt::format("/storage/v1/object/{}/{}", kMediaBucket, percent_encode_url_component(hash));
        const CloudHttpResponse reply = ZTRY(cloud_rest_request(session, "GET", path));
        if (reply.status < 200 || reply.status > 299)
            return fail(describe_cloud_http_error(fmt::format("Không thể tải ảnh {} từ Cloud Storage", hash),
                                                  reply.status, reply.body));
        // An empty reply is neither stored nor counted, so the hash stays missing locally and is
        // asked for again on the next call.
        if (reply.body.empty()) continue;
        // This points into the reply's body and is valid only within this round of the loop; the
        // asset built from it holds a copy.
        const auto* data = reinterpret_cast<const unsigned char*>(reply.body.data());
        ZTRY(db::insert_media_asset(shared, media_asset_from_download(hash, {data, reply.body.size()})));
        ++stored;
    }
    return stored;
}

// The catalog item id is still the cloud's at this point. The import replaces it before the
// movement goes into the ledger.
db::InventoryMovement movement_from_cloud_row(const CloudInventoryMovementRow& row, UserRole role) {
    db::InventoryMovement m;
    m.id = row.id;
    m.catalog_item_id = row.catalog_item_id;
    m.sku = row.sku;
    m.item_name = row.item_name;
    m.movement_type = parse_movement_kind(row.movement_type);
    m.qty_delta = row.qty_delta;
    m.stock_after = row.stock_after;
    // For Sales the cost is set to 0 whatever the cloud sent: a row with 120 is kept as 0 for
    // Sales and as 120 for the other roles.
    m.unit_cost = role == UserRole::Sales ? 0 : row.unit_cost;
    m.reference_code = row.reference_code;
    m.note = row.note;
    m.actor_email = row.actor_email;
    m.created_at = row.created_at;
    m.event_id = row.event_id.value_or(std::string());
    return m;
}

Result<std::vector<CloudInventoryMovementRow>> parse_cloud_inventory_movement_rows_json(std::string_view body) {
    return read_pulled_rows<kCloudInventoryMovementRowPulled>(body);
}

Result<std::vector<CloudInventoryMovementRow>> fetch_cloud_inventory_movements(
    CloudSession& session, const std::optional<std::string>& since) {
    return fetch_cloud_pulled_rows<kCloudInventoryMovementRowPulled>(
        session, append_query_param(kMovementsPath, "created_at", since),
        "Không thể tải lịch sử xuất nhập kho từ Cloud");
}

Result<std::uint64_t> import_cloud_inventory_movements(const db::SharedDatabase& shared,
                                                       const std::vector<CloudInventoryMovementRow>& newest_first,
                                                       UserRole role) {
    // Nothing to import, so neither the database lock nor a write transaction is taken.
    if (newest_first.empty()) return std::uint64_t{0};
    // Pointers spare a copy of the rows, but they refer to the caller's vector, which must stay
    // unchanged until the import returns.
    std::vector<const CloudInventoryMovementRow*> oldest_first;
    oldest_first.reserve(newest_first.size());
    for (const CloudInventoryMovementRow& r : newest_first) oldest_first.push_back(&r);
    // Pages come newest first; the merge takes them oldest first.
    std::stable_sort(oldest_first.begin(), oldest_first.end(),
                     [](const auto* a, const auto* b) { return a->id < b->id; });
    // The lock is declared before the transaction and therefore outlives it: on any return the
    // transaction ends first, while the database is still held.
    auto db = ZTRY(db::lock_database_for_sync(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    // The cloud names its own catalog ids; the ledger here links local
    // items, found by cloud id, else by SKU key, else none.
    std::unordered_map<std::int64_t, std::int64_t> item_by_cloud_id;
    std::unordered_map<std::string, std::int64_t> item_by_sku;
    {
        // The inner block ends the statement before the inserts begin. Both maps are filled within
        // the transaction, so they match the catalog that the movements are linked to.
        auto st = ZTRY((*db).prepare(db::kCatalogSkuCloudIdSql));
        while (auto row = ZTRY(db::next_catalog_sku_cloud_id_row(st))) {
            // Absent, zero and negative cloud ids are left out. With try_emplace the first row
            // read keeps the key if two items share a cloud id or a SKU key.
            if (row->cloud_id && *row->cloud_id > 0) item_by_cloud_id.try_emplace(*row->cloud_id, row->id);
            std::string key = imports::lower_trimmed_key(row->sku);
            if (!key.empty()) item_by_sku.try_emplace(std::move(key), row->id);
        }
    }
    // One index serves the whole run and must not be recreated for each row, since it is handed
    // from one insert to the next.
    db::MovementContentIndex index;
    std::uint64_t inserted = 0;
    for (const CloudInventoryMovementRow* r : oldest_first) {
        db::InventoryMovement m = movement_from_cloud_row(*r, role);
        std::optional<std::int64_t> local_item;
        // For a movement with cloud item 57 and SKU "AB-1", a local item 12 that carries cloud id
        // 57 gives 12. Only if no item carries 57 does the SKU decide.
        if (r->catalog_item_id) {
            if (const auto it = item_by_cloud_id.find(*r->catalog_item_id); it != item_by_cloud_id.end())
                local_item = it->second;
        }
        // A blank SKU finds nothing, because empty keys were never put into the map.
        if (!local_item) {
            if (const auto it = item_by_sku.find(imports::lower_trimmed_key(r->sku)); it != item_by_sku.end())
                local_item = it->second;
        }
        // Assigned even when no item was found: the cloud's id would otherwise remain and could
        // point at an unrelated local item.
        m.catalog_item_id = local_item;
        // Only rows really added are counted: of 10 movements with 7 already in the ledger, the
        // result is 3.
        if (ZTRY(db::import_inventory_movement_deduplicated(*db, m, index))) ++inserted;
    }
    // Reached only when every row went through; an error before this returns without committing.
    ZTRY(tx.commit());
    return inserted;
}

}  // namespace zarem::cloud
