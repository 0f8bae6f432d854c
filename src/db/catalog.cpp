#include "db/catalog.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "db/fts.h"
#include "db/search_index.h"
#include "db/two_stage_search.h"
#include "utils/image_media.h"
#include "utils/search.h"
#include "utils/text.h"

namespace zarem::db {

Status read_catalog_item_row(const Statement& r, CatalogItem& c) {
    c.id = ZTRY(r.get_i64(0));
    ZTRY(read_text_into(r, 1, c.sku));
    ZTRY(read_text_into(r, 2, c.name));
    ZTRY(read_text_into(r, 3, c.category));
    ZTRY(read_text_into(r, 4, c.unit));
    c.cost_price = ZTRY(r.get_i64(5));
    c.sell_price = ZTRY(r.get_i64(6));
    c.stock_qty = ZTRY(r.get_f64(7));
    c.min_stock_qty = ZTRY(r.get_f64(8));
    sqlite3_value* custom = sqlite3_column_value(r.raw(), 9);
    if (sqlite3_value_type(custom) != SQLITE_TEXT) return std::unexpected(r.get_text(9).error());
    const auto* custom_text = reinterpret_cast<const char*>(sqlite3_value_text(custom));
    const std::string_view custom_json(custom_text ? custom_text : "",
                                       static_cast<std::size_t>(sqlite3_value_bytes(custom)));
    // Most items carry no custom value: the column's default needs no parser.
    if (custom_json == "{}")
        c.custom_fields.clear();
    else
        c.custom_fields = parse_custom_field_values_json(custom_json);
    ZTRY(read_text_into(r, 10, c.description));
    ZTRY(read_text_into(r, 11, c.image_hash));
    ZTRY(read_text_into(r, 12, c.updated_at));
    // Columns added by later upgrades: an older or damaged row still lists.
    c.floor_price = r.i64_or(13, 0);
    text_or_into(r, 14, c.cost_updated_at);
    c.reserved_qty = r.f64_or(15, 0.0);
    c.warranty_hold_qty = r.f64_or(16, 0.0);
    c.serial_tracked = r.i64_or(17, 0) != 0;
    c.latest_sourcing_cost = r.i64_or(18, 0);
    c.preferred_supplier_id = opt_i64_or_none(r, 19);
    text_or_into(r, 20, c.bin_location);
    return {};
}

Result<CatalogItem> map_catalog_item_row(const Statement& r) {
    CatalogItem c;
    ZTRY(read_catalog_item_row(r, c));
    return c;
}

Result<std::optional<CatalogItem>> next_catalog_item_row(Statement& st) {
    return next_mapped_row(st, map_catalog_item_row);
}

Result<std::vector<CatalogItem>> collect_catalog_item_rows(Statement& st) {
    return collect_rows_into<CatalogItem>(st, read_catalog_item_row);
}

Result<std::optional<CatalogItemWithCloudId>> next_sync_catalog_item_row(Statement& st) {
    return next_mapped_row(st, [](const Statement& r) -> Result<CatalogItemWithCloudId> {
        CatalogItemWithCloudId out;
        out.item = ZTRY(map_catalog_item_row(r));
        out.cloud_id = ZTRY(r.get_opt_i64(21));
        return out;
    });
}

Result<std::vector<CatalogItem>> list_catalog_items(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database(shared));
    // The whole catalog is read in one go; sizing the list first spares the
    // moves of every item each time it would grow.
    const auto count = ZTRY(db->query_i64("SELECT COUNT(*) FROM catalog_items")).value_or(0);
    auto st = ZTRY(db->prepare(kCatalogListSql));
    return collect_rows_into<CatalogItem>(st, read_catalog_item_row,
                                          static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
}

namespace {

const std::string& catalog_fts_sql() {
    static const std::string sql = fmt::format(
        "SELECT {} FROM catalog_fts f JOIN catalog_items c ON c.id = f.rowid "
        "WHERE catalog_fts MATCH ?1 ORDER BY rank LIMIT {}",
        qualified_columns("c", kCatalogItemColumns), kSearchResultLimit);
    return sql;
}

std::string joined_custom_values(const CustomFieldValues& values) {
    std::string out;
    for (const auto& [key, value] : values) {
        if (!out.empty()) out += ' ';
        out += value;
    }
    return out;
}

}  // namespace

Result<const FoldedSearchIndex*> catalog_search_index(Connection& conn) {
    CatalogItem scratch;
    std::string custom;
    const SearchIndexSource source{
        "catalog_items", kCatalogListSql, kCatalogByIdSql,
        [&scratch, &custom](const Statement& row, std::vector<std::string_view>& fields) -> Status {
            ZTRY(read_catalog_item_row(row, scratch));
            custom = joined_custom_values(scratch.custom_fields);
            // The fields of the folded scan, in its order.
            fields = {scratch.sku, scratch.name, scratch.category, scratch.bin_location,
                      scratch.description, custom};
            return {};
        }};
    return search_indexes_of(conn).current(conn, SearchTable::CatalogItems, source);
}

Result<std::vector<CatalogItem>> search_catalog_items(const SharedDatabase& shared,
                                                      std::string_view search_text) {
    const std::vector<std::string> words = search_query_words(search_text);
    if (words.empty()) return list_catalog_items(shared);
    const std::string expression = build_fts_match_expression(search_text);

    auto db = ZTRY(lock_database(shared));
    Connection& conn = *db;
    detail::IndexedStage indexed{[&conn]() { return catalog_search_index(conn); }, &words, kCatalogByIdSql};
    return detail::two_stage_search<CatalogItem>(
        conn, catalog_fts_sql(), kCatalogListSql, expression, kSearchResultLimit,
        read_catalog_item_row, [](const CatalogItem& c) { return c.id; },
        [&words](const CatalogItem& c) {
            const std::string custom = joined_custom_values(c.custom_fields);
            return search_tokens_match_fields(
                {c.sku, c.name, c.category, c.bin_location, c.description, custom}, words);
        },
        &indexed);
}

Result<MediaAsset> map_media_asset_row(const Statement& r) {
    auto dimension = [&r](int col) -> Result<std::uint32_t> {
        std::int64_t v = ZTRY(r.get_i64(col));
        if (v < 0 || v > std::numeric_limits<std::uint32_t>::max())
            return fail(fmt::format("Integer {} out of range at index {}", v, col));
        return static_cast<std::uint32_t>(v);
    };
    MediaAsset a;
    a.hash = ZTRY(r.get_text(0));
    a.mime = ZTRY(r.get_text(1));
    a.width = ZTRY(dimension(2));
    a.height = ZTRY(dimension(3));
    a.data = ZTRY(r.get_blob(4));
    return a;
}

Result<std::optional<MediaAsset>> load_media_asset_by_hash(const SharedDatabase& shared,
                                                           std::string_view hash) {
    if (hash.empty()) return std::optional<MediaAsset>{};
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(kMediaAssetByHashSql));
    ZTRY(st.bind(1, hash));
    if (!ZTRY(st.step())) return std::optional<MediaAsset>{};
    return std::optional<MediaAsset>{ZTRY(map_media_asset_row(st))};
}

