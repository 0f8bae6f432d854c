/*
 * Builds the Qt widgets that settings pages are put together from, plus small helpers for empty
 * text and a fill colour. Each builder creates its labels as children of the widget it returns, so
 * Qt's parent ownership frees them along with it. Colours are read from current_theme() inside the
 * callbacks given to bind_theme_style, not stored when the widget is built. retire_rows does the
 * opposite job and takes a block out of its layout again.
 */
#include "ui/settings/settings_blocks.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/theme.h"
#include "ui/voucher_form/form_blocks.h"

namespace zarem::ui::settings {

QWidget* settings_section_header(const QString& title, const QString& description, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 4);
    l->setSpacing(2);
    auto* t = new QLabel(title, w);
    // QLabel's default format guesses, and would render text that looks like markup as rich text.
    t->setTextFormat(Qt::PlainText);
    t->setObjectName(QStringLiteral("settings-section-title"));
    bind_theme_style(t, [] {
        return QStringLiteral("font-size: 15px; font-weight: 600; color: %1;").arg(current_theme().foreground.css());
    });
    l->addWidget(t);
    if (!description.isEmpty()) {
        auto* d = new QLabel(description, w);
        d->setTextFormat(Qt::PlainText);
        d->setWordWrap(true);
        bind_theme_style(d, [] {
            return QStringLiteral("font-size: 12px; color: %1;").arg(current_theme().muted_foreground.css());
        });
        l->addWidget(d);
    }
    return w;
}

QWidget* settings_summary_row_wide(const QString& label, const QString& value_id, QLabel** value, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 4, 0, 4);
    l->setSpacing(12);
    auto* caption = new QLabel(label, row);
    caption->setTextFormat(Qt::PlainText);
    caption->setFixedWidth(200);
    bind_theme_style(caption, [] {
        return QStringLiteral("font-size: 12px; color: %1;").arg(current_theme().muted_foreground.css());
    });
    auto* v = new QLabel(QStringLiteral("—"), row);
    v->setTextFormat(Qt::PlainText);
    v->setWordWrap(true);
    v->setObjectName(value_id);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bind_theme_style(v, [] {
        return QStringLiteral("font-size: 13px; font-weight: 500; color: %1;").arg(current_theme().foreground.css());
    });
    l->addWidget(caption, 0, Qt::AlignTop);
    l->addWidget(v, 1);
    // Callers that don't need the label may pass null; the row still owns it either way.
    if (value) *value = v;
    return row;
}

QString text_or_dash(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? QStringLiteral("—") : t;
}

QColor qr_box_background(bool has_image, const QColor& fill) { return has_image ? QColor(0xFF, 0xFF, 0xFF) : fill; }

QWidget* settings_card(const QString& id, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(id);
    bind_theme_style(card, [id] {
        const Theme& t = current_theme();
        // The #id selector matters: QLabel derives from QFrame, so a bare QFrame rule would also
        // put a border around labels inside the card.
        return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
            .arg(id, t.card.css(), t.border.css());
    });
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(16, 14, 16, 14);
    l->setSpacing(10);
    return card;
}

void retire_rows(QLayout* layout, QWidget* rows) {
    layout->removeWidget(rows);
    // removeWidget leaves the block a visible child of its parent, so it would stay painted until
    // the deferred delete.
    rows->hide();
    rows->setObjectName(QString());
    // findChildren searches all depths but leaves out the block itself, hence the separate reset
    // above.
    for (QObject* child : rows->findChildren<QObject*>()) child->setObjectName(QString());
    rows->deleteLater();
}

}  // namespace zarem::ui::settings
