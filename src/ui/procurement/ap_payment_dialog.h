#pragma once
// The vendor-invoice and AP payment dialog of one purchase order ("HĐ đầu
// vào & Thanh toán NCC (AP)"): the supplier's invoice number and the AP due
// date, one payment instalment with the payee's VietQR code, the three-way
// figures and the payment history with its vouchers. A save keeps the
// dialog open, so the new voucher can be printed at once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QPointer>

#include "ui/procurement/logic/receipt_ap_rules.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui::procurement {

class ProcurementView;

struct ApDialogState {
    std::string method = "bank_transfer";
    std::vector<PaymentRecord> payments;
    std::optional<std::string> error;
    std::optional<std::string> notice;
    b2b::PoApFigures figures;
    std::int64_t qr_amount = 0;  // 0: a static code
    std::optional<QImage> qr_image;
    bool history_loading = true;
    bool saving = false;
    bool exporting = false;
};

class ApPaymentDialog : public QDialog {
    Q_OBJECT
public:
    ApPaymentDialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po, QWidget* parent);
    const ApDialogState& state() const { return state_; }

    // "Lưu HĐ đầu vào & Ghi nhận AP": the checks in order, then one save.
    void submit_ap_invoice_payment();
    void finish_ap_invoice_payment_save(const Result<ApInvoicePaymentOutcome>& result);
    // A history row's "In Phiếu chi (PDF)" / "Excel".
    void start_ap_payment_voucher_export(const PaymentRecord& payment, bool pdf);
    // How many QR images were built since opening (tests).
    int qr_builds() const { return qr_builds_; }

private:
    void store_ap_payment_history(std::vector<PaymentRecord> payments);
    void refresh_ap_payment_qr();
    void rebuild_qr(std::int64_t amount);
    void finish_ap_voucher_export();
    void schedule_refresh();
    void refresh();
    QWidget* render_payee_panel(QWidget* parent) const;
    QWidget* render_three_way_summary(QWidget* parent) const;
    QWidget* render_history(QWidget* parent);

    QPointer<ProcurementView> view_;
    std::int64_t po_id_ = 0;
    std::optional<std::int64_t> po_cloud_id_;
    std::string po_code_;
    std::string supplier_name_;
    std::optional<Supplier> supplier_;
    std::string bank_bin_, bank_account_no_, bank_account_holder_;
    std::string qr_content_;
    bool has_invoice_info_ = false;
    // The supplier's ledger as the view read it, and the order's paid amount
    // then: what the dialog states as owed is the ledger's.
    std::optional<b2b::SupplierApSummary> ledger_;
    std::int64_t paid_then_ = 0;
    ApDialogState state_;
    int qr_builds_ = 0;
    bool refresh_pending_ = false;

    QLineEdit *invoice_no_ = nullptr, *due_date_ = nullptr, *amount_ = nullptr, *payment_date_ = nullptr,
              *bank_ref_ = nullptr, *note_ = nullptr;
    QVBoxLayout* top_ = nullptr;
    QLabel* error_ = nullptr;  // keeps its room: a refusal moves no field
    QVBoxLayout* history_ = nullptr;
    QPushButton *fill_ = nullptr, *bank_ = nullptr, *cash_ = nullptr, *ok_ = nullptr, *close_ = nullptr;
};

// Opens the dialog (nothing without the AP right or for a cancelled order).
// Deletes itself when closed.
ApPaymentDialog* open_ap_invoice_payment_dialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po);

}  // namespace zarem::ui::procurement
