#pragma once
// How wide a dialog's header must be to read whole: its one-line texts at
// their whole width, and no word of a wrapped text (a file's path, a code)
// split over two lines. A dialog that is otherwise a fixed width takes at
// least this; the keeper of every dialog still holds it inside its room.
class QWidget;

namespace zarem::ui {

int header_width_needed(QWidget& header);

// `dialog` at least `least` wide, and as wide as `header` needs plus the
// margins of the dialog's layout.
void widen_dialog_for_header(QWidget& dialog, QWidget& header, int least);

}  // namespace zarem::ui
