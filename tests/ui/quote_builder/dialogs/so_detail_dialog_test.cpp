/*
 * Drives the sales order detail dialog through its widgets, using one confirmed order and its
 * linked purchase, tickets and payment seeded in SetUp. A test sets the role or session, opens the
 * dialog, lets pending work finish with settle(), clicks, and then reads the result from labels,
 * toasts or SQL. Between them the tests cover what each role sees, background loading, recording a
 * receipt with and without the cloud, extending the reservation and handing over to the dispatch
 * request.
 */
#include "ui/quote_builder/dialogs/so_detail_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "cloud/rpc_hooks.h"
#include "dialog_test_support.h"
#include "ui/common/toast.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::find_dialog;
using testing::OrderDialogTest;
using testing::settle;
using testing::store_session;
using testing::toast_texts;
using testing::wait_until;

class SoDetailDialogTest : public OrderDialogTest {
protected:
    // The amounts here feed the figures expected below: a total of 10,000,000 with 2,000,000 paid
    // leaves 8,000,000 to collect, and a deposit of 5,000,000 with 2,000,000 paid leaves
    // 3,000,000. The payment row gets id 1, so a receipt recorded by a test starts at id 2.
    void SetUp() override {
        OrderDialogTest::SetUp();
        exec(
            "INSERT INTO customers (id, name) VALUES (1, 'Công ty Minh Long');"
            "INSERT INTO sales_orders (id, cloud_id, so_code, quote_id, quote_code, customer_id, customer_name, "
            "  status, deposit_required, deposit_paid, deposit_status, subtotal, total_amount, "
            "  reservation_expires_at) VALUES "
            "  (1, 55, 'SO-001', NULL, '', 1, 'Công ty Minh Long', 'confirmed', 5000000, 2000000, 'partial', "
            "   10000000, 10000000, '2025-03-17T03:00:00Z');"
            "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, reserved_qty, unit_price, "
            "  net_unit_price, estimated_cost_price, line_total) VALUES "
            "  (1, 1, 'BOM-1', 'Bơm', 2, 1, 5000000, 5000000, 3000000, 10000000);"
            "INSERT INTO purchase_orders (id, po_code, status, supplier_name, total_amount) VALUES "
            "  (1, 'PO-001', 'ordered', 'NCC Bình An', 6000000);"
            "INSERT INTO purchase_order_items (po_id, sales_order_item_id, item_name, ordered_qty) VALUES "
            "  (1, 1, 'Bơm', 1);"
            "INSERT INTO rma_tickets (id, rma_code, ticket_type, so_id, status) VALUES "
            "  (1, 'RMA-1', 'warranty', 1, 'open'), (2, 'RTV-1', 'rtv', 1, 'open');"
            "INSERT INTO payment_records (direction, ref_type, ref_id, amount, payment_date, method, status) "
            "  VALUES ('ar', 'so', 1, 2000000, '2025-03-01', 'bank_transfer', 'posted');");
        // Brings the order's paid amount into line with the posted receipt of 2,000,000. The
        // remainder label checked later depends on it.
        exec("UPDATE sales_orders SET paid_amount = 2000000");
    }
    // Returns without settling, so a caller can still observe the loading state. Use open_loaded()
    // when the linked documents are needed.
    QWidget* open_dialog() {
        open_so_detail_dialog(*view, bundle(1));
        return find_dialog(kSoDetailDialogId);
    }
    QWidget* open_loaded() {
        QWidget* d = open_dialog();
        // EXPECT rather than ASSERT, because ASSERT macros can only be used in functions returning
        // void. Callers therefore repeat the null check with ASSERT before they use the pointer.
        EXPECT_NE(d, nullptr);
        settle();
        return d;
    }
    // Tests that a child exists, not that it is visible: a hidden widget counts as present.
    static bool has(QWidget* d, const char* id) { return d->findChild<QWidget*>(QString::fromLatin1(id)) != nullptr; }
};

