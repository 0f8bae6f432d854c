// Clicking through the real program on a database of realistic size
// (realistic_database.h with the quotation lines and stock movements): the
// shell starts offscreen on it, as an offline administrator, and the run
// clicks each sidebar module and tab, searches twice, opens a 30-line
// quotation and a sales-order detail, asks the quick jump and opens a
// quotation from it, and types a name without diacritics into the customer
// search. For each
// click it reports the time from the click to the first frame painted
// inside the view, to the first frame that shows its rows, and the worst
// lateness of a 5 ms timer in between: a stall of the UI thread. Each
// click starts on an idle program, as a user's click after a pause does:
// the loads the click before started (its other tabs, the quick jump's
// index) have ended, untimed. The figures are medians of three runs, each
// in a fresh window, so every module's and dialog's first click is a first
// visit.
//
// Goals: first answer within 100 ms, rows within 1 s, no stall over 50 ms.
// Beside the clicks, the bare read of each first visit's list on the same
// file (BM_BareRead).
//
// The file is generated once (a minute or two) and kept in the build
// folder as bench_clicks.db; ZAREM_BENCH_CLICKS_DB names another path.
// ZAREM_BENCH_CLICK_TIMEOUT_MS bounds the wait for one click's rows
// (6000 by default); ZAREM_BENCH_CLICK_ROUNDS sets the runs (3);
// ZAREM_BENCH_CLICK_SHOTS a folder for a picture after each click;
// ZAREM_BENCH_CLICK_MARKS=1 prints each click's start and end on the
// monotonic clock, to cut a `perf record -k CLOCK_MONOTONIC` profile by
// click (`perf report --time start,end`).
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "bench_app.h"
#include "bench_data_folder.h"
#include "cloud/session.h"
#include "db/connection.h"
#include "db/sqlite.h"
#include "realistic_database.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/dashboard/dashboard_view.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

fs::path database_file() {
    if (const char* p = std::getenv("ZAREM_BENCH_CLICKS_DB"); p && *p) return p;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return (ec ? fs::current_path() : exe.parent_path()) / "bench_clicks_v2.db";
}

// The generated file, built under a temporary name and renamed when whole,
// so that an interrupted run never leaves a half-filled file to be reused.
fs::path ensure_database() {
    const fs::path file = database_file();
    if (fs::exists(file)) return file;
    const fs::path partial = file.string() + ".partial";
    std::error_code ec;
    fs::remove(partial, ec);
    std::fprintf(stderr, "bench_clicks: filling %s (once)\n", file.c_str());
    {
        auto shared = db::open_database_at_path(partial, StorageMode::Offline);
        BENCH_CHECK(shared);
        auto guard = db::lock_database(*shared);
        BENCH_CHECK(guard);
        bench::realistic::populate(**guard);
        bench::realistic::populate_click_extras(**guard);
    }
    fs::rename(partial, file);
    return file;
}

// One click of the run: what it does, where its frames are painted, and
// which painted widget shows its rows.
struct Step {
    std::string name;
    // Runs before the click, untimed: what the user did just before (a
    // dialog opened and typed into).
    std::function<void(app::MainWindow&, app::AppShell&)> prepare;
    std::function<void(app::MainWindow&, app::AppShell&)> act;
    // A painted widget that counts as the view's answer.
    std::function<bool(QWidget* painted, app::MainWindow&, app::AppShell&)> inside;
    // A painted widget that shows the rows.
    std::function<bool(QWidget* painted, app::MainWindow&, app::AppShell&)> shows_rows;
};

bool within(QWidget* w, QWidget* root) { return root && w && (w == root || root->isAncestorOf(w)); }

// The viewport of a list with rows.
bool list_rows(QWidget* painted) {
    auto* view = painted ? qobject_cast<QAbstractItemView*>(painted->parentWidget()) : nullptr;
    return view && view->viewport() == painted && view->model() && view->model()->rowCount() > 0 &&
           view->isVisible();
}

// A widget named `prefix…`, or one inside it.
bool named(QWidget* painted, const QString& prefix) {
    for (QWidget* w = painted; w; w = w->parentWidget())
        if (w->objectName().startsWith(prefix)) return w->isVisible();
    return false;
}

