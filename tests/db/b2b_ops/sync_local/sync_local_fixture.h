#pragma once
// Small helpers for the synchronisation's local-side tests: statements run
// on a real test database and single texts read back.
#include <string>

#include <gtest/gtest.h>

#include "db/connection.h"

namespace zarem::db::test_sync {

inline void exec(const SharedDatabase& shared, const std::string& sql) {
    auto db = lock_database(shared);
    ASSERT_TRUE(db);
    auto done = (*db)->exec(sql);
    ASSERT_TRUE(done) << done.error().full_text() << "\n" << sql;
}

// The first column of the first row as text; "no row" or the error text.
inline std::string text_of(const SharedDatabase& shared, const std::string& sql) {
    auto db = lock_database(shared);
    if (!db) return "lock failed";
    auto v = (*db)->query_text(sql);
    if (!v) return v.error().full_text();
    return v->value_or("no row");
}

// The ids left in `table`, ascending, joined by ",".
inline std::string ids_in(const SharedDatabase& shared, const std::string& table) {
    const std::string got =
        text_of(shared, "SELECT COALESCE(group_concat(id, ','), '') FROM (SELECT id FROM " + table + " ORDER BY id)");
    return got;
}

// Rows a test writes straight into the file stand for rows edited here
// since the cloud last took them: the rows of `table` matching `where` get
// the mark a save leaves (on a version the test does not know, so the push
// sends them whole).
inline void mark_edited_here(const SharedDatabase& shared, const std::string& table, const std::string& where) {
    exec(shared, "INSERT INTO row_changes (tbl, row_id, local_rev, acked_rev) SELECT '" + table + "', id, 1, 0 FROM " +
                     table + " WHERE " + where +
                     " ON CONFLICT (tbl, row_id) DO UPDATE SET local_rev = local_rev + 1, base_at = ''");
}

}  // namespace zarem::db::test_sync
