/*
 * Fills a temporary test database with hand-written SQL rows and checks what the record readers
 * make of them: sums, fallback values, strict failures and missing rows. The fixture's two helpers
 * each take the database lock for one call, one to run statements and one to prepare a query and
 * hand it to a reader. Tests that need several statements under one lock take it themselves and
 * prepare directly. Readers report through a result, so a test first checks for success and then
 * looks at the rows.
 */
#include "db/business_records.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::db {
namespace {

class BusinessRecords : public ::testing::Test {
protected:
    // Member order matters: the database is opened inside this folder, so the folder must be built
    // first. Destruction runs in reverse, which lets go of the database before the folder.
    test::TempDataDir dir;
    test::TestClock clock;
    SharedDatabase shared = test::open_test_database(dir);

    // Accepts several statements in one string. A failed ASSERT here leaves only this helper; the
    // failure is recorded, but the calling test runs on.
    void exec(const std::string& sql) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message;
    }
    // Uses EXPECT because the fatal ASSERT macros only compile in functions returning void. The
    // statement and the lock both end when this returns, so whatever the collector returns must
    // own its data.
    template <class Collect>
    auto collect(const std::string& sql, Collect&& c) {
        auto db = lock_database(shared);
        EXPECT_TRUE(db);
        auto st = (*db)->prepare(sql);
        EXPECT_TRUE(st) << st.error().message;
        return c(*st);
    }
};

TEST_F(BusinessRecords, SalesOrderSumsItsLinesAndReadsZeroWithout) {
    // Order 1 gets two lines, which should sum to 2 + 3 = 5 ordered, 1 + 0 = 1 reserved and 0.5 +
    // 1 = 1.5 delivered. Order 2 gets none.
    exec("INSERT INTO sales_orders (id, so_code) VALUES (1, 'SO-1'), (2, 'SO-2');"
         "INSERT INTO sales_order_items (so_id, item_name, ordered_qty, reserved_qty, "
         "delivered_qty, invoiced_qty) VALUES (1, 'a', 2, 1, 0.5, 0), (1, 'b', 3, 0, 1, 1)");
    // The shared select is open-ended, so the sort is appended here. Descending ids put order 2 at
    // index 0.
    auto orders = collect(std::string(kSalesOrderSelect) + " ORDER BY so.id DESC",
                          collect_sales_order_rows);
    ASSERT_TRUE(orders) << orders.error().message;
    ASSERT_EQ(orders->size(), 2u);
    EXPECT_EQ((*orders)[0].so_code, "SO-2");
    // An order without lines must still be listed, with its totals at zero; it may neither drop
    // out nor fail the read.
    EXPECT_EQ((*orders)[0].tot_ord, 0.0);
    EXPECT_EQ((*orders)[0].tot_inv, 0.0);
    EXPECT_EQ((*orders)[1].tot_ord, 5.0);
    EXPECT_EQ((*orders)[1].tot_res, 1.0);
    EXPECT_EQ((*orders)[1].tot_del, 1.5);
    // The insert names no status, so this value has to be filled in by the schema or the reader.
    EXPECT_EQ((*orders)[1].status, "confirmed");

    auto lines = collect("SELECT " + std::string(kSalesOrderItemColumns) +
                             " FROM sales_order_items WHERE so_id = 1 ORDER BY id ASC",
                         collect_sales_order_item_rows);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[1].item_name, "b");
    // Neither the tax rate nor the unit was inserted; both are fallbacks too.
    EXPECT_EQ((*lines)[1].vat_percent, 10);
    EXPECT_EQ((*lines)[1].unit, "Cái");
}

