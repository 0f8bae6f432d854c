#pragma once
// Shared set-up of the pull tests against the double: one project per test,
// a signed-in user of a chosen role, and the REST requests the project saw,
// written back as the paths the program asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/session.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud::test_pull {

// A cursor older than every row a test writes: an incremental pull that
// still sees everything.
inline constexpr const char* kOldCursor = "2000-01-01T00:00:00Z";

class PullOnline : public ::testing::Test {
protected:
    // Seeds the users (the first one signs in with its role) and the rows.
    void start(const std::vector<test::SeedUser>& users, const nlohmann::json& rows = nlohmann::json::object()) {
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        auto s = project.seed(users, rows);
        ASSERT_TRUE(s) << s.error().full_text();
        seeded = *s;
        ASSERT_TRUE(project.sign_in(seeded.users[0], users[0].role, users[0].full_name));
        session = load_cloud_session();
        clear_log();
    }
    void start_as(UserRole role, const nlohmann::json& rows = nlohmann::json::object()) {
        test::SeedUser u;
        u.email = "nv@zarem.test";
        u.role = role;
        u.full_name = "Lan";
        start({u}, rows);
    }
    // Seeds more rows after the start; their ids in order.
    std::vector<std::int64_t> add_rows(const std::string& table, const nlohmann::json& rows) {
        auto s = project.seed({}, nlohmann::json{{table, rows}});
        EXPECT_TRUE(s) << table << ": " << (s ? "" : s.error().full_text());
        return s ? s->rows[table] : std::vector<std::int64_t>{};
    }
    void sql(const std::string& statement, const nlohmann::json& params = nlohmann::json::array()) {
        auto r = project.sql(statement, params);
        ASSERT_TRUE(r) << statement << ": " << r.error().full_text();
    }
    void clear_log() { ASSERT_TRUE(project.hook("DELETE", "requests")); }
    // "/rest/v1/<resource>?<query>" of every REST request, oldest first.
    std::vector<std::string> rest_paths() const {
        std::vector<std::string> out;
        auto log = project.requests();
        EXPECT_TRUE(log);
        if (!log) return out;
        for (const auto& e : *log) {
            const std::string path = e["path"].get<std::string>();
            const auto at = path.find("/rest/v1/");
            if (at == std::string::npos) continue;
            std::string q = e["raw_query"].is_string() ? e["raw_query"].get<std::string>() : std::string();
            if (q.starts_with("?")) q.erase(0, 1);
            out.push_back(path.substr(at) + (q.empty() ? "" : "?" + q));
        }
        return out;
    }

    test::CloudDouble cloud;
    test::TempDataDir dir;
    test::CloudProject project;
    test::Seeded seeded;
    CloudSession session;
};

// The ids an "=in.(…)" filter asks for, as written; empty without one.
inline std::string ids_asked(const std::string& path) {
    const auto open = path.find("=in.(");
    if (open == std::string::npos) return {};
    const auto close = path.find(')', open);
    return path.substr(open + 5, close - open - 5);
}

inline std::string joined(const std::vector<std::int64_t>& ids, std::size_t from, std::size_t n) {
    std::string out;
    for (std::size_t i = from; i < from + n && i < ids.size(); ++i) out += (out.empty() ? "" : ",") + std::to_string(ids[i]);
    return out;
}

}  // namespace zarem::cloud::test_pull

#define ZAREM_PULL_START(role, rows)     \
    do {                                 \
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud); \
        start_as(role, rows);            \
        if (HasFatalFailure()) return;   \
    } while (0)
