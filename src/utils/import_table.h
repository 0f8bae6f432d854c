#pragma once
// Tables read from files the user picks for import: Excel workbooks (.xlsx,
// .xlsm) through our own reader of the package, and CSV or other text files
// through the pasted-table parser. The result is a plain grid of trimmed cell
// texts; what the columns mean is decided by each import.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/result.h"

namespace zarem {

struct ImportTable {
    // Worksheet name, file name without its last extension, or "Clipboard".
    std::string source_name;
    // Row i of a worksheet is the sheet's row i + 1, cell j is column j (A = 0).
    std::vector<std::vector<std::string>> rows;
    // A worksheet that met the reader's row cap: it holds kXlsxMaxRows rows,
    // has more row elements than that, or has a row with text numbered beyond
    // it. Rows may be missing, so an import must not take the table as whole.
    bool row_limit_reached = false;

    bool operator==(const ImportTable&) const = default;
};

// Fixed limits of the workbook reader. An import file comes from outside and
// may be a compression bomb or a huge export.
inline constexpr std::size_t kXlsxMaxSheets = 32;
inline constexpr std::size_t kXlsxMaxRows = 10'000;
inline constexpr std::size_t kXlsxMaxColumns = 64;
inline constexpr std::uint64_t kXlsxMaxEntryBytes = 32ull * 1024 * 1024;
// Beyond the per-entry limit: all entries of one workbook together, and the
// number of shared strings kept in memory.
inline constexpr std::uint64_t kXlsxMaxTotalBytes = 128ull * 1024 * 1024;
inline constexpr std::size_t kXlsxMaxSharedStrings = 1'000'000;
// What is built from the XML: one cell keeps at most as many characters as a
// spreadsheet cell can hold (the rest is cut), and the cell text of one file
// together is refused above 128 MiB, counted as the cells are made.
inline constexpr std::size_t kXlsxMaxCellChars = 32'767;
inline constexpr std::uint64_t kImportMaxTextBytes = 128ull * 1024 * 1024;
inline constexpr const char* kXlsxTooMuchTextMessage =
    "Tệp Excel vượt giới hạn đọc an toàn (tổng văn bản của các ô vượt 128 MB).";

// A CSV file may name its separator on a first line "sep=;" (as Excel writes
// it): "sep=" in any case with a tab, comma or semicolon, blanks before it or
// after the separator allowed. The separator and the offset where the data
// starts (after that line's end); none when the first line is no such line.
struct CsvSeparatorLine {
    char separator = ',';
    std::size_t data_start = 0;
};
std::optional<CsvSeparatorLine> csv_separator_line(std::string_view text);

// Chooses the reader by extension and signature: the old .xls format is
// refused, a zip package (whatever its name) or a .xlsx/.xlsm file is read as
// a workbook, anything else as text. A text file gives exactly one table.
Result<std::vector<ImportTable>> read_import_table_file(const std::filesystem::path& path);

// Every worksheet that holds data, in workbook order (at most 32 examined).
Result<std::vector<ImportTable>> read_xlsx_sheets(const std::filesystem::path& path);

// An opened zip package. Entries are looked up by exact name.
class ZipPackage {
public:
    virtual ~ZipPackage() = default;
    // Bytes inflated so far from this package (for the whole-workbook limit).
    virtual std::uint64_t inflated_bytes() const = 0;
};

// Opens the package's central directory. The error's message is the reason
// only (callers wrap it in their own Vietnamese message).
Result<std::unique_ptr<ZipPackage>> open_zip_package(const std::filesystem::path& path);

// None when the package has no such entry; otherwise the entry's text, which
// must be UTF-8. Refuses entries declared or inflating above 32 MiB.
Result<std::optional<std::string>> read_zip_entry_text(ZipPackage& package, std::string_view name);

// The text of a spreadsheet's stored number in a form the number readers read
// back as the same value: 12.0 -> 12, 0.30000000000000004 -> 0.3,
// 1.234 -> 1.2340 (so that the thousands rule does not read 1234).
std::string normalize_number_cell_text(std::string_view text);

// Spreadsheet name of a zero-based column: 0 -> A, 25 -> Z, 26 -> AA.
std::string spreadsheet_column_letters(std::uint64_t index);

}  // namespace zarem
