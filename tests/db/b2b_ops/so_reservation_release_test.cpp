/*
 * Runs cancelling an order, releasing its reservation and dropping a stale conversion against a
 * test database, and checks where the held stock goes. Each test seeds orders, lines and catalog
 * items through the fixture, calls one operation with the shared database and an actor, and reads
 * the rows back with plain SQL. A reserved quantity is kept twice, on the order line and on the
 * catalog item, so stock given back or handed to a waiting order has to show in both. Tests of
 * refusals compare snapshot() before and after the call, which works only when all seeding is done
 * before the first snapshot.
 */
#include "db/b2b_ops/so_reservation_release.h"
#include "db/b2b_ops/quote_conversion.h"

#include <gtest/gtest.h>

#include "b2b_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAccountant;
using test_support::kAdmin;
using test_support::kManager;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::PaymentRow;

class SoRelease : public B2bTest {
protected:
    // The column name is spliced into the statement because SQL can bind values but not names, so
    // pass only literals from the tests. The cast to text lets one helper read numbers and text
    // alike.
    std::string order_text(std::int64_t so, const char* column) {
        return query_string(std::string("SELECT CAST(") + column + " AS TEXT) FROM sales_orders WHERE id = ?1", so);
    }
    // std::stod throws on text that is no number, so an unreadable quantity fails the test instead
    // of passing for 0.
    double line_reserved(std::int64_t line) {
        return std::stod(query_string("SELECT CAST(reserved_qty AS TEXT) FROM sales_order_items WHERE id = ?1", line));
    }
    double item_reserved(std::int64_t item) {
        return std::stod(query_string("SELECT CAST(reserved_qty AS TEXT) FROM catalog_items WHERE id = ?1", item));
    }
    // The deposit status follows from the amount: 0 gives "not_required", 1000000 gives "unpaid".
    // The creation time matters to tests with waiting orders, where it helps decide who is served
    // first. Every order starts with an expiry time, so a test can see it being cleared.
    std::int64_t order(const std::string& code, const std::string& created_at = "2025-03-01 09:00:00",
                       std::int64_t deposit_required = 0) {
        OrderRow o;
        o.so_code = code;
        o.created_at = created_at;
        o.deposit_required = deposit_required;
        o.deposit_status = deposit_required > 0 ? "unpaid" : "not_required";
        o.reservation_expires_at = "2025-03-04T09:00:00Z";
        return add_order(o);
    }
};

TEST_F(SoRelease, CancelRefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::int64_t receipt;
        std::int64_t refund;
        // Money noted on the order itself, apart from the payment records that receipt and refund
        // create.
        std::int64_t paid_amount;
        const char* note_status;  // an existing delivery note's status, "" for none
        double delivered;
        const char* expected;  // "" when the cancel goes ahead
    };
    // Refunds count against receipts: 500000 - 500000 leaves 0 and the cancel goes ahead. With a
    // receipt of 100000 and a paid amount of 700000 the larger figure blocks and is the one
    // quoted. A delivered quantity of 0.5 blocks by itself, which is why that message speaks of 0
    // delivery notes.
    const Case cases[] = {
        {"net receipt", 500000, 0, 0, "", 0, "vì đã ghi nhận thanh toán/đặt cọc (500.000 đ)"},
        {"paid amount larger", 100000, 0, 700000, "", 0, "(700.000 đ)"},
        {"fully refunded receipt", 500000, 500000, 0, "", 0, ""},
        {"active delivery note", 0, 0, 0, "draft", 0, "vì đang có 1 phiếu xuất kho hiệu lực"},
        {"cancelled delivery note", 0, 0, 0, "cancelled", 0, ""},
        {"delivered without a note", 0, 0, 0, "", 0.5, "vì đang có 0 phiếu xuất kho hiệu lực"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::int64_t so = order("SO-C" + std::to_string(++n));
        // order() takes no paid amount, so it is set afterwards, still ahead of the snapshot.
        exec(("UPDATE sales_orders SET paid_amount = " + std::to_string(c.paid_amount) +
              " WHERE id = " + std::to_string(so)).c_str());
        add_line(so, LineRow{.ordered_qty = 2, .delivered_qty = c.delivered});
        // A zero writes no payment row at all, so those cases run without any record rather than
        // with one of amount 0.
        if (c.receipt) add_payment(PaymentRow{.ref_id = so, .amount = c.receipt});
        if (c.refund) add_payment(PaymentRow{.direction = "ar_refund", .ref_id = so, .amount = c.refund});
        if (*c.note_status)
            insert("INSERT INTO delivery_notes (dn_code, so_id, status) VALUES (?1, ?2, ?3)",
                   "DN-" + std::to_string(n), so, std::string(c.note_status));
        // Taken anew for each case, because every round adds an order and the cancels that succeed
        // change the data.
        const std::string before = snapshot();
        // The Admin and a real reason are used throughout, so that only the money or the delivery
        // of the case can cause a refusal.
        Status r = cancel_sales_order(shared, kAdmin, so, "Khách đổi ý");
        if (std::string(c.expected).empty()) {
            EXPECT_TRUE(r) << c.name << ": " << r.error().message;
            EXPECT_EQ(order_text(so, "status"), "cancelled") << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_NE(r.error().message.find(c.expected), std::string::npos) << c.name << ": " << r.error().message;
            EXPECT_EQ(snapshot(), before) << c.name;
        }
    }
}

