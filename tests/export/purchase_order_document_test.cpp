// The purchase-order documents from the order's own lines: each line valued
// at what is still owed, the PDF data files against golden JSON, and the
// two workbooks read back (formulas, banner, totals and words).
#include <gtest/gtest.h>

#include "export/excel/excel_purchase_order.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "export/pdf/pdf_purchase_order.h"
#include "export/purchase_order_document.h"
#include "support/test_support.h"
#include "utils/vn_currency.h"

namespace zarem {
namespace {

using test::read_xlsx_book;

// Checks purchase-order documents from one set of inputs: the value of each line and of the order,
// the PDF data as JSON, and the workbooks written to disk and read back. The line helper takes
// quantities as ordered, received, rejected, and mixed_order combines three such lines into the
// sample that most tests copy and edit. The order form bills what is still owed, whereas the goods
// receipt made from the same lines bills what was received, so the two give different totals. Cell
// references follow from the number of lines and VAT rates, so changing the sample moves them.
PurchaseOrderItem line(std::string sku, std::string name, double ordered, double received, double rejected,
                       std::int64_t cost, std::int64_t stored_total, std::int32_t vat) {
    PurchaseOrderItem i;
    i.sku = std::move(sku);
    i.item_name = std::move(name);
    i.unit = "Cái";
    i.ordered_qty = ordered;
    i.received_qty = received;
    i.rejected_qty = rejected;
    i.unit_cost = cost;
    i.line_total = stored_total;
    i.vat_percent = vat;
    return i;
}

// The blanks around the name check trimming. Address, phone and font are left unset, and the
// golden JSON expects empty texts and the default font for them.
CompanySettings small_company() {
    CompanySettings s;
    s.name = " Công ty Ánh Dương ";
    s.tax_code = "0312345678";
    s.export_accent_color = "#1d4ed8";
    return s;
}

// Partly received and rejected, fully rejected, untouched.
PurchaseOrderDocumentInput mixed_order() {
    // The three lines are billed at 8 x 1.000, 0 and 3 x 2.500, which makes 15.500 before tax. VAT
    // is 800 at 10 % and 600 at 8 %, so the total is 16.900. These figures return in the payload
    // and workbook tests, so a new quantity, price or rate here means recalculating them there.
    PurchaseOrderDocumentInput in;
    in.settings = small_company();
    PurchaseOrder& po = in.purchase_order;
    po.id = 7;
    po.po_code = " PO-2025-001 ";
    po.status = "ordered";
    po.order_date = "2025-03-01";
    po.expected_date = "2025-03-10";
    po.ap_due_date = "2025-04-01";
    po.vendor_invoice_no = " HD-99 ";
    po.note = " Giao giờ hành chính ";
    // Differs from the supplier record's name on purpose: it shows up in the output just when the
    // record is removed.
    po.supplier_name = "Hùng Phát";
    Supplier s;
    s.name = " Nguyễn Hùng ";
    s.company_name = "Công ty TNHH Hùng Phát";
    s.tax_code = "0309999888";
    s.phone = "0903 000 111";
    s.email = "hp@example.vn";
    s.address = "5 Lê Lợi, Q.1";
    s.payment_terms = "Net 30";
    in.supplier = s;
    in.items = {line(" VAN-10 ", "Van điện từ DN25", 10, 6, 2, 1000, 0, 10),
                line("CB-8", "Cảm biến áp suất", 4, 0, 4, 500, 2000, 8),
                line("ONG-3", "Ống inox 3m", 3, 0, 0, 2500, 7500, 8)};
    return in;
}

TEST(PurchaseOrderDocument, LinesAreValuedByWhatIsStillOwed) {
    struct Case {
        const char* name;
        PurchaseOrderItem item;
        double effective;
        std::int64_t amount, vat;
    };
    // The billed quantity is the larger of received and ordered less rejected, and not below 0:
    // max(6, 10 - 2) = 8, and 12 when 12 came for 10 ordered. The stored total is used while that
    // quantity is still the ordered one, as 9500 and 9990 show; otherwise quantity times price
    // counts, 8 x 1000 and not the stored 10000. Amounts are rounded before VAT is taken: 2,5 x
    // 1001 = 2502,5 gives 2503, and 10 % of it 250.
    const Case cases[] = {
        {"untouched, stored total", line("A", "A", 10, 0, 0, 1000, 9500, 10), 10, 9500, 950},
        {"untouched, no stored total", line("A", "A", 2.5, 0, 0, 1001, 0, 10), 2.5, 2503, 250},
        {"partly received and rejected", line("A", "A", 10, 6, 2, 1000, 0, 10), 8, 8000, 800},
        {"partly received, stored total of the order", line("A", "A", 10, 6, 2, 1000, 10000, 10), 8, 8000, 800},
        {"over-received", line("A", "A", 10, 12, 0, 1000, 10000, 10), 12, 12000, 1200},
        {"received in full keeps the stored total", line("A", "A", 10, 10, 0, 1000, 9990, 10), 10, 9990, 999},
        {"fully rejected", line("A", "A", 4, 0, 4, 500, 2000, 8), 0, 0, 0},
        {"negative and NaN quantities count 0", line("A", "A", -3, std::nan(""), 0, 1000, 0, 10), 0, 0, 0},
        {"negative unit cost counts 0", line("A", "A", 2, 0, 0, -50, 0, 10), 2, 0, 0},
        {"VAT above 100 is clamped", line("A", "A", 1, 0, 0, 1000, 0, 150), 1, 1000, 1000},
        {"VAT below 1 gives none", line("A", "A", 1, 0, 0, 1000, 0, 0), 1, 1000, 0},
    };
    for (const auto& c : cases) {
        const PoDocumentLine v = value_po_document_line(c.item);
        // The quantity is a double that may carry a fraction, so it is compared with a small
        // tolerance; the money amounts are whole numbers and must match exactly.
        EXPECT_DOUBLE_EQ(v.effective_qty, c.effective) << c.name;
        EXPECT_EQ(v.amount, c.amount) << c.name;
        EXPECT_EQ(v.vat, c.vat) << c.name;
    }
}

TEST(PurchaseOrderDocument, GrandTotalRule) {
    PurchaseOrder po;
    po.total_amount = 1'234'000;
    // No valued lines and nothing received: the stored total.
    EXPECT_EQ(value_purchase_order_document(po, {}).grand_total, 1'234'000);
    // A line rejected in full is worth 0, but it shows that the order was acted on, so the stored
    // 1.234.000 must not come back in place of that 0.
    const std::vector<PurchaseOrderItem> rejected = {line("A", "A", 4, 0, 4, 500, 2000, 8)};
    // Touched: what the lines say, even 0.
    EXPECT_EQ(value_purchase_order_document(po, rejected).grand_total, 0);
    // With no lines the stored total would be used, and a negative one is raised to 0.
    po.total_amount = -5;
    EXPECT_EQ(value_purchase_order_document(po, {}).grand_total, 0);
    const auto mixed = mixed_order();
    const auto t = value_purchase_order_document(mixed.purchase_order, mixed.items);
    EXPECT_EQ(t.subtotal, 15'500);
    EXPECT_EQ(t.vat_total, 1'400);
    EXPECT_EQ(t.grand_total, 16'900);
    // The groups are ordered by rate. The fully rejected line shares the 8 % group with the pipes
    // and adds 0 to its 600.
    EXPECT_EQ(t.vat_groups, (PoVatGroups{{8, 600}, {10, 800}}));
}

TEST(PurchaseOrderDocument, VatGroupsSkipEmptyZeroRates) {
    // A group is skipped just when rate and amount are both 0. The 5 % group with amount 0 stays,
    // because a rate that was charged is still listed.
    const PoVatGroups groups{{0, 0}, {5, 0}, {8, 600}};
    // The iterator is the caller's place in the groups: each call moves it past the group it
    // returns, and the loop ends when the result is empty.
    auto pos = groups.cbegin();
    std::vector<std::pair<int, std::int64_t>> seen;
    while (auto g = next_po_pdf_vat_group(groups, pos)) seen.emplace_back(g->rate, g->amount);
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::int64_t>>{{5, 0}, {8, 600}}));
}

TEST(PurchaseOrderDocument, PlaceholdersAndNotes) {
    // A single hyphen or long dash stands for "no value", with or without blanks around it.
    for (const char* dash : {"-", " — ", "", "  "}) EXPECT_EQ(trim_dash_placeholder(dash), "") << dash;
    EXPECT_EQ(trim_dash_placeholder(" HD-1 "), "HD-1");
    // Two hyphens are not the placeholder and are kept as text.
    EXPECT_EQ(trim_dash_placeholder("--"), "--");
    // The first note is blank and must be passed over, and the second is trimmed; the third shows
    // that the search stops at the first note with content.
    std::vector<GoodsReceipt> receipts(3);
    receipts[0].note = "  ";
    receipts[1].note = " Thiếu 1 thùng ";
    receipts[2].note = "Khác";
    EXPECT_EQ(first_nonblank_grn_note(receipts), "Thiếu 1 thùng");
    // A view of the first receipt alone holds nothing but the blank note, so there is no result,
    // which is not the same as an empty text.
    EXPECT_EQ(first_nonblank_grn_note(std::span<const GoodsReceipt>(receipts).first(1)), std::nullopt);
}

TEST(PurchaseOrderPdfPayload, GoldenMixedOrder) {
    const auto p = pdf::build_purchase_order_payload(mixed_order(), "logo.png");
    // Compares the whole dump as text, so key order, indentation and number formats are fixed as
    // well as the values. The first line shows where qty_fmt comes from: 10 ordered, 6 received
    // and 2 rejected give 8, with the three figures spelled out in qty_detail, which stays empty
    // for the untouched line. The amount in words is spliced in from the shared function, so a
    // change of its wording does not break this test.
    EXPECT_EQ(pdf::dump_payload(pdf::to_json(p)), R"({
  "po_code": "PO-2025-001",
  "order_date": "01/03/2025",
  "expected_date": "10/03/2025",
  "ap_due_date": "01/04/2025",
  "sign_date_text": "Ngày 01 tháng 03 năm 2025",
  "is_draft": false,
  "is_cancelled": false,
  "vendor_invoice_no": "HD-99",
  "accent_color": "#1d4ed8",
  "font_family": "Segoe UI",
  "logo_file": "logo.png",
  "company": {
    "name": "Công ty Ánh Dương",
    "tax_code": "0312345678",
    "address": "",
    "phone": "",
    "fax": "",
    "email": "",
    "bank_account": ""
  },
  "supplier": {
    "name": "Nguyễn Hùng",
    "company_name": "Công ty TNHH Hùng Phát",
    "tax_code": "0309999888",
    "phone": "0903 000 111",
    "email": "hp@example.vn",
    "address": "5 Lê Lợi, Q.1",
    "payment_terms": "Net 30"
  },
  "items": [
    {
      "sku": "VAN-10",
      "item_name": "Van điện từ DN25",
      "unit": "Cái",
      "ordered_qty_fmt": "10",
      "qty_fmt": "8",
      "qty_detail": "Đặt 10\nĐã nhận 6\nTừ chối 2",
      "unit_cost_fmt": "1.000",
      "vat_percent": 10,
      "line_total_fmt": "8.000"
    },
    {
      "sku": "CB-8",
      "item_name": "Cảm biến áp suất",
      "unit": "Cái",
      "ordered_qty_fmt": "4",
      "qty_fmt": "0",
      "qty_detail": "Đặt 4\nTừ chối 4",
      "unit_cost_fmt": "500",
      "vat_percent": 8,
      "line_total_fmt": "0"
    },
    {
      "sku": "ONG-3",
      "item_name": "Ống inox 3m",
      "unit": "Cái",
      "ordered_qty_fmt": "3",
      "qty_fmt": "3",
      "qty_detail": "",
      "unit_cost_fmt": "2.500",
      "vat_percent": 8,
      "line_total_fmt": "7.500"
    }
  ],
  "subtotal_ex_vat_fmt": "15.500",
  "vat_breakdown": [
    {
      "rate": 8,
      "amount_fmt": "600"
    },
    {
      "rate": 10,
      "amount_fmt": "800"
    }
  ],
  "vat_amount": 1400,
  "vat_amount_fmt": "1.400",
  "total_amount_fmt": "16.900",
  "total_in_words": ")" + amount_in_vietnamese_words(16'900) + R"(",
  "tax_note": "",
  "note": "Giao giờ hành chính"
})");
}

TEST(PurchaseOrderPdfPayload, Cases) {
    struct Case {
        const char* name;
        // Edits a fresh copy of the mixed order, so a case states just what differs from it.
        std::function<void(PurchaseOrderDocumentInput&)> edit;
        std::function<void(const pdf::Json&)> check;
    };
    const Case cases[] = {
        {"no lines: the stored total, no VAT rows, the tax note",
         [](auto& in) {
             in.items.clear();
             // With no lines the PDF falls back on this stored total, while the subtotal stays 0
             // because it is the sum of the lines.
             in.purchase_order.total_amount = 1'234'000;
         },
         [](const pdf::Json& j) {
             EXPECT_TRUE(j["items"].empty());
             EXPECT_EQ(j["subtotal_ex_vat_fmt"], "0");
             EXPECT_TRUE(j["vat_breakdown"].empty());
             EXPECT_EQ(j["total_amount_fmt"], "1.234.000");
             EXPECT_EQ(j["total_in_words"], amount_in_vietnamese_words(1'234'000));
             EXPECT_EQ(j["tax_note"], std::string(pdf::kPurchaseOrderTaxNote));
         }},
        {"fully rejected: nothing owed",
         [](auto& in) {
             in.items = {line("CB-8", "Cảm biến", 4, 0, 4, 500, 2000, 8)};
             // 2.160 is the stored line total of 2.000 plus 8 %. The test expects 0, so the stored
             // order total must not be used once a line has been rejected.
             in.purchase_order.total_amount = 2'160;
         },
         [](const pdf::Json& j) {
             EXPECT_EQ(j["items"][0]["ordered_qty_fmt"], "4");
             EXPECT_EQ(j["items"][0]["line_total_fmt"], "0");
             EXPECT_EQ(j["vat_amount"], 0);
             EXPECT_EQ(j["total_amount_fmt"], "0");
         }},
        {"all VAT 0",
         [](auto& in) {
             for (auto& it : in.items) it.vat_percent = 0;
         },
         [](const pdf::Json& j) {
             EXPECT_EQ(j["vat_amount"], 0);
             // With each rate at 0 no VAT row is left, and the tax note appears in their place.
             EXPECT_TRUE(j["vat_breakdown"].empty());
             EXPECT_EQ(j["total_amount_fmt"], "15.500");
             EXPECT_EQ(j["tax_note"], std::string(pdf::kPurchaseOrderTaxNote));
         }},
        {"cancelled with blanks and capitals is no draft",
         [](auto& in) { in.purchase_order.status = "  Cancelled "; },
         [](const pdf::Json& j) {
             EXPECT_EQ(j["is_cancelled"], true);
             // Draft and cancelled are separate flags, and both are checked so that one status
             // cannot set the two together.
             EXPECT_EQ(j["is_draft"], false);
         }},
        {"draft", [](auto& in) { in.purchase_order.status = " DRAFT"; },
         [](const pdf::Json& j) {
             EXPECT_EQ(j["is_cancelled"], false);
             EXPECT_EQ(j["is_draft"], true);
         }},
        {"dash placeholders are empty",
         [](auto& in) {
             in.purchase_order.ap_due_date = " - ";
             in.purchase_order.vendor_invoice_no = "—";
             in.purchase_order.expected_date = "";
         },
         [](const pdf::Json& j) {
             EXPECT_EQ(j["ap_due_date"], "");
             EXPECT_EQ(j["vendor_invoice_no"], "");
             EXPECT_EQ(j["expected_date"], "");
         }},
        {"a company that only repeats the name in other letters is left out",
         [](auto& in) {
             // The names differ in case and outer blanks only, but the case difference includes
             // letters such as Ứ and Đ, so a plain ASCII comparison would see two names and print
             // both.
             in.supplier->name = "CÔNG TY ĐỨC AN";
             in.supplier->company_name = " Công ty Đức An ";
         },
         [](const pdf::Json& j) {
             EXPECT_EQ(j["supplier"]["name"], "CÔNG TY ĐỨC AN");
             EXPECT_EQ(j["supplier"]["company_name"], "");
         }},
        {"no supplier record: the order's supplier name",
         [](auto& in) { in.supplier.reset(); },
         [](const pdf::Json& j) {
             EXPECT_EQ(j["supplier"]["name"], "Hùng Phát");
             EXPECT_EQ(j["supplier"]["company_name"], "");
             EXPECT_EQ(j["supplier"]["tax_code"], "");
         }},
        {"a supplier known only by its company",
         [](auto& in) {
             // With both names blank the company moves up into the name field, and company_name is
             // emptied so that it is not printed twice.
             in.supplier->name = " ";
             in.purchase_order.supplier_name = "";
         },
         [](const pdf::Json& j) {
             EXPECT_EQ(j["supplier"]["name"], "Công ty TNHH Hùng Phát");
             EXPECT_EQ(j["supplier"]["company_name"], "");
         }},
        {"no name at all", [](auto& in) {
             in.supplier.reset();
             // With neither a record nor a name on the order, a long dash is printed and the field
             // is not left empty.
             in.purchase_order.supplier_name = "";
         },
         [](const pdf::Json& j) { EXPECT_EQ(j["supplier"]["name"], "—"); }},
    };
    for (const auto& c : cases) {
        // The checks run inside a lambda shared by no other case, so the trace adds the case name
        // to their failure messages.
        SCOPED_TRACE(c.name);
        auto in = mixed_order();
        c.edit(in);
        const pdf::Json j = pdf::to_json(pdf::build_purchase_order_payload(in, ""));
        c.check(j);
        // Goes through the top-level keys after each edit: a missing value must arrive as an empty
        // text, list or number and not as null.
        for (const auto& [key, value] : j.items()) EXPECT_FALSE(value.is_null()) << key;
    }
}

// Without receipt records the goods receipt is made from the order's lines, and what was received
// is what counts: 6 x 1.000 = 6.000 plus 600 VAT gives 6.600. The untouched third line is
// therefore worth 0 here, though the order form bills it at 7.500. Rejected goods are counted, 2 +
// 4 = 6, but not valued.
TEST(PoLinesGoodsReceiptPayload, GoldenWithoutReceiptRecords) {
    test::TestClock clock("2025-03-07 10:00:00");
    auto in = mixed_order();
    // The order's last change stands in for the receipt date, which the document then shows
    // without its time.
    in.purchase_order.updated_at = "2025-03-05 14:20:00";
    in.purchase_order.ap_due_date = "";
    const auto p = pdf::build_po_lines_goods_receipt_payload(in, "");
    // The raw string has the delimiter J because the signers' hints contain a closing bracket
    // followed by a quote, which would end a plain R"( string in the middle.
    EXPECT_EQ(pdf::dump_payload(pdf::to_json(p)), R"J({
  "grn_code": "GRN-PO-2025-001",
  "batch_code": "",
  "po_code": "PO-2025-001",
  "order_date": "01/03/2025",
  "receipt_date": "05/03/2025",
  "ap_due_date": "",
  "sign_date_text": "Ngày 05 tháng 03 năm 2025",
  "vendor_invoice_no": "HD-99",
  "accent_color": "#1d4ed8",
  "font_family": "Segoe UI",
  "logo_file": "",
  "company": {
    "name": "Công ty Ánh Dương",
    "tax_code": "0312345678",
    "address": "",
    "phone": "",
    "fax": "",
    "email": "",
    "bank_account": ""
  },
  "supplier": {
    "name": "Nguyễn Hùng",
    "company_name": "Công ty TNHH Hùng Phát",
    "tax_code": "0309999888",
    "phone": "0903 000 111",
    "email": "hp@example.vn",
    "address": "5 Lê Lợi, Q.1",
    "payment_terms": "Net 30"
  },
  "items": [
    {
      "sku": "VAN-10",
      "item_name": "Van điện từ DN25",
      "unit": "Cái",
      "ordered_qty_fmt": "10",
      "received_qty_fmt": "6",
      "rejected_qty_fmt": "2",
      "unit_cost_fmt": "1.000",
      "vat_percent": 10,
      "received_line_total_fmt": "6.000"
    },
    {
      "sku": "CB-8",
      "item_name": "Cảm biến áp suất",
      "unit": "Cái",
      "ordered_qty_fmt": "4",
      "received_qty_fmt": "0",
      "rejected_qty_fmt": "4",
      "unit_cost_fmt": "500",
      "vat_percent": 8,
      "received_line_total_fmt": "0"
    },
    {
      "sku": "ONG-3",
      "item_name": "Ống inox 3m",
      "unit": "Cái",
      "ordered_qty_fmt": "3",
      "received_qty_fmt": "0",
      "rejected_qty_fmt": "0",
      "unit_cost_fmt": "2.500",
      "vat_percent": 8,
      "received_line_total_fmt": "0"
    }
  ],
  "total_received_qty_fmt": "6",
  "total_rejected_qty_fmt": "6",
  "subtotal_ex_vat_fmt": "6.000",
  "vat_amount": 600,
  "vat_amount_fmt": "600",
  "landed_cost": 0,
  "landed_cost_fmt": "0",
  "landed_cost_lines": [],
  "wac_inventory_value_fmt": "6.000",
  "ap_payable_total_fmt": "6.600",
  "total_received_amount_fmt": "6.600",
  "total_in_words": ")J" + amount_in_vietnamese_words(6'600) + R"J(",
  "note": "Giao giờ hành chính",
  "doc_title": "PHIẾU NHẬP KHO / BIÊN BẢN KIỂM NHẬN HÀNG HÓA",
  "signers": [
    {
      "title": "NGƯỜI GIAO HÀNG",
      "hint": "(Ký, ghi rõ họ tên)"
    },
    {
      "title": "THỦ KHO KIỂM NHẬN",
      "hint": "(Ký, ghi rõ họ tên)"
    },
    {
      "title": "KẾ TOÁN / QUẢN LÝ",
      "hint": "(Ký, đóng dấu)"
    }
  ]
})J");
}

TEST(PoLinesGoodsReceiptPayload, ReceiptDateChain) {
    test::TestClock clock("2025-03-07 10:00:00");
    struct Case {
        const char* updated_at;
        const char* order_date;
        const char* receipt_date;
        const char* sign_line;
    };
    // The receipt date is the last change, then the order date, then the clock's today. A text of
    // blanks counts as missing, so it passes on to the next source. The signature line has to
    // follow the same choice.
    const Case cases[] = {
        {"2025-03-05 14:20:00", "2025-03-01", "05/03/2025", "Ngày 05 tháng 03 năm 2025"},
        {"  ", "2025-03-01", "01/03/2025", "Ngày 01 tháng 03 năm 2025"},
        {"", " ", "07/03/2025", "Ngày 07 tháng 03 năm 2025"},
    };
    for (const auto& c : cases) {
        auto in = mixed_order();
        in.purchase_order.updated_at = c.updated_at;
        in.purchase_order.order_date = c.order_date;
        const auto p = pdf::build_po_lines_goods_receipt_payload(in, "");
        EXPECT_EQ(p.receipt_date, c.receipt_date) << c.updated_at << "|" << c.order_date;
        EXPECT_EQ(p.sign_date_text, c.sign_line) << c.updated_at << "|" << c.order_date;
    }
}

// ---------------------------------------------------------------------------
// Workbooks

TEST(PurchaseOrderWorkbook, MixedOrderReadBack) {
    test::TestClock clock;
    test::ScratchDir dir;
    ASSERT_TRUE(excel::export_purchase_order_xlsx(mixed_order(), dir / "po.xlsx"));
    const auto book = read_xlsx_book(dir / "po.xlsx");
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"DonMuaHang"});
    const auto& s = book.sheet("DonMuaHang");
    // Its received, rejected and billed columns make the sheet too wide to
    // print upright at a readable size.
    EXPECT_EQ(s.orientation, "landscape");
    // Row 10 holds the table header, and this setting repeats it at the top of each printed page.
    EXPECT_EQ(s.print_titles, "DonMuaHang!$10:$10");
    EXPECT_EQ(s.text("A5"), "ĐƠN ĐẶT HÀNG (PURCHASE ORDER)");
    EXPECT_EQ(s.text("A6"),
              "Số PO: PO-2025-001 | Ngày đặt: 01/03/2025 | Dự kiến giao: 10/03/2025 | Hạn TT: 01/04/2025");
    EXPECT_EQ(s.text("A7"), "Nhà cung cấp: Nguyễn Hùng - Công ty TNHH Hùng Phát");
    EXPECT_EQ(s.text("A8"), "MST: 0309999888 | ĐT: 0903 000 111 | Email: hp@example.vn | Đ/C: 5 Lê Lợi, Q.1");
    EXPECT_EQ(s.text("A9"), "Điều khoản thanh toán: Net 30 | Số HĐ NCC: HD-99");
    // Goods were received: the received, rejected and billed quantities
    // stand beside the ordered one, and each amount is billed x price.
    const std::vector<std::string> headers = {"STT", "Mã SKU", "Tên hàng hóa / Quy cách", "ĐVT", "SL đặt",
                                              "SL đã nhận", "SL từ chối", "SL tính tiền", "Đơn giá nhập",
                                              "VAT (%)", "Thành tiền"};
    // One letter per column is enough for these eleven headers, A to K; past Z the reference would
    // have to be built in another way.
    for (std::size_t c = 0; c < headers.size(); ++c) {
        const std::string ref = std::string(1, static_cast<char>('A' + c)) + "10";
        EXPECT_EQ(s.text(ref), headers[c]) << ref;
    }

