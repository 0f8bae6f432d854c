// The RMA voucher workbook read back in its two layouts (the ticket's own
// line, or its item rows), with and without the VOID row: the party lines,
// the ROUND formulas, the totals rule, the vendor AP row, the words of the
// voucher amount and the signatures.
#include <gtest/gtest.h>

#include "export/excel/excel_rma_voucher.h"
#include "export/excel/xlsx_blocks.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "export/stock_document_samples.h"
#include "support/test_support.h"
#include "utils/vn_currency.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;
using namespace test::stock_samples;

// Builds the voucher document, writes it to rma.xlsx in the given directory and hands back its
// single sheet. The sheet is returned by value because the book it belongs to is a local. The file
// name is fixed, so a second call in the same directory targets the same file.
test::XlsxSheet write_and_read(const RmaVoucherSources& sources, bool vendor_copy, const test::ScratchDir& dir) {
    const auto done = write_rma_voucher_xlsx(build_rma_voucher_document(sources, vendor_copy), dir / "rma.xlsx");
    // EXPECT rather than ASSERT: GoogleTest's fatal assertions only compile in functions returning
    // void. After a failed write the reading below therefore still runs, and the error text is
    // only fetched on that path.
    EXPECT_TRUE(done) << (done ? "" : done.error().full_text());
    const auto book = read_xlsx_book(dir / "rma.xlsx");
    EXPECT_EQ(book.sheet_names(), std::vector<std::string>{"PhieuRMA"});
    return book.sheet("PhieuRMA");
}

