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

#include <QPointer>
#include <QWidget>

#include "ui/common/list_pager.h"
#include "ui/quote_builder/list/quote_list.h"
#include "ui/quote_builder/list/quotes_list_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace zarem::ui::quote_builder {

// The pager moved to the shared widgets; the list keeps its old name for it.
using ListPagerBar = zarem::ui::ListPagerBar;

struct QuoteListPanelCallbacks {
    std::function<void(const QuoteListAction&)> on_action;
    std::function<void()> on_reload;
    std::function<void()> on_new_quote;
    std::function<bool()> is_busy;
};

class QuoteListPanel : public QWidget {
    Q_OBJECT
public:
    explicit QuoteListPanel(QuoteListPanelCallbacks callbacks, QWidget* parent = nullptr);

    void set_user(UserRole role, std::string user_id);
    // A finished load: folds and counts once, then re-filters.
    void set_rows(std::vector<Quote> rows, std::string today);
    // The same with an index built by the load's background task, so a large
    // list is folded off the UI thread (built with this panel's user id).
    void set_index(QuoteListIndex index);
    void set_error(std::optional<std::string> error);
    void set_preset(std::uint8_t preset);
    void reset_filters();

    const QuoteListIndex& index() const { return index_; }
    const std::vector<std::size_t>& filtered() const { return filtered_; }
    QuotesListModel& model() { return *model_; }
    std::uint8_t preset() const { return preset_; }

private:
    void refilter();
    void render_chrome();
    void render_actions();

    QuoteListPanelCallbacks callbacks_;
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
    QLabel* message_ = nullptr;
    QPushButton* empty_reset_ = nullptr;
    ListPagerBar* pager_ = nullptr;
    std::vector<QPointer<QWidget>> action_hosts_;
};

}  // namespace zarem::ui::quote_builder
