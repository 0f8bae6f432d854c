/*
 * Exercises adding catalog items to quote lines, first through the plain function and then through
 * a dialog driven by button clicks. The dialog tests hand in storage functions that answer from
 * memory, so an empty database handle is enough, and they run the Qt event loop until loading ends
 * before looking for rows. Rows are found by object name, "pick-cat-" plus a position counted from
 * 0. After each click the tests wait for total_added, since the add may still be pending when
 * click() returns.
 */
#include "ui/quote_builder/pickers/catalog_picker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "ui/quote_builder/pickers/picker_fit.h"

namespace zarem::ui::quote_builder {
namespace {

// Runs the event loop in slices of up to 10 ms until pred holds or ms have passed. pred is
// evaluated again for the return value, so it must be free of side effects; a condition that
// becomes true in the last slice still counts as met.
template <class Pred>
bool wait_until(Pred pred, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

// The stock numbers sit on a boundary: 5 in stock less 2 reserved leaves 3 available, exactly
// min_stock_qty. The picker is expected to show that as a warning, so changing one of the three
// numbers changes what the tone check covers.
CatalogItem item(std::int64_t id, std::string sku) {
    CatalogItem c;
    c.id = id;
    c.sku = std::move(sku);
    c.name = "Van điện từ";
    c.unit = "Cái";
    c.sell_price = 100'000;
    c.cost_price = 60'000;
    c.stock_qty = 5;
    c.reserved_qty = 2;
    c.min_stock_qty = 3;
    return c;
}

TEST(CatalogPicker, AddingMergesByItemAndHonoursPriceAndCostRules) {
    std::vector<QuoteItem> lines;
    const LastSoldPrice last{90'000, "2026-01-02"};
    // With the use-last-price flag set, the line takes 90'000 from the last sale instead of the
    // item's 100'000. The return value is the index of the line that was touched.
    EXPECT_EQ(add_catalog_item_to_lines(lines, item(1, "V-1"), last, true, UserRole::Sales, 10), 0u);
    EXPECT_EQ(lines[0].unit_price, 90'000);
    EXPECT_EQ(lines[0].cost_price, 0) << "Sales does not see costs";
    add_catalog_item_to_lines(lines, item(1, "V-1"), last, false, UserRole::Sales, 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].quantity, 2.0);
    EXPECT_EQ(lines[0].line_total, 180'000) << "the existing line keeps its price";
    // Id 0 cannot identify an item, so these two adds have to be matched by SKU: " v-2 " and "V-2"
    // must land on the same line. They must also stay apart from the line of item 1.
    add_catalog_item_to_lines(lines, item(0, " v-2 "), std::nullopt, true, UserRole::Manager, 10);
    add_catalog_item_to_lines(lines, item(0, "V-2"), std::nullopt, true, UserRole::Manager, 10);
    ASSERT_EQ(lines.size(), 2u) << "same SKU ignoring case and blanks";
    EXPECT_EQ(lines[1].cost_price, 60'000);
    EXPECT_EQ(lines[1].sort_order, 2);
    EXPECT_EQ(catalog_stock_tone(item(1, "")), BadgeTone::Warning);
    EXPECT_DOUBLE_EQ(catalog_available_qty(item(1, "")), 3.0);
    EXPECT_TRUE(load_last_sold_prices(db::SharedDatabase{}, 4, UserRole::Sales, "  ").empty())
        << "a Sales reader without id gets nothing";
}

// Covers the row limit and repeated adds of one item: 40 items are loaded, rows beyond position 29
// are not built, and a label tells that the list was truncated.
TEST(CatalogPicker, ThreeClicksMakeOneLineOfThree) {
    CatalogPickerStorage storage;
    storage.list = [](const db::SharedDatabase&) -> Result<std::vector<CatalogItem>> {
        std::vector<CatalogItem> all;
        for (int i = 1; i <= 40; ++i) all.push_back(item(i, "V-" + std::to_string(i)));
        return all;
    };
    storage.search = [](const db::SharedDatabase&, const std::string&) -> Result<std::vector<CatalogItem>> {
        return std::vector<CatalogItem>{};
    };
    storage.last_prices = [](const db::SharedDatabase&) { return LastSoldPriceMap{}; };
    std::vector<QuoteItem> lines;
    // lines is declared before the dialog because the callback writes to it by reference and must
    // not outlive it. Returning true reports the add as accepted, which is what total_added
    // counts.
    CatalogPickerDialog dialog(db::SharedDatabase{}, storage,
                               [&](const CatalogItem& it, const std::optional<LastSoldPrice>& last, bool use) {
                                   add_catalog_item_to_lines(lines, it, last, use, UserRole::Admin, 10);
                                   return true;
                               });
    ASSERT_TRUE(wait_until([&] { return !dialog.loading(); }));
    EXPECT_EQ(dialog.findChild<QPushButton*>("pick-cat-30"), nullptr);
    EXPECT_NE(dialog.findChild<QLabel*>("cat-picker-truncated"), nullptr);
    for (int i = 0; i < 3; ++i) {
        // The button is looked up again on each pass, because an add rebuilds the rows and a
        // pointer kept from an earlier pass could dangle.
        dialog.findChild<QPushButton*>("pick-cat-0")->click();
        ASSERT_TRUE(wait_until([&] { return dialog.total_added() == static_cast<std::uint64_t>(i + 1); }));
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].quantity, 3.0);
    EXPECT_TRUE(dialog.findChild<QPushButton*>("pick-cat-0")
                    ->findChild<QLabel*>("picker-row-text")
                    ->text()
                    .contains(QString::fromUtf8("Đã thêm ×3")));
    EXPECT_EQ(dialog.findChild<QLabel*>("cat-picker-footer")->text(),
              QString::fromUtf8("Đã thêm 3 hạng mục vào báo giá"));
}

// Guards against a layout shift: the panel that reports added items must not push the list, or a
// second quick click would hit a different row.
TEST(CatalogPicker, RowsStayUnderThePointerAfterAnAdd) {
    CatalogPickerStorage storage;
    storage.list = [](const db::SharedDatabase&) -> Result<std::vector<CatalogItem>> {
        std::vector<CatalogItem> all;
        for (int i = 1; i <= 6; ++i) all.push_back(item(i, "V-" + std::to_string(i)));
        return all;
    };
    storage.search = [](const db::SharedDatabase&, const std::string&) -> Result<std::vector<CatalogItem>> {
        return std::vector<CatalogItem>{};
    };
    storage.last_prices = [](const db::SharedDatabase&) { return LastSoldPriceMap{}; };
    CatalogPickerDialog dialog(db::SharedDatabase{}, storage,
                               [](const CatalogItem&, const std::optional<LastSoldPrice>&, bool) { return true; });
    dialog.resize(760, 700);
    dialog.show();
    ASSERT_TRUE(wait_until([&] { return !dialog.loading(); }));
    // Gives the top edge of each row in dialog coordinates, so movement of the whole list shows up
    // as well as movement inside it. Pending events run first to let the layout settle, and a
    // missing row yields -1 rather than a null dereference.
    auto row_tops = [&] {
        QCoreApplication::processEvents();
        std::vector<int> tops;
        for (int i = 0; i < 6; ++i) {
            auto* row = dialog.findChild<QPushButton*>(QStringLiteral("pick-cat-%1").arg(i));
            tops.push_back(row ? row->mapTo(&dialog, QPoint(0, 0)).y() : -1);
        }
        return tops;
    };
    const std::vector<int> before = row_tops();
    // Without this check, rows that are all missing (-1) or not yet laid out (equal tops) would
    // compare equal before and after and the test would pass for nothing.
    ASSERT_GT(before[1], before[0]);
    // First add, then a second one: the rows keep their places each time.
    for (int i = 1; i <= 2; ++i) {
        dialog.findChild<QPushButton*>(QStringLiteral("pick-cat-%1").arg(i))->click();
        ASSERT_TRUE(wait_until([&] { return dialog.total_added() == static_cast<std::uint64_t>(i); }));
        EXPECT_EQ(row_tops(), before) << "after add " << i;
    }
    EXPECT_TRUE(dialog.findChild<QLabel*>("cat-picker-added-panel")->text().startsWith(QString::fromUtf8("Đã thêm 2 lần")));
}

// Long Vietnamese names, long SKUs and amounts up to 10^12 đ: each row wraps
// at words within the list, nothing scrolls sideways, and an add (which
// rebuilds the rows) leaves the list where it was.
TEST(CatalogPicker, LongNamesAndAmountsWrapWithinTheList) {
    struct Case {
        const char* sku;
        const char* name;
        std::int64_t price;
    };
    // The cases run from empty texts and a zero price up to 10^12, so both a nearly empty row and
    // rows that must wrap are laid out side by side.
    const std::vector<Case> cases = {
        {"", "", 0},
        {"VT-1", "Van", 1},
        {"HTKT-ONG-HDPE-D110-PN10", "Ống HDPE HẠ TẦNG KỸ THUẬT D110 PN10 dùng cho cấp nước sinh hoạt khu đô thị mới",
         999'999'999},
        {"BT-FR-075-CHONG-CHAY-2-GIO-CUA-THEP-01", "Cửa thép chống cháy 2 giờ EI120 kèm khóa, bản lề, tay co thủy lực",
         1'000'000'000'000},
        {"X", "CÔNG TRÌNH HẠ TẦNG KỸ THUẬT KHU CÔNG NGHIỆP VÀ ĐÔ THỊ PHÚC LONG — GÓI THẦU SỐ 12 — THIẾT BỊ ĐIỆN NHẸ",
         123'456'789'012},
    };
    CatalogPickerStorage storage;
    storage.list = [&](const db::SharedDatabase&) -> Result<std::vector<CatalogItem>> {
        std::vector<CatalogItem> all;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            CatalogItem c = item(static_cast<std::int64_t>(i + 1), cases[i].sku);
            c.name = cases[i].name;
            c.unit = "Bộ";
            c.sell_price = cases[i].price;
            c.floor_price = cases[i].price;
            // The price doubles as the stock quantity, so the stock figure becomes as long as the
            // amounts.
            c.stock_qty = static_cast<double>(cases[i].price);
            all.push_back(c);
        }
        return all;
    };
    storage.search = [](const db::SharedDatabase&, const std::string&) -> Result<std::vector<CatalogItem>> {
        return std::vector<CatalogItem>{};
    };
    // Keys are i + 1 to match the item ids given in list, so that each row has a last sold price
    // to show as well.
    storage.last_prices = [&](const db::SharedDatabase&) {
        LastSoldPriceMap map;
        for (std::size_t i = 0; i < cases.size(); ++i)
            map[static_cast<std::int64_t>(i + 1)] = LastSoldPrice{cases[i].price, "2026-12-31"};
        return map;
    };
    CatalogPickerDialog dialog(db::SharedDatabase{}, storage,
                               [](const CatalogItem&, const std::optional<LastSoldPrice>&, bool) { return true; });
    dialog.resize(760, 700);
    dialog.show();
    // Row 4 is the last of the five cases; waiting for it ensures that the fit check does not run
    // on a partly built list.
    ASSERT_TRUE(wait_until([&] { return !dialog.loading() && dialog.findChild<QPushButton*>("pick-cat-4"); }));
    QCoreApplication::processEvents();
    for (const std::string& fault : test::picker_fit_faults(dialog, QStringLiteral("cat-picker-scroll")))
        ADD_FAILURE() << fault;
    // Rows 3 and 4 hold the two largest amounts. The expected total is i - 2, that is 1 after row
    // 3 and 2 after row 4, and the fit is checked again after each rebuild.
    for (int i : {3, 4}) {
        dialog.findChild<QPushButton*>(QStringLiteral("pick-cat-%1").arg(i))->click();
        ASSERT_TRUE(wait_until([&] { return dialog.total_added() == static_cast<std::uint64_t>(i - 2); }));
        QCoreApplication::processEvents();
        for (const std::string& fault : test::picker_fit_faults(dialog, QStringLiteral("cat-picker-scroll")))
            ADD_FAILURE() << "after adding row " << i << ": " << fault;
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
