/*
 * Makes the labels and inputs that forms are put together from, and turns notices on and off. The
 * makers build on one another: muted labels and both kinds of notice start as a plain label, so
 * their text is shown literally and never read as markup. Theme colours are looked up inside the
 * callbacks given to bind_theme_style, not fixed when the label is made. A notice starts hidden
 * and is then driven by the show function of its own kind, because the two kinds hold different
 * text while hidden.
 */
#include "ui/common/form_labels.h"

#include <QStyleOptionFrame>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>

#include "ui/common/theme.h"
#include "ui/voucher_form/form_blocks.h"

namespace zarem::ui {

QLabel* plain_label(const QString& text, QWidget* parent, const char* id) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (id) l->setObjectName(QString::fromLatin1(id));
    return l;
}

QLabel* muted_label(const QString& text, QWidget* parent, const char* id) {
    auto* l = plain_label(text, parent, id);
    bind_theme_style(l, [] { return QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()); });
    return l;
}

QLabel* tone_notice(BadgeTone tone, QWidget* parent, const char* id) {
    auto* l = plain_label({}, parent, id);
    // The tone is captured by value, so the callback does not lean on this call's parameter after
    // the function returns.
    bind_theme_style(l, [tone] {
        const ToneColors c = theme_tone_colors(tone);
        return QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3; border-radius: 6px; "
                              "padding: 6px 8px; font-weight: 500; }")
            .arg(c.background.css(), c.border.css(), c.text.css());
    });
    l->hide();
    return l;
}

void show_notice(QLabel* notice, const std::optional<std::string>& text) {
    notice->setVisible(text.has_value() && !text->empty());
    notice->setText(text ? QString::fromStdString(*text) : QString());
}

QLabel* kept_room_notice(BadgeTone tone, QWidget* parent, const char* id) {
    QLabel* notice = tone_notice(tone, parent, id);
    notice->setWordWrap(true);
    QSizePolicy policy = notice->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    notice->setSizePolicy(policy);
    notice->setText(QStringLiteral(" "));
    return notice;
}

void show_kept_notice(QLabel* notice, const std::optional<std::string>& text) {
    const bool shown = text.has_value() && !text->empty();
    // The blank goes back in when the notice hides; otherwise a message of three lines would leave
    // three lines of room reserved under it.
    notice->setText(shown ? QString::fromStdString(*text) : QStringLiteral(" "));
    notice->setVisible(shown);
}

QLineEdit* text_input(QWidget* parent, const char* id, const QString& placeholder, const std::string& value) {
    auto* e = new QLineEdit(parent);
    if (id) e->setObjectName(QString::fromLatin1(id));
    e->setPlaceholderText(placeholder);
    e->setText(QString::fromStdString(value));
    return e;
}

// Say the placeholder is 150 px wide, there are no text margins, and the style leaves 980 of the
// 1000 px for contents: the text part is 150 + 4 + 1 = 155, the style's share is 20, and the
// result is 175.
int placeholder_width(QLineEdit& input) {
    input.ensurePolished();
    QStyleOptionFrame opt;
    opt.initFrom(&input);
    opt.lineWidth = input.hasFrame() ? input.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &input) : 0;
    const QMargins tm = input.textMargins();
    const int text = input.fontMetrics().horizontalAdvance(input.placeholderText()) + tm.left() + tm.right() + 2 * 2 + 1;
    // What the style adds around the contents, read from a rectangle of any width.
    opt.rect = QRect(0, 0, 1000, input.sizeHint().height());
    const int around = 1000 - input.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &input).width();
    return text + around;
}

// A dialog without a parent has no other window to offer, so its own is returned.
QWidget* notice_window(QWidget* dialog) {
    return dialog->parentWidget() ? dialog->parentWidget()->window() : dialog->window();
}

}  // namespace zarem::ui
