// Quitting while the worker's run waits on the cloud: the transfer is
// aborted and the worker ends within two seconds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "cloud/auto_sync.h"
#include "cloud/rest_transport.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using namespace std::chrono_literals;

TEST(AutoSyncOnline, QuitDuringAHeldRunEndsTheWorkerWithinTwoSeconds) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    test::TempDataDir dir;
    reset_cloud_auto_sync_for_tests();
    auto project = cloud.new_project();
    ASSERT_TRUE(project);
    test::SeedUser u;
    u.email = "nv@zarem.test";
    auto seeded = project->seed({u});
    ASSERT_TRUE(seeded);
    ASSERT_TRUE(project->sign_in(seeded->users[0], UserRole::Sales));
    // The reply is held for ten seconds, five times the bound checked below, so the worker cannot
    // pass by simply receiving it.
    ASSERT_TRUE(project->hook("POST", "fail",
                              nlohmann::json{{"match", {{"path_prefix", "/rest/v1/"}}}, {"delay_ms", 10000}}));
    auto database = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);

    // Both flags are set on the worker's thread and read on this one, hence atomic.
    std::atomic<bool> in_run{false};
    std::atomic<bool> run_failed{false};
    set_run_cloud_sync([&](const db::SharedDatabase&, const CloudSession& s, bool) -> Result<CloudSyncSummary> {
        // The session handed in is const, so the request works on a copy.
        CloudSession session = s;
        in_run = true;
        auto reply = cloud_rest_request(session, "GET", "/rest/v1/user_profiles?select=id");
        if (!reply) {
            run_failed = true;
            return fail(reply.error());
        }
        return CloudSyncSummary{};
    });
    request_cloud_auto_sync(database, 10ms);
    while (!in_run) std::this_thread::sleep_for(5ms);
    // The flag is raised just before the request is made; this pause gives the transfer time to be
    // under way when the quit comes.
    std::this_thread::sleep_for(100ms);

    const auto started = std::chrono::steady_clock::now();
    shutdown_cloud_auto_sync();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_FALSE(read_cloud_sync_status().worker_running);
    // The request must come back as an error, which shows it was cut off and not answered.
    EXPECT_TRUE(run_failed.load());
    // The installed run refers to this test's local flags, so it has to go before they do.
    set_run_cloud_sync({});
    reset_cloud_auto_sync_for_tests();
}

}  // namespace
}  // namespace zarem::cloud
