/*
 * Reads a table's shape from SQLite's own catalog and adds a column when it is absent. The column
 * adder checks both names, asks the column lookup whether there is work to do, and only then
 * builds and compiles one ALTER TABLE, looking at the text left after the first statement before
 * anything runs. No transaction is opened here, so grouping several changes is the caller's job,
 * and SQLite errors go back to the caller as results.
 */
#include "db/schema.h"

#include <string>
#include <vector>

#include <fmt/format.h>

namespace zarem::db {
namespace {

// ASCII letters, digits and underscore, with no leading digit: `col_2` passes, while `2col`, `a.b`
// and an empty name fail. SQLite cannot bind identifiers as parameters, so this check stands
// between a name and the SQL text it is formatted into. Keywords are not excluded; one that SQLite
// cannot parse there fails later, at prepare.
bool is_plain_identifier(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

// A null tail counts as blank. Semicolons are let through because the ALTER text adds its own: a
// declaration ending in `;` leaves a lone `;` behind. An SQL comment in the tail is not blank and
// is refused.
bool is_blank_sql_tail(const char* tail) {
    for (; tail && *tail; ++tail) {
        char c = *tail;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ';') return false;
    }
    return true;
}

}  // namespace

Result<bool> table_exists(Connection& c, std::string_view table) {
    auto n = ZTRY(c.query_i64("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1",
                              table));
    return n && *n > 0;
}

Result<bool> table_has_column(Connection& c, std::string_view table, std::string_view column) {
    // The table name is bound, not spliced; the names are compared here, byte
    // for byte, after every row has been read.
    auto names = ZTRY(c.query_list<std::string>(
        "SELECT name FROM pragma_table_info(?1)",
        [](const Statement& st) { return st.get_text(0); }, table));
    for (const auto& name : names)
        if (name == column) return true;
    return false;
}

Result<bool> add_column_if_missing(Connection& c, std::string_view table, std::string_view column,
                                   std::string_view declaration) {
    if (!is_plain_identifier(table) || !is_plain_identifier(column))
        return fail(fmt::format("Tên bảng hoặc cột không hợp lệ: {}.{}", table, column));
    // SQLite has no IF NOT EXISTS for ADD COLUMN, so this lookup is what lets an upgrade step be
    // repeated. A missing table also reads as "no such column" here and then fails at the prepare
    // below.
    if (ZTRY(table_has_column(c, table, column))) return false;

    std::string sql = fmt::format("ALTER TABLE {} ADD COLUMN {} {};", table, column, declaration);
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // Prepared by hand to get `tail`, which points into `sql`, so `sql` must stay alive and
    // unchanged until the tail has been checked.
    int rc = sqlite3_prepare_v2(c.raw(), sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(c.raw()));
    Statement st(c.raw(), raw);
    // Prepare compiles only the first statement and has executed nothing yet, so a refusal here
    // leaves the table as it was. With the declaration `TEXT; DROP TABLE x` the tail is ` DROP
    // TABLE x;`, and its first letter fails the check.
    if (!is_blank_sql_tail(tail))
        return fail(fmt::format("Khai báo cột không hợp lệ: {}.{}", table, column));
    ZTRY(st.run());
    return true;
}

}  // namespace zarem::db
