/*
 * Supplies the building blocks from which the workbook exports assemble a document: formats, page
 * setup, header, notes, bank details, signatures, row measuring, page breaks and formula texts. A
 * caller builds the formats once per workbook and passes them to the block writers, which take
 * zero-based rows; blocks of optional content return the next free row. Row heights are computed
 * from text and column widths, because merged cells do not grow by themselves. Page planning comes
 * last, as it reads the heights the earlier steps have set. The functions keep no state of their
 * own between calls.
 */
#include "export/excel/xlsx_blocks.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QString>
#include <fmt/format.h>

#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "models/money.h"
#include "utils/bank_qr.h"
#include "utils/bank_qr_image.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::excel {
namespace fs = std::filesystem;

namespace {

// Colours are written as 0xRRGGBB and pass through xlsx_color before they reach the library.
constexpr std::uint32_t kSlate600 = 0x475569;
constexpr std::uint32_t kSlate500 = 0x64748B;
constexpr std::uint32_t kBandFill = 0xF8FAFC;
constexpr std::uint32_t kTotalFill = 0xF1F5F9;
constexpr std::uint32_t kHighlightFill = 0xEEF2FF;

// A logo larger than this is no logo a document needs; it is left out
// rather than read whole into memory.
constexpr std::uintmax_t kMaxLogoBytes = 16u * 1024 * 1024;

// One format of the shared set: the font family first, then the listed
// properties.
struct FormatSpec {
    // The defaults describe a plain 11-point cell; make_format sets a property where the spec
    // departs from them. A null num_format leaves the general number format in place.
    double size = 11;
    bool bold = false, italic = false;
    std::optional<std::uint32_t> font_color{};
    std::uint8_t align = LXW_ALIGN_NONE;
    std::uint8_t valign = LXW_ALIGN_NONE;
    bool wrap = false;
    const char* num_format = nullptr;
    bool bordered = false;
    std::uint8_t bottom = LXW_BORDER_NONE;
    std::optional<std::uint32_t> bottom_color{};
    std::optional<std::uint32_t> fill{};
};

lxw_format* make_format(lxw_workbook* wb, const std::string& font, const FormatSpec& s) {
    lxw_format* f = workbook_add_format(wb);
    format_set_font_name(f, font.c_str());
    // A font tied to the workbook theme follows the theme's font, so the scheme is set to "none"
    // to make the named family hold.
    format_set_font_scheme(f, "none");
    format_set_font_family(f, 2);
    if (s.size != 11) format_set_font_size(f, s.size);
    if (s.bold) format_set_bold(f);
    if (s.italic) format_set_italic(f);
    if (s.font_color) format_set_font_color(f, xlsx_color(*s.font_color));
    // Horizontal and vertical alignment go through the same setter, which tells them apart by
    // value; hence two calls, neither undoing the other.
    if (s.align != LXW_ALIGN_NONE) format_set_align(f, s.align);
    if (s.valign != LXW_ALIGN_NONE) format_set_align(f, s.valign);
    if (s.wrap) format_set_text_wrap(f);
    if (s.num_format) format_set_num_format(f, s.num_format);
    if (s.bordered) format_set_border(f, LXW_BORDER_THIN);
    if (s.bottom != LXW_BORDER_NONE) {
        format_set_bottom(f, s.bottom);
        // The bottom colour matters only with a bottom border, so it is ignored when the spec
        // names a colour but no border.
        if (s.bottom_color) format_set_bottom_color(f, xlsx_color(*s.bottom_color));
    }
    if (s.fill) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, xlsx_color(*s.fill));
    }
    return f;
}

// Counts code points by skipping continuation bytes (10xxxxxx): "Điện" is 6 bytes but 4
// characters, as Đ takes two bytes and ệ three.
std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Goes through QString because lowering ASCII alone would leave capitals such as "Đ" and "Ệ"
// unchanged, and equal names in different case would not match.
std::string lower_unicode(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

// The company logo as a picture, or none for any reason at all: a document
// without a logo is still a good document.
std::optional<XlsxImage> read_logo(const CompanySettings& settings, std::string& name) {
    const std::string path_text = trim_text(settings.logo_path);
    if (path_text.empty()) return std::nullopt;
    const fs::path path(path_text);
    std::error_code ec;
    // The error code overload returns false on failure instead of throwing, so a missing or
    // unreachable path ends here as "no logo".
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const std::string ext = ascii_lower(path.extension().string());
    if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".bmp" && ext != ".gif") return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec || size == 0 || size > kMaxLogoBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    char buffer[8192];
    // The last short read sets the stream's fail state but still delivers bytes, which gcount()
    // reports. A file of 10,000 bytes arrives as 8,192 and then 1,808; the next read yields 0 and
    // ends the loop. Testing the stream alone would lose the final piece.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    // Reaching the end of the file sets eof and fail but not bad, so this catches a real read
    // error and not the normal end.
    if (in.bad()) return std::nullopt;
    name = path.filename().string();
    if (name.empty()) name = "image";
    return load_xlsx_image(bytes);
}

}  // namespace

std::string xlsx_font_family(const CompanySettings& settings) {
    return trimmed_or_default(settings.export_font_family, "Segoe UI");
}

// libxlsxwriter takes colour 0 to mean that no colour was set, so true black has to be passed as
// its own constant. The mask first drops bits above the 24 colour bits.
lxw_color_t xlsx_color(std::uint32_t rgb) {
    rgb &= 0xFFFFFF;
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : static_cast<lxw_color_t>(rgb);
}

Status write_xlsx_head_line(lxw_worksheet* ws, std::uint32_t row, std::uint16_t last_col, std::string_view text,
                            bool bold, std::span<const double> widths, const XlsxFormats& f) {
    double width = 0;
    // Adds the widths of columns 0 to last_col, the room the merged line will have. Columns beyond
    // the span's end add nothing, so a caller has to pass widths for the whole line to get a true
    // measure.
    for (std::size_t c = 0; c <= last_col && c < widths.size(); ++c) width += widths[c];
    // Bold letters run about a tenth wider than the measure counts.
    if (bold) width *= 0.9;
    // A text that fits on one line leaves the row height as it is; the height is set just for
    // wrapped text, which a merged cell would otherwise cut off.
    if (xlsx_wrapped_line_count(text, width) > 1)
        ZTRY(xlsx_set_row_height_points(ws, row, xlsx_wrapped_cell_height(text, width)));
    return write_xlsx_merged_text(ws, row, 0, last_col, text, bold ? f.bold_wrapped : f.plain_wrapped);
}

