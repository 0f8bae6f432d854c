// The receivables desk of one customer: its rules as tables, the role-scoped
// load, the dialog per role from the customers view and from the shell, the
// receipt, the void, the reconciliation statement and the vouchers.
#include "ui/customers/customer_ar_dialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/rpc_hooks.h"
#include "cloud/session.h"
#include "export/excel_sheet_reader.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/toast.h"
#include "ui/customers/customer_ar_documents.h"
#include "ui/customers/customers_view.h"
#include "ui/customers/void_payment_dialog.h"
#include "ui/quote_builder/export_test_support.h"
#include "ui/quote_builder/list/list_tabs.h"
#include "ui/quote_builder/list/so_list_panel.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::customers {
namespace {

namespace fs = std::filesystem;

// Under Xvfb with ZAREM_SCREENSHOT_DIR set, the dialogs are saved as pictures.
void screenshot(QWidget* w, const QString& name) {
    // Ordinary runs leave the variable unset and return here, so they need no picture directory. A
    // null widget is skipped as well, which leaves a missing dialog to the caller's own assertion.
    const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR");
    if (out.isEmpty() || !w) return;
    // Pending layout and paint events are delivered first, so the picture shows the state the test
    // has just set.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QDir(QString::fromLocal8Bit(out)).filePath(name)));
}

// Polls a predicate while running the event loop, which is what lets results posted by background
// work reach the widgets. The predicate is evaluated again on return, so it runs at least twice
// and must bear repetition; several callers assign the widget they look for inside it. A predicate
// that is always false turns the call into a plain pause that still handles events.
template <class Pred>
bool wait_until(Pred done, int ms = 8000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        // Each round handles events for up to about 5 ms and then sleeps 1 ms, so the worker
        // threads get processor time instead of competing with a busy loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Fills the fields that the receivable rules work on and leaves the rest at their defaults. The
// deposit figures default to 0, so a case that doesn't name them has no deposit shortfall.
SalesOrder order(std::int64_t id, const char* code, const char* status, std::int64_t total, std::int64_t paid,
                 std::int64_t dep_req = 0, std::int64_t dep_paid = 0) {
    SalesOrder o;
    o.id = id;
    o.so_code = code;
    o.status = status;
    o.total_amount = total;
    o.paid_amount = paid;
    o.deposit_required = dep_req;
    o.deposit_paid = dep_paid;
    return o;
}

// An empty `so` makes a ticket tied to no order, which the receivable rule must not credit to any
// order.
RmaTicket ticket(std::optional<std::int64_t> so, const char* type, const char* status, std::int64_t credit) {
    RmaTicket t;
    t.so_id = so;
    t.ticket_type = type;
    t.status = status;
    t.credit_note_amount = credit;
    return t;
}

// What is left on an order is its total less what is paid, less the credit of its own sales-return
// tickets, and not below 0. With 1000 total, 300 paid and 200 credit, 500 is left; with 900 credit
// the sum would be -200 and the result is 0. Type and status are compared after trimming and
// without regard to case, so " Cancelled " still removes a ticket.
TEST(CustomerArRules, RemainingReceivable) {
    struct Case {
        const char* name;
        SalesOrder o;
        std::vector<RmaTicket> tickets;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"unpaid", order(1, "SO-1", "confirmed", 1000, 300), {}, 700},
        {"paid above total", order(1, "SO-1", "delivered", 1000, 1200), {}, 0},
        {"sales-return credit", order(1, "SO-1", "delivered", 1000, 300), {ticket(1, "sales_return_good", "closed", 200)}, 500},
        {"defective, type in capitals and blanks", order(1, "SO-1", "delivered", 1000, 300),
         {ticket(1, " SALES_RETURN_DEFECTIVE ", "closed", 200)}, 500},
        {"credit covers all", order(1, "SO-1", "delivered", 1000, 300), {ticket(1, "sales_return_good", "closed", 900)}, 0},
        {"warranty ignored", order(1, "SO-1", "delivered", 1000, 300), {ticket(1, "warranty_repair", "closed", 200)}, 700},
        {"cancelled ticket ignored", order(1, "SO-1", "delivered", 1000, 300),
         {ticket(1, "sales_return_good", " Cancelled ", 200)}, 700},
        {"zero and negative credit ignored", order(1, "SO-1", "delivered", 1000, 300),
         {ticket(1, "sales_return_good", "closed", 0), ticket(1, "sales_return_good", "closed", -50)}, 700},
        {"another order's ticket", order(1, "SO-1", "delivered", 1000, 300), {ticket(2, "sales_return_good", "closed", 200)}, 700},
        {"ticket without order", order(1, "SO-1", "delivered", 1000, 300),
         {ticket(std::nullopt, "sales_return_good", "closed", 200)}, 700},
    };
    // The case name goes into the failure message, since the numbers alone would not tell which
    // row of the table broke.
    for (const Case& c : cases) EXPECT_EQ(sales_order_remaining_receivable(c.o, c.tickets), c.expected) << c.name;
    // The shortfall is the required deposit less the paid one: 500 - 200 = 300. Paying 900 against
    // 500 gives 0, not -400.
    EXPECT_EQ(sales_order_deposit_shortfall(order(1, "", "confirmed", 0, 0, 500, 200)), 300);
    EXPECT_EQ(sales_order_deposit_shortfall(order(1, "", "confirmed", 0, 0, 500, 900)), 0);
}

// The choice goes in steps: the current order if it is still listed and not cancelled, then the
// first order with something to collect, then the first not cancelled, then none. A kept order
// need not have anything left, as the fully paid order 4 shows.
TEST(CustomerArRules, TheSelectedOrder) {
    // This credit of 1000 covers the whole of SO-2. SO-4 is paid in full and SO-1 is cancelled, so
    // SO-3 is the one order here with something to collect.
    const std::vector<RmaTicket> credit = {ticket(2, "sales_return_good", "closed", 1000)};
    const std::vector<SalesOrder> orders = {order(1, "SO-1", "cancelled", 500, 0), order(2, "SO-2", "delivered", 1000, 0),
                                            order(3, "SO-3", "confirmed", 800, 0), order(4, "SO-4", "confirmed", 800, 800)};
    struct Case {
        const char* name;
        std::vector<SalesOrder> orders;
        std::optional<std::int64_t> current;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"current kept", orders, 4, 4},
        {"current cancelled: first with something to collect (credit-covered skipped)", orders, 1, 3},
        {"current gone", orders, 99, 3},
        {"nothing to collect: first not cancelled", {orders[0], orders[1], orders[3]}, std::nullopt, 2},
        {"only cancelled", {orders[0]}, std::nullopt, std::nullopt},
        {"no order", {}, 1, std::nullopt},
        {"capital CANCELLED is not exactly cancelled", {order(5, "SO-5", "CANCELLED", 100, 0)}, std::nullopt, 5},
    };
    // The status is compared exactly here, so "CANCELLED" stays eligible. The statement rows
    // tested further down trim and ignore case instead, so the two rules can't be swapped for each
    // other.
    for (const Case& c : cases) EXPECT_EQ(choose_ar_selected_order(c.orders, c.current, credit), c.expected) << c.name;
}

// The two notes treat the order code differently. The transfer note trims it and falls back to the
// customer number when nothing remains; the deposit note uses the code as it stands, so two blanks
// stay in the text.
TEST(CustomerArRules, TransferNotesAndDefaults) {
    EXPECT_EQ(ar_transfer_note(std::string_view(" SO-9 "), 7), "TT SO-9");
    EXPECT_EQ(ar_transfer_note(std::string_view("   "), 7), "TT KH-7");
    EXPECT_EQ(ar_transfer_note(std::nullopt, 7), "TT KH-7");
    EXPECT_EQ(ar_deposit_note("SO-9", 7), "COC SO-9");
    EXPECT_EQ(ar_deposit_note("", 7), "COC KH-7");
    EXPECT_EQ(ar_deposit_note("  ", 7), "COC   ");  // only an absent code falls back

    // There are no tickets in this data, so what is left on each order is simply total less paid:
    // 600 for order 1 and 0 for order 2.
    CustomerArData data;
    data.summary.outstanding_ar = 5000;
    data.sales_orders = {order(1, "SO-1", "confirmed", 1000, 400), order(2, "SO-2", "confirmed", 1000, 1000)};
    // The three values are whether the code carries an amount, the amount, and the transfer note.
    // Order 1 gives 1000 - 400 = 600.
    EXPECT_EQ(ar_default_qr(data, 1, 7), (ArDefaultQr{true, 600, "TT SO-1"}));
    EXPECT_EQ(ar_default_qr(data, 2, 7), (ArDefaultQr{true, 5000, "TT SO-2"}));  // nothing left: the balance
    EXPECT_EQ(ar_default_qr(data, std::nullopt, 7), (ArDefaultQr{true, 5000, "TT KH-7"}));
    // With no balance either, there is no sum to lock, so the flag turns false and the amount 0.
    // The note still names the selected order, because it is chosen independently of the amount.
    data.summary.outstanding_ar = 0;
    EXPECT_EQ(ar_default_qr(data, std::nullopt, 7), (ArDefaultQr{false, 0, "TT KH-7"}));
    EXPECT_EQ(ar_default_qr(data, 2, 7), (ArDefaultQr{false, 0, "TT SO-2"}));
}

