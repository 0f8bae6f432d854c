/*
 * Reads catalog items for lists, search and sync, and stores and loads pictures by hash. The full
 * list takes two steps: the rows are copied under the database lock into flat rows with one shared
 * text buffer, then the records are built from that copy without the lock, in chunks that can run
 * on several threads. A search with words gives a full-text query and a folded scan with its index
 * to one two-stage search. Column positions are repeated in the flat reader and its strict check,
 * so a change to the catalog columns must reach both as well as the field list.
 */
#include "db/catalog.h"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "db/fts.h"
#include "db/search_index.h"
#include "db/two_stage_search.h"
#include "utils/image_media.h"
#include "utils/parallel_chunks.h"
#include "utils/search.h"
#include "utils/text.h"

namespace zarem::db {

// Fills an existing record, so a caller can reuse one scratch item over many rows; the list
// collector, the search and its index all read through here.
Status read_catalog_item_row(const Statement& r, CatalogItem& c) {
    return read_fields<kCatalogItemFields>(r, c);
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
        // The catalog columns take 0 to 20, so the sync's statement must select them first and
        // cloud_id right after, as column 21.
        out.cloud_id = ZTRY(r.get_opt_i64(21));
        return out;
    });
}

// Reads just four columns, in the order id, sku, name, cloud_id, for callers that don't need whole
// items.
Result<std::optional<CatalogSkuCloudIdRow>> next_catalog_sku_cloud_id_row(Statement& st) {
    return next_mapped_row(st, [](const Statement& r) -> Result<CatalogSkuCloudIdRow> {
        CatalogSkuCloudIdRow out;
        out.id = ZTRY(r.get_i64(0));
        out.sku = ZTRY(r.get_text(1));
        out.name = ZTRY(r.get_text(2));
        out.cloud_id = ZTRY(r.get_opt_i64(3));
        return out;
    });
}

namespace {

// Must equal the number of columns in the catalog list: a column added there is not fetched by the
// flat reader until this grows too.
constexpr int kCatalogColumnCount = 21;
using CatalogRowValues = std::array<sqlite3_value*, kCatalogColumnCount>;

// Whether the columns whose wrong class fails the row in
// `read_catalog_item_row` all have the right one.
bool strict_columns_readable(const CatalogRowValues& v) {
    // The id and the cost and sell prices must be stored as integers.
    for (const int c : {0, 5, 6})
        if (sqlite3_value_type(v[c]) != SQLITE_INTEGER) return false;
    // The texts from sku to unit, then custom fields, description, image hash and updated_at; a
    // NULL in one of them counts as the wrong class.
    for (const int c : {1, 2, 3, 4, 9, 10, 11, 12})
        if (sqlite3_value_type(v[c]) != SQLITE_TEXT) return false;
    // The two stock quantities may have either numeric class, since a quantity of 5 can be stored
    // as an integer or as 5.0.
    for (const int c : {7, 8}) {
        const int t = sqlite3_value_type(v[c]);
        if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) return false;
    }
    // Columns 13 to 20 are not checked at all; the lenient readers give them a fallback.
    return true;
}

// Only an INTEGER counts: NULL, text and even a REAL such as 12.5 give 0.
std::int64_t lenient_i64(sqlite3_value* v) {
    return sqlite3_value_type(v) == SQLITE_INTEGER ? sqlite3_value_int64(v) : 0;
}

double lenient_f64(sqlite3_value* v) {
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_FLOAT) return sqlite3_value_double(v);
    if (t == SQLITE_INTEGER) return static_cast<double>(sqlite3_value_int64(v));
    return 0.0;
}

// Appends a TEXT value's bytes as the row's text `t` (anything else as no
// text, the lenient columns' fallback).
void append_text(sqlite3_value* v, std::string& out, CatalogRows::Row& row, CatalogRows::Text t) {
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        // The text is fetched before its length, because this call may convert the value to UTF-8
        // and the byte count must be that of the converted form.
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        if (p && n > 0) out.append(p, static_cast<std::size_t>(n));
    }
    // The end is counted from the row's own start and is set even when nothing was appended. With
    // sku "AB1" and name "Bolt" the ends are 3 and 7; a missing category also ends at 7 and so
    // reads back as empty.
    row.text_end[t] = static_cast<std::uint32_t>(out.size() - row.text_begin);
}

