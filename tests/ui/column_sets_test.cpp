/*
 * Pins the column lists that screens build for a user role, and how those lists are laid out in a
 * QTableView. The first tests compare plain ColumnSet values: keys in order, widths, headers,
 * alignment and the fixed flag. The last two put a set into a TextRowsModel, hand the model to a
 * view and call apply_column_set; the final one also shows the view and calls fit_columns, whose
 * result depends on the view's size. Sets are searched by key while the view is addressed by
 * position, so moving a column in a list shifts the indexes used here.
 */
#include "ui/common/column_sets.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <gtest/gtest.h>

namespace zarem::ui {
namespace {

using Keys = std::vector<std::string>;
// Written out by hand, so a role added to UserRole is not exercised by the loop over this array
// until it is listed here.
constexpr UserRole kRoles[] = {UserRole::Admin, UserRole::Manager, UserRole::Sales, UserRole::Purchasing,
                               UserRole::Accountant};
// The pointer is used after user_role_code has returned, so the code it returns must lie in
// storage that outlives the call and end in a null character.
const char* role_name(UserRole r) { return user_role_code(r).data(); }

// Returns the width of the first column with this key, or -1 when the set has none, so a missing
// column fails a width check instead of matching by accident.
int width_of(const ColumnSet& set, const std::string& key) {
    for (const auto& c : set)
        if (c.key == key) return c.width;
    return -1;
}

TEST(ColumnSets, PurchaseOrdersHideMoneyFromSales) {
    for (UserRole role : kRoles) {
        const ColumnSet set = purchase_order_columns(role);
        const bool sales = role == UserRole::Sales;
        Keys expected = sales ? Keys{"po_code", "supplier", "dates", "grn_progress", "status", "actions"}
                              : Keys{"po_code", "supplier", "dates", "grn_progress", "total", "ap_rem", "status",
                                     "actions"};
        EXPECT_EQ(column_keys(set), expected) << role_name(role);
        // Without total and ap_rem, Sales gets wider columns elsewhere: 278 - 136, 152 - 116 and
        // 134 - 104 add up to 208 px, shared by supplier, dates and grn_progress.
        EXPECT_EQ(width_of(set, "supplier"), sales ? 278 : 136) << role_name(role);
        EXPECT_EQ(width_of(set, "dates"), sales ? 152 : 116) << role_name(role);
        EXPECT_EQ(width_of(set, "grn_progress"), sales ? 134 : 104) << role_name(role);
        EXPECT_TRUE(set.back().fixed);
    }
}

TEST(ColumnSets, RoleDependentListsPerRole) {
    struct Case {
        const char* list;
        ColumnSet (*build)(UserRole);
        UserRole role;
        Keys keys;
        // Lists just the widths worth pinning for this role; an empty list still leaves the keys
        // and the fixed flags checked.
        std::vector<std::pair<std::string, int>> widths;
    };
    // Where two roles differ in a small column, the name or item column makes up the difference.
    // Backorders: select 36 + item 202 = 238, the item width without select. Stock: 210 + 134 =
    // 256 + 88 = 344 for name and last column. Catalog: 150 + 98 = 176 + 72 = 248. Change one of
    // such a pair and the other has to follow.
    const std::vector<Case> cases = {
        {"customers", customer_columns, UserRole::Sales,
         {"name", "company", "tax_code", "phone", "owner_sales", "credit_limit", "ar_balance", "actions"},
         {{"name", 108}, {"actions", 170}}},
        {"customers", customer_columns, UserRole::Purchasing,
         {"name", "company", "tax_code", "phone", "owner_sales", "actions"},
         {{"name", 200}, {"company", 280}, {"tax_code", 104}, {"owner_sales", 136}, {"actions", 80}}},
        {"backorders", backorder_columns, UserRole::Purchasing,
         {"select", "so_code", "customer", "item", "shortage", "supplier_incoming", "finance_gate", "actions"},
         {{"select", 36}, {"item", 202}}},
        {"backorders", backorder_columns, UserRole::Accountant,
         {"so_code", "customer", "item", "shortage", "supplier_incoming", "finance_gate", "actions"},
         {{"item", 238}}},
        {"suppliers", supplier_columns, UserRole::Sales,
         {"name", "company", "tax_code", "phone", "payment_terms", "brands_note"},
         {}},
        {"suppliers", supplier_columns, UserRole::Accountant,
         {"name", "company", "tax_code", "phone", "payment_terms", "brands_note", "ap_outstanding", "actions"},
         {{"ap_outstanding", 124}, {"actions", 116}}},
        {"stock", stock_columns, UserRole::Manager,
         {"sku", "name", "unit", "bin_location", "on_hand", "reserved", "available", "cost_price", "actions"},
         {{"name", 210}, {"actions", 134}}},
        {"stock", stock_columns, UserRole::Accountant,
         {"sku", "name", "unit", "bin_location", "on_hand", "reserved", "available", "cost_price", "stock_card"},
         {{"name", 256}, {"stock_card", 88}}},
        {"stock", stock_columns, UserRole::Sales,
         {"sku", "name", "unit", "bin_location", "on_hand", "reserved", "available", "stock_card"},
         {{"name", 356}}},
        {"ledger", inventory_ledger_columns, UserRole::Purchasing,
         {"time", "type", "sku", "item_name", "delta", "after", "unit_cost", "reference", "note"},
         {{"item_name", 132}, {"note", 112}}},
        {"ledger", inventory_ledger_columns, UserRole::Sales,
         {"time", "type", "sku", "item_name", "delta", "after", "reference", "note"},
         {{"item_name", 184}, {"note", 158}}},
        {"catalog", catalog_columns, UserRole::Admin,
         {"sku", "name", "category", "unit", "available", "cost", "floor", "sell", "margin", "actions"},
         {{"name", 150}, {"actions", 98}}},
        {"catalog", catalog_columns, UserRole::Accountant,
         {"sku", "name", "category", "unit", "available", "cost", "floor", "sell", "margin", "actions"},
         {{"name", 176}, {"actions", 72}}},
        {"catalog", catalog_columns, UserRole::Sales,
         {"sku", "name", "category", "unit", "available", "floor", "sell", "actions"},
         {{"name", 330}, {"actions", 72}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + role_name(c.role));
        const ColumnSet set = c.build(c.role);
        EXPECT_EQ(column_keys(set), c.keys);
        for (const auto& [key, width] : c.widths) EXPECT_EQ(width_of(set, key), width) << key;
        // The trailing button columns are fixed and the rest are not. Lists without either key,
        // such as the ledger, must therefore have no fixed column at all.
        for (const auto& col : set) EXPECT_EQ(col.fixed, col.key == "actions" || col.key == "stock_card") << col.key;
    }
}

TEST(ColumnSets, FixedListsKeepTheirHeadersAndAlignment) {
    const ColumnSet quotes = quote_list_columns();
    // Stops the test here if the list is shorter, before the indexes 1 and 6 below read past its
    // end.
    ASSERT_EQ(quotes.size(), 8u);
    EXPECT_EQ(quotes[1].header, "PB");
    EXPECT_EQ(quotes[1].align, ColumnAlign::Center);
    EXPECT_EQ(quotes[6].align, ColumnAlign::Right);
    EXPECT_EQ(sales_order_list_columns()[6].header, "Giao / Đặt");
    EXPECT_EQ(ar_aging_columns()[6].header, "Tuổi nợ (31-60 / >60)");
    EXPECT_EQ(ap_aging_columns()[3].header, "Giảm trừ NCC");
    EXPECT_EQ(ap_aging_columns()[5].header, "Quá hạn AP");
}

TEST(ColumnSets, TableViewGetsResizableMovableColumns) {
    auto* model = new TextRowsModel(customer_columns(UserRole::Admin));
    model->set_rows({{{"name", "An"}, {"credit_limit", "1.000.000"}}});
    QTableView view;
    // A view does not take ownership of the model given to setModel, so the parent link is what
    // deletes it together with the view.
    model->setParent(&view);
    view.setModel(model);
    apply_column_set(&view, model->columns());
    QHeaderView* h = view.horizontalHeader();
    EXPECT_TRUE(h->sectionsMovable());
    EXPECT_EQ(h->minimumSectionSize(), 20);
    EXPECT_EQ(h->maximumSectionSize(), 1200);
    EXPECT_EQ(h->sectionSize(0), 108);
    EXPECT_EQ(h->sectionResizeMode(0), QHeaderView::Interactive);
    // Position 7 is the actions column of the Admin list, which the user may not resize, while
    // position 0 stays draggable.
    EXPECT_EQ(h->sectionResizeMode(7), QHeaderView::Fixed);
    EXPECT_FALSE(view.isSortingEnabled());
    EXPECT_EQ(model->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Hạn mức nợ"));
    // The row was given by key and in part; credit_limit still lands at position 5, its place in
    // the column list.
    EXPECT_EQ(model->data(model->index(0, 5), Qt::DisplayRole).toString(), QStringLiteral("1.000.000"));
    EXPECT_EQ(model->data(model->index(0, 5), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);

    // A new role replaces the columns.
    model->set_columns(customer_columns(UserRole::Purchasing));
    // Widths and resize modes live in the view's header, not in the model, so the new set is
    // applied again after the model has taken it. Name then goes from 108 to 200 px.
    apply_column_set(&view, model->columns());
    EXPECT_EQ(model->columnCount(), 6);
    EXPECT_EQ(h->sectionSize(0), 200);
    EXPECT_EQ(model->column_of("ar_balance"), -1);
}

// Lines a cell's text takes at its column's width, breaks after "/" allowed.
int lines_of(const QTableView& view, int row, int col) {
    const QModelIndex index = view.model()->index(row, col);
    const QFontMetrics fm(view.font());
    // The item delegate leaves this margin on both sides of the text, hence the double deduction
    // from the column width below.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    const QRect r = fm.boundingRect(QRect(0, 0, view.columnWidth(col) - 2 * margin, 100000), Qt::TextWordWrap,
                                    index.data(Qt::DisplayRole).toString());
    // Text of n lines is n line spacings high less one leading, so the leading is added back
    // before dividing. With a leading of 2 and a spacing of 15, two lines measure 28 px, and (28 +
    // 2) / 15 = 2. Empty text counts as one line.
    return std::max(1, (r.height() + fm.leading()) / fm.lineSpacing());
}

// The fitter gives a name its room before a quantity pair stays on one
// line, and breaks the name's own header only where nothing else gives:
// "Nhà cung / cấp" over a name of eight lines beside "1.234.567/2.000.000
// (3 đợt)" on one line read worst of all.
TEST(ColumnSets, TheNameGetsItsRoomBeforeAPairStaysOnOneLine) {
    // One column for each kind of fit in play: Content for code and money, Fill for the name,
    // Lines for the pair. The checks below use their positions 0 to 3.
    const ColumnSet set = {{"code", "Mã PO", 120, ColumnAlign::Left, false, ColumnFit::Content},
                           {"supplier", "Nhà cung cấp", 136, ColumnAlign::Left, false, ColumnFit::Fill},
                           {"progress", "Tiến độ GRN", 110, ColumnAlign::Right, false, ColumnFit::Lines},
                           {"total", "Tổng tiền PO", 120, ColumnAlign::Right, false, ColumnFit::Content}};
    const TextRowsModel::Row row = {
        {"code", "PO-20270103-0003"},
        {"supplier", "Công ty Cổ phần Thiết bị Điện và Tự động hóa Công nghiệp Thái Bình Dương Việt Nam"},
        {"progress", "1.234.567/2.000.000 (3 đợt)"},
        {"total", "999.999.999.999 đ"}};
    // The widths the columns take with room for all on one line.
    int code = 0, pair = 0, total = 0;
    {
        auto* model = new TextRowsModel(set);
        model->set_rows({row});
        QTableView view;
        model->setParent(&view);
        view.setModel(model);
        // Wide enough that nothing has to wrap. The widths depend on the font of the machine, so
        // they are measured here and the cases are built from them.
        view.resize(3000, 400);
        apply_column_set(&view, set);
        view.show();
        fit_columns(&view);
        code = view.columnWidth(0);
        pair = view.columnWidth(2);
        total = view.columnWidth(3);
    }
    struct Case {
        const char* what;
        int room;            // the viewport less the code and money columns
        int most_pair_lines;  // at most
        bool name_header_whole;
        int name_at_least;
    };
    // Room is what the name and the pair share. The first case leaves 40 px to spare beyond the
    // name's 136; the second is 20 px short, so the pair has to wrap. In the third, a name of at
    // least 96 px leaves the pair at most 200 - 96 = 104 px.
    const Case cases[] = {
        {"room for all on one line", pair + 136 + 40, 1, true, 136},
        // Two lines of the pair leave the name its set width.
        {"room for the name beside a pair of two lines", pair + 136 - 20, 2, true, 136},
        {"short of it: the pair goes on to a third line, the name keeps its floor", 200, 3, true, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* model = new TextRowsModel(set);
        model->set_rows({row});
        QTableView view;
        model->setParent(&view);
        view.setModel(model);
        view.verticalHeader()->hide();
        // With the row header and scroll bars gone, the frame is all that separates the view's
        // width from its viewport's, which makes the resize below exact.
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setWordWrap(true);
        apply_column_set(&view, set);
        view.show();
        const int frame = view.width() - view.viewport()->width();
        view.resize(code + total + c.room + frame, 400);
        // Lets the resize reach the viewport before the fitter works from its width.
        QCoreApplication::processEvents();
        fit_columns(&view);
        const int sum = view.columnWidth(0) + view.columnWidth(1) + view.columnWidth(2) + view.columnWidth(3);
        EXPECT_LE(sum, view.viewport()->width()) << "the last column lies past the edge";
        EXPECT_LE(lines_of(view, 0, 2), c.most_pair_lines) << "the pair at " << view.columnWidth(2) << " px";
        EXPECT_EQ(!model->header_broken(1), c.name_header_whole) << "the name's header";
        EXPECT_GE(view.columnWidth(1), c.name_at_least) << "the name";
    }
}

}  // namespace
}  // namespace zarem::ui
