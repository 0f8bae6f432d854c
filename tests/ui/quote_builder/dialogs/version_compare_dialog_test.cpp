/*
 * Checks the dialog that compares two versions of a quote, starting with the functions that pick
 * the versions and word the total difference. The shell tests seed three versions of one quote,
 * open version 2 in the builder and start the comparison from its menu. From there they follow the
 * loaded table, the version chips and the button that opens a version. Loads finish after the
 * click that starts them, so the tests wait for the table or label to change.
 */
#include "ui/quote_builder/dialogs/version_compare_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "dialog_test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/quote_tasks.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::find_dialog;
using testing::settle;
using testing::wait_until;

// Sets just the fields that choosing and ordering versions depends on.
Quote version_row(std::int64_t id, std::string code, std::int32_t version) {
    Quote q;
    q.id = id;
    q.quote_code = std::move(code);
    q.version = version;
    return q;
}

// Codes match after trimming on both sides, but case counts, so id 7 with "bg-1" is left out. Ids
// 8 and 5 are both version 1 and keep their input order ahead of version 3. A blank code matches
// nothing.
TEST(VersionCompareDialogRules, VersionsOfACode) {
    const std::vector<Quote> rows = {version_row(9, "BG-1", 3), version_row(8, " BG-1 ", 1), version_row(7, "bg-1", 2),
                                     version_row(6, "BG-2", 1), version_row(5, "BG-1", 1)};
    std::vector<std::int64_t> ids;
    for (const Quote& q : quote_versions_of_code(rows, "BG-1 ")) ids.push_back(q.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{8, 5, 9})) << "trimmed, case kept, stable by version";
    EXPECT_TRUE(quote_versions_of_code(rows, "  ").empty());
}

// The difference is right minus left, so 1000 against 2500 gives +1.500. An equal total has no
// sign and gets its own wording.
TEST(VersionCompareDialogRules, TotalDifference) {
    struct Case {
        std::int64_t left, right;
        const char* text;
    };
    const Case cases[] = {{1000, 2500, "Chênh lệch: +1.500 đ"},
                          {2500, 1000, "Chênh lệch: -1.500 đ"},
                          {1000, 1000, "Chênh lệch: 0 đ (Không đổi)"}};
    for (const auto& c : cases) EXPECT_EQ(version_total_difference_text(c.left, c.right), c.text);
}

class VersionCompareInShellTest : public ::testing::Test {
protected:
    // Version 1 holds P1 and P2 for 3000, and version 2 holds P1 and P3 for 5000. Version 3
    // repeats the lines of version 2. Comparing 1 with 2 therefore gives one kept, one removed and
    // one added line, and a difference of +2000.
    void SetUp() override {
        {
            // The inner block releases the database lock before the window is opened on the same
            // database.
            auto db = db::lock_database(database);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->exec(
                "INSERT INTO quotes (id, quote_code, version, issue_date, status, total_amount) VALUES "
                "  (1, 'BG-001', 1, '2025-03-01', 'superseded', 3000),"
                "  (2, 'BG-001', 2, '2025-03-02', 'draft', 5000),"
                "  (3, 'BG-001', 3, '2025-03-03', 'draft', 5000);"
                "INSERT INTO quote_items (quote_id, sort_order, sku, item_name, unit, quantity, unit_price, "
                "  line_total) VALUES "
                "  (1, 0, 'P1', 'Cảm biến', 'Cái', 1, 1000, 1000),"
                "  (1, 1, 'P2', 'Rơ le', 'Cái', 2, 1000, 2000),"
                "  (2, 0, 'P1', 'Cảm biến', 'Cái', 1, 1000, 1000),"
                "  (2, 1, 'P3', 'Bộ nguồn', 'Cái', 4, 1000, 4000),"
                "  (3, 0, 'P1', 'Cảm biến', 'Cái', 1, 1000, 1000),"
                "  (3, 1, 'P3', 'Bộ nguồn', 'Cái', 4, 1000, 4000);"));
        }
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window, so Qt must not delete it on close as well.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_NE(app::install_app_shell(*window), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click("nav-sales-quotes");
        quotes = window->findChild<QuotesView*>();
        ASSERT_NE(quotes, nullptr);
        ASSERT_TRUE(wait_until([&] { return quotes->quote_list().rows().size() == 3 && button("open-q-1") != nullptr; }));
        // Rows newest first: the second row is version 2.
        click("open-q-1");
        ASSERT_TRUE(wait_until([&] { return quotes->builder().quote().id == 2; }));
        settle();
    }
    void TearDown() override {
        settle();
        window.reset();
    }
    // A hidden button counts as absent, so waiting on this also waits for it to be shown. Without
    // a second argument the whole main window is searched, and tests pass the dialog to look
    // inside it.
    QAbstractButton* button(const char* id, QWidget* in = nullptr) {
        auto* b = (in ? in : window.get())->findChild<QAbstractButton*>(QString::fromLatin1(id));
        return b && b->isVisible() ? b : nullptr;
    }
    void click(const char* id, QWidget* in = nullptr) {
        QAbstractButton* b = button(id, in);
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // Triggers the menu action by its text without showing the menu. It returns nullptr if the
    // action or the dialog does not turn up, so callers assert on the result.
    QWidget* open_from_menu() {
        auto* more = window->findChild<QToolButton*>("builder-more-actions");
        EXPECT_NE(more, nullptr);
        if (!more || !more->menu()) return nullptr;
        for (QAction* a : more->menu()->actions())
            if (a->text() == QString::fromUtf8("So sánh phiên bản")) a->trigger();
        QWidget* d = nullptr;
        wait_until([&] { return (d = find_dialog(kVersionCompareDialogId)) != nullptr; });
        return d;
    }
    // Gives -1 while the table is absent or hidden, which keeps that state apart from a visible
    // table with 0 rows.
    int table_rows(QWidget* d) {
        auto* t = d->findChild<QTableView*>("cmp-table");
        return t && t->isVisible() ? t->model()->rowCount() : -1;
    }
    // Returns the text even when the label is hidden, so a test that cares about visibility has to
    // check it separately.
    QString label(QWidget* d, const char* id) {
        auto* l = d->findChild<QLabel*>(QString::fromLatin1(id));
        return l ? l->text() : QString();
    }

    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    QuotesView* quotes = nullptr;
};

// With version 2 open, the dialog starts with version 1 on the left and version 2 on the right.
TEST_F(VersionCompareInShellTest, ComparesThePreviousVersionWithTheOpenOne) {
    QWidget* d = open_from_menu();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("So sánh phiên bản — BG-001"));
    // Three rows: P1 kept, P2 removed and P3 added.
    ASSERT_TRUE(wait_until([&] { return table_rows(d) == 3; }));
    EXPECT_EQ(label(d, "cmp-total-diff"), QString::fromUtf8("Chênh lệch: +2.000 đ"));
    auto* removed = d->findChild<QWidget*>("cmp-count-removed");
    ASSERT_NE(removed, nullptr);
    auto* removed_text = removed->findChild<QLabel*>("badge-text");
    ASSERT_NE(removed_text, nullptr);
    EXPECT_EQ(removed_text->text(), QString::fromUtf8("-1 bỏ"));
    EXPECT_EQ(qobject_cast<QAbstractButton*>(button("cmp-open-left", d))->text(), QString::fromUtf8("Mở .1"));
    // Only the changed lines: the kept sensor line goes.
    click("cmp-only-changed-toggle", d);
    EXPECT_EQ(table_rows(d), 2);