// A direction is trimmed and lower-cased before it is matched, and an empty one counts as a
// receipt. The kind gives both the printed title and the start of the file name, so the two stay
// in step.
TEST(CustomerArRules, VoucherKindsAndNames) {
    struct Case {
        const char* direction;
        const char* title;
        const char* stem;
    };
    const Case cases[] = {{"ar_refund", "Phiếu hoàn tiền", "PhieuHoanTien"}, {" AR_REFUND ", "Phiếu hoàn tiền", "PhieuHoanTien"},
                          {"ap", "Phiếu chi", "PhieuChi"},                    {"Expense", "Phiếu chi phí", "PhieuChiPhi"},
                          {"ar", "Phiếu thu tiền", "PhieuThu"},               {"", "Phiếu thu tiền", "PhieuThu"}};
    for (const Case& c : cases) {
        const VoucherKind k = voucher_kind_for_direction(c.direction);
        EXPECT_EQ(k.title, c.title) << c.direction;
        EXPECT_EQ(k.stem, c.stem) << c.direction;
    }
    // The number's prefix follows the direction too: the same id 12 becomes HT-12 as a refund and
    // PT-12 as a receipt. The flag chooses between the pdf and xlsx endings.
    PaymentRecord p;
    p.id = 12;
    p.direction = "ar_refund";
    EXPECT_EQ(voucher_file_name(p, true), "PhieuHoanTien_HT-12.pdf");
    p.direction = "ar";
    EXPECT_EQ(voucher_file_name(p, false), "PhieuThu_PT-12.xlsx");

    // The printed partner is the name stored on the payment if there is one, then the trimmed
    // company name, then the contact's name. A company name of blanks counts as absent.
    Customer c;
    c.company_name = "  Minh Long ";
    c.name = "Anh Tuấn";
    EXPECT_EQ(voucher_record_for_customer(p, c).partner_name, "Minh Long");
    c.company_name = " ";
    EXPECT_EQ(voucher_record_for_customer(p, c).partner_name, "Anh Tuấn");
    // A name already recorded on the voucher wins over the customer's present data, so a later
    // rename doesn't change what an old voucher says.
    p.partner_name = "Đã ghi";
    EXPECT_EQ(voucher_record_for_customer(p, c).partner_name, "Đã ghi");
}

TEST(CustomerArRules, StatementNamesAndRows) {
    struct Case {
        const char* tax_code;
        bool pdf;
        const char* expected;
    };
    const Case cases[] = {{"0101 234/567", true, "DoiChieuCongNo_0101_234_567_20250307.pdf"},
                          {"   ", false, "DoiChieuCongNo_KH-7_20250307.xlsx"},
                          {"/*?", false, "DoiChieuCongNo_KH-7_20250307.xlsx"},
                          {"Đ0312", true, "DoiChieuCongNo_0312_20250307.pdf"},
                          {"03-12_AB", true, "DoiChieuCongNo_03-12_AB_20250307.pdf"}};
    for (const Case& c : cases) {
        Customer cu;
        cu.id = 7;
        cu.tax_code = c.tax_code;
        EXPECT_EQ(ar_statement_file_name(cu, "20250307", c.pdf), c.expected) << c.tax_code;
    }
    // The voided payment must drop out of the statement, while the refund stays in the same list
    // as the receipts.
    PaymentRecord ok, voided, refund;
    ok.ref_code = "ok";
    voided.ref_code = "voided";
    voided.status = "voided";
    refund.ref_code = "refund";
    refund.direction = "ar_refund";
    // Two of these six tickets become credit notes. The warranty repair, the cancelled return and
    // the one with no credit drop out, and the type in capitals isn't taken here although the
    // receivable rule counts it. An open ticket qualifies, which is why the credit of 5 comes
    // last.
    std::vector<RmaTicket> tickets = {ticket(1, "sales_return_good", "closed", 100), ticket(1, "warranty_repair", "closed", 100),
                                      ticket(1, "sales_return_good", "cancelled", 100), ticket(1, "sales_return_good", "closed", 0),
                                      ticket(1, "SALES_RETURN_GOOD", "closed", 100), ticket(1, "sales_return_defective", "open", 5)};
    // The second order's status " Cancelled " is recognised despite its blanks and capital, so one
    // order is left.
    const ArStatementRows rows = collect_ar_statement_rows(
        std::vector<SalesOrder>{order(1, "SO-1", "confirmed", 1, 0), order(2, "SO-2", " Cancelled ", 1, 0)},
        std::vector<PaymentRecord>{ok, voided, refund}, tickets);
    ASSERT_EQ(rows.orders.size(), 1u);
    EXPECT_EQ(rows.orders[0].so_code, "SO-1");
    ASSERT_EQ(rows.payments.size(), 2u);
    EXPECT_EQ(rows.payments[1].ref_code, "refund");
    ASSERT_EQ(rows.credit_notes.size(), 2u);
    EXPECT_EQ(rows.credit_notes[1].credit_note_amount, 5);
}

// Method, status and type codes are trimmed and lower-cased before the lookup. An empty method
// reads as a bank transfer, while an unknown one such as "momo" gets its own word for other
// methods.
TEST(CustomerArRules, LabelsLimitLineAndBalanceTone) {
    EXPECT_EQ(ar_payment_method_label("Tiền Mặt"), "Tiền mặt");
    EXPECT_EQ(ar_payment_method_label(" CASH "), "Tiền mặt");
    EXPECT_EQ(ar_payment_method_label(""), "Chuyển khoản");
    EXPECT_EQ(ar_payment_method_label("cn_offset"), "Bù trừ công nợ");
    EXPECT_EQ(ar_payment_method_label("momo"), "Khác");
    EXPECT_EQ(ar_so_status_label(" Partially_Delivered "), "Giao 1 phần");
    EXPECT_EQ(ar_so_status_label("completed"), "Đang mở");
    EXPECT_EQ(ar_rma_type_label("RTV"), "Trả hàng NCC (RTV)");
    EXPECT_EQ(ar_rma_type_label("other"), "RMA");

    struct Case {
        std::int64_t limit, outstanding, overdue;
        std::int32_t terms;
        ArBalanceTone tone;
        const char* line;
    };
    // Any overdue amount, or a balance above a limit that is set, gives Danger; otherwise a
    // positive balance gives Warning and anything else Success. A limit of 0 means no ceiling, so
    // 5000 owed against it is a Warning. In the third row an overdue 1 is enough for Danger,
    // though the line itself still shows the plain limit.
    const Case cases[] = {
        {0, 5000, 0, 0, ArBalanceTone::Warning, "Không áp trần HM · Kỳ hạn: Thanh toán ngay (0n)"},
        {1000, 5000, 0, 30, ArBalanceTone::Danger, "Vượt HM!: 1.000 đ · Kỳ hạn: 30 ngày"},
        {9000, 5000, 1, 30, ArBalanceTone::Danger, "HM: 9.000 đ · Kỳ hạn: 30 ngày"},
        {9000, 5000, 0, 30, ArBalanceTone::Warning, "HM: 9.000 đ · Kỳ hạn: 30 ngày"},
        {9000, 0, 0, 30, ArBalanceTone::Success, "HM: 9.000 đ · Kỳ hạn: 30 ngày"},
        {9000, -10, 0, 30, ArBalanceTone::Success, "HM: 9.000 đ · Kỳ hạn: 30 ngày"},
    };
    for (const Case& c : cases) {
        CustomerCreditSummary s;
        s.credit_limit = c.limit;
        s.outstanding_ar = c.outstanding;
        s.overdue_ar = c.overdue;
        s.payment_terms_days = c.terms;
        EXPECT_EQ(ar_balance_tone(s), c.tone) << c.line;
        EXPECT_EQ(ar_limit_line(s), c.line);
    }
}

// The update returns whether the code's inputs changed, and `builds` counts the images made. Here
// there are three: for 5000, for 6000 and for no amount. Repeating the same inputs must not add to
// the count.
TEST(CustomerArRules, QrPreviewIsRebuiltOnlyWhenItsInputsChange) {
    CompanySettings settings = default_company_settings();
    settings.bank_bin = "970436";
    settings.bank_account_no = "0123456789";
    settings.bank_account_holder = "CONG TY";
    BankQrPreview p;
    EXPECT_TRUE(update_bank_qr_preview(p, settings, true, 5000, "TT SO-1"));
    ASSERT_TRUE(p.image);
    EXPECT_TRUE(p.has_amount);
    EXPECT_FALSE(update_bank_qr_preview(p, settings, true, 5000, "TT SO-1"));
    EXPECT_TRUE(update_bank_qr_preview(p, settings, true, 6000, "TT SO-1"));
    EXPECT_TRUE(update_bank_qr_preview(p, settings, false, 6000, "TT SO-1"));
    EXPECT_FALSE(p.has_amount);
    // No amount on the code: a typed amount of 0 is the same static code.
    EXPECT_FALSE(update_bank_qr_preview(p, settings, true, 0, "TT SO-1"));
    EXPECT_EQ(p.builds, 3u);
    // Default settings don't yield a code. The update still reports a change, because the earlier
    // image has to be taken away.
    EXPECT_TRUE(update_bank_qr_preview(p, default_company_settings(), true, 6000, "TT SO-1"));
    EXPECT_FALSE(p.image);
}

// ---------------------------------------------------------------------------
// A customer with orders of two sellers, receipts, tickets and quotations.

