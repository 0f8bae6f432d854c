/*
 * Checks that a sync request is counted with or without an installed scheduler, and that an
 * installed one receives each request and its delay, even from several threads at once.
 */
#include "cloud/auto_sync.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace zarem::cloud {
namespace {

TEST(AutoSync, RequestsAreCountedAndHandedToTheInstalledScheduler) {
    const auto before = cloud_auto_sync_request_count();
    schedule_cloud_auto_sync();  // no scheduler: only counted
    EXPECT_EQ(cloud_auto_sync_request_count(), before + 1);

    std::atomic<int> handed{0};
    std::atomic<long long> delay_ms{0};
    set_cloud_auto_sync_scheduler([&](std::chrono::milliseconds delay) {
        delay_ms = delay.count();
        ++handed;
    });
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) writers.emplace_back([] { schedule_cloud_auto_sync(); });
    for (auto& t : writers) t.join();
    set_cloud_auto_sync_scheduler({});
    schedule_cloud_auto_sync();
    EXPECT_EQ(handed.load(), 4);
    EXPECT_EQ(delay_ms.load(), 250);
    // One request before the install, four from the threads and one after the removal make six,
    // while the scheduler saw four.
    EXPECT_EQ(cloud_auto_sync_request_count(), before + 6);
}

}  // namespace
}  // namespace zarem::cloud
