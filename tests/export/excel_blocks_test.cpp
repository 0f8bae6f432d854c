// The shared workbook look: formats, print setup, the sheet blocks, and the
// workbook layer under them (atomic save, text cells that never turn into
// formulas), each read back from the saved file.
#include <fstream>

#include <gtest/gtest.h>

#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "utils/bank_qr_image.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;
using test::ScratchDir;

// The expected heights follow 16 points a line plus 6: 22, 38 and 54 for one, two and three lines.
// Sixty characters at 20 a line are exactly three lines, not four.
TEST(XlsxBlocks, RowHeightEstimate) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t width;
        double points;
    };
    std::string thirty_lines;
    // Thirty lines would need 30 * 16 + 6 = 486 points, so the case shows the cap of 360.
    for (int i = 0; i < 30; ++i) thirty_lines += "dòng\n";
    std::string accented;
    // Each letter takes three bytes in UTF-8. Counted as 90 bytes at 30 a line the text would need
    // three lines; as 30 characters it needs one.
    for (int i = 0; i < 30; ++i) accented += "ệ";
    const Case cases[] = {
        {"empty text is one line", "", 96, 22},
        {"100 characters at 96 a line", std::string(100, 'x'), 96, 38},
        {"30 lines stop at the cap", thirty_lines, 96, 360},
        {"a final line feed adds no line", "abc\n", 96, 22},
        {"CR LF is one break", "a\r\nb", 96, 38},
        {"an empty line in the middle counts", "a\n\nb", 96, 54},
        {"width below 20 counts as 20", std::string(25, 'x'), 10, 38},
        {"characters, not bytes", accented, 30, 22},
        {"three full lines", std::string(60, 'x'), 20, 54},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(estimate_wrapped_row_height(c.text, c.width), c.points) << c.name;
}

