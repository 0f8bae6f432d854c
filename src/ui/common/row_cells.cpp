#include "ui/common/row_cells.h"

#include <QAbstractButton>
#include <QLayout>
#include <QPushButton>
#include <QTableView>

#include "ui/common/buttons.h"
#include "ui/common/column_sets.h"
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
    if (QLayout* layout = cell->layout()) layout->activate();
    if (const int need = cell->sizeHint().width() + 4; need > table->columnWidth(index.column()))
        table->setColumnWidth(index.column(), need);
    table->setIndexWidget(index, cell);
    schedule_column_fit(table);
}

}  // namespace zarem::ui
