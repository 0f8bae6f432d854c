/*
 * Checks the debt rules and the Vietnamese text lines of the supplier payables ledger on records
 * built in memory, without a database or a window. The first test feeds orders together with a
 * ledger summary, because the open debt comes from the summary's per-order amounts. The others
 * cover payment vouchers, the summary lines and the supplier header with its fallback summary.
 * Amounts are whole đồng, and dates go in as year-month-day text and come out day first.
 */
#include "ui/procurement/logic/supplier_ap_ledger_rules.h"

#include <gtest/gtest.h>

#include "export/export_labels.h"

namespace zarem::ui::procurement {
namespace {

// The id is fixed at 7, the key under which the test puts this order's open amount in the ledger.
// The amounts come as total, then paid.
PurchaseOrder order(const char* status, std::int64_t total, std::int64_t paid, const char* due) {
    PurchaseOrder o;
    o.id = 7;
    o.po_code = "PO-1";
    o.status = status;
    o.total_amount = total;
    o.ap_paid_amount = paid;
    o.ap_due_date = due;
    o.order_date = "2025-03-01";
    return o;
}

// An order's debt is what the supplier ledger leaves open on it: received
// less paid less the credits set against it, never its total less paid.
TEST(SupplierApLedgerRules, DebtAndOverdueOfAnOrder) {
    // Today is handed to the rule, so the results do not depend on the clock.
    const std::string today = "2025-03-07";
    struct Case {
        const char* name;
        PurchaseOrder po;
        std::int64_t ledger_open;  // what the ledger leaves open on order #7
        std::int64_t remaining;
        bool overdue;
    };
    // Overdue needs a debt above zero and a due date strictly before today: 2025-03-06 is late on
    // 2025-03-07, while 2025-03-07 is not. Blanks around the date are ignored and a blank date is
    // never late. The status must read exactly "cancelled" to clear the debt, so "Cancelled" still
    // owes its 5.000.000.
    const Case cases[] = {
        {"paid more than the total", order("ordered", 10'000'000, 12'000'000, "2025-01-01"), 0, 0, false},
        {"cancelled and unpaid", order("cancelled", 5'000'000, 0, "2025-01-01"), 5'000'000, 0, false},
        {"a status close to cancelled still owes", order("Cancelled", 5'000'000, 0, "2025-01-01"), 5'000'000,
         5'000'000, true},
        {"due yesterday, 1 đ left", order("received", 1'000, 999, "2025-03-06"), 1, 1, true},
        {"due today", order("received", 1'000, 0, "2025-03-07"), 1'000, 1'000, false},
        {"due with blanks around it", order("received", 1'000, 0, " 2025-03-01 "), 1'000, 1'000, true},
        {"no due date", order("received", 1'000, 0, "  "), 1'000, 1'000, false},
        {"fully paid and past due", order("received", 1'000, 1'000, "2025-01-01"), 0, 0, false},
        {"ordered, nothing received yet", order("ordered", 10'000'000, 0, "2025-01-01"), 0, 0, false},
        {"half received", order("partially_received", 10'000'000, 0, "2025-01-01"), 5'000'000, 5'000'000, true},
        {"received and covered by the vendor credit", order("received", 2'231'250, 0, "2025-01-01"), 0, 0, false},
    };
    for (const Case& c : cases) {
        b2b::SupplierApSummary ledger;
        // The entries for orders 3 and 9 show that the amount is picked by order id, not by
        // position or as a sum.
        ledger.open_by_po = {{3, 999}, {c.po.id, c.ledger_open}, {9, 999}};
        EXPECT_EQ(supplier_ap_po_remaining(c.po, ledger), c.remaining) << c.name;
        EXPECT_EQ(supplier_ap_po_overdue(c.po, ledger, today), c.overdue) << c.name;
    }
    // The three lines are left at their defaults, because the text needs just their number.
    b2b::PurchaseOrderBundle bundle{order("ordered", 10'000'000, 2'500'000, ""), std::nullopt,
                                    std::vector<PurchaseOrderItem>(3)};
    b2b::SupplierApSummary ledger;
    ledger.open_by_po = {{bundle.order.id, 1'500'000}};  // 4.000.000 received of the 10.000.000
    EXPECT_EQ(supplier_ap_po_order_line(bundle), "Đặt: 01/03/2025 · 3 dòng");
    // Total less paid would give 7.500.000; the line has to show the ledger's 4.000.000 received
    // less 2.500.000 paid.
    EXPECT_EQ(supplier_ap_po_amounts_line(bundle.order, ledger),
              "Tổng: 10.000.000 đ · Đã chi: 2.500.000 đ · Nợ: 1.500.000 đ");
    // An order the ledger does not list owes 0, whatever its total and paid amounts say.
    EXPECT_EQ(supplier_ap_po_amounts_line(bundle.order, b2b::SupplierApSummary{}),
              "Tổng: 10.000.000 đ · Đã chi: 2.500.000 đ · Nợ: 0 đ");
    bundle.order.order_date = "hôm qua";  // not a date: shown as stored
    EXPECT_EQ(supplier_ap_po_order_line(bundle), "Đặt: hôm qua · 3 dòng");
}

TEST(SupplierApLedgerRules, VoucherLines) {
    struct Case {
        const char* name;
        std::string ref_code, status, bank_ref, void_reason;
        std::string title, amount;
    };
    // Taken from the label function, so a reworded payment method does not break these cases.
    const std::string method = payment_method_label("bank_transfer");
    // A voided status is matched without regard to capitals or blanks, unlike the order status
    // above. Voiding also drops the bank reference: the third case has UNC1, but its line ends in
    // "(Đã hủy)". A reason, trimmed, goes inside the brackets.
    const Case cases[] = {
        {"live with a bank reference", "PO-7", "posted", " UNC123 ", "",
         "PC-5 · 05/03/2025 · PO-7 (" + method + ")", "1.500.000 đ · UNC: UNC123"},
        {"no code: the order id", "  ", "posted", "", "", "PC-5 · 05/03/2025 · PO-#15 (" + method + ")",
         "1.500.000 đ"},
        {"voided in capitals with blanks", "PO-7", "  VOIDED ", "UNC1", "",
         "PC-5 · 05/03/2025 · PO-7 (" + method + ")", "1.500.000 đ (Đã hủy)"},
        {"voided with a reason", "PO-7", "voided", "", "  nhầm số tiền ",
         "PC-5 · 05/03/2025 · PO-7 (" + method + ")", "1.500.000 đ (Đã hủy: nhầm số tiền)"},
    };
    for (const Case& c : cases) {
        PaymentRecord p;
        p.id = 5;
        // Shown when ref_code is blank, as "PO-#15"; with a code present the id does not appear.
        p.ref_id = 15;
        p.ref_code = c.ref_code;
        p.amount = 1'500'000;
        p.payment_date = "2025-03-05";
        p.method = "bank_transfer";
        p.status = c.status;
        p.bank_ref = c.bank_ref;
        p.void_reason = c.void_reason;
        EXPECT_EQ(supplier_ap_voucher_title(p), c.title) << c.name;
        EXPECT_EQ(supplier_ap_voucher_amount_line(p), c.amount) << c.name;
    }
}

TEST(SupplierApLedgerRules, SummaryLinesHideWhatIsBelowOne) {
    b2b::SupplierApSummary s;
    s.total_po_value = 10'000'000;
    s.total_received_value = 8'000'000;
    s.total_paid_ap = 3'000'000;
    s.outstanding_ap = 5'000'000;
    auto lines = supplier_ap_summary_lines(s);
    // With no vendor credit and empty ageing buckets, those two lines are left out and four
    // remain.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "Tổng đặt PO: 10.000.000 đ");
    EXPECT_EQ(lines[1].text, "Đã nhập GRN: 8.000.000 đ");
    EXPECT_EQ(lines[2].text, "Đã chi AP: 3.000.000 đ");
    // Compares the whole line, its two flags included. The last flag turns true further down, once
    // 1 đ is overdue.
    EXPECT_EQ(lines[3], (SupplierApSummaryLine{"Còn nợ: 5.000.000 đ (Quá hạn: 0 đ)", true, false}));

    // 1 đ is the smallest amount that brings a line in. The credit line goes in before the debt,
    // which moves from index 3 to 4.
    s.total_vendor_credits = 1;
    s.overdue_ap = 1;
    s.bucket_31_60 = 2'000'000;
    lines = supplier_ap_summary_lines(s);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3].text, "Giảm trừ RTV: 1 đ");
    EXPECT_EQ(lines[4], (SupplierApSummaryLine{"Còn nợ: 5.000.000 đ (Quá hạn: 1 đ)", true, true}));
    EXPECT_EQ(lines[5].text, "Tuổi nợ AP — 0–30n: 0 đ · 31–60n: 2.000.000 đ · >60n: 0 đ");

    // A vendor credit above the debt: nothing owed, and the rest is said to
    // be the supplier's credit (once "Còn nợ: 0 đ" hid it).
    b2b::SupplierApSummary credit;
    credit.total_received_value = 2'231'250;
    credit.total_vendor_credits = 12'500'000;
    // 12.500.000 of credits less 2.231.250 received leaves 10.268.750. The test sets it by hand,
    // since the summary lines print the fields they are given.
    credit.credit_balance = 10'268'750;
    lines = supplier_ap_summary_lines(credit);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3].text, "Giảm trừ RTV: 12.500.000 đ");
    EXPECT_EQ(lines[4].text, "Còn nợ: 0 đ (Quá hạn: 0 đ)");
    EXPECT_EQ(lines[5], (SupplierApSummaryLine{"Dư có NCC: 10.268.750 đ (trừ vào các lần nhập sau)", true, false}));
}

TEST(SupplierApLedgerRules, HeaderBankLineAndTheDefaultSummary) {
    Supplier s;
    s.id = 9;
    s.name = "Anh Ba";
    s.company_name = "Công ty Ánh Dương";
    s.payment_terms = "Net 30";
    s.bank_bin = " 970436 ";
    s.bank_account_holder = "  ";
    EXPECT_EQ(supplier_ap_ledger_subtitle(s), "MST: — · ĐKTT: Net 30");
    // Only a BIN of the table: the bank's short name, an empty account, "—".
    EXPECT_EQ(supplier_ap_bank_line(s), "TK thanh toán NCC: Vietcombank · STK:  · Chủ TK: —");
    // A BIN that is not in the table is shown as its number instead of a bank name.
    s.bank_bin = "123";
    s.bank_account_no = " 0071 ";
    s.bank_account_holder = "CONG TY";
    EXPECT_EQ(supplier_ap_bank_line(s), "TK thanh toán NCC: BIN 123 · STK: 0071 · Chủ TK: CONG TY");
    // With both the BIN and the account blank there is no line at all, even though the holder is
    // still "CONG TY".
    s.bank_bin = " ";
    s.bank_account_no = "";
    EXPECT_EQ(supplier_ap_bank_line(s), std::nullopt);

    // No summary in the view: zeros with the supplier's own fields.
    s.bank_bin = "970436";
    const b2b::SupplierApSummary zero = supplier_ap_summary_or_default({}, s);
    EXPECT_EQ(zero.supplier_id, 9);
    EXPECT_EQ(zero.company_name, "Công ty Ánh Dương");
    EXPECT_EQ(zero.bank_bin, "970436");
    EXPECT_EQ(zero.outstanding_ap, 0);
    EXPECT_EQ(zero.po_count, 0);
    // An entry under the supplier's id is used as it is, in place of the zero summary.
    ApBySupplier ap;
    b2b::SupplierApSummary known;
    known.supplier_id = 9;
    known.outstanding_ap = 42;
    ap.emplace(9, known);
    EXPECT_EQ(supplier_ap_summary_or_default(ap, s).outstanding_ap, 42);
}

}  // namespace
}  // namespace zarem::ui::procurement
