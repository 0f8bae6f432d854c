// The sourcing inbox and its two-layer answer as the user reaches them:
// Mua hàng → "Xử lý Hỏi giá" in the real shell.
#include "ui/procurement/sourcing_tab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QThread>

#include <fstream>
#include <map>
#include <functional>
#include <tuple>

#include <fmt/format.h>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "../app/cut_text_faults.h"
#include "cloud/session.h"
#include "ui/procurement/logic/batch_sourcing_rules.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/theme.h"
#include "ui/procurement/batch_sourcing_dialog.h"
#include "ui/procurement/logic/batch_sourcing_rules.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/sourcing_response_dialog.h"
#include "utils/import_table.h"

#include <xlsxwriter.h>

namespace zarem::ui::procurement {
namespace {

namespace fs = std::filesystem;

// Runs the event loop in slices of at most 5 ms, with a 1 ms sleep between them, until the
// predicate holds or the time is up. The predicate is asked once more for the return value, so
// even a success calls it at least twice. It must therefore give the same answer when repeated,
// and a condition met in the last slice still counts.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Replaces the native file dialogs, which would block a test. Save requests are recorded and
// answered from `answer`; open and folder requests come back as cancelled. Tests that import a
// file derive from this class and override choose_open_path.
class FakeChooser : public FileChooser {
public:
    // Empty means that the user cancelled the save dialog. The value is used again for every later
    // save request until the test changes it, so a test switching between cancel and accept sets
    // it before each click.
    std::optional<fs::path> answer;
    std::vector<FileDialogRequest> requests;
    // The request is stored before the answer is given, so a cancelled dialog also counts in
    // `requests`. Tests use its size to tell whether a dialog was asked for at all.
    std::optional<fs::path> choose_save_path(QWidget*, const FileDialogRequest& request) override {
        requests.push_back(request);
        return answer;
    }
    std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
    std::optional<fs::path> choose_folder(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
};

// Gives each test its own temporary database, a fixed clock and the seven requests from SetUp. The
// window is not built here: a test calls open() itself, which leaves it room to add or change rows
// first and have them read by the first load.
class ProcurementSourcingTabTest : public ::testing::Test {
protected:
    // The offline session is saved before any window exists. The chooser is registered globally,
    // so TearDown has to take it away again or the next test would inherit it.
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        set_file_chooser(chooser);
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        // The seeds are picked for their edges: quotation 12 has a blank code and must be named by
        // its id, request 2 has an empty unit, request 3 has neither supplier nor price, and
        // requests 5 to 7 have no quotation. Many expectations below count on exactly these rows,
        // so adding one here shifts chip counts, group order and the row total open() waits for.
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO customers (id, name, company_name) VALUES (1, 'Chị Mai', 'Khách Hàng Bí Mật');"
            "INSERT INTO suppliers (id, name, company_name) VALUES (1, 'Anh Ba', 'Công ty Ánh Dương');"
            "INSERT INTO suppliers (id, name, company_name) VALUES (2, 'Chị Hoa', 'Thiết bị Hoa Sen');"
            "INSERT INTO quotes (id, quote_code, customer_id, issue_date) VALUES (12, '', 1, '2026-05-01');"
            "INSERT INTO quotes (id, quote_code, customer_id, issue_date) VALUES (13, 'BG-2026-13', 1, '2026-05-01');"
            // Quotation 12 (blank code): one pending line and two answered ones.
            "INSERT INTO sourcing_requests (id, quote_id, quote_code, sku, item_name, unit, requested_qty, needed_by,"
            " status, supplier_name, cost_price, vendor_quote_ref, vendor_quotes_json, suggested_sell_price,"
            " floor_price, requested_by, responded_by) VALUES"
            " (1, 12, '', 'VT-1', 'Biến tần 7.5kW', 'Cái', 2, '2026-05-09', 'pending_sourcing', '', 0, '', '[]', 0,"
            "  0, 'Lan', ''),"
            " (2, 12, '', 'VT-2', 'Van điện từ', '', 1, '2026-05-01', 'priced', 'Công ty Ánh Dương', 800000,"
            "  'Q-NCC-7', '[{\"supplier_id\":1,\"supplier_name\":\"Công ty Ánh Dương\",\"unit_cost\":800000,"
            "\"lead_time\":\"\",\"quote_ref\":\"\",\"note\":\"\"}]', 1000000, 900000, 'Lan', 'Hà'),"
            " (3, 12, '', 'VT-3', 'Rơ le', 'Cái', 1, '', 'ready', '', 0, '', '[]', 0, 0, 'Lan', ''),"
            // Quotation 13: due today, not overdue.
            " (4, 13, 'BG-2026-13', 'VT-4', 'Cảm biến', 'Cái', 3, '2026-05-10', 'pending_sourcing', '', 0, '',"
            "  '[]', 0, 0, 'Minh', ''),"
            // Two standalone requests and one without a source.
            " (5, NULL, '', '', 'Máy nén khí 5HP', 'Bộ', 1, '', 'pending_sourcing', '', 0, '', '[]', 0, 0,"
            "  'Tú', ''),"
            " (6, NULL, '', '', 'Bơm định lượng', 'Cái', 1, '', 'pending_sourcing', '', 0, '', '[]', 0, 0, 'Tú', ''),"
            " (7, NULL, '', '', 'Động cơ cũ', 'Cái', 1, '', 'no_source', '', 0, '', '[]', 0, 0, 'Tú', 'Hà');"));
    }
    // The order matters. The window closes first, then the running background jobs are waited for,
    // and then the events they posted are delivered while window and database still exist. The
    // chooser goes last because a job may still belong to a dialog flow. `window` is null when a
    // test stopped before opening it.
    void TearDown() override {
        if (window) window->close();
        background_pool().waitForDone();
        QCoreApplication::processEvents();
        set_file_chooser(nullptr);
    }
    // Builds the real window and shell and walks the menu to the sourcing tab. It returns void
    // because ASSERT macros need that, and a failed ASSERT leaves only this function: the calling
    // test goes on to its next line.
    void open() {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If closing also deleted it, the close() in TearDown
        // would leave the pointer dangling and the window would be destroyed a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click("nav-group-procurement");
        click("nav-proc-sourcing");
        view = qobject_cast<ProcurementView*>(shell->content()->currentWidget());
        ASSERT_NE(view, nullptr);
        // Waits for the seven seeded requests by number, so a test that inserts more rows cannot
        // use open() and has to repeat these steps with its own total. Waiting for the list as
        // well makes sure that the rows are drawn, not just loaded.
        ASSERT_TRUE(wait_until([&] { return view->loaded && view->sourcing_requests.size() == 7 && shown("src-list"); }));
    }
    // Searches all descendants of the window by object name and keeps those Qt calls visible.
    // Hidden pages with the same names drop out, dialogs parented to the window are included, and
    // a widget that is merely scrolled out of sight still counts.
    template <class T = QWidget>
    std::vector<T*> visible(const QString& id) {
        std::vector<T*> out;
        for (auto* w : window->findChildren<T*>(id))
            if (w->isVisible()) out.push_back(w);
        return out;
    }
    bool shown(const char* id) { return !visible(QString::fromLatin1(id)).empty(); }
    std::size_t count(const char* id) { return visible(QString::fromLatin1(id)).size(); }
    // Waits up to a second for the button, then clicks the last visible match. The vector is
    // filled inside the predicate, so after the final call it holds widgets found just now rather
    // than ones a redraw may have replaced. A button that never appears fails with its id.
    void click(const char* id) {
        std::vector<QAbstractButton*> buttons;
        wait_until([&] { return !(buttons = visible<QAbstractButton>(QString::fromLatin1(id))).empty(); }, 1000);
        ASSERT_FALSE(buttons.empty()) << id;
        QTest::mouseClick(buttons.back(), Qt::LeftButton);
    }
    // Looks among the labels first and among the buttons second, since chips are buttons and
    // titles are labels. With no match it gives an empty string, so a comparison fails with a
    // readable message instead of dereferencing nothing.
    QString text_of(const char* id) {
        auto labels = visible<QLabel>(QString::fromLatin1(id));
        if (!labels.empty()) return labels.back()->text();
        auto buttons = visible<QAbstractButton>(QString::fromLatin1(id));
        return buttons.empty() ? QString() : buttons.back()->text();
    }
    // Keeps the order in which findChildren walks the widget tree. The group tests read that order
    // as top to bottom, so a header inserted out of sequence would show up as a wrong list.
    QStringList texts_of(const char* id) {
        QStringList out;
        for (auto* l : visible<QLabel>(QString::fromLatin1(id))) out << l->text();
        return out;
    }
    // Does nothing unless ZAREM_SCREENSHOT_DIR is set. With it set, the 600 ms wait also runs the
    // event loop, so later steps may see more finished work than in a plain run. A picture that
    // cannot be written does not fail the test.
    void screenshot(const char* name, QWidget* what = nullptr) {
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
            QTest::qWait(600);
            (what ? what : window.get())->grab().save(QString::fromUtf8(out) + QStringLiteral("/") +
                                                      QString::fromLatin1(name));
        }
    }

    // The order of these members is used: `database` is opened inside `dir`, so `dir` has to be
    // initialised before it. Destruction runs backwards, which removes the window first, then the
    // database, and the directory last.
    test::TempDataDir dir;
    // Fixes today as 2026-05-10. Request 1, needed on 2026-05-09, is overdue by this clock and
    // request 4, needed on 2026-05-10, is not; moving the date changes the overdue count.
    test::TestClock clock{"2026-05-10 09:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "hoigia.db", StorageMode::Offline);
    std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
    std::unique_ptr<app::MainWindow> window;
    // Borrowed pointers, null until the window has been opened. The fixture deletes neither of
    // them, and neither may be used once `window` is reset.
    app::AppShell* shell = nullptr;
    ProcurementView* view = nullptr;
};

