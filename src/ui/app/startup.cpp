#include "ui/app/startup.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "cloud/session.h"
#include "models/codes.h"
#include "ui/app/app_shell.h"
#include "ui/app/crash_log.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/theme.h"
#include "utils/ui_prefs.h"

namespace zarem::app {

ZaremApplication::ZaremApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Zarem"));
    setOrganizationName(QStringLiteral("Zarem"));
    setApplicationDisplayName(QString::fromUtf8(kMainWindowTitle));
}

bool ZaremApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        log_panic(std::current_exception());
        return false;
    }
}

Result<StartupPlan> open_startup_database() {
    StartupPlan plan;
    // The session is read only to learn the mode; it is not kept.
    plan.mode = cloud::is_cloud_online_mode(cloud::load_cloud_session()) ? StorageMode::Online
                                                                          : StorageMode::Offline;
    plan.database_path = ZTRY(db::database_path_for_mode(plan.mode));
    plan.database = ZTRY(db::open_database_at_path(plan.database_path, plan.mode));
    return plan;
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

int run_zarem(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    install_panic_hook();

    auto plan = open_startup_database();
    if (!plan) {
        report_startup_failure(plan.error());
        return 1;
    }
    const bool dark = startup_theme_is_dark();

    ZaremApplication app(argc, argv);
    ui::apply_theme(app, dark);
    // Background work is drained before the application object goes away, so
    // no task hands a result to a dead event loop.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { ui::shutdown_background_pool(); });

    // The shell goes in before the window is shown: one layout, one paint.
    auto window = open_main_window(plan->database, plan->mode, [](MainWindow& w) { install_app_shell(w); });
    if (!window) {
        report_window_open_failure(window.error());
        return 1;
    }

    if (const char* probe = std::getenv("ZAREM_EXIT_AFTER_SHOWN"); probe && *probe) {
        MainWindow* w = *window;
        const char* shot = std::getenv("ZAREM_SCREENSHOT");
        const QString shot_path = shot ? QString::fromUtf8(shot) : QString();
        auto report = [w, started, shot_path] {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - started)
                                .count();
            std::printf("ZAREM_SHOWN %lld %dx%d %s %s\n", static_cast<long long>(ms), w->width(), w->height(),
                        ui::is_dark_theme_active() ? "dark" : "light", w->windowTitle().toUtf8().constData());
            std::fflush(stdout);
            if (shot_path.isEmpty()) {
                QCoreApplication::quit();
                return;
            }
            // Give the window a moment to paint, then take the whole screen
            // (what a user would see), or the window itself on a platform
            // without a screen to read back.
            QTimer::singleShot(400, w, [w, shot_path] {
                QScreen* screen = w->screen();
                QPixmap picture = screen ? screen->grabWindow(0) : QPixmap();
                if (picture.isNull() || QGuiApplication::platformName() == QLatin1String("offscreen"))
                    picture = w->grab();
                if (!picture.save(shot_path)) std::fprintf(stderr, "ZAREM_SCREENSHOT_FAILED\n");
                QCoreApplication::quit();
            });
        };
        // After the first expose has been processed: the window is on screen.
        QTimer::singleShot(0, w, report);
    }
    const int code = app.exec();
    ui::shutdown_background_pool();
    return code;
}

}  // namespace zarem::app
