// List export: the format chosen by extension, typed cells by column kind,
// column widths, print setup, and the refusals with their messages.
#include <fstream>

#include <gtest/gtest.h>

#include "export/excel/excel_table_export.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "utils/import_table.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;
using K = ExportColumnKind;

TEST(ExcelTableExport, FormatByExtension) {
    struct Case {
        const char* path;
        bool xlsx;
    };
    const Case cases[] = {{"a.xlsx", true},  {"a.XLSM", true},   {"a.Xlsx", true},      {"a.csv", false},
                          {"a.txt", false},  {"a", false},       {"a.xlsx.bak", false}, {"thư mục/b.xlsx", true},
                          {"a.xls", false}};
    for (const auto& c : cases) EXPECT_EQ(is_xlsx_path(c.path), c.xlsx) << c.path;

    EXPECT_EQ(export_column_kind_at({K::Integer}, 0), K::Integer);
    EXPECT_EQ(export_column_kind_at({K::Integer}, 1), K::Text);  // no kind byte: Text
    EXPECT_EQ(export_column_kind_at({static_cast<K>(7)}, 0), K::Quantity);
}

TEST(ExcelTableExport, TypedCellsReadBack) {
    test::ScratchDir dir;
    const auto path = dir / "danh_muc.XLSM";
    const std::vector<std::string> headers = {"Mã SKU", "Tên", "Giá bán", "Tồn tối thiểu", "Mô tả", "Model SKU NCC"};
    const std::vector<std::vector<std::string>> rows = {
        {"A1", "Máy bơm", "12.5", "inf", "=1+1", "x"},
        {"B2", "Ống", " +7 ", "NaN", std::string(60, 'm'), "y"},
        {"C3", "Van", "1,000", "2.25", "dòng 1\ndòng dài hơn nhiều", "z"},
        {"D4", "Cáp", "abc", "", "", ""},
        {"E5", "Ốc", "", "1e3", "-3", ""},
        {"F6"},
        {"G7", "Dài", "9007199254740993", "1.000", "", "", "thừa", "thừa nữa"},
    };
    ASSERT_TRUE(export_table_xlsx(path, "DanhMucVatTu", headers, rows, {K::Text, K::Text, K::Integer, K::Quantity}));
    const auto book = read_xlsx_book(path);
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"DanhMucVatTu"});
    const auto& s = book.sheet("DanhMucVatTu");

    // Print setup with one heading row.
    EXPECT_EQ(s.orientation, "landscape");
    EXPECT_EQ(s.paper_size, "9");
    EXPECT_EQ(s.pane_top_left, "A2");
    EXPECT_EQ(s.print_titles, "DanhMucVatTu!$1:$1");
    EXPECT_EQ(s.odd_footer, "&CTrang &P / &N");
    EXPECT_EQ(*s.height(1), 26.25);  // 35 px
    EXPECT_EQ(*s.height(2), 20.25);  // 27 px
    EXPECT_EQ(*s.height(8), 20.25);

    const auto& header = book.style_of(s, "A1");
    EXPECT_EQ(s.text("A1"), "Mã SKU");
    EXPECT_EQ(header.font_name, "Segoe UI");
    EXPECT_TRUE(header.bold);
    EXPECT_EQ(header.font_color, "FFFFFFFF");
    EXPECT_EQ(header.fill_color, "FF0F172A");

    struct Expect {
        const char* ref;
        bool number;
        std::string value;
        const char* num_format;
    };
    const Expect cells[] = {
        {"C2", true, "12.5", "#,##0"},          // shown as 13
        {"C3", true, "7", "#,##0"},             // +7, blanks around it
        {"C4", false, "1,000", "@"},            // no thousands separators: text in the Text style
        {"C5", false, "abc", "@"},
        {"C6", false, "", "#,##0"},             // blank: an empty cell in the Integer style
        {"D2", false, "inf", "@"},
        {"D3", false, "NaN", "@"},
        {"D4", true, "2.25", "#,##0.###"},
        {"D5", false, "", "#,##0.###"},
        {"D6", true, "1000", "#,##0.###"},      // 1e3
        {"D8", true, "1", "#,##0.###"},         // 1.000 is the number one
        {"E2", false, "=1+1", "@"},              // a column without a kind is Text
        {"E6", false, "-3", "@"},
        {"C8", true, "9007199254740992", "#,##0"},
        {"B7", false, "", "@"},                 // missing cells of a short row
        {"F7", false, "", "@"},
    };
    for (const auto& c : cells) {
        ASSERT_TRUE(s.has(c.ref)) << c.ref;
        const auto& cell = s.at(c.ref);
        EXPECT_EQ(cell.formula, "") << c.ref;
        if (c.number) {
            EXPECT_EQ(cell.type, "") << c.ref;
            EXPECT_DOUBLE_EQ(cell.number(), std::stod(c.value)) << c.ref;
        } else if (c.value.empty()) {
            EXPECT_EQ(cell.value, "") << c.ref;  // a blank cell that carries its style
        } else {
            EXPECT_NE(cell.type, "") << c.ref;
            EXPECT_EQ(cell.value, c.value) << c.ref;
        }
        EXPECT_EQ(book.style_of(s, c.ref).num_format, c.num_format) << c.ref;
    }
    EXPECT_FALSE(s.has("G8"));  // cells beyond the headers are dropped
    EXPECT_EQ(book.style_of(s, "A3").fill_color, "FFF8FAFC");  // the second data row is banded
    EXPECT_EQ(book.style_of(s, "A2").fill_color, "");
    EXPECT_EQ(book.style_of(s, "C2").horizontal, "right");

    // Widths: content + 4 within 12..42; the first column and SKU columns at least 24.
    EXPECT_NEAR(s.col_widths.at(1), 24, 0.72);
    EXPECT_NEAR(s.col_widths.at(2), 12, 0.72);
    EXPECT_NEAR(s.col_widths.at(3), 20, 0.72);  // "9007199254740993"
    EXPECT_NEAR(s.col_widths.at(4), 17, 0.72);  // "Tồn tối thiểu" is 13 characters
    EXPECT_NEAR(s.col_widths.at(5), 42, 0.72);  // 60 characters are capped
    EXPECT_NEAR(s.col_widths.at(6), 24, 0.72);  // header holds "SKU"

    // The program's own import reader reads the streamed workbook.
    auto tables = read_import_table_file(path);
    ASSERT_TRUE(tables) << tables.error().full_text();
    ASSERT_FALSE(tables->empty());
    EXPECT_EQ(tables->front().rows[0][1], "Tên");
    EXPECT_EQ(tables->front().rows[3][2], "1,000");
    EXPECT_EQ(tables->front().rows[1][4], "=1+1");
}

