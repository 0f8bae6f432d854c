// Every page the sidebar opens, over a file of 100,000 quotations and more
// than ten thousand customers, items, orders and stock movements: each
// figure a page shows reads with its thousands dots ("100.000 báo giá",
// "Tất cả (100.000)"), never as a bare run of digits. The pages are taken
// from the sidebar itself, so a page added later is read too.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cloud/session.h"
#include "identifier_faults.h"
#include "program_theme.h"
#include "support/test_support.h"
#include "../quote_builder/quote_view_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/app/quick_jump_dialog.h"

namespace zarem::app {
namespace {

using ui::quote_builder::testing::settle;
using ui::quote_builder::testing::wait_until;

constexpr int kQuotes = 100'000;
constexpr int kOthers = 12'345;

// A run of five digits or more that stands alone: not part of a code
// ("BG-100001", "SO-20270103-00042"), a file name or a grouped figure. One
// that starts with 0 is a phone, a tax code or an account, never a count.
const QRegularExpression kBareFigure(QStringLiteral(R"((?<![\w\-/.,:])[1-9]\d{4,}(?![\w\-/.,:]))"));

std::string widget_path(const QWidget* w) {
    std::string out = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
    for (const QWidget* p = w->parentWidget(); p && out.size() < 160; p = p->parentWidget())
        if (!p->objectName().isEmpty()) {
            out = p->objectName().toStdString() + "/" + out;
            break;
        }
    return out;
}

class PageCountsShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            auto db = db::lock_database(database);
            ASSERT_TRUE(db);
            const auto seeded = (*db)->exec(fmt::format(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {1}) "
                "INSERT INTO customers (id, name, company_name) "
                "  SELECT i, printf('Khách %d', i), printf('Công ty TNHH Khách %d', i) FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
                "INSERT INTO quotes (id, quote_code, version, issue_date, status, customer_id, total_amount) "
                "  SELECT i, printf('BG-%06d', i), 1, '2027-01-02', CASE i % 3 WHEN 0 THEN 'draft' WHEN 1 "
                "  THEN 'sent' ELSE 'approved' END, 1 + i % {1}, 1250000 FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {1}) "
                "INSERT INTO catalog_items (id, sku, name, unit, cost_price, sell_price, stock_qty) "
                "  SELECT i, printf('VT-%05d', i), printf('Van bướm DN%d', i), 'Cái', 100000, 125000, 3 FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {1}) "
                "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
                "  stock_after, reference_code, created_at) "
                "  SELECT i, printf('VT-%05d', i), printf('Van bướm DN%d', i), 'in', 3, 3, 'Tồn đầu kỳ', "
                "  '2027-01-02 08:00:00' FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {1}) "
                "INSERT INTO sales_orders (id, so_code, quote_id, quote_code, customer_id, customer_name, status, "
                "  deposit_required, deposit_paid, deposit_status, subtotal, total_amount, created_by_id) "
                "  SELECT i, printf('SO-20270102-%05d', i), i, printf('BG-%06d', i), 1 + i % {1}, "
                "  printf('Công ty TNHH Khách %d', 1 + i % {1}), 'confirmed', 0, 0, 'not_required', 1250000, "
                "  1250000, 'u-1' FROM n;",
                kQuotes, kOthers));
            ASSERT_TRUE(seeded) << seeded.error().message;
        }
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        window->resize(1280, 820);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) && w->isVisible()) w->close();
        settle();
        window.reset();
        ui::background_pool().waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The figures without dots `root` shows, one line each.
    static std::vector<std::string> bare_figures(const QWidget& root) {
        std::vector<std::string> out;
        auto look = [&](const QWidget* w, const QString& text) {
            for (auto it = kBareFigure.globalMatch(text); it.hasNext();)
                out.push_back(fmt::format("{}: \"{}\" shows {}", widget_path(w), text.toStdString(),
                                          it.next().captured(0).toStdString()));
        };
        for (const QLabel* l : root.findChildren<QLabel*>())
            if (l->isVisible()) look(l, l->text());
        for (const QAbstractButton* b : root.findChildren<QAbstractButton*>())
            if (b->isVisible()) look(b, b->text());
        return out;
    }

    test::ProgramTheme theme;
    test::TempDataDir dir;
    test::TestClock clock{"2027-01-03 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<MainWindow> window;
    AppShell* shell = nullptr;
};

TEST_F(PageCountsShellTest, EveryPageShowsItsCountsWithDotsAndItsKindsByTheirNames) {
    // The sidebar's own entries: every page it opens, its groups opened first.
    std::vector<QString> pages;
    for (const QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        const QString id = b->objectName();
        if (id.startsWith(QStringLiteral("nav-")) && !id.startsWith(QStringLiteral("nav-group-"))) pages.push_back(id);
    }
    ASSERT_GE(pages.size(), 15u) << "the sidebar's pages";
    std::set<QString> read;
    for (const QString& id : pages) {
        SCOPED_TRACE(id.toStdString());
        auto* b = window->findChild<QAbstractButton*>(id);
        ASSERT_NE(b, nullptr);
        if (!b->isVisible())
            for (QAbstractButton* group : window->findChildren<QAbstractButton*>())
                if (group->objectName().startsWith(QStringLiteral("nav-group-")) && group->isVisible() &&
                    !b->isVisible()) {
                    QTest::mouseClick(group, Qt::LeftButton);
                    settle();
                    if (!b->isVisible()) {
                        QTest::mouseClick(group, Qt::LeftButton);  // not its group: closed again
                        settle();
                    }
                }
        if (!b->isVisible() || !b->isEnabled()) continue;  // a page this role does not have
        QTest::mouseClick(b, Qt::LeftButton);
        // The page's loads, and the redraws after them.
        for (int i = 0; i < 4; ++i) {
            settle(60);
            QTest::qWait(60);
        }
        read.insert(id);
        for (const std::string& f : bare_figures(*shell->content()->currentWidget()))
            ADD_FAILURE() << id.toStdString() << ": " << f;
        // Nor the program's own names for the kinds it lists.
        std::vector<std::string> named;
        test::identifier_faults(*shell->content()->currentWidget(), named);
        for (const std::string& f : named) ADD_FAILURE() << id.toStdString() << ": " << f;
    }
    EXPECT_GE(read.size(), 15u) << "pages read";

    // The quick jump counts the whole index, and what a search finds.
    shell->open_quick_jump();
    ASSERT_TRUE(wait_until([&] { return shell->quick_jump_dialog() != nullptr; }));
    QuickJumpDialog* jump = shell->quick_jump_dialog();
    ASSERT_TRUE(wait_until([&] { return !jump->state().loading; }, 20000));
    for (const char* typed : {"", "BG-0"}) {
        SCOPED_TRACE(typed);
        jump->input()->setText(QString::fromUtf8(typed));
        settle();
        for (const std::string& f : bare_figures(*jump)) ADD_FAILURE() << "quick jump: " << f;
    }
    jump->reject();
}

}  // namespace
}  // namespace zarem::app
