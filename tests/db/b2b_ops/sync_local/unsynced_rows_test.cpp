/*
 * Checks the SQL behind leaving or narrowing a synced copy: counting rows that still wait to be
 * sent, clearing the pull cursor, asking whether tables hold cloud-linked rows, and purging what a
 * role may not keep. The tests seed a fresh database with plain SQL, call one function, then
 * compare the returned value or read back what is left as text. The failing cases drop a table or
 * add a trigger that refuses a delete. They show that the counts and link checks report errors,
 * that the purges roll back whole, and that the cursor reset keeps the deletes it had already
 * made.
 */
#include "db/b2b_ops/sync_local/unsynced_rows.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::ids_in;
using test_sync::text_of;

// Headers and lines are treated differently by kind. Lines of quotations and sales orders add
// nothing of their own, while a ticket line counts 1 even under a synced ticket. A row whose
// cloud_id is its own id negated, such as id 9 with -9, is a placeholder and adds 0.
TEST(UnsyncedRows, EachOfTheFifteenCountsAddsItsRowsAndPlaceholdersDoNot) {
    struct Case {
        const char* name;
        const char* rows;  // inserted on top of the base below
        // The total over the whole database, not of one table. It works as the case's own figure
        // only because the base adds 0, which the first case proves.
        std::uint64_t expected;
    };
    // Base: one parent of each kind, all synced, so only the case's rows count.
    const char* base =
        "INSERT INTO customers (id, cloud_id, name) VALUES (1, 1, 'c');"
        "INSERT INTO suppliers (id, cloud_id, name) VALUES (1, 1, 's');"
        "INSERT INTO quotes (id, cloud_id, quote_code, issue_date) VALUES (1, 1, 'BG', 'd');"
        "INSERT INTO sales_orders (id, cloud_id, so_code) VALUES (1, 1, 'SO');"
        "INSERT INTO purchase_orders (id, cloud_id, po_code) VALUES (1, 1, 'PO');"
        "INSERT INTO rma_tickets (id, cloud_id, rma_code, ticket_type) VALUES (1, 1, 'R', 'customer');"
        "INSERT INTO payment_records (id, cloud_id, direction, ref_type, ref_id, synced) VALUES "
        "(1, 1, 'ar', 'so', 1, 1);";
    // The movement and tombstone cases insert two rows that differ in their synced flag and expect
    // 1, so the flag decides and not the presence of the row. The two payment cases are both
    // unsynced, one with a cloud id and one without, and each must count once rather than once per
    // reason.
    const Case cases[] = {
        {"nothing waiting", "", 0},
        {"customer", "INSERT INTO customers (name) VALUES ('x')", 1},
        {"catalog item", "INSERT INTO catalog_items (name) VALUES ('x')", 1},
        {"catalog placeholder", "INSERT INTO catalog_items (id, cloud_id, name) VALUES (9, -9, 'x')", 0},
        {"quote", "INSERT INTO quotes (quote_code, issue_date) VALUES ('BG-2', 'd')", 1},
        {"quote lines not counted", "INSERT INTO quote_items (quote_id, item_name) VALUES (1, 'x'), (1, 'y')", 0},
        {"supplier", "INSERT INTO suppliers (name) VALUES ('x')", 1},
        {"sourcing request", "INSERT INTO sourcing_requests (item_name) VALUES ('x')", 1},
        {"sales order", "INSERT INTO sales_orders (so_code) VALUES ('SO-2')", 1},
        {"order lines not counted", "INSERT INTO sales_order_items (so_id, item_name) VALUES (1, 'x')", 0},
        {"purchase order", "INSERT INTO purchase_orders (po_code) VALUES ('PO-2')", 1},
        {"goods receipt", "INSERT INTO goods_receipts (grn_code, po_id) VALUES ('GR', 1)", 1},
        {"delivery note", "INSERT INTO delivery_notes (dn_code, so_id) VALUES ('DN', 1)", 1},
        {"payment with cloud id but unsynced, once",
         "INSERT INTO payment_records (cloud_id, direction, ref_type, ref_id, synced) VALUES (5, 'ar', 'so', 1, 0)", 1},
        {"payment with neither, once",
         "INSERT INTO payment_records (direction, ref_type, ref_id, synced) VALUES ('ar', 'so', 1, 0)", 1},
        {"allocation",
         "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount) VALUES (1, 'so', 1, 100)",
         1},
        // The cloud takes no allocation of no amount: nothing of it waits.
        {"allocation of no amount", "INSERT INTO payment_allocations (payment_id, ref_type, ref_id) VALUES (1, 'so', 1)",
         0},
        {"allocation placeholder",
         "INSERT INTO payment_allocations (id, cloud_id, payment_id, ref_type, ref_id) VALUES (4, -4, 1, 'so', 1)", 0},
        {"rma ticket", "INSERT INTO rma_tickets (rma_code, ticket_type) VALUES ('R2', 'customer')", 1},
        {"rma line", "INSERT INTO rma_ticket_items (rma_id) VALUES (1)", 1},
        {"rma line placeholder", "INSERT INTO rma_ticket_items (id, cloud_id, rma_id) VALUES (3, -3, 1)", 0},
        {"movement",
         "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, created_at, synced) "
         "VALUES ('x', 'in', 1, 1, 't', 0), ('y', 'in', 1, 1, 't', 1)",
         1},
        {"tombstone",
         "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES ('customer', 'k', 't', 0), "
         "('customer', 'k2', 't', 1)",
         1},
    };
    for (const Case& c : cases) {
        // A new database for each case keeps the rows of one from adding to the total of the next.
        // The directory is declared first because locals are destroyed in reverse order, so the
        // database handle goes before it.
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        // The base ends in a semicolon, so the case's statement can follow it in one script. An
        // empty case leaves just the base.
        exec(shared, std::string(base) + c.rows);
        auto got = count_unsynced_rows(shared);
        // This has to be an ASSERT because the next line dereferences the result. It ends the
        // whole test, whereas a wrong figure below lets the remaining cases run.
        ASSERT_TRUE(got) << c.name << ": " << got.error().full_text();
        EXPECT_EQ(*got, c.expected) << c.name;
    }
}

