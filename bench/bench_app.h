#pragma once
// The offscreen application that the widget benchmarks build and draw their
// views with, made on first use and kept for the whole run.
#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>

namespace zarem::bench {

inline void ensure_offscreen_app(const char* name) {
    static std::unique_ptr<QApplication> app;
    if (app) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static std::string app_name = name;
    static int argc = 1;
    static char* argv[] = {app_name.data(), nullptr};
    app = std::make_unique<QApplication>(argc, argv);
}

}  // namespace zarem::bench
