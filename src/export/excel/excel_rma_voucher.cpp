/*
 * Lays out one return or warranty ticket as a single A to H sheet, from the company header down to
 * the signatures. The body is either one row taken from the ticket itself or one row for each
 * item, and both shapes share the quantity, amount and remark columns so that the totals code
 * serves both. Rows are counted from 0 in the calls and from 1 inside formula text. The row
 * numbers of the later blocks derive from the header row and the number of body rows, so the
 * blocks are written from top to bottom. The page breaks are set once those rows are known, and
 * saving comes last.
 */
#include "export/excel/excel_rma_voucher.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QString>
#include <fmt/format.h>

#include "db/b2b_ops/note_markers.h"
#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "models/money.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::excel {
namespace {

// Both column sets must keep exactly eight entries, because the loops below index them from 0 up
// to this column.
constexpr std::uint16_t kLastCol = 7;  // H
constexpr const char* kZeroValueNote = "Bảo hành 0đ — Không phát sinh HĐĐT";

// The width serves three times: for the sheet column, for estimating wrapped row heights, and for
// the page-break calculation.
struct ColumnSpec {
    std::string header;
    double width;
};

// Gives a form fit for comparing, so " Good " matches "good". Lowering goes through QString
// because the text is UTF-8 and may hold letters outside ASCII.
std::string lower_key(std::string_view text) {
    const std::string t = trim_text(text);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())).toLower().toStdString();
}

// Only columns E and F change meaning: serial numbers when the ticket has no item rows, condition
// and refund price when it has. D, G and H must keep their places, since the line formulas and the
// total name D and G by letter.
std::vector<ColumnSpec> columns_of(const RmaVoucherDocument& doc) {
    if (doc.items.empty())
        return {{"STT", 6},          {"Mã SKU", 22},
                {"Tên thiết bị / Hàng hóa", 30}, {"SL", 9},
                {"Serial tiếp nhận", 18},        {"Serial xuất đổi nóng", 18},
                {doc.xlsx_credit_column, 18},    {"Ghi chú", 28}};
    return {{"STT", 6},          {"Mã SKU", 22},
            {"Tên thiết bị / Hàng hóa", 30}, {"SL", 9},
            {"Tình trạng", 14},              {"Đơn giá hoàn (VNĐ)", 18},
            {doc.xlsx_credit_column, 18},    {"Ghi chú", 24}};
}

}  // namespace

