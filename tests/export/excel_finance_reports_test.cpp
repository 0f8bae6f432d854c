// The finance report workbooks read back: the cash book, the AR / AP aging
// sheets and the gross-profit and e-invoice reconciliation sheet.
#include <gtest/gtest.h>

#include "export/excel/excel_finance_reports.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "support/test_support.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;

// Builds a record with just the fields the tests share. Status, partner, reference and notes stay
// at their defaults, so a row gets them only where a test sets them. The fixed date and method
// come back as "05/03/2025" and "Chuyển khoản".
PaymentRecord pay(std::int64_t id, std::string direction, std::int64_t amount) {
    PaymentRecord r;
    r.id = id;
    r.direction = std::move(direction);
    r.amount = amount;
    r.payment_date = "2025-03-05 09:00:00";
    r.method = "bank_transfer";
    return r;
}

// The match is on the whole method name after trimming and case folding: " CN_Offset " counts,
// while "offsets" does not although it begins with a known name. An empty method is an ordinary
// payment. The cash book leaves offsets out of its totals, so a looser match here would drop real
// money from them.
TEST(ExcelFinanceReports, OffsetMethods) {
    struct Case {
        const char* method;
        bool offset;
    };
    for (const Case& c : std::vector<Case>{{"offset", true}, {" CN_Offset ", true}, {"cash", false},
                                           {"offsets", false}, {"", false}})
        EXPECT_EQ(is_offset_payment_method(c.method), c.offset) << c.method;
}

