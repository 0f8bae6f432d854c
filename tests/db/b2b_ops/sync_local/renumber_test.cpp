/*
 * Checks how a local document gets a new code when the cloud already holds its own, and which rows
 * naming the old code follow it. The tests seed a document with rows that copy its code, pass
 * renumber_local_document the set of cloud codes, and read the tables back as joined text. The
 * first two tests cover what this rests on: splitting a code into base and number, and the table
 * of copies with its rename statements. The others cover refusal, a write that fails half way, and
 * a quotation still open in an editor, whose save is refused after the renumbering.
 */
#include "db/b2b_ops/sync_local/renumber.h"

#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "db/b2b_ops/quote_ops.h"
#include "db/quotes.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::text_of;

// The base is the trimmed code up to and including its last dash, and it exists only if digits
// alone follow. Their count is free: " SO-20260301-12 " gives "SO-20260301-". Nothing after the
// dash, a letter among the digits, or no dash at all gives no base.
TEST(DocumentCodeCopies, BaseOfACode) {
    struct Case {
        const char* code;
        const char* expected;  // "-none-" for none
    };
    const Case cases[] = {
        {"BG-20260301-007", "BG-20260301-"}, {" SO-20260301-12 ", "SO-20260301-"}, {"A-B-C-0001", "A-B-C-"},
        {"BG-20260301-", "-none-"},          {"BG-20260301-7a", "-none-"},         {"BG7", "-none-"},
    };
    for (const Case& c : cases) {
        const auto base = document_code_base(c.code);
        EXPECT_EQ(base.value_or("-none-"), c.expected) << c.code;
    }
}

// Every copy names a column the schema has, so a renamed code never leaves
// a stale copy behind because of a typing slip in the table.
TEST(DocumentCodeCopies, EveryCodeCopyNamesARealColumn) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    for (const DocumentCodeCopy& copy : kDocumentCodeCopies) {
        const std::string sql = "SELECT CAST(count(*) AS TEXT) FROM pragma_table_info('" + std::string(copy.table) +
                                "') WHERE name = '" + std::string(copy.column) + "'";
        EXPECT_EQ(text_of(shared, sql), "1") << copy.table << "." << copy.column;
        // Taken after text_of, which locks for itself; holding this lock across that call would
        // mean locking twice from one thread.
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        // Preparing compiles the statement against the schema without running it, so a wrong name
        // shows up and no row changes.
        auto st = (*db)->prepare(copy.rename_sql);
        EXPECT_TRUE(st) << copy.table << ": " << (st ? "" : st.error().full_text());
    }
}

