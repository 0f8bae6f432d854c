/*
 * Checks how a sales order's money, deposit status, credit override, stock reservation and header
 * edits are settled and stored. Recomputation works on an open connection inside a transaction, so
 * the fixture wraps it, while the other operations take the shared database and an actor and are
 * called directly. Most tests walk a table of cases, run one operation and read the order's
 * columns back as text. Refusals are proved by comparing a snapshot taken before with one taken
 * after. The expected updated_at stays the same throughout because the time is either passed in or
 * taken from a fixed test clock.
 */
#include "db/b2b_ops/settlement.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "b2b_fixture.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAccountant;
using test_support::kAdmin;
using test_support::kManager;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::OrderRow;
using test_support::PaymentRow;

class Settlement : public B2bTest {
protected:
    // Runs the recomputation as its callers must, with the database locked and an immediate
    // transaction open. The outer result reports failure; the inner optional is empty when the
    // order does not exist. The timestamp is passed in, so the stored updated_at can be compared
    // exactly.
    Result<std::optional<SalesOrderSettlement>> recompute(std::int64_t so_id,
                                                          std::optional<std::string_view> line = {}) {
        auto db = db::lock_database(shared);
        EXPECT_TRUE(db);
        auto tx = db::Transaction::immediate(**db);
        EXPECT_TRUE(tx);
        auto r = recompute_sales_order_settlement(**db, so_id, line, "2025-03-07T03:00:00Z");
        // Commits on success, which includes an order that was not found. After an error the
        // transaction ends without a commit.
        if (r) {
            EXPECT_TRUE(tx->commit());
        }
        return r;
    }
    // A column name cannot be bound as a parameter, so it is pasted into the SQL and must be a
    // literal from the test. The cast to text lets amounts, statuses and dates be compared in the
    // same way.
    std::string order_field(std::int64_t so_id, const char* column) {
        return query_string(std::string("SELECT CAST(") + column + " AS TEXT) FROM sales_orders WHERE id = ?1",
                            so_id);
    }
};

TEST_F(Settlement, DepositStatesFollowTheReceivedMoney) {
    // The expected triple is the money received, the part of it counted towards the deposit, and
    // the resulting status.
    struct Case {
        const char* name;
        std::int64_t deposit_required;
        std::int64_t received;
        const char* override_by;
        SalesOrderSettlement expected;
    };
    // The counted part is capped at the deposit, so 12 000 000 received against 10 000 000 counts
    // as 10 000 000. A shortfall of 40 000 still gives "paid", with the true 9 960 000 stored. The
    // override matters while the deposit is uncovered, and an approver made of blanks is no
    // override. A deposit of 0 or less needs no payment, whatever was received.
    const Case cases[] = {
        {"paid within tolerance", 10000000, 9960000, "", {9960000, 9960000, "paid"}},
        {"paid above the deposit", 10000000, 12000000, "", {12000000, 10000000, "paid"}},
        {"overridden, nothing received", 10000000, 0, "Quản lý B", {0, 0, "overridden"}},
        {"partial without override", 10000000, 3000000, "", {3000000, 3000000, "partial"}},
        {"unpaid", 10000000, 0, "  ", {0, 0, "unpaid"}},
        {"money beats the override", 10000000, 10000000, "Quản lý B", {10000000, 10000000, "paid"}},
        {"no deposit required", 0, 5000000, "", {5000000, 0, "not_required"}},
        {"negative deposit counts as none", -5, 0, "", {0, 0, "not_required"}},
    };
    for (const auto& c : cases) {
        // Orders and payments are both cleared, so each case starts with one order and no money
        // left over from the case before.
        exec("DELETE FROM sales_orders; DELETE FROM payment_records;");
        OrderRow o;
        o.deposit_required = c.deposit_required;
        o.credit_override_by = c.override_by;
        o.deposit_status = "unpaid";
        std::int64_t so = add_order(o);
        // The amount received reaches the order through a payment row. For 0 no row is added, so
        // those cases also cover an order without payments.
        if (c.received > 0) add_payment(PaymentRow{.ref_id = so, .amount = c.received});
        auto r = recompute(so);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        // Three levels are unwrapped in turn: the call succeeded, the order was found, and then
        // the settlement itself is compared.
        ASSERT_TRUE(*r) << c.name;
        EXPECT_EQ(**r, c.expected) << c.name;
        // The same values are checked in the table, since a correct return value alone would not
        // show that the order row was updated.
        EXPECT_EQ(order_field(so, "paid_amount"), std::to_string(c.expected.paid_amount)) << c.name;
        EXPECT_EQ(order_field(so, "deposit_paid"), std::to_string(c.expected.deposit_paid)) << c.name;
        EXPECT_EQ(order_field(so, "deposit_status"), c.expected.deposit_status) << c.name;
        EXPECT_EQ(order_field(so, "updated_at"), "2025-03-07T03:00:00Z") << c.name;
    }
}