constexpr const char* kSeed =
    "INSERT INTO customers (id, name, company_name, tax_code, phone, owner_sales_name, credit_limit, payment_terms_days, "
    "extra_contacts) VALUES (7, 'Anh Ba', 'Công ty Ánh Dương', '0101 234/567', '0909', 'Lan', 50000000, 30, "
    "'[{\"name\":\"Vy\",\"role_title\":\"Kế toán\",\"phone\":\"0911\",\"email\":\"\"}]'),"
    "(8, 'Chị Hoa', '', '', '', '', 0, 0, '[]');"
    "INSERT INTO sales_orders (id, cloud_id, so_code, customer_id, customer_name, status, total_amount, paid_amount, "
    "deposit_required, deposit_paid, created_by_id, created_at) VALUES "
    "(1, 501, 'SO-1', 7, 'Công ty Ánh Dương', 'delivered', 11000000, 2000000, 0, 0, 'u-1', '2025-02-01'),"
    "(2, NULL, 'SO-2', 7, 'Công ty Ánh Dương', 'confirmed', 3000000, 0, 1000000, 0, 'u-2', '2025-02-10'),"
    "(3, NULL, 'SO-3', 7, 'Công ty Ánh Dương', 'cancelled', 900000, 0, 0, 0, 'u-1', '2025-02-11'),"
    "(4, NULL, 'SO-4', 8, 'Chị Hoa', 'confirmed', 700000, 0, 0, 0, 'u-1', '2025-02-12');"
    "INSERT INTO payment_records (id, direction, ref_type, ref_id, ref_code, partner_id, partner_name, amount, "
    "payment_date, method, status) VALUES (1, 'ar', 'so', 1, 'SO-1', 7, 'Công ty Ánh Dương', 2000000, '2025-02-15', "
    "'bank_transfer', 'posted');"
    "INSERT INTO rma_tickets (id, rma_code, ticket_type, so_id, so_code, customer_id, status, credit_note_amount, "
    "created_by_id) VALUES (1, 'RMA-1', 'sales_return_good', 1, 'SO-1', 7, 'closed', 500000, 'u-1'),"
    "(2, 'RMA-2', 'RTV', 1, 'SO-1', 7, 'closed', 0, 'u-1'),"
    "(3, 'RMA-3', 'warranty_repair', 2, 'SO-2', 7, 'open', 0, 'u-2');"
    "INSERT INTO quotes (id, quote_code, version, customer_id, status, total_amount, created_by_id, issue_date, "
    "valid_until) VALUES (1, 'BG-1', 1, 7, 'sent', 4000000, 'u-1', '2025-01-05', '2025-02-05'),"
    "(2, 'BG-2', 1, 7, 'draft', 1000000, 'u-2', '', ''),"
    "(3, 'BG-3', 1, 8, 'draft', 1000000, 'u-1', '', '');"
    "INSERT OR REPLACE INTO company_settings (id, name, bank_bin, bank_account_no, bank_account_holder) VALUES "
    "(1, 'Cty Zarem', '970436', '0123456789', 'CONG TY ZAREM');";

// Runs the real customers view and its desk against a seeded database in a temporary directory,
// with a fixed clock and a recorded file chooser. A typical test signs in through `use`, opens the
// desk with `open_desk`, works its widgets by object name and then reads the result from the
// desk's state, the toasts or the tables.
class CustomerArDesk : public ::testing::Test {
protected:
    // The seed goes in before the view is made, so the view's first load already finds the
    // customers. The sign-in comes last because it waits for that view to finish loading.
    void SetUp() override {
        exec(kSeed);
        cloud::set_cloud_rpc_calls({});
        // Most tests work offline; the one for online receipts stores another session before it
        // opens its desk.
        store_session(false);
        window.resize(1200, 800);
        // The window is the view's Qt parent and deletes it, so `view` is a plain pointer that
        // must not be deleted here.
        view = new CustomersView(database, &window);
        window.show();
        use(UserRole::Accountant, "", "Kế toán Mai");
    }
    // The loader and the cloud calls can hold references to locals of a test body that has already
    // ended, so they are replaced before the event loop runs again. The pool is then drained and
    // its posted results are delivered while the window, the view and the database still exist.
    void TearDown() override {
        set_customer_ar_loader({});
        cloud::set_cloud_rpc_calls({});
        background_pool().waitForDone();
        QCoreApplication::processEvents();
    }
    // Saves the session where the program looks it up instead of handing it over. The offline form
    // leaves address, tokens and user empty; the online form fills each of them, with the
    // accountant's role.
    void store_session(bool online) {
        cloud::CloudSession s;
        s.storage_mode = online ? StorageMode::Online : StorageMode::Offline;
        if (online) {
            s.project_url = "https://demo.supabase.co";
            s.publishable_key = "pk";
            s.access_token = "tok";
            s.refresh_token = "ref";
            s.user_id = "u-acc";
            s.role = UserRole::Accountant;
        }
        ASSERT_TRUE(cloud::save_cloud_session(s));
    }
    // An ASSERT inside a helper leaves just that helper, so a failing statement marks the test as
    // failed but the test body goes on. The database is locked for the length of this call, which
    // lets background loads take it again afterwards.
    void exec(const std::string& sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message;
    }
    std::string text(const std::string& sql) {
        auto db = db::lock_database(database);
        auto v = (*db)->query_text("SELECT CAST((" + sql + ") AS TEXT)");
        return v && *v ? **v : std::string("<none>");
    }
    // Waits until the view has loaded and no load is running, because `customer` reads the rows
    // straight from the view. An empty id suits the roles that aren't scoped to a seller.
    void use(UserRole role, const std::string& id, const std::string& name) {
        view->apply_customers_user_role(role);
        view->set_customers_session_user(id, name, "");
        ASSERT_TRUE(wait_until([&] { return view->loaded() && !view->load_running(); }));
    }
    // An id that isn't listed gives a default customer instead of a failure, so a wrong id shows
    // up later, in what the desk displays.
    Customer customer(std::int64_t id) {
        for (const Customer& c : view->rows())
            if (c.id == id) return c;
        return {};
    }
    // Returns null when the view opens no desk for the present role, which callers must check.
    // Otherwise the desk comes back after its first load has ended, with figures or with an error.
    CustomerArDialog* open_desk(std::int64_t id = 7) {
        view->open_customer_ar_dialog(customer(id));
        auto* d = qobject_cast<CustomerArDialog*>(view->open_dialog());
        if (d) {
            EXPECT_TRUE(wait_until([&] { return !d->state().loading; }));
        }
        return d;
    }
    // Finds a descendant by object name and returns it only if it would be visible with the dialog
    // shown, so null stands for both absent and hidden. Because it runs the event loop, a finished
    // background job may change the desk during the call; look up every widget first when a test
    // depends on a job still being pending.
    template <class W = QWidget>
    W* in(QWidget* d, const QString& id) {
        // Widgets added to a shown dialog are shown from the event loop.
        QCoreApplication::processEvents();
        auto* w = d ? d->findChild<W*>(id) : nullptr;
        return w && w->isVisibleTo(d) ? w : nullptr;
    }
    QString label(QWidget* d, const QString& id) {
        auto* l = in<QLabel>(d, id);
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Messages come in the host's order, and the tests take the last one as the newest.
    QStringList toasts() {
        QStringList out;
        for (auto* t : ToastHost::for_window(&window)->toasts()) out << t->message();
        return out;
    }

    // Members are destroyed in reverse order: the window goes first with the view and its dialogs,
    // then the chooser, the database and the clock, and the directory last. Moving the directory
    // below the database would remove the files while the database is still open.
    test::TempDataDir dir;
    // The fixed day explains both the receipt's default date, 07/03/2025, and the 20250307 in
    // exported file names.
    test::TestClock clock{"2025-03-07 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "ar.db", StorageMode::Offline);
    // Stands in for the file dialog: it returns the `answer` a test has set and keeps each
    // request, so titles and suggested names can be checked.
    quote_builder::testing::ChooserGuard chooser;
    QWidget window;
    CustomersView* view = nullptr;
};

// Calls the load directly, without a desk, and changes one request step by step, so each part
// inherits the role and user set before it.
TEST_F(CustomerArDesk, TheLoadScopesBySellerAndLeavesOutSupplierReturns) {
    CustomerArLoadRequest r;
    r.customer_id = 7;
    r.customer_name = "Công ty Ánh Dương (Anh Ba)";
    r.credit_limit = 50'000'000;
    r.payment_terms_days = 30;
    r.role = UserRole::Accountant;
    auto all = load_customer_ar_data(database, r);
    ASSERT_TRUE(all) << all.error().message;
    // The cancelled SO-3 is loaded too; leaving it out is the business of the later rules. SO-4
    // belongs to customer 8 and stays away.
    EXPECT_EQ(all->sales_orders.size(), 3u);
    EXPECT_EQ(all->payments.size(), 1u);
    ASSERT_EQ(all->quotes.size(), 2u);
    EXPECT_EQ(all->quotes[0].quote_code, "BG-2");  // newest first
    ASSERT_EQ(all->rma_tickets.size(), 2u);  // the RTV ticket is never listed
    for (const auto& t : all->rma_tickets) EXPECT_NE(t.rma_code, "RMA-2");
    EXPECT_EQ(all->company_settings.bank_account_no, "0123456789");

    // For a seller the lists are cut down to the records that seller created. The one receipt pays
    // SO-1, an order of u-1, so u-2 gets no payments even though the customer has paid.
    r.role = UserRole::Sales;
    r.user_id = "u-2";
    auto mine = load_customer_ar_data(database, r);
    ASSERT_TRUE(mine) << mine.error().message;
    ASSERT_EQ(mine->sales_orders.size(), 1u);
    EXPECT_EQ(mine->sales_orders[0].so_code, "SO-2");
    EXPECT_TRUE(mine->payments.empty());
    ASSERT_EQ(mine->quotes.size(), 1u);
    EXPECT_EQ(mine->quotes[0].quote_code, "BG-2");
    ASSERT_EQ(mine->rma_tickets.size(), 1u);
    EXPECT_EQ(mine->summary.customer_id, 7);

    // A seller with no order of this customer: the request's figures, all zero.
    r.user_id = "u-9";
    auto none = load_customer_ar_data(database, r);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->summary.customer_id, 7);
    EXPECT_EQ(none->summary.total_so_value, 0);
    EXPECT_EQ(none->summary.outstanding_ar, 0);
    EXPECT_TRUE(none->sales_orders.empty());
    EXPECT_TRUE(none->payments.empty());

    // A Sales session without a user id sees nothing at all.
    r.user_id = "  ";
    // A user id of blanks must count as no id. Treating it as a missing filter would show a seller
    // the whole customer.
    auto blank = load_customer_ar_data(database, r);
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->sales_orders.empty());
    EXPECT_TRUE(blank->payments.empty());
    EXPECT_TRUE(blank->quotes.empty());
    EXPECT_TRUE(blank->rma_tickets.empty());
    EXPECT_EQ(blank->summary.outstanding_ar, 0);

