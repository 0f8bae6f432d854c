/*
 * Holds the tab's state changes, which are assignments that neither filter nor redraw. A landed
 * load replaces rows and index together in apply_load, the index then waits for take_index, and
 * what the filter showed comes back through set_filtered.
 */
#include "ui/quote_builder/list/quote_list_tab.h"

#include <QLineEdit>

#include "ui/common/list_pager.h"
#include "ui/common/background_task.h"

namespace zarem::ui::quote_builder {

QuoteListTab::QuoteListTab(QLineEdit* search_input) : search_input_(search_input) {}

void QuoteListTab::set_state(std::uint8_t preset, bool mine_only, std::size_t page, std::size_t page_size) {
    preset_ = preset;
    mine_only_ = mine_only;
    pager_.page = page;
    pager_.page_size = page_size;
}

void QuoteListTab::set_preset(std::uint8_t preset) {
    preset_ = preset;
    pager_.page = 0;
}

void QuoteListTab::set_search_text(std::optional<std::string_view> search) {
    if (!search_input_) return;
    const std::string_view text = search.value_or(std::string_view());
    search_input_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void QuoteListTab::set_filtered(std::size_t count, std::size_t page, std::vector<Quote> page_rows) {
    filtered_count_ = count;
    pager_.page = page;
    table_.rows = std::move(page_rows);
}

void QuoteListTab::show_all_rows() { show_every_row(rows_, filtered_count_, pager_, table_.rows); }

void QuoteListTab::apply_load(std::vector<Quote> rows, std::optional<QuoteListIndex> index) {
    load_error_.reset();
    // The new rows are in place before the old ones are handed off for freeing.
    release_off_ui_thread(std::exchange(rows_, std::move(rows)));
    release_off_ui_thread(std::exchange(index_, std::move(index)));
}

void QuoteListTab::clear() {
    // A new generation makes is_newest_load fail for the number a running load still holds.
    load_generation_.begin();
    rows_.clear();
    load_error_.reset();
    filtered_count_ = 0;
    table_.rows.clear();
    preset_ = kQuotePresetAll;
    mine_only_ = false;
    pager_.page = 0;
    if (search_input_) search_input_->clear();
    // An engaged but empty index, not nullopt, so index_waiting stays true.
    index_ = QuoteListIndex{};
}

}  // namespace zarem::ui::quote_builder
