// Every count a page shows reads with thousands dots ("1.200 báo giá",
// "Tất cả (1.200)"), as money does. The pages come from the sidebar itself
// and every label, button and chip they show is read: a figure of four or
// more digits without its dots fails, wherever a new label forms it.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/elided_label.h"
#include "support/sidebar_pages.h"

namespace zarem::app {
namespace {

template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// A run of four or more digits standing alone: not inside a code
// ("BG-20270101-001"), a date ("03/01/2027"), an amount already grouped
// ("1.200"), a phone or tax number (they start with 0) or a year.
std::vector<QString> ungrouped_figures(const QString& text) {
    static const QRegularExpression figure(QStringLiteral("(?<![\\w.,\\-/:#])([1-9]\\d{3,})(?![\\w.,\\-/:])"));
    std::vector<QString> out;
    for (auto it = figure.globalMatch(text); it.hasNext();) {
        const QString f = it.next().captured(1);
        if (f.size() == 4 && (f.startsWith(QStringLiteral("19")) || f.startsWith(QStringLiteral("20")))) continue;
        out.push_back(f);
    }
    return out;
}

class CountsShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        {
            auto g = db::lock_database(database);
            ASSERT_TRUE(g);
            // Twelve hundred of everything a count is formed from.
            ASSERT_TRUE((*g)->exec(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                "INSERT INTO customers (name, company_name) SELECT 'Khách ' || i, 'Công ty Khách ' || i FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                "INSERT INTO suppliers (name, company_name) SELECT 'NCC ' || i, 'Công ty NCC ' || i FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                "INSERT INTO catalog_items (sku, name, sell_price, cost_price, stock_qty, min_stock_qty) "
                "  SELECT 'SKU-' || i, 'Vật tư ' || i, 100000, 80000, 1, 5 FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                "INSERT INTO quotes (quote_code, customer_id, status, issue_date, total_amount) "
                "  SELECT printf('BG-20270101-%04d', i), 1, 'draft', '2027-01-01', 1000000 FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                "INSERT INTO sales_orders (so_code, customer_id, customer_name, status, total_amount) "
                "  SELECT printf('SO-20270101-%04d', i), 1, 'Công ty Khách 1', 'confirmed', 1000000 FROM n;"));
        }
        auto opened = open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(1280, 820);
        ASSERT_NE(install_app_shell(*window), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        ui::background_pool().waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<MainWindow> window;
};

TEST_F(CountsShellTest, EveryCountOnEveryPageReadsWithThousandsDots) {
    ASSERT_TRUE(wait_until([&] { return window->findChild<QAbstractButton*>("nav-sales-quotes"); }));
    QWidget* sidebar = window->findChild<QWidget*>(QStringLiteral("sidebar-shell"));
    ASSERT_NE(sidebar, nullptr);
    QStringList pages;
    // The closed groups' rows are made after the first frame.
    ASSERT_TRUE(wait_until([&] {
        pages = test::sidebar_pages(sidebar);
        return pages.size() >= 12;
    })) << pages.size() << " pages";
    int read = 0;
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        auto* nav = window->findChild<QAbstractButton*>(page);
        ASSERT_NE(nav, nullptr);
        test::unfold_sidebar_to(*window, *nav);
        if (!nav->isVisible()) continue;
        QTest::mouseClick(nav, Qt::LeftButton);
        ui::background_pool().waitForDone(5000);
        QTest::qWait(150);
        ui::background_pool().waitForDone(5000);
        QTest::qWait(50);
        for (const QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible() || sidebar->isAncestorOf(w)) continue;
            QString text;
            if (auto* elided = qobject_cast<const ui::ElidedLabel*>(w)) text = elided->full_text();
            else if (auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
            else if (auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
            else continue;
            ++read;
            for (const QString& f : ungrouped_figures(text))
                ADD_FAILURE() << w->objectName().toStdString() << ": \"" << text.toStdString() << "\" shows " << f.toStdString()
                              << " without its thousands dots";
        }
    }
    EXPECT_GT(read, 100);
}

// The reader of the check itself: what it takes for a count, and what not.
TEST(CountsShell, AFigureIsACountOnlyStandingAlone) {
    struct Case {
        const char* text;
        std::vector<QString> found;
    };
    const Case cases[] = {
        {"1200 báo giá", {QStringLiteral("1200")}},
        {"Tất cả (100000)", {QStringLiteral("100000")}},
        {"Tất cả (100.000)", {}},
        {"BG-20270101-0001", {}},
        {"Ngày 03/01/2027", {}},
        {"MST 0312345678", {}},
        {"Năm 2027", {}},
        {"999 mục", {}},
        {"Hiển thị 1–50 / 1200 mục", {QStringLiteral("1200")}},
    };
    for (const Case& c : cases) EXPECT_EQ(ungrouped_figures(QString::fromUtf8(c.text)), c.found) << c.text;
}

}  // namespace
}  // namespace zarem::app
