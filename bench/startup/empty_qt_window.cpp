// The yardstick of the start-up benchmark: an empty Qt Widgets window of the
// main window's size and title, started and reported the same way as Zarem
// with ZAREM_EXIT_AFTER_SHOWN (one "ZAREM_SHOWN" line, then quit).
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zarem — Quản lý & Lập Báo giá"));
    window.resize(1280, 820);
    window.show();
    QTimer::singleShot(0, &window, [&] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::printf("ZAREM_SHOWN %lld %dx%d\n", static_cast<long long>(ms), window.width(), window.height());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