TEST_F(ProcurementSourcingTabTest, ChipsGroupsOverdueAndSearch) {
    open();
    // Pending first: the counts cover every request.
    EXPECT_EQ(text_of("src-filter-pending"), QStringLiteral("Chờ báo giá (4)"));
    // Two, because this chip counts both 'priced' (request 2) and 'ready' (request 3). The pending
    // four are requests 1, 4, 5 and 6, and request 7 is the one without a source, which adds up to
    // the seven under "Tất cả".
    EXPECT_EQ(text_of("src-filter-priced"), QStringLiteral("Đã trả giá (2)"));
    EXPECT_EQ(text_of("src-filter-nosource"), QStringLiteral("Không nguồn (1)"));
    EXPECT_EQ(text_of("src-filter-all"), QStringLiteral("Tất cả (7)"));
    EXPECT_FALSE(shown("src-clear-filters"));
    // Newest first: the two new-product requests, then the quotations.
    EXPECT_EQ(texts_of("src-group-title"),
              (QStringList{QStringLiteral("Hỏi giá sản phẩm mới (Độc lập)"),
                           QStringLiteral("Hỏi giá sản phẩm mới (Độc lập)"), QStringLiteral("Báo giá BG-2026-13"),
                           QStringLiteral("Báo giá BG-#12")}));
    // The last group is quotation 12. It has three lines, but under the pending chip only the
    // pending one is drawn and counted. The same header reads "3 dòng (1 chờ giá)" further down,
    // once every status is let through.
    EXPECT_EQ(texts_of("src-group-count").back(), QStringLiteral("1 dòng (1 chờ giá)"));
    // Needed yesterday is overdue; needed today is not.
    EXPECT_EQ(count("src-overdue"), 1u);
    EXPECT_TRUE(shown("src-row-1"));
    EXPECT_TRUE(shown("src-open-quote-12"));
    // The suffix tells the kind of group: "q-" is followed by the quotation's id, "s-" by the id
    // of a standalone request. A quotation and a request with the same number therefore never
    // share an object name.
    EXPECT_TRUE(shown("src-rfq-xlsx-q-12"));
    EXPECT_TRUE(shown("src-rfq-xlsx-s-5"));
    EXPECT_EQ(text_of("src-respond-1"), QStringLiteral("Trả giá 2 lớp"));
    screenshot("sourcing-tab.png");

    // All: the answered line shows both layers.
    click("src-filter-all");
    // Row 2 is answered and so absent under the pending chip, which makes its appearance a
    // reliable sign that the redraw for "Tất cả" has happened.
    ASSERT_TRUE(wait_until([&] { return shown("src-row-2"); }));
    EXPECT_TRUE(texts_of("src-group-count").contains(QStringLiteral("3 dòng (1 chờ giá)")));
    EXPECT_EQ(text_of("src-respond-2"), QStringLiteral("Sửa giá 2 lớp"));
    EXPECT_TRUE(texts_of("src-row-secret").contains(
        QStringLiteral("[Mật] NCC: Công ty Ánh Dương · Giá vốn: 800.000 đ · BG NCC: Q-NCC-7")));
    // The seed leaves lead time and price validity unset, and both are drawn as a dash rather than
    // left out. The cost and the supplier stand only in the other line, the one marked as secret.
    EXPECT_TRUE(texts_of("src-row-public").contains(
        QStringLiteral("[Gửi Sales] Đề xuất: 1.000.000 đ · Giá sàn: 900.000 đ · Tiến độ: — · Hạn giá: —")));
    EXPECT_TRUE(texts_of("src-row-vq-count").contains(QStringLiteral("(1 chào giá NCC)")));
    EXPECT_TRUE(shown("src-clear-filters"));

    // Searching folds accents; the counts stay.
    view->sourcing_search_input->setText(QStringLiteral("van dien"));
    // Both halves of the condition are needed: row 2 was already on screen before the search, so
    // only the disappearance of row 1 proves that the filtered list has been drawn. "van dien" has
    // to match "Van điện từ", with đ folded to d as well.
    ASSERT_TRUE(wait_until([&] { return !shown("src-row-1") && shown("src-row-2"); }));
    EXPECT_EQ(text_of("src-filter-all"), QStringLiteral("Tất cả (7)"));
    view->sourcing_search_input->setText(QStringLiteral("không có gì như vậy"));
    ASSERT_TRUE(wait_until([&] { return shown("src-empty"); }));
    EXPECT_TRUE(shown("src-empty-show-all"));
    click("src-empty-show-all");
    ASSERT_TRUE(wait_until([&] { return shown("src-row-7"); }));
    // The filter is the chip's position: 3 is "Tất cả" and 0 the pending chip. The button in the
    // empty state goes to 3 and empties the search, while "src-clear-filters" below returns to 0,
    // the state the tab opens in.
    EXPECT_EQ(view->sourcing_filter, 3);
    EXPECT_TRUE(view->sourcing_search_input->text().isEmpty());
    click("src-clear-filters");
    ASSERT_TRUE(wait_until([&] { return !shown("src-row-7") && shown("src-row-1"); }));
    EXPECT_EQ(view->sourcing_filter, 0);

    // "Mở Báo giá" asks the shell for the quotation.
    std::vector<app::ShellRoute> routes;
    // The receiver lives in the same thread, so the handler runs directly while the signal is
    // emitted. That is why the route can be checked right after the click, with no wait.
    QObject::connect(view, &ProcurementView::route_requested, view,
                     [&](const app::ShellRoute& r) { routes.push_back(r); });
    click("src-open-quote-12");
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].kind, app::ShellRoute::Kind::OpenQuote);
}

// A group's title and counts read on one line where its header has room
// ("Hỏi giá sản phẩm mới (Độc lập)" broke over two lines beside an empty
// stretch at 1280 px).
TEST_F(ProcurementSourcingTabTest, GroupHeadersReadOnOneLineWhereTheyHaveRoom) {
    open();
    // Gives pending layouts time to run. Widths read before that would be those of labels not yet
    // fitted into their header.
    QTest::qWait(50);
    int seen = 0;
    for (const char* id : {"src-group-title", "src-group-count", "src-group-requester", "src-group-needed"})
        for (QLabel* label : visible<QLabel>(QString::fromLatin1(id))) {
            ++seen;
            // The width the text takes on a single line in the label's own font. A label narrower
            // than this has to break or cut its text; one pixel is allowed for rounding in the
            // layout.
            const int needs = label->fontMetrics().horizontalAdvance(label->text());
            EXPECT_GE(label->width() + 1, needs)
                << "\"" << label->text().toStdString() << "\" breaks at " << label->width() << " px of " << needs;
        }
    // Without this the test would pass on an empty tab, or after the object names change, because
    // the loop above would then compare nothing.
    EXPECT_GT(seen, 0);
}

