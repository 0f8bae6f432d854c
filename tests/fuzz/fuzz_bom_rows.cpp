// A pasted bill of materials: the column detection and the line reader on
// the rows of the pasted table.
#include "fuzz_support.h"
#include "utils/bom_importer.h"
#include "utils/pasted_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    const ImportTable table = parse_pasted_table_text(utf8_lossy(fuzz::bytes_of(data, size)));
    const BomColumnMapping mapping = detect_bom_column_mapping(table.rows);
    const BomParseResult result = parse_bom_lines(table.rows, mapping, {});
    for (const auto& e : result.errors) {
        if (!is_valid_utf8(e.message) || !fuzz::has_non_ascii(e.message)) fuzz::contract_broken("row error", e.message);
        if (e.message.size() > 1024) fuzz::contract_broken("row error too long", e.message);
    }
    return 0;
}
