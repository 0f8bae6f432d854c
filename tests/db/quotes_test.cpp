/*
 * Saves, reloads and lists quotations against a real test database and checks both what save_quote
 * writes back into the caller's objects and what ends up in the rows. Each test gets its own
 * fixture, with a temporary directory, a test clock and one shared connection handle. Tests
 * usually build a quotation in memory, save it, then edit the same objects and save again, so the
 * ids filled in by the first save decide what the second one updates. Raw SQL sets up states that
 * the save path would not produce and reads columns without going through the loader.
 */
#include "db/quotes.h"

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "db/customers.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

// Declaration order matters here: shared is opened from dir, so dir must be declared first, and
// reverse destruction then drops the database handle before the directory goes.
class Quotes : public ::testing::Test {
protected:
    test::TempDataDir dir;
    test::TestClock clock;
    SharedDatabase shared = test::open_test_database(dir);

    // The guard lives only until the helper returns, so the lock is free again before the test
    // calls save_quote, which is handed the same shared handle. A failed ASSERT leaves only this
    // helper; the test itself carries on with the failure recorded.
    void exec(const std::string& sql) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message;
    }
    // Both a failed query and a NULL or missing value come back as -1, so a test that expects 0 or
    // more cannot pass by accident on either. EXPECT is used because the ASSERT macros cannot
    // return from a function that has a result.
    std::int64_t scalar(const std::string& sql) {
        auto db = lock_database(shared);
        EXPECT_TRUE(db);
        auto v = (*db)->query_i64(sql);
        EXPECT_TRUE(v) << v.error().message;
        return v.value_or(std::nullopt).value_or(-1);
    }
    // The row id has to be read under the same lock as the insert, since it belongs to the
    // connection and another insert on it would change it.
    std::int64_t add_catalog(std::int64_t cost, std::int64_t latest, std::int64_t floor) {
        auto db = lock_database(shared);
        EXPECT_TRUE(db);
        EXPECT_TRUE((*db)->execute(
            "INSERT INTO catalog_items (sku, name, cost_price, latest_sourcing_cost, floor_price) "
            "VALUES ('SKU', 'Item', ?1, ?2, ?3)",
            cost, latest, floor));
        return (*db)->last_insert_rowid();
    }
    // With status left out the answer counts as priced. Passing nullopt for quote_item makes an
    // answer that belongs to a catalog item alone.
    void add_sourcing(std::optional<std::int64_t> quote_item, std::optional<std::int64_t> catalog,
                      std::int64_t cost, std::int64_t floor, const char* status = "priced") {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto r = (*db)->execute(
            "INSERT INTO sourcing_requests (quote_item_id, catalog_item_id, item_name, status, "
            "cost_price, floor_price) VALUES (?1, ?2, 'x', ?3, ?4, ?5)",
            quote_item, catalog, status, cost, floor);
        ASSERT_TRUE(r) << r.error().message;
    }

    // The padding around the creator id is deliberate: the tests expect it back as "User-1". The
    // issue date matches the date inside the default code.
    static Quote header(const std::string& code = "BG-20250307-001") {
        Quote q;
        q.quote_code = code;
        q.issue_date = "2025-03-07";
        q.created_by_id = "  User-1 ";
        q.created_by_name = "Lan";
        q.column_config = {{"brand", "Hãng SX", true}};
        return q;
    }
    static QuoteItem line(const std::string& name, double qty, std::int64_t price) {
        QuoteItem l;
        l.item_name = name;
        l.unit = "Cái";
        l.quantity = qty;
        l.unit_price = price;
        return l;
    }
    // A failure here is recorded but does not stop the test, so callers that index into items
    // check the size with ASSERT first.
    QuoteBundle load(std::int64_t id) {
        auto b = load_quote_with_customer_and_items(shared, id);
        EXPECT_TRUE(b) << b.error().message;
        EXPECT_TRUE(b->has_value());
        return b.value_or(std::nullopt).value_or(QuoteBundle{});
    }
};

