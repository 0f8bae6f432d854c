/*
 * Feeds values held in a run-time list, or one lone value, into a statement and runs it to
 * completion. The list path resets, binds by position and then runs, while the single-value
 * helpers prepare their own statement and bind ?1.
 */
#include "db/sql_params.h"

namespace zarem::db {

Status bind_sql_params(Statement& statement, std::span<const SqlParam> params) {
    statement.reset();
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        // The visit picks the bind overload from the alternative held. If the third value fails,
        // the first two stay bound until the next reset.
        ZTRY(std::visit([&](const auto& v) { return statement.bind(index, v); }, params[i]));
    }
    return {};
}

Result<int> run_with_params(Statement& statement, std::span<const SqlParam> params) {
    ZTRY(bind_sql_params(statement, params));
    return statement.run();
}

Result<int> sqlite_execute_with_params(Connection& conn, std::string_view sql,
                                       std::span<const SqlParam> params) {
    auto st = ZTRY(conn.prepare(sql));
    return run_with_params(st, params);
}

Result<int> sqlite_execute_with_string_param(Connection& conn, std::string_view sql,
                                             std::string_view param) {
    auto st = ZTRY(conn.prepare(sql));
    ZTRY(st.bind(1, param));
    return st.run();
}

Result<int> sqlite_execute_with_i64_param(Connection& conn, std::string_view sql,
                                          std::int64_t param) {
    auto st = ZTRY(conn.prepare(sql));
    ZTRY(st.bind(1, param));
    return st.run();
}

}  // namespace zarem::db
