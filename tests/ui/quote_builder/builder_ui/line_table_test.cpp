/*
 * Tests the quotation's line table twice over: first the plain functions behind it (discount
 * shares, pager rules and texts, iteration steps), then the live widget through the BuilderUiTest
 * fixture. A widget test puts lines into the builder, lets frame() or settle() bring the page up
 * to date, and looks widgets up by name; the number in a row's or input's name is the line's index
 * in the whole quotation, from 0. Clicks and typing go the other way, and the result is read back
 * from view->builder(). Many tests also watch dirty(), which must follow the user's edits and not
 * the program's own writes.
 */
#include "ui/quote_builder/builder_ui/line_table.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <ctime>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "builder_test_support.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_ui/line_row.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::BuilderUiTest;
using testing::settle;

// ---------------------------------------------------------------------------
// Plain rules

TEST(LineTable, DiscountSharesAddUpAndSkipLinesWithoutValue) {
    // The shares follow the line values: 30.000 x 200.000 / 300.000 = 20.000, and 10.000 for the
    // last line. Lines without value keep a slot holding 0, so shares[i] belongs to lines[i].
    std::vector<QuoteItem> lines(4);
    lines[0].unit_price = 100000, lines[0].quantity = 2;  // 200.000
    lines[1].unit_price = -5000, lines[1].quantity = 1;   // negative: no share
    lines[2].unit_price = 0, lines[2].quantity = 9;       // zero: no share
    lines[3].unit_price = 100000, lines[3].quantity = 1;  // 100.000
    auto shares = line_discount_shares(lines, 30000);
    ASSERT_EQ(shares.size(), 4u);
    EXPECT_EQ(shares[0], 20000);
    EXPECT_EQ(shares[1], 0);
    EXPECT_EQ(shares[2], 0);
    EXPECT_EQ(shares[3], 10000);
    // A discount above the lines' value is capped at it.
    shares = line_discount_shares(lines, 10'000'000);
    // Ten million is asked for, but the lines are worth 300.000 together. The sum is checked so
    // that no đồng is lost or added when the amount is split.
    EXPECT_EQ(shares[0] + shares[1] + shares[2] + shares[3], 300000);
}

TEST(LineTable, PagerShowsAboveFiftyLinesOrWhenThereIsMoreThanOnePage) {
    // Either condition is enough. 51 lines on a page of 100 make one page but are above fifty; 21
    // lines on a page of 20 are few but need two pages. Exactly 50 on 50 and 20 on 20 meet
    // neither.
    struct Case {
        std::size_t lines, size;
        bool shown;
    } cases[] = {{0, 50, false}, {50, 50, false}, {51, 50, true},  {51, 100, true},  {21, 20, true},
                 {50, 20, true}, {20, 20, false}, {60, 100, true}, {100, 100, true}, {10, 20, false}};
    for (const Case& c : cases)
        EXPECT_EQ(line_pager_shown(c.lines, c.size), c.shown) << c.lines << " lines, page size " << c.size;
}

TEST(LineTable, PagerTextsAndEmptyTexts) {
    // The range takes a start counted from 0 and an end that is one past the last line, so (50,
    // 51) is the single line "51–51". The page index counts from 0 as well and is shown from 1.
    EXPECT_EQ(line_pager_range_text(0, 50, 51), "Hiển thị 1–50 / 51 mục");
    EXPECT_EQ(line_pager_range_text(50, 51, 51), "Hiển thị 51–51 / 51 mục");
    EXPECT_EQ(line_pager_page_text(1, 50, 51), "Trang 2/2");
    // An empty quotation still reads as page 1 of 1, not 1 of 0.
    EXPECT_EQ(line_pager_page_text(0, 50, 0), "Trang 1/1");
    EXPECT_EQ(line_table_empty_text(false), "Báo giá này chưa có hạng mục nào.");
    EXPECT_NE(line_table_empty_text(true).find("'+ Dòng trống'"), std::string::npos);
}

