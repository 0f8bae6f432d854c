// The paged fetch against a project of the cloud double: which pages it asks
// for (read back from the double's request log) and what a failing page
// leaves of the rows already read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/pull/paged_fetch.h"
#include "cloud/session.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;

class PagedFetchOnline : public ::testing::Test {
protected:
    void SetUp() override { ZAREM_REQUIRE_CLOUD_DOUBLE(cloud); }

    // A fresh project with `customers` rows, signed in as an Admin.
    void open_project(int customers) {
        auto p = cloud.new_project();
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        test::SeedUser admin;
        admin.email = "admin@zarem.test";
        admin.role = UserRole::Admin;
        auto seeded = project.seed({admin});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        ASSERT_TRUE(project.sign_in(seeded->users[0], UserRole::Admin));
        if (customers > 0) {
            auto made = project.sql(
                "INSERT INTO public.customers (name) SELECT 'Khách ' || g FROM generate_series(1, $1::int) g",
                json::array({customers}));
            ASSERT_TRUE(made) << made.error().full_text();
        }
        ASSERT_TRUE(project.hook("DELETE", "requests"));
    }

    // The query texts of the REST requests the project saw, in order.
    std::vector<std::string> queries() const {
        std::vector<std::string> out;
        auto log = project.requests();
        EXPECT_TRUE(log);
        if (!log) return out;
        for (const auto& entry : *log) {
            const std::string path = entry["path"].get<std::string>();
            if (path.find("/rest/v1/") == std::string::npos) continue;
            EXPECT_EQ(entry["method"], "GET") << path;
            EXPECT_EQ(entry["headers"].value("accept", ""), "application/json") << path;
            EXPECT_EQ(entry["body"], "") << path;
            out.push_back(path.substr(path.find("/rest/v1/")) + "?" + entry["raw_query"].get<std::string>());
        }
        return out;
    }

    test::CloudDouble cloud;
    test::TempDataDir dir;
    test::CloudProject project;
};

const char* const kLabel = "Không thể đối soát danh sách khách hàng trên Cloud";

