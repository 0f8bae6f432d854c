// Operations on the open quotation's lines and the change handlers of the
// visible lines' quantity and price inputs. The per-line invalid marks are
// kept by line position, so every operation that moves lines moves them.
#include <QLineEdit>
#include <QString>

#include <cmath>
#include <utility>

#include "ui/quote_builder/quotes_view.h"
#include "utils/numbers.h"

namespace zarem::ui::quote_builder {
namespace {

// A difference of exactly the epsilon still counts as equal. NaN equals nothing here, not even
// itself.
bool same_quantity(double a, double b) { return std::fabs(a - b) <= kQtyPresentEpsilon; }

// Writes the program's own text into a line input without it counting as typing.
void write_line_input(QuotesView& view, QLineEdit* input, const std::string& text) {
    if (!input) return;
    // The guard has to be alive while setText runs, because setText emits textChanged before it
    // returns.
    QuoteBuilder::ProgramWrite guard(view.builder());
    input->setText(QString::fromStdString(text));
}

}  // namespace

std::optional<RemovedLine> remove_builder_line(QuotesView& view, std::size_t index) {
    if (!can_edit_builder_quote(view) || index >= view.builder().lines().size()) return std::nullopt;
    RemovedLine removed;
    // The index, quotation id, code and session epoch travel with the line; reinsert_builder_line
    // compares the last three before it puts the line back.
    removed.index = index;
    removed.quote_id = view.builder().quote().id;
    removed.quote_code = view.builder().quote().quote_code;
    removed.epoch = view.view_epoch;
    removed.line = view.builder().take_line(index);
    view.request_redraw();
    return removed;
}

void reinsert_builder_line(QuotesView& view, const RemovedLine& removed) {
    // The undo belongs to the quotation it was taken from, under the code it
    // had then, in the same session.
    if (removed.epoch != view.view_epoch || removed.quote_id != view.builder().quote().id ||
        removed.quote_code != view.builder().quote().quote_code || !can_edit_builder_quote(view))
        return;
    // The line returns to the position it had when it was removed, whatever its neighbours are by
    // now.
    view.builder().insert_line(removed.index, removed.line);
    view.request_redraw();
}

void swap_builder_lines(QuotesView& view, std::size_t a, std::size_t b) {
    if (a >= view.builder().lines().size() || b >= view.builder().lines().size() || a == b) return;
    if (!can_edit_builder_quote(view)) return;
    view.builder().swap_lines(a, b);
    view.request_redraw();
}

// Steps a quantity by delta with a floor of 1: 2.5 + 1 gives 3.5, while 1.5 - 1 gives 0.5 and is
// raised to 1. The line, its invalid mark and the visible input are brought in step before the
// redraw is requested.
void adjust_line_quantity(QuotesView& view, std::size_t index, double delta) {
    if (!can_edit_builder_quote(view) || index >= view.builder().lines().size() || !std::isfinite(delta))
        return;
    const QuoteItem& line = view.builder().lines()[index];
    const double old_qty = std::isfinite(line.quantity) ? line.quantity : 1.0;
    // Rounded to four decimals after the floor is applied, so repeated steps don't pile up binary
    // noise: 2.00004 becomes 2.
    const double stepped = std::round(std::max(old_qty + delta, 1.0) * 10000.0) / 10000.0;
    // A step that changes nothing, such as -1 on a quantity of 1, leaves here without marking the
    // quotation dirty.
    if (same_quantity(stepped, old_qty)) return;
    view.builder().set_line_quantity(index, stepped);
    view.builder().unmark_qty(index);
    // Only lines that have a row on screen are found here; for the others the stored quantity
    // alone changes.
    if (auto row = view.builder().line_rows().find(index); row != view.builder().line_rows().end())
        write_line_input(view, row->second.qty_input.data(), line_quantity_input_text(stepped));
    view.builder().set_dirty(true);
    view.request_redraw();
}

void forget_line_marks(QuotesView& view, std::size_t index) { view.builder().forget_marks(index); }

void clear_line_marks(QuotesView& view) { view.builder().clear_marks(); }

void jump_to_last_line_page(QuotesView& view) {
    // The empty case is split off because size() - 1 is unsigned and would wrap to a huge index.
    view.builder().show_line_page_of(view.builder().lines().empty() ? 0 : view.builder().lines().size() - 1);
    view.request_redraw();
}

// Tells whether the rows on screen can stand for new_lines as they are. It compares the page
// window, then every line with its stored counterpart, and last the text in the visible inputs,
// since that may differ from the stored values. One open invalid mark is enough for a no.
bool line_rows_still_match(const QuotesView& view, const std::vector<QuoteItem>& new_lines) {
    if (!view.builder().marks().empty()) return false;
    if (new_lines.size() != view.builder().lines().size()) return false;
    // A copy, so clamping the page to the new line count leaves the builder's own pager alone.
    Pager pager = view.builder().line_pager();
    clamp_page_index(pager, new_lines.size());
    const auto window = page_row_range(pager.page, pager.page_size, new_lines.size());
    if (window != view.builder().line_rows_window() ||
        view.builder().line_rows().size() != window.second - window.first)
        return false;
    for (std::size_t i = 0; i < new_lines.size(); ++i) {
        const QuoteItem& was = view.builder().lines()[i];
        const QuoteItem& now = new_lines[i];
        if (was.item_name != now.item_name || was.sku != now.sku ||
            !same_quantity(was.quantity, now.quantity) || was.unit_price != now.unit_price)
            return false;
    }
    for (const auto& [index, row] : view.builder().line_rows()) {
        if (index >= new_lines.size() || !row.qty_input || !row.price_input) return false;
        // Text that doesn't parse counts as a mismatch, just like a different number.
        auto qty = parse_positive_amount(row.qty_input->text().toStdString());
        if (!qty || !same_quantity(*qty, new_lines[index].quantity)) return false;
        auto price = parse_line_unit_price(row.price_input->text().toStdString());
        if (!price || *price != new_lines[index].unit_price) return false;
    }
    return true;
}

double remaining_line_qty(const QuotesView& view, const QuoteItem& line) {
    // Picks the overload that takes the line id, the quantity and the ordered quantities, so this
    // is not recursion.
    return remaining_line_qty(line.id, line.quantity, view.builder().ordered_qty_by_line());
}

bool any_line_has_remaining_qty(const QuotesView& view) {
    return any_line_has_remaining_qty(view.builder().lines(), view.builder().ordered_qty_by_line());
}

// ---------------------------------------------------------------------------
// Input handlers

void on_line_qty_input_change(QuotesView& view, std::size_t index, const QLineEdit* input) {
    // Stops text that the program itself writes into the input from being handled as an edit.
    if (view.builder().syncing_inputs() || !can_edit_builder_quote(view) || !input) return;
    const std::string text = input->text().toStdString();
    const std::string unit = index < view.builder().lines().size() ? view.builder().lines()[index].unit : std::string();
    if (auto qty = read_line_quantity(text, unit)) {
        // The result matters below: with 5 stored, typing "abc" sets a mark, and typing 5 again
        // changes no quantity but must still redraw to remove the mark. Only an equal quantity on
        // an unmarked line returns early.
        const bool was_marked = view.builder().unmark_qty(index);
        if (index < view.builder().lines().size() &&
            !same_quantity(view.builder().lines()[index].quantity, *qty)) {
            view.builder().set_line_quantity(index, *qty);
        } else if (!was_marked) {
            return;
        }
    } else {
        // The old quantity stays; the row shows what was typed as invalid.
        view.builder().mark_qty(index, text);
    }
    // Reached for invalid text as well, so a rejected entry also makes the quotation dirty.
    view.builder().set_dirty(true);
    view.request_redraw();
}

void on_line_price_input_change(QuotesView& view, std::size_t index, const QLineEdit* input) {
    if (view.builder().syncing_inputs() || !can_edit_builder_quote(view) || !input) return;
    const std::string text = input->text().toStdString();
    if (auto price = parse_line_unit_price(text)) {
        const bool was_marked = view.builder().unmark_price(index);
        // Prices are compared exactly, whereas quantities have a tolerance.
        if (index < view.builder().lines().size() && view.builder().lines()[index].unit_price != *price) {
            view.builder().set_line_unit_price(index, *price);
        } else if (!was_marked) {
            return;
        }
    } else {
        view.builder().mark_price(index, text);
    }
    view.builder().set_dirty(true);
    view.request_redraw();
}

}  // namespace zarem::ui::quote_builder
