// The tombstone steps against the loopback double: what each role pushes,
// the guarded supplier deletes, the synced marks, the paged pull.
#include "cloud/sync/tombstone_exchange.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/list_limits.h"
#include "cloud/sync/sync_online_fixture.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// The helpers on top of the step fixture look at the two sides of an exchange separately: one
// plants a row straight in the cloud's table, the other prints the local marks. The push or pull
// under test runs in between, on the fixture's `session` and local `database`.
class TombstoneExchangeOnline : public test_online::SyncStepOnline {
protected:
    // A cloud supplier last changed at `updated_at`; its id.
    std::int64_t cloud_supplier(const std::string& name, const std::string& updated_at) {
        // The row has to keep the `updated_at` given here, because the guarded DELETE compares
        // that time with the deletion's. The setting is therefore switched on in the same
        // statement as the insert, and the insert selects FROM k so that PostgreSQL really
        // evaluates the set_config call. Its third argument, true, limits the setting to this
        // transaction.
        auto rows = project.sql("WITH k AS (SELECT set_config('app.keep_client_timestamps', 'on', true)) "
                                "INSERT INTO public.suppliers (name, updated_at) SELECT $1, $2::timestamptz FROM k "
                                "RETURNING id",
                                json::array({name, updated_at}));
        EXPECT_TRUE(rows) << (rows ? "" : rows.error().full_text());
        // The failure is already reported by the EXPECT above; 0 only gives the caller a number,
        // so that the error's missing value is not read.
        return rows ? (*rows)[0]["id"].get<std::int64_t>() : 0;
    }

    // Gives the local tombstones as key=mark joined by commas, for example `cloud:5=0,cloud:12=1`.
    // Sorting by type before key puts customers ahead of suppliers whatever their keys are.
    // group_concat over no rows is NULL, which COALESCE turns into an empty string.
    std::string synced_marks() {
        return text_of(database, "SELECT COALESCE(group_concat(entity_key || '=' || synced, ','), '') FROM (SELECT * "
                                 "FROM deleted_records ORDER BY entity_type, entity_key)");
    }
};

// A role that may not push gets a success with 0, not an error: nothing is sent, the cloud
// supplier stays, and the local marks remain 0.
TEST_F(TombstoneExchangeOnline, OnlyAdminAndManagerPush) {
    struct Case {
        UserRole role;
        bool pushes;
    };
    const Case cases[] = {{UserRole::Admin, true},
                          {UserRole::Manager, true},
                          {UserRole::Sales, false},
                          {UserRole::Purchasing, false},
                          {UserRole::Accountant, false}};
    for (const Case& c : cases) {
        // SetUp has already run once for the test itself. It runs again for each role because the
        // checks below count whole tables, on the cloud and locally, and rows of an earlier role
        // would add to them.
        SetUp();
        const std::string name(user_role_code(c.role));
        sign_in_as(c.role);
        const std::int64_t supplier = cloud_supplier("NCC Bình Minh", "2026-01-01T00:00:00Z");
        // Emptied after the preparations, so that requests() below lists what the push sent and
        // nothing else.
        clear_requests();
        // One tombstone of each kind: both travel in the procedure's call, but the supplier's also
        // costs a DELETE. The supplier was last changed in January and deleted in February, so the
        // DELETE's time guard lets it go.
        exec(database, "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES ('supplier', 'cloud:" + std::to_string(supplier) +
                           "', '2026-02-01T00:00:00Z', 0), ('customer', 'cloud:5', '2026-02-02T00:00:00Z', 0)");
        auto pushed = push_tombstones_to_cloud(session, database, c.role);
        ASSERT_TRUE(pushed) << name << ": " << pushed.error().full_text();
        // The count is of tombstones, not of requests. Two are pushed here, and the second request
        // is the supplier's DELETE.
        EXPECT_EQ(*pushed, c.pushes ? 2u : 0u) << name;
        const std::vector<std::string> expected =
            c.pushes ? std::vector<std::string>{"POST /rest/v1/rpc/apply_sync_tombstones", "DELETE /rest/v1/suppliers"}
                     : std::vector<std::string>{};
        EXPECT_EQ(requests(), expected) << name;
        EXPECT_EQ(text_of(database, "SELECT CAST(SUM(synced) AS TEXT) FROM deleted_records"), c.pushes ? "2" : "0")
            << name;
        EXPECT_EQ(cloud_text("SELECT count(*)::text AS v FROM public.suppliers"), c.pushes ? "0" : "1") << name;
        EXPECT_EQ(cloud_text("SELECT count(*)::text AS v FROM public.deleted_records"), c.pushes ? "2" : "0") << name;
    }
}