TEST(ExcelFinanceReports, CashBookRowsNotesAndTotals) {
    // The "07/03/2025" expected below occurs in none of the records or period bounds. It comes
    // from this clock, which has to be in place before the workbook is written.
    test::TestClock clock;
    test::ScratchDir dir;
    std::vector<PaymentRecord> rows;
    rows.push_back(pay(1, "ar", 1000000));
    // The blank before "=" matters: once the name is trimmed the cell begins with "=", which a
    // spreadsheet could take for a formula. The check on F12 relies on this.
    rows[0].partner_name = " =HYPERLINK(\"x\") Công ty A ";
    rows[0].ref_code = " SO-1 ";
    rows[0].bank_ref = "FT123";
    rows[0].note = " Thu đợt 1 ";
    rows.push_back(pay(2, "AR", 500000));  // voided with a reason
    rows[1].status = "voided";
    rows[1].void_reason = "Nhập trùng";
    // The padded, capitalised status must still be recognised as voided. If it were not, these
    // 200000 would be added to the income total of 1000000.
    rows.push_back(pay(3, "ar", 200000));  // voided, no reason, no note, an advance
    rows[2].status = " Voided ";
    // This reference marks an advance instead of naming an order, so the document column has to
    // show "—" even though the field is filled.
    rows[2].ref_code = " tam-ung ";
    rows.push_back(pay(4, "ap", 300000));  // an offset with a note
    rows[3].method = "offset";
    rows[3].note = "Bù trừ SO-1";
    rows.push_back(pay(5, "ap", 100000));  // an offset without one
    rows[4].method = "cn_offset";
    rows.push_back(pay(6, "expense", 250000));
    rows[5].expense_category = "Vận chuyển";
    rows.push_back(pay(7, "ar_refund", -40000));  // a negative amount counts as 0
    rows.push_back(pay(8, "expense", 50000));
    rows[7].expense_category = "Điện";
    rows[7].note = "Tháng 3";

    // Eight records fill rows 12 to 19, below the header in row 11, and put the totals in row 20.
    // Adding or removing a record moves every total and signature reference below.
    ASSERT_TRUE(write_cash_book_xlsx(test::company_with_bank(), rows, "2025-03-01", "2025-03-31", dir / "sq.xlsx"));
    const auto book = read_xlsx_book(dir / "sq.xlsx");
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"SoQuyThuChi"});
    const auto& s = book.sheet("SoQuyThuChi");
    EXPECT_EQ(s.orientation, "landscape");
    // The pane begins at the first data row, so the header in row 11 stays in view while
    // scrolling. The print title names the same row, and the two have to move together if the
    // heading block grows.
    EXPECT_EQ(s.pane_top_left, "A12");
    EXPECT_EQ(s.print_titles, "SoQuyThuChi!$11:$11");
    EXPECT_TRUE(s.merged("A1:K1"));
    EXPECT_EQ(s.text("A5"), "SỔ QUỸ THU / CHI TIỀN MẶT & NGÂN HÀNG");
    EXPECT_TRUE(s.merged("A5:K5"));
    // The document count covers all eight records, the voided and offset ones included, although
    // these add nothing to the sums.
    EXPECT_EQ(s.text("A6"), "Kỳ báo cáo: Từ 01/03/2025 đến 31/03/2025 | Ngày lập: 07/03/2025 | Số chứng từ: 8");

    // Summary row 8: voided and offset records left out. Its figures are
    // the table's totals, as formulas, with their values cached.
    EXPECT_EQ(s.text("A8"), "Tổng Thu (AR):");
    EXPECT_TRUE(s.merged("A8:C8"));
    // Only PT-1 counts as income: PT-2 and PT-3 are voided. On the other side 250000 + 0 + 50000 =
    // 300000, since the offsets PC-4 and PC-5 are left out and the negative refund is 0. The
    // difference is 1000000 - 300000 = 700000.
    EXPECT_EQ(s.number("D8"), 1000000);
    EXPECT_EQ(s.formula("D8"), "=I20");
    EXPECT_EQ(s.text("E8"), "Tổng Chi (AP / CP / HT):");
    EXPECT_TRUE(s.merged("E8:F8"));
    EXPECT_EQ(s.number("G8"), 300000);
    EXPECT_EQ(s.formula("G8"), "=J20");
    EXPECT_EQ(s.text("H8"), "Chênh lệch Thu - Chi:");
    EXPECT_TRUE(s.merged("J8:K8"));
    EXPECT_EQ(s.number("J8"), 700000);
    EXPECT_EQ(s.formula("J8"), "=D8-G8");

    const char* headers[] = {"STT",          "Mã phiếu",           "Ngày chứng từ", "Loại",
                             "Chứng từ gốc", "Đối tác (KH / NCC)", "Hình thức TT",  "Mã GD / UNC",
                             "Thu (VNĐ)",    "Chi (VNĐ)",          "Ghi chú / Hạng mục"};
    const double widths[] = {6, 12, 13, 14, 18, 26, 15, 18, 16, 16, 26};
    for (int c = 0; c < 11; ++c) {
        // One letter is enough for the reference because the sheet ends at K. The same arithmetic
        // would leave the alphabet after column Z.
        const std::string ref = std::string(1, static_cast<char>('A' + c)) + "11";
        EXPECT_EQ(s.text(ref), headers[c]) << ref;
        // Widths are compared with a tolerance because the width stored in the file can differ
        // from the one asked for by a fraction of a character. Column numbers in the map start at
        // 1, hence c + 1.
        EXPECT_NEAR(s.col_widths.at(static_cast<std::uint32_t>(c + 1)), widths[c], 0.72) << ref;
    }

    // The side a record does not move stays empty, and a record that moves
    // no money (voided, offset) reads "—" on both: never a 0 that reads as
    // an amount.
    struct Row {
        int row;
        const char* code;
        const char* type;
        // Amounts are kept as text so that three outcomes stay apart: "" for an empty cell, "—"
        // for a record without cash movement, and digits for a real number, "0" included.
        const char *in, *out;
        const char* note;
    };
    // The code prefix follows the direction: PT for ar, in either case, PC for ap, CP for expense
    // and HT for ar_refund. In the notes the mark or category comes first in brackets and the
    // trimmed note follows. An offset without a note gets a full sentence instead of the short
    // mark.
    const std::vector<Row> expected = {
        {12, "PT-1", "Thu (AR)", "1000000", "", "Thu đợt 1"},
        {13, "PT-2", "Thu (AR)", "—", "—", "[Đã hủy: Nhập trùng]"},
        {14, "PT-3", "Thu (AR)", "—", "—", "[Đã hủy]"},
        {15, "PC-4", "Chi (AP)", "—", "—", "[Bù trừ] Bù trừ SO-1"},
        {16, "PC-5", "Chi (AP)", "—", "—", "[Bù trừ công nợ — Không tính dòng tiền]"},
        {17, "CP-6", "Chi phí", "", "250000", "[Vận chuyển]"},
        {18, "HT-7", "Hoàn tiền KH", "", "0", ""},
        {19, "CP-8", "Chi phí", "", "50000", "[Điện] Tháng 3"},
    };
    // Compares the raw cell text for the two non-numeric outcomes. For digits it first requires an
    // empty cell type, which in the XLSX format means a number, so an amount written as text fails
    // even if it looks right.
    auto expect_amount = [&](const std::string& ref, const std::string& want) {
        const auto& cell = s.at(ref);
        if (want.empty() || want == "—") {
            EXPECT_EQ(cell.value, want) << ref;  // a 0 would read "0"
        } else {
            EXPECT_EQ(cell.type, "") << ref;
            EXPECT_EQ(cell.number(), std::stod(want)) << ref;
        }
    };
    for (const auto& r : expected) {
        const std::string n = std::to_string(r.row);
        // The running number restarts from the header: row 12 gives 1 and row 19 gives 8. Voided
        // and offset records use up a number like the others.
        EXPECT_EQ(s.number("A" + n), r.row - 11) << n;
        EXPECT_EQ(s.text("B" + n), r.code) << n;
        EXPECT_EQ(s.text("C" + n), "05/03/2025") << n;
        EXPECT_EQ(s.text("D" + n), r.type) << n;
        expect_amount("I" + n, r.in);
        expect_amount("J" + n, r.out);
        EXPECT_EQ(s.text("K" + n), r.note) << n;
    }
    // A partner name starting with "=" stays text.
    EXPECT_EQ(s.text("F12"), "=HYPERLINK(\"x\") Công ty A");
    // An empty formula is what proves the point. The text alone could match even if the cell had
    // been written as a live formula.
    EXPECT_EQ(s.formula("F12"), "");
    EXPECT_EQ(s.text("E12"), "SO-1");
    // An advance names no document, nor does a voucher without a reference.
    EXPECT_EQ(s.text("E13"), "—");
    EXPECT_EQ(s.text("E14"), "—");
    EXPECT_EQ(s.text("G12"), "Chuyển khoản");
    EXPECT_EQ(s.text("H12"), "FT123");
    EXPECT_EQ(book.style_of(s, "A13").fill_color, "FFF8FAFC");  // the second record is banded
    EXPECT_EQ(book.style_of(s, "A12").fill_color, "");
    // A voided note with its own text keeps it after the mark.
    rows[1].note = "Cọc";
    ASSERT_TRUE(write_cash_book_xlsx(CompanySettings{}, rows, "", "", dir / "sq2.xlsx"));
    const auto again = read_xlsx_book(dir / "sq2.xlsx");
    EXPECT_EQ(again.sheet("SoQuyThuChi").text("K13"), "[Đã hủy: Nhập trùng] Cọc");
    // With both bounds empty the period reads as the whole time. Blank company settings leave the
    // layout as it was: the heading is still in A6 and the second record still in row 13.
    EXPECT_EQ(again.sheet("SoQuyThuChi").text("A6"), "Kỳ báo cáo: Toàn bộ thời gian | Ngày lập: 07/03/2025 | Số chứng từ: 8");

    EXPECT_EQ(s.text("A20"), "TỔNG CỘNG PHÁT SINH:");
    EXPECT_TRUE(s.merged("A20:H20"));
    // The range stops at row 19, just above the total, so the sum cannot include itself. The "—"
    // cells inside it are text, which SUM ignores, so the formula agrees with the cached 1000000.
    EXPECT_EQ(s.formula("I20"), "=SUM(I12:I19)");
    EXPECT_EQ(s.number("I20"), 1000000);
    EXPECT_EQ(s.formula("J20"), "=SUM(J12:J19)");
    EXPECT_EQ(s.number("J20"), 300000);
    EXPECT_TRUE(s.has("K20"));
    EXPECT_EQ(s.text("A22"), "Ngày 07 tháng 03 năm 2025");
    EXPECT_EQ(s.text("A23"), "NGƯỜI LẬP BIỂU");
    EXPECT_EQ(s.text("A24"), "(Ký, ghi rõ họ tên)");
}

