#pragma once
// The movement-journal workbook of the warehouse view, shared by the stock
// card and the ledger tab: the save dialog on the UI thread, the workbook
// written on the pool, and the outcome handed back to the owner. The rows
// are handed over already described for the role, so a Sales workbook holds
// masked texts and, without the cost flag, no cost columns.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/inventory_movements.h"

namespace zarem::ui::inventory {

struct StockWorkbookRequest {
    std::vector<db::InventoryMovement> rows;
    bool with_costs = false;
    std::string title;         // the workbook's scope line
    std::string default_name;  // proposed in the save dialog
    QString dialog_title;
    QString success_text;  // "{}" takes the path
    QString failure_text;  // "{}" takes the error
    db::SharedDatabase database;
};

// `done` runs on the UI thread once: after a cancelled save dialog, or after
// the write (while `window` lives; a closed window drops the outcome).
void stock_workbook_export_task(QWidget* window, StockWorkbookRequest request, std::function<void()> done);

}  // namespace zarem::ui::inventory
