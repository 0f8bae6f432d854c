#pragma once
// The six badge tones and their four colours in the light and dark theme,
// the status-to-tone tables of delivery notes, purchase orders and sales
// orders, and the role palette. Every badge, pill, callout and notice box of
// the program is coloured from here.
#include <string_view>

#include "models/codes.h"
#include "ui/common/theme.h"

class QString;
class QWidget;

namespace zarem::ui {

struct ToneColors {
    Hsla background;
    Hsla border;
    Hsla text;
    Hsla dot;
    bool operator==(const ToneColors&) const = default;
};

// The palette itself; the two theme colours serve the neutral tone only.
ToneColors tone_palette_colors(BadgeTone tone, bool dark, const Hsla& theme_secondary,
                               const Hsla& theme_border);
// The palette under the active theme: the entry point of the views.
ToneColors theme_tone_colors(BadgeTone tone);

// Admin accent, Manager info, Sales success, Purchasing warning, Accountant teal.
ToneColors role_tone_colors(UserRole role, bool dark, const Hsla& theme_secondary,
                            const Hsla& theme_border);

// Stored status code (trimmed, lower-cased) to tone; unknown codes are neutral.
BadgeTone dn_status_tone(std::string_view status);
BadgeTone po_status_tone(std::string_view status);
BadgeTone so_status_tone(std::string_view status);

// A tone chosen by its name, exactly and case-sensitively: "green",
// "amber", "blue", "red", "accent"; any other name is neutral.
BadgeTone tone_by_name(std::string_view name);
// The rounded badge without dot in the named tone.
QWidget* tone_color_by_name(const QString& text, std::string_view tone_name, QWidget* parent = nullptr);

// The role badge: a dot and the role's Vietnamese label in the role's colours.
QWidget* user_role_badge(UserRole role, QWidget* parent = nullptr);

}  // namespace zarem::ui
