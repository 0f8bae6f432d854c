/*
 * Checks adding and editing a supplier through the form dialog, together with the warning that
 * another supplier already has the same tax code or phone. The warning rule is first tested on
 * rows in memory; the other tests open the dialog on a ProcurementView over a temporary database.
 * Typing changes the dialog's state at once, while a save and a duplicate lookup finish later
 * through the event loop, so a test acts, waits for the state to change or the dialog to vanish,
 * and then reads the database. The session mode is stored outside the view, so it is set to
 * Offline before each test, and the test that needs Online changes it after its view has loaded.
 */
#include "ui/procurement/supplier_form_dialog.h"

#include <atomic>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "db/suppliers.h"
#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/procurement/logic/supplier_rules.h"
#include "ui/procurement/procurement_view.h"

namespace zarem::ui::procurement {
namespace {

// Keeps the event loop running until the predicate holds, for at most the given time, and returns
// a last check of it. A condition that already holds returns without handling any event.
template <class Pred>
bool wait_until(Pred done, int ms = 4000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Takes the company first because the cases turn on it; the record itself wants the contact before
// the company, so the two change places here.
SupplierPickerRow row(std::int64_t id, std::string company, std::string tax, std::string phone,
                      std::string name = "Anh Ba") {
    return SupplierPickerRow{id, std::move(name), std::move(company), std::move(tax), std::move(phone)};
}

// Tests the rule by itself, with neither database nor dialog.
TEST(DuplicateSupplierNotice, KeysSelfAndOrder) {
    // Row 1 has a padded tax code in capitals and a phone with dashes, row 2 is blank in
    // everything but its contact, and rows 3 and 4 share one tax code.
    const std::vector<SupplierPickerRow> rows = {
        row(1, "Công ty Một", " 0101ABC ", "090-111-2222"),
        row(2, "  ", "", "   ", "Chị Hai"),
        row(3, "Công ty Ba", "0303", "0903 333 444"),
        row(4, "Công ty Bốn", "0303", "0904"),
    };
    // The edited id is the supplier open in the form, which must not be reported as its own
    // duplicate; 0 stands for a new one.
    struct Case {
        const char* name;
        const char* tax;
        const char* phone;
        std::int64_t edited;
        std::optional<std::string> expected;
    };
    // Texts are compared in a reduced form: "(090) 111 2222" and the stored "090-111-2222" both
    // come down to 0901112222, and "0101abc" meets " 0101ABC ". A text that comes down to nothing
    // matches nothing, otherwise the blank phone would hit row 2. With rows 3 and 4 both matching,
    // row 3 is named, unless it is the one being edited.
    const Case cases[] = {
        {"tax case and blanks", "0101abc", "", 0, "Cảnh báo trùng MST với nhà cung cấp \"Công ty Một\""},
        {"phone punctuation", "", "0901112222", 0, "Cảnh báo trùng SĐT với nhà cung cấp \"Công ty Một\""},
        {"both reasons", "0101ABC", "(090) 111 2222", 0, "Cảnh báo trùng MST/SĐT với nhà cung cấp \"Công ty Một\""},
        {"blank stored phone never matches", "", "   ", 0, std::nullopt},
        {"self skipped", "0101abc", "", 1, std::nullopt},
        {"two matches: lowest id", "0303", "", 0, "Cảnh báo trùng MST với nhà cung cấp \"Công ty Ba\""},
        {"self skipped, next named", "0303", "", 3, "Cảnh báo trùng MST với nhà cung cấp \"Công ty Bốn\""},
        {"both cleared", "  ", "", 0, std::nullopt},
        {"no match", "9999", "0999", 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(duplicate_supplier_notice(rows, c.tax, c.phone, c.edited), c.expected) << c.name;
    // The contact names the row when the company is blank.
    const std::vector<SupplierPickerRow> contact_only = {row(5, " ", "77", "", " Chị Năm ")};
    // A company of blanks counts as missing, and the contact is trimmed before it is shown.
    EXPECT_EQ(duplicate_supplier_notice(contact_only, "77", "", 0),
              std::optional<std::string>("Cảnh báo trùng MST với nhà cung cấp \"Chị Năm\""));
}

// Holds the temporary database and the recorded notifications; each test builds its own view over
// them with make().
class SupplierFormTest : public ::testing::Test {
protected:
    void SetUp() override { set_mode(StorageMode::Offline); }
    // Waits for running saves and lookups, which may still use the database that is destroyed
    // next.
    void TearDown() override { background_pool().waitForDone(); }
    // Saves the session anew. A view that is already open meets the new mode at its next save.
    static void set_mode(StorageMode mode) {
        cloud::CloudSession s;
        s.storage_mode = mode;
        ASSERT_TRUE(cloud::save_cloud_session(s));
    }
    // Builds a shown view on the suppliers tab and returns it once its first load is over. The
    // loaders let a test replace single queries. The hooks write into this fixture, so a view must
    // not outlive it; the tests keep it in a local variable.
    std::unique_ptr<ProcurementView> make(UserRole role, ProcurementLoaders loaders = {}) {
        auto v = std::make_unique<ProcurementView>(database, role, nullptr, std::move(loaders));
        v->hooks.notify_success = [this](const QString& t) { successes.push_back(t); };
        v->hooks.notify_error = [this](const QString& t) { errors.push_back(t); };
        v->set_procurement_tab(3);
        v->resize(1200, 700);
        v->show();
        EXPECT_TRUE(wait_until([&] { return v->loaded; }));
        return v;
    }
    // Gives null when the dialog has no input of that name.
    static QLineEdit* field(SupplierFormDialog& d, const char* id) {
        return d.findChild<QLineEdit*>(QString::fromLatin1(id));
    }
    // setText replaces the whole content and emits textChanged, so the form reacts as it would to
    // typing.
    static void type(SupplierFormDialog& d, const char* id, const char* text) {
        auto* e = field(d, id);
        ASSERT_NE(e, nullptr) << id;
        e->setText(QString::fromUtf8(text));
    }
    static QAbstractButton* button(SupplierFormDialog& d, const char* id) {
        return d.findChild<QAbstractButton*>(QString::fromLatin1(id));
    }
    // Reads the table directly, independent of what the view has loaded. A failed read is recorded
    // as a test failure and gives an empty list, so a check for "nothing stored" cannot pass
    // quietly.
    std::vector<Supplier> stored() {
        auto list = db::list_suppliers(database);
        EXPECT_TRUE(list.has_value());
        return list ? *list : std::vector<Supplier>{};
    }

    // Stands before the database so that the folder is removed after the database has been closed.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "ncc.db", StorageMode::Offline);
    std::vector<QString> successes, errors;
};

TEST_F(SupplierFormTest, BlankNamesRefusedCompanyOnlyStoredAsContactAndASecondClickSavesOnce) {
    auto v = make(UserRole::Purchasing);
    // A QPointer turns null when the dialog is deleted, which is how the tests notice that a save
    // has closed it.
    QPointer<SupplierFormDialog> d = open_supplier_form_dialog(*v, std::nullopt);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Thêm Nhà cung cấp mới"));
    EXPECT_EQ(d->state().default_vat_percent, 10);
    // The contact may be left empty (the company then names it), so it bears
    // no required mark; once it did, and the blank was taken all the same.
    auto* contact = d->findChild<QLineEdit*>("sup-f-name");
    ASSERT_NE(contact, nullptr);
    EXPECT_FALSE(contact->placeholderText().contains(QLatin1Char('*')));
    ASSERT_NE(contact->parentWidget(), nullptr);
    EXPECT_TRUE(contact->parentWidget()->findChildren<QLabel*>("required-star").isEmpty());
    // Everything is still blank here, so the rule about names is the one that answers.
    QTest::mouseClick(button(*d, "sup-dlg-ok"), Qt::LeftButton);
    EXPECT_EQ(d->state().error, std::optional<std::string>("Vui lòng nhập tên người liên hệ hoặc tên công ty NCC."));
    ASSERT_TRUE(wait_until([&] {
        auto* box = d->findChild<QWidget*>("sup-f-error");
        // isVisibleTo asks whether the box would show once the dialog does, so the result does not
        // hang on the window being on screen.
        return box && box->isVisibleTo(d);
    }));
    // Typing a contact clears it; other fields leave it.
    type(*d, "sup-f-tax", "x");
    EXPECT_TRUE(d->state().error.has_value());
    type(*d, "sup-f-name", "a");
    EXPECT_FALSE(d->state().error.has_value());
    // Blanks alone count as no contact, so the company has to supply the name. The tax field is
    // emptied as well, to keep its leftover "x" out of the save.
    type(*d, "sup-f-name", "   ");
    type(*d, "sup-f-tax", "");
    type(*d, "sup-f-company", "  Công ty Ánh Dương  ");
    type(*d, "sup-f-bin", " 970436 ");
    // The bank is recognised although the BIN was typed with blanks around it.
    ASSERT_TRUE(wait_until([&] {
        auto* l = d->findChild<QLabel*>("sup-f-bank-recognised");
        return l && l->text().startsWith(QStringLiteral("Ngân hàng nhận diện: Vietcombank — "));
    }));
    d->submit_supplier_form();
    d->submit_supplier_form();  // the second press while saving does nothing
    // The save ends through the event loop, which has not run since the submit, so the state in
    // between can be seen here.
    EXPECT_TRUE(d->state().saving);
    EXPECT_FALSE(button(*d, "sup-dlg-ok")->isEnabled());
    ASSERT_TRUE(wait_until([&] { return !d; }));
    const auto rows = stored();
    // One row in the table is the proof that the second press started no save of its own.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Công ty Ánh Dương");
    EXPECT_EQ(rows[0].company_name, "Công ty Ánh Dương");
    EXPECT_EQ(rows[0].bank_bin, "970436");
    ASSERT_EQ(successes.size(), 1u);
    EXPECT_EQ(successes[0], QStringLiteral("Đã thêm nhà cung cấp \"Công ty Ánh Dương\"."));
}

// Each coded field of the form refuses the texts its kind cannot read: the
// refusal names the field, the field takes the focus with its text selected,
// and nothing is stored.
TEST_F(SupplierFormTest, CodedFieldsRefuseWhatTheirKindCannotReadNamingAndFocusingTheField) {
    struct Case {
        const char* id;
        const char* text;
        const char* message_start;
    };
    // "1e9" could be read as a number but is no BIN. The account has two rules with two messages:
    // a letter breaks the digits rule, while 24 digits pass that one and fail the next.
    const Case cases[] = {
        {"sup-f-tax", "abc", "Mã số thuế không hợp lệ"},
        {"sup-f-tax", "0101-234", "Mã số thuế không hợp lệ"},
        {"sup-f-phone", "abc", "Số điện thoại không hợp lệ"},
        {"sup-f-phone", "5tr", "Số điện thoại không hợp lệ"},
        {"sup-f-email", "abc", "Email không hợp lệ"},
        {"sup-f-bin", "abc", "Mã ngân hàng (BIN) không hợp lệ"},
        {"sup-f-bin", "1e9", "Mã ngân hàng (BIN) không hợp lệ"},
        {"sup-f-account", "abc", "Số tài khoản ngân hàng chỉ được gồm chữ số (0-9)."},
        {"sup-f-account", "123456789012345678901234", "Số tài khoản thụ hưởng không hợp lệ"},
    };
    auto v = make(UserRole::Purchasing);
    QPointer<SupplierFormDialog> d = open_supplier_form_dialog(*v, std::nullopt);
    ASSERT_TRUE(d);
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    // A valid name gets the form past its first rule, so the coded field is the one thing left to
    // refuse.
    type(*d, "sup-f-company", "Công ty Ánh Dương");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " [" + c.text + "]");
        type(*d, c.id, c.text);
        QTest::mouseClick(button(*d, "sup-dlg-ok"), Qt::LeftButton);
        ASSERT_TRUE(d->state().error.has_value());
        EXPECT_TRUE(d->state().error->starts_with(c.message_start)) << *d->state().error;
        EXPECT_FALSE(d->state().saving);
        QLineEdit* box = field(*d, c.id);
        // focusWidget() of the dialog names the child that has the focus within it, which does not
        // depend on the desktop making the window active.
        EXPECT_TRUE(wait_until([&] { return d->focusWidget() == box && box->selectedText() == box->text(); }))
            << "the focus is on " << (d->focusWidget() ? d->focusWidget()->objectName().toStdString() : "nothing");
        // Emptied again, or this field would also stop the next case, which expects another
        // field's message.
        type(*d, c.id, "");
    }
    // If a refused form had started a save after all, it would have been written by now and the
    // count below would show it.
    background_pool().waitForDone();
    EXPECT_TRUE(stored().empty());
    d->close();
}

// Saves forms that are opened on a stored row and left unchanged, then a form whose row does not
// exist.
TEST_F(SupplierFormTest, VatOutsideTheChipsKeptAboveAHundredClampedAndAVanishedRowReported) {
    struct Case {
        int stored_vat;
        int saved_vat;
    };
    // 7 is kept as it is although no chip offers it, 150 comes back as 100, and 5 passes through
    // unchanged. Each round adds a row of its own, so the table holds three afterwards.
    for (const Case c : {Case{7, 7}, Case{150, 100}, Case{5, 5}}) {
        Supplier s = default_supplier_record();
        s.name = "Anh Ba";
        s.default_vat_percent = c.stored_vat;
        auto id = db::save_supplier(database, s);
        ASSERT_TRUE(id);
        auto v = make(UserRole::Admin);
        // The form is opened on the record as read back, with its id, which makes the save an
        // update and not a second insert.
        auto loaded = db::get_supplier_by_id(database, *id);
        ASSERT_TRUE(loaded && *loaded);
        QPointer<SupplierFormDialog> d = open_supplier_form_dialog(*v, **loaded);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Cập nhật Nhà cung cấp"));
        d->submit_supplier_form();
        ASSERT_TRUE(wait_until([&] { return !d; })) << c.stored_vat;
        auto after = db::get_supplier_by_id(database, *id);
        ASSERT_TRUE(after && *after);
        EXPECT_EQ((*after)->default_vat_percent, c.saved_vat) << c.stored_vat;
        // The list of messages grows over the rounds, so the newest one is looked at.
        EXPECT_EQ(successes.back(), QStringLiteral("Đã cập nhật nhà cung cấp \"Anh Ba\"."));
    }
    // Editing a row deleted meanwhile: the save's own text, nothing written.
    auto v = make(UserRole::Admin);
    Supplier gone = default_supplier_record();
    // An id other than 0 marks an existing supplier; no row has this one.
    gone.id = 999;
    gone.name = "Đã xóa";
    QPointer<SupplierFormDialog> d = open_supplier_form_dialog(*v, gone);
    // The rows from the rounds above are still there, so the check compares counts instead of
    // expecting an empty table.
    const std::size_t before = stored().size();
    d->submit_supplier_form();
    // A failed save leaves the dialog open, so the end of saving is awaited and not its deletion.
    ASSERT_TRUE(wait_until([&] { return !d->state().saving; }));
    EXPECT_EQ(d->state().error,
              std::optional<std::string>("Không thể lưu nhà cung cấp: Không tìm thấy nhà cung cấp (ID #999)"));
    ASSERT_FALSE(errors.empty());
    // The notification and the text in the dialog must be the same.
    EXPECT_EQ(errors.back().toStdString(), *d->state().error);
    EXPECT_EQ(stored().size(), before);
    d->close();
}

TEST_F(SupplierFormTest, SignedOutOnlineTheGuardNamesTheActionAndARoleWithoutTheRightGetsNoForm) {
    auto v = make(UserRole::Manager);
    // Switched after the view has loaded, so the loading stays Offline and the save alone meets
    // the missing sign-in.
    set_mode(StorageMode::Online);
    QPointer<SupplierFormDialog> d = open_supplier_form_dialog(*v, std::nullopt);
    type(*d, "sup-f-name", "Anh Ba");
    d->submit_supplier_form();
    ASSERT_TRUE(wait_until([&] { return !d->state().saving; }));
    ASSERT_TRUE(d->state().error.has_value());
    EXPECT_EQ(*d->state().error,
              "Không thể lưu nhà cung cấp: Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng "
              "nhập hoặc chuyển sang Chế độ Offline trước khi lưu nhà cung cấp.");
    // The guard acts before the local write; no row is left behind waiting for a sync.
    EXPECT_TRUE(stored().empty());
    d->close();
    v->apply_procurement_user_role(UserRole::Accountant);
    // This role may see the view but not add a supplier, so no dialog is made.
    EXPECT_EQ(open_supplier_form_dialog(*v, std::nullopt), nullptr);
}

// Lets an early lookup answer late: its warning must not show beside a tax code that has been
// typed since.
TEST_F(SupplierFormTest, DuplicateWarningFromTheDatabaseAndAStaleAnswerDropped) {
    Supplier other = default_supplier_record();
    other.company_name = "Công ty Một";
    other.tax_code = "0101ABC";
    ASSERT_TRUE(db::save_supplier(database, other));
    ProcurementLoaders l;
    // Atomic because the lookups run on pool threads while the test reads the counter.
    std::atomic<int> calls{0};
    // The first answer (for "0101abc") comes back after the second.
    l.supplier_duplicate = [&calls](const db::SharedDatabase& db, const std::string& tax, const std::string& phone,
                                    std::int64_t id) {
        // The first call sees 0 and sleeps 300 ms, so the second overtakes it. Every call then
        // runs the real lookup.
        if (calls++ == 0) QThread::msleep(300);
        return find_duplicate_supplier_notice(db, tax, phone, id);
    };
    auto v = make(UserRole::Purchasing, std::move(l));
    QPointer<SupplierFormDialog> d = open_supplier_form_dialog(*v, std::nullopt);
    type(*d, "sup-f-tax", " 0101abc ");
    type(*d, "sup-f-tax", "0202");
    // Both lookups have begun; the lines below let them end and give the dialog time to receive
    // their answers.
    ASSERT_TRUE(wait_until([&] { return calls == 2; }));
    background_pool().waitForDone();
    QTest::qWait(50);
    // "0202" matches nobody, whereas the late answer for "0101abc" would have brought a warning.
    EXPECT_FALSE(d->state().duplicate_warning.has_value());
    // The same code again, this time as the current text: the warning does appear, so the earlier
    // silence came from dropping the answer and not from a lookup that finds nothing.
    type(*d, "sup-f-tax", "0101abc");
    ASSERT_TRUE(wait_until([&] { return d->state().duplicate_warning.has_value(); }));
    EXPECT_EQ(*d->state().duplicate_warning, "Cảnh báo trùng MST với nhà cung cấp \"Công ty Một\"");
    ASSERT_TRUE(wait_until([&] {
        auto* box = d->findChild<QWidget*>("sup-f-duplicate");
        return box && box->isVisibleTo(d);
    }));
    // Clearing both inputs removes it at once.
    type(*d, "sup-f-tax", "");
    // Checked without waiting: with both inputs empty no lookup is needed.
    EXPECT_FALSE(d->state().duplicate_warning.has_value());
    d->close();
}

// The duplicate-tax-code warning shows all its lines: the box is as tall as
// its wrapped text needs at the width the dialog gives it.
TEST_F(SupplierFormTest, DuplicateWarningIsShownWholeAt1280x820) {
    Supplier other = default_supplier_record();
    // The long company name makes the warning wrap over several lines at the dialog's width.
    other.company_name = "Công ty TNHH Thương mại Dịch vụ Kỹ thuật Điện Tự động hóa Đông Dương Miền Nam";
    other.tax_code = "0101ABC";
    ASSERT_TRUE(db::save_supplier(database, other));
    auto v = make(UserRole::Purchasing, {});
    // Replaces the 1200 x 700 that make() gives the view.
    v->resize(1280, 820);
    v->show();
    QPointer<SupplierFormDialog> d = open_supplier_form_dialog(*v, std::nullopt);
    ASSERT_TRUE(d);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    type(*d, "sup-f-tax", "0101abc");
    QLabel* box = nullptr;
    ASSERT_TRUE(wait_until([&] { return (box = d->findChild<QLabel*>("sup-f-duplicate")) != nullptr && box->isVisible(); }));
    // Lets the layout settle, since the box may get its final height after it first becomes
    // visible.
    QTest::qWait(50);
    ASSERT_TRUE(box->isVisible());
    const QRect inside = box->contentsRect();
    // Measures the wrapped text at the real inner width. The 10000 is simply more height than it
    // can need, so the result is the height of the text and not of the box.
    const QRect text = box->fontMetrics().boundingRect(QRect(0, 0, inside.width(), 10000), Qt::TextWordWrap,
                                                       box->text());
    EXPECT_GE(inside.height(), text.height()) << "the warning is cut: " << box->height() << " px for "
                                              << text.height() << " px of text";
    // Compares with the label's own demand too, which includes its margins.
    EXPECT_GE(box->height(), box->heightForWidth(box->width()));
    d->close();
}

}  // namespace
}  // namespace zarem::ui::procurement
