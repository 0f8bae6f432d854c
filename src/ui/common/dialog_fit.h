#pragma once
// Keeps every dialog on the screen it opens on. A dialog opening over the
// main window never reaches past that window (which itself is sized to its
// screen): its size is clamped to the room and its frame moved inside it.
// After it opens, the dialog only grows (up to the room) when its content
// asks for more, and never shrinks when a banner goes or a section
// empties, so the buttons do not jump away from under the pointer.
//
// Installed once on the application; each QDialog is taken in hand when it
// is first shown. A dialog's body must scroll for the clamp to keep its
// button row in view: the room only ever limits the dialog, not its layout.
#include <QRect>

class QApplication;
class QDialog;
class QScrollArea;
class QWidget;

namespace zarem::ui {

// Gap kept between a dialog's frame and the edges of its room.
inline constexpr int kDialogRoomMargin = 8;

// The room of a dialog: the frame of the top-level window it opens over,
// else the available area of its screen, less the margin.
QRect dialog_room(const QWidget& dialog);

// Takes `dialog` in hand now (idempotent): clamped and placed on every show
// and relayout as described above.
void keep_dialog_in_room(QDialog& dialog);

// Sizes a dialog whose `body` scrolls to what its content asks, within its
// room: as wide as its widest row, its title (beside a window manager's
// buttons) and `min_width`; as tall as its header, the whole body and its
// button row, or the room's height with the body scrolling. A fixed guess
// leaves an empty band under a short body and cuts a long title; the body
// must then carry no height cap of its own. Call once the content is built;
// the keeper above takes over when it shows.
void size_dialog_to_content(QDialog& dialog, QScrollArea& body, int min_width = 0);

// Every QDialog shown from now on is kept in its room (idempotent).
void keep_every_dialog_in_room(QApplication& app);

// A dialog's error where the user looks after pressing its button: once the
// error is laid out, the scrolling body holding it scrolls it into view,
// and `field` (the input at fault), when given, takes the focus. Call when
// the error is set; nothing happens if the error is gone or hidden by then.
void reveal_dialog_error(QWidget* error, QWidget* field = nullptr);

// For a dialog that draws its error box afresh on every redraw: call on each
// redraw with the new box (nullptr while there is no error). The box is
// revealed as above when its error is new or has come back, never again
// while the same error merely stays, so typing elsewhere does not scroll.
void keep_dialog_error_in_view(QWidget& dialog, QWidget* error, QWidget* field = nullptr);

}  // namespace zarem::ui
