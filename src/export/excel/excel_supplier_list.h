#pragma once
// The supplier list in its one workbook layout (sheet "NhaCungCap", thirteen
// columns): the export of the list and the import template, both read back
// unchanged by the supplier import. Tax codes, phones and account numbers
// are text cells so their leading zeros survive.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "export/excel/excel_table_export.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::excel {

inline constexpr const char* kSupplierSheetName = "NhaCungCap";
inline constexpr const char* kSupplierListFileName = "danh_sach_nha_cung_cap.xlsx";
inline constexpr const char* kSupplierTemplateFileName = "zarem_mau_nha_cung_cap.xlsx";

struct SupplierSheetTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<ExportColumnKind> kinds;
};

// One row per supplier in the order given; texts as stored, the default VAT
// clamped to 0..100.
SupplierSheetTable supplier_sheet_table(const std::vector<Supplier>& suppliers);
// The template's three example distributors (invented names and numbers).
std::vector<Supplier> supplier_template_samples();

// Written beside the target and renamed into place when complete.
Status write_supplier_list_xlsx(const std::vector<Supplier>& suppliers, const std::filesystem::path& output);
// The number of sample rows written.
Result<std::size_t> write_supplier_template_xlsx(const std::filesystem::path& output);

}  // namespace zarem::excel
