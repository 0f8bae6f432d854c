/*
 * Opens the shell window on a temporary offline database and checks its whole opening path: the
 * content hook, the size and place on the screen, the report of a failure and the drawing in both
 * themes. Tests that open a window take ownership of it and turn off deletion on close, so it is
 * destroyed exactly once. Background results and toasts arrive through the event loop, which
 * wait_until keeps running. The geometry tests need no window, as they call the bounds functions
 * directly.
 */
#include "ui/app/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <cstdlib>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"
#include "ui/app/shell_loads.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"

namespace zarem::app {
namespace {
namespace fs = std::filesystem;

// Processes events until done() holds or the time is up, then asks once more. Given a condition
// that is never true, it simply keeps the window alive for ms milliseconds.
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

class MainWindowTest : public ::testing::Test {
protected:
    // Declared before the database so that it is destroyed after it, when the file inside is no
    // longer in use.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
};

TEST_F(MainWindowTest, AHookThatFailsLeavesNoWindowShown) {
    // Turns null when the window is destroyed, which is how the test sees that a failed opening
    // cleans up after its hook.
    QPointer<MainWindow> filled;
    auto opened = open_main_window(database, StorageMode::Offline, [&](MainWindow& w) -> Status {
        filled = &w;
        w.set_shell_content(new QWidget());
        return fail("Không mở được tệp cơ sở dữ liệu.");
    });
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "Không mở được tệp cơ sở dữ liệu.");
    // The window the hook filled is gone, never shown.
    EXPECT_TRUE(filled.isNull());
    // No main window may be left among the top-level widgets, hidden ones included.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<MainWindow*>(w), nullptr);

    // A hook that succeeds: its content, shown.
    auto shown = open_main_window(database, StorageMode::Offline, [](MainWindow& w) -> Status {
        auto* content = new QWidget();
        content->setObjectName(QStringLiteral("hook-content"));
        w.set_shell_content(content);
        return {};
    });
    ASSERT_TRUE(shown) << shown.error().full_text();
    std::unique_ptr<MainWindow> window(*shown);
    // The unique_ptr owns the window now; if closing it also deleted it, it would be destroyed
    // twice.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->shell_content()->objectName(), QStringLiteral("hook-content"));
}

TEST_F(MainWindowTest, OpensWithTitleSizeAndElementIds) {
    auto opened = open_main_window(database, StorageMode::Offline);
    ASSERT_TRUE(opened) << opened.error().full_text();
    std::unique_ptr<MainWindow> window(*opened);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(window->objectName(), QStringLiteral("main-window"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zarem — Quản lý & Lập Báo giá"));
    // The length in UTF-8 bytes, not characters: the title has 29 characters, and its dash and
    // accented letters take 9 bytes more.
    EXPECT_EQ(QString::fromUtf8(kMainWindowTitle).toUtf8().size(), 38);
    EXPECT_EQ(window->size(), QSize(1280, 820));
    EXPECT_EQ(window->minimumSize(), QSize(1080, 680));
    EXPECT_FALSE(window->windowIcon().isNull());
    ASSERT_NE(window->root(), nullptr);
    EXPECT_EQ(window->root()->objectName(), QStringLiteral("app-root"));
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("shell-placeholder")), nullptr);

    // The company name arrives from the settings record in the background.
    auto* company = window->findChild<QLabel*>(QStringLiteral("shell-company-name"));
    ASSERT_NE(company, nullptr);
    // The label starts empty and is filled by a background load, so it can be read only after
    // events have run.
    EXPECT_TRUE(wait_until([&] { return !company->text().isEmpty(); }));
    EXPECT_EQ(company->text().toStdString(), window->shell_loads()->branding().company_name);

    // A view plugged in replaces the placeholder; notifications draw above it.
    auto* view = new QWidget();
    view->setObjectName(QStringLiteral("app-shell"));
    // The replaced widget is handed back and not destroyed, so the caller has to delete it. The
    // new one becomes a child of the root.
    QWidget* previous = window->set_shell_content(view);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->objectName(), QStringLiteral("shell-placeholder"));
    delete previous;
    EXPECT_EQ(window->shell_content(), view);
    EXPECT_EQ(view->parentWidget(), window->root());
    ui::push_info_toast_static(window.get(), "Xin chào");
    auto* host = window->findChild<ui::ToastHost*>(QStringLiteral("toast-host"));
    ASSERT_NE(host, nullptr);
    // The centre of the toast host has to lie in the lower right quarter of the window.
    EXPECT_GT(host->geometry().center().x(), window->width() / 2);
    EXPECT_GT(host->geometry().center().y(), window->height() / 2);
}

