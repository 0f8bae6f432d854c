#pragma once
// The program's own look for one test: its font, palette and style sheet
// (paddings, bold headers) make texts and buttons wider than Qt's defaults,
// so a fit measured without them passes where the user's screen cuts.
#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QString>

#include "ui/common/theme.h"

namespace zarem::test {

class ProgramTheme {
public:
    ProgramTheme() : font_(QApplication::font()), palette_(QApplication::palette()), sheet_(qApp->styleSheet()) {
        ui::apply_theme(*qApp, false);
    }
    ~ProgramTheme() {
        qApp->setStyleSheet(sheet_);
        QApplication::setPalette(palette_);
        QApplication::setFont(font_);
    }
    ProgramTheme(const ProgramTheme&) = delete;
    ProgramTheme& operator=(const ProgramTheme&) = delete;

private:
    QFont font_;
    QPalette palette_;
    QString sheet_;
};

}  // namespace zarem::test
