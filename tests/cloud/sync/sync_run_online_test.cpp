// The synchronisation run against the loopback double: one project per test,
// a real database file in a temp folder, the session written by sign_in.
#include "cloud/sync/sync_run.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/auto_sync.h"
#include "cloud/realtime/realtime_client.h"
#include "cloud/rest_transport.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// Runs the whole synchronisation rather than one step. No session is kept as a member: sign_in_as
// stores it and run() loads it again, so a test sees what the previous run saved, including a
// sign-out.
class SyncRunOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        // Cases of one test call this again: a fresh folder, file and project each.
        database = {};
        // The database handle is let go before the folder that holds its file. The explicit reset
        // also destroys the old folder object before the new one is built; a plain assignment
        // would build the new one first.
        dir.reset();
        dir = std::make_unique<test::TempDataDir>();
        database = test::open_test_database(*dir, "cloud_online.db", StorageMode::Online);
    }

    // Seeds one user of `role` and signs in as it (the session's role Sales
    // unless told otherwise, so verification has something to correct).
    test::SeededUser sign_in_as(UserRole role, bool active = true, const std::string& full_name = "Người dùng",
                                UserRole session_role = UserRole::Sales) {
        test::SeedUser u;
        u.email = "nv@zarem.test";
        u.role = role;
        u.active = active;
        u.full_name = full_name;
        auto seeded = project.seed({u});
        EXPECT_TRUE(seeded) << seeded.error().full_text();
        // The session starts with an old name and, by default, the role Sales, while the server's
        // profile holds the real values. A run that trusted the session would therefore send the
        // requests of the wrong role.
        EXPECT_TRUE(project.sign_in(seeded->users[0], session_role, "Tên cũ"));
        return seeded->users[0];
    }

    // Without `full` a run may be incremental, once a cursor has been stored for the same scope.
    Result<CloudSyncSummary> run(bool full = false) { return run_cloud_sync_steps(database, load_cloud_session(), full); }

    // "METHOD path" of each request since the log was cleared, the query cut off.
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        auto log = project.requests();
        EXPECT_TRUE(log);
        for (const auto& e : *log) {
            std::string path = e["path"];
            // Drops whatever precedes /rest/ in the logged path. The find has to succeed, since
            // substr throws when given npos.
            path = path.substr(path.find("/rest/"));
            out.push_back(std::string(e["method"]) + " " + path);
        }
        return out;
    }

    std::string cloud_customers() {
        // string_agg over no rows is NULL; coalesce turns that into the empty string that tests
        // compare with when nothing was pushed.
        auto rows = project.sql("SELECT coalesce(string_agg(name, ',' ORDER BY id), '') AS n FROM public.customers");
        EXPECT_TRUE(rows);
        return (*rows)[0]["n"];
    }

    std::string meta(const std::string& key) {
        return text_of(database, "SELECT value FROM app_meta WHERE key = '" + key + "'");
    }

    test::CloudDouble cloud;
    test::CloudProject project;
    db::SharedDatabase database;
    std::unique_ptr<test::TempDataDir> dir;
};

