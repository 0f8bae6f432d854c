#include "ui/quote_builder/list/so_list_panel.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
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

    std::vector<b2b::SalesOrderListRow> rows(3);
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

// Every row's action buttons are whole inside the actions column and the
// list's edge, for every status a row can have (held for its deposit or not,
// goods left or not) and every role: the "…" of a "Duyệt CN" row, wider than
// the others, was cut at the list's border when that row lay below the first
// screen of rows (the column was fitted to the rows in view).
TEST(SoListPanel, EveryRowsActionButtonsAreWholeInTheirColumn) {
    const char* statuses[] = {"confirmed", "partially_delivered", "delivered", "completed", "cancelled"};
    std::vector<b2b::SalesOrderListRow> rows;
    for (int filler = 0; filler < 2; ++filler) {
        // Rows of the plain kind first: the widest row lies out of view.
        b2b::SalesOrderListRow r;
        r.order.id = 1000 + filler;
        r.order.so_code = "SO-20270103-" + std::to_string(1000 + filler);
        r.order.customer_name = "Công ty CP Cơ điện Hoàng Gia";
        r.order.status = "delivered";
        r.order.tot_ord = r.order.tot_del = 2;
        rows.push_back(r);
    }
    for (const char* status : statuses)
        for (const bool held : {false, true})
            for (const bool goods_left : {false, true}) {
                b2b::SalesOrderListRow r;
                r.order.id = static_cast<std::int64_t>(rows.size()) + 1;
                r.order.so_code = "SO-20270103-" + std::to_string(rows.size());
                r.order.customer_name = "Công ty TNHH Thiết bị Công nghiệp Miền Nam";
                r.order.status = status;
                r.order.tot_ord = 5;
                r.order.tot_del = goods_left ? 2 : 5;
                if (held) {
                    r.order.deposit_required = 5'000'000;
                    r.order.deposit_paid = 0;
                    r.order.deposit_status = "pending";
                }
                rows.push_back(r);
            }
    const UserRole roles[] = {UserRole::Admin, UserRole::Manager, UserRole::Sales, UserRole::Purchasing,
                              UserRole::Accountant};
    for (const UserRole role : roles) {
        SCOPED_TRACE(std::string(user_role_label(role)));
        SoListPanel panel({[](const SoTableAction&) {}, {}, {}, [] { return false; }});
        panel.resize(1040, 420);  // the later rows lie below the first screen
        panel.set_role(role);
        // Shown first, as the program does: the rows arrive in a list already
        // on screen, and the scroll bar they bring narrows it after the fit.
        panel.set_rows({}, {});
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.set_rows(rows, {});
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        QTest::qWait(30);
        auto* table = panel.findChild<QTableView*>(QStringLiteral("so-table"));
        ASSERT_NE(table, nullptr);
        const int col = table->model()->columnCount() - 1;
        const int right = table->columnViewportPosition(col) + table->columnWidth(col);
        EXPECT_LE(right, table->viewport()->width()) << "the actions column lies past the list's edge";
        int judged = 0;
        bool widest_seen = false;
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            QWidget* cell = table->indexWidget(table->model()->index(r, col));
            ASSERT_NE(cell, nullptr) << "row " << r;
            EXPECT_LE(cell->sizeHint().width(), table->columnWidth(col)) << "row " << r << " needs more than its column";
            for (const QAbstractButton* b : cell->findChildren<QAbstractButton*>()) {
                if (!b->isVisibleTo(cell)) continue;
                ++judged;
                widest_seen = widest_seen || b->objectName().startsWith(QStringLiteral("so-tbl-override"));
                const std::string what = "row " + std::to_string(r) + " " + b->objectName().toStdString();
                EXPECT_GE(b->width(), b->sizeHint().width()) << what << " is squeezed";
                EXPECT_TRUE(cell->rect().contains(b->geometry())) << what << " runs out of its cell";
                // Its right border clear of the column's grid line and the list's edge.
                EXPECT_LE(cell->x() + b->geometry().right() + 1, right - 1) << what << " is cut at the column's edge";
            }
        }
        EXPECT_GT(judged, 0);
        if (role == UserRole::Admin || role == UserRole::Manager) EXPECT_TRUE(widest_seen) << "no \"Duyệt CN\" row";
    }
}

// A row's menu item that opens a dialog (an export's save dialog), during
// which the list is drawn again: the row whose menu was clicked goes, and
// nothing of it may still be running.
TEST(SoListPanel, RowMenuActionSurvivesARedrawInsideItsDialog) {
    std::vector<b2b::SalesOrderListRow> rows(2);
    for (int i = 0; i < 2; ++i) {
        rows[i].order.id = 10 + i;
        rows[i].order.so_code = "SO-" + std::to_string(10 + i);
        rows[i].order.status = "confirmed";
        rows[i].order.tot_ord = 1;
    }
    SoListPanel* list = nullptr;
    std::vector<SoTableActionKind> sent;
    SoListPanel panel({[&](const SoTableAction& a) {
                           sent.push_back(a.kind);
                           QEventLoop loop;  // the dialog's own loop
                           QTimer::singleShot(0, &loop, [&] { list->set_rows(rows, {}); });
                           QTimer::singleShot(30, &loop, &QEventLoop::quit);
                           loop.exec();
                       },
                       {}, {}, [] { return false; }});
    list = &panel;
    panel.set_role(UserRole::Admin);
    panel.set_rows(rows, {});
    panel.resize(1200, 500);
    panel.show();
    QPointer<QToolButton> more = panel.findChild<QToolButton*>("so-more-0");
    ASSERT_TRUE(more);
    QPointer<QMenu> menu = more->menu();
    ASSERT_TRUE(menu);
    bool clicked = false;
    QTimer::singleShot(30, menu, [&] {
        QAction* pdf = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8("In SO (PDF)")) pdf = a;
        ASSERT_NE(pdf, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(pdf).center());
        clicked = true;
    });
    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(clicked);
    for (int i = 0; i < 20 && sent.empty(); ++i) QTest::qWait(10);
    QTest::qWait(50);
    EXPECT_EQ(sent, std::vector<SoTableActionKind>{SoTableActionKind::ExportPdf});
    EXPECT_FALSE(more) << "the old row went once its menu had returned";
    EXPECT_NE(panel.findChild<QToolButton*>("so-more-0"), nullptr);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