// Five tombstones make three requests: one call carrying all five, then a DELETE for each of the
// two whose key is a supplier's cloud id.
TEST_F(TombstoneExchangeOnline, SupplierDeletesCarryTheIdAndTheEncodedTime) {
    sign_in_as(UserRole::Admin);
    // The two suppliers lie on either side of the guard. `gone` was last changed on 1 January,
    // before its deletion on 1 February; `edited` was changed on 1 March, after its deletion on 2
    // February, so `updated_at <= deleted_at` does not hold for it.
    const std::int64_t gone = cloud_supplier("NCC cũ", "2026-01-01T00:00:00Z");
    const std::int64_t edited = cloud_supplier("NCC sửa sau", "2026-03-01T00:00:00Z");
    clear_requests();
    const std::string g = std::to_string(gone), e = std::to_string(edited);
    exec(database, "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES "
                   "('supplier', 'cloud:" + g + "', '2026-02-01T07:00:00+07:00', 0), "
                   "('supplier', 'cloud:" + e + "', '2026-02-02T00:00:00Z', 0), "
                   "('supplier', 'NCC-01', '2026-02-03T00:00:00Z', 0), "
                   "(' ', 'cloud:9', '2026-02-04T00:00:00Z', 0), "
                   "('customer', '  ', '2026-02-05T00:00:00Z', 0)");
    auto pushed = push_tombstones_to_cloud(session, database, UserRole::Admin);
    ASSERT_TRUE(pushed) << pushed.error().full_text();

    const json entries = log();
    ASSERT_EQ(entries.size(), 3u) << entries.dump();
    // The body is compared as text, so field order counts, and so does the form of each value: the
    // +07:00 offset is not converted to UTC, and the blank type and key go up as stored,
    // untrimmed.
    EXPECT_EQ(entries[0]["body"],
              R"({"p_tombstones":[{"entity_type":"supplier","entity_key":"cloud:)" + g +
                  R"(","deleted_at":"2026-02-01T07:00:00+07:00"},{"entity_type":"supplier","entity_key":"cloud:)" + e +
                  R"(","deleted_at":"2026-02-02T00:00:00Z"},{"entity_type":"supplier","entity_key":"NCC-01",)"
                  R"("deleted_at":"2026-02-03T00:00:00Z"},{"entity_type":" ","entity_key":"cloud:9",)"
                  R"("deleted_at":"2026-02-04T00:00:00Z"},{"entity_type":"customer","entity_key":"  ",)"
                  R"("deleted_at":"2026-02-05T00:00:00Z"}]})");
    // A bare + in a query string can be read as a space, which would spoil the offset. The time is
    // therefore percent-encoded: `07:00:00+07:00` becomes `07%3A00%3A00%2B07%3A00`.
    EXPECT_EQ(entries[1]["raw_query"], "id=eq." + g + "&updated_at=lte.2026-02-01T07%3A00%3A00%2B07%3A00");
    // This DELETE is sent although it will match no row. The push does not read the supplier
    // first; the filter leaves the decision to the server, in the same statement that would
    // delete.
    EXPECT_EQ(entries[2]["raw_query"], "id=eq." + e + "&updated_at=lte.2026-02-02T00%3A00%3A00Z");
    EXPECT_EQ(cloud_text("SELECT string_agg(name, ',') AS v FROM public.suppliers"), "NCC sửa sau")
        << "a supplier edited on the cloud after the deletion stays";
    // A key in another form sends no DELETE but is marked; so is a blank
    // type or key: sent once, not in every later run.
    EXPECT_EQ(synced_marks(), "cloud:9=1,  =1,NCC-01=1,cloud:" + g + "=1,cloud:" + e + "=1");
}

