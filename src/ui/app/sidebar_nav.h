#pragma once
// How one navigation row of the sidebar looks: flat item, group header or
// child row, by its state (active, holding the active view, open), and when
// a row carries a count badge. Colours come from a palette read from the
// theme once per redraw and lent to every row.
#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "models/codes.h"
#include "ui/common/theme.h"

namespace zarem::app {

struct SidebarNavPalette {
    float radius = 8.0f;
    ui::Hsla active_background;
    ui::Hsla active_text;
    ui::Hsla text;
    ui::Hsla hover_background;  // the accent at 0.8 of its alpha
    ui::Hsla hover_text;
    ui::Hsla chevron;
    ui::Hsla rule;
};
SidebarNavPalette sidebar_nav_palette(const ui::Theme& theme);

enum class NavRowKind : std::uint8_t { Flat, GroupHeader, Child };
enum class NavBadgeTone : std::uint8_t { Warning, Danger };

struct NavRowStyle {
    int weight = 400;  // 400: inherited
    std::optional<ui::Hsla> background;
    ui::Hsla text;
    // Hover colours; none for an active flat item or child, which keeps its look.
    std::optional<ui::Hsla> hover_background;
    std::optional<ui::Hsla> hover_text;
    std::optional<ui::Hsla> chevron;  // group headers only
    bool operator==(const NavRowStyle&) const = default;
};

// `active` is the row's own flag for flat items and children and
// "holds the active view" for a group header; `open` counts for headers only.
NavRowStyle nav_row_style(NavRowKind kind, bool active, bool open, const SidebarNavPalette& palette);

// Drawn only with a tone and a count above 0, and never on a flat item.
bool nav_row_badge_shown(NavRowKind kind, std::optional<NavBadgeTone> tone, std::uint64_t count);
// The count in decimal below 100, "99+" from 100 on.
std::string nav_row_badge_text(std::uint64_t count);
BadgeTone nav_row_badge_tone(NavBadgeTone tone);

// The style sheet of a row widget with this object name.
QString nav_row_style_sheet(const QString& object_name, NavRowKind kind, const NavRowStyle& style,
                            float radius);

// The value of a row's "nav_row" property for its state: the sidebar's one
// sheet (`nav_rows_style_sheet`) holds a rule for each, so a row carries no
// sheet of its own and a state change re-polishes only that row.
QString nav_row_state_key(NavRowKind kind, bool active, bool open);
// Every row state's look and the count badges' tones, for the sidebar's sheet.
// A badge is styled by its "nav_badge" property ("warning", "danger").
QString nav_rows_style_sheet(const SidebarNavPalette& palette);

}  // namespace zarem::app