TEST(LineTable, IterationStepsSkipWhatDoesNotCount) {
    std::vector<QuoteItem> lines(4);
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].item_name = "L" + std::to_string(i);
    // 1e-7 is above zero but too small to count as a quantity, so L2 is skipped like L0.
    const std::vector<double> qty = {0.0, 2.0, 1e-7, 1.0};
    // The step functions keep their place in pos between calls and return nothing at the end. It
    // must start at 0 for each new pass, which is why it is set back before the flags are walked.
    std::size_t pos = 0;
    std::vector<std::string> names;
    while (auto line = next_line_with_positive_qty(lines, qty, pos)) names.push_back(line->item_name);
    EXPECT_EQ(names, (std::vector<std::string>{"L1", "L3"}));

    const bool flags[] = {false, true, true, false, true};
    pos = 0;
    std::vector<std::size_t> checked;
    while (auto i = next_checked_index(flags, pos)) checked.push_back(*i);
    EXPECT_EQ(checked, (std::vector<std::size_t>{1, 2, 4}));
}

// ---------------------------------------------------------------------------
// The widget

using LineTableWidget = BuilderUiTest;

TEST_F(LineTableWidget, FiftyOneLinesShowThePagerOnTheFirstPage) {
    set_lines(51);
    EXPECT_TRUE(shown("quote-bom-items-pager"));
    EXPECT_EQ(label_text("quote-bom-items-range"), QStringLiteral("Hiển thị 1–50 / 51 mục"));
    EXPECT_EQ(label_text("quote-bom-items-page-text"), QStringLiteral("Trang 1/2"));
    EXPECT_FALSE(find<QPushButton>("quote-bom-items-prev")->isEnabled());
    // Page buttons are named from 0, so page-1 is the second page, and the check below finds
    // page-0 chosen.
    ASSERT_NE(find<QPushButton>("quote-bom-items-page-1"), nullptr);
    EXPECT_TRUE(find<QPushButton>("quote-bom-items-page-0")->isChecked());
    EXPECT_TRUE(find<QPushButton>("quote-bom-items-size-50")->isChecked());
    EXPECT_EQ(page->line_table()->row_count(), 50u);

    find<QPushButton>("quote-bom-items-next")->click();
    settle();
    EXPECT_EQ(label_text("quote-bom-items-range"), QStringLiteral("Hiển thị 51–51 / 51 mục"));
    EXPECT_EQ(label_text("quote-bom-items-page-text"), QStringLiteral("Trang 2/2"));
    EXPECT_FALSE(find<QPushButton>("quote-bom-items-next")->isEnabled());
    // The last page holds the one line left over, with no rows to fill it up.
    EXPECT_EQ(page->line_table()->row_count(), 1u);
    // Row names carry the index in the quotation, not on the page: the only row here is
    // item-row-50, and the first page's rows are gone.
    EXPECT_NE(find("item-row-50"), nullptr);
    EXPECT_EQ(find("item-row-0"), nullptr);
    EXPECT_FALSE(view->builder().dirty()) << "paging is no edit";
}

TEST_F(LineTableWidget, FiftyLinesOnePageHaveNoPager) {
    // The other side of the limit from the test above: 50 lines fit one page, and the pager must
    // be hidden.
    set_lines(50);
    EXPECT_FALSE(shown("quote-bom-items-pager"));
    EXPECT_EQ(page->line_table()->row_count(), 50u);
}

TEST_F(LineTableWidget, SmallPageSizeKeepsThePagerSoNoLineIsOutOfReach) {
    set_lines(60);
    find<QPushButton>("quote-bom-items-size-20")->click();
    settle();
    EXPECT_EQ(view->builder().line_pager().page_size, 20u);
    // Lines removed down to 30: one page of 20 no longer holds them all.
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) { l.resize(30); });
    view->builder().set_lines_changed(true);
    frame();
    EXPECT_TRUE(shown("quote-bom-items-pager"));
    EXPECT_EQ(label_text("quote-bom-items-page-text"), QStringLiteral("Trang 1/2"));
    find<QPushButton>("quote-bom-items-next")->click();
    settle();
    EXPECT_EQ(label_text("quote-bom-items-range"), QStringLiteral("Hiển thị 21–30 / 30 mục"));
    EXPECT_NE(find("item-row-29"), nullptr);
}

