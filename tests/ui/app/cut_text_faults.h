#pragma once
// What a user would see cut in a window or dialog, measured with each
// widget's own font metrics: labels narrower than their text or shown with
// an ellipsis, table headers and code, date, money and badge cells narrower
// than their text, and bodies left scrolled sideways. One line per fault.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/common/elided_label.h"

namespace zarem::test {

inline std::string widget_name(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            return p == w ? p->objectName().toStdString() : "in " + p->objectName().toStdString();
    return "(unnamed)";
}

// Whether `w` lies inside the viewport of a scroll area below `root` and
// out of its view (below the fold): what is not shown is not cut.
inline bool scrolled_out_of_view(const QWidget& root, const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && p != &root; p = p->parentWidget()) {
        auto* area = qobject_cast<const QAbstractScrollArea*>(p);
        if (!area) continue;
        const QRect view(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
        const QRect at(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (!view.contains(at)) return true;
    }
    return false;
}

inline void label_faults(const QWidget& root, std::vector<std::string>& faults) {
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty() || label->wordWrap()) continue;
        if (!label->pixmap().isNull() || label->textFormat() == Qt::RichText) continue;
        if (scrolled_out_of_view(root, label)) continue;
        const std::string name = widget_name(label);
        if (auto* elided = qobject_cast<const ui::ElidedLabel*>(label)) {
            if (elided->elided())
                faults.push_back(name + ": \"" + elided->full_text().toStdString() + "\" shows as \"" +
                                 label->text().toStdString() + "\"");
            continue;
        }
        // A label that cuts its own text keeps the whole of it as its tooltip.
        const QString tip = label->toolTip();
        if (label->text().endsWith(QChar(0x2026)) && !tip.isEmpty() && tip != label->text()) {
            faults.push_back(name + ": \"" + tip.toStdString() + "\" shows as \"" + label->text().toStdString() + "\"");
            continue;
        }
        const int needs = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin() +
                          label->contentsMargins().left() + label->contentsMargins().right();
        if (label->width() + 1 < needs && label->text().count(QLatin1Char('\n')) == 0)
            faults.push_back(name + ": \"" + label->text().toStdString() + "\" needs " + std::to_string(needs) +
                             " px, has " + std::to_string(label->width()));
    }
}

// Header sections narrower than their title, and cells of the given columns
// (all when empty) narrower than a line of their text.
inline void table_faults(const QTableView& table, std::vector<std::string>& faults,
                         const std::vector<int>& whole_columns = {}) {
    const QAbstractItemModel* model = table.model();
    if (!model) return;
    const QHeaderView* header = table.horizontalHeader();
    const std::string name = widget_name(&table);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (table.isColumnHidden(c) || header->isHidden()) continue;
        const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (!title.isEmpty() && header->sectionSize(c) < header->sectionSizeHint(c))
            faults.push_back(name + ": the header \"" + title.toStdString() + "\" needs " +
                             std::to_string(header->sectionSizeHint(c)) + " px, has " +
                             std::to_string(header->sectionSize(c)));
    }
    const int margin = table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    for (int c : whole_columns) {
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, c);
            const QVariant font = index.data(Qt::FontRole);
            const QFontMetrics fm(font.isValid() ? font.value<QFont>() : table.font());
            for (const QString& line : index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n'))) {
                const int needs = fm.horizontalAdvance(line) + 2 * margin;
                if (needs > table.columnWidth(c))
                    faults.push_back(name + ": \"" + line.toStdString() + "\" (column " +
                                     model->headerData(c, Qt::Horizontal).toString().toStdString() + ") needs " +
                                     std::to_string(needs) + " px, has " + std::to_string(table.columnWidth(c)));
            }
        }
    }
}