// How many lines a spreadsheet wraps a text into in a column of a given
// width: capitals count wider than a "0", words move whole after blanks and
// hyphens, a word wider than the column is cut. A code of capitals in a
// column it overflows once got no row height and printed over the next row.
TEST(XlsxBlocks, WrappedLineCountInAColumn) {
    struct Case {
        const char* name;
        std::string text;
        double width;
        std::size_t lines;
    };
    // A column does not hold its full nominal width: 21 zeros fit into 22, but 22 zeros wrap. In
    // the last case the column is narrower than any of the letters, and each line still takes one,
    // so the count ends at four instead of never advancing.
    const Case cases[] = {
        {"empty text is one line", "", 22, 1},
        {"a short code fits", "BOM-01", 22, 1},
        {"a code of capitals wider than its characters", "HDD-SURV-8TB-SATA-7200/256MB", 22, 2},
        {"twenty capitals overflow twenty-two", "SFP-10G-SR-MM-850NM-300M", 22, 2},
        {"digits as wide as zeros fit", std::string(21, '0'), 22, 1},
        {"one digit more wraps", std::string(22, '0'), 22, 2},
        {"small letters fit their count", std::string(32, 'n'), 34, 1},
        {"a word without break points is cut", std::string(50, 'M'), 22, 4},
        {"words move whole", "Máy bơm ly tâm trục ngang model 12 công suất 7.5 kW", 36, 2},
        {"line feeds count", "Dòng một\nDòng hai\nDòng ba", 36, 3},
        {"a final line feed adds no line", "abc\n", 36, 1},
        {"a narrow column cuts every letter", "ABCD", 1, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(xlsx_wrapped_line_count(c.text, c.width), c.lines) << c.name;
    // The cell height uses the same scale as the estimate above, 22 points for one line and 38 for
    // two, but takes its line count from the measured widths.
    EXPECT_DOUBLE_EQ(xlsx_wrapped_cell_height("BOM-01", 22), 22.0);
    EXPECT_DOUBLE_EQ(xlsx_wrapped_cell_height("HDD-SURV-8TB-SATA-7200/256MB", 22), 38.0);
}

// The column index counts from 0, and the letters have no zero digit, which is where a plain base
// 26 conversion goes wrong. 701 = 26 * 26 + 25 is still ZZ, and 702 is the first with three
// letters. The pairs sit on both sides of each such step.
TEST(XlsxBlocks, ColumnLetters) {
    const std::pair<std::uint32_t, const char*> cases[] = {{0, "A"},   {25, "Z"},  {26, "AA"},  {51, "AZ"},
                                                           {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [col, letters] : cases) EXPECT_EQ(xlsx_column_letters(col), letters) << col;
}

TEST(XlsxBlocks, JoinedTexts) {
    // Values are trimmed, a blank value drops out together with its label, and an empty label
    // leaves the value without a colon. No separator is left behind for the dropped item.
    EXPECT_EQ(join_nonempty_with_pipe({{"MST", " 0101 "}, {"ĐT", "  "}, {"", "lẻ"}, {"Email", "a@b.vn"}}),
              "MST: 0101 | lẻ | Email: a@b.vn");
    EXPECT_EQ(join_nonempty_with_pipe({{"MST", ""}}), "");

    struct Case {
        const char* first;
        const char* second;
        const char* fallback;
        const char* expected;
    };
    // Both names are trimmed before they are compared, and the comparison has to fold accented
    // capitals too, as in ĐỨC PHÁT. The fallback is used only when both are blank, and is trimmed
    // as well.
    const Case dash[] = {
        {" An ", " Công ty ABC ", "x", "An - Công ty ABC"},
        {"ĐỨC PHÁT", "đức phát", "x", "đức phát"},  // the same name in another case: the second
        {"", "Công ty ABC", "x", "Công ty ABC"},
        {"An", " ", "x", "An"},
        {" ", "", "  Khách lẻ ", "Khách lẻ"},
    };
    for (const auto& c : dash)
        EXPECT_EQ(join_nonempty_with_dash(c.first, c.second, c.fallback), c.expected) << c.first << "|" << c.second;

    // Only the date part of a timestamp is used. A blank end, even one of spaces, counts as open
    // and changes the wording.
    EXPECT_EQ(format_period_range_label("2025-03-01", "2025-03-31T10:00:00Z"), "Từ 01/03/2025 đến 31/03/2025");
    EXPECT_EQ(format_period_range_label("2025-03-01", " "), "Từ ngày 01/03/2025");
    EXPECT_EQ(format_period_range_label("", "2025-03-31"), "Đến ngày 31/03/2025");
    EXPECT_EQ(format_period_range_label("", ""), "Toàn bộ thời gian");
}

// Spans are pairs of first and last column, counted from 0, so a last column L means n = L + 1
// columns to share.
TEST(XlsxBlocks, SignatureSpans) {
    using Spans = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
    struct Case {
        std::uint16_t last_col;
        std::size_t signers;
        Spans spans;
    };
    // Two signers get equal halves, and an odd column stays empty in the middle: n = 5 gives 2, 1
    // empty, 2. The expected spans for three put n / 3, rounded, on both sides and the rest in the
    // middle: n = 10 gives 3, 4, 3. The number of spans need not be the number of signers: one
    // signer gets three back, and three signers on two columns get a single span, so a caller must
    // not index by signer without a look at the size.
    const Case cases[] = {
        {4, 2, {{0, 1}, {3, 4}}},          // A:B and D:E, C stays empty
        {5, 2, {{0, 2}, {3, 5}}},          // A:C and D:F
        {9, 3, {{0, 2}, {3, 6}, {7, 9}}},  // A:C, D:G, H:J
        {5, 3, {{0, 1}, {2, 3}, {4, 5}}},  // A:B, C:D, E:F
        {7, 1, {{0, 2}, {3, 4}, {5, 7}}},  // n = 8: 3, 2 and 3 wide; a single signer takes the first
        {1, 2, {{0, 0}, {1, 1}}},
        {1, 3, {{0, 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xlsx_signature_spans(c.last_col, c.signers), c.spans) << "L=" << c.last_col << " n=" << c.signers;
}

// One sheet written by a test body, saved and read back.
template <class Body>
test::XlsxBook write_sheet(const std::filesystem::path& path, const CompanySettings& settings, Body&& body) {
    // The ASSERT macros return without a value and so cannot be used in a function that returns a
    // book; EXPECT records the failure instead.
    auto book = XlsxWorkbook::create(path);
    EXPECT_TRUE(book.has_value());
    auto ws = book->add_sheet("Mau");
    EXPECT_TRUE(ws.has_value());
    // The formats belong to this workbook and last only as long as it does, so they are built
    // after it is created and used by the body before it is saved.
    const XlsxFormats f = build_xlsx_formats(book->get(), settings);
    // An ASSERT that fails inside the body leaves only the lambda. The workbook is still saved and
    // read, so the checks of the calling test go on to run.
    body(*ws, f);
    auto saved = book->save();
    EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().full_text());
    return read_xlsx_book(path);
}

TEST(XlsxBlocks, DocumentSkeletonReadsBack) {
    ScratchDir dir;
    const CompanySettings settings = test::company_with_bank();
    std::uint32_t after_blank_note = 0, after_note = 0, after_bank = 0;
    // Row arguments count from 0 while cell names count from 1: row 10 is A11. Each block returns
    // the first free row after itself, and the results are kept outside the lambda because they
    // are checked once the file is read back.
    const auto book = write_sheet(dir / "skeleton.xlsx", settings, [&](lxw_worksheet* ws, const XlsxFormats& f) {
        ASSERT_TRUE(apply_xlsx_print_setup(ws, true, 10));
        ASSERT_TRUE(write_xlsx_company_header(ws, settings, 5, f));
        ASSERT_TRUE(write_xlsx_title_rows(ws, 5, "PHIẾU MẪU", "Số: 01", f));
        // A note of blanks writes nothing and returns its own start row, so the next block can
        // take the same row 10.
        after_blank_note = *write_xlsx_titled_note_block(ws, 10, 5, "Ghi chú:", "   ", 96, f);
        // Heading in row 10, text in row 11, one empty row, so the result is 13. The bank block
        // below moves in the same way from 14 to 17.
        after_note = *write_xlsx_titled_note_block(ws, 10, 5, "Ghi chú:", "  Giao trước 9 giờ  ", 96, f);
        ASSERT_TRUE(write_xlsx_note_row(ws, 13, 5, "Bằng chữ: Một nghìn đồng chẵn.", f));
        after_bank = *write_xlsx_bank_payment_block(ws, 14, 5, settings, true, 1500000, "TT PT-7", std::nullopt, 96, f);
        // The three signers cover the cases of a name: none given, one with outer blanks, and one
        // of blanks only, which must count as none.
        ASSERT_TRUE(write_xlsx_signature_block(ws, after_bank, 5, "2025-03-07",
                                               {{"NGƯỜI NỘP TIỀN", "(Ký, ghi rõ họ tên)", std::nullopt},
                                                {"KẾ TOÁN", "(Ký, ghi rõ họ tên)", " Lê Văn Bình "},
                                                {"THỦ QUỸ", "(Ký, đóng dấu)", std::string("  ")}},
                                               f));
    });
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"Mau"});
    const auto& s = book.sheet("Mau");

    // Print setup.
    EXPECT_EQ(s.paper_size, "9");
    EXPECT_EQ(s.orientation, "landscape");
    EXPECT_TRUE(s.fit_to_page);
    // A height of 0 lets the sheet run over as many pages as it needs while its width is fitted to
    // one page.
    EXPECT_EQ(s.fit_to_height, "0");
    EXPECT_EQ(s.fit_to_width, "");  // 1 is the default width
    EXPECT_EQ(s.odd_footer, "&CTrang &P / &N");
    const std::map<std::string, std::string> margins = {{"left", "0.4"},    {"right", "0.4"},  {"top", "0.5"},
                                                        {"bottom", "0.5"}, {"header", "0.25"}, {"footer", "0.25"}};
    EXPECT_EQ(s.margins, margins);
    EXPECT_EQ(s.pane_state, "frozen");
    // The header row 10 given to the print setup is frozen together with the rows above it, but
    // only that row is repeated in print.
    EXPECT_EQ(s.pane_top_left, "A11");
    EXPECT_EQ(s.print_titles, "Mau!$10:$10");

    // Company header: name, contact and address lines, the rule under them.
    EXPECT_EQ(s.text("A1"), "CÔNG TY TNHH ZAREM");
    EXPECT_TRUE(s.merged("A1:F1"));
    EXPECT_EQ(s.text("A2"), "MST: 0312345678 | ĐT: 028 1234 5678 | Email: info@zarem.vn");
    EXPECT_EQ(s.text("A3"), "Địa chỉ: 12 Nguyễn Huệ, Quận 1, TP.HCM");
    EXPECT_EQ(*s.height(1), 21.75);  // 29 px
    // Heights are kept as whole pixels of 0.75 points: 22 points are 29.33 pixels, stored as 29,
    // which is 21.75 points.
    EXPECT_EQ(*s.height(2), 21.75);  // one line: 22 points, 29 px
    EXPECT_EQ(*s.height(4), 6);      // 8 px
    for (const char* ref : {"A4", "C4", "F4"}) EXPECT_TRUE(s.has(ref)) << ref;
    // The rule is drawn cell by cell up to the last column, F for 5, and must not run past it.
    EXPECT_FALSE(s.has("G4"));
    EXPECT_EQ(s.text("A5"), "PHIẾU MẪU");
    EXPECT_TRUE(s.merged("A5:F5"));
    EXPECT_EQ(*s.height(5), 26.25);  // 35 px
    EXPECT_EQ(s.text("A6"), "Số: 01");
    EXPECT_EQ(*s.height(6), 18);  // 24 px

    // Note blocks.
    EXPECT_EQ(after_blank_note, 10u);
    EXPECT_EQ(after_note, 13u);
    EXPECT_EQ(s.text("A11"), "Ghi chú:");
    EXPECT_EQ(s.text("A12"), "Giao trước 9 giờ");
    EXPECT_TRUE(s.merged("A12:F12"));
    EXPECT_EQ(s.text("A14"), "Bằng chữ: Một nghìn đồng chẵn.");
    EXPECT_TRUE(s.merged("A14:F14"));

    // Bank block with its QR: the text beside the picture, from column C.
    EXPECT_EQ(after_bank, 17u);
    EXPECT_EQ(s.text("A15"), "TÀI KHOẢN NGÂN HÀNG THỤ HƯỞNG:");
    EXPECT_TRUE(s.merged("C16:F16"));
    const std::string bank = s.text("C16");
    EXPECT_NE(bank.find("Ngân hàng: "), std::string::npos) << bank;
    // The line feeds are part of the searched text, so this also fixes the order of the bank lines
    // and that nothing stands between them.
    EXPECT_NE(bank.find("\nSố tài khoản: 0071000123456\nChủ tài khoản: CONG TY TNHH ZAREM\n"), std::string::npos)
        << bank;
    EXPECT_NE(bank.find("Số tiền thanh toán: 1.500.000 VNĐ\nNội dung chuyển khoản: TT PT-7"), std::string::npos)
        << bank;
    // 92 / 0.75 = 122.67 pixels, stored as 123, which is 92.25 points.
    EXPECT_EQ(*s.height(16), 92.25);  // at least 92 points, kept as whole pixels
    ASSERT_EQ(s.pictures.size(), 1u);
    EXPECT_EQ(s.pictures[0].col, 0u);
    // The picture's position counts from 0, so row 15 is sheet row 16, beside the text in C16.
    EXPECT_EQ(s.pictures[0].row, 15u);
    // Picture sizes in the file are in EMU, 9525 to a pixel at 96 dpi. The QR must stay within 108
    // pixels and must stay square.
    EXPECT_LE(s.pictures[0].cx, 108 * 9525);
    EXPECT_EQ(s.pictures[0].cx, s.pictures[0].cy);

    // Signatures: date line, three spans, the one given name.
    EXPECT_EQ(s.text("A18"), "Ngày 07 tháng 03 năm 2025");
    EXPECT_TRUE(s.merged("A18:F18"));
    EXPECT_EQ(s.text("A19"), "NGƯỜI NỘP TIỀN");
    EXPECT_TRUE(s.merged("A19:B19"));
    EXPECT_EQ(s.text("C19"), "KẾ TOÁN");
    EXPECT_EQ(s.text("E20"), "(Ký, đóng dấu)");
    // Titles are in row 19 and hints in row 20; three rows are left for the signature before the
    // name in row 24.
    EXPECT_EQ(s.text("C24"), "Lê Văn Bình");
    EXPECT_FALSE(s.has("E24"));
    EXPECT_FALSE(s.has("A24"));
}

// Rows 2 and 3 get no cells but keep a fixed height of 18, and the rule stays in row 4. The title
// rows can therefore rely on row 5 whatever the company has filled in.
TEST(XlsxBlocks, CompanyWithOnlyANameKeepsRowsAndRule) {
    ScratchDir dir;
    CompanySettings settings;
    settings.name = "  CÔNG TY A  ";
    const auto book = write_sheet(dir / "name.xlsx", settings, [&](lxw_worksheet* ws, const XlsxFormats& f) {
        ASSERT_TRUE(write_xlsx_company_header(ws, settings, 3, f));
    });
    const auto& s = book.sheet("Mau");
    EXPECT_EQ(s.text("A1"), "CÔNG TY A");
    EXPECT_FALSE(s.has("A2"));
    EXPECT_FALSE(s.has("A3"));
    EXPECT_EQ(*s.height(2), 18);
    EXPECT_EQ(*s.height(3), 18);
    EXPECT_TRUE(s.has("D4"));
    EXPECT_TRUE(s.pictures.empty());
}

// Font and accent come from the company's settings and must reach each kind of cell. A blank font
// and an accent that is not a hex colour fall back to the defaults.
TEST(XlsxBlocks, FormatsFollowTheExportStyle) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string font, accent;
        std::string expected_font, header_fill, header_text;
    };
    // Fills and text colours read back with the opaque alpha FF in front, so #FACC15 becomes
    // FFFACC15. The header text turns dark on a light accent, since white could not be read there.
    const Case cases[] = {
        {"blank font and default accent", "   ", "#0f172a", "Segoe UI", "FF0F172A", "FFFFFFFF"},
        {"font trimmed, not a colour", "  Arial  ", "blue", "Arial", "FF0F172A", "FFFFFFFF"},
        {"light accent gets dark text", "Segoe UI", "#FACC15", "Segoe UI", "FFFACC15", "FF0F172A"},
    };
    for (const auto& c : cases) {
        CompanySettings settings;
        settings.export_font_family = c.font;
        settings.export_accent_color = c.accent;
        const auto book = write_sheet(dir / "fmt.xlsx", settings, [&](lxw_worksheet* ws, const XlsxFormats& f) {
            ASSERT_TRUE(write_xlsx_string(ws, 0, 0, "Tiêu đề", f.table_header));
            ASSERT_TRUE(write_xlsx_number(ws, 0, 1, 1234.5, f.money_band));
            ASSERT_TRUE(write_xlsx_number(ws, 0, 2, 2.5, f.qty));
            // An empty text still makes a cell, which is needed here for its format alone.
            ASSERT_TRUE(write_xlsx_string(ws, 0, 3, "", f.header_rule));
        });
        const auto& s = book.sheet("Mau");
        const auto& header = book.style_of(s, "A1");
        EXPECT_EQ(header.font_name, c.expected_font) << c.name;
        EXPECT_EQ(header.fill_color, c.header_fill) << c.name;
        EXPECT_EQ(header.font_color, c.header_text) << c.name;
        EXPECT_TRUE(header.bold && header.wrap && header.bordered) << c.name;
        const auto& money = book.style_of(s, "B1");
        EXPECT_EQ(money.num_format, "#,##0") << c.name;
        // The band colour of the money cells stays the same for each accent; only the header
        // follows the setting.
        EXPECT_EQ(money.fill_color, "FFF8FAFC") << c.name;
        EXPECT_EQ(money.font_name, c.expected_font) << c.name;
        EXPECT_EQ(book.style_of(s, "C1").num_format, "#,##0.##") << c.name;
        EXPECT_EQ(book.style_of(s, "D1").font_name, c.expected_font) << c.name;
    }
}

// The header must succeed with or without a usable logo; the only difference is where its texts
// start.
TEST(XlsxBlocks, LogoByExtensionScaledIntoItsBox) {
    ScratchDir dir;
    const auto png = test::make_png(200, 100);
    // The same PNG bytes go under each name. The WebP case is therefore refused for its extension
    // alone, not for its content.
    auto write_file = [&](const std::string& name) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        return (dir / name).string();
    };
    struct Case {
        const char* name;
        std::string logo;
        std::uint16_t last_col;
        bool placed;
        const char* name_cell;
    };
    const Case cases[] = {
        {"capital PNG extension is taken", write_file("LOGO.PNG"), 5, true, "C1"},
        {"with a logo and L = 2 the texts start in B", write_file("logo.png"), 2, true, "B1"},
        {"a WebP name is not taken", write_file("logo.webp"), 5, false, "A1"},
        {"a missing file is no logo", (dir / "none.png").string(), 5, false, "A1"},
    };
    for (const auto& c : cases) {
        CompanySettings settings;
        settings.name = "CÔNG TY A";
        // The blanks around the path must be trimmed, or the files would not be found.
        settings.logo_path = "  " + c.logo + " ";
        const auto book = write_sheet(dir / "logo.xlsx", settings, [&](lxw_worksheet* ws, const XlsxFormats& f) {
            ASSERT_TRUE(write_xlsx_company_header(ws, settings, c.last_col, f));
        });
        const auto& s = book.sheet("Mau");
        // A placed logo moves the name to column C, or to B when the sheet has only three columns;
        // without one the name starts in A.
        EXPECT_EQ(s.text(c.name_cell), "CÔNG TY A") << c.name;
        ASSERT_EQ(s.pictures.size(), c.placed ? 1u : 0u) << c.name;
        if (c.placed) {
            EXPECT_EQ(s.pictures[0].col, 0u) << c.name;
            EXPECT_EQ(s.pictures[0].row, 0u) << c.name;
            // The scale is the smaller of 96 / 200 = 0.48 and 54 / 100 = 0.54, so the width fills
            // the box and the height keeps its proportion.
            EXPECT_EQ(s.pictures[0].cx, 96 * 9525) << c.name;  // 200 x 100 into 96 x 54: 96 x 48
            EXPECT_EQ(s.pictures[0].cy, 48 * 9525) << c.name;
        }
    }
}