// A supplier tombstone that carries its version is judged by the procedure;
// a server that answers with a count (one without that judgment) leaves the
// supplier to its guarded DELETE, as before.
TEST_F(TombstoneExchangeOnline, AVersionedSupplierDeletionGoesThroughTheProcedureWhereTheServerJudgesIt) {
    // `requests` is the whole traffic expected of one push, in order, so a needless DELETE fails
    // the first case just as a missing one fails the second.
    struct Case {
        const char* name;
        bool server_answers_a_count;
        std::vector<std::string> requests;
    };
    const std::vector<Case> cases = {
        {"a server judging by versions", false, {"POST /rest/v1/rpc/apply_sync_tombstones"}},
        {"an earlier server", true, {"POST /rest/v1/rpc/apply_sync_tombstones", "DELETE /rest/v1/suppliers"}},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in_as(UserRole::Admin);
        const std::int64_t supplier = cloud_supplier("NCC", "2026-01-01T00:00:00Z");
        // The deletion must carry exactly the version the cloud holds. to_json gives the timestamp
        // in ISO form, and `#>> '{}'` takes the text out of its JSON quotes; the result goes into
        // `base_at` below.
        const std::string at = cloud_text("SELECT to_json(updated_at) #>> '{}' AS v FROM public.suppliers");
        exec(database, "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced, base_at) VALUES "
                       "('supplier', 'cloud:" + std::to_string(supplier) + "', '2026-02-01T00:00:00Z', 0, '" + at + "')");
        // The hook is named fail but answers with success: status 200 and the bare number 1. Such
        // a reply carries no judgment on the single tombstone, which is what sends the push on to
        // the DELETE.
        if (c.server_answers_a_count)
            ASSERT_TRUE(project.hook("POST", "fail",
                                     json{{"match", {{"path_prefix", "/rest/v1/rpc/apply_sync_tombstones"}}},
                                          {"status", 200}, {"body", "1"}}));
        clear_requests();
        std::vector<std::string> unkept;
        // `unkept` collects notices of deletions that gave way to a newer cloud row. The supplier
        // has not changed since `at`, so it must stay empty on either route.
        auto pushed = push_tombstones_to_cloud(session, database, UserRole::Admin, &unkept);
        ASSERT_TRUE(pushed) << c.name << ": " << pushed.error().full_text();
        EXPECT_EQ(*pushed, 1u) << c.name;
        EXPECT_EQ(requests(), c.requests) << c.name;
        EXPECT_TRUE(unkept.empty()) << c.name;
        EXPECT_EQ(cloud_text("SELECT count(*)::text AS v FROM public.suppliers"), "0") << c.name;
        EXPECT_EQ(synced_marks(), "cloud:" + std::to_string(supplier) + "=1") << c.name;
    }
}

