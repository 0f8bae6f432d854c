// The document workbooks as LibreOffice prints them, page by page: every
// document kind at every line count from 1 to 40 with each of its optional
// parts, converted to PDF by LibreOffice itself and each page's text read
// back. No page begins with the repeated table header over no table line,
// no page that goes on ends with a block's caption ("Điều khoản:"), no
// page holds the closing (totals, bank, signatures) without a line of the
// table, and no page holds a cut-off right part of the sheet. A page the
// check cannot place fails it. A 20-line quotation once printed page 2 as
// the repeated header above the terms and left "Điều khoản:" alone at the
// foot of page 1; the delivery note did the same.
//
// The page plan itself is checked without LibreOffice too
// (PagePlanKeepsHeadAndClosingWithTheLines), and every writer that prints a
// repeated header must be swept here or named as a list.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>

#include "export/delivery_note_document.h"
#include "export/excel/excel_ar_reconciliation.h"
#include "export/excel/excel_delivery_note.h"
#include "export/excel/excel_finance_reports.h"
#include "export/excel/excel_stock_ledger.h"
#include "export/excel/excel_goods_receipt.h"
#include "export/excel/excel_payment_voucher.h"
#include "export/excel/excel_purchase_order.h"
#include "export/excel/excel_quote.h"
#include "export/excel/excel_rma_voucher.h"
#include "export/excel/xlsx_blocks.h"
#include "export/pdf/process_runner.h"
#include "export/purchase_order_document.h"
#include "export/rma_voucher_document.h"
#include "export/sales_order_document.h"
#include "export/stock_document_samples.h"
#include "export/excel_test_support.h"
#include "export/pdf_samples_test.h"
#include "support/test_support.h"
#include "utils/text.h"

