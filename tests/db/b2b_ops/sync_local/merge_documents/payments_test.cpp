// The payment group of the document merge: vouchers matched by cloud id,
// then event id; voids final both ways; allocations upserted by voucher,
// type and order; then the paid amounts of every order touched.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/merge_documents/merge_documents.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::text_of;

constexpr const char* kOld = "2026-01-01T00:00:00Z";
constexpr const char* kNew = "2026-06-01T00:00:00Z";

// A voucher as the pull hands it: ids are cloud ids.
PaymentRecord pulled_payment(std::int64_t cloud_id, std::string direction, std::string ref_type,
                             std::int64_t ref_id, std::int64_t amount, std::string updated_at = kNew) {
    PaymentRecord p;
    p.id = cloud_id;
    p.cloud_id = cloud_id;
    p.direction = std::move(direction);
    p.ref_type = std::move(ref_type);
    p.ref_id = ref_id;
    p.amount = amount;
    p.updated_at = std::move(updated_at);
    return p;
}

CloudPaymentAllocationRow pulled_allocation(std::int64_t cloud_id, std::int64_t payment, std::string type,
                                            std::int64_t order, std::int64_t amount) {
    CloudPaymentAllocationRow a;
    a.id = cloud_id;
    a.payment_id = payment;
    a.ref_type = std::move(type);
    a.ref_id = order;
    a.allocated_amount = amount;
    a.created_at = kOld;
    return a;
}

class MergePayments : public ::testing::Test {
protected:
    // Two local sales orders (cloud 90, 91) and a purchase order (cloud 95)
    // of a customer (cloud 70) and a supplier (cloud 50).
    void SetUp() override {
        shared = {};
        dir = std::make_unique<test::TempDataDir>();
        shared = test::open_test_database(*dir);
        exec(shared,
             "INSERT INTO customers (id, cloud_id, name) VALUES (1, 70, 'Công ty Hòa Bình');"
             "INSERT INTO suppliers (id, cloud_id, name) VALUES (1, 50, 'NCC Đông Á');"
             "INSERT INTO sales_orders (id, cloud_id, so_code, customer_id, customer_name, deposit_required, "
             "updated_at) VALUES (1, 90, 'SO-1', 1, 'Công ty Hòa Bình', 2000000, '" + std::string(kOld) + "'), "
             "(2, 91, 'SO-2', 1, 'Công ty Hòa Bình', 0, '" + std::string(kOld) + "');"
             "INSERT INTO purchase_orders (id, cloud_id, po_code, supplier_id, supplier_name, updated_at) "
             "VALUES (1, 95, 'PO-1', 1, 'NCC Đông Á', '" + std::string(kOld) + "')");
    }

    Result<std::uint64_t> merge(const CloudDocumentTables& pulled, bool sales = false) {
        set_aside.clear();
        return merge_cloud_documents_into_local(shared, pulled, sales, !sales, &set_aside);
    }
    SetAsideRows set_aside;

    std::string payments() {
        return text_of(shared,
                       "SELECT COALESCE(group_concat(id || ':' || COALESCE(cloud_id, '-') || ':' || direction || ':' "
                       "|| ref_type || ':' || ref_id || ':' || amount || ':' || status || ':' || event_id, '|'), '') "
                       "FROM (SELECT * FROM payment_records ORDER BY id)");
    }
    std::string allocations() {
        return text_of(shared,
                       "SELECT COALESCE(group_concat(payment_id || ':' || ref_type || ':' || ref_id || ':' || "
                       "allocated_amount || ':' || COALESCE(cloud_id, '-'), '|'), '') FROM (SELECT * FROM "
                       "payment_allocations ORDER BY id)");
    }
    std::string order(int id) {
        return text_of(shared, "SELECT paid_amount || '/' || deposit_paid || '/' || deposit_status || '/' || "
                               "updated_at FROM sales_orders WHERE id = " + std::to_string(id));
    }

    std::unique_ptr<test::TempDataDir> dir;
    SharedDatabase shared;
};

