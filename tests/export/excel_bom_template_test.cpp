// The bill-of-materials template read back.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "export/excel/excel_bom_template.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "support/test_support.h"
#include "utils/import_table.h"
#include "utils/bom_importer.h"
#include "utils/text.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;

// Compares whole cell values, so a longer text that merely contains the wanted one does not count.
// It lets a test ask for a text without fixing the cell it sits in.
bool holds_text(const test::XlsxSheet& s, const std::string& text) {
    for (const auto& [ref, cell] : s.cells)
        if (cell.value == text) return true;
    return false;
}

TEST(ExcelBomTemplate, LayoutReadsBack) {
    test::ScratchDir dir;
    CompanySettings settings = test::company_with_bank();
    ASSERT_TRUE(write_bom_template_workbook(dir / "mau.xlsx", settings, "2025-03-07"));
    const auto book = read_xlsx_book(dir / "mau.xlsx");
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"MauNhapBOM"});
    const auto& s = book.sheet("MauNhapBOM");
    // Only the presence of the trimmed company name is checked, not its cell, so the letterhead
    // rows may be rearranged.
    EXPECT_TRUE(holds_text(s, trim_text(settings.name)));
    EXPECT_EQ(s.orientation, "landscape");
    EXPECT_EQ(s.print_titles, "MauNhapBOM!$9:$9");
    EXPECT_EQ(s.pane_top_left, "");
    EXPECT_EQ(s.text("A5"), "BIỂU MẪU NHẬP DANH SÁCH VẬT TƯ / YÊU CẦU BÁO GIÁ (BOM)");
    // The date goes in as 2025-03-07 and must come out day first, as 07/03/2025.
    EXPECT_EQ(s.text("A6"),
              "Biểu mẫu: Nhập danh sách vật tư / BOM hỗn hợp (có sẵn & chưa có trong kho) | Ngày tạo: 07/03/2025");

    struct Head {
        const char* ref;
        std::uint32_t col;
        const char* text;
        double width;
    };
    // Each column is named twice because texts are looked up by cell reference and widths by
    // one-based column number: A9 goes with 1, G9 with 7.
    const Head heads[] = {{"A9", 1, "STT", 5.5},       {"B9", 2, "Mã SKU / Model (nếu có)", 24},
                          {"C9", 3, "Tên vật tư / Quy cách *", 40}, {"D9", 4, "ĐVT", 10},
                          {"E9", 5, "Số lượng *", 12}, {"F9", 6, "Đơn giá dự kiến (VNĐ)", 20},
                          {"G9", 7, "Hãng SX / Ghi chú", 28}};
    for (const Head& h : heads) {
        EXPECT_EQ(s.text(h.ref), h.text);
        EXPECT_NEAR(s.col_widths.at(h.col), h.width, 0.8) << h.ref;
    }
    EXPECT_EQ(*s.height(9), 27.75);  // 37 px

    // Numbers where a number belongs, the rest text; row 11 banded.
    EXPECT_EQ(s.at("A10").type, "");
    // The examples fill rows 10 to 12 under the header in row 9, so the third one carries number
    // 3.
    EXPECT_EQ(s.number("A12"), 3);
    EXPECT_EQ(s.at("E11").type, "");
    EXPECT_EQ(s.number("E11"), 250);
    EXPECT_NE(s.at("B10").type, "");
    EXPECT_EQ(s.text("D12"), "Tủ");
    EXPECT_EQ(s.text("F10"), "");
    // Quantities may show up to two decimals, prices show none.
    EXPECT_EQ(book.style_of(s, "E10").num_format, "#,##0.##");
    EXPECT_EQ(book.style_of(s, "F12").num_format, "#,##0");
    EXPECT_EQ(book.style_of(s, "C11").fill_color, "FFF8FAFC");
    EXPECT_EQ(book.style_of(s, "C10").fill_color, "");
    // Only the presence of an explicit height is required here; its value is left open.
    for (std::uint32_t r : {10u, 11u, 12u}) EXPECT_TRUE(s.height(r).has_value()) << r;

    EXPECT_FALSE(s.has("A13"));
    // A search limited to position 0 returns 0 only when the cell starts with this text, so the
    // rest of the instructions can change freely.
    EXPECT_EQ(s.text("A14").rfind("Hướng dẫn: Xóa 3 dòng ví dụ", 0), 0u);
    EXPECT_TRUE(s.merged("A14:G14"));
    EXPECT_EQ(*s.height(14), 27.75);
}

// What the company hands out must import: the header is found and the
// three examples parse.
TEST(ExcelBomTemplate, ImportsBackAsThreeLines) {
    test::ScratchDir dir;
    ASSERT_TRUE(write_bom_template_workbook(dir / "mau.xlsx", default_company_settings(), "2025-03-07"));
    auto sheets = read_import_table_file(dir / "mau.xlsx");
    // The rows are reached through this result below, so a failed read has to end the test here.
    ASSERT_TRUE(sheets) << sheets.error().message;
    ASSERT_EQ(sheets->size(), 1u);
    const auto mapping = detect_bom_column_mapping(sheets->front().rows);
    EXPECT_TRUE(mapping.has_header);
    // The mapping counts rows from zero: index 8 is sheet row 9, the header checked in the layout
    // test.
    EXPECT_EQ(mapping.header_row, 8u);
    const BomParseResult parsed = parse_bom_lines(sheets->front().rows, mapping, {});
    // Exactly three also means that the instruction text in row 14 is not taken for a fourth line.
    // The assertion guards the index below, where lines[1] is sheet row 11.
    ASSERT_EQ(parsed.lines.size(), 3u);
    EXPECT_EQ(parsed.lines[1].qty, 250);
    EXPECT_EQ(parsed.lines[1].unit, "Mét");
}

TEST(ExcelBomTemplate, FailedSaveLeavesNoFileAndKeepsAnEarlierOne) {
    test::ScratchDir dir;
    // A regular file stands where the path needs a folder, so nothing can be created beneath it
    // and the write has to fail.
    const std::filesystem::path blocker = dir / "khong-phai-thu-muc";
    { std::ofstream(blocker) << "x"; }
    auto failed = write_bom_template_workbook(blocker / "mau.xlsx", default_company_settings(), "2025-03-07");
    EXPECT_FALSE(failed);
    EXPECT_FALSE(std::filesystem::exists(blocker / "mau.xlsx"));

    // A folder in the way of the rename: the earlier content stays.
    const std::filesystem::path target = dir / "mau.xlsx";
    // The target name is taken by a folder with a child, which a file cannot replace. The child is
    // what shows afterwards that the earlier content survived.
    std::filesystem::create_directories(target / "giu");
    EXPECT_FALSE(write_bom_template_workbook(target, default_company_settings(), "2025-03-07"));
    EXPECT_TRUE(std::filesystem::is_directory(target / "giu"));
    // After both failures no temporary file may remain beside the target. The scan covers the top
    // level of the scratch folder only.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace zarem::excel
