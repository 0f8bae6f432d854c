/*
 * Turns the fields of a sourcing request into comparable keys, so that differences the key form
 * removes do not hide a match. The request key is built from the line key and the quantity key.
 */
#include "db/b2b_ops/sync_local/merge_documents/sourcing_keys.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "db/b2b_ops/sync_local/merge_documents/match_tables.h"

namespace zarem::db {

std::string sourcing_line_key(std::string_view sku, std::string_view item_name) {
    std::string key = document_key(sku);
    return key.empty() ? document_key(item_name) : key;
}

std::int64_t sourcing_quantity_key(double requested_qty) {
    if (!std::isfinite(requested_qty)) return 1000;
    // 2.5 gives 2500, while 0.0004 and -3 both give 0.
    const double scaled = std::round(std::max(requested_qty, 0.0) * 1000.0);
    // 2^63 is the first double beyond the range.
    if (scaled >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(scaled);
}

std::string sourcing_request_key(std::string_view line_key, double requested_qty, std::string_view needed_by,
                                 std::string_view public_note) {
    // Otherwise requests naming no item would match on quantity, date and note alone.
    if (line_key.empty()) return {};
    std::string key(line_key);
    key += '\x1f';
    key += std::to_string(sourcing_quantity_key(requested_qty));
    key += '\x1f';
    key += document_key(needed_by);
    key += '\x1f';
    key += document_key(public_note);
    return key;
}

}  // namespace zarem::db
