/*
 * Holds what the tab remembers between redraws and passes each finished load on to the panel. A
 * load leaves its rows here and its index waiting until take_index collects it, while filter
 * changes move the pager back to the first page. Nothing here asks for a redraw; callers do that.
 */
#include "ui/quote_builder/list/sourcing_requests_tab.h"

#include <QLineEdit>

#include <utility>

#include "ui/common/background_task.h"

namespace zarem::ui::quote_builder {

SourcingRequestsTab::SourcingRequestsTab(QLineEdit* search_input) : search_input_(search_input) {}

std::string SourcingRequestsTab::search_text() const {
    return search_input_ ? search_input_->text().toStdString() : std::string();
}

void SourcingRequestsTab::set_status_filter(std::uint8_t filter) {
    status_filter_ = filter;
    pager_.page = 0;
}

void SourcingRequestsTab::reset_filters() {
    status_filter_ = kSourcingFilterAll;
    pager_.page = 0;
    if (search_input_) search_input_->clear();
}

void SourcingRequestsTab::show_search(std::optional<std::string_view> search) {
    pager_.page = 0;
    if (search_input_) {
        const std::string_view text = search.value_or(std::string_view());
        // The length is passed because a string_view need not end in a null character.
        search_input_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
}

void SourcingRequestsTab::set_page(std::size_t page, std::size_t page_size) {
    pager_.page = page;
    pager_.page_size = page_size;
}

// set_page stores its values unchecked, so call this before using the pager to pick rows.
const Pager& SourcingRequestsTab::clamp_pager(std::size_t row_count) {
    if (pager_.page_size == 0) pager_.page_size = 20;
    clamp_page_index(pager_, row_count);
    return pager_;
}

void SourcingRequestsTab::set_selected(std::int64_t id, bool selected) {
    if (selected)
        selected_ids_.insert(id);
    else
        selected_ids_.erase(id);
}

// Ticks are kept across a load, even for ids that are no longer among the rows.
void SourcingRequestsTab::apply_load(std::vector<SourcingRequest> rows, SourcingListIndex index) {
    load_error_.reset();
    release_off_ui_thread(std::exchange(rows_, std::move(rows)));
    release_off_ui_thread(std::exchange(index_, std::optional<SourcingListIndex>(std::move(index))));
}

void SourcingRequestsTab::apply_load_error(std::string message) { load_error_ = std::move(message); }

// Resetting to nullopt matters: a plain move would leave the optional engaged, and a second call
// would deliver an emptied index.
std::optional<SourcingListIndex> SourcingRequestsTab::take_index() { return std::exchange(index_, std::nullopt); }

void SourcingRequestsTab::clear() {
    load_generation_.begin();
    rows_.clear();
    selected_ids_.clear();
    load_error_.reset();
    status_filter_ = kSourcingFilterAll;
    pager_.page = 0;
    if (search_input_) search_input_->clear();
    index_ = SourcingListIndex{};
}

}  // namespace zarem::ui::quote_builder