// The block starts at row 20, counted from 0: the title is in sheet row 21, text and QR are in row
// 22, and the next free row is 23. A block that writes nothing returns 20, so the caller leaves no
// gap.
TEST(XlsxBlocks, BankBlockPlacement) {
    ScratchDir dir;
    struct Case {
        const char* name;
        CompanySettings settings;
        std::uint16_t last_col;
        std::uint32_t next_row;
        const char* text_cell;  // where the bank lines are, "" for nowhere
        std::size_t pictures;
    };
    CompanySettings no_bank;
    CompanySettings free_text_only;
    // This is a line of free text, with no separate bank fields set.
    free_text_only.bank_account = "VCB CN Sài Gòn";
    const Case cases[] = {
        {"QR and L = 1: the text in B only", test::company_with_bank(), 1, 23, "B22", 1},
        {"QR and L = 0: no text beside the picture", test::company_with_bank(), 0, 23, "", 1},
        {"no bank data at all writes nothing", no_bank, 5, 20, "", 0},
        {"a free bank text still gives a QR of the lines", free_text_only, 5, 23, "C22", 1},
    };
    for (const auto& c : cases) {
        std::uint32_t next = 0;
        const auto book = write_sheet(dir / "bank.xlsx", c.settings, [&](lxw_worksheet* ws, const XlsxFormats& f) {
            next = *write_xlsx_bank_payment_block(ws, 20, c.last_col, c.settings, false, 0, "", std::nullopt, 96, f);
        });
        const auto& s = book.sheet("Mau");
        EXPECT_EQ(next, c.next_row) << c.name;
        EXPECT_EQ(s.pictures.size(), c.pictures) << c.name;
        // An empty cell name means there is no text to look for in this case.
        if (*c.text_cell) {
            EXPECT_FALSE(s.text(c.text_cell).empty()) << c.name;
        }
        // With L = 1 only column B is left beside the QR, and libxlsxwriter refuses to merge a
        // single cell, so the text has to be written as a plain one.
        if (c.last_col == 1) {
            EXPECT_TRUE(s.merges.empty()) << c.name;
        }
        // Column A is both the QR's column and the last one here. The text is dropped instead of
        // being written outside the sheet's width.
        if (c.last_col == 0) {
            EXPECT_FALSE(s.has("B22")) << c.name;
        }
        if (c.pictures == 0) {
            EXPECT_TRUE(s.cells.empty()) << c.name;
        }
    }
}

