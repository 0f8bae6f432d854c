// The account tasks' own checks, which refuse before any request is sent,
// and their local halves: the sender defaults, the count, forgetting the
// configuration. Nothing here reaches a server: the address is a loopback
// port nobody listens on, and every case is refused before it is used.
#include <gtest/gtest.h>

#include <string>

#include "cloud/account/account_tasks.h"
#include "cloud/session.h"
#include "db/connection.h"
#include "db/b2b_ops/local_wipe.h"
#include "support/test_support.h"
#include "utils/ui_prefs.h"

namespace zarem::cloud {
namespace {

// The stored-settings checks also expect this value back, so it has to differ from the second
// address, port 10, used at the end of the sign-in test.
constexpr const char* kNobody = "http://127.0.0.1:9";

// Builds a session with every sign-in field filled, so a test can spoil one thing and know which
// check answered. The user id "me" is what the self-change cases aim at, and the Online default
// lets the role and target cases get past the mode check.
CloudSession signed_in(UserRole role, StorageMode mode = StorageMode::Online) {
    CloudSession s;
    s.project_url = kNobody;
    s.publishable_key = "key";
    s.access_token = "tok";
    s.user_id = "me";
    s.role = role;
    s.cloud_bound = true;
    s.storage_mode = mode;
    return s;
}

TEST(AccountTasks, SignInAndSignUpInputChecks) {
    test::TempDataDir dir;
    // Declared after dir, so it is destroyed first, while the temporary directory still exists.
    auto database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    struct Case {
        const char* name;
        bool sign_up;
        CloudAuthInput in;
        const char* message;
    };
    // The cases run in order against one database and leave settings behind: the first has a blank
    // key, the later ones carry "k", which is the key expected after the loop. The last password
    // is five letters but ten bytes in UTF-8, so a minimum of six measured in bytes would let it
    // through; the refusal shows that characters are counted.
    const Case cases[] = {
        {"no key", false, {kNobody, "  ", "a@b", "x", ""}, "Vui lòng nhập Supabase Publishable Key."},
        {"no e-mail", false, {kNobody, "k", "  ", "x", ""}, "Vui lòng nhập địa chỉ email đăng nhập."},
        {"no password", false, {kNobody, "k", "a@b", "", ""}, "Vui lòng nhập mật khẩu."},
        {"sign-up, no e-mail", true, {kNobody, "k", " ", "abcdef", ""}, "Vui lòng nhập địa chỉ email để đăng ký."},
        {"five accented letters", true, {kNobody, "k", "a@b", "ăâêôơ", ""}, "Mật khẩu đăng ký phải có ít nhất 6 ký tự."},
    };
    for (const auto& c : cases) {
        auto r = c.sign_up ? run_cloud_sign_up_task(database, c.in) : run_cloud_sign_in_task(database, c.in);
        // An assertion that stops the test, because error() may be read only when the result holds
        // a failure.
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
    }
    // The entered server settings are kept even though the sign-in failed,
    // while the device holds no sign-in.
    EXPECT_EQ(load_cloud_session().project_url, kNobody);
    EXPECT_EQ(load_cloud_session().publishable_key, "k");
    // A blank key stops before anything is stored.
    auto other = run_cloud_sign_in_task(database, {"http://127.0.0.1:10", "", "a@b", "x", ""});
    ASSERT_FALSE(other);
    // Had the blank-key attempt been stored, this would read port 10 instead of port 9.
    EXPECT_EQ(load_cloud_session().project_url, kNobody);
}

TEST(AccountTasks, StaffUpdateRefusalsBeforeAnyRequest) {
    test::TempDataDir dir;
    struct Case {
        const char* name;
        CloudSession session;
        std::string target;
        UserRole role;
        bool active;
        const char* message;
    };
    // Only the token is cleared; the user id and the Admin role stay, so the refusal rests on the
    // missing token alone.
    CloudSession not_signed = signed_in(UserRole::Admin);
    not_signed.access_token.clear();
    // Rows differ from an acceptable request in as little as possible. " ME " must match "me", so
    // the target is compared without regard to outer spaces or case. Self lock keeps the Admin
    // role and changes only the active flag, while self step down stays active and changes only
    // the role. A manager keeping its own role and staying active does not trip the self rule, and
    // so reaches the limit on which roles a manager may grant.
    const Case cases[] = {
        {"Offline", signed_in(UserRole::Admin, StorageMode::Offline), "x", UserRole::Sales, true,
         "Ứng dụng đang ở Chế độ Offline (Cục bộ). Hãy chuyển sang Chế độ Online để cập nhật phân quyền nhân sự "
         "Cloud."},
        {"signed out", not_signed, "x", UserRole::Sales, true, "Vui lòng đăng nhập Cloud trước khi cập nhật phân quyền."},
        {"accountant", signed_in(UserRole::Accountant), "x", UserRole::Sales, true,
         "Chỉ Admin hoặc Quản lý mới có quyền phân quyền hoặc khóa tài khoản nhân sự."},
        {"blank id", signed_in(UserRole::Admin), "  ", UserRole::Sales, true,
         "Mã định danh nhân sự (user_id) không hợp lệ."},
        {"self lock", signed_in(UserRole::Admin), " ME ", UserRole::Admin, false,
         "Không thể tự hạ quyền hoặc tự khóa tài khoản đang đăng nhập."},
        {"self step down", signed_in(UserRole::Admin), "me", UserRole::Manager, true,
         "Không thể tự hạ quyền hoặc tự khóa tài khoản đang đăng nhập."},
        {"manager keeping itself", signed_in(UserRole::Manager), "me", UserRole::Manager, true,
         "Quản lý chỉ có quyền phân quyền Kinh doanh hoặc Mua hàng & Kho."},
        {"manager grants accountant", signed_in(UserRole::Manager), "x", UserRole::Accountant, true,
         "Quản lý chỉ có quyền phân quyền Kinh doanh hoặc Mua hàng & Kho."},
    };
    for (const auto& c : cases) {
        const auto out = run_staff_account_update_task(c.session, c.target, c.role, c.active);
        ASSERT_TRUE(out.error) << c.name;
        EXPECT_EQ(out.error->message, c.message) << c.name;
        // A refusal must hand back the session it was given, unchanged.
        EXPECT_EQ(out.session, c.session) << c.name;
    }

    struct ProfileCase {
        const char* name;
        CloudSession session;
        const char* message;
    };
    // The Offline row is a Sales account with a token, so the storage mode is the only thing in
    // its way.
    const ProfileCase profile_cases[] = {
        {"Offline", signed_in(UserRole::Sales, StorageMode::Offline),
         "Ứng dụng đang ở Chế độ Offline (Cục bộ). Hãy chuyển sang Chế độ Online để cập nhật hồ sơ Cloud."},
        {"signed out", not_signed, "Vui lòng đăng nhập Cloud trước khi cập nhật hồ sơ cá nhân."},
    };
    for (const auto& c : profile_cases) {
        const auto out = run_own_profile_update_task(c.session, "A", "1");
        ASSERT_TRUE(out.error) << c.name;
        EXPECT_EQ(out.error->message, c.message) << c.name;
    }
}

TEST(AccountTasks, SenderDefaultsKeepTheTheme) {
    test::TempDataDir dir;
    auto path = ui_prefs_path();
    ASSERT_TRUE(path);
    // The old name differs from the new one, so the test can tell an overwritten sender from an
    // untouched one, while the theme has to survive the same save.
    UiPrefs prefs;
    prefs.theme_mode = "dark";
    prefs.default_sender_name = "Cũ";
    ASSERT_TRUE(save_ui_prefs(*path, prefs));
    // No path is passed here, so the function must find the same file that ui_prefs_path()
    // returned; it has to merge into the saved preferences, not write a fresh set.
    ASSERT_TRUE(save_local_sender_defaults_to_prefs("Lan", "lan@x.vn", "0901"));
    const UiPrefs saved = load_ui_prefs(*path);
    EXPECT_EQ(saved.theme_mode, "dark");
    EXPECT_EQ(saved.default_sender_name, "Lan");
    EXPECT_EQ(saved.default_sender_email, "lan@x.vn");
    EXPECT_EQ(saved.default_sender_phone, "0901");
}

TEST(AccountTasks, AFailedCountReadsZero) {
    test::TempDataDir dir;
    auto database = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);
    {
        // The inner block ends the connection's lifetime, so the test no longer holds it when the
        // count runs on the same database.
        auto conn = db::lock_database(database);
        ASSERT_TRUE(conn);
        ASSERT_TRUE((*conn)->exec("INSERT INTO customers(name) VALUES ('A');"));
    }
    // The one inserted customer gives 1, which proves the count works before it is made to fail.
    EXPECT_EQ(run_unsynced_count_task(database), 1u);
    {
        auto conn = db::lock_database(database);
        ASSERT_TRUE(conn);
        // The customer row is still there, so the 0 that follows comes from the failed count and
        // not from an empty database. A caller therefore cannot tell 0 from a failure.
        ASSERT_TRUE((*conn)->exec("DROP TABLE deleted_records;"));
    }
    EXPECT_EQ(run_unsynced_count_task(database), 0u);
}

TEST(AccountTasks, ForgettingTheConfigurationOfANeverBoundDeviceSkipsTheScrub) {
    test::TempDataDir dir;
    auto database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    CloudSession s;
    s.project_url = "https://abc.supabase.co";
    s.publishable_key = "k";
    // The scrub refuses the Offline file: asked for it, the task stops there.
    auto refused = run_clear_cloud_config_task(database, s, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, db::kScrubOfflineRefusedMessage);

    // Same database and session with only the flag changed, so success here shows that the scrub
    // was the sole obstacle.
    auto cleared = run_clear_cloud_config_task(database, s, false);
    ASSERT_TRUE(cleared) << cleared.error().full_text();
    CloudSession empty;
    // Forgetting the configuration leaves a default session in Offline mode. Both the returned
    // session and the stored one must equal it, so neither the address nor the key may linger in
    // either.
    empty.storage_mode = StorageMode::Offline;
    EXPECT_EQ(*cleared, empty);
    EXPECT_EQ(load_cloud_session(), empty);
}

}  // namespace
}  // namespace zarem::cloud
