// The documents as their readers get them: real compiles through our `typst`
// command, read back page by page with pdftotext and, for the cancel mark,
// as pictures with pdftoppm. Each case is a document that once came out
// wrong: the signatures alone on a last page, the void mark hidden behind
// the table, a payment code on a cancelled order, the amount in words away
// from the total it spells, the program's own warnings in a printed note.
// Set ZAREM_PDF_REVIEW_DIR to keep the PDFs for a reviewer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <QImage>

#include "export/pdf/pdf_ar_statement.h"
#include "export/pdf/pdf_delivery_note.h"
#include "export/pdf/pdf_payment_voucher.h"
#include "export/pdf/pdf_rma_voucher.h"
#include "export/pdf/process_runner.h"
#include "export/pdf/typst_provision.h"
#include "export/sales_order_document.h"
#include "export/stock_document_samples.h"
#include "support/test_support.h"
#include "utils/vn_currency.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;
using namespace test::pdf_samples;
using namespace test::stock_samples;

class DocumentPages : public ::testing::Test {
protected:
    void SetUp() override {
        put_project_typst_on_path();
        auto tool = pdf::ensure_typst_cli(pdf::default_typst_provision_config());
        ZAREM_REQUIRE_TOOL(tool, "no typst command: " + (tool ? std::string() : tool.error().full_text()));
        ZAREM_REQUIRE_TOOL(has_program("pdftotext") && has_program("pdfinfo") && has_program("pdftoppm"),
                           "no poppler tools");
        options_ = pdf::default_pdf_render_options();
        options_.ensure_tool = [t = *tool]() -> Result<std::string> { return t; };
        options_.temp_root = data_.root() / "tmp";
        options_.bank = bank_.services();
        fs::create_directories(options_.temp_root);
        const char* review = std::getenv("ZAREM_PDF_REVIEW_DIR");
        out_dir_ = review && *review ? fs::path(review) : data_.root() / "out";
        fs::create_directories(out_dir_);
    }

    static int page_count(const fs::path& pdf) {
        auto out = pdf::run_process({"pdfinfo", {pdf.string()}, {}, std::chrono::seconds(30)});
        if (!out) return 0;
        std::smatch m;
        static const std::regex pages(R"(Pages:\s+(\d+))");
        return std::regex_search(out->std_out, m, pages) ? std::stoi(m[1]) : 0;
    }

    // One page's text in reading order, as a reader copies it.
    static std::string page_text(const fs::path& pdf, int page) {
        const std::string n = std::to_string(page);
        auto out = pdf::run_process(
            {"pdftotext", {"-raw", "-f", n, "-l", n, pdf.string(), "-"}, {}, std::chrono::seconds(30)});
        return out ? out->std_out : std::string();
    }

    // The text on one line: a code the table broke after its "-" joined again.
    static std::string flat(std::string text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n') {
                out += text[i];
            } else if (out.empty() || out.back() != '-') {
                out += ' ';
            }
        }
        return out;
    }

    static std::string all_text(const fs::path& pdf) {
        std::string text;
        for (int p = 1, n = page_count(pdf); p <= n; ++p) text += page_text(pdf, p);
        return text;
    }

    // The page as a picture (72 dpi).
    static QImage page_image(const fs::path& pdf, int page) {
        const std::string n = std::to_string(page);
        const fs::path prefix = pdf.parent_path() / (pdf.stem().string() + "_p" + n);
        auto out = pdf::run_process({"pdftoppm", {"-png", "-r", "72", "-singlefile", "-f", n, "-l", n, pdf.string(),
                                                  prefix.string()}, {}, std::chrono::seconds(30)});
        if (!out || out->exit_code != 0) return {};
        return QImage(QString::fromStdString(prefix.string() + ".png"));
    }

    // Pixels of the void mark's red (#b91c1c at 14 %) inside the middle of
    // the page, where the mark is drawn: red clearly above green and blue.
    static int red_pixels_in_middle(const QImage& img) {
        int n = 0;
        for (int y = img.height() / 3; y < img.height() * 2 / 3; ++y)
            for (int x = img.width() / 4; x < img.width() * 3 / 4; ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() > 200 && c.red() - c.green() >= 12 && c.red() - c.blue() >= 12) ++n;
            }
        return n;
    }

    test::TempDataDir data_;
    test::TestClock clock_{"2025-03-07 10:00:00"};
    RecordingBankServices bank_;
    pdf::PdfRenderOptions options_;
    fs::path out_dir_;
};