    // A failed quotation read gives an empty list; a failed payment read fails the load.
    exec("ALTER TABLE quotes RENAME TO quotes_x;");
    // A manager isn't scoped, so the three orders and both tickets return and the missing
    // quotations are the sole difference.
    r.role = UserRole::Manager;
    auto partial = load_customer_ar_data(database, r);
    ASSERT_TRUE(partial) << partial.error().message;
    EXPECT_EQ(partial->sales_orders.size(), 3u);
    EXPECT_TRUE(partial->quotes.empty());
    EXPECT_EQ(partial->rma_tickets.size(), 2u);
    exec("ALTER TABLE payment_records RENAME TO payments_x;");
    EXPECT_FALSE(load_customer_ar_data(database, r));
}

// Goes through the roles with one view, signing in anew for each, and checks which parts of the
// desk are present. The columns after the user are the desk itself, the receipt form, the void
// button and the buttons for new documents.
TEST_F(CustomerArDesk, WhatEachRoleSees) {
    struct Case {
        UserRole role;
        const char* user;
        bool dialog, form, void_button, documents;
    };
    const Case cases[] = {{UserRole::Purchasing, "", false, false, false, false},
                          {UserRole::Sales, "u-1", true, false, false, true},
                          {UserRole::Accountant, "", true, true, true, false},
                          {UserRole::Manager, "", true, true, false, true},
                          {UserRole::Admin, "", true, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(user_role_label(c.role)));
        use(c.role, c.user, "Người dùng");
        CustomerArDialog* d = open_desk();
        // Purchasing gets no desk at all, so there is nothing to look into or close.
        if (!c.dialog) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Công nợ & Thu tiền (AR) — Công ty Ánh Dương (Anh Ba)"));
        EXPECT_GE(d->width(), 760);
        // The form and the read-only panel exclude each other, so each role with a desk sees
        // exactly one of them.
        EXPECT_EQ(in(d, "ar-receipt-form") != nullptr, c.form);
        EXPECT_EQ(in(d, "ar-receipt-readonly") != nullptr, !c.form);
        EXPECT_EQ(in(d, "ar-pay-void-0") != nullptr, c.void_button && c.role != UserRole::Sales);
        EXPECT_EQ(in(d, "cust-ar-new-quote") != nullptr, c.documents);
        EXPECT_EQ(in(d, "cust-ar-new-so") != nullptr, c.documents);
        EXPECT_NE(in(d, "cust-ar-export-pdf"), nullptr);
        screenshot(d, QStringLiteral("customer-ar-%1.png").arg(QString::fromStdString(std::string(user_role_code(c.role)))));
        // The desk is closed and its events are handled before the next role signs in, so the next
        // round can't find this one still open.
        d->close();
        QCoreApplication::processEvents();
    }
}

// Follows the amounts from the loaded orders into the payment code and the receipt form, first for
// the default selection and then through clicks, a preset and typing.
TEST_F(CustomerArDesk, TheDeskShowsFiguresListsAndTheVietQr) {
    CustomerArDialog* d = open_desk();
    ASSERT_NE(d, nullptr);
    const CustomerArDialogState& st = d->state();
    EXPECT_FALSE(st.load_error);
    // Newest first: SO-3 (cancelled), SO-2, SO-1. SO-2 is the first with
    // something to collect; SO-1 has 11M − 2M paid − 0.5M credit = 8.5M left.
    ASSERT_EQ(st.sales_orders.size(), 3u);
    ASSERT_TRUE(st.selected_so_id);
    EXPECT_EQ(*st.selected_so_id, 2);
    // SO-2 has 3,000,000 in total and nothing paid, and this remainder goes into both the code's
    // amount and the receipt's amount.
    EXPECT_EQ(in<QLineEdit>(d, "ar-qr-amount")->text(), QStringLiteral("3.000.000"));
    EXPECT_EQ(in<QLineEdit>(d, "ar-pay-amount")->text(), QStringLiteral("3.000.000"));
    EXPECT_EQ(in<QLineEdit>(d, "ar-pay-date")->text(), QStringLiteral("07/03/2025"));
    EXPECT_TRUE(st.qr.image);
    EXPECT_EQ(label(d, "ar-qr-note-line"), QStringLiteral("Nội dung CK: TT SO-2  ·  Số tiền khóa trên QR: 3.000.000 đ (VietQR động)"));
    EXPECT_EQ(label(d, "ar-selected-so"), QStringLiteral("Đang chọn đơn: SO-2"));
    // The number in a row's object name is its position in the list, not the order's id: 0 is
    // SO-3, 1 is SO-2 and 2 is SO-1.
    EXPECT_EQ(label(d, "ar-so-row-figures-2"), QStringLiteral("Tổng 11.000.000 đ · Đã thu 2.000.000 đ · Còn 8.500.000 đ"));
    // The title adds the missing deposit, 1,000,000 asked less 0 paid.
    EXPECT_EQ(label(d, "ar-so-row-title-1"), QStringLiteral("SO-2 · Đã xác nhận · Thiếu cọc 1.000.000 đ"));
    EXPECT_EQ(label(d, "ar-so-row-title-0"), QStringLiteral("SO-3 · Đã hủy"));
    EXPECT_EQ(label(d, "cust-ar-contacts"), QStringLiteral("Liên hệ phụ B2B: Vy (Kế toán) - 0911"));
    EXPECT_TRUE(label(d, "cust-ar-rma-meta-0").contains(QStringLiteral("SO: SO-")));
    EXPECT_NE(in(d, "ar-qr-preset-so-rem"), nullptr);
    EXPECT_NE(in(d, "ar-qr-preset-so-dep"), nullptr);
    // Nothing delivered yet, so nothing is owed: no balance preset.
    EXPECT_EQ(d->state().summary.outstanding_ar, 0);
    EXPECT_EQ(in(d, "ar-qr-preset-total-ar"), nullptr);
    EXPECT_EQ(label(d, "cust-ar-history-heading"), QStringLiteral("Lịch sử thu tiền AR (1)"));

    // A click on the cancelled order changes nothing; one on SO-1 selects it.
    in<QPushButton>(d, "ar-so-row-0")->click();
    EXPECT_EQ(*d->state().selected_so_id, 2);
    in<QPushButton>(d, "ar-so-row-2")->click();
    EXPECT_EQ(*d->state().selected_so_id, 1);
    // A new selection refills the amounts with that order's remainder: 11,000,000 - 2,000,000 -
    // 500,000 = 8,500,000.
    EXPECT_EQ(in<QLineEdit>(d, "ar-pay-amount")->text(), QStringLiteral("8.500.000"));
    EXPECT_EQ(in(d, "ar-qr-preset-so-dep"), nullptr);  // SO-1 asks no deposit
    in<QPushButton>(d, "ar-so-row-1")->click();
    ASSERT_NE(in(d, "ar-qr-preset-so-dep"), nullptr);
    // The deposit preset sets three things at once: the note, the receipt's amount and the code's
    // amount.
    in<QPushButton>(d, "ar-qr-preset-so-dep")->click();
    EXPECT_EQ(d->state().qr.note, "COC SO-2");
    EXPECT_EQ(in<QLineEdit>(d, "ar-pay-amount")->text(), QStringLiteral("1.000.000"));
    EXPECT_EQ(in<QLineEdit>(d, "ar-qr-amount")->text(), QStringLiteral("1.000.000"));

    // Typing into the VietQR amount redraws the code only; letters draw no
    // code at all (a static one would let the payer send any sum).
    const auto builds = d->state().qr.builds;
    in<QLineEdit>(d, "ar-qr-amount")->setText(QStringLiteral("abc"));
    EXPECT_FALSE(d->state().qr.image);
    EXPECT_EQ(d->state().qr.builds, builds);
    EXPECT_TRUE(label(d, "ar-qr-image").startsWith(QString::fromUtf8("Số tiền khóa trên QR không hợp lệ")))
        << label(d, "ar-qr-image").toStdString();
    // The link runs one way: typing into the code's amount leaves the receipt's amount and the
    // note as they were.
    EXPECT_EQ(in<QLineEdit>(d, "ar-pay-amount")->text(), QStringLiteral("1.000.000"));
    EXPECT_EQ(d->state().qr.note, "COC SO-2");
    // Blank is the static code again.
    in<QLineEdit>(d, "ar-qr-amount")->setText(QString());
    EXPECT_TRUE(d->state().qr.image);
    EXPECT_FALSE(d->state().qr.has_amount);
    EXPECT_TRUE(label(d, "ar-qr-note-line").endsWith(QStringLiteral("Mở (VietQR tĩnh)")));
}