// Compares the full request list in order, so it fixes both what a role may ask for and the
// sequence of the steps. A step that is added, dropped or moved shows up here for each role it
// touches.
TEST_F(SyncRunOnline, OneLocalCustomerPerRole) {
    struct Case {
        UserRole role;
        std::vector<std::string> requests;
        const char* on_cloud;
        const char* local_cloud_id;
    };
    // Admin and Manager read the settings before the customers (to push
    // them), the others in the pull; every role but Sales reads suppliers.
    const std::vector<std::string> reads = {"GET /rest/v1/user_profiles", "POST /rest/v1/rpc/get_server_utc_now",
                                            "POST /rest/v1/rpc/get_pull_mark", "GET /rest/v1/deleted_records"};
    // Every role but Sales reads suppliers and the catalog's metadata for
    // the SKU map; every role but the accountant the sourcing requests;
    // every role pulls the catalog, the stock movements and the documents it
    // may read.
    const auto with = [&](UserRole role, std::vector<std::string> more) {
        // Builds the list in run order: the verification reads, the pushes with the lists they
        // need, then the pulls. `more` holds the role's own customer writes, which come straight
        // after the customer list. Sales ends up with 21 requests and Admin with 30, each
        // including one POST.
        const bool sales = role == UserRole::Sales;
        const bool settings_first = role == UserRole::Admin || role == UserRole::Manager;
        std::vector<std::string> all = reads;
        if (settings_first) all.push_back("GET /rest/v1/company_settings");
        all.push_back("GET /rest/v1/customers");
        all.insert(all.end(), more.begin(), more.end());
        if (!sales) all.push_back("GET /rest/v1/suppliers");
        if (!sales) all.push_back("GET /rest/v1/catalog_items_safe");
        all.push_back("GET /rest/v1/quotes");  // the quotation push's status list
        if (role != UserRole::Accountant) all.push_back("GET /rest/v1/sourcing_requests_safe");
        all.push_back("GET /rest/v1/sales_orders");                // the sales-order push's list
        if (!sales) all.push_back("GET /rest/v1/purchase_orders");  // the purchase-order push's list
        if (!sales && role != UserRole::Accountant)
            all.push_back("GET /rest/v1/goods_receipts");  // the goods-receipt push's list
        all.push_back("GET /rest/v1/delivery_notes");               // the delivery-note push's list
        if (role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Accountant)
            all.push_back("GET /rest/v1/payment_records");  // the payment push's list
        if (!sales) all.push_back("GET /rest/v1/rma_tickets_safe");  // the RMA push's list
        if (!settings_first) all.push_back("GET /rest/v1/company_settings");
        // The pull half starts here for Admin and Manager, and one line earlier for the others.
        // Catalog and quotations are read again although a push may already have listed them, so a
        // repeated path in the expected list is intended.
        all.push_back("GET /rest/v1/catalog_items_safe");
        all.push_back("GET /rest/v1/quotes");  // the quotation pull
        all.push_back("GET /rest/v1/inventory_movements_safe");
        if (!sales) all.push_back("GET /rest/v1/suppliers");
        // The pull asks for sourcing requests, payments and RMA tickets under every role,
        // including those whose push skipped them above. Only suppliers, purchase orders and goods
        // receipts are left out, and only for Sales.
        all.insert(all.end(), {"GET /rest/v1/sourcing_requests_safe", "GET /rest/v1/sales_orders"});
        if (!sales) all.insert(all.end(), {"GET /rest/v1/purchase_orders", "GET /rest/v1/goods_receipts"});
        all.insert(all.end(), {"GET /rest/v1/delivery_notes", "GET /rest/v1/payment_records",
                               "GET /rest/v1/payment_allocations", "GET /rest/v1/rma_tickets_safe",
                               "GET /rest/v1/rma_ticket_items"});
        // The reconcile asks nothing more: the one linked customer is in
        // the push's list, and no other table holds a linked row.
        return all;
    };
    // The three roles that may create customers send one POST and the local row gets its cloud id.
    // Accountant and Purchasing still finish the run successfully; their customer simply stays
    // local.
    const Case cases[] = {
        {UserRole::Admin, with(UserRole::Admin, {"POST /rest/v1/customers"}), "Khách Mới", "linked"},
        {UserRole::Manager, with(UserRole::Manager, {"POST /rest/v1/customers"}), "Khách Mới", "linked"},
        {UserRole::Sales, with(UserRole::Sales, {"POST /rest/v1/customers"}), "Khách Mới", "linked"},
        {UserRole::Accountant, with(UserRole::Accountant, {}), "", "unlinked"},
        {UserRole::Purchasing, with(UserRole::Purchasing, {}), "", "unlinked"},
    };
    for (const Case& c : cases) {
        SetUp();
        sign_in_as(c.role);
        exec(database, "INSERT INTO customers (name, phone, updated_at) VALUES ('Khách Mới', '0909', '')");
        auto summary = run();
        const std::string name(user_role_code(c.role));
        ASSERT_TRUE(summary) << name << ": " << summary.error().full_text();
        EXPECT_EQ(requests(), c.requests) << name;
        EXPECT_EQ(cloud_customers(), c.on_cloud) << name;
        EXPECT_EQ(text_of(database, "SELECT CASE WHEN cloud_id IS NULL THEN 'unlinked' ELSE 'linked' END "
                                    "FROM customers"),
                  c.local_cloud_id)
            << name;
        // on_cloud[0] is the terminating zero for the empty string, so the two roles that push
        // nothing expect a count of 0.
        EXPECT_EQ(summary->pushed_customers, c.on_cloud[0] ? 1u : 0u) << name;
        // The flag is global to the process. Left raised, it would still claim a running sync when
        // the next role starts.
        EXPECT_FALSE(cloud_sync_in_progress.load()) << name;
    }
}

