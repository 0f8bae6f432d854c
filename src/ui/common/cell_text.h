#pragma once
// A list cell's text as every list's painter draws it: on one line, cut
// with "…" where it does not fit; in a list that wraps (a name its column
// cannot hold at this width) on as many lines as it needs, which its row's
// height then gives it, the last line cut only where the row is shorter.
#include <QStyledItemDelegate>
#include <Qt>

class QFont;
class QPainter;
class QRect;
class QString;

namespace zarem::ui {

// `align`'s horizontal part places each line; lines sit centred in the
// rectangle's height. The painter's font is the one measured.
void draw_cell_text(QPainter& painter, const QRect& rect, Qt::Alignment align, const QString& text, bool wrap);

// The height the text takes wrapped at `width`: one line when it fits.
int wrapped_cell_text_height(const QFont& font, const QString& text, int width);

// `text` with a break allowed after each "-" inside a word: a code in a
// note ("Nhập PO-20270103-0003 đợt 3") goes on to the next line at a
// hyphen rather than trailing off as "PO-202…".
QString hyphen_breaks(const QString& text);

// The cells of the lists whose long texts wrap (the warehouse lists): drawn
// as every list draws them, a text its column cannot hold on as many lines
// as its row gives it, a code broken at its hyphens.
class WrappedCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace zarem::ui
