#pragma once
// Opening the two pickers on the quotes view: each takes the view's epoch
// when it opens, and its picks reach the builder only while that epoch holds
// and the quotation may still be edited.
#include <cstdint>
#include <optional>

#include "ui/quote_builder/pickers/catalog_picker.h"
#include "ui/quote_builder/pickers/customer_picker.h"

namespace zarem::ui::quote_builder {

class QuotesView;

// Nothing when the open quotation may not be edited. The dialog is returned
// (already shown, deleted when closed) for tests; null when refused.
CustomerPickerDialog* open_customer_picker(QuotesView& view);
CatalogPickerDialog* open_catalog_picker(QuotesView& view);

// One catalog click on the builder: merges into the item's line or adds a
// new one, records the item's free stock, marks the quotation changed.
// False (and nothing changed) after a reset or once editing is no longer allowed.
bool apply_catalog_pick(QuotesView& view, std::uint64_t epoch, const CatalogItem& item,
                        const std::optional<LastSoldPrice>& last, bool use_last_price);

}  // namespace zarem::ui::quote_builder
