// The data files of the three documents: golden JSON for one small fixture
// each (key order, "" never null), and the business rules of each document
// as tables of cases.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/pdf/pdf_ar_statement.h"
#include "export/pdf/pdf_goods_receipt.h"
#include "export/pdf/pdf_payment_voucher.h"
#include "export/pdf_samples_test.h"
#include "db/catalog.h"
#include "support/test_support.h"
#include "utils/vn_currency.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;
using namespace test::pdf_samples;

// ---- golden payloads ------------------------------------------------------------

class PdfPayloadGolden : public ::testing::Test {
protected:
    // Directory for the builder call that takes a root path. Of the three goldens only ArStatement
    // passes it on; the other two builders take no directory.
    test::TempDataDir data_;
    // Pins today for as long as the fixture lives. ArStatement prints it as statement_date
    // 07/03/2025 and in the signing line, while the voucher and receipt goldens get their dates
    // from their own input.
    test::TestClock clock_{"2025-03-07 10:00:00"};
};

// The whole JSON text is compared, so a moved key, a renamed key or a changed indent fails just as
// a wrong value does. Blank inputs such as the partner address must come out as "" and the key
// must stay.
TEST_F(PdfPayloadGolden, PaymentVoucher) {
    // The second row has no reference code, so it is dropped, and its 5 đ is not counted as
    // settled either: 15.500.000 less the printed 10.000.000 leaves unallocated_amount at 5500000.
    // The spaces around SO-1 are trimmed.
    const std::vector<ExportPaymentAllocation> allocations = {{"so", " SO-1 ", 10'000'000}, {"po", "", 5}};
    const auto payload =
        pdf::build_payment_voucher_payload(company(), receipt_payment(), " 0301234567 ", "", allocations, "logo.png");
    // Amounts appear mostly as formatted text, but unallocated_amount is also written as a bare
    // number next to its _fmt twin. Both have to change together when the allocations above
    // change.
    EXPECT_EQ(pdf::dump_payload(pdf::to_json(payload)), R"J({
  "voucher_title": "PHIẾU THU TIỀN (RECEIPT VOUCHER)",
  "voucher_code": "PT-42",
  "partner_section_title": "ĐƠN VỊ NỘP TIỀN (KHÁCH HÀNG)",
  "amount_label": "TỔNG SỐ TIỀN THU",
  "left_signature_title": "NGƯỜI NỘP TIỀN",
  "payment_date": "05/03/2025",
  "sign_date_text": "Ngày 05 tháng 03 năm 2025",
  "ref_code": "SO-20250301-007",
  "partner_name": "Công ty CP Xây dựng Hòa Bình",
  "partner_tax_code": "0301234567",
  "partner_address": "",
  "method_label": "Chuyển khoản",
  "bank_ref": "FT25064123456",
  "confirmed_by": "Trần Thị Kế Toán",
  "description": "Thu tiền thanh toán đơn hàng / công nợ SO-20250301-007",
  "amount_fmt": "15.500.000",
  "amount_in_words": "Mười lăm triệu năm trăm nghìn đồng chẵn.",
  "note": "Khách chuyển khoản đợt 2",
  "is_voided": false,
  "void_reason": "",
  "allocations": [
    {
      "ref_type_label": "Đơn hàng bán (SO)",
      "ref_code": "SO-1",
      "allocated_amount_fmt": "10.000.000"
    }
  ],
  "unallocated_amount": 5500000,
  "unallocated_amount_fmt": "5.500.000",
  "accent_color": "#1d4ed8",
  "font_family": "Segoe UI",
  "logo_file": "logo.png",
  "company": {
    "name": "Công ty TNHH Thiết bị Ánh Dương",
    "tax_code": "0312345678",
    "address": "12 Nguyễn Huệ, Phường Bến Nghé, Quận 1, TP. Hồ Chí Minh",
    "phone": "028 3822 1234",
    "fax": "",
    "email": "ketoan@anhduong.vn",
    "bank_account": "CN Sài Gòn"
  }
})J");
}

