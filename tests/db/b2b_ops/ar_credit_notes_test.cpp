/*
 * Seeds customers and return tickets in a fresh offline database, then checks which of one
 * customer's tickets the credit note list returns and in what order.
 */
#include "db/b2b_ops/ar_credit_notes.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::b2b {
namespace {

TEST(ArCreditNotes, OnlyLiveSalesReturnsWithACreditNewestFirst) {
    test::TempDataDir dir;
    auto shared = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    {
        // The inner block drops this lock before the list function is handed the same shared
        // database.
        auto db = db::lock_database(shared);
        auto done = (*db)->exec(
            "INSERT INTO customers (id, name) VALUES (7, 'A'), (8, 'B');"
            "INSERT INTO rma_tickets (id, rma_code, ticket_type, customer_id, status, credit_note_amount) VALUES "
            "(1, 'RMA-1', 'sales_return_good', 7, 'received', 100000),"
            "(2, 'RMA-2', 'sales_return_defective', 7, 'closed', 250000),"
            "(3, 'RMA-3', 'sales_return_good', 7, 'cancelled', 900000),"       // cancelled
            "(4, 'RMA-4', 'warranty_repair', 7, 'received', 500000),"          // not a sales return
            "(5, 'RMA-5', 'sales_return_good', 7, 'received', 0),"             // no credit
            "(6, 'RMA-6', 'sales_return_good', 8, 'received', 300000),"        // another customer
            "(7, 'RMA-7', 'sales_return_defective', 7, 'inspecting', -5)");
        ASSERT_TRUE(done) << done.error().full_text();
    }
    auto notes = list_customer_credit_note_tickets(shared, 7);
    ASSERT_TRUE(notes) << notes.error().message;
    // Six tickets belong to customer 7 and two remain: ticket 7, with a credit of -5, is left out
    // just as the zero one is.
    ASSERT_EQ(notes->size(), 2u);
    EXPECT_EQ((*notes)[0].rma_code, "RMA-2");
    EXPECT_EQ((*notes)[0].credit_note_amount, 250000);
    EXPECT_EQ((*notes)[1].rma_code, "RMA-1");
    // No ticket names customer 99, so the list is expected to be empty.
    EXPECT_TRUE(list_customer_credit_note_tickets(shared, 99)->empty());
}

}  // namespace
}  // namespace zarem::b2b
