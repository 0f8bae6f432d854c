// Real compiles of the delivery-note and RMA voucher templates, and of a
// small template that prints what the shared line-break helpers make of
// codes and prose, all through our `typst` command and read back with
// pdftotext. Set ZAREM_PDF_REVIEW_DIR to keep the PDFs and PNGs of their
// first pages for a reviewer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "export/pdf/pdf_delivery_note.h"
#include "export/pdf/pdf_rma_voucher.h"
#include "export/pdf/process_runner.h"
#include "export/pdf/typst_provision.h"
#include "export/stock_document_samples.h"
#include "export/typst_templates/typst_templates.h"
#include "support/test_support.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;
using namespace test::pdf_samples;
using namespace test::stock_samples;

// Compiles real PDFs with a typst command, reads them back as text and looks for phrases that must
// or must not be there. SetUp finds the tools and gives the render options a work folder inside
// the test's own data folder. The stock-document tests take sample sources, change the few fields
// they are about, and write a PDF into out_dir_. The banner and voucher tests pass it to
// expect_pdf, which searches the text, draws the first page and checks that the work folder is
// empty again. The line-break test compiles a template of its own with the same options.
class StockDocumentRender : public ::testing::Test {
protected:
    // The order matters: the project's typst is put on the path before the provision step looks
    // for a command, and tool is dereferenced further down only after it has been checked.
    void SetUp() override {
        put_project_typst_on_path();
        auto tool = pdf::ensure_typst_cli(pdf::default_typst_provision_config());
        // The conditional is needed because the message is an ordinary expression that may be
        // built on success too, and error() has a meaning only when tool holds no value.
        ZAREM_REQUIRE_TOOL(tool, "no typst command: " + (tool ? std::string() : tool.error().full_text()));
        ZAREM_REQUIRE_TOOL(has_program("pdftotext"), "no pdftotext");
        options_ = pdf::default_pdf_render_options();
        // Hands the command found above to the renderer, so a render does not repeat the search.
        // The lambda keeps its own copy of the string because tool is a local that ends with
        // SetUp.
        options_.ensure_tool = [t = *tool]() -> Result<std::string> { return t; };
        // A folder of its own for the work files lets expect_pdf demand that it be empty after a
        // render. Nothing else may be written here.
        options_.temp_root = data_.root() / "tmp";
        fs::create_directories(options_.temp_root);
        const char* review = std::getenv("ZAREM_PDF_REVIEW_DIR");
        // A variable that is set but empty counts as unset, so the PDFs then go to the test's own
        // data folder and not to an empty path.
        out_dir_ = review && *review ? fs::path(review) : data_.root() / "out";
        fs::create_directories(out_dir_);
    }

    // The text in reading order, as a reader copies it.
    std::string pdf_text(const fs::path& pdf) {
        // With -raw the text comes in content order, and the last argument "-" sends it to
        // standard output, where std_out picks it up.
        auto out = pdf::run_process({"pdftotext", {"-raw", pdf.string(), "-"}, {}, std::chrono::seconds(30)});
        EXPECT_TRUE(out.has_value());
        std::string text = out ? out->std_out : std::string();
        // The added newline lets a search such as "\nVOID\n" find a line of its own even when it
        // is the very first line of the text.
        return "\n" + text;
    }

    void render_first_page(const fs::path& pdf) {
        // The pictures are an extra for a person to look at, so a machine without pdftoppm still
        // runs the text checks.
        if (!has_program("pdftoppm")) return;
        // pdftoppm adds the page number and the extension itself, so the prefix is the PDF's path
        // without ".pdf".
        const fs::path prefix = pdf.parent_path() / pdf.stem();
        auto out = pdf::run_process({"pdftoppm", {"-png", "-r", "70", "-f", "1", "-l", "1", pdf.string(),
                                                  prefix.string()}, {}, std::chrono::seconds(30)});
        // A fatal assertion leaves this helper but not the test that called it; it is still needed
        // here because out is dereferenced next.
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->exit_code, 0) << out->std_err;
    }

    // Checks one finished PDF. A phrase in present must occur somewhere in the text and one in
    // absent nowhere; a miss prints the whole text, so the failure can be read without opening the
    // file. The helper returns void because ASSERT_TRUE needs that.
    void expect_pdf(const fs::path& pdf, const std::vector<std::string>& present,
                    const std::vector<std::string>& absent = {}) {
        ASSERT_TRUE(fs::exists(pdf));
        const std::string text = pdf_text(pdf);
        for (const auto& t : present) EXPECT_NE(text.find(t), std::string::npos) << "missing \"" << t << "\" in\n" << text;
        for (const auto& t : absent) EXPECT_EQ(text.find(t), std::string::npos) << "unexpected \"" << t << "\" in\n" << text;
        render_first_page(pdf);
        // This runs after the render has returned, so a file still lying here means the renderer
        // did not clear up its work folder.
        EXPECT_TRUE(fs::is_empty(options_.temp_root)) << "work folder left behind";
    }

    // Declared before the options and the output path, which can point into this folder; members
    // are destroyed in reverse order, so the folder goes last.
    test::TempDataDir data_;
    // The same day as the signature line expected in the delivery notes, "Ngày 07 tháng 03 năm
    // 2025".
    test::TestClock clock_{"2025-03-07 10:00:00"};
    pdf::PdfRenderOptions options_;
    fs::path out_dir_;
};