TEST_F(LineTableWidget, ChoosingAnotherPageSizeGoesBackToTheFirstPage) {
    set_lines(260);
    // Page index 3 of 260 lines at 50 a page reads "4/6". At 100 a page there are three pages,
    // with indexes 0 to 2, so an index kept from before would point past the end.
    view->builder().set_line_page(3);
    view->builder().set_lines_changed(true);
    frame();
    EXPECT_EQ(label_text("quote-bom-items-page-text"), QStringLiteral("Trang 4/6"));
    find<QPushButton>("quote-bom-items-size-100")->click();
    settle();
    EXPECT_EQ(view->builder().line_pager().page, 0u);
    EXPECT_EQ(label_text("quote-bom-items-page-text"), QStringLiteral("Trang 1/3"));
    EXPECT_EQ(page->line_table()->row_count(), 100u);
}

TEST_F(LineTableWidget, StepButtonsOnlyBelowTwentyOneLines) {
    set_lines(20);
    EXPECT_EQ(count_named(QStringLiteral("dec-qty-")), 20u);
    EXPECT_EQ(count_named(QStringLiteral("inc-qty-")), 20u);
    EXPECT_EQ(find("line-col-qty")->width(), 122);
    // The same page goes from 20 to 21 lines, so the buttons already built must go and the header
    // must shrink along with the rows. Header, row model and input are each checked, since a
    // mismatch would put the cells out of line with their headings.
    set_lines(21);
    EXPECT_EQ(count_named(QStringLiteral("dec-qty-")), 0u);
    EXPECT_EQ(count_named(QStringLiteral("inc-qty-")), 0u);
    EXPECT_EQ(find("line-col-qty")->width(), 74);
    EXPECT_EQ(find<LineRowWidget>("item-row-0")->model().widths.qty, 74);
    EXPECT_EQ(find<QLineEdit>("line-qty-input-0")->width(), 72);
}

TEST_F(LineTableWidget, MinusIsDisabledAtOneAndNeverGoesBelowOne) {
    set_lines(2);
    // One line sits at the limit and one between whole numbers. From 1.5 a plain step down would
    // give 0.5; it must stop at 1.
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        l[0].quantity = 1.0;
        l[1].quantity = 1.5;
    });
    view->builder().set_lines_changed(true);
    frame();
    EXPECT_FALSE(find<QPushButton>("dec-qty-0")->isEnabled());
    find<QPushButton>("dec-qty-1")->click();
    settle();
    EXPECT_DOUBLE_EQ(view->builder().lines()[1].quantity, 1.0);
    EXPECT_EQ(find<QLineEdit>("line-qty-input-1")->text(), QStringLiteral("1"));
    find<QPushButton>("inc-qty-1")->click();
    settle();
    EXPECT_DOUBLE_EQ(view->builder().lines()[1].quantity, 2.0);
    // A step also recomputes the line's total, not just its quantity.
    EXPECT_EQ(view->builder().lines()[1].line_total, 2 * view->builder().lines()[1].unit_price);
}