    // Version 3 against itself: nothing changed.
    click("cmp-left-2", d);
    click("cmp-right-2", d);
    ASSERT_TRUE(wait_until([&] { return find_dialog(kVersionCompareDialogId) && label(d, "cmp-empty") != QString() &&
                                        d->findChild<QLabel*>("cmp-empty")->isVisible(); }));
    EXPECT_EQ(label(d, "cmp-total-diff"), QString::fromUtf8("Chênh lệch: 0 đ (Không đổi)"));

    // Opening the left version closes the dialog and loads it in the builder.
    click("cmp-open-left", d);
    // Waits for both effects, because the dialog closing does not by itself show that the builder
    // has loaded version 3.
    ASSERT_TRUE(wait_until(
        [&] { return !find_dialog(kVersionCompareDialogId) && quotes->builder().quote().id == 3; }));
}

TEST_F(VersionCompareInShellTest, QuickChipClicksShowTheLastLoad) {
    // The first load started is the slowest: it must not win.
    std::atomic<int> calls{0};
    // Replaces the load step with one that can be slowed down but still returns real data. The
    // counter is atomic because loads may overlap on different threads.
    quotes->jobs.compare = [&calls](const db::SharedDatabase& shared, std::int64_t left, std::int64_t right) {
        // Call 0 is the load made when the dialog opens, so the value 1 picks the first chip
        // click. Its result arrives about 300 ms later, after that of the second click.
        if (calls++ == 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return b2b::load_compare_versions(shared, left, right);
    };
    QWidget* d = open_from_menu();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(wait_until([&] { return table_rows(d) == 3; }));
    click("cmp-left-1", d);  // slow: .2 against .2
    click("cmp-left-0", d);  // fast: .1 against .2
    // The counter goes up when a load starts, so 3 can be reached while the slow one is still
    // sleeping. The 500 ms wait below outlasts it and gives a late result the chance to show up.
    ASSERT_TRUE(wait_until([&] { return calls.load() == 3; }));
    QTest::qWait(500);
    settle();
    EXPECT_EQ(table_rows(d), 3) << "the .1/.2 comparison stays, the slower .2/.2 load is dropped";
    // A late .2/.2 result would change this to a difference of 0.
    EXPECT_EQ(label(d, "cmp-total-diff"), QString::fromUtf8("Chênh lệch: +2.000 đ"));
}

// A picture of the dialog over the running shell, for a reviewer: only when
// ZAREM_SCREENSHOT_DIR names a folder (run under Xvfb).
TEST_F(VersionCompareInShellTest, Screenshot) {
    const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR");
    // An unset and an empty variable are treated alike, and the test is then reported as skipped,
    // not passed.
    if (out.isEmpty()) GTEST_SKIP() << "ZAREM_SCREENSHOT_DIR not set";
    window->resize(1440, 900);
    QWidget* d = open_from_menu();
    ASSERT_NE(d, nullptr);
    // The picture is taken after the rows have loaded, with a short extra wait for painting.
    ASSERT_TRUE(wait_until([&] { return table_rows(d) == 3; }));
    QTest::qWait(150);
    EXPECT_TRUE(d->grab().save(QString::fromUtf8(out) + "/quote-version-compare.png"));
}

}  // namespace
}  // namespace zarem::ui::quote_builder
