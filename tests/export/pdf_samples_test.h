/*
 * Builds complete export inputs in memory and prepares the process for running the external tools.
 * The small row builders feed goods_receipt() and ar_statement(), which share the settings from
 * company(), while a payment and its allocations are built separately. Several values carry
 * padding, odd case or blanks, so the exporters have to clean them before printing. The QR
 * recorder hands its services to the render options and keeps a log that a test reads after the
 * export. PATH is shared state: put_project_typst_on_path() changes it for the whole process, and
 * has_program() searches whatever it holds at that moment.
 */
#pragma once
// Sample records for the PDF document tests: one small, realistic fixture
// per document, and helpers to find the typesetting tools.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "zarem_source_dir.h"
#include "export/export_records.h"
#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/records.h"
#include "export/pdf/pdf_ar_statement.h"
#include "export/pdf/pdf_blocks.h"
#include "export/pdf/pdf_goods_receipt.h"
#include "export/pdf/pdf_payment_voucher.h"

namespace zarem::test::pdf_samples {

inline CompanySettings company() {
    CompanySettings s;
    // The padding is part of the sample: the render tests look for the name without it. The blank
    // fax and the padded, upper-case colour below are untidy in the same way.
    s.name = "  Công ty TNHH Thiết bị Ánh Dương ";
    s.tax_code = "0312345678";
    s.address = "12 Nguyễn Huệ, Phường Bến Nghé, Quận 1, TP. Hồ Chí Minh";
    s.phone = "028 3822 1234";
    s.fax = "   ";
    s.email = "ketoan@anhduong.vn";
    s.bank_account = "CN Sài Gòn";
    s.bank_bin = "970436";
    s.bank_account_no = "0123456789";
    s.bank_account_holder = "CONG TY ANH DUONG";
    s.export_accent_color = " #1D4ED8 ";
    s.export_font_family = "";
    return s;
}

inline PaymentRecord receipt_payment() {
    PaymentRecord p;
    p.id = 42;
    // Padded and in lower case; the voucher must still come out as a receipt.
    p.direction = " ar ";
    p.ref_code = "SO-20250301-007";
    p.partner_name = "Công ty CP Xây dựng Hòa Bình";
    p.amount = 15'500'000;
    p.payment_date = "2025-03-05";
    p.created_at = "2025-03-05 09:12:00";
    p.method = "chuyen_khoan";
    p.bank_ref = "FT25064123456";
    p.note = "Khách chuyển khoản đợt 2";
    p.confirmed_by = "Trần Thị Kế Toán";
    p.status = "confirmed";
    return p;
}

inline std::vector<ExportPaymentAllocation> receipt_allocations() {
    // The first and third rows add up to the payment: 10,000,000 + 5,500,000 = 15,500,000. The
    // others are edge cases, one with a blank code and one with a zero amount. The order type is
    // spelled three ways: "so", "SO" and "sales_order".
    return {{"so", "SO-20250301-007", 10'000'000},
            {"SO", "  ", 5'000},
            {"sales_order", "SO-20250302-011", 5'500'000},
            {"po", "PO-1", 0}};
}

// `id` is what a receipt line refers to through its po_item_id, so the two must agree when a
// fixture links them.
inline PurchaseOrderItem po_item(std::int64_t id, std::string sku, std::string name, std::string unit,
                                 double ordered, std::int64_t cost, std::int32_t vat) {
    PurchaseOrderItem it;
    it.id = id;
    it.sku = std::move(sku);
    it.item_name = std::move(name);
    it.unit = std::move(unit);
    it.ordered_qty = ordered;
    it.unit_cost = cost;
    it.vat_percent = vat;
    return it;
}

inline GoodsReceiptLineSnapshot grn_line(std::int64_t po_item_id, std::string sku, std::string name,
                                         std::string unit, double received, double rejected,
                                         std::int64_t cost, std::int64_t value) {
    GoodsReceiptLineSnapshot l;
    l.po_item_id = po_item_id;
    l.sku = std::move(sku);
    l.item_name = std::move(name);
    l.unit = std::move(unit);
    l.received_qty = received;
    l.rejected_qty = rejected;
    l.unit_cost = cost;
    l.line_value = value;
    return l;
}

// `ordered` and `delivered` are quantities for the whole order, while `total` and `paid` are
// money.
inline SalesOrder sales_order(std::int64_t id, std::string code, std::string po_no, std::string status,
                              std::string created_at, std::int64_t total, std::int64_t paid, double ordered,
                              double delivered) {
    SalesOrder o;
    o.id = id;
    o.so_code = std::move(code);
    o.customer_po_no = std::move(po_no);
    o.status = std::move(status);
    o.created_at = std::move(created_at);
    o.total_amount = total;
    o.paid_amount = paid;
    o.tot_ord = ordered;
    o.tot_del = delivered;
    return o;
}

inline pdf::GoodsReceiptPdfInput goods_receipt() {
    pdf::GoodsReceiptPdfInput in;
    in.settings = company();
    Supplier supplier;
    supplier.name = "Nhà cung cấp Minh Phát";
    supplier.company_name = "Công ty TNHH Minh Phát";
    supplier.tax_code = "0109876543";
    supplier.phone = "024 3555 6789";
    supplier.email = "sales@minhphat.vn";
    supplier.address = "45 Láng Hạ, Đống Đa, Hà Nội";
    supplier.payment_terms = "30 ngày";
    in.supplier = supplier;
    in.purchase_order.po_code = " PO-20250228-003 ";
    in.purchase_order.supplier_name = "Minh Phát";
    in.purchase_order.order_date = "2025-02-28";
    in.purchase_order.vendor_invoice_no = "HD-00123";
    in.purchase_order.ap_due_date = "2025-03-30";
    in.purchase_order.note = "Giao tại kho Thủ Đức";
    // A timestamp in ISO form with "T" and "Z", unlike the plain dates around it.
    in.purchase_order.updated_at = "2025-03-06T18:30:00Z";
    in.items = {po_item(11, "MAY-KHOAN-01", "Máy khoan bê tông Bosch GBH 2-26", "Cái", 10, 2'450'000, 10),
                po_item(12, "MUI-KHOAN-6", "Mũi khoan 6 ly", "Hộp", 20, 85'000, 8)};
    GoodsReceipt r1;
    r1.grn_code = "";
    r1.batch_code = "";
    r1.note = "Kiểm đủ số lượng";
    r1.lines = {grn_line(11, "MAY-KHOAN-01", "", "", 9, 1, 0, 0)};
    GoodsReceipt r2;
    r2.note = " ";
    r2.lines_json =
        R"J([{"po_item_id":0,"catalog_item_id":null,"sku":"mui-khoan-6","item_name":"Mũi khoan 6 ly (hộp 10)","unit":"","received_qty":20,"rejected_qty":0,"unit_cost":0,"line_value":1700000}])J";
    in.receipts = {r1, r2};
    in.batch_code = "dot2";
    in.receipt_date = "2025-03-07";
    in.landed_cost = 350'000;
    return in;
}

inline pdf::ArStatementPdfInput ar_statement() {
    pdf::ArStatementPdfInput in;
    in.settings = company();
    in.customer.id = 42;
    in.customer.name = "Công ty CP Xây dựng Hòa Bình";
    in.customer.company_name = "Công ty Cổ phần Xây dựng Hòa Bình";
    in.customer.tax_code = "0301234567";
    in.customer.phone = "0903 123 456";
    in.customer.address = "235 Võ Thị Sáu, Quận 3, TP. Hồ Chí Minh";
    in.customer.owner_sales_name = "Lê Văn Kinh Doanh";
    in.customer.credit_limit = 200'000'000;
    in.customer.payment_terms_days = 30;
    in.summary.customer_id = 42;
    in.summary.customer_name = "Hòa Bình";
    in.summary.total_so_value = 80'000'000;
    in.summary.total_delivered_value = 50'000'000;
    in.summary.total_paid_ar = 20'000'000;
    in.summary.total_credit_notes = 2'000'000;
    // The summary agrees with itself: 50,000,000 delivered - 20,000,000 paid - 2,000,000 credited
    // = 28,000,000. Change one figure and the others, and the amount expected in the render test,
    // must follow.
    in.summary.outstanding_ar = 28'000'000;
    in.summary.overdue_ar = 8'000'000;
    in.summary.open_so_count = 2;
    // The orders match the summary. Their totals give 30 + 40 + 10 = 80 million; the first is
    // fully delivered and the second half (4 of 8), so 30 + 20 = 50 million is delivered. The
    // cancelled one leaves two open.
    in.orders = {
        sales_order(1, "SO-20250105-001", "PO-HB-778", "delivered", "2025-01-05 09:00:00", 30'000'000, 20'000'000, 10, 10),
        sales_order(2, "SO-20250220-004", "", "partially_delivered", "2025-02-20", 40'000'000, 0, 8, 4),
        sales_order(3, "SO-20250221-005", "", " Cancelled ", "2025-02-21", 10'000'000, 0, 1, 0),
    };
    PaymentRecord pay1;
    pay1.id = 7;
    pay1.direction = "ar";
    pay1.ref_code = "SO-20250105-001";
    pay1.amount = 20'000'000;
    pay1.payment_date = "2025-01-20";
    pay1.method = "bank_transfer";
    pay1.bank_ref = "FT25020";
    // Has neither a reference code nor a payment date, only created_at.
    PaymentRecord refund;
    refund.id = 9;
    refund.direction = "AR_REFUND";
    refund.amount = 500'000;
    refund.created_at = "2025-02-01 10:00:00";
    refund.method = "cash";
    refund.note = "Hoàn tiền thừa";
    // This copy and `offset` below are taken after pay1 is filled and keep its 20,000,000. The
    // summary's paid total equals pay1 alone, so neither copy is counted in it.
    PaymentRecord voided = pay1;
    voided.id = 8;
    voided.status = "VOIDED";
    PaymentRecord offset = pay1;
    offset.id = 10;
    offset.method = " CN_Offset ";
    in.payments = {pay1, voided, refund, offset};
    RmaTicket rma;
    rma.rma_code = "RMA-20250210-001";
    rma.so_id = 1;
    rma.so_code = "SO-20250105-001";
    rma.sku = "MAY-KHOAN-01";
    rma.item_name = "Máy khoan bê tông";
    rma.qty = 1;
    rma.status = "completed";
    rma.credit_note_amount = 2'000'000;
    rma.created_at = "2025-02-10 14:00:00";
    // Keeps the credit of 2,000,000, while total_credit_notes covers the first ticket only.
    RmaTicket cancelled = rma;
    cancelled.rma_code = "RMA-X";
    cancelled.status = "cancelled";
    in.rma_tickets = {rma, cancelled};
    return in;
}

// A small PNG standing in for a bank QR image.
inline std::string tiny_png(int size = 29, QColor color = Qt::black) {
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(Qt::white);
    // Dots start 4 pixels in and leave a white margin. At the default size of 29, y runs from 4 to
    // 24 and x from 4 to 22, giving 11 x 7 = 77 dots. A size of 8 or less stays all white.
    for (int y = 4; y < size - 4; y += 2)
        for (int x = 4; x < size - 4; x += 3) img.setPixelColor(x, y, color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    // The conversion goes by length, so the zero bytes inside a PNG are kept.
    return bytes.toStdString();
}

// The real bank utilities, recording what the QR was asked for.
struct RecordingBankServices {
    struct Call {
        bool with_amount = false;
        std::int64_t amount = 0;
        std::string transfer_text;
        int module_size = 0;
    };
    // Shared, so that the callbacks copied into the render options write to the same log the test
    // reads, even if this object has been copied or is gone.
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();
    pdf::BankQrServices services() const {
        pdf::BankQrServices s;
        // The callback captures this pointer copy instead of `this`, and so does not depend on the
        // recorder's lifetime.
        auto log = calls;
        s.build_transfer_qr = [log](const CompanySettings& settings, bool with_amount, std::int64_t amount,
                                    std::string_view text, int module) {
            // Logged before the real builder runs, so a request that fails is recorded too. The
            // text arrives as a view and is copied, as the log outlives the call.
            log->push_back({with_amount, amount, std::string(text), module});
            return build_bank_transfer_qr(settings, with_amount, amount, text, module);
        };
        return s;
    }
};

// The repository's own `typst` command (tools/bin), put first on PATH so the
// tests run the same way from ctest and by hand.
inline void put_project_typst_on_path() {
    // The static makes this run once per process; otherwise each test's SetUp would put the same
    // folder on PATH again.
    static const bool done = [] {
        const auto bin = std::filesystem::path(ZAREM_SOURCE_DIR) / "tools" / "bin";
        const char* old = std::getenv("PATH");
        // The old value is copied into the string before setenv replaces it. With no PATH at all,
        // the usual system folders are used so that other tools are still found.
        std::string path = bin.string() + ":" + (old ? old : "/usr/bin:/bin");
        ::setenv("PATH", path.c_str(), 1);
        return true;
    }();
    (void)done;
}

// Checks only that a file of this name exists in a PATH folder, not that it can be run.
inline bool has_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto dir = rest.substr(0, colon);
        std::error_code ec;
        // Empty entries, as in "/a::/b", are skipped. The error_code form makes a folder that
        // cannot be read count as a miss instead of throwing.
        if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / name, ec)) return true;
        // The last entry has no colon. Without this exit, npos + 1 would wrap to 0, nothing would
        // be removed and the loop would never end.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

}  // namespace zarem::test::pdf_samples
