// The list of notices the cloud panel keeps until the user dismisses them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cloud/cloud_notices.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

std::vector<std::string> texts(const std::vector<CloudNotice>& notices) {
    std::vector<std::string> out;
    for (const CloudNotice& n : notices) out.push_back(n.text);
    return out;
}

TEST(CloudNotices, EachBelongsToTheUserItWasKeptFor) {
    test::TempDataDir dir;
    const auto path = cloud_notices_path();
    ASSERT_TRUE(path);
    ASSERT_TRUE(keep_cloud_notice(*path, "Đã đổi mã: BG-1 → BG-2", false, "u-a"));
    // The same text for another user is that user's own notice.
    ASSERT_TRUE(keep_cloud_notice(*path, "Đã đổi mã: BG-1 → BG-2", false, "u-b"));
    ASSERT_TRUE(keep_cloud_notice(*path, "Đã đổi mã: BG-1 → BG-2", false, " U-A "));  // already waiting for u-a
    ASSERT_TRUE(keep_cloud_notice(*path, "Tài khoản đã bị khóa.", true));
    const auto all = load_cloud_notices(*path);
    ASSERT_EQ(all.size(), 3u);
    struct Case {
        const char* reader;
        std::vector<std::string> owners;
    };
    const Case cases[] = {{"u-a", {"u-a", ""}}, {"U-B", {"u-b", ""}}, {"u-c", {""}}, {"", {""}}};
    for (const Case& c : cases) {
        std::vector<std::string> owners;
        for (const CloudNotice& n : cloud_notices_for_user(all, c.reader)) owners.push_back(n.user_id);
        EXPECT_EQ(owners, c.owners) << "reader '" << c.reader << "'";
    }
}

// A run that gets through ends an outage: its kept failures stay listed
// until read, but no longer as errors, and say they were resolved; other
// notices and other users' failures are left as they are.
TEST(CloudNotices, AResolvedOutageIsNoLongerAnError) {
    test::TempDataDir dir;
    const auto path = cloud_notices_path();
    ASSERT_TRUE(path);
    const std::string failed = "Đồng bộ Cloud thất bại: Máy chủ không phản hồi trong 60 giây.";
    ASSERT_TRUE(keep_cloud_notice(*path, failed, true, "u-a"));
    ASSERT_TRUE(keep_cloud_notice(*path, "Đồng bộ Cloud thất bại: HTTP 503", true, "u-a"));
    ASSERT_TRUE(keep_cloud_notice(*path, failed, true, "u-b"));
    ASSERT_TRUE(keep_cloud_notice(*path, "Tài khoản đã bị khóa.", true));
    auto settled = settle_cloud_failure_notices(*path, "Đồng bộ Cloud thất bại: ", "U-A");
    ASSERT_TRUE(settled);
    EXPECT_EQ(*settled, 2u);
    const auto all = load_cloud_notices(*path);
    ASSERT_EQ(all.size(), 4u);
    struct Case {
        std::size_t at;
        bool error;
        bool resolved;
    };
    const Case cases[] = {{0, false, true}, {1, false, true}, {2, true, false}, {3, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(all[c.at].text);
        EXPECT_EQ(all[c.at].error, c.error);
        EXPECT_EQ(all[c.at].text.find(" — đã đồng bộ lại thành công lúc ") != std::string::npos, c.resolved);
    }
    // Nothing left to settle: the file is not written again.
    settled = settle_cloud_failure_notices(*path, "Đồng bộ Cloud thất bại: ", "u-a");
    ASSERT_TRUE(settled);
    EXPECT_EQ(*settled, 0u);
    // The same failure again is a new outage, kept anew as an error.
    ASSERT_TRUE(keep_cloud_notice(*path, failed, true, "u-a"));
    EXPECT_TRUE(load_cloud_notices(*path).back().error);
}

TEST(CloudNotices, KeptUntilDismissedAndReadBackAfterARestart) {
    test::TempDataDir dir;
    test::TestClock clock("2027-01-05 08:30:00");
    const auto path = cloud_notices_path();
    ASSERT_TRUE(path);
    EXPECT_TRUE(load_cloud_notices(*path).empty());

    const std::uint64_t before = cloud_notices_revision();
    ASSERT_TRUE(keep_cloud_notice("Đã đổi mã chứng từ trùng trên Cloud: BG-1 → BG-2", false));
    auto locked = keep_cloud_notice(*path, "Tài khoản nv@x.vn đã bị khóa. 3 thay đổi cục bộ đã bị hủy.", true);
    ASSERT_TRUE(locked);
    EXPECT_NE(cloud_notices_revision(), before);
    // The same words still unread are one notice, not two.
    auto again = keep_cloud_notice(*path, "Đã đổi mã chứng từ trùng trên Cloud: BG-1 → BG-2", false);
    ASSERT_TRUE(again);

    // Read again from the file, as after a restart.
    std::vector<CloudNotice> read = load_cloud_notices(*path);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(again->id, read[0].id);
    EXPECT_EQ(read[0].at, "2027-01-05 08:30:00");
    EXPECT_FALSE(read[0].error);
    EXPECT_EQ(read[1], *locked);
    EXPECT_TRUE(read[1].error);

    ASSERT_TRUE(dismiss_cloud_notice(*path, read[0].id));
    EXPECT_TRUE(dismiss_cloud_notice(*path, 999));  // already gone: no error
    EXPECT_EQ(texts(load_cloud_notices(*path)), texts({*locked}));
    // An id is never handed out twice, even after its notice went.
    auto later = keep_cloud_notice(*path, "Đã đổi mã chứng từ trùng trên Cloud: SO-1 → SO-2", false);
    ASSERT_TRUE(later);
    EXPECT_GT(later->id, locked->id);
}

TEST(CloudNotices, OnlyTheNewestAreKeptAndABrokenFileReadsAsNone) {
    test::TempDataDir dir;
    const auto path = cloud_notices_path();
    ASSERT_TRUE(path);
    for (std::size_t i = 0; i < kCloudNoticesKept + 3; ++i)
        ASSERT_TRUE(keep_cloud_notice(*path, "Thông báo " + std::to_string(i), false));
    const auto kept = load_cloud_notices(*path);
    ASSERT_EQ(kept.size(), kCloudNoticesKept);
    EXPECT_EQ(kept.front().text, "Thông báo 3");
    EXPECT_EQ(kept.back().text, "Thông báo " + std::to_string(kCloudNoticesKept + 2));

    for (const char* broken : {"", "{", "[]", R"({"notices": [{"id": "x", "text": 1}]})"}) {
        std::ofstream(*path, std::ios::trunc) << broken;
        EXPECT_TRUE(load_cloud_notices(*path).empty()) << broken;
        // The next notice replaces what could not be read.
        ASSERT_TRUE(keep_cloud_notice(*path, "Sau tệp hỏng", true)) << broken;
        EXPECT_EQ(texts(load_cloud_notices(*path)), std::vector<std::string>{"Sau tệp hỏng"}) << broken;
    }
}

}  // namespace
}  // namespace zarem::cloud
