// The customer AR and supplier AP dialogs: what they show of a summary, which
// buttons each role gets, and where each button leads.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/partner_dialogs.h"
#include "ui/voucher_form/tones.h"

namespace zarem::ui::finance {
namespace {

// Outstanding is 12,000,000 against a limit of 10,000,000, so this customer is over the limit, and
// 3,000,000 is overdue. Tests rely on both and reset the fields when they need a customer with
// nothing to warn about.
CustomerCreditSummary customer_summary() {
    CustomerCreditSummary s;
    s.customer_id = 7;
    s.customer_name = "Công ty Ánh Dương";
    s.credit_limit = 10'000'000;
    s.payment_terms_days = 30;
    s.open_so_count = 2;
    s.total_delivered_value = 8'000'000;
    s.total_paid_ar = 1'000'000;
    s.outstanding_ar = 12'000'000;
    s.overdue_ar = 3'000'000;
    return s;
}

// Each order has 5,000,000 − 1,000,000 = 4,000,000 left to pay. There are no lines, and the status
// decides whether the dialog lists it.
SalesOrderBundle so(std::int64_t id, std::int64_t customer, std::string status) {
    SalesOrderBundle b;
    b.order.id = id;
    b.order.so_code = "SO-" + std::to_string(id);
    b.order.customer_id = customer;
    b.order.status = std::move(status);
    b.order.total_amount = 5'000'000;
    b.order.paid_amount = 1'000'000;
    return b;
}

// Gives each test a view over a fresh offline database, with recorders in place of the actions
// that dialogs start. Hooks write short strings into one list and navigation requests go into
// another, so a test can compare what was called, with which id and in what order. Members are
// destroyed in reverse order: the view goes before its parent window and the database. That order
// matters, since a window destroyed first would delete its child and leave the smart pointer to
// delete it again.
class PartnerDialogsTest : public ::testing::Test {
protected:
    test::TempDataDir dir;
    // Fixes today at 7 March 2025, against which due dates are judged.
    test::TestClock clock{"2025-03-07 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    QWidget window;
    std::unique_ptr<FinanceView> view = std::make_unique<FinanceView>(database, UserRole::Sales, &window);
    std::vector<std::string> calls;
    std::vector<app::ShellRoute> routes;

    void SetUp() override {
        // The view is constructed with the Sales role and switched here, so the dialogs open with
        // rights that Sales does not have. Tests change the role again in the same way.
        view->role = UserRole::Accountant;
        // The partner is optional; −1 in the recorded text would mean that the dialog passed none.
        view->hooks.open_multi_alloc_voucher_modal = [this](const std::string& d, std::optional<std::int64_t> p) {
            calls.push_back("voucher:" + d + ":" + std::to_string(p.value_or(-1)));
        };
        view->hooks.open_credit_terms_modal = [this](const Customer& c) { calls.push_back("credit:" + std::to_string(c.id)); };
        view->hooks.export_ar_statement_document = [this](const CustomerCreditSummary& s, bool pdf) {
            calls.push_back(std::string(pdf ? "pdf:" : "xlsx:") + std::to_string(s.customer_id));
        };
        view->hooks.open_supplier_invoice_modal = [this](const PurchaseOrderBundle& b) {
            calls.push_back("invoice:" + b.order.po_code);
        };
        // The view is also the context object, so Qt drops the connection when the view is
        // destroyed and the lambda is not called after that.
        QObject::connect(view.get(), &FinanceView::route_requested, view.get(),
                         [this](const app::ShellRoute& r) { routes.push_back(r); });
        Customer c;
        c.id = 7;
        // Padded so that the subtitle has something to trim.
        c.tax_code = " 0301234567 ";
        view->customers_by_id[7] = c;
        // Of these four, customer 7 should see orders 1 and 4. Order 2 belongs to another customer
        // and order 3 is cancelled.
        view->sales_orders = {so(1, 7, "confirmed"), so(2, 8, "confirmed"), so(3, 7, "Cancelled"), so(4, 7, "delivered")};
    }
    // Background tasks may still use the view or the database, so they must finish before the
    // fixture's members are destroyed.
    void TearDown() override { background_pool().waitForDone(); }
    // Several rounds are needed because handling one event can post another. Deferred deletions
    // are sent explicitly, as processEvents does not carry them out when called outside a running
    // event loop. Without that step a closed dialog would stay alive and the guard checks would
    // fail.
    void drain() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Searches all descendants by object name and gives nullptr when the name is absent or the
    // widget has another type. The tests use that nullptr to show that a button was not created.
    template <class T = QAbstractButton>
    static T* find(QWidget* w, const char* id) {
        return w->findChild<T*>(QString::fromLatin1(id));
    }
};

TEST_F(PartnerDialogsTest, CustomerSubtitleParts) {
    struct Case {
        const char* name;
        std::int64_t limit;
        std::int32_t terms;
        bool record;
        const char* tax;
        QString subtitle;
        bool over;
    };
    // A limit or term of 0 or below reads as no cap and immediate payment. The last case sets the
    // limit exactly to the outstanding 12,000,000 and is not over, so the comparison is strict. A
    // blank tax code and a missing customer record both drop the tax part together with its
    // separator.
    const Case cases[] = {
        {"full", 10'000'000, 30, true, " 0301234567 ",
         QString::fromUtf8("MST: 0301234567 · Hạn mức: 10.000.000 đ · Kỳ hạn: Net 30 ngày · 2 SO đang mở"), true},
        {"no limit, pay now", 0, 0, true, "   ",
         QString::fromUtf8("Hạn mức: Không áp trần · Kỳ hạn: Thanh toán ngay · 2 SO đang mở"), false},
        {"negative values", -5, -1, false, "",
         QString::fromUtf8("Hạn mức: Không áp trần · Kỳ hạn: Thanh toán ngay · 2 SO đang mở"), false},
        {"limit equal to the balance", 12'000'000, 1, false, "",
         QString::fromUtf8("Hạn mức: 12.000.000 đ · Kỳ hạn: Net 1 ngày · 2 SO đang mở"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the record made in SetUp, so that cases without one really test a customer
        // unknown to the view.
        view->customers_by_id.clear();
        if (c.record) {
            Customer rec;
            rec.id = 7;
            rec.tax_code = c.tax;
            view->customers_by_id[7] = rec;
        }
        CustomerCreditSummary s = customer_summary();
        s.credit_limit = c.limit;
        s.payment_terms_days = c.terms;
        const CustomerArDialogState state = build_customer_ar_dialog_state(*view, s);
        EXPECT_EQ(customer_ar_dialog_subtitle(state), c.subtitle);
        EXPECT_EQ(state.over_limit, c.over);
        EXPECT_EQ(state.customer.has_value(), c.record);
    }
}

TEST_F(PartnerDialogsTest, CustomerBadgesAndTiles) {
    CustomerCreditSummary s = customer_summary();
    // A single đồng is enough for the advance badge, which puts the boundary directly above 0.
    s.customer_advance_credit = 1;
    s.excess_over_orders = 2'000;
    s.bucket_31_60 = 1;
    s.bucket_over_60 = 0;
    const CustomerArDialogState state = build_customer_ar_dialog_state(*view, s);
    // The order is part of the expectation, since dialog widgets are numbered by badge position:
    // overdue, over limit, advance, refundable surplus.
    EXPECT_EQ(customer_ar_badges(state),
              (std::vector<DialogBadge>{{QString::fromUtf8("Quá hạn 3.000.000 đ"), BadgeTone::Danger},
                                        {QString::fromUtf8("Vượt hạn mức tín dụng"), BadgeTone::Warning},
                                        {QString::fromUtf8("Ứng trước 1 đ"), BadgeTone::Info},
                                        {QString::fromUtf8("Dư hoàn trả 2.000 đ"), BadgeTone::Accent}}));
    CustomerCreditSummary quiet = customer_summary();
    // With nothing overdue and no limit set, the 12,000,000 still owed is no reason for a badge.
    quiet.overdue_ar = 0;
    quiet.credit_limit = 0;
    EXPECT_TRUE(customer_ar_badges(build_customer_ar_dialog_state(*view, quiet)).empty());

    const auto tiles = customer_ar_tiles(s);
    ASSERT_EQ(tiles.size(), 12u);
    // Tones follow the amounts: the bucket of 31 to 60 days holds 1 and warns, while the one above
    // 60 days holds 0 and stays neutral. The positions matter as well, because the tile widgets
    // are found by index.
    const std::vector<std::pair<const char*, BadgeTone>> expected = {
        {"Đã chốt (SO)", BadgeTone::Neutral},      {"SO chờ giao (Backlog)", BadgeTone::Neutral},
        {"Đã giao (DN)", BadgeTone::Neutral},      {"Đã xuất HĐĐT", BadgeTone::Neutral},
        {"Đã thu AR", BadgeTone::Neutral},         {"Credit Notes", BadgeTone::Neutral},
        {"Còn phải thu (AR)", BadgeTone::Danger},  {"0–30 ngày", BadgeTone::Neutral},
        {"31–60 ngày", BadgeTone::Warning},        {">60 ngày", BadgeTone::Neutral},
        {"Tiền ứng trước", BadgeTone::Info},       {"Dư hoàn trả", BadgeTone::Info},
    };
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].label, QString::fromUtf8(expected[i].first)) << i;
        EXPECT_EQ(tiles[i].tone, expected[i].second) << i;
    }
    // Zero or negative values stay neutral.
    CustomerCreditSummary none;
    // A negative balance means nothing is owed, so it must not be coloured as a debt.
    none.outstanding_ar = -1;
    for (const auto& t : customer_ar_tiles(none)) EXPECT_EQ(t.tone, BadgeTone::Neutral);
}

TEST_F(PartnerDialogsTest, CustomerDialogButtonsByFlagsAndRecord) {
    struct Case {
        UserRole role;
        bool record;
        std::vector<const char*> shown, hidden;
    };
    const Case cases[] = {
        {UserRole::Accountant, true, {"ar-dlg-credit", "ar-dlg-pdf", "ar-dlg-xlsx", "ar-dlg-pay", "ar-dlg-close"}, {}},
        {UserRole::Manager, false, {"ar-dlg-pdf", "ar-dlg-xlsx", "ar-dlg-pay"}, {"ar-dlg-credit"}},
        // A role that may view but neither record nor export.
    };
    for (const Case& c : cases) {
        view->role = c.role;
        // The credit terms hook needs a full customer record. Without one the button is missing
        // even for a manager, while statements and payment need only the summary.
        if (!c.record) view->customers_by_id.clear();
        // The call returns the open dialog instead of waiting for it to be closed, which is why
        // the test can inspect and close it itself.
        auto* d = open_customer_ar_dialog(*view, customer_summary());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Chi tiết Công nợ AR — Công ty Ánh Dương"));
        EXPECT_EQ(d->width(), 760);
        for (const char* id : c.shown) EXPECT_NE(find(d, id), nullptr) << id;
        for (const char* id : c.hidden) EXPECT_EQ(find(d, id), nullptr) << id;
        // The dialog has to be gone before the next case opens its own.
        d->close();
        drain();
    }
    // Flags off: a dialog without the export and recording buttons.
    view->hooks.open_multi_alloc_voucher_modal = {};
    // An empty hook means that the action is not available, and the dialog leaves its button out
    // instead of disabling it.
    view->hooks.export_ar_statement_document = {};
    view->hooks.open_credit_terms_modal = {};
    auto* d = open_customer_ar_dialog(*view, customer_summary());
    for (const char* id : {"ar-dlg-credit", "ar-dlg-pdf", "ar-dlg-xlsx", "ar-dlg-pay"}) EXPECT_EQ(find(d, id), nullptr) << id;
    d->close();
    drain();
    // No dialog at all without the right to view.
    view->role = UserRole::Sales;
    // A refused role gets a null pointer, so callers must check the result before using it.
    EXPECT_EQ(open_customer_ar_dialog(*view, customer_summary()), nullptr);
    view->role = UserRole::Purchasing;
    SupplierApSummary a;
    EXPECT_EQ(open_supplier_ap_dialog(*view, a), nullptr);
}

TEST_F(PartnerDialogsTest, CustomerDialogOrdersAndWhereButtonsLead) {
    auto* d = open_customer_ar_dialog(*view, customer_summary());
    // A QPointer turns null when its object is deleted, which lets the test ask whether the dialog
    // is gone without touching freed memory.
    QPointer<CustomerArDialog> guard(d);
    // Orders of the customer that are not cancelled, in the view's order.
    ASSERT_EQ(d->state().orders.size(), 2u);
    EXPECT_EQ(d->state().orders[1].order.so_code, "SO-4");
    EXPECT_NE(find(d, "ar-dlg-so-jump-1"), nullptr);
    // The 4,000,000 is what is left of SO-1 after its payment: 5,000,000 − 1,000,000.
    EXPECT_EQ(find<QLabel>(d, "ar-dlg-so-remaining-0")->text(), QString::fromUtf8("Còn 4.000.000 đ"));
    // Index 6 is the outstanding tile, the same position as in the list of expected tiles.
    // Inserting a tile before it would shift this id.
    EXPECT_EQ(find<QLabel>(d, "ar-dlg-tile-6-value")->text(), QString::fromUtf8("12.000.000 đ"));
    EXPECT_EQ(find<QLabel>(d, "ar-dlg-fig-0-value")->text(), QString::fromUtf8("8.000.000 đ"));
    EXPECT_EQ(find<QLabel>(d, "ar-dlg-fig-4-value")->text(), QString::fromUtf8("3.000.000 đ"));
    // The tone is kept as a dynamic property holding the number of the enum value, so it can be
    // checked without comparing style sheets.
    EXPECT_EQ(find<QWidget>(d, "ar-dlg-tile-6")->property("tone").toInt(), static_cast<int>(BadgeTone::Danger));
    EXPECT_EQ(find<QWidget>(d, "ar-dlg-badge-1")->property("tone").toInt(), static_cast<int>(BadgeTone::Warning));

    // The statements leave the dialog open.
    find(d, "ar-dlg-pdf")->click();
    find(d, "ar-dlg-xlsx")->click();
    drain();
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(d->isVisible());
    // Starting a payment closes the dialog, unlike the exports before it. The pointer d dangles
    // after the drain and is assigned anew before its next use.
    find(d, "ar-dlg-pay")->click();
    drain();
    EXPECT_TRUE(guard.isNull());
    // The list holds the three clicks in sequence, each with customer id 7, so no hook ran twice.
    EXPECT_EQ(calls, (std::vector<std::string>{"pdf:7", "xlsx:7", "voucher:ar:7"}));

    calls.clear();
    d = open_customer_ar_dialog(*view, customer_summary());
    find(d, "ar-dlg-credit")->click();
    drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"credit:7"}));
    d = open_customer_ar_dialog(*view, customer_summary());
    guard = d;
    // Row 0 is SO-1. The route must carry both the id and the code for the search box, and the
    // dialog closes on the way.
    find(d, "ar-dlg-so-jump-0")->click();
    drain();
    EXPECT_TRUE(guard.isNull());
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].kind, app::ShellRoute::Kind::SalesOrders);
    EXPECT_EQ(routes[0].id, 1);
    EXPECT_EQ(routes[0].search, "SO-1");

    // A customer without orders.
    view->sales_orders.clear();
    d = open_customer_ar_dialog(*view, customer_summary());
    EXPECT_EQ(find<QLabel>(d, "ar-dlg-no-orders")->text(), QString::fromUtf8("Khách hàng chưa có đơn bán hàng hiệu lực."));
    // Opened from a copy: a reload meanwhile does not change it.
    view->sales_orders = {so(9, 7, "confirmed")};
    // The dialog still shows no orders although the view now has one for this customer. A reload
    // can thus replace the view's vector without disturbing an open dialog.
    EXPECT_TRUE(d->state().orders.empty());
    find(d, "ar-dlg-close")->click();
    drain();
}

