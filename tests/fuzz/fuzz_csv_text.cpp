// CSV files as bytes: UTF-8 with or without a mark, UTF-16 behind its mark,
// the "sep=" line, quotes and line breaks.
#include "fuzz_support.h"
#include "utils/import_files.h"
#include "utils/import_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    auto text = imports::decode_csv_bytes(std::string(fuzz::bytes_of(data, size)));
    fuzz::check_result(text);
    if (!text) return 0;
    if (!is_valid_utf8(*text)) fuzz::contract_broken("decoded text is not UTF-8", *text);
    const imports::ImportRows rows = imports::parse_csv_text(*text);
    if (rows.rows.size() > imports::kCsvMaxRows || rows.rows.size() != rows.sheet_rows.size())
        fuzz::contract_broken("row cap", "");
    for (const auto& row : rows.rows)
        if (row.size() > kXlsxMaxColumns) fuzz::contract_broken("column cap", "");
    return 0;
}