TEST_F(ProcurementSourcingTabTest, PagingCountsGroups) {
    {
        // The handle has a block of its own, so it is gone before the window opens and reads the
        // same database.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        // Each request without a quotation forms a group of its own. The 21 added here and the
        // seeded 5 and 6 give 23, and quotations 12 and 13 make 25 groups. That is five more than
        // the 20 one page holds.
        for (int i = 0; i < 21; ++i)
            ASSERT_TRUE(db->connection().exec("INSERT INTO sourcing_requests (quote_id, item_name, status) VALUES "
                                              "(NULL, 'Hàng mới', 'pending_sourcing')"));
    }
    // The steps of open() are repeated because that helper waits for exactly 7 requests, whereas
    // here 7 seeded and 21 added rows make 28.
    auto opened = app::open_main_window(database, StorageMode::Offline);
    ASSERT_TRUE(opened);
    window.reset(*opened);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    shell = app::install_app_shell(*window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    click("nav-group-procurement");
    click("nav-proc-sourcing");
    view = qobject_cast<ProcurementView*>(shell->content()->currentWidget());
    ASSERT_TRUE(wait_until([&] { return view->loaded && view->sourcing_requests.size() == 28 && shown("src-list"); }));
    // 2 quotation groups and 23 standalone ones under the pending chip.
    EXPECT_EQ(text_of("proc-sourcing-range"), QStringLiteral("Hiển thị 1–20 / 25 mục"));
    // Pages are cut by group and not by request line. The second page then holds the rest, 25 - 20
    // = 5.
    EXPECT_EQ(count("src-group"), 20u);
    click("proc-sourcing-next");
    ASSERT_TRUE(wait_until([&] { return text_of("proc-sourcing-range") == QStringLiteral("Hiển thị 21–25 / 25 mục"); }));
    EXPECT_EQ(count("src-group"), 5u);
    // Fewer groups than the page needs: the next draw shows the last page.
    click("src-filter-nosource");
    ASSERT_TRUE(wait_until([&] { return text_of("proc-sourcing-range") == QStringLiteral("Hiển thị 1–1 / 1 mục"); }));
    // The page number starts at 0. Only one group is left under this chip, so page 4 lies far past
    // the end, and the redraw has to write 0 back into the pager as well as draw that page.
    view->sourcing_pager.page = 4;
    view->request_redraw();
    ASSERT_TRUE(wait_until([&] { return view->sourcing_pager.page == 0 && shown("src-row-7"); }));
}

TEST_F(ProcurementSourcingTabTest, WhatEachRoleSees) {
    open();
    click("src-filter-all");
    ASSERT_TRUE(wait_until([&] { return shown("src-row-2"); }));
    // The accountant reads the inbox but answers nothing.
    view->apply_procurement_user_role(UserRole::Accountant);
    // Row 2 has to stay while its answer button goes. Waiting for the button alone could be
    // satisfied by a moment in which the list is empty and being reloaded.
    ASSERT_TRUE(wait_until([&] { return view->loaded && shown("src-row-2") && !shown("src-respond-2"); }));
    EXPECT_FALSE(shown("src-respond-2"));
    EXPECT_FALSE(shown("src-rfq-xlsx-q-12"));
    EXPECT_TRUE(shown("src-open-quote-12"));
    // The accountant keeps the secret line with supplier and cost. What the role loses is
    // answering and exporting, so the right to see prices and the right to set them are separate.
    EXPECT_TRUE(shown("src-row-secret"));
    // Hiding the button is not the only barrier: the function that opens the dialog also refuses
    // this role and returns null, so callers have to be ready for that.
    EXPECT_EQ(open_sourcing_response_dialog(*view, view->sourcing_requests.front()), nullptr);
    // Drawn without the finance flag, neither the secret line nor the quote count.
    std::unique_ptr<QWidget> bare(render_sourcing_requests_tab(*view, false, false, nullptr));
    // This drawing is never shown, so isVisible would be false for everything in it and prove
    // nothing. The widgets are looked up directly instead, and the public line found below shows
    // that the rows were in fact drawn.
    EXPECT_TRUE(bare->findChildren<QWidget*>(QStringLiteral("src-row-secret")).isEmpty());
    EXPECT_TRUE(bare->findChildren<QWidget*>(QStringLiteral("src-row-vq-count")).isEmpty());
    EXPECT_FALSE(bare->findChildren<QWidget*>(QStringLiteral("src-row-public")).isEmpty());
    // The search input is one widget kept by the view and taken into whichever drawing is made
    // last. Left there, it would be deleted together with `bare` at the end of this test while the
    // view still points to it.
    view->sourcing_search_input->setParent(view);  // the input outlives the bare drawing
    view->sourcing_search_input->hide();
}

TEST_F(ProcurementSourcingTabTest, RfqWorkbookOfAGroupWithoutCustomerData) {
    open();
    click("src-filter-all");
    ASSERT_TRUE(wait_until([&] { return shown("src-row-2") && shown("src-rfq-xlsx-q-12"); }));
    // Cancelled: no toast, the button again.
    chooser->answer.reset();
    click("src-rfq-xlsx-q-12");
    // The request count shows that the dialog was asked for, and the cleared flag shows that the
    // cancelled job has ended. Either one alone could be true before the click has run its course.
    ASSERT_TRUE(wait_until([&] { return chooser->requests.size() == 1 && !view->file_job_busy; }));
    EXPECT_EQ(chooser->requests[0].title, QStringLiteral("Xuất bảng Yêu cầu chào giá gửi Nhà cung cấp (.xlsx)"));
    // Quotation 12 has no code and is called "BG-#12". In the file name the "#" turns into "-",
    // which gives the double dash in "RFQ-NCC-BG--12.xlsx".
    EXPECT_EQ(chooser->requests[0].suggested_name, QStringLiteral("RFQ-NCC-BG--12.xlsx"));
    EXPECT_TRUE(chooser->requests[0].filter.contains(QStringLiteral("*.xlsx")));

    // The redraw after the cancel gives the button back.
    ASSERT_TRUE(wait_until([&] {
        // Looked up afresh in every round, because the redraw replaces the button and an earlier
        // pointer may no longer be valid.
        auto b = visible<QAbstractButton>(QStringLiteral("src-rfq-xlsx-q-12"));
        return !b.empty() && b.back()->isEnabled();
    }));
    // While an export runs another one does nothing.
    view->file_job_busy = true;
    // Called directly rather than through the button, so that the function's own check of the busy
    // flag is what gets tested. The 50 ms afterwards give a dialog opened by mistake the time to
    // be recorded.
    export_sourcing_group_rfq(*view, make_sourcing_group(view->sourcing_cache.groups.front(), view->sourcing_requests));
    QTest::qWait(50);
    EXPECT_EQ(chooser->requests.size(), 1u);
    // The flag was set by hand, so no job will clear it. Left on, it would make the next export
    // return without doing anything.
    view->file_job_busy = false;

    // A name without extension gets ".xlsx".
    chooser->answer = dir.root() / "hoi-gia-ncc";
    click("src-rfq-xlsx-q-12");
    ASSERT_TRUE(wait_until([&] { return !view->file_job_busy; }));
    EXPECT_EQ(chooser->requests.size(), 2u);
    const fs::path written = dir.root() / "hoi-gia-ncc.xlsx";
    ASSERT_TRUE(fs::exists(written));
    ASSERT_TRUE(wait_until([&] {
        // Toasts are found by their full text among all labels of the window, hidden ones
        // included. The 3 in the text is the whole quotation group: requests 1, 2 and 3.
        for (auto* l : window->findChildren<QLabel*>())
            if (l->text().contains(QStringLiteral("Đã xuất bảng hỏi giá NCC (3 dòng, đã ẩn thông tin khách hàng)."))) return true;
        return false;
    }));
    auto tables = read_import_table_file(written);
    ASSERT_TRUE(tables) << tables.error().message;
    // Joins every cell of every sheet, with "|" between them so that a searched text cannot come
    // about across two neighbouring cells. Searching the whole file is what gives the negative
    // checks their value: the customer's name must not turn up in any column or title.
    std::string all;
    for (const auto& t : *tables)
        for (const auto& row : t.rows)
            for (const auto& cell : row) all += cell + "|";
    for (const char* item : {"Biến tần 7.5kW", "Van điện từ", "Rơ le", "BG-#12"})
        EXPECT_NE(all.find(item), std::string::npos) << item;
    EXPECT_EQ(all.find("Khách Hàng Bí Mật"), std::string::npos);
    EXPECT_EQ(all.find("Chị Mai"), std::string::npos);
    EXPECT_EQ(all.find("Cảm biến"), std::string::npos);  // another quotation's line
}

// Adds helpers that work inside one dialog. They search by object name below the dialog passed in,
// so equal names in the tab or in another open dialog do not interfere.
class ProcurementSourcingDialogTest : public ProcurementSourcingTabTest {
protected:
    // Clicks the row's answer button and returns the visible dialog whose request has this id, or
    // null after the time limit. The row must be drawn under the current chip: answered requests
    // such as 2 and 7 need "src-filter-all" first.
    SourcingResponseDialog* respond(std::int64_t id) {
        click(("src-respond-" + std::to_string(id)).c_str());
        SourcingResponseDialog* found = nullptr;
        wait_until([&] {
            for (auto* d : window->findChildren<SourcingResponseDialog*>())
                if (d->isVisible() && d->request().id == id) found = d;
            return found != nullptr;
        });
        return found;
    }
    // Takes the first child with this name whether visible or not, and null when there is none or
    // its type differs. The inputs in hidden layers can be read this way; use button_in or
    // label_in where visibility matters.
    template <class T = QLineEdit>
    T* in(QWidget* dialog, const char* id) {
        return dialog->findChild<T*>(QString::fromLatin1(id));
    }
    // Finds the button anew, clicks it and then runs the event loop four times, because a handler
    // may post a redraw that posts further work in turn. That is enough for direct results such as
    // a changed text; anything finished by a background job still needs wait_until.
    void press(QWidget* dialog, const char* id) {
        QAbstractButton* b = nullptr;
        // A redrawn chip is shown on the event loop's next turn.
        wait_until(
            [&] {
                for (auto* c : dialog->findChildren<QAbstractButton*>(QString::fromLatin1(id)))
                    if (c->isVisible()) b = c;
                return b != nullptr;
            },
            1000);
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // Answers for this moment only and does not wait. A chip in the middle of being redrawn gives
    // null, so callers repeat the lookup inside wait_until or check the result.
    QAbstractButton* button_in(QWidget* dialog, const char* id) {
        for (auto* b : dialog->findChildren<QAbstractButton*>(QString::fromLatin1(id)))
            if (b->isVisible()) return b;
        return nullptr;
    }
    // The visible widget `id` lies inside the view of the scrolling body holding it.
    bool in_view(QWidget* dialog, const char* id) {
        for (auto* w : dialog->findChildren<QWidget*>(QString::fromLatin1(id))) {
            if (!w->isVisible()) continue;
            // Climbs from the widget to the nearest scroll area and asks whether its whole
            // rectangle fits in the viewport, so a widget cut off at the edge counts as out of
            // view. A widget without a scroll area up to the dialog counts as in view, being
            // visible.
            for (QWidget* p = w->parentWidget(); p && p != dialog; p = p->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(p)) {
                    const QRect at(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
                    return area->viewport()->rect().contains(at);
                }
            return true;
        }
        return false;
    }
    // True also for a widget scrolled out of sight, as Qt counts it visible. Where the user has to
    // see a message without scrolling, the tests ask in_view as well.
    bool visible_in(QWidget* dialog, const char* id) {
        for (auto* w : dialog->findChildren<QWidget*>(QString::fromLatin1(id)))
            if (w->isVisible()) return true;
        return false;
    }
    QString label_in(QWidget* dialog, const char* id) {
        for (auto* l : dialog->findChildren<QLabel*>(QString::fromLatin1(id)))
            if (l->isVisible()) return l->text();
        return {};
    }
};

TEST_F(ProcurementSourcingDialogTest, PrefillOfAPendingStandaloneRequestAndAnAnsweredLine) {
    {
        auto db = db::lock_database(database);
        // The blank unit is two spaces rather than an empty text, so it tests that blanks are
        // trimmed before the default "Cái" is chosen. Request 2 further down covers the truly
        // empty unit.
        ASSERT_TRUE(db->connection().exec("UPDATE sourcing_requests SET public_note = 'Áp 8 bar', unit = '  ' "
                                          "WHERE id = 5"));
    }
    open();
    ASSERT_TRUE(wait_until([&] { return shown("src-respond-5"); }));
    SourcingResponseDialog* d = respond(5);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(in(d, "src-unit")->text(), QStringLiteral("Cái"));
    EXPECT_TRUE(in(d, "src-cost")->text().isEmpty());
    EXPECT_EQ(in(d, "src-cost")->placeholderText(), QStringLiteral("VD: 1500000"));
    auto* note = in<QPlainTextEdit>(d, "src-note");
    // The note Sales wrote must not slip into the answer's own note. It is shown apart in
    // "src-sales-note", and the input stays empty with only its placeholder.
    EXPECT_TRUE(note->toPlainText().isEmpty());
    EXPECT_EQ(note->placeholderText(), QString::fromUtf8(kStandaloneNotePlaceholder));
    EXPECT_TRUE(visible_in(d, "src-sales-note"));
    // A pending request opens as a priced answer. Only a request already marked as having no
    // source opens in that state, as request 7 shows at the end of this test.
    EXPECT_EQ(d->state().response_status, SourcingStatus::Priced);
    EXPECT_TRUE(d->state().price_history.empty());
    d->close();

    click("src-filter-all");
    ASSERT_TRUE(wait_until([&] { return shown("src-respond-7"); }));
    SourcingResponseDialog* answered = respond(2);
    ASSERT_NE(answered, nullptr);
    // Stored amounts are shown with dots between the thousands. These texts have to be readable by
    // the same fields again, since saving without a change sends them back.
    EXPECT_EQ(in(answered, "src-cost")->text(), QStringLiteral("800.000"));
    EXPECT_EQ(in(answered, "src-suggested")->text(), QStringLiteral("1.000.000"));
    EXPECT_EQ(in(answered, "src-unit")->text(), QStringLiteral("Cái"));
    EXPECT_EQ(answered->state().vendor_quotes.size(), 1u);
    answered->close();
    SourcingResponseDialog* none = respond(7);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->state().response_status, SourcingStatus::NoSource);
    // The secret layer is hidden from the first drawing and not only after pressing the chip, so
    // the dialog derives its layout from the stored status.
    EXPECT_FALSE(visible_in(none, "src-layer-secret"));
    none->close();
}

// Hủy over a typed answer asks before the answer is lost; nothing typed,
// or the user agreeing, closes it; "Tiếp tục nhập" keeps every figure.
TEST_F(ProcurementSourcingDialogTest, HuyAsksBeforeDroppingATypedAnswer) {
    open();
    ASSERT_TRUE(wait_until([&] { return shown("src-respond-5"); }));
    // The question is a top-level window, so it is looked for among the application's windows and
    // not below the answer dialog. The cast gives both return statements the type QWidget*, which
    // the deduced return type of the lambda requires.
    const auto question = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QStringLiteral("discard-typed-dialog")) return w;
        return static_cast<QWidget*>(nullptr);
    };
    struct Case {
        const char* name;
        const char* cost;    // nullptr: nothing typed
        const char* answer;  // the question's button
        bool stays_open;
    };
    const Case cases[] = {
        {"untouched", nullptr, nullptr, false},
        {"a cost typed, keep typing", "1500000", "discard-typed-dialog-cancel", true},
        {"a cost typed, drop it", "1500000", "discard-typed-dialog-confirm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A QPointer turns null by itself if the dialog is deleted after closing. With a plain
        // pointer the visibility check further down could read freed memory.
        QPointer<SourcingResponseDialog> d = respond(5);
        ASSERT_NE(d, nullptr);
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        if (c.cost) in(d, "src-cost")->setText(QString::fromLatin1(c.cost));
        press(d, "src-dlg-cancel");
        QWidget* ask = question();
        // The question must appear exactly when something was typed: a missing question loses the
        // answer, and one over an untouched dialog is noise.
        EXPECT_EQ(ask != nullptr, c.answer != nullptr);
        if (ask && c.answer) {
            QTest::mouseClick(ask->findChild<QAbstractButton*>(QString::fromLatin1(c.answer)), Qt::LeftButton);
            for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
        }
        EXPECT_EQ(d && d->isVisible(), c.stays_open);
        if (c.stays_open && d) {
            // The typed text is still "1500000", without dots. Keeping the answer means keeping it
            // character for character, not reading it and writing it back formatted.
            EXPECT_EQ(in(d, "src-cost")->text(), QString::fromLatin1(c.cost));
            // The dialog kept open by this case is cancelled once more, this time agreeing to lose
            // the figures. Otherwise the next case would find the old dialog for request 5 and
            // start with its typed cost.
            press(d, "src-dlg-cancel");
            if (QWidget* again = question())
                QTest::mouseClick(again->findChild<QAbstractButton*>(QStringLiteral("discard-typed-dialog-confirm")),
                                  Qt::LeftButton);
            for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
        }
        ASSERT_TRUE(wait_until([&] { return !d || !d->isVisible(); }));
    }
}

TEST_F(ProcurementSourcingDialogTest, PriceHistoryWithACatalogItemShowsThreeAtMost) {
    {
        // Prices are looked up through the catalog item, so request 1 is tied to item 40 and four
        // orders buy that item in four successive months. The costs rise from 100000 to 400000, so
        // each figure identifies its order.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO catalog_items (id, sku, name) VALUES (40, 'VT-1', 'Biến tần 7.5kW');"
            "UPDATE sourcing_requests SET catalog_item_id = 40 WHERE id = 1;"
            "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date) VALUES"
            " (1, 'PO-1', 1, 'Ánh Dương', 'ordered', '2026-01-01'), (2, 'PO-2', 1, 'Ánh Dương', 'ordered', '2026-02-01'),"
            " (3, 'PO-3', 2, 'Hoa Sen', 'ordered', '2026-03-01'), (4, 'PO-4', 2, 'Hoa Sen', 'ordered', '2026-04-01');"
            "INSERT INTO purchase_order_items (po_id, catalog_item_id, item_name, ordered_qty, unit_cost) VALUES"
            " (1, 40, 'Biến tần', 1, 100000), (2, 40, 'Biến tần', 1, 200000), (3, 40, 'Biến tần', 1, 300000),"
            " (4, 40, 'Biến tần', 1, 400000);"));
    }
    open();
    SourcingResponseDialog* d = respond(1);
    ASSERT_NE(d, nullptr);
    // Four orders match but three are kept, newest first: PO-4, PO-3 and PO-2, with PO-1 dropped.
    // The list is waited for, as it need not be filled when the dialog appears.
    ASSERT_TRUE(wait_until([&] { return d->state().price_history.size() == 3; }));
    EXPECT_EQ(d->state().price_history[0].reference, "PO-4");
    ASSERT_TRUE(wait_until([&] { return visible_in(d, "src-hist-use-2"); }));
    EXPECT_EQ(label_in(d, "src-hist-title"), QStringLiteral("Lịch sử giá nhập gần nhất (3 bản ghi)"));
    // The number in the name is the row's position from 0, so 1 is the second newest order, PO-3
    // with 300000. Using it writes the formatted amount into the cost field.
    press(d, "src-hist-use-1");
    EXPECT_EQ(in(d, "src-cost")->text(), QStringLiteral("300.000"));
    d->close();
}

