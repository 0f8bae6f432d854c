#pragma once
// Warehouse-view loaders that read nothing, for benchmarks that hand the view
// their own data and time only what it does with it.
#include "ui/inventory/inventory_view.h"

namespace zarem::bench {

inline ui::inventory::InventoryLoaders inventory_loaders_that_read_nothing() {
    using namespace zarem::ui::inventory;
    InventoryLoaders none;
    none.full = [](const db::SharedDatabase&, const InventoryLoadRequest&) -> Result<InventoryViewData> {
        return InventoryViewData{};
    };
    none.stock = [](const db::SharedDatabase&, StockPillFilter, std::string) -> Result<StockListData> {
        return StockListData{};
    };
    none.ledger = [](const db::SharedDatabase&, const InventoryLoaders::LedgerArgs&) -> Result<LedgerData> {
        return LedgerData{};
    };
    return none;
}

}  // namespace zarem::bench
