// The account panel's tasks against a project of the cloud double: sign-in,
// sign-up, sign-out, forget configuration, recovery, sync now, staff and
// own-profile updates. Each test has a project and a data folder of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "cloud/account/account_tasks.h"
#include "cloud/auto_sync.h"
#include "cloud/rest_transport.h"
#include "cloud/session.h"
#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/sync_local/unsynced_rows.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "ui/cloud_panel/cloud_panel_model.h"
#include "utils/text.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

// Ground shared by the tests: seed users on the double, run a task on `database`, then compare the
// task's result, the stored session, the attached file and the requests the double recorded. A
// task may switch `database` to another file, so the helpers that read it look at whichever file
// is attached at that moment.
class AccountTasksOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        // Requests are kept because the tests assert which calls went out, in what order and how
        // many.
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    }
    // A failed seed is recorded with EXPECT and gives an empty user, since the ASSERT macros
    // cannot be used in a function that returns a value.
    test::SeededUser seed_one(const std::string& email, UserRole role, bool active = true,
                              const std::string& full_name = "", const std::string& phone = "") {
        test::SeedUser u;
        u.email = email;
        u.role = role;
        u.active = active;
        u.full_name = full_name;
        u.phone = phone;
        auto seeded = project.seed({u});
        EXPECT_TRUE(seeded) << (seeded ? "" : seeded.error().full_text());
        return seeded ? seeded->users[0] : test::SeededUser{};
    }
    // The recorded requests, oldest first, each body held as text. The hook calls that read or
    // clear the log do not show up in it: the sign-in test finds exactly its own two entries.
    ordered_json log() const {
        auto reply = project.hook("GET", "requests");
        EXPECT_TRUE(reply);
        return reply ? ordered_json::parse(reply->body) : ordered_json::array();
    }
    void clear_log() const { ASSERT_TRUE(project.hook("DELETE", "requests")); }
    // Blanks around the fields and slashes after the URL are added on purpose, so every sign-in
    // through this form also covers the clean-up of typed input. The password goes in exactly as
    // given.
    CloudAuthInput form(const std::string& email, const std::string& password = "matkhau123") const {
        return CloudAuthInput{" " + project.url() + "// ", " " + project.publishable_key() + " ", " " + email + " ",
                              password, ""};
    }
    std::string attached() const { return db::current_database_path(database.path)->filename().string(); }
    // The Online file made beforehand with the three cursor keys stored,
    // and whatever `extra_sql` adds.
    void prepare_online_file(const std::string& extra_sql = "") {
        // A handle of its own: `database` stays on rovuda.db until a task or a test switches it.
        // The value "x" only has to be present, so that its later absence shows a clearing.
        auto online = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);
        for (const auto key : db::kCloudPullCursorKeys) ASSERT_TRUE(db::set_app_meta_value(online, key, "x"));
        if (!extra_sql.empty()) {
            auto conn = db::lock_database(online);
            ASSERT_TRUE(conn);
            ASSERT_TRUE((*conn)->exec(extra_sql));
        }
    }
    std::int64_t count(const std::string& sql) const {
        auto conn = db::lock_database(database);
        EXPECT_TRUE(conn);
        auto n = (*conn)->query_i64(sql);
        EXPECT_TRUE(n);
        // Two layers are unwrapped, the failed query and the NULL result. Either gives -1, which
        // no COUNT(*) can return.
        return n && *n ? **n : -1;
    }

    test::CloudDouble cloud;
    test::TempDataDir dir;
    test::CloudProject project;
    db::SharedDatabase database;
};

TEST_F(AccountTasksOnline, SignInReadsTheProfileAttachesTheOnlineFileAndClearsTheCursor) {
    const auto admin = seed_one("admin@zarem.test", UserRole::Admin, true, "Quản Trị", "0901");
    prepare_online_file();
    // Emptied after the preparation, so the two entries expected below belong to the sign-in
    // alone.
    clear_log();

    auto result = run_cloud_sign_in_task(database, form("admin@zarem.test"));
    ASSERT_TRUE(result) << result.error().full_text();
    EXPECT_FALSE(result->sales_scope_applied);
    const CloudSession stored = load_cloud_session();
    EXPECT_TRUE(has_cloud_sign_in(stored));
    EXPECT_TRUE(stored.cloud_bound);
    EXPECT_EQ(stored.storage_mode, StorageMode::Online);
    EXPECT_EQ(stored.user_id, admin.id);
    EXPECT_EQ(stored.project_url, project.url());
    EXPECT_EQ(stored.role, UserRole::Admin);
    // Compares whole sessions, so a field changed only in memory or only in the stored copy fails
    // here.
    EXPECT_EQ(result->session, stored);
    EXPECT_EQ(attached(), "cloud_online.db");
    for (const auto key : db::kCloudPullCursorKeys) {
        auto value = db::get_app_meta_value(database, key);
        ASSERT_TRUE(value);
        // The outer result says the read worked, the inner optional that the key is gone.
        // prepare_online_file stored all these keys, so an empty value can only come from the
        // sign-in.
        EXPECT_FALSE(value->has_value()) << key;
    }

    const auto entries = log();
    // Order and number both matter: the password is exchanged for tokens first, and the profile is
    // read second. A further request would break the count.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["method"], "POST");
    EXPECT_TRUE(entries[0]["path"].get<std::string>().ends_with("/auth/v1/token"));
    EXPECT_EQ(entries[0]["raw_query"], "grant_type=password");
    EXPECT_EQ(entries[0]["headers"]["content-type"], "application/json");
    // Compared as text, which fixes the order of the keys too. The address has lost the blanks
    // that form() put around it.
    EXPECT_EQ(entries[0]["body"], R"({"email":"admin@zarem.test","password":"matkhau123"})");
    EXPECT_TRUE(entries[1]["path"].get<std::string>().ends_with("/rest/v1/user_profiles"));

    // The panel: NewSession only, then the staff load for an Admin.
    ui::cloud_panel::CloudPanelState panel;
    // Set by hand, as the result is applied here without the panel having started the task.
    panel.auth_busy = true;
    const auto out = ui::cloud_panel::apply_cloud_sign_in_result(panel, result);
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(out.events[0].kind, app::CloudPanelEvent::Kind::NewSession);
    EXPECT_TRUE(out.load_staff);
}

