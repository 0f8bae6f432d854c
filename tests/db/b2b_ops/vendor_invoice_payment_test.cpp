/*
 * Checks that one call saves a purchase order's vendor invoice fields together with a payment
 * against it, and that a refusal leaves both untouched. The tests create orders through the
 * fixture, call save_vendor_invoice_and_ap_payment, and read the order back as a single string to
 * compare the invoice number, due date and paid amount at once.
 */
#include "db/b2b_ops/vendor_invoice_payment.h"

#include <gtest/gtest.h>

#include "finance_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::FinanceTest;
using test_support::kAccountant;
using test_support::kPurchasing;
using test_support::PurchaseOrderRow;

class VendorInvoicePayment : public FinanceTest {
protected:
    // The counter gives each order a different code within a test. The total is what limits how
    // much may be paid.
    std::int64_t po(std::int64_t total, const std::string& status = "ordered") {
        PurchaseOrderRow o;
        o.po_code = "PO-AP-" + std::to_string(++n_);
        o.status = status;
        o.total_amount = total;
        return add_po(o);
    }
    // In SQL, joining with || gives NULL as soon as one part is NULL, so this relies on cleared
    // fields being stored as empty text.
    std::string invoice_of(std::int64_t id) {
        return query_string("SELECT vendor_invoice_no || '|' || ap_due_date || '|' || ap_paid_amount "
                            "FROM purchase_orders WHERE id = ?1",
                            id);
    }
    // A valid request by default. The invoice number, bank reference and note carry outer spaces
    // on purpose, so that the tests can see them trimmed.
    VendorInvoiceApPaymentInput input(std::int64_t id, std::int64_t amount) {
        VendorInvoiceApPaymentInput in;
        in.po_id = id;
        in.vendor_invoice_no = " 1C26TAA-0001234 ";
        in.ap_due_date = "2026-04-30";
        in.amount = amount;
        in.payment_date = "2026-03-05";
        in.method = "cash";
        in.bank_ref = " UNC-1 ";
        in.note = " đợt 1 ";
        return in;
    }
    int n_ = 0;
};

TEST_F(VendorInvoicePayment, InvoiceAndPaymentCommitTogether) {
    const std::int64_t id = po(1'000'000);
    auto saved = save_vendor_invoice_and_ap_payment(shared, kAccountant, input(id, 400'000));
    ASSERT_TRUE(saved) << saved.error().message;
    // The result holds an optional payment, hence two checks before the double dereference: the
    // call succeeded, and a payment was recorded.
    ASSERT_TRUE(saved->has_value());
    const PaymentRecord& p = **saved;
    EXPECT_EQ(p.direction, "ap");
    EXPECT_EQ(p.ref_type, "po");
    EXPECT_EQ(p.ref_id, id);
    EXPECT_EQ(p.amount, 400'000);
    EXPECT_EQ(p.payment_date, "2026-03-05");
    EXPECT_EQ(p.method, "cash");
    EXPECT_EQ(p.bank_ref, "UNC-1");
    EXPECT_EQ(p.note, "đợt 1");
    EXPECT_EQ(p.confirmed_by, "Kế toán");
    // The paid amount on the order moves with the payment record: 400 000 of 1 000 000.
    EXPECT_EQ(invoice_of(id), "1C26TAA-0001234|2026-04-30|400000");

    // Only the invoice fields; blank ones clear what was stored.
    VendorInvoiceApPaymentInput blank;
    blank.po_id = id;
    auto cleared = save_vendor_invoice_and_ap_payment(shared, kAccountant, blank);
    ASSERT_TRUE(cleared) << cleared.error().message;
    // No amount was given, so the call succeeds without a payment, and the 400 000 already paid
    // stays while the invoice fields are emptied.
    EXPECT_FALSE(cleared->has_value());
    EXPECT_EQ(invoice_of(id), "||400000");
}

TEST_F(VendorInvoicePayment, ARefusedPaymentLeavesTheInvoiceFieldsAsTheyWere) {
    const std::int64_t open = po(1'000'000);
    const std::int64_t draft = po(1'000'000, "draft");
    // There is no WHERE clause, so both orders get the old values that each refusal must leave in
    // place.
    exec("UPDATE purchase_orders SET vendor_invoice_no = 'HD-OLD', ap_due_date = '2026-01-01'");
    struct Case {
        const char* name;
        VendorInvoiceApPaymentInput in;
        Actor actor;
        std::string message_start;
    };
    // Takes the input by value, changes the copy and returns it, so each case differs from a valid
    // request in one field.
    auto with = [&](VendorInvoiceApPaymentInput in, auto change) {
        change(in);
        return in;
    };
    // The first case is one unit above the total of 1 000 000, right at the limit. The due date
    // 2026-02-31 has the right form but no such day exists, so a check of the form alone would let
    // it through.
    const std::vector<Case> cases = {
        {"above what the order still owes", input(open, 1'000'001), kAccountant,
         "Số tiền chi (1.000.001 đ) vượt quá công nợ còn lại"},
        {"a draft order takes no payment", input(draft, 1), kAccountant,
         "Không thể ghi nhận thanh toán AP cho đơn mua hàng"},
        {"a bad payment date", with(input(open, 1), [](auto& in) { in.payment_date = "31/02/2026"; }),
         kAccountant, "Ngày chứng từ không hợp lệ"},
        {"a bad due date", with(input(open, 1), [](auto& in) { in.ap_due_date = "2026-02-31"; }), kAccountant,
         "Hạn thanh toán AP không hợp lệ"},
        {"purchasing may not pay", input(open, 1), kPurchasing, "Chỉ Admin, Quản lý"},
        {"a missing order", input(999, 1), kAccountant, "Không tìm thấy đơn mua hàng (PO ID #999)"},
    };
    for (const Case& c : cases) {
        auto r = save_vendor_invoice_and_ap_payment(shared, c.actor, c.in);
        ASSERT_FALSE(r) << c.name;
        // rfind with position 0 can match just at the start, so this tests a prefix; the rest of
        // the message is left free.
        EXPECT_EQ(r.error().message.rfind(c.message_start, 0), 0u) << c.name << ": " << r.error().message;
        // The inputs carry a new invoice number and due date, so an invoice saved before the
        // payment was refused would show here. Both orders are read after each case.
        EXPECT_EQ(invoice_of(open), "HD-OLD|2026-01-01|0") << c.name;
        EXPECT_EQ(invoice_of(draft), "HD-OLD|2026-01-01|0") << c.name;
        EXPECT_EQ(query_int("SELECT COUNT(*) FROM payment_records"), 0) << c.name;
    }
}

}  // namespace
}  // namespace zarem::b2b
