// The handover workbook of a delivery note read back: the header lines with
// their joiners, the widths, the body cells and their kinds, the conditional
// row heights, the totals formulas, the note block and the signatures.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "export/excel/excel_delivery_note.h"
#include "export/excel/xlsx_blocks.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "export/stock_document_samples.h"
#include "support/test_support.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;
using namespace test::stock_samples;

// Takes the whole path from sources through document and file back to cells. It uses EXPECT
// because the ASSERT macros need a function returning void, so after a failed write the error is
// reported and the read is still attempted.
test::XlsxBook write_and_read(const DeliveryNoteSources& sources, const test::ScratchDir& dir,
                              const char* name = "pxk.xlsx") {
    const auto done = write_delivery_note_xlsx(build_delivery_note_document(sources), dir / name);
    EXPECT_TRUE(done) << (done ? "" : done.error().full_text());
    return read_xlsx_book(dir / name);
}

// The spreadsheet cell of signer `i`'s first column at a one-based row.
std::string signer_cell(std::size_t i, std::uint32_t row) {
    // The column comes from the span helper, so tests name a signer by index and row instead of by
    // fixed letters.
    return xlsx_column_letters(xlsx_signature_spans(7, 3).at(i).first) + std::to_string(row);
}

// The row numbers hold for the sample's two lines and a live status: header lines in 6 to 9, table
// header in 10, body in 11 and 12, totals in 13. One more line would move everything from the
// totals down by one row.
TEST(ExcelDeliveryNote, ReadBack) {
    test::ScratchDir dir;
    const auto book = write_and_read(delivery_note_sources(), dir);
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"PhieuXuatKho"});
    const auto& s = book.sheet("PhieuXuatKho");

    EXPECT_EQ(s.orientation, "portrait");
    EXPECT_EQ(s.paper_size, "9");
    EXPECT_EQ(s.print_titles, "PhieuXuatKho!$10:$10");
    // The scrolling area starts at row 11, so everything down to the table header stays in view.
    EXPECT_EQ(s.pane_top_left, "A11");
    EXPECT_EQ(s.text("A5"), "PHIẾU XUẤT KHO / BIÊN BẢN BÀN GIAO HÀNG HÓA");
    EXPECT_TRUE(s.merged("A5:H5"));
    EXPECT_EQ(s.text("A6"),
              "Số phiếu: DN-20250307-003 | Ngày giao: 07/03/2025 | Đơn hàng: SO-20250301-007 | PO KH: PO-KH-01");
    EXPECT_EQ(s.text("A7"), "Đơn vị nhận hàng: Nhà máy Bình Minh - Công ty CP Bình Minh");
    EXPECT_TRUE(s.merged("A7:H7"));
    EXPECT_TRUE(book.style_of(s, "A7").bold);
    EXPECT_EQ(s.text("A8"), "ĐT: 0903 111 222 | Địa chỉ giao hàng: Lô C2, KCN Tân Bình, TP. Hồ Chí Minh");
    EXPECT_EQ(s.text("A9"),
              "Người nhận hàng: Lê Văn Nhận | Đơn hàng tham chiếu: SO-20250301-007 | Chứng từ kho vận bàn giao "
              "hiện vật (không thể hiện giá)");

    const std::pair<const char*, double> header[] = {{"STT", 6},     {"Mã SKU", 22},          {"Tên hàng hóa / Quy cách", 34},
                                                     {"ĐVT", 9},     {"SL đặt", 12},          {"SL giao đợt này", 15},
                                                     {"SL còn lại", 13}, {"Ghi chú", 24}};
    // The letters helper counts columns from zero while the width map counts from one, hence c for
    // the reference and c + 1 for the width. For c = 0 that is A10 and width entry 1.
    for (std::uint32_t c = 0; c < 8; ++c) {
        const std::string ref = xlsx_column_letters(c) + "10";
        EXPECT_EQ(s.text(ref), header[c].first) << ref;
        EXPECT_NEAR(s.col_widths.at(c + 1), header[c].second, 0.72) << ref;
    }
    // The height is optional and is dereferenced next, so its presence is asserted first.
    ASSERT_TRUE(s.height(10).has_value());
    EXPECT_NEAR(*s.height(10), 26.25, 0.01);  // 35 pixels

    // Body: numbers where the sheet sums, texts elsewhere, the second line banded.
    EXPECT_EQ(s.at("A11").type, "");
    EXPECT_EQ(s.number("A11"), 1);
    EXPECT_EQ(s.text("B11"), "BOM-01");
    EXPECT_EQ(s.text("C11"), "Máy bơm 2.5 HP");
    EXPECT_EQ(s.text("D11"), "Cái");
    EXPECT_EQ(s.number("E11"), 10);
    EXPECT_EQ(s.number("F11"), 4);
    // The remainder is not simply this row's ordered minus delivered quantity: 10 - 4 would give
    // 6, yet 3 is expected. In row 12 the two do agree, 3.5 - 1.25 = 2.25.
    EXPECT_EQ(s.number("G11"), 3);
    EXPECT_EQ(s.text("H11"), "SN-01, SN-02");
    EXPECT_EQ(s.number("E12"), 3.5);
    EXPECT_EQ(s.number("F12"), 1.25);
    EXPECT_EQ(s.number("G12"), 2.25);
    // The cell has to exist even without text, because it carries the band fill checked below.
    EXPECT_TRUE(s.has("H12"));
    EXPECT_EQ(s.text("H12"), "");  // no "—" in the workbook
    EXPECT_EQ(book.style_of(s, "E11").num_format, "#,##0.##");
    EXPECT_TRUE(book.style_of(s, "F11").bold);
    EXPECT_FALSE(book.style_of(s, "E11").bold);
    EXPECT_EQ(book.style_of(s, "A11").horizontal, "center");
    EXPECT_TRUE(book.style_of(s, "C11").wrap);
    EXPECT_EQ(book.style_of(s, "E11").fill_color, "");
    EXPECT_EQ(book.style_of(s, "E12").fill_color, "FFF8FAFC");
    EXPECT_EQ(book.style_of(s, "H12").fill_color, "FFF8FAFC");
    // Comparing the optional itself makes a missing height fail as well as a wrong one.
    EXPECT_EQ(s.height(11), 15.75);  // one line, as a height of its own

    // Totals right under the last line.
    EXPECT_EQ(s.text("A13"), "TỔNG SỐ LƯỢNG (2 dòng hàng):");
    EXPECT_TRUE(s.merged("A13:D13"));
    // The range has to run from the first body row to the last and stop before the totals row
    // itself.
    EXPECT_EQ(s.formula("E13"), "=SUM(E11:E12)");
    EXPECT_EQ(s.formula("F13"), "=SUM(F11:F12)");
    EXPECT_EQ(s.formula("G13"), "=SUM(G11:G12)");
    // The result is stored beside the formula, 4 + 1.25 = 5.25, so the total can be read without
    // recalculating.
    EXPECT_EQ(s.number("F13"), 5.25);
    EXPECT_TRUE(s.has("H13"));

    // The note block starts two rows below the totals, and the date line two rows below the note
    // text.
    EXPECT_EQ(s.text("A15"), "Ghi chú bàn giao:");
    EXPECT_EQ(s.text("A16"), "Giao cổng số 2");
    EXPECT_TRUE(s.merged("A16:H16"));

    EXPECT_EQ(s.text("A18"), "Ngày 07 tháng 03 năm 2025");
    EXPECT_EQ(s.text(signer_cell(0, 19)), "THỦ KHO");
    EXPECT_EQ(s.text(signer_cell(1, 19)), "NGƯỜI GIAO NHẬN");
    EXPECT_EQ(s.text(signer_cell(2, 19)), "NGƯỜI NHẬN HÀNG");
    EXPECT_EQ(s.text(signer_cell(2, 20)), "(Ký, xác nhận đủ hàng)");
    // The receiver's name stands five rows below the role title, and it is the same name as in the
    // header line in A9.
    EXPECT_EQ(s.text(signer_cell(2, 24)), "Lê Văn Nhận");
}

