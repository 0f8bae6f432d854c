/*
 * Exercises the recording of B2B payment vouchers and the listing of payments and their
 * allocations. A voucher is first checked on its own fields and on the actor's role, then against
 * the stored orders; after that it is written and the paid amounts of its orders follow. The first
 * test pins the boundary between those two stages with a database that cannot be used, while the
 * others share a fixture that creates one customer before each test and offers builders for orders
 * and inputs. Error messages are compared as full text, so a change of wording in the recording
 * code fails here. Several refusals also compare stored data before and after, to show that
 * nothing was written.
 */
#include "db/b2b_ops/payments.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "models/voucher_limits.h"

#include "b2b_fixture.h"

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

// Keeps the allocations in the order the voucher returned them, so comparing the result checks the
// sequence of documents as well as the amounts. The ref_type is dropped, and tests that care about
// it check it separately.
std::vector<std::pair<std::int64_t, std::int64_t>> split_of(const RecordedPaymentVoucher& v) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& a : v.allocations) out.emplace_back(a.ref_id, a.allocated_amount);
    return out;
}

TEST(PaymentVoucherInput, IsValidatedBeforeTheDatabaseIsTouched) {
    // A connection whose lock is poisoned: any attempt to use it fails with
    // the lock message, so a validation message proves it was never reached.
    db::SharedDatabase poisoned{std::make_shared<db::ConnectionCell>(),
                                std::make_shared<db::PathCell>()};
    poisoned.connection->poisoned = true;
    // A baseline that passes every input check when the amount is positive, so each case below
    // spoils one thing and its message can come from that alone. Partner 1 need not exist, because
    // looking it up would already need the database.
    auto receipt = [](std::int64_t amount) {
        PaymentVoucherInput in;
        in.direction = "ar";
        in.partner_id = 1;
        in.amount = amount;
        return in;
    };
    struct Case {
        const char* name;
        PaymentVoucherInput input;
        Actor actor = kAccountant;
        std::string error;
    };
    std::vector<Case> cases;
    cases.push_back({"zero amount", receipt(0), kAccountant, "Số tiền thanh toán phải lớn hơn 0"});
    cases.push_back({"negative amount", receipt(-5), kAccountant, "Số tiền thanh toán phải lớn hơn 0"});
    {
        // The message quotes "xyz", not " XYZ ", so the value is trimmed and lower-cased before it
        // is checked and reported. The "Cheque" case below shows the same for the method.
        auto in = receipt(100);
        in.direction = " XYZ ";
        cases.push_back({"direction", in, kAccountant,
                         "Loại chứng từ thanh toán không hợp lệ: xyz (chỉ hỗ trợ ar, ap, expense, "
                         "ar_refund)"});
    }
    {
        auto in = receipt(100);
        in.method = "Cheque";
        cases.push_back({"method", in, kAccountant,
                         "Phương thức thanh toán không hợp lệ: cheque (chỉ hỗ trợ bank_transfer, "
                         "cash, offset, cn_offset)"});
    }
    const char* kCashOrTransfer =
        "Phiếu chi phí và hoàn tiền khách hàng chỉ chấp nhận tiền mặt (cash) hoặc chuyển khoản "
        "(bank_transfer)";
    {
        // The same input is changed step by step. The second pair is written with capitals and a
        // leading space, so the rule on allowed methods has to work on normalised values; on the
        // raw text it would not recognise the combination.
        auto in = receipt(100);
        in.direction = "expense";
        in.method = "offset";
        cases.push_back({"expense by offset", in, kAccountant, kCashOrTransfer});
        in.direction = "AR_REFUND";
        in.method = " CN_OFFSET";
        cases.push_back({"refund by offset", in, kAccountant, kCashOrTransfer});
    }
    // The four dates fail for different reasons: wrong layout, a well-formed day that does not
    // exist (2025 is not a leap year), missing zero padding, and plain text. The message repeats
    // the input as it was given.
    for (const char* date : {"07/03/2025", "2025-02-29", "2025-3-7", "hôm nay"}) {
        auto in = receipt(100);
        in.payment_date = date;
        cases.push_back({"date", in, kAccountant, std::string("Ngày chứng từ không hợp lệ: ") + date});
    }
    {
        auto in = receipt(100);
        // The first entry is valid and the sum of 50 fits into 100, so only a check of each single
        // entry can refuse this list.
        in.allocations = {{"so", 1, 50}, {"", 2, 0}};
        cases.push_back({"allocation of 0", in, kAccountant,
                         "Số tiền phân bổ cho mỗi chứng từ phải lớn hơn 0"});
        in.allocations = {{" PO ", 1, 50}};
        cases.push_back({"allocation of the wrong kind", in, kAccountant,
                         "Loại chứng từ phân bổ 'po' không khớp với hướng thanh toán 'ar'"});
        // The sum is checked while it grows: 60 + 30 = 90 fits, adding 20 gives 110 and is refused
        // at once. The last entry of 500 is never counted, otherwise the message would name 610.
        in.allocations = {{"so", 1, 60}, {"so", 2, 30}, {"so", 3, 20}, {"so", 4, 500}};
        cases.push_back({"over-allocation names the running total", in, kAccountant,
                         "Tổng số tiền phân bổ (110 đ) vượt quá tổng số tiền chứng từ (100 đ)"});
        in = receipt(100);
        // With neither allocations nor a partner there is nobody whose open orders could be
        // searched, so this is refused before the database is asked.
        in.partner_id.reset();
        cases.push_back({"automatic choice needs a partner", in, kAccountant,
                         "Phân bổ tự động FIFO bắt buộc chọn đối tác (khách hàng / nhà cung cấp)"});
    }
    // The voucher itself is valid, so the refusal can only come from the role.
    cases.push_back({"sales may not record", receipt(100), kSales, kRecordVoucherNotAllowedMessage});
    cases.push_back({"purchasing may not record", receipt(100), kPurchasing,
                     kRecordVoucherNotAllowedMessage});
    for (const auto& c : cases) {
        auto r = record_payment_voucher_with_allocations(poisoned, c.actor, c.input);
        ASSERT_FALSE(r) << c.name;
        // Comparing the whole message is what proves the order of the stages: had the database
        // been reached, the lock message would appear instead.
        EXPECT_EQ(r.error().message, c.error) << c.name;
    }
    // A valid voucher does reach the (poisoned) database.
    for (const Actor& a : {kAdmin, kManager, kAccountant}) {
        // The counterpart to the cases above. It shows that the poisoned lock really does fail a
        // call that gets that far, and that these three roles pass the permission check.
        auto r = record_payment_voucher_with_allocations(poisoned, a, receipt(100));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, db::kLockPoisonedMessage);
    }
}

