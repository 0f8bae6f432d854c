/*
 * Covers how imported BOM rows are folded into the lines of a quote, and the summary text shown
 * afterwards. The merge changes the lines and the available-stock map in place and returns counts,
 * price conflicts and the positions of chosen lines. Those counts, plus a number of skipped rows,
 * then feed the summary text. The helpers build rows and catalog items with fixed defaults, so
 * each case spells out only what matters to it.
 */
#include "ui/quote_builder/dialogs/bom_lines.h"

#include <gtest/gtest.h>

namespace zarem::ui::quote_builder {
namespace {

// Without a price, input_unit_price stays empty while unit_price becomes 0, so a row with no price
// can be told from one priced at 0. The defaults describe a row with no catalog item.
BomLine row(std::string sku, std::string name, double qty, std::optional<std::int64_t> price = std::nullopt,
            std::optional<std::int64_t> item = std::nullopt, BomLineStatus status = BomLineStatus::NewItem) {
    BomLine l;
    l.sku = std::move(sku);
    l.name = std::move(name);
    l.unit = "Cái";
    l.qty = qty;
    l.input_unit_price = price;
    l.unit_price = price.value_or(0);
    l.catalog_item_id = item;
    l.status = status;
    return l;
}

CatalogItem catalog_item(std::int64_t id, std::string sku, double stock) {
    CatalogItem c;
    c.id = id;
    c.sku = std::move(sku);
    // Reads c.sku because the parameter has already been moved from. With reserved_qty fixed at 1,
    // the free stock is always the stock argument less one.
    c.name = "Biến tần " + c.sku;
    c.unit = "Bộ";
    c.sell_price = 5000;
    c.cost_price = 3000;
    c.floor_price = 4000;
    c.stock_qty = stock;
    c.reserved_qty = 1;
    return c;
}

TEST(BomLines, SameSkuTwiceMergesWithTheLaterPriceAndOneConflict) {
    std::vector<QuoteItem> lines;
    AvailableStockMap stock;
    // SKUs match without regard to case or outer spaces, so "a-1 " joins A-1: 2 + 3 gives 5, the
    // later price 120 wins, and the total is 5 * 120 = 600.
    const BomAddSummary s = merge_bom_lines_into(
        lines, stock, {row("A-1", "Van", 2, 100), row("a-1 ", "Van bi", 3, 120), row("B-2", "Ống", 1, 50)}, {}, true,
        10);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0].quantity, 5.0);
    EXPECT_EQ(lines[0].unit_price, 120);
    EXPECT_EQ(lines[0].line_total, 600);
    EXPECT_EQ(lines[1].sort_order, 2);
    EXPECT_EQ(s.merged, 1u);
    EXPECT_EQ(s.added_new, 2u);
    // The conflict is listed once, in the later row's spelling with the space trimmed.
    EXPECT_EQ(s.conflicts, (std::vector<std::string>{"a-1"}));
    bool warning = false;
    EXPECT_EQ(bom_import_summary_text(s, 2, warning),
              "Đã nhập BOM: 0 mã khớp kho, 1 dòng cộng dồn SL, 2 mã ngoài kho. Bỏ qua 2 dòng lỗi. Lưu ý 1 mã trùng "
              "SKU có đơn giá khác nhau (đã lấy giá dòng sau: a-1).");
    EXPECT_TRUE(warning);
    // warning is still true from the call above, so this also shows that the function resets the
    // flag, and that the skipped and conflict sentences drop out when there is nothing to report.
    BomAddSummary clean;
    clean.matched = 1;
    EXPECT_EQ(bom_import_summary_text(clean, 0, warning), "Đã nhập BOM: 1 mã khớp kho, 0 dòng cộng dồn SL, 0 mã ngoài kho.");
    EXPECT_FALSE(warning);
}

