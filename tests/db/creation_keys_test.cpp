// The creation keys of documents made here, on a real database file: rows
// the file held before keys existed are told apart from rows never sent, a
// key is made once and kept, and the push's judgement of a cloud row follows
// from the two keys.
#include "db/creation_keys.h"

#include <string>

#include <fmt/format.h>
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

// The documents made on an order take their keys the same way, in a step
// of their own: an older file's notes, tickets and receipts are made before
// keys, a new one is never sent until its creation takes a key.
TEST(CreationKeys, AnOlderFilesNotesTicketsAndReceiptsAreMadeBeforeKeys) {
    struct Case {
        const char* name;
        KeyedDocument kind;
        const char* table;
        const char* insert;  // ?1: the row's id
    };
    const Case cases[] = {
        {"delivery note", KeyedDocument::DeliveryNote, "delivery_notes",
         "INSERT INTO delivery_notes (id, dn_code, so_id) VALUES ({0}, 'PX-{0}', 1)"},
        {"RMA ticket", KeyedDocument::RmaTicket, "rma_tickets",
         "INSERT INTO rma_tickets (id, rma_code, ticket_type) VALUES ({0}, 'RMA-{0}', 'warranty_repair')"},
        {"goods receipt", KeyedDocument::GoodsReceipt, "goods_receipts",
         "INSERT INTO goods_receipts (id, grn_code, po_id) VALUES ({0}, 'GRN-{0}', 1)"},
    };
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        std::string older = "INSERT INTO sales_orders (id, so_code) VALUES (1, 'SO-1');"
                            "INSERT INTO purchase_orders (id, po_code) VALUES (1, 'PO-1');";
        for (const Case& c : cases)
            older += fmt::format("DROP TRIGGER IF EXISTS temp.mark_change_{0}; {1}; ALTER TABLE {0} DROP COLUMN "
                                 "creation_key;",
                                 c.table, fmt::format(fmt::runtime(c.insert), 1));
        auto made = (*db)->exec(older + "PRAGMA user_version = 0;");
        ASSERT_TRUE(made) << made.error().full_text();
        ASSERT_TRUE(ensure_database_schema_on(**db));
        for (const Case& c : cases) ASSERT_TRUE((*db)->exec(fmt::format(fmt::runtime(c.insert), 2))) << c.name;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = creation_key_of(shared, c.kind, 1);
        ASSERT_TRUE(before);
        EXPECT_EQ(before->state, CreationKey::State::MadeBefore);
        auto fresh = creation_key_of(shared, c.kind, 2);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->state, CreationKey::State::NeverSent);
        auto given = ensure_creation_key(shared, c.kind, 2);
        ASSERT_TRUE(given) << given.error().full_text();
        auto again = ensure_creation_key(shared, c.kind, 2);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *given) << "made once, sent with every retry";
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
