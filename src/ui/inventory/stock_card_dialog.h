#pragma once
// "Thẻ kho": one item's figures and status, the open orders holding it and
// its whole movement history (the newest 100 drawn), with jumps to the order,
// the ledger and the purchase orders and the workbook of the history. The
// card loads after it opens; its state is shared with the running load and
// export, so closing the card stops neither: only a closed window drops them.
#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/records.h"
#include "ui/inventory/inventory_loads.h"

class QPushButton;
class QVBoxLayout;

namespace zarem::ui::inventory {

class InventoryView;

inline constexpr std::size_t kStockCardHistoryRows = 100;

struct StockCardDialogState {
    std::vector<db::InventoryMovement> movements;
    std::vector<StockCardReservation> reservations;
    std::optional<std::string> error_message;
    bool loading = true;
    bool exporting = false;
};

// The snapshot taken when the card opens.
struct StockCardSnapshot {
    CatalogItem item;
    std::string unit;      // "Cái" when blank
    std::string card_key;  // trimmed SKU, else the item name
    std::string code;      // trimmed SKU, else "ITEM-{id}"
    double incoming = 0.0;
    bool with_costs = false;
    bool unmasked = false;
    bool ledger_jump = false;
    bool purchase_jump = false;
};
StockCardSnapshot stock_card_snapshot(const CatalogItem& item, UserRole role, const IncomingQtyMap& incoming);

class StockCardDialog : public QDialog {
    Q_OBJECT
public:
    StockCardDialog(InventoryView& view, StockCardSnapshot snapshot, QWidget* parent);
    const StockCardSnapshot& snapshot() const { return snapshot_; }
    const StockCardDialogState& state() const { return *state_; }
    // Shared with the running load and export, which outlive a closed card.
    std::shared_ptr<StockCardDialogState> shared_state() const { return state_; }
    void render();
    void export_stock_card_xlsx();

private:
    QPointer<InventoryView> view_;
    StockCardSnapshot snapshot_;
    std::shared_ptr<StockCardDialogState> state_;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    QPushButton* export_ = nullptr;
};

// Opens the card of `item` over the view's window and starts its load.
StockCardDialog* open_stock_card_dialog(InventoryView& view, const CatalogItem& item);

}  // namespace zarem::ui::inventory