// The three refusals share one snapshot. The loop at the end runs after it has been compared, and
// gives each role an order of its own, since an order can be cancelled only once.
TEST_F(SoRelease, CancelChecksRoleAndReasonFirst) {
    const std::int64_t so = order("SO-R");
    const std::string before = snapshot();
    auto refused = cancel_sales_order(shared, kAccountant, so, "lý do");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kCancelSoNotAllowedMessage);
    // Sales may cancel, as the loop below shows, so this refusal can come only from the reason:
    // blanks count as none.
    auto blank = cancel_sales_order(shared, kSales, so, "   ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message, kCancelReasonRequiredMessage);
    auto missing = cancel_sales_order(shared, kAdmin, 9999, "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Không tìm thấy đơn hàng (SO ID #9999)");
    EXPECT_EQ(snapshot(), before);
    for (const Actor* a : {&kSales, &kManager, &kPurchasing}) {
        const std::int64_t other = order("SO-R-" + a->user_id);
        EXPECT_TRUE(cancel_sales_order(shared, *a, other, "ok")) << a->user_id;
    }
}

TEST_F(SoRelease, CancelGivesStockBackOnceAndServesOtherOrders) {
    // 5 in stock and 4 reserved, on purpose one less than the 3 + 2 that the order's lines hold,
    // to reach the floor at zero.
    const std::int64_t item = add_catalog_item("CB-01", "Cảm biến", 5, 4);
    const std::int64_t so = order("SO-1");
    exec(("UPDATE sales_orders SET note = '  Giao sáng  ' WHERE id = " + std::to_string(so)).c_str());
    const std::int64_t a = add_line(so, LineRow{.catalog_item_id = item, .sku = "CB-01", .ordered_qty = 3, .reserved_qty = 3});
    const std::int64_t b = add_line(so, LineRow{.catalog_item_id = item, .sku = "CB-01", .ordered_qty = 2, .reserved_qty = 2});
    // A trace this small is not treated as held stock: the cancel leaves it on the line as it is.
    const std::int64_t tiny = add_line(so, LineRow{.sku = "X", .ordered_qty = 1, .reserved_qty = 0.0000000005});
    // Another open order waiting for two, named only by its SKU in other case and blanks.
    const std::int64_t other = order("SO-2", "2025-03-02 09:00:00");
    const std::int64_t waiting = add_line(other, LineRow{.sku = " cb-01 ", .ordered_qty = 2});

    ASSERT_TRUE(cancel_sales_order(shared, kManager, so, "  Khách hủy  "));
    EXPECT_EQ(line_reserved(a), 0.0);
    EXPECT_EQ(line_reserved(b), 0.0);
    EXPECT_DOUBLE_EQ(line_reserved(tiny), 0.0000000005);
    // Held 4 on the item minus 5 given back: 0, never below, then 2 handed to the waiting order.
    EXPECT_DOUBLE_EQ(item_reserved(item), 2.0);
    EXPECT_DOUBLE_EQ(line_reserved(waiting), 2.0);
    // Serving the line also fills in the catalog item it had named only by SKU.
    EXPECT_EQ(query_string("SELECT CAST(catalog_item_id AS TEXT) FROM sales_order_items WHERE id = ?1", waiting),
              std::to_string(item));
    EXPECT_EQ(order_text(so, "status"), "cancelled");
    EXPECT_EQ(order_text(so, "reservation_expires_at"), "");
    // Old note and reason are both trimmed, then joined by a line break and the tag, so the
    // earlier note survives the cancel.
    EXPECT_EQ(order_text(so, "note"), "Giao sáng\n[Hủy đơn] Khách hủy");

    // The second cancel must fail, or the same stock would be given back twice.
    auto again = cancel_sales_order(shared, kManager, so, "lần hai");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "Đơn hàng SO-1 đã bị hủy trước đó");
}

