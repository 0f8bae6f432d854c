/*
 * Checks the sums of money received on sales orders, paid on purchase orders and owed by a
 * customer against totals worked out by hand. Each test inserts orders, vouchers, allocations,
 * deliveries or credit notes, then reads the result through a fixture helper that locks the shared
 * database for that one call. Inserts and reads alternate, so a later expectation in a test builds
 * on the rows placed before it.
 */
#include "db/b2b_ops/paid_amounts.h"

#include <gtest/gtest.h>

#include "b2b_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::PaymentRow;

class PaidAmounts : public B2bTest {
protected:
    // A failed query is reported by EXPECT_TRUE, which does not stop the test. The -1 returned
    // then differs from the amounts the tests expect, so the caller's comparison fails as well.
    // The error message is only read on failure, when the result really holds an error.
    std::int64_t so_paid(std::int64_t so_id) {
        auto db = db::lock_database(shared);
        auto v = sum_so_ar_receipts(**db, so_id);
        EXPECT_TRUE(v) << v.error().message;
        return v.value_or(-1);
    }
    std::int64_t po_paid(std::int64_t po_id) {
        auto db = db::lock_database(shared);
        auto v = sum_po_ap_payments(**db, po_id);
        EXPECT_TRUE(v) << v.error().message;
        return v.value_or(-1);
    }
    // Unlike the two sums above, a balance can be negative, so -1 alone would not prove an error
    // here; the EXPECT_TRUE is what tells the two apart.
    std::int64_t balance(std::int64_t customer_id) {
        auto db = db::lock_database(shared);
        auto v = compute_customer_ar_balance(**db, customer_id);
        EXPECT_TRUE(v) << v.error().message;
        return v.value_or(-1);
    }
    // A delivered note of `qty` units of `line` on `so`.
    void add_delivery(std::int64_t so, std::int64_t line, std::optional<std::int64_t> customer,
                      double qty, const std::string& status = "delivered") {
        // Static, so the number keeps rising across calls and tests in one run and no two notes
        // share a dn_code.
        static int n = 0;
        // The returned id ties the item row below to this note, so the note has to be inserted
        // first.
        std::int64_t dn = insert(
            "INSERT INTO delivery_notes (dn_code, so_id, customer_id, status) VALUES (?1, ?2, ?3, ?4)",
            "DN-T-" + std::to_string(++n), so, customer, status);
        insert("INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty) "
               "VALUES (?1, ?2, 'x', ?3)",
               dn, line, qty);
    }
};

TEST_F(PaidAmounts, AllocationsPayTheirOrdersAndNothingThroughTheOwnReference) {
    std::int64_t a = add_order(OrderRow{.so_code = "SO-A"});
    std::int64_t b = add_order(OrderRow{.so_code = "SO-B"});
    // The voucher names order a for its full 100000 but is split by allocations. Order a must show
    // 60000, not 100000 or 160000: once allocations exist, the voucher's own reference adds
    // nothing.
    std::int64_t multi = add_payment(PaymentRow{.ref_type = "so", .ref_id = a, .amount = 100000});
    add_allocation(multi, "so", a, 60000);
    add_allocation(multi, "so", b, 40000);
    EXPECT_EQ(so_paid(a), 60000);
    EXPECT_EQ(so_paid(b), 40000);
    // Without allocations a receipt pays the order it names.
    add_payment(PaymentRow{.ref_id = b, .amount = 5000});
    EXPECT_EQ(so_paid(b), 45000);
}

TEST_F(PaidAmounts, OnlyLiveMoneyMovingVouchersCount) {
    struct Case {
        const char* name;
        const char* method;
        const char* status;
        bool counts;
    };
    // The same method and status go on every voucher of a case, so a case counts in full or not at
    // all. Status and method are matched regardless of capitals, status also regardless of
    // surrounding blanks, and a blank status counts as live.
    const Case cases[] = {
        {"posted transfer", "bank_transfer", "posted", true},
        {"cash", "cash", "posted", true},
        {"voided", "bank_transfer", "voided", false},
        {"voided with blanks", "cash", " Voided ", false},
        {"offset", "offset", "posted", false},
        {"offset in capitals", "OFFSET", "posted", false},
        {"credit-note offset", "cn_offset", "posted", false},
        {"blank status", "cash", "", true},
    };
    for (const auto& c : cases) {
        // Each case starts without the vouchers and orders of the one before, so its totals stand
        // alone.
        exec("DELETE FROM payment_records; DELETE FROM sales_orders; DELETE FROM purchase_orders;");
        std::int64_t so = add_order(OrderRow{});
        std::int64_t po = insert("INSERT INTO purchase_orders (po_code) VALUES ('PO-1')");
        std::int64_t direct = add_payment(
            PaymentRow{.ref_id = so, .amount = 1000, .method = c.method, .status = c.status});
        (void)direct;
        // No order is named on this voucher, so its 500 can reach the order only through the
        // allocation. A counting case therefore gives 1000 + 500 = 1500.
        std::int64_t alloc = add_payment(PaymentRow{
            .ref_type = "multi", .amount = 500, .method = c.method, .status = c.status});
        add_allocation(alloc, "so", so, 500);
        add_payment(PaymentRow{.direction = "ap", .ref_type = "po", .ref_id = po, .amount = 700,
                               .method = c.method, .status = c.status});
        EXPECT_EQ(so_paid(so), c.counts ? 1500 : 0) << c.name;
        EXPECT_EQ(po_paid(po), c.counts ? 700 : 0) << c.name;
    }
}

