#pragma once
// The customers view's dialogs: the customer form (add, clone, edit and
// credit-only) with its format hints, duplicate warning and owner quick
// pick; the read-only detail sheet; the delete confirmation. Each is opened
// by the view, shown modeless and deleted when closed; every write runs on
// the thread pool and checks the acting role itself.
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/json_columns.h"
#include "models/records.h"
#include "ui/customers/customers_view.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace zarem::ui {
class FlowLayout;
}

namespace zarem::ui::customers {

enum class CustomerFormMode : std::uint8_t { Add, Clone, Edit, CreditOnly };

struct SalesOwnerOption {
    std::string id;
    std::string name;
    std::string role_label;
    bool operator==(const SalesOwnerOption&) const = default;
};

// Form rules, free of widgets.
std::string customer_form_title(CustomerFormMode mode);
// "Gợi ý MST: …" / "Gợi ý SĐT: …" or none.
std::optional<std::string> customer_tax_code_hint(std::string_view tax_code);
std::optional<std::string> customer_phone_hint(std::string_view phone);
// The "Hạn mức" chip: "Không áp trần", "50.000.000 đ" or "Không hợp lệ".
std::string customer_limit_chip_text(std::string_view limit_text);
struct CustomerCreditInputs {
    std::int64_t credit_limit = 0;
    std::int32_t payment_terms_days = 0;
};
// Validates the two inputs with the form's messages.
Result<CustomerCreditInputs> parse_customer_credit_inputs(std::string_view limit_text, std::string_view terms_text);
// The id saved with a typed owner name: the last chosen one, the stored
// one, a staff option of that name, else none.
std::string resolve_customer_owner_id(std::string_view typed, std::string_view chosen_id,
                                      std::string_view chosen_name, const Customer& base,
                                      const std::vector<SalesOwnerOption>& staff);
// The list load's owners as options: blank and repeated names skipped.
std::vector<SalesOwnerOption> staff_options_from_owners(const std::vector<SalesOwnerPair>& owners);
// Adds the active profiles to the options: a known name gains the id (when
// it had none) and the role label; an unknown name is appended.
void merge_staff_profiles(std::vector<SalesOwnerOption>& options, const std::vector<CustomerStaffProfile>& profiles);
std::string customer_save_success_text(CustomerFormMode mode, std::int64_t id, std::string_view name);

// Payment-terms chips for other views: one "ar-terms-chip-<days>" per day
// count ("TT ngay" for 0, "Net 30"), handing the count to `on_pick`.
QWidget* next_ar_payment_terms_chip(const std::vector<int>& day_counts, std::function<void(int)> on_pick,
                                    QWidget* parent = nullptr);

class CustomerForm : public QDialog {
    Q_OBJECT
public:
    CustomerForm(CustomersView& view, CustomerFormMode mode, Customer base, QWidget* parent);

    CustomerFormMode mode() const { return mode_; }
    const Customer& base() const { return base_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<std::string>& duplicate_warning() const { return duplicate_warning_; }
    std::uint64_t duplicate_check_generation() const { return duplicate_check_generation_; }
    // Whether a duplicate check or the staff load has not answered yet: the
    // form may still change what it shows.
    bool checks_running() const { return checks_running_ > 0; }
    const std::vector<SalesOwnerOption>& staff_options() const { return staff_options_; }
    const std::string& owner_sales_id() const { return owner_sales_id_; }
    const std::string& owner_sales_name() const { return owner_sales_name_; }
    std::size_t contact_row_count() const { return rows_.size(); }
    bool saving() const { return saving_; }

    void submit();
    void request_duplicate_check();
    void add_contact_row(const CustomerContact& contact = {});
    void remove_contact_row(std::size_t index);
    void assign_owner(const std::string& id, const std::string& name);

    // The record a submit would save, or the first failed check.
    Result<Customer> build_record() const;

private:
    struct ContactRow {
        QWidget* card = nullptr;
        QLabel* title = nullptr;
        QPushButton* remove = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* role_title = nullptr;
        QLineEdit* phone = nullptr;
        QLineEdit* email = nullptr;
    };
    // A refusal in the error box; with `field`, the input at fault takes the
    // focus with its text selected.
    void set_error(std::optional<std::string> error, QWidget* field = nullptr);
    // The input the last refusal of build_record is about.
    QWidget* refused_field() const;
    // A contact's card, not yet placed: its parent is the contacts' column.
    ContactRow make_contact_row(const CustomerContact& contact);
    void refresh();
    void render_owner_pick();
    void load_staff();

    QPointer<CustomersView> view_;
    CustomerFormMode mode_;
    Customer base_;
    CustomerPermissions perms_;
    UserRole role_;
    std::string my_user_id_;
    std::string my_display_name_;
    bool credit_read_only_ = false;
    bool owner_read_only_ = false;

    std::vector<ContactRow> rows_;
    std::string owner_sales_id_;
    std::string owner_sales_name_;
    std::vector<SalesOwnerOption> staff_options_;
    std::optional<std::string> error_;
    std::optional<std::string> duplicate_warning_;
    std::uint64_t duplicate_check_generation_ = 0;
    int checks_running_ = 0;
    bool saving_ = false;

    QLabel* chip_tax_ = nullptr;
    QLabel* chip_limit_ = nullptr;
    QLabel* error_box_ = nullptr;
    QLabel* duplicate_box_ = nullptr;
    QLabel* tax_hint_ = nullptr;
    QLabel* phone_hint_ = nullptr;
    QLabel* contacts_heading_ = nullptr;
    QLabel* contacts_empty_ = nullptr;
    QVBoxLayout* contacts_col_ = nullptr;
    QScrollArea* contacts_area_ = nullptr;
    int contact_card_height_ = 0;
    QLineEdit* name_ = nullptr;
    QLineEdit* company_ = nullptr;
    QLineEdit* tax_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* owner_ = nullptr;
    QLineEdit* limit_ = nullptr;
    QLineEdit* terms_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QWidget* owner_pick_ = nullptr;
    FlowLayout* owner_pick_row_ = nullptr;
    std::vector<QPointer<QWidget>> owner_pick_widgets_;
    QStringList owner_pick_keys_;  // each drawn chip: its id, label and whom it assigns
    QPushButton* cancel_ = nullptr;
    QPushButton* ok_ = nullptr;
};

class CustomerDetailDialog : public QDialog {
    Q_OBJECT
public:
    CustomerDetailDialog(CustomersView& view, const Customer& customer, QWidget* parent);

private:
    QPointer<CustomersView> view_;
    std::int64_t id_ = 0;
};

class CustomerDeleteDialog : public QDialog {
    Q_OBJECT
public:
    CustomerDeleteDialog(CustomersView& view, std::int64_t id, std::string name, QWidget* parent);
    void confirm();

private:
    QPointer<CustomersView> view_;
    std::int64_t id_;
    std::string name_;
    bool confirmed_ = false;
};

}  // namespace zarem::ui::customers