b2b::SalesOrderBundle sales_order_of(std::size_t lines, std::string status) {
    b2b::SalesOrderBundle b;
    b.order.id = 5;
    b.order.so_code = "SO-20261215-004";
    b.order.quote_code = "BG-20261215-017";
    b.order.status = std::move(status);
    b.order.created_at = "2026-12-15 09:00:00";
    b.order.created_by_name = "Phạm Thu Hà";
    b.order.customer_name = "Công ty CP Xây lắp Minh Long";
    b.order.deposit_required = 370'000'000;
    for (std::size_t i = 0; i < lines; ++i) {
        SalesOrderItem it;
        it.id = static_cast<std::int64_t>(i + 1);
        it.sku = fmt::format("SKU-BOM-{:04}", i);
        it.item_name = fmt::format("Máy bơm ly tâm trục ngang model {} công suất 7.5 kW, kèm tủ điều khiển", i);
        it.unit = "Bộ";
        it.ordered_qty = 2;
        it.unit_price = 28'150'003;
        it.vat_percent = i % 3 == 0 ? 8 : 10;
        it.line_total = 56'300'006;
        b.order.subtotal += it.line_total;
        b.items.push_back(it);
    }
    const SoDocumentFigures f = compute_so_document_figures(b.order, b.items);
    b.order.vat_amount = f.vat;
    b.order.total_amount = f.vat + f.subtotal;
    return b;
}

// A page never starts with the signatures: whatever the number of lines,
// the last page holds the last line of the table with them.
TEST_F(DocumentPages, SignaturesStayWithTheLastLines) {
    struct Case {
        std::string name;
        std::size_t lines;
    };
    std::vector<Case> delivery;
    for (std::size_t n = 8; n <= 22; ++n) delivery.push_back({fmt::format("giao_{}_dong", n), n});
    int several_pages = 0;
    for (const auto& c : delivery) {
        SCOPED_TRACE(c.name);
        const fs::path out = out_dir_ / (c.name + ".pdf");
        auto done = pdf::write_delivery_note_pdf(build_delivery_note_document(large_delivery_note_sources(c.lines)),
                                                 out, options_);
        ASSERT_TRUE(done) << done.error().full_text();
        const int pages = page_count(out);
        ASSERT_GE(pages, 1);
        if (pages > 1) ++several_pages;
        const std::string last = flat(page_text(out, pages));
        EXPECT_NE(last.find("NGƯỜI NHẬN HÀNG"), std::string::npos) << last;
        EXPECT_NE(last.find(fmt::format("SKU-MAY-BOM-{:05}", c.lines - 1)), std::string::npos)
            << "the last line is not on the page of the signatures:\n" << last;
    }
    EXPECT_GT(several_pages, 0) << "no case ran over a page";

    for (std::size_t n = 1; n <= 14; ++n) {
        SCOPED_TRACE(fmt::format("RMA {} dòng", n));
        std::vector<RmaTicketItem> items;
        for (std::size_t i = 0; i < n; ++i)
            items.push_back(rma_item(fmt::format("VAN-{:03}", i), 1, i % 2 ? "defective" : "good", 1'250'000,
                                     fmt::format("SN-{0}-A, SN-{0}-B, SN-{0}-C", i)));
        auto s = rma_sources("sales_return_good", items);
        s.ticket.note = "Khách trả hàng do sai quy cách.\nĐã kiểm tra ngoại quan, còn nguyên tem niêm phong.";
        const fs::path out = out_dir_ / fmt::format("rma_{}_dong.pdf", n);
        auto done = pdf::write_rma_voucher_pdf(build_rma_voucher_document(s, false), out, options_);
        ASSERT_TRUE(done) << done.error().full_text();
        const int pages = page_count(out);
        const std::string last = flat(page_text(out, pages));
        EXPECT_NE(last.find("KHÁCH HÀNG / NGƯỜI BÀN GIAO"), std::string::npos) << last;
        EXPECT_NE(last.find(fmt::format("VAN-{:03}", n - 1)), std::string::npos)
            << "the last line is not on the page of the signatures:\n" << last;
    }
}