TEST_F(PaidAmounts, RefundsLowerTheReceivedAmountButNeverBelowZero) {
    std::int64_t so = add_order(OrderRow{});
    add_payment(PaymentRow{.ref_id = so, .amount = 20000});
    add_payment(PaymentRow{.direction = "ar_refund", .ref_id = so, .amount = 15000});
    EXPECT_EQ(so_paid(so), 5000);
    // Refunds now total 30000 against 20000 received; the sum stops at 0 instead of giving -10000.
    add_payment(PaymentRow{.direction = "ar_refund", .ref_id = so, .amount = 15000});
    EXPECT_EQ(so_paid(so), 0);
    // An id with no order behind it gives 0, not an error.
    EXPECT_EQ(so_paid(424242), 0);
}

TEST_F(PaidAmounts, PurchaseOrderPaymentsThroughAllocationsOrTheirReference) {
    std::int64_t p1 = insert("INSERT INTO purchase_orders (po_code) VALUES ('PO-1')");
    std::int64_t p2 = insert("INSERT INTO purchase_orders (po_code) VALUES ('PO-2')");
    std::int64_t v = add_payment(PaymentRow{.direction = "ap", .ref_type = "multi", .amount = 900});
    add_allocation(v, "po", p1, 600);
    add_allocation(v, "po", p2, 300);
    add_payment(PaymentRow{.direction = "ap", .ref_type = "po", .ref_id = p2, .amount = 50});
    // A receipt naming the same id is not a supplier payment.
    add_payment(PaymentRow{.direction = "ar", .ref_type = "po", .ref_id = p2, .amount = 7});
    EXPECT_EQ(po_paid(p1), 600);
    // 300 from the allocation plus 50 from the voucher that names the order directly.
    EXPECT_EQ(po_paid(p2), 350);
}

TEST_F(PaidAmounts, CustomerBalanceIsDeliveredValueLessMoneyAndCreditNotes) {
    std::int64_t c = add_customer("Khách A");
    std::int64_t so = add_order(OrderRow{.customer_id = c, .subtotal = 1000000, .total_amount = 1100000});
    std::int64_t line = add_line(so, LineRow{.ordered_qty = 10, .unit_price = 100000,
                                             .net_unit_price = 100000, .vat_percent = 10,
                                             .line_total = 1000000});
    add_delivery(so, line, c, 10);                      // 1 100 000 with VAT
    add_delivery(so, line, c, 3, "cancelled");          // cancelled notes do not count
    add_delivery(so, line, c, 3, "pending_dispatch");   // nor requests not yet dispatched
    EXPECT_EQ(balance(c), 1100000);

    add_payment(PaymentRow{.ref_id = so, .partner_id = c, .amount = 1500000});
    add_payment(PaymentRow{.ref_id = so, .partner_id = c, .amount = 999, .method = "offset"});
    add_payment(PaymentRow{.ref_id = so, .partner_id = c, .amount = 999, .status = "voided"});
    // 1100000 - 1500000 = -400000: an overpaying customer is in credit, so the balance is not held
    // at zero as an order's received amount is. The offset and voided vouchers of 999 leave it
    // unchanged.
    EXPECT_EQ(balance(c), -400000);
    // A refund brings it back, paid in cash or otherwise.
    add_payment(PaymentRow{.direction = "ar_refund", .ref_id = so, .partner_id = c, .amount = 400000,
                           .method = "cash"});
    EXPECT_EQ(balance(c), 0);
    add_credit_note(so, c, 100000);
    add_credit_note(so, c, 55555, "sales_return_defective", "cancelled");
    add_credit_note(so, c, 77777, "warranty_repair");
    // Only the first credit note lowers the balance, from 0 to -100000. The cancelled one and the
    // warranty repair are passed over.
    EXPECT_EQ(balance(c), -100000);
}

TEST_F(PaidAmounts, DeliveriesOfFullyDiscountedOrCancelledOrdersAddNothing) {
    std::int64_t c = add_customer("Khách A");
    // The discount equals the subtotal, so the 500000 on the line is worth nothing once the
    // order's discount is spread over it.
    std::int64_t free_order =
        add_order(OrderRow{.so_code = "SO-FREE", .customer_id = c, .subtotal = 500000,
                           .discount_amount = 500000});
    std::int64_t l1 = add_line(free_order, LineRow{.ordered_qty = 5, .net_unit_price = 100000,
                                                   .line_total = 500000});
    add_delivery(free_order, l1, c, 5);
    std::int64_t cancelled =
        add_order(OrderRow{.so_code = "SO-CANCEL", .customer_id = c, .status = "cancelled"});
    std::int64_t l2 = add_line(cancelled, LineRow{.ordered_qty = 1, .net_unit_price = 100000});
    // The note itself is delivered; it is the cancelled order that keeps its value out.
    add_delivery(cancelled, l2, c, 1);
    EXPECT_EQ(balance(c), 0);
    // Part of a line: its share of the line total, then VAT rounded.
    std::int64_t so = add_order(OrderRow{.so_code = "SO-PART", .customer_id = c, .subtotal = 1000});
    std::int64_t l3 = add_line(so, LineRow{.ordered_qty = 3, .vat_percent = 8, .line_total = 1000});
    add_delivery(so, l3, c, 1);
    // One unit of three is 1000 / 3, rounded to 333, and 8 percent of that is 26.64, rounded to
    // 27. The two earlier orders belong to the same customer and still add nothing.
    EXPECT_EQ(balance(c), 333 + 27);
}

}  // namespace
}  // namespace zarem::b2b
