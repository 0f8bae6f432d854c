/*
 * Drives VoidPaymentDialog and void_payment_task against a temporary database holding one payment
 * record, number 7. The fixture saves an offline session, inserts the row and builds the view the
 * dialog works with; the tests then read the row's status back to see whether a void was written.
 * A confirmed void finishes through the event loop, so tests pump events until the dialog is gone
 * or no longer busy.
 */
#include "ui/finance/finance_modals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/finance/finance_view.h"

namespace zarem::ui::finance {
namespace {

// The predicate is evaluated once more after the loop, so a condition met during the last round of
// events still counts as success, even past the limit.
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

class VoidModalTest : public ::testing::Test {
protected:
    // Order matters here: dir must exist before the database is opened in it, and view is
    // destroyed before window, its parent, so the widget is not deleted twice.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    QWidget window;
    std::unique_ptr<FinanceView> view;

    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto db = db::lock_database(database);
        ASSERT_TRUE((*db)->exec("INSERT INTO payment_records (id, direction, ref_type, ref_id, amount, payment_date, "
                                "partner_name, ref_code) VALUES (7, 'expense', 'expense', 0, 120000, '2025-03-05', "
                                "'Xe tải Minh', '')"));
        view = std::make_unique<FinanceView>(database, UserRole::Sales, &window);
        view->role = UserRole::Accountant;
    }
    // Reads the table instead of the view, so the answer is what was really written. The id must
    // belong to an existing row, because column 0 is read without looking at the result of step().
    std::string status_of(std::int64_t id) {
        auto db = db::lock_database(database);
        auto st = (*db)->prepare("SELECT status FROM payment_records WHERE id = ?1");
        (void)st->bind(1, id);
        (void)st->step();
        return *st->get_text(0);
    }
    // Repeats the row inserted in SetUp; change both together, or the dialog describes another
    // voucher than the one it voids.
    PaymentRecord record() {
        PaymentRecord r;
        r.id = 7;
        r.direction = "expense";
        r.amount = 120000;
        r.payment_date = "2025-03-05";
        r.partner_name = "Xe tải Minh";
        return r;
    }
};

TEST_F(VoidModalTest, ReasonRequiredThenTheVoucherIsVoidedOnce) {
    auto* dialog = new VoidPaymentDialog(*view, record(), "Lan", "CP-7", "PHIẾU CHI PHÍ", &window);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Hủy chứng từ CP-7"));
    int calls = 0;
    // The real action is kept and called from the wrapper, so the test can count and inspect
    // requests while the void still reaches the database.
    auto real = dialog->action;
    dialog->action = [&calls, real](const VoidPaymentRequest& r) {
        ++calls;
        EXPECT_EQ(r.reason, "nhập sai");
        EXPECT_EQ(r.actor, "Lan");
        return real(r);
    };
    // A reason of spaces counts as empty: the error is set and the action never runs.
    dialog->reason_input()->setText(QStringLiteral("   "));
    dialog->confirm();
    ASSERT_TRUE(dialog->error());
    EXPECT_EQ(*dialog->error(), QString::fromUtf8("Vui lòng nhập lý do hủy chứng từ."));
    EXPECT_EQ(calls, 0);

    // The dialog deletes itself after a successful void, so from here on only the guard tells
    // whether the pointer may still be used.
    QPointer<VoidPaymentDialog> guard(dialog);
    // The outer spaces must be gone by the time the action gets the request, which is compared
    // with the bare text.
    dialog->reason_input()->setText(QString::fromUtf8(" nhập sai "));
    dialog->confirm();
    dialog->confirm();  // a second press while busy starts nothing
    EXPECT_TRUE(dialog->busy());
    ASSERT_TRUE(wait_until([&] { return guard.isNull(); }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(status_of(7), "voided");
}

TEST_F(VoidModalTest, AFailedVoidStaysOpenWithTheReason) {
    auto* dialog = new VoidPaymentDialog(*view, record(), "Lan", "CP-7", "PHIẾU CHI PHÍ", &window);
    dialog->action = [](const VoidPaymentRequest&) -> Status { return std::unexpected(Error("đã hủy trước đó")); };
    dialog->reason_input()->setText(QStringLiteral("x"));
    dialog->confirm();
    ASSERT_TRUE(wait_until([&] { return !dialog->busy(); }));
    // The dialog puts its own prefix before the action's message, and the typed reason stays in
    // place for another try.
    EXPECT_EQ(*dialog->error(), QString::fromUtf8("Không thể hủy phiếu: đã hủy trước đó"));
    EXPECT_EQ(dialog->reason_input()->text(), QStringLiteral("x"));
    delete dialog;
}

TEST_F(VoidModalTest, TheRoleIsCheckedWhenTheVoidRuns) {
    // A dialog opened for an Accountant whose role became Manager meanwhile:
    // the operation itself refuses.
    auto refused = void_payment_task(database, UserRole::Manager, "", {7, "x", "Lan"});
    ASSERT_FALSE(refused);
    // The fixture's INSERT names no status, so "posted" is what an untouched row reads as.
    EXPECT_EQ(status_of(7), "posted");
    // Online without a sign-in: the guard names the action and nothing is written.
    cloud::CloudSession s;
    // Only the saved session goes online. The database is still the one the fixture opened, so the
    // status can be read afterwards.
    s.storage_mode = StorageMode::Online;
    ASSERT_TRUE(cloud::save_cloud_session(s));
    auto guarded = void_payment_task(database, UserRole::Admin, "", {7, "x", "Lan"});
    ASSERT_FALSE(guarded);
    EXPECT_NE(guarded.error().message.find("hủy chứng từ thu/chi"), std::string::npos);
    EXPECT_EQ(status_of(7), "posted");
}

}  // namespace
}  // namespace zarem::ui::finance