TEST(UnsyncedRows, AFailingCountFailsTheWholeCall) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // The customer would count 1, so a total that skipped the failing statement would look
    // plausible and understate what the wipe loses.
    exec(shared, "INSERT INTO customers (name) VALUES ('x'); DROP TABLE deleted_records;");
    // This tests whether the result holds a value, not whether the number is zero: a returned 0
    // would fail here too.
    EXPECT_FALSE(count_unsynced_rows(shared)) << "no partial total";
}

// The fourth key shares the cloud prefix but must survive, so the reset has to name its keys and
// not delete by pattern.
TEST(UnsyncedRows, CursorResetRemovesExactlyItsThreeKeys) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "INSERT OR REPLACE INTO app_meta (key, value) VALUES ('cloud_last_pull_cursor', 'a'), "
         "('cloud_pull_cursor_scope', 'b'), ('cloud_catalog_sku_id_map', '{}'), ('cloud_other', 'keep')");
    ASSERT_TRUE(clear_cloud_pull_cursor(shared));
    EXPECT_EQ(text_of(shared, "SELECT group_concat(key, ',') FROM (SELECT key FROM app_meta WHERE key LIKE "
                              "'cloud%' ORDER BY key)"),
              "cloud_other");
    // The second call finds none of the three keys. It must still succeed, so a reset that stopped
    // part way can be run again.
    EXPECT_TRUE(clear_cloud_pull_cursor(shared)) << "absent keys are no error";
}

// The three deletes are not one transaction: a failure leaves the earlier ones done and the later
// ones not tried. The order therefore matters, and the pull cursor itself goes first.
TEST(UnsyncedRows, CursorResetStopsAtTheFirstFailingDelete) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // RAISE(ABORT) undoes only the statement that fired the trigger, so the delete before it stays
    // in effect.
    exec(shared,
         "INSERT OR REPLACE INTO app_meta (key, value) VALUES ('cloud_last_pull_cursor', 'a'), "
         "('cloud_pull_cursor_scope', 'b'), ('cloud_catalog_sku_id_map', '{}');"
         "CREATE TRIGGER keep_scope BEFORE DELETE ON app_meta WHEN old.key = 'cloud_pull_cursor_scope' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(clear_cloud_pull_cursor(shared));
    // The subquery sorts the keys so the joined text can be compared as one string. Both the
    // refused key and the one after it are still there.
    EXPECT_EQ(text_of(shared, "SELECT group_concat(key, ',') FROM (SELECT key FROM app_meta WHERE key LIKE "
                              "'cloud%' ORDER BY key)"),
              "cloud_catalog_sku_id_map,cloud_pull_cursor_scope")
        << "the first key went, the third stayed";
}

