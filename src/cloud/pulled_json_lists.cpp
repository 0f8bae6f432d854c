/*
 * Checks JSON list columns that are kept as text, so that bad content is reported when a row is
 * pulled. Each public check parses the text and, where the column has ids, amounts or quantities,
 * tests them element by element against their bounds. The parsed values are then dropped: the
 * result is only success or the first error found, placed by its position in the text.
 */
#include "cloud/pulled_json_lists.h"

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "models/json_columns.h"
#include "models/json_strict.h"
#include "utils/field_input.h"
#include "utils/numbers.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;

// These labels are passed on as the column name in error messages.
constexpr std::string_view kReceiptLines = "dòng phiếu nhập kho";
constexpr std::string_view kVendorQuotes = "báo giá của nhà cung cấp";
constexpr std::string_view kSerials = "danh sách số serial";

// The position is looked up only once a value has failed, and it points at the list element, not
// at the field inside it; element counts from 0.
Status out_of_bounds(std::string_view column, std::string_view text, std::size_t element, const char* field,
                     const json& value, std::string_view expected) {
    return fail(json_range_error(field, value, expected, json_position_of(text, {element}), column));
}

Status quantity(std::string_view column, std::string_view text, std::size_t i, const char* field, double v) {
    if (quantity_within_bounds(v)) return {};
    return out_of_bounds(column, text, i, field, json(v), kJsonExpectQuantity);
}

// Whole đồng as a money box takes them: a unit cost of 2^63-1 made the
// received value saturate.
Status amount(std::string_view column, std::string_view text, std::size_t i, const char* field, std::int64_t v) {
    // Both ends are allowed: 0 and kMoneyFieldMax pass, -1 does not.
    if (v >= 0 && v <= kMoneyFieldMax) return {};
    return out_of_bounds(column, text, i, field, json(v), kJsonExpectAmount);
}

Status row_id(std::string_view column, std::string_view text, std::size_t i, const char* field,
              std::optional<std::int64_t> v) {
    // An absent id passes, but one that is given must be at least 1, so 0 fails.
    if (!v || *v >= 1) return {};
    return out_of_bounds(column, text, i, field, json(*v), kJsonExpectRowId);
}

}  // namespace

Status check_goods_receipt_lines_text(std::string_view text) {
    const auto lines = ZTRY(parse_goods_receipt_lines_json(text));
    // Fields are tested in a fixed order within each line, so a line with a bad po_item_id and a
    // bad unit_cost reports the id.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const GoodsReceiptLineSnapshot& l = lines[i];
        ZTRY(row_id(kReceiptLines, text, i, "po_item_id", l.po_item_id));
        ZTRY(row_id(kReceiptLines, text, i, "catalog_item_id", l.catalog_item_id));
        ZTRY(quantity(kReceiptLines, text, i, "received_qty", l.received_qty));
        ZTRY(quantity(kReceiptLines, text, i, "rejected_qty", l.rejected_qty));
        ZTRY(amount(kReceiptLines, text, i, "unit_cost", l.unit_cost));
        ZTRY(amount(kReceiptLines, text, i, "line_value", l.line_value));
    }
    return {};
}

Status check_customer_contacts_text(std::string_view text) {
    // Reading the contacts is the whole check; no bounds are tested afterwards.
    ZTRY(read_customer_contacts_json(text));
    return {};
}

Status check_vendor_quotes_text(std::string_view text) {
    const auto options = ZTRY(read_vendor_quote_options_json(text));
    for (std::size_t i = 0; i < options.size(); ++i) {
        ZTRY(row_id(kVendorQuotes, text, i, "supplier_id", options[i].supplier_id));
        ZTRY(amount(kVendorQuotes, text, i, "unit_cost", options[i].unit_cost));
    }
    return {};
}

Status check_text_list_text(std::string_view text) {
    const StrictJsonDocument doc = ZTRY(parse_strict_json(text, kSerials));
    // The empty path {} stands for the root value, as no element is at fault yet.
    if (!doc.root.is_array())
        return fail(json_top_level_error(doc.root, kJsonExpectArray, json_position_of(text, {}), kSerials));
    // An empty list passes. In ["A1", 7] the element at i = 1 is the first that is not text, and
    // the check stops there.
    for (std::size_t i = 0; i < doc.root.size(); ++i)
        if (!doc.root[i].is_string())
            return fail(json_element_error(i, doc.root[i], kJsonExpectText, json_position_of(text, {i}), kSerials));
    return {};
}

}  // namespace zarem::cloud
