#pragma once
// The receipt and payment voucher dialog: a customer receipt, a supplier
// payment, an operating expense or a customer refund, with the amount split
// over the partner's open orders automatically (oldest first) or by hand.
// Every widget is built once, when the dialog opens; a redraw only shows,
// hides, enables and names them from the state, so nothing the user is
// typing in or pressing is ever moved or deleted under them. Only the
// partner list is rebuilt, when its search changes, and its old rows are
// deleted once control is back in the event loop.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QPointer>

#include "db/b2b_ops/payments.h"
#include "models/codes.h"
#include "models/result.h"
#include "ui/finance/logic/voucher_logic.h"
#include "utils/bank_qr_image.h"

class QAbstractButton;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zarem::ui::finance {

class FinanceView;

// Added to the save's toast when the voucher's number is still this
// installation's (Online, not yet on the cloud).
inline constexpr std::string_view kProvisionalVoucherNumberText =
    "Số chứng từ là số tạm trên máy này; Cloud cấp số chính thức khi đồng bộ.";

// The database action: the Online guard with its label, then the voucher as
// the acting role. Requests a sync when it succeeds.
Result<b2b::RecordedPaymentVoucher> record_payment_voucher_task(const db::SharedDatabase& shared, UserRole role,
                                                                const std::string& user_id,
                                                                const b2b::PaymentVoucherInput& request);

struct VoucherAllocationRow {
    OpenDocumentRow document;
    // The input of the row's line; the lines are kept and reused by the next
    // partner's rows, so this stays valid as long as the dialog.
    QLineEdit* amount_input = nullptr;
};

struct MultiAllocVoucherModalState {
    std::optional<std::int64_t> partner;
    std::string partner_name;
    std::string method = "bank_transfer";
    std::vector<VoucherAllocationRow> rows;
    std::string qr_key;
    std::optional<std::string> error;
    std::string direction = "ar";
    std::optional<QImage> qr_image;
    bool auto_fifo = true;
    bool busy = false;
};

class VoucherModal : public QDialog {
    Q_OBJECT
public:
    VoucherModal(FinanceView& view, const std::string& direction, std::optional<std::int64_t> partner_id,
                 QWidget* parent);

    // Brings every widget in line with the state: texts, shown or hidden,
    // enabled, highlighted. Creates and deletes nothing but the partner list
    // when its search or kind changed.
    void render_voucher_modal();
    void confirm_voucher_modal();
    void refresh_supplier_payment_qr();

    // The click effects; each leaves the widgets in line with the state.
    void choose_direction(const std::string& code);
    void choose_customer(const Customer& customer);
    void choose_supplier(const Supplier& supplier);
    void choose_method(const std::string& code);
    void set_auto_fifo(bool on);
    void fill_row(std::size_t index);
    void fill_open_total_clicked();

    const MultiAllocVoucherModalState& state() const { return state_; }
    VoucherEntries entries() const;
    QLineEdit* amount_input() const { return amount_; }
    QLineEdit* date_input() const { return date_; }
    QLineEdit* search_input() const { return search_; }
    QLineEdit* category_input() const { return category_; }
    QLineEdit* payee_input() const { return payee_; }
    QLineEdit* bank_ref_input() const { return bank_ref_; }
    QLineEdit* note_input() const { return note_; }
    std::uint64_t qr_encode_count() const { return qr_encodes_; }

    // Replaceable in tests: the recording and the QR encoder.
    std::function<Result<b2b::RecordedPaymentVoucher>(const b2b::PaymentVoucherInput&)> action;
    std::function<Result<QrMatrix>(std::string_view)> qr_encoder = encode_qr_code_matrix;

protected:
    // Tab keeps the order the form has always had: its buttons top to bottom,
    // then its text fields, then confirm and cancel.
    bool focusNextPrevChild(bool next) override;

private:
    // One line of the allocation list, reused for whichever partner's rows.
    struct RowLine {
        QWidget* line = nullptr;
        QLabel* code = nullptr;
        QLabel* detail = nullptr;
        QLineEdit* amount = nullptr;
        QPushButton* fill = nullptr;
    };
    struct PartnerButton {
        std::int64_t id = 0;
        QPointer<QPushButton> button;
    };