TEST(BomLines, MergesIntoQuotedItemsKeepsTheirNoteAndNeverMergesUnnamedRows) {
    std::vector<QuoteItem> lines(2);
    lines[0].catalog_item_id = 7;
    lines[0].sku = "INV-7";
    lines[0].quantity = 1;
    lines[0].unit_price = 5000;
    lines[0].note = "Giữ ghi chú";
    lines[1].sku = "Cap-4x1.5";
    lines[1].quantity = 10;
    AvailableStockMap stock = {{7, 10.0}};
    // The row's SKU matches no line; only the catalog id 7 ties it to the first one. Its own note
    // must not replace the note already there.
    BomLine by_item = row("khác", "Biến tần", 2, std::nullopt, 7, BomLineStatus::Ready);
    by_item.note = "Hãng Kiro";
    const BomCatalogMap catalog = {{7, catalog_item(7, "INV-7", 11)}};
    // A blank SKU is no identity, even when the names are equal, so the last two rows stay apart.
    // The cable row differs from its line only in case and adds 5 to 10.
    const BomAddSummary s = merge_bom_lines_into(
        lines, stock, {by_item, row("CAP-4X1.5", "Cáp", 5), row("", "Vật tư phụ", 1), row(" ", "Vật tư phụ", 1)},
        catalog, true, 8);
    ASSERT_EQ(lines.size(), 4u) << "two unnamed rows, two new lines";
    EXPECT_DOUBLE_EQ(lines[0].quantity, 3.0);
    EXPECT_EQ(lines[0].note, "Giữ ghi chú");
    EXPECT_EQ(lines[0].unit_price, 5000) << "no price on the row keeps the line's";
    EXPECT_DOUBLE_EQ(lines[1].quantity, 15.0);
    EXPECT_EQ(s.merged, 2u);
    EXPECT_EQ(s.added_new, 2u);
    // A row without a price cannot disagree with the line's price, so it raises no conflict.
    EXPECT_TRUE(s.conflicts.empty());
    EXPECT_EQ(lines[3].vat_percent, 8);
}

TEST(BomLines, CatalogLineTakesTheRowUnitTheItemFloorAndNoCostForSales) {
    struct Case {
        bool sees_cost;
        std::int64_t cost;
    };
    // The same import runs with and without the right to see costs; only cost_price differs, and
    // without the right it is 0.
    for (const Case c : {Case{true, 3000}, Case{false, 0}}) {
        std::vector<QuoteItem> lines;
        AvailableStockMap stock;
        BomLine r = row("X", "y", 2, std::nullopt, 9, BomLineStatus::Ready);
        r.unit = "Chiếc";
        const BomAddSummary s = merge_bom_lines_into(lines, stock, {r}, {{9, catalog_item(9, "INV-9", 4)}},
                                                     c.sees_cost, 10);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].catalog_item_id, std::optional<std::int64_t>(9));
        EXPECT_EQ(lines[0].sku, "INV-9");
        EXPECT_EQ(lines[0].unit, "Chiếc");
        EXPECT_EQ(lines[0].floor_price, 4000);
        EXPECT_EQ(lines[0].unit_price, 5000) << "the catalog price without a row price";
        EXPECT_EQ(lines[0].cost_price, c.cost);
        EXPECT_EQ(lines[0].line_total, 10000);
        EXPECT_EQ(s.matched, 1u);
        // The map starts empty, so the merge itself fills in the free stock: 4 less 1 reserved.
        // The 2 units asked for fit within it, which is why nothing is chosen below.
        EXPECT_DOUBLE_EQ(stock.at(9), 3.0) << "stock less reserved";
        EXPECT_TRUE(s.chosen.empty()) << "ready and covered";
    }
}

TEST(BomLines, ChosenByStatusAndByStockAfterTheMerge) {
    std::vector<QuoteItem> lines;
    AvailableStockMap stock;
    const BomCatalogMap catalog = {{1, catalog_item(1, "P-1", 4)}};  // 3 free
    // The first P-1 row asks for 2 of 3 free and is not chosen; the second brings the line to 4
    // and is. The repeated N-1 row adds no second entry, so chosen holds each line position once,
    // in the order the lines qualified.
    const BomAddSummary s = merge_bom_lines_into(
        lines, stock,
        {row("P-1", "", 2, std::nullopt, 1, BomLineStatus::Ready), row("N-1", "Mới", 1, 10),
         row("P-1", "", 2, std::nullopt, 1, BomLineStatus::Ready), row("N-1", "Mới", 1, 10)},
        catalog, true, 10);
    ASSERT_EQ(lines.size(), 2u);
    // The new item (by status), then the catalog line once its merged 4 exceed the 3 free.
    EXPECT_EQ(s.chosen, (std::vector<std::size_t>{1, 0}));
}

}  // namespace
}  // namespace zarem::ui::quote_builder