namespace zarem::excel {
namespace {

namespace fs = std::filesystem;
using namespace test::stock_samples;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr const char* kLongName =
    "Máy bơm ly tâm trục ngang đa tầng cánh inox 304, công suất 7.5 kW, kèm tủ điều khiển khởi động mềm "
    "và bộ cảm biến áp suất";

std::string line_code(std::size_t i) { return fmt::format("MB-TRUCNGANG-{:03}", i); }

// SerifFont and MonoFont: the company's export font set to a font of other
// widths that every test machine has, so the same pages are printed with
// other column widths and another fitted scale.
// Pictures: a picture in every quotation line (the sheet goes landscape)
// and the appendix sheet of larger pictures.
enum class Part { Plain, LongNames, ZeroVat, Landscape, Pictures, SerifFont, MonoFont };

std::string part_name(Part p) {
    switch (p) {
        case Part::Plain: return "thuong";
        case Part::LongNames: return "ten_dai";
        case Part::ZeroVat: return "vat0";
        case Part::Landscape: return "ngang";
        case Part::Pictures: return "hinh";
        case Part::SerifFont: return "chu_serif";
        case Part::MonoFont: return "chu_mono";
    }
    return "?";
}

CompanySettings settings_for(Part p) {
    CompanySettings s = test::company_with_bank();
    if (p == Part::SerifFont) s.export_font_family = "DejaVu Serif";
    if (p == Part::MonoFont) s.export_font_family = "DejaVu Sans Mono";
    return s;
}

std::string item_name(Part p, std::size_t i) {
    return p == Part::LongNames ? fmt::format("{} ({})", kLongName, i)
                                : fmt::format("Máy bơm ly tâm trục ngang model {} công suất 7.5 kW", i);
}

QuoteBundle quotation(std::size_t n, Part p) {
    QuoteBundle b;
    Quote& q = b.quote;
    q.quote_code = "BG-20270102-001";
    q.version = 1;
    q.customer_name = "Công ty CP Xây lắp Minh Long";
    q.issue_date = "2027-01-02";
    q.valid_until = "2027-01-17";
    q.notes = "Giá đã bao gồm vận chuyển trong nội thành TP. Hồ Chí Minh.\nHàng chính hãng, đủ CO/CQ.";
    q.terms = "1. Thanh toán 50% khi đặt hàng, 50% trước khi giao.\n2. Thời gian giao hàng: 10–15 ngày làm việc.\n"
              "3. Bảo hành 12 tháng theo tiêu chuẩn nhà sản xuất.";
    if (p == Part::Pictures) q.image_mode = QuoteImageMode::InTable;
    if (p == Part::Landscape) {
        // Two columns of the user's own print the quotation across the page.
        for (const char* key : {"xuat_xu", "bao_hanh"}) {
            ColumnDef c;
            c.key = key;
            c.label = std::string(key) == "xuat_xu" ? "Xuất xứ" : "Bảo hành";
            c.visible_in_export = true;
            q.column_config.push_back(c);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        QuoteItem it;
        it.sku = line_code(i);
        it.item_name = item_name(p, i);
        it.unit = "Bộ";
        it.quantity = 2;
        it.unit_price = 128'150'000;
        it.vat_percent = p == Part::ZeroVat ? 0 : (i % 2 ? 8 : 10);
        if (p == Part::Landscape) it.custom_fields = {{"xuat_xu", "Việt Nam"}, {"bao_hanh", "12 tháng"}};
        if (p == Part::Pictures) it.image_hash = "anh-bom";
        b.items.push_back(it);
    }
    return b;
}

QuoteMediaLoader pump_picture() {
    return [](std::string_view hash) -> Result<std::optional<MediaAsset>> {
        MediaAsset a;
        a.hash = std::string(hash);
        a.mime = "image/png";
        a.width = a.height = 120;
        const std::string png = test::pdf_samples::tiny_png(120, QColor(30, 80, 160));
        a.data.assign(png.begin(), png.end());
        return std::optional<MediaAsset>(a);
    };
}

b2b::SalesOrderBundle order_of(std::size_t n, Part p) {
    b2b::SalesOrderBundle b;
    b.order.id = 5;
    b.order.so_code = "SO-20270102-001";
    b.order.status = "confirmed";
    b.order.created_at = "2027-01-02 09:00:00";
    b.order.customer_name = "Công ty CP Xây lắp Minh Long";
    b.order.note = "Giao hàng theo tiến độ công trình, báo trước 2 ngày.";
    for (std::size_t i = 0; i < n; ++i) {
        SalesOrderItem it;
        it.id = static_cast<std::int64_t>(i + 1);
        it.sku = line_code(i);
        it.item_name = item_name(p, i);
        it.unit = "Bộ";
        it.ordered_qty = 2;
        it.unit_price = 128'150'000;
        it.vat_percent = p == Part::ZeroVat ? 0 : 10;
        it.line_total = 256'300'000;
        b.order.subtotal += it.line_total;
        b.items.push_back(it);
    }
    const SoDocumentFigures f = compute_so_document_figures(b.order, b.items);
    b.order.vat_amount = f.vat;
    b.order.total_amount = f.vat + f.subtotal;
    return b;
}

DeliveryNoteSources delivery_note_of(std::size_t n, Part p) {
    DeliveryNoteSources s = large_delivery_note_sources(n);
    s.settings = settings_for(p);
    for (std::size_t i = 0; i < n; ++i) {
        s.note.items[i].sku = line_code(i);
        if (p == Part::LongNames) s.note.items[i].item_name = item_name(p, i);
    }
    return s;
}

PurchaseOrderItem po_item(std::size_t i, Part p) {
    PurchaseOrderItem it;
    it.id = static_cast<std::int64_t>(i + 1);
    it.sku = line_code(i);
    it.item_name = p == Part::LongNames ? item_name(p, i) : "Van điện từ thường đóng DN25 inox 316L, áp PN16";
    it.unit = "Cái";
    it.ordered_qty = 10;
    it.unit_cost = 12'815'000;
    it.vat_percent = p == Part::ZeroVat ? 0 : 10;
    return it;
}

PurchaseOrderDocumentInput purchase_order_of(std::size_t n, Part p) {
    PurchaseOrderDocumentInput in;
    in.settings = test::company_with_bank();
    in.purchase_order.po_code = "PO-20270102-002";
    in.purchase_order.status = "ordered";
    in.purchase_order.order_date = "2027-01-02";
    in.purchase_order.supplier_name = "Hùng Phát";
    in.purchase_order.note = "Giao trong giờ hành chính.";
    for (std::size_t i = 0; i < n; ++i) in.items.push_back(po_item(i, p));
    return in;
}

GoodsReceiptBatchInput goods_receipt_of(std::size_t n, Part p) {
    GoodsReceiptBatchInput in;
    in.settings = test::company_with_bank();
    in.purchase_order.po_code = "PO-20270102-002";
    in.purchase_order.order_date = "2027-01-02";
    GoodsReceipt r;
    r.grn_code = "GRN-20270102-001";
    r.note = "Kiểm đủ số lượng, tem niêm phong còn nguyên.";
    for (std::size_t i = 0; i < n; ++i) {
        in.items.push_back(po_item(i, p));
        r.lines.push_back(GoodsReceiptLineSnapshot{static_cast<std::int64_t>(i + 1), std::nullopt, "", "", "", 9, 1, 0, 0});
    }
    in.receipts = {r};
    return in;
}

RmaVoucherSources rma_of(std::size_t n, Part p) {
    std::vector<RmaTicketItem> items;
    for (std::size_t i = 0; i < n; ++i) {
        items.push_back(rma_item(line_code(i), 1, i % 2 ? "defective" : "good", 12'815'000,
                                 fmt::format("SN-{0}-A, SN-{0}-B", i)));
        if (p == Part::LongNames) items.back().item_name = item_name(p, i);
    }
    auto s = rma_sources("sales_return_good", items);
    s.ticket.note = "Khách trả do lắp sai công suất; hàng còn nguyên tem.";
    return s;
}

// One document kind: how it is written at n lines with a part, the words
// of its title (its first page), of its repeated header row (the first and
// last column), of its totals and of its signatures.
struct Kind {
    std::string name;
    std::vector<Part> parts;
    std::function<Status(std::size_t, Part, const fs::path&)> write;
    std::string title;  // the title of each sheet's first page
    std::string first_heading, last_heading;
    std::string totals;
    std::vector<std::string> closing;
    // The code each line of the table prints.
    std::function<std::string(std::size_t)> code = line_code;
    // A second sheet (the pictures appendix): its title and its last heading.
    std::string appendix_title = {}, appendix_last_heading = {};
    // Every line count from 1 to 40, or every third (1, 4, ... 40) for the
    // reports, whose rows are all alike, to keep the guard's time down.
    std::size_t step = 1;
    // A sheet of several tables under title rows repeated on every page
    // (the customer statement), n lines in each: each page after the first
    // goes on with a table, its header (a heading of its own) above its
    // first line there; `code` is then unused.
    struct Table {
        std::string caption, heading;
        std::function<std::string(std::size_t)> code;
    };
    std::vector<Table> tables = {};
};

// The line counts a kind is printed at with a part: the font parts, which
// only change the printing machine's scale, at every third count.
std::vector<std::size_t> line_counts(const Kind& k, Part part) {
    const std::size_t step = part == Part::SerifFont || part == Part::MonoFont ? 3 : k.step;
    std::vector<std::size_t> counts;
    for (std::size_t n = 1; n <= 40; n += step) counts.push_back(n);
    return counts;
}

// Customers and suppliers of the reports, named by a code each row prints.
std::string partner_code(std::size_t i) { return fmt::format("DT{:03}", i); }
std::string partner_name(Part p, std::size_t i) {
    return p == Part::LongNames ? fmt::format("{} Công ty TNHH Thương mại Dịch vụ Kỹ thuật Cơ điện Minh Long Phát", partner_code(i))
                                : fmt::format("{} Minh Long", partner_code(i));
}

Status write_ageing(std::size_t n, Part p, const fs::path& out) {
    std::vector<b2b::CustomerCreditSummary> ar(n);
    std::vector<b2b::SupplierApSummary> ap(n);
    for (std::size_t i = 0; i < n; ++i) {
        ar[i].customer_name = partner_name(p, i);
        ar[i].outstanding_ar = 48'800'001;
        ar[i].overdue_ar = 1'200'003;
        ap[i].name = partner_name(p, i);
        ap[i].outstanding_ap = 7'000'007;
        if (p == Part::LongNames) ap[i].payment_terms = "Thanh toán 30 ngày kể từ ngày nhận hóa đơn";
    }
    return write_ar_ap_aging_xlsx(test::company_with_bank(), ar, ap, out);
}

std::string allocation_code(std::size_t i) { return fmt::format("SO-20270102-{:03}", i); }

Status write_receipt(std::size_t n, Part p, const fs::path& out) {
    PaymentRecord v;
    v.id = 12;
    v.direction = "income";
    v.ref_code = "SO-20270102-000";
    v.confirmed_by = "Đỗ Thị Thanh Hương";
    v.partner_name = p == Part::LongNames ? partner_name(p, 0) : "Công ty CP Xây lắp Minh Long";
    v.method = "bank_transfer";
    v.bank_ref = "FT27002123456";
    v.payment_date = "2027-01-02";
    v.note = "Thu tiền hàng theo các đơn đã giao.";
    std::vector<ExportPaymentAllocation> allocations;
    for (std::size_t i = 0; i < n; ++i) {
        allocations.push_back({"so", allocation_code(i), 12'815'000});
        v.amount += 12'815'000;
    }
    return export_payment_voucher_xlsx_with_allocations(test::company_with_bank(), v, "", "", allocations, out);
}

std::string note_code(std::size_t i) { return fmt::format("DN-20270102-{:03}", i); }

Status write_profit(std::size_t n, Part p, const fs::path& out) {
    b2b::SalesOrderBundle order = order_of(1, p);
    order.order.customer_name = p == Part::LongNames ? partner_name(p, 0) : "Công ty CP Xây lắp Minh Long";
    std::vector<b2b::DeliveryNoteBundle> notes;
    for (std::size_t i = 0; i < n; ++i) {
        b2b::DeliveryNoteBundle dn;
        dn.note.dn_code = note_code(i);
        dn.note.so_id = order.order.id;
        dn.note.status = "delivered";
        dn.note.delivery_date = "2027-01-02";
        DeliveryNoteItem d;
        d.so_item_id = 1;
        d.delivered_qty = 1;
        dn.items = {d};
        notes.push_back(dn);
    }
    return write_profit_einvoice_xlsx(test::company_with_bank(), notes, std::vector{order}, "2027-01-01",
                                      "2027-01-31", out);
}

Status write_ledger(std::size_t n, Part p, const fs::path& out) {
    std::vector<db::InventoryMovement> moves(n);
    for (std::size_t i = 0; i < n; ++i) {
        moves[i].sku = line_code(i);
        moves[i].item_name = item_name(p, i);
        moves[i].qty_delta = i % 3 == 1 ? -2.5 : 4;
        moves[i].stock_after = 4 + static_cast<double>(i);
        moves[i].unit_cost = 1'250'003;
        moves[i].created_at = "2027-01-02T02:00:00Z";
    }
    return export_stock_ledger_xlsx(test::company_with_bank(), moves, true, "Thẻ kho", out);
}

std::string order_code(std::size_t i) { return fmt::format("SO-20270102-{:03}", i); }
std::string bank_code(std::size_t i) { return fmt::format("FT27{:06}", i); }
std::string rma_code(std::size_t i) { return fmt::format("RMA-2701-{:03}", i); }

// A customer's statement with n orders, n receipts and n credit notes.
Status write_statement(std::size_t n, Part p, const fs::path& out) {
    Customer c;
    c.id = 12;
    c.name = p == Part::LongNames ? partner_name(p, 0) : "Công ty CP Xây lắp Minh Long";
    c.tax_code = "0101234567";
    c.address = "Số 12 đường Nguyễn Văn Linh, phường Tân Phong, Quận 7, TP. Hồ Chí Minh";
    c.payment_terms_days = 30;
    ExportCreditSummary summary;
    summary.customer_id = 12;
    std::vector<SalesOrder> orders(n);
    std::vector<PaymentRecord> receipts(n);
    std::vector<RmaTicket> credits(n);
    for (std::size_t i = 0; i < n; ++i) {
        SalesOrder& o = orders[i];
        o.id = static_cast<std::int64_t>(i + 1);
        o.so_code = order_code(i);
        o.status = "delivered";
        o.total_amount = 25'630'000;
        o.tot_ord = o.tot_del = 2;
        o.paid_amount = 12'815'000;
        o.customer_po_no = p == Part::LongNames ? fmt::format("PO-CONGTRINH-NHAMAY-LONGAN-{:03}", i) : "";
        o.created_at = "2027-01-02 08:00:00";
        PaymentRecord& r = receipts[i];
        r.id = static_cast<std::int64_t>(i + 1);
        r.direction = "ar";
        r.amount = 12'815'000;
        r.method = "bank_transfer";
        r.status = "posted";
        r.payment_date = "2027-01-03";
        r.bank_ref = bank_code(i);
        r.note = p == Part::LongNames ? "Thanh toán đợt 1 theo hợp đồng nguyên tắc số 12/2027/HĐNT, chuyển khoản qua Vietcombank"
                                      : "Thanh toán đợt 1";
        RmaTicket& t = credits[i];
        t.rma_code = rma_code(i);
        t.status = "completed";
        t.credit_note_amount = 1'000'000;
        t.created_at = "2027-01-04T03:00:00Z";
        t.item_name = item_name(p, i);
        summary.total_so_value += o.total_amount;
        summary.total_delivered_value += o.total_amount;
        summary.total_paid_ar += r.amount;
        summary.total_credit_notes += t.credit_note_amount;
    }
    summary.outstanding_ar = summary.total_delivered_value - summary.total_paid_ar - summary.total_credit_notes;
    return export_ar_reconciliation_xlsx_full(test::company_with_bank(), c, summary, orders, receipts, credits, out);
}

Status write_cash_book(std::size_t n, Part p, const fs::path& out) {
    std::vector<PaymentRecord> entries(n);
    for (std::size_t i = 0; i < n; ++i) {
        PaymentRecord& r = entries[i];
        r.id = static_cast<std::int64_t>(i + 1);
        r.direction = i % 2 ? "ap" : "ar";
        r.amount = 12'815'000;
        r.method = i % 3 == 2 ? "cn_offset" : "bank_transfer";
        r.status = "posted";
        r.payment_date = "2027-01-02";
        r.partner_name = partner_name(p, i);
        r.ref_code = allocation_code(i);
        r.bank_ref = bank_code(i);
        r.note = p == Part::LongNames ? "Thanh toán đợt 1 theo hợp đồng nguyên tắc số 12/2027/HĐNT" : "";
    }
    return write_cash_book_xlsx(test::company_with_bank(), entries, "2027-01-01", "2027-01-31", out);
}

std::vector<Kind> kinds() {
    return {
        {"bao_gia",
         {Part::Plain, Part::LongNames, Part::ZeroVat, Part::Landscape, Part::Pictures, Part::SerifFont,
          Part::MonoFont},
         [](std::size_t n, Part p, const fs::path& out) {
             return export_quote_xlsx_with_media(settings_for(p), quotation(n, p),
                                                 p == Part::Pictures ? pump_picture() : nullptr, out);
         },
         "BẢNG BÁO GIÁ", "STT", "Ghi chú", "TỔNG CỘNG", {"ĐẠI DIỆN KHÁCH HÀNG", "ĐẠI DIỆN CÔNG TY"}, line_code,
         "PHỤ LỤC HÌNH ẢNH SẢN PHẨM", "Hình ảnh"},
        {"phieu_giao",
         {Part::Plain, Part::LongNames, Part::SerifFont, Part::MonoFont},
         [](std::size_t n, Part p, const fs::path& out) {
             return write_delivery_note_xlsx(build_delivery_note_document(delivery_note_of(n, p)), out);
         },
         "PHIẾU XUẤT KHO", "STT", "Ghi chú", "TỔNG SỐ LƯỢNG", {"THỦ KHO", "NGƯỜI NHẬN HÀNG"}},
        {"don_ban",
         {Part::Plain, Part::LongNames, Part::ZeroVat},
         [](std::size_t n, Part p, const fs::path& out) {
             return export_sales_order_xlsx_file(settings_for(p), order_of(n, p), out);
         },
         "SALES ORDER", "STT", "Thành tiền", "TỔNG GIÁ TRỊ ĐƠN HÀNG", {"ĐẠI DIỆN BÊN BÁN"}},
        {"don_mua",
         {Part::Plain, Part::LongNames, Part::ZeroVat},
         [](std::size_t n, Part p, const fs::path& out) {
             return export_purchase_order_xlsx(purchase_order_of(n, p), out);
         },
         "PURCHASE ORDER", "STT", "Thành tiền", "Bằng chữ", {"ĐẠI DIỆN NHÀ CUNG CẤP", "ĐẠI DIỆN BÊN MUA"}},
        {"nhap_theo_po",
         {Part::Plain, Part::LongNames},
         [](std::size_t n, Part p, const fs::path& out) {
             return export_po_lines_goods_receipt_xlsx(purchase_order_of(n, p), out);
         },
         "PHIẾU NHẬP KHO", "STT", "Thành tiền", "Bằng chữ", {}},
        {"nhap_kho",
         {Part::Plain, Part::LongNames, Part::ZeroVat},
         [](std::size_t n, Part p, const fs::path& out) { return export_grn_batch_xlsx(goods_receipt_of(n, p), out); },
         "PHIẾU NHẬP KHO", "STT", "Thành tiền", "Bằng chữ", {}},
        {"tra_hang",
         {Part::Plain, Part::LongNames},
         [](std::size_t n, Part p, const fs::path& out) {
             return write_rma_voucher_xlsx(build_rma_voucher_document(rma_of(n, p), false), out);
         },
         "PHIẾU", "STT", "Ghi chú", "Bằng chữ", {}},
        {"tuoi_no", {Part::Plain, Part::LongNames}, write_ageing, "BÁO CÁO TUỔI NỢ", "STT", "Dư", "TỔNG CỘNG A",
         {"KẾ TOÁN TRƯỞNG"}, partner_code, "", "", 3},
        {"lai_gop", {Part::Plain, Part::LongNames}, write_profit, "LÃI GỘP", "STT", "HĐĐT", "TỔNG CỘNG KỲ",
         {"KẾ TOÁN TRƯỞNG"}, note_code, "", "", 3},
        {"phieu_thu", {Part::Plain, Part::LongNames}, write_receipt, "PHIẾU THU", "STT", "Số tiền phân bổ",
         "TỔNG SỐ TIỀN PHÂN BỔ", {"THỦ QUỸ / QUẢN LÝ"}, allocation_code, "", "", 3},
        {"the_kho", {Part::Plain, Part::LongNames}, write_ledger, "NHẬT KÝ XUẤT", "STT", "Ghi chú", "TỔNG",
         {"THỦ KHO", "KẾ TOÁN KHO"}, line_code, "", "", 3},
        {"so_quy", {Part::Plain, Part::LongNames}, write_cash_book, "SỔ QUỸ THU", "STT", "Ghi chú",
         "TỔNG CỘNG PHÁT SINH", {"NGƯỜI LẬP BIỂU", "GIÁM ĐỐC"}, partner_code, "", "", 3},
        {"doi_chieu",
         {Part::Plain, Part::LongNames},
         write_statement,
         "BIÊN BẢN ĐỐI CHIẾU",
         "STT",
         "",
         "TỔNG GIÁ TRỊ CREDIT NOTE",
         {"XÁC NHẬN CỦA KHÁCH HÀNG", "KẾ TOÁN CÔNG NỢ"},
         line_code,
         "",
         "",
         3,
         {{"II. DANH SÁCH", "Mã đơn hàng", order_code},
          {"III. LỊCH SỬ", "Mã phiếu", bank_code},
          {"IV. BẢNG KÊ", "Mã RMA", rma_code}}},
    };
}

// The writers whose sheets repeat a table header (or title rows) when
// printed, each named "file:function" by the function that sets it up, and
// the kinds above that print them; a writer that gains a printed table
// without a kind here fails the guard below, also when its file holds
// another writer that is swept.
const std::map<std::string, std::vector<std::string>>& kinds_of_writer() {
    static const std::map<std::string, std::vector<std::string>> m = {
        {"excel_quote.cpp:export_quote_xlsx_with_media", {"bao_gia"}},
        {"excel_delivery_note.cpp:write_delivery_note_xlsx", {"phieu_giao"}},
        {"sales_order_document.cpp:export_sales_order_xlsx_file", {"don_ban"}},
        {"excel_purchase_order.cpp:export_purchase_order_xlsx", {"don_mua"}},
        {"excel_purchase_order.cpp:export_po_lines_goods_receipt_xlsx", {"nhap_theo_po"}},
        {"excel_goods_receipt.cpp:export_grn_batch_xlsx", {"nhap_kho"}},
        {"excel_rma_voucher.cpp:write_rma_voucher_xlsx", {"tra_hang"}},
        {"excel_finance_reports.cpp:write_ar_sheet", {"tuoi_no"}},
        {"excel_finance_reports.cpp:write_ap_sheet", {"tuoi_no"}},
        {"excel_finance_reports.cpp:write_profit_einvoice_xlsx", {"lai_gop"}},
        {"excel_finance_reports.cpp:write_cash_book_xlsx", {"so_quy"}},
        {"excel_ar_reconciliation.cpp:export_ar_reconciliation_xlsx_full", {"doi_chieu"}},
        {"excel_stock_ledger.cpp:export_stock_ledger_xlsx", {"the_kho"}},
        {"excel_payment_voucher.cpp:export_payment_voucher_xlsx_with_allocations", {"phieu_thu"}},
    };
    return m;
}

// Sheets with a repeated header that are lists: a table with at most a
// totals row under it, no caption, note or signature that could be left
// alone on a page.
const std::set<std::string>& list_writers() {
    static const std::set<std::string> m = {
        "einvoice.cpp:export_einvoice_workbook", "excel_bom_template.cpp:write_bom_template_workbook",
        "excel_supplier_rfq.cpp:export_supplier_rfq_xlsx", "excel_table_export.cpp:write_workbook"};
    return m;
}

// Every function in src that sets up a printed sheet's repeated rows, as
// "file:function": the function is the nearest definition above the call
// that begins at the start of a line.
std::set<std::string> writers_with_repeated_headers() {
    static const std::regex call_re(R"re(apply_xlsx_print_setup\(|worksheet_repeat_rows\()re");
    static const std::regex definition_re(R"re(^[A-Za-z_][^=;]*?([A-Za-z_]\w*)\()re");
    std::set<std::string> writers;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZAREM_SOURCE_DIR) / "src")) {
        if (entry.path().extension() != ".cpp") continue;
        const auto file = entry.path().filename().string();
        if (file == "xlsx_blocks.cpp") continue;  // the definition itself
        std::ifstream in(entry.path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!std::regex_search(lines[i], call_re)) continue;
            std::string function;
            for (std::size_t j = i + 1; j-- > 0 && function.empty();) {
                static const char* not_definitions[] = {"namespace", "using", "struct", "class", "#", "}", "/"};
                if (std::any_of(std::begin(not_definitions), std::end(not_definitions),
                                [&](const char* w) { return lines[j].rfind(w, 0) == 0; }))
                    continue;
                std::smatch m;
                if (std::regex_search(lines[j], m, definition_re)) function = m[1].str();
            }
            writers.insert(file + ":" + (function.empty() ? "?" : function));
        }
    }
    return writers;
}

