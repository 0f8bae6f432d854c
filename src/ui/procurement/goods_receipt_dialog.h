#pragma once
// The goods-receipt dialog ("Nhập kho theo PO (GRN)"): per open line of one
// purchase order the accepted and refused quantities and the actual cost,
// for the delivery a landed cost, a batch code and a note; one receipt
// written in the procurement action frame.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "db/b2b_ops/goods_receipts.h"
#include "ui/procurement/logic/receipt_ap_rules.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui::procurement {

class ProcurementView;

struct GrnDialogState {
    std::optional<std::string> error;
    bool saving = false;
};

class GoodsReceiptDialog : public QDialog {
    Q_OBJECT
public:
    GoodsReceiptDialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po, QWidget* parent);
    const GrnDialogState& state() const { return state_; }
    const std::vector<GrnLineRow>& lines() const { return lines_; }
    // The key every submit of this opening carries, so that the same
    // receipt is never written twice.
    const std::string& event_key() const { return event_key_; }

    void fill_grn_received_with_open_qty();
    void zero_grn_quantities();
    // "Xác nhận nhập kho & Giữ chỗ": the checks, then one background receipt.
    void submit_goods_receipt();
    void finish_goods_receipt(const Result<b2b::GoodsReceiptOutcome>& result);

private:
    void clear_grn_dialog_error();
    void schedule_refresh();
    void refresh();

    QPointer<ProcurementView> view_;
    std::int64_t po_id_ = 0;
    std::string po_code_;
    std::string supplier_name_;
    // The input a refusal of the lines is about.
    QLineEdit* grn_field_at_fault(const std::string& message) const;
    std::vector<GrnLineRow> lines_;
    std::string event_key_;
    GrnDialogState state_;
    bool refresh_pending_ = false;
    struct RowInputs {
        QLineEdit* received = nullptr;
        QLineEdit* rejected = nullptr;
        QLineEdit* unit_cost = nullptr;
    };
    std::vector<RowInputs> rows_;
    QLineEdit* landed_ = nullptr;
    QLineEdit* batch_ = nullptr;
    QLineEdit* note_ = nullptr;
    QVBoxLayout* notices_ = nullptr;
    QLabel* error_box_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Opens the dialog for the order, or explains why not: nothing without the
// right or for a cancelled or received order, a warning for a draft, a
// notice when nothing is left to receive. Deletes itself when closed.
GoodsReceiptDialog* open_goods_receipt_dialog(ProcurementView& view, const b2b::PurchaseOrderBundle& po);

}  // namespace zarem::ui::procurement