// Spreadsheets read typed text that starts with =, + or @ as a formula. Names and notes from users
// must be stored as strings, in plain and in merged cells; only the formula call may produce a
// formula.
TEST(XlsxWorkbookLayer, UserTextNeverBecomesAFormula) {
    ScratchDir dir;
    const auto book = write_sheet(dir / "text.xlsx", CompanySettings{}, [&](lxw_worksheet* ws, const XlsxFormats& f) {
        ASSERT_TRUE(write_xlsx_string(ws, 0, 0, "=HYPERLINK(\"http://x\",\"y\")", f.plain));
        ASSERT_TRUE(write_xlsx_string(ws, 1, 0, "+84 909 000 111", f.plain));
        ASSERT_TRUE(write_xlsx_merged_text(ws, 2, 0, 2, "@SUM(A1)", f.plain));
        // The literal is split because "\x01b" would be read as one hex escape. The length 8 is
        // passed along with it: a, control character, b, tab, c, line feed, d and the byte FF,
        // which cannot occur in UTF-8. Tab and line feed have to survive the cleaning.
        ASSERT_TRUE(write_xlsx_string(ws, 3, 0, std::string("a\x01" "b\tc\nd\xff", 8), f.plain));
        // B1 and B2 are empty, so the 12 read back can only be the value passed in here, not a
        // computed sum.
        ASSERT_TRUE(write_xlsx_formula(ws, 4, 0, "=SUM(B1:B2)", f.money, 12));
    });
    const auto& s = book.sheet("Mau");
    EXPECT_EQ(s.text("A1"), "=HYPERLINK(\"http://x\",\"y\")");
    EXPECT_EQ(s.at("A1").type, "s");
    EXPECT_EQ(s.formula("A1"), "");
    EXPECT_EQ(s.text("A2"), "+84 909 000 111");
    EXPECT_EQ(s.at("A2").type, "s");
    EXPECT_EQ(s.text("A3"), "@SUM(A1)");
    EXPECT_EQ(s.formula("A3"), "");
    EXPECT_EQ(s.text("A4"), "ab\tc\nd\xEF\xBF\xBD");  // control character dropped, bad byte replaced
    EXPECT_EQ(s.formula("A5"), "=SUM(B1:B2)");
    EXPECT_EQ(s.number("A5"), 12);  // stored with its value for viewers that do not recalculate
}