TEST(ExcelPrintPages, EveryWriterThatRepeatsAHeaderIsPrintedHere) {
    const auto writers = writers_with_repeated_headers();
    EXPECT_GE(writers.size(), 18u);
    std::set<std::string> kinds_named;
    for (const auto& k : kinds()) kinds_named.insert(k.name);
    for (const auto& writer : writers) {
        if (list_writers().count(writer)) continue;
        const auto it = kinds_of_writer().find(writer);
        if (it == kinds_of_writer().end()) {
            ADD_FAILURE() << writer << " prints a repeated table header, and no kind here prints it";
            continue;
        }
        for (const auto& kind : it->second) EXPECT_TRUE(kinds_named.count(kind)) << writer << ": no kind " << kind;
    }
}

// The plan itself, on rows of known heights: the head stays with the first
// line, the closing with the last line, and no page is fuller than a page.
TEST(ExcelPrintPages, PagePlanKeepsHeadAndClosingWithTheLines) {
    struct Case {
        std::string name;
        std::size_t lines;
        double line_height;
        double page;
        std::vector<std::uint32_t> expected;
        bool closing_split = false;  // the closing is taller than a page
    };
    // Rows: 10 head rows of 20 pt (the header row 9), the lines, then a
    // totals block of 3 rows and a signature block of 7 rows, 20 pt each.
    const std::vector<Case> cases = {
        {"everything on one page", 5, 20, 1000, {}},
        // 200 + 30*20 + 200 = 1000 > 900: the last line goes with the closing.
        {"closing takes the last line", 30, 20, 900, {39}},
        // A page holds 45 rows: the head and 35 lines; later pages hold the
        // header and 44 rows.
        {"many lines", 80, 20, 900, {45, 89}},
        // The closing with the last line and the header (240 pt) is taller
        // than a page: the signatures go over on their own, the totals stay
        // with the last line.
        {"closing taller than a page", 3, 20, 230, {11, 16}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XlsxPageRows rows;
        rows.header_row = 9;
        rows.first_line = 10;
        rows.end_line = static_cast<std::uint32_t>(10 + c.lines);
        rows.heights.assign(10, 20.0);
        rows.heights.insert(rows.heights.end(), c.lines, c.line_height);
        rows.heights.insert(rows.heights.end(), 10, 20.0);
        rows.block_starts = {rows.end_line, rows.end_line + 3};
        rows.page_points = c.page;
        const auto breaks = xlsx_page_breaks(rows);
        EXPECT_EQ(breaks, c.expected);
        // No page taller than a page, the repeated header counted.
        std::vector<std::uint32_t> bounds = {0};
        bounds.insert(bounds.end(), breaks.begin(), breaks.end());
        bounds.push_back(static_cast<std::uint32_t>(rows.heights.size()));
        for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
            double h = p ? 20.0 : 0.0;
            for (auto r = bounds[p]; r < bounds[p + 1]; ++r) h += rows.heights[r];
            EXPECT_LE(h, c.page) << "page " << p + 1;
            if (p && !c.closing_split) {
                EXPECT_LT(bounds[p], rows.end_line) << "page " << p + 1 << " holds no line";
            }
        }
    }
}

