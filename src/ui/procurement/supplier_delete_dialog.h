#pragma once
// Deleting a supplier: the confirmation checks what still refers to the
// supplier before it can be confirmed; the deletion counts again itself.
#include <cstdint>
#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>

#include "db/b2b_ops/po_confirmation.h"

class QPushButton;
class QVBoxLayout;

namespace zarem::ui::procurement {

class ProcurementView;

struct SupplierDeleteDialogState {
    std::optional<b2b::SupplierReferenceCounts> reference_counts;
    std::optional<std::string> error;
    bool checking = true;
};

// The dialog's refusal: "Không thể xóa nhà cung cấp vì còn chứng từ tham
// chiếu: …." naming each count above 0; none when nothing refers to it.
std::optional<std::string> supplier_reference_block_text(const b2b::SupplierReferenceCounts& counts);

class SupplierDeleteDialog : public QDialog {
    Q_OBJECT
public:
    SupplierDeleteDialog(ProcurementView& view, std::string name, std::int64_t id, bool online, QWidget* parent);
    const SupplierDeleteDialogState& state() const { return state_; }
    bool blocked() const;
    void finish_supplier_reference_check(Result<b2b::SupplierReferenceCounts> result);
    // "Xóa NCC": when not blocked, starts the deletion and closes.
    void confirm_supplier_delete();

private:
    void refresh();

    QPointer<ProcurementView> view_;
    std::string name_;
    std::int64_t id_;
    bool online_;
    SupplierDeleteDialogState state_;
    QVBoxLayout* body_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Opens the confirmation (nothing without the right to delete suppliers),
// noting the storage mode now, and starts the reference check.
SupplierDeleteDialog* open_supplier_delete_dialog(ProcurementView& view, const std::string& name, std::int64_t id);

// Runs the deletion in the action frame; the outcome is a toast and, on
// success, a reload.
void start_delete_supplier(ProcurementView& view, std::int64_t id, const std::string& name);

}  // namespace zarem::ui::procurement