// Creates the shared set of formats for one workbook. The workbook owns them, so the returned
// pointers are valid for sheets of this book and until it is closed. Colours derived from the
// accent follow the company's setting, while the greys and fills are fixed.
XlsxFormats build_xlsx_formats(lxw_workbook* wb, const CompanySettings& settings) {
    const std::string font = xlsx_font_family(settings);
    const std::uint32_t accent = parse_hex_color_rgb(settings.export_accent_color);
    // Table headers are filled with the accent colour, so their text colour is derived from it to
    // stay readable on light and dark accents alike.
    const std::uint32_t contrast = contrast_text_color(accent);
    const auto C = LXW_ALIGN_CENTER, L = LXW_ALIGN_LEFT, R = LXW_ALIGN_RIGHT;
    const auto VC = LXW_ALIGN_VERTICAL_CENTER, VT = LXW_ALIGN_VERTICAL_TOP;

    auto fmt_of = [&](FormatSpec s) { return make_format(wb, font, s); };
    // Both helpers take the spec by value and return a changed copy. That lets one spec produce
    // the plain and the banded format in turn without the fill leaking into the plain one.
    auto bordered = [](FormatSpec s) {
        s.bordered = true;
        return s;
    };
    auto banded = [](FormatSpec s) {
        s.fill = kBandFill;
        return s;
    };

    XlsxFormats f;
    f.company_name = fmt_of({.size = 13, .bold = true, .font_color = accent, .valign = VC, .wrap = true});
    f.company_info = fmt_of({.size = 9.5, .font_color = kSlate600, .valign = VC, .wrap = true});
    f.header_rule = fmt_of({.bottom = LXW_BORDER_MEDIUM, .bottom_color = accent});
    f.title = fmt_of({.size = 16, .bold = true, .font_color = accent, .align = C, .valign = VC});
    f.subtitle = fmt_of({.size = 9.5, .font_color = kSlate600, .align = C, .valign = VC, .wrap = true});
    f.section_title = fmt_of({.size = 10.5,
                              .bold = true,
                              .font_color = accent,
                              .align = L,
                              .valign = VC,
                              .bottom = LXW_BORDER_THIN,
                              .bottom_color = accent,
                              .fill = kBandFill});
    f.plain = fmt_of({});
    f.note_text = fmt_of({.valign = VT, .wrap = true});
    f.bold = fmt_of({.bold = true});
    f.plain_wrapped = fmt_of({.valign = VC, .wrap = true});
    f.bold_wrapped = fmt_of({.bold = true, .valign = VC, .wrap = true});
    f.note_emphasis = fmt_of({.bold = true, .italic = true, .valign = VC, .wrap = true});
    f.table_header = fmt_of(bordered(
        {.bold = true, .font_color = contrast, .align = C, .valign = VC, .wrap = true, .fill = accent}));

    const FormatSpec text = bordered({.valign = VC, .wrap = true});
    f.table_text = fmt_of(text);
    f.table_text_band = fmt_of(banded(text));
    f.table_text_alt = fmt_of(text);
    f.table_text_alt_band = fmt_of(banded(text));
    const FormatSpec center = bordered({.align = C, .valign = VC});
    f.cell_center = fmt_of(center);
    f.cell_center_band = fmt_of(banded(center));
    const FormatSpec center_wrap = bordered({.align = C, .valign = VC, .wrap = true});
    f.cell_center_wrap = fmt_of(center_wrap);
    f.cell_center_wrap_band = fmt_of(banded(center_wrap));
    const FormatSpec money = bordered({.align = R, .valign = VC, .num_format = "#,##0"});
    f.money = fmt_of(money);
    f.money_band = fmt_of(banded(money));
    FormatSpec money_bold = money;
    money_bold.bold = true;
    f.money_bold = fmt_of(money_bold);
    f.money_bold_band = fmt_of(banded(money_bold));
    // With this format a whole quantity such as 5 shows a bare separator ("5."), as the separator
    // is not optional. qty_whole, laid over by xlsx_whole_quantities, removes it.
    const FormatSpec qty = bordered({.align = R, .valign = VC, .num_format = "#,##0.##"});
    f.qty = fmt_of(qty);
    f.qty_band = fmt_of(banded(qty));
    FormatSpec qty_bold = qty;
    qty_bold.bold = true;
    f.qty_bold = fmt_of(qty_bold);
    f.qty_bold_band = fmt_of(banded(qty_bold));

    f.total_label = fmt_of(bordered({.bold = true, .align = R, .valign = VC, .fill = kTotalFill}));
    f.total_money =
        fmt_of(bordered({.bold = true, .align = R, .valign = VC, .num_format = "#,##0", .fill = kTotalFill}));
    // The three sections serve positive, negative and zero values. A deduction stored as 500000 is
    // shown as -500,000 while the cell keeps the positive number for formulas; a negative one is
    // shown without a sign.
    f.total_deduction = fmt_of(
        bordered({.bold = true, .align = R, .valign = VC, .num_format = "\\-#,##0;#,##0;0", .fill = kTotalFill}));
    f.total_qty =
        fmt_of(bordered({.bold = true, .align = R, .valign = VC, .num_format = "#,##0.##", .fill = kTotalFill}));
    f.total_blank = fmt_of(bordered({.fill = kTotalFill}));
    // Made directly rather than through make_format, so it carries no font, border or fill that a
    // conditional rule would lay over the cell's own.
    f.qty_whole = workbook_add_format(wb);
    format_set_num_format(f.qty_whole, "#,##0");
    // The percent sign is quoted to make it plain text. A stored 10 then shows as "10%"; an
    // unquoted sign would multiply it by 100.
    f.total_rate =
        fmt_of(bordered({.bold = true, .align = C, .valign = VC, .num_format = "0\"%\"", .fill = kTotalFill}));
    f.grand_money = fmt_of(bordered(
        {.bold = true, .font_color = accent, .align = R, .valign = VC, .num_format = "#,##0", .fill = kTotalFill}));
    f.info_label = fmt_of(bordered({.bold = true, .align = L, .valign = VC, .fill = kBandFill}));
    f.info_money = fmt_of(money);
    f.highlight_label =
        fmt_of(bordered({.bold = true, .font_color = accent, .align = L, .valign = VC, .fill = kHighlightFill}));
    f.highlight_money = fmt_of(bordered({.bold = true,
                                         .font_color = accent,
                                         .align = R,
                                         .valign = VC,
                                         .num_format = "#,##0",
                                         .fill = kHighlightFill}));
    f.date_line = fmt_of({.italic = true, .font_color = kSlate600, .align = R});
    f.signer_title = fmt_of({.bold = true, .align = C});
    f.signer_hint = fmt_of({.italic = true, .font_color = kSlate500, .align = C});
    f.signer_name = fmt_of({.bold = true, .align = C, .valign = VC, .wrap = true});
    f.empty_note = fmt_of(bordered({.italic = true, .font_color = kSlate500, .align = C, .valign = VC}));
    return f;
}

// ---------------------------------------------------------------------------

Status set_xlsx_page_footer(lxw_worksheet* ws) {
    lxw_header_footer_options options{};
    options.margin = 0.25;
    return xlsx_check(worksheet_set_footer_opt(ws, kXlsxPageFooter, &options), "đặt chân trang");
}

namespace {

Status apply_page_basics(lxw_worksheet* ws, bool landscape) {
    worksheet_set_paper(ws, 9);  // A4
    if (landscape)
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    // One page wide and, by the 0, as many pages tall as needed. Wide sheets are therefore scaled
    // down, which xlsx_page_capacity_points takes into account.
    worksheet_fit_to_pages(ws, 1, 0);
    // Left, right, top and bottom in inches. xlsx_page_capacity_points subtracts the same figures
    // as 0.8 and 1.0, so a change here has to be made there too.
    worksheet_set_margins(ws, 0.4, 0.4, 0.5, 0.5);
    lxw_header_footer_options header{};
    header.margin = 0.25;
    // The header text is empty; the call is made for the margin that goes with it. It also clears
    // a header set earlier, so a void page header has to be set after the print setup.
    if (auto s = xlsx_check(worksheet_set_header_opt(ws, "", &header), "đặt lề đầu trang"); !s) return s;
    return set_xlsx_page_footer(ws);
}

}  // namespace