// GoogleTest builds a new fixture object for each test, so the customer id is never carried over
// from one test to the next.
class PaymentVouchers : public B2bTest {
protected:
    std::int64_t customer = 0;
    // The customer gets both a personal and a company name, so a test can tell which of the two
    // ends up on the voucher.
    void SetUp() override { customer = add_customer("Nguyễn Văn B", 0, "Công ty Hòa Bình"); }

    // Leaves the allocations empty, which makes the recording code choose the customer's open
    // orders itself. Tests that want particular orders fill in the list afterwards.
    PaymentVoucherInput receipt(std::int64_t amount) {
        PaymentVoucherInput in;
        in.direction = "ar";
        in.partner_id = customer;
        in.amount = amount;
        return in;
    }
    // Orders created without a date share the same creation time. A test that depends on which
    // order is paid first has to pass its own created_at.
    std::int64_t order(const std::string& code, std::int64_t total,
                       const std::string& created_at = "2025-03-01 09:00:00",
                       const std::string& status = "confirmed") {
        return add_order(OrderRow{.so_code = code,
                                  .customer_id = customer,
                                  .status = status,
                                  .total_amount = total,
                                  .created_at = created_at});
    }
    // The supplier_name column holds the same text whoever the supplier is, so suppliers differ
    // only by supplier_id. Leaving the supplier out gives an order that is linked to none.
    std::int64_t purchase_order(const std::string& code, std::int64_t total,
                                const std::string& status = "ordered",
                                std::optional<std::int64_t> supplier = {},
                                const std::string& order_date = "2025-03-01") {
        return insert(
            "INSERT INTO purchase_orders (po_code, supplier_id, supplier_name, status, total_amount, "
            "order_date) VALUES (?1, ?2, 'NCC Minh Phát', ?3, ?4, ?5)",
            code, supplier, status, total, order_date);
    }
    // Records as an accountant unless told otherwise, one of the roles allowed to do so, so the
    // tests below fail or pass on the voucher and not on permissions.
    Result<RecordedPaymentVoucher> record(const PaymentVoucherInput& in, const Actor& a = kAccountant) {
        return record_payment_voucher_with_allocations(shared, a, in);
    }
};