// A search's answer: a list down to a few rows (the list before it had many).
bool few_rows(QWidget* painted) {
    auto* view = painted ? qobject_cast<QAbstractItemView*>(painted->parentWidget()) : nullptr;
    return list_rows(painted) && view->model()->rowCount() <= 20;
}

// A frame of the view on screen now: a view the click left may still paint
// once (a hover, its last redraw), and that is no answer to the click.
bool in_content(QWidget* w, app::MainWindow&, app::AppShell& shell) {
    return within(w, shell.content()->currentWidget());
}
bool in_dialog(QWidget* w, app::MainWindow& window, app::AppShell&) {
    return w && w->window() != &window && w->window()->isVisible();
}
bool rows_in_content(QWidget* w, app::MainWindow& m, app::AppShell& s) { return in_content(w, m, s) && list_rows(w); }
bool found_in_content(QWidget* w, app::MainWindow& m, app::AppShell& s) { return in_content(w, m, s) && few_rows(w); }

QAbstractButton* find_button(app::MainWindow& window, const char* id) {
    for (auto* b : window.findChildren<QAbstractButton*>(QString::fromLatin1(id)))
        if (b->isVisible()) return b;
    return nullptr;
}

// Waits up to `ms`, handling events, for `done`.
template <class Pred>
bool pump_until(Pred done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return done();
}

// A sidebar entry. In a closed group the user's click is on the group,
// which opens it on its first entry, and that click is the one timed: an
// untimed click on the group before the entry's own would already have
// shown the view, and the entry's click would only time a view on screen.
std::function<void(app::MainWindow&, app::AppShell&)> nav(const char* id, const char* group) {
    return [id, group](app::MainWindow& window, app::AppShell&) {
        if (auto* b = find_button(window, id)) QTest::mouseClick(b, Qt::LeftButton);
        else if (auto* g = find_button(window, group)) QTest::mouseClick(g, Qt::LeftButton);
        else std::fprintf(stderr, "bench_clicks: no visible %s\n", id);
    };
}

std::function<void(app::MainWindow&, app::AppShell&)> type_search(const char* id, const char* text) {
    return [id, text](app::MainWindow& window, app::AppShell&) {
        QLineEdit* edit = nullptr;
        for (auto* e : window.findChildren<QLineEdit*>(QString::fromLatin1(id)))
            if (e->isVisible()) edit = e;
        if (!edit) {
            std::fprintf(stderr, "bench_clicks: no visible %s\n", id);
            return;
        }
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    };
}

// The step's widget must be there before it is clicked (the rows of the
// step before); without it the click waits for it, untimed.
std::function<void(app::MainWindow&, app::AppShell&)> press(const char* id, const char* list = nullptr) {
    return [id, list](app::MainWindow& window, app::AppShell&) {
        // A list named `list` is first down to the search's few rows.
        if (list)
            pump_until(
                [&] {
                    for (auto* v : window.findChildren<QAbstractItemView*>(QString::fromLatin1(list)))
                        if (v->isVisible() && v->model() && v->model()->rowCount() > 0 && v->model()->rowCount() <= 20)
                            return true;
                    return false;
                },
                8000);
        pump_until([&] { return find_button(window, id) != nullptr; }, 8000);
        if (auto* b = find_button(window, id)) QTest::mouseClick(b, Qt::LeftButton);
        else std::fprintf(stderr, "bench_clicks: no visible %s\n", id);
    };
}

