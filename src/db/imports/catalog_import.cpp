/*
 * Turns a sheet of items into inserts and updates of catalog_items. The reading pass finds the
 * columns by header or position, reads the cells into rows and collects refusals, notes and
 * expected counts in a preview. The writing pass takes the preview's rows and column flags, loads
 * the catalog's keys again and repeats the matching in one transaction, since the catalog may have
 * changed in between. Both passes keep SKU and name maps that grow with the rows, so a later row
 * can meet an item an earlier one created. CatalogSlot numbers tie header lists, labels and flags
 * together.
 */
#include "db/imports/catalog_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/catalog_writes.h"
#include "db/imports/import_access.h"
#include "db/stock_allocation.h"
#include "models/json_strict.h"
#include "utils/import_files.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::imports {

namespace {

constexpr std::string_view kSkuKeys[] = {"sku",       "ma_sku",  "ma_hang",        "ma_hang_hoa", "ma_vat_tu",
                                         "ma_sp",     "ma_san_pham", "item_code",  "product_code",
                                         "part_number", "part_no", "code",         "ma"};
constexpr std::string_view kNameKeys[] = {
    "name",         "item_name",     "product_name",       "ten",        "ten_vat_tu",
    "ten_vat_tu_dich_vu", "ten_hang", "ten_hang_hoa",     "ten_hang_hoa_dich_vu", "ten_san_pham",
    "ten_sp",       "ten_dich_vu",   "hang_hoa",           "vat_tu"};
constexpr std::string_view kCategoryKeys[] = {"category",  "nhom",      "nhom_hang", "nhom_vat_tu",
                                              "danh_muc",  "phan_loai", "loai",      "group"};
constexpr std::string_view kUnitKeys[] = {"unit", "uom", "dvt", "don_vi", "don_vi_tinh"};
constexpr std::string_view kCostKeys[] = {"cost_price", "cost",     "gia_von",
                                          "gia_von_vnd", "gia_nhap", "don_gia_von"};
constexpr std::string_view kSellKeys[] = {"sell_price", "unit_price", "price",       "gia_ban",
                                          "gia_ban_vnd", "don_gia",   "don_gia_ban", "gia"};
constexpr std::string_view kDescriptionKeys[] = {"description",    "desc",           "mo_ta",
                                                 "mo_ta_chi_tiet", "mo_ta_ky_thuat", "dien_giai",
                                                 "ghi_chu",        "note",           "notes"};
constexpr std::string_view kCustomKeys[] = {"custom_fields",      "custom",          "attributes",
                                            "specs",              "thuoc_tinh",      "thuoc_tinh_mo_rong",
                                            "thuoc_tinh_json",    "thong_so",        "thong_so_ky_thuat"};
constexpr std::string_view kFloorKeys[] = {"floor_price", "gia_san", "gia_san_vnd", "min_price",
                                           "gia_toi_thieu"};
constexpr std::string_view kOpeningKeys[] = {"ton_ban_dau", "ton_dau_ky",    "ton_kho",      "so_luong_ton",
                                             "stock_qty",   "initial_stock", "opening_stock"};
constexpr std::string_view kMinStockKeys[] = {"min_stock_qty", "min_stock", "ton_toi_thieu",
                                              "dinh_muc_ton",  "ton_min"};
constexpr std::string_view kSerialKeys[] = {"serial_tracked", "serial", "theo_doi_serial",
                                            "quan_ly_serial"};
constexpr std::string_view kBinKeys[] = {"bin_location", "bin",        "vi_tri",   "vi_tri_ke",
                                         "vi_tri_ke_kho", "ke_kho",    "vi_tri_kho", "location",
                                         "shelf"};

// Indexed by CatalogSlot, so the order here must follow the enum. Two lists swapped would read one
// column's cells into the other's field without any error.
constexpr std::array<HeaderKeys, kCatalogSlotCount> kCatalogSlots = {
    HeaderKeys(kSkuKeys),      HeaderKeys(kNameKeys),    HeaderKeys(kCategoryKeys),
    HeaderKeys(kUnitKeys),     HeaderKeys(kCostKeys),    HeaderKeys(kSellKeys),
    HeaderKeys(kDescriptionKeys), HeaderKeys(kCustomKeys), HeaderKeys(kFloorKeys),
    HeaderKeys(kOpeningKeys),  HeaderKeys(kMinStockKeys), HeaderKeys(kSerialKeys),
    HeaderKeys(kBinKeys)};

// Used by the preview's whole-piece check and by the insert. Both must take the same unit, or a
// quantity would be checked against a unit the item does not get.
constexpr const char* kDefaultUnit = "Cái";

// Columns of a file without header, in order; the opening stock has none.
constexpr CatalogSlot kPositionalSlots[] = {
    kCatalogSku,   kCatalogName,        kCatalogCategory,     kCatalogUnit,
    kCatalogCost,  kCatalogSell,        kCatalogDescription,  kCatalogCustomFields,
    kCatalogFloor, kCatalogMinStock,    kCatalogSerial,       kCatalogBinLocation};

using CatalogRow = CatalogImportRow;

// Indexed by CatalogSlot like the header lists. The label is also the column name quoted in
// refusals and notes, through slot_label.
constexpr std::array<ImportColumnKind, kCatalogSlotCount> kCatalogColumnKinds = {{
    {"Mã SKU", ImportCellKind::Key},
    {"Tên vật tư", ImportCellKind::Text},
    {"Nhóm hàng", ImportCellKind::Text},
    {"Đơn vị tính", ImportCellKind::Text},
    {"Giá vốn", ImportCellKind::Money},
    {"Giá bán", ImportCellKind::Money},
    {"Mô tả", ImportCellKind::Text},
    {"Thuộc tính", ImportCellKind::Attributes},
    {"Giá sàn", ImportCellKind::Money},
    {"Tồn ban đầu", ImportCellKind::Quantity},
    {"Tồn tối thiểu", ImportCellKind::Threshold},
    {"Theo dõi Serial", ImportCellKind::Flag},
    {"Vị trí kệ kho", ImportCellKind::Text},
}};

std::string_view slot_label(CatalogSlot slot) { return kCatalogColumnKinds[slot].label; }

// Text outside this list counts as false, a blank cell included. "Có" passes because lowering its
// ASCII "C" gives "có", which is listed.
bool serial_cell_true(std::string_view cleaned) {
    const std::string v = ascii_lower(cleaned);
    return v == "1" || v == "true" || v == "yes" || v == "y" || v == "co" || v == "có" || v == "x";
}

// The two flags go together: a file with a header has positional false and data from row 1, a file
// without one has positional true and data from row 0.
struct FileLayout {
    HeaderLayout layout;
    bool positional = false;
    std::size_t first_data_row = 0;
};

// Needs at least one row, because it looks at the front row; the caller returns earlier on an
// empty table.
FileLayout catalog_file_layout(const ImportRows& table) {
    FileLayout out;
    HeaderLayout header = read_header_layout(table.rows.front(), kCatalogSlots);
    // One known column is too weak a sign of a header unless it is the SKU or the name. A first
    // row with "price" and "note" is a header with 2 recognised; one where just "price" is
    // recognised is taken as data.
    if (header.recognised >= 2 || header.has(kCatalogSku) || header.has(kCatalogName)) {
        out.layout = std::move(header);
        out.first_data_row = 1;
        return out;
    }
    out.positional = true;
    out.layout.columns.resize(kCatalogSlotCount);
    const std::size_t width = max_row_width(table.rows).value_or(0);
    // A single column holds names, not SKUs. Read as SKUs, its rows would have no name, and those
    // matching no item would be skipped instead of inserted.
    if (width == 1) {
        out.layout.columns[kCatalogName] = 0;
    } else if (width >= 2) {
        // Slots are given out from the left as far as the widest row reaches. With a width of 5
        // the file has SKU, name, category, unit and cost; the other slots stay unassigned and
        // count as columns the file lacks.
        for (std::size_t col = 0; col < std::size(kPositionalSlots); ++col)
            if (col < 2 || width > col) out.layout.columns[kPositionalSlots[col]] = col;
    }
    return out;
}

// The row's cells read; none for a row without SKU and name, or one the
// check refused (its refusals recorded).
std::optional<CatalogRow> build_catalog_row(const ImportRow& cells, const FileLayout& file, ImportRowCheck& check) {
    const HeaderLayout& l = file.layout;
    CatalogRow row;
    // In a file without header, a row of one cell is a name even when other rows are wider. With a
    // header the columns decide, however short the row is.
    if (file.positional && cells.size() == 1) {
        row.name = trim_field_text(clean_import_cell(cells[0]));
    } else {
        row.sku = trim_field_text(l.cell(cells, kCatalogSku));
        row.name = trim_field_text(l.cell(cells, kCatalogName));
    }
    // Nothing is recorded here, so a blank line leaves the import uncounted. The caller tells it
    // from a refused row by asking check.refused().
    if (row.sku.empty() && row.name.empty()) return std::nullopt;
    row.category = l.cell(cells, kCatalogCategory);
    row.unit = trim_field_text(l.cell(cells, kCatalogUnit));
    // The result has two layers: the outer one is empty when the cell was refused, the inner one
    // when it gave no amount. Both end as 0 here, but a refusal stays recorded in the check, so
    // that 0 never reaches the catalog.
    auto money = [&](CatalogSlot slot) -> std::int64_t {
        const std::string cell = l.cell(cells, slot);
        return check.take(read_money_cell(cell, slot_label(slot)), slot_label(slot), cell)
            .value_or(std::nullopt)
            .value_or(0);
    };
    // The opening stock of a counted unit is whole pieces; a blank unit is
    // judged once the row is matched (it keeps the stored unit or becomes
    // "Cái"). A minimum is a threshold, and stored ones with a fraction
    // must read back from our own export.
    auto quantity = [&](CatalogSlot slot, std::string_view unit) -> double {
        const std::string cell = l.cell(cells, slot);
        return check.take(read_quantity_cell(cell, slot_label(slot), unit), slot_label(slot), cell)
            .value_or(std::nullopt)
            .value_or(0.0);
    };
    row.cost = money(kCatalogCost);
    row.sell = money(kCatalogSell);
    row.floor = money(kCatalogFloor);
    // Reads row.unit, so the unit has to be set before this line.
    row.opening_stock = quantity(kCatalogOpeningStock, row.unit);
    // The empty unit keeps the whole-piece rule away from the minimum.
    row.min_stock = quantity(kCatalogMinStock, {});
    row.serial = serial_cell_true(l.cell(cells, kCatalogSerial));
    row.bin_location = trim_text(l.cell(cells, kCatalogBinLocation));
    row.description = l.cell(cells, kCatalogDescription);
    // The cell is parsed and serialized again, so both ways of writing attributes end in the same
    // JSON. The writer compares the result with "{}" to decide whether stored attributes stay.
    row.custom_json = serialize_custom_field_values_json(
        parse_catalog_custom_fields(l.cell(cells, kCatalogCustomFields)));
    // Asked after all cells are read, so a row with a bad price and a bad quantity is reported
    // with both instead of one per attempt.
    if (check.refused()) return std::nullopt;
    return row;
}

// ---------------------------------------------------------------------------
// Database phase

// What a later row of the file needs to know about an item it matches.
struct KnownItem {
    // In the writing pass this is the id in catalog_items. In the preview it is an index into the
    // vector of StoredItem, so the two kinds of map must not be mixed.
    std::int64_t id = 0;
    std::int64_t cost = 0;
    // Compared and carried over by the writing pass; the preview leaves it empty and the cost at
    // 0.
    std::string cost_updated_at;
};
using ItemMap = std::unordered_map<std::string, KnownItem>;

// What the preview needs of a stored item: its unit (the whole-piece rule)
// and its prices (the floor note).
struct StoredItem {
    std::string unit;
    std::int64_t sell = 0;
    std::int64_t floor = 0;
};
// Id order matters: the maps keep the first item entered under a key, so the preview picks the
// oldest of two items sharing a SKU, as the writing pass does.
constexpr std::string_view kStoredItemsSql =
    "SELECT sku, name, unit, sell_price, floor_price FROM catalog_items ORDER BY id ASC";

constexpr std::string_view kKnownItemsSql =
    "SELECT id, sku, name, cost_price, cost_updated_at FROM catalog_items ORDER BY id ASC";
// Order lines the opening stock of a new item could serve: a line is linked
// to an item by SKU only while it has no catalog id, and a line already
// carrying an id above every id in the catalog would name a new item. When
// no line is either, allocating would run its statements for every new item
// only to find nobody waiting; the import writes no order lines, so the
// answer holds for the whole run.
constexpr std::string_view kLinesNewItemsMayServeSql =
    "SELECT EXISTS (SELECT 1 FROM sales_order_items WHERE catalog_item_id IS NULL "
    "OR catalog_item_id > (SELECT COALESCE(MAX(id), 0) FROM catalog_items))";
// Every column the import may change, each behind a NULL that means "leave
// it": one constant statement serves every file layout and every row. A
// price only replaces a positive stored price with another positive one.
constexpr std::string_view kUpdateItemSql =
    "UPDATE catalog_items SET "
    "sku = COALESCE(?1, sku), "
    "name = COALESCE(?2, name), "
    "category = COALESCE(?3, category), "
    "unit = COALESCE(?4, unit), "
    "cost_price = COALESCE(?5, cost_price), "
    "cost_updated_at = COALESCE(?6, cost_updated_at), "
    "sell_price = CASE WHEN ?7 IS NULL THEN sell_price "
    "WHEN ?7 > 0 OR sell_price <= 0 THEN ?7 ELSE sell_price END, "
    "floor_price = CASE WHEN ?8 IS NULL THEN floor_price "
    "WHEN ?8 > 0 OR floor_price <= 0 THEN ?8 ELSE floor_price END, "
    "min_stock_qty = COALESCE(?9, min_stock_qty), "
    "serial_tracked = COALESCE(?10, serial_tracked), "
    "custom_fields = COALESCE(?11, custom_fields), "
    "description = COALESCE(?12, description), "
    "bin_location = COALESCE(?13, bin_location), "
    "updated_at = ?14 "
    "WHERE id = ?15";
// An empty result is bound as NULL, which the update statement reads as "leave the stored value".
// The value is evaluated even when the condition is false, so it must be valid in both cases.
template <class T>
std::optional<T> when(bool cond, T value) {
    return cond ? std::optional<T>(std::move(value)) : std::nullopt;
}

// Holds the database lock and an immediate transaction for the whole run. A failing step returns
// through ZTRY before the commit, so earlier rows are not kept on their own. Rows are matched
// against maps loaded here, not against what the preview found.
Result<CatalogImportCounts> write_catalog_rows(const db::SharedDatabase& shared,
                                               const std::vector<CatalogRow>& rows,
                                               const std::vector<bool>& columns) {
    // A slot past the end of the vector counts as a missing column, so a short or empty vector
    // leaves fields alone instead of reading out of bounds.
    auto column = [&](CatalogSlot slot) { return slot < columns.size() && columns[slot]; };
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    // Taken once, so all rows of a run carry the same update time and the same cost date.
    const std::string now = utc_now_rfc3339();
    const std::string local_now = now_local_datetime_text();

    // Both maps hold their own copy of an item, so a change of cost has to be written to each.
    ItemMap by_sku, by_name;
    {
        auto st = ZTRY(db->prepare(kKnownItemsSql));
        while (ZTRY(st.step())) {
            KnownItem item{ZTRY(st.get_i64(0)), st.i64_or(3, 0), st.text_or(4)};
            const std::string sku_key = lower_trimmed_key(st.text_or(1));
            const std::string name_key = lower_trimmed_key(st.text_or(2));
            // Ascending ids: the oldest item keeps a key two items share.
            if (!sku_key.empty()) by_sku.try_emplace(sku_key, item);
            // The item is moved on its last use; the SKU map has taken its copy on the line
            // before.
            if (!name_key.empty()) by_name.try_emplace(name_key, std::move(item));
        }
    }

    // Without an answer from the query the value is 1: allocating for nobody costs time, while
    // leaving it out could leave order lines waiting.
    const bool may_serve_orders = ZTRY(db->query_i64(kLinesNewItemsMayServeSql)).value_or(1) != 0;

    // The insert, its opening movement and the tombstone removal are the
    // item form's too.
    auto writer = ZTRY(db::CatalogInsertWriter::prepare(*db));
    auto update_item = ZTRY(db->prepare(kUpdateItemSql));

    // Two columns have no flag here. Opening stock is used for new items alone, so a matched item
    // keeps its quantity, and the bin location is written whenever its cell is not empty.
    const bool has_sku = column(kCatalogSku), has_name = column(kCatalogName);
    const bool has_category = column(kCatalogCategory), has_unit = column(kCatalogUnit);
    const bool has_cost = column(kCatalogCost), has_sell = column(kCatalogSell);
    const bool has_floor = column(kCatalogFloor), has_min = column(kCatalogMinStock);
    const bool has_serial = column(kCatalogSerial), has_custom = column(kCatalogCustomFields);
    const bool has_description = column(kCatalogDescription);

    CatalogImportCounts counts;
    for (const CatalogRow& row : rows) {
        const std::string sku_key = lower_trimmed_key(row.sku);
        const std::string name_key = lower_trimmed_key(row.name);
        const std::string tombstone_key = db::catalog_tombstone_key(row.sku, row.name);

        // A row with a SKU is matched by SKU only: a new SKU is a new item
        // even when its name is already in the catalog.
        const KnownItem* match = nullptr;
        // A SKU that finds nothing does not fall back to the name. A row with SKU "B2" and the
        // name of stored item "A1" leaves A1 untouched and goes on to the insert.
        if (!sku_key.empty()) {
            if (auto it = by_sku.find(sku_key); it != by_sku.end()) match = &it->second;
        } else if (auto it = by_name.find(name_key); it != by_name.end()) {
            match = &it->second;
        }

        if (match) {
            // A copy, because the map entry behind match can be overwritten further down once the
            // new cost is known.
            const KnownItem current = *match;
            // Done for a matched row as well as for a new one, but not for a skipped row, which
            // changes nothing.
            ZTRY(writer.remove_tombstone(tombstone_key));

            // A cost of 0 means the row gave none and keeps the stored one. Stored 120000 with a
            // row of 0 stays 120000 and keeps its date; a row of 150000 replaces it and takes the
            // present time; a row of 120000 changes neither.
            const std::int64_t new_cost = row.cost > 0 ? row.cost : (current.cost > 0 ? current.cost : 0);
            const std::string new_cost_at =
                (new_cost != current.cost && new_cost != 0) ? now : current.cost_updated_at;

            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            update_item.reset();
            // The arguments follow ?1 to ?15, so their order is fixed by the SQL. Blank SKU, name,
            // unit and description cells keep what is stored, while a blank minimum or serial cell
            // in a column the file has writes 0 or false. Prices go in as read, and the CASE sorts
            // them out: stored 50000 with a row of 0 stays 50000.
            ZTRY(update_item.bind_all(
                when(has_sku && !is_blank(row.sku), row.sku),
                when(has_name && !is_blank(row.name), row.name),
                when(has_category, row.category),
                when(has_unit && !is_blank(row.unit), row.unit),
                when(has_cost, new_cost), when(has_cost, new_cost_at),
                when(has_sell, row.sell), when(has_floor, row.floor),
                when(has_min, row.min_stock), when(has_serial, row.serial),
                when(has_custom && row.custom_json != "{}", row.custom_json),
                when(has_description && !is_blank(row.description), row.description),
                when(!row.bin_location.empty(), row.bin_location), now, current.id));
            ZTRY(update_item.run());

            if (has_cost) {
                // A later row of the file compares with the cost just written.
                const KnownItem written{current.id, new_cost, new_cost_at};
                // Replaces the entry, unlike the first filling of the maps. With the old cost left
                // in place, a later row naming the same item would compare with a stale value and
                // could restore it or set a new date.
                if (!sku_key.empty()) by_sku.insert_or_assign(sku_key, written);
                if (!name_key.empty()) by_name.insert_or_assign(name_key, written);
            }
            // Counts matched rows, also when the row's values equal the stored ones.
            ++counts.updated;
            continue;
        }

        // Reached with a SKU that matched nothing and no name to create an item from. The check
        // comes before the tombstone is removed, so a skipped row leaves no trace in the database.
        if (is_blank(row.name)) {
            ++counts.skipped;
            continue;
        }
        ZTRY(writer.remove_tombstone(tombstone_key));

        // An item without a cost gets no cost date, so the date never stands beside a cost of 0.
        const std::string cost_at = row.cost > 0 ? now : std::string();
        CatalogItem item;
        item.sku = row.sku;
        item.name = row.name;
        item.category = row.category;
        // The same default the preview checked the opening stock against.
        item.unit = is_blank(row.unit) ? std::string(kDefaultUnit) : row.unit;
        item.cost_price = row.cost;
        item.sell_price = row.sell;
        item.floor_price = row.floor;
        item.stock_qty = row.opening_stock;
        item.min_stock_qty = row.min_stock;
        item.serial_tracked = row.serial;
        item.bin_location = row.bin_location;
        item.description = row.description;
        // The insert comes first because the opening stock needs the new id.
        const std::int64_t id = ZTRY(writer.insert(item, cost_at, std::nullopt, row.custom_json, now));
        // Gets the quantity through the item. When may_serve_orders is false, the search for
        // waiting order lines is spared for each new item.
        ZTRY(writer.opening_stock(id, item, "Tồn đầu kỳ CSV", local_now, may_serve_orders));

        const KnownItem inserted{id, row.cost, cost_at};
        // An entry already there stays. If a new SKU brings a name that an older item has, later
        // rows without SKU still go to the older item.
        if (!sku_key.empty()) by_sku.try_emplace(sku_key, inserted);
        if (!name_key.empty()) by_name.try_emplace(name_key, inserted);
        ++counts.inserted;
    }

    ZTRY(tx.commit());
    // False when all rows were skipped, so a run that changed nothing asks for no sync.
    counts.sync_requested = counts.inserted + counts.updated > 0;
    return counts;
}

}  // namespace