TEST_F(ProcurementSourcingDialogTest, SuppliersQuotesFiguresAndTheTypedNameRule) {
    open();
    SourcingResponseDialog* d = respond(1);
    ASSERT_NE(d, nullptr);
    // The first number counts the suppliers matching the search, the second all of them. The total
    // stays 2 when "hoa sen" narrows the list to one.
    EXPECT_EQ(label_in(d, "src-sup-title"), QStringLiteral("Tìm & chọn Nhà cung cấp (2 / 2):"));
    in(d, "src-sup-search")->setText(QStringLiteral("hoa sen"));
    ASSERT_TRUE(wait_until([&] { return label_in(d, "src-sup-title") == QStringLiteral("Tìm & chọn Nhà cung cấp (1 / 2):"); }));
    press(d, "src-sup-pick-2");
    EXPECT_EQ(d->state().supplier_id, 2);
    EXPECT_EQ(in(d, "src-sup-name")->text(), QStringLiteral("Thiết bị Hoa Sen"));
    // The same name with blanks keeps the pick, another name forgets it.
    in(d, "src-sup-name")->setText(QStringLiteral(" Thiết bị Hoa Sen "));
    EXPECT_EQ(d->state().supplier_id, 2);
    in(d, "src-sup-name")->setText(QStringLiteral("Thiết bị Hoa"));
    // Once the name no longer matches the picked supplier, the id has to go. Kept, it would store
    // the answer under supplier 2 with a different name beside it.
    EXPECT_EQ(d->state().supplier_id, std::nullopt);

    // A quote needs a name and a cost.
    in(d, "src-vq-name")->setText(QStringLiteral("công ty ánh dương"));
    // The name is filled but the cost is empty, so the quote is refused and the list stays as it
    // was. The typed name stays too, which lets the next press succeed after only a cost and a
    // lead time are added.
    press(d, "src-vq-add");
    EXPECT_TRUE(visible_in(d, "src-error"));
    EXPECT_TRUE(wait_until([&] { return in_view(d, "src-error"); })) << "the error is scrolled into view";
    EXPECT_EQ(d->state().error, std::string(kAddQuoteMessage));
    in(d, "src-vq-cost")->setText(QStringLiteral("1.200.000"));
    in(d, "src-vq-lead")->setText(QStringLiteral("5 ngày"));
    press(d, "src-vq-add");
    ASSERT_EQ(d->state().vendor_quotes.size(), 1u);
    EXPECT_EQ(d->state().vendor_quotes[0].supplier_id, 1);  // matched by company name
    EXPECT_TRUE(in(d, "src-vq-name")->text().isEmpty());
    EXPECT_FALSE(d->state().error);
    EXPECT_FALSE(visible_in(d, "src-vq-best-0"));  // one quote: highlighted, no badge
    in(d, "src-vq-name")->setText(QStringLiteral("NCC Lạ"));
    in(d, "src-vq-cost")->setText(QStringLiteral("1150000"));
    in(d, "src-vq-ref")->setText(QStringLiteral("Q-77"));
    press(d, "src-vq-add");
    ASSERT_EQ(d->state().vendor_quotes.size(), 2u);
    // An unknown name is accepted as typed and stored without an id. It is not tied to the nearest
    // supplier and not refused.
    EXPECT_EQ(d->state().vendor_quotes[1].supplier_id, std::nullopt);
    // The badge goes to the lower of the two costs, 1.150.000 against 1.200.000, so to position 1.
    // It is drawn only from the second quote on, when there is something to compare.
    ASSERT_TRUE(wait_until([&] { return visible_in(d, "src-vq-best-1"); }));
    EXPECT_FALSE(visible_in(d, "src-vq-best-0"));
    // Picking a quote fills the supplier, the cost, the lead time and the reference.
    press(d, "src-vq-pick-1");
    EXPECT_EQ(in(d, "src-sup-name")->text(), QStringLiteral("NCC Lạ"));
    EXPECT_EQ(in(d, "src-cost")->text(), QStringLiteral("1.150.000"));
    EXPECT_EQ(in(d, "src-vendor-ref")->text(), QStringLiteral("Q-77"));
    // Going back to the first quote also brings back supplier id 1, which the name "NCC Lạ" had
    // cleared. Picking replaces all the supplier fields together, so no value of the previous pick
    // is left beside the new one.
    press(d, "src-vq-pick-0");
    EXPECT_EQ(d->state().supplier_id, 1);
    EXPECT_EQ(in(d, "src-lead")->text(), QStringLiteral("5 ngày"));
    press(d, "src-vq-del-1");
    EXPECT_EQ(d->state().vendor_quotes.size(), 1u);

    // Figures follow the inputs.
    in(d, "src-cost")->setText(QStringLiteral("1000000"));
    in(d, "src-suggested")->setText(QStringLiteral("1250000"));
    in(d, "src-floor")->setText(QStringLiteral("900000"));
    // Profit is 1.250.000 - 1.000.000 = 250.000. The percentage is taken of the selling price, 250
    // / 1250 = 20%, and not of the cost, which would give 25%.
    ASSERT_TRUE(wait_until([&] { return label_in(d, "src-profit") == QStringLiteral("Lãi gộp dự kiến: 250.000 đ (20,0%)"); }));
    EXPECT_TRUE(visible_in(d, "src-floor-warning"));
    // A preset is a markup on the cost, so 25% on 1.000.000 gives the same 1.250.000 that was
    // typed. The dots show that the preset wrote the field: the typed text had none.
    press(d, "src-mk-preset-25");
    EXPECT_EQ(in(d, "src-suggested")->text(), QStringLiteral("1.250.000"));
    in(d, "src-cost")->setText(QStringLiteral("1234567"));
    // 1.234.567 plus 20% is 1.481.480, rounded to the thousand as 1.481.000. An odd cost is used
    // so that the rounding becomes visible.
    press(d, "src-mk-preset-20");
    EXPECT_EQ(in(d, "src-suggested")->text(), QStringLiteral("1.481.000"));
    screenshot("sourcing-dialog.png", d);

    // No source hides the secret layer and needs a note.
    press(d, "src-st-nosource");
    EXPECT_FALSE(visible_in(d, "src-layer-secret"));
    EXPECT_FALSE(visible_in(d, "src-update-catalog"));
    press(d, "src-dlg-ok");
    EXPECT_EQ(d->state().error, std::string(kNoSourceNoteMessage));
    // The missing note is found before the save begins, so the dialog must not be left in its
    // saving state, from which the user could not correct the answer.
    EXPECT_FALSE(d->state().saving);
    d->close();
}