    void build_form();
    void build_partner_section(QWidget* form, QVBoxLayout* col);
    QWidget* build_expense_section(QWidget* form);
    QWidget* build_money_row(QWidget* form);
    QWidget* build_supplier_panel(QWidget* form);
    void build_allocation_section(QWidget* form, QVBoxLayout* col);
    RowLine& row_line(std::size_t index);
    void finish(Result<b2b::RecordedPaymentVoucher> result);
    void set_rows(std::vector<OpenDocumentRow> documents);
    void update_live_parts();
    void sync_header();
    void sync_partner_list();
    void rebuild_partner_list();
    void fit_width_to_partner_names();
    int advance_band_height(int width) const;
    void sync_supplier_panel();
    void sync_allocation();
    void fit_body();
    void clear_error_and_redraw();
    void pick_partner(std::int64_t id, bool supplier);
    const Supplier* chosen_supplier() const;
    QLineEdit* make_input(const char* id, const char* placeholder);
    std::vector<QWidget*> tab_chain() const;
    QWidget* field_of(VoucherField field) const;

    QPointer<FinanceView> view_;
    MultiAllocVoucherModalState state_;
    std::vector<Customer> customers_;
    std::vector<Supplier> suppliers_;
    std::vector<PreparedSearchRow> customer_search_;
    std::vector<PreparedSearchRow> supplier_search_;
    QLineEdit* search_ = nullptr;
    QLineEdit* payee_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* date_ = nullptr;
    QLineEdit* bank_ref_ = nullptr;
    QLineEdit* category_ = nullptr;
    QLineEdit* note_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    // The parts of the form, built once.
    QWidget* header_ = nullptr;
    QWidget* form_ = nullptr;
    QScrollArea* body_scroll_ = nullptr;
    std::vector<QPushButton*> direction_pills_;
    QLabel* error_ = nullptr;
    QWidget* partner_holder_ = nullptr;
    QPointer<QScrollArea> partner_list_;
    std::vector<PartnerButton> partner_buttons_;
    std::optional<std::pair<bool, std::string>> partner_list_key_;  // supplier list?, query
    QLabel* refund_line_ = nullptr;
    QWidget* category_field_ = nullptr;
    QWidget* payee_field_ = nullptr;
    std::vector<QPushButton*> category_chips_;
    QWidget* amount_preview_ = nullptr;
    QPushButton* fill_total_ = nullptr;
    std::vector<QPushButton*> date_chips_;
    std::vector<QPushButton*> method_chips_;
    QFrame* supplier_panel_ = nullptr;
    QLabel* qr_label_ = nullptr;
    QLabel* supplier_bank_ = nullptr;
    QLabel* supplier_account_ = nullptr;
    QLabel* supplier_holder_ = nullptr;
    QLabel* allocation_heading_ = nullptr;
    QCheckBox* fifo_ = nullptr;
    QLabel* fifo_note_ = nullptr;
    QLabel* no_open_docs_ = nullptr;
    QLabel* status_text_ = nullptr;
    QScrollArea* rows_scroll_ = nullptr;
    QVBoxLayout* rows_layout_ = nullptr;
    std::vector<RowLine> row_lines_;
    QLabel* advance_note_ = nullptr;
    QStackedWidget* who_room_ = nullptr;
    QPushButton* ok_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    std::string shown_qr_key_;
    std::uint64_t qr_encodes_ = 0;
};

// Opens the dialog on the view's window; nothing without the right to record.
VoucherModal* open_multi_alloc_voucher_modal(FinanceView& view, const std::string& direction,
                                             std::optional<std::int64_t> partner_id);

}  // namespace zarem::ui::finance