TEST(MainWindowBounds, CentredOnThePrimaryScreen) {
    // Without a screen the full size is placed at the origin.
    EXPECT_EQ(main_window_bounds(nullptr), QRect(0, 0, 1280, 820));
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(main_window_bounds(screen), main_window_bounds_in(screen->availableGeometry()));
}

TEST(MainWindowBounds, ClampedToTheAvailableAreaAndCentred) {
    struct Case {
        QRect available;
        QRect window;
        QSize minimum;
    };
    // Each side is the smaller of the wanted and the available length, and what is left over is
    // split evenly. For 1920 by 1080 that is (1920 - 1280) / 2 = 320 and (1080 - 820) / 2 = 130.
    // At 1366 by 740 the height is cut to 740, so the window starts at the area's top, 28, and at
    // x = 43. An empty area counts as no limit.
    const std::vector<Case> cases = {
        // A large screen: the full size in the middle.
        {QRect(0, 0, 1920, 1080), QRect(320, 130, 1280, 820), QSize(1080, 680)},
        // 1366 by 768 with a 28 px panel on top: as tall as the area, never taller than the screen.
        {QRect(0, 28, 1366, 740), QRect(43, 28, 1280, 740), QSize(1080, 680)},
        // Xvfb at 1440 by 900, no panel.
        {QRect(0, 0, 1440, 900), QRect(80, 40, 1280, 820), QSize(1080, 680)},
        // A second screen to the right.
        {QRect(1920, 0, 1280, 800), QRect(1920, 0, 1280, 800), QSize(1080, 680)},
        // Smaller than the minimum: the area, and the minimum gives way.
        {QRect(0, 0, 1024, 600), QRect(0, 0, 1024, 600), QSize(1024, 600)},
        {QRect(), QRect(0, 0, 1280, 820), QSize(1080, 680)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.available.width()) + "x" + testing::PrintToString(c.available.height()));
        const QRect r = main_window_bounds_in(c.available);
        EXPECT_EQ(r, c.window) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_EQ(main_window_minimum_in(c.available), c.minimum);
        // An empty rectangle contains nothing, so the check is left out for that case.
        if (!c.available.isEmpty()) { EXPECT_TRUE(c.available.contains(r)); }
    }
}

TEST(MainWindowOpening, FailureGoesToStandardErrorAndTheCrashLog) {
    test::TempDataDir dir;
    // Replaces the current time, so the stamp in the log line can be compared exactly.
    test::TestClock clock;
    testing::internal::CaptureStderr();
    const std::string message = report_window_open_failure(Error("app is quitting"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "Không thể khởi tạo cửa sổ ứng dụng: app is quitting");
    // The same message goes three ways: returned, printed with one line break, and written to the
    // log after a time stamp and a tag.
    EXPECT_EQ(err, message + "\n");
    std::ifstream in(dir.data_dir() / "crash.log");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "[2025-03-07 10:00:00] WINDOW_ERROR: " + message);
}

// The window in both themes, grabbed the way it is drawn. With
// ZAREM_SCREENSHOT_DIR set the pictures are kept for a reviewer.
TEST_F(MainWindowTest, LightAndDarkThemesDrawAWindow) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    for (bool dark : {false, true}) {
        ui::apply_theme(*app, dark);
        MainWindow window(database, StorageMode::Offline);
        window.show();
        ui::push_success_toast_static(&window, "Đã lưu báo giá BG-20250307-001");
        // The condition never holds, so this gives the layout and the toast 150 ms of events
        // before the picture is taken.
        wait_until([] { return false; }, 150);
        const QImage shot = window.grab().toImage();
        // The picture is in device pixels, so the expected size is scaled by the pixel ratio.
        ASSERT_EQ(shot.size(), QSize(1280, 820) * shot.devicePixelRatio());
        std::set<QRgb> colours;
        // Every seventh pixel in both directions is enough to tell a drawn window from a blank
        // one, at a fraction of the cost.
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7) colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 8u) << (dark ? "dark" : "light") << ": the window looks blank";
        // A point by the left edge at half height stands for the background: its lightness must
        // fall below 128 in the dark theme and not in the light one.
        const QColor corner = shot.pixelColor(2, shot.height() / 2);
        EXPECT_EQ(corner.lightness() < 128, dark) << "background lightness " << corner.lightness();
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
            shot.save(QString::fromUtf8(out) + (dark ? "/zarem-dark.png" : "/zarem-light.png"));
    }
    // The theme belongs to the application, not the window, so it is set back to light for the
    // tests that follow.
    ui::apply_theme(*app, false);
}

}  // namespace
}  // namespace zarem::app
