/*
 * Escapes ampersands on the way into a widget's text and models how Qt reads them back, so
 * shown_button_text undoes literal_mnemonic_text for any input.
 */
#include "ui/common/widget_text.h"

#include <QAbstractButton>
#include <QAction>

namespace zarem::ui {

QString literal_mnemonic_text(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

QString shown_button_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            // Both characters of a pair are consumed: "A && B" gives "A & B". A lone or trailing
            // "&" matches neither branch and vanishes.
            out += QLatin1Char('&');
            ++i;
        }
    }
    return out;
}

void set_literal_text(QAbstractButton* button, const QString& text) {
    if (button) button->setText(literal_mnemonic_text(text));
}

void set_literal_text(QAction* action, const QString& text) {
    if (action) action->setText(literal_mnemonic_text(text));
}

}  // namespace zarem::ui
