#pragma once
// The stocktake import: a filled stocktake template (SKU or name, counted
// quantity, note) compared with the catalog. It changes nothing: the
// preview lists the adjustments the inventory view applies once the user
// confirms, and everything it could not use.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "models/online_access.h"
#include "models/actor.h"
#include "db/connection.h"
#include "models/result.h"
#include "utils/import_cells.h"

namespace zarem::imports {

inline constexpr const char* kStocktakeNoCountedColumnMessage =
    "Tệp bảng tính không có cột 'Tồn thực tế kiểm kê' (CountedQty) hợp lệ. Vui lòng dùng đúng File "
    "mẫu kiểm kê kho (.xlsx) (không tải nhầm tệp Danh mục vật tư).";
inline constexpr const char* kStocktakeNoCountsMessage =
    "Tệp Excel không có dòng nào điền cột \"Tồn thực tế kiểm kê\".";

struct StocktakeEntry {
    std::optional<std::int64_t> catalog_item_id;  // set once matched
    std::string sku;
    std::string name;
    std::string note;
    double counted_qty = 0.0;
    bool operator==(const StocktakeEntry&) const = default;
};

struct StocktakeAdjustment {
    std::string sku;   // the catalog item's, trimmed
    std::string name;  // the catalog item's
    double system_qty = 0.0;
    double counted_qty = 0.0;
    double difference = 0.0;  // counted - system
    bool operator==(const StocktakeAdjustment&) const = default;
};

// A count below what open orders hold on the shelf: not applied.
struct StocktakeReservedConflict {
    std::string sku;
    std::string name;
    double counted_qty = 0.0;
    double reserved_qty = 0.0;
    bool operator==(const StocktakeReservedConflict&) const = default;
};

struct StocktakeInvalidRow {
    std::string row_label;     // the SKU cell, or the name cell without SKU
    std::string counted_text;  // the counted cell as written
    std::string message;
    std::size_t row_number = 0;  // as the spreadsheet shows it, first row 1
    bool operator==(const StocktakeInvalidRow&) const = default;
};

struct StocktakePreview {
    std::string file_name;
    std::vector<StocktakeAdjustment> adjustments;
    std::vector<std::string> not_found;  // keys of the file the catalog lacks
    std::vector<StocktakeReservedConflict> reserved_conflicts;
    std::vector<StocktakeInvalidRow> invalid_rows;
    std::vector<std::string> repeated_keys;  // keys written more than once (the last row counts)
    std::vector<StocktakeEntry> entries_to_apply;  // one per adjustment, same order
    std::size_t unchanged_count = 0;  // counts equal to the stock
    std::size_t blank_count = 0;      // rows with an empty counted cell
};

// How many refused rows the preview names before "… và {} dòng khác.".
inline constexpr std::size_t kStocktakeInvalidRowsShown = 5;
// "Có {} dòng số liệu không hợp lệ (sẽ bị bỏ qua): Dòng 5 (A): "1e9" — …",
// the first rows named with their reasons and the rest counted.
std::string stocktake_invalid_rows_text(std::span<const StocktakeInvalidRow> rows);

// What each column holds: SKU, name, counted quantity, note.
std::span<const ImportColumnKind> stocktake_column_kinds();

// Checks the role (stocktake) and the Online sign-in, reads the file and
// compares it with the catalog. Writes nothing.
Result<StocktakePreview> import_stocktake_file(const db::SharedDatabase& shared,
                                               const zarem::Actor& actor,
                                               const OnlineAccess& access,
                                               const std::filesystem::path& path);

}  // namespace zarem::imports
