// The XML parts of a well-formed package: the input is cut at "\x01" into
// the workbook, the shared strings and the first sheet, so the fuzzer works
// on the XML rather than on the zip structure.
#include "fuzz_support.h"
#include "utils/import_table.h"
#include "utils/zip_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    std::string_view in = fuzz::bytes_of(data, size);
    std::string parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t cut = i < 2 ? in.find('\x01') : std::string_view::npos;
        parts[i] = std::string(in.substr(0, cut));
        in = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
    }
    const auto path = fuzz::scratch_dir() / "parts.xlsx";
    std::vector<test::ZipEntrySpec> entries = {{"xl/workbook.xml", parts[0], false},
                                               {"xl/sharedStrings.xml", parts[1], false},
                                               {"xl/worksheets/sheet1.xml", parts[2], false}};
    test::write_zip(path, entries);
    auto tables = read_xlsx_sheets(path);
    fuzz::check_result(tables);
    if (tables)
        for (const auto& t : *tables)
            for (const auto& row : t.rows)
                for (const auto& cell : row)
                    if (!is_valid_utf8(cell)) fuzz::contract_broken("cell is not UTF-8", cell);
    return 0;
}
