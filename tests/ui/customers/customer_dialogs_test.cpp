/*
 * Drives the customer screens end to end: a real view in a hidden-data test window, a temporary
 * offline database and a file chooser that answers from a script. A test picks a role with use(),
 * opens a dialog through the view, finds its widgets by object name, types and presses, then
 * compares the labels, the toasts and the stored rows. Loading, saving and file work finish later
 * than the call that starts them, so tests poll through wait_until() or settle() before they look.
 * The fixture's two seeded customers, their owners and their ids are what the expected numbers and
 * names rest on.
 */
#include "ui/customers/customer_dialogs.h"

#include <QDialog>
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QMenu>
#include <QAction>

#include <QPushButton>
#include <QPointer>
#include <gtest/gtest.h>

#include <set>

#include <fstream>

#include <fmt/format.h>

#include "db/customers.h"
#include "support/test_support.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/customers/customers_table.h"
#include "utils/import_files.h"

namespace zarem::ui::customers {
namespace {
namespace fs = std::filesystem;

// Polls instead of blocking, because the answers it waits for arrive as Qt events on this same
// thread. The predicate runs at least twice even when it is true at once, so it must be cheap and
// must stand being repeated.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        // At most 10 ms of events a turn, so that a busy queue cannot keep the loop from looking
        // at the predicate and the clock.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // Asked once more after the loop, so a condition that came true during the last turn still
    // counts although the time is up.
    return done();
}

// Stands in for the file dialogs, which would otherwise wait for a person. The three kinds of
// dialog share one scripted answer, and the parent and the request are ignored, so a test sets the
// path just before the action that asks for it.
class ScriptedChooser : public FileChooser {
public:
    // Empty means the user cancelled. The value is not used up by a question: an export followed
    // by an import gets the same path twice unless the test changes it.
    std::optional<fs::path> answer;
    int asked = 0;
    std::optional<fs::path> choose_save_path(QWidget*, const FileDialogRequest&) override { return ask(); }
    std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return ask(); }
    std::optional<fs::path> choose_folder(QWidget*, const FileDialogRequest&) override { return ask(); }

private:
    std::optional<fs::path> ask() {
        ++asked;
        return answer;
    }
};