// A list exported as a workbook: a text longer than its column (which
// widens only to 42) wraps, and its row takes the lines it needs instead of
// printing them over the next row; short rows keep 27 px.
TEST(ExcelTableExport, WrappedTextsGetTheirRowHeight) {
    test::ScratchDir dir;
    const auto path = dir / "ds.xlsx";
    const std::vector<std::string> headers = {"Tên NCC", "Địa chỉ"};
    const std::vector<std::vector<std::string>> rows = {
        {"Hùng Phát", "Q.1"},
        {"Hùng Phát", "Lô C2, Khu công nghiệp Tân Bình, Phường Tây Thạnh, Quận Tân Phú, TP. Hồ Chí Minh"},
        {"Hùng Phát", "Dòng một\nDòng hai\nDòng ba"},
    };
    ASSERT_TRUE(export_table_xlsx(path, "NhaCungCap", headers, rows, {K::Text, K::Text}));
    const auto& s = read_xlsx_book(path).sheet("NhaCungCap");
    EXPECT_EQ(*s.height(2), 20.25);  // 27 px
    ASSERT_TRUE(s.height(3).has_value());
    EXPECT_GE(*s.height(3), 38.0 - 0.76);
    ASSERT_TRUE(s.height(4).has_value());
    EXPECT_GE(*s.height(4), 54.0 - 0.76);
}

TEST(ExcelTableExport, CsvForOtherExtensions) {
    test::ScratchDir dir;
    for (const char* name : {"ds.csv", "ds.txt", "ds"}) {
        const auto path = dir / "con" / name;
        ASSERT_TRUE(export_table_xlsx(path, "KhachHang", {"Tên", "Hạn mức công nợ"}, {{"An, Bình", "=1"}, {"C"}},
                                      {K::Text, K::Integer}))
            << name;
        std::ifstream in(path, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, "\xEF\xBB\xBF" "Tên,Hạn mức công nợ\r\n\"An, Bình\",'=1\r\nC\r\n") << name;
    }
}

TEST(ExcelTableExport, RefusalsWriteNoFile) {
    test::ScratchDir dir;
    auto bad_sheet = export_table_xlsx(dir / "a.xlsx", "Tên:sai", {"A"}, {{"1"}}, {});
    ASSERT_FALSE(bad_sheet);
    EXPECT_EQ(bad_sheet.error().message, "Không thể đặt tên sheet Excel Tên:sai");
    EXPECT_FALSE(bad_sheet.error().cause.empty());

    std::ofstream(dir / "la_tep") << "x";
    auto bad_folder = export_table_xlsx(dir / "la_tep" / "b.xlsx", "A", {"A"}, {}, {});
    ASSERT_FALSE(bad_folder);
    EXPECT_EQ(dir.files(), std::vector<std::string>{"la_tep"});
}

}  // namespace
}  // namespace zarem::excel
