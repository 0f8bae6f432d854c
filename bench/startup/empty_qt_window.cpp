// The yardstick of the start-up benchmark: an empty Qt Widgets window of the
// main window's size and title, started and reported the same way as Zarem
// with ZAREM_EXIT_AFTER_SHOWN: a "ZAREM_SHOWN" line once it is shown and the
// event loop runs, a "ZAREM_PAINTED" line once its first frame is painted,
// then quit.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>

namespace {
// Runs `painted` once, on the window's first paint event.
struct FirstPaint : QObject {
    std::function<void()> painted;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && painted) std::exchange(painted, nullptr)();
        return false;
    }
};
}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zarem — Quản lý & Lập Báo giá"));
    window.resize(1280, 820);
    const auto elapsed_ms = [started] {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    };
    QTimer::singleShot(0, &window, [&] {
        std::printf("ZAREM_SHOWN %lld %dx%d\n", elapsed_ms(), window.width(), window.height());
        std::fflush(stdout);
    });
    bool painted = false;
    auto after_paint = [&] {
        if (painted) return;
        painted = true;
        std::printf("ZAREM_PAINTED %lld\n", elapsed_ms());
        std::fflush(stdout);
        QCoreApplication::quit();
    };
    // As in Zarem: queued behind the first paint pass, with the same fallback.
    FirstPaint probe;
    probe.painted = [&] { QTimer::singleShot(0, &window, after_paint); };
    window.installEventFilter(&probe);
    window.show();
    QTimer::singleShot(2000, &window, after_paint);
    return app.exec();
}
