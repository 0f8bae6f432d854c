// What an order's documents ask the customer to pay, read back from the
// documents themselves (the workbook's cells and bank lines, the PDF's text
// and the amount its VietQR was made for), against what the AR statement and
// its ageing say the order owes, and against one ledger kept by hand for
// each customer. One customer per shape of money: a plain part payment, an
// overpayment, a refund of a credited return, a credit note, an RMA credit
// not refunded, a credit note partly used by an offset, an advance paid
// before the order existed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/b2b_ops/ar_credit_notes.h"
#include "db/b2b_ops/payments.h"
#include "db/b2b_ops/sales_orders.h"
#include "export/excel_sheet_reader.h"
#include "export/pdf/pdf_ar_statement.h"
#include "export/pdf/process_runner.h"
#include "export/pdf/typst_provision.h"
#include "export/pdf_samples_test.h"
#include "export/receivable_rules.h"
#include "export/sales_order_document.h"
#include "support/test_support.h"
#include "utils/numbers.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;
using namespace test::pdf_samples;

struct Receipt {
    std::int64_t amount = 0;
    bool on_order = true;          // false: an advance on no order
    std::string direction = "ar";  // "ar_refund" for money given back
    std::string method = "bank_transfer";
};

struct Shape {
    const char* name;
    std::int64_t total;
    std::vector<Receipt> receipts;
    std::vector<std::int64_t> credit_notes;  // sales returns on the order
    // The ledger: what the order still owes, what the customer owes in all.
    std::int64_t order_owes, customer_owes;
};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> s = {
        {"plain", 10'000'000, {{4'000'000}}, {}, 6'000'000, 6'000'000},
        {"overpaid", 10'000'000, {{12'000'000}}, {}, 0, 0},
        {"refund of a credited return", 16'390'000, {{16'390'000}, {2'145'000, true, "ar_refund"}}, {2'145'000}, 0, 0},
        {"credit note", 10'000'000, {{5'000'000}}, {1'000'000}, 4'000'000, 4'000'000},
        {"RMA credit not refunded", 20'000'000, {{8'362'500}}, {2'398'000}, 9'239'500, 9'239'500},
        // The offset voucher moves no paid amount: the credit note counts once.
        {"offset of a credit note", 8'800'000, {{500'000, true, "ar", "cn_offset"}}, {924'000}, 7'876'000, 7'876'000},
        // No operation sets an advance against a later order: the order owes
        // its total, the customer is in credit.
        {"advance before the order", 8'844'000, {{15'000'000, false}}, {}, 8'844'000, 0},
    };
    return s;
}

std::optional<std::int64_t> amount_after(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) return std::nullopt;
    static const std::regex number(R"((\d{1,3}(?:\.\d{3})*))");
    std::smatch m;
    const std::string rest = text.substr(at + label.size(), 80);
    if (!std::regex_search(rest, m, number)) return std::nullopt;
    std::string digits;
    for (char ch : m.str(1))
        if (ch != '.') digits += ch;
    return std::stoll(digits);
}

class OrderOwedReconciliation : public ::testing::Test {
protected:
    void SetUp() override { shared_ = test::open_test_database(dir_, "ledger.db", StorageMode::Offline); }