TEST_F(PaymentVouchers, StoresTheNormalisedVoucher) {
    auto in = receipt(250000);
    in.direction = " AR ";
    // An empty method is not an error: it becomes bank_transfer, as checked below.
    in.method = "";
    in.bank_ref = "  FT123 ";
    in.note = " Thu tiền ";
    in.confirmed_by = " Kế toán ";
    auto r = record(in);
    ASSERT_TRUE(r) << r.error().message;
    const PaymentRecord& p = r->record;
    EXPECT_EQ(p.direction, "ar");
    EXPECT_EQ(p.method, "bank_transfer");
    EXPECT_EQ(p.partner_id, customer);
    EXPECT_EQ(p.partner_name, "Công ty Hòa Bình");  // company name before person
    // The input sets no payment date, so the current day is filled in. The next two stamps are the
    // same instant in two forms: created_at is local time at UTC+7 without a zone, updated_at is
    // UTC, hence 10:00 against 03:00Z. Exact values can be expected only while the clock of the
    // tests is fixed.
    EXPECT_EQ(p.payment_date, "2025-03-07");
    EXPECT_EQ(p.created_at, "2025-03-07 10:00:00");
    EXPECT_EQ(p.updated_at, "2025-03-07T03:00:00Z");
    EXPECT_EQ(p.status, "posted");
    EXPECT_EQ(p.bank_ref, "FT123");
    EXPECT_EQ(p.note, "Thu tiền");
    EXPECT_EQ(p.confirmed_by, "Kế toán");
    EXPECT_EQ(p.event_id.size(), 32u);
    // A new voucher starts without a cloud id and with synced at 0.
    EXPECT_FALSE(p.cloud_id);
    EXPECT_EQ(query_int("SELECT synced FROM payment_records"), 0);
    // No open order: the whole amount is an advance.
    EXPECT_EQ(p.ref_type, "customer");
    EXPECT_EQ(p.ref_id, customer);
    EXPECT_EQ(p.ref_code, "TAM-UNG");
    EXPECT_TRUE(r->allocations.empty());
}

TEST_F(PaymentVouchers, AutomaticChoicePaysTheOldestOpenOrdersFirst) {
    struct Case {
        const char* name;
        std::int64_t amount;
        // SO-OLD has to come first in each list, because the last check of the loop reads split[0]
        // as the amount paid on that order.
        std::vector<std::pair<std::string, std::int64_t>> split;  // code, amount
        const char* ref_type;
        const char* ref_code;
    };
    const Case cases[] = {
        {"spills into the newer order", 120000, {{"SO-OLD", 100000}, {"SO-NEW", 20000}}, "multi",
         "SO-OLD, SO-NEW"},
        {"remainder stays unallocated", 200000, {{"SO-OLD", 100000}, {"SO-NEW", 50000}}, "multi",
         "SO-OLD, SO-NEW"},
        {"fits the oldest", 60000, {{"SO-OLD", 60000}}, "so", "SO-OLD"},
    };
    for (const auto& c : cases) {
        // Orders and payments are built again for each case, so every amount meets the same
        // balances and not what the previous case left behind.
        exec("DELETE FROM payment_records; DELETE FROM sales_orders;");
        // Created later but with the lower id: order of creation wins.
        std::int64_t newer = order("SO-NEW", 50000, "2025-03-05 08:00:00");
        // 130 000 less the 30 000 paid below leaves 100 000 open. A voucher of 120 000 therefore
        // puts 100 000 here and 20 000 on SO-NEW; one of 200 000 fills both orders and keeps 50
        // 000 unallocated.
        std::int64_t older = order("SO-OLD", 130000, "2025-02-01 08:00:00");
        add_payment(PaymentRow{.ref_id = older, .partner_id = customer, .amount = 30000});
        // This order and SO-PAID are older than both payable ones. If cancelled orders or orders
        // with nothing left open were not skipped, they would take the money first and change the
        // split.
        order("SO-CANCELLED", 90000, "2025-01-01 08:00:00", "cancelled");
        order("SO-PAID", 10000, "2025-01-02 08:00:00");
        add_payment(PaymentRow{.ref_id = query_int("SELECT id FROM sales_orders WHERE so_code = 'SO-PAID'"),
                               .partner_id = customer, .amount = 10000});
        auto r = record(receipt(c.amount));
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        std::vector<std::pair<std::int64_t, std::int64_t>> expected;
        // The ids differ from pass to pass, so the table names codes and they are turned into ids
        // here. Any code other than SO-OLD is taken as the newer order.
        for (const auto& [code, amount] : c.split)
            expected.emplace_back(code == "SO-OLD" ? older : newer, amount);
        EXPECT_EQ(split_of(*r), expected) << c.name;
        EXPECT_EQ(r->record.ref_type, c.ref_type) << c.name;
        EXPECT_EQ(r->record.ref_code, c.ref_code) << c.name;
        EXPECT_EQ(r->record.amount, c.amount) << c.name;
        // Paid amounts of the orders follow.
        EXPECT_EQ(query_int("SELECT paid_amount FROM sales_orders WHERE so_code = 'SO-OLD'"),
                  30000 + c.split[0].second)
            << c.name;
    }
}

