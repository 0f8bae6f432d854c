#pragma once
// The sales-order list tab: search, status chips counted once per load, the
// table with the page's action buttons and menus, and the pager. Row actions
// leave as SoTableAction values through the view's handler.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "ui/common/row_cells.h"
#include "ui/quote_builder/list/panel_owner.h"
#include "ui/quote_builder/list/quote_list_panel.h"
#include "ui/quote_builder/list/so_list.h"
#include "ui/quote_builder/list/so_table_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace zarem::ui::quote_builder {

// What the user sets in the list: the status chip and the pager.
struct SoListState {
    std::optional<std::string> status_filter;
    std::size_t page = 0;
    std::size_t page_size = 20;
    bool operator==(const SoListState&) const = default;
};

struct SoListPanelCallbacks {
    SalesOrderRowActionHandler on_action;
    std::function<void()> on_reload;
    std::function<void()> on_create_standalone;
    std::function<bool()> is_busy;
};

// An owner that keeps the list's state itself (the quotations view). Empty:
// the panel keeps it.
using SoListPanelOwner = ListPanelOwner<SoListState>;

class SoListPanel : public QWidget {
    Q_OBJECT
public:
    explicit SoListPanel(SoListPanelCallbacks callbacks, SoListPanelOwner owner = {},
                         QWidget* parent = nullptr);

    void set_role(UserRole role);
    void set_rows(std::vector<b2b::SalesOrderListRow> rows, SoListExtras extras);
    // The same with an index built by the load's background task.
    void set_index(SoListIndex index, SoListExtras extras);
    void set_error(std::optional<std::string> error);
    // The receivables of the shown rows when they arrive after them, and
    // whether they are still awaited (what they decide on a row waits
    // meanwhile). Taken in by the next filtering.
    void set_credit(std::optional<CreditMap> credit, bool pending);
    bool credit_pending() const { return credit_pending_; }
    void set_status_filter(std::optional<std::string> filter);
    void reset_filters();
    // The owner's state, with the index and side data of a finished load
    // when there is one, in one filtering.
    void apply_state(const SoListState& state, std::optional<SoListIndex> index = std::nullopt,
                     std::optional<SoListExtras> extras = std::nullopt);
    SoListState state() const { return {status_filter_, page_, page_size_}; }
    const std::optional<std::string>& error() const { return error_; }
    UserRole role() const { return role_; }
    QLineEdit* search_input() const { return search_; }
    void redraw_actions() { refilter(); }

    const SoListIndex& index() const { return index_; }
    const std::vector<std::size_t>& filtered() const { return filtered_; }
    SoTableModel& model() { return *model_; }

private:
    SoListState base_state() const { return owner_.base(state()); }
    void request_state(const SoListState& state);
    void refilter();
    void render_chrome();
    void render_actions();

    SoListPanelCallbacks callbacks_;
    SoListPanelOwner owner_;
    SoListIndex index_;
    std::vector<std::size_t> filtered_;
    UserRole role_ = UserRole::Admin;
    std::optional<std::string> status_filter_;
    std::size_t page_ = 0;
    std::size_t page_size_ = 20;
    std::optional<std::string> error_;
    bool credit_pending_ = false;

    QLabel* subtitle_ = nullptr;
    QLabel* read_only_ = nullptr;
    QPushButton* create_ = nullptr;
    QLineEdit* search_ = nullptr;
    std::vector<std::pair<std::optional<std::string>, QPushButton*>> chips_;
    QPushButton* clear_ = nullptr;
    QTableView* table_ = nullptr;
    SoTableModel* model_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* empty_create_ = nullptr;
    QPushButton* empty_reset_ = nullptr;
    ListPagerBar* pager_ = nullptr;
    RowHosts action_hosts_;
};

}  // namespace zarem::ui::quote_builder
