/*
 * Reads a stocktake sheet and compares its counts with the stored catalog, producing a preview of
 * the stock changes without writing any. The layout step decides which column is which and where
 * data starts. A first pass turns rows into entries, one per item key, and a second matches each
 * entry to a catalog item and sorts it into an outcome. Entries that would change stock end up in
 * entries_to_apply with the id of their item.
 */
#include "db/imports/stocktake_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "db/catalog.h"
#include "db/imports/catalog_import.h"
#include "db/imports/import_access.h"
#include "utils/import_files.h"
#include "models/records.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/counts.h"
#include "utils/text.h"
#include "utils/utf8_check.h"

namespace zarem::imports {

namespace {

// These values index both kStocktakeSlots and kStocktakeColumnKinds, so the three must keep the
// same order. A swapped pair would still compile but read one column under the rules of another.
enum StocktakeSlot : std::uint8_t { kSku, kName, kCounted, kNote, kStocktakeSlotCount };

// Keys are compared with the output of import_header_key, so a new spelling has to be added in
// that normalised form, not as it appears in the sheet.
constexpr std::string_view kSkuKeys[] = {"sku",   "ma_sku", "ma_hang", "ma_hang_hoa",
                                         "ma_vat_tu", "ma_sp", "code",  "ma"};
constexpr std::string_view kNameKeys[] = {"name",         "item_name",  "product_name",
                                          "ten",          "ten_vat_tu", "ten_vat_tu_dich_vu",
                                          "ten_hang",     "ten_hang_hoa", "ten_san_pham"};
constexpr std::string_view kCountedKeys[] = {"counted_qty",  "counted",          "actual_qty",
                                             "actual",       "ton_thuc_te",      "ton_thuc_te_kiem_ke",
                                             "thuc_te",      "kiem_ke",          "so_luong_thuc_te",
                                             "sl_thuc_te",   "so_luong_kiem_ke", "sl_kiem_ke"};
constexpr std::string_view kNoteKeys[] = {"note", "notes", "ghi_chu", "ghi_chu_kiem_ke", "ly_do",
                                          "remark"};

constexpr std::array<HeaderKeys, kStocktakeSlotCount> kStocktakeSlots = {
    HeaderKeys(kSkuKeys), HeaderKeys(kNameKeys), HeaderKeys(kCountedKeys), HeaderKeys(kNoteKeys)};

// Quantities are doubles, so equality and order are tested with this tolerance: 0.1 + 0.2 against
// 0.3 counts as no difference.
constexpr double kQtyEpsilon = 1e-9;

constexpr std::array<ImportColumnKind, kStocktakeSlotCount> kStocktakeColumnKinds = {{
    {"Mã SKU", ImportCellKind::Key},
    {"Tên vật tư", ImportCellKind::Text},
    {"Tồn thực tế kiểm kê", ImportCellKind::Quantity},
    {"Ghi chú", ImportCellKind::Text},
}};

// The name goes into the preview as text, so a path without a file name or one whose bytes are not
// UTF-8 gets a fixed name instead.
std::string stocktake_file_name(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (name.empty() || !is_valid_utf8(name)) return "kiem_ke.xlsx";
    return name;
}

// Where the data is: a header row with the counted column and an item
// column, or, for a bare two- or three-column list, SKU / count / note from
// the first row. None: the file is no stocktake file.
std::optional<std::pair<HeaderLayout, std::size_t>> stocktake_layout(const ImportRows& table) {
    // Takes the front row unchecked, so the caller has to rule out an empty table first. The
    // second value of the result is the index of the first data row: 1 after a header, 0 for a
    // bare list.
    HeaderLayout header = read_header_layout(table.rows.front(), kStocktakeSlots);
    if (header.has(kCounted) && (header.has(kSku) || header.has(kName)))
        return std::pair{std::move(header), std::size_t{1}};

    const std::size_t width = max_row_width(table.rows).value_or(0);
    // Without a header the columns are known only by position, so the guess is limited to narrow
    // tables with at least two rows.
    if (width < 2 || width > 3 || table.size() < 2) return std::nullopt;
    const ImportRow& first = table.rows.front();
    const std::string first_key = first.empty() ? std::string() : import_header_key(first[0]);
    // A catalog list chosen by mistake starts with a catalog header.
    if (header_slot_for_key(first_key, kStocktakeSlots) != kNoHeaderSlot ||
        catalog_header_field(first_key) != kNoHeaderSlot)
        return std::nullopt;
    // A number in the second cell is what marks the first row as data. A row such as "AB-1", "12"
    // passes, while two unknown titles fail here and are not taken for an item.
    if (first.size() < 2 || !import_cell_number(first[1])) return std::nullopt;

    HeaderLayout positional;
    positional.columns.resize(kStocktakeSlotCount);
    positional.columns[kSku] = 0;
    positional.columns[kCounted] = 1;
    if (width == 3) positional.columns[kNote] = 2;
    return std::pair{std::move(positional), std::size_t{0}};
}

}  // namespace

// The role and sign-in checks come before the file is opened, and the catalog is loaded only once
// the sheet has given at least one entry or refused row.
Result<StocktakePreview> import_stocktake_file(const db::SharedDatabase& shared,
                                               const zarem::Actor& actor,
                                               const OnlineAccess& access,
                                               const std::filesystem::path& path) {
    ZTRY(require_stocktake_import_permission(actor));
    ZTRY(ensure_signed_in_for_import(access, kStocktakeImportLabel));
    const ImportRows table = ZTRY(read_import_rows_from_file(path));
    if (table.empty()) return fail(kStocktakeNoCountsMessage);
    auto found = stocktake_layout(table);
    if (!found) return fail(kStocktakeNoCountedColumnMessage);
    const auto& [layout, first] = *found;

    StocktakePreview preview;
    preview.file_name = stocktake_file_name(path);
    std::vector<StocktakeEntry> entries;
    // Where each entry's count was written, for a refusal after matching.
    struct CountCell {
        std::size_t row_number = 0;
        std::string text;
    };
    // Runs parallel to entries: index n in both belongs to the same item, so the two are always
    // appended or replaced together.
    std::vector<CountCell> cells_of;
    std::unordered_map<std::string, std::size_t> entry_at;
    std::unordered_map<std::string, bool> repeated;  // key -> already listed
    for (std::size_t i = first; i < table.size(); ++i) {
        const ImportRow& cells = table.rows[i];
        std::string sku = layout.cell(cells, kSku);
        std::string name = layout.cell(cells, kName);
        // A row naming no item is dropped without a trace. One that names an item but has no count
        // goes into blank_count, so an empty cell is never taken as a count of zero.
        if (is_blank(sku) && is_blank(name)) continue;
        const std::string counted = layout.cell(cells, kCounted);
        if (is_blank(counted)) {
            ++preview.blank_count;
            continue;
        }
        // Copied before sku and name are moved into the entry below, because the key and the
        // repeat report still need it.
        const std::string label = is_blank(sku) ? name : sku;
        // The quantity reader of the stock dialogs: no "5tr", no 10^15.
        const auto qty = read_quantity_field(counted, kStocktakeColumnKinds[kCounted].label, BlankField::Refused);
        if (!qty) {
            // The reader's own reason: "1e9" and "5tr" are refused for what they are.
            preview.invalid_rows.push_back({label, counted, qty.error().message, table.sheet_row(i)});
            continue;
        }
        StocktakeEntry entry{std::nullopt, std::move(sku), std::move(name), layout.cell(cells, kNote), *qty};
        CountCell cell{table.sheet_row(i), counted};
        const std::string key = ascii_lower(trim_text(label));
        // Rows "A1" 5, "B2" 3, "a1" 7 leave two entries, "a1" 7 and then "B2" 3, and "a1" is
        // listed once as repeated however often it returns. A refused row never gets this far, so
        // it does not displace an earlier valid count.
        if (auto it = entry_at.find(key); it != entry_at.end()) {
            // The later row wins; the place of the first stays.
            entries[it->second] = std::move(entry);
            cells_of[it->second] = std::move(cell);
            if (!repeated[key]) {
                repeated[key] = true;
                preview.repeated_keys.push_back(label);
            }
            continue;
        }
        entry_at.emplace(key, entries.size());
        entries.push_back(std::move(entry));
        cells_of.push_back(std::move(cell));
    }
    // When every count was refused the preview is still returned, so that the reasons reach the
    // user instead of a general message.
    if (entries.empty() && preview.invalid_rows.empty()) return fail(kStocktakeNoCountsMessage);

    const std::vector<CatalogItem> items = ZTRY(db::list_catalog_items(shared));
    // The maps hold pointers into items, which must therefore stay alive and unmodified until the
    // matching loop ends.
    std::unordered_map<std::string, const CatalogItem*> by_sku, by_name;
    for (const CatalogItem& item : items) {  // newest first; the first item for a key stays
        if (auto k = ascii_lower(trim_text(item.sku)); !k.empty()) by_sku.try_emplace(std::move(k), &item);
        if (auto k = lower_trimmed_key(item.name); !k.empty()) by_name.try_emplace(std::move(k), &item);
    }

    // Each entry leaves this loop by exactly one way: not found, refused, in conflict with
    // reserved stock, unchanged, or to be applied.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        StocktakeEntry& entry = entries[k];
        const CatalogItem* item = nullptr;
        // The SKU decides first, and the name is tried only when the SKU is blank or matches
        // nothing. The inner k is a text key that hides the loop index; the index is visible again
        // below, where cells_of needs it.
        if (auto k = ascii_lower(trim_text(entry.sku)); !k.empty())
            if (auto it = by_sku.find(k); it != by_sku.end()) item = it->second;
        if (!item)
            if (auto k = lower_trimmed_key(entry.name); !k.empty())
                if (auto it = by_name.find(k); it != by_name.end()) item = it->second;
        if (!item) {
            const std::string sku = trim_text(entry.sku);
            preview.not_found.push_back(sku.empty() ? trim_text(entry.name) : sku);
            continue;
        }
        // Pieces are counted whole: 4,5 "Cái" is a typing slip. A count equal
        // to the stock changes nothing and is left alone.
        if (entry.counted_qty != std::floor(entry.counted_qty) && unit_counts_whole(item->unit) &&
            std::fabs(entry.counted_qty - item->stock_qty) > kQtyEpsilon) {
            const std::string sku = trim_text(entry.sku);
            // Joins the refusals of the first pass at the end of the list, so invalid_rows is not
            // necessarily in sheet order.
            preview.invalid_rows.push_back(
                {sku.empty() ? trim_text(entry.name) : sku, cells_of[k].text,
                 fmt::format("{} phải là số nguyên với đơn vị \"{}\" (vd: 5).", kStocktakeColumnKinds[kCounted].label,
                             trim_text(item->unit)),
                 cells_of[k].row_number});
            continue;
        }
        // A negative reservation counts as none. With 4 reserved, a count of 3 is a conflict,
        // while a count of 4 passes because it still covers the reservation.
        const double reserved = std::max(item->reserved_qty, 0.0);
        if (reserved - entry.counted_qty > kQtyEpsilon) {
            preview.reserved_conflicts.push_back(
                {trim_text(item->sku), item->name, entry.counted_qty, reserved});
            continue;
        }
        // Signed as count minus stock: 7 counted against 10 stored gives -3.
        const double difference = entry.counted_qty - item->stock_qty;
        if (std::fabs(difference) <= kQtyEpsilon) {
            ++preview.unchanged_count;
            continue;
        }
        preview.adjustments.push_back(
            {trim_text(item->sku), item->name, item->stock_qty, entry.counted_qty, difference});
        // The id is set before the entry is copied into entries_to_apply; after the push the copy
        // would miss it. The entry keeps the SKU and name as typed, while the adjustment shows
        // those of the catalog.
        entry.catalog_item_id = item->id;
        preview.entries_to_apply.push_back(entry);
    }
    return preview;
}

// The span points at a constexpr array with static storage, so callers may keep it.
std::span<const ImportColumnKind> stocktake_column_kinds() { return kStocktakeColumnKinds; }

// Only the first kStocktakeInvalidRowsShown rows are spelled out, but the opening count covers
// them all. Two rows beyond that limit make the tail report 2.
std::string stocktake_invalid_rows_text(std::span<const StocktakeInvalidRow> rows) {
    std::string listed;
    const std::size_t shown = std::min(rows.size(), kStocktakeInvalidRowsShown);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) listed += "; ";
        const StocktakeInvalidRow& r = rows[i];
        listed += fmt::format("Dòng {} ({}): \"{}\" — {}", r.row_number, r.row_label, r.counted_text, r.message);
    }
    if (rows.size() > shown) listed += fmt::format(" … và {} dòng khác.", format_count(rows.size() - shown));
    return fmt::format("Có {} dòng số liệu không hợp lệ (sẽ bị bỏ qua): {}", format_count(rows.size()), listed);
}

}  // namespace zarem::imports
