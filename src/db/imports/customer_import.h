#pragma once
// The customer import: a workbook or CSV customer list merged into the
// customers table. Rows that repeat a stored customer (or an earlier row)
// by tax code, phone, or name and company are skipped while the file is
// read; the others are written in one transaction, either as new customers
// or, for a row without tax code and phone that names a stored customer by
// e-mail or by name and company, as an update of that customer that fills
// in what the row gives and never blanks a stored field.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "models/online_access.h"
#include "models/actor.h"
#include "db/connection.h"
#include "models/result.h"
#include "db/imports/import_access.h"
#include "utils/import_cells.h"

namespace zarem::imports {

struct CustomerImportCounts {
    std::size_t inserted = 0;
    std::size_t updated = 0;  // stored customers completed from a row
    std::size_t skipped = 0;  // duplicate rows left alone
    bool sync_requested = false;  // something was written
    // Rows with a cell the field readers refuse: not written, each named.
    std::vector<ImportRefusal> refused;
    bool operator==(const CustomerImportCounts&) const = default;
};

// What each column holds, by slot.
std::span<const ImportColumnKind> customer_column_kinds();

// The notification of a finished import: "Đã nhập 2 khách hàng mới, cập
// nhật 1 khách hàng (bỏ qua 3 hồ sơ trùng)." and its variants.
std::string customer_import_summary_text(const CustomerImportCounts& counts);

// Checks the role (customer import) and the Online sign-in, reads the file,
// and writes the rows that pass in one BEGIN IMMEDIATE transaction: all of
// them or none. The responsible-sales column is taken only from roles that
// may reassign customers.
Result<CustomerImportCounts> import_customers_file(const db::SharedDatabase& shared,
                                                   const zarem::Actor& actor,
                                                   const OnlineAccess& access,
                                                   const std::filesystem::path& path,
                                                   ImportRun run = ImportRun::Write);

}  // namespace zarem::imports
