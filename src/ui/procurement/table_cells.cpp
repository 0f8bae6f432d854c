/*
 * Builds the action cells of table rows and defers their handlers to a later turn of the event
 * loop.
 */
#include "ui/procurement/table_cells.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "ui/procurement/procurement_view.h"

namespace zarem::ui::procurement {

void after_event(ProcurementView& view, std::function<void(ProcurementView&)> fn) {
    QPointer<ProcurementView> self(&view);
    // A zero timeout still waits for control to return to the event loop, so a handler may cause
    // its own button to be deleted.
    QTimer::singleShot(0, &view, [self, fn = std::move(fn)] {
        if (self) fn(*self);
    });
}

QWidget* action_cell(QWidget* parent, QHBoxLayout*& layout) {
    auto* cell = new QWidget(parent);
    layout = new QHBoxLayout(cell);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(4);
    return cell;
}

void finish_action_cell(QHBoxLayout* layout, const QString& menu_id, std::vector<MenuEntry> entries, QWidget* cell) {
    // A null button, the result for no entries, adds nothing.
    if (QToolButton* more = more_actions_menu_button(menu_id, std::move(entries), cell)) layout->addWidget(more);
    layout->addStretch(1);
}

}  // namespace zarem::ui::procurement