    // One customer with one delivered order and the shape's money, written
    // as the program stores it; returns the order id.
    std::int64_t seed(const Shape& s, int n) {
        auto db = db::lock_database(shared_);
        EXPECT_TRUE(db);
        const std::string code = fmt::format("SO-20261101-{:03}", n);
        EXPECT_TRUE((*db)->execute("INSERT INTO customers (name, company_name) VALUES (?1, ?1)", std::string(s.name)));
        const std::int64_t customer = (*db)->last_insert_rowid();
        std::int64_t paid = 0;
        for (const auto& r : s.receipts) {
            if (!r.on_order || r.method != "bank_transfer") continue;
            paid += r.direction == "ar_refund" ? -r.amount : r.amount;
        }
        const std::int64_t net = s.total * 10 / 11;
        EXPECT_TRUE((*db)->execute(
            "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, subtotal, vat_amount, "
            "total_amount, paid_amount, created_at) VALUES (?1, ?2, ?3, 'delivered', ?4, ?5, ?6, ?7, "
            "'2026-11-02 09:00:00')",
            code, customer, std::string(s.name), net, s.total - net, s.total, std::max<std::int64_t>(paid, 0)));
        const std::int64_t so = (*db)->last_insert_rowid();
        EXPECT_TRUE((*db)->execute(
            "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty, delivered_qty, unit_price, "
            "vat_percent, line_total) VALUES (?1, 'DH-01', 'Đồng hồ áp suất', 1, 1, ?2, 10, ?2)",
            so, net));
        for (const auto& r : s.receipts) {
            const bool order = r.on_order;
            EXPECT_TRUE((*db)->execute(
                "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, partner_name, amount, "
                "payment_date, method) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, '2026-11-10', ?8)",
                r.direction, std::string(order ? "so" : "customer"), order ? so : customer,
                order ? code : std::string("TAM-UNG"), customer, std::string(s.name), r.amount, r.method));
        }
        int k = 0;
        for (const std::int64_t credit : s.credit_notes)
            EXPECT_TRUE((*db)->execute(
                "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, so_code, customer_id, customer_name, status, "
                "credit_note_amount) VALUES (?1, 'sales_return_good', ?2, ?3, ?4, ?5, 'completed', ?6)",
                fmt::format("RMA-{}-{}", n, ++k), so, code, customer, std::string(s.name), credit));
        customer_ = customer;
        return so;
    }

    // The statement as the finance view writes it, over the stored rows; the
    // summary is the ledger's (the order delivered in full).
    pdf::ArStatementPdfInput statement_input(const Shape& s, std::int64_t so) {
        pdf::ArStatementPdfInput in;
        in.settings = company();
        in.customer.id = customer_;
        in.customer.name = s.name;
        auto history = b2b::load_customer_order_history(shared_, customer_);
        EXPECT_TRUE(history);
        for (const auto& b : *history) in.orders.push_back(b.order);
        auto payments = b2b::list_customer_ar_payments_for_role(shared_, customer_, UserRole::Admin, "");
        EXPECT_TRUE(payments);
        in.payments = *payments;
        auto tickets = b2b::list_customer_credit_note_tickets(shared_, customer_);
        EXPECT_TRUE(tickets);
        in.rma_tickets = *tickets;
        std::int64_t received = 0, credited = 0;
        for (const auto& r : s.receipts)
            if (r.method == "bank_transfer") received += r.direction == "ar_refund" ? -r.amount : r.amount;
        for (const auto c : s.credit_notes) credited += c;
        auto& sum = in.summary;
        sum.customer_id = customer_;
        sum.customer_name = s.name;
        sum.total_so_value = sum.total_delivered_value = s.total;
        sum.delivered_value_by_order = std::map<std::int64_t, std::int64_t>{{so, s.total}};
        sum.total_paid_ar = std::max<std::int64_t>(received, 0);
        sum.total_credit_notes = credited;
        const std::int64_t balance = s.total - received - credited;
        sum.outstanding_ar = std::max<std::int64_t>(balance, 0);
        sum.customer_advance_credit = std::max<std::int64_t>(-balance, 0);
        return in;
    }

    test::TempDataDir dir_;
    test::TestClock clock_{"2026-12-01 09:00:00"};
    db::SharedDatabase shared_;
    std::int64_t customer_ = 0;
};

