// A receivable statement is checked the way its recipient checks it: every
// amount line printed is read back from the document itself (the PDF's text
// through pdftotext, the workbook's cells) and added up against the balance
// it prints, for customers with every movement a customer can have.
// Nothing here comes from the payload: a line the document loses, or one it
// prints twice, makes the sum differ from the balance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "export/excel/excel_ar_reconciliation.h"
#include "export/excel_sheet_reader.h"
#include "export/pdf/pdf_ar_statement.h"
#include "export/pdf/process_runner.h"
#include "export/pdf/typst_provision.h"
#include "export/pdf_samples_test.h"
#include "support/test_support.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;
using namespace test::pdf_samples;

// What a customer did, in whole đồng; the summary is worked out from it as
// the receivable computation does (received less refunded, floored at 0;
// the balance floored at 0 with the credit kept apart as an advance).
struct Movement {
    std::int64_t receipts = 0, refunds = 0, credit_notes = 0;
};

ExportCreditSummary summary_of(const std::vector<SalesOrder>& orders, const Movement& m) {
    ExportCreditSummary s;
    s.customer_id = 42;
    s.customer_name = "Hòa Bình";
    s.payment_terms_days = 30;
    std::map<std::int64_t, std::int64_t> by_order;
    for (const auto& o : orders) {
        s.total_so_value += o.total_amount;
        const auto delivered = static_cast<std::int64_t>(o.tot_ord > 0 ? o.total_amount * o.tot_del / o.tot_ord : 0);
        by_order[o.id] = delivered;
        s.total_delivered_value += delivered;
    }
    s.delivered_value_by_order = by_order;
    const std::int64_t net = m.receipts - m.refunds;
    const std::int64_t settled = net + m.credit_notes;
    s.total_paid_ar = std::max<std::int64_t>(net, 0);
    s.total_credit_notes = m.credit_notes;
    s.outstanding_ar = std::max<std::int64_t>(s.total_delivered_value - settled, 0);
    s.customer_advance_credit = std::max<std::int64_t>(settled - s.total_delivered_value, 0);
    s.undelivered_so_backlog = std::max<std::int64_t>(s.total_so_value - s.total_delivered_value, 0);
    return s;
}

PaymentRecord payment(std::int64_t id, std::string direction, std::int64_t amount, std::string status = "confirmed") {
    PaymentRecord p;
    p.id = id;
    p.direction = std::move(direction);
    p.amount = amount;
    p.payment_date = "2026-11-20";
    p.method = "bank_transfer";
    p.status = std::move(status);
    return p;
}

RmaTicket credit_note(std::string code, std::optional<std::int64_t> so_id, std::string so_code, std::int64_t amount,
                      std::string status = "completed") {
    RmaTicket t;
    t.rma_code = std::move(code);
    t.so_id = so_id;
    t.so_code = std::move(so_code);
    t.item_name = "Máy bơm trả lại";
    t.qty = 1;
    t.status = std::move(status);
    t.credit_note_amount = amount;
    t.created_at = "2026-11-25 10:00:00";
    return t;
}

struct Case {
    const char* name;
    std::vector<SalesOrder> orders;
    std::vector<PaymentRecord> payments;
    std::vector<RmaTicket> tickets;
    Movement movement;
};

