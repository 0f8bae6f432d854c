#pragma once
// The labels and inputs the record dialogs and list screens build their forms
// from, so that a note, a notice or a field looks the same on every screen.
#include <optional>
#include <string>

#include <QString>

#include "ui/voucher_form/tones.h"

class QLabel;
class QLineEdit;
class QWidget;

namespace zarem::ui {

// A plain-text, word-wrapped label, named `id` when one is given.
QLabel* plain_label(const QString& text, QWidget* parent, const char* id = nullptr);

// A plain label in the theme's muted colour.
QLabel* muted_label(const QString& text, QWidget* parent, const char* id = nullptr);

// A notice whose text changes: coloured by `tone`, hidden until shown.
QLabel* tone_notice(BadgeTone tone, QWidget* parent, const char* id);

// Shows `text` in the notice, or hides it when there is none or it is empty.
void show_notice(QLabel* notice, const std::optional<std::string>& text);

// A notice whose room stays while it is hidden, so what lies under it does
// not move when a message shows or goes: hidden, it holds a blank line, as
// tall as a one-line message. Shown and hidden with show_kept_notice.
QLabel* kept_room_notice(BadgeTone tone, QWidget* parent, const char* id);
void show_kept_notice(QLabel* notice, const std::optional<std::string>& text);

// A one-line input holding `value`, named `id` when one is given.
QLineEdit* text_input(QWidget* parent, const char* id, const QString& placeholder, const std::string& value);

// The width at which the style shows an empty input's whole placeholder
// ("Đến ngày (DD/MM/YYYY)"): the text, the text margins and the line edit's
// own 2 px each side inside the style's frame and padding.
int placeholder_width(QLineEdit& input);

// Where a dialog's toasts go: the main window, which outlives the dialog.
QWidget* notice_window(QWidget* dialog);

}  // namespace zarem::ui
