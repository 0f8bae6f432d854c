/*
 * Turns theme colours into the Qt style sheet text for the sidebar's rows. Colours flow one way:
 * the theme fills a palette, the palette and a row's state give a style, and the style is written
 * out as a rule. The sheet for the whole sidebar is built by walking the possible states and
 * pairing each rule with the key a row in that state carries, so the key function and the sheet
 * must change together. Nothing here keeps state or touches a widget.
 */
#include "ui/app/sidebar_nav.h"

#include "ui/voucher_form/tones.h"

namespace zarem::app {

SidebarNavPalette sidebar_nav_palette(const ui::Theme& t) {
    // The radius is not taken from the theme; it keeps the struct's default of 8.
    SidebarNavPalette p;
    // The sidebar's accent is the primary colour laid thinly over the sidebar.
    p.active_background = t.primary.alpha_times(t.dark ? 0.28f : 0.12f);
    p.active_text = t.primary;
    p.text = t.foreground;
    // The factors multiply: on a light theme hover has 0.12 * 0.8 = 0.096 of the primary's alpha,
    // on a dark one 0.28 * 0.8 = 0.224.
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
        // Flat items and children leave here, so `open` has no effect on them and their chevron
        // stays empty.
        return s;
    }
    s.hover_background = p.hover_background;
    s.hover_text = p.hover_text;
    s.chevron = p.chevron;
    // An open header that holds the active view gets only the heavier weight; its text, chevron
    // and hover stay those of an inactive one.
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

// The choice is two-way: a tone added to the enum later would come out as Warning until it gets
// its own case.
BadgeTone nav_row_badge_tone(NavBadgeTone tone) {
    return tone == NavBadgeTone::Danger ? BadgeTone::Danger : BadgeTone::Warning;
}

namespace {

QString row_rule(const QString& selector, NavRowKind kind, const NavRowStyle& s, float radius) {
    const int height = kind == NavRowKind::Child ? 28 : 30;
    const int font_px = kind == NavRowKind::Child ? 13 : 14;
    // The numbered places are filled lowest first, so the order of the arg calls must match %1 to
    // %7. The last call fills three at once, and its weight part is already complete text, or
    // empty at 400 so that the weight is inherited.
    QString sheet = QStringLiteral("%1 { border: none; border-radius: %2px; min-height: %3px;"
                                   " font-size: %4px; color: %5; background: %6;%7 }")
                        .arg(selector)
                        .arg(radius)
                        .arg(height)
                        .arg(font_px)
                        .arg(s.text.css(),
                             s.background ? s.background->css() : QStringLiteral("transparent"),
                             s.weight != 400 ? QStringLiteral(" font-weight: %1;").arg(s.weight) : QString());
    // Both colours are needed for a hover rule. Without one, as on an active child, the base rule
    // also applies under the pointer.
    if (s.hover_background && s.hover_text)
        sheet += QStringLiteral(" %1:hover { background: %2; color: %3; }")
                     .arg(selector, s.hover_background->css(), s.hover_text->css());
    return sheet;
}

const char* kind_key(NavRowKind kind) {
    switch (kind) {
        case NavRowKind::Flat: return "flat";
        case NavRowKind::GroupHeader: return "header";
        case NavRowKind::Child: return "child";
    }
    // Reached only by a value outside the enumerators.
    return "flat";
}

}  // namespace

QString nav_row_style_sheet(const QString& name, NavRowKind kind, const NavRowStyle& s, float radius) {
    return row_rule(QStringLiteral("#") + name, kind, s, radius);
}

// Gives for example "child-off", "header-on" or "header-on-open".
QString nav_row_state_key(NavRowKind kind, bool active, bool open) {
    QString key = QString::fromLatin1(kind_key(kind)) + (active ? QStringLiteral("-on") : QStringLiteral("-off"));
    // Only a group header looks different when open.
    if (kind == NavRowKind::GroupHeader && open) key += QStringLiteral("-open");
    return key;
}

QString nav_rows_style_sheet(const SidebarNavPalette& palette) {
    QString sheet;
    for (NavRowKind kind : {NavRowKind::Flat, NavRowKind::GroupHeader, NavRowKind::Child}) {
        for (bool active : {false, true}) {
            for (bool open : {false, true}) {
                // The key ignores `open` for these kinds, so a second pass would only repeat the
                // same rule. Of 12 combinations 8 remain: two for flat items, two for children,
                // four for headers.
                if (open && kind != NavRowKind::GroupHeader) continue;
                const NavRowStyle style = nav_row_style(kind, active, open, palette);
                // `state` is kept apart from the full selector because the label rule below uses
                // it without QPushButton, which keeps that rule weaker than the badge rule.
                const QString state = QStringLiteral("[nav_row=\"%1\"]").arg(nav_row_state_key(kind, active, open));
                const QString selector = QStringLiteral("QPushButton") + state;
                sheet += row_rule(selector, kind, style, palette.radius);
                // The row's own height is the whole height: no button padding on top.
                // Icon, label and chevron take the row's text colour.
                sheet += QStringLiteral(" %1 { padding: 0px; } %2 QLabel { color: %3; background: transparent; }")
                             .arg(selector, state, style.text.css());
            }
        }
    }
    // A count badge keeps its tone's colours over the row's: its selector
    // outweighs the row's label rule.
    for (NavBadgeTone tone : {NavBadgeTone::Warning, NavBadgeTone::Danger}) {
        // These colours are looked up by tone alone, so they do not follow the palette passed in.
        const ui::ToneColors c = ui::theme_tone_colors(nav_row_badge_tone(tone));
        // One attribute and two type names here, against one attribute and one type name in
        // "[nav_row=...] QLabel", so the badge wins whatever the order of the rules.
        sheet += QStringLiteral(
                     " QPushButton QLabel[nav_badge=\"%1\"] { background: %2;"
                     " border: 1px solid %3; color: %4; font-size: 10px; font-weight: 700; border-radius: 8px;"
                     " padding: 0px 6px; }")
                     .arg(tone == NavBadgeTone::Danger ? QStringLiteral("danger") : QStringLiteral("warning"),
                          c.background.css(), c.border.css(), c.text.css());
    }
    return sheet;
}

}  // namespace zarem::app