// The form's own checks come first and write nothing, then a refusal by the operation, and last
// one receipt that is stored once however often it is sent.
TEST_F(CustomerArDesk, ReceiptRefusalsThenOneOfflineReceipt) {
    CustomerArDialog* d = open_desk();
    ASSERT_NE(d, nullptr);
    auto* amount = in<QLineEdit>(d, "ar-pay-amount");
    auto* date = in<QLineEdit>(d, "ar-pay-date");
    auto* confirm = in<QPushButton>(d, "ar-confirm-payment-btn");
    ASSERT_TRUE(amount && date && confirm);
    amount->setText(QStringLiteral("0"));
    confirm->click();
    EXPECT_TRUE(toasts().contains(QStringLiteral("Số tiền thu phải lớn hơn 0 đ.")));
    // The amount is valid in each round, so the toast can only be about the date. 31/02/2026 isn't
    // a calendar day and 17/12 has no year.
    for (const char* bad : {"31/02/2026", "17/12"}) {
        amount->setText(QStringLiteral("1000000"));
        date->setText(QString::fromUtf8(bad));
        confirm->click();
        EXPECT_EQ(toasts().back(),
                  QStringLiteral("Ngày thu không hợp lệ (nhập DD/MM/YYYY hoặc YYYY-MM-DD, vd: 17/12/2026).")) << bad;
    }
    // The single record is the seeded receipt, so none of the refused attempts reached the table.
    EXPECT_EQ(text("SELECT COUNT(*) FROM payment_records"), "1");

    // Over what is left: the operation's refusal, nothing stored.
    date->setText(QStringLiteral("17.12.2026"));
    // 9,000,000 is more than the 3,000,000 left on SO-2. The form accepts the figure and the
    // operation refuses it, so the answer arrives after a wait, unlike the toasts above.
    amount->setText(QStringLiteral("9000000"));
    confirm->click();
    ASSERT_TRUE(wait_until([&] { return !d->state().saving; }));
    EXPECT_TRUE(toasts().back().startsWith(QStringLiteral("Không thể ghi nhận thu tiền: Số tiền thu")));
    EXPECT_EQ(text("SELECT COUNT(*) FROM payment_records"), "1");

    // The dots are read as thousands separators, so this is 1,500,000, half of what SO-2 has left.
    amount->setText(QStringLiteral("1.500.000"));
    in<QLineEdit>(d, "ar-pay-ref")->setText(QStringLiteral("UNC-1"));
    in<QLineEdit>(d, "ar-pay-note")->setText(QStringLiteral(" đợt 2 "));
    // Tests compare against a count taken beforehand, because the counter isn't reset by the
    // fixture.
    const auto syncs = cloud::cloud_auto_sync_request_count();
    confirm->click();
    confirm->click();  // the second press finds the desk saving
    // A direct call has to be held off as well, so the guard can't rest on the button alone.
    d->submit_customer_receipt();
    EXPECT_EQ(confirm->text(), QStringLiteral("Đang ghi nhận..."));
    // A stored receipt is followed by a reload of the desk, so both flags must be down before the
    // figures are compared.
    ASSERT_TRUE(wait_until([&] { return !d->state().saving && !d->state().loading; }));
    EXPECT_EQ(text("SELECT COUNT(*) FROM payment_records"), "2");
    // The date typed with dots is stored in ISO form, the note is trimmed, and the signed-in name
    // is kept as the confirmer. The 0 marks the record as not yet synchronised.
    EXPECT_EQ(text("SELECT payment_date || '|' || note || '|' || bank_ref || '|' || confirmed_by || '|' || synced FROM "
                   "payment_records WHERE id = 2"),
              "2026-12-17|đợt 2|UNC-1|Kế toán Mai|0");
    // The receipt pays the chosen order by its reference alone: no allocation
    // rows, the order's paid amount raised once, the customer's receipts once.
    EXPECT_EQ(text("SELECT direction || '|' || ref_type || '|' || ref_id || '|' || ref_code || '|' || partner_id FROM "
                   "payment_records WHERE id = 2"),
              "ar|so|2|SO-2|7");
    EXPECT_EQ(text("SELECT COUNT(*) FROM payment_allocations"), "0");
    EXPECT_EQ(text("SELECT paid_amount FROM sales_orders WHERE id = 2"), "1500000");
    // The seeded 2,000,000 plus this 1,500,000.
    EXPECT_EQ(d->state().summary.total_paid_ar, 3'500'000);
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), syncs + 1);
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã xác nhận thu 1.500.000 đ cho đơn SO-2.")));
    EXPECT_TRUE(in<QLineEdit>(d, "ar-pay-ref")->text().isEmpty());
    EXPECT_TRUE(in<QLineEdit>(d, "ar-pay-note")->text().isEmpty());
    // The 3,000,000 order has 1,500,000 left, which merely happens to equal the amount typed
    // before.
    EXPECT_EQ(amount->text(), QStringLiteral("1.500.000"));  // refilled by the reload
}

// Replaces the cloud call with one that records its payload, then tries three cases: the call
// succeeds, the call fails, and the order has no cloud number.
TEST_F(CustomerArDesk, OnlineReceiptsReachTheCloudWithTheSameEvent) {
    store_session(true);
    // The replacement call below captures this list and the flag by reference; the fixture clears
    // the calls in its teardown, before events run again.
    std::vector<cloud::RecordPaymentRpcPayload> sent;
    bool fail_call = false;
    cloud::CloudRpcCalls calls;
    calls.record_payment = [&](const cloud::CloudSession&, const cloud::RecordPaymentRpcPayload& p) -> cloud::CloudRpcResult {
        sent.push_back(p);
        if (fail_call) return fail("Mất kết nối");
        // The returned payment number, 42, must end up as the local record's cloud number.
        return std::optional<nlohmann::json>(nlohmann::json{{"payment_id", 42}});
    };
    cloud::set_cloud_rpc_calls(calls);
    CustomerArDialog* d = open_desk();
    ASSERT_NE(d, nullptr);
    in<QPushButton>(d, "ar-so-row-2")->click();  // SO-1, known to the cloud
    in<QLineEdit>(d, "ar-pay-amount")->setText(QStringLiteral("1000000"));
    in<QPushButton>(d, "ar-confirm-payment-btn")->click();
    ASSERT_TRUE(wait_until([&] { return !d->state().saving && !d->state().loading; }));
    ASSERT_EQ(sent.size(), 1u);
    // The cloud is told its own number for SO-1, 501, and not the local id 1.
    EXPECT_EQ(sent[0].ref_id, 501);
    // Sending the event id that is stored locally lets both sides recognise the same receipt.
    EXPECT_EQ(sent[0].event_id.value_or(""), text("SELECT event_id FROM payment_records WHERE id = 2"));
    EXPECT_EQ(text("SELECT cloud_id || '|' || synced FROM payment_records WHERE id = 2"), "42|1");

    // A failed call must not undo the receipt: it stays stored without a cloud number and waits
    // for synchronisation.
    fail_call = true;
    in<QLineEdit>(d, "ar-pay-amount")->setText(QStringLiteral("1000000"));
    in<QPushButton>(d, "ar-confirm-payment-btn")->click();
    ASSERT_TRUE(wait_until([&] { return !d->state().saving && !d->state().loading; }));
    const QStringList t = toasts();
    // Two notices are expected in this order: the receipt was confirmed, then it still waits for
    // the cloud.
    ASSERT_GE(t.size(), 2);
    EXPECT_EQ(t[t.size() - 2], QStringLiteral("Đã xác nhận thu 1.000.000 đ cho đơn SO-1."));
    EXPECT_EQ(t.back(), QStringLiteral("Đã lưu cục bộ, chờ đồng bộ Cloud: Mất kết nối"));
    EXPECT_EQ(text("SELECT IFNULL(cloud_id, 'none') FROM payment_records WHERE id = 3"), "none");

    // An order never synchronised: no call.
    in<QPushButton>(d, "ar-so-row-1")->click();
    ASSERT_EQ(*d->state().selected_so_id, 2);
    in<QLineEdit>(d, "ar-pay-amount")->setText(QStringLiteral("100000"));
    in<QPushButton>(d, "ar-confirm-payment-btn")->click();
    ASSERT_TRUE(wait_until([&] { return !d->state().saving && !d->state().loading; }));
    // The seeded receipt and the three from this test. The third was stored without a call, so the
    // calls stay at two.
    EXPECT_EQ(text("SELECT COUNT(*) FROM payment_records"), "4");
    EXPECT_EQ(sent.size(), 2u);
}

