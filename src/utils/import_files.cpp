/*
 * Turns a chosen spreadsheet or CSV file into rows of cell texts with their spreadsheet row
 * numbers, and supplies the cell, key and header rules applied to those rows.
 * read_import_rows_from_file sends a workbook through read_import_table_file and keeps the first
 * sheet with content; another file is read whole, decoded to UTF-8 and split by parse_csv_text. A
 * header row goes through read_header_layout, which folds its cells into keys and records the
 * column found for a slot. No state is kept between calls, and a file past a size, row or cell cap
 * is refused instead of being cut short.
 */
#include "utils/import_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "utils/import_table.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/utf8_check.h"

namespace zarem::imports {
namespace fs = std::filesystem;

namespace {

// The workbook reader's answer for a package whose sheets hold nothing; for
// an import that is simply a file without rows.
constexpr std::string_view kWorkbookWithoutDataMessage =
    "Tệp Excel không có dữ liệu ở bất kỳ trang tính (Sheet) nào.";

bool ascii_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Blank after trimming, without building a string for the common ASCII case.
bool is_blank_cell(std::string_view cell) {
    for (unsigned char c : cell) {
        if (c >= 0x80) return is_blank(cell);
        if (!ascii_space(c)) return false;
    }
    return true;
}

// A row without cells counts as blank too, since all_of holds for an empty range; read_rows relies
// on this to drop the empty rows that stand for gaps in a sheet.
bool is_blank_row(const ImportRow& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& c) { return is_blank_cell(c); });
}

std::string lowered_extension(const fs::path& path) {
    std::string e = path.filename().extension().string();
    if (e.empty()) return {};
    e.erase(0, 1);
    if (!is_valid_utf8(e)) return {};
    return ascii_lower(trim_text(e));
}

std::string os_error_text(int err) { return std::strerror(err); }

Result<std::string> read_csv_file_bytes(const fs::path& path) {
    auto read_fail = [&](int err) {
        return fail(fmt::format("Không thể đọc tệp CSV {}: {}", path.string(), os_error_text(err)));
    };
    // A failed size query is no error here: a source without a size skips the early refusal and
    // the reserve, and the check inside the read loop takes over.
    std::error_code ec;
    const auto declared = fs::file_size(path, ec);
    if (!ec && declared > kCsvMaxBytes) return fail(kCsvTooLargeMessage);

    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return read_fail(errno);
    std::string bytes;
    if (!ec) bytes.reserve(static_cast<std::size_t>(declared));
    char buf[64 * 1024];
    std::size_t n = 0;
    bool too_large = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.append(buf, n);
        // The size seen before opening may be stale (a file still being
        // written, a pipe): the limit holds for what is actually read.
        if (bytes.size() > kCsvMaxBytes) {
            too_large = true;
            break;
        }
    }
    const bool failed = !too_large && std::ferror(f) != 0;
    // Saved before fclose, which may overwrite errno, so that read_fail names the failure of the
    // read itself.
    const int err = errno;
    std::fclose(f);
    if (too_large) return fail(kCsvTooLargeMessage);
    if (failed) return read_fail(err);
    return bytes;
}

