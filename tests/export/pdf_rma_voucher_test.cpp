// The data file of the RMA voucher PDF: golden JSON for one small ticket per
// form, the customer block and the supplier name by copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/pdf/pdf_rma_voucher.h"
#include "export/stock_document_samples.h"
#include "support/test_support.h"

namespace zarem {
namespace {
using namespace test::stock_samples;

// Runs both stages the voucher goes through: the sources become a voucher document, and that
// document becomes the PDF payload. Tests that check single fields use this one; the golden tests
// go on to the text through dumped().
pdf::PdfRmaVoucherPayload payload(const RmaVoucherSources& s, bool vendor_copy, std::string logo = "") {
    return pdf::build_rma_voucher_payload(build_rma_voucher_document(s, vendor_copy), std::move(logo));
}

// The dump is compared as a whole string, so key order, indentation and number formats are all
// part of what the golden tests fix. A new or renamed payload field needs a change in each of the
// three golden texts.
std::string dumped(const RmaVoucherSources& s, bool vendor_copy, std::string logo = "") {
    return pdf::dump_payload(pdf::to_json(payload(s, vendor_copy, std::move(logo))));
}

// Item rows with a refund price and one without, on the customer copy.
TEST(PdfRmaVoucher, GoldenCustomerCredit) {
    // The first row has padding around its SKU, condition and serials, and the golden text shows
    // them trimmed: " VAN-A " becomes "VAN-A" and " Defective " gets the label of a defective
    // item. Its credit is 2 x 150,000 = 300,000. The second row has a price of 0, which prints as
    // a dash in both money columns rather than as "0 đ".
    const auto s = rma_sources("sales_return_defective", {rma_item(" VAN-A ", 2, " Defective ", 150'000, " S1, S2 "),
                                                          rma_item("BOM-B", 1, "good", 0, "")});
    // "item" is the ticket's own line and stays beside the rows in "items". The total, 2.500.000,
    // is the ticket's credit note amount and not the 300.000 that the rows add up to. The two
    // "vendor_ap" amounts are 0 because this is the customer copy.
    EXPECT_EQ(dumped(s, false, "logo.png"), R"J({
  "rma_code": "RMA-20250307-001",
  "so_code": "SO-20250301-007",
  "dn_code": "DN-20250305-002",
  "ticket_date": "07/03/2025",
  "sign_date_text": "Ngày 07 tháng 03 năm 2025",
  "ticket_type": "sales_return_defective",
  "ticket_type_label": "Trả hàng thương mại — Hàng lỗi",
  "voucher_subtitle": "Trả hàng thương mại — Hàng lỗi (Cách ly kiểm tra & Ghi nhận Credit Note)",
  "accounting_policy_note": "Chuyển kho cách ly bảo hành & Ghi nhận Credit Note giảm trừ công nợ phải thu (AR).",
  "voucher_title": "PHIẾU BẢO HÀNH / ĐỔI TRẢ HÀNG HÓA (RMA)",
  "status_label": "Đã tiếp nhận",
  "is_cancelled": false,
  "is_zero_value_warranty": false,
  "is_vendor_voucher": false,
  "show_vendor_ap_credit": false,
  "credit_col_header": "Giá trị giảm trừ (CN)",
  "credit_summary_label": "GIÁ TRỊ GIẢM TRỪ (CN):",
  "left_signature_title": "KHÁCH HÀNG / NGƯỜI BÀN GIAO",
  "right_signature_title": "BỘ PHẬN TIẾP NHẬN BẢO HÀNH",
  "signers": [
    {
      "title": "KHÁCH HÀNG / NGƯỜI BÀN GIAO",
      "hint": "(Ký, ghi rõ họ tên)"
    },
    {
      "title": "BỘ PHẬN TIẾP NHẬN BẢO HÀNH",
      "hint": "(Ký, ghi rõ họ tên & đóng dấu)"
    }
  ],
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
  },
  "customer": {
    "name": "Nhà máy Bình Minh",
    "company_name": "",
    "tax_code": "0301112223",
    "phone": "0903 111 222",
    "address": "KCN Tân Bình"
  },
  "supplier_name": "",
  "item": {
    "sku": "BOM-01",
    "item_name": "Máy bơm 2.5 HP",
    "qty_fmt": "1",
    "condition_label": "Hàng lỗi",
    "unit_refund_display": "—",
    "serial_no": "SN-01",
    "swap_serial_no": "",
    "credit_note_display": "2.500.000 đ"
  },
  "items": [
    {
      "sku": "VAN-A",
      "item_name": "Máy bơm 2.5 HP",
      "qty_fmt": "2",
      "condition_label": "Hàng lỗi",
      "unit_refund_display": "150.000 đ",
      "serial_no": "S1, S2",
      "swap_serial_no": "",
      "credit_note_display": "300.000 đ"
    },
    {
      "sku": "BOM-B",
      "item_name": "Máy bơm 2.5 HP",
      "qty_fmt": "1",
      "condition_label": "Hàng tốt",
      "unit_refund_display": "—",
      "serial_no": "",
      "swap_serial_no": "",
      "credit_note_display": "—"
    }
  ],
  "credit_note_amount_fmt": "2.500.000",
  "credit_note_in_words": "Hai triệu năm trăm nghìn đồng chẵn.",
  "vendor_ap_credit_amount": 0,
  "vendor_ap_credit_amount_fmt": "0",
  "note": "Kẹt cánh bơm"
})J");
}

// No item rows: the ticket's own line, at 0 đ.
TEST(PdfRmaVoucher, GoldenZeroValueWarranty) {
    // With no rows, "items" holds one entry equal to "item", so a table built from it is not
    // empty. This ticket type sets is_zero_value_warranty, and the price then reads "0 đ" where
    // the other goldens show a dash. The total is 0 as well, spelled "Không đồng chẵn.". No logo
    // is passed, which leaves "logo_file" empty.
    EXPECT_EQ(dumped(rma_sources("warranty_repair"), false), R"J({
  "rma_code": "RMA-20250307-001",
  "so_code": "SO-20250301-007",
  "dn_code": "DN-20250305-002",
  "ticket_date": "07/03/2025",
  "sign_date_text": "Ngày 07 tháng 03 năm 2025",
  "ticket_type": "warranty_repair",
  "ticket_type_label": "Bảo hành sửa chữa (0 đ)",
  "voucher_subtitle": "Tiếp nhận bảo hành sửa chữa thiết bị (0 đ — Không phát sinh HĐĐT)",
  "accounting_policy_note": "Chứng từ bảo hành 0 đ — Không xuất hóa đơn điện tử bán mới hay điều chỉnh doanh thu.",
  "voucher_title": "PHIẾU BẢO HÀNH / ĐỔI TRẢ HÀNG HÓA (RMA)",
  "status_label": "Đã tiếp nhận",
  "is_cancelled": false,
  "is_zero_value_warranty": true,
  "is_vendor_voucher": false,
  "show_vendor_ap_credit": false,
  "credit_col_header": "Giá trị giảm trừ (CN)",
  "credit_summary_label": "GIÁ TRỊ GIẢM TRỪ (CN):",
  "left_signature_title": "KHÁCH HÀNG / NGƯỜI BÀN GIAO",
  "right_signature_title": "BỘ PHẬN TIẾP NHẬN BẢO HÀNH",
  "signers": [
    {
      "title": "KHÁCH HÀNG / NGƯỜI BÀN GIAO",
      "hint": "(Ký, ghi rõ họ tên)"
    },
    {
      "title": "BỘ PHẬN TIẾP NHẬN BẢO HÀNH",
      "hint": "(Ký, ghi rõ họ tên & đóng dấu)"
    }
  ],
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
    "name": "Nhà máy Bình Minh",
    "company_name": "",
    "tax_code": "0301112223",
    "phone": "0903 111 222",
    "address": "KCN Tân Bình"
  },
  "supplier_name": "",
  "item": {
    "sku": "BOM-01",
    "item_name": "Máy bơm 2.5 HP",
    "qty_fmt": "1",
    "condition_label": "Bảo hành",
    "unit_refund_display": "0 đ",
    "serial_no": "SN-01",
    "swap_serial_no": "",
    "credit_note_display": "0 đ (Bảo hành — Không phát sinh HĐĐT)"
  },
  "items": [
    {
      "sku": "BOM-01",
      "item_name": "Máy bơm 2.5 HP",
      "qty_fmt": "1",
      "condition_label": "Bảo hành",
      "unit_refund_display": "0 đ",
      "serial_no": "SN-01",
      "swap_serial_no": "",
      "credit_note_display": "0 đ (Bảo hành — Không phát sinh HĐĐT)"
    }
  ],
  "credit_note_amount_fmt": "0",
  "credit_note_in_words": "Không đồng chẵn.",
  "vendor_ap_credit_amount": 0,
  "vendor_ap_credit_amount_fmt": "0",
  "note": "Kẹt cánh bơm"
})J");
}

