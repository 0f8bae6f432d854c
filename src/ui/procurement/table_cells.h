#pragma once
// The cells the procurement tabs put into their tables: the row's action
// buttons with the "more" menu (placed with ui/common/row_cells.h, which
// keeps them uncut).
#include <functional>
#include <vector>

#include <QString>

#include "ui/voucher_form/form_blocks.h"

class QHBoxLayout;
class QModelIndex;
class QTableView;
class QWidget;

namespace zarem::ui::procurement {

class ProcurementView;

// Runs `fn` after the button or menu that asked has finished its event (the
// tab it belongs to may be drawn again by then), and only while the view lives.
void after_event(ProcurementView& view, std::function<void(ProcurementView&)> fn);

// A row's action cell: `layout` lines up its buttons 4 px apart, 4 px in from
// the sides. finish_action_cell adds the "more" menu of `entries` (none when
// there are no entries) named `menu_id`, then the closing stretch.
QWidget* action_cell(QWidget* parent, QHBoxLayout*& layout);
void finish_action_cell(QHBoxLayout* layout, const QString& menu_id, std::vector<MenuEntry> entries, QWidget* cell);

}  // namespace zarem::ui::procurement