TEST_F(AccountTasksOnline, ASalesSignInRunsThePurgesBeforeThePanelLearnsOfIt) {
    seed_one("sales@zarem.test", UserRole::Sales);
    // The row sits in the Online file, not in rovuda.db. The count of 0 below therefore needs both
    // the switch to that file and the purge in it.
    prepare_online_file("INSERT INTO suppliers(name) VALUES ('NCC A');");
    auto result = run_cloud_sign_in_task(database, form("sales@zarem.test"));
    ASSERT_TRUE(result) << result.error().full_text();
    EXPECT_TRUE(result->sales_scope_applied);
    EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers"), 0);

    ui::cloud_panel::CloudPanelState panel;
    const auto out = ui::cloud_panel::apply_cloud_sign_in_result(panel, result);
    // One event more than for an Admin: the purge removed rows, so SyncFinished follows
    // NewSession. The order is part of the check.
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_EQ(out.events[0].kind, app::CloudPanelEvent::Kind::NewSession);
    EXPECT_EQ(out.events[1].kind, app::CloudPanelEvent::Kind::SyncFinished);
    EXPECT_FALSE(out.load_staff);
}

TEST_F(AccountTasksOnline, AnInactiveAccountIsSignedOutAgainAndTheFileStays) {
    // The password is right and only the profile is inactive, so the server does issue tokens
    // before the task refuses the account.
    seed_one("khoa@zarem.test", UserRole::Sales, false);
    clear_log();
    auto result = run_cloud_sign_in_task(database, form("khoa@zarem.test"));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("đang chờ phê duyệt"), std::string::npos) << result.error().message;
    EXPECT_EQ(attached(), "rovuda.db");
    bool logout = false;
    // The logout may stand anywhere in the log; only its presence is asserted, as the token and
    // profile requests are recorded too.
    for (const auto& e : log()) logout |= e["path"].get<std::string>().ends_with("/auth/v1/logout");
    EXPECT_TRUE(logout);
    // The entered server settings stay for the next try.
    const CloudSession stored = load_cloud_session();
    EXPECT_FALSE(has_cloud_sign_in(stored));
    EXPECT_EQ(stored.project_url, project.url());
    EXPECT_EQ(stored.publishable_key, project.publishable_key());
}

TEST_F(AccountTasksOnline, AFailedSalesPurgeLeavesNoSignedInOnlineSessionBehind) {
    seed_one("sales@zarem.test", UserRole::Sales);
    // The trigger aborts the delete with a text the test can recognise in the error. The supplier
    // row is needed as well, since an SQLite trigger runs per row and would not fire on an empty
    // table.
    prepare_online_file(
        "INSERT INTO suppliers(name) VALUES ('NCC A');"
        "CREATE TRIGGER keep_suppliers BEFORE DELETE ON suppliers BEGIN SELECT RAISE(ABORT, 'giữ lại'); END;");
    auto result = run_cloud_sign_in_task(database, form("sales@zarem.test"));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().full_text().find("giữ lại"), std::string::npos) << result.error().full_text();

    // After the failure the stored session must be back to its state before the sign-in: no token
    // or address, not bound, not Online. The server settings are the part that stays.
    const CloudSession stored = load_cloud_session();
    EXPECT_FALSE(has_cloud_sign_in(stored));
    EXPECT_TRUE(stored.access_token.empty());
    EXPECT_TRUE(stored.user_email.empty());
    EXPECT_EQ(stored.project_url, project.url());
    EXPECT_EQ(stored.publishable_key, project.publishable_key());
    EXPECT_FALSE(stored.cloud_bound);
    EXPECT_NE(stored.storage_mode, StorageMode::Online);
    EXPECT_EQ(attached(), "rovuda.db");

    ui::cloud_panel::CloudPanelState panel;
    const auto out = ui::cloud_panel::apply_cloud_sign_in_result(panel, result);
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].kind, app::ShellNotice::Error);
    EXPECT_TRUE(out.notices[0].text.starts_with("Đăng nhập thất bại: ")) << out.notices[0].text;
    EXPECT_TRUE(out.events.empty());
}