// A customer of a long name, many orders near 10^12 đ and many receipts,
// at the two window sizes users have: the lists scroll, the receipt form
// under them stays where it is, its button and amount in view, when the
// figures arrive, while the lists scroll and after a refused amount, which
// takes the focus with its text selected; a balance reads on one line, "đ"
// with it.
TEST_F(CustomerArDesk, TheReceiptFormStaysInViewBelowTheListsItScrolls) {
    // Adds 25 orders, ids 10 to 34, of 999,999,999,999 each, and 15 receipts, ids 10 to 24.
    // Together with the seeded one that makes the 16 receipts counted further down.
    exec("UPDATE customers SET company_name = 'Công ty TNHH Thương mại Dịch vụ Kỹ thuật Công nghiệp và Xây dựng Hạ "
         "tầng Điện nước Minh Phát Sài Gòn Chi nhánh Bến Tre' WHERE id = 7;"
         "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 34) "
         "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, total_amount, paid_amount, "
         "deposit_required, deposit_paid, created_by_id, created_at) "
         "SELECT i, 'SO-2025030' || i, 7, 'Công ty Ánh Dương', 'confirmed', 999999999999, 0, 0, 0, 'u-1', '2025-03-01' "
         "FROM n;"
         "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 24) "
         "INSERT INTO payment_records (id, direction, ref_type, ref_id, ref_code, partner_id, partner_name, amount, "
         "payment_date, method, status) SELECT i, 'ar', 'so', 1, 'SO-1', 7, 'Công ty Ánh Dương', 1000, '2025-02-20', "
         "'cash', 'posted' FROM n;");
    use(UserRole::Accountant, "", "Kế toán Mai");
    // The first load waits until the desk has opened, as a slow file makes it.
    std::atomic<bool> release{false};
    // The loader runs on a worker thread while the test sets the flag on the main thread, which is
    // why the flag is atomic.
    set_customer_ar_loader([&](const db::SharedDatabase& shared, const CustomerArLoadRequest& r) {
        while (!release) QThread::msleep(5);
        return load_customer_ar_data(shared, r);
    });
    // Positions are taken in screen coordinates, so a move of the desk itself would show as well
    // as a move inside it.
    const auto at = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    for (const QSize size : {QSize(1280, 820), QSize(1366, 768)}) {
        const std::string where = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(where);
        release = false;
        window.resize(size);
        // The desk is opened directly because `open_desk` waits for the load to end, and this load
        // is held until `release` is set.
        view->open_customer_ar_dialog(customer(7));
        auto* d = qobject_cast<CustomerArDialog*>(view->open_dialog());
        ASSERT_NE(d, nullptr);
        // Kept in its window's room as the program keeps every dialog.
        keep_dialog_in_room(*d);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        QTest::qWait(700);  // past the placing that follows the opening
        QCoreApplication::processEvents();
        // Still loading at this point, so the positions below are those from before the figures
        // arrive.
        ASSERT_TRUE(d->state().loading);
        auto* confirm = in<QPushButton>(d, "ar-confirm-payment-btn");
        auto* amount = in<QLineEdit>(d, "ar-pay-amount");
        ASSERT_TRUE(confirm && amount);
        // These two rectangles are the reference for every later step: arrival of the figures,
        // scrolling and the refusal.
        const QRect confirm_at = at(confirm);
        const QRect amount_at = at(amount);
        release = true;
        ASSERT_TRUE(wait_until([&] { return !d->state().loading; }));
        // Leaves time for the layout to react to the new contents, as a shift could come after the
        // load has ended.
        QTest::qWait(50);
        EXPECT_EQ(at(confirm), confirm_at) << "the figures arrived";
        EXPECT_EQ(at(amount), amount_at) << "the figures arrived";

        auto* body = in<QScrollArea>(d, "dialog-scroll-body");
        ASSERT_NE(body, nullptr);
        ASSERT_GT(body->verticalScrollBar()->maximum(), 0) << "the lists must scroll for the check to mean anything";
        EXPECT_TRUE(window.frameGeometry().contains(d->frameGeometry()));
        // Walks from each widget up to the desk and expects no scroll area on the way, so the form
        // can't scroll out of view whatever the lists hold.
        for (QWidget* w : {static_cast<QWidget*>(confirm), static_cast<QWidget*>(amount)}) {
            for (QWidget* p = w->parentWidget(); p && p != d; p = p->parentWidget())
                EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(p), nullptr) << w->objectName().toStdString() << " scrolls";
            EXPECT_TRUE(at(d).contains(at(w))) << w->objectName().toStdString();
        }
        for (const int to : {body->verticalScrollBar()->maximum(), body->verticalScrollBar()->maximum() / 2, 0}) {
            body->verticalScrollBar()->setValue(to);
            QCoreApplication::processEvents();
            EXPECT_EQ(at(confirm), confirm_at) << "scrolled to " << to;
        }

        // Earlier notices may still be listed, including those of the first window size, so a
        // growing count is what proves a new one.
        const qsizetype told = toasts().size();
        amount->setText(QStringLiteral("abc"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        ASSERT_GT(toasts().size(), told);
        EXPECT_TRUE(toasts().back().contains(QStringLiteral("Số tiền thu"))) << toasts().back().toStdString();
        // Focus with the text selected means the next key replaces the refused amount.
        EXPECT_EQ(d->focusWidget(), amount);
        EXPECT_EQ(amount->selectedText(), QStringLiteral("abc"));
        EXPECT_EQ(at(amount), amount_at);
        EXPECT_EQ(at(confirm), confirm_at);
        EXPECT_EQ(text("SELECT COUNT(*) FROM payment_records"), "16");

        // The backlog of 25 orders near 10^12 đ each.
        ASSERT_GT(d->state().summary.undelivered_so_backlog, 999'999'999'999);
        auto* aging = in(d, "cust-ar-aging");
        ASSERT_NE(aging, nullptr);
        int sums = 0;
        for (QLabel* l : aging->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(d) || !l->text().endsWith(QStringLiteral("đ"))) continue;
            ++sums;
            // A label lower than two line spacings holds one line, and one at least as wide as its
            // size hint isn't cut.
            EXPECT_LT(l->height(), 2 * l->fontMetrics().lineSpacing()) << l->text().toStdString() << " is broken over lines";
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString() << " is cut";
        }
        // Guards the loop above, which would pass without checking anything if no label matched.
        EXPECT_GE(sums, 4) << "the three age buckets and the backlog";
        if (const QByteArray shots = qgetenv("ZAREM_SCREENSHOT_DIR"); !shots.isEmpty())
            EXPECT_TRUE(d->grab().save(QString::fromUtf8(shots) +
                                       QStringLiteral("/customer-ar-desk-%1.png").arg(QString::fromStdString(where))));
        // Closes the desk so that the next window size opens a fresh one with its own held load.
        d->reject();
        QCoreApplication::processEvents();
    }
}

// Calls the operation without any desk, so the refusals can't come from a hidden form or a
// disabled button.
TEST_F(CustomerArDesk, TheRoleIsCheckedWhenTheReceiptRuns) {
    CustomerReceiptRequest r;
    r.actor.role = UserRole::Sales;
    r.ref_id = 1;
    r.amount = 1000;
    auto done = record_customer_receipt(database, r);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, "Chỉ Admin, Quản lý hoặc Kế toán mới có quyền xác nhận thu/chi và gạch nợ công nợ.");
    EXPECT_EQ(text("SELECT COUNT(*) FROM payment_records"), "1");
    // Online without a sign-in: the guard refuses before anything is written.
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    ASSERT_TRUE(cloud::save_cloud_session(s));
    r.actor.role = UserRole::Accountant;
    done = record_customer_receipt(database, r);
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().message.find("ghi nhận thu tiền"), std::string::npos) << done.error().message;
    EXPECT_EQ(text("SELECT COUNT(*) FROM payment_records"), "1");
}

// Called without its dialog, the void still refuses a blank reason and
// writes nothing: the audit line would say nothing of why.
TEST_F(CustomerArDesk, AVoidWithoutItsDialogStillNeedsAReason) {
    // The role may void, as the last call shows, so the refusals in between are due to the reason
    // alone.
    Actor actor;
    actor.role = UserRole::Accountant;
    actor.name = "Kế toán Mai";
    const std::string before = text("SELECT status || '|' || void_reason FROM payment_records WHERE id = 1");
    for (const char* blank : {"", "   "}) {
        auto done = void_customer_payment(database, actor, 1, blank);
        ASSERT_FALSE(done) << "reason '" << blank << "'";
        EXPECT_EQ(done.error().message, "Vui lòng nhập lý do hủy chứng từ.");
    }
    EXPECT_EQ(text("SELECT status || '|' || void_reason FROM payment_records WHERE id = 1"), before);
    ASSERT_TRUE(void_customer_payment(database, actor, 1, "ghi nhầm"));
    EXPECT_EQ(text("SELECT status || '|' || void_reason FROM payment_records WHERE id = 1"), "voided|ghi nhầm");
}

// Follows a void from the button in the history row to the reloaded desk, and then tries to void
// the same record again.
TEST_F(CustomerArDesk, AVoidNeedsAReasonAndRestoresWhatIsLeft) {
    CustomerArDialog* d = open_desk();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(label(d, "ar-so-row-figures-2"), QStringLiteral("Tổng 11.000.000 đ · Đã thu 2.000.000 đ · Còn 8.500.000 đ"));
    in<QPushButton>(d, "ar-pay-void-0")->click();
    VoidPaymentDialog* v = nullptr;
    // The dialog is looked up among the desk's children on every round, and the predicate leaves
    // the pointer it found in `v`.
    ASSERT_TRUE(wait_until([&] { return (v = d->findChild<VoidPaymentDialog*>()) != nullptr; }));
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Hủy phiếu thu PT-1"));
    auto* ok = v->findChild<QPushButton*>("cust-void-pay-ok");
    EXPECT_EQ(ok->text(), QStringLiteral("Xác nhận hủy phiếu thu"));
    // Blanks count as no reason, and the dialog says so itself without running the operation.
    v->findChild<QLineEdit*>("cust-void-pay-reason")->setText(QStringLiteral("   "));
    ok->click();
    EXPECT_EQ(v->error().value_or(""), "Vui lòng nhập lý do hủy phiếu thu trước khi xác nhận.");
    screenshot(v, QStringLiteral("customer-ar-void.png"));
    const auto syncs = cloud::cloud_auto_sync_request_count();
    v->findChild<QLineEdit*>("cust-void-pay-reason")->setText(QStringLiteral(" ghi nhầm "));
    // The dialog may be deleted once it closes, so from here on it is watched through a guarded
    // pointer and `v` isn't touched.
    QPointer<VoidPaymentDialog> guard(v);
    ok->click();
    ASSERT_TRUE(wait_until([&] { return !guard || !guard->isVisible(); }));
    // Waiting for the reloaded list, and not just for the dialog to go, makes sure the labels
    // below are drawn from the new state. The voided receipt stays listed.
    ASSERT_TRUE(wait_until([&] { return !d->state().loading && d->state().payments.size() == 1 &&
                                        is_voided_status(d->state().payments[0].status); }));
    EXPECT_EQ(text("SELECT status || '|' || void_reason || '|' || voided_by || '|' || synced FROM payment_records WHERE id = 1"),
              "voided|ghi nhầm|Kế toán Mai|0");
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), syncs + 1);
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã hủy phiếu thu PT-1 (2.000.000 đ — ghi nhầm) và hoàn số dư công nợ.")));
    // With the 2,000,000 no longer counted, 11,000,000 - 500,000 credit = 10,500,000 is left.
    EXPECT_EQ(label(d, "ar-so-row-figures-2"), QStringLiteral("Tổng 11.000.000 đ · Đã thu 0 đ · Còn 10.500.000 đ"));
    EXPECT_EQ(label(d, "cust-ar-history-heading").contains(QStringLiteral("0 hiệu lực · 1 đã hủy")), true)
        << label(d, "cust-ar-history-heading").toStdString();
    // A voided receipt has no void button and its PDF button is disabled, while its amount stays
    // readable.
    EXPECT_EQ(in(d, "ar-pay-void-0"), nullptr);
    EXPECT_FALSE(in<QPushButton>(d, "ar-pay-pdf-0")->isEnabled());
    EXPECT_EQ(label(d, "ar-pay-amount-0"), QStringLiteral("2.000.000 đ"));

    // A second void of the same record: the operation's refusal in the dialog.
    PaymentRecord stale;
    stale.id = 1;
    stale.direction = " AR_REFUND ";
    auto* again = new VoidPaymentDialog(*d, stale, d);
    EXPECT_EQ(again->windowTitle(), QStringLiteral("Hủy phiếu hoàn tiền HT-1"));
    again->show();
    again->findChild<QLineEdit*>("cust-void-pay-reason")->setText(QStringLiteral("lần hai"));
    again->confirm_void_payment();
    ASSERT_TRUE(wait_until([&] { return !again->busy(); }));
    EXPECT_EQ(again->error().value_or(""),
              "Không thể hủy phiếu hoàn tiền: Chứng từ thanh toán #1 đã được hủy (void) trước đó");
}

