#include "db/row_reads.h"

#include <limits>

#include <fmt/format.h>

#include "utils/utf8_check.h"

namespace zarem::db {

bool is_no_rows_error(const Error& e) { return e.message == kQueryReturnedNoRows; }

namespace {

// The value comes from a database file, which may be one from outside (a
// merge source, a restored backup): the user is told which column and what
// it may hold; the position is for the log.
Error out_of_range(const Statement& st, int column, std::int64_t v, std::string_view wanted) {
    return Error(fmt::format("Giá trị {} ở cột `{}` vượt quá phạm vi {}", v, shown_excerpt(st.column_name(column)),
                             wanted),
                 fmt::format("integer {} out of range at index {}", v, column));
}

}  // namespace

Result<std::int32_t> get_i32(const Statement& st, int column) {
    std::int64_t v = ZTRY(st.get_i64(column));
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return fail(out_of_range(st, column, v, "số nguyên 32 bit"));
    return static_cast<std::int32_t>(v);
}

Result<std::uint32_t> get_u32(const Statement& st, int column) {
    std::int64_t v = ZTRY(st.get_i64(column));
    if (v < 0 || v > std::numeric_limits<std::uint32_t>::max())
        return fail(out_of_range(st, column, v, "số nguyên không âm 32 bit"));
    return static_cast<std::uint32_t>(v);
}

std::int32_t i32_or(const Statement& st, int column, std::int32_t fallback) {
    auto v = get_i32(st, column);
    return v ? *v : fallback;
}

std::optional<std::int64_t> opt_i64_or_none(const Statement& st, int column) {
    if (st.column_type(column) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(st.raw(), column);
}

namespace {

// The column's value fetched once and examined through the value API: each
// sqlite3_column_* call repeats the statement's bookkeeping, which long
// lists paid three times per text column.
void assign_text_value(sqlite3_value* v, std::string& out) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    out.assign(p ? p : "", static_cast<std::size_t>(n));
}

}  // namespace

Status read_text_into(const Statement& st, int column, std::string& out) {
    sqlite3_value* v = sqlite3_column_value(st.raw(), column);
    if (sqlite3_value_type(v) != SQLITE_TEXT) {
        out = ZTRY(st.get_text(column));  // gives the column-type error
        return {};
    }
    assign_text_value(v, out);
    return {};
}

void text_or_into(const Statement& st, int column, std::string& out, std::string_view fallback) {
    sqlite3_value* v = sqlite3_column_value(st.raw(), column);
    if (sqlite3_value_type(v) != SQLITE_TEXT) {
        out.assign(fallback);
        return;
    }
    assign_text_value(v, out);
}

std::string qualified_columns(std::string_view alias, std::string_view columns) {
    std::string out;
    out.reserve(columns.size() * 2);
    std::size_t pos = 0;
    while (pos <= columns.size()) {
        std::size_t comma = columns.find(',', pos);
        if (comma == std::string_view::npos) comma = columns.size();
        std::string_view name = columns.substr(pos, comma - pos);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (!name.empty()) {
            if (!out.empty()) out += ", ";
            out += alias;
            out += '.';
            out += name;
        }
        pos = comma + 1;
    }
    return out;
}

}  // namespace zarem::db
