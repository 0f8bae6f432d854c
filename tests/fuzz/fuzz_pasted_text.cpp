// Text pasted from a spreadsheet or a chat.
#include "fuzz_support.h"
#include "utils/pasted_table.h"

// Each input goes through both parsers, with the semicolon as the second one's separator, so the
// line and cell caps must hold on either path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    // Raw bytes are turned into valid UTF-8 first.
    const std::string text = utf8_lossy(fuzz::bytes_of(data, size));
    for (const ImportTable& t : {parse_pasted_table_text(text), parse_table_text_with_separator(text, ';')}) {
        if (t.rows.size() > kPastedMaxLines) fuzz::contract_broken("line cap", "");
        for (const auto& row : t.rows)
            if (row.size() > kPastedMaxCells) fuzz::contract_broken("cell cap", "");
    }
    return 0;
}
