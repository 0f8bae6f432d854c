#pragma once
// The payables ledger of one supplier: the summary the view held when it
// opened, the bank account to pay, and the supplier's purchase orders and AP
// vouchers loaded once in the background. Read-only.
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "db/b2b_ops/payable_summaries.h"
#include "db/b2b_ops/supplier_ap_ledger.h"
#include "models/records.h"

class QVBoxLayout;

namespace zarem::ui::procurement {

class ProcurementView;

struct SupplierApLedgerDialogState {
    std::vector<b2b::PurchaseOrderBundle> purchase_orders;
    std::vector<PaymentRecord> payments;
    std::optional<std::string> error;
    bool loading = true;
};

class SupplierApLedgerDialog : public QDialog {
    Q_OBJECT
public:
    // `today` is "YYYY-MM-DD", the day the overdue marks are judged on.
    SupplierApLedgerDialog(Supplier supplier, b2b::SupplierApSummary summary, std::string today, QWidget* parent);
    const SupplierApLedgerDialogState& state() const { return state_; }
    const b2b::SupplierApSummary& summary() const { return summary_; }
    void finish_supplier_ap_ledger_load(Result<b2b::SupplierApLedger> result);

private:
    void render_lists();

    Supplier supplier_;
    b2b::SupplierApSummary summary_;
    std::string today_;
    SupplierApLedgerDialogState state_;
    QVBoxLayout* lists_ = nullptr;
    QVBoxLayout* error_slot_ = nullptr;
};

// Opens the ledger on the view's window (nothing without procurement
// access) with the view's summary of the supplier, or zeros, and starts the
// load; the dialog deletes itself when closed.
SupplierApLedgerDialog* open_supplier_ap_ledger_dialog(ProcurementView& view, const Supplier& supplier);

}  // namespace zarem::ui::procurement
