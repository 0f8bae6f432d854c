#include "ui/app/sidebar_nav.h"

namespace zarem::app {

SidebarNavPalette sidebar_nav_palette(const ui::Theme& t) {
    SidebarNavPalette p;
    // The sidebar's accent is the primary colour laid thinly over the sidebar.
    p.active_background = t.primary.alpha_times(t.dark ? 0.28f : 0.12f);
    p.active_text = t.primary;
    p.text = t.foreground;
    p.hover_background = p.active_background.alpha_times(0.8f);
    p.hover_text = p.active_text;
    p.chevron = t.muted_foreground;
    p.rule = t.border;
    return p;
}

NavRowStyle nav_row_style(NavRowKind kind, bool active, bool open, const SidebarNavPalette& p) {
    NavRowStyle s;
    s.text = p.text;
    if (kind != NavRowKind::GroupHeader) {
        if (active) {
            s.weight = 500;
            s.background = p.active_background;
            s.text = p.active_text;
        } else {
            s.hover_background = p.hover_background;
            s.hover_text = p.hover_text;
        }
        return s;
    }
    s.hover_background = p.hover_background;
    s.hover_text = p.hover_text;
    s.chevron = p.chevron;
    if (active) {
        s.weight = 500;
        if (!open) {
            // A closed group still tells where the user is, more softly than the row itself.
            s.background = p.active_background.alpha_times(0.55f);
            s.text = p.active_text;
            s.chevron = p.active_text.alpha_times(0.8f);
        }
    }
    return s;
}

bool nav_row_badge_shown(NavRowKind kind, std::optional<NavBadgeTone> tone, std::uint64_t count) {
    return kind != NavRowKind::Flat && tone.has_value() && count > 0;
}

std::string nav_row_badge_text(std::uint64_t count) {
    return count < 100 ? std::to_string(count) : std::string("99+");
}

BadgeTone nav_row_badge_tone(NavBadgeTone tone) {
    return tone == NavBadgeTone::Danger ? BadgeTone::Danger : BadgeTone::Warning;
}

QString nav_row_style_sheet(const QString& name, NavRowKind kind, const NavRowStyle& s, float radius) {
    const int height = kind == NavRowKind::Child ? 28 : 30;
    const int font_px = kind == NavRowKind::Child ? 13 : 14;
    QString sheet = QStringLiteral("#%1 { border: none; border-radius: %2px; min-height: %3px;"
                                   " max-height: %3px; font-size: %4px; color: %5; background: %6;%7 }")
                        .arg(name)
                        .arg(radius)
                        .arg(height)
                        .arg(font_px)
                        .arg(s.text.css(),
                             s.background ? s.background->css() : QStringLiteral("transparent"),
                             s.weight != 400 ? QStringLiteral(" font-weight: %1;").arg(s.weight) : QString());
    if (s.hover_background && s.hover_text)
        sheet += QStringLiteral(" #%1:hover { background: %2; color: %3; }")
                     .arg(name, s.hover_background->css(), s.hover_text->css());
    return sheet;
}

}  // namespace zarem::app
