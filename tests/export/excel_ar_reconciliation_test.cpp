// The AR reconciliation workbook read back: filtered lists, credit notes per
// order, the formulas of the order balances and totals, and the closing.
#include <gtest/gtest.h>

#include "export/excel/excel_ar_reconciliation.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "support/test_support.h"
#include "utils/vn_currency.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;

// The delivered value is expected as total * delivered / ordered: SO-3 with a total of 50.000.000,
// 4 ordered and 2 delivered must show 25.000.000 in its row. The creation time is the same for
// each order and is printed as 10/01/2025.
SalesOrder order(std::int64_t id, std::string code, std::string status, std::int64_t total, double ordered,
                 double delivered, std::int64_t paid) {
    SalesOrder o;
    o.id = id;
    o.so_code = std::move(code);
    o.status = std::move(status);
    o.total_amount = total;
    o.tot_ord = ordered;
    o.tot_del = delivered;
    o.paid_amount = paid;
    o.created_at = "2025-01-10 08:00:00";
    return o;
}

// The amount is given as a positive number for both directions; the export puts the minus sign on
// a refund. The default status "posted" is one the payment list keeps, so a test names a status
// only to have the record left out.
PaymentRecord payment(std::int64_t id, std::string direction, std::int64_t amount, std::string method,
                      std::string status = "posted") {
    PaymentRecord p;
    p.id = id;
    p.direction = std::move(direction);
    p.amount = amount;
    p.method = std::move(method);
    p.status = std::move(status);
    p.payment_date = "2025-02-01";
    p.ref_code = "SO-1";
    return p;
}

// The id and the code are separate arguments so that a ticket can point at one order by id and at
// another by code, or carry no id at all. The ticket code is built from the amount, so different
// amounts give different codes.
RmaTicket credit(std::optional<std::int64_t> so_id, std::string so_code, std::int64_t amount,
                 std::string status = "completed") {
    RmaTicket t;
    t.so_id = so_id;
    t.so_code = std::move(so_code);
    t.credit_note_amount = amount;
    t.status = std::move(status);
    t.rma_code = "RMA-" + std::to_string(amount);
    t.created_at = "2025-02-10T03:00:00Z";
    return t;
}

// The tax code decides the transfer text of the bank block, TT CONG NO 0101234567. The 30 days are
// printed as "Net 30" when the summary itself gives 0 days.
Customer minh_long() {
    Customer c;
    c.id = 12;
    c.name = "Nguyễn Văn An";
    c.company_name = "Công ty CP Minh Long";
    c.tax_code = "0101234567";
    c.phone = "024 3333 4444";
    c.email = "an@minhlong.vn";
    c.address = "Hà Nội";
    c.payment_terms_days = 30;
    return c;
}