// One sample note is printed in three states, and the status alone decides which banner appears.
// Each case also names the banners that must stay away, so a template that printed them all would
// fail.
TEST_F(StockDocumentRender, DeliveryNoteBanners) {
    struct Case {
        const char* file;
        const char* status;
        std::vector<std::string> present, absent;
    };
    const std::string pending = "YÊU CẦU CHỜ KHO THỰC XUẤT — CHƯA TRỪ TỒN KHO";
    const std::string voided = "CHỨNG TỪ ĐÃ HỦY (VOID) — PHIẾU XUẤT KHO KHÔNG CÒN HIỆU LỰC";
    // "\nVOID\n" asks for a line holding nothing but VOID; the word inside the "(VOID)" of the
    // banner does not match it. The blanks and the capital in " Cancelled " check that the status
    // is normalised before it is compared.
    const Case cases[] = {
        {"dn_pending.pdf", "pending_dispatch", {pending}, {voided, "\nVOID\n"}},
        {"dn_cancelled.pdf", " Cancelled ", {voided, "\nVOID\n"}, {pending}},
        {"dn_delivered.pdf", "delivered", {}, {pending, voided, "\nVOID\n"}},
    };
    for (const auto& c : cases) {
        // Fresh sources in each round, so nothing but the status differs between the three files.
        auto s = delivery_note_sources();
        s.note.note.status = c.status;
        const fs::path out = out_dir_ / c.file;
        auto done = pdf::write_delivery_note_pdf(build_delivery_note_document(s), out, options_);
        // A failed write ends the whole test, because there would be no new file to read for this
        // case.
        ASSERT_TRUE(done) << c.file << ": " << done.error().full_text();
        std::vector<std::string> present = {"PHIẾU XUẤT KHO / BIÊN BẢN BÀN GIAO HÀNG HÓA",
                                            "ĐƠN VỊ NHẬN HÀNG",
                                            "THÔNG TIN BÀN GIAO",
                                            "Nhà máy Bình Minh",
                                            "Ống nhựa PVC D90",
                                            "SN-01, SN-02",
                                            "Tổng số lượng giao đợt này:",
                                            "5,25",
                                            "NGƯỜI NHẬN HÀNG",
                                            "(Ký, xác nhận đủ hàng)",
                                            "Lê Văn Nhận",
                                            "Ngày 07 tháng 03 năm 2025",
                                            "Giao cổng số 2"};
        // Adds the case's own banner to the phrases that the note shows in whatever state it is.
        present.insert(present.end(), c.present.begin(), c.present.end());
        expect_pdf(out, present, c.absent);
    }
}

// Eighty lines overflow one page, which is what makes the repeated table header and the page
// number testable.
TEST_F(StockDocumentRender, DeliveryNoteOfManyLinesRepeatsTheHeader) {
    const fs::path out = out_dir_ / "dn_80_lines.pdf";
    auto done = pdf::write_delivery_note_pdf(build_delivery_note_document(large_delivery_note_sources(80)), out, options_);
    ASSERT_TRUE(done) << done.error().full_text();
    const std::string text = pdf_text(out);
    std::size_t headers = 0;
    // Counts the occurrences of the first column's heading; going on from at + 1 keeps the search
    // from finding the same one again.
    for (auto at = text.find("STT"); at != std::string::npos; at = text.find("STT", at + 1)) ++headers;
    EXPECT_GE(headers, 2u) << text;
    // The search stops before the total number of pages, so a change in row height does not break
    // it.
    EXPECT_NE(text.find("Trang 2 / "), std::string::npos);
}