// Stores blank, mistyped or unknown values in one record type after another. The reads must
// succeed and put a fixed fallback in place of the bad value, so one damaged cell does not hide
// the rest of a list.
TEST_F(BusinessRecords, FallbacksOfEachRecord) {
    // Foreign keys off: the damaged vendor_supplier_id below could not be
    // stored otherwise, yet older files do hold such values.
    exec("PRAGMA foreign_keys = OFF;"
         "INSERT INTO sales_orders (id, so_code) VALUES (1, 'SO-1');"
         "INSERT INTO sales_order_items (id, so_id, item_name) VALUES (1, 1, 'a');"
         "INSERT INTO delivery_notes (id, dn_code, so_id) VALUES (1, 'DN-1', 1);"
         "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, serial_numbers) VALUES "
         "(1, 1, 'blank', '   '), (1, 1, 'one', '[\"SN1\"]');"
         "INSERT INTO purchase_orders (id, po_code) VALUES (1, 'PO-1');"
         "INSERT INTO purchase_order_items (po_id, item_name, vat_percent) VALUES (1, 'x', 'n/a');"
         "INSERT INTO sourcing_requests (item_name, status, vendor_quotes_json) VALUES "
         "('a', '', ' '), ('b', 'Priced ', '[]'), ('c', 'later', '[]');"
         "INSERT INTO rma_tickets (rma_code, ticket_type, vendor_supplier_id, hold_released, "
         "vendor_ap_credit_amount) VALUES ('RMA-1', 'rtv', 'Acme', 'yes', 2.5);"
         "INSERT INTO goods_receipts (grn_code, po_id, lines_json, landed_cost, batch_code) "
         "VALUES ('GRN-1', 1, 'not json', 'x', X'00'), ('GRN-2', 1, "
         "'[{\"po_item_id\":1,\"received_qty\":3}]', 5, 'B1');"
         "PRAGMA foreign_keys = ON;");

    auto dn_lines = collect("SELECT " + std::string(kDeliveryNoteItemColumns) +
                                " FROM delivery_note_items WHERE dn_id = 1 ORDER BY id ASC",
                            collect_delivery_note_item_rows);
    ASSERT_TRUE(dn_lines) << dn_lines.error().message;
    // Three blanks count as no serial numbers and read as an empty JSON array, while the second
    // row's array comes back unchanged.
    EXPECT_EQ((*dn_lines)[0].serial_numbers, "[]");
    EXPECT_EQ((*dn_lines)[1].serial_numbers, "[\"SN1\"]");

    auto po_lines = collect("SELECT " + std::string(kPurchaseOrderItemColumns) +
                                " FROM purchase_order_items",
                            collect_purchase_order_item_rows);
    ASSERT_TRUE(po_lines) << po_lines.error().message;
    // Text in the numeric tax column reads as 0 here, not as the 10 that a line gets when no rate
    // is given.
    EXPECT_EQ(po_lines->front().vat_percent, 0);

    auto requests = collect("SELECT " + std::string(kSourcingRequestColumns) +
                                " FROM sourcing_requests ORDER BY id ASC",
                            collect_sourcing_request_rows);
    ASSERT_TRUE(requests) << requests.error().message;
    // An empty status and the unknown word 'later' both read as Ready. 'Priced ' is still
    // recognised despite its capital letter and trailing blank.
    EXPECT_EQ((*requests)[0].status, SourcingStatus::Ready);
    EXPECT_EQ((*requests)[0].vendor_quotes_json, "[]");
    EXPECT_EQ((*requests)[1].status, SourcingStatus::Priced);
    EXPECT_EQ((*requests)[2].status, SourcingStatus::Ready);

    auto tickets = collect("SELECT " + std::string(kRmaTicketColumns) + " FROM rma_tickets",
                           collect_rma_ticket_rows);
    ASSERT_TRUE(tickets) << tickets.error().message;
    // A supplier name where an id belongs reads as no supplier. The text 'yes' gives 0, and the
    // credit of 2.5 also gives 0: a fraction is dropped whole, not cut to 2.
    EXPECT_FALSE(tickets->front().vendor_supplier_id);
    EXPECT_EQ(tickets->front().hold_released, 0);
    EXPECT_EQ(tickets->front().vendor_ap_credit_amount, 0);
    EXPECT_EQ(tickets->front().status, "received");

    auto receipts = collect("SELECT " + std::string(kGoodsReceiptColumns) +
                                " FROM goods_receipts WHERE po_id = 1 ORDER BY id DESC",
                            collect_goods_receipt_rows);
    ASSERT_TRUE(receipts) << receipts.error().message;
    // Descending ids put GRN-2, the intact receipt, at index 0 and the damaged GRN-1 at index 1.
    ASSERT_EQ(receipts->size(), 2u);
    ASSERT_EQ((*receipts)[0].lines.size(), 1u);
    EXPECT_EQ((*receipts)[0].lines[0].received_qty, 3.0);
    EXPECT_EQ((*receipts)[0].batch_code, "B1");
    // Unreadable line data gives an empty list, but the raw text is kept beside it, so the stored
    // value is not lost to the caller.
    EXPECT_TRUE((*receipts)[1].lines.empty());
    EXPECT_EQ((*receipts)[1].lines_json, "not json");
    EXPECT_EQ((*receipts)[1].landed_cost, 0);
    EXPECT_EQ((*receipts)[1].batch_code, "");

    // This reader yields one row per call instead of a list, so a lambda adapts it to the helper.
    // Ascending order makes the damaged GRN-1 the row it meets first.
    auto sync = collect("SELECT " + std::string(kSyncGoodsReceiptColumns) +
                            " FROM goods_receipts ORDER BY id ASC",
                        [](Statement& st) { return next_sync_goods_receipt_row(st); });
    ASSERT_TRUE(sync) << sync.error().message;
    // Two layers: the result says the read worked, the optional inside says there was a row.
    ASSERT_TRUE(sync->has_value());
    EXPECT_EQ((*sync)->grn_code, "GRN-1");
    EXPECT_FALSE((*sync)->cloud_id);
}

