#include "ui/app/startup.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include "cloud/auto_sync.h"
#include "cloud/realtime/realtime_client.h"
#include "cloud/rest_transport.h"
#include "cloud/rpc_actions.h"
#include "cloud/session.h"
#include "cloud/sync/quote_push.h"
#include "cloud/sync/rpc_calls.h"
#include "cloud/sync/session_dispatch_cloud.h"
#include "cloud/sync/sync_run.h"
#include "db/reader_pool.h"
#include "models/codes.h"
#include "ui/app/app_logo.h"
#include "ui/app/app_shell.h"
#include "ui/app/crash_log.h"
#include "ui/app/main_window.h"
#include "ui/app/shell_controller.h"
#include "ui/app/stock_link_repair.h"
#include "ui/common/background_task.h"
#include "ui/common/qt_translation.h"
#include "ui/common/theme.h"
#include "ui/quote_builder/quote_tasks.h"
#include "utils/ui_prefs.h"

namespace zarem::app {

// No display name: the window system would add it after every dialog's
// title, and a window manager then cuts a narrow dialog's title in its
// middle, where the document's code stands. The main window carries the
// program's title itself.
void name_the_program() {
    QCoreApplication::setApplicationName(QStringLiteral("Zarem"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zarem"));
}

ZaremApplication::ZaremApplication(int& argc, char** argv) : QApplication(argc, argv) { name_the_program(); }

bool ZaremApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        log_panic(std::current_exception());
        return false;
    }
}

namespace {
// The mode and the file, without the database.
Result<StartupPlan> startup_target() {
    StartupPlan plan;
    // The session is read only to learn the mode; it is not kept.
    plan.mode = cloud::is_cloud_online_mode(cloud::load_cloud_session()) ? StorageMode::Online
                                                                          : StorageMode::Offline;
    plan.database_path = ZTRY(db::database_path_for_mode(plan.mode));
    return plan;
}
}  // namespace

Result<StartupPlan> open_startup_database() {
    StartupPlan plan = ZTRY(startup_target());
    plan.database = ZTRY(db::open_database_at_path(plan.database_path, plan.mode));
    return plan;
}

Result<std::unique_ptr<StartupDatabaseOpening>> StartupDatabaseOpening::start() {
    std::unique_ptr<StartupDatabaseOpening> opening(new StartupDatabaseOpening());
    opening->plan_ = ZTRY(startup_target());
    StartupPlan& plan = opening->plan_;
    plan.database = {std::make_shared<db::ConnectionCell>(), std::make_shared<db::PathCell>()};
    plan.database.path->path = plan.database_path;

    // The readers belong to the program's cell, attached before any load
    // can ask for one; none is lent before the file is migrated.
    db::attach_reader_pool(plan.database, db::kDefaultReaderCount);
    auto readers_held = std::make_unique<db::ReadersPaused>(plan.database.connection);

    std::promise<void> holding;
    std::future<void> held = holding.get_future();
    opening->worker_ = std::thread([cell = plan.database.connection, path = plan.database_path, mode = plan.mode,
                                    holding = std::move(holding), readers_held = std::move(readers_held),
                                    outcome = &opening->outcome_]() mutable {
        std::lock_guard lock(cell->mutex);
        holding.set_value();
        Status result;
        try {
            // Opened on cells of its own, then moved into the shared one
            // (as a mode switch does). The stock-link repair waits for the
            // window (StockLinkRepairRun).
            auto opened = db::open_database_at_path(path, mode, db::StockLinkRepair::ByCaller);
            if (opened) cell->connection = std::move(opened->connection->connection);
            else result = std::unexpected(opened.error());
        } catch (const std::exception& e) {
            result = fail(e.what());
        }
        if (!result) cell->poisoned = true;
        *outcome = std::move(result);
        readers_held.reset();
    });
    // Nobody else may take the lock before the worker has it.
    held.wait();
    return opening;
}

StartupDatabaseOpening::~StartupDatabaseOpening() {
    if (worker_.joinable()) worker_.join();
}

Status StartupDatabaseOpening::wait() {
    if (worker_.joinable()) worker_.join();
    return outcome_;
}

namespace {
struct HeldQtMessage {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
};
std::mutex g_held_mutex;
std::vector<HeldQtMessage> g_held_messages;
QtMessageHandler g_qt_handler = nullptr;
bool g_holding = false;

void write_out(QtMessageHandler handler, const std::vector<HeldQtMessage>& held) {
    if (!handler) return;
    for (const HeldQtMessage& m : held) {
        const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
        handler(m.type, context, m.text);
    }
}

void holding_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::vector<HeldQtMessage> before_fatal;
    {
        std::lock_guard lock(g_held_mutex);
        if (g_holding && type != QtFatalMsg) {
            g_held_messages.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                                       context.category ? context.category : "", context.line, text});
            return;
        }
        // A fatal message ends the process: what was held goes out before it.
        if (type == QtFatalMsg) before_fatal.swap(g_held_messages);
    }
    write_out(g_qt_handler, before_fatal);
    if (g_qt_handler) g_qt_handler(type, context, text);
}