// Gives each test its own database, window and view, since GoogleTest builds a new fixture object
// per test. Helpers that hold an ASSERT return void, as the macro leaves a function with a plain
// return, and that return ends only the helper, not the test calling it.
class CustomerDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The chooser is set through a free function and so outlives one fixture; TearDown takes
        // it out again to keep a later test from being answered by this one's script.
        set_file_chooser(chooser);
        // Customer 1 belongs to u-1, has no cloud id, a limit of 9000 and one extra contact.
        // Customer 2 belongs to u-2, is cloud customer 55 and is blank elsewhere. Rows are
        // inserted before the view exists, so its first load already finds them.
        exec("INSERT INTO customers (id, cloud_id, name, company_name, tax_code, phone, email, address, note, "
             "owner_sales_id, owner_sales_name, credit_limit, payment_terms_days, extra_contacts) VALUES "
             "(1, NULL, 'Anh Tuấn', 'Minh Long', '0312345678', '0901 234 567', 'tuan@minhlong.vn', 'Q1', 'ghi chú', "
             "'u-1', 'Lan', 9000, 15, '[{\"name\":\"Vy\",\"role_title\":\"Kế toán\",\"phone\":\"0909123456\",\"email\":\"\"}]'),"
             "(2, 55, 'Chị Hoa', '', '', '', '', '', '', 'u-2', 'Hùng', 0, 0, '[]')");
        window.resize(1200, 800);
        view = new CustomersView(database, &window);
        // The window has to be shown: label() reads only visible labels, and a widget inside a
        // hidden window does not count as visible.
        window.show();
        // Tests start as an administrator who owns neither customer. One that needs another role
        // calls use() again.
        use(UserRole::Admin, "u-admin", "Quản trị");
    }
    void TearDown() override { set_file_chooser(nullptr); }
    void exec(const std::string& sql) {
        // The handle is held until the function returns, so the statement runs under the database
        // lock and the lock is free again before the view's own work goes on.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message;
    }
    std::int64_t count(const std::string& sql) {
        auto db = db::lock_database(database);
        // Two layers are unwrapped: a failed query becomes an empty value, and an empty value
        // becomes -1. No expected count is negative, so a broken query fails the comparison and
        // cannot pass for zero rows.
        return (*db)->query_i64(sql).value_or(std::nullopt).value_or(-1);
    }
    // Switches role and user together and then waits for the list, since what may be seen and
    // opened depends on both. The id and name stay empty for roles whose test does not depend on
    // who is signed in.
    void use(UserRole role, const std::string& id = {}, const std::string& name = {}) {
        view->apply_customers_user_role(role);
        view->set_customers_session_user(id, name, "");
        settle();
    }
    void settle() { ASSERT_TRUE(wait_until([&] { return view->loaded() && !view->load_running(); })); }
    // Null both when nothing is open and when the open dialog is of another kind, such as the
    // detail sheet. Tests ask again each time and do not keep the pointer, because a save can
    // close the form.
    CustomerForm* form() { return qobject_cast<CustomerForm*>(view->open_dialog()); }
    // Until the open form's duplicate checks and staff load have answered and
    // the layout their answers asked for is done: a form measured while one
    // is on its way is measured half redrawn.
    // A new customer's form, shown and settled.
    void open_new_form() {
        view->open_customer_form(std::nullopt);
        ASSERT_NE(form(), nullptr);
        form()->show();
        ASSERT_NO_FATAL_FAILURE(settle_form());
    }
    // The form's height, then where each of `ids` stands in it.
    std::vector<int> form_places(std::initializer_list<const char*> ids) {
        std::vector<int> out{form()->height()};
        for (const char* id : ids) out.push_back(in_dialog<QWidget>(id)->mapTo(form(), QPoint(0, 0)).y());
        return out;
    }
    void settle_form() {
        // The form is looked up again on each poll. If it closes meanwhile, the predicate stays
        // false and the wait ends in a failure, not in a call on a null pointer.
        ASSERT_TRUE(wait_until([&] { return form() && !form()->checks_running(); })) << "a check never answered";
        // A relayout asks for the next in the events it sends: a few turns
        // of the queue, however long each takes.
        for (int turn = 0; turn < 8; ++turn) {
            QCoreApplication::sendPostedEvents();
            // Deferred deletes are asked for by type because Qt can hold them back from a plain
            // sendPostedEvents(). Widgets dropped by a redraw are then really gone before anything
            // is measured or searched by name.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    template <class W = QWidget>
    W* in_dialog(const char* id) {
        QWidget* d = view->open_dialog();
        return d ? d->findChild<W*>(QString::fromLatin1(id)) : nullptr;
    }
    void type(const char* id, const QString& text) {
        auto* e = in_dialog<QLineEdit>(id);
        ASSERT_NE(e, nullptr) << id;
        // setText() replaces the whole text in one step and works on a disabled field too, so
        // whether a role may edit a field has to be checked apart. Setting the text the field
        // already has emits no textChanged.
        e->setText(text);
    }
    void press(const char* id) {
        auto* b = in_dialog<QAbstractButton>(id);
        ASSERT_NE(b, nullptr) << id;
        // click() on a disabled button silently does nothing. Without this test the failure would
        // show up later as a wait that runs out.
        ASSERT_TRUE(b->isEnabled()) << id;
        b->click();
    }
    // A label that is missing, hidden or blank reads as the same empty string. Comparing with a
    // text therefore also proves the label is on show, and comparing with an empty one accepts a
    // hidden box.
    QString label(const char* id) {
        auto* l = in_dialog<QLabel>(id);
        return l && l->isVisible() ? l->text() : QString();
    }
    QStringList toasts() {
        QStringList out;
        // Reads what the window's host holds now, including toasts from earlier steps of the same
        // test. To show that an action raised none, compare the number before and after.
        for (auto* t : ToastHost::for_window(&window)->toasts()) out << t->message();
        return out;
    }
    // Reads the database, not the view's list, so it shows what was really stored. An unknown id
    // or a failed read gives a default Customer, whose fields then fail the comparisons.
    Customer row(std::int64_t id) {
        for (const Customer& c : db::list_customers(database).value_or(std::vector<Customer>{}))
            if (c.id == id) return c;
        return {};
    }

    // Members are destroyed in reverse order, so the order here matters: the window goes first,
    // then the database, and the folder holding its file last. The clock is fixed before the
    // database is opened.
    test::TempDataDir dir;
    test::TestClock clock{"2025-03-07 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "customers.db", StorageMode::Offline);
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    QWidget window;
    CustomersView* view = nullptr;
};

// Walks the same two customers through four roles. What decides is who is signed in, whether the
// record is new, a clone or stored, and who owns it.
TEST_F(CustomerDialogs, OpeningGatesPerRoleAndMode) {
    // A copy from before any change, kept on purpose: the credit-only save further down is
    // compared with its extra contacts. The list is newest first, so id 1 stands last.
    const Customer tuan = view->rows().back();  // id 1, owned by u-1
    ASSERT_EQ(tuan.id, 1);
    // Sales: no clone (warning), another seller's customer refused, own customer opens.
    use(UserRole::Sales, "u-2", "Hùng");
    view->open_customer_form(clone_customer_for_form(tuan));
    EXPECT_EQ(view->open_dialog(), nullptr);
    EXPECT_TRUE(toasts().contains(QStringLiteral("Bạn không có quyền nhân bản hồ sơ khách hàng.")));
    view->open_customer_form(tuan);
    EXPECT_EQ(view->open_dialog(), nullptr);
    EXPECT_TRUE(toasts().contains(QStringLiteral("Bạn không có quyền chỉnh sửa khách hàng thuộc Sales khác phụ trách.")));
    view->open_customer_form(row(2));
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->mode(), CustomerFormMode::Edit);
    // Owning the customer opens the form to a seller but does not unlock the owner or the credit
    // limit.
    EXPECT_FALSE(in_dialog<QLineEdit>("cust-owner")->isEnabled());
    EXPECT_FALSE(in_dialog<QLineEdit>("cust-credit-limit")->isEnabled());
    form()->close();
    // Waits for the close before the role changes, so the null checks that follow are about the
    // next attempt and not about this form.
    ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));

    // The accountant: clone gets no reaction, an edit is credit-only.
    use(UserRole::Accountant);
    // Earlier refusals are still among the toasts, so the silence of the next call is shown by an
    // unchanged count.
    const int before = toasts().size();
    view->open_customer_form(clone_customer_for_form(tuan));
    EXPECT_EQ(view->open_dialog(), nullptr);
    EXPECT_EQ(toasts().size(), before);
    view->open_customer_form(tuan);
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->mode(), CustomerFormMode::CreditOnly);
    EXPECT_EQ(form()->windowTitle(), QStringLiteral("Cập nhật hạn mức & điều khoản công nợ"));
    EXPECT_EQ(in_dialog<QAbstractButton>("cust-dlg-ok")->text(), QStringLiteral("Lưu hạn mức"));
    for (const char* id : {"cust-name", "cust-company", "cust-tax-code", "cust-phone", "cust-email", "cust-address",
                           "cust-owner"})
        EXPECT_FALSE(in_dialog<QLineEdit>(id)->isEnabled()) << id;
    EXPECT_EQ(in_dialog("cust-add-extra-contact"), nullptr);
    EXPECT_EQ(in_dialog("cust-rm-extra-contact-0"), nullptr);

    // Credit-only keeps every other stored field.
    type("cust-credit-limit", QStringLiteral("50000000"));
    // A leading plus sign is accepted: "+30" is stored as 30 days.
    type("cust-payment-terms", QStringLiteral("+30"));
    press("cust-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã cập nhật hạn mức công nợ cho \"Anh Tuấn\".")));
    const Customer s = row(1);
    EXPECT_EQ(s.credit_limit, 50000000);
    EXPECT_EQ(s.payment_terms_days, 30);
    EXPECT_EQ(s.note, "ghi chú");
    EXPECT_EQ(s.owner_sales_id, "u-1");
    EXPECT_EQ(s.extra_contacts, tuan.extra_contacts);
    EXPECT_EQ(s.phone, "0901 234 567");

    // Purchasing: no reaction at all.
    use(UserRole::Purchasing);
    // Both a new customer and an existing one are tried, since the two take different paths for
    // the other roles.
    view->open_customer_form(std::nullopt);
    view->open_customer_form(tuan);
    EXPECT_EQ(view->open_dialog(), nullptr);
}