TEST_F(SoDetailDialogTest, WhatEachRoleSees) {
    struct Case {
        UserRole role;
        bool request_dispatch, create_dn, receipt, cost, open_po, receivables, rtv, edit;
    };
    // Admin and Manager share the same row. Sales alone gets the dispatch request, and has neither
    // costs nor supplier returns. Purchasing lacks the receipt and receivables controls, while
    // Accountant can neither create a delivery note nor edit the order.
    const Case cases[] = {
        {UserRole::Admin, false, true, true, true, true, true, true, true},
        {UserRole::Manager, false, true, true, true, true, true, true, true},
        {UserRole::Sales, true, false, false, false, false, true, false, true},
        {UserRole::Purchasing, false, true, false, true, true, false, true, false},
        {UserRole::Accountant, false, false, true, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        // The role is set before the dialog opens, so that the dialog is built for that role.
        set_quotes_view_role(*view, c.role);
        QWidget* d = open_loaded();
        ASSERT_NE(d, nullptr);
        const std::string name(user_role_label(c.role));
        EXPECT_EQ(has(d, "so-det-req-dispatch"), c.request_dispatch) << name;
        EXPECT_EQ(has(d, "so-det-create-dn"), c.create_dn) << name;
        EXPECT_EQ(has(d, "so-det-toggle-ar"), c.receipt) << name;
        EXPECT_EQ(has(d, "so-det-edit-meta"), c.edit) << name;
        EXPECT_EQ(has(d, "so-det-col-cost"), c.cost) << name << ": the cost column";
        EXPECT_EQ(has(d, "so-det-po-supplier-0"), c.cost) << name;
        EXPECT_EQ(has(d, "so-det-open-po-0"), c.open_po) << name;
        EXPECT_EQ(has(d, "so-det-jump-cust"), c.receivables) << name;
        // Two tickets are seeded: card 0 is the warranty ticket, which every role must see, and
        // card 1 is the supplier return. For Sales the second card has to be missing altogether.
        EXPECT_EQ(has(d, "so-det-rma-card-1"), c.rtv) << name << ": the supplier-return ticket";
        EXPECT_TRUE(has(d, "so-det-rma-card-0")) << name;
        // Closes this role's dialog before the next round, because find_dialog looks up by id and
        // could otherwise meet the old one.
        static_cast<QDialog*>(d)->reject();
        settle();
    }
}

TEST_F(SoDetailDialogTest, LinkedDocumentsLoadInTheBackground) {
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    // Must be read before settle(): afterwards the loading marker is gone and the cards have taken
    // its place.
    EXPECT_TRUE(has(d, "so-det-loading")) << "the first section says it is loading";
    EXPECT_FALSE(has(d, "so-det-pay-card-0"));
    settle();
    EXPECT_FALSE(has(d, "so-det-loading"));
    EXPECT_TRUE(has(d, "so-det-pay-card-0"));
    EXPECT_TRUE(has(d, "so-det-po-card-0"));
    auto* amount = d->findChild<QLabel*>("so-det-pay-amount-0");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->text(), QString::fromUtf8("+2.000.000 đ"));
    // 10,000,000 total less 2,000,000 paid.
    EXPECT_EQ(d->findChild<QLabel*>("so-det-remainder")->text(), QString::fromUtf8("8.000.000 đ"));
}

// A discount of nothing reads "0 đ": zero never carries a minus sign.
TEST_F(SoDetailDialogTest, TheDiscountLineSignsOnlyATakenAmount) {
    for (const auto& [discount, shown] : {std::pair{"0", "0 đ"}, std::pair{"250000", "-250.000 đ"}}) {
        // The discount is written before the dialog opens, so each round shows a fresh value. No
        // WHERE is needed, as the fixture holds a single order.
        exec(std::string("UPDATE sales_orders SET discount_amount = ") + discount);
        QWidget* d = open_loaded();
        ASSERT_NE(d, nullptr);
        auto* label = d->findChild<QLabel*>("so-det-discount");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(shown));
        d->close();
        settle();
    }
}

