#pragma once
// "Tạo Đơn đặt hàng trực tiếp (SO)": a confirmed sales order without a
// quotation. The customers, their credit figures and the catalog load off the
// UI thread when the dialog opens; each keystroke in a picker's search starts
// its own search, and only the newest search of each picker is applied (the
// opening load's lists only while no search of their kind has started). A
// price-policy refusal offers to carry the whole order into a new quotation.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPointer>

#include "ui/common/background_task.h"
#include "ui/quote_builder/dialogs/standalone_so_rules.h"
#include "ui/quote_builder/dialogs/view_dialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui::quote_builder {

// Where the dialog reads from; tests replace single members.
struct StandaloneSoSources {
    std::function<StandaloneSoLoad(const db::SharedDatabase&, UserRole, const std::string&)> load =
        load_standalone_so_data;
    std::function<std::vector<Customer>(const db::SharedDatabase&, const std::string&)> search_customers;
    std::function<std::vector<CatalogItem>(const db::SharedDatabase&, const std::string&)> search_catalog;
};
StandaloneSoSources& standalone_so_sources();

struct StandaloneSoDialogState : ViewDialogState {
    std::optional<Customer> selected_customer;
    std::vector<Customer> customers;
    std::vector<CatalogItem> catalog_items;
    std::vector<StandaloneSoLine> lines;
    std::unordered_map<std::int64_t, b2b::CustomerCreditSummary> credit_summaries;
    LoadGeneration customer_search_generation;
    LoadGeneration catalog_search_generation;
    std::int32_t default_vat_percent = kStandaloneSoDefaultVat;
    bool customers_loading = true;
    bool catalog_loading = true;
    bool discount_is_amount = false;
    bool offer_quote_escalation = false;
};

class StandaloneSoDialog final : public ViewDialog {

public:
    StandaloneSoDialog(QuotesView& view, StandaloneSoPreset preset);

    const StandaloneSoDialogState& state() const { return *st_; }

    // The background results, applied on the UI thread.
    void apply_standalone_so_load(StandaloneSoLoad load);
    void apply_standalone_so_customer_search(std::uint64_t generation, std::vector<Customer> found);
    void apply_standalone_so_catalog_search(std::uint64_t generation, std::vector<CatalogItem> found);

    StandaloneSoTotals totals() const;

protected:
    void submit() override;
    void refresh_controls() override;
    bool can_submit() const override { return !st_->lines.empty(); }

private:
    StandaloneSoDialog(QuotesView& view, StandaloneSoPreset preset, std::shared_ptr<StandaloneSoDialogState> state);
    void start_opening_load();
    void on_customer_search(const QString& text);
    void on_catalog_search(const QString& text);
    void rebuild_customer_section();
    void rebuild_catalog_rows();
    void rebuild_lines();
    void rebuild_deposit_chips(std::int64_t total);
    void add_line(StandaloneSoLine line);
    void escalate_to_quote();

    std::shared_ptr<StandaloneSoDialogState> st_;
    StandaloneSoPreset preset_;
    UserRole role_;
    std::string user_id_;
    std::string display_name_;
    bool can_view_cost_ = false;

    QVBoxLayout* header_holder_ = nullptr;
    QPointer<QWidget> header_;
    QPushButton* escalate_ = nullptr;
    QLineEdit* customer_search_ = nullptr;
    QStackedWidget* customer_room_ = nullptr;
    QScrollArea* customer_list_ = nullptr;
    QVBoxLayout* customer_rows_holder_ = nullptr;
    QPointer<QWidget> customer_rows_;
    QWidget* selected_box_ = nullptr;
    QLabel* selected_label_ = nullptr;
    QLineEdit* po_ = nullptr;
    QLineEdit* deposit_ = nullptr;
    QWidget* deposit_chips_box_ = nullptr;
    std::vector<QPushButton*> deposit_chips_;
    std::optional<std::int64_t> deposit_chips_total_;
    QPushButton* disc_pct_ = nullptr;
    QPushButton* disc_amt_ = nullptr;
    QLineEdit* discount_ = nullptr;
    std::vector<QPushButton*> vat_chips_;
    QPlainTextEdit* note_ = nullptr;
    QLineEdit* catalog_search_ = nullptr;
    QVBoxLayout* catalog_rows_holder_ = nullptr;
    QPointer<QWidget> catalog_rows_;
    QLabel* lines_heading_ = nullptr;
    QVBoxLayout* lines_holder_ = nullptr;
    QPointer<QWidget> lines_box_;
    QWidget* totals_box_ = nullptr;
    QLabel* subtotal_ = nullptr;
    QLabel* discount_total_ = nullptr;
    QLabel* vat_total_ = nullptr;
    QLabel* total_ = nullptr;
};

// The opening: nothing but a warning for a role that may not create orders.
void open_standalone_so_dialog(QuotesView& view, StandaloneSoPreset preset);
// Blank: percent discount 0, VAT 10, no note, no lines; the customer with
// that id chosen once the customers have loaded.
void open_blank_standalone_so_dialog(QuotesView& view, std::optional<std::int64_t> customer_id);

// The task's body: the Online guard, the creation under the acting user,
// then a sync request.
Result<b2b::SalesOrderBundle> run_standalone_so_create_task(const db::SharedDatabase& shared, zarem::Actor actor,
                                                            const std::string& display_name,
                                                            const b2b::DirectSalesOrderRequest& request);

}  // namespace zarem::ui::quote_builder