TEST_F(PaymentVouchers, ChosenAllocationsAreMergedAndCheckedAgainstOpenAmounts) {
    std::int64_t a = order("SO-A", 100000);
    add_payment(PaymentRow{.ref_id = a, .partner_id = customer, .amount = 50000});
    // The credit note lowers what is still open but is not a payment: 100 000 - 50 000 - 10 000 =
    // 40 000.
    add_credit_note(a, customer, 10000);
    // 40 000 open on SO-A.
    auto in = receipt(90000);
    // One đồng more than is open. The voucher's own amount of 90 000 would cover it, so the
    // refusal comes from the balance of the order.
    in.allocations = {{"so", a, 40001}};
    std::string before = snapshot();
    auto refused = record(in);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Số tiền phân bổ (40.001 đ) vượt quá số dư còn phải thu của SO-A (40.000 đ)");
    EXPECT_EQ(snapshot(), before);

    // Two entries for one order are added together before the check and stored as one allocation
    // of 40 000, exactly the open amount. The empty type is filled in as "so" because the voucher
    // is a receipt. The other 50 000 of the voucher stay unallocated, and the reference still
    // names the single order.
    in.allocations = {{"SO", a, 30000}, {"", a, 10000}};
    auto r = record(in);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(split_of(*r), (std::vector<std::pair<std::int64_t, std::int64_t>>{{a, 40000}}));
    EXPECT_EQ(r->allocations[0].ref_type, "so");
    EXPECT_EQ(r->allocations[0].created_at, "2025-03-07 10:00:00");
    EXPECT_EQ(r->record.ref_type, "so");
    EXPECT_EQ(r->record.ref_id, a);
    EXPECT_EQ(r->record.ref_code, "SO-A");
    // 50 000 paid before plus 40 000 now. The credit note of 10 000 is not part of it.
    EXPECT_EQ(query_int("SELECT paid_amount FROM sales_orders WHERE id = " + std::to_string(a)), 90000);
}

TEST_F(PaymentVouchers, ReferenceListsUpToThreeCodesThenCounts) {
    std::vector<VoucherAllocationInput> allocs;
    for (int i = 1; i <= 5; ++i)
        allocs.push_back({"so", order("SO-" + std::to_string(i), 1000), 1000});
    struct Case {
        std::size_t documents;
        const char* ref_code;
    };
    // From four documents on, only the first two codes are written and the rest are counted: 4 - 2
    // gives (+2), 5 - 2 gives (+3).
    const Case cases[] = {{2, "SO-1, SO-2"}, {3, "SO-1, SO-2, SO-3"}, {4, "SO-1, SO-2 (+2)"},
                          {5, "SO-1, SO-2 (+3)"}};
    for (const auto& c : cases) {
        // The orders stay while their payments go, which is enough to make them payable again for
        // the next case.
        exec("DELETE FROM payment_records");
        auto in = receipt(5000);
        in.allocations.assign(allocs.begin(), allocs.begin() + c.documents);
        auto r = record(in);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->record.ref_type, "multi");
        // With several documents there is no single id to point at, so ref_id is 0 and the
        // allocations carry the links.
        EXPECT_EQ(r->record.ref_id, 0);
        EXPECT_EQ(r->record.ref_code, c.ref_code) << c.documents;
    }
}