// The customer counterpart of the claimed-row rule: an equal phone number must not link the second
// branch to a cloud customer that the first already holds.
TEST_F(SyncRunOnline, TwoLocalCustomersSharingAPhoneOneLinked) {
    for (const UserRole role : {UserRole::Admin, UserRole::Purchasing}) {
        SetUp();
        sign_in_as(role);
        // An empty user list, as the user was already seeded at sign-in; the second argument adds
        // table rows, and the answer carries their ids by table name.
        auto seeded = project.seed({}, json{{"customers", json::array({{{"name", "Chi nhánh A"}, {"phone", "0909"}}})}});
        ASSERT_TRUE(seeded);
        const std::int64_t linked = seeded->rows["customers"][0];
        exec(database, "INSERT INTO customers (id, cloud_id, name, phone, updated_at) VALUES (1, " +
                           std::to_string(linked) + ", 'Chi nhánh A', '0909', ''), (2, NULL, 'Chi nhánh B', '0909', '')");
        auto summary = run();
        const std::string name(user_role_code(role));
        ASSERT_TRUE(summary) << name << ": " << summary.error().full_text();
        if (role == UserRole::Admin) {
            EXPECT_EQ(cloud_customers(), "Chi nhánh A,Chi nhánh B") << name;
            // Two distinct ids show that the second branch got a cloud row of its own. NULLs are
            // not counted, so an unlinked row would give 1.
            EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(DISTINCT cloud_id) AS TEXT) FROM customers"), "2") << name;
        } else {
            EXPECT_EQ(cloud_customers(), "Chi nhánh A") << name;
            // Purchasing cannot create customers, and the second branch must not borrow the first
            // one's id instead.
            EXPECT_EQ(text_of(database, "SELECT COALESCE(cloud_id, 'none') FROM customers WHERE id = 2"), "none")
                << name;
        }
        // The pull brings back a customer with the same phone as both local rows. It has to land
        // on the linked one and not be added as a third.
        EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM customers"), "2") << name << ": nothing duplicated";
    }
}

TEST_F(SyncRunOnline, TheCursorIsTheServerClockReadAtTheStart) {
    sign_in_as(UserRole::Admin);
    // With the server clock frozen, the stored cursor can be compared as an exact text.
    ASSERT_TRUE(project.hook("POST", "clock", json{{"frozen_at", "2030-01-02T03:04:05Z"}}));
    exec(database, "INSERT INTO customers (name, updated_at) VALUES ('K', '')");
    ASSERT_TRUE(run());
    EXPECT_EQ(meta("cloud_last_pull_cursor"), "2030-01-02T03:04:05.000000Z");
    const std::string scope = meta("cloud_pull_cursor_scope");
    // The scope joins the project address, the user, the role and a version mark. A cursor is tied
    // to all four, so one stored under another user or role does not match.
    EXPECT_EQ(scope, project.url() + "|" + load_cloud_session().user_id + "|admin|pull-2");

    // A later step failing leaves both keys.
    ASSERT_TRUE(project.hook("POST", "clock", json{{"frozen_at", "2030-01-03T00:00:00Z"}}));
    // Settings are fetched after the clock has been read. The clock now stands a day later, so a
    // cursor stored before the run had finished would show up as 2030-01-03.
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/company_settings"}}}, {"status", 503}}));
    EXPECT_FALSE(run());
    EXPECT_EQ(meta("cloud_last_pull_cursor"), "2030-01-02T03:04:05.000000Z");
    EXPECT_FALSE(cloud_sync_in_progress.load());

    // A failing clock call: the run succeeds and keeps the stored cursor.
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/rpc/get_server_utc_now"}}}, {"status", 500}}));
    // Keeping the older cursor is harmless: the next pull starts further back and fetches some
    // rows twice, but passes over none.
    ASSERT_TRUE(run());
    EXPECT_EQ(meta("cloud_last_pull_cursor"), "2030-01-02T03:04:05.000000Z");
    EXPECT_EQ(meta("cloud_pull_cursor_scope"), scope);
}

