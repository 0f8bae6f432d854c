#pragma once
// The warehouse's manual stock writes as background jobs: a manual movement
// (the recorder the movement dialog calls) and a counted stocktake applied.
// Each runs the database action frame (Online guard, the Actor from the
// session, the lock, one BEGIN IMMEDIATE transaction) around the operation,
// which checks the role itself. The movement's cloud push comes after the
// commit, outside the lock, and the sync is asked for after it.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "db/b2b_ops/stock_movements.h"
#include "db/connection.h"
#include "db/imports/stocktake_import.h"
#include "models/codes.h"
#include "models/records.h"
#include "models/result.h"
#include "ui/inventory/stock_movement_dialog.h"

namespace zarem::ui::inventory {

// The `StockMovementRecorder` of the program.
Result<RecordedStockMovement> record_stock_movement(const StockMovementRequest& request);

// The rows the preview accepted; nothing is locked for an empty list.
Result<b2b::StocktakeApplyOutcome> apply_stocktake_adjustments(const db::SharedDatabase& shared, UserRole role,
                                                               const std::vector<imports::StocktakeEntry>& rows,
                                                               std::string_view file_name = {});

// The template's book-stock cell: "0", a whole number, else the shortest decimal.
std::string stocktake_book_stock_text(double stock);
// The template's rows (seven cells each); three sample rows for an empty catalog.
std::vector<std::vector<std::string>> stocktake_template_rows(const std::vector<CatalogItem>& items);
// Writes the template to `path`; returns the number of rows.
Result<std::size_t> write_stocktake_template(const std::filesystem::path& path, const std::vector<CatalogItem>& items);

}  // namespace zarem::ui::inventory
