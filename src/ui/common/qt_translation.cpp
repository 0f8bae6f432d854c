/*
 * Loads the compiled-in Vietnamese catalogue and installs it, deleting the translator if either
 * step fails so no idle child stays on the application.
 */
#include "ui/common/qt_translation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace zarem::ui {

QTranslator* install_qt_vietnamese(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/translations/qt_vi.qm")) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace zarem::ui