void build_catalog_item(const CatalogRows& all, const CatalogRows::Row& row, CatalogItem& c) {
    const auto text = [&](CatalogRows::Text t) {
        // A text starts where the one before it ends, so only ends are stored: with ends 3 and 7
        // the name starts at 3 and is 4 bytes long.
        const std::uint32_t begin = t == 0 ? 0 : row.text_end[t - 1];
        return std::string_view(all.text).substr(row.text_begin + begin, row.text_end[t] - begin);
    };
    c.id = row.id;
    // assign copies the bytes, so the finished item doesn't depend on the shared buffer.
    c.sku.assign(text(CatalogRows::Sku));
    c.name.assign(text(CatalogRows::Name));
    c.category.assign(text(CatalogRows::Category));
    c.unit.assign(text(CatalogRows::Unit));
    c.cost_price = row.cost_price;
    c.sell_price = row.sell_price;
    c.stock_qty = row.stock_qty;
    c.min_stock_qty = row.min_stock_qty;
    const std::string_view custom_json = text(CatalogRows::CustomFields);
    // Most items carry no custom value: the column's default needs no parser.
    if (custom_json == "{}")
        c.custom_fields.clear();
    else
        c.custom_fields = parse_custom_field_values_json(custom_json);
    c.description.assign(text(CatalogRows::Description));
    c.image_hash.assign(text(CatalogRows::ImageHash));
    c.updated_at.assign(text(CatalogRows::UpdatedAt));
    c.floor_price = row.floor_price;
    c.cost_updated_at.assign(text(CatalogRows::CostUpdatedAt));
    c.reserved_qty = row.reserved_qty;
    c.warranty_hold_qty = row.warranty_hold_qty;
    c.serial_tracked = row.serial_tracked;
    c.latest_sourcing_cost = row.latest_sourcing_cost;
    c.preferred_supplier_id =
        row.has_preferred_supplier ? std::optional<std::int64_t>(row.preferred_supplier_id) : std::nullopt;
    c.bin_location.assign(text(CatalogRows::BinLocation));
}

// Runs of records built on one thread: enough that starting a thread pays.
constexpr std::size_t kCatalogItemsPerThread = 8192;

}  // namespace

// Holds the database lock while it steps through the rows and does only cheap copying; parsing the
// custom fields and making the strings is left to build_catalog_items.
Result<CatalogRows> read_catalog_rows(const SharedDatabase& shared) {
    auto db = ZTRY(lock_database(shared));
    // The count serves only to reserve memory; the rows that the list statement returns decide the
    // result.
    const auto count = ZTRY(db->query_i64("SELECT COUNT(*) FROM catalog_items")).value_or(0);
    auto st = ZTRY(db->prepare(kCatalogListSql));
    CatalogRows out;
    // The lower bound keeps a negative number from turning into a huge size. For 10,000 rows the
    // text buffer below then reserves at least 1,280,000 bytes, which saves regrowing it while the
    // lock is held.
    out.rows.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    // A text column of a catalog row seldom holds more than a few words.
    out.text.reserve(out.rows.capacity() * 128);
    sqlite3_stmt* raw = st.raw();
    // These pointers belong to the statement's current row and end with the next step, so
    // everything needed is copied out within the same pass of the loop.
    CatalogRowValues values{};
    while (ZTRY(st.step())) {
        // Each value is fetched once: every sqlite3_column_* call repeats the
        // statement's bookkeeping.
        for (int c = 0; c < kCatalogColumnCount; ++c) values[static_cast<std::size_t>(c)] = sqlite3_column_value(raw, c);
        if (!strict_columns_readable(values)) {
            // The record reader gives the error of the column at fault.
            CatalogItem scratch;
            // ZTRY leaves with that error, so one unreadable row fails the whole list and is not
            // silently left out.
            ZTRY(read_catalog_item_row(st, scratch));
        }
        CatalogRows::Row& row = out.rows.emplace_back();
        // Set before any text is appended, because all text ends of the row are measured from
        // here.
        row.text_begin = out.text.size();
        const auto value = [&values](int c) { return values[static_cast<std::size_t>(c)]; };
        row.id = sqlite3_value_int64(value(0));
        // The texts must be appended in the order of CatalogRows::Text, since each one's start is
        // taken from the end of the one before it in that order.
        append_text(value(1), out.text, row, CatalogRows::Sku);
        append_text(value(2), out.text, row, CatalogRows::Name);
        append_text(value(3), out.text, row, CatalogRows::Category);
        append_text(value(4), out.text, row, CatalogRows::Unit);
        // No fallback is needed for the prices: the strict check has already seen integers.
        row.cost_price = sqlite3_value_int64(value(5));
        row.sell_price = sqlite3_value_int64(value(6));
        row.stock_qty = lenient_f64(value(7));
        row.min_stock_qty = lenient_f64(value(8));
        append_text(value(9), out.text, row, CatalogRows::CustomFields);
        append_text(value(10), out.text, row, CatalogRows::Description);
        append_text(value(11), out.text, row, CatalogRows::ImageHash);
        append_text(value(12), out.text, row, CatalogRows::UpdatedAt);
        // Columns added by later upgrades: an older or damaged row still lists.
        row.floor_price = lenient_i64(value(13));
        append_text(value(14), out.text, row, CatalogRows::CostUpdatedAt);
        row.reserved_qty = lenient_f64(value(15));
        row.warranty_hold_qty = lenient_f64(value(16));
        // Any integer other than 0 means the item is tracked by serial; a value of another class
        // counts as 0 and so as untracked.
        row.serial_tracked = lenient_i64(value(17)) != 0;
        row.latest_sourcing_cost = lenient_i64(value(18));
        sqlite3_value* supplier = value(19);
        // The flag keeps "no preferred supplier" apart from an id of 0.
        row.has_preferred_supplier = sqlite3_value_type(supplier) == SQLITE_INTEGER;
        if (row.has_preferred_supplier) row.preferred_supplier_id = sqlite3_value_int64(supplier);
        append_text(value(20), out.text, row, CatalogRows::BinLocation);
    }
    return out;
}