// Cells cut while the list has room for them. A column needs its header
// and its widest line of text, or its widest row widget; when every shown
// column's need adds up to no more than the list's width, no cell may be
// narrower than its text. (Where the columns' set widths leave room, a
// column drawn by a delegate or holding widgets reads wider than its text,
// so what each column could give is listed with the fault, not judged.)
inline void roomy_table_faults(const QTableView& table, std::vector<std::string>& faults) {
    const QAbstractItemModel* model = table.model();
    if (!model || model->rowCount() == 0) return;
    const QHeaderView* header = table.horizontalHeader();
    const int margin = table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    const auto text_needs = [&](int r, int c) {
        const QModelIndex index = model->index(r, c);
        const QVariant font = index.data(Qt::FontRole);
        const QFontMetrics fm(font.isValid() ? font.value<QFont>() : table.font());
        int needs = 0;
        for (const QString& line : index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n')))
            needs = std::max(needs, fm.horizontalAdvance(line) + 2 * margin);
        return needs;
    };
    constexpr int kSlack = 12;  // a column this much wider than it needs has room to give
    int total = 0;
    std::vector<int> shown;
    std::string slack;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (table.isColumnHidden(c)) continue;
        shown.push_back(c);
        int needs = header->isHidden() ? 0 : header->sectionSizeHint(c);
        for (int r = 0; r < model->rowCount(); ++r) {
            if (const QWidget* cell = table.indexWidget(model->index(r, c)))
                needs = std::max(needs, cell->sizeHint().width());
            else
                needs = std::max(needs, text_needs(r, c));
        }
        total += needs;
        if (table.columnWidth(c) > needs + kSlack)
            slack += " \"" + model->headerData(c, Qt::Horizontal).toString().toStdString() + "\" " +
                     std::to_string(table.columnWidth(c)) + " for " + std::to_string(needs);
    }
    if (total > table.viewport()->width()) return;
    const std::string name = widget_name(&table);
    for (int c : shown)
        for (int r = 0; r < model->rowCount(); ++r) {
            if (table.indexWidget(model->index(r, c))) continue;
            const int needs = text_needs(r, c);
            if (needs > table.columnWidth(c))
                faults.push_back(name + ": \"" + model->index(r, c).data(Qt::DisplayRole).toString().toStdString() +
                                 "\" (column " + model->headerData(c, Qt::Horizontal).toString().toStdString() +
                                 ") needs " + std::to_string(needs) + " px, has " + std::to_string(table.columnWidth(c)) +
                                 "; the list needs " + std::to_string(total) + " of its " +
                                 std::to_string(table.viewport()->width()) +
                                 (slack.empty() ? std::string() : ", wider than their needs:" + slack));
        }
}

// An empty input whose placeholder the style cuts: its text room (the
// style's contents rectangle less the text margins and the line edit's own
// 2 px each side) narrower than the placeholder. Only placeholders matching
// `which` are judged: a search box's long hint may trail off.
inline void placeholder_faults(const QWidget& root, std::vector<std::string>& faults, const QString& which) {
    for (const QLineEdit* input : root.findChildren<QLineEdit*>()) {
        if (!input->isVisibleTo(&root) || !input->text().isEmpty() || !input->placeholderText().contains(which))
            continue;
        QStyleOptionFrame opt;
        opt.initFrom(input);
        opt.rect = input->rect();
        opt.lineWidth = input->hasFrame() ? input->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, input) : 0;
        const QMargins tm = input->textMargins();
        const int room = input->style()->subElementRect(QStyle::SE_LineEditContents, &opt, input).width() - tm.left() -
                         tm.right() - 2 * 2;
        const int needs = input->fontMetrics().horizontalAdvance(input->placeholderText());
        if (needs > room)
            faults.push_back(widget_name(input) + ": the placeholder \"" + input->placeholderText().toStdString() +
                             "\" needs " + std::to_string(needs) + " px, has " + std::to_string(room));
    }
}

// A body that never scrolls sideways but was left scrolled so (its left
// column cut), or whose content is wider than its view.
inline void sideways_faults(const QWidget& root, std::vector<std::string>& faults) {
    for (const QScrollArea* area : root.findChildren<QScrollArea*>()) {
        if (!area->isVisibleTo(&root) || !area->widget() || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            continue;
        if (area->horizontalScrollBar()->value() != 0)
            faults.push_back(widget_name(area) + " is scrolled " + std::to_string(area->horizontalScrollBar()->value()) +
                             " px sideways");
    }
}

// Word-wrapped labels that break a word: a code, an SKU or an amount is
// wider than its label, so the label splits it over two lines ("BT-" over
// "FR-075", "8." over "500.000").
inline void split_word_faults(const QWidget& root, std::vector<std::string>& faults) {
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty() || !label->wordWrap()) continue;
        if (label->textFormat() == Qt::RichText || scrolled_out_of_view(root, label)) continue;
        const int room = label->contentsRect().width() - 2 * label->margin();
        for (const QString& word : label->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            const int needs = label->fontMetrics().horizontalAdvance(word);
            if (needs > room)
                faults.push_back(widget_name(label) + ": the word \"" + word.toStdString() + "\" needs " +
                                 std::to_string(needs) + " px, its label has " + std::to_string(room) +
                                 " and splits it");
        }
    }
}

// A scrolling body that leaves the dialog blank above and below it: capped
// shorter than the dialog, or shorter than what the rest of the dialog leaves.
inline void scroll_body_room_faults(const QWidget& dialog, std::vector<std::string>& faults) {
    for (const QScrollArea* body : dialog.findChildren<QScrollArea*>(QStringLiteral("dialog-scroll-body"))) {
        if (!body->isVisibleTo(&dialog) || !body->widget()) continue;
        if (body->maximumHeight() < dialog.height())
            faults.push_back(widget_name(body) + ": capped at " + std::to_string(body->maximumHeight()) +
                             " px in a dialog " + std::to_string(dialog.height()) + " px tall");
        const int rest = dialog.sizeHint().height() - body->sizeHint().height();
        const int room = dialog.height() - rest;
        if (body->verticalScrollBar()->maximum() > 0 && body->height() + 8 < room)
            faults.push_back(widget_name(body) + ": scrolls in " + std::to_string(body->height()) + " px of " +
                             std::to_string(room) + " px the dialog leaves it");
    }
}

