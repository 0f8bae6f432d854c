#pragma once
// Column reads and row collection shared by every row mapper. A mapper reads
// its columns by position; a strict read fails the row, a lenient one gives
// its default. A collector steps the caller's prepared statement, hands each
// row to the mapper and stops at the first error: no partial list is ever
// returned.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "models/result.h"

namespace zarem::db {

// The text of the "no rows" error of a single-row query.
inline constexpr std::string_view kQueryReturnedNoRows = "Query returned no rows";
bool is_no_rows_error(const Error& e);

// An INTEGER within the signed 32-bit range (or within 0 … 2^32-1); NULL,
// another class or a value out of range fails, naming the column.
Result<std::int32_t> get_i32(const Statement& st, int column);
Result<std::uint32_t> get_u32(const Statement& st, int column);
// Lenient 32-bit read: anything unreadable or out of range gives `fallback`.
std::int32_t i32_or(const Statement& st, int column, std::int32_t fallback);
// Lenient optional integer: an INTEGER gives its value, anything else none.
std::optional<std::int64_t> opt_i64_or_none(const Statement& st, int column);

// Strict text read straight into `out` (one copy of the column's bytes).
Status read_text_into(const Statement& st, int column, std::string& out);
// Lenient text read into `out`: anything but TEXT gives `fallback`.
void text_or_into(const Statement& st, int column, std::string& out, std::string_view fallback = {});

// "c.id, c.cloud_id, ..." from "id, cloud_id, ...".
std::string qualified_columns(std::string_view alias, std::string_view columns);

// Steps `st` once: the next mapped row, or none at the end of the rows.
template <class Map>
auto next_mapped_row(Statement& st, Map&& map)
    -> Result<std::optional<typename std::invoke_result_t<Map, const Statement&>::value_type>> {
    using T = typename std::invoke_result_t<Map, const Statement&>::value_type;
    if (!ZTRY(st.step())) return std::optional<T>{};
    return std::optional<T>{ZTRY(map(static_cast<const Statement&>(st)))};
}

// Every remaining row of `st` through `map`; the first failing step or row
// fails the whole collection.
template <class Map>
auto collect_mapped_rows(Statement& st, Map&& map)
    -> Result<std::vector<typename std::invoke_result_t<Map, const Statement&>::value_type>> {
    using T = typename std::invoke_result_t<Map, const Statement&>::value_type;
    std::vector<T> out;
    while (ZTRY(st.step())) {
        auto row = map(static_cast<const Statement&>(st));
        if (!row) return std::unexpected(std::move(row).error());
        out.push_back(std::move(*row));
    }
    return out;
}

// Like `collect_mapped_rows`, for lists of many rows: each row is read by
// `read_into(row, T&) -> Status` straight into the list's new element, so no
// record is built aside and moved. `expected` sizes the list up front.
template <class T, class ReadInto>
Result<std::vector<T>> collect_rows_into(Statement& st, ReadInto&& read_into,
                                         std::size_t expected = 0) {
    std::vector<T> out;
    out.reserve(expected);
    while (ZTRY(st.step())) {
        ZTRY(read_into(static_cast<const Statement&>(st), out.emplace_back()));
    }
    return out;
}

// Prepares `sql`, binds the one parameter and maps the first row. A statement
// without rows gives SQLite's own "no rows" error (callers turn it into their
// not-found message or into none).
template <class Map, class Arg>
auto query_single_row(Connection& conn, std::string_view sql, Map&& map, Arg&& arg)
    -> Result<typename std::invoke_result_t<Map, const Statement&>::value_type> {
    auto st = ZTRY(conn.prepare(sql));
    ZTRY(st.bind(1, std::forward<Arg>(arg)));
    if (!ZTRY(st.step())) return fail(std::string(kQueryReturnedNoRows));
    return map(static_cast<const Statement&>(st));
}

// Prepares `sql`, binds `args` as ?1, ?2, ... and reads the six integer
// columns of its first row. Meant for aggregate statements, which always
// yield a row; a statement without one gives SQLite's "no rows" error.
template <class... A>
Result<std::array<std::int64_t, 6>> query_row_six_integers(Connection& conn, std::string_view sql,
                                                           A&&... args) {
    auto st = ZTRY(conn.prepare(sql));
    ZTRY(st.bind_all(std::forward<A>(args)...));
    if (!ZTRY(st.step())) return fail(std::string(kQueryReturnedNoRows));
    std::array<std::int64_t, 6> out{};
    for (int i = 0; i < 6; ++i) out[static_cast<std::size_t>(i)] = ZTRY(st.get_i64(i));
    return out;
}

}  // namespace zarem::db
