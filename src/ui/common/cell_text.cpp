/*
 * Draws and measures list cell text so that the two agree. cell_lines splits a text into lines for
 * both wrapped_cell_text_height, which sizes a row, and draw_cell_text, which fills it.
 * WrappedCellDelegate joins them: sizeHint and paint pass the text through hyphen_breaks and take
 * the same padding off the width, so a row is measured with the breaks it is drawn with. A cell
 * with an icon or a check box is left to the base delegate in both.
 */
#include "ui/common/cell_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QApplication>
#include <QStyle>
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
        // The width decides where the line ends, so it is set before start and length are read;
        // padding can bring it to 0 or below.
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
    // No leading follows the last line: 3 lines at spacing 17 and leading 2 take 49.
    return std::max(1, lines) * fm.lineSpacing() - fm.leading();
}

void draw_cell_text(QPainter& painter, const QRect& rect, Qt::Alignment align, const QString& text, bool wrap) {
    const QFontMetrics fm(painter.font());
    // An alignment with only a vertical part falls back to left.
    const Qt::Alignment across = align & Qt::AlignHorizontal_Mask ? align & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
    if (!wrap || fm.horizontalAdvance(text) <= rect.width()) {
        painter.drawText(rect, static_cast<int>(across | Qt::AlignVCenter), fm.elidedText(text, Qt::ElideRight, rect.width()));
        return;
    }
    std::vector<CellLine> lines = cell_lines(painter.font(), text, rect.width());
    // Reverses the height formula: at spacing 17 and leading 2, a height of 49 gives (49 + 2) / 17
    // = 3 lines. One line is drawn even in a lower rectangle.
    const int room = std::max(1, (rect.height() + fm.leading()) / fm.lineSpacing());
    const bool cut = static_cast<int>(lines.size()) > room;
    if (cut) lines.resize(static_cast<std::size_t>(room));
    const int height = static_cast<int>(lines.size()) * fm.lineSpacing() - fm.leading();
    int y = rect.top() + (rect.height() - height) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i, y += fm.lineSpacing()) {
        // When lines were dropped, the last one takes all the remaining text; its own part alone
        // would fit and show no "…".
        QString part = text.mid(lines[i].start, i + 1 == lines.size() && cut ? -1 : lines[i].length).trimmed();
        if (i + 1 == lines.size() && cut) part = fm.elidedText(part, Qt::ElideRight, rect.width());
        painter.drawText(QRect(rect.left(), y, rect.width(), fm.height()), static_cast<int>(across | Qt::AlignVCenter), part);
    }
}

QString hyphen_breaks(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        // "PO-2027" gets a zero-width space after its hyphen; "a - b", "-5" and a closing "-" get
        // none.
        if (text[i] == QLatin1Char('-') && i > 0 && !text[i - 1].isSpace() && i + 1 < text.size() &&
            !text[i + 1].isSpace())
            out += QChar(0x200B);
    }
    return out;
}

namespace {
// Beside the text, left and right: the style's own margin, where it elides a plain cell.
int cell_padding(const QStyleOptionViewItem& option) {
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
}

bool plain_text_cell(const QModelIndex& index) {
    return !index.data(Qt::DecorationRole).isValid() && !index.data(Qt::CheckStateRole).isValid();
}
}  // namespace

void WrappedCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!plain_text_cell(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = hyphen_breaks(opt.text);
    // The background, selection and focus as the style draws them, without the text.
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    painter->save();
    // draw_cell_text measures with the painter's font, so it is set before the call.
    painter->setFont(opt.font);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const int pad = cell_padding(option);
    const QRect area = option.rect.adjusted(pad, 0, -pad, 0);
    draw_cell_text(*painter, area, opt.displayAlignment, text, opt.features & QStyleOptionViewItem::WrapText);
    painter->restore();
}

QSize WrappedCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize base = QStyledItemDelegate::sizeHint(option, index);
    if (!plain_text_cell(index)) return base;
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QFontMetrics fm(opt.font);
    const int pad = cell_padding(option);
    // Kept at the one-line width even where the text wraps: ColumnFitter::fit_rows finds a cut
    // column by comparing this hint with the column's width.
    base.setWidth(std::max(base.width(), fm.horizontalAdvance(opt.text) + 2 * pad));
    // Without a rectangle there is no width to wrap at, and the base height stands.
    if ((opt.features & QStyleOptionViewItem::WrapText) && option.rect.width() > 0)
        base.setHeight(std::max(base.height(),
                                wrapped_cell_text_height(opt.font, hyphen_breaks(opt.text),
                                                         option.rect.width() - 2 * pad) + 12));
    return base;
}

}  // namespace zarem::ui
