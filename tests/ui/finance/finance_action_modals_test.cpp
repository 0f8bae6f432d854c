/*
 * Drives the finance dialogs from opening to saved rows. A test opens a modal with its open
 * function, fills inputs found by object name, confirms, then compares the error text, the toasts
 * and the rows in a temporary SQLite file. Input errors can be read as soon as confirm() returns,
 * while saving ends later, so the tests pump the Qt event loop until the modal closes or reports
 * an error. The modals hang off one view whose role decides what may be opened, and the fixture's
 * fixed clock makes default dates predictable. The two input parsers and some of the tasks behind
 * the modals are also called directly.
 */
#include "ui/finance/finance_action_modals.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/common/toast.h"
#include "ui/finance/finance_actions.h"
#include "ui/finance/finance_view.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::ui::finance {
namespace {

// Polls done() while running the event loop, since results from worker threads reach the widgets
// through it. The sleep leaves time to those threads. The predicate runs many times and once more
// after the loop, so it must have no side effects, and a condition met on the very last pass still
// counts as success.
template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Blank text means 0 for both inputs, not an error. In the credit limit dots are thousands
// separators, so "50.000.000" reads as 50 million; letters and a minus sign are refused.
TEST(FinanceModalInputs, CreditLimitAndTerms) {
    struct Limit {
        const char* text;
        std::optional<std::int64_t> value;  // none: refused
    };
    for (const Limit& c : {Limit{"", 0}, Limit{"  ", 0}, Limit{"0", 0}, Limit{"50.000.000", 50'000'000},
                           Limit{"abc", std::nullopt}, Limit{"-5", std::nullopt}}) {
        auto v = parse_credit_limit_input(c.text);
        // The expected value also picks the branch: with one, the parse must succeed and match;
        // without one, it must fail with exactly the text the modal shows.
        if (c.value) {
            ASSERT_TRUE(v) << c.text;
            EXPECT_EQ(*v, *c.value) << c.text;
        } else {
            ASSERT_FALSE(v) << c.text;
            EXPECT_EQ(v.error().message, "Hạn mức công nợ không hợp lệ.") << c.text;
        }
    }
    struct Terms {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // The range includes both ends: 365 passes, 366 and -1 do not. Outer spaces are ignored, but a
    // unit after the number or a fraction is refused instead of being cut down to its leading
    // digits.
    for (const Terms& c : {Terms{"", 0}, Terms{"0", 0}, Terms{" 365 ", 365}, Terms{"366", std::nullopt},
                           Terms{"-1", std::nullopt}, Terms{"30 ngày", std::nullopt}, Terms{"1.5", std::nullopt}}) {
        auto v = parse_payment_terms_input(c.text);
        if (c.value) {
            ASSERT_TRUE(v) << c.text;
            EXPECT_EQ(*v, *c.value) << c.text;
        } else {
            ASSERT_FALSE(v) << c.text;
            EXPECT_EQ(v.error().message, "Kỳ hạn thanh toán phải từ 0 đến 365 ngày.") << c.text;
        }
    }
}

// Gives each test its own data directory, clock, database and shown window, with a FinanceView as
// the window's child. The accountant role is the starting point; tests overwrite view->role to see
// what other roles are refused.
class FinanceActionModals : public ::testing::Test {
protected:
    void SetUp() override {
        // The saved session decides whether the actions work offline or online. Offline lets them
        // write to the local file without a sign-in; the online test later replaces this session.
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        // One order line of 10 pieces with 4 delivered, split over two notes as 3 and 1. Invoicing
        // both notes must therefore bring the line's invoiced quantity to 4, which the e-invoice
        // test checks.
        exec("INSERT INTO customers (id, name, company_name, credit_limit, payment_terms_days) VALUES "
             "(1, 'Anh Tuấn', 'Cơ khí An', 9000, 15);"
             "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status) VALUES "
             "(1, 'SO-1', 1, 'Cơ khí An', 'delivered');"
             "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, delivered_qty) VALUES "
             "(1, 1, 'S', 'Cảm biến', 10, 4);"
             "INSERT INTO delivery_notes (id, dn_code, so_id, customer_id, customer_name, status) VALUES "
             "(1, 'PX-1', 1, 1, 'Cơ khí An', 'delivered'), (2, 'PX-2', 1, 1, 'Cơ khí An', 'delivered');"
             "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty) VALUES "
             "(1, 1, 'Cảm biến', 3), (2, 1, 'Cảm biến', 1);"
             "INSERT INTO suppliers (id, name) VALUES (1, 'NCC Minh');"
             "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status) VALUES "
             "(1, 'PO-1', 1, 'NCC Minh', 'ordered');");
        window.resize(1000, 700);
        // Built as Sales, a role for which the view loads no finance data, and then switched by
        // writing the field directly, so no list load has to be awaited before a modal is opened.
        view = std::make_unique<FinanceView>(database, UserRole::Sales, &window);
        view->role = UserRole::Accountant;
        // Collects the warnings so that a test can compare their exact text.
        view->hooks.warn = [this](const QString& t) { warnings << t; };
        window.show();
    }
    // ASSERT needs a function returning void, and it leaves only this helper: after a failed
    // statement the calling test still goes on. The lock is held just for the call, so a modal's
    // task can take the database afterwards.
    void exec(const std::string& sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message;
    }
    std::string text(const std::string& sql) {
        auto db = db::lock_database(database);
        auto v = (*db)->query_text(sql);
        return v && *v ? **v : "<none>";
    }
    // Looks through all descendants for one with both this object name and type W; null when there
    // is none.
    template <class W>
    W* in(QWidget* modal, const char* id) {
        return modal->findChild<W*>(QString::fromLatin1(id));
    }
    // Meant for confirms expected to fail. It ends when the modal is idle with an error, or gone;
    // a modal that succeeds and merely hides meets neither condition and would run into the
    // timeout. The QPointer turns null if the modal is deleted during the wait, so the predicate
    // never touches a dead object.
    void confirm_and_wait(FinanceActionModal* m, const char* ok_id) {
        QPointer<FinanceActionModal> guard(m);
        in<QPushButton>(m, ok_id)->click();
        ASSERT_TRUE(wait_until([&] { return guard.isNull() || (!guard->busy() && guard->error()); }));
    }
    // Reads the messages the window's toast host holds at this moment, so call it right after the
    // modal has closed.
    QStringList toasts() {
        QStringList out;
        for (auto* t : ToastHost::for_window(&window)->toasts()) out << t->message();
        return out;
    }
    // Does nothing unless ZAREM_SCREENSHOT_DIR is set. The pending events run first so that layout
    // and styling are done before the grab. The directory must exist, as saving a pixmap does not
    // create it, and the check would fail.
    void screenshot(QWidget* m, const char* name) {
        const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR");
        if (out.isEmpty()) return;
        QCoreApplication::processEvents();
        EXPECT_TRUE(m->grab().save(QDir(QString::fromLocal8Bit(out)).filePath(QString::fromLatin1(name))));
    }

    // Members are destroyed from the last to the first, and this order relies on it: the view goes
    // before the window that is its parent, which would otherwise delete it a second time, and the
    // database closes before its directory is removed.
    test::TempDataDir dir;
    test::TestClock clock{"2025-03-07 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "finance.db", StorageMode::Offline);
    QWidget window;
    std::unique_ptr<FinanceView> view;
    QStringList warnings;
};

TEST_F(FinanceActionModals, EinvoiceNumberLocksTheSelection) {
    view->role = UserRole::Sales;
    EXPECT_EQ(open_einvoice_number_modal(*view, {1, 2}), nullptr);  // silent
    view->role = UserRole::Accountant;
    // The right alone is not enough: with no notes selected there is nothing to record and no
    // modal opens.
    EXPECT_EQ(open_einvoice_number_modal(*view, {}), nullptr);
    // Filled like a real selection, so that the check after saving can prove a success empties it.
    view->einvoice_selection = {1, 2};
    FinanceActionModal* m = open_einvoice_number_modal(*view, {1, 2});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->windowTitle(), QStringLiteral("Ghi số HĐĐT (2 DN)"));
    EXPECT_EQ(m->width(), 460);
    auto* date = in<QLineEdit>(m, "einv-mark-date-input");
    // The date starts at the fixture clock's day, and the shortcut button takes one day off it:
    // 07/03 becomes 06/03.
    EXPECT_EQ(date->text(), QStringLiteral("07/03/2025"));
    in<QAbstractButton>(m, "einv-mark-date-date-m1d")->click();
    EXPECT_EQ(date->text(), QStringLiteral("06/03/2025"));
    screenshot(m, "finance-einvoice-number.png");

    // The number is checked before any work starts, so the error is there without waiting.
    m->confirm();
    EXPECT_EQ(m->error().value_or(QString()), QStringLiteral("Vui lòng nhập số Hóa đơn điện tử."));
    // The spaces around the number must be gone in the toast and the rows. The date has the right
    // shape but names a day February does not have, and it gets the same message as a malformed
    // one.
    in<QLineEdit>(m, "einv-mark-number")->setText(QStringLiteral(" 1C26TAA-0000123 "));
    date->setText(QStringLiteral("31/02/2025"));
    m->confirm();
    EXPECT_EQ(m->error().value_or(QString()),
              QStringLiteral("Ngày hóa đơn phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD."));
    // The ISO form is accepted as well as dd/mm/yyyy, and it is the form the rows store.
    date->setText(QStringLiteral("2025-03-05"));
    QPointer<FinanceActionModal> guard(m);
    m->confirm();
    m->confirm();  // ignored while busy
    // No events have run since confirm(), so both buttons must be disabled inside that call,
    // before the task can report back.
    EXPECT_FALSE(in<QPushButton>(m, "einv-mark-ok")->isEnabled());
    EXPECT_FALSE(in<QPushButton>(m, "einv-mark-cancel")->isEnabled());
    // Hidden counts as closed: an object released with deleteLater() can outlive its closing here,
    // because a loop that only calls processEvents() does not carry out deferred deletes.
    ASSERT_TRUE(wait_until([&] { return guard.isNull() || !guard->isVisible(); }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã ghi nhận & khóa số HĐĐT 1C26TAA-0000123 cho 2 phiếu xuất (DN).")));
    EXPECT_TRUE(view->einvoice_selection.empty());
    EXPECT_EQ(text("SELECT group_concat(status || ':' || einvoice_no || ':' || einvoice_date, ',') FROM delivery_notes"),
              "invoiced:1C26TAA-0000123:2025-03-05,invoiced:1C26TAA-0000123:2025-03-05");
    // 3 pieces from the first note and 1 from the second. The column holds a real number, hence
    // "4.0" and not "4".
    EXPECT_EQ(text("SELECT CAST(invoiced_qty AS TEXT) FROM sales_order_items WHERE id = 1"), "4.0");

    // A second number on a locked note: the action's error behind its prefix.
    m = open_einvoice_number_modal(*view, {1});
    in<QLineEdit>(m, "einv-mark-number")->setText(QStringLiteral("HD-2"));
    confirm_and_wait(m, "einv-mark-ok");
    EXPECT_EQ(m->error().value_or(QString()),
              QStringLiteral("Không thể ghi nhận HĐĐT: Phiếu xuất kho PX-1 đã được xuất HĐĐT (1C26TAA-0000123) — "
                             "chặn xuất trùng!"));
    EXPECT_EQ(in<QLineEdit>(m, "einv-mark-number")->text(), QStringLiteral("HD-2"));  // input kept
    in<QPushButton>(m, "einv-mark-cancel")->click();
}

// The unlock asks for a reason, returns the note to "delivered" and keeps the old number only in
// the note's text.
TEST_F(FinanceActionModals, UnlockWarnsWithoutTheRightAndTagsTheNote) {
    exec("UPDATE delivery_notes SET status = 'invoiced', einvoice_no = 'HD-7', einvoice_date = '2025-03-01' "
         "WHERE id = 1");
    DeliveryNote note;
    note.id = 1;
    note.dn_code = "PX-1";
    note.customer_name = "Cơ khí An";
    note.einvoice_no = "HD-7";
    note.einvoice_date = "2025-03-01";
    // A manager may not unlock. Here the refusal is spoken, unlike the e-invoice number modal,
    // which stays silent for a role without the right.
    view->role = UserRole::Manager;
    EXPECT_EQ(open_unlock_einvoice_modal(*view, note), nullptr);
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Tài khoản hiện tại không có quyền mở khóa hóa đơn điện tử.")});
    view->role = UserRole::Accountant;
    FinanceActionModal* m = open_unlock_einvoice_modal(*view, note);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->windowTitle(), QStringLiteral("Mở khóa Hóa đơn điện tử — PX-1"));
    screenshot(m, "finance-einvoice-unlock.png");
    m->confirm();
    EXPECT_EQ(m->error().value_or(QString()), QStringLiteral("Vui lòng nhập lý do mở khóa HĐĐT."));
    in<QLineEdit>(m, "unlock-einvoice-reason")->setText(QStringLiteral("Sai MST"));
    QPointer<FinanceActionModal> guard(m);
    m->confirm();
    // The label changes within confirm() itself, so it can be read before the loop runs and the
    // task finishes.
    EXPECT_EQ(in<QPushButton>(m, "unlock-einvoice-confirm-btn")->text(), QStringLiteral("Đang mở khóa..."));
    ASSERT_TRUE(wait_until([&] { return guard.isNull() || !guard->isVisible(); }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã mở khóa HĐĐT cho PX-1 (trả về trạng thái chờ xuất HĐĐT).")));
    // The empty part between the bars is the cleared invoice number; the old one, HD-7, survives
    // in the tag put before the reason.
    EXPECT_EQ(text("SELECT status || '|' || einvoice_no || '|' || note FROM delivery_notes WHERE id = 1"),
              "delivered||[Mở khóa HĐĐT HD-7] Sai MST");
    // Without its dialog the unlock still needs a reason, and writes nothing.
    exec("UPDATE delivery_notes SET status = 'invoiced', einvoice_no = 'HD-8' WHERE id = 1");
    // Two spaces count as no reason. The row was set back to invoiced just before, so an unlock
    // that slipped through would show as a changed status or a lost number.
    auto blank = unlock_einvoice_task(database, Actor{UserRole::Accountant, "u-1", "Mai", ""}, {1, "  "});
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message, "Vui lòng nhập lý do mở khóa HĐĐT.");
    EXPECT_EQ(text("SELECT status || '|' || einvoice_no FROM delivery_notes WHERE id = 1"), "invoiced|HD-8");
}

TEST_F(FinanceActionModals, SupplierInvoiceAndItsDueDate) {
    PurchaseOrder po;
    po.id = 1;
    po.po_code = "PO-1";
    po.supplier_name = "NCC Minh";
    po.vendor_invoice_no = "HD-OLD";
    po.ap_due_date = "2025-04-01";
    // The inputs are filled from the PurchaseOrder passed in, not from the file: HD-OLD and its
    // due date exist only in this struct.
    FinanceActionModal* m = open_supplier_invoice_modal(*view, po);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(in<QLineEdit>(m, "ap-inv-number")->text(), QStringLiteral("HD-OLD"));
    auto* due = in<QLineEdit>(m, "ap-inv-due-input");
    EXPECT_EQ(due->text(), QStringLiteral("01/04/2025"));
    screenshot(m, "finance-supplier-invoice.png");
    due->setText(QStringLiteral("hôm qua"));
    m->confirm();
    EXPECT_EQ(m->error().value_or(QString()),
              QStringLiteral("Hạn thanh toán AP phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD."));
    // The shortcut counts from today, not from the text in the input, so it also replaces text
    // that is no date: 7 March plus 15 days is 22 March.
    in<QAbstractButton>(m, "ap-inv-due-date-15d")->click();
    EXPECT_EQ(due->text(), QStringLiteral("22/03/2025"));
    in<QLineEdit>(m, "ap-inv-number")->setText(QStringLiteral(" HD-NCC-1 "));
    QPointer<FinanceActionModal> guard(m);
    m->confirm();
    ASSERT_TRUE(wait_until([&] { return guard.isNull() || !guard->isVisible(); }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã lưu số hóa đơn NCC & hạn thanh toán cho PO-1.")));
    EXPECT_EQ(text("SELECT vendor_invoice_no || '|' || ap_due_date FROM purchase_orders"), "HD-NCC-1|2025-03-22");

    // Empty inputs clear both.
    po.vendor_invoice_no = "HD-NCC-1";
    // The order still carries its old due date, so both inputs open filled and clearing them is a
    // real change.
    m = open_supplier_invoice_modal(*view, po);
    in<QLineEdit>(m, "ap-inv-number")->clear();
    in<QLineEdit>(m, "ap-inv-due-input")->clear();
    guard = m;
    m->confirm();
    ASSERT_TRUE(wait_until([&] { return guard.isNull() || !guard->isVisible(); }));
    EXPECT_EQ(text("SELECT vendor_invoice_no || '|' || ap_due_date FROM purchase_orders"), "|");
}

TEST_F(FinanceActionModals, CreditTermsKeepOtherChangesAndRefuseATypo) {
    Customer c;
    c.id = 1;
    c.name = "Anh Tuấn";
    c.company_name = "Cơ khí An";
    c.credit_limit = 9000;
    c.payment_terms_days = 15;
    FinanceActionModal* m = open_credit_terms_modal(*view, c);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->windowTitle(), QStringLiteral("Sửa hạn mức — Cơ khí An"));
    // The stored 9000 is shown with the same dot grouping the parser accepts, so an untouched
    // limit can be saved again.
    EXPECT_EQ(in<QLineEdit>(m, "ar-lim-limit")->text(), QStringLiteral("9.000"));
    EXPECT_EQ(in<QLineEdit>(m, "ar-lim-terms")->text(), QStringLiteral("15"));
    screenshot(m, "finance-credit-terms.png");
    in<QAbstractButton>(m, "ar-terms-chip-45")->click();
    EXPECT_EQ(in<QLineEdit>(m, "ar-lim-terms")->text(), QStringLiteral("45"));
    in<QLineEdit>(m, "ar-lim-limit")->setText(QStringLiteral("năm mươi triệu"));
    m->confirm();
    EXPECT_EQ(m->error().value_or(QString()), QStringLiteral("Hạn mức công nợ không hợp lệ."));
    // The refused text must leave the stored limit alone instead of being read as 0. Joining with
    // '' turns the integer into text for the query helper.
    EXPECT_EQ(text("SELECT credit_limit || '' FROM customers"), "9000");

    // Someone renames the customer while the modal is open.
    exec("UPDATE customers SET name = 'Anh Tuấn (mới)' WHERE id = 1");
    in<QLineEdit>(m, "ar-lim-limit")->setText(QStringLiteral("50.000.000"));
    QPointer<FinanceActionModal> guard(m);
    m->confirm();
    ASSERT_TRUE(wait_until([&] { return guard.isNull() || !guard->isVisible(); }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã cập nhật hạn mức công nợ cho \"Cơ khí An\".")));
    EXPECT_EQ(text("SELECT name || '|' || credit_limit || '|' || payment_terms_days FROM customers"),
              "Anh Tuấn (mới)|50000000|45");
}

TEST_F(FinanceActionModals, ARoleChangedAfterOpeningIsRefusedByTheAction) {
    Customer c;
    c.id = 1;
    c.company_name = "Cơ khí An";
    FinanceActionModal* m = open_credit_terms_modal(*view, c);
    ASSERT_NE(m, nullptr);
    // The role changes while the modal is open: the action runs as the role
    // of the confirm, and the operation itself refuses it.
    view->role = UserRole::Sales;
    // A valid limit, so that the role is the only thing left to refuse.
    in<QLineEdit>(m, "ar-lim-limit")->setText(QStringLiteral("5"));
    confirm_and_wait(m, "ar-lim-ok");
    EXPECT_EQ(m->error().value_or(QString()),
              QStringLiteral("Không thể lưu hạn mức: Vai trò hiện tại không có quyền thực hiện thao tác này."));
    EXPECT_EQ(text("SELECT credit_limit || '' FROM customers"), "9000");
    // The task called without any modal refuses a role lacking the right too, so the rule does not
    // depend on the dialog being guarded.
    auto forged = update_customer_credit_terms_task(database, Actor{UserRole::Purchasing, "u-9", "", ""}, {1, 5, 5});
    ASSERT_FALSE(forged);
    in<QPushButton>(m, "ar-lim-cancel")->click();
}

TEST_F(FinanceActionModals, OnlineWithoutSignInTheGuardTextShows) {
    // Overwrites the Offline session from SetUp while the view and the database stay the same. The
    // refusal therefore comes from the session's mode, with no one signed in.
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    ASSERT_TRUE(cloud::save_cloud_session(s));
    FinanceActionModal* m = open_einvoice_number_modal(*view, {1});
    in<QLineEdit>(m, "einv-mark-number")->setText(QStringLiteral("HD-1"));
    confirm_and_wait(m, "einv-mark-ok");
    ASSERT_TRUE(m->error());
    // Only the modal's prefix and the name of the operation are fixed; the guard may word the rest
    // as it likes.
    EXPECT_TRUE(m->error()->startsWith(QStringLiteral("Không thể ghi nhận HĐĐT: "))) << m->error()->toStdString();
    EXPECT_TRUE(m->error()->contains(QStringLiteral("ghi nhận số hóa đơn điện tử"))) << m->error()->toStdString();
    EXPECT_EQ(text("SELECT status FROM delivery_notes WHERE id = 1"), "delivered");
    in<QPushButton>(m, "einv-mark-cancel")->click();
}

// A refusal shows its banner in room kept for it, so no field moves under
// the pointer, and hands the focus to the input it is about.
TEST_F(FinanceActionModals, ARefusalMovesNoFieldAndFocusesTheInputAtFault) {
    DeliveryNote note;
    note.id = 1;
    note.dn_code = "PX-1";
    note.einvoice_no = "HD-7";
    PurchaseOrder po;
    po.id = 1;
    po.po_code = "PO-1";
    Customer c;
    c.id = 1;
    c.name = "Anh Tuấn";
    // Each case opens its own modal through a function, so that no error or typed text carries
    // over from the case before. The lambdas refer to the records above, which outlive the loop.
    struct Case {
        const char* name;
        std::function<FinanceActionModal*()> open;
        std::vector<std::pair<const char*, const char*>> typed;
        std::vector<const char*> fields;  // watched, the last one the input at fault
    };
    const Case cases[] = {
        {"no e-invoice number", [&] { return open_einvoice_number_modal(*view, {1}); }, {},
         {"einv-mark-date-input", "einv-mark-ok", "einv-mark-number"}},
        {"an e-invoice date that is not one", [&] { return open_einvoice_number_modal(*view, {1}); },
         {{"einv-mark-number", "HD-1"}, {"einv-mark-date-input", "31/02/x"}},
         {"einv-mark-number", "einv-mark-ok", "einv-mark-date-input"}},
        {"no unlock reason", [&] { return open_unlock_einvoice_modal(*view, note); }, {},
         {"unlock-einvoice-confirm-btn", "unlock-einvoice-reason"}},
        {"a due date that is not one", [&] { return open_supplier_invoice_modal(*view, po); },
         {{"ap-inv-due-input", "hôm qua"}}, {"ap-inv-number", "ap-inv-ok", "ap-inv-due-input"}},
        {"a credit limit in words", [&] { return open_credit_terms_modal(*view, c); },
         {{"ar-lim-limit", "năm mươi triệu"}}, {"ar-lim-terms", "ar-lim-limit"}},
        {"payment terms beyond a year", [&] { return open_credit_terms_modal(*view, c); },
         {{"ar-lim-terms", "400"}}, {"ar-lim-limit", "ar-lim-terms"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FinanceActionModal* m = k.open();
        ASSERT_NE(m, nullptr);
        for (const auto& [id, value] : k.typed) in<QLineEdit>(m, id)->setText(QString::fromUtf8(value));
        // Qt reports a focus widget only for an active window, so the modal is made active before
        // anything is said about focus.
        QApplication::setActiveWindow(m);
        m->activateWindow();
        ASSERT_TRUE(wait_until([&] { return m->isVisible(); }));
        QCoreApplication::processEvents();
        // Only the height within the modal is taken: a banner pushing the form down changes it,
        // while moving the window does not.
        const auto places = [&] {
            std::vector<int> out;
            for (const char* id : k.fields) out.push_back(in<QWidget>(m, id)->mapTo(m, QPoint(0, 0)).y());
            return out;
        };
        // Measured once the modal is visible and its events have run; otherwise the first layout
        // itself would look like a field that moved.
        const std::vector<int> before = places();
        m->confirm();
        ASSERT_TRUE(m->error()) << k.name;
        const QString at_fault = QString::fromLatin1(k.fields.back());
        EXPECT_TRUE(wait_until([&] {
            QWidget* f = QApplication::focusWidget();
            return f && f->objectName() == at_fault;
        }, 500)) << k.name << ": the focus is on "
                 << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        // Compared after the focus wait, by which time the loop has had the chance to apply a
        // layout change caused by the banner.
        EXPECT_EQ(places(), before) << k.name;
        // Closes the modal so that it cannot keep the focus from the next case's modal.
        m->reject();
        QCoreApplication::processEvents();
    }
}

}  // namespace
}  // namespace zarem::ui::finance
