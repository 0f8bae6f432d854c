#pragma once
// Running one statement with a list of parameters of mixed types, for the
// writes whose parameter list is assembled at run time (a row of an import,
// a settings record). The SQL text stays a constant of the caller; values
// are always bound as ?1, ?2, ..., never spliced into the text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "db/sqlite.h"
#include "models/result.h"

namespace zarem::db {

// NULL, a 64-bit integer, a 64-bit float or a text.
using SqlParam = std::variant<Null, std::int64_t, double, std::string>;

// Binds params[i] as ?(i + 1); the statement's earlier bindings are cleared
// and the statement reset first, so one prepared statement serves many rows.
Status bind_sql_params(Statement& statement, std::span<const SqlParam> params);
// Binds and runs a prepared statement to its end; the number of changed rows.
Result<int> run_with_params(Statement& statement, std::span<const SqlParam> params);

// Prepares, binds and runs one statement on a connection the caller has
// locked (inside or outside a transaction); the number of changed rows or
// SQLite's error.
Result<int> sqlite_execute_with_params(Connection& conn, std::string_view sql,
                                       std::span<const SqlParam> params);
Result<int> sqlite_execute_with_string_param(Connection& conn, std::string_view sql,
                                             std::string_view param);
Result<int> sqlite_execute_with_i64_param(Connection& conn, std::string_view sql,
                                          std::int64_t param);

}  // namespace zarem::db
