/*
 * Builds a one-sheet landscape workbook that asks one supplier for prices. The sheet is filled
 * from the top down: company header, title rows, table header, one row per request, then a merged
 * line of guidance. The shared block writers do the formatting, with one set of formats made at
 * the start and passed to them. The first step that fails ends the export through ZTRY, before the
 * workbook is saved.
 */
#include "export/excel/excel_supplier_rfq.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::excel {
namespace {

// Rows and columns count from 0, so header row 8 is row 9 on screen. The company header and title
// writers fill rows 0 to 5, which leaves 6 and 7 as a gap; a table moved further up would run into
// them.
constexpr std::uint16_t kLastCol = 8;  // I
constexpr std::uint32_t kHeaderRow = 8;
constexpr std::uint32_t kFirstRow = 9;

struct ColumnSpec {
    const char* header;
    double width;
};
// Indexed by column number from 0 to kLastCol, so a new entry needs kLastCol raised with it. The
// cell writes below use the same numbers as literals and have to move along.
constexpr ColumnSpec kColumns[] = {
    {"STT", 5.5},
    {"Mã dòng", 11},
    {"Mã SKU / Model", 24},
    {"Tên vật tư / Quy cách yêu cầu", 38},
    {"ĐVT", 9},
    {"Số lượng", 11},
    {"Đơn giá chào NCC (VNĐ)", 18},
    {"Tiến độ giao hàng", 18},
    {"Ghi chú kỹ thuật", 26},
};

constexpr const char* kGuidance =
    "Hướng dẫn NCC: Quý đối tác vui lòng điền trực tiếp cột 'Đơn giá chào NCC (VNĐ)', 'Tiến độ giao hàng' và "
    "chuẩn hóa 'Mã SKU / Model' (nếu trống) rồi gửi lại file này. Xin cảm ơn!";

}  // namespace

Status export_supplier_rfq_xlsx(const CompanySettings& settings, std::string_view round_code,
                                std::string_view supplier_name, std::string_view reply_deadline,
                                std::span<const SourcingRequest> requests, const std::filesystem::path& path) {
    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(book.add_sheet("YeuCauChaoGiaNCC"));
    const XlsxFormats f = build_xlsx_formats(book.get(), settings);
    // Passing the first data row freezes everything above it and repeats the row just before it,
    // the table header, on later printed pages.
    ZTRY(apply_xlsx_print_setup(ws, true, kFirstRow));
    ZTRY(write_xlsx_company_header(ws, settings, kLastCol, f));

    // These texts are named locals because the subtitle's pairs hold views of them, which must
    // stay valid until the joined line is built. A blank supplier name drops its part from that
    // line.
    const std::string code = trimmed_or_default(round_code, "RFQ-NOI-BO");
    const std::string deadline = trim_text(reply_deadline);
    const std::string deadline_text = deadline.empty() ? std::string("Sớm nhất có thể") : format_iso_date_vn(deadline);
    const std::string sent = format_iso_date_vn(today_date_text());
    ZTRY(write_xlsx_title_rows(ws, kLastCol, "YÊU CẦU CHÀO GIÁ NHÀ CUNG CẤP (RFQ)",
                               join_nonempty_with_pipe({{"Mã đợt hỏi giá", code},
                                                        {"Kính gửi NCC", supplier_name},
                                                        {"Hạn phản hồi", deadline_text},
                                                        {"Ngày gửi", sent}}),
                               f));

    ZTRY(xlsx_set_row_height_pixels(ws, kHeaderRow, 37));
    for (std::uint16_t c = 0; c <= kLastCol; ++c) {
        ZTRY(write_xlsx_string(ws, kHeaderRow, c, kColumns[c].header, f.table_header));
        ZTRY(xlsx_set_column_width(ws, c, kColumns[c].width));
    }

    for (std::size_t i = 0; i < requests.size(); ++i) {
        const SourcingRequest& req = requests[i];
        const auto row = static_cast<std::uint32_t>(kFirstRow + i);
        const bool band = i % 2 == 1;
        const std::string sku = trim_text(req.sku);
        // A NaN, infinite, zero or negative quantity is written as 0, so the cell remains a valid
        // number.
        const double qty = std::isfinite(req.requested_qty) && req.requested_qty > 0 ? req.requested_qty : 0.0;
        ZTRY(xlsx_set_row_height_points(ws, row,
                                        std::max({xlsx_wrapped_cell_height(req.item_name, kColumns[2].width),
                                                  xlsx_wrapped_cell_height(sku, kColumns[1].width),
                                                  xlsx_wrapped_cell_height(req.public_note, kColumns[7].width)})));
        lxw_format* center = band ? f.cell_center_band : f.cell_center;
        lxw_format* alt = band ? f.table_text_alt_band : f.table_text_alt;
        ZTRY(write_xlsx_number(ws, row, 0, static_cast<double>(i + 1), center));
        ZTRY(write_xlsx_string(ws, row, 1, fmt::format("SR#{}", req.id), center));
        ZTRY(write_xlsx_string(ws, row, 2, sku, alt));
        ZTRY(write_xlsx_string(ws, row, 3, trim_text(req.item_name), alt));
        ZTRY(write_xlsx_string(ws, row, 4, trimmed_or_default(req.unit, "Cái"), center));
        ZTRY(write_xlsx_number(ws, row, 5, qty, band ? f.qty_band : f.qty));
        // Empty text is written with a format so that the two cells the supplier fills in still
        // show borders and banding; the price cell already carries the money format.
        ZTRY(write_xlsx_string(ws, row, 6, "", band ? f.money_band : f.money));
        ZTRY(write_xlsx_string(ws, row, 7, "", alt));
        ZTRY(write_xlsx_string(ws, row, 8, trim_text(req.public_note), alt));
    }

    std::uint32_t guidance_row = 0;
    if (requests.empty()) {
        ZTRY(write_xlsx_merged_text(ws, kFirstRow, 0, kLastCol, "Không có dòng vật tư cần hỏi giá.", f.empty_note));
        guidance_row = kFirstRow + 2;
    } else {
        // One blank row separates table and guidance: three requests take rows 9 to 11, so the
        // guidance lands on 13. The last data row below is computed with a minus 1, which is valid
        // because this branch has at least one request.
        guidance_row = static_cast<std::uint32_t>(kFirstRow + 1 + requests.size());
        ZTRY(xlsx_whole_quantities(ws, kFirstRow, static_cast<std::uint32_t>(kFirstRow + requests.size() - 1), 5, 5,
                                   f));
    }
    ZTRY(xlsx_set_row_height_pixels(ws, guidance_row, 32));
    ZTRY(write_xlsx_merged_text(ws, guidance_row, 0, kLastCol, kGuidance, f.empty_note));
    return book.save();
}

}  // namespace zarem::excel
