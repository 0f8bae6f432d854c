/*
 * Checks how a quotation line without cost or floor price gets them from stored data, and what is
 * reported when no cost can be found. The fixture stores one quotation with one unpriced line, and
 * the tests add catalog items and purchasing answers around it. A line built in memory with the
 * same id is then passed to the costing functions, so its own values and those of the stored row
 * can differ.
 */
#include "db/b2b_ops/quote_line_costing.h"

#include <gtest/gtest.h>

#include "b2b_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;

class QuoteLineCostingTest : public B2bTest {
protected:
    // Both ids are set anew in SetUp and tie the in-memory line to its stored row.
    std::int64_t quote_id = 0;
    std::int64_t line_id = 0;

    void SetUp() override {
        quote_id = add_quote("BG-1", "u-7");
        line_id = insert("INSERT INTO quote_items (quote_id, item_name, sku, cost_price, floor_price) "
                         "VALUES (?1, 'Van bi', 'VB-1', 0, 0)",
                         quote_id);
    }
    // Stores one answer from purchasing. The three optional ids decide what it is attached to: the
    // line, the quotation or a catalog item; an empty one is stored as NULL. Only an answer with
    // status priced is used.
    void answer(std::optional<std::int64_t> quote_item, std::optional<std::int64_t> quote,
                std::optional<std::int64_t> item, const std::string& sku, const std::string& name,
                std::int64_t cost, std::int64_t floor, const std::string& status = "priced") {
        insert("INSERT INTO sourcing_requests (quote_item_id, quote_id, catalog_item_id, sku, "
               "item_name, cost_price, floor_price, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
               quote_item, quote, item, sku, name, cost, floor, status);
    }
    // Zero stands for a missing price, so the default line asks for both values. It has no catalog
    // item id, so the item has to be found by the line's text.
    QuoteItem line(std::int64_t cost = 0, std::int64_t floor = 0) {
        QuoteItem l;
        l.id = line_id;
        l.quote_id = quote_id;
        l.item_name = "Van bi";
        l.sku = "VB-1";
        l.quantity = 1;
        l.unit_price = 1000;
        l.cost_price = cost;
        l.floor_price = floor;
        return l;
    }
    // Returns cost and floor as a pair, or -1 for both when the call fails. The lock is taken here
    // because the function works on the open database itself.
    std::pair<std::int64_t, std::int64_t> fill(const QuoteItem& l) {
        auto db = db::lock_database(shared);
        auto r = fill_quote_item_cost_and_floor(**db, l);
        EXPECT_TRUE(r) << r.error().message;
        return r ? std::pair{r->item.cost_price, r->item.floor_price} : std::pair<std::int64_t, std::int64_t>{-1, -1};
    }
};

// Sources are added mostly from weakest to strongest, so each new result shows which one wins: the
// line's own answer, then an answer for the same quotation, the stored line, the catalog and last
// the item's own answer.
TEST_F(QuoteLineCostingTest, SourcesInOrderFillOnlyWhatIsMissing) {
    const std::int64_t item = add_catalog_item("VB-1", "Van bi", 0, 0, 0);
    const std::int64_t other = add_catalog_item("XX", "Khác", 0);
    exec("UPDATE catalog_items SET latest_sourcing_cost = 900, floor_price = 1100 WHERE sku = 'VB-1'");

    EXPECT_EQ(fill(line()), (std::pair<std::int64_t, std::int64_t>{900, 1100})) << "catalog";
    answer(std::nullopt, std::nullopt, item, "", "", 850, 0);
    EXPECT_EQ(fill(line()), (std::pair<std::int64_t, std::int64_t>{900, 1100}))
        << "the item's own answer comes after the catalog";
    // Cost and floor are looked up separately: the stored line gives 700, while its floor of 0
    // counts as missing and still comes from the catalog.
    exec("UPDATE quote_items SET cost_price = 700, floor_price = 0");
    EXPECT_EQ(fill(line()), (std::pair<std::int64_t, std::int64_t>{700, 1100})) << "stored line";
    // The SKU matches despite the blanks and the lower case.
    answer(std::nullopt, quote_id, std::nullopt, " vb-1 ", "", 650, 0);
    EXPECT_EQ(fill(line()), (std::pair<std::int64_t, std::int64_t>{650, 1100})) << "same quotation, by SKU";
    answer(line_id, quote_id, other, "", "", 400, 0);
    EXPECT_EQ(fill(line()), (std::pair<std::int64_t, std::int64_t>{650, 1100}))
        << "an answer naming another item is ignored";
    answer(line_id, quote_id, std::nullopt, "", "", 600, 1200);
    EXPECT_EQ(fill(line()), (std::pair<std::int64_t, std::int64_t>{600, 1200})) << "the line's answer";
    EXPECT_EQ(fill(line(555, 0)), (std::pair<std::int64_t, std::int64_t>{555, 1200}))
        << "a line with a cost takes only the floor";
    answer(line_id, quote_id, std::nullopt, "", "", 300, 300, "pending_sourcing");
    EXPECT_EQ(fill(line()), (std::pair<std::int64_t, std::int64_t>{600, 1200})) << "unpriced answers count not";
}

TEST_F(QuoteLineCostingTest, MessagesOfLinesWithoutCost) {
    SalesPolicy policy;
    auto describe = [&](std::vector<QuoteItem> lines, UserRole role) {
        auto db = db::lock_database(shared);
        auto r = describe_missing_cost_lines(**db, lines, false, 0, policy, role);
        EXPECT_TRUE(r) << r.error().message;
        // A failed call also returns nullopt, the value for nothing to report, but the expectation
        // above has by then marked the test as failed.
        return r ? *r : std::optional<std::vector<std::string>>{};
    };
    QuoteItem outside = line();
    // Without ids the line has no stored row or quotation to draw on, and ZZ is not in the
    // catalog. Its blank name makes the message fall back to the SKU.
    outside.id = 0;
    outside.quote_id = 0;
    outside.sku = "ZZ";
    outside.item_name = "  ";
    QuoteItem nothing_ordered = outside;
    nothing_ordered.quantity = 0;

    EXPECT_EQ(describe({line(500, 0)}, UserRole::Sales), std::nullopt);
    EXPECT_EQ(describe({nothing_ordered}, UserRole::Sales), std::nullopt);
    EXPECT_EQ(describe({outside}, UserRole::Manager), std::nullopt) << "no margin asked";
    // The costed line is not reported but still counts, so the second line is called #2.
    auto msgs = describe({line(500, 0), outside}, UserRole::Sales);
    ASSERT_TRUE(msgs);
    EXPECT_EQ(*msgs, (std::vector<std::string>{
                         "Dòng #2: \"ZZ\" là hàng ngoài danh mục chưa có giá vốn / kết quả hỏi giá "
                         "Mua hàng — cần Quản lý duyệt"}));

    // Once the item is in the catalog without a cost, the message no longer calls it goods from
    // outside the catalog.
    add_catalog_item("VB-1", "Van bi", 0);
    policy.min_margin_pct = 70;
    // With a minimum margin set, a Manager gets messages as well. A cost of 800 at a price of 1000
    // leaves 20 %, under the 70 asked, and the line without cost adds the second message.
    msgs = describe({line(), line(800, 0)}, UserRole::Manager);
    ASSERT_TRUE(msgs);
    ASSERT_EQ(msgs->size(), 2u);
    EXPECT_EQ(msgs->back(), "Dòng #1: \"Van bi\" chưa có giá vốn / kết quả hỏi giá Mua hàng — cần Quản lý duyệt")
        << "policy messages first, then the missing costs";
}

}  // namespace
}  // namespace zarem::b2b
