#pragma once
// "Khách hàng": the customer list with search, the five chips, the pager and
// the per-role modes, on the list frame. Every filter change reloads the
// whole list through its ListLoad (the newest result applied, one read at a
// time); paging never touches the database.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "models/actor.h"
#include "models/codes.h"
#include "models/permissions.h"
#include "models/records.h"
#include "ui/app/shell_actions.h"
#include "ui/app/shell_controller.h"
#include "ui/common/list_frame.h"
#include "ui/common/records_list.h"
#include "ui/customers/customers_load.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace zarem::cloud {
class PortfolioHandoverCloud;
}

namespace zarem::ui::customers {

class CustomersTableModel;
class CustomersTableDelegate;

// One staff member of the signed-in company, as the owner quick pick merges it.
struct CustomerStaffProfile {
    std::string id;
    std::string email;
    std::string full_name;
    UserRole role = UserRole::Sales;
    bool active = true;
};
// Reads the company's staff (runs on the thread pool); empty Offline or
// without a sign-in. The view starts with the cloud client's staff list.
using CustomerStaffSource = std::function<std::vector<CustomerStaffProfile>()>;
// The hand-over dialog's staff load: whether the stored session is Online
// and signed in, and the cloud's staff then (none when the fetch failed).
struct ReassignStaffLoad {
    bool online = false;
    std::vector<CustomerStaffProfile> rows;
};
using ReassignStaffLoader = std::function<ReassignStaffLoad()>;
// Makes the cloud side of a hand-over for one task (the REST one unless a
// test installs another).
using PortfolioHandoverCloudFactory = std::function<std::unique_ptr<cloud::PortfolioHandoverCloud>()>;
// Opens the receivables dialog of a customer; until it is installed the AR
// actions open nothing.
using CustomerArOpener = std::function<void(const Customer&)>;

using CustomerListLoader = std::function<Result<CustomerListResult>(const db::SharedDatabase&, CustomerListRequest)>;

class CustomersView : public QWidget, public app::ModuleViewPort {
    Q_OBJECT
public:
    explicit CustomersView(db::SharedDatabase database, QWidget* parent = nullptr, CustomerListLoader loader = {});
    ~CustomersView() override;

    // The shell's port.
    void reload_view() override { reload_customer_list(); }
    void reset_view() override { reset_customer_filters(); }
    void apply_session(const app::ModuleSession& session) override {
        apply_customers_user_role(session.role);
        set_customers_session_user(session.scope_key, session.identity.full_name, session.identity.email);
    }
    // Without a search text only the receivables filter changes.
    void navigate(const app::Navigation& n) override {
        if (n.search)
            show_customers(*n.search, n.flag, n.record_id);
        else
            set_customer_ar_filter(n.flag);
    }
    void focus_search() override { focus_customers_search(); }

    void reload_customer_list();
    void reset_customer_filters();
    void set_customer_ar_filter(bool on);
    void apply_customers_user_role(UserRole role);
    void set_customers_session_user(const std::string& user_key, const std::string& name,
                                    const std::string& email);
    // The filter mode, the search text and a reload; with an id the
    // customer's dialog opens.
    void show_customers(const std::string& search, bool receivables_filter,
                        std::optional<std::int64_t> customer_id);
    void focus_customers_search();

    // Chips and "Xóa lọc", as the buttons do.
    void click_filter_chip(CustomerListFilter chip);
    void clear_customer_search();
    void set_page(std::size_t page, std::size_t size);

    // Row actions, toolbar and empty-state buttons (each checks the role again).
    void open_customer_form(std::optional<Customer> customer);
    void open_customer_detail(const Customer& customer);
    void open_customer_delete_dialog(std::int64_t id, const std::string& name);
    void delete_customer(std::int64_t id, const std::string& name);
    void open_customer_ar_dialog(const Customer& customer);
    // The shell's customers route with a customer id: reads that customer
    // and opens its receivables dialog.
    void open_customer_ar_by_request(std::int64_t customer_id);
    // "Bàn giao phụ trách Sales": Admin and Manager only, else nothing.
    void open_reassign_portfolio_dialog();
    void request_new_quote(std::int64_t customer_id);
    void request_new_sales_order(std::int64_t customer_id);
    // The Excel jobs; each does nothing while one runs.
    void start_customer_export();
    void start_customer_template_download();
    void start_customer_import();

