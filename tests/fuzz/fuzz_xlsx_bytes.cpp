// Whole workbook files: the zip package reader and everything behind it.
#include "fuzz_support.h"
#include "utils/import_files.h"
#include "utils/import_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    const auto path = fuzz::write_scratch("input.xlsx", fuzz::bytes_of(data, size));
    auto tables = read_import_table_file(path);
    fuzz::check_result(tables);
    if (tables)
        for (const auto& t : *tables) {
            // The test is strict, so a table holding exactly kXlsxMaxRows rows passes and one more
            // row breaks the contract.
            if (t.rows.size() > kXlsxMaxRows) fuzz::contract_broken("row cap", t.source_name);
            for (const auto& row : t.rows)
                if (row.size() > kXlsxMaxColumns) fuzz::contract_broken("column cap", t.source_name);
        }
    // Reads the same scratch file again through the import row reader, even when the table reader
    // above refused it, so both entry points see each input.
    fuzz::check_result(imports::read_import_rows_from_file(path));
    return 0;
}