TEST_F(MergePayments, MatchedByCloudIdThenEventIdNeverInsertedTwice) {
    exec(shared,
         "INSERT INTO payment_records (id, cloud_id, direction, ref_type, ref_id, amount, event_id, updated_at) "
         "VALUES (1, 500, 'ar', 'so', 1, 100, '', '2026-01-01T00:00:00Z'), "
         "(2, NULL, 'ar', 'so', 1, 200, 'ev-2', '2026-01-01T00:00:00Z')");
    CloudDocumentTables pulled;
    pulled.payment_records = {pulled_payment(500, "ar", "so", 90, 150), pulled_payment(501, "AR ", " SO", 90, 250)};
    pulled.payment_records[1].event_id = " ev-2 ";
    auto processed = merge(pulled);
    ASSERT_TRUE(processed) << processed.error().full_text();
    EXPECT_EQ(*processed, 2u);
    EXPECT_EQ(payments(), "1:500:ar:so:1:150:posted:|2:501:ar:so:1:250:posted:ev-2");
    EXPECT_EQ(order(1), "400/400/partial/2026-01-01T00:00:00Z") << "recomputed; updated_at untouched";
    // Again: the same two rows.
    ASSERT_TRUE(merge(pulled));
    EXPECT_EQ(payments(), "1:500:ar:so:1:150:posted:|2:501:ar:so:1:250:posted:ev-2");
}

// The void rule, both directions, against the clocks.
TEST_F(MergePayments, APulledVoidAlwaysLandsALocalVoidNeverComesBack) {
    struct Case {
        const char* name;
        const char* local_status;
        const char* local_updated;
        const char* pulled_status;
        const char* pulled_updated;
        const char* row;    // cloud id, amount, status after the merge
        const char* order;  // SO-1 paid / deposit paid / status
    };
    const Case cases[] = {
        {"pulled void over a newer local posted", "posted", "2099-01-01T00:00:00Z", " VOIDED ", kOld, "500:300:voided",
         "0/0/unpaid"},
        {"local void against a newer posted copy", "voided", kOld, "posted", "2099-01-01T00:00:00Z", "500:100:voided",
         "0/0/not_required"},
        {"both voided: the pulled copy is written", "voided", kOld, "Voided", kNew, "500:300:voided", "0/0/not_required"},
        {"posted, pulled newer", "posted", kOld, "", kNew, "500:300:posted", "0/0/not_required"},
        {"posted, local newer", "posted", "2099-01-01T00:00:00Z", "posted", kNew, "500:100:posted", "0/0/not_required"},
    };
    for (const Case& c : cases) {
        SetUp();
        // Unlinked locally but known by event id; allocated to SO-1, which a
        // pulled void must recompute without it.
        exec(shared, std::string("INSERT INTO payment_records (id, cloud_id, direction, ref_type, ref_id, amount, "
                                 "event_id, status, updated_at) VALUES (1, NULL, 'ar', 'multi', 0, 100, 'ev-1', '") +
                         c.local_status + "', '" + c.local_updated +
                         "'); INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) "
                         "VALUES (1, 'so', 1, 100)");
        CloudDocumentTables pulled;
        pulled.payment_records = {pulled_payment(500, "ar", "multi", 0, 300, c.pulled_updated)};
        pulled.payment_records[0].status = c.pulled_status;
        pulled.payment_records[0].event_id = "ev-1";
        auto processed = merge(pulled);
        ASSERT_TRUE(processed) << c.name << ": " << processed.error().full_text();
        EXPECT_EQ(text_of(shared, "SELECT cloud_id || ':' || amount || ':' || status FROM payment_records"), c.row)
            << c.name;
        EXPECT_EQ(order(1).substr(0, order(1).rfind('/')), c.order) << c.name;
    }
}

TEST_F(MergePayments, AllocationsAreUpsertedAndAMultiVoucherRecomputesItsOrders) {
    CloudDocumentTables pulled;
    PaymentRecord multi = pulled_payment(500, "ar", "multi", 77, 3000000);
    multi.partner_id = 70;
    pulled.payment_records = {multi};
    pulled.payment_allocations = {pulled_allocation(800, 500, "so", 90, 1990000),
                                  pulled_allocation(801, 500, "SO", 91, 1010000),
                                  // Not held locally: passed over.
                                  pulled_allocation(802, 500, "so", 999, 5), pulled_allocation(803, 999, "so", 90, 5)};
    ASSERT_TRUE(merge(pulled));
    EXPECT_EQ(payments(), "1:500:ar:multi:0:3000000:posted:");
    EXPECT_EQ(text_of(shared, "SELECT partner_id || '' FROM payment_records"), "1");
    EXPECT_EQ(allocations(), "1:so:1:1990000:800|1:so:2:1010000:801");
    EXPECT_EQ(order(1), "1990000/1990000/paid/2026-01-01T00:00:00Z");
    EXPECT_EQ(order(2), "1010000/0/not_required/2026-01-01T00:00:00Z");

    // Pulled again with a changed amount and an allocation that lost its id:
    // the same rows, the amount replaced, the cloud id kept.
    pulled.payment_allocations = {pulled_allocation(0, 500, "so", 90, 1000000)};
    ASSERT_TRUE(merge(pulled));
    EXPECT_EQ(allocations(), "1:so:1:1000000:800|1:so:2:1010000:801");
    EXPECT_EQ(order(1), "1000000/1000000/partial/2026-01-01T00:00:00Z");
}