// A cancelled order of two pages: the mark is seen over the table on each
// page, and no page asks for money by QR.
TEST_F(DocumentPages, CancelledOrderShowsItsMarkOnEveryPageAndNoPaymentCode) {
    const fs::path out = out_dir_ / "don_huy.pdf";
    const CompanySettings settings = company();
    auto done = export_sales_order_pdf_file(settings, sales_order_of(26, "cancelled"), out, options_);
    ASSERT_TRUE(done) << done.error().full_text();
    const int pages = page_count(out);
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(fmt::format("trang {}", p));
        const QImage img = page_image(out, p);
        ASSERT_FALSE(img.isNull());
        EXPECT_GT(red_pixels_in_middle(img), 400) << "the VOID mark is hidden under the content";
        EXPECT_NE(page_text(out, p).find("VOID"), std::string::npos);
    }
    const std::string text = all_text(out);
    EXPECT_EQ(text.find("VIETQR"), std::string::npos) << text;
    EXPECT_EQ(text.find("Nội dung chuyển khoản"), std::string::npos) << text;
    EXPECT_TRUE(bank_.calls->empty()) << "a QR was made for a cancelled order";

    // The same order, live, does carry its payment block.
    const fs::path live = out_dir_ / "don_song.pdf";
    ASSERT_TRUE(export_sales_order_pdf_file(settings, sales_order_of(3, "confirmed"), live, options_));
    EXPECT_NE(all_text(live).find("Nội dung chuyển khoản"), std::string::npos);
    EXPECT_EQ(bank_.calls->size(), 1u);
}

