/*
 * Works out the narrowest width at which a dialog's header and window title still read whole, and
 * sets the dialog's minimum width from it. The measuring functions change no widths; the two widen
 * functions apply what they return.
 */
#include "ui/common/header_width.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>

namespace zarem::ui {

int header_width_needed(QWidget& header) {
    // Style sheets set the fonts and paddings it is drawn with.
    header.ensurePolished();
    for (QWidget* w : header.findChildren<QWidget*>()) w->ensurePolished();
    const int whole = header.sizeHint().width();
    int needs = whole;
    static const QRegularExpression kBlanks(QStringLiteral("\\s+"));
    // Starts from the layout's own width and asks, for each wrapped label, what the row would need
    // if that label were as wide as its longest word. Rich text is passed over, since splitting it
    // at blanks would measure its markup as words.
    for (QLabel* label : header.findChildren<QLabel*>()) {
        if (!label->wordWrap() || label->textFormat() == Qt::RichText) continue;
        int longest = 0;
        for (const QString& word : label->text().split(kBlanks, Qt::SkipEmptyParts))
            longest = std::max(longest, label->fontMetrics().horizontalAdvance(word));
        // The rest of the row beside the label stays as the layout has it.
        const QMargins m = label->contentsMargins();
        // With a row of 400, a label hint of 150 and a longest word of 220, no margins: 400 - 150
        // + 220 + 2 = 472. A shorter word never brings the result below the whole row.
        needs = std::max(needs, whole - label->sizeHint().width() + longest + m.left() + m.right() +
                                    2 * label->margin() + 2);
    }
    return needs;
}

int window_title_width_needed(const QWidget& window) {
    // The manager's buttons, icon and margins beside the title.
    constexpr int kTitleBarButtons = 140;
    if (window.windowTitle().isEmpty()) return 0;
    QFont bold = window.font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + kTitleBarButtons;
}

void widen_dialog_for_title(QWidget& dialog) {
    const int needs = window_title_width_needed(dialog);
    if (needs > dialog.minimumWidth()) dialog.setMinimumWidth(needs);
}

// Sets the minimum outright, so a larger one set before is replaced, whereas
// widen_dialog_for_title only ever raises it.
void widen_dialog_for_header(QWidget& dialog, QWidget& header, int least) {
    const QMargins m = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
    dialog.setMinimumWidth(
        std::max({least, header_width_needed(header) + m.left() + m.right(), window_title_width_needed(dialog)}));
}

}  // namespace zarem::ui