// With no records the message takes row 12, the place of the first record, and the totals move up
// to row 13. An empty start with a given end is worded as "up to" that date.
TEST(ExcelFinanceReports, EmptyCashBook) {
    test::TestClock clock;
    test::ScratchDir dir;
    ASSERT_TRUE(write_cash_book_xlsx(CompanySettings{}, {}, "", "2025-03-31", dir / "sq.xlsx"));
    const auto book = read_xlsx_book(dir / "sq.xlsx");
    const auto& s = book.sheet("SoQuyThuChi");
    EXPECT_EQ(s.text("A6"), "Kỳ báo cáo: Đến ngày 31/03/2025 | Ngày lập: 07/03/2025 | Số chứng từ: 0");
    EXPECT_EQ(s.text("A12"), "Không có chứng từ thu/chi phát sinh trong kỳ.");
    EXPECT_TRUE(s.merged("A12:K12"));
    EXPECT_EQ(s.text("A13"), "TỔNG CỘNG PHÁT SINH:");
    // There are no rows to add, so the total is a plain 0 and not a SUM over the message row. The
    // summary in row 8 still points to it by formula and follows the total from row 20 to row 13.
    EXPECT_EQ(s.formula("I13"), "");
    EXPECT_EQ(s.number("I13"), 0);
    EXPECT_EQ(s.number("J13"), 0);
    EXPECT_EQ(s.formula("D8"), "=I13");
    EXPECT_EQ(s.number("D8"), 0);
    EXPECT_EQ(s.formula("J8"), "=D8-G8");
    EXPECT_EQ(s.text("A15"), "Ngày 07 tháng 03 năm 2025");
}

