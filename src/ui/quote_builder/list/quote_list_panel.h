#pragma once
// The quotation list tab: search, preset chips with counts taken once per
// load, the mine switch, the table (resizable, movable columns) with its
// action buttons on the page's rows only, and the pager. Row actions go out
// as QuoteListAction values; the view carries them out and checks rights again.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "ui/common/list_pager.h"
#include "ui/common/row_cells.h"
#include "ui/quote_builder/list/panel_owner.h"
#include "ui/quote_builder/list/quote_list.h"
#include "ui/quote_builder/list/quotes_list_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace zarem::ui::quote_builder {

// The pager moved to the shared widgets; the list keeps its old name for it.
using ListPagerBar = zarem::ui::ListPagerBar;

// What the user sets in the list: preset, mine switch and pager.
struct QuoteListState {
    std::uint8_t preset = kListPresetAll;
    bool mine_only = false;
    std::size_t page = 0;
    std::size_t page_size = 20;
    bool operator==(const QuoteListState&) const = default;
};

struct QuoteListPanelCallbacks {
    std::function<void(const QuoteListAction&)> on_action;
    std::function<void()> on_reload;
    std::function<void()> on_new_quote;
    std::function<bool()> is_busy;
};

// An owner that keeps the list's state itself (the quotations view). Empty:
// the panel keeps it.
using QuoteListPanelOwner = ListPanelOwner<QuoteListState>;

class QuoteListPanel : public QWidget {
    Q_OBJECT
public:
    explicit QuoteListPanel(QuoteListPanelCallbacks callbacks, QuoteListPanelOwner owner = {},
                            QWidget* parent = nullptr);

    void set_user(UserRole role, std::string user_id);
    // A finished load: folds and counts once, then re-filters.
    void set_rows(std::vector<Quote> rows, std::string today);
    // The same with an index built by the load's background task, so a large
    // list is folded off the UI thread (built with this panel's user id).
    void set_index(QuoteListIndex index);
    void set_error(std::optional<std::string> error);
    void set_preset(std::uint8_t preset);
    void reset_filters();
    // The owner's state, with the index of a finished load when there is
    // one, in one filtering.
    void apply_state(const QuoteListState& state, std::optional<QuoteListIndex> index = std::nullopt);
    // The state as drawn (the page clamped by the last filtering).
    QuoteListState state() const { return {preset_, mine_only_, page_, page_size_}; }
    const std::optional<std::string>& error() const { return error_; }
    UserRole role() const { return role_; }
    const std::string& user_id() const { return user_id_; }
    QLineEdit* search_input() const { return search_; }
    // Draws the rows and their buttons again (the busy flag changed). The
    // table is reset first: it lets its old row widgets go only then.
    void redraw_actions() { refilter(); }

    const QuoteListIndex& index() const { return index_; }
    const std::vector<std::size_t>& filtered() const { return filtered_; }
    QuotesListModel& model() { return *model_; }
    std::uint8_t preset() const { return preset_; }

private:
    QuoteListState base_state() const { return owner_.base(state()); }
    void request_state(const QuoteListState& state);
    void refilter();
    void render_chrome();
    void render_actions();

    QuoteListPanelCallbacks callbacks_;
    QuoteListPanelOwner owner_;
    QuoteListIndex index_;
    std::vector<std::size_t> filtered_;
    UserRole role_ = UserRole::Admin;
    std::string user_id_;
    std::uint8_t preset_ = kListPresetAll;
    bool mine_only_ = false;
    std::size_t page_ = 0;
    std::size_t page_size_ = 20;
    std::optional<std::string> error_;

    QLabel* subtitle_ = nullptr;
    QPushButton* new_quote_ = nullptr;
    QLabel* read_only_ = nullptr;
    QLineEdit* search_ = nullptr;
    std::vector<std::pair<std::uint8_t, QPushButton*>> chips_;
    QPushButton* mine_ = nullptr;
    QLabel* badge_ = nullptr;
    QPushButton* clear_ = nullptr;
    QTableView* table_ = nullptr;
    QuotesListModel* model_ = nullptr;
    QWidget* state_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* empty_reset_ = nullptr;
    ListPagerBar* pager_ = nullptr;
    RowHosts action_hosts_;
};

}  // namespace zarem::ui::quote_builder
