#pragma once
// The state of the quotation view's quote-list tab, behind its own
// operations: the loaded quotations with their index, the load error, the
// preset, the "mine only" switch, the search input, the pager, what the
// table was last given, and the generation that keeps an overtaken load from
// landing. The quotation view owns one and starts its loads; the panel, the
// builder's version links and the shell read it and change it only through
// these operations. UI thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/actor.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "ui/common/background_task.h"
#include "ui/quote_builder/list/quote_list.h"
#include "utils/search.h"

class QLineEdit;

namespace zarem::ui::quote_builder {

// Quote-list presets used by the view (the list defines the rest).
inline constexpr std::uint8_t kQuotePresetAll = 8;
inline constexpr std::uint8_t kQuotePresetExpiring = 15;

// What the quote-list table is given.
struct QuoteTableState {
    UserRole role = UserRole::Admin;
    std::string user_id;
    std::vector<Quote> rows;  // the rows of the current page
};

class QuoteListTab {
public:
    // `search_input` is the tab's search box; its owner keeps it alive as
    // long as the tab.
    explicit QuoteListTab(QLineEdit* search_input);

    const std::vector<Quote>& rows() const { return rows_; }
    const std::optional<std::string>& load_error() const { return load_error_; }
    QLineEdit* search_input() const { return search_input_; }
    std::uint8_t preset() const { return preset_; }
    bool mine_only() const { return mine_only_; }
    const Pager& pager() const { return pager_; }
    std::size_t filtered_count() const { return filtered_count_; }
    const QuoteTableState& table() const { return table_; }
    // An index of a landed load the panel has not taken yet.
    bool index_waiting() const { return index_.has_value(); }

    void set_role(UserRole role) { table_.role = role; }
    void set_user_id(std::string user_id) { table_.user_id = std::move(user_id); }
    // The panel's preset, switch and pager.
    void set_state(std::uint8_t preset, bool mine_only, std::size_t page, std::size_t page_size);
    void set_mine_only(bool mine_only) { mine_only_ = mine_only; }
    void first_page() { pager_.page = 0; }
    // The preset, from the first page.
    void set_preset(std::uint8_t preset);
    // `search` (none: empty) in the search input.
    void set_search_text(std::optional<std::string_view> search);

    // What the current filter shows: its row count, the page it settled on
    // and that page's rows.
    void set_filtered(std::size_t count, std::size_t page, std::vector<Quote> page_rows);
    // Without a panel's filter: every loaded row, on the clamped page.
    void show_all_rows();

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
    void apply_load(std::vector<Quote> rows, std::optional<QuoteListIndex> index);
    void apply_load_error(std::string message) { load_error_ = std::move(message); }
    // The index of the newest load for the panel, once.
    std::optional<QuoteListIndex> take_index() { return std::exchange(index_, std::nullopt); }

    // Back to a fresh tab: loads under way are dropped, no rows or error,
    // preset "all", the switch off, the first page, the search input
    // emptied, and an empty index for the panel so the previous user's rows
    // go now.
    void clear();

private:
    std::vector<Quote> rows_;
    std::optional<std::string> load_error_;
    QLineEdit* search_input_ = nullptr;
    QuoteTableState table_;
    std::uint8_t preset_ = kQuotePresetAll;
    bool mine_only_ = false;
    Pager pager_;
    std::size_t filtered_count_ = 0;
    // Built from the rows by the load's background task; the list panel
    // takes it out when it filters, so the UI thread never folds rows.
    std::optional<QuoteListIndex> index_;
    LoadGeneration load_generation_;
};

}  // namespace zarem::ui::quote_builder
