#pragma once
// Writing list tables as CSV for spreadsheet users: UTF-8 with a byte-order
// mark (so Excel picks the encoding), "," between cells, CR LF line ends,
// and cells that a spreadsheet would run as a formula put behind an
// apostrophe. Reading CSV belongs to the import tables (utils/import_table).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "models/result.h"

namespace zarem {

// One cell: "'" in front of a text starting with =, +, -, @, TAB or CR (the
// import removes it again), then double quotes around a text holding ",",
// ";", TAB, a double quote, LF or CR or beginning or ending with a blank,
// with inner double quotes doubled.
std::string escape_csv_cell(std::string_view text);

// The whole file: BOM, the header line, then each row with its own cells
// (however many); every line ends with CR LF.
std::string build_csv_text(const std::vector<std::string>& headers,
                           const std::vector<std::vector<std::string>>& rows);

// Writes the file at once through a temporary file and a rename, so an
// existing file is replaced whole or left as it was. Creates the folder.
Status write_csv_file(const std::filesystem::path& path, const std::vector<std::string>& headers,
                      const std::vector<std::vector<std::string>>& rows);

}  // namespace zarem
