#pragma once
// A project of the loopback double, a real Online database file in a temp
// folder and a user signed in, for the tests of one sync step at a time.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/session.h"
#include "db/connection.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud::test_online {

class SyncStepOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        database = {};
        dir.reset();
        dir = std::make_unique<test::TempDataDir>();
        database = test::open_test_database(*dir, "cloud_online.db", StorageMode::Online);
    }

    // Seeds one user of `role`, signs in as it and clears the request log.
    test::SeededUser sign_in_as(UserRole role) {
        test::SeedUser u;
        u.email = "nv@zarem.test";
        u.role = role;
        u.full_name = "Người dùng";
        auto seeded = project.seed({u});
        EXPECT_TRUE(seeded) << seeded.error().full_text();
        EXPECT_TRUE(project.sign_in(seeded->users[0], role, "Người dùng"));
        session = load_cloud_session();
        clear_requests();
        return seeded->users[0];
    }

    void clear_requests() { EXPECT_TRUE(project.hook("DELETE", "requests")); }

    // The logged requests since the last clear.
    nlohmann::json log() {
        auto l = project.requests();
        EXPECT_TRUE(l);
        return l ? *l : nlohmann::json::array();
    }

    // "METHOD /rest/…" of each logged request, the query left off.
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        for (const auto& e : log()) {
            std::string path = e["path"];
            path = path.substr(path.find("/rest/"));
            out.push_back(std::string(e["method"]) + " " + path.substr(0, path.find('?')));
        }
        return out;
    }

    // One text of the cloud, by a superuser statement answering a column "v".
    std::string cloud_text(const std::string& sql, const nlohmann::json& params = nlohmann::json::array()) {
        auto rows = project.sql(sql, params);
        EXPECT_TRUE(rows) << sql;
        if (!rows || rows->empty()) return "no row";
        const auto& v = (*rows)[0]["v"];
        return v.is_string() ? v.get<std::string>() : v.dump();
    }

    test::CloudDouble cloud;
    test::CloudProject project;
    db::SharedDatabase database;
    std::unique_ptr<test::TempDataDir> dir;
    CloudSession session;
};

}  // namespace zarem::cloud::test_online
