// Real compiles of the three document templates through the `typst`
// command, checked with pdftotext (Vietnamese texts with their diacritics)
// and pdftoppm (the first page renders). Set ZAREM_PDF_REVIEW_DIR to keep
// the PDFs and PNGs of the first pages for a reviewer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "export/pdf/process_runner.h"
#include "export/pdf/typst_provision.h"
#include "support/test_support.h"
#include "export/pdf_samples_test.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;
using namespace test::pdf_samples;

// Opened in binary so that the bytes come back unchanged. A file that cannot be opened gives an
// empty string, which then fails the "%PDF-" check instead of throwing.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class PdfRender : public ::testing::Test {
protected:
    void SetUp() override {
        put_project_typst_on_path();
        auto tool = pdf::ensure_typst_cli(pdf::default_typst_provision_config());
        // The conditional reads error() only when there is no tool, since a successful result has
        // none to read.
        ZAREM_REQUIRE_TOOL(tool, "no typst command: " + (tool ? std::string() : tool.error().full_text()));
        options_ = pdf::default_pdf_render_options();
        // The lambda keeps its own copy of the command path, because `tool` is gone once SetUp
        // returns. Each export then gets this path at once and does not repeat the provisioning.
        options_.ensure_tool = [t = *tool]() -> Result<std::string> { return t; };
        options_.bank = bank_.services();
        // A folder apart from the output, so that expect_pdf can demand it is empty afterwards.
        // is_empty throws on a missing path, so the folder must exist by the time that check runs.
        options_.temp_root = data_.root() / "tmp";
        const char* review = std::getenv("ZAREM_PDF_REVIEW_DIR");
        // An unset variable and one set to "" both select the test's own data folder.
        out_dir_ = review && *review ? fs::path(review) : data_.root() / "out";
        fs::create_directories(out_dir_);
    }

    // Text of the PDF through pdftotext, or "" when it is not installed.
    std::string pdf_text(const fs::path& pdf) {
        // The empty text tells expect_pdf to skip its text checks; the signature and page checks
        // still run.
        if (!has_program("pdftotext")) return {};
        auto out = pdf::run_process({"pdftotext", {"-layout", pdf.string(), "-"}, {}, std::chrono::seconds(30)});
        EXPECT_TRUE(out.has_value());
        // EXPECT_TRUE above records a failed run but does not return, so the missing result has to
        // be handled here too.
        return out ? out->std_out : std::string();
    }

    // Renders the first page to <stem>-1.png beside the PDF.
    void render_first_page(const fs::path& pdf) {
        if (!has_program("pdftoppm")) return;
        const fs::path prefix = pdf.parent_path() / pdf.stem();
        // Options -f 1 and -l 1 limit the run to page one, and -r 70 keeps the image small.
        // pdftoppm adds the page number and ".png" to the prefix itself.
        auto out = pdf::run_process({"pdftoppm", {"-png", "-r", "70", "-f", "1", "-l", "1", pdf.string(),
                                                  prefix.string()}, {}, std::chrono::seconds(30)});
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->exit_code, 0) << out->std_err;
        bool found = false;
        // The image is found by the start of its name because pdftoppm pads the page number for
        // longer documents: "goods_receipt-1.png" may become "goods_receipt-01.png". A match must
        // also exceed 1000 bytes.
        for (const auto& e : fs::directory_iterator(pdf.parent_path()))
            if (e.path().extension() == ".png" && e.path().stem().string().rfind(pdf.stem().string(), 0) == 0)
                found = fs::file_size(e.path()) > 1000;
        EXPECT_TRUE(found) << "no page image for " << pdf;
    }

    // A failed ASSERT leaves only this helper, and the calling test carries on with its next line.
    void expect_pdf(const fs::path& pdf, const std::vector<std::string>& texts) {
        ASSERT_TRUE(fs::exists(pdf));
        EXPECT_EQ(read_file(pdf).substr(0, 5), "%PDF-");
        const std::string text = pdf_text(pdf);
        if (!text.empty()) {
            for (const auto& t : texts)
                EXPECT_NE(text.find(t), std::string::npos) << "missing \"" << t << "\" in\n" << text;
        }
        render_first_page(pdf);
        // Nothing of the work folder is left.
        EXPECT_TRUE(fs::is_empty(options_.temp_root)) << "work folder left behind";
    }

    test::TempDataDir data_;
    test::TestClock clock_{"2025-03-07 10:00:00"};
    RecordingBankServices bank_;
    pdf::PdfRenderOptions options_;
    fs::path out_dir_;
};

