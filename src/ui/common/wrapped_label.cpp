#include "ui/common/wrapped_label.h"

#include <QEvent>

#include <algorithm>

namespace zarem::ui {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }

int WrappedLabel::heightForWidth(int width) const {
    // A box layout asks with the width it has, even past this label's
    // maximum width, then draws the label at its maximum: measured at the
    // wider width, the second line of a warning would be cut top and bottom.
    width = std::min(width, maximumWidth());
    // The text and margins are not announced by an event when they change:
    // they are checked on each question instead.
    if (text() != measured_text_ || margin() != measured_margin_ || indent() != measured_indent_) {
        heights_.clear();
        measured_text_ = text();
        measured_margin_ = margin();
        measured_indent_ = indent();
    }
    const auto known = std::find_if(heights_.begin(), heights_.end(), [width](const auto& h) { return h.first == width; });
    if (known != heights_.end()) return known->second;
    const int height = QLabel::heightForWidth(width);
    // A handful of widths at most while a layout settles; a window dragged
    // wider asks new ones, so the oldest go.
    if (heights_.size() >= 16) heights_.erase(heights_.begin());
    heights_.emplace_back(width, height);
    return height;
}

void WrappedLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
    case QEvent::LayoutDirectionChange:
        heights_.clear();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

}  // namespace zarem::ui
