/*
 * Checks the rules that turn a navigation row's kind and state into what is drawn: whether its
 * count badge shows, in what text and tone, and which weight, colours and hover look the row gets.
 * The functions under test are called directly with plain values, so no sidebar widget is made.
 * Expected colours come from the light theme's palette rather than from fixed values.
 */
#include "ui/app/sidebar_nav.h"

#include <gtest/gtest.h>

namespace zarem::app {
namespace {

TEST(SidebarNav, BadgeOnlyWithToneAndCount) {
    struct Case {
        const char* name;
        NavRowKind kind;
        std::optional<NavBadgeTone> tone;
        std::uint64_t count;
        bool shown;
    };
    // A badge needs a tone, a count above zero and a kind other than Flat: the last case has both
    // tone and count and still shows none.
    const Case cases[] = {
        {"tone count 0", NavRowKind::Child, NavBadgeTone::Warning, 0, false},
        {"no tone count 5", NavRowKind::GroupHeader, std::nullopt, 5, false},
        {"child danger 5", NavRowKind::Child, NavBadgeTone::Danger, 5, true},
        {"header warning 1", NavRowKind::GroupHeader, NavBadgeTone::Warning, 1, true},
        {"flat never", NavRowKind::Flat, NavBadgeTone::Danger, 5, false},
    };
    for (const auto& c : cases) EXPECT_EQ(nav_row_badge_shown(c.kind, c.tone, c.count), c.shown) << c.name;
    EXPECT_EQ(nav_row_badge_text(99), "99");
    EXPECT_EQ(nav_row_badge_text(100), "99+");
    EXPECT_EQ(nav_row_badge_text(12345), "99+");
    EXPECT_EQ(nav_row_badge_tone(NavBadgeTone::Danger), BadgeTone::Danger);
    EXPECT_EQ(nav_row_badge_tone(NavBadgeTone::Warning), BadgeTone::Warning);
}

TEST(SidebarNav, RowStatesByKind) {
    const SidebarNavPalette p = sidebar_nav_palette(ui::light_theme());
    // The flags are active, then open. A closed active header carries the active background at
    // 0.55 of its alpha; the open one below carries none.
    auto closed = nav_row_style(NavRowKind::GroupHeader, true, false, p);
    EXPECT_EQ(closed.weight, 500);
    ASSERT_TRUE(closed.background);
    EXPECT_FLOAT_EQ(closed.background->a, p.active_background.a * 0.55f);
    EXPECT_EQ(closed.text, p.active_text);
    EXPECT_FLOAT_EQ(closed.chevron->a, p.active_text.a * 0.8f);

    auto opened = nav_row_style(NavRowKind::GroupHeader, true, true, p);
    EXPECT_EQ(opened.weight, 500);
    EXPECT_FALSE(opened.background);
    EXPECT_EQ(opened.text, p.text);
    EXPECT_EQ(opened.chevron, p.chevron);
    EXPECT_EQ(opened.hover_background, p.hover_background);

    auto child = nav_row_style(NavRowKind::Child, true, false, p);
    EXPECT_EQ(child.background, p.active_background);
    EXPECT_FALSE(child.hover_background) << "hovering an active row changes nothing";
    auto idle = nav_row_style(NavRowKind::Flat, false, false, p);
    EXPECT_EQ(idle.weight, 400);
    EXPECT_EQ(idle.hover_text, p.hover_text);
    EXPECT_TRUE(nav_row_style_sheet("nav-dashboard", NavRowKind::Flat, idle, p.radius).contains(":hover"));
}

}  // namespace
}  // namespace zarem::app