    EXPECT_EQ(s.text("B11"), "VAN-10");
    EXPECT_EQ(s.number("E11"), 10);
    EXPECT_EQ(s.number("F11"), 6);
    EXPECT_EQ(s.number("G11"), 2);
    // The cell holds the same rule as the billed quantity in the PDF data: max(0, 6, 10 - 2) = 8.
    // As a formula it follows when someone corrects a quantity in the sheet.
    EXPECT_EQ(s.formula("H11"), "=MAX(0,F11,E11-G11)");
    EXPECT_EQ(s.number("H11"), 8);
    EXPECT_EQ(s.number("I11"), 1000);
    EXPECT_EQ(s.number("J11"), 10);
    EXPECT_EQ(s.formula("K11"), "=ROUND(H11*I11,0)");
    EXPECT_EQ(s.number("K11"), 8000);
    // Everything rejected: nothing billed.
    EXPECT_EQ(s.number("H12"), 0);
    EXPECT_EQ(s.formula("K12"), "=ROUND(H12*I12,0)");
    EXPECT_EQ(s.number("K12"), 0);
    EXPECT_EQ(s.number("H13"), 3);
    EXPECT_EQ(s.formula("K13"), "=ROUND(H13*I13,0)");
    EXPECT_EQ(s.number("K13"), 7500);
    EXPECT_EQ(book.style_of(s, "E12").fill_color, "FFF8FAFC");

