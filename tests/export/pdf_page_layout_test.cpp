// How every PDF document lays out its pages, read back from real compiles:
// word boxes from `pdftotext -bbox` (no word may print over another), the
// text as a reader copies it (codes, SKUs and bank references come back as
// stored), and which page each block lands on (a continued table repeats its
// header; the totals, the words and the signatures stay together with at
// least the last line; no page is left half empty while the next one holds
// lines that would have fitted). Set ZAREM_PDF_REVIEW_DIR to keep the PDFs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "export/pdf/pdf_ar_statement.h"
#include "export/pdf/pdf_delivery_note.h"
#include "export/pdf/pdf_goods_receipt.h"
#include "export/pdf/pdf_payment_voucher.h"
#include "export/pdf/pdf_purchase_order.h"
#include "export/pdf/pdf_quote.h"
#include "export/pdf/pdf_rma_voucher.h"
#include "export/pdf/process_runner.h"
#include "export/pdf/typst_provision.h"
#include "export/sales_order_document.h"
#include "export/stock_document_samples.h"
#include "support/test_support.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;
using namespace test::pdf_samples;
using namespace test::stock_samples;

// A SKU as long as real ones get, a bank transfer reference, and the codes
// of an order and of its return.
const std::string kLongSku = "MOTOR-GIAMTOC-TRUCNGANG-7.5KW";
const std::string kBankRef = "FT25310123456789";
const std::string kOrderCode = "SO-20270102-001";
const std::string kRmaCode = "RMA-20270102-001";

std::string line_sku(std::size_t i) { return i == 0 ? kLongSku : fmt::format("MB-TRUCNGANG-{:03}", i); }
// The second line is a service counted in trips: a unit wider than the
// usual "Bộ" that must still print inside its column.
const std::string kWideUnit = "Chuyến";
std::string line_unit(std::size_t i) { return i == 1 ? kWideUnit : std::string("Bộ"); }

// ---------------------------------------------------------------------------
// Reading the PDF back

struct Word {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string text;
};
struct Page {
    double width = 0, height = 0;
    std::vector<Word> words;
};

std::string unescape(std::string s) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) s.replace(at, strlen(from), to);
    return s;
}

std::vector<Page> word_boxes(const fs::path& pdf) {
    auto out = pdf::run_process({"pdftotext", {"-bbox", pdf.string(), "-"}, {}, std::chrono::seconds(60)});
    std::vector<Page> pages;
    if (!out) return pages;
    static const std::regex page_re(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
    static const std::regex word_re(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::istringstream lines(out->std_out);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, page_re)) {
            pages.push_back({std::stod(m[1]), std::stod(m[2]), {}});
        } else if (!pages.empty() && std::regex_search(line, m, word_re)) {
            pages.back().words.push_back(
                {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), unescape(m[5])});
        }
    }
    return pages;
}

std::string run_pdftotext(const fs::path& pdf, std::vector<std::string> args) {
    args.push_back(pdf.string());
    args.push_back("-");
    auto out = pdf::run_process({"pdftotext", args, {}, std::chrono::seconds(60)});
    return out ? out->std_out : std::string();
}

// The whole text as a reader copies it out of a viewer.
std::string copied_text(const fs::path& pdf) { return run_pdftotext(pdf, {}); }

// Text in reading order (pdftotext -raw) on one line: a code that broke
// after its own "-" or "/" joined again, any other line end a blank.
std::string flat(const std::string& raw) {
    std::string out;
    for (char c : raw) {
        if (c != '\n')
            out += c;
        else if (out.empty() || (out.back() != '-' && out.back() != '/'))
            out += ' ';
    }
    return out;
}

std::string page_text(const fs::path& pdf, int page) {
    const std::string n = std::to_string(page);
    return flat(run_pdftotext(pdf, {"-raw", "-f", n, "-l", n}));
}

