#pragma once
// The shared look of every document workbook: one set of cell formats from
// the company's export style, A4 print setup with the page footer, and the
// blocks each document writer lays down in the same order (company header,
// title rows, note blocks, bank block with transfer QR, signatures).
//
// Rows and columns are zero-based as the writer takes them; formulas use the
// sheet's 1-based row numbers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <xlsxwriter.h>

#include "export/document_words.h"
#include "models/company_settings.h"
#include "models/result.h"

namespace zarem::excel {

// The 39 formats of one workbook, owned by the workbook.
struct XlsxFormats {
    lxw_format* company_name = nullptr;
    lxw_format* company_info = nullptr;
    lxw_format* header_rule = nullptr;
    lxw_format* title = nullptr;
    lxw_format* subtitle = nullptr;
    lxw_format* section_title = nullptr;
    lxw_format* plain = nullptr;
    lxw_format* note_text = nullptr;
    lxw_format* bold = nullptr;
    // The same, wrapping inside a merged range (rows sized by the caller).
    lxw_format* plain_wrapped = nullptr;
    lxw_format* bold_wrapped = nullptr;
    lxw_format* note_emphasis = nullptr;
    lxw_format* table_header = nullptr;
    lxw_format* table_text = nullptr;
    lxw_format* table_text_band = nullptr;
    lxw_format* table_text_alt = nullptr;
    lxw_format* table_text_alt_band = nullptr;
    lxw_format* cell_center = nullptr;
    lxw_format* cell_center_band = nullptr;
    // Centred text that may take more than one line (a payment method, a
    // supplier's terms): its row is sized for it.
    lxw_format* cell_center_wrap = nullptr;
    lxw_format* cell_center_wrap_band = nullptr;
    lxw_format* money = nullptr;
    lxw_format* money_band = nullptr;
    lxw_format* money_bold = nullptr;
    lxw_format* money_bold_band = nullptr;
    lxw_format* qty = nullptr;
    lxw_format* qty_band = nullptr;
    lxw_format* qty_bold = nullptr;
    lxw_format* qty_bold_band = nullptr;
    lxw_format* total_label = nullptr;
    lxw_format* total_money = nullptr;
    // A total taken off (a discount): the amount, shown with its minus as
    // the PDF prints it; the value stays the amount, for the formulas.
    lxw_format* total_deduction = nullptr;
    lxw_format* total_qty = nullptr;
    // Only a number format, for the conditional format of whole quantities.
    lxw_format* qty_whole = nullptr;
    lxw_format* total_blank = nullptr;
    // A VAT rate in a totals row ("8%" from the number 8), which the row's
    // formula reads.
    lxw_format* total_rate = nullptr;
    lxw_format* grand_money = nullptr;
    lxw_format* info_label = nullptr;
    lxw_format* info_money = nullptr;
    lxw_format* highlight_label = nullptr;
    lxw_format* highlight_money = nullptr;
    lxw_format* date_line = nullptr;
    lxw_format* signer_title = nullptr;
    lxw_format* signer_hint = nullptr;
    // A printed name under a signature: it wraps inside its merged cells.
    lxw_format* signer_name = nullptr;
    lxw_format* empty_note = nullptr;
};

// The font of the company's export style ("Segoe UI" when blank); workbooks
// keep the name as stored, since the files go to spreadsheet users.
std::string xlsx_font_family(const CompanySettings& settings);
// A colour as the writer takes it (its 0 means "no colour": black is asked
// for by its own constant).
lxw_color_t xlsx_color(std::uint32_t rgb);

XlsxFormats build_xlsx_formats(lxw_workbook* workbook, const CompanySettings& settings);

// A4, fit to one page wide, margins, the page footer "Trang <page> / <pages>",
// panes frozen at `first_data_row` and the row above it (the table header)
// repeated on every printed page.
Status apply_xlsx_print_setup(lxw_worksheet* ws, bool landscape, std::uint32_t first_data_row);
// The same in portrait, without frozen panes and repeated rows.
Status apply_xlsx_print_setup_plain(lxw_worksheet* ws);
inline constexpr const char* kXlsxPageFooter = "&CTrang &P / &N";
Status set_xlsx_page_footer(lxw_worksheet* ws);

// The mark of a void document, as the PDF shows it: a red banner row across
// the sheet, and the same words in red bold in the header of every printed
// page, so no page of the printout reads as a valid document. The header
// takes a fixed text of ours ("&" is written as the header's "&&").
lxw_format* xlsx_banner_format(lxw_workbook* workbook, const CompanySettings& settings, std::uint32_t ink,
                               std::uint32_t fill);
Status set_xlsx_void_page_header(lxw_worksheet* ws, std::string_view text);
// The banner's text: the mark, and under it "Lý do hủy: ..." when the
// document keeps a reason.
std::string xlsx_void_banner_text(std::string_view mark, std::string_view reason);
Status write_xlsx_void_banner(lxw_workbook* workbook, lxw_worksheet* ws, const CompanySettings& settings,
                              std::uint32_t row, std::uint16_t last_col, std::string_view banner_text,
                              std::string_view page_header_text);

// Rows 0 to 3: logo, company name, contact line, address line, accent rule.
// The texts wrap inside their merged cells and each row is as tall as its
// text; `column_widths` (the sheet's widths of columns 0..last_col, in
// characters) tell how much a line holds, else 14 characters a column.
Status write_xlsx_company_header(lxw_worksheet* ws, const CompanySettings& settings, std::uint16_t last_col,
                                 const XlsxFormats& f, std::span<const double> column_widths = {});
// Rows 4 and 5: the title and the subtitle, merged across the sheet.
Status write_xlsx_title_rows(lxw_worksheet* ws, std::uint16_t last_col, std::string_view title,
                             std::string_view subtitle, const XlsxFormats& f);
// Merges first..last of the row when first < last, else writes the cell.
Status write_xlsx_merged_text(lxw_worksheet* ws, std::uint32_t row, std::uint16_t first_col,
                              std::uint16_t last_col, std::string_view text, lxw_format* format);
// A party line of a document's head (customer, payer, references) merged
// over columns 0..last_col: it wraps inside the merged cells, and a text
// longer than one line gets the row height its lines need, so a long name
// or address never stops at the print edge. `widths` are the sheet's
// column widths from column 0.
Status write_xlsx_head_line(lxw_worksheet* ws, std::uint32_t row, std::uint16_t last_col, std::string_view text,
                            bool bold, std::span<const double> widths, const XlsxFormats& f);
// Caption, then the trimmed text wrapped over the width; nothing for a blank
// text. Gives the next free row (one empty row after the block).
Result<std::uint32_t> write_xlsx_titled_note_block(lxw_worksheet* ws, std::uint32_t row, std::uint16_t last_col,
                                                   std::string_view caption, std::string_view text,
                                                   std::size_t chars_per_line, const XlsxFormats& f);
// One emphasised, wrapped row across the sheet ("Bằng chữ: ...").
Status write_xlsx_note_row(lxw_worksheet* ws, std::uint32_t row, std::uint16_t last_col, std::string_view text,
                           const XlsxFormats& f);
// The beneficiary account with its transfer QR; nothing when the company
// has neither bank data nor a QR. Gives the next free row.
Result<std::uint32_t> write_xlsx_bank_payment_block(lxw_worksheet* ws, std::uint32_t row, std::uint16_t last_col,
                                                    const CompanySettings& settings, bool include_amount,
                                                    std::int64_t amount, std::string_view transfer_text,
                                                    std::optional<std::string_view> amount_label,
                                                    std::size_t chars_per_line, const XlsxFormats& f);

struct XlsxSigner {
    std::string title;  // the role in capitals
    std::string hint;   // "(Ký, ghi rõ họ tên)"
    std::optional<std::string> name;
};

// The signers of a document as its signature block prints them, with the
// printed names in the same order (none where `names` is short).
std::vector<XlsxSigner> xlsx_signers(const std::vector<DocumentSigner>& signers,
                                     const std::vector<std::optional<std::string>>& names = {});

// The column spans of the signers of a block over columns 0..last_col.
std::vector<std::pair<std::uint16_t, std::uint16_t>> xlsx_signature_spans(std::uint16_t last_col,
                                                                          std::size_t signer_count);
// Date line at `row`, titles at row + 1, hints at row + 2, names at row + 6.
// A name wider than its signer's columns wraps there and its row takes the
// height of its lines; `widths` are the sheet's column widths from column 0
// (else 14 characters a column).
Status write_xlsx_signature_block(lxw_worksheet* ws, std::uint32_t row, std::uint16_t last_col,
                                  std::string_view date_text, const std::vector<XlsxSigner>& signers,
                                  const XlsxFormats& f, std::span<const double> widths = {});

// Height in points of a wrapped text: 16 points a display line plus 6,
// within 22..360.
double estimate_wrapped_row_height(std::string_view text, std::size_t chars_per_line);
// The display lines a text takes when a spreadsheet wraps it in a column
// `column_width` characters wide (the width given to xlsx_set_column_width):
// words move whole to the next line, breaking after blanks and hyphens, and
// a word wider than the column is cut where it fills it. Capitals, digits
// and wide letters count wider than a "0", so a code in capitals is not
// taken for one that fits. At least 1.
std::size_t xlsx_wrapped_line_count(std::string_view text, double column_width);
// Height in points of a row whose cell wraps `text` in such a column, in
// the measure of estimate_wrapped_row_height (16 points a line plus 6,
// within 22..360).
double xlsx_wrapped_cell_height(std::string_view text, double column_width);
// Whole quantities in rows first..last (zero-based) of columns
// first_col..last_col print without a decimal separator: "#,##0.##" shows
// 1500 as "1.500," in a spreadsheet program that keeps the separator, so a
// conditional format gives whole values "#,##0"; "4,5" keeps its decimals,
// also after the user edits the cell. Nothing for an empty range.
Status xlsx_whole_quantities(lxw_worksheet* ws, std::uint32_t first_row, std::uint32_t last_row,
                             std::uint16_t first_col, std::uint16_t last_col, const XlsxFormats& f);
// The same with the number format of whole values given ("#,##0" only).
Status xlsx_whole_quantities(lxw_worksheet* ws, std::uint32_t first_row, std::uint32_t last_row,
                             std::uint16_t first_col, std::uint16_t last_col, lxw_format* whole);
// Where a document sheet's printed pages break. The sheet prints fitted to
// its width, and that scale comes from the printing machine's font (column
// widths are counted in its digits): the same workbook printed at 73 % on
// one machine and at 52 % on another, so its automatic breaks fell in
// different rows, leaving a caption alone at a page foot or a page of
// terms under the repeated table header. So every row gets a height of its
// own and every break is ours, placed for the largest scale a font can
// print the sheet at (a digit 7 pixels wide, the narrowest usual one): a
// machine with a wider font prints the same pages, only smaller.
struct XlsxPageRows {
    std::vector<double> heights;  // points, from row 0 to the sheet's last row
    std::uint32_t header_row = 0;  // the table header, repeated above every later page
    std::uint32_t first_line = 0, end_line = 0;  // the table's lines: first_line .. end_line - 1
    // Rows from end_line on where a block that stays whole begins (totals,
    // a note with its caption, the bank block, the signatures); the first
    // block goes with the last line, and all of them do when they fit.
    std::vector<std::uint32_t> block_starts;
    double page_points = 0;  // what one page holds, in the sheet's own points
    // A sheet of several tables one under another (the customer statement)
    // repeats its title rows (repeated_first .. repeated_end - 1) above every
    // later page instead of one header, and names its tables here: then the
    // single table above is unused. A table's caption, header and first
    // line stay together; its lines may go on to a later page, where the
    // writer writes its header again above them (xlsx_rewritten_headers);
    // the rows between a table's last line and the next caption (its totals)
    // go with that last line, and the closing blocks with the last table's.
    struct Table {
        std::uint32_t caption_row = 0, header_row = 0, first_line = 0, end_line = 0;
    };
    std::vector<Table> tables;
    std::uint32_t repeated_first = 0, repeated_end = 0;
};
// The rows that begin a new page, in order.
std::vector<std::uint32_t> xlsx_page_breaks(const XlsxPageRows& rows);
// The breaks that fall among a table's lines, with the table's index: on a
// sheet of several tables the writer writes that table's header again in a
// row of its own just above the line that begins the page.
std::vector<std::pair<std::uint32_t, std::size_t>> xlsx_rewritten_headers(const XlsxPageRows& rows,
                                                                          std::span<const std::uint32_t> breaks);
// Gives every row of a written sheet up to its last a height of its own (a
// row left to its automatic height takes one line's) and tells them all, in
// points; not for a sheet streamed in constant memory.
Result<std::vector<double>> xlsx_fix_row_heights(lxw_worksheet* ws);
// What one A4 page holds, in the sheet's points, at the largest scale the
// sheet can print at fitted to its width; `printed_widths` are the widths of
// the printed columns in characters.
double xlsx_page_capacity_points(bool landscape, std::span<const double> printed_widths);
struct XlsxDocumentPages {
    bool landscape = false;
    std::vector<double> printed_widths;
    std::uint32_t header_row = 0, first_line = 0, end_line = 0;
    std::vector<std::uint32_t> block_starts;
};
// Gives every row of the sheet a height of its own (a row left to its
// automatic height takes one line's) and writes the breaks above.
Status xlsx_break_document_pages(lxw_worksheet* ws, const XlsxDocumentPages& pages);
// Writes breaks the plan gave (row 0 dropped, at most the writer's limit).
Status xlsx_write_page_breaks(lxw_worksheet* ws, std::span<const std::uint32_t> breaks);
// Row heights are kept as whole pixels (points x 4 / 3, rounded).
Status xlsx_set_row_height_points(lxw_worksheet* ws, std::uint32_t row, double points);
Status xlsx_set_row_height_pixels(lxw_worksheet* ws, std::uint32_t row, std::uint32_t pixels);
Status xlsx_set_column_width(lxw_worksheet* ws, std::uint16_t col, double width);
// Working columns the totals read but the printed page does not show.
Status xlsx_hide_columns(lxw_worksheet* ws, std::uint16_t first, std::uint16_t last, double width);

// Working columns that spread an amount over the lines in proportion to
// their values, to the đồng, the way the stored documents spread an order's
// discount: each line takes the whole đồng of its proportion, and the đồng
// left over go one each to the lines with the largest remainders (equal
// remainders: the larger line first, then the earlier one). Both cells are
// formulas of the line values and of the amount's cell, so a changed
// quantity moves every share with it. Exact while a line value times the
// amount stays below 2^53.
struct XlsxShareFormulas {
    std::string weight_col;     // letters of the line-value column
    std::string remainder_col;  // letters of the working remainder column
    std::uint64_t first_row = 0, last_row = 0;  // 1-based sheet rows of the lines
    std::string amount_ref;     // the cell of the amount spread ("$H$17")
};
// The values the remainder cells compute, line by line.
std::vector<std::int64_t> xlsx_share_remainders(std::span<const std::int64_t> weights, std::int64_t amount);
std::string xlsx_share_remainder_formula(const XlsxShareFormulas& s, std::uint64_t row);
std::string xlsx_share_formula(const XlsxShareFormulas& s, std::uint64_t row);

// The VAT of one rate in a totals row: the line VATs whose rate equals the
// rate written in `rate_ref`.
std::string xlsx_vat_of_rate_formula(std::string_view rate_col, std::string_view line_vat_col,
                                     std::uint64_t first_row, std::uint64_t last_row, std::string_view rate_ref);

// "A" for 0, "Z" for 25, "AA" for 26, "ZZ" for 701, "AAA" for 702.
std::string xlsx_column_letters(std::uint32_t col);

// "MST: 0101 | ĐT: 0909": pairs with a blank value dropped, a blank label
// gives the value alone.
std::string join_nonempty_with_pipe(const std::vector<std::pair<std::string_view, std::string_view>>& parts);
// "Name - Company"; the second alone when both are the same name; the
// trimmed fallback when both are blank.
std::string join_nonempty_with_dash(std::string_view first, std::string_view second, std::string_view fallback);
// "Từ 01/03/2025 đến 31/03/2025", "Từ ngày ...", "Đến ngày ...", "Toàn bộ thời gian".
std::string format_period_range_label(std::string_view from, std::string_view to);

}  // namespace zarem::excel
