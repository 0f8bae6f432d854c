#pragma once
// The lines of an imported bill of materials entering the quotation open in
// the builder: a row of an item already quoted (same catalog item, else the
// same SKU ignoring ASCII case) adds its quantity to that line; any other
// row becomes a new line, from the catalog item when it matched one. The
// lines that then need purchasing's help are chosen for sourcing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/quote_records.h"
#include "models/records.h"
#include "ui/quote_builder/helpers.h"
#include "utils/bom_importer.h"

namespace zarem::ui::quote_builder {

class QuotesView;

using BomCatalogMap = std::unordered_map<std::int64_t, CatalogItem>;

struct BomAddSummary {
    std::size_t matched = 0;  // new lines from a catalog item
    std::size_t merged = 0;   // rows added to a line already there
    std::size_t added_new = 0;  // new lines without a catalog item
    // SKUs whose price a merge changed, in the order found, each once (ASCII case ignored).
    std::vector<std::string> conflicts;
    // Builder line positions to send for sourcing, in the order found, each once.
    std::vector<std::size_t> chosen;
    bool operator==(const BomAddSummary&) const = default;
};

// The merge on a line list. `stock` gets the free stock of every catalog
// item a new line comes from; a role that does not see costs gives new
// lines a cost of 0. Lines are renumbered.
BomAddSummary merge_bom_lines_into(std::vector<QuoteItem>& lines, AvailableStockMap& stock,
                                   const std::vector<BomLine>& bom, const BomCatalogMap& catalog, bool sees_cost,
                                   std::int32_t vat_percent);

// "Đã nhập BOM: 2 mã khớp kho, 1 dòng cộng dồn SL, 0 mã ngoài kho." with the
// refused rows and the price conflicts after it; `warning` when either is there.
std::string bom_import_summary_text(const BomAddSummary& summary, std::size_t refused_rows, bool& warning);

// The merge on the builder, only while the view's epoch is `epoch` and the
// quotation may be edited (none otherwise): the lines, the last page, the
// inputs rebuilt, unsaved changes, the pictures of new lines.
std::optional<BomAddSummary> add_bom_lines_to_builder(QuotesView& view, const std::vector<BomLine>& bom,
                                                      const BomCatalogMap& catalog, std::uint64_t epoch);

}  // namespace zarem::ui::quote_builder
