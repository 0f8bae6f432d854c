#pragma once
// "Công nợ & Thu tiền (AR)": the receivables desk of one customer. Its
// figures and lists come from a background load (a newer load overtakes an
// older one, so a reload after a receipt or a void always wins); the VietQR
// block locks an amount and a transfer text; accountants and managers record
// a receipt against one order; the history prints vouchers and voids them;
// the footer exports the reconciliation statement. Every write checks the
// acting role itself and passes the Online guard when it runs.
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "models/actor.h"
#include "models/json_columns.h"
#include "ui/common/background_task.h"
#include "ui/customers/customer_ar_data.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zarem::app {
struct ShellRoute;
}
namespace zarem::ui {
struct FileDialogRequest;
}

namespace zarem::ui::customers {

class CustomersView;

inline constexpr const char* kCustomerArDialogId = "customer-ar-dialog";

struct CustomerArDialogState {
    Customer customer;
    std::int64_t customer_id = 0;
    CustomerCreditSummary summary;
    std::vector<SalesOrder> sales_orders;
    std::vector<PaymentRecord> payments;
    std::vector<Quote> quotes;
    std::vector<RmaTicket> rma_tickets;
    CompanySettings company_settings = default_company_settings();
    std::optional<std::int64_t> selected_so_id;
    std::string receipt_method = "bank_transfer";
    BankQrPreview qr;
    std::optional<std::string> load_error;
    bool loading = false;
    bool saving = false;     // a receipt or an export runs
    bool recording = false;  // of which a receipt
};

// The load behind every desk; tests install a slower or failing one (an
// empty function restores the real one).
using CustomerArLoader =
    std::function<Result<CustomerArData>(const db::SharedDatabase&, const CustomerArLoadRequest&)>;
void set_customer_ar_loader(CustomerArLoader loader);

// "{company} ({name})" when the company name is not blank, else the name.
std::string customer_ar_display_name(const Customer& customer);
// "MST: … · SĐT: … · Sales: …", or the fixed sentence when none is known.
std::string customer_ar_subtitle(const Customer& customer);

// What the confirm hands to the background recording.
struct CustomerReceiptRequest {
    Actor actor;
    std::optional<std::int64_t> so_cloud_id;
    std::string payment_date;  // YYYY-MM-DD or empty (today)
    std::string method;
    std::string bank_ref;
    std::string note;
    std::string confirmed_by;
    std::int64_t ref_id = 0;
    std::int64_t amount = 0;
};
struct CustomerReceiptOutcome {
    PaymentRecord payment;
    std::optional<std::string> cloud_warning;
};
// The Online guard, the local receipt (role checked inside), then Online and
// signed in with a known order cloud id the cloud call with the same event
// id and the cloud id stored; a sync request after every stored receipt.
Result<CustomerReceiptOutcome> record_customer_receipt(const db::SharedDatabase& shared,
                                                       const CustomerReceiptRequest& request);

enum class ArQrPreset : std::uint8_t { SoRemaining, SoDeposit, TotalAr };

class CustomerArDialog : public QDialog {
    Q_OBJECT
public:
    CustomerArDialog(CustomersView& view, Customer customer, QWidget* parent);
    ~CustomerArDialog() override;

    const CustomerArDialogState& state() const { return st_; }
    bool can_record_receipts() const { return can_record_; }
    bool can_create_documents() const { return can_create_; }
    // The void is offered only to a role that may both record and void.
    bool can_void_receipts() const { return can_void_; }
    CustomersView* view() const { return view_.data(); }
    const db::SharedDatabase& database() const { return database_; }
    std::string acting_name() const { return acting_name_; }
    QWidget* toast_window() const;

    // The reload action: same request, newer generation.
    void start_customer_ar_load();
    void select_ar_sales_order(std::size_t index);
    void apply_ar_qr_preset(ArQrPreset preset);
    void set_ar_receipt_method(const std::string& method);
    void set_ar_receipt_date(const QString& dmy);
    void submit_customer_receipt();
    void start_ar_statement_export(bool as_pdf);
    void start_payment_voucher_export(const PaymentRecord& record, bool as_pdf);
    void open_void_payment_dialog(const PaymentRecord& record);
    // The void dialog's success: the desk and the list read again.
    void after_payment_voided();

    LoadGeneration ar_load_generation;

private:
    void finish_customer_ar_load(Result<CustomerArData> result);
    void on_ar_qr_amount_changed();
    void set_both_amounts(bool has_amount, std::int64_t amount);
    void set_saving(bool saving, bool recording = false);
    void refresh();
    void refresh_qr();
    QWidget* build_header();
    QWidget* build_cards();
    QWidget* build_aging();
    QWidget* build_orders();
    QWidget* build_presets();
    QWidget* build_history();
    QWidget* build_quotes();
    QWidget* build_rma();
    void replace_slot(QVBoxLayout* slot, QPointer<QWidget>& current, QWidget* next);
    void close_then(std::function<void(CustomersView&)> fn);
    // A row's "Mở …" button: the desk closes, then the shell goes to `route`.
    QPushButton* route_button(const QString& text, const QString& id, zarem::app::ShellRoute route, QWidget* parent);
    // The save path of a document (its extension added when typed without);
    // nothing when the user cancels (saving is then switched off) or the desk
    // closed meanwhile.
    std::optional<std::filesystem::path> choose_document_path(FileDialogRequest request, bool as_pdf);

    QPointer<CustomersView> view_;
    db::SharedDatabase database_;
    CustomerArLoadRequest request_;
    CustomerArDialogState st_;
    std::vector<CustomerContact> contacts_;
    Actor actor_;
    std::string acting_name_;
    bool can_record_ = false;
    bool can_create_ = false;
    bool can_void_ = false;

    QLineEdit* qr_amount_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* date_ = nullptr;
    QLineEdit* bank_ref_ = nullptr;
    QLineEdit* note_ = nullptr;
    std::vector<QPushButton*> date_chips_;

    QVBoxLayout* header_slot_ = nullptr;
    QVBoxLayout* error_slot_ = nullptr;
    QVBoxLayout* cards_slot_ = nullptr;
    QVBoxLayout* aging_slot_ = nullptr;
    QVBoxLayout* orders_slot_ = nullptr;
    QVBoxLayout* presets_slot_ = nullptr;
    QVBoxLayout* history_slot_ = nullptr;
    QVBoxLayout* quotes_slot_ = nullptr;
    QVBoxLayout* rma_slot_ = nullptr;
    QPointer<QWidget> header_, error_, cards_, aging_, orders_, presets_, history_, quotes_, rma_;
    QLabel* loading_box_ = nullptr;
    QLabel* qr_image_ = nullptr;
    QLabel* bank_line_ = nullptr;
    QLabel* qr_note_ = nullptr;
    QLabel* selected_line_ = nullptr;
    QPushButton* method_bank_ = nullptr;
    QPushButton* method_cash_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* export_pdf_ = nullptr;
    QPushButton* export_xlsx_ = nullptr;
};

// Opens the desk over the view; nothing for a role that may not see
// receivables.
CustomerArDialog* open_customer_ar_desk(CustomersView& view, const Customer& customer);

}  // namespace zarem::ui::customers