// Each input here passes the checks on its own fields and is refused only because of what is
// stored about the orders, the partner or earlier payments.
TEST_F(PaymentVouchers, RefusalsInsideTheTransactionWriteNothing) {
    std::int64_t cancelled = order("SO-C", 1000, "2025-03-01 09:00:00", "cancelled");
    std::int64_t stranger = add_customer("Khách khác");
    std::int64_t foreign = add_order(OrderRow{.so_code = "SO-F", .customer_id = stranger,
                                              .total_amount = 5000});
    std::int64_t supplier = add_supplier("NCC Minh Phát");
    std::int64_t draft = purchase_order("PO-D", 1000, "draft", supplier);
    std::int64_t po = purchase_order("PO-1", 1000, "ordered", supplier);
    std::int64_t other_po = purchase_order("PO-X", 1000, "ordered", add_supplier("NCC Tây Nam"));
    // Leaves 1000 - 400 = 600 payable on PO-1, so the case with 601 is over by one.
    add_payment(PaymentRow{.direction = "ap", .ref_type = "po", .ref_id = po, .partner_id = supplier,
                           .amount = 400});
    add_payment(PaymentRow{.ref_id = cancelled, .partner_id = customer, .amount = 1000});
    // More has been refunded (1500) than received (1000). The refundable amount is then reported
    // as 0 and not as -500, which the last case expects.
    add_payment(PaymentRow{.direction = "ar_refund", .ref_type = "customer", .ref_id = customer,
                           .partner_id = customer, .amount = 1500});

    // Takes the voucher by value, so the shared receipt, payment and refund inputs are not changed
    // by the cases built from them.
    auto with = [](PaymentVoucherInput in, std::vector<VoucherAllocationInput> allocs) {
        in.allocations = std::move(allocs);
        return in;
    };
    PaymentVoucherInput payment;
    payment.direction = "ap";
    payment.partner_id = supplier;
    payment.amount = 1000;
    // Names neither a partner nor an order from which one could be taken, as the case "refund
    // without customer" requires.
    PaymentVoucherInput refund;
    refund.direction = "ar_refund";
    refund.amount = 10;
    refund.method = "cash";
    struct Case {
        const char* name;
        PaymentVoucherInput input;
        std::string error;
    };
    const Case cases[] = {
        {"missing order", with(receipt(10), {{"so", 999, 10}}), "Không tìm thấy đơn hàng (SO ID #999)"},
        {"cancelled order", with(receipt(10), {{"so", cancelled, 10}}),
         "Không thể phân bổ thu tiền cho đơn hàng SO-C đã hủy"},
        {"another customer's order", with(receipt(10), {{"so", foreign, 10}}),
         "Đơn hàng SO-F thuộc khách hàng khác với đối tác của phiếu"},
        {"draft purchase order", with(payment, {{"po", draft, 10}}),
         "Không thể phân bổ chi AP cho đơn mua hàng PO-D ở trạng thái 'draft' (cần xác nhận đặt "
         "hàng trước)"},
        {"missing purchase order", with(payment, {{"po", 999, 10}}),
         "Không tìm thấy đơn mua hàng (PO ID #999)"},
        {"another supplier's purchase order", with(payment, {{"po", other_po, 10}}),
         "Đơn mua hàng PO-X thuộc nhà cung cấp khác với đối tác của phiếu chi"},
        {"over the payable", with(payment, {{"", po, 601}}),
         "Số tiền phân bổ (601 đ) vượt quá công nợ còn lại của PO-1 (600 đ)"},
        {"refund without customer", refund,
         "Hoàn tiền dư cho khách hàng (ar_refund) bắt buộc chọn khách hàng"},
        {"refund beyond what was received", [&] {
             auto in = refund;
             in.partner_id = customer;
             return in;
         }(),
         "Số tiền hoàn khách (10 đ) vượt quá số tiền đã thu còn có thể hoàn (0 đ)"},
    };
    // Taken once, after all rows are in place. Every case is compared with this same state, so a
    // write by any one of them is noticed.
    std::string before = snapshot();
    for (const auto& c : cases) {
        auto r = record(c.input);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.error) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(PaymentVouchers, SupplierPaymentUpdatesThePaidAmountOfItsOrders) {
    std::int64_t supplier = add_supplier("NCC Minh Phát");
    // Inserted before PO-EARLY but dated later: the order date decides, not the id. 800 pays 300
    // on PO-EARLY first and then 500 on PO-LATE. The draft has the earliest date of all and must
    // still be passed over.
    std::int64_t late = purchase_order("PO-LATE", 500, "ordered", supplier, "2025-03-05");
    std::int64_t early = purchase_order("PO-EARLY", 300, "partially_received", supplier, "2025-02-01");
    purchase_order("PO-DRAFT", 900, "draft", supplier, "2025-01-01");
    PaymentVoucherInput in;
    in.direction = "ap";
    in.partner_id = supplier;
    in.amount = 800;
    in.method = "cash";
    auto r = record(in);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(split_of(*r), (std::vector<std::pair<std::int64_t, std::int64_t>>{{early, 300}, {late, 500}}));
    EXPECT_EQ(r->record.partner_name, "NCC Minh Phát");
    EXPECT_EQ(r->record.ref_code, "PO-EARLY, PO-LATE");
    EXPECT_EQ(query_int("SELECT ap_paid_amount FROM purchase_orders WHERE id = " + std::to_string(late)), 500);
    EXPECT_EQ(query_string("SELECT updated_at FROM purchase_orders WHERE id = ?1", early),
              "2025-03-07T03:00:00Z");
    // Nothing open any more: an advance to the supplier.
    in.amount = 50;
    auto advance = record(in);
    ASSERT_TRUE(advance);
    EXPECT_EQ(advance->record.ref_type, "supplier");
    EXPECT_EQ(advance->record.ref_code, "TAM-UNG");
}

TEST_F(PaymentVouchers, RefundLinkedToOneOrderResettlesIt) {
    set_policy("soft", 0);
    std::int64_t so = add_order(OrderRow{.so_code = "SO-R", .customer_id = customer,
                                         .deposit_required = 100000, .total_amount = 300000});
    auto paid = record(receipt(150000));
    ASSERT_TRUE(paid) << paid.error().message;
    // 150 000 received covers the required deposit of 100 000. The refund below leaves 50 000,
    // less than the deposit, so the status has to fall back to "partial" and not stay at its
    // earlier value.
    EXPECT_EQ(query_string("SELECT deposit_status FROM sales_orders WHERE id = ?1", so), "paid");

    PaymentVoucherInput refund;
    refund.direction = "ar_refund";
    refund.amount = 100000;
    refund.method = "cash";
    refund.allocations = {{"", so, 1}};  // the amount of a refund's allocation is not used
    auto r = record(refund);
    ASSERT_TRUE(r) << r.error().message;
    // Partner and name come from the order.
    EXPECT_EQ(r->record.partner_id, customer);
    // This is the name kept with the order, not the company name that a receipt for the same
    // customer would carry.
    EXPECT_EQ(r->record.partner_name, "Khách A");
    EXPECT_EQ(r->record.ref_type, "so");
    EXPECT_EQ(r->record.ref_id, so);
    EXPECT_EQ(r->record.ref_code, "SO-R");
    // A linked refund is tied to its order through ref_type and ref_id alone and stores no
    // allocation rows.
    EXPECT_TRUE(r->allocations.empty());
    EXPECT_EQ(query_int("SELECT paid_amount FROM sales_orders WHERE id = " + std::to_string(so)), 50000);
    EXPECT_EQ(query_string("SELECT deposit_status FROM sales_orders WHERE id = ?1", so), "partial");

    // Two orders named: the refund stays with the customer.
    refund.partner_id = customer;
    refund.amount = 10000;
    // The second id belongs to no order, yet the voucher is accepted: once more than one order is
    // named, the list no longer decides the link. The customer must therefore be given explicitly.
    refund.allocations = {{"so", so, 1}, {"so", so + 1, 1}};
    auto unlinked = record(refund);
    ASSERT_TRUE(unlinked) << unlinked.error().message;
    EXPECT_EQ(unlinked->record.ref_type, "customer");
    EXPECT_EQ(unlinked->record.ref_code, "HOAN-KH-" + std::to_string(customer));
    // The refundable amount is what is left: 150 000 - 100 000 - 10 000.
    refund.allocations.clear();
    refund.amount = 40001;
    auto too_much = record(refund);
    ASSERT_FALSE(too_much);
    EXPECT_EQ(too_much.error().message,
              "Số tiền hoàn khách (40.001 đ) vượt quá số tiền đã thu còn có thể hoàn (40.000 đ)");
}

TEST_F(PaymentVouchers, ExpenseIgnoresAllocationsAndNamesItsCategory) {
    PaymentVoucherInput in;
    in.direction = "Expense";
    in.amount = 80000;
    in.method = "CASH";
    // An order that does not exist and a type that belongs to receipts: the voucher succeeds only
    // because an expense drops its allocations instead of checking them.
    in.allocations = {{"so", 1, 80000}};
    auto r = record(in);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->record.ref_type, "expense");
    EXPECT_EQ(r->record.ref_id, 0);
    EXPECT_EQ(r->record.ref_code, "CHI-PHI");
    EXPECT_EQ(r->record.method, "cash");
    EXPECT_FALSE(r->record.partner_id);
    EXPECT_TRUE(r->allocations.empty());
    // The trimmed category becomes the reference code too; without one the code falls back to
    // CHI-PHI, as above.
    in.expense_category = " Vận chuyển ";
    auto named = record(in);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->record.ref_code, "Vận chuyển");
    EXPECT_EQ(named->record.expense_category, "Vận chuyển");
}

