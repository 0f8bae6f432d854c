#pragma once
// The catalog import: a workbook or CSV list of items merged into
// catalog_items in one transaction. Rows are matched by SKU (rows without
// SKU by name); a matched item changes only in the columns the file has, a
// new item is inserted with its opening stock as an 'in' movement, and the
// open order lines waiting for it receive that stock at once.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "models/online_access.h"
#include "models/actor.h"
#include "db/connection.h"
#include "models/records.h"
#include "models/result.h"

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
    bool operator==(const CatalogImportCounts&) const = default;
};

// Checks the role (catalog editing) and the Online sign-in, reads the file
// and writes every row in one BEGIN IMMEDIATE transaction: all rows or none.
// A file without rows gives zero counts without touching the database.
Result<CatalogImportCounts> import_catalog_file(const db::SharedDatabase& shared,
                                                const zarem::Actor& actor,
                                                const OnlineAccess& access,
                                                const std::filesystem::path& path);

}  // namespace zarem::imports