// The summary agrees with itself: 200.000.000 delivered - 120.000.000 received - 1.500.000 credit
// notes = 78.500.000, which is also the sum of the three age buckets. The order rows add up to
// less on purpose, so that the carry row is needed. The cell addresses depend on how many records
// are listed: one more order, payment or ticket that is kept moves each address below it.
TEST(ExcelArReconciliation, FullStatementReadsBack) {
    // The dates 07/03/2025 in A6 and 07 tháng 03 in A40 are in no input; they come from this
    // clock, which has to exist before the export runs.
    test::TestClock clock;
    test::ScratchDir dir;
    ExportCreditSummary summary;
    summary.customer_id = 12;
    summary.credit_limit = 500000000;
    summary.payment_terms_days = 0;  // the customer's 30 days apply
    summary.total_so_value = 300000000;
    summary.total_delivered_value = 200000000;
    summary.total_paid_ar = 120000000;
    summary.total_credit_notes = 1500000;
    summary.outstanding_ar = 78500000;
    summary.overdue_ar = 10000000;
    summary.bucket_0_30 = 50000000;
    summary.bucket_31_60 = 20000000;
    summary.bucket_over_60 = 8500000;

    // The status is compared without outer blanks and case, so " Cancelled " still drops SO-2. If
    // it were kept, its row would be row 20 and SO-3 would move to row 21.
    std::vector<SalesOrder> orders = {order(1, "SO-1", "delivered", 150000000, 10, 10, 100000000),
                                      order(2, "SO-2", " Cancelled ", 90000000, 1, 0, 0),
                                      order(3, "SO-3", "partially_delivered", 50000000, 4, 2, 20000000)};
    orders[0].customer_po_no = "PO-KH-9";
    orders[0].quote_code = "BG-1";
    // Only payments 5 and 8 may be listed. The offset of 1.200.000 has the amount of the first
    // credit note below; listed as a receipt too, it would count twice in the statement.
    std::vector<PaymentRecord> payments = {payment(5, "ar", 100000000, "bank_transfer"),
                                           payment(6, "ar", 7000000, "cash", "VOIDED"),
                                           payment(7, "ar", 1200000, " CN_Offset "),
                                           payment(8, "ar_refund", 500000, "cash")};
    payments[3].note = "Hoàn tiền thừa";
    // The first ticket names order 1 by id and SO-3 by code: the id wins, so its 1.200.000 goes to
    // SO-1 and is not added to SO-3 as well. The last two fall out by status and by the amount 0,
    // which leaves two rows for section IV.
    const std::vector<RmaTicket> rma = {credit(1, "SO-3", 1200000),   // by id, once
                                        credit(std::nullopt, " so-3 ", 300000),  // by code in another case
                                        credit(3, "SO-3", 999, "cancelled"), credit(3, "SO-3", 0)};

    ASSERT_TRUE(export_ar_reconciliation_xlsx_full(test::company_with_bank(), minh_long(), summary, orders, payments,
                                                   rma, dir / "ar.xlsx"));
    const auto book = read_xlsx_book(dir / "ar.xlsx");
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"DoiChieuCongNo"});
    const auto& s = book.sheet("DoiChieuCongNo");

    EXPECT_EQ(s.orientation, "portrait");
    // The title and the customer's rows stay in view and head every page.
    EXPECT_EQ(s.pane_state, "frozen");
    // Eight rows are frozen on screen, but the repeated print rows begin at 5, so the company
    // header above the title does not come back on later pages.
    EXPECT_EQ(s.pane_top_left, "A9");
    EXPECT_EQ(s.print_titles, "DoiChieuCongNo!$5:$8");
    EXPECT_EQ(s.odd_footer, "&CTrang &P / &N");
    EXPECT_EQ(s.text("A5"), "BIÊN BẢN ĐỐI CHIẾU CÔNG NỢ KHÁCH HÀNG");
    EXPECT_EQ(s.text("A6"),
              "Ngày đối chiếu: 07/03/2025 | Khách hàng: Nguyễn Văn An - Công ty CP Minh Long | MST: 0101234567 | "
              "Điều khoản TT: Net 30 ngày");
    EXPECT_EQ(s.text("A7"), "Đơn vị / Khách hàng: Nguyễn Văn An - Công ty CP Minh Long");
    EXPECT_EQ(s.text("A8"), "MST: 0101234567 | ĐT: 024 3333 4444 | Email: an@minhlong.vn | Đ/C: Hà Nội");
    // libxlsxwriter stores a column width with about 5 pixels of cell padding, 5/7 = 0.714 of a
    // character, so 22 can be met only within that distance.
    EXPECT_NEAR(s.col_widths.at(4), 22, 0.72);

    // Section I.
    EXPECT_EQ(s.text("A9"), "I. TỔNG HỢP CÔNG NỢ PHẢI THU (VNĐ)");
    EXPECT_TRUE(s.merged("A10:C10"));
    EXPECT_TRUE(s.merged("E10:G10"));
    EXPECT_EQ(s.number("D10"), 500000000);
    EXPECT_EQ(s.number("H10"), 200000000);
    EXPECT_EQ(s.text("E12"), "SỐ DƯ CÔNG NỢ PHẢI THU:");
    EXPECT_EQ(s.number("H12"), 78500000);
    EXPECT_EQ(s.formula("H12"), "=H10-D11-H11");  // delivered less received less credit notes
    EXPECT_EQ(book.style_of(s, "H12").fill_color, "FFEEF2FF");
    EXPECT_EQ(s.text("A13"), "Bằng chữ (Số dư công nợ phải thu): " + amount_in_vietnamese_words(78500000));
    EXPECT_EQ(s.number("D14"), 50000000);
    EXPECT_EQ(s.number("H14"), 20000000);
    EXPECT_EQ(s.number("D15"), 8500000);
    EXPECT_EQ(s.number("H15"), 10000000);
    // Backlog is 300.000.000 - 200.000.000. The advance would be 120.000.000 - 200.000.000 +
    // 1.500.000 = -78.500.000 and is held at 0.
    EXPECT_EQ(s.number("D16"), 100000000);  // backlog: open value less delivered
    EXPECT_EQ(s.number("H16"), 0);          // advance: receipts less delivered plus credit notes, not below 0

    // Section II: the cancelled order is left out.
    EXPECT_EQ(s.text("A18"), "STT");
    EXPECT_EQ(s.text("H18"), "Credit Note (VNĐ)");
    EXPECT_EQ(s.text("I18"), "Còn phải thu (DN) (VNĐ)");
    EXPECT_EQ(s.text("B19"), "SO-1");
    EXPECT_EQ(s.text("C19"), "10/01/2025");
    EXPECT_EQ(s.text("D19"), "PO: PO-KH-9 | BG: BG-1");
    EXPECT_EQ(s.text("E19"), "Đã giao đủ");
    EXPECT_EQ(s.number("F19"), 150000000);
    EXPECT_EQ(s.number("G19"), 100000000);
    // The credit note has its own cell; the balance's formula names cells only.
    EXPECT_EQ(s.number("H19"), 1200000);
    EXPECT_EQ(s.formula("H19"), "");
    // 150.000.000 - 100.000.000 - 1.200.000 = 48.800.000 here, and 25.000.000 - 20.000.000 -
    // 300.000 = 4.700.000 for SO-3. MAX keeps an order paid beyond its delivered value at 0, so it
    // does not lower the column total.
    EXPECT_EQ(s.formula("I19"), "=MAX(0,F19-G19-H19)");
    EXPECT_EQ(s.number("I19"), 48800000);
    EXPECT_EQ(s.text("B20"), "SO-3");
    EXPECT_EQ(s.number("F20"), 25000000);
    EXPECT_EQ(s.number("H20"), 300000);
    EXPECT_EQ(s.formula("I20"), "=MAX(0,F20-G20-H20)");
    EXPECT_EQ(s.number("I20"), 4700000);
    EXPECT_EQ(s.text("A21"), "TỔNG CỘNG ĐƠN HÀNG:");
    EXPECT_TRUE(s.merged("A21:E21"));
    EXPECT_EQ(s.formula("F21"), "=SUM(F19:F20)");
    EXPECT_EQ(s.formula("G21"), "=SUM(G19:G20)");
    EXPECT_EQ(s.formula("H21"), "=SUM(H19:H20)");
    EXPECT_EQ(s.number("H21"), 1500000);
    EXPECT_EQ(s.formula("I21"), "=SUM(I19:I20)");
    EXPECT_EQ(s.number("I21"), 53500000);

    // Under the total, what carries the rows to the balance: delivered
    // value of no listed order (the summary counts 200.000.000, the rows
    // 175.000.000), then the balance as the sum of the column.
    EXPECT_EQ(s.text("A22"), "Phát sinh chưa gắn đơn hàng trong bảng:");
    // 78.500.000 - 53.500.000. Receipts (120.000.000) and credit notes (1.500.000) are the same in
    // the rows and in the summary, so the whole gap is delivered value.
    EXPECT_EQ(s.number("I22"), 25000000);
    EXPECT_EQ(s.text("A23"), "SỐ DƯ CÔNG NỢ PHẢI THU:");
    EXPECT_EQ(s.formula("I23"), "=SUM(I21:I22)");
    EXPECT_EQ(s.number("I23"), 78500000);

    // Section III: voided and offset payments are left out, a refund is negative.
    EXPECT_EQ(s.text("A25"), "III. LỊCH SỬ THANH TOÁN (AR PAYMENTS)");
    EXPECT_EQ(s.text("B27"), "PT-5");
    EXPECT_EQ(s.text("C27"), "01/02/2025");
    EXPECT_EQ(s.text("E27"), "Chuyển khoản");
    EXPECT_EQ(s.number("G27"), 100000000);
    EXPECT_EQ(s.text("B28"), "HT-8");
    // The sign is in the cell itself, so the plain SUM below gives 100.000.000 - 500.000 =
    // 99.500.000.
    EXPECT_EQ(s.number("G28"), -500000);
    EXPECT_EQ(s.text("H28"), "Hoàn tiền thừa");
    EXPECT_EQ(s.text("A29"), "TỔNG CỘNG ĐÃ THANH TOÁN:");
    EXPECT_TRUE(s.merged("A29:F29"));
    EXPECT_EQ(s.formula("G29"), "=SUM(G27:G28)");
    EXPECT_EQ(s.number("G29"), 99500000);

    // Section IV.
    EXPECT_EQ(s.text("A31"), "IV. BẢNG KÊ BÙ TRỪ / CREDIT NOTE TRẢ HÀNG (RMA)");
    EXPECT_TRUE(s.merged("E32:G32"));
    EXPECT_EQ(s.text("C33"), "10/02/2025");
    EXPECT_EQ(s.text("E33"), "Bù trừ / Credit Note trả hàng thương mại");
    EXPECT_EQ(s.number("H33"), 1200000);
    // The code is printed trimmed but in the ticket's own letters; case is ignored only when the
    // order is looked up.
    EXPECT_EQ(s.text("D34"), "so-3");
    EXPECT_EQ(s.text("A35"), "TỔNG GIÁ TRỊ CREDIT NOTE:");
    EXPECT_TRUE(s.merged("A35:G35"));
    EXPECT_EQ(s.formula("H35"), "=SUM(H33:H34)");
    EXPECT_EQ(s.number("H35"), 1500000);

    // Closing: the bank block for the balance, then the signatures.
    EXPECT_EQ(s.text("A37"), "TÀI KHOẢN NGÂN HÀNG THỤ HƯỞNG:");
    const std::string bank = s.text("C38");
    EXPECT_NE(bank.find("Số dư công nợ cần thanh toán: 78.500.000 VNĐ"), std::string::npos) << bank;
    EXPECT_NE(bank.find("Nội dung chuyển khoản: TT CONG NO 0101234567"), std::string::npos) << bank;
    // The one picture is the payment QR of the bank block.
    EXPECT_EQ(s.pictures.size(), 1u);
    EXPECT_EQ(s.text("A40"), "Ngày 07 tháng 03 năm 2025");
    EXPECT_EQ(s.text("A41"), "XÁC NHẬN CỦA KHÁCH HÀNG");
    EXPECT_TRUE(s.merged("A41:D41"));
    // Nine columns for two signers give four on each side, A:D and F:I, with E left empty between
    // them.
    EXPECT_EQ(s.text("F41"), "KẾ TOÁN CÔNG NỢ");  // the credit column widened the sheet to I
    EXPECT_EQ(s.text("A42"), "(Ký, ghi rõ họ tên, đóng dấu)");
}

