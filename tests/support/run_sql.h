#pragma once

#include <string_view>

#include <gtest/gtest.h>

#include "db/connection.h"

namespace zarem::test {

// Runs `sql` on the test's own file, as a test seeds it: the failure names
// what the file said, for ASSERT_TRUE to show.
inline ::testing::AssertionResult run_sql(const db::SharedDatabase& database, std::string_view sql) {
    auto db = db::lock_database(database);
    if (!db) return ::testing::AssertionFailure() << "the file is not open: " << db.error().full_text();
    if (auto done = (*db)->exec(sql); !done) return ::testing::AssertionFailure() << done.error().full_text();
    return ::testing::AssertionSuccess();
}

}  // namespace zarem::test