TEST_F(AccountTasksOnline, SignUpOutcomes) {
    const auto known = seed_one("known@zarem.test", UserRole::Sales);
    // One sign-up and what must follow from it. A case can replace the server's answer, approve
    // the profile or ask for e-mail confirmation; the last fields say what the task and the panel
    // make of that.
    struct Case {
        const char* name;
        std::string email;
        std::optional<json> reply;  // the double's answer replaced
        bool confirm_required;
        bool approved;  // the new profile is made active before it is read
        bool success;
        const char* message_part;
        app::ShellNotice kind;  // of the panel's notice
    };
    // The cases run in order on one project. "session tokens" nests the tokens under "session"
    // instead of at the top level, and uses those of the seeded user so that the profile read
    // after it is accepted. "empty identities" signs up the same known address again, this time
    // with the double's own answer.
    const Case cases[] = {
        {"top-level tokens", "moi@zarem.test", std::nullopt, false, true, true, "Đăng ký & đăng nhập thành công",
         app::ShellNotice::Success},
        {"awaiting approval", "cho-duyet@zarem.test", std::nullopt, false, false, false, "chờ phê duyệt",
         app::ShellNotice::Info},
        {"session tokens",
         "known@zarem.test",
         json{{"user", {{"id", known.id}, {"email", known.email}}},
              {"session", {{"access_token", known.access_token}, {"refresh_token", known.refresh_token}}}},
         false, true, true, "Đăng ký & đăng nhập thành công", app::ShellNotice::Success},
        {"empty identities", "known@zarem.test", std::nullopt, true, false, false, "đã được đăng ký trước đó",
         app::ShellNotice::Error},
        {"no token at all", "cho@zarem.test", std::nullopt, true, false, false, "kiểm tra hộp thư", app::ShellNotice::Info},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting belongs to the project and outlives a pass, so each case sets it, false
        // included.
        ASSERT_TRUE(project.config({{"email_confirm_required", c.confirm_required}}));
        if (c.reply) {
            // The "fail" hook replaces an answer and is not limited to errors: status 200 with a
            // body makes it a successful reply of another shape.
            ASSERT_TRUE(project.hook("POST", "fail",
                                     json{{"match", {{"path_prefix", "/auth/v1/signup"}}}, {"status", 200},
                                          {"body", *c.reply}}));
        }
        // The stored session is shared by the cases. Without this, tokens saved by a successful
        // case would still be there in the next.
        CloudSession previous = load_cloud_session();
        ASSERT_TRUE(clear_cloud_sign_in_and_save(previous));
        if (c.approved) {
            // The profile of a new address does not exist until the sign-up creates it, so it
            // cannot be activated beforehand. The hook runs the SQL when the profile request
            // arrives, between those two steps.
            ASSERT_TRUE(project.hook("POST", "when",
                                     json{{"match", {{"path_prefix", "/rest/v1/user_profiles"}}},
                                          {"sql", "UPDATE public.user_profiles SET active = true"}}));
        }
        auto in = form(c.email, "matkhau123");
        in.full_name = " Người Mới ";
        auto result = run_cloud_sign_up_task(database, in);
        EXPECT_EQ(result.has_value(), c.success) << (result ? "" : result.error().full_text());

        ui::cloud_panel::CloudPanelState panel;
        panel.inputs.password = "matkhau123";
        const auto out = ui::cloud_panel::apply_cloud_sign_up_result(panel, result);
        ASSERT_FALSE(out.notices.empty());
        EXPECT_EQ(out.notices[0].kind, c.kind);
        EXPECT_NE(out.notices[0].text.find(c.message_part), std::string::npos) << out.notices[0].text;
        // Waiting for approval or for the confirmation mail counts as done with the form, so the
        // password is emptied there too. Only an error keeps it in the input.
        if (c.kind != app::ShellNotice::Error) EXPECT_TRUE(panel.inputs.password.empty());
        else EXPECT_EQ(panel.inputs.password, "matkhau123");
        // A successful sign-up leaves `database` on the Online file; the next case has to start
        // from the Offline one again.
        if (c.success) {
            (void)db::switch_database_for_mode(database, StorageMode::Offline);
        }
    }
    // The sign-up's body: the name in its metadata, always sent.
    bool seen = false;
    // The log is not cleared between the cases, so the loop checks each recorded sign-up. `seen`
    // keeps the test from passing when none was recorded.
    for (const auto& e : log())
        if (e["path"].get<std::string>().ends_with("/auth/v1/signup")) {
            EXPECT_EQ(json::parse(e["body"].get<std::string>())["data"]["full_name"], "Người Mới");
            seen = true;
        }
    EXPECT_TRUE(seen);
}

