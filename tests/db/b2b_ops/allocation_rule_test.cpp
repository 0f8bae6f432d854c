/*
 * Puts one question, whether an amount of a voucher may be allocated to an order, to a table of
 * cases that share one set of rows. The fixture's helpers insert the partners, orders and
 * vouchers, and the ids they return are what the cases refer to. The database is then locked once
 * and allocation_fits_voucher is called for each case in turn. No case adds its allocation to the
 * table, so each expected answer is worked out from the same starting rows.
 */
#include "db/b2b_ops/allocation_rule.h"

#include <gtest/gtest.h>

#include "b2b_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::OrderRow;
using test_support::PaymentRow;

class AllocationRule : public B2bTest {};

TEST_F(AllocationRule, AnAllocationFitsItsVoucherSidePartnerAndAmount) {
    const std::int64_t customer = add_customer("Công ty Hòa Bình");
    const std::int64_t stranger = add_customer("Công ty Sao Mai");
    const std::int64_t supplier = add_supplier("NCC Đông Á");
    const std::int64_t other_supplier = add_supplier("NCC Tây Nam");
    const std::int64_t own = add_order(OrderRow{.so_code = "SO-1", .customer_id = customer});
    // This order names no customer, yet it fits a receipt that names one. The cases about amounts
    // use it so that the partner does not decide them.
    const std::int64_t loose = add_order(OrderRow{.so_code = "SO-2"});
    const std::int64_t foreign = add_order(OrderRow{.so_code = "SO-3", .customer_id = stranger});
    const std::int64_t po = insert("INSERT INTO purchase_orders (po_code, supplier_id) VALUES ('PO-1', ?1)", supplier);
    const std::int64_t other_po =
        insert("INSERT INTO purchase_orders (po_code, supplier_id) VALUES ('PO-2', ?1)", other_supplier);
    const std::int64_t receipt = add_payment(PaymentRow{.ref_type = "multi", .partner_id = customer, .amount = 1000});
    // With no partner on the voucher there is nothing for the order's customer to conflict with,
    // so SO-3 fits here although the receipt naming another customer refuses it.
    const std::int64_t open_receipt = add_payment(PaymentRow{.ref_type = "multi", .amount = 1000});
    const std::int64_t payment =
        add_payment(PaymentRow{.direction = "ap", .ref_type = "multi", .partner_id = supplier, .amount = 500});
    // Customer and amount would both suit SO-1, so the refusal expected for this voucher cannot
    // come from either of them.
    const std::int64_t refund =
        add_payment(PaymentRow{.direction = "ar_refund", .ref_type = "customer", .partner_id = customer, .amount = 1000});
    const std::int64_t expense = add_payment(PaymentRow{.direction = "expense", .ref_type = "expense", .amount = 1000});
    // 600 of the receipt are on SO-1 already; a negative row makes no room.
    exec("INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES (" +
         std::to_string(receipt) + ", 'so', " + std::to_string(own) + ", 600), (" + std::to_string(receipt) +
         ", 'so', " + std::to_string(foreign) + ", -900)");

    struct Case {
        const char* name;
        std::int64_t payment;
        const char* type;
        std::int64_t order;
        std::int64_t amount;
        bool fits;
    };
    // The receipt is 1000 with 600 on SO-1, so SO-2 may take 400 but not 401. If the -900 row
    // counted, the room would be 1300 and 401 would pass. For SO-1 its own 600 is set aside first,
    // since the new amount replaces it, and the limit is the full 1000.
    const Case cases[] = {
        {"the rest of the receipt", receipt, "so", loose, 400, true},
        {"one đồng past it", receipt, "so", loose, 401, false},
        {"replacing the order's own allocation", receipt, "so", own, 1000, true},
        {"replacing it with more than the receipt", receipt, "so", own, 1001, false},
        {"a type in another case and with blanks", receipt, " SO ", loose, 400, true},
        {"zero moves no money", receipt, "so", loose, 0, true},
        {"a negative amount", receipt, "so", loose, -1, false},
        {"another customer's order", open_receipt, "so", foreign, 1, true},
        {"another customer's order, the receipt naming its own", receipt, "so", foreign, 1, false},
        {"a purchase order on a receipt", receipt, "po", po, 1, false},
        {"the supplier's purchase order", payment, "po", po, 500, true},
        {"another supplier's purchase order", payment, "po", other_po, 1, false},
        {"a sales order on a supplier payment", payment, "so", loose, 1, false},
        {"a refund", refund, "so", own, 1, false},
        {"an expense", expense, "so", loose, 1, false},
        {"a voucher that is not here", 999, "so", loose, 1, false},
    };
    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    for (const Case& c : cases) {
        auto fits = allocation_fits_voucher(**db, c.payment, c.type, c.order, c.amount);
        // The outer result says whether the question could be answered, the inner value what the
        // answer is. A refusal is an answer and not an error, even for voucher 999, which does not
        // exist.
        ASSERT_TRUE(fits) << c.name << ": " << fits.error().message;
        EXPECT_EQ(*fits, c.fits) << c.name;
    }
}

}  // namespace
}  // namespace zarem::b2b
