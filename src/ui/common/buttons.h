#pragma once
// The small buttons of the screens' headers, rows and dialogs.
class QPushButton;
class QString;
class QWidget;

namespace zarem::ui {

// A small ("sm") button in `variant`, named `id`. Its text is shown as
// written: an "&" in it is a character, never a keyboard mnemonic.
QPushButton* small_button(const QString& text, const QString& id, const char* variant, QWidget* parent);

}  // namespace zarem::ui