void append_utf16_text(std::string& out, std::string_view bytes, bool little_endian) {
    const std::size_t units = bytes.size() / 2;  // a trailing odd byte is ignored
    auto unit_at = [&](std::size_t i) -> char32_t {
        auto b0 = static_cast<unsigned char>(bytes[2 * i]);
        auto b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
        return little_endian ? (char32_t(b1) << 8 | b0) : (char32_t(b0) << 8 | b1);
    };
    out.reserve(out.size() + units * 2);
    // A high surrogate followed by a low one forms one character: 0xD83D, 0xDE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, and the extra ++i steps over the second unit. A surrogate
    // without its partner becomes U+FFFD, and the unit after it is still read on its own.
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = unit_at(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            char32_t low = unit_at(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;  // unpaired surrogate
        append_utf8(out, u);
    }
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

void drop_one_bom(std::string& text) {
    if (std::string_view(text).starts_with(kUtf8Bom)) text.erase(0, kUtf8Bom.size());
}

// A one-pass state machine over the bytes. Inside quotes, separators and line breaks are cell
// text; after the closing quote further characters are simply appended, so "ab"c reads as abc.
// Testing single bytes is enough in UTF-8, because separators, quotes and line breaks are ASCII
// and do not occur inside a multi-byte character.
ImportRows parse_with_separator(std::string_view text, char sep) {
    ImportRows out;
    enum class State { FieldStart, Unquoted, Quoted, AfterQuote };
    State state = State::FieldStart;
    ImportRow row;
    std::string field;
    bool line_has_chars = false;
    std::size_t sheet_row = 1;

    // Cells past the column cap are read over and dropped, as the workbook
    // and paste readers do; a row past the row or cell cap ends the reading.
    std::size_t cells = 0;
    auto end_field = [&] {
        if (row.size() < kXlsxMaxColumns) row.push_back(std::move(field));
        field.clear();
        state = State::FieldStart;
    };
    auto end_row = [&] {
        // A line without a character yields no row but still advances sheet_row; a line of
        // separators alone does build a row, which is_blank_row then drops.
        if (line_has_chars) {
            end_field();
            if (!is_blank_row(row)) {
                cells += row.size();
                // Tested before the row is stored: 200,000 rows are kept, and the next non-blank
                // row sets the flag, which ends the main loop. Blank rows count toward neither
                // cap.
                if (out.rows.size() >= kCsvMaxRows || cells > kCsvMaxCells) {
                    out.row_limit_reached = true;
                } else {
                    out.rows.push_back(std::move(row));
                    out.sheet_rows.push_back(sheet_row);
                }
            }
        }
        row.clear();
        field.clear();
        state = State::FieldStart;
        line_has_chars = false;
        ++sheet_row;
    };

    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n && !out.row_limit_reached; ++i) {
        const char c = text[i];
        if (state == State::Quoted) {
            if (c == '"') {
                if (i + 1 < n && text[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    state = State::AfterQuote;
                }
            } else if (c == '\r') {
                if (i + 1 < n && text[i + 1] == '\n') ++i;
                field.push_back('\n');
            } else {
                field.push_back(c);
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            end_row();
            continue;
        }
        line_has_chars = true;
        if (c == sep) {
            end_field();
            continue;
        }
        if (c == '"' && state == State::FieldStart) {
            // Blanks before an opening quote belong to no cell text.
            field.clear();
            state = State::Quoted;
            continue;
        }
        field.push_back(c);
        // Blanks leave the state at FieldStart, so in a, "b" the quote still opens a quoted cell.
        // Another character ends that chance, and a later quote is kept as text, as in 5"x3.
        if (state == State::FieldStart && c != ' ') state = State::Unquoted;
    }
    if (line_has_chars && !out.row_limit_reached) end_row();
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Files

Result<std::string> decode_csv_bytes(std::string bytes) {
    std::string_view view(bytes);
    // UTF-16 is recognised by its mark alone and has to be tested before the UTF-8 check, which
    // would refuse it: 0xFF and 0xFE do not occur in valid UTF-8.
    if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
        std::string text;
        append_utf16_text(text, view.substr(2), view[0] == '\xFF');
        drop_one_bom(text);
        return text;
    }
    // UTF-8 is decoded in place: the file's bytes become the text.
    const bool marked = view.starts_with(kUtf8Bom);
    if (marked) view.remove_prefix(kUtf8Bom.size());
    if (!is_valid_utf8(view)) return fail(kCsvNotUtf8Message);
    if (marked) bytes.erase(0, kUtf8Bom.size());
    drop_one_bom(bytes);
    if (!marked) drop_one_bom(bytes);
    return bytes;
}

// Line breaks inside quotes do not end the line being counted, and lines without a candidate are
// passed over, so a plain title above the table decides nothing. One comma and two semicolons give
// a semicolon; two tabs against two semicolons without commas also give a semicolon.
char guess_csv_separator(std::string_view text) {
    std::size_t tabs = 0, commas = 0, semis = 0;
    bool quoted = false;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && text[i + 1] == '"')
                    ++i;
                else
                    quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '\t') {
            ++tabs;
        } else if (c == ',') {
            ++commas;
        } else if (c == ';') {
            ++semis;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            if (tabs + commas + semis > 0) break;
        }
    }
    if (semis > commas && semis >= tabs) return ';';
    if (tabs > commas && tabs > semis) return '\t';
    return ',';
}

