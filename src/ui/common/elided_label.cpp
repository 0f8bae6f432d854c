#include "ui/common/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

namespace zarem::ui {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    set_full_text(text);
}

void ElidedLabel::set_full_text(const QString& text) {
    if (text == full_ && !full_.isNull()) return;
    full_ = text;
    // Before its first show a label has no size of its own yet, nor its
    // sheet's font: it is told both then and refits. Until then the whole
    // text stands, and no font is measured for a cut nobody sees.
    if (testAttribute(Qt::WA_PendingResizeEvent) && !isVisible()) {
        if (this->text() != full_) setText(full_);
        setToolTip(QString());
    } else {
        refit();
    }
    updateGeometry();
}

void ElidedLabel::set_wraps(bool on) {
    if (on == wraps_) return;
    wraps_ = on;
    setWordWrap(on);
    refit();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    if (wraps_) return QLabel::sizeHint();
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    // One pixel more than the advance: the elision rounds the other way.
    return {fm.horizontalAdvance(full_) + 1 + m.left() + m.right() + 2 * margin(),
            QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // As narrow as "A…": the layout decides, the text is cut to fit.
    const QFontMetrics fm(font());
    if (wraps_) return {fm.horizontalAdvance(QStringLiteral("A…")), QLabel::minimumSizeHint().height()};
    return {std::min(sizeHint().width(), fm.horizontalAdvance(QStringLiteral("A…"))),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refit();
}

void ElidedLabel::refit() {
    if (wraps_) {
        if (text() != full_) setText(full_);
        setToolTip(QString());
        return;
    }
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = QFontMetrics(font()).elidedText(full_, Qt::ElideRight, std::max(room, 0));
    if (text() != shown) setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}

}  // namespace zarem::ui
