#pragma once
// The read-only supplier profile: every field, the outstanding AP, and the
// way on to the supplier's AP ledger.
#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>

#include "db/b2b_ops/payable_summaries.h"
#include "models/records.h"

namespace zarem::ui::procurement {

class ProcurementView;

// "Vietcombank (970436) — Ngân hàng ...", "BIN 123" for an unknown bank,
// "—" without one.
std::string supplier_bank_text(const Supplier& supplier);

class SupplierProfileDialog : public QDialog {
    Q_OBJECT
public:
    SupplierProfileDialog(ProcurementView& view, Supplier supplier, std::optional<b2b::SupplierApSummary> summary,
                          QWidget* parent);

private:
    QPointer<ProcurementView> view_;
    Supplier supplier_;
};

// Opens the profile on the view's window (nothing without procurement
// access); the dialog deletes itself when closed.
SupplierProfileDialog* open_supplier_profile_dialog(ProcurementView& view, const Supplier& supplier);

}  // namespace zarem::ui::procurement