// Row numbers start after a sep= line: the line that follows it is sheet row 1.
ImportRows parse_csv_text(std::string_view text) {
    if (auto declared = csv_separator_line(text))
        return parse_with_separator(text.substr(declared->data_start), declared->separator);
    return parse_with_separator(text, guess_csv_separator(text));
}

namespace {

Result<ImportRows> read_rows(const fs::path& path) {
    const std::string ext = lowered_extension(path);
    bool workbook = ext == "xlsx" || ext == "xlsm";
    // An old binary workbook would otherwise fail as "not UTF-8"; the
    // workbook reader names the real trouble.
    bool old_workbook = ext == "xls";
    if (!workbook) {
        // Failing to open is not reported here: the reader chosen below opens the path again and
        // returns its own error.
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            unsigned char head[4] = {};
            const std::size_t got = std::fread(head, 1, 4, f);
            const bool read_ok = std::ferror(f) == 0;
            std::fclose(f);
            if (read_ok && got == 4) {
                static constexpr unsigned char zip[4] = {0x50, 0x4B, 0x03, 0x04};
                static constexpr unsigned char ole[4] = {0xD0, 0xCF, 0x11, 0xE0};
                workbook = std::memcmp(head, zip, 4) == 0;
                old_workbook = old_workbook || std::memcmp(head, ole, 4) == 0;
            }
        }
    }

    if (workbook || old_workbook) {
        auto tables = read_import_table_file(path);
        if (!tables) {
            // The reader reports an empty workbook as an error, recognised by its message text
            // alone. Changing the wording in read_xlsx_sheets without the constant above would
            // turn an empty file into a failed import.
            if (tables.error().message == kWorkbookWithoutDataMessage) return ImportRows{};
            return std::unexpected(tables.error());
        }
        for (ImportTable& table : *tables) {
            ImportRows out;
            for (std::size_t i = 0; i < table.rows.size(); ++i) {
                if (is_blank_row(table.rows[i])) continue;
                out.rows.push_back(std::move(table.rows[i]));
                // i + 1 is the number the spreadsheet shows, because read_sheet_rows keeps gaps as
                // empty rows; it has to be taken before blank rows are dropped.
                out.sheet_rows.push_back(i + 1);
            }
            if (out.rows.empty()) continue;
            // Tested after the blank check, so a sheet that is passed over cannot refuse the
            // import.
            if (table.row_limit_reached) return fail(kXlsxTooManyRowsMessage);
            return out;
        }
        return ImportRows{};
    }

    const std::string text = ZTRY(decode_csv_bytes(ZTRY(read_csv_file_bytes(path))));
    ImportRows rows = parse_csv_text(text);
    if (rows.row_limit_reached) return fail(kCsvTooManyRowsMessage);
    return rows;
}

}  // namespace

Result<ImportRows> read_import_rows_from_file(const fs::path& path) {
    auto rows = read_rows(path);
    // The file's name may be any bytes; what is shown is valid and bounded.
    if (!rows) return fail(shown_excerpt(rows.error().message, 600), shown_excerpt(rows.error().cause, 300));
    return rows;
}

// ---------------------------------------------------------------------------
// Cells

std::string clean_import_cell(std::string_view text) {
    std::string s = trim_text(text);
    // ="007" has six characters, and substr(2, 3) leaves 007. The length test keeps a cell of just
    // =" from using its one quote as both the opening and the closing one.
    if (s.size() >= 3 && s.starts_with("=\"") && s.ends_with('"'))
        return trim_text(std::string_view(s).substr(2, s.size() - 3));
    // '-5 becomes -5, while 'abc keeps its apostrophe because no guarded character follows.
    if (s.size() >= 2 && s[0] == '\'') {
        const char second = s[1];
        if (second == '\t' || second == '\r' || second == '+' || second == '-' || second == '=' ||
            second == '@')
            s.erase(0, 1);
    }
    return s;
}

