#include "ui/common/cell_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace zarem::ui {

namespace {

struct CellLine {
    int start = 0;
    int length = 0;
};

// Breaks at blanks, inside a word only where the word alone is wider.
std::vector<CellLine> cell_lines(const QFont& font, const QString& text, int width) {
    std::vector<CellLine> out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        out.push_back({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return out;
}

}  // namespace

int wrapped_cell_text_height(const QFont& font, const QString& text, int width) {
    const QFontMetrics fm(font);
    if (text.isEmpty() || fm.horizontalAdvance(text) <= width) return fm.height();
    const int lines = static_cast<int>(cell_lines(font, text, width).size());
    return std::max(1, lines) * fm.lineSpacing() - fm.leading();
}

void draw_cell_text(QPainter& painter, const QRect& rect, Qt::Alignment align, const QString& text, bool wrap) {
    const QFontMetrics fm(painter.font());
    const Qt::Alignment across = align & Qt::AlignHorizontal_Mask ? align & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
    if (!wrap || fm.horizontalAdvance(text) <= rect.width()) {
        painter.drawText(rect, static_cast<int>(across | Qt::AlignVCenter), fm.elidedText(text, Qt::ElideRight, rect.width()));
        return;
    }
    std::vector<CellLine> lines = cell_lines(painter.font(), text, rect.width());
    const int room = std::max(1, (rect.height() + fm.leading()) / fm.lineSpacing());
    const bool cut = static_cast<int>(lines.size()) > room;
    if (cut) lines.resize(static_cast<std::size_t>(room));
    const int height = static_cast<int>(lines.size()) * fm.lineSpacing() - fm.leading();
    int y = rect.top() + (rect.height() - height) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i, y += fm.lineSpacing()) {
        QString part = text.mid(lines[i].start, i + 1 == lines.size() && cut ? -1 : lines[i].length).trimmed();
        if (i + 1 == lines.size() && cut) part = fm.elidedText(part, Qt::ElideRight, rect.width());
        painter.drawText(QRect(rect.left(), y, rect.width(), fm.height()), static_cast<int>(across | Qt::AlignVCenter), part);
    }
}

}  // namespace zarem::ui
