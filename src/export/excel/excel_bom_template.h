#pragma once
// The company's own form for a bill of materials ("MauNhapBOM"): the
// company header, a title, the column headers on row 9, three example rows
// (a stocked item, a new item without SKU, a custom-built item) and the
// instructions on row 14. The import dialogs read it back like any
// customer workbook.
#include <filesystem>
#include <string_view>

#include "models/company_settings.h"
#include "models/result.h"

namespace zarem::excel {

inline constexpr const char* kBomTemplateSheetName = "MauNhapBOM";

// `today` is YYYY-MM-DD; the file is renamed into place only when whole.
Status write_bom_template_workbook(const std::filesystem::path& path, const CompanySettings& settings,
                                   std::string_view today);

}  // namespace zarem::excel