std::vector<Case> cases() {
    using test::pdf_samples::sales_order;
    std::vector<Case> all;
    // One order paid beyond its delivery beside one that owes: the first
    // row floors at 0 and its 4.500.000 must still be taken off.
    all.push_back({"overpaid order",
                   {sales_order(1, "SO-20261101-001", "PO-1", "partially_delivered", "2026-11-01", 91'000'000,
                                50'000'000, 10, 5),
                    sales_order(2, "SO-20261102-002", "", "delivered", "2026-11-02", 120'395'432, 0, 4, 4)},
                   {payment(1, "ar", 50'000'000)},
                   {},
                   {50'000'000, 0, 0}});
    // Paid over, then the excess refunded.
    all.push_back({"refund",
                   {sales_order(1, "SO-20261103-003", "", "delivered", "2026-11-03", 30'000'000, 35'000'000, 3, 3),
                    sales_order(2, "SO-20261104-004", "", "delivered", "2026-11-04", 20'000'000, 0, 2, 2)},
                   {payment(1, "ar", 35'000'000), payment(2, "ar_refund", 5'000'000)},
                   {},
                   {35'000'000, 5'000'000, 0}});
    // A credit note on a part-paid order takes it below 0.
    all.push_back({"credit note",
                   {sales_order(1, "SO-20261105-005", "", "delivered", "2026-11-05", 10'000'000, 8'000'000, 1, 1),
                    sales_order(2, "SO-20261106-006", "", "delivered", "2026-11-06", 5'000'000, 0, 1, 1)},
                   {payment(1, "ar", 8'000'000)},
                   {credit_note("RMA-20261125-001", 1, "SO-20261105-005", 3'000'000)},
                   {8'000'000, 0, 3'000'000}});
    // A return credited by the order's code only (lower case), and one
    // that is cancelled and counts nowhere.
    all.push_back({"RMA credit by code",
                   {sales_order(7, "SO-20261107-007", "", "delivered", "2026-11-07", 12'000'000, 0, 2, 2)},
                   {},
                   {credit_note("RMA-20261125-002", std::nullopt, " so-20261107-007 ", 2'500'000),
                    credit_note("RMA-20261125-003", 7, "SO-20261107-007", 9'000'000, "cancelled")},
                   {0, 0, 2'500'000}});
    // Paid ahead: nothing owed, the rest a credit of the customer's.
    all.push_back({"customer in credit",
                   {sales_order(1, "SO-20261108-008", "", "delivered", "2026-11-08", 10'000'000, 15'000'000, 1, 1)},
                   {payment(1, "ar", 15'000'000)},
                   {},
                   {15'000'000, 0, 0}});
    // A voided receipt is neither listed nor counted.
    all.push_back({"voided receipt",
                   {sales_order(1, "SO-20261109-009", "", "delivered", "2026-11-09", 40'000'000, 10'000'000, 4, 4)},
                   {payment(1, "ar", 10'000'000), payment(2, "ar", 20'000'000, "voided")},
                   {},
                   {10'000'000, 0, 0}});
    // Money received against no order.
    all.push_back({"receipt on no order",
                   {sales_order(1, "SO-20261110-010", "", "delivered", "2026-11-10", 10'000'000, 0, 1, 1)},
                   {payment(1, "ar", 4'000'000)},
                   {},
                   {4'000'000, 0, 0}});
    // More refunded than received: "received" prints 0.
    all.push_back({"refunded beyond receipts",
                   {sales_order(1, "SO-20261111-011", "", "delivered", "2026-11-11", 10'000'000, 0, 1, 1)},
                   {payment(1, "ar_refund", 2'000'000)},
                   {},
                   {0, 2'000'000, 0}});
    return all;
}

pdf::ArStatementPdfInput input_of(const Case& c) {
    pdf::ArStatementPdfInput in = ar_statement();
    in.orders = c.orders;
    in.payments = c.payments;
    in.rma_tickets = c.tickets;
    in.summary = summary_of(c.orders, c.movement);
    return in;
}

// "-1.234.567" or "1.234.567" → the number; none for other text.
std::optional<std::int64_t> dotted(const std::string& s) {
    static const std::regex number(R"(^(-?)(\d{1,3}(?:\.\d{3})*)$)");
    std::smatch m;
    if (!std::regex_match(s, m, number)) return std::nullopt;
    std::string digits;
    for (char ch : m[2].str())
        if (ch != '.') digits += ch;
    const std::int64_t v = std::stoll(digits);
    return m[1].length() ? -v : v;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) out.push_back(line);
    return out;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    for (std::string w; ss >> w;) out.push_back(w);
    return out;
}

// A line "… caption  1.234.567 đ": its amount.
// The typesetter may set a short amount close to its "đ" ("0đ").
std::optional<std::int64_t> line_amount(const std::string& line) {
    const auto w = words(line);
    static const std::string dong = "đ";
    if (w.size() >= 2 && w.back() == dong) return dotted(w[w.size() - 2]);
    if (!w.empty() && w.back().size() > dong.size() && w.back().ends_with(dong))
        return dotted(w.back().substr(0, w.back().size() - dong.size()));
    return std::nullopt;
}

class StatementBalance : public ::testing::Test {
protected:
    test::TempDataDir data_;
    test::TestClock clock_{"2026-12-01 09:00:00"};
};

