/*
 * Follows purchase-order lines from a catalog pick, through the text typed in the dialog, to the
 * values handed over on submit. Two add paths are compared: the standalone one refuses an item
 * already listed, while the draft one accepts it again. Both draw line keys from a counter owned
 * by the caller, which has to live as long as the list. Quantities and costs stay text until they
 * are read for totals or submit, so much of the table data is about how that text is parsed.
 * Catalog search, the supplier lock and date input are checked at the end.
 */
#include "ui/procurement/logic/po_change_rules.h"

#include <gtest/gtest.h>

namespace zarem::ui::procurement {
namespace {

// Leaves unit, category and both cost fields at their defaults; tests that depend on them set them
// afterwards.
CatalogItem item(std::int64_t id, double stock, double reserved, double minimum, std::string name = "Van") {
    CatalogItem c;
    c.id = id;
    c.sku = "SKU-" + std::to_string(id);
    c.name = std::move(name);
    c.stock_qty = stock;
    c.reserved_qty = reserved;
    c.min_stock_qty = minimum;
    return c;
}

// Leaves key, unit and the sales order link unset. The blank unit matters on submit, where it
// counts as "Cái" and so demands a whole quantity.
PoDialogLine typed(std::string qty, std::string cost, std::int32_t vat, std::string name = "Bơm") {
    PoDialogLine l;
    l.item_name = std::move(name);
    l.qty_text = std::move(qty);
    l.unit_cost_text = std::move(cost);
    l.vat_percent = vat;
    return l;
}

TEST(PoChangeRules, SuggestedQuantityAndBelowMinimum) {
    struct Case {
        double stock, reserved, minimum;
        bool below;
        std::string suggested;
    };
    // Available is stock less reserved, not under 0, and an item is below when a minimum is set
    // and available does not exceed it. The suggestion is minimum less available, but at least 1:
    // 10 - (3 - 1) = 8, while 7 - 7 = 0 becomes 1.
    const Case cases[] = {
        {3, 1, 10, true, "8"},     // available 2
        {20, 1, 10, false, "1"},   // plenty
        {12, 5, 10, true, "3"},    // available 7
        {0, 0, 0, false, "1"},     // no minimum is never below it
        {7, 0, 7, true, "1"},      // exactly at the minimum
        {1, 5, 0.5, true, "1"},    // reservations beyond stock count 0 available
    };
    for (const Case& c : cases) {
        const CatalogItem i = item(1, c.stock, c.reserved, c.minimum);
        EXPECT_EQ(catalog_item_below_minimum(i), c.below) << c.stock << "/" << c.reserved << "/" << c.minimum;
        // A fresh list for each case, since every case uses item id 1 and a second add would be
        // refused as a duplicate.
        std::vector<PoDialogLine> lines;
        std::uint64_t key = 1;
        ASSERT_TRUE(add_catalog_item_to_standalone_po(lines, key, i, 10).added);
        EXPECT_EQ(lines.at(0).qty_text, c.suggested) << c.stock << "/" << c.reserved << "/" << c.minimum;
    }
}

TEST(PoChangeRules, StandaloneAddsRefuseDuplicatesAndAutoFillTells) {
    std::vector<PoDialogLine> lines;
    std::uint64_t key = 1;
    CatalogItem a = item(1, 0, 0, 5, "Van A");
    a.cost_price = 0;
    a.latest_sourcing_cost = 9000;  // no fallback here
    // A unit of spaces counts as blank and is replaced by the default one.
    a.unit = " ";
    ASSERT_TRUE(add_catalog_item_to_standalone_po(lines, key, a, 8).added);
    EXPECT_EQ(lines[0].unit, "Cái");
    EXPECT_EQ(lines[0].unit_cost_text, "");
    EXPECT_EQ(lines[0].vat_percent, 8);
    // The refusal is judged by the item, and it leaves both the list and the key counter as they
    // were.
    const StandaloneAddResult again = add_catalog_item_to_standalone_po(lines, key, a, 8);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.notice, "Vật tư \"Van A\" đã có trong danh sách dòng PO bên dưới.");
    EXPECT_EQ(lines.size(), 1u);

