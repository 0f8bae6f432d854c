/*
 * Drives the quotation builder page through its real widgets and checks what a user would see:
 * headings, role-dependent parts, theme changes and layout. A test puts state in through the
 * fixture's helpers or the builder's setters, lets the event loop and the page catch up with
 * settle() and frame(), and then finds widgets by object name to read them. Those waits come
 * before the reads because the page redraws after a change rather than during it. The theme
 * belongs to the whole application, so tests that switch it go back to light before they end.
 */
#include "ui/quote_builder/builder_ui/builder_page.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>

#include <gtest/gtest.h>

#include "builder_test_support.h"
#include "ui/common/theme.h"
#include "ui/quote_builder/builder_ui/line_row.h"
#include "ui/quote_builder/builder_ui/line_table.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::BuilderUiTest;
using testing::settle;

using BuilderPageTest = BuilderUiTest;

TEST_F(BuilderPageTest, InstalledOnceIntoTheBuilderTab) {
    // A second install hands back the page that already exists, so calling it again cannot stack
    // two pages in the tab.
    EXPECT_EQ(install_builder_page(*view), page);
    EXPECT_EQ(builder_page_of(*view), page);
    EXPECT_EQ(page->parentWidget(), view->tab_stack->widget(kBuilderTab));
    // The header inputs now sit in the page.
    EXPECT_TRUE(page->isAncestorOf(view->builder().code_input()));
    EXPECT_TRUE(page->isAncestorOf(view->builder().notes_input()));
    EXPECT_TRUE(page->isAncestorOf(view->builder().discount_input()));
    EXPECT_TRUE(page->isAncestorOf(view->builder().sender_email_input()));
}

TEST_F(BuilderPageTest, RefreshesOnlyWhileTheBuilderShows) {
    // The counter is compared with its own earlier value because building the page has already
    // refreshed it. The exact +1 also fails if one request causes two refreshes.
    const std::uint64_t before = page->refreshes();
    view->request_redraw();
    settle();
    EXPECT_EQ(page->refreshes(), before + 1);
    switch_quotes_view_tab(*view, kQuoteListTab);
    settle();
    // Read again after the switch has settled, so a refresh caused by leaving the tab is not
    // charged to the redraw request that follows.
    const std::uint64_t on_list = page->refreshes();
    view->request_redraw();
    settle();
    EXPECT_EQ(page->refreshes(), on_list);
}

TEST_F(BuilderPageTest, HeadingSubtitleAndBackButton) {
    EXPECT_EQ(label_text("builder-heading"), QStringLiteral("Lập Báo giá"));
    EXPECT_EQ(label_text("builder-subtitle"), QStringLiteral("Tạo báo giá mới"));
    view->builder().code_input()->setText(QStringLiteral("BG-5"));  // typing marks the quotation changed
    settle();
    EXPECT_EQ(label_text("builder-subtitle"), QStringLiteral("Báo giá mới • Có thay đổi chưa lưu"));
    // A nonzero id turns the subtitle from a new quotation into one being edited, and version 3
    // becomes the suffix after the dot in BG-5.3. Nothing has been saved since the typing, so the
    // unsaved part stays.
    change_open_quote(view->builder(), [&](Quote& q) {
        q.id = 5;
        q.version = 3;
    });
    frame();
    EXPECT_EQ(label_text("builder-subtitle"), QStringLiteral("Đang chỉnh sửa BG-5.3 • Có thay đổi chưa lưu"));
    find<QPushButton>("back-to-quote-list")->click();
    settle();
    EXPECT_EQ(view->tab, kQuoteListTab);
}

