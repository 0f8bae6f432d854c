#pragma once
#include <string_view>

#include "db/connection.h"

namespace zarem::db {

// Sets the connection PRAGMAs, creates every table, index, full-text table
// and trigger that is missing and runs every upgrade step. Safe to run on
// every open: a current file is left unchanged.
Status ensure_database_schema(const ConnectionHandle& connection);

// Schema helpers. Table and column names come only from the program's own
// fixed texts, never from input.
Result<bool> table_exists(Connection& c, std::string_view table);
Result<bool> table_has_column(Connection& c, std::string_view table, std::string_view column);
// Adds the column when missing; returns true when it was added.
Result<bool> add_column_if_missing(Connection& c, std::string_view table, std::string_view column,
                                   std::string_view declaration);

}  // namespace zarem::db
