/*
 * Drives the sales-order header dialog through its widgets and checks the outcome in three places:
 * the stored row, the dialog's error label and the view's toasts. The fixture seeds one confirmed
 * order with a paid deposit and swaps the list loader for a counter, so a save can be seen to
 * reload the list. The save tests type into the fields, click the save button and let pending work
 * settle before they read anything back. The other tests cover openings that are refused, either
 * silently or with a toast.
 */
#include "ui/quote_builder/dialogs/edit_so_header_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <atomic>

#include <gtest/gtest.h>

#include "db/connection.h"
#include "dialog_test_support.h"
#include "support/test_support.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::find_dialog;
using testing::OrderDialogTest;
using testing::settle;
using testing::store_session;
using testing::toast_texts;
using testing::wait_until;

class EditHeaderDialogTest : public OrderDialogTest {
protected:
    void SetUp() override {
        OrderDialogTest::SetUp();
        // The deposit figures agree with each other at the start: 3,000,000 has been paid against
        // 2,000,000 required, so deposit_paid stops at 2,000,000 and the status is paid. Raising
        // the requirement above 3,000,000 therefore has to change both derived columns.
        exec(
            "UPDATE company_settings SET bank_fee_tolerance_vnd = 20000;"
            "INSERT INTO sales_orders (id, so_code, customer_name, customer_po_no, status, deposit_required, "
            "  deposit_paid, deposit_status, paid_amount, note, total_amount) VALUES "
            "  (1, 'SO-001', 'Công ty Minh Long', 'PO-CU', 'confirmed', 2000000, 2000000, 'paid', 3000000, "
            "   'Ghi chú cũ\nDòng hai', 10000000);");
        // The stub returns an empty list, so the tests depend on the number of reloads and not on
        // list contents. It captures the fixture and must not be called after the fixture is gone.
        view->loaders.sales_orders = [this](const db::SharedDatabase&, UserRole, const std::string&) {
            ++list_loads;
            return Result<SoListLoad>(SoListLoad{});
        };
    }
    // Returns null when no dialog appeared, which is how the refusal tests recognise a refused
    // opening. Tests that expect a dialog must assert on the result before using it.
    QWidget* open_dialog() {
        open_edit_so_meta_dialog(*view, bundle(1));
        return find_dialog(kEditSoMetaDialogId);
    }
    // Atomic so that a loader call made on another thread can be counted while the test thread
    // reads the value.
    std::atomic<int> list_loads{0};
};

TEST_F(EditHeaderDialogTest, SavesTrimmedValuesAndDerivesTheDepositAgain) {
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Sửa thông tin Đơn hàng SO-001"));
    auto* po = d->findChild<QLineEdit*>("edit-so-po");
    auto* deposit = d->findChild<QLineEdit*>("edit-so-deposit");
    auto* note = d->findChild<QPlainTextEdit*>("edit-so-note");
    EXPECT_EQ(po->text(), QStringLiteral("PO-CU"));
    EXPECT_EQ(deposit->text(), QStringLiteral("2.000.000"));
    EXPECT_EQ(note->toPlainText(), QString::fromUtf8("Ghi chú cũ\nDòng hai")) << "a note keeps its lines";
    po->setText("  PO-KH-2026-088 ");
    // Typed with grouping dots and a currency suffix, so the save must parse it back to 5000000.
    deposit->setText("5.000.000 đ");
    note->setPlainText(" Giao buổi sáng \n");
    // Taken just before the click, so loads caused by opening the dialog don't count as the reload
    // after saving.
    const int loads_before = list_loads;
    d->findChild<QPushButton*>("edit-so-save")->click();
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kEditSoMetaDialogId); }));
    settle();
    // With 5,000,000 required and 3,000,000 paid, deposit_paid becomes 3,000,000. The missing
    // 2,000,000 is far beyond the 20,000 tolerance, so the status turns partial. paid_amount
    // itself must stay as it was. A NULL in one column would make the whole joined text NULL and
    // fail the comparison.
    EXPECT_EQ(text("SELECT customer_po_no || '|' || deposit_required || '|' || deposit_paid || '|' || deposit_status "
                   "|| '|' || paid_amount || '|' || note FROM sales_orders"),
              "PO-KH-2026-088|5000000|3000000|partial|3000000|Giao buổi sáng");
    EXPECT_GT(list_loads.load(), loads_before);
    EXPECT_EQ(toast_texts(view.get()), std::vector<std::string>{"Đã cập nhật thông tin đơn hàng SO-001."});
}

TEST_F(EditHeaderDialogTest, AnUnreadableDepositIsRefusedAndTheOldOneKept) {
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>("edit-so-deposit")->setText("abc");
    d->findChild<QPushButton*>("edit-so-save")->click();
    settle();
    // Comparing with the same pointer shows that the original dialog stayed open, not that a new
    // one replaced it.
    EXPECT_EQ(find_dialog(kEditSoMetaDialogId), d);
    EXPECT_TRUE(d->findChild<QLabel*>("edit-so-meta-dialog-error")->text().startsWith(
        QString::fromUtf8("Tiền cọc yêu cầu không hợp lệ")));
    EXPECT_EQ(text("SELECT deposit_required || '|' || deposit_paid || '|' || deposit_status FROM sales_orders"),
              "2000000|2000000|paid");
    EXPECT_TRUE(toast_texts(view.get()).empty());
}