// Walks the receipt form from its prefilled values through two refused inputs to one posted
// receipt, reusing the same dialog throughout. The row count is checked after the refusals, after
// the success and after a late extra press.
TEST_F(SoDetailDialogTest, ReceiptStaysInTheDialogAndIsPostedOnce) {
    QWidget* d = open_loaded();
    ASSERT_NE(d, nullptr);
    d->findChild<QPushButton*>("so-det-toggle-ar")->click();
    settle();
    auto* amount = d->findChild<QLineEdit*>("so-ar-amount");
    ASSERT_NE(amount, nullptr);
    EXPECT_TRUE(d->findChild<QWidget*>("so-ar-form")->isVisible());
    // The prefill is the open part of the deposit, 5,000,000 - 2,000,000, and not the 8,000,000
    // still owed on the whole order.
    EXPECT_EQ(amount->text(), QStringLiteral("3.000.000")) << "the deposit remainder";
    EXPECT_EQ(d->findChild<QLineEdit*>("so-ar-ref")->text(), QStringLiteral("COC SO-001"));

    // Checks before any task.
    auto* submit = d->findChild<QPushButton*>("so-ar-submit-btn");
    amount->setText("0");
    submit->click();
    // There is no settle() between the press and this check, so the error has to appear during the
    // click itself.
    EXPECT_EQ(d->findChild<QLabel*>("so-detail-dialog-error")->text(), QString::fromUtf8("Số tiền thu phải lớn hơn 0."));
    amount->setText("3.000.000");
    // 31 February has the right shape but is no real date. The amount was made valid again first,
    // so the error can only come from the date.
    d->findChild<QLineEdit*>("so-ar-date")->setText("31/02/2025");
    submit->click();
    EXPECT_TRUE(d->findChild<QLabel*>("so-detail-dialog-error")->text().startsWith(QString::fromUtf8("Ngày thu: ")));
    // Still just the seeded payment: neither refused press wrote a row.
    EXPECT_EQ(text("SELECT count(*) FROM payment_records"), "1");

    d->findChild<QLineEdit*>("so-ar-date")->setText("07/03/2025");
    d->findChild<QPushButton*>("so-ar-m-cash")->click();
    submit->click();
    // The second press comes before settle(), while the first may still be in progress. It must
    // not produce a second receipt.
    submit->click();
    settle();
    ASSERT_EQ(find_dialog(kSoDetailDialogId), d) << "the detail stays open";
    // Skips the seeded row with id 1 and packs count, amount and method into one string, so a
    // duplicate would show as a leading 2.
    EXPECT_EQ(text("SELECT count(*) || ':' || amount || ':' || method FROM payment_records WHERE id > 1"),
              "1:3000000:cash");
    // The form is hidden rather than destroyed, which is why amount and submit can still be used
    // below.
    EXPECT_FALSE(d->findChild<QWidget*>("so-ar-form")->isVisible());
    EXPECT_TRUE(amount->text().isEmpty());
    EXPECT_TRUE(has(d, "so-det-pay-card-1")) << "the new receipt is listed";
    EXPECT_EQ(toast_texts(view.get()), std::vector<std::string>{"Đã ghi nhận thu 3.000.000 đ cho đơn hàng."});
    // A second press after the success finds the form closed and empty.
    submit->click();
    settle();
    EXPECT_EQ(text("SELECT count(*) FROM payment_records"), "2");
}

TEST_F(SoDetailDialogTest, ReceiptOnlineStoresTheCloudId) {
    // The mutex guards the list in case the stub runs on another thread. The stub captures the
    // shared pointer by value, so the log lives as long as any copy of the stub does.
    struct Log {
        std::mutex m;
        std::vector<cloud::RecordPaymentRpcPayload> calls;
    };
    auto log = std::make_shared<Log>();
    cloud::CloudRpcCalls calls;
    calls.record_payment = [log](const cloud::CloudSession&, const cloud::RecordPaymentRpcPayload& p) {
        std::lock_guard lock(log->m);
        log->calls.push_back(p);
        // The reply carries two different ids, 3 and 900, so that the check on the stored row can
        // tell which one was kept.
        return cloud::CloudRpcResult(std::optional<nlohmann::json>(nlohmann::json{{"id", 3}, {"payment_id", 900}}));
    };
    cloud::set_cloud_rpc_calls(calls);
    store_session(true, true);
    QWidget* d = open_loaded();
    ASSERT_NE(d, nullptr);
    d->findChild<QPushButton*>("so-det-toggle-ar")->click();
    settle();
    // Submitted with the form untouched, so the amount sent is the prefilled 3,000,000.
    d->findChild<QPushButton*>("so-ar-submit-btn")->click();
    settle();
    ASSERT_EQ(log->calls.size(), 1u);
    // The cloud is given the order's cloud id 55, not its local id 1.
    EXPECT_EQ(log->calls[0].ref_id, 55);
    EXPECT_EQ(log->calls[0].amount, 3'000'000);
    // The payload and the local row must share one event id, so both describe the same receipt.
    EXPECT_EQ(log->calls[0].event_id, text("SELECT event_id FROM payment_records WHERE id = 2"));
    // The row keeps payment_id 900 from the reply, not id 3, and is marked as synced.
    EXPECT_EQ(text("SELECT cloud_id || ':' || synced FROM payment_records WHERE id = 2"), "900:1");
}

