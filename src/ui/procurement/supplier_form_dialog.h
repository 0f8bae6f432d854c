#pragma once
// The supplier form: add a supplier or edit every field of one, with an
// advisory duplicate warning on the tax code and phone, saved in the
// procurement action frame.
#include <cstdint>
#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>

#include "models/records.h"
#include "models/result.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui::procurement {

class ProcurementView;

struct SupplierDialogState {
    std::optional<std::string> error;
    std::optional<std::string> duplicate_warning;
    std::uint64_t check_generation = 0;
    int default_vat_percent = 10;
    bool saving = false;
};

class SupplierFormDialog : public QDialog {
    Q_OBJECT
public:
    SupplierFormDialog(ProcurementView& view, Supplier supplier, QWidget* parent);
    const SupplierDialogState& state() const { return state_; }
    // "Lưu Nhà cung cấp": checks the names, then starts one save.
    void submit_supplier_form();
    // The save's outcome on the UI thread.
    void finish_supplier_save(bool created, const std::string& name, const Result<std::int64_t>& result);

private:
    void run_duplicate_check();
    void schedule_refresh();
    void refresh();

    QPointer<ProcurementView> view_;
    Supplier supplier_;
    SupplierDialogState state_;
    bool refresh_pending_ = false;
    QLineEdit *contact_ = nullptr, *company_ = nullptr, *tax_ = nullptr, *phone_ = nullptr, *email_ = nullptr,
              *terms_ = nullptr, *address_ = nullptr, *bin_ = nullptr, *account_ = nullptr, *holder_ = nullptr,
              *brands_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QVBoxLayout* notices_ = nullptr;
    QLabel* error_box_ = nullptr;
    QLabel* duplicate_box_ = nullptr;
    QVBoxLayout* vat_slot_ = nullptr;
    QVBoxLayout* bank_slot_ = nullptr;
    QLabel* recognised_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Opens the form on the view's window for `supplier` (a new one when none);
// nothing without the right to edit suppliers. Deletes itself when closed.
SupplierFormDialog* open_supplier_form_dialog(ProcurementView& view, const std::optional<Supplier>& supplier);

}  // namespace zarem::ui::procurement