    EXPECT_EQ(s.text("A14"), "Tiền hàng chưa thuế:");
    EXPECT_TRUE(s.merged("A14:J14"));
    // The three lines fill rows 11 to 13, so the subtotal stands in row 14 and its range must
    // cover exactly those rows.
    EXPECT_EQ(s.formula("K14"), "=SUM(K11:K13)");
    EXPECT_EQ(s.number("K14"), 15500);
    // Each line's VAT in the hidden column L; one VAT row per rate, as the
    // PDF lists them, the rate in the VAT column.
    EXPECT_EQ(s.text("L10"), "Tiền thuế");
    // 8.000 x 10 / 100 = 800. VAT is rounded here per line, and the rows below add up the rounded
    // amounts.
    EXPECT_EQ(s.formula("L11"), "=ROUND(K11*J11/100,0)");
    EXPECT_EQ(s.number("L11"), 800);
    EXPECT_EQ(s.number("L12"), 0);
    EXPECT_EQ(s.number("L13"), 600);
    EXPECT_EQ(s.text("A15"), "Thuế GTGT đầu vào (VAT):");
    EXPECT_EQ(s.number("J15"), 8);
    // Adds the VAT of the lines whose rate equals the one in column J of this row: for 8 % that is
    // 0 + 600. The rows of the ranges are fixed with $, while the rate cell is this row's own.
    EXPECT_EQ(s.formula("K15"), "=SUMIF(J$11:J$13,J15,L$11:L$13)");
    EXPECT_EQ(s.number("K15"), 600);
    EXPECT_EQ(s.text("A16"), "Thuế GTGT đầu vào (VAT):");
    EXPECT_EQ(s.number("J16"), 10);
    EXPECT_EQ(s.number("K16"), 800);
    EXPECT_EQ(s.text("A17"), "TỔNG GIÁ TRỊ PO:");
    // The subtotal plus the VAT rows, 15.500 + 600 + 800 = 16.900. The range has to grow with the
    // number of rates.
    EXPECT_EQ(s.formula("K17"), "=K14+SUM(K15:K16)");
    EXPECT_EQ(s.number("K17"), 16900);
    EXPECT_EQ(s.text("A18"), "Bằng chữ: " + amount_in_vietnamese_words(16900));
    EXPECT_EQ(s.text("A20"), "Ghi chú đặt hàng:");
    EXPECT_EQ(s.text("A21"), "Giao giờ hành chính");
    EXPECT_EQ(s.text("A23"), "Ngày 01 tháng 03 năm 2025");
    EXPECT_EQ(s.text("A24"), "ĐẠI DIỆN NHÀ CUNG CẤP");
    EXPECT_EQ(s.text("A25"), "(Xác nhận đơn hàng, ký tên)");