// A sheet of several tables: title rows repeated above every later page,
// and each table's header written again above a line that begins a page.
TEST(ExcelPrintPages, PagePlanOfSeveralTablesKeepsCaptionsHeadersAndClosing) {
    struct Case {
        std::string name;
        std::size_t lines_a, lines_b;
        double page;
        std::vector<std::uint32_t> expected;
        std::vector<std::pair<std::uint32_t, std::size_t>> rewritten;
    };
    // Rows of 20 pt: 8 head rows (title rows 2..3 repeated), then for each
    // table a caption, a header, its lines and a totals row and a gap; then
    // a signature block of 5 rows.
    const std::vector<Case> cases = {
        {"everything on one page", 3, 3, 2000, {}, {}},
        // A page holds 30 rows: table A's 21st line (row 30) begins page 2,
        // under its header written again.
        {"a table's lines go on", 30, 2, 600, {30}, {{30, 0}}},
        // Table B's caption, header and first line do not fit under A's
        // totals: the page breaks before the caption, not after it.
        {"a caption never ends a page", 18, 3, 600, {30}, {}},
        // The last line takes the totals and the signatures with it.
        {"the closing goes with the last line", 3, 13, 600, {29}, {{29, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XlsxPageRows rows;
        rows.heights.assign(8, 20.0);
        rows.repeated_first = 2;
        rows.repeated_end = 4;
        const auto table = [&](std::size_t n) {
            const auto caption = static_cast<std::uint32_t>(rows.heights.size());
            rows.heights.insert(rows.heights.end(), n + 4, 20.0);
            rows.tables.push_back({caption, caption + 1, caption + 2, static_cast<std::uint32_t>(caption + 2 + n)});
        };
        table(c.lines_a);
        table(c.lines_b);
        rows.block_starts = {static_cast<std::uint32_t>(rows.heights.size())};
        rows.heights.insert(rows.heights.end(), 5, 20.0);
        rows.page_points = c.page;
        const auto breaks = xlsx_page_breaks(rows);
        EXPECT_EQ(breaks, c.expected);
        EXPECT_EQ(xlsx_rewritten_headers(rows, breaks), c.rewritten);
        // No page taller than a page, the repeated rows and a written-again
        // header counted.
        std::vector<std::uint32_t> bounds = {0};
        bounds.insert(bounds.end(), breaks.begin(), breaks.end());
        bounds.push_back(static_cast<std::uint32_t>(rows.heights.size()));
        for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
            double h = p ? 40.0 : 0.0;
            for (const auto& t : rows.tables)
                if (p && bounds[p] > t.first_line && bounds[p] < t.end_line) h += 20.0;
            for (auto r = bounds[p]; r < bounds[p + 1]; ++r) h += rows.heights[r];
            EXPECT_LE(h, c.page) << "page " << p + 1;
        }
    }
}

std::vector<std::string> page_lines(const std::string& page) {
    static const std::regex footer_re(R"re(^Trang \d+ / \d+$)re");
    std::vector<std::string> lines;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) {
        std::string t = trim_text(line);
        if (t.empty() || std::regex_match(t, footer_re)) continue;
        lines.push_back(std::move(t));
    }
    return lines;
}

// What is wrong with the printed pages of one workbook; nothing when all
// is well.
// A sheet of several tables: each page after the first goes on with a
// line of a table, its header above that line; no page ends with a table's
// caption or header; the closing is printed with a line of the last table.
std::vector<std::string> table_page_faults(const Kind& k, std::size_t n, const std::vector<std::string>& pages) {
    std::vector<std::string> faults;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const auto lines = page_lines(pages[p]);
        const std::string where = fmt::format("page {} of {}", p + 1, pages.size());
        if (lines.empty()) {
            faults.push_back(where + " is empty");
            continue;
        }
        const auto line_of = [&](const std::string& text, const Kind::Table& t) {
            for (std::size_t i = 0; i < n; ++i)
                if (has(text, t.code(i))) return true;
            return false;
        };
        std::optional<std::pair<std::size_t, std::size_t>> first;  // the page's first line: (printed line, table)
        for (std::size_t l = 0; l < lines.size() && !first; ++l)
            for (std::size_t t = 0; t < k.tables.size() && !first; ++t)
                if (line_of(lines[l], k.tables[t])) first = {l, t};
        bool last_table_line = false;
        for (const auto& line : lines) last_table_line = last_table_line || line_of(line, k.tables.back());
        if (p > 0) {
            if (!first) {
                faults.push_back(where + " holds no line of any table");
            } else {
                bool header = false;
                for (std::size_t l = 0; l < first->first; ++l) header = header || has(lines[l], k.tables[first->second].heading);
                if (!header)
                    faults.push_back(fmt::format("{} goes on with table {} without its header", where, first->second + 1));
            }
        }
        if (p + 1 < pages.size()) {
            for (const auto& t : k.tables)
                if (has(lines.back(), t.caption) || has(lines.back(), t.heading))
                    faults.push_back(fmt::format("{} ends with a table's caption or header: \"{}\"", where, lines.back()));
            if (lines.back().back() == ':') faults.push_back(fmt::format("{} ends with \"{}\"", where, lines.back()));
        }
        bool closing = false;
        for (const auto& c : k.closing) closing = closing || has(pages[p], c);
        if (closing && !last_table_line) faults.push_back(where + " holds the closing without a line of the last table");
    }
    return faults;
}

