#pragma once
// The supplier import: a workbook or CSV list of suppliers added in one
// transaction. It only ever inserts; a row that repeats a supplier already
// stored (or an earlier row of the file) by tax code, phone, or name and
// company is skipped, and so is a row without a name and a company.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "models/online_access.h"
#include "models/actor.h"
#include "db/connection.h"
#include "models/result.h"
#include "db/imports/import_access.h"
#include "utils/import_cells.h"

namespace zarem::imports {

struct SupplierImportCounts {
    std::size_t inserted = 0;
    std::size_t skipped = 0;  // duplicates, and rows with neither name nor company
    bool sync_requested = false;  // something was written
    // Rows with a cell the field readers refuse (tax code, phone, bank
    // account, BIN, VAT): not written, each named.
    std::vector<ImportRefusal> refused;
    bool operator==(const SupplierImportCounts&) const = default;
};

// The default VAT cell: trailing "%" ignored; blank 10; a whole rate 0..100;
// anything else (a fraction, a word, a rate outside 0..100) refused, never
// rounded or clamped to a rate nobody wrote.
Result<std::int32_t> read_supplier_vat_cell(std::string_view cell);

// What each column holds, by slot.
std::span<const ImportColumnKind> supplier_column_kinds();

// Checks the role (supplier editing) and the Online sign-in, reads the file
// and inserts its new suppliers in one BEGIN IMMEDIATE transaction: a
// database failure on any row leaves none of them written.
Result<SupplierImportCounts> import_suppliers_file(const db::SharedDatabase& shared,
                                                   const zarem::Actor& actor,
                                                   const OnlineAccess& access,
                                                   const std::filesystem::path& path,
                                                   ImportRun run = ImportRun::Write);

}  // namespace zarem::imports