    // Nothing received yet: the order as first sent, ordered x price.
    auto fresh = mixed_order();
    // Both quantities are cleared, because either one alone would be a sign of receipt or
    // rejection and this part is about the order before that.
    for (auto& it : fresh.items) it.received_qty = it.rejected_qty = 0;
    ASSERT_TRUE(excel::export_purchase_order_xlsx(fresh, dir / "po_moi.xlsx"));
    const auto fresh_book = read_xlsx_book(dir / "po_moi.xlsx");
    const auto& f = fresh_book.sheet("DonMuaHang");
    EXPECT_EQ(f.text("E10"), "SL đặt");
    EXPECT_EQ(f.text("F10"), "Đơn giá nhập");
    // Without the three extra quantity columns the amount moves from column K to H, and its
    // formula uses the ordered quantity directly, 10 x 1.000.
    EXPECT_EQ(f.text("H10"), "Thành tiền");
    EXPECT_EQ(f.formula("H11"), "=ROUND(E11*F11,0)");
    EXPECT_EQ(f.number("H11"), 10000);
}

TEST(PurchaseOrderWorkbook, ShapesOfTheTotals) {
    struct Case {
        const char* name;
        std::function<void(PurchaseOrderDocumentInput&)> edit;
        std::vector<std::pair<std::string, std::string>> texts;     // cell -> text
        std::vector<std::pair<std::string, std::string>> formulas;  // cell -> formula ("" for a plain number)
        std::vector<std::pair<std::string, double>> numbers;
    };
    // The draft banner takes row 10, so each later row is one lower: header 11, items 12 to 14,
    // total 18. Without lines the sheet totals 0 although 500.000 is stored, since the words must
    // agree with the cell; the table is then the narrow one with its amounts in column H. With no
    // VAT the single total row sums the lines itself.
    const Case cases[] = {
        {"draft: the banner moves the table down",
         [](auto& in) { in.purchase_order.status = " Draft "; },
         {{"A10", "BẢN NHÁP (DRAFT) — CHƯA XÁC NHẬN ĐẶT HÀNG CHÍNH THỨC"}, {"A11", "STT"}, {"B12", "VAN-10"},
          {"A18", "TỔNG GIÁ TRỊ PO:"}},
         {{"H12", "=MAX(0,F12,E12-G12)"}, {"K12", "=ROUND(H12*I12,0)"}, {"K15", "=SUM(K12:K14)"},
          {"K18", "=K15+SUM(K16:K17)"}},
         {{"K18", 16900}}},
        {"cancelled wins over draft",
         [](auto& in) { in.purchase_order.status = "CANCELLED"; },
         {{"A10", "CHỨNG TỪ ĐÃ HỦY (VOID) — ĐƠN ĐẶT HÀNG KHÔNG CÒN HIỆU LỰC"}, {"A11", "STT"}},
         {},
         {}},
        {"no lines: one total row with the number 0",
         [](auto& in) {
             in.items.clear();
             in.purchase_order.total_amount = 500'000;
         },
         {{"A11", "TỔNG GIÁ TRỊ PO:"}, {"A12", "Bằng chữ: " + amount_in_vietnamese_words(0)}},
         {{"H11", ""}},
         {{"H11", 0}}},
        {"all VAT 0: one total row",
         [](auto& in) {
             for (auto& it : in.items) it.vat_percent = 0;
         },
         {{"A14", "TỔNG GIÁ TRỊ PO:"}, {"A15", "Bằng chữ: " + amount_in_vietnamese_words(15500)}},
         {{"K14", "=SUM(K11:K13)"}},
         {{"K14", 15500}}},
        {"dash placeholders leave the header values out",
         [](auto& in) {
             in.purchase_order.ap_due_date = "—";
             in.purchase_order.vendor_invoice_no = "-";
         },
         {{"A6", "Số PO: PO-2025-001 | Ngày đặt: 01/03/2025 | Dự kiến giao: 10/03/2025"},
          {"A9", "Điều khoản thanh toán: Net 30"}},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the same file name can be used again without meeting the
        // file of the case before.
        test::ScratchDir dir;
        auto in = mixed_order();
        c.edit(in);
        ASSERT_TRUE(excel::export_purchase_order_xlsx(in, dir / "po.xlsx"));
        const auto book = read_xlsx_book(dir / "po.xlsx");
        const auto& s = book.sheet("DonMuaHang");
        for (const auto& [ref, text] : c.texts) EXPECT_EQ(s.text(ref), text) << ref;
        for (const auto& [ref, formula] : c.formulas) EXPECT_EQ(s.formula(ref), formula) << ref;
        for (const auto& [ref, number] : c.numbers) EXPECT_EQ(s.number(ref), number) << ref;
    }
}

// Printed, a cancelled order carries its mark at the head of every page;
// a draft or a live order has none there.
TEST(PurchaseOrderWorkbook, CancelledOrderPrintsItsMarkOnEveryPage) {
    struct Case {
        const char* status;
        bool mark;
    };
    // The draft has a banner in the sheet but must not have the cancelled mark in its page header,
    // so it is tested beside the live order.
    for (const Case c : {Case{"cancelled", true}, Case{"draft", false}, Case{"ordered", false}}) {
        SCOPED_TRACE(c.status);
        test::ScratchDir dir;
        auto in = mixed_order();
        in.purchase_order.status = c.status;
        ASSERT_TRUE(excel::export_purchase_order_xlsx(in, dir / "po.xlsx"));
        const auto book = read_xlsx_book(dir / "po.xlsx");
        const auto& s = book.sheet("DonMuaHang");
        // Looks for the text inside the header because a header string in a workbook can also hold
        // codes for position and font. The comparison yields a bool that must equal the expected
        // flag in both directions.
        EXPECT_EQ(s.odd_header.find("CHỨNG TỪ ĐÃ HỦY (VOID) — ĐƠN ĐẶT HÀNG KHÔNG CÒN HIỆU LỰC") != std::string::npos,
                  c.mark)
            << s.odd_header;
    }
}

TEST(PurchaseOrderWorkbook, VatIsRoundedLineByLineAsInThePdf) {
    // Two lines of 15 đ at 10 %: 2 đ of VAT each line by line, as the PDF's
    // 34 đ; rounded once for the rate it would be 3 đ and the total 33 đ.
    test::ScratchDir dir;
    PurchaseOrderDocumentInput in;
    in.purchase_order.po_code = "PO-1";
    // Nothing is received or rejected, so the narrow table is used. The items stand in rows 11 and
    // 12, the subtotal in 13, VAT in 14 and the total in 15.
    in.items = {line("A", "A", 1, 0, 0, 15, 0, 10), line("B", "B", 1, 0, 0, 15, 0, 10)};
    ASSERT_TRUE(excel::export_purchase_order_xlsx(in, dir / "po.xlsx"));
    const auto book_s = read_xlsx_book(dir / "po.xlsx");
    const auto& s = book_s.sheet("DonMuaHang");
    EXPECT_EQ(s.number("H14"), 4);
    EXPECT_EQ(s.number("H15"), 34);
    EXPECT_EQ(s.text("A16"), "Bằng chữ: " + amount_in_vietnamese_words(34));
    // Ties the workbook to the PDF data from the same input, so neither can change its rounding
    // alone.
    EXPECT_EQ(pdf::build_purchase_order_payload(in, "").total_amount_fmt, "34");
}

TEST(PoLinesGoodsReceiptWorkbook, SumsVatAndWords) {
    test::TestClock clock("2025-03-07 10:00:00");
    test::ScratchDir dir;
    auto in = mixed_order();
    in.purchase_order.updated_at = "2025-03-05 14:20:00";
    // A fourth line, received in full, at the 8 % rate: 2 x 1.250 = 2.500 and 200 VAT. Without it
    // the lines at 8 % would have received nothing, and two rates would not meet in one VAT sum.
    in.items.push_back(line("BOM-1", "Bơm", 2, 2, 0, 1250, 0, 8));
    ASSERT_TRUE(excel::export_po_lines_goods_receipt_xlsx(in, dir / "grn.xlsx"));
    const auto book = read_xlsx_book(dir / "grn.xlsx");
    ASSERT_EQ(book.sheet_names(), std::vector<std::string>{"PhieuNhapKho"});
    const auto& s = book.sheet("PhieuNhapKho");
    EXPECT_EQ(s.orientation, "portrait");
    EXPECT_EQ(s.print_titles, "PhieuNhapKho!$10:$10");
    EXPECT_EQ(s.text("A5"), "PHIẾU NHẬP KHO / BIÊN BẢN KIỂM NHẬN HÀNG HÓA");
    EXPECT_EQ(s.text("A6"),
              "Số phiếu: GRN-PO-2025-001 | Ngày kiểm nhận: 05/03/2025 | Theo PO: PO-2025-001 | "
              "Ngày đặt PO: 01/03/2025 | Số HĐ NCC: HD-99");
    EXPECT_EQ(s.text("A9"), "Chứng từ tham chiếu: PO-2025-001 | Số hóa đơn NCC: HD-99 | Điều khoản thanh toán: Net 30");
    EXPECT_EQ(s.text("I10"), "VAT (%)");
    EXPECT_EQ(s.text("J10"), "Thành tiền thực nhập");
    EXPECT_EQ(s.number("F11"), 6);
    EXPECT_EQ(s.number("G11"), 2);
    EXPECT_EQ(s.number("I11"), 10);
    // Received times price, not the billed quantity of the order form: row 11 gives 6 x 1.000 here
    // and 8.000 there.
    EXPECT_EQ(s.formula("J11"), "=ROUND(F11*H11,0)");
    EXPECT_EQ(s.number("J11"), 6000);
    EXPECT_EQ(s.number("J14"), 2500);
    // Each line's VAT in the hidden column K, a formula of its value and rate.
    EXPECT_EQ(s.text("K10"), "Tiền thuế");
    EXPECT_EQ(s.formula("K11"), "=ROUND(J11*I11/100,0)");
    EXPECT_EQ(s.number("K11"), 600);
    EXPECT_EQ(s.number("K14"), 200);
    // Totals: the quantities on a row of their own, then the received
    // value, its VAT and what is owed.
    EXPECT_EQ(s.text("A15"), "Tổng số lượng:");
    EXPECT_TRUE(s.merged("A15:D15"));
    EXPECT_EQ(s.formula("E15"), "=SUM(E11:E14)");
    EXPECT_EQ(s.formula("F15"), "=SUM(F11:F14)");
    EXPECT_EQ(s.formula("G15"), "=SUM(G11:G14)");
    EXPECT_EQ(s.number("G15"), 6);
    // The quantity row must leave the amount column empty, or the received value would seem to be
    // stated twice.
    EXPECT_EQ(s.formula("J15"), "");
    EXPECT_EQ(s.text("A16"), "TỔNG TIỀN HÀNG THỰC NHẬP (TK 156 - CHƯA VAT):");
    EXPECT_TRUE(s.merged("A16:I16"));
    EXPECT_EQ(s.formula("J16"), "=SUM(J11:J14)");
    EXPECT_EQ(s.number("J16"), 8500);
    EXPECT_EQ(s.text("A17"), "Thuế GTGT đầu vào (TK 133):");
    // One VAT row for both rates, unlike the order form with its row per rate: 600 + 200 = 800.
    EXPECT_EQ(s.formula("J17"), "=SUM(K11:K14)");
    EXPECT_EQ(s.number("J17"), 800);
    EXPECT_EQ(s.text("A18"), "TỔNG THANH TOÁN NCC (TK 331 - GỒM VAT):");
    // 8.500 + 800 = 9.300, the sum the words below have to spell out.
    EXPECT_EQ(s.formula("J18"), "=J16+J17");
    EXPECT_EQ(s.number("J18"), 9300);
    EXPECT_EQ(s.text("A19"), "Bằng chữ: " + amount_in_vietnamese_words(9300));
    EXPECT_EQ(s.text("A21"), "Ghi chú kiểm nhận:");
    EXPECT_EQ(s.text("A24"), "Ngày 05 tháng 03 năm 2025");
    EXPECT_EQ(s.text("A25"), "NGƯỜI GIAO HÀNG");
}

TEST(PoLinesGoodsReceiptWorkbook, WithoutVatOrLines) {
    test::ScratchDir dir;
    auto in = mixed_order();
    // Without VAT the three money rows shrink to a single total directly under the quantities.
    for (auto& it : in.items) it.vat_percent = 0;
    ASSERT_TRUE(excel::export_po_lines_goods_receipt_xlsx(in, dir / "a.xlsx"));
    const auto book_a = read_xlsx_book(dir / "a.xlsx");
    const auto& a = book_a.sheet("PhieuNhapKho");
    EXPECT_EQ(a.text("A14"), "Tổng số lượng:");
    EXPECT_EQ(a.text("A15"), "TỔNG CỘNG THỰC NHẬP:");
    // Only the first line was received, so the total is 6 x 1.000.
    EXPECT_EQ(a.number("J15"), 6000);
    EXPECT_EQ(a.text("A16"), "Bằng chữ: " + amount_in_vietnamese_words(6000));

    in.items.clear();
    ASSERT_TRUE(excel::export_po_lines_goods_receipt_xlsx(in, dir / "b.xlsx"));
    const auto book_b = read_xlsx_book(dir / "b.xlsx");
    const auto& b = book_b.sheet("PhieuNhapKho");
    EXPECT_EQ(b.text("A11"), "Tổng số lượng:");
    EXPECT_EQ(b.text("A12"), "TỔNG CỘNG THỰC NHẬP:");
    // With no item rows there is no range to sum, so the totals must be plain zeros; a SUM here
    // would cover the header or the total row itself.
    for (const char* ref : {"E11", "F11", "G11", "J12"}) {
        EXPECT_EQ(b.formula(ref), "") << ref;
        EXPECT_EQ(b.number(ref), 0) << ref;
    }
}

TEST(PurchaseOrderWorkbook, UserTextStaysText) {
    test::ScratchDir dir;
    auto in = mixed_order();
    // Text that starts with "=" would be run as a formula if it were written as one. Both the item
    // name and the note are user input and must come back as the same characters.
    in.items[0].item_name = "=HYPERLINK(\"http://x\")";
    in.purchase_order.note = "=1+1";
    ASSERT_TRUE(excel::export_purchase_order_xlsx(in, dir / "po.xlsx"));
    const auto book_s = read_xlsx_book(dir / "po.xlsx");
    const auto& s = book_s.sheet("DonMuaHang");
    // Both checks are needed: the cell has no formula, and its text is still complete with the
    // leading "=".
    EXPECT_EQ(s.formula("C11"), "");
    EXPECT_EQ(s.text("C11"), "=HYPERLINK(\"http://x\")");
    EXPECT_EQ(s.text("A21"), "=1+1");
    EXPECT_EQ(s.formula("A21"), "");
}

TEST(PurchaseOrderWorkbook, AFailedSaveLeavesNoFile) {
    test::ScratchDir dir;
    // The target is a folder: the rename cannot replace it.
    std::filesystem::create_directories(dir / "po.xlsx");
    // The export has to report the failure to its caller, not just leave the target alone.
    EXPECT_FALSE(excel::export_purchase_order_xlsx(mixed_order(), dir / "po.xlsx"));
    // The folder is the one entry left, so the file written before the rename has been removed as
    // well.
    EXPECT_EQ(dir.files(), std::vector<std::string>{"po.xlsx"});
    EXPECT_TRUE(std::filesystem::is_directory(dir / "po.xlsx"));
}

}  // namespace
}  // namespace zarem
