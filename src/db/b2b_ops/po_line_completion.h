#pragma once
// A purchase-order line as it will be written: linked to its catalog item,
// its blank texts filled from the catalog, priced and given its VAT rate.
// Shared by the operations of this layer that write order lines; each words
// its own refusals around it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "db/b2b_ops/purchase_orders.h"
#include "db/sqlite.h"
#include "models/result.h"

namespace zarem::b2b {

struct CompletedPoLine {
    std::optional<std::int64_t> catalog_item_id;
    std::optional<std::int64_t> sales_order_item_id;
    std::string sku, item_name, unit;
    double ordered_qty = 0.0;
    std::int64_t unit_cost = 0;
    std::int64_t line_total = 0;  // quantity x cost, rounded half away from zero
    std::int32_t vat_percent = 0;
};

// Resolves the catalog item (id, else SKU, else name), trims the texts and
// fills the blank ones from that item, then prices the line. Refuses a line
// left without a name ("... dòng PO #{line_number} ..."); a blank unit
// becomes "Cái", a cost below 0 counts 0, a line without rate takes
// `default_vat`.
Result<CompletedPoLine> complete_po_line_from_catalog(db::Connection& conn, const NewPurchaseOrderLine& in,
                                                      std::int32_t default_vat, std::size_t line_number);

// The INSERT of one completed line (po id, then the line's values).
inline constexpr std::string_view kInsertPoLineSql =
    "INSERT INTO purchase_order_items (po_id, catalog_item_id, sales_order_item_id, sku, "
    "item_name, unit, ordered_qty, received_qty, rejected_qty, unit_cost, line_total, "
    "vat_percent) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, 0, ?8, ?9, ?10)";

}  // namespace zarem::b2b
