#pragma once
// The finance fields of one supplier ("Sửa TK / Điều khoản TT"): payment
// terms, the default input VAT and the VietQR bank account, saved in the
// procurement action frame and, Online, sent to the cloud at once.
#include <cstdint>
#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>

#include "cloud/rpc_hooks.h"
#include "db/b2b_ops/supplier_finance.h"
#include "models/records.h"
#include "ui/procurement/logic/procurement_helpers.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui::procurement {

class ProcurementView;

struct SupplierFinanceDialogState {
    std::optional<std::string> error;
    int default_vat_percent = 10;
    bool saving = false;
};

struct SupplierFinanceResult {
    bool cloud_synced = false;
    std::optional<std::string> cloud_error;
};

// The database action "cập nhật tài chính & VietQR NCC": the local update,
// then the remote procedure when a push is allowed (its failure only a
// warning). The frame requests the sync.
Result<SupplierFinanceResult> update_supplier_finance_action(const db::SharedDatabase& shared,
                                                             const ProcurementActionContext& ctx,
                                                             const b2b::SupplierFinanceUpdate& update,
                                                             std::optional<std::int64_t> cloud_id,
                                                             const cloud::CloudRpcCalls& calls);
// The completion's message.
std::string supplier_finance_saved_text(const std::string& display_name, const SupplierFinanceResult& result);

class SupplierFinanceDialog : public QDialog {
    Q_OBJECT
public:
    SupplierFinanceDialog(ProcurementView& view, Supplier supplier, QWidget* parent);
    const SupplierFinanceDialogState& state() const { return state_; }
    void submit_supplier_finance_form();
    void finish_supplier_finance_save(const Result<SupplierFinanceResult>& result);

private:
    void schedule_refresh();
    void refresh();

    QPointer<ProcurementView> view_;
    Supplier supplier_;
    std::string display_name_;
    SupplierFinanceDialogState state_;
    bool refresh_pending_ = false;
    QLineEdit *terms_ = nullptr, *bin_ = nullptr, *account_ = nullptr, *holder_ = nullptr;
    QLabel* error_box_ = nullptr;
    QVBoxLayout* vat_slot_ = nullptr;
    QVBoxLayout* bank_slot_ = nullptr;
    QLabel* recognised_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Opens the dialog on the view's window; nothing without the right to edit
// supplier finance. Deletes itself when closed.
SupplierFinanceDialog* open_supplier_finance_dialog(ProcurementView& view, const Supplier& supplier);

}  // namespace zarem::ui::procurement