// A cancelled order that had asked for a deposit and been partly paid prints
// what was paid, but owes nothing: the balance reads 0 đ and no line still
// asks for or waits on the deposit. The open order prints its real balance.
TEST_F(DocumentPages, CancelledOrderPrintsNothingOwed) {
    struct Case {
        std::string name;
        std::string status, deposit_status;
        bool open;
    };
    const std::vector<Case> cases = {
        {"don_huy_coc_mot_phan", " Cancelled ", "partial", false},
        {"don_huy_cho_coc", "cancelled", "pending", false},
        {"don_mo_coc_mot_phan", "confirmed", "partial", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto order = sales_order_of(3, c.status);
        order.order.deposit_status = c.deposit_status;
        order.order.deposit_required = 50'000'000;
        order.order.deposit_paid = c.deposit_status == "partial" ? 20'000'000 : 0;
        order.order.paid_amount = 20'000'000;
        const std::int64_t left = order.order.total_amount - 20'000'000;
        const fs::path out = out_dir_ / (c.name + ".pdf");
        ASSERT_TRUE(export_sales_order_pdf_file(company(), order, out, options_));
        const std::string text = flat(all_text(out));
        EXPECT_NE(text.find("Đã thanh toán: 20.000.000 đ"), std::string::npos) << text;
        const std::string balance =
            fmt::format("Còn lại phải thanh toán: {} đ", c.open ? format_thousands_dot(left) : "0");
        EXPECT_NE(text.find(balance), std::string::npos) << balance << "\n" << text;
        EXPECT_EQ(text.find("Yêu cầu đặt cọc: 50.000.000 đ") != std::string::npos, c.open) << text;
        EXPECT_EQ(text.find("Chờ đặt cọc"), std::string::npos) << text;
    }
}

// What a customer copies or searches out of the PDF is the code itself: the
// typesetter breaks long codes and names without adding or swapping a
// character (no zero-width space, no non-breaking hyphen).
TEST_F(DocumentPages, CodesCopyAsTheyAreStored) {
    auto order = sales_order_of(4, "confirmed");
    const char* skus[] = {"24TS-L", "SKU-BOM-0001-XL", "ABCDEFGHIJKLMNOPQRSTUVWX", "PN/2027/000123-A"};
    for (std::size_t i = 0; i < order.items.size(); ++i) order.items[i].sku = skus[i];
    order.items[0].item_name = "Bộ lọc Y-L";
    order.order.customer_po_no = "PO-KH-2027-0042";
    const fs::path out = out_dir_ / "ma_sao_chep.pdf";
    ASSERT_TRUE(export_sales_order_pdf_file(company(), order, out, options_));
    const std::string text = all_text(out);
    EXPECT_EQ(text.find("\u200B"), std::string::npos) << "a zero-width space in the text:\n" << text;
    EXPECT_EQ(text.find("\u2011"), std::string::npos) << "a non-breaking hyphen in the text:\n" << text;
    for (const char* whole : {"24TS-L", "Bộ lọc Y-L", "PO-KH-2027-0042", "SO-20261215-004"})
        EXPECT_NE(text.find(whole), std::string::npos) << whole << "\n" << text;
    // The long ones may break over lines, but only between their own characters.
    std::string joined;
    for (char c : text)
        if (c != '\n') joined += c;
    for (const char* code : {"SKU-BOM-0001-XL", "ABCDEFGHIJKLMNOPQRSTUVWX", "PN/2027/000123-A"})
        EXPECT_NE(joined.find(code), std::string::npos) << code << "\n" << text;
}

// The order's header line joins only fields that say something: when the
// last field does not fit, it starts the next line, and no line is left
// ending (or starting) with a bare "|".
TEST_F(DocumentPages, OrderHeaderLineLeavesNoBareSeparator) {
    struct Case {
        const char* name;
        std::string quote_code, po_no;
    };
    const Case cases[] = {
        {"no quotation, no PO number", "", ""},
        {"a long PO number last", "BG-20261215-017", "PO-KH/2026/CONG-TRINH-NHA-MAY-SO-2-PHAN-XUONG-LAP-RAP"},
        {"a PO number but no quotation", "", "PO-KH-77"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto order = sales_order_of(1, "confirmed");
        order.order.quote_code = c.quote_code;
        order.order.customer_po_no = c.po_no;
        const fs::path out = out_dir_ / fmt::format("dau_don_{}.pdf", c.po_no.size());
        ASSERT_TRUE(export_sales_order_pdf_file(company(), order, out, options_));
        const std::string text = page_text(out, 1);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
            EXPECT_FALSE(!line.empty() && line.back() == '|') << "line ends with a bare |: " << line;
            EXPECT_FALSE(!line.empty() && line.front() == '|') << "line starts with a bare |: " << line;
            start = end + 1;
        }
        EXPECT_NE(text.find("Số phiếu: SO-20261215-004 | Ngày lập: 15/12/2026"), std::string::npos) << text;
        if (!c.po_no.empty()) EXPECT_NE(text.find("PO KH: "), std::string::npos) << text;
    }
}

// A receipt of 700.000.000 đ of which 653.421.685 đ settled the order: the
// voucher says where the rest went. A fully allocated voucher says nothing.
TEST_F(DocumentPages, VoucherPrintsWhatItLeavesUnallocated) {
    PaymentRecord receipt = receipt_payment();
    receipt.amount = 700'000'000;
    struct Case {
        const char* name;
        std::int64_t allocated;
        const char* line;  // none when fully allocated
    };
    const Case cases[] = {
        {"part of the amount", 653'421'685, "Chưa phân bổ / tạm ứng: 46.578.315 đ"},
        {"the whole amount", 700'000'000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ExportPaymentAllocation> allocations = {{"so", "SO-20250301-007", c.allocated}};
        const fs::path out = out_dir_ / fmt::format("phieu_thu_phan_bo_{}.pdf", c.allocated);
        ASSERT_TRUE(pdf::export_payment_voucher_pdf_with_allocations(company(), receipt, "", "", allocations, out,
                                                                     options_));
        const std::string text = flat(all_text(out));
        if (c.line)
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("Chưa phân bổ"), std::string::npos) << text;
        EXPECT_NE(text.find("700.000.000 đ"), std::string::npos) << text;
    }
}

// "Bằng chữ" spells the order total, so it stands right under it, before
// what was paid and what is left.
TEST_F(DocumentPages, OrderTotalInWordsStandsUnderTheTotal) {
    const fs::path out = out_dir_ / "don_bang_chu.pdf";
    const auto order = sales_order_of(3, "confirmed");
    ASSERT_TRUE(export_sales_order_pdf_file(company(), order, out, options_));
    const std::string text = all_text(out);
    const auto total = text.find("TỔNG GIÁ TRỊ ĐƠN HÀNG:");
    const auto words = text.find("Bằng chữ:");
    const auto paid = text.find("Đã thanh toán:");
    const auto left = text.find("Còn lại phải thanh toán:");
    ASSERT_NE(total, std::string::npos) << text;
    ASSERT_NE(words, std::string::npos) << text;
    EXPECT_LT(total, words) << text;
    EXPECT_LT(words, paid) << text;
    EXPECT_LT(words, left) << text;
}

// The order total's caption stays on one line beside the widest total an
// order can reach: at 1.000.000.001.499 đ it once broke after "ĐƠN".
TEST_F(DocumentPages, OrderTotalCaptionStaysOnOneLineAtATrillion) {
    auto order = sales_order_of(1, "confirmed");
    auto& it = order.items[0];
    it.ordered_qty = 1;
    it.unit_price = 1'000'000'001'499;
    it.line_total = it.unit_price;
    it.vat_percent = 0;
    order.order.subtotal = it.line_total;
    const SoDocumentFigures f = compute_so_document_figures(order.order, order.items);
    order.order.vat_amount = f.vat;
    order.order.total_amount = f.vat + f.subtotal;
    const fs::path out = out_dir_ / "don_nghin_ty.pdf";
    ASSERT_TRUE(export_sales_order_pdf_file(company(), order, out, options_));
    auto text = pdf::run_process({"pdftotext", {"-layout", out.string(), "-"}, {}, std::chrono::seconds(30)});
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->std_out.find("TỔNG GIÁ TRỊ ĐƠN HÀNG:"), std::string::npos) << text->std_out;
    EXPECT_NE(text->std_out.find("1.000.0"), std::string::npos) << text->std_out;
}