Status write_rma_voucher_xlsx(const RmaVoucherDocument& doc, const std::filesystem::path& path) {
    // Runs before the workbook is created, so a refused ticket leaves the target path untouched.
    ZTRY(check_rma_voucher_copy(doc.ticket, false, doc.vendor_copy));
    const RmaTicket& t = doc.ticket;
    const bool zero = doc.zero_value();
    // A cancelled ticket needs row 9 for its void strip, which pushes the header to row 10. The
    // party lines take at most rows 6, 7 and 8, so they reach neither.
    const std::uint32_t header_row = doc.is_cancelled ? 10 : 9;
    const std::uint32_t first_row = header_row + 1;

    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(book.add_sheet("PhieuRMA"));
    const XlsxFormats f = build_xlsx_formats(book.get(), doc.settings);
    ZTRY(apply_xlsx_print_setup(ws, false, first_row));
    ZTRY(write_xlsx_company_header(ws, doc.settings, kLastCol, f));
    ZTRY(write_xlsx_title_rows(ws, kLastCol, doc.title,
                               join_nonempty_with_pipe({{"Số phiếu", t.rma_code},
                                                        {"Ngày lập", format_timestamp_date_vn(t.created_at)},
                                                        {"Phân loại", doc.type_texts.label}}),
                               f));

    // The party lines, one under the other from row 6.
    std::uint32_t row = 6;
    // The customer record supplies the names when there is one, with the name stored on the ticket
    // handed over as well; without a record the ticket's name stands alone.
    const std::string customer = doc.customer ? join_nonempty_with_dash(doc.customer->name,
                                                                        doc.customer->company_name, t.customer_name)
                                              : trim_text(t.customer_name);
    // Left empty on a copy that is not the vendor's, which keeps the supplier's name out of both
    // the linked-supplier line and the reference line below.
    const std::string supplier = doc.vendor_copy ? trim_text(t.supplier_name) : std::string();
    if (!customer.empty() && !doc.vendor_voucher())
        ZTRY(write_xlsx_merged_text(ws, row++, 0, kLastCol, fmt::format("Khách hàng: {}", customer), f.bold));
    if (doc.vendor_copy && !doc.vendor_voucher() && !supplier.empty())
        ZTRY(write_xlsx_merged_text(ws, row++, 0, kLastCol, fmt::format("Nhà cung cấp liên kết: {}", supplier),
                                    f.plain));
    if (auto refs = join_nonempty_with_pipe({{"Đơn hàng (SO)", t.so_code},
                                             {"Phiếu xuất (DN)", t.dn_code},
                                             {"Trạng thái", rma_status_label(t.status)},
                                             {"NCC liên kết", supplier}});
        !refs.empty())
        ZTRY(write_xlsx_merged_text(ws, row, 0, kLastCol, refs, f.plain));
    if (doc.is_cancelled) {
        constexpr const char* kVoid = "CHỨNG TỪ ĐÃ HỦY (VOID) — KHÔNG CÓ GIÁ TRỊ HẠCH TOÁN";
        // Row 9 is free only because the header row was moved down for cancelled tickets; the two
        // must change together.
        ZTRY(write_xlsx_merged_text(ws, 9, 0, kLastCol, kVoid, f.note_emphasis));
        ZTRY(set_xlsx_void_page_header(ws, kVoid));
    }

    const auto columns = columns_of(doc);
    ZTRY(xlsx_set_row_height_pixels(ws, header_row, 35));
    for (std::uint16_t c = 0; c <= kLastCol; ++c) {
        ZTRY(write_xlsx_string(ws, header_row, c, columns[c].header, f.table_header));
        ZTRY(xlsx_set_column_width(ws, c, columns[c].width));
    }

    std::int64_t line_sum = 0;
    std::size_t body_rows = 0;
    if (doc.items.empty()) {
        const std::uint32_t r = first_row;
        // A negative, infinite or NaN quantity is written as 0, since a cell cannot hold a
        // non-finite number.
        const double qty = std::isfinite(t.qty) && t.qty >= 0 ? t.qty : 0.0;
        const std::string note = b2b::printable_note(t.note);
        // On a zero-value voucher the standard remark comes first and the ticket's own note
        // follows after a bar; otherwise the note stands alone.
        const std::string remark = !zero ? note : note.empty() ? std::string(kZeroValueNote)
                                                               : fmt::format("{} | {}", kZeroValueNote, note);
        const std::string sku = trim_text(t.sku), name = trim_text(t.item_name);
        ZTRY(xlsx_set_row_height_points(ws, r, std::max({xlsx_wrapped_cell_height(name, columns[2].width),
                                                         xlsx_wrapped_cell_height(remark, columns[7].width),
                                                         xlsx_wrapped_cell_height(sku, columns[1].width)})));
        ZTRY(write_xlsx_number(ws, r, 0, 1, f.cell_center));
        ZTRY(write_xlsx_string(ws, r, 1, sku, f.table_text));
        ZTRY(write_xlsx_string(ws, r, 2, name, f.table_text_alt));
        ZTRY(write_xlsx_number(ws, r, 3, qty, f.qty));
        ZTRY(write_xlsx_string(ws, r, 4, trim_text(t.serial_no), f.table_text));
        ZTRY(write_xlsx_string(ws, r, 5, trim_text(t.swap_serial_no), f.table_text));
        ZTRY(write_xlsx_number(ws, r, 6, static_cast<double>(doc.voucher_amount), f.money_bold));
        ZTRY(write_xlsx_string(ws, r, 7, remark, f.table_text_alt));
        // The single row carries the voucher amount itself, so the sum formula in the totals row
        // comes to the same figure.
        line_sum = doc.voucher_amount;
        body_rows = 1;
    } else {
        for (std::size_t i = 0; i < doc.items.size(); ++i) {
            const RmaTicketItem& item = doc.items[i];
            const auto r = static_cast<std::uint32_t>(first_row + i);
            // Formula text counts rows from 1: the first item of a ticket that is not cancelled
            // sits at r = 10 and its formula reads D11 and F11.
            const std::uint64_t x = std::uint64_t{r} + 1;
            const bool band = i % 2 == 1;
            const double qty = std::isfinite(item.qty) && item.qty > 0 ? item.qty : 0.0;
            const std::string condition = lower_key(item.condition);
            // Any condition other than these two, an empty one included, shows as a dash.
            const std::string label = condition == "good"        ? "Hàng tốt"
                                      : condition == "defective" ? "Hàng lỗi"
                                                                 : "—";
            // The lines run parallel to the items, so the document must hold a line for each item,
            // in the same order.
            const RmaVoucherLine& line = doc.lines[i];
            const std::int64_t value = line.value;
            line_sum = add_money_saturating(line_sum, value);
            const std::string sku = trim_text(item.sku), name = trim_text(item.item_name);
            // The remark column holds the serials here; the ticket's note gets its own block below
            // the totals instead.
            const std::string remark = zero ? std::string(kZeroValueNote) : trim_text(item.serial_text);

            const double height = std::max({xlsx_wrapped_cell_height(name, columns[2].width),
                                            xlsx_wrapped_cell_height(remark, columns[7].width),
                                            xlsx_wrapped_cell_height(sku, columns[1].width)});
            // Only rows needing more than 24 points get an explicit height; shorter ones keep the
            // sheet's default.
            if (height > 24) ZTRY(xlsx_set_row_height_points(ws, r, height));
            ZTRY(write_xlsx_number(ws, r, 0, static_cast<double>(i + 1), band ? f.cell_center_band : f.cell_center));
            ZTRY(write_xlsx_string(ws, r, 1, sku, band ? f.table_text_band : f.table_text));
            ZTRY(write_xlsx_string(ws, r, 2, name, band ? f.table_text_alt_band : f.table_text_alt));
            ZTRY(write_xlsx_number(ws, r, 3, qty, band ? f.qty_band : f.qty));
            ZTRY(write_xlsx_string(ws, r, 4, label, band ? f.cell_center_band : f.cell_center));
            if (line.unit) {
                ZTRY(write_xlsx_number(ws, r, 5, static_cast<double>(*line.unit), band ? f.money_band : f.money));
                // Excel works the amount out again from the cells, so the quantity and unit price
                // written in D and F must lead to the value passed along here, which is also the
                // one added to the line sum.
                ZTRY(write_xlsx_formula(ws, r, 6, fmt::format("=ROUND(D{0}*F{0},0)", x),
                                        band ? f.money_bold_band : f.money_bold, static_cast<double>(value)));
            } else {
                // The supplier's share of the amount: no refund price of
                // the customer's to multiply.
                ZTRY(write_xlsx_string(ws, r, 5, "—", band ? f.cell_center_band : f.cell_center));
                ZTRY(write_xlsx_number(ws, r, 6, static_cast<double>(value), band ? f.money_bold_band : f.money_bold));
            }
            ZTRY(write_xlsx_string(ws, r, 7, remark, band ? f.table_text_alt_band : f.table_text_alt));
        }
        body_rows = doc.items.size();
    }

    // The totals: the sum of the lines, unless the ticket's agreed amount
    // differs from what its item rows add up to; then that amount stands.
    const auto T = static_cast<std::uint32_t>(first_row + body_rows);
    if (body_rows > 0) ZTRY(xlsx_whole_quantities(ws, first_row, T - 1, 3, 3, f));
    ZTRY(write_xlsx_merged_text(ws, T, 0, 5, doc.xlsx_credit_summary, f.total_label));
    // For example, lines of 300,000 and 200,000 with an agreed amount of 450,000 give a fixed
    // 450,000 in the cell. An amount below 1 does not replace the formula.
    if (!doc.items.empty() && doc.voucher_amount >= 1 && line_sum != doc.voucher_amount)
        ZTRY(write_xlsx_number(ws, T, 6, static_cast<double>(doc.voucher_amount), f.grand_money));
    else
        ZTRY(write_xlsx_formula(ws, T, 6, fmt::format("=SUM(G{}:G{})", first_row + 1, T), f.grand_money,
                                static_cast<double>(line_sum)));
    ZTRY(write_xlsx_string(ws, T, 7,
                           doc.vendor_voucher() ? "Đối trừ AP NCC" : zero ? "Không phát sinh HĐĐT" : "",
                           f.total_blank));

    std::uint32_t next = T + 1;
    // The payable offset gets its own row only on a vendor copy that is not itself a vendor
    // voucher; the latter carries the same remark in the totals row. The row moves everything
    // below it down by one.
    if (doc.vendor_copy && !doc.vendor_voucher() && doc.vendor_amount > 0) {
        ZTRY(write_xlsx_merged_text(ws, next, 0, 5, "BÙ TRỪ CÔNG NỢ NHÀ CUNG CẤP (AP):", f.total_label));
        ZTRY(write_xlsx_number(ws, next, 6, static_cast<double>(doc.vendor_amount), f.total_money));
        ZTRY(write_xlsx_string(ws, next, 7, "Đối trừ AP NCC", f.total_blank));
        ++next;
    }

    const std::string words = amount_in_vietnamese_words(doc.voucher_amount);
    ZTRY(write_xlsx_note_row(ws, next, kLastCol,
                             zero ? fmt::format("Bằng chữ: {} (Bảo hành 0đ — Không phát sinh HĐĐT)", words)
                                  : fmt::format("Bằng chữ: {}", words),
                             f));
    // Without item rows the note already stands in the line's last column.
    std::uint32_t S = next + 2;
    // Records the start of the block after the totals before S may move. With item rows, the note
    // block begins at this S and returns the row where the signatures go.
    XlsxDocumentPages pages{false, {}, header_row, first_row, T, {T, S}};
    if (!doc.items.empty())
        S = ZTRY(write_xlsx_titled_note_block(ws, S, kLastCol, "Mô tả tình trạng / Ghi chú xử lý:", b2b::printable_note(t.note), 106, f));
    ZTRY(write_xlsx_signature_block(ws, S, kLastCol, t.created_at,
                                    {{doc.left_signature_title, std::string(kRmaLeftSignerHint), std::nullopt},
                                     {doc.right_signature_title, std::string(kRmaRightSignerHint), std::nullopt}},
                                    f));
    // Added only now because the length of the note decides where the signatures start. The starts
    // stay in order from top to bottom.
    pages.block_starts.push_back(S);
    for (std::uint16_t c = 0; c <= kLastCol; ++c) pages.printed_widths.push_back(columns[c].width);
    // Needs the widths and block starts filled in above, and must come before the save.
    ZTRY(xlsx_break_document_pages(ws, pages));
    return book.save();
}

}  // namespace zarem::excel
