// The rules of the warehouse lists: stock health, the figures, the row
// predicates and the searches, each as a table of cases.
#include <limits>

#include <gtest/gtest.h>

#include "ui/inventory/inventory_rules.h"

namespace zarem::ui::inventory {
namespace {

// Builds small records in memory and checks the inventory rules on them, with no database or
// window involved. Tables of cases hold an input and the expected answer, and print a name or the
// query when one fails. Two helpers supply the records: this one makes an item from its
// quantities, the other a delivery note with one line. The rules fall into quantity rules, where
// tolerances and rounding to zero matter, and text rules, where some comparisons ignore case and
// accents and others are exact.
CatalogItem item(double stock, double reserved, double minimum, double hold = 0.0) {
    CatalogItem i;
    i.stock_qty = stock;
    i.reserved_qty = reserved;
    i.min_stock_qty = minimum;
    i.warranty_hold_qty = hold;
    return i;
}

// What counts is the available quantity, stock minus reserved. At 10 - 2 = 8 a minimum of 8 gives
// Low, since reaching the minimum is already low, while 7.9 gives Ok. With 5 - 5 = 0 or 3 - 9 = -6
// the item is Out, whatever its minimum.
TEST(InventoryRules, StockHealthAtTheMinimumBoundaries) {
    struct Case {
        const char* name;
        CatalogItem item;
        StockHealth health;
    };
    const Case cases[] = {
        {"all reserved, no minimum", item(5, 5, 0), StockHealth::Out},
        {"at the minimum", item(10, 2, 8), StockHealth::Low},
        {"just above the minimum", item(10, 2, 7.9), StockHealth::Ok},
        {"a minimum of 1e-9 is none", item(0.5, 0, 1e-9), StockHealth::Ok},
        {"over-reserved", item(3, 9, 0), StockHealth::Out},
        {"no stock", item(0, 0, 0), StockHealth::Out},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stock_health(c.item), c.health) << c.name;
        // The two pills split the items between them: Low also takes those that are Out, so no
        // item is missing from both.
        const bool healthy = c.health == StockHealth::Ok;
        EXPECT_EQ(stock_item_matches_pill_filter(c.item, StockPillFilter::InStock), healthy) << c.name;
        EXPECT_EQ(stock_item_matches_pill_filter(c.item, StockPillFilter::Low), !healthy) << c.name;
        EXPECT_TRUE(stock_item_matches_pill_filter(c.item, StockPillFilter::All)) << c.name;
    }
    // A hold has to exceed a small tolerance: 0.5 counts, a rounding remainder of 1e-10 does not.
    EXPECT_TRUE(stock_item_matches_pill_filter(item(1, 0, 0, 0.5), StockPillFilter::WarrantyHold));
    EXPECT_FALSE(stock_item_matches_pill_filter(item(1, 0, 0, 1e-10), StockPillFilter::WarrantyHold));
}

TEST(InventoryRules, StockFiguresOverAllItems) {
    // Available are 8, 0 and 4. The first item is at its minimum and the second is out, so two
    // need attention but only one counts as below its minimum, and the third is healthy.
    std::vector<CatalogItem> items{item(10, 2, 8), item(5, 5, 0, 2), item(4, 0, 0)};
    items[0].id = 1;
    items[0].cost_price = 1000;
    items[1].id = 2;
    items[1].cost_price = -50;  // a negative cost counts 0
    items[2].id = 3;
    items[2].cost_price = 250;
    // Keyed by item id. Only the 3.0 for item 1 counts: item 3 has a negative quantity and 99 is
    // not in the list.
    const IncomingQtyMap incoming{{1, 3.0}, {3, -2.0}, {99, 50.0}};
    const StockKpis k = compute_stock_kpis(items, incoming);
    EXPECT_EQ(k.item_count, 3u);
    EXPECT_EQ(k.below_minimum_count, 1u);
    EXPECT_EQ(k.attention_count, 2u);
    EXPECT_EQ(k.healthy_count, 1u);
    EXPECT_EQ(k.warranty_item_count, 1u);
    // The value uses the stock on hand and not the available quantity, so the first item counts 10
    // and not 8.
    EXPECT_EQ(k.stock_value, 10 * 1000 + 4 * 250);
    EXPECT_DOUBLE_EQ(k.reserved_total, 7.0);
    EXPECT_DOUBLE_EQ(k.warranty_hold_total, 2.0);
    EXPECT_DOUBLE_EQ(k.incoming_total, 3.0);  // unknown items and negatives left out

    // Each product is 1e24, far above what a 64-bit integer holds, so the sum has to stop at the
    // maximum instead of overflowing.
    std::vector<CatalogItem> huge{item(1e18, 0, 0), item(1e18, 0, 0)};
    huge[0].cost_price = huge[1].cost_price = 1000000;
    EXPECT_EQ(compute_stock_kpis(huge, {}).stock_value, std::numeric_limits<std::int64_t>::max());
}

TEST(InventoryRules, StockSearchFindsCustomFieldValuesNotNames) {
    CatalogItem i = item(1, 0, 0);
    i.sku = "VAN-DN50";
    i.name = "Van bướm tay gạt";
    i.category = "Van công nghiệp";
    i.bin_location = "Kệ A3";
    // The field's value can be searched, its key cannot: "han quoc" finds the item and "xuat_xu"
    // does not.
    i.custom_fields = {{"xuat_xu", "Hàn Quốc"}};
    struct Case {
        const char* query;
        bool found;
    };
    const Case cases[] = {{"", true},         {"   ", true},      {"van buom", true}, {"han quoc", true},
                          {"xuat_xu", false}, {"ke a3", true},    {"dn50", true},     {"inox", false}};
    for (const Case& c : cases) EXPECT_EQ(stock_item_matches_search(i, c.query), c.found) << c.query;
}

// Folding lowers the case and strips Vietnamese accents, whether a letter is stored as one
// character or as a base letter with separate marks. Letters outside that alphabet are only
// lowered. In the escaped text the letters after the hex escapes are not hex digits; a letter from
// a to f there would become part of the escape.
TEST(InventoryRules, FoldingKeepsOtherCharactersAndDropsCombiningMarks) {
    struct Case {
        const char* text;
        const char* folded;
    };
    const Case cases[] = {
        {"Trung Tâm Bảo Hành", "trung tam bao hanh"},
        {"ĐƯỜNG  Ống", "duong  ong"},  // blanks kept as they are
        {"Gu\xCC\x9B\xCC\x89i ha\xCC\x80ng", "gui hang"},  // decomposed marks
        {"PO-00123", "po-00123"},
        {"Ωmega", "ωmega"},
    };
    for (const Case& c : cases) EXPECT_EQ(fold_vietnamese_letters(c.text), c.folded) << c.text;
    // The words may stand in any order and with extra blanks, but each must occur: "nhap xuat"
    // fails for want of "xuat". A query of blanks has no words and fits any text.
    EXPECT_TRUE(folded_text_contains_all_words("Nhập kho bổ sung", "  kho NHAP "));
    EXPECT_FALSE(folded_text_contains_all_words("Nhập kho", "nhap xuat"));
    EXPECT_TRUE(folded_text_contains_all_words("anything", "   "));
}

b2b::DeliveryNoteBundle note(const char* status, const char* einvoice) {
    b2b::DeliveryNoteBundle b;
    b.note.dn_code = "DN-0007";
    b.note.so_code = "SO-0012";
    b.note.customer_name = "Công ty Ánh Dương";
    b.note.status = status;
    b.note.einvoice_no = einvoice;
    b.note.delivery_date = "2025-03-15";
    DeliveryNoteItem line;
    line.sku = "MAY-01";
    line.item_name = "Máy bơm";
    // The serial numbers are a JSON array kept as text.
    line.serial_numbers = R"(["SN-778899"])";
    b.items.push_back(line);
    return b;
}

// Pending ignores case. Invoiced means a non-blank invoice number or the exact status "invoiced";
// the number wins even on a cancelled note. Uninvoiced is what remains once pending, invoiced and
// exactly "cancelled" notes are taken out, so a cancelled note without a number appears only under
// All.
TEST(InventoryRules, DeliveryNoteFiltersWithTheirComparisonRules) {
    struct Case {
        const char* status;
        const char* einvoice;
        bool pending, uninvoiced, invoiced;
    };
    const Case cases[] = {
        {"pending_dispatch", "", true, false, false},
        {"PENDING_DISPATCH", "", true, false, false},
        {"delivered", "", false, true, false},
        {"delivered", "   ", false, true, false},
        {"delivered", "HD-0001", false, false, true},
        {"invoiced", "", false, false, true},
        {"Invoiced", "", false, true, false},  // exact comparison for invoiced
        {"cancelled", "", false, false, false},
        {"cancelled", "HD-9", false, false, true},
        {"Cancelled", "", false, true, false},  // exact comparison for cancelled
    };
    for (const Case& c : cases) {
        const auto n = note(c.status, c.einvoice).note;
        const std::string name = std::string(c.status) + "/" + c.einvoice;
        EXPECT_TRUE(delivery_note_matches_filter(n, DnListFilter::All)) << name;
        EXPECT_EQ(delivery_note_matches_filter(n, DnListFilter::PendingDispatch), c.pending) << name;
        EXPECT_EQ(delivery_note_matches_filter(n, DnListFilter::Uninvoiced), c.uninvoiced) << name;
        EXPECT_EQ(delivery_note_matches_filter(n, DnListFilter::Invoiced), c.invoiced) << name;
    }
}

TEST(InventoryRules, DeliveryNoteSearchBySerialAndDisplayedDate) {
    const auto n = note("delivered", "");
    struct Case {
        const char* query;
        bool found;
    };
    // The date is stored as 2025-03-15 but can also be found the way it is displayed. One query
    // may mix words from the line and from the header, as "may bom dn-0007" does.
    const Case cases[] = {{"SN-778899", true}, {"15/03/2025", true}, {"2025-03-15", true}, {"anh duong", true},
                          {"may bom dn-0007", true}, {"16/03/2025", false}, {"", true}};
    for (const Case& c : cases) EXPECT_EQ(delivery_note_matches_search(n, c.query), c.found) << c.query;
}

TEST(InventoryRules, RmaTypeFilterWarrantyCoversHotSwaps) {
    struct Case {
        const char* type;
        RmaTypeFilter filter;
        bool pass;
    };
    const Case cases[] = {
        {"warranty_repair", RmaTypeFilter::Warranty, true}, {"hot_swap", RmaTypeFilter::Warranty, true},
        {"rtv", RmaTypeFilter::Warranty, false},            {"rtv", RmaTypeFilter::Rtv, true},
        {"RTV", RmaTypeFilter::Rtv, false},                 {"sales_return_good", RmaTypeFilter::GoodReturn, true},
        {"sales_return_defective", RmaTypeFilter::DefectiveReturn, true},
        {"sales_return_good", RmaTypeFilter::DefectiveReturn, false}, {"anything", RmaTypeFilter::All, true},
    };
    // The same type occurs with several filters, so the filter's number is printed with it.
    for (const Case& c : cases)
        EXPECT_EQ(rma_ticket_matches_type_filter(c.type, c.filter), c.pass) << c.type << int(c.filter);
}

TEST(InventoryRules, OrdersAwaitDispatchOnlyWithQuantityLeft) {
    b2b::SalesOrderBundle o;
    o.order.status = "confirmed";
    SalesOrderItem a;
    a.ordered_qty = 5;
    a.delivered_qty = 5;
    SalesOrderItem b;
    b.ordered_qty = 2;
    // The clamp is applied per line. Once the first line has 5 - 4.999 = 0.001 left, the order
    // awaits dispatch; a plain sum would give 0.001 - 1 and hide it.
    b.delivered_qty = 3;  // over-delivered counts 0, never negative
    o.items = {a, b};
    EXPECT_FALSE(sales_order_awaits_dispatch(o));
    o.items[0].delivered_qty = 4.999;
    EXPECT_TRUE(sales_order_awaits_dispatch(o));
    o.order.status = "cancelled";
    EXPECT_FALSE(sales_order_awaits_dispatch(o));

    std::vector<b2b::SalesOrderBundle> orders(3);
    orders[0].order.so_code = "SO-1";
    orders[1].order.so_code = "SO-2";
    orders[1].order.customer_name = "Ánh Dương";
    orders[2].order.so_code = "SO-3";
    orders[2].items.push_back(SalesOrderItem{});
    orders[2].items[0].item_name = "Van bướm";
    EXPECT_EQ(next_sales_order_matching_picker_search(orders, 0, "anh duong"), 1u);
    EXPECT_EQ(next_sales_order_matching_picker_search(orders, 0, "van buom"), 2u);
    // The start position is itself a candidate, and an empty query takes it at once. The search
    // does not wrap: SO-1 lies before position 2 and is not found from there.
    EXPECT_EQ(next_sales_order_matching_picker_search(orders, 2, ""), 2u);
    EXPECT_EQ(next_sales_order_matching_picker_search(orders, 2, "so-1"), std::nullopt);
}

}  // namespace
}  // namespace zarem::ui::inventory