// The figures under the header add up: delivered less received less the
// credit note is what is still owed.
TEST_F(PartnerDialogsTest, CustomerHeaderFiguresShowTheCreditNote) {
    // The amounts are chosen to balance: 48,620,000 − 20,000,000 − 6,160,000 = 22,460,000. A
    // header without the credit note would appear to be off by 6,160,000.
    CustomerCreditSummary s = customer_summary();
    s.total_delivered_value = 48'620'000;
    s.total_paid_ar = 20'000'000;
    s.total_credit_notes = 6'160'000;
    s.outstanding_ar = 22'460'000;
    auto* d = open_customer_ar_dialog(*view, s);
    // Listed in the order of the figures on screen: delivered, received, credit note, outstanding,
    // overdue. The index goes into the widget name.
    const char* values[] = {"48.620.000 đ", "20.000.000 đ", "6.160.000 đ", "22.460.000 đ", "3.000.000 đ"};
    for (int i = 0; i < 5; ++i) {
        const std::string id = "ar-dlg-fig-" + std::to_string(i) + "-value";
        auto* value = find<QLabel>(d, id.c_str());
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(value->text(), QString::fromUtf8(values[i])) << i;
    }
    find(d, "ar-dlg-close")->click();
    drain();
}

TEST_F(PartnerDialogsTest, SupplierSubtitleAndBankLine) {
    SupplierApSummary a;
    a.name = "Hưng Thịnh";
    // Blanks only, so the display name has to fall back to the supplier's own name.
    a.company_name = "  ";
    a.po_count = 5;
    a.open_po_count = 2;
    struct Case {
        const char* terms;
        QString subtitle;
    };
    // Empty terms and terms of blanks are both left out of the subtitle; others are trimmed.
    for (const Case& c : {Case{"", QString::fromUtf8("5 PO (2 đang mở)")},
                          Case{"   ", QString::fromUtf8("5 PO (2 đang mở)")},
                          Case{" Net 45 ", QString::fromUtf8("5 PO (2 đang mở) · ĐKTT: Net 45")}}) {
        a.payment_terms = c.terms;
        const SupplierApDialogState s = build_supplier_ap_dialog_state(*view, a);
        EXPECT_EQ(supplier_ap_dialog_subtitle(s), c.subtitle);
        EXPECT_EQ(s.display_name, "Hưng Thịnh");
        EXPECT_EQ(s.today, "2025-03-07");
    }
    struct Bank {
        const char* bin;
        const char* account;
        std::string line;
    };
    // The account number decides whether there is a line at all. A known bank is shown by name
    // before the account, an unknown one is replaced by the prefix "STK", and a blank account
    // gives an empty text even with a known bank.
    for (const Bank& b : {Bank{"970436", " 0123456789 ", "Vietcombank · 0123456789"}, Bank{"999999", "0123", "STK 0123"},
                          Bank{"970436", "   ", ""}}) {
        a.bank_bin = b.bin;
        a.bank_account_no = b.account;
        EXPECT_EQ(supplier_bank_line(a), b.line) << b.bin << b.account;
    }
}