// The cloud's allocations are other users' writes: one that would make an
// order read paid beyond its voucher, or pay an order of the wrong side or
// partner, is not taken; the others land as before.
TEST_F(MergePayments, AllocationsThatWouldOverpayAnOrderAreNotTaken) {
    exec(shared, "INSERT INTO customers (id, cloud_id, name) VALUES (2, 71, 'Công ty Sao Mai');"
                 "INSERT INTO sales_orders (id, cloud_id, so_code, customer_id, updated_at) VALUES (3, 92, 'SO-3', 2, '" +
                     std::string(kOld) + "')");
    CloudDocumentTables pulled;
    PaymentRecord receipt = pulled_payment(500, "ar", "multi", 0, 1000000);
    receipt.partner_id = 70;
    PaymentRecord payment = pulled_payment(501, "ap", "multi", 0, 500000);
    payment.partner_id = 50;
    PaymentRecord refund = pulled_payment(502, "ar_refund", "customer", 0, 1000);
    refund.partner_id = 70;
    PaymentRecord small = pulled_payment(503, "ar", "multi", 0, 1000);
    small.partner_id = 70;
    pulled.payment_records = {receipt, payment, refund, small};
    pulled.payment_allocations = {
        pulled_allocation(800, 500, "so", 90, 600000),
        pulled_allocation(801, 500, "so", 91, 500000),  // 1,100,000 on a receipt of 1,000,000
        pulled_allocation(802, 500, "so", 91, 400000),  // the same order again, now within it
        pulled_allocation(803, 500, "po", 95, 1),       // a purchase order on a receipt
        pulled_allocation(804, 501, "so", 90, 1),       // a sales order on a supplier payment
        pulled_allocation(805, 501, "po", 95, 500000),
        pulled_allocation(806, 502, "so", 90, 100),     // a refund carries none
        pulled_allocation(807, 503, "so", 92, 500),     // another customer's order
        pulled_allocation(808, 503, "so", 90, -7),      // stored as 0, which moves nothing
    };
    auto processed = merge(pulled);
    ASSERT_TRUE(processed) << processed.error().full_text();
    EXPECT_EQ(allocations(), "1:so:1:600000:800|1:so:2:400000:802|2:po:1:500000:805|4:so:1:0:808");
    const auto paid = [&] {
        return text_of(shared, "SELECT group_concat(paid_amount, ',') FROM (SELECT paid_amount FROM sales_orders "
                               "ORDER BY id)") +
               "/" + text_of(shared, "SELECT ap_paid_amount || '' FROM purchase_orders");
    };
    EXPECT_EQ(paid(), "600000,400000,0/500000");

    // Pulled again with an amount that no longer fits beside the other
    // order's share: the stored allocation stays as it was.
    pulled.payment_allocations = {pulled_allocation(800, 500, "so", 90, 700000)};
    ASSERT_TRUE(merge(pulled));
    EXPECT_EQ(allocations(), "1:so:1:600000:800|1:so:2:400000:802|2:po:1:500000:805|4:so:1:0:808");
    EXPECT_EQ(paid(), "600000,400000,0/500000");
}

TEST_F(MergePayments, ADocumentNotHeldLocallySkipsTheVoucher) {
    CloudDocumentTables pulled;
    PaymentRecord by_code = pulled_payment(500, "ar", "so", 999, 100);
    by_code.ref_code = " SO-2 ";
    PaymentRecord lost = pulled_payment(501, "ar", "so", 999, 100);
    lost.ref_code = "SO-9";
    pulled.payment_records = {by_code, lost, pulled_payment(502, "ar", "quote", 1, 100),
                              pulled_payment(503, "ap", "po", 95, 700), pulled_payment(504, "ap", "po", 96, 700)};
    auto processed = merge(pulled);
    ASSERT_TRUE(processed) << processed.error().full_text();
    EXPECT_EQ(payments(), "1:500:ar:so:2:100:posted:|2:503:ap:po:1:700:posted:");
    EXPECT_EQ(text_of(shared, "SELECT ap_paid_amount || '' FROM purchase_orders"), "700");
}

