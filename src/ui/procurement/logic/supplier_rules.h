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

namespace zarem::db {
struct SharedDatabase;
}
namespace zarem::ui::procurement {

// The duplicate warning of the supplier form over the stored rows in id
// order: the first row other than `edited_id` (when ≥ 1) whose tax code
// (trimmed, case-folded) or phone (its ASCII digits, a blank stored phone
// never) matches, as "Cảnh báo trùng MST/SĐT với nhà cung cấp "…"". None
// when both keys are empty or nothing matches.
std::optional<std::string> duplicate_supplier_notice(std::span<const SupplierPickerRow> rows,
                                                     std::string_view tax_code, std::string_view phone,
                                                     std::int64_t edited_id);
// The same over the database; a read error gives none (the check is advisory).
std::optional<std::string> find_duplicate_supplier_notice(const db::SharedDatabase& shared, std::string_view tax_code,
                                                          std::string_view phone, std::int64_t edited_id);

}  // namespace zarem::ui::procurement
