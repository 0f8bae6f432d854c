/*
 * Builds a one-sheet workbook that serves as a bill-of-materials form: company header and title on
 * top, then the column headers, three filled example rows and a merged line of instructions. The
 * row constants and the two constant tables fix the layout, and write_bom_template_workbook goes
 * through them once from top to bottom. The workbook is created first because the sheet and the
 * formats are made from it, and save() comes last, after the other writes have succeeded.
 */
#include "export/excel/excel_bom_template.h"

#include <algorithm>
#include <string>

#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"

namespace zarem::excel {
namespace {

constexpr std::uint16_t kLastCol = 6;  // G
// Row numbers count from 0, as libxlsxwriter expects, so 8 is Excel's row 9. The examples take
// indices 9 to 11, index 12 stays empty as a gap, and the instructions sit at 13; a fifth example
// would run into them.
constexpr std::uint32_t kHeaderRow = 8;
constexpr std::uint32_t kFirstExampleRow = 9;
constexpr std::uint32_t kInstructionRow = 13;

struct ColumnSpec {
    const char* header;
    double width;
};
// Indexed by sheet column, so it must hold kLastCol + 1 entries. The widths of columns 1, 2 and 6
// also decide how the example texts wrap.
constexpr ColumnSpec kColumns[] = {
    {"STT", 5.5},
    {"Mã SKU / Model (nếu có)", 24},
    {"Tên vật tư / Quy cách *", 40},
    {"ĐVT", 10},
    {"Số lượng *", 12},
    {"Đơn giá dự kiến (VNĐ)", 20},
    {"Hãng SX / Ghi chú", 28},
};

struct ExampleRow {
    double number;
    const char* sku;
    const char* name;
    const char* unit;
    double qty;
    const char* note;
};
// An empty SKU stands for an item that is new to the stock list. The instruction text speaks of
// three example rows, so it has to change along with this table.
constexpr ExampleRow kExamples[] = {
    {1, "ZX200-CPU24-DC", "Bộ điều khiển PLC ZX-200 CPU 24DC", "Bộ", 2,
     "Zentrox Automation (mã khớp kho tự lấy giá bán)"},
    {2, "", "Cáp điều khiển 4x1.5mm2 chống nhiễu", "Mét", 250,
     "Cáp Lam Sơn hoặc tương đương (hàng mới không cần SKU)"},
    {3, "", "Tủ điện điều khiển biến tần 15kW theo bản vẽ", "Tủ", 1, "Tự động tách gửi Mua hàng hỏi giá"},
};

constexpr const char* kInstructions =
    "Hướng dẫn: Xóa 3 dòng ví dụ và điền danh sách vật tư của bạn. Có thể để trống cột 'Mã SKU / Model' và "
    "'Đơn giá dự kiến' — Zarem sẽ tự nhận diện hàng sẵn kho và tách gửi Mua hàng hỏi giá các mã mới.";

}  // namespace

Status write_bom_template_workbook(const std::filesystem::path& path, const CompanySettings& settings,
                                   std::string_view today) {
    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(book.add_sheet(kBomTemplateSheetName));
    const XlsxFormats f = build_xlsx_formats(book.get(), settings);
    // Landscape, one page wide, row 9 on every page; a form to fill in keeps no frozen panes.
    ZTRY(apply_xlsx_print_setup_plain(ws));
    worksheet_set_landscape(ws);
    ZTRY(xlsx_check(worksheet_repeat_rows(ws, kHeaderRow, kHeaderRow), "lặp dòng tiêu đề khi in"));
    ZTRY(write_xlsx_company_header(ws, settings, kLastCol, f));
    const std::string date = format_iso_date_vn(today);
    ZTRY(write_xlsx_title_rows(ws, kLastCol, "BIỂU MẪU NHẬP DANH SÁCH VẬT TƯ / YÊU CẦU BÁO GIÁ (BOM)",
                               join_nonempty_with_pipe(
                                   {{"Biểu mẫu", "Nhập danh sách vật tư / BOM hỗn hợp (có sẵn & chưa có trong kho)"},
                                    {"Ngày tạo", date}}),
                               f));

    ZTRY(xlsx_set_row_height_pixels(ws, kHeaderRow, 37));
    for (std::uint16_t c = 0; c <= kLastCol; ++c) {
        ZTRY(write_xlsx_string(ws, kHeaderRow, c, kColumns[c].header, f.table_header));
        ZTRY(xlsx_set_column_width(ws, c, kColumns[c].width));
    }
    for (std::uint32_t i = 0; i < std::size(kExamples); ++i) {
        const ExampleRow& e = kExamples[i];
        const std::uint32_t row = kFirstExampleRow + i;
        const bool band = i % 2 == 1;
        // The row takes the height of its tallest text among SKU, name and note; the unit and the
        // numbers are not measured.
        ZTRY(xlsx_set_row_height_points(
            ws, row, std::max({xlsx_wrapped_cell_height(e.sku, kColumns[1].width), xlsx_wrapped_cell_height(e.name, kColumns[2].width),
                                xlsx_wrapped_cell_height(e.note, kColumns[6].width)})));
        lxw_format* center = band ? f.cell_center_band : f.cell_center;
        lxw_format* text = band ? f.table_text_band : f.table_text;
        ZTRY(write_xlsx_number(ws, row, 0, e.number, center));
        ZTRY(write_xlsx_string(ws, row, 1, e.sku, text));
        ZTRY(write_xlsx_string(ws, row, 2, e.name, text));
        ZTRY(write_xlsx_string(ws, row, 3, e.unit, center));
        ZTRY(write_xlsx_number(ws, row, 4, e.qty, band ? f.qty_band : f.qty));
        // The price is left for the user, but the cell is still written so that it carries the
        // money format and the band fill.
        ZTRY(write_xlsx_string(ws, row, 5, "", band ? f.money_band : f.money));
        ZTRY(write_xlsx_string(ws, row, 6, e.note, text));
    }
    // The last row is first row + count - 1, here 9 + 3 - 1 = 11, so the range stops at the last
    // example.
    ZTRY(xlsx_whole_quantities(ws, kFirstExampleRow,
                               static_cast<std::uint32_t>(kFirstExampleRow + std::size(kExamples) - 1), 4, 4, f));
    ZTRY(xlsx_set_row_height_pixels(ws, kInstructionRow, 37));
    ZTRY(write_xlsx_merged_text(ws, kInstructionRow, 0, kLastCol, kInstructions, f.note_text));
    return book.save();
}

}  // namespace zarem::excel