std::string import_row_cell(const ImportRow& row, bool present, std::size_t column) {
    if (!present || column >= row.size()) return {};
    return clean_import_cell(row[column]);
}

std::string import_row_cell(const ImportRow& row, std::optional<std::size_t> column) {
    return column ? import_row_cell(row, true, *column) : std::string();
}

std::optional<double> import_cell_number(std::string_view text) {
    const std::string cleaned = clean_import_cell(text);
    if (is_blank(cleaned)) return std::nullopt;
    return quantity_field_value(cleaned);
}

// decode_utf8_at moves pos past the character it returns, which is what ends the loop. "0312 345
// 678" and "0312345678" give the same key.
std::string compact_import_key(std::string_view text) {
    const std::string trimmed = trim_text(text);
    std::string out;
    out.reserve(trimmed.size());
    for (std::size_t pos = 0; pos < trimmed.size();) {
        const char32_t c = decode_utf8_at(trimmed, pos);
        if (is_unicode_space(c)) continue;
        append_lowercase(out, c);
    }
    return out;
}

// (028) 3822-1234 gives 02838221234. A plus sign stays in the key.
std::string phone_import_key(std::string_view text) {
    const std::string trimmed = trim_text(text);
    std::string out;
    out.reserve(trimmed.size());
    for (std::size_t pos = 0; pos < trimmed.size();) {
        const char32_t c = decode_utf8_at(trimmed, pos);
        if (c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == 0x00A0) continue;
        append_lowercase(out, c);
    }
    return out;
}

std::string lower_trimmed_key(std::string_view text) {
    const std::string trimmed = trim_text(text);
    const bool ascii = std::all_of(trimmed.begin(), trimmed.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return ascii_lower(trimmed);
    std::string out;
    out.reserve(trimmed.size());
    for (std::size_t pos = 0; pos < trimmed.size();) append_lowercase(out, decode_utf8_at(trimmed, pos));
    return out;
}

std::optional<std::size_t> max_row_width(std::span<const ImportRow> rows) {
    if (rows.empty()) return std::nullopt;
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.size());
    return width;
}

// ---------------------------------------------------------------------------
// Header rows

std::string import_header_key(std::string_view cell) {
    const std::string cleaned = clean_import_cell(cell);
    if (cleaned.empty()) return {};
    return custom_column_key_from_label(cleaned);
}

std::uint8_t header_slot_for_key(std::string_view key, std::span<const HeaderKeys> slots) {
    if (key.empty()) return kNoHeaderSlot;
    // The second bound keeps the cast to uint8_t exact and leaves 255 free for kNoHeaderSlot:
    // slots 0 to 254 can be found.
    for (std::size_t slot = 0; slot < slots.size() && slot < kNoHeaderSlot; ++slot)
        for (std::string_view k : slots[slot])
            if (k == key) return static_cast<std::uint8_t>(slot);
    return kNoHeaderSlot;
}

HeaderLayout read_header_layout(const ImportRow& header, std::span<const HeaderKeys> slots) {
    HeaderLayout layout;
    layout.columns.resize(slots.size());
    for (std::size_t col = 0; col < header.size(); ++col) {
        const std::uint8_t slot = header_slot_for_key(import_header_key(header[col]), slots);
        if (slot == kNoHeaderSlot) continue;
        ++layout.recognised;
        if (!layout.columns[slot]) layout.columns[slot] = col;
    }
    return layout;
}

// recognised stays 0 here, as no header cell was matched.
HeaderLayout positional_layout(std::size_t slot_count) {
    HeaderLayout layout;
    layout.columns.resize(slot_count);
    for (std::size_t i = 0; i < slot_count; ++i) layout.columns[i] = i;
    return layout;
}

}  // namespace zarem::imports
