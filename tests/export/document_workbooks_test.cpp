// Rules every document workbook keeps, read back from the file: a figure
// that depends on other cells is a formula of those cells (no quantity,
// share or percent hidden in a formula as a number), and where the PDF lists
// VAT per rate, the workbook has the same rows with the same amounts.
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "export/excel/excel_delivery_note.h"
#include "export/excel/excel_goods_receipt.h"
#include "export/excel/excel_purchase_order.h"
#include "export/excel/excel_quote.h"
#include "export/excel/excel_rma_voucher.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "export/pdf/pdf_purchase_order.h"
#include "export/pdf/pdf_quote.h"
#include "export/sales_order_document.h"
#include "export/stock_document_samples.h"
#include "models/money.h"
#include "support/test_support.h"
#include "utils/vn_currency.h"

namespace zarem {
namespace {

namespace fs = std::filesystem;
using test::read_xlsx_book;

QuoteItem quote_line(std::string sku, double qty, std::int64_t price, std::int32_t vat) {
    QuoteItem i;
    i.sku = sku;
    i.item_name = "Hàng " + sku;
    i.unit = "Cái";
    i.quantity = qty;
    i.unit_price = price;
    i.vat_percent = vat;
    return i;
}

// Lines at 10, 8 and 0 % with a 7 % discount, so every share is uneven.
QuoteBundle sample_quote() {
    QuoteBundle q;
    q.quote.quote_code = "BG-20250307-001";
    q.quote.issue_date = "2025-03-07";
    q.quote.discount_value = 7;
    q.items = {quote_line("A", 1, 1000005, 10), quote_line("B", 1, 1000005, 10), quote_line("C", 2, 333335, 8),
               quote_line("D", 1.5, 15, 0)};
    return q;
}

// The order the quotation became: each line holding its discounted total.
b2b::SalesOrderBundle sample_order() {
    const QuoteBundle q = sample_quote();
    return test::order_converted_from(q, compute_quote_totals(q.items, false, 7), "SO-20250307-004");
}

PurchaseOrderItem po_line(std::string sku, double ordered, double received, double rejected, std::int64_t cost,
                          std::int32_t vat) {
    PurchaseOrderItem i;
    i.id = static_cast<std::int64_t>(sku.size());
    i.sku = sku;
    i.item_name = "Hàng " + sku;
    i.unit = "Cái";
    i.ordered_qty = ordered;
    i.received_qty = received;
    i.rejected_qty = rejected;
    i.unit_cost = cost;
    i.vat_percent = vat;
    return i;
}

// Received 6 and rejected 1 of 7; one line untouched.
PurchaseOrderDocumentInput sample_purchase_order() {
    PurchaseOrderDocumentInput in;
    in.settings = test::company_with_bank();
    in.purchase_order.po_code = "PO-20250301-002";
    in.purchase_order.status = "partially_received";
    in.purchase_order.order_date = "2025-03-01";
    in.items = {po_line("VAN", 7, 6, 1, 455555, 10), po_line("CB", 4, 0, 0, 875005, 8),
                po_line("ONG", 3, 0, 0, 15, 10)};
    return in;
}

// The numbers written into a formula, string literals left out.
std::vector<std::string> numeric_literals(const std::string& formula) {
    std::string bare;
    bool quoted = false;
    for (char c : formula) {
        if (c == '"') quoted = !quoted;
        else if (!quoted) bare += c;
    }
    std::vector<std::string> out;
    // A number not glued to a cell reference's letters or "$".
    static const std::regex number(R"((^|[^A-Za-z0-9$.])([0-9]+(\.[0-9]+)?))");
    for (auto it = std::sregex_iterator(bare.begin(), bare.end(), number); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[2].str());
    return out;
}

struct WrittenBook {
    std::string kind;
    fs::path path;
};

std::vector<WrittenBook> write_every_kind(const test::ScratchDir& dir) {
    using namespace test::stock_samples;
    std::vector<WrittenBook> books;
    auto keep = [&](std::string kind, const fs::path& path, const Status& s) {
        EXPECT_TRUE(s) << kind << ": " << (s ? "" : s.error().full_text());
        books.push_back({std::move(kind), path});
    };
    const CompanySettings settings = test::company_with_bank();
    keep("báo giá", dir / "bao_gia.xlsx",
         excel::export_quote_xlsx_with_media(settings, sample_quote(), nullptr, dir / "bao_gia.xlsx"));
    keep("đơn hàng bán", dir / "don_ban.xlsx", export_sales_order_xlsx_file(settings, sample_order(), dir / "don_ban.xlsx"));
    keep("đơn mua hàng", dir / "don_mua.xlsx",
         excel::export_purchase_order_xlsx(sample_purchase_order(), dir / "don_mua.xlsx"));
    keep("phiếu nhập theo dòng PO", dir / "nhap_po.xlsx",
         excel::export_po_lines_goods_receipt_xlsx(sample_purchase_order(), dir / "nhap_po.xlsx"));
    excel::GoodsReceiptBatchInput grn;
    grn.settings = settings;
    grn.purchase_order = sample_purchase_order().purchase_order;
    grn.items = sample_purchase_order().items;
    GoodsReceipt receipt;
    receipt.grn_code = "GRN-1";
    receipt.batch_code = "DOT-1";
    receipt.lines = {GoodsReceiptLineSnapshot{5, std::nullopt, "", "", "", 6, 1, 0, 0}};
    grn.receipts = {receipt};
    grn.landed_cost = 120000;
    keep("phiếu nhập theo đợt", dir / "nhap_dot.xlsx", excel::export_grn_batch_xlsx(grn, dir / "nhap_dot.xlsx"));
    keep("phiếu xuất kho", dir / "xuat.xlsx",
         excel::write_delivery_note_xlsx(build_delivery_note_document(delivery_note_sources()), dir / "xuat.xlsx"));
    keep("phiếu RMA", dir / "rma.xlsx",
         excel::write_rma_voucher_xlsx(
             build_rma_voucher_document(rma_sources("sales_return_good", {rma_item("BOM-01", 2, "good", 1250003, "SN-1")}),
                                        false),
             dir / "rma.xlsx"));
    return books;
}

// Quantities, shares and percents live in cells; a formula only names them
// (0, 1 and 100 aside: rounding digits, a left-over đồng, percent).
TEST(DocumentWorkbooks, FormulasNameCellsOnly) {
    test::TestClock clock;
    test::ScratchDir dir;
    const std::set<std::string> structural = {"0", "1", "100"};
    for (const auto& book_file : write_every_kind(dir)) {
        SCOPED_TRACE(book_file.kind);
        const auto book = read_xlsx_book(book_file.path);
        std::size_t formulas = 0;
        for (const auto& sheet : book.sheets)
            for (const auto& [ref, cell] : sheet.cells) {
                if (cell.formula.empty()) continue;
                ++formulas;
                for (const auto& n : numeric_literals(cell.formula))
                    EXPECT_TRUE(structural.count(n)) << sheet.name << "!" << ref << " " << cell.formula;
            }
        EXPECT_GT(formulas, 0u);
    }
}

// A row of the totals: its label in column A and the sheet's cells.
struct VatRow {
    double rate = 0;
    double amount = 0;
    std::string formula;
};

// The VAT rows below the lines: rows whose label starts with `label` and
// that hold a rate in `rate_col` and an amount in `amount_col`.
std::vector<VatRow> vat_rows(const test::XlsxSheet& s, const std::string& label, const std::string& rate_col,
                             const std::string& amount_col) {
    std::vector<VatRow> rows;
    for (std::uint32_t r = 1; r < 200; ++r) {
        const std::string a = "A" + std::to_string(r);
        if (s.text(a).rfind(label, 0) != 0) continue;
        const std::string rate_ref = rate_col + std::to_string(r), amount_ref = amount_col + std::to_string(r);
        rows.push_back({s.has(rate_ref) ? s.number(rate_ref) : -1, s.number(amount_ref), s.formula(amount_ref)});
    }
    return rows;
}

// Where the PDF lists VAT per rate, the workbook has a row per rate with the
// rate in a cell and its VAT summed from the lines of that rate; the share of
// the discount each line's VAT is worked on is a formula too, so an edited
// line moves the VAT with it.
TEST(DocumentWorkbooks, VatRowsAreThePdfsRowsAndFollowTheLines) {
    test::TestClock clock;
    test::ScratchDir dir;
    const CompanySettings settings = test::company_with_bank();
    struct Case {
        std::string kind;
        fs::path path;
        std::vector<pdf::PdfVatLine> pdf_rows;
        std::string label, rate_col, amount_col;
        std::vector<std::string> working_cols;  // hidden columns of each line
        std::uint32_t first_line_row, line_count;
    };
    const QuoteBundle quote = sample_quote();
    ASSERT_TRUE(excel::export_quote_xlsx_with_media(settings, quote, nullptr, dir / "q.xlsx"));
    const b2b::SalesOrderBundle order = sample_order();
    ASSERT_TRUE(export_sales_order_xlsx_file(settings, order, dir / "so.xlsx"));
    const PurchaseOrderDocumentInput po = sample_purchase_order();
    ASSERT_TRUE(excel::export_purchase_order_xlsx(po, dir / "po.xlsx"));
    const std::vector<Case> cases = {
        {"báo giá", dir / "q.xlsx", pdf::build_quote_pdf_payload(settings, quote, "", {}, pdf::PdfBank{}).vat_breakdown,
         "Thuế VAT", "H", "G", {"J", "K", "L"}, 11, 4},
        {"đơn hàng bán", dir / "so.xlsx", build_sales_order_pdf_payload(settings, order, "", pdf::PdfBank{}).vat_breakdown,
         "Thuế GTGT (VAT)", "G", "H", {"I", "J", "K"}, 11, 4},
        {"đơn mua hàng", dir / "po.xlsx", pdf::build_purchase_order_payload(po, "").vat_breakdown,
         "Thuế GTGT đầu vào", "J", "K", {"H", "K", "L"}, 11, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto book = read_xlsx_book(c.path);
        const auto& s = book.sheets.front();
        const auto rows = vat_rows(s, c.label, c.rate_col, c.amount_col);
        ASSERT_EQ(rows.size(), c.pdf_rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(c.pdf_rows[i].rate);
            EXPECT_EQ(rows[i].rate, c.pdf_rows[i].rate);
            EXPECT_EQ(format_thousands_dot(static_cast<std::int64_t>(rows[i].amount)), c.pdf_rows[i].amount_fmt);
            EXPECT_EQ(rows[i].formula.rfind("=SUMIF(", 0), 0u) << rows[i].formula;
        }
        for (std::uint32_t r = c.first_line_row; r < c.first_line_row + c.line_count; ++r)
            for (const auto& col : c.working_cols) {
                const std::string ref = col + std::to_string(r);
                EXPECT_FALSE(s.formula(ref).empty()) << ref << " holds " << s.text(ref);
            }
    }
}

}  // namespace
}  // namespace zarem