std::vector<Step> steps() {
    std::vector<Step> s;
    auto tab = [&](const char* name, const char* id, const char* group) {
        s.push_back({name, {}, nav(id, group), in_content, rows_in_content});
    };
    s.push_back({"Tổng quan", {}, nav("nav-dashboard", ""), in_content,
                 [](QWidget* w, app::MainWindow& m, app::AppShell& sh) {
                     auto* dash = qobject_cast<ui::dashboard::DashboardView*>(sh.content()->currentWidget());
                     return in_content(w, m, sh) && dash && !dash->is_loading();
                 }});
    tab("Báo giá", "nav-sales-quotes", "nav-group-sales");
    tab("Đơn hàng bán", "nav-sales-orders", "nav-group-sales");
    // The sourcing inbox draws its requests as cards, or its empty state.
    s.push_back({"Xử lý Hỏi giá", {}, nav("nav-proc-sourcing", "nav-group-procurement"), in_content,
                 [](QWidget* w, app::MainWindow& m, app::AppShell& sh) {
                     return in_content(w, m, sh) &&
                            (named(w, QStringLiteral("src-group")) || named(w, QStringLiteral("src-empty")));
                 }});
    tab("Hàng thiếu", "nav-proc-backorders", "nav-group-procurement");
    tab("Đơn mua hàng", "nav-proc-po", "nav-group-procurement");
    tab("Nhà cung cấp", "nav-proc-suppliers", "nav-group-procurement");
    tab("Tồn kho", "nav-inv-stock", "nav-group-inventory");
    tab("Sổ cái XNT", "nav-inv-ledger", "nav-group-inventory");
    tab("Phiếu xuất", "nav-inv-dn", "nav-group-inventory");
    tab("Bảo hành", "nav-inv-rma", "nav-group-inventory");
    tab("Sổ quỹ", "nav-fin-cashbook", "nav-group-finance");
    tab("Phải thu", "nav-fin-ar", "nav-group-finance");
    tab("Phải trả", "nav-fin-ap", "nav-group-finance");
    tab("HĐĐT & Lãi gộp", "nav-fin-einvoice", "nav-group-finance");
    tab("Vật tư", "nav-catalog", "nav-group-directory");
    tab("Khách hàng", "nav-customers", "nav-group-directory");
    s.push_back({"Cài đặt", {}, nav("nav-settings", ""), in_content,
                 [](QWidget* w, app::MainWindow& m, app::AppShell& sh) { return in_content(w, m, sh); }});
    tab("Báo giá (lại)", "nav-sales-quotes", "nav-group-sales");
    s.push_back({"Tìm báo giá", {}, type_search("quote-search-input", "BG-50000"), in_content, found_in_content});
    // The search leaves the two versions of BG-50000, each of 30 lines.
    s.push_back({"Mở báo giá 30 dòng", {}, press("open-q-0", "quote-table"), in_content,
                 [](QWidget* w, app::MainWindow& m, app::AppShell& sh) {
                     return in_content(w, m, sh) && named(w, QStringLiteral("item-row-"));
                 }});
    tab("Đơn hàng bán (lại)", "nav-sales-orders", "nav-group-sales");
    s.push_back({"Chi tiết đơn hàng", {}, press("so-tbl-view-0"), in_dialog,
                 [](QWidget* w, app::MainWindow& m, app::AppShell& sh) {
                     return in_dialog(w, m, sh) && named(w, QStringLiteral("so-det-lines"));
                 }});
    tab("Vật tư (lại)", "nav-catalog", "nav-group-directory");
    s.push_back({"Tìm vật tư", {}, type_search("catalog-search", "SKU-1234"), in_content, found_in_content});
    s.push_back({"Tìm nhanh", {},
                 [](app::MainWindow&, app::AppShell& sh) {
                     QTest::keyClick(&sh, Qt::Key_K, Qt::ControlModifier);
                     if (auto* input = sh.window()->findChild<QLineEdit*>(QStringLiteral("quick-jump-input")))
                         QTest::keyClicks(input, QStringLiteral("SO-4242"));
                     for (QWidget* w : QApplication::topLevelWidgets())
                         if (auto* input = w->findChild<QLineEdit*>(QStringLiteral("quick-jump-input"));
                             input && input->isVisible() && input->text().isEmpty())
                             QTest::keyClicks(input, QStringLiteral("SO-4242"));
                 },
                 [](QWidget* w, app::MainWindow&, app::AppShell&) { return named(w, QStringLiteral("quick-jump")); },
                 [](QWidget* w, app::MainWindow&, app::AppShell&) {
                     return named(w, QStringLiteral("quick-jump-row-0"));
                 }});
    // The quick jump's answer opened: the quotation in the builder.
    s.push_back({"Mở báo giá từ Tìm nhanh",
                 [](app::MainWindow&, app::AppShell& sh) {
                     // The quick jump of the click before has closed.
                     pump_until([] { return false; }, 300);
                     QTest::keyClick(&sh, Qt::Key_K, Qt::ControlModifier);
                     QLineEdit* input = nullptr;
                     pump_until(
                         [&] {
                             for (QWidget* w : QApplication::topLevelWidgets())
                                 if (auto* i = w->findChild<QLineEdit*>(QStringLiteral("quick-jump-input"));
                                     i && i->isVisible())
                                     input = i;
                             return input != nullptr;
                         },
                         4000);
                     if (!input) {
                         std::fprintf(stderr, "bench_clicks: the quick jump did not open\n");
                         return;
                     }
                     QTest::keyClicks(input, QStringLiteral("BG-50000"));
                     pump_until(
                         [&] {
                             for (QWidget* w : QApplication::topLevelWidgets())
                                 if (auto* row = w->findChild<QWidget*>(QStringLiteral("quick-jump-row-0"));
                                     row && row->isVisible())
                                     return true;
                             return false;
                         },
                         8000);
                 },
                 [](app::MainWindow&, app::AppShell&) {
                     for (QWidget* w : QApplication::topLevelWidgets())
                         if (auto* i = w->findChild<QLineEdit*>(QStringLiteral("quick-jump-input")); i && i->isVisible())
                             QTest::keyClick(i, Qt::Key_Return);
                 },
                 in_content,
                 [](QWidget* w, app::MainWindow& m, app::AppShell& sh) {
                     return in_content(w, m, sh) && named(w, QStringLiteral("item-row-"));
                 }});
    // A name typed without its diacritics into the customer search.
    s.push_back({"Tìm khách hàng không dấu",
                 [](app::MainWindow& m, app::AppShell& sh) {
                     nav("nav-customers", "nav-group-directory")(m, sh);
                     pump_until(
                         [&] {
                             for (auto* v : m.findChildren<QAbstractItemView*>())
                                 if (within(v, sh.content()) && v->isVisible() && v->model() &&
                                     v->model()->rowCount() > 0)
                                     return true;
                             return false;
                         },
                         8000);
                 },
                 type_search("customers-search", "nguyen duc"), in_content,
                 [](QWidget* w, app::MainWindow& m, app::AppShell& sh) {
                     if (!in_content(w, m, sh) || !list_rows(w)) return false;
                     auto* view = qobject_cast<QAbstractItemView*>(w->parentWidget());
                     const QAbstractItemModel* model = view->model();
                     for (int c = 0; c < model->columnCount(); ++c)
                         if (model->index(0, c).data().toString().contains(QStringLiteral("Nguyễn Đức")))
                             return true;
                     return false;
                 }});
    return s;
}

