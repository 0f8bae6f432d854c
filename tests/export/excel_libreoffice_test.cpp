// Every workbook opened by a real spreadsheet program: LibreOffice converts
// each one to PDF, and, with recalculation on load forced, to CSV, so each
// formula's freshly computed value can be compared with the value we stored
// beside it (and that the amounts in words were spelt from). Skipped when
// LibreOffice is not installed.
//
// ZAREM_WORKBOOK_SAMPLES_DIR keeps the workbooks and their PDFs in that
// folder for a reviewer (scripts/render-workbooks.sh turns them into PNGs).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include <regex>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>

#include "db/b2b_ops/payments.h"
#include "export/einvoice.h"
#include "export/delivery_note_document.h"
#include "export/excel/excel_ar_reconciliation.h"
#include "export/excel/excel_bom_template.h"
#include "export/excel/excel_delivery_note.h"
#include "export/excel/excel_rma_voucher.h"
#include "export/rma_voucher_document.h"
#include "export/stock_document_samples.h"
#include "export/excel/excel_finance_reports.h"
#include "export/excel/excel_goods_receipt.h"
#include "export/excel/excel_payment_voucher.h"
#include "export/excel/excel_purchase_order.h"
#include "export/purchase_order_document.h"
#include "export/excel/excel_quote.h"
#include "export/excel/excel_stock_ledger.h"
#include "export/excel/excel_supplier_rfq.h"
#include "export/excel/excel_table_export.h"
#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/excel_sheet_reader.h"
#include "export/pdf/pdf_quote.h"
#include "export/pdf/process_runner.h"
#include "export/sales_order_document.h"
#include "utils/bank_qr.h"
#include "models/money.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "export/excel_test_support.h"
#include "support/test_support.h"

namespace zarem::excel {
namespace {

namespace fs = std::filesystem;

// The words of a text joined by single blanks, a word broken after its
// "-" at a line end joined again: what a printed cell and its stored text
// share however the printer wrapped it.
std::string collapsed_words(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
            blank = !out.empty();
            continue;
        }
        if (blank && out.back() != '-') out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// A plain CSV reader that keeps blank rows, so row i is the sheet's row i + 1.
std::vector<std::vector<std::string>> read_csv_grid(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(std::move(cell));
            cell.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            rows.back().push_back(std::move(cell));
            cell.clear();
            rows.emplace_back();
        } else {
            cell += c;
        }
    }
    if (!cell.empty() || !rows.back().empty()) rows.back().push_back(cell);
    return rows;
}

std::pair<std::size_t, std::size_t> ref_to_index(const std::string& ref) {
    std::size_t col = 0, i = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + static_cast<std::size_t>(ref[i++] - 'A' + 1);
    return {std::stoul(ref.substr(i)) - 1, col - 1};
}

bool run_soffice(const QString& program, const fs::path& profile, const QStringList& args, const fs::path& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.string()));
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    QStringList all = {QString::fromStdString("-env:UserInstallation=file://" + profile.string()), "--headless",
                       "--norestore"};
    all += args;
    p.start(program, all);
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QuoteItem quote_line(std::string sku, std::string name, double qty, std::int64_t price, std::int32_t vat) {
    QuoteItem i;
    i.sku = std::move(sku);
    i.item_name = std::move(name);
    i.unit = "Cái";
    i.quantity = qty;
    i.unit_price = price;
    i.vat_percent = vat;
    return i;
}