TEST_F(AccountTasksOnline, SignOutCases) {
    const auto u = seed_one("nv@zarem.test", UserRole::Admin);
    // The mode, the key and the wipe vary independently of each other. logout_sent and wiped are
    // separate expectations because either can happen without the other.
    struct Case {
        const char* name;
        StorageMode mode;
        bool empty_key;
        bool failing_wipe;
        bool logout_sent;
        bool wiped;
    };
    // An empty key stops the logout request but not the local wipe; a failing wipe leaves the
    // customers although the logout was sent.
    const Case cases[] = {
        {"Offline", StorageMode::Offline, false, false, false, false},
        {"Online", StorageMode::Online, false, false, true, true},
        {"empty key", StorageMode::Online, true, false, false, true},
        {"failing wipe", StorageMode::Online, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db::switch_database_for_mode(database, c.mode));
        {
            auto conn = db::lock_database(database);
            ASSERT_TRUE(conn);
            // The Online cases share one file. The trigger of an earlier pass has to go first, and
            // the case name in the SKU keeps the catalog rows apart, since these survive each
            // sign-out.
            ASSERT_TRUE((*conn)->exec("DROP TRIGGER IF EXISTS keep_customers;"
                                      "INSERT INTO customers(name) VALUES ('Khách A');"
                                      "INSERT INTO catalog_items(sku, name) VALUES ('SKU-" +
                                      std::string(c.name) + "', 'Máy');"));
            if (c.failing_wipe) {
                ASSERT_TRUE((*conn)->exec(
                    "CREATE TRIGGER keep_customers BEFORE DELETE ON customers BEGIN SELECT RAISE(ABORT, 'khóa'); END;"));
            }
        }
        // Signs in afresh for each pass, as the one before ended signed out. The stored session is
        // then edited to fit the case and saved, so the task's argument and the stored copy agree.
        ASSERT_TRUE(project.sign_in(u, UserRole::Admin));
        CloudSession session = load_cloud_session();
        session.storage_mode = c.mode;
        // Two blanks, not an empty text: a key of blanks has to count as no key.
        if (c.empty_key) session.publishable_key = "  ";
        ASSERT_TRUE(save_cloud_session(session));
        clear_log();
        const std::int64_t catalog_before = count("SELECT COUNT(*) FROM catalog_items");

        // Taken from the session before the sign-out and handed to both the task and the panel, so
        // the two judge the same decision.
        const bool wipe = is_cloud_online_mode(session);
        const auto out = run_cloud_sign_out_task(database, session, wipe);
        EXPECT_FALSE(has_cloud_sign_in(out.session));
        // Signing out ends the sign-in but not the mode: an Online installation stays Online
        // without an account.
        EXPECT_EQ(out.session.storage_mode, c.mode);
        EXPECT_EQ(out.online_after_sign_out, c.mode == StorageMode::Online);
        EXPECT_FALSE(has_cloud_sign_in(load_cloud_session()));
        bool logout = false;
        for (const auto& e : log()) logout |= e["path"].get<std::string>().ends_with("/auth/v1/logout");
        EXPECT_EQ(logout, c.logout_sent);
        // A failed wipe is reported beside the result and does not undo the sign-out, which the
        // checks above require in every case.
        EXPECT_EQ(out.wipe_error_text.has_value(), c.failing_wipe);
        if (c.wiped) EXPECT_EQ(count("SELECT COUNT(*) FROM customers"), 0);
        else EXPECT_GT(count("SELECT COUNT(*) FROM customers"), 0);
        // The wipe removes customers but leaves the catalog rows, in each of the cases.
        EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_items"), catalog_before);

        ui::cloud_panel::CloudPanelState panel;
        panel.auth_busy = true;
        // Starts above zero so that the reset to 0 can be seen.
        panel.unsynced_count = 4;
        const auto applied = ui::cloud_panel::apply_cloud_sign_out_result(panel, out, wipe);
        ASSERT_EQ(applied.notices.size(), 1u);
        EXPECT_EQ(applied.notices[0].kind, c.failing_wipe ? app::ShellNotice::Warning : app::ShellNotice::Info);
        if (c.failing_wipe) {
            EXPECT_TRUE(applied.notices[0].text.starts_with(
                "Đã đăng xuất khỏi Cloud nhưng chưa làm sạch hết bộ đệm cục bộ: "))
                << applied.notices[0].text;
        }
        EXPECT_EQ(panel.unsynced_count, 0u);
        EXPECT_FALSE(panel.auth_busy);
    }
}

TEST_F(AccountTasksOnline, ForgetConfigurationAndRecovery) {
    const auto u = seed_one("nv@zarem.test", UserRole::Admin);
    ASSERT_TRUE(project.sign_in(u, UserRole::Admin));
    prepare_online_file();
    // Switched before the task runs, so the cursor keys it has to clear are those
    // prepare_online_file stored.
    ASSERT_TRUE(db::switch_database_for_mode(database, StorageMode::Online));
    auto cleared = run_clear_cloud_config_task(database, load_cloud_session(), true);
    ASSERT_TRUE(cleared) << cleared.error().full_text();
    // The returned session must equal the stored one, so the caller can use it without loading
    // again.
    EXPECT_EQ(*cleared, load_cloud_session());
    EXPECT_TRUE(cleared->project_url.empty());
    EXPECT_TRUE(cleared->publishable_key.empty());
    EXPECT_FALSE(cleared->cloud_bound);
    EXPECT_EQ(cleared->storage_mode, StorageMode::Offline);
    for (const auto key : db::kCloudPullCursorKeys) EXPECT_FALSE(db::get_app_meta_value(database, key)->has_value());
    // The attached file is the shell's to switch.
    EXPECT_EQ(attached(), "cloud_online.db");

    clear_log();
    struct Case {
        const char* name;
        std::string url;
        std::string email;
        const char* error_part;  // none: sent
    };
    // The first two cases must be refused before a request is made, which the single log entry
    // below proves. The "ftp" address names the loopback host, so it is the scheme that is
    // refused. The last case has a trailing slash and blanks to be removed.
    const Case cases[] = {
        {"no @", project.url(), "khong-hop-le", "Vui lòng nhập địa chỉ Email hợp lệ để nhận liên kết"},
        {"other scheme", "ftp://127.0.0.1/x", "a@zarem.test", "https://"},
        {"sent", project.url() + "/", " a@zarem.test ", nullptr},
    };
    for (const auto& c : cases) {
        auto st = run_password_recovery_task(c.url, project.publishable_key(), c.email);
        if (c.error_part) {
            ASSERT_FALSE(st) << c.name;
            EXPECT_NE(st.error().full_text().find(c.error_part), std::string::npos) << c.name;
        } else {
            EXPECT_TRUE(st) << c.name << ": " << st.error().full_text();
        }
    }
    const auto entries = log();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["body"], R"({"email":"a@zarem.test"})");
    // The log shows what was sent; this list shows that the double took it as a recovery request.
    auto recoveries = project.hook("GET", "auth/recoveries");
    ASSERT_TRUE(recoveries);
    EXPECT_EQ(json::parse(recoveries->body).at(0)["email"], "a@zarem.test");
}