TEST_F(PdfRender, GoodsReceiptCompilesWithVietnameseTexts) {
    const fs::path out = out_dir_ / "goods_receipt.pdf";
    auto input = goods_receipt();
    ASSERT_TRUE(pdf::export_grn_batch_pdf(input, out, options_)) ;
    // The last text is the sample's receipt_date, 2025-03-07, written out for the signature block.
    expect_pdf(out, {"PHIẾU NHẬP KHO / BIÊN BẢN KIỂM NHẬN HÀNG HÓA", "Công ty TNHH Thiết bị Ánh Dương",
                     "THÔNG TIN NHÀ CUNG CẤP", "Mũi khoan 6 ly", "Tổng thanh toán NCC (TK 331):",
                     "NGƯỜI GIAO HÀNG", "Ngày 07 tháng 03 năm 2025"});
}

TEST_F(PdfRender, VoidedPaymentVoucherWithAllocationsCompiles) {
    auto payment = receipt_payment();
    // The sample is a confirmed payment; these two fields turn it into a voided one, so the void
    // mark and the reason must both be printed. The amount stays 15,500,000, which is the sum
    // expected in words below.
    payment.status = "voided";
    payment.void_reason = "Nhập trùng phiếu";
    const fs::path out = out_dir_ / "payment_voucher.pdf";
    const auto allocations = receipt_allocations();
    auto done = pdf::export_payment_voucher_pdf_with_allocations(company(), payment, "0301234567",
                                                                 "235 Võ Thị Sáu, Quận 3", allocations, out, options_);
    ASSERT_TRUE(done) << done.error().full_text();
    expect_pdf(out, {"PHIẾU THU TIỀN (RECEIPT VOUCHER)", "CHỨNG TỪ ĐÃ HỦY (VOID)", "Lý do hủy: Nhập trùng phiếu",
                     "BẢNG PHÂN BỔ THANH TOÁN THEO CHỨNG TỪ", "Mười lăm triệu năm trăm nghìn đồng chẵn.",
                     "Trần Thị Kế Toán"});
}

TEST_F(PdfRender, ArStatementWithQrCompiles) {
    const fs::path out = out_dir_ / "ar_statement.pdf";
    auto done = pdf::export_ar_statement_pdf_full(ar_statement(), out, options_);
    ASSERT_TRUE(done) << done.error().full_text();
    // 28.000.000 is the sample's outstanding_ar, and the transfer text ends with the customer's
    // tax code.
    expect_pdf(out, {"BIÊN BẢN ĐỐI CHIẾU CÔNG NỢ KHÁCH HÀNG", "DƯ NỢ PHẢI THU HIỆN TẠI:", "28.000.000",
                     "3. BẢNG KÊ BÙ TRỪ / CREDIT NOTE TRẢ HÀNG (RMA)", "TT CONG NO 0301234567",
                     "XÁC NHẬN CỦA KHÁCH HÀNG"});
    // One export must ask for exactly one QR, and for the outstanding amount. ASSERT stops the
    // test before at(0) could throw on an empty log.
    ASSERT_EQ(bank_.calls->size(), 1u);
    EXPECT_EQ(bank_.calls->at(0).amount, 28'000'000);
}

}  // namespace
}  // namespace zarem
