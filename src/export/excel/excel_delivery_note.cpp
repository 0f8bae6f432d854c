/*
 * Lays out one delivery note as a single sheet: header lines, an optional void banner, the item
 * table with its totals, the handover note and three signatures. The first overload does the
 * layout from a prepared document; the second prepares that document from the database and hands
 * it on. Positions are chained: a cancelled note shifts the table by one row, the number of lines
 * fixes the totals row T, and the note block returns the row S where the signatures start. Page
 * breaks are set last, once these rows are known.
 */
#include "export/excel/excel_delivery_note.h"

#include <vector>
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "db/b2b_ops/note_markers.h"
#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "utils/text.h"

namespace zarem::excel {
namespace {

constexpr std::uint16_t kLastCol = 7;  // H
// A cancelled note carries its void banner in row 10 and the table moves
// down one row.
constexpr std::uint32_t kBannerRow = 9;

struct ColumnSpec {
    const char* header;
    double width;
};
// One entry for each column from 0 to kLastCol. The widths serve twice: they size the columns and
// they are the basis for the wrapped heights of SKU, item name and serials.
constexpr ColumnSpec kColumns[] = {
    {"STT", 6},     {"Mã SKU", 22},          {"Tên hàng hóa / Quy cách", 34}, {"ĐVT", 9},
    {"SL đặt", 12}, {"SL giao đợt này", 15}, {"SL còn lại", 13},              {"Ghi chú", 24},
};

}  // namespace

Status write_delivery_note_xlsx(const DeliveryNoteDocument& doc, const std::filesystem::path& path) {
    const DeliveryNote& note = doc.note;
    const std::string dn_code = trim_text(note.dn_code);
    const std::string receiver = trim_text(note.receiver_name);
    const bool cancelled = ascii_lower(trim_text(note.status)) == "cancelled";
    // A valid note has its headers at index 9 and its first line at 10; a cancelled one has the
    // banner at 9, the headers at 10 and the first line at 11. Later rows are derived from these
    // two values, so nothing below needs to test for the banner again.
    const std::uint32_t header_row = cancelled ? kBannerRow + 1 : kBannerRow;
    const std::uint32_t first_line_row = header_row + 1;

    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(book.add_sheet("PhieuXuatKho"));
    const XlsxFormats f = build_xlsx_formats(book.get(), doc.settings);
    ZTRY(apply_xlsx_print_setup(ws, false, first_line_row));
    ZTRY(write_xlsx_company_header(ws, doc.settings, kLastCol, f));
    ZTRY(write_xlsx_title_rows(ws, kLastCol, "PHIẾU XUẤT KHO / BIÊN BẢN BÀN GIAO HÀNG HÓA",
                               join_nonempty_with_pipe({{"Số phiếu", dn_code},
                                                        {"Ngày giao", format_timestamp_date_vn(note.delivery_date)},
                                                        {"Đơn hàng", doc.so_code},
                                                        {"PO KH", doc.order.customer_po_no}}),
                               f));

    // The workbook names the receiving party as the order knows it; unlike
    // the PDF it prints no stand-in name when there is none.
    std::string fallback = trim_text(note.customer_name);
    // The name stored on the note wins, and the order's name is used when that is blank. With a
    // customer record the result is still passed along as the last of the three names to join.
    if (fallback.empty()) fallback = trim_text(doc.order.customer_name);
    const std::string party = doc.customer
                                  ? join_nonempty_with_dash(doc.customer->name, doc.customer->company_name, fallback)
                                  : fallback;
    std::vector<double> widths;
    for (const auto& col : kColumns) widths.push_back(col.width);
    ZTRY(write_xlsx_head_line(ws, 6, kLastCol, fmt::format("Đơn vị nhận hàng: {}", party), true, widths, f));
    // Without a customer record, or with neither phone nor address, index 7 simply stays empty;
    // the lines around it keep their fixed rows.
    if (doc.customer) {
        if (auto contact = join_nonempty_with_pipe({{"ĐT", doc.customer->phone},
                                                    {"Địa chỉ giao hàng", doc.customer->address}});
            !contact.empty())
            ZTRY(write_xlsx_head_line(ws, 7, kLastCol, contact, false, widths, f));
    }
    ZTRY(write_xlsx_head_line(ws, 8, kLastCol,
                              join_nonempty_with_pipe({{"Người nhận hàng", receiver.empty() ? "—" : receiver},
                                                       {"Đơn hàng tham chiếu", doc.so_code},
                                                       {"", "Chứng từ kho vận bàn giao hiện vật (không thể hiện giá)"}}),
                              false, widths, f));
    if (cancelled) {
        constexpr const char* kVoid = "CHỨNG TỪ ĐÃ HỦY (VOID) — PHIẾU XUẤT KHO KHÔNG CÒN HIỆU LỰC";
        ZTRY(write_xlsx_void_banner(book.get(), ws, doc.settings, kBannerRow, kLastCol,
                                    xlsx_void_banner_text(kVoid, delivery_note_void_reason(note)), kVoid));
    }

    ZTRY(xlsx_set_row_height_pixels(ws, header_row, 35));
    for (std::uint16_t c = 0; c <= kLastCol; ++c) {
        ZTRY(write_xlsx_string(ws, header_row, c, kColumns[c].header, f.table_header));
        ZTRY(xlsx_set_column_width(ws, c, kColumns[c].width));
    }

    double sums[3] = {0, 0, 0};
    const std::size_t n = doc.lines.size();
    for (std::size_t i = 0; i < n; ++i) {
        const DeliveryNoteDocumentLine& line = doc.lines[i];
        const auto row = static_cast<std::uint32_t>(first_line_row + i);
        const bool band = i % 2 == 1;
        // These sums become the cached results of the total formulas, so they must add up the same
        // values that are written to columns 4 to 6.
        sums[0] += line.ordered;
        sums[1] += line.delivered;
        sums[2] += line.remaining;

        const double height = std::max({xlsx_wrapped_cell_height(line.item_name, kColumns[2].width),
                                        xlsx_wrapped_cell_height(line.serials, kColumns[7].width),
                                        xlsx_wrapped_cell_height(line.sku, kColumns[1].width)});
        // The height is set explicitly only when the wrapped text needs more than 24 points;
        // shorter rows keep the sheet's own height.
        if (height > 24) ZTRY(xlsx_set_row_height_points(ws, row, height));
        ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(i + 1), band ? f.cell_center_band : f.cell_center));
        ZTRY(write_xlsx_string(ws, row, 1, line.sku, band ? f.table_text_band : f.table_text));
        ZTRY(write_xlsx_string(ws, row, 2, line.item_name, band ? f.table_text_alt_band : f.table_text_alt));
        ZTRY(write_xlsx_string(ws, row, 3, line.unit, band ? f.cell_center_band : f.cell_center));
        ZTRY(write_xlsx_number(ws, row, 4, line.ordered, band ? f.qty_band : f.qty));
        ZTRY(write_xlsx_number(ws, row, 5, line.delivered, band ? f.qty_bold_band : f.qty_bold));
        ZTRY(write_xlsx_number(ws, row, 6, line.remaining, band ? f.qty_band : f.qty));
        ZTRY(write_xlsx_string(ws, row, 7, line.serials, band ? f.table_text_alt_band : f.table_text_alt));
    }

    // T is the 0-based totals row and, read as a 1-based number, also the last item row. Three
    // lines on a valid note give T = 10 + 3 = 13: the totals stand in Excel row 14 and sum
    // E11:E13.
    const auto T = static_cast<std::uint32_t>(first_line_row + n);
    ZTRY(write_xlsx_merged_text(ws, T, 0, 3, fmt::format("TỔNG SỐ LƯỢNG ({} dòng hàng):", n), f.total_label));
    for (std::uint16_t c = 4; c <= 6; ++c) {
        // With no lines T equals first_line_row, and the formula would read SUM(E11:E10) while
        // standing in E11, a circular reference. A plain 0 is written instead.
        if (n == 0) {
            ZTRY(write_xlsx_number(ws, T, c, 0, f.total_qty));
        } else {
            const std::string L = xlsx_column_letters(c);
            ZTRY(write_xlsx_formula(ws, T, c, fmt::format("=SUM({0}{1}:{0}{2})", L, first_line_row + 1, T), f.total_qty,
                                    sums[c - 4]));
        }
    }
    ZTRY(write_xlsx_string(ws, T, 7, "", f.total_blank));
    // The range runs through T so that the totals are treated like the quantities above them.
    ZTRY(xlsx_whole_quantities(ws, first_line_row, T, 4, 6, f));

    // The block starts two rows below the totals, which leaves one empty row between them. It
    // returns the start row for the signatures, since its own size is not known here.
    const std::uint32_t S =
        ZTRY(write_xlsx_titled_note_block(ws, T + 2, kLastCol, "Ghi chú bàn giao:", b2b::printable_note(note.note), 106, f));
    // The leading flag has the same value as in apply_xlsx_print_setup above. T + 2 and S are the
    // starts of the note and signature blocks that follow the table.
    const XlsxDocumentPages pages{false, widths, header_row, first_line_row, T, {T + 2, S}};
    ZTRY(write_xlsx_signature_block(ws, S, kLastCol, note.delivery_date,
                                    {{"THỦ KHO", "(Ký, ghi rõ họ tên)", std::nullopt},
                                     {"NGƯỜI GIAO NHẬN", "(Ký, ghi rõ họ tên)", std::nullopt},
                                     {"NGƯỜI NHẬN HÀNG", "(Ký, xác nhận đủ hàng)",
                                      receiver.empty() ? std::nullopt : std::optional<std::string>(receiver)}},
                                    f, widths));
    ZTRY(xlsx_break_document_pages(ws, pages));
    return book.save();
}

// If preparing the document fails, the error is returned before a workbook is created at `path`.
Status write_delivery_note_xlsx(const db::SharedDatabase& shared, const b2b::DeliveryNoteBundle& note,
                                std::int64_t so_id, const std::filesystem::path& path) {
    const DeliveryNoteDocument doc = ZTRY(prepare_delivery_note_document(shared, note, so_id));
    return write_delivery_note_xlsx(doc, path);
}

}  // namespace zarem::excel
