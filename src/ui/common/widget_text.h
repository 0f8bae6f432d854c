#pragma once
// Texts on buttons, check boxes and menu items are shown as written.
// Qt reads a single "&" there as the mark of a keyboard mnemonic and hides
// it ("Lưu & Chọn" would read "Lưu _Chọn"); these set the text with every
// "&" doubled, so it is drawn literally. Keyboard shortcuts of this program
// are explicit, never mnemonics.
#include <QString>

class QAbstractButton;
class QAction;

namespace zarem::ui {

// "A & B" -> "A && B".
QString literal_mnemonic_text(const QString& text);

// What Qt draws for a button or menu text: "&&" as one "&", a single "&"
// (a mnemonic mark) not at all. The tests compare this with the text meant.
QString shown_button_text(const QString& text);

void set_literal_text(QAbstractButton* button, const QString& text);
void set_literal_text(QAction* action, const QString& text);

}  // namespace zarem::ui
