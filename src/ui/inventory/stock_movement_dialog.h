#pragma once
// The manual receipt, issue or stocktake of one item: its figures, the
// quantity checked as it is typed (with the change and the stock after), an
// optional unit cost for a receipt, reference and note, and the confirmation
// that hands the movement to the recorder on the pool. The dialog closes
// itself only after a recorded movement; a failure keeps the input.
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "db/connection.h"
#include "models/codes.h"
#include "models/records.h"
#include "models/result.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zarem::ui::inventory {

class InventoryView;

struct StockMovementRequest {
    std::string reference;
    std::string note;
    std::string sku;
    db::SharedDatabase database;
    std::int64_t item_id = 0;
    double quantity = 0.0;
    std::int64_t unit_cost = 0;   // 0: none entered
    std::int64_t shown_cost = 0;  // the item's cost when the dialog opened
    bool cost_entered = false;    // the unit cost field was offered
    MovementKind kind = MovementKind::In;
    UserRole role = UserRole::Sales;  // who acts; the recorder checks the right itself
};

struct RecordedStockMovement {
    double stock_after = 0.0;
    std::uint8_t sync_status = 0;  // 0 local only, 1 pushed to the cloud, 2 waiting for the sync
};

using StockMovementRecorder = std::function<Result<RecordedStockMovement>(const StockMovementRequest&)>;

// "Đã nhập kho "Van": tồn mới 12 Cái · Đã đồng bộ Cloud."
std::string stock_movement_success_text(MovementKind kind, std::string_view item_name, double stock_after,
                                        std::string_view unit, std::uint8_t sync_status);

struct MovementDialogState {
    std::optional<std::string> error_message;
    bool submitting = false;
};

class StockMovementDialog : public QDialog {
    Q_OBJECT
public:
    StockMovementDialog(InventoryView& view, const CatalogItem& item, MovementKind kind, StockMovementRecorder recorder,
                        QWidget* parent);
    const MovementDialogState& state() const { return state_; }
    void confirm_stock_movement();
    void render();

private:
    QPointer<InventoryView> view_;
    CatalogItem item_;
    MovementKind kind_;
    std::string unit_;
    bool show_cost_ = false;
    StockMovementRecorder recorder_;
    MovementDialogState state_;
    QLineEdit* quantity_ = nullptr;
    QLineEdit* cost_ = nullptr;
    QLineEdit* reference_ = nullptr;
    QLineEdit* note_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* delta_ = nullptr;
    QLabel* after_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Nothing without the stock-movement right.
StockMovementDialog* open_stock_movement_dialog(InventoryView& view, const CatalogItem& item, MovementKind kind,
                                                StockMovementRecorder recorder);

}  // namespace zarem::ui::inventory