// What one click measured; a missing time means the frame never came.
struct Measure {
    std::optional<double> first_ms;
    std::optional<double> rows_ms;
    double stall_ms = 0;
};

// Watches every paint in the application for the running step.
class PaintWatch : public QObject {
public:
    const Step* step = nullptr;
    app::MainWindow* window = nullptr;
    app::AppShell* shell = nullptr;
    QElapsedTimer clock;
    Measure m;

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && step && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            const double at = double(clock.nsecsElapsed()) / 1e6;
            if (!m.first_ms && step->inside(w, *window, *shell)) m.first_ms = at;
            if (!m.rows_ms && step->shows_rows(w, *window, *shell)) {
                m.rows_ms = at;
                if (!m.first_ms) m.first_ms = at;
            }
        }
        return false;
    }
};

// Until no background task runs and the events they posted are handled,
// for at most `ms`.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    int quiet = 0;
    // Quiet for a few turns in a row: a result handled may start the next read.
    while (quiet < 4 && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        quiet = ui::background_pool().activeThreadCount() == 0 ? quiet + 1 : 0;
        QThread::usleep(2000);
    }
    if (quiet < 4) std::fprintf(stderr, "bench_clicks: the program was still busy after %d ms\n", ms);
}

double monotonic_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

Measure run_step(const Step& step, app::MainWindow& window, app::AppShell& shell, PaintWatch& watch, int timeout_ms) {
    if (step.prepare) step.prepare(window, shell);
    settle(20000);
    const bool marks = env_int("ZAREM_BENCH_CLICK_MARKS", 0) != 0;
    const double started = monotonic_s();
    watch.m = {};
    watch.window = &window;
    watch.shell = &shell;
    watch.step = &step;
    // The 5 ms ticker: its lateness is how long the UI thread was kept busy.
    QElapsedTimer since;
    double worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double gap = double(since.nsecsElapsed()) / 1e6;
        worst = std::max(worst, gap - 5.0);
        since.restart();
    });
    watch.clock.start();
    since.start();
    tick.start();
    // The click itself runs on the UI thread: its own length is a stall too.
    step.act(window, shell);
    worst = std::max(worst, double(since.nsecsElapsed()) / 1e6 - 5.0);
    since.restart();
    pump_until([&] { return watch.m.rows_ms.has_value(); }, timeout_ms);
    tick.stop();
    watch.step = nullptr;
    Measure out = watch.m;
    out.stall_ms = std::max(0.0, worst);
    if (marks)
        std::fprintf(stderr, "bench_clicks: mark %s %.6f,%.6f\n", step.name.c_str(), started, monotonic_s());
    // A short pause, as a user's, before the next click.
    pump_until([] { return false; }, 150);
    return out;
}