TEST_F(LineTableWidget, TypingZeroMarksTheInputKeepsTheTotalAndSetsDirty) {
    set_lines(3);
    const std::int64_t old_total = view->builder().lines()[1].line_total;
    const double old_qty = view->builder().lines()[1].quantity;
    ASSERT_FALSE(view->builder().dirty());
    QLineEdit* qty = find<QLineEdit>("line-qty-input-1");
    ASSERT_NE(qty, nullptr);
    // The row and input pointers are kept to compare after typing. If the table rebuilt the row on
    // an edit, the user would lose caret and focus in the middle of a number.
    LineRowWidget* row_before = find<LineRowWidget>("item-row-1");
    qty->setFocus();
    // Select all first, so that "0" replaces the old text; typed at the end it would turn 1 into
    // 10, a good quantity.
    QTest::keyClick(qty, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(qty, "0");
    settle();
    // A refused entry still counts as a change by the user, although the stored quantity and total
    // keep their old values.
    EXPECT_TRUE(view->builder().dirty());
    EXPECT_DOUBLE_EQ(view->builder().lines()[1].quantity, old_qty);
    EXPECT_EQ(view->builder().lines()[1].line_total, old_total);
    // Marks hold the line's index from 0, while the tooltip below names the same line as #2.
    EXPECT_TRUE(view->builder().marks().invalid_qty_lines.contains(1));
    // The same input stays in the same row, painted invalid.
    EXPECT_EQ(find<QLineEdit>("line-qty-input-1"), qty);
    EXPECT_EQ(find<LineRowWidget>("item-row-1"), row_before);
    EXPECT_TRUE(qty->property("invalid").toBool());
    EXPECT_FALSE(qty->styleSheet().isEmpty());
    EXPECT_EQ(qty->toolTip(), QStringLiteral("Dòng #2 có số lượng không hợp lệ"));
    // The line keeps its stored total, but a refused quantity shows none
    // (and feeds none of the quotation's totals).
    EXPECT_EQ(find<LineRowWidget>("item-row-1")->model().total_text, "—");

    // A good quantity clears the mark and moves the total.
    QTest::keyClick(qty, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(qty, "4");
    settle();
    EXPECT_FALSE(qty->property("invalid").toBool());
    // Only the accepted quantity reaches the stored line, and the total shown in the row follows
    // it.
    EXPECT_EQ(view->builder().lines()[1].line_total, 4 * view->builder().lines()[1].unit_price);
    EXPECT_EQ(find<LineRowWidget>("item-row-1")->model().total_text,
              fmt::format("{} đ", format_thousands_dot(4 * view->builder().lines()[1].unit_price)));
}

TEST_F(LineTableWidget, NegativePriceIsRefusedAtInput) {
    set_lines(2);
    const std::int64_t old_price = view->builder().lines()[0].unit_price;
    QLineEdit* price = find<QLineEdit>("line-price-input-0");
    // The keys arrive one by one, so "-", "-5", "-50" and so on are each seen by the input. None
    // of them may be stored, nor may the minus be dropped to leave 5000.
    QTest::keyClick(price, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(price, "-5000");
    settle();
    EXPECT_EQ(view->builder().lines()[0].unit_price, old_price);
    // Price marks are a set apart from the quantity marks, with a tooltip of their own, so one
    // cell can be refused without painting the other.
    EXPECT_TRUE(view->builder().marks().invalid_price_lines.contains(0));
    EXPECT_TRUE(price->property("invalid").toBool());
    EXPECT_EQ(price->toolTip(), QStringLiteral("Dòng #1 có đơn giá không hợp lệ"));
}

TEST_F(LineTableWidget, ProgrammaticWritesNeverMarkTheQuotationChanged) {
    set_lines(120);
    EXPECT_FALSE(view->builder().dirty());
    // Turning the page, writing the quotation into the inputs and syncing the header all put text
    // into inputs from code. QLineEdit::setText emits textChanged but not textEdited, so a handler
    // that took textChanged for typing would set dirty here.
    set_line_page_state(*view, 1, 50);
    settle();
    EXPECT_FALSE(view->builder().dirty());
    EXPECT_EQ(find<QLineEdit>("line-qty-input-50")->text(), QStringLiteral("1"));
    write_quote_into_builder_inputs(*view);
    settle();
    EXPECT_FALSE(view->builder().dirty());
    view->builder().set_sync_header_inputs(true);
    view->builder().set_notes("Ghi chú mới");
    frame();
    settle();
    EXPECT_FALSE(view->builder().dirty());
}

TEST_F(LineTableWidget, ReadOnlyRolesSeeNoToolbarNoActionsAndPlainTexts) {
    for (UserRole role : {UserRole::Purchasing, UserRole::Accountant}) {
        // The role is set before the lines, so the rows are made for the role under test.
        sign_in(role);
        set_lines(3);
        EXPECT_FALSE(shown("line-table-toolbar")) << user_role_code(role);
        EXPECT_EQ(find("line-col-actions"), nullptr) << user_role_code(role);
        EXPECT_EQ(find("edit-row-0"), nullptr);
        EXPECT_EQ(find("row-vat-pill-0"), nullptr);
        // The read-only quantity column has a width of its own, 96, against 122 with step buttons
        // and 74 without, because the cell shows number and unit as one text, "1 Cái".
        EXPECT_EQ(find("line-col-qty")->width(), 96);
        EXPECT_EQ(count_named(QStringLiteral("dec-qty-")), 0u);
        const LineRowModel& m = find<LineRowWidget>("item-row-0")->model();
        EXPECT_EQ(m.qty_text, "1 Cái");
        EXPECT_EQ(m.price_text, "1.000 đ");
        EXPECT_NE(find("read-only-badge"), nullptr) << user_role_code(role);
    }
}

TEST_F(LineTableWidget, EditorSeesTheToolbarAndTheEmptyText) {
    sign_in(UserRole::Sales);
    // No lines is the starting state of a new table: the editor gets the buttons that add lines,
    // while sourcing stays hidden until there is a line to ask about.
    set_lines(0);
    EXPECT_TRUE(shown("line-table-toolbar"));
    EXPECT_FALSE(shown("send-sourcing-btn")) << "nothing to source";
    for (const char* id : {"custom-cols-btn", "paste-bom-btn", "add-from-cat-btn", "add-blank-row-btn"})
        EXPECT_TRUE(shown(id)) << id;
    EXPECT_EQ(label_text("line-table-empty").toStdString(), line_table_empty_text(true));
    EXPECT_FALSE(shown("quote-bom-items-pager"));
    EXPECT_EQ(label_text("line-table-title"), QStringLiteral("Chi tiết hạng mục (0 dòng)"));
    set_lines(2);
    EXPECT_TRUE(shown("send-sourcing-btn"));
    EXPECT_FALSE(shown("line-table-empty"));
    // The button counts both columns, including the one whose flag is false.
    view->builder().set_columns({{"brand", "Hãng SX", true}, {"origin", "Xuất xứ", false}});
    frame();
    EXPECT_EQ(find<QPushButton>("custom-cols-btn")->text(), QStringLiteral("+ Tùy chỉnh cột (2)"));
}

TEST_F(LineTableWidget, ToolbarAndRowButtonsReachTheOpeners) {
    set_lines(2);
    // The openers are replaced by functions that write down their arguments, so no dialog opens
    // and the list shows both the order of the calls and what each was given.
    std::vector<std::string> calls;
    page->openers.open_catalog_picker = [&](QuotesView&) { calls.push_back("catalog"); };
    page->openers.open_columns_dialog = [&](QuotesView&) { calls.push_back("columns"); };
    page->openers.open_paste_bom_dialog = [&](QuotesView&) { calls.push_back("paste"); };
    page->openers.open_edit_row_dialog = [&](QuotesView&, bool edit, std::size_t i) {
        calls.push_back(fmt::format("edit:{}:{}", edit, i));
    };
    page->openers.open_quote_sourcing_dialog = [&](QuotesView&, bool single, std::size_t i) {
        calls.push_back(fmt::format("sourcing:{}:{}", single, i));
    };
    find<QPushButton>("add-from-cat-btn")->click();
    find<QPushButton>("custom-cols-btn")->click();
    find<QPushButton>("paste-bom-btn")->click();
    find<QPushButton>("add-blank-row-btn")->click();
    find<QPushButton>("send-sourcing-btn")->click();
    find<QPushButton>("edit-row-1")->click();
    // Called directly, without going through the row's menu. It passes single = true with the
    // line's index, where the toolbar button passes false and 0.
    send_line_for_sourcing(*view, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"catalog", "columns", "paste", "edit:false:0",
                                               "sourcing:false:0", "edit:true:1", "sourcing:true:1"}));
}

TEST_F(LineTableWidget, RowMoreMenuMovesAndDeletesWithUndo) {
    set_lines(3);
    auto* more = find<QToolButton>("row-more-0");
    ASSERT_NE(more, nullptr);
    QMenu* menu = more->menu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::pair<QString, bool>> items;
    // Separators are actions too, so they are left out before the entries are counted. "Lên" must
    // be disabled on the first line.
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) items.emplace_back(a->text(), a->isEnabled());
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (std::pair{QStringLiteral("Lên"), false}));
    EXPECT_EQ(items[1], (std::pair{QStringLiteral("Xuống"), true}));
    EXPECT_EQ(items[2].first, QStringLiteral("Hỏi giá"));
    EXPECT_EQ(items[3].first, QStringLiteral("Xóa dòng"));

    move_line_up(*view, 0);  // the first line cannot go up
    EXPECT_EQ(view->builder().lines()[0].item_name, "Hàng 1");
    move_line_down(*view, 0);
    EXPECT_EQ(view->builder().lines()[1].item_name, "Hàng 1");
    // sort_order counts from 1 and is renumbered after a move, so the line now at index 1 holds 2.
    EXPECT_EQ(view->builder().lines()[1].sort_order, 2);
    settle();

    // A line with no name would leave empty quotes in the message; the toast says "dòng trống" in
    // its place.
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) { l[2].item_name = ""; });
    delete_line_with_undo(*view, 2);
    settle();
    EXPECT_EQ(view->builder().lines().size(), 2u);
    auto texts = testing::toast_texts(view.get());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Đã xóa \"dòng trống\"");
    // Undo is a button in the toast. It puts the line back where it was, here as the third row.
    auto* undo = find<QPushButton>("undo-del");
    ASSERT_NE(undo, nullptr);
    undo->click();
    settle();
    EXPECT_EQ(view->builder().lines().size(), 3u);
    EXPECT_NE(find("item-row-2"), nullptr);
}

