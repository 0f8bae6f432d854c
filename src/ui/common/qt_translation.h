#pragma once
// Qt's own widgets — the file dialog's columns, side bar, tool buttons and
// questions, the standard buttons of message boxes, a text field's menu —
// speak English unless a translation is installed, and Debian ships none in
// Vietnamese. The program carries its own, compiled into it.
class QCoreApplication;
class QTranslator;

namespace zarem::ui {

// Installs the Vietnamese translation of Qt's texts on the application; the
// translator belongs to the application. nullptr (and nothing installed)
// when the translation cannot be read, so the widgets stay in English
// rather than the start failing.
QTranslator* install_qt_vietnamese(QCoreApplication& app);

}  // namespace zarem::ui
