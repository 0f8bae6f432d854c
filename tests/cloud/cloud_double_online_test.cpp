// The tests' own handle on the cloud double: a project per test, seeded
// users signed in through the stored session, hooks and the request log.
#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::test {
namespace {

// A new fixture object is built for each test, so cloud and dir are new each time as well. Both
// members exist before SetUp runs, and dir, declared last, is destroyed first.
class CloudDoubleOnline : public ::testing::Test {
protected:
    void SetUp() override { ZAREM_REQUIRE_CLOUD_DOUBLE(cloud); }
    CloudDouble cloud;
    TempDataDir dir;
};

TEST_F(CloudDoubleOnline, SeededUserIsSignedInThroughTheStoredSession) {
    auto project = cloud.new_project(test::RequestLog::kept);
    ASSERT_TRUE(project) << project.error().full_text();
    SeedUser manager;
    manager.email = "ql@zarem.test";
    manager.role = UserRole::Manager;
    manager.full_name = "Minh";
    auto seeded = project->seed({manager}, {{"customers", {{{"name", "Hòa Bình"}}}}});
    ASSERT_TRUE(seeded) << seeded.error().full_text();
    ASSERT_EQ(seeded->users.size(), 1u);
    ASSERT_EQ(seeded->rows["customers"].size(), 1u);

    // Signing in has to come before the load below. load_cloud_session takes no argument, so the
    // stored session is the sole link between this call and the checks that follow.
    ASSERT_TRUE(project->sign_in(seeded->users[0], UserRole::Manager, "Minh"));
    const auto session = cloud::load_cloud_session();
    EXPECT_EQ(session.project_url, project->url());
    EXPECT_EQ(session.access_token, seeded->users[0].access_token);
    EXPECT_TRUE(cloud::has_cloud_sign_in(session));
    EXPECT_TRUE(cloud::is_cloud_online_mode(session));
    EXPECT_EQ(cloud::effective_cloud_role(session), UserRole::Manager);
    EXPECT_TRUE(std::filesystem::exists(dir.data_dir() / "cloud_session.json"));

    // The stored token works against the project, and only that one.
    auto reply = double_http(
        "GET", project->url() + "/rest/v1/customers?select=name",
        {"apikey: " + session.publishable_key, "Authorization: Bearer " + session.access_token},
        std::nullopt);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, R"([{"name":"Hòa Bình"}])");

    auto other = cloud.new_project(test::RequestLog::kept);
    ASSERT_TRUE(other);
    EXPECT_NE(other->url(), project->url());
    // Same headers as the request that got 200, sent to the second project's address. With the
    // address as the one difference, the 401 shows that key and token are bound to the first
    // project.
    auto refused = double_http(
        "GET", other->url() + "/rest/v1/customers",
        {"apikey: " + session.publishable_key, "Authorization: Bearer " + session.access_token},
        std::nullopt);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
}

TEST_F(CloudDoubleOnline, HooksAndLogReachTheProject) {
    auto project = cloud.new_project(test::RequestLog::kept);
    ASSERT_TRUE(project);
    // Nothing was seeded here, yet one settings row is expected: a new project brings it along. In
    // PostgreSQL count yields a bigint, which the cast narrows to int.
    auto rows = project->sql("SELECT count(*)::int AS n FROM public.company_settings");
    ASSERT_TRUE(rows) << rows.error().full_text();
    EXPECT_EQ((*rows)[0]["n"], 1);

    // The hook matches by path prefix, so the quotes request further down falls under it and gets
    // status 503.
    auto fail = project->hook(
        "POST", "fail",
        nlohmann::json{{"match", {{"path_prefix", "/rest/v1/"}}}, {"status", 503}, {"body", "x"}});
    ASSERT_TRUE(fail);
    auto reply = double_http("GET", project->url() + "/rest/v1/quotes",
                             {"apikey: " + project->publishable_key()}, std::nullopt);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 503);
    auto log = project->requests();
    ASSERT_TRUE(log);
    // Exactly one entry: the request answered by the hook is logged, while the sql call, the hook
    // call and the log read itself are not.
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ((*log)[0]["status"], 503);
    // The log notes that the key header was there, not its value.
    EXPECT_EQ((*log)[0]["headers"]["apikey"], "present");
}

TEST_F(CloudDoubleOnline, TlsListenersNeedTheTestCaAndTheRightHostName) {
    auto project = cloud.new_project(test::RequestLog::kept);
    ASSERT_TRUE(project);
    ASSERT_FALSE(project->https_url().empty());
    const std::vector<std::string> key{"apikey: " + project->publishable_key()};
    const std::string path = "/rest/v1/quotes?select=id";

    auto trusted =
        double_http("GET", project->https_url() + path, key, std::nullopt, cloud.ca_file());
    // Any HTTP status, even 401, means the TLS handshake went through; a failed handshake gives an
    // error and no reply. Both requests below change one thing against this one: first the host,
    // then the missing CA file.
    ASSERT_TRUE(trusted) << trusted.error().full_text();
    EXPECT_EQ(trusted->status, 401);  // reached the project: no token, anonymous

    auto wrong_name =
        double_http("GET", project->https_other_url() + path, key, std::nullopt, cloud.ca_file());
    EXPECT_FALSE(wrong_name);
    auto untrusted = double_http("GET", project->https_url() + path, key, std::nullopt);
    EXPECT_FALSE(untrusted);
}

}  // namespace
}  // namespace zarem::test
