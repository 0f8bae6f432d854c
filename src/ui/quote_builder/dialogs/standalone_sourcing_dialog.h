#pragma once
// "Hỏi giá sản phẩm mới (BOM nhiều dòng)": products that are not in the
// catalog yet, typed row by row, pasted from a spreadsheet, a document or a
// chat, or read from a workbook, and sent to purchasing as sourcing requests
// that belong to no quotation. The rows of one submission are stored
// together or not at all, so a retry after a failure never files a product
// twice.
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/sourcing_requests.h"
#include "models/result.h"
#include "utils/bom_importer.h"

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kStandaloneSourcingDialogId = "standalone-sr-dialog";
inline constexpr const char* kStandaloneSourcingDefaultUnit = "Cái";

// One product row as the dialog holds its five inputs.
struct StandaloneSourcingRow {
    std::string sku;
    std::string name;
    std::string unit = kStandaloneSourcingDefaultUnit;
    std::string qty = "1";
    std::string spec;

    bool operator==(const StandaloneSourcingRow&) const = default;
};

// The rows an imported (pasted or read) bill of materials gives: SKU, name,
// unit, the quantity as shown and the note as the product details.
std::vector<StandaloneSourcingRow> sourcing_rows_from_bom_lines(const std::vector<BomLine>& lines);

// The imported rows replace a lone row whose SKU and name are both blank;
// otherwise they follow the existing rows.
std::vector<StandaloneSourcingRow> merge_imported_sourcing_rows(std::vector<StandaloneSourcingRow> rows,
                                                                std::vector<StandaloneSourcingRow> imported);

// The lines of a table matched against no catalog (the requests are for new
// products): its header and column roles detected, then parsed.
std::vector<BomLine> bom_lines_without_catalog(const std::vector<std::vector<std::string>>& rows);

// The note purchasing reads for one row: "{spec} | {batch note}", or
// whichever of the two is given.
std::string standalone_sourcing_note(std::string_view spec, std::string_view batch_note);

// The checks of a submission in the dialog's order (the needed-by date, then
// each row's name and quantity, naming the row from 1), and the lines to
// store. A blank unit is left blank: the store takes the catalog item's
// unit for a matched product, else "Cái".
struct StandaloneSourcingSubmission {
    std::string needed_by_text;
    std::string batch_note;
    std::string requester_name;
    std::string requester_id;
};
Result<std::vector<b2b::StandaloneSourcingLine>> standalone_sourcing_lines(
    const std::vector<StandaloneSourcingRow>& rows, const StandaloneSourcingSubmission& submission);

// The sourcing tab's "Hỏi giá sản phẩm mới": a role that may not ask for
// sourcing gets a warning instead of the dialog.
void open_standalone_sourcing_dialog(QuotesView& view);

}  // namespace zarem::ui::quote_builder