// The cursor has to be the clock from before the first fetch. Here the run starts at 01:00 and a
// customer stamped 01:10 appears after the customers were read. A cursor later than 01:10 would
// make the next run pass over that customer; 01:00 still includes it.
TEST_F(SyncRunOnline, ACustomerWrittenByAnotherUserDuringARunArrivesWithTheNextOne) {
    sign_in_as(UserRole::Admin);
    const auto freeze = [&](const char* at) {
        ASSERT_TRUE(project.hook("POST", "clock", json{{"frozen_at", at}}));
    };
    freeze("2030-01-05T00:00:00Z");
    exec(database, "INSERT INTO customers (name, updated_at) VALUES ('Của tôi', '')");
    ASSERT_TRUE(run());
    ASSERT_TRUE(run()) << "a second run is incremental: the data is linked and the scope stored";

    // Minutes into the next run, after it has read the customers (when it
    // reads the suppliers), another user adds one and later still changes
    // the company settings.
    freeze("2030-01-05T01:00:00Z");
    // The double runs this SQL when the supplier request arrives, which places the insert after
    // the customer fetch without any timing in the test. The setting in k goes with the explicit
    // 01:10 and 01:20 stamps, and both writes read FROM k.
    ASSERT_TRUE(project.hook(
        "POST", "when",
        json{{"match", {{"path_prefix", "/rest/v1/suppliers"}}},
             {"sql",
              "WITH k AS (SELECT set_config('app.keep_client_timestamps', 'on', true)), "
              "c AS (INSERT INTO public.customers (name, updated_at) SELECT 'Chen vào', "
              "'2030-01-05T01:10:00Z' FROM k RETURNING 1) "
              "UPDATE public.company_settings SET updated_at = '2030-01-05T01:20:00Z' FROM k WHERE id = 1"}}));
    ASSERT_TRUE(run());
    EXPECT_EQ(cloud_customers(), "Của tôi,Chen vào");
    // Checks the setup itself: had the server put its own time on the row, the rest of the test
    // would prove nothing about the cursor.
    auto stamped = project.sql("SELECT updated_at = '2030-01-05T01:10:00Z' AS ok FROM public.customers "
                               "WHERE name = 'Chen vào'");
    ASSERT_TRUE(stamped);
    ASSERT_TRUE((*stamped)[0]["ok"].get<bool>()) << "the change lands between the two fetches";
    // On the cloud but not yet here, so the customer was indeed missed by this run's fetch.
    EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM customers WHERE name = 'Chen vào'"), "0");
    EXPECT_EQ(meta("cloud_last_pull_cursor"), "2030-01-05T01:00:00.000000Z")
        << "the clock at the start, not the newest time pulled";

    freeze("2030-01-05T02:00:00Z");
    // This run pulls from the stored 01:00, and the customer stamped 01:10 falls inside that
    // window.
    ASSERT_TRUE(run());
    EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM customers WHERE name = 'Chen vào'"), "1");
}

// A locked profile ends the run at its first step: the session is signed out, the cache is
// emptied, the realtime listener is stopped, and the message says how many unsent changes were
// lost.
TEST_F(SyncRunOnline, ALockedAccountIsSignedOutAndItsCacheEmptied) {
    sign_in_as(UserRole::Sales, false);
    exec(database, "INSERT INTO customers (name) VALUES ('K')");
    // Taken before the run, so that the later comparison shows that the run itself replaced the
    // listener.
    const auto generation = current_realtime_listener().generation;
    auto summary = run();
    ASSERT_FALSE(summary);
    // The 1 in the text is the customer inserted above, which had never reached the cloud.
    EXPECT_EQ(summary.error().message,
              "Tài khoản nv@zarem.test đã bị khóa bởi Quản trị viên hoặc Quản lý. Đã tự động đăng xuất và "
              "làm sạch bộ đệm trực tuyến. 1 "
              "thay đổi cục bộ chưa đẩy lên Cloud đã bị hủy.");
    // The shell names the lock with the same words.
    EXPECT_EQ(take_account_lock_notice(), summary.error().message);
    // Taking the notice also clears it, so the shell shows it once.
    EXPECT_FALSE(take_account_lock_notice());
    EXPECT_FALSE(has_cloud_sign_in(load_cloud_session()));
    EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(*) AS TEXT) FROM customers"), "0");
    EXPECT_GT(current_realtime_listener().generation, generation);
    EXPECT_FALSE(current_realtime_listener().database);
    // The profile read is the only request: nothing is pushed or pulled for a locked account.
    EXPECT_EQ(requests(), std::vector<std::string>{"GET /rest/v1/user_profiles"});
}

