// The goods-receipt workbook of one batch read back: header values, line
// matching, the 156 / 133 / 331 formulas and the words of the supplier total.
#include <gtest/gtest.h>

#include "export/excel/excel_goods_receipt.h"
#include "export/pdf/pdf_goods_receipt.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "support/test_support.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::excel {
namespace {

using test::read_xlsx_book;

PurchaseOrderItem po_item(std::int64_t id, std::string sku, std::string name, double qty, std::int64_t cost,
                          std::int32_t vat) {
    PurchaseOrderItem i;
    i.id = id;
    i.sku = std::move(sku);
    i.item_name = std::move(name);
    i.unit = "Bộ";
    i.ordered_qty = qty;
    i.unit_cost = cost;
    i.vat_percent = vat;
    return i;
}

GoodsReceiptLineSnapshot received(std::int64_t po_item_id, double qty, double rejected, std::int64_t cost = 0) {
    GoodsReceiptLineSnapshot l;
    l.po_item_id = po_item_id;
    l.received_qty = qty;
    l.rejected_qty = rejected;
    l.unit_cost = cost;
    return l;
}

GoodsReceiptBatchInput two_rate_batch() {
    GoodsReceiptBatchInput in;
    in.settings = test::company_with_bank();
    Supplier s;
    s.name = "Nguyễn Hùng";
    s.company_name = "Công ty TNHH Thiết bị Hùng Phát";
    s.tax_code = "0309999888";
    s.phone = "0903 000 111";
    s.payment_terms = "Net 30";
    in.supplier = s;
    in.purchase_order.po_code = " PO-20250301-002 ";
    in.purchase_order.supplier_name = "Hùng Phát";
    in.purchase_order.order_date = "2025-03-01";
    in.purchase_order.vendor_invoice_no = "HD-7788";
    in.items = {po_item(1, "VAN-10", "Van điện từ DN25", 10, 1250000, 10),
                po_item(2, "CB-8", "Cảm biến áp suất", 4, 875000, 8)};
    in.batch_code = "DOT-1";
    in.receipt_date = "2025-03-05";
    in.landed_cost = 300000;
    GoodsReceipt r;
    r.grn_code = "";
    r.note = " Hàng đủ, 1 van móp vỏ ";
    r.lines = {received(1, 9, 1), received(2, 4, 0)};
    in.receipts = {r};
    return in;
}

TEST(ExcelGoodsReceipt, TwoRatesReadBack) {
    test::TestClock clock;
    test::ScratchDir dir;
    ASSERT_TRUE(export_grn_batch_xlsx(two_rate_batch(), dir / "grn.xlsx"));
    const auto book = read_xlsx_book(dir / "grn.xlsx");
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"PhieuNhapKho"});
    const auto& s = book.sheet("PhieuNhapKho");

    EXPECT_EQ(s.orientation, "landscape");
    EXPECT_EQ(s.pane_top_left, "A11");
    EXPECT_EQ(s.print_titles, "PhieuNhapKho!$10:$10");
    EXPECT_EQ(s.odd_footer, "&CTrang &P / &N");
    EXPECT_EQ(s.text("A5"), "PHIẾU NHẬP KHO / BIÊN BẢN KIỂM NHẬN HÀNG HÓA");
    EXPECT_EQ(s.text("A6"),
              "Số phiếu: GRN-PO-20250301-002-DOT-1 | Lô / Đợt nhập: DOT-1 | Ngày kiểm nhận: 05/03/2025 | "
              "Theo PO: PO-20250301-002 | Ngày đặt PO: 01/03/2025 | Số HĐ NCC: HD-7788");
    EXPECT_EQ(s.text("A7"), "Nhà cung cấp: Nguyễn Hùng - Công ty TNHH Thiết bị Hùng Phát");
    EXPECT_EQ(s.text("A8"), "MST: 0309999888 | ĐT: 0903 000 111");
    EXPECT_EQ(s.text("A9"),
              "Chứng từ PO gốc: PO-20250301-002 | Mã lô / Đợt nhập: DOT-1 | Số hóa đơn NCC: HD-7788 | "
              "Điều khoản thanh toán: Net 30");
    EXPECT_EQ(s.text("J10"), "Thành tiền thực nhập");
    EXPECT_NEAR(s.col_widths.at(3), 32, 0.72);

    // Lines: quantities from the receipt, costs and VAT from the order.
    EXPECT_EQ(s.text("B11"), "VAN-10");
    EXPECT_EQ(s.text("C11"), "Van điện từ DN25");
    EXPECT_EQ(s.text("D11"), "Bộ");
    EXPECT_EQ(s.number("E11"), 10);
    EXPECT_EQ(s.number("F11"), 9);
    EXPECT_EQ(s.number("G11"), 1);
    EXPECT_EQ(s.number("H11"), 1250000);
    EXPECT_EQ(s.number("I11"), 10);
    EXPECT_EQ(s.formula("J11"), "=ROUND(F11*H11,0)");
    EXPECT_EQ(s.formula("J12"), "=ROUND(F12*H12,0)");
    EXPECT_EQ(book.style_of(s, "F12").fill_color, "FFF8FAFC");  // the second line is banded
    EXPECT_TRUE(book.style_of(s, "F11").bold);

    // The quantity sums on a row of their own, then the money rows, each
    // holding the one figure its label names.
    EXPECT_EQ(s.text("A13"), "Tổng số lượng:");
    EXPECT_TRUE(s.merged("A13:D13"));
    EXPECT_EQ(s.formula("E13"), "=SUM(E11:E12)");
    EXPECT_EQ(s.formula("F13"), "=SUM(F11:F12)");
    EXPECT_EQ(s.formula("G13"), "=SUM(G11:G12)");
    EXPECT_EQ(s.formula("J13"), "");
    EXPECT_EQ(s.text("A14"), "Tiền hàng thực nhập (chưa VAT):");
    EXPECT_TRUE(s.merged("A14:I14"));
    EXPECT_EQ(s.formula("J14"), "=SUM(J11:J12)");
    EXPECT_EQ(s.number("J14"), 14750000);
    EXPECT_EQ(s.number("J15"), 300000);
    EXPECT_TRUE(s.merged("A15:I15"));
    EXPECT_EQ(s.formula("J16"), "=J14+J15");
    EXPECT_EQ(s.number("J16"), 15050000);
    // Each line's VAT in the hidden column K, the total adds them up.
    EXPECT_EQ(s.text("K10"), "Tiền thuế");
    EXPECT_EQ(s.formula("K11"), "=ROUND(J11*I11/100,0)");
    EXPECT_EQ(s.number("K11"), 1125000);
    EXPECT_EQ(s.formula("K12"), "=ROUND(J12*I12/100,0)");
    EXPECT_EQ(s.number("K12"), 280000);
    EXPECT_EQ(s.formula("J17"), "=SUM(K11:K12)");
    EXPECT_EQ(s.number("J17"), 280000 + 1125000);
    EXPECT_EQ(s.formula("J18"), "=J14+J17");
    EXPECT_EQ(s.number("J18"), 16155000);
    EXPECT_EQ(s.text("A18"), "TỔNG THANH TOÁN NCC (TK 331: Tiền hàng + VAT):");
    EXPECT_EQ(s.text("A19"), "Bằng chữ (TK 331): " + amount_in_vietnamese_words(16155000));

    EXPECT_EQ(s.text("A21"), "Ghi chú kiểm nhận đợt nhập:");
    EXPECT_EQ(s.text("A22"), "Hàng đủ, 1 van móp vỏ");
    EXPECT_EQ(s.text("A24"), "Ngày 05 tháng 03 năm 2025");
    EXPECT_EQ(s.text("A25"), "NGƯỜI GIAO HÀNG");
    EXPECT_EQ(s.text("D25"), "THỦ KHO KIỂM NHẬN");
    EXPECT_EQ(s.text("H25"), "KẾ TOÁN / QUẢN LÝ");
}