TEST_F(LineTableWidget, UndoAfterAnotherQuotationWasOpenedDoesNothing) {
    set_lines(3, 5);
    view->builder().set_saved_status(QuoteStatus::Draft);
    delete_line_with_undo(*view, 0);
    settle();
    // The button is taken while the first quotation is open and clicked after the second one is.
    // The count must stay at 4: the deleted line belongs to the other quotation, and a fifth line
    // here would mix the two.
    auto* undo = find<QPushButton>("undo-del");
    ASSERT_NE(undo, nullptr);
    set_lines(4, 6);  // another quotation
    undo->click();
    settle();
    EXPECT_EQ(view->builder().lines().size(), 4u);
}

TEST_F(LineTableWidget, VatPillMenuListsTheLinesOwnRateLast) {
    set_lines(1);
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) { l[0].vat_percent = 7; });
    frame();
    auto* pill = find<QToolButton>("row-vat-pill-0");
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->text(), QStringLiteral("7%"));
    EXPECT_EQ(pill->toolTip(), QStringLiteral("Chọn thuế suất VAT dòng hàng"));
    QMenu* menu = pill->menu();
    // Emitting the signal by hand does what opening the menu would, so entries filled in at that
    // moment are there without a popup on the screen.
    Q_EMIT menu->aboutToShow();
    QStringList labels;
    for (QAction* a : menu->actions()) labels << a->text();
    EXPECT_EQ(labels, (QStringList{"VAT 0%", "VAT 5%", "VAT 8%", "VAT 10%", "VAT 7% (đang chọn)"}));
    // Index 2 is "VAT 8%". The pill is the one found before the change, so its new text also shows
    // that it was updated in place.
    menu->actions()[2]->trigger();
    settle();
    EXPECT_EQ(view->builder().lines()[0].vat_percent, 8);
    EXPECT_TRUE(view->builder().dirty());
    EXPECT_EQ(pill->text(), QStringLiteral("8%"));
}