TEST(ExcelFinanceReports, AgingSheetsFromTheSummaryFields) {
    // A different date from the other tests shows that both the closing date and the signature
    // date follow the clock.
    test::TestClock clock("2025-04-30 16:00:00");
    test::ScratchDir dir;
    b2b::CustomerCreditSummary c;
    c.customer_name = " Công ty Ánh Dương ";
    // Each amount gets its own value, numbered in column order and not in the order of the struct.
    // A swap of two columns then shows up as a wrong number, which realistic or repeated figures
    // might hide.
    c.credit_limit = 1;
    c.payment_terms_days = 2;
    c.total_so_value = 3;
    c.total_delivered_value = 4;
    c.total_invoiced_value = 5;
    c.total_paid_ar = 6;
    c.total_credit_notes = 7;
    c.bucket_0_30 = 8;
    c.bucket_31_60 = 9;
    c.bucket_over_60 = 10;
    c.overdue_ar = 11;
    c.outstanding_ar = 12;
    c.excess_over_orders = 13;
    // The copy differs in name alone, so each column total is twice the field's value: column E
    // holds 3 in both rows and totals 6.
    b2b::CustomerCreditSummary c2 = c;
    c2.customer_name = "=Khách 2";
    b2b::SupplierApSummary a;
    a.name = "Anh Tư";
    // A company name of blanks must count as missing, so the sheet falls back to the supplier's
    // own name. The copy below has a real company name, which then wins over "Anh Tư".
    a.company_name = "  ";
    a.payment_terms = " 30 ngày ";
    a.po_count = 1;
    a.open_po_count = 2;
    a.total_po_value = 3;
    a.total_received_value = 4;
    a.total_paid_ap = 5;
    a.total_vendor_credits = 6;
    a.bucket_0_30 = 7;
    a.bucket_31_60 = 8;
    a.bucket_over_60 = 9;
    a.overdue_ap = 10;
    a.outstanding_ap = 11;
    a.credit_balance = 12;  // the ledger never has both; the sheet writes what it is given
    b2b::SupplierApSummary a2 = a;
    a2.company_name = " Công ty Hưng Thịnh ";
    const std::vector<b2b::CustomerCreditSummary> ar = {c, c2};
    const std::vector<b2b::SupplierApSummary> ap = {a, a2};
    ASSERT_TRUE(write_ar_ap_aging_xlsx(test::company_with_bank(), ar, ap, dir / "cn.xlsx"));
    const auto book = read_xlsx_book(dir / "cn.xlsx");
    ASSERT_EQ(book.sheet_names(), (std::vector<std::string>{"CongNoPhaiThu_AR", "CongNoPhaiTra_AP"}));

    const auto& s = book.sheet("CongNoPhaiThu_AR");
    EXPECT_EQ(s.pane_top_left, "A10");
    EXPECT_EQ(s.print_titles, "CongNoPhaiThu_AR!$9:$9");
    EXPECT_EQ(s.text("A5"), "BÁO CÁO TUỔI NỢ PHẢI THU KHÁCH HÀNG (AR AGING)");
    EXPECT_EQ(s.text("A6"), "Ngày chốt sổ: 30/04/2025  |  Số khách hàng: 2");
    EXPECT_TRUE(s.merged("A1:O1"));
    EXPECT_EQ(s.text("B9"), "Khách hàng");
    EXPECT_EQ(s.text("O9"), "Dư hoàn trả");
    EXPECT_EQ(s.text("B10"), "Công ty Ánh Dương");
    EXPECT_EQ(s.text("B11"), "=Khách 2");
    // Columns C..O hold the fields 1..13 in the order of the sheet.
    for (int col = 2; col <= 14; ++col) {
        // Column index 2 is C and must hold 1, index 14 is O and must hold 13. The values run one
        // behind the index because A and B hold the row number and the name.
        const std::string ref = std::string(1, static_cast<char>('A' + col)) + "10";
        EXPECT_EQ(s.number(ref), col - 1) << ref;
    }
    EXPECT_TRUE(book.style_of(s, "N10").bold);
    EXPECT_EQ(s.text("A12"), "TỔNG CỘNG AR:");
    // The label covers the credit limit and the payment days in C and D, so these two get no
    // total. The sums start at E.
    EXPECT_TRUE(s.merged("A12:D12"));
    EXPECT_EQ(s.formula("E12"), "=SUM(E10:E11)");
    EXPECT_EQ(s.number("E12"), 6);
    EXPECT_EQ(s.formula("O12"), "=SUM(O10:O11)");
    EXPECT_EQ(s.number("O12"), 26);
    EXPECT_EQ(s.text("A14"), "Ngày 30 tháng 04 năm 2025");
    EXPECT_EQ(s.text("A15"), "KẾ TOÁN CÔNG NỢ");

    const auto& p = book.sheet("CongNoPhaiTra_AP");
    EXPECT_EQ(p.text("A6"), "Ngày chốt sổ: 30/04/2025  |  Số nhà cung cấp: 2");
    EXPECT_TRUE(p.merged("A1:O1"));
    EXPECT_EQ(p.text("N9"), "Còn phải trả");
    EXPECT_EQ(p.text("O9"), "Dư có NCC");
    EXPECT_EQ(p.text("B10"), "Anh Tư");  // no company name
    EXPECT_EQ(p.text("B11"), "Công ty Hưng Thịnh");
    EXPECT_EQ(p.text("C10"), "30 ngày");
    // The supplier sheet starts its numbers one column later, since C holds the payment terms as
    // text. D must therefore hold 1 and O must hold 12.
    for (int col = 3; col <= 14; ++col) {
        const std::string ref = std::string(1, static_cast<char>('A' + col)) + "10";
        EXPECT_EQ(p.number(ref), col - 2) << ref;
    }
    EXPECT_EQ(p.text("A12"), "TỔNG CỘNG AP:");
    // The label reaches E here, covering the two order counts, so the money totals start at F. N
    // gives 2 x 11 = 22 and O gives 2 x 12 = 24.
    EXPECT_TRUE(p.merged("A12:E12"));
    EXPECT_EQ(p.formula("F12"), "=SUM(F10:F11)");
    EXPECT_EQ(p.formula("N12"), "=SUM(N10:N11)");
    EXPECT_EQ(p.number("N12"), 22);
    EXPECT_EQ(p.formula("O12"), "=SUM(O10:O11)");
    EXPECT_EQ(p.number("O12"), 24);
    EXPECT_EQ(p.text("A15"), "KẾ TOÁN THANH TOÁN");
}

