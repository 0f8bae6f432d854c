/*
 * Turns a quotation into a printable workbook whose amounts are live formulas over the sheet's own
 * cells. The bundle is first reduced to cleaned numeric lines, and the totals are worked out from
 * them in integer money. The same rows are then written as formulas, each paired with the figure
 * already worked out, so the integer arithmetic and the formula text must describe the same
 * calculation. Row and column positions are fixed before any line is written, because line
 * formulas point down at the discount cell below the table. Notes, terms, payment and signature
 * blocks follow, then a second sheet of larger pictures when at least one picture could be loaded.
 */
#include "export/excel/excel_quote.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "db/catalog.h"
#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "models/catalog_attributes.h"
#include "models/money.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::excel {
namespace {

// The heading rows above have fixed positions (6, 7 and 8 for addressee, details and sender), so
// the table starts here even when one of them is left blank.
constexpr std::uint32_t kHeaderRow = 9;      // zero-based; the sheet's row 10
constexpr std::uint32_t kFirstLineRow = 10;  // zero-based; the sheet's row 11
constexpr std::size_t kNoteCharsPerLine = 110;

// Each kind has its own case in the line-writing switch. A new kind needs a case there and a place
// in quote_columns, otherwise its column stays unwritten or never appears.
enum class ColumnKind { Stt, Image, Sku, Name, Unit, Custom, Qty, Price, Total, Vat, Note };

struct Column {
    ColumnKind kind;
    std::string header;
    double width;
    std::string key;  // the user-defined column's key
};

// Builds the printed table from left to right; the position in this vector is the sheet column.
// The picture column and the custom columns move everything after them, so positions are looked up
// with index_of rather than written as numbers. With neither, the amount is column G and the VAT
// rate H; a picture column makes them H and I.
std::vector<Column> quote_columns(bool with_images, const std::vector<ColumnDef>& custom) {
    std::vector<Column> cols;
    cols.push_back({ColumnKind::Stt, "STT", 6, {}});
    if (with_images) cols.push_back({ColumnKind::Image, "Hình ảnh", 15, {}});
    cols.push_back({ColumnKind::Sku, "Mã SKU", 22, {}});
    cols.push_back({ColumnKind::Name, "Tên hàng hóa / Dịch vụ", 36, {}});
    cols.push_back({ColumnKind::Unit, "ĐVT", 10, {}});
    for (const auto& c : custom) cols.push_back({ColumnKind::Custom, c.label, 16, c.key});
    cols.push_back({ColumnKind::Qty, "Số lượng", 12, {}});
    cols.push_back({ColumnKind::Price, "Đơn giá", 16, {}});
    cols.push_back({ColumnKind::Total, "Thành tiền", 18, {}});
    cols.push_back({ColumnKind::Vat, "VAT (%)", 9, {}});
    cols.push_back({ColumnKind::Note, "Ghi chú", 22, {}});
    return cols;
}

// Returns the first column of that kind. The kinds looked up here (quantity, price, amount, VAT)
// are pushed unconditionally by quote_columns, so the 0 at the end is only a fallback and does not
// mean "not found" to the caller.
std::uint16_t index_of(const std::vector<Column>& cols, ColumnKind kind) {
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i].kind == kind) return static_cast<std::uint16_t>(i);
    return 0;
}

// Takes a zero-based column and row and gives the reference as a formula spells it: column 6, row
// 10 becomes G11. The row is widened before 1 is added, so the addition cannot wrap.
std::string cell_ref(std::uint16_t col, std::uint32_t row0) {
    return fmt::format("{}{}", xlsx_column_letters(col), std::uint64_t{row0} + 1);
}

// A NaN or infinite quantity would spread through every product and sum that uses it, so it counts
// as zero.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