Status apply_xlsx_print_setup(lxw_worksheet* ws, bool landscape, std::uint32_t first_data_row) {
    // Raises 0 to 1 so that the unsigned subtraction below cannot wrap around. A first data row of
    // 9 freezes rows 0 to 8 and repeats row 8 on every printed page.
    first_data_row = std::max<std::uint32_t>(first_data_row, 1);
    ZTRY(apply_page_basics(ws, landscape));
    worksheet_freeze_panes(ws, first_data_row, 0);
    return xlsx_check(worksheet_repeat_rows(ws, first_data_row - 1, first_data_row - 1), "lặp dòng tiêu đề khi in");
}

Status apply_xlsx_print_setup_plain(lxw_worksheet* ws) { return apply_page_basics(ws, false); }

lxw_format* xlsx_banner_format(lxw_workbook* workbook, const CompanySettings& settings, std::uint32_t ink,
                               std::uint32_t fill) {
    lxw_format* f = workbook_add_format(workbook);
    const std::string font = xlsx_font_family(settings);
    format_set_font_name(f, font.c_str());
    format_set_bold(f);
    format_set_font_color(f, xlsx_color(ink));
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, xlsx_color(fill));
    format_set_align(f, LXW_ALIGN_CENTER);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(f);
    format_set_border(f, LXW_BORDER_THIN);
    return f;
}

Status set_xlsx_void_page_header(lxw_worksheet* ws, std::string_view text) {
    std::string escaped;
    for (const char c : clean_xlsx_text(text)) {
        // In a page header "&" begins a control code, so one meant as text is doubled: "A & B" is
        // sent as "A && B". Without this the character after it would be read as a command.
        if (c == '&') escaped += '&';
        escaped += c;
    }
    // "&C" centres the text, the quoted part makes it bold in the current font, and "&K" takes
    // exactly six hex digits as its colour, so digits at the start of the text are not swallowed.
    const std::string header = "&C&\"-,Bold\"&KB91C1C" + escaped;
    lxw_header_footer_options options{};
    options.margin = 0.25;
    return xlsx_check(worksheet_set_header_opt(ws, header.c_str(), &options), "đặt đầu trang");
}

std::string xlsx_void_banner_text(std::string_view mark, std::string_view reason) {
    const std::string r = trim_text(reason);
    // A blank reason gives the mark alone. Otherwise the reason follows after a line feed, which
    // write_xlsx_void_banner counts to size the row.
    return r.empty() ? std::string(mark) : fmt::format("{}\nLý do hủy: {}", mark, r);
}

Status write_xlsx_void_banner(lxw_workbook* workbook, lxw_worksheet* ws, const CompanySettings& settings,
                              std::uint32_t row, std::uint16_t last_col, std::string_view banner_text,
                              std::string_view page_header_text) {
    // A reason on a second line gets room of its own.
    const auto lines = static_cast<std::uint32_t>(std::count(banner_text.begin(), banner_text.end(), '\n'));
    // Room for the first line plus 20 pixels for each line feed: 35 for the mark alone, 55 with a
    // reason below it. Long lines that wrap are not measured here.
    ZTRY(xlsx_set_row_height_pixels(ws, row, 35 + 20 * lines));
    ZTRY(write_xlsx_merged_text(ws, row, 0, last_col, banner_text,
                                xlsx_banner_format(workbook, settings, 0xB91C1C, 0xFEF2F2)));
    return set_xlsx_void_page_header(ws, page_header_text);
}

// ---------------------------------------------------------------------------

Status write_xlsx_merged_text(lxw_worksheet* ws, std::uint32_t row, std::uint16_t first_col, std::uint16_t last_col,
                              std::string_view text, lxw_format* format) {
    // The library refuses to merge a single cell, so a range of one column is written as an
    // ordinary cell. Callers can pass computed spans without checking their width.
    if (first_col >= last_col) return write_xlsx_string(ws, row, first_col, text, format);
    const std::string clean = clean_xlsx_text(text);
    return xlsx_check(worksheet_merge_range(ws, row, first_col, row, last_col, clean.c_str(), format),
                      fmt::format("gộp ô {}:{}", xlsx_cell_name(row, first_col), xlsx_cell_name(row, last_col)));
}

// Fills rows 0 to 3: name, contact line, address and a coloured rule. The four rows are used
// whatever is empty, because write_xlsx_title_rows relies on rows 4 and 5 following them.
Status write_xlsx_company_header(lxw_worksheet* ws, const CompanySettings& settings, std::uint16_t last_col,
                                 const XlsxFormats& f, std::span<const double> column_widths) {
    bool logo_placed = false;
    std::string logo_name;
    // The logo is optional twice over: it may not load, and the sheet may refuse it. Only after a
    // successful insertion do the texts move right, so a failure leaves no empty gap.
    if (auto logo = read_logo(settings, logo_name))
        logo_placed = insert_xlsx_image_fitted(ws, 0, 0, *logo, 96, 54, 0, 0, logo_name).has_value();
    const std::uint16_t first = logo_placed ? (last_col >= 3 ? 2 : 1) : 0;

    // What one line of the merged cells holds, in characters of the body font.
    double width = 0;
    // Columns without a given width count as 14 characters. Nine such columns make 126, from which
    // the name gets 126 / 1.6, cut to 78 letters a line; the floor of 20 covers very narrow
    // sheets.
    for (std::uint16_t c = first; c <= last_col; ++c)
        width += c < column_widths.size() ? column_widths[c] : 14.0;
    // The name is set larger and bold, often in capitals with diacritics:
    // counted as 1.6 body characters a letter, so it wraps before it is cut.
    const auto name_chars = static_cast<std::size_t>(std::max(width / 1.6, 20.0));
    const auto info_chars = static_cast<std::size_t>(std::max(width, 20.0));

    const std::string name = trim_text(settings.name);
    const std::string tax = trim_text(settings.tax_code), phone = trim_text(settings.phone),
                      fax = trim_text(settings.fax), email = trim_text(settings.email);
    const std::string contact = join_nonempty_with_pipe({{"MST", tax}, {"ĐT", phone}, {"Fax", fax}, {"Email", email}});
    const std::string address_value = trim_text(settings.address);
    const std::string address = address_value.empty() ? std::string() : fmt::format("Địa chỉ: {}", address_value);

    // Row by row, top to bottom, so that a workbook streamed in constant
    // memory can take the block too. A long name wraps onto a second line
    // rather than being cut at the sheet's edge.
    const double name_lines = (estimate_wrapped_row_height(name, name_chars) - 6) / 16;
    if (name_lines > 1)
        ZTRY(xlsx_set_row_height_points(ws, 0, name_lines * 19 + 4));
    else
        ZTRY(xlsx_set_row_height_pixels(ws, 0, 29));
    ZTRY(write_xlsx_merged_text(ws, 0, first, last_col, name, f.company_name));
    // An empty contact or address line still gets a height of 18 points, so the block keeps its
    // shape, but no merged cell is written for it.
    ZTRY(xlsx_set_row_height_points(ws, 1, contact.empty() ? 18 : std::max(estimate_wrapped_row_height(contact, info_chars), 18.0)));
    if (!contact.empty()) ZTRY(write_xlsx_merged_text(ws, 1, first, last_col, contact, f.company_info));
    ZTRY(xlsx_set_row_height_points(ws, 2, address.empty() ? 18 : std::max(estimate_wrapped_row_height(address, info_chars), 18.0)));
    if (!address.empty()) ZTRY(write_xlsx_merged_text(ws, 2, first, last_col, address, f.company_info));
    ZTRY(xlsx_set_row_height_pixels(ws, 3, 8));
    // A border belongs to cells, so the rule is drawn by giving each cell of the thin row a bottom
    // border, including those under the logo.
    for (std::uint16_t c = 0; c <= last_col; ++c) ZTRY(write_xlsx_string(ws, 3, c, "", f.header_rule));
    return {};
}

