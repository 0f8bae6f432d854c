/*
 * Drives the real customers view and checks what a user would see: texts, visible buttons, rows,
 * paging and dialogs. The fixture fills a temporary database, opens the main window with its shell
 * and clicks through the sidebar to the view. Lists load in the background, so a test acts, lets
 * settle() run the event loop until the load is in, and only then reads the view. One test builds
 * the view alone with a loader it can hold back or make fail, and another saves pictures when
 * asked to.
 */
#include "ui/customers/customers_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/theme.h"
#include "ui/customers/customers_table.h"

namespace zarem::ui::customers {
namespace {

// Runs the event loop while it waits, since finished loads and deferred calls reach the widgets
// through it; a plain sleep would hold them up. The condition is evaluated many times, so it must
// have no side effects.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // Asked once more, so a condition that comes true in the last round still counts even though
    // the time is up.
    return done();
}

// Looks for a label first and then for a button. A missing widget gives a text with its id, so the
// comparison fails with a readable message instead of a null pointer crash. Hidden widgets are
// found too; use shown() to test visibility.
QString text_of(QWidget* root, const char* id) {
    if (auto* l = root->findChild<QLabel*>(QString::fromLatin1(id))) return l->text();
    if (auto* b = root->findChild<QAbstractButton*>(QString::fromLatin1(id))) return b->text();
    return QStringLiteral("<missing %1>").arg(QString::fromLatin1(id));
}

// Row i is fully determined by i, and the tests rely on it. Row 1 has tax code "0300000001", phone
// "0901000001", owner Lan, limit 1000, 15 days and the only extra contact. Row 45 has limit 45000
// and 45 % 3 * 15 = 0 days. Odd rows belong to Lan and even ones to Hùng, by name only, without an
// owner id.
void insert_customers(const db::SharedDatabase& shared, int n) {
    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    // One transaction around all rows, so they are committed together and not one by one.
    ASSERT_TRUE((*db)->exec("BEGIN"));
    for (int i = 1; i <= n; ++i) {
        auto done = (*db)->execute(
            "INSERT INTO customers (name, company_name, tax_code, phone, owner_sales_name, credit_limit, "
            "payment_terms_days, extra_contacts) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            fmt::format("Khách {}", i), fmt::format("Công ty {}", i), fmt::format("03{:08}", i),
            fmt::format("0901{:06}", i), std::string(i % 2 ? "Lan" : "Hùng"), std::int64_t{i * 1000}, i % 3 * 15,
            std::string(i == 1 ? R"([{"name":"Kế toán Vy","role_title":"Kế toán","phone":"0909","email":"vy@x.vn"}])"
                               : "[]"));
        ASSERT_TRUE(done) << done.error().message;
    }
    ASSERT_TRUE((*db)->exec("COMMIT"));
}

// The customers view reached from the real shell's sidebar.
class CustomersShellTest : public ::testing::Test {
protected:
    // The rows go in before the window opens, so the first load already finds them. A test calls
    // this once at its start; before that window, shell and view are null.
    void open(int customers) {
        insert_customers(database, customers);
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        // The session is stored before the window and the shell come up, and its mode matches the
        // one given to the database and the window.
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If Qt also deleted it on close, it would be destroyed
        // twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        // click() insists on visible buttons, so the window has to be on screen before the first
        // click.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Opens the sidebar group first, because the customers entry inside it must be visible to
        // be clicked.
        click("nav-group-directory");
        click("nav-customers");
        ASSERT_EQ(shell->content()->currentWidget()->objectName(), QStringLiteral("customers-view"));
        view = qobject_cast<CustomersView*>(shell->content()->currentWidget());
        ASSERT_NE(view, nullptr);
        settle();
    }
    // Returns at once if the view is already loaded and idle, so call it after an action that has
    // started a load or cleared loaded(). The extra round of events lets work queued by the
    // finished load run before the test looks.
    void settle() {
        ASSERT_TRUE(wait_until([&] { return view->loaded() && !view->load_running(); }));
        QCoreApplication::processEvents();
    }
    // Checks presence, visibility and state before the click, so a button that cannot be used
    // fails under its own id and not later as an unexplained wrong result.
    void click(const char* id) {
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // False for a missing widget as well as for a hidden one, including one inside a hidden
    // parent.
    bool shown(const char* id) {
        auto* w = window->findChild<QWidget*>(QString::fromLatin1(id));
        return w && w->isVisible();
    }
    QString current_view() { return shell->content()->currentWidget()->objectName(); }

    // The order of the members matters. They are destroyed from the bottom up, so the window goes
    // before the database it uses, and the database before the folder its file lives in.
    test::TempDataDir dir;
    test::TestClock clock{"2025-03-07 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "customers.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    // Plain pointers into objects that live with the window; the fixture does not delete them.
    app::AppShell* shell = nullptr;
    CustomersView* view = nullptr;
};

// With 45 customers and 20 to a page there are three pages, the last holding 45 - 40 = 5 rows.
TEST_F(CustomersShellTest, PagerSearchChipsAndReset) {
    open(45);
    EXPECT_EQ(view->role(), UserRole::Admin);
    EXPECT_EQ(text_of(view, "customers-subtitle"), QStringLiteral("45 khách hàng doanh nghiệp & công nợ AR"));
    EXPECT_EQ(text_of(view, "customers-filter-summary"), QStringLiteral("Hiển thị 45 hồ sơ"));
    EXPECT_EQ(text_of(view, "customers-range"), QStringLiteral("Hiển thị 1–20 / 45 mục"));
    EXPECT_EQ(text_of(view, "customers-pages"), QStringLiteral("Trang 1/3"));
    EXPECT_EQ(text_of(view, "cust-filter-all"), QStringLiteral("Tất cả (45)"));
    EXPECT_TRUE(shown("cust-filter-overdue"));
    EXPECT_FALSE(shown("cust-filter-mine"));  // Offline: no user id
    // The model holds only the current page, while view->rows() holds the whole filtered result.
    EXPECT_EQ(view->model().rowCount(), 20);
    EXPECT_TRUE(shown("cust-more-0"));
    EXPECT_TRUE(shown("quote-cust-19"));
    EXPECT_TRUE(shown("ar-cust-0"));
    // Row buttons are numbered within the page, 0 to 19, so number 20 must not exist at all, not
    // even hidden.
    EXPECT_EQ(window->findChild<QWidget*>("quote-cust-20"), nullptr);
    EXPECT_EQ(view->model().rows().front().name, "Khách 45");  // newest first
    // Customer 45 has 0 days of payment terms, so the cell shows the amount alone, without a
    // "(…n)" part.
    EXPECT_EQ(view->model().look(0, view->model().column_of("credit_limit")).text, "45.000 đ");

    const std::uint64_t before = view->applied_loads();
    // Page buttons count from 0, so this one opens the third page, rows 41 to 45.
    click("customers-page-2");
    QCoreApplication::processEvents();
    EXPECT_EQ(text_of(view, "customers-range"), QStringLiteral("Hiển thị 41–45 / 45 mục"));
    EXPECT_FALSE(window->findChild<QAbstractButton*>("customers-next")->isEnabled());
    EXPECT_EQ(view->applied_loads(), before);  // paging never reloads
    click("customers-size-20");                // the current size does nothing
    EXPECT_EQ(view->page_index(), 2u);
    // A new size goes back to the first page; 45 rows fit on a page of 50, and page index 2 would
    // no longer exist.
    click("customers-size-50");
    EXPECT_EQ(view->page_index(), 0u);
    EXPECT_EQ(text_of(view, "customers-range"), QStringLiteral("Hiển thị 1–45 / 45 mục"));

    // The overdue chip toggles; the selected chip clicked again returns to all.
    click("cust-filter-overdue");
    settle();
    EXPECT_EQ(view->filter(), CustomerListFilter::Overdue);
    EXPECT_TRUE(shown("customers-no-match"));
    EXPECT_EQ(text_of(view, "customers-no-match-title"),
              QStringLiteral("Không tìm thấy khách hàng phù hợp với bộ lọc hiện tại"));
    click("cust-filter-overdue");
    settle();
    EXPECT_EQ(view->filter(), CustomerListFilter::All);
    click("cust-filter-has-ar");
    settle();
    click("cust-filter-has-ar");
    settle();
    EXPECT_EQ(view->filter(), CustomerListFilter::All);

    // Search through the box: by an extra contact, never by a JSON key.
    QTest::keyClicks(view->search_input(), "ke toan vy");
    // The text arrives key by key, so the box changes ten times. The rows checked next must belong
    // to the full text, not to one of its beginnings.
    settle();
    ASSERT_EQ(view->rows().size(), 1u);
    EXPECT_EQ(view->rows().front().name, "Khách 1");
    EXPECT_EQ(text_of(view, "customers-filter-summary"), QStringLiteral("Đang lọc: 1 / 45"));
    EXPECT_TRUE(shown("cust-clear-search"));
    view->search_input()->setText(QStringLiteral("role_title"));
    settle();
    EXPECT_TRUE(view->rows().empty());
    EXPECT_EQ(text_of(view, "customers-no-match-title"),
              QStringLiteral("Không tìm thấy khách hàng khớp từ khóa \"role_title\""));
    click("empty-clear-cust-search");
    settle();
    EXPECT_EQ(view->search_input()->text(), QString());
    EXPECT_EQ(view->rows().size(), 45u);

    // A reset empties the search box on the next turn and loads once more.
    view->search_input()->setText(QStringLiteral("Khách 4"));
    settle();
    // The reset marks the list as not loaded straight away but leaves the box for later. That is
    // why the next two checks come before any event is processed.
    view->reset_customer_filters();
    EXPECT_FALSE(view->loaded());
    EXPECT_EQ(view->search_input()->text(), QStringLiteral("Khách 4"));
    settle();
    // The list may finish loading before the box is emptied, so the box gets a wait of its own,
    // followed by another settle for the load that may come with it.
    ASSERT_TRUE(wait_until([&] { return view->search_input()->text().isEmpty(); }));
    settle();
    EXPECT_EQ(view->rows().size(), 45u);
    EXPECT_EQ(view->page_size(), 50u);  // the page size stays

    // The shell's customers route with a search text fills the box.
    shell->controller().on_route_event(app::ShellRoute::of(app::ShellRoute::Kind::Customers, "Khách 45"));
    settle();
    EXPECT_EQ(current_view(), QStringLiteral("customers-view"));
    EXPECT_EQ(view->search_input()->text(), QStringLiteral("Khách 45"));
    // Only one name contains "Khách 45", whereas a search such as "Khách 4" would also match 40 to
    // 45.
    EXPECT_EQ(view->rows().size(), 1u);
}

TEST_F(CustomersShellTest, RowActionsReachTheShellAndRolesChangeTheTable) {
    open(3);
    // "+ BG" starts a quotation for the customer in the quote builder.
    click("quote-cust-0");
    // The click leads to another view, so settle() would not help here; the wait is for the shell
    // to show the quotes view.
    ASSERT_TRUE(wait_until([&] { return current_view() == QStringLiteral("quotes-view"); }));
    click("nav-customers");
    settle();
    ASSERT_EQ(current_view(), QStringLiteral("customers-view"));

    // Purchasing: six columns, only "Xem", no receivable chips, no Excel menu.
    view->set_customer_ar_filter(true);
    settle();
    EXPECT_EQ(view->filter(), CustomerListFilter::Overdue);
    // Switched while the overdue filter is on, to show that a filter the new role may not use does
    // not stay behind and empty the table.
    view->apply_customers_user_role(UserRole::Purchasing);
    settle();
    EXPECT_EQ(view->filter(), CustomerListFilter::All);  // falls back
    EXPECT_EQ(view->model().columnCount(), 6);
    EXPECT_TRUE(shown("view-cust-0"));
    EXPECT_FALSE(shown("quote-cust-0"));
    EXPECT_FALSE(shown("cust-filter-has-ar"));
    EXPECT_FALSE(shown("customers-csv-menu"));
    EXPECT_FALSE(shown("add-customer"));
    EXPECT_TRUE(shown("customers-mode-badge"));
    EXPECT_EQ(text_of(view, "customers-subtitle"), QStringLiteral("3 khách hàng · Chế độ chỉ xem (Mua hàng)"));

    // The accountant: "Công nợ" and "Hạn mức"; the detail shows only "Đóng".
    view->apply_customers_user_role(UserRole::Accountant);
    settle();
    EXPECT_EQ(view->model().columnCount(), 8);
    EXPECT_TRUE(shown("ar-cust-0"));
    EXPECT_TRUE(shown("credit-cust-0"));
    EXPECT_TRUE(shown("cust-more-0"));
    EXPECT_FALSE(shown("quote-cust-0"));
    view->open_customer_detail(view->rows().front());
    ASSERT_NE(view->open_dialog(), nullptr);
    EXPECT_EQ(view->open_dialog()->findChild<QWidget*>("cust-det-new-quote"), nullptr);
    EXPECT_NE(view->open_dialog()->findChild<QWidget*>("cust-detail-close"), nullptr);
    QTest::mouseClick(view->open_dialog()->findChild<QAbstractButton*>("cust-detail-close"), Qt::LeftButton);
    // Lets the closing of the dialog finish before the role changes under the view.
    QCoreApplication::processEvents();

    // Sales with an id: "Của tôi" appears; the signed-out key matches nobody.
    view->apply_customers_user_role(UserRole::Sales);
    // The arguments are id, name and e-mail. The inserted customers have no owner id, so they
    // match this user by the name "Lan".
    view->set_customers_session_user("u-1", "Lan", "");
    settle();
    EXPECT_TRUE(shown("cust-filter-mine"));
    EXPECT_EQ(view->count_mine(), 2u);  // Khách 1 and 3 are Lan's by name
    click("cust-filter-mine");
    settle();
    EXPECT_EQ(view->rows().size(), 2u);
    // The name "Lan" is still passed and would match two rows, but the signed-out key takes
    // precedence: the view keeps an empty id and counts nothing as mine.
    view->set_customers_session_user(app::kSignedOutScopeKey, "Lan", "");
    settle();
    EXPECT_EQ(view->filter(), CustomerListFilter::All);  // no user id: the mine filter falls back
    EXPECT_FALSE(shown("cust-filter-mine"));
    EXPECT_EQ(view->count_mine(), 0u);
    EXPECT_TRUE(view->session_user().id.empty());
}

// A reset empties the search box on the next turn; a route's search text
// given in the same turn stays, and the search row sits above the chips.
TEST_F(CustomersShellTest, ARouteAfterAResetKeepsItsTextAndTheSearchRowSitsAboveTheChips) {
    open(5);
    view->search_input()->setText(QStringLiteral("Khách 4"));
    settle();
    view->reset_customer_filters();
    // Called with no event processed in between, so the emptying queued by the reset is still
    // pending when the new text arrives.
    view->show_customers("Khách 2", false, std::nullopt);
    settle();
    // Gives a late emptying of the box time to happen. Without this wait the check below could
    // pass before the text was wiped.
    QTest::qWait(20);
    settle();
    EXPECT_EQ(view->search_input()->text(), QStringLiteral("Khách 2"));
    ASSERT_EQ(view->rows().size(), 1u);
    EXPECT_EQ(view->rows().front().name, "Khách 2");

    // Translates positions into the view's coordinates, so widgets with different parents can be
    // compared. A missing widget gives a null rectangle.
    auto rect_of = [&](const char* id) {
        auto* w = view->findChild<QWidget*>(QString::fromLatin1(id));
        return w ? QRect(w->mapTo(view, QPoint(0, 0)), w->size()) : QRect();
    };
    const QRect search = rect_of("customers-search");
    ASSERT_FALSE(search.isNull());
    EXPECT_NEAR(rect_of("cust-clear-search").center().y(), search.center().y(), 3);  // one row
    EXPECT_GT(rect_of("cust-filter-all").top(), search.bottom());                     // the chips under it
    EXPECT_GT(rect_of("customers-filter-caption").top(), search.bottom());
}

// Loads overtaken by a newer reload are dropped; a failed read keeps the old
// rows behind the error body, and a retry brings the table back.
TEST(CustomersViewLoads, OlderLoadsDroppedAndFailuresShown) {
    // The loader captures the variables below by reference, so they are declared before the window
    // and outlive the view inside it.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "loads.db", StorageMode::Offline);
    std::mutex m;
    std::condition_variable cv;
    bool release_first = false;
    // Both atomics are shared by the test and the loader, which runs on another thread: the test
    // goes on typing while the first call is blocked.
    std::atomic<int> calls{0};
    std::atomic<bool> fail_next{false};
    CustomerListLoader loader = [&](const db::SharedDatabase&, CustomerListRequest r) -> Result<CustomerListResult> {
        const int n = ++calls;
        // Only the first call waits. It keeps the oldest load open until a newer one has been
        // asked for, which fixes an order that timing alone would leave to chance.
        if (n == 1) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return release_first; });
        }
        // Reading the flag also clears it, so exactly one load fails and the retry succeeds.
        if (fail_next.exchange(false)) return fail("ổ đĩa hỏng");
        CustomerListResult out;
        Customer c = new_empty_customer();
        c.id = n;
        // The row carries the search text of its request, or the call number if there was none, so
        // the name tells which load the view has applied.
        c.name = r.search.empty() ? fmt::format("Lần {}", n) : r.search;
        out.rows.push_back(c);
        out.total_count = 1;
        return out;
    };
    QWidget window;
    // The window is the parent and deletes the view. Passing a loader replaces the database read,
    // so the database here stays empty.
    auto* view = new CustomersView(database, &window, loader);
    window.show();
    view->search_input()->setText(QStringLiteral("mới nhất"));  // asked while the first read runs
    {
        // The flag is set under the mutex, so the waiting loader cannot miss the change between
        // its check and its sleep.
        std::lock_guard lock(m);
        release_first = true;
    }
    cv.notify_all();
    // Also waits for the second call, so that the search typed above has really reached the
    // loader.
    ASSERT_TRUE(wait_until([&] { return view->loaded() && !view->load_running() && calls >= 2; }));
    ASSERT_EQ(view->rows().size(), 1u);
    EXPECT_EQ(view->rows().front().name, "mới nhất");
    EXPECT_EQ(view->applied_loads(), 1u);  // the first answer was dropped