// A cell holds 32767 characters. The limit counts characters and not bytes: the accented text
// keeps 32767 letters of three bytes each, and none is cut in the middle.
TEST(XlsxWorkbookLayer, LongTextIsCutToWhatACellHolds) {
    EXPECT_EQ(clean_xlsx_text(std::string(40000, 'x')).size(), 32767u);
    std::string accented;
    for (int i = 0; i < 33000; ++i) accented += "ệ";
    EXPECT_EQ(clean_xlsx_text(accented).size(), 32767u * 3);
}

// Halves are rounded away from zero, also for negative values, as a sheet's ROUND does.
TEST(XlsxWorkbookLayer, SpreadsheetRounding) {
    EXPECT_EQ(xlsx_round(0.145 * 100), 15);  // 14.499999999999998 in binary, 14.5 in the sheet
    EXPECT_EQ(xlsx_round(2.5), 3);
    EXPECT_EQ(xlsx_round(-2.5), -3);
    EXPECT_EQ(xlsx_round(1234567.0 * 3), 3703701);
    // The ratio multiplies the first three arguments and divides by the last: 4370367 * 5 * 1 /
    // 100 = 218518.35 gives 218518. A divisor of 0 gives 0.
    EXPECT_EQ(xlsx_round_ratio(4370367, 5, 1, 100), 218518);
    EXPECT_EQ(xlsx_round_ratio(5, 1, 1, 2), 3);
    EXPECT_EQ(xlsx_round_ratio(-5, 1, 1, 2), -3);
    EXPECT_EQ(xlsx_round_ratio(7, 1, 1, 0), 0);
}