// Item rows whose refunds come to 2 x 150,000 + 1 x 0 = 300,000, the sum the totals below rely on.
// The padding and the capital in " Defective " must not reach the sheet: it reads back as "VAN-A",
// "S1, S2" and "Hàng lỗi".
std::vector<RmaTicketItem> two_items() {
    return {rma_item(" VAN-A ", 2, " Defective ", 150'000, " S1, S2 "), rma_item("BOM-B", 1, "good", 0, "")};
}

TEST(ExcelRmaVoucher, CustomerCreditWithTheTicketsOwnLine) {
    test::ScratchDir dir;
    const auto s = write_and_read(rma_sources("sales_return_good"), false, dir);
    EXPECT_EQ(s.print_titles, "PhieuRMA!$10:$10");
    EXPECT_EQ(s.orientation, "portrait");
    EXPECT_EQ(s.text("A5"), "PHIẾU BẢO HÀNH / ĐỔI TRẢ HÀNG HÓA (RMA)");
    EXPECT_EQ(s.text("A6"),
              "Số phiếu: RMA-20250307-001 | Ngày lập: 07/03/2025 | Phân loại: Trả hàng thương mại — Hàng nguyên vẹn");
    EXPECT_EQ(s.text("A7"), "Khách hàng: NHÀ MÁY BÌNH MINH");  // equal names: the company once
    EXPECT_TRUE(s.merged("A7:H7"));
    EXPECT_EQ(s.text("A8"),
              "Đơn hàng (SO): SO-20250301-007 | Phiếu xuất (DN): DN-20250305-002 | Trạng thái: Đã tiếp nhận");
    // The row stays empty instead of closing up, so the table header keeps row 10 however many
    // party lines are printed.
    EXPECT_FALSE(s.has("A9"));  // the supplier stays off the customer copy

    const std::pair<const char*, double> header[] = {
        {"STT", 6},         {"Mã SKU", 22}, {"Tên thiết bị / Hàng hóa", 30}, {"SL", 9}, {"Serial tiếp nhận", 18},
        {"Serial xuất đổi nóng", 18}, {"Giá trị giảm trừ (VNĐ)", 18}, {"Ghi chú", 28}};
    // The column index counts from 0 for the letters but from 1 in col_widths, hence c + 1: c = 0
    // checks "A10" against width 1.
    for (std::uint32_t c = 0; c < 8; ++c) {
        const std::string ref = xlsx_column_letters(c) + "10";
        EXPECT_EQ(s.text(ref), header[c].first) << ref;
        EXPECT_NEAR(s.col_widths.at(c + 1), header[c].second, 0.72) << ref;
    }
    EXPECT_EQ(s.number("A11"), 1);
    EXPECT_EQ(s.text("B11"), "BOM-01");
    EXPECT_EQ(s.text("C11"), "Máy bơm 2.5 HP");
    EXPECT_EQ(s.number("D11"), 1);
    EXPECT_EQ(s.text("E11"), "SN-01");
    EXPECT_EQ(s.text("F11"), "");
    // No cell type means a plain number, the default in SpreadsheetML, so the SUM in G12 can add
    // the amount up.
    EXPECT_EQ(s.at("G11").type, "");
    EXPECT_EQ(s.number("G11"), 2'500'000);
    EXPECT_EQ(s.text("H11"), "Kẹt cánh bơm");
    EXPECT_TRUE(s.height(11).has_value());  // the single line always takes its estimated height

    EXPECT_EQ(s.text("A12"), "TỔNG GIÁ TRỊ GIẢM TRỪ (CREDIT NOTE):");
    EXPECT_TRUE(s.merged("A12:F12"));
    // The total is a formula even over a single line, as a range that starts and ends at G11.
    EXPECT_EQ(s.formula("G12"), "=SUM(G11:G11)");
    EXPECT_EQ(s.number("G12"), 2'500'000);
    EXPECT_EQ(s.text("H12"), "");
    EXPECT_EQ(s.text("A13"), "Bằng chữ: " + amount_in_vietnamese_words(2'500'000));
    EXPECT_EQ(s.text("A15"), "Ngày 07 tháng 03 năm 2025");
    // 7 is the zero-based index of H, the last of the eight columns. The signature columns are
    // taken from the layout helper, so a change to its spans moves these expectations along with
    // it.
    const auto spans = xlsx_signature_spans(7, 2);
    EXPECT_EQ(s.text(xlsx_column_letters(spans[0].first) + "16"), "KHÁCH HÀNG / NGƯỜI BÀN GIAO");
    EXPECT_EQ(s.text(xlsx_column_letters(spans[1].first) + "16"), "BỘ PHẬN TIẾP NHẬN BẢO HÀNH");
    EXPECT_EQ(s.text(xlsx_column_letters(spans[1].first) + "17"), "(Ký, ghi rõ họ tên & đóng dấu)");
}

// A credit below zero is held at 0 in the line, and the total and the words follow: -300,000 must
// not show up in one of them while the others say zero.
TEST(ExcelRmaVoucher, NegativeCreditPrintsZeroAndItsWords) {
    test::ScratchDir dir;
    auto src = rma_sources("sales_return_good");
    src.ticket.credit_note_amount = -300'000;
    const auto s = write_and_read(src, false, dir);
    EXPECT_EQ(s.number("G11"), 0);
    EXPECT_EQ(s.number("G12"), 0);
    EXPECT_EQ(s.text("A13"), "Bằng chữ: " + amount_in_vietnamese_words(0));
}

// The VOID row takes row 10 and pushes the header to 11, the lines to 12 and 13, the total to 14
// and the words to 15. The status is recognised despite its padding and capital letter.
TEST(ExcelRmaVoucher, CancelledRtvWithItemRowsMovesEverythingDown) {
    test::ScratchDir dir;
    auto src = rma_sources("rtv", two_items());
    src.ticket.status = " Cancelled ";
    const auto s = write_and_read(src, true, dir);
    EXPECT_EQ(s.text("A5"), "PHIẾU TRẢ HÀNG NHÀ CUNG CẤP (RTV)");
    // The vendor voucher names no customer: the supplier goes into the pairs.
    EXPECT_EQ(s.text("A7"),
              "Đơn hàng (SO): SO-20250301-007 | Phiếu xuất (DN): DN-20250305-002 | Trạng thái: Đã hủy | NCC liên kết: "
              "Công ty TNHH Minh Phát");
    EXPECT_FALSE(s.has("A8"));
    EXPECT_EQ(s.text("A10"), "CHỨNG TỪ ĐÃ HỦY (VOID) — KHÔNG CÓ GIÁ TRỊ HẠCH TOÁN");
    EXPECT_TRUE(s.merged("A10:H10"));
    // The mark is printed at the head of every page too.
    EXPECT_NE(s.odd_header.find("CHỨNG TỪ ĐÃ HỦY (VOID)"), std::string::npos) << s.odd_header;
    // The repeated print row and the frozen pane have to move with the header; left at row 10 they
    // would repeat the VOID row instead of the column titles.
    EXPECT_EQ(s.print_titles, "PhieuRMA!$11:$11");
    EXPECT_EQ(s.pane_top_left, "A12");

    EXPECT_EQ(s.text("E11"), "Tình trạng");
    EXPECT_EQ(s.text("F11"), "Đơn giá hoàn (VNĐ)");
    EXPECT_EQ(s.text("G11"), "Giá trị đối trừ AP NCC (VNĐ)");
    EXPECT_NEAR(s.col_widths.at(5), 14, 0.72);
    EXPECT_NEAR(s.col_widths.at(8), 24, 0.72);

    EXPECT_EQ(s.text("B12"), "VAN-A");
    EXPECT_EQ(s.number("D12"), 2);
    EXPECT_EQ(s.text("E12"), "Hàng lỗi");
    // The customer was refunded 150.000 a unit; the supplier owes the
    // ticket's 2.500.000, shared over the lines by their refund values (the
    // second refunded nothing), so no refund price is printed and the lines
    // add up to the total.
    EXPECT_EQ(s.text("F12"), "—");
    // The refund values are 300,000 and 0, so the first line takes 2,500,000 x 300,000 / 300,000,
    // the whole amount. With no unit price in F there is nothing to multiply, and the share is
    // stored as a number, not as a ROUND formula.
    EXPECT_EQ(s.formula("G12"), "");
    EXPECT_EQ(s.number("G12"), 2'500'000);
    EXPECT_EQ(s.text("H12"), "S1, S2");
    EXPECT_EQ(s.text("E13"), "Hàng tốt");
    EXPECT_EQ(s.number("G13"), 0);

    EXPECT_EQ(s.text("A14"), "TỔNG GIÁ TRỊ ĐỐI TRỪ CÔNG NỢ NCC (AP):");
    EXPECT_EQ(s.formula("G14"), "=SUM(G12:G13)");
    EXPECT_EQ(s.number("G14"), 2'500'000);
    EXPECT_EQ(s.text("H14"), "Đối trừ AP NCC");
    EXPECT_EQ(s.text("A15"), "Bằng chữ: " + amount_in_vietnamese_words(2'500'000));
    // Column H holds the serials in this layout, so the ticket's note gets a block of its own
    // between the words and the date. It puts the date five rows below the words instead of two.
    EXPECT_EQ(s.text("A17"), "Mô tả tình trạng / Ghi chú xử lý:");
    EXPECT_EQ(s.text("A18"), "Kẹt cánh bơm");
    EXPECT_EQ(s.text("A20"), "Ngày 07 tháng 03 năm 2025");
    EXPECT_EQ(s.text("A21"), "ĐẠI DIỆN NHÀ CUNG CẤP / HÃNG");
}

// The total is the SUM formula as long as the lines add up to the voucher amount, and a plain
// number once they don't.
TEST(ExcelRmaVoucher, TotalsRule) {
    struct Case {
        const char* name;
        const char* type;
        std::int64_t credit_note, vendor_ap;
        // Empty when the total is expected as a plain number.
        std::string formula;
        double value;
    };
    const Case cases[] = {
        {"lines equal the amount: the sum", "rtv", 0, 300'000, "=SUM(G11:G12)", 300'000},
        // The vendor's amount is shared over the lines, so they add up to it.
        {"vendor amount unlike the refunds: still the sum", "rtv", 0, 450'000, "=SUM(G11:G12)", 450'000},
        {"customer credit unlike its lines: the amount", "sales_return_defective", 450'000, 0, "", 450'000},
    };
    for (const auto& c : cases) {
        test::ScratchDir dir;
        auto src = rma_sources(c.type, two_items());
        src.ticket.credit_note_amount = c.credit_note;
        src.ticket.vendor_ap_credit_amount = c.vendor_ap;
        // The vendor copy is asked for in each case because an rtv ticket has no customer copy.
        // The customer credit case has a vendor amount of 0 and its total still stands in row 13.
        const auto s = write_and_read(src, true, dir);
        EXPECT_EQ(s.formula("G13"), c.formula) << c.name;
        EXPECT_EQ(s.number("G13"), c.value) << c.name;
    }
    // No amount at all: the sum of the lines, whatever they hold.
    test::ScratchDir dir;
    auto src = rma_sources("sales_return_defective", two_items());
    // Zero counts as no amount given, not as an amount that differs from the lines: the total is
    // the sum 300,000, not a fixed 0.
    src.ticket.credit_note_amount = 0;
    const auto s = write_and_read(src, false, dir);
    EXPECT_EQ(s.formula("G13"), "=SUM(G11:G12)");
    EXPECT_EQ(s.number("G13"), 300'000);
}

// The customer voucher keeps its title and its own amount. The supplier line takes row 8 and moves
// the order line to 9, and the AP row goes in at 13, moving the words to 14. The words still spell
// the customer's 2,500,000, not the 300,000 offset.
TEST(ExcelRmaVoucher, VendorCopyOfACustomerVoucherAddsTheApRow) {
    test::ScratchDir dir;
    auto src = rma_sources("sales_return_defective");
    src.ticket.vendor_ap_credit_amount = 300'000;
    const auto s = write_and_read(src, true, dir);
    EXPECT_EQ(s.text("A5"), "PHIẾU BẢO HÀNH / ĐỔI TRẢ HÀNG HÓA (RMA)");
    EXPECT_EQ(s.text("A7"), "Khách hàng: NHÀ MÁY BÌNH MINH");
    EXPECT_EQ(s.text("A8"), "Nhà cung cấp liên kết: Công ty TNHH Minh Phát");
    EXPECT_NE(s.text("A9").find("NCC liên kết: Công ty TNHH Minh Phát"), std::string::npos);
    EXPECT_EQ(s.number("G11"), 2'500'000);
    EXPECT_EQ(s.text("A13"), "BÙ TRỪ CÔNG NỢ NHÀ CUNG CẤP (AP):");
    EXPECT_EQ(s.number("G13"), 300'000);
    EXPECT_EQ(s.text("H13"), "Đối trừ AP NCC");
    EXPECT_EQ(s.text("A14"), "Bằng chữ: " + amount_in_vietnamese_words(2'500'000));

    // The customer copy of the same ticket has no AP row and no supplier.
    test::ScratchDir other;
    // A fresh directory matters here: write_and_read goes on after a failed write, and in the
    // first directory it would then read the vendor copy again.
    const auto c = write_and_read(src, false, other);
    EXPECT_EQ(c.text("A13"), "Bằng chữ: " + amount_in_vietnamese_words(2'500'000));
    EXPECT_EQ(c.text("A8").find("NCC"), std::string::npos);
}

// The same warranty sample prints 2,500,000 in the last block, where only the closure outcome and
// the copy differ. The zero in the first block thus follows from the kind of voucher, not from a
// ticket without amounts.
TEST(ExcelRmaVoucher, ZeroValueWarranty) {
    const std::string zero = "Bảo hành 0đ — Không phát sinh HĐĐT";
    {
        test::ScratchDir dir;
        auto src = rma_sources("warranty_repair");
        src.ticket.swap_serial_no = " SN-99 ";
        const auto s = write_and_read(src, false, dir);
        EXPECT_EQ(s.text("A5"), "PHIẾU BẢO HÀNH / ĐỔI TRẢ HÀNG HÓA (RMA)");
        EXPECT_EQ(s.text("F11"), "SN-99");
        EXPECT_EQ(s.number("G11"), 0);
        EXPECT_EQ(s.text("H11"), zero + " | Kẹt cánh bơm");
        EXPECT_EQ(s.text("H12"), "Không phát sinh HĐĐT");
        EXPECT_EQ(s.text("A13"), "Bằng chữ: " + amount_in_vietnamese_words(0) + " (" + zero + ")");
    }
    {
        test::ScratchDir dir;
        // The items carry a refund of 150,000 a unit, yet the price prints as 0. The line formula
        // stays in place and gives ROUND(2 x 0, 0) = 0.
        auto src = rma_sources("hot_swap", two_items());
        src.ticket.note = "  ";
        const auto s = write_and_read(src, false, dir);
        EXPECT_EQ(s.number("F11"), 0);
        EXPECT_EQ(s.formula("G11"), "=ROUND(D11*F11,0)");
        EXPECT_EQ(s.number("G11"), 0);
        EXPECT_EQ(s.text("H11"), zero);
        EXPECT_EQ(s.formula("G13"), "=SUM(G11:G12)");
        EXPECT_EQ(s.text("A16"), "Ngày 07 tháng 03 năm 2025");  // no note block for a blank note
    }
    {
        // The claim closed as a vendor credit, on the vendor copy: the vendor voucher.
        test::ScratchDir dir;
        auto src = rma_sources("warranty_repair");
        // This outcome alone turns a warranty ticket into a vendor voucher on the vendor copy:
        // title, amount and remark change, and the zero-value wording disappears from the words.
        src.ticket.closure_outcome = "vendor_ap_credit";
        const auto s = write_and_read(src, true, dir);
        EXPECT_EQ(s.text("A5"), "PHIẾU BẢO HÀNH / ĐỐI TRỪ CÔNG NỢ NCC (RMA)");
        EXPECT_EQ(s.number("G11"), 2'500'000);
        EXPECT_EQ(s.text("H12"), "Đối trừ AP NCC");
        EXPECT_EQ(s.text("A13"), "Bằng chữ: " + amount_in_vietnamese_words(2'500'000));
    }
}

// The builder's result goes straight into the writer, which passes the refusal on before creating
// a file. The same ticket type is accepted when the vendor copy is asked for, as the tests above
// do.
TEST(ExcelRmaVoucher, RtvCustomerCopyIsRefusedAndNothingWritten) {
    test::ScratchDir dir;
    const auto done = write_rma_voucher_xlsx(build_rma_voucher_document(rma_sources("rtv"), false), dir / "r.xlsx");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, "Không có quyền xuất phiếu Trả hàng Nhà cung cấp (RTV)");
    EXPECT_TRUE(dir.files().empty());
}

}  // namespace
}  // namespace zarem::excel
