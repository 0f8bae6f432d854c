#pragma once
// Every importer of the program with the columns it reads and what each
// column holds. The import guard test walks this list: it sends the same
// bad cells through every column of a known kind and fails on an importer
// or a column without one, and on an importer source file missing here.
#include <span>
#include <string_view>

#include "utils/import_cells.h"

namespace zarem::imports {

struct ImporterColumns {
    std::string_view name;    // "catalog", "supplier", …
    std::string_view source;  // its source file under src/, e.g. "db/imports/catalog_import.cpp"
    std::string_view entry;   // the function a screen calls to read a table with it
    std::span<const ImportColumnKind> columns;
};

std::span<const ImporterColumns> importer_registry();

}  // namespace zarem::imports