// Gives one sheet line per quotation item, in the same order, so index i means the same line in
// both. The writer puts these cleaned values in the cells and also computes the totals from them,
// which keeps formulas and stored figures on the same inputs: a price of -5 becomes 0 and a VAT of
// 120 becomes 100.
std::vector<QuoteSheetLine> quote_sheet_lines(const QuoteBundle& bundle) {
    std::vector<QuoteSheetLine> lines;
    lines.reserve(bundle.items.size());
    for (const auto& item : bundle.items)
        lines.push_back({finite_or_zero(item.quantity), std::max<std::int64_t>(item.unit_price, 0),
                         std::clamp<std::int32_t>(item.vat_percent, 0, 100)});
    return lines;
}

// Works out in integers what the sheet's formulas give. Example: lines of 100000 at 10% and 50000
// at 8% with a 10% discount have a subtotal of 150000 and a discount of 15000, shared as 10000 and
// 5000. VAT is then 9000 on 90000 and 3600 on 45000, and the grand total is 135000 + 12600 =
// 147600.
QuoteSheetTotals compute_quote_sheet_totals(std::span<const QuoteSheetLine> lines, bool discount_is_amount,
                                            std::int64_t discount_value) {
    QuoteSheetTotals t;
    for (const auto& line : lines) {
        // Negative prices are cut off here too, since callers can pass lines that did not come
        // from quote_sheet_lines.
        const std::int64_t price = line.unit_price < 1 ? 0 : line.unit_price;
        // Rounded per line, as the amount cell does with =ROUND(quantity*price,0), so the subtotal
        // adds whole amounts and not hidden fractions.
        const std::int64_t total = xlsx_round(static_cast<double>(price) * finite_or_zero(line.quantity));
        t.line_totals.push_back(total);
        // Sums stop at the limit of the integer type instead of wrapping round to the opposite
        // sign.
        t.subtotal = add_money_saturating(t.subtotal, total);
    }
    // A negative discount would raise the total, so it counts as none.
    const std::int64_t value = std::max<std::int64_t>(discount_value, 0);
    // =ROUND(subtotal*percent/100,0), or the amount as typed.
    t.discount_before_cap = discount_is_amount ? value : xlsx_round_ratio(t.subtotal, value, 1, 100);
    // =MIN(discount,subtotal)
    t.discount = std::min(t.discount_before_cap, t.subtotal);
    // The stored quotation spreads the discount over the lines and rounds
    // the VAT of each line; a VAT per rate on the discounted subtotal would
    // differ from it by a đồng or two.
    t.discount_shares = apportion_amount_by_weights(t.line_totals, t.discount);
    // Kept only as the stored results of the hidden remainder column, from which the share
    // formulas work.
    t.discount_remainders = xlsx_share_remainders(t.line_totals, t.discount);
    // The ordered map yields the rates in ascending order when it is copied out below.
    std::map<std::int32_t, std::int64_t> vat_by_rate;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::int32_t rate = std::clamp<std::int32_t>(lines[i].vat_percent, 0, 100);
        // The line's taxable amount: its total less its share of the discount, never below zero,
        // as MAX(0,...) does in the hidden VAT column.
        const std::int64_t base = std::max<std::int64_t>(sub_money_saturating(t.line_totals[i], t.discount_shares[i]), 0);
        const std::int64_t vat = percent_of_amount_rounded(base, rate);
        t.line_vats.push_back(vat);
        // A 0% rate gets no entry in this breakdown, although the sheet itself prints a row for
        // it.
        if (rate > 0) vat_by_rate[rate] = add_money_saturating(vat_by_rate[rate], vat);
        t.vat_total = add_money_saturating(t.vat_total, vat);
    }
    for (const auto& [rate, vat] : vat_by_rate) t.vat_by_rate.emplace_back(rate, vat);
    // =MAX(0,subtotal-discount)+vat
    const std::int64_t net = std::max<std::int64_t>(0, sub_money_saturating(t.subtotal, t.discount));
    t.grand_total = add_money_saturating(net, t.vat_total);
    return t;
}

