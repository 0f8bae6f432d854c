#include "db/schema.h"

namespace zarem::db {

Result<bool> table_exists(Connection& c, std::string_view table) {
    auto n = ZTRY(c.query_i64(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", table));
    return n && *n > 0;
}

Result<bool> table_has_column(Connection& c, std::string_view table, std::string_view column) {
    auto n = ZTRY(c.query_i64("SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = ?2",
                              table, column));
    return n && *n > 0;
}

Result<bool> add_column_if_missing(Connection& c, std::string_view table, std::string_view column,
                                   std::string_view declaration) {
    if (ZTRY(table_has_column(c, table, column))) return false;
    std::string sql = "ALTER TABLE ";
    sql += table;
    sql += " ADD COLUMN ";
    sql += column;
    sql += ' ';
    sql += declaration;
    ZTRY(c.exec(sql));
    return true;
}

Status ensure_database_schema(const ConnectionHandle& connection) {
    auto db = ZTRY(lock_connection(connection));
    ZTRY(db->exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                  "PRAGMA foreign_keys = ON;"));
    ZTRY(db->exec("CREATE TABLE IF NOT EXISTS app_meta (key TEXT PRIMARY KEY, value TEXT)"));
    return {};
}

}  // namespace zarem::db