std::vector<std::string> page_faults(const Kind& k, std::size_t n, const std::vector<std::string>& pages) {
    if (!k.tables.empty()) return table_page_faults(k, n, pages);
    std::vector<std::string> faults;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const auto lines = page_lines(pages[p]);
        const std::string where = fmt::format("page {} of {}", p + 1, pages.size());
        if (lines.empty()) {
            faults.push_back(where + " is empty");
            continue;
        }
        bool line_row = false;
        for (std::size_t i = 0; i < n && !line_row; ++i) line_row = has(pages[p], k.code(i));
        // A sheet's first page: a workbook of two sheets prints two.
        const bool head = has(pages[p], k.title) || (!k.appendix_title.empty() && has(pages[p], k.appendix_title));
        // The header row's cells wrap over up to three printed lines, so its
        // headings are looked for in the page's first four.
        bool header_first = false, header_whole = false;
        for (std::size_t i = 0; i < lines.size() && i < 4; ++i) {
            header_first = header_first || has(lines[i], k.first_heading);
            header_whole = header_whole || has(lines[i], k.last_heading) ||
                           (!k.appendix_last_heading.empty() && has(lines[i], k.appendix_last_heading));
        }
        if (!head && !(header_first && line_row)) {
            faults.push_back(where + (header_first ? " repeats the table header over no line of the table"
                                                   : " is neither the first page nor lines under the header"));
        }
        if (!head && header_first && !header_whole)
            faults.push_back(where + " has the header without its last column: the sheet is cut at the right");
        bool closing = has(pages[p], k.totals);
        for (const auto& c : k.closing) closing = closing || has(pages[p], c);
        if (closing && !line_row && n > 0) faults.push_back(where + " holds the closing without a line");
        if (p + 1 < pages.size() && lines.back().back() == ':')
            faults.push_back(fmt::format("{} ends with \"{}\"", where, lines.back()));
    }
    return faults;
}