TEST(UnsyncedRows, CloudLinkedTablesByExactNameOnly) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // The three rows cover different grounds. A negative cloud_id is enough to make customers
    // linked, a row without one leaves catalog_items unlinked, and a movement with synced = 1
    // counts as linked although it has no cloud_id.
    exec(shared,
         "INSERT INTO customers (id, cloud_id, name) VALUES (1, -1, 'placeholder counts');"
         "INSERT INTO catalog_items (name) VALUES ('unlinked');"
         "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, created_at, synced) "
         "VALUES ('x', 'in', 1, 1, 't', 1)");
    // This handle has no open connection and is marked poisoned. A successful answer through it
    // means that the name was settled without querying the database.
    SharedDatabase poisoned{std::make_shared<ConnectionCell>(), std::make_shared<PathCell>()};
    poisoned.connection->poisoned = true;
    struct Case {
        const char* name;
        const SharedDatabase* db;
        bool expected;
    };
    // The name is matched whole and by case, so "Customers" and the string carrying a second
    // statement are answered false instead of reaching SQL. "quotes" is a real table but is not
    // among the names this function looks up, so it is answered false in the same way.
    const Case cases[] = {
        {"customers", &shared, true},          {"catalog_items", &shared, false},
        {"inventory_movements", &shared, true}, {"rma_tickets", &shared, false},
        {"Customers", &poisoned, false},       {"quotes", &poisoned, false},
        {"customers; DROP TABLE x", &poisoned, false},
    };
    for (const Case& c : cases) {
        auto got = table_has_cloud_linked_rows(*c.db, c.name);
        ASSERT_TRUE(got) << c.name << ": " << got.error().full_text();
        EXPECT_EQ(*got, c.expected) << c.name;
    }
}

// One linked row in one table is enough. A placeholder's negative cloud_id counts as linked here,
// although the unsynced count above leaves such rows out: the two functions ask different
// questions of the same column.
TEST(UnsyncedRows, AnyLinkedRowInTheElevenTablesMakesTheDataLinked) {
    struct Case {
        const char* name;
        const char* rows;
        bool expected;
    };
    // Goods receipts and delivery notes need a parent order, which is inserted without a cloud_id.
    // The true result can then come only from the child table.
    const Case cases[] = {
        {"nothing", "", false},
        {"rows without cloud ids",
         "INSERT INTO customers (name) VALUES ('c'); INSERT INTO suppliers (name) VALUES ('s');", false},
        // Movements and lines are not asked: a database holding only those never met the account.
        {"a linked movement only",
         "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, created_at, cloud_id) "
         "VALUES ('x', 'in', 1, 1, 't', 5)",
         false},
        {"customers", "INSERT INTO customers (name, cloud_id) VALUES ('c', 1)", true},
        {"catalog placeholder", "INSERT INTO catalog_items (name, cloud_id) VALUES ('i', -1)", true},
        {"quotes", "INSERT INTO quotes (quote_code, issue_date, cloud_id) VALUES ('Q', 'd', 1)", true},
        {"suppliers", "INSERT INTO suppliers (name, cloud_id) VALUES ('s', 1)", true},
        {"sourcing_requests", "INSERT INTO sourcing_requests (item_name, cloud_id) VALUES ('r', 1)", true},
        {"sales_orders", "INSERT INTO sales_orders (so_code, cloud_id) VALUES ('SO', 1)", true},
        {"purchase_orders", "INSERT INTO purchase_orders (po_code, cloud_id) VALUES ('PO', 1)", true},
        {"goods_receipts",
         "INSERT INTO purchase_orders (id, po_code) VALUES (9, 'PO9');"
         "INSERT INTO goods_receipts (grn_code, po_id, cloud_id) VALUES ('G', 9, 1)",
         true},
        {"delivery_notes",
         "INSERT INTO sales_orders (id, so_code) VALUES (9, 'SO9');"
         "INSERT INTO delivery_notes (dn_code, so_id, cloud_id) VALUES ('DN', 9, 1)",
         true},
        {"payment_records",
         "INSERT INTO payment_records (direction, ref_type, ref_id, cloud_id) VALUES ('ar', 'none', 0, 1)", true},
        {"rma_tickets", "INSERT INTO rma_tickets (rma_code, ticket_type, cloud_id) VALUES ('R', 'customer', 1)",
         true},
    };
    for (const Case& c : cases) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        // The first character of an empty string is its terminator, so the "nothing" case runs no
        // SQL and tests the database as it was opened.
        if (*c.rows) exec(shared, c.rows);
        auto got = any_table_has_cloud_linked_rows(shared);
        ASSERT_TRUE(got) << c.name << ": " << got.error().full_text();
        EXPECT_EQ(*got, c.expected) << c.name;
    }
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // The remaining tables hold no linked row, so no hit elsewhere can answer true before the
    // missing table is reached.
    exec(shared, "DROP TABLE rma_tickets");
    EXPECT_FALSE(any_table_has_cloud_linked_rows(shared)) << "a failing statement is an error, not \"unlinked\"";
}