// What the screen shows once a click's rows are there (the window and any
// dialog it opened), for a look by eye: ZAREM_BENCH_CLICK_SHOTS names the
// folder, the first round only.
void save_pictures(const std::string& folder, std::size_t step, QWidget& window) {
    pump_until([] { return false; }, 200);
    std::error_code ec;
    fs::create_directories(folder, ec);
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isWindow()) continue;
        const QString name = QString::fromStdString(fmt::format("{}/click-{:02}-{}.png", folder, step, n++));
        if (!w->grab().save(name)) std::fprintf(stderr, "bench_clicks: cannot save %s\n", name.toUtf8().constData());
    }
    (void)window;
}

std::vector<std::vector<Measure>> run_rounds(const std::vector<Step>& all) {
    bench::ensure_offscreen_app("bench_clicks");
    bench::run_data_folder("clicks");
    const fs::path file = ensure_database();
    cloud::CloudSession session;
    session.storage_mode = StorageMode::Offline;
    BENCH_CHECK(cloud::save_cloud_session(session));
    const int rounds = std::max(1, env_int("ZAREM_BENCH_CLICK_ROUNDS", 3));
    const int timeout = env_int("ZAREM_BENCH_CLICK_TIMEOUT_MS", 6000);
    const char* shots_env = std::getenv("ZAREM_BENCH_CLICK_SHOTS");
    const std::string shots = shots_env ? shots_env : "";
    std::vector<std::vector<Measure>> by_step(all.size());
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    for (int r = 0; r < rounds; ++r) {
        auto shared = db::open_database_at_path(file, StorageMode::Offline);
        BENCH_CHECK(shared);
        auto opened = app::open_main_window(*shared, StorageMode::Offline);
        BENCH_CHECK(opened);
        std::unique_ptr<app::MainWindow> window(*opened);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        app::AppShell* shell = app::install_app_shell(*window);
        if (!QTest::qWaitForWindowExposed(window.get())) std::fprintf(stderr, "bench_clicks: window not exposed\n");
        // The start-up loads settle before the first click.
        pump_until([] { return false; }, 1500);
        for (std::size_t i = 0; i < all.size(); ++i) {
            by_step[i].push_back(run_step(all[i], *window, *shell, watch, timeout));
            if (!shots.empty() && r == 0) save_pictures(shots, i + 1, *window);
            // The detail dialog and the quick jump close before the next click.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != window.get() && w->isVisible() && w->isWindow()) w->close();
        }
        window->close();
        window.reset();
        pump_until([] { return false; }, 300);
    }
    qApp->removeEventFilter(&watch);
    return by_step;
}

std::optional<double> median(std::vector<std::optional<double>> v) {
    // A missing time counts as the longest.
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
        if (!a) return false;
        if (!b) return true;
        return *a < *b;
    });
    return v[v.size() / 2];
}

struct Row {
    std::string name;
    std::optional<double> first, rows;
    double stall = 0;
};

