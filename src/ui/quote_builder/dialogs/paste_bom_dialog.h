#pragma once
// "Nhập / Dán BOM thông minh": a customer's bill of materials, pasted as a
// table or read from a workbook, previewed against the catalog with the role
// of each column correctable, then merged into the quotation open in the
// builder. Lines that need purchasing's help can be sent for sourcing in the
// same step, which saves the quotation first.
#include <cstddef>
#include <string>
#include <vector>

#include "db/connection.h"
#include "models/codes.h"
#include "utils/bom_importer.h"

class QWidget;

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kPasteBomDialogId = "paste-bom-dialog";
inline constexpr std::size_t kBomPreviewRows = 12;

// "Bỏ qua 7 dòng lỗi (dòng 2, 3, 4, 5, 6, 7, ...) — VD dòng 2: …"; empty
// without refused rows.
std::string bom_refused_rows_text(const std::vector<BomRowError>& errors);
// The label of a column's role button: "A: Mã SKU / Model" style texts with
// the heading cut to 16 characters, or "Cột A: …" without a heading.
std::string bom_column_button_label(std::size_t column, const std::string& header, BomColumnRole role);

inline constexpr const char* kBomTemplateFileName = "zarem_mau_nhap_bom.xlsx";

// "File mẫu (.xlsx)": asks where to save the template (".xlsx" added when the
// name has no extension), writes it in the background with the stored
// company header (the default one when it cannot be read) and tells the
// outcome on `window`.
void save_bom_template_xlsx(QWidget* window, const db::SharedDatabase& shared);

// The builder's "paste-bom-btn": opens nothing when the quotation may not be edited.
void open_paste_bom_dialog(QuotesView& view);

}  // namespace zarem::ui::quote_builder
