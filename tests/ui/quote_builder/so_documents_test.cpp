// The sales-order documents: the figures both print, the deposit label, the
// payment request of the bank block, the PDF data file (golden), the sheet's
// formulas read back from the saved workbook, the writer over the database,
// the view's export task, and one real compile when `typst` is at hand.
#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "zarem_source_dir.h"
#include "export/excel_sheet_reader.h"
#include "export/pdf/process_runner.h"
#include "ui/quote_builder/export_test_support.h"
#include "ui/quote_builder/quote_view_support.h"
#include "ui/quote_builder/so_documents.h"
#include "utils/vn_currency.h"

namespace zarem::ui::quote_builder {
namespace {
namespace fs = std::filesystem;
using namespace testing;

// Builds one order line. A stored_total of 0 stands for "nothing stored", which makes the figures
// fall back to quantity times price. The cost price is a fixed odd number that has no place in the
// customer's documents: the golden data file is compared whole, so a leaked 123 would fail it.
SalesOrderItem so_line(std::string sku, std::string name, double qty, std::int64_t price, std::int32_t vat,
                       std::int64_t stored_total) {
    SalesOrderItem l;
    l.sku = std::move(sku);
    l.item_name = std::move(name);
    l.unit = "Cái";
    l.ordered_qty = qty;
    l.unit_price = price;
    l.vat_percent = vat;
    l.line_total = stored_total;
    l.estimated_cost_price = 123;
    return l;
}

// The seller on the documents. The accent colour is given in capitals and comes out in lower case
// in the golden file. The bank's name is not set here: it appears in the golden file although the
// settings hold just the BIN, the account number, the holder and a branch text that is printed as
// the bank note.
CompanySettings company() {
    CompanySettings s;
    s.name = "Công ty TNHH Thiết bị Ánh Dương";
    s.tax_code = "0312345678";
    s.address = "12 Nguyễn Huệ, Quận 1, TP. Hồ Chí Minh";
    s.phone = "028 3822 1234";
    s.email = "sales@anhduong.vn";
    s.bank_account = "CN Sài Gòn";
    s.bank_bin = "970436";
    s.bank_account_no = "0123456789";
    s.bank_account_holder = "CONG TY ANH DUONG";
    s.export_accent_color = "#1D4ED8";
    return s;
}

// The order of the examples: 10.000.000 in total, 3.000.000 deposit asked,
// 1.000.000 of it paid; two VAT rates and a discount of 10 %.
b2b::SalesOrderBundle deposit_order() {
    b2b::SalesOrderBundle b;
    SalesOrder& o = b.order;
    o.id = 7;
    // The spaces around the code and the note are deliberate: the documents print both trimmed.
    o.so_code = " SO-20250305-001 ";
    o.quote_code = "BG-20250301-004.2";
    o.customer_name = "Hòa Bình";
    o.customer_po_no = "PO-KH-2026-088";
    o.status = "confirmed";
    o.deposit_status = "partial";
    o.deposit_required = 3'000'000;
    o.deposit_paid = 1'000'000;
    o.paid_amount = 1'000'000;
    o.subtotal = 9'000'000;
    o.discount_amount = 900'000;
    // The stored amounts agree with each other, 9.000.000 - 900.000 + 1.900.000 = 10.000.000, but
    // the VAT worked out from the lines is just 756.000. The gap lets a test tell whether a
    // document used the stored figures (total 10.000.000) or its own arithmetic (8.856.000).
    // Making the two equal would blind several checks below.
    o.vat_amount = 1'900'000;
    o.total_amount = 10'000'000;
    o.note = " Giao hàng giờ hành chính ";
    o.created_by_name = "Nguyễn Văn A";
    o.created_at = "2025-03-05 09:12:00";
    // This has another shape than created_at, a T and a UTC offset; the workbook test expects just
    // its date, 08/03/2025.
    o.reservation_expires_at = "2025-03-08T09:12:00+07:00";
    Customer c;
    c.name = "Anh Minh";
    c.company_name = "Công ty CP Xây dựng Hòa Bình";
    c.tax_code = "0301234567";
    c.phone = "0903 000 111";
    c.email = "minh@hoabinh.vn";
    c.address = "45 Láng Hạ, Hà Nội";
    b.customer = c;
    // The rates come as 10 and then 8, while the expected breakdowns list 8 first, so the order of
    // the VAT rows is tested too.
    b.items = {so_line("MK-01", "Máy khoan Bosch GBH 2-26", 2, 3'000'000, 10, 6'000'000),
               so_line("MUI-6", "Mũi khoan 6 ly", 10, 300'000, 8, 3'000'000)};
    return b;
}

// ---------------------------------------------------------------------------
// Figures

TEST(SoDocumentFigures, Table) {
    struct Case {
        const char* name;
        SalesOrder order;
        std::vector<SalesOrderItem> items;
        // The expected figures start here; order and items above are the input.
        std::vector<std::int64_t> line_totals;
        std::int64_t subtotal, discount;
        // Pairs of rate and VAT amount, in rising order of rate.
        std::vector<std::pair<std::int32_t, std::int64_t>> vat_by_rate;
        std::int64_t vat, total, paid, remaining;
    };
    // Fills just the money fields and leaves the status at its default, so the cases built with it
    // are not cancelled orders. A 0 for the subtotal, or for the VAT together with the total,
    // means "not stored" and is computed from the lines.
    auto order = [](std::int64_t subtotal, std::int64_t discount, std::int64_t vat, std::int64_t total,
                    std::int64_t dep_paid, std::int64_t paid) {
        SalesOrder o;
        o.subtotal = subtotal;
        o.discount_amount = discount;
        o.vat_amount = vat;
        o.total_amount = total;
        o.deposit_paid = dep_paid;
        o.paid_amount = paid;
        return o;
    };
    // The discount is shared out by line value before VAT. In the first case the 900.000 splits
    // into 600.000 and 300.000, so VAT is 10 % of 5.400.000 = 540.000 and 8 % of 2.700.000 =
    // 216.000. When the stored line totals already add up to subtotal less discount, as 950.000 +
    // 1.750.000 = 2.700.000 does, they are the VAT bases themselves and nothing is taken off
    // twice; the printed line totals remain quantity times price.
    const std::vector<Case> cases = {
        {"stored figures win", deposit_order().order, deposit_order().items, {6'000'000, 3'000'000}, 9'000'000,
         900'000, {{8, 216'000}, {10, 540'000}}, 1'900'000, 10'000'000, 1'000'000, 9'000'000},
        {"cancelled: what was paid stays, nothing is left to pay",
         [] {
             SalesOrder o = deposit_order().order;
             o.status = " Cancelled ";
             return o;
         }(),
         deposit_order().items, {6'000'000, 3'000'000}, 9'000'000, 900'000, {{8, 216'000}, {10, 540'000}},
         1'900'000, 10'000'000, 1'000'000, 0},
        {"nothing stored: lines sum and computed VAT",
         order(0, 0, 0, 0, 0, 0),
         {so_line("A", "A", 2, 100'000, 10, 0), so_line("B", "B", 1, 50'000, 8, 0)},
         {200'000, 50'000}, 250'000, 0, {{8, 4'000}, {10, 20'000}}, 24'000, 274'000, 0, 274'000},
        {"discount spread over undiscounted stored totals",
         order(3'000'000, 300'000, 0, 0, 0, 0),
         {so_line("A", "A", 1, 1'000'000, 8, 1'000'000), so_line("B", "B", 1, 2'000'000, 10, 2'000'000)},
         {1'000'000, 2'000'000}, 3'000'000, 300'000, {{8, 72'000}, {10, 180'000}}, 252'000, 2'952'000, 0,
         2'952'000},
        {"stored totals already discounted are the bases",
         order(3'000'000, 300'000, 0, 0, 0, 0),
         {so_line("A", "A", 1, 1'000'000, 8, 950'000), so_line("B", "B", 1, 2'000'000, 10, 1'750'000)},
         {1'000'000, 2'000'000}, 3'000'000, 300'000, {{8, 76'000}, {10, 175'000}}, 251'000, 2'951'000, 0,
         2'951'000},
        {"quantity not a number or negative: stored total, never below 0",
         order(0, 0, 0, 0, 0, 0),
         {so_line("A", "A", std::nan(""), 100'000, 0, 70'000), so_line("B", "B", -2, 5'000, 10, -9),
          so_line("C", "C", 1, -50, -3, 0)},
         {70'000, 0, 0}, 70'000, 0, {{0, 0}, {10, 0}}, 0, 70'000, 0, 70'000},
        {"discount capped at the subtotal; paid is the larger payment",
         order(100'000, 250'000, 0, 0, 40'000, 30'000), {so_line("A", "A", 1, 100'000, 10, 100'000)}, {100'000},
         100'000, 100'000, {{10, 0}}, 0, 0, 40'000, 0},
        {"stored total keeps the stored VAT, even 0",
         order(1'000'000, 0, 0, 1'000'000, 0, 0), {so_line("A", "A", 1, 1'000'000, 10, 1'000'000)},
         {1'000'000}, 1'000'000, 0, {{10, 100'000}}, 0, 1'000'000, 0, 1'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = compute_so_document_figures(c.order, c.items);
        std::vector<std::int64_t> totals;
        // The line totals are gathered into a plain list so that one comparison covers their
        // number, order and values. Bad input ends at 0 here: the line with price -50 gives 0, and
        // its rate of -3 is counted under rate 0.
        for (const auto& l : f.lines) totals.push_back(l.total);
        EXPECT_EQ(totals, c.line_totals);
        EXPECT_EQ(f.subtotal, c.subtotal);
        // A discount above the subtotal is cut to it: 250.000 on 100.000 becomes 100.000, which
        // leaves VAT and total at 0.
        EXPECT_EQ(f.discount, c.discount);
        EXPECT_EQ(f.vat_by_rate, c.vat_by_rate);
        // Checked apart from the breakdown because the two may differ. With a stored total the
        // stored VAT holds, so the first case has 1.900.000 here against rates that add up to
        // 756.000, and the last has 0 against 100.000.
        EXPECT_EQ(f.vat, c.vat);
        EXPECT_EQ(f.total, c.total);
        // Deposit and payment are not added together, since the payment may already contain the
        // deposit: 40.000 and 30.000 give 40.000.
        EXPECT_EQ(f.paid, c.paid);
        // Total less paid, held at 0 from below: a total of 0 with 40.000 paid leaves 0, not
        // -40.000. A cancelled order gives 0 whatever its total.
        EXPECT_EQ(f.remaining, c.remaining);
    }
}

// The status is trimmed and lower-cased before it is matched. A status with a label of its own
// beats the amounts, so "not_required" keeps its label although 5 is required. An empty status or
// "none" is judged by the amounts: 100 of 100 paid is met, 1 of 100 is partial, 0 of 100 is
// awaited. An unknown word with nothing required is shown as it is, in lower case.
TEST(SoDocumentFigures, DepositLabels) {
    struct Case {
        const char* status;
        std::int64_t required, paid;
        const char* label;
    };
    const std::vector<Case> cases = {
        {" PAID ", 0, 0, "Đã đủ cọc"},
        {"partial", 0, 0, "Đã cọc một phần"},
        {"pending", 0, 0, "Chờ đặt cọc"},
        {"Unpaid", 0, 0, "Chờ đặt cọc"},
        {"waived", 0, 0, "Miễn đặt cọc"},
        {"not_required", 5, 0, "Không yêu cầu đặt cọc"},
        {"overridden", 0, 0, "Đã duyệt ngoại lệ xuất hàng"},
        {"", 0, 0, ""},
        {"none", 100, 100, "Đã đủ cọc"},
        {"", 100, 1, "Đã cọc một phần"},
        {" ", 100, 0, "Chờ đặt cọc"},
        {" On_Hold ", 0, 0, "on_hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(so_deposit_status_label(c.status, c.required, c.paid), c.label);
    }
}

// While a deposit is open, the amount asked is the smaller of the missing deposit and the unpaid
// rest of the order. The first case gives min(3.000.000 - 1.000.000, 9.000.000) = 2.000.000; the
// third gives min(5.000.000, 2.000.000) = 2.000.000. Once the deposit is met, the whole balance is
// asked for under the plain order code.
TEST(SoDocumentFigures, PaymentRequests) {
    struct Case {
        const char* name;
        const char* code;
        const char* status;
        std::int64_t total, paid, required, deposit_paid;
        // In order: whether money is asked for, the amount, the transfer text and the label of the
        // amount. A request that asks for nothing still carries the order code and the balance
        // label, so these are compared as well.
        SoPaymentRequest expected;
    };
    const std::vector<Case> cases = {
        {"open deposit", " SO-1 ", "confirmed", 10'000'000, 1'000'000, 3'000'000, 1'000'000,
         {true, 2'000'000, "DAT COC SO-1", kSoDepositAmountLabel}},
        {"open deposit, no code", "  ", "confirmed", 10'000'000, 0, 3'000'000, 0,
         {true, 3'000'000, "DAT COC", kSoDepositAmountLabel}},
        {"deposit above what is left asks only for the rest", "SO-2", "confirmed", 10'000'000, 8'000'000,
         5'000'000, 0, {true, 2'000'000, "DAT COC SO-2", kSoDepositAmountLabel}},
        {"deposit met: the balance", "SO-3", "delivered", 10'000'000, 4'000'000, 3'000'000, 3'000'000,
         {true, 6'000'000, "SO-3", kSoBalanceAmountLabel}},
        {"paid in full: nothing asked", "SO-4", "completed", 10'000'000, 10'000'000, 0, 0,
         {false, 0, "SO-4", kSoBalanceAmountLabel}},
        {"paid in full with a deposit still short: nothing asked", "SO-5", "confirmed", 5'000'000, 5'000'000,
         3'000'000, 0, {false, 0, "SO-5", kSoBalanceAmountLabel}},
        {"cancelled order asks for nothing", "SO-6", " Cancelled ", 10'000'000, 0, 3'000'000, 0,
         {false, 0, "SO-6", kSoBalanceAmountLabel}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order brings just its code and status. The amounts go in as arguments, so a caller
        // can pass figures it computed itself, as the workbook needs when its total differs from
        // the stored one.
        SalesOrder o;
        o.so_code = c.code;
        o.status = c.status;
        EXPECT_EQ(so_payment_request(o, c.total, c.paid, c.required, c.deposit_paid), c.expected);
    }
}

// ---------------------------------------------------------------------------
// PDF

constexpr const char* kDepositOrderGolden = R"J({
  "so_code": "SO-20250305-001",
  "quote_code": "BG-20250301-004.2",
  "customer_po_no": "PO-KH-2026-088",
  "order_date": "05/03/2025",
  "sign_date_text": "Ngày 05 tháng 03 năm 2025",
  "status_label": "Đã xác nhận",
  "is_cancelled": false,
  "void_reason": "",
  "deposit_status_label": "Đã cọc một phần",
  "created_by_name": "Nguyễn Văn A",
  "accent_color": "#1d4ed8",
  "font_family": "Segoe UI",
  "logo_file": "",
  "company": {
    "name": "Công ty TNHH Thiết bị Ánh Dương",
    "tax_code": "0312345678",
    "address": "12 Nguyễn Huệ, Quận 1, TP. Hồ Chí Minh",
    "phone": "028 3822 1234",
    "fax": "",
    "email": "sales@anhduong.vn",
    "bank_account": "CN Sài Gòn"
  },
  "customer": {
    "name": "Anh Minh",
    "company_name": "Công ty CP Xây dựng Hòa Bình",
    "tax_code": "0301234567",
    "phone": "0903 000 111",
    "address": "45 Láng Hạ, Hà Nội"
  },
  "bank": {
    "bank_name": "Vietcombank - Ngân hàng TMCP Ngoại thương Việt Nam",
    "account_no": "0123456789",
    "account_holder": "CONG TY ANH DUONG",
    "note": "CN Sài Gòn",
    "summary": "Vietcombank - 0123456789 (CONG TY ANH DUONG) — CN Sài Gòn",
    "qr_file": "bank_qr.png",
    "qr_amount_fmt": "2.000.000",
    "transfer_content": "DAT COC SO-20250305-001"
  },
  "items": [
    {
      "sku": "MK-01",
      "item_name": "Máy khoan Bosch GBH 2-26",
      "unit": "Cái",
      "ordered_qty_fmt": "2",
      "unit_price_fmt": "3.000.000",
      "vat_percent": 10,
      "line_total_fmt": "6.000.000"
    },
    {
      "sku": "MUI-6",
      "item_name": "Mũi khoan 6 ly",
      "unit": "Cái",
      "ordered_qty_fmt": "10",
      "unit_price_fmt": "300.000",
      "vat_percent": 8,
      "line_total_fmt": "3.000.000"
    }
  ],
  "subtotal_fmt": "9.000.000",
  "discount_amount": 900000,
  "discount_amount_fmt": "900.000",
  "vat_breakdown": [
    {
      "rate": 8,
      "amount_fmt": "216.000"
    },
    {
      "rate": 10,
      "amount_fmt": "540.000"
    }
  ],
  "vat_amount_fmt": "1.900.000",
  "total_amount_fmt": "10.000.000",
  "deposit_required": 3000000,
  "deposit_required_fmt": "3.000.000",
  "paid_amount_fmt": "1.000.000",
  "credit_amount": 0,
  "credit_amount_fmt": "0",
  "remaining_amount_fmt": "9.000.000",
  "total_in_words": "Mười triệu đồng chẵn.",
  "note": "Giao hàng giờ hành chính",
  "signers": [
    {
      "title": "XÁC NHẬN CỦA KHÁCH HÀNG",
      "hint": "(Ký, ghi rõ họ tên & đóng dấu)"
    },
    {
      "title": "ĐẠI DIỆN BÊN BÁN",
      "hint": "(Ký, ghi rõ họ tên & đóng dấu)"
    }
  ]
})J";

class SoPdfExport : public ::testing::Test {
protected:
    // Must be declared before typst, whose initializer calls dir.root(); members are built in the
    // order of their declaration.
    test::TempDataDir dir;
    test::TestClock clock;
    FakeTypst typst{dir.root() / "typst"};
    // The tests do not create the "out" folder before they export into it.
    fs::path out() const { return dir.root() / "out" / "don-hang.pdf"; }
};

TEST_F(SoPdfExport, GoldenDataFile) {
    auto done = export_sales_order_pdf_file(company(), deposit_order(), out(), typst.options());
    ASSERT_TRUE(done) << done.error().full_text();
    // The whole text is compared, so key order, indentation and number formats count as well as
    // the values. A field that is added, renamed or moved in the writer needs the same change in
    // the golden text and, where it is used, in the template. The data is read from a copy because
    // the export removes its work folder.
    EXPECT_EQ(typst.data_copy(), kDepositOrderGolden);
    // The QR picture is in the folder because a deposit is still open and the company has bank
    // details; the cancelled order below gets the same folder without it.
    EXPECT_EQ(typst.listing(), (std::vector<std::string>{"bank_qr.png", "sales_order.typ", "sales_order_data.json"}));
    EXPECT_TRUE(typst.work_folders_gone());
    EXPECT_EQ(read_file(out()), "%PDF-1.7 fake");
}

// Joins several fallbacks in one order: a status in capitals, a blank creation time, no customer
// record and a customer name made of spaces. Blank text must count as missing, not be printed.
TEST_F(SoPdfExport, CancelledOrderAndWalkInCustomer) {
    auto b = deposit_order();
    b.order.status = "CANCELLED";
    b.order.created_at = " ";
    b.customer.reset();
    b.order.customer_name = "  ";
    auto done = export_sales_order_pdf_file(company(), b, out(), typst.options());
    ASSERT_TRUE(done) << done.error().full_text();
    const auto data = pdf::Json::parse(typst.data_copy());
    EXPECT_EQ(data["is_cancelled"], true);
    EXPECT_EQ(data["status_label"], "Đã hủy");
    EXPECT_EQ(data["order_date"], "07/03/2025");  // today, as the order has no date
    // Unlike the order date, the signing date does not fall back to today: without a creation date
    // it stays a dotted line to be filled in by hand.
    EXPECT_EQ(data["sign_date_text"], "Ngày ..... tháng ..... năm .........");
    // With neither a customer record nor a usable name on the order, the buyer is shown as a
    // walk-in customer.
    EXPECT_EQ(data["customer"]["name"], "Khách lẻ");
    EXPECT_EQ(data["customer"]["company_name"], "");
    // A void document asks for no money: no payment block, no QR.
    EXPECT_EQ(data["bank"]["qr_amount_fmt"], "");
    EXPECT_EQ(data["bank"]["transfer_content"], "");
    EXPECT_EQ(data["bank"]["qr_file"], "");
    EXPECT_EQ(data["bank"]["account_no"], "");
    EXPECT_EQ(typst.listing(), (std::vector<std::string>{"sales_order.typ", "sales_order_data.json"}));
}

// A cancelled order owes nothing: what was asked as deposit and what the
// customer already paid stay facts, but "Còn lại phải thanh toán" reads 0
// and nothing on the page still waits for a deposit. The same order, open,
// keeps its real balance.
struct OwedCase {
    const char* name;
    const char* status;
    const char* deposit_status;
    // The PDF's balance, taken from the stored total: 10.000.000 - 1.000.000 = 9.000.000.
    std::string remaining_fmt;
    // A cancelled order keeps "partial", which tells of money received, but loses "pending", which
    // would announce a payment nobody expects any more.
    std::string deposit_label;
    // Differs from the PDF text for open orders because the sheet works from its own total:
    // 8.856.000 - 1.000.000 = 7.856.000.
    double remaining;  // the workbook's balance cell
    bool request_row;  // "Yêu cầu đặt cọc:" on the sheet
};
// Shared by the PDF and the workbook test, so both documents are held to the same rule. Cancelled
// and open rows come in pairs with the same deposit status, which pins each difference on the
// order status alone.
const std::vector<OwedCase> kOwedCases = {
    {"cancelled, deposit part paid", " Cancelled ", "partial", "0", "Đã cọc một phần", 0, false},
    {"cancelled, deposit awaited", "CANCELLED", "pending", "0", "", 0, false},
    {"open, deposit part paid", "confirmed", "partial", "9.000.000", "Đã cọc một phần", 7'856'000, true},
    {"open, deposit awaited", "confirmed", "pending", "9.000.000", "Chờ đặt cọc", 7'856'000, true},
};

TEST_F(SoPdfExport, CancelledOrderOwesNothing) {
    for (const auto& c : kOwedCases) {
        SCOPED_TRACE(c.name);
        // A fresh order for each pass, so nothing set for one case carries over to the next. The
        // output path is reused, so later passes also export over an existing file.
        auto b = deposit_order();
        b.order.status = c.status;
        b.order.deposit_status = c.deposit_status;
        auto done = export_sales_order_pdf_file(company(), b, out(), typst.options());
        ASSERT_TRUE(done) << done.error().full_text();
        const auto data = pdf::Json::parse(typst.data_copy());
        EXPECT_EQ(data["remaining_amount_fmt"], c.remaining_fmt);
        EXPECT_EQ(data["paid_amount_fmt"], "1.000.000") << "what was paid stays on the order";
        EXPECT_EQ(data["deposit_status_label"], c.deposit_label);
        EXPECT_EQ(data["total_amount_fmt"], "10.000.000");
    }
}

TEST_F(SoPdfExport, TypstFailureNamesTheOrderAndLeavesNothing) {
    typst.fail_next();
    auto done = export_sales_order_pdf_file(company(), deposit_order(), out(), typst.options());
    ASSERT_FALSE(done);
    // The message joins the kind of document with the first error typst printed, so the user
    // learns both what failed and why.
    EXPECT_EQ(done.error().message, "Typst biên dịch PDF Đơn đặt hàng bán (SO) thất bại: error: unknown variable: foo");
    EXPECT_TRUE(typst.work_folders_gone());
    // A failed run must not leave an empty or half-written PDF where the user expects the
    // document.
    EXPECT_FALSE(fs::exists(out()));
}

TEST(SoPdfTemplate, WrittenTemplateIsTheSourceFile) {
    const fs::path source = fs::path(ZAREM_SOURCE_DIR) / "src" /
                            "export" / "pdf" / "sales_order.typ";
    ASSERT_TRUE(fs::exists(source)) << source;
    // The template text built into the program has to match the .typ file in the source tree; a
    // change to one without the other fails here.
    EXPECT_EQ(sales_order_typ_source(), read_file(source));
    // The template reads its data by this file name, relative to itself, and the golden test
    // expects the same name in the work folder. Renaming it on one side would leave typst without
    // data.
    EXPECT_TRUE(sales_order_typ().starts_with("#let data = json(\"sales_order_data.json\")\n"));
}

// ---------------------------------------------------------------------------
// Workbook

TEST(SoWorkbook, FormulasRowsAndPaymentBlock) {
    // The order is open and has two lines, which fixes the layout used below: header in row 10,
    // lines in 11 and 12, subtotal 13, discount 14, one VAT row per rate in 15 and 16, total 17,
    // deposit asked 18, deposit paid 19, paid 20, balance 21.
    test::TempDataDir dir;
    const fs::path path = dir.root() / "don-hang.xlsx";
    auto b = deposit_order();
    // This becomes cell C12, as the second line stands in row 12.
    b.items[1].item_name = "=HYPERLINK(\"http://x\",\"y\")";
    ASSERT_TRUE(export_sales_order_xlsx_file(company(), b, path));
    const test::XlsxBook book = test::read_xlsx_book(path);
    ASSERT_EQ(book.sheet_names(), (std::vector<std::string>{"DonHangBan"}));
    const auto& s = book.sheet("DonHangBan");

    EXPECT_EQ(s.text("A5"), "ĐƠN ĐẶT HÀNG BÁN (SALES ORDER)");
    EXPECT_EQ(s.text("A6"), "Số đơn hàng: SO-20250305-001 | Ngày lập: 05/03/2025 | Trạng thái: Đã xác nhận | "
                            "Báo giá gốc: BG-20250301-004.2 | PO KH: PO-KH-2026-088");
    EXPECT_EQ(s.text("A7"), "Khách hàng: Anh Minh - Công ty CP Xây dựng Hòa Bình");
    EXPECT_EQ(s.text("A8"), "MST: 0301234567 | ĐT: 0903 000 111 | Email: minh@hoabinh.vn | Đ/C: 45 Láng Hạ, Hà Nội");
    EXPECT_EQ(s.text("A9"), "Nhân viên kinh doanh: Nguyễn Văn A | PO khách hàng: PO-KH-2026-088 | Hạn giữ hàng: 08/03/2025");
    const std::vector<std::string> headers = {"STT", "Mã SKU", "Tên hàng hóa / Quy cách", "ĐVT",
                                              "SL đặt", "Đơn giá", "VAT (%)", "Thành tiền"};
    // Turns the index into a column letter, 0 into A and 7 into H, which works while the table
    // stays within single-letter columns.
    for (std::size_t c = 0; c < headers.size(); ++c)
        EXPECT_EQ(s.text(std::string(1, static_cast<char>('A' + c)) + "10"), headers[c]);
    EXPECT_NEAR(s.col_widths.at(3), 36, 0.72);

    // A user text that looks like a formula stays a text.
    EXPECT_EQ(s.formula("C12"), "");
    EXPECT_EQ(s.text("C12"), "=HYPERLINK(\"http://x\",\"y\")");
    EXPECT_NE(s.at("C12").type, "");

    // Formula and saved number are checked together: a viewer that does not recalculate shows the
    // number, while a later edit in the sheet goes through the formula, so the two must agree when
    // the file is written.
    struct FormulaCell {
        const char* ref;
        const char* formula;
        double value;
    };
    // Traced for the first line: its share of the discount is 600.000, so J11 is (6.000.000 -
    // 600.000) * 10 / 100 = 540.000, and the row for rate 10 picks it up. H17 is then 8.100.000 +
    // 756.000 = 8.856.000. H21 subtracts H20 alone and not the deposit in H19, because the
    // 1.000.000 paid already contains it.
    const std::vector<FormulaCell> formulas = {
        {"H11", "=ROUND(E11*F11,0)", 6'000'000},
        {"H12", "=ROUND(E12*F12,0)", 3'000'000},
        {"H13", "=SUM(H11:H12)", 9'000'000},
        // One VAT row per rate, as the PDF lists them: the VAT of each line
        // on its share of the discount (column J), rounded as the stored
        // order was, summed for the rate written in column G.
        {"H15", "=SUMIF(G$11:G$12,G15,J$11:J$12)", 216'000},
        {"H16", "=SUMIF(G$11:G$12,G16,J$11:J$12)", 540'000},
        {"J11", "=ROUND(MAX(0,H11-I11)*G11/100,0)", 540'000},
        {"J12", "=ROUND(MAX(0,H12-I12)*G12/100,0)", 216'000},
        {"H17", "=MAX(0,H13-H14)+SUM(H15:H16)", 8'856'000},
        {"H21", "=MAX(0,H17-H20)", 7'856'000},
    };
    for (const auto& c : formulas) {
        SCOPED_TRACE(c.ref);
        EXPECT_EQ(s.formula(c.ref), c.formula);
        EXPECT_DOUBLE_EQ(s.number(c.ref), c.value);
    }
    struct Row {
        const char* label_ref;
        const char* label;
        double value;
    };
    for (const auto& r : std::vector<Row>{{"A14", "Chiết khấu:", 900'000},
                                          {"A15", "Thuế GTGT (VAT):", 216'000},
                                          {"A16", "Thuế GTGT (VAT):", 540'000},
                                          {"A18", "Yêu cầu đặt cọc:", 3'000'000},
                                          {"A19", "Đã đặt cọc:", 1'000'000},
                                          {"A20", "Đã thanh toán:", 1'000'000}}) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(s.text(r.label_ref), r.label);
        // Adding 1 to the pointer skips the column letter, so "A14" becomes "14" and the value is
        // read from H14. This holds for references with a one-letter column.
        EXPECT_DOUBLE_EQ(s.number(std::string("H") + (r.label_ref + 1)), r.value);
    }
    // The rate has to be a number in a cell of its own, since the SUMIF beside it uses it as the
    // criterion; a text such as "8 %" would match no line.
    EXPECT_DOUBLE_EQ(s.number("G15"), 8);
    EXPECT_DOUBLE_EQ(s.number("G16"), 10);
    // Each line's share of the discount is a formula of the line values and
    // the discount cell, so an edited quantity moves the VAT with it.
    for (const char* ref : {"I11", "I12", "K11", "K12"})
        EXPECT_NE(s.formula(ref).find("$H$14"), std::string::npos) << ref << " " << s.formula(ref);
    EXPECT_TRUE(s.merged("A13:G13"));
    // The label stops at F here, while the subtotal's runs to G, because G holds the rate and
    // would be swallowed by a wider merge.
    EXPECT_TRUE(s.merged("A15:F15"));
    EXPECT_EQ(s.text("A17"), "TỔNG GIÁ TRỊ ĐƠN HÀNG:");
    EXPECT_EQ(s.text("A21"), "Còn lại phải thanh toán:");
    // The stored total says 10.000.000, the sheet computes 8.856.000: the
    // words and the balance asked for follow the sheet.
    EXPECT_EQ(s.text("A22"), "Bằng chữ: " + amount_in_vietnamese_words(8'856'000));
    EXPECT_EQ(s.text("A24"), "Ghi chú đơn hàng:");
    EXPECT_EQ(s.text("A25"), "Giao hàng giờ hành chính");
    EXPECT_EQ(s.text("A27"), "TÀI KHOẢN NGÂN HÀNG THỤ HƯỞNG:");
    const std::string bank = s.text("C28");
    // The deposit still open, 3.000.000 - 1.000.000, not the whole balance of 7.856.000.
    EXPECT_NE(bank.find("Số tiền đặt cọc cần chuyển: 2.000.000 VNĐ"), std::string::npos) << bank;
    EXPECT_NE(bank.find("Nội dung chuyển khoản: DAT COC SO-20250305-001"), std::string::npos) << bank;
    // The company settings name no logo, so no other picture is expected.
    EXPECT_EQ(s.pictures.size(), 1u);  // the transfer QR
    // Taken from the order's creation date, like the date in row 6.
    EXPECT_EQ(s.text("A30"), "Ngày 05 tháng 03 năm 2025");
    EXPECT_EQ(s.text("A31"), "XÁC NHẬN CỦA KHÁCH HÀNG");
    EXPECT_EQ(s.text("E31"), "ĐẠI DIỆN BÊN BÁN");
    // The seller's name stands five rows below the title, which leaves room for the signature.
    EXPECT_EQ(s.text("E36"), "Nguyễn Văn A");
}

TEST(SoWorkbook, CancelledOrderOwesNothing) {
    test::TempDataDir dir;
    for (const auto& c : kOwedCases) {
        SCOPED_TRACE(c.name);
        auto b = deposit_order();
        b.order.status = c.status;
        b.order.deposit_status = c.deposit_status;
        const fs::path path = dir.root() / "don.xlsx";
        ASSERT_TRUE(export_sales_order_xlsx_file(company(), b, path));
        const test::XlsxBook book = test::read_xlsx_book(path);
        const auto& s = book.sheet("DonHangBan");
        // The rows are found by their label in column A, not by fixed numbers: a cancelled order
        // adds a banner above the table and drops the deposit request, so the rows below them
        // shift.
        std::string balance_row, request_row, paid_row;
        for (const auto& [ref, cell] : s.cells) {
            if (ref[0] != 'A') continue;
            if (cell.value == "Còn lại phải thanh toán:") balance_row = ref.substr(1);
            if (cell.value == "Yêu cầu đặt cọc:") request_row = ref.substr(1);
            if (cell.value == "Đã thanh toán:") paid_row = ref.substr(1);
        }
        ASSERT_FALSE(balance_row.empty()) << "the balance row is kept";
        EXPECT_EQ(!request_row.empty(), c.request_row);
        EXPECT_DOUBLE_EQ(s.number("H" + paid_row), 1'000'000);
        // For a cancelled order this is 0, although 7.856.000 would remain by the sheet's own
        // arithmetic.
        EXPECT_DOUBLE_EQ(s.number("H" + balance_row), c.remaining);
        EXPECT_EQ(book.style_of(s, "H" + balance_row).num_format, book.style_of(s, "H17").num_format)
            << "the balance keeps the total's format";
        // An open order keeps a live formula, here =MAX(0,H17-H20), so edits move the balance. A
        // cancelled one holds a plain 0.
        if (c.request_row)
            EXPECT_EQ(s.formula("H" + balance_row), fmt::format("=MAX(0,H17-H{})", paid_row));
        else
            EXPECT_EQ(s.formula("H" + balance_row), "") << "a formula would bring the old balance back";
    }
}

TEST(SoWorkbook, OpenOrderWithoutDepositKeepsTheRequestRow) {
    test::TempDataDir dir;
    const fs::path path = dir.root() / "mo.xlsx";
    b2b::SalesOrderBundle b;
    b.order.so_code = "SO-10";
    b.order.status = "confirmed";
    // One line at rate 0, so the rows lie one or two higher than in the two-line order: subtotal
    // 12, discount 13, VAT 14, total 15.
    b.items = {so_line("A", "A", 1, 100'000, 0, 100'000)};
    ASSERT_TRUE(export_sales_order_xlsx_file(company(), b, path));
    const test::XlsxBook book = test::read_xlsx_book(path);
    const auto& s = book.sheet("DonHangBan");
    EXPECT_DOUBLE_EQ(s.number("H14"), 0);  // no rate above 0: the line VATs add up to 0
    // A VAT row is written even when no line is taxed, with the rate 0 in G14, so the total's
    // formula keeps a range to sum.
    EXPECT_EQ(s.formula("H14"), "=SUMIF(G$11:G$11,G14,J$11:J$11)");
    EXPECT_DOUBLE_EQ(s.number("G14"), 0);
    // The request row stays on an open order although no deposit is required, and the paid row
    // follows at once because no deposit has been paid.
    EXPECT_EQ(s.text("A16"), "Yêu cầu đặt cọc:");
    EXPECT_EQ(s.text("A17"), "Đã thanh toán:");
    // 100.000 - 0: nothing is paid, so the balance equals the total.
    EXPECT_EQ(s.formula("H18"), "=MAX(0,H15-H17)");
    EXPECT_DOUBLE_EQ(s.number("H18"), 100'000);
}

TEST(SoWorkbook, OrderWithoutLinesOrDeposit) {
    test::TempDataDir dir;
    const fs::path path = dir.root() / "trong.xlsx";
    // No lines, no customer record and no creation date, so the sheet has to live on the stored
    // order amounts alone.
    b2b::SalesOrderBundle b;
    b.order.so_code = "SO-9";
    b.order.status = "cancelled";
    b.order.customer_name = " Khách vãng lai ";
    b.order.subtotal = 500'000;
    // A negative discount counts as none: H13 reads 0, where subtracting -5 would raise the total.
    b.order.discount_amount = -5;
    b.order.vat_amount = 50'000;
    b.order.total_amount = 550'000;
    b.order.paid_amount = 100'000;
    ASSERT_TRUE(export_sales_order_xlsx_file(company(), b, path));
    const test::XlsxBook book = test::read_xlsx_book(path);
    const auto& s = book.sheet("DonHangBan");
    EXPECT_EQ(s.text("A7"), "Khách hàng: Khách vãng lai");
    // Row 8 holds the tax code, phone, email and address from the customer record; without a
    // record the row stays empty.
    EXPECT_FALSE(s.has("A8"));
    // The void banner stands in row 10; the table and totals sit one row lower.
    EXPECT_EQ(s.text("A10"), "CHỨNG TỪ ĐÃ HỦY (VOID) — ĐƠN HÀNG KHÔNG CÒN HIỆU LỰC");
    EXPECT_EQ(s.text("A11"), "STT");
    // With no lines there is nothing to sum, so the subtotal is written as the stored number. A
    // SUM would give 0 and lose the 500.000.
    EXPECT_EQ(s.formula("H12"), "");
    EXPECT_DOUBLE_EQ(s.number("H12"), 500'000);
    EXPECT_DOUBLE_EQ(s.number("H13"), 0);
    EXPECT_DOUBLE_EQ(s.number("H14"), 50'000);
    // The total stays a formula even without lines: 500.000 - 0 + 50.000 = 550.000, the amount
    // spelled out in A18.
    EXPECT_EQ(s.formula("H15"), "=MAX(0,H12-H13)+SUM(H14:H14)");
    // A cancelled order has no deposit request row, and without a deposit
    // there is no "Đã đặt cọc:" row either.
    EXPECT_EQ(s.text("A16"), "Đã thanh toán:");
    // What was paid stays; the cancelled order owes nothing more.
    EXPECT_DOUBLE_EQ(s.number("H16"), 100'000);
    EXPECT_EQ(s.formula("H17"), "");
    EXPECT_DOUBLE_EQ(s.number("H17"), 0);
    EXPECT_EQ(s.text("A18"), "Bằng chữ: " + amount_in_vietnamese_words(550'000));
    // No note, and a cancelled order asks for no payment: the signatures
    // follow three rows below the balance, with no bank block or QR.
    EXPECT_EQ(s.text("A20"), "Ngày ..... tháng ..... năm .........");
    // Searches each cell of the sheet, so a bank block would be noticed in whatever row it ended
    // up.
    for (const auto& [ref, cell] : s.cells)
        EXPECT_EQ(cell.value.find("TÀI KHOẢN NGÂN HÀNG"), std::string::npos) << ref;
    EXPECT_TRUE(s.pictures.empty());
}

// ---------------------------------------------------------------------------
// Over the database

class SoDocumentWriter : public ::testing::Test {
protected:
    // Stores one order with one line. The order has no VAT amount, but its total of 220.000 is the
    // 200.000 of the line plus 10 %. The lock is local to this method and ends with it, which
    // leaves the database free for the writer under test.
    void SetUp() override {
        shared = test::open_test_database(dir, "so.db", StorageMode::Offline);
        auto db = db::lock_database(shared);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->execute("INSERT INTO customers (name, company_name) VALUES ('Anh Minh', 'Hòa Bình')"));
        // Customer 1 is the row inserted just above. The order carries the name 'Hòa Bình' and the
        // record 'Anh Minh', so a test can see which of the two was printed.
        ASSERT_TRUE((*db)->execute(
            "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, deposit_required, "
            "deposit_paid, subtotal, total_amount, created_at) VALUES (' SO-DB-1 ', 1, 'Hòa Bình', "
            "'confirmed', 0, 0, 200000, 220000, '2025-03-04 08:00:00')"));
        // Has to be read before the next insert, which would replace the last row id with that of
        // the order line.
        so_id = (*db)->last_insert_rowid();
        ASSERT_TRUE((*db)->execute(
            "INSERT INTO sales_order_items (so_id, sku, item_name, ordered_qty, unit_price, "
            "estimated_cost_price, vat_percent, line_total) VALUES (?1, 'A', 'Hàng A', 2, 100000, 60000, 10, "
            "200000)",
            so_id));
    }
    // Declared before the database so that it is destroyed after it: the fixture lets go of its
    // database handle before the folder is cleaned up.
    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase shared;
    std::int64_t so_id = 0;
};

TEST_F(SoDocumentWriter, WritesTheStoredOrder) {
    const fs::path path = dir.root() / "so.xlsx";
    auto done = write_so_document(shared, so_id, path, SoDocumentKind::Xlsx);
    ASSERT_TRUE(done) << done.error().full_text();
    EXPECT_EQ(*done, " SO-DB-1 ");  // the code as stored, for the toast
    const test::XlsxBook book = test::read_xlsx_book(path);
    const auto& s = book.sheet("DonHangBan");
    // The name comes from the joined customer record; the order's own copy would have given just
    // 'Hòa Bình'.
    EXPECT_EQ(s.text("A7"), "Khách hàng: Anh Minh - Hòa Bình");
    EXPECT_EQ(s.text("C11"), "Hàng A");
    EXPECT_DOUBLE_EQ(s.number("H11"), 200'000);
}

TEST_F(SoDocumentWriter, PdfThroughTheTypesetter) {
    FakeTypst typst(dir.root() / "typst");
    auto done = write_so_document(shared, so_id, dir.root() / "so.pdf", SoDocumentKind::Pdf, typst.options());
    ASSERT_TRUE(done) << done.error().full_text();
    const auto data = pdf::Json::parse(typst.data_copy());
    // Trimmed in the document, whereas the writer's return value keeps the stored spaces.
    EXPECT_EQ(data["so_code"], "SO-DB-1");
    EXPECT_EQ(data["items"][0]["line_total_fmt"], "200.000");
}

TEST_F(SoDocumentWriter, MissingOrder) {
    auto done = write_so_document(shared, 999, dir.root() / "x.xlsx", SoDocumentKind::Xlsx);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, "Không tìm thấy Đơn hàng (ID #999).");
    // The order is looked up before anything is written, so a wrong id leaves no empty workbook
    // behind.
    EXPECT_FALSE(fs::exists(dir.root() / "x.xlsx"));
}

// ---------------------------------------------------------------------------
// The view's task

class SoExportView : public QuoteViewTest {
protected:
    // Replaces the document writer with one that records its arguments and returns a prepared
    // result, so these tests cover the view's part alone: dialog, path, busy flag and toast. The
    // base class sets up first because it provides the view.
    void SetUp() override {
        QuoteViewTest::SetUp();
        set_so_document_writer([this](const db::SharedDatabase&, std::int64_t id, const fs::path& path,
                                      SoDocumentKind kind) -> Result<std::string> {
            calls.push_back({id, path, kind});
            if (!result) return std::unexpected(result.error());
            return *result;
        });
    }
    // The order matters: pending work gets time to finish while the recorder is still in place,
    // then the recorder is removed because it holds a pointer to this fixture, and the view is
    // torn down last.
    void TearDown() override {
        settle(20);
        set_so_document_writer(nullptr);
        QuoteViewTest::TearDown();
    }
    struct Call {
        std::int64_t id;
        fs::path path;
        SoDocumentKind kind;
    };
    // Filled while an export runs, so a test reads it after the view is no longer busy.
    std::vector<Call> calls;
    // The spaces set this apart from the "SO-1" the tests pass in, which shows whether a toast
    // used the writer's answer or the caller's argument. A test that wants a failure overwrites it
    // before it starts the export.
    Result<std::string> result = std::string(" SO-1 ");
    ChooserGuard chooser;
};

// Both calls must end before the file dialog opens, and without a message: the first because 0 is
// not an order id, the second because another task is running.
TEST_F(SoExportView, IgnoredWithoutAnOrderOrWhileBusy) {
    export_sales_order_pdf(*view, 0, "SO-1");
    view->busy = true;
    export_sales_order_xlsx(*view, 3, "SO-1");
    view->busy = false;
    EXPECT_TRUE(chooser.chooser->requests.empty());
    settle();
    EXPECT_TRUE(toast_texts(view.get()).empty());
}

// The chooser has no answer set here, which stands for a cancelled dialog. A blank code falls back
// to the id, giving "SO-7.pdf"; a slash, which cannot be part of a file name, becomes a hyphen,
// giving "SO-2025-8.xlsx".
TEST_F(SoExportView, DialogNamesAndCancel) {
    struct Case {
        SoDocumentKind kind;
        std::int64_t id;
        const char* code;
        const char* title;
        const char* name;
        const char* filter;
    };
    const std::vector<Case> cases = {
        {SoDocumentKind::Pdf, 7, "  ", "In Đơn hàng bán (SO) ra PDF", "SO-7.pdf", "Tài liệu PDF (*.pdf)"},
        {SoDocumentKind::Xlsx, 8, "SO/2025/8", "Xuất Đơn hàng bán (SO) ra Excel (.xlsx)", "SO-2025-8.xlsx",
         "Sổ tính Excel (*.xlsx)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that index 0 below is the request of the current one.
        chooser.chooser->requests.clear();
        start_so_document_export(*view, c.kind, c.id, c.code);
        ASSERT_EQ(chooser.chooser->requests.size(), 1u);
        EXPECT_EQ(chooser.chooser->requests[0].title.toStdString(), c.title);
        EXPECT_EQ(chooser.chooser->requests[0].suggested_name.toStdString(), c.name);
        EXPECT_EQ(chooser.chooser->requests[0].filter.toStdString(), c.filter);
        // A cancelled dialog must not leave the view busy, or later exports would be ignored.
        EXPECT_FALSE(view->busy);
    }
    settle();
    EXPECT_TRUE(toast_texts(view.get()).empty());
    // The writer runs after a path was chosen, so cancelling leaves no call behind.
    EXPECT_TRUE(calls.empty());
}

TEST_F(SoExportView, PdfExportReportsTheStoredCode) {
    // Chosen without an extension on purpose: the writer must receive "don-hang.pdf".
    chooser.chooser->answer = dir.root() / "don-hang";
    export_sales_order_pdf(*view, 7, "SO-1");
    // The flag is already set when the call returns, before the result is in, so a second click
    // during the export is turned away.
    EXPECT_TRUE(view->busy);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, 7);
    EXPECT_EQ(calls[0].path, dir.root() / "don-hang.pdf");
    EXPECT_EQ(calls[0].kind, SoDocumentKind::Pdf);
    // The double spaces around the code are right: the writer's " SO-1 " is put into the sentence
    // as it came.
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{"Đã xuất Đơn hàng  SO-1  (PDF): " + (dir.root() / "don-hang.pdf").string()}));
}

TEST_F(SoExportView, ExcelFailureIsAnErrorToast) {
    // This path already ends in .xlsx.
    chooser.chooser->answer = dir.root() / "don-hang.xlsx";
    result = fail("Không tìm thấy Đơn hàng (ID #7).");
    export_sales_order_xlsx(*view, 7, "SO-1");
    // The flag must be cleared after a failure too, or the view would accept no further export.
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{"Lỗi xuất Đơn hàng SO (Excel): Không tìm thấy Đơn hàng (ID #7)."}));
}

// ---------------------------------------------------------------------------
// One real compile

TEST(SoPdfRender, RealTypstCompilesOpenAndCancelledOrders) {
    const auto tool = real_typst();
    ZAREM_REQUIRE_TOOL(tool, "no typst command");
    test::TempDataDir dir;
    const fs::path out = review_dir(dir.root() / "out");
    pdf::PdfRenderOptions options = pdf::default_pdf_render_options();
    // Hands the export the command already found, so it does not look for the tool again. The path
    // is copied into the lambda because options keeps the function beyond this line.
    options.ensure_tool = [t = *tool]() -> Result<std::string> { return t; };
    // A temp root of its own makes the check for leftovers below meaningful, as other programs do
    // not write there.
    options.temp_root = dir.root() / "tmp";
    auto cancelled = deposit_order();
    cancelled.order.status = "cancelled";
    struct Case {
        const char* file;
        b2b::SalesOrderBundle order;
        // Text looked for in the finished PDF. Each must come out on one line, so short pieces
        // that the layout does not break work best.
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"so-deposit.pdf", deposit_order(),
         {"ĐƠN ĐẶT HÀNG BÁN (SALES ORDER)", "THÔNG TIN KHÁCH HÀNG", "Máy khoan Bosch", "TỔNG GIÁ TRỊ ĐƠN HÀNG",
          "Yêu cầu đặt cọc", "Còn lại phải thanh toán", "DAT COC SO-20250305-001", "ĐẠI DIỆN BÊN BÁN"}},
        {"so-cancelled.pdf", cancelled, {"CHỨNG TỪ ĐÃ HỦY (VOID)", "Đã hủy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto done = export_sales_order_pdf_file(company(), c.order, out / c.file, options);
        ASSERT_TRUE(done) << done.error().full_text();
        EXPECT_EQ(read_file(out / c.file).substr(0, 5), "%PDF-");
        // The real run has to remove its work folder as well, after each document.
        EXPECT_TRUE(fs::is_empty(options.temp_root));
        // The "-" sends the text to standard output, from where it is searched; -layout keeps
        // words of one row together.
        auto text = pdf::run_process({"pdftotext", {"-layout", (out / c.file).string(), "-"}, {},
                                      std::chrono::seconds(30)});
        // Reading the text is an extra: where pdftotext is absent or fails, the checks above still
        // count, and both the text search and the page pictures are passed over.
        if (!text || text->exit_code != 0) continue;  // no pdftotext here
        for (const auto& t : c.texts) EXPECT_NE(text->std_out.find(t), std::string::npos) << t;
        (void)pdf::run_process({"pdftoppm", {"-png", "-r", "60", (out / c.file).string(),
                                             (out / fs::path(c.file).stem()).string()},
                                {}, std::chrono::seconds(30)});
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
