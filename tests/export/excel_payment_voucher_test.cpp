// The receipt / payment voucher workbook read back, by direction, voided,
// with and without allocation lines.
#include <gtest/gtest.h>

#include "export/excel/excel_payment_voucher.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "support/test_support.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;

// Builds the posted-looking record that the tests start from and then change. The id 31 is what
// the printed numbers end in, such as PC-31, and the amount is in whole đồng, so 2500000 needs no
// scaling.
PaymentRecord voucher(std::string direction, std::int64_t amount) {
    PaymentRecord p;
    p.id = 31;
    p.direction = std::move(direction);
    p.amount = amount;
    // The spaces around the name are input for the trimming: cell A7 is expected to hold the name
    // without them.
    p.partner_name = " Công ty Hùng Phát ";
    // This ISO date is printed two ways, as 05/03/2025 in row 6 and as "Ngày 05 tháng 03 năm 2025"
    // above the signatures.
    p.payment_date = "2025-03-05";
    p.method = "bank_transfer";
    p.ref_code = "PO-20250301-002";
    p.bank_ref = "FT25064ABC";
    return p;
}

// Runs one voucher without allocation lines per case and checks the cells whose wording depends on
// the direction. Everything else in the layout is left to the tests below.
TEST(ExcelPaymentVoucher, DirectionsAndDescriptions) {
    test::TestClock clock;
    // The std::string fields are put into the record; the const char* fields after them are the
    // texts expected back, apart from name, which only labels a failure.
    struct Case {
        const char* name;
        std::string direction, note, ref, category;
        const char* title;
        const char* party;
        const char* total;
        const char* left;
        const char* code;
        const char* description;
    };
    // The direction picks the title, the captions and the number's prefix: PC for ap, CP for
    // expense, HT for ar_refund, PT for ar. " AP " must match in spite of its spaces and capitals.
    // For an expense the category goes into the description, while the reference "X" does not
    // appear there.
    const Case cases[] = {
        {"payment to a supplier, direction in capitals", " AP ", "", "PO-9", "", "PHIẾU CHI TIỀN (PAYMENT VOUCHER)",
         "Đơn vị nhận tiền (NCC): Công ty Hùng Phát", "TỔNG SỐ TIỀN CHI:", "NGƯỜI NHẬN TIỀN", "PC-31",
         "Chi thanh toán công nợ đơn mua hàng PO-9"},
        {"expense without note or category", "expense", "", "", "", "PHIẾU CHI PHÍ VẬN HÀNH (EXPENSE VOUCHER)",
         "Đối tượng nhận chi: Công ty Hùng Phát", "TỔNG SỐ TIỀN CHI:", "NGƯỜI NHẬN TIỀN", "CP-31",
         "Chi phí vận hành doanh nghiệp"},
        {"expense with a category", "expense", "", "X", "Điện nước", "PHIẾU CHI PHÍ VẬN HÀNH (EXPENSE VOUCHER)",
         "Đối tượng nhận chi: Công ty Hùng Phát", "TỔNG SỐ TIỀN CHI:", "NGƯỜI NHẬN TIỀN", "CP-31",
         "Chi phí vận hành (Điện nước)"},
        {"refund without reference", "ar_refund", "", "", "", "PHIẾU CHI HOÀN TIỀN KHÁCH HÀNG (REFUND VOUCHER)",
         "Khách hàng nhận hoàn tiền: Công ty Hùng Phát", "TỔNG SỐ TIỀN HOÀN TRẢ:", "NGƯỜI NHẬN TIỀN", "HT-31",
         "Chi hoàn tiền cho khách hàng (AR Refund)"},
        {"receipt with a note", "ar", "  Thu đợt 2 SO-7  ", "SO-7", "", "PHIẾU THU TIỀN (RECEIPT VOUCHER)",
         "Đơn vị nộp tiền (Khách hàng): Công ty Hùng Phát", "TỔNG SỐ TIỀN THU:", "NGƯỜI NỘP TIỀN", "PT-31",
         "Thu tiền thanh toán đơn hàng / công nợ SO-7"},
        {"receipt by reference", "ar", "", "SO-7", "", "PHIẾU THU TIỀN (RECEIPT VOUCHER)",
         "Đơn vị nộp tiền (Khách hàng): Công ty Hùng Phát", "TỔNG SỐ TIỀN THU:", "NGƯỜI NỘP TIỀN", "PT-31",
         "Thu tiền thanh toán đơn hàng / công nợ SO-7"},
    };
    for (const auto& c : cases) {
        // Each case gets a directory of its own, because all of them write the same file name.
        test::ScratchDir dir;
        PaymentRecord p = voucher(c.direction, 2500000);
        p.note = c.note;
        p.ref_code = c.ref;
        p.expense_category = c.category;
        ASSERT_TRUE(export_payment_voucher_xlsx(CompanySettings{}, p, "", "", dir / "v.xlsx")) << c.name;
        const auto book = read_xlsx_book(dir / "v.xlsx");
        const auto& s = book.sheet("PhieuThuChi");
        EXPECT_EQ(s.text("A5"), c.title) << c.name;
        EXPECT_EQ(s.text("A7"), c.party) << c.name;
        EXPECT_EQ(s.text("C11"), c.description) << c.name;
        EXPECT_EQ(s.text("A12"), c.total) << c.name;
        // rfind with position 0 matches only at the start of the text, so this is a prefix check.
        // The date, method and reference that follow the number are compared in the next test.
        EXPECT_EQ(s.text("A6").rfind(std::string("Số phiếu: ") + c.code, 0), 0u) << c.name;
        // The note is not the description: it stands under its own caption,
        // as on the PDF, and pushes the signatures down.
        const std::string note = trim_text(c.note);
        // Without a note the left signature stands in row 16. A note takes rows 15 and 16, and the
        // signature moves three rows down, to row 19.
        if (note.empty()) {
            EXPECT_EQ(s.text("A16"), c.left) << c.name;
        } else {
            EXPECT_EQ(s.text("A15"), "Ghi chú kế toán:") << c.name;
            EXPECT_EQ(s.text("A16"), note) << c.name;
            EXPECT_EQ(s.text("A19"), c.left) << c.name;
        }
    }
}