TEST_F(BuilderPageTest, RoleRendering) {
    // A line below its cost.
    auto below_cost = [&] {
        // The line is set again on each call, after sign_in, so the warning read back belongs to
        // the role now signed in and not to the one before.
        set_lines(1);
        change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) { l[0].cost_price = 5000; });
        frame();
        return find<LineRowWidget>("item-row-0")->model().internal_warning;
    };
    // Sales may edit lines but must not learn the cost: the warning text is empty and the profit
    // card is not shown, while the toolbar and the actions column are there.
    sign_in(UserRole::Sales);
    EXPECT_EQ(below_cost(), "");
    EXPECT_FALSE(shown("internal-profit-card"));
    EXPECT_TRUE(shown("line-table-toolbar"));
    EXPECT_NE(find("line-col-actions"), nullptr);

    sign_in(UserRole::Manager);
    EXPECT_NE(below_cost(), "");
    EXPECT_TRUE(shown("internal-profit-card"));

    // The reverse of Sales: these roles see cost and profit but cannot edit. The save button and
    // the actions column must be absent, not just disabled, while the code input stays in place
    // and is disabled.
    for (UserRole role : {UserRole::Purchasing, UserRole::Accountant}) {
        sign_in(role);
        EXPECT_NE(below_cost(), "") << user_role_code(role);
        EXPECT_TRUE(shown("internal-profit-card"));
        EXPECT_FALSE(shown("line-table-toolbar")) << user_role_code(role);
        EXPECT_EQ(find("line-col-actions"), nullptr) << user_role_code(role);
        EXPECT_TRUE(shown("read-only-badge")) << user_role_code(role);
        EXPECT_EQ(find("save-quote"), nullptr);
        EXPECT_FALSE(view->builder().code_input()->isEnabled());
    }
}

TEST_F(BuilderPageTest, ThemeSwitchRedrawsEveryPanel) {
    set_lines(3);
    // Rows built so far. The check below asks only for more than this, since how many rows a theme
    // change rebuilds is not part of the rule.
    const std::uint64_t built = page->line_table()->rows_built();
    // The signal is emitted directly, without apply_theme, so the rebuild has to come from the
    // page listening to the notifier and not from a new style sheet.
    Q_EMIT ThemeNotifier::instance().theme_changed(true);
    settle();
    EXPECT_GT(page->line_table()->rows_built(), built);
    Q_EMIT ThemeNotifier::instance().theme_changed(false);
    settle();
}

TEST_F(BuilderPageTest, StyleSheetChangeAfterThePageMovedTouchesNoDroppedInput) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    apply_theme(*app, false);
    // With 50 lines to a page, 120 lines fill pages 0 and 1 and leave rows 100 to 119 on page 2.
    // Finding item-row-100 at the end shows that the last page is still the one displayed after
    // both theme changes.
    set_lines(120);
    settle();
    set_line_page_state(*view, 1, 50);  // the first page's inputs are dropped
    settle();
    set_line_page_state(*view, 2, 50);
    settle();
    apply_theme(*app, true);  // walks every styled widget, the dropped ones included if still known
    settle();
    apply_theme(*app, false);
    settle();
    EXPECT_NE(find("item-row-100"), nullptr);
}

