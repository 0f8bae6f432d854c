/*
 * Carries badges through the model as plain variants and paints table cells as text followed by
 * pills. The model side packs a badge list into a QVariant, and the delegate unpacks it both when
 * it measures and when it paints. Both steps use the same font and width helpers, so the size hint
 * matches what is drawn. Badges get their width first and the text is cut to what remains;
 * wrapping and right or centre alignment apply only to cells without badges.
 */
#include "ui/quote_builder/list/list_cells.h"

#include "ui/common/cell_text.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

#include "ui/common/theme.h"
#include "ui/voucher_form/tones.h"

namespace zarem::ui::quote_builder {

namespace {

constexpr int kPadding = 6;      // inside the cell, left and right
constexpr int kGap = 6;          // between the text and the badges, and between badges
constexpr int kBadgePadX = 7;    // inside a badge
constexpr int kBadgeHeight = 18;
constexpr int kDot = 6;

// The pixel size is fixed, so badges don't grow with the cell's font; only the other font
// properties come from it.
QFont badge_font(const QFont& base, bool bold) {
    QFont f = base;
    f.setPixelSize(11);
    f.setWeight(bold ? QFont::DemiBold : QFont::Medium);
    return f;
}

int badge_width(const QFont& base, const CellBadge& b) {
    const QFontMetrics fm(badge_font(base, b.bold));
    // The extra 4 px part the dot from the text, as in paint(). A 40 px text with a dot gives 40 +
    // 14 + 10 = 64 px.
    return fm.horizontalAdvance(QString::fromStdString(b.text)) + 2 * kBadgePadX + (b.dot ? kDot + 4 : 0);
}

QString drawn_text(const QModelIndex& index) {
    // An empty string is still a valid variant, so it suppresses the text instead of falling back
    // to DisplayRole.
    const QVariant drawn = index.data(kCellDrawnTextRole);
    return drawn.isValid() ? drawn.toString() : index.data(Qt::DisplayRole).toString();
}

}  // namespace

QVariant cell_badges_variant(const std::vector<CellBadge>& badges) {
    QVariantList list;
    for (const CellBadge& b : badges) {
        QVariantMap m;
        m[QStringLiteral("text")] = QString::fromStdString(b.text);
        // Stored as an int and cast back in cell_badges_of; the four keys must stay the same in
        // both functions.
        m[QStringLiteral("tone")] = static_cast<int>(b.tone);
        m[QStringLiteral("dot")] = b.dot;
        m[QStringLiteral("bold")] = b.bold;
        list.push_back(m);
    }
    return list;
}

std::vector<CellBadge> cell_badges_of(const QVariant& value) {
    std::vector<CellBadge> out;
    // An index without the badge role yields an invalid variant, whose list is empty, so such a
    // cell simply has no badges.
    for (const QVariant& v : value.toList()) {
        const QVariantMap m = v.toMap();
        out.push_back({m.value(QStringLiteral("text")).toString().toStdString(),
                       static_cast<BadgeTone>(m.value(QStringLiteral("tone")).value<int>()),
                       m.value(QStringLiteral("dot")).toBool(), m.value(QStringLiteral("bold")).toBool()});
    }
    return out;
}

QVariant semibold_font_variant() {
    QFont f = ui_font(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

QVariant tone_text_colour_variant(BadgeTone tone) { return theme_tone_colors(tone).text.to_qcolor(); }

QVariant muted_text_colour_variant() { return current_theme().muted_foreground.to_qcolor(); }

QString shown_cell_text(const QFontMetrics& fm, const QString& text, int room) {
    // A text that fits is drawn as it is: elidedText() measures a zero-width
    // break ("234.567/\u200B1.234.567") wider than the text's own advance and
    // cut a pair that fit to "234.567/1.234.5…".
    return fm.horizontalAdvance(text) <= room ? text : fm.elidedText(text, Qt::ElideRight, room);
}

void ListCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = drawn_text(index);
    const std::vector<CellBadge> badges = cell_badges_of(index.data(kCellBadgesRole));
    // The background, selection and focus as the style draws them, without the text.
    opt.text.clear();
    // Options without a widget fall back to the application's style.
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    // The pen, font, brush and render hint changed below must not leak into the next cell, so each
    // way out of this function restores the painter.
    painter->save();
    const QRect area = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    int badges_total = 0;
    // Each badge reserves its width plus a gap before the text gets any room: 188 px of area with
    // badges of 60 and 40 px leaves 188 - 112 = 76 px for the text.
    for (const CellBadge& b : badges) badges_total += badge_width(opt.font, b) + kGap;
    int x = area.left();
    if (!text.isEmpty()) {
        painter->setFont(opt.font);
        const QVariant fg = index.data(Qt::ForegroundRole);
        const bool selected = option.state & QStyle::State_Selected;
        // Selection overrides the model's own colour, so that the text stays in the palette's
        // pairing with the highlight.
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                        : fg.isValid() ? fg.value<QColor>()
                                       : option.palette.color(QPalette::Text));
        const QFontMetrics fm(opt.font);
        const int room = std::max(0, area.width() - badges_total);
        const QString shown = shown_cell_text(fm, text, room);
        const int w = fm.horizontalAdvance(shown);
        // A model without an alignment gives 0 here, which ends up as left-aligned.
        Qt::Alignment align = Qt::Alignment(index.data(Qt::TextAlignmentRole).value<int>()) & Qt::AlignHorizontal_Mask;
        QRect text_rect(x, area.top(), room, area.height());
        if (badges.empty() && (opt.features & QStyleOptionViewItem::WrapText) && fm.horizontalAdvance(text) > room) {
            // A name its column cannot hold goes on over the lines its row has.
            draw_cell_text(*painter, text_rect, align, text, true);
            painter->restore();
            return;
        }
        if (badges.empty() && align & Qt::AlignRight) text_rect = QRect(area.right() - w, area.top(), w, area.height());
        else if (badges.empty() && align & Qt::AlignHCenter)
            text_rect = QRect(area.center().x() - w / 2, area.top(), w, area.height());
        painter->drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft, shown);
        // The badges start after the width of the text as shown, not after the room it was given,
        // so they sit right behind a short text.
        x = text_rect.left() + w + kGap;
        if (badges.empty()) {
            painter->restore();
            return;
        }
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    for (const CellBadge& b : badges) {
        const int w = badge_width(opt.font, b);
        // QRect::right() is left + width - 1, hence the + 1 for the true edge. The first badge
        // that doesn't fit also ends the row for those after it.
        if (x + w > area.right() + 1) break;  // no half badges
        const QRectF pill(x, area.center().y() - kBadgeHeight / 2.0, w, kBadgeHeight);
        const ToneColors colours = theme_tone_colors(b.tone);
        QPainterPath path;
        // The half-pixel inset keeps the 1 px outline, which is centred on the path, inside the
        // pill's measured box.
        path.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), kBadgeHeight / 2.0, kBadgeHeight / 2.0);
        painter->fillPath(path, colours.background.to_qcolor());
        painter->setPen(QPen(colours.border.to_qcolor(), 1));
        painter->drawPath(path);
        qreal text_left = pill.left() + kBadgePadX;
        if (b.dot) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(colours.dot.to_qcolor());
            painter->drawEllipse(QPointF(text_left + kDot / 2.0, pill.center().y()), kDot / 2.0, kDot / 2.0);
            // Without this reset, drawPath() for the next badge would fill its pill with this
            // dot's colour.
            painter->setBrush(Qt::NoBrush);
            text_left += kDot + 4;
        }
        painter->setFont(badge_font(opt.font, b.bold));
        painter->setPen(colours.text.to_qcolor());
        painter->drawText(QRectF(text_left, pill.top(), pill.right() - text_left, pill.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(b.text));
        x += w + kGap;
    }
    painter->restore();
}

QSize ListCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = drawn_text(index);
    const std::vector<CellBadge> badges = cell_badges_of(index.data(kCellBadgesRole));
    // The gap only parts the text from badges: a plain code or sum needs none.
    int width = 2 * kPadding +
                (text.isEmpty() ? 0 : QFontMetrics(opt.font).horizontalAdvance(text) + (badges.empty() ? 0 : kGap));
    // A 50 px text with one 40 px badge asks for 12 + 56 + 46 = 114 px; paint() then has 102 px
    // inside the padding, leaves the text 56 and fits the badge whole.
    for (const CellBadge& b : badges) width += badge_width(opt.font, b) + kGap;
    QSize base = QStyledItemDelegate::sizeHint(option, index);
    // Wrapped, as tall as paint() lays the text out at the cell's width.
    if (badges.empty() && (opt.features & QStyleOptionViewItem::WrapText) && option.rect.width() > 0)
        base.setHeight(wrapped_cell_text_height(opt.font, text, option.rect.width() - 2 * kPadding) + 12);
    // The height never drops below 26 px, which leaves 4 px above and below a badge.
    return {std::max(width, base.width()), std::max(base.height(), kBadgeHeight + 8)};
}

}  // namespace zarem::ui::quote_builder
