#pragma once
// The catalog import: a workbook or CSV list of items merged into
// catalog_items in one transaction. Rows are matched by SKU (rows without
// SKU by name); a matched item changes only in the columns the file has, a
// new item is inserted with its opening stock as an 'in' movement, and the
// open order lines waiting for it receive that stock at once.
// The file is first read into a preview that writes nothing: every price and
// quantity cell goes through the form's field readers, and a row with a cell
// they refuse, or repeating an earlier row's SKU, is named and left out.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/online_access.h"
#include "models/actor.h"
#include "db/connection.h"
#include "models/records.h"
#include "models/result.h"
#include "utils/import_cells.h"

namespace zarem::imports {

// Header slots of a catalog file (`catalog_header_field`).
enum CatalogSlot : std::uint8_t {
    kCatalogSku = 0,
    kCatalogName = 1,
    kCatalogCategory = 2,
    kCatalogUnit = 3,
    kCatalogCost = 4,
    kCatalogSell = 5,
    kCatalogDescription = 6,
    kCatalogCustomFields = 7,
    kCatalogFloor = 8,
    kCatalogOpeningStock = 9,
    kCatalogMinStock = 10,
    kCatalogSerial = 11,
    kCatalogBinLocation = 12,
    kCatalogSlotCount = 13,
};

// The slot of a header key, or 255 for "" and keys no slot lists.
std::uint8_t catalog_header_field(std::string_view header_key);

// What each slot holds, by slot, with the template's column name.
std::span<const ImportColumnKind> catalog_column_kinds();

// The attribute cell: a JSON object of texts, or "key: value" pieces
// separated by "|" or line breaks; keys folded like custom column labels, blank keys and
// values left out, a later key replacing an earlier one.
CustomFieldValues parse_catalog_custom_fields(std::string_view cell);

struct CatalogImportCounts {
    std::size_t inserted = 0;
    std::size_t updated = 0;
    std::size_t skipped = 0;  // rows without a name that matched no item
    // Something was written: the caller asks the cloud for a sync.
    bool sync_requested = false;
    std::size_t refused = 0;  // rows the preview refused, left out
    bool operator==(const CatalogImportCounts&) const = default;
};

// One row the preview accepted, its cells read.
struct CatalogImportRow {
    std::string sku;
    std::string name;
    std::string category;
    std::string unit;  // as read; blank keeps a stored unit and gives new items "Cái"
    std::int64_t cost = 0;
    std::int64_t sell = 0;
    std::int64_t floor = 0;
    double opening_stock = 0.0;
    double min_stock = 0.0;
    bool serial = false;
    std::string bin_location;
    std::string description;
    std::string custom_json;  // "{}" when empty
    std::size_t row_number = 0;
};

struct CatalogImportPreview {
    std::string file_name;
    std::vector<CatalogImportRow> rows;      // accepted, in file order
    std::vector<bool> columns;               // by slot: the file has the column
    std::vector<ImportRefusal> refused;      // rows left out, each with its reason
    std::vector<ImportRefusal> notes;        // imported, but worth a word (a price under the floor)
    std::size_t refused_rows = 0;            // rows with at least one refusal
    // What applying would do with the catalog as it was read.
    std::size_t to_insert = 0;
    std::size_t to_update = 0;
    std::size_t to_skip = 0;
};

// Checks the role (catalog editing) and the Online sign-in, reads the file
// and compares it with the catalog. Writes nothing.
Result<CatalogImportPreview> preview_catalog_file(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                  const OnlineAccess& access, const std::filesystem::path& path);

// Checks the role and the sign-in again (either may have changed while the
// preview was open) and writes the accepted rows in one BEGIN IMMEDIATE
// transaction: all of them or none.
Result<CatalogImportCounts> apply_catalog_import(const db::SharedDatabase& shared, const zarem::Actor& actor,
                                                 const OnlineAccess& access, const CatalogImportPreview& preview);

// The preview and its apply in one call (no one to confirm). A file without
// rows gives zero counts without touching the database.
Result<CatalogImportCounts> import_catalog_file(const db::SharedDatabase& shared,
                                                const zarem::Actor& actor,
                                                const OnlineAccess& access,
                                                const std::filesystem::path& path);

}  // namespace zarem::imports