TEST_F(ProcurementSourcingDialogTest, SaveFromTheDialogAnswersTheQuotationLine) {
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO quote_items (id, quote_id, sku, item_name, unit, quantity) VALUES (90, 12, 'VT-1', "
            "'Biến tần 7.5kW', 'Cái', 2);"
            "UPDATE sourcing_requests SET quote_item_id = 90 WHERE id = 1;"));
    }
    open();
    std::vector<QString> successes, errors;
    // The view reports through these hooks, and replacing them collects the messages as plain
    // text. They are set before the dialog opens, so nothing said during the refused attempts is
    // missed.
    view->hooks.notify_success = [&](const QString& t) { successes.push_back(t); };
    view->hooks.notify_error = [&](const QString& t) { errors.push_back(t); };
    SourcingResponseDialog* d = respond(1);
    ASSERT_NE(d, nullptr);
    // Day and month without a year is not a full date. The error must be about the validity even
    // though the cost is still empty, which fixes the order of the checks.
    in(d, "src-valid-until")->setText(QStringLiteral("31-12"));
    press(d, "src-dlg-ok");
    EXPECT_EQ(d->state().error, std::string(kValidityDateMessage));
    // The refused date takes the focus, its text selected: what is typed next replaces it.
    EXPECT_TRUE(wait_until([&] { return d->focusWidget() == in(d, "src-valid-until"); }))
        << "the focus is on " << (d->focusWidget() ? d->focusWidget()->objectName().toStdString() : "nothing");
    EXPECT_EQ(in(d, "src-valid-until")->selectedText(), QStringLiteral("31-12"));
    in(d, "src-valid-until")->setText(QStringLiteral("31/12/2026"));
    in(d, "src-cost")->setText(QStringLiteral("400000"));
    in(d, "src-suggested")->setText(QStringLiteral("450000"));
    in(d, "src-floor")->setText(QStringLiteral("500000"));
    press(d, "src-dlg-ok");
    EXPECT_EQ(d->state().error, std::string(kBelowFloorMessage));
    // A price that does not read is refused by its field, never saved as no price.
    for (const auto& [id, typed, start] :
         {std::tuple{"src-floor", "10 ngày", "Giá sàn không hợp lệ"},
          std::tuple{"src-cost", "mười triệu", "Giá vốn đầu vào không hợp lệ"},
          std::tuple{"src-suggested", "-600000", "Giá bán đề xuất không được âm."}}) {
        // One field at a time is spoiled and then restored. The suggested 450000 is still below
        // the floor of 500000 throughout, yet the error names the unreadable field, so reading the
        // figures comes before comparing them.
        const QString kept = in(d, id)->text();
        in(d, id)->setText(QString::fromUtf8(typed));
        press(d, "src-dlg-ok");
        ASSERT_TRUE(d->state().error.has_value()) << id;
        EXPECT_TRUE(d->state().error->starts_with(start)) << *d->state().error;
        EXPECT_TRUE(successes.empty());
        in(d, id)->setText(kept);
    }
    // Now above the floor of 500000 and the cost of 400000, so no rule is left to stop the save.
    in(d, "src-suggested")->setText(QStringLiteral("600000"));
    in(d, "src-unit")->setText(QStringLiteral("Bộ"));
    in(d, "src-lead")->setText(QStringLiteral("Sẵn kho"));
    press(d, "src-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return !successes.empty(); }));
    EXPECT_EQ(successes[0], QStringLiteral("Đã trả giá 2 lớp cho \"Biến tần 7.5kW\" và đồng bộ về Báo giá."));
    EXPECT_TRUE(errors.empty());
    // Answered, the line leaves the pending list.
    ASSERT_TRUE(wait_until([&] { return view->loaded && !shown("src-row-1") && shown("src-row-4"); }));
    auto db = db::lock_database(database);
    // Reads the request together with the quotation line it answers, because one save has to write
    // both. If the link were lost, the join would return no row and the step below would fail.
    auto st = db->connection().prepare(
        "SELECT r.status, r.unit, r.price_valid_until, q.unit_price, q.unit FROM sourcing_requests r "
        "JOIN quote_items q ON q.id = r.quote_item_id WHERE r.id = 1");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->step().value_or(false));
    EXPECT_EQ(st->text_or(0), "priced");
    EXPECT_EQ(st->text_or(1), "Bộ");
    // Typed as 31/12/2026 and stored as year-month-day, the form the seeded dates have as well.
    EXPECT_EQ(st->text_or(2), "2026-12-31");
    // The quotation line receives the suggested selling price of 600000, not the cost of 400000
    // and not the floor of 500000.
    EXPECT_EQ(st->i64_or(3, 0), 600000);
    EXPECT_EQ(st->text_or(4), "Bộ");
}

TEST_F(ProcurementSourcingDialogTest, BatchAnswerBodyTakesTheRoomOfItsDialog) {
    open();
    click("src-filter-all");
    ASSERT_TRUE(wait_until([&] { return shown("src-row-2") && shown("src-batch-respond-q-12"); }));
    click("src-batch-respond-q-12");
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] {
        for (auto* w : window->findChildren<QDialog*>(QStringLiteral("bsrc-dlg")))
            if (w->isVisible()) d = w;
        return d != nullptr;
    }));
    // As opened, taller, then maximised: the body grows with the dialog each time.
    for (const int height : {0, 1000, -1}) {
        // A height of 0 leaves the dialog as it opened and -1 maximises it. The width is kept
        // while growing, so any change in the body comes from the height alone.
        if (height > 0) d->resize(d->width(), height);
        if (height < 0) d->showMaximized();
        QTest::qWait(50);
        std::vector<std::string> faults;
        // Appends a text for each fault found and leaves the list empty when the body fills its
        // room. The texts are joined below so that a failure names them all at once.
        zarem::test::scroll_body_room_faults(*d, faults);
        std::string all;
        for (const auto& f : faults) all += f + "\n";
        EXPECT_TRUE(faults.empty()) << height << ": " << all;
    }
    d->reject();
}

// A "no source" answer is drawn in the danger look the theme gives, in the
// single and the batch answer alike: asked for under a name the theme does
// not draw, the chosen chip looked like the one not chosen.
TEST_F(ProcurementSourcingDialogTest, ANoSourceAnswerIsDrawnInALookTheThemeDraws) {
    open();
    const QString sheet = theme_style_sheet(current_theme());
    struct Case {
        const char* name;
        // The two dialogs are reached by different clicks, so each case brings its own way to open
        // one. A failure inside is passed on as null, because an ASSERT cannot be used in a
        // function that returns a value.
        std::function<QDialog*()> open_dialog;
        const char* chip;
    };
    const Case cases[] = {
        {"two-layer answer", [&]() -> QDialog* { return respond(1); }, "src-st-nosource"},
        {"batch answer",
         [&]() -> QDialog* {
             click("src-filter-all");
             if (!wait_until([&] { return shown("src-batch-respond-q-12"); })) return nullptr;
             click("src-batch-respond-q-12");
             QDialog* found = nullptr;
             wait_until([&] {
                 for (auto* w : window->findChildren<QDialog*>(QStringLiteral("bsrc-dlg")))
                     if (w->isVisible()) found = w;
                 return found != nullptr;
             });
             return found;
         },
         "bsrc-ns-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog* d = c.open_dialog();
        ASSERT_NE(d, nullptr);
        press(d, c.chip);
        QAbstractButton* chip = nullptr;
        // "outline" is the look of a chip not chosen, so the wait ends once the chosen look has
        // been applied. The chip is fetched again in each round because pressing it may draw a new
        // one.
        ASSERT_TRUE(wait_until([&] {
            chip = button_in(d, c.chip);
            return chip && chip->property("variant").toString() != QStringLiteral("outline");
        }));
        const QString variant = chip->property("variant").toString();
        // A variant without a rule in the style sheet causes no error in Qt and simply leaves the
        // button in its default look. Searching the sheet for the selector is what brings such a
        // name to light.
        EXPECT_TRUE(sheet.contains(QStringLiteral("QPushButton[variant=\"%1\"]").arg(variant)))
            << c.name << ": the chosen chip asks for \"" << variant.toStdString() << "\", which the theme does not draw";
        d->close();
        QTest::qWait(20);
    }
}

// Back from "Không có nguồn cung" to a priced answer with the body scrolled
// down: the layers come back under the view as it was. The body's kept
// height was let go before the layers were shown, and a layout run between
// the two (under load it often is) shrank the body under the view, which
// went back to its top: the chips and the note dropped 94 px under the
// pointer that had just pressed them.
TEST_F(ProcurementSourcingDialogTest, BackToAPricedAnswerWithTheBodyScrolledMovesNothing) {
    open();
    SourcingResponseDialog* d = respond(1);
    ASSERT_NE(d, nullptr);
    auto* body = d->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
    ASSERT_NE(body, nullptr);
    QTest::qWait(50);
    // The body must really be able to scroll. If everything fitted, the position would be 0 before
    // and after and the test would prove nothing.
    ASSERT_GT(body->verticalScrollBar()->maximum(), 40);
    body->verticalScrollBar()->setValue(std::min(body->verticalScrollBar()->maximum(), 94));
    const int scrolled = body->verticalScrollBar()->value();
    press(d, "src-st-nosource");
    QTest::qWait(50);
    ASSERT_FALSE(visible_in(d, "src-layer-secret"));
    // Gives a widget's rectangle on the screen, which is where the pointer is, so a shift of the
    // body or of the whole dialog would both be noticed. For an unknown name the rectangle is
    // invalid, and that is checked before the comparison.
    const auto at = [&](const char* id) {
        QAbstractButton* b = button_in(d, id);
        QWidget* w = b ? static_cast<QWidget*>(b) : d->findChild<QWidget*>(QString::fromLatin1(id));
        return w ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect();
    };
    const QRect chip = at("src-st-priced");
    const QRect note = at("src-note");
    ASSERT_TRUE(chip.isValid() && note.isValid());
    // Hiding the layers shortens the content, and the view must not have moved for that either.
    // Otherwise the comparison after the way back would start from a position already changed.
    ASSERT_EQ(body->verticalScrollBar()->value(), scrolled);
    // The press, then whatever layout is pending before anything else runs.
    QTest::mouseClick(button_in(d, "src-st-priced"), Qt::LeftButton);
    // Delivers only the pending layout requests, for all objects, ahead of timers and other
    // events. This forces the layout run that would otherwise fall between the two steps only
    // under load. Three rounds are made because one layout can ask for another.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QTest::qWait(50);
    ASSERT_TRUE(visible_in(d, "src-layer-secret"));
    EXPECT_EQ(body->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(at("src-st-priced"), chip);
    EXPECT_EQ(at("src-note"), note);
    d->close();
}

TEST_F(ProcurementSourcingDialogTest, BatchAnswerOfAQuotationGroup) {
    open();
    click("src-filter-all");
    ASSERT_TRUE(wait_until([&] { return shown("src-row-2") && shown("src-batch-respond-q-12"); }));
    click("src-batch-respond-q-12");
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] {
        for (auto* w : window->findChildren<QDialog*>(QStringLiteral("bsrc-dlg")))
            if (w->isVisible()) d = w;
        return d != nullptr;
    }));
    // Lines in list order (newest first): ready, priced, pending; only the pending one ticked.
    auto* batch = qobject_cast<BatchSourcingResponseDialog*>(d);
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(batch->state().lines.size(), 3u);
    EXPECT_EQ(batch->state().lines[0].request.id, 3);
    EXPECT_EQ(batch->state().lines[2].request.id, 1);
    EXPECT_EQ(batch->state().lines[0].selected, false);
    EXPECT_FALSE(in<QCheckBox>(d, "bsrc-inc-0")->isChecked());
    EXPECT_FALSE(in<QCheckBox>(d, "bsrc-inc-1")->isChecked());
    EXPECT_TRUE(in<QCheckBox>(d, "bsrc-inc-2")->isChecked());
    // The number on the button is that of the ticked lines, not of the group's three. It grows to
    // 2 below when the first line is ticked.
    EXPECT_EQ(button_in(d, "bsrc-ok")->text(), QStringLiteral("Lưu trả giá (1 dòng)"));
    // Request 2 is the only line of the group with a stored supplier, and its name is offered for
    // the whole batch.
    EXPECT_EQ(in(d, "bsrc-sup-name")->text(), QStringLiteral("Công ty Ánh Dương"));
    EXPECT_EQ(in(d, "bsrc-cost-1")->text(), QStringLiteral("800.000"));
    ASSERT_NE(button_in(d, "bsrc-mk-220"), nullptr);
    EXPECT_FALSE(button_in(d, "bsrc-mk-220")->isEnabled());  // no cost yet
    in(d, "bsrc-cost-2")->setText(QStringLiteral("1234567"));
    ASSERT_TRUE(wait_until([&] { return button_in(d, "bsrc-mk-220") && button_in(d, "bsrc-mk-220")->isEnabled(); }));
    {
        // Clicked with the mouse (it takes the focus) low in the body: the
        // chips are drawn afresh, and the body stays where it is.
        auto* body = d->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
        ASSERT_NE(body, nullptr);
        // Scrolls to the end and then back just as far as the chip needs, so the body stands well
        // away from its top. Only from there can a jump back to the start be noticed.
        body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
        body->ensureWidgetVisible(button_in(d, "bsrc-mk-220"));
        QTest::qWait(20);
        const int scrolled = body->verticalScrollBar()->value();
        QTest::mouseClick(button_in(d, "bsrc-mk-220"), Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_EQ(body->verticalScrollBar()->value(), scrolled) << "the body jumped when the chip was redrawn";
    }
    EXPECT_EQ(in(d, "bsrc-suggested-2")->text(), QStringLiteral("1.481.000"));
    // The chip sets the floor too: 1.234.567 plus 15% is 1.419.752, which rounds up to 1.420.000.
    // So amounts go to the nearest thousand and are not simply cut.
    EXPECT_EQ(in(d, "bsrc-floor-2")->text(), QStringLiteral("1.420.000"));
    in(d, "bsrc-all-mk-suggested")->setText(QStringLiteral("30"));
    in(d, "bsrc-all-mk-floor")->setText(QStringLiteral("40"));
    press(d, "bsrc-all-mk-custom");
    EXPECT_TRUE(wait_until([&] { return visible_in(d, "bsrc-notice"); }));
    EXPECT_EQ(in(d, "bsrc-suggested-2")->text(), QStringLiteral("1.605.000"));
    // 40% would put the floor at about 1.728.000, above the suggested price of 1.605.000 (30%,
    // from 1.604.937). The floor is held down to the suggested price, so that a sale at the
    // suggestion never falls below it.
    EXPECT_EQ(in(d, "bsrc-floor-2")->text(), QStringLiteral("1.605.000"));
    screenshot("sourcing-batch-dialog.png", d);

    // A ticked line without price is refused, as no source it passes.
    in<QCheckBox>(d, "bsrc-inc-0")->setChecked(true);
    press(d, "bsrc-ok");
    EXPECT_TRUE(visible_in(d, "bsrc-error"));
    EXPECT_TRUE(wait_until([&] { return in_view(d, "bsrc-error"); })) << "the error is scrolled into view";
    // The line's cost takes the focus: what is typed next is its price.
    EXPECT_TRUE(wait_until([&] { return d->focusWidget() == in(d, "bsrc-cost-0"); }))
        << "the focus is on " << (d->focusWidget() ? d->focusWidget()->objectName().toStdString() : "nothing");
    // The line still has no price, but as "no source" it needs none. It also stays ticked, so the
    // button now counts two lines.
    press(d, "bsrc-ns-0");
    EXPECT_EQ(button_in(d, "bsrc-ns-0")->text(), QStringLiteral("Không nguồn"));
    EXPECT_EQ(button_in(d, "bsrc-ok")->text(), QStringLiteral("Lưu trả giá (2 dòng)"));
    press(d, "bsrc-ok");
    ASSERT_TRUE(wait_until([&] {
        // The toast with a further step appears when the batch has been saved, so it marks the
        // moment from which the database can be read.
        for (auto* b : window->findChildren<QAbstractButton*>())
            if (b->objectName().startsWith(QStringLiteral("toast-next-step")) && b->isVisible()) return true;
        return false;
    }));
    auto db = db::lock_database(database);
    // The inner query sorts by id, so the joined text reads request 1 first and request 3 second.
    // Request 2 was not ticked and is left out here.
    auto st = db->connection().prepare("SELECT group_concat(status, ',') FROM (SELECT status FROM sourcing_requests "
                                       "WHERE id IN (1, 3) ORDER BY id)");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->step().value_or(false));
    EXPECT_EQ(st->text_or(0), "priced,no_source");
}