// Marks come after both the procedure and the DELETEs of a batch. In the second case the procedure
// has already gone through when the DELETE fails, and still neither row is marked, so the next run
// sends both again.
TEST_F(TombstoneExchangeOnline, AFailureBeforeTheMarksMarksNothing) {
    struct Case {
        const char* name;
        json fail;
        // The label the error must begin with, which tells the user at which of the two requests
        // the push stopped.
        const char* message_start;
    };
    const std::vector<Case> cases = {
        {"the procedure fails", json{{"match", {{"path_prefix", "/rest/v1/rpc/apply_sync_tombstones"}}}, {"status", 500}},
         kTombstonePushLabel},
        {"a supplier delete fails",
         json{{"match", {{"method", "DELETE"}, {"path_prefix", "/rest/v1/suppliers"}}}, {"status", 500}},
         kSupplierDeleteLabel},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in_as(UserRole::Manager);
        const std::int64_t supplier = cloud_supplier("NCC", "2026-01-01T00:00:00Z");
        exec(database, "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES ('supplier', 'cloud:" + std::to_string(supplier) +
                           "', '2026-02-01T00:00:00Z', 0), ('quote', 'BG-1:1', '2026-02-02T00:00:00Z', 0)");
        ASSERT_TRUE(project.hook("POST", "fail", c.fail));
        auto pushed = push_tombstones_to_cloud(session, database, UserRole::Manager);
        ASSERT_FALSE(pushed) << c.name;
        EXPECT_TRUE(pushed.error().message.starts_with(c.message_start)) << c.name << ": " << pushed.error().message;
        // The quote needed no DELETE of its own, yet it stays at 0 with the supplier: the marks
        // are set for the batch as a whole.
        EXPECT_EQ(text_of(database, "SELECT CAST(SUM(synced) AS TEXT) FROM deleted_records"), "0") << c.name;
    }
}

// A customer deleted again while the push is on the wire (here: while the
// double holds the supplier DELETE) keeps its newer tombstone for the next run.
TEST_F(TombstoneExchangeOnline, ARedeleteBetweenReadAndMarkStaysUnsynced) {
    sign_in_as(UserRole::Admin);
    const std::int64_t supplier = cloud_supplier("NCC", "2026-01-01T00:00:00Z");
    const std::string s = std::to_string(supplier);
    exec(database, "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES ('supplier', 'cloud:" + s +
                       "', '2026-02-01T00:00:00Z', 0), ('customer', 'cloud:5', '2026-02-02T00:00:00Z', 0)");
    // No status is given, only a delay: the DELETE is held for 1.5 seconds and then goes through.
    // That opens a window between the push's reading of the tombstones and its marking of them.
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"method", "DELETE"}, {"path_prefix", "/rest/v1/suppliers"}}},
                                  {"delay_ms", 1500}}));
    clear_requests();

    Result<std::uint64_t> pushed = 0u;
    // The push blocks while the DELETE is held, so it needs a thread of its own. That thread
    // writes `pushed`, and the test does not read it until join() has returned.
    std::thread pusher([&] { pushed = push_tombstones_to_cloud(session, database, UserRole::Admin); });
    bool held = false;
    // Polls for up to 100 x 20 ms = 2 s until two requests are logged. The second is the DELETE,
    // so by then the tombstones have been read and sent.
    for (int i = 0; i < 100 && !held; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        held = requests().size() == 2;
    }
    // The second deletion moves the time of the same row and leaves `synced` alone. A mark set by
    // key alone would turn it to 1, and the newer deletion would not go up.
    exec(database, "UPDATE deleted_records SET deleted_at = '2026-02-03T00:00:00Z' WHERE entity_key = 'cloud:5'");
    // Joined before anything is asserted: a failing ASSERT leaves the function, and destroying a
    // thread that was not joined ends the whole program.
    pusher.join();
    ASSERT_TRUE(held) << "the supplier DELETE never reached the double";
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    // Both tombstones were sent and count, even though one of them stays unmarked.
    EXPECT_EQ(*pushed, 2u);
    EXPECT_EQ(synced_marks(), "cloud:5=0,cloud:" + s + "=1");

    // The next run sends only the newer deletion, and marks it.
    clear_requests();
    pushed = push_tombstones_to_cloud(session, database, UserRole::Admin);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_EQ(*pushed, 1u);
    const json entries = log();
    ASSERT_EQ(entries.size(), 1u) << entries.dump();
    EXPECT_EQ(entries[0]["body"],
              R"({"p_tombstones":[{"entity_type":"customer","entity_key":"cloud:5","deleted_at":"2026-02-03T00:00:00Z"}]})");
    EXPECT_EQ(synced_marks(), "cloud:5=1,cloud:" + s + "=1");
    EXPECT_EQ(cloud_text("SELECT deleted_at AS v FROM public.deleted_records WHERE entity_key = 'cloud:5'"),
              "2026-02-03T00:00:00Z");
}