// Recomputing the money must not move an order back from a delivery state. A status made of blanks
// is the exception and becomes "confirmed".
TEST_F(Settlement, KeepsDeliveryStatusesAndRepairsABlankOne) {
    struct Case {
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {{"delivered", "delivered"}, {"completed", "completed"},
                          {"partially_delivered", "partially_delivered"}, {"  ", "confirmed"},
                          {"", "confirmed"}};
    for (const auto& c : cases) {
        OrderRow o;
        // Joining the expected status with the length of the stored one gives each case its own
        // order code. "delivered" gives SO-delivered9 and the two blanks give SO-confirmed2, so
        // cases expecting the same status do not collide.
        o.so_code = std::string("SO-") + c.expected + std::to_string(std::string(c.stored).size());
        o.status = c.stored;
        std::int64_t so = add_order(o);
        ASSERT_TRUE(recompute(so));
        EXPECT_EQ(order_field(so, "status"), c.expected) << "'" << c.stored << "'";
    }
}

TEST_F(Settlement, AppendsTheNoteLineOnALineOfItsOwn) {
    struct Case {
        const char* note;
        std::optional<std::string_view> line;
        const char* expected;
    };
    // The added line is trimmed and separated from an existing note by one line break. A blank
    // note is replaced, so the text does not begin with an empty line. When there is nothing to
    // add, the note keeps even its outer blanks, as " Gấp " shows.
    const Case cases[] = {
        {"Gấp", " Hủy phiếu thu PT-3 ", "Gấp\nHủy phiếu thu PT-3"},
        {"  ", "Hủy phiếu thu PT-3", "Hủy phiếu thu PT-3"},
        {" Gấp ", std::nullopt, " Gấp "},
        {" Gấp ", "   ", " Gấp "},
    };
    int n = 0;
    for (const auto& c : cases) {
        OrderRow o;
        o.so_code = "SO-N" + std::to_string(++n);
        o.note = c.note;
        std::int64_t so = add_order(o);
        ASSERT_TRUE(recompute(so, c.line));
        EXPECT_EQ(order_field(so, "note"), c.expected) << c.note;
    }
}

// Here a missing order is a successful call with an empty value, unlike the credit override and
// the header edit, which report it as an error. A caller has to test both levels before using the
// settlement.
TEST_F(Settlement, MissingOrderIsAbsentAndWritesNothing) {
    std::string before = snapshot();
    auto r = recompute(4040);
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Settlement, CreditOverrideChecksRoleAndTextsBeforeWriting) {
    // A partly paid deposit, 2 000 000 of 10 000 000, is one an override would really change, so
    // an unchanged snapshot means the refusal worked.
    OrderRow o;
    o.deposit_required = 10000000;
    o.deposit_paid = 2000000;
    o.deposit_status = "partial";
    std::int64_t so = add_order(o);
    struct Case {
        const char* name;
        Actor actor;
        const char* approver;
        const char* reason;
        std::int64_t so_id;
        std::string error;
    };
    // The cases with blank texts use a manager and those with a missing order use an admin, so the
    // role check passes and the message comes from the check under test. With both texts blank,
    // the missing approver is the one reported.
    const Case cases[] = {
        {"sales may not", kSales, "Quản lý B", "Khách quen", so, kCreditOverrideNotAllowedMessage},
        {"accountant may not", kAccountant, "Quản lý B", "Khách quen", so,
         kCreditOverrideNotAllowedMessage},
        {"purchasing may not", kPurchasing, "Quản lý B", "Khách quen", so,
         kCreditOverrideNotAllowedMessage},
        {"both blank: approver first", kManager, " ", "", so,
         "Thiếu thông tin Quản lý/Admin duyệt ngoại lệ"},
        {"blank reason", kManager, "Quản lý B", "  ", so,
         "Vui lòng nhập lý do duyệt ngoại lệ công nợ / cọc"},
        {"missing order", kAdmin, "Quản lý B", "Khách quen", 9191,
         "Không tìm thấy đơn hàng (SO ID #9191)"},
    };
    // One snapshot serves all cases because none of them may write. A case that did would fail at
    // its own comparison.
    std::string before = snapshot();
    for (const auto& c : cases) {
        auto r = apply_sales_order_credit_override(shared, c.actor, c.so_id, c.approver, c.reason);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.error) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

// The approver and reason are stored in all three cases, but the status turns to "overridden" only
// where the deposit is not covered. A paid or unneeded deposit keeps its status.
TEST_F(Settlement, CreditOverrideMarksOnlyAnUncoveredDeposit) {
    struct Case {
        const char* name;
        std::int64_t required, paid;
        const char* status_before;
        const char* status_after;
    };
    const Case cases[] = {
        {"uncovered deposit", 10000000, 2000000, "partial", "overridden"},
        {"covered deposit", 10000000, 10000000, "paid", "paid"},
        {"no deposit", 0, 0, "not_required", "not_required"},
    };
    int n = 0;
    for (const auto& c : cases) {
        OrderRow o;
        o.so_code = "SO-OV" + std::to_string(++n);
        o.deposit_required = c.required;
        o.deposit_paid = c.paid;
        o.deposit_status = c.status_before;
        std::int64_t so = add_order(o);
        // The blanks around both texts are there to show that the stored values are trimmed.
        auto r = apply_sales_order_credit_override(shared, kManager, so, "  Quản lý B ", " Khách quen ");
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        EXPECT_EQ(order_field(so, "deposit_status"), c.status_after) << c.name;
        EXPECT_EQ(order_field(so, "credit_override_by"), "Quản lý B") << c.name;
        EXPECT_EQ(order_field(so, "credit_override_reason"), "Khách quen") << c.name;
        EXPECT_EQ(order_field(so, "updated_at"), "2025-03-07T03:00:00Z") << c.name;
        // A later approval replaces the earlier one.
        ASSERT_TRUE(apply_sales_order_credit_override(shared, kAdmin, so, "Admin C", "Lần hai"));
        EXPECT_EQ(order_field(so, "credit_override_by"), "Admin C") << c.name;
        EXPECT_EQ(order_field(so, "credit_override_reason"), "Lần hai") << c.name;
    }
}

TEST_F(Settlement, ReservationExtendsFromTheLaterOfNowAndTheCurrentEnd) {
    // Now is 2025-03-07 10:00:00 local, 03:00:00 UTC.
    struct Case {
        const char* name;
        const char* status;
        const char* current_end;
        const char* new_end;
    };
    // The extension is three days. An end on 9 March moves to 12 March, while one already past,
    // blank or unreadable is counted from now, 7 March, and ends on 10 March. The last case writes
    // 03:00 UTC as 10:00 with a +07:00 offset and must give the same moment as the first.
    const Case cases[] = {
        {"ends in two days", "confirmed", "2025-03-09T03:00:00Z", "2025-03-12T03:00:00Z"},
        {"ended yesterday", "confirmed", "2025-03-06T03:00:00Z", "2025-03-10T03:00:00Z"},
        {"blank", "confirmed", "", "2025-03-10T03:00:00Z"},
        {"unreadable", "confirmed", "hôm qua", "2025-03-10T03:00:00Z"},
        {"offset form", "delivered", "2025-03-09T10:00:00+07:00", "2025-03-12T03:00:00Z"},
    };
    int n = 0;
    for (const auto& c : cases) {
        OrderRow o;
        o.so_code = "SO-R" + std::to_string(++n);
        o.status = c.status;
        o.reservation_expires_at = c.current_end;
        std::int64_t so = add_order(o);
        auto r = extend_sales_order_reservation(shared, kSales, so);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        // Both texts are parsed and compared as moments, so the test does not depend on how the
        // new end is written.
        auto got = parse_timestamp_text(*r);
        auto want = parse_timestamp_text(c.new_end);
        ASSERT_TRUE(got && want) << c.name << ": " << *r;
        EXPECT_EQ(*got, *want) << c.name << ": " << *r;
        // The text returned must be exactly the text stored, so a caller can show it without
        // reading the order again.
        EXPECT_EQ(order_field(so, "reservation_expires_at"), *r) << c.name;
        EXPECT_EQ(order_field(so, "updated_at"), "2025-03-07T03:00:00Z") << c.name;
    }
}

TEST_F(Settlement, ReservationExtensionRefusals) {
    OrderRow o;
    o.status = "cancelled";
    o.reservation_expires_at = "2025-03-09T03:00:00Z";
    std::int64_t cancelled = add_order(o);
    // The row object is reused with a new code and status, so the open order has the same
    // reservation end as the cancelled one and differs in status alone.
    o.so_code = "SO-OPEN";
    o.status = "confirmed";
    std::int64_t open = add_order(o);
    struct Case {
        const char* name;
        Actor actor;
        std::int64_t so_id;
        std::string error;
    };
    const Case cases[] = {
        {"cancelled order", kAdmin, cancelled, "Không thể gia hạn giữ chỗ cho đơn hàng đã hủy"},
        {"missing order", kAdmin, 777, "Không tìm thấy đơn hàng (SO ID #777)"},
        {"accountant may not", kAccountant, open, kExtendReservationNotAllowedMessage},
    };
    std::string before = snapshot();
    for (const auto& c : cases) {
        auto r = extend_sales_order_reservation(shared, c.actor, c.so_id);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.error) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
    // Extending the open order as purchasing succeeds, which shows that the accountant above was
    // refused for the role and not because of the order.
    EXPECT_TRUE(extend_sales_order_reservation(shared, kPurchasing, open));
}

TEST_F(Settlement, HeaderEditDerivesTheDepositFromTheMoneyReceived) {
    // Allows a shortfall of up to 50 000, so 9 960 000 against 10 000 000, which is 40 000 short,
    // counts as paid. The test sets the policy itself to keep that case independent of defaults.
    set_policy("warning", 50000);
    struct Case {
        const char* name;
        std::int64_t paid;  // paid_amount stored on the order
        const char* override_by;
        std::int64_t new_deposit;
        std::int64_t deposit_paid;
        const char* status;
    };
    // The new deposit is measured against the money already stored on the order, with the same
    // outcomes as a recomputation: the counted part is capped at the deposit, enough money beats
    // an override, and a negative deposit is treated as 0.
    const Case cases[] = {
        {"nothing required", 3000000, "", 0, 0, "not_required"},
        {"negative counts as nothing", 3000000, "", -10, 0, "not_required"},
        {"partial", 3000000, "", 10000000, 3000000, "partial"},
        {"paid within the tolerance", 9960000, "", 10000000, 9960000, "paid"},
        {"paid above the deposit", 12000000, "", 10000000, 10000000, "paid"},
        {"override recorded", 0, "Quản lý B", 10000000, 0, "overridden"},
        {"money beats the override", 10000000, "Quản lý B", 10000000, 10000000, "paid"},
        {"unpaid", 0, "  ", 10000000, 0, "unpaid"},
        // The whole order as deposit is the most a deposit may ask (a deposit
        // above the total, once stored here, is refused below).
        {"the whole order total", 0, "", 20000000, 0, "unpaid"},
    };
    int n = 0;
    for (const auto& c : cases) {
        OrderRow o;
        o.so_code = "SO-H" + std::to_string(++n);
        o.credit_override_by = c.override_by;
        o.deposit_status = "unpaid";
        // Starts from a deposit that none of the cases asks for, so the checks below cannot pass
        // on a value that was simply left in place.
        o.deposit_required = 1;
        // Must be at least the largest deposit in the table, because a deposit above the order
        // total is refused.
        o.total_amount = 20000000;
        const std::int64_t so = add_order(o);
        // Sets the received amount directly, with no payment rows behind it. The edit has to work
        // from this stored figure and leave it as it is.
        exec(fmt::format("UPDATE sales_orders SET paid_amount = {} WHERE id = {}", c.paid, so));
        // The PO number and the note carry outer blanks and a line break, which must be gone from
        // the stored values.
        SalesOrderHeaderUpdate u{so, "  PO-KH-88 ", c.new_deposit, " Giao buổi sáng\n "};
        auto r = update_sales_order_header(shared, kSales, u);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        // A requested deposit of -10 is expected to be stored as 0, not as the negative number.
        EXPECT_EQ(order_field(so, "deposit_required"), std::to_string(std::max<std::int64_t>(c.new_deposit, 0)))
            << c.name;
        EXPECT_EQ(order_field(so, "deposit_paid"), std::to_string(c.deposit_paid)) << c.name;
        EXPECT_EQ(order_field(so, "deposit_status"), c.status) << c.name;
        EXPECT_EQ(order_field(so, "paid_amount"), std::to_string(c.paid)) << c.name << ": money is not touched";
        EXPECT_EQ(order_field(so, "customer_po_no"), "PO-KH-88") << c.name;
        EXPECT_EQ(order_field(so, "note"), "Giao buổi sáng") << c.name;
        EXPECT_EQ(order_field(so, "updated_at"), "2025-03-07T03:00:00Z") << c.name;
    }
}

TEST_F(Settlement, HeaderEditRefusalsWriteNothing) {
    OrderRow o;
    o.deposit_required = 5000000;
    o.deposit_status = "unpaid";
    o.note = "Cũ";
    const std::int64_t so = add_order(o);
    OrderRow c;
    c.so_code = "SO-HUY";
    c.status = "cancelled";
    const std::int64_t cancelled = add_order(c);
    struct Case {
        const char* name;
        Actor actor;
        std::int64_t so_id;
        std::string error;
        std::int64_t deposit = 0;
    };
    // Purchasing may extend a reservation but may not edit the header. The sales user passes the
    // role check, so the last case reaches the comparison of deposit and total, and its message
    // shows both amounts with dots between the thousands.
    const Case cases[] = {
        {"purchasing may not", kPurchasing, so, kRoleNotAllowedMessage},
        {"accountant may not", kAccountant, so, kRoleNotAllowedMessage},
        {"cancelled order", kManager, cancelled, "Không thể chỉnh sửa đơn hàng đã hủy"},
        {"missing order", kAdmin, 4242, "Không tìm thấy đơn hàng (SO ID #4242)"},
        // One đồng above the order's total, as the conversion refuses it.
        {"deposit above the total", kSales, so,
         "Tiền cọc yêu cầu (31.229.551 đ) vượt quá tổng giá trị đơn hàng (31.229.550 đ).", 31229551},
    };
    // The total has to be in place before the snapshot is taken, or this update itself would look
    // like a write by the first refused case.
    exec(fmt::format("UPDATE sales_orders SET total_amount = 31229550 WHERE id = {}", so));
    const std::string before = snapshot();
    for (const auto& k : cases) {
        auto r = update_sales_order_header(shared, k.actor, {k.so_id, "PO-9", k.deposit, "Mới"});
        ASSERT_FALSE(r) << k.name;
        EXPECT_EQ(r.error().message, k.error) << k.name;
        EXPECT_EQ(snapshot(), before) << k.name;
    }
}

// On the Online file a Sales user's edit of an order the cloud already
// holds would never reach it (the server takes a Sales user's order once,
// at its creation) and the next pull would put the cloud's values back: it
// is refused before anything is written. Elsewhere, and for an order not yet
// on the cloud, the edit is saved.
TEST(SettlementOnline, ASalesEditOfAnOrderOnTheCloudIsRefusedBeforeItIsSaved) {
    struct Case {
        const char* name;
        const char* file;
        const Actor* actor;
        std::optional<std::int64_t> cloud_id;
        bool refused;
    };
    // Three conditions must hold together for a refusal: a Sales user, the Online file and an
    // order with a cloud id. Each of the other rows changes one of them and must be saved. The
    // last row shows that the file decides, since the storage mode passed below is Online in all
    // cases.
    const Case cases[] = {
        {"Sales, Online file, order on the cloud", db::kOnlineDatabaseFile, &kSales, 41, true},
        {"Sales, Online file, order not yet sent", db::kOnlineDatabaseFile, &kSales, std::nullopt, false},
        {"Manager, Online file, order on the cloud", db::kOnlineDatabaseFile, &kManager, 41, false},
        {"Admin, Online file, order on the cloud", db::kOnlineDatabaseFile, &kAdmin, 41, false},
        {"Sales, another file, order with a cloud id", "test.db", &kSales, 41, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own directory and database, so the fixed order id 1 and code SO-1 can
        // be used again. The directory is declared before the database handle and is therefore
        // destroyed after it.
        test::TempDataDir dir;
        test::TestClock clock;
        db::SharedDatabase shared = test::open_test_database(dir, c.file, StorageMode::Online);
        {
            // The inner block ends the lock before the calls below, which take the shared database
            // themselves.
            auto conn = db::lock_database(shared);
            ASSERT_TRUE(conn);
            ASSERT_TRUE((*conn)->execute("INSERT INTO sales_orders (id, so_code, cloud_id, note, customer_po_no) "
                                         "VALUES (1, 'SO-1', ?1, 'Cũ', 'PO-1')",
                                         c.cloud_id));
        }
        // The predicate is checked on its own as well as through the edit, so a failure shows
        // whether the rule or its use in the update is wrong.
        EXPECT_EQ(sales_order_edit_stays_local(shared, c.actor->role, c.cloud_id), c.refused);
        auto r = update_sales_order_header(shared, *c.actor, {1, "PO-2", 0, "Giao buổi sáng"});
        auto conn = db::lock_database(shared);
        ASSERT_TRUE(conn);
        // Joins both edited columns into one value, so a partial write would show. In SQL the
        // result is NULL if either column is NULL, hence the check that a value is present before
        // it is compared.
        const auto note = (*conn)->query_text("SELECT note || '|' || customer_po_no FROM sales_orders WHERE id = 1");
        ASSERT_TRUE(note && *note);
        if (c.refused) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, kSalesOrderEditStaysLocalMessage);
            EXPECT_EQ(**note, "Cũ|PO-1") << "nothing is written";
        } else {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(**note, "Giao buổi sáng|PO-2");
        }
    }
}

}  // namespace
}  // namespace zarem::b2b