Status write_xlsx_title_rows(lxw_worksheet* ws, std::uint16_t last_col, std::string_view title,
                             std::string_view subtitle, const XlsxFormats& f) {
    ZTRY(xlsx_set_row_height_pixels(ws, 4, 35));
    ZTRY(write_xlsx_merged_text(ws, 4, 0, last_col, title, f.title));
    ZTRY(xlsx_set_row_height_pixels(ws, 5, 24));
    return write_xlsx_merged_text(ws, 5, 0, last_col, subtitle, f.subtitle);
}

Result<std::uint32_t> write_xlsx_titled_note_block(lxw_worksheet* ws, std::uint32_t row, std::uint16_t last_col,
                                                   std::string_view caption, std::string_view text,
                                                   std::size_t chars_per_line, const XlsxFormats& f) {
    const std::string body = trim_text(text);
    // Blank text writes nothing and hands back the same row, so the next block closes up.
    // Otherwise caption, text and a blank row are counted: starting at 20, the text goes to 21 and
    // the next block to 23.
    if (body.empty()) return row;
    ZTRY(write_xlsx_string(ws, row, 0, caption, f.bold));
    ZTRY(xlsx_set_row_height_points(ws, row + 1, estimate_wrapped_row_height(body, chars_per_line)));
    ZTRY(write_xlsx_merged_text(ws, row + 1, 0, last_col, body, f.note_text));
    return row + 3;
}

std::vector<XlsxSigner> xlsx_signers(const std::vector<DocumentSigner>& signers,
                                     const std::vector<std::optional<std::string>>& names) {
    std::vector<XlsxSigner> out;
    out.reserve(signers.size());
    // The names are matched to signers by position. A list that is too short is allowed; signers
    // past its end get no name.
    for (std::size_t i = 0; i < signers.size(); ++i)
        out.push_back({signers[i].title, signers[i].hint, i < names.size() ? names[i] : std::nullopt});
    return out;
}

Status write_xlsx_note_row(lxw_worksheet* ws, std::uint32_t row, std::uint16_t last_col, std::string_view text,
                           const XlsxFormats& f) {
    ZTRY(xlsx_set_row_height_points(ws, row, estimate_wrapped_row_height(text, 96)));
    return write_xlsx_merged_text(ws, row, 0, last_col, text, f.note_emphasis);
}

// Writes a heading row and, below it, one tall row with the QR picture on the left and the bank
// details beside it. Returns the next free row, or the given row untouched when there is neither a
// QR nor any bank detail.
Result<std::uint32_t> write_xlsx_bank_payment_block(lxw_worksheet* ws, std::uint32_t row, std::uint16_t last_col,
                                                    const CompanySettings& settings, bool include_amount,
                                                    std::int64_t amount, std::string_view transfer_text,
                                                    std::optional<std::string_view> amount_label,
                                                    std::size_t chars_per_line, const XlsxFormats& f) {
    const auto png = build_bank_transfer_qr(settings, include_amount, amount, transfer_text, 5);

    std::vector<std::string> lines;
    if (auto bank = find_vietqr_bank_by_bin(settings.bank_bin))
        lines.push_back(fmt::format("Ngân hàng: {} - {}", bank->short_name, bank->full_name));
    if (auto v = trim_text(settings.bank_account_no); !v.empty()) lines.push_back(fmt::format("Số tài khoản: {}", v));
    if (auto v = trim_text(settings.bank_account_holder); !v.empty())
        lines.push_back(fmt::format("Chủ tài khoản: {}", v));
    if (auto v = trim_text(settings.bank_account); !v.empty())
        lines.push_back(fmt::format("Chi nhánh / Ghi chú: {}", v));
    // Tested before the amount and the transfer text are added, since those two alone would make a
    // block with no account to pay to.
    if (!png && lines.empty()) return row;

    // An amount below 1 is not printed, even when the caller asked for it, so an empty or negative
    // balance does not read as a sum to pay.
    if (include_amount && amount >= 1)
        lines.push_back(fmt::format("{}: {} VNĐ", amount_label ? *amount_label : std::string_view("Số tiền thanh toán"),
                                    format_thousands_dot(amount)));
    if (auto t = trim_text(transfer_text); !t.empty()) lines.push_back(fmt::format("Nội dung chuyển khoản: {}", t));
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];

    ZTRY(write_xlsx_string(ws, row, 0, "TÀI KHOẢN NGÂN HÀNG THỤ HƯỞNG:", f.bold));
    std::optional<XlsxImage> picture;
    // A QR that was built may still fail to load as a picture. The branch below therefore tests
    // the picture, and without one the text takes the full width.
    if (png) picture = load_xlsx_image(*png);
    if (picture) {
        // The minimum of 92 points reserves room for the picture when the text is short; longer
        // text can make the row taller.
        ZTRY(xlsx_set_row_height_points(ws, row + 1,
                                        std::max(estimate_wrapped_row_height(text, chars_per_line), 92.0)));
        // A QR the writer refuses leaves the bank lines readable on their own.
        (void)insert_xlsx_image_fitted(ws, row + 1, 0, *picture, 108, 108, 2, 2, "bank_qr.png");
        // The text begins right of the columns left to the picture: column 2, or column 1 on a
        // sheet too narrow to spare two.
        const std::uint16_t first = last_col < 2 ? 1 : 2;
        if (first <= last_col) ZTRY(write_xlsx_merged_text(ws, row + 1, first, last_col, text, f.note_text));
    } else {
        ZTRY(xlsx_set_row_height_points(ws, row + 1, estimate_wrapped_row_height(text, chars_per_line)));
        ZTRY(write_xlsx_merged_text(ws, row + 1, 0, last_col, text, f.note_text));
    }
    return row + 3;
}