// "Tính đồng loạt" with a percent its box cannot read applies nothing: the
// refusal names the box beside the button, the box takes the focus with its
// text selected, and every price keeps what it was. Without a cost on the
// ticked lines, the hint stands beside the button, in view.
// The note under the group markup's row (a refusal of its percent, or no
// line with a cost) has its room from the first frame: showing, it pushed
// the supplier, the files and every line down under the pointer.
TEST_F(ProcurementSourcingDialogTest, TheGroupMarkupNoteMovesNothingBelowIt) {
    open();
    click("src-filter-all");
    ASSERT_TRUE(wait_until([&] { return shown("src-batch-respond-q-12"); }));
    struct Case {
        const char* name;
        const char* suggested;  // typed into the group's suggested percent before the press
    };
    // Only the pending line is ticked and it has no cost: a readable percent
    // gives the no-cost note, an unreadable one the refusal.
    const Case cases[] = {{"no line with a cost", "20"}, {"unreadable percent", "abc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click("src-batch-respond-q-12");
        QDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] {
            for (auto* w : window->findChildren<QDialog*>(QStringLiteral("bsrc-dlg")))
                if (w->isVisible()) d = w;
            return d != nullptr;
        }));
        QTest::qWait(50);
        // Maps the object names of the visible buttons and inputs to their place on the screen.
        // The note is a label and so not among them, which leaves exactly the controls that its
        // appearance could push away.
        const auto places = [&] {
            std::map<QString, QRect> out;
            for (QWidget* w : d->findChildren<QWidget*>())
                if (w->isVisible() && !w->objectName().isEmpty() &&
                    (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                     qobject_cast<QPlainTextEdit*>(w)))
                    out[w->objectName()] = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
            return out;
        };
        in(d, "bsrc-all-mk-suggested")->setText(QString::fromUtf8(c.suggested));
        QTest::qWait(20);
        // Taken after the percent has been typed, so the press on the button is the only thing
        // between the two snapshots.
        const auto before = places();
        press(d, "bsrc-all-mk-custom");
        ASSERT_TRUE(wait_until([&] { return visible_in(d, "bsrc-mk-note"); }));
        QTest::qWait(20);
        const auto after = places();
        for (const auto& [name, was] : before) {
            const auto it = after.find(name);
            // A control missing from the second snapshot has been hidden or redrawn and has no
            // place to compare. The test is about things moving, not about things disappearing.
            if (it == after.end()) continue;
            EXPECT_EQ(it->second, was) << c.name << ": " << name.toStdString() << " moved as the note showed";
        }
        d->close();
        QTest::qWait(20);
    }
}

TEST_F(ProcurementSourcingDialogTest, GroupMarkupRefusesWhatItCannotReadAndSaysWhyBesideTheButton) {
    open();
    click("src-filter-all");
    ASSERT_TRUE(wait_until([&] { return shown("src-row-2") && shown("src-batch-respond-q-12"); }));
    click("src-batch-respond-q-12");
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] {
        for (auto* w : window->findChildren<QDialog*>(QStringLiteral("bsrc-dlg")))
            if (w->isVisible()) d = w;
        return d != nullptr;
    }));
    auto* body = d->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
    ASSERT_NE(body, nullptr);
    // Only the pending line is ticked and it has no cost yet.
    press(d, "bsrc-all-mk-custom");
    ASSERT_TRUE(wait_until([&] { return visible_in(d, "bsrc-mk-note"); }));
    // The percent boxes still hold what the dialog opened with, so the only thing missing is a
    // cost. The note has to say that and not complain about a percent.
    EXPECT_EQ(in<QLabel>(d, "bsrc-mk-note")->text(), QString::fromUtf8(kBatchNoCostNotice));
    EXPECT_TRUE(wait_until([&] { return in_view(d, "bsrc-mk-note"); }));
    EXPECT_TRUE(in_view(d, "bsrc-all-mk-custom")) << "the hint sits beside the button it answers";
    {
        // Beside it: right under the button's row, not below the files.
        QWidget* note = in<QLabel>(d, "bsrc-mk-note");
        QWidget* custom = button_in(d, "bsrc-all-mk-custom");
        const QPoint n = note->mapTo(d, QPoint(0, 0));
        const QPoint b = custom->mapTo(d, QPoint(0, 0));
        EXPECT_GE(n.y(), b.y() + custom->height());
        // Allows a gap of less than three button heights below the button. That leaves room for
        // spacing but fails if the note ends up beneath other sections of the dialog.
        EXPECT_LT(n.y() - (b.y() + custom->height()), 3 * custom->height());
        EXPECT_LE(note->height(), 3 * note->fontMetrics().lineSpacing()) << "the hint reads on a line or two";
    }
    screenshot("sourcing-batch-markup-no-cost.png", d);

    // With a cost present the markup could be applied, so from here on any refusal is due to the
    // percent. The two prices are remembered so that each refused press can be checked against
    // them.
    in(d, "bsrc-cost-2")->setText(QStringLiteral("1234567"));
    const QString suggested = in(d, "bsrc-suggested-2")->text();
    const QString floor = in(d, "bsrc-floor-2")->text();
    struct Case {
        const char* box;
        const char* text;
        const char* message_start;
    };
    // Each kind of bad text has a message of its own: not a number, not a whole number, negative,
    // and out of range. The fifteen-digit figure has to land in the last group instead of
    // overflowing or counting as unreadable.
    const Case cases[] = {
        {"bsrc-all-mk-suggested", "abc", "Đề xuất % không hợp lệ"},
        {"bsrc-all-mk-suggested", "4,5", "Đề xuất % phải là số nguyên"},
        {"bsrc-all-mk-suggested", "-5", "Đề xuất % không được âm"},
        {"bsrc-all-mk-suggested", "999999999999999", "Đề xuất % phải từ 0 đến 500%"},
        {"bsrc-all-mk-floor", "abc", "Sàn % không hợp lệ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " [" + c.text + "]");
        // Both boxes get a readable value first and then one of them is spoiled. This clears what
        // the previous case left behind, so the box named in the note can only be the one of this
        // case.
        in(d, "bsrc-all-mk-suggested")->setText(QStringLiteral("20"));
        in(d, "bsrc-all-mk-floor")->setText(QStringLiteral("12"));
        in(d, c.box)->setText(QString::fromUtf8(c.text));
        press(d, "bsrc-all-mk-custom");
        ASSERT_TRUE(wait_until([&] { return visible_in(d, "bsrc-mk-note"); }));
        EXPECT_TRUE(in<QLabel>(d, "bsrc-mk-note")->text().startsWith(QString::fromUtf8(c.message_start)))
            << in<QLabel>(d, "bsrc-mk-note")->text().toStdString();
        // The selection must cover the whole text, so that the next key replaces the refused
        // percent. The text itself is not cleared, as the user should see what was refused.
        EXPECT_TRUE(wait_until([&] {
            return d->focusWidget() == in(d, c.box) && in(d, c.box)->selectedText() == in(d, c.box)->text();
        })) << "the focus is on " << (d->focusWidget() ? d->focusWidget()->objectName().toStdString() : "nothing");
        EXPECT_EQ(in(d, c.box)->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(in(d, "bsrc-suggested-2")->text(), suggested);
        EXPECT_EQ(in(d, "bsrc-floor-2")->text(), floor);
    }
    screenshot("sourcing-batch-markup-refused.png", d);
    // A readable percent applies and the note goes.
    in(d, "bsrc-all-mk-suggested")->setText(QStringLiteral("20"));
    in(d, "bsrc-all-mk-floor")->setText(QStringLiteral("15"));
    press(d, "bsrc-all-mk-custom");
    EXPECT_TRUE(wait_until([&] { return visible_in(d, "bsrc-notice"); }));
    EXPECT_FALSE(visible_in(d, "bsrc-mk-note"));
    EXPECT_EQ(in(d, "bsrc-suggested-2")->text(), QStringLiteral("1.481.000"));
}

// A markup box left holding a text it cannot read stops the save as well:
// the refusal names the box beside it, the box takes the focus with its text
// selected, and nothing is stored; read again, the same lines save.
TEST_F(ProcurementSourcingDialogTest, SaveRefusesWhileAGroupMarkupBoxHoldsWhatItCannotRead) {
    open();
    click("src-filter-all");
    ASSERT_TRUE(wait_until([&] { return shown("src-row-2") && shown("src-batch-respond-q-12"); }));
    click("src-batch-respond-q-12");
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] {
        for (auto* w : window->findChildren<QDialog*>(QStringLiteral("bsrc-dlg")))
            if (w->isVisible()) d = w;
        return d != nullptr;
    }));
    in(d, "bsrc-cost-2")->setText(QStringLiteral("1234567"));
    // Opens and drops its own handle on every call, so the database is not held while the dialog
    // may be saving.
    const auto stored_status = [&] {
        auto db = db::lock_database(database);
        auto st = db->connection().prepare("SELECT status FROM sourcing_requests WHERE id = 1");
        EXPECT_TRUE(st && st->step().value_or(false));
        return st ? st->text_or(0) : std::string();
    };
    const std::string before = stored_status();
    struct Case {
        const char* box;
        const char* text;
        const char* message_start;
    };
    const Case cases[] = {
        {"bsrc-all-mk-suggested", "abc", "Đề xuất % không hợp lệ"},
        {"bsrc-all-mk-suggested", "4,5", "Đề xuất % phải là số nguyên"},
        {"bsrc-all-mk-suggested", "-5", "Đề xuất % không được âm"},
        {"bsrc-all-mk-suggested", "999999999999999", "Đề xuất % phải từ 0 đến 500%"},
        {"bsrc-all-mk-floor", "5tr", "Sàn % không hợp lệ"},
        {"bsrc-all-mk-floor", "501", "Sàn % phải từ 0 đến 500%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " [" + c.text + "]");
        // The line has a cost and could be saved, so only the spoiled box stands in the way.
        // Without that the unchanged status below could have another cause.
        in(d, "bsrc-all-mk-suggested")->setText(QStringLiteral("20"));
        in(d, "bsrc-all-mk-floor")->setText(QStringLiteral("12"));
        in(d, c.box)->setText(QString::fromUtf8(c.text));
        press(d, "bsrc-ok");
        ASSERT_TRUE(wait_until([&] { return visible_in(d, "bsrc-mk-note"); }));
        EXPECT_TRUE(in<QLabel>(d, "bsrc-mk-note")->text().startsWith(QString::fromUtf8(c.message_start)))
            << in<QLabel>(d, "bsrc-mk-note")->text().toStdString();
        EXPECT_TRUE(wait_until([&] {
            return d->focusWidget() == in(d, c.box) && in(d, c.box)->selectedText() == in(d, c.box)->text();
        })) << "the focus is on " << (d->focusWidget() ? d->focusWidget()->objectName().toStdString() : "nothing");
        // Pressing save may happen with the body scrolled elsewhere, so both the note and the box
        // it speaks of have to be brought into view together.
        EXPECT_TRUE(wait_until([&] { return in_view(d, "bsrc-mk-note") && in_view(d, c.box); }));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(stored_status(), before);
    }
    // Typing in the box again takes the refusal away.
    in(d, "bsrc-all-mk-floor")->setText(QStringLiteral("12"));
    EXPECT_TRUE(wait_until([&] { return !visible_in(d, "bsrc-mk-note"); }));
    // An empty percent box is allowed: it means no markup was asked for and does not block the
    // save, unlike a text that cannot be read.
    in(d, "bsrc-all-mk-suggested")->setText(QString());
    press(d, "bsrc-ok");
    ASSERT_TRUE(wait_until([&] { return stored_status() == "priced"; }));
}

