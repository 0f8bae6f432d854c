#pragma once
// The sales-order list tab: search, status chips counted once per load, the
// table with the page's action buttons and menus, and the pager. Row actions
// leave as SoTableAction values through the view's handler.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "ui/quote_builder/list/quote_list_panel.h"
#include "ui/quote_builder/list/so_list.h"
#include "ui/quote_builder/list/so_table_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace zarem::ui::quote_builder {

struct SoListPanelCallbacks {
    SalesOrderRowActionHandler on_action;
    std::function<void()> on_reload;
    std::function<void()> on_create_standalone;
    std::function<bool()> is_busy;
};

class SoListPanel : public QWidget {
    Q_OBJECT
public:
    explicit SoListPanel(SoListPanelCallbacks callbacks, QWidget* parent = nullptr);

    void set_role(UserRole role);
    void set_rows(std::vector<b2b::SalesOrderBundle> rows, SoListExtras extras);
    // The same with an index built by the load's background task.
    void set_index(SoListIndex index, SoListExtras extras);
    void set_error(std::optional<std::string> error);
    void set_status_filter(std::optional<std::string> filter);
    void reset_filters();

    const SoListIndex& index() const { return index_; }
    const std::vector<std::size_t>& filtered() const { return filtered_; }
    SoTableModel& model() { return *model_; }

private:
    void refilter();
    void render_chrome();
    void render_actions();

    SoListPanelCallbacks callbacks_;
    SoListIndex index_;
    std::vector<std::size_t> filtered_;
    UserRole role_ = UserRole::Admin;
    std::optional<std::string> status_filter_;
    std::size_t page_ = 0;
    std::size_t page_size_ = 20;
    std::optional<std::string> error_;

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
    std::vector<QPointer<QWidget>> action_hosts_;
};

}  // namespace zarem::ui::quote_builder