TEST_F(PagedFetchOnline, AsksPageAfterPageUntilAShortOne) {
    struct Case {
        const char* name;
        const char* path;
        int rows;
        std::vector<std::string> expected_requests;
    };
    const std::string ordered = "/rest/v1/customers?select=id&order=id.asc";
    const std::vector<Case> cases = {
        {"a path without a query gets one", "/rest/v1/customers", 3,
         {"/rest/v1/customers?limit=500&offset=0"}},
        {"an empty table costs one request", ordered.c_str(), 0, {ordered + "&limit=500&offset=0"}},
        {"a short page ends the fetch", ordered.c_str(), 499, {ordered + "&limit=500&offset=0"}},
        {"exactly one full page costs two", ordered.c_str(), 500,
         {ordered + "&limit=500&offset=0", ordered + "&limit=500&offset=500"}},
        {"1,250 rows in three pages", ordered.c_str(), 1250,
         {ordered + "&limit=500&offset=0", ordered + "&limit=500&offset=500", ordered + "&limit=500&offset=1000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_project(c.rows);
        CloudSession session = load_cloud_session();
        auto ids = fetch_cloud_rows_paged(session, c.path, kLabel);
        ASSERT_TRUE(ids) << ids.error().full_text();
        EXPECT_EQ(ids->size(), static_cast<std::size_t>(c.rows));
        EXPECT_EQ(queries(), c.expected_requests);
    }
}

TEST_F(PagedFetchOnline, AnyFailingPageFailsTheWholeFetch) {
    const std::string path = "/rest/v1/customers?select=id&order=id.asc";
    struct Case {
        const char* name;
        json rule;
        std::size_t requests;
        std::string message;
        bool has_cause;
    };
    const std::vector<Case> cases = {
        {"a refused second page",
         json{{"match", {{"path_prefix", "/rest/v1/customers"}, {"nth", 2}}}, {"status", 500},
              {"body", {{"message", "boom"}}}},
         2, fmt::format("{} (HTTP 500): boom", kLabel), false},
        {"a JSON object where rows belong",
         json{{"match", {{"path_prefix", "/rest/v1/customers"}}}, {"status", 200}, {"body", {{"id", 1}}}}, 1,
         "Phản hồi dữ liệu JSON từ máy chủ Cloud không hợp lệ (HTTP 200)", true},
        {"a second page that does not parse",
         json{{"match", {{"path_prefix", "/rest/v1/customers"}, {"nth", 2}}}, {"status", 206},
              {"body", json::array({{{"id", "7"}}})}},
         2, "Phản hồi dữ liệu JSON từ máy chủ Cloud không hợp lệ (HTTP 206)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_project(600);
        ASSERT_TRUE(project.hook("POST", "fail", c.rule));
        CloudSession session = load_cloud_session();
        auto ids = fetch_cloud_rows_paged(session, path, kLabel);
        ASSERT_FALSE(ids);
        EXPECT_EQ(ids.error().message, c.message);
        EXPECT_EQ(!ids.error().cause.empty(), c.has_cause) << ids.error().cause;
        EXPECT_EQ(queries().size(), c.requests);
    }
}

// The server alone says when the pages end: one that answers full pages
// forever, or more rows than a page holds, must not keep the run reading.
TEST_F(PagedFetchOnline, AServerThatNeverEndsItsPagesIsStopped) {
    const std::string path = "/rest/v1/customers?select=id&order=id.asc";
    const auto rows_of = [](int n) {
        json rows = json::array();
        for (int i = 1; i <= n; ++i) rows.push_back({{"id", i}});
        return rows;
    };
    struct Case {
        const char* name;
        int rows_per_reply;
        std::size_t requests;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"full pages forever stop at the bound", 500, 3,
         fmt::format("{}: máy chủ Cloud trả về hơn 1500 dòng, đã dừng đọc", kLabel)},
        {"a page longer than asked", 501, 1,
         fmt::format("{}: máy chủ Cloud trả về 501 dòng trong một trang chỉ hỏi 500 dòng", kLabel)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_project(0);
        ASSERT_TRUE(project.hook("POST", "fail",
                                 json{{"match", {{"path_prefix", "/rest/v1/customers"}}}, {"times", 100},
                                      {"status", 200}, {"body", rows_of(c.rows_per_reply)}}));
        CloudSession session = load_cloud_session();
        auto done = fetch_cloud_pages(
            session, path, kLabel,
            [](std::string_view body) -> Result<std::size_t> { return json::parse(body).size(); },
            1500);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message, c.message);
        EXPECT_EQ(queries().size(), c.requests);
    }
}

TEST_F(PagedFetchOnline, ExistenceProbeAsksOnceAsGiven) {
    open_project(2);
    CloudSession session = load_cloud_session();
    const std::string probe = "/rest/v1/customers?name=eq.Kh%C3%A1ch%201&select=id&limit=1";
    auto found = cloud_query_has_rows(session, probe, kLabel);
    ASSERT_TRUE(found) << found.error().full_text();
    EXPECT_TRUE(*found);
    auto none = cloud_query_has_rows(session, "/rest/v1/customers?name=eq.none&select=id&limit=1", kLabel);
    ASSERT_TRUE(none) << none.error().full_text();
    EXPECT_FALSE(*none);
    EXPECT_EQ(queries(), (std::vector<std::string>{probe, "/rest/v1/customers?name=eq.none&select=id&limit=1"}));

    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/customers"}}}, {"status", 200},
                                  {"body", json::array({{{"name", "không có id"}}})}}));
    auto unreadable = cloud_query_has_rows(session, probe, kLabel);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message, "Phản hồi dữ liệu JSON từ máy chủ Cloud không hợp lệ (HTTP 200)");
    EXPECT_NE(unreadable.error().cause.find("`id`"), std::string::npos) << unreadable.error().cause;
}

TEST_F(PagedFetchOnline, ACursorAsksOnlyForLaterRows) {
    open_project(3);
    // Stamps of the test's choosing: the trigger keeps them only while the
    // session asks it to.
    auto stamped = project.sql(
        "SET app.keep_client_timestamps = 'on'; "
        "UPDATE public.customers SET updated_at = CASE WHEN id = (SELECT max(id) FROM public.customers) "
        "THEN '2031-01-01T00:00:00Z'::timestamptz ELSE '2030-01-01T00:00:00Z'::timestamptz END; "
        "RESET app.keep_client_timestamps");
    ASSERT_TRUE(stamped) << stamped.error().full_text();
    CloudSession session = load_cloud_session();
    const std::string path = append_query_param("/rest/v1/customers?select=id&order=id.asc", "updated_at",
                                                std::string(" 2030-06-01T00:00:00+00:00 "));
    auto ids = fetch_cloud_rows_paged(session, path, kLabel);
    ASSERT_TRUE(ids) << ids.error().full_text();
    EXPECT_EQ(ids->size(), 1u);
    EXPECT_EQ(queries(), (std::vector<std::string>{"/rest/v1/customers?select=id&order=id.asc&updated_at=gt."
                                                   "2030-06-01T00%3A00%3A00%2B00%3A00&limit=500&offset=0"}));
}

}  // namespace
}  // namespace zarem::cloud
