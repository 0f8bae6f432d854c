#pragma once
// The pairing behind the version comparison: which line of one version is
// which line of the other. Lines pair by SKU first, then by name, each
// compared trimmed and Unicode lower-cased, first free partner in order, so
// repeated SKUs pair one by one. Only quantity, price, VAT, line total,
// name and unit decide whether a pair changed; notes, costs, images and
// custom columns do not.
#include <string>
#include <string_view>
#include <vector>

#include "models/quote_records.h"
#include "ui/quote_builder/quote_tasks.h"

namespace zarem::ui::quote_builder {

// Trimmed and lower-cased (Unicode).
std::string normalize_match_key(std::string_view text);

// Left lines in order (paired or Removed), then the right lines left free
// (Added), in their order.
std::vector<VersionDiffRow> compute_version_compare_rows(const std::vector<QuoteItem>& left,
                                                         const std::vector<QuoteItem>& right);

}  // namespace zarem::ui::quote_builder
