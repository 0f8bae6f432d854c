#pragma once
// The supplier search rule of the supplier pickers, the starting record of
// a new supplier, and the cells of the suppliers table as plain text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "models/records.h"
#include "ui/procurement/logic/procurement_loads.h"

namespace zarem::ui::procurement {

// The query found in the contact, company, tax code, phone or brands; an
// empty query matches every supplier.
bool supplier_matches_search(const Supplier& supplier, std::string_view query);
// The next supplier from `pos` on that matches (a copy), advancing `pos`;
// none at the end.
std::optional<Supplier> next_supplier_matching_search(std::span<const Supplier> suppliers, std::size_t& pos,
                                                      std::string_view query);
// Id 0, no cloud id, every text empty, VAT 10 %.
Supplier default_supplier_record();

// A cell of the suppliers table by column key, as stored; "ap_outstanding"
// is the outstanding AP as "1.500.000 đ" (0 without a summary).
std::string supplier_cell_text(const Supplier& supplier, const ApBySupplier& ap, std::string_view key);

}  // namespace zarem::ui::procurement