TEST_F(SoDetailDialogTest, ReceiptWithoutACloudCall) {
    auto calls_made = std::make_shared<std::atomic<int>>(0);
    cloud::CloudRpcCalls calls;
    calls.record_payment = [calls_made](const cloud::CloudSession&, const cloud::RecordPaymentRpcPayload&) {
        ++*calls_made;
        return cloud::CloudRpcResult(std::optional<nlohmann::json>());
    };
    cloud::set_cloud_rpc_calls(calls);
    struct Case {
        const char* name;
        bool online, signed_in, cloud_id;
        bool recorded;
    };
    // Offline, the receipt is stored locally even though the order has a cloud id. Online, an
    // order without a cloud id is also stored locally. Online without a signed-in user, the
    // receipt is refused with an error and nothing is written.
    const Case cases[] = {
        {"offline", false, false, true, true},
        {"online, order unknown to the cloud", true, true, false, true},
        {"online without a signed-in user", true, false, true, false},
    };
    for (const auto& c : cases) {
        store_session(c.online, c.signed_in);
        exec(c.cloud_id ? "UPDATE sales_orders SET cloud_id = 55" : "UPDATE sales_orders SET cloud_id = NULL");
        // Counted afresh in each round because receipts pile up across cases: 1 becomes 2, 2
        // becomes 3, and the refused case stays at 3.
        const std::string count_before = text("SELECT count(*) FROM payment_records");
        QWidget* d = open_loaded();
        ASSERT_NE(d, nullptr) << c.name;
        d->findChild<QPushButton*>("so-det-toggle-ar")->click();
        settle();
        d->findChild<QLineEdit*>("so-ar-amount")->setText("1000");
        d->findChild<QPushButton*>("so-ar-submit-btn")->click();
        settle();
        const int after = std::stoi(text("SELECT count(*) FROM payment_records"));
        EXPECT_EQ(after, std::stoi(count_before) + (c.recorded ? 1 : 0)) << c.name;
        if (!c.recorded) {
            EXPECT_TRUE(d->findChild<QLabel*>("so-detail-dialog-error")->text().startsWith(
                QString::fromUtf8("Đang ở Chế độ Online nhưng chưa đăng nhập")))
                << c.name;
        }
        static_cast<QDialog*>(d)->reject();
        settle();
    }
    // Read after the loop, so it covers all three cases: whether recorded or refused, none may
    // reach the cloud.
    EXPECT_EQ(calls_made->load(), 0);
}

TEST_F(SoDetailDialogTest, ExtensionAddsSeventyTwoHoursToTheLaterEnd) {
    QWidget* d = open_loaded();
    ASSERT_NE(d, nullptr);
    d->findChild<QPushButton*>("so-det-extend-72h")->click();
    settle();
    // The stored end of 17 March 03:00 UTC plus 72 hours is 20 March 03:00 UTC. The toast shows
    // the same instant at +07:00, hence 10:00.
    EXPECT_EQ(text("SELECT reservation_expires_at FROM sales_orders"), "2025-03-20T03:00:00Z");
    EXPECT_EQ(toast_texts(view.get()),
              std::vector<std::string>{"Đã gia hạn giữ kho +72h cho SO-001 đến 20/03/2025 10:00 (+07:00)."});
    EXPECT_EQ(find_dialog(kSoDetailDialogId), d);
}

TEST_F(SoDetailDialogTest, RequestDispatchClosesTheDetailAndOpensTheRequest) {
    // Sales is the role that has this button, as the role table above shows.
    set_quotes_view_role(*view, UserRole::Sales);
    QWidget* d = open_loaded();
    ASSERT_NE(d, nullptr);
    d->findChild<QPushButton*>("so-det-req-dispatch")->click();
    settle();
    // After this point d must not be used, since its dialog has closed in favour of the request
    // dialog.
    EXPECT_EQ(find_dialog(kSoDetailDialogId), nullptr);
    EXPECT_NE(find_dialog("req-dn-dialog"), nullptr);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