bool run_soffice_batch(const QString& program, const fs::path& profile, const QStringList& args,
                       const fs::path& home, QProcess& p) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.string()));
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    // Its line per converted file is not read: a full pipe once stopped the
    // run part way through.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QStringList all = {QString::fromStdString("-env:UserInstallation=file://" + profile.string()), "--headless",
                       "--norestore"};
    all += args;
    p.start(program, all);
    return p.waitForStarted(30000);
}

TEST(ExcelPrintPages, LibreOfficePrintsNoPageThatHoldsOnlyAHeaderCaptionOrClosing) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    ZAREM_REQUIRE_TOOL(!soffice.isEmpty(), "LibreOffice (soffice) is not installed");
    ZAREM_REQUIRE_TOOL(!QStandardPaths::findExecutable("pdftotext").isEmpty(), "pdftotext is not installed");
    test::TempDataDir home;
    test::ScratchDir scratch;
    const char* samples_env = std::getenv("ZAREM_WORKBOOK_SAMPLES_DIR");
    const fs::path dir = samples_env && *samples_env ? fs::path(samples_env) / "trang" : scratch.path() / "trang";
    fs::create_directories(dir);

    struct Book {
        const Kind* kind;
        Part part;
        std::size_t lines;
        fs::path file;
    };
    const auto all = kinds();
    // ZAREM_PRINT_KINDS="so_quy,doi_chieu" prints only those kinds, for a
    // quick look at one writer.
    const char* only_env = std::getenv("ZAREM_PRINT_KINDS");
    const std::string only = only_env ? std::string(",") + only_env + "," : std::string();
    std::vector<Book> books;
    for (const auto& k : all)
        for (const Part part : k.parts)
            if (only.empty() || has(only, "," + k.name + ","))
            for (const std::size_t n : line_counts(k, part)) {
                const fs::path file = dir / fmt::format("{}_{}_{}.xlsx", k.name, part_name(part), n);
                const auto done = k.write(n, part, file);
                ASSERT_TRUE(done) << file.filename().string() << ": " << done.error().full_text();
                books.push_back({&k, part, n, file});
            }

    // Three LibreOffice processes at a time, each with a profile of its own,
    // at most 100 workbooks a run: one run given 250 converted only the
    // first 246 and still reported success.
    constexpr std::size_t kRuns = 3, kPerRun = 100;
    std::vector<QStringList> chunks;
    for (std::size_t i = 0; i < books.size(); ++i) {
        if (i % kPerRun == 0)
            chunks.push_back(QStringList{"--convert-to", "pdf", "--outdir", QString::fromStdString(dir.string())});
        chunks.back() << QString::fromStdString(books[i].file.string());
    }
    for (std::size_t first = 0; first < chunks.size(); first += kRuns) {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (std::size_t r = 0; r < kRuns && first + r < chunks.size(); ++r) {
            const fs::path profile = scratch.path() / fmt::format("lo_profile_{}", r);
            fs::create_directories(profile / "user");
            runs.push_back(std::make_unique<QProcess>());
            ASSERT_TRUE(run_soffice_batch(soffice, profile, chunks[first + r], home.root(), *runs.back()));
        }
        for (auto& p : runs) {
            ASSERT_TRUE(p->waitForFinished(300000)) << "LibreOffice did not finish";
            ASSERT_EQ(p->exitCode(), 0) << "LibreOffice failed";
        }
    }

    std::size_t checked = 0;
    for (const auto& b : books) {
        const std::string name = b.file.stem().string();
        fs::path pdf = b.file;
        pdf.replace_extension(".pdf");
        ASSERT_TRUE(fs::exists(pdf)) << name;
        const auto text = pdf::run_process({"pdftotext", {"-layout", pdf.string(), "-"}, {}, std::chrono::seconds(60)});
        ASSERT_TRUE(text && text->exit_code == 0) << name;
        std::vector<std::string> pages;
        std::size_t from = 0;
        for (std::size_t ff; (ff = text->std_out.find('\f', from)) != std::string::npos; from = ff + 1)
            pages.push_back(text->std_out.substr(from, ff - from));
        ASSERT_FALSE(pages.empty()) << name;
        for (const auto& fault : page_faults(*b.kind, b.lines, pages)) ADD_FAILURE() << name << ": " << fault;
        ++checked;
    }
    EXPECT_EQ(checked, books.size());
}

}  // namespace
}  // namespace zarem::excel
