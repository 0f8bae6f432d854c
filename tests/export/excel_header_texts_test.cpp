// Whole texts in the workbooks' heading rows: a long company name, customer
// name or address wraps inside its merged cells on a row tall enough for it,
// instead of being cut at the sheet's edge; and a cancelled order's workbook
// asks for no payment.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "export/excel/excel_ar_reconciliation.h"
#include "export/excel/excel_payment_voucher.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "export/sales_order_document.h"
#include "support/test_support.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;

// 80 characters, as a real company registers it.
constexpr const char* kLongCompany = "CÔNG TY TNHH THƯƠNG MẠI DỊCH VỤ KỸ THUẬT CÔNG NGHIỆP ÁNH DƯƠNG PHƯƠNG NAM VIỆT NAM";

// ZAREM_WORKBOOK_SAMPLES_DIR keeps the voucher workbooks for a reviewer.
TEST(ExcelHeaderTexts, VoucherCompanyNameWrapsOnATallEnoughRow) {
    test::TestClock clock;
    test::ScratchDir scratch;
    const char* samples = std::getenv("ZAREM_WORKBOOK_SAMPLES_DIR");
    // getenv gives null for an unset variable, so the null test has to come before its first
    // character is read. An unset and an empty variable both fall back to the scratch folder.
    const std::filesystem::path dir = samples && *samples ? std::filesystem::path(samples) : scratch.path();
    CompanySettings settings = test::company_with_bank();
    settings.name = kLongCompany;
    PaymentRecord p;
    p.id = 31;
    p.direction = "ar";
    p.amount = 1'408'963'369;
    p.partner_name = "Công ty CP Xây lắp Minh Long";
    p.payment_date = "2026-12-20";
    // One record serves both directions, so the value set above is overwritten here. The direction
    // is also part of the file name, which keeps the second voucher from replacing the first in a
    // kept folder.
    for (const char* direction : {"ar", "ap"}) {
        SCOPED_TRACE(direction);
        p.direction = direction;
        const auto path = dir / fmt::format("phieu_{}_ten_dai.xlsx", direction);
        ASSERT_TRUE(export_payment_voucher_xlsx(settings, p, "", "", path));
        const auto book = read_xlsx_book(path);
        const auto& s = book.sheet("PhieuThuChi");
        EXPECT_EQ(s.text("A1"), kLongCompany);
        EXPECT_TRUE(s.merged("A1:F1"));
        EXPECT_TRUE(book.style_of(s, "A1").wrap) << "the name is cut at the sheet's edge";
        // The height is optional: a row that stores none must stop the test here, before the next
        // check dereferences it.
        ASSERT_TRUE(s.height(1));
        // Counting 1.15 times the font size for a line, as cells_cut_in_their_cells does, 40
        // points hold two lines of 17-point text: 2 x 17 x 1.15 = 39.1.
        EXPECT_GE(*s.height(1), 40.0) << "two lines of the name need the room";
        EXPECT_TRUE(book.style_of(s, "A3").wrap);
    }
}

TEST(ExcelHeaderTexts, ReconciliationCustomerRowsWrap) {
    test::TestClock clock;
    test::ScratchDir dir;
    Customer c;
    c.id = 12;
    c.name = "Nguyễn Văn An";
    c.company_name = "Công ty Cổ phần Đầu tư Xây dựng và Thương mại Kỹ thuật Công nghiệp Minh Long Hà Nội";
    c.tax_code = "0101234567";
    c.phone = "024 3333 4444";
    c.email = "ketoan.congno@minhlongxaydung.com.vn";
    c.address = "Tầng 12, Tòa nhà Minh Long Tower, Số 235 Đường Nguyễn Văn Linh, Phường Tân Thuận Tây, Quận 7, "
                "Thành phố Hồ Chí Minh";
    c.payment_terms_days = 30;
    ExportCreditSummary summary;
    summary.customer_id = 12;
    const auto path = dir / "doi_chieu.xlsx";
    // The empty lists stand for the orders, the payments and the return tickets. The checks below
    // concern the customer's rows above the tables, so no table lines are needed.
    ASSERT_TRUE(export_ar_reconciliation_xlsx_full(test::company_with_bank(), c, summary, {}, {}, {}, path));
    const auto book = read_xlsx_book(path);
    const auto& s = book.sheet("DoiChieuCongNo");
    for (const char* ref : {"A6", "A7", "A8"}) {
        SCOPED_TRACE(ref);
        EXPECT_TRUE(book.style_of(s, ref).wrap) << s.text(ref);
    }
    // 30 points are two rows of the usual 15. Excel does not grow a row to fit text in merged
    // cells, so a row that stores no height fails as well.
    for (std::uint32_t row : {6u, 7u, 8u}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(s.height(row));
        EXPECT_GE(*s.height(row), 30.0) << "a text of two lines on a row of one";
    }
    // Rows 5 to 8 repeat on each printed page and stay frozen on screen, so scrolling starts at
    // row 9. A row added to this block has to move both values together.
    EXPECT_EQ(s.print_titles, "DoiChieuCongNo!$5:$8");
    EXPECT_EQ(s.pane_top_left, "A9");
}