TEST_F(ProcurementSourcingDialogTest, PastedAndImportedSupplierPrices) {
    open();
    click("src-filter-all");
    ASSERT_TRUE(wait_until([&] { return shown("src-row-2") && shown("src-batch-respond-q-12"); }));
    click("src-batch-respond-q-12");
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] {
        for (auto* w : window->findChildren<QDialog*>(QStringLiteral("bsrc-dlg")))
            if (w->isVisible()) d = w;
        return d != nullptr;
    }));
    press(d, "bsrc-toggle-paste");
    ASSERT_TRUE(visible_in(d, "bsrc-paste"));
    // Only blanks and a line break, so the field is not empty but holds no row. This must be
    // answered with an error rather than taken as a list without matches.
    in<QPlainTextEdit>(d, "bsrc-paste")->setPlainText(QStringLiteral("  \n  "));
    press(d, "bsrc-apply-paste");
    EXPECT_TRUE(visible_in(d, "bsrc-error"));
    in<QPlainTextEdit>(d, "bsrc-paste")->setPlainText(
        QStringLiteral("Mã SKU\tĐơn giá NCC\tTiến độ\nVT-2\t950000\t4 ngày"));
    press(d, "bsrc-apply-paste");
    ASSERT_TRUE(wait_until([&] { return visible_in(d, "bsrc-notice"); }));
    // After a successful paste the input is folded away. Following an error it stays open, so that
    // the text can be corrected.
    EXPECT_FALSE(visible_in(d, "bsrc-paste"));
    EXPECT_EQ(in(d, "bsrc-cost-1")->text(), QStringLiteral("950.000"));
    EXPECT_EQ(in(d, "bsrc-lead-1")->text(), QStringLiteral("4 ngày"));
    EXPECT_EQ(in(d, "bsrc-suggested-1")->text(), QStringLiteral("1.000.000"));  // prices are not touched
    // This answered line opened unticked. Filling a price ticks it, as otherwise the new cost
    // would be on screen and yet left out of the save.
    EXPECT_TRUE(in<QCheckBox>(d, "bsrc-inc-1")->isChecked());

    // A workbook of two sheets: the one with more matches is taken.
    const fs::path reply = dir.root() / "bao-gia-ncc.xlsx";
    // Rows and columns count from 0, so row 0 is the header. Sheet "Cu" matches one line of the
    // group and "Moi" two; both price VT-3, with 11000 and 22000, so the cost that arrives tells
    // which sheet was used.
    lxw_workbook* wb = workbook_new(reply.string().c_str());
    lxw_worksheet* one = workbook_add_worksheet(wb, "Cu");
    worksheet_write_string(one, 0, 0, "Mã SKU", nullptr);
    worksheet_write_string(one, 0, 1, "Đơn giá NCC", nullptr);
    worksheet_write_string(one, 1, 0, "VT-3", nullptr);
    worksheet_write_number(one, 1, 1, 11000, nullptr);
    lxw_worksheet* two = workbook_add_worksheet(wb, "Moi");
    worksheet_write_string(two, 0, 0, "Mã SKU", nullptr);
    worksheet_write_string(two, 0, 1, "Đơn giá NCC", nullptr);
    worksheet_write_string(two, 1, 0, "VT-3", nullptr);
    worksheet_write_number(two, 1, 1, 22000, nullptr);
    worksheet_write_string(two, 2, 0, "VT-1", nullptr);
    worksheet_write_number(two, 2, 1, 33000, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    // The base class cancels every open dialog, so this one returns a set file. `file` can be
    // changed between two imports without registering the chooser again.
    struct OpenChooser : FakeChooser {
        fs::path file;
        std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return file; }
    };
    auto opener = std::make_shared<OpenChooser>();
    opener->file = reply;
    set_file_chooser(opener);
    press(d, "bsrc-import-file");
    // The prices and the ticks land in one redraw that may still be under
    // way on a busy machine: wait for the whole of it.
    ASSERT_TRUE(wait_until([&] {
        return in(d, "bsrc-cost-0")->text() == QStringLiteral("22.000") && in<QCheckBox>(d, "bsrc-inc-0")->isChecked();
    }));
    EXPECT_EQ(in(d, "bsrc-cost-2")->text(), QStringLiteral("33.000"));
    EXPECT_TRUE(in<QCheckBox>(d, "bsrc-inc-0")->isChecked());
    // An old-format workbook is refused by the reader.
    const fs::path old = dir.root() / "cu.xls";
    { std::ofstream(old) << "not a workbook"; }
    opener->file = old;
    press(d, "bsrc-import-file");
    ASSERT_TRUE(wait_until([&] {
        for (auto* w : d->findChildren<QLabel*>())
            if (w->isVisible() && w->text().startsWith(QStringLiteral("Không thể đọc file giá NCC: "))) return true;
        return false;
    }));
    // Puts the fixture's chooser back, so that nothing later in the test run reaches the local
    // one.
    set_file_chooser(chooser);
    d->close();
}

