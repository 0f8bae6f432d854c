/*
 * Chooses the colours of badges in two steps: a status code, name or role is mapped to a tone, and
 * the tone to a background, border, text and dot colour. The palette functions take the theme as
 * arguments and so depend on nothing else, while theme_tone_colors and user_role_badge read the
 * active theme at the moment of the call. The status tables share one normalising step and fall
 * back to neutral, so an unknown code still gets a badge.
 */
#include "ui/voucher_form/tones.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include <initializer_list>
#include <string>

#include "ui/voucher_form/form_blocks.h"
#include "utils/text.h"

namespace zarem::ui {

namespace {
// The order must match the fields of ToneColors, since the braces fill them by position.
ToneColors tc(Hsla bg, Hsla border, Hsla text, Hsla dot) { return {bg, border, text, dot}; }
// Hue in degrees; saturation, lightness and alpha as fractions from 0 to 1.
Hsla d(float h, float s, float l, float a) { return Hsla::deg(h, s, l, a); }

bool code_in(std::string_view code, std::initializer_list<std::string_view> codes) {
    for (auto c : codes)
        if (code == c) return true;
    return false;
}
// The status tables compare against lower-case literals, so " Delivered " has to become
// "delivered" first. It returns an owned string, which the caller keeps alive while code_in looks
// at it through a view.
std::string status_key(std::string_view status) { return ascii_lower(trim_text(status)); }
}  // namespace

// Fills and borders are translucent and let the surface behind show through; text and dots are
// opaque. The dark set uses stronger fills and borders than the light one, and turns text from
// dark (lightness .23 to .34) to pale (.74 to .80). A change to one tone therefore has to be made
// in both switches.
ToneColors tone_palette_colors(BadgeTone tone, bool dark, const Hsla& secondary,
                               const Hsla& border) {
    if (!dark) {
        switch (tone) {
            case BadgeTone::Info:
                return tc(d(214, .90f, .52f, .11f), d(214, .84f, .48f, .34f), d(216, .86f, .31f, 1),
                          d(214, .88f, .48f, 1));
            case BadgeTone::Success:
                return tc(d(148, .76f, .40f, .12f), d(148, .70f, .38f, .36f), d(150, .82f, .23f, 1),
                          d(148, .76f, .36f, 1));
            case BadgeTone::Warning:
                return tc(d(36, .94f, .50f, .13f), d(35, .86f, .46f, .36f), d(26, .90f, .27f, 1),
                          d(34, .92f, .44f, 1));
            case BadgeTone::Danger:
                return tc(d(0, .82f, .54f, .11f), d(0, .76f, .52f, .34f), d(0, .80f, .34f, 1),
                          d(0, .78f, .48f, 1));
            case BadgeTone::Accent:
                return tc(d(272, .84f, .54f, .11f), d(272, .78f, .50f, .34f), d(272, .78f, .34f, 1),
                          d(272, .82f, .50f, 1));
            case BadgeTone::Neutral:
                break;
        }
        // Neutral leaves the switch by break and lands here, as would a value outside the enum. It
        // is the one tone whose fill and border come from the theme; its text and dot are fixed.
        return tc(secondary.alpha_times(0.72f), border, d(220, .18f, .28f, 1), d(220, .14f, .45f, 1));
    }
    switch (tone) {
        case BadgeTone::Info:
            return tc(d(214, .86f, .56f, .18f), d(214, .84f, .60f, .40f), d(212, .94f, .78f, 1),
                      d(213, .90f, .64f, 1));
        case BadgeTone::Success:
            return tc(d(148, .72f, .46f, .18f), d(148, .70f, .50f, .40f), d(148, .78f, .74f, 1),
                      d(148, .74f, .54f, 1));
        case BadgeTone::Warning:
            return tc(d(36, .90f, .52f, .18f), d(36, .86f, .56f, .40f), d(38, .96f, .75f, 1),
                      d(36, .92f, .58f, 1));
        case BadgeTone::Danger:
            return tc(d(0, .78f, .56f, .18f), d(0, .76f, .60f, .40f), d(0, .90f, .78f, 1),
                      d(0, .82f, .62f, 1));
        case BadgeTone::Accent:
            return tc(d(272, .82f, .58f, .20f), d(272, .80f, .64f, .42f), d(270, .92f, .80f, 1),
                      d(272, .86f, .66f, 1));
        case BadgeTone::Neutral:
            break;
    }
    return tc(secondary.alpha_times(0.42f), border, d(220, .16f, .78f, 1), d(220, .14f, .62f, 1));
}

// The dark flag and both theme colours come from the same theme object, so the palette never mixes
// two themes.
ToneColors theme_tone_colors(BadgeTone tone) {
    const Theme& t = current_theme();
    return tone_palette_colors(tone, t.dark, t.secondary, t.border);
}

// Four roles borrow a badge tone, so a change to that tone's colours changes the role's badge as
// well.
ToneColors role_tone_colors(UserRole role, bool dark, const Hsla& secondary, const Hsla& border) {
    switch (role) {
        case UserRole::Admin: return tone_palette_colors(BadgeTone::Accent, dark, secondary, border);
        case UserRole::Manager: return tone_palette_colors(BadgeTone::Info, dark, secondary, border);
        case UserRole::Sales: return tone_palette_colors(BadgeTone::Success, dark, secondary, border);
        case UserRole::Purchasing:
            return tone_palette_colors(BadgeTone::Warning, dark, secondary, border);
        case UserRole::Accountant: break;
    }
    // Accountant has its own teal, which no BadgeTone offers, so it is written out here for both
    // themes and leaves the two theme colours unused.
    if (!dark)
        return tc(d(188, .84f, .42f, .12f), d(188, .78f, .38f, .34f), d(192, .84f, .24f, 1),
                  d(188, .86f, .38f, 1));
    return tc(d(188, .82f, .48f, .18f), d(188, .78f, .54f, .40f), d(188, .88f, .78f, 1),
              d(188, .84f, .58f, 1));
}

// A delivered note is still only Info here; Success waits for "invoiced" or "completed". In
// so_status_tone the same code "delivered" is already Success, so the tables cannot be merged.
BadgeTone dn_status_tone(std::string_view status) {
    const std::string c = status_key(status);
    if (c == "pending_dispatch") return BadgeTone::Warning;
    if (c == "draft") return BadgeTone::Neutral;
    if (code_in(c, {"delivered", "posted"})) return BadgeTone::Info;
    if (code_in(c, {"invoiced", "completed"})) return BadgeTone::Success;
    if (c == "cancelled") return BadgeTone::Danger;
    return BadgeTone::Neutral;
}

// Unlike the status tables this neither trims nor lower-cases: "Green" gives neutral.
BadgeTone tone_by_name(std::string_view name) {
    if (name == "green") return BadgeTone::Success;
    if (name == "amber") return BadgeTone::Warning;
    if (name == "blue") return BadgeTone::Info;
    if (name == "red") return BadgeTone::Danger;
    if (name == "accent") return BadgeTone::Accent;
    return BadgeTone::Neutral;
}

QWidget* tone_color_by_name(const QString& text, std::string_view tone_name, QWidget* parent) {
    return tone_badge(text, tone_by_name(tone_name), parent);
}

// An order closed short counts as finished and gets Success like a full receipt, while a partial
// receipt stays at Warning.
BadgeTone po_status_tone(std::string_view status) {
    const std::string c = status_key(status);
    if (c == "draft") return BadgeTone::Neutral;
    if (code_in(c, {"ordered", "sent", "confirmed"})) return BadgeTone::Info;
    if (code_in(c, {"partially_received", "partial"})) return BadgeTone::Warning;
    if (code_in(c, {"received", "completed", "closed", "closed_short"})) return BadgeTone::Success;
    if (c == "cancelled") return BadgeTone::Danger;
    return BadgeTone::Neutral;
}

// "partially_delivered" shares Warning with the two pending states; "voided" is known only to this
// table and is shown like "cancelled".
BadgeTone so_status_tone(std::string_view status) {
    const std::string c = status_key(status);
    if (code_in(c, {"draft", "open"})) return BadgeTone::Neutral;
    if (code_in(c, {"pending_confirmation", "pending_deposit", "partially_delivered", "partial"}))
        return BadgeTone::Warning;
    if (code_in(c, {"confirmed", "processing", "ready"})) return BadgeTone::Info;
    if (code_in(c, {"delivered", "completed"})) return BadgeTone::Success;
    if (code_in(c, {"cancelled", "voided"})) return BadgeTone::Danger;
    return BadgeTone::Neutral;
}

// The colours are worked out once, from the theme active when the badge is made.
QWidget* user_role_badge(UserRole role, QWidget* parent) {
    const Theme& t = current_theme();
    ToneColors colors = role_tone_colors(role, t.dark, t.secondary, t.border);
    // The label's length is passed along, so the conversion does not rely on a terminating null.
    auto* badge = colored_badge(QString::fromUtf8(user_role_label(role).data(),
                                                  static_cast<qsizetype>(user_role_label(role).size())),
                                colors, true, parent);
    // Every role badge gets this same name, so a lookup by name in a window with several of them
    // has more than one match.
    badge->setObjectName(QStringLiteral("user-role-badge"));
    return badge;
}

}  // namespace zarem::ui