std::vector<CatalogItem> build_catalog_items(const CatalogRows& rows) {
    // The list has its full size before the work is split, so each chunk writes only its own items
    // while the shared rows are merely read; no lock is needed.
    std::vector<CatalogItem> items(rows.rows.size());
    for_each_chunk(items.size(), kCatalogItemsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) build_catalog_item(rows, rows.rows[i], items[i]);
    });
    return items;
}

Result<std::vector<CatalogItem>> list_catalog_items(const SharedDatabase& shared) {
    // The database lock ends inside this call, so other users of the database don't wait while the
    // records are built.
    const CatalogRows rows = ZTRY(read_catalog_rows(shared));
    return build_catalog_items(rows);
}

namespace {

const std::string& catalog_fts_sql() {
    // Built once, on the first call. The full-text rowid is the catalog item's id, and ordering by
    // rank puts the best matches first.
    static const std::string sql = fmt::format(
        "SELECT {} FROM catalog_fts f JOIN catalog_items c ON c.id = f.rowid "
        "WHERE catalog_fts MATCH ?1 ORDER BY rank LIMIT {}",
        qualified_columns("c", kCatalogItemColumns), kSearchResultLimit);
    return sql;
}

// Only the values are joined, so a custom field's key is not searchable. The space keeps
// neighbours apart: "red" and "12V" give "red 12V", not one word.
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
    // The index source hands out string views into these two locals, so they live outside the
    // lambda; the views of one row hold only until the next row is read.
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
    // Uses the indexes kept for this very connection, so the caller must hold the connection while
    // it works with the result, as search_catalog_items does.
    return search_indexes_of(conn).current(conn, SearchTable::CatalogItems, source);
}