// One workbook of each kind, with the figures that make rounding matter.
// `hard`: the company's own lines as long as a real one can be (a
// 120-character name, an address of two lines, a long account holder), so
// every header line of every workbook must wrap inside its merged cells.
std::vector<fs::path> write_samples(const fs::path& dir, bool hard = false) {
    std::vector<fs::path> files;
    CompanySettings settings = test::company_with_bank();
    if (hard) {
        settings.name = "CÔNG TY TRÁCH NHIỆM HỮU HẠN THƯƠNG MẠI DỊCH VỤ KỸ THUẬT VIỄN THÔNG VÀ TỰ ĐỘNG HÓA "
                        "NAM Á THÁI BÌNH DƯƠNG";
        settings.address = "Số 1234 Đường Nguyễn Văn Linh, Phường Tân Thuận Tây, Quận 7, Thành phố Hồ Chí Minh — "
                           "Văn phòng giao dịch: Lô B2, Khu công nghiệp Tân Tạo, Quận Bình Tân";
        settings.bank_account_holder = "CONG TY TNHH THUONG MAI DICH VU KY THUAT VIEN THONG NAM A THAI BINH DUONG";
    }
    // The customer as long as a real one: a 120-character company, a
    // two-line address.
    Customer long_customer;
    long_customer.id = 12;
    long_customer.name = "Lâm Quan - Trưởng phòng Mua hàng";
    long_customer.company_name = "Công ty Cổ phần Đầu tư Phát triển Công nghệ Kỹ thuật Viễn thông và Tự động hóa "
                                 "Nam Á Thái Bình Dương";
    long_customer.tax_code = "0101234567-001";
    long_customer.phone = "0903 123 456";
    long_customer.address = "Tầng 12, Tòa nhà Bitexco, Số 2 Hải Triều, Phường Bến Nghé, Quận 1, Thành phố Hồ Chí Minh, "
                            "Việt Nam";
    auto keep = [&](const fs::path& p, const Status& s) {
        EXPECT_TRUE(s) << p << ": " << (s ? "" : s.error().full_text());
        files.push_back(p);
    };

    QuoteBundle quote;
    quote.quote.quote_code = "BG-20250307-001";
    quote.quote.issue_date = "2025-03-07";
    quote.quote.valid_until = "2025-03-22";
    quote.quote.discount_value = 7;
    quote.quote.image_mode = QuoteImageMode::InTable;
    quote.quote.notes = "Giao hàng trong 7 ngày làm việc.";
    quote.quote.terms = "1. Thanh toán 100% trước khi giao.\n2. Bảo hành 12 tháng.";
    quote.items = {quote_line("BOM-01", "Máy bơm ly tâm 2HP", 1, 1000005, 10),
                   quote_line("BOM-02", "Máy bơm chìm", 1, 1000005, 10),
                   quote_line("TU-01", "Tủ điều khiển", 1, 1000005, 10),
                   quote_line("ONG-90", "Ống nhựa D90", 2, 333335, 8), quote_line("CONG", "Công lắp đặt", 1.5, 15, 0)};
    quote.items[0].image_hash = "h1";
    const auto png = test::make_png(320, 240, 0x2E7D32);
    const QuoteMediaLoader loader = [&](std::string_view) -> Result<std::optional<MediaAsset>> {
        return std::optional<MediaAsset>(MediaAsset{"h1", "image/png", 320, 240, png});
    };
    if (hard) quote.customer = long_customer;
    keep(dir / "bao_gia.xlsx", export_quote_xlsx_with_media(settings, quote, loader, dir / "bao_gia.xlsx"));
    if (hard) {
        // Forty lines of 120-character names and codes that wrap in their
        // column: every row as tall as its wrapped name.
        QuoteBundle long_quote = quote;
        long_quote.items.clear();
        for (int i = 0; i < 40; ++i)
            long_quote.items.push_back(quote_line(
                fmt::format("MOTOR-GIAMTOC-TRUCNGANG-7.5KW-{:02}", i),
                fmt::format("Máy bơm ly tâm trục ngang model {} công suất 7.5 kW, kèm tủ điều khiển sao tam giác, "
                            "khởi động mềm, vỏ inox 316L chống ăn mòn",
                            i),
                4.5, 128'150'000, i % 2 ? 8 : 10));
        keep(dir / "bao_gia_dai.xlsx",
             export_quote_xlsx_with_media(settings, long_quote, loader, dir / "bao_gia_dai.xlsx"));
    }

    GoodsReceiptBatchInput grn;
    grn.settings = settings;
    grn.purchase_order.po_code = "PO-20250301-002";
    grn.purchase_order.order_date = "2025-03-01";
    PurchaseOrderItem a;
    a.id = 1;
    a.sku = "VAN-10";
    a.item_name = "Van điện từ DN25";
    a.ordered_qty = 10;
    a.unit_cost = 15;
    a.vat_percent = 10;
    PurchaseOrderItem b = a;
    b.id = 2;
    b.sku = "CB-8";
    b.unit_cost = 875005;
    b.vat_percent = 8;
    grn.items = {a, b};
    GoodsReceipt receipt;
    receipt.lines = {GoodsReceiptLineSnapshot{1, std::nullopt, "", "", "", 1, 0, 0, 0},
                     GoodsReceiptLineSnapshot{2, std::nullopt, "", "", "", 3.5, 0.5, 0, 0}};
    grn.receipts = {receipt, receipt};
    grn.landed_cost = 120000;
    keep(dir / "phieu_nhap.xlsx", export_grn_batch_xlsx(grn, dir / "phieu_nhap.xlsx"));

    // Two lines of 15 đ at 10 %: the VAT of each line is rounded on its own.
    PurchaseOrderDocumentInput po;
    po.settings = settings;
    po.purchase_order.po_code = "PO-20250301-002";
    po.purchase_order.status = "ordered";
    PurchaseOrderItem van;
    van.sku = "VAN-10";
    van.item_name = "Van điện từ DN25";
    van.unit = "Cái";
    van.ordered_qty = 1;
    van.unit_cost = 15;
    van.vat_percent = 10;
    PurchaseOrderItem sensor = van;
    sensor.sku = "CB-8";
    sensor.ordered_qty = 3.5;
    sensor.unit_cost = 875005;
    sensor.vat_percent = 8;
    PurchaseOrderItem second_van = van;
    second_van.sku = "VAN-11";
    po.items = {van, sensor, second_van};
    keep(dir / "don_mua.xlsx", export_purchase_order_xlsx(po, dir / "don_mua.xlsx"));
    // Received 6 and rejected 1 of 7: the billed quantity is a formula.
    po.items[0].ordered_qty = 7;
    po.items[0].received_qty = 6;
    po.items[0].rejected_qty = 1;
    po.items[0].unit_cost = 455555;
    keep(dir / "don_mua_da_nhan.xlsx", export_purchase_order_xlsx(po, dir / "don_mua_da_nhan.xlsx"));
    keep(dir / "nhap_theo_po.xlsx", export_po_lines_goods_receipt_xlsx(po, dir / "nhap_theo_po.xlsx"));

    // One note over two batches: each named with its landed cost.
    GoodsReceiptBatchInput two_batches = grn;
    two_batches.receipts[0].batch_code = "DOT-1";
    two_batches.receipts[1].batch_code = "DOT-2";
    two_batches.document_code = "GRN-PO-20250301-002 (2 đợt)";
    two_batches.batches = {{"DOT-1", 50000}, {"DOT-2", 70000}};
    keep(dir / "phieu_nhap_2_dot.xlsx", export_grn_batch_xlsx(two_batches, dir / "phieu_nhap_2_dot.xlsx"));

    std::vector<db::InventoryMovement> moves(3);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        moves[i].sku = "VAN-10";
        moves[i].item_name = "Van điện từ DN25";
        moves[i].qty_delta = i == 1 ? -2.5 : 4;
        moves[i].stock_after = 4 + static_cast<double>(i);
        moves[i].unit_cost = 1250003;
        moves[i].created_at = "2025-03-0" + std::to_string(i + 1) + "T02:00:00Z";
    }
    keep(dir / "the_kho.xlsx", export_stock_ledger_xlsx(settings, moves, true, "Thẻ kho VAN-10", dir / "the_kho.xlsx"));

    SourcingRequest req;
    req.id = 41;
    req.sku = "PLC-S7";
    req.item_name = "Bộ điều khiển PLC S7-1200";
    req.unit = "Bộ";
    req.requested_qty = 2;
    keep(dir / "rfq.xlsx", export_supplier_rfq_xlsx(settings, "RFQ-2025-03", "Công ty Hùng Phát", "2025-03-15",
                                                    std::vector<SourcingRequest>{req}, dir / "rfq.xlsx"));

    Customer customer;
    customer.id = 12;
    customer.name = "Nguyễn Văn An";
    customer.tax_code = "0101234567";
    if (hard) customer = long_customer;
    ExportCreditSummary summary;
    summary.outstanding_ar = 48800000;
    summary.total_delivered_value = 150000000;
    SalesOrder so;
    so.id = 1;
    so.so_code = "SO-1";
    so.status = "delivered";
    so.total_amount = 150000000;
    so.tot_ord = 3;
    so.tot_del = 3;
    so.paid_amount = 100000000;
    PaymentRecord pay;
    pay.id = 5;
    pay.direction = "ar";
    pay.amount = 100000000;
    PaymentRecord refund = pay;
    refund.id = 6;
    refund.direction = "ar_refund";
    refund.amount = 500000;
    RmaTicket rma;
    rma.so_id = 1;
    rma.credit_note_amount = 1200000;
    rma.status = "completed";
    keep(dir / "doi_chieu.xlsx",
         export_ar_reconciliation_xlsx_full(settings, customer, summary, std::vector<SalesOrder>{so},
                                            std::vector<PaymentRecord>{pay, refund}, std::vector<RmaTicket>{rma},
                                            dir / "doi_chieu.xlsx"));
    // Forty of each over four pages: each table's header is written again
    // inside its lines where a page goes on, and its sums must pass over it.
    {
        std::vector<SalesOrder> many_orders;
        std::vector<PaymentRecord> many_payments;
        std::vector<RmaTicket> many_credits;
        for (int i = 0; i < 40; ++i) {
            SalesOrder o = so;
            o.id = i + 1;
            o.so_code = fmt::format("SO-{}", i + 1);
            many_orders.push_back(o);
            PaymentRecord r = pay;
            r.id = i + 5;
            many_payments.push_back(r);
            RmaTicket t = rma;
            t.so_id = i + 1;
            many_credits.push_back(t);
        }
        keep(dir / "doi_chieu_dai.xlsx",
             export_ar_reconciliation_xlsx_full(settings, customer, summary, many_orders, many_payments, many_credits,
                                                dir / "doi_chieu_dai.xlsx"));
    }

    PaymentRecord voucher = pay;
    voucher.partner_name = hard ? long_customer.company_name : "Công ty CP Minh Long";
    if (hard) voucher.confirmed_by = "Đỗ Thị Thanh Hương - Kế toán trưởng kiêm Thủ quỹ Văn phòng Hồ Chí Minh";
    voucher.payment_date = "2025-03-05";
    // An offset's method is the longest a voucher's method column holds.
    if (hard) voucher.method = "cn_offset";
    // Allocated short of the amount: the rest is a live difference.
    const std::vector<ExportPaymentAllocation> allocations = {{"so", "SO-1", 60000000}, {"so", "SO-3", 33421685}};
    keep(dir / "phieu_thu.xlsx", export_payment_voucher_xlsx_with_allocations(settings, voucher, "", "", allocations,
                                                                              dir / "phieu_thu.xlsx"));

    EinvoiceOrderSelection sel;
    sel.order.so_code = "SO-20250301-004";
    sel.order.subtotal = 1000000;
    sel.order.discount_amount = 100001;
    SalesOrderItem l1;
    l1.id = 1;
    l1.item_name = "Van";
    l1.unit_price = 600005;
    l1.ordered_qty = 1;
    l1.vat_percent = 10;
    SalesOrderItem l2 = l1;
    l2.id = 2;
    l2.item_name = "Cảm biến";
    l2.unit_price = 133333;
    l2.ordered_qty = 3;
    l2.vat_percent = 8;
    sel.items = {l1, l2};
    EinvoiceDeliveryNote note;
    note.note.dn_code = "DN-20250305-001";
    note.note.status = "delivered";
    note.note.delivery_date = "2025-03-05";
    DeliveryNoteItem d1;
    d1.so_item_id = 1;
    d1.delivered_qty = 1;
    DeliveryNoteItem d2;
    d2.so_item_id = 2;
    d2.delivered_qty = 3;
    d2.returned_qty = 0.5;
    note.items = {d1, d2};
    sel.delivery_notes = {note};
    auto einvoice = export_einvoice_workbook(settings, {sel}, dir / "hddt.xlsx");
    EXPECT_TRUE(einvoice) << (einvoice ? "" : einvoice.error().message);
    files.push_back(dir / "hddt.xlsx");

    // The finance reports: sums over money columns and the margin formulas.
    std::vector<PaymentRecord> book = {pay, refund, voucher};
    book[2].id = 7;
    book[2].direction = "expense";
    book[2].amount = 333335;
    if (hard) {
        // The longest method a cash-book row holds.
        book.push_back(pay);
        book.back().id = 8;
        book.back().method = "cn_offset";
    }
    keep(dir / "so_quy.xlsx", write_cash_book_xlsx(settings, book, "2025-03-01", "2025-03-31", dir / "so_quy.xlsx"));
    b2b::CustomerCreditSummary ar;
    ar.customer_name = "Công ty Minh Long";
    ar.outstanding_ar = 48800001;
    ar.overdue_ar = 1200003;
    b2b::SupplierApSummary ap;
    ap.name = "NCC Hùng Phát";
    ap.outstanding_ap = 7000007;
    // Terms written out in words, as suppliers' contracts give them.
    if (hard) ap.payment_terms = "Thanh toán 30 ngày kể từ ngày nhận hóa đơn";
    keep(dir / "tuoi_no.xlsx", write_ar_ap_aging_xlsx(settings, std::vector{ar, ar}, std::vector{ap, ap},
                                                      dir / "tuoi_no.xlsx"));
    b2b::SalesOrderBundle order_bundle{sel.order, std::nullopt, sel.items};
    if (hard) {
        order_bundle.customer = long_customer;
        order_bundle.order.customer_name = long_customer.company_name;
    }
    order_bundle.order.id = 1;
    b2b::DeliveryNoteBundle delivered{note.note, note.items};
    delivered.note.so_id = 1;
    for (auto& i : order_bundle.items) i.line_total = static_cast<std::int64_t>(i.ordered_qty) * i.unit_price;
    keep(dir / "lai_gop.xlsx",
         write_profit_einvoice_xlsx(settings, std::vector{delivered, delivered}, std::vector{order_bundle}, "", "",
                                    dir / "lai_gop.xlsx"));

    // The order as the sales-order workbook prints it, then cancelled with
    // its reason under the void mark.
    keep(dir / "don_ban.xlsx", export_sales_order_xlsx_file(settings, order_bundle, dir / "don_ban.xlsx"));
    // Paid in part with a credit note on it: the balance formula takes the
    // credit row off as the statement does.
    b2b::SalesOrderBundle credited = order_bundle;
    credited.order.paid_amount = 500'000;
    credited.credit_notes = 123'457;
    keep(dir / "don_ban_giam_tru.xlsx",
         export_sales_order_xlsx_file(settings, credited, dir / "don_ban_giam_tru.xlsx"));
    b2b::SalesOrderBundle cancelled = order_bundle;
    cancelled.order.status = "cancelled";
    cancelled.order.note = "[Hủy đơn] Khách đổi ý, mua hàng khác";
    keep(dir / "don_ban_huy.xlsx", export_sales_order_xlsx_file(settings, cancelled, dir / "don_ban_huy.xlsx"));

    // The stock documents: a delivery note and a return voucher, with the
    // customer of the hard case.
    DeliveryNoteSources dn = test::stock_samples::delivery_note_sources();
    dn.settings = settings;
    if (hard) {
        dn.order.customer = long_customer;
        dn.note.note.customer_name = long_customer.company_name;
        dn.note.note.receiver_name = "Nguyễn Văn Nhận - Thủ kho Chi nhánh Khu công nghiệp Tân Tạo, Quận Bình Tân";
    }
    keep(dir / "phieu_giao.xlsx", write_delivery_note_xlsx(build_delivery_note_document(dn), dir / "phieu_giao.xlsx"));
    RmaVoucherSources rv = test::stock_samples::rma_sources("sales_return_defective");
    rv.settings = settings;
    if (hard) {
        rv.customer = long_customer;
        rv.ticket.customer_name = long_customer.company_name;
    }
    keep(dir / "tra_hang.xlsx", write_rma_voucher_xlsx(build_rma_voucher_document(rv, false), dir / "tra_hang.xlsx"));

    keep(dir / "danh_muc.xlsx",
         export_table_xlsx(dir / "danh_muc.xlsx", "DanhMucVatTu", {"Mã SKU", "Tên", "Giá bán", "Tồn tối thiểu"},
                           {{"A1", "Máy bơm", "1250000", "2.5"}, {"B2", "Ống", "12.5", "abc"}},
                           {ExportColumnKind::Text, ExportColumnKind::Text, ExportColumnKind::Integer,
                            ExportColumnKind::Quantity}));
    keep(dir / "mau_bom.xlsx", write_bom_template_workbook(dir / "mau_bom.xlsx", settings, "2025-03-07"));
    return files;
}