// A hot swap closed as a vendor credit, on the vendor copy: the credit note
// amount stands in for the missing vendor amount.
TEST(PdfRmaVoucher, GoldenVendorVoucher) {
    auto s = rma_sources("hot_swap");
    // Padded and in mixed case, yet it must still be recognised as a vendor credit. The outcome
    // also changes the wording: the type label, subtitle and policy note in the golden text all
    // speak of the vendor offsetting the payable.
    s.ticket.closure_outcome = " Vendor_AP_Credit ";
    // Zero counts as missing here. The golden text therefore shows 2500000, the ticket's credit
    // note amount, in "vendor_ap_credit_amount".
    s.ticket.vendor_ap_credit_amount = 0;
    // The status is also matched without regard to padding or case, giving the label "Đã hoàn
    // tất".
    s.ticket.status = " Closed ";
    // The vendor copy names the supplier and puts it on the left signature. The customer keeps
    // only the name: tax code, phone and address are blank, although the other two goldens print
    // them for the same customer.
    EXPECT_EQ(dumped(s, true), R"J({
  "rma_code": "RMA-20250307-001",
  "so_code": "SO-20250301-007",
  "dn_code": "DN-20250305-002",
  "ticket_date": "07/03/2025",
  "sign_date_text": "Ngày 07 tháng 03 năm 2025",
  "ticket_type": "hot_swap",
  "ticket_type_label": "Đổi nóng bảo hành — Hãng đối trừ công nợ AP",
  "voucher_subtitle": "Đổi nóng thiết bị bảo hành — Hãng đối trừ công nợ phải trả (AP)",
  "accounting_policy_note": "Giải phóng kho cách ly bảo hành và ghi nhận giá trị hãng đối trừ công nợ phải trả (AP).",
  "voucher_title": "PHIẾU BẢO HÀNH / ĐỐI TRỪ CÔNG NỢ NCC (RMA)",
  "status_label": "Đã hoàn tất",
  "is_cancelled": false,
  "is_zero_value_warranty": false,
  "is_vendor_voucher": true,
  "show_vendor_ap_credit": true,
  "credit_col_header": "Giá trị yêu cầu NCC hoàn / đối trừ AP",
  "credit_summary_label": "GIÁ TRỊ YÊU CẦU NCC HOÀN / ĐỐI TRỪ AP:",
  "left_signature_title": "ĐẠI DIỆN NHÀ CUNG CẤP / HÃNG",
  "right_signature_title": "ĐẠI DIỆN BÊN GIAO TRẢ / KHO",
  "signers": [
    {
      "title": "ĐẠI DIỆN NHÀ CUNG CẤP / HÃNG",
      "hint": "(Ký, ghi rõ họ tên)"
    },
    {
      "title": "ĐẠI DIỆN BÊN GIAO TRẢ / KHO",
      "hint": "(Ký, ghi rõ họ tên & đóng dấu)"
    }
  ],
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
    "name": "Nhà máy Bình Minh",
    "company_name": "",
    "tax_code": "",
    "phone": "",
    "address": ""
  },
  "supplier_name": "Công ty TNHH Minh Phát",
  "item": {
    "sku": "BOM-01",
    "item_name": "Máy bơm 2.5 HP",
    "qty_fmt": "1",
    "condition_label": "Bảo hành",
    "unit_refund_display": "—",
    "serial_no": "SN-01",
    "swap_serial_no": "",
    "credit_note_display": "2.500.000 đ"
  },
  "items": [
    {
      "sku": "BOM-01",
      "item_name": "Máy bơm 2.5 HP",
      "qty_fmt": "1",
      "condition_label": "Bảo hành",
      "unit_refund_display": "—",
      "serial_no": "SN-01",
      "swap_serial_no": "",
      "credit_note_display": "2.500.000 đ"
    }
  ],
  "credit_note_amount_fmt": "2.500.000",
  "credit_note_in_words": "Hai triệu năm trăm nghìn đồng chẵn.",
  "vendor_ap_credit_amount": 2500000,
  "vendor_ap_credit_amount_fmt": "2.500.000",
  "note": "Kẹt cánh bơm"
})J");
}