Status export_quote_xlsx(const db::SharedDatabase& shared, const CompanySettings& settings,
                         const QuoteBundle& bundle, const std::filesystem::path& path) {
    // The database is used only to fetch pictures by hash. The lambda holds shared by reference,
    // which is enough because the export finishes before this call returns.
    return export_quote_xlsx_with_media(
        settings, bundle, [&](std::string_view hash) { return db::load_media_asset_by_hash(shared, hash); }, path);
}

// Writes the whole workbook in one pass. A failing step hands its error straight back through
// ZTRY, so save() at the end is reached only when everything before it succeeded.
Status export_quote_xlsx_with_media(const CompanySettings& settings, const QuoteBundle& bundle,
                                    const QuoteMediaLoader& load_media, const std::filesystem::path& path) {
    const Quote& quote = bundle.quote;
    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(book.add_sheet("RovUda"));
    const XlsxFormats f = build_xlsx_formats(book.get(), settings);

    // Only columns marked for export are kept, in their configured order; from here on the hidden
    // ones affect neither the layout nor the print setup.
    std::vector<ColumnDef> custom;
    for (const auto& c : quote.column_config)
        if (c.visible_in_export) custom.push_back(c);

    // Pictures by line; a hash the store does not hold leaves the cell empty.
    std::vector<std::optional<XlsxImage>> images(bundle.items.size());
    bool any_image = false;
    // Pictures are loaded before the columns are chosen, because the picture column exists only if
    // at least one of them is usable.
    if (quote.image_mode != QuoteImageMode::None && load_media) {
        for (std::size_t i = 0; i < bundle.items.size(); ++i) {
            const std::string hash = trim_text(bundle.items[i].image_hash);
            if (hash.empty()) continue;
            auto asset = load_media(hash);
            // A failed read stops the export, unlike a hash that is merely not found, which is
            // skipped on the next line.
            if (!asset) return fail("Không đọc được hình ảnh sản phẩm cho báo giá", asset.error().full_text());
            if (!*asset) continue;
            images[i] = load_xlsx_image((*asset)->data);
            // Data that yields no image leaves this flag alone, so a quotation with only unusable
            // pictures gets no picture column and no appendix.
            any_image = any_image || images[i].has_value();
        }
    }

    const auto cols = quote_columns(any_image, custom);
    const auto last = static_cast<std::uint16_t>(cols.size() - 1);
    const std::uint16_t c_qty = index_of(cols, ColumnKind::Qty), c_price = index_of(cols, ColumnKind::Price),
                        c_total = index_of(cols, ColumnKind::Total), c_vat = index_of(cols, ColumnKind::Vat);
    const std::string L_qty = xlsx_column_letters(c_qty), L_price = xlsx_column_letters(c_price),
                      L_total = xlsx_column_letters(c_total), L_vat = xlsx_column_letters(c_vat);

    // Working columns right of the printed table, hidden: each line's share
    // of the discount, its VAT and the remainder the share is worked from,
    // all formulas of the line values, so the VAT follows an edited line.
    const auto c_share = static_cast<std::uint16_t>(last + 1), c_line_vat = static_cast<std::uint16_t>(last + 2),
               c_share_rem = static_cast<std::uint16_t>(last + 3);
    const std::string L_line_vat = xlsx_column_letters(c_line_vat);

    // The same wide-table condition is passed again to XlsxDocumentPages below; change both
    // together.
    ZTRY(apply_xlsx_print_setup(ws, any_image || custom.size() >= 2, kFirstLineRow));
    ZTRY(write_xlsx_company_header(ws, settings, last, f));
    // The number as the PDF and the transfer QR carry it: code and version.
    const std::string bare_code = trim_text(quote.quote_code);
    // Without a code the reference stays empty instead of being built from the version alone. The
    // appendix later tests this to leave out its subtitle.
    const std::string code = bare_code.empty() ? std::string() : quote_document_reference(bare_code, quote.version);
    ZTRY(write_xlsx_title_rows(ws, last, "BẢNG BÁO GIÁ",
                               fmt::format("Số: {} | Ngày lập: {} | Hiệu lực đến: {}", code,
                                           format_iso_date_vn(quote.issue_date), format_iso_date_vn(quote.valid_until)),
                               f));

    // Addressee, customer details and sender.
    const Customer* customer = bundle.customer ? &*bundle.customer : nullptr;
    // The linked customer's names are joined with the name stored on the quotation; without a
    // linked customer only the stored name is used, and if nothing remains a general greeting
    // takes its place.
    const std::string addressee =
        customer ? join_nonempty_with_dash(customer->company_name, customer->name, quote.customer_name)
                 : trim_text(quote.customer_name);
    // Each line wraps inside the table's width and its row takes the height
    // of its lines: a long company name ran past the table and stopped at
    // the print edge.
    std::vector<double> widths;
    // Only printed columns are measured. Counting the hidden working columns would make the
    // wrapping lines believe they have more room than the page shows.
    for (std::uint16_t c = 0; c <= last; ++c) widths.push_back(cols[c].width);
    ZTRY(write_xlsx_head_line(ws, 6, last,
                              fmt::format("Kính gửi: {}", addressee.empty() ? "Quý khách hàng" : addressee), true,
                              widths, f));
    if (customer) {
        const std::string details = join_nonempty_with_pipe(
            {{"MST", customer->tax_code}, {"ĐT", customer->phone}, {"Đ/C", customer->address}});
        if (!details.empty()) ZTRY(write_xlsx_head_line(ws, 7, last, details, false, widths, f));
    }
    const std::string sender = join_nonempty_with_pipe(
        {{"Người gửi", quote.sender_name}, {"ĐT", quote.sender_phone}, {"Email", quote.sender_email}});
    if (!sender.empty()) ZTRY(write_xlsx_head_line(ws, 8, last, sender, false, widths, f));

    // Table header.
    ZTRY(xlsx_set_row_height_pixels(ws, kHeaderRow, 32));
    for (std::uint16_t c = 0; c <= last; ++c) {
        ZTRY(write_xlsx_string(ws, kHeaderRow, c, cols[c].header, f.table_header));
        ZTRY(xlsx_set_column_width(ws, c, cols[c].width));
    }
    ZTRY(write_xlsx_string(ws, kHeaderRow, c_share, "CK phân bổ", f.table_header));
    ZTRY(write_xlsx_string(ws, kHeaderRow, c_line_vat, "Tiền thuế", f.table_header));
    ZTRY(write_xlsx_string(ws, kHeaderRow, c_share_rem, "CK phần dư", f.table_header));
    // The range runs from the first to the last working column, so the three must stay next to
    // each other and in this order.
    ZTRY(xlsx_hide_columns(ws, c_share, c_share_rem, 16));

    // Lines.
    const auto sheet_lines = quote_sheet_lines(bundle);
    const QuoteSheetTotals totals =
        compute_quote_sheet_totals(sheet_lines, quote.discount_is_amount, quote.discount_value);
    const std::size_t n = bundle.items.size();
    // The rows below the lines: subtotal, the discount (one row: its rate or
    // amount capped at the subtotal, shown taken off as the PDF shows it),
    // one VAT row per rate (as the PDF lists them), the grand total.
    std::vector<std::int32_t> rates;
    // One VAT row is printed per distinct rate. Sorting comes first because unique drops only
    // neighbouring duplicates: 10, 8, 10 becomes 8, 10 and gives two rows.
    for (const auto& l : sheet_lines) rates.push_back(l.vat_percent);
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    // With three lines and two rates, the zero-based rows are 13 for the subtotal, 14 for the
    // discount, 15 and 16 for VAT and 17 for the grand total, that is rows 14 to 18 of the sheet.
    const auto sub_row = static_cast<std::uint32_t>(kFirstLineRow + n);
    const std::uint32_t disc_row = sub_row + 1, cap_row = disc_row, vat_row = sub_row + 2;
    // At least one VAT row is reserved, so an empty quotation still has a cell for the grand total
    // to sum.
    const auto vat_rows = static_cast<std::uint32_t>(std::max<std::size_t>(rates.size(), 1));
    const std::uint32_t grand_row = vat_row + vat_rows;
    // These rows are one-based, as formulas need them: the first line is 11 and the last is 10 +
    // n. The discount reference is absolute, for example $G$15 with three lines and no extra
    // columns, because every line points at that same cell.
    const XlsxShareFormulas shares{L_total, xlsx_column_letters(c_share_rem), kFirstLineRow + 1,
                                   kFirstLineRow + n, fmt::format("${}${}", L_total, std::uint64_t{cap_row} + 1)};
    // A note may carry purchasing's attributes under their stored keys.
    const CatalogLabelMap labels =
        build_catalog_label_map(db::default_catalog_custom_fields(), settings.default_custom_columns);
    for (std::size_t i = 0; i < n; ++i) {
        const QuoteItem& item = bundle.items[i];
        const std::string note = attribute_note_with_labels(item.note, labels);
        const QuoteSheetLine& line = sheet_lines[i];
        const auto row = static_cast<std::uint32_t>(kFirstLineRow + i);
        const bool band = i % 2 == 1;
        // Every wrapped text of the row, measured in its own column: a code
        // that wraps in a narrow column needs the row as much as a long name.
        double height = 0.0;
        for (std::uint16_t c = 0; c <= last; ++c) {
            const Column& col = cols[c];
            switch (col.kind) {
                case ColumnKind::Stt:
                    ZTRY(write_xlsx_number(ws, row, c, static_cast<double>(i + 1),
                                           band ? f.cell_center_band : f.cell_center));
                    break;
                case ColumnKind::Image:
                    // The empty string gives the cell its format even when the line has no
                    // picture; the picture is placed over it.
                    ZTRY(write_xlsx_string(ws, row, c, "", band ? f.cell_center_band : f.cell_center));
                    if (images[i]) {
                        ZTRY(insert_xlsx_image_fitted(ws, row, c, *images[i], 100, 74, 4, 4,
                                                      trimmed_or_default(item.sku, "image")));
                        // A line with a picture is at least 62 points high, and longer wrapped
                        // text can still raise it further.
                        height = std::max(height, 62.0);
                    }
                    break;
                case ColumnKind::Sku:
                    height = std::max(height, xlsx_wrapped_cell_height(trim_text(item.sku), col.width));
                    ZTRY(write_xlsx_string(ws, row, c, trim_text(item.sku), band ? f.table_text_band : f.table_text));
                    break;
                case ColumnKind::Name:
                    height = std::max(height, xlsx_wrapped_cell_height(item.item_name, col.width));
                    ZTRY(write_xlsx_string(ws, row, c, item.item_name,
                                           band ? f.table_text_alt_band : f.table_text_alt));
                    break;
                case ColumnKind::Unit:
                    ZTRY(write_xlsx_string(ws, row, c, trim_text(item.unit),
                                           band ? f.cell_center_band : f.cell_center));
                    break;
                case ColumnKind::Custom: {
                    // A line without a value for this column gets an empty formatted cell, so the
                    // table has no gaps.
                    auto it = item.custom_fields.find(col.key);
                    const std::string value = it == item.custom_fields.end() ? std::string() : it->second;
                    height = std::max(height, xlsx_wrapped_cell_height(value, col.width));
                    ZTRY(write_xlsx_string(ws, row, c, value, band ? f.table_text_band : f.table_text));
                    break;
                }
                case ColumnKind::Qty:
                    ZTRY(write_xlsx_number(ws, row, c, line.quantity, band ? f.qty_band : f.qty));
                    break;
                case ColumnKind::Price:
                    ZTRY(write_xlsx_number(ws, row, c, static_cast<double>(line.unit_price),
                                           band ? f.money_band : f.money));
                    break;
                case ColumnKind::Total:
                    // In row 11 of a sheet without extra columns this reads =ROUND(E11*F11,0). The
                    // figure passed with it must come from the same rounding, or the amount would
                    // change once the sheet is recalculated.
                    ZTRY(write_xlsx_formula(ws, row, c,
                                            fmt::format("=ROUND({}*{},0)", cell_ref(c_qty, row), cell_ref(c_price, row)),
                                            band ? f.money_band : f.money, static_cast<double>(totals.line_totals[i])));
                    break;
                case ColumnKind::Vat:
                    ZTRY(write_xlsx_number(ws, row, c, line.vat_percent, band ? f.cell_center_band : f.cell_center));
                    break;
                case ColumnKind::Note:
                    height = std::max(height, xlsx_wrapped_cell_height(note, col.width));
                    ZTRY(write_xlsx_string(ws, row, c, note, band ? f.table_text_alt_band : f.table_text_alt));
                    break;
            }
        }
        const std::uint64_t excel_row = std::uint64_t{row} + 1;
        ZTRY(write_xlsx_formula(ws, row, c_share_rem, xlsx_share_remainder_formula(shares, excel_row), f.money,
                                static_cast<double>(totals.discount_remainders[i])));
        ZTRY(write_xlsx_formula(ws, row, c_share, xlsx_share_formula(shares, excel_row), f.money,
                                static_cast<double>(totals.discount_shares[i])));
        // For row 11 without extra columns: =ROUND(MAX(0,G11-J11)*H11/100,0). A line of 100000
        // with a share of 10000 at 10% gives 9000, the same as line_vats.
        ZTRY(write_xlsx_formula(ws, row, c_line_vat,
                                fmt::format("=ROUND(MAX(0,{}-{})*{}/100,0)", cell_ref(c_total, row),
                                            cell_ref(c_share, row), cell_ref(c_vat, row)),
                                f.money, static_cast<double>(totals.line_vats[i])));
        // Rows needing 22 points or less are left at the sheet's own height.
        if (height > 22) ZTRY(xlsx_set_row_height_points(ws, row, height));
    }

    // Without lines, sub_row - 1 would be the header row and the range would run backwards.
    if (n > 0) ZTRY(xlsx_whole_quantities(ws, kFirstLineRow, sub_row - 1, c_qty, c_qty, f));

    // Totals: labels across the columns left of "Thành tiền", values in it.
    const auto first_excel = kFirstLineRow + 1;
    const auto last_excel = static_cast<std::uint32_t>(kFirstLineRow + n);
    const std::string sub_ref = cell_ref(c_total, sub_row), cap_ref = cell_ref(c_total, cap_row);
    // Fills one row of the totals block: the merged label, then the value through the callback,
    // then blank cells for the remaining columns. The blanks also cover the VAT column, so a rate
    // shown there must be written after this call or it would be overwritten.
    auto total_row = [&](std::uint32_t row, std::string_view label, auto&& write_value) -> Status {
        ZTRY(write_xlsx_merged_text(ws, row, 0, static_cast<std::uint16_t>(c_total - 1), label, f.total_label));
        ZTRY(write_value(row));
        for (std::uint16_t c = c_total + 1; c <= last; ++c) ZTRY(write_xlsx_string(ws, row, c, "", f.total_blank));
        return {};
    };

    ZTRY(total_row(sub_row, "Tạm tính:", [&](std::uint32_t row) -> Status {
        // With no lines the sum would run from row 11 to row 10 and take in the subtotal's own
        // cell in row 11, a circular reference, so a plain 0 is written.
        if (n == 0) return write_xlsx_number(ws, row, c_total, 0, f.total_money);
        return write_xlsx_formula(ws, row, c_total,
                                  fmt::format("=SUM({0}{1}:{0}{2})", L_total, first_excel, last_excel), f.total_money,
                                  static_cast<double>(totals.subtotal));
    }));
    // One discount, one figure: the rate (or the amount) never beyond the
    // subtotal, in the same row; a second row with the same amount read as
    // a second discount.
    const std::int64_t discount_value = std::max<std::int64_t>(quote.discount_value, 0);
    if (quote.discount_is_amount) {
        ZTRY(total_row(disc_row, "Chiết khấu (VNĐ):", [&](std::uint32_t row) {
            // A typed discount of 200000 on a subtotal of 150000 shows as 150000.
            return write_xlsx_formula(ws, row, c_total, fmt::format("=MIN({},{})", discount_value, sub_ref),
                                      f.total_deduction, static_cast<double>(totals.discount));
        }));
    } else {
        // The percent stands in its own cell of the row, in the rate column,
        // and the discount is a formula of it.
        ZTRY(total_row(disc_row, fmt::format("Chiết khấu ({}%):", discount_value), [&](std::uint32_t row) -> Status {
            // With three lines and no extra columns: =MIN(ROUND(G14*H15/100,0),G14). At 10% of
            // 150000 this is 15000; a percent above 100 stops at the subtotal.
            return write_xlsx_formula(ws, row, c_total,
                                      fmt::format("=MIN(ROUND({0}*{1}/100,0),{0})", sub_ref, cell_ref(c_vat, row)),
                                      f.total_deduction, static_cast<double>(totals.discount));
        }));
        // The discount formula reads this cell, so it holds the bare number and not text with a
        // percent sign.
        ZTRY(write_xlsx_number(ws, disc_row, c_vat, static_cast<double>(discount_value), f.total_rate));
    }
    // Fills the one VAT row reserved for an empty quotation; the loop below has no rates to run
    // over in that case.
    if (n == 0) {
        ZTRY(total_row(vat_row, "Tổng thuế VAT:", [&](std::uint32_t row) {
            return write_xlsx_number(ws, row, c_total, 0, f.total_money);
        }));
    }
    for (std::size_t k = 0; k < rates.size(); ++k) {
        const auto row = static_cast<std::uint32_t>(vat_row + k);
        // Adds the VAT already rounded per line, as the formula does over the hidden column.
        // Taking it here rather than from vat_by_rate also covers the 0% row, which that list
        // leaves out.
        std::int64_t vat = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (sheet_lines[i].vat_percent == rates[k]) vat = add_money_saturating(vat, totals.line_vats[i]);
        ZTRY(total_row(row, "Thuế VAT:", [&](std::uint32_t r) {
            return write_xlsx_formula(
                ws, r, c_total,
                xlsx_vat_of_rate_formula(L_vat, L_line_vat, first_excel, last_excel, cell_ref(c_vat, r)),
                f.total_money, static_cast<double>(vat));
        }));
        // This is the rate the row's formula matches the lines against, so it is an input and not
        // just a label.
        ZTRY(write_xlsx_number(ws, row, c_vat, rates[k], f.total_rate));
    }
    // Continuing the example of three lines and two rates: =MAX(0,G14-G15)+SUM(G16:G17), which is
    // 150000 - 15000 + 12600 = 147600. The VAT rows must stay together directly above this row for
    // the sum to cover them.
    ZTRY(total_row(grand_row, "TỔNG CỘNG:", [&](std::uint32_t row) {
        return write_xlsx_formula(ws, row, c_total,
                                  fmt::format("=MAX(0,{}-{})+SUM({}:{})", sub_ref, cap_ref, cell_ref(c_total, vat_row),
                                              cell_ref(c_total, grand_row - 1)),
                                  f.grand_money, static_cast<double>(totals.grand_total));
    }));

    ZTRY(write_xlsx_note_row(ws, grand_row + 1, last,
                             fmt::format("Bằng chữ: {}", amount_in_vietnamese_words(totals.grand_total)), f));

    XlsxDocumentPages pages{any_image || custom.size() >= 2, widths, kHeaderRow, kFirstLineRow, sub_row, {}};
    // The amount in words takes the row right below the grand total, and one more row is left
    // empty before the blocks.
    std::uint32_t next = grand_row + 3;
    // Each block's starting row is recorded before the block is written, since writing it moves
    // next to the row where the following block begins.
    pages.block_starts.push_back(next);
    next = ZTRY(write_xlsx_titled_note_block(ws, next, last, "Ghi chú:", quote.notes, kNoteCharsPerLine, f));
    pages.block_starts.push_back(next);
    next = ZTRY(write_xlsx_titled_note_block(ws, next, last, "Điều khoản:", quote.terms, kNoteCharsPerLine, f));
    pages.block_starts.push_back(next);
    // The payment block gets the same grand total as the sheet, so a transfer amount cannot differ
    // from the printed one.
    next = ZTRY(write_xlsx_bank_payment_block(ws, next, last, settings, settings.quote_qr_include_amount,
                                              totals.grand_total, quote_document_reference(quote),
                                              std::nullopt, kNoteCharsPerLine, f));
    pages.block_starts.push_back(next);
    ZTRY(write_xlsx_signature_block(ws, next, last, quote.issue_date,
                                    {{"ĐẠI DIỆN KHÁCH HÀNG", "(Ký, ghi rõ họ tên)", std::nullopt},
                                     {"ĐẠI DIỆN CÔNG TY", "(Ký, đóng dấu)", std::nullopt}},
                                    f));
    // Page breaks come last on this sheet because they need the starting rows of all the blocks.
    ZTRY(xlsx_break_document_pages(ws, pages));

    // Appendix with larger pictures.
    if (any_image) {
        lxw_worksheet* app = ZTRY(book.add_sheet("PhuLucHinhAnh"));
        ZTRY(apply_xlsx_print_setup(app, false, 3));
        ZTRY(xlsx_set_row_height_pixels(app, 0, 35));
        ZTRY(write_xlsx_merged_text(app, 0, 0, 3, "PHỤ LỤC HÌNH ẢNH SẢN PHẨM", f.title));
        if (!code.empty())
            ZTRY(write_xlsx_merged_text(app, 1, 0, 3, fmt::format("Kèm theo báo giá số: {}", code), f.subtitle));
        ZTRY(xlsx_set_row_height_pixels(app, 2, 32));
        const char* headers[] = {"STT", "Mã SKU", "Tên hàng hóa / Dịch vụ", "Hình ảnh"};
        const double widths[] = {6, 22, 40, 34};
        // The count of 4 must match both arrays above and the columns merged for the title.
        for (std::uint16_t c = 0; c < 4; ++c) {
            ZTRY(write_xlsx_string(app, 2, c, headers[c], f.table_header));
            ZTRY(xlsx_set_column_width(app, c, widths[c]));
        }
        std::uint32_t row = 3;
        for (std::size_t i = 0; i < n; ++i) {
            if (!images[i]) continue;
            const QuoteItem& item = bundle.items[i];
            // Shading follows the appendix row and not the line index, so it still alternates when
            // lines are skipped.
            const bool band = (row - 3) % 2 == 1;
            ZTRY(xlsx_set_row_height_pixels(app, row, 160));
            ZTRY(write_xlsx_number(app, row, 0, static_cast<double>(i + 1), band ? f.cell_center_band : f.cell_center));
            ZTRY(write_xlsx_string(app, row, 1, trim_text(item.sku), band ? f.table_text_band : f.table_text));
            ZTRY(write_xlsx_string(app, row, 2, item.item_name, band ? f.table_text_alt_band : f.table_text_alt));
            ZTRY(write_xlsx_string(app, row, 3, "", band ? f.cell_center_band : f.cell_center));
            ZTRY(insert_xlsx_image_fitted(app, row, 3, *images[i], 210, 150, 6, 5,
                                          trimmed_or_default(item.sku, "image")));
            ++row;
        }
    }
    return book.save();
}

}  // namespace zarem::excel