// The 4 units released go to SO-F first, which takes its 3, and the last one goes to SO-U, older
// but with its deposit unpaid. SO-1 is short of 4 again after the release and older than SO-F, so
// it would take the stock straight back if it were not left out.
TEST_F(SoRelease, ReleaseKeepsTheOrderAndNeverServesItself) {
    const std::int64_t item = add_catalog_item("CB-01", "Cảm biến", 4, 4);
    const std::int64_t so = order("SO-1", "2025-03-01 08:00:00");
    const std::int64_t mine = add_line(so, LineRow{.catalog_item_id = item, .sku = "CB-01", .ordered_qty = 4, .reserved_qty = 4});
    // Waiting orders: an unpaid deposit, an older one without deposit (first by priority), then a newer one.
    const std::int64_t unpaid = order("SO-U", "2025-02-01 09:00:00", 1000000);
    const std::int64_t l_unpaid = add_line(unpaid, LineRow{.catalog_item_id = item, .sku = "CB-01", .ordered_qty = 3});
    const std::int64_t first = order("SO-F", "2025-03-02 09:00:00");
    const std::int64_t l_first = add_line(first, LineRow{.catalog_item_id = item, .sku = "CB-01", .ordered_qty = 3});
    // The oldest order of all and still short of 3, but already delivered, so it must get nothing.
    const std::int64_t closed = order("SO-D", "2025-01-01 09:00:00");
    exec(("UPDATE sales_orders SET status = 'delivered' WHERE id = " + std::to_string(closed)).c_str());
    const std::int64_t l_closed = add_line(closed, LineRow{.catalog_item_id = item, .sku = "CB-01", .ordered_qty = 3});

    auto released = release_sales_order_reservation_local(shared, kPurchasing, so, "   ");
    ASSERT_TRUE(released) << released.error().message;
    EXPECT_DOUBLE_EQ(*released, 4.0);
    EXPECT_EQ(line_reserved(mine), 0.0);
    EXPECT_DOUBLE_EQ(line_reserved(l_first), 3.0);
    EXPECT_DOUBLE_EQ(line_reserved(l_unpaid), 1.0);
    EXPECT_EQ(line_reserved(l_closed), 0.0);
    // 4 - 4 + 3 + 1: the item's total ends where it began, only the holders have changed.
    EXPECT_DOUBLE_EQ(item_reserved(item), 4.0);
    EXPECT_EQ(order_text(so, "status"), "confirmed");
    EXPECT_EQ(order_text(so, "reservation_expires_at"), "");
    EXPECT_EQ(order_text(so, "note"), "");  // no reason, no note

    // Releasing an order that holds nothing is no error: it returns 0 and still writes the reason
    // to the note.
    auto second = release_sales_order_reservation_local(shared, kAdmin, so, "Quá hạn 72h");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, 0.0);
    EXPECT_EQ(order_text(so, "note"), "[Giải phóng giữ chỗ] Quá hạn 72h");
}

TEST_F(SoRelease, ReleaseRefusesRolesWithoutTheRightAndChangesNothing) {
    const std::int64_t item = add_catalog_item("CB-01", "Cảm biến", 4, 4);
    const std::int64_t so = order("SO-1");
    add_line(so, LineRow{.catalog_item_id = item, .sku = "CB-01", .ordered_qty = 4, .reserved_qty = 4});
    const std::string before = snapshot();
    // Sales may cancel an order but not release its reservation, so the two rights must be kept
    // apart.
    for (const Actor* a : {&kSales, &kAccountant}) {
        auto r = release_sales_order_reservation_local(shared, *a, so, "x");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, kReleaseReservationNotAllowedMessage);
    }
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace zarem::b2b