// Both sheets are written even when neither list has entries. Each shows its message in row 10 and
// its total in row 11, as a plain 0 without a formula.
TEST(ExcelFinanceReports, EmptyAgingSheets) {
    test::TestClock clock;
    test::ScratchDir dir;
    ASSERT_TRUE(write_ar_ap_aging_xlsx(CompanySettings{}, {}, {}, dir / "cn.xlsx"));
    const auto book = read_xlsx_book(dir / "cn.xlsx");
    const auto& s = book.sheet("CongNoPhaiThu_AR");
    EXPECT_EQ(s.text("A10"), "Không có dữ liệu công nợ phải thu.");
    EXPECT_TRUE(s.merged("A10:O10"));
    EXPECT_EQ(s.text("A11"), "TỔNG CỘNG AR:");
    EXPECT_EQ(s.number("N11"), 0);
    EXPECT_EQ(s.formula("N11"), "");
    EXPECT_EQ(s.text("A13"), "Ngày 07 tháng 03 năm 2025");
    const auto& p = book.sheet("CongNoPhaiTra_AP");
    EXPECT_EQ(p.text("A10"), "Không có dữ liệu công nợ phải trả NCC.");
    EXPECT_EQ(p.text("A11"), "TỔNG CỘNG AP:");
}

// Makes an order line without a line discount: the net price equals the unit price. The cast cuts
// a fractional total toward zero instead of rounding it, so quantities and prices should give
// whole amounts, as they do in these tests.
SalesOrderItem so_line(std::int64_t id, std::optional<std::int64_t> catalog, std::string sku, double qty,
                       std::int64_t price, std::int32_t vat) {
    SalesOrderItem l;
    l.id = id;
    l.catalog_item_id = catalog;
    l.sku = std::move(sku);
    l.ordered_qty = qty;
    l.unit_price = price;
    l.net_unit_price = price;
    l.line_total = static_cast<std::int64_t>(qty * static_cast<double>(price));
    l.vat_percent = vat;
    return l;
}