TEST_F(PartnerDialogsTest, SupplierTilesAndDialog) {
    SupplierApSummary a;
    a.supplier_id = 4;
    a.name = "Hưng Thịnh";
    a.company_name = "Công ty Hưng Thịnh";
    a.outstanding_ap = 2'000'000;
    a.open_by_po = {{1, 2'000'000}};  // the ledger's debt, all on PO-1
    a.overdue_ap = 500'000;
    // Three đồng are enough to colour this tile as a warning, while the empty buckets beside it
    // stay neutral.
    a.bucket_31_60 = 3;
    a.bank_bin = "999999";
    a.bank_account_no = "0123";
    const auto tiles = supplier_ap_tiles(a);
    ASSERT_EQ(tiles.size(), 10u);
    const std::vector<std::pair<const char*, BadgeTone>> expected = {
        {"Tổng đặt mua", BadgeTone::Neutral},     {"Đã nhập kho", BadgeTone::Neutral},
        {"Đã chi AP", BadgeTone::Neutral},        {"Credit RTV", BadgeTone::Neutral},
        {"Còn phải trả (AP)", BadgeTone::Danger}, {"Dư có NCC", BadgeTone::Neutral},
        {"Quá hạn AP", BadgeTone::Danger},
        {"0–30 ngày", BadgeTone::Neutral},        {"31–60 ngày", BadgeTone::Warning},
        {">60 ngày", BadgeTone::Neutral},
    };
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].label, QString::fromUtf8(expected[i].first)) << i;
        EXPECT_EQ(tiles[i].tone, expected[i].second) << i;
    }

    // Takes what the order list depends on: supplier, status, invoice number and due date. The
    // total is the same for each order, so it explains no difference between rows.
    auto po = [](std::int64_t id, std::int64_t supplier, std::string status, std::string invoice, std::string due) {
        PurchaseOrderBundle b;
        b.order.id = id;
        b.order.po_code = "PO-" + std::to_string(id);
        b.order.supplier_id = supplier;
        b.order.status = std::move(status);
        b.order.total_amount = 10'000'000;
        b.order.vendor_invoice_no = std::move(invoice);
        b.order.ap_due_date = std::move(due);
        return b;
    };
    // PO-1 and PO-4 are expected in the dialog. PO-2 is a draft and PO-3 belongs to supplier 9.
    // The due dates lie one day before today and on today itself, the two sides of the overdue
    // check.
    view->purchase_orders = {po(1, 4, "ordered", "", "2025-03-06"), po(2, 4, "draft", "", ""),
                             po(3, 9, "ordered", "", ""), po(4, 4, "ordered", "HD-9", "2025-03-07")};
    GoodsReceipt r;
    GoodsReceiptLineSnapshot line;
    line.po_item_id = 1;
    line.received_qty = 1;
    line.line_value = 3'000'000;
    r.lines = {line};
    // Both listed orders share the same receipt worth 3,000,000, so they differ only in debt,
    // invoice number and due date.
    view->goods_receipts_by_po = {{1, {r}}, {4, {r}}};

    auto* d = open_supplier_ap_dialog(*view, a);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Chi tiết Công nợ AP — Công ty Hưng Thịnh"));
    ASSERT_EQ(d->state().orders.size(), 2u);
    EXPECT_EQ(find<QLabel>(d, "ap-dlg-bank")->text(), QStringLiteral("STK 0123"));
    // This figure and the outstanding tile must agree; both show the 2,000,000 from the summary
    // and not a sum of the receipts.
    EXPECT_EQ(find<QLabel>(d, "ap-dlg-fig-2-value")->text(), QString::fromUtf8("2.000.000 đ"));
    EXPECT_EQ(find<QLabel>(d, "ap-dlg-tile-4-value")->text(), QString::fromUtf8("2.000.000 đ"));
    EXPECT_EQ(find<QWidget>(d, "ap-dlg-badge-overdue")->property("tone").toInt(), static_cast<int>(BadgeTone::Danger));
    // Due yesterday with a debt is overdue against the injected today; due today is not.
    const QString danger = theme_tone_colors(BadgeTone::Danger).text.css();
    // Overdue is visible only as a text colour, so the test looks for the danger colour of the
    // current theme in the label's style sheet instead of a fixed colour value.
    EXPECT_TRUE(find<QLabel>(d, "ap-dlg-po-due-0")->styleSheet().contains(danger));
    EXPECT_FALSE(find<QLabel>(d, "ap-dlg-po-due-1")->styleSheet().contains(danger));
    // The label depends on whether the order already has an invoice number: PO-1 has none and
    // offers to record one, PO-4 has "HD-9" and offers to edit it.
    EXPECT_EQ(find(d, "ap-dlg-po-inv-0")->text(), QString::fromUtf8("Ghi số HĐ NCC"));
    EXPECT_EQ(find(d, "ap-dlg-po-inv-1")->text(), QString::fromUtf8("Sửa HĐ NCC"));
    QPointer<SupplierApDialog> guard(d);
    // Row 1 is PO-4, since the draft and the foreign order take up no row numbers. The invoice
    // action closes the dialog, as the guard shows.
    find(d, "ap-dlg-po-inv-1")->click();
    drain();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(calls, (std::vector<std::string>{"invoice:PO-4"}));

    // The dialog is opened anew for each button, so no click depends on what the one before did to
    // it. Payment ends in a hook and adds to the recorded calls; the other two end in route
    // requests.
    for (const char* id : {"ap-dlg-pay", "ap-dlg-open-sup", "ap-dlg-jump-po-0"}) {
        d = open_supplier_ap_dialog(*view, a);
        find(d, id)->click();
        drain();
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"invoice:PO-4", "voucher:ap:4"}));
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].kind, app::ShellRoute::Kind::Supplier);
    // The supplier route searches by the company name, the same one the window title shows, and
    // the order route by the order code.
    EXPECT_EQ(routes[0].id, 4);
    EXPECT_EQ(routes[0].search, "Công ty Hưng Thịnh");
    EXPECT_EQ(routes[1].kind, app::ShellRoute::Kind::PurchaseOrder);
    EXPECT_EQ(routes[1].id, 1);
    EXPECT_EQ(routes[1].search, "PO-1");

    // A reader sees neither the payment nor the invoice buttons; no orders, no bank.
    view->hooks.open_multi_alloc_voucher_modal = {};
    view->hooks.open_supplier_invoice_modal = {};
    view->purchase_orders.clear();
    // The bank number is still set, but without an account the bank label is not created at all.
    a.bank_account_no = "";
    d = open_supplier_ap_dialog(*view, a);
    EXPECT_EQ(find(d, "ap-dlg-pay"), nullptr);
    // Going to the supplier depends on neither of the emptied hooks, so this button stays when the
    // payment button is gone.
    EXPECT_NE(find(d, "ap-dlg-open-sup"), nullptr);
    EXPECT_EQ(find<QLabel>(d, "ap-dlg-bank"), nullptr);
    EXPECT_EQ(find<QLabel>(d, "ap-dlg-no-orders")->text(), QString::fromUtf8("Không có đơn mua hàng (PO) nào còn nợ AP."));
    find(d, "ap-dlg-close")->click();
    drain();
}

}  // namespace
}  // namespace zarem::ui::finance