TEST(ExcelLibreOffice, EveryWorkbookOpensAndRecalculatesToTheStoredValues) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    ZAREM_REQUIRE_TOOL(!soffice.isEmpty(), "LibreOffice (soffice) is not installed");
    test::TestClock clock;
    test::TempDataDir home;
    test::ScratchDir scratch;
    const char* samples_env = std::getenv("ZAREM_WORKBOOK_SAMPLES_DIR");
    const fs::path root = samples_env && *samples_env ? fs::path(samples_env) : scratch.path() / "books";
    std::size_t compared = 0, merged_read = 0;
    for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "long company lines" : "plain samples");
    const fs::path dir = hard ? root / "kho" : root;
    fs::create_directories(dir);
    const auto files = write_samples(dir, hard);

    // A private profile that recalculates every formula on load.
    const fs::path profile = scratch.path() / "lo_profile";
    fs::create_directories(profile / "user");
    std::ofstream(profile / "user" / "registrymodifications.xcu")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"OOXMLRecalcMode\" "
           "oor:op=\"fuse\"><value>0</value></prop></item>\n</oor:items>\n";

    QStringList inputs;
    for (const auto& f : files) inputs << QString::fromStdString(f.string());
    const fs::path pdf_dir = dir, csv_dir = scratch.path() / (hard ? "csv_kho" : "csv");
    fs::create_directories(csv_dir);
    ASSERT_TRUE(run_soffice(soffice, profile,
                            QStringList{"--convert-to", "pdf", "--outdir", QString::fromStdString(pdf_dir.string())} +
                                inputs,
                            home.root()));
    ASSERT_TRUE(run_soffice(soffice, profile,
                            QStringList{"--convert-to",
                                        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                                        "--outdir", QString::fromStdString(csv_dir.string())} +
                                inputs,
                            home.root()));

    for (const auto& file : files) {
        const fs::path pdf = pdf_dir / (file.stem().string() + ".pdf");
        std::ifstream in(pdf, std::ios::binary);
        char magic[5] = {};
        in.read(magic, 4);
        EXPECT_EQ(std::string(magic), "%PDF") << pdf;

        const auto book = test::read_xlsx_book(file);
        // Every text cell (the header lines, titles, party lines, notes,
        // signers, table texts) is printed whole: a line the print edge or
        // its row height cut off loses its last words.
        const std::string printed = collapsed_words(
            [&] {
                auto out = pdf::run_process({"pdftotext", {"-raw", pdf.string(), "-"}, {}, std::chrono::seconds(60)});
                return out ? out->std_out : std::string();
            }());
        // A text may also stand inside another one (a signer's name in the
        // references line): it must print as often as the cells hold it.
        const auto count_in = [](const std::string& hay, const std::string& needle) {
            std::size_t n = 0;
            for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
            return n;
        };
        for (const auto& sheet : book.sheets) {
            // The printed width: the widest merged line (the title's); the
            // helper columns to its right are left off the page on purpose.
            std::size_t printed_cols = 0;
            for (const auto& m : sheet.merges)
                printed_cols = std::max(printed_cols, ref_to_index(m.substr(m.find(':') + 1)).second + 1);
            for (const auto& [range, cell] : sheet.cells) {
                if (!cell.formula.empty() || cell.type == "" || cell.value.empty()) continue;
                if (printed_cols > 0 && ref_to_index(range).second >= printed_cols) continue;
                const std::string want = collapsed_words(cell.value);
                std::size_t held = 0;
                for (const auto& other : book.sheets)
                    for (const auto& [ref, c] : other.cells)
                        if (c.formula.empty() && c.type != "") held += count_in(collapsed_words(c.value), want);
                EXPECT_GE(count_in(printed, want), held)
                    << file.filename() << " " << sheet.name << "!" << range << " prints cut: " << want;
                ++merged_read;
            }
        }

        for (const auto& sheet : book.sheets) {
            const fs::path csv = csv_dir / (file.stem().string() + "-" + sheet.name + ".csv");
            ASSERT_TRUE(fs::exists(csv)) << csv;
            const auto grid = read_csv_grid(csv);
            for (const auto& [ref, cell] : sheet.cells) {
                if (cell.formula.empty()) continue;
                const auto [r, c] = ref_to_index(ref);
                ASSERT_LT(r, grid.size()) << file << " " << ref;
                ASSERT_LT(c, grid[r].size()) << file << " " << ref;
                // A percent cell comes out with its sign ("100%").
                const std::string& shown = grid[r][c];
                const bool percent = !shown.empty() && shown.back() == '%';
                const double recalculated = std::stod(shown) / (percent ? 100.0 : 1.0);
                EXPECT_NEAR(recalculated, cell.number(), 1e-9 * std::max(1.0, std::fabs(recalculated)))
                    << file.filename() << " " << sheet.name << "!" << ref << " " << cell.formula;
                ++compared;
            }
        }
    }
    }
    EXPECT_GE(compared, 100u);
    EXPECT_GE(merged_read, 200u);
}