// Pictures of the page for a reviewer (only with ZAREM_SCREENSHOT_DIR set).
TEST_F(BuilderPageTest, ScreenshotsInBothThemes) {
    if (!std::getenv("ZAREM_SCREENSHOT_DIR")) GTEST_SKIP() << "ZAREM_SCREENSHOT_DIR is not set";
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    sign_in(UserRole::Manager);
    saved_quote(QuoteStatus::Draft, 12);
    change_open_quote(view->builder(), [&](Quote& q) { q.version = 2; });
    view->builder().code_input()->setText(QStringLiteral("BG-20250307-012"));
    view->builder().valid_until_input()->setText(QStringLiteral("22/03/2025"));
    view->builder().issue_date_input()->setText(QStringLiteral("07/03/2025"));
    Customer c;
    c.id = 4;
    c.name = "Lê Văn Bình";
    c.company_name = "Công ty TNHH Minh Phát";
    c.tax_code = "0101234567";
    c.phone = "0281234567";
    c.extra_contacts = R"([{"name":"Hoa","role_title":"Kế toán","phone":"0903","email":""}])";
    view->builder().set_customer(c);
    // The customer record and the quotation's customer_id are set separately, and both must carry
    // the same id, here 4.
    change_open_quote(view->builder(), [&](Quote& q) { q.customer_id = 4; });
    {
        // Changes a copy of the current settings and hands it back whole, so the fields not named
        // here keep their values.
        CompanySettings settings = view->builder().settings();
        settings.bank_bin = "970436";
        settings.bank_account_no = "0123456789";
        settings.bank_account_holder = "CONG TY ZAREM";
        view->builder().set_settings(std::move(settings));
    }
    view->builder().set_columns({{"brand", "Hãng SX", true}, {"origin", "Xuất xứ", true}});
    view->builder().set_lines({});
    QuoteItem a = make_line("Máy bơm ly tâm 3HP", 2, 12500000);
    a.sku = "MB-3HP";
    a.catalog_item_id = 1;
    a.floor_price = 11000000;
    a.cost_price = 9800000;
    // brand and origin match the two columns set above; lead_time has no column, so the line also
    // carries a value the table has no place for.
    a.custom_fields = {{"brand", "Ebara"}, {"origin", "Ý"}, {"lead_time", "2 tuần"}};
    QuoteItem b = make_line("Tủ điều khiển", 1, 8600000);
    b.sku = "TDK-01";
    b.catalog_item_id = 2;
    b.sourcing_status = SourcingStatus::PendingSourcing;
    b.note = "Lắp đặt tại công trình";
    QuoteItem d = make_line("Van một chiều DN50", 4, 450000);
    d.catalog_item_id = 3;
    // Priced at 450,000 against a cost of 520,000, this line loses 70,000 a unit, or 280,000 over
    // its 4 units before VAT. Its price also runs out on 20 March, two days before the quotation
    // does.
    d.cost_price = 520000;
    d.price_valid_until = "2025-03-20";
    d.vat_percent = 8;
    std::vector<QuoteItem> lines{a, b, d};
    // Numbering waits until all the lines are in the vector, and comes before the move below,
    // which gives the vector away.
    renumber_quote_lines(lines);
    view->builder().set_lines(std::move(lines));
    // The first number of each pair matches a catalog_item_id given to the lines above.
    view->builder().set_builder_catalog({{1, 5.0}, {2, 0.0}, {3, 2.0}});
    view->builder().discount_input()->setText(QStringLiteral("5"));
    view->builder().set_dirty(true);
    view->builder().set_lines_changed(true);
    view->resize(1360, 1400);
    for (bool dark : {false, true}) {
        apply_theme(*app, dark);
        settle();
        frame();
        settle();
        screenshot(dark ? "builder-dark" : "builder-light");
    }
    apply_theme(*app, false);
    settle();
}

// The builder of a saved quotation with a customer and five lines, as a
// Manager sees it, in the room the default window leaves beside the open
// sidebar (1280 - 260 px).
TEST_F(BuilderPageTest, FitsTheDefaultWindowBesideTheOpenSidebar) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    apply_theme(*app, false);
    sign_in(UserRole::Manager);
    saved_quote(QuoteStatus::Draft, 12);
    view->builder().code_input()->setText(QStringLiteral("BG-20261231-012"));
    view->builder().issue_date_input()->setText(QStringLiteral("31/12/2026"));
    view->builder().valid_until_input()->setText(QStringLiteral("31/12/2026"));
    Customer c;
    c.id = 4;
    c.name = "Lê Văn Bình";
    c.company_name = "Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát";
    c.tax_code = "0101234567";
    c.phone = "0281234567";
    c.email = "binh.le@minhphat.com.vn";
    view->builder().set_customer(c);
    change_open_quote(view->builder(), [&](Quote& q) { q.customer_id = 4; });
    std::vector<QuoteItem> lines;
    // Quantities run from 2 to 6, 20 units in all, so the lines add up to 250,000,000 before
    // discount and VAT. Long names and wide amounts put the layout under real pressure.
    for (int i = 0; i < 5; ++i) lines.push_back(make_line("Máy bơm ly tâm trục ngang 3HP", 2 + i, 12'500'000));
    renumber_quote_lines(lines);
    view->builder().set_lines(std::move(lines));
    view->builder().set_dirty(true);
    view->builder().set_lines_changed(true);
    // The default window, and the window clamped to a 1366 by 768 screen.
    for (const QSize window : {QSize(1280, 820), QSize(1366, 740)}) {
        SCOPED_TRACE(window.width());
        // Leaves 1020 and 1106 pixels of width for the view.
        view->resize(window.width() - 260, window.height());
        view->show();
        settle();
        frame();
        settle();
        auto* scroll = view->findChild<QScrollArea*>("builder-scroll");
        ASSERT_NE(scroll, nullptr);
        // A maximum of 0 means there is nothing to scroll sideways: the content is no wider than
        // the viewport.
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        auto* save = view->findChild<QPushButton*>("save-quote");
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(save->isVisible());
        // The button's rectangle in viewport coordinates, so its right edge can be compared with
        // the visible width however deeply it is nested.
        const QRect at(save->mapTo(scroll->viewport(), QPoint(0, 0)), save->size());
        EXPECT_LE(at.right(), scroll->viewport()->width()) << "the save button lies inside the visible width";
        auto* date = view->findChild<QLineEdit*>("quote-issue-date-input");
        ASSERT_NE(date, nullptr);
        // Measured with the input's own font, so the full date must fit with 16 pixels to spare
        // whatever font the platform picks.
        EXPECT_GE(date->width(), date->fontMetrics().horizontalAdvance(QStringLiteral("31/12/2026")) + 16);
        if (const char* dir = std::getenv("ZAREM_SCREENSHOT_DIR"); dir && *dir)
            view->grab().save(QStringLiteral("%1/builder-%2-sidebar-open.png").arg(QString::fromUtf8(dir)).arg(window.width()));
    }
}