// Another user "u-other", the Sales user "u-me" (stored once as " U-ME ").
constexpr const char* kScopeFixture =
    "INSERT INTO quotes (id, quote_code, issue_date, created_by_id) VALUES "
    "(1, 'Q-OTHER', 'd', 'u-other'), (2, 'Q-ME', 'd', ' U-ME '), (3, 'Q-BLANK', 'd', '  ');"
    "INSERT INTO sales_orders (id, so_code, quote_id, created_by_id) VALUES "
    "(10, 'SO-MINE-ON-OTHER-Q', 1, 'u-me'),"
    "(11, 'SO-OTHER-ON-MY-Q', 2, 'u-other'),"
    "(12, 'SO-OTHER-ON-BLANK-Q', 3, 'u-other'),"
    "(13, 'SO-OTHER-NO-Q', NULL, 'u-other'),"
    "(14, 'SO-BLANK', NULL, '');"
    "INSERT INTO rma_tickets (id, rma_code, ticket_type, so_id, created_by_id) VALUES "
    "(20, 'R-ON-11', 'customer', 11, 'u-other'),"
    "(21, 'R-ON-12', 'customer', 12, 'u-other'),"
    "(22, 'R-RTV', 'rtv', 14, 'u-me'),"
    "(23, 'R-NO-SO-OTHER', 'customer', NULL, 'u-other'),"
    "(24, 'R-NO-SO-BLANK', 'customer', NULL, '');"
    "INSERT INTO sourcing_requests (id, item_name, quote_id, requested_by_id) VALUES "
    "(30, 'blank on other q', 1, ''),"
    "(31, 'blank no q', NULL, ''),"
    "(32, 'other on my q', 2, 'u-other'),"
    "(33, 'other no q', NULL, 'u-other'),"
    "(34, 'mine', NULL, 'u-me');"
    "INSERT INTO payment_records (id, direction, ref_type, ref_id) VALUES "
    "(40, 'ar', 'so', 10),"
    "(41, 'ap', 'po', 1),"
    "(42, 'expense', 'none', 0),"
    "(43, 'ar', 'so', 13),"
    "(44, 'ar_refund', 'none', 0),"
    "(45, 'ar', 'none', 0);"
    "INSERT INTO payment_allocations (id, payment_id, ref_type, ref_id) VALUES "
    "(50, 44, 'so', 14), (51, 43, 'so', 13), (52, 45, 'so', 13);";

