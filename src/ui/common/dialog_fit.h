#pragma once
// Keeps every window and dialog on the screen it opens on, frame and title
// bar included. A dialog opens centred over the window it belongs to and
// never reaches past that window's frame cut to the screen: its size is
// clamped to that room and its frame moved inside it. After it opens, the
// dialog only grows (up to the room) when its content asks for more, and
// never shrinks when a banner goes or a section empties, so the buttons do
// not jump away from under the pointer.
//
// A window manager's frame is known only once it has mapped the window;
// until then the frame of the window a dialog opens over stands in for it,
// and the fit runs again when the real one arrives. A fit never runs inside
// another: the resizes it makes only ask for one later.
//
// Installed once on the application; each QDialog is taken in hand when it
// is first shown. A dialog's body must scroll for the clamp to keep its
// button row in view: the room only ever limits the dialog, not its layout.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QApplication;
class QDialog;
class QScrollArea;
class QWidget;

namespace zarem::ui {

// Gap kept between a dialog's frame and the edges of its room.
inline constexpr int kDialogRoomMargin = 8;

// The available area (without panels and docks) of the screen `widget` is
// on, else of the primary screen; empty when there is no screen.
QRect screen_area_of(const QWidget& widget);

// The room of a dialog: the frame of the top-level window it opens over cut
// to its screen's available area (a window partly off the screen leaves
// only what shows), else that area, less the margin.
QRect dialog_room(const QWidget& dialog);

// A framed window put inside an area: its client size shrunk, down to 1 by
// 1 on an area too small for even its frame, so that client and frame fit;
// then the frame's top-left moved in from whichever edge it crosses.
struct FrameFit {
    QSize client;
    QPoint frame_at;
    bool operator==(const FrameFit&) const = default;
};
FrameFit fit_frame_into(const QRect& client, const QMargins& frame, const QRect& area);

// Keeps a main window's frame on its screen while the window manager frames
// and places it (and again each time it comes back from maximised or full
// screen): the window is shrunk and moved by fit_frame_into, its minimum
// lowered when the screen is smaller than it with the frame. A window the
// user has since moved or resized is left where it is.
void keep_window_frame_on_screen(QWidget& window);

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

// The height at or above `fold` (a scrolling body's view height, scrolled
// to the top) where the view ends between two rows rather than through one:
// a line of an order, a field with its caption, a row of buttons. Rows are
// the widgets a column lays out one under another that are not columns
// themselves; one that starts in the upper half of the view, a list or
// table, or one taller than a third of the view is left cut (it is read by
// scrolling, and ending above it would hide it all); the rows of a list
// nested in the body are that list's, which ends on them itself (see
// end_on_whole_rows). Read from the content's current
// layout: before the body has shown, `fold` itself.
int whole_row_fold(const QScrollArea& body, int fold);

// A short list inside a form (chips, a pick list) capped at `cap` px: its
// height follows its content's layout so that it ends at `whole_row_fold`
// of the cap, below a whole row, never through one. With `fit_fewer`, a
// list whose rows need less than the cap is as tall as they are, instead of
// spreading a row or two over the whole cap.
void end_on_whole_rows(QScrollArea& list, int cap, bool fit_fewer = false);

// A dialog's scrolling body that takes whatever height its dialog gets
// (a window manager may size the dialog after it has opened, a reload may
// move the rows): returns the holder to lay out in the body's place, which
// shows the body down to the last whole row of the height it is given,
// again on every resize and relayout, the band under that row left blank.
QWidget* hold_body_on_whole_rows(QScrollArea& body, QWidget* parent);

// Whether the user has clicked or typed in `dialog` since it last showed
// (a kept dialog only). From then on a part a press adds scrolls inside the
// dialog's body: growing the dialog would move the footer under the pointer.
bool dialog_in_use(const QWidget& dialog);

// Every QDialog shown from now on is kept in its room (idempotent).
void keep_every_dialog_in_room(QApplication& app);

// A refusal where the user looks after pressing the button, the one way
// every form shows it: once the error is laid out, the scrolling bodies
// holding it scroll it into view, and `field` (the input at fault), when
// given, takes the focus with its text selected, so what is typed next
// replaces what was refused; a field not wholly in view (of its form's body
// and of any list nested in it) is scrolled in too where it fits beside the
// message. A page without an error box passes
// the field as both. Call when the error is set; nothing happens if the
// error is gone or hidden by then.
void reveal_dialog_error(QWidget* error, QWidget* field = nullptr);

// For a dialog that draws its error box afresh on every redraw: call on each
// redraw with the new box (nullptr while there is no error). The box is
// revealed as above when its error is new or has come back, never again
// while the same error merely stays, so typing elsewhere does not scroll.
void keep_dialog_error_in_view(QWidget& dialog, QWidget* error, QWidget* field = nullptr);

}  // namespace zarem::ui