// One form is carried from its first refusal to the stored row, so the steps build on each other:
// the limit typed for the chip, the contact left after the removal and the owner picked from a
// chip are what the last checks read back.
TEST_F(CustomerDialogs, AddValidatesInOrderDropsBlankContactsAndSaves) {
    view->set_staff_source([] {
        return std::vector<CustomerStaffProfile>{{"u-9", "nam@x.vn", "Nam", UserRole::Sales, true},
                                                 {"u-8", "off@x.vn", "Tắt", UserRole::Sales, false}};
    });
    view->open_customer_form(std::nullopt);
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->windowTitle(), QStringLiteral("Thêm khách hàng mới"));
    EXPECT_EQ(in_dialog<QLineEdit>("cust-owner")->text(), QStringLiteral("Quản trị"));  // owner pre-filled
    // Three options from two sources: Lan and Hùng are the owners of the seeded customers, Nam
    // comes from the source above, and the inactive Tắt is left out. The chips count from 0, so
    // the last one is chip 2.
    ASSERT_TRUE(wait_until([&] { return form()->staff_options().size() == 3; }));  // Lan, Hùng, Nam
    EXPECT_TRUE(in_dialog("cust-owner-staff-chip-2") != nullptr);
    EXPECT_EQ(in_dialog("cust-owner-staff-chip-3"), nullptr);  // the inactive profile

    struct Case {
        const char* name;
        const char* limit;
        const char* terms;
        const char* error;
    };
    // Each row leaves later fields wrong as well, so the message shows which check comes first:
    // name, then limit, then terms. Row one has three bad values and only the name is reported. In
    // the last row the empty limit passes, and 3651 is one day past the largest value allowed.
    const Case cases[] = {
        {"  ", "-5", "x", "Vui lòng nhập họ tên người liên hệ."},
        {"Bà Sáu", "-5", "x", "Hạn mức nợ không được âm (nhập 0 = không áp trần hạn mức)."},
        {"Bà Sáu", "abc", "x", "Hạn mức nợ phải là số nguyên không âm (VNĐ, 0 = không áp trần hạn mức)."},
        {"Bà Sáu", "", "3651", "Số ngày công nợ phải là số nguyên từ 0 đến 3650."},
    };
    for (const Case& c : cases) {
        type("cust-name", QString::fromUtf8(c.name));
        type("cust-credit-limit", QString::fromUtf8(c.limit));
        type("cust-payment-terms", QString::fromUtf8(c.terms));
        press("cust-dlg-ok");
        EXPECT_EQ(label("cust-dlg-error"), QString::fromUtf8(c.error)) << c.name << c.limit << c.terms;
        EXPECT_NE(view->open_dialog(), nullptr);
    }
    // The terms stay empty from here to the save at the end, which accepts them.
    type("cust-payment-terms", QString());
    EXPECT_EQ(label("cust-dlg-error"), QString());  // editing the terms clears the box

    // Hints and the limit chip follow the inputs.
    type("cust-tax-code", QStringLiteral("0101-234"));
    EXPECT_FALSE(label("cust-tax-hint").isEmpty());
    type("cust-phone", QStringLiteral("1234567"));
    EXPECT_FALSE(label("cust-phone-hint").isEmpty());
    type("cust-credit-limit", QStringLiteral("50000000"));
    EXPECT_EQ(label("cust-chip-limit"), QStringLiteral("Hạn mức: 50.000.000 đ"));

    // The duplicate warning: only the newest answer; cleared with both inputs.
    type("cust-tax-code", QStringLiteral("0312345678"));
    ASSERT_TRUE(wait_until([&] { return form()->duplicate_warning().has_value(); }));
    EXPECT_EQ(label("cust-dup-warning"),
              QStringLiteral("Cảnh báo trùng MST với khách hàng \"Minh Long\" (Sales phụ trách: Lan)"));
    type("cust-tax-code", QString());
    // Clearing the phone also matters for the save below: "1234567" brings only a hint while
    // typing but is refused when the form is saved.
    type("cust-phone", QString());
    ASSERT_TRUE(wait_until([&] { return !form()->duplicate_warning().has_value(); }));

    // Three contact rows, the first removed, one left blank.
    press("cust-add-extra-contact");
    press("cust-add-extra-contact");
    press("cust-add-extra-contact");
    ASSERT_EQ(form()->contact_row_count(), 3u);
    auto cards = form()->findChildren<QWidget*>(QStringLiteral("cust-extra-contact-card"));
    ASSERT_EQ(cards.size(), 3);
    // The second of three rows gets a name in its first field. Removing row 0 moves it up to row 0
    // and leaves the blank one as row 1, so a removal that took the wrong row would lose the name.
    cards[1]->findChildren<QLineEdit*>()[0]->setText(QStringLiteral("Thủ kho Tâm"));
    press("cust-rm-extra-contact-0");
    ASSERT_TRUE(wait_until([&] { return form()->contact_row_count() == 2; }));
    // The remove buttons are numbered anew after a removal: two rows left means buttons 0 and 1,
    // and no button 2.
    ASSERT_NE(in_dialog("cust-rm-extra-contact-1"), nullptr);
    EXPECT_EQ(in_dialog("cust-rm-extra-contact-2"), nullptr);

    // A staff chip sets the owner with its id.
    press("cust-owner-staff-chip-2");
    ASSERT_TRUE(wait_until([&] { return form()->owner_sales_id() == "u-9"; }));
    EXPECT_EQ(in_dialog<QLineEdit>("cust-owner")->text(), QStringLiteral("Nam"));
    press("cust-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã thêm khách hàng \"Bà Sáu\".")));
    // The seeded rows are 1 and 2, so the new customer is 3.
    const Customer added = row(3);
    EXPECT_EQ(added.name, "Bà Sáu");
    EXPECT_EQ(added.owner_sales_id, "u-9");
    EXPECT_EQ(added.owner_sales_name, "Nam");
    EXPECT_EQ(added.credit_limit, 50000000);
    // Exactly one contact comes back: the row left blank was dropped at the save, not stored as an
    // empty entry.
    EXPECT_EQ(parse_customer_contacts_json(added.extra_contacts),
              (std::vector<CustomerContact>{{"Thủ kho Tâm", "", "", ""}}));
    settle();
    EXPECT_EQ(view->total_count(), 3u);
}

