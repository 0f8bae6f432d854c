#pragma once
// The reading layer shared by the spreadsheet imports (catalog items,
// suppliers, customers, stocktake counts): a chosen file becomes a table of
// cell texts, header cells fold into header keys, and the cell rules for
// amounts, quantities, tax codes and phone numbers live here so every import
// reads a cell the same way. Cells our own list export wrote behind ="…" or
// an apostrophe read back as they were.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/result.h"

namespace zarem::imports {

using ImportRow = std::vector<std::string>;

// Rows of cell texts (UTF-8), in file order, never a blank row: a row whose
// every cell is empty after trimming is dropped while reading. Rows may
// differ in length. `sheet_rows[i]` is the number a spreadsheet program
// shows for rows[i] (first row 1), so messages stay true when blank rows
// were dropped.
struct ImportRows {
    std::vector<ImportRow> rows;
    std::vector<std::size_t> sheet_rows;
    // More rows or cells than the CSV reader keeps (kCsvMaxRows,
    // kCsvMaxCells) were in the text; the rows past them were not read.
    bool row_limit_reached = false;

    bool empty() const { return rows.empty(); }
    std::size_t size() const { return rows.size(); }
    // The spreadsheet number of rows[i]; i + 1 when none was recorded.
    std::size_t sheet_row(std::size_t i) const {
        return i < sheet_rows.size() ? sheet_rows[i] : i + 1;
    }
};

// A CSV file is read whole into memory; beyond this it is refused.
inline constexpr std::uint64_t kCsvMaxBytes = 32ull * 1024 * 1024;
inline constexpr const char* kCsvTooLargeMessage = "Tệp CSV quá lớn (vượt giới hạn 32 MB).";
inline constexpr const char* kCsvNotUtf8Message =
    "Tệp CSV không đúng bảng mã UTF-8. Vui lòng lưu tệp ở định dạng CSV UTF-8.";
// Our workbook reader stops at kXlsxMaxRows rows per sheet; a sheet that
// reaches it may have lost rows, and importing part of a list would look
// like success.
inline constexpr const char* kXlsxTooManyRowsMessage =
    "Trang tính Excel có từ 10.000 dòng trở lên, vượt giới hạn đọc của tệp .xlsx. Vui lòng chia "
    "nhỏ tệp hoặc lưu ở định dạng CSV UTF-8.";

// A CSV file is read up to 200,000 rows that are not blank, 4,000,000 cells
// in all and 64 cells a row (the workbook reader's column cap): enough for
// the largest list an import takes, while 32 MB of short lines cannot become
// millions of rows in memory. A longer file is refused rather than imported
// in part.
inline constexpr std::size_t kCsvMaxRows = 200'000;
inline constexpr std::size_t kCsvMaxCells = 4'000'000;
inline constexpr const char* kCsvTooManyRowsMessage =
    "Tệp CSV quá lớn để nhập (hơn 200.000 dòng hoặc 4.000.000 ô dữ liệu). Vui lòng chia nhỏ tệp.";

// A workbook by extension (xlsx, xlsm) or by the zip signature whatever the
// name; an old .xls workbook gets the workbook reader's refusal; anything
// else is CSV text. A workbook gives its first sheet holding a non-blank
// cell (none: no rows).
Result<ImportRows> read_import_rows_from_file(const std::filesystem::path& path);

// CSV decoding: UTF-8 with or without byte order mark, UTF-16 LE/BE behind
// their byte order mark; anything else must be valid UTF-8. Leading U+FEFF
// marks are removed.
Result<std::string> decode_csv_bytes(std::string bytes);
// Rows of decoded CSV text: an optional "sep=" first line names the
// separator, otherwise it is guessed (`guess_csv_separator`). At most
// kCsvMaxRows rows and kCsvMaxCells cells, at most kXlsxMaxColumns a row.
ImportRows parse_csv_text(std::string_view text);
// The separator of the first line that holds a tab, comma or semicolon
// outside double quotes: ";" when semicolons outnumber commas and are at
// least as many as tabs, a tab when tabs outnumber both, else ",".
char guess_csv_separator(std::string_view text);

// Trimmed; ="…" unwrapped (and trimmed again); an apostrophe that guards a
// leading tab, CR, +, -, = or @ removed.
std::string clean_import_cell(std::string_view text);

// The cleaned text of column `column` of `row` when the slot is present and
// the row is long enough; "" otherwise.
std::string import_row_cell(const ImportRow& row, bool present, std::size_t column);
std::string import_row_cell(const ImportRow& row, std::optional<std::size_t> column);

// The quantity the user wrote, as the quantity box reads it, or none for a
// blank or refused cell. Amounts and every value an import stores are read
// with the field readers (utils/field_input.h) so a refusal can name its row.
std::optional<double> import_cell_number(std::string_view text);

// Matching keys: the compact key (tax codes, e-mail) drops every white
// space; the phone key drops blanks, brackets, dashes, dots and no-break
// spaces. Both are trimmed and lower-cased.
std::string compact_import_key(std::string_view text);
std::string phone_import_key(std::string_view text);
// Full Unicode lower case of the trimmed text (the name and SKU keys).
std::string lower_trimmed_key(std::string_view text);

// Length of the longest row; none for a table without rows.
std::optional<std::size_t> max_row_width(std::span<const ImportRow> rows);

// ---------------------------------------------------------------------------
// Header rows

// The header key of a header cell: cleaned, then folded like a custom
// column label ("Mã SKU" -> ma_sku). A cell blank after cleaning gives "",
// which selects no slot.
std::string import_header_key(std::string_view cell);

// One slot's accepted header keys; a table lists the slots in lookup order.
using HeaderKeys = std::span<const std::string_view>;
inline constexpr std::uint8_t kNoHeaderSlot = 255;
// The first slot whose keys hold `key` exactly; kNoHeaderSlot for "" or an
// unlisted key.
std::uint8_t header_slot_for_key(std::string_view key, std::span<const HeaderKeys> slots);

// The columns a header row gives the slots: the leftmost column that
// selects a slot takes it; `recognised` counts every cell that selects a
// slot, repeats included.
struct HeaderLayout {
    std::vector<std::optional<std::size_t>> columns;  // one per slot
    std::size_t recognised = 0;

    bool has(std::size_t slot) const { return slot < columns.size() && columns[slot].has_value(); }
    std::optional<std::size_t> column(std::size_t slot) const {
        return slot < columns.size() ? columns[slot] : std::nullopt;
    }
    // The cleaned cell of the slot in `row` ("" when absent or short).
    std::string cell(const ImportRow& row, std::size_t slot) const {
        return import_row_cell(row, column(slot));
    }
};
HeaderLayout read_header_layout(const ImportRow& header, std::span<const HeaderKeys> slots);
// Every slot i at column i (the positional form of a file without header).
HeaderLayout positional_layout(std::size_t slot_count);

}  // namespace zarem::imports