TEST_F(AccountTasksOnline, APasswordNeverGoesToAPlainHttpHostOtherThanLoopback) {
    const std::string url = "http://example.com";
    auto result = run_cloud_sign_in_task(database, CloudAuthInput{url, "key", "a@b.vn", "matkhau123", ""});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().full_text().find("https://"), std::string::npos);
    auto up = run_cloud_sign_up_task(database, CloudAuthInput{url, "key", "a@b.vn", "matkhau123", "A"});
    ASSERT_FALSE(up);
}

// ---------------------------------------------------------------------------
// Sync now

class ManualSyncOnline : public AccountTasksOnline {
protected:
    void SetUp() override {
        AccountTasksOnline::SetUp();
        // A skip in the base SetUp only returns from that function, so the derived one must stop
        // by itself.
        if (IsSkipped()) return;
        reset_cloud_auto_sync_for_tests();
    }
    void TearDown() override {
        // The installed function outlives a test, while the lambdas below capture locals by
        // reference. It must be removed before anything could call it after those locals are gone.
        set_run_cloud_sync({});
        reset_cloud_auto_sync_for_tests();
    }
};

TEST_F(ManualSyncOnline, WaitsForTheRunLockThenRecordsAManualRun) {
    std::atomic<int> runs{0};
    std::atomic<bool> full_seen{false};
    set_run_cloud_sync([&](const db::SharedDatabase&, const CloudSession&, bool full) -> Result<CloudSyncSummary> {
        ++runs;
        full_seen = full;
        return CloudSyncSummary{};
    });
    // Takes the place of a sync already running: the task needs this same lock before it may start
    // its run.
    std::unique_lock<std::mutex> held(cloud_sync_lock());
    std::atomic<bool> done{false};
    std::thread task([&] {
        (void)run_manual_cloud_sync_task(database, CloudSession{}, true);
        done = true;
    });
    std::this_thread::sleep_for(150ms);
    // EXPECT rather than ASSERT until the join: an early return would destroy a joinable thread,
    // which ends the whole program. A slow thread cannot fail these checks, as nothing may run
    // while the lock is held.
    EXPECT_FALSE(done.load());
    EXPECT_EQ(runs.load(), 0);
    // Must come before join(), or the task would wait for the lock and the test for the task.
    held.unlock();
    task.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(full_seen.load());
    const auto status = read_cloud_sync_status();
    EXPECT_TRUE(status.last_run_manual);
    EXPECT_TRUE(status.last_run_full_pull);
    EXPECT_TRUE(status.last_summary.has_value());

    (void)run_manual_cloud_sync_task(database, CloudSession{}, false);
    // The second run asks for no full pull, so both the argument and the recorded status must
    // follow each call and not keep the value of the first.
    EXPECT_FALSE(full_seen.load());
    EXPECT_FALSE(read_cloud_sync_status().last_run_full_pull);
}

