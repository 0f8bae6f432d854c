#pragma once
// Drawn cells of the quotation and sales-order tables. The models answer
// the plain text (DisplayRole, what copying and searching see) and, for the
// drawing, a weight, a colour, a tooltip, the text drawn in the cell when it
// differs from the plain one, and a row of badges after it; the delegate
// paints them: text first, then each badge as a rounded pill in its tone.
#include <string>
#include <vector>

#include <QStyledItemDelegate>
#include <QVariant>

#include "models/codes.h"

namespace zarem::ui::quote_builder {

// The text drawn in front of the badges (a QString; DisplayRole when absent,
// none at all when empty).
inline constexpr int kCellDrawnTextRole = Qt::UserRole + 40;
// The badges after it (a list made by cell_badges_variant).
inline constexpr int kCellBadgesRole = Qt::UserRole + 41;

struct CellBadge {
    std::string text;
    BadgeTone tone = BadgeTone::Neutral;
    bool dot = false;   // a status badge: a dot in the tone's colour before the text
    bool bold = false;  // a pill of weight 600
    bool operator==(const CellBadge&) const = default;
};

QVariant cell_badges_variant(const std::vector<CellBadge>& badges);
std::vector<CellBadge> cell_badges_of(const QVariant& value);

// The font of a cell of weight 600, and the text colour of a tone or of the
// muted text.
QVariant semibold_font_variant();
QVariant tone_text_colour_variant(BadgeTone tone);
QVariant muted_text_colour_variant();

// What a cell of `room` px shows of `text` on one line: the text itself
// where its advance fits, else cut with "…".
QString shown_cell_text(const QFontMetrics& fm, const QString& text, int room);

class ListCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace zarem::ui::quote_builder