TEST_F(MergePayments, SalesGetsNoSupplierSideVouchersOrPurchaseOrderAllocations) {
    CloudDocumentTables pulled;
    pulled.payment_records = {pulled_payment(500, "ar", "multi", 0, 300), pulled_payment(501, "ap", "po", 95, 700),
                              pulled_payment(502, "expense", "expense", 0, 50)};
    pulled.payment_allocations = {pulled_allocation(800, 500, "so", 90, 100),
                                  pulled_allocation(801, 501, "po", 95, 200)};
    auto processed = merge(pulled, /*sales=*/true);
    ASSERT_TRUE(processed) << processed.error().full_text();
    EXPECT_EQ(payments(), "1:500:ar:multi:0:300:posted:");
    EXPECT_EQ(allocations(), "1:so:1:100:800");
    // Every other role takes all three and both allocations.
    SetUp();
    ASSERT_TRUE(merge(pulled));
    EXPECT_EQ(text_of(shared, "SELECT COUNT(*) || '/' || (SELECT COUNT(*) FROM payment_allocations) FROM "
                              "payment_records"),
              "3/2");
}

// A voucher whose write breaks the event index is set aside alone, in the
// user's words; the other voucher lands and pays its order.
TEST_F(MergePayments, AWriteBreakingTheEventIndexIsSetAsideAlone) {
    exec(shared,
         "INSERT INTO payment_records (id, cloud_id, direction, ref_type, ref_id, amount, event_id, updated_at) "
         "VALUES (1, 500, 'ar', 'so', 1, 100, 'ev-1', '2026-01-01T00:00:00Z'), "
         "(2, NULL, 'ar', 'so', 1, 200, 'ev-2', '2026-01-01T00:00:00Z')");
    CloudDocumentTables pulled;
    pulled.payment_records = {pulled_payment(600, "ar", "so", 91, 900), pulled_payment(500, "ar", "so", 90, 150)};
    pulled.payment_records[1].event_id = "ev-2";  // another local voucher's
    pulled.payment_records[1].payment_date = "2026-02-03";
    pulled.payment_records[1].partner_name = " Công ty Lan ";
    const std::string before = payments();
    auto processed = merge(pulled);
    ASSERT_TRUE(processed) << processed.error().full_text();
    EXPECT_EQ(*processed, 1u);
    EXPECT_EQ(payments(), before + "|3:600:ar:so:2:900:posted:");
    ASSERT_EQ(set_aside.size(), 1u);
    // Named so the user can find it: by its date, amount and partner.
    EXPECT_EQ(set_aside[0], (SetAsideRow{"Phiếu thu/chi", "#500 · 2026-02-03 · 150 đ · Công ty Lan",
                                         "mã sự kiện của bảng Phiếu thu/chi đã thuộc về một dòng khác trên máy này"}));
    EXPECT_EQ(order(1), "0/0/not_required/2026-01-01T00:00:00Z");
}

// Two pulled allocations under one cloud id: the second cannot be stored
// beside the first and is set aside; the voucher and the first land.
TEST_F(MergePayments, AnAllocationThisFileCannotTakeIsSetAside) {
    CloudDocumentTables pulled;
    pulled.payment_records = {pulled_payment(500, "ar", "multi", 0, 300)};
    pulled.payment_allocations = {pulled_allocation(800, 500, "so", 90, 100),
                                  pulled_allocation(800, 500, "so", 91, 200)};
    auto processed = merge(pulled);
    ASSERT_TRUE(processed) << processed.error().full_text();
    EXPECT_EQ(payments(), "1:500:ar:multi:0:300:posted:");
    EXPECT_EQ(allocations(), "1:so:1:100:800");
    ASSERT_EQ(set_aside.size(), 1u);
    EXPECT_EQ(set_aside[0], (SetAsideRow{"Phân bổ thanh toán", "#800 · phiếu thu/chi #500 · 200 đ · " + std::string(kOld),
                                         "mã Cloud của bảng Phân bổ thanh toán đã thuộc về một dòng khác trên máy này"}));
}

