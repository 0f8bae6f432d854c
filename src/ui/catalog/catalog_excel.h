#pragma once
// The catalog's Excel files as tables (headers, cell texts, column kinds):
// the export of every item, the import template with its sample rows, and
// the notice an import ends with. No widget here, so the export can be
// measured on its own.
#include <string>
#include <vector>

#include "db/imports/catalog_import.h"
#include "export/excel/excel_table_export.h"
#include "models/records.h"

namespace zarem::ui::catalog {

inline constexpr const char* kCatalogExportSheet = "DanhMucVatTu";
inline constexpr const char* kCatalogTemplateSheet = "MauDanhMucVatTu";
inline constexpr const char* kCatalogTemplateFileName = "zarem_mau_danh_muc_vat_tu.xlsx";

struct CatalogExcelTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<excel::ExportColumnKind> kinds;
};

// One row per item in list order; every cost "0" without `show_cost`.
CatalogExcelTable catalog_export_table(const std::vector<CatalogItem>& items, bool show_cost);
// The header and the three sample rows.
CatalogExcelTable catalog_template_table();
// "0" within 1e-9 of zero, else the shortest decimal form ("2.5").
std::string catalog_quantity_cell(double value);

// How an import ends for the user.
struct CatalogImportNotice {
    enum class Kind : std::uint8_t { Info, Success };
    Kind kind = Kind::Info;
    std::string text;
    bool reload = false;
};
CatalogImportNotice catalog_import_notice(const imports::CatalogImportCounts& counts);

}  // namespace zarem::ui::catalog