TEST(RenumberLocalDocument, QuotationTakesItsCopiesAlong) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // Quotes 1 and 2 are two versions of one code, the second stored with a leading blank; quote 3
    // is a neighbour that must stay. The rows that copy the code mix its bare form, the form with
    // ".version", and 0011, which merely begins with the same characters as 001.
    exec(shared,
         "INSERT INTO quotes (id, quote_code, version, issue_date, updated_at) VALUES "
         "(1, 'BG-20260301-001', 1, '2026-03-01', 'v1'), (2, ' BG-20260301-001', 2, '2026-03-01', 'v2'),"
         "(3, 'BG-20260301-002', 1, '2026-03-01', 'other');"
         "INSERT INTO deleted_records (entity_type, entity_key, deleted_at) VALUES "
         "('quote', 'BG-20260301-004', '2026-03-01');"
         "INSERT INTO sales_orders (so_code, quote_id, quote_code) VALUES ('SO-1', 2, 'BG-20260301-001'),"
         "('SO-2', 3, 'BG-20260301-002'), ('SO-3', 2, 'BG-20260301-001.2'), ('SO-4', NULL, 'BG-20260301-0011.1');"
         "INSERT INTO sales_orders (so_code, quote_code, cloud_id) VALUES ('SO-5', 'BG-20260301-001.1', 9);"
         "INSERT INTO sourcing_requests (quote_id, quote_code, item_name) VALUES (1, 'BG-20260301-001', 'x');"
         "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, reference_code, "
         "created_at, synced) VALUES "
         "('x', 'quote_reserve', -1, 0, 'BG-20260301-001.2', 'n', 0),"
         "('x', 'quote_reserve', -1, 0, 'BG-20260301-001.1', 'n', 1),"
         "('x', 'quote_reserve', -1, 0, 'BG-20260301-0011.1', 'n', 0),"
         "('x', 'manual', -1, 0, 'BG-20260301-001.2', 'n', 0);");
    // The cloud holds 001 (another installation's) and 005.
    auto renamed =
        renumber_local_document(shared, CodedDocumentKind::Quote, 1, {"BG-20260301-001", "BG-20260301-005"});
    ASSERT_TRUE(renamed) << renamed.error().full_text();
    EXPECT_EQ(renamed->old_code, "BG-20260301-001");
    // The new number is one above the highest under the base: 002 here, 004 among the deleted
    // records and 005 on the cloud lead to 006. The gap at 003 is not filled.
    EXPECT_EQ(renamed->new_code, "BG-20260301-006");
    // The call named quote 1 only, yet version 2 moves too, so the versions of one quotation stay
    // under one code. Its leading blank did not stop the match and is gone afterwards.
    EXPECT_EQ(text_of(shared, "SELECT group_concat(c, ',') FROM (SELECT quote_code || '.' || version AS c FROM quotes ORDER BY id)"),
              "BG-20260301-006.1,BG-20260301-006.2,BG-20260301-002.1");
    EXPECT_EQ(text_of(shared, "SELECT CAST(count(*) AS TEXT) FROM quotes WHERE updated_at IN ('v1', 'v2')"), "0")
        << "an open builder must see the row changed";
    EXPECT_EQ(text_of(shared, "SELECT updated_at FROM quotes WHERE id = 3"), "other");
    // SO-3 keeps its version suffix, 001.2 becoming 006.2. SO-4 names 0011, a different code, and
    // SO-5 has a cloud_id, so both stay as they are.
    EXPECT_EQ(text_of(shared, "SELECT group_concat(quote_code, ',') FROM (SELECT quote_code FROM sales_orders ORDER BY id)"),
              "BG-20260301-006,BG-20260301-002,BG-20260301-006.2,BG-20260301-0011.1,BG-20260301-001.1")
        << "named by code or by code and version; another installation's order keeps its quotation";
    EXPECT_EQ(text_of(shared, "SELECT quote_code FROM sourcing_requests"), "BG-20260301-006");
    // Of the four movements just the first changes: the second is already synced, the third names
    // 0011, and the fourth is of type manual, which is no reservation.
    EXPECT_EQ(text_of(shared, "SELECT group_concat(reference_code, ',') FROM (SELECT reference_code FROM inventory_movements ORDER BY id)"),
              "BG-20260301-006.2,BG-20260301-001.1,BG-20260301-0011.1,BG-20260301-001.2")
        << "only unsynced reservations of this code move";
}

TEST(RenumberLocalDocument, RefusesALinkedDocumentAndWritesNothing) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // Quote 1 has no cloud_id of its own, but quote 2, another version of the same code, is
    // linked. One linked version is enough to refuse the renumbering of the whole code.
    exec(shared, "INSERT INTO quotes (id, cloud_id, quote_code, version, issue_date) VALUES "
                 "(1, NULL, 'BG-20260301-001', 2, '2026-03-01'), (2, 9, 'BG-20260301-001', 1, '2026-03-01')");
    auto renamed = renumber_local_document(shared, CodedDocumentKind::Quote, 1, {});
    ASSERT_FALSE(renamed);
    EXPECT_EQ(text_of(shared, "SELECT CAST(count(*) AS TEXT) FROM quotes WHERE quote_code = 'BG-20260301-001'"), "2");

    // A code outside the numbering gets a number of today's base.
    exec(shared, "INSERT INTO quotes (id, quote_code, version, issue_date) VALUES (3, 'Báo giá riêng', 1, 'x');"
                 "INSERT INTO company_settings (id, quote_prefix) VALUES (1, 'Q-') "
                 "ON CONFLICT(id) DO UPDATE SET quote_prefix = excluded.quote_prefix");
    // The code of quote 3 has no base to count under, so the prefix comes from company_settings,
    // here "Q-".
    auto own = renumber_local_document(shared, CodedDocumentKind::Quote, 3, {});
    ASSERT_TRUE(own) << own.error().full_text();
    // The middle of the code depends on the day of the run, so just the two ends are compared. No
    // other document uses that base, hence number 001.
    EXPECT_TRUE(own->new_code.starts_with("Q-")) << own->new_code;
    EXPECT_TRUE(own->new_code.ends_with("-001")) << own->new_code;
}