TEST_F(PaymentVouchers, SalesUserSeesOnlyReceiptsOfOwnOrders) {
    // The owner is stored as "U-7" and looked up below as " u-7 ", so the match has to ignore case
    // and surrounding spaces.
    std::int64_t mine = add_order(OrderRow{.so_code = "SO-MINE", .customer_id = customer,
                                           .total_amount = 100000, .created_by_id = "U-7"});
    std::int64_t theirs = add_order(OrderRow{.so_code = "SO-THEIRS", .customer_id = customer,
                                             .total_amount = 100000, .created_by_id = "u-8"});
    auto shared_receipt = receipt(70000);
    shared_receipt.allocations = {{"so", mine, 30000}, {"so", theirs, 40000}};
    ASSERT_TRUE(record(shared_receipt));
    auto their_receipt = receipt(10000);
    their_receipt.allocations = {{"so", theirs, 10000}};
    ASSERT_TRUE(record(their_receipt));
    // Linked to the order by its own ref_id and without allocation rows. The listing has to find a
    // user's payments by both routes.
    add_payment(PaymentRow{.ref_id = mine, .partner_id = customer, .amount = 5000});  // direct

    auto all = list_customer_ar_payments_for_role(shared, customer, UserRole::Admin, "");
    ASSERT_TRUE(all) << all.error().message;
    EXPECT_EQ(all->size(), 3u);

    auto own = list_customer_ar_payments_for_role(shared, customer, UserRole::Sales, " u-7 ");
    ASSERT_TRUE(own) << own.error().message;
    ASSERT_EQ(own->size(), 2u);
    EXPECT_EQ((*own)[0].amount, 5000);
    EXPECT_EQ((*own)[0].ref_code, "");
    // Of the receipt of 70 000 the sales user sees only the 30 000 allocated to the own order, and
    // ref_code is cut down to that order, so the other user's order is not revealed. The ref_type
    // stays "multi" as stored.
    EXPECT_EQ((*own)[1].amount, 30000);
    EXPECT_EQ((*own)[1].ref_code, "SO-MINE");
    EXPECT_EQ((*own)[1].ref_type, "multi");

    // A blank user id for a sales user yields an empty list and no error; it must not be read as
    // "no filter".
    auto nobody = list_customer_ar_payments_for_role(shared, customer, UserRole::Sales, "  ");
    ASSERT_TRUE(nobody);
    EXPECT_TRUE(nobody->empty());
}

