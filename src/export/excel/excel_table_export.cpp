/*
 * Writes a grid of texts either as a styled sheet or as CSV, chosen by the path's extension. For a
 * workbook it first measures the cells to fix the column widths, then writes the rows from top to
 * bottom, because the book is opened in streaming mode and a finished row cannot be revisited. The
 * kind of a column decides whether a text is tried as a number; a text that is not a plain number
 * stays text. Formats are made once per workbook and picked by row parity. A failing step is
 * returned to the caller with the library's own error text.
 */
#include "export/excel/excel_table_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "export/csv_io.h"
#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem::excel {
namespace {

constexpr std::uint32_t kBandFill = 0xF8FAFC;

// The two-element arrays are indexed by band: 0 for plain rows, 1 for the shaded ones. The
// pointers belong to the workbook and are not freed here.
struct TableFormats {
    lxw_format* header;
    lxw_format* text[2];
    lxw_format* integer[2];
    lxw_format* quantity[2];
    lxw_format* quantity_whole;  // only "#,##0", for whole quantities
};

lxw_format* base_format(lxw_workbook* wb) {
    lxw_format* f = workbook_add_format(wb);
    format_set_font_name(f, "Segoe UI");
    format_set_font_family(f, 2);
    format_set_font_size(f, 10);
    format_set_border(f, LXW_BORDER_THIN);
    return f;
}

lxw_format* cell_format(lxw_workbook* wb, std::uint8_t align, const char* num_format, bool wrap, bool band) {
    lxw_format* f = base_format(wb);
    // format_set_align stores horizontal and vertical alignment separately, so the second call
    // adds to the first instead of replacing it.
    format_set_align(f, align);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (wrap) format_set_text_wrap(f);
    format_set_num_format(f, num_format);
    if (band) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, kBandFill);
    }
    return f;
}

TableFormats table_formats(lxw_workbook* wb) {
    TableFormats t{};
    t.header = base_format(wb);
    format_set_bold(t.header);
    format_set_font_color(t.header, LXW_COLOR_WHITE);
    format_set_pattern(t.header, LXW_PATTERN_SOLID);
    format_set_bg_color(t.header, 0x0F172A);
    format_set_align(t.header, LXW_ALIGN_CENTER);
    format_set_align(t.header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(t.header);
    for (int band = 0; band < 2; ++band) {
        // The "@" number format marks the cell as text, so a code with leading zeros also keeps
        // them when a user edits it in the spreadsheet.
        t.text[band] = cell_format(wb, LXW_ALIGN_LEFT, "@", true, band == 1);
        t.integer[band] = cell_format(wb, LXW_ALIGN_RIGHT, "#,##0", false, band == 1);
        t.quantity[band] = cell_format(wb, LXW_ALIGN_RIGHT, "#,##0.###", false, band == 1);
    }
    // This format carries nothing but a number format. It is laid over cells by a conditional
    // rule, and the font, border and band fill they already have remain.
    t.quantity_whole = workbook_add_format(wb);
    format_set_num_format(t.quantity_whole, "#,##0");
    return t;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional sign and digits.
bool is_whole_number(std::string_view s) {
    // A sign alone or an empty text has no digits after position i and is refused, while "-7" and
    // "+12" pass.
    std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (!is_digit(s[i])) return false;
    return true;
}

// An optional sign, digits with an optional point, an optional exponent:
// no thousands separators, no words such as "inf" or "nan".
bool is_decimal_number(std::string_view s) {
    // Digits before and after the point are counted together, so "5." and ".5" pass but "." does
    // not. An exponent needs digits of its own: "1e3" passes, "1e" does not. The final test
    // refuses leftovers such as the comma in "1,000".
    std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == s.size();
}

// Locale-independent reading (the program's locale may use a decimal comma).
bool read_number(std::string_view s, std::int64_t& out) {
    // The callers' shape checks admit a leading plus, which is taken off before parsing. Those
    // checks run first, so a text like "+-5" does not get this far.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    const std::optional<std::int64_t> v = read_stored_integer(s);
    if (v) out = *v;
    return v.has_value();
}

bool read_number(std::string_view s, double& out) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    const std::optional<double> v = read_stored_number(s);
    if (v) out = *v;
    return v.has_value();
}

// Counts characters rather than bytes by skipping UTF-8 continuation bytes, so Vietnamese letters
// do not widen a column twice. Lines are measured separately and carriage returns ignored:
// "Cáp\r\nđiện dài" gives 8, from its second line.
std::size_t longest_line_chars(std::string_view text) {
    std::size_t best = 0, current = 0;
    for (char c : text) {
        if (c == '\n') {
            best = std::max(best, current);
            current = 0;
        } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++current;
        }
    }
    return std::max(best, current);
}