// Splits columns 0 to last_col into spans for the signers, with equal outer spans wherever a split
// into two or three is possible. Two signers have their own layout; any other count uses the
// three-part one, and the writer takes as many spans as it has signers.
std::vector<std::pair<std::uint16_t, std::uint16_t>> xlsx_signature_spans(std::uint16_t last_col,
                                                                          std::size_t signer_count) {
    using Span = std::pair<std::uint16_t, std::uint16_t>;
    const unsigned n = unsigned{last_col} + 1;
    std::vector<Span> spans;
    if (signer_count == 2) {
        if (n < 3) return {Span{0, 0}, Span{last_col, last_col}};
        const unsigned h = n / 2;
        spans.emplace_back(0, static_cast<std::uint16_t>(h - 1));
        // An even number of columns splits into touching halves. With an odd number the middle
        // column stays free: for 9 columns h is 4, giving 0 to 3 and 5 to 8.
        if (last_col % 2 == 1)
            spans.emplace_back(static_cast<std::uint16_t>(h), last_col);
        else
            spans.emplace_back(static_cast<std::uint16_t>(n - h), last_col);
        return spans;
    }
    if (n < 3) return {Span{0, last_col}};
    // One column left over goes to the middle and two go to the outer spans, which keeps the block
    // symmetric. Widths are 1, 2, 1 for 4 columns and 2, 1, 2 for 5.
    const unsigned q = n / 3, r = n % 3;
    const unsigned first_width = q + (r == 2 ? 1 : 0);
    const unsigned middle_width = q + (r == 1 ? 1 : 0);
    spans.emplace_back(0, static_cast<std::uint16_t>(first_width - 1));
    spans.emplace_back(static_cast<std::uint16_t>(first_width),
                       static_cast<std::uint16_t>(first_width + middle_width - 1));
    spans.emplace_back(static_cast<std::uint16_t>(first_width + middle_width), last_col);
    return spans;
}

// Uses row for the date, the next two for titles and hints, and row + 6 for names; the three rows
// between stay empty for the handwritten signatures. A caller placing something below has to count
// seven rows.
Status write_xlsx_signature_block(lxw_worksheet* ws, std::uint32_t row, std::uint16_t last_col,
                                  std::string_view date_text, const std::vector<XlsxSigner>& signers,
                                  const XlsxFormats& f, std::span<const double> widths) {
    ZTRY(write_xlsx_merged_text(ws, row, 0, last_col, format_signature_date_line(date_text), f.date_line));
    const auto spans = xlsx_signature_spans(last_col, signers.size());
    // Signers beyond the number of spans are left out, so at most three are printed, and just one
    // on a sheet of fewer than three columns unless there are exactly two signers.
    const std::size_t n = std::min(signers.size(), spans.size());
    // Titles, then hints, then names: rows in order (see the company header).
    for (std::size_t i = 0; i < n; ++i)
        ZTRY(write_xlsx_merged_text(ws, row + 1, spans[i].first, spans[i].second, signers[i].title, f.signer_title));
    for (std::size_t i = 0; i < n; ++i)
        ZTRY(write_xlsx_merged_text(ws, row + 2, spans[i].first, spans[i].second, signers[i].hint, f.signer_hint));
    // Collects the tallest wrapped name, since all names share one row and the height must suit
    // the longest. It stays 0 when every name fits on one line, and the row then keeps its height.
    double names_height = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!signers[i].name || is_blank(*signers[i].name)) continue;
        const std::string name = trim_text(*signers[i].name);
        double width = 0;
        for (std::size_t c = spans[i].first; c <= spans[i].second; ++c) width += c < widths.size() ? widths[c] : 14.0;
        // Bold letters run about a tenth wider than the measure counts.
        if (xlsx_wrapped_line_count(name, width * 0.9) > 1)
            names_height = std::max(names_height, xlsx_wrapped_cell_height(name, width * 0.9));
        ZTRY(write_xlsx_merged_text(ws, row + 6, spans[i].first, spans[i].second, name, f.signer_name));
    }
    if (names_height > 0) ZTRY(xlsx_set_row_height_points(ws, row + 6, names_height));
    return {};
}

// ---------------------------------------------------------------------------

double estimate_wrapped_row_height(std::string_view text, std::size_t chars_per_line) {
    const std::size_t width = std::max<std::size_t>(chars_per_line, 20);
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t lf = text.find('\n', start);
        const bool last = lf == std::string_view::npos;
        if (last && start == text.size() && start != 0) break;  // a final line feed adds no line
        std::string_view line = text.substr(start, last ? std::string_view::npos : lf - start);
        // Text with Windows line ends leaves a carriage return at the end of the piece, which must
        // not count as a character.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t chars = utf8_length(line);
        // Rounds up to whole lines; an empty line still takes one, so blank lines inside a text
        // keep their space.
        lines += chars == 0 ? 1 : (chars + width - 1) / width;
        if (last) break;
        start = lf + 1;
    }
    lines = std::max<std::size_t>(lines, 1);
    return std::clamp(static_cast<double>(lines) * 16.0 + 6.0, 22.0, 360.0);
}

