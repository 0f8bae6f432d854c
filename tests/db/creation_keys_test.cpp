// The creation keys of documents made here, on a real database file: rows
// the file held before keys existed are told apart from rows never sent, a
// key is made once and kept, and the push's judgement of a cloud row follows
// from the two keys.
#include "db/creation_keys.h"

#include <gtest/gtest.h>

#include "db/schema.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

TEST(CreationKeys, AnOlderFilesRowsAreMadeBeforeKeysAndANewRowTakesOneKeyOnce) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        // The file as a build before keys left it, with an order and a quotation in it
        // (that build's connection had no change-mark triggers naming the column).
        ASSERT_TRUE((*db)->exec("DROP TRIGGER temp.mark_change_sales_orders; DROP TRIGGER temp.mark_change_quotes;"
                                "INSERT INTO sales_orders (id, so_code) VALUES (1, 'SO-1');"
                                "INSERT INTO quotes (id, quote_code, issue_date) VALUES (1, 'BG-1', '2027-01-03');"
                                "ALTER TABLE sales_orders DROP COLUMN creation_key;"
                                "ALTER TABLE quotes DROP COLUMN creation_key;"
                                "PRAGMA user_version = 0;"));
        ASSERT_TRUE(ensure_database_schema_on(**db));
        ASSERT_TRUE((*db)->exec("INSERT INTO sales_orders (id, so_code) VALUES (2, 'SO-2');"
                                "INSERT INTO quotes (id, quote_code, issue_date) VALUES (2, 'BG-2', '2027-01-03');"));
    }
    for (const KeyedDocument kind : {KeyedDocument::SalesOrder, KeyedDocument::Quote}) {
        SCOPED_TRACE(kind == KeyedDocument::SalesOrder ? "sales order" : "quotation");
        auto before = creation_key_of(shared, kind, 1);
        ASSERT_TRUE(before);
        EXPECT_EQ(before->state, CreationKey::State::MadeBefore);
        auto fresh = creation_key_of(shared, kind, 2);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->state, CreationKey::State::NeverSent);

        auto given = ensure_creation_key(shared, kind, 2);
        ASSERT_TRUE(given) << given.error().full_text();
        EXPECT_EQ(given->size(), 32u);
        auto again = ensure_creation_key(shared, kind, 2);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *given) << "made once, sent with every retry";
        auto other = ensure_creation_key(shared, kind, 1);
        ASSERT_TRUE(other);
        EXPECT_NE(*other, *given);
        auto stored = unlinked_creation_keys(shared, kind);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->at(2), (CreationKey{CreationKey::State::Given, *given}));
        EXPECT_FALSE(ensure_creation_key(shared, kind, 99)) << "an unknown row";
    }
}

TEST(CreationKeys, ACloudRowIsThisDocumentOnlyByItsKey) {
    using S = CreationKey::State;
    struct Case {
        const char* name;
        CreationKey local;
        std::optional<std::string> row;
        CreationVerdict verdict;
    };
    const Case cases[] = {
        {"its own key", {S::Given, "k1"}, " k1 ", CreationVerdict::ThisDocument},
        {"another key", {S::Given, "k1"}, "k2", CreationVerdict::AnotherDocument},
        {"a row made before keys, this one sent with one", {S::Given, "k1"}, std::nullopt,
         CreationVerdict::AnotherDocument},
        {"never sent, a keyed row", {S::NeverSent, ""}, "k2", CreationVerdict::AnotherDocument},
        {"never sent, a row made before keys", {S::NeverSent, ""}, std::nullopt, CreationVerdict::AnotherDocument},
        {"both made before keys", {S::MadeBefore, ""}, std::nullopt, CreationVerdict::JudgeTheOldWay},
        {"made before keys, a blank key", {S::MadeBefore, ""}, " ", CreationVerdict::JudgeTheOldWay},
        {"made before keys, a keyed row", {S::MadeBefore, ""}, "k2", CreationVerdict::AnotherDocument},
    };
    for (const Case& c : cases) EXPECT_EQ(judge_creation(c.local, c.row), c.verdict) << c.name;
}

}  // namespace
}  // namespace zarem::db