TEST_F(SyncRunOnline, AFailingWipeOfALockedAccountIsNotReportedAsDone) {
    sign_in_as(UserRole::Sales, false);
    // The trigger aborts every delete on customers, which makes the wipe fail while the rest of
    // the database keeps working.
    exec(database,
         "INSERT INTO customers (name) VALUES ('K');"
         "CREATE TRIGGER keep BEFORE DELETE ON customers BEGIN SELECT RAISE(ABORT, 'giữ lại'); END;");
    auto summary = run();
    ASSERT_FALSE(summary);
    // Only the beginning is compared; the reason for the failed wipe follows the colon.
    EXPECT_TRUE(summary.error().message.starts_with(
        "Tài khoản nv@zarem.test đã bị khóa bởi Quản trị viên hoặc Quản lý. Đã tự động đăng xuất nhưng "
        "chưa làm sạch hết bộ đệm cục bộ: "))
        << summary.error().full_text();
    // The sign-out does not depend on the wipe: the account is signed out even though its rows are
    // still there.
    EXPECT_FALSE(has_cloud_sign_in(load_cloud_session()));
}

// Each case feeds the program a made-up profile and then breaks the customer fetch. The run stops
// there, so whatever the stored session holds was saved before any customer was pushed.
TEST_F(SyncRunOnline, TheVerifiedProfileIsSavedBeforeThePushes) {
    struct Case {
        const char* name;
        const char* role_text;
        const char* full_name;
        const char* phone;
        UserRole role;
        const char* kept_name;
        const char* kept_phone;
    };
    // The role is trimmed and read without regard to case. A full name of blanks keeps the
    // session's "Tên cũ", while the phone is always taken over. A role outside the known codes
    // falls back to Sales and does not end the run.
    const Case cases[] = {
        {"a role in capitals with blanks", "  ADMIN ", "An Mới", "", UserRole::Admin, "An Mới", ""},
        {"a blank full name keeps the session's", "manager", "   ", "0912", UserRole::Manager, "Tên cũ", "0912"},
        {"an unknown role is Sales", "giám đốc", "An", "0912", UserRole::Sales, "An", "0912"},
    };
    for (const Case& c : cases) {
        SetUp();
        const test::SeededUser u = sign_in_as(UserRole::Sales, true, "x");
        // The server keeps roles to its five codes; the answer is made up to reach the program's own reading.
        const json profile = json::array({{{"id", u.id},
                                           {"email", u.email},
                                           {"full_name", c.full_name},
                                           {"phone", c.phone},
                                           {"role", c.role_text},
                                           {"active", true}}});
        // The "fail" hook also serves for a made-up success: status 200 with a body of its own
        // replaces the server's answer.
        ASSERT_TRUE(project.hook("POST", "fail",
                                 json{{"match", {{"path_prefix", "/rest/v1/user_profiles"}}},
                                      {"status", 200},
                                      {"body", profile.dump()}}));
        // The phone is taken even blank: put another one in the session first.
        CloudSession s = load_cloud_session();
        // The first case answers with a blank phone. Starting from "0000" shows that the blank
        // really overwrote something.
        s.phone = "0000";
        ASSERT_TRUE(save_cloud_session(s));
        ASSERT_TRUE(project.hook("POST", "fail",
                                 json{{"match", {{"path_prefix", "/rest/v1/customers"}}}, {"status", 503}}));
        EXPECT_FALSE(run()) << c.name << ": the customer fetch fails";
        const CloudSession saved = load_cloud_session();
        EXPECT_EQ(saved.role, c.role) << c.name;
        EXPECT_EQ(saved.full_name, c.kept_name) << c.name;
        EXPECT_EQ(saved.phone, c.kept_phone) << c.name;
        // The run ended on an error, and the flag has to come down on that way out too.
        EXPECT_FALSE(cloud_sync_in_progress.load()) << c.name;
    }
}

