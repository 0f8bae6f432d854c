// The shell's status hooks as the running program installs them: the same
// values the automatic sync's status holds.
#include <gtest/gtest.h>

#include "cloud/auto_sync.h"
#include "support/test_support.h"
#include "ui/app/storage_switch.h"

namespace zarem::app {
namespace {

TEST(SyncStatusHooks, ShowTheAutomaticSyncsStatus) {
    test::TempDataDir dir;
    cloud::reset_cloud_auto_sync_for_tests();
    const CloudSyncHooks hooks = cloud_sync_status_hooks();
    ASSERT_TRUE(hooks.read_cloud_sync_status);
    ASSERT_TRUE(hooks.completed_sync_runs);
    EXPECT_EQ(hooks.read_cloud_sync_status(), ShellSyncStatus{});

    cloud::store_cloud_sync_outcome(cloud::CloudSyncSummary{.pushed_customers = 2}, true, true);
    cloud::store_cloud_sync_outcome(fail("Mất kết nối"), false, false);
    const ShellSyncStatus s = hooks.read_cloud_sync_status();
    const cloud::CloudSyncStatus raw = cloud::read_cloud_sync_status();
    EXPECT_TRUE(s.has_summary);
    EXPECT_EQ(s.summary.pushed_customers, 2u);
    EXPECT_EQ(s.last_success_at, raw.last_success_at.value());
    EXPECT_EQ(s.last_error, "Mất kết nối");
    EXPECT_EQ(s.completed_runs, 1u);
    EXPECT_EQ(hooks.completed_sync_runs(), 1u);
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.pending);
    EXPECT_EQ(s.last_outcome, 0);
    EXPECT_EQ(s.last_push_outcome, 0);

    // A manual full run shows in the two outcome flags.
    cloud::store_cloud_sync_outcome(cloud::CloudSyncSummary{}, true, true);
    const ShellSyncStatus manual = hooks.read_cloud_sync_status();
    EXPECT_EQ(manual.last_outcome, 1);
    EXPECT_EQ(manual.last_push_outcome, 1);
    EXPECT_FALSE(manual.last_error);
    cloud::reset_cloud_auto_sync_for_tests();
}

}  // namespace
}  // namespace zarem::app