TEST_F(Quotes, NewQuotationGetsIdsPositionsTotalsAndRoundTrips) {
    Quote q = header();
    q.vat_percent = 10;
    std::vector<QuoteItem> items = {line("A", 2.5, 3), line("B", 0, 1000), line("C", 1, 1'000'000)};
    items[0].vat_percent = 10;
    items[0].custom_fields = {{"brand", "Omron"}};
    items[0].sku = "  S-1 ";
    // This rate has no effect on the total, because the line's quantity of 0 makes its amount 0.
    items[1].vat_percent = 8;
    items[2].vat_percent = 10;
    ASSERT_TRUE(save_quote(shared, q, items));

    EXPECT_GT(q.id, 0);
    EXPECT_EQ(q.updated_at, "2025-03-07T03:00:00Z");
    EXPECT_EQ(items[0].line_total, 8) << "7.5 rounds half away from zero";
    EXPECT_EQ(items[1].line_total, 0);
    EXPECT_EQ(q.subtotal, 1'000'008);
    // The tax is 10% of 1,000,008, or 100,000.8, which rounds to 100,001 and is added to the
    // subtotal.
    EXPECT_EQ(q.total_amount, 1'100'009);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(items[i].id, 0);
        EXPECT_EQ(items[i].quote_id, q.id);
        // Positions are written back counting from 1, not from 0.
        EXPECT_EQ(items[i].sort_order, i + 1);
    }

    QuoteBundle b = load(q.id);
    EXPECT_EQ(b.quote.quote_code, "BG-20250307-001");
    // No customer was linked, so the loaded name is a fallback text while the customer itself
    // stays empty.
    EXPECT_EQ(b.quote.customer_name, "Khách lẻ");
    EXPECT_FALSE(b.customer);
    EXPECT_EQ(b.quote.created_by_id, "User-1");
    EXPECT_EQ(b.quote.column_config, q.column_config);
    ASSERT_EQ(b.items.size(), 3u);
    EXPECT_EQ(b.items[0].custom_fields, (CustomFieldValues{{"brand", "Omron"}}));
    EXPECT_EQ(b.items[0].sku, "S-1");
    EXPECT_EQ(b.items[2].item_name, "C");
}

TEST_F(Quotes, LinesKeepTheirIdsRemovedOnesAreDeletedDuplicatesInserted) {
    Quote q = header();
    std::vector<QuoteItem> items = {line("A", 1, 10), line("B", 1, 20), line("C", 1, 30)};
    ASSERT_TRUE(save_quote(shared, q, items));
    const std::int64_t a = items[0].id, b = items[1].id, c = items[2].id;

    // B is left out and C appears twice with the same id. The first C keeps its row and moves from
    // position 3 to 2; the second must get a fresh id instead of overwriting it.
    std::vector<QuoteItem> edited = {items[0], items[2], items[2]};
    ASSERT_TRUE(save_quote(shared, q, edited));
    EXPECT_EQ(edited[0].id, a);
    EXPECT_EQ(edited[1].id, c);
    EXPECT_EQ(edited[1].sort_order, 2);
    EXPECT_NE(edited[2].id, c) << "a second line with an id already written is a new line";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM quote_items WHERE id = " + std::to_string(b)), 0);

    QuoteBundle loaded = load(q.id);
    ASSERT_EQ(loaded.items.size(), 3u);
    EXPECT_EQ(loaded.items[0].id, a);
    EXPECT_EQ(loaded.items[1].id, c);
    EXPECT_EQ(loaded.items[2].id, edited[2].id);
}

