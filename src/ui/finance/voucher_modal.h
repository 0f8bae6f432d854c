#pragma once
// The receipt and payment voucher dialog: a customer receipt, a supplier
// payment, an operating expense or a customer refund, with the amount split
// over the partner's open orders automatically (oldest first) or by hand.
// The inputs live as long as the dialog; a redraw only moves them, so typing
// is never interrupted.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QPointer>

#include "db/b2b_ops/payments.h"
#include "models/codes.h"
#include "models/result.h"
#include "ui/finance/logic/voucher_logic.h"
#include "utils/bank_qr_image.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui::finance {

class FinanceView;

// The database action: the Online guard with its label, then the voucher as
// the acting role. Requests a sync when it succeeds.
Result<b2b::RecordedPaymentVoucher> record_payment_voucher_task(const db::SharedDatabase& shared, UserRole role,
                                                                const std::string& user_id,
                                                                const b2b::PaymentVoucherInput& request);

struct VoucherAllocationRow {
    OpenDocumentRow document;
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

    void render_voucher_modal();
    void confirm_voucher_modal();
    void refresh_supplier_payment_qr();

    // The click effects.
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

private:
    void finish(Result<b2b::RecordedPaymentVoucher> result);
    void set_rows(std::vector<OpenDocumentRow> documents);
    void update_live_parts();
    void rebuild_partner_list();
    void clear_error_and_redraw();
    const Supplier* chosen_supplier() const;
    QLineEdit* make_input(const char* id, const char* placeholder);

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
    QWidget* content_ = nullptr;
    // Parts of the current drawing that follow typing without a redraw.
    QPointer<QWidget> partner_holder_;
    QPointer<QLabel> status_text_;
    QPointer<QLabel> advance_note_;
    QPointer<QLabel> qr_label_;
    QPointer<QPushButton> fill_total_;
    std::uint64_t qr_encodes_ = 0;
};

// Opens the dialog on the view's window; nothing without the right to record.
VoucherModal* open_multi_alloc_voucher_modal(FinanceView& view, const std::string& direction,
                                             std::optional<std::int64_t> partner_id);

}  // namespace zarem::ui::finance