    void set_staff_source(CustomerStaffSource source) { staff_source_ = std::move(source); }
    const CustomerStaffSource& staff_source() const { return staff_source_; }
    void set_ar_opener(CustomerArOpener opener) { ar_opener_ = std::move(opener); }
    void set_reassign_staff_loader(ReassignStaffLoader loader) { reassign_staff_loader_ = std::move(loader); }
    const ReassignStaffLoader& reassign_staff_loader() const { return reassign_staff_loader_; }
    void set_portfolio_handover_cloud_factory(PortfolioHandoverCloudFactory factory) {
        handover_cloud_factory_ = std::move(factory);
    }
    const PortfolioHandoverCloudFactory& portfolio_handover_cloud_factory() const { return handover_cloud_factory_; }
    // Who acts in this view's writes, as it stands now.
    Actor acting_user() const;

    // "signed_in_user_name", else the e-mail, else the role's label.
    std::string current_user_display_name() const;

    // State, for the dialogs and tests.
    const db::SharedDatabase& database() const { return database_; }
    UserRole role() const { return role_; }
    CustomerPermissions permissions() const { return customer_permissions_for_role(role_); }
    const CustomerSessionUser& session_user() const { return user_; }
    CustomerListFilter filter() const { return filter_; }
    const std::vector<Customer>& rows() const { return rows_; }
    const std::vector<SalesOwnerPair>& owner_options() const { return owner_options_; }
    std::size_t page_index() const { return page_index_; }
    std::size_t page_size() const { return page_size_; }
    std::size_t total_count() const { return total_count_; }
    std::size_t count_has_ar() const { return count_has_ar_; }
    std::size_t count_overdue() const { return count_overdue_; }
    std::size_t count_over_limit() const { return count_over_limit_; }
    std::size_t count_mine() const { return count_mine_; }
    const std::optional<std::string>& load_error() const { return load_error_; }
    bool loaded() const { return loaded_; }
    bool excel_busy() const { return excel_busy_; }
    bool load_running() const { return load_.running(); }
    std::uint64_t load_generation() const { return load_.generation(); }
    std::uint64_t applied_loads() const { return load_.applied(); }
    CustomersTableModel& model() { return *model_; }
    QLineEdit* search_input() const { return frame_.search(); }
    QTableView* table() const { return frame_.table(); }
    QWidget* open_dialog() const { return dialog_.get(); }

Q_SIGNALS:
    void route_requested(const zarem::app::ShellRoute& route);

private:
    ListLoad<CustomerListResult>::Read prepare_load();
    void apply_load(Result<CustomerListResult> result);
    void render();
    void render_page();
    void render_row_actions();
    void set_excel_busy(bool busy);
    void defer(std::function<void()> fn);
    void show_dialog(QWidget* dialog) { dialog_.show(dialog); }

    db::SharedDatabase database_;
    CustomerListLoader loader_;
    CustomerStaffSource staff_source_;
    CustomerArOpener ar_opener_;
    ReassignStaffLoader reassign_staff_loader_;
    PortfolioHandoverCloudFactory handover_cloud_factory_;
    ListFrame frame_;
    ListLoad<CustomerListResult> load_;
    UserRole role_ = UserRole::Sales;
    CustomerSessionUser user_;
    CustomerListFilter filter_ = CustomerListFilter::All;
    std::size_t page_index_ = 0;
    std::size_t page_size_ = 20;
    std::vector<Customer> rows_;
    std::shared_ptr<const CreditSummaryMap> summaries_;
    std::shared_ptr<CustomerSearchCache> search_cache_ = std::make_shared<CustomerSearchCache>();
    std::vector<SalesOwnerPair> owner_options_;
    std::size_t total_count_ = 0;
    std::size_t count_has_ar_ = 0;
    std::size_t count_overdue_ = 0;
    std::size_t count_over_limit_ = 0;
    std::size_t count_mine_ = 0;
    std::optional<std::string> load_error_;
    bool loaded_ = false;
    bool excel_busy_ = false;
    ListSearch search_;

    QLabel* mode_badge_ = nullptr;
    ExcelMenu excel_;
    QPushButton* add_ = nullptr;
    QPushButton* reassign_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* clear_ = nullptr;
    LoadErrorCallout error_;
    CentredState no_match_;
    EmptyListState empty_;
    CustomersTableModel* model_ = nullptr;
    std::vector<QPointer<QWidget>> action_hosts_;
    ScreenDialog dialog_;
};

}  // namespace zarem::ui::customers