TEST_F(LineTableWidget, TwoThousandLinesSwitchPagesQuicklyWithOnlyOnePageOfInputs) {
    // Under the program's own style sheet, as the window runs.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) apply_theme(*app, false);
    change_open_quote(view->builder(), [&](Quote& q) { q.id = 0; });
    std::vector<QuoteItem> lines;
    // Quantities run from 1 to 7 and start again, and prices start at 1000, above the floor of
    // 900. The catalog id, floor and lead time give each row its badges, so a page costs what a
    // full one would.
    for (std::size_t i = 0; i < 2000; ++i) {
        QuoteItem l =
            make_line("Hàng " + std::to_string(i + 1), 1.0 + static_cast<double>(i % 7), 1000 + 10 * i);
        l.catalog_item_id = static_cast<std::int64_t>(i + 1);
        l.floor_price = 900;
        l.custom_fields["lead_time"] = "2 tuần";
        lines.push_back(std::move(l));
    }
    renumber_quote_lines(lines);
    view->builder().set_lines(std::move(lines));
    view->builder().set_lines_changed(true);
    frame();
    settle();
    // The point of paging: 2000 lines in the builder, but inputs for the 50 on the page.
    EXPECT_EQ(count_named(QStringLiteral("line-qty-input-")), 50u);
    EXPECT_EQ(count_named(QStringLiteral("line-price-input-")), 50u);

    // The switch runs on this thread alone, so the time this thread spent
    // on the CPU is its cost. Unlike the wall clock it does not grow while a
    // loaded machine (the suite runs in parallel) leaves the thread waiting
    // for a core, and building every row of the quotation would still cost
    // seconds of it.
    const auto thread_cpu_ms = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        // Seconds and nanoseconds both become milliseconds: 2 s and 5.000.000 ns give 2005.
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    };
    double worst_ms = 0, sum_ms = 0;            // this thread's CPU time
    double worst_wall_ms = 0, sum_wall_ms = 0;  // reported only
    const int switches = 10;
    for (int k = 1; k <= switches; ++k) {
        // Both counters are read before the click, so a switch that draws twice or refreshes the
        // page twice fails even if it is fast enough.
        const std::uint64_t frames = view->frames_rendered;
        const std::uint64_t refreshes = page->refreshes();
        QElapsedTimer timer;
        timer.start();
        const double cpu_start = thread_cpu_ms();
        find<QPushButton>("quote-bom-items-next")->click();
        QApplication::processEvents();  // the one queued frame
        const double ms = thread_cpu_ms() - cpu_start;
        const double wall_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        worst_ms = std::max(worst_ms, ms);
        sum_ms += ms;
        worst_wall_ms = std::max(worst_wall_ms, wall_ms);
        sum_wall_ms += wall_ms;
        EXPECT_EQ(view->frames_rendered, frames + 1) << "one frame per change";
        EXPECT_EQ(page->refreshes(), refreshes + 1);
        EXPECT_NE(find(fmt::format("item-row-{}", 50 * k)), nullptr);
    }
    std::printf("[ perf ] 2000-line quotation, page switch: CPU mean %.1f ms, worst %.1f ms; "
                "wall mean %.1f ms, worst %.1f ms (%d switches)\n",
                sum_ms / switches, worst_ms, sum_wall_ms / switches, worst_wall_ms, switches);
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitized run checks memory, not speed. The mean carries the limit
    // and a single switch gets room (a first touch of a page, a cache).
    EXPECT_LT(sum_ms / switches, 100.0);
    EXPECT_LT(worst_ms, 300.0);