// Every text cell of every workbook, as a spreadsheet prints it, measured
// the way the writers measure their own texts (xlsx_wrapped_line_count, in
// characters of the 11-point font): a text that does not wrap fits its
// cell, or its merged cells, or runs on into empty cells to its right; a
// text that wraps has a row tall enough for its lines, or a row left to
// its automatic height. A signer's name once clipped inside its cell, a
// quotation's "Kính gửi:" line ran past the table, and a wrapped item name
// lost its first line above the row's top.
struct CellCut {
    std::string where, text, why;
};

std::vector<CellCut> cells_cut_in_their_cells(const test::XlsxBook& book) {
    std::vector<CellCut> cuts;
    for (const auto& sheet : book.sheets) {
        struct Span {
            std::size_t r0, c0, r1, c1;
        };
        std::map<std::pair<std::size_t, std::size_t>, Span> spans;  // by top-left (row, col), zero-based
        std::set<std::pair<std::size_t, std::size_t>> covered;
        for (const auto& m : sheet.merges) {
            const auto colon = m.find(':');
            const auto [r0, c0] = ref_to_index(m.substr(0, colon));
            const auto [r1, c1] = ref_to_index(m.substr(colon + 1));
            spans[{r0, c0}] = {r0, c0, r1, c1};
            for (std::size_t r = r0; r <= r1; ++r)
                for (std::size_t c = c0; c <= c1; ++c)
                    if (r != r0 || c != c0) covered.insert({r, c});
        }
        const auto width_of = [&](std::size_t c) {
            if (sheet.hidden_cols.count(static_cast<std::uint32_t>(c + 1))) return 0.0;
            auto it = sheet.col_widths.find(static_cast<std::uint32_t>(c + 1));
            return it == sheet.col_widths.end() ? 8.43 : it->second;
        };
        const auto cell_at = [&](std::size_t r, std::size_t c) {
            return sheet.at(excel::xlsx_cell_name(static_cast<std::uint32_t>(r), static_cast<std::uint16_t>(c)));
        };
        std::size_t last_col = 0;
        for (const auto& [ref, cell] : sheet.cells) last_col = std::max(last_col, ref_to_index(ref).second);
        for (const auto& [ref, cell] : sheet.cells) {
            const bool text = cell.type == "s" || cell.type == "str" || cell.type == "inlineStr";
            if (!text || !cell.formula.empty() || trim_text(cell.value).empty()) continue;
            const auto [r, c] = ref_to_index(ref);
            if (covered.count({r, c}) || width_of(c) == 0.0) continue;
            const auto& style = book.style_of(sheet, ref);
            const auto span_it = spans.find({r, c});
            const Span span = span_it == spans.end() ? Span{r, c, r, c} : span_it->second;
            // The width in characters of the 11-point font the measure counts.
            const double scale = 11.0 / std::max(style.size, 1.0) * (style.bold ? 0.9 : 1.0);
            double width = 0;
            for (std::size_t k = span.c0; k <= span.c1; ++k) width += width_of(k);
            const std::string where = sheet.name + "!" + ref;
            if (!style.wrap) {
                // A lone cell aligned left runs on over empty cells.
                if (span_it == spans.end() && (style.horizontal.empty() || style.horizontal == "left"))
                    for (std::size_t k = c + 1; k <= last_col; ++k) {
                        if (covered.count({r, k}) || spans.count({r, k}) || !cell_at(r, k).value.empty()) break;
                        width += width_of(k);
                    }
                if (excel::xlsx_wrapped_line_count(cell.value, width * scale) > 1)
                    cuts.push_back({where, cell.value, "wider than its cell and does not wrap"});
                continue;
            }
            // A single row without a height of its own grows to its text.
            bool fixed = span.r1 > span.r0;
            double height = 0;
            for (std::size_t k = span.r0; k <= span.r1; ++k) {
                const auto h = sheet.height(static_cast<std::uint32_t>(k + 1));
                fixed = fixed || h.has_value();
                height += h.value_or(15.0);
            }
            if (!fixed) continue;
            const std::size_t lines = excel::xlsx_wrapped_line_count(cell.value, width * scale);
            const double needed = static_cast<double>(lines) * style.size * 1.15;
            if (height + 0.5 < needed)
                cuts.push_back({where, cell.value,
                                fmt::format("{} lines need {:.0f} pt, its row has {:.0f}", lines, needed, height)});
        }
    }
    return cuts;
}

// The sheets the program writes, read from its writers: every
// `add_sheet("Name")`, a sheet named by a constant of the writers, and the
// list export's sheet, which takes the name of the list. A call the check
// cannot read fails it.
std::set<std::string> sheets_the_program_writes() {
    static const std::regex call_re(R"re(add_sheet\(([^)]*)\))re");
    static const std::regex literal_re(R"re(^"([^"]+)"$)re");
    std::map<std::string, std::string> constants;
    std::vector<std::pair<fs::path, std::string>> calls;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZAREM_SOURCE_DIR) / "src")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        static const std::regex constant_re(R"re(constexpr const char\*\s+(k\w+)\s*=\s*"([^"]+)")re");
        for (std::sregex_iterator it(text.begin(), text.end(), constant_re), end; it != end; ++it)
            constants[(*it)[1].str()] = (*it)[2].str();
        const auto file = entry.path().filename();
        if (file == "xlsx_workbook.cpp" || file == "xlsx_workbook.h") continue;  // the definition itself
        for (std::sregex_iterator it(text.begin(), text.end(), call_re), end; it != end; ++it)
            calls.emplace_back(entry.path(), trim_text((*it)[1].str()));
    }
    std::set<std::string> names;
    std::smatch m;
    for (const auto& [file, arg] : calls) {
        if (std::regex_match(arg, m, literal_re))
            names.insert(m[1].str());
        else if (constants.count(arg))
            names.insert(constants.at(arg));
        else if (file.filename() == "excel_table_export.cpp" && arg == "sheet_name")
            names.insert("DanhMucVatTu");  // the sample's list
        else
            ADD_FAILURE() << file.filename().string() << ": add_sheet(" << arg << ") names no sheet the check can read";
    }
    return names;
}

TEST(ExcelPrintedCells, EverySheetPrintsWholeAtAReadableScale) {
    test::ScratchDir scratch;
    std::set<std::string> sampled;
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "long company lines" : "plain samples");
        const fs::path dir = scratch.path() / (hard ? "kho" : "thuong");
        fs::create_directories(dir);
        for (const auto& file : write_samples(dir, hard)) {
            const auto book = test::read_xlsx_book(file);
            for (const auto& cut : cells_cut_in_their_cells(book))
                ADD_FAILURE() << file.filename().string() << " " << cut.where << " prints cut (" << cut.why
                              << "): " << cut.text;
            for (const auto& sheet : book.sheets) {
                sampled.insert(sheet.name);
                const std::string where = file.filename().string() + " " + sheet.name;
                // A4, as wide as one page (or, for a sheet wider than one
                // page can print readably, as many pages wide as it needs)
                // and as many pages tall as its rows take: a sheet squeezed
                // onto one page prints too small to read.
                EXPECT_EQ(sheet.paper_size, "9") << where;
                EXPECT_TRUE(sheet.fit_to_page) << where;
                EXPECT_EQ(sheet.fit_to_height, "0") << where << ": fitted to a number of pages tall";
                // Fitted to its width, the sheet prints at no less than 60 %:
                // a wide sheet upright once printed its 11-point text at 5.
                // A column of w characters takes 7w + 5 pixels; the margins
                // take 0.4 inch a side.
                std::size_t last_col = 0;
                for (const auto& [ref, cell] : sheet.cells) last_col = std::max(last_col, ref_to_index(ref).second);
                for (const auto& m : sheet.merges)
                    last_col = std::max(last_col, ref_to_index(m.substr(m.find(':') + 1)).second);
                double width_pt = 0;
                for (std::size_t c = 0; c <= last_col; ++c) {
                    const auto col = static_cast<std::uint32_t>(c + 1);
                    if (sheet.hidden_cols.count(col)) continue;
                    const auto w = sheet.col_widths.count(col) ? sheet.col_widths.at(col) : 8.43;
                    width_pt += (7.0 * w + 5.0) * 0.75;
                }
                const double page_pt = (sheet.orientation == "landscape" ? 841.89 : 595.28) - 2 * 0.4 * 72;
                const double pages_wide = sheet.fit_to_width.empty() ? 1.0 : std::stod(sheet.fit_to_width);
                EXPECT_GE(page_pt * pages_wide / width_pt, 0.6)
                    << where << ": prints at " << static_cast<int>(100 * page_pt * pages_wide / width_pt) << " %";
                // A table whose head is frozen repeats it on every printed page.
                if (!sheet.pane_top_left.empty())
                    EXPECT_FALSE(sheet.print_titles.empty()) << where << ": the table head is not repeated";
            }
        }
    }
    for (const auto& name : sheets_the_program_writes())
        EXPECT_TRUE(sampled.count(name)) << name << ": no sample workbook has this sheet";
}