void stop_holding(bool write_held) {
    std::vector<HeldQtMessage> held;
    QtMessageHandler handler = nullptr;
    {
        std::lock_guard lock(g_held_mutex);
        if (!g_holding) return;
        g_holding = false;
        held.swap(g_held_messages);
        handler = g_qt_handler;
    }
    qInstallMessageHandler(handler);
    if (write_held) write_out(handler, held);
}
}  // namespace

void hold_qt_messages() {
    std::lock_guard lock(g_held_mutex);
    if (g_holding) return;
    g_holding = true;
    g_qt_handler = qInstallMessageHandler(holding_message_handler);
}

void release_qt_messages() { stop_holding(true); }
void drop_qt_messages() { stop_holding(false); }

FirstPaintProbe::FirstPaintProbe(QWidget* window, std::function<void()> painted)
    : QObject(window), painted_(std::move(painted)) {}

bool FirstPaintProbe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == parent() && painted_) {
        auto painted = std::move(painted_);
        painted_ = nullptr;
        painted();
    }
    return false;
}

bool startup_theme_is_dark() {
    auto path = ui_prefs_path();
    if (!path) return false;
    return is_dark_theme_mode(load_ui_prefs(*path).theme_mode);
}

std::string startup_failure_message(const Error& error) {
    return std::string(kStartupDatabaseErrorPrefix) + error.full_text();
}

void report_startup_failure(const Error& error) {
    const std::string message = startup_failure_message(error);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    write_crash_log(kCrashTagStartup, message);
}

void install_cloud_procedures() {
    cloud::install_cloud_rpc_actions();
    cloud::install_cloud_sync_rpc_calls();
    cloud::install_cloud_sync_run();
    cloud::install_quote_status_push();
    ui::quote_builder::QuoteCloudCalls quote_calls = ui::quote_builder::installed_quote_cloud_calls();
    quote_calls.change_quote_status = cloud::change_quote_status_on_cloud;
    quote_calls.submit_or_approve_quote = [](const cloud::CloudSession& given, std::int64_t cloud_quote_id,
                                             const std::string& action, const std::string& lost_reason) {
        cloud::CloudSession session = given;
        return cloud::call_submit_or_approve_quote_rpc(session, cloud_quote_id, action, lost_reason);
    };
    ui::quote_builder::set_quote_cloud_calls(std::move(quote_calls));
}

std::thread start_font_configuration() {
#if defined(__linux__)
    // The library Qt's font database loaded with it, looked up rather than
    // linked: the first call reads the configuration once for the process
    // (calls racing it wait or drop their copy), later ones return at once.
    using FontConfigInit = int (*)();
    auto* init = reinterpret_cast<FontConfigInit>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (init) return std::thread([init] { (void)init(); });
#endif
    return {};
}