TEST_F(PaymentVouchers, AllocationReferencesNameTheirDocuments) {
    std::int64_t a = order("SO-A", 1000);
    std::int64_t b = order("SO-B", 1000);
    auto in = receipt(2000);
    // SO-B is named first although SO-A has the lower id. The list read back below keeps this
    // order of entry.
    in.allocations = {{"so", b, 1000}, {"so", a, 1000}};
    auto r = record(in);
    ASSERT_TRUE(r);
    std::int64_t po = purchase_order("PO-9", 10);
    // These rows are inserted directly, because recording a receipt would refuse any type other
    // than "so". They cover a document that exists, an id without a document and an unknown type.
    add_allocation(r->record.id, "po", po, 1);
    add_allocation(r->record.id, "po", 5555, 2);
    add_allocation(r->record.id, "xx", 66, 3);
    // Enforcement is switched off so that foreign keys can neither stop the delete nor alter
    // dependent rows. The allocation of SO-A then points at nothing and is shown as "SO#" with its
    // id; an unknown type shows only "#" and the id.
    exec("PRAGMA foreign_keys = OFF");
    exec("DELETE FROM sales_orders WHERE so_code = 'SO-A'");
    exec("PRAGMA foreign_keys = ON");
    auto refs = list_payment_allocations_with_refs(shared, r->record.id);
    ASSERT_TRUE(refs) << refs.error().message;
    EXPECT_EQ(*refs, (std::vector<PaymentAllocationRef>{{"so", "SO-B", 1000},
                                                        {"so", "SO#" + std::to_string(a), 1000},
                                                        {"po", "PO-9", 1},
                                                        {"po", "PO#5555", 2},
                                                        {"xx", "#66", 3}}));
}