TEST_F(ManualSyncOnline, TheReturnedSessionIsTheStoredOneAsTheRunLeftIt) {
    // The run changes the role on the server and saves what it learnt, as
    // the real run's profile check does.
    const auto u = seed_one("nv@zarem.test", UserRole::Admin, true, "Lan");
    ASSERT_TRUE(project.sign_in(u, UserRole::Admin, "Lan"));
    set_run_cloud_sync([&](const db::SharedDatabase&, const CloudSession& s, bool) -> Result<CloudSyncSummary> {
        // The run receives a const session, so what it learns goes into a copy. The new role can
        // reach the result only through the stored session.
        CloudSession copy = s;
        (void)fetch_cloud_staff_profiles(copy);
        CloudSyncSummary summary;
        summary.renumbered_codes = {{"BG-1", "BG-2"}, {"SO-7", "SO-8"}};
        return summary;
    });
    // Changed after the sign-in, so the local session still says Admin when the run starts and
    // only the server knows better.
    ASSERT_TRUE(project.sql("UPDATE public.user_profiles SET role = 'manager' WHERE id = $1", json::array({u.id})));
    const CloudSession before = load_cloud_session();
    auto result = run_manual_cloud_sync_task(database, before, false);
    ASSERT_TRUE(result.outcome);
    EXPECT_EQ(result.session.role, UserRole::Manager);

    ui::cloud_panel::CloudPanelState panel;
    panel.session = before;
    panel.sync_busy = true;
    // Carries the session and the generation the panel has now, so the result belongs to the
    // sign-in the panel still shows.
    const ui::cloud_panel::SyncTask started{before, panel.session_generation, false};
    const auto out = ui::cloud_panel::apply_manual_cloud_sync_result(panel, started, result, "10:00:00");
    EXPECT_EQ(panel.session.role, UserRole::Manager);
    // The changed role must reach the shell as NewSession before SyncFinished tells it that the
    // data is new.
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_EQ(out.events[0].kind, app::CloudPanelEvent::Kind::NewSession);
    EXPECT_EQ(out.events[0].session.role, UserRole::Manager);
    EXPECT_EQ(out.events[1].kind, app::CloudPanelEvent::Kind::SyncFinished);
    ASSERT_EQ(out.notices.size(), 2u);
    EXPECT_EQ(out.notices[0].kind, app::ShellNotice::Success);
    // Kept in the panel's list as well, a code sent to a customer changed.
    EXPECT_EQ(out.notices[1], (ui::cloud_panel::PanelNotice{app::ShellNotice::Warning,
                                                           "Đã đổi mã chứng từ trùng trên Cloud: BG-1 → BG-2; SO-7 → SO-8",
                                                           true, false}));
}

TEST_F(ManualSyncOnline, AFullReloadSendsNoSinceFilterThoughARecentCursorIsStored) {
    const auto u = seed_one("admin@zarem.test", UserRole::Admin);
    ASSERT_TRUE(project.sign_in(u, UserRole::Admin));
    ASSERT_TRUE(db::switch_database_for_mode(database, StorageMode::Online));
    // Installs the real sync run, since this test is about the requests it sends.
    install_cloud_sync_run();
    auto first = run_manual_cloud_sync_task(database, load_cloud_session(), false);
    ASSERT_TRUE(first.outcome) << first.outcome.error().full_text();
    // Counts the requests that ask only for rows changed after a stored time.
    auto since_filters = [&] {
        int n = 0;
        for (const auto& e : log())
            if (e["raw_query"].get<std::string>().find("updated_at=gt.") != std::string::npos) ++n;
        return n;
    };
    auto cursor = db::get_app_meta_value(database, db::kCloudPullCursorKeys[0]);
    ASSERT_TRUE(cursor);
    // A precondition: without a stored cursor, the missing filter below would prove nothing.
    ASSERT_TRUE(cursor->has_value()) << "the first run stores its cursor";
    clear_log();
    auto run = run_manual_cloud_sync_task(database, load_cloud_session(), true);
    ASSERT_TRUE(run.outcome) << run.outcome.error().full_text();
    EXPECT_EQ(since_filters(), 0);
    // Guards the zero above, which would also hold if the run had sent no request.
    EXPECT_FALSE(log().empty());
    EXPECT_TRUE(read_cloud_sync_status().last_run_manual);
    EXPECT_TRUE(read_cloud_sync_status().last_run_full_pull);
}

// ---------------------------------------------------------------------------
// Staff and own profile

TEST_F(AccountTasksOnline, StaffUpdateSendsThePatchAndReadsAnEmptyReplyAsARefusal) {
    test::SeedUser a{"admin@zarem.test", UserRole::Admin, true, "Admin", "", "matkhau123", true};
    test::SeedUser b{"nv@zarem.test", UserRole::Sales, true, "NV", "", "matkhau123", true};
    // The order fixes the indexes used below: users[0] is the Admin who signs in, users[1] the
    // employee being changed.
    auto seeded = project.seed({a, b});
    ASSERT_TRUE(seeded);
    ASSERT_TRUE(project.sign_in(seeded->users[0], UserRole::Admin));
    clear_log();

    auto done = run_staff_account_update_task(load_cloud_session(), " " + seeded->users[1].id + " ",
                                              UserRole::Purchasing, false);
    ASSERT_FALSE(done.error) << done.error->full_text();
    // Asks the database itself, so a success reported without a changed row would fail here.
    auto row = project.sql("SELECT role, active FROM public.user_profiles WHERE id = $1",
                           json::array({seeded->users[1].id}));
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[0]["role"], "purchasing");
    EXPECT_EQ((*row)[0]["active"], false);
    const auto entries = log();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["method"], "PATCH");
    EXPECT_EQ(entries[0]["raw_query"], "id=eq." + percent_encode_url_component(seeded->users[1].id));
    EXPECT_EQ(entries[0]["body"], R"({"role":"purchasing","active":false})");
    // Asks the server to return the changed rows. A PATCH that matches no row also succeeds, so
    // the empty list is the sole sign that nothing was updated.
    EXPECT_EQ(entries[0]["headers"]["prefer"], "return=representation");

    // A target the server hides or lacks: an empty reply, not a success.
    auto missing = run_staff_account_update_task(load_cloud_session(), "00000000-0000-4000-8000-000000000000",
                                                 UserRole::Sales, true);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->message,
              "Không thể cập nhật nhân sự (tài khoản không tồn tại hoặc chính sách RLS từ chối thao tác).");
    // An id that would break the query stays inside its value.
    auto odd = run_staff_account_update_task(load_cloud_session(), "a&b=c", UserRole::Sales, true);
    ASSERT_TRUE(odd.error);
    EXPECT_TRUE(odd.error->message.starts_with("Cập nhật phân quyền nhân sự thất bại (HTTP ")) << odd.error->message;
    // "&" becomes %26 and "=" becomes %3D, so the text stays one value of the id filter and adds
    // no second parameter.
    EXPECT_EQ(log().back()["raw_query"], "id=eq.a%26b%3Dc");

    // The own account: only keeping one's role and staying active passes.
    struct Case {
        UserRole role;
        bool active;
        bool refused;
    };
    for (const Case c : {Case{UserRole::Manager, true, true}, Case{UserRole::Admin, false, true},
                         Case{UserRole::Admin, true, false}}) {
        // The upper-case id still has to be recognised as the own account: ids are compared
        // without regard to letter case.
        auto self = run_staff_account_update_task(load_cloud_session(), ascii_upper(seeded->users[0].id), c.role,
                                                  c.active);
        // Compares the exact refusal text, so another error does not pass for the expected
        // refusal.
        EXPECT_EQ(self.error.has_value() &&
                      self.error->message == "Không thể tự hạ quyền hoặc tự khóa tài khoản đang đăng nhập.",
                  c.refused)
            << user_role_code(c.role) << c.active;
    }
}

