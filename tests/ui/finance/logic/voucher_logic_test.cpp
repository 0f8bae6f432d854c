/*
 * Checks the rules behind a payment voucher form, from the status line and fill buttons to the
 * finished request. The direction code ("ar", "ap", "expense" or "ar_refund") decides which
 * partner, texts and allocations apply. With automatic allocation the request carries no rows;
 * with manual allocation the typed amounts are matched by index to the open documents. Tests in
 * which today matters hold a fixed clock for their whole body, because the clock is global state.
 * Messages are compared literally, so a change of wording has to be made here too.
 */
#include "ui/finance/logic/voucher_logic.h"

#include <chrono>
#include <limits>

#include <gtest/gtest.h>

#include "utils/bank_qr.h"
#include "utils/clock.h"

namespace zarem::ui::finance {
namespace {

using namespace std::chrono;

// Replaces the global clock for as long as the object lives, so it must be a named local; a
// temporary would restore the clock at the end of its statement. Ten in the morning leaves the
// date unchanged even if the seven hours passed alongside are added, since that makes 17:00 on the
// same day.
struct ClockAt {
    explicit ClockAt(int y, unsigned m, unsigned d) {
        const auto at = sys_days{year{y} / month{m} / day{d}} + hours{10};
        set_clock(std::make_shared<FixedClock>(time_point_cast<system_clock::duration>(at), seconds{7 * 3600}));
    }
    // Runs on an early return from a failed ASSERT as well, so a fixed date does not leak into the
    // next test.
    ~ClockAt() { set_clock(nullptr); }
};

// Fills the leading fields in declaration order and leaves the text empty. Balance and deposit due
// keep their defaults, so tests about those set them afterwards.
OpenDocumentRow doc(std::string code, std::string kind, std::int64_t id, std::int64_t due, std::int64_t fill) {
    return {std::move(code), "", std::move(kind), id, due, fill};
}

TEST(VoucherStatusLine, ToneAndTextByHowMuchIsAllocated) {
    struct Case {
        std::int64_t amount, sum;
        BadgeTone tone;
        const char* text;
    };
    // An excess is reported even for a voucher of 0, as the last case shows. A sum of 0 stays
    // neutral also when the amount is 0, so 0 of 0 is not announced as fully allocated. In between
    // the text names the rest: 1,000,000 − 400,000 = 600,000.
    const Case cases[] = {
        {1000000, 1100000, BadgeTone::Danger, "Vượt quá: 100.000 đ"},
        {1000000, 1000000, BadgeTone::Success, "Đã phân bổ đủ 100%"},
        {1000000, 0, BadgeTone::Neutral, "Còn lại: 1.000.000 đ"},
        {0, 0, BadgeTone::Neutral, "Còn lại: 0 đ"},
        {1000000, 400000, BadgeTone::Warning, "Còn lại chưa phân bổ: 600.000 đ"},
        {0, 5, BadgeTone::Danger, "Vượt quá: 5 đ"},
    };
    for (const auto& c : cases) {
        const auto line = allocation_status_line(c.amount, c.sum);
        EXPECT_EQ(line.tone, c.tone) << c.amount << "/" << c.sum;
        EXPECT_EQ(line.text, c.text);
    }
}

TEST(VoucherAdvanceNotice, WhatTheVoucherLeavesOverStaysAsAnAdvance) {
    // Due and fill are 0 in these rows, so a notice can only be based on the balance.
    auto row = [](std::string code, std::int64_t balance) {
        OpenDocumentRow r = doc(std::move(code), "so", 1, 0, 0);
        r.balance = balance;
        return r;
    };
    const std::vector<OpenDocumentRow> one{row("SO-20270102-001", 653'421'685)};
    // The balances add up to 300 + 700 + 0 = 1,000, the figure that the cases with several orders
    // compare against.
    const std::vector<OpenDocumentRow> two{row("SO-1", 300), row("SO-2", 700), row("SO-3", 0)};
    struct Case {
        const char* name;
        std::string direction;
        bool fifo;
        std::int64_t amount;
        std::vector<OpenDocumentRow> rows;
        std::int64_t allocated;
        const char* text;  // none: no line
    };
    // Automatic vouchers are measured against the open balances: 700,000,000 − 653,421,685 =
    // 46,578,315 is left over, and an amount equal to the balance leaves no notice. Manual ones
    // are measured against the allocated sum instead, 1,000 − 400 = 600, and stay silent until
    // something is typed. A single order is named by its code, several are spoken of together.
    // Expenses and refunds have no advance to keep.
    const Case cases[] = {
        {"one order, receipt above its balance", "ar", true, 700'000'000, one, 0,
         "Số tiền phiếu (700.000.000 đ) lớn hơn số còn phải thu của đơn SO-20270102-001 (653.421.685 đ): phần chênh "
         "lệch 46.578.315 đ sẽ được giữ làm tiền ứng trước của khách hàng."},
        {"within the balance", "ar", true, 653'421'685, one, 0, nullptr},
        {"several orders, a supplier payment", "ap", true, 1'500, two, 0,
         "Số tiền phiếu (1.500 đ) lớn hơn số còn phải trả của các đơn đang mở (1.000 đ): phần chênh lệch 500 đ sẽ "
         "được giữ làm tiền tạm ứng cho nhà cung cấp."},
        {"no open order", "ar", true, 5'000, {}, 0,
         "Khách hàng không có đơn nào còn phải thu: toàn bộ 5.000 đ sẽ được giữ làm tiền ứng trước của khách hàng."},
        {"manual split leaving a rest", "ar", false, 1'000, two, 400,
         "Số tiền phiếu (1.000 đ) lớn hơn tổng số tiền phân bổ (400 đ): phần chênh lệch 600 đ sẽ được giữ làm tiền "
         "ứng trước của khách hàng."},
        {"manual split with nothing typed", "ar", false, 1'000, two, 0, nullptr},
        {"manual split of the whole amount", "ap", false, 1'000, two, 1'000, nullptr},
        {"no amount", "ar", true, 0, {}, 0, nullptr},
        {"an expense", "expense", true, 5'000, {}, 0, nullptr},
        {"a refund", "ar_refund", true, 5'000, {}, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto notice = voucher_advance_notice(c.direction, c.fifo, c.amount, c.rows, c.allocated);
        // Cases without a text expect an empty result. The value is read only when the expectation
        // fails, and only then is there one to print.
        if (!c.text) {
            EXPECT_FALSE(notice) << *notice;
            continue;
        }
        ASSERT_TRUE(notice);
        EXPECT_EQ(*notice, c.text);
    }
}

TEST(VoucherFillRow, CappedByWhatTheVoucherHasLeft) {
    struct Case {
        std::int64_t open, amount, others, fill;
    };
    // The fill is the smaller of the open amount and what the voucher has left, for example
    // 1,000,000 − 700,000 = 300,000 against 500,000 open. When nothing is left, or no amount is
    // entered, it is the open amount itself and not 0. A negative sum for the other rows does not
    // enlarge what is left.
    const Case cases[] = {
        {500000, 0, 0, 500000},           // no voucher amount: the open amount
        {500000, 1000000, 0, 500000},     // fits
        {500000, 1000000, 700000, 300000},  // what is left after the other rows
        {500000, 1000000, 1000000, 500000},  // nothing left: the open amount again
        {500000, 1000000, -5, 500000},     // others never below 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(fill_remaining_amount(c.open, c.amount, c.others), c.fill) << c.amount << "/" << c.others;
}

TEST(VoucherFillTotal, DueFirstThenOpenByDirection) {
    // One row is due and the other is merely open. As soon as any due amount exists only due
    // amounts are added up, so the total is 300 and the 900 of SO-2 stays out.
    const std::vector<OpenDocumentRow> due{doc("SO-1", "so", 1, 300, 300), doc("SO-2", "so", 2, 0, 900)};
    // Nothing is due here, since 0 and −4 do not count as a debt. The total therefore falls back
    // to the fill amounts, 900 + 100 = 1,000.
    const std::vector<OpenDocumentRow> open_only{doc("SO-2", "so", 2, 0, 900), doc("SO-3", "so", 3, -4, 100)};
    EXPECT_EQ(fill_open_total("ar", due), (FillOpenTotal{"Điền đủ nợ thực giao DN (300 đ)", 300}));
    EXPECT_EQ(fill_open_total("ap", due), (FillOpenTotal{"Điền đủ nợ thực nhập TK 331 (300 đ)", 300}));
    EXPECT_EQ(fill_open_total("ar", open_only), (FillOpenTotal{"Điền đủ còn lại HĐ SO (1.000 đ)", 1000}));
    // With a deposit still due the deposit button fills the deposit, not the balance.
    std::vector<OpenDocumentRow> deposits = open_only;
    // The deposits still due, 270 + 30 = 300, replace the 1,000 of the fill amounts, and the label
    // changes with them.
    deposits[0].deposit_due = 270;
    deposits[1].deposit_due = 30;
    EXPECT_EQ(fill_open_total("ar", deposits), (FillOpenTotal{"Điền đủ đặt cọc HĐ SO (300 đ)", 300}));
    EXPECT_EQ(fill_open_total("ap", open_only), (FillOpenTotal{"Điền đủ tạm ứng HĐ PO (1.000 đ)", 1000}));
    // No offer is made for a direction that settles no documents, even with due rows present, or
    // for an empty list.
    EXPECT_FALSE(fill_open_total("expense", due));
    EXPECT_FALSE(fill_open_total("ar", std::vector<OpenDocumentRow>{}));
}

TEST(VoucherChips, IdsLabelsAndHighlight) {
    const auto pills = voucher_direction_pills("expense");
    ASSERT_EQ(pills.size(), 4u);
    // Ids are built from the position, so reordering the pills changes the ids that other code may
    // look up. The highlight follows the code passed in.
    EXPECT_EQ(pills[2].id, "ma-dir-pill-2");
    EXPECT_EQ(pills[2].label, "Chi phí vận hành");
    EXPECT_TRUE(pills[2].highlighted);
    EXPECT_FALSE(pills[0].highlighted);
    EXPECT_EQ(pills[3].code, "ar_refund");
    const auto methods = payment_method_chips("cash");
    ASSERT_EQ(methods.size(), 2u);
    EXPECT_EQ(methods[0].code, "bank_transfer");
    EXPECT_TRUE(methods[1].highlighted);
    const auto cats = expense_category_chips();
    ASSERT_EQ(cats.size(), 6u);
    EXPECT_EQ(cats[3].label, "Thuê kho / VP");
    EXPECT_EQ(cats[5].id, "exp-cat-chip-5");
    // Negative counts are shown as 0; others pass unchanged.
    EXPECT_EQ(partner_chip_number(-3), 0);
    EXPECT_EQ(partner_chip_number(12), 12);
}

TEST(VoucherChips, YesterdayOnTheFirstOfMarchIsTheLastDayOfFebruary) {
    // 2024 is a leap year, so the day before 1 March is the 29th. Subtracting one from the day
    // number alone would give day 0 of March.
    ClockAt clock(2024, 3, 1);
    const auto chips = date_shortcut_chips("fin-ma");
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0].id, "fin-ma-date-0d");
    EXPECT_EQ(chips[0].code, "01/03/2024");
    EXPECT_EQ(chips[1].id, "fin-ma-date-m1d");
    EXPECT_EQ(chips[1].label, "Hôm qua");
    EXPECT_EQ(chips[1].code, "29/02/2024");
}

TEST(VoucherPartners, SearchByNameCompanyAndTaxCodeFolded) {
    std::vector<Customer> customers(3);
    customers[0].id = 1;
    customers[0].name = "Anh Tuấn";
    // A company name of blanks counts as missing, so the display name falls back to the person's
    // name.
    customers[0].company_name = "   ";
    customers[1].id = 2;
    customers[1].name = "Chị Lan";
    customers[1].company_name = "Công ty Ánh Dương";
    customers[1].tax_code = "0312345678";
    customers[2].id = 3;
    customers[2].name = "Bác Hai";
    EXPECT_EQ(partner_display_name(customers[0]), "Anh Tuấn");
    EXPECT_EQ(partner_display_name(customers[1]), "Công ty Ánh Dương");
    // A query of blanks is no filter and returns all three customers.
    EXPECT_EQ(filter_customers_by_query(customers, "   ").size(), 3u);
    // The query has no accents and no capitals and still finds "Ánh Dương", so both sides are
    // folded before comparing. Part of a tax code is enough for the match further down.
    auto by_company = filter_customers_by_query(customers, "anh duong");
    ASSERT_EQ(by_company.size(), 1u);
    EXPECT_EQ(by_company[0]->id, 2);
    auto by_tax = filter_customers_by_query(customers, "0312345");
    ASSERT_EQ(by_tax.size(), 1u);
    auto by_name = filter_customers_by_query(customers, "tuan");
    ASSERT_EQ(by_name.size(), 1u);
    EXPECT_EQ(by_name[0]->id, 1);
    // Rows folded once give the same answers.
    const auto rows = prepare_partner_search_rows(customers);
    // Both functions return pointers into the same customer vector, so comparing the results
    // compares identity and order, not just equal contents. The prepared rows go with that vector
    // by position and have to be made again when it changes.
    for (const char* q : {"   ", "anh duong", "0312345", "tuan", "zz"})
        EXPECT_EQ(filter_prepared_partners<Customer>(customers, rows, q), filter_customers_by_query(customers, q)) << q;
    std::vector<Supplier> suppliers(1);
    suppliers[0].name = "Điện Quang";
    // "Đ" is a letter of its own and not a D with a combining mark, so the folding has to map it
    // to "d" explicitly for this query to match.
    EXPECT_EQ(filter_suppliers_by_query(suppliers, "dien").size(), 1u);
    EXPECT_TRUE(filter_suppliers_by_query(suppliers, "xyz").empty());
}

TEST(VoucherQr, OnlyForASupplierTransferWithBankDataAndKeyedOnTheAmount) {
    Supplier s;
    s.id = 4;
    // The padding is there on purpose: the key and the payload below must contain the trimmed
    // number.
    s.bank_bin = " 970436 ";
    s.bank_account_no = "0123456789";
    // Three ways to have no plan: the wrong direction, a payment in cash, and no supplier chosen.
    // The bank data is complete in these calls, so it is not the reason.
    EXPECT_FALSE(supplier_payment_qr_plan("ar", "bank_transfer", &s, "", 0));
    EXPECT_FALSE(supplier_payment_qr_plan("ap", "cash", &s, "", 0));
    EXPECT_FALSE(supplier_payment_qr_plan("ap", "bank_transfer", nullptr, "", 0));
    auto none = supplier_payment_qr_plan("ap", "BANK_TRANSFER", &s, "", 0);
    ASSERT_TRUE(none);
    // The literal is split after each separator because a hex escape takes in every hex digit that
    // follows; "\x1f" directly before "970436" would be read as one longer escape. The key holds
    // direction, bank, account, amount and transfer text, so a change to any of them gives a new
    // key.
    EXPECT_EQ(none->key, "ap\x1f" "970436\x1f" "0123456789\x1f" "0\x1f" "TT NCC");
    // An amount of 0 gives a code without a fixed amount, which is what the false flag stands for.
    // Without a document code the transfer text falls back to "TT NCC".
    EXPECT_EQ(supplier_payment_qr_payload(*none), build_vietqr_payload("970436", "0123456789", false, 0, "TT NCC"));
    auto with = supplier_payment_qr_plan("ap", "bank_transfer", &s, "PO-7", 25000);
    ASSERT_TRUE(with);
    EXPECT_EQ(with->key, "ap\x1f" "970436\x1f" "0123456789\x1f" "25000\x1f" "TT PO-7");
    EXPECT_EQ(supplier_payment_qr_payload(*with), build_vietqr_payload("970436", "0123456789", true, 25000, "TT PO-7"));
    Supplier no_account = s;
    // A blank account rules out a QR code, yet the supplier still counts as having bank data
    // because the bank number remains. The two checks answer different questions and must not be
    // swapped.
    no_account.bank_account_no = " ";
    EXPECT_FALSE(supplier_payment_qr_plan("ap", "bank_transfer", &no_account, "", 0));
    EXPECT_TRUE(supplier_has_bank_data(no_account));
    EXPECT_EQ(supplier_bank_label("970436"), "Vietcombank (970436)");
    // A number without a known bank is shown alone and trimmed, with no name and no brackets.
    EXPECT_EQ(supplier_bank_label(" 999999 "), "999999");
}

// A valid receipt voucher that each test then changes. Allocation mode and payment method keep
// their defaults, which the passing test shows to be automatic and bank transfer. The rows start
// with SO-2, so row order differs from id order.
VoucherEntries ar_entries() {
    VoucherEntries e;
    e.direction = "ar";
    e.partner = 1;
    e.partner_name = "Công ty Ánh Dương";
    e.amount = "1000000";
    e.date = "05/03/2025";
    e.rows = {doc("SO-2", "so", 2, 600000, 600000), doc("SO-1", "so", 1, 0, 900000)};
    e.row_amounts = {"", ""};
    return e;
}

TEST(VoucherConfirm, RefusalsInTheirOrder) {
    ClockAt clock(2025, 3, 10);
    struct Case {
        const char* name;
        std::function<void(VoucherEntries&)> edit;
        const char* message;
    };
    // Some cases break two things at once to fix the order of the checks: the amount is reported
    // before a missing partner or a bad date, and a missing partner before a bad date. In the last
    // case the sum of 600,000 + 500,000 = 1,100,000 exceeds the voucher of 1,000,000.
    const Case cases[] = {
        {"zero", [](VoucherEntries& e) { e.amount = "0"; e.partner.reset(); }, "Vui lòng nhập số tiền > 0 VNĐ."},
        {"letters", [](VoucherEntries& e) { e.amount = "abc"; },
         "Số tiền không hợp lệ: \"abc\" không phải số tiền (nhập số đồng, vd: 1.500.000)."},
        {"shorthand", [](VoucherEntries& e) { e.amount = "5tr"; },
         "Số tiền không hợp lệ: \"5tr\" không phải số tiền (nhập số đồng, vd: 1.500.000)."},
        {"negative", [](VoucherEntries& e) { e.amount = "-1000000"; }, "Số tiền không được âm."},
        {"empty", [](VoucherEntries& e) { e.amount = " "; e.date = "x"; }, "Vui lòng nhập số tiền > 0 VNĐ."},
        {"no customer", [](VoucherEntries& e) { e.partner.reset(); e.date = "x"; }, "Vui lòng chọn Khách hàng."},
        {"no customer refund", [](VoucherEntries& e) { e.direction = "ar_refund"; e.partner.reset(); },
         "Vui lòng chọn Khách hàng."},
        {"no supplier", [](VoucherEntries& e) { e.direction = "ap"; e.partner.reset(); },
         "Vui lòng chọn Nhà cung cấp."},
        {"bad date", [](VoucherEntries& e) { e.date = "31/02/2025"; },
         "Ngày chứng từ phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD."},
        {"manual none", [](VoucherEntries& e) { e.auto_fifo = false; e.row_amounts = {"0", ""}; },
         "Chế độ phân bổ thủ công cần nhập số tiền > 0 cho ít nhất 1 đơn hàng (hoặc bật Tự động FIFO)."},
        // A row that does not read is refused, not left out of the allocation.
        {"manual unreadable row", [](VoucherEntries& e) { e.auto_fifo = false; e.row_amounts = {"500000", "abc"}; },
         "Số tiền phân bổ dòng #2 không hợp lệ: \"abc\" không phải số tiền (nhập số đồng, vd: 1.500.000)."},
        {"over", [](VoucherEntries& e) { e.auto_fifo = false; e.row_amounts = {"600000", "500000"}; },
         "Tổng số tiền phân bổ (1.100.000 đ) vượt quá tổng số tiền phiếu (1.000.000 đ)."},
    };
    for (const auto& c : cases) {
        // Each case starts from fresh entries, so an edit cannot carry over into the next one.
        VoucherEntries e = ar_entries();
        c.edit(e);
        auto r = build_voucher_request(e, "Lan");
        // Reading the error of a successful result is undefined, so the test stops here when a
        // case passes unexpectedly.
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.message) << c.name;
    }
}

TEST(VoucherConfirm, PassingEntriesGiveTheRequestFields) {
    ClockAt clock(2025, 3, 10);
    {  // automatic allocation: no rows however they are filled
        // Reference and note are typed with outer blanks and must arrive trimmed. The date is
        // entered as dd/mm/yyyy and stored as 2025-03-05.
        VoucherEntries e = ar_entries();
        e.row_amounts = {"", ""};
        e.bank_ref = "  UNC-9 ";
        e.note = " thu tiền ";
        auto r = build_voucher_request(e, "Lan");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->direction, "ar");
        EXPECT_EQ(r->partner_id, 1);
        EXPECT_EQ(r->partner_name, "Công ty Ánh Dương");
        EXPECT_EQ(r->amount, 1000000);
        EXPECT_EQ(r->payment_date, "2025-03-05");
        EXPECT_EQ(r->method, "bank_transfer");
        EXPECT_EQ(r->bank_ref, "UNC-9");
        EXPECT_EQ(r->note, "thu tiền");
        EXPECT_EQ(r->confirmed_by, "Lan");
        EXPECT_TRUE(r->allocations.empty());
    }
    {  // manual: the filled rows in row order; less than the voucher is fine
        VoucherEntries e = ar_entries();
        e.auto_fifo = false;
        // The dot is a thousands separator, so this reads as 400,000. It stands at index 1 and
        // therefore belongs to SO-1, the second row, whose id is 1; the empty first row is
        // skipped.
        e.row_amounts = {"", "400.000"};
        // An empty date is not refused but replaced by today, which the clock above sets to 10
        // March 2025.
        e.date = "";
        auto r = build_voucher_request(e, "Lan");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->payment_date, "2025-03-10");
        ASSERT_EQ(r->allocations.size(), 1u);
        EXPECT_EQ(r->allocations[0].ref_type, "so");
        EXPECT_EQ(r->allocations[0].ref_id, 1);
        EXPECT_EQ(r->allocations[0].amount, 400000);
    }
    {  // an expense needs no partner; an empty category gets the default label
        // Starts from blank entries rather than the receipt, so no partner or row is present.
        // Manual allocation is on and still asks for no row, because an expense has nothing to
        // allocate to. The payee becomes the partner name.
        VoucherEntries e;
        e.direction = "expense";
        e.amount = "120000";
        e.payee = "  Xe tải Minh ";
        e.category = "  ";
        e.auto_fifo = false;
        e.date = "2025-03-04";
        auto r = build_voucher_request(e, "Lan");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->expense_category, "Chi phí vận hành");
        EXPECT_EQ(r->partner_name, "Xe tải Minh");
        EXPECT_FALSE(r->partner_id);
        EXPECT_TRUE(r->allocations.empty());
        EXPECT_EQ(r->payment_date, "2025-03-04");
    }
    {  // a refund never carries allocations
        VoucherEntries e = ar_entries();
        e.direction = "ar_refund";
        e.auto_fifo = false;
        // A typed row amount in manual mode would normally become an allocation; for a refund it
        // is dropped without an error.
        e.row_amounts = {"5", ""};
        auto r = build_voucher_request(e, "Lan");
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE(r->allocations.empty());
    }
}

}  // namespace
}  // namespace zarem::ui::finance
