/*
 * Reads the two kinds of JSON text column that need parsing, custom-field values and column
 * definitions, for the generated row readers.
 */
#include "db/record_rows.h"

#include <sqlite3.h>

namespace zarem::db::detail {

Status read_custom_field_values(const Statement& r, int c, CustomFieldValues& out) {
    sqlite3_value* v = sqlite3_column_value(r.raw(), c);
    // get_text is called here only for its error, so it has to fail for every non-TEXT value.
    if (sqlite3_value_type(v) != SQLITE_TEXT) return std::unexpected(r.get_text(c).error());
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    // The view borrows SQLite's buffer, so it must be parsed before the statement steps on.
    const std::string_view json(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
    // Most rows carry no custom value: the column's default needs no parser.
    if (json == "{}") out.clear();
    else out = parse_custom_field_values_json(json);
    return {};
}

Status read_column_defs(const Statement& r, int c, std::vector<ColumnDef>& out) {
    const std::string text = ZTRY(r.get_text(c));
    out = parse_column_defs_json(text).value_or(std::vector<ColumnDef>{});
    return {};
}

}  // namespace zarem::db::detail
