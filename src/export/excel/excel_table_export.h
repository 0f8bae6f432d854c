#pragma once
// Lists (catalog, customers, suppliers, their import templates, the
// stocktake template) exported as one plain styled sheet, or as CSV when the
// chosen file is not a workbook. Cells are typed by their column's kind,
// never guessed from the text alone.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "models/result.h"

namespace zarem::excel {

enum class ExportColumnKind : std::uint8_t { Text = 0, Integer = 1, Quantity = 2 };

// The kind of a column: Text beyond the end of the list.
ExportColumnKind export_column_kind_at(const std::vector<ExportColumnKind>& kinds, std::size_t column);

// True for the extensions "xlsx" and "xlsm" in any ASCII case.
bool is_xlsx_path(const std::filesystem::path& path);

// Writes a workbook for an .xlsx/.xlsm path, else CSV. The workbook is
// streamed (constant memory), so long lists cost little memory.
Status export_table_xlsx(const std::filesystem::path& path, std::string_view sheet_name,
                         const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                         const std::vector<ExportColumnKind>& kinds);

}  // namespace zarem::excel