Status check(lxw_error err, std::string message) {
    if (err == LXW_NO_ERROR) return {};
    return fail(std::move(message), lxw_strerror(err));
}

Status write_text(lxw_worksheet* ws, std::uint32_t row, std::uint16_t col, std::string_view text, lxw_format* f) {
    const std::string clean = clean_xlsx_text(text);
    return check(worksheet_write_string(ws, row, col, clean.c_str(), f), "Lỗi ghi ô văn bản Excel");
}

Status write_typed_cell(lxw_worksheet* ws, std::uint32_t row, std::uint16_t col, ExportColumnKind kind,
                        std::string_view raw, const TableFormats& tf, int band) {
    // Text columns leave before trimming and parsing, so their digits are not taken for numbers.
    // For the other kinds a blank cell is still written with its format, which keeps borders and
    // banding unbroken.
    if (kind == ExportColumnKind::Text) return write_text(ws, row, col, raw, tf.text[band]);
    const std::string t = trim_text(raw);
    if (kind == ExportColumnKind::Integer) {
        if (t.empty()) return check(worksheet_write_blank(ws, row, col, tf.integer[band]), "Lỗi ghi ô trống Excel");
        std::int64_t whole = 0;
        if (is_whole_number(t) && read_number(t, whole))
            return check(worksheet_write_number(ws, row, col, static_cast<double>(whole), tf.integer[band]),
                         "Lỗi ghi ô số nguyên Excel");
        // Reached when the text is no whole number or could not be read as one. "12.5" in an
        // Integer column is stored as 12.5 and shown without decimals, so the value itself is not
        // rounded.
        double value = 0;
        if (is_decimal_number(t) && read_number(t, value) && std::isfinite(value))
            return check(worksheet_write_number(ws, row, col, value, tf.integer[band]), "Lỗi ghi ô số Excel");
    } else {
        if (t.empty()) return check(worksheet_write_blank(ws, row, col, tf.quantity[band]), "Lỗi ghi ô trống SL Excel");
        double value = 0;
        if (is_decimal_number(t) && read_number(t, value) && std::isfinite(value))
            return check(worksheet_write_number(ws, row, col, value, tf.quantity[band]), "Lỗi ghi ô số lượng Excel");
    }
    // Not a number in plain form ("1,000", "abc"): kept as the text it is.
    const std::string clean = clean_xlsx_text(raw);
    return check(worksheet_write_string(ws, row, col, clean.c_str(), tf.text[band]), "Lỗi ghi ô Excel");
}