const std::vector<Row>& table() {
    static const std::vector<Row> rows = [] {
        const auto all = steps();
        const auto by_step = run_rounds(all);
        std::vector<Row> out;
        for (std::size_t i = 0; i < all.size(); ++i) {
            std::vector<std::optional<double>> f, r, st;
            for (const auto& m : by_step[i]) {
                f.push_back(m.first_ms);
                r.push_back(m.rows_ms);
                st.push_back(m.stall_ms);
            }
            out.push_back({all[i].name, median(f), median(r), *median(st)});
        }
        auto cell = [](const std::optional<double>& v) { return v ? fmt::format("{:.0f}", *v) : std::string("—"); };
        int first_ok = 0, rows_ok = 0, stall_ok = 0;
        std::fprintf(stderr, "\n| # | click | first frame ms | rows ms | worst stall ms |\n|---|---|---:|---:|---:|\n");
        for (std::size_t i = 0; i < out.size(); ++i) {
            const Row& r = out[i];
            first_ok += r.first && *r.first <= 100;
            rows_ok += r.rows && *r.rows <= 1000;
            stall_ok += r.stall <= 50;
            std::fprintf(stderr, "| %zu | %s | %s | %s | %.0f |\n", i + 1, r.name.c_str(), cell(r.first).c_str(),
                         cell(r.rows).c_str(), r.stall);
        }
        std::fprintf(stderr, "\nfirst frame ≤ 100 ms: %d of %zu; rows ≤ 1 s: %d of %zu; no stall over 50 ms: %d of %zu\n\n",
                     first_ok, out.size(), rows_ok, out.size(), stall_ok, out.size());
        return out;
    }();
    return rows;
}

// One benchmark a click: its time is the rows' time (the wait's bound when
// they never came), its counters the three figures.
void BM_Click(benchmark::State& state, std::size_t index) {
    const Row& r = table()[index];
    const double timeout = env_int("ZAREM_BENCH_CLICK_TIMEOUT_MS", 6000);
    for (auto _ : state) state.SetIterationTime((r.rows ? *r.rows : timeout) / 1000.0);
    state.counters["first_ms"] = r.first ? *r.first : -1;
    state.counters["rows_ms"] = r.rows ? *r.rows : -1;
    state.counters["stall_ms"] = r.stall;
}

// The bare baseline: a 5 ms ticker on an idle event loop, for the
// lateness the machine itself adds.
void BM_IdleTickerLateness(benchmark::State& state) {
    bench::ensure_offscreen_app("bench_clicks");
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer since;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worst = std::max(worst, double(since.nsecsElapsed()) / 1e6 - 5.0);
            since.restart();
        });
        since.start();
        tick.start();
        pump_until([] { return false; }, 500);
    }
    state.counters["stall_ms"] = worst;
}
BENCHMARK(BM_IdleTickerLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

// The bare reads beside the first visits: each list's query on the same
// file, stepped to its end with every column read as text, on a connection
// of its own and nothing else running. A visit's rows cannot come sooner
// than its read; the cash book's first page comes from its glance.
struct BareRead {
    const char* name;
    const char* sql;
};
const BareRead kBareReads[] = {
    {"Báo giá: every quotation", "SELECT * FROM quotes ORDER BY id DESC"},
    {"Đơn hàng bán: every order", "SELECT * FROM sales_orders ORDER BY id DESC"},
    {"Sổ quỹ: first page (glance)",
     "SELECT * FROM payment_records ORDER BY payment_date DESC, id DESC LIMIT 20"},
    {"Sổ quỹ: every voucher", "SELECT * FROM payment_records ORDER BY id DESC"},
    {"Khách hàng: every customer", "SELECT * FROM customers ORDER BY id DESC"},
    {"Vật tư: every item", "SELECT * FROM catalog_items ORDER BY id DESC"},
};

void BM_BareRead(benchmark::State& state, std::size_t index) {
    const fs::path file = ensure_database();
    auto conn = db::Connection::open_read_only(file.string());
    BENCH_CHECK(conn);
    std::size_t rows = 0;
    for (auto _ : state) {
        auto st = conn->prepare(kBareReads[index].sql);
        BENCH_CHECK(st);
        rows = 0;
        std::size_t bytes = 0;
        while (*st->step()) {
            for (int c = 0; c < st->column_count(); ++c)
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(st->raw(), c)) +
                         (sqlite3_column_text(st->raw(), c) != nullptr);
            ++rows;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

const bool registered = [] {
    for (std::size_t i = 0; i < std::size(kBareReads); ++i)
        benchmark::RegisterBenchmark(fmt::format("BM_BareRead/{}", kBareReads[i].name).c_str(), BM_BareRead, i)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    const auto all = steps();
    for (std::size_t i = 0; i < all.size(); ++i)
        benchmark::RegisterBenchmark(fmt::format("BM_Click/{:02}", i + 1).c_str(), BM_Click, i)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