TEST_F(Quotes, MissingCostAndFloorComeFromTheChain) {
    // The arguments are cost, latest sourcing cost and floor. This item has only a latest cost of
    // 700, so a line that takes 700 shows that the latest cost is used when the plain cost is 0.
    const std::int64_t cat_latest = add_catalog(0, 700, 0);
    const std::int64_t cat_other = add_catalog(500, 0, 400);
    Quote q = header();
    std::vector<QuoteItem> items = {line("existing", 1, 1000), line("new-latest", 1, 1000),
                                    line("gone", 1, 1000), line("kept", 1, 1000)};
    items[1].catalog_item_id = cat_latest;
    items[2].catalog_item_id = 9999;
    items[3].cost_price = 321;
    // A negative floor counts as missing and is stored as 0, while the explicit cost of 321 is
    // kept.
    items[3].floor_price = -4;
    ASSERT_TRUE(save_quote(shared, q, items));
    const std::int64_t existing = items[0].id;

    // An answer for this line wins; one naming another catalog item is ignored.
    items[0].catalog_item_id = cat_latest;
    add_sourcing(existing, cat_other, 111, 99);
    add_sourcing(existing, cat_latest, 222, 0);
    // This is the newest answer for the line but is still pending, so its 50 and 60 must not be
    // used. The expected 222 comes from the priced answer before it, which also wins over the
    // catalog's 700.
    add_sourcing(existing, std::nullopt, 50, 60, "pending_sourcing");
    ASSERT_TRUE(save_quote(shared, q, items));

    // Reads the stored columns directly, so the checks see the row itself and not values filled in
    // on load. The link is read as optional because a dropped one is NULL.
    auto prices = [&](std::int64_t id) {
        auto db = lock_database(shared);
        auto st = (*db)->prepare(
            "SELECT cost_price, floor_price, catalog_item_id FROM quote_items WHERE id = ?1");
        EXPECT_TRUE(st->bind(1, id));
        EXPECT_TRUE(*st->step());
        return std::tuple(st->get_i64(0).value(), st->get_i64(1).value(),
                          st->get_opt_i64(2).value());
    };
    EXPECT_EQ(prices(items[0].id), std::tuple(222, 0, std::optional<std::int64_t>(cat_latest)));
    EXPECT_EQ(prices(items[1].id), std::tuple(700, 0, std::optional<std::int64_t>(cat_latest)));
    EXPECT_EQ(prices(items[2].id), std::tuple(0, 0, std::optional<std::int64_t>()));
    EXPECT_FALSE(items[2].catalog_item_id) << "the link to a deleted item is dropped";
    EXPECT_EQ(prices(items[3].id), std::tuple(321, 0, std::optional<std::int64_t>()));

    // The stored prices carry over when the line comes back without them.
    items[1].cost_price = 0;
    // With the catalog's 700 gone too, the stored row is the only place the expected 700 can still
    // come from.
    exec("UPDATE catalog_items SET latest_sourcing_cost = 0 WHERE id = " +
         std::to_string(cat_latest));
    ASSERT_TRUE(save_quote(shared, q, items));
    EXPECT_EQ(std::get<0>(prices(items[1].id)), 700);

    // A catalog item's own newest priced answer fills the floor.
    add_sourcing(std::nullopt, cat_latest, 800, 650);
    items[1].floor_price = 0;
    ASSERT_TRUE(save_quote(shared, q, items));
    EXPECT_EQ(std::get<1>(prices(items[1].id)), 650);
}

TEST_F(Quotes, CreatorIsKeptOnceSetAndTombstoneClearedEvenForVersionZero) {
    exec("INSERT INTO deleted_records (entity_type, entity_key, deleted_at) "
         "VALUES ('quote', 'BG-20250307-001:1', 'x')");
    // The padded code must still match the unpadded key of the tombstone. That key ends in 1
    // although the quotation is saved with version 0, and the row must keep the 0.
    Quote q = header("  BG-20250307-001 ");
    q.version = 0;
    std::vector<QuoteItem> items;
    ASSERT_TRUE(save_quote(shared, q, items));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM deleted_records"), 0);
    EXPECT_EQ(scalar("SELECT version FROM quotes"), 0);

    q.created_by_id = "other";
    q.created_by_name = "Other";
    ASSERT_TRUE(save_quote(shared, q, items));
    EXPECT_EQ(load(q.id).quote.created_by_id, "User-1");

    // A creator made only of blanks counts as not set, so the next save may fill it in, trimmed to
    // "taker".
    exec("UPDATE quotes SET created_by_id = '  ', created_by_name = ''");
    q.created_by_id = "  taker ";
    ASSERT_TRUE(save_quote(shared, q, items));
    EXPECT_EQ(load(q.id).quote.created_by_id, "taker");
}

TEST_F(Quotes, UpdatingAVanishedQuotationFailsAndWritesNothing) {
    // The tombstone matches the code being saved, so finding it still there afterwards shows that
    // the failed save left no partial change behind.
    exec("INSERT INTO deleted_records (entity_type, entity_key, deleted_at) "
         "VALUES ('quote', 'BG-20250307-009:1', 'x')");
    Quote q = header("BG-20250307-009");
    q.id = 41;
    std::vector<QuoteItem> items = {line("A", 1, 10)};
    auto st = save_quote(shared, q, items);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, "Không tìm thấy báo giá (ID #41)");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM deleted_records"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM quote_items"), 0);
}