namespace {

// Advance of a character in widths of "0" of the sheet's font (the metrics of
// the sans serif a spreadsheet falls back to), so a code in capitals is not
// taken for one that fits. Letters outside ASCII count as wide as their
// widest look-alikes: a row a little tall is only white space, one too
// short prints its text over the next row.
constexpr double kAsciiAdvance[95] = {
    0.5,  0.63, 0.72, 1.32, 1.0,  1.49, 1.23, 0.43, 0.61, 0.61, 0.79, 1.32, 0.5,  0.57, 0.5,  0.53,
    1.0,  1.0,  1.0,  1.0,  1.0,  1.0,  1.0,  1.0,  1.0,  1.0,  0.53, 0.53, 1.32, 1.32, 1.32, 0.83,
    1.57, 1.08, 1.08, 1.1,  1.21, 0.99, 0.9,  1.22, 1.18, 0.46, 0.46, 1.03, 0.88, 1.36, 1.18, 1.24,
    0.95, 1.24, 1.09, 1.0,  0.96, 1.15, 1.08, 1.55, 1.08, 0.96, 1.08, 0.61, 0.53, 0.61, 1.32, 0.79,
    0.79, 0.96, 1.0,  0.86, 1.0,  0.97, 0.55, 1.0,  1.0,  0.44, 0.44, 0.91, 0.44, 1.53, 1.0,  0.96,
    1.0,  1.0,  0.65, 0.82, 0.62, 1.0,  0.93, 1.29, 0.93, 0.93, 0.83, 1.0,  0.53, 1.0,  1.32};

bool is_latin_capital(char32_t c) {
    // In this Latin-1 range the capitals are contiguous except for 0xD7, the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE) return c != 0xD7;
    // Latin Extended-A and Additional (Vietnamese) pair capital and small
    // letters as even and odd code points; Ơ and Ư stand alone.
    if ((c >= 0x100 && c <= 0x17F) || (c >= 0x1E00 && c <= 0x1EFF)) return c % 2 == 0;
    return c == 0x1A0 || c == 0x1AF;
}

// Gives a width in units of the digit "0", the unit column widths are measured in. Printable ASCII
// comes from the table, whose first entry is the blank at 0x20. The no-break space is as wide as a
// blank, but xlsx_breaks_after does not list it, so it holds words together.
double xlsx_char_advance(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return kAsciiAdvance[c - 0x20];
    if (c == 0x00A0) return 0.5;
    if (c == 0x2013) return 1.0;
    if (c == 0x2014) return 2.0;
    return is_latin_capital(c) ? 1.45 : 1.0;
}

bool xlsx_breaks_after(char32_t c) { return c == ' ' || c == '-' || c == 0x2013 || c == 0x2014; }

// Simulates word wrap for one paragraph without line feeds. Words are placed greedily: one that no
// longer fits opens a new line, and one wider than a whole line is cut. An empty paragraph counts
// as one line.
std::size_t wrapped_lines_of_paragraph(std::string_view line, double room) {
    std::vector<std::pair<char32_t, double>> chars;
    for (std::size_t pos = 0; pos < line.size();) {
        // decode_utf8_at moves pos past the character it read; the loop has no other step.
        const char32_t c = decode_utf8_at(line, pos);
        chars.emplace_back(c, xlsx_char_advance(c));
    }
    std::size_t lines = 1;
    double used = 0.0;
    std::size_t i = 0;
    while (i < chars.size()) {
        // The next word: up to and with its break character.
        std::size_t end = i;
        double word = 0.0, trailing_blank = 0.0;
        while (end < chars.size()) {
            word += chars[end].second;
            if (xlsx_breaks_after(chars[end].first)) {
                // Only a blank may hang over the edge. A hyphen or dash that ends a word is
                // printed, so its width stays part of the ink.
                if (chars[end].first == ' ') trailing_blank = chars[end].second;
                ++end;
                break;
            }
            ++end;
        }
        // A blank at a line's end takes no room.
        const double ink = word - trailing_blank;
        if (used > 0.0 && used + ink > room) {
            ++lines;
            used = 0.0;
        }
        if (ink > room) {
            // Wider than the column: cut where each line fills.
            for (std::size_t k = i; k < end; ++k) {
                // The test on used lets one character stand on a line even if it is wider than the
                // room, so no empty lines are counted. 25 digits with room 10 fill lines of 10, 10
                // and 5.
                if (used > 0.0 && used + chars[k].second > room) {
                    ++lines;
                    used = 0.0;
                }
                used += chars[k].second;
            }
        } else {
            used += word;
        }
        i = end;
    }
    return lines;
}

}  // namespace

std::size_t xlsx_wrapped_line_count(std::string_view text, double column_width) {
    // The cell's padding takes about one character of the column.
    const double room = std::max(column_width - 1.0, 1.0);
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t lf = text.find('\n', start);
        const bool last = lf == std::string_view::npos;
        // start equals the size either for an empty text, which has to count as one line, or after
        // a final line feed, which must not; the last condition tells them apart.
        if (last && start == text.size() && start != 0) break;  // a final line feed adds no line
        std::string_view line = text.substr(start, last ? std::string_view::npos : lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines += wrapped_lines_of_paragraph(line, room);
        if (last) break;
        start = lf + 1;
    }
    return std::max<std::size_t>(lines, 1);
}

double xlsx_wrapped_cell_height(std::string_view text, double column_width) {
    const std::size_t lines = xlsx_wrapped_line_count(text, column_width);
    // Uses the same 16 points a line plus 6 as estimate_wrapped_row_height, so rows measured
    // either way look alike.
    return std::clamp(static_cast<double>(lines) * 16.0 + 6.0, 22.0, 360.0);
}

Status xlsx_whole_quantities(lxw_worksheet* ws, std::uint32_t first_row, std::uint32_t last_row,
                             std::uint16_t first_col, std::uint16_t last_col, const XlsxFormats& f) {
    return xlsx_whole_quantities(ws, first_row, last_row, first_col, last_col, f.qty_whole);
}

Status xlsx_whole_quantities(lxw_worksheet* ws, std::uint32_t first_row, std::uint32_t last_row,
                             std::uint16_t first_col, std::uint16_t last_col, lxw_format* whole) {
    // An empty range or a missing format is a silent success, which spares callers the check when
    // a table has no rows.
    if (last_row < first_row || last_col < first_col || !whole) return {};
    // The rule's formula names the top-left cell; the program moves it along
    // the range.
    const std::string rule =
        fmt::format("=MOD({}{},1)=0", xlsx_column_letters(first_col), std::uint64_t{first_row} + 1);
    lxw_conditional_format cf{};
    cf.type = LXW_CONDITIONAL_TYPE_FORMULA;
    // The library's field is a plain char*, hence the cast. The rule string is a named local so
    // that the pointer remains valid during the call.
    cf.value_string = const_cast<char*>(rule.c_str());
    cf.format = whole;
    return xlsx_check(worksheet_conditional_format_range(ws, first_row, first_col, last_row, last_col, &cf),
                      "định dạng số lượng nguyên");
}

Status xlsx_set_row_height_pixels(lxw_worksheet* ws, std::uint32_t row, std::uint32_t pixels) {
    return xlsx_check(worksheet_set_row_pixels(ws, row, pixels, nullptr),
                      fmt::format("đặt chiều cao dòng {}", std::uint64_t{row} + 1));
}

Status xlsx_set_row_height_points(lxw_worksheet* ws, std::uint32_t row, double points) {
    // Converts at 96 pixels to 72 points, so 22 points become 29 pixels. The negated comparison
    // also sends NaN to 0, and the cap keeps the cast within range.
    const double px = std::round(points * 4.0 / 3.0);
    return xlsx_set_row_height_pixels(ws, row, !(px > 0) ? 0u : static_cast<std::uint32_t>(std::min(px, 1e6)));
}

Status xlsx_set_column_width(lxw_worksheet* ws, std::uint16_t col, double width) {
    return xlsx_check(worksheet_set_column(ws, col, col, width, nullptr),
                      fmt::format("đặt độ rộng cột {}", xlsx_column_letters(col)));
}

// Answers how many points of row height fit on one A4 page once the sheet has been shrunk to the
// page width. The result is in unscaled sheet points, directly comparable with row heights.
double xlsx_page_capacity_points(bool landscape, std::span<const double> printed_widths) {
    // A4 in inches, less the margins apply_page_basics writes (0.4 inch
    // left and right, 0.5 inch top and bottom).
    const double paper_w = landscape ? 11.69 : 8.27, paper_h = landscape ? 8.27 : 11.69;
    const double printable_px = (paper_w - 0.8) * 96.0;
    double sheet_px = 0;
    // A column of width w takes about 7w + 5 pixels; widths of 0 or less are skipped, so hidden
    // columns can be passed as 0.
    for (const double w : printed_widths)
        if (w > 0) sheet_px += 7.0 * w + 5.0;
    // Narrow sheets are not enlarged. Nine columns adding up to 160.5 take 1168.5 of 1045.44
    // landscape pixels: the scale is about 0.895, and the page holds about 567 points instead of
    // 508.
    const double scale = sheet_px > printable_px ? printable_px / sheet_px : 1.0;
    // A little kept back for the printing program's rounding of each row
    // to its own units.
    return (paper_h - 1.0) * 72.0 / scale * 0.97;
}