// A missing profile is not treated like a lock: the run ends with a message, but nobody is signed
// out.
TEST_F(SyncRunOnline, AMissingProfileEndsTheRunAndLeavesTheSession) {
    const test::SeededUser u = sign_in_as(UserRole::Admin);
    ASSERT_TRUE(project.sql("DELETE FROM public.user_profiles WHERE id = $1", json::array({u.id})));
    const CloudSession before = load_cloud_session();
    auto summary = run();
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().message,
              "Không tìm thấy hồ sơ phân quyền nhân sự trên Cloud. Vui lòng đăng nhập lại hoặc liên hệ Quản trị viên.");
    // Compares the whole session, so a run that changed even one field before giving up would fail
    // here.
    EXPECT_EQ(load_cloud_session(), before);
}

// The server undid a call that met another on the same rows (a deadlock, a
// serialization failure): the run ends saying so in the user's words, and
// the next run sends what it could not.
TEST_F(SyncRunOnline, ALockConflictEndsTheRunInTheUsersWordsAndTheNextRunSends) {
    sign_in_as(UserRole::Admin);
    exec(database, "INSERT INTO customers (name, updated_at) VALUES ('Công ty Bến Nghé', '')");
    // 40P01 is PostgreSQL's deadlock and 40001 its serialization failure. The body keeps the same
    // message for both, so the code is the only thing that differs between the two rounds.
    for (const char* sqlstate : {"40P01", "40001"}) {
        // Matches only the POST, so the customer list before it still succeeds. With `times` at 1
        // the answer is used up by the one run in this round.
        ASSERT_TRUE(project.hook(
            "POST", "fail",
            json{{"match", {{"method", "POST"}, {"path_prefix", "/rest/v1/customers"}}},
                 {"status", 500},
                 {"body", {{"code", sqlstate}, {"details", "Process 7 waits for ShareLock on transaction 9."},
                           {"hint", nullptr}, {"message", "deadlock detected"}}},
                 {"times", 1}}));
        auto failed = run();
        ASSERT_FALSE(failed) << sqlstate;
        // The user reads the program's own sentence; the check below makes sure that the server's
        // wording does not leak into it.
        EXPECT_NE(failed.error().message.find(kCloudLockConflictText), std::string::npos)
            << sqlstate << ": " << failed.error().message;
        EXPECT_EQ(failed.error().message.find("deadlock"), std::string::npos) << failed.error().message;
        EXPECT_EQ(cloud_customers(), "") << sqlstate;
    }
    // The customer inserted at the top is still unsent after two failed runs. Its name standing
    // alone on the cloud shows that it was sent once and not duplicated.
    auto again = run();
    ASSERT_TRUE(again) << again.error().full_text();
    EXPECT_EQ(cloud_customers(), "Công ty Bến Nghé");
}

// The worker calls the sync through an installed function. With none installed it answers with an
// error; after install_cloud_sync_run() the same call does a real run and reaches the cloud.
TEST_F(SyncRunOnline, TheWorkerRunsTheInstalledSync) {
    sign_in_as(UserRole::Admin);
    reset_cloud_auto_sync_for_tests();
    set_run_cloud_sync({});
    EXPECT_EQ(run_automatic_cloud_sync(database, load_cloud_session()).error().message, kCloudSyncUnavailable);
    install_cloud_sync_run();
    exec(database, "INSERT INTO customers (name, updated_at) VALUES ('Qua bộ chạy', '')");
    auto summary = run_automatic_cloud_sync(database, load_cloud_session());
    ASSERT_TRUE(summary) << summary.error().full_text();
    EXPECT_EQ(cloud_customers(), "Qua bộ chạy");
    // The installed function outlives the test, so it is removed again for the tests that follow
    // in the same process.
    set_run_cloud_sync({});
}

}  // namespace
}  // namespace zarem::cloud
