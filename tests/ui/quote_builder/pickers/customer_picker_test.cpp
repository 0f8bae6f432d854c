/*
 * Tests choosing a customer and creating one on the spot, from the text helpers up to the whole
 * dialog. Tests about listing, searching and layout use in-memory storage functions with an empty
 * database handle, while the quick-create tests open a temporary database and read it back to see
 * what was stored. Loading and saving finish through the event loop, so each dialog test pumps
 * events until the dialog reports it is done or the expected row exists. Widgets are reached by
 * object name, which ties these tests to the names the dialog assigns.
 */
#include "ui/quote_builder/pickers/customer_picker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "db/customers.h"
#include "support/test_support.h"
#include "ui/quote_builder/pickers/picker_fit.h"

namespace zarem::ui::quote_builder {
namespace {

// Polls pred while letting queued Qt events run, and gives up after ms. The result is a fresh
// evaluation of pred, so false means the condition does not hold even after the final slice of
// events.
template <class Pred>
bool wait_until(Pred pred, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

// Builds n customers with ids from 1 and names numbered from 0, so customers(2, "an-") gives
// "an-0" with id 1 and "an-1" with id 2. The prefix lets a test tell which source a result came
// from.
std::vector<Customer> customers(int n, const std::string& prefix) {
    std::vector<Customer> out;
    for (int i = 0; i < n; ++i) {
        Customer c = new_empty_customer();
        c.id = i + 1;
        c.name = prefix + std::to_string(i);
        out.push_back(c);
    }
    return out;
}

TEST(CustomerPicker, SecondLineAndQuickRecord) {
    Customer c = new_empty_customer();
    c.address = "12 Lê Lợi";
    // Missing tax code and phone appear as "-" so the columns keep their meaning, while the
    // address comes last without a label.
    EXPECT_EQ(customer_picker_second_line(c), "MST: - | ĐT: - | 12 Lê Lợi");
    // Names are trimmed, and an empty owner name stays empty instead of being filled from the
    // owner id. The id is 0 because nothing has been saved yet.
    Customer made = quick_customer_from_form(" An ", "", " ACME ", "", "", "u1", "");
    EXPECT_EQ(made.name, "An");
    EXPECT_EQ(made.company_name, "ACME");
    EXPECT_EQ(made.owner_sales_id, "u1");
    EXPECT_TRUE(made.owner_sales_name.empty());
    EXPECT_EQ(made.id, 0);
}

// Forces the order in which the first list answers after a search that was started later. The late
// answer must be dropped, or five unrelated customers would replace the two that match the typed
// text.
TEST(CustomerPicker, TypingBeforeTheFirstListDiscardsIt) {
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    CustomerPickerStorage storage;
    // Blocks until the test opens the gate, which works only because the dialog does not run list
    // on the thread that executes this test. The shared_future is captured by value, so the
    // function keeps its own handle to the shared state.
    storage.list = [opened](const db::SharedDatabase&) -> Result<std::vector<Customer>> {
        opened.wait();
        return customers(5, "all-");
    };
    storage.search = [](const db::SharedDatabase&, const std::string& text) -> Result<std::vector<Customer>> {
        return customers(2, text + "-");
    };
    CustomerPickerDialog dialog(db::SharedDatabase{}, "u1", "Lan", {}, storage);
    auto* count = dialog.findChild<QLabel*>("cust-picker-count");
    EXPECT_EQ(count->text(), QString::fromUtf8("Đang tải..."));
    dialog.findChild<QLineEdit*>("cust-picker-search")->setText("an");
    dialog.flush_search();
    ASSERT_TRUE(wait_until([&] { return !dialog.loading(); }));
    // Opened only after the search result is in, which makes the first list the late arrival.
    gate->set_value();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Two results named "an-" prove that the search survived; had the late list been accepted,
    // there would be five named "all-".
    ASSERT_EQ(dialog.results().size(), 2u);
    EXPECT_EQ(dialog.results()[0].name, "an-0");
    EXPECT_EQ(count->text(), QString::fromUtf8("2 KH"));
}

// The counter reports all 250 matches while only positions 0 to 29 get a row, so the truncation
// label is what tells the user that more exist.
TEST(CustomerPicker, ThirtyRowsBuiltWithTruncationNote) {
    CustomerPickerStorage storage;
    storage.list = [](const db::SharedDatabase&) -> Result<std::vector<Customer>> { return customers(250, "c"); };
    storage.search = [](const db::SharedDatabase&, const std::string&) -> Result<std::vector<Customer>> {
        return std::vector<Customer>{};
    };
    CustomerPickerDialog dialog(db::SharedDatabase{}, "", "", {}, storage);
    ASSERT_TRUE(wait_until([&] { return !dialog.loading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.findChild<QLabel*>("cust-picker-count")->text(), QString::fromUtf8("250 KH"));
    EXPECT_NE(dialog.findChild<QPushButton*>("pick-cust-29"), nullptr);
    EXPECT_EQ(dialog.findChild<QPushButton*>("pick-cust-30"), nullptr);
    EXPECT_NE(dialog.findChild<QLabel*>("cust-picker-truncated"), nullptr);
}

TEST(CustomerPicker, QuickCreateNeedsNameAndSavesOnce) {
    test::TempDataDir dir;
    db::SharedDatabase shared = test::open_test_database(dir, "picker.db");
    std::vector<Customer> picked;
    QString notice;
    // No storage argument is given, so the dialog uses its default storage on the temporary
    // database. That database has no customers, which is why the quick-create button of the empty
    // list is there to click.
    CustomerPickerDialog dialog(shared, "u1", "Lan", [&](const Customer& c) { picked.push_back(c); });
    QObject::connect(&dialog, &CustomerPickerDialog::customer_created, [&](const QString& m) { notice = m; });
    ASSERT_TRUE(wait_until([&] { return !dialog.loading(); }));
    dialog.findChild<QPushButton*>("cust-empty-quick-create")->click();
    auto* save = dialog.findChild<QPushButton*>("cust-qc-save");
    // Saving with an empty name must fail with a message and store nothing; the count of 1 at the
    // end would otherwise be 2.
    save->click();
    EXPECT_EQ(dialog.error(), "Vui lòng nhập Họ tên liên hệ của khách hàng.");
    dialog.findChild<QLineEdit*>("cust-qc-name")->setText("Trần Bình");
    // Typing a name clears the earlier error at once, before another save is tried.
    EXPECT_TRUE(dialog.error().empty());
    dialog.findChild<QLineEdit*>("cust-qc-company")->setText("Công ty Hòa Phát");
    save->click();
    save->click();  // the second click while saving does nothing
    EXPECT_EQ(save->text(), QString::fromUtf8("Đang lưu..."));
    ASSERT_TRUE(wait_until([&] { return !picked.empty(); }));
    // Runs events still queued after the first pick, so that a second pick caused by the extra
    // click would be seen by the size check.
    QCoreApplication::processEvents();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_GT(picked[0].id, 0);
    // The notice names the company, not the contact "Trần Bình", when both are filled in.
    EXPECT_EQ(notice, QString::fromUtf8("Đã tạo và chọn khách hàng \"Công ty Hòa Phát\"."));
    auto all = db::list_customers(shared);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 1u);
}

// The quick-create form reads the phone and tax code as the customer form
// does: a text they cannot be is refused naming the field, which takes the
// focus, and nothing is saved.
TEST(CustomerPicker, QuickCreateRefusesAPhoneOrTaxCodeThatDoesNotRead) {
    test::TempDataDir dir;
    db::SharedDatabase shared = test::open_test_database(dir, "picker.db");
    CustomerPickerDialog dialog(shared, "u1", "Lan", [](const Customer&) {});
    dialog.show();
    ASSERT_TRUE(wait_until([&] { return !dialog.loading(); }));
    dialog.findChild<QPushButton*>("cust-empty-quick-create")->click();
    dialog.findChild<QLineEdit*>("cust-qc-name")->setText("Trần Bình");
    struct Case {
        const char* id;
        const char* text;
        const char* message_start;
    };
    // Each field gets one text without digits and one that has digits but is still refused. Only
    // the start of the message is compared, so the rest of its wording may change freely.
    const Case cases[] = {{"cust-qc-phone", "abc", "Số điện thoại không hợp lệ"},
                          {"cust-qc-phone", "0901", "Số điện thoại không hợp lệ"},
                          {"cust-qc-tax", "abc", "Mã số thuế không hợp lệ"},
                          {"cust-qc-tax", "0101-234", "Mã số thuế không hợp lệ"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " [" + c.text + "]");
        // Both boxes are emptied first; otherwise the "0901" left in the phone box would still be
        // refused during the tax code cases and hide their result. The name stays filled in, so
        // the name check does not stop the save.
        dialog.findChild<QLineEdit*>("cust-qc-phone")->clear();
        dialog.findChild<QLineEdit*>("cust-qc-tax")->clear();
        auto* box = dialog.findChild<QLineEdit*>(c.id);
        box->setText(QString::fromUtf8(c.text));
        dialog.findChild<QPushButton*>("cust-qc-save")->click();
        EXPECT_TRUE(dialog.error().starts_with(c.message_start)) << dialog.error();
        // QWidget::focusWidget gives the child that last took focus within this dialog, so the
        // check does not depend on the window being active on the desktop.
        EXPECT_TRUE(wait_until([&] { return dialog.focusWidget() == box; }));
    }
    QCoreApplication::processEvents();
    auto all = db::list_customers(shared);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->empty());
}

// The quick create writes as the acting user: a role that may not keep
// customer records is refused when the save runs and nothing is stored,
// whatever the dialog was opened for.
TEST(CustomerPicker, QuickCreateSavesOnlyForARoleThatMayKeepCustomers) {
    struct Case {
        UserRole role;
        bool stored;
    };
    const Case cases[] = {{UserRole::Admin, true},
                          {UserRole::Manager, true},
                          {UserRole::Sales, true},
                          {UserRole::Purchasing, false},
                          {UserRole::Accountant, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("role " + std::to_string(static_cast<int>(c.role)));
        // A new database for each role keeps the expected count at 0 or 1, independent of the
        // roles tried before.
        test::TempDataDir dir;
        db::SharedDatabase shared = test::open_test_database(dir, "picker.db");
        std::vector<Customer> picked;
        CustomerPickerDialog dialog(shared, "u1", "Lan", [&](const Customer& p) { picked.push_back(p); },
                                    default_customer_picker_storage(Actor{c.role, "u1", "Lan", ""}));
        ASSERT_TRUE(wait_until([&] { return !dialog.loading(); }));
        dialog.findChild<QPushButton*>("cust-empty-quick-create")->click();
        dialog.findChild<QLineEdit*>("cust-qc-name")->setText("Trần Bình");
        dialog.findChild<QPushButton*>("cust-qc-save")->click();
        // Waits for saving() to end rather than for a pick, because a refused role never produces
        // one.
        ASSERT_TRUE(wait_until([&] { return !dialog.saving(); }));
        QCoreApplication::processEvents();
        auto all = db::list_customers(shared);
        ASSERT_TRUE(all);
        EXPECT_EQ(all->size(), c.stored ? 1u : 0u);
        EXPECT_EQ(picked.size(), c.stored ? 1u : 0u);
        // A refused save must also tell the user why: the dialog puts its own prefix before the
        // database layer's message.
        if (!c.stored)
            EXPECT_EQ(dialog.error(), std::string("Không thể lưu khách hàng: ") + db::kCustomerSaveNotAllowedMessage);
    }
}

// Long Vietnamese names, companies and addresses wrap at words within the
// list; nothing scrolls sideways.
TEST(CustomerPicker, LongNamesWrapWithinTheList) {
    struct Case {
        const char* name;
        const char* company;
        const char* address;
    };
    const std::vector<Case> cases = {
        {"A", "", ""},
        {"Nguyễn Thị Lan", "CÔNG TY CỔ PHẦN ĐẦU TƯ XÂY DỰNG HẠ TẦNG KỸ THUẬT VÀ THƯƠNG MẠI DỊCH VỤ PHÚC LONG",
         "Số 125 đường Nguyễn Văn Linh, phường Tân Thuận Tây, quận 7, thành phố Hồ Chí Minh"},
        {"Trường THPT Nguyễn Thị Minh Khai — Ban quản lý dự án sửa chữa cơ sở vật chất năm học 2026–2027",
         "Ban Quản lý dự án Đầu tư xây dựng các công trình dân dụng và công nghiệp tỉnh Bà Rịa – Vũng Tàu", ""},
    };
    CustomerPickerStorage storage;
    storage.list = [&](const db::SharedDatabase&) -> Result<std::vector<Customer>> {
        std::vector<Customer> out;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            Customer c = new_empty_customer();
            c.id = static_cast<std::int64_t>(i + 1);
            c.name = cases[i].name;
            c.company_name = cases[i].company;
            c.address = cases[i].address;
            // Tax code and phone are filled in for every row, so even the customer named "A" has a
            // second line of some length, and the long address has to share its line with both.
            c.tax_code = "0312345678-001";
            c.phone = "0901234567";
            out.push_back(c);
        }
        return out;
    };
    storage.search = [](const db::SharedDatabase&, const std::string&) -> Result<std::vector<Customer>> {
        return std::vector<Customer>{};
    };
    CustomerPickerDialog dialog(db::SharedDatabase{}, "u1", "Sales", {}, storage);
    dialog.resize(640, 700);
    dialog.show();
    // Row 2 is the last of the three cases, so its presence means that the list is ready to be
    // measured.
    ASSERT_TRUE(wait_until([&] { return dialog.findChild<QPushButton*>("pick-cust-2") != nullptr; }));
    QCoreApplication::processEvents();
    for (const std::string& fault : test::picker_fit_faults(dialog, QStringLiteral("cust-picker-scroll")))
        ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace zarem::ui::quote_builder