Result<std::vector<CatalogItem>> search_catalog_items(const SharedDatabase& shared,
                                                      std::string_view search_text) {
    const std::vector<std::string> words = search_query_words(search_text);
    // A search without words gives the full list, without the search limit. It returns before the
    // lock below is taken, since the list takes that lock itself.
    if (words.empty()) return list_catalog_items(shared);
    const std::string expression = build_fts_match_expression(search_text);

    auto db = ZTRY(lock_database(shared));
    Connection& conn = *db;
    // The index is passed as a callable, so it is fetched only if the search asks for it. The
    // connection, the words and this object are used by reference or pointer and must outlive the
    // search call below.
    detail::IndexedStage indexed{[&conn]() { return catalog_search_index(conn); }, &words, kCatalogByIdSql};
    return detail::two_stage_search<CatalogItem>(
        conn, catalog_fts_sql(), kCatalogListSql, expression, kSearchResultLimit,
        read_catalog_item_row, [](const CatalogItem& c) { return c.id; },
        [&words](const CatalogItem& c) {
            // These are the same fields in the same order as in catalog_search_index; change both
            // together, or the scan and the index will find different items.
            const std::string custom = joined_custom_values(c.custom_fields);
            return search_tokens_match_fields(
                {c.sku, c.name, c.category, c.bin_location, c.description, custom}, words);
        },
        &indexed);
}

Result<MediaAsset> map_media_asset_row(const Statement& r) {
    MediaAsset a;
    a.hash = ZTRY(r.get_text(0));
    a.mime = ZTRY(r.get_text(1));
    a.width = ZTRY(get_u32(r, 2));
    a.height = ZTRY(get_u32(r, 3));
    a.data = ZTRY(r.get_blob(4));
    return a;
}

Result<std::optional<MediaAsset>> load_media_asset_by_hash(const SharedDatabase& shared,
                                                           std::string_view hash) {
    // An empty hash gives no picture without taking the lock or running a query.
    if (hash.empty()) return std::optional<MediaAsset>{};
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(kMediaAssetByHashSql));
    ZTRY(st.bind(1, hash));
    // An unknown hash is an empty result and not an error, so callers must check for it.
    if (!ZTRY(st.step())) return std::optional<MediaAsset>{};
    return std::optional<MediaAsset>{ZTRY(map_media_asset_row(st))};
}

Result<std::optional<std::filesystem::path>> load_media_asset_as_cached_file(
    const SharedDatabase& shared, std::string_view hash) {
    // The lock is held only for the read; writing the file needs none.
    auto asset = ZTRY(load_media_asset_by_hash(shared, hash));
    if (!asset) return std::optional<std::filesystem::path>{};
    // The file is chosen from the stored hash and MIME type; a failure to write it is returned as
    // an error, unlike a missing picture.
    auto path = ZTRY(media_cache_path(asset->hash, asset->mime,
                                      std::span<const unsigned char>(asset->data)));
    return std::optional<std::filesystem::path>{std::move(path)};
}

Status insert_media_asset(const SharedDatabase& shared, const MediaAsset& asset) {
    auto db = ZTRY(lock_database(shared));
    // A row whose hash is already stored is left as it is, and the call still succeeds, so the
    // same picture can be inserted again.
    auto st = ZTRY(db->prepare(
        "INSERT OR IGNORE INTO media_assets (hash, mime, width, height, data) "
        "VALUES (?1, ?2, ?3, ?4, ?5)"));
    ZTRY(st.bind(1, asset.hash));
    ZTRY(st.bind(2, asset.mime));
    ZTRY(st.bind(3, static_cast<std::int64_t>(asset.width)));
    ZTRY(st.bind(4, static_cast<std::int64_t>(asset.height)));
    // An empty picture is still a value: bind a zero-length blob, not NULL.
    static const unsigned char kNoBytes = 0;
    // An empty vector's data() may be null, and SQLite binds a null pointer as NULL whatever the
    // length; the static byte gives a valid address with length 0.
    ZTRY(st.bind_blob(5, asset.data.empty() ? &kNoBytes : asset.data.data(), asset.data.size()));
    ZTRY(st.run());
    return {};
}

std::vector<ColumnDef> default_catalog_custom_fields() {
    // A fresh list is built on each call, so a caller may change its own copy.
    return {
        {"brand", "Hãng SX", true},  {"origin", "Xuất xứ", true},    {"model", "Model", true},
        {"warranty", "Bảo hành", true}, {"lead_time", "Tiến độ", true},
    };
}

PdfCompany build_pdf_company(const CompanySettings& s) {
    // The seven texts are passed by position, so they must follow the member order of PdfCompany;
    // swapping two would still compile.
    return PdfCompany{trim_text(s.name),  trim_text(s.tax_code), trim_text(s.address),
                      trim_text(s.phone), trim_text(s.fax),      trim_text(s.email),
                      trim_text(s.bank_account)};
}

}  // namespace zarem::db
