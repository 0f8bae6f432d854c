#pragma once
// Snapshots of a database file's schema and contents, for tests that must
// show an open changed nothing (or lost nothing).
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "db/sqlite.h"

namespace zarem::test {

// Every sqlite_master row as "type|name|tbl_name|sql", ordered by name.
inline std::vector<std::string> master_snapshot(db::Connection& c) {
    auto rows = c.query_list<std::string>(
        "SELECT type || '|' || name || '|' || tbl_name || '|' || COALESCE(sql, '') "
        "FROM sqlite_master ORDER BY type, name",
        [](const db::Statement& st) { return st.get_text(0); });
    EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error().message);
    return rows ? *rows : std::vector<std::string>{};
}

// Names of sqlite_master entries of one type, sorted.
inline std::set<std::string> master_names(db::Connection& c, const std::string& type) {
    auto rows = c.query_list<std::string>(
        "SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%'",
        [](const db::Statement& st) { return st.get_text(0); }, type);
    EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error().message);
    return rows ? std::set<std::string>(rows->begin(), rows->end()) : std::set<std::string>{};
}

// The 22 ordinary tables: no SQLite internals, no full-text tables, none of
// their shadow tables.
inline std::set<std::string> ordinary_tables(db::Connection& c) {
    auto rows = c.query_list<std::string>(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "AND sql NOT LIKE 'CREATE VIRTUAL TABLE%' AND name NOT LIKE '%_fts' "
        "AND name NOT LIKE '%_fts_%'",
        [](const db::Statement& st) { return st.get_text(0); });
    EXPECT_TRUE(rows.has_value());
    return rows ? std::set<std::string>(rows->begin(), rows->end()) : std::set<std::string>{};
}

// All rows of every stored table (shadow tables of the full-text indexes
// included, the virtual tables themselves left out), each row quoted.
inline std::map<std::string, std::vector<std::string>> rows_snapshot(db::Connection& c) {
    std::map<std::string, std::vector<std::string>> out;
    auto tables = c.query_list<std::string>(
        "SELECT name FROM sqlite_master WHERE type = 'table' "
        "AND sql NOT LIKE 'CREATE VIRTUAL TABLE%' ORDER BY name",
        [](const db::Statement& st) { return st.get_text(0); });
    EXPECT_TRUE(tables.has_value());
    if (!tables) return out;
    for (const auto& t : *tables) {
        auto st = c.prepare("SELECT * FROM \"" + t + "\" ORDER BY rowid");
        if (!st) st = c.prepare("SELECT * FROM \"" + t + "\"");  // WITHOUT ROWID shadow tables
        EXPECT_TRUE(st.has_value()) << t;
        if (!st) continue;
        auto& rows = out[t];
        while (true) {
            auto more = st->step();
            EXPECT_TRUE(more.has_value()) << t;
            if (!more || !*more) break;
            std::string row;
            for (int i = 0; i < st->column_count(); ++i) {
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st->raw(), i));
                row += std::to_string(st->column_type(i)) + ":" + (p ? p : "<null>") + "\x1f";
            }
            rows.push_back(std::move(row));
        }
    }
    return out;
}

// One column as PRAGMA table_info shows it, without its position.
struct ColumnInfo {
    std::string type;
    bool notnull = false;
    std::string default_value;  // "<none>" when there is none
    int pk = 0;
    bool operator==(const ColumnInfo&) const = default;
};

inline std::map<std::string, ColumnInfo> table_columns(db::Connection& c, const std::string& table) {
    std::map<std::string, ColumnInfo> out;
    auto st = c.prepare(
        "SELECT name, type, \"notnull\", COALESCE(dflt_value, '<none>'), pk "
        "FROM pragma_table_info(?1)");
    EXPECT_TRUE(st.has_value());
    if (!st) return out;
    (void)st->bind(1, table);
    while (st->step().value_or(false)) {
        out[st->text_or(0)] = ColumnInfo{st->text_or(1), st->i64_or(2, 0) != 0, st->text_or(3),
                                         static_cast<int>(st->i64_or(4, 0))};
    }
    return out;
}

// Foreign keys of a table as "from->table.to on_delete", sorted.
inline std::set<std::string> table_foreign_keys(db::Connection& c, const std::string& table) {
    auto rows = c.query_list<std::string>(
        "SELECT \"from\" || '->' || \"table\" || '.' || COALESCE(\"to\", '') || ' ' || on_delete "
        "FROM pragma_foreign_key_list(?1)",
        [](const db::Statement& st) { return st.get_text(0); }, table);
    EXPECT_TRUE(rows.has_value());
    return rows ? std::set<std::string>(rows->begin(), rows->end()) : std::set<std::string>{};
}

}  // namespace zarem::test