TEST_F(OrderOwedReconciliation, EveryOwedFigureOfEveryDocumentAgreesWithTheLedger) {
    put_project_typst_on_path();
    auto tool = pdf::ensure_typst_cli(pdf::default_typst_provision_config());
    ZAREM_REQUIRE_TOOL(tool, "no typst command");
    ZAREM_REQUIRE_TOOL(has_program("pdftotext"), "no poppler tools");
    {
        auto db = db::lock_database(shared_);
        ASSERT_TRUE(db);
        const CompanySettings c = company();
        ASSERT_TRUE((*db)->execute("INSERT OR IGNORE INTO company_settings (id) VALUES (1)"));
        ASSERT_TRUE((*db)->execute(
            "UPDATE company_settings SET bank_account = ?1, bank_account_no = ?2, bank_account_holder = ?3, "
            "bank_bin = ?4",
            c.bank_account, c.bank_account_no, c.bank_account_holder, c.bank_bin));
    }
    int n = 0;
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        const std::int64_t so = seed(s, ++n);

        // The workbook: its balance cell, the amount its bank lines ask.
        const fs::path book_path = dir_.root() / fmt::format("so_{}.xlsx", n);
        ASSERT_TRUE(write_so_document(shared_, so, book_path, SoDocumentKind::Xlsx));
        const auto book = test::read_xlsx_book(book_path);
        const auto& sheet = book.sheet("DonHangBan");
        std::optional<std::int64_t> book_owes, book_asks;
        for (const auto& [ref, cell] : sheet.cells) {
            if (cell.value == "Còn lại phải thanh toán:")
                book_owes = std::llround(sheet.number("H" + ref.substr(1)));
            if (const auto v = amount_after(cell.value, std::string(kSoBalanceAmountLabel) + ":")) book_asks = v;
            if (const auto v = amount_after(cell.value, std::string(kSoDepositAmountLabel) + ":")) book_asks = v;
        }
        ASSERT_TRUE(book_owes);
        EXPECT_EQ(*book_owes, s.order_owes) << "workbook balance";
        EXPECT_EQ(book_asks.value_or(0), s.order_owes) << "workbook bank line";

        // The PDF: its printed balance and the amount its VietQR carries.
        RecordingBankServices bank;
        pdf::PdfRenderOptions options = pdf::default_pdf_render_options();
        options.ensure_tool = [t = *tool]() -> Result<std::string> { return t; };
        options.temp_root = dir_.root() / "tmp";
        options.bank = bank.services();
        fs::create_directories(options.temp_root);
        const char* review = std::getenv("ZAREM_PDF_REVIEW_DIR");
        const fs::path pdf_path = (review && *review ? fs::path(review) : dir_.root()) / fmt::format("so_{}.pdf", n);
        auto written = write_so_document(shared_, so, pdf_path, SoDocumentKind::Pdf, options);
        ASSERT_TRUE(written) << written.error().full_text();
        auto text = pdf::run_process({"pdftotext", {"-layout", pdf_path.string(), "-"}, {}, std::chrono::seconds(30)});
        ASSERT_TRUE(text && text->exit_code == 0);
        EXPECT_EQ(amount_after(text->std_out, "Còn lại phải thanh toán:").value_or(-1), s.order_owes) << "PDF balance";
        ASSERT_EQ(bank.calls->size(), 1u);
        EXPECT_EQ(bank.calls->at(0).with_amount ? bank.calls->at(0).amount : 0, s.order_owes) << "VietQR amount";

        // The statement's row of the order, its balance and its ageing.
        const auto in = statement_input(s, so);
        RecordingBankServices statement_bank;
        const auto p = pdf::build_ar_statement_payload(in, dir_.root(), "", statement_bank.services());
        ASSERT_EQ(p.orders.size(), 1u);
        EXPECT_EQ(p.orders[0].remaining_amount_fmt, format_thousands_dot(s.order_owes)) << "statement row";
        EXPECT_EQ(p.summary.outstanding_ar_fmt, format_thousands_dot(s.customer_owes)) << "statement balance";
        const ArAgingBuckets aging = compute_ar_aging_buckets(in.summary, in.orders, 30, "2026-12-01",
                                                              OrderCreditNotes(in.rma_tickets));
        EXPECT_EQ(aging.days_0_30 + aging.days_31_60 + aging.over_60, s.customer_owes) << "ageing";
        // The statement's own rule over the order, as its documents read it.
        EXPECT_EQ(sales_order_owed(s.total, in.orders[0].paid_amount, OrderCreditNotes(in.rma_tickets).of(in.orders[0]))
                      .remaining(),
                  s.order_owes);
    }
}

}  // namespace
}  // namespace zarem
