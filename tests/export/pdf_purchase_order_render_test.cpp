// Real compiles of the purchase-order PDF and of the whole-order goods
// receipt printed from the order's lines, through our `typst` command, read
// back with pdftotext. Set ZAREM_PDF_REVIEW_DIR to keep the PDFs and PNGs of
// their first pages for a reviewer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "export/pdf/pdf_purchase_order.h"
#include "export/pdf/process_runner.h"
#include "export/pdf/typst_provision.h"
#include "export/pdf_samples_test.h"
#include "support/test_support.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;
using namespace test::pdf_samples;

// Quantities are doubles, while the unit cost is a whole number and VAT a whole percentage. The
// unit is the same for every line, as no test here varies it.
PurchaseOrderItem po_line(std::string sku, std::string name, double ordered, double received, double rejected,
                          std::int64_t cost, std::int32_t vat) {
    PurchaseOrderItem i;
    i.sku = std::move(sku);
    i.item_name = std::move(name);
    i.unit = "Bộ";
    i.ordered_qty = ordered;
    i.received_qty = received;
    i.rejected_qty = rejected;
    i.unit_cost = cost;
    i.vat_percent = vat;
    return i;
}

// An order with one line partly received (6 of 10, with 2 rejected, 10% VAT) and one not received
// at all (8% VAT), so that one input serves both the order and the receipt. Extra lines are added
// after these two, and 80 of them make 82.
PurchaseOrderDocumentInput sample_order(std::size_t extra_lines = 0) {
    PurchaseOrderDocumentInput in;
    in.settings = company();
    PurchaseOrder& po = in.purchase_order;
    po.po_code = "PO-20250301-002";
    po.status = "ordered";
    po.order_date = "2025-03-01";
    po.expected_date = "2025-03-10";
    po.ap_due_date = "2025-04-15";
    po.vendor_invoice_no = "HD-7788";
    // The receipt test expects "Ngày 05 tháng 03 năm 2025", which matches this date and neither
    // the order date of the 1st nor the test clock's 7th.
    po.updated_at = "2025-03-05 14:20:00";
    po.supplier_name = "Hùng Phát";
    po.note = "Giao trong giờ hành chính, gọi trước 30 phút";
    Supplier s;
    s.name = "Nguyễn Hùng";
    // Differs from both the contact name and the short supplier name on the order, so finding it
    // in the PDF shows that the supplier record's company name was printed.
    s.company_name = "Công ty TNHH Thiết bị Hùng Phát";
    s.tax_code = "0309999888";
    s.phone = "0903 000 111";
    s.address = "88 Lý Thường Kiệt, Quận 10, TP. Hồ Chí Minh";
    s.payment_terms = "Công nợ 30 ngày";
    in.supplier = s;
    in.items = {po_line("VAN-DN25-INOX-316L-PN16", "Van điện từ thường đóng DN25 inox 316L, áp PN16", 10, 6, 2,
                        1'250'000, 10),
                po_line("CB-8", "Cảm biến áp suất 0–10 bar", 4, 0, 0, 875'000, 8)};
    for (std::size_t i = 0; i < extra_lines; ++i)
        in.items.push_back(po_line(fmt::format("ONG-{}", i), "Ống inox 304 phi 21", 3, 0, 0, 120'000, 10));
    return in;
}

class PurchaseOrderRender : public ::testing::Test {
protected:
    // The PATH is prepared first because the lookup on the next line depends on it. Everything the
    // tests need is checked here, before any options are built from it.
    void SetUp() override {
        put_project_typst_on_path();
        auto tool = pdf::ensure_typst_cli(pdf::default_typst_provision_config());
        // error() is read only when there is no tool, hence the conditional. Lines below
        // dereference tool, so they rely on this check having passed.
        ZAREM_REQUIRE_TOOL(tool, "no typst command: " + (tool ? std::string() : tool.error().full_text()));
        ZAREM_REQUIRE_TOOL(has_program("pdftotext"), "no pdftotext");
        options_ = pdf::default_pdf_render_options();
        // Hands every export the path found above, captured by value, so the lookup is not
        // repeated for each compile.
        options_.ensure_tool = [t = *tool]() -> Result<std::string> { return t; };
        // A temporary root of this test's own, so that finding it empty afterwards says something
        // about this test's exports alone.
        options_.temp_root = data_.root() / "tmp";
        fs::create_directories(options_.temp_root);
        const char* review = std::getenv("ZAREM_PDF_REVIEW_DIR");
        // An empty variable counts as unset. The default folder lies inside the test's data
        // directory, while a review folder is outside it and may still hold files from an earlier
        // run.
        out_dir_ = review && *review ? fs::path(review) : data_.root() / "out";
        fs::create_directories(out_dir_);
    }

    // The "-" sends the text to standard output, where the runner collects it. The newline put in
    // front lets a pattern such as "\nVOID\n" match on the very first line too. If pdftotext
    // cannot be run, the test is marked as failed and only that newline is returned.
    std::string pdf_text(const fs::path& pdf) {
        auto out = pdf::run_process({"pdftotext", {"-raw", pdf.string(), "-"}, {}, std::chrono::seconds(30)});
        EXPECT_TRUE(out.has_value());
        std::string text = out ? out->std_out : std::string();
        return "\n" + text;
    }

    // Does nothing without pdftoppm, so the images are optional. The prefix is the PDF's path
    // without its extension, and pdftoppm adds the page number and .png, so the image lands beside
    // the PDF.
    void render_first_page(const fs::path& pdf) {
        if (!has_program("pdftoppm")) return;
        const fs::path prefix = pdf.parent_path() / pdf.stem();
        auto out = pdf::run_process(
            {"pdftoppm", {"-png", "-r", "70", "-f", "1", "-l", "1", pdf.string(), prefix.string()}, {},
             std::chrono::seconds(30)});
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->exit_code, 0) << out->std_err;
    }

    // Reads the PDF once and searches the same text for everything wanted and unwanted. A missing
    // file leaves only this helper, not the calling test, so callers assert the export's own
    // result first.
    void expect_pdf(const fs::path& pdf, const std::vector<std::string>& present,
                    const std::vector<std::string>& absent = {}) {
        ASSERT_TRUE(fs::exists(pdf));
        const std::string text = pdf_text(pdf);
        for (const auto& t : present) EXPECT_NE(text.find(t), std::string::npos) << "missing \"" << t << "\" in\n" << text;
        for (const auto& t : absent) EXPECT_EQ(text.find(t), std::string::npos) << "unexpected \"" << t << "\" in\n" << text;
        render_first_page(pdf);
        // The image step writes beside the PDF, not here, so anything found was left by the
        // export.
        EXPECT_TRUE(fs::is_empty(options_.temp_root)) << "work folder left behind";
    }

    test::TempDataDir data_;
    // Fixed at the 7th, a day that differs from the order's own dates, so a document that printed
    // today's date would not match the expected text.
    test::TestClock clock_{"2025-03-07 10:00:00"};
    pdf::PdfRenderOptions options_;
    fs::path out_dir_;
};

TEST_F(PurchaseOrderRender, StatusesOfThePurchaseOrder) {
    struct Case {
        const char* file;
        const char* status;
        std::vector<std::string> present, absent;
    };
    const std::string voided = "CHỨNG TỪ ĐÃ HỦY (VOID) — ĐƠN ĐẶT HÀNG KHÔNG CÒN HIỆU LỰC";
    const std::string draft = "BẢN NHÁP (DRAFT) — CHƯA XÁC NHẬN ĐẶT HÀNG CHÍNH THỨC";
    // The padding and mixed case in " Draft " and " CANCELLED " check that a status is recognised
    // regardless of surrounding spaces and letter case. "\nVOID\n" looks for the word on a line of
    // its own, which the "(VOID)" inside the banner does not match.
    const Case cases[] = {
        {"po_ordered.pdf", "ordered", {}, {voided, draft, "\nVOID\n"}},
        {"po_draft.pdf", " Draft ", {draft}, {voided, "\nVOID\n"}},
        {"po_cancelled.pdf", " CANCELLED ", {voided, "VOID"}, {draft}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto in = sample_order();
        in.purchase_order.status = c.status;
        const fs::path out = out_dir_ / c.file;
        auto done = pdf::export_purchase_order_pdf(in, out, options_);
        ASSERT_TRUE(done) << done.error().full_text();
        std::vector<std::string> present = {"ĐƠN ĐẶT HÀNG (PURCHASE ORDER)",
                                            "THÔNG TIN NHÀ CUNG CẤP",
                                            "ĐIỀU KHOẢN ĐẶT HÀNG",
                                            "Công ty TNHH Thiết bị Hùng Phát",
                                            "Công nợ 30 ngày",
                                            "Van điện từ thường đóng",
                                            "Thuế GTGT đầu vào (VAT 10%):",
                                            "TỔNG GIÁ TRỊ PO:",
                                            "Ghi chú đặt hàng:",
                                            "ĐẠI DIỆN NHÀ CUNG CẤP",
                                            "ĐẠI DIỆN BÊN MUA",
                                            "Ngày 01 tháng 03 năm 2025",
                                            "Trang 1 / 1"};
        // Adds the texts that only this status prints to those expected of every order.
        present.insert(present.end(), c.present.begin(), c.present.end());
        expect_pdf(out, present, c.absent);
    }
}

// A line received 6 and rejected 1 of 7 reads quantity x price = amount:
// the 6 it is billed for, with the ordered and rejected quantities under
// it, never "7 x 455.555 = 2.733.330".
TEST_F(PurchaseOrderRender, AReceivedLineShowsTheQuantityItsAmountIsFor) {
    auto in = sample_order();
    // The amount is for the received quantity: 6 x 455.555 = 2.733.330. Billing the ordered 7
    // would give 3.188.885.
    in.items = {po_line("VAN-DN25", "Van điện từ DN25", 7, 6, 1, 455'555, 10),
                po_line("CB-8", "Cảm biến áp suất", 4, 0, 0, 875'000, 8)};
    const fs::path out = out_dir_ / "po_received.pdf";
    auto done = pdf::export_purchase_order_pdf(in, out, options_);
    ASSERT_TRUE(done) << done.error().full_text();
    const std::string text = pdf_text(out);
    // The row of the line, in reading order: its quantity, the price, the amount.
    const auto at = text.find("Van điện từ DN25");
    ASSERT_NE(at, std::string::npos) << text;
    // Cuts the text from this line's name up to the next line's name, so that numbers from other
    // rows or the totals cannot satisfy the checks below.
    const std::string row = text.substr(at, text.find("Cảm biến áp suất") - at);
    // The newlines tie the three quantities together in this order, each on its own line; a lone
    // "6" could match part of another number.
    EXPECT_NE(row.find("\n6\nĐặt 7\nTừ chối 1\n"), std::string::npos) << row;
    EXPECT_NE(row.find("455.555"), std::string::npos) << row;
    EXPECT_NE(row.find("2.733.330"), std::string::npos) << row;
    EXPECT_EQ(row.find(" 7 "), std::string::npos) << row;
    render_first_page(out);
}

TEST_F(PurchaseOrderRender, NoVatPrintsTheTaxNoteAndOneTotal) {
    auto in = sample_order();
    // Every line has to be at 0%: one taxed line would leave VAT to show. The subtotal and VAT
    // rows must then be gone, leaving the single total and the tax note.
    for (auto& it : in.items) it.vat_percent = 0;
    const fs::path out = out_dir_ / "po_no_vat.pdf";
    auto done = pdf::export_purchase_order_pdf(in, out, options_);
    ASSERT_TRUE(done) << done.error().full_text();
    expect_pdf(out, {"TỔNG GIÁ TRỊ PO:", "Lưu ý thuế:"}, {"Tiền hàng chưa thuế:", "Thuế GTGT đầu vào"});
}

TEST_F(PurchaseOrderRender, ManyLinesRepeatTheHeader) {
    const fs::path out = out_dir_ / "po_80_lines.pdf";
    auto done = pdf::export_purchase_order_pdf(sample_order(80), out, options_);
    ASSERT_TRUE(done) << done.error().full_text();
    const std::string text = pdf_text(out);
    std::size_t headers = 0;
    // Counts the column heading by searching on from one position after each hit. Two or more hits
    // mean that the heading was printed again after a page break.
    for (auto at = text.find("Tên hàng hóa / Quy cách"); at != std::string::npos; at = text.find("Tên hàng hóa / Quy cách", at + 1)) ++headers;
    EXPECT_GE(headers, 2u) << text;
    // The total is left open, so a layout change that alters the number of pages does not break
    // the test.
    EXPECT_NE(text.find("Trang 2 / "), std::string::npos);
}

TEST_F(PurchaseOrderRender, WholeOrderReceiptFromTheLines) {
    const fs::path out = out_dir_ / "grn_po_lines.pdf";
    // Uses the same input type as the order export. The receipt number is expected to be the order
    // code with "GRN-" in front, giving GRN-PO-20250301-002.
    auto done = pdf::export_po_lines_goods_receipt_pdf(sample_order(), out, options_);
    ASSERT_TRUE(done) << done.error().full_text();
    expect_pdf(out,
               {"PHIẾU NHẬP KHO / BIÊN BẢN KIỂM NHẬN HÀNG HÓA", "GRN-PO-20250301-002", "THÔNG TIN NHẬP KHO",
                "Giá trị nhập kho WAC (TK 156):", "Tổng thanh toán NCC (TK 331):", "THỦ KHO KIỂM NHẬN",
                "Ngày 05 tháng 03 năm 2025"},
               {"Landed Cost"});
}

TEST_F(PurchaseOrderRender, AFailedCompileLeavesNoWorkFolder) {
    // The standard command false starts normally, ignores its arguments and exits with 1, so this
    // takes the path of a compile that ran and failed, not of a tool that could not be found.
    options_.ensure_tool = []() -> Result<std::string> { return std::string("false"); };
    const fs::path out = out_dir_ / "po_failed.pdf";
    // In a review folder the file may remain from an earlier run and would make the check for no
    // output fail. Removing a file that does not exist is not an error.
    fs::remove(out);
    auto done = pdf::export_purchase_order_pdf(sample_order(), out, options_);
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().message.find("Typst biên dịch PDF Đơn đặt hàng (PO) thất bại"), std::string::npos)
        << done.error().full_text();
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(fs::is_empty(options_.temp_root));
}

}  // namespace
}  // namespace zarem