// The block around the workbook matters: its destructor has to run before the target and the
// folder are looked at, so that a leftover temporary file would show. The slash is what makes the
// sheet name invalid.
TEST(XlsxWorkbookLayer, FailedExportLeavesTheTargetAsItWas) {
    ScratchDir dir;
    const auto target = dir / "bao_gia.xlsx";
    std::ofstream(target) << "the earlier file";
    {
        // An error before the save: the workbook is dropped unsaved.
        auto book = XlsxWorkbook::create(target);
        ASSERT_TRUE(book);
        auto bad = book->add_sheet("Tên/sai");
        ASSERT_FALSE(bad);
        EXPECT_NE(bad.error().message.find("Không thể đặt tên sheet Excel Tên/sai"), std::string::npos);
    }
    std::ifstream in(target);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "the earlier file");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"bao_gia.xlsx"});
}

// The target is a folder with something in it, so no file can be moved onto it and the save fails
// at its last step. The error must be returned, the folder must be untouched, and no partly
// written file may stay beside it.
TEST(XlsxWorkbookLayer, SaveOverAFolderFailsWithoutLeavingAPart) {
    ScratchDir dir;
    const auto target = dir / "thu_muc.xlsx";
    std::filesystem::create_directories(target / "inside");
    auto book = XlsxWorkbook::create(target);
    ASSERT_TRUE(book);
    ASSERT_TRUE(book->add_sheet("A"));
    auto saved = book->save();
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().message.find("Không thể lưu tệp Excel"), std::string::npos);
    EXPECT_EQ(dir.files(), std::vector<std::string>{"thu_muc.xlsx"});
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
}