// Reads a full payment voucher cell by cell: company with a bank account, tax code, address and a
// confirming person, but no allocation lines and no void mark, so the table header stays in row
// 10.
TEST(ExcelPaymentVoucher, ReceiptReadsBack) {
    test::TestClock clock;
    test::ScratchDir dir;
    PaymentRecord p = voucher("ap", 16155000);
    // The trimmed name is expected in three places: the reference row A9, the accounting line A15
    // and under the middle signature in C23.
    p.confirmed_by = " Lê Văn Bình ";
    ASSERT_TRUE(
        export_payment_voucher_xlsx(test::company_with_bank(), p, "0309999888", "Q.7, TP.HCM", dir / "v.xlsx"));
    const auto book = read_xlsx_book(dir / "v.xlsx");
    // An assertion that ends the test, since every later check looks into this one sheet.
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"PhieuThuChi"});
    const auto& s = book.sheet("PhieuThuChi");
    EXPECT_EQ(s.orientation, "portrait");
    EXPECT_EQ(s.pane_top_left, "A11");  // frozen below the detail header
    EXPECT_EQ(s.print_titles, "PhieuThuChi!$10:$10");
    EXPECT_EQ(s.text("A6"),
              "Số phiếu: PC-31 | Ngày chứng từ: 05/03/2025 | Hình thức TT: Chuyển khoản | "
              "Chứng từ tham chiếu: PO-20250301-002");
    EXPECT_EQ(s.text("A8"), "MST: 0309999888 | Địa chỉ: Q.7, TP.HCM");
    EXPECT_EQ(s.text("A9"),
              "Chứng từ gốc: PO-20250301-002 | Mã giao dịch / UNC: FT25064ABC | Người xác nhận: Lê Văn Bình");
    const char* headers[] = {"STT", "Chứng từ tham chiếu", "Nội dung / Diễn giải", "Hình thức TT", "Mã GD ngân hàng",
                             "Số tiền (VNĐ)"};
    const double widths[] = {6, 18, 36, 16, 20, 18};
    for (int c = 0; c < 6; ++c) {
        // Turns the index into a cell of the header row: 0 gives A10 and 5 gives F10.
        const std::string ref = std::string(1, static_cast<char>('A' + c)) + "10";
        EXPECT_EQ(s.text(ref), headers[c]) << ref;
        // The reader keys column widths from 1, hence c + 1. A width may differ by up to 0.72, so
        // column A passes from 5.28 to 6.72.
        EXPECT_NEAR(s.col_widths.at(static_cast<std::uint32_t>(c + 1)), widths[c], 0.72) << ref;
    }
    EXPECT_EQ(s.number("A11"), 1);
    EXPECT_EQ(s.text("D11"), "Chuyển khoản");
    EXPECT_EQ(s.text("E11"), "FT25064ABC");
    EXPECT_EQ(s.number("F11"), 16155000);
    EXPECT_TRUE(s.merged("A12:E12"));
    // Both the formula and its number are checked, so a total written as a plain constant fails
    // here even when its value is right.
    EXPECT_EQ(s.formula("F12"), "=SUM(F11:F11)");
    EXPECT_EQ(s.number("F12"), 16155000);
    // The expected words come from the same helper for any amount, so this line checks the caption
    // and the place. The wording itself is compared as a literal only for zero, in the voided
    // test.
    EXPECT_EQ(s.text("A13"), "Bằng chữ: " + amount_in_vietnamese_words(16155000));
    EXPECT_EQ(s.text("A15"), "Xác nhận kế toán: Lê Văn Bình");
    EXPECT_EQ(s.text("A17"), "Ngày 05 tháng 03 năm 2025");
    EXPECT_EQ(s.text("C18"), "KẾ TOÁN THANH TOÁN");
    EXPECT_EQ(s.text("C23"), "Lê Văn Bình");
    EXPECT_EQ(s.text("E19"), "(Ký, đóng dấu)");
}