// Selects literals instead of stored rows, so the status can be NULL, text or a blob without
// touching a table. The mapper has only positions to go by: status is the eighteenth of 22 values,
// and adding or moving a column means changing this list.
TEST_F(BusinessRecords, PaymentStatusReadsPostedWhenBlankOrNull) {
    struct Case {
        const char* status_sql;
        const char* expected;
    };
    // Only a wholly blank status is replaced. ' voided ' comes back with its blanks and must still
    // count as voided.
    const Case cases[] = {
        {"NULL", "posted"}, {"''", "posted"}, {"'   '", "posted"},
        {"'voided'", "voided"}, {"' voided '", " voided "}, {"X'00'", "posted"},
    };
    for (const auto& c : cases) {
        const std::string sql = std::string("SELECT 1, NULL, 'ar', 'so', 1, 'SO-1', NULL, '', 5, "
                                            "'2025-03-07', 'cash', '', '', '', '', 'c', 'u', ") +
                                c.status_sql + ", NULL, NULL, NULL, NULL";
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto st = (*db)->prepare(sql);
        ASSERT_TRUE(st);
        // The mapper reads the current row, so the statement has to be stepped onto it first.
        ASSERT_TRUE(*st->step());
        auto p = map_payment_record_row(*st);
        ASSERT_TRUE(p) << p.error().message;
        EXPECT_EQ(p->status, c.expected) << c.status_sql;
        EXPECT_EQ(p->void_reason, "");
        // The expected flag is derived from the expected text, which covers the padded spelling as
        // well.
        EXPECT_EQ(is_voided_status(p->status), std::string(c.expected).find("voided") !=
                                                   std::string::npos);
    }
}

