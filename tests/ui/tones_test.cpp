/*
 * Checks that order status codes and user roles end up as the right badge colours in both themes.
 * A status code goes through its table's own function to a BadgeTone, and tone_palette_colors
 * turns that tone, the theme flag and two theme colours into a ToneColors. Roles take the second
 * half of that path through role_tone_colors. The last test pins the clamping in Hsla, the colour
 * type the other checks rely on. The tests share no state and can run in any order.
 */
#include "ui/voucher_form/tones.h"

#include <gtest/gtest.h>

namespace zarem::ui {
namespace {

// A code has no tone of its own: "delivered" is Info for dn but Success for so, which is why each
// row carries its function. Blanks around a code and its letter case do not count, and an empty or
// unknown code falls back to Neutral.
TEST(Tones, StatusCodesMapToTones) {
    struct Case {
        BadgeTone (*fn)(std::string_view);
        const char* table;
        const char* code;
        BadgeTone tone;
    };
    using T = BadgeTone;
    const Case cases[] = {
        {dn_status_tone, "dn", "pending_dispatch", T::Warning},
        {dn_status_tone, "dn", "draft", T::Neutral},
        {dn_status_tone, "dn", "  DELIVERED ", T::Info},
        {dn_status_tone, "dn", "posted", T::Info},
        {dn_status_tone, "dn", "invoiced", T::Success},
        {dn_status_tone, "dn", "Completed", T::Success},
        {dn_status_tone, "dn", "cancelled", T::Danger},
        {dn_status_tone, "dn", "archived", T::Neutral},
        {dn_status_tone, "dn", "", T::Neutral},
        {po_status_tone, "po", "draft", T::Neutral},
        {po_status_tone, "po", "ordered", T::Info},
        {po_status_tone, "po", "sent", T::Info},
        {po_status_tone, "po", "confirmed", T::Info},
        {po_status_tone, "po", "partially_received", T::Warning},
        {po_status_tone, "po", "partial", T::Warning},
        {po_status_tone, "po", "received", T::Success},
        {po_status_tone, "po", "closed_short", T::Success},
        {po_status_tone, "po", "closed", T::Success},
        {po_status_tone, "po", "cancelled", T::Danger},
        {po_status_tone, "po", "archived", T::Neutral},
        {so_status_tone, "so", "open", T::Neutral},
        {so_status_tone, "so", "draft", T::Neutral},
        {so_status_tone, "so", "pending_deposit", T::Warning},
        {so_status_tone, "so", "pending_confirmation", T::Warning},
        {so_status_tone, "so", "partially_delivered", T::Warning},
        {so_status_tone, "so", "partial", T::Warning},
        {so_status_tone, "so", "ready", T::Info},
        {so_status_tone, "so", "processing", T::Info},
        {so_status_tone, "so", "delivered", T::Success},
        {so_status_tone, "so", "completed", T::Success},
        {so_status_tone, "so", "voided", T::Danger},
        {so_status_tone, "so", "archived", T::Neutral},
    };
    // The rows share one expectation, so the message has to name the table and the code to show
    // which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.code), c.tone) << c.table << " '" << c.code << "'";
}

TEST(Tones, PaletteFollowsTheTheme) {
    // Half-transparent on purpose: 0.5 * 0.42 = 0.21 and 0.5 * 0.72 = 0.36, so a fixed alpha that
    // ignored the theme's colour would not pass.
    const Hsla secondary = Hsla::deg(210, 0.4f, 0.96f, 0.5f);
    const Hsla border = Hsla::deg(214, 0.3f, 0.9f, 1);
    // The neutral tone borrows the theme's colours: 42 % of the secondary's
    // alpha in the dark theme, 72 % in the light one.
    EXPECT_FLOAT_EQ(tone_palette_colors(BadgeTone::Neutral, true, secondary, border).background.a, 0.21f);
    EXPECT_FLOAT_EQ(tone_palette_colors(BadgeTone::Neutral, false, secondary, border).background.a, 0.36f);
    EXPECT_EQ(tone_palette_colors(BadgeTone::Neutral, true, secondary, border).border, border);

    struct Case {
        BadgeTone tone;
        bool dark;
        Hsla text;
    };
    const Case cases[] = {
        {BadgeTone::Info, false, Hsla::deg(216, .86f, .31f, 1)},
        {BadgeTone::Success, true, Hsla::deg(148, .78f, .74f, 1)},
        {BadgeTone::Warning, false, Hsla::deg(26, .90f, .27f, 1)},
        {BadgeTone::Danger, true, Hsla::deg(0, .90f, .78f, 1)},
        {BadgeTone::Accent, false, Hsla::deg(272, .78f, .34f, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tone_palette_colors(c.tone, c.dark, secondary, border).text, c.text)
            << static_cast<int>(c.tone) << (c.dark ? " dark" : " light");

    // Admin and Purchasing must equal a tone's colours in full, in both themes. Accountant is
    // pinned by the hue of its dot alone, stored as a fraction of a turn: 188 / 360.
    for (bool dark : {false, true}) {
        EXPECT_EQ(role_tone_colors(UserRole::Admin, dark, secondary, border),
                  tone_palette_colors(BadgeTone::Accent, dark, secondary, border));
        EXPECT_EQ(role_tone_colors(UserRole::Purchasing, dark, secondary, border),
                  tone_palette_colors(BadgeTone::Warning, dark, secondary, border));
        const ToneColors teal = role_tone_colors(UserRole::Accountant, dark, secondary, border);
        EXPECT_FLOAT_EQ(teal.dot.h, 188.f / 360.f);
    }
}

TEST(Tones, ColoursClampTheirComponents) {
    // Hue is clamped like the other components and does not wrap round: 1.5 becomes 1, not 0.5.
    Hsla c(1.5f, -0.2f, 0.5f, 2.f);
    EXPECT_FLOAT_EQ(c.h, 1.f);
    EXPECT_FLOAT_EQ(c.s, 0.f);
    EXPECT_FLOAT_EQ(c.a, 1.f);
    // The factor is clamped before it multiplies, so 3 counts as 1 and alpha stays 0.5. Clamping
    // the product 1.5 instead would give 1.
    EXPECT_FLOAT_EQ(Hsla(0.5f, 0.5f, 0.5f, 0.5f).alpha_times(3.f).a, 0.5f);
    EXPECT_FLOAT_EQ(Hsla(0.5f, 0.5f, 0.5f, 0.5f).alpha_times(-1.f).a, 0.f);
}

}  // namespace
}  // namespace zarem::ui