TEST(ExcelGoodsReceipt, VatIsRoundedLineByLineAsInThePdf) {
    // Two lines of 15 đ at 10 %: 2 đ of VAT each rounded line by line, as the
    // stored receipt and the PDF have it; rounded once for the rate it would
    // be 3 đ and the supplier total 1 đ short.
    test::ScratchDir dir;
    GoodsReceiptBatchInput in;
    in.purchase_order.po_code = "PO-1";
    in.items = {po_item(1, "A", "A", 1, 15, 10), po_item(2, "B", "B", 1, 15, 10)};
    GoodsReceipt r;
    r.lines = {received(1, 1, 0), received(2, 1, 0)};
    in.receipts = {r};
    ASSERT_TRUE(export_grn_batch_xlsx(in, dir / "g.xlsx"));
    const auto book = read_xlsx_book(dir / "g.xlsx");
    const auto& s = book.sheet("PhieuNhapKho");
    EXPECT_EQ(s.formula("J17"), "=SUM(K11:K12)");
    EXPECT_EQ(s.number("J17"), 4);
    EXPECT_EQ(s.number("J18"), 34);
    EXPECT_EQ(s.text("A19"), "Bằng chữ (TK 331): " + amount_in_vietnamese_words(34));

    pdf::GoodsReceiptPdfInput pdf_in;
    pdf_in.purchase_order = in.purchase_order;
    pdf_in.items = in.items;
    pdf_in.receipts = in.receipts;
    const auto payload = pdf::build_goods_receipt_payload(pdf_in, "");
    EXPECT_EQ(payload.vat_amount, 4);
    EXPECT_EQ(payload.ap_payable_total_fmt, "34");
}