TEST_F(BusinessRecords, StrictColumnsFailTheWholeCollection) {
    struct Case {
        const char* name;
        const char* sql;
    };
    // A REAL in an integer column fails; an INTEGER in a float column does not.
    auto db = lock_database(shared);
    // The lock is held for the whole test, so the statements below are prepared on this handle and
    // not through the fixture helper.
    ASSERT_TRUE(db);
    auto ok = (*db)->prepare(
        "SELECT 1, 2, NULL, NULL, 's', 'n', 'u', 3, 0, 0, 0, 10, 10, 5, 10, 30");
    ASSERT_TRUE(ok);
    auto read = collect_sales_order_item_rows(*ok);
    ASSERT_TRUE(read) << read.error().message;
    // The quantity was selected as the integer 3 and is accepted as 3.0.
    EXPECT_EQ(read->front().ordered_qty, 3.0);

    // Each case changes one value of the good row above. 4294967296 is 2 to the power 32, which
    // would become 0 if it were cut to 32 bits, so the reader has to check the range. In the last
    // case the first row is good, and the bad second one must still fail the whole list.
    const Case cases[] = {
        {"real price", "SELECT 1, 2, NULL, NULL, 's', 'n', 'u', 3, 0, 0, 0, 10.5, 10, 5, 10, 30"},
        {"null name", "SELECT 1, 2, NULL, NULL, 's', NULL, 'u', 3, 0, 0, 0, 10, 10, 5, 10, 30"},
        {"vat out of 32 bits",
         "SELECT 1, 2, NULL, NULL, 's', 'n', 'u', 3, 0, 0, 0, 10, 10, 5, 4294967296, 30"},
        {"second row bad",
         "SELECT 1, 2, NULL, NULL, 's', 'n', 'u', 3, 0, 0, 0, 10, 10, 5, 10, 30 UNION ALL "
         "SELECT 2, 2, NULL, 'x', 's', 'n', 'u', 3, 0, 0, 0, 10, 10, 5, 10, 30"},
    };
    for (const auto& c : cases) {
        auto st = (*db)->prepare(c.sql);
        ASSERT_TRUE(st) << c.name;
        EXPECT_FALSE(collect_sales_order_item_rows(*st)) << c.name;
    }
}

// A single-record load treats a missing row as an error of its own kind, which callers can tell
// apart from a failed read.
TEST_F(BusinessRecords, SingleRecordLoadsReportNoRows) {
    // No ids are given, so the first row of each empty table gets id 1, the id loaded below.
    exec("INSERT INTO payment_records (direction, ref_type, ref_id) VALUES ('ar', 'so', 1);"
         "INSERT INTO rma_tickets (rma_code, ticket_type) VALUES ('RMA-1', 'rtv');"
         "INSERT INTO sourcing_requests (item_name) VALUES ('x')");
    auto db = lock_database(shared);
    ASSERT_TRUE(db);
    const std::string payment = "SELECT " + std::string(kPaymentRecordColumns) +
                                " FROM payment_records WHERE id = ?1";
    const std::string ticket =
        "SELECT " + std::string(kRmaTicketColumns) + " FROM rma_tickets WHERE id = ?1";
    const std::string request = "SELECT " + std::string(kSourcingRequestColumns) +
                                " FROM sourcing_requests WHERE id = ?1";
    EXPECT_TRUE(query_row_payment_record(**db, payment, 1));
    EXPECT_TRUE(query_row_rma_ticket(**db, ticket, 1));
    EXPECT_TRUE(query_row_sourcing_request(**db, request, 1));
    // Only payment 1 exists. Failure is asserted before the error is read, since a successful
    // result has none to give.
    auto p = query_row_payment_record(**db, payment, 2);
    ASSERT_FALSE(p);
    EXPECT_TRUE(is_no_rows_error(p.error()));
    EXPECT_TRUE(is_no_rows_error(query_row_rma_ticket(**db, ticket, 9).error()));
    EXPECT_TRUE(is_no_rows_error(query_row_sourcing_request(**db, request, 9).error()));
}

// For list readers, finding nothing is a success with an empty list, unlike the single-record
// loads. Preparing these selects also checks that the column lists name columns the tables really
// have.
TEST_F(BusinessRecords, EmptyTablesGiveEmptyLists) {
    auto notes = collect("SELECT " + std::string(kDeliveryNoteColumns) + " FROM delivery_notes",
                         collect_delivery_note_rows);
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->empty());
    auto orders = collect("SELECT " + std::string(kPurchaseOrderColumns) + " FROM purchase_orders",
                          collect_purchase_order_rows);
    ASSERT_TRUE(orders);
    EXPECT_TRUE(orders->empty());
    auto allocations = collect("SELECT " + std::string(kPaymentAllocationColumns) +
                                   " FROM payment_allocations WHERE payment_id = 1 ORDER BY id ASC",
                               collect_payment_allocation_rows);
    ASSERT_TRUE(allocations);
    EXPECT_TRUE(allocations->empty());
}

}  // namespace
}  // namespace zarem::db