// The cloud takes at most this many allocations in one voucher: a longer one
// is refused here, chosen or automatic, before anything is written.
TEST_F(PaymentVouchers, AVoucherSettlingMoreOrdersThanOneVoucherHoldsIsRefusedWhole) {
    const auto orders = static_cast<std::int64_t>(kVoucherAllocationsMax) + 1;
    PaymentVoucherInput chosen = receipt(orders * 1000);
    for (std::int64_t i = 0; i < orders; ++i) {
        // Each order is created one second after the previous one, for example number 75 at
        // 09:01:15, so the automatic choice has a definite order to follow.
        const std::int64_t id = order(fmt::format("SO-{:03}", i), 1000, fmt::format("2025-03-01 09:{:02}:{:02}", i / 60, i % 60));
        chosen.allocations.push_back({"so", id, 1000});
    }
    // The numbers 200 and 201 are written out here, so this text has to change together with
    // kVoucherAllocationsMax.
    const std::string expected =
        "Một chứng từ thu/chi phân bổ được cho tối đa 200 chứng từ; chứng từ này cần 201. Hãy tách thành nhiều chứng từ.";
    struct Case {
        const char* name;
        PaymentVoucherInput input;
    };
    // Both inputs carry 201 × 1000, so the automatic choice also needs all 201 orders to place the
    // money. It has to refuse as well, not stop at the limit and leave the rest as an advance.
    const Case cases[] = {{"chosen allocations", chosen}, {"automatic choice", receipt(orders * 1000)}};
    for (const auto& c : cases) {
        auto r = record(c.input);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, expected) << c.name;
        EXPECT_EQ(query_int("SELECT COUNT(*) FROM payment_records"), 0) << c.name;
        EXPECT_EQ(query_int("SELECT COALESCE(SUM(paid_amount), 0) FROM sales_orders"), 0) << c.name;
    }
    // One order fewer is a voucher like any other.
    chosen.allocations.pop_back();
    // Keeps the amount equal to the sum of the remaining 200 allocations. The orders are still
    // fully open because the refused attempts paid nothing on them.
    chosen.amount -= 1000;
    auto r = record(chosen);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->allocations.size(), kVoucherAllocationsMax);
}

}  // namespace
}  // namespace zarem::b2b
