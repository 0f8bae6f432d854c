/*
 * Builds row buttons and sets cell widgets into a table, measuring each cell before it goes in.
 * RowHosts remembers the hosts it placed, so a redraw calls retire_all, then make and place for
 * each row.
 */
#include "ui/common/row_cells.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QTableView>

#include "ui/common/buttons.h"
#include "ui/common/column_sets.h"
#include "ui/common/retire.h"
#include "ui/common/theme.h"

namespace zarem::ui {

QPushButton* row_button(const QString& text, const QString& id, const char* variant, QWidget* parent) {
    QPushButton* b = small_button(text, id, variant, parent);
    set_button_style(b, variant, "xs");
    return b;
}

void place_row_widget(QTableView* table, const QModelIndex& index, QWidget* cell) {
    // The style sheet gives buttons their padding and font only once they
    // are polished; a size taken before that is too small.
    cell->ensurePolished();
    for (QAbstractButton* b : cell->findChildren<QAbstractButton*>()) {
        b->ensurePolished();
        b->setMinimumWidth(b->sizeHint().width());
    }
    // Applies the new minimum widths to the layout before the cell's size is read below.
    if (QLayout* layout = cell->layout()) layout->activate();
    // A cell asking for 96 px needs 100: a column of 80 widens to 100, one of 120 stays.
    if (const int need = cell->sizeHint().width() + 4; need > table->columnWidth(index.column()))
        table->setColumnWidth(index.column(), need);
    table->setIndexWidget(index, cell);
    schedule_column_fit(table);
}

void RowHosts::retire_all() {
    // A host the table has already deleted reads as null here, which retire_widget ignores.
    for (const QPointer<QWidget>& old : hosts_) retire_widget(old.data());
    hosts_.clear();
}

QHBoxLayout* RowHosts::make(QTableView* table, QWidget*& host) {
    host = new QWidget(table);
    auto* line = new QHBoxLayout(host);
    line->setContentsMargins(2, 0, 2, 0);
    return line;
}

void RowHosts::place(QTableView* table, const QModelIndex& index, QWidget* host) {
    place_row_widget(table, index, host);
    hosts_.push_back(host);
}

}  // namespace zarem::ui