std::uint8_t catalog_header_field(std::string_view header_key) {
    return header_slot_for_key(header_key, kCatalogSlots);
}

// Tries the cell as a JSON object first and splits it into pieces if that does not fit. Both ways
// store through put, so trimming, key folding and the dropping of blanks are the same.
CustomFieldValues parse_catalog_custom_fields(std::string_view cell) {
    CustomFieldValues values;
    auto put = [&](std::string_view key, std::string_view value) {
        std::string k = trim_text(key), v = trim_text(value);
        if (k.empty() || v.empty()) return;
        values.insert_or_assign(custom_column_key_from_label(k), std::move(v));
    };
    const std::string text = clean_import_cell(cell);
    if (text.size() >= 2 && text.starts_with('{') && text.ends_with('}')) {
        // Text nested too deeply becomes a discarded value, which is also what parse returns for
        // malformed JSON with exceptions turned off. The object test below therefore handles both
        // without a catch.
        const auto json = json_too_deep_at(text) ? nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded)
                                                 : nlohmann::ordered_json::parse(text, nullptr, false);
        // One value that is not a string sends the whole cell on to the splitting below. An empty
        // object passes and returns no values.
        if (json.is_object() &&
            std::all_of(json.begin(), json.end(), [](const auto& v) { return v.is_string(); })) {
            // get_ref throws on another type, so it depends on the test that all values are
            // strings.
            for (const auto& el : json.items()) put(el.key(), el.value().template get_ref<const std::string&>());
            return values;
        }
    }
    // A view into text, which has to outlive the loop.
    std::string_view rest(text);
    while (!rest.empty()) {
        // Pieces end at "|" and at line breaks (a workbook cell may hold one
        // attribute per line).
        const std::size_t bar = rest.find_first_of("|\r\n");
        // Without a further separator bar is npos, and substr then takes all that is left. A
        // "\r\n" break yields an empty piece between its two characters, which is dropped for
        // having no colon.
        std::string_view part = rest.substr(0, bar);
        rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
        // The first colon divides key from value, so later ones belong to the value: "Size: 10:20
        // | Red" gives "Size" the value "10:20", and "Red" is left out.
        const std::size_t colon = part.find(':');
        if (colon == std::string_view::npos) continue;
        put(part.substr(0, colon), part.substr(colon + 1));
    }
    return values;
}

