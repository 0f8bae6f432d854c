/*
 * Measures a picker dialog that is already laid out and returns one readable message per fault,
 * with an empty result meaning that everything fits. Callers must show the dialog and process
 * events first, since the checks read actual widget sizes.
 */
#pragma once
// What a picker's list shows cut: the cut-text checks over the whole dialog,
// plus rows wider than the list's view (pushed sideways, their ends cut) and
// row texts shorter than their wrapped lines.
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <string>
#include <vector>

#include "ui/app/cut_text_faults.h"

namespace zarem::test {

inline std::vector<std::string> picker_fit_faults(const QWidget& dialog, const QString& scroll_name) {
    std::vector<std::string> faults = cut_text_faults(dialog);
    const auto* area = dialog.findChild<QScrollArea*>(scroll_name);
    // Without the scroll area nothing below can be measured, so this single message replaces the
    // faults gathered so far.
    if (!area) return {"no list " + scroll_name.toStdString()};
    if (area->horizontalScrollBar()->maximum() > 0)
        faults.push_back(scroll_name.toStdString() + " scrolls " + std::to_string(area->horizontalScrollBar()->maximum()) +
                         " px sideways");
    const int view = area->viewport()->width();
    for (const QPushButton* row : area->widget()->findChildren<QPushButton*>()) {
        if (!row->objectName().startsWith(QStringLiteral("pick-"))) continue;
        const std::string name = row->objectName().toStdString();
        // The row's right edge is mapped into the viewport's coordinates: a row starting at 8 and
        // 600 wide ends at 608, a fault in a 580 px view. Ending exactly at the view's width is
        // accepted.
        if (row->mapTo(area->viewport(), QPoint(row->width(), 0)).x() > view)
            faults.push_back(name + " ends at " + std::to_string(row->mapTo(area->viewport(), QPoint(row->width(), 0)).x()) +
                             " px, the list shows " + std::to_string(view));
        const auto* text = row->findChild<QLabel*>(QStringLiteral("picker-row-text"));
        if (!text) {
            faults.push_back(name + " keeps its text on unwrapped lines");
            continue;
        }
        // heightForWidth gives the height the wrapped text needs at the label's present width;
        // anything less cuts off its last lines.
        if (text->height() < text->heightForWidth(text->width()))
            faults.push_back(name + ": its text needs " + std::to_string(text->heightForWidth(text->width())) +
                             " px in height, has " + std::to_string(text->height()));
    }
    return faults;
}

}  // namespace zarem::test