// The tax code, phone and e-mail are refused on save when their kind cannot
// read them (an amber hint alone let "abc" reach the quotation): the
// refusal names the field, which takes the focus with its text selected,
// and nothing is stored. An old row holding such values still opens and
// shows them.
TEST_F(CustomerDialogs, CodedFieldsRefusedOnSaveNamingAndFocusingTheField) {
    view->open_customer_form(std::nullopt);
    ASSERT_NE(form(), nullptr);
    form()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form()));
    type("cust-name", QStringLiteral("Bà Sáu"));
    // An extra contact's phone and e-mail are read as the main ones.
    press("cust-add-extra-contact");
    struct Case {
        const char* id;
        const char* text;
        const char* message_start;
    };
    // Text without digits and numbers of the wrong length are both tried, as a check for digits
    // alone would let "12" through. Messages for extra contacts count from 1 although the widget
    // names count from 0. Only the start of a message is compared, which leaves its explanation
    // free to change.
    const Case cases[] = {
        {"cust-extra-phone-0", "abc", "Số điện thoại của liên hệ phụ #1 không hợp lệ"},
        {"cust-extra-phone-0", "12", "Số điện thoại của liên hệ phụ #1 không hợp lệ"},
        {"cust-extra-email-0", "a@", "Email của liên hệ phụ #1 không hợp lệ"},
        {"cust-tax-code", "abc", "Mã số thuế không hợp lệ"},
        {"cust-tax-code", "0101-234", "Mã số thuế không hợp lệ"},
        {"cust-phone", "abc", "Số điện thoại không hợp lệ"},
        {"cust-phone", "1234567", "Số điện thoại không hợp lệ"},
        {"cust-email", "abc", "Email không hợp lệ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " [" + c.text + "]");
        type(c.id, QString::fromUtf8(c.text));
        press("cust-dlg-ok");
        EXPECT_TRUE(label("cust-dlg-error").startsWith(QString::fromUtf8(c.message_start)))
            << label("cust-dlg-error").toStdString();
        auto* box = in_dialog<QLineEdit>(c.id);
        // form()->focusWidget() is the child that holds the focus within the form, so this does
        // not depend on the desktop making the window active. Equal texts mean the whole content
        // is selected and the next key replaces it.
        EXPECT_TRUE(wait_until([&] { return form()->focusWidget() == box && box->selectedText() == box->text(); }))
            << "the focus is on "
            << (form()->focusWidget() ? form()->focusWidget()->objectName().toStdString() : "nothing")
            << ", selected [" << box->selectedText().toStdString() << "]";
        // Emptied again, or this field would still be refused in the next case and hide the one
        // being tested.
        type(c.id, QString());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 2);
    form()->close();
    ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));

    // Written straight to the table, because the form itself would refuse these values.
    exec("UPDATE customers SET tax_code = 'abc', phone = 'abc' WHERE id = 2");
    view->reload_customer_list();
    settle();
    view->open_customer_form(row(2));
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(in_dialog<QLineEdit>("cust-tax-code")->text(), QStringLiteral("abc"));
    EXPECT_EQ(in_dialog<QLineEdit>("cust-phone")->text(), QStringLiteral("abc"));
}

// Two ways a save meets a changed world: a clone that duplicates its source may still be saved,
// and an edit whose row is gone must fail without losing what was typed.
TEST_F(CustomerDialogs, CloneWarnsAtOnceAndAnEditOfAVanishedRowStaysOpen) {
    const Customer tuan = row(1);
    view->open_customer_form(clone_customer_for_form(tuan));
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->windowTitle(), QStringLiteral("Nhân bản khách hàng"));
    EXPECT_EQ(in_dialog<QLineEdit>("cust-name")->text(), QStringLiteral("Anh Tuấn (Bản sao)"));
    // The clone keeps the tax code and phone, which is why the warning below names both, but
    // starts without the source's limit of 9000 and without its extra contact.
    EXPECT_EQ(in_dialog<QLineEdit>("cust-credit-limit")->text(), QStringLiteral("0"));
    EXPECT_EQ(form()->contact_row_count(), 0u);
    ASSERT_TRUE(wait_until([&] { return form()->duplicate_warning().has_value(); }));
    EXPECT_EQ(*form()->duplicate_warning(),
              "Cảnh báo trùng MST/SĐT với khách hàng \"Minh Long\" (Sales phụ trách: Lan)");
    // The warning is still showing here, so this also proves that a duplicate only warns and does
    // not block the save.
    press("cust-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã nhân bản khách hàng \"Anh Tuấn (Bản sao)\".")));
    // The clone belongs to the signed-in user, not to Lan, who owns the source.
    EXPECT_EQ(row(3).owner_sales_name, "Quản trị");

    view->open_customer_form(tuan);
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->mode(), CustomerFormMode::Edit);
    // Deleted behind the open form's back, so the save finds no row to update.
    exec("DELETE FROM customers WHERE id = 1");
    type("cust-name", QStringLiteral("Anh Tuấn mới"));
    press("cust-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return form() && !form()->saving(); }));
    EXPECT_EQ(label("cust-dlg-error"), QStringLiteral("Không thể lưu khách hàng: Không tìm thấy khách hàng (ID #1)"));
    EXPECT_EQ(in_dialog<QLineEdit>("cust-name")->text(), QStringLiteral("Anh Tuấn mới"));
    // Guards against a save that falls back to inserting: the edited name must not turn up as a
    // new customer.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers WHERE name = 'Anh Tuấn mới'"), 0);
}

