/*
 * Draws a one-line figure at the largest pixel size from base down to floor that fits the label's
 * width. New text, a resize and a font or style change all lead to refit, while the size hints
 * measure at the fixed base and floor sizes, so a shrunken font does not feed back into the
 * layout.
 */
#include "ui/common/fitted_figure.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

namespace zarem::ui {

FittedFigureLabel::FittedFigureLabel(int pixel_size, int floor_pixel_size, QWidget* parent)
    : QLabel(parent), base_px_(pixel_size), floor_px_(std::min(floor_pixel_size, pixel_size)), shown_px_(pixel_size) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QFont f = font();
    f.setPixelSize(base_px_);
    setFont(f);
}

void FittedFigureLabel::set_figure(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    refit();
    updateGeometry();
}

int FittedFigureLabel::width_at(int pixel_size) const {
    QFont f = font();
    f.setPixelSize(pixel_size);
    const QMargins m = contentsMargins();
    return QFontMetrics(f).horizontalAdvance(text()) + 2 * margin() + m.left() + m.right() + 1;
}

QSize FittedFigureLabel::sizeHint() const {
    QFont f = font();
    f.setPixelSize(base_px_);
    const QMargins m = contentsMargins();
    return {width_at(base_px_), QFontMetrics(f).height() + 2 * margin() + m.top() + m.bottom()};
}

QSize FittedFigureLabel::minimumSizeHint() const { return {width_at(floor_px_), sizeHint().height()}; }

void FittedFigureLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void FittedFigureLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A sheet applied later sets the font again: the fit is measured anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refit();
}

void FittedFigureLabel::refit() {
    // setFont below raises a FontChange, which changeEvent answers with another refit; the flag
    // ends that recursion.
    if (fitting_) return;
    fitting_ = true;
    // Starts from the base, not the present size, so the figure grows back when room returns. With
    // base 28 and floor 18 it tries 28, 27 and so on, and keeps 18 even if that is still too wide.
    int px = base_px_;
    while (px > floor_px_ && width_at(px) > width()) --px;
    if (font().pixelSize() != px) {
        QFont f = font();
        f.setPixelSize(px);
        setFont(f);
    }
    shown_px_ = px;
    fitting_ = false;
}

}  // namespace zarem::ui
