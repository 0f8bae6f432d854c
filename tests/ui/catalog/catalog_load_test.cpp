/*
 * Runs the catalog list load against a test database and checks the low-stock and stale-cost rules
 * on plain values. The database tests write rows through test::insert_catalog_row, hand a
 * CatalogLoadRequest to run_catalog_list_load and compare the rows, groups, counts and labels in
 * the result. Their fixture sets the clock to 2025-03-07 10:00, and the cost dates in the rows are
 * chosen against that day.
 */
#include "ui/catalog/catalog_load.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/catalog/catalog_test_support.h"

namespace zarem::ui::catalog {
namespace {

// Ten in stock keeps a plain item above its minimum, so a row turns low here when a test lowers
// its stock or raises its minimum.
CatalogItem item(std::string sku, std::string category, double stock = 10) {
    CatalogItem c;
    c.sku = std::move(sku);
    c.name = "Vật tư " + c.sku;
    c.category = std::move(category);
    c.stock_qty = stock;
    return c;
}

// What counts is stock less reserved, and reaching the minimum is already low: 8 - 3 = 5 against 5
// is low, 5.1 is not. With a minimum of 0, an item is low at 0 or below, as in 2 - 5 = -3, while
// 0.5 is enough. The 1e-10 case keeps floating-point noise from lifting an item above its minimum.
TEST(CatalogLoad, LowStockBoundaries) {
    struct Case {
        double stock, reserved, minimum;
        bool low;
    };
    const Case cases[] = {
        {0, 0, 0, true},     {3, 0, 0, false},    {5, 0, 5, true},   {5.1, 0, 5, false},
        {8, 3, 5, true},     {2, 5, 0, true},     {0.5, 0, 0, false}, {5 + 1e-10, 0, 5, true},
    };
    for (const Case& c : cases) {
        CatalogItem i;
        i.stock_qty = c.stock;
        i.reserved_qty = c.reserved;
        i.min_stock_qty = c.minimum;
        EXPECT_EQ(is_low_stock_item(i), c.low) << c.stock << " " << c.reserved << " " << c.minimum;
    }
}

// With 2025-03-07 as today, 5 February is 28 + 2 = 30 days back and still fresh; one day more is
// stale. A missing, partial or unreadable date makes a nonzero cost stale, while spaces around the
// stamp and a time after the date are accepted.
TEST(CatalogLoad, StaleCostBoundaries) {
    struct Case {
        const char* stamp;
        std::int64_t cost;
        bool stale;
    };
    const Case cases[] = {
        {"", 0, false},
        {"", 1, true},
        {"   ", 100, true},
        {"2025-13-01", 100, true},
        {"07/03/2025", 100, true},
        {"2025-02", 100, true},
        {"2025-02-05", 100, false},           // exactly 30 days
        {"2025-02-04", 100, true},            // 31 days
        {"2025-02-04 08:00:00", 0, false},    // cost 0 never stale
        {" 2025-03-01T10:00:00Z ", 100, false},
        {"2026-01-01", 100, false},           // a future date
    };
    for (const Case& c : cases) EXPECT_EQ(is_stale_cost(c.stamp, c.cost, "2025-03-07"), c.stale) << c.stamp;
}

class CatalogLoadDb : public ::testing::Test {
protected:
    test::TempDataDir dir;
    test::TestClock clock{"2025-03-07 10:00:00"};
    // Declared after dir because its initializer uses it; members are destroyed in reverse, so
    // this handle also goes before the directory does.
    db::SharedDatabase database = test::open_test_database(dir, "catalog.db", StorageMode::Offline);
};

TEST_F(CatalogLoadDb, EmptyCatalog) {
    auto r = run_catalog_list_load(database, {});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->rows.empty());
    EXPECT_TRUE(r->groups.empty());
    // The counts are unsigned, so a sum of zero stands for three zeros in one check.
    EXPECT_EQ(r->total_count + r->low_stock_count + r->stale_cost_count, 0u);
    EXPECT_EQ(r->labels.at("brand"), "Hãng SX");
}

TEST_F(CatalogLoadDb, GroupsCountsSearchAndFilters) {
    // The spaces around PLC must not split a and b into two groups, and the blank category of d
    // must not become a group of its own.
    CatalogItem a = item("A-1", " PLC ", 0);
    a.custom_fields = {{"brand", "Siemens"}};
    a.cost_price = 500;  // no date: stale
    CatalogItem b = item("B-1", "PLC");
    b.cost_price = 900;
    b.cost_updated_at = "2025-03-01";
    CatalogItem c = item("C-1", "Aptomat");
    c.description = "Cầu dao tự động";
    CatalogItem d = item("D-1", "   ");
    // 10 in stock against a minimum of 20 makes d the second low item, beside a with its stock of
    // 0.
    d.min_stock_qty = 20;
    // The order of insertion matters: the newest-first lists below expect D-1, written last, at
    // the front.
    for (const auto& x : {a, b, c, d}) test::insert_catalog_row(database, x);

    auto load = [&](std::string search, std::optional<std::string> group, CatalogOpFilter chip) {
        CatalogLoadRequest req;
        req.search = std::move(search);
        req.group = std::move(group);
        req.chip = chip;
        req.check_cost_age = true;
        auto r = run_catalog_list_load(database, std::move(req));
        EXPECT_TRUE(r);
        return std::move(*r);
    };
    auto skus = [](const CatalogLoadResult& r) {
        std::vector<std::string> out;
        for (const auto& i : r.rows) out.push_back(i.sku);
        return out;
    };

    const CatalogLoadResult all = load("", std::nullopt, CatalogOpFilter::All);
    EXPECT_EQ(all.groups, (std::vector<CatalogGroup>{{"Aptomat", 1}, {"PLC", 2}}));
    EXPECT_EQ(skus(all), (std::vector<std::string>{"D-1", "C-1", "B-1", "A-1"}));  // newest first
    EXPECT_EQ(all.total_count, 4u);
    EXPECT_EQ(all.low_stock_count, 2u);
    EXPECT_EQ(all.stale_cost_count, 1u);

    struct Case {
        const char* search;
        std::optional<std::string> group;
        CatalogOpFilter chip;
        std::vector<std::string> expected;
        // The group the load reports as applied: the trimmed name, or nullopt when no such group
        // exists, in which case the rows come back unfiltered.
        std::optional<std::string> group_back;
    };
    // "cau dao" has to find "Cầu dao" without its accents. In the last case group and chip work
    // together: B-1 is in PLC, but its cost is six days old, so A-1 alone remains.
    const std::vector<Case> cases = {
        {"   ", std::nullopt, CatalogOpFilter::All, {"D-1", "C-1", "B-1", "A-1"}, std::nullopt},
        {"siemens", std::nullopt, CatalogOpFilter::All, {"A-1"}, std::nullopt},  // attribute value
        {"brand", std::nullopt, CatalogOpFilter::All, {}, std::nullopt},         // never the key
        {"cau dao", std::nullopt, CatalogOpFilter::All, {"C-1"}, std::nullopt},
        {"", " PLC ", CatalogOpFilter::All, {"B-1", "A-1"}, "PLC"},
        {"", "Biến tần", CatalogOpFilter::All, {"D-1", "C-1", "B-1", "A-1"}, std::nullopt},  // vanished group
        {"", std::nullopt, CatalogOpFilter::LowStock, {"D-1", "A-1"}, std::nullopt},
        {"", "PLC", CatalogOpFilter::StaleCost, {"A-1"}, "PLC"},
    };
    for (const Case& c : cases) {
        const CatalogLoadResult r = load(c.search, c.group, c.chip);
        EXPECT_EQ(skus(r), c.expected) << c.search << " " << c.group.value_or("-");
        EXPECT_EQ(r.group, c.group_back) << c.search;
        // The chip counts stay over the whole catalog.
        EXPECT_EQ(r.low_stock_count, 2u);
        EXPECT_EQ(r.stale_cost_count, 1u);
    }

    // Without the right to check cost ages nothing is stale.
    CatalogLoadRequest sales;
    // check_cost_age stays at its default here. The chip is still obeyed, so the result is an
    // empty list and not the whole catalog.
    sales.chip = CatalogOpFilter::StaleCost;
    auto r = run_catalog_list_load(database, sales);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->stale_cost_count, 0u);
    EXPECT_TRUE(r->rows.empty());
}

TEST_F(CatalogLoadDb, UnsafeImageHashGivesNoPath) {
    CatalogItem a = item("A-1", "PLC");
    a.image_hash = "../../etc/passwd";
    test::insert_catalog_row(database, a);
    {
        // A synced row may carry any text as its hash.
        auto db = db::lock_database(database);
        // The block drops this lock before the load below is given the same database.
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec("INSERT INTO media_assets (hash, mime, width, height, data) "
                                "VALUES ('../../etc/passwd', 'image/png', 1, 1, x'00')"));
    }
    // The item and the asset carry the same hash, so a missing asset can't explain the empty map;
    // the load itself must still succeed.
    auto r = run_catalog_list_load(database, {});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->image_paths.empty());
}

}  // namespace
}  // namespace zarem::ui::catalog
