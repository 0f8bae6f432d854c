/*
 * Checks the parts of the synchronisation run that need no server. The first test gives the
 * precondition check a session and a database file with one or more faults, and expects the full
 * run to refuse with the same text. The second feeds hand-made cloud rows to the filter that sits
 * between the customer push and the merge.
 */
#include "cloud/sync/sync_run.h"

#include <string>

#include <gtest/gtest.h>

#include "cloud/auto_sync.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

// A session that passes the whole check when the Online file is attached. Each case below starts
// from a new copy and spoils only what it names.
CloudSession signed_in() {
    CloudSession s;
    // Nothing listens here: a precondition that let a request through would fail with a transport error instead.
    s.project_url = "http://127.0.0.1:9";
    s.publishable_key = "key";
    s.access_token = "access";
    s.refresh_token = "refresh";
    s.user_id = "u-1";
    s.user_email = "a@zarem.test";
    s.storage_mode = StorageMode::Online;
    return s;
}

// The first failed condition decides the message: storage mode, then sign-in, then the attached
// file, then the user id. Several cases carry two faults at once to pin that order.
TEST(SyncRun, PreconditionsInOrderBeforeAnyRequest) {
    const std::string offline_mode =
        "Ứng dụng đang ở Chế độ Offline (Cục bộ). Hãy chuyển sang Chế độ Online trong Cài đặt để đồng bộ Cloud.";
    const std::string signed_out = "Vui lòng đăng nhập tài khoản Supabase Cloud trước khi đồng bộ.";
    const std::string offline_file =
        "Không thể đồng bộ Cloud khi đang gắn tệp cơ sở dữ liệu Offline (rovuda.db). Vui lòng chuyển sang Chế độ "
        "Online (cloud_online.db).";
    struct Case {
        const char* name;
        void (*change)(CloudSession&);
        const char* file;
        std::string expected;
    };
    // The first case is Offline, has an empty user id and has the Offline file attached, yet only
    // the mode is reported. In the last one the file wins over the empty user id.
    const Case cases[] = {
        {"Offline mode first", [](CloudSession& s) { s.storage_mode = StorageMode::Offline; s.user_id = ""; },
         "rovuda.db", offline_mode},
        {"signed out", [](CloudSession& s) { s.access_token.clear(); s.refresh_token.clear(); }, "rovuda.db",
         signed_out},
        {"the Offline file attached", [](CloudSession&) {}, "rovuda.db", offline_file},
        {"the Offline file in another letter case", [](CloudSession&) {}, "RoVuDa.DB", offline_file},
        // A token with a blank user id is a broken sign-in, and is named so.
        {"a blank user id", [](CloudSession& s) { s.user_id = "  "; }, "cloud_online.db",
         "Phiên đăng nhập Cloud không hợp lệ (thiếu user_id). Vui lòng đăng nhập lại."},
        {"a blank user id with the Offline file", [](CloudSession& s) { s.user_id = ""; }, "rovuda.db",
         offline_file},
    };
    for (const Case& c : cases) {
        test::TempDataDir dir;
        db::SharedDatabase shared = test::open_test_database(dir, c.file);
        CloudSession s = signed_in();
        c.change(s);
        auto refused = cloud_sync_precondition_failure(s, shared);
        ASSERT_TRUE(refused) << c.name;
        EXPECT_EQ(*refused, c.expected) << c.name;
        // The run has to apply the same check by itself and must not leave the progress flag
        // raised when it refuses.
        auto run = run_cloud_sync_steps(shared, s, false);
        ASSERT_FALSE(run) << c.name;
        EXPECT_EQ(run.error().message, c.expected) << c.name;
        EXPECT_FALSE(cloud_sync_in_progress.load()) << c.name;
    }
    // The counterpart: the unspoiled session with the Online file gives no message, so the
    // refusals above come from the faults and not from the base session.
    test::TempDataDir dir;
    EXPECT_FALSE(cloud_sync_precondition_failure(signed_in(), test::open_test_database(dir, "cloud_online.db")));
}

TEST(SyncRun, CustomersReachTheMergeFilteredBySinceOnlyWhenAllWereFetched) {
    CustomerPushResult pushed;
    // Three rows stamped one second before, exactly at and one second after the `since` used
    // below.
    for (const auto& [id, at] : {std::pair{1, "2026-03-01T09:59:59Z"}, std::pair{2, "2026-03-01T10:00:00Z"},
                                 std::pair{3, "2026-03-01T10:00:01Z"}}) {
        CloudCustomerRow r;
        r.id = id;
        r.name = "K" + std::to_string(id);
        r.extra_contacts = " ";
        r.updated_at = at;
        pushed.rows.push_back(r);
    }
    const std::optional<std::string> since = "2026-03-01T10:00:00Z";
    // Prints local id and cloud id as pairs, with 0 for a customer that has no cloud id.
    const auto ids = [](const std::vector<Customer>& list) {
        std::string out;
        for (const Customer& c : list) out += std::to_string(c.id) + ":" + std::to_string(c.cloud_id.value_or(0)) + " ";
        return out;
    };
    pushed.rows_complete = true;
    // The limit is inclusive: row 2, stamped exactly at `since`, stays and only row 1 drops out.
    EXPECT_EQ(ids(customers_for_merge(pushed, since)), "2:2 3:3 ");
    EXPECT_EQ(ids(customers_for_merge(pushed, std::nullopt)), "1:1 2:2 3:3 ");
    pushed.rows_complete = false;  // the push fetched only the changed rows: all of them count
    EXPECT_EQ(ids(customers_for_merge(pushed, since)), "1:1 2:2 3:3 ");
    // The rows were given a blank extra_contacts, which has to reach the merge as an empty JSON
    // list.
    EXPECT_EQ(customers_for_merge(pushed, since).front().extra_contacts, "[]");
}

}  // namespace
}  // namespace zarem::cloud