    // One item for each outcome: a is already listed, item 2 is short by 4 - 1 = 3, item 3 has
    // plenty and item 4 has no minimum.
    const std::vector<CatalogItem> catalog{a, item(2, 1, 0, 4), item(3, 50, 0, 4), item(4, 0, 0, 0)};
    auto [added, notice] = add_below_minimum_items_to_standalone_po(lines, key, catalog, 10);
    EXPECT_EQ(added, 1u);
    EXPECT_EQ(notice, "Đã tự động thêm 1 vật tư dưới định mức tồn tối thiểu.");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].qty_text, "3");
    // The first line took key 1 and the refused add took none, so the counter gives 2 here.
    EXPECT_EQ(lines[1].key, 2u);
    // A second run finds item 2 already listed, so it adds nothing and says so with a different
    // notice.
    auto [none, second] = add_below_minimum_items_to_standalone_po(lines, key, catalog, 10);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(second,
              "Không có vật tư mới nào dưới định mức tồn tối thiểu (tồn khả dụng chạm hoặc thấp hơn định mức đã cấu "
              "hình).");
    // Keys are never reused after a removal.
    remove_po_dialog_line(lines, 2);
    // Item 2 returns under a new key although the list is back to one line; a key worked out from
    // the list size would give 2 again.
    add_catalog_item_to_draft_po(lines, key, catalog[1], 10);
    EXPECT_EQ(lines.back().key, 3u);
}

TEST(PoChangeRules, DraftAddTakesTheLatestSourcingCostWithoutCostPriceAndAllowsTwice) {
    std::vector<PoDialogLine> lines;
    std::uint64_t key = 4;
    CatalogItem a = item(1, 0, 0, 0);
    a.latest_sourcing_cost = 9000;
    // Here cost_price is not set, so the sourcing cost of 9000 is used; once cost_price is 12000
    // it takes precedence in the second add.
    add_catalog_item_to_draft_po(lines, key, a, 5);
    a.cost_price = 12000;
    add_catalog_item_to_draft_po(lines, key, a, 5);
    ASSERT_EQ(lines.size(), 2u);
    // The prefill is written with dots between thousands, a form the cost reader accepts back.
    EXPECT_EQ(lines[0].unit_cost_text, "9.000");
    EXPECT_EQ(lines[1].unit_cost_text, "12.000");
    EXPECT_EQ(lines[0].qty_text, "1");
    EXPECT_EQ(lines[1].key, 5u);
}

TEST(PoChangeRules, LineAmountsRoundHalfAwayFromZeroWithVat) {
    struct Case {
        std::string qty, cost;
        int vat;
        std::int64_t net, gross;
    };
    // A quantity may use a dot or a comma for decimals, while the dot in a cost groups thousands.
    // 2.5 * 12345 = 30862.5 gives 30863 net, and 10% VAT brings it to 33949. Text that does not
    // read makes both amounts 0.
    const Case cases[] = {
        {"2.5", "12345", 0, 30863, 30863},
        {"2,5", "12.345", 10, 30863, 33949},
        {"3", "33333", 8, 99999, 107999},
        {"abc", "1000", 10, 0, 0},
        {"2", "", 10, 0, 0},
    };
    for (const Case& c : cases) {
        const PoLineAmounts a = po_dialog_line_amounts(typed(c.qty, c.cost, c.vat));
        EXPECT_EQ(a.net, c.net) << c.qty << " x " << c.cost;
        EXPECT_EQ(a.gross, c.gross) << c.qty << " x " << c.cost;
    }
    // Goods are 30863 + 99999 = 130862, and with VAT 33949 + 107999 = 141948.
    const PoDialogTotals t = po_dialog_totals({typed("2.5", "12345", 10), typed("3", "33333", 8)});
    EXPECT_EQ(t.goods, 130862);
    EXPECT_EQ(t.total, 141948);
    EXPECT_EQ(t.unread_lines, 0u);
    // A line that does not read is counted apart, so no total counts "abc" as 0 đ.
    EXPECT_EQ(po_dialog_totals({typed("2", "abc", 10), typed("3", "33333", 8)}).unread_lines, 1u);
    EXPECT_EQ(po_dialog_totals({typed("x", "1", 10)}).unread_lines, 1u);
}