TEST_F(Quotes, NewQuotationsWithoutACodeNeverShareOneAcrossThreads) {
    exec("UPDATE company_settings SET quote_prefix = 'BG-' WHERE id = 1");
    std::vector<std::string> codes[2];
    // Each thread appends only to its own vector, and the vectors are read after both joins, so
    // they need no lock.
    auto worker = [&](int t) {
        for (int i = 0; i < 10; ++i) {
            Quote q = header("");
            std::vector<QuoteItem> items;
            auto st = save_quote(shared, q, items);
            EXPECT_TRUE(st) << st.error().message;
            codes[t].push_back(q.quote_code);
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    std::set<std::string> all(codes[0].begin(), codes[0].end());
    all.insert(codes[1].begin(), codes[1].end());
    // Two threads with ten saves each must give twenty distinct codes; a shared one would shrink
    // the set. Finding number 020 shows the numbering reached the count of saves.
    EXPECT_EQ(all.size(), 20u);
    EXPECT_TRUE(all.contains("BG-20250307-020"));
}

TEST_F(Quotes, SalesSeeOnlyTheirOwnAndNothingWithoutAUserId) {
    Quote mine = header("BG-1");
    mine.created_by_id = " USER-7 ";
    Quote theirs = header("BG-2");
    theirs.created_by_id = "user-8";
    std::vector<QuoteItem> none;
    ASSERT_TRUE(save_quote(shared, mine, none));
    ASSERT_TRUE(save_quote(shared, theirs, none));
    // Puts padding and capitals straight into the row, so the listing itself has to ignore both
    // when it matches " user-7".
    exec("UPDATE quotes SET created_by_id = '  USER-7 ' WHERE quote_code = 'BG-1'");

    struct Case {
        UserRole role;
        const char* user;
        std::vector<std::string> codes;
    };
    // A blank user id gives a sales user an empty list, not an unfiltered one, while the other two
    // roles see everything whatever the id. The order is checked as well: BG-2, saved later, comes
    // first.
    const Case cases[] = {
        {UserRole::Sales, " user-7", {"BG-1"}},
        {UserRole::Sales, "   ", {}},
        {UserRole::Sales, "", {}},
        {UserRole::Manager, "", {"BG-2", "BG-1"}},
        {UserRole::Accountant, "user-7", {"BG-2", "BG-1"}},
    };
    for (const auto& c : cases) {
        auto list = list_quote_summaries(shared, c.role, c.user);
        ASSERT_TRUE(list) << list.error().message;
        std::vector<std::string> codes;
        for (const auto& q : *list) codes.push_back(q.quote_code);
        EXPECT_EQ(codes, c.codes) << user_role_code(c.role) << " '" << c.user << "'";
    }
}

TEST_F(Quotes, LoadingHandlesMissingRowsAndFailsOnABrokenLine) {
    auto none = load_quote_with_customer_and_items(shared, 5);
    ASSERT_TRUE(none);
    // A missing quotation is a success with no value, not an error.
    EXPECT_FALSE(none->has_value());

    Customer c = new_empty_customer();
    c.name = "Anh";
    c.company_name = "Cty Anh";
    auto cid = save_customer(shared, c);
    ASSERT_TRUE(cid);
    Quote q = header();
    q.customer_id = *cid;
    std::vector<QuoteItem> items = {line("A", 1, 10)};
    ASSERT_TRUE(save_quote(shared, q, items));
    QuoteBundle b = load(q.id);
    ASSERT_TRUE(b.customer);
    EXPECT_EQ(b.quote.customer_name, "Cty Anh");

    // SQLite lets a column hold a value of another type, so these rows can exist. Optional fields
    // fall back to a default: an empty sku, a floor of 0 and the Ready status.
    exec("UPDATE quote_items SET sku = X'00', floor_price = 'x', price_valid_until = X'00', "
         "sourcing_status = 'weird'");
    b = load(q.id);
    ASSERT_EQ(b.items.size(), 1u);
    EXPECT_EQ(b.items[0].sku, "");
    EXPECT_EQ(b.items[0].floor_price, 0);
    EXPECT_EQ(b.items[0].sourcing_status, SourcingStatus::Ready);

    // The item name has no such fallback, so one unreadable name fails the whole load.
    exec("UPDATE quote_items SET item_name = X'00'");
    EXPECT_FALSE(load_quote_with_customer_and_items(shared, q.id));
}

TEST_F(Quotes, CloudIdReadsAndWrites) {
    Quote q = header();
    std::vector<QuoteItem> none;
    ASSERT_TRUE(save_quote(shared, q, none));
    auto absent = get_quote_cloud_id(shared, q.id);
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->has_value());
    ASSERT_TRUE(set_quote_cloud_id(shared, q.id, 0));
    ASSERT_TRUE(set_quote_cloud_id(shared, q.id, 77));
    EXPECT_EQ(get_quote_cloud_id(shared, q.id).value(), 77);
    // An id of 0 and an id without a row both read as no value, not as an error.
    EXPECT_FALSE(get_quote_cloud_id(shared, 0).value());
    EXPECT_FALSE(get_quote_cloud_id(shared, 999).value());
}

}  // namespace
}  // namespace zarem::db