// The receiving party is chosen in order: the customer record's name and company, then the name on
// the note, then the name on the order. Blank values count as missing at each step.
TEST(ExcelDeliveryNote, ReceivingPartyLines) {
    struct Case {
        const char* name;
        // When false, the order's customer record is removed, and the record name, company, phone
        // and address of the case are not used.
        bool record;
        std::string record_name, company, phone, address, note_name, order_name;
        std::string row7;
        // No value means that cell A8 must be absent altogether, which is stricter than being
        // blank.
        std::optional<std::string> row8;
    };
    // The fallback names x and y appear in no expected text, so a wrong choice shows at once. In
    // the equal names case, "minh long" and " MINH LONG " match once blanks and letter case are
    // ignored, and the company's spelling is printed once, trimmed.
    const Case cases[] = {
        {"name and company", true, "Anh Tuấn", "Minh Long", "0903", "", "x", "y", "Anh Tuấn - Minh Long", "ĐT: 0903"},
        {"equal names give the company once", true, "minh long", " MINH LONG ", "", "Q1", "x", "y", "MINH LONG",
         "Địa chỉ giao hàng: Q1"},
        {"company only", true, "", "Minh Long", "", "", "x", "y", "Minh Long", std::nullopt},
        {"name only", true, "Anh Tuấn", " ", "", "", "x", "y", "Anh Tuấn", std::nullopt},
        {"blank record: the note's name", true, "", "", "0903", "", " Bình Minh ", "y", "Bình Minh", "ĐT: 0903"},
        {"no record: the note's name, no contact row", false, "", "", "", "", " Bình Minh ", "y", "Bình Minh",
         std::nullopt},
        {"no record: the order's name", false, "", "", "", "", " ", " Đơn KH ", "Đơn KH", std::nullopt},
        {"nobody: nothing after the caption", false, "", "", "", "", "", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        test::ScratchDir dir;
        // The sources are built afresh for each case, so edits from one case cannot reach the
        // next.
        auto s = delivery_note_sources();
        s.note.note.customer_name = c.note_name;
        s.order.order.customer_name = c.order_name;
        if (c.record) {
            // This relies on the sample order coming with a customer record, which is dereferenced
            // without a check.
            s.order.customer->name = c.record_name;
            s.order.customer->company_name = c.company;
            s.order.customer->phone = c.phone;
            s.order.customer->address = c.address;
        } else {
            s.order.customer.reset();
        }
        const auto book = write_and_read(s, dir);
        const auto& sheet = book.sheet("PhieuXuatKho");
        EXPECT_EQ(sheet.text("A7"), "Đơn vị nhận hàng: " + c.row7) << c.name;
        // Both sides are booleans, so an unexpected contact row fails just like a missing one.
        EXPECT_EQ(sheet.has("A8"), c.row8.has_value()) << c.name;
        if (c.row8) {
            EXPECT_EQ(sheet.text("A8"), *c.row8) << c.name;
        }
    }
}

// Every row has a height of its own, so that the pages break where the
// writer placed them on any machine: one line's for short texts.
TEST(ExcelDeliveryNote, RowHeightsOnlyForWrappedTexts) {
    struct Case {
        const char* name;
        std::string sku, item_name, serials;
        std::optional<double> height;
    };
    // The name column wraps after 32 characters: 40 need two lines, while the case with exactly 32
    // still fits on one.
    const std::string long_name(40, 'a');  // two lines at 32 characters
    // Any one of three columns can make the row taller. The three serials joined with commas come
    // to 37 characters, and the long SKU has 25, both more than their columns hold on one line.
    const Case cases[] = {
        {"short texts take one line", "A-1", "Van", R"(["S1"])", 15.75},
        {"exactly one line of name", "A-1", std::string(32, 'n'), "[]", 15.75},
        {"long name", "A-1", long_name, "[]", 38.0},
        {"long serial list", "A-1", "Van", R"(["SERIAL-0001", "SERIAL-0002", "SERIAL-0003"])", 38.0},
        {"long SKU", std::string(25, 'S'), "Van", "[]", 38.0},
    };
    for (const auto& c : cases) {
        test::ScratchDir dir;
        auto s = delivery_note_sources();
        // A single line replaces the sample's items, so the row under test is always 11.
        s.note.items = {dn_item(1, c.sku, c.item_name, 10, 1, c.serials)};
        const auto book = write_and_read(s, dir);
        const auto h = book.sheet("PhieuXuatKho").height(11);
        // Presence is compared before the values, and the condition below keeps an empty optional
        // from being dereferenced.
        EXPECT_EQ(h.has_value(), c.height.has_value()) << c.name;
        if (h && c.height) {
            // One pixel is 0.75 points, so the tolerance allows a height to be off by a single
            // pixel, far less than the gap between 15.75 and 38.
            EXPECT_NEAR(*h, *c.height, 0.76) << c.name;  // whole pixels
        }
    }
}

// With no body rows the totals move up to row 11, directly under the table header.
TEST(ExcelDeliveryNote, NoteWithoutLinesAndWithoutRemark) {
    test::ScratchDir dir;
    auto s = delivery_note_sources();
    s.note.items.clear();
    // Text made only of blanks counts as empty: the remark block disappears, and the receiver in
    // the header line becomes a dash.
    s.note.note.note = "   ";
    s.note.note.receiver_name = " ";
    const auto book = write_and_read(s, dir);
    const auto& sheet = book.sheet("PhieuXuatKho");
    EXPECT_EQ(sheet.text("A9"),
              "Người nhận hàng: — | Đơn hàng tham chiếu: SO-20250301-007 | Chứng từ kho vận bàn giao hiện vật "
              "(không thể hiện giá)");
    EXPECT_EQ(sheet.text("A11"), "TỔNG SỐ LƯỢNG (0 dòng hàng):");
    for (const char* ref : {"E11", "F11", "G11"}) {
        // A sum from row 11 to the last line would run backwards to row 10 here, so the cells hold
        // a plain 0 and no formula.
        EXPECT_EQ(sheet.formula(ref), "") << ref;
        EXPECT_TRUE(sheet.has(ref)) << ref;
        EXPECT_EQ(sheet.number(ref), 0) << ref;
    }
    // No note block: the signatures follow after one empty row.
    EXPECT_EQ(sheet.text("A13"), "Ngày 07 tháng 03 năm 2025");
    EXPECT_EQ(sheet.text(signer_cell(2, 14)), "NGƯỜI NHẬN HÀNG");
    // The name would stand five rows below the role title, in row 19. A blank receiver leaves that
    // cell out, and the dash from the header line is not repeated here.
    EXPECT_FALSE(sheet.has(signer_cell(2, 19)));
}

// A cancelled note must not pass for a handover: the red banner above the
// table (which moves down one row) and the same words at the head of every
// printed page, as its PDF has them. A live note has neither.
TEST(ExcelDeliveryNote, CancelledNoteCarriesTheVoidMark) {
    constexpr const char* kVoid = "CHỨNG TỪ ĐÃ HỦY (VOID) — PHIẾU XUẤT KHO KHÔNG CÒN HIỆU LỰC";
    struct Case {
        const char* status;
        bool mark;
    };
    // The stored status is matched regardless of letter case and surrounding blanks, so "
    // Cancelled " must still bring up the mark.
    for (const Case c : {Case{" Cancelled ", true}, Case{"dispatched", false}}) {
        SCOPED_TRACE(c.status);
        test::ScratchDir dir;
        auto src = delivery_note_sources();
        src.note.note.status = c.status;
        const auto book = write_and_read(src, dir);
        const auto& s = book.sheet("PhieuXuatKho");
        // The banner takes row 10 and pushes the table header to row 11. The repeated print row
        // has to follow it, or printed pages would repeat the banner instead of the column titles.
        const std::string header_row = c.mark ? "11" : "10";
        EXPECT_EQ(s.text("A" + header_row), "STT");
        EXPECT_EQ(s.print_titles, fmt::format("PhieuXuatKho!${0}:${0}", header_row));
        // The page header may hold more than these words, so they are searched for, not compared
        // whole. The comparison with the flag also fails a live note that carries them.
        EXPECT_EQ(s.odd_header.find(kVoid) != std::string::npos, c.mark) << s.odd_header;
        if (c.mark) {
            EXPECT_EQ(s.text("A10"), kVoid);
            EXPECT_TRUE(s.merged("A10:H10"));
            EXPECT_EQ(book.style_of(s, "A10").font_color, "FFB91C1C");
        } else {
            EXPECT_NE(s.text("A10"), kVoid);
        }
    }
}

// Thirty lines fill rows 11 to 40, which puts the totals in row 41. The sums and the caption's
// count must follow the number of lines, not the size of the usual sample.
TEST(ExcelDeliveryNote, ThirtyLinesSumOverAllOfThem) {
    test::ScratchDir dir;
    const auto book = write_and_read(large_delivery_note_sources(30), dir);
    const auto& sheet = book.sheet("PhieuXuatKho");
    EXPECT_EQ(sheet.number("A40"), 30);
    EXPECT_EQ(sheet.formula("E41"), "=SUM(E11:E40)");
    EXPECT_EQ(sheet.formula("G41"), "=SUM(G11:G40)");
    EXPECT_EQ(sheet.text("A41"), "TỔNG SỐ LƯỢNG (30 dòng hàng):");
}

TEST(ExcelDeliveryNote, RelativePathIsKeptAsGiven) {
    test::ScratchDir dir;
    const auto old = std::filesystem::current_path();
    // The current folder belongs to the whole process, so the old one is kept and put back right
    // after the write.
    std::filesystem::current_path(dir.path());
    const auto done = write_delivery_note_xlsx(build_delivery_note_document(delivery_note_sources()), "sub/pxk.xlsx");
    // This comes before the assertion because a failed ASSERT leaves the test at once, and later
    // tests would then run inside the scratch folder.
    std::filesystem::current_path(old);
    ASSERT_TRUE(done) << done.error().full_text();
    // Nothing in the test creates the folder sub, so the write has to make it, and make it under
    // the folder that was current at the time.
    EXPECT_TRUE(std::filesystem::exists(dir / "sub" / "pxk.xlsx"));
}

}  // namespace
}  // namespace zarem::excel