// The order-line id, catalog id and SKU are the three keys by which a delivered line can find its
// order line. The cases choose them so that one key at a time can succeed.
DeliveryNoteItem dn_line(std::int64_t so_item, std::optional<std::int64_t> catalog, std::string sku, double delivered,
                         double returned, std::int64_t cost) {
    DeliveryNoteItem l;
    l.so_item_id = so_item;
    l.catalog_item_id = catalog;
    l.sku = std::move(sku);
    l.delivered_qty = delivered;
    l.returned_qty = returned;
    l.actual_unit_cost = cost;
    return l;
}

// The code and customer name are padded with blanks, and the date uses the "T" form with a time.
// The sheet test thereby also covers trimming and the conversion to 05/03/2025.
b2b::DeliveryNoteBundle dn(std::int64_t id, std::int64_t so_id, std::string status,
                           std::vector<DeliveryNoteItem> items) {
    b2b::DeliveryNoteBundle n;
    n.note.id = id;
    n.note.so_id = so_id;
    n.note.dn_code = " DN-" + std::to_string(id) + " ";
    n.note.so_code = "SO-" + std::to_string(so_id);
    n.note.customer_name = " Công ty Minh Long ";
    n.note.delivery_date = "2025-03-05T08:00:00";
    n.note.status = std::move(status);
    n.items = std::move(items);
    return n;
}

