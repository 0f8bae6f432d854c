/*
 * Exercises edits to the lines of an open quotation: removal with undo, swapping, stepping, typed
 * values, paging, remaining quantities and thumbnails. The tests open numbered lines on the
 * fixture's view, act through free functions or by writing into the row inputs, then read lines,
 * marks, page and dirty flag back from view->builder(). Lines and marks are addressed by
 * zero-based position, while sort_order counts from 1. Changes to the builder show at once, but
 * rows redrawn by the event loop and loads need settle() before they are checked.
 */
#include <QLineEdit>

#include <gtest/gtest.h>

#include "quote_view_support.h"
#include "ui/quote_builder/quotes_view.h"
#include "utils/numbers.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::QuoteViewTest;
using testing::settle;

std::vector<std::string> names_of(const std::vector<QuoteItem>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.item_name);
    return out;
}

// Collects sort_order in list order, so one comparison shows both that the numbering starts at 1
// and that it has no gaps.
std::vector<std::int32_t> orders_of(const std::vector<QuoteItem>& lines) {
    std::vector<std::int32_t> out;
    for (const auto& l : lines) out.push_back(l.sort_order);
    return out;
}

// Marks are keyed by position, so a removal must renumber them along with the lines: the mark on
// position 3 moves to 2 when position 1 goes, and the price mark on position 1 disappears with its
// line.
TEST_F(QuoteViewTest, RemovingALineMovesTheMarksOfTheLinesAfterIt) {
    open_lines(5);
    view->builder().mark_qty(3, "0");    // line 4
    view->builder().mark_price(1, "x");  // line 2, the one removed
    auto removed = remove_builder_line(*view, 1);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->line.item_name, "Hàng 2");
    EXPECT_EQ(names_of(view->builder().lines()),
              (std::vector<std::string>{"Hàng 1", "Hàng 3", "Hàng 4", "Hàng 5"}));
    EXPECT_EQ(orders_of(view->builder().lines()), (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(view->builder().marks().invalid_qty_lines, (LinePositionSet{2}));
    EXPECT_EQ(view->builder().marks().invalid_qty_texts, (LineTextMap{{2, "0"}}));
    EXPECT_TRUE(view->builder().marks().invalid_price_lines.empty());
    EXPECT_TRUE(view->builder().lines_changed() && view->builder().dirty());

    // Undo puts it back where it was, and the marks move out of its way.
    reinsert_builder_line(*view, *removed);
    // Position 1 is occupied again, so the line after it shifts up by one and the quantity mark
    // goes from 2 back to 3.
    EXPECT_EQ(names_of(view->builder().lines())[1], "Hàng 2");
    EXPECT_EQ(orders_of(view->builder().lines()), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(view->builder().marks().invalid_qty_lines, (LinePositionSet{3}));
}

// A page holds 50 lines, so with 51 lines page 1 shows just position 50. Removing it leaves that
// page without lines, and the pager has to step back to page 0.
TEST_F(QuoteViewTest, RemovingTheLastLineOfTheLastPageMovesThePagerBack) {
    open_lines(51);
    view->builder().set_line_page(1);
    ASSERT_TRUE(remove_builder_line(*view, 50));
    // The page is right before any event runs; the rows are checked after settle() because they
    // are rebuilt later.
    EXPECT_EQ(view->builder().line_pager().page, 0u);
    settle();
    EXPECT_EQ(view->builder().line_rows().size(), 50u);
    EXPECT_EQ(view->builder().line_rows_window(), (std::pair<std::size_t, std::size_t>{0, 50}));
}

TEST_F(QuoteViewTest, RemovalIsRefusedWithoutTheEditRightOrOutOfRange) {
    open_lines(2);
    // With two lines, position 2 is one past the end.
    EXPECT_FALSE(remove_builder_line(*view, 2));
    view->role = UserRole::Purchasing;
    EXPECT_FALSE(remove_builder_line(*view, 0));
    // The role goes back to one that may edit, so the refusal below can come from the Sent status
    // alone.
    view->role = UserRole::Sales;
    change_open_quote(view->builder(), [&](Quote& q) { q.id = 5; });
    view->builder().set_saved_status(QuoteStatus::Sent);  // locked
    EXPECT_FALSE(remove_builder_line(*view, 0));
    EXPECT_EQ(view->builder().lines().size(), 2u);
    EXPECT_FALSE(view->builder().dirty());
}

// The removed line carries enough about its origin for the undo to recognise another quotation.
// Each case changes one thing between removal and undo, and the undo must then leave the lines as
// they are.
TEST_F(QuoteViewTest, AnUndoOnlyAppliesToTheQuotationItCameFrom) {
    struct Case {
        const char* what;
        std::function<void(QuotesView&)> meanwhile;
    };
    const Case cases[] = {
        {"after a reset",
         [](QuotesView& v) {
             // The lines are copied before the reset and put back after it, so an undo that looked
             // just at whether lines exist would wrongly go through.
             const auto lines = v.builder().lines();
             reset_quotes_view(v);
             v.builder().set_lines(lines);  // even with lines again, the epoch differs
         }},
        {"after another quotation was opened",
         [](QuotesView& v) { change_open_quote(v.builder(), [](Quote& q) { q.id = 8; }); }},
        {"after a save under a new code",
         [](QuotesView& v) { v.builder().set_quote_code("BG-KHAC"); }},
        {"once the quotation is locked",
         [](QuotesView& v) { v.builder().set_saved_status(QuoteStatus::Approved); }},
    };
    for (const auto& c : cases) {
        view->loaders = testing::quiet_loaders();
        open_lines(3, 7);
        view->builder().set_quote_code("BG-1");
        auto removed = remove_builder_line(*view, 0);
        ASSERT_TRUE(removed) << c.what;
        c.meanwhile(*view);
        // Taken after the change, not before the removal: the expectation is that the undo adds
        // nothing to whatever lines are there now.
        const auto before = view->builder().lines();
        reinsert_builder_line(*view, *removed);
        EXPECT_EQ(names_of(view->builder().lines()), names_of(before)) << c.what;
        settle(10);
        // All cases share one view, so the lock and the changed id are undone here; a quotation
        // left locked would refuse the removal in a following round.
        view->builder().set_saved_status(std::nullopt);
        change_open_quote(view->builder(), [&](Quote& q) { q.id = 7; });
    }
}

// The quantity mark follows its line from position 0 to 1, while the price mark on the uninvolved
// position 2 stays. The sort_order values remain 1, 2, 3 because they belong to the position, not
// to the line that moves.
TEST_F(QuoteViewTest, SwappingLinesSwapsTheirMarks) {
    open_lines(3);
    view->builder().mark_qty(0, "abc");
    view->builder().mark_price(2, "-");
    swap_builder_lines(*view, 0, 1);
    EXPECT_EQ(names_of(view->builder().lines()), (std::vector<std::string>{"Hàng 2", "Hàng 1", "Hàng 3"}));
    EXPECT_EQ(orders_of(view->builder().lines()), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(view->builder().marks().invalid_qty_texts, (LineTextMap{{1, "abc"}}));
    EXPECT_EQ(view->builder().marks().invalid_price_lines, (LinePositionSet{2}));
    // Cleared so that the two calls below are the sole possible source of a change: a line swapped
    // with itself, and a target one past the end of three lines. Both must do nothing.
    view->builder().set_dirty(false);
    swap_builder_lines(*view, 1, 1);
    swap_builder_lines(*view, 1, 3);
    EXPECT_FALSE(view->builder().dirty());
}

// The new quantity is start plus delta, rounded to four decimals and held at 1 or more. For
// example 2.00004 + 0.00001 = 2.00005 becomes 2.0001, and 1.5 - 5 = -3.5 becomes 1. A step that
// ends where it began, such as 1 - 1 held at 1, must not make the quotation dirty.
TEST_F(QuoteViewTest, SteppingAQuantity) {
    struct Case {
        double start;
        double delta;
        double expected;
        bool changes;
    };
    const Case cases[] = {
        {1.0, -1.0, 1.0, false},         // never below 1
        {2.00004, 0.00001, 2.0001, true},  // four decimals
        {3.0, 1.0, 4.0, true},
        {1.5, -5.0, 1.0, true},
        {std::nan(""), 1.0, 2.0, true},  // a broken quantity counts as 1
    };
    for (const auto& c : cases) {
        open_lines(1);
        change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
            l[0].quantity = c.start;
            l[0].unit_price = 1000;
        });
        // A rejected text is planted first to show that a successful step clears it. The dirty
        // flag is reset afterwards, so that setup cannot be mistaken for the step's own effect.
        view->builder().mark_qty(0, "0");
        view->builder().set_dirty(false);
        adjust_line_quantity(*view, 0, c.delta);
        EXPECT_DOUBLE_EQ(view->builder().lines()[0].quantity, c.expected) << c.start << " + " << c.delta;
        EXPECT_EQ(view->builder().dirty(), c.changes) << c.start << " + " << c.delta;
        if (c.changes) {
            EXPECT_EQ(view->builder().lines()[0].line_total, line_total_for(1000, c.expected));
            EXPECT_TRUE(view->builder().marks().empty());
            // The input is rewritten by the step itself, without waiting for the event loop.
            EXPECT_EQ(qty_input(0)->text().toStdString(), format_quantity_input(c.expected));
        }
    }
}

// setText() emits textChanged synchronously, so every effect can be checked on the next line. The
// second line starts with quantity 2 and a total of 4000, a unit price of 2000, which gives 3.5 x
// 2000 = 7000 further down.
TEST_F(QuoteViewTest, TypingAQuantity) {
    open_lines(2);
    QLineEdit* qty = qty_input(1);
    ASSERT_TRUE(qty);
    EXPECT_EQ(qty->text().toStdString(), "2");

    qty->setText("0");  // refused: kept as typed, the line keeps its values
    EXPECT_EQ(view->builder().marks().invalid_qty_texts, (LineTextMap{{1, "0"}}));
    EXPECT_EQ(view->builder().lines()[1].quantity, 2.0);
    EXPECT_EQ(view->builder().lines()[1].line_total, 4000);
    EXPECT_TRUE(view->builder().dirty());

    view->builder().set_dirty(false);
    qty->setText("2");  // back to the old value: the mark goes, the change counts
    EXPECT_TRUE(view->builder().marks().empty());
    EXPECT_TRUE(view->builder().dirty());

    view->builder().set_dirty(false);
    qty->setText("2.0000000001");  // the same within 1e-9: nothing
    EXPECT_FALSE(view->builder().dirty());

    qty->setText("3.5");
    EXPECT_EQ(view->builder().lines()[1].quantity, 3.5);
    EXPECT_EQ(view->builder().lines()[1].line_total, 7000);
    EXPECT_TRUE(view->builder().dirty());

    // The program's own writes and read-only roles never count.
    view->builder().set_dirty(false);
    render_quotes_view(*view);
    // Flagging the lines as changed makes the render rebuild the rows and fill their inputs again;
    // that filling must not be taken for typing.
    view->builder().set_lines_changed(true);
    render_quotes_view(*view);
    EXPECT_FALSE(view->builder().dirty());
    view->role = UserRole::Accountant;
    // The input still accepts text from code here, so it is the handler that has to turn the edit
    // away for this role.
    qty_input(1)->setText("9");
    EXPECT_EQ(view->builder().lines()[1].quantity, 3.5);
    EXPECT_FALSE(view->builder().dirty());
}

// Dots are read as thousands separators and the currency sign is dropped, so the text becomes
// 1250000; with quantity 1 the total is the same. A negative price is kept as a mark and leaves
// the stored price alone.
TEST_F(QuoteViewTest, TypingAPrice) {
    open_lines(1);
    QLineEdit* price = price_input(0);
    price->setText("1.250.000 đ");
    EXPECT_EQ(view->builder().lines()[0].unit_price, 1'250'000);
    EXPECT_EQ(view->builder().lines()[0].line_total, 1'250'000);
    price->setText("-5");
    EXPECT_EQ(view->builder().marks().invalid_price_texts, (LineTextMap{{0, "-5"}}));
    EXPECT_EQ(view->builder().lines()[0].unit_price, 1'250'000);
    // A rebuilt row shows the rejected text, not the stored price.
    view->builder().set_lines_changed(true);
    render_quotes_view(*view);
    EXPECT_EQ(price_input(0)->text().toStdString(), "-5");
    EXPECT_EQ(qty_input(0)->text().toStdString(), "1");
}

// The rows match when they could be kept for the given lines: same number, same names, and
// quantities equal within a small tolerance, so a difference of 1e-10 does not count.
TEST_F(QuoteViewTest, RowsStillMatch) {
    open_lines(2);
    auto same = view->builder().lines();
    EXPECT_TRUE(line_rows_still_match(*view, same));
    auto renamed = same;
    renamed[0].item_name = "Khác";
    EXPECT_FALSE(line_rows_still_match(*view, renamed));
    auto longer = same;
    longer.push_back(longer[0]);
    EXPECT_FALSE(line_rows_still_match(*view, longer));
    auto nearly = same;
    nearly[1].quantity += 1e-10;
    EXPECT_TRUE(line_rows_still_match(*view, nearly));
    // What the user typed but the stored line does not hold.
    {
        // Under the guard the text reaches the input but not the line, which leaves the box at
        // 2500 and the stored price unchanged. The braces end the guard before the check.
        QuoteBuilder::ProgramWrite guard(view->builder());
        price_input(1)->setText("2500");
    }
    EXPECT_FALSE(line_rows_still_match(*view, same));
    view->builder().mark_qty(0, "x");
    EXPECT_FALSE(line_rows_still_match(*view, same));
}

// 101 lines at 50 per page fill pages 0 and 1 and leave one line on page 2. The window is half
// open, so {100, 101} covers position 100 alone.
TEST_F(QuoteViewTest, PagerOfLines) {
    open_lines(101);
    jump_to_last_line_page(*view);
    EXPECT_EQ(view->builder().line_pager().page, 2u);
    settle();
    EXPECT_EQ(view->builder().line_rows_window(), (std::pair<std::size_t, std::size_t>{100, 101}));
    ASSERT_TRUE(qty_input(100));
    EXPECT_FALSE(qty_input(0));  // only the visible page has inputs
    // With no lines the last page is page 0; a plain count minus one would wrap around in an
    // unsigned type.
    view->builder().set_lines({});
    jump_to_last_line_page(*view);
    EXPECT_EQ(view->builder().line_pager().page, 0u);
}

TEST_F(QuoteViewTest, RemainingQuantitiesUseTheOrderedMap) {
    open_lines(2, 5);
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        l[0].id = 11;
        l[1].id = 12;
    });
    view->builder().set_ordered_qty_by_line({{11, 1.0}, {12, 2.0}});
    EXPECT_DOUBLE_EQ(remaining_line_qty(*view, view->builder().lines()[0]), 0.0);
    EXPECT_FALSE(any_line_has_remaining_qty(*view));
    view->builder().set_ordered_qty(12, 1.5);
    EXPECT_TRUE(any_line_has_remaining_qty(*view));
}