// A builder that loaded the quotation before the run renumbered it holds the
// old code; saving it would bring the code back beside the other document.
TEST(RenumberLocalDocument, AnOpenBuilderIsRefusedItsNextSave) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared, "INSERT INTO quotes (id, quote_code, version, issue_date, updated_at) VALUES "
                 "(1, 'BG-20260301-001', 1, '2026-03-01', '2026-03-01T08:00:00Z');"
                 "INSERT INTO quote_items (quote_id, item_name) VALUES (1, 'Máy')");
    // Loaded before the renumbering, so this copy holds the old code and the old updated_at.
    auto open = load_quote_with_customer_and_items(shared, 1);
    ASSERT_TRUE(open && *open);
    ASSERT_TRUE(renumber_local_document(shared, CodedDocumentKind::Quote, 1, {"BG-20260301-001"}));

    b2b::SaveQuoteInput input;
    // The header goes back with the stamp it was loaded with. The renumbering has moved the stored
    // one, which is how the save can tell that the row changed in between.
    input.header = (*open)->quote;
    input.header.notes = "sửa trong trình soạn";
    input.lines = (*open)->items;
    Actor admin;
    admin.role = UserRole::Admin;
    auto saved = b2b::save_quote_with_price_check(shared, admin, input);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, b2b::kQuoteChangedElsewhereMessage);
    // The empty text after the colon shows that the edited notes were not written, and 002 that
    // the old code did not come back.
    EXPECT_EQ(text_of(shared, "SELECT quote_code || ':' || notes FROM quotes"), "BG-20260301-002:");
}

