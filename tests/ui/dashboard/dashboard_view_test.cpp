/*
 * Drives the real dashboard widget, first alone in a window and then inside the application shell,
 * with a fake in place of the database load. The fake's two steps run in the background and can be
 * held or made to fail, so the tests can look at the view between a request, its first figures and
 * its final ones. Labels, cards and rows are found by object name, and clicks are real mouse
 * events whose requests are recorded. In the shell tests those requests go on through the sign-in
 * and permission checks to recording versions of the other views. The clock is fixed, so dates and
 * period texts do not depend on the day of the run.
 */
#include "ui/dashboard/dashboard_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/app/cut_text_faults.h"
#include "ui/app/app_shell.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"

namespace zarem::ui::dashboard {
namespace {

using app::DashboardEvent;
using K = DashboardEvent::Kind;
using b2b::DashboardData;

// Processes events while it waits, because a load result can reach the view only when this
// thread's event loop runs. Returns the final state of the condition, so callers must check the
// result to notice a timeout.
template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}
// Runs several rounds because handling one event can queue another, as when a changed text leads
// to a new layout and then to a repaint.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The load of the tests: each step hands back what the test set, and a
// step can be held until the test releases it.
struct FakeLoads {
    std::mutex m;
    // Held steps sleep on this while the mutex is released, so the test can still change the
    // fields and call release().
    std::condition_variable cv;
    DashboardData data;
    // An error stays set until the test resets it, so each later load fails as well, including one
    // started by the retry button.
    std::optional<std::string> first_error, second_error;
    bool hold_second = false;
    bool hold_first = false;
    // Count the steps that have begun, not those that have finished: both go up before a held step
    // starts to wait. They are atomic because the tests read them without the mutex.
    std::atomic<int> firsts{0}, seconds{0};
    // Holds one entry for each first step, in the order in which the steps began, so a test can
    // tell which role and user a load really ran for.
    std::vector<b2b::DashboardLoadRequest> requests;