// Two lines share the hash "a", yet it is requested once. The result is merged into the existing
// map: "z" stays, "a" is added, and "lost" gets no entry because the loader found nothing, which
// gives two entries.
TEST_F(QuoteViewTest, MissingThumbnailsAreLoadedOnceAndMerged) {
    std::vector<std::vector<std::string>> asked;
    view->loaders.thumbnails = [&](const db::SharedDatabase&, const std::vector<std::string>& keys) {
        asked.push_back(keys);
        ThumbnailMap found;
        for (const auto& k : keys)
            if (k != "lost") found[k] = "/tmp/" + k;
        return found;
    };
    open_lines(3);
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        l[0].image_hash = "a";
        l[1].image_hash = "lost";
        l[2].image_hash = "a";
    });
    view->builder().add_thumbnail("z", "/tmp/z");
    load_missing_line_thumbnails(*view);
    settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<std::string>{"a", "lost"}));
    EXPECT_EQ(view->builder().thumbnails().size(), 2u);
    EXPECT_EQ(view->builder().thumbnails().at("a"), "/tmp/a");
    // Dropping the hash "lost" leaves "a" as the one hash in use, and that is already in the map,
    // so no second request may be made.
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) { l[1].image_hash.clear(); });
    load_missing_line_thumbnails(*view);  // nothing left to ask for
    settle();
    EXPECT_EQ(asked.size(), 1u);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
