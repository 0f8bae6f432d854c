#pragma once
// The supplier import: a workbook or CSV list of suppliers added in one
// transaction. It only ever inserts; a row that repeats a supplier already
// stored (or an earlier row of the file) by tax code, phone, or name and
// company is skipped, and so is a row without a name and a company.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "models/online_access.h"
#include "models/actor.h"
#include "db/connection.h"
#include "models/result.h"

namespace zarem::imports {

struct SupplierImportCounts {
    std::size_t inserted = 0;
    std::size_t skipped = 0;  // duplicates, and rows with neither name nor company
    bool sync_requested = false;  // something was written
    bool operator==(const SupplierImportCounts&) const = default;
};

// The default VAT cell: trailing "%" ignored; blank or unreadable 10; a
// whole number clamped to 0..100; a decimal (comma or point) rounded half
// away from zero, then clamped.
std::int32_t supplier_vat_cell_percent(std::string_view cell);

// Checks the role (supplier editing) and the Online sign-in, reads the file
// and inserts its new suppliers in one BEGIN IMMEDIATE transaction: a
// database failure on any row leaves none of them written.
Result<SupplierImportCounts> import_suppliers_file(const db::SharedDatabase& shared,
                                                   const zarem::Actor& actor,
                                                   const OnlineAccess& access,
                                                   const std::filesystem::path& path);

}  // namespace zarem::imports