// An order renumbered because another installation took its code: every
// local row that refers to it by code follows; rows that came from the cloud
// (the other order's), other orders' rows and movements already sent keep
// what they carry.
TEST(RenumberLocalDocument, OrdersTakeTheirCopiesAlong) {
    struct Check {
        const char* sql;
        const char* expected;
    };
    struct Case {
        const char* name;
        CodedDocumentKind kind;
        // Seeds document 1, the one renumbered, and document 2, whose copies must stay, along with
        // rows carrying the first one's code that came from the cloud or were already sent.
        const char* setup;
        std::unordered_set<std::string> cloud_codes;
        const char* old_code;
        const char* new_code;
        // Where a result ends in ":0" or ":1", the digit tells whether updated_at still has its
        // seeded value: 0 for document 1, whose stamp must move, and 1 for document 2.
        std::vector<Check> checks;
    };
    // The sales order goes to 004, since 002 is used here and 001 and 003 on the cloud. The
    // purchase order goes from 100 to 1001, because numbers are compared as numbers and the local
    // 1000 is the highest. 100 is also the beginning of 1000, so a rename by prefix would damage
    // the second order's copies. Payments follow only with the direction and ref_type of the
    // document's kind: an "ap"/"po" payment carrying the sales order's code stays.
    const Case cases[] = {
        {"sales order",
         CodedDocumentKind::SalesOrder,
         "INSERT INTO sales_orders (id, so_code, updated_at) VALUES (1, ' SO-20260301-001', 'v1'), "
         "(2, 'SO-20260301-002', 'keep');"
         "INSERT INTO delivery_notes (dn_code, so_id, so_code, cloud_id) VALUES "
         "('DN-1', 1, 'SO-20260301-001', NULL), ('DN-2', 1, ' SO-20260301-001', NULL), "
         "('DN-3', 2, 'SO-20260301-001', 55), ('DN-4', 2, 'SO-20260301-002', NULL);"
         "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, so_code, cloud_id) VALUES "
         "('RMA-1', 'return', 1, 'SO-20260301-001', NULL), ('RMA-2', 'return', NULL, 'SO-20260301-001', 8);"
         "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, cloud_id) VALUES "
         "('ar', 'so', 1, 'SO-20260301-001', NULL), ('ar', 'so', 1, 'SO-20260301-001', 9), "
         "('ap', 'po', 1, 'SO-20260301-001', NULL), ('ar', 'so', 2, 'SO-20260301-002', NULL);"
         "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, reference_code, "
         "created_at, synced) VALUES ('x', 'so_reserve', -1, 0, 'SO-20260301-001', 'n', 0), "
         "('x', 'so_reserve', -1, 0, 'SO-20260301-001', 'n', 1), "
         "('x', 'so_reserve', -1, 0, 'SO-20260301-0011', 'n', 0);",
         {"SO-20260301-001", "SO-20260301-003"},
         "SO-20260301-001",
         "SO-20260301-004",
         {{"SELECT group_concat(so_code || ':' || (updated_at IN ('v1', 'keep')), ',') FROM "
           "(SELECT * FROM sales_orders ORDER BY id)",
           "SO-20260301-004:0,SO-20260301-002:1"},
          {"SELECT group_concat(dn_code || '=' || so_code, ',') FROM (SELECT * FROM delivery_notes ORDER BY id)",
           "DN-1=SO-20260301-004,DN-2=SO-20260301-004,DN-3=SO-20260301-001,DN-4=SO-20260301-002"},
          {"SELECT group_concat(rma_code || '=' || so_code, ',') FROM (SELECT * FROM rma_tickets ORDER BY id)",
           "RMA-1=SO-20260301-004,RMA-2=SO-20260301-001"},
          {"SELECT group_concat(ref_code, ',') FROM (SELECT * FROM payment_records ORDER BY id)",
           "SO-20260301-004,SO-20260301-001,SO-20260301-001,SO-20260301-002"},
          {"SELECT group_concat(reference_code, ',') FROM (SELECT * FROM inventory_movements ORDER BY id)",
           "SO-20260301-004,SO-20260301-001,SO-20260301-0011"}}},
        {"purchase order",
         CodedDocumentKind::PurchaseOrder,
         "INSERT INTO purchase_orders (id, po_code, updated_at) VALUES (1, 'PO-20260301-100', 'v1'), "
         "(2, 'PO-20260301-1000', 'keep');"
         "INSERT INTO goods_receipts (grn_code, po_id, po_code, cloud_id) VALUES "
         "('GRN-PO-20260301-100-001', 1, 'PO-20260301-100', NULL), "
         "('GRN-PO-20260301-100-002', 1, 'PO-20260301-100', 31), "
         "('GRN-PO-20260301-1000-001', 2, 'PO-20260301-1000', NULL), "
         "('GRN-PO-20260301-100-003', 1, ' PO-20260301-100', NULL);"
         "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, cloud_id) VALUES "
         "('ap', 'po', 1, 'PO-20260301-100', NULL), ('ap', 'po', 1, 'PO-20260301-100', 4), "
         "('ar', 'so', 1, 'PO-20260301-100', NULL), ('ap', 'po', 2, 'PO-20260301-1000', NULL);"
         "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, reference_code, "
         "created_at, synced) VALUES ('x', 'po_receipt', 1, 1, 'PO-20260301-100', 'n', 0), "
         "('x', 'po_receipt', 1, 1, 'PO-20260301-100', 'n', 1), "
         "('x', 'manual', 1, 1, 'PO-20260301-100', 'n', 0), "
         "('x', 'po_receipt', 1, 1, 'PO-20260301-1000', 'n', 0);",
         {"PO-20260301-100"},
         "PO-20260301-100",
         "PO-20260301-1001",  // above the local 1000
         {{"SELECT group_concat(po_code || ':' || (updated_at IN ('v1', 'keep')), ',') FROM "
           "(SELECT * FROM purchase_orders ORDER BY id)",
           "PO-20260301-1001:0,PO-20260301-1000:1"},
          {"SELECT group_concat(grn_code || '=' || po_code, ',') FROM (SELECT * FROM goods_receipts ORDER BY id)",
           "GRN-PO-20260301-1001-001=PO-20260301-1001,GRN-PO-20260301-100-002=PO-20260301-100,"
           "GRN-PO-20260301-1000-001=PO-20260301-1000,GRN-PO-20260301-1001-003=PO-20260301-1001"},
          {"SELECT group_concat(ref_code, ',') FROM (SELECT * FROM payment_records ORDER BY id)",
           "PO-20260301-1001,PO-20260301-100,PO-20260301-100,PO-20260301-1000"},
          {"SELECT group_concat(reference_code, ',') FROM (SELECT * FROM inventory_movements ORDER BY id)",
           "PO-20260301-1001,PO-20260301-100,PO-20260301-100,PO-20260301-1000"}}},
    };
    // A goods receipt has the order's code inside its own, so both change together:
    // GRN-PO-20260301-100-001 becomes GRN-PO-20260301-1001-001. Receipt 100-002 has cloud id 31
    // and keeps both codes.
    for (const Case& c : cases) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        exec(shared, c.setup);
        auto renamed = renumber_local_document(shared, c.kind, 1, c.cloud_codes);
        ASSERT_TRUE(renamed) << c.name << ": " << renamed.error().full_text();
        EXPECT_EQ(renamed->old_code, c.old_code) << c.name;
        EXPECT_EQ(renamed->new_code, c.new_code) << c.name;
        EXPECT_FALSE(renamed->updated_at.empty()) << c.name;
        for (const Check& check : c.checks) EXPECT_EQ(text_of(shared, check.sql), check.expected) << c.name;
    }
}