TEST(ExcelGoodsReceipt, LinesWithoutItemsAndFromStoredJson) {
    test::ScratchDir dir;
    GoodsReceiptBatchInput in;
    in.purchase_order.po_code = "PO-2";
    in.purchase_order.order_date = "2025-02-01";
    in.items = {po_item(5, "MATCH-1", "Theo SKU", 3, 100, 8)};
    GoodsReceipt from_json;
    from_json.grn_code = "GRN-OWN-1";
    from_json.lines_json =
        R"([{"po_item_id":99,"sku":" match-1 ","item_name":"","unit":"","received_qty":2,"rejected_qty":0,"unit_cost":0,"line_value":0},
            {"po_item_id":77,"sku":"","item_name":"Hàng lạ","unit":"","received_qty":1.5,"rejected_qty":-2,"unit_cost":40,"line_value":0}])";
    GoodsReceipt broken;
    broken.lines_json = "{not json";
    in.receipts = {from_json, broken};
    ASSERT_TRUE(export_grn_batch_xlsx(in, dir / "g.xlsx"));
    const auto book = read_xlsx_book(dir / "g.xlsx");
    const auto& s = book.sheet("PhieuNhapKho");
    EXPECT_NE(s.text("A6").find("Số phiếu: GRN-OWN-1"), std::string::npos);
    // Matched by SKU in another case: the item's name, unit, cost and VAT.
    EXPECT_EQ(s.text("B11"), "match-1");
    EXPECT_EQ(s.text("C11"), "Theo SKU");
    EXPECT_EQ(s.text("D11"), "Bộ");
    EXPECT_EQ(s.number("H11"), 100);
    EXPECT_EQ(s.number("I11"), 8);
    // No item and no SKU: "Cái", ordered = accepted + rejected (negative read as 0), VAT 0.
    EXPECT_EQ(s.text("C12"), "Hàng lạ");
    EXPECT_EQ(s.text("D12"), "Cái");
    EXPECT_EQ(s.number("E12"), 1.5);
    EXPECT_EQ(s.number("G12"), 0);
    EXPECT_EQ(s.number("I12"), 0);
    EXPECT_EQ(s.text("A14"), "Tiền hàng thực nhập (chưa VAT):");  // the unreadable JSON adds nothing
    EXPECT_EQ(s.formula("J17"), "=SUM(K11:K12)");
    EXPECT_EQ(s.number("K12"), 0);
    EXPECT_EQ(s.number("J14"), 260);
    // The order date when neither a date nor the order's last change is given.
    EXPECT_NE(s.text("A6").find("Ngày kiểm nhận: 01/02/2025"), std::string::npos);
}

