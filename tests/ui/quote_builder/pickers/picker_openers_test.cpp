/*
 * Checks the link between the pickers and an open quote view: a pick changes the builder only
 * while the view's epoch and the user's role allow it, and the openers return a dialog or null by
 * the same right.
 */
#include "ui/quote_builder/pickers/picker_openers.h"

#include <QPointer>

#include "../quote_view_support.h"

namespace zarem::ui::quote_builder {
namespace {

class PickerOpeners : public testing::QuoteViewTest {};

CatalogItem valve() {
    CatalogItem c;
    c.id = 7;
    c.sku = "VAN-24V";
    c.name = "Van điện từ 24V";
    c.unit = "Cái";
    c.sell_price = 450'000;
    c.stock_qty = 5;
    c.reserved_qty = 1;
    return c;
}

TEST_F(PickerOpeners, CatalogPickReachesTheBuilderOnlyUnderItsEpochAndRight) {
    open_lines(0);
    const std::uint64_t epoch = view->view_epoch;
    // A pick carrying another epoch than the view's is refused and must leave the lines untouched.
    EXPECT_FALSE(apply_catalog_pick(*view, epoch + 1, valve(), std::nullopt, false));
    EXPECT_TRUE(view->builder().lines().empty());
    ASSERT_TRUE(apply_catalog_pick(*view, epoch, valve(), std::nullopt, false));
    ASSERT_TRUE(apply_catalog_pick(*view, epoch, valve(), std::nullopt, false));
    ASSERT_EQ(view->builder().lines().size(), 1u);
    EXPECT_DOUBLE_EQ(view->builder().lines()[0].quantity, 2.0);
    EXPECT_TRUE(view->builder().dirty());
    // Availability is 5 in stock less 1 reserved. It stays 4 after two picks, so adding to a quote
    // does not use up stock.
    EXPECT_DOUBLE_EQ(view->builder().builder_catalog().at(7), 4.0);

    view->role = UserRole::Accountant;
    EXPECT_FALSE(apply_catalog_pick(*view, epoch, valve(), std::nullopt, false)) << "no edit right";
    EXPECT_EQ(open_catalog_picker(*view), nullptr);
    EXPECT_EQ(open_customer_picker(*view), nullptr);
}

TEST_F(PickerOpeners, OpenersShowTheirDialogsForAnEditableQuote) {
    open_lines(0);
    // QPointer turns null if the dialog is deleted, so the test never holds a dangling pointer
    // after close().
    QPointer<CustomerPickerDialog> customers = open_customer_picker(*view);
    ASSERT_TRUE(customers);
    customers->close();
    QPointer<CatalogPickerDialog> catalog = open_catalog_picker(*view);
    ASSERT_TRUE(catalog);
    catalog->close();
    // Lets events that follow the two closes run while the view still exists.
    testing::settle(50);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