// Deletions go in calls of at most kTombstonePushBatchSize, within what the
// cloud takes in one call; each call's batch is marked once it went through,
// so a failure part-way sends only the rest again.
TEST_F(TombstoneExchangeOnline, ManyTombstonesGoInBatchesEachMarkedWhenItWentThrough) {
    // Stops the build if the batch size is raised above the number of rows the cloud takes in one
    // call.
    static_assert(kTombstonePushBatchSize <= kCloudListLimit);
    // Two full batches and a rest of 500: enough for one batch to succeed, one to fail, and one
    // not to be tried.
    const std::size_t total = 2 * kTombstonePushBatchSize + 500;
    sign_in_as(UserRole::Admin);
    // The recursive query counts i from 1 to `total`, and i goes into the key (`BG-1:1`, `BG-2:1`
    // and so on), so that each row is a tombstone of its own.
    exec(database, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(total) +
                       ") INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) SELECT 'quote', 'BG-' || i || ':1', '2026-02-01T00:00:00Z', 0 "
                       "FROM n");
    // Reads the log afresh at each call, so it covers the calls since the last clear_requests().
    // The logged body is a string and has to be parsed before its tombstones can be counted.
    const auto batch_sizes = [&] {
        std::vector<std::size_t> out;
        for (const json& e : log())
            if (e["path"].get<std::string>().ends_with("/rpc/apply_sync_tombstones"))
                out.push_back(json::parse(e["body"].get<std::string>())["p_tombstones"].size());
        return out;
    };
    const auto marked = [&] { return text_of(database, "SELECT CAST(SUM(synced) AS TEXT) FROM deleted_records"); };

    // `nth` 2 lets the first batch through and fails the second.
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/rpc/apply_sync_tombstones"}, {"nth", 2}}},
                                  {"status", 500}}));
    clear_requests();
    auto failed = push_tombstones_to_cloud(session, database, UserRole::Admin);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.starts_with(kTombstonePushLabel)) << failed.error().message;
    // Two calls and not three: the push stops at the refused batch and does not try the remaining
    // 500.
    EXPECT_EQ(batch_sizes(), (std::vector<std::size_t>{kTombstonePushBatchSize, kTombstonePushBatchSize}));
    EXPECT_EQ(marked(), std::to_string(kTombstonePushBatchSize));

    clear_requests();
    auto pushed = push_tombstones_to_cloud(session, database, UserRole::Admin);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    // With n as the batch size, 2n + 500 were waiting and n are marked, so n + 500 go now: one
    // full call and one of 500.
    EXPECT_EQ(*pushed, total - kTombstonePushBatchSize);
    EXPECT_EQ(batch_sizes(), (std::vector<std::size_t>{kTombstonePushBatchSize, 500}));
    EXPECT_EQ(marked(), std::to_string(total));
    EXPECT_EQ(cloud_text("SELECT count(*)::text AS v FROM public.deleted_records"), std::to_string(total));
}

// The role passed to the push only decides whether it tries. The server judges by the account
// signed in, which is Sales here, so the call goes out, is refused, and the tombstone stays
// unmarked.
TEST_F(TombstoneExchangeOnline, TheServerRefusesTombstonesFromSales) {
    sign_in_as(UserRole::Sales);
    exec(database, "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES ('quote', 'BG-1:1', '2026-02-02T00:00:00Z', 0)");
    // A session file edited to claim a manager's role.
    auto pushed = push_tombstones_to_cloud(session, database, UserRole::Manager);
    ASSERT_FALSE(pushed);
    // `(HTTP 4` accepts any 4xx status, so the test does not depend on which refusal the server
    // chooses.
    EXPECT_TRUE(pushed.error().message.starts_with(std::string(kTombstonePushLabel) + " (HTTP 4"))
        << pushed.error().message;
    EXPECT_EQ(cloud_text("SELECT count(*)::text AS v FROM public.deleted_records"), "0");
    EXPECT_EQ(text_of(database, "SELECT CAST(synced AS TEXT) FROM deleted_records"), "0");
}