TEST(PdfRmaVoucher, CustomerBlockAndSupplierByCopy) {
    // One row per situation. `record` says whether the sources keep their customer record, and
    // `record_name` and `record_company` are used only when it is true. `contacts` is true when
    // the tax code and address are expected to be printed.
    struct Case {
        const char* name;
        const char* type;
        bool vendor_copy;
        bool record;
        std::string record_name, record_company, ticket_name;
        std::string shown_name, shown_company, supplier;
        bool contacts;
    };
    // The name comes from the customer record when it has one, and otherwise from the ticket,
    // trimmed in both cases. A company name that differs from the name only in case or padding is
    // dropped: " minh LONG " against "Minh Long" leaves it empty. The vendor copy alone does not
    // remove the contacts, as the second row keeps them with vendor_copy set; the "rtv" row loses
    // them. The supplier appears in the two vendor_copy rows only.
    const Case cases[] = {
        {"record name, distinct company", "sales_return_good", false, true, " Anh Tuấn ", "Minh Long", "x", "Anh Tuấn",
         "Minh Long", "", true},
        {"company equal to the name is dropped", "sales_return_good", true, true, "Minh Long", " minh LONG ", "x",
         "Minh Long", "", "Công ty TNHH Minh Phát", true},
        {"blank record name: the ticket's", "warranty_repair", false, true, " ", "Minh Long", " Bình Minh ",
         "Bình Minh", "Minh Long", "", true},
        {"no record: the ticket's name only", "sales_return_good", false, false, "", "", " Bình Minh ", "Bình Minh",
         "", "", false},
        {"no name at all stays empty", "sales_return_good", false, false, "", "", " ", "", "", "", false},
        {"vendor voucher drops the contacts", "rtv", true, true, "Anh Tuấn", "Minh Long", "x", "Anh Tuấn",
         "Minh Long", "Công ty TNHH Minh Phát", false},
    };
    for (const auto& c : cases) {
        auto s = rma_sources(c.type);
        s.ticket.customer_name = c.ticket_name;
        // Only the two names are replaced. The sample record's tax code and address stay in place,
        // so the contact checks below see whether the payload kept or dropped them.
        if (c.record) {
            s.customer->name = c.record_name;
            s.customer->company_name = c.record_company;
        } else {
            // Without a record there is no source for the contacts, so they must come out empty
            // even on a customer copy.
            s.customer.reset();
        }
        const auto p = payload(s, c.vendor_copy);
        // The row's name is added to each failure message, because the loop runs all the cases on
        // the same lines.
        EXPECT_EQ(p.customer.name, c.shown_name) << c.name;
        EXPECT_EQ(p.customer.company_name, c.shown_company) << c.name;
        EXPECT_EQ(p.supplier_name, c.supplier) << c.name;
        // `empty()` is compared with the negated flag, so a row fails both when expected contacts
        // are missing and when unwanted ones are printed.
        EXPECT_EQ(p.customer.tax_code.empty(), !c.contacts) << c.name;
        EXPECT_EQ(p.customer.address.empty(), !c.contacts) << c.name;
    }
}