// A scrolling body whose fold (the bottom of its view, scrolled to the top
// as it opens) passes through a row: a line of the order, a field with its
// caption, a row of buttons shows its upper half only. Rows are the widgets
// a column lays out one under another that are not columns themselves.
// Only a dialog chooses its own height: a window's page may open cut.
inline void fold_row_faults(const QWidget& root, std::vector<std::string>& faults) {
    for (const QScrollArea* area : root.findChildren<QScrollArea*>()) {
        if (!area->isVisibleTo(&root) || !area->widget() || area->verticalScrollBar()->maximum() == 0) continue;
        if (area->verticalScrollBar()->value() != 0) continue;
        const int fold = area->viewport()->height();
        for (const QWidget* w : area->widget()->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(area->widget()) || !w->parentWidget() || !w->parentWidget()->layout()) continue;
            if (!qobject_cast<const QVBoxLayout*>(w->parentWidget()->layout())) continue;
            if (w->parentWidget()->layout()->indexOf(const_cast<QWidget*>(w)) < 0) continue;
            if (qobject_cast<const QVBoxLayout*>(w->layout())) continue;
            // A list or a block taller than a third of the view is read by scrolling.
            if (qobject_cast<const QAbstractScrollArea*>(w) || w->height() > fold / 3) continue;
            // A row of a list nested in the body ends at that list's own fold, judged as its own.
            bool nested = false;
            for (const QWidget* p = w->parentWidget(); p && p != area->widget(); p = p->parentWidget())
                nested = nested || qobject_cast<const QAbstractScrollArea*>(p);
            if (nested) continue;
            if (!w->layout() && !qobject_cast<const QLabel*>(w) && !qobject_cast<const QAbstractButton*>(w) &&
                !qobject_cast<const QLineEdit*>(w))
                continue;
            const QPoint top = w->mapTo(area->viewport(), QPoint(0, 0));
            if (top.y() < fold && top.y() + w->height() > fold + 1)
                faults.push_back(widget_name(area) + " opens cut through " + widget_name(w) + ": its fold at " +
                                 std::to_string(fold) + " px, the row from " + std::to_string(top.y()) + " to " +
                                 std::to_string(top.y() + w->height()));
        }
    }
}

// The height of the row that starts at a scrolling body's fold (0 when
// none does): the room a dialog leaves unused to end its body at a row.
inline int row_height_under_fold(const QScrollArea& area) {
    if (!area.widget()) return 0;
    const int fold = area.viewport()->height();
    int most = 0;
    for (const QWidget* w : area.widget()->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(area.widget()) || !w->parentWidget() ||
            !qobject_cast<const QVBoxLayout*>(w->parentWidget()->layout()))
            continue;
        const int top = w->mapTo(area.viewport(), QPoint(0, 0)).y();
        if (top >= fold - 1 && top <= fold + 16) most = std::max(most, w->height() + (top - fold));
    }
    return most;
}

// A word-wrapped label broken over lines while the row it sits in leaves
// a stretch wide enough to hold it on one: Qt's narrow, tall guess for a
// wrapped label's shape, not a lack of room ("Hỏi giá sản phẩm mới" over
// "(Độc lập)" beside an empty row).
inline void early_wrap_faults(const QWidget& root, std::vector<std::string>& faults) {
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty() || !label->wordWrap()) continue;
        if (label->textFormat() == Qt::RichText || label->text().contains(QLatin1Char('\n'))) continue;
        if (scrolled_out_of_view(root, label) || !label->parentWidget()) continue;
        auto* row = qobject_cast<const QHBoxLayout*>(label->parentWidget()->layout());
        if (!row || row->indexOf(const_cast<QLabel*>(label)) < 0) continue;
        const int needs = label->fontMetrics().horizontalAdvance(label->text()) + label->contentsMargins().left() +
                          label->contentsMargins().right() + 2 * label->margin();
        if (label->width() + 1 >= needs) continue;
        int spare = 0;
        for (int i = 0; i < row->count(); ++i)
            if (QLayoutItem* item = row->itemAt(i); item && item->spacerItem()) spare += item->geometry().width();
        if (label->width() + spare >= needs)
            faults.push_back(widget_name(label) + ": \"" + label->text().toStdString() + "\" wraps at " +
                             std::to_string(label->width()) + " px of its " + std::to_string(needs) + " beside " +
                             std::to_string(spare) + " px of empty row");
    }
}

inline std::vector<std::string> cut_text_faults(const QWidget& root) {
    std::vector<std::string> faults;
    label_faults(root, faults);
    split_word_faults(root, faults);
    sideways_faults(root, faults);
    early_wrap_faults(root, faults);
    for (const QTableView* table : root.findChildren<QTableView*>())
        if (table->isVisibleTo(&root)) table_faults(*table, faults);
    return faults;
}

}  // namespace zarem::test
