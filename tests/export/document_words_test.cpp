// The words a recipient reads, the same in the PDF and in the workbook of
// one document: an advance names no order, a return ticket has one title and
// one status, a cancelled order or note says why, a purchase-order line reads
// quantity x price = amount, a goods receipt labels each total for what it
// holds. PDF texts come from the data file the template prints, and, where
// the layout matters, from a real compile read back with pdftotext.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "export/excel/excel_delivery_note.h"
#include "export/excel/excel_goods_receipt.h"
#include "export/excel/excel_payment_voucher.h"
#include "export/excel/excel_purchase_order.h"
#include "export/excel/excel_rma_voucher.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "export/pdf/pdf_delivery_note.h"
#include "export/pdf/pdf_goods_receipt.h"
#include "export/pdf/pdf_payment_voucher.h"
#include "export/pdf/pdf_purchase_order.h"
#include "export/pdf/pdf_rma_voucher.h"
#include "export/pdf/process_runner.h"
#include "export/pdf/typst_provision.h"
#include "export/sales_order_document.h"
#include "export/stock_document_samples.h"
#include "support/test_support.h"
#include "utils/import_table.h"

namespace zarem {
namespace {

namespace fs = std::filesystem;
using namespace test::pdf_samples;
using namespace test::stock_samples;
using test::read_xlsx_book;

// Every text of the sheet, joined, for "says it somewhere" checks.
std::string sheet_text(const test::XlsxSheet& s) {
    std::string out;
    for (const auto& [ref, cell] : s.cells) out += cell.value + "\n";
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An advance (a voucher that settled no order) names no document: neither
// format prints the placeholder it is stored with as an order code.
TEST(DocumentWords, AnAdvanceNamesNoOrder) {
    test::TestClock clock;
    test::ScratchDir dir;
    struct Case {
        std::string direction, words;
    };
    const Case cases[] = {{"ar", "tạm ứng"}, {"ap", "tạm ứng"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        PaymentRecord p = receipt_payment();
        p.direction = c.direction;
        p.ref_code = "TAM-UNG";
        p.note = "";
        const auto json = pdf::to_json(pdf::build_payment_voucher_payload(company(), p, "", "", {}, ""));
        EXPECT_EQ(json.value("ref_code", "?"), "");
        EXPECT_FALSE(contains(json.dump(), "TAM-UNG")) << json.dump(2);
        EXPECT_TRUE(contains(json.value("description", ""), c.words)) << json.value("description", "");

        const fs::path book_path = dir / (c.direction + ".xlsx");
        ASSERT_TRUE(excel::export_payment_voucher_xlsx(company(), p, "", "", book_path));
        const auto book = read_xlsx_book(book_path);
        const std::string text = sheet_text(book.sheets.front());
        EXPECT_FALSE(contains(text, "TAM-UNG")) << text;
        EXPECT_TRUE(contains(text, c.words)) << text;
    }
}

// One return ticket, one title and one status, whichever format it is
// printed in.
TEST(DocumentWords, ReturnTicketReadsTheSameInBothFormats) {
    test::TestClock clock;
    test::ScratchDir dir;
    struct Case {
        std::string type, status;
        bool vendor_copy;
    };
    const Case cases[] = {{"sales_return_good", "received", false},
                          {"warranty_repair", "open", false},
                          {"sales_return_defective", "processing", false},
                          {"hot_swap", "", false},
                          {"rtv", "sent_vendor", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " / " + c.status);
        auto sources = rma_sources(c.type);
        sources.ticket.status = c.status;
        const auto doc = build_rma_voucher_document(sources, c.vendor_copy);
        const auto payload = pdf::build_rma_voucher_payload(doc, "");
        const fs::path path = dir / (c.type + ".xlsx");
        ASSERT_TRUE(excel::write_rma_voucher_xlsx(doc, path));
        const auto book = read_xlsx_book(path);
        const auto& s = book.sheets.front();
        EXPECT_EQ(s.text("A5"), payload.voucher_title);
        EXPECT_TRUE(contains(sheet_text(s), "Trạng thái: " + payload.status_label + "\n") ||
                    contains(sheet_text(s), "Trạng thái: " + payload.status_label + " |"))
            << payload.status_label << "\n"
            << sheet_text(s);
    }
}

// A cancelled order or delivery note keeps its reason in its note; both
// formats print it under the void mark.
TEST(DocumentWords, CancelledDocumentsPrintTheirReason) {
    test::TestClock clock;
    test::ScratchDir dir;

    b2b::SalesOrderBundle order;
    order.order.id = 1;
    order.order.so_code = "SO-20250307-004";
    order.order.status = "cancelled";
    order.order.note = "Giao gấp\n[Hủy đơn] Khách đổi ý, mua hàng khác";
    const auto so_json = to_json(build_sales_order_pdf_payload(company(), order, "", pdf::PdfBank{}));
    EXPECT_EQ(so_json.value("void_reason", ""), "Khách đổi ý, mua hàng khác");
    ASSERT_TRUE(export_sales_order_xlsx_file(company(), order, dir / "so.xlsx"));
    {
        const auto book = read_xlsx_book(dir / "so.xlsx");
        EXPECT_TRUE(contains(sheet_text(book.sheets.front()), "Lý do hủy: Khách đổi ý, mua hàng khác"))
            << sheet_text(book.sheets.front());
    }

    auto sources = delivery_note_sources();
    sources.note.note.status = "cancelled";
    sources.note.note.note = "Giao cổng số 2\n[Hủy PXK] Sai địa chỉ nhận";
    const auto doc = build_delivery_note_document(sources);
    const auto dn_json = pdf::to_json(pdf::build_delivery_note_payload(doc, ""));
    EXPECT_EQ(dn_json.value("void_reason", ""), "Sai địa chỉ nhận");
    ASSERT_TRUE(excel::write_delivery_note_xlsx(doc, dir / "dn.xlsx"));
    {
        const auto book = read_xlsx_book(dir / "dn.xlsx");
        EXPECT_TRUE(contains(sheet_text(book.sheets.front()), "Lý do hủy: Sai địa chỉ nhận"))
            << sheet_text(book.sheets.front());
    }

    // A live order carries no reason line.
    order.order.status = "confirmed";
    EXPECT_EQ(to_json(build_sales_order_pdf_payload(company(), order, "", pdf::PdfBank{})).value("void_reason", ""), "");
}

// The goods receipt labels each totals row for the one figure it holds: the
// quantity sums stand on a row of their own, not beside the goods value.
TEST(DocumentWords, GoodsReceiptTotalsHoldWhatTheirLabelsSay) {
    test::TestClock clock;
    test::ScratchDir dir;
    ASSERT_TRUE(excel::export_grn_batch_xlsx(goods_receipt(), dir / "grn.xlsx"));
    const auto book = read_xlsx_book(dir / "grn.xlsx");
    const auto& s = book.sheets.front();
    bool found = false;
    for (std::uint32_t r = 11; r < 60; ++r) {
        const std::string row = std::to_string(r);
        if (s.text("A" + row) != "Tiền hàng thực nhập (chưa VAT):") continue;
        found = true;
        for (const char* col : {"E", "F", "G", "H", "I"})
            EXPECT_TRUE(s.formula(col + row).empty() && s.number(col + row) == 0) << col << row;
        EXPECT_EQ(s.formula("J" + row).rfind("=SUM(J", 0), 0u) << s.formula("J" + row);
    }
    EXPECT_TRUE(found);
}

// The signature captions a workbook prints, in order: every cell "(Ký…)".
std::vector<std::string> workbook_hints(const test::XlsxSheet& s) {
    std::vector<std::pair<std::pair<int, int>, std::string>> found;
    for (const auto& [ref, cell] : s.cells) {
        if (cell.value.rfind("(Ký", 0) != 0) continue;
        std::size_t i = 0;
        int col = 0;
        while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + (ref[i++] - 'A' + 1);
        found.push_back({{std::stoi(ref.substr(i)), col}, cell.value});
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
}

std::vector<std::string> payload_hints(const pdf::Json& json) {
    std::vector<std::string> out;
    for (const auto& signer : json.at("signers")) out.push_back(signer.at("hint").get<std::string>());
    return out;
}

// One document, one wording: the title, the signers' captions and a
// voucher's description are the same in its PDF and in its workbook. The
// goods receipt was "… THEO ĐỢT …" and "(Ký, ghi rõ họ tên)" in its
// workbook only; a receipt's workbook printed the accountant's note as its
// description; an order and a return ticket had other captions.
TEST(DocumentWords, OneTitleCaptionAndDescriptionPerDocument) {
    test::TestClock clock;
    test::ScratchDir dir;
    struct Case {
        std::string name;
        std::function<pdf::Json()> pdf;                       // the PDF's data file
        std::function<Status(const fs::path&)> workbook;      // the workbook of the same document
        bool titled;                                         // the data file carries the title
    };
    b2b::SalesOrderBundle order;
    order.order.id = 1;
    order.order.so_code = "SO-20250307-004";
    order.order.status = "confirmed";
    order.order.created_by_name = "Phạm Thu Hà";
    const auto rma_doc = [](std::string type, bool vendor) {
        auto sources = rma_sources(std::move(type));
        if (vendor) sources.ticket.closure_outcome = "vendor_ap_credit";
        return build_rma_voucher_document(sources, vendor);
    };
    const Case cases[] = {
        {"nhap_kho",
         [] { return pdf::to_json(pdf::build_goods_receipt_payload(goods_receipt(), "")); },
         [](const fs::path& p) { return excel::export_grn_batch_xlsx(goods_receipt(), p); }, true},
        {"don_hang",
         [&] { return to_json(build_sales_order_pdf_payload(company(), order, "", pdf::PdfBank{})); },
         [&](const fs::path& p) { return export_sales_order_xlsx_file(company(), order, p); }, false},
        {"tra_hang",
         [&] { return pdf::to_json(pdf::build_rma_voucher_payload(rma_doc("sales_return_good", false), "")); },
         [&](const fs::path& p) { return excel::write_rma_voucher_xlsx(rma_doc("sales_return_good", false), p); },
         false},
        {"bao_hanh_doi_tru_ncc",
         [&] { return pdf::to_json(pdf::build_rma_voucher_payload(rma_doc("warranty_repair", true), "")); },
         [&](const fs::path& p) { return excel::write_rma_voucher_xlsx(rma_doc("warranty_repair", true), p); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pdf::Json json = c.pdf();
        const fs::path path = dir / (c.name + ".xlsx");
        ASSERT_TRUE(c.workbook(path));
        const auto book = read_xlsx_book(path);
        const auto& s = book.sheets.front();
        if (c.titled) EXPECT_EQ(s.text("A5"), json.at("doc_title").get<std::string>());
        EXPECT_EQ(workbook_hints(s), payload_hints(json));
        for (const auto& signer : json.at("signers"))
            EXPECT_TRUE(contains(sheet_text(s), signer.at("title").get<std::string>() + "\n"))
                << signer.at("title") << " is not a signer of the workbook";
    }

    // A receipt and a voided receipt with a note: one description, the note
    // printed apart under its caption in both formats.
    for (const bool voided : {false, true}) {
        SCOPED_TRACE(voided ? "phieu_thu_huy" : "phieu_thu");
        PaymentRecord p = receipt_payment();
        p.ref_code = "SO-20250307-004";
        p.note = "Khách chuyển khoản đợt 2";
        if (voided) {
            p.status = "voided";
            p.void_reason = "Nhập trùng";
        }
        const auto json = pdf::to_json(pdf::build_payment_voucher_payload(company(), p, "", "", {}, ""));
        const std::string description = json.at("description").get<std::string>();
        EXPECT_EQ(description, "Thu tiền thanh toán đơn hàng / công nợ SO-20250307-004");
        const fs::path path = dir / (voided ? "phieu_thu_huy.xlsx" : "phieu_thu.xlsx");
        ASSERT_TRUE(excel::export_payment_voucher_xlsx(company(), p, "", "", path));
        const auto book = read_xlsx_book(path);
        const auto& s = book.sheets.front();
        const std::string line_row = voided ? "12" : "11";
        EXPECT_EQ(s.text("C" + line_row), description);
        EXPECT_TRUE(contains(sheet_text(s), "Ghi chú kế toán:\n")) << sheet_text(s);
        EXPECT_TRUE(contains(sheet_text(s), "Khách chuyển khoản đợt 2\n")) << sheet_text(s);
    }
}

// The vendor copy of a warranty claim the vendor offset against payables
// carries the credit on its lines and total: no word of it calls the
// voucher "0 đ", in either format.
TEST(DocumentWords, VendorCreditClaimIsNoZeroValueVoucher) {
    test::TestClock clock;
    test::ScratchDir dir;
    for (const std::string type : {"warranty_repair", "hot_swap"}) {
        SCOPED_TRACE(type);
        auto sources = rma_sources(type);
        sources.ticket.closure_outcome = "vendor_ap_credit";
        sources.ticket.vendor_ap_credit_amount = 4'200'000;
        const auto doc = build_rma_voucher_document(sources, true);
        ASSERT_TRUE(doc.vendor_voucher());
        const auto payload = pdf::build_rma_voucher_payload(doc, "");
        for (const std::string& text : {payload.ticket_type_label, payload.voucher_subtitle,
                                        payload.accounting_policy_note}) {
            EXPECT_FALSE(contains(text, "0 đ")) << text;
            EXPECT_FALSE(contains(text, "0đ")) << text;
        }
        EXPECT_EQ(payload.credit_note_amount_fmt, "4.200.000");
        const fs::path path = dir / (type + ".xlsx");
        ASSERT_TRUE(excel::write_rma_voucher_xlsx(doc, path));
        const std::string text = sheet_text(read_xlsx_book(path).sheets.front());
        EXPECT_FALSE(contains(text, "(0đ)")) << text;
        EXPECT_FALSE(contains(text, "(0 đ)")) << text;
        EXPECT_TRUE(contains(text, payload.ticket_type_label)) << text;
        // The customer's copy of the same claim stays the zero-value receipt.
        const auto customer = build_rma_voucher_document(sources, false);
        EXPECT_TRUE(customer.zero_value());
        EXPECT_TRUE(contains(pdf::build_rma_voucher_payload(customer, "").ticket_type_label, "0 đ"));
    }
}

// Quantities read the Vietnamese way on every document, as the amounts
// beside them do: thousands with ".", decimals with ",". "4.5" beside
// "1.738.490" read as four thousand five hundred.
TEST(DocumentWords, QuantitiesReadTheVietnameseWay) {
    test::TestClock clock;
    struct Qty {
        double value;
        const char* shown;
    };
    const Qty qtys[] = {{4.5, "4,5"}, {1500, "1.500"}, {80.5, "80,5"}, {1234.25, "1.234,25"}, {3, "3"}};
    for (const Qty& q : qtys) {
        SCOPED_TRACE(q.shown);
        b2b::SalesOrderBundle order;
        order.order.so_code = "SO-1";
        SalesOrderItem so_item;
        so_item.id = 1;
        so_item.sku = "A-1";
        so_item.item_name = "Ống";
        so_item.ordered_qty = q.value;
        so_item.unit_price = 1'738'490;
        order.items = {so_item};
        EXPECT_EQ(build_sales_order_pdf_payload(company(), order, "", pdf::PdfBank{}).items.at(0).ordered_qty_fmt,
                  q.shown)
            << "sales order";

        PurchaseOrderDocumentInput po;
        po.settings = company();
        po.purchase_order.po_code = "PO-1";
        po.items = {po_item(1, "A-1", "Ống", "m", q.value, 1'738'490, 10)};
        EXPECT_EQ(pdf::build_purchase_order_payload(po, "").items.at(0).ordered_qty_fmt, q.shown) << "purchase order";

        pdf::GoodsReceiptPdfInput grn = goods_receipt();
        grn.items = {po_item(11, "A-1", "Ống", "m", q.value, 50'000, 10)};
        GoodsReceipt batch = grn.receipts.front();
        batch.lines = {grn_line(11, "", "", "", q.value, 0, 0, 0)};
        grn.receipts = {batch};
        const auto received = pdf::build_goods_receipt_payload(grn, "");
        EXPECT_EQ(received.items.at(0).received_qty_fmt, q.shown) << "goods receipt";
        EXPECT_EQ(received.total_received_qty_fmt, q.shown) << "goods receipt total";

        auto dn = delivery_note_sources();
        dn.note.items = {dn_item(1, "A-1", "Ống", q.value, q.value)};
        const auto note = pdf::build_delivery_note_payload(build_delivery_note_document(dn), "");
        EXPECT_EQ(note.total_delivered_qty_fmt, q.shown) << "delivery note total";

        const auto rma = build_rma_voucher_document(rma_sources("sales_return_good", {rma_item("A-1", q.value, "good",
                                                                                              1'000, "")}),
                                                    false);
        EXPECT_EQ(pdf::build_rma_voucher_payload(rma, "").items.at(0).qty_fmt, q.shown) << "return ticket";
    }
}

// The quantity cells of every workbook stay numbers in "#,##0.##" and carry
// the rule that prints whole values as "#,##0": without it a spreadsheet
// program that keeps the separator shows 1500 as "1.500,".
TEST(DocumentWords, WorkbookQuantitiesPrintWholeValuesWithoutASeparator) {
    test::TestClock clock;
    test::ScratchDir dir;
    struct Case {
        std::string name;
        std::function<Status(const fs::path&)> write;
        const char* range;  // where the quantities stand
    };
    PurchaseOrderDocumentInput po;
    po.settings = company();
    po.purchase_order.po_code = "PO-1";
    po.items = {po_item(1, "A-1", "Ống", "m", 1500, 1'000, 10), po_item(2, "A-2", "Van", "Cái", 4.5, 1'000, 10)};
    const Case cases[] = {
        {"nhap_kho", [](const fs::path& p) { return excel::export_grn_batch_xlsx(goods_receipt(), p); }, "E11:G"},
        {"don_mua", [&](const fs::path& p) { return excel::export_purchase_order_xlsx(po, p); }, "E11:E12"},
        {"phieu_giao",
         [](const fs::path& p) { return excel::write_delivery_note_xlsx(build_delivery_note_document(delivery_note_sources()), p); },
         "E"},
        {"tra_hang",
         [](const fs::path& p) {
             return excel::write_rma_voucher_xlsx(build_rma_voucher_document(rma_sources("sales_return_good"), false), p);
         },
         "D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / (c.name + ".xlsx");
        ASSERT_TRUE(c.write(path));
        auto zip = open_zip_package(path);
        ASSERT_TRUE(zip);
        auto sheet = read_zip_entry_text(**zip, "xl/worksheets/sheet1.xml");
        ASSERT_TRUE(sheet && *sheet);
        auto styles = read_zip_entry_text(**zip, "xl/styles.xml");
        ASSERT_TRUE(styles && *styles);
        const std::string& xml = **sheet;
        const auto at = xml.find("<conditionalFormatting sqref=\"" + std::string(c.range));
        ASSERT_NE(at, std::string::npos) << xml.substr(xml.find("<conditionalFormatting") == std::string::npos
                                                           ? 0
                                                           : xml.find("<conditionalFormatting"),
                                                       300);
        EXPECT_NE(xml.find("<formula>MOD(", at), std::string::npos);
        EXPECT_NE((**styles).find("<dxf><numFmt numFmtId=\""), std::string::npos);
        EXPECT_NE((**styles).find("formatCode=\"#,##0\"/></dxf>"), std::string::npos);
    }
}

class DocumentWordsPrinted : public ::testing::Test {
protected:
    void SetUp() override {
        put_project_typst_on_path();
        auto tool = pdf::ensure_typst_cli(pdf::default_typst_provision_config());
        ZAREM_REQUIRE_TOOL(tool, "no typst command: " + (tool ? std::string() : tool.error().full_text()));
        ZAREM_REQUIRE_TOOL(has_program("pdftotext"), "no pdftotext");
        options_ = pdf::default_pdf_render_options();
        options_.ensure_tool = [t = *tool]() -> Result<std::string> { return t; };
        options_.temp_root = data_.root() / "tmp";
        fs::create_directories(options_.temp_root);
        const char* review = std::getenv("ZAREM_PDF_REVIEW_DIR");
        out_dir_ = review && *review ? fs::path(review) : data_.root() / "out";
        fs::create_directories(out_dir_);
    }
    static std::string text_of(const fs::path& pdf) {
        auto out = pdf::run_process({"pdftotext", {"-raw", pdf.string(), "-"}, {}, std::chrono::seconds(30)});
        return out ? out->std_out : std::string();
    }
    test::TempDataDir data_;
    test::TestClock clock_{"2025-03-07 10:00:00"};
    pdf::PdfRenderOptions options_;
    fs::path out_dir_;
};

// Printed, the void box of a cancelled order and of a cancelled note says why.
TEST_F(DocumentWordsPrinted, CancelledOrderAndNoteSayWhy) {
    b2b::SalesOrderBundle order;
    order.order.id = 1;
    order.order.so_code = "SO-20250307-004";
    order.order.status = "cancelled";
    order.order.created_at = "2025-03-07 09:00:00";
    order.order.customer_name = "Công ty Minh Long";
    order.order.note = "[Hủy đơn] Khách đổi ý, mua hàng khác";
    SalesOrderItem it;
    it.id = 1;
    it.sku = "BOM-1";
    it.item_name = "Máy bơm";
    it.ordered_qty = 1;
    it.unit_price = 1'000'000;
    it.vat_percent = 10;
    order.items = {it};
    const fs::path so_pdf = out_dir_ / "don_huy_ly_do.pdf";
    auto done = export_sales_order_pdf_file(company(), order, so_pdf, options_);
    ASSERT_TRUE(done) << done.error().full_text();
    EXPECT_TRUE(contains(text_of(so_pdf), "Lý do hủy: Khách đổi ý, mua hàng khác")) << text_of(so_pdf);

    auto sources = delivery_note_sources();
    sources.note.note.status = "cancelled";
    sources.note.note.note = "[Hủy PXK] Sai địa chỉ nhận";
    const fs::path dn_pdf = out_dir_ / "pxk_huy_ly_do.pdf";
    auto written = pdf::write_delivery_note_pdf(build_delivery_note_document(sources), dn_pdf, options_);
    ASSERT_TRUE(written) << written.error().full_text();
    EXPECT_TRUE(contains(text_of(dn_pdf), "Lý do hủy: Sai địa chỉ nhận")) << text_of(dn_pdf);
}

// Printed, a receipt of two batches names both with their landed costs; an
// advance names no order; a return ticket reads its one status.
TEST_F(DocumentWordsPrinted, BatchesAdvancesAndTicketsReadAsStored) {
    pdf::GoodsReceiptPdfInput grn = goods_receipt();
    grn.receipts.push_back(grn.receipts.front());
    grn.receipts[0].batch_code = "DOT-1";
    grn.receipts[1].batch_code = "DOT-2";
    grn.document_code = "GRN-PO-20250301-002 (2 đợt)";
    grn.batches = {{"DOT-1", 50'000}, {"DOT-2", 70'000}};
    grn.landed_cost = 120'000;
    const fs::path grn_pdf = out_dir_ / "nhap_2_dot.pdf";
    auto done = pdf::export_grn_batch_pdf(grn, grn_pdf, options_);
    ASSERT_TRUE(done) << done.error().full_text();
    const std::string grn_text = text_of(grn_pdf);
    EXPECT_TRUE(contains(grn_text, "Lô / Đợt nhập: DOT-1, DOT-2")) << grn_text;
    EXPECT_TRUE(contains(grn_text, "— Đợt DOT-1: 50.000 đ")) << grn_text;
    EXPECT_TRUE(contains(grn_text, "— Đợt DOT-2: 70.000 đ")) << grn_text;
    EXPECT_TRUE(contains(grn_text, "120.000 đ")) << grn_text;
    // The item came in both batches: each line names its batch.
    EXPECT_TRUE(contains(grn_text, "Đợt DOT-1")) << grn_text;
    EXPECT_TRUE(contains(grn_text, "Đợt DOT-2")) << grn_text;

    PaymentRecord advance = receipt_payment();
    advance.ref_code = "TAM-UNG";
    const fs::path pay_pdf = out_dir_ / "thu_tam_ung.pdf";
    done = pdf::export_payment_voucher_pdf(company(), advance, "", "", pay_pdf, options_);
    ASSERT_TRUE(done) << done.error().full_text();
    const std::string pay_text = text_of(pay_pdf);
    EXPECT_FALSE(contains(pay_text, "TAM-UNG")) << pay_text;
    EXPECT_TRUE(contains(pay_text, "tạm ứng")) << pay_text;

    auto sources = rma_sources("sales_return_good");
    sources.ticket.status = "received";
    const fs::path rma_pdf = out_dir_ / "rma_tiep_nhan.pdf";
    done = pdf::write_rma_voucher_pdf(build_rma_voucher_document(sources, false), rma_pdf, options_);
    ASSERT_TRUE(done) << done.error().full_text();
    const std::string rma_text = text_of(rma_pdf);
    EXPECT_TRUE(contains(rma_text, "PHIẾU BẢO HÀNH / ĐỔI TRẢ HÀNG HÓA (RMA)")) << rma_text;
    EXPECT_TRUE(contains(rma_text, "Trạng thái: Đã tiếp nhận")) << rma_text;
}

}  // namespace
}  // namespace zarem