// A voucher pulled from the cloud goes by the cloud's number, here local
// voucher 1 held as cloud voucher 7: in its history row, in the void dialog,
// in the toast and in the void line of its order's note, as on every other
// installation and in the server's own void line.
TEST_F(CustomerArDesk, AVoucherOnTheCloudGoesByTheCloudsNumber) {
    // The number is set before the desk opens, so the desk's load already carries it.
    exec("UPDATE payment_records SET cloud_id = 7 WHERE id = 1");
    CustomerArDialog* d = open_desk();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(label(d, "ar-pay-meta-0").startsWith(QStringLiteral("PT-7 · "))) << label(d, "ar-pay-meta-0").toStdString();
    in<QPushButton>(d, "ar-pay-void-0")->click();
    VoidPaymentDialog* v = nullptr;
    ASSERT_TRUE(wait_until([&] { return (v = d->findChild<VoidPaymentDialog*>()) != nullptr; }));
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Hủy phiếu thu PT-7"));
    v->findChild<QLineEdit*>("cust-void-pay-reason")->setText(QStringLiteral("ghi nhầm"));
    QPointer<VoidPaymentDialog> guard(v);
    v->findChild<QPushButton*>("cust-void-pay-ok")->click();
    ASSERT_TRUE(wait_until([&] { return !guard || !guard->isVisible(); }));
    ASSERT_TRUE(wait_until([&] { return toasts().contains(QStringLiteral("Đã hủy phiếu thu PT-7 (2.000.000 đ — ghi nhầm) và hoàn số dư công nợ.")); }))
        << toasts().join(QStringLiteral(" | ")).toStdString();
    // The notes of all orders are joined, so the check finds the void line without naming the
    // order that holds it.
    const std::string note = text("SELECT group_concat(note, ' | ') FROM sales_orders");
    EXPECT_NE(note.find("[Hủy chứng từ PT-7 - 2.000.000 đ]"), std::string::npos) << note;
}

// A void refused for want of a reason: the reason field takes the focus with
// the error, and neither the field nor the buttons move when it shows.
TEST_F(CustomerArDesk, ARefusedVoidFocusesTheReasonAndMovesNothing) {
    CustomerArDialog* d = open_desk();
    ASSERT_NE(d, nullptr);
    in<QPushButton>(d, "ar-pay-void-0")->click();
    VoidPaymentDialog* v = nullptr;
    ASSERT_TRUE(wait_until([&] { return (v = d->findChild<VoidPaymentDialog*>()) != nullptr && v->isVisible(); }));
    // Qt reports a focus widget only for an active window, so the dialog is activated and given a
    // moment to settle before focus is tested.
    QApplication::setActiveWindow(v);
    wait_until([] { return false; }, 50);
    auto* reason = v->findChild<QLineEdit*>("cust-void-pay-reason");
    auto* ok = v->findChild<QPushButton*>("cust-void-pay-ok");
    // Measured relative to the dialog, so moving the whole window doesn't count, but an error line
    // that pushes the fields about does.
    const QPoint reason_at = reason->mapTo(v, QPoint(0, 0));
    const QPoint ok_at = ok->mapTo(v, QPoint(0, 0));
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(v->error());
    // Focus may arrive through the event loop, so it is polled for up to half a second. The
    // message names the widget that holds it instead.
    EXPECT_TRUE(wait_until([&] { return QApplication::focusWidget() == reason; }, 500))
        << "the focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    EXPECT_EQ(reason->mapTo(v, QPoint(0, 0)), reason_at) << "the reason field moved";
    EXPECT_EQ(ok->mapTo(v, QPoint(0, 0)), ok_at) << "the confirm button moved";
    QTest::keyClicks(reason, QStringLiteral("ghi nham"));
    EXPECT_EQ(reason->text(), QStringLiteral("ghi nham"));
    v->close();
}