    // Lifts both holds at once. A test that wants to stop a later load has to set its hold again.
    void release() {
        std::lock_guard lock(m);
        hold_first = hold_second = false;
        cv.notify_all();
    }
    // The steps hold a shared pointer to the fake, so one that is still running in the background
    // keeps it alive even if the fixture is already gone.
    DashboardLoadSteps steps(std::shared_ptr<FakeLoads> self) {
        DashboardLoadSteps s;
        s.first = [self](const b2b::DashboardLoadRequest& r) -> Result<b2b::DashboardFirstStep> {
            std::unique_lock lock(self->m);
            self->requests.push_back(r);
            ++self->firsts;
            // Waits before looking at the error and the data, so a held step uses what the test
            // has set by the time of the release.
            self->cv.wait(lock, [&] { return !self->hold_first; });
            if (self->first_error) return fail(*self->first_error);
            b2b::DashboardFirstStep step;
            step.data = self->data;
            // Mimics the real first step: the receivable is not known yet, and the pending flag
            // tells the view to show a placeholder for it and not this zero.
            step.data.stats.ar_outstanding = 0;
            step.data.later_figures_pending = true;
            return step;
        };
        s.second = [self](const b2b::DashboardLoadRequest&, b2b::DashboardFirstStep first) -> Result<DashboardData> {
            std::unique_lock lock(self->m);
            ++self->seconds;
            self->cv.wait(lock, [&] { return !self->hold_second; });
            if (self->second_error) return fail(*self->second_error);
            // Takes only the receivable from the current data; the other figures are those the
            // first step handed over. A change made to another field in between does not show up
            // in this load.
            first.data.stats.ar_outstanding = self->data.stats.ar_outstanding;
            first.data.later_figures_pending = false;
            return first.data;
        };
        return s;
    }
};

class DashboardViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        loads = std::make_shared<FakeLoads>();
        window.resize(1280, 900);
    }
    // The order matters. Held steps are released first, since the wait for the pool would
    // otherwise run into its timeout. The window gives the view up before it is deleted, and the
    // pool is drained last so that no step runs on into the next test.
    void TearDown() override {
        loads->release();
        // A test may end with no view, or with one that was never put into the window, so both are
        // checked; deleting a null pointer is harmless.
        if (view && window.centralWidget() == view) window.takeCentralWidget();
        delete view;
        background_pool().waitForDone(3000);
    }
    DashboardView* make(UserRole role = UserRole::Admin, std::string user = "") {
        view = new DashboardView({}, nullptr, loads->steps(loads));
        // Role and user are set before the event loop runs, so they join the load begun by the
        // constructor and only one load is made.
        view->set_dashboard_user_role(role);
        view->set_dashboard_user_id(user);
        window.setCentralWidget(view);
        // The window has to be shown, because isVisible() is false for widgets in a hidden window
        // and the visibility checks would fail.
        window.show();
        wait_idle();
        view = qobject_cast<DashboardView*>(window.centralWidget());
        return view;
    }
    // A missing view counts as not idle, so it ends in a failed expectation after the timeout and
    // not in a null access.
    void wait_idle() {
        EXPECT_TRUE(wait_until([&] { return view && !view->is_loading(); }));
        settle();
    }
    // Searches at any depth by object name and gives null when there is no match.
    template <class T = QWidget>
    T* find(const QString& id) const {
        return view->findChild<T*>(id);
    }
    // A missing label yields a marker text with its name, so a failure says which widget was not
    // there.
    QString text(const QString& id) const {
        auto* l = find<QLabel>(id);
        return l ? l->text() : QStringLiteral("<missing %1>").arg(id);
    }
    // Cards and rows reuse the same child names, such as kpi-value and badge-text, so the search
    // must start at the one parent that is meant.
    QString child_text(const QString& parent, const char* child) const {
        auto* p = find(parent);
        if (!p) return QStringLiteral("<missing %1>").arg(parent);
        auto* l = p->findChild<QLabel*>(QString::fromLatin1(child));
        return l ? l->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(child));
    }
    bool shown(const QString& id) const {
        auto* w = find(id);
        return w && w->isVisible();
    }
    // Requests are collected in events, which is where the tests read them. The connection ends
    // with the view, so a newly built view needs another call.
    std::vector<DashboardEvent> record() {
        events.clear();
        QObject::connect(view, &DashboardView::dashboard_event, view,
                         [this](const DashboardEvent& e) { events.push_back(e); });
        return {};
    }
    // Sends a real mouse press and release to the centre of the widget, so a hidden target would
    // prove nothing and is refused first. A failed ASSERT here leaves only this helper; the
    // calling test goes on.
    void click(const QString& id) {
        QWidget* w = find(id);
        ASSERT_NE(w, nullptr) << id.toStdString();
        ASSERT_TRUE(w->isVisible()) << id.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Does nothing unless the environment variable names a folder, so a normal run writes no
    // images.
    void screenshot(const char* name) {
        const QByteArray dir = qgetenv("ZAREM_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(QString::fromLocal8Bit(dir));
        window.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/dashboard-%1.png").arg(name));
    }

    // The tests count from this moment: "this month" starts on 01/01/2026 and "last month" is
    // December 2025.
    test::TestClock clock{"2026-01-15 10:00:00"};
    std::shared_ptr<FakeLoads> loads;
    QMainWindow window;
    DashboardView* view = nullptr;
    std::vector<DashboardEvent> events;
};

// Figures and lists shared by the tests. Viewed as Manager they give four to-do items: overdue
// customers, approvals, low stock and deliveries without an invoice. No supplier is overdue, which
// keeps the flag of the payable card off.
DashboardData full_data() {
    DashboardData d;
    auto& s = d.stats;
    s.total_quotes = 3;
    s.approved_quotes = 1;
    s.sales_order_count = 2;
    s.sales_order_value = 2'000'000;
    s.delivered_value_incl_vat = 1'100'000;
    s.delivered_value_excl_vat = 1'000'000;
    s.ar_collected = 1'500'000;
    s.ar_outstanding = 700'000;
    s.ap_outstanding = 300'000;
    s.gross_profit = 250'000;
    s.pending_approval_count = 2;
    s.overdue_customer_count = 2;
    s.uninvoiced_delivery_count = 1;
    d.low_stock_count = 4;
    for (int i = 0; i < 8; ++i) {
        Quote q;
        // Ids run from 100 to 107, so row 3 must open quote 103 and row 5 quote 105.
        q.id = 100 + i;
        q.quote_code = "BG-" + std::to_string(i);
        // Row 1 has no date. The others get a day from the index, for example row 4 becomes
        // 2026-01-14.
        q.issue_date = i == 1 ? "" : "2026-01-1" + std::to_string(i % 10);
        // Covers three kinds of customer name: row 0 carries the "not chosen" text as its name,
        // row 2 is blank, and the rest are ordinary.
        q.customer_name = i == 0 ? "Chưa chọn khách hàng" : i == 2 ? "  " : "Công ty An Phát";
        q.sender_name = i == 3 ? "  " : "Lan";
        // Row 3 has neither a sender nor a creator, so nothing is left to fall back on. The other
        // rows have two different names, which shows that the sender wins.
        q.created_by_name = i == 3 ? "" : "Minh";
        q.status = QuoteStatus::Sent;
        q.total_amount = 1'000 * (i + 1);
        d.recent_quotes.push_back(q);
    }
    return d;
}

// One view goes through all the parts in turn, and each part builds on the generation, period and
// figures left by the one before, so the parts cannot be reordered freely.
TEST_F(DashboardViewTest, ReloadsOnlyOnChangeAndAppliesOnlyTheNewestLoad) {
    view = new DashboardView({}, nullptr, loads->steps(loads));
    // Built with its defaults and loading at once.
    EXPECT_EQ(view->role(), UserRole::Sales);
    EXPECT_EQ(view->period(), DashboardPeriod::ThisMonth);
    // The number goes up with each accepted request, not with each finished load. It is already 1
    // although no event has been processed yet.
    EXPECT_EQ(view->load_generation(), 1u);
    EXPECT_TRUE(view->is_loading());
    window.setCentralWidget(view);
    window.show();
    wait_idle();
    EXPECT_EQ(loads->firsts.load(), 1);

    view->set_dashboard_user_id("  u-7 ");
    EXPECT_EQ(view->user_id(), "u-7");
    EXPECT_EQ(view->load_generation(), 2u);
    // The tab is trimmed away, which leaves the id the view already has.
    view->set_dashboard_user_id("u-7\t");
    view->set_dashboard_user_role(UserRole::Sales);
    EXPECT_EQ(view->load_generation(), 2u) << "same id padded and same role do not reload";
    wait_idle();

    // Choosing the period that is already selected is no change, so the generation stays at 2.
    view->select_dashboard_period(DashboardPeriod::ThisMonth);
    EXPECT_EQ(view->load_generation(), 2u);
    click(QStringLiteral("dash-period-last-month"));
    EXPECT_EQ(view->load_generation(), 3u);
    EXPECT_EQ(view->period(), DashboardPeriod::LastMonth);
    EXPECT_EQ(view->last_request().period_start, "2025-12-01");
    // The end of the period is exclusive: the load gets 2026-01-01, while the text on screen names
    // 31/12/2025 as the last day.
    EXPECT_EQ(view->last_request().period_end, "2026-01-01");
    EXPECT_EQ(view->last_request().user_id, "u-7");
    wait_idle();
    EXPECT_EQ(text("dash-period-text"), QStringLiteral("Kỳ số liệu: 01/12/2025 – 31/12/2025"));
    EXPECT_TRUE(find(QStringLiteral("dash-period-last-month"))->property("selected").toBool());
    EXPECT_FALSE(find(QStringLiteral("dash-period-month"))->property("selected").toBool());

    // Two quick reloads: the first one's outcome arrives late and is dropped.
    loads->data = full_data();
    // Holding the first step keeps both reloads unfinished while an outdated result is handed in
    // by hand.
    loads->hold_first = true;
    view->reload_dashboard_data();
    const std::uint64_t older = view->load_generation();
    view->reload_dashboard_data();
    EXPECT_TRUE(view->is_loading());
    DashboardData stale = full_data();
    // A value that no real load here gives, so it would stand out if the outdated result were
    // taken.
    stale.stats.total_quotes = 99;
    // The generation decides, not the order of arrival. The view must ignore this result entirely:
    // its figures stay, and it still counts as loading because the newer request is open.
    view->apply_dashboard_load_result(older, stale);
    EXPECT_NE(view->stats().total_quotes, 99);
    EXPECT_TRUE(view->is_loading());
    loads->release();
    wait_idle();
    EXPECT_EQ(view->stats().total_quotes, 3);

    // A failed load keeps the figures and shows the panel; the next good one removes it.
    loads->first_error = "Lỗi khóa kết nối SQLite";
    view->reload_dashboard_data();
    wait_idle();
    // The 3 is left from the previous load; an error does not wipe figures that were already
    // shown.
    EXPECT_EQ(view->stats().total_quotes, 3);
    EXPECT_TRUE(shown(QStringLiteral("dash-error-panel")));
    EXPECT_EQ(text("dash-error-text"), QStringLiteral("Không thể tải dữ liệu tổng quan: Lỗi khóa kết nối SQLite"));
    EXPECT_EQ(text("dash-recent-error"), QStringLiteral("Không thể hiển thị danh sách do lỗi tải dữ liệu ở trên."));
    screenshot("error");
    loads->first_error.reset();
    // The error was cleared one line earlier, so the load behind this button succeeds and takes
    // the panel away.
    click(QStringLiteral("dash-retry"));
    wait_idle();
    EXPECT_FALSE(shown(QStringLiteral("dash-error-panel")));

    // A refresh shows zeros at once, never the previous figures.
    loads->hold_first = true;
    // The first step is held, so what is checked next is the state right after the refresh, before
    // new data can arrive. This differs from a plain reload, which leaves the old figures in place
    // until then.
    view->refresh_dashboard();
    settle();
    EXPECT_EQ(view->stats(), DashboardStats{});
    EXPECT_TRUE(view->recent_quotes().empty());
    EXPECT_TRUE(shown(QStringLiteral("dash-todo-empty")));
    EXPECT_EQ(text("dash-recent-loading"), QStringLiteral("Đang tải dữ liệu..."));
    loads->release();
    wait_idle();
}

// Follows one load through both hand-backs, then a load that fails between them, then two loads
// that overlap.
TEST_F(DashboardViewTest, TheFirstHandBackShowsThePeriodFiguresWhileTheSummariesWait) {
    loads->data = full_data();
    loads->hold_second = true;
    view = new DashboardView({}, nullptr, loads->steps(loads));
    view->set_dashboard_user_role(UserRole::Manager);
    window.setCentralWidget(view);
    window.show();
    // Waits for the pending flag and not for idle, because the view counts as loading until the
    // second step is through.
    ASSERT_TRUE(wait_until([&] { return view->later_figures_pending(); }));
    settle();
    EXPECT_TRUE(view->is_loading());
    EXPECT_EQ(child_text("pillar-delivered-dn", "kpi-value"), QStringLiteral("1.100.000 đ"));
    EXPECT_EQ(child_text("pillar-ar-collection", "kpi-value"), QStringLiteral("…"));
    EXPECT_EQ(child_text("pillar-ap-payable", "kpi-value"), QStringLiteral("…"));
    EXPECT_NE(find(QStringLiteral("recent-q0")), nullptr) << "the lists come with the first step";
    EXPECT_NE(find(QStringLiteral("todo-overdue-ar")), nullptr);
    // The item is listed with the placeholder although its count is not known yet; leaving it out
    // would suggest that nobody is overdue.
    EXPECT_EQ(child_text("todo-overdue-ar", "badge-text"), QStringLiteral("…"));

    loads->release();
    wait_idle();
    EXPECT_FALSE(view->later_figures_pending());
    EXPECT_EQ(child_text("pillar-ar-collection", "kpi-value"), QStringLiteral("700.000 đ"));
    // Shows that the overdue count joins the line once the summaries are in: 1.500.000 đ collected
    // and two customers overdue.
    EXPECT_EQ(child_text("pillar-ar-collection", "kpi-sub"), QStringLiteral("Thực thu kỳ: 1.500.000 đ · 2 quá hạn"));

    // A failed second step shows the error; the awaited figures stay awaited.
    loads->second_error = "Lỗi đọc công nợ";
    view->reload_dashboard_data();
    wait_idle();
    EXPECT_EQ(text("dash-error-text"), QStringLiteral("Không thể tải dữ liệu tổng quan: Lỗi đọc công nợ"));
    // The 700.000 đ shown before is gone: the first step of the new load had already replaced the
    // figures, and the failed second step brought no receivable. An old amount beside new period
    // figures would mislead.
    EXPECT_EQ(child_text("pillar-ar-collection", "kpi-value"), QStringLiteral("…"));
    EXPECT_EQ(child_text("pillar-delivered-dn", "kpi-value"), QStringLiteral("1.100.000 đ"));
    loads->second_error.reset();

    // A newer request drops the older load's second hand-back.
    loads->hold_second = true;
    view->reload_dashboard_data();
    ASSERT_TRUE(wait_until([&] { return loads->seconds.load() == 2; }));
    loads->data.stats.ar_outstanding = 1;
    view->reload_dashboard_data();  // its own first step runs; the old second still waits
    const int firsts = loads->firsts.load();
    ASSERT_TRUE(wait_until([&] { return loads->firsts.load() == firsts && view->later_figures_pending(); }));
    loads->data.stats.ar_outstanding = 5;
    loads->release();
    wait_idle();
    EXPECT_EQ(view->stats().ar_outstanding, 5);
}

TEST_F(DashboardViewTest, WhatTheShellHandsOverBeforeTheEventLoopRunsGivesOneLoad) {
    // The shell builds the view, then replays what it said before: a reload,
    // the signed-in role and the user key. One load runs, for those.
    view = new DashboardView({}, nullptr, loads->steps(loads));
    // Followed by two more changes without a turn of the event loop, so the view has to fold all
    // of them into the load that the constructor asked for.
    view->reload_dashboard_data();
    view->set_dashboard_user_role(UserRole::Accountant);
    view->set_dashboard_user_id(" u-9 ");
    // True although no step has begun yet; a load that is only planned counts as loading too.
    EXPECT_TRUE(view->is_loading());
    // The planned request already carries the latest role and, below, the trimmed user id.
    EXPECT_EQ(view->last_request().role, UserRole::Accountant);
    EXPECT_EQ(view->last_request().user_id, "u-9");
    window.setCentralWidget(view);
    window.show();
    wait_idle();
    // Stops the test if no load ran, since the lines below read the first recorded request.
    ASSERT_EQ(loads->firsts.load(), 1);
    EXPECT_EQ(loads->requests.at(0).role, UserRole::Accountant);
    EXPECT_EQ(loads->requests.at(0).user_id, "u-9");
    EXPECT_EQ(loads->seconds.load(), 1);
    // Once the first load has started, a change loads at once again.
    view->set_dashboard_user_role(UserRole::Manager);
    // Only a second run of the first step proves a new load; the generation would also rise for
    // one that is merely planned.
    EXPECT_TRUE(wait_until([&] { return loads->firsts.load() == 2; }));
    wait_idle();
    EXPECT_EQ(loads->requests.at(1).role, UserRole::Manager);
}

// Builds a new view for each row, so nothing from the previous role can stay on screen and satisfy
// a check.
TEST_F(DashboardViewTest, HeaderPeriodLineAndCardsByRole) {
    struct Case {
        UserRole role;
        const char* user;
        const char* subtitle_start;
        bool new_quote, period_buttons, own_badge;
        const char* first_card;
        const char* first_title;
    };
    for (const Case& c : std::vector<Case>{
             {UserRole::Admin, "", "Chỉ số điều hành", true, true, false, "pillar-delivered-dn", "THỰC GIAO (DN)"},
             {UserRole::Accountant, "", "Chỉ số điều hành", false, true, false, "pillar-delivered-dn", "THỰC GIAO (DN)"},
             {UserRole::Sales, "u-7", "Số liệu kinh doanh của bạn", true, true, true, "kpi-sales-quotes",
              "BÁO GIÁ CỦA BẠN"},
             {UserRole::Sales, "", "Tiến độ báo giá", true, true, false, "kpi-sales-quotes", "BÁO GIÁ TRONG KỲ"},
             {UserRole::Purchasing, "", "Tác nghiệp mua hàng", false, false, false, "kpi-purch-sourcing",
              "HỎI GIÁ CHỜ XỬ LÝ"},
         }) {
        loads->data = full_data();
        if (c.role == UserRole::Purchasing) {
            // Purchasing lists orders where the others list quotes. This order has a padded status
            // and neither supplier nor date, so the label lookup and both fallback texts are
            // checked with one row.
            loads->data.recent_quotes.clear();
            PurchaseOrder po;
            po.id = 9;
            po.po_code = "PO-9";
            po.status = " Partial ";
            loads->data.recent_purchase_orders.push_back(po);
        }
        make(c.role, c.user);
        const std::string label = fmt::format("{} '{}'", user_role_code(c.role), c.user);
        EXPECT_TRUE(child_text("dash-header", "panel-subtitle").startsWith(QString::fromUtf8(c.subtitle_start)))
            << label;
        EXPECT_TRUE(shown(QStringLiteral("dash-refresh"))) << label;
        EXPECT_EQ(shown(QStringLiteral("dash-new-quote")), c.new_quote) << label;
        EXPECT_EQ(shown(QStringLiteral("dash-period-month")), c.period_buttons) << label;
        EXPECT_EQ(shown(QStringLiteral("dash-period-all")), c.period_buttons) << label;
        EXPECT_EQ(shown(QStringLiteral("dash-own-data-badge")), c.own_badge) << label;
        EXPECT_EQ(child_text(QString::fromLatin1(c.first_card), "kpi-title"), QString::fromUtf8(c.first_title)) << label;
        if (c.role == UserRole::Purchasing) {
            EXPECT_EQ(text("dash-period-text"), QStringLiteral("Trạng thái vận hành hiện tại"));
            // No period buttons, but the stored period still goes into the load.
            EXPECT_EQ(view->last_request().period_start, "2026-01-01");
            EXPECT_EQ(view->last_request().role, UserRole::Purchasing);
            EXPECT_EQ(text("dash-recent-title"), QStringLiteral("Đơn mua hàng gần đây (PO)"));
            EXPECT_EQ(child_text("recent-po0", "badge-text"), QStringLiteral("Nhận 1 phần"));
            EXPECT_EQ(text("recent-po0-party"), QStringLiteral("Chưa chọn NCC"));
            EXPECT_EQ(text("recent-po0-date"), QStringLiteral("—"));
            // The other list must not be built at all, which is stricter than being hidden.
            EXPECT_EQ(find(QStringLiteral("recent-q0")), nullptr);
        } else {
            EXPECT_EQ(text("dash-period-text"), QStringLiteral("Kỳ số liệu: từ 01/01/2026"));
            EXPECT_EQ(text("dash-recent-title"), QStringLiteral("Báo giá gần đây"));
            EXPECT_EQ(find(QStringLiteral("recent-po0")), nullptr);
        }
        // The suffix keeps the two Sales rows, with and without a user id, from writing to the
        // same image.
        screenshot(fmt::format("{}{}", user_role_code(c.role), *c.user ? "-own" : "").c_str());
        window.takeCentralWidget();
        delete view;
        // Cleared so that TearDown does not delete the same view a second time if the loop ends
        // here.
        view = nullptr;
    }
}

TEST_F(DashboardViewTest, TheManagementCardsAndToDoList) {
    loads->data = full_data();
    // A loss of 125 on 1.000 delivered without VAT gives the margin of -12,5%.
    loads->data.stats.gross_profit = -125;
    loads->data.stats.delivered_value_excl_vat = 1'000;
    make(UserRole::Manager);
    EXPECT_EQ(child_text("pillar-actual-cogs-profit", "kpi-value"), QStringLiteral("-125 đ"));
    EXPECT_EQ(child_text("pillar-actual-cogs-profit", "kpi-sub"), QStringLiteral("Biên lãi thực -12,5% trên doanh thu DN"));
    auto* profit = find(QStringLiteral("pillar-actual-cogs-profit"));
    // The label keeps its tone as a number in a dynamic property, hence the cast for the
    // comparison.
    EXPECT_EQ(profit->findChild<QLabel*>(QStringLiteral("kpi-value"))->property("tone").toInt(),
              static_cast<int>(BadgeTone::Danger));
    EXPECT_TRUE(profit->findChild<QFrame*>(QStringLiteral("kpi-accent"))->isVisible());
    // The accent frame exists on this card as well but stays hidden, so the test asks for
    // visibility and not for presence.
    EXPECT_FALSE(find(QStringLiteral("pillar-delivered-dn"))->findChild<QFrame*>(QStringLiteral("kpi-accent"))->isVisible());

    // Overdue AR first, then approval, the warnings, the info items.
    EXPECT_EQ(child_text("dash-todo-header", "badge-text"), QStringLiteral("4 mục cần chú ý"));
    // The header's "4" counts items and not what they add up to, which would be 2 + 2 + 4 + 1 = 9.
    EXPECT_TRUE(shown(QStringLiteral("todo-overdue-ar")));
    EXPECT_TRUE(shown(QStringLiteral("todo-low-stock")));
    // A smaller y means higher up, so the three comparisons chain into one order from top to
    // bottom.
    EXPECT_LT(find(QStringLiteral("todo-overdue-ar"))->y(), find(QStringLiteral("todo-pending-approval"))->y());
    EXPECT_LT(find(QStringLiteral("todo-pending-approval"))->y(), find(QStringLiteral("todo-low-stock"))->y());
    EXPECT_LT(find(QStringLiteral("todo-low-stock"))->y(), find(QStringLiteral("todo-uninvoiced-dn"))->y());
    EXPECT_EQ(child_text("todo-low-stock", "badge-text"), QStringLiteral("4"));
}

TEST_F(DashboardViewTest, RecentQuotationsCard) {
    loads->data = full_data();
    make(UserRole::Sales, "u-7");
    EXPECT_EQ(text("dash-recent-count"), QStringLiteral("8 chứng từ mới nhất"));
    // The "not chosen" text stored as a name is treated as a missing customer and shown muted,
    // like the blank name in row 2, which gets its own fallback text.
    EXPECT_EQ(text("recent-q0-party"), QStringLiteral("Chưa chọn khách hàng"));
    EXPECT_TRUE(find(QStringLiteral("recent-q0-party"))->property("muted").toBool());
    EXPECT_EQ(text("recent-q2-party"), QStringLiteral("Khách lẻ"));
    EXPECT_TRUE(find(QStringLiteral("recent-q2-party"))->property("muted").toBool());
    EXPECT_FALSE(find(QStringLiteral("recent-q4-party"))->property("muted").toBool());
    EXPECT_EQ(text("recent-q3-sender"), QStringLiteral("—"));
    // Both names are filled in here, and the sender is preferred to the creator.
    EXPECT_EQ(text("recent-q4-sender"), QStringLiteral("Lan"));
    EXPECT_EQ(text("recent-q1-date"), QStringLiteral("—"));
    EXPECT_EQ(text("recent-q4-date"), QStringLiteral("14/01/2026"));
    EXPECT_EQ(text("recent-q7-total"), QStringLiteral("8.000 đ"));
    EXPECT_EQ(child_text("recent-q0", "badge-text"), QString::fromUtf8(quote_status_label(QuoteStatus::Sent).data()));
    EXPECT_TRUE(find(QStringLiteral("recent-q0"))->property("divider").toBool());
    // The last row has no line under it. Stripes fall on row 1 and not on row 2.
    EXPECT_FALSE(find(QStringLiteral("recent-q7"))->property("divider").toBool());
    EXPECT_TRUE(find(QStringLiteral("recent-q1"))->property("striped").toBool());
    EXPECT_FALSE(find(QStringLiteral("recent-q2"))->property("striped").toBool());

    // Empty lists: the role's message and buttons.
    struct Case {
        UserRole role;
        const char* message_start;
        std::vector<const char*> buttons;
        // These must not exist at all. Purchasing has a catalog button under its own name, so the
        // common one has to be absent there.
        std::vector<const char*> absent;
    };
    for (const Case& c : std::vector<Case>{
             {UserRole::Admin, "Chưa có báo giá nào. Tạo", {"dash-empty-new-quote", "dash-empty-catalog"}, {}},
             {UserRole::Accountant, "Chưa có báo giá nào trong hệ thống", {"dash-empty-catalog"}, {"dash-empty-new-quote"}},
             {UserRole::Purchasing, "Chưa có đơn mua hàng (PO) nào", {"dash-empty-open-pos", "dash-empty-purch-catalog"},
              {"dash-empty-catalog"}},
         }) {
        window.takeCentralWidget();
        delete view;
        // Default data leaves quotes and orders empty alike, so each role reaches its own message.
        loads->data = DashboardData{};
        make(c.role);
        EXPECT_TRUE(text("dash-recent-empty").startsWith(QString::fromUtf8(c.message_start))) << user_role_code(c.role);
        for (const char* b : c.buttons) EXPECT_TRUE(shown(QString::fromLatin1(b))) << b;
        for (const char* b : c.absent) EXPECT_EQ(find(QString::fromLatin1(b)), nullptr) << b;
        EXPECT_EQ(find(QStringLiteral("dash-recent-count")), nullptr);
        EXPECT_TRUE(shown(QStringLiteral("dash-todo-empty")));
        EXPECT_EQ(text("dash-todo-empty-text"), QStringLiteral("Không có công việc tồn đọng cần xử lý ngay."));
    }
}

// A code, a date and a total read whole in the recent lists: two codes cut
// to the same first characters read alike ("BG/2027/20270103-" twice) while
// the name column beside them has room to give.
TEST_F(DashboardViewTest, RecentListsShowWholeCodesBesideARoomyNameColumn) {
    // Codes in one row set differ only at the very end, so cutting them would make them look the
    // same.
    struct Case {
        const char* name;
        UserRole role;
        std::vector<std::string> codes;
    };
    for (const Case& c : std::vector<Case>{
             {"quotes", UserRole::Admin, {"BG/2027/20270103-001", "BG/2027/20270103-002", "BG-1"}},
             {"orders", UserRole::Purchasing, {"PO/2027/KHO-HN/20270103-001", "PO/2027/KHO-HN/20270103-002"}},
         }) {
        // In the first round there is no view yet; after that the old one must leave the window
        // before it is deleted.
        if (view) {
            window.takeCentralWidget();
            delete view;
            view = nullptr;
        }
        DashboardData d = full_data();
        // Cuts the eight shared quotes down to the number of codes, or to none when orders are to
        // be shown.
        d.recent_quotes.resize(c.role == UserRole::Purchasing ? 0 : c.codes.size());
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            if (c.role == UserRole::Purchasing) {
                PurchaseOrder po;
                po.id = 200 + static_cast<std::int64_t>(i);
                po.po_code = c.codes[i];
                po.order_date = "2027-01-03";
                po.expected_date = "2027-01-10";
                po.supplier_name = "Công ty TNHH Thiết bị Điện";
                po.status = "draft";
                po.total_amount = 892'500'000;
                d.recent_purchase_orders.push_back(po);
            } else {
                d.recent_quotes[i].quote_code = c.codes[i];
                // A nine-digit total makes the neighbouring column wide, so the code has to hold
                // its place in a crowded row.
                d.recent_quotes[i].total_amount = 892'500'000;
            }
        }
        loads->data = d;
        make(c.role);
        screenshot(c.name);
        const QString prefix = c.role == UserRole::Purchasing ? QStringLiteral("recent-po") : QStringLiteral("recent-q");
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            QWidget* row = find(prefix + QString::number(i));
            ASSERT_NE(row, nullptr) << c.name << " row " << i;
            EXPECT_EQ(text(prefix + QString::number(i) + "-code").toStdString(), c.codes[i]) << c.name;
            // ADD_FAILURE does not stop the test, so all faults of all rows are reported in one
            // run.
            for (const std::string& f : test::cut_text_faults(*row)) ADD_FAILURE() << c.name << ": " << f;
        }
    }
}