TEST_F(AccountTasksOnline, OwnProfileUpdateStoresWhatTheServerReturned) {
    const auto u = seed_one("nv@zarem.test", UserRole::Sales, true, "Cũ", "0900");
    ASSERT_TRUE(project.sign_in(u, UserRole::Sales, "Cũ"));
    // The server trims and rewrites what it stores.
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"method", "PATCH"}, {"path_prefix", "/rest/v1/user_profiles"}}},
                                  {"status", 200},
                                  {"body", json::array({{{"id", u.id},
                                                         {"email", "nv@zarem.test"},
                                                         {"full_name", "Tên Máy Chủ"},
                                                         {"phone", ""},
                                                         {"role", "sales"},
                                                         {"active", true}}})}}));
    clear_log();
    auto done = run_own_profile_update_task(load_cloud_session(), "  Tên Gõ  ", "  ");
    ASSERT_FALSE(done.error) << done.error->full_text();
    EXPECT_EQ(done.session.full_name, "Tên Máy Chủ");
    EXPECT_EQ(done.session.phone, "");
    const CloudSession stored = load_cloud_session();
    EXPECT_EQ(stored.full_name, "Tên Máy Chủ");
    EXPECT_EQ(stored.phone, "");
    // The request carries the trimmed input, and a phone of blanks is sent as an empty text rather
    // than left out, which is how a number gets erased.
    EXPECT_EQ(log().at(0)["body"], R"({"full_name":"Tên Gõ","phone":""})");

    // Without the replaced reply the real row answers, and an empty reply
    // is the refusal text.
    ASSERT_TRUE(project.sql("DELETE FROM public.user_profiles WHERE id = $1", json::array({u.id})));
    auto refused = run_own_profile_update_task(load_cloud_session(), "Ai", "1");
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->message, "Không thể cập nhật hồ sơ cá nhân (tài khoản chưa kích hoạt hoặc RLS từ chối).");
}