// A price typed under the floor puts the pricing-gate warning above the
// lines, and a price put back takes it away: neither moves the lines on
// the screen, so the next click lands on the field the user aimed at.
TEST_F(BuilderPageTest, ThePricingGateComingOrGoingMovesNoLine) {
    sign_in(UserRole::Manager);
    set_lines(12);
    std::vector<QuoteItem> lines = view->builder().lines();
    for (QuoteItem& l : lines) l.floor_price = 500;
    view->builder().set_lines(lines);
    frame();
    settle();
    // The starting prices must all clear the floor of 500; otherwise the first step would not make
    // the banner appear.
    ASSERT_FALSE(shown("banner-pricing-gate"));
    const auto places = [&] {
        std::vector<QRect> out;
        for (std::size_t i = 0; i < 12; ++i) {
            QWidget* row = find("item-row-" + std::to_string(i));
            // Positions are taken relative to the whole view, not the row's parent. If the table
            // moved down as one block, the rows would keep their places inside it and the shift
            // would go unseen.
            out.push_back(row ? QRect(row->mapTo(view.get(), QPoint(0, 0)), row->size()) : QRect());
        }
        return out;
    };
    struct Step {
        const char* name;
        std::int64_t first_price;
        std::int64_t fifth_price;
        bool gate;
    };
    // With a floor of 500, a price of 100 raises the gate and 1000 or 5000 does not. The steps
    // build on each other: the banner appears, stays while a second line joins, goes, then comes
    // and goes again for a line further down.
    const Step steps[] = {
        {"the first line under its floor", 100, 5000, true},
        {"a second line under its floor", 100, 100, true},
        {"both put back", 1000, 5000, false},
        {"the fifth line under its floor", 1000, 100, true},
        {"put back", 1000, 5000, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const auto before = places();
        lines[0].unit_price = s.first_price;
        // The price is written straight into the struct, so the total has to be worked out again
        // here to agree with it.
        lines[0].line_total = line_total_for(s.first_price, lines[0].quantity);
        lines[4].unit_price = s.fifth_price;
        lines[4].line_total = line_total_for(s.fifth_price, lines[4].quantity);
        view->builder().set_lines(lines);
        frame();
        settle();
        // Checked before the positions: if the banner had not come or gone as expected, unmoved
        // rows would prove nothing.
        ASSERT_EQ(shown("banner-pricing-gate"), s.gate);
        const auto after = places();
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i].topLeft(), before[i].topLeft()) << "line " << i + 1 << " moved";
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