// Every place the code is printed, in reading order: the offsets inside the
// code where a printed line ended.
std::vector<std::vector<std::size_t>> printed_breaks(const std::string& raw, const std::string& code) {
    std::string joined;
    std::vector<std::size_t> ends;
    for (char c : raw) {
        if (c == '\n')
            ends.push_back(joined.size());
        else
            joined += c;
    }
    std::vector<std::vector<std::size_t>> found;
    for (auto at = joined.find(code); at != std::string::npos; at = joined.find(code, at + 1)) {
        std::vector<std::size_t> inside;
        for (std::size_t e : ends)
            if (e > at && e < at + code.size()) inside.push_back(e - at);
        found.push_back(inside);
    }
    return found;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Page `page` as grey levels at `dpi`, row after row (pdftoppm's PGM).
struct Raster {
    int width = 0, height = 0;
    double scale = 1;  // pixels a point
    std::vector<unsigned char> px;
    int at(int x, int y) const { return x < 0 || y < 0 || x >= width || y >= height ? 255 : px[y * width + x]; }
};
Raster raster(const fs::path& pdf, int page, const fs::path& dir, int dpi = 144) {
    const std::string n = std::to_string(page);
    const fs::path prefix = dir / ("raster_" + pdf.stem().string());
    auto run = pdf::run_process({"pdftoppm", {"-r", std::to_string(dpi), "-gray", "-f", n, "-l", n, "-singlefile",
                                              pdf.string(), prefix.string()},
                                 {}, std::chrono::seconds(60)});
    Raster r;
    if (!run) return r;
    std::ifstream in(prefix.string() + ".pgm", std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> r.width >> r.height >> maxval;
    in.get();
    if (magic != "P5" || maxval != 255) return {};
    r.px.resize(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
    in.read(reinterpret_cast<char*>(r.px.data()), static_cast<std::streamsize>(r.px.size()));
    r.scale = dpi / 72.0;
    return r;
}

// True when a table rule runs down under the word: in the cell's padding
// just above the word, a pixel column is grey from top to bottom.
bool rule_under(const Raster& r, const Word& w) {
    const int y0 = static_cast<int>(std::floor((w.y0 - 3.5) * r.scale));
    const int y1 = static_cast<int>(std::floor((w.y0 - 0.8) * r.scale));
    const int x0 = static_cast<int>(std::ceil((w.x0 + 0.6) * r.scale));
    const int x1 = static_cast<int>(std::floor((w.x1 - 0.6) * r.scale));
    for (int x = x0; x <= x1; ++x) {
        bool grey = y1 > y0;
        for (int y = y0; y <= y1 && grey; ++y) grey = r.at(x, y) < 235;
        if (grey) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// One document of each kind, with `lines` goods lines where it has lines

CompanySettings settings_with_qr() {
    CompanySettings s = company();
    s.quote_qr_include_amount = true;
    return s;
}

QuoteBundle quotation(std::size_t lines) {
    QuoteBundle b;
    Quote& q = b.quote;
    q.quote_code = "BG-20270102-001";
    q.version = 1;
    q.customer_name = "Công ty CP Xây lắp Minh Long";
    q.issue_date = "2027-01-02";
    q.valid_until = "2027-01-17";
    q.image_mode = QuoteImageMode::InTable;
    q.created_by_name = "Phạm Thu Hà";
    q.sender_phone = "0909 123 456";
    q.sender_email = "ha.pham@anhduong.vn";
    q.notes = "Giá đã bao gồm vận chuyển trong nội thành TP. Hồ Chí Minh.\nHàng chính hãng, đủ CO/CQ.";
    q.terms = "1. Thanh toán 50% khi đặt hàng, 50% trước khi giao.\n2. Thời gian giao hàng: 10–15 ngày làm việc.\n"
              "3. Bảo hành 12 tháng theo tiêu chuẩn nhà sản xuất.";
    static const std::int32_t vats[] = {0, 5, 8, 10};
    for (std::size_t i = 0; i < lines; ++i) {
        QuoteItem it;
        it.sku = line_sku(i);
        it.item_name = fmt::format("Máy bơm ly tâm trục ngang model {} công suất 7.5 kW, kèm tủ điều khiển", i);
        it.unit = line_unit(i);
        it.quantity = 2;
        it.unit_price = 128'150'000;
        it.line_total = 256'300'000;
        it.vat_percent = vats[i % 4];
        it.image_hash = "anh-bom";
        b.items.push_back(it);
    }
    return b;
}

excel::QuoteMediaLoader pump_picture() {
    return [](std::string_view hash) -> Result<std::optional<MediaAsset>> {
        MediaAsset a;
        a.hash = std::string(hash);
        a.mime = "image/png";
        a.width = a.height = 120;
        const std::string png = tiny_png(120, QColor(30, 80, 160));
        a.data.assign(png.begin(), png.end());
        return std::optional<MediaAsset>(a);
    };
}

b2b::SalesOrderBundle order_bundle(std::size_t lines) {
    b2b::SalesOrderBundle b;
    b.order.id = 5;
    b.order.so_code = kOrderCode;
    b.order.quote_code = "BG-20270102-001";
    b.order.customer_po_no = "PO-KH/2027/0042";
    b.order.status = "confirmed";
    b.order.created_at = "2027-01-02 09:00:00";
    b.order.created_by_name = "Phạm Thu Hà";
    b.order.customer_name = "Công ty CP Xây lắp Minh Long";
    b.order.deposit_required = 370'000'000;
    b.order.note = "Giao hàng theo tiến độ công trình, báo trước 2 ngày.";
    for (std::size_t i = 0; i < lines; ++i) {
        SalesOrderItem it;
        it.id = static_cast<std::int64_t>(i + 1);
        it.sku = line_sku(i);
        it.item_name = fmt::format("Máy bơm ly tâm trục ngang model {} công suất 7.5 kW, kèm tủ điều khiển", i);
        it.unit = line_unit(i);
        it.ordered_qty = 2;
        it.unit_price = 128'150'000;
        it.vat_percent = i % 2 ? 8 : 10;
        it.line_total = 256'300'000;
        b.order.subtotal += it.line_total;
        b.items.push_back(it);
    }
    const SoDocumentFigures f = compute_so_document_figures(b.order, b.items);
    b.order.vat_amount = f.vat;
    b.order.total_amount = f.vat + f.subtotal;
    return b;
}

pdf::GoodsReceiptPdfInput goods_receipt_of(std::size_t lines) {
    pdf::GoodsReceiptPdfInput in = goods_receipt();
    in.items.clear();
    GoodsReceipt r;
    r.grn_code = "GRN-20270102-001";
    r.note = "Kiểm đủ số lượng, tem niêm phong còn nguyên.";
    for (std::size_t i = 0; i < lines; ++i) {
        const auto id = static_cast<std::int64_t>(i + 1);
        in.items.push_back(po_item(id, line_sku(i), "Máy bơm ly tâm trục ngang 7.5 kW", line_unit(i), 10, 128'150'000, 10));
        r.lines.push_back(grn_line(id, line_sku(i), "", "", 9, 1, 0, 0));
    }
    in.receipts = {r};
    return in;
}

PurchaseOrderDocumentInput purchase_order_of(std::size_t lines) {
    PurchaseOrderDocumentInput in;
    in.settings = company();
    PurchaseOrder& po = in.purchase_order;
    po.po_code = "PO-20270102-002";
    po.status = "ordered";
    po.order_date = "2027-01-02";
    po.supplier_name = "Hùng Phát";
    po.note = "Giao trong giờ hành chính.";
    for (std::size_t i = 0; i < lines; ++i) {
        PurchaseOrderItem it;
        it.sku = line_sku(i);
        it.item_name = "Van điện từ thường đóng DN25 inox 316L, áp PN16";
        it.unit = line_unit(i);
        it.ordered_qty = 10;
        it.unit_cost = 128'150'000;
        it.vat_percent = 10;
        in.items.push_back(it);
    }
    return in;
}

DeliveryNoteSources delivery_note_of(std::size_t lines) {
    DeliveryNoteSources s = large_delivery_note_sources(lines);
    s.note.note.so_code = kOrderCode;
    for (std::size_t i = 0; i < lines; ++i) {
        s.note.items[i].sku = line_sku(i);
        s.note.items[i].unit = line_unit(i);
    }
    return s;
}

RmaVoucherSources rma_of(std::size_t lines) {
    std::vector<RmaTicketItem> items;
    for (std::size_t i = 0; i < lines; ++i)
        items.push_back(rma_item(line_sku(i), 1, i % 2 ? "defective" : "good", 128'150'000,
                                 fmt::format("SN-{0}-A, SN-{0}-B", i)));
    auto s = rma_sources("sales_return_good", items);
    s.ticket.rma_code = kRmaCode;
    s.ticket.so_code = kOrderCode;
    return s;
}

PaymentRecord receipt_with_bank_ref() {
    PaymentRecord p = receipt_payment();
    p.ref_code = kOrderCode;
    p.bank_ref = kBankRef;
    p.amount = 1'256'300'000;
    return p;
}

pdf::ArStatementPdfInput ar_statement_of(std::size_t lines) {
    pdf::ArStatementPdfInput in = ar_statement();
    in.orders.clear();
    for (std::size_t i = 0; i < std::max<std::size_t>(lines, 1); ++i)
        in.orders.push_back(sales_order(i + 1, i == 0 ? kOrderCode : fmt::format("SO-20270102-{:03}", i + 1),
                                        "PO-KH/2027/0042", "partially_delivered", "2027-01-02", 1'256'300'000,
                                        100'000'000, 8, 4));
    in.payments[0].bank_ref = kBankRef;
    in.payments[0].note = "Khách chuyển khoản đợt 1";
    in.rma_tickets[0].rma_code = kRmaCode;
    in.rma_tickets[0].so_code = kOrderCode;
    return in;
}

// Codes of a given length, with or without their own break points: a plain
// run of letters and digits ("PO2026HCM000187") can only break where the
// column makes it. Wide letters (W, M) are in them on purpose.
struct Codes {
    std::string doc, sku, po, bank;
};

std::string code_of_length(std::string_view pattern, std::size_t length) {
    std::string out;
    while (out.size() < length) out += pattern;
    out.resize(length);
    if (out.back() == '-') out.back() = 'W';
    return out;
}

Codes codes_of_length(std::size_t length, bool hyphens) {
    if (hyphens)
        return {code_of_length("SO-2026-0318-HCM-W00187-MQ8D-", length),
                code_of_length("MB-WMQ8-TRUC-NGANG-75KW-", length), code_of_length("PO-KH/2026-HCM/W0187-", length),
                code_of_length("FT-2531-0123-4567-89WM-", length)};
    return {code_of_length("SO2026HCM000187WMQ8D4K7Z9", length), code_of_length("MBW2026TRUCNGANG75KWMQ8D", length),
            code_of_length("PO2026HCM000187WMQ8D4K7Z9X", length), code_of_length("FT25310123456789WMQ8D4K7", length)};
}

// ---------------------------------------------------------------------------

class PdfPageLayout : public ::testing::Test {
protected:
    void SetUp() override {
        put_project_typst_on_path();
        auto tool = pdf::ensure_typst_cli(pdf::default_typst_provision_config());
        ZAREM_REQUIRE_TOOL(tool, "no typst command: " + (tool ? std::string() : tool.error().full_text()));
        ZAREM_REQUIRE_TOOL(has_program("pdftotext") && has_program("pdfinfo"), "no poppler tools");
        options_ = pdf::default_pdf_render_options();
        options_.ensure_tool = [t = *tool]() -> Result<std::string> { return t; };
        options_.temp_root = data_.root() / "tmp";
        fs::create_directories(options_.temp_root);
        const char* review = std::getenv("ZAREM_PDF_REVIEW_DIR");
        out_dir_ = review && *review ? fs::path(review) : data_.root() / "out";
        fs::create_directories(out_dir_);
    }

    struct Kind {
        std::string name;
        // Writes the document with that many goods lines.
        std::function<Status(std::size_t lines, const fs::path& out)> write;
        // The codes it prints, which must copy back as stored.
        std::vector<std::string> codes;
        // Texts of its closing block: totals, words, signatures.
        std::vector<std::string> closing;
        std::string header;  // a column heading of its goods table; "" when it has none
    };

    std::vector<Kind> kinds() {
        const auto& o = options_;
        return {
            {"bao_gia",
             [&o](std::size_t n, const fs::path& out) {
                 return pdf::export_quote_pdf_with(settings_with_qr(), quotation(n), pump_picture(), out, o);
             },
             {kLongSku, "BG-20270102-001.1"},
             {"TỔNG CỘNG", "Bằng chữ", "ĐẠI DIỆN KHÁCH HÀNG", "ĐẠI DIỆN CÔNG TY"},
             "Tên hàng hóa / Dịch vụ"},
            {"don_hang",
             [&o](std::size_t n, const fs::path& out) {
                 return export_sales_order_pdf_file(company(), order_bundle(n), out, o);
             },
             {kLongSku, kOrderCode, "PO-KH/2027/0042"},
             {"TỔNG GIÁ TRỊ ĐƠN HÀNG", "Bằng chữ", "XÁC NHẬN CỦA KHÁCH HÀNG", "ĐẠI DIỆN BÊN BÁN"},
             "Tên hàng hóa / Quy cách"},
            {"phieu_giao",
             [&o](std::size_t n, const fs::path& out) {
                 return pdf::write_delivery_note_pdf(build_delivery_note_document(delivery_note_of(n)), out, o);
             },
             {kLongSku, kOrderCode},
             {"Tổng số lượng giao đợt này", "THỦ KHO", "NGƯỜI NHẬN HÀNG"},
             "Tên hàng hóa / Quy cách"},
            {"nhap_kho",
             [&o](std::size_t n, const fs::path& out) { return pdf::export_grn_batch_pdf(goods_receipt_of(n), out, o); },
             {kLongSku, "GRN-20270102-001"},
             {"Tổng thanh toán NCC (TK 331)", "Bằng chữ (TK 331)", "NGƯỜI GIAO HÀNG", "KẾ TOÁN / QUẢN LÝ"},
             "Tên hàng hóa / Quy cách"},
            {"don_mua",
             [&o](std::size_t n, const fs::path& out) {
                 return pdf::export_purchase_order_pdf(purchase_order_of(n), out, o);
             },
             {kLongSku, "PO-20270102-002"},
             {"TỔNG GIÁ TRỊ PO", "Bằng chữ", "ĐẠI DIỆN NHÀ CUNG CẤP", "ĐẠI DIỆN BÊN MUA"},
             "Tên hàng hóa / Quy cách"},
            {"tra_hang",
             [&o](std::size_t n, const fs::path& out) {
                 return pdf::write_rma_voucher_pdf(build_rma_voucher_document(rma_of(n), false), out, o);
             },
             {kLongSku, kRmaCode, kOrderCode},
             {"Bằng chữ", "KHÁCH HÀNG / NGƯỜI BÀN GIAO"},
             "Tên thiết bị / Hàng hóa"},
            {"phieu_thu",
             [&o](std::size_t n, const fs::path& out) {
                 std::vector<ExportPaymentAllocation> allocations;
                 for (std::size_t i = 0; i < n; ++i)
                     allocations.push_back({"so", i == 0 ? kOrderCode : fmt::format("SO-20270102-{:03}", i + 1),
                                            1'000'000});
                 return pdf::export_payment_voucher_pdf_with_allocations(company(), receipt_with_bank_ref(), "", "",
                                                                         allocations, out, o);
             },
             {kBankRef, kOrderCode},
             {"TỔNG SỐ TIỀN THU", "Bằng chữ", "THỦ QUỸ / QUẢN LÝ"},
             "Mã chứng từ (SO / PO)"},
            {"doi_chieu",
             [&o](std::size_t n, const fs::path& out) {
                 return pdf::export_ar_statement_pdf_full(ar_statement_of(n), out, o);
             },
             {kOrderCode, kRmaCode, kBankRef},
             {"XÁC NHẬN CỦA KHÁCH HÀNG", "KẾ TOÁN CÔNG NỢ"},
             ""},
        };
    }

    fs::path write(const Kind& k, std::size_t lines) {
        const fs::path out = out_dir_ / fmt::format("{}_{}_dong.pdf", k.name, lines);
        auto done = k.write(lines, out);
        EXPECT_TRUE(done) << k.name << ": " << (done ? std::string() : done.error().full_text());
        return out;
    }

    // Every kind of PDF the program writes, three lines long, with every
    // code it prints (document codes, SKUs, customer PO numbers, bank
    // references) replaced by the given ones.
    struct CodedKind {
        std::string name;
        std::function<Status(const Codes&, const fs::path&)> write;
        std::vector<std::string Codes::*> printed;  // the codes it prints
    };

    std::vector<CodedKind> coded_kinds() {
        constexpr auto doc = &Codes::doc, sku = &Codes::sku, po = &Codes::po, bank = &Codes::bank;
        const auto& o = options_;
        const auto voucher = [&o](std::string direction) {
            return [&o, direction](const Codes& c, const fs::path& out) {
                PaymentRecord p = receipt_with_bank_ref();
                p.direction = direction;
                p.ref_code = c.doc;
                p.bank_ref = c.bank;
                p.note = "Chuyển khoản " + c.bank;
                std::vector<ExportPaymentAllocation> allocations = {{"so", c.doc, 1'000'000},
                                                                    {"so", c.po, 2'000'000}};
                return pdf::export_payment_voucher_pdf_with_allocations(company(), p, "", "", allocations, out, o);
            };
        };
        return {
            {"bao_gia",
             [&o](const Codes& c, const fs::path& out) {
                 QuoteBundle q = quotation(3);
                 q.quote.quote_code = c.doc;
                 for (auto& it : q.items) it.sku = c.sku;
                 return pdf::export_quote_pdf_with(settings_with_qr(), q, pump_picture(), out, o);
             },
             {doc, sku}},
            {"don_hang",
             [&o](const Codes& c, const fs::path& out) {
                 auto b = order_bundle(3);
                 b.order.so_code = c.doc;
                 b.order.quote_code = c.doc;
                 b.order.customer_po_no = c.po;
                 for (auto& it : b.items) it.sku = c.sku;
                 return export_sales_order_pdf_file(company(), b, out, o);
             },
             {doc, sku, po}},
            {"phieu_giao",
             [&o](const Codes& c, const fs::path& out) {
                 DeliveryNoteSources s = delivery_note_of(3);
                 s.note.note.dn_code = c.doc;
                 s.note.note.so_code = c.doc;
                 s.order.order.so_code = c.doc;
                 s.order.order.customer_po_no = c.po;
                 for (auto& it : s.note.items) {
                     it.sku = c.sku;
                     it.serial_numbers = fmt::format(R"(["{}"])", c.bank);
                 }
                 return pdf::write_delivery_note_pdf(build_delivery_note_document(s), out, o);
             },
             {doc, sku, bank}},
            {"nhap_kho",
             [&o](const Codes& c, const fs::path& out) {
                 pdf::GoodsReceiptPdfInput in = goods_receipt_of(3);
                 in.purchase_order.po_code = c.po;
                 in.purchase_order.vendor_invoice_no = c.bank;
                 in.receipts[0].grn_code = c.doc;
                 for (auto& it : in.items) it.sku = c.sku;
                 for (auto& l : in.receipts[0].lines) l.sku = c.sku;
                 return pdf::export_grn_batch_pdf(in, out, o);
             },
             {doc, sku, po, bank}},
            {"nhap_kho_ca_don",
             [&o](const Codes& c, const fs::path& out) {
                 PurchaseOrderDocumentInput in = purchase_order_of(3);
                 in.purchase_order.po_code = c.po;
                 in.purchase_order.vendor_invoice_no = c.bank;
                 for (auto& it : in.items) {
                     it.sku = c.sku;
                     it.received_qty = 4;
                 }
                 return pdf::export_po_lines_goods_receipt_pdf(in, out, o);
             },
             {sku, po, bank}},
            {"don_mua",
             [&o](const Codes& c, const fs::path& out) {
                 PurchaseOrderDocumentInput in = purchase_order_of(3);
                 in.purchase_order.po_code = c.po;
                 in.purchase_order.vendor_invoice_no = c.bank;
                 for (auto& it : in.items) it.sku = c.sku;
                 return pdf::export_purchase_order_pdf(in, out, o);
             },
             {sku, po, bank}},
            {"tra_hang",
             [&o](const Codes& c, const fs::path& out) {
                 RmaVoucherSources s = rma_of(3);
                 s.ticket.rma_code = c.doc;
                 s.ticket.so_code = c.po;
                 s.ticket.dn_code = c.doc;
                 for (auto& it : s.items) {
                     it.sku = c.sku;
                     it.serial_text = c.bank;
                 }
                 return pdf::write_rma_voucher_pdf(build_rma_voucher_document(s, false), out, o);
             },
             {doc, sku, po, bank}},
            {"phieu_thu", voucher("ar"), {doc, po, bank}},
            {"phieu_chi", voucher("ap"), {doc, po, bank}},
            {"doi_chieu",
             [&o](const Codes& c, const fs::path& out) {
                 pdf::ArStatementPdfInput in = ar_statement_of(3);
                 // The widest amounts a row holds, beside the codes.
                 in.orders[0].total_amount = 999'999'999'999;
                 in.orders[0].paid_amount = 100'000'000'000;
                 in.rma_tickets[0].credit_note_amount = 123'456'789'012;
                 for (auto& order : in.orders) {
                     order.so_code = c.doc;
                     order.customer_po_no = c.po;
                 }
                 for (auto& p : in.payments) {
                     p.ref_code = c.doc;
                     p.bank_ref = c.bank;
                 }
                 for (auto& t : in.rma_tickets) {
                     t.rma_code = c.doc;
                     t.so_code = c.doc;
                     t.sku = c.sku;
                 }
                 return pdf::export_ar_statement_pdf_full(in, out, o);
             },
             {doc, po, bank}},
        };
    }

    test::TempDataDir data_;
    test::TestClock clock_{"2027-01-02 10:00:00"};
    pdf::PdfRenderOptions options_;
    fs::path out_dir_;
};

// No word of any document prints over another one: a code wider than its
// column once ran into the next column's text.
TEST_F(PdfPageLayout, NoTextRunsIntoAnother) {
    for (const auto& k : kinds()) {
        for (std::size_t lines : {3u, 14u}) {
            SCOPED_TRACE(fmt::format("{} {} dòng", k.name, lines));
            const fs::path out = write(k, lines);
            const auto pages = word_boxes(out);
            ASSERT_FALSE(pages.empty());
            for (std::size_t p = 0; p < pages.size(); ++p) {
                const auto& words = pages[p].words;
                for (std::size_t i = 0; i < words.size(); ++i)
                    for (std::size_t j = i + 1; j < words.size(); ++j) {
                        const Word& a = words[i];
                        const Word& b = words[j];
                        const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
                        const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                        EXPECT_FALSE(w > 1.0 && h > 1.0)
                            << "page " << p + 1 << ": \"" << a.text << "\" and \"" << b.text << "\" overlap by "
                            << w << " pt";
                    }
            }
        }
    }
}

// Whatever a code's length and characters, no word of any document prints
// over another and nothing runs past the page's side margins: a customer PO
// number without a "-" once widened its column until the amounts beside it
// printed on top of each other and the table ran off the page. Every code
// still copies back as stored: its printed lines joined give it whole.
TEST_F(PdfPageLayout, NoCodeLengthPushesTextTogetherOrOffThePage) {
    struct Case {
        std::string kind;
        std::size_t length;
        bool hyphens;
        std::function<Status(const Codes&, const fs::path&)> write;
        std::vector<std::string Codes::*> printed;
    };
    std::vector<Case> cases;
    for (const auto& k : coded_kinds())
        for (std::size_t length : {10u, 15u, 20u, 21u, 28u, 40u})
            for (bool hyphens : {false, true}) cases.push_back({k.name, length, hyphens, k.write, k.printed});
    const double margin = 12.0 / 25.4 * 72.0;
    struct Outcome {
        std::vector<std::string> faults;
    };
    const auto check = [&](const Case& c) {
        Outcome r;
        const Codes codes = codes_of_length(c.length, c.hyphens);
        const fs::path out = out_dir_ / fmt::format("ma_{}_{}_{}.pdf", c.kind, c.length, c.hyphens ? "gach" : "lien");
        if (auto done = c.write(codes, out); !done) {
            r.faults.push_back("not written: " + done.error().full_text());
            return r;
        }
        const auto pages = word_boxes(out);
        if (pages.empty()) r.faults.push_back("no pages read back");
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const auto& words = pages[p].words;
            for (std::size_t i = 0; i < words.size(); ++i) {
                const Word& a = words[i];
                // Punctuation closing a line may hang into the margin by
                // design (a full stop at the end of the amount in words).
                const bool hangs = !a.text.empty() && std::string_view(".,;:)").find(a.text.back()) != std::string::npos;
                if (a.x0 < margin - 1.0 || a.x1 > pages[p].width - margin + (hangs ? 4.0 : 1.0))
                    r.faults.push_back(fmt::format("page {}: \"{}\" lies past the margin ({:.1f}–{:.1f} pt)", p + 1,
                                                   a.text, a.x0, a.x1));
                for (std::size_t j = i + 1; j < words.size(); ++j) {
                    const Word& b = words[j];
                    const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
                    const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                    if (w > 1.0 && h > 1.0)
                        r.faults.push_back(fmt::format("page {}: \"{}\" and \"{}\" overlap by {:.1f} pt", p + 1,
                                                       a.text, b.text, w));
                }
            }
        }
        const std::string raw = run_pdftotext(out, {"-raw"});
        for (auto field : c.printed)
            if (printed_breaks(raw, codes.*field).empty())
                r.faults.push_back(codes.*field + " does not copy back as stored");
        const std::string copied = copied_text(out);
        for (const char* hidden : {"\u200B", "\u2011", "\u00AD", "\u2060"})
            if (has(copied, hidden)) r.faults.push_back("a hidden character in the text");
        return r;
    };
    // Compiles run a few at a time: the cases are many and each is slow.
    constexpr std::size_t kAtOnce = 5;
    for (std::size_t first = 0; first < cases.size(); first += kAtOnce) {
        std::vector<std::future<Outcome>> running;
        for (std::size_t i = first; i < std::min(cases.size(), first + kAtOnce); ++i)
            running.push_back(std::async(std::launch::async, check, std::cref(cases[i])));
        for (std::size_t i = 0; i < running.size(); ++i) {
            const Case& c = cases[first + i];
            const Outcome r = running[i].get();
            for (const auto& fault : r.faults)
                ADD_FAILURE() << c.kind << ", " << c.length << " ký tự " << (c.hyphens ? "có" : "không có")
                              << " gạch: " << fault;
        }
    }
}

// What a reader copies out of any document is the code as stored: document
// codes and bank references print whole (their column widens for them); a
// SKU too long for its column breaks only after one of its own "-", so its
// lines joined give it back. No character is added, swapped or hidden.
TEST_F(PdfPageLayout, CodesCopyBackAsStored) {
    for (const auto& k : kinds()) {
        SCOPED_TRACE(k.name);
        const fs::path out = write(k, 3);
        const std::string copied = copied_text(out);
        const std::string raw = run_pdftotext(out, {"-raw"});
        for (const auto& code : k.codes) {
            const auto places = printed_breaks(raw, code);
            EXPECT_FALSE(places.empty()) << code << " is not printed as stored:\n" << raw;
            for (const auto& breaks : places) {
                if (code == kLongSku) {
                    for (std::size_t b : breaks)
                        EXPECT_TRUE(code[b - 1] == '-' || code[b - 1] == '/')
                            << code << " broken after \"" << code.substr(0, b) << "\"";
                } else {
                    EXPECT_TRUE(breaks.empty()) << code << " broken after \"" << code.substr(0, breaks[0]) << "\"";
                }
            }
            if (code != kLongSku) EXPECT_TRUE(has(copied, code)) << code << " does not copy back:\n" << copied;
        }
        for (const char* hidden : {"\u200B", "\u2011", "\u00AD", "\u2060"})
            EXPECT_FALSE(has(copied, hidden)) << "a hidden character in\n" << copied;
    }
}

// A code too long for any column breaks only after its own "-" or "/":
// each printed line of it ends at one of them.
TEST_F(PdfPageLayout, TooLongCodeBreaksOnlyAtItsHyphens) {
    const std::string code = "BOM-TRUCNGANG-DONG-CO-7.5KW-380V-50HZ-TU-DIEU-KHIEN-SAO-TAM-GIAC-KHOI-DONG-MEM/IP55";
    auto order = order_bundle(2);
    order.items[1].sku = code;
    const fs::path out = out_dir_ / "ma_rat_dai.pdf";
    ASSERT_TRUE(export_sales_order_pdf_file(company(), order, out, options_));
    const std::string raw = run_pdftotext(out, {"-raw"});
    const auto places = printed_breaks(raw, code);
    ASSERT_EQ(places.size(), 1u) << raw;
    EXPECT_FALSE(places[0].empty()) << "so long a code cannot fit one line";
    for (std::size_t b : places[0])
        EXPECT_TRUE(code[b - 1] == '-' || code[b - 1] == '/') << "broken after \"" << code.substr(0, b) << "\"";
}

// Pages break where a reader expects: a table that goes on over a page
// repeats its header there; the totals stand on one page with at least the
// last line, and the rest of the closing block (bank block, signatures)
// follows; no page above is left with room for lines that went over, nor
// more than a third empty because a block that could go over on its own
// pulled lines along.
TEST_F(PdfPageLayout, TablesBreakCleanly) {
    for (const auto& k : kinds()) {
        if (k.header.empty()) continue;
        for (std::size_t lines : {3u, 5u, 9u, 16u, 28u, 40u}) {
            SCOPED_TRACE(fmt::format("{} {} dòng", k.name, lines));
            const fs::path out = write(k, lines);
            const auto pages = word_boxes(out);
            const int n = static_cast<int>(pages.size());
            ASSERT_GT(n, 0);
            std::vector<std::string> texts;
            for (int p = 1; p <= n; ++p) texts.push_back(page_text(out, p));
            // The goods lines of each page: a line is where its SKU is
            // (the allocation table of a voucher has its codes instead).
            const auto code_of = [&](std::size_t i) {
                return k.name == "phieu_thu" ? (i == 0 ? kOrderCode : fmt::format("SO-20270102-{:03}", i + 1))
                                             : line_sku(i);
            };
            std::vector<std::vector<std::size_t>> lines_on(n);
            for (std::size_t i = 0; i < lines; ++i)
                for (int p = 0; p < n; ++p)
                    if (has(texts[p], code_of(i) + " ")) {
                        lines_on[p].push_back(i);
                        break;
                    }
            // A heading may wrap in its cell: compared without blanks.
            const auto squeezed = [](std::string t) {
                std::erase(t, ' ');
                return t;
            };
            for (int p = 0; p < n; ++p)
                if (!lines_on[p].empty())
                    EXPECT_TRUE(has(squeezed(texts[p]), squeezed(k.header)))
                        << "page " << p + 1 << " has lines but no header:\n" << texts[p];
            // The last line stands on the page of the totals: they never
            // stand without a line above them.
            int last_line_page = -1;
            for (int p = 0; p < n; ++p)
                if (std::find(lines_on[p].begin(), lines_on[p].end(), lines - 1) != lines_on[p].end())
                    last_line_page = p;
            ASSERT_GE(last_line_page, 0) << "the last line is not printed";
            EXPECT_TRUE(has(texts[last_line_page], k.closing.front()))
                << k.closing.front() << " is not with the last line:\n" << texts[last_line_page];
            // The rest of the closing block follows, on that page or after.
            for (const auto& t : k.closing) {
                bool found = false;
                for (int p = last_line_page; p < n && !found; ++p) found = has(texts[p], t);
                EXPECT_TRUE(found) << t << " is not after the last line";
            }
            // A page before the last one ends near the foot of the page. Only
            // when what went over is at most the last line with the closing
            // that stays with it may it end higher: by less than a third, or,
            // where the closing is taller than that (a landscape page is
            // low), by less than what went over takes on the next page, so
            // it could not have stayed. The bank card and the signatures no
            // longer go over alone: that left a page holding only them.
            const auto span = [](const Page& page) {
                double top = page.height, bottom = 0;
                for (const auto& w : page.words)
                    if (w.y0 < page.height - 40 && w.y0 > 40) {
                        top = std::min(top, w.y0);
                        bottom = std::max(bottom, w.y1);
                    }
                return std::pair{top, bottom};
            };
            for (int p = 0; p + 1 < n; ++p) {
                const double empty = pages[p].height - 40 - span(pages[p]).second;
                const auto [next_top, next_bottom] = span(pages[p + 1]);
                const bool only_last_moved = lines_on[p + 1].size() <= 1;
                EXPECT_TRUE(empty < pages[p].height / 4 ||
                            (only_last_moved && (empty < pages[p].height / 3 || empty < next_bottom - next_top)))
                    << "page " << p + 1 << " leaves " << empty << " pt empty while page " << p + 2 << " holds "
                    << lines_on[p + 1].size() << " lines";
            }
        }
    }
}

// The orders that came out badly: a 40-line order left page 3 half empty
// and put line 40 alone with the totals on page 4; a 3-line cancelled
// order put its third line alone on a second page.
TEST_F(PdfPageLayout, OrdersKeepTheirLinesWithTheTotals) {
    struct Case {
        std::string name;
        std::size_t lines;
        bool cancelled;
    };
    const Case cases[] = {{"bon_muoi_dong", 40, false}, {"ba_dong_da_huy", 3, true}, {"ba_dong", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto order = order_bundle(c.lines);
        if (c.cancelled) {
            order.order.status = "cancelled";
        }
        const fs::path out = out_dir_ / fmt::format("don_hang_{}.pdf", c.name);
        ASSERT_TRUE(export_sales_order_pdf_file(company(), order, out, options_));
        const auto pages = word_boxes(out);
        const int n = static_cast<int>(pages.size());
        ASSERT_GT(n, 0);
        int last_line_page = -1;
        for (int p = 0; p < n; ++p)
            if (has(page_text(out, p + 1), line_sku(c.lines - 1) + " ")) last_line_page = p;
        ASSERT_GE(last_line_page, 0);
        const std::string with_last = page_text(out, last_line_page + 1);
        EXPECT_TRUE(has(with_last, "TỔNG GIÁ TRỊ ĐƠN HÀNG")) << with_last;
        for (int p = 0; p + 1 < n; ++p) {
            double bottom = 0;
            for (const auto& w : pages[p].words)
                if (w.y0 < pages[p].height - 40) bottom = std::max(bottom, w.y1);
            EXPECT_LT(pages[p].height - 40 - bottom, pages[p].height / 3) << "page " << p + 1;
        }
    }
}

// The amount a VietQR card asks for prints on one line with its "đ": on a
// 40-line order the card's column is narrow and "1.152.014.112 / đ" once
// broke. Every document with a card, at its widest amounts.
TEST_F(PdfPageLayout, VietQrAmountKeepsItsUnit) {
    struct Case {
        std::string name;
        std::function<Status(const fs::path&)> write;
    };
    const auto& o = options_;
    const Case cases[] = {
        {"don_hang_40_1152014112",
         [&o](const fs::path& out) {
             auto b = order_bundle(40);
             b.order.deposit_required = 0;
             b.order.total_amount = 1'152'014'112;
             return export_sales_order_pdf_file(company(), b, out, o);
         }},
        {"don_hang_40_99999999",
         [&o](const fs::path& out) {
             auto b = order_bundle(40);
             b.order.deposit_required = 0;
             b.order.total_amount = 99'999'999;
             return export_sales_order_pdf_file(company(), b, out, o);
         }},
        {"don_hang_40_11174680000",
         [&o](const fs::path& out) {
             auto b = order_bundle(40);
             b.order.deposit_required = 0;
             b.order.total_amount = 11'174'680'000;
             return export_sales_order_pdf_file(company(), b, out, o);
         }},
        {"don_hang_40_999999999999",
         [&o](const fs::path& out) {
             auto b = order_bundle(40);
             b.order.deposit_required = 0;
             b.order.total_amount = 999'999'999'999;
             return export_sales_order_pdf_file(company(), b, out, o);
         }},
        {"bao_gia_40",
         [&o](const fs::path& out) {
             return pdf::export_quote_pdf_with(settings_with_qr(), quotation(40), pump_picture(), out, o);
         }},
        {"doi_chieu_40",
         [&o](const fs::path& out) {
             auto in = ar_statement_of(40);
             in.summary.outstanding_ar = 999'999'999'999;
             return pdf::export_ar_statement_pdf_full(in, out, o);
         }},
    };
    static const std::regex amount(R"(^\d{1,3}(\.\d{3}){2,}$)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = out_dir_ / fmt::format("qr_{}.pdf", c.name);
        ASSERT_TRUE(c.write(out));
        const auto pages = word_boxes(out);
        ASSERT_FALSE(pages.empty());
        const auto& words = pages.back().words;
        // The card's caption, then its amount: the next word after the
        // amount is its "đ", on the same line.
        bool seen = false;
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            if (words[i].text != "khoản:" && words[i].text != "toán:") continue;
            if (i == 0 || (words[i - 1].text != "chuyển" && words[i - 1].text != "thanh")) continue;
            if (!std::regex_match(words[i + 1].text, amount)) continue;
            ASSERT_LT(i + 2, words.size());
            seen = true;
            EXPECT_EQ(words[i + 2].text, "đ");
            EXPECT_NEAR(words[i + 2].y0, words[i + 1].y0, 1.0) << words[i + 1].text << " and its đ part";
        }
        EXPECT_TRUE(seen) << "no amount on the card";
    }
}

// No page holds only the end of a document (its bank card, its signatures):
// every kind, at every line count from 1 to 40, with each optional part it
// has (picture appendix, both orientations, lines at 0 % VAT, long names).
// Each page is classified from its text: the goods lines, the totals, the
// rest of the closing, the picture appendix, or the statement's other
// tables; a page after the first that holds the closing without a line or
// the totals fails, and so does one the guard cannot classify. A 1-line
// landscape quotation and a 3-line quotation with its picture appendix
// once printed their bank card and signatures on a page of their own.
TEST_F(PdfPageLayout, NoPageHoldsOnlyTheClosing) {
    enum class Part { Plain, Appendix, Landscape, ZeroVat, LongNames };
    const auto part_name = [](Part p) {
        switch (p) {
            case Part::Plain: return "thường";
            case Part::Appendix: return "phụ lục ảnh";
            case Part::Landscape: return "khổ ngang";
            case Part::ZeroVat: return "VAT 0%";
            case Part::LongNames: return "tên dài";
        }
        return "?";
    };
    const std::string long_name =
        "Máy bơm ly tâm trục ngang đa tầng cánh inox 304, công suất 7.5 kW, điện áp 380 V ba pha, kèm tủ điều "
        "khiển khởi động mềm, bộ cảm biến áp suất, van một chiều và khung đế thép mạ kẽm nhúng nóng";
    struct Kind {
        std::string name;
        std::vector<Part> parts;
        std::function<Status(std::size_t, Part, const fs::path&)> write;
        std::function<std::string(std::size_t)> line_code;
        std::string totals;               // the closing's first text, which stays with the last line
        std::vector<std::string> rest;    // the rest of the closing
        std::vector<std::string> others;  // texts of other tables that may fill a page
    };
    const auto& o = options_;
    const auto sku_of = [](std::size_t i) { return line_sku(i); };
    const auto order_code_of = [](std::size_t i) {
        return i == 0 ? kOrderCode : fmt::format("SO-20270102-{:03}", i + 1);
    };
    const std::vector<Kind> kinds = {
        {"bao_gia", {Part::Plain, Part::Appendix, Part::Landscape, Part::ZeroVat, Part::LongNames},
         [&o, long_name](std::size_t n, Part part, const fs::path& out) {
             QuoteBundle q = quotation(n);
             q.quote.image_mode = part == Part::Landscape  ? QuoteImageMode::InTable
                                  : part == Part::Appendix ? QuoteImageMode::Appendix
                                                           : QuoteImageMode::None;
             for (auto& it : q.items) {
                 if (part == Part::ZeroVat) it.vat_percent = 0;
                 if (part == Part::LongNames) it.item_name = long_name;
             }
             return pdf::export_quote_pdf_with(settings_with_qr(), q, pump_picture(), out, o);
         },
         sku_of, "TỔNG CỘNG", {"TÀI KHOẢN NGÂN HÀNG THỤ HƯỞNG", "ĐẠI DIỆN KHÁCH HÀNG", "ĐẠI DIỆN CÔNG TY"},
         // The picture appendix: its heading, its cards' codes.
         {"PHỤ LỤC HÌNH ẢNH SẢN PHẨM", "Mã SKU: "}},
        {"don_hang", {Part::Plain, Part::ZeroVat, Part::LongNames},
         [&o, long_name](std::size_t n, Part part, const fs::path& out) {
             auto b = order_bundle(n);
             for (auto& it : b.items) {
                 if (part == Part::ZeroVat) it.vat_percent = 0;
                 if (part == Part::LongNames) it.item_name = long_name;
             }
             const SoDocumentFigures f = compute_so_document_figures(b.order, b.items);
             b.order.vat_amount = f.vat;
             b.order.total_amount = f.vat + f.subtotal;
             return export_sales_order_pdf_file(company(), b, out, o);
         },
         sku_of, "TỔNG GIÁ TRỊ ĐƠN HÀNG", {"THÔNG TIN THANH TOÁN / VIETQR", "XÁC NHẬN CỦA KHÁCH HÀNG", "ĐẠI DIỆN BÊN BÁN"},
         {}},
        {"phieu_giao", {Part::Plain, Part::LongNames},
         [&o, long_name](std::size_t n, Part part, const fs::path& out) {
             DeliveryNoteSources s = delivery_note_of(n);
             if (part == Part::LongNames)
                 for (auto& it : s.note.items) it.item_name = long_name;
             return pdf::write_delivery_note_pdf(build_delivery_note_document(s), out, o);
         },
         sku_of, "Tổng số lượng giao đợt này", {"THỦ KHO", "NGƯỜI NHẬN HÀNG"}, {}},
        {"nhap_kho", {Part::Plain, Part::ZeroVat, Part::LongNames},
         [&o, long_name](std::size_t n, Part part, const fs::path& out) {
             pdf::GoodsReceiptPdfInput in = goods_receipt_of(n);
             for (auto& it : in.items) {
                 if (part == Part::ZeroVat) it.vat_percent = 0;
                 if (part == Part::LongNames) it.item_name = long_name;
             }
             return pdf::export_grn_batch_pdf(in, out, o);
         },
         sku_of, "Tổng thanh toán NCC (TK 331)", {"NGƯỜI GIAO HÀNG", "KẾ TOÁN / QUẢN LÝ"}, {}},
        {"don_mua", {Part::Plain, Part::ZeroVat, Part::LongNames},
         [&o, long_name](std::size_t n, Part part, const fs::path& out) {
             PurchaseOrderDocumentInput in = purchase_order_of(n);
             for (auto& it : in.items) {
                 if (part == Part::ZeroVat) it.vat_percent = 0;
                 if (part == Part::LongNames) it.item_name = long_name;
             }
             return pdf::export_purchase_order_pdf(in, out, o);
         },
         sku_of, "TỔNG GIÁ TRỊ PO", {"ĐẠI DIỆN NHÀ CUNG CẤP", "ĐẠI DIỆN BÊN MUA"}, {}},
        {"tra_hang", {Part::Plain, Part::LongNames},
         [&o, long_name](std::size_t n, Part part, const fs::path& out) {
             RmaVoucherSources s = rma_of(n);
             if (part == Part::LongNames)
                 for (auto& it : s.items) it.item_name = long_name;
             return pdf::write_rma_voucher_pdf(build_rma_voucher_document(s, false), out, o);
         },
         sku_of, "Bằng chữ", {"KHÁCH HÀNG / NGƯỜI BÀN GIAO"}, {}},
        {"phieu_thu", {Part::Plain},
         [&o, order_code_of](std::size_t n, Part, const fs::path& out) {
             std::vector<ExportPaymentAllocation> allocations;
             for (std::size_t i = 0; i < n; ++i) allocations.push_back({"so", order_code_of(i), 1'000'000});
             return pdf::export_payment_voucher_pdf_with_allocations(company(), receipt_with_bank_ref(), "", "",
                                                                     allocations, out, o);
         },
         order_code_of, "TỔNG SỐ TIỀN THU", {"THỦ QUỸ / QUẢN LÝ"}, {}},
        {"doi_chieu", {Part::Plain},
         [&o](std::size_t n, Part, const fs::path& out) {
             return pdf::export_ar_statement_pdf_full(ar_statement_of(n), out, o);
         },
         order_code_of, "DƯ NỢ PHẢI THU HIỆN TẠI", {"XÁC NHẬN CỦA KHÁCH HÀNG", "KẾ TOÁN CÔNG NỢ"},
         {kBankRef, kRmaCode}},
    };
    struct Case {
        const Kind* kind;
        std::size_t lines;
        Part part;
    };
    std::vector<Case> cases;
    for (const auto& k : kinds)
        for (const Part part : k.parts)
            for (std::size_t lines = 1; lines <= 40; ++lines) cases.push_back({&k, lines, part});

    // Each case compiles once and is judged on its pages' text (pdftotext
    // splits the pages with a form feed): cheap enough to sample them all.
    const auto check = [&](const Case& c) {
        std::vector<std::string> faults;
        const Kind& k = *c.kind;
        const fs::path out = out_dir_ / fmt::format("trang_{}_{}_{}.pdf", k.name, static_cast<int>(c.part), c.lines);
        if (auto done = k.write(c.lines, c.part, out); !done) return std::vector<std::string>{"not written: " + done.error().full_text()};
        const std::string text = run_pdftotext(out, {"-raw"});
        std::vector<std::string> pages;
        std::size_t from = 0;
        for (std::size_t ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1)
            pages.push_back(flat(text.substr(from, ff - from)));
        if (pages.empty()) return std::vector<std::string>{"no pages read back"};
        const auto any_of = [](const std::string& page, const std::vector<std::string>& texts) {
            return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return has(page, t); });
        };
        for (std::size_t p = 1; p < pages.size(); ++p) {
            const std::string& page = pages[p];
            bool line = false;
            for (std::size_t i = 0; i < c.lines && !line; ++i) line = has(page, k.line_code(i) + " ");
            const bool totals = has(page, k.totals), rest = any_of(page, k.rest), other = any_of(page, k.others);
            if (rest && !line && !totals && !other)
                faults.push_back(fmt::format("page {} of {} holds only the closing:\n{}", p + 1, pages.size(), page));
            else if (!line && !totals && !rest && !other)
                faults.push_back(fmt::format("page {} of {} holds nothing the guard knows:\n{}", p + 1, pages.size(),
                                             page));
        }
        return faults;
    };
    const std::size_t at_once = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 2, 6);
    for (std::size_t first = 0; first < cases.size(); first += at_once) {
        std::vector<std::future<std::vector<std::string>>> running;
        for (std::size_t i = first; i < std::min(cases.size(), first + at_once); ++i)
            running.push_back(std::async(std::launch::async, check, std::cref(cases[i])));
        for (std::size_t i = 0; i < running.size(); ++i) {
            const Case& c = cases[first + i];
            for (const auto& fault : running[i].get())
                ADD_FAILURE() << c.kind->name << ", " << c.lines << " dòng, " << part_name(c.part) << ": " << fault;
        }
    }
}

// A unit prints inside the rules of its column: "Chuyến" once crossed both
// rules of a narrow unit column on the orders and receipts.
TEST_F(PdfPageLayout, UnitsPrintInsideTheirColumn) {
    ZAREM_REQUIRE_TOOL(has_program("pdftoppm"), "no pdftoppm");
    for (const auto& k : kinds()) {
        if (k.name == "tra_hang" || k.name == "phieu_thu" || k.header.empty()) continue;
        SCOPED_TRACE(k.name);
        const fs::path out = write(k, 3);
        const auto pages = word_boxes(out);
        ASSERT_FALSE(pages.empty());
        const Raster page = raster(out, 1, out_dir_);
        ASSERT_GT(page.width, 0);
        int found = 0;
        for (const Word& w : pages[0].words) {
            if (w.text != kWideUnit) continue;
            ++found;
            EXPECT_FALSE(rule_under(page, w)) << "\"" << w.text << "\" at x " << w.x0 << "–" << w.x1
                                              << " crosses a rule of its column";
        }
        EXPECT_EQ(found, 1) << "the unit is not printed whole once";
    }
}

// The quotations that came out badly: three lines on two pages, a totals
// block cut between its VAT rates, the signatures alone on a last page.
TEST_F(PdfPageLayout, QuotationKeepsItsTotalsTogether) {
    struct Case {
        std::string name;
        std::size_t lines;
        bool pictures, notes;  // no notes: a short quotation of one-line names
        int pages;  // 0: as many as it takes
    };
    const Case cases[] = {
        {"ba_dong_gon", 3, false, false, 1},
        {"ba_dong_khong_anh", 3, false, true, 0},
        {"ba_dong_co_anh", 3, true, true, 0},
        {"nam_dong", 5, true, true, 0},
        {"hai_muoi_tam_dong", 28, true, true, 0},
        {"hai_muoi_tam_dong_khong_anh", 28, false, true, 0},
    };
    const excel::QuoteMediaLoader no_pictures = [](std::string_view) -> Result<std::optional<MediaAsset>> {
        return std::optional<MediaAsset>();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = out_dir_ / fmt::format("bao_gia_{}.pdf", c.name);
        QuoteBundle quote = quotation(c.lines);
        if (!c.pictures)
            for (auto& it : quote.items) it.image_hash.clear();
        if (!c.notes) {
            quote.quote.notes = quote.quote.terms = "";
            for (auto& it : quote.items) it.item_name = "Máy bơm ly tâm 7.5 kW";
        }
        ASSERT_TRUE(pdf::export_quote_pdf_with(settings_with_qr(), quote, c.pictures ? pump_picture() : no_pictures,
                                               out, options_));
        const int n = static_cast<int>(word_boxes(out).size());
        if (c.pages > 0) EXPECT_EQ(n, c.pages);
        // The totals stand whole on the page of the last line; the
        // signatures close the last page.
        int at = n;
        while (at > 1 && !has(page_text(out, at), line_sku(c.lines - 1))) --at;
        const std::string totals = page_text(out, at);
        EXPECT_TRUE(has(totals, line_sku(c.lines - 1))) << "the last line is not printed";
        for (const char* t : {"Tạm tính:", "TỔNG CỘNG:", "Bằng chữ:"})
            EXPECT_TRUE(has(totals, t)) << t << " is not with the last line:\n" << totals;
        static const int vats[] = {0, 5, 8, 10};
        for (std::size_t r = 0; r < std::min<std::size_t>(c.lines, 4); ++r)
            EXPECT_TRUE(has(totals, fmt::format("VAT ({}%):", vats[r]))) << vats[r] << "\n" << totals;
        const std::string last = page_text(out, n);
        EXPECT_TRUE(has(last, "ĐẠI DIỆN CÔNG TY")) << "the signatures are not on the last page:\n" << last;
    }
}


// The document kinds, as the program names them (its work-folder kinds),
// each with the sample of that kind above: a writer the program gained
// without a sample here fails the check below.
const std::map<std::string, std::string>& sample_of_kind() {
    static const std::map<std::string, std::string> m = {
        {"pdf", "bao_gia"},         {"so_pdf", "don_hang"},  {"dn_pdf", "phieu_giao"},
        {"grn_batch_pdf", "nhap_kho"}, {"grn_pdf", "nhap_kho_ca_don"}, {"po_pdf", "don_mua"},
        {"rma_pdf", "tra_hang"},    {"pay_pdf", "phieu_thu"}, {"ar_pdf", "doi_chieu"}};
    return m;
}

// Every writer of the program declares its kind in kPdfDocumentKinds, and
// every declared kind has a sample the page checks can build.
TEST(PdfDocumentKinds, EveryWriterIsListedAndSampled) {
    static const std::regex spec_re(R"re(PdfDocumentSpec\s+spec\s*\{\s*"([^"]*)")re");
    std::set<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZAREM_SOURCE_DIR) / "src")) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        for (std::sregex_iterator it(text.begin(), text.end(), spec_re), end; it != end; ++it)
            written.insert((*it)[1].str());
    }
    EXPECT_GE(written.size(), 9u);
    for (const auto& kind : written)
        EXPECT_NE(std::find(std::begin(pdf::kPdfDocumentKinds), std::end(pdf::kPdfDocumentKinds), kind),
                  std::end(pdf::kPdfDocumentKinds))
            << kind << " is written but not listed in kPdfDocumentKinds";
    for (const auto kind : pdf::kPdfDocumentKinds)
        EXPECT_TRUE(sample_of_kind().count(std::string(kind))) << kind << ": no sample document for this kind";
}

