#pragma once
// Replacing widgets safely. A redraw may run while one of the widgets it
// replaces is still inside its own event (a click, a menu's trigger): such
// a widget is hidden and unnamed at once, so finders and layouts ignore it,
// and deleted only when control is back in the event loop. Work that opens
// a nested event loop (a file dialog) from a menu item or a button starts
// from a queued call, once the click that asked for it has returned.
#include <functional>

class QLayout;
class QObject;
class QWidget;

namespace zarem::ui {

// Hides `widget`, clears its object name and those of its children, and
// deletes it with deleteLater. Null is ignored.
void retire_widget(QWidget* widget);

// Empties a layout before it is filled again. Its widgets are hidden at once
// and deleted later, since the chip or button being clicked may be one of
// them; a nested layout is emptied the same way. Null is ignored.
void clear_slot(QLayout* slot);

// Before `widget` is hidden or retired: a focus inside it moves to `keeper`
// (else its parent), so the focus does not pass to the next input and no
// scrolling body jumps to show that input (a clicked chip that is redrawn).
void release_focus_within(QWidget* widget, QWidget* keeper = nullptr);

// Adds `widget` to a slot just emptied with clear_slot and, when the slot is
// on screen, shows it at once. Left to the layout it would show only on the
// next turn of the event loop: for that turn the slot stands empty and what
// lies under it jumps up and back beneath the pointer.
void show_in_slot(QLayout* slot, QWidget* widget);

// A list filtered as the user types keeps the height it has reached while
// its form is open: fewer matches never pull up what lies under it, where
// the user's next click is aimed. Needs the slot laid out on a host widget.
void keep_slot_tallest(QLayout* slot);

// Runs `fn` on the UI thread from the event loop, after the current event
// has been handled; dropped when `context` is destroyed first.
void run_after_current_event(QObject* context, std::function<void()> fn);

}  // namespace zarem::ui
