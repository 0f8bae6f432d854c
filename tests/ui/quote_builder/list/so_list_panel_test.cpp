#include "ui/quote_builder/list/so_list_panel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zarem::ui::quote_builder {
namespace {

TEST(SoListPanel, ChipsEmptyStatesAndRowActions) {
    std::vector<SoTableAction> sent;
    SoListPanel panel({[&](const SoTableAction& a) { sent.push_back(a); }, {}, {}, [] { return false; }});
    panel.set_role(UserRole::Purchasing);
    panel.set_rows({}, {});
    EXPECT_FALSE(panel.findChild<QLabel*>("so-list-read-only")->isHidden());
    EXPECT_TRUE(panel.findChild<QPushButton*>("empty-create-standalone-so")->isHidden());
    panel.set_role(UserRole::Sales);
    EXPECT_FALSE(panel.findChild<QPushButton*>("empty-create-standalone-so")->isHidden());

    std::vector<b2b::SalesOrderBundle> rows(3);
    rows[0].order.id = 3;
    rows[0].order.so_code = "SO-3";
    rows[0].order.status = "completed";
    rows[1].order.id = 2;
    rows[1].order.so_code = "SO-2";
    rows[1].order.status = "confirmed";
    rows[1].order.tot_ord = 5;
    rows[1].order.deposit_required = 5'000'000;
    rows[1].order.deposit_paid = 2'000'000;
    rows[1].order.deposit_status = "partial";
    rows[2].order.id = 1;
    rows[2].order.so_code = "SO-1";
    rows[2].order.status = "cancelled";
    panel.set_rows(rows, {});
    EXPECT_EQ(panel.findChild<QPushButton*>("so-f-deliv")->text(), QString::fromUtf8("Đã giao đủ (1)"));
    EXPECT_EQ(panel.findChild<QPushButton*>("so-f-dep")->text(), QString::fromUtf8("Chờ cọc (1)"));
    panel.findChild<QPushButton*>("so-f-dep")->click();
    ASSERT_EQ(panel.model().rowCount(), 1);
    auto* main = panel.findChild<QPushButton*>("so-tbl-req-dn-0");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->text(), QString::fromUtf8("YC xuất"));
    main->click();
    QCoreApplication::processEvents();  // the action arrives once the click has returned
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, SoTableActionKind::RequestDispatch);
    ASSERT_TRUE(sent[0].row.has_value());
    EXPECT_EQ(sent[0].row->order.so_code, "SO-2");

    panel.findChild<QLineEdit*>("so-search")->setText("khong co");
    EXPECT_FALSE(panel.findChild<QPushButton*>("empty-reset-so-filters")->isHidden());
    panel.findChild<QPushButton*>("clear-so-filters")->click();
    EXPECT_EQ(panel.filtered().size(), 3u);
    EXPECT_TRUE(panel.findChild<QLineEdit*>("so-search")->text().isEmpty());
    EXPECT_TRUE(panel.findChild<QPushButton*>("so-f-all")->property("selected").toBool());
}

}  // namespace
}  // namespace zarem::ui::quote_builder