// A private LibreOffice profile that recalculates every formula on load.
fs::path recalculating_profile(const fs::path& root) {
    const fs::path profile = root / "lo_profile";
    fs::create_directories(profile / "user");
    std::ofstream(profile / "user" / "registrymodifications.xcu")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"OOXMLRecalcMode\" "
           "oor:op=\"fuse\"><value>0</value></prop></item>\n</oor:items>\n";
    return profile;
}

// The recalculated value beside the first cell of column A that reads `label`.
std::optional<double> recalculated_beside(const std::vector<std::vector<std::string>>& grid, std::string_view label,
                                          std::size_t value_col) {
    for (const auto& row : grid) {
        if (row.empty() || row[0] != label || row.size() <= value_col) continue;
        std::string shown = row[value_col];
        std::erase(shown, ',');
        return std::stod(shown);
    }
    return std::nullopt;
}

// The decoded QR codes of a PDF, page by page at 300 dpi.
std::string decoded_pdf_qr(const fs::path& pdf, const fs::path& scratch) {
    const fs::path prefix = scratch / (pdf.stem().string() + "_page");
    auto pages = pdf::run_process({"pdftoppm", {"-png", "-r", "300", pdf.string(), prefix.string()}, {},
                                   std::chrono::seconds(60)});
    if (!pages || pages->exit_code != 0) return {};
    std::string found;
    for (const auto& e : fs::directory_iterator(scratch)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix.filename().string(), 0) != 0 || e.path().extension() != ".png") continue;
        auto read = pdf::run_process({"zbarimg", {"--raw", "-q", e.path().string()}, {}, std::chrono::seconds(20)});
        if (read && !trim_text(read->std_out).empty()) found += trim_text(read->std_out);
    }
    return found;
}

// One total per document: over line sets built so that a VAT rounded per
// rate and a VAT rounded per line part by a đồng or more, the stored row
// (the money rule that writes it), the PDF's payload and the workbook after
// LibreOffice recalculated it give the same figure, and the workbook's QR
// asks for it under the PDF's transfer text.
// A 30-line quotation whose SKUs wrap in their column, printed by a real
// spreadsheet program: no word prints over another (the rows whose only
// long text was the SKU once kept the default height, and the codes of one
// line printed over those of the next).
TEST(ExcelLibreOffice, WrappedCodesNeverPrintOverTheNextRow) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    ZAREM_REQUIRE_TOOL(!soffice.isEmpty(), "LibreOffice (soffice) is not installed");
    ZAREM_REQUIRE_TOOL(!QStandardPaths::findExecutable("pdftotext").isEmpty(), "pdftotext is not installed");
    test::TestClock clock;
    test::TempDataDir home;
    test::ScratchDir scratch;
    const char* samples_env = std::getenv("ZAREM_WORKBOOK_SAMPLES_DIR");
    const fs::path dir = samples_env && *samples_env ? fs::path(samples_env) : scratch.path() / "books";
    fs::create_directories(dir);
    const std::string codes[] = {"HDD-SURV-8TB-SATA-7200/256MB", "SFP-10G-SR-MM-850NM-300M", "BOM-01",
                                 "CAMERA-IP-4MP-DOME-IR30M-POE", "UPS-ONLINE-3KVA-RACK-2U-LCD"};
    QuoteBundle quote;
    quote.quote.quote_code = "BG-20250307-030";
    quote.quote.issue_date = "2025-03-07";
    quote.quote.valid_until = "2025-03-22";
    for (int i = 0; i < 30; ++i)
        quote.items.push_back(quote_line(codes[i % 5],
                                         i < 10 ? "Thiết bị lưu trữ giám sát chuyên dụng cho hệ thống camera 24/7"
                                                : "Ổ cứng",
                                         1, 1'000'000, 10));
    const fs::path book = dir / "bao_gia_30_dong.xlsx";
    ASSERT_TRUE(export_quote_xlsx_with_media(test::company_with_bank(), quote, nullptr, book));
    const fs::path profile = scratch.path() / "lo_profile";
    fs::create_directories(profile / "user");
    ASSERT_TRUE(run_soffice(soffice, profile,
                            QStringList{"--convert-to", "pdf", "--outdir", QString::fromStdString(dir.string()),
                                        QString::fromStdString(book.string())},
                            home.root()));
    const fs::path pdf = dir / "bao_gia_30_dong.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    QProcess p;
    p.start("pdftotext", {"-bbox", QString::fromStdString(pdf.string()), "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string out = p.readAllStandardOutput().toStdString();
    struct Box {
        double x0, y0, x1, y1;
        std::string text;
    };
    std::vector<std::vector<Box>> pages;
    static const std::regex page_re(R"re(<page width)re");
    static const std::regex word_re(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::istringstream lines(out);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, page_re))
            pages.emplace_back();
        else if (!pages.empty() && std::regex_search(line, m, word_re))
            pages.back().push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
    }
    ASSERT_FALSE(pages.empty());
    int codes_seen = 0;
    for (std::size_t pg = 0; pg < pages.size(); ++pg) {
        const auto& words = pages[pg];
        for (const auto& w : words)
            if (w.text.find("SATA") != std::string::npos || w.text.find("850NM") != std::string::npos) ++codes_seen;
        for (std::size_t i = 0; i < words.size(); ++i)
            for (std::size_t j = i + 1; j < words.size(); ++j) {
                const Box& a = words[i];
                const Box& b = words[j];
                const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
                const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                EXPECT_FALSE(w > 1.0 && h > 1.0) << "page " << pg + 1 << ": \"" << a.text << "\" and \"" << b.text
                                                 << "\" overlap";
            }
    }
    EXPECT_GE(codes_seen, 12) << "the codes are not printed";
}