TEST_F(DashboardViewTest, EveryClickSendsItsOneRequest) {
    loads->data = full_data();
    make(UserRole::Admin);
    // Must come after make(), because it connects to the view that exists at that moment.
    record();
    struct Case {
        const char* id;
        DashboardEvent expected;
    };
    // Unlike the cards, rows of the recent list also send an id, and order rows a search text, so
    // this helper can set those too.
    auto ev = [](K kind, std::uint8_t index = 0, bool flag = false, std::int64_t id = 0, std::string search = {}) {
        DashboardEvent e;
        e.kind = kind;
        e.index = index;
        e.flag = flag;
        e.id = id;
        e.search = std::move(search);
        return e;
    };
    // The receivable card sends the flag because two customers are overdue; the payable card does
    // not, as no supplier is. Row 3 sends id 103, which is 100 plus its index.
    for (const Case& c : std::vector<Case>{
             {"dash-new-quote", ev(K::NewQuote)},
             {"pillar-delivered-dn", ev(K::WarehouseLink, 2)},
             {"pillar-ar-collection", ev(K::FinanceTab, 1, true)},
             {"pillar-ap-payable", ev(K::FinanceTab, 2, false)},
             {"pillar-actual-cogs-profit", ev(K::FinanceTab, 3, false)},
             {"todo-pending-approval", ev(K::PendingQuotes)},
             {"todo-low-stock", ev(K::WarehouseLink, 0, true)},
             {"todo-uninvoiced-dn", ev(K::FinanceTab, 3, true)},
             {"todo-overdue-ar", ev(K::FinanceTab, 1, true)},
             {"recent-q3", ev(K::OpenQuote, 0, false, 103)},
             {"dash-view-all-quotes", ev(K::QuoteList)},
         }) {
        events.clear();
        click(QString::fromLatin1(c.id));
        // Exactly one event is required, so a click that reaches both a row and something around
        // it would fail here.
        ASSERT_EQ(events.size(), 1u) << c.id;
        EXPECT_EQ(events[0], c.expected) << c.id;
    }
    // Refresh and retry only reload.
    const auto generation = view->load_generation();
    events.clear();
    click(QStringLiteral("dash-refresh"));
    EXPECT_TRUE(events.empty());
    // One click is one new request. The absence of events is checked too, since a refresh must not
    // lead the user to another view.
    EXPECT_EQ(view->load_generation(), generation + 1);
    wait_idle();

    // Deleting the view also ends its connection, so record() is called again for the new one.
    window.takeCentralWidget();
    delete view;
    loads->data = DashboardData{};
    PurchaseOrder po;
    po.id = 31;
    po.po_code = "PO-31";
    loads->data.recent_purchase_orders.push_back(po);
    make(UserRole::Purchasing);
    record();
    // The order row sends its id and its code as the search text. The link to all orders opens the
    // same tab with neither.
    for (const Case& c : std::vector<Case>{
             {"recent-po0", ev(K::ProcurementTab, 2, false, 31, "PO-31")},
             {"dash-view-all-pos", ev(K::ProcurementTab, 2)},
             {"kpi-purch-sourcing", ev(K::ProcurementTab, 0)},
             {"kpi-purch-backorder", ev(K::ProcurementTab, 1)},
             {"kpi-purch-ap", ev(K::ProcurementTab, 2)},
         }) {
        events.clear();
        click(QString::fromLatin1(c.id));
        ASSERT_EQ(events.size(), 1u) << c.id;
        EXPECT_EQ(events[0], c.expected) << c.id;
    }
}