#endif
    settle();
    // Eleven pages have been shown by now. Inputs left behind by earlier ones would add up to as
    // many as 550.
    EXPECT_EQ(count_named(QStringLiteral("line-qty-input-")), 50u);
    EXPECT_EQ(page->line_table()->row_count(), 50u);
}

TEST_F(LineTableWidget, TypingRebuildsNoRowAndKeepsFocus) {
    set_lines(10);
    // The counter of rows built is compared after the edit; it must not move, since typing updates
    // the row in place.
    const std::uint64_t built = page->line_table()->rows_built();
    QLineEdit* price = find<QLineEdit>("line-price-input-3");
    price->setFocus();
    // End puts the caret behind the last digit, so the 5 is added to "4.000" and not put in front
    // of it.
    QTest::keyClick(price, Qt::Key_End);
    QTest::keyClicks(price, "5");
    settle();
    // "4.0005" is no amount while the cell is typed into; left, it is the
    // digits' amount grouped afresh.
    QTest::keyClick(price, Qt::Key_Return);
    settle();
    EXPECT_EQ(price->text(), QStringLiteral("40.005"));
    EXPECT_EQ(page->line_table()->rows_built(), built);
    EXPECT_EQ(view->builder().lines()[3].unit_price, 40005);
    // Where no widget at all has the focus, as when the test window is not active, there is
    // nothing to compare. The check fails only if another widget took it.
    EXPECT_TRUE(price->hasFocus() || !QApplication::focusWidget());
    EXPECT_EQ(find<LineRowWidget>("item-row-3")->model().total_text,
              fmt::format("{} đ", format_thousands_dot(view->builder().lines()[3].line_total)));
}