// A unit of two words or a long one prints on one line in its column.
TEST_F(DocumentPages, UnitsOfSeveralWordsStayOnOneLine) {
    auto order = sales_order_of(4, "confirmed");
    const char* units[] = {"Hệ thống", "Thùng carton", "Cuộn 305m", "Mét vuông"};
    for (std::size_t i = 0; i < 4; ++i) order.items[i].unit = units[i];
    const fs::path out = out_dir_ / "don_don_vi.pdf";
    ASSERT_TRUE(export_sales_order_pdf_file(company(), order, out, options_));
    auto text = pdf::run_process({"pdftotext", {"-layout", out.string(), "-"}, {}, std::chrono::seconds(30)});
    ASSERT_TRUE(text.has_value());
    for (const char* u : units) EXPECT_NE(text->std_out.find(u), std::string::npos) << u << " broke:\n" << text->std_out;
}

// The note the deposit gate accepted is stored with its warning; the
// handover note for the customer prints only what the user wrote.
TEST_F(DocumentPages, PrintedNotesLeaveOutTheProgramsWarnings) {
    auto s = delivery_note_sources();
    s.note.note.note = "Giao cổng số 2\n[Cảnh báo mềm - Cọc] Xuất giao khi cọc 0/370000000 đ | "
                       "[Cảnh báo mềm - Hạn mức] Công nợ dự kiến 1500000000 đ > hạn mức 1000000000 đ";
    const fs::path out = out_dir_ / "giao_canh_bao.pdf";
    ASSERT_TRUE(pdf::write_delivery_note_pdf(build_delivery_note_document(s), out, options_));
    const std::string text = all_text(out);
    EXPECT_NE(text.find("Giao cổng số 2"), std::string::npos) << text;
    EXPECT_EQ(text.find("Cảnh báo"), std::string::npos) << text;
    EXPECT_EQ(text.find("370000000"), std::string::npos) << text;

    PaymentRecord voided = receipt_payment();
    voided.status = "voided";
    voided.void_reason = "Nhập trùng";
    const fs::path receipt = out_dir_ / "phieu_thu_huy.pdf";
    ASSERT_TRUE(pdf::export_payment_voucher_pdf(company(), voided, "", "", receipt, options_));
    const int pages = page_count(receipt);
    const std::string last = page_text(receipt, pages);
    EXPECT_NE(last.find("THỦ QUỸ / QUẢN LÝ"), std::string::npos) << last;
    EXPECT_NE(last.find("Bằng chữ"), std::string::npos) << "the signatures left their amount:\n" << last;
}