// Covers the read-only sheet and its way out to a new sales order, then the three outcomes of a
// delete: refused because of documents, done, and never offered.
TEST_F(CustomerDialogs, DetailSheetAndDelete) {
    view->open_customer_detail(row(1));
    ASSERT_NE(view->open_dialog(), nullptr);
    EXPECT_EQ(view->open_dialog()->windowTitle(), QStringLiteral("Hồ sơ liên hệ — Minh Long"));
    EXPECT_NE(in_dialog("cust-det-new-quote"), nullptr);
    auto* heading = in_dialog("cust-detail-contacts-heading");
    ASSERT_NE(heading, nullptr);
    QStringList texts;
    // findChildren() does not return the widget it is called on, so the heading is read itself as
    // well as its children. The check holds whether it is a label or a container of labels.
    if (auto* self = qobject_cast<QLabel*>(heading)) texts << self->text();
    for (auto* l : heading->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.join("|").contains(QStringLiteral("Người liên hệ phụ B2B (1)"))) << texts.join("|").toStdString();
    std::vector<app::ShellRoute> routes;
    QObject::connect(view, &CustomersView::route_requested, [&](const app::ShellRoute& r) { routes.push_back(r); });
    press("cust-det-new-so");
    // The route and the closing of the sheet may come in either order, so the wait asks for both.
    ASSERT_TRUE(wait_until([&] { return !routes.empty() && view->open_dialog() == nullptr; }));
    // The last value is the customer's id, which lets the order screen start with this customer.
    EXPECT_EQ(routes.front(), app::ShellRoute::of(app::ShellRoute::Kind::NewDirectSalesOrder, {}, 1));

    // A referenced customer is refused and stays; the cloud one leaves a tombstone.
    exec("INSERT INTO sales_orders (so_code, customer_id, status) VALUES ('SO-1', 1, 'confirmed')");
    view->open_customer_delete_dialog(1, "Anh Tuấn");
    ASSERT_NE(view->open_dialog(), nullptr);
    EXPECT_EQ(label("cust-del-question"), QStringLiteral("Bạn có chắc chắn muốn xóa khách hàng \"Anh Tuấn\"?"));
    press("cust-del-ok");
    ASSERT_TRUE(wait_until([&] {
        return toasts().contains(QStringLiteral(
            "Không thể xóa khách hàng: Không thể xóa khách hàng vì còn chứng từ phát sinh: 1 Đơn hàng (SO)."));
    }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 2);
    view->open_customer_delete_dialog(2, "Chị Hoa");
    press("cust-del-ok");
    ASSERT_TRUE(wait_until([&] { return toasts().contains(QStringLiteral("Đã xóa khách hàng \"Chị Hoa\".")); }));
    // The tombstone is keyed by the cloud id, 55, and not by this file's id, 2.
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records WHERE entity_type = 'customer' AND entity_key = 'cloud:55'"), 1);
    settle();
    EXPECT_EQ(view->total_count(), 1u);

    // Sales never gets the confirmation.
    use(UserRole::Sales, "u-1", "Lan");
    view->open_customer_delete_dialog(1, "Anh Tuấn");
    EXPECT_EQ(view->open_dialog(), nullptr);
}

// Runs the same file twice, first cancelled and then confirmed. The second pass also proves that a
// cancelled preview leaves the view ready for another import.
TEST_F(CustomerDialogs, ImportPreviewNamesRefusedRowsAndCancelWritesNothing) {
    // A credit limit of "5tr" used to be stored as 5 đ and a tax code "abc" as written.
    const fs::path file = dir.root() / "kh.csv";
    std::ofstream(file, std::ios::binary) << "Tên liên hệ,Công ty,Mã số thuế,Hạn mức công nợ\r\n"
                                             "Anh Mới,CT Mới,0301234567,1000000\r\n"
                                             "Chị Chữ,CT Chữ,abc,\r\n"
                                             "Ông Tắt,CT Tắt,0302345678,5tr\r\n";
    chooser->answer = file;
    // Searches the top-level windows because the preview is found there and not through
    // in_dialog(). Only a visible button counts, so a closed preview still waiting for its
    // deletion is passed over. Returns null when the wait runs out.
    auto preview_button = [&](const char* id) {
        QPushButton* found = nullptr;
        wait_until([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = w->findChild<QPushButton*>(QString::fromLatin1(id)); b && b->isVisible()) found = b;
            return found != nullptr;
        });
        return found;
    };
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        view->start_customer_import();
        QPushButton* apply = preview_button("customer-import-prev-apply");
        ASSERT_NE(apply, nullptr);
        QWidget* dialog = apply->window();
        auto* refused = dialog->findChild<QLabel*>(QStringLiteral("customer-import-prev-refused"));
        ASSERT_NE(refused, nullptr);
        for (const char* part : {"Có 2 dòng không được nhập", "Dòng 3 · Mã số thuế \"abc\"",
                                 "Dòng 4 · Hạn mức công nợ \"5tr\""})
            EXPECT_TRUE(refused->text().contains(QString::fromUtf8(part))) << part << "\n" << refused->text().toStdString();
        EXPECT_EQ(apply->text(), QStringLiteral("Nhập 1 dòng hợp lệ"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 2);  // the preview writes nothing
        // Only when the variable names a folder, and only in the cancelled pass, a picture of the
        // preview is saved. The 300 ms let it finish painting first.
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out && !confirm) {
            QTest::qWait(300);
            dialog->grab().save(QString::fromUtf8(out) + QStringLiteral("/customer-import-preview.png"));
        }
        if (!confirm) {
            // The pointer turns null when the dialog is destroyed, so the wait below asks for more
            // than a hidden window. A plain pointer could not be tested after the deletion.
            QPointer<QWidget> gone(dialog);
            preview_button("customer-import-prev-cancel")->click();
            ASSERT_TRUE(wait_until([&] { return gone.isNull(); }));
            EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 2);
            continue;
        }
        apply->click();
        // Both conditions are needed: the row can be in the table while the import is still busy
        // and its toast not yet raised.
        ASSERT_TRUE(wait_until([&] { return count("SELECT COUNT(*) FROM customers") == 3 && !view->excel_busy(); }));
        bool named = false;
        // contains() on the list compares whole messages, so the loop looks for the two parts
        // inside one toast: the count stored and the count left out.
        for (const QString& t : toasts())
            named = named || (t.startsWith(QStringLiteral("Đã nhập 1 khách hàng mới")) &&
                              t.contains(QStringLiteral("Không nhập 2 dòng lỗi")));
        EXPECT_TRUE(named) << toasts().join("|").toStdString();
    }
}