TEST(UnsyncedRows, SalesScopePurgeKeepsWhatTheUserMayHold) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared, kScopeFixture);
    // The argument has spaces around it and quotation 2 stores its creator as " U-ME ". Both must
    // match "u-me", so the comparison ignores outer spaces and letter case on both sides.
    ASSERT_TRUE(purge_rows_outside_sales_scope(shared, "  u-me "));
    struct Case {
        const char* table;
        const char* kept;
    };
    // For sourcing requests, a blank requester is kept only when no other user's quotation claims
    // the row: 31 stays, 30 goes with quotation 1. Request 32 belongs to another user but sits on
    // my quotation, so it stays, and 33 has neither tie. Ticket 22 goes although the user created
    // it and its order 14 stays, because it is a supplier return (rtv).
    const Case cases[] = {
        // The other user's quotation goes; the blank one and " U-ME " stay.
        {"quotes", "2,3"},
        // 10: mine (its quote_id is cleared); 11: on my quotation; 12: on a
        // blank-creator quotation; 14: blank creator. 13 goes.
        {"sales_orders", "10,11,12,14"},
        // 21 sits on an order visible only through a blank quotation: the
        // ticket rule asks the quotation's creator to be the user.
        {"rma_tickets", "20,24"},
        {"sourcing_requests", "31,32,34"},
        // 44 points at order 14 through its allocation; 43, 45 at the
        // deleted order 13; 41, 42 are the supplier side.
        {"payment_records", "40,44"},
        {"payment_allocations", "50"},
    };
    for (const Case& c : cases) EXPECT_EQ(ids_in(shared, c.table), c.kept) << c.table;
    // Order 10 outlives quotation 1, so its reference has to be cleared or it would point at a
    // deleted row. COALESCE turns the NULL into text that can be compared.
    EXPECT_EQ(text_of(shared, "SELECT COALESCE(CAST(quote_id AS TEXT), 'NULL') FROM sales_orders WHERE id = 10"),
              "NULL");
}

// With no user to compare against, named creators must not all be taken for someone else. The call
// succeeds and even the supplier-side payments 41 and 42 stay.
TEST(UnsyncedRows, SalesScopePurgeWithABlankUserDeletesNothing) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared, kScopeFixture);
    ASSERT_TRUE(purge_rows_outside_sales_scope(shared, "   "));
    EXPECT_EQ(ids_in(shared, "quotes"), "1,2,3");
    EXPECT_EQ(ids_in(shared, "payment_records"), "40,41,42,43,44,45");
}

// Unlike the cursor reset, this purge is all or nothing. In a run that succeeds, requests 30 and
// 33, tickets 21 to 23, order 13 and quotation 1 would go, so finding them here shows that nothing
// was kept of the partial work.
TEST(UnsyncedRows, SalesScopePurgeFailingHalfWayLeavesEveryRow) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // The trigger fires per deleted row, so it needs a quotation that the purge wants to remove;
    // number 1 is that row.
    exec(shared, std::string(kScopeFixture) +
                     "CREATE TRIGGER keep_quotes BEFORE DELETE ON quotes BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(purge_rows_outside_sales_scope(shared, "u-me"));
    EXPECT_EQ(ids_in(shared, "sourcing_requests"), "30,31,32,33,34");
    EXPECT_EQ(ids_in(shared, "rma_tickets"), "20,21,22,23,24");
    EXPECT_EQ(ids_in(shared, "sales_orders"), "10,11,12,13,14");
    EXPECT_EQ(ids_in(shared, "quotes"), "1,2,3");
}