TEST_F(PdfPayloadGolden, GoodsReceipt) {
    pdf::GoodsReceiptPdfInput in;
    in.settings = company();
    in.purchase_order.po_code = "PO-7";
    in.purchase_order.order_date = "2025-02-28";
    in.purchase_order.supplier_name = "Minh Phát";
    // Arguments run id, SKU, name, unit, ordered quantity, unit cost, VAT percent. The id 11 is
    // what the first receipt line points to in order to borrow the name, unit, cost and VAT it
    // leaves blank.
    in.items = {po_item(11, "A-1", "Ống nhựa PVC", "Cây", 10, 50'000, 10)};
    GoodsReceipt r;
    r.grn_code = "GRN-7-1";
    r.note = " Hàng đủ ";
    r.lines = {grn_line(11, "", "", "", 8, 2, 0, 0), grn_line(99, "", "Phụ kiện", "", 1, 0, 1'000, 0)};
    in.receipts = {r};
    in.receipt_date = "2025-03-06";
    // A negative landed cost counts as 0, so wac_inventory_value_fmt stays at the 401.000 subtotal
    // instead of falling below it.
    in.landed_cost = -5;
    const auto payload = pdf::build_goods_receipt_payload(in, "");
    EXPECT_EQ(pdf::dump_payload(pdf::to_json(payload)), R"J({
  "grn_code": "GRN-7-1",
  "batch_code": "",
  "po_code": "PO-7",
  "order_date": "28/02/2025",
  "receipt_date": "06/03/2025",
  "ap_due_date": "",
  "sign_date_text": "Ngày 06 tháng 03 năm 2025",
  "vendor_invoice_no": "",
  "accent_color": "#1d4ed8",
  "font_family": "Segoe UI",
  "logo_file": "",
  "company": {
    "name": "Công ty TNHH Thiết bị Ánh Dương",
    "tax_code": "0312345678",
    "address": "12 Nguyễn Huệ, Phường Bến Nghé, Quận 1, TP. Hồ Chí Minh",
    "phone": "028 3822 1234",
    "fax": "",
    "email": "ketoan@anhduong.vn",
    "bank_account": "CN Sài Gòn"
  },
  "supplier": {
    "name": "Minh Phát",
    "company_name": "",
    "tax_code": "",
    "phone": "",
    "email": "",
    "address": "",
    "payment_terms": ""
  },
  "items": [
    {
      "sku": "A-1",
      "item_name": "Ống nhựa PVC",
      "unit": "Cây",
      "ordered_qty_fmt": "10",
      "received_qty_fmt": "8",
      "rejected_qty_fmt": "2",
      "unit_cost_fmt": "50.000",
      "vat_percent": 10,
      "received_line_total_fmt": "400.000"
    },
    {
      "sku": "",
      "item_name": "Phụ kiện",
      "unit": "Cái",
      "ordered_qty_fmt": "1",
      "received_qty_fmt": "1",
      "rejected_qty_fmt": "0",
      "unit_cost_fmt": "1.000",
      "vat_percent": 0,
      "received_line_total_fmt": "1.000"
    }
  ],
  "total_received_qty_fmt": "9",
  "total_rejected_qty_fmt": "2",
  "subtotal_ex_vat_fmt": "401.000",
  "vat_amount": 40000,
  "vat_amount_fmt": "40.000",
  "landed_cost": 0,
  "landed_cost_fmt": "0",
  "landed_cost_lines": [],
  "wac_inventory_value_fmt": "401.000",
  "ap_payable_total_fmt": "441.000",
  "total_received_amount_fmt": "441.000",
  "total_in_words": "Bốn trăm bốn mươi mốt nghìn đồng chẵn.",
  "note": "Hàng đủ",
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

// A customer who has paid too much. The balance of -200.000 prints as a debt of 0 and as an
// advance of 200.000, so no amount owed is shown below zero. The balance table then has to lead
// from the order rows to that same 0.
TEST_F(PdfPayloadGolden, ArStatement) {
    pdf::ArStatementPdfInput in;
    in.settings = company();
    // With the BIN blank the golden expects an empty bank_name, while the account number, holder
    // and note still make up the bank summary line.
    in.settings.bank_bin = "";
    in.customer.id = 5;
    in.customer.name = " Anh Tuấn ";
    in.customer.tax_code = "";
    in.customer.payment_terms_days = 0;
    in.summary.total_delivered_value = 1'000'000;
    in.summary.total_paid_ar = 1'200'000;
    in.summary.outstanding_ar = -200'000;
    in.summary.total_so_value = 1'000'000;
    // This order drives order_balance_lines. It is worth 1.000.000 against 1.200.000 paid and
    // 100.000 credited, so it prints 0 remaining and -300.000 overpaid. Reaching the -200.000
    // balance takes +100.000 not tied to an order, and adding back the 200.000 advance ends at 0.
    in.orders = {sales_order(3, "SO-3", "", "delivered", "2025-02-01", 1'000'000, 1'200'000, 5, 5)};
    PaymentRecord pay;
    // The voucher code is built from the direction and this id, giving PT-4, the same prefix a
    // receipt voucher gets.
    pay.id = 4;
    pay.direction = "ar";
    pay.amount = 1'200'000;
    pay.payment_date = "2025-02-02";
    pay.method = "cash";
    pay.note = "Thu tại quầy";
    in.payments = {pay};
    RmaTicket t;
    t.rma_code = "RMA-1";
    // Lower case on purpose: the ticket still finds order SO-3 and puts 100.000 in its credit
    // column, while the credit note row prints the code as it was typed. The summary's credit
    // total stays 0, because it is not added up from the ticket rows.
    t.so_code = "so-3";
    t.note = "Trả lại 1 hộp";
    t.credit_note_amount = 100'000;
    t.created_at = "2025-02-03T03:00:00Z";
    in.rma_tickets = {t};
    // Stands in for the bank services and records each request, so the test can tell that no QR
    // was asked for, not merely that none was printed.
    RecordingBankServices bank;
    const auto payload = pdf::build_ar_statement_payload(in, data_.root(), "", bank.services());
    EXPECT_EQ(pdf::dump_payload(pdf::to_json(payload)), R"J({
  "statement_code": "CN-KH-5",
  "statement_date": "07/03/2025",
  "sign_date_text": "Ngày 07 tháng 03 năm 2025",
  "owner_sales_name": "",
  "show_payment_qr": false,
  "accent_color": "#1d4ed8",
  "font_family": "Segoe UI",
  "logo_file": "",
  "company": {
    "name": "Công ty TNHH Thiết bị Ánh Dương",
    "tax_code": "0312345678",
    "address": "12 Nguyễn Huệ, Phường Bến Nghé, Quận 1, TP. Hồ Chí Minh",
    "phone": "028 3822 1234",
    "fax": "",
    "email": "ketoan@anhduong.vn",
    "bank_account": "CN Sài Gòn"
  },
  "customer": {
    "name": "Anh Tuấn",
    "company_name": "",
    "tax_code": "",
    "phone": "",
    "address": ""
  },
  "summary": {
    "credit_limit_fmt": "0",
    "payment_terms_label": "Thanh toán ngay / Theo đơn hàng",
    "total_delivered_value_fmt": "1.000.000",
    "total_paid_ar_fmt": "1.200.000",
    "total_credit_notes_fmt": "0",
    "outstanding_ar_fmt": "0",
    "outstanding_in_words": "Không đồng chẵn.",
    "undelivered_so_backlog_fmt": "0",
    "customer_advance_credit_fmt": "200.000",
    "overdue_ar": 0,
    "overdue_ar_fmt": "0",
    "open_so_count": 0,
    "balance_adjustments": [
      {
        "label": "Dư có khách hàng (tiền ứng trước):",
        "amount_fmt": "200.000"
      }
    ]
  },
  "aging": {
    "bucket_0_30_fmt": "0",
    "bucket_31_60_fmt": "0",
    "bucket_over_60_fmt": "0"
  },
  "orders": [
    {
      "so_code": "SO-3",
      "created_date": "01/02/2025",
      "customer_po_no": "",
      "status_label": "Đã giao đủ",
      "delivery_progress": "5/5",
      "delivered_amount_fmt": "1.000.000",
      "total_amount_fmt": "1.000.000",
      "paid_amount_fmt": "1.200.000",
      "credit_amount_fmt": "100.000",
      "remaining_amount_fmt": "0"
    }
  ],
  "payments": [
    {
      "payment_date": "02/02/2025",
      "voucher_code": "PT-4",
      "ref_code": "",
      "method_label": "Tiền mặt",
      "reference_note": "Thu tại quầy",
      "amount_fmt": "1.200.000"
    }
  ],
  "credit_notes": [
    {
      "rma_code": "RMA-1",
      "ticket_date": "03/02/2025",
      "so_code": "so-3",
      "item_summary": "Trả lại 1 hộp",
      "amount_fmt": "100.000"
    }
  ],
  "order_balance_lines": [
    {
      "label": "Cộng còn nợ theo đơn hàng:",
      "amount_fmt": "0"
    },
    {
      "label": "Trả thừa trên đơn hàng (ứng trước, trừ vào dư nợ):",
      "amount_fmt": "-300.000"
    },
    {
      "label": "Phát sinh chưa gắn đơn hàng trong bảng:",
      "amount_fmt": "100.000"
    },
    {
      "label": "Dư có khách hàng (tiền ứng trước):",
      "amount_fmt": "200.000"
    },
    {
      "label": "DƯ NỢ PHẢI THU HIỆN TẠI:",
      "amount_fmt": "0"
    }
  ],
  "bank": {
    "bank_name": "",
    "account_no": "0123456789",
    "account_holder": "CONG TY ANH DUONG",
    "note": "CN Sài Gòn",
    "summary": "0123456789 (CONG TY ANH DUONG) — CN Sài Gòn",
    "qr_file": "",
    "qr_amount_fmt": "",
    "transfer_content": "TT CONG NO 5"
  }
})J");
    EXPECT_TRUE(bank.calls->empty()) << "no QR without a balance";
}

// ---- payment voucher rules ----------------------------------------------------

TEST(PdfPaymentVoucherPayload, TextsByDirection) {
    // The expected texts hold no dates; the fixed clock keeps the run independent of the real day
    // all the same.
    test::TestClock clock("2025-03-07 10:00:00");
    // Three inputs, then the four texts that depend on them. The number 42 in each code is the id
    // of receipt_payment(), so only the prefix varies with the direction.
    struct Case {
        const char* direction; const char* ref; const char* category;
        const char* code; const char* title; const char* left_signer; const char* description;
    };
    // Direction is matched after trimming and ignoring case, and a blank one is treated as a
    // receipt. Each direction has a wording with a reference or category and one without. An
    // expense is described by its category, so the reference X-1 does not show up in its text.
    const Case cases[] = {
        {" AR_REFUND ", "SO-9", "", "HT-42", "PHIẾU CHI HOÀN TIỀN KHÁCH HÀNG (REFUND VOUCHER)", "NGƯỜI NHẬN TIỀN",
         "Chi hoàn tiền thừa / trả hàng cho khách hàng (SO-9)"},
        {"ar_refund", "", "", "HT-42", "PHIẾU CHI HOÀN TIỀN KHÁCH HÀNG (REFUND VOUCHER)", "NGƯỜI NHẬN TIỀN",
         "Chi hoàn tiền cho khách hàng (AR Refund)"},
        {"ap", "PO-3", "", "PC-42", "PHIẾU CHI TIỀN (PAYMENT VOUCHER)", "NGƯỜI NHẬN TIỀN",
         "Chi thanh toán công nợ đơn mua hàng PO-3"},
        {"AP", "", "", "PC-42", "PHIẾU CHI TIỀN (PAYMENT VOUCHER)", "NGƯỜI NHẬN TIỀN",
         "Chi thanh toán công nợ nhà cung cấp (AP)"},
        {"expense", "X-1", " Điện nước ", "CP-42", "PHIẾU CHI PHÍ VẬN HÀNH (EXPENSE VOUCHER)", "NGƯỜI NHẬN TIỀN",
         "Chi phí vận hành (Điện nước)"},
        {"expense", "", "", "CP-42", "PHIẾU CHI PHÍ VẬN HÀNH (EXPENSE VOUCHER)", "NGƯỜI NHẬN TIỀN",
         "Chi phí vận hành doanh nghiệp"},
        {"ar", "", "", "PT-42", "PHIẾU THU TIỀN (RECEIPT VOUCHER)", "NGƯỜI NỘP TIỀN",
         "Thu tiền thanh toán công nợ khách hàng (AR)"},
        {"", "SO-1", "", "PT-42", "PHIẾU THU TIỀN (RECEIPT VOUCHER)", "NGƯỜI NỘP TIỀN",
         "Thu tiền thanh toán đơn hàng / công nợ SO-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + "/" + c.ref);
        // A fresh copy for each case, so that nothing set for one direction carries over to the
        // next.
        auto pay = receipt_payment();
        pay.direction = c.direction;
        pay.ref_code = c.ref;
        pay.expense_category = c.category;
        // The payment's own note must land in the note field alone. The description stays the
        // generated text even when a note exists.
        pay.note = "ghi chú riêng";
        const auto p = pdf::build_payment_voucher_payload(company(), pay, "", "", {}, "");
        EXPECT_EQ(p.voucher_code, c.code);
        EXPECT_EQ(p.voucher_title, c.title);
        EXPECT_EQ(p.left_signature_title, c.left_signer);
        EXPECT_EQ(p.description, c.description);
        EXPECT_EQ(p.note, "ghi chú riêng");
    }
}

// Covers amounts, dates, partner and status that are blank or out of range. None of them may stop
// the voucher from being built: each one has a printable substitute.
TEST(PdfPaymentVoucherPayload, FallbacksForBadValues) {
    test::TestClock clock("2025-03-07 10:00:00");
    // The first line and status are inputs, the rest expected output. Date and signing text are
    // separate columns because they fall back differently: a missing date prints today, but leaves
    // the signing line dotted for filling in by hand.
    struct Case {
        const char* name; std::int64_t amount; const char* payment_date; const char* created_at; const char* partner;
        const char* status;
        const char* amount_fmt; const char* words; const char* date; const char* sign; const char* partner_out; bool voided;
    };
    // 18:00 UTC on 6 March is already 7 March in Vietnam (UTC+7), hence 07/03/2025 for created_at.
    // That is also the clock's today, so the filled-in signing line is what shows that created_at
    // was used. In words, 0 and 1.000 end in "chẵn" but 100 does not.
    const Case cases[] = {
        {"negative amount", -5, "2025-03-01", "", "", "posted", "0", "Không đồng chẵn.", "01/03/2025",
         "Ngày 01 tháng 03 năm 2025", "—", false},
        {"blank dates: today, hand-filled signature", 100, " ", "  ", "  ", " VOIDED ", "100", "Một trăm đồng.",
         "07/03/2025", "Ngày ..... tháng ..... năm .........", "—", true},
        {"created_at stands in", 1000, "", "2025-03-06T18:00:00Z", "Cty A", "", "1.000", "Một nghìn đồng chẵn.",
         "07/03/2025", "Ngày 07 tháng 03 năm 2025", "Cty A", false},
        {"a date that is no date passes through", 0, "tháng 3", "", "B", "posted", "0", "Không đồng chẵn.", "tháng 3",
         "Ngày ..... tháng ..... năm .........", "B", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from scratch rather than from receipt_payment(), so fields that a case leaves
        // blank are not covered up by the sample's values.
        PaymentRecord pay;
        pay.id = 1;
        pay.amount = c.amount;
        pay.payment_date = c.payment_date;
        pay.created_at = c.created_at;
        pay.partner_name = c.partner;
        pay.status = c.status;
        const auto p = pdf::build_payment_voucher_payload(company(), pay, "", "", {}, "");
        EXPECT_EQ(p.amount_fmt, c.amount_fmt);
        EXPECT_EQ(p.amount_in_words, c.words);
        EXPECT_EQ(p.payment_date, c.date);
        EXPECT_EQ(p.sign_date_text, c.sign);
        EXPECT_EQ(p.partner_name, c.partner_out);
        EXPECT_EQ(p.is_voided, c.voided);
    }
}

// A row is printed only if it has a reference code and a positive amount. Of the six rows the
// blank code, the 0 and the -7 are dropped, and the remaining three keep their input order.
TEST(PdfPaymentVoucherPayload, AllocationLines) {
    const std::vector<ExportPaymentAllocation> lines = {
        {" SO ", "SO-1", 1}, {"purchase_order", " PO-2 ", 2'000}, {"invoice", "HD-3", 3}, {"so", " ", 100},
        {"so", "SO-4", 0},   {"so", "SO-5", -7},
    };
    const auto p = pdf::build_payment_voucher_payload(company(), receipt_payment(), "", "", lines, "");
    // Has to be an ASSERT: the checks below index the vector, which would be undefined behaviour
    // if rows were missing.
    ASSERT_EQ(p.allocations.size(), 3u);
    EXPECT_EQ(p.allocations[0].ref_type_label, "Đơn hàng bán (SO)");
    EXPECT_EQ(p.allocations[1].ref_type_label, "Đơn mua hàng (PO)");
    EXPECT_EQ(p.allocations[1].ref_code, "PO-2");
    EXPECT_EQ(p.allocations[1].allocated_amount_fmt, "2.000");
    // A type that is neither a sales nor a purchase order, here "invoice", is kept under a general
    // label and still counts as settled.
    EXPECT_EQ(p.allocations[2].ref_type_label, "Chứng từ công nợ");
    const auto none = pdf::build_payment_voucher_payload(company(), receipt_payment(), "", "",
                                                         std::vector<ExportPaymentAllocation>{{"so", "", 5}}, "");
    // With every row dropped, the key must still be there with an empty array, not null and not
    // left out.
    EXPECT_EQ(pdf::to_json(none)["allocations"], pdf::Json::array());
    EXPECT_EQ(none.unallocated_amount, 0) << "nothing settled: no remainder line";
    // 15.500.000 đ less the printed lines (1 + 2.000 + 3 đ).
    EXPECT_EQ(p.unallocated_amount, 15'500'000 - 2'004);
    // The 100 đ of the row without a code is not taken off, so the remainder always agrees with
    // the lines the reader can see and add up.
    EXPECT_EQ(p.unallocated_amount_fmt, "15.497.996");
}

// ---- goods receipt rules ----------------------------------------------------------

pdf::GoodsReceiptPdfInput grn_base() {
    // Shared starting point for the goods receipt rules; it has no receipts, so each test adds its
    // own. The second item is awkward by design: lower-case SKU, blank unit, no cost and a VAT of
    // 150 that must be capped.
    pdf::GoodsReceiptPdfInput in;
    in.settings = company();
    in.purchase_order.po_code = "PO-9";
    in.items = {po_item(1, "SKU-1", "Tên PO", "Bộ", 5, 2'000, 8), po_item(2, "sku-2", "Thứ hai", " ", 3, 0, 150)};
    return in;
}

// Shows where each printed value of a line comes from: the line itself first, then the PO item
// found by id or SKU, then a fixed default. VAT is the exception, as it is taken from the PO item
// alone.
TEST(PdfGoodsReceiptPayload, LineRules) {
    // The grn_line arguments run PO item id, SKU, name, unit, received, rejected, unit cost, line
    // value. A 0 for cost or line value means not given, so it is filled in rather than printed.
    struct Case {
        const char* name; GoodsReceiptLineSnapshot line;
        const char* sku; const char* item_name; const char* unit; const char* ordered; const char* cost; std::int32_t vat;
        const char* total;
    };
    // A given line value beats the product: 7.777 prints although 2 x 3.000 is 6.000. Without a PO
    // item the ordered quantity is received plus rejected, 2 + 3 = 5. NaN needs its own row
    // because every ordered comparison with it is false, so a plain test for less than 0 would let
    // it through. In the last row 1.255 x 1.001 = 1.256,255 đ prints as whole đồng.
    const Case cases[] = {
        {"matched by id, PO fills the blanks", grn_line(1, "", "", "", 2, 1, 0, 0), "SKU-1", "Tên PO", "Bộ", "5", "2.000", 8,
         "4.000"},
        {"the line's own values win", grn_line(1, "X", "Tên dòng", "Hộp", 2, 0, 3'000, 7'777), "X", "Tên dòng", "Hộp", "5",
         "3.000", 8, "7.777"},
        {"matched by SKU ignoring case; VAT capped at 100", grn_line(0, " SKU-2 ", "", "", 1, 0, 500, 0), "SKU-2",
         "Thứ hai", "Cái", "3", "500", 100, "500"},
        {"no PO item and no SKU", grn_line(77, "", "Lẻ", "", 2, 3, 0, 0), "", "Lẻ", "Cái", "5", "0", 0, "0"},
        {"negative and NaN quantities count 0", grn_line(1, "", "", "", -4, std::nan(""), 0, 0), "SKU-1", "Tên PO", "Bộ",
         "5", "2.000", 8, "0"},
        {"fractions", grn_line(1, "", "", "", 1.255, 0.5, 1'001, 0), "SKU-1", "Tên PO", "Bộ", "5", "1.001", 8, "1.256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The base is rebuilt for each case and given one receipt with one line, so items[0] can
        // only be the line under test.
        auto in = grn_base();
        GoodsReceipt r;
        r.lines = {c.line};
        in.receipts = {r};
        const auto p = pdf::build_goods_receipt_payload(in, "");
        ASSERT_EQ(p.items.size(), 1u);
        const auto& it = p.items[0];
        EXPECT_EQ(it.sku, c.sku);
        EXPECT_EQ(it.item_name, c.item_name);
        EXPECT_EQ(it.unit, c.unit);
        EXPECT_EQ(it.ordered_qty_fmt, c.ordered);
        EXPECT_EQ(it.unit_cost_fmt, c.cost);
        EXPECT_EQ(it.vat_percent, c.vat);
        EXPECT_EQ(it.received_line_total_fmt, c.total);
    }
}

// Checks how code, batch, date and note are chosen when several receipts, the caller and the PO
// can each supply them. Three or more of these sources may be blank at once, so the order of
// preference matters.
TEST(PdfGoodsReceiptPayload, HeaderRules) {
    test::TestClock clock("2025-03-07 10:00:00");
    // Sets only the three header fields. The receipts have no lines, so the header must come out
    // right even for an empty table.
    auto receipt = [](std::string code, std::string batch, std::string note) {
        GoodsReceipt r;
        r.grn_code = std::move(code);
        r.batch_code = std::move(batch);
        r.note = std::move(note);
        return r;
    };
    struct Case {
        const char* name; std::vector<GoodsReceipt> receipts; std::string batch; std::string date; std::string updated_at;
        const char* grn; const char* batch_out; const char* receipt_date; const char* note;
    };
    // The first non-blank value among the receipts wins, code and batch separately: GRN-X comes
    // from the second receipt and L1 from the first, both ahead of "given". A batch that starts
    // with GRN, in either case, serves as the code itself; any other is appended, as in
    // GRN-PO-9-D2. A batch that repeats the code is blanked so it does not print twice.
    const Case cases[] = {
        {"lower-case grn batch becomes the code", {receipt("", "", "")}, "grn-77", "2025-03-01", "", "grn-77", "",
         "01/03/2025", "ghi chú PO"},
        {"batch code joined to the PO code", {receipt(" ", "", "A"), receipt("", "", " "), receipt("", "", "B")}, "D2",
         "", "2025-03-05T18:00:00Z", "GRN-PO-9-D2", "D2", "06/03/2025", "A; B"},
        {"no batch: code from the PO", {receipt("", "", "")}, "", "", "", "GRN-PO-9", "", "07/03/2025", "ghi chú PO"},
        {"the receipts' own code and batch win", {receipt("", "L1", ""), receipt("GRN-X", "L2", "")}, "given", "", "",
         "GRN-X", "L1", "07/03/2025", "ghi chú PO"},
        {"a batch equal to the code is dropped", {receipt("GRN-X", "grn-x", "")}, "", "", "", "GRN-X", "", "07/03/2025",
         "ghi chú PO"},
        {"given batch equal to the code is dropped", {receipt("", "", "")}, "GRN-5", "", "", "GRN-5", "", "07/03/2025",
         "ghi chú PO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = grn_base();
        // Used only when no receipt has a note of its own. Receipt notes are joined with "; " and
        // blank ones skipped, so "A", " " and "B" give "A; B".
        in.purchase_order.note = " ghi chú PO ";
        // Second choice for the receipt date, after the one given and before today. It is UTC:
        // 18:00 on 5 March prints as 06/03/2025, a day that differs from the clock's, so the two
        // sources cannot be confused.
        in.purchase_order.updated_at = c.updated_at;
        in.receipts = c.receipts;
        in.batch_code = c.batch;
        in.receipt_date = c.date;
        const auto p = pdf::build_goods_receipt_payload(in, "");
        EXPECT_EQ(p.grn_code, c.grn);
        EXPECT_EQ(p.batch_code, c.batch_out);
        EXPECT_EQ(p.receipt_date, c.receipt_date);
        EXPECT_EQ(p.note, c.note);
    }
}

// Three receipts are merged into one document: one with lines in memory, one with lines only as
// JSON text, and one whose text cannot be parsed.
TEST(PdfGoodsReceiptPayload, TotalsAndStoredLines) {
    auto in = grn_base();
    GoodsReceipt loaded;
    loaded.lines = {grn_line(1, "", "", "", 3, 0, 0, 0)};  // 6.000, VAT 8% = 480
    GoodsReceipt stored;  // no loaded lines: its JSON text is read
    stored.lines_json = R"([{"po_item_id":2,"sku":"","item_name":"","unit":"","received_qty":1,"rejected_qty":1,"unit_cost":1000,"line_value":0}])";
    // Malformed text must count as no lines and must not throw, or one bad record would block the
    // whole document. Hence two items below, not three.
    GoodsReceipt broken;
    broken.lines_json = "[{not json";
    in.receipts = {loaded, stored, broken};
    in.landed_cost = 500;
    const auto p = pdf::build_goods_receipt_payload(in, "");
    ASSERT_EQ(p.items.size(), 2u);
    EXPECT_EQ(p.subtotal_ex_vat_fmt, "7.000");
    EXPECT_EQ(p.vat_amount, 1'480);  // 480 + 100% of 1.000
    // Landed cost raises the stock value but not the debt to the supplier: 7.000 + 500 = 7.500 for
    // WAC, while the payable total is 7.000 + 1.480 VAT = 8.480.
    EXPECT_EQ(p.landed_cost, 500);
    EXPECT_EQ(p.wac_inventory_value_fmt, "7.500");
    EXPECT_EQ(p.ap_payable_total_fmt, "8.480");
    EXPECT_EQ(p.total_received_amount_fmt, "8.480");
    // Quantities are summed over the receipts, 3 + 1 received and 0 + 1 rejected, even though the
    // lines are of different goods and units.
    EXPECT_EQ(p.total_received_qty_fmt, "4");
    EXPECT_EQ(p.total_rejected_qty_fmt, "1");
    EXPECT_EQ(p.total_in_words, "Tám nghìn bốn trăm tám mươi đồng.");
    EXPECT_EQ(p.supplier.name, "—");

    // Landed cost 0 and no VAT: the WAC value is the subtotal.
    auto plain = grn_base();
    // VAT is read from the PO item, so it is cleared here and not on the receipt line.
    plain.items[0].vat_percent = 0;
    GoodsReceipt r;
    r.lines = {grn_line(1, "", "", "", 1, 0, 0, 0)};
    plain.receipts = {r};
    const auto q = pdf::build_goods_receipt_payload(plain, "");
    EXPECT_EQ(q.vat_amount, 0);
    EXPECT_EQ(q.landed_cost, 0);
    EXPECT_EQ(q.wac_inventory_value_fmt, q.subtotal_ex_vat_fmt);
}

// ---- AR statement rules -------------------------------------------------------------

TEST(PdfArStatementPayload, CustomerCodeTermsAndQr) {
    // Covers which of the customer record and the summary supplies each identity field, and when a
    // QR is requested.
    test::TestClock clock("2025-03-07 10:00:00");
    test::TempDataDir dir;
    // The customer and the summary each have an id, a name and payment terms, and the cases set
    // them apart to show which one is printed. cloud_id comes last with a default so that rows
    // without one can leave it out.
    struct Case {
        const char* name; std::int64_t id; std::int64_t summary_id; const char* name_in; const char* summary_name;
        std::int32_t terms; std::int32_t summary_terms; std::int64_t balance; const char* tax;
        const char* code; const char* name_out; const char* terms_label; bool qr; const char* transfer;
        std::optional<std::int64_t> cloud_id = std::nullopt;
    };
    // The number in the code is a positive cloud id, else the customer id, else the summary id: 41
    // beats 3, and -3 is ignored. The transfer text prefers the trimmed tax code and otherwise
    // uses that same number. Names prefer the customer, but terms of 15 on the customer and 30 on
    // the summary print 30. A balance of 1 đ is enough for a QR; 0 or -1 is not.
    const Case cases[] = {
        {"blank names print Khách lẻ", 0, 42, " ", " ", 0, 0, 0, "", "CN-KH-42", "Khách lẻ",
         "Thanh toán ngay / Theo đơn hàng", false, "TT CONG NO 42"},
        {"summary name and terms", 0, 8, "", " Cty B ", 15, 30, 1, " 0101 ", "CN-KH-8", "Cty B", "30 ngày", true,
         "TT CONG NO 0101"},
        {"customer values", 3, 8, "Anh C", "Cty B", 45, 0, 2'500'000, "", "CN-KH-3", "Anh C", "45 ngày", true,
         "TT CONG NO 3"},
        {"negative balance: no QR", 3, 8, "Anh C", "", 30, 0, -1, "", "CN-KH-3", "Anh C", "30 ngày", false,
         "TT CONG NO 3"},
        // On the cloud the customer reads its cloud id on every installation.
        {"customer on the cloud", 3, 8, "Anh C", "", 30, 0, 1, "", "CN-KH-41", "Anh C", "30 ngày", true,
         "TT CONG NO 41", 41},
        {"summary id, customer on the cloud", 0, 8, "", "Cty B", 0, 0, 1, "", "CN-KH-41", "Cty B",
         "Thanh toán ngay / Theo đơn hàng", true, "TT CONG NO 41", 41},
        {"a placeholder cloud id is no code", 3, 8, "Anh C", "", 30, 0, 1, "", "CN-KH-3", "Anh C", "30 ngày", true,
         "TT CONG NO 3", -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pdf::ArStatementPdfInput in;
        in.settings = company();
        in.customer.id = c.id;
        in.customer.cloud_id = c.cloud_id;
        in.customer.name = c.name_in;
        in.customer.tax_code = c.tax;
        in.customer.payment_terms_days = c.terms;
        in.summary.customer_id = c.summary_id;
        in.summary.customer_name = c.summary_name;
        in.summary.payment_terms_days = c.summary_terms;
        in.summary.outstanding_ar = c.balance;
        // A new recorder for each case, so the call count below belongs to this case alone.
        RecordingBankServices bank;
        const auto p = pdf::build_ar_statement_payload(in, dir.root(), "", bank.services());
        EXPECT_EQ(p.statement_code, c.code);
        EXPECT_EQ(p.customer.name, c.name_out);
        EXPECT_EQ(p.summary.payment_terms_label, c.terms_label);
        EXPECT_EQ(p.show_payment_qr, c.qr);
        EXPECT_EQ(p.bank.transfer_content, c.transfer);
        EXPECT_EQ(p.bank.qr_file.empty(), !c.qr);
        // The account details are printed with or without a QR, since the customer can still
        // transfer by hand.
        EXPECT_EQ(p.bank.account_no, "0123456789");
        // Exactly one request when there is a QR. The ASSERT also protects the at(0) lookups
        // below.
        ASSERT_EQ(bank.calls->size(), c.qr ? 1u : 0u);
        if (c.qr) {
            EXPECT_EQ(bank.calls->at(0).amount, c.balance);
            // The text encoded for the bank must equal the transfer_content printed on the page,
            // or a scanned payment and a typed one would carry different references.
            EXPECT_EQ(bank.calls->at(0).transfer_text, c.transfer);
            EXPECT_EQ(p.bank.qr_amount_fmt, format_thousands_dot(c.balance));
        }
        EXPECT_EQ(p.summary.outstanding_ar_fmt, c.balance > 0 ? format_thousands_dot(c.balance) : "0");
        // All cases share one directory, so the image is cleared to keep it from being found by
        // the next case. fs::remove just returns false when there is no file, as after a case
        // without a QR.
        fs::remove(dir.root() / "bank_qr.png");
    }
}

// Runs the larger sample statement and checks which rows are left out and how the amounts in the
// tables relate. The fixed clock matters because age buckets shift as today moves on.
TEST(PdfArStatementPayload, RowsAndSkips) {
    test::TestClock clock("2025-03-07 10:00:00");
    test::TempDataDir dir;
    const auto in = ar_statement();
    // The temporary recorder lives until the end of this full expression, so it outlasts the
    // build. Its calls are not looked at here.
    const auto p = pdf::build_ar_statement_payload(in, dir.root(), "", RecordingBankServices().services());

    // The cancelled order (" Cancelled ") is left out.
    ASSERT_EQ(p.orders.size(), 2u);
    EXPECT_EQ(p.orders[0].so_code, "SO-20250105-001");
    EXPECT_EQ(p.orders[0].credit_amount_fmt, "2.000.000");  // printed beside the balance it lowers
    EXPECT_EQ(p.orders[0].remaining_amount_fmt, "8.000.000");  // 30M - (2M credit + 20M paid)
    EXPECT_EQ(p.orders[1].credit_amount_fmt, "0");
    // Delivered over ordered quantity, so a part delivery can be seen next to its delivered
    // amount.
    EXPECT_EQ(p.orders[1].delivery_progress, "4/8");
    EXPECT_EQ(p.orders[1].delivered_amount_fmt, "20.000.000");
    EXPECT_EQ(p.orders[1].status_label, "Giao 1 phần");

    // Voided and offset payments are left out; a refund is negative.
    ASSERT_EQ(p.payments.size(), 2u);
    EXPECT_EQ(p.payments[0].reference_note, "FT25020");
    // Refunds carry the HT prefix here as they do on the refund voucher, so a row can be matched
    // to its printed slip.
    EXPECT_EQ(p.payments[1].voucher_code, "HT-9");
    EXPECT_EQ(p.payments[1].amount_fmt, "-500.000");
    EXPECT_EQ(p.payments[1].payment_date, "01/02/2025");
    EXPECT_EQ(p.payments[1].method_label, "Tiền mặt");

    // The cancelled ticket is neither listed nor subtracted.
    ASSERT_EQ(p.credit_notes.size(), 1u);
    // The full form of a credit note summary: SKU in brackets, name, then quantity.
    // CreditNotesByIdAndByCode covers what is printed when parts are blank.
    EXPECT_EQ(p.credit_notes[0].item_summary, "[MAY-KHOAN-01] Máy khoan bê tông (SL: 1)");
    // The older order is aged at what its row says it owes (its credit
    // note taken off), the rest of the balance is the newer one's.
    EXPECT_EQ(p.aging.bucket_0_30_fmt, "20.000.000");
    // The same 8.000.000 as orders[0].remaining_amount_fmt. Together the two buckets make
    // 28.000.000, so a credit note forgotten in the ageing would show up as a mismatch with the
    // order table.
    EXPECT_EQ(p.aging.bucket_31_60_fmt, "8.000.000");
    EXPECT_EQ(p.summary.undelivered_so_backlog_fmt, "30.000.000");
}

// Shows how tickets are assigned to orders and how their amounts lower what is owed. No clock is
// needed, as no date is checked.
TEST(PdfArStatementPayload, CreditNotesByIdAndByCode) {
    test::TempDataDir dir;
    pdf::ArStatementPdfInput in;
    in.settings = company();
    // The first order has spaces and lower case in its code to test matching by code. Its
    // quantities are 0 of 0, yet as a delivered order it still starts from its full 1.000; the
    // second has nothing delivered and so shows a delivered amount of 0.
    in.orders = {sales_order(1, " so-1 ", "", "delivered", "2025-01-01", 1'000, 0, 0, 0),
                 sales_order(2, "SO-2", "", "confirmed", "2025-01-01", 1'000, 0, 5, 0)};
    // so_id is optional because both a missing id and an id of 0 must lead to matching by so_code
    // instead.
    auto ticket = [](std::optional<std::int64_t> so_id, std::string code, std::int64_t amount, std::string status,
                     std::string name, std::string sku, std::string note) {
        RmaTicket t;
        t.so_id = so_id;
        t.so_code = std::move(code);
        t.credit_note_amount = amount;
        t.status = std::move(status);
        t.item_name = std::move(name);
        t.sku = std::move(sku);
        t.note = std::move(note);
        // A fraction, to show the decimal comma: the summary prints "SL: 2,5". The quantity
        // appears only after an item name, not after a note or the fixed text.
        t.qty = 2.5;
        return t;
    };
    // A valid id decides on its own: the first ticket goes to order 1 although its code names no
    // order. The three that count add up to 100 + 200 + 300 = 600.
    in.rma_tickets = {
        ticket(1, "IGNORED-CODE", 100, "completed", "Máy", "", ""),  // by id
        ticket(std::nullopt, "SO-1", 200, "open", "", "", "ghi chú"),  // by code, case ignored
        ticket(0, " so-1", 300, "closed", "", "", ""),                // id 0: by code
        ticket(1, "", 5'000, " CANCELLED ", "x", "", ""),             // cancelled: nowhere
        ticket(1, "", 0, "open", "x", "", ""),                        // no amount: nowhere
    };
    const auto p = pdf::build_ar_statement_payload(in, dir.root(), "", RecordingBankServices().services());
    ASSERT_EQ(p.orders.size(), 2u);
    EXPECT_EQ(p.orders[0].credit_amount_fmt, "600");
    EXPECT_EQ(p.orders[0].remaining_amount_fmt, "400");  // 1.000 - 100 - 200 - 300
    EXPECT_EQ(p.orders[1].delivery_progress, "0/5");
    EXPECT_EQ(p.orders[1].delivered_amount_fmt, "0");
    ASSERT_EQ(p.credit_notes.size(), 3u);
    EXPECT_EQ(p.credit_notes[0].item_summary, "Máy (SL: 2,5)");
    EXPECT_EQ(p.credit_notes[1].item_summary, "ghi chú");
    EXPECT_EQ(p.credit_notes[2].item_summary, "Bù trừ / Credit Note trả hàng thương mại");

    // Credits above the delivered value leave nothing to pay, never less.
    in.rma_tickets[0].credit_note_amount = 900;
    const auto q = pdf::build_ar_statement_payload(in, dir.root(), "", RecordingBankServices().services());
    EXPECT_EQ(q.orders[0].remaining_amount_fmt, "0");
    // export_ar_statement_pdf leaves the tickets out; no ticket, no section.
    EXPECT_EQ(pdf::to_json(pdf::build_ar_statement_payload({}, dir.root(), "", {}))["credit_notes"], pdf::Json::array());
}

// Returns the keys in the order the JSON object iterates them. The expected lists are not
// alphabetical, so a JSON type that sorts its keys would fail these tests.
std::vector<std::string> keys_of(const pdf::Json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Checks the shared blocks one by one, so a changed key can be traced to its block without reading
// through a whole golden text.
TEST(PdfBlocks, KeysInOrderAndBlankFax) {
    const auto company_json = pdf::to_json(db::build_pdf_company(company()));
    EXPECT_EQ(keys_of(company_json),
              (std::vector<std::string>{"name", "tax_code", "address", "phone", "fax", "email", "bank_account"}));
    EXPECT_EQ(company_json["fax"], "");
    EXPECT_EQ(company_json["name"], "Công ty TNHH Thiết bị Ánh Dương");

    // Only the name is set; the other six keys must still be written.
    Supplier s;
    s.name = " NCC ";
    const auto supplier_json = pdf::to_json(pdf::build_pdf_supplier(s));
    EXPECT_EQ(keys_of(supplier_json), (std::vector<std::string>{"name", "company_name", "tax_code", "phone", "email",
                                                                "address", "payment_terms"}));
    EXPECT_EQ(supplier_json["name"], "NCC");
    // A default-built block still has every key, so a template can read any of them without first
    // testing that it exists.
    EXPECT_EQ(keys_of(pdf::to_json(pdf::PdfBank{})),
              (std::vector<std::string>{"bank_name", "account_no", "account_holder", "note", "summary", "qr_file",
                                        "qr_amount_fmt", "transfer_content"}));
    // This block appears in none of the three golden payloads, so its key order is pinned down
    // here.
    EXPECT_EQ(keys_of(pdf::to_json(pdf::PdfRmaItem{})),
              (std::vector<std::string>{"sku", "item_name", "qty_fmt", "condition_label", "unit_refund_display",
                                        "serial_no", "swap_serial_no", "credit_note_display"}));
    // Fixes the text format too: two-space indent, no newline at the end, and rate as a number
    // while the amount is text.
    EXPECT_EQ(pdf::dump_payload(pdf::to_json(pdf::PdfVatLine{8, "80.000"})),
              "{\n  \"rate\": 8,\n  \"amount_fmt\": \"80.000\"\n}");
}

}  // namespace
}  // namespace zarem
