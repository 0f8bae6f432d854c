#pragma once
// The widgets a list puts into its rows (action buttons, badges, checks).
// A row button shows its whole text: it never shrinks below it, and its
// column widens to the cell rather than cutting "Xem" to "Xe".
#include <QPointer>

#include <vector>

class QHBoxLayout;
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

// The hosts of a list's row buttons, one per shown row. A redraw retires the
// old ones first: one of them may hold the button being clicked, so it is
// unnamed and hidden now and deleted at the next turn of the event loop.
class RowHosts {
public:
    // Retires every host of the previous drawing.
    void retire_all();
    // A new host in `table` with its row line (2 px side margins); filled by
    // the list, then put in its cell by `place`.
    QHBoxLayout* make(QTableView* table, QWidget*& host);
    void place(QTableView* table, const QModelIndex& index, QWidget* host);

private:
    std::vector<QPointer<QWidget>> hosts_;
};

}  // namespace zarem::ui