TEST(PoChangeRules, SubmitLinesStopAtTheFirstBadLine) {
    struct Case {
        std::vector<PoDialogLine> lines;
        bool stock;
        std::string error;  // empty: accepted
    };
    // The stock flag changes the wording of quantity errors ("đặt nhập" is added) but not those
    // for costs. In the third case both lines are bad, and the message names "Van" because
    // checking goes in list order.
    const Case cases[] = {
        {{typed("abc", "1", 10)}, false, "Số lượng không hợp lệ cho \"Bơm\"."},
        {{typed("0", "1", 10)}, false, "Số lượng phải > 0 cho \"Bơm\"."},
        {{typed("0", "1", 10, "Van"), typed("abc", "", 10)}, true, "Số lượng đặt nhập phải > 0 cho \"Van\"."},
        {{typed("x", "1", 10)}, true, "Số lượng đặt nhập không hợp lệ cho \"Bơm\"."},
        // A cost refused gives the reader's reason (these cases once expected
        // the bare "Đơn giá vốn không hợp lệ cho …", a refusal with no why).
        {{typed("1", "12a", 10)}, false, "Đơn giá vốn của \"Bơm\" không hợp lệ: \"12a\""},
        {{typed("1", "5tr", 10)}, true, "Đơn giá vốn của \"Bơm\" không hợp lệ: \"5tr\""},
        {{typed("1", "4,5", 10)}, false, "Đơn giá vốn của \"Bơm\""},
        {{typed("1", "-5", 10)}, false, "Đơn giá vốn của \"Bơm\""},
        // A cleared prefill is no free line: a gift is typed as 0. (Once a
        // blank was stored as 0 and an explicit 0 refused.)
        {{typed("1", "  ", 10)}, false, "Chưa nhập đơn giá vốn cho \"Bơm\""},
        {{typed("1", "", 10)}, true, "Chưa nhập đơn giá vốn cho \"Bơm\""},
        {{typed("1", "0", 10)}, true, ""},
        {{typed("1", "0", 10)}, false, ""},
        // A blank unit is stored as "Cái": whole pieces only.
        {{typed("1,5", "1.000", 10)}, false,
         "Số lượng của \"Bơm\" phải là số nguyên với đơn vị \"Cái\" (vd: 5)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cost [" + c.lines.back().unit_cost_text + "]" + (c.stock ? " stock" : " draft"));
        std::vector<PoDialogLine> lines = c.lines;
        // Keys start at 10 so that a reported key cannot be mistaken for a position in the list.
        for (std::size_t i = 0; i < lines.size(); ++i) lines[i].key = 10 + i;
        PoLineRefusal where;
        auto r = po_dialog_submit_lines(lines, c.stock, &where);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << r.error().message;
            // Holds for every accepted case because each of them types a cost of 0.
            EXPECT_EQ(r->at(0).unit_cost, 0);
        } else {
            ASSERT_FALSE(r) << c.error;
            // Compared by its opening words, since several cases give just the start of a longer
            // message.
            EXPECT_TRUE(r.error().message.starts_with(c.error)) << r.error().message;
            // The input at fault is named, for the dialog to focus it.
            EXPECT_GE(where.key, 10u);
            // Quantity errors all open with "Số lượng" and cost errors do not, so the wording
            // tells which of the two inputs must be flagged.
            EXPECT_EQ(where.qty, c.error.starts_with("Số lượng"));
        }
    }
    // VAT is typed as 120 to show that submit limits it to 100 instead of refusing the line.
    PoDialogLine linked = typed("2,5", "1.000", 120);
    linked.unit = "m";  // a length; half a counted piece is refused below
    linked.sales_order_item_id = 7;
    auto draft = po_dialog_submit_lines({linked}, false);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->at(0).sales_order_item_id, 7);
    EXPECT_EQ(draft->at(0).vat_percent, 100);
    EXPECT_DOUBLE_EQ(draft->at(0).ordered_qty, 2.5);
    EXPECT_EQ(draft->at(0).unit_cost, 1000);
    // The same line submitted as a stock order loses its sales order link, which the draft kept.
    EXPECT_FALSE(po_dialog_submit_lines({linked}, true)->at(0).sales_order_item_id);
}

