#pragma once
// The picker rows of the direct sales-order dialog: a block with the
// loading text, the empty text, or at most 30 clickable rows followed by the
// truncation note. A click hands the row's index in the given list to the
// caller; the block keeps no state.
#include <cstddef>
#include <functional>
#include <vector>

#include "models/records.h"

class QWidget;

namespace zarem::ui::quote_builder {

// Rows "sso-cust-pick-<i>": the display name, then beside it the phone or,
// without one, the tax code, smaller and muted.
QWidget* build_standalone_so_customer_rows(const std::vector<Customer>& customers, bool loading,
                                           std::function<void(std::size_t)> on_pick, QWidget* parent = nullptr);
// The height of the customer list's room: this many whole rows, the rest
// scrolled to.
inline constexpr int kStandaloneSoCustomerListRows = 2;
int standalone_so_customer_list_height();
// Rows "sso-cat-pick-<i>": SKU, name, free stock, sell price and "+ Thêm".
QWidget* build_standalone_so_catalog_rows(const std::vector<CatalogItem>& items, bool loading,
                                          std::function<void(std::size_t)> on_add, QWidget* parent = nullptr);

}  // namespace zarem::ui::quote_builder