Status write_workbook(const std::filesystem::path& path, std::string_view sheet_name,
                      const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                      const std::vector<ExportColumnKind>& kinds) {
    auto book = ZTRY(XlsxWorkbook::create(path, true));
    lxw_worksheet* ws = ZTRY(book.add_sheet(sheet_name));
    ZTRY(apply_xlsx_print_setup(ws, true, 1));
    const TableFormats tf = table_formats(book.get());
    // The header count fixes the sheet's width: surplus cells in a row are ignored, and short rows
    // are filled with blanks further down. The limit also keeps the count within 16 bits.
    const auto columns = static_cast<std::uint16_t>(std::min<std::size_t>(headers.size(), LXW_COL_MAX));

    std::vector<std::size_t> widest(columns, 0);
    ZTRY(check(worksheet_set_row_pixels(ws, 0, 35, nullptr), "Không thể đặt chiều cao dòng tiêu đề Excel"));
    for (std::uint16_t c = 0; c < columns; ++c) {
        const std::string clean = clean_xlsx_text(headers[c]);
        if (const lxw_error err = worksheet_write_string(ws, 0, c, clean.c_str(), tf.header); err != LXW_NO_ERROR)
            return fail(fmt::format("Không thể ghi tiêu đề cột Excel {}", c + 1), lxw_strerror(err));
        widest[c] = longest_line_chars(headers[c]);
    }
    std::vector<ExportColumnKind> kind_of(columns);
    for (std::uint16_t c = 0; c < columns; ++c) kind_of[c] = export_column_kind_at(kinds, c);

    static const std::string kEmpty;
    // All rows are measured before the first data row is written, since row heights depend on the
    // final column widths and streamed rows cannot be changed later.
    for (const auto& cells : rows)
        for (std::uint16_t c = 0; c < columns && c < cells.size(); ++c)
            widest[c] = std::max(widest[c], longest_line_chars(cells[c]));

    std::vector<double> width(columns);
    for (std::uint16_t c = 0; c < columns; ++c) {
        // Four characters of slack, held between 12 and 42: a longest line of 5 gives 12, one of
        // 20 gives 24, one of 60 gives 42.
        width[c] = std::clamp<double>(static_cast<double>(widest[c] + 4), 12, 42);
        // The first column and those whose header contains "sku" in any ASCII case get at least
        // 24, even when their present contents are short.
        if (c == 0 || ascii_lower(headers[c]).find("sku") != std::string::npos) width[c] = std::max(width[c], 24.0);
        if (const lxw_error err = worksheet_set_column(ws, c, c, width[c], nullptr); err != LXW_NO_ERROR)
            return fail(fmt::format("Không thể đặt độ rộng cột Excel {}", c + 1), lxw_strerror(err));
    }

    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Data row r sits one below its index because row 0 holds the headers.
        const auto row = static_cast<std::uint32_t>(r + 1);
        const auto& cells = rows[r];
        // A text wider than its column (which stops at 42) wraps: the row
        // takes the lines it needs instead of printing them over the next.
        std::size_t lines = 1;
        for (std::uint16_t c = 0; c < columns && c < cells.size(); ++c)
            if (kind_of[c] == ExportColumnKind::Text) lines = std::max(lines, xlsx_wrapped_line_count(cells[c], width[c]));
        // 16 points a line plus 6, as the documents' rows (one line keeps 27 px).
        const double points = std::clamp(static_cast<double>(lines) * 16.0 + 6.0, 22.0, 360.0);
        // Points become pixels at 4/3, so two lines make 38 points and 51 pixels. The height must
        // be set before the loop moves on, as a streamed row is flushed once a later one begins.
        const std::uint32_t pixels = lines == 1 ? 27u : static_cast<std::uint32_t>(std::lround(points * 4.0 / 3.0));
        if (const lxw_error err = worksheet_set_row_pixels(ws, row, pixels, nullptr); err != LXW_NO_ERROR)
            return fail(fmt::format("Không thể đặt chiều cao dòng Excel {}", r + 1), lxw_strerror(err));
        const int band = r % 2 == 1 ? 1 : 0;
        for (std::uint16_t c = 0; c < columns; ++c) {
            const std::string& cell = c < cells.size() ? cells[c] : kEmpty;
            ZTRY(write_typed_cell(ws, row, c, kind_of[c], cell, tf, band));
        }
    }
    // Whole quantities print without the separator "#,##0.###" would leave.
    for (std::uint16_t c = 0; c < columns && !rows.empty(); ++c)
        if (kind_of[c] == ExportColumnKind::Quantity)
            ZTRY(xlsx_whole_quantities(ws, 1, static_cast<std::uint32_t>(rows.size()), c, c, tf.quantity_whole));
    return book.save();
}

}  // namespace

ExportColumnKind export_column_kind_at(const std::vector<ExportColumnKind>& kinds, std::size_t column) {
    if (column >= kinds.size()) return ExportColumnKind::Text;
    // Switching on the number rather than the enumerator gives a value outside the enum a defined
    // result: anything but 0 and 1 counts as Quantity.
    switch (static_cast<std::uint8_t>(kinds[column])) {
        case 0: return ExportColumnKind::Text;
        case 1: return ExportColumnKind::Integer;
        default: return ExportColumnKind::Quantity;
    }
}

bool is_xlsx_path(const std::filesystem::path& path) {
    // extension() includes the dot, which is removed before comparing. A file named just ".xlsx"
    // has no extension by the standard's rule and therefore is written as CSV.
    std::string ext = path.extension().string();
    if (ext.empty()) return false;
    ext.erase(0, 1);
    return equals_ignore_ascii_case(ext, "xlsx") || equals_ignore_ascii_case(ext, "xlsm");
}

Status export_table_xlsx(const std::filesystem::path& path, std::string_view sheet_name,
                         const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                         const std::vector<ExportColumnKind>& kinds) {
    // The folder is made ready before the branch, so it serves both formats. The CSV branch has no
    // use for the sheet name and column kinds.
    ZTRY(ensure_parent_dir_exists(path));
    if (is_xlsx_path(path)) return write_workbook(path, sheet_name, headers, rows, kinds);
    return write_csv_file(path, headers, rows);
}

}  // namespace zarem::excel