TEST(ExcelGoodsReceipt, EmptyBatchKeepsTheAccountFormulas) {
    test::ScratchDir dir;
    GoodsReceiptBatchInput in;
    in.purchase_order.po_code = "PO-3";
    in.batch_code = " grn-77 ";
    in.landed_cost = -5;
    ASSERT_TRUE(export_grn_batch_xlsx(in, dir / "g.xlsx"));
    const auto book = read_xlsx_book(dir / "g.xlsx");
    const auto& s = book.sheet("PhieuNhapKho");
    // A batch code that reads as a receipt code becomes it; the batch shown is empty.
    EXPECT_EQ(s.text("A6"), "Số phiếu: grn-77 | Theo PO: PO-3");
    EXPECT_EQ(s.text("A11"), "Tổng số lượng:");
    EXPECT_EQ(s.text("A12"), "Tiền hàng thực nhập (chưa VAT):");
    for (const char* ref : {"E11", "F11", "G11", "J12", "J13", "J15"}) {
        EXPECT_EQ(s.formula(ref), "") << ref;
        EXPECT_EQ(s.number(ref), 0) << ref;
    }
    EXPECT_EQ(s.formula("J14"), "=J12+J13");
    EXPECT_EQ(s.formula("J16"), "=J12+J15");
    EXPECT_EQ(s.text("A17"), "Bằng chữ (TK 331): Không đồng chẵn.");
    EXPECT_EQ(s.text("A19"), "Ngày ..... tháng ..... năm .........");  // no note block, no date
}

TEST(ExcelGoodsReceipt, ZonedStampIsDatedInLocalTime) {
    // 17:30 UTC on the 6th is 00:30 on the 7th in Vietnam.
    test::TestClock clock("2025-03-10 09:00:00");
    test::ScratchDir dir;
    GoodsReceiptBatchInput in = two_rate_batch();
    in.receipt_date = "";
    in.purchase_order.updated_at = "2025-03-06T17:30:00Z";
    ASSERT_TRUE(export_grn_batch_xlsx(in, dir / "g.xlsx"));
    const auto book = read_xlsx_book(dir / "g.xlsx");
    const auto& s = book.sheet("PhieuNhapKho");
    EXPECT_NE(s.text("A6").find("Ngày kiểm nhận: 07/03/2025"), std::string::npos) << s.text("A6");
    EXPECT_EQ(s.text("A24"), "Ngày 07 tháng 03 năm 2025");
}