// Combines a voided receipt, a negative amount, a blank bank reference and allocation lines, then
// writes the same record again without allocations but with a void reason.
TEST(ExcelPaymentVoucher, VoidedWithAllocations) {
    test::TestClock clock;
    test::ScratchDir dir;
    PaymentRecord p = voucher("ar", -5);
    // The status must be recognised as voided despite its capital and its spaces.
    p.status = " Voided ";
    p.bank_ref = " ";
    // Only three of the five lines are printed: the blank code and the zero amount are left out.
    // The rest add up to 1000000 + 250000 + 10 = 1250010, the total expected in F21. "PO" in
    // capitals still counts as a purchase order, and an unknown type gets the general debt label.
    const std::vector<ExportPaymentAllocation> allocations = {
        {"so", "SO-1", 1000000}, {"PO", " PO-2 ", 250000}, {"other", "X-3", 10}, {"so", "  ", 500}, {"so", "SO-9", 0}};
    ASSERT_TRUE(
        export_payment_voucher_xlsx_with_allocations(CompanySettings{}, p, "", "", allocations, dir / "v.xlsx"));
    const auto book = read_xlsx_book(dir / "v.xlsx");
    const auto& s = book.sheet("PhieuThuChi");
    EXPECT_FALSE(s.has("A8"));  // rows 7 and 8 stay empty without values
    EXPECT_EQ(s.text("A10"), "CHỨNG TỪ ĐÃ HỦY (VOID) — KHÔNG CÓ GIÁ TRỊ HẠCH TOÁN");
    EXPECT_TRUE(s.merged("A10:F10"));
    // Colours are read as ARGB, so the leading FF means opaque and the last six digits are the
    // colour.
    EXPECT_EQ(book.style_of(s, "A10").fill_color, "FFFEF2F2");
    EXPECT_EQ(book.style_of(s, "A10").font_color, "FFB91C1C");
    EXPECT_EQ(book.style_of(s, "A10").font_name, "Segoe UI");
    // The mark is printed at the head of every page too.
    EXPECT_NE(s.odd_header.find("CHỨNG TỪ ĐÃ HỦY (VOID)"), std::string::npos) << s.odd_header;
    EXPECT_EQ(s.text("A11"), "STT");  // the header moves down one row
    // A bank reference of only spaces prints as a dash.
    EXPECT_EQ(s.text("E12"), "—");
    EXPECT_EQ(s.number("F12"), 0);  // a negative amount shows 0
    EXPECT_EQ(s.formula("F13"), "=SUM(F12:F12)");
    EXPECT_EQ(s.text("A14"), "Bằng chữ: Không đồng chẵn.");
    // With allocation lines: nothing frozen, and not the voucher's header
    // but the allocations' own repeats on a page they go on to.
    EXPECT_EQ(s.pane_state, "");
    EXPECT_EQ(s.print_titles, "PhieuThuChi!$17:$17");
    EXPECT_EQ(s.orientation, "portrait");
    EXPECT_EQ(s.text("A16"), "BẢNG PHÂN BỔ THANH TOÁN THEO CHỨNG TỪ (SO / PO)");
    // The type label spans B and C, which is why the document code is read from column D.
    EXPECT_TRUE(s.merged("B17:C17"));
    EXPECT_EQ(s.text("D17"), "Mã chứng từ (SO / PO)");
    EXPECT_EQ(s.text("B18"), "Đơn hàng bán (SO)");
    EXPECT_EQ(s.text("B19"), "Đơn mua hàng (PO)");
    EXPECT_EQ(s.text("D19"), "PO-2");
    EXPECT_EQ(s.text("B20"), "Chứng từ công nợ");
    EXPECT_EQ(book.style_of(s, "F19").fill_color, "FFF8FAFC");
    EXPECT_EQ(s.text("A21"), "TỔNG SỐ TIỀN PHÂN BỔ:");
    // The range covers just the printed lines, rows 18 to 20; a dropped line that still took a row
    // would move the total and break this.
    EXPECT_EQ(s.formula("F21"), "=SUM(F18:F20)");
    EXPECT_EQ(s.number("F21"), 1250010);
    EXPECT_EQ(s.text("A23"), "Ngày 05 tháng 03 năm 2025");

    // The status is still voided. A reason, trimmed, replaces the words about accounting value in
    // the banner.
    p.void_reason = "  Nhập trùng  ";
    ASSERT_TRUE(export_payment_voucher_xlsx(CompanySettings{}, p, "", "", dir / "v2.xlsx"));
    const auto again = read_xlsx_book(dir / "v2.xlsx");
    EXPECT_EQ(again.sheet("PhieuThuChi").text("A10"), "CHỨNG TỪ ĐÃ HỦY (VOID) — Lý do: Nhập trùng");
    // Without allocations the pane is frozen again, one row lower than the A11 of a valid voucher
    // because the banner takes row 10.
    EXPECT_EQ(again.sheet("PhieuThuChi").pane_top_left, "A12");
}

