/*
 * Provides two layouts whose height depends on their width: one wraps any number of items onto
 * centred lines, the other puts two widgets side by side or, when they do not fit, one under the
 * other. In both, arrange holds the whole placement rule: heightForWidth runs it without applying
 * to get a height, and setGeometry runs it again to move the items, so the measured and the placed
 * result agree. Each layout owns its items and deletes them when it is destroyed.
 */
#include "ui/common/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace zarem::ui {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items, not the widgets in them, which belong to their parent. The loop ends
// when takeAt returns null for an empty list.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    // The widest single item: anything narrower would cut it.
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // Everything on one line.
    int width = 0;
    int height = 0;
    int placed = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // The gap goes before each item but the first: widths 50, 60 and 70 with spacing 8 give 50
        // + 68 + 78 = 196.
        width += hint.width() + (placed++ > 0 ? spacing() : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    int x = area.x();
    int y = area.y();
    int line_height = 0;
    // Items on a line share its height and are centred in it.
    QList<QPair<QLayoutItem*, QRect>> line;
    // An item's final y depends on the tallest one on its line, so geometry is set only once the
    // line is complete.
    auto flush = [&] {
        if (apply)
            for (auto& [item, r] : line)
                item->setGeometry(QRect(r.x(), r.y() + (line_height - r.height()) / 2, r.width(), r.height()));
        line.clear();
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // An item wider than the area is cut down to it rather than running past the edge.
        const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        // QRect::right() is x + width - 1, so the + 1 lets an item that fits exactly stay on the
        // line. The first test keeps a line's first item from wrapping and leaving an empty line
        // above it.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            flush();
            x = area.x();
            y += line_height + gap;
            line_height = 0;
        }
        line.append({item, QRect(QPoint(x, y), hint)});
        x += hint.width() + gap;
        line_height = std::max(line_height, hint.height());
    }
    // The loop flushes only on a wrap, so the last line is still waiting here.
    flush();
    const QMargins m = contentsMargins();
    // y already counts the top margin, so only the bottom one is added.
    return y + line_height - rect.y() + m.bottom();
}

SideBySideLayout::SideBySideLayout(QWidget* parent, QWidget* left, QWidget* right, int spacing) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
    // The order matters: arrange and sizeHint take item 0 as the left widget and item 1 as the
    // right.
    addWidget(left);
    addWidget(right);
}

SideBySideLayout::~SideBySideLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void SideBySideLayout::addItem(QLayoutItem* item) { items_.append(item); }

int SideBySideLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* SideBySideLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* SideBySideLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// Extra width is welcome: arrange turns it into space between the two widgets.
Qt::Orientations SideBySideLayout::expandingDirections() const { return Qt::Horizontal; }

bool SideBySideLayout::hasHeightForWidth() const { return true; }

int SideBySideLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize SideBySideLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    // The wider widget alone sets the least width, since the two can stack; the height is then the
    // one they need at that width.
    const int width = size.width() + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize SideBySideLayout::sizeHint() const {
    if (items_.size() < 2) return {};
    const QSize a = items_[0]->isEmpty() ? QSize() : items_[0]->sizeHint();
    const QSize b = items_[1]->isEmpty() ? QSize() : items_[1]->sizeHint();
    const QMargins m = contentsMargins();
    const int gap = a.isValid() && b.isValid() ? spacing() : 0;
    return {a.width() + gap + b.width() + m.left() + m.right(), std::max(a.height(), b.height()) + m.top() + m.bottom()};
}

void SideBySideLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

namespace {
// Uses the item's height at this width where it has one, as wrapped text does, and its hinted
// height otherwise.
int height_at(const QLayoutItem* item, int width) {
    if (item->isEmpty()) return 0;
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}
}  // namespace

// Chooses between one row and two by the hinted widths. With hints 180 and 100, spacing 12 and no
// margins, 292 fits a width of 300: the right widget starts at x = 200, against the far edge. At
// 290 it does not fit: the left widget takes all 290 and the right one goes below it, from x =
// 190.
int SideBySideLayout::arrange(const QRect& rect, bool apply) const {
    if (items_.size() < 2) return 0;
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    QLayoutItem* left = items_[0];
    QLayoutItem* right = items_[1];
    const int width = area.width();
    const int left_hint = left->isEmpty() ? 0 : left->sizeHint().width();
    const int right_hint = right->isEmpty() ? 0 : right->sizeHint().width();
    const int left_w = std::min(width, left_hint);
    const int right_w = std::min(width, right_hint);
    // A hidden widget counts as zero wide and takes the gap with it, so the other is tested on its
    // own width.
    const int gap = left_hint > 0 && right_hint > 0 ? spacing() : 0;
    if (left_hint + gap + right_hint <= width) {
        const int lh = height_at(left, left_w);
        const int rh = height_at(right, right_w);
        const int h = std::max(lh, rh);
        if (apply) {
            if (!left->isEmpty()) left->setGeometry(QRect(area.x(), area.y() + (h - lh) / 2, left_w, lh));
            if (!right->isEmpty())
                right->setGeometry(QRect(area.x() + width - right_w, area.y() + (h - rh) / 2, right_w, rh));
        }
        return h + m.top() + m.bottom();
    }
    // The left widget is measured at the full width it gets here, not at its hint, so wrapping
    // text may need fewer lines.
    const int top_h = height_at(left, width);
    const int under_h = height_at(right, right_w);
    if (apply) {
        left->setGeometry(QRect(area.x(), area.y(), width, top_h));
        right->setGeometry(QRect(area.x() + width - right_w, area.y() + top_h + spacing(), right_w, under_h));
    }
    return top_h + spacing() + under_h + m.top() + m.bottom();
}

}  // namespace zarem::ui