// The dashboard inside the real shell over recording ports of the other views.
class DashboardInShellTest : public ::testing::Test {
protected:
    // Builds the shell around the fakes with the given session and returns once the dashboard's
    // first load is done.
    void open(cloud::CloudSession session) {
        auto services = std::make_unique<app::test_fakes::FakeServices>();
        services->session_on_disk = std::move(session);
        app::AppShellOptions options;
        options.services = std::move(services);
        options.make_views = [this](QWidget* parent) {
            app::ModuleViewSet set;
            // Each view starts as an empty widget; slot 0 is then replaced by the dashboard, which
            // is the only real one.
            for (auto& w : set.widgets) w = new QWidget(parent);
            set.ports = views.ports();
            dashboard = new DashboardView({}, parent, loads->steps(loads));
            set.widgets[0] = dashboard;
            // Overrides the recording port, so what the shell says about role and user reaches the
            // real view.
            set.ports.dashboard = dashboard;
            return set;
        };
        // Gives an empty quick-jump index, so the shell has nothing to load for it.
        options.index_loader = [](UserRole, const std::string&, bool) { return std::vector<app::QuickJumpEntry>{}; };
        window.resize(1280, 820);
        shell = new app::AppShell({}, nullptr, std::move(options), &window);
        window.setCentralWidget(shell);
        window.show();
        shell->start(1280);
        // The pointer is set while the shell calls make_views, so it must not be used before the
        // shell has built its views.
        ASSERT_TRUE(wait_until([&] { return !dashboard->is_loading(); }));
        settle();
    }
    // The shell belongs to the window and is not deleted here; only the background steps have to
    // be let go and finished.
    void TearDown() override {
        loads->release();
        background_pool().waitForDone(3000);
    }
    QStringList toast_texts() {
        QStringList out;
        for (auto* t : ToastHost::for_window(&window)->toasts()) out << t->message();
        return out;
    }
    // Does not ask for visibility, unlike the helper of the other fixture; only a missing widget
    // stops it.
    void click(const char* id) {
        QWidget* w = dashboard->findChild<QWidget*>(QString::fromLatin1(id));
        ASSERT_NE(w, nullptr) << id;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }

