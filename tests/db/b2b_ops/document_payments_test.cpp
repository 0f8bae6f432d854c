#include "db/b2b_ops/document_payments.h"
#include "db/b2b_ops/payments.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "finance_fixture.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

using test_support::FinanceTest;
using test_support::kAccountant;
using test_support::kAdmin;
using test_support::kManager;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::OrderRow;
using test_support::PurchaseOrderRow;
using test_support::VoucherRow;

DocumentPaymentInput receipt(std::int64_t so_id, std::int64_t amount) {
    DocumentPaymentInput in;
    in.direction = "ar";
    in.ref_type = "so";
    in.ref_id = so_id;
    in.amount = amount;
    return in;
}

DocumentPaymentInput supplier_payment(std::int64_t po_id, std::int64_t amount) {
    DocumentPaymentInput in;
    in.direction = "ap";
    in.ref_type = "po";
    in.ref_id = po_id;
    in.amount = amount;
    return in;
}

TEST(DocumentPaymentInput, ChecksRunInOrderBeforeTheDatabase) {
    // A poisoned lock fails every use of the database with the lock
    // message, so each expected text proves the check came before it.
    db::SharedDatabase poisoned{std::make_shared<db::ConnectionCell>(),
                                std::make_shared<db::PathCell>()};
    poisoned.connection->poisoned = true;
    struct Case {
        const char* name;
        DocumentPaymentInput input;
        Actor actor;
        std::string error;
    };
    auto with = [](DocumentPaymentInput in, auto change) {
        change(in);
        return in;
    };
    const std::string kPairing = "Loại chứng từ thanh toán không hợp lệ (chỉ hỗ trợ AR/SO hoặc AP/PO)";
    const Case cases[] = {
        {"sales may not record", receipt(1, 100), kSales,
         "Chỉ Admin, Quản lý hoặc Kế toán mới có quyền xác nhận thu/chi và gạch nợ công nợ."},
        {"purchasing may not pay", supplier_payment(1, 100), kPurchasing,
         "Chỉ Admin, Quản lý hoặc Kế toán mới có quyền xác nhận thu/chi và gạch nợ công nợ."},
        {"amount before pairing", with(receipt(1, 0), [](auto& in) { in.ref_type = "po"; }),
         kAccountant, "Số tiền thanh toán phải lớn hơn 0"},
        {"negative amount", receipt(1, -1), kAccountant, "Số tiền thanh toán phải lớn hơn 0"},
        {"ar with po", with(receipt(1, 100), [](auto& in) { in.ref_type = "po"; }), kAccountant,
         kPairing},
        {"ap with so", with(supplier_payment(1, 100), [](auto& in) { in.ref_type = "so"; }),
         kAccountant, kPairing},
        {"expense", with(receipt(1, 100), [](auto& in) { in.direction = "expense"; }), kAccountant,
         kPairing},
        {"card", with(receipt(1, 100), [](auto& in) { in.method = " Card "; }), kAccountant,
         "Phương thức thanh toán không hợp lệ: card (chỉ hỗ trợ bank_transfer, cash, offset, "
         "cn_offset)"},
        {"day month year", with(receipt(1, 100), [](auto& in) { in.payment_date = "07/03/2025"; }),
         kAccountant, "Ngày chứng từ không hợp lệ: 07/03/2025"},
        {"accepted input reaches the lock",
         with(receipt(1, 100), [](auto& in) {
             in.direction = " AR ";
             in.ref_type = " SO ";
             in.method = "Cash";
         }),
         kManager, "Lỗi khóa kết nối SQLite"},
    };
    for (const auto& c : cases) {
        auto r = record_document_payment(poisoned, c.actor, c.input);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.error) << c.name;
    }
}

class DocumentPayments : public FinanceTest {
protected:
    std::int64_t customer = add_customer("Khách A", 0, "Công ty A");
    std::int64_t supplier = add_supplier("NCC A");