// A receipt allocated less than its amount says where the rest went, as a
// live difference of the voucher's amount and the allocated total.
TEST(ExcelPaymentVoucher, WhatTheAllocationsLeaveIsPrinted) {
    test::TestClock clock;
    struct Case {
        const char* name;
        std::int64_t allocated;
        bool rest_row;
    };
    // For the first case the rest is 700000000 - 653421685 = 46578315; for the second it is 0 and
    // no row is expected.
    const Case cases[] = {{"part of the amount", 653'421'685, true}, {"the whole amount", 700'000'000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir dir;
        const std::vector<ExportPaymentAllocation> allocations = {{"so", "SO-20270102-001", c.allocated}};
        ASSERT_TRUE(export_payment_voucher_xlsx_with_allocations(CompanySettings{}, voucher("ar", 700'000'000), "", "",
                                                                 allocations, dir / "v.xlsx"));
        const auto book = read_xlsx_book(dir / "v.xlsx");
        const auto& s = book.sheet("PhieuThuChi");
        EXPECT_EQ(s.text("A18"), "TỔNG SỐ TIỀN PHÂN BỔ:");
        EXPECT_EQ(s.number("F18"), static_cast<double>(c.allocated));
        if (c.rest_row) {
            EXPECT_EQ(s.text("A19"), "Chưa phân bổ / tạm ứng:");
            EXPECT_TRUE(s.merged("A19:E19"));
            // F11 is the voucher's amount and F18 the allocated total; MAX keeps the rest from
            // going below 0.
            EXPECT_EQ(s.formula("F19"), "=MAX(0,F11-F18)");
            EXPECT_EQ(s.number("F19"), 46'578'315);
            EXPECT_EQ(s.text("A21"), "Ngày 05 tháng 03 năm 2025");
        } else {
            // The row is not written at all rather than shown as 0, so the date line stands in row
            // 20 instead of 21.
            EXPECT_FALSE(s.has("A19"));
            EXPECT_EQ(s.text("A20"), "Ngày 05 tháng 03 năm 2025");
        }
    }
}

}  // namespace
}  // namespace zarem::excel