TEST(PoChangeRules, CatalogSearchShowsThirtyOfTheMatches) {
    std::vector<CatalogItem> catalog;
    // Positions 0 to 44 are valves and 45 to 59 pumps. Position 50 then gets a category starting
    // with "Van", so it can match through the category alone: 45 + 1 = 46.
    for (int i = 0; i < 60; ++i) catalog.push_back(item(i + 1, 0, 0, 0, i < 45 ? "Van điện từ" : "Bơm"));
    catalog[50].category = "Van công nghiệp";
    const PoCatalogIndex index = build_po_catalog_index(catalog);
    const PoCatalogMatches m = match_po_catalog(index, "VAN");
    EXPECT_EQ(m.matched, 46u);
    ASSERT_EQ(m.shown.size(), 30u);
    // The shown entries are positions in the catalog, so an index must be rebuilt when the
    // catalog's rows change.
    EXPECT_EQ(m.shown.front(), 0u);
    EXPECT_EQ(match_po_catalog(index, "").matched, 60u);
    // Typed without accents, this still finds "điện từ". Position 50 drops out because its
    // category lacks those words.
    EXPECT_EQ(match_po_catalog(index, "dien tu").matched, 45u);
}

TEST(PoChangeRules, SupplierLockAndDates) {
    struct Case {
        const char* name;
        std::string status;
        std::int64_t paid;
        double received, rejected;
        bool receipt;
        bool locked;
    };
    // Each case after the first changes one thing on an unlocked draft, so every condition is
    // shown to lock the supplier by itself.
    const Case cases[] = {
        {"draft", "draft", 0, 0, 0, false, false},
        {"ordered", "ordered", 0, 0, 0, false, true},
        {"paid 1 đ", "draft", 1, 0, 0, false, true},
        {"rejected", "draft", 0, 0, 1, false, true},
        {"received", "draft", 0, 1, 0, false, true},
        {"receipt held by the view", "draft", 0, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        b2b::PurchaseOrderBundle po;
        po.order.status = c.status;
        po.order.ap_paid_amount = c.paid;
        PurchaseOrderItem line;
        line.received_qty = c.received;
        line.rejected_qty = c.rejected;
        po.items.push_back(line);
        // A default receipt is enough, as the lock depends on the view holding one and not on what
        // it says.
        const std::vector<GoodsReceipt> receipts(c.receipt ? 1 : 0);
        EXPECT_EQ(po_supplier_locked(po, &receipts), c.locked) << c.name;
    }
    EXPECT_EQ(optional_user_date(" 5/3/2026 "), "2026-03-05");
    EXPECT_EQ(optional_user_date("2026-03-05"), "2026-03-05");
    // Blank input is a success with empty text, unlike an impossible date, which is an error;
    // callers must keep the two apart.
    EXPECT_EQ(optional_user_date("  "), "");
    EXPECT_FALSE(optional_user_date("31/02/2026"));
    EXPECT_EQ(po_default_vat(std::nullopt), 10);
}

}  // namespace
}  // namespace zarem::ui::procurement