// Every document kind at 1, 3, 20 and 40 lines, read back page by page:
// poppler reads it without a syntax error; no page holds the closing blocks
// (totals, bank, signatures) without a single table row; and no page
// before a break is left largely empty.
TEST_F(PdfPageLayout, EveryKindAtEveryLengthFillsItsPages) {
    auto all = kinds();
    const auto& o = options_;
    all.push_back({"nhap_kho_ca_don",
                   [&o](std::size_t n, const fs::path& out) {
                       PurchaseOrderDocumentInput in = purchase_order_of(n);
                       for (auto& it : in.items) it.received_qty = it.ordered_qty;
                       return pdf::export_po_lines_goods_receipt_pdf(in, out, o);
                   },
                   {},
                   {},
                   "Tên hàng hóa / Quy cách"});
    // Layouts not mended yet, each with the fault it still shows: the check
    // expects that fault there, so the entry has to go the day it is mended.
    enum class Fault { PageWithoutRows, PageHalfEmpty };
    const std::map<std::pair<std::string, std::size_t>, Fault> open_layouts = {};
    std::map<std::string, const Kind*> by_name;
    for (const auto& k : all) by_name[k.name] = &k;
    // Besides one sample of each kind, the forms that came out badly: a
    // goods receipt of two batches (its landed cost line by batch) and a
    // cancelled delivery note (its void box and reason).
    const Kind two_batches{"nhap_kho_hai_dot",
                           [&o = options_](std::size_t n, const fs::path& out) {
                               pdf::GoodsReceiptPdfInput in = goods_receipt_of(n);
                               in.receipts.push_back(in.receipts.front());
                               in.receipts[0].batch_code = "DOT-1";
                               in.receipts[1].batch_code = "DOT-2";
                               in.receipts[1].grn_code = "GRN-20270102-002";
                               in.document_code = "GRN-20270102-001 (2 đợt)";
                               in.batches = {{"DOT-1", 1'250'000}, {"DOT-2", 2'730'000}};
                               in.landed_cost = 3'980'000;
                               return pdf::export_grn_batch_pdf(in, out, o);
                           },
                           {},
                           {},
                           "Tên hàng hóa / Quy cách"};
    const Kind cancelled_note{"phieu_giao_da_huy",
                              [&o = options_](std::size_t n, const fs::path& out) {
                                  DeliveryNoteSources s = delivery_note_of(n);
                                  s.note.note.status = "cancelled";
                                  s.note.note.note = "[Hủy PXK] Sai địa chỉ nhận, khách hẹn giao lại tuần sau";
                                  return pdf::write_delivery_note_pdf(build_delivery_note_document(s), out, o);
                              },
                              {},
                              {},
                              "Tên hàng hóa / Quy cách"};
    std::vector<std::pair<std::string, const Kind*>> samples;
    for (const auto kind : pdf::kPdfDocumentKinds) {
        const auto sample = sample_of_kind().find(std::string(kind));
        if (sample == sample_of_kind().end() || !by_name.count(sample->second)) {
            ADD_FAILURE() << kind << ": the check cannot build this kind";
            continue;
        }
        samples.emplace_back(std::string(kind), by_name.at(sample->second));
    }
    samples.emplace_back("grn_batch_pdf", &two_batches);
    samples.emplace_back("dn_pdf", &cancelled_note);
    for (const auto& [kind, sample] : samples) {
        const Kind& k = *sample;
        for (const std::size_t n : {1u, 3u, 20u, 40u}) {
            SCOPED_TRACE(fmt::format("{} ({}), {} lines", k.name, kind, n));
            const fs::path out = out_dir_ / fmt::format("trang_{}_{}_dong.pdf", k.name, n);
            auto done = k.write(n, out);
            ASSERT_TRUE(done) << done.error().full_text();
            auto info = pdf::run_process({"pdfinfo", {"-struct", out.string()}, {}, std::chrono::seconds(30)});
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(info->std_err.find("Syntax Error"), std::string::npos) << info->std_err;
            const auto pages = word_boxes(out);
            ASSERT_FALSE(pages.empty());
            const auto open = open_layouts.find({k.name == sample_of_kind().at(kind) ? kind : k.name, n});
            const bool rows_open = open != open_layouts.end() && open->second == Fault::PageWithoutRows;
            const bool empty_open = open != open_layouts.end() && open->second == Fault::PageHalfEmpty;
            int pages_without_rows = 0, pages_half_empty = 0;
            for (std::size_t p = 0; p < pages.size(); ++p) {
                const Page& page = pages[p];
                const std::string text = page_text(out, static_cast<int>(p + 1));
                const bool has_rows = text.find("STT") != std::string::npos ||
                                      (!k.header.empty() && text.find(k.header) != std::string::npos);
                if (!has_rows) ++pages_without_rows;
                EXPECT_TRUE(has_rows || rows_open) << "page " << p + 1 << " of " << pages.size()
                                                   << " holds no line row, only: " << text.substr(0, 300);
                if (p + 1 == pages.size() || rows_open) continue;
                // How far down the page the body reaches, the footer left out.
                double bottom = 0;
                for (const auto& w : page.words)
                    if (w.y0 < page.height - 45) bottom = std::max(bottom, w.y1);
                // The closing blocks (totals, bank card, signatures) move with
                // the last rows, so the page before them may keep their room,
                // but never more than a third of the page: a taller closing
                // left the page of a goods receipt in two batches 40 % empty.
                const double empty = page.height - 40 - bottom;
                if (empty >= page.height / 3) ++pages_half_empty;
                if (empty_open) continue;
                EXPECT_LT(empty, page.height / 3)
                    << "page " << p + 1 << " of " << pages.size() << " ends at "
                    << static_cast<int>(100 * bottom / page.height) << " % of its height before a break";
            }
            if (rows_open) EXPECT_GT(pages_without_rows, 0) << "mended: take it off the open layouts";
            if (empty_open) EXPECT_GT(pages_half_empty, 0) << "mended: take it off the open layouts";
        }
    }
}

}  // namespace
}  // namespace zarem
