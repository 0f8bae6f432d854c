/*
 * The text goes through literal_mnemonic_text before Qt sees it; the button is then named and
 * styled, and belongs to `parent`.
 */
#include "ui/common/buttons.h"

#include <QPushButton>
#include <QString>

#include "ui/common/theme.h"
#include "ui/common/widget_text.h"

namespace zarem::ui {

QPushButton* small_button(const QString& text, const QString& id, const char* variant, QWidget* parent) {
    auto* b = new QPushButton(literal_mnemonic_text(text), parent);
    b->setObjectName(id);
    set_button_style(b, variant, "sm");
    return b;
}

}  // namespace zarem::ui