// The type, the closure outcome, the status and the copy asked for together choose the title, the
// partner block, the value row and the signer. Each case fixes one combination and lists the texts
// that tell it from the others.
TEST_F(StockDocumentRender, RmaVoucherForms) {
    struct Case {
        const char* file;
        const char* type;
        const char* outcome;
        const char* status;
        bool vendor_copy;
        std::vector<RmaTicketItem> items;
        std::vector<std::string> present;
    };
    // In the first case 2 x 150.000 gives the line value "300.000 đ", while the credited
    // "2.500.000 đ" is not the sum of the lines and has to come from the sample ticket. The other
    // cases pass no items, yet one expects "SN-01", so that serial comes from the sample as well.
    const Case cases[] = {
        {"rma_customer.pdf", "sales_return_good", "", "received", false,
         {rma_item("VAN-A", 2, "good", 150'000, "S1"), rma_item("VAN-B", 1, "defective", 0, "")},
         {"PHIẾU BẢO HÀNH / ĐỔI TRẢ HÀNG HÓA (RMA)", "THÔNG TIN KHÁCH HÀNG / ĐỐI TÁC", "300.000 đ",
          "GIÁ TRỊ GIẢM TRỪ (CN):", "2.500.000 đ", "Hai triệu năm trăm nghìn đồng chẵn.",
          "KHÁCH HÀNG / NGƯỜI BÀN GIAO", "(Ký, ghi rõ họ tên & đóng dấu)", "Kẹt cánh bơm"}},
        {"rma_zero_value.pdf", "warranty_repair", "", "inspecting", false, {},
         {"PHIẾU BẢO HÀNH / ĐỔI TRẢ HÀNG HÓA (RMA)", "XÁC NHẬN CHỨNG TỪ BẢO HÀNH (0 ĐỒNG):",
          "Bảo hành sửa chữa (0 đ)", "Đang kiểm tra / Sửa chữa", "SN nhận: SN-01"}},
        {"rma_vendor.pdf", "hot_swap", "vendor_ap_credit", "closed", true, {},
         {"PHIẾU BẢO HÀNH / ĐỐI TRỪ CÔNG NỢ NCC (RMA)", "THÔNG TIN NHÀ CUNG CẤP / HÃNG",
          "Công ty TNHH Minh Phát", "GIÁ TRỊ YÊU CẦU NCC HOÀN / ĐỐI TRỪ AP:", "ĐẠI DIỆN NHÀ CUNG CẤP / HÃNG"}},
        {"rma_rtv_cancelled.pdf", "rtv", "", "cancelled", true, {},
         {"PHIẾU TRẢ HÀNG NHÀ CUNG CẤP (RTV)", "CHỨNG TỪ ĐÃ HỦY (VOID) — KHÔNG CÓ GIÁ TRỊ HẠCH TOÁN", "\nVOID\n",
          "Đã hủy"}},
    };
    for (const auto& c : cases) {
        auto s = rma_sources(c.type, c.items);
        s.ticket.closure_outcome = c.outcome;
        s.ticket.status = c.status;
        const fs::path out = out_dir_ / c.file;
        // The flag picks the vendor's copy; the last two cases set it and expect supplier titles.
        auto done = pdf::write_rma_voucher_pdf(build_rma_voucher_document(s, c.vendor_copy), out, options_);
        ASSERT_TRUE(done) << c.file << ": " << done.error().full_text();
        expect_pdf(out, c.present);
    }
}

// Where the line-break helpers let a line break, made visible as {Z}: a code
// only after its own "-" or "/", a word of prose never inside a run of
// letters and digits; and the same texts typeset, which keep every
// character as given. The page is as wide as its text, so nothing is broken
// by the layout itself.
TEST_F(StockDocumentRender, LineBreakHelpers) {
    struct Case {
        const char* kind;  // "code" or "prose"
        std::string text;
        std::string shown;
    };
    // A separator alone is not enough for a break: "SKU-01" stays whole, while "AB-CDEF" may break
    // after its dash. In "ABC_DEF/GHI:JKL" the slash gives a break but the underscore and the
    // colon do not, and the dot in "7.5KW" does not either. Long runs without a dash or slash stay
    // whole.
    const Case cases[] = {
        {"code", "SKU-01", "SKU-01"},
        {"code", "AB-CDEF", "AB-{Z}CDEF"},
        {"code", "AB -12", "AB -12"},
        {"code", "AB CD-1", "AB CD-1"},
        {"code", "ABC_DEF/GHI:JKL", "ABC_DEF/{Z}GHI:JKL"},
        {"code", "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"code", "ABCDEFGHIJ", "ABCDEFGHIJ"},
        {"code", "SN2024000123456", "SN2024000123456"},
        {"code", "FT25310123456789", "FT25310123456789"},
        {"code", "SO-20270102-001", "SO-{Z}20270102-{Z}001"},
        {"code", "MOTOR-GIAMTOC-TRUCNGANG-7.5KW", "MOTOR-{Z}GIAMTOC-{Z}TRUCNGANG-{Z}7.5KW"},
        {"code", "12345678.50", "12345678.50"},
        {"code", "ABCDE123456.78", "ABCDE123456.78"},
        {"code", "ABCDEF1.5XYZW", "ABCDEF1.5XYZW"},
        {"prose", "Máy-01", "Máy-01"},
        {"prose", "Nguyễn-Văn", "Nguyễn-{Z}Văn"},
        {"prose", "abc/defgh", "abc/{Z}defgh"},
        {"prose", "abc/def", "abc/def"},
        {"prose", "Supercalifragilistic", "Supercalifragilistic"},
        {"prose", "Mã GD FT25310123456789", "Mã GD FT25310123456789"},
        {"prose", "Dòng 1\r\nDòng 2\rDòng 3", "Dòng 1\nDòng 2\nDòng 3"},
    };
    pdf::Json list = pdf::Json::array();
    // The expected text is left out of the data, so the template cannot echo it by accident.
    for (const auto& c : cases) list.push_back({{"kind", c.kind}, {"text", c.text}});
    // The prelude goes in front because the template calls its helpers: wrap_token_pieces and
    // wrap_prose_pieces return pieces in which none marks a possible break, and shown turns that
    // into {Z}. Each case is printed twice, as CASE with the marks and as TEXT with the real
    // wrapping functions. The JSON name begins with the "wrap_cases" of the spec below, so change
    // the two together.
    static const std::string tmpl = std::string("#let data = json(\"wrap_cases_data.json\")\n") +
                                    std::string(pdf::templates::prelude()) + R"TYPST(
#set page(width: auto, height: auto, margin: 10pt)
#let shown(pieces) = pieces.map(p => if p == none { "{Z}" } else { p }).join()
#for (i, c) in data.cases.enumerate() {
  let pieces = if c.kind == "code" { wrap_token_pieces } else { wrap_prose_pieces }
  [CASE#(i)=]
  split_lines(c.text).map(l => shown(pieces(l))).join(linebreak())
  [=END]
  parbreak()
  [TEXT#(i)=]
  if c.kind == "code" { wrap_code(c.text) } else { multiline(c.text) }
  [=END]
  parbreak()
}
)TYPST";
    const pdf::PdfDocumentSpec spec{"wrap_pdf", "wrap_cases", "kiểm tra", tmpl};
    const fs::path out = out_dir_ / "wrap_cases.pdf";
    auto done = pdf::render_pdf_document(
        spec, "", out,
        [&](const fs::path&, const std::string&) -> Result<pdf::Json> {
            // The template reads data.cases, so the list has to sit in an object under that key.
            pdf::Json j = pdf::Json::object();
            j["cases"] = list;
            return j;
        },
        options_);
    ASSERT_TRUE(done) << done.error().full_text();
    // Runs pdftotext without -raw, unlike pdf_text, and needs no leading newline because the
    // markers around each case are enough to find it.
    auto raw = pdf::run_process({"pdftotext", {out.string(), "-"}, {}, std::chrono::seconds(30)});
    ASSERT_TRUE(raw.has_value());
    const std::string text = raw->std_out;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The index and the closing "=END" pin the match to one case and to its full text: case 1
        // must read "CASE1=AB-{Z}CDEF=END", and a longer or shorter result does not match.
        const std::string expected = "CASE" + std::to_string(i) + "=" + cases[i].shown + "=END";
        EXPECT_NE(text.find(expected), std::string::npos) << cases[i].kind << " \"" << cases[i].text << "\": want "
                                                          << expected << " in\n" << text;
        // Typeset, the text keeps every character as given: the break points are layout only.
        std::string as_given = cases[i].text;
        // The pairs go first; if single "\r" were replaced before them, "\r\n" would turn into two
        // line ends. "Dòng 1\r\nDòng 2\rDòng 3" becomes three lines with one "\n" between each.
        for (std::size_t at = as_given.find("\r\n"); at != std::string::npos; at = as_given.find("\r\n", at))
            as_given.replace(at, 2, "\n");
        for (char& ch : as_given)
            if (ch == '\r') ch = '\n';
        const std::string typeset = "TEXT" + std::to_string(i) + "=" + as_given + "=END";
        EXPECT_NE(text.find(typeset), std::string::npos) << "want " << typeset << " in\n" << text;
    }
}

}  // namespace
}  // namespace zarem
