#pragma once
// Supplier price sheets answering many sourcing requests at once: each row is
// attributed to a request by request id, SKU, item name or, as a last
// resort, by position, and gives its price, lead time, SKU and unit.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "models/business_records.h"
#include "utils/bom_importer.h"
#include "utils/import_cells.h"

namespace zarem {

struct SourcingPriceRow {
    std::optional<std::int64_t> unit_price;
    std::optional<std::string> new_sku;   // a SKU differing from the request's name and SKU
    std::optional<std::string> new_unit;  // a unit differing from the request's unit
    std::optional<std::string> lead_time;
    std::size_t request_index = 0;  // position in the given request list
    std::int64_t request_id = 0;

    bool operator==(const SourcingPriceRow&) const = default;
};

struct SourcingPriceImport {
    std::vector<SourcingPriceRow> rows;  // table order; no request twice
    // Rows with something to import that matched no request, or whose request
    // an earlier row already took.
    std::size_t unmatched_count = 0;
    // Rows that fill nothing, each with its reason: a price cell the money
    // reader refused, a line code of no request in the group, a line an
    // earlier row already answered.
    std::vector<ImportRefusal> refused;
};

// The column names of a price sheet, by role, with what each holds.
std::span<const ImportColumnKind> sourcing_price_column_kinds();

SourcingPriceImport parse_sourcing_price_import(std::span<const SourcingRequest> requests, const TableRows& rows);

}  // namespace zarem