    std::int64_t order(std::int64_t total, std::int64_t deposit = 0,
                       const std::string& status = "confirmed") {
        OrderRow o;
        o.so_code = fresh_code("SO-P-");
        o.customer_id = customer;
        o.customer_name = "Công ty A";
        o.total_amount = total;
        o.deposit_required = deposit;
        o.deposit_status = deposit > 0 ? "unpaid" : "not_required";
        o.status = status;
        return add_order(o);
    }
    std::int64_t purchase(std::int64_t total, const std::string& status = "ordered") {
        PurchaseOrderRow o;
        o.supplier_id = supplier;
        o.total_amount = total;
        o.status = status;
        return add_po(o);
    }
    std::int64_t so_int(const char* column, std::int64_t id) {
        return query_int(std::string("SELECT ") + column + " FROM sales_orders WHERE id = " +
                         std::to_string(id));
    }
    std::string so_text(const char* column, std::int64_t id) {
        return query_string(std::string("SELECT ") + column + " FROM sales_orders WHERE id = ?1", id);
    }
    std::int64_t po_paid(std::int64_t id) {
        return query_int("SELECT ap_paid_amount FROM purchase_orders WHERE id = " +
                         std::to_string(id));
    }
};

TEST_F(DocumentPayments, ReceiptIsStoredAndRecomputesTheOrder) {
    const std::int64_t so = order(1'000'000, 300'000);
    auto in = receipt(so, 280'000);  // within the 50 000 bank-fee tolerance
    in.bank_ref = "  FT123 ";
    in.note = " cọc ";
    in.confirmed_by = " Kế toán ";
    auto r = record_document_payment(shared, kAccountant, in);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_GT(r->id, 0);
    EXPECT_FALSE(r->cloud_id);
    EXPECT_EQ(r->direction, "ar");
    EXPECT_EQ(r->ref_type, "so");
    EXPECT_EQ(r->ref_code, so_text("so_code", so));
    EXPECT_EQ(r->partner_id, customer);
    EXPECT_EQ(r->partner_name, "Công ty A");
    EXPECT_EQ(r->payment_date, "2025-03-07");
    EXPECT_EQ(r->method, "bank_transfer");
    EXPECT_EQ(r->bank_ref, "FT123");
    EXPECT_EQ(r->note, "cọc");
    EXPECT_EQ(r->confirmed_by, "Kế toán");
    EXPECT_EQ(r->status, "posted");
    EXPECT_EQ(r->event_id.size(), 32u);
    EXPECT_EQ(r->created_at, "2025-03-07 10:00:00");
    EXPECT_TRUE(r->updated_at.starts_with("2025-03-07T03:00:00")) << r->updated_at;
    EXPECT_TRUE(r->updated_at.ends_with("Z"));
    EXPECT_EQ(query_int("SELECT synced FROM payment_records"), 0);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM payment_allocations"), 0);

    EXPECT_EQ(so_int("paid_amount", so), 280'000);
    EXPECT_EQ(so_int("deposit_paid", so), 280'000);
    EXPECT_EQ(so_text("deposit_status", so), "paid");
    EXPECT_EQ(so_text("updated_at", so), r->updated_at);
}

TEST_F(DocumentPayments, SalesOrderBalanceRules) {
    const std::int64_t so = order(1'000'000);
    add_credit_note(so, customer, 300'000);
    add_credit_note(so, customer, 900'000, "sales_return_good", "cancelled");  // does not count
    // 700 000 is still open.
    auto over = record_document_payment(shared, kAccountant, receipt(so, 700'001));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message,
              "Số tiền thu (700.001 đ) vượt quá số dư còn phải thu của đơn hàng " +
                  so_text("so_code", so) + " (700.000 đ)");
    ASSERT_TRUE(record_document_payment(shared, kAccountant, receipt(so, 700'000)));

    // Credit notes above the total: the message shows 0, not a negative balance.
    const std::int64_t so2 = order(100'000);
    add_credit_note(so2, customer, 150'000, "sales_return_defective");
    auto none_left = record_document_payment(shared, kAccountant, receipt(so2, 1));
    ASSERT_FALSE(none_left);
    EXPECT_TRUE(none_left.error().message.ends_with("(0 đ)")) << none_left.error().message;

    auto missing = record_document_payment(shared, kAccountant, receipt(9999, 1));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Không tìm thấy đơn hàng (SO ID #9999)");

    const std::int64_t cancelled = order(100'000, 0, "cancelled");
    const std::string before = snapshot();
    auto refused = record_document_payment(shared, kAccountant, receipt(cancelled, 1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Không thể ghi nhận thu tiền cho đơn hàng " +
                                           so_text("so_code", cancelled) + " đã hủy");
    EXPECT_EQ(snapshot(), before);
}

// Every refusal that names money writes it as the screens do, with dots
// between the thousands, so a cashier compares like with like.
TEST_F(DocumentPayments, RefusalsWriteMoneyWithThousandsSeparators) {
    const std::int64_t so = order(41'771'500, 12'531'450);
    const std::int64_t po = purchase(8'500'000);
    const std::string so_code = so_text("so_code", so);
    const std::string po_code = query_string("SELECT po_code FROM purchase_orders WHERE id = ?1", po);
    PaymentVoucherInput allocated;
    allocated.direction = "ar";
    allocated.partner_id = customer;
    allocated.amount = 50'000'000;
    allocated.allocations = {{"so", so, 50'000'000}};
    PaymentVoucherInput over_voucher = allocated;
    over_voucher.amount = 40'000'000;
    PaymentVoucherInput refund;
    refund.direction = "ar_refund";
    refund.partner_id = customer;
    refund.method = "cash";
    refund.amount = 2'500'000;
    struct Case {
        const char* name;
        std::function<Result<std::string>()> act;
        std::string message;
    };
    auto message_of = [](auto r) -> Result<std::string> {
        if (r) return std::string("accepted");
        return r.error().message;
    };
    const Case cases[] = {
        {"receipt over the order's balance",
         [&] { return message_of(record_document_payment(shared, kAccountant, receipt(so, 50'000'000))); },
         "Số tiền thu (50.000.000 đ) vượt quá số dư còn phải thu của đơn hàng " + so_code + " (41.771.500 đ)"},
        {"payment over the order's payable",
         [&] { return message_of(record_document_payment(shared, kAccountant, supplier_payment(po, 12'000'000))); },
         "Số tiền chi (12.000.000 đ) vượt quá công nợ còn lại của đơn mua hàng " + po_code + " (8.500.000 đ)"},
        {"allocation over the order's balance",
         [&] { return message_of(record_payment_voucher_with_allocations(shared, kAccountant, allocated)); },
         "Số tiền phân bổ (50.000.000 đ) vượt quá số dư còn phải thu của " + so_code + " (41.771.500 đ)"},
        {"allocations over the voucher",
         [&] { return message_of(record_payment_voucher_with_allocations(shared, kAccountant, over_voucher)); },
         "Tổng số tiền phân bổ (50.000.000 đ) vượt quá tổng số tiền chứng từ (40.000.000 đ)"},
        {"refund over what was received",
         [&] { return message_of(record_payment_voucher_with_allocations(shared, kAccountant, refund)); },
         "Số tiền hoàn khách (2.500.000 đ) vượt quá số tiền đã thu còn có thể hoàn (0 đ)"},
    };
    const std::string before = snapshot();
    for (const Case& c : cases) {
        auto got = c.act();
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(*got, c.message) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(DocumentPayments, BalanceComesFromTheVouchersNotAStalePaidAmount) {
    const std::int64_t so = order(1'000'000);
    // A pulled row claims the order is paid; no voucher says so.
    exec("UPDATE sales_orders SET paid_amount = 1000000");
    auto r = record_document_payment(shared, kAccountant, receipt(so, 1'000'000));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(so_int("paid_amount", so), 1'000'000);
}

TEST_F(DocumentPayments, PurchaseOrderStatusAndBalanceRules) {
    struct Case {
        std::string status;
        bool accepted;
    };
    for (const Case& c : {Case{"draft", false}, Case{"cancelled", false}, Case{"ordered", true},
                          Case{"partially_received", true}, Case{"received", true},
                          Case{"Draft", true}}) {
        const std::int64_t po = purchase(500'000, c.status);
        auto r = record_document_payment(shared, kManager, supplier_payment(po, 100'000));
        EXPECT_EQ(r.has_value(), c.accepted) << c.status;
        if (!c.accepted) {
            const std::string code =
                query_string("SELECT po_code FROM purchase_orders WHERE id = ?1", po);
            EXPECT_EQ(r.error().message, "Không thể ghi nhận thanh toán AP cho đơn mua hàng " + code +
                                             " ở trạng thái '" + c.status +
                                             "' (cần xác nhận đặt hàng trước)")
                << c.status;
        } else {
            EXPECT_EQ(po_paid(po), 100'000) << c.status;
            EXPECT_EQ(r->partner_id, supplier);
            EXPECT_EQ(r->partner_name, "NCC A");
        }
    }

    const std::int64_t po = purchase(500'000);
    ASSERT_TRUE(record_document_payment(shared, kAdmin, supplier_payment(po, 500'000)));
    auto over = record_document_payment(shared, kAdmin, supplier_payment(po, 1));
    ASSERT_FALSE(over);
    const std::string code = query_string("SELECT po_code FROM purchase_orders WHERE id = ?1", po);
    EXPECT_EQ(over.error().message,
              "Số tiền chi (1 đ) vượt quá công nợ còn lại của đơn mua hàng " + code + " (0 đ)");

    auto missing = record_document_payment(shared, kAdmin, supplier_payment(777, 1));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Không tìm thấy đơn mua hàng (PO ID #777)");
}

TEST_F(DocumentPayments, OffsetPaymentIsStoredButMovesNoPaidAmount) {
    const std::int64_t po = purchase(500'000);
    const std::int64_t so = order(500'000);
    for (const char* method : {"offset", "CN_OFFSET"}) {
        auto in = supplier_payment(po, 100'000);
        in.method = method;
        auto paid = record_document_payment(shared, kAccountant, in);
        ASSERT_TRUE(paid) << method << ": " << paid.error().message;
        EXPECT_EQ(paid->method, ascii_lower(method));
        auto got = receipt(so, 100'000);
        got.method = method;
        ASSERT_TRUE(record_document_payment(shared, kAccountant, got)) << method;
    }
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM payment_records"), 4);
    EXPECT_EQ(po_paid(po), 0);
    EXPECT_EQ(so_int("paid_amount", so), 0);
}

TEST_F(DocumentPayments, VoidRecomputesEveryOrderItTouchedOnce) {
    const std::int64_t a = order(1'000'000, 200'000);
    const std::int64_t b = order(1'000'000);
    exec("UPDATE sales_orders SET note = '  ghi chú cũ  ' WHERE id = " + std::to_string(a));
    VoucherRow v;
    v.ref_type = "multi";
    v.partner_id = customer;
    v.amount = 500'000;
    const std::int64_t voucher = add_voucher(v);
    add_allocation(voucher, "so", a, 300'000);
    add_allocation(voucher, "so", b, 200'000);
    add_allocation(voucher, "so", a, 0);  // a second row for the same order: one recompute
    // The orders' figures as the voucher writer left them.
    exec("UPDATE sales_orders SET paid_amount = 300000, deposit_paid = 200000, deposit_status = "
         "'paid' WHERE id = " + std::to_string(a));
    exec("UPDATE sales_orders SET paid_amount = 200000 WHERE id = " + std::to_string(b));

    Actor actor = kAccountant;
    actor.name = "  ";
    ASSERT_TRUE(void_payment_record_local(shared, actor, voucher, "  nhầm khách  "));

    const std::string line = "[Hủy chứng từ PT-" + std::to_string(voucher) +
                             " - 500.000 đ] (system) nhầm khách";
    EXPECT_EQ(so_text("note", a), "ghi chú cũ\n" + line);
    EXPECT_EQ(so_text("note", b), line);
    EXPECT_EQ(so_int("paid_amount", a), 0);
    EXPECT_EQ(so_int("deposit_paid", a), 0);
    EXPECT_EQ(so_text("deposit_status", a), "unpaid");
    EXPECT_EQ(so_int("paid_amount", b), 0);
    EXPECT_EQ(query_string("SELECT status || '|' || void_reason || '|' || voided_by || '|' || "
                           "synced FROM payment_records"),
              "voided|nhầm khách|system|0");
    EXPECT_EQ(query_string("SELECT voided_at FROM payment_records"),
              query_string("SELECT updated_at FROM payment_records"));
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM payment_allocations"), 3);

    const std::string before = snapshot();
    auto again = void_payment_record_local(shared, kAccountant, voucher, "lần hai");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message,
              "Chứng từ thanh toán #" + std::to_string(voucher) + " đã được hủy (void) trước đó");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DocumentPayments, VoidOfASupplierPaymentRewritesItsOrder) {
    const std::int64_t po = purchase(900'000);
    exec("UPDATE purchase_orders SET note = 'Đặt gấp'");
    auto first = record_document_payment(shared, kAccountant, supplier_payment(po, 400'000));
    auto second = record_document_payment(shared, kAccountant, supplier_payment(po, 100'000));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(po_paid(po), 500'000);

    Actor actor = kAdmin;
    actor.name = "Chị Hoa";
    ASSERT_TRUE(void_payment_record_local(shared, actor, first->id, "Chi trùng"));
    EXPECT_EQ(po_paid(po), 100'000);
    EXPECT_EQ(query_string("SELECT note FROM purchase_orders"),
              "Đặt gấp\n[Hủy chứng từ PC-" + std::to_string(first->id) +
                  " - 400.000 đ] (Chị Hoa) Chi trùng");
}

TEST_F(DocumentPayments, PaymentFollowedByItsVoidLeavesTheFiguresAsTheyWere) {
    const std::int64_t so = order(2'000'000, 500'000);
    ASSERT_TRUE(record_document_payment(shared, kAccountant, receipt(so, 100'000)));
    const auto figures = [&] {
        return query_string(
            "SELECT paid_amount || '|' || deposit_paid || '|' || deposit_status || '|' || status "
            "FROM sales_orders WHERE id = ?1",
            so);
    };
    const std::string before = figures();
    auto r = record_document_payment(shared, kAccountant, receipt(so, 450'000));
    ASSERT_TRUE(r);
    EXPECT_NE(figures(), before);
    ASSERT_TRUE(void_payment_record_local(shared, kAccountant, r->id, "nhập sai"));
    EXPECT_EQ(figures(), before);
}

TEST_F(DocumentPayments, VoidTouchesOnlyTheOrdersNamed) {
    const std::int64_t so = order(1'000'000);
    exec("UPDATE sales_orders SET paid_amount = 123");  // left alone unless recomputed
    VoucherRow expense;
    expense.direction = "expense";
    expense.ref_type = "expense";
    expense.amount = 50'000;
    const std::int64_t e = add_voucher(expense);
    VoucherRow advance;
    advance.ref_type = "customer";
    advance.ref_id = customer;  // a customer id, not an order id
    advance.partner_id = customer;
    advance.amount = 70'000;
    const std::int64_t adv = add_voucher(advance);

    const std::string orders_before =
        query_string("SELECT paid_amount || note || updated_at FROM sales_orders");
    ASSERT_TRUE(void_payment_record_local(shared, kAdmin, e, "trùng"));
    ASSERT_TRUE(void_payment_record_local(shared, kAdmin, adv, "trùng"));
    EXPECT_EQ(query_string("SELECT paid_amount || note || updated_at FROM sales_orders"),
              orders_before);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM payment_records WHERE status = 'voided'"), 2);
    (void)so;
}

// Sales read a sales order's note but only the receipts and refunds of their
// orders: the void of any other voucher naming the order leaves no line in
// it (the order is still recomputed), as the server keeps such lines out.
TEST_F(DocumentPayments, VoidLineGoesOnlyWhereTheVoucherIsRead) {
    const struct {
        const char* direction;
        bool noted;
    } cases[] = {
        {"ar", true}, {"ar_refund", true}, {" AR ", true}, {"expense", false}, {"ap", false},
    };
    for (const auto& c : cases) {
        const std::int64_t so = order(1'000'000);
        exec("UPDATE sales_orders SET note = 'Ghi chú' WHERE id = " + std::to_string(so));
        VoucherRow v;
        v.direction = c.direction;
        v.ref_id = so;
        v.amount = 7'777'000;
        const std::int64_t id = add_voucher(v);
        ASSERT_TRUE(void_payment_record_local(shared, kAccountant, id, "hoa hồng cho anh B")) << c.direction;
        const std::string note = so_text("note", so);
        EXPECT_EQ(note.find("-" + std::to_string(id) + " - ") != std::string::npos, c.noted) << c.direction << ": " << note;
        EXPECT_EQ(note.find("hoa hồng") != std::string::npos, c.noted) << c.direction << ": " << note;
    }
}

TEST_F(DocumentPayments, VoidRefusals) {
    const std::int64_t so = order(1'000'000);
    auto r = record_document_payment(shared, kAccountant, receipt(so, 10'000));
    ASSERT_TRUE(r);
    const std::string before = snapshot();
    for (const Actor& actor : {kManager, kSales, kPurchasing}) {
        auto refused = void_payment_record_local(shared, actor, r->id, "x");
        ASSERT_FALSE(refused) << user_role_code(actor.role);
        EXPECT_EQ(refused.error().message, "Tài khoản hiện tại không có quyền hủy phiếu thu/chi.");
    }
    auto missing = void_payment_record_local(shared, kAdmin, 4242, "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Không tìm thấy chứng từ thanh toán #4242");
    // The reason is the audit trail's only account of why: a caller that
    // skips its dialog is refused too.
    for (const char* blank : {"", "   ", "\t\n"}) {
        auto refused = void_payment_record_local(shared, kAdmin, r->id, blank);
        ASSERT_FALSE(refused) << "reason '" << blank << "'";
        EXPECT_EQ(refused.error().message, "Vui lòng nhập lý do hủy chứng từ.");
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DocumentPayments, PaymentsOfADocumentShowTheirShareOfIt) {
    const std::int64_t a = order(1'000'000);
    const std::int64_t b = order(1'000'000);
    const std::string code_a = so_text("so_code", a);
    auto direct = record_document_payment(shared, kAccountant, receipt(a, 100'000));
    ASSERT_TRUE(direct);
    VoucherRow v;
    v.ref_type = "multi";
    v.ref_code = "TAM-UNG";
    v.partner_id = customer;
    v.amount = 900'000;
    const std::int64_t multi = add_voucher(v);
    add_allocation(multi, "so", a, 250'000);
    add_allocation(multi, "so", a, 50'000);
    add_allocation(multi, "so", b, 600'000);
    VoucherRow other;
    other.ref_id = b;
    other.amount = 5;
    add_voucher(other);
    ASSERT_TRUE(void_payment_record_local(shared, kAdmin, direct->id, "sai"));

    auto rows = list_payments_for_document(shared, " SO ", a);
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].id, multi);
    EXPECT_EQ((*rows)[0].ref_code, code_a);
    EXPECT_EQ((*rows)[0].amount, 300'000);
    EXPECT_EQ((*rows)[1].id, direct->id);  // voided ones are listed too
    EXPECT_EQ((*rows)[1].status, "voided");
    EXPECT_EQ((*rows)[1].amount, 100'000);

    auto none = list_payments_for_document(shared, "customer", a);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(DocumentPayments, AllocationsOfAPaymentInIdOrder) {
    VoucherRow v;
    v.amount = 30;
    const std::int64_t p = add_voucher(v);
    add_allocation(p, "so", 7, 10);
    add_allocation(p, "po", 3, 20);
    auto rows = list_payment_allocations_for_payment(shared, p);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].ref_type, "so");
    EXPECT_EQ((*rows)[0].ref_id, 7);
    EXPECT_EQ((*rows)[1].ref_type, "po");
    EXPECT_EQ((*rows)[1].allocated_amount, 20);
    auto none = list_payment_allocations_for_payment(shared, p + 1);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(DocumentPayments, CashBookFilter) {
    auto voucher = [&](const char* direction, const char* method, const char* date,
                       const char* partner, const char* status = "posted") {
        VoucherRow v;
        v.direction = direction;
        v.method = method;
        v.payment_date = date;
        v.partner_name = partner;
        v.status = status;
        v.amount = 1;
        return add_voucher(v);
    };
    const std::int64_t r1 = voucher("ar", "bank_transfer", "2026-01-04", "Công ty Ánh Dương");
    const std::int64_t r2 = voucher("ar", "offset", "2026-01-05", "Cửa hàng Bình");
    const std::int64_t r3 = voucher("ap", "cn_offset", "2026-01-05 16:30:00", "NCC Đông Á");
    const std::int64_t r4 = voucher("ap", "cash", "2026-01-06", "NCC Đông Á", "voided");
    const std::int64_t r5 = voucher("AR", "CASH", "2026-01-06", "Khách lẻ");

    struct Case {
        const char* name;
        PaymentRecordFilter filter;
        std::vector<std::int64_t> ids;
    };
    auto filter = [](auto change) {
        PaymentRecordFilter f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"all, newest day first then id", {}, {r5, r4, r3, r2, r1}},
        {"direction ignores case", filter([](auto& f) { f.direction = " ar "; }), {r5, r2, r1}},
        {"blank direction is none", filter([](auto& f) { f.direction = "  "; }),
         {r5, r4, r3, r2, r1}},
        {"OFFSET lists both offset methods", filter([](auto& f) { f.method = "OFFSET"; }), {r3, r2}},
        {"a plain method", filter([](auto& f) { f.method = "Cash"; }), {r5, r4}},
        {"date bounds on the day", filter([](auto& f) {
             f.date_from = "2026-01-05T10:00";
             f.date_to = " 2026-01-05 ";
         }),
         {r3, r2}},
        {"folded search", filter([](auto& f) { f.search = "dong a"; }), {r4, r3}},
        {"search and direction", filter([](auto& f) {
             f.search = "anh duong";
             f.direction = "ar";
         }),
         {r1}},
    };
    for (const auto& c : cases) {
        auto rows = list_payment_records_filtered(shared, c.filter);
        ASSERT_TRUE(rows) << c.name << ": " << rows.error().message;
        std::vector<std::int64_t> ids;
        for (const auto& r : *rows) ids.push_back(r.id);
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

// The list is ordered outside SQLite; it must match ORDER BY payment_date
// DESC, id DESC to the byte: shared prefixes, a date only a prefix of
// another, texts past sixteen bytes, bytes above 0x7f, ties broken by id, and
// rows inserted out of date order.
TEST_F(DocumentPayments, CashBookOrderMatchesSqliteOrder) {
    const char* dates[] = {"2026-01-05",          "2026-01-05 16:30:00", "2026-01-05 16:30:01", "2026-01-05",
                           "2026-01-0",           "",                    "2026-01-05 16:30:00", "Ngày 05/01/2026",
                           "Ngày 05/01/2025",     "2026-01-05\t",       "2025-12-31",          "2026-01-05 16:3",
                           "2026-01-05 16:30:0",  "2026-01-05 16:30:00Z", "2026-01-05"};
    int n = 0;
    for (const char* d : dates) {
        VoucherRow v;
        v.payment_date = d;
        v.partner_name = ++n % 2 ? "Khách Ánh" : "Nhà cung cấp";
        v.amount = 1;
        add_voucher(v);
    }
    std::vector<std::int64_t> expected;
    {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare("SELECT id FROM payment_records ORDER BY payment_date DESC, id DESC");
        ASSERT_TRUE(st);
        while (*st->step()) expected.push_back(*st->get_i64(0));
    }
    for (const char* search : {"", "  "}) {
        PaymentRecordFilter f;
        f.search = search;
        auto rows = list_payment_records_filtered(shared, f);
        ASSERT_TRUE(rows) << rows.error().message;
        std::vector<std::int64_t> ids;
        for (const auto& r : *rows) ids.push_back(r.id);
        EXPECT_EQ(ids, expected);
    }
    // The search path keeps the same order for the rows it finds.
    PaymentRecordFilter f;
    f.search = "khach anh";
    auto rows = list_payment_records_filtered(shared, f);
    ASSERT_TRUE(rows) << rows.error().message;
    std::vector<std::int64_t> ids;
    for (const auto& r : *rows) ids.push_back(r.id);
    ASSERT_EQ(ids.size(), 8u);
    std::vector<std::int64_t> kept;
    for (std::int64_t id : expected)
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) kept.push_back(id);
    EXPECT_EQ(ids, kept);
}

// The cash book's first page comes from the glance while the whole list
// loads: its rows must be the whole list's first rows, in its order, and its
// count the whole list's, for every filter it answers.
TEST_F(DocumentPayments, CashBookGlanceIsTheListsFirstRows) {
    const char* dates[] = {"2026-01-05", "2026-01-05 16:30:00", "", "2026-01-0", "2025-12-31", "2026-01-05",
                           "Ngày 05/01/2026", "2026-01-06", "2026-01-05 16:30:00"};
    const char* directions[] = {"ar", "ap", "AR"};
    const char* methods[] = {"cash", "bank_transfer", "offset", "cn_offset"};
    int n = 0;
    for (const char* d : dates) {
        VoucherRow v;
        v.payment_date = d;
        v.direction = directions[n % 3];
        v.method = methods[n % 4];
        v.partner_name = n % 2 ? "Khách Ánh" : "Nhà cung cấp";
        v.amount = 1;
        ++n;
        add_voucher(v);
    }
    auto filter = [](auto change) {
        PaymentRecordFilter f;
        change(f);
        return f;
    };
    const std::pair<const char*, PaymentRecordFilter> filters[] = {
        {"all", {}},
        {"receipts", filter([](auto& f) { f.direction = "ar"; })},
        {"offsets", filter([](auto& f) { f.method = "offset"; })},
        {"a day", filter([](auto& f) {
             f.date_from = "2026-01-05";
             f.date_to = "2026-01-05";
         })},
        {"nothing matches", filter([](auto& f) { f.date_from = "2030-01-01"; })},
    };
    for (const auto& [name, f] : filters) {
        auto whole = list_payment_records_filtered(shared, f);
        ASSERT_TRUE(whole) << name << ": " << whole.error().message;
        for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{3}, whole->size(), whole->size() + 5}) {
            SCOPED_TRACE(fmt::format("{}, first {}", name, limit));
            auto glance = glance_payment_records_filtered(shared, f, limit);
            ASSERT_TRUE(glance) << glance.error().message;
            ASSERT_TRUE(glance->has_value());
            EXPECT_EQ((*glance)->total, whole->size());
            std::vector<std::int64_t> got, want;
            for (const auto& r : (*glance)->first) got.push_back(r.id);
            for (std::size_t i = 0; i < std::min(limit, whole->size()); ++i) want.push_back((*whole)[i].id);
            EXPECT_EQ(got, want);
        }
    }
    // A search is matched by folded words only the whole read knows.
    PaymentRecordFilter searched;
    searched.search = "khach anh";
    auto glance = glance_payment_records_filtered(shared, searched, 20);
    ASSERT_TRUE(glance);
    EXPECT_FALSE(glance->has_value());
}

TEST_F(DocumentPayments, FilterTextIsBoundNotSpliced) {
    VoucherRow v;
    v.amount = 1;
    add_voucher(v);
    PaymentRecordFilter f;
    f.direction = "ar') OR 1=1 --";
    f.date_from = "'; DROP TABLE payment_records; --";
    auto rows = list_payment_records_filtered(shared, f);
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_TRUE(rows->empty());
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM payment_records"), 1);
}

}  // namespace
}  // namespace zarem::b2b