// A write that fails part way (here the last copy) leaves the order and
// every copy as they were: half a renumbering would part an order from its
// delivery notes or receipts.
TEST(RenumberLocalDocument, AFailedRenumberingWritesNothing) {
    struct Case {
        const char* name;
        CodedDocumentKind kind;
        const char* setup;
        // Joins the document's code and stamp with each copy into one text, so a single comparison
        // covers all the tables of the case.
        const char* snapshot;
    };
    const Case cases[] = {
        {"sales order", CodedDocumentKind::SalesOrder,
         "INSERT INTO sales_orders (id, so_code, updated_at) VALUES (1, 'SO-20260301-001', 'v1');"
         "INSERT INTO delivery_notes (dn_code, so_id, so_code) VALUES ('DN-1', 1, 'SO-20260301-001');"
         "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, so_code) VALUES "
         "('RMA-1', 'return', 1, 'SO-20260301-001');"
         "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code) VALUES "
         "('ar', 'so', 1, 'SO-20260301-001');",
         "SELECT (SELECT so_code || updated_at FROM sales_orders) || (SELECT so_code FROM delivery_notes) || "
         "(SELECT so_code FROM rma_tickets) || (SELECT ref_code FROM payment_records) || "
         "(SELECT reference_code FROM inventory_movements)"},
        {"purchase order", CodedDocumentKind::PurchaseOrder,
         "INSERT INTO purchase_orders (id, po_code, updated_at) VALUES (1, 'PO-20260301-001', 'v1');"
         "INSERT INTO goods_receipts (grn_code, po_id, po_code) VALUES "
         "('GRN-PO-20260301-001-001', 1, 'PO-20260301-001');"
         "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code) VALUES "
         "('ap', 'po', 1, 'PO-20260301-001');",
         "SELECT (SELECT po_code || updated_at FROM purchase_orders) || (SELECT grn_code || po_code FROM "
         "goods_receipts) || (SELECT ref_code FROM payment_records) || "
         "(SELECT reference_code FROM inventory_movements)"},
    };
    for (const Case& c : cases) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        exec(shared, c.setup);
        const std::string reference = c.kind == CodedDocumentKind::SalesOrder ? "SO-20260301-001" : "PO-20260301-001";
        // The movement has to be unsynced and of a type the renumbering follows for this kind, or
        // no update would reach the trigger and nothing would fail.
        exec(shared, "INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, "
                     "reference_code, created_at, synced) VALUES ('x', '" +
                         std::string(c.kind == CodedDocumentKind::SalesOrder ? "so_reserve" : "po_receipt") +
                         "', 1, 1, '" + reference + "', 'n', 0);"
                         "CREATE TRIGGER refuse_movement_write BEFORE UPDATE ON inventory_movements "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        // RAISE(ABORT) undoes just the statement that hit the trigger. The updates made before it
        // go back only if the whole renumbering is one transaction that is rolled back, and this
        // text, compared again after the call, shows that.
        const std::string before = text_of(shared, c.snapshot);
        ASSERT_FALSE(before.empty()) << c.name;
        auto renamed = renumber_local_document(shared, c.kind, 1, {reference});
        EXPECT_FALSE(renamed) << c.name;
        EXPECT_EQ(text_of(shared, c.snapshot), before) << c.name;
    }
}

}  // namespace
}  // namespace zarem::db