TEST(PdfRmaVoucher, VendorCreditShownOnTheVendorCopyOnly) {
    auto s = rma_sources("sales_return_defective");
    // A vendor amount above zero is used as it is, unlike the 0 in the vendor golden test, which
    // gives way to the credit note amount.
    s.ticket.vendor_ap_credit_amount = 300'000;
    s.ticket.credit_note_amount = -1;  // a negative credit note prints 0
    // Both copies are built from the same sources, so the differences below come from the
    // vendor_copy flag alone.
    const auto vendor = payload(s, true);
    EXPECT_TRUE(vendor.show_vendor_ap_credit);
    EXPECT_EQ(vendor.vendor_ap_credit_amount, 300'000);
    EXPECT_EQ(vendor.vendor_ap_credit_amount_fmt, "300.000");
    // The negative amount is raised to 0 in each place it is shown: the figure, the words and the
    // ticket's line. The line reads "0 đ" and not a dash.
    EXPECT_EQ(vendor.credit_note_amount_fmt, "0");
    EXPECT_EQ(vendor.credit_note_in_words, "Không đồng chẵn.");
    EXPECT_EQ(vendor.item.credit_note_display, "0 đ");
    const auto customer = payload(s, false);
    EXPECT_FALSE(customer.show_vendor_ap_credit);
    // The amount itself is cleared on the customer copy, not just hidden by the flag, so the
    // vendor's 300,000 cannot reach the customer through the data file.
    EXPECT_EQ(customer.vendor_ap_credit_amount, 0);
    EXPECT_EQ(customer.supplier_name, "");
}

TEST(PdfRmaVoucher, TicketDateFallsBackToToday) {
    // Must be alive while the payload is built, since the expected ticket date below is this
    // clock's day.
    test::TestClock clock{"2025-04-02 08:00:00"};
    auto s = rma_sources("sales_return_good");
    // Spaces only, which has to count as no date at all.
    s.ticket.created_at = "  ";
    const auto p = payload(s, false);
    EXPECT_EQ(p.ticket_date, "02/04/2025");
    // Only the ticket date falls back to the clock. The signature line keeps dots to be filled in
    // by hand, so no signing date is made up.
    EXPECT_EQ(p.sign_date_text, "Ngày ..... tháng ..... năm .........");
}

TEST(PdfRmaVoucher, RtvWithoutTheVendorCopyIsRefusedBeforeTheTypesetter) {
    test::TempDataDir dir;
    pdf::PdfRenderOptions options;
    bool asked = false;
    // The callback records that it was called. It would also fail with a different message, so a
    // late refusal would show up in the message check as well as in `asked`.
    options.ensure_tool = [&]() -> Result<std::string> {
        asked = true;
        return fail("không có");
    };
    const auto out = dir.root() / "rtv.pdf";
    // An "rtv" ticket with vendor_copy false is the refused combination; the block test above
    // builds the same type with the vendor copy.
    const auto done = pdf::write_rma_voucher_pdf(build_rma_voucher_document(rma_sources("rtv"), false), out, options);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, kRmaVoucherPdfRtvRefusal);
    // The refusal must come before the tool is looked up, so the user gets this reason even on a
    // machine without a typesetter.
    EXPECT_FALSE(asked);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(PdfRmaVoucher, FailedCompileNamesTheVoucherAndLeavesNothing) {
    namespace fs = std::filesystem;
    test::TempDataDir dir;
    const fs::path tool = dir.root() / "failing-typst";
    std::ofstream(tool) << "#!/bin/sh\nprintf 'error: expected expression\\n' >&2\nexit 1\n";
    // The file is created without execute permission, and the command could not be started without
    // this.
    fs::permissions(tool, fs::perms(0755));
    pdf::PdfRenderOptions options;
    options.ensure_tool = [t = tool.string()]() -> Result<std::string> { return t; };
    options.temp_root = dir.root() / "tmp";
    // Created up front because is_empty below throws if the folder does not exist.
    fs::create_directories(options.temp_root);
    const auto done = pdf::write_rma_voucher_pdf(build_rma_voucher_document(rma_sources("warranty_repair"), false),
                                                 dir.root() / "rma.pdf", options);
    ASSERT_FALSE(done);
    // The message joins the voucher's name to what the command wrote to its error output, without
    // the trailing line break that the script prints.
    EXPECT_EQ(done.error().message,
              "Typst biên dịch PDF Phiếu bảo hành / Đổi trả (RMA) thất bại: error: expected expression");
    // A failed compile must clean up its work folder just as a successful one does, and must not
    // leave a partial PDF at the target path.
    EXPECT_TRUE(fs::is_empty(options.temp_root));
    EXPECT_FALSE(fs::exists(dir.root() / "rma.pdf"));
}

}  // namespace
}  // namespace zarem