// Role and sign-in are checked before the file is opened. The rows then pass through reading,
// duplicate check, matching, unit check and price note in that order, and a row refused on the way
// is left out of preview.rows.
Result<CatalogImportPreview> preview_catalog_file(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                  const OnlineAccess& access, const std::filesystem::path& path) {
    ZTRY(require_catalog_import_permission(actor));
    ZTRY(ensure_signed_in_for_import(access, kCatalogImportLabel));
    CatalogImportPreview preview;
    preview.file_name = path.filename().string();
    const ImportRows table = ZTRY(read_import_rows_from_file(path));
    if (table.empty()) return preview;
    const FileLayout file = catalog_file_layout(table);
    preview.columns.resize(kCatalogSlotCount);
    // The writing pass never sees the file; these flags are how it knows which fields to leave
    // alone.
    for (std::size_t slot = 0; slot < kCatalogSlotCount; ++slot) preview.columns[slot] = file.layout.has(slot);

    // Rows are matched by name only when they have no SKU: a file where
    // every row has one needs no name index of a 100,000-item catalog.
    bool any_without_sku = !file.layout.has(kCatalogSku);
    // Stops at the first row without a SKU, and does not start at all when the file has no SKU
    // column.
    for (std::size_t i = file.first_data_row; i < table.size() && !any_without_sku; ++i)
        any_without_sku = trim_field_text(file.layout.cell(table.rows[i], kCatalogSku)).empty();

    // The catalog as the rows will meet it, read once.
    ItemMap by_sku, by_name;
    std::vector<StoredItem> stored;
    {
        // The lock ends with this block, so the rows are checked without holding the database.
        auto db = ZTRY(db::lock_database(shared));
        auto st = ZTRY(db->prepare(kStoredItemsSql));
        while (ZTRY(st.step())) {
            // The index the new entry is about to get. It is stored in the id field of KnownItem,
            // so stored may only grow at its end.
            const std::int64_t index = static_cast<std::int64_t>(stored.size());
            stored.push_back({st.text_or(2), st.i64_or(3, 0), st.i64_or(4, 0)});
            if (std::string sku_key = lower_trimmed_key(st.text_or(0)); !sku_key.empty())
                by_sku.try_emplace(std::move(sku_key), KnownItem{index, 0, {}});
            if (!any_without_sku) continue;
            if (std::string name_key = lower_trimmed_key(st.text_or(1)); !name_key.empty())
                by_name.try_emplace(std::move(name_key), KnownItem{index, 0, {}});
        }
    }

    const bool has_sell = preview.columns[kCatalogSell], has_floor = preview.columns[kCatalogFloor];
    std::unordered_map<std::string, std::size_t> first_row_of;  // row key -> sheet row
    preview.rows.reserve(table.size());
    for (std::size_t i = file.first_data_row; i < table.size(); ++i) {
        const ImportRow& cells = table.rows[i];
        const std::size_t row_number = table.sheet_row(i);
        // Refusals go straight into preview.refused under this sheet row, while refused() speaks
        // for this row alone.
        ImportRowCheck check(preview.refused, row_number);
        std::optional<CatalogRow> built = build_catalog_row(cells, file, check);
        // Counts the row once, however many of its cells were refused.
        if (check.refused()) ++preview.refused_rows;
        if (!built) continue;
        CatalogRow& row = *built;
        row.row_number = row_number;

        const std::string sku_key = lower_trimmed_key(row.sku);
        const std::string name_key = lower_trimmed_key(row.name);
        // A second row for the same item would overwrite the first without a
        // word: the later one is refused and the first kept.
        const std::string row_key = sku_key.empty() ? "n:" + name_key : "s:" + sku_key;
        // A row that build_catalog_row refused never gets here and claims no key. If row 5 fails
        // on its price, row 9 with the same SKU can still be imported.
        if (auto [at, fresh] = first_row_of.try_emplace(row_key, row_number); !fresh) {
            const bool by_code = !sku_key.empty();
            check.refuse(slot_label(by_code ? kCatalogSku : kCatalogName), by_code ? row.sku : row.name,
                         fmt::format("{} trùng với dòng {} trong tệp; dòng này không được nhập.",
                                     by_code ? "Mã SKU" : "Tên vật tư", at->second));
            ++preview.refused_rows;
            continue;
        }

        // Must follow the same order as the writing pass, or the counts shown would differ from
        // what is written.
        const KnownItem* match = nullptr;
        if (!sku_key.empty()) {
            if (auto it = by_sku.find(sku_key); it != by_sku.end()) match = &it->second;
        } else if (auto it = by_name.find(name_key); it != by_name.end()) {
            match = &it->second;
        }
        // Points into the vector and is valid until stored grows. It grows below in the branch
        // where item is null, so the pointer is not used afterwards.
        const StoredItem* item = match ? &stored[static_cast<std::size_t>(match->id)] : nullptr;
        if (!item && row.name.empty()) {
            // Kept for the writer, which counts it skipped against the
            // catalog as it is then.
            ++preview.to_skip;
            preview.rows.push_back(std::move(row));
            continue;
        }

        // A blank unit cell keeps the stored unit, or gives a new item "Cái":
        // the whole-piece rule follows the unit the item will have.
        if (row.unit.empty()) {
            const std::string unit = item ? item->unit : std::string(kDefaultUnit);
            const std::string cell = file.layout.cell(cells, kCatalogOpeningStock);
            // The returned number is dropped, as row.opening_stock already holds it from the first
            // reading, which had no unit to judge by. What counts here is whether the check
            // refuses the cell under the real unit.
            check.take(read_quantity_cell(cell, slot_label(kCatalogOpeningStock), unit),
                       slot_label(kCatalogOpeningStock), cell);
            if (check.refused()) {
                ++preview.refused_rows;
                continue;
            }
        }

        // The prices the item will carry, as the update keeps them.
        std::int64_t sell = row.sell, floor = row.floor;
        if (item) {
            // Mirrors the CASE expressions of the update statement and has to change with them.
            // With 90000 stored and a blank price cell the result is 90000; with 0 stored the
            // row's value is taken.
            sell = has_sell && (row.sell > 0 || item->sell <= 0) ? row.sell : item->sell;
            floor = has_floor && (row.floor > 0 || item->floor <= 0) ? row.floor : item->floor;
        }
        // A price of 0 means none is set, so there is nothing to compare. Stored floor 80000 and a
        // row price of 75000 give a note, and equal prices give none. The row is imported either
        // way.
        if (sell > 0 && floor > 0 && sell < floor)
            preview.notes.push_back({row_number, std::string(slot_label(kCatalogSell)), format_thousands_dot(sell),
                                     fmt::format("Giá bán niêm yết thấp hơn giá sàn {} đ (báo giá sẽ cần duyệt "
                                                 "ngoại lệ).",
                                                 format_thousands_dot(floor))});
        if (item) {
            ++preview.to_update;
        } else {
            ++preview.to_insert;
            // A later row without SKU may update the item this row creates.
            const std::int64_t index = static_cast<std::int64_t>(stored.size());
            // Built from the row before it is moved away below, with the default unit filled in as
            // the insert will do.
            stored.push_back({row.unit.empty() ? std::string(kDefaultUnit) : row.unit, row.sell, row.floor});
            if (!sku_key.empty()) by_sku.try_emplace(sku_key, KnownItem{index, 0, {}});
            if (!name_key.empty() && any_without_sku) by_name.try_emplace(name_key, KnownItem{index, 0, {}});
        }
        preview.rows.push_back(std::move(row));
    }
    return preview;
}