int run_zarem(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    install_panic_hook();
    // libcurl is not loaded here: the first transfer loads it and runs its
    // global set-up (utils/curl_global.h).

    // Its few milliseconds run beside the start's other work (the files'
    // look-up, the application object) instead of in front of the theme's
    // first font.
    std::thread font_configuration = start_font_configuration();
    // The file is opened and migrated on a worker while the window is built.
    auto opening = StartupDatabaseOpening::start();
    if (!opening) {
        if (font_configuration.joinable()) font_configuration.join();
        report_startup_failure(opening.error());
        return 1;
    }
    const StartupPlan& plan = (*opening)->plan();
    const bool dark = startup_theme_is_dark();
    // Every landed write's schedule_cloud_auto_sync() becomes a real request
    // on the program's one database handle; a mode switch attaches the other
    // file to the same handle, and each request and run checks which one.
    cloud::set_cloud_auto_sync_scheduler([database = plan.database](std::chrono::milliseconds delay) {
        cloud::request_cloud_auto_sync(database, delay);
    });

    install_cloud_procedures();
    cloud::install_dispatch_cloud(plan.database);

    hold_qt_messages();
    ZaremApplication app(argc, argv);
    // Before any widget: Qt's own dialogs and buttons read it when they are built.
    ui::install_qt_vietnamese(app);
    // The logo (the window icon, the chooser's and the sidebar's picture) is
    // drawn, and scaled to the sizes they show, on a worker while the theme
    // is applied. Started after the
    // application, so that Qt takes this thread for its main one.
    std::thread logo_drawing([] { (void)app_logo_image_scaled(52); });
    if (font_configuration.joinable()) font_configuration.join();
    ui::apply_theme(app, dark);
    logo_drawing.join();
    // Background work is drained before the application object goes away, so
    // no task hands a result to a dead event loop.
    // A transfer still running would hold up the drain for up to its time-out.
    const auto stop_background_work = [] {
        cloud::shutdown_realtime_worker();
        cloud::shutdown_cloud_auto_sync();
        cloud::abort_cloud_transfers();
        ui::shutdown_background_pool();
    };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, stop_background_work);

    // The shell starts the Realtime worker once while it builds its state.
    RealtimeHub::instance().set_thread_starter([] { return cloud::start_realtime_worker(); });

    // The shell goes in before the window is shown: one layout, one paint.
    // The window is shown only on a database that is open and migrated; the
    // loads the shell started meanwhile wait on the connection's lock.
    Status database_ready;
    AppShell* shell = nullptr;
    auto window = open_main_window(plan.database, plan.mode, [&](MainWindow& w) -> Status {
        shell = install_app_shell(w);
        database_ready = (*opening)->wait();
        return database_ready;
    });
    if (!database_ready) {
        // The window was never shown and is gone; so is the shell's work.
        drop_qt_messages();
        report_startup_failure(database_ready.error());
        stop_background_work();
        return 1;
    }
    release_qt_messages();
    if (!window) {
        report_window_open_failure(window.error());
        return 1;
    }

    // The Offline file's stock links, once the window is up and off the UI
    // thread: on a file that needs it, with its progress in the window.
    if (plan.mode == StorageMode::Offline && shell) {
        QTimer::singleShot(0, shell, [shell, database = plan.database] {
            StockLinkRepairRun::start(*shell, stock_link_repair_steps(database));
        });
    }

    if (const char* probe = std::getenv("ZAREM_EXIT_AFTER_SHOWN"); probe && *probe) {
        MainWindow* w = *window;
        const char* shot = std::getenv("ZAREM_SCREENSHOT");
        const QString shot_path = shot ? QString::fromUtf8(shot) : QString();
        const auto elapsed_ms = [started] {
            return static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                    .count());
        };
        // The window is shown and the event loop has reached its first events.
        QTimer::singleShot(0, w, [w, elapsed_ms] {
            std::printf("ZAREM_SHOWN %lld %dx%d %s %s\n", elapsed_ms(), w->width(), w->height(),
                        ui::is_dark_theme_active() ? "dark" : "light", w->windowTitle().toUtf8().constData());
            std::fflush(stdout);
        });
        // Its first frame is drawn and flushed: queued behind the first paint
        // pass. A platform that never paints the window still goes on after
        // two seconds.
        auto painted = [w, elapsed_ms, shot_path, done = std::make_shared<bool>(false)] {
            if (*done) return;
            *done = true;
            std::printf("ZAREM_PAINTED %lld\n", elapsed_ms());
            std::fflush(stdout);
            if (shot_path.isEmpty()) {
                QCoreApplication::quit();
                return;
            }
            // A picture of another screen: the buttons named in
            // ZAREM_SCREENSHOT_CLICK (comma-separated element ids) are
            // clicked in order first, and their loads given time to land.
            int wait_ms = 400;
            if (const char* clicks = std::getenv("ZAREM_SCREENSHOT_CLICK"); clicks && *clicks) {
                for (const QString& id : QString::fromUtf8(clicks).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    auto* button = w->findChild<QAbstractButton*>(id.trimmed());
                    if (!button) std::fprintf(stderr, "ZAREM_SCREENSHOT_NO_BUTTON %s\n", id.toUtf8().constData());
                    else button->click();
                    QCoreApplication::processEvents();
                }
                wait_ms = 1500;
            }
            // Give the window a moment to paint, then take the whole screen
            // (what a user would see), or the window itself on a platform
            // without a screen to read back.
            QTimer::singleShot(wait_ms, w, [w, shot_path] {
                QScreen* screen = w->screen();
                QPixmap picture = screen ? screen->grabWindow(0) : QPixmap();
                if (picture.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen"))
                    picture = w->grab();
                if (!picture.save(shot_path)) std::fprintf(stderr, "ZAREM_SCREENSHOT_FAILED\n");
                QCoreApplication::quit();
            });
        };
        w->installEventFilter(new FirstPaintProbe(w, [w, painted] { QTimer::singleShot(0, w, painted); }));
        QTimer::singleShot(2000, w, painted);
    }
    const int code = app.exec();
    ui::shutdown_background_pool();
    return code;
}

}  // namespace zarem::app