TEST_F(EditHeaderDialogTest, RefusalsAfterOpeningWriteNothingAndKeepTheTypedValues) {
    struct Case {
        const char* name;
        // Runs between opening and saving, so the refusal has to come from a check made at save
        // time; the checks at opening have already passed.
        std::function<void()> after_opening;
        std::string error;
    };
    const Case cases[] = {
        {"cancelled meanwhile", [&] { exec("UPDATE sales_orders SET status = 'cancelled'"); },
         "Không thể chỉnh sửa đơn hàng đã hủy"},
        {"role without the right", [&] { set_quotes_view_role(*view, UserRole::Purchasing); },
         b2b::kRoleNotAllowedMessage},
        {"online without a signed-in user", [&] { store_session(true, false); },
         "Đang ở Chế độ Online nhưng chưa đăng nhập"},
    };
    for (const auto& c : cases) {
        // Each case leaves its own change behind, such as a cancelled order or a Purchasing role.
        // Status, session and role are reset here so that the next dialog can open.
        exec("UPDATE sales_orders SET status = 'confirmed'");
        store_session(false, false);
        set_quotes_view_role(*view, UserRole::Sales);
        settle();
        QWidget* d = open_dialog();
        ASSERT_NE(d, nullptr) << c.name;
        auto* po = d->findChild<QLineEdit*>("edit-so-po");
        po->setText("PO-MOI");
        c.after_opening();
        // Taken after the case's own change, so that the cancelling UPDATE isn't mistaken for a
        // write by the dialog.
        const std::string before = snapshot();
        d->findChild<QPushButton*>("edit-so-save")->click();
        settle();
        ASSERT_EQ(find_dialog(kEditSoMetaDialogId), d) << c.name;
        auto* error = d->findChild<QLabel*>("edit-so-meta-dialog-error");
        EXPECT_FALSE(error->isHidden()) << c.name;
        EXPECT_TRUE(error->text().toStdString().starts_with(c.error)) << c.name << ": " << error->text().toStdString();
        EXPECT_EQ(po->text(), QStringLiteral("PO-MOI")) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
        EXPECT_TRUE(toast_texts(view.get()).empty()) << c.name << ": no notification";
        // Closes the refused dialog, otherwise the next round's lookup could find this one.
        static_cast<QDialog*>(d)->reject();
        settle();
    }
    // Opened again: the stored values and no error.
    exec("UPDATE sales_orders SET status = 'confirmed'");
    set_quotes_view_role(*view, UserRole::Sales);
    QWidget* again = open_dialog();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->findChild<QLineEdit*>("edit-so-po")->text(), QStringLiteral("PO-CU"));
    EXPECT_TRUE(again->findChild<QLabel*>("edit-so-meta-dialog-error")->isHidden());
}

TEST_F(EditHeaderDialogTest, SilentOpeningRefusals) {
    set_quotes_view_role(*view, UserRole::Accountant);
    EXPECT_EQ(open_dialog(), nullptr);
    // A role that may edit is set before the order is cancelled, so the second refusal can only be
    // due to the status.
    set_quotes_view_role(*view, UserRole::Manager);
    exec("UPDATE sales_orders SET status = 'cancelled'");
    EXPECT_EQ(open_dialog(), nullptr);
    EXPECT_TRUE(toast_texts(view.get()).empty());
}

// On the Online file a Sales user's edit of an order already on the cloud
// would never reach it: the user is told before typing anything, and no
// dialog opens. Another role, or an order not yet sent, opens the dialog.
TEST_F(EditHeaderDialogTest, ASellerIsToldBeforeTypingThatTheCloudWillNotTakeTheEdit) {
    view->database = test::open_test_database(dir, db::kOnlineDatabaseFile, StorageMode::Online);
    struct Case {
        const char* name;
        UserRole role;
        std::optional<std::int64_t> cloud_id;
        bool opens;
    };
    const Case cases[] = {
        {"Sales, an order on the cloud", UserRole::Sales, 41, false},
        {"Sales, an order not yet sent", UserRole::Sales, std::nullopt, true},
        {"Manager, an order on the cloud", UserRole::Manager, 41, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_quotes_view_role(*view, c.role);
        settle();
        // Built by hand so that cloud_id can differ per case; the other three fields stay the
        // same.
        b2b::SalesOrderBundle b;
        b.order.id = 1;
        b.order.so_code = "SO-001";
        b.order.status = "confirmed";
        b.order.cloud_id = c.cloud_id;
        // The view is shared by the cases and earlier toasts may still be listed, so the check
        // compares counts instead of expecting an empty list.
        const std::size_t toasts_before = toast_texts(view.get()).size();
        // Every notice alive, wherever it is shown: while the dialog is open
        // the view's notices are judged from the dialog.
        auto notices_alive = [] {
            std::size_t n = 0;
            for (QWidget* w : QApplication::allWidgets())
                if (qobject_cast<ToastWidget*>(w)) ++n;
            return n;
        };
        const std::size_t alive_before = notices_alive();
        open_edit_so_meta_dialog(*view, b);
        settle();
        QWidget* d = find_dialog(kEditSoMetaDialogId);
        EXPECT_EQ(d != nullptr, c.opens);
        const auto toasts = toast_texts(view.get());
        if (c.opens) {
            EXPECT_EQ(notices_alive(), alive_before);
            // The cast gives null for a null d, so a dialog that failed to open is reported by the
            // check above without a crash here.
            if (auto* dialog = qobject_cast<QDialog*>(d)) {
                dialog->reject();
                settle();
            }
        } else {
            // Must be an ASSERT: it guarantees at least one toast before back() is called.
            ASSERT_EQ(toasts.size(), toasts_before + 1);
            EXPECT_EQ(toasts.back(), b2b::kSalesOrderEditStaysLocalMessage);
        }
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