namespace {

// The tables of a plan: the single table of a document, whose header is
// the repeated row, or the tables of a sheet of several.
std::vector<XlsxPageRows::Table> plan_tables(const XlsxPageRows& r) {
    if (!r.tables.empty()) return r.tables;
    // The leading 0 is the caption row and means none, since xlsx_page_breaks accepts a caption
    // only above row 0.
    return {{0, r.header_row, r.first_line, r.end_line}};
}

}  // namespace

std::vector<std::uint32_t> xlsx_page_breaks(const XlsxPageRows& r) {
    const auto rows = static_cast<std::uint32_t>(r.heights.size());
    const auto height = [&](std::uint32_t from, std::uint32_t to) {
        double sum = 0;
        // Negative heights count as 0 and rows past the end are ignored, so callers can pass
        // ranges without cutting them first.
        for (std::uint32_t k = from; k < to && k < rows; ++k) sum += std::max(r.heights[k], 0.0);
        return sum;
    };
    const bool several = !r.tables.empty();
    const auto tables = plan_tables(r);
    // What heads every later page: the repeated header of a document, the
    // title rows of a sheet of several tables.
    const double repeated = several ? height(r.repeated_first, r.repeated_end)
                                    : (r.header_row < rows ? std::max(r.heights[r.header_row], 0.0) : 0.0);
    const auto& last = tables.back();
    // False when the last table has no lines or its end lies beyond the known heights. The closing
    // part then starts at the table's first line position instead of after its lines.
    const bool lines = last.first_line < last.end_line && last.end_line <= rows;
    std::vector<std::uint32_t> blocks;
    const std::uint32_t tail = lines ? last.end_line : last.first_line;
    if (tail < rows) blocks.push_back(tail);
    for (const auto s : r.block_starts)
        if (s > tail && s < rows) blocks.push_back(s);
    std::sort(blocks.begin(), blocks.end());
    // Duplicates are dropped after sorting because unique compares neighbours only. The first
    // block is skipped by index further down, so a repeated first entry would wrongly become a
    // place to break.
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());

    // The rows a page may begin with, and what the page then carries above
    // them besides the repeated rows (a table's header written again): a
    // table's caption, a line after a table's first (the head stays with
    // the first line), and the last line, which takes the first block with
    // it; the other blocks only when the closing as a whole, with the last
    // line, is taller than a page.
    std::vector<std::pair<std::uint32_t, double>> starts;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const auto& tb = tables[t];
        if (tb.caption_row > 0 && tb.caption_row < rows) starts.push_back({tb.caption_row, 0.0});
        // With several tables, a page that starts inside one shows that table's header again, and
        // its height has to be charged to that page. A single table's header is already counted in
        // repeated.
        const double rewritten = several && tb.header_row < rows ? std::max(r.heights[tb.header_row], 0.0) : 0.0;
        // Starts one past the first line, so no break can separate a table's header from its first
        // line.
        for (std::uint32_t k = tb.first_line + 1; k < tb.end_line && k < rows; ++k) starts.push_back({k, rewritten});
    }
    // The last line and all that follows form one piece, so totals and signatures do not land on a
    // page without a single line of the table.
    const std::uint32_t closing = lines ? last.end_line - 1 : tail;
    if (repeated + height(closing, rows) > r.page_points)
        for (std::size_t i = 1; i < blocks.size(); ++i) starts.push_back({blocks[i], 0.0});
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 starts.end());
    // The end of the sheet closes the last piece. It is a boundary and not a break: breaks are
    // taken from the start of a piece, and no piece starts here.
    starts.push_back({rows, 0.0});

    std::vector<std::uint32_t> breaks;
    std::uint32_t from = 0;
    double used = 0, base = 0, carried = 0;
    for (const auto& [to, above] : starts) {
        const double piece = height(from, to);
        // The second condition demands content beyond the repeated rows. Without it a piece taller
        // than a page would put a break in front of itself although the page is still empty.
        if (used + piece > r.page_points && used > base) {
            breaks.push_back(from);
            // carried still belongs to the piece now opening the page, as it is updated only at
            // the end of the round.
            base = repeated + carried;
            used = base;
        }
        used += piece;
        from = to;
        carried = above;
    }
    return breaks;
}

std::vector<std::pair<std::uint32_t, std::size_t>> xlsx_rewritten_headers(const XlsxPageRows& r,
                                                                          std::span<const std::uint32_t> breaks) {
    std::vector<std::pair<std::uint32_t, std::size_t>> out;
    if (r.tables.empty()) return out;  // the repeated header heads those pages
    // Pairs a break with the index of the table it falls into. A break at a caption or between
    // tables lies in no table's range and needs no header. With lines from 10 up to 20, a break at
    // 14 gives one entry and a break at 20 none.
    for (const auto b : breaks)
        for (std::size_t t = 0; t < r.tables.size(); ++t)
            if (b > r.tables[t].first_line && b < r.tables[t].end_line) out.push_back({b, t});
    return out;
}

namespace {

// One line of the 11-point font, as a fixed height: a row left to its
// automatic height grows with the printing machine's font.
constexpr std::uint32_t kOneLinePixels = 21;

}  // namespace

// Gives a fixed height to rows that have none and returns the heights in points, one per row from
// 0 to the last used one. It has to run after all content is written, or later rows would be
// missing from the plan.
Result<std::vector<double>> xlsx_fix_row_heights(lxw_worksheet* ws) {
    std::vector<double> heights;
    for (std::uint32_t r = 0; r <= ws->dim_rowmax; ++r) {
        const lxw_row* row = lxw_worksheet_find_row(ws, r);
        if (row && row->row_changed) {
            // A hidden row takes no room on paper, so it counts as 0 but keeps its place in the
            // list.
            heights.push_back(row->hidden ? 0.0 : row->height);
            continue;
        }
        ZTRY(xlsx_set_row_height_pixels(ws, r, kOneLinePixels));
        // 21 pixels at 0.75 points each are 15.75 points, the same height just set, in the unit of
        // the page capacity.
        heights.push_back(kOneLinePixels * 0.75);
    }
    return heights;
}

Status xlsx_write_page_breaks(lxw_worksheet* ws, std::span<const std::uint32_t> plan) {
    std::vector<lxw_row_t> breaks;
    for (const auto b : plan)
        if (b > 0) breaks.push_back(b);
    if (breaks.empty()) return {};
    // Beyond the library's maximum the last breaks are dropped, so the earlier pages keep their
    // planned ends. The cut comes before the terminator is added, which would otherwise be lost.
    if (breaks.size() > LXW_BREAKS_MAX) breaks.resize(LXW_BREAKS_MAX);
    breaks.push_back(0);
    return xlsx_check(worksheet_set_h_pagebreaks(ws, breaks.data()), "đặt ngắt trang");
}

namespace {

XlsxPageRows document_page_rows(const XlsxDocumentPages& pages) {
    XlsxPageRows rows;
    rows.header_row = pages.header_row;
    rows.first_line = pages.first_line;
    rows.end_line = pages.end_line;
    rows.block_starts = pages.block_starts;
    rows.page_points = xlsx_page_capacity_points(pages.landscape, pages.printed_widths);
    return rows;
}

}  // namespace