// The AR statement: order codes print whole on their line, and the
// signatures close the page that holds the last credit note.
TEST_F(DocumentPages, ArStatementCodesStayWholeAndSignaturesStayWithTheLastRows) {
    for (std::size_t extra = 0; extra <= 24; extra += 3) {
        SCOPED_TRACE(fmt::format("{} phiếu thu thêm", extra));
        pdf::ArStatementPdfInput in = ar_statement();
        in.orders[0].so_code = "SO-20260101-001";
        in.orders[1].so_code = "SO-20260215-014";
        for (std::size_t i = 0; i < extra; ++i) {
            PaymentRecord p = in.payments[0];
            p.id = static_cast<std::int64_t>(100 + i);
            p.note = "Khách chuyển khoản theo thông báo công nợ tháng";
            in.payments.push_back(p);
        }
        const fs::path out = out_dir_ / fmt::format("doi_chieu_{}.pdf", extra);
        auto done = pdf::export_ar_statement_pdf_full(in, out, options_);
        ASSERT_TRUE(done) << done.error().full_text();
        const std::string text = all_text(out);
        for (const char* code : {"SO-20260101-001", "SO-20260215-014"})
            EXPECT_NE(text.find(code), std::string::npos) << code << " is broken over two lines:\n" << text;
        const int pages = page_count(out);
        const std::string last = flat(page_text(out, pages));
        EXPECT_NE(last.find("KẾ TOÁN CÔNG NỢ"), std::string::npos) << last;
        EXPECT_NE(last.find("RMA-20250210-001"), std::string::npos)
            << "the last table row is not on the page of the signatures:\n" << last;
    }
}

// A statement row adds up as printed: delivered less paid less the order's
// credit notes is what it still owes. A credit note once came off the
// balance with no column saying so ("98.765.432 − 10.000.000" beside
// "78.095.432").
TEST_F(DocumentPages, ArStatementRowShowsItsCreditNote) {
    struct Case {
        const char* name;
        std::int64_t total, paid, credit;
        const char* row;  // the row's figures as printed, left to right
    };
    const Case cases[] = {
        {"one credit note", 98'765'432, 10'000'000, 10'670'000, "98.765.432 10.000.000 10.670.000 78.095.432"},
        {"no credit note", 98'765'432, 10'000'000, 0, "98.765.432 10.000.000 0 88.765.432"},
        {"credited beyond what is owed", 5'000'000, 2'000'000, 4'000'000, "5.000.000 2.000.000 4.000.000 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pdf::ArStatementPdfInput in = ar_statement();
        in.orders = {sales_order(1, "SO-20260318-027", "PO2026HCM000187", "delivered", "2026-03-18", c.total, c.paid,
                                 10, 10)};
        in.rma_tickets.resize(1);
        in.rma_tickets[0].so_id = 1;
        in.rma_tickets[0].credit_note_amount = c.credit;
        const fs::path out = out_dir_ / fmt::format("doi_chieu_cn_{}.pdf", c.credit);
        auto done = pdf::export_ar_statement_pdf_full(in, out, options_);
        ASSERT_TRUE(done) << done.error().full_text();
        const std::string text = flat(page_text(out, 1));
        EXPECT_NE(text.find("Credit Note Còn nợ (DN)"), std::string::npos) << text;
        EXPECT_NE(text.find(c.row), std::string::npos) << c.row << "\n" << text;
    }
}

}  // namespace
}  // namespace zarem
