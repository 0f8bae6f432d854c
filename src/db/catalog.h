#pragma once
// Catalog storage: the catalog row mapper (shared with the sync), the list
// and the two-stage search, the content-addressed picture store, the
// built-in catalog custom fields and the company block of PDF exports.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/record_rows.h"
#include "db/row_reads.h"
#include "db/sql_text.h"
#include "models/company_settings.h"
#include "models/json_columns.h"
#include "models/records.h"
#include "models/master_record_fields.h"
#include "models/result.h"

namespace zarem::db {

// The column order of every catalog SELECT (`map_catalog_item_row`); the
// sync's push reads these 21 columns followed by cloud_id.
inline constexpr std::string_view kCatalogItemColumns = column_list<kCatalogItemFields>;
namespace detail {
inline constexpr std::string_view kFromCatalogNewestFirst = " FROM catalog_items ORDER BY id DESC";
inline constexpr std::string_view kFromCatalogById = " FROM catalog_items WHERE id = ?1";
inline constexpr std::string_view kCloudIdFromCatalogOldestFirst =
    ", cloud_id FROM catalog_items ORDER BY id ASC";
}  // namespace detail
inline constexpr std::string_view kCatalogListSql =
    joined_sql<sql::kSelect, kCatalogItemColumns, detail::kFromCatalogNewestFirst>;
inline constexpr std::string_view kCatalogByIdSql =
    joined_sql<sql::kSelect, kCatalogItemColumns, detail::kFromCatalogById>;
inline constexpr std::string_view kCatalogSyncSql =
    joined_sql<sql::kSelect, kCatalogItemColumns, detail::kCloudIdFromCatalogOldestFirst>;

// The first thirteen columns are strict; the later ones fall back to 0, "",
// false or none. custom_fields that is not a JSON object of texts reads as
// no custom values.
Result<CatalogItem> map_catalog_item_row(const Statement& row);
// The same rules, read into an existing record (for long lists).
Status read_catalog_item_row(const Statement& row, CatalogItem& item);
Result<std::optional<CatalogItem>> next_catalog_item_row(Statement& st);
Result<std::vector<CatalogItem>> collect_catalog_item_rows(Statement& st);

// A catalog item with the cloud id read from column 21 (`kCatalogSyncSql`).
struct CatalogItemWithCloudId {
    CatalogItem item;
    std::optional<std::int64_t> cloud_id;
};
Result<std::optional<CatalogItemWithCloudId>> next_sync_catalog_item_row(Statement& st);

// The rows the sync ties to cloud items by SKU key: id, SKU, name and the
// cloud id, in id order.
inline constexpr std::string_view kCatalogSkuCloudIdSql =
    "SELECT id, sku, name, cloud_id FROM catalog_items ORDER BY id ASC";
struct CatalogSkuCloudIdRow {
    std::int64_t id = 0;
    std::string sku;
    std::string name;
    std::optional<std::int64_t> cloud_id;
};
Result<std::optional<CatalogSkuCloudIdRow>> next_catalog_sku_cloud_id_row(Statement& st);

// Every catalog item, newest first.
Result<std::vector<CatalogItem>> list_catalog_items(const SharedDatabase& shared);

// The same list in two steps, so that the lock is held only while SQLite
// hands the rows over: `read_catalog_rows` copies each row's values as they
// come (strict columns checked, lenient ones resolved, as
// `read_catalog_item_row` does) and `build_catalog_items` makes the records,
// parsing the custom fields, with no database and on a few threads.
struct CatalogRows {
    // The texts of a row, in `text` one after another in this order; a text
    // that is not TEXT is empty.
    enum Text : std::uint8_t {
        Sku, Name, Category, Unit, CustomFields, Description, ImageHash, UpdatedAt, CostUpdatedAt, BinLocation,
        TextCount
    };
    struct Row {
        std::int64_t id = 0, cost_price = 0, sell_price = 0, floor_price = 0, latest_sourcing_cost = 0;
        std::int64_t preferred_supplier_id = 0;
        double stock_qty = 0.0, min_stock_qty = 0.0, reserved_qty = 0.0, warranty_hold_qty = 0.0;
        std::size_t text_begin = 0;
        std::uint32_t text_end[TextCount] = {};  // from text_begin
        bool has_preferred_supplier = false;
        bool serial_tracked = false;
    };
    std::vector<Row> rows;
    std::string text;
};
Result<CatalogRows> read_catalog_rows(const SharedDatabase& shared);
std::vector<CatalogItem> build_catalog_items(const CatalogRows& rows);

// Full-text hits in rank order, then folded-scan hits (SKU, name, category,
// bin location, description, custom values) from the newest id down; at
// most 200, each item once. A text that folds to nothing lists everything.
class FoldedSearchIndex;
// The folded index of the catalog's searched texts on this connection,
// brought up to date; null when the scan must run instead.
Result<const FoldedSearchIndex*> catalog_search_index(Connection& conn);

Result<std::vector<CatalogItem>> search_catalog_items(const SharedDatabase& shared,
                                                      std::string_view search_text);

inline constexpr std::string_view kMediaAssetByHashSql =
    "SELECT hash, mime, width, height, data FROM media_assets WHERE hash = ?1";
Result<MediaAsset> map_media_asset_row(const Statement& row);

// The asset stored under `hash`, or none (an empty hash gives none without
// touching the database).
Result<std::optional<MediaAsset>> load_media_asset_by_hash(const SharedDatabase& shared,
                                                           std::string_view hash);
// The path of a cache file holding the picture stored under `hash` (written
// once, after the lock is released), or none when no asset has that hash.
// A hash the cache refuses fails with "Mã hash ảnh không hợp lệ.".
Result<std::optional<std::filesystem::path>> load_media_asset_as_cached_file(
    const SharedDatabase& shared, std::string_view hash);
// Stores the asset once under its hash; an existing hash is left unchanged.
Status insert_media_asset(const SharedDatabase& shared, const MediaAsset& asset);

// The built-in catalog custom fields: brand, origin, model, warranty,
// lead_time, all shown in exports.
std::vector<ColumnDef> default_catalog_custom_fields();

// The company block of PDF exports from the settings, each text trimmed.
PdfCompany build_pdf_company(const CompanySettings& settings);

}  // namespace zarem::db
