#pragma once
// "Vật tư & Hàng hóa": the catalog list with search, group dropdown, the
// three chips, the pager and the per-role read-only modes. Every filter
// change reloads the whole catalog on the thread pool; only the newest
// result is applied, and a reload asked for while one runs waits (only the
// latest waiting one runs), so fast typing never queues full reads behind
// the connection lock. Paging never touches the database.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "models/catalog_attributes.h"
#include "models/codes.h"
#include "models/permissions.h"
#include "models/records.h"
#include "ui/app/shell_actions.h"
#include "ui/app/shell_controller.h"
#include "ui/catalog/catalog_load.h"
#include "ui/common/list_frame.h"
#include "ui/common/records_list.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;

namespace zarem::ui::catalog {

class CatalogTableModel;

enum class CatalogFormMode : std::uint8_t { Add, Clone, Edit };

using CatalogLoader = std::function<Result<CatalogLoadResult>(const db::SharedDatabase&, CatalogLoadRequest)>;

class CatalogView : public QWidget, public app::ModuleViewPort {
    Q_OBJECT
public:
    explicit CatalogView(db::SharedDatabase database, QWidget* parent = nullptr, CatalogLoader loader = {});
    ~CatalogView() override;

    // The shell's port.
    void reload_view() override { reload_catalog_items(); }
    void reset_view() override { reset_catalog_filters(); }
    void apply_session(const app::ModuleSession& session) override { apply_catalog_user_role(session.role); }
    void navigate(const app::Navigation& n) override {
        if (n.search)
            show_catalog_search(*n.search);
        else
            reload_catalog_items();
    }
    void focus_search() override { focus_catalog_search(); }

    void reload_catalog_items();
    void reset_catalog_filters();
    void apply_catalog_user_role(UserRole role);
    // Selection and filters cleared, the search text set, reloaded.
    void show_catalog_search(const std::string& search);
    void focus_catalog_search();

    // Filters ("Xóa lọc"), chips and the group dropdown, as the buttons do.
    void clear_filters();
    void toggle_chip(CatalogOpFilter chip);
    void select_group(const std::optional<std::string>& group);
    void set_page(std::size_t page, std::size_t size);

    // The item detail's two buttons: the shell opens the stock card or the
    // purchase orders of the item code.
    void request_stock_card(const std::string& item_code);
    void request_purchase_orders(const std::string& item_code);

    // Row actions and the add button (each checks the role's flags again).
    void open_item_form(CatalogFormMode mode, std::optional<CatalogItem> item);
    void open_item_detail(const CatalogItem& item);
    void open_delete_confirmation(std::int64_t id, const std::string& name);
    // The Excel jobs; each does nothing while one runs.
    void start_excel_export();
    void start_excel_template();
    void start_excel_import();

    // State, for the dialogs and tests.
    const db::SharedDatabase& database() const { return database_; }
    UserRole role() const { return role_; }
    CatalogPermissions permissions() const { return catalog_permissions_for_role(role_); }
    const std::vector<CatalogItem>& rows() const { return rows_; }
    const std::vector<CatalogGroup>& groups() const { return groups_; }
    const std::vector<Supplier>& suppliers() const { return suppliers_; }
    const std::vector<ColumnDef>& attribute_definitions() const { return attribute_definitions_; }
    const std::optional<std::string>& group_filter() const { return group_filter_; }
    CatalogOpFilter op_filter() const { return op_filter_; }
    std::size_t page_index() const { return page_index_; }
    std::size_t page_size() const { return page_size_; }
    std::size_t total_count() const { return total_count_; }
    std::size_t low_stock_count() const { return low_stock_count_; }
    std::size_t stale_cost_count() const { return stale_cost_count_; }
    const std::optional<std::string>& load_error() const { return load_error_; }
    bool loaded() const { return loaded_; }
    bool excel_busy() const { return excel_busy_; }
    bool load_running() const { return load_.running(); }
    std::uint64_t load_generation() const { return load_.generation(); }
    std::uint64_t applied_loads() const { return load_.applied(); }
    CatalogTableModel& model() { return *model_; }
    QLineEdit* search_input() const { return search_.box(); }
    QTableView* table() const { return frame_.table(); }
    const CatalogLabelMap& labels() const;

    // The open dialog of this view, if any (tests).
    QWidget* open_dialog() const { return dialog_.get(); }

Q_SIGNALS:
    void route_requested(const zarem::app::ShellRoute& route);

private:
    ListLoad<CatalogLoadResult>::Read prepare_load();
    void apply_load(Result<CatalogLoadResult> result);
    void render();
    void render_page();
    void render_row_actions();
    void set_excel_busy(bool busy);
    void defer(std::function<void()> fn);
    // Shows `dialog` as this view's one open dialog (modeless, deleted on close).
    void show_dialog(QWidget* dialog) { dialog_.show(dialog); }

    db::SharedDatabase database_;
    CatalogLoader loader_;
    ListFrame frame_;
    ListLoad<CatalogLoadResult> load_;
    UserRole role_ = UserRole::Sales;
    std::optional<std::string> group_filter_;
    CatalogOpFilter op_filter_ = CatalogOpFilter::All;
    std::size_t page_index_ = 0;
    std::size_t page_size_ = 20;
    std::vector<CatalogItem> rows_;
    std::vector<CatalogGroup> groups_;
    std::vector<Supplier> suppliers_;
    std::vector<ColumnDef> attribute_definitions_;
    ImagePathMap image_cache_;
    std::size_t total_count_ = 0;
    std::size_t low_stock_count_ = 0;
    std::size_t stale_cost_count_ = 0;
    std::optional<std::string> load_error_;
    bool loaded_ = false;
    bool excel_busy_ = false;
    ListSearch search_;

    ExcelMenu excel_;
    QPushButton* add_ = nullptr;
    QToolButton* group_dropdown_ = nullptr;
    QMenu* group_menu_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* chip_all_ = nullptr;
    QPushButton* chip_low_ = nullptr;
    QPushButton* chip_stale_ = nullptr;
    QLabel* summary_ = nullptr;
    LoadErrorCallout error_;
    CentredState no_match_;
    EmptyListState empty_;
    CatalogTableModel* model_ = nullptr;
    std::vector<QPointer<QWidget>> action_hosts_;
    ScreenDialog dialog_;
};

// The no-match text: 'Từ khóa "…" · Nhóm "…" · Vận hành "…"', or
// "Bộ lọc hiện tại" when none applies.
std::string catalog_active_filters_text(std::string_view search, const std::optional<std::string>& group,
                                        CatalogOpFilter chip);

}  // namespace zarem::ui::catalog