namespace zarem::b2b {
namespace {

// An order the cloud refused as made from an older copy of its quotation
// leaves this installation with the stock it held given back (to the orders
// waiting too), whoever converted it: a Sales user has no release right of
// his own but converts. One the cloud holds, or one with a delivery note or
// a voucher here, stays; a role that makes no order is refused.
TEST_F(SoRelease, AStaleConversionLeavesWithTheStockItHeld) {
    struct Case {
        const char* name;
        const Actor* actor;
        const char* also;  // run before, with :so for the order's id
        // False here means the call succeeds and reports that the order stays, which is not the
        // same as a refusal.
        bool dropped;
        bool refused = false;
    };
    const Case cases[] = {
        {"the Admin's conversion", &kAdmin, "", true},
        {"a Sales user's conversion", &kSales, "", true},
        {"the cloud holds it", &kAdmin, "UPDATE sales_orders SET cloud_id = 77 WHERE id = :so", false},
        {"a delivery note hangs on it", &kAdmin,
         "INSERT INTO delivery_notes (dn_code, so_id) VALUES ('DN-1', :so)", false},
        {"a receipt names it", &kAdmin,
         "INSERT INTO payment_records (direction, ref_type, ref_id, amount, payment_date) "
         "VALUES ('ar', 'SO', :so, 100000, '2025-03-02')",
         false},
        {"the Accountant makes no order", &kAccountant, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses the same order codes and SKU, so the rows of the round before must go
        // first, notes and payments ahead of the orders they refer to.
        exec("DELETE FROM payment_records; DELETE FROM delivery_notes; DELETE FROM sales_orders; "
             "DELETE FROM catalog_items");
        const std::int64_t item = add_catalog_item("CB-01", "Cảm biến", 5, 5);
        const std::int64_t so = order("SO-1");
        // The two lines hold 3 + 2, all 5 in stock, so the other order can get its missing 2 only
        // from what this one gives back.
        const std::int64_t held = add_line(so, LineRow{.catalog_item_id = item, .sku = "CB-01", .ordered_qty = 3, .reserved_qty = 3});
        const std::int64_t other = order("SO-2", "2025-03-02 09:00:00");
        const std::int64_t waiting = add_line(other, LineRow{.catalog_item_id = item, .sku = "CB-01", .ordered_qty = 4,
                                                             .reserved_qty = 2});
        std::string also = c.also;
        // The search starts again from the front after each replacement. It ends because the
        // digits put in never contain ":so".
        for (std::size_t at = also.find(":so"); at != std::string::npos; at = also.find(":so"))
            also.replace(at, 3, std::to_string(so));
        if (!also.empty()) exec(also);

        auto out = drop_stale_conversion(shared, *c.actor, so);
        if (c.refused) {
            ASSERT_FALSE(out);
            EXPECT_EQ(out.error().message, kConvertNotAllowedMessage);
        } else {
            ASSERT_TRUE(out) << out.error().full_text();
            EXPECT_EQ(*out, c.dropped);
        }
        EXPECT_EQ(query_int(("SELECT COUNT(*) FROM sales_orders WHERE id = " + std::to_string(so)).c_str()),
                  c.dropped ? 0 : 1);
        if (c.dropped) {
            EXPECT_EQ(query_int(("SELECT COUNT(*) FROM sales_order_items WHERE id = " + std::to_string(held)).c_str()), 0);
            // 5 held, 3 given back, 2 more of them handed to the order waiting.
            EXPECT_DOUBLE_EQ(item_reserved(item), 4.0);
            EXPECT_DOUBLE_EQ(line_reserved(waiting), 4.0);
        } else {
            // Reached by the kept orders and by the refused role: in both the reservation must be
            // untouched.
            EXPECT_DOUBLE_EQ(line_reserved(held), 3.0);
            EXPECT_DOUBLE_EQ(item_reserved(item), 5.0);
        }
    }
}

}  // namespace
}  // namespace zarem::b2b
