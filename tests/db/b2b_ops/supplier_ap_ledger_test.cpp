// One supplier's ledger read: only its own orders (newest first, each with
// its lines), only AP vouchers naming it (voided ones too, newest first).
#include <gtest/gtest.h>

#include "db/b2b_ops/supplier_ap_ledger.h"
#include "support/test_support.h"

namespace zarem::b2b {
namespace {

// Each test opens its own offline database. shared is built from dir, so dir must be declared
// first: members are constructed in that order and destroyed in reverse, which releases shared
// before dir.
class SupplierApLedgerTest : public ::testing::Test {
protected:
    // A failed ASSERT returns from this helper only, so the calling test carries on with whatever
    // rows it has. The locked handle is local and ends with the call, before the ledger read is
    // given shared.
    void exec(const char* sql) {
        auto db = db::lock_database(shared);
        ASSERT_TRUE(db);
        auto done = (*db)->exec(sql);
        ASSERT_TRUE(done) << done.error().full_text();
    }
    test::TempDataDir dir;
    db::SharedDatabase shared = test::open_test_database(dir, "so_cai.db", StorageMode::Offline);
};

TEST_F(SupplierApLedgerTest, OnlyTheSuppliersOwnOrdersAndApVouchers) {
    // Every row but the wanted ones misses by one trait. PO-13 carries supplier 1's name but a
    // NULL supplier_id, so matching by name would let it in. Voucher 3 has partner_id 1 but is
    // 'ar'; voucher 2 is 'ap' but belongs to partner 2.
    exec("INSERT INTO suppliers (id, name, company_name) VALUES (1, 'A', 'Công ty A'), (2, 'B', 'Công ty B');"
         "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, total_amount, "
         "ap_paid_amount, ap_due_date) VALUES "
         "(10, 'PO-10', 1, 'Công ty A', 'ordered', '2025-03-01', 1000, 200, '2025-03-20'),"
         "(11, 'PO-11', 2, 'Công ty B', 'ordered', '2025-03-02', 500, 0, ''),"
         "(12, 'PO-12', 1, 'Công ty A', 'cancelled', '2025-03-03', 700, 0, ''),"
         "(13, 'PO-13', NULL, 'Công ty A', 'draft', '2025-03-04', 100, 0, '');"
         "INSERT INTO purchase_order_items (po_id, sku, item_name, ordered_qty) VALUES "
         "(10, 'S1', 'Van', 1), (10, 'S2', 'Ống', 2), (11, 'S3', 'Cáp', 1), (12, 'S4', 'Bơm', 1);"
         "INSERT INTO payment_records (id, direction, ref_type, ref_id, ref_code, partner_id, amount, payment_date, "
         "status, void_reason) VALUES "
         "(1, 'ap', 'po', 10, 'PO-10', 1, 200, '2025-03-05', 'posted', ''),"
         "(2, 'ap', 'po', 11, 'PO-11', 2, 50, '2025-03-05', 'posted', ''),"
         "(3, 'ar', 'so', 5, 'SO-5', 1, 999, '2025-03-05', 'posted', ''),"
         "(4, 'ap', 'po', 10, '', 1, 80, '2025-03-06', 'voided', 'nhầm số');");
    auto ledger = load_supplier_ap_ledger(shared, 1);
    ASSERT_TRUE(ledger) << ledger.error().message;
    // Orders 10 and 12 remain of the four. The cancelled PO-12 counts too, and its date,
    // 2025-03-03, puts it ahead of PO-10 of 2025-03-01.
    ASSERT_EQ(ledger->purchase_orders.size(), 2u);
    EXPECT_EQ(ledger->purchase_orders[0].order.po_code, "PO-12");
    EXPECT_EQ(ledger->purchase_orders[0].items.size(), 1u);
    EXPECT_EQ(ledger->purchase_orders[1].order.po_code, "PO-10");
    ASSERT_EQ(ledger->purchase_orders[1].items.size(), 2u);
    EXPECT_EQ(ledger->purchase_orders[1].items[0].sku, "S1");
    ASSERT_TRUE(ledger->purchase_orders[1].supplier);
    EXPECT_EQ(ledger->purchase_orders[1].supplier->company_name, "Công ty A");
    // Vouchers 1 and 4 remain. Voucher 4 has an empty ref_code, so it is found by its partner, and
    // its later date puts it first.
    ASSERT_EQ(ledger->payments.size(), 2u);
    EXPECT_EQ(ledger->payments[0].id, 4);
    EXPECT_EQ(ledger->payments[0].status, "voided");
    EXPECT_EQ(ledger->payments[0].void_reason, "nhầm số");
    EXPECT_EQ(ledger->payments[1].id, 1);

    // A supplier with nothing: two empty lists, no error.
    exec("INSERT INTO suppliers (id, name) VALUES (3, 'C');");
    auto none = load_supplier_ap_ledger(shared, 3);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->purchase_orders.empty());
    EXPECT_TRUE(none->payments.empty());
}

TEST_F(SupplierApLedgerTest, AFailedReadIsTheResult) {
    // Only the voucher table is missing, so the orders could still be read. The call must fail as
    // a whole and not return a ledger with an empty payment list.
    exec("DROP TABLE payment_records;");
    auto ledger = load_supplier_ap_ledger(shared, 1);
    EXPECT_FALSE(ledger);
}

}  // namespace
}  // namespace zarem::b2b