// Tests the figures without a workbook, so a wrong fallback shows up here by case name before it
// is mixed into sheet totals.
TEST(ExcelFinanceReports, ProfitFiguresWithTheLineFallbacks) {
    b2b::SalesOrderBundle o1;
    o1.order.id = 1;
    o1.order.subtotal = 3000000;
    o1.items = {so_line(11, 5, "VAN-10", 10, 100000, 10), so_line(12, std::nullopt, "cb-8", 10, 200000, 8)};
    b2b::SalesOrderBundle o2;
    o2.order.id = 2;
    o2.order.subtotal = 500000;
    // The discount equals the subtotal, so the order's lines keep their list price of 500000 while
    // the customer owes nothing for them.
    o2.order.discount_amount = 500000;
    o2.items = {so_line(21, std::nullopt, "X", 1, 500000, 10)};
    const std::vector<b2b::SalesOrderBundle> orders = {o1, o2};
    struct Case {
        const char* name;
        b2b::DeliveryNoteBundle note;
        std::int64_t revenue, vat, cogs;
    };
    // Id 999 belongs to no order line and forces the next key to be tried. By id, 2 x 100000 gives
    // 200000, VAT at 10 % is 20000 and cost is 2 x 60000 = 120000. By SKU, 1 x 200000 at 8 % gives
    // 16000. A full return nets 2 - 2 = 0, so its cost goes as well. In the last case the keys
    // would fit a line of order 1, but the note belongs to order 9, so there is no revenue and
    // just the cost of 7.
    const std::vector<Case> cases = {
        {"by id", dn(1, 1, "delivered", {dn_line(11, {}, "", 2, 0, 60000)}), 200000, 20000, 120000},
        {"by catalog item in its own order", dn(2, 1, "delivered", {dn_line(999, 5, "", 1, 0, 0)}), 100000, 10000, 0},
        {"by SKU ignoring case", dn(3, 1, "delivered", {dn_line(999, 77, " CB-8 ", 1, 0, 0)}), 200000, 16000, 0},
        {"no line found: cost only", dn(4, 1, "delivered", {dn_line(999, {}, "NONE", 1, 0, 5)}), 0, 0, 5},
        {"fully discounted order", dn(5, 2, "delivered", {dn_line(21, {}, "", 1, 0, 300000)}), 0, 0, 300000},
        {"fully returned line adds nothing", dn(6, 1, "delivered", {dn_line(11, {}, "", 2, 2, 60000)}), 0, 0, 0},
        {"order not loaded", dn(7, 9, "delivered", {dn_line(999, 5, "VAN-10", 1, 0, 7)}), 0, 0, 7},
    };
    for (const auto& c : cases) {
        const ProfitSheetFigures f = profit_sheet_figures(c.note, orders);
        EXPECT_EQ(f.revenue, c.revenue) << c.name;
        EXPECT_EQ(f.vat, c.vat) << c.name;
        EXPECT_EQ(f.cogs, c.cogs) << c.name;
    }
}

