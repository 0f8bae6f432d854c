#pragma once
// The stock card or movement journal as a workbook ("TheKhoXuatNhapTon"):
// one row per inventory movement with its signed quantity and the stock
// after it, the unit cost and value for users allowed to see costs, a total
// row and three signatures.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "db/inventory_movements.h"
#include "models/company_settings.h"
#include "models/result.h"

namespace zarem::excel {

// The time column: "06/05/2024 07:08:09" from a stored time stamp, the date
// alone from a bare date. A zoned stamp ("...Z", "+07:00") is shown in local
// time, like the stamps this program writes itself.
std::string stock_ledger_time_text(std::string_view created_at);

// `with_costs`: the unit cost and value columns (not for Sales).
// `scope`: what was selected, shown after "Phạm vi".
Status export_stock_ledger_xlsx(const CompanySettings& settings, std::span<const db::InventoryMovement> movements,
                                bool with_costs, std::string_view scope, const std::filesystem::path& path);

}  // namespace zarem::excel