// A voucher linked to a cloud row is that row alone: a pulled voucher of
// the same event id under another cloud id neither overwrites it nor moves
// its link.
TEST_F(MergePayments, AnEventIdMatchUnderAnotherCloudIdIsAnotherVoucher) {
    exec(shared,
         "INSERT INTO payment_records (id, cloud_id, direction, ref_type, ref_id, amount, event_id, updated_at) "
         "VALUES (1, 500, 'ar', 'so', 1, 100, 'ev-1', '2026-01-01T00:00:00Z')");
    CloudDocumentTables pulled;
    pulled.payment_records = {pulled_payment(700, "ar", "so", 90, 999)};
    pulled.payment_records[0].event_id = "ev-1";
    const std::string before = payments();
    auto processed = merge(pulled);
    ASSERT_TRUE(processed) << processed.error().full_text();
    EXPECT_EQ(payments(), before);
    ASSERT_EQ(set_aside.size(), 1u);
    EXPECT_EQ(set_aside[0].code, "#700 · 999 đ");
    EXPECT_EQ(set_aside[0].why, "mã sự kiện đã thuộc về phiếu Cloud #500 trên máy này");
}

// The one rule of the paid amount, reached through the merge: required
// 2,000,000 with a tolerance of 30,000.
TEST_F(MergePayments, PaidAmountAndDepositRule) {
    struct Voucher {
        const char* direction;
        std::int64_t amount;
        const char* method;
        const char* status;
    };
    struct Case {
        const char* name;
        std::int64_t required;
        const char* override_by;
        std::vector<Voucher> vouchers;
        const char* expected;  // paid / deposit paid / deposit status
    };
    const Case cases[] = {
        {"below the tolerance", 2000000, "", {{"ar", 1969999, "", "posted"}}, "1969999/1969999/partial"},
        {"at the tolerance", 2000000, "", {{"ar", 1970000, "", "posted"}}, "1970000/1970000/paid"},
        {"above", 2000000, "", {{"ar", 1990000, "cash", "posted"}}, "1990000/1990000/paid"},
        {"an override", 2000000, " Giám đốc ", {{"ar", 100, "", "posted"}}, "100/100/overridden"},
        {"nothing paid", 2000000, "", {{"ar", 500, "", "voided"}}, "0/0/unpaid"},
        {"overpaid", 2000000, "", {{"ar", 2500000, "", "posted"}}, "2500000/2000000/paid"},
        {"nothing required", 0, "", {{"ar", 700, "", "posted"}}, "700/0/not_required"},
        {"a refund larger than the receipts", 2000000, "",
         {{"ar", 300, "", "posted"}, {"ar_refund", 900, "", "posted"}}, "0/0/unpaid"},
        {"offsets and voids never count", 2000000, "",
         {{"ar", 1000, "", "posted"}, {"ar", 5000, "offset", "posted"}, {"ar", 7000, "CN_OFFSET", "posted"},
          {"ar", 9000, "", "voided"}, {"ar_refund", 400, "offset", "posted"}},
         "1000/1000/partial"},
    };
    for (const Case& c : cases) {
        SetUp();
        exec(shared, "INSERT OR REPLACE INTO company_settings (id, bank_fee_tolerance_vnd) VALUES (1, 30000);"
                     "UPDATE sales_orders SET deposit_required = " + std::to_string(c.required) +
                         ", credit_override_by = '" + c.override_by + "' WHERE id = 1");
        CloudDocumentTables pulled;
        std::int64_t cloud_id = 500;
        for (const Voucher& v : c.vouchers) {
            PaymentRecord p = pulled_payment(cloud_id++, v.direction, "so", 90, v.amount);
            p.method = v.method;
            p.status = v.status;
            pulled.payment_records.push_back(p);
        }
        auto processed = merge(pulled);
        ASSERT_TRUE(processed) << c.name << ": " << processed.error().full_text();
        const std::string got = order(1);
        EXPECT_EQ(got.substr(0, got.rfind('/')), c.expected) << c.name;
    }
}

TEST_F(MergePayments, WithoutASettingsRowTheToleranceIs50000) {
    const struct {
        std::int64_t paid;
        const char* status;
    } cases[] = {{1950000, "paid"}, {1949999, "partial"}};
    for (const auto& c : cases) {
        SetUp();
        exec(shared, "DELETE FROM company_settings");
        CloudDocumentTables pulled;
        pulled.payment_records = {pulled_payment(500, "ar", "so", 90, c.paid)};
        ASSERT_TRUE(merge(pulled));
        EXPECT_EQ(text_of(shared, "SELECT deposit_status FROM sales_orders WHERE id = 1"), c.status) << c.paid;
    }
}

}  // namespace
}  // namespace zarem::db
