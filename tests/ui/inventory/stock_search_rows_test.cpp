// The stock list's search rows against the general row preparation over the
// same fields, on a random catalog where texts repeat, vanish and carry
// accents, decomposed marks, odd blanks and symbols.
#include "ui/inventory/stock_search_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <span>

#include "ui/inventory/inventory_loads.h"
#include "ui/inventory/inventory_rules.h"

namespace zarem::ui::inventory {
namespace {

// The general preparation of each row on its own serves as the reference. The list version sees
// neighbouring rows together, so anything wrongly carried over from one row to the next shows up
// as a difference.
TEST(StockSearchRows, SameRowsAsTheGeneralPreparationOnARandomCatalog) {
    const std::vector<std::string> texts = {
        "",
        " ",
        "VT-000123",
        "Van bướm inox DN50",
        "Van bu\xcc\x9bo\xcc\x9b\xcc\x81m",  // decomposed marks
        "Van công nghiệp",
        "  Kệ  A12\t",
        "ĐỒNG HỒ ÁP SUẤT",
        "a/b-c_d.e",
        "Ω 3,5 kΩ",
        "x\xc2\xa0y",  // no-break space
        "日本製",
        "ab",
        "Hàng nhập khẩu",
    };
    // A fixed seed gives the same catalog on every run with the same standard library, so a
    // failing row number can be looked up again.
    std::mt19937 rng(47);
    std::uniform_int_distribution<std::size_t> pick(0, texts.size() - 1);
    std::uniform_int_distribution<int> coin(0, 3);
    std::vector<CatalogItem> items(600);
    for (std::size_t n = 0; n < items.size(); ++n) {
        CatalogItem& item = items[n];
        // Runs of equal neighbours as well as changes at every row.
        const bool repeat = n > 0 && coin(rng) != 0;
        // Three times out of four the sku, category and description are taken from the row before,
        // while name and bin are drawn afresh. Repeated and changed fields thus meet within one
        // row.
        item.sku = repeat ? items[n - 1].sku : texts[pick(rng)];
        item.name = texts[pick(rng)];
        item.category = repeat ? items[n - 1].category : texts[pick(rng)];
        item.bin_location = texts[pick(rng)];
        item.description = repeat ? items[n - 1].description : texts[pick(rng)];
        // Zero to three custom values, so rows with and without them stand side by side.
        const int custom = coin(rng);
        for (int c = 0; c < custom; ++c) item.custom_fields["k" + std::to_string(c)] = texts[pick(rng)];
    }
    const std::vector<PreparedSearchRow> rows = prepare_stock_search_rows(items);
    ASSERT_EQ(rows.size(), items.size());
    for (std::size_t n = 0; n < items.size(); ++n) {
        const auto fields = stock_item_search_fields(items[n]);
        const PreparedSearchRow expected = prepare_search_row(std::span<const std::string_view>(fields));
        // Both forms are compared, as they are built differently: the filter test below finds
        // "BOM-02" by typing "bom02".
        EXPECT_EQ(rows[n].joined, expected.joined) << "row " << n;
        EXPECT_EQ(rows[n].compact_joined, expected.compact_joined) << "row " << n;
    }
    EXPECT_TRUE(prepare_stock_search_rows({}).empty());
}

// Long runs of equal neighbours, so that a run of the threaded folding starts
// inside them and must fold its first item afresh.
TEST(StockSearchRows, RowsFoldedInRunsOnThreadsAreTheRowsOfOneRun) {
    const std::vector<std::string> texts = {"", "VT-1", "Van bướm inox", "Van bu\xcc\x9bo\xcc\x9b\xcc\x81m", "Kệ A1",
                                            "ĐỒNG HỒ", "a/b-c", "Hàng nhập khẩu", "ab"};
    std::mt19937 rng(4747);
    std::uniform_int_distribution<std::size_t> pick(0, texts.size() - 1);
    // Nine rows in ten repeat their neighbour, which makes runs of about ten rows on average.
    std::uniform_int_distribution<int> coin(0, 9);
    std::vector<CatalogItem> items(2000);
    for (std::size_t n = 0; n < items.size(); ++n) {
        CatalogItem& item = items[n];
        const bool repeat = n > 0 && coin(rng) != 0;
        item.sku = repeat ? items[n - 1].sku : texts[pick(rng)];
        item.name = repeat ? items[n - 1].name : texts[pick(rng)];
        item.category = repeat ? items[n - 1].category : texts[pick(rng)];
        item.bin_location = texts[pick(rng)];
        item.description = repeat ? items[n - 1].description : texts[pick(rng)];
        // Custom values are copied along with the other fields. A row that starts a new run gets a
        // brand three times in ten.
        if (repeat) item.custom_fields = items[n - 1].custom_fields;
        else if (coin(rng) < 3) item.custom_fields["brand"] = texts[pick(rng)];
    }
    // A minimum as large as the catalog leaves no room for a second run, which makes this the
    // undivided reference.
    const std::vector<PreparedSearchRow> one_run = prepare_stock_search_rows(items, items.size());
    // From single rows up to half the catalog; 499 does not divide 2000 evenly.
    for (const std::size_t min_chunk : {std::size_t{1}, std::size_t{3}, std::size_t{499}, std::size_t{1000}}) {
        const std::vector<PreparedSearchRow> runs = prepare_stock_search_rows(items, min_chunk);
        ASSERT_EQ(runs.size(), one_run.size()) << min_chunk;
        for (std::size_t n = 0; n < items.size(); ++n) {
            EXPECT_EQ(runs[n].joined, one_run[n].joined) << "row " << n << ", runs of " << min_chunk;
            EXPECT_EQ(runs[n].compact_joined, one_run[n].compact_joined) << "row " << n << ", runs of " << min_chunk;
        }
    }
    // Ties the reference itself to the general preparation on 21 rows (0, 97, up to 1940). Without
    // this, an error common to every division would pass.
    for (std::size_t n = 0; n < items.size(); n += 97) {
        const auto fields = stock_item_search_fields(items[n]);
        EXPECT_EQ(one_run[n].joined, prepare_search_row(std::span<const std::string_view>(fields)).joined) << n;
    }
}

TEST(StockSearchRows, FilteringFindsCustomValuesAfterARepeatedField) {
    std::vector<CatalogItem> items(3);
    // The same category on all three rows makes it a repeated field for the second and third,
    // whose own values must still be found.
    for (CatalogItem& item : items) item.category = "Van công nghiệp";
    items[1].custom_fields["brand"] = "Omron";
    items[2].sku = "BOM-02";
    const auto rows = prepare_stock_search_rows(items);
    // The query has no accents and spans two fields, the category and the custom value, so only
    // row 1 has all of it.
    EXPECT_EQ(filter_stock_rows(items, rows, StockPillFilter::All, "cong nghiep omron"), std::vector<std::size_t>{1});
    EXPECT_EQ(filter_stock_rows(items, rows, StockPillFilter::All, "bom02"), std::vector<std::size_t>{2});
    // Only the values of custom fields are searched; their keys, such as brand, find nothing.
    EXPECT_EQ(filter_stock_rows(items, rows, StockPillFilter::All, "brand"), std::vector<std::size_t>{});
}

}  // namespace
}  // namespace zarem::ui::inventory
