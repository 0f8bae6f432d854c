#pragma once
// The state of the quotation view's sourcing-request tab, behind its own
// operations: the loaded requests with their index, the load error, the
// status chip, the search input, the pager and the merge selection, and the
// generation that keeps an overtaken load from landing. The panel draws from
// it and changes it only through these operations; the quotation view owns
// one and starts its loads. UI thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "models/business_records.h"
#include "ui/common/background_task.h"
#include "ui/quote_builder/list/sourcing_list.h"
#include "utils/search.h"

class QLineEdit;

namespace zarem::ui::quote_builder {

// Sourcing status filter meaning "all".
inline constexpr std::uint8_t kSourcingFilterAll = 255;

class SourcingRequestsTab {
public:
    // `search_input` is the tab's search box; its owner keeps it alive as
    // long as the tab.
    explicit SourcingRequestsTab(QLineEdit* search_input);

    const std::vector<SourcingRequest>& rows() const { return rows_; }
    const std::optional<std::string>& load_error() const { return load_error_; }
    QLineEdit* search_input() const { return search_input_; }
    std::string search_text() const;
    std::uint8_t status_filter() const { return status_filter_; }
    const Pager& pager() const { return pager_; }
    const std::set<std::int64_t>& selected_ids() const { return selected_ids_; }

    // Each of these starts again from the first page.
    void set_status_filter(std::uint8_t filter);
    void first_page() { pager_.page = 0; }
    // Status "all", first page, the search input emptied.
    void reset_filters();
    // First page and `search` (none: empty) in the search input.
    void show_search(std::optional<std::string_view> search);

    void set_page(std::size_t page, std::size_t page_size);
    // A page size of 0 becomes 20; the page is lowered into `row_count` rows.
    const Pager& clamp_pager(std::size_t row_count);

    void set_selected(std::int64_t id, bool selected);
    void clear_selection() { selected_ids_.clear(); }

    // A new load: the number it must still hold when it lands. The older
    // load's reads, when made `cancellable`, stop at their next step.
    std::uint64_t start_load() { return load_generation_.begin(); }
    bool is_newest_load(std::uint64_t generation) const { return load_generation_.is_current(generation); }
    template <class Work>
    auto cancellable(Work work) const {
        return load_generation_.cancellable(std::move(work));
    }
    // The rows and index of a load that landed (the replaced ones are freed
    // off the UI thread), or its error; the rows stay as they were then.
    void apply_load(std::vector<SourcingRequest> rows, SourcingListIndex index);
    void apply_load_error(std::string message);
    // The index of the newest load for the panel, once.
    std::optional<SourcingListIndex> take_index();

    // Back to a fresh tab: loads under way are dropped, no rows, no error,
    // no selection, the filters reset, and an empty index for the panel so
    // the previous user's rows go now.
    void clear();

private:
    std::vector<SourcingRequest> rows_;
    std::optional<std::string> load_error_;
    QLineEdit* search_input_ = nullptr;
    std::uint8_t status_filter_ = kSourcingFilterAll;
    Pager pager_;
    std::set<std::int64_t> selected_ids_;
    std::optional<SourcingListIndex> index_;
    LoadGeneration load_generation_;
};

}  // namespace zarem::ui::quote_builder
