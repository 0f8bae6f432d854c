#pragma once
// Schema creation, upgrade and the small helpers the upgrade and the data
// file merge use to look at a file's shape. The SQL text itself lives in
// db/schema_sql.h. (The running-number reader of document codes,
// `parse_code_sequence_after_prefix`, lives with the codes in
// db/document_codes.h.)
#include <string_view>

#include "db/connection.h"

namespace zarem::db {

// Sets the connection PRAGMAs, creates every table, index, full-text table
// and trigger that is missing and runs every upgrade step, under the
// connection lock. Safe to run on every open: a current file is left
// unchanged. An upgrade step of several statements runs in one transaction,
// so a failure leaves it undone and the next open runs it again.
Status ensure_database_schema(const ConnectionHandle& connection);
// The same on a connection the caller already holds (the guard of the
// shared one, or a connection of its own on another file).
Status ensure_database_schema_on(Connection& c);
// True when the file still carries the fingerprint a whole run of this
// build's sequence left in it (its schema unchanged since): the open then
// skips the schema steps and runs only those that look at rows.
bool database_schema_is_current(Connection& c);

// Schema helpers. They run on whatever connection they are given and never
// take the shared lock themselves. Table and column names come only from the
// program's own fixed texts, never from input.

// True when a table (not a view or an index) of exactly that name exists.
Result<bool> table_exists(Connection& c, std::string_view table);
// True when the table has a column of exactly that name (byte for byte, so
// "Status" is not "status"); false for a table that does not exist.
Result<bool> table_has_column(Connection& c, std::string_view table, std::string_view column);
// Runs "ALTER TABLE table ADD COLUMN column declaration;" when the column is
// missing; returns true when it was added. Refuses a table or column that is
// not a plain identifier and a declaration that would carry a second
// statement, so a slip in a caller can never splice SQL.
Result<bool> add_column_if_missing(Connection& c, std::string_view table, std::string_view column,
                                   std::string_view declaration);

}  // namespace zarem::db
