#pragma once
// Light and dark themes of the whole program. Colours are HSLA with the hue
// as a fraction of a turn, as the tone palette and the form blocks specify
// them; `to_qcolor` turns them into Qt colours at the widget edge.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

class QApplication;
class QWidget;

namespace zarem::ui {

struct Hsla {
    float h = 0, s = 0, l = 0, a = 1;

    Hsla() = default;
    // Every component is clamped to 0..1.
    Hsla(float hue, float sat, float light, float alpha);
    // Hue given in degrees (divided by 360 and clamped).
    static Hsla deg(float hue_degrees, float sat, float light, float alpha);

    // This colour with its alpha multiplied by `factor` (the factor clamped to 0..1).
    Hsla alpha_times(float factor) const;
    QColor to_qcolor() const;
    // "rgba(r, g, b, a)" for style sheets.
    QString css() const;
    bool operator==(const Hsla&) const = default;
};

struct Theme {
    bool dark = false;
    Hsla background;
    Hsla foreground;
    Hsla muted;
    Hsla muted_foreground;
    Hsla border;
    Hsla primary;
    Hsla primary_foreground;
    Hsla secondary;
    Hsla secondary_foreground;
    Hsla card;
    Hsla sidebar;
    Hsla info;
    Hsla success;
    Hsla warning;
    Hsla danger;
};

const Theme& light_theme();
const Theme& dark_theme();

// The active theme (light until `apply_theme` says otherwise).
const Theme& current_theme();
bool is_dark_theme_active();

// The UI font: a family with tabular digits (Noto Sans, else DejaVu Sans),
// so that numbers right-aligned in columns line up.
QFont ui_font(int pixel_size = 13);
// The font for number texts (same family; kept apart so views say what they mean).
QFont tabular_figures_font(int pixel_size = 13);

// Makes `dark` the active theme: application palette, font and style sheet.
// Widgets built from theme colours refresh on ThemeNotifier::theme_changed.
void apply_theme(QApplication& app, bool dark);

// The application style sheet for a theme (buttons by "variant" and "buttonSize"
// properties, inputs, tables, toasts, badges).
QString theme_style_sheet(const Theme& theme);

class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier& instance();
Q_SIGNALS:
    void theme_changed(bool dark);
};

// Marks a button with a style variant ("primary", "outline", "ghost",
// "danger") and size ("xs", "sm", "md") read by the style sheet.
void set_button_style(QWidget* button, const char* variant, const char* size = "md");

}  // namespace zarem::ui
