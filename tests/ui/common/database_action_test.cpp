/*
 * Runs writes through run_database_action against a temporary database and checks the session
 * guard, the commit or rollback, and the request for a cloud sync. The fixture replaces the
 * session source, so a test picks online or signed in before it acts, and teardown clears it
 * again. Results are read back through row counts and a global sync counter.
 */
#include "ui/common/database_action.h"

#include <gtest/gtest.h>

#include "cloud/auto_sync.h"
#include "support/test_support.h"

namespace zarem::ui {
namespace {

class DatabaseAction : public ::testing::Test {
protected:
    void TearDown() override { set_action_session_source({}); }
    void use_session(bool online, bool signed_in) {
        cloud::CloudSession s;
        s.storage_mode = online ? StorageMode::Online : StorageMode::Offline;
        if (signed_in) {
            s.access_token = "tok";
            s.user_id = "u-1";
            s.user_email = "kho@example.vn";
        }
        // The session is captured by value because the source is called later, when the local one
        // is gone.
        set_action_session_source([s] { return s; });
    }
    // Takes the database lock for itself and lets go on return, so it must not be called while the
    // same test holds the lock.
    std::int64_t count() {
        auto db = db::lock_database(shared);
        return (*db)->query_i64("SELECT COUNT(*) FROM suppliers").value().value_or(-1);
    }
    Result<int> insert_two(bool fail_second) {
        return run_database_action<int>(shared, UserRole::Purchasing, kActionCreateDeliveryNoteLabel,
                                        [&](db::Connection& conn, const Actor&) -> Result<int> {
                                            ZTRY(conn.execute("INSERT INTO suppliers (name) VALUES ('A')"));
                                            // Fails on a missing table after the first insert has
                                            // succeeded, so the row count can go back only if the
                                            // action rolls back the whole body.
                                            if (fail_second) ZTRY(conn.execute("INSERT INTO no_such_table VALUES (1)"));
                                            return 1;
                                        });
    }
    test::TempDataDir dir;
    // Declared after the directory so that it is destroyed first, while its files still have a
    // place.
    db::SharedDatabase shared = test::open_test_database(dir);
};

TEST_F(DatabaseAction, GuardSyncAndRollback) {
    struct Case {
        const char* name;
        bool online, signed_in, fail_second;
        bool ok;
        std::uint64_t syncs;
    };
    const Case cases[] = {
        {"offline writes, no sync", false, false, false, true, 0},
        {"online signed in syncs after commit", true, true, false, true, 1},
        {"online without sign-in refused", true, false, false, false, 0},
        {"failing second statement rolls back", false, false, true, false, 0},
        {"online rollback requests no sync", true, true, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use_session(c.online, c.signed_in);
        // The cases share one database and one sync counter, and successful ones leave their row
        // behind, so differences are compared instead of totals.
        const auto rows = count();
        const auto syncs = cloud::cloud_auto_sync_request_count();
        auto r = insert_two(c.fail_second);
        EXPECT_EQ(r.has_value(), c.ok);
        EXPECT_EQ(count() - rows, c.ok ? 1 : 0);
        EXPECT_EQ(cloud::cloud_auto_sync_request_count() - syncs, c.syncs);
        if (c.online && !c.signed_in) {
            ASSERT_FALSE(r);
            EXPECT_NE(r.error().message.find("chưa đăng nhập"), std::string::npos);
            EXPECT_NE(r.error().message.find(kActionCreateDeliveryNoteLabel), std::string::npos);
        }
    }
}

TEST_F(DatabaseAction, GuardRefusalTakesNoLock) {
    use_session(true, false);
    // Held until the test ends. The refusal must come from the session check alone, before the
    // action reaches for the lock; the body would return 1 if it were run.
    auto held = db::lock_database(shared);  // another writer holds the database
    ASSERT_TRUE(held);
    auto r = run_database_action<int>(shared, UserRole::Admin, kActionConfirmDispatchLabel,
                                      [](db::Connection&, const Actor&) -> Result<int> { return 1; });
    EXPECT_FALSE(r);
}

TEST_F(DatabaseAction, ActorFromTheSession) {
    use_session(true, true);
    Actor seen;
    auto r = run_database_action<int>(shared, UserRole::Manager, kActionConfirmDispatchLabel,
                                      [&](db::Connection&, const Actor& a) -> Result<int> {
                                          // Copied out so it can be checked after the action. The
                                          // role comes from the call's argument, while the user id
                                          // and email come from the session.
                                          seen = a;
                                          return 1;
                                      });
    ASSERT_TRUE(r);
    EXPECT_EQ(seen.role, UserRole::Manager);
    EXPECT_EQ(seen.user_id, "u-1");
    EXPECT_EQ(seen.email, "kho@example.vn");
}

}  // namespace
}  // namespace zarem::ui