    fail_next = true;
    view->reload_customer_list();
    // Waits for the error itself and not for loaded(), since a failed read is what should end this
    // load.
    ASSERT_TRUE(wait_until([&] { return view->load_error().has_value(); }));
    EXPECT_EQ(*view->load_error(), "Không thể tải danh sách khách hàng: ổ đĩa hỏng");
    EXPECT_EQ(view->rows().size(), 1u);  // kept, but not shown
    auto* body = view->findChild<QStackedWidget*>("customers-body");
    EXPECT_EQ(body->currentWidget()->objectName(), QStringLiteral("customers-load-error"));
    view->findChild<QAbstractButton*>("cust-retry-load")->click();
    ASSERT_TRUE(wait_until([&] { return !view->load_error() && !view->load_running(); }));
    EXPECT_EQ(body->currentWidget()->objectName(), QStringLiteral("customers-table"));
}

// Pictures of the customers view in the running shell, light and dark, with
// its dialogs: only when ZAREM_SCREENSHOT_DIR names a folder (run under Xvfb).
TEST_F(CustomersShellTest, ScreenshotsInBothThemes) {
    const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR");
    // Skips before open(), so an ordinary run does not even build the window.
    if (out.isEmpty()) GTEST_SKIP() << "ZAREM_SCREENSHOT_DIR not set";
    open(45);
    window->resize(1440, 900);
    // Waits a moment before the picture so that layout and repainting can finish. grab() draws
    // only the given widget, which is how each dialog gets its own file.
    auto save = [&](QWidget* w, const QString& name) {
        QCoreApplication::processEvents();
        QTest::qWait(150);
        EXPECT_TRUE(w->grab().save(QString::fromUtf8(out) + "/" + name + ".png")) << name.toStdString();
    };
    for (bool dark : {false, true}) {
        apply_theme(*qApp, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        save(window.get(), "customers-" + theme);
        // The list is newest first, so the last row is "Khách 1", the only one with an extra
        // contact to show in the form and the detail.
        view->open_customer_form(view->rows().back());
        save(view->open_dialog(), "customers-form-" + theme);
        view->open_customer_detail(view->rows().back());
        save(view->open_dialog(), "customers-detail-" + theme);
        view->open_customer_delete_dialog(view->rows()[2].id, view->rows()[2].name);
        save(view->open_dialog(), "customers-delete-" + theme);
        view->open_dialog()->close();
    }
    // The theme belongs to the whole application, so it is set back to light for tests that run
    // later in the same process.
    apply_theme(*qApp, false);
}

}  // namespace
}  // namespace zarem::ui::customers
