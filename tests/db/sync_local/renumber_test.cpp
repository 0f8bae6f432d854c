/*
 * Checks the table of columns that hold a copy of a document code, and the renumbering of one
 * local document in a database. The database tests seed a temporary database with SQL, most of
 * them call renumber_local_document with the codes the cloud already holds, and they read the
 * outcome back as text. What matters is which rows follow the new code, which must stay as they
 * were, and that a refusal leaves the old code in place. The last test goes on into the quotation
 * save, which must turn away a copy loaded before the renumbering.
 */
#include "db/sync_local/renumber.h"

#include <string>

#include <gtest/gtest.h>

#include "db/b2b_ops/quote_ops.h"
#include "db/quotes.h"
#include "db/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::text_of;

TEST(DocumentCodeCopies, BaseOfACode) {
    struct Case {
        const char* code;
        const char* expected;  // "-none-" for none
    };
    // The base is everything up to and including the last hyphen, and exists only when plain
    // digits follow it. Blanks around the code are dropped first. A code ending in the hyphen, one
    // ending in "7a" and one without a hyphen therefore have no base.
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
        // The guard ends with each pass of the loop, so the next text_of call starts without this
        // lock held.
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        // Preparing compiles the statement against the schema without running it, so a misspelt
        // name in rename_sql shows up here and no row changes.
        auto st = (*db)->prepare(copy.rename_sql);
        EXPECT_TRUE(st) << copy.table << ": " << (st ? "" : st.error().full_text());
    }
}

TEST(RenumberLocalDocument, QuotationTakesItsCopiesAlong) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // Rows 1 and 2 are two versions of one code, the second stored with a leading blank. Of the
    // four movements only the first qualifies: the second is already synced, the third belongs to
    // 0011, which merely starts with the same characters, and the fourth is a manual one.
    exec(shared,
         "INSERT INTO quotes (id, quote_code, version, issue_date, updated_at) VALUES "
         "(1, 'BG-20260301-001', 1, '2026-03-01', 'v1'), (2, ' BG-20260301-001', 2, '2026-03-01', 'v2'),"
         "(3, 'BG-20260301-002', 1, '2026-03-01', 'other');"
         "INSERT INTO deleted_records (entity_type, entity_key, deleted_at) VALUES "
         "('quote', 'BG-20260301-004', '2026-03-01');"
         "INSERT INTO sales_orders (so_code, quote_id, quote_code) VALUES ('SO-1', 2, 'BG-20260301-001'),"
         "('SO-2', 3, 'BG-20260301-002');"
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
    // The number must pass every one known: 002 is the highest local quotation, 004 is held by a
    // deletion record and 005 by the cloud, so the next is 006.
    EXPECT_EQ(renamed->new_code, "BG-20260301-006");
    // All versions of the code move together and keep their version numbers.
    EXPECT_EQ(text_of(shared, "SELECT group_concat(c, ',') FROM (SELECT quote_code || '.' || version AS c FROM quotes ORDER BY id)"),
              "BG-20260301-006.1,BG-20260301-006.2,BG-20260301-002.1");
    EXPECT_EQ(text_of(shared, "SELECT CAST(count(*) AS TEXT) FROM quotes WHERE updated_at IN ('v1', 'v2')"), "0")
        << "an open builder must see the row changed";
    EXPECT_EQ(text_of(shared, "SELECT updated_at FROM quotes WHERE id = 3"), "other");
    EXPECT_EQ(text_of(shared, "SELECT group_concat(quote_code, ',') FROM (SELECT quote_code FROM sales_orders ORDER BY id)"),
              "BG-20260301-006,BG-20260301-002");
    EXPECT_EQ(text_of(shared, "SELECT quote_code FROM sourcing_requests"), "BG-20260301-006");
    EXPECT_EQ(text_of(shared, "SELECT group_concat(reference_code, ',') FROM (SELECT reference_code FROM inventory_movements ORDER BY id)"),
              "BG-20260301-006.2,BG-20260301-001.1,BG-20260301-0011.1,BG-20260301-001.2")
        << "only unsynced reservations of this code move";
}

TEST(RenumberLocalDocument, RefusesALinkedDocumentAndWritesNothing) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // The row to be renumbered has no cloud_id itself. Its sibling version, linked as 9, is enough
    // for the refusal, because both share the code.
    exec(shared, "INSERT INTO quotes (id, cloud_id, quote_code, version, issue_date) VALUES "
                 "(1, NULL, 'BG-20260301-001', 2, '2026-03-01'), (2, 9, 'BG-20260301-001', 1, '2026-03-01')");
    auto renamed = renumber_local_document(shared, CodedDocumentKind::Quote, 1, {});
    ASSERT_FALSE(renamed);
    EXPECT_EQ(text_of(shared, "SELECT CAST(count(*) AS TEXT) FROM quotes WHERE quote_code = 'BG-20260301-001'"), "2");

    // A code outside the numbering gets a number of today's base.
    exec(shared, "INSERT INTO quotes (id, quote_code, version, issue_date) VALUES (3, 'Báo giá riêng', 1, 'x');"
                 "INSERT INTO company_settings (id, quote_prefix) VALUES (1, 'Q-') "
                 "ON CONFLICT(id) DO UPDATE SET quote_prefix = excluded.quote_prefix");
    // This code has no base to continue, so the prefix comes from the settings. No other quotation
    // uses that base yet, hence 001. The date in between depends on the day of the run and is not
    // compared.
    auto own = renumber_local_document(shared, CodedDocumentKind::Quote, 3, {});
    ASSERT_TRUE(own) << own.error().full_text();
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
    // Loading has to come before the renumbering: this copy keeps the old code and the old
    // updated_at, as an open builder would.
    auto open = load_quote_with_customer_and_items(shared, 1);
    ASSERT_TRUE(open && *open);
    ASSERT_TRUE(renumber_local_document(shared, CodedDocumentKind::Quote, 1, {"BG-20260301-001"}));

    b2b::SaveQuoteInput input;
    input.header = (*open)->quote;
    input.header.notes = "sửa trong trình soạn";
    input.lines = (*open)->items;
    Actor admin;
    admin.role = UserRole::Admin;
    auto saved = b2b::save_quote_with_price_check(shared, admin, input);
    ASSERT_FALSE(saved);
    // Comparing the message makes sure that the save was refused for the changed row and not for
    // some other reason.
    EXPECT_EQ(saved.error().message, b2b::kQuoteChangedElsewhereMessage);
    // Nothing follows the colon, so the edited note was not written either.
    EXPECT_EQ(text_of(shared, "SELECT quote_code || ':' || notes FROM quotes"), "BG-20260301-002:");
}

}  // namespace
}  // namespace zarem::db
