#include "ui/common/widget_text.h"

#include <QAbstractButton>
#include <QAction>

namespace zarem::ui {

QString literal_mnemonic_text(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

void set_literal_text(QAbstractButton* button, const QString& text) {
    if (button) button->setText(literal_mnemonic_text(text));
}

void set_literal_text(QAction* action, const QString& text) {
    if (action) action->setText(literal_mnemonic_text(text));
}

}  // namespace zarem::ui