TEST(ExcelFinanceReports, ProfitSheetRowsFormulasAndTotals) {
    test::TestClock clock;
    test::ScratchDir dir;
    b2b::SalesOrderBundle o1;
    o1.order.id = 1;
    o1.order.subtotal = 1000000;
    o1.items = {so_line(11, std::nullopt, "A", 10, 100000, 10)};
    b2b::SalesOrderBundle o2;
    o2.order.id = 2;
    o2.order.subtotal = 500000;
    o2.order.discount_amount = 500000;
    o2.items = {so_line(21, std::nullopt, "X", 1, 500000, 10)};
    auto invoiced = dn(1, 1, "invoiced", {dn_line(11, {}, "", 3, 0, 70000)});
    invoiced.note.einvoice_no = " 0000123 ";
    invoiced.note.einvoice_date = "2025-03-09";
    // This note has an invoice number but neither an invoice date nor the "invoiced" status. It
    // must still count as invoiced, and its cell shows the number without brackets.
    auto number_only = dn(4, 1, "delivered", {dn_line(11, {}, "", 1, 0, 0)});
    number_only.note.einvoice_no = "0000124";
    // The padded, upper-case pending status and the capitalised "Cancelled" must be recognised in
    // spite of their form. Either one let through would add a row and shift the total away from
    // row 13.
    const std::vector<b2b::DeliveryNoteBundle> notes = {
        invoiced,
        dn(2, 1, " PENDING_DISPATCH ", {dn_line(11, {}, "", 1, 0, 0)}),
        dn(3, 2, "delivered", {dn_line(21, {}, "", 1, 0, 300000)}),
        dn(5, 1, "Cancelled", {dn_line(11, {}, "", 1, 0, 0)}),
        number_only,
    };
    ASSERT_TRUE(write_profit_einvoice_xlsx(test::company_with_bank(), notes, std::vector{o1, o2}, "2025-03-01", "",
                                           dir / "lg.xlsx"));
    const auto book = read_xlsx_book(dir / "lg.xlsx");
    const auto& s = book.sheet("BaoCaoLaiLo_HDDT");
    EXPECT_EQ(s.pane_top_left, "A10");
    EXPECT_TRUE(s.merged("A1:L1"));
    EXPECT_EQ(s.text("A5"), "BÁO CÁO DOANH THU, GIÁ VỐN, LÃI GỘP & ĐỐI SOÁT HÓA ĐƠN ĐIỆN TỬ");
    EXPECT_EQ(s.text("A6"), "Kỳ báo cáo: Từ ngày 01/03/2025  |  Ngày lập: 07/03/2025");
    EXPECT_EQ(s.text("F9"), "Doanh thu thuần (chưa VAT)");
    EXPECT_EQ(s.text("L9"), "Số HĐĐT / Trạng thái");

    // Pending and cancelled notes are left out: three rows.
    EXPECT_EQ(s.text("B10"), "DN-1");
    EXPECT_EQ(s.text("C10"), "05/03/2025");
    EXPECT_EQ(s.text("D10"), "SO-1");
    EXPECT_EQ(s.text("E10"), "Công ty Minh Long");
    // Three units at 100000 give 300000, plus 30000 VAT. Cost is 3 x 70000 = 210000, so the profit
    // is 90000 and the margin 90000 / 300000 = 0.3. VAT enters column H but not the profit.
    EXPECT_EQ(s.number("F10"), 300000);
    EXPECT_EQ(s.number("G10"), 30000);
    EXPECT_EQ(s.formula("H10"), "=F10+G10");
    EXPECT_EQ(s.number("H10"), 330000);
    EXPECT_EQ(s.number("I10"), 210000);
    EXPECT_EQ(s.formula("J10"), "=F10-I10");
    EXPECT_EQ(s.number("J10"), 90000);
    // The condition avoids a division by zero. Row 11 depends on it: its revenue is 0 and its cost
    // 300000, so the margin reads 0 while the loss still shows in J.
    EXPECT_EQ(s.formula("K10"), "=IF(F10>0,J10/F10,0)");
    EXPECT_NEAR(s.number("K10"), 0.3, 1e-12);
    EXPECT_EQ(book.style_of(s, "K10").num_format, "0.0%");
    EXPECT_EQ(book.style_of(s, "K11").fill_color, "FFF8FAFC");
    EXPECT_EQ(s.text("L10"), "0000123 (09/03/2025)");
    EXPECT_EQ(s.text("B11"), "DN-3");
    EXPECT_EQ(s.number("F11"), 0);  // the order's discount takes everything
    EXPECT_EQ(s.number("J11"), -300000);
    EXPECT_EQ(s.number("K11"), 0);
    EXPECT_EQ(s.text("L11"), "Chưa xuất HĐĐT");
    EXPECT_EQ(s.text("L12"), "0000124");
    EXPECT_EQ(s.text("A13"), "TỔNG CỘNG KỲ BÁO CÁO:");
    EXPECT_TRUE(s.merged("A13:E13"));
    EXPECT_EQ(s.formula("F13"), "=SUM(F10:F12)");
    EXPECT_EQ(s.formula("J13"), "=SUM(J10:J12)");
    EXPECT_EQ(s.number("J13"), 90000 - 300000 + 100000);
    EXPECT_EQ(s.formula("K13"), "=IF(F13>0,J13/F13,0)");
    // The total margin is total profit over total revenue, -110000 / 400000 = -0.275. Averaging
    // the row margins 0.3, 0 and 1 would give a quite different, positive figure.
    EXPECT_NEAR(s.number("K13"), -110000.0 / 400000.0, 1e-12);
    EXPECT_EQ(book.style_of(s, "K13").fill_color, "FFF1F5F9");
    // Two of the three listed notes have an invoice number, DN-1 and DN-4. The notes filtered out
    // appear in neither count.
    EXPECT_EQ(s.text("L13"), "Đã xuất HĐĐT: 2/3");
    EXPECT_EQ(s.text("A16"), "NGƯỜI LẬP BÁO CÁO");

    // Without notes the message takes row 10 and the total row 11. The margin cell keeps its
    // formula even here, because its condition already yields 0 when the revenue is 0.
    ASSERT_TRUE(write_profit_einvoice_xlsx(CompanySettings{}, {}, {}, "", "", dir / "empty.xlsx"));
    const auto empty_book = read_xlsx_book(dir / "empty.xlsx");
    const auto& e = empty_book.sheet("BaoCaoLaiLo_HDDT");
    EXPECT_EQ(e.text("A10"), "Không có phiếu xuất kho hiệu lực trong kỳ báo cáo.");
    EXPECT_EQ(e.text("A11"), "TỔNG CỘNG KỲ BÁO CÁO:");
    EXPECT_EQ(e.number("F11"), 0);
    EXPECT_EQ(e.formula("K11"), "=IF(F11>0,J11/F11,0)");
    EXPECT_EQ(e.text("L11"), "Đã xuất HĐĐT: 0/0");
}

}  // namespace
}  // namespace zarem::excel
