#pragma once
// Tables pasted by users: a range copied from a spreadsheet (tabs), a CSV or
// semicolon export, or a plain list typed in a chat ("Ống PPR 20 - 50 cây").
#include <optional>
#include <string_view>

#include "utils/import_table.h"

namespace zarem {

inline constexpr std::size_t kPastedMaxLines = 10'000;
inline constexpr std::size_t kPastedMaxCells = 64;
inline constexpr std::size_t kPastedSeparatorSampleLines = 40;
// The import layer's size rule: text past 32 MiB is not read.
inline constexpr std::size_t kPastedMaxBytes = 32ull * 1024 * 1024;

// Never fails: an empty or blank text gives a table without rows. The table is
// named "Clipboard". Table mode gives rows of 1 to 64 trimmed cells; list mode
// gives rows of (name, unit, quantity) or of the one unreadable line.
ImportTable parse_pasted_table_text(std::string_view text);

// The same parser with the separator already known (a CSV file's "sep=" line),
// so no guess is made and list mode never applies.
ImportTable parse_table_text_with_separator(std::string_view text, char separator);

// True for the 39 unit words (cai, bo, m, kg, cuon, pcs, set ...), compared
// exactly on folded text.
bool bom_unit_alias(std::string_view folded);

}  // namespace zarem