// Exports a statement and a voucher through the desk, checks that one export at a time runs, and
// ends with an export that fails.
TEST_F(CustomerArDesk, TheStatementWorkbookAndTheVoucher) {
    CustomerArDialog* d = open_desk();
    ASSERT_NE(d, nullptr);
    // The answer has no extension on purpose; the file checked below is doi-chieu.xlsx, so the
    // export adds it.
    chooser.chooser->answer = dir.root() / "doi-chieu";
    // Both buttons found first: `in` runs the event loop, which would hand a
    // quickly finished export its result before the clicks below.
    auto* export_pdf = in<QPushButton>(d, "cust-ar-export-pdf");
    auto* export_xlsx = in<QPushButton>(d, "cust-ar-export-xlsx");
    ASSERT_NE(export_pdf, nullptr);
    ASSERT_NE(export_xlsx, nullptr);
    export_xlsx->click();
    ASSERT_EQ(chooser.chooser->requests.size(), 1u);
    EXPECT_EQ(chooser.chooser->requests[0].suggested_name, QStringLiteral("DoiChieuCongNo_0101_234_567_20250307.xlsx"));
    // Exports share the `saving` flag with receipts. That is why the receipt button is disabled
    // here although its text stays the same.
    EXPECT_TRUE(d->state().saving);
    // The receipt button waits without claiming a receipt is being recorded.
    if (auto* confirm = d->findChild<QPushButton*>(QStringLiteral("ar-confirm-payment-btn"))) {
        EXPECT_FALSE(confirm->isEnabled());
        EXPECT_EQ(confirm->text(), QStringLiteral("Xác nhận thu tiền / Gạch nợ"));
    } else {
        ADD_FAILURE() << "no receipt button";
    }
    // Clicks while the export runs are ignored (no event loop runs until the
    // wait below, so the export has not been reported finished).
    export_pdf->click();
    // The direct call must be refused like the click, and the chooser's count proves that no
    // second file was asked for.
    d->start_ar_statement_export(true);
    EXPECT_EQ(chooser.chooser->requests.size(), 1u);
    ASSERT_TRUE(wait_until([&] { return !d->state().saving; }));
    const fs::path written = dir.root() / "doi-chieu.xlsx";
    ASSERT_TRUE(fs::exists(written));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã xuất Biên bản đối chiếu công nợ (Excel).")));
    const test::XlsxBook book = test::read_xlsx_book(written);
    // Searches for a piece of text in any cell of any sheet, so the test doesn't depend on the
    // layout of the workbook.
    auto contains = [&](const std::string& s) {
        for (const auto& sheet : book.sheets)
            for (const auto& [ref, cell] : sheet.cells)
                if (cell.value.find(s) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(contains("SO-2"));
    EXPECT_FALSE(contains("SO-3"));  // cancelled
    EXPECT_TRUE(contains("RMA-1"));  // the credit note

    chooser.chooser->answer = dir.root() / "phieu";
    in<QPushButton>(d, "ar-pay-xlsx-0")->click();
    ASSERT_EQ(chooser.chooser->requests.size(), 2u);
    // The voucher goes by number and direction, and the same wording returns in the success and
    // failure notices.
    EXPECT_EQ(chooser.chooser->requests[1].title, QStringLiteral("Xuất Phiếu thu tiền PT-1 (Excel)"));
    EXPECT_EQ(chooser.chooser->requests[1].suggested_name, QStringLiteral("PhieuThu_PT-1.xlsx"));
    ASSERT_TRUE(wait_until([&] { return !d->state().saving; }));
    EXPECT_TRUE(fs::exists(dir.root() / "phieu.xlsx"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã xuất Phiếu thu tiền PT-1 (Excel).")));

    // A failed allocation read fails the export: no file, the error text.
    exec("ALTER TABLE payment_allocations RENAME TO alloc_x");
    chooser.chooser->answer = dir.root() / "loi.xlsx";
    in<QPushButton>(d, "ar-pay-xlsx-0")->click();
    ASSERT_TRUE(wait_until([&] { return !d->state().saving; }));
    EXPECT_FALSE(fs::exists(dir.root() / "loi.xlsx"));
    EXPECT_TRUE(toasts().back().startsWith(QStringLiteral("Lỗi xuất Phiếu thu tiền PT-1 (Excel): "))) << toasts().back().toStdString();
}

// The desk is as tall as the window and lies over its corner: its refusals
// and the export's notice with its "Mở file" show whole, none under the desk.
TEST_F(CustomerArDesk, TheDesksNoticesShowWholeOverIt) {
    // Makes two notices, a refused amount and a finished export, and checks the place of each
    // against the desk and its receipt button.
    CustomerArDialog* d = open_desk();
    ASSERT_NE(d, nullptr);
    auto* amount = in<QLineEdit>(d, "ar-pay-amount");
    auto* confirm = in<QPushButton>(d, "ar-confirm-payment-btn");
    ASSERT_TRUE(amount && confirm);
    amount->setText(QStringLiteral("0"));
    confirm->click();
    chooser.chooser->answer = dir.root() / "doi-chieu";
    in<QPushButton>(d, "cust-ar-export-xlsx")->click();
    ASSERT_TRUE(wait_until([&] { return !d->state().saving; }));
    QCoreApplication::processEvents();
    screenshot(d, QStringLiteral("customer-ar-notices.png"));
    const QList<ToastWidget*> shown = ToastHost::for_window(&window)->toasts();
    ASSERT_EQ(shown.size(), 2);
    for (ToastWidget* t : shown) {
        SCOPED_TRACE(t->message().toStdString());
        EXPECT_TRUE(t->isVisible());
        const QRect at(t->mapToGlobal(QPoint(0, 0)), t->size());
        // A notice may be drawn in the desk's own window or in the main one. In the main window it
        // must not overlap the desk, which would cover it; in the desk it must lie wholly inside.
        if (t->window() != d) EXPECT_FALSE(at.intersects(d->frameGeometry())) << "drawn under the desk";
        EXPECT_TRUE(QRect(d->mapToGlobal(QPoint(0, 0)), d->size()).contains(at) || t->window() != d);
        EXPECT_FALSE(at.intersects(QRect(confirm->mapToGlobal(QPoint(0, 0)), confirm->size()))) << "over the button";
    }
    bool opens = false;
    // The export's notice is the newer of the two, so the button to open the file is looked for in
    // the last one.
    for (QPushButton* b : shown.back()->findChildren<QPushButton*>())
        opens = opens || (b->text() == QStringLiteral("Mở file") && b->isVisible());
    EXPECT_TRUE(opens) << "no \"Mở file\" on the export's notice";
}

TEST_F(CustomerArDesk, ARealStatementPdf) {
    // This test runs the typst command itself, so it depends on the tool being present on the
    // machine.
    const auto tool = quote_builder::testing::real_typst();
    ZAREM_REQUIRE_TOOL(tool, "no typst command");
    CustomerArDialog* d = open_desk();
    ASSERT_NE(d, nullptr);
    // The job is put together from the desk's loaded state and written directly on this thread,
    // without chooser, toast or background task.
    ArStatementExport job;
    job.settings = d->state().company_settings;
    job.customer = d->state().customer;
    job.summary = d->state().summary;
    job.rows = collect_ar_statement_rows(d->state().sales_orders, d->state().payments, d->state().rma_tickets);
    job.as_pdf = true;
    const auto done = write_customer_ar_statement(job, dir.root() / "dc.pdf");
    ASSERT_TRUE(done) << done.error().full_text();
    // The size is a rough sign that a real document was written and not an empty file.
    EXPECT_GT(fs::file_size(dir.root() / "dc.pdf"), 1000u);
}

TEST_F(CustomerArDesk, AnOlderLoadFinishingLastIsDropped) {
    // Numbers the loads: 1 is the one from opening the desk, 2 and 3 are the reloads below.
    std::atomic<int> calls{0};
    set_customer_ar_loader([&](const db::SharedDatabase& shared, const CustomerArLoadRequest& r) -> Result<CustomerArData> {
        const int mine = ++calls;
        if (mine == 2) QThread::msleep(300);  // the first reload finishes after the second
        auto data = load_customer_ar_data(shared, r);
        // Each load leaves its own number in the balance, which shows afterwards whose result the
        // desk has kept.
        if (data) data->summary.outstanding_ar = mine;
        return data;
    });
    CustomerArDialog* d = open_desk();
    ASSERT_NE(d, nullptr);
    d->start_customer_ar_load();
    d->start_customer_ar_load();
    ASSERT_TRUE(wait_until([&] { return calls == 3 && !d->state().loading; }));
    // By now load 3 may be shown while load 2 still sleeps. Draining the pool and the events
    // delivers the late result, so the check below would see 2 if the desk accepted it.
    background_pool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(d->state().summary.outstanding_ar, 3);
}

// After a failed load the desk still opens, but with the error shown, no suggested amount and no
// way to confirm a receipt against unknown figures.
TEST_F(CustomerArDesk, AFailedLoadShowsItsErrorAndEmptiesTheAmounts) {
    set_customer_ar_loader([](const db::SharedDatabase&, const CustomerArLoadRequest&) -> Result<CustomerArData> {
        return fail("Không tìm thấy khách hàng (ID #7)");
    });
    CustomerArDialog* d = open_desk();
    ASSERT_NE(d, nullptr);
    // The desk puts its own sentence in front of the loader's message.
    EXPECT_EQ(d->state().load_error.value_or(""), "Không thể tải công nợ khách hàng: Không tìm thấy khách hàng (ID #7)");
    EXPECT_NE(in(d, "cust-ar-load-error"), nullptr);
    EXPECT_TRUE(in<QLineEdit>(d, "ar-pay-amount")->text().isEmpty());
    EXPECT_FALSE(in<QPushButton>(d, "ar-confirm-payment-btn")->isEnabled());
}

// ---------------------------------------------------------------------------
// From the real shell: the customers route with an id opens the desk.

TEST_F(CustomerArDesk, TheShellsCustomersRouteOpensTheDesk) {
    auto opened = app::open_main_window(database, StorageMode::Offline);
    ASSERT_TRUE(opened);
    std::unique_ptr<app::MainWindow> main(*opened);
    // The unique_ptr owns the window, so Qt must not delete it on closing as well.
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    app::AppShell* shell = app::install_app_shell(*main);
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    // The number in the route is the customer's id; it is what makes the route open the desk on
    // top of the customers view.
    shell->controller().on_route_event(app::ShellRoute::of(app::ShellRoute::Kind::Customers, {}, 7));
    CustomerArDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = main->findChild<CustomerArDialog*>()) != nullptr && !d->state().loading; }));
    EXPECT_EQ(shell->content()->currentWidget()->objectName(), QStringLiteral("customers-view"));
    EXPECT_EQ(d->state().customer_id, 7);
    EXPECT_EQ(d->state().sales_orders.size(), 3u);
    // "Mở SO" closes the desk and the shell moves to the order list.
    QPointer<CustomerArDialog> guard(d);
    // Row 0 is the newest order, the cancelled SO-3. The button is a separate widget from the row,
    // so it works where a click on the row selects nothing.
    d->findChild<QPushButton*>("ar-so-open-0")->click();
    ASSERT_TRUE(wait_until([&] { return !guard || !guard->isVisible(); }));
    ASSERT_TRUE(wait_until([&] { return shell->content()->currentWidget()->objectName() == QStringLiteral("quotes-view"); }));
    // The main window is destroyed at the end of this test, before the fixture's teardown, so
    // background work is finished and delivered here.
    background_pool().waitForDone();
    QCoreApplication::processEvents();
}

// The sales-order list's "Xem Công nợ KH" reaches the order's customer on the
// customers view with that customer's own desk, not the finance list.
TEST_F(CustomerArDesk, TheSalesOrderRowMenuOpensTheDeskOfTheOrdersCustomer) {
    auto opened = app::open_main_window(database, StorageMode::Offline);
    ASSERT_TRUE(opened);
    std::unique_ptr<app::MainWindow> main(*opened);
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    app::AppShell* shell = app::install_app_shell(*main);
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    auto* nav = main->findChild<QAbstractButton*>("nav-sales-orders");
    ASSERT_NE(nav, nullptr);
    QTest::mouseClick(nav, Qt::LeftButton);
    auto* quotes = main->findChild<quote_builder::QuotesView*>();
    ASSERT_NE(quotes, nullptr);
    quote_builder::SoListPanel* panel = nullptr;
    ASSERT_TRUE(wait_until([&] {
        // The panel is looked up again on every round since it may not exist yet. Four rows are
        // the seeded orders of both customers.
        panel = quote_builder::so_list_panel_of(*quotes);
        return panel && panel->model().rowCount() == 4;
    }));
    // The row is found by its order code, so the test doesn't rest on how the list is sorted.
    int row = -1;
    const auto& rows = panel->model().rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].order.so_code == "SO-4") row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    QToolButton* more = nullptr;
    ASSERT_TRUE(wait_until([&] {
        // The button is named after the row's position, and it is ready once it has its menu
        // attached.
        more = main->findChild<QToolButton*>(QStringLiteral("so-more-%1").arg(row));
        return more && more->menu();
    }));
    QAction* entry = nullptr;
    for (QAction* a : more->menu()->actions())
        if (a->text() == QStringLiteral("Xem Công nợ KH")) entry = a;
    ASSERT_NE(entry, nullptr);
    // Triggering the action runs it without opening the menu, which would otherwise wait for
    // input.
    entry->trigger();

    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] {
        // The desk is found by its dialog id and then checked for its type, so another dialog
        // under the same id would not pass.
        d = main->findChild<QDialog*>(QString::fromLatin1(kCustomerArDialogId));
        auto* desk = qobject_cast<CustomerArDialog*>(d);
        return desk && !desk->state().loading;
    }));
    auto* desk = qobject_cast<CustomerArDialog*>(d);
    // SO-4 is an order of customer 8, while the other tests mostly open customer 7, so a fixed or
    // leftover customer would be noticed.
    EXPECT_EQ(desk->state().customer_id, 8);
    EXPECT_EQ(shell->content()->currentWidget()->objectName(), QStringLiteral("customers-view"));
    ASSERT_EQ(desk->state().sales_orders.size(), 1u);
    EXPECT_EQ(desk->state().sales_orders[0].so_code, "SO-4");
    EXPECT_NE(d->findChild<QPushButton*>("ar-confirm-payment-btn"), nullptr);
    d->close();
    // As in the test before, pending work has to end while the main window still exists.
    background_pool().waitForDone();
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace zarem::ui::customers