// The preview's counts and matches are not relied on; its rows, column flags and number of refused
// rows are what is used.
Result<CatalogImportCounts> apply_catalog_import(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                 const OnlineAccess& access, const CatalogImportPreview& preview) {
    ZTRY(require_catalog_import_permission(actor));
    ZTRY(ensure_signed_in_for_import(access, kCatalogImportLabel));
    CatalogImportCounts counts;
    // With no accepted row the database is neither locked nor opened for writing, and the counts
    // stay zero.
    if (!preview.rows.empty()) counts = ZTRY(write_catalog_rows(shared, preview.rows, preview.columns));
    // Set last, because the assignment above replaces the whole struct.
    counts.refused = preview.refused_rows;
    return counts;
}

Result<CatalogImportCounts> import_catalog_file(const db::SharedDatabase& shared,
                                                const zarem::Actor& actor,
                                                const OnlineAccess& access,
                                                const std::filesystem::path& path) {
    // A failed preview returns here, before anything is written. The database lock is not held
    // between the two calls.
    const CatalogImportPreview preview = ZTRY(preview_catalog_file(shared, actor, access, path));
    return apply_catalog_import(shared, actor, access, preview);
}

std::span<const ImportColumnKind> catalog_column_kinds() { return kCatalogColumnKinds; }

}  // namespace zarem::imports