// A page of 500 rows is full, so the pull cannot tell that it was the last and has to ask once
// more; the empty second page ends it.
TEST_F(TombstoneExchangeOnline, ExactlyFiveHundredTombstonesCostTwoPages) {
    sign_in_as(UserRole::Sales);
    ASSERT_TRUE(project.sql("INSERT INTO public.deleted_records (entity_type, entity_key, deleted_at) "
                            "SELECT 'quote', 'BG-' || i || ':1', '2026-02-01T00:00:00Z' FROM generate_series(1, 500) i"));
    clear_requests();
    auto applied = pull_and_apply_cloud_tombstones(session, database);
    ASSERT_TRUE(applied) << applied.error().full_text();
    // No local quote matches these keys, so nothing was deleted and the count is 0, although all
    // 500 tombstones are stored below.
    EXPECT_EQ(*applied, 0u);
    EXPECT_EQ(requests(), (std::vector<std::string>{"GET /rest/v1/deleted_records", "GET /rest/v1/deleted_records"}));
    const json entries = log();
    // OFFSET 499 picks the 500th row, the last of the first page. Its id is read from the table
    // rather than assumed to be 500.
    const json page_end =
        project.sql("SELECT id FROM public.deleted_records ORDER BY id OFFSET 499 LIMIT 1").value()[0]["id"];
    // The next page starts after the last id seen, not at an offset, so rows added or removed
    // meanwhile do not shift it.
    EXPECT_NE(std::string(entries[1]["raw_query"])
                  .find("order=id.asc&id=gt." + std::to_string(page_end.get<std::int64_t>()) + "&limit=500"),
              std::string::npos)
        << entries[1]["raw_query"];
    // Pulled tombstones are stored as already synced, so a later push does not send them back.
    EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM deleted_records WHERE synced = 1"), "500");
}

// Purchasing may not push tombstones, but it does apply those of others. Customer 77 was last
// changed before its deletion and goes; 78 has no tombstone and stays. The row of an unknown type
// with an empty time neither counts nor stops the step.
TEST_F(TombstoneExchangeOnline, EveryRoleAppliesThePulledTombstones) {
    sign_in_as(UserRole::Purchasing);
    ASSERT_TRUE(project.sql("INSERT INTO public.deleted_records (entity_type, entity_key, deleted_at) VALUES "
                            "('customer', 'cloud:77', '2026-02-01T00:00:00Z'), ('bogus', 'x', '')"));
    exec(database, "INSERT INTO customers (id, cloud_id, name, updated_at) VALUES (1, 77, 'Đã xóa nơi khác', "
                   "'2026-01-01T00:00:00Z'), (2, 78, 'Còn lại', '2026-01-01T00:00:00Z')");
    auto applied = pull_and_apply_cloud_tombstones(session, database);
    ASSERT_TRUE(applied) << applied.error().full_text();
    EXPECT_EQ(*applied, 1u);
    EXPECT_EQ(text_of(database, "SELECT group_concat(name) FROM customers"), "Còn lại");
}

// The row has a type and a key but no `deleted_at`. The whole step then ends with an error,
// although the status was 200, rather than skipping the row.
TEST_F(TombstoneExchangeOnline, APulledRowWithoutItsThreeTextsEndsTheStep) {
    sign_in_as(UserRole::Admin);
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/deleted_records"}}},
                                  {"status", 200},
                                  {"body", R"([{"entity_type":"customer","entity_key":"cloud:1"}])"}}));
    auto applied = pull_and_apply_cloud_tombstones(session, database);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message, "Phản hồi dữ liệu JSON từ máy chủ Cloud không hợp lệ (HTTP 200)");
}

}  // namespace
}  // namespace zarem::cloud
