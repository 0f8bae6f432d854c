#pragma once
// How wide a dialog's header must be to read whole: its one-line texts at
// their whole width, and no word of a wrapped text (a file's path, a code)
// split over two lines. A dialog that is otherwise a fixed width takes at
// least this; the keeper of every dialog still holds it inside its room.
class QWidget;

namespace zarem::ui {

int header_width_needed(QWidget& header);

// How wide a window must be for a window manager to draw its whole title
// (in the bold face most managers' themes use) beside its buttons; 0
// without a title.
int window_title_width_needed(const QWidget& window);

// `dialog` at least as wide as its window title needs (within what it has
// been limited to by then the keeper of every dialog takes over).
void widen_dialog_for_title(QWidget& dialog);

// `dialog` at least `least` wide, as wide as `header` needs plus the
// margins of the dialog's layout, and as wide as its window title needs.
void widen_dialog_for_header(QWidget& dialog, QWidget& header, int least);

}  // namespace zarem::ui
