#pragma once
// The offscreen application that the widget benchmarks build and draw their
// views with, made on first use and kept for the whole run. It is never
// destroyed: a QApplication torn down by the exit handlers, after main has
// returned and Qt's own globals are gone, crashes the process at its end.
#include <QApplication>

#include <cstdlib>
#include <string>

namespace zarem::bench {

inline void ensure_offscreen_app(const char* name) {
    static QApplication* app = nullptr;
    if (app) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static std::string app_name = name;
    static int argc = 1;
    static char* argv[] = {app_name.data(), nullptr};
    app = new QApplication(argc, argv);
}

}  // namespace zarem::bench