// The receipt of a whole order received in two batches, in both formats:
// an item that came in both batches is ordered once (the ordered column
// adds up to the order's 43, not 63), every line names its batch, and each
// batch's landed cost is listed, 0 included. A batch received without a
// batch code is named by its place, never by its receipt code.
TEST(ExcelGoodsReceipt, WholeOrderOfTwoBatchesCountsWhatWasOrderedOnce) {
    test::TestClock clock;
    test::ScratchDir dir;
    struct Case {
        std::string name;
        std::string code_1, code_2;  // the receipts' batch codes
        std::string name_1, name_2;  // as printed
    };
    const Case cases[] = {
        {"coded", "DOT-1", "DOT-2", "DOT-1", "DOT-2"},
        {"no batch codes", "", " ", "DOT-1", "DOT-2"},
        {"own names", "LOT-A", "lot-b", "LOT-A", "lot-b"},
        {"one coded, one not", "", "D2", "DOT-1", "D2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GoodsReceiptBatchInput in = two_rate_batch();
        in.items = {po_item(1, "VAN-10", "Van điện từ DN25", 20, 1250000, 10),
                    po_item(2, "CB-8", "Cảm biến áp suất", 23, 875000, 8)};
        in.batch_code.clear();
        in.landed_cost = 0;
        GoodsReceipt first;
        first.grn_code = "GRN-PO-20250301-002-1";
        first.batch_code = c.code_1;
        first.landed_cost = 200'000;
        first.lines = {received(1, 10, 0)};
        GoodsReceipt second = first;
        second.grn_code = "GRN-PO-20250301-002-2";
        second.batch_code = c.code_2;
        second.landed_cost = 0;
        second.lines = {received(1, 10, 0), received(2, 23, 0)};
        in.receipts = {first, second};
        in.document_code = "GRN-PO-20250301-002 (2 đợt)";
        // The batches as the order's receipts group them: by batch code,
        // else by receipt code.
        const auto key = [](const GoodsReceipt& r) {
            return trim_text(r.batch_code).empty() ? r.grn_code : trim_text(r.batch_code);
        };
        in.batches = {{key(first), 200'000}, {key(second), 0}};

        // The PDF's lines and totals.
        const auto p = pdf::build_goods_receipt_payload(in, "");
        ASSERT_EQ(p.items.size(), 3u);
        EXPECT_EQ(p.items[0].ordered_qty_fmt, "20");
        EXPECT_EQ(p.items[1].ordered_qty_fmt, "—");  // the same item's second batch
        EXPECT_EQ(p.items[2].ordered_qty_fmt, "23");
        EXPECT_EQ(p.items[0].batch_label, c.name_1);
        EXPECT_EQ(p.items[1].batch_label, c.name_2);
        EXPECT_EQ(p.items[2].batch_label, c.name_2);
        EXPECT_EQ(p.batch_code, c.name_1 + ", " + c.name_2);
        ASSERT_EQ(p.landed_cost_lines.size(), 2u);
        EXPECT_EQ(p.landed_cost_lines[0], std::make_pair(c.name_1, std::string("200.000")));
        EXPECT_EQ(p.landed_cost_lines[1], std::make_pair(c.name_2, std::string("0")));
        EXPECT_EQ(p.landed_cost_fmt, "200.000");
        for (const auto& it : p.items)
            for (const auto& grn : {first.grn_code, second.grn_code}) EXPECT_NE(it.batch_label, grn);

        // The workbook's.
        const std::filesystem::path out = dir / "nhap_ca_don.xlsx";
        ASSERT_TRUE(export_grn_batch_xlsx(in, out));
        const auto book = read_xlsx_book(out);
        const auto& s = book.sheet("PhieuNhapKho");
        EXPECT_EQ(s.number("E11"), 20);
        EXPECT_TRUE(!s.has("E12") || s.text("E12").empty()) << "the second batch's line counts the order again";
        EXPECT_EQ(s.number("E13"), 23);
        EXPECT_EQ(s.formula("E14"), "=SUM(E11:E13)");
        EXPECT_EQ(s.number("E14"), 43);
        EXPECT_EQ(s.text("C11"), "Van điện từ DN25\nĐợt " + c.name_1);
        EXPECT_EQ(s.text("C12"), "Van điện từ DN25\nĐợt " + c.name_2);
        EXPECT_EQ(s.text("C13"), "Cảm biến áp suất\nĐợt " + c.name_2);
        std::string all;
        for (const auto& [ref, cell] : s.cells) all += cell.value + "\n";
        EXPECT_NE(all.find("— Đợt " + c.name_1 + ":"), std::string::npos) << all;
        EXPECT_NE(all.find("— Đợt " + c.name_2 + ":"), std::string::npos) << all;
        EXPECT_NE(all.find("Lô / Đợt nhập: " + c.name_1 + ", " + c.name_2), std::string::npos) << all;
    }
}

}  // namespace
}  // namespace zarem::excel