TEST(ExcelHeaderTexts, CancelledOrderWorkbookAsksForNoPayment) {
    test::TestClock clock;
    test::ScratchDir dir;
    b2b::SalesOrderBundle order;
    order.order.id = 5;
    order.order.so_code = "SO-20261215-004";
    order.order.created_at = "2026-12-15 09:00:00";
    // The amounts agree with the single line below: 2 x 28,150,003 = 56,300,006; 10 % of that is
    // 5,630,000.6, rounded to 5,630,001; the sum is 61,930,007.
    order.order.subtotal = 56'300'006;
    order.order.vat_amount = 5'630'001;
    order.order.total_amount = 61'930'007;
    // A deposit is set in both cases, so the cancelled workbook has to stay silent although the
    // order still carries an amount to ask for.
    order.order.deposit_required = 20'000'000;
    SalesOrderItem it;
    it.id = 1;
    it.sku = "SKU-1";
    it.item_name = "Máy bơm";
    it.ordered_qty = 2;
    it.unit_price = 28'150'003;
    it.vat_percent = 10;
    it.line_total = 56'300'006;
    order.items = {it};
    struct Case {
        const char* status;
        bool asks;
    };
    // The confirmed order is the control: if the wording searched for below changed in the writer,
    // the cancelled case alone would go on passing without proving anything.
    for (const Case c : {Case{"cancelled", false}, Case{"confirmed", true}}) {
        SCOPED_TRACE(c.status);
        order.order.status = c.status;
        const auto path = dir / (std::string(c.status) + ".xlsx");
        ASSERT_TRUE(export_sales_order_xlsx_file(test::company_with_bank(), order, path));
        const auto book = read_xlsx_book(path);
        const auto& s = book.sheet(book.sheet_names().front());
        bool bank_block = false;
        // The whole sheet is searched, so the block may move freely. Either text counts as asking,
        // which means a cancelled order must show neither.
        for (const auto& [ref, cell] : s.cells)
            if (cell.value.find("TÀI KHOẢN NGÂN HÀNG THỤ HƯỞNG") != std::string::npos ||
                cell.value.find("Nội dung chuyển khoản") != std::string::npos)
                bank_block = true;
        EXPECT_EQ(bank_block, c.asks);
        // Any picture on the sheet counts, so a cancelled workbook holding one of another kind
        // fails here too.
        EXPECT_EQ(!s.pictures.empty(), c.asks) << "a QR picture";
    }
}

// Printed, a cancelled order's workbook must not pass for a valid order: a
// red banner row above the table and the same words in the header of every
// printed page; the table moves down one row. A live order has neither.
TEST(ExcelHeaderTexts, CancelledOrderWorkbookCarriesTheVoidMark) {
    test::TestClock clock;
    test::ScratchDir dir;
    b2b::SalesOrderBundle order;
    order.order.id = 5;
    order.order.so_code = "SO-20261215-004";
    order.order.created_at = "2026-12-15 09:00:00";
    // The order's own totals stay unset, since this test looks at rows, marks and one line formula
    // rather than at amounts.
    SalesOrderItem it;
    it.id = 1;
    it.sku = "SKU-1";
    it.item_name = "Máy bơm";
    it.ordered_qty = 2;
    it.unit_price = 1'000'000;
    it.vat_percent = 10;
    it.line_total = 2'000'000;
    order.items = {it};
    constexpr const char* kVoid = "CHỨNG TỪ ĐÃ HỦY (VOID) — ĐƠN HÀNG KHÔNG CÒN HIỆU LỰC";
    struct Case {
        const char* status;
        bool void_mark;
    };
    // The capital letter and the blanks around the word are deliberate: the status must be
    // recognised as cancelled in spite of them.
    for (const Case c : {Case{" Cancelled ", true}, Case{"confirmed", false}}) {
        SCOPED_TRACE(c.status);
        order.order.status = c.status;
        const auto path = dir / "don.xlsx";
        ASSERT_TRUE(export_sales_order_xlsx_file(test::company_with_bank(), order, path));
        const auto book = read_xlsx_book(path);
        const auto& s = book.sheet("DonHangBan");
        // The banner takes row 10, so the table head moves from 10 to 11 and the first line from
        // 11 to 12.
        const std::string header_row = c.void_mark ? "11" : "10";
        const std::string line_row = c.void_mark ? "12" : "11";
        EXPECT_EQ(s.text("A" + header_row), "STT");
        EXPECT_EQ(s.text("B" + line_row), "SKU-1");
        // The formula has to move with its line: =ROUND(E12*F12,0) under the banner,
        // =ROUND(E11*F11,0) without it.
        EXPECT_EQ(s.formula("H" + line_row), fmt::format("=ROUND(E{0}*F{0},0)", line_row));
        EXPECT_EQ(s.print_titles, fmt::format("DonHangBan!${0}:${0}", header_row));
        EXPECT_EQ(s.pane_top_left, "A" + line_row);
        if (c.void_mark) {
            EXPECT_EQ(s.text("A10"), kVoid);
            EXPECT_TRUE(s.merged("A10:H10"));
            // Cell colours are stored with a leading alpha byte, FF for opaque; the page header's
            // &K code below takes the same red as six digits without it.
            EXPECT_EQ(book.style_of(s, "A10").font_color, "FFB91C1C");
            EXPECT_EQ(book.style_of(s, "A10").fill_color, "FFFEF2F2");
            EXPECT_TRUE(book.style_of(s, "A10").bold);
            EXPECT_NE(s.odd_header.find(kVoid), std::string::npos) << s.odd_header;
            EXPECT_NE(s.odd_header.find("&KB91C1C"), std::string::npos) << s.odd_header;
        } else {
            EXPECT_EQ(s.odd_header.find("VOID"), std::string::npos) << s.odd_header;
            for (const auto& [ref, cell] : s.cells) EXPECT_EQ(cell.value.find("VOID"), std::string::npos) << ref;
        }
    }
}

}  // namespace
}  // namespace zarem::excel
