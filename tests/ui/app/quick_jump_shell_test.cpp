// What the quick jump opens, over the running shell: a quotation reached
// from another one already scrolled down opens at the builder's top (its
// title, status, actions and warnings in view), and an order looked for
// from a list scrolled sideways shows from the list's left edge.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cloud/session.h"
#include "program_theme.h"
#include "support/test_support.h"
#include "../quote_builder/quote_view_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/app/quick_jump_dialog.h"
#include "ui/common/column_sets.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::app {
namespace {

using ui::quote_builder::testing::settle;
using ui::quote_builder::testing::wait_until;

constexpr int kLines = 33;
constexpr int kOtherQuotes = 3000;

QRect global_rect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

class QuickJumpShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            auto db = db::lock_database(database);
            ASSERT_TRUE(db);
            // Two quotations of 33 lines among a few thousand others: the
            // second past its validity and its reply date.
            const auto seeded = (*db)->exec(fmt::format(
                "INSERT INTO customers (id, name, company_name) VALUES (1, 'Lê Văn Bình', "
                "  'Công ty TNHH Kỹ thuật Minh Phát');"
                "INSERT INTO quotes (id, quote_code, version, issue_date, status, customer_id, total_amount, "
                "  valid_until, response_deadline) VALUES "
                "  (1, 'BG-20270103-0001', 1, '2027-01-03', 'draft', 1, 0, '', ''),"
                "  (2, 'BG-054321', 1, '2026-12-01', 'sent', 1, 0, '2027-01-01', '2027-01-02');"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
                "INSERT INTO quotes (id, quote_code, version, issue_date, status, customer_id, total_amount) "
                "  SELECT 100 + i, printf('BG-%06d', 100000 + i), 1, '2026-11-01', 'draft', 1, 0 FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {1}) "
                "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, unit, quantity, unit_price, "
                "  line_total) SELECT q.id, i, printf('VT-%03d', i), printf('Van bướm tay gạt DN%d thân gang', 50 + i), "
                "  'Cái', 12, 1250000, 15000000 FROM n, (SELECT 1 AS id UNION ALL SELECT 2) AS q;"
                "INSERT INTO sales_orders (id, so_code, quote_id, quote_code, customer_id, customer_name, status, "
                "  deposit_required, deposit_paid, deposit_status, subtotal, total_amount, created_by_id) VALUES "
                "  (1, 'SO-20270103-0001', 2, 'BG-054321', 1, 'Công ty TNHH Kỹ thuật Minh Phát', 'confirmed', "
                "   0, 0, 'not_required', 15000000, 15000000, 'u-1'),"
                "  (2, 'SO-20270103-0002', 1, 'BG-20270103-0001', 1, 'Công ty TNHH Kỹ thuật Minh Phát', "
                "   'confirmed', 0, 0, 'not_required', 15000000, 15000000, 'u-1');",
                kOtherQuotes, kLines - 1));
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

    // Ctrl+K, the code typed, Enter once its row is listed.
    void jump_to(const QString& code) {
        shell->open_quick_jump();
        ASSERT_TRUE(wait_until([&] { return shell->quick_jump_dialog() != nullptr; }));
        QuickJumpDialog* jump = shell->quick_jump_dialog();
        ASSERT_TRUE(wait_until([&] { return !jump->state().loading; }, 10000));
        QTest::keyClicks(jump->input(), code);
        ASSERT_TRUE(wait_until([&] {
            auto* title = jump->findChild<QWidget*>(QStringLiteral("quick-jump-row-0"));
            auto* label = title ? title->findChild<QLabel*>(QStringLiteral("quick-jump-title")) : nullptr;
            return label && label->isVisible() && label->text().startsWith(code);
        })) << code.toStdString();
        QTest::keyClick(jump->input(), Qt::Key_Return);
        ASSERT_TRUE(wait_until([&] { return shell->quick_jump_dialog() == nullptr; }));
        settle();
    }
    ui::quote_builder::QuotesView* quotes() { return window->findChild<ui::quote_builder::QuotesView*>(); }
    void wait_for_quote(std::int64_t id) {
        ASSERT_TRUE(wait_until([&] { return quotes() && quotes()->builder().quote().id == id && !quotes()->busy; },
                               10000))
            << id;
        // Past the turns that lay the quotation out and any late focus.
        for (int i = 0; i < 5; ++i) {
            settle();
            QTest::qWait(40);
        }
    }
    // Whether `w` is shown whole inside the scrolling view `area`.
    static bool in_view(const QWidget* w, const QAbstractScrollArea& area) {
        return w && w->isVisible() && global_rect(area.viewport()).contains(global_rect(w));
    }

    test::ProgramTheme theme;
    test::TempDataDir dir;
    test::TestClock clock{"2027-01-03 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<MainWindow> window;
    AppShell* shell = nullptr;
};

TEST_F(QuickJumpShellTest, AQuotationOpensAtTheBuildersTopWhereverThePreviousOneWasScrolled) {
    jump_to(QStringLiteral("BG-20270103-0001"));
    wait_for_quote(1);
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("builder-scroll"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 200) << "33 lines scroll";
    // Read down to the last line, and one step sideways where the page allows.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    settle();

    jump_to(QStringLiteral("BG-054321"));
    wait_for_quote(2);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
    struct Shown {
        const char* id;
    };
    // The header with its status and actions, and the two warnings of a
    // quotation past its dates.
    for (const Shown& s : {Shown{"builder-header-bar"}, Shown{"header-actions"}, Shown{"banner-response-overdue"},
                           Shown{"banner-expired"}}) {
        auto* w = window->findChild<QWidget*>(QString::fromLatin1(s.id));
        EXPECT_TRUE(in_view(w, *scroll)) << s.id << " is out of view at "
                                         << (w ? w->mapTo(scroll->viewport(), QPoint(0, 0)).y() : -1);
    }
}

TEST_F(QuickJumpShellTest, AnOrderShowsFromTheListsLeftEdge) {
    jump_to(QStringLiteral("SO-20270103-0002"));
    auto* table = window->findChild<QTableView*>(QStringLiteral("so-table"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(wait_until([&] { return table->isVisible() && table->model() && table->model()->rowCount() > 0; }));
    // The detail the jump opens is closed; the list is read sideways.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible()) w->close();
    settle();
    // Columns that cannot shrink to the list's width (as in a large font):
    // the list scrolls sideways, and is read at its right edge.
    table->horizontalHeader()->setMinimumSectionSize(table->viewport()->width() / 3);
    ui::fit_columns(table);
    settle();
    ASSERT_GT(table->horizontalScrollBar()->maximum(), 0) << "the list scrolls sideways";
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    settle();

    jump_to(QStringLiteral("SO-20270103-0001"));
    ASSERT_TRUE(wait_until([&] { return table->isVisible(); }));
    settle();
    EXPECT_EQ(table->horizontalScrollBar()->value(), 0) << "the list kept the offset it was read at";
}

}  // namespace
}  // namespace zarem::app
