/*
 * Checks the sidebar in two layers, then the first-launch chooser. The model tests build a
 * SidebarModel from a session, counts and branding and compare its entries, totals and selection
 * without any widget. The widget tests put a ShellSidebar on a ShellRig, render a model into it
 * and read the result back through object names, sizes and pixels. Clicks go the other way, into
 * the shell's state, so a test that changes the state builds a new model and renders it again
 * before it looks at the changed rows. The fit tests need layout to settle, and turn the event
 * loop before they measure.
 */
#include "ui/app/sidebar.h"

#include <QCoreApplication>

#include <cstdlib>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ui/app/first_launch.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/elided_label.h"
#include "program_theme.h"

namespace zarem::app {
namespace {

using namespace test_fakes;

// Lists the ids in the order expected from top to bottom: dashboard, each group's header followed
// by its items, then settings and company profile. A hidden group is skipped whole, so an item
// marked visible inside it does not appear in the list.
std::vector<std::string> visible_ids(const SidebarModel& m) {
    std::vector<std::string> out;
    if (m.dashboard.visible) out.push_back(m.dashboard.id);
    for (const auto& g : m.groups) {
        if (!g.visible) continue;
        out.push_back(g.id);
        for (const auto& i : g.items)
            if (i.visible) out.push_back(i.id);
    }
    if (m.settings.visible) out.push_back(m.settings.id);
    if (m.company_profile.visible) out.push_back(m.company_profile.id);
    return out;
}

// Groups are addressed by index, and at() throws for an index the model does not have.
const SidebarGroupModel& group(const SidebarModel& m, std::uint8_t g) { return m.groups.at(g); }
// Searches hidden groups and items too, so a test can ask about an entry the role does not see.
// The reference points into the model passed in: it must not be kept after that model is assigned
// anew, as several tests do with m.
const SidebarItemModel& item(const SidebarModel& m, const std::string& id) {
    for (const auto& g : m.groups)
        for (const auto& i : g.items)
            if (i.id == id) return i;
    // An unknown id ends the test with the id as the exception's message, instead of handing back
    // some other row.
    throw std::runtime_error(id);
}

// Sets only the session; tab, section and the other fields keep the defaults of ShellState until a
// test changes them.
ShellState state_for(cloud::CloudSession session) {
    ShellState s;
    s.session = std::move(session);
    return s;
}

TEST(Sidebar, EntriesByRole) {
    struct Case {
        cloud::CloudSession session;
        std::vector<std::string> ids;
        bool new_quote;
        std::string mode_line;
        std::string user_role;  // the user card's second line
    };
    // The lists differ by more than length. Sourcing sits under procurement for the offline and
    // purchasing sessions, but under sales for the sales role and for a signed-out user, who have
    // no procurement group. The accountant has it in neither place, and gets the company profile
    // entry where the offline session gets settings. A signed-out user has the same rows as the
    // sales role, but no new-quote button and an empty role line.
    const std::vector<Case> cases = {
        {offline_session(),
         {"nav-dashboard", "nav-group-sales", "nav-sales-quotes", "nav-sales-orders", "nav-group-procurement",
          "nav-proc-sourcing", "nav-proc-backorders", "nav-proc-po", "nav-proc-suppliers", "nav-group-inventory",
          "nav-inv-stock", "nav-inv-ledger", "nav-inv-dn", "nav-inv-rma", "nav-group-finance", "nav-fin-cashbook",
          "nav-fin-ar", "nav-fin-ap", "nav-fin-einvoice", "nav-group-directory", "nav-catalog", "nav-customers",
          "nav-settings"},
         true, "Offline • Cục bộ (.db)", "Quản trị viên (Admin)"},
        {online_as(UserRole::Sales),
         {"nav-dashboard", "nav-group-sales", "nav-sales-quotes", "nav-sales-orders", "nav-sales-sourcing",
          "nav-group-inventory", "nav-inv-stock", "nav-inv-dn", "nav-inv-rma", "nav-group-directory", "nav-catalog",
          "nav-customers"},
         true, "Online • " + std::string(cloud::cloud_role_label(UserRole::Sales)), "Kinh doanh"},
        {online_as(UserRole::Purchasing),
         {"nav-dashboard", "nav-group-sales", "nav-sales-quotes", "nav-sales-orders", "nav-group-procurement",
          "nav-proc-sourcing", "nav-proc-backorders", "nav-proc-po", "nav-proc-suppliers", "nav-group-inventory",
          "nav-inv-stock", "nav-inv-ledger", "nav-inv-dn", "nav-inv-rma", "nav-group-directory", "nav-catalog",
          "nav-customers"},
         false, "Online • " + std::string(cloud::cloud_role_label(UserRole::Purchasing)), "Mua hàng & Kho"},
        {online_as(UserRole::Accountant),
         {"nav-dashboard", "nav-group-sales", "nav-sales-quotes", "nav-sales-orders", "nav-group-procurement",
          "nav-proc-po", "nav-proc-suppliers", "nav-group-inventory", "nav-inv-stock", "nav-inv-ledger", "nav-inv-dn",
          "nav-inv-rma", "nav-group-finance", "nav-fin-cashbook", "nav-fin-ar", "nav-fin-ap", "nav-fin-einvoice",
          "nav-group-directory", "nav-catalog", "nav-customers", "nav-company-profile-ro"},
         false, "Online • " + std::string(cloud::cloud_role_label(UserRole::Accountant)), "Kế toán & Công nợ"},
        {online_signed_out(),
         {"nav-dashboard", "nav-group-sales", "nav-sales-quotes", "nav-sales-orders", "nav-sales-sourcing",
          "nav-group-inventory", "nav-inv-stock", "nav-inv-dn", "nav-inv-rma", "nav-group-directory", "nav-catalog",
          "nav-customers"},
         false, "Online • Chưa đăng nhập", ""},
    };
    for (const Case& c : cases) {
        // Counts and branding are left empty, so the ids depend on the session alone and the
        // company name falls back to "Zarem".
        const SidebarModel m = build_sidebar_model(state_for(c.session), {}, {}, false);
        EXPECT_EQ(visible_ids(m), c.ids) << c.mode_line;
        EXPECT_EQ(m.show_new_quote, c.new_quote) << c.mode_line;
        EXPECT_EQ(m.mode_line, c.mode_line);
        EXPECT_EQ(m.user_role, c.user_role) << c.mode_line;
        EXPECT_EQ(m.company_name, "Zarem");
    }
}

TEST(Sidebar, CountBadges) {
    EXPECT_EQ(nav_badge_tone_of(0), NavBadgeTone::Warning);
    EXPECT_EQ(nav_badge_tone_of(1), NavBadgeTone::Danger);
    EXPECT_EQ(nav_badge_tone_of(2), std::nullopt);

    // The order matters: quotations, orders, price requests, shortages, stock, delivery notes,
    // returns, then the three finance counts. Each value is chosen so that a total tells which
    // counts went into it: 1 + 2 = 3 for sales, 4 + 0 = 4 for procurement, 5 + 6 = 11 for
    // inventory, where adding stock would give 111, and 7 + 0 + 9 = 16 for finance.
    const NavCounts counts{1, 2, 4, 0, 100, 5, 6, 7, 0, 9};
    SidebarModel m = build_sidebar_model(state_for(offline_session()), counts, {}, false);
    EXPECT_EQ(group(m, 0).total, 3u);  // quotations and orders
    EXPECT_EQ(group(m, 1).total, 4u);
    EXPECT_EQ(group(m, 1).tone, 0);    // no shortage counted
    EXPECT_EQ(group(m, 2).total, 11u);  // delivery notes and returns, not stock
    EXPECT_EQ(group(m, 3).total, 16u);
    EXPECT_EQ(group(m, 3).tone, 1);
    EXPECT_FALSE(group(m, 4).show_badge());
    EXPECT_TRUE(item(m, "nav-inv-stock").show_badge());
    EXPECT_EQ(item(m, "nav-inv-stock").count, 100u);
    EXPECT_FALSE(item(m, "nav-fin-ap").show_badge());  // zero: no badge
    EXPECT_FALSE(item(m, "nav-proc-po").show_badge());

    // Sales counts its price requests in the sales group.
    m = build_sidebar_model(state_for(online_as(UserRole::Sales)), counts, {}, false);
    // The same counts give 1 + 2 + 4 = 7 here, against 3 for the offline session, because the
    // price requests moved into this group.
    EXPECT_EQ(group(m, 0).total, 7u);
    // A shortage raises the procurement tone; the accountant sees no procurement badge.
    const NavCounts shortage{0, 0, 1, 2, 0, 0, 0, 0, 0, 0};
    m = build_sidebar_model(state_for(offline_session()), shortage, {}, false);
    EXPECT_EQ(group(m, 1).tone, 1);
    // The accountant does have the procurement group, but only with purchase orders and suppliers
    // in it. The counts 1 and 2 belong to rows this role lacks, so they must not surface on the
    // header.
    m = build_sidebar_model(state_for(online_as(UserRole::Accountant)), shortage, {}, false);
    EXPECT_FALSE(group(m, 1).show_badge());

    SidebarBadgeCounts badges;
    // Counts are unsigned in the model, so a negative badge value has to become 0; converted as it
    // is, -4 would turn into a huge number and show as "99+".
    badges.quotes_badge = -4;
    badges.einvoices_badge = 3;
    EXPECT_EQ(nav_counts_from_badges(badges), (NavCounts{0, 0, 0, 0, 0, 0, 0, 0, 0, 3}));
}

TEST(Sidebar, SelectionAndActiveGroups) {
    ShellState s = state_for(offline_session());
    // More than one tab can select the same row: tab 1, opened in
    // RowsTakeTheirLookFromTheSidebarSheet, selects the quotations as well.
    s.active_tab = 2;  // the builder marks the quotation list
    s.active_section = 1;
    SidebarModel m = build_sidebar_model(s, {}, {}, false);
    EXPECT_TRUE(item(m, "nav-sales-quotes").selected);
    EXPECT_TRUE(group(m, 0).active);
    EXPECT_FALSE(m.dashboard.selected);
    // Section numbers are not group indices: section 1 made group 0 active above, and section 6
    // makes group 4 active.
    s.active_tab = 18;
    s.active_section = 6;
    m = build_sidebar_model(s, {}, {}, false);
    EXPECT_TRUE(group(m, 4).active);
    EXPECT_TRUE(item(m, "nav-customers").selected);
    ShellBranding b;
    // The spaces around the name are trimmed, while those between its words stay.
    b.company_name = "  Công ty Minh Long ";
    m = build_sidebar_model(s, {}, b, true);
    EXPECT_EQ(m.company_name, "Công ty Minh Long");
    EXPECT_TRUE(m.logo_path.empty());  // a logo file that is not there is not drawn
}

TEST(Sidebar, WidgetDrawsTheModel) {
    ShellRig rig(online_as(UserRole::Sales));
    ShellSidebar sidebar(rig.shell);
    // QWidget::isVisible() is true only when the ancestors are shown too, so without this call the
    // visibility checks below would fail for rows that are drawn.
    sidebar.show();
    // Both badges pass the limit of 99: the quotations with 150, and the sales header with 150 + 0
    // + 3 = 153, since this role's price requests count there.
    const NavCounts counts{150, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    sidebar.render(build_sidebar_model(rig.shell.state(), counts, {}, false));
    EXPECT_EQ(sidebar.objectName(), QStringLiteral("sidebar-shell"));
    EXPECT_FALSE(sidebar.findChild<QWidget*>("nav-group-procurement")->isVisible());
    EXPECT_TRUE(sidebar.findChild<QWidget*>("nav-sales-sourcing")->isVisible());
    EXPECT_EQ(sidebar.findChild<QLabel*>("nav-sales-quotes-badge")->text(), QStringLiteral("99+"));
    EXPECT_EQ(sidebar.findChild<QLabel*>("nav-group-sales-badge")->text(), QStringLiteral("99+"));
    EXPECT_EQ(sidebar.findChild<QLabel*>("sidebar-mode-line")->text(),
              QString::fromStdString("Online • " + std::string(cloud::cloud_role_label(UserRole::Sales))));
    EXPECT_EQ(sidebar.findChild<QToolButton*>("toggle-sidebar")->toolTip(), QStringLiteral("Thu gọn thanh bên"));
    EXPECT_EQ(sidebar.findChild<QToolButton*>("toggle-theme")->toolTip(), QStringLiteral("Chuyển giao diện Tối"));
    // A picture the program draws, not a sun or moon character some fonts lack.
    EXPECT_TRUE(sidebar.findChild<QToolButton*>("toggle-theme")->text().isEmpty());
    EXPECT_FALSE(sidebar.findChild<QToolButton*>("toggle-theme")->icon().isNull());
    QCoreApplication::processEvents();
    // Its one width, in a short window too.
    EXPECT_EQ(sidebar.width(), kSidebarExpandedWidth);

    // A click on an item goes through the shell's gate.
    sidebar.findChild<QPushButton*>("nav-sales-orders")->click();
    EXPECT_EQ(rig.shell.state().active_tab, 3);

    // Toggling changes the shell's state, and the render that follows brings it to the widget. The
    // model's last argument turns from false to true at the same time, which is why the theme
    // button now offers the light theme and no longer the dark one.
    rig.shell.toggle_sidebar();
    sidebar.render(build_sidebar_model(rig.shell.state(), counts, {}, true));
    EXPECT_EQ(sidebar.target_width(), kSidebarCollapsedWidth);
    EXPECT_FALSE(sidebar.findChild<QWidget*>("sidebar-cloud-user-pill")->isVisible());
    EXPECT_TRUE(sidebar.findChild<QWidget*>("footer-zarem-cloud-collapsed")->isVisible());
    EXPECT_EQ(sidebar.findChild<QToolButton*>("toggle-sidebar")->toolTip(), QStringLiteral("Mở rộng thanh bên"));
    EXPECT_EQ(sidebar.findChild<QToolButton*>("toggle-theme")->toolTip(), QStringLiteral("Chuyển giao diện Sáng"));
    // A group icon of the collapsed sidebar opens the sidebar and the group.
    sidebar.findChild<QPushButton*>("nav-group-inventory")->click();
    // The one click has two effects on the state: the sidebar is no longer collapsed, and a tab of
    // the inventory group becomes active.
    EXPECT_FALSE(rig.shell.state().sidebar_collapsed);
    EXPECT_EQ(rig.shell.state().active_tab, 9);
    EXPECT_EQ(sidebar.findChild<QToolButton*>("sidebar-cloud-user-btn")->text(), QStringLiteral("NA"));
}

// The sidebar keeps one width whether the window is tall enough for its
// rows or not: the scroll bar takes its room from the rows, whose labels
// then go on to a second line rather than push the pages to the right.
TEST(Sidebar, KeepsOneWidthWithAndWithoutItsScrollBar) {
    ShellRig rig(online_as(UserRole::Admin));
    ShellSidebar sidebar(rig.shell);
    // With every group open the list is at its longest, which is what makes the short window below
    // need its scroll bar.
    for (std::uint8_t g = 0; g < kSidebarGroupCount; ++g) rig.shell.open_sidebar_group(g);
    // 150 shows as "99+", the widest text a badge can have, so labels are left with the least
    // room.
    const NavCounts counts{150, 150, 150, 150, 150, 150, 150, 150, 150, 150};
    sidebar.render(build_sidebar_model(rig.shell.state(), counts, {}, false));
    sidebar.show();
    auto* bar = sidebar.findChild<QScrollArea*>("sidebar-scroll")->verticalScrollBar();
    auto settle = [] {
        // One pass is not enough to rely on: a resize posts layout requests, and handling those
        // can post more. The loop is bounded, so it ends even if events keep coming.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    struct Case {
        int height;
        bool scrolls;
    };
    // The tall height comes twice so that the way back is checked too: once the scroll bar has
    // gone, the width and the labels must be as they were before it came.
    for (const Case c : {Case{2000, false}, Case{320, true}, Case{2000, false}}) {
        SCOPED_TRACE(c.height);
        sidebar.resize(sidebar.width(), c.height);
        settle();
        // A scroll bar's maximum is above 0 only when the content is taller than the viewport, so
        // this proves that each height really sets up the case it is meant for.
        EXPECT_EQ(bar->maximum() > 0, c.scrolls);
        EXPECT_EQ(sidebar.width(), kSidebarExpandedWidth);
        EXPECT_EQ(sidebar.target_width(), kSidebarExpandedWidth);
        for (const ui::ElidedLabel* label : sidebar.findChildren<ui::ElidedLabel*>()) {
            // Labels outside the rows may be shortened, and hidden ones have no settled size, so
            // both are left out.
            if (!label->objectName().startsWith(QStringLiteral("nav-")) || !label->isVisible()) continue;
            EXPECT_FALSE(label->elided()) << label->full_text().toStdString();
            // An unshortened label can still be cut off below. The height its text needs at its
            // present width must fit in the height the layout gave it.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << label->full_text().toStdString() << " has fewer lines than it needs";
        }
    }
}

// Every entry reads whole in the program's look with a count beside it,
// one digit or "99+", every group open: the badge takes its room from the
// sidebar, not from the label ("Bảo hành & Đổi trả (…"). Run under Xvfb by
// tests/ui/layout_xvfb.sh, where text is as wide as a user sees it.
TEST(SidebarFit, LabelsAreWholeBesideEveryBadge) {
    // Declared before the widgets, so it is in place when they are made and outlives them.
    test::ProgramTheme theme;
    // These stand for no badge at all, a badge of one digit, and "99+".
    for (const std::uint64_t count : {std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{150}}) {
        SCOPED_TRACE(count);
        ShellRig rig(offline_session());
        ShellSidebar sidebar(rig.shell);
        sidebar.resize(kSidebarExpandedWidth, 1400);
        sidebar.show();
        const NavCounts counts{count, count, count, count, count, count, count, count, count, count};
        for (std::uint8_t g = 0; g < kSidebarGroupCount; ++g)
            rig.shell.open_sidebar_group(g);
        sidebar.render(build_sidebar_model(rig.shell.state(), counts, {}, false));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        int labels = 0;
        for (const ui::ElidedLabel* label : sidebar.findChildren<ui::ElidedLabel*>()) {
            if (!label->objectName().startsWith(QStringLiteral("nav-")) || !label->isVisible()) continue;
            ++labels;
            EXPECT_FALSE(label->elided()) << label->objectName().toStdString() << ": \""
                                          << label->full_text().toStdString() << "\" shows as \""
                                          << label->text().toStdString() << "\"";
        }
        // Keeps the loop from passing because it found nothing to check, for instance after the
        // labels' names changed. The offline session lists 23 entries in EntriesByRole, so 20
        // leaves a little slack.
        EXPECT_GE(labels, 20);
        // The picture is taken only when the variable is set and not empty, and only for the
        // widest badges. A directory that cannot be written to fails the test, because save() then
        // returns false.
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out && count == 150) {
            EXPECT_TRUE(sidebar.grab().save(QStringLiteral("%1/sidebar-badges.png").arg(QString::fromUtf8(out))));
        }
    }
}

// At the window heights users have, where every group open makes the list
// scroll, a label that goes on to a second line beside its count shows both
// lines inside its row ("Bảng kê HĐĐT & Lãi gộp" once wrapped with "gộp"
// half hidden).
TEST(SidebarFit, WrappedLabelsShowEveryLineAtTheWindowHeights) {
    test::ProgramTheme theme;
    for (const int height : {820, 768}) {
        for (const std::uint64_t count : {std::uint64_t{7}, std::uint64_t{150}}) {
            SCOPED_TRACE(fmt::format("{} px, count {}", height, count));
            ShellRig rig(online_as(UserRole::Admin));
            ShellSidebar sidebar(rig.shell);
            sidebar.resize(kSidebarExpandedWidth, height);
            sidebar.show();
            const NavCounts counts{count, count, count, count, count, count, count, count, count, count};
            for (std::uint8_t g = 0; g < kSidebarGroupCount; ++g) rig.shell.open_sidebar_group(g);
            sidebar.render(build_sidebar_model(rig.shell.state(), counts, {}, false));
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            int labels = 0;
            for (const ui::ElidedLabel* label : sidebar.findChildren<ui::ElidedLabel*>()) {
                if (!label->objectName().startsWith(QStringLiteral("nav-")) || !label->isVisible()) continue;
                ++labels;
                const std::string name = label->full_text().toStdString();
                EXPECT_FALSE(label->elided()) << name;
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << name << " has fewer lines than it needs";
                // A label may have all the height it needs and still be cut, because a widget is
                // clipped to its parent. So its rectangle is moved into the row's coordinates and
                // must lie within the row. For example, a label 36 px high at y 0 ends at 35, past
                // the last line, 29, of a row 30 px high.
                const QWidget* row = label->parentWidget();
                const QRect in_row(label->mapTo(row, QPoint(0, 0)), label->size());
                EXPECT_TRUE(row->rect().contains(in_row))
                    << name << " (" << in_row.y() << " to " << in_row.bottom() << ") reaches out of its row of "
                    << row->height() << " px";
            }
            EXPECT_GE(labels, 20);
            // The height is part of the file name, so the pictures for 820 and 768 do not
            // overwrite each other.
            if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out && count == 150)
                EXPECT_TRUE(
                    sidebar.grab().save(QStringLiteral("%1/sidebar-%2.png").arg(QString::fromUtf8(out)).arg(height)));
        }
    }
}

TEST(Sidebar, RowsTakeTheirLookFromTheSidebarSheet) {
    ShellRig rig(offline_session());
    ShellSidebar sidebar(rig.shell);
    sidebar.resize(kSidebarExpandedWidth, 900);
    // Shown before it is rendered on purpose: as the SidebarRows tests have it, a sidebar rendered
    // first leaves the rows of closed groups unmade, and the finance badge is read below without
    // waiting for events.
    sidebar.show();
    const NavCounts counts{3, 0, 0, 0, 0, 0, 0, 7, 0, 0};
    rig.shell.open_shell_tab(3);
    sidebar.render(build_sidebar_model(rig.shell.state(), counts, {}, false));
    auto* orders = sidebar.findChild<QPushButton*>("nav-sales-orders");
    auto* quotes = sidebar.findChild<QPushButton*>("nav-sales-quotes");
    auto* sales = sidebar.findChild<QPushButton*>("nav-group-sales");
    // Stops here if a row is missing, since the pointers are used from the next line on.
    ASSERT_TRUE(orders && quotes && sales);
    EXPECT_EQ(orders->property("nav_row").toString(), QStringLiteral("child-on"));
    EXPECT_EQ(quotes->property("nav_row").toString(), QStringLiteral("child-off"));
    EXPECT_EQ(sales->property("nav_row").toString(), QStringLiteral("header-on-open"));
    EXPECT_EQ(sidebar.findChild<QLabel*>("nav-sales-quotes-badge")->property("nav_badge").toString(),
              QStringLiteral("warning"));
    EXPECT_EQ(sidebar.findChild<QLabel*>("nav-fin-ar-badge")->property("nav_badge").toString(),
              QStringLiteral("danger"));
    // No row carries a sheet of its own: one sheet on the sidebar styles them all.
    for (QWidget* w : sidebar.findChildren<QWidget*>())
        EXPECT_TRUE(w->styleSheet().isEmpty()) << w->objectName().toStdString();

    // The selected row is drawn in the accent, the others on the sidebar's colour;
    // moving the selection re-polishes the two rows.
    auto middle_right = [](QWidget* w) { return w->grab().toImage().pixelColor(w->width() - 4, w->height() / 2); };
    // The sample is taken 4 px from the right edge at half height, where the row's background is
    // expected and not its label. The colour is kept so that the next selected row can be compared
    // with it.
    const QColor selected = middle_right(orders);
    EXPECT_NE(selected, middle_right(quotes));
    // Selects the other row. Both must change: quotes takes the very colour orders had, and orders
    // loses it, which a property changed without a new polish would not show.
    rig.shell.open_shell_tab(1);
    sidebar.render(build_sidebar_model(rig.shell.state(), counts, {}, false));
    EXPECT_EQ(quotes->property("nav_row").toString(), QStringLiteral("child-on"));
    EXPECT_EQ(middle_right(quotes), selected);
    EXPECT_NE(middle_right(orders), selected);
}

TEST(FirstLaunch, WhenTheChooserShows) {
    struct Case {
        const char* name;
        cloud::CloudSession session;
        bool shows;
    };
    cloud::CloudSession fresh;
    cloud::CloudSession bound = fresh;
    bound.cloud_bound = true;
    cloud::CloudSession signed_in = online_as(UserRole::Sales);
    // Clears the stored mode and the binding, so that being signed in is the only thing left to
    // hide the chooser. Each of the last three cases differs from a fresh session in one respect,
    // and each is enough by itself.
    signed_in.storage_mode.reset();
    signed_in.cloud_bound = false;
    cloud::CloudSession chosen = fresh;
    chosen.storage_mode = StorageMode::Offline;
    const std::vector<Case> cases = {
        {"fresh", fresh, true}, {"bound", bound, false}, {"signed in", signed_in, false}, {"chosen", chosen, false}};
    for (const Case& c : cases) EXPECT_EQ(should_show_first_launch(c.session), c.shows) << c.name;
    const auto& cards = first_launch_mode_cards();
    EXPECT_EQ(cards[0].mode, StorageMode::Online);
    EXPECT_EQ(cards[0].button, "Tiếp tục với Online Cloud");
    EXPECT_EQ(cards[1].button, "Bắt đầu với Offline (.db)");
}

TEST(FirstLaunch, CardsEmitTheirMode) {
    // The screen is never shown. click() works on a hidden button and the signals arrive before it
    // returns, so no event loop is needed and the modes are recorded in the order of the clicks:
    // offline first, then online.
    FirstLaunchScreen screen;
    std::vector<StorageMode> chosen;
    int theme = 0;
    QObject::connect(&screen, &FirstLaunchScreen::mode_chosen, [&](StorageMode m) { chosen.push_back(m); });
    QObject::connect(&screen, &FirstLaunchScreen::toggle_theme_requested, [&] { ++theme; });
    screen.findChild<QPushButton*>("first-launch-mode-offline-button")->click();
    screen.findChild<QPushButton*>("first-launch-mode-online-button")->click();
    screen.findChild<QPushButton*>("first-launch-toggle-theme")->click();
    EXPECT_EQ(chosen, (std::vector<StorageMode>{StorageMode::Offline, StorageMode::Online}));
    EXPECT_EQ(theme, 1);
    EXPECT_NE(screen.findChild<QWidget*>("first-launch-mode-online"), nullptr);
}

}  // namespace
}  // namespace zarem::app
