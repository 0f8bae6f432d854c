#pragma once
// The widgets a list puts into its rows (action buttons, badges, checks).
// A row button shows its whole text: it never shrinks below it, and its
// column widens to the cell rather than cutting "Xem" to "Xe".
class QModelIndex;
class QPushButton;
class QString;
class QTableView;
class QWidget;

namespace zarem::ui {

// A button of a list row ("xs" size, in `variant`), named `id`, its text
// shown as written ("&" a character, never a mnemonic).
QPushButton* row_button(const QString& text, const QString& id, const char* variant, QWidget* parent);

// Puts `cell` into `table` at `index`. Every button inside it keeps its
// text whole, the column widens at once to the cell when it is too narrow,
// and a list prepared by `apply_column_set` refits its columns one event later.
void place_row_widget(QTableView* table, const QModelIndex& index, QWidget* cell);

}  // namespace zarem::ui