    test::TempDataDir dir;
    test::TestClock clock{"2026-01-15 10:00:00"};
    std::shared_ptr<FakeLoads> loads = [] {
        auto l = std::make_shared<FakeLoads>();
        l->data = full_data();
        // An overdue supplier turns the flag of the payable card on, and a waiting deposit makes
        // its to-do item appear; full_data has neither.
        l->data.stats.overdue_supplier_count = 1;
        l->data.stats.pending_deposit_order_count = 1;
        return l;
    }();
    app::test_fakes::RecordingViews views;
    // Declared after loads and views and so destroyed before them: the shell inside it never
    // outlives the ports it was given.
    QMainWindow window;
    app::AppShell* shell = nullptr;
    DashboardView* dashboard = nullptr;
};

TEST_F(DashboardInShellTest, RequestsReachTheTargetViewThroughTheShellsGates) {
    open(app::test_fakes::online_as(UserRole::Manager));
    // Nothing in the test sets these two values on the dashboard; they come from the session
    // through the shell.
    EXPECT_EQ(dashboard->role(), UserRole::Manager);
    EXPECT_EQ(dashboard->user_id(), "u-1");
    struct Case {
        const char* id;
        int tab;
        std::vector<std::string> calls;
    };
    for (const Case& c : std::vector<Case>{
             {"pillar-ar-collection", 14, {"finance.open_finance_tab_for_partner(1,,-,true)"}},
             {"pillar-ap-payable", 15, {"finance.open_finance_tab_for_partner(2,,-,true)"}},
             {"todo-uninvoiced-dn", 16, {"finance.open_finance_tab_for_partner(3,,-,true)"}},
             {"todo-pending-deposit-so", 3, {"quotes.show_sales_orders(,awaiting_deposit,-)"}},
             {"recent-q5", 2, {"quotes.reload_quotes_view_data", "quotes.open_quote_in_builder(105)"}},
         }) {
        // Back to the dashboard and with an empty record before each click, otherwise the tab or
        // the calls left by the previous row could satisfy the check.
        shell->controller().open_shell_tab(0);
        settle();
        views.clear();
        click(c.id);
        // Waits for the tab because the change may take a few turns of the event loop.
        ASSERT_TRUE(wait_until([&] { return shell->controller().state().active_tab == c.tab; })) << c.id;
        for (const auto& call : c.calls) EXPECT_TRUE(views.has(call)) << c.id << " " << call;
    }
}

