/*
 * Checks the order rows of the receivable and payable dialogs through the widgets they create. The
 * two row tests pass hand-made bundles to a builder along with a host widget, then look the labels
 * and buttons up under that host by object name, where the trailing number is the row's position
 * in the input. Clicks must come back through the callbacks given to the builder. Amounts, texts
 * and the danger colour are compared with values worked out from the bundles. The last test calls
 * the overdue rule directly with its edge cases.
 */
#include "ui/finance/dialog_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "ui/common/theme.h"
#include "ui/voucher_form/tones.h"

namespace zarem::ui::finance {
namespace {

TEST(FinanceDialogRows, ArRowsJumpAndShowWhatRemains) {
    QWidget host;
    SalesOrderBundle open;
    open.order.id = 11;
    open.order.so_code = "SO-11";
    open.order.status = "confirmed";
    open.order.total_amount = 10'000'000;
    open.order.paid_amount = 4'000'000;
    open.order.created_at = "2025-03-05 09:00:00";
    // Copied after the shared fields are filled, so both orders have the same status, total and
    // creation time and differ in id, code and paid amount.
    SalesOrderBundle paid = open;
    paid.order.id = 12;
    paid.order.so_code = "SO-12";
    paid.order.paid_amount = 10'000'000;
    const std::vector<SalesOrderBundle> orders = {open, paid};
    std::optional<std::pair<std::int64_t, std::string>> asked;
    auto rows = ar_dialog_order_rows(orders, {}, [&](std::int64_t id, const std::string& code) { asked = {id, code}; },
                                     &host);
    ASSERT_EQ(rows.size(), 2u);
    // The suffix is the row index, not the order id: row 1 holds order 12, and the click must
    // report that id with its code.
    auto* jump = host.findChild<QPushButton*>("ar-dlg-so-jump-1");
    ASSERT_NE(jump, nullptr);
    jump->click();
    EXPECT_EQ(asked, (std::pair<std::int64_t, std::string>{12, "SO-12"}));
    auto* remaining = host.findChild<QLabel*>("ar-dlg-so-remaining-0");
    ASSERT_NE(remaining, nullptr);
    // 10.000.000 less the 4.000.000 paid. A remainder above zero takes the danger colour; the
    // settled order below shows 0 without it.
    EXPECT_EQ(remaining->text(), QString::fromUtf8("Còn 6.000.000 đ"));
    EXPECT_TRUE(remaining->styleSheet().contains(theme_tone_colors(BadgeTone::Danger).text.css()));
    auto* settled = host.findChild<QLabel*>("ar-dlg-so-remaining-1");
    EXPECT_EQ(settled->text(), QString::fromUtf8("Còn 0 đ"));
    EXPECT_FALSE(settled->styleSheet().contains(theme_tone_colors(BadgeTone::Danger).text.css()));
    bool date_shown = false;
    // The date label is found by its exact text, since the test has no object name for it:
    // 2025-03-05 09:00:00 becomes 05/03/2025, with the time dropped.
    for (auto* l : host.findChildren<QLabel*>()) date_shown |= l->text() == QStringLiteral("05/03/2025");
    EXPECT_TRUE(date_shown);
}

TEST(FinanceDialogRows, ApRowsDebtOverdueAndInvoiceButton) {
    QWidget host;
    auto order = [](std::int64_t id, std::string due, std::string invoice, std::int64_t paid) {
        PurchaseOrderBundle b;
        b.order.id = id;
        b.order.po_code = "PO-" + std::to_string(id);
        b.order.status = "partially_received";
        b.order.total_amount = 10'000'000;
        b.order.ap_paid_amount = paid;
        b.order.ap_due_date = std::move(due);
        b.order.vendor_invoice_no = std::move(invoice);
        return b;
    };
    // This one receipt, worth 3.000.000, is filed under orders 1 and 2 below. Order 3 gets no
    // entry, which gives the "not yet received" text.
    GoodsReceipt r;
    GoodsReceiptLineSnapshot line;
    line.po_item_id = 1;
    line.received_qty = 1;
    line.line_value = 3'000'000;
    r.lines = {line};
    // Debt follows the received value, not the order total of 10.000.000: order 1 owes 3.000.000 -
    // 1.000.000 = 2.000.000, and order 3 owes nothing although its due date has passed.
    const std::vector<PurchaseOrderBundle> orders = {order(1, "2024-05-01T00:00:00", "", 1'000'000),
                                                     order(2, "", " 0001 ", 0), order(3, "2024-05-01", "", 0)};
    ReceiptsByPo receipts = {{1, {r}}, {2, {r}}};
    std::optional<std::int64_t> invoice_for;
    auto rows = ap_dialog_po_rows(orders, receipts, nullptr, "2024-05-02", true, {},
                                  [&](const PurchaseOrderBundle& b) { invoice_for = b.order.id; }, &host);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(host.findChild<QLabel*>("ap-dlg-po-debt-0")->text(), QString::fromUtf8("Còn nợ TK 331: 2.000.000 đ"));
    EXPECT_EQ(host.findChild<QLabel*>("ap-dlg-po-debt-2")->text(), QString::fromUtf8("Chưa nhập kho (TK 331: 0 đ)"));
    const QString danger = theme_tone_colors(BadgeTone::Danger).text.css();
    // Due 2024-05-01 (a time after the date is cut) is before today with a debt: overdue.
    EXPECT_TRUE(host.findChild<QLabel*>("ap-dlg-po-due-0")->styleSheet().contains(danger));
    // No debt: never overdue.
    EXPECT_FALSE(host.findChild<QLabel*>("ap-dlg-po-due-2")->styleSheet().contains(danger));
    // An empty invoice number offers to record one, while the padded " 0001 " of order 2 counts as
    // present and offers an edit.
    EXPECT_EQ(host.findChild<QPushButton*>("ap-dlg-po-inv-0")->text(), QString::fromUtf8("Ghi số HĐ NCC"));
    EXPECT_EQ(host.findChild<QPushButton*>("ap-dlg-po-inv-1")->text(), QString::fromUtf8("Sửa HĐ NCC"));
    host.findChild<QPushButton*>("ap-dlg-po-inv-1")->click();
    EXPECT_EQ(invoice_for, 2);

    // A second host keeps the lookup from finding the buttons made above. With the flag false the
    // invoice button is not created at all.
    QWidget reader;
    ap_dialog_po_rows(orders, receipts, nullptr, "2024-05-02", false, {}, {}, &reader);
    EXPECT_EQ(reader.findChild<QPushButton*>("ap-dlg-po-inv-0"), nullptr);

    // With the supplier's ledger the debt is the ledger's: his vendor credit
    // covers order 1 (owed 0, never overdue), order 2 keeps 500.000 of it.
    b2b::SupplierApSummary ledger;
    ledger.credit_balance = 0;
    // Order 1 is absent from the map and so owes 0, although its receipt alone would give
    // 2.000.000.
    ledger.open_by_po = {{2, 500'000}};
    QWidget by_ledger;
    ap_dialog_po_rows(orders, receipts, &ledger, "2024-05-02", false, {}, {}, &by_ledger);
    EXPECT_EQ(by_ledger.findChild<QLabel*>("ap-dlg-po-debt-0")->text(), QString::fromUtf8("Còn nợ TK 331: 0 đ"));
    EXPECT_FALSE(by_ledger.findChild<QLabel*>("ap-dlg-po-due-0")->styleSheet().contains(danger));
    EXPECT_EQ(by_ledger.findChild<QLabel*>("ap-dlg-po-debt-1")->text(), QString::fromUtf8("Còn nợ TK 331: 500.000 đ"));
}

TEST(FinanceDialogRows, OverdueRule) {
    EXPECT_TRUE(ap_dialog_row_overdue(1, " 2024-05-01T00:00:00 ", "2024-05-02"));
    // The due day itself is not overdue, a debt of 0 is never late, and a blank due date counts as
    // none. Surrounding spaces and a time part are ignored.
    EXPECT_FALSE(ap_dialog_row_overdue(1, "2024-05-02", "2024-05-02"));
    EXPECT_FALSE(ap_dialog_row_overdue(0, "2024-05-01", "2024-05-02"));
    EXPECT_FALSE(ap_dialog_row_overdue(5, "  ", "2024-05-02"));
}

}  // namespace
}  // namespace zarem::ui::finance