// Has to be the last step on the sheet: it reads the heights of the finished rows, plans the
// breaks from them and writes them. Rows added or resized later would no longer match the plan.
Status xlsx_break_document_pages(lxw_worksheet* ws, const XlsxDocumentPages& pages) {
    XlsxPageRows rows = document_page_rows(pages);
    rows.heights = ZTRY(xlsx_fix_row_heights(ws));
    return xlsx_write_page_breaks(ws, xlsx_page_breaks(rows));
}

Status xlsx_hide_columns(lxw_worksheet* ws, std::uint16_t first, std::uint16_t last, double width) {
    lxw_row_col_options hidden{};
    hidden.hidden = LXW_TRUE;
    return xlsx_check(worksheet_set_column_opt(ws, first, last, width, nullptr, &hidden),
                      fmt::format("ẩn cột {}:{}", xlsx_column_letters(first), xlsx_column_letters(last)));
}

namespace {

struct ShareTerms {
    std::string weights, remainders, total, amount, part;
};

// Builds the pieces both share formulas are made of, so the two agree on what is divided. With
// column F and rows 10 to 12 the weights read F$10:F$12; the fixed row numbers keep the range the
// same on every line.
ShareTerms share_terms(const XlsxShareFormulas& s, std::uint64_t row) {
    ShareTerms t;
    t.weights = fmt::format("{0}${1}:{0}${2}", s.weight_col, s.first_row, s.last_row);
    t.remainders = fmt::format("{0}${1}:{0}${2}", s.remainder_col, s.first_row, s.last_row);
    // Lines below 0 weigh nothing; the amount never exceeds the lines.
    t.total = fmt::format("SUMIF({},\">0\")", t.weights);
    t.amount = fmt::format("MAX(0,MIN({},{}))", s.amount_ref, t.total);
    t.part = fmt::format("MAX(0,{}{})*{}", s.weight_col, row, t.amount);
    return t;
}

}  // namespace

// The product of two 64-bit amounts can need up to 126 bits. __extension__ keeps pedantic
// compilers from warning about the non-standard type.
__extension__ typedef __int128 share_i128;

// Computes in whole numbers what xlsx_share_remainder_formula computes in the sheet: the remainder
// of weight * amount / total. Weights of 100, 100 and 100 with amount 100 give 10000 mod 300 = 100
// for each line. The same clamping applies: negative weights count as 0, and the amount lies
// between 0 and the total.
std::vector<std::int64_t> xlsx_share_remainders(std::span<const std::int64_t> weights, std::int64_t amount) {
    share_i128 total = 0;
    for (std::int64_t w : weights) total += std::max<std::int64_t>(w, 0);
    const share_i128 a = std::clamp<share_i128>(amount, 0, total);
    std::vector<std::int64_t> out;
    out.reserve(weights.size());
    for (std::int64_t w : weights)
        out.push_back(total < 1 ? 0 : static_cast<std::int64_t>((std::max<std::int64_t>(w, 0) * a) % total));
    return out;
}

std::string xlsx_share_remainder_formula(const XlsxShareFormulas& s, std::uint64_t row) {
    const ShareTerms t = share_terms(s, row);
    // part - total*INT(part/total), brought back into 0..total-1: a
    // spreadsheet's INT rounds the quotient to 15 digits first and may land
    // one above the true floor.
    const std::string rem = fmt::format("({}-{}*INT({}/{}))", t.part, t.total, t.part, t.total);
    // Adds one total when the remainder came out negative and takes one off when it reached the
    // total, which undoes an INT that was off by one.
    return fmt::format("=IF({0}=0,0,{1}+{0}*({1}<0)-{0}*({1}>={0}))", t.total, rem);
}

std::string xlsx_share_formula(const XlsxShareFormulas& s, std::uint64_t row) {
    const ShareTerms t = share_terms(s, row);
    // Reads the remainder from the line's own cell, so the remainder column has to be filled on
    // all lines before the shares come out right.
    const std::string own_rem = fmt::format("{}{}", s.remainder_col, row);
    const std::string own_weight = fmt::format("{}{}", s.weight_col, row);
    // How many lines come before this one for a left-over đồng.
    const std::string rank = fmt::format(
        "SUMPRODUCT(({0}>{1})+({0}={1})*({2}>{3})+({0}={1})*({2}={3})*(ROW({0})<ROW({1})))", t.remainders, own_rem,
        t.weights, own_weight);
    // The đồng left over after every whole part: the remainders add up to
    // that many times the total.
    return fmt::format("=IF({0}=0,0,({1}-{2})/{0}+IF({3}<SUM({4})/{0},1,0))", t.total, t.part, own_rem, rank,
                       t.remainders);
}

std::string xlsx_vat_of_rate_formula(std::string_view rate_col, std::string_view line_vat_col,
                                     std::uint64_t first_row, std::uint64_t last_row, std::string_view rate_ref) {
    // Row numbers are fixed with "$" but the rate reference is used as given, so the formula for
    // each rate points at its own cell over the same lines.
    return fmt::format("=SUMIF({0}${2}:{0}${3},{4},{1}${2}:{1}${3})", rate_col, line_vat_col, first_row, last_row,
                       rate_ref);
}

std::string xlsx_column_letters(std::uint32_t col) {
    std::string letters;
    // Letters have no zero digit, so the number is shifted by one at each step: 0 gives A, 25
    // gives Z, and 26 becomes 27, which yields A twice, hence AA.
    std::uint64_t n = std::uint64_t{col} + 1;
    while (n > 0) {
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return letters;
}

std::string join_nonempty_with_pipe(const std::vector<std::pair<std::string_view, std::string_view>>& parts) {
    std::string out;
    for (const auto& [label, value] : parts) {
        const std::string v = trim_text(value);
        // A value of blanks alone is dropped together with its label, and the separator goes in
        // front of later parts only, so none is left dangling at either end.
        if (v.empty()) continue;
        if (!out.empty()) out += " | ";
        if (label.empty())
            out += v;
        else
            out += fmt::format("{}: {}", label, v);
    }
    return out;
}

std::string join_nonempty_with_dash(std::string_view first, std::string_view second, std::string_view fallback) {
    const std::string a = trim_text(first), b = trim_text(second);
    if (!a.empty() && !b.empty()) {
        // Two texts that differ only in case are printed once, in the second one's spelling.
        if (lower_unicode(a) == lower_unicode(b)) return b;
        return a + " - " + b;
    }
    if (!a.empty()) return a;
    if (!b.empty()) return b;
    return trim_text(fallback);
}

std::string format_period_range_label(std::string_view from, std::string_view to) {
    // Trimmed after formatting, so a bound that yields just blanks counts as open. One open bound
    // gives a one-sided label, two give the text for the whole period.
    const std::string a = trim_text(format_timestamp_date_vn(from));
    const std::string b = trim_text(format_timestamp_date_vn(to));
    if (!a.empty() && !b.empty()) return fmt::format("Từ {} đến {}", a, b);
    if (!a.empty()) return fmt::format("Từ ngày {}", a);
    if (!b.empty()) return fmt::format("Đến ngày {}", b);
    return "Toàn bộ thời gian";
}

}  // namespace zarem::excel