// Each step feeds the next: the exported file is imported again, then the template, then a broken
// file, and the counts go 2, 2, 5, 5.
TEST_F(CustomerDialogs, ExcelExportTemplateAndImportRoundTrip) {
    // The path has no extension on purpose: the export adds ".xlsx", as the read below shows.
    const fs::path out = dir.root() / "khach";
    chooser->answer = out;
    view->start_customer_export();
    ASSERT_TRUE(wait_until([&] { return !view->excel_busy(); }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã xuất 2 khách hàng ra tệp Excel (.xlsx).")));
    auto rows = imports::read_import_rows_from_file(fs::path(out.string() + ".xlsx"));
    ASSERT_TRUE(rows) << rows.error().message;
    // One heading row and the two customers.
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows->rows[0][0], "Tên liên hệ");
    EXPECT_EQ(rows->rows[0][10], "Liên hệ phụ");
    EXPECT_EQ(rows->rows[1][0], "Chị Hoa");  // newest first
    // Column 8 holds the credit limit as a plain number without grouping, which is what the import
    // can read back. Row 2 is Anh Tuấn.
    EXPECT_EQ(rows->rows[2][8], "9000");

    // The export read back adds no duplicate.
    chooser->answer = fs::path(out.string() + ".xlsx");
    view->start_customer_import();
    // No preview has to be answered here: with nothing new in the file the import ends by itself.
    ASSERT_TRUE(wait_until([&] { return !view->excel_busy(); }));
    settle();
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 2);
    bool none_new = false;
    for (const QString& t : toasts()) none_new = none_new || t.startsWith(QStringLiteral("Không có khách hàng mới"));
    EXPECT_TRUE(none_new) << toasts().join("|").toStdString();

    // The template: three rows; importing it adds three customers.
    chooser->answer = dir.root() / "mau.xlsx";
    view->start_customer_template_download();
    ASSERT_TRUE(wait_until([&] { return !view->excel_busy(); }));
    EXPECT_TRUE(toasts().contains(QStringLiteral(
        "Đã tải file mẫu Excel (.xlsx) khách hàng (3 dòng ví dụ). Điền dữ liệu rồi bấm Nhập Excel (.xlsx).")));
    view->start_customer_import();
    // The file is previewed first; nothing is written until it is confirmed.
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(wait_until([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = w->findChild<QPushButton*>(QStringLiteral("customer-import-prev-apply")); b && b->isVisible())
                confirm = b;
        return confirm != nullptr;
    }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 2);
    EXPECT_EQ(confirm->text(), QStringLiteral("Nhập 3 dòng hợp lệ"));
    confirm->click();
    ASSERT_TRUE(wait_until([&] { return toasts().contains(QStringLiteral("Đã nhập 3 khách hàng mới (bỏ qua 0 hồ sơ trùng).")); }));
    ASSERT_TRUE(wait_until([&] { return !view->excel_busy(); }));
    settle();
    EXPECT_EQ(view->total_count(), 5u);

    // A broken file writes nothing and says why.
    const fs::path junk = dir.root() / "hong.xlsx";
    // Starts with the letters of a zip file, as a real workbook does, but has nothing usable after
    // them, so a test of the first bytes alone would not catch it.
    std::ofstream(junk) << "PK not a workbook";
    chooser->answer = junk;
    view->start_customer_import();
    ASSERT_TRUE(wait_until([&] { return !view->excel_busy(); }));
    bool failed = false;
    for (const QString& t : toasts()) failed = failed || t.startsWith(QStringLiteral("Lỗi nhập Excel khách hàng: "));
    EXPECT_TRUE(failed);
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 5);

    // A cancelled dialog ends quietly; Sales exports own customers only.
    chooser->answer.reset();
    view->start_customer_export();
    // Checked at once without a wait: a cancelled choice must not start any work.
    EXPECT_FALSE(view->excel_busy());
    use(UserRole::Sales, "u-1", "Lan");
    chooser->answer = dir.root() / "cua_toi.xlsx";
    view->start_customer_export();
    ASSERT_TRUE(wait_until([&] { return !view->excel_busy(); }));
    // Five customers are stored by now, and only Anh Tuấn belongs to u-1.
    EXPECT_TRUE(toasts().contains(
        QStringLiteral("Đã xuất 1 khách hàng thuộc phụ trách của bạn ra tệp Excel (.xlsx).")));
}

