/*
 * Exercises the binding of typed value lists to numbered SQL placeholders, against an in-memory
 * SQLite table. The one-shot helpers take a connection and SQL text, while run_with_params works
 * on a statement the caller has prepared and can run again; both paths report the number of
 * changed rows, or an error in the result.
 */
#include "db/sql_params.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::db {
namespace {

// GoogleTest builds a new fixture for each test, so no rows carry over. The columns have no
// declared type, so SQLite keeps each value in the type it was bound with and typeof() can show
// it.
class SqlParams : public ::testing::Test {
protected:
    Connection conn = Connection::open(":memory:").value();
    void SetUp() override { ASSERT_TRUE(conn.exec("CREATE TABLE t (a, b, c, d)")); }
};

TEST_F(SqlParams, BindsEachTypeInOrderAndCountsChanges) {
    const std::vector<SqlParam> row = {std::int64_t{7}, 2.5, std::string("Ống 'D90'; DROP TABLE t"), null_value};
    EXPECT_EQ(sqlite_execute_with_params(conn, "INSERT INTO t VALUES (?1, ?2, ?3, ?4)", row).value(), 1);
    auto st = conn.prepare("SELECT typeof(a), typeof(b), c, typeof(d) FROM t").value();
    ASSERT_TRUE(st.step().value());
    EXPECT_EQ(st.get_text(0).value(), "integer");
    EXPECT_EQ(st.get_text(1).value(), "real");
    EXPECT_EQ(st.get_text(2).value(), "Ống 'D90'; DROP TABLE t");  // a value, never SQL
    EXPECT_EQ(st.get_text(3).value(), "null");

    EXPECT_EQ(sqlite_execute_with_string_param(conn, "UPDATE t SET c = ?1", "x").value(), 1);
    // No row has a = 8, so 0 changes is a success and not an error.
    EXPECT_EQ(sqlite_execute_with_i64_param(conn, "DELETE FROM t WHERE a = ?1", 8).value(), 0);
    EXPECT_EQ(sqlite_execute_with_i64_param(conn, "DELETE FROM t WHERE a = ?1", 7).value(), 1);
}

TEST_F(SqlParams, OneStatementServesManyRows) {
    auto insert = conn.prepare("INSERT INTO t (a, b) VALUES (?1, ?2)").value();
    for (std::int64_t i = 0; i < 3; ++i) {
        const std::vector<SqlParam> row = {i, std::string("r") + std::to_string(i)};
        // The statement is not reset here between rounds, so run_with_params has to leave it ready
        // to run again.
        EXPECT_EQ(run_with_params(insert, row).value(), 1);
    }
    // A shorter list leaves no stale binding behind: ?2 is NULL.
    const std::vector<SqlParam> short_row = {std::int64_t{9}};
    EXPECT_EQ(run_with_params(insert, short_row).value(), 1);
    EXPECT_EQ(conn.query_i64("SELECT COUNT(*) FROM t WHERE b IS NULL").value(), 1);
    EXPECT_EQ(conn.query_i64("SELECT COUNT(*) FROM t").value(), 4);
}

TEST_F(SqlParams, ErrorsAreSqlites) {
    auto failed = sqlite_execute_with_string_param(conn, "INSERT INTO missing VALUES (?1)", "x");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().full_text().find("no such table"), std::string::npos) << failed.error().full_text();
    const std::vector<SqlParam> too_many = {std::int64_t{1}, std::int64_t{2}};
    // One placeholder but two values: the surplus value makes the call fail instead of being
    // dropped.
    EXPECT_FALSE(sqlite_execute_with_params(conn, "INSERT INTO t (a) VALUES (?1)", too_many));
}

}  // namespace
}  // namespace zarem::db
