#pragma once
// The folded search rows of the stock list, one per catalog item, built once
// per load so that a key stroke in the stock search costs substring tests
// only.
#include <cstddef>
#include <span>
#include <vector>

#include "models/records.h"
#include "utils/search.h"

namespace zarem::ui::inventory {

// The same rows as `prepare_search_row(stock_item_search_fields(item))` for
// each item, without a field list per item and folding a text again only
// when it differs from the same field of the item before (categories, units
// and descriptions repeat down a catalog). A long list is folded in a few
// runs of at least `min_chunk` items on threads of their own.
inline constexpr std::size_t kStockSearchRowsPerThread = 8192;
std::vector<PreparedSearchRow> prepare_stock_search_rows(std::span<const CatalogItem> items,
                                                         std::size_t min_chunk = kStockSearchRowsPerThread);

}  // namespace zarem::ui::inventory