// Supplier documents are deleted, while rows that also serve the sales side stay with their
// supplier details emptied. A role without purchasing rights keeps its tickets, catalogue and
// sourcing requests but no supplier names or costs.
TEST(UnsyncedRows, PurchasingPurgeRemovesTheSupplierSide) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "INSERT INTO suppliers (id, name) VALUES (1, 'NCC');"
         "INSERT INTO purchase_orders (id, po_code) VALUES (1, 'PO');"
         "INSERT INTO purchase_order_items (id, po_id, item_name) VALUES (1, 1, 'x');"
         "INSERT INTO goods_receipts (id, grn_code, po_id) VALUES (1, 'GR', 1);"
         "INSERT INTO sales_orders (id, so_code) VALUES (1, 'SO');"
         "INSERT INTO payment_records (id, direction, ref_type, ref_id) VALUES "
         "(1, 'ap', 'po', 1), (2, 'expense', 'none', 0), (3, 'ar', 'so', 1);"
         "INSERT INTO payment_allocations (id, payment_id, ref_type, ref_id) VALUES (1, 3, 'po', 1), (2, 3, 'so', 1);"
         "INSERT INTO rma_tickets (id, rma_code, ticket_type, supplier_id, supplier_name, vendor_sent_date, "
         "closure_outcome, vendor_ap_credit_amount) VALUES "
         "(1, 'RTV', 'rtv', 1, 'NCC', '', '', 0),"
         "(2, 'R-CREDIT', 'customer', NULL, 'NCC', '2026-01-01', 'vendor_ap_credit', 500),"
         "(3, 'R-REFUND', 'customer', NULL, '', '', 'refund', 0);"
         "INSERT INTO catalog_items (id, name, preferred_supplier_id) VALUES (1, 'x', 1);"
         "INSERT INTO sourcing_requests (id, item_name, supplier_id, supplier_name, cost_price, vendor_quote_ref, "
         "vendor_quotes_json) VALUES (1, 'x', 1, 'NCC', 900, 'REF', '[{\"a\":1}]');");
    ASSERT_TRUE(purge_purchasing_and_ap_rows(shared));
    struct Case {
        const char* table;
        const char* kept;
    };
    // Payment 3 is a customer receipt and stays, yet its allocation 1 goes because it points at a
    // purchase order. An allocation is thus judged by its own target as well as by its payment.
    // Ticket 1 is a supplier return and is removed whole.
    const Case cases[] = {
        {"suppliers", ""},   {"purchase_orders", ""},     {"purchase_order_items", ""},
        {"goods_receipts", ""}, {"payment_records", "3"}, {"payment_allocations", "2"},
        {"rma_tickets", "2,3"},
    };
    for (const Case& c : cases) EXPECT_EQ(ids_in(shared, c.table), c.kept) << c.table;
    // In SQLite, joining text with a NULL gives NULL, so the exact "|||0" also proves that the
    // three text columns hold empty strings and the credit is a real 0.
    EXPECT_EQ(text_of(shared, "SELECT supplier_name || '|' || vendor_sent_date || '|' || closure_outcome || '|' || "
                              "vendor_ap_credit_amount FROM rma_tickets WHERE id = 2"),
              "|||0");
    // Only the outcome that reveals a supplier credit is cleared; an ordinary refund keeps its
    // outcome.
    EXPECT_EQ(text_of(shared, "SELECT closure_outcome FROM rma_tickets WHERE id = 3"), "refund");
    EXPECT_EQ(text_of(shared, "SELECT COALESCE(CAST(preferred_supplier_id AS TEXT), 'NULL') FROM catalog_items"),
              "NULL");
    // The request itself survives. Its supplier link becomes NULL, the cost drops from 900 to 0
    // and the stored vendor quotes become an empty JSON array, which still parses.
    EXPECT_EQ(text_of(shared, "SELECT COALESCE(CAST(supplier_id AS TEXT), 'NULL') || '|' || supplier_name || '|' || "
                              "cost_price || '|' || vendor_quote_ref || '|' || vendor_quotes_json FROM sourcing_requests"),
              "NULL||0||[]");
}

// The refused supplier delete must also bring back the purchase order and the payment, so a failed
// purge never leaves suppliers without their documents.
TEST(UnsyncedRows, PurchasingPurgeFailingHalfWayLeavesEveryRow) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "INSERT INTO suppliers (id, name) VALUES (1, 'NCC');"
         "INSERT INTO purchase_orders (id, po_code) VALUES (1, 'PO');"
         "INSERT INTO payment_records (id, direction, ref_type, ref_id) VALUES (1, 'ap', 'po', 1);"
         "CREATE TRIGGER keep_suppliers BEFORE DELETE ON suppliers BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(purge_purchasing_and_ap_rows(shared));
    EXPECT_EQ(ids_in(shared, "purchase_orders"), "1");
    EXPECT_EQ(ids_in(shared, "payment_records"), "1");
    EXPECT_EQ(ids_in(shared, "suppliers"), "1");
}

// Deletes and updates that match no row are not errors, so the purge can run on a new copy or a
// second time.
TEST(UnsyncedRows, PurchasingPurgeOnAnEmptyDatabaseSucceeds) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    EXPECT_TRUE(purge_purchasing_and_ap_rows(shared));
}

}  // namespace
}  // namespace zarem::db