// The owner of a new project: every account starts locked and no Admin
// exists, so the panel offers the claim; after it, the owner is the Admin
// and the next locked account is offered nothing.
TEST_F(AccountTasksOnline, TheFirstOwnerBecomesAdminFromThePanelAndNobodyAfter) {
    namespace panel_ns = ui::cloud_panel;
    // A second locked account exists from the start, so the final rows can show that the claim
    // raises its caller and nobody else.
    const auto staff = seed_one("nv@zarem.test", UserRole::Sales, false);
    panel_ns::CloudPanelState panel;
    panel.inputs.project_url = project.url();
    panel.inputs.publishable_key = project.publishable_key();
    panel.inputs.email = "chu@zarem.test";
    panel.inputs.password = "matkhau123";
    panel.inputs.signup_full_name = "Chủ Doanh Nghiệp";
    panel.signup_mode = true;

    // Nothing to claim before a sign-up or sign-in found the project without
    // an Admin.
    EXPECT_FALSE(panel_ns::start_first_admin_claim(panel).task);
    auto sign_up = panel_ns::start_cloud_sign_up(panel);
    ASSERT_TRUE(sign_up.task);
    // Starts false so that the task itself has to set it. The sign-up fails with the waiting
    // message and still reports through this flag that the project has no Admin.
    bool open = false;
    auto pending = run_cloud_sign_up_task(database, *sign_up.task, &open);
    ASSERT_FALSE(pending);
    EXPECT_NE(pending.error().message.find("chờ phê duyệt"), std::string::npos) << pending.error().message;
    EXPECT_TRUE(open);
    (void)panel_ns::apply_cloud_sign_up_result(panel, pending, open);
    EXPECT_TRUE(panel.first_admin_offer);
    // The sign-up created this account on the server, so its id is read from there for the
    // comparison of the rows.
    auto owner_row = project.sql("SELECT id FROM public.user_profiles WHERE email = 'chu@zarem.test'");
    ASSERT_TRUE(owner_row);
    ASSERT_EQ(owner_row->size(), 1u);
    const test::SeededUser owner{(*owner_row)[0]["id"].get<std::string>(), "chu@zarem.test", "", ""};

    auto claim = panel_ns::start_first_admin_claim(panel);
    ASSERT_TRUE(claim.task);
    EXPECT_TRUE(panel.auth_busy);
    auto claimed = run_first_admin_claim_task(database, *claim.task);
    ASSERT_TRUE(claimed) << claimed.error().full_text();
    const auto out = panel_ns::apply_first_admin_claim_result(panel, claimed);
    EXPECT_FALSE(panel.first_admin_offer);
    EXPECT_EQ(panel.session.role, UserRole::Admin);
    EXPECT_TRUE(has_cloud_sign_in(panel.session));
    EXPECT_TRUE(out.load_staff);
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].kind, app::ShellNotice::Success);
    EXPECT_NE(out.notices[0].text.find("Quản trị viên (Admin) đầu tiên"), std::string::npos);
    EXPECT_EQ(load_cloud_session().role, UserRole::Admin);
    // The name given at sign-up is the quotation sender's.
    EXPECT_EQ(panel.session.full_name, "Chủ Doanh Nghiệp");
    EXPECT_EQ(panel.inputs.profile_full_name, "Chủ Doanh Nghiệp");
    auto rows = project.sql("SELECT id, role, active FROM public.user_profiles ORDER BY email");
    ASSERT_TRUE(rows);
    // Sorted by e-mail, "chu@" comes before "nv@", so the owner's row is first. The staff account
    // must be unchanged in role and still inactive.
    EXPECT_EQ(*rows, json::parse(R"([{"id":")" + owner.id + R"(","role":"admin","active":true},{"id":")" + staff.id +
                                 R"(","role":"sales","active":false}])"));

    // The next locked account: no offer, and the claim itself is refused.
    (void)run_cloud_sign_out_task(database, load_cloud_session(), true);
    panel_ns::CloudPanelState next;
    // Starts true, the opposite of the expected value, so a task that leaves the flag alone fails
    // the check.
    bool next_open = true;
    CloudAuthInput staff_form = form("nv@zarem.test");
    auto locked = run_cloud_sign_in_task(database, staff_form, &next_open);
    ASSERT_FALSE(locked);
    EXPECT_FALSE(next_open);
    (void)panel_ns::apply_cloud_sign_in_result(next, locked, next_open);
    EXPECT_FALSE(next.first_admin_offer);
    EXPECT_FALSE(panel_ns::start_first_admin_claim(next).task);
    // Goes past the panel, which offers no claim any more, to show that the claim is refused even
    // when it is sent.
    auto forced = run_first_admin_claim_task(database, staff_form);
    ASSERT_FALSE(forced);
    EXPECT_NE(forced.error().message.find("đã có Quản trị viên (Admin) đang hoạt động"), std::string::npos)
        << forced.error().message;
    // The refusal must also leave the row as it was, neither raised to admin nor activated.
    auto after = project.sql("SELECT role, active FROM public.user_profiles WHERE id = $1", json::array({staff.id}));
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, json::parse(R"([{"role":"sales","active":false}])"));
}

// The sign-in failure said once: the HTTP refusal carries the context
// already, a transport failure gets it from the panel.
TEST_F(AccountTasksOnline, TheSignInFailureNamesItsContextOnce) {
    seed_one("a@zarem.test", UserRole::Admin);
    ui::cloud_panel::CloudPanelState panel;
    // The server answers this one, so the error text already holds the context and the HTTP
    // status, and the panel must not put its prefix before it again.
    auto wrong = run_cloud_sign_in_task(database, form("a@zarem.test", "saimatkhau"));
    ASSERT_FALSE(wrong);
    auto out = ui::cloud_panel::apply_cloud_sign_in_result(panel, wrong);
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].text, "Đăng nhập thất bại (HTTP 400): Email hoặc mật khẩu không chính xác.");

    CloudAuthInput closed = form("a@zarem.test");
    // Nothing is expected to listen on port 1 of the loopback host, so the connection is refused
    // at once and no HTTP status exists.
    closed.project_url = "http://127.0.0.1:1";
    auto unreachable = run_cloud_sign_in_task(database, closed);
    ASSERT_FALSE(unreachable);
    out = ui::cloud_panel::apply_cloud_sign_in_result(panel, unreachable);
    ASSERT_EQ(out.notices.size(), 1u);
    // Compared in full: here the panel adds the prefix, and a missing or doubled one would change
    // the text.
    EXPECT_EQ(out.notices[0].text,
              "Đăng nhập thất bại: Không thể kết nối tới máy chủ Supabase Cloud (vui lòng kiểm tra mạng hoặc Project "
              "URL): máy chủ 127.0.0.1:1 không nhận kết nối (máy chủ chưa chạy, sai cổng hoặc bị tường lửa chặn).");
}

}  // namespace
}  // namespace zarem::cloud