// Empty lists and a negative balance: notices take the place of the rows, totals become plain
// zeros, and the blocks that depend on data or on a debt disappear. The customer has no name of
// its own, so the summary's name is printed. This is the call without a list of tickets.
TEST(ExcelArReconciliation, NothingRecordedAndACreditBalance) {
    test::TestClock clock;
    test::ScratchDir dir;
    Customer c;
    c.id = 0;
    ExportCreditSummary summary;
    summary.customer_name = "Khách lẻ Bình";
    summary.outstanding_ar = -50000;
    ASSERT_TRUE(export_ar_reconciliation_xlsx(test::company_with_bank(), c, summary, {}, {}, dir / "ar.xlsx"));
    const auto book = read_xlsx_book(dir / "ar.xlsx");
    const auto& s = book.sheet("DoiChieuCongNo");
    EXPECT_EQ(s.text("A6"), "Ngày đối chiếu: 07/03/2025 | Khách hàng: Khách lẻ Bình");  // no terms item
    // Without tax code, phone, email and address the contact line has no cell, yet its row is
    // kept: the balance is still in H12.
    EXPECT_FALSE(s.has("A8"));
    EXPECT_EQ(s.number("H12"), -50000);
    // Figures that do not give the balance keep it as the number printed.
    EXPECT_EQ(s.formula("H12"), "");
    EXPECT_EQ(s.text("A13"), "Bằng chữ (Số dư công nợ phải thu): " + amount_in_vietnamese_words(-50000));
    EXPECT_EQ(s.text("A19"), "Chưa có đơn hàng bán phát sinh.");
    EXPECT_EQ(s.text("A20"), "TỔNG CỘNG ĐƠN HÀNG:");
    // With no order rows there is no range to add up, so each total is the number 0 without a
    // formula.
    for (const char* ref : {"F20", "G20", "H20", "I20"}) {
        EXPECT_EQ(s.formula(ref), "") << ref;
        EXPECT_EQ(s.number(ref), 0) << ref;
    }
    // This notice is four rows below the order total, while the first payment of the full
    // statement is six rows below it (21 to 27). The two carry rows under the total are not
    // written when no order is listed.
    EXPECT_EQ(s.text("A24"), "Chưa có lịch sử thanh toán phát sinh.");
    EXPECT_EQ(s.text("A25"), "TỔNG CỘNG ĐÃ THANH TOÁN:");
    EXPECT_EQ(s.number("G25"), 0);
    // No section IV, no bank block: the signatures follow.
    EXPECT_EQ(s.text("A27"), "Ngày 07 tháng 03 năm 2025");
    EXPECT_TRUE(s.pictures.empty());
}

