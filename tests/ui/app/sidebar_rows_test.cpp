// The rows of a closed sidebar group are made after the sidebar's first
// frame, or when the group opens: they must then behave and look exactly as
// rows made with the sidebar.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/app/shell_fakes.h"
#include "ui/app/sidebar.h"

namespace zarem::app {
namespace {

using namespace test_fakes;

constexpr std::uint8_t kSales = 0;
constexpr std::uint8_t kInventory = 2;
constexpr std::uint8_t kFinance = 3;
const NavCounts kCounts{3, 0, 0, 0, 0, 0, 2, 7, 0, 0};

QWidget* next_tab_stop(QWidget* from) {
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) return w;
    return nullptr;
}

TEST(SidebarRows, AClosedGroupsRowsAreMadeWhenItOpens) {
    ShellRig rig(offline_session());
    ShellSidebar sidebar(rig.shell);
    sidebar.resize(kSidebarExpandedWidth, 900);
    // Drawn before it is shown, as the shell does before the first frame.
    sidebar.render(build_sidebar_model(rig.shell.state(), kCounts, {}, false));
    EXPECT_TRUE(sidebar.group_rows_built(kSales));
    EXPECT_NE(sidebar.findChild<QPushButton*>("nav-sales-quotes"), nullptr);
    EXPECT_FALSE(sidebar.group_rows_built(kInventory));
    EXPECT_EQ(sidebar.findChild<QPushButton*>("nav-inv-stock"), nullptr);

    rig.shell.click_sidebar_group(kInventory);
    sidebar.render(build_sidebar_model(rig.shell.state(), kCounts, {}, false));
    ASSERT_TRUE(sidebar.group_rows_built(kInventory));
    auto* stock = sidebar.findChild<QPushButton*>("nav-inv-stock");
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->property("nav_row").toString(), QStringLiteral("child-on"));
    EXPECT_EQ(sidebar.findChild<QLabel*>("nav-inv-rma-badge")->text(), QStringLiteral("2"));
    // A click on a late row goes through the shell's gate like any other.
    sidebar.findChild<QPushButton*>("nav-inv-dn")->click();
    EXPECT_EQ(rig.shell.state().active_tab, 11);
    // Tab goes from the group's header into its rows.
    EXPECT_EQ(next_tab_stop(sidebar.findChild<QPushButton*>("nav-group-inventory")), stock);
}

TEST(SidebarRows, TheOtherGroupsRowsFollowTheFirstFrameAndLookAsIfMadeAtOnce) {
    // Made late: drawn before the first frame, the finance rows come after it.
    ShellRig late_rig(offline_session());
    ShellSidebar late(late_rig.shell);
    late.resize(kSidebarExpandedWidth, 900);
    late.render(build_sidebar_model(late_rig.shell.state(), kCounts, {}, false));
    EXPECT_FALSE(late.group_rows_built(kFinance));
    late.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&late));
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.group_rows_built(kFinance); }));
    for (std::uint8_t g = 0; g < kSidebarGroupCount; ++g) EXPECT_TRUE(late.group_rows_built(g)) << int(g);
    // Their badges are drawn as soon as they exist.
    EXPECT_EQ(late.findChild<QLabel*>("nav-fin-ar-badge")->property("nav_badge").toString(), QStringLiteral("danger"));
    EXPECT_EQ(late.findChild<QLabel*>("nav-fin-ar-badge")->text(), QStringLiteral("7"));

    // Made at once: the finance group is open before the sidebar is made,
    // so its rows are made with it, as every row was before.
    ShellRig now_rig(offline_session());
    now_rig.shell.click_sidebar_group(kFinance);
    now_rig.shell.open_shell_tab(14);
    ShellSidebar now(now_rig.shell);
    now.resize(kSidebarExpandedWidth, 900);
    EXPECT_TRUE(now.group_rows_built(kFinance));
    now.render(build_sidebar_model(now_rig.shell.state(), kCounts, {}, false));
    now.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&now));

    // The late one opens the finance group and selects its receivables: same pixels.
    late_rig.shell.click_sidebar_group(kFinance);
    late_rig.shell.open_shell_tab(14);
    late.render(build_sidebar_model(late_rig.shell.state(), kCounts, {}, false));
    QApplication::processEvents();
    const QImage late_shot = late.grab().toImage();
    const QImage now_shot = now.grab().toImage();
    if (qEnvironmentVariableIsSet("ZAREM_SCREENSHOT_DIR")) {
        late_shot.save(qEnvironmentVariable("ZAREM_SCREENSHOT_DIR") + QStringLiteral("/sidebar-rows-late.png"));
        now_shot.save(qEnvironmentVariable("ZAREM_SCREENSHOT_DIR") + QStringLiteral("/sidebar-rows-now.png"));
    }
    EXPECT_EQ(late_shot, now_shot);
    EXPECT_EQ(next_tab_stop(late.findChild<QPushButton*>("nav-group-finance")),
              late.findChild<QPushButton*>("nav-fin-cashbook"));
}

TEST(SidebarRows, InTheShellARenderBetweenShowAndFirstPaintLeavesThemForAfterThePaint) {
    // The shell's branding or badges may land after the window is shown and
    // before it is painted: the rows that frame does not show wait for it.
    ShellRig rig(offline_session());
    ShellSidebar sidebar(rig.shell);
    sidebar.set_rows_wait_for_first_paint(true);
    sidebar.resize(kSidebarExpandedWidth, 900);
    sidebar.render(build_sidebar_model(rig.shell.state(), kCounts, {}, false));
    sidebar.show();
    sidebar.render(build_sidebar_model(rig.shell.state(), kCounts, {}, false));
    EXPECT_TRUE(sidebar.group_rows_built(kSales));
    EXPECT_FALSE(sidebar.group_rows_built(kFinance));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar.group_rows_built(kFinance); }));
    for (std::uint8_t g = 0; g < kSidebarGroupCount; ++g) EXPECT_TRUE(sidebar.group_rows_built(g)) << int(g);
    EXPECT_EQ(sidebar.findChild<QLabel*>("nav-fin-ar-badge")->text(), QStringLiteral("7"));
    // A render after the paint draws them like the others.
    rig.shell.click_sidebar_group(kFinance);
    sidebar.render(build_sidebar_model(rig.shell.state(), kCounts, {}, false));
    EXPECT_TRUE(sidebar.findChild<QWidget*>("nav-group-finance-items")->isVisible());
}

}  // namespace
}  // namespace zarem::app