TEST_F(ProcurementSourcingDialogTest, SupplierPricesTheMoneyReaderRefusesFillNothingAndAreNamed) {
    open();
    click("src-filter-all");
    ASSERT_TRUE(wait_until([&] { return shown("src-row-2") && shown("src-batch-respond-q-12"); }));
    click("src-batch-respond-q-12");
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] {
        for (auto* w : window->findChildren<QDialog*>(QStringLiteral("bsrc-dlg")))
            if (w->isVisible()) d = w;
        return d != nullptr;
    }));
    // The outcome may be a label itself or a box containing one, so both are handled, and in a box
    // the first label is read. Without a visible match the text is empty and the failure message
    // prints that.
    auto shown_text = [&](const char* id) {
        for (auto* w : d->findChildren<QWidget*>(QString::fromLatin1(id))) {
            if (!w->isVisible()) continue;
            if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
            for (auto* l : w->findChildren<QLabel*>()) return l->text();
        }
        return QString();
    };
    ASSERT_TRUE(wait_until([&] { return in(d, "bsrc-cost-1") != nullptr && in(d, "bsrc-cost-0") != nullptr; }));
    const QString cost_before = in(d, "bsrc-cost-1")->text();
    // "5tr" used to be counted as a line filled ("1/1 dòng") while nothing was set.
    struct Case {
        const char* paste;
        const char* box;        // where the outcome is said
        const char* says;       // part of what it says
        QString cost_1, cost_0;  // the two lines' cost boxes afterwards
        const char* also = "";   // a further part of it
    };
    const Case cases[] = {
        // A line code of no request used to fall back to its SKU and fill
        // VT-2 with its 100.000, while the repeat of SR#2 was refused as a
        // repeat of that row.
        {"Mã dòng\tMã SKU\tĐơn giá NCC\tTiến độ giao hàng\nSR#2\tVT-2\t5tr\t\nSR#99\tVT-2\t100.000\t3 ngày\n"
         "SR#2\tVT-2\t-5\t",
         "bsrc-error", "Chưa nạp được giá NCC cho dòng nào (0/3): 3 dòng không nạp được.\nDòng 2 · Đơn giá NCC \"5tr\"",
         cost_before, in(d, "bsrc-cost-0")->text(),
         "Dòng 3 · Mã dòng \"SR#99\": Mã dòng SR#99 không thuộc yêu cầu nào trong nhóm này"},
        {"Mã SKU\tĐơn giá NCC\nVT-2\t5tr", "bsrc-error",
         "Chưa nạp được giá NCC cho dòng nào (0/3): 1 dòng có Đơn giá NCC không đọc được.\nDòng 2 · Đơn giá NCC \"5tr\"",
         cost_before, in(d, "bsrc-cost-0")->text()},
        {"Mã SKU\tĐơn giá NCC\nVT-2\t1e9\nVT-3\t11.000", "bsrc-notice",
         "Đã khớp & điền giá NCC cho 1/3 dòng.\nBỏ qua 1 dòng có Đơn giá NCC không đọc được", cost_before,
         QStringLiteral("11.000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paste);
        // The button opens and closes the paste input. It is pressed only when the input is
        // closed, since after a refused paste it is still open and a press would hide it.
        if (!visible_in(d, "bsrc-paste")) press(d, "bsrc-toggle-paste");
        in<QPlainTextEdit>(d, "bsrc-paste")->setPlainText(QString::fromUtf8(c.paste));
        press(d, "bsrc-apply-paste");
        // Waits for the text and not merely for the box, because the error box of the previous
        // case may still be visible.
        ASSERT_TRUE(wait_until([&] { return shown_text(c.box).contains(QString::fromUtf8(c.says)); }))
            << shown_text("bsrc-error").toStdString() << shown_text("bsrc-notice").toStdString();
        EXPECT_TRUE(shown_text(c.box).contains(QString::fromUtf8(c.also))) << shown_text(c.box).toStdString();
        EXPECT_EQ(in(d, "bsrc-cost-1")->text(), c.cost_1);
        EXPECT_EQ(in(d, "bsrc-cost-0")->text(), c.cost_0);
    }

    // The same from a workbook: not "Đã nạp giá NCC cho 1/1 dòng" but the row named.
    const fs::path reply = dir.root() / "gia-5tr.xlsx";
    lxw_workbook* wb = workbook_new(reply.string().c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(wb, "Gia");
    worksheet_write_string(sheet, 0, 0, "Mã SKU", nullptr);
    worksheet_write_string(sheet, 0, 1, "Đơn giá NCC", nullptr);
    worksheet_write_string(sheet, 1, 0, "VT-2", nullptr);
    // Written as a text cell, since a number cell could not hold "5tr". The import must apply the
    // same reading rules as the paste.
    worksheet_write_string(sheet, 1, 1, "5tr", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    struct OpenChooser : FakeChooser {
        fs::path file;
        std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return file; }
    };
    auto opener = std::make_shared<OpenChooser>();
    opener->file = reply;
    set_file_chooser(opener);
    press(d, "bsrc-import-file");
    ASSERT_TRUE(wait_until([&] {
        return shown_text("bsrc-error").contains(QString::fromUtf8("Dòng 2 · Đơn giá NCC \"5tr\""));
    })) << shown_text("bsrc-error").toStdString();
    EXPECT_FALSE(shown_text("bsrc-notice").contains(QStringLiteral("Đã nạp giá NCC")));
    EXPECT_EQ(in(d, "bsrc-cost-1")->text(), cost_before);
    set_file_chooser(chooser);
    d->close();
}

TEST_F(ProcurementSourcingDialogTest, PricesByPositionPastTheLastLineAndAnOversizedReplyFillNothing) {
    open();
    click("src-filter-all");
    ASSERT_TRUE(wait_until([&] { return shown("src-batch-respond-q-12"); }));
    click("src-batch-respond-q-12");
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] {
        for (auto* w : window->findChildren<QDialog*>(QStringLiteral("bsrc-dlg")))
            if (w->isVisible()) d = w;
        return d != nullptr;
    }));
    // Prices by position only: a list longer than the group would run past
    // its last line, so it fills nothing rather than shift prices.
    press(d, "bsrc-toggle-paste");
    // Five prices without header or code can only be matched by position, and the group has three
    // lines. Since it is unclear which of them belong here, not even the first three are used.
    in<QPlainTextEdit>(d, "bsrc-paste")->setPlainText(QStringLiteral("11000\n22000\n33000\n44000\n55000"));
    press(d, "bsrc-apply-paste");
    ASSERT_TRUE(wait_until([&] { return visible_in(d, "bsrc-error"); }));
    EXPECT_TRUE(wait_until([&] {
        for (auto* l : d->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == QString::fromUtf8(kPasteNoMatchMessage)) return true;
        return false;
    }));
    EXPECT_EQ(in(d, "bsrc-cost-3"), nullptr);
    const QString cost_before = in(d, "bsrc-cost-0")->text();

    // A reply above the import readers' size cap is refused by its size.
    const fs::path huge = dir.root() / "bang-gia-ncc.csv";
    { std::ofstream(huge) << "Mã SKU,Đơn giá NCC\nVT-1,99000\n"; }
    std::error_code ec;
    // The form with an error code does not throw. Where the file cannot be stretched, the test is
    // skipped, since that says nothing about the import.
    fs::resize_file(huge, 40ull * 1024 * 1024, ec);
    if (ec) GTEST_SKIP() << "no sparse files here: " << ec.message();
    struct OpenChooser : FakeChooser {
        fs::path file;
        std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return file; }
    };
    auto opener = std::make_shared<OpenChooser>();
    opener->file = huge;
    set_file_chooser(opener);
    press(d, "bsrc-import-file");
    ASSERT_TRUE(wait_until([&] {
        for (auto* w : d->findChildren<QLabel*>())
            if (w->isVisible() && w->text() == QStringLiteral("Không thể đọc file giá NCC: Tệp CSV quá lớn (vượt giới "
                                                              "hạn 32 MB)."))
                return true;
        return false;
    }));
    EXPECT_EQ(in(d, "bsrc-cost-0")->text(), cost_before) << "nothing of it was applied";
    set_file_chooser(chooser);
    d->close();
}

TEST_F(ProcurementSourcingDialogTest, StandaloneGroupSaveEndsWithAPlainToast) {
    open();
    click("src-filter-all");
    QAbstractButton* batch = nullptr;
    ASSERT_TRUE(wait_until([&] {
        // The id in the name is that of a request, so the button is found by its prefix. The loop
        // keeps the last visible match; which standalone group it is does not matter, as the
        // checks below count what was filled.
        for (auto* b : window->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->objectName().startsWith(QStringLiteral("src-batch-respond-s-"))) batch = b;
        return batch != nullptr;
    }));
    QTest::mouseClick(batch, Qt::LeftButton);
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] {
        for (auto* w : window->findChildren<QDialog*>(QStringLiteral("bsrc-dlg")))
            if (w->isVisible()) d = w;
        return d != nullptr;
    }));
    std::size_t filled = 0;
    // There are three seeded standalone requests, so no group can have more than three lines. A
    // missing tick means the group is shorter, and a line not ticked gets no price, because it is
    // not saved.
    for (int i = 0; i < 3; ++i) {
        auto* tick = in<QCheckBox>(d, fmt::format("bsrc-inc-{}", i).c_str());
        if (!tick || !tick->isChecked()) continue;
        in(d, fmt::format("bsrc-cost-{}", i).c_str())->setText(QStringLiteral("500000"));
        ++filled;
    }
    ASSERT_GT(filled, 0u);
    press(d, "bsrc-ok");
    const QString want =
        QString::fromStdString(fmt::format("Đã trả giá đồng loạt {} dòng cho Hỏi giá sản phẩm mới (Độc lập).", filled));
    ASSERT_TRUE(wait_until([&] {
        for (auto* l : window->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == want) return true;
        return false;
    })) << want.toStdString();
    // Checked after the toast has appeared, since before that the button would be missing anyway.
    for (auto* b : window->findChildren<QAbstractButton*>())
        EXPECT_FALSE(b->isVisible() && b->objectName().startsWith(QStringLiteral("toast-next-step")))
            << "no \"Mở Báo giá\" for requests without a quotation";
    auto db = db::lock_database(database);
    // No seeded request costs 500000, so this counts only what the batch has just written.
    // Comparing with `filled` catches a line left out as well as one priced without being ticked.
    auto priced = db->connection().query_i64(
        "SELECT COUNT(*) FROM sourcing_requests WHERE quote_id IS NULL AND status = 'priced' AND cost_price = 500000");
    ASSERT_TRUE(priced);
    EXPECT_EQ(priced->value_or(-1), static_cast<std::int64_t>(filled));
}

TEST_F(ProcurementSourcingDialogTest, BatchTemplateListsEveryLineForTheCommonSupplier) {
    open();
    click("src-filter-all");
    ASSERT_TRUE(wait_until([&] { return shown("src-row-2") && shown("src-batch-respond-q-12"); }));
    click("src-batch-respond-q-12");
    QDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] {
        for (auto* w : window->findChildren<QDialog*>(QStringLiteral("bsrc-dlg")))
            if (w->isVisible()) d = w;
        return d != nullptr;
    }));
    // Blanks around the name are typed on purpose. The name has to reach the template, where the
    // check at the end looks for it.
    in(d, "bsrc-sup-name")->setText(QStringLiteral("  Thiết bị Hoa Sen "));
    // Cancelled: nothing said.
    chooser->answer.reset();
    press(d, "bsrc-export-template");
    // Waits for the request to be recorded, so the chooser's answer is not changed while the
    // cancelled export is still asking for it.
    ASSERT_TRUE(wait_until([&] { return chooser->requests.size() == 1; }));
    EXPECT_EQ(chooser->requests[0].title, QStringLiteral("Lưu biểu mẫu hỏi giá NCC (.xlsx)"));
    EXPECT_EQ(chooser->requests[0].suggested_name, QStringLiteral("RFQ-NCC-BG--12.xlsx"));
    // Another extension is kept as chosen.
    const fs::path out = dir.root() / "mau-gia.xls.xlsx";
    chooser->answer = out;
    press(d, "bsrc-export-template");
    ASSERT_TRUE(wait_until([&] {
        for (auto* l : window->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Đã tải mẫu hỏi giá NCC (3 dòng, đã ẩn PII khách hàng).")) return true;
        return false;
    }));
    // Reads exactly the chosen path. The name already ends in ".xlsx", so a second extension added
    // to it would leave no file here and the reading would fail.
    auto tables = read_import_table_file(out);
    ASSERT_TRUE(tables) << tables.error().message;
    std::string all;
    for (const auto& t : *tables)
        for (const auto& row : t.rows)
            for (const auto& cell : row) all += cell + "|";
    // Only request 1 is ticked in the dialog, but the supplier is asked about all three lines. The
    // template follows the group, unlike the save, which follows the ticks.
    for (const char* text : {"Biến tần 7.5kW", "Van điện từ", "Rơ le", "Thiết bị Hoa Sen"})
        EXPECT_NE(all.find(text), std::string::npos) << text;  // unticked lines too
    EXPECT_EQ(all.find("Khách Hàng Bí Mật"), std::string::npos);
    d->close();
}

}  // namespace
}  // namespace zarem::ui::procurement