// Without a tax code the transfer text falls back to "KH-" and a number, taken from the cloud id
// if it is positive, else from the local id, else from the summary's customer id.
TEST(ExcelArReconciliation, TransferTextWithoutTaxCode) {
    test::TestClock clock;
    test::ScratchDir dir;
    // The code the customer dialog shows: the cloud id once the customer is on the cloud.
    struct Case {
        const char* name;
        std::int64_t id;
        std::optional<std::int64_t> cloud_id;
        const char* transfer;
    };
    // Each row switches off one source: id 0 leaves only the summary's 77, cloud id 31 goes before
    // the local 5, and the negative cloud id -5 is passed over in favour of 5.
    const Case cases[] = {
        {"summary id", 0, std::nullopt, "TT CONG NO KH-77"},
        {"local customer", 5, std::nullopt, "TT CONG NO KH-5"},
        {"customer on the cloud", 5, 31, "TT CONG NO KH-31"},
        {"placeholder cloud id", 5, -5, "TT CONG NO KH-5"},
    };
    for (const Case& k : cases) {
        Customer c;
        c.id = k.id;
        c.cloud_id = k.cloud_id;
        ExportCreditSummary summary;
        summary.customer_id = 77;
        // The balance must be above 0, or the bank block with the transfer text is not written.
        summary.outstanding_ar = 1000;
        const auto path = dir / (std::string(k.name) + ".xlsx");
        ASSERT_TRUE(export_ar_reconciliation_xlsx(test::company_with_bank(), c, summary, {}, {}, path)) << k.name;
        const auto book = read_xlsx_book(path);
        // With both lists empty the payment total is in row 25, the bank title in row 27 and its
        // text in row 28. A change to the rows above moves this address.
        const std::string text = book.sheet("DoiChieuCongNo").text("C28");
        EXPECT_NE(text.find(std::string("Nội dung chuyển khoản: ") + k.transfer), std::string::npos)
            << k.name << ": " << text;
    }
}

}  // namespace
}  // namespace zarem::excel