TEST(ExcelLibreOffice, QuotationAndOrderGiveTheStoredTotalToTheDong) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    ZAREM_REQUIRE_TOOL(!soffice.isEmpty(), "LibreOffice (soffice) is not installed");
    ZAREM_REQUIRE_TOOL(!QStandardPaths::findExecutable("zbarimg").isEmpty(), "zbarimg is not installed");
    test::TestClock clock;
    test::TempDataDir home;
    test::ScratchDir scratch;
    CompanySettings settings = test::company_with_bank();
    settings.quote_qr_include_amount = true;

    struct Case {
        std::string name;
        std::vector<QuoteItem> lines;
        bool discount_is_amount;
        std::int64_t discount;
    };
    std::vector<QuoteItem> big;
    for (int i = 0; i < 25; ++i)
        big.push_back(quote_line(fmt::format("SKU-{:02}", i), "Máy bơm ly tâm", 2, 28'150'003, i % 3 == 0 ? 8 : 10));
    const std::vector<Case> cases = {
        {"bao_gia_vat_2_muc", {quote_line("A", "Bơm", 1, 1000005, 10), quote_line("B", "Bơm chìm", 1, 1000005, 10),
                               quote_line("C", "Tủ", 1, 1000005, 10), quote_line("D", "Ống", 2, 333335, 8),
                               quote_line("E", "Công", 1.5, 15, 0)},
         false, 7},
        {"bao_gia_25_dong", big, false, 3},
        {"bao_gia_ck_tien", {quote_line("A", "Van", 1, 1000005, 10), quote_line("B", "Van", 1, 1000005, 10),
                             quote_line("C", "Van", 1, 1000005, 10), quote_line("D", "Ống", 2, 333335, 8)},
         true, 333333},
        {"bao_gia_7_dong_le", std::vector<QuoteItem>(7, quote_line("X", "Phụ kiện", 1, 15, 10)), false, 0},
        {"bao_gia_sl_le", {quote_line("A", "Cáp", 0.333, 1000001, 5), quote_line("B", "Cáp", 1.5, 15, 10),
                           quote_line("C", "Cáp", 3, 33333, 8)},
         true, 1},
    };

    struct Written {
        const Case* c;
        std::int64_t stored;
        std::string pdf_total;
        std::string transfer_text;
        fs::path quote_book, order_book;
        std::string order_pdf_total;
    };
    std::vector<Written> written;
    QStringList inputs;
    const fs::path dir = scratch.path() / "books";
    fs::create_directories(dir);
    for (const auto& c : cases) {
        QuoteBundle quote;
        quote.quote.quote_code = "BG-20261215-017";
        quote.quote.version = 3;
        quote.quote.issue_date = "2026-12-15";
        quote.quote.discount_is_amount = c.discount_is_amount;
        quote.quote.discount_value = c.discount;
        quote.items = c.lines;
        const QuoteTotals stored = compute_quote_totals(quote.items, c.discount_is_amount, c.discount);

        Written w{&c, stored.grand_total, {}, {}, dir / (c.name + ".xlsx"), dir / (c.name + "_don.xlsx"), {}};
        w.pdf_total = pdf::build_quote_pdf_payload(settings, quote, "", {}, pdf::PdfBank{}).total_amount_fmt;
        w.transfer_text = pdf::quote_bank_request(settings, quote).transfer_text;
        EXPECT_TRUE(export_quote_xlsx_with_media(settings, quote, nullptr, w.quote_book)) << c.name;

        // The order the quotation became: the stored figures of the
        // conversion, each line holding its discounted total.
        const b2b::SalesOrderBundle order = test::order_converted_from(quote, stored, "SO-20261215-004");
        w.order_pdf_total = build_sales_order_pdf_payload(settings, order, "", pdf::PdfBank{}).total_amount_fmt;
        EXPECT_TRUE(export_sales_order_xlsx_file(settings, order, w.order_book)) << c.name;
        inputs << QString::fromStdString(w.quote_book.string()) << QString::fromStdString(w.order_book.string());
        written.push_back(std::move(w));
    }

    const fs::path profile = recalculating_profile(scratch.path());
    const fs::path csv_dir = scratch.path() / "csv";
    fs::create_directories(csv_dir);
    ASSERT_TRUE(run_soffice(soffice, profile,
                            QStringList{"--convert-to",
                                        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                                        "--outdir", QString::fromStdString(csv_dir.string())} +
                                inputs,
                            home.root()));
    // The quotations as printed, for their QR codes.
    const fs::path printed = scratch.path() / "printed";
    fs::create_directories(printed);
    QStringList quotes;
    for (const auto& w : written) quotes << QString::fromStdString(w.quote_book.string());
    ASSERT_TRUE(run_soffice(soffice, profile,
                            QStringList{"--convert-to", "pdf", "--outdir", QString::fromStdString(printed.string())} +
                                quotes,
                            home.root()));

    for (const auto& w : written) {
        SCOPED_TRACE(w.c->name);
        const std::string stored_text = format_thousands_dot(w.stored);
        EXPECT_EQ(w.pdf_total, stored_text) << "quotation PDF";
        EXPECT_EQ(w.order_pdf_total, stored_text) << "order PDF";

        const auto quote_grid = read_csv_grid(csv_dir / (w.quote_book.stem().string() + "-RovUda.csv"));
        const auto quote_total = recalculated_beside(quote_grid, "TỔNG CỘNG:", 6);
        ASSERT_TRUE(quote_total);
        EXPECT_EQ(static_cast<std::int64_t>(*quote_total), w.stored) << "quotation workbook after recalculation";

        const fs::path order_csv = csv_dir / (w.order_book.stem().string() + ".csv");
        std::vector<std::vector<std::string>> order_grid;
        for (const auto& e : fs::directory_iterator(csv_dir))
            if (e.path().filename().string().rfind(w.order_book.stem().string() + "-", 0) == 0)
                order_grid = read_csv_grid(e.path());
        const auto order_total = recalculated_beside(order_grid, "TỔNG GIÁ TRỊ ĐƠN HÀNG:", 7);
        ASSERT_TRUE(order_total);
        EXPECT_EQ(static_cast<std::int64_t>(*order_total), w.stored) << "order workbook after recalculation";

        // The workbook's QR: the PDF's transfer text and the one total.
        EXPECT_EQ(w.transfer_text, "BG-20261215-017.3");
        const auto expected = build_vietqr_payload(settings.bank_bin, settings.bank_account_no, true, w.stored,
                                                   w.transfer_text);
        ASSERT_TRUE(expected);
        EXPECT_EQ(decoded_pdf_qr(printed / (w.quote_book.stem().string() + ".pdf"), printed), *expected);
    }
}

