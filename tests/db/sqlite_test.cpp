/*
 * Checks the two ways of opening a SQLite file: the ordinary open creates it and can write, the
 * read-only open needs an existing file and refuses writes.
 */
#include "db/sqlite.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::db {
namespace {

TEST(SqliteConnection, OpensReadWriteOrReadOnly) {
    test::TempDataDir dir;
    const std::string path = (dir.root() / "a.db").string();

    // Read-only never creates the file.
    auto missing = Connection::open_read_only(path);
    ASSERT_FALSE(missing);
    EXPECT_FALSE(std::filesystem::exists(path));

    {
        // The inner scope closes the writing connection first, so the 7 read later comes from the
        // file.
        auto rw = Connection::open(path);
        ASSERT_TRUE(rw) << rw.error().message;
        ASSERT_TRUE(rw->exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (7);"));
    }
    auto ro = Connection::open_read_only(path);
    ASSERT_TRUE(ro) << ro.error().message;
    EXPECT_EQ(ro->query_i64("SELECT x FROM t").value(), 7);
    auto write = ro->exec("INSERT INTO t VALUES (8)");
    ASSERT_FALSE(write);
    EXPECT_NE(write.error().full_text().find("readonly"), std::string::npos) << write.error().full_text();
}

}  // namespace
}  // namespace zarem::db