// Neither folder exists in the first round, so the save has to create both. The second round meets
// the file of the first; the different sheet names show which one is there at the end.
TEST(XlsxWorkbookLayer, SaveCreatesTheFolderAndReplacesTheFile) {
    ScratchDir dir;
    const auto target = dir / "con" / "chau" / "out.xlsx";
    for (int round = 0; round < 2; ++round) {
        auto book = XlsxWorkbook::create(target);
        ASSERT_TRUE(book);
        auto ws = book->add_sheet(round == 0 ? "Dau" : "Sau");
        ASSERT_TRUE(ws);
        ASSERT_TRUE(book->save());
    }
    EXPECT_EQ(read_xlsx_book(target).sheet_names(), std::vector<std::string>{"Sau"});
    std::vector<std::string> files;
    // The listing covers the target's own folder, where a temporary file left by either save would
    // appear.
    for (const auto& e : std::filesystem::directory_iterator(target.parent_path()))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"out.xlsx"});
}

// The resolution counts when a picture is fitted: it is scaled from its size at 96 dpi, not from
// its raw pixels. Bytes that are not a picture give no result.
TEST(XlsxWorkbookLayer, PictureHeaderAndResolution) {
    // A 300 x 150 picture at 192 dpi shows as 150 x 75 pixels: it fits 96 x 54
    // at 0.64 (width) and 0.72 (height), so 0.64.
    auto png = test::make_png(300, 150);
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The resolution is held as whole dots per metre: 192 / 0.0254 = 7559.06 is cut to 7559, which
    // reads back as 191.999 dpi. This is why the checks below allow a small difference.
    image.setDotsPerMeterX(static_cast<int>(192 / 0.0254));
    image.setDotsPerMeterY(static_cast<int>(192 / 0.0254));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The span only points into the byte array, which must stay alive and unchanged during the
    // call.
    auto hires = load_xlsx_image(std::span(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                           static_cast<std::size_t>(bytes.size())));
    ASSERT_TRUE(hires);
    EXPECT_EQ(hires->width, 300u);
    EXPECT_NEAR(hires->x_dpi, 192, 0.1);
    EXPECT_NEAR(xlsx_image_fit_scale(*hires, 96, 54), 0.64, 1e-3);

    auto plain = load_xlsx_image(png);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->height, 150u);
    EXPECT_FALSE(load_xlsx_image(std::vector<unsigned char>{'n', 'o', 'p', 'e'}));
}

}  // namespace
}  // namespace zarem::excel