// Follows the owner through the row menu, the staff chips and a name typed by hand, then checks
// both ways a customer reaches the receivables hook: by route and by the button in its row.
TEST_F(CustomerDialogs, RowMenuPerOwnerStaffChipsAndTheArHook) {
    auto menu_texts = [&](int row) {
        QStringList out;
        auto* more = view->findChild<QToolButton*>(QStringLiteral("cust-more-%1").arg(row));
        // A missing button or menu gives an empty list, which equals none of the lists expected
        // below.
        if (!more || !more->menu()) return out;
        for (QAction* a : more->menu()->actions())
            if (!a->isSeparator()) out << a->text();
        return out;
    };
    // Rows newest first: 0 is Chị Hoa (u-2), 1 is Anh Tuấn (u-1).
    use(UserRole::Sales, "u-2", "Hùng");
    EXPECT_EQ(menu_texts(0), (QStringList{"Xem chi tiết", "Tạo Đơn hàng (SO)", "Sửa hồ sơ"}));
    EXPECT_EQ(menu_texts(1), (QStringList{"Xem chi tiết", "Tạo Đơn hàng (SO)"}));
    use(UserRole::Manager, "u-m", "Quản lý");
    EXPECT_EQ(menu_texts(1),
              (QStringList{"Xem chi tiết", "Tạo Đơn hàng (SO)", "Sửa hồ sơ", "Nhân bản", "Xóa khách hàng"}));
    use(UserRole::Accountant);
    EXPECT_EQ(menu_texts(0), (QStringList{"Xem chi tiết"}));

    // At most 24 staff chips; "Gán cho tôi" assigns the signed-in user.
    use(UserRole::Admin, "u-admin", "Quản trị");
    view->set_staff_source([] {
        std::vector<CustomerStaffProfile> staff;
        for (int i = 0; i < 30; ++i) staff.push_back({fmt::format("s-{}", i), "", fmt::format("NV {}", i), UserRole::Sales, true});
        return staff;
    });
    view->open_customer_form(row(2));
    ASSERT_NE(form(), nullptr);
    // The 30 from the source plus Lan and Hùng, who own the stored customers. The options keep the
    // full 32, and only the chips are cut at 24, numbered 0 to 23.
    ASSERT_TRUE(wait_until([&] { return form()->staff_options().size() == 32; }));
    EXPECT_NE(in_dialog("cust-owner-staff-chip-23"), nullptr);
    EXPECT_EQ(in_dialog("cust-owner-staff-chip-24"), nullptr);
    {
        // The chips wrap onto further lines inside the dialog: none reaches
        // past the right edge of their row, and the dialog is not widened.
        QCoreApplication::processEvents();
        QWidget* pick = in_dialog("cust-owner-pick");
        ASSERT_NE(pick, nullptr);
        QWidget* dlg = pick->window();
        EXPECT_LE(dlg->width(), 1000);
        std::set<int> lines;
        for (int i = 0; i < 24; ++i) {
            const std::string id = fmt::format("cust-owner-staff-chip-{}", i);
            QWidget* chip = in_dialog(id.c_str());
            ASSERT_NE(chip, nullptr) << i;
            EXPECT_LE(chip->geometry().right(), pick->width()) << i;
            // Chips on one line share the same y, so the set's size is the number of lines, and
            // more than one means they wrapped.
            lines.insert(chip->y());
        }
        EXPECT_GT(lines.size(), 1u);
    }
    press("cust-owner-assign-me");
    ASSERT_TRUE(wait_until([&] { return form()->owner_sales_id() == "u-admin"; }));
    EXPECT_EQ(in_dialog<QLineEdit>("cust-owner")->text(), QStringLiteral("Quản trị"));
    EXPECT_TRUE(in_dialog("cust-owner-assign-me")->property("selected").toBool());
    // A name typed by hand that matches nobody is saved without an id.
    type("cust-owner", QStringLiteral("Người lạ"));
    press("cust-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));
    EXPECT_EQ(row(2).owner_sales_name, "Người lạ");
    // The id u-admin was set by the button just before, so typing another name has to drop it.
    // Otherwise the customer would carry one person's name and another's id.
    EXPECT_EQ(row(2).owner_sales_id, "");

    // The customers route with an id reaches the receivables hook (nothing
    // is installed yet in the program, so it opens nothing there).
    std::vector<std::int64_t> opened;
    view->set_ar_opener([&](const Customer& c) { opened.push_back(c.id); });
    // Search text, the overdue filter and a customer id in one call. The hook is reached although
    // the filtered list turns out empty, so the id does not have to match a visible row.
    view->show_customers("Minh", true, 1);
    ASSERT_TRUE(wait_until([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(view->filter(), CustomerListFilter::Overdue);
    EXPECT_EQ(view->search_input()->text(), QStringLiteral("Minh"));
    settle();
    auto* ar = view->findChild<QAbstractButton*>(QStringLiteral("ar-cust-0"));
    EXPECT_EQ(ar, nullptr);  // no overdue customer: the list is empty
    // Without an id the hook stays quiet: opened holds one entry until the click below adds the
    // second.
    view->show_customers("", false, std::nullopt);
    settle();
    // The number in the name is the row, not the id: row 1 is Anh Tuấn, who happens to have id 1.
    view->findChild<QAbstractButton*>(QStringLiteral("ar-cust-1"))->click();
    ASSERT_TRUE(wait_until([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.back(), 1);
}

// The live hints and the duplicate warning show in room kept for them: no
// field under them moves while the tax code or the phone is typed, and the
// dialog keeps its size (a click would land on another field).
TEST_F(CustomerDialogs, HintsAndWarningsMoveNoField) {
    ASSERT_NO_FATAL_FAILURE(open_new_form());
    const auto places = [&] {
        return form_places({"cust-owner", "cust-credit-limit", "cust-email", "cust-address", "cust-note"});
    };
    const std::vector<int> before = places();
    struct Case {
        const char* field;
        const char* text;
        const char* shown;  // the hint that then shows
    };
    // The inputs add up: the phone case runs with the bad tax code still in place, and the last
    // case with the bad phone still there. Fields thus have to hold still for mixtures, not just
    // for one message at a time.
    const Case cases[] = {{"cust-tax-code", "0101-234", "cust-tax-hint"},
                          {"cust-phone", "1234567", "cust-phone-hint"},
                          {"cust-tax-code", "0312345678", "cust-dup-warning"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        type(c.field, QString::fromUtf8(c.text));
        ASSERT_NO_FATAL_FAILURE(settle_form());
        // Without this the test could pass because nothing appeared at all.
        ASSERT_TRUE(in_dialog<QWidget>(c.shown)->isVisible());
        EXPECT_EQ(places(), before);
    }
    // Back to empty inputs: the room must stay the same when the messages go away as well.
    type("cust-tax-code", QString());
    type("cust-phone", QString());
    ASSERT_NO_FATAL_FAILURE(settle_form());
    ASSERT_FALSE(form()->duplicate_warning().has_value());
    EXPECT_EQ(places(), before);
}

// Every edit that redraws the form redraws the owner's quick picks too.
// The layout pass that follows the redraw comes before anything else queued
// (Qt shows a widget added to a shown layout only on a later turn), and the
// fields under the picks stay where they were in that pass too: a form
// laid out without its picks for a turn jumps by their row under the
// pointer and back.
TEST_F(CustomerDialogs, ARedrawLaysTheFormOutWithItsOwnerPicks) {
    ASSERT_NO_FATAL_FAILURE(open_new_form());
    const auto places = [&] { return form_places({"cust-owner-pick", "cust-email", "cust-address", "cust-note"}); };
    // The picks must be on show before the first measure. Otherwise the places compared later
    // would come from a form without them.
    ASSERT_TRUE(in_dialog<QWidget>("cust-owner-assign-me") && in_dialog<QWidget>("cust-owner-assign-me")->isVisible());
    const std::vector<int> before = places();
    struct Case {
        const char* field;
        const char* text;
    };
    // One edit for each of six inputs. "0101" and "0901" are unfinished on purpose, as a field
    // looks in the middle of typing, and "Lan" is the name of an existing owner.
    const Case cases[] = {{"cust-name", "Anh Bình"},         {"cust-tax-code", "0101"},
                          {"cust-phone", "0901"},            {"cust-credit-limit", "5000000"},
                          {"cust-payment-terms", "30"},      {"cust-owner", "Lan"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        type(c.field, QString::fromUtf8(c.text));
        // Only the layout passes the redraw asked for.
        for (int pass = 0; pass < 4; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(places(), before);
        ASSERT_NO_FATAL_FAILURE(settle_form());
        // Measured a second time once the queue has run, so both the passing state and the final
        // one are covered.
        EXPECT_EQ(places(), before);
    }
}

// What that kept room costs: the two hints and the duplicate share one
// band under the tax code and the phone, as tall as the duplicate's two
// lines, not a band for each stacked. Each hint still reads whole.
TEST_F(CustomerDialogs, TheHintsAndTheDuplicateShareOneBand) {
    ASSERT_NO_FATAL_FAILURE(open_new_form());
    auto* tax = in_dialog<QWidget>("cust-tax-code");
    auto* heading = in_dialog<QWidget>("cust-contacts-heading");
    auto* duplicate = in_dialog<QWidget>("cust-dup-warning");
    ASSERT_TRUE(tax && heading && duplicate);
    // From the lower edge of the tax code field to the upper edge of the contacts heading, both in
    // the form's coordinates. If the duplicate needs 40 px, the band may take up to 40 + 2 * 12 =
    // 64 px; two stacked bands would not fit.
    const int band = heading->mapTo(form(), QPoint(0, 0)).y() - tax->mapTo(form(), QPoint(0, tax->height())).y();
    const int spacing = 12;  // the column's spacing above and below the band, with a little to spare
    EXPECT_LE(band, duplicate->minimumHeight() + 2 * spacing)
        << "the band under the tax code is " << band << " px for a duplicate of " << duplicate->minimumHeight();
    type("cust-tax-code", QStringLiteral("0101-234"));
    type("cust-phone", QStringLiteral("1234567"));
    ASSERT_NO_FATAL_FAILURE(settle_form());
    for (const char* id : {"cust-tax-hint", "cust-phone-hint"}) {
        auto* hint = in_dialog<QLabel>(id);
        ASSERT_TRUE(hint && hint->isVisible()) << id;
        // heightForWidth() is the height the wrapped text needs at the label's present width.
        // Anything less would cut off its last line.
        EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << id << " is cut";
        // Sharing a band means a hint may lie where the duplicate would be, but only while the
        // duplicate is hidden.
        EXPECT_TRUE(hint->geometry().intersected(duplicate->geometry()).isEmpty() || !duplicate->isVisible()) << id;
    }
}

// The code a user reads is the same on every installation: the cloud's id
// once the customer is on the cloud (this file's row 2 is cloud customer
// 55), this file's id before. Read from the detail sheet's header and the
// form's code chip.
TEST_F(CustomerDialogs, TheCustomerCodeIsTheCloudsNumberOnceTheCustomerIsOnTheCloud) {
    struct Case {
        std::int64_t id;
        const char* code;
    };
    // Customer 1 has no cloud id and shows its own number. Customer 2 has cloud id 55, so its two
    // numbers differ and a mix-up shows.
    for (const Case& c : {Case{1, "KH-1"}, Case{2, "KH-55"}}) {
        SCOPED_TRACE(c.code);
        view->open_customer_detail(row(c.id));
        ASSERT_NE(view->open_dialog(), nullptr);
        QStringList texts;
        // The code is searched in the joined text of the sheet's labels, so the check does not
        // depend on which label carries it.
        for (auto* l : view->open_dialog()->findChildren<QLabel*>()) texts << l->text();
        const QString all = texts.join("|");
        EXPECT_TRUE(all.contains(QString::fromLatin1(c.code))) << all.toStdString();
        // Only for customer 2: the local number must not appear beside the cloud's. For customer 1
        // the local number is the right code.
        if (c.id == 2) EXPECT_FALSE(all.contains(QStringLiteral("KH-2"))) << all.toStdString();
        qobject_cast<QDialog*>(view->open_dialog())->reject();
        // The sheet has to be gone before the form opens, since in_dialog() searches whichever
        // dialog the view reports as open.
        ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));

        view->open_customer_form(row(c.id));
        ASSERT_NE(view->open_dialog(), nullptr);
        auto* chip = in_dialog<QLabel>("cust-chip-code");
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->text(), QStringLiteral("Mã KH: ") + QString::fromLatin1(c.code));
        qobject_cast<QDialog*>(view->open_dialog())->reject();
        ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));
    }
}

}  // namespace
}  // namespace zarem::ui::customers