// A stored quotation whose lines a live order holds (still open here: the
// cloud has not closed it, or refused the closure) shows its lines as
// texts, says why, and takes no typing; without the order it is editable.
TEST_F(LineTableWidget, LinesALiveOrderHoldsAreReadOnlyAndSayWhy) {
    for (UserRole role : {UserRole::Sales, UserRole::Manager}) {
        for (const bool ordered : {false, true}) {
            SCOPED_TRACE(fmt::format("{} {}", user_role_code(role), ordered ? "with an order" : "without"));
            // Role, quotation, lines and order are set afresh on each of the four turns, so
            // nothing carries over from a locked turn to an open one.
            sign_in(role);
            saved_quote(QuoteStatus::Draft);
            std::vector<QuoteItem> lines = {make_line("Máy nén khí", 5, 110000), make_line("Van", 1, 110000)};
            // The ordered quantities are looked up by line id, so the lines need ids that match
            // the map's key.
            lines[0].id = 31;
            lines[1].id = 32;
            renumber_quote_lines(lines);
            view->builder().set_lines(std::move(lines));
            view->builder().set_lines_changed(true);
            view->builder().set_ordered_qty_by_line(ordered ? OrderedQtyMap{{31, 2.0}} : OrderedQtyMap{});
            frame();
            settle();
            EXPECT_EQ(can_edit_builder_quote(*view), !ordered);
            EXPECT_EQ(count_named(QStringLiteral("dec-qty-")), ordered ? 0u : 2u);
            QWidget* banner = find("banner-locked");
            // Without the order a missing banner and a hidden one are both accepted; with it the
            // banner must exist and be visible, which also makes the pointer good for the search
            // below.
            ASSERT_EQ(banner != nullptr && banner->isVisible(), ordered);
            if (ordered) {
                bool says_why = false;
                for (QLabel* l : banner->findChildren<QLabel*>())
                    says_why = says_why || l->text() == QString::fromUtf8(kConvertedQuoteLockedMessage);
                EXPECT_TRUE(says_why);
                // Typing reaches nothing: the builder stays unchanged.
                view->builder().set_dirty(false);
                mark_builder_dirty(*view);
                EXPECT_FALSE(view->builder().dirty());
            }
        }
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