TEST_F(DashboardInShellTest, RequestsAreRefusedWithoutSignInOrPermission) {
    open(app::test_fakes::online_as(UserRole::Sales, "u-7"));
    loads->data = full_data();
    dashboard->set_dashboard_user_role(UserRole::Manager);  // a stale role must not open finance for Sales
    ASSERT_TRUE(wait_until([&] { return !dashboard->is_loading(); }));
    settle();
    views.clear();
    // The card is there because the view believes it is showing a Manager. The shell decides by
    // the session, which is Sales, so it refuses the request and stays on tab 0.
    click("pillar-ar-collection");
    settle();
    EXPECT_EQ(shell->controller().state().active_tab, 0);
    EXPECT_TRUE(views.with_prefix("finance.").empty());
    // The refusal has to be visible to the user and name the roles that may open the receivables.
    EXPECT_TRUE(toast_texts().contains(
        QStringLiteral("Chỉ tài khoản Admin, Quản lý hoặc Kế toán mới có quyền truy cập Công nợ Phải thu (AR).")));
}

TEST_F(DashboardInShellTest, SignedOutRequestsAreRefused) {
    open(app::test_fakes::online_signed_out());
    // Remembers the tab instead of assuming a number, so the check holds wherever a signed-out
    // shell starts.
    const auto tab = shell->controller().state().active_tab;
    views.clear();
    // The dashboard is not on screen while signed out; its request is refused all the same.
    Q_EMIT dashboard->dashboard_event(open_quote_request(5));
    settle();
    // All three checks are needed: the target view gets no call, the user is told to sign in, and
    // the tab does not move.
    EXPECT_FALSE(views.has("quotes.open_quote_in_builder(5)"));
    EXPECT_TRUE(toast_texts().contains(QString::fromUtf8(kSignInBeforeNavigationMessage)));
    EXPECT_EQ(shell->controller().state().active_tab, tab);
}

}  // namespace
}  // namespace zarem::ui::dashboard