// A cancelled order with a deposit asked and part of it paid: after
// LibreOffice recalculated the sheet, "Còn lại phải thanh toán" still reads
// 0 and no row asks for the deposit; the open order's balance is the total
// less what was paid.
TEST(ExcelLibreOffice, CancelledOrderOwesNothingAfterRecalculation) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    ZAREM_REQUIRE_TOOL(!soffice.isEmpty(), "LibreOffice (soffice) is not installed");
    test::TestClock clock;
    test::TempDataDir home;
    test::ScratchDir scratch;
    struct Case {
        std::string name, status;
        bool open;
    };
    const std::vector<Case> cases = {{"don_huy", " Cancelled ", false}, {"don_mo", "confirmed", true}};
    const fs::path dir = scratch.path() / "books";
    fs::create_directories(dir);
    QStringList inputs;
    std::int64_t total = 0;
    for (const auto& c : cases) {
        b2b::SalesOrderBundle order;
        order.order.id = 1;
        order.order.so_code = "SO-20261215-004";
        order.order.status = c.status;
        order.order.deposit_status = "partial";
        order.order.deposit_required = 50'000'000;
        order.order.deposit_paid = 20'000'000;
        order.order.paid_amount = 20'000'000;
        // Enough lines for two printed pages.
        for (int i = 0; i < 80; ++i) {
            SalesOrderItem it;
            it.id = i + 1;
            it.sku = fmt::format("SKU-{}", i);
            it.item_name = "Máy bơm ly tâm";
            it.ordered_qty = 2;
            it.unit_price = 28'150'003;
            it.vat_percent = i == 0 ? 8 : 10;
            it.line_total = 56'300'006;
            order.order.subtotal += it.line_total;
            order.items.push_back(it);
        }
        const SoDocumentFigures f = compute_so_document_figures(order.order, order.items);
        order.order.vat_amount = f.vat;
        order.order.total_amount = f.vat + f.subtotal;
        total = order.order.total_amount;
        const fs::path book = dir / (c.name + ".xlsx");
        ASSERT_TRUE(export_sales_order_xlsx_file(test::company_with_bank(), order, book)) << c.name;
        inputs << QString::fromStdString(book.string());
    }
    const fs::path profile = recalculating_profile(scratch.path());
    const fs::path csv_dir = scratch.path() / "csv";
    fs::create_directories(csv_dir);
    ASSERT_TRUE(run_soffice(soffice, profile,
                            QStringList{"--convert-to",
                                        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                                        "--outdir", QString::fromStdString(csv_dir.string())} +
                                inputs,
                            home.root()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> grid;
        for (const auto& e : fs::directory_iterator(csv_dir))
            if (e.path().filename().string().rfind(c.name + "-", 0) == 0) grid = read_csv_grid(e.path());
        ASSERT_FALSE(grid.empty());
        const auto balance = recalculated_beside(grid, "Còn lại phải thanh toán:", 7);
        ASSERT_TRUE(balance);
        EXPECT_EQ(static_cast<std::int64_t>(*balance), c.open ? total - 20'000'000 : 0);
        EXPECT_EQ(recalculated_beside(grid, "Đã thanh toán:", 7), 20'000'000.0);
        EXPECT_EQ(recalculated_beside(grid, "Yêu cầu đặt cọc:", 7).has_value(), c.open);
    }

    // Printed, every page of the cancelled order carries the void mark at its
    // head; the open order's pages carry none.
    const fs::path pdf_dir = scratch.path() / "pdf";
    fs::create_directories(pdf_dir);
    ASSERT_TRUE(run_soffice(soffice, profile,
                            QStringList{"--convert-to", "pdf", "--outdir", QString::fromStdString(pdf_dir.string())} +
                                inputs,
                            home.root()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = pdf_dir / (c.name + ".pdf");
        auto info = pdf::run_process({"pdfinfo", {pdf.string()}, {}, std::chrono::seconds(30)});
        ASSERT_TRUE(info && info->exit_code == 0);
        const auto at = info->std_out.find("Pages:");
        ASSERT_NE(at, std::string::npos);
        const int pages = std::stoi(info->std_out.substr(at + 6));
        ASSERT_GE(pages, 2);
        for (int page = 1; page <= pages; ++page) {
            const std::string n = std::to_string(page);
            auto text = pdf::run_process({"pdftotext", {"-f", n, "-l", n, pdf.string(), "-"}, {}, std::chrono::seconds(30)});
            ASSERT_TRUE(text);
            EXPECT_EQ(text->std_out.find("CHỨNG TỪ ĐÃ HỦY (VOID)") != std::string::npos, !c.open)
                << "trang " << page << ":\n" << text->std_out;
        }
    }
}

// A copy of the package with one stored number of the first sheet changed,
// as a user typing into the cell leaves it: the formulas keep their cached
// values until the spreadsheet recalculates them.
bool copy_with_number(const fs::path& from, const fs::path& to, const std::string& ref, double value) {
    unzFile in = unzOpen64(from.string().c_str());
    if (!in) return false;
    zipFile out = zipOpen64(to.string().c_str(), APPEND_STATUS_CREATE);
    if (!out) {
        unzClose(in);
        return false;
    }
    bool ok = true, changed = false;
    for (int step = unzGoToFirstFile(in); ok && step == UNZ_OK; step = unzGoToNextFile(in)) {
        char name[512];
        unz_file_info64 info;
        ok = unzGetCurrentFileInfo64(in, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
             unzOpenCurrentFile(in) == UNZ_OK;
        if (!ok) break;
        std::string bytes(static_cast<std::size_t>(info.uncompressed_size), '\0');
        ok = unzReadCurrentFile(in, bytes.data(), static_cast<unsigned>(bytes.size())) ==
             static_cast<int>(bytes.size());
        unzCloseCurrentFile(in);
        if (std::string(name) == "xl/worksheets/sheet1.xml") {
            const std::regex cell("(<c r=\"" + ref + "\"[^>]*>)<v>[^<]*</v>");
            const std::string edited = std::regex_replace(bytes, cell, fmt::format("$1<v>{}</v>", value));
            changed = edited != bytes;
            bytes = edited;
        }
        zip_fileinfo zi{};
        ok = ok && zipOpenNewFileInZip64(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
             zipWriteInFileInZip(out, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
             zipCloseFileInZip(out) == ZIP_OK;
    }
    zipClose(out, nullptr);
    unzClose(in);
    return ok && changed;
}

// The rows of the recalculated sheet whose column A reads `label`: the rate
// and the amount beside it.
std::vector<std::pair<double, double>> recalculated_rows(const std::vector<std::vector<std::string>>& grid,
                                                         std::string_view label, std::size_t rate_col,
                                                         std::size_t amount_col) {
    std::vector<std::pair<double, double>> out;
    for (const auto& row : grid) {
        if (row.empty() || row[0] != label || row.size() <= std::max(rate_col, amount_col)) continue;
        std::string rate = row[rate_col], amount = row[amount_col];
        std::erase(rate, '%');
        std::erase(amount, ',');
        out.emplace_back(std::stod(rate), std::stod(amount));
    }
    return out;
}

// A quantity typed into the saved workbook: after LibreOffice recalculated
// it, the discount shares, the VAT of every rate and the total are what the
// money rules of the stored document give for the edited lines, to the đồng.
TEST(ExcelLibreOffice, EditedQuantityMovesTheVatRowsWithIt) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    ZAREM_REQUIRE_TOOL(!soffice.isEmpty(), "LibreOffice (soffice) is not installed");
    test::TestClock clock;
    test::TempDataDir home;
    test::ScratchDir scratch;
    const CompanySettings settings = test::company_with_bank();
    const fs::path dir = scratch.path() / "books";
    fs::create_directories(dir);

    struct Case {
        std::string name;
        std::string edited_ref;
        double new_value;
        std::string vat_label, total_label;
        std::size_t rate_col, amount_col;
        std::vector<std::pair<double, double>> expected_rows;
        std::int64_t expected_total;
    };
    std::vector<Case> cases;

    // The quotation: a 7 % discount over lines at 10, 8 and 0 %; the first
    // line's quantity goes from 1 to 3.
    QuoteBundle quote;
    quote.quote.quote_code = "BG-1";
    quote.quote.discount_value = 7;
    quote.items = {quote_line("A", "Bơm", 1, 1000005, 10), quote_line("B", "Bơm chìm", 1, 1000005, 10),
                   quote_line("C", "Ống", 2, 333335, 8), quote_line("D", "Công", 1.5, 15, 0)};
    ASSERT_TRUE(export_quote_xlsx_with_media(settings, quote, nullptr, dir / "bao_gia_goc.xlsx"));
    {
        auto edited = quote.items;
        edited[0].quantity = 3;
        const QuoteTotals t = compute_quote_totals(edited, false, 7);
        Case c{"bao_gia", "E11", 3, "Thuế VAT:", "TỔNG CỘNG:", 7, 6, {}, t.grand_total};
        for (const auto& [rate, vat] : t.vat_lines) c.expected_rows.emplace_back(rate, static_cast<double>(vat));
        cases.push_back(c);
    }

    // The order it became: the discount an amount; the second line's
    // quantity goes from 1 to 4.
    {
        const QuoteTotals stored = compute_quote_totals(quote.items, false, 7);
        const b2b::SalesOrderBundle order = test::order_converted_from(quote, stored, "SO-1");
        ASSERT_TRUE(export_sales_order_xlsx_file(settings, order, dir / "don_ban_goc.xlsx"));
        auto edited = quote.items;
        edited[1].quantity = 4;
        const QuoteTotals t = compute_quote_totals(edited, true, stored.discount_amount);
        Case c{"don_ban", "E12", 4, "Thuế GTGT (VAT):", "TỔNG GIÁ TRỊ ĐƠN HÀNG:", 6, 7, {}, t.grand_total};
        for (const auto& [rate, vat] : t.vat_lines) c.expected_rows.emplace_back(rate, static_cast<double>(vat));
        cases.push_back(c);
    }

    // A purchase order received 6 and rejected 1 of 7: ordered raised to 9,
    // the line is billed for 8.
    {
        PurchaseOrderDocumentInput po;
        po.settings = settings;
        po.purchase_order.po_code = "PO-1";
        po.purchase_order.status = "partially_received";
        PurchaseOrderItem van;
        van.sku = "VAN";
        van.item_name = "Van";
        van.unit = "Cái";
        van.ordered_qty = 7;
        van.received_qty = 6;
        van.rejected_qty = 1;
        van.unit_cost = 455555;
        van.vat_percent = 10;
        PurchaseOrderItem cb = van;
        cb.sku = "CB";
        cb.ordered_qty = 3.5;
        cb.received_qty = 0;
        cb.rejected_qty = 0;
        cb.unit_cost = 875005;
        cb.vat_percent = 8;
        po.items = {van, cb};
        ASSERT_TRUE(export_purchase_order_xlsx(po, dir / "don_mua_goc.xlsx"));
        auto edited = po.items;
        edited[0].ordered_qty = 9;
        const PoDocumentTotals t = value_purchase_order_document(po.purchase_order, edited);
        Case c{"don_mua", "E11", 9, "Thuế GTGT đầu vào (VAT):", "TỔNG GIÁ TRỊ PO:", 9, 10, {}, t.grand_total};
        for (const auto& [rate, vat] : t.vat_groups) c.expected_rows.emplace_back(rate, static_cast<double>(vat));
        cases.push_back(c);
    }

    QStringList inputs;
    for (const auto& c : cases) {
        const fs::path edited = dir / (c.name + ".xlsx");
        ASSERT_TRUE(copy_with_number(dir / (c.name + "_goc.xlsx"), edited, c.edited_ref, c.new_value)) << c.name;
        inputs << QString::fromStdString(edited.string());
    }
    const fs::path profile = recalculating_profile(scratch.path());
    const fs::path csv_dir = scratch.path() / "csv";
    fs::create_directories(csv_dir);
    ASSERT_TRUE(run_soffice(soffice, profile,
                            QStringList{"--convert-to",
                                        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                                        "--outdir", QString::fromStdString(csv_dir.string())} +
                                inputs,
                            home.root()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> grid;
        for (const auto& e : fs::directory_iterator(csv_dir))
            if (e.path().filename().string().rfind(c.name + "-", 0) == 0) grid = read_csv_grid(e.path());
        ASSERT_FALSE(grid.empty());
        EXPECT_EQ(recalculated_rows(grid, c.vat_label, c.rate_col, c.amount_col), c.expected_rows);
        const auto total = recalculated_beside(grid, c.total_label, c.amount_col);
        ASSERT_TRUE(total);
        EXPECT_EQ(static_cast<std::int64_t>(*total), c.expected_total);
    }
}

// The recalculated value in row `label`'s row (the label in any column), at
// column `value_col`.
std::optional<double> recalculated_in_row_of(const std::vector<std::vector<std::string>>& grid,
                                             std::string_view label, std::size_t value_col) {
    for (const auto& row : grid) {
        if (std::find(row.begin(), row.end(), label) == row.end() || row.size() <= value_col) continue;
        std::string shown = row[value_col];
        std::erase(shown, ',');
        return std::stod(shown);
    }
    return std::nullopt;
}

// The figures a summary shows above its table follow the table: a figure
// typed into a row of the saved cash book moves its Tổng Thu and its
// Chênh lệch, and a credit note corrected in the reconciliation moves the
// order's balance and the customer's balance once LibreOffice recalculates.
TEST(ExcelLibreOffice, EditedFigureMovesTheSummaryAboveIt) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    ZAREM_REQUIRE_TOOL(!soffice.isEmpty(), "LibreOffice (soffice) is not installed");
    test::TestClock clock;
    test::TempDataDir home;
    test::ScratchDir scratch;
    const CompanySettings settings = test::company_with_bank();
    const fs::path dir = scratch.path() / "books";
    fs::create_directories(dir);

    // Cash book: receipts 100.000.000 and 20.000.000 (an advance), an
    // expense of 333.335; the first receipt becomes 150.000.000.
    PaymentRecord receipt;
    receipt.id = 5;
    receipt.direction = "ar";
    receipt.amount = 100'000'000;
    receipt.ref_code = "SO-1";
    PaymentRecord advance = receipt;
    advance.id = 6;
    advance.amount = 20'000'000;
    advance.ref_code = std::string(b2b::kAdvanceVoucherRef);
    PaymentRecord expense = receipt;
    expense.id = 7;
    expense.direction = "expense";
    expense.amount = 333'335;
    ASSERT_TRUE(write_cash_book_xlsx(settings, std::vector<PaymentRecord>{receipt, advance, expense}, "2025-03-01",
                                     "2025-03-31", dir / "so_quy_goc.xlsx"));

    // Reconciliation: delivered 150.000.000, received 100.000.000, a credit
    // note of 1.200.000 on the order; the order's credit becomes 2.000.000
    // and the customer's total credit notes 3.000.000.
    Customer customer;
    customer.id = 12;
    customer.name = "Nguyễn Văn An";
    ExportCreditSummary summary;
    summary.total_delivered_value = 150'000'000;
    summary.total_paid_ar = 100'000'000;
    summary.total_credit_notes = 1'200'000;
    summary.outstanding_ar = 48'800'000;
    SalesOrder so;
    so.id = 1;
    so.so_code = "SO-1";
    so.status = "delivered";
    so.total_amount = 150'000'000;
    so.tot_ord = so.tot_del = 3;
    so.paid_amount = 100'000'000;
    RmaTicket rma;
    rma.so_id = 1;
    rma.credit_note_amount = 1'200'000;
    rma.status = "completed";
    ASSERT_TRUE(export_ar_reconciliation_xlsx_full(settings, customer, summary, std::vector<SalesOrder>{so},
                                                   std::vector<PaymentRecord>{receipt}, std::vector<RmaTicket>{rma},
                                                   dir / "doi_chieu_goc.xlsx"));

    struct Edit {
        std::string book, ref;
        double value;
    };
    const Edit edits[] = {{"so_quy", "I12", 150'000'000}, {"doi_chieu", "H19", 2'000'000}};
    QStringList inputs;
    for (const auto& e : edits) {
        const fs::path edited = dir / (e.book + ".xlsx");
        ASSERT_TRUE(copy_with_number(dir / (e.book + "_goc.xlsx"), edited, e.ref, e.value)) << e.book;
        inputs << QString::fromStdString(edited.string());
    }
    // The customer's total credit notes edited as well, in a second copy.
    ASSERT_TRUE(copy_with_number(dir / "doi_chieu_goc.xlsx", dir / "doi_chieu_tong.xlsx", "H11", 3'000'000));
    inputs << QString::fromStdString((dir / "doi_chieu_tong.xlsx").string());

    const fs::path profile = recalculating_profile(scratch.path());
    const fs::path csv_dir = scratch.path() / "csv";
    fs::create_directories(csv_dir);
    ASSERT_TRUE(run_soffice(soffice, profile,
                            QStringList{"--convert-to",
                                        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                                        "--outdir", QString::fromStdString(csv_dir.string())} +
                                inputs,
                            home.root()));
    const auto grid_of = [&](const std::string& name) {
        std::vector<std::vector<std::string>> grid;
        for (const auto& e : fs::directory_iterator(csv_dir))
            if (e.path().filename().string().rfind(name + "-", 0) == 0) grid = read_csv_grid(e.path());
        return grid;
    };
    struct Expect {
        std::string book, label;
        std::size_t col;
        double value;
    };
    const Expect expected[] = {
        {"so_quy", "Tổng Thu (AR):", 3, 170'000'000},
        {"so_quy", "Tổng Chi (AP / CP / HT):", 6, 333'335},
        {"so_quy", "Chênh lệch Thu - Chi:", 9, 170'000'000 - 333'335},
        {"so_quy", "TỔNG CỘNG PHÁT SINH:", 8, 170'000'000},
        {"doi_chieu", "SO-1", 8, 150'000'000 - 100'000'000 - 2'000'000},
        {"doi_chieu", "TỔNG CỘNG ĐƠN HÀNG:", 7, 2'000'000},
        {"doi_chieu", "SỐ DƯ CÔNG NỢ PHẢI THU:", 7, 48'800'000},
        {"doi_chieu_tong", "SỐ DƯ CÔNG NỢ PHẢI THU:", 7, 150'000'000 - 100'000'000 - 3'000'000},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.book + " " + e.label);
        const auto grid = grid_of(e.book);
        ASSERT_FALSE(grid.empty());
        const auto value = recalculated_in_row_of(grid, e.label, e.col);
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, e.value);
    }
    // The advance's source document reads "—", not its placeholder.
    for (const auto& row : grid_of("so_quy"))
        for (const auto& cell : row) EXPECT_EQ(cell.find(b2b::kAdvanceVoucherRef), std::string::npos) << cell;
}

}  // namespace
}  // namespace zarem::excel