Result<std::optional<std::filesystem::path>> load_media_asset_as_cached_file(
    const SharedDatabase& shared, std::string_view hash) {
    // The lock is held only for the read; writing the file needs none.
    auto asset = ZTRY(load_media_asset_by_hash(shared, hash));
    if (!asset) return std::optional<std::filesystem::path>{};
    auto path = ZTRY(media_cache_path(asset->hash, asset->mime,
                                      std::span<const unsigned char>(asset->data)));
    return std::optional<std::filesystem::path>{std::move(path)};
}

Status insert_media_asset(const SharedDatabase& shared, const MediaAsset& asset) {
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(
        "INSERT OR IGNORE INTO media_assets (hash, mime, width, height, data) "
        "VALUES (?1, ?2, ?3, ?4, ?5)"));
    ZTRY(st.bind(1, asset.hash));
    ZTRY(st.bind(2, asset.mime));
    ZTRY(st.bind(3, static_cast<std::int64_t>(asset.width)));
    ZTRY(st.bind(4, static_cast<std::int64_t>(asset.height)));
    // An empty picture is still a value: bind a zero-length blob, not NULL.
    static const unsigned char kNoBytes = 0;
    ZTRY(st.bind_blob(5, asset.data.empty() ? &kNoBytes : asset.data.data(), asset.data.size()));
    ZTRY(st.run());
    return {};
}

std::vector<ColumnDef> default_catalog_custom_fields() {
    return {
        {"brand", "Hãng SX", true},  {"origin", "Xuất xứ", true},    {"model", "Model", true},
        {"warranty", "Bảo hành", true}, {"lead_time", "Tiến độ", true},
    };
}

PdfCompany build_pdf_company(const CompanySettings& s) {
    return PdfCompany{trim_text(s.name),  trim_text(s.tax_code), trim_text(s.address),
                      trim_text(s.phone), trim_text(s.fax),      trim_text(s.email),
                      trim_text(s.bank_account)};
}

}  // namespace zarem::db