// The PDF: the summary box's lines (delivered, less received, less credit
// notes, and what follows) add up to "DƯ NỢ PHẢI THU HIỆN TẠI"; the order
// table's last column plus the lines under it add up to the same balance.
TEST_F(StatementBalance, EveryPrintedLineOfThePdfAddsUpToItsBalance) {
    put_project_typst_on_path();
    auto tool = pdf::ensure_typst_cli(pdf::default_typst_provision_config());
    ZAREM_REQUIRE_TOOL(tool, "no typst command");
    ZAREM_REQUIRE_TOOL(has_program("pdftotext"), "no poppler tools");
    RecordingBankServices bank;
    pdf::PdfRenderOptions options = pdf::default_pdf_render_options();
    options.ensure_tool = [t = *tool]() -> Result<std::string> { return t; };
    options.temp_root = data_.root() / "tmp";
    options.bank = bank.services();
    fs::create_directories(options.temp_root);
    const char* review = std::getenv("ZAREM_PDF_REVIEW_DIR");
    const fs::path out_dir = review && *review ? fs::path(review) : data_.root() / "out";
    fs::create_directories(out_dir);

    int n = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = out_dir / fmt::format("statement_{}.pdf", n++);
        ASSERT_TRUE(pdf::export_ar_statement_pdf_full(input_of(c), pdf, options).has_value());
        auto text = pdf::run_process({"pdftotext", {"-layout", pdf.string(), "-"}, {}, std::chrono::seconds(30)});
        ASSERT_TRUE(text && text->exit_code == 0);
        const auto lines = split_lines(text->std_out);

        // The summary box: from its heading to the amount in words.
        std::vector<std::int64_t> box;
        std::optional<std::int64_t> balance;
        bool in_box = false;
        for (const auto& line : lines) {
            if (line.find("TỔNG HỢP CÔNG NỢ PHẢI THU") != std::string::npos) in_box = true;
            if (!in_box) continue;
            if (line.find("Bằng chữ") != std::string::npos) break;
            if (const auto v = line_amount(line)) {
                if (line.find("DƯ NỢ PHẢI THU HIỆN TẠI") != std::string::npos) balance = *v;
                else box.push_back(*v);
            }
        }
        ASSERT_TRUE(balance) << text->std_out;
        ASSERT_GE(box.size(), 3u) << text->std_out;
        // Delivered first; every other line is printed as it adds.
        std::int64_t sum = 0;
        for (auto v : box) sum += v;
        EXPECT_EQ(sum, *balance) << "summary box\n" << text->std_out;

        // The order table: each row starts with its number; its last figure
        // is what it still owes. The lines ending in " đ" after the rows
        // carry the rows to the balance; the last of them is the balance.
        std::int64_t rows = 0;
        std::vector<std::int64_t> after;
        int next_row = 1;
        bool in_orders = false;
        for (const auto& line : lines) {
            if (line.find("1. DANH SÁCH ĐƠN HÀNG") != std::string::npos) in_orders = true;
            if (line.find("2. LỊCH SỬ THANH TOÁN") != std::string::npos) break;
            if (!in_orders) continue;
            const auto w = words(line);
            if (w.empty()) continue;
            if (w.front() == std::to_string(next_row) && dotted(w.back())) {
                rows += *dotted(w.back());
                ++next_row;
            } else if (const auto v = line_amount(line)) {
                after.push_back(*v);
            }
        }
        ASSERT_EQ(next_row - 1, static_cast<int>(input_of(c).orders.size())) << text->std_out;
        ASSERT_GE(after.size(), 1u) << "no balance under the order table\n" << text->std_out;
        EXPECT_EQ(after.back(), *balance) << text->std_out;
        std::int64_t carried = rows;
        if (after.size() >= 2) {
            // The first line repeats the rows' total.
            EXPECT_EQ(after.front(), rows) << text->std_out;
            for (std::size_t i = 1; i + 1 < after.size(); ++i) carried += after[i];
        }
        EXPECT_EQ(carried, *balance) << "order rows and the lines under them\n" << text->std_out;
    }
}

// The workbook: the orders' last column, its total and the lines under it
// end on the balance of section I; section I's own figures give it.
TEST_F(StatementBalance, EveryPrintedLineOfTheWorkbookAddsUpToItsBalance) {
    int n = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto in = input_of(c);
        const fs::path path = data_.root() / fmt::format("statement_{}.xlsx", n++);
        ASSERT_TRUE(excel::export_ar_reconciliation_xlsx_full(in.settings, in.customer, in.summary, in.orders,
                                                              in.payments, in.rma_tickets, path)
                        .has_value());
        const auto book = test::read_xlsx_book(path);
        const auto& sheet = book.sheet("DoiChieuCongNo");
        const double balance = sheet.number("H12");
        // Section I: delivered less received less credit notes, and the
        // advance the customer holds, give the balance.
        EXPECT_DOUBLE_EQ(sheet.number("H10") - sheet.number("D11") - sheet.number("H11") + sheet.number("H16"),
                         balance)
            << "section I";

        std::uint32_t r = 19;
        double rows = 0;
        while (sheet.text(fmt::format("A{}", r)) != "TỔNG CỘNG ĐƠN HÀNG:" && r < 200) {
            rows += sheet.number(fmt::format("I{}", r));
            ++r;
        }
        ASSERT_LT(r, 200u);
        EXPECT_DOUBLE_EQ(sheet.number(fmt::format("I{}", r)), rows) << "the orders' total";
        // The lines under the total down to the first empty row; the last
        // is the balance.
        double carried = rows, last = rows;
        for (++r; sheet.has(fmt::format("I{}", r)); ++r) {
            last = sheet.number(fmt::format("I{}", r));
            if (sheet.has(fmt::format("I{}", r + 1))) carried += last;
        }
        EXPECT_DOUBLE_EQ(last, balance) << "the last line under the orders is not the balance";
        EXPECT_DOUBLE_EQ(carried, balance) << "the orders' lines do not add up to the balance";
    }
}

}  // namespace
}  // namespace zarem
